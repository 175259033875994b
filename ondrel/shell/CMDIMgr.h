// The work area, bag "MDI": the window list of the setup page, the
// measurement table and the graph windows, shown as tabs or sub-windows.
#pragma once

#include "WindowList.h"

#include <Pellory.h>

#include <QStringList>
#include <QWidget>

#include <vector>

class CGraph;
class CMdiArea;
class CMeasureTable;
class CSetupTableMgr;
class CTabArea;

class CView;

class CMDIMgr : public QWidget, public SBag<ISBag, IBag> {
  Q_OBJECT
public:
  explicit CMDIMgr(const QRect& geometry);
  ~CMDIMgr() override;

  // Tabbed, the width each graph shows its texts whole in; the windows of
  // the sub-window view scroll instead.
  QSize minimumSizeHint() const override;
  // The width its graphs are read in: each with its left axis and a canvas
  // of some width beside its list. The panes beside give way to it first.
  int NeededWidth() const;

  int GetWindowCount() const { return m_Windows.size(); }
  bool IsGraphWindow(int i) const { return i >= 2 && i < m_Windows.size(); }
  QWidget* GetWindowWidget(int i) const;
  void GetWindowGeometry(int i, QRect& out);

  void AddGraph(QString& name);
  void SetTabbedView(bool tabbed);
  void ApplyFocusedWindow();
  void SetGeometryReadOnly(bool readOnly);
  void ConnectPositionSignals(CGraph* graph);
  bool IsSwitchingView() const { return m_SwitchingView; }
  int GraphCounter() const { return m_GraphCounter; }
  const WindowList& Windows() const { return m_Windows; }
  const QStringList& GraphNames() const { return m_GraphNames; }
  CTabArea* TabArea() const { return m_TabArea; }
  CMdiArea* MdiArea() const { return m_MdiArea; }
  CSetupTableMgr* SetupPage() const { return m_SetupPage; }

  int OnPropertyNotify(ISProperty& prop, int reasons) override;

  SPropertyBool m_TabbedView;
  SPropertyEnum m_FocusedWindow;
  SPropertyAction m_AddGraph;
  SPropertyBool m_FixedScaleDivision;

signals:
  void SigCopySetup();
  void SigPasteSetup();
  void SigTileSubWindowCascade();
  void SigTileSubWindowHorizontally();
  void SigTileSubWindowVertically();
  void SigReceiveItem(QString graph, QStringList items);
  void SigResultUpdated(ISBag* pBag);
  void SigMeasureSrcChanged(const ISBag* bag);
  void SigHandleHorizontalZoomIn();
  void SigHandleHorizontalZoomOut();
  void SigHandleVerticalZoomIn();
  void SigHandleVerticalZoomOut();
  void SigHandleResetZoom();
  void SigHandleVerticalPos(int pos);
  void SigHandleHorizontalPos(int pos);
  void SigRemoveNodes(QStringList& nodes);
  void SigOpenDroppedWfmFile(QString strFileName);
  void SigBagRemoved(QString path);
  void SigBagBeforeRemove(ISBag* pBag);
  void SigBagAdded(ISBag* pBag);
  void SigHierarchyCreated();
  void SigResetIsResultChange(ISBag* pBag);
  void SigClearMap();
  void SigTabbedViewModeChanged();

public slots:
  void OnFillSetupTable(ISBag& rBag);
  void OnOpenDialog(QStringList strList);
  void OnRemoveNodes(QStringList strList);
  void OnRemoveMeasureNodes(QStringList strList);
  void OnRemoveMeasureNodesFrmTopMenu(ISBag* pBag);
  void OnRemovePlottedNodes(ISBag* pBag);

private slots:
  void OnHierarchyCreated();
  void OnSetupLoaded();
  void OnRemoveGraph(int index);
  void OnSendItemToGraph(QString graph, QStringList items);
  void OnTabChanged(int index);
  void OnBagAdded(ISBag* pBag);
  void OnDropWindowName(QString name);
  void OnBagBeforeRemove(ISBag* pBag);
  void OnSetToDefault();
  // The end of a detection: views of a board that did not come back go.
  void OnDetectionDone();

protected:
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  QString GraphInView() const;
  QList<CGraph*> Graphs() const;
  void DisableViewsOfSource(ISBag* bag);
  void ConnectGraph(CGraph* graph);
  int TabBarHeight() const;

  bool m_SwitchingView = false;
  CSetupTableMgr* m_SetupPage = nullptr;
  CTabArea* m_TabArea = nullptr;
  CMdiArea* m_MdiArea = nullptr;
  CMeasureTable* m_MeasureTable = nullptr;
  WindowList m_Windows;
  bool m_Tabbed = true;
  int m_GraphCounter = 0;
  QRect m_Geometry;
  QStringList m_GraphNames;
  bool m_SetupLoaded = false;
  ISBag* m_Root = nullptr;
  // Views of boards taken out during a detection, by the board's device
  // key and path; they keep their place when the board comes back.
  struct GoneBoard {
    QString key;
    QString path;
    std::vector<CView*> views;
  };
  std::vector<GoneBoard> m_GoneBoards;
  std::vector<CView*> ViewsUnder(const QString& path) const;
  bool HoldsView(CView* view) const;
};
