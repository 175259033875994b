// The table of one tab of the log panel: the records of one source (or of
// all, with their source) that fit in the panel, refilled on each refresh.
#pragma once

#include <Pellory.h>

#include <QTableView>

#include <cstdint>
#include <deque>

class CLogView;
class QStandardItemModel;
struct LogInfo;

class CLogTable : public QTableView, public SBag<ISBag, IBag> {
  Q_OBJECT
public:
  enum Column { kLine, kType, kDate, kTime, kSource, kTitle, kMessage, kColumns };
  static constexpr int kRowHeight = 23;
  static constexpr int kHeaderHeight = 30;

  CLogTable(const QString& source, CLogView* view);
  ~CLogTable() override;

  int OnPropertyNotify(ISProperty&, int) override { return 0; }

  const QString& Source() const { return m_Source; }
  QStandardItemModel* Model() const { return m_Model; }
  uint64_t NewestLine() const { return m_NewestLine; }
  void SetNewestLine(uint64_t line) { m_NewestLine = line; }
  // Replaces the rows by the records, oldest first.
  void Fill(const std::deque<LogInfo>& records);
  void FixRowHeight();
  // Widens the short columns (line, type, date, time) and the message
  // column that their texts would overrun: "1000" and later lines outgrow
  // the saved 40 pixels, and a message's end (a failure's reason after its
  // path) is never cut off, only scrolled to.
  void FitColumnsToTexts();
  // The height of the bar that scrolls the columns across, 0 while they
  // all fit.
  int AcrossBarHeight() const;

public slots:
  void OnSectionResized(int logicalIndex, int oldSize, int newSize);

protected:
  void wheelEvent(QWheelEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;

private:
  QString m_Source;
  QStandardItemModel* m_Model;
  uint64_t m_NewestLine = 0;
  int m_NextRow = 0;
  bool m_Fitting = false;
  CLogView* m_View;
};
