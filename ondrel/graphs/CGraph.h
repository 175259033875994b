// A graph window: the graph list and the plot side by side in a splitter,
// one child view bag per plotted source, and the window's switches, frame,
// cursor positions and commands as properties.
#pragma once

#include <QDateTime>

#include "../shell/CWindowGeometry.h"
#include "CView.h"

#include <QImage>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class CFFT;
class CMeasure;
class CGraphList;
class GraphView;
class CPaneSplitter;

class CGraph : public QWidget, public SBag<ISBag, IBag> {
  Q_OBJECT
public:
  CGraph(const QRect& geometry, const QString& name);
  ~CGraph() override;

  // The width its list's paths and its plot's read-outs show whole in.
  QSize minimumSizeHint() const override;

  int OnPropertyNotify(ISProperty& property, int reason) override;

  void ConnectSignals();
  void ConnectPositionSignals();
  void SetGeometryReadOnly(bool on) { m_Geometry.SetReadOnly(on); }
  void UpdateGeometry(const QRect& r) { m_Geometry.Update(r, this); }
  void UpdateWindowState(Qt::WindowStates s) { m_Geometry.UpdateState(s, this); }
  void SetFixedScaleDivision(bool on);
  bool FixedScaleDivision() const { return m_FixedScaleDivision; }
  void ShowViewInList(CView* view);
  bool HasChild(QString name);
  // "View" and the first k from 1 that no child has, k at most `most`;
  // empty when every one is taken.
  QString FreeViewName(int most);
  // Its views in bag order.
  std::vector<CView*> Views();
  bool HasViewSource(QString text);
  CView* FindView(QString text);
  void RemoveView(CView* view);
  void SetViewsFrame(QString name, double value);
  void AddDefaultViews();
  // The frame and cursors are positions on the bottom (horizontal) or left
  // axis: their texts and log lines take that axis's unit.
  void TakeAxisUnits(bool horizontal, const QString& unit);
  // Before a setup's settings of a window without views: the units of the
  // sources its views will show, so those settings read and log in them.
  void ExpectSources(const QStringList& sources);
  // Saved under the graph's name and the time; a name taken in that second
  // gets "_2", "_3", ... rather than replacing the earlier snapshot.
  void SaveGraph(const QDateTime& at = QDateTime::currentDateTime());
  // The graph's own rendering with the plot inverted and the colour
  // swatches of the list inverted to match.
  QImage CaptureGraphArea();
  // The snapshot image as "Save graph" writes it.
  QImage Snapshot();
  static QString SnapshotFolder();

  CGraphList* List() const { return m_List; }
  GraphView* Plot() const { return m_Plot; }
  int VerticalAxisMode() const { return m_VerticalAxisMode; }
  int ViewCount() const { return m_ViewCount; }

  CWindowGeometry m_Geometry;
  SPropertyBool m_CursorEnable;
  SPropertyBool m_CursorValue;
  SPropertyBool m_MarkerEnable;
  SPropertyDbl m_FrameHorStop;
  SPropertyDbl m_FrameHorStart;
  SPropertyDbl m_FrameVerStop;
  SPropertyDbl m_FrameVerStart;
  SPropertyDbl m_CursorHorStop;
  SPropertyDbl m_CursorHorStart;
  SPropertyDbl m_CursorVerStop;
  SPropertyDbl m_CursorVerStart;
  SPropertyBool m_InvertImage;
  SPropertyEnum m_VerticalAxis;
  SPropertyAction m_ResetCursor;
  SPropertyAction m_HorizontalZoomIn;
  SPropertyAction m_HorizontalZoomOut;
  SPropertyAction m_ResetZoom;
  SPropertyAction m_VerticalZoomIn;
  SPropertyAction m_VerticalZoomOut;
  SPropertyAction m_SaveGraph;
  ISBag* m_Root = nullptr;

public slots:
  void OnAddView(QString strSource, QString strName = QString(), QString strColor = QString());
  void OnUpdateGraph(ISBag* pBag);
  void OnMeasureSrcChanged(const ISBag* pBag);
  void OnResetIsResultChange(ISBag* pBag);
  void OnSetupLoaded();

signals:
  void SigReceiveItems(QStringList items);
  void SigVerticalPos(int pos);
  void SigHorizontalPos(int pos);
  void SigRemoveMemoryNodes(QStringList nodeList);
  void SigRemoveMeasureNodes(QStringList nodeList);
  void SigOpenDroppedWfmFile(QString strFileName);
  void SigBagAdded(ISBag* pBag);
  void SigBagBeforeRemove(ISBag* pBag);
  void SigBagRemoved(QString path);
  void SigDroppedWindowName(QString strWndName);
  void SigTabbedViewModeChanged();

protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  ISBag* RootBag();
  void SetVerticalCenterColumn();
  bool HasWaveform();
  void WatchFftMarkers();
  void WatchMeasureMarkers();
  void PlaceChangedKind(CView* view);

  CGraphList* m_List = nullptr;
  GraphView* m_Plot = nullptr;
  CPaneSplitter* m_Splitter = nullptr;
  // The size the window was given, and whether it is fitting itself into
  // its page (its own resize, not a new size given).
  QSize m_Given;
  bool m_Fitting = false;
  void FitToPage();
  // The tab page or sub-window area the window fills; null when none holds it.
  QWidget* Holder() const;
  QString FreeColour(int turn, const CView* self);
  int m_ViewCount = 0;
  bool m_Invert = false;
  int m_VerticalAxisMode = 1;
  bool m_FixedScaleDivision = false;
  // The FFT operators whose "Enable marker" this window hears; an operator
  // that goes takes its property, and so the attachment, with it.
  std::vector<QPointer<CFFT>> m_MarkerSources;
  // Likewise the measurement nodes that measure a viewed source.
  std::vector<QPointer<CMeasure>> m_MeasureMarkerSources;
};
