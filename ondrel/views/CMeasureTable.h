// The measurement table, the window "Measure": a row per measurement node
// with its name, source, operator, value and status. Rows follow the nodes
// added and removed, cells follow their properties.
#pragma once

#include <Pellory.h>

#include <QList>
#include <QStringList>
#include <QTableWidget>

class CDelegate;

class CMeasureTable : public QTableWidget, public SBag<ISBag, IBag> {
  Q_OBJECT
public:
  CMeasureTable(const QRect& geometry, const QString& name);
  ~CMeasureTable() override;

  int OnPropertyNotify(ISProperty& property, int reason) override;

  enum Column { kName, kSource, kOperator, kValue, kStatus, kColumns };
  // The rightmost pixel columns of a cell where its icon sits.
  static constexpr int kIconZone = 24;

  CDelegate* Delegate() const { return m_Delegate; }
  // The nodes in row order.
  const QList<ISBag*>& Rows() const { return m_Rows; }

public slots:
  void OnHierarchyCreated();
  void OnBagAdded(ISBag* pBag);
  void OnBagBeforeRemove(ISBag* pBag);
  void OnOperatorValChange(QModelIndex idx);
  void OnRemoveIcon(QModelIndex idx);

signals:
  void SigRemoveMeasureFrmTable(QStringList list);

protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
  bool InIconZone(const QModelIndex& index, const QPoint& at) const;
  void OnIconPress(const QModelIndex& index);
  void FitColumn(int column, const QString& text);
  void SetCell(ISBag& node, int column, ISProperty& property);
  int RowOf(ISBag* node) const;

  QStringList m_Titles;
  QList<ISBag*> m_Rows;
  CDelegate* m_Delegate;
};
