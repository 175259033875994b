// The editor's vertical scroll bar: ticks for errors, warnings and search
// matches at the height of their lines, and a slider-sized preview that
// follows the pointer; a press in the groove jumps there instead of paging.
#pragma once

#include <QRect>
#include <QScrollBar>
#include <QSet>

class QRubberBand;

class EditorScrollBar : public QScrollBar {
public:
  EditorScrollBar();
  ~EditorScrollBar() override;

  QSet<qint16>& matchMarks() { return m_MatchMarks; }
  QSet<qint16>& errorMarks() { return m_ErrorMarks; }
  QSet<qint16>& warnMarks() { return m_WarnMarks; }
  int markAreaHeight();
  QRect grooveRect() const { return m_GrooveRect; }
  QRubberBand* preview() const { return m_Preview; }

  void positionPreview(const QPoint& p);
  int valueFromPixel(int pos) const;

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void enterEvent(QEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

private:
  QRect styleRect(int subControl) const;
  int arrowHeight() const;

  QRect m_AddLineRect;
  QRect m_SubLineRect;
  bool m_PointerInside = false;
  bool m_RightButtonDown = false;
  bool m_GrooveDrag = false;
  bool m_GrooveMoved = false;
  bool m_SliderDrag = false;
  bool m_SliderMoved = false;
  QRect m_SliderRect;
  QSet<qint16> m_MatchMarks;
  QSet<qint16> m_ErrorMarks;
  QSet<qint16> m_WarnMarks;
  QRect m_GrooveRect;
  QRubberBand* m_Preview;
};
