// The setup diagram and the channel preview in the program as main starts
// it with the shipped hierarchy: Digitizer1's first channel, a "Scale"
// change while the acquisition runs, and the views cleared while "Find
// device" replaces the digitizers.
#include <HangBound.h>
#include <ShippedProgram.h>
#include <SimulatedBoard.h>

#include <acquisition/CChannel.h>
#include <acquisition/CDigitizer.h>
#include <acquisition/CTrigChannelSource.h>
#include <acquisition/CTrigger.h>
#include <views/CChannelImage.h>
#include <views/CFunctionDiagrams.h>
#include <views/CSetupDiagram.h>

#include <QComboBox>
#include <QElapsedTimer>
#include <QtTest>

#include <memory>

namespace {

struct Program : ShippedProgram {
  Program() : ShippedProgram(QStringLiteral(ONDREL_HIERARCHY_FILE)) {}
  CDigitizer* Digitizer1() {
    return dynamic_cast<CDigitizer*>(Root().GetObject(QStringLiteral("Acquisition.Digitizer1")));
  }
  CChannel* Channel1() {
    CDigitizer* d = Digitizer1();
    return d && !d->m_vecChannel.empty() ? d->m_vecChannel[0] : nullptr;
  }
};

CPropertyWidget* WidgetOf(CSetupDiagram& view, ISBag& bag, const char* name) {
  return view.Shown() ? view.Shown()->Frame()->Widget(bag.GetProperty(QLatin1String(name))) : nullptr;
}

} // namespace

