// The dock widget: its title strip's step-wise maximise, floating and
// docking, the containing folder it opens, its split and tab menus, the
// modified mark; the framed widget and its size-hint dialog.
#include <Resources.h>
#include <shell/BlueTitleBar.h>
#include <shell/DockWidget.h>
#include <shell/FramedWidget.h>

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QtTest>
#include <algorithm>
#include <functional>

namespace {
// The window side a dock relies on: the remembered state and the two slots.
class HostWindow : public QMainWindow, public DockStateHost {
  Q_OBJECT
public:
  // Stores the layout and returns the same bytes, so a test can compare what the window remembers
  // with what the dock kept. The version passed is 0; QMainWindow refuses to restore a state under
  // a different version.
  QByteArray saveDockState() override { return m_State = saveState(0); }
  QByteArray dockState() const override { return m_State; }
  int m_Destroyed = 0;
  int m_VisibilityChanges = 0;

public slots:
  // Only counts the request and leaves the dock alive, so a test can go on using it afterwards.
  void destroyDockWidget() { ++m_Destroyed; }
  void onVisibilityChanged(bool) { ++m_VisibilityChanges; }

private:
  QByteArray m_State;
};

// The dock takes its name and title from the panel's object name, which therefore has to be set
// before the dock is built. The dock is not yet placed in an area; tests that need a layout add it
// themselves.
DockWidget* makeDock(HostWindow& w, const QString& name) {
  auto* panel = new QLabel(name);
  panel->setMinimumSize(60, 40);
  panel->setObjectName(name);
  return new DockWidget(panel, &w);
}

// The event is delivered at once and passes through installed event filters, so the dock has
// reacted when this returns, apart from work it posts to the event loop. The point is in the
// widget's own coordinates.
void doubleClick(QWidget* w, QPoint at) {
  QMouseEvent e(QEvent::MouseButtonDblClick, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

// Calls the filter directly because its return value is the thing under test. Sending the event
// would mix that answer with the widget's own handling.
bool eventConsumed(QWidget* dock, QPoint at) {
  QMouseEvent e(QEvent::MouseButtonDblClick, at, dock->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                Qt::NoModifier);
  return dock->eventFilter(dock, &e);
}

// Runs `act` on the next modal dialog once the caller's exec starts.
void onNextDialog(std::function<void(QDialog*)> act) {
  // Must be arranged before the call that opens the dialog, since that call blocks. The timer then
  // fires inside the dialog's own event loop, when the dialog is the active modal widget.
  QTimer::singleShot(0, [act] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    QVERIFY(dialog);
    act(dialog);
  });
}

// Clicking the button ends the dialog's event loop and lets the blocked caller go on. The box must
// contain the requested button, as button() returns null for one it lacks.
void press(QDialog* dialog, QDialogButtonBox::StandardButton which) {
  auto* box = dialog->findChild<QDialogButtonBox*>();
  box->button(which)->click();
}

// Several rounds are run because handling one event, such as a show or a layout change, can post
// others.
void settle() {
  for (int i = 0; i < 5; ++i)
    QApplication::processEvents();
}
} // namespace

// Receives file links in place of the desktop. QDesktopServices finds `open` by its name, so it
// has to remain a slot that takes a QUrl.
class UrlCatcher : public QObject {
  Q_OBJECT
public:
  QList<QUrl> m_Urls;
public slots:
  void open(const QUrl& url) { m_Urls << url; }
};

class DockWidgetTest : public QObject {
  Q_OBJECT
private slots:
  void FramedWidgetDefaultsAndFrame() {
    FramedWidget w;
    QCOMPARE(w.sizeHint(), QSize(200, 180));
    QVERIFY(!w.minimumSizeHint().isValid());
    w.resize(123, 45);
    // Qt holds back the resize event of a widget that is not shown, so it is sent by hand to make
    // the frame follow the new size.
    QResizeEvent ev(QSize(123, 45), QSize());
    QApplication::sendEvent(&w, &ev);
    QCOMPARE(w.frame()->geometry(), QRect(0, 0, 123, 45));
  }

