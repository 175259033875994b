// The setup detail list over a small bag tree: rows, range texts and
// columns; edits, steps, default/minimum/maximum buttons and multi-cell
// edits; row rebuilds and refills; the clipboard.
#include <HangBound.h>
#include <views/CDelegate.h>
#include <views/CSetupDetailList.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace {

// A bag with nothing but a name. Tree builds the levels above the subject from it, and the
// delegate test uses it as a bag to which a lone action is added.
struct Node : SBag<ISBag, IBag> {
  explicit Node(const QString& name) : SBag(name) {}
};

// Every kind of row, in this order.
struct Subject : SBag<ISBag, IBag> {
  // The order of these calls is the order of the rows: tests address Count as row 0, Secret as row
  // 11 and Inner as row 12. A property added in between moves those numbers and the row counts of
  // 11 and 13.
  explicit Subject(const QString& name = QStringLiteral("Subject")) : SBag(name) {
    InitializeProperty(m_Count, QStringLiteral("Count"), 5, 0, 100, 1, QStringLiteral("pixel"), 1);
    // The maximum has more decimals than the step, so the ways of showing it differ: six
    // significant digits give 1234.57 in the range and maximum columns, while the maximum button
    // leaves the value at 1234.568, a whole number of 0.001 steps.
    InitializeProperty(m_Gain, QStringLiteral("Gain"), 1.5, 0.25, 1234.5678, 0.001, QStringLiteral("V"), 1);
    // The maximum of ten thousand million does not fit in 32 bits, so a range text or step that
    // went through an int would show here.
    InitializeProperty(m_Big, QStringLiteral("Big"), 7L, -10L, 10000000000L, 1L, QString(), 1);
    InitializeProperty(m_Mode, QStringLiteral("Mode"), 0,
                       {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("Gone"), QStringLiteral("C")}, 1);
    // The flag 2 on the third item takes "Gone" out of the range text, which reads "A,B,C". The
    // item still holds its index, so C stays item 3.
    m_Mode.SetItemFlags({0, 0, 2, 0});
    InitializeProperty(m_Switch, QStringLiteral("Switch"), false, {}, 1);
    InitializeProperty(m_Label, QStringLiteral("Label"), QStringLiteral("abc"), 1);
    InitializeProperty(m_Note, QStringLiteral("Note"), QStringLiteral("keep"), 1);
    InitializeProperty(m_Source, QStringLiteral("Source"), QString(), 0x81);
    InitializeProperty(m_Fire, QStringLiteral("Fire"), 0);
    InitializeProperty(m_Fixed, QStringLiteral("Fixed"), 3, 0, 10, 1, QString(), 0x3);
    InitializeProperty(m_Locked, QStringLiteral("Locked"), false, {}, 0x41);
    InitializeProperty(m_Secret, QStringLiteral("Secret"), 1, 0, 10, 1, QString(), 0x4);
    InitializeProperty(m_Inner, QStringLiteral("Inner"), 2, 0, 10, 1, QString(), 0x8);
  }
  // Counts only notifications that come from Fire and carry the action reason. Other changes of
  // this bag arrive here too and must not raise the counter.
  int OnPropertyNotify(ISProperty& p, int reasons) override {
    if (&p == &m_Fire && (reasons & REASON_ACTION))
      ++m_Fired;
    return 0;
  }
  SPropertyInt m_Count;
  SPropertyDbl m_Gain;
  SPropertyInt64 m_Big;
  SPropertyEnum m_Mode;
  SPropertyBool m_Switch;
  SPropertyStr m_Label;
  SPropertyStr m_Note;
  SPropertyStr m_Source;
  SPropertyAction m_Fire;
  SPropertyInt m_Fixed;
  SPropertyBool m_Locked;
  SPropertyInt m_Secret;
  SPropertyInt m_Inner;
  // Compared with exactly 1 after one click, so an action that ran while the list was being filled
  // would fail the test as well.
  int m_Fired = 0;
};

// The plain value, numbers compared as numbers.
bool Holds(ISProperty* p, const QString& expected) {
  const int type = p->Type();
  if (type == 0 || type == 1 || type == 6)
    return qFuzzyCompare(p->ValueDbl(), expected.toDouble());
  return p->ValueStr(false) == expected;
}

