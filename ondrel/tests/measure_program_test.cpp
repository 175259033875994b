// The measurement nodes in the program as main starts it: the standard set
// of a tone on the first channel and its FFT node after one acquisition,
// their markers in a graph window, the tone before and after the first
// setup, and the nodes' requests across "Find device".
#include "ShippedProgram.h"
#include <HangBound.h>

#include <data/CDblResult.h>
#include <graphs/CGraph.h>
#include <graphs/CGraphList.h>
#include <graphs/CView.h>
#include <graphs/GraphView.h>
#include <math/CMath.h>
#include <math/CMathManager.h>
#include <math/CMeasure.h>
#include <math/CMeasureManager.h>

#include <QtTest>

namespace {

CMeasureManager* Manager(CMainApplication& root) {
  return dynamic_cast<CMeasureManager*>(root.GetObject(QStringLiteral("Measure")));
}

CMeasure* Node(CMainApplication& root, const char* name) {
  return dynamic_cast<CMeasure*>(root.GetObject(QStringLiteral("Measure.") + QLatin1String(name)));
}

QString Value(CMeasure* n) { return n ? n->Result().m_Value.ValueStr(false) : QStringLiteral("(gone)"); }

}  // namespace

class MeasureProgramTest : public QObject {
  Q_OBJECT
private slots:
  void StandardSetMeasuresAndMarks() {
    ShippedProgram p(QStringLiteral(ONDREL_HIERARCHY_FILE));
    CMainApplication& root = p.Root();
    auto* math = dynamic_cast<CMathManager*>(root.GetObject(QStringLiteral("Math")));
    QCOMPARE(root.GetPropertyAction(QStringLiteral("Measure.Add all standard"))->Set(), 0);
    QCOMPARE(Manager(root)->NumObjects(), 8);
    QCOMPARE(math->NumObjects(), 1);
    QCOMPARE(math->GetObject(0)->GetString(QStringLiteral("Source")), QStringLiteral("Acquisition.Digitizer1.A"));
    auto* graph = dynamic_cast<CGraph*>(root.GetObject(QStringLiteral("GUI.MDI.Graph 1")));
    QVERIFY(graph);
    graph->List()->RemoveAllViews();
    graph->OnAddView(QStringLiteral("Math.F1"));
    GraphView* plot = graph->Plot();
    const struct {
      const char* node;
      const char* starts;
    } texts[] = {{"P1", "Codes are between("}, {"P2", "DC Power is "}, {"P3", "Range (history): ("},
                 {"P4", "Fund. tone: "},       {"P5", "SFDR "},        {"P6", "SNDR "},
                 {"P7", "THD "},               {"P8", "SNR "}};
    auto measured = [&] {
      for (const auto& t : texts)
        if (!Value(Node(root, t.node)).startsWith(QLatin1String(t.starts)))
          return false;
      return plot->MeasureMarkers().size() == 2;
    };
    p.m_Acq->m_Single.Set();
    QVERIFY2(QTest::qWaitFor(measured, ShippedProgram::kProgramWaitMs), qPrintable(Value(Node(root, "P1")) + " / " + Value(Node(root, "P4"))));
    QVERIFY(p.RestsStopped());
    QVERIFY2(Value(Node(root, "P1")).endsWith(QLatin1String(") Length = 1008")), qPrintable(Value(Node(root, "P1"))));
    for (const auto& t : texts)
      QCOMPARE(Node(root, t.node)->Result().m_Status.ValueStr(false), QString());
    const struct {
      const char* node;
      const char* label;
    } marks[] = {{"P4", "Fund"}, {"P5", "SFDR lim"}};
    for (const auto& m : marks) {
      CMeasure* n = Node(root, m.node);
      QCOMPARE(n->Result().Markers().size(), size_t(1));
      QCOMPARE(n->Result().Markers()[0].m_Label, QLatin1String(m.label));
      QCOMPARE(n->Result().Markers()[0].m_Colour, 0xFF000u);
      const auto at = plot->MeasureMarkers().find(n);
      QVERIFY(at != plot->MeasureMarkers().end() && at->second.marker);
      QVERIFY(at->second.marker->isVisible() && at->second.marker->plot() == plot->Plot());
      QCOMPARE(at->second.marker->xValue(), n->Result().Markers()[0].m_X);
    }
    auto shown = [&](const char* name) {
      const auto at = plot->MeasureMarkers().find(Node(root, name));
      return at != plot->MeasureMarkers().end() && at->second.marker->isVisible();
    };
    // The node's switch, through the graph window, and the window's own.
    QCOMPARE(root.Set(QStringLiteral("Measure.P4.Enable marker"), QStringLiteral("False")), 0);
    QVERIFY(!shown("P4") && shown("P5"));
    QCOMPARE(root.Set(QStringLiteral("Measure.P4.Enable marker"), QStringLiteral("True")), 0);
    QVERIFY(shown("P4"));
    graph->m_MarkerEnable.SetValue(false);
    QVERIFY(!shown("P4") && !shown("P5"));
    graph->m_MarkerEnable.SetValue(true);
    QVERIFY(shown("P4") && shown("P5"));
    // SFDR turned SNR: the markers of its source go at the next update.
    Node(root, "P5")->m_Operator.SetValue(QStringLiteral("SNR"));
    QVERIFY(plot->MeasureMarkers().count(Node(root, "P5")) == 0);
    p.m_Acq->m_Single.Set();
    QVERIFY(QTest::qWaitFor([&] { return shown("P4"); }, ShippedProgram::kProgramWaitMs));
    QVERIFY(p.RestsStopped());
    QCOMPARE(plot->MeasureMarkers().size(), size_t(1));
    // A node that measures what no view shows loses its marker; back on
    // the viewed spectrum, it marks again.
    Node(root, "P4")->m_Source.SetValue(QStringLiteral("Acquisition.Digitizer1.A"));
    QVERIFY(plot->MeasureMarkers().empty());
    Node(root, "P4")->m_Source.SetValue(QStringLiteral("Math.F1"));
    QVERIFY(shown("P4"));
    // A node removed while its view is hidden takes its marker with it.
    CView* view = graph->List()->Views().empty() ? nullptr : graph->List()->Views().begin()->second;
    QVERIFY(view);
    view->m_Enable.SetValue(false);
    Manager(root)->OnRemoveMeasureNodes({QStringLiteral("Measure.P4")});
    QVERIFY(!Node(root, "P4"));
    QVERIFY(plot->MeasureMarkers().empty());
  }

