// The ribbon: controls fire and write bag properties by path and mirror the
// watched ones back; the Graph tab follows the focused graph; the
// preferences dialog and the About box.
#include <DialogWatcher.h>
#include <OndrelFixture.h>

#include <SimulatedBoard.h>
#include <acquisition/CDigitizer.h>
#include <acquisition/CHWDefinition.h>
#include <shell/CPreference.h>
#include <shell/TopMenu.h>

#include <ZYNApi.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSplitter>
#include <QToolButton>
#include <QtTest>

namespace {

// Counts what one property tells its observers.
struct Listener : SBag<ISBag, IBag> {
  // Counts every notification, whatever its reason.
  int m_Notes = 0;
  // Counts only those with the action bit; reasons is a set of bits, so a firing raises both
  // counts.
  int m_Fired = 0;
  int OnPropertyNotify(ISProperty&, int reasons) override {
    ++m_Notes;
    if (reasons & REASON_ACTION)
      ++m_Fired;
    return 0;
  }
};

// One running program per test, with short ways to its tree and its ribbon.
struct Ribbon {
  explicit Ribbon(bool developer = false) : app(developer) {}
  // Must stay the first member: members are built in the order they are declared, and root and r
  // are taken from it.
  OndrelFixture app;
  ISBag& root = app.Root();
  TopMenu& r = *app.Gui().Ribbon();

  // Finds a control by object name and type, or gives null. DeveloperBox relies on the null; the
  // other callers use the result unchecked, so a control renamed in the ribbon has to be renamed
  // here too.
  template <class W = QWidget>
  W* Named(const char* name) {
    return r.findChild<W*>(QLatin1String(name));
  }
  // Finds a button by the text it shows, line breaks included, as in "Reset\nzoom".
  QToolButton* Button(const char* page, const QString& text) {
    for (QToolButton* b : Named<QWidget>(page)->findChildren<QToolButton*>())
      if (b->text() == text)
        return b;
    return nullptr;
  }
  // The listener is a local of the test and is destroyed before the program, so each Watch needs
  // its Unwatch before the test ends.
  void Watch(Listener& l, const char* path) { root.GetProperty(QLatin1String(path))->AttachEventSink(&l); }
  void Unwatch(Listener& l, const char* path) { root.GetProperty(QLatin1String(path))->DetachEventSink(&l); }
  void FocusGraph1() { root.Set(QStringLiteral("GUI.MDI.Focused window"), QStringLiteral("Graph 1")); }
};

} // namespace

// Each test makes its own Ribbon and goes one or both ways: it writes a property by path and looks
// at the control, or works the control and reads the property. Listener counts and signal spies
// show what was sent on the way, so that echoes and missing signals are noticed too.
class RibbonTest : public QObject {
  Q_OBJECT
private slots:
  void SelectedTabBothWays() {
    Ribbon t;
    // The property holds the object name of the page, while the tab widget goes by index; index 1
    // is Math.
    QCOMPARE(t.root.Set(QStringLiteral("GUI.Menu.Selected tab"), QStringLiteral("Graph")), 0);
    QCOMPARE(t.r.TabWidget()->currentWidget()->objectName(), QStringLiteral("Graph"));
    t.r.TabWidget()->setCurrentIndex(1);
    QCOMPARE(t.root.GetString(QStringLiteral("GUI.Menu.Selected tab")), QStringLiteral("Math"));
  }

  void ColumnFilters_data() {
    QTest::addColumn<QString>("box");
    for (const char* name : {"Channel", "Horizontal", "Trigger", "Clock", "Event Source", "Port", "Functions"})
      QTest::newRow(name) << QString::fromLatin1(name);
  }
  void ColumnFilters() {
    QFETCH(QString, box);
    Ribbon t;
    // The object name of the box is also the start of its property's name: "Event Source" gives
    // "GUI.MDI.Setup.Event Source filter".
    const QByteArray path = "GUI.MDI.Setup." + box.toLatin1() + " filter";
    Listener l;
    t.Watch(l, path.constData());
    auto* check = t.Named<QCheckBox>(box.toLatin1().constData());
    QVERIFY(check->isChecked());
    t.root.Set(QString::fromLatin1(path), 0);
    QVERIFY(!check->isChecked());
    // Counted before the box is set by hand, since that writes the property and notifies again.
    QCOMPARE(l.m_Notes, 1); // the box did not write the value back
    check->setChecked(true);
    QVERIFY(t.root.GetBool(QString::fromLatin1(path)));
    t.Unwatch(l, path.constData());
  }