// The root with the hierarchy view's two properties, a subject and the list
// in a window of its own.
struct Tree {
  // Members are destroyed from the last to the first. The window goes before the subject and takes
  // the list with it, so the list is gone before the properties it shows. The two hierarchy
  // properties likewise go before the bag that holds them.
  Node root{QStringLiteral("ondrel")};
  Node gui{QStringLiteral("GUI")};
  Node hierarchy{QStringLiteral("Hierarchy")};
  SPropertyBool showAll;
  SPropertyStr selected;
  Subject subject;
  QWidget window;
  // Created without a parent and handed to the window in the constructor, which then owns and
  // deletes it. Nothing else may delete it.
  CSetupDetailList& list = *new CSetupDetailList;

  Tree() {
    list.setParent(&window);
    window.resize(1400, 400);
    hierarchy.InitializeProperty(showAll, QStringLiteral("Show all internal"), false, {}, 0x200);
    // The selection starts with the subject's own name, so a refill that goes by the selected bag
    // finds the subject until a test changes the text.
    hierarchy.InitializeProperty(selected, QStringLiteral("Selected bag"), QStringLiteral("Subject"), 0);
    root.InsertObject(&gui, -1);
    gui.InsertObject(&hierarchy, -1);
    root.InsertObject(&subject, -1);
    // Filled last, when the subject already hangs under the root beside the hierarchy with its
    // switch and its selection.
    list.SetBag(subject);
  }
  // The body runs before any member is destroyed, so the subject leaves the root while both still
  // exist.
  ~Tree() { root.RemoveObject(&subject); }

  // Finds a row by the text of its name column and gives -1 when there is none. The row is looked
  // up anew on each call because a refill can change the rows. Cells without an item are skipped.
  int Row(const QString& name) const {
    for (int r = 0; r < list.rowCount(); ++r)
      if (list.item(r, 0) && list.item(r, 0)->text() == name)
        return r;
    return -1;
  }
  // Null for an unknown name, and also for the Value cell of an action, which holds a button
  // widget in place of an item.
  QTableWidgetItem* Cell(const QString& name, int column = 1) const { return list.item(Row(name), column); }
  QRect Rect(const QString& name, int column = 1) const { return list.visualItemRect(Cell(name, column)); }
  // Keys and the clipboard depend on the focus: a copy without it empties the clipboard. Tests
  // that use them therefore stop here if the window does not become active or the list does not
  // get the focus.
  bool Show() {
    window.show();
    window.activateWindow();
    list.setFocus();
    return QTest::qWaitForWindowActive(&window) &&
           QTest::qWaitFor([this] { return list.hasFocus(); }, ondreltest::kHungMs);
  }
  // Presses, releases and double-clicks as a person's double click does.
  void DoubleClick(const QPoint& at) {
    QTest::mousePress(list.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, at);
  }
  // The open line editor; closed ones linger until deferred deletion.
  QLineEdit* Editor() {
    // Without a receiver this carries out the pending deletions of all objects. A pointer to an
    // editor that was already closed must not be used after this call.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return list.viewport()->findChild<QLineEdit*>();
  }
  // Opens the line editor on the cell, types the text and commits it.
  bool Type(QTableWidgetItem* cell, const QString& text, bool fromKeyboard = false) {
    // Makes the cell current without touching the selection, so that an edit meant for several
    // selected cells still finds them selected. F2 needs the current cell, as it opens the editor
    // there.
    list.setCurrentItem(cell, QItemSelectionModel::NoUpdate);
    if (fromKeyboard)
      QTest::keyClick(&list, Qt::Key_F2);
    else
      list.editItem(cell);
    QLineEdit* editor = Editor();
    if (editor == nullptr)
      return false;
    // Replaces the whole text the editor opened with, unit included, so the caller's text is all
    // that is committed.
    editor->setText(text);
    QTest::keyClick(editor, Qt::Key_Return);
    return true;
  }
  // The arrow button of a list cell exists once the cell was painted.
  void ClickButton(const QString& name, int column) {
    list.viewport()->repaint();
    // Measured after the repaint. The click lands 5 pixels from the right edge at half height,
    // which is on the arrow button and off the cell's text.
    const QRect r = Rect(name, column);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(r.right() - 5, r.center().y()));
  }
  void SelectBlock(const QString& top, int left, const QString& bottom, int right) {
    // Setting a range only adds to the selection, so the old one has to be cleared first.
    list.clearSelection();
    list.setRangeSelected(QTableWidgetSelectionRange(Row(top), left, Row(bottom), right), true);
  }
  void Select(const QList<QPair<QString, int>>& cells) {
    list.clearSelection();
    // Goes through the model's index rather than the item, so a cell without an item can be
    // selected too. The cells need not touch each other, and the current cell stays where it was.
    for (const auto& c : cells)
      list.selectionModel()->select(list.model()->index(Row(c.first), c.second), QItemSelectionModel::Select);
  }
};

} // namespace

