// A table model of fixed size holding one header cell per row and column:
// text, colours, size and the spans of merged cells. Cells appear the first
// time their index is asked for. It emits no change signals; its view
// repaints on its own.
#pragma once

#include "HeaderCellNode.h"

#include <QAbstractTableModel>

class GridTableHeaderModel : public QAbstractTableModel {
  Q_OBJECT
public:
  enum { ColumnSpanDataRole = Qt::UserRole + 1, RowSpanDataRole = Qt::UserRole + 2 };

  GridTableHeaderModel(int rows, int columns, QObject* parent = nullptr);
  ~GridTableHeaderModel() override;

  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  // Spans below 1 are not stored; spans that would leave the grid are
  // clamped to its edge.
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
  int m_RowCount;
  int m_ColumnCount;
  HeaderCellNode* m_Root;
};
