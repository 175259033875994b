// A header whose sections are a grid of cells: several rows (horizontal)
// or columns (vertical), cells merged across both. It keeps its own model
// of the cells beside the table's model, which gives it its sections;
// merged cells are painted whole for every section they cover.
#pragma once

#include "GridTableHeaderModel.h"

#include <QHeaderView>

class GridTableHeaderView : public QHeaderView {
  Q_OBJECT
public:
  GridTableHeaderView(Qt::Orientation orientation, int rows, int columns, QWidget* parent = nullptr);
  ~GridTableHeaderView() override;

  void putCellText(int row, int column, const QString& text);
  void mergeCells(int row, int column, int rowSpanCount, int columnSpanCount);
  void setHeaderRowHeight(int row, int height);
  void setHeaderColumnWidth(int column, int width);
  QModelIndex cellUnderPoint(const QPoint& point) const;
  GridTableHeaderModel* cellModel() const { return m_Model; }

signals:
  // The first and last section covered by the cell a press hit.
  void sectionPressed(int from, int to);

public slots:
  void onSectionResized(int logicalIndex, int oldSize, int newSize);

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
  QSize sectionSizeFromContents(int logicalIndex) const override;

private:
  int Depth() const;
  QModelIndex Cell(int logicalIndex, int i) const;
  QSize CellSize(const QModelIndex& cell) const;
  int WidthSum(int row, int firstColumn, int count) const;
  int HeightSum(int column, int firstRow, int count) const;
  int Span(const QModelIndex& cell, int role) const;
  QModelIndex columnSpanOwner(const QModelIndex& cell) const;
  QModelIndex rowSpanOwner(const QModelIndex& cell) const;

  GridTableHeaderModel* m_Model;
};