// Each test builds its own Tree, so values and selections do not carry over. The clipboard belongs
// to the application and does carry over, hence the clipboard tests set or copy its text
// themselves. A slot ending in _data supplies the rows for the slot of the same name.
class DetailListTest : public QObject {
  Q_OBJECT
private slots:
  void RowsRangesAndTypes() {
    Tree t;
    // Thirteen properties less Secret and Inner, which get no row while the internal ones are not
    // shown.
    QCOMPARE(t.list.rowCount(), 11);
    struct Expected {
      const char* name;
      const char* range;
      const char* type;
      const char* min;
      const char* max;
      const char* grain;
      const char* unit;
    };
    const Expected rows[] = {
        {"Count", "[0 .. 100] Step 1", "Int", "0", "100", "1", "pixel"},
        {"Gain", "[0.25 .. 1234.57] Step 0.001", "Double", "0.25", "1234.57", "0.001", "V"},
        {"Big", "[-10 .. 10000000000] Step 1", "Int64", "-10", "10000000000", "1", ""},
        {"Mode", "A,B,C", "Enum", "", "", "", ""},
        {"Switch", "False, True", "Boolean", "", "", "", ""},
        {"Label", "", "String", "", "", "", ""},
        {"Note", "", "String", "", "", "", ""},
        {"Source", "", "String", "", "", "", ""},
        {"Fire", "", "Action", "", "", "", ""},
        {"Fixed", "[0 .. 10] Step 1", "Int", "0", "10", "1", ""},
        {"Locked", "False, True", "Boolean", "", "", "", ""},
    };
    for (int r = 0; r < 11; ++r) {
      const Expected& e = rows[r];
      const QStringList cells = {QLatin1String(e.name), QLatin1String(e.range), QLatin1String(e.type),
                                 QLatin1String(e.min),  QLatin1String(e.max),   QLatin1String(e.grain),
                                 QLatin1String(e.unit)};
      // Maps the seven table texts to their columns. Columns 3 and 5, the flag and the default
      // value, are compared with the property itself below, and column 1 is checked separately for
      // some rows.
      const int columns[] = {0, 2, 4, 6, 7, 8, 9};
      for (int k = 0; k < 7; ++k)
        QCOMPARE(t.list.item(r, columns[k])->text(), cells[k]);
      QCOMPARE(t.list.RowProperty(r)->Name(), QLatin1String(e.name));
      QCOMPARE(t.list.item(r, 3)->text(), QString::number(t.list.RowProperty(r)->Flag()));
      QCOMPARE(t.list.item(r, 5)->text(), t.list.RowProperty(r)->DefaultValueStr(true));
    }
    QCOMPARE(t.Cell(QStringLiteral("Count"))->text(), t.subject.m_Count.ValueStr(true));
    // Booleans show no text, actions a button; read-only values are grey
    // and carry no property.
    QVERIFY(t.Cell(QStringLiteral("Switch"))->text().isEmpty());
    QVERIFY(!t.Cell(QStringLiteral("Fire")));
    auto* fire = qobject_cast<QPushButton*>(t.list.cellWidget(t.Row(QStringLiteral("Fire")), 1));
    QVERIFY(fire);
    QCOMPARE(fire->text(), QStringLiteral("Fire"));
    // The click reaches the bag before it returns, so the counter can be read in the next
    // statement without running the event loop.
    fire->click();
    QCOMPARE(t.subject.m_Fired, 1);
    QTableWidgetItem* fixed = t.Cell(QStringLiteral("Fixed"));
    QCOMPARE(fixed->foreground().color(), QColor(QStringLiteral("#646464")));
    QVERIFY(!fixed->data(Qt::UserRole).isValid());
    QVERIFY(!(fixed->flags() & Qt::ItemIsEditable));
    QVERIFY(!t.list.RowDelegate(t.Row(QStringLiteral("Fixed"))));
    QTableWidgetItem* source = t.Cell(QStringLiteral("Source"));
    // Unlike Fixed, this row is told apart by its background. It can be selected, for instance to
    // be copied, but the missing editable flag keeps an editor from opening.
    QCOMPARE(source->flags(), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    QCOMPARE(source->background().color(), QColor(QStringLiteral("#F0F0F0")));

    // Rows of 19 pixels under the header; the visible columns' widths and
    // the vertical header's 25 across.
    QCOMPARE(t.list.height(), 19 * 11 + t.list.horizontalHeader()->height());
    int width = 25;
    for (int c = 0; c < 10; ++c)
      width += t.list.isColumnHidden(c) ? 0 : t.list.columnWidth(c);
    QCOMPARE(t.list.width(), width);
    // Column 2 starts at 350 pixels, so widening it to 400 must make the whole list 50 wider at
    // once, without a refill.
    t.list.horizontalHeader()->resizeSection(2, 400);
    QCOMPARE(t.list.width(), width + 50);
  }

  void HiddenAndInternalRows_data() {
    QTest::addColumn<bool>("showAll");
    QTest::addColumn<int>("rows");
    QTest::newRow("internal hidden") << false << 11;
    QTest::newRow("show all internal") << true << 13;
  }
  void HiddenAndInternalRows() {
    QFETCH(bool, showAll);
    QFETCH(int, rows);
    Tree t;
    t.showAll.SetValue(showAll);
    // The constructor filled the list while the switch was still off. Setting the bag again picks
    // the rows by the new value.
    t.list.SetBag(t.subject);
    QCOMPARE(t.list.rowCount(), rows);
    if (showAll) {
      // A hidden property gets a hidden row, an internal one a shown row.
      QCOMPARE(t.list.RowProperty(11), static_cast<ISProperty*>(&t.subject.m_Secret));
      QVERIFY(t.list.isRowHidden(11));
      QCOMPARE(t.list.RowProperty(12), static_cast<ISProperty*>(&t.subject.m_Inner));
      QVERIFY(!t.list.isRowHidden(12));
    }
  }

  // "Results" differs from "Result" by one letter and keeps all its columns, so a test for names
  // that merely start with "Result" would hide too much. Column 3 is missing from each line, since
  // it stays hidden here.
  void ColumnsOfResultBags_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    QTest::newRow("Result") << "Result"
                            << "0,1,4,9";
    QTest::newRow("Result I") << "Result I"
                              << "0,1,4,9";
    QTest::newRow("Result Q") << "Result Q"
                              << "0,1,4,9";
    QTest::newRow("Results") << "Results"
                             << "0,1,2,4,5,6,7,8,9";
  }
  void ColumnsOfResultBags() {
    QFETCH(QString, name);
    QFETCH(QString, shown);
    Tree t;
    Subject other(name);
    t.list.SetBag(other);
    QStringList visible;
    for (int c = 0; c < 10; ++c)
      if (!t.list.isColumnHidden(c))
        visible << QString::number(c);
    QCOMPARE(visible.join(QLatin1Char(',')), shown);
    // The type column follows its switch at once and at the next refill.
    t.list.ShowTypeColumn(false);
    QVERIFY(t.list.isColumnHidden(4));
    // Also takes the list off the local bag, which is destroyed before the Tree.
    t.list.SetBag(t.subject);
    QVERIFY(t.list.isColumnHidden(4));
    QVERIFY(t.list.isColumnHidden(3)); // no main window: not in developer mode
    t.list.ShowTypeColumn(true);
    QVERIFY(!t.list.isColumnHidden(4));
  }

