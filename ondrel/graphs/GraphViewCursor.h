// The four measurement cursors of a graph plot (two time lines, two level
// lines), their read-out panel, the value markers where the curves cross
// the time lines, and the edge markers of every curve. The widget is never
// shown: it holds the state and receives the pickers' moves.
#pragma once

#include <QMetaObject>
#include <QRect>
#include <QWidget>
#include <qwt_scale_map.h>
#include <qwt_text.h>

class CView;
class GraphView;
class QFrame;
class QLabel;
class QwtPlotMarker;
class QwtPlotPicker;
class SPropertyDbl;
struct TraceRecord;

// The frequency read-out of a value in Hz; a negative value reads as its
// magnitude.
QString CursorFrequencyText(double hertz);

class GraphViewCursor : public QWidget {
  Q_OBJECT
public:
  // Numbering of the cursors, shared with the graph window's properties.
  enum { HorStart = 0, HorStop = 1, VerStart = 2, VerStop = 3, Count = 4 };

  explicit GraphViewCursor(GraphView* plot);
  ~GraphViewCursor() override;

  GraphView* Plot() const { return m_Plot; }
  void SetCursorsEnabled(bool on);
  bool Enabled() const { return m_Enabled; }
  void SetShowValues(bool on);
  bool ShowValues() const { return m_ShowValues; }
  void ResetCursors();
  // Places read from a setup stay as values until the user drags, zooms or
  // resets them: new records and axes neither reset them nor move them with
  // their pixels.
  void ReleaseHeld();
  // Once the first data has set the frame: a held place outside it goes to
  // its default place and is held no longer.
  void BringHeldInside();
  // A frame in other units than the places were set in is a new frame: the
  // places go to their defaults in it, held or not. Called once the axes
  // show the frame.
  void TakeFrameUnits();
  // From the graph window's property; the property is not written back.
  void SetCursorPosition(double value, int number);
  double Value(int number) const { return Valid(number) ? m_Values[number] : 0.0; }
  double ScreenPosition(int number) const { return Valid(number) ? m_Screen[number] : 0.0; }
  // A level cursor's value on the axis DeltaY is read on.
  double ChosenValue(int number) const;
  void UpdateReadouts();
  void UpdateEdgeMarkers();
  void RestoreFromScreenPositions();
  // While kept, the lines stay on their values whatever the axes pass
  // through (a zoom laid out again over new bases); once no longer, they
  // are drawn anew where the canvas puts those values.
  class ValuesKept {
  public:
    ValuesKept(GraphViewCursor& cursor, bool keep);
    ~ValuesKept();
    ValuesKept(const ValuesKept&) = delete;
    ValuesKept& operator=(const ValuesKept&) = delete;

  private:
    GraphViewCursor* m_Cursor;
  };
  void PlacePanel(const QRect& plotRect);
  bool HitTest(double x, double y, double toleranceX, double toleranceY);
  void ClearDrag();
  int Grabbed() const { return m_Grabbed; }
  bool HorizontalDragArmed() const { return m_HorizontalDrag; }
  bool VerticalDragArmed() const { return m_VerticalDrag; }

  QwtPlotMarker* Marker(int number) const { return Valid(number) ? m_Markers[number] : nullptr; }
  QwtPlotPicker* Picker(int number) const { return Valid(number) ? m_Pickers[number] : nullptr; }
  QFrame* Panel() const { return m_Panel; }
  QLabel* DeltaXLabel() const { return m_DeltaX; }
  QLabel* DeltaYLabel() const { return m_DeltaY; }
  QLabel* FrequencyLabel() const { return m_Frequency; }
  // The least width that shows the read-outs, each on a line of its own.
  int PanelWidth() const { return m_PanelWidth; }
  // The width that shows every column, its caption over its value.
  int ColumnsWidth() const { return m_ColumnsWidth; }

  // Called by the plot after its own resize while the cursors are on.
  void resizeEvent(QResizeEvent* event) override;

public slots:
  void HorizontalCursorShifter(QPoint actualMousePosition);
  void VerticalCursorShifter(QPoint actualMousePosition);

private:
  static bool Valid(int number) { return number >= 0 && number < Count; }
  void BuildPanel();
  void ShowPanel();
  void Refresh();
  // Hor start, hor stop, ver start, ver stop at a quarter and three quarters
  // of the current axes.
  void DefaultPlaces(double (&places)[Count]) const;
  // The unit of the axis a cursor's value is on.
  QString AxisUnit(int number) const;
  void WriteProperty(int number);
  void WriteProperties();
  SPropertyDbl* Property(int number) const;

  void EnsureLayout() const;
  QwtScaleMap XMap() const;
  QwtScaleMap YMap() const;
  QwtScaleMap ChosenYMap() const;
  QString XLabel(double value) const;
  QString YLabel(double value) const;
  QString CurveLabel(const TraceRecord& trace, double value) const;
  double PixelOffset(const TraceRecord& trace) const;
  bool ActiveColour(QColor& colour) const;

  void SetLabel(int number, const QString& text);
  void DragLine(int number, double value, const QString& text, Qt::Alignment alignment);
  void StoreValue(int number, double value);
  bool SameScale(int number, const QwtScaleMap& map) const;
  void PlaceOnValues();
  // The line drawn at value, which is stored with its screen place.
  void PlaceLine(int number, double value);
  void ShowDeltaX();
  void ShowDeltaY();
  void PlaceValueMarker(CView* view, TraceRecord& trace, int number, double x);
  void TimeReadout(int number);
  void SpreadViewLabels();
  void SetReadout(QLabel* label, const QString& text);
  void LayoutPanel();

  GraphView* m_Plot;
  QwtText m_LabelTemplate;
  QwtPlotMarker* m_Markers[Count] = {};
  QwtPlotPicker* m_Pickers[Count] = {};
  QMetaObject::Connection m_Connections[Count];
  double m_Values[Count] = {};
  double m_Screen[Count] = {};
  // The axis range each screen position was taken on.
  double m_ScreenScale[Count][2] = {};
  int m_ValuesKept = 0;
  bool m_Held[Count] = {};
  // The units the places were set in, of the time lines and of the levels.
  QString m_Units[2];
  bool m_Enabled = false;
  bool m_ShowValues = true;
  bool m_Reset = false;
  bool m_HorizontalDrag = false;
  bool m_VerticalDrag = false;
  int m_Grabbed = -1;
  QFrame* m_Panel = nullptr;
  QLabel* m_DeltaX = nullptr;
  QLabel* m_DeltaY = nullptr;
  QLabel* m_Frequency = nullptr;
  int m_PanelWidth = 0;
  int m_ColumnsWidth = 0;
};