  void SizeHintDialog() {
    struct Case {
      const char* name;
      QSize hint;
      QDialogButtonBox::StandardButton button;
      QSize expectHint;
      bool setMax;
    };
    // In the second case nothing is edited, yet OK brings the width down from 1500 to 1000, the
    // top of the spin box's range. Cancel in the third case leaves 1500 and discards the maxima
    // typed in.
    const Case cases[] = {
        {"ok unchanged", {300, 200}, QDialogButtonBox::Ok, {300, 200}, false},
        {"hint over range clamps", {1500, 200}, QDialogButtonBox::Ok, {1000, 200}, false},
        {"cancel keeps", {1500, 200}, QDialogButtonBox::Cancel, {1500, 200}, true},
        {"ok sets maxima", {300, 200}, QDialogButtonBox::Ok, {300, 200}, true},
    };
    for (const Case& c : cases) {
      QWidget dock;
      dock.resize(321, 123);
      auto* w = new FramedWidget(&dock);
      w->setObjectName("Frame");
      w->setSizeHintValue(c.hint);
      const QSize frameMax = w->maximumSize();
      const QSize dockMax = dock.maximumSize();
      QString title;
      QStringList labels;
      // The callback writes to locals of this loop by reference. That works because
      // changeSizeHints() returns only after the dialog has closed, while those locals still
      // exist.
      onNextDialog([&](QDialog* d) {
        title = d->windowTitle();
        for (QLabel* l : d->findChildren<QLabel*>())
          labels << l->text();
        // The boxes are addressed by position, so the indices depend on the order in which the
        // dialog creates them: 4 and 5 are the frame's maximum width and height, 6 and 7 those of
        // the dock around it.
        const QList<QSpinBox*> boxes = d->findChildren<QSpinBox*>();
        QCOMPARE(boxes.size(), 8);
        QVERIFY(!boxes[0]->isEnabled());
        if (c.setMax) {
          boxes[4]->setValue(640);
          boxes[5]->setValue(480);
          boxes[6]->setValue(800);
          boxes[7]->setValue(600);
        }
        press(d, c.button);
      });
      w->changeSizeHints();
      QCOMPARE(title, QString("Frame"));
      // The dialog also shows the current size of the surrounding dock, 321 by 123.
      QVERIFY2(labels.contains("321") && labels.contains("123"), c.name);
      QVERIFY2(w->sizeHint() == c.expectHint, c.name);
      const bool applied = c.setMax && c.button == QDialogButtonBox::Ok;
      QVERIFY2(w->maximumSize() == (applied ? QSize(640, 480) : frameMax), c.name);
      QVERIFY2(dock.maximumSize() == (applied ? QSize(800, 600) : dockMax), c.name);
    }
  }

  void ConstructionAndMenu() {
    HostWindow w;
    DockWidget* d = makeDock(w, "Alpha");
    QCOMPARE(d->objectName(), QString("Alpha"));
    // "[*]" is Qt's placeholder for the modified mark. It stays invisible until the window is
    // flagged as modified.
    QCOMPARE(d->windowTitle(), QString("Alpha [*]"));
    QCOMPARE(d->allowedAreas(), Qt::BottomDockWidgetArea);
    // At first the strip exists but is not installed as the title bar. The menu action below puts
    // it in place.
    QVERIFY(d->titleBarWidget() != d->titleBar());
    // At least 21 high, and as high as its text needs.
    const QToolBar* titleTools = d->titleBar()->findChild<QToolBar*>();
    QVERIFY(titleTools != nullptr);
    // A tool bar hint of 15 would give 21, and one of 24 would give 27.
    QCOMPARE(d->titleBar()->sizeHint().height(), std::max(21, titleTools->sizeHint().height() + 3));
    d->showTitleBarAction()->trigger();
    QCOMPARE(d->titleBarWidget(), d->titleBar());
    QVERIFY(d->showTitleBarAction()->isChecked());

    d->addOpenFolderAction();
    QList<QAction*> entries = d->contextMenu()->actions();
    QCOMPARE(entries.at(0), d->toggleViewAction());
    QCOMPARE(entries.at(1)->text(), QString("Open Containing Folder"));
    QCOMPARE(entries.at(2)->text(), QString("Raise"));

    // Emitted by hand to run what normally happens just before the menu opens, without putting a
    // popup on the screen.
    emit d->contextMenu()->aboutToShow();
    QStringList visible;
    for (QAction* a : d->contextMenu()->actions())
      if (a->isVisible() && !a->isSeparator())
        visible << (a->menu() ? a->menu()->title() : a->text());
    // The first entry is the dock's toggle action. Qt gives it the window title without the "[*]",
    // which leaves the blank at the end of "Alpha ".
    QCOMPARE(visible, (QStringList{"Alpha ", "Open Containing Folder", "Raise", "Floating", "Show Title Bar",
                                   "Split horizontally into", "Split vertically into", "Tab into"}));
  }