  // A result shows only its values beside the unit: the unit column names
  // the unit they read in ("Hz" beside "1.25 GHz", not "MHz"); a bag with
  // the minimum, maximum and grain columns keeps the unit of those numbers.
  void UnitOfResultValues() {
    struct Spectrum : SBag<ISBag, IBag> {
      explicit Spectrum(const QString& name) : SBag(name) {
        // 1250 MHz is 1.25 GHz, so the value cell changes its prefix while the property's unit
        // stays MHz. The level in dBFS reads the same either way and serves as the unchanged case.
        InitializeProperty(m_Stop, QStringLiteral("Frame hor stop"), 1250.0, 0.0, 1e9, -1, QStringLiteral("MHz"), 0x2);
        InitializeProperty(m_Level, QStringLiteral("Frame ver stop"), 5.0, -200.0, 200.0, -1, QStringLiteral("dBFS"),
                           0x2);
      }
      SPropertyDbl m_Stop, m_Level;
    };
    for (const char* name : {"Result", "Results"}) {
      Tree t;
      Spectrum bag{QString::fromLatin1(name)};
      t.list.SetBag(bag);
      // Wrapped in a byte array to compare the characters; two plain char pointers would compare
      // addresses.
      const bool result = QByteArray(name) == "Result";
      QCOMPARE(t.list.RowProperty(0), static_cast<ISProperty*>(&bag.m_Stop));
      QCOMPARE(t.list.item(0, 1)->text(), QStringLiteral("1.25 GHz"));
      QCOMPARE(t.list.item(0, 9)->text(), result ? QStringLiteral("Hz") : QStringLiteral("MHz"));
      QCOMPARE(t.list.item(1, 9)->text(), QStringLiteral("dBFS"));
    }
  }

