// The instant pop-up combo box's signals and its read-only click, the tool
// button's menu arrow and the menu's stored position.
#include <MonitorTestSupport.h>
#include <shell/CustomToolButton.h>
#include <shell/InstantPopupCmBx.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QHBoxLayout>
#include <QSignalSpy>
#include <QtTest>

namespace {
// Delivers the event synchronously, so a signal it triggers has already reached the spy on return.
// sendEvent takes no ownership, which is why the event can live on the stack.
void Leave(QWidget* w) {
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(w, &leave);
}

// A window holding a box and a second widget to take the focus.
struct Window {
  // The window must be shown and active before a test goes on: focus changes and key clicks reach
  // a child widget reliably only in the active window.
  Window() {
    auto* layout = new QHBoxLayout(&m_Window);
    m_Box = new InstantPopupCmBx(&m_Window);
    m_Other = new QLineEdit(&m_Window);
    layout->addWidget(m_Box);
    layout->addWidget(m_Other);
    m_Window.show();
    QApplication::setActiveWindow(&m_Window);
    QVERIFY(QTest::qWaitForWindowActive(&m_Window));
  }
  // Held by value and parent of the box and the line edit, so both are deleted with it and the raw
  // pointers below need no delete.
  QWidget m_Window;
  InstantPopupCmBx* m_Box;
  QLineEdit* m_Other;
};
} // namespace

class ShellWidgetsTest : public QObject {
  Q_OBJECT
private slots:
  void ReadOnlyClickOnEmptyBoxOpensAndClosesAtOnce() {
    Window w;
    w.m_Box->lineEdit()->setReadOnly(true);
    QVERIFY(w.m_Box->isPopupHidden());
    QSignalSpy hidden(w.m_Box, &InstantPopupCmBx::PopupHidden);
    QSignalSpy left(w.m_Box, &InstantPopupCmBx::mouseLeft);
    // The click goes to the line edit, since in an editable combo box that child covers the text
    // area and receives the mouse events there.
    QTest::mouseClick(w.m_Box->lineEdit(), Qt::LeftButton);
    // With no entries there is nothing to show, so the close has to be signalled within the click
    // itself; no event loop runs between the click and this check.
    QCOMPARE(hidden.count(), 1);
    QVERIFY(w.m_Box->isPopupHidden());
    Leave(w.m_Box); // the open counted as touching the box
    QCOMPARE(left.count(), 0);
  }

  void ReadOnlyClickOpensTheList() {
    Window w;
    w.m_Box->addItems({QStringLiteral("a"), QStringLiteral("a much wider entry than the box")});
    // 40 pixels is narrower than the second entry, so the list can only reach the width checked
    // below by measuring its contents instead of copying the width of the box.
    w.m_Box->setFixedWidth(40);
    w.m_Box->lineEdit()->setReadOnly(true);
    QTest::mouseClick(w.m_Box->lineEdit(), Qt::LeftButton);
    QVERIFY(!w.m_Box->isPopupHidden());
    QVERIFY(w.m_Box->view()->isVisible());
    QVERIFY(w.m_Box->view()->minimumWidth() >= w.m_Box->view()->sizeHintForColumn(0));
    w.m_Box->hidePopup();
    QVERIFY(w.m_Box->isPopupHidden());
  }

  void EditableClickPlacesTheCursor() {
    Window w;
    w.m_Box->addItems({QStringLiteral("first"), QStringLiteral("second")});
    w.m_Box->setEditText(QStringLiteral("typed text"));
    // Setting the text leaves the cursor at its end, position 10 for "typed text". A click 3
    // pixels from the left edge lands before the first letter, so position 0 shows that the click
    // reached the line edit and did not open the list.
    QTest::mouseClick(w.m_Box->lineEdit(), Qt::LeftButton, {}, QPoint(3, w.m_Box->lineEdit()->height() / 2));
    QVERIFY(w.m_Box->isPopupHidden());
    QCOMPARE(w.m_Box->lineEdit()->cursorPosition(), 0);
  }