  void CloseActionReachesWindow() {
    HostWindow w;
    DockWidget* d = makeDock(w, "Ed");
    QVERIFY(!d->hasCloseAction());
    // Without a close action the trigger does nothing, so the window must not have been told yet.
    d->triggerCloseAction();
    QCOMPARE(w.m_Destroyed, 0);
    d->addCloseAction(true);
    QVERIFY(d->hasCloseAction());
    d->triggerCloseAction();
    QCOMPARE(w.m_Destroyed, 1);
  }

  // Two docks share the name "B" on purpose. The menus list both, but looking a dock up by name
  // finds the one created first.
  void SplitAndTabMenusListEveryDockFirstNameWins() {
    HostWindow w;
    DockWidget* a = makeDock(w, "A");
    DockWidget* b = makeDock(w, "B");
    DockWidget* b2 = makeDock(w, "B");
    for (DockWidget* d : {a, b, b2})
      w.addDockWidget(Qt::BottomDockWidgetArea, d);
    w.show();
    settle();
    emit a->contextMenu()->aboutToShow();
    QList<QMenu*> menus;
    for (QAction* act : a->contextMenu()->actions())
      if (act->menu())
        menus << act->menu();
    QCOMPARE(menus.size(), 3);
    // The list includes the dock whose menu it is, so "A" appears in A's own menu.
    for (QMenu* m : menus) {
      QStringList names;
      for (QAction* act : m->actions())
        names << act->text();
      QCOMPARE(names, (QStringList{"A", "B", "B"}));
    }
    // Index 2 is the tab menu and its entry 1 the first "B". The signal is emitted directly, as a
    // click on that entry would do, and A must end up tabbed with the first B, not the second.
    emit menus[2]->triggered(menus[2]->actions().at(1)); // Tab into B
    QCOMPARE(w.tabifiedDockWidgets(b), QList<QDockWidget*>{a});
    QVERIFY(!findDockWidgetByName(&w, "nobody"));
    QCOMPARE(findDockWidgetByName(&w, "B"), b);
  }

  void ModifiedMarkOnlyWhileHidden() {
    HostWindow w;
    DockWidget* d = makeDock(w, "Log");
    w.addDockWidget(Qt::BottomDockWidgetArea, d);
    w.show();
    settle();
    QVERIFY(d->isTabVisible());
    // A mark set while the dock can be seen is dropped. Set while it is closed, the mark stays
    // until the dock is shown again.
    d->setTabModified();
    QVERIFY(!d->isWindowModified());
    d->close();
    settle();
    QVERIFY(!d->isTabVisible());
    d->setTabModified();
    QVERIFY(d->isWindowModified());
    d->show();
    settle();
    QVERIFY(!d->isWindowModified());
    QVERIFY(w.m_VisibilityChanges > 0);
  }

  void OpenContainingFolderFromToolTip() {
    UrlCatcher catcher;
    // The handler is valid for the whole process. It keeps the test from opening a real file
    // manager and is removed again at the end, before the catcher goes out of scope.
    QDesktopServices::setUrlHandler("file", &catcher, "open");
    HostWindow w;
    DockWidget* d = makeDock(w, "Log");
    struct Case {
      QString tip;
      QString dir;
    };
    // The path is what follows "Log - ", or the whole tip if there is no such prefix, and its last
    // part is cut off. A tip without a folder gives ".", and an empty tip gives the working
    // directory.
    const Case cases[] = {
        {"Log - /home/u/logs/run.krv", "/home/u/logs"},
        {"/home/u/b.txt", "/home/u"},
        {"Log -", "."},
        {"Log - plain", "."},
        {"", QDir::currentPath()},
    };
    for (const Case& c : cases) {
      catcher.m_Urls.clear();
      d->titleBar()->setToolTip(c.tip);
      d->OpenContainingFolder();
      QCOMPARE(catcher.m_Urls.size(), 1);
      QCOMPARE(catcher.m_Urls.at(0), QUrl::fromLocalFile(c.dir));
    }
    QDesktopServices::unsetUrlHandler("file");
  }

