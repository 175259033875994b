// The overlay of the table grid's frozen columns: a borderless table on the
// grid's left edge with copies of those columns and a header of its own. It
// never edits; its navigation keys, copy, paste and presses go to the grid.
#pragma once

#include <Pellory.h>

#include <QTableWidget>

class CTableGrid;

class CTableWidget : public QTableWidget, public SBag<ISBag, IBag> {
  Q_OBJECT
public:
  explicit CTableWidget(CTableGrid* grid);
  ~CTableWidget() override;

  int OnPropertyNotify(ISProperty& property, int reasons) override;

  // A key or press arrived here and the grid's navigation has not taken
  // it yet.
  bool overlayOrigin = false;

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  CTableGrid* m_Grid;
};
