// The log panel, bag "Log" under "GUI": one tab per log source ("All"
// first), refilled from the event log every 100 ms with only the rows that
// fit; its own scroll bar pages through the newest 10000 records.
#pragma once

#include <Pellory.h>

#include <QWidget>

#include <cstdint>
#include <map>

class CLogTable;
class QScrollBar;
class QTabWidget;
class QTimer;
class SLog;

class CLogView : public QWidget, public SBag<ISBag, IBag> {
  Q_OBJECT
public:
  CLogView();
  ~CLogView() override;

  int OnPropertyNotify(ISProperty& property, int reason) override;

  static constexpr int kPollMs = 100;
  static constexpr int kScrollBarWidth = 21;

  QScrollBar* ScrollBar() const { return m_ScrollBar; }
  QTabWidget* Tabs() const { return m_Tabs; }
  QTimer* PollTimer() const { return m_Timer; }
  CLogTable* Table(const QString& source) const;
  int VisibleRows() const { return m_VisibleRows; }
  const QString& CurrentSource() const { return m_CurrentSource; }

  // From a table whose column was resized.
  void OnColumnResized(CLogTable& table);
  // The height the user dragged the panel to, kept as "Height" once ready.
  void KeepHeight(int height);

  SPropertyEnum m_SelectedTab;
  SPropertyInt m_Height;
  SPropertyStr m_ColumnWidth;

signals:
  void SigHierarchyCreated();

public slots:
  void OnTabChange();
  void OnTimeout();
  void OnSliderChange(int iValue);
  void OnSliderPressed();
  void OnSliderReleased();
  void OnHierarchyCreated();
  void OnSetupLoaded();

protected:
  void resizeEvent(QResizeEvent* e) override;

private:
  void Refresh(int start, bool fromScrollBar);
  void AddSource(const QString& source);
  int RowsFor(int height) const;
  void SetPolling(int height);
  void ApplyColumnWidths();
  void WatchColumns(CLogTable* table);
  CLogTable* CurrentTable() const { return Table(m_CurrentSource); }

  QScrollBar* m_ScrollBar;
  QTabWidget* m_Tabs;
  std::map<QString, CLogTable*> m_Tables;
  QTimer* m_Timer = nullptr;
  SLog* m_Log = nullptr;
  QString m_CurrentSource;
  int m_VisibleRows = 0;
  bool m_Ready = false;
  bool m_Applying = false;
  bool m_PollingStopped = false;
  bool m_Busy = false;
  bool m_Forced = false;
};
