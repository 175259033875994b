// The table grid over hand-made header lists and cells: its shape after a
// load, the look of each kind of cell, edits and steps of one cell or a
// whole selected column under the setup lock, a reload in the middle of an
// edit, the filters, and the lifetimes of grid and properties.
#include "TableGridFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalSpy>

namespace {

// One property of every kind and flag that the grid tells apart.
struct KindsBag : SBag<ISBag, IBag> {
  KindsBag() : SBag(QStringLiteral("Kinds")) {
    InitializeProperty(dbl, QStringLiteral("Dbl"), 2.0, 0.0, 10.0, 0.5, QStringLiteral("V"), 1);
    InitializeProperty(integer, QStringLiteral("Int"), 3, 0, 10, 1, QString(), 1);
    InitializeProperty(int64, QStringLiteral("Int64"), 4L, 0L, 10L, 1L, QString(), 1);
    InitializeProperty(str, QStringLiteral("Str"), QStringLiteral("text"), 1);
    InitializeProperty(action, QStringLiteral("Action"), 0x100);
    InitializeProperty(enumeration, QStringLiteral("Enum"), 1, {QStringLiteral("A"), QStringLiteral("B")}, 1);
    InitializeProperty(boolean, QStringLiteral("Bool"), true, {}, 1);
    InitializeProperty(readOnlyBool, QStringLiteral("RO bool"), true, {}, 0x3);
    InitializeProperty(lockedEnum, QStringLiteral("Locked enum"), 0, {QStringLiteral("A"), QStringLiteral("B")}, 0x41);
    InitializeProperty(readOnlyDbl, QStringLiteral("RO dbl"), 1.0, 0.0, 10.0, 0.5, QStringLiteral("V"), 0x3);
    InitializeProperty(hidden, QStringLiteral("Hidden"), 1, 0, 10, 1, QString(), 0x4);
    InitializeProperty(unlisted, QStringLiteral("Unlisted"), 1, 0, 10, 1, QString(), 0x10);
    InitializeProperty(internal, QStringLiteral("Internal"), 1, 0, 10, 1, QString(), 0x8);
  }
  SPropertyDbl dbl;
  SPropertyInt integer;
  SPropertyInt64 int64;
  SPropertyStr str;
  SPropertyAction action;
  SPropertyEnum enumeration;
  SPropertyBool boolean;
  SPropertyBool readOnlyBool;
  SPropertyEnum lockedEnum;
  SPropertyDbl readOnlyDbl;
  SPropertyInt hidden;
  SPropertyInt unlisted;
  SPropertyInt internal;
};

// A single-cell grid without frozen columns.
void LoadOne(GridFixture& f, const SetupCell& cell, const QString& name = QStringLiteral("X")) {
  f.grid->frozenColumns = 0;
  f.grid->groupRanges.clear();
  f.grid->LoadSetup({{QStringLiteral("G"), QStringLiteral("G")}}, {HeaderItem()}, {name}, {{cell}},
                    {{QStringLiteral("G"), true}});
}

QString Colour(const QBrush& brush) { return brush.style() == Qt::NoBrush ? QString() : brush.color().name(); }

} // namespace

