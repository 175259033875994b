// A graph window: its switches, actions and geometry, and one child bag per
// plotted view. Stand-in: nothing is drawn.
#pragma once

#include "../shell/CWindowGeometry.h"
#include "../shell/ShellConstants.h"
#include "CView.h"

#include <QStringList>
#include <QWidget>

#include <memory>
#include <vector>

class CGraphView : public SBag<ISBag, IBag> {
public:
  CGraphView(const QString& name, const QString& source) : SBag(name) {
    InitializeProperty(m_Enable, QStringLiteral("Enable"), true, {}, 1);
    InitializeProperty(m_SourcePath, QStringLiteral("Source path"), source, 1);
  }
  SPropertyBool m_Enable;
  SPropertyStr m_SourcePath;
};

class CGraph : public QWidget, public SBag<ISBag, IBag> {
  Q_OBJECT
public:
  CGraph(const QRect& geometry, const QString& name) : SBag(name) {
    SetFlag(0x18, true);
    setGeometry(geometry);
    m_Geometry.Initialize(*this, 0, 0, 550, 250, 0, 0, 0);
    InitializeProperty(m_CursorEnable, QStringLiteral("Cursor enable"), false, {}, 1);
    InitializeProperty(m_CursorValue, QStringLiteral("Cursor value"), true, {}, 1);
    InitializeProperty(m_MarkerEnable, QStringLiteral("Marker enable"), true, {}, 1);
    InitializeProperty(m_InvertImage, QStringLiteral("Invert image"), false, {}, 1);
    InitializeProperty(m_VerticalAxis, QStringLiteral("Vertical Axis"), 1, g_AxisModeNames, 1);
    InitializeProperty(m_HorizontalZoomIn, QStringLiteral("Horizontal zoom in"), 0);
    InitializeProperty(m_HorizontalZoomOut, QStringLiteral("Horizontal zoom out"), 0);
    InitializeProperty(m_VerticalZoomIn, QStringLiteral("Vertical zoom in"), 0);
    InitializeProperty(m_VerticalZoomOut, QStringLiteral("Vertical zoom out"), 0);
    InitializeProperty(m_ResetZoom, QStringLiteral("Reset zoom"), 0);
    InitializeProperty(m_ResetCursor, QStringLiteral("Reset cursor"), 0);
    InitializeProperty(m_SaveGraph, QStringLiteral("Save graph"), 0);
  }
  ~CGraph() override {
    for (auto& view : m_Views)
      RemoveObject(view.get());
  }

  void AddDefaultViews() {
    for (auto& view : m_Views)
      RemoveObject(view.get());
    m_Views.clear();
  }
  // The graph list removes views through this: the plot hears of it before
  // and after.
  void RemoveView(CView* view) {
    if (!view)
      return;
    const QString path = view->Path();
    emit SigBagBeforeRemove(view);
    RemoveObject(view);
    delete view;
    emit SigBagRemoved(path);
  }
  void ShowViewInList(CView* view);
  void ConnectPositionSignals() {}
  void ConnectSignals() {}
  void SetFixedScaleDivision(bool on) { m_FixedScaleDivision = on; }
  bool FixedScaleDivision() const { return m_FixedScaleDivision; }
  void SetGeometryReadOnly(bool on) { m_Geometry.SetReadOnly(on); }
  void UpdateGeometry(const QRect& r) { m_Geometry.Update(r, this); }
  void UpdateWindowState(Qt::WindowStates s) { m_Geometry.UpdateState(s, this); }

  CWindowGeometry m_Geometry;
  SPropertyBool m_CursorEnable;
  SPropertyBool m_CursorValue;
  SPropertyBool m_MarkerEnable;
  SPropertyBool m_InvertImage;
  SPropertyEnum m_VerticalAxis;
  SPropertyAction m_HorizontalZoomIn;
  SPropertyAction m_HorizontalZoomOut;
  SPropertyAction m_VerticalZoomIn;
  SPropertyAction m_VerticalZoomOut;
  SPropertyAction m_ResetZoom;
  SPropertyAction m_ResetCursor;
  SPropertyAction m_SaveGraph;
  ISBag* m_Root = nullptr;

public slots:
  void OnAddView(QString source, QString name, QString colour) {
    Q_UNUSED(colour);
    if (name.isEmpty())
      name = QStringLiteral("View %1").arg(m_Views.size() + 1);
    m_Views.push_back(std::make_unique<CGraphView>(name, source));
    InsertObject(m_Views.back().get(), -1);
  }
  void OnUpdateGraph(ISBag* result) { Q_UNUSED(result); }
  void OnResetIsResultChange(ISBag* result) { Q_UNUSED(result); }
  void OnMeasureSrcChanged(const ISBag* source) { Q_UNUSED(source); }
  void OnSetupLoaded() {}

signals:
  void SigOpenDroppedWfmFile(QString file);
  void SigBagAdded(ISBag* bag);
  void SigBagBeforeRemove(ISBag* bag);
  void SigBagRemoved(QString path);
  void SigDroppedWindowName(QString name);
  void SigTabbedViewModeChanged();
  void SigVerticalPos(int pos);
  void SigHorizontalPos(int pos);
  void SigRemoveMemoryNodes(QStringList nodes);
  void SigRemoveMeasureNodes(QStringList nodes);

private:
  std::vector<std::unique_ptr<CGraphView>> m_Views;
  bool m_FixedScaleDivision = false;
};