  void ViewModeAndFilterFrame() {
    Ribbon t;
    auto* frame = t.Named<QFrame>("FilterFrame");
    t.root.Set(QStringLiteral("GUI.MDI.Setup.View mode"), 1);
    QVERIFY(t.Named<QToolButton>("RadioList")->isChecked());
    QVERIFY(!frame->isEnabled());
    // Table view: the filters are usable only for a device bag.
    t.root.Set(QStringLiteral("GUI.MDI.Setup.View mode"), 0);
    QVERIFY(t.Named<QToolButton>("RadioTable")->isChecked());
    QVERIFY(!frame->isEnabled());
    // Table view stays on from here, so only the selected bag changes the frame: Acquisition
    // counts as a device bag, DataMgr does not.
    t.root.Set(QStringLiteral("GUI.Hierarchy.Selected bag"), QStringLiteral("Acquisition"));
    QVERIFY(frame->isEnabled());
    t.root.Set(QStringLiteral("GUI.Hierarchy.Selected bag"), QStringLiteral("DataMgr"));
    QVERIFY(!frame->isEnabled());
    // Item flags: a disabled Diagram item disables its button.
    auto* mode = t.root.GetPropertyEnum(QStringLiteral("GUI.MDI.Setup.View mode"));
    // The first argument is the item's index, 2 for Diagram. Only that button may change;
    // RadioList is checked to stay enabled.
    static_cast<SPropertyEnum*>(mode)->SetItemFlag(2, 1);
    QVERIFY(!t.Named<QToolButton>("RadioDiagram")->isEnabled());
    QVERIFY(t.Named<QToolButton>("RadioList")->isEnabled());
    // The buttons write the view mode.
    t.Named<QToolButton>("RadioList")->click();
    // Button and item have different names: RadioList stands for item 1, whose text is "Details".
    QCOMPARE(t.root.GetString(QStringLiteral("GUI.MDI.Setup.View mode")), QStringLiteral("Details"));
  }

  void WaveformControls() {
    Ribbon t;
    t.root.Set(QStringLiteral("DataMgr.File type"), 3);
    QVERIFY(t.Named<QRadioButton>("TrcRadio")->isChecked());
    // Read back after the radio button has followed: mirroring the value must not write another
    // type.
    QCOMPARE(t.root.GetInt(QStringLiteral("DataMgr.File type")), 3);
    t.Named<QRadioButton>("BinaryRadio")->click();
    QCOMPARE(t.root.GetString(QStringLiteral("DataMgr.File type")), QStringLiteral("Binary"));
    t.Named<QCheckBox>("Auto Save")->click();
    QVERIFY(t.root.GetBool(QStringLiteral("DataMgr.Auto save")));
    t.root.Set(QStringLiteral("DataMgr.Overwrite"), 1);
    QVERIFY(t.Named<QCheckBox>("Data Overwrite")->isChecked());
    t.root.Set(QStringLiteral("DataMgr.Include header"), 0);
    QVERIFY(!t.Named<QCheckBox>("fileHeader")->isChecked());
  }

  // Stop's checked state is the stopped flag.
  void AcquisitionPanel() {
    Ribbon t;
    Listener stop, start, single;
    t.Watch(stop, "Acquisition.Stop");
    t.Watch(start, "Acquisition.Start");
    t.Watch(single, "Acquisition.Single");
    QVERIFY(t.r.IsStopped());
    auto* detect = t.Named<QToolButton>("DetectHardwareBtn");
    // Two clicks, one Start: Run does nothing while it is already chosen.
    t.Named<QToolButton>("RadioRun")->click();
    t.Named<QToolButton>("RadioRun")->click();
    QCOMPARE(start.m_Fired, 1);
    QVERIFY(!t.r.IsStopped());
    QVERIFY(!detect->isEnabled());
    // Single, unlike Run, fires on each click.
    t.Named<QToolButton>("RadioSingle")->click();
    t.Named<QToolButton>("RadioSingle")->click();
    QCOMPARE(single.m_Fired, 2);
    // Any status but 0 would do as a running one here; the return to 0 sets the stopped flag and
    // gives hardware detection back.
    t.root.Set(QStringLiteral("Acquisition.Status"), 3);
    QVERIFY(!t.r.IsStopped());
    t.root.Set(QStringLiteral("Acquisition.Status"), 0);
    QVERIFY(t.r.IsStopped());
    QVERIFY(detect->isEnabled());
    // Stop has fired once although the test never clicks its button.
    QCOMPARE(stop.m_Fired, 1);
    t.Unwatch(stop, "Acquisition.Stop");
    t.Unwatch(start, "Acquisition.Start");
    t.Unwatch(single, "Acquisition.Single");
  }

