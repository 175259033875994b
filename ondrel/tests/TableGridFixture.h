// A table grid over hand-made header lists and cells: a root with the
// hierarchy stand-in ("Show all internal", "Selected bag"), a digitizer
// whose setup lock guards the rows' bags, and an owner bag that takes the
// reload an "Enable" change asks for.
#pragma once

#include <SimulatedBoard.h>

#include <acquisition/CDigitizer.h>
#include <acquisition/CHWDefinition.h>
#include <shell/Flags.h>
#include <views/CDelegate.h>
#include <views/CHierarchyView.h>
#include <views/CTableGrid.h>
#include <views/CTableWidget.h>
#include <views/GridTableHeaderView.h>

#include <QScrollBar>
#include <QtTest>

#include <functional>
#include <memory>
#include <thread>

Q_DECLARE_METATYPE(QTableWidgetItem*)

// The bag of one table row: one property per editor kind.
struct RowBag : SBag<ISBag, IBag> {
  explicit RowBag(const QString& name) : SBag(name) {
    InitializeProperty(level, QStringLiteral("Level"), 1.0, -10.0, 10.0, 0.5, QStringLiteral("V"), 1);
    InitializeProperty(label, QStringLiteral("Label"), QStringLiteral("a"), 1);
    InitializeProperty(on, QStringLiteral("On"), false, {}, 1);
    InitializeProperty(mode, QStringLiteral("Mode"), 0, {QStringLiteral("Off"), QStringLiteral("On")}, 1);
    InitializeProperty(count, QStringLiteral("Count"), 5, 0, 100, 1, QString(), 1);
  }
  SPropertyDbl level;
  SPropertyStr label;
  SPropertyBool on;
  SPropertyEnum mode;
  SPropertyInt count;
};

// Columns of the standard layout.
enum { kDigitizerId, kChannelId, kLevel, kLabel, kOn, kMode, kCount, kColumns };

struct Layout {
  QList<HeaderItem> groups;
  QList<HeaderItem> subGroups;
  QStringList names;
  CTableGrid::SetupRows cells;
  std::map<QString, bool> filters;
};

class GridOwner : public SBag<ISBag, IBag>, public ITableGridOwner {
public:
  GridOwner() : SBag(QStringLiteral("SetupTable")) { SetFlag(BagFlag::kView, true); }
  void SetBag(ISBag& bag) override {
    reloads.push_back(&bag);
    if (reload)
      reload();
  }
  std::vector<ISBag*> reloads;
  std::function<void()> reload;
};

// Records, at each notification of a property, whether another thread could
// take the setup lock and whether the grid was painting.
class LockProbe : public ISNotifyProperty {
public:
  LockProbe(CReadWriteLock& lock, QWidget& grid) : m_Lock(lock), m_Grid(grid) {}
  int OnPropertyNotify(ISProperty& property, int) override {
    bool held = false;
    std::thread([&] {
      held = !m_Lock.TryLockForWrite();
      if (!held)
        m_Lock.UnlockWrite();
    }).join();
    notified << property.Path();
    underLock << held;
    painting << m_Grid.updatesEnabled();
    return 0;
  }
  QStringList notified;
  QList<bool> underLock;
  QList<bool> painting;

private:
  CReadWriteLock& m_Lock;
  QWidget& m_Grid;
};

struct GridFixture {
  SBag<ISBag, IBag> root{QStringLiteral("ondrel")};
  SBag<ISBag, IBag> gui{QStringLiteral("GUI")};
  CHierarchyView hierarchy{QRect(0, 0, 100, 100), true};  // developer mode: "Show all internal" writable
  CHWDefinition tables;
  ZYNdescriptor board = SimulatedBoard(QStringLiteral("ZYN21AC"), 4, QStringLiteral("-4C"));
  std::unique_ptr<CDigitizer> digitizer = std::make_unique<CDigitizer>(board, 1, &tables);
  std::vector<RowBag*> rows; // owned by the digitizer
  GridOwner owner;
  std::unique_ptr<CTableGrid> grid = std::make_unique<CTableGrid>();
  Layout layout;

