// Memory nodes and their manager: names and places, removal, the file path
// that asks for a load, and a reload that leaves one current result which
// the graphs follow.
#include <LogTree.h>
#include <OndrelFixture.h>

#include <acquisition/CAcquisition.h>
#include <data/CBinaryData.h>
#include <data/CMemory.h>
#include <data/CMemoryManager.h>
#include <data/CShortResult.h>
#include <graphs/CGraph.h>
#include <graphs/CGraphList.h>
#include <graphs/GraphView.h>
#include <math/CMath.h>
#include <math/CMathManager.h>
#include <math/CMeasure.h>
#include <math/CMeasureManager.h>
#include <shell/CMDIMgr.h>

#include <QFile>
#include <QTemporaryDir>

#include <QSignalSpy>
#include <QtTest>

namespace {

QStringList Children(ISBag& bag) {
  QStringList names;
  for (int i = 0; i < bag.NumObjects(); ++i)
    names << bag.Object(i)->Name();
  return names;
}

// A manager under a root with a log.
struct Memories {
  LogTree tree;
  CMemoryManager manager{nullptr};
  Memories() { tree.Root().InsertObject(&manager, -1); }
  ~Memories() { tree.Root().RemoveObject(&manager); }
};

void Fill(CShortResult& result, const std::vector<int16_t>& codes) {
  ResultHeader h;
  h.m_NumSamples = int64_t(codes.size());
  h.m_NumRecords = 1;
  h.m_VerPerCode = 1.0;
  h.m_HorPerSample = 1.0;
  h.m_FrameHorStop = double(codes.size());
  h.m_FrameVerStart = -100;
  h.m_FrameVerStop = 100;
  CWriteLocker hold(&result.Lock());
  result.SetHeader(h);
  result.SetData(codes.data(), 0, int64_t(codes.size()) * 2, nullptr);
  result.SetChanged(true);
}

} // namespace

