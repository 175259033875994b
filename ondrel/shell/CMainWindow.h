// The working surface, bag "GUI": ribbon above, hierarchy view left, MDI
// manager over the log view right; holds the application window's geometry
// and window state.
#pragma once

#include "CWindowGeometry.h"

#include <QMainWindow>
#include <QStringList>

class CHierarchyView;
class CLogView;
class CMDIMgr;
class CPaneSplitter;
class QMenuBar;
class QSplitter;
class QStatusBar;
class TopMenu;

// Embedded as a child of the application window, although it derives from QMainWindow; it uses
// that base for its central widget and status bar.
class CMainWindow : public QMainWindow, public SBag<ISBag, IBag> {
  Q_OBJECT
public:
  CMainWindow(QWidget* parent, bool developerMode);
  ~CMainWindow() override;

  void UpdateGeometry(const QRect& r);
  void UpdateWindowState(Qt::WindowStates state);
  void InitPreference();
  int OnPropertyNotify(ISProperty& prop, int reasons) override;

  TopMenu* Ribbon() const { return m_Ribbon; }
  CHierarchyView* Hierarchy() const { return m_Hierarchy; }
  CMDIMgr* MdiManager() const { return m_MdiManager; }
  CLogView* LogView() const { return m_LogView; }
  bool DeveloperMode() const { return m_DeveloperMode; }
  CPaneSplitter* BodySplitter() const { return m_BodySplitter; }
  CPaneSplitter* WorkSplitter() const { return m_WorkSplitter; }

  // Describes the parent window rather than this widget: OnPropertyNotify applies its values to
  // parentWidget().
  CWindowGeometry m_Geometry;

signals:
  // The timeout is in milliseconds, as QStatusBar::showMessage takes it.
  void SigShowMessage(QString message, int timeout);
  void SigRemoveMemoryNodes(QStringList nodeList);

private slots:
  void updateStatusbar(const QString& msg);

protected:
  void closeEvent(QCloseEvent* e) override;

private:
  // Plain pointers: deleting the form frees none of the widgets, which belong to the QMainWindow.
  // centralWidget is null once the constructor has installed the main splitter.
  struct Form {
    QWidget* centralWidget = nullptr;
    QMenuBar* menuBar = nullptr;
    QStatusBar* statusBar = nullptr;
  };
  void SetupForm();
  void ConnectSignals();

  QSplitter* m_MainSplitter;
  // Keeps the size of its first pane, the hierarchy view.
  CPaneSplitter* m_BodySplitter;
  // Keeps the size of its second pane, the log view.
  CPaneSplitter* m_WorkSplitter;
  Form* m_Form;
  TopMenu* m_Ribbon = nullptr;
  CHierarchyView* m_Hierarchy = nullptr;
  CMDIMgr* m_MdiManager = nullptr;
  CLogView* m_LogView = nullptr;
  bool m_DeveloperMode;
};
