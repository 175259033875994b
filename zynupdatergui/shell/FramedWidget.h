// A widget whose size hints its owner sets, with a frame stretched behind
// its children: the content frame and the title bar of every dock.
#pragma once

#include <QSize>
#include <QWidget>

class QFrame;

class FramedWidget : public QWidget {
  Q_OBJECT
public:
  explicit FramedWidget(QWidget* parent = nullptr);

  QSize sizeHint() const override { return m_SizeHint; }
  QSize minimumSizeHint() const override { return m_MinSizeHint; }

  // Each requests a geometry update only when the value changes.
  void setSizeHintValue(const QSize& size);
  void setMinSizeHintValue(const QSize& size);
  QFrame* frame() const { return m_Frame; }

  // The modal dialog that shows the sizes and sets the two maximum sizes.
  void changeSizeHints();

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  QSize m_SizeHint{200, 180};
  QSize m_MinSizeHint{-1, -1};
  QFrame* m_Frame = nullptr;
};
