// The acquisition setup as one spreadsheet: a row per listed channel, a
// column per property name of each kind of bag under a group, sub-group and
// name header, and two frozen columns that name the row. The table decides
// the layout; its grid shows and edits the cells.
#pragma once

#include "CTableGrid.h"
#include "SetupTypes.h"

#include <Pellory.h>

#include <QList>
#include <QStringList>
#include <QWidget>

#include <array>
#include <map>
#include <vector>

// The setup page's bool properties that show or hide column groups, and
// the group keys each one sets.
struct SetupFilter {
  const char* property;
  std::array<const char*, 3> keys;
};

inline constexpr SetupFilter kSetupFilters[] = {
    {"Channel filter", {"Channel", "DBS", "User Logic Filter"}},
    {"Horizontal filter", {"Horizontal", nullptr, nullptr}},
    {"Trigger filter", {"Trigger", nullptr, nullptr}},
    {"Clock filter", {"Clock", nullptr, nullptr}},
    {"Event Source filter", {"Event Source", nullptr, nullptr}},
    {"Port filter", {"Port", nullptr, nullptr}},
    {"Functions filter", {"Functions", nullptr, nullptr}},
};

class CSetupTable : public QWidget, public SBag<ISBag, IBag>, public ITableGridOwner {
  Q_OBJECT
public:
  explicit CSetupTable(const QString& name);
  ~CSetupTable() override;

  // Rebuilds the whole table for the bag and its subtree.
  void SetBag(ISBag& bag) override;
  void SelectProperty(ISProperty* property);
  // Empties the table before the bag tree changes: no cell, editor or map
  // keeps a property or bag that may go.
  void ClearPropertyMap();
  // The bag the table was last built for; null once emptied.
  ISBag* ShownBag() const { return shownBag; }

  CTableGrid& Grid() { return grid; }
  const QList<HeaderItem>& GroupRow() const { return groupRow; }
  const QList<HeaderItem>& SubGroupRow() const { return subGroupRow; }
  const QStringList& ColumnNames() const { return columnNames; }
  const std::vector<std::vector<SetupCell>>& Cells() const { return cells; }
  const std::map<QString, bool>& Filters() const { return filters; }

  int OnPropertyNotify(ISProperty& property, int reasons) override;

signals:
  void SigCopySetup();
  void SigPasteSetup();
  void SigSetSetupScrolltoTop();

public slots:
  void OnHierarchyCreated();

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  void BuildColumns(ISBag* bag, bool top);
  bool AddHeaderItem(QList<HeaderItem>& list, const HeaderItem& item);
  int InsertPosition(const QString& prefix) const;
  void FillRows(ISBag* bag, bool top);
  void FillBagCells(ISBag* bag, bool perChannel);
  void FillPropertyCells(ISBag* bag, bool perChannel, int& first, int& last);
  int ColumnOfProperty(ISProperty* property) const;
  int RowOfBag(ISBag* bag) const;
  int ChannelIdColumn();
  void EnsureRow(int row);
  void SetCellText(int row, int column, const QString& text);
  bool Shown(ISProperty* property) const;

  CTableGrid grid;
  bool showAllInternal = false;
  std::vector<std::vector<SetupCell>> cells;
  QList<HeaderItem> groupRow;
  QList<HeaderItem> subGroupRow;
  QStringList columnNames;
  std::map<ISBag*, int> rowOf;
  std::map<QString, int> columnIndex;
  std::map<QString, bool> filters;
  int nextRow = 0;
  ISBag* shownBag = nullptr;
};