  // One edit per row: what the user does, and the value the property ends
  // with (its plain text).
  void Edits_data() {
    // The action is a small language that Edits reads: a verb such as "type", "press", "set" or
    // "choose", followed by its argument. A new verb needs its own branch there, or the row runs
    // without doing anything.
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("expected");
    QTest::newRow("typed within range") << "Count"
                                        << "type 42"
                                        << "42";
    QTest::newRow("typed above maximum is clamped") << "Count"
                                                    << "type 150"
                                                    << "100";
    QTest::newRow("unreadable text keeps the value") << "Count"
                                                     << "type many"
                                                     << "5";
    QTest::newRow("double typed with its unit") << "Gain"
                                                << "type 2.5 V"
                                                << "2.5";
    QTest::newRow("arrow upper half steps up") << "Count"
                                               << "press up"
                                               << "6";
    QTest::newRow("arrow lower half steps down") << "Count"
                                                 << "press down"
                                                 << "4";
    QTest::newRow("arrow middle line does nothing") << "Count"
                                                    << "press middle"
                                                    << "5";
    // The press makes one step and the double click another: 5 to 4 to 3. A list that ignored the
    // second would stop at 4 when the user clicks fast.
    QTest::newRow("double click lower half: two steps") << "Count"
                                                        << "double down"
                                                        << "3";
    QTest::newRow("64-bit step up") << "Big"
                                    << "press up"
                                    << "8";
    // Sets another value first, because the property starts at its default and the button's effect
    // could not be seen.
    QTest::newRow("default button of a number") << "Count"
                                                << "set 9, default"
                                                << "5";
    QTest::newRow("minimum button of a double") << "Gain"
                                                << "min"
                                                << "0.25";
    // The maximum is 1234.5678, but the property adapts it to its step of 0.001. The expected
    // number is the adapted one.
    QTest::newRow("maximum button of a double") << "Gain"
                                                << "max"
                                                << "1234.568";
    QTest::newRow("minimum button of an integer") << "Count"
                                                  << "min"
                                                  << "0";
    QTest::newRow("default button of an enumeration") << "Mode"
                                                      << "set B, default"
                                                      << "A";
    QTest::newRow("default button of a boolean") << "Switch"
                                                 << "set True, default"
                                                 << "False";
    QTest::newRow("default button of a string") << "Label"
                                                << "set x, default"
                                                << "abc";
    QTest::newRow("check box toggles") << "Switch"
                                       << "check"
                                       << "True";
    QTest::newRow("read-only check box stays") << "Locked"
                                               << "check"
                                               << "False";
    QTest::newRow("combo box choice") << "Mode"
                                      << "choose C"
                                      << "C";
  }
  void Edits() {
    QFETCH(QString, row);
    QFETCH(QString, action);
    QFETCH(QString, expected);
    Tree t;
    QVERIFY(t.Show());
    ISProperty* p = t.subject.GetProperty(row);
    // Taken after the window is shown, so that the coordinates are those the clicks meet.
    const QRect r = t.Rect(row);
    const QPoint up(r.right() - 5, r.top() + 2), down(r.right() - 5, r.bottom() - 2);
    // Half the cell's height below its top: 9 pixels down for a height of 18 or 19. The points
    // above lie 2 pixels inside the top and bottom edges, so each is clearly in its half.
    const QPoint middle(r.right() - 5, r.top() + (r.bottom() - r.top() + 1) / 2);
    if (action.startsWith(QLatin1String("type "))) {
      QVERIFY(t.Type(t.Cell(row), action.mid(5)));
    } else if (action == QLatin1String("press up")) {
      // A press alone, without a release, has to make the step.
      QTest::mousePress(t.list.viewport(), Qt::LeftButton, {}, up);
    } else if (action == QLatin1String("press down")) {
      QTest::mousePress(t.list.viewport(), Qt::LeftButton, {}, down);
    } else if (action == QLatin1String("press middle")) {
      QTest::mousePress(t.list.viewport(), Qt::LeftButton, {}, middle);
    } else if (action == QLatin1String("double down")) {
      t.DoubleClick(down);
    } else if (action.startsWith(QLatin1String("set "))) {
      // For "set 9, default" this cuts off "set " and keeps what stands before the comma, which is
      // "9".
      p->SetValue(action.mid(4).section(QLatin1Char(','), 0, 0));
      // Makes sure the value really left its default, otherwise a dead button would pass.
      QVERIFY(p->ValueStr(false) != expected);
      t.ClickButton(row, 5);
    } else if (action == QLatin1String("min")) {
      t.ClickButton(row, 6);
    } else if (action == QLatin1String("max")) {
      t.ClickButton(row, 7);
    } else if (action == QLatin1String("check")) {
      QTest::mouseClick(t.list.viewport(), Qt::LeftButton, {}, r.center());
    } else if (action.startsWith(QLatin1String("choose "))) {
      t.list.editItem(t.Cell(row));
      auto* box = t.list.viewport()->findChild<QComboBox*>();
      QVERIFY(box);
      // The choice is searched by its text, so the test does not rely on the box using the same
      // index as the enumeration.
      const int at = box->findText(action.mid(7));
      box->setCurrentIndex(at);
      // Setting the index from code does not emit activated, which Qt keeps for a choice by the
      // user, so the test emits it itself.
      emit box->activated(at);
    }
    QVERIFY2(Holds(p, expected), qPrintable(p->ValueStr(false)));
    // The row shows what the property adapted to.
    QTableWidgetItem* cell = t.Cell(row);
    // Type 4 is the boolean. Its cell has no text, so the state is read from the data role the
    // check box uses.
    if (p->Type() == 4)
      QCOMPARE(cell->data(Qt::UserRole + 2).toBool(), p->ValueBool());
    else
      QCOMPARE(cell->text(), p->ValueStr(true));
  }

