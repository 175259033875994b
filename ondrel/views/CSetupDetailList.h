// The "Details" view of the setup page, bag "SetupDetailList": one row per
// property of the shown bag with its value (edited in place), range, flag
// word, type, default, limits, grain and unit. It keeps no values: every
// row is rebuilt from its property when the property notifies a change.
#pragma once

#include "SetupTypes.h"
#include "shell/Flags.h"

#include <QIcon>
#include <QList>
#include <QStringList>
#include <QTableWidget>

#include <map>
#include <vector>

class CDelegate;
class CReadWriteLock;

class CSetupDetailList : public QTableWidget, public SBag<ISBag, IBag> {
  Q_OBJECT
public:
  CSetupDetailList();
  ~CSetupDetailList() override;
  CSetupDetailList(const CSetupDetailList&) = delete;
  CSetupDetailList& operator=(const CSetupDetailList&) = delete;

  void SetBag(ISBag& bag);
  void ShowTypeColumn(bool show);
  // The bags are about to go: forgets the rows' properties and empties the
  // list, so that nothing painted or clicked before the next SetBag reaches
  // them.
  void ClearPropertyMap();

  int OnPropertyNotify(ISProperty& prop, int reason) override;

  // The property of a row, null outside the rows.
  ISProperty* RowProperty(int row) const;
  // The delegate installed for a row, null when it has none.
  CDelegate* RowDelegate(int row) const;

  // The setup lock of the first digitizer above the property, null when
  // there is none.
  static CReadWriteLock* SetupLockOf(ISProperty& property);

signals:
  void SigSpinBtnClicked(SPINBOXBUTTON btn, QTableWidgetItem* itm);

public slots:
  void OnSectionResized(int logicalIndex, int oldSize, int newSize);
  void OnTableItemClicked(QModelIndex index);
  void OnSpinboxButtonClick(SPINBOXBUTTON btn, QTableWidgetItem* itm);
  void OnDelegateValChange(QModelIndex idx);
  void OnRemoveIcon(QModelIndex idx);
  void OnCopy();
  void OnPaste();
  // Announced before a bag leaves the tree: when the shown bag is that bag
  // or lies below it, the list lets go of its rows, whose properties go
  // with it.
  void OnBagBeforeRemove(ISBag* pBag);

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

private:
  static constexpr int kNotEditable = PropertyFlag::kNotEditable;
  // The property of a cell, null for text cells and no cell.
  static ISProperty* CellProperty(const QTableWidgetItem* cell);

  struct RowKind;
  static const RowKind kRowKinds[];
  static const RowKind* KindOf(int type);

  void FillRows();
  void BuildRow(int row);
  void BuildIntRow(int row, ISProperty& p);
  void BuildInt64Row(int row, ISProperty& p);
  void BuildDoubleRow(int row, ISProperty& p);
  void BuildEnumRow(int row, ISProperty& p);
  void BuildBoolRow(int row, ISProperty& p);
  void BuildStringRow(int row, ISProperty& p);
  void BuildActionRow(int row, ISProperty& p);
  template <class P>
  void BuildNumberRow(int row, ISProperty& p);
  void FillCommonCells(int row, ISProperty& p);
  void PutText(int row, int column, const QString& text);
  void PutReadOnlyValue(int row, ISProperty& p);
  QTableWidgetItem* PutEditableValue(int row, ISProperty& p, int kind);
  CDelegate* InstallDelegate(int row, bool reportsIcon);
  void ReleaseDelegate(int row);
  void ReleaseDelegates();
  void ApplyCell(int row, int column);
  void StoreSelection();
  void ApplyColumnVisibility(const QString& bagName, bool developer);
  void FixSize();
  bool InArrowZone(const QTableWidgetItem* cell, const QPoint& at) const;
  // -1 above the cell's vertical middle, 1 below it, 0 on it.
  int SideOfMiddle(const QTableWidgetItem* cell, const QPoint& at) const;

  // The bag shown; compared, never followed, since it may be gone.
  ISBag* m_Subject = nullptr;
  bool m_Refilled = false;
  bool m_ShowType = true;
  bool m_ShowAllInternal = false;
  QStringList m_ColumnTitles;
  std::vector<ISProperty*> m_RowProperties;
  std::map<ISProperty*, int> m_PropertyRows;
  QList<QTableWidgetSelectionRange> m_StoredSelection;
  std::map<int, CDelegate*> m_RowDelegates;
  QIcon m_DownArrow;
  QIcon m_UpDownArrow;
  QIcon m_Source;
};
