// The tabbed view of the MDI manager, bag "TabArea".
#pragma once

#include "WindowList.h"

#include <Pellory.h>

#include <QTabWidget>

class CMDIMgr;

class CTabArea : public QTabWidget, public SBag<ISBag, IBag> {
  Q_OBJECT
public:
  CTabArea(const QRect& geometry, CMDIMgr* manager);
  ~CTabArea() override;

  int OnPropertyNotify(ISProperty&, int) override { return 0; }

  void AddTab(const QString& name, QWidget* widget);
  void FocusTab(const QString& name);
  void ShowWindows(const WindowList& windows);
  // Fills out afresh with the windows found in the pages; they keep their parents, and a tab
  // without a child named like its title is left out.
  void TakeWidgets(WindowList& out);
  const WindowList& Tabs() const { return m_Tabs; }

public slots:
  void OnCloseGraphTab(int index);

signals:
  void SigCloseGraphMdiSubWnd(int tabIndex);

private:
  void RemoveCloseButton(int index);

  // Entry i belongs to tab i; AddTab appends to both.
  WindowList m_Tabs;
  QRect m_Geometry;
};
