// The spreadsheet of the setup table: property cells under a header of
// merged group, sub-group and name cells, typed editors, column-wide edits
// and steps, frozen leading columns in an overlay, navigation across both
// tables, and copy and paste of cell blocks as tab-separated text. It is
// also the bag that every shown property notifies.
#pragma once

#include "SetupTypes.h"

#include <Pellory.h>

#include <QList>
#include <QSize>
#include <QStringList>
#include <QTableWidget>

#include <map>
#include <utility>
#include <vector>

class CDelegate;
class CTableWidget;
class CVHeaderView;
class GridTableHeaderView;

// The bag that holds the grid: it rebuilds the grid for a bag when a
// digitizer's "Enable" changes.
class ITableGridOwner {
public:
  virtual ~ITableGridOwner() = default;
  virtual void SetBag(ISBag& bag) = 0;
};

class CTableGrid : public QTableWidget, public SBag<ISBag, IBag> {
  Q_OBJECT
public:
  using SetupRows = std::vector<std::vector<SetupCell>>;

  CTableGrid();
  ~CTableGrid() override;

  void LoadSetup(const QList<HeaderItem>& groupRow, const QList<HeaderItem>& subGroupRow,
                 const QStringList& columnNames, const SetupRows& cells, const std::map<QString, bool>& filters);
  void SetFilter(const QString& key, bool visible);
  void SelectProperty(ISProperty* property);
  // Writes a cell's text or check state into its property and shows the
  // value the property adapted to.
  void ApplyCell(int row, int column);
  int FrozenWidth() const;
  CTableWidget* Overlay() const { return overlay; }
  GridTableHeaderView* ColumnHeader() const { return columnHeader; }
  CDelegate* Delegate() const { return delegate; }
  int HeaderRows() const { return headerRows; }

  int OnPropertyNotify(ISProperty& property, int reasons) override;

  // Written by the setup table before every load.
  int frozenColumns = 0;
  std::map<QString, GroupRange> groupRanges;
  // The cell of every placed property; the setup table empties it when the
  // bag tree is about to change.
  std::map<ISProperty*, std::pair<int, int>> propertyCells;
  // What the whole table needs; read by the setup page.
  QSize contentSize{-1, -1};

signals:
  void SigSetSetupScrolltoTop();
  void SigSpinBtnClicked(SPINBOXBUTTON button, QTableWidgetItem* item);

public slots:
  void OnCopy();
  void OnPaste();
  void OnDelegateValChange(QModelIndex index);
  int GetScrollPositions();
  void SetScrollPositions();
  void OnRemoveIcon(QModelIndex index);
  void OnHorizontalHeaderSectionPressed(int beginSection, int endSection);
  void OnVerticalHeaderSectionPressed(int beginSection, int endSection);
  void OnSelectRow(int row);
  void OnSelectMultipleRows(int iStart, int iStop);
  void OnSpinboxButtonClick(SPINBOXBUTTON button, QTableWidgetItem* item);

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  friend class CTableWidget;

  GridTableHeaderView* CreateHeaderView(int columns);
  void BuildHeader(const QList<HeaderItem>& groupRow, const QList<HeaderItem>& subGroupRow,
                   const QStringList& columnNames);
  bool SetHeaderText(int row, int column, const QString& text);
  int GroupWidth(const QList<HeaderItem>& groupRow, const QList<HeaderItem>& subGroupRow, int i) const;
  void FillCells(const SetupRows& cells);
  void BuildOverlay(const QList<HeaderItem>& groupRow, const QList<HeaderItem>& subGroupRow,
                    const QStringList& columnNames, const SetupRows& cells);
  void PlaceOverlay();
  bool ChannelDataVisible() const;
  bool IsHiddenChannelRow(int row) const;
  void ApplyRowVisibility();
  void CopyOverlayText(int row);
  void ShowColumn(int column, bool visible);
  void Paint(QTableWidgetItem* item, ISProperty* property);
  bool SpinButton(QMouseEvent* event);
  void StepProperty(ISProperty* property, SPINBOXBUTTON button);
  bool SelectionInColumn(int column) const;
  void StoreSelection();
  void RestoreSelection();
  void ScrollToTop();

  // Navigation across the overlay and the grid.
  void MoveRight();
  void MoveLeft();
  void MoveDown();
  void MoveUp();
  void MoveTo(QTableWidget* table, int row, int column, bool focus);

  int savedHorizontalScroll = 0;
  int savedVerticalScroll = 0;
  bool showAllInternal = false;
  bool refillMark = false;
  CDelegate* delegate = nullptr;
  CVHeaderView* rowHeader = nullptr;
  CTableWidget* overlay = nullptr;
  GridTableHeaderView* columnHeader = nullptr;
  QList<QTableWidgetSelectionRange> storedSelection;
  std::vector<int> columnContent;
  bool multiSelection = false;
  // A check-box press inside a selection keeps it past the release.
  bool keepSelection = false;
  int headerRows = 3;
  std::map<int, int> rowKinds;
  std::map<QString, bool> filters;
};