  void FloatingAndDockingBack() {
    HostWindow w;
    DockWidget* d = makeDock(w, "Ed");
    d->titleBar()->setToolTip("/tmp/x.txt");
    d->showTitleBarAction()->trigger();
    w.addDockWidget(Qt::BottomDockWidgetArea, d);
    w.show();
    settle();
    // Floating has to be allowed first. The last lines of this test show that the toggle has no
    // effect once it is forbidden.
    d->changeFloatable(true);
    d->FloatingToggle();
    settle();
    QVERIFY(d->isFloating());
    QVERIFY(d->isVisible());
    // While floating, the window title is the strip's tool tip, here the file path. Docking brings
    // the dock's own name back.
    QCOMPARE(d->windowTitle(), QString("/tmp/x.txt [*]"));
    // The strip is taken off for as long as the dock floats and is put back when it docks again.
    QVERIFY(!d->titleBarWidget());
    QCOMPARE(d->windowFlags() & Qt::WindowMinimizeButtonHint, Qt::WindowFlags());
    d->FloatingToggle();
    settle();
    QVERIFY(!d->isFloating());
    QCOMPARE(d->titleBarWidget(), d->titleBar());
    QCOMPARE(d->windowTitle(), QString("Ed [*]"));
    // The saved layouts belong to the double-click steps. Floating and docking back must leave
    // none behind.
    for (const QByteArray& s : d->savedStates())
      QVERIFY(s.isEmpty());
    d->changeFloatable(false);
    d->FloatingToggle();
    QVERIFY(!d->isFloating());
  }

  void DoubleClickOutsideStripPassesOn() {
    HostWindow w;
    DockWidget* d = makeDock(w, "D");
    w.addDockWidget(Qt::BottomDockWidgetArea, d);
    w.resize(600, 400);
    w.show();
    settle();
    // A point 30 below the top lies outside the strip and is passed on, while 21 still belongs to
    // it.
    QVERIFY(!eventConsumed(d, QPoint(5, 30)));
    // Signals of the application object must be unblocked after either outcome. Left blocked, they
    // would stay silent for the rest of the process.
    QVERIFY(!qApp->signalsBlocked());
    QVERIFY(eventConsumed(d, QPoint(5, 21)));
    QVERIFY(!qApp->signalsBlocked());
  }

  // D and N side by side at the bottom, O on the left.
  void FourStripDoubleClicks_data() {
    QTest::addColumn<bool>("nested");
    QTest::newRow("default options") << false;
    QTest::newRow("nested docks") << true;
  }
  // Each double click on D moves one step further. From DNO the first hides the neighbour N, the
  // second also hides O, and the third brings N back. The fourth depends on the dock options: D
  // alone with nested docks, all three without.
  void FourStripDoubleClicks() {
    QFETCH(bool, nested);
    HostWindow w;
    if (nested)
      w.setDockOptions(w.dockOptions() | QMainWindow::AllowNestedDocks);
    DockWidget* d = makeDock(w, "D");
    DockWidget* n = makeDock(w, "N");
    DockWidget* o = makeDock(w, "O");
    // A new dock allows only the bottom area, so O is opened to the others before it goes to the
    // left.
    o->setAllowedAreas(Qt::AllDockWidgetAreas);
    w.setCentralWidget(new QWidget);
    w.addDockWidget(Qt::BottomDockWidgetArea, d);
    w.splitDockWidget(d, n, Qt::Horizontal);
    w.addDockWidget(Qt::LeftDockWidgetArea, o);
    w.resize(800, 600);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.layout()->activate();
    settle();
    // Returns the visible docks as letters, for example "DO" when N is hidden. It settles first,
    // so pending show and hide events are included.
    auto shown = [&] {
      settle();
      return QString("%1%2%3").arg(d->isVisible() ? "D" : "").arg(n->isVisible() ? "N" : "").arg(o->isVisible() ? "O" : "");
    };
    QCOMPARE(shown(), QString("DNO"));
    doubleClick(d, QPoint(5, 5));
    QCOMPARE(shown(), QString("DO"));
    QVERIFY(!d->savedStates()[0].isEmpty());
    // The layout in slot 0 is the one the window saved, taken before N was hidden.
    QCOMPARE(w.dockState(), d->savedStates()[0]);
    doubleClick(d, QPoint(5, 5));
    QCOMPARE(shown(), QString("D"));
    QVERIFY(!d->savedStates()[1].isEmpty());
    doubleClick(d, QPoint(5, 5));
    QCOMPARE(shown(), QString("DN"));
    // Restoring N uses up slot 0, so an empty slot means that its step is not active.
    QVERIFY(d->savedStates()[0].isEmpty());
    doubleClick(d, QPoint(5, 5));
    QVERIFY(!d->savedStates()[2].isEmpty());
    QCOMPARE(shown(), QString(nested ? "D" : "DNO"));
    QVERIFY(!qApp->signalsBlocked());
  }