  void OperatingModeGatesControls() {
    Ribbon t;
    CHWDefinition tables;
    ZYNdescriptor board = SimulatedBoard(QStringLiteral("ZYN43"), 2, QStringLiteral("-2CH"));
    CDigitizer digitizer(board, 1, &tables);
    // This digitizer is made by hand and not put into the tree, so the ribbon has to be attached
    // to its mode by hand as well.
    digitizer.m_OperatingMode.AttachEventSink(&t.r);
    const char* const gated[] = {"RadioSingle", "RadioAuto", "Auto Save", "Data Overwrite", "TopMenuResetBtn"};
    digitizer.m_OperatingMode.SetValue(1);
    // The name goes along as the message, so that a failure tells which control it was.
    for (const char* name : gated)
      QVERIFY2(!t.Named(name)->isEnabled(), name);
    digitizer.m_OperatingMode.SetValue(0);
    for (const char* name : gated)
      QVERIFY2(t.Named(name)->isEnabled(), name);
    // Detached while the property still exists; the digitizer is destroyed before the ribbon.
    digitizer.m_OperatingMode.DetachEventSink(&t.r);
  }

  void DeveloperBox_data() {
    QTest::addColumn<bool>("developer");
    QTest::newRow("user") << false;
    QTest::newRow("developer") << true;
  }
  void DeveloperBox() {
    QFETCH(bool, developer);
    Ribbon t(developer);
    auto* box = t.Named<QCheckBox>("Show All Internal");
    QCOMPARE(box != nullptr, developer);
    // Written in both rows: without the box there is nothing to mirror the value, and the write
    // still has to pass.
    t.root.Set(QStringLiteral("GUI.Hierarchy.Show all internal"), 1);
    if (box) {
      QVERIFY(box->isChecked());
      box->click();
      QVERIFY(!t.root.GetBool(QStringLiteral("GUI.Hierarchy.Show all internal")));
    }
  }

  void TabbedSwitchAndArrangement() {
    Ribbon t;
    QToolButton* cascade = t.Button("Utility", QStringLiteral("Cascade"));
    QVERIFY(!cascade->isEnabled());
    // Tabbed view starts on, so one click turns it off and frees Cascade.
    t.Named<QCheckBox>("Tabbed")->click();
    QVERIFY(!t.root.GetBool(QStringLiteral("GUI.MDI.Tabbed view")));
    QVERIFY(cascade->isEnabled());
    t.root.Set(QStringLiteral("GUI.MDI.Tabbed view"), 1);
    QVERIFY(t.Named<QCheckBox>("Tabbed")->isChecked());
    QVERIFY(!cascade->isEnabled());
  }

  void SplitterHandleFollowsPage_data() {
    QTest::addColumn<int>("tab");
    QTest::addColumn<int>("handle");
    QTest::newRow("Graph page reaches 1066") << 4 << 2;
    QTest::newRow("Math page reaches 191") << 1 << 0;
  }
  void SplitterHandleFollowsPage() {
    QFETCH(int, tab);
    QFETCH(int, handle);
    Ribbon t;
    // A fixed width leaves the page as the only difference: Graph, which reaches 1066 of the 1100,
    // gets a handle of 2, and Math with its 191 gets none.
    t.r.setFixedWidth(1100);
    t.r.TabWidget()->setCurrentIndex(tab);
    QCOMPARE(t.r.Splitter()->handleWidth(), handle);
  }

  void GraphControlsNeedAFocusedGraph() {
    Ribbon t;
    Listener reset;
    t.Watch(reset, "GUI.MDI.Graph 1.Reset zoom");
    // Graph 1 is focused first and then loses the focus, so the ribbon has a former graph it could
    // wrongly write to.
    t.FocusGraph1();
    t.root.Set(QStringLiteral("GUI.MDI.Focused window"), QStringLiteral("Setup"));
    QVERIFY(!t.Named("SliderLabelHorizontal")->isEnabled());
    t.Named<QCheckBox>("Show value")->click();
    t.Button("Graph", QStringLiteral("Reset\nzoom"))->click();
    // The clicks made while Setup had the focus must not reach Graph 1: its cursor value still
    // reads true and its zoom reset has not fired.
    QVERIFY(t.root.GetBool(QStringLiteral("GUI.MDI.Graph 1.Cursor value")));
    QCOMPARE(reset.m_Fired, 0);
    t.FocusGraph1();
    QVERIFY(t.Named("SliderLabelVertical")->isEnabled());
    t.Named<QCheckBox>("Show Markers")->click();
    QVERIFY(!t.root.GetBool(QStringLiteral("GUI.MDI.Graph 1.Marker enable")));
    // Moved away from 0 so that the reset below has something to put back.
    t.Named<QSlider>("Vertical Slider")->setValue(7);
    t.Button("Graph", QStringLiteral("Reset\nzoom"))->click();
    QCOMPARE(reset.m_Fired, 1);
    QCOMPARE(t.Named<QSlider>("Vertical Slider")->value(), 0);
    t.Unwatch(reset, "GUI.MDI.Graph 1.Reset zoom");
  }