  // The emitted column is the number of signals per leave event, not per test; the test sends two
  // leave events and multiplies.
  void MouseLeftOnlyForAnUntouchedBox_data() {
    QTest::addColumn<QString>("touch");
    QTest::addColumn<int>("emitted");
    QTest::newRow("fresh") << "" << 1;
    QTest::newRow("pressed") << "press" << 0;
    QTest::newRow("opened by keyboard") << "keyboard" << 0;
  }
  void MouseLeftOnlyForAnUntouchedBox() {
    QFETCH(QString, touch);
    QFETCH(int, emitted);
    Window w;
    w.m_Box->addItem(QStringLiteral("entry"));
    QSignalSpy left(w.m_Box, &InstantPopupCmBx::mouseLeft);
    if (touch == "press") {
      // Three pixels from the right edge is past the line edit, so the press reaches the box
      // itself.
      QTest::mousePress(w.m_Box, Qt::LeftButton, {}, QPoint(w.m_Box->width() - 3, w.m_Box->height() / 2));
      QTest::mouseRelease(w.m_Box, Qt::LeftButton, {}, QPoint(w.m_Box->width() - 3, w.m_Box->height() / 2));
      // Closes the list the press may have opened, so the leave events below are judged with the
      // list closed in every row.
      w.m_Box->hidePopup();
    } else if (touch == "keyboard") {
      w.m_Box->setFocus();
      // F4 is the toolkit's key for opening a combo box list; no mouse press is involved, yet the
      // box must count as touched.
      QTest::keyClick(w.m_Box, Qt::Key_F4);
      QVERIFY(!w.m_Box->isPopupHidden());
      w.m_Box->hidePopup();
    }
    Leave(w.m_Box);
    Leave(w.m_Box);
    // The second leave shows that the state lasts: an untouched box signals both times (1 * 2 =
    // 2), and a touched one stays silent even after its first leave (0 * 2 = 0).
    QCOMPARE(left.count(), emitted * 2);
  }

  void FocusOutOnlyWithTheListClosed() {
    Window w;
    w.m_Box->addItems({QStringLiteral("one"), QStringLiteral("two")});
    QSignalSpy out(w.m_Box, &InstantPopupCmBx::focusOut);
    w.m_Box->setFocus();
    QVERIFY(w.m_Box->hasFocus());
    w.m_Other->setFocus();
    QCOMPARE(out.count(), 1);

    // Opening the list also takes the focus from the box, but the count has to stay at 1, because
    // the user is still working with the same control.
    w.m_Box->setFocus();
    w.m_Box->showPopup(); // the focus moves into the list
    QTRY_VERIFY_WITH_TIMEOUT(w.m_Box->view()->isVisible(), zyntest::kHungMs);
    QCOMPARE(out.count(), 1);
    w.m_Box->hidePopup();
    // Puts the focus back on the box whatever closing the list did with it, so that the next line
    // is a real loss of focus and raises the count to 2.
    w.m_Box->setFocus();
    w.m_Other->setFocus();
    QCOMPARE(out.count(), 2);
  }

  // Compares rendered images, so the buttons may differ in nothing but class and menu: same style,
  // same size, no text and no icon.
  void ToolButtonDrawsItsMenuArrow() {
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    QMenu menu;
    menu.addAction(QStringLiteral("entry"));
    // Setting a menu does not pass ownership, so two buttons can share the one on the stack.
    auto make = [&](QToolButton* b, bool withMenu) {
      b->setPopupMode(QToolButton::InstantPopup);
      b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
      // Images of different sizes never compare equal, and a button with a menu may ask for more
      // room, so the size is fixed.
      b->setFixedSize(34, 24);
      if (withMenu)
        b->setMenu(&menu);
      layout->addWidget(b);
      return b;
    };
    QToolButton* plain = make(new QToolButton(&window), false);
    QToolButton* plainWithMenu = make(new QToolButton(&window), true);
    QToolButton* custom = make(new CustomToolButton(&window), false);
    QToolButton* customWithMenu = make(new CustomToolButton(&window), true);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QImage arrow = plainWithMenu->grab().toImage();
    QVERIFY(plain->grab().toImage() != arrow); // the style draws one only with a menu
    // The custom button without a menu must match the plain one that has a menu: its arrow does
    // not depend on a menu being set.
    QCOMPARE(custom->grab().toImage(), arrow);
    QCOMPARE(customWithMenu->grab().toImage(), arrow);
  }

  void MenuOpensAtItsStoredPosition() {
    CustomMenu menu;
    menu.addAction(QStringLiteral("entry"));
    // A stored position other than the origin wins over the argument of popup, here (123, 77) over
    // (10, 10).
    menu.m_PopupPos = QPoint(123, 77);
    menu.popup(QPoint(10, 10));
    QTRY_VERIFY_WITH_TIMEOUT(menu.isVisible(), zyntest::kHungMs);
    QCOMPARE(menu.pos(), QPoint(123, 77));
    menu.hide();

    // The origin counts as nothing stored, so the argument (40, 50) applies. Using the same menu
    // again also shows that the earlier position does not stick.
    menu.m_PopupPos = QPoint(0, 0); // the toolkit's place
    menu.popup(QPoint(40, 50));
    QTRY_VERIFY_WITH_TIMEOUT(menu.isVisible(), zyntest::kHungMs);
    QCOMPARE(menu.pos(), QPoint(40, 50));
    menu.hide();
  }
};

QTEST_MAIN(ShellWidgetsTest)
#include "shell_widgets_test.moc"