  void AloneInAreaHidesOutsidersThenRestores() {
    HostWindow w;
    DockWidget* d = makeDock(w, "D");
    DockWidget* o = makeDock(w, "O");
    o->setAllowedAreas(Qt::AllDockWidgetAreas);
    w.setCentralWidget(new QWidget);
    w.addDockWidget(Qt::BottomDockWidgetArea, d);
    w.addDockWidget(Qt::LeftDockWidgetArea, o);
    w.show();
    settle();
    // D has no neighbour in its area, so the step for neighbours is skipped. The first double
    // click hides O at once and fills slot 1; the second restores O and empties it.
    doubleClick(d, QPoint(5, 5));
    settle();
    QVERIFY(!o->isVisible());
    QVERIFY(!d->savedStates()[1].isEmpty());
    doubleClick(d, QPoint(5, 5));
    settle();
    QVERIFY(o->isVisible());
    QVERIFY(d->savedStates()[1].isEmpty());
  }

  // The painted title bar: its size from its pictures, turned with the
  // title bar; its three click zones from the right end; the dock's window
  // shaped to its rounded ends.
  void BlueTitleBarZonesSizeAndMask() {
    // Has to run before the title bar is built and the pictures are loaded, since both use
    // pictures compiled into the program.
    InitZynUpdaterGuiResources();
    HostWindow w;
    w.resize(600, 400);
    DockWidget* dock = makeDock(w, "Blue");
    w.addDockWidget(Qt::LeftDockWidgetArea, dock);
    auto* bar = new BlueTitleBar(dock);
    dock->setTitleBarWidget(bar);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QPixmap left(":/res/titlebarLeft.png"), center(":/res/titlebarCenter.png"), right(":/res/titlebarRight.png");
    QVERIFY(!left.isNull() && !center.isNull() && !right.isNull());
    QCOMPARE(bar->sizeHint(), QSize(left.width() + right.width(), center.height()));
    QCOMPARE(bar->minimumSizeHint(), bar->sizeHint());

    // Shaped on every resize: the rounded top-left corner is cut away, the
    // band and the panel below stay.
    dock->resize(300, 200);
    QCoreApplication::processEvents();
    const QRegion mask = dock->mask();
    QVERIFY(!mask.isEmpty());
    QVERIFY(!mask.contains(QPoint(0, 0)));
    QVERIFY(mask.contains(QPoint(dock->width() / 2, 5)));
    QVERIFY(mask.contains(QPoint(dock->width() / 2, dock->height() - 2)));
    // Saves a picture of the dock only if the variable is set. The result of the test does not
    // depend on it.
    if (!qEnvironmentVariableIsEmpty("ZYN_SCREENSHOT"))
      dock->grab().save(qEnvironmentVariable("ZYN_SCREENSHOT"));

    // Sends a button release at a given distance from the right end, at half height, and tells
    // whether it was accepted. With this the zones can be tested by distance, whatever the width
    // of the bar.
    const auto release = [bar](int distanceFromRight) {
      const QPoint at(bar->rect().right() - distanceFromRight, bar->height() / 2);
      QMouseEvent e(QEvent::MouseButtonRelease, at, bar->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                    Qt::NoModifier);
      QApplication::sendEvent(bar, &e);
      return e.isAccepted();
    };
    // Past the three zones the release is not the title bar's.
    QVERIFY(!release(80));
    QVERIFY(dock->isVisible() && !dock->isFloating());
    QVERIFY(release(50)); // third zone: the title bar turns vertical
    QVERIFY(dock->features().testFlag(QDockWidget::DockWidgetVerticalTitleBar));
    // With a vertical title bar the hint's width and height change places.
    QCOMPARE(bar->sizeHint(), QSize(center.height(), left.width() + right.width()));
    {
      // The zones now run along the height, so the same third zone is reached 50 below the top,
      // and a release there turns the bar back to horizontal.
      const QPoint at(bar->width() / 2, 50); // turned: the distance is y
      QMouseEvent e(QEvent::MouseButtonRelease, at, bar->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                    Qt::NoModifier);
      QApplication::sendEvent(bar, &e);
      QVERIFY(e.isAccepted());
      QVERIFY(!dock->features().testFlag(QDockWidget::DockWidgetVerticalTitleBar));
    }
    QVERIFY(release(30)); // second zone: floating and back
    QVERIFY(dock->isFloating());
    QVERIFY(release(30));
    QVERIFY(!dock->isFloating());
    // Closing comes last because it hides the dock together with its title bar.
    QVERIFY(release(10)); // first zone: closed
    QVERIFY(!dock->isVisible());
  }
};

// Creates a full QApplication, which the widgets in these tests need.
QTEST_MAIN(DockWidgetTest)
#include "dock_widget_test.moc"
