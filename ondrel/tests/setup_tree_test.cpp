// The setup tree as the program builds it in simulator mode from the
// shipped device-hierarchy file: every bag in its place, and the bags'
// announcements reaching the root.
#include <BagChecks.h>
#include <OndrelFixture.h>
#include <ShippedProgram.h>

#include <acquisition/CAcquisition.h>
#include <acquisition/CChannel.h>
#include <acquisition/CChannelTrigger.h>
#include <acquisition/CDBS.h>
#include <acquisition/CDigitizer.h>
#include <acquisition/CUserLogicFilter.h>

#include <QtTest>

// Builds the shipped program once without hardware and checks the resulting tree from the top
// down. It first looks at the bags under Digitizer1, then works through each of its channels,
// changing trigger, DBS and filter settings and counting the reload signals that arrive at the
// root. Last come values read by their full path, some of them from Digitizer2. The steps share
// one program, so later checks see the settings made by earlier ones.
class SetupTreeTest : public QObject {
  Q_OBJECT
private slots:
  void SimulatedBoards() {
    ShippedProgram program(QStringLiteral(ONDREL_HIERARCHY_FILE));
    QVERIFY(program.m_App);
    OndrelFixture& app = *program.m_App;
    QCOMPARE(app.m_Simulator.m_Texts, QStringList({"No hardware detected. Starting simulator mode."}));
    auto* d = dynamic_cast<CDigitizer*>(app.Root().GetObject(QStringLiteral("Acquisition.Digitizer1")));
    QVERIFY(d);
    const QStringList children = ChildNames(*d);
    for (const char* name : {"Event Source", "Functions", "Port"})
      QVERIFY2(children.contains(QLatin1String(name)), name);
    QVERIFY(!children.contains(QStringLiteral("Trigger")));
    // Whole lists are compared here, so an extra bag or another order fails too, unlike the
    // contains checks above.
    QCOMPARE(ChildNames(*d->GetObject(QStringLiteral("Event Source"))),
             QStringList({"A", "B", "Periodic", "TRIG", "SYNC"}));
    QCOMPARE(ChildNames(*d->GetObject(QStringLiteral("Port"))), QStringList({"GPIOA", "SYNC", "TRIG", "CLK"}));
    int reloads = 0;
    connect(&app.Root(), &CMainApplication::SigReloadTable, this, [&](ISProperty*) { ++reloads; });
    for (const char* name : {"A", "B"}) {
      auto* channel = dynamic_cast<CChannel*>(d->GetObject(QLatin1String(name)));
      QVERIFY2(channel, name);
      for (const char* bag : {"Trigger", "DBS", "User Logic Filter"})
        QVERIFY2(channel->GetObject(QLatin1String(bag)), bag);
      QVERIFY(channel->m_pDBS && channel->m_pUserLogicFilter && channel->m_pTrigger);
      // The parameter-structure boards choose a trigger per channel.
      CChannelTrigger& t = *channel->m_pTrigger;
      QCOMPARE(t.m_EventSelection.NumItem(), 6);
      // The edge depends on the selected event: "TRIG" accepts "Both", and going over to
      // "Software" brings it back to "Rising".
      t.m_EventSelection.SetValue(QStringLiteral("TRIG"));
      t.m_Edge.SetValue(QStringLiteral("Both"));
      QCOMPARE(t.m_Edge.ValueStr(false), QStringLiteral("Both"));
      t.m_EventSelection.SetValue(QStringLiteral("Software"));
      QCOMPARE(t.m_Edge.ValueStr(false), QStringLiteral("Rising"));
      // Counted afresh for each channel and after the trigger changes, so that only the two
      // enables below count: one reload each.
      const int before = reloads;
      channel->m_pDBS->m_Enable.SetValue(true);
      channel->m_pUserLogicFilter->m_pEnable->SetValue(true);
      QCOMPARE(reloads, before + 2);
    }
    // The instances run on across the channels, two apiece: A has 0 and 1, B has 2 and 3.
    QCOMPARE(app.Root().GetString(QStringLiteral("Acquisition.Digitizer1.A.DBS.DBS instance")), QStringLiteral("0,1"));
    QCOMPARE(app.Root().GetString(QStringLiteral("Acquisition.Digitizer1.B.DBS.DBS instance")), QStringLiteral("2,3"));
    QCOMPARE(app.Root().GetString(QStringLiteral("Acquisition.Digitizer2.Port.GPIOA.Impedance")),
             QStringLiteral("High"));
    QCOMPARE(app.Root().GetString(QStringLiteral("Acquisition.Digitizer2.Functions.Pulse generator 4.Pulse len")),
             QStringLiteral("16"));
  }
};

QTEST_MAIN(SetupTreeTest)
#include "setup_tree_test.moc"