  void EditFillsASelectedColumn_data() {
    QTest::addColumn<bool>("twoColumns");
    QTest::newRow("three cells of the Value column") << false;
    QTest::newRow("cells of two columns") << true;
  }
  void EditFillsASelectedColumn() {
    QFETCH(bool, twoColumns);
    Tree t;
    QVERIFY(t.Show());
    QList<QPair<QString, int>> cells = {{QStringLiteral("Count"), 1}, {QStringLiteral("Gain"), 1}};
    // In the second case the third cell lies in the range column, which makes the selection span
    // two columns.
    cells << qMakePair(QStringLiteral("Big"), twoColumns ? 2 : 1);
    t.Select(cells);
    // The value 8 lies within the ranges of all three properties, so no clamping blurs the result.
    QVERIFY(t.Type(t.Cell(QStringLiteral("Count")), QStringLiteral("8"), true));
    // A selection over two columns applies nothing, not even to the edited cell's own property,
    // which stays at 5.
    const bool applied = !twoColumns;
    QCOMPARE(t.subject.m_Count.Value(), applied ? 8 : 5);
    QCOMPARE(t.subject.m_Gain.Value(), applied ? 8.0 : 1.5);
    QCOMPARE(t.subject.m_Big.Value(), applied ? 8L : 7L);
    // The selection is shown again after the editor took the focus.
    for (const auto& c : cells)
      QVERIFY(t.list.selectionModel()->isSelected(t.list.model()->index(t.Row(c.first), c.second)));
    if (twoColumns) {
      // The cell keeps the typed text although the property did not take it.
      QCOMPARE(t.Cell(QStringLiteral("Count"))->text(), QStringLiteral("8"));
      return;
    }
    // This time the edited cell is the middle one, so the value has to reach both the row above it
    // and the row below it.
    t.Select({{QStringLiteral("Count"), 1}, {QStringLiteral("Gain"), 1}, {QStringLiteral("Big"), 1}});
    QVERIFY(t.Type(t.Cell(QStringLiteral("Gain")), QStringLiteral("9"), true));
    QCOMPARE(t.subject.m_Big.Value(), 9L);
    QCOMPARE(t.subject.m_Count.Value(), 9);

    // A double click edits the one cell its press selected.
    t.Select({{QStringLiteral("Count"), 1}, {QStringLiteral("Big"), 1}, {QStringLiteral("Label"), 1}});
    const QRect r = t.Rect(QStringLiteral("Gain"));
    t.DoubleClick(r.center());
    QLineEdit* editor = t.Editor();
    QVERIFY(editor);
    editor->setText(QStringLiteral("4"));
    QTest::keyClick(editor, Qt::Key_Return);
    QCOMPARE(t.subject.m_Gain.Value(), 4.0);
    QCOMPARE(t.subject.m_Count.Value(), 9);
    QCOMPARE(t.subject.m_Label.Value(), QStringLiteral("abc"));
  }

