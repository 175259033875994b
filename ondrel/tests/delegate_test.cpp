// The property delegate: editors by property type, enumeration items by
// their flags, check-box cells, list-cell arrow buttons and the popup rule.
#include <views/CDelegate.h>

#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QtTest>

#include <memory>

namespace {

// Mode covers the enumeration cases. Switch and Locked differ by the 0x40 bit, which the tests
// expect to act as read-only.
struct Bag : SBag<ISBag, IBag> {
  Bag() : SBag(QStringLiteral("Bag")) {
    InitializeProperty(m_Mode, QStringLiteral("Mode"), 0,
                       {QStringLiteral("Off"), QStringLiteral("Grey"), QStringLiteral("Hidden"), QStringLiteral("On")},
                       1);
    // One flag per item, by position: 1 keeps Grey in the list but disabled, 2 leaves Hidden out.
    // The combo box therefore has three rows, and On is its row 2 although it is item 3 of the
    // property.
    m_Mode.SetItemFlags({0, 1, 2, 0});
    InitializeProperty(m_Switch, QStringLiteral("Switch"), false, {}, 1);
    InitializeProperty(m_Locked, QStringLiteral("Locked"), false, {}, 0x41);
    InitializeProperty(m_Count, QStringLiteral("Count"), 1, 0, 100, 1, QString(), 1);
  }
  SPropertyEnum m_Mode;
  SPropertyBool m_Switch;
  SPropertyBool m_Locked;
  SPropertyInt m_Count;
};

// The parameter type makes every property go into the variant as ISProperty*, whatever its
// concrete class. QVariant looks values up by their static type.
QVariant Prop(ISProperty& p) { return QVariant::fromValue(static_cast<ISProperty*>(&p)); }

// A null property leaves Qt::UserRole unset, which is how the tests make a cell without a
// property.
QStandardItem* Cell(ISProperty* p, const QString& text) {
  auto* item = new QStandardItem(text);
  if (p)
    item->setData(Prop(*p), Qt::UserRole);
  return item;
}

// The bag comes first so that it is destroyed last: the model's items hold raw pointers to its
// properties.
struct Table {
  Bag bag;
  QStandardItemModel model{1, 9};
  QTableView view;
  // The view deletes the delegate as its parent; setItemDelegate does not take ownership.
  CDelegate* delegate = new CDelegate(&view);
  QStyleOptionViewItem option;
  Table() {
    view.setModel(&model);
    view.setItemDelegate(delegate);
    // Every cell is painted and clicked with this one rectangle, whatever its column, so the
    // points in the tests lie in x 0 .. 99, y 0 .. 19.
    option.rect = QRect(0, 0, 100, 20);
    for (int c = 0; c < 9; ++c)
      model.setItem(0, c, Cell(nullptr, QString()));
  }
  // The model owns the item and deletes the one it replaces, so a pointer to an earlier item of
  // that column is dead afterwards.
  QModelIndex Put(int column, QStandardItem* item) {
    model.setItem(0, column, item);
    return model.index(0, column);
  }
  // Calls the delegate directly, past the view, and returns whether it consumed the release.
  bool Release(const QModelIndex& index, QPoint at) {
    QMouseEvent e(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    return delegate->editorEvent(&e, &model, option, index);
  }
  // The pixels are not checked. Painting matters for what the delegate records on the way, such as
  // the check box's style option.
  void Paint(const QModelIndex& index) {
    QImage image(200, 40, QImage::Format_RGB32);
    QPainter painter(&image);
    delegate->paint(&painter, option, index);
  }
};

} // namespace

class DelegateTest : public QObject {
  Q_OBJECT
private slots:
  void EditorsByType() {
    Table t;
    QSignalSpy removeIcon(t.delegate, &CDelegate::SigRemoveIcon);
    const QModelIndex mode = t.Put(1, Cell(&t.bag.m_Mode, QStringLiteral("On")));
    // The view is the editor's parent too. The pointer is declared after the table, so the editor
    // goes first and is not deleted twice.
    std::unique_ptr<QWidget> editor(t.delegate->createEditor(&t.view, t.option, mode));
    auto* box = qobject_cast<QComboBox*>(editor.get());
    QVERIFY(box);
    QCOMPARE(removeIcon.count(), 1);
    QCOMPARE(box->count(), 3);
    QCOMPARE(box->itemText(1), QStringLiteral("Grey"));
    auto* items = qobject_cast<QStandardItemModel*>(box->model());
    QVERIFY(!items->item(1)->isEnabled());
    // Row 2 is On, since Hidden was skipped.
    QVERIFY(items->item(2)->isEnabled());
    QVERIFY(box->isEditable());
    QVERIFY(box->styleSheet().isEmpty());
    t.delegate->setEditorData(box, mode);
    QCOMPARE(box->currentText(), QStringLiteral("On"));

    // A boolean gets no editor; numbers a line edit; a cell without a
    // property nothing.
    QVERIFY(!t.delegate->createEditor(&t.view, t.option, t.Put(2, Cell(&t.bag.m_Switch, QString()))));
    QVERIFY(!t.delegate->createEditor(&t.view, t.option, t.Put(3, Cell(nullptr, QStringLiteral("x")))));
    const QModelIndex count = t.Put(4, Cell(&t.bag.m_Count, QStringLiteral("7")));
    std::unique_ptr<QWidget> line(t.delegate->createEditor(&t.view, t.option, count));
    auto* edit = qobject_cast<QLineEdit*>(line.get());
    QVERIFY(edit);
    t.delegate->setEditorData(edit, count);
    QCOMPARE(edit->text(), QStringLiteral("7"));
    QSignalSpy changed(t.delegate, &CDelegate::SigDelegateValChange);
    edit->setText(QStringLiteral("12"));
    t.delegate->setModelData(edit, &t.model, count);
    QCOMPARE(count.data().toString(), QStringLiteral("12"));
    QCOMPARE(changed.count(), 1);
  }