  // The standard set's spectrum node removed ("Remove all"): the nodes on
  // it say so at once; the next node made takes another name, so they
  // read nothing of its data.
  void MeasuresOnARemovedMathNode() {
    ShippedProgram p(QStringLiteral(ONDREL_HIERARCHY_FILE));
    CMainApplication& root = p.Root();
    auto* math = dynamic_cast<CMathManager*>(root.GetObject(QStringLiteral("Math")));
    QVERIFY(math);
    QCOMPARE(root.GetPropertyAction(QStringLiteral("Measure.Add all standard"))->Set(), 0);
    auto* fft = dynamic_cast<CMath*>(root.GetObject(QStringLiteral("Math.F1")));
    QVERIFY(fft);
    QStringList onFft;
    for (int i = 0; i < Manager(root)->NumObjects(); ++i)
      if (Manager(root)->Object(i)->GetString(QStringLiteral("Source")) == QLatin1String("Math.F1"))
        onFft << Manager(root)->Object(i)->Name();
    QCOMPARE(onFft, QStringList({"P2", "P4", "P5", "P6", "P7", "P8"}));
    QVERIFY(p.SingleFor(fft));
    for (const QString& name : onFft)
      QVERIFY2(!Value(Node(root, qPrintable(name))).isEmpty(), qPrintable(name));

    math->m_RemoveAll.Set();
    QCOMPARE(math->NumObjects(), 0);
    auto unbacked = [&] {
      for (const QString& name : onFft) {
        CMeasure* n = Node(root, qPrintable(name));
        if (n->Result().m_Status.ValueStr(false) != QLatin1String("Source is not Available.") || !Value(n).isEmpty())
          return false;
      }
      return true;
    };
    QVERIFY(unbacked());
    math->m_Add.Set();
    auto* added = dynamic_cast<CMath*>(math->Object(0));
    QVERIFY(added);
    QCOMPARE(added->Name(), QStringLiteral("F2"));
    QVERIFY(p.SingleFor(added));
    QVERIFY(unbacked());
    QCOMPARE(Node(root, "P4")->m_Source.ValueStr(false), QStringLiteral("Math.F1"));
  }

