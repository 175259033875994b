// The sub-window view of the MDI manager, bag "MdiArea", and its
// sub-windows, which refuse to close the three fixed windows.
#pragma once

#include "WindowList.h"

#include <Pellory.h>

#include <QMdiArea>
#include <QMdiSubWindow>

class CMDIMgr;

// Tells its content about moves and resizes, and its area about an accepted close.
class CMdiSubWindow : public QMdiSubWindow {
  Q_OBJECT
public:
  explicit CMdiSubWindow(QWidget* parent) : QMdiSubWindow(parent) {}

signals:
  // Sent before the close event is accepted, carrying the window title, which is also the name in
  // the area's list.
  void SigCloseSubWindow(QString subWndName);

protected:
  void moveEvent(QMoveEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
};

class CMdiArea : public QMdiArea, public SBag<ISBag, IBag> {
  Q_OBJECT
public:
  CMdiArea(const QRect& geometry, CMDIMgr* manager);
  ~CMdiArea() override;

  int OnPropertyNotify(ISProperty& p, int reasons) override;

  QMdiSubWindow* CreateSubWindow(const QString& name, QWidget* widget);
  // A name already listed gets its widget put back into the existing sub-window; other names get a
  // new one.
  void ShowWidgets(const WindowList& windows);
  void TakeWidgets(WindowList& out);
  // Static because the sub-window's own resize event calls it too.
  static void FitContent(QMdiSubWindow* sub);
  void GetSubWindowGeometry(const QString& name, QRect& out);
  void ActivateSubWindow(const QString& name);
  void RemoveSubWindow(const QString& name);
  const QList<QPair<QString, QMdiSubWindow*>>& SubWindows() const { return m_SubWindows; }

  SPropertyAction m_Cascade;
  SPropertyAction m_Horizontal;
  SPropertyAction m_Vertical;

public slots:
  void OnTileSubWindowCascade();
  void OnTileSubWindowHorizontally();
  void OnTileSubWindowVertically();
  void OnCloseGraphMdiSubWnd(int tabIndex);

signals:
  // Sent before the entry is removed, so the index still fits the list.
  void SigCloseGraphTab(int index);

private slots:
  void OnSetupLoaded();
  void OnSubWindowActivated(QMdiSubWindow* window);

private:
  QList<QMdiSubWindow*> Ordered();

  // Name and window in creation order. The position is the index that SigCloseGraphTab sends and
  // OnCloseGraphMdiSubWnd takes.
  QList<QPair<QString, QMdiSubWindow*>> m_SubWindows;
  QRect m_Geometry;
  CMDIMgr* m_Manager;
};