  void LongItemsWidenTheList_data() {
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("wide");
    // The limit lies between these two rows. The other item texts have at most six characters, so
    // the replaced one decides.
    QTest::newRow("19 characters") << 19 << false;
    QTest::newRow("20 characters") << 20 << true;
  }
  void LongItemsWidenTheList() {
    QFETCH(int, length);
    QFETCH(bool, wide);
    Table t;
    // The longest text counts even when the item is not listed.
    t.bag.m_Mode.SetItem(2, QString(length, QLatin1Char('x')), 2);
    std::unique_ptr<QWidget> editor(
        t.delegate->createEditor(&t.view, t.option, t.Put(1, Cell(&t.bag.m_Mode, QString()))));
    QCOMPARE(!editor->styleSheet().isEmpty(), wide);
  }

  void CheckBoxCells() {
    Table t;
    auto* item = Cell(&t.bag.m_Switch, QString());
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // This role holds the checked state that a click toggles.
    item->setData(false, Qt::UserRole + 2);
    const QModelIndex cell = t.Put(2, item);
    QSignalSpy changed(t.delegate, &CDelegate::SigDelegateValChange);
    // A release in the cell but outside the box, which is drawn around the centre, changes
    // nothing.
    t.Release(cell, QPoint(2, 2));
    QVERIFY(changed.isEmpty());
    QCOMPARE(cell.data(Qt::UserRole + 2).toBool(), false);
    QVERIFY(t.Release(cell, QPoint(50, 10)));
    QCOMPARE(cell.data(Qt::UserRole + 2).toBool(), true);
    QCOMPARE(changed.count(), 1);
    t.Paint(cell);
    // The map is keyed by row and column; at() throws if the paint recorded nothing for the cell.
    const auto& drawn = *t.delegate->m_CheckBoxes.at({0, 2});
    QVERIFY(drawn.state & QStyle::State_On);
    QVERIFY(drawn.state & QStyle::State_Enabled);
    QVERIFY(drawn.rect.contains(QPoint(50, 10)));

    // Read-only: drawn disabled, not toggled.
    auto* locked = Cell(&t.bag.m_Locked, QString());
    // The item is checkable like the one above, so only the property can stop the toggle.
    locked->setFlags(locked->flags() | Qt::ItemIsUserCheckable);
    const QModelIndex lockedCell = t.Put(3, locked);
    t.Release(lockedCell, QPoint(50, 10));
    QCOMPARE(lockedCell.data(Qt::UserRole + 2).toBool(), false);
    QCOMPARE(changed.count(), 1);
    t.Paint(lockedCell);
    QVERIFY(!(t.delegate->m_CheckBoxes.at({0, 3})->state & QStyle::State_Enabled));
  }

