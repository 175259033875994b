// A dock title bar painted from three pictures: a left end, a band tiled
// between the ends and a right end whose three zones close the dock, float
// it and turn its title bar vertical. Its parent must be a QDockWidget.
#pragma once

#include <QPixmap>
#include <QWidget>

class QDockWidget;

class BlueTitleBar : public QWidget {
  Q_OBJECT
public:
  explicit BlueTitleBar(QWidget* parent);

  QSize sizeHint() const override { return minimumSizeHint(); }
  QSize minimumSizeHint() const override;

public slots:
  // Shapes the dock's window to the title bar's rounded ends and the
  // area below it.
  void updateMask();

protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

private:
  QDockWidget* dock() const;
  bool vertical() const;

  QPixmap m_LeftPm, m_CenterPm, m_RightPm;
};
