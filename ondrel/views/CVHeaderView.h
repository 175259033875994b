// The table grid's row numbers: a press selects the row, a drag with the
// left button held selects the rows between the pressed one and the one
// under the mouse, in the grid and in its overlay.
#pragma once

#include <QHeaderView>

class CVHeaderView : public QHeaderView {
  Q_OBJECT
public:
  // The parent is the grid, whose row slots the header drives.
  CVHeaderView(Qt::Orientation orientation, QWidget* parent);

  int pressedSection = -1;

signals:
  void SigSelectedIndex(int iStart, int iStop);

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
};