  void ArrowButtonsOfListCells() {
    Table t;
    // Column 1 holds the row's property; the list cells carry none of their own.
    t.Put(1, Cell(&t.bag.m_Count, QString()));
    auto list = [&](int column, const QString& text) {
      auto* item = Cell(nullptr, text);
      item->setData(QStringLiteral("ListMode"), Qt::UserRole + 6);
      return t.Put(column, item);
    };
    QSignalSpy clicked(t.delegate, &CDelegate::SigButtonClicked);
    const QModelIndex four = list(4, QStringLiteral("a"));
    t.Paint(four);
    // Column 4 gets no button even with a text; below, column 5 gets none because its text is
    // empty.
    QVERIFY(!t.Release(four, QPoint(95, 10)));
    const QModelIndex empty = list(5, QString());
    t.Paint(empty);
    QVERIFY(!t.Release(empty, QPoint(95, 10)));
    // Button: x 84 .. 99, y 0 .. 19; its left and top edge lines do not count.
    const QModelIndex six = list(6, QStringLiteral("a"));
    t.Paint(six);
    // A release on an edge line is consumed but emits no click, so the count stays 0 until the
    // corner at 99, 19.
    QVERIFY(t.Release(six, QPoint(84, 10)));
    QVERIFY(t.Release(six, QPoint(90, 0)));
    QCOMPARE(clicked.count(), 0);
    QVERIFY(t.Release(six, QPoint(99, 19)));
    QCOMPARE(clicked.count(), 1);
    // Not when the row's property is read-only.
    t.Put(1, Cell(&t.bag.m_Locked, QString()));
    const QModelIndex seven = list(7, QStringLiteral("a"));
    t.Paint(seven);
    QVERIFY(!t.Release(seven, QPoint(95, 10)));
  }

  void PopupAfterIconClick() {
    Table t;
    t.view.show();
    const QModelIndex mode = t.Put(1, Cell(&t.bag.m_Mode, QStringLiteral("On")));
    // Emitting the signal stands in for the click on the icon and raises the flag that OpenPopup
    // returns.
    emit t.delegate->SigIconClick();
    QVERIFY(t.delegate->OpenPopup());
    std::unique_ptr<QWidget> editor(t.delegate->createEditor(t.view.viewport(), t.option, mode));
    auto* box = qobject_cast<QComboBox*>(editor.get());
    t.delegate->updateEditorGeometry(box, t.option, mode);
    // setEditorData is not called here, so the text is already in place once the geometry has been
    // set.
    QCOMPARE(box->currentText(), QStringLiteral("On"));
    QVERIFY(box->view()->isVisible());
    box->hidePopup();
    // After a choice the flag is down again, and the next editor keeps its list closed.
    emit box->activated(0);
    QVERIFY(!t.delegate->OpenPopup());
    std::unique_ptr<QWidget> next(t.delegate->createEditor(t.view.viewport(), t.option, mode));
    auto* closed = qobject_cast<QComboBox*>(next.get());
    t.delegate->updateEditorGeometry(closed, t.option, mode);
    QVERIFY(!closed->view()->isVisible());
  }
};

QTEST_MAIN(DelegateTest)
#include "delegate_test.moc"