class MemoryTest : public QObject {
  Q_OBJECT
private slots:
  // Each step adds a name ("" for the next free one) or, with a leading
  // "-", removes one; the bag's order is what numbered names keep.
  void NamesAndPlaces_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("children");
    QTest::newRow("next free names") << QStringList{"", ""} << QStringList{"M1", "M2"};
    QTest::newRow("a freed name is taken again") << QStringList{"", "", "-M1", ""} << QStringList{"M1", "M2"};
    QTest::newRow("beyond the end appends") << QStringList{"", "", "M5"} << QStringList{"M1", "M2", "M5"};
    QTest::newRow("a number inside is put at its place")
        << QStringList{"A", "B", "C", "M2"} << QStringList{"A", "M2", "B", "C"};
    QTest::newRow("negative, zero, no number or too large append")
        << QStringList{"", "M-3", "M0", "X", "M99999999999999999999"}
        << QStringList{"M1", "M-3", "M0", "X", "M99999999999999999999"};
    QTest::newRow("a name in use is the node that has it") << QStringList{"M1", "M1", ""} << QStringList{"M1", "M2"};
  }
  void NamesAndPlaces() {
    QFETCH(QStringList, steps);
    QFETCH(QStringList, children);
    Memories t;
    std::map<QString, CMemory*> made;
    for (const QString& step : steps) {
      if (step.startsWith(QLatin1Char('-'))) {
        t.manager.OnRemoveMemoryNodes({step.mid(1)});
        made.erase(step.mid(1));
        continue;
      }
      CMemory* node = t.manager.AddMemory(step);
      QVERIFY(node);
      if (made.count(node->Name()))
        QCOMPARE(node, made[node->Name()]);
      made[node->Name()] = node;
    }
    QCOMPARE(Children(t.manager), children);
    QStringList names;
    t.manager.GetMemoryNames(&names);
    children.sort();
    QCOMPARE(names, children);
  }

  // k nodes restored by name as a setup load makes them, then k + 1 files
  // opened: each file gets a node of its own under a new name, and the
  // restored nodes keep their files.
  void FilesOpenedAfterASetupLoadTakeNewNames_data() {
    QTest::addColumn<int>("k");
    QTest::newRow("one") << 1;
    QTest::newRow("three") << 3;
    QTest::newRow("nineteen") << 19;
  }
  void FilesOpenedAfterASetupLoadTakeNewNames() {
    QFETCH(int, k);
    Memories t;
    QObject scope; // the connection below ends before the manager goes
    QObject::connect(&t.manager, &CMemoryManager::SigReadFile, &scope, [](QString, CMemory*) { return 0; });
    std::vector<CMemory*> restored;
    for (int i = 1; i <= k; ++i) {
      restored.push_back(t.manager.AddMemory(QStringLiteral("M%1").arg(i)));
      restored.back()->m_FilePath.SetValue(QStringLiteral("/saved/%1.bin").arg(i));
    }
    std::vector<CMemory*> opened;
    for (int i = 1; i <= k + 1; ++i)
      opened.push_back(t.manager.AddMemoryForFile(QStringLiteral("/opened/%1.bin").arg(i)));
    QStringList expected;
    for (int i = 1; i <= 2 * k + 1; ++i)
      expected << QStringLiteral("M%1").arg(i);
    QCOMPARE(Children(t.manager), expected);
    for (int i = 0; i < k; ++i) {
      QCOMPARE(t.manager.Object(i), static_cast<ISBag*>(restored[size_t(i)]));
      QCOMPARE(restored[size_t(i)]->m_FilePath.Value(), QStringLiteral("/saved/%1.bin").arg(i + 1));
    }
    for (int i = 0; i <= k; ++i) {
      QCOMPARE(opened[size_t(i)]->Name(), QStringLiteral("M%1").arg(k + 1 + i));
      QCOMPARE(opened[size_t(i)]->m_FilePath.Value(), QStringLiteral("/opened/%1.bin").arg(i + 1));
    }
    QCOMPARE(t.tree.LinesOf(QStringLiteral("Memory")).size(), k + 1);
  }

  void RemovesByPathOrNameAndLogsEveryName() {
    Memories t;
    QObject scope; // the connections below end before the manager goes
    t.manager.AddMemory(QString());
    t.manager.AddMemory(QString());
    std::vector<ISBag*> before;
    QObject::connect(&t.manager, &CMemoryManager::SigBagBeforeRemove, &scope, [&](ISBag* bag) { before.push_back(bag); });
    QSignalSpy removed(&t.manager, &CMemoryManager::SigBagRemoved);
    t.manager.OnRemoveMemoryNodes({"Memory.M1", "M2", "M7"});
    QCOMPARE(Children(t.manager), QStringList());
    QCOMPARE(int(before.size()), 2);
    QCOMPARE(removed.count(), 2);
    QCOMPARE(removed.at(0).at(0).toString(), QStringLiteral("Memory.M1"));
    QCOMPARE(removed.at(1).at(0).toString(), QStringLiteral("Memory.M2"));
    QCOMPARE(t.tree.LinesOf(QStringLiteral("Memory")),
             QStringList({"1|Memory|Node removed|M1", "1|Memory|Node removed|M2", "1|Memory|Node removed|M7"}));
  }

  void NodesStillHeldAreAnnouncedAsTheManagerGoes() {
    LogTree tree;
    auto manager = std::make_unique<CMemoryManager>(nullptr);
    tree.Root().InsertObject(manager.get(), -1);
    manager->AddMemory(QString());
    manager->AddMemory(QString())->NewResult(0);
    QStringList removed;
    QObject::connect(manager.get(), &CMemoryManager::SigBagRemoved, [&](QString path) { removed << path; });
    tree.Root().RemoveObject(manager.get());
    manager.reset();
    QCOMPARE(removed, QStringList({"M1", "M2"}));
  }

  void FilePathAsksOnceForTheLoadAndBecomesDefault() {
    Memories t;
    QObject scope; // the connections below end before the manager goes
    QString asked;
    CMemory* target = nullptr;
    int calls = 0;
    QObject::connect(&t.manager, &CMemoryManager::SigReadFile, &scope, [&](QString file, CMemory* memory) {
      ++calls;
      asked = file;
      target = memory;
      return 1;
    });
    CMemory* node = t.manager.AddMemoryForFile(QStringLiteral("/data/one.csv"));
    QVERIFY(node);
    QCOMPARE(calls, 1);
    QCOMPARE(asked, QStringLiteral("/data/one.csv"));
    QCOMPARE(target, node);
    QCOMPARE(node->m_FilePath.DefaultValueStr(false), QStringLiteral("/data/one.csv"));
    QCOMPARE(int(emit node->SigReadFile(QStringLiteral("x"), node)), 1);
    node->m_Status.SetValue(QStringLiteral("Failed to load"));
    QCOMPARE(node->m_Status.DefaultValueStr(false), QStringLiteral("Failed to load"));
    QCOMPARE(calls, 2);
    QCOMPARE(t.tree.LinesOf(QStringLiteral("Memory")), QStringList({"1|Memory|Node Added|/data/one.csv"}));
  }

  // A node has no result until the first; a second replaces it, announced,
  // so that "Memory.M1.Result" is the current one.
  void NewResultReplacesTheOneBefore() {
    Memories t;
    QObject scope; // the connections below end before the manager goes
    CMemory* node = t.manager.AddMemory(QStringLiteral("M1"));
    QCOMPARE(node->NumResult(), 1);
    QVERIFY(!node->Result(0));
    QCOMPARE(qobject_cast<IResultContainer*>(node), static_cast<IResultContainer*>(node));
    CResult* first = node->NewResult(0);
    QVERIFY(dynamic_cast<CShortResult*>(first));
    std::vector<ISBag*> before;
    QObject::connect(&t.manager, &CMemoryManager::SigBagBeforeRemove, &scope, [&](ISBag* bag) {
      before.push_back(bag);
      QCOMPARE(bag->Path(), QStringLiteral("Memory.M1.Result"));
    });
    QSignalSpy removed(&t.manager, &CMemoryManager::SigBagRemoved);
    CResult* second = node->NewResult(1);
    QCOMPARE(before, std::vector<ISBag*>{first});
    QCOMPARE(removed.at(0).at(0).toString(), QStringLiteral("Memory.M1.Result"));
    QCOMPARE(Children(*node), QStringList({"Result"}));
    QCOMPARE(node->Result(5), second);
    QCOMPARE(t.tree.Root().GetObject(QStringLiteral("Memory.M1.Result")), static_cast<ISBag*>(second));
    QVERIFY(!node->NewResult(2));
    QCOMPARE(node->Result(0), second);
  }

  // The file path set again loads again: one result, the file's codes.
  void ReloadThroughTheReader() {
    Memories t;
    QObject scope; // the connections below end before the manager goes
    CBinaryData reader;
    QObject::connect(&t.manager, &CMemoryManager::SigReadFile, &scope,
                     [&](QString file, CMemory* memory) { return reader.ReadData(file, memory); });
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a.bin")), b = dir.filePath(QStringLiteral("b.bin"));
    for (const auto& file : {std::make_pair(a, QByteArray("\1\0\2\0", 4)), std::make_pair(b, QByteArray("\7\0", 2))}) {
      QFile f(file.first);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(file.second);
    }
    CMemory* node = t.manager.AddMemoryForFile(a);
    QCOMPARE(dynamic_cast<CShortResult*>(node->Result(0))->Samples(), std::vector<int16_t>({1, 2}));
    node->m_FilePath.SetValue(b);
    QCOMPARE(Children(*node), QStringList({"Result"}));
    auto* now = dynamic_cast<CShortResult*>(t.tree.Root().GetObject(QStringLiteral("Memory.M1.Result")));
    QCOMPARE(now, node->Result(0));
    QCOMPARE(now->Samples(), std::vector<int16_t>({7}));
  }

  // A graph that views a memory shows what the memory holds after it was
  // loaded again.
  void GraphFollowsAReloadedMemory() {
    OndrelFixture app;
    emit app.Root().Acquisition()->SigHardwareDetected();
    auto* memories = dynamic_cast<CMemoryManager*>(app.Root().GetObject(QStringLiteral("Memory")));
    QVERIFY(memories);
    CMemory* node = memories->AddMemory(QStringLiteral("M1"));
    Fill(*dynamic_cast<CShortResult*>(node->NewResult(0)), {1, 2, 3, 4});
    memories->AnnounceMemory(node);
    auto* graph = qobject_cast<CGraph*>(app.Gui().MdiManager()->GetWindowWidget(2));
    QVERIFY(graph);
    graph->OnAddView(QStringLiteral("Memory.M1"), QString(), QString());
    QCOMPARE(graph->ViewCount(), 1);
    auto* view = dynamic_cast<CView*>(graph->Object(QStringLiteral("View1")));
    QVERIFY(view);

    Fill(*dynamic_cast<CShortResult*>(node->NewResult(0)), {-7, -8, -9});
    memories->AnnounceMemory(node);
    const auto& curve = graph->Plot()->Trace(view)->curve;
    QCOMPARE(int(curve.dataSize()), 3);
    QCOMPARE(curve.sample(2).y(), -9.0);
    memories->OnRemoveMemoryNodes({"M1"});
  }

  // M1 file A, M2 file B with a math node and a measurement on M2: M2
  // deleted, file C opened. C does not take the name the two still give
  // their source, so neither shows C's data; a name nothing names any more
  // is free again. The measurement says at once that its source went, and
  // the math node's view stays with that word on its row.
  void WhatNamedADeletedMemoryTakesNoOtherFile() {
    OndrelFixture app;
    emit app.Root().Acquisition()->SigHardwareDetected();
    auto* memories = dynamic_cast<CMemoryManager*>(app.Root().GetObject(QStringLiteral("Memory")));
    auto* math = dynamic_cast<CMathManager*>(app.Root().GetObject(QStringLiteral("Math")));
    auto* measures = dynamic_cast<CMeasureManager*>(app.Root().GetObject(QStringLiteral("Measure")));
    QVERIFY(memories && math && measures);
    QTemporaryDir dir;
    auto file = [&](const char* name, const std::vector<int16_t>& codes) {
      const QString path = dir.filePath(QLatin1String(name));
      QFile f(path);
      if (f.open(QIODevice::WriteOnly))
        f.write(reinterpret_cast<const char*>(codes.data()), qint64(codes.size() * 2));
      return path;
    };
    const std::vector<int16_t> b{5, 6, 7, 8}, c{-300, 400, -500, 600, 700};
    QCOMPARE(memories->AddMemoryForFile(file("a.bin", {1, 2, 3}))->Name(), QStringLiteral("M1"));
    QCOMPARE(memories->AddMemoryForFile(file("b.bin", b))->Name(), QStringLiteral("M2"));
    CMath* node = math->AddMath();
    node->m_Operator.SetValue(QStringLiteral("Record selector"));
    node->m_Source.SetValue(QStringLiteral("Memory.M2"));
    CMeasure* codes = measures->AddMeasure(QString());
    codes->m_Source.SetValue(QStringLiteral("Memory.M2"));
    auto* selected = dynamic_cast<CShortResult*>(node->Result(0));
    QVERIFY(selected);
    QCOMPARE(selected->Samples(), b);
    const QString measured = codes->Result().m_Value.ValueStr(false);
    QVERIFY2(measured.contains(QLatin1String("(5 -> 8)")), qPrintable(measured));
    auto* graph = qobject_cast<CGraph*>(app.Gui().MdiManager()->GetWindowWidget(2));
    QVERIFY(graph);
    graph->List()->RemoveAllViews();
    graph->OnAddView(QStringLiteral("Math.F1"));
    auto* view = dynamic_cast<CView*>(graph->Object(QStringLiteral("View1")));
    QVERIFY(view && graph->Plot()->Trace(view));
    // The view's row, below the list's header row.
    QTableWidgetItem* row = graph->List()->item(1, 1);
    QVERIFY(row);
    QCOMPARE(row->toolTip(), QString());

    // As the tree removes it: its views first.
    app.Gui().MdiManager()->OnRemoveNodes({"Memory.M2"});
    memories->OnRemoveMemoryNodes({"Memory.M2"});
    QCOMPARE(codes->Result().m_Status.ValueStr(false), QStringLiteral("Source is not Available."));
    QCOMPARE(codes->Result().m_Value.ValueStr(false), QString());
    QVERIFY(graph->Plot()->Trace(view));
    QCOMPARE(row->toolTip(), QStringLiteral("Source is not Available."));
    CMemory* opened = memories->AddMemoryForFile(file("c.bin", c));
    QCOMPARE(opened->Name(), QStringLiteral("M3"));
    QCOMPARE(dynamic_cast<CShortResult*>(opened->Result(0))->Samples(), c);
    QVERIFY(selected->Samples() != c);
    QVERIFY(!codes->Result().m_Value.ValueStr(false).contains(QLatin1String("-300")));
    QCOMPARE(node->m_Source.ValueStr(false), QStringLiteral("Memory.M2"));

    // Nothing names M2 any more: the next file takes it.
    node->m_Source.SetValue(QStringLiteral("Memory.M1"));
    codes->m_Source.SetValue(QStringLiteral("Memory.M1"));
    QCOMPARE(memories->AddMemoryForFile(file("d.bin", {9}))->Name(), QStringLiteral("M2"));
    memories->OnRemoveMemoryNodes({"M1", "M2", "M3"});
  }
};

QTEST_MAIN(MemoryTest)
#include "memory_test.moc"