  explicit GridFixture(int rowCount = 6) {
    qRegisterMetaType<QTableWidgetItem*>();
    qRegisterMetaType<SPINBOXBUTTON>();
    root.InsertObject(&gui, -1);
    gui.InsertObject(&hierarchy, -1);
    root.InsertObject(digitizer.get(), -1);
    root.InsertObject(&owner, -1);
    owner.InsertObject(grid.get(), -1);
    for (int r = 0; r < rowCount; ++r) {
      rows.push_back(new RowBag(QStringLiteral("Row") + QString::number(r)));
      digitizer->InsertObject(rows.back(), -1);
    }
    hierarchy.m_SelectedBag.SetValue(digitizer->Name());
    layout = Standard();
    grid->resize(900, 300);
  }
  ~GridFixture() {
    if (grid)
      owner.RemoveObject(grid.get());
    grid.reset();
    root.RemoveObject(&owner);
    if (digitizer)
      root.RemoveObject(digitizer.get());
    digitizer.reset();
    gui.RemoveObject(&hierarchy);
    root.RemoveObject(&gui);
  }

  // Two frozen text columns, then one column per property kind under the
  // group "Values"; row 0 is the digitizer's row.
  Layout Standard() {
    Layout l;
    l.groups = {{QStringLiteral("System"), QStringLiteral("System")},
                {QStringLiteral("Channel"), QStringLiteral("Channel")},
                {QStringLiteral("Values"), QStringLiteral("Values")}};
    for (int c = kLabel; c < kColumns; ++c)
      l.groups.append(HeaderItem());
    for (int c = 0; c < kColumns; ++c)
      l.subGroups.append(HeaderItem());
    l.names =
        QStringList({QStringLiteral("Digitizer Id"), QStringLiteral("Channel Id"), QStringLiteral("Level"),
                     QStringLiteral("Label"), QStringLiteral("On"), QStringLiteral("Mode"), QStringLiteral("Count")});
    for (int r = 0; r < int(rows.size()); ++r) {
      RowBag* b = rows[r];
      const int kind = r == 0 ? 2 : 0;
      l.cells.push_back({{r == 0 ? digitizer->Name() : QString(), nullptr, kind},
                         {QStringLiteral("C") + QString::number(r + 1), nullptr, kind},
                         {QString(), &b->level, kind},
                         {QString(), &b->label, kind},
                         {QString(), &b->on, kind},
                         {QString(), &b->mode, kind},
                         {QString(), &b->count, kind}});
    }
    l.filters = {{QStringLiteral("Values"), true}};
    return l;
  }

  void Load(int frozen = 2) {
    grid->frozenColumns = frozen;
    grid->groupRanges = {{QStringLiteral("Values"), {kLevel, kCount, false}}};
    grid->LoadSetup(layout.groups, layout.subGroups, layout.names, layout.cells, layout.filters);
  }

  // Shown and active, so that focus moves as on a screen.
  bool Show() {
    grid->show();
    grid->activateWindow();
    return QTest::qWaitForWindowActive(grid.get());
  }

  CTableWidget* overlay() const { return grid->Overlay(); }
  QTableWidgetItem* item(int r, int c) const { return grid->item(r, c); }
  QPoint CellPoint(int r, int c, int dx = 0, int dy = 0) const {
    const QRect rect = grid->visualItemRect(grid->item(r, c));
    return QPoint(rect.left() + dx, rect.top() + dy);
  }
  // A point of a number cell's arrow zone, dy from its top.
  QPoint ArrowZone(int r, int c, int dy) const {
    const QRect rect = grid->visualItemRect(grid->item(r, c));
    return QPoint(rect.right() - 5, rect.top() + dy);
  }
  void SelectColumnRows(int column, int top, int bottom) {
    grid->clearSelection();
    grid->setRangeSelected(QTableWidgetSelectionRange(top, column, bottom, column), true);
  }
};