  void ChangesRebuildTheRowOrRefill() {
    Tree t;
    const int row = t.Row(QStringLiteral("Count"));
    // Changed from code, not through the list, so the new text can only come from the property's
    // notification.
    t.subject.m_Count.SetValue(12);
    QCOMPARE(t.Cell(QStringLiteral("Count"))->text(), t.subject.m_Count.ValueStr(true));
    QCOMPARE(t.Row(QStringLiteral("Count")), row);
    QCOMPARE(t.list.rowCount(), 11);
    // A change of a property without a row refills from the selected bag.
    Subject other(QStringLiteral("Other"));
    t.root.InsertObject(&other, -1);
    t.selected.SetValue(QStringLiteral("Other"));
    // Secret has no row that could be rebuilt, so its change fills the list from the bag named in
    // the selection. Both bags have a "Count", so the check compares the property's address, not
    // its name.
    t.subject.m_Secret.SetValue(4);
    QCOMPARE(t.list.RowProperty(0), static_cast<ISProperty*>(&other.m_Count));
    // A selection that names nothing leaves the list as it is.
    t.selected.SetValue(QStringLiteral("Nowhere"));
    t.subject.m_Inner.SetValue(5);
    QCOMPARE(t.list.RowProperty(0), static_cast<ISProperty*>(&other.m_Count));
    // The second bag is local and is destroyed before the Tree, so it leaves the root and the list
    // first.
    t.root.RemoveObject(&other);
    t.list.SetBag(t.subject);
  }

  void RefillReleasesTheRowDelegates() {
    Tree t;
    // A guarded pointer turns null when the delegate is destroyed, which lets the test see the
    // deletion without touching freed memory.
    QPointer<CDelegate> first = t.list.RowDelegate(0);
    QVERIFY(first);
    QCOMPARE(t.list.itemDelegateForRow(0), static_cast<QAbstractItemDelegate*>(first.data()));
    // A bag whose first row is an action installs no delegate there.
    Node actions(QStringLiteral("Actions"));
    SPropertyAction go;
    actions.InitializeProperty(go, QStringLiteral("Go"), 0);
    t.list.SetBag(actions);
    QVERIFY(!t.list.itemDelegateForRow(0));
    // The delegates are released by deferred deletion, so the pending deletions have to run before
    // the pointer and the children are checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!first);
    QCOMPARE(t.list.findChildren<CDelegate*>().size(), 0);
  }

  void ClearedListTouchesNoProperty() {
    Tree t;
    QVERIFY(t.Show());
    auto doomed = std::make_unique<Subject>(QStringLiteral("Doomed"));
    t.list.SetBag(*doomed);
    QVERIFY(t.list.rowCount() > 0);
    // The order matters: the list lets go of the properties before their bag is destroyed. The
    // repaint and the click after it, at the height of the former first row, would reach freed
    // properties if a delegate or an item still held one.
    t.list.ClearPropertyMap();
    doomed.reset();
    QCOMPARE(t.list.rowCount(), 0);
    t.list.viewport()->repaint();
    QTest::mouseClick(t.list.viewport(), Qt::LeftButton, {}, QPoint(150, 5));
    t.list.SetBag(t.subject);
    QCOMPARE(t.list.rowCount(), 11);
  }

  // Both orders of destruction, with no check beyond surviving them. In the first block a property
  // changes after its list is gone and must not notify it; in the second the list is destroyed
  // after the bag whose rows it showed.
  void DestroyedBeforeOrAfterItsBag() {
    {
      auto bag = std::make_unique<Subject>();
      auto list = std::make_unique<CSetupDetailList>();
      list->SetBag(*bag);
      list.reset();
      bag->m_Count.SetValue(3);
    }
    {
      auto list = std::make_unique<CSetupDetailList>();
      auto bag = std::make_unique<Subject>();
      list->SetBag(*bag);
      bag.reset();
      list.reset();
    }
  }

  // ---- Clipboard ----