  void ToneBeforeAndAfterTheFirstSetup() {
    bool before = false;
    ShippedProgram p(QStringLiteral(ONDREL_HIERARCHY_FILE), false, [&](OndrelFixture& f) {
      CMeasureManager* m = Manager(f.Root());
      m->AddMeasure(QString());
      m->m_StandardTone.SetValue(QStringLiteral("Other"));
      before = !m->SetupLoaded() && m->NumObjects() == 1;
    });
    QVERIFY(before);
    CMeasureManager* m = Manager(p.Root());
    QVERIFY(QTest::qWaitFor([m] { return m->SetupLoaded(); }, ShippedProgram::kProgramWaitMs));
    m->m_StandardTone.SetValue(QStringLiteral("Single"));
    QCOMPARE(m->NumObjects(), 8);
    m->m_StandardTone.SetValue(QStringLiteral("Two"));
    QCOMPARE(m->NumObjects(), 7);
    QCOMPARE(Node(p.Root(), "P4")->m_Operator.ValueStr(false), QStringLiteral("Fund tone1"));
  }

  // With no view anywhere the node is its channel's only consumer: the
  // channel "Find device" makes anew must hear its request.
  void NodesFollowFindDevice() {
    ShippedProgram p(QStringLiteral(ONDREL_HIERARCHY_FILE));
    CMainApplication& root = p.Root();
    const QList<CGraph*> graphs = p.m_App->Gui().findChildren<CGraph*>();
    QVERIFY(!graphs.isEmpty());
    for (CGraph* g : graphs)
      g->List()->RemoveAllViews();
    CMeasure* codes = Manager(root)->AddMeasure(QString());
    QCOMPARE(codes->m_Source.ValueStr(false), QStringLiteral("Acquisition.Digitizer1.A"));
    auto period = [&] {
      auto* r = dynamic_cast<CResult*>(root.GetObject(QStringLiteral("Acquisition.Digitizer1.A.Result")));
      double value = -2;
      int64_t last = 0;
      if (r)
        r->GetUpdatePeriod(value, last);
      return value;
    };
    QCOMPARE(period(), 0.0);
    // The old result's lifetime, not its address: a new result may be made
    // where the old one was.
    auto* before = dynamic_cast<CResult*>(root.GetObject(QStringLiteral("Acquisition.Digitizer1.A.Result")));
    QVERIFY(before);
    const std::weak_ptr<const void> old = before->Lifetime();
    p.m_Acq->m_FindDevice.Set();
    QVERIFY(QTest::qWaitFor(
        [&] {
          ISBag* now = root.GetObject(QStringLiteral("Acquisition.Digitizer1.A.Result"));
          return now && old.expired() && period() == 0.0;
        },
        ondreltest::kHungMs));
    QVERIFY(p.RestsStopped());
    p.m_Acq->m_Single.Set();
    QVERIFY(QTest::qWaitFor([&] { return Value(codes).endsWith(QLatin1String(") Length = 1008")); }, ShippedProgram::kProgramWaitMs));
    QVERIFY(p.RestsStopped());
  }
};

QTEST_MAIN(MeasureProgramTest)
#include "measure_program_test.moc"