class TableGridTest : public QObject {
  Q_OBJECT
private slots:
  void LoadShapesTheGridAndItsOverlay() {
    GridFixture f;
    f.Load();
    QCOMPARE(f.grid->columnCount(), kColumns + 1);
    QCOMPARE(f.grid->columnWidth(kColumns), 0);
    QCOMPARE(f.grid->rowCount(), 6);
    for (int r = 0; r < 6; ++r) {
      QCOMPARE(f.grid->rowHeight(r), 19);
      QCOMPARE(f.overlay()->rowHeight(r), 19);
    }
    QCOMPARE(f.overlay()->columnCount(), 2);
    for (int c = 0; c < 2; ++c) {
      QCOMPARE(f.overlay()->columnWidth(c), 100);
      QCOMPARE(f.grid->columnWidth(c), 100);
    }
    QCOMPARE(f.grid->FrozenWidth(), 200);
    QCOMPARE(f.overlay()->geometry().topLeft(), QPoint(25, 0));
    QCOMPARE(f.overlay()->width(), 200);
    QCOMPARE(f.overlay()->height(), f.grid->viewport()->height() + 75);
    QCOMPARE(f.grid->verticalHeader()->width(), 25);
    // The overlay's own items: the cell text, or the value of a property
    // cell, marked by whether the text was the cell's own.
    QCOMPARE(f.overlay()->item(0, 0)->text(), QStringLiteral("Digitizer1"));
    QVERIFY(f.overlay()->item(0, 0)->data(kOwnTextRole).toBool());
    QVERIFY(!f.overlay()->item(1, 0)->data(kOwnTextRole).toBool());
    QCOMPARE(f.overlay()->item(3, 1)->text(), QStringLiteral("C4"));
    auto* header = static_cast<GridTableHeaderView*>(f.overlay()->horizontalHeader());
    auto text = [&](int r, int c) { return header->cellModel()->index(r, c).data().toString(); };
    QCOMPARE(text(0, 0), QStringLiteral("System"));
    QCOMPARE(text(2, 0), QStringLiteral("Digitizer Id"));
    QCOMPARE(text(2, 1), QStringLiteral("Channel Id"));
    QCOMPARE(header->height(), 75);
    QCOMPARE(header->sectionSize(2), 0);
    QVERIFY(!(f.overlay()->item(3, 1)->flags() & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable)));
  }

  void HeaderRowsAndWidths_data() {
    QTest::addColumn<QString>("subTitle"); // of sub-group item 3
    QTest::addColumn<QString>("name");     // of column 3
    QTest::addColumn<bool>("ranges");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("width"); // of column 3; 0 the header's default
    QTest::newRow("sub-groups all empty") << QString() << "Label" << false << 50 << 2 << 0;
    QTest::newRow("one sub-group title") << "DBS"
                                         << "Label" << false << 75 << 3 << 0;
    QTest::newRow("a range spans the empty sub-groups") << QString() << "Label" << true << 75 << 3 << 0;
    QTest::newRow("16-character name") << QString() << "Sixteen chars ok" << false << 50 << 2 << 142;
    QTest::newRow("15-character name") << QString() << "Fifteen chars o" << false << 50 << 2 << 0;
  }
  void HeaderRowsAndWidths() {
    QFETCH(QString, subTitle);
    QFETCH(QString, name);
    QFETCH(bool, ranges);
    QFETCH(int, height);
    QFETCH(int, rows);
    QFETCH(int, width);
    GridFixture f;
    f.layout.subGroups[3].title = subTitle;
    f.layout.names[3] = name;
    f.Load();
    if (!ranges)
      f.grid->groupRanges.clear();
    f.grid->LoadSetup(f.layout.groups, f.layout.subGroups, f.layout.names, f.layout.cells, f.layout.filters);
    QCOMPARE(f.grid->ColumnHeader()->height(), height);
    QCOMPARE(f.grid->HeaderRows(), rows);
    QCOMPARE(f.overlay()->horizontalHeader()->height(), height);
    QCOMPARE(f.grid->columnWidth(3), width ? width : f.grid->ColumnHeader()->defaultSectionSize());
  }

  // "Clock" and three empty titles make one cell four columns wide; the
  // filler stands two rows high; a sub-group spans its range.
  void GroupTitlesSpanTheirEmptyNeighbours() {
    GridFixture f;
    f.layout.groups = {{QStringLiteral("System"), QStringLiteral("System")},
                       {QStringLiteral("Channel"), QStringLiteral("Channel Id")},
                       {QStringLiteral("Clock"), QStringLiteral("Clock")},
                       {},
                       {},
                       {},
                       {QStringLiteral("Trigger"), QStringLiteral("Trigger")}};
    f.layout.subGroups[2] = {QStringLiteral("Vertical"), QStringLiteral("Vertical")};
    f.Load();
    f.grid->groupRanges = {{QStringLiteral("Channel"), {2, 4, true}}};
    f.grid->LoadSetup(f.layout.groups, f.layout.subGroups, f.layout.names, f.layout.cells, f.layout.filters);
    auto* model = f.grid->ColumnHeader()->cellModel();
    auto span = [&](int r, int c, int role) { return model->index(r, c).data(role); };
    QCOMPARE(span(0, 2, GridTableHeaderModel::ColumnSpanDataRole).toInt(), 4);
    QCOMPARE(span(0, 2, Qt::DisplayRole).toString(), QStringLiteral("Clock"));
    QVERIFY(!span(0, 6, GridTableHeaderModel::ColumnSpanDataRole).isValid());
    QCOMPARE(span(0, kColumns, GridTableHeaderModel::RowSpanDataRole).toInt(), 2);
    // "Vertical" reads the range of "Channel": columns 2 to 4.
    QCOMPARE(span(1, 2, GridTableHeaderModel::ColumnSpanDataRole).toInt(), 3);
    // Column 0 lies under the overlay and has no text in the grid's header.
    QVERIFY(!span(2, 0, Qt::DisplayRole).isValid());
    QCOMPARE(span(2, 1, Qt::DisplayRole).toString(), QStringLiteral("Channel Id"));
  }

  void CellsLookLikeTheirProperty_data() {
    QTest::addColumn<QString>("property");
    QTest::addColumn<bool>("showInternal");
    QTest::addColumn<QString>("text"); // "=" the property's value text
    QTest::addColumn<QString>("background");
    QTest::addColumn<QString>("foreground");
    QTest::addColumn<int>("flags"); // 1 editable, 2 checkable
    QTest::addColumn<QString>("icon");
    QTest::addColumn<int>("kind");
    QTest::newRow("text cell") << "" << false << "text"
                               << "#f0f0f0"
                               << "" << 0 << "" << 0;
    QTest::newRow("hidden") << "Hidden" << false << ""
                            << "#f0f0f0"
                            << "" << 0 << "" << 0;
    QTest::newRow("never listed") << "Unlisted" << false << ""
                                  << "#f0f0f0"
                                  << "" << 0 << "" << 0;
    QTest::newRow("internal") << "Internal" << false << ""
                              << "#f0f0f0"
                              << "" << 0 << "" << 0;
    QTest::newRow("internal, all shown") << "Internal" << true << "="
                                         << "#ffffff"
                                         << "#000000" << 1 << "updown" << 4;
    QTest::newRow("bool") << "Bool" << false << ""
                          << "#ffffff"
                          << "#000000" << 2 << "" << 3;
    QTest::newRow("read-only bool") << "RO bool" << false << ""
                                    << "#f0f0f0"
                                    << "#646464" << 2 << "" << 3;
    QTest::newRow("enumeration") << "Enum" << false << "="
                                 << "#ffffff"
                                 << "#000000" << 1 << "down" << 1;
    QTest::newRow("double") << "Dbl" << false << "="
                            << "#ffffff"
                            << "#000000" << 1 << "updown" << 4;
    QTest::newRow("integer") << "Int" << false << "="
                             << "#ffffff"
                             << "#000000" << 1 << "updown" << 4;
    QTest::newRow("64-bit integer") << "Int64" << false << "="
                                    << "#ffffff"
                                    << "#000000" << 1 << "updown" << 4;
    QTest::newRow("string") << "Str" << false << "="
                            << "#ffffff"
                            << "#000000" << 1 << "" << 2;
    QTest::newRow("action") << "Action" << false << "="
                            << "#ffffff"
                            << "#000000" << 1 << "" << 2;
    QTest::newRow("locked enumeration") << "Locked enum" << false << "="
                                        << "#f0f0f0"
                                        << "#646464" << 0 << "" << 1;
    QTest::newRow("read-only double") << "RO dbl" << false << "="
                                      << "#f0f0f0"
                                      << "#646464" << 0 << "" << 2;
  }
  void CellsLookLikeTheirProperty() {
    QFETCH(QString, property);
    QFETCH(bool, showInternal);
    QFETCH(QString, text);
    QFETCH(QString, background);
    QFETCH(QString, foreground);
    QFETCH(int, flags);
    QFETCH(QString, icon);
    QFETCH(int, kind);
    GridFixture f;
    KindsBag bag;
    f.hierarchy.m_ShowAllInternal.SetValue(showInternal ? 1 : 0);
    ISProperty* p = property.isEmpty() ? nullptr : bag.GetProperty(property);
    LoadOne(f, {property.isEmpty() ? QStringLiteral("text") : QString(), p, 0});
    QTableWidgetItem* item = f.item(0, 0);
    QCOMPARE(item->text(), text == QLatin1String("=") ? p->ValueStr(true) : text);
    QCOMPARE(Colour(item->background()), background);
    QCOMPARE(Colour(item->foreground()), foreground);
    QCOMPARE(int(bool(item->flags() & Qt::ItemIsEditable)) | int(bool(item->flags() & Qt::ItemIsUserCheckable)) << 1,
             flags);
    QCOMPARE(item->data(kEditorKindRole).toInt(), kind);
    QCOMPARE(!item->icon().isNull(), !icon.isEmpty());
    const bool shown = kind != 0;
    QCOMPARE(item->data(kPropertyRole).value<ISProperty*>(), shown ? p : nullptr);
    if (kind == 3)
      QCOMPARE(item->data(kCheckedRole).toBool(), true);
    if (!icon.isEmpty()) {
      const QString path = icon == QLatin1String("down") ? QStringLiteral(":/Resources/downarrow.png")
                                                         : QStringLiteral(":/Resources/up_down_arrow.png");
      const QImage expected = QPixmap(path).scaled(25, 25).toImage().convertToFormat(QImage::Format_ARGB32);
      QCOMPARE(item->icon().pixmap(25, 25).toImage().convertToFormat(QImage::Format_ARGB32), expected);
    }
    // The grid observes every property it placed, hidden ones too.
    if (p)
      QCOMPARE(f.grid->propertyCells.count(p), size_t(1));
  }

  void NotificationsRefreshTheCell() {
    GridFixture f;
    KindsBag bag;
    LoadOne(f, {QString(), &bag.dbl, 0});
    QTableWidgetItem* item = f.item(0, 0);
    bag.dbl.SetValue(QStringLiteral("3"));
    QCOMPARE(item->text(), bag.dbl.ValueStr(true));
    bag.dbl.SetFlag(PropertyFlag::kReadOnly, true);
    QCOMPARE(Colour(item->background()), QStringLiteral("#f0f0f0"));
    QCOMPARE(Colour(item->foreground()), QStringLiteral("#646464"));
    QVERIFY(item->icon().isNull());
    QVERIFY(!(item->flags() & Qt::ItemIsEditable));

    // An internal property loaded hidden shows its value after its first
    // change.
    LoadOne(f, {QString(), &bag.internal, 0});
    QVERIFY(f.item(0, 0)->text().isEmpty());
    bag.internal.SetValue(7);
    QCOMPARE(f.item(0, 0)->text(), QStringLiteral("7"));

    // A bool follows its value and its flag.
    LoadOne(f, {QString(), &bag.boolean, 0});
    bag.boolean.SetValue(0);
    QCOMPARE(f.item(0, 0)->data(kCheckedRole).toBool(), false);
    bag.boolean.SetFlag(PropertyFlag::kReadOnly, true);
    QCOMPARE(Colour(f.item(0, 0)->foreground()), QStringLiteral("#646464"));
  }

  void SpinButtonsStepNumbers_data() {
    QTest::addColumn<int>("dy");
    QTest::addColumn<bool>("doubleClick");
    QTest::addColumn<double>("level");
    QTest::addColumn<bool>("editing");
    QTest::newRow("upper half") << 3 << false << 1.5 << false;
    QTest::newRow("lower half") << 14 << false << 0.5 << false;
    QTest::newRow("lower half, double click") << 14 << true << 0.0 << false;
    QTest::newRow("middle line") << 9 << false << 1.0 << false;
  }
  void SpinButtonsStepNumbers() {
    QFETCH(int, dy);
    QFETCH(bool, doubleClick);
    QFETCH(double, level);
    QFETCH(bool, editing);
    GridFixture f;
    f.Load();
    QVERIFY(f.Show());
    RowBag& row = *f.rows[1];
    QSignalSpy spins(f.grid.get(), &CTableGrid::SigSpinBtnClicked);
    const QPoint at = f.ArrowZone(1, kLevel, dy);
    QTest::mouseClick(f.grid->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    if (doubleClick) {
      // The second press of a double click arrives as the double click.
      QMouseEvent second(QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(f.grid->viewport(), &second);
      QTest::mouseRelease(f.grid->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }
    QCOMPARE(row.level.Value(), level);
    QCOMPARE(f.item(1, kLevel)->text(), row.level.ValueStr(true));
    QCOMPARE(f.grid->findChild<QLineEdit*>() != nullptr, editing);
    QCOMPARE(spins.count(), level == 1.0 ? 0 : doubleClick ? 2 : 1);
  }

  // With rows 2 to 5 of one column selected, a step or an edit of one of
  // them sets all four, each under its digitizer's setup lock and, for the
  // step, with the grid's painting off until the column is done.
  void ColumnWideStepsAndEdits_data() {
    QTest::addColumn<bool>("step");
    QTest::addColumn<bool>("twoColumns");
    QTest::newRow("step, one column") << true << false;
    QTest::newRow("edit, one column") << false << false;
    QTest::newRow("step, two columns") << true << true;
    QTest::newRow("edit, two columns") << false << true;
  }
  void ColumnWideStepsAndEdits() {
    QFETCH(bool, step);
    QFETCH(bool, twoColumns);
    GridFixture f;
    f.Load();
    QVERIFY(f.Show());
    LockProbe probe(f.digitizer->m_SetupLock, *f.grid);
    for (RowBag* b : f.rows) {
      b->level.AttachEventSink(&probe);
      b->label.AttachEventSink(&probe);
    }
    const int column = step ? kLevel : kLabel;
    f.grid->clearSelection();
    f.grid->setRangeSelected(QTableWidgetSelectionRange(2, column, 5, twoColumns ? column + 1 : column), true);
    if (step) {
      QTest::mouseClick(f.grid->viewport(), Qt::LeftButton, Qt::NoModifier, f.ArrowZone(3, kLevel, 3));
    } else {
      f.grid->selectionModel()->setCurrentIndex(f.grid->model()->index(3, kLabel), QItemSelectionModel::NoUpdate);
      QTest::keyClick(f.grid.get(), Qt::Key_F2);
      auto* editor = f.grid->findChild<QLineEdit*>();
      QVERIFY(editor);
      editor->setText(QStringLiteral("z"));
      emit editor->editingFinished();
    }
    const QStringList expected = twoColumns ? QStringList() : QStringList({"2", "3", "4", "5"});
    QStringList changed;
    for (int r = 0; r < 6; ++r) {
      RowBag& b = *f.rows[r];
      const bool set = step ? b.level.Value() != 1.0 : b.label.Value() != QLatin1String("a");
      if (set)
        changed << QString::number(r);
      QCOMPARE(f.item(r, column)->text(), step ? b.level.ValueStr(true) : b.label.ValueStr(true));
    }
    QCOMPARE(changed, expected);
    if (!twoColumns) {
      QCOMPARE(step ? f.rows[4]->level.Value() : 0.0, step ? 1.5 : 0.0);
      QCOMPARE(probe.underLock, QList<bool>({true, true, true, true}));
      if (step)
        QCOMPARE(probe.painting, QList<bool>({false, false, false, false}));
    }
    QCOMPARE(probe.notified.size(), expected.size());
    // The selection is put back after the editor took the focus.
    QList<int> selected;
    for (const QModelIndex& index : f.grid->selectionModel()->selectedIndexes())
      selected << index.row() * 10 + index.column();
    std::sort(selected.begin(), selected.end());
    QList<int> stored;
    for (int r = 2; r <= 5; ++r)
      for (int c = column; c <= (twoColumns ? column + 1 : column); ++c)
        stored << r * 10 + c;
    QCOMPARE(selected, stored);
  }

  // A press on an enumeration's arrow opens its list at once, the icon
  // gives way to the combo box and comes back with the chosen value.
  void DropDownOpensAndCommits() {
    GridFixture f;
    f.Load();
    QVERIFY(f.Show());
    QSignalSpy iconClicks(f.grid->Delegate(), &CDelegate::SigIconClick);
    QTest::mouseClick(f.grid->viewport(), Qt::LeftButton, Qt::NoModifier, f.ArrowZone(2, kMode, 9));
    QCOMPARE(iconClicks.count(), 1);
    auto* box = f.grid->findChild<QComboBox*>();
    QVERIFY(box);
    QVERIFY(f.item(2, kMode)->icon().isNull());
    box->setCurrentIndex(1);
    emit box->activated(1);
    QCOMPARE(f.rows[2]->mode.Value(), 1);
    QCOMPARE(f.item(2, kMode)->text(), QStringLiteral("On"));
    QVERIFY(!f.item(2, kMode)->icon().isNull());
    // A press left of the arrow opens nothing.
    QTest::mouseClick(f.grid->viewport(), Qt::LeftButton, Qt::NoModifier, f.CellPoint(3, kMode, 5, 9));
    QCOMPARE(iconClicks.count(), 1);
  }

  // A click on a check box inside a selection keeps the selection; the
  // toggle reaches every bool of it when it is one column wide, none when
  // it spans two.
  void CheckBoxClickInsideASelection_data() {
    QTest::addColumn<bool>("twoColumns");
    QTest::addColumn<QList<bool>>("on");
    QTest::newRow("one column") << false << QList<bool>({false, true, true, true, true, false});
    QTest::newRow("two columns") << true << QList<bool>({false, false, false, false, false, false});
  }
  void CheckBoxClickInsideASelection() {
    QFETCH(bool, twoColumns);
    QFETCH(QList<bool>, on);
    GridFixture f;
    f.Load();
    QVERIFY(f.Show());
    f.grid->grab(); // the delegate learns where each check box is drawn
    f.grid->setCurrentCell(1, kOn);
    f.grid->setRangeSelected(QTableWidgetSelectionRange(1, kOn, 4, twoColumns ? kMode : kOn), true);
    const QRect cell = f.grid->visualItemRect(f.item(3, kOn));
    QTest::mouseClick(f.grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QList<bool> values;
    for (RowBag* b : f.rows)
      values << b->on.Value();
    QCOMPARE(values, on);
    for (int r = 0; r < 6; ++r)
      QCOMPARE(f.item(r, kOn)->data(kCheckedRole).toBool(), on[r]);
    QCOMPARE(f.grid->selectionModel()->selectedIndexes().size(), twoColumns ? 8 : 4);
  }

  // A set whose notifications switch a digitizer off rebuilds the grid in
  // the middle of the edit; the edit then leaves the new layout alone.
  void EnableChangeMidEditRebuildsTheGrid() {
    GridFixture f;
    // The setup table attaches the grid to the digitizer's "Enable" before
    // a load; the attachment survives the load.
    f.digitizer->m_Enable.AttachEventSink(f.grid.get());
    f.Load();
    QVERIFY(f.Show());
    Layout shifted = f.layout;
    shifted.cells.erase(shifted.cells.begin() + 1);
    f.owner.reload = [&] {
      f.grid->LoadSetup(shifted.groups, shifted.subGroups, shifted.names, shifted.cells, shifted.filters);
    };
    struct Switch : ISNotifyProperty {
      CDigitizer* digitizer;
      int OnPropertyNotify(ISProperty&, int) override {
        digitizer->m_Enable.SetValue(0);
        return 0;
      }
    } off;
    off.digitizer = f.digitizer.get();
    f.rows[2]->label.AttachEventSink(&off);
    f.grid->setRangeSelected(QTableWidgetSelectionRange(2, kLabel, 4, kLabel), true);
    f.grid->selectionModel()->setCurrentIndex(f.grid->model()->index(2, kLabel), QItemSelectionModel::NoUpdate);
    QTest::keyClick(f.grid.get(), Qt::Key_F2);
    auto* editor = f.grid->findChild<QLineEdit*>();
    QVERIFY(editor);
    editor->setText(QStringLiteral("z"));
    emit editor->editingFinished();

    QCOMPARE(f.owner.reloads.size(), size_t(1));
    QCOMPARE(f.owner.reloads.front(), static_cast<ISBag*>(f.digitizer.get()));
    QCOMPARE(f.rows[2]->label.Value(), QStringLiteral("z"));
    // Row 2 of the new layout shows row bag 3; neither its cell nor the
    // bags after it take the edit meant for the discarded rows.
    QCOMPARE(f.grid->rowCount(), 5);
    QCOMPARE(f.item(2, kLabel)->data(kPropertyRole).value<ISProperty*>(), &f.rows[3]->label);
    QCOMPARE(f.item(2, kLabel)->text(), QStringLiteral("a"));
    QCOMPARE(f.rows[3]->label.Value(), QStringLiteral("a"));
    QCOMPARE(f.rows[4]->label.Value(), QStringLiteral("a"));
    f.rows[2]->label.DetachEventSink(&off);
  }

  void FiltersHideColumnsAndRows() {
    GridFixture f;
    // Column "Count" shows nothing: hidden once a filter applies.
    for (auto& row : f.layout.cells)
      row[kCount] = SetupCell();
    f.layout.cells[1][kLevel].kind = 1;
    f.layout.cells[2][kLevel].kind = 1;
    f.layout.filters = {};
    f.Load();
    QVERIFY(!f.grid->isColumnHidden(kCount));
    QCOMPARE(f.grid->contentSize, QSize(-1, -1));

    f.layout.filters = {{QStringLiteral("Values"), true}, {QStringLiteral("Channel"), true}};
    f.Load();
    QVERIFY(f.grid->isColumnHidden(kCount));
    auto width = [&] {
      int sum = 0;
      for (int c = 0; c < kColumns; ++c)
        sum += f.grid->isColumnHidden(c) ? 0 : f.grid->columnWidth(c);
      return sum;
    };
    QCOMPARE(f.grid->contentSize, QSize(width() + 25, 6 * 19 + 75));
    f.grid->SetFilter(QStringLiteral("Values"), false);
    for (int c = kLevel; c <= kCount; ++c)
      QVERIFY(f.grid->isColumnHidden(c));
    QCOMPARE(f.grid->contentSize, QSize(200 + 25, 6 * 19 + 75));

    // Without channel data, rows of kind 1 go; rows without a kind go only
    // with the "Channel" filter itself; the digitizer's row stays.
    f.grid->SetFilter(QStringLiteral("Channel"), false);
    QList<bool> hidden;
    for (int r = 0; r < 6; ++r) {
      hidden << f.grid->isRowHidden(r);
      QCOMPARE(f.overlay()->isRowHidden(r), hidden.last());
    }
    QCOMPARE(hidden, QList<bool>({false, true, true, true, true, true}));
    // The grid's own "Channel Id" items under the overlay, which a copy
    // reads: empty in a digitizer's row, the overlay's text in hidden ones.
    QVERIFY(f.item(0, kChannelId)->text().isEmpty());
    QCOMPARE(f.item(1, kChannelId)->text(), QStringLiteral("C2"));
    // A visible per-channel group brings the kind-1 rows back.
    f.grid->groupRanges[QStringLiteral("Event Source")] = {kLevel, kLevel, true};
    f.grid->SetFilter(QStringLiteral("Event Source"), true);
    f.layout.filters[QStringLiteral("Event Source")] = true;
    f.layout.filters[QStringLiteral("Channel")] = false;
    f.grid->groupRanges = {{QStringLiteral("Values"), {kLevel, kCount, false}},
                           {QStringLiteral("Event Source"), {kLevel, kLevel, true}}};
    f.grid->LoadSetup(f.layout.groups, f.layout.subGroups, f.layout.names, f.layout.cells, f.layout.filters);
    hidden.clear();
    for (int r = 0; r < 6; ++r)
      hidden << f.grid->isRowHidden(r);
    QCOMPARE(hidden, QList<bool>({false, false, false, true, true, true}));
    QVERIFY(!f.grid->isColumnHidden(1));
  }

  // The setup table hands its lists over as built: a sub-group row longer
  // than the group row, and a body wider than the header.
  void ListsOfUnequalLength() {
    GridFixture f;
    f.layout.groups = f.layout.groups.mid(0, 3);
    f.layout.subGroups.append({QStringLiteral("Extra"), QStringLiteral("Extra")});
    f.layout.subGroups.append({QString(), QStringLiteral("Unknown")});
    f.layout.names.append(QStringLiteral("Enable"));
    for (auto& row : f.layout.cells)
      row.push_back({QString(), &f.rows[0]->count, 0});
    f.Load();
    QCOMPARE(f.grid->columnCount(), 4);
    QCOMPARE(f.grid->columnWidth(3), 0);
    QCOMPARE(f.item(1, kLevel)->text(), f.rows[1]->level.ValueStr(true));
    QCOMPARE(f.grid->HeaderRows(), 3);
    f.grid->SetFilter(QStringLiteral("Values"), false);
  }

  void SelectPropertySelectsItsCell() {
    GridFixture f;
    f.Load();
    f.grid->SelectProperty(&f.rows[3]->mode);
    QCOMPARE(f.grid->selectedItems(), QList<QTableWidgetItem*>({f.item(3, kMode)}));
    KindsBag other;
    f.grid->SelectProperty(&other.dbl);
    QCOMPARE(f.grid->selectedItems().size(), 1);
    emit f.grid->SigSetSetupScrolltoTop();
    QVERIFY(f.grid->selectedItems().isEmpty());
  }

  // Properties destroyed before the grid, properties changed after it is
  // gone, and a map emptied for a changing tree: nothing reaches a dead
  // object (the sanitizer build checks).
  void LifetimesOfGridAndProperties() {
    {
      GridFixture f;
      f.Load();
      f.grid->propertyCells.clear();
      f.digitizer.reset();
    }
    {
      GridFixture f;
      KindsBag bag;
      LoadOne(f, {QString(), &bag.dbl, 0});
      f.owner.RemoveObject(f.grid.get());
      f.grid.reset();
      bag.dbl.SetValue(QStringLiteral("4"));
      f.digitizer->m_Enable.SetValue(0);
      QCOMPARE(bag.dbl.Value(), 4.0);
    }
    {
      GridFixture f;
      f.digitizer->m_Enable.AttachEventSink(f.grid.get());
      f.Load();
      auto bag = std::make_unique<KindsBag>();
      LoadOne(f, {QString(), &bag->dbl, 0});
      bag.reset();
      f.rows[0]->level.SetValue(QStringLiteral("2"));
      f.digitizer->m_Enable.SetValue(0);
      QCOMPARE(f.owner.reloads.size(), size_t(1));
    }
  }
};

QTEST_MAIN(TableGridTest)
#include "table_grid_test.moc"
