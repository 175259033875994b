// A root bag with the event log under it, so that bags hung below it log
// into a log the test can read.
#pragma once

#include <Pellory.h>
#include <SLog.h>

#include <QString>
#include <QStringList>

#include <deque>

class LogTree {
public:
  LogTree() : m_Root(QString()) { m_Root.InsertObject(&m_Log, -1); }
  ~LogTree() { m_Root.RemoveObject(&m_Log); }
  SBag<ISBag, IBag>& Root() { return m_Root; }
  SLog& Log() { return m_Log; }

  // Every record so far, oldest first, each "type|source|title|message".
  QStringList Lines() {
    std::deque<LogInfo> records;
    m_Log.GetLogs(QStringLiteral("All"), SLog::kMaxRecords, records);
    QStringList lines;
    for (const LogInfo& r : records)
      lines << QString::number(int(r.type)) + QLatin1Char('|') + r.source + QLatin1Char('|') + r.title +
                   QLatin1Char('|') + r.message;
    return lines;
  }
  QStringList LinesOf(const QString& source) {
    QStringList all = Lines(), out;
    for (const QString& line : all)
      if (line.section(QLatin1Char('|'), 1, 1) == source)
        out << line;
    return out;
  }

private:
  SBag<ISBag, IBag> m_Root;
  SLog m_Log;
};
