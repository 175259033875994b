// The tree's in-memory event log: one queue per source and the queue "All"
// that gets a copy of every record. Safe for calls from several threads.
#pragma once

#include "SBag.h"

#include <cstdint>
#include <ctime>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

struct LogInfo {
  LogType type;
  time_t time;
  QString title;
  QString message;
  QString source; // empty in a source's own queue; the source in "All"
  uint64_t line;
};

class PELLORY_API SLog : public SBag<ISBag, IBag> {
public:
  static constexpr size_t kMaxRecords = 100000; // a queue holds one more
  static constexpr size_t kWindow = 10000;

  SLog();
  ~SLog() override;

  void LogEvent(LogType type, const QString& source, const QString& title, const QString& message) override;

  void FillQue(LogType type, const QString& source, const QString& title, const QString& message);
  void GetLogInfo(QString source, uint64_t& newestLine, uint64_t& count, std::vector<QString>& newSources);
  void GetLogs(QString source, const uint64_t& count, std::deque<LogInfo>& records);
  void GetLogs(QString source, const uint64_t& first, const uint64_t& count, std::deque<LogInfo>& records);

private:
  std::map<QString, std::deque<LogInfo>> m_queues;
  std::vector<QString> m_newSources;
  std::mutex m_lock;
};