  void CopyGivesTabsAndLineFeeds() {
    Tree t;
    QVERIFY(t.Show());
    // Set to true so that it differs from Locked, and the copied text shows both states.
    t.subject.m_Switch.SetValue(true);
    t.SelectBlock(QStringLiteral("Count"), 0, QStringLiteral("Gain"), 1);
    t.list.OnCopy();
    const QString count = t.subject.m_Count.ValueStr(true), gain = t.subject.m_Gain.ValueStr(true);
    // Fields are parted by a tab and rows by a line feed, with none after the last row. The values
    // are the formatted texts shown in the cells.
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Count\t") + count + QStringLiteral("\nGain\t") + gain);
    // Two ranges follow each other; a boolean gives its state.
    t.Select({{QStringLiteral("Count"), 1}, {QStringLiteral("Switch"), 1}, {QStringLiteral("Locked"), 1}});
    QTest::keySequence(&t.list, QKeySequence::Copy);
    QCOMPARE(QApplication::clipboard()->text(), count + QStringLiteral("\ntrue\nfalse"));
    // Without the focus the clipboard is emptied; hidden, left alone.
    t.list.clearFocus();
    t.list.OnCopy();
    QCOMPARE(QApplication::clipboard()->text(), QString());
    QApplication::clipboard()->setText(QStringLiteral("kept"));
    // A hidden list has no focus either, yet the text stays, so being hidden has to count before
    // the missing focus does.
    t.list.hide();
    t.list.OnCopy();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("kept"));
  }

  // The clipboard text pasted at a cell (row name, column); the plain
  // values the properties end with.
  void Paste_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("unselected");
    // Any letter case of "true" is meant to count, while a word such as "yes" in the next row is
    // no boolean and leaves the state alone.
    QTest::newRow("TRUE checks a boolean") << "TRUE"
                                           << "Switch" << 1 << QStringList{"Switch=True"} << "";
    QTest::newRow("yes leaves a boolean") << "yes"
                                          << "Switch" << 1 << QStringList{"Switch=False"} << "";
    // The five lines run down from Note: x to Note, y to Source, z to Fire, 2 to Fixed and true to
    // Locked. Only Note may change; the others use up their line without taking it.
    QTest::newRow("read-only cell left alone and unselected")
        << "x\ny\nz\n2\ntrue"
        << "Note" << 1 << QStringList{"Note=x", "Source=", "Fixed=3", "Locked=False"} << "Locked";
    // The size of the block comes from the text, not from the selection, so the second line goes
    // on into Gain.
    QTest::newRow("two lines into one selected cell") << "7\n8"
                                                      << "Count" << 1 << QStringList{"Count=7", "Gain=8"} << "";
    // Pasted at the name column, so "new" falls on the value of Label. The second line has no
    // second field, and Note keeps its value instead of being emptied.
    QTest::newRow("a short line leaves its missing fields")
        << "Label\tnew\nNote"
        << "Label" << 0 << QStringList{"Label=new", "Note=keep"} << "";
    // Taking the final line feed as the start of another, empty line would wipe Note.
    QTest::newRow("final line feed adds no line") << "x\n"
                                                  << "Label" << 1 << QStringList{"Label=x", "Note=keep"} << "Note";
    QTest::newRow("empty clipboard empties a string") << ""
                                                      << "Label" << 1 << QStringList{"Label="} << "";
    QTest::newRow("unreadable number stays") << "lots"
                                             << "Count" << 1 << QStringList{"Count=5"} << "";
  }
  void Paste() {
    QFETCH(QString, text);
    QFETCH(QString, row);
    QFETCH(int, column);
    QFETCH(QStringList, expected);
    QFETCH(QString, unselected);
    Tree t;
    QVERIFY(t.Show());
    QApplication::clipboard()->setText(text);
    // Only the first cell is selected; the paste has to extend the selection to the cells it
    // writes.
    t.Select({{row, column}});
    QTest::keySequence(&t.list, QKeySequence::Paste);
    for (const QString& e : expected) {
      // The name stands before the first equals sign and the value is everything after it, so
      // "Source=" expects an empty string.
      ISProperty* p = t.subject.GetProperty(e.section(QLatin1Char('='), 0, 0));
      QVERIFY2(Holds(p, e.section(QLatin1Char('='), 1)), qPrintable(e));
      QTableWidgetItem* cell = t.Cell(p->Name());
      if (p->Type() == 4)
        QCOMPARE(cell->data(Qt::UserRole + 2).toBool(), p->ValueBool());
      else
        QCOMPARE(cell->text(), p->ValueStr(true));
    }
    // Written cells are selected; read-only ones and those past the block
    // are not.
    QVERIFY(t.list.selectionModel()->isSelected(t.list.model()->index(t.Row(row), column)));
    if (!unselected.isEmpty())
      QVERIFY(!t.list.selectionModel()->isSelected(t.list.model()->index(t.Row(unselected), 1)));
  }
};

// Supplies main with an application object, which the widgets need. The generated file is included
// below because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(DetailListTest)
#include "detail_list_test.moc"