  void FocusCopiesGraphSwitches() {
    Ribbon t;
    // All three are written before the graph takes the focus, so the ribbon has to read them from
    // it at that moment. Axis value 0 stands for Independent.
    t.root.Set(QStringLiteral("GUI.MDI.Graph 1.Vertical Axis"), 0);
    t.root.Set(QStringLiteral("GUI.MDI.Graph 1.Marker enable"), 0);
    t.root.Set(QStringLiteral("GUI.MDI.Graph 1.Invert image"), 1);
    t.FocusGraph1();
    QVERIFY(t.Named<QRadioButton>("Independent")->isChecked());
    QVERIFY(!t.Named<QCheckBox>("Show Markers")->isChecked());
    QVERIFY(t.Named<QCheckBox>("Invert Image")->isChecked());
  }

  // Common sends the position, Independent the step since the last change.
  void VerticalSlider_data() {
    QTest::addColumn<bool>("common");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("sent");
    QTest::newRow("common 0 to 5") << true << 0 << 5 << 5;
    QTest::newRow("independent 3 to 5") << false << 3 << 5 << 2;
    // The step has a sign: from 5 to -2 is -2 - 5 = -7.
    QTest::newRow("independent 5 to -2") << false << 5 << -2 << -7;
  }
  void VerticalSlider() {
    QFETCH(bool, common);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, sent);
    Ribbon t;
    t.FocusGraph1();
    // Chosen before the start value is set, because choosing Independent puts the slider back to
    // 0.
    if (!common)
      t.Named<QRadioButton>("Independent")->click();
    auto* slider = t.Named<QSlider>("Vertical Slider");
    slider->setValue(from);
    // Made after the start value, so that only the change under test is counted.
    QSignalSpy spy(&t.r, &TopMenu::SigVerticalPos);
    slider->setValue(to);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), sent);
  }

  void ResetSilencesOneVerticalChange() {
    Ribbon t;
    t.FocusGraph1();
    auto* slider = t.Named<QSlider>("Vertical Slider");
    slider->setValue(7);
    QSignalSpy vertical(&t.r, &TopMenu::SigVerticalPos);
    QSignalSpy horizontal(&t.r, &TopMenu::SigHorizontalPos);
    // The other sliders need a value to return from, since a slider that does not change sends
    // nothing. This move is already recorded: the horizontal spy sees the 3 here and the 0 of the
    // reset, two in all.
    for (QSlider* s : t.r.findChildren<QSlider*>())
      if (s != slider)
        s->setValue(3);
    t.r.OnResetPos();
    QCOMPARE(vertical.count(), 0);
    QCOMPARE(horizontal.count(), 2);
    QCOMPARE(horizontal.at(1).at(0).toInt(), 0);
    // The silence covers the reset alone: the next move is sent again, and in Common mode as the
    // position, 1.
    slider->setValue(1);
    QCOMPARE(vertical.count(), 1);
    QCOMPARE(vertical.at(0).at(0).toInt(), 1);
  }

  void StepButtonsStopAtTheEnds() {
    Ribbon t;
    auto* slider = t.Named<QSlider>("Vertical Slider");
    const auto steps = t.Named<QWidget>("Graph")->findChildren<QToolButton*>();
    QList<QToolButton*> small;
    // The step buttons have neither text nor a name to go by, so they are what remains without the
    // labelled ones and the scroll button. They are told apart only by their place in the list, so
    // a button added to the page can shift them.
    for (QToolButton* b : steps)
      if (b->text().isEmpty() && b->objectName() != QLatin1String("TopMenuScroll"))
        small << b;
    QCOMPARE(small.size(), 4); // horizontal -, +, vertical -, +
    // The ends are 40 and -40: a step beyond leaves the value alone. The last click, from -40 to
    // -39, shows that the button does step when there is room.
    slider->setValue(40);
    small[3]->click();
    QCOMPARE(slider->value(), 40);
    slider->setValue(-40);
    small[2]->click();
    QCOMPARE(slider->value(), -40);
    small[3]->click();
    QCOMPARE(slider->value(), -39);
  }

  void IndependentWritesAndResets() {
    Ribbon t;
    t.FocusGraph1();
    t.Named<QSlider>("Vertical Slider")->setValue(4);
    // Choosing Independent does two things: it writes 0 to the focused graph's axis and returns
    // the slider from 4 to 0.
    t.Named<QRadioButton>("Independent")->click();
    QCOMPARE(t.root.GetInt(QStringLiteral("GUI.MDI.Graph 1.Vertical Axis")), 0);
    QCOMPARE(t.Named<QSlider>("Vertical Slider")->value(), 0);
  }

  void AboutBox() {
    Ribbon t;
    // Has to exist before the click: the text is compared as soon as click() returns, so it must
    // be taken while the box is open.
    DialogWatcher watcher;
    t.Button("Utility", QStringLiteral("About"))->click();
    QCOMPARE(watcher.m_Texts.size(), 1);
    const QStringList lines = watcher.m_Texts[0].split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 5);
    // Of the first line only the end is compared; the other four must match in full.
    QVERIFY(lines[0].endsWith(QLatin1String(" ondrel")));
    // The API revision is asked of the library at run time, while the other three are fixed here
    // and must change with the program.
    QCOMPARE(lines.mid(1),
             QStringList({"Software Revision : 1.1.0", "Setup Revision : 1.0",
                          "API Revision : " + QString::number(ZYNAPI_GetRevision()), "Build Number : 1228"}));
  }

  void PreferencesRunModallyHelpDoesNothing() {
    Ribbon t;
    DialogWatcher watcher;
    t.Button("Utility", QStringLiteral("Help"))->click();
    QVERIFY(watcher.m_Titles.isEmpty());
    t.Button("Utility", QStringLiteral("Preferences"))->click();
    // One dialog was seen, and its title is empty.
    QCOMPARE(watcher.m_Titles, QStringList({QString()}));
    QVERIFY(!t.r.Preference()->isVisible());
  }

  void PreferenceSwitches() {
    Ribbon t;
    CPreference* p = t.r.Preference();
    // The dialog is itself a bag in the tree and has a path of its own.
    QCOMPARE(p->Path(), QStringLiteral("GUI.Menu.Preference"));
    // The switch starts on, so one click turns it off.
    p->ShowTypeCheck()->click();
    QVERIFY(!t.root.GetBool(QStringLiteral("GUI.MDI.Setup.Show property type")));
    t.root.Set(QStringLiteral("GUI.MDI.Fixed Scale Division"), 1);
    QVERIFY(p->FixedScaleCheck()->isChecked());
  }

  void PreferenceButtons_data() {
    QTest::addColumn<bool>("reset");
    QTest::newRow("Reset") << true;
    QTest::newRow("Close") << false;
  }
  void PreferenceButtons() {
    QFETCH(bool, reset);
    Ribbon t;
    CPreference* p = t.r.Preference();
    // Both switches are moved away from what Reset restores, so the two buttons give opposite
    // results for each.
    t.root.Set(QStringLiteral("GUI.MDI.Setup.Show property type"), 0);
    t.root.Set(QStringLiteral("GUI.MDI.Fixed Scale Division"), 1);
    // exec() does not return until the dialog closes, so the click is queued beforehand and runs
    // once the dialog's own event loop turns.
    QTimer::singleShot(0, p, [p, reset]() { (reset ? p->ResetButton() : p->CloseButton())->click(); });
    QCOMPARE(p->exec(), int(QDialog::Accepted));
    // Reset brings back true here and false for the fixed scale; Close keeps the 0 and 1 written
    // above. That is why the row's flag serves as the expected value.
    QCOMPARE(t.root.GetBool(QStringLiteral("GUI.MDI.Setup.Show property type")), reset);
    QCOMPARE(t.root.GetBool(QStringLiteral("GUI.MDI.Fixed Scale Division")), !reset);
    QCOMPARE(p->ShowTypeCheck()->isChecked(), reset);
  }
};

// Creates the application object, which has to exist before the first widget is built.
QTEST_MAIN(RibbonTest)
#include "ribbon_test.moc"