class SetupDiagramProgramTest : public QObject {
  Q_OBJECT
private slots:
  // The write takes the setup lock, and the scale's reaction asks the
  // worker for the input range: nothing may wait for the worker while the
  // lock is held, even while the acquisition runs. The shipped boards have
  // one scale each; a classic board with several stands beside them.
  void ScaleWhileRunningReturnsAtOnce() {
    Program p;
    ZYNdescriptor record = SimulatedBoard(QStringLiteral("ZYN6"), 8);
    // After the shipped digitizers.
    const int shipped = p.m_Acq->GetInt(QStringLiteral("Num digitizer"));
    record.m_DeviceNumber = shipped + 1;
    record.m_SerialNumber = QStringLiteral("SIM-%1").arg(shipped + 1, 4, 10, QLatin1Char('0'));
    CDigitizer* board = p.m_Acq->AddDigitizer(&record, shipped + 1, shipped, nullptr);
    QVERIFY(board);
    CChannel* channel = board->m_vecChannel.at(0);
    QVERIFY(channel->GetProperty(QStringLiteral("Actual scale")));
    CSetupDiagram view;
    view.ShowBag(channel);
    CPropertyWidget* scale = WidgetOf(view, *channel, "Scale");
    QVERIFY(scale);
    auto* combo = qobject_cast<QComboBox*>(scale->Editor());
    QVERIFY(combo && combo->count() > 1);
    QSignalSpy asked(p.m_Acq, &CAcquisition::SigSetInputRange);
    p.m_Acq->m_Start.Set();
    QVERIFY(QTest::qWaitFor([&] { return p.m_Acq->State() != AcqStopped; }, ShippedProgram::kProgramWaitMs));
    const double before = channel->GetDbl(QStringLiteral("Scale dbl"));
    QElapsedTimer clock;
    clock.start();
    combo->setCurrentIndex(1);
    QVERIFY2(clock.elapsed() < ShippedProgram::kProgramWaitMs, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(channel->GetDbl(QStringLiteral("Scale dbl")) != before);
    QCOMPARE(asked.count(), 1);
    CReadWriteLock* lock = board->GetSetupLock();
    QVERIFY(QTest::qWaitFor(
        [&] {
          if (!lock->TryLockForWrite())
            return false;
          lock->UnlockWrite();
          return true;
        },
        ondreltest::kHungMs));
    p.m_Acq->m_Stop.Set();
    QVERIFY(p.RestsStopped());
    view.ClearAll();
    p.m_Acq->RemoveDigitizer(board, true);
  }

  // Sources added to the tree reach a shown trigger diagram through the
  // root once the hierarchy exists; before, only a new choice shows them.
  void TriggerSourcesThroughTheRoot() {
    Program p;
    ZYNdescriptor record = SimulatedBoard(QStringLiteral("ZYN19DC"), 4, QString(), QStringLiteral("FWKLA"), 1);
    // After the shipped digitizers.
    const int shipped = p.m_Acq->GetInt(QStringLiteral("Num digitizer"));
    record.m_DeviceNumber = shipped + 1;
    record.m_SerialNumber = QStringLiteral("SIM-%1").arg(shipped + 1, 4, 10, QLatin1Char('0'));
    CDigitizer* board = p.m_Acq->AddDigitizer(&record, shipped + 1, shipped, nullptr);
    QVERIFY(board && board->m_pTrigger);
    board->ConnectSignals();
    CTrigger& trigger = *board->m_pTrigger;
    board->m_OperatingMode.SetItemFlag(1, 0);
    board->m_OperatingMode.SetValue(QStringLiteral("Streaming"));
    trigger.m_Input.SetValue(QStringLiteral("Channel"));
    ISBag* page = p.Root().GetObject(QStringLiteral("GUI.MDI.Setup"));
    QVERIFY(page);
    CSetupDiagram view;
    auto* setup = dynamic_cast<SBag<ISBag, IBag>*>(page);
    QVERIFY(setup);
    // The page holds a diagram of its own under the same name.
    view.SetName(QStringLiteral("HostedDiagram"));
    QCOMPARE(setup->InsertObject(&view, -1), 0);
    view.ShowBag(&trigger);
    QCOMPARE(view.Shown()->Frame()->ImagePath(), QStringLiteral(":/Resources/TriggerDiagramZYN19DC_4.jpg"));
    CTrigChannelSource* c = trigger.m_vecChannelSources.at(2);
    trigger.m_Mode.SetValue(QStringLiteral("Level"));
    QVERIFY(!view.Shown()->Frame()->Widget(&c->m_Enable));
    view.ShowBag(&trigger);
    QVERIFY(view.Shown()->Frame()->Widget(&c->m_Enable));
    trigger.m_Mode.SetValue(QStringLiteral("Edge"));
    view.ShowBag(&trigger);
    view.OnHierarchyCreated();
    trigger.m_Mode.SetValue(QStringLiteral("Level"));
    QVERIFY(view.Shown()->Frame()->Widget(&c->m_Enable));
    QCOMPARE(view.Shown()->Frame()->Widget(&c->m_Level)->geometry(), QRect(180, 363, 50, 44));
    view.ClearAll();
    trigger.m_Mode.SetValue(QStringLiteral("Edge"));
    trigger.m_Mode.SetValue(QStringLiteral("Level"));
    setup->RemoveObject(&view);
    p.m_Acq->RemoveDigitizer(board, true);
  }

  // Digitizer1's first channel on its diagram, edited there. Cleared before
  // "Find device" replaces the digitizers (no boards: the simulator's
  // again), the views touch nothing of the old ones when they are painted
  // and clicked; destroyed after the new bags, they leave nothing behind.
  void Digitizer1ChannelThroughReplacement() {
    Program p;
    auto view = std::make_unique<CSetupDiagram>();
    auto preview = std::make_unique<CChannelImage>(QStringLiteral("ChannelImage"));
    CChannel* channel = p.Channel1();
    QVERIFY(channel);
    view->ShowBag(channel);
    preview->SetBag(channel);
    QVERIFY(qobject_cast<CChannelDiagram*>(view->Shown()));
    QCOMPARE(view->Shown()->Frame()->ImagePath(), QStringLiteral(":/Resources/ChannelDiagramZYNB.jpg"));
    CPropertyWidget* name = WidgetOf(*view, *channel, "Name");
    CPropertyWidget* offset = WidgetOf(*view, *channel, "DC offset");
    QVERIFY(name && offset);
    // In their places' rows; a caption wider than a place before them may
    // have moved them right.
    QCOMPARE(name->Place(), QRect(175, 235, 95, 44));
    QCOMPARE(offset->Place(), QRect(530, 340, 125, 44));
    QCOMPARE(name->geometry().top(), 235);
    QVERIFY(name->geometry().left() >= 175 && name->geometry().width() >= 95);
    QCOMPARE(offset->geometry().top(), 340);
    auto* edit = qobject_cast<CLineEdit*>(name->Editor());
    QVERIFY(edit);
    edit->setText(QStringLiteral("Probe"));
    emit edit->editingFinished();
    QCOMPARE(channel->GetString(QStringLiteral("Name")), QStringLiteral("Probe"));
    view->show();
    preview->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    const int boxes = p.m_App->m_Simulator.m_Texts.size();
    view->ClearAll();
    preview->ClearBag();
    p.m_Acq->m_FindDevice.Set();
    QVERIFY(QTest::qWaitFor([&] { return p.m_App->m_Simulator.m_Texts.size() > boxes; }, ShippedProgram::kProgramWaitMs));
    QVERIFY(p.RestsStopped());
    QVERIFY(p.Channel1());
    view->repaint();
    preview->repaint();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 250));
    QTest::mouseClick(preview.get(), Qt::LeftButton);
    // The new channel shows and edits as the old one did.
    view->ShowBag(p.Channel1());
    preview->SetBag(p.Channel1());
    name = WidgetOf(*view, *p.Channel1(), "Name");
    QVERIFY(name);
    QTest::mouseClick(name->Editor(), Qt::LeftButton);
    view->repaint();
    // Destroyed before its bags: the new channel's changes reach nothing.
    preview.reset();
    p.Channel1()->GetProperty(QStringLiteral("DC offset"))->SetValue(0.05);
    // And after them.
    p.m_App.reset();
    view->repaint();
    view.reset();
  }
};

QTEST_MAIN(SetupDiagramProgramTest)
#include "setup_diagram_program_test.moc"
