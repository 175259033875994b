// A slider with a lower and an upper handle that mark out a span: the
// window of lines a panel loads, or the sample range of a plot item. Its
// span can be grabbed and dragged, previewed with a rubber band and
// teleported by a click; worker threads hand it error, warning and search
// marks through two three-slot channels.
#pragma once

#include <QSet>
#include <QSemaphore>
#include <QSlider>
#include <QStyle>

#include <atomic>
#include <functional>

class QLabel;
class QRubberBand;
class QStyleOptionSlider;
class QStylePainter;
class QxtSpanSliderPrivate;

class QxtSpanSlider : public QSlider {
  Q_OBJECT
  Q_PROPERTY(int lowerValue READ lowerValue WRITE setLowerValue)
  Q_PROPERTY(int upperValue READ upperValue WRITE setUpperValue)
  Q_PROPERTY(int lowerPosition READ lowerPosition WRITE setLowerPosition)
  Q_PROPERTY(int upperPosition READ upperPosition WRITE setUpperPosition)
  Q_PROPERTY(HandleMovementMode handleMovementMode READ handleMovementMode WRITE setHandleMovementMode)

public:
  enum SpanHandle { NoSpanHandle = 0, LowerSpanHandle = 1, UpperSpanHandle = 2 };
  Q_ENUM(SpanHandle)
  enum HandleMovementMode { FreeMovement = 0, NoCrossing = 1, NoOverlapping = 2 };
  Q_ENUM(HandleMovementMode)

  explicit QxtSpanSlider(QWidget* parent = nullptr);
  explicit QxtSpanSlider(Qt::Orientation orientation, QWidget* parent = nullptr);
  ~QxtSpanSlider() override;

  HandleMovementMode handleMovementMode() const;
  void setHandleMovementMode(HandleMovementMode mode);
  int lowerValue() const;
  int upperValue() const;
  int lowerPosition() const;
  int upperPosition() const;
  int maximumSpan() const { return m_MaximumSpan; }
  void setMaximumSpan(int span) { m_MaximumSpan = span; }
  void setRealTimeToolTipEnabled(bool enabled) { m_RealTimeToolTip = enabled; }
  void setSpanPercentVisible(bool visible) { m_SpanPercentVisible = visible; }
  bool mouseMovedForward() const { return m_MovedForward; }
  QLabel* toolTipLabel() const { return m_ToolTip; }
  QRubberBand* rubberBand() const { return m_RubberBand; }

  // Asks the style in the GUI thread and stores the height for the
  // publishers, which run in worker threads.
  int grooveHeight();
  int storedGrooveHeight() const { return m_GrooveHeight.load(); }
  // Where the marks' rows count from, in the slider's coordinates.
  int grooveTop() const { return m_GrooveTop.load(); }

  // Worker side: fill the next slot from the source sets. A publisher waits
  // while two publications are unconsumed, so it never writes the slot on
  // display; it gives up (false) once stopped() says so.
  bool publishSearchAnnotations(const std::function<bool()>& stopped = {});
  bool publishCriticalAnnotations(const std::function<bool()>& stopped = {});
  // GUI side: show the latest publication if one is ready, taking all
  // that are, so a consumer never falls behind its publishers.
  bool showLatestSearchAnnotations();
  bool showLatestCriticalAnnotations();
  // Lets every waiting publisher go; the owner calls it when it goes away.
  void releasePublishers();

  const QSet<int>& shownSearchRows() const { return m_SearchSlots[m_SearchShown]; }
  const QSet<int>& shownErrorRows() const { return m_ErrorSlots[m_CriticalShown]; }
  const QSet<int>& shownWarningRows() const { return m_WarningSlots[m_CriticalShown]; }

  // Fractions of the file (line number / line-index size); written by the
  // workers under the panel's marks locks.
  QSet<double> searchAnnotations;
  QSet<double> errorAnnotations;
  QSet<double> warningAnnotations;

public slots:
  void setLowerValue(int lower);
  void setUpperValue(int upper);
  void setSpan(int lower, int upper);
  void setLowerPosition(int lower);
  void setUpperPosition(int upper);
  void updateRealTimeToolTip();
  void updateRubberBandPos(QPoint mousePos);
  void teleportSpan();

signals:
  void spanChanged(int lower, int upper);
  void lowerValueChanged(int lower);
  void upperValueChanged(int upper);
  void lowerPositionChanged(int lower);
  void upperPositionChanged(int upper);
  void sliderPressed(QxtSpanSlider::SpanHandle handle);
  void mouseLeaved();
  void groovePressed();
  void spanDragged();
  void spanPressed();
  void spanReleased();

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void enterEvent(QEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  friend class QxtSpanSliderPrivate;
  struct Channel {
    QSemaphore free;
    QSemaphore used;
    std::atomic<int> written{0};
  };
  bool acquireFree(Channel& channel, const std::function<bool()>& stopped);
  QRect bandRect(QPoint pos, bool withGrabOffset) const;
  void drawSpan(QStylePainter* painter, const QRect& rect) const;

  Channel m_Search;
  Channel m_Critical;
  int m_SearchShown = 0;
  int m_CriticalShown = 0;
  QxtSpanSliderPrivate* d;
  QRubberBand* m_RubberBand;
  int m_SpanWidth = 0;
  QRect m_SpanRect;
  bool m_GroovePressed = false;
  bool m_SpanDragged = false;
  bool m_SpanGrabbed = false;
  int m_SpanGrabOffset = 0;
  bool m_MousePressed = false;
  int m_MaximumSpan = 0;
  int m_LastX = 0;
  int m_LastY = 0;
  bool m_MovedForward = false;
  QRect m_GrooveRect;
  std::atomic<int> m_GrooveHeight{0};
  std::atomic<int> m_GrooveTop{0};
  QSet<int> m_SearchSlots[3];
  QSet<int> m_ErrorSlots[3];
  QSet<int> m_WarningSlots[3];
  QLabel* m_ToolTip;
  bool m_RealTimeToolTip = false;
  bool m_SpanPercentVisible = true;
};

class QxtSpanSliderPrivate : public QObject {
  Q_OBJECT
public:
  explicit QxtSpanSliderPrivate(QxtSpanSlider* slider) : QObject(slider), q(slider) {}
  void applyAction(QAbstractSlider::SliderAction action, bool main);
  void swapHandles();
  int valueAtPixel(int pos) const;
  void pressHandleAt(const QPoint& pos, QStyle::SubControl& control, int value, QxtSpanSlider::SpanHandle handle);
  void initStyleOption(QStyleOptionSlider* option, QxtSpanSlider::SpanHandle handle) const;
  int pick(const QPoint& pt) const { return q->orientation() == Qt::Horizontal ? pt.x() : pt.y(); }

  int lower = 0;
  int upper = 0;
  int lowerPos = 0;
  int upperPos = 0;
  int offset = 0;
  int position = 0;
  QxtSpanSlider::SpanHandle lastPressed = QxtSpanSlider::NoSpanHandle;
  QxtSpanSlider::SpanHandle mainControl = QxtSpanSlider::LowerSpanHandle;
  QStyle::SubControl lowerPressed = QStyle::SC_None;
  QStyle::SubControl upperPressed = QStyle::SC_None;
  QxtSpanSlider::HandleMovementMode movement = QxtSpanSlider::FreeMovement;
  bool firstMovement = false;
  bool blockTracking = false;

public slots:
  void updateRange(int min, int max);
  void movePressedHandle();

private:
  QxtSpanSlider* q;
};
