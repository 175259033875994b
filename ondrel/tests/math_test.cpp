// The math manager and its nodes with their operators: naming and order,
// the signals of an operator change, sources that go and come back, rings
// of sources, the average, the record selector and the spectrum.
#include <GraphBench.h>
#include <HangBound.h>
#include <ShippedProgram.h>
#include <graphs/CGraphList.h>
#include <graphs/GraphViewCursor.h>
#include <shell/CMDIMgr.h>

#include <data/CDblResult.h>
#include <data/CShortResult.h>
#include <math/CAverage.h>
#include <math/CFFT.h>
#include <math/CMath.h>
#include <math/CMathManager.h>
#include <math/CMeasure.h>
#include <math/CMeasureManager.h>
#include <math/CRecordSelector.h>
#include <shell/ReadWriteLock.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <qwt_plot_marker.h>
#include <qwt_plot_picker.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

namespace {

struct Bag : SBag<ISBag, IBag> {
  explicit Bag(const QString& name) : SBag(name) {}
};

// A memory-like source: one bag holding one record set of 16-bit codes.
struct Source : SBag<ISBag, IBag>, IResultContainer {
  explicit Source(const QString& name) : SBag(name) { InsertObject(&m_Result, -1); }
  ~Source() override { RemoveObject(&m_Result); }
  int NumResult() override { return 1; }
  CResult* Result(int) override { return &m_Result; }
  void Fill(long samples, int records, double step, int16_t (*code)(long)) {
    ResultHeader h;
    h.m_NumSamples = samples;
    h.m_NumRecords = records;
    h.m_VerPerCode = 1.0;
    h.m_HorPerSample = step;
    m_Result.SetHeader(h);
    for (size_t i = 0; i < m_Result.Samples().size(); ++i)
      m_Result.Samples()[i] = code(long(i));
  }
  CShortResult m_Result;
};

// A root with "Math" and a source "Src"; the application's relay of result
// updates and bag announcements is played by the tree itself.
struct Tree {
  Tree() {
    root.InsertObject(&src, -1);
    root.InsertObject(math.get(), -1);
    QObject::connect(math.get(), &CMathManager::SigBagBeforeRemove, [this](ISBag* b) { Each([b](CMath* n) { n->OnBagBeforeRemove(b); }); });
    QObject::connect(math.get(), &CMathManager::SigBagAdded, [this](ISBag* b) {
      if (auto* node = dynamic_cast<CMath*>(b))
        QObject::connect(node, &CMath::SigResultUpdated, [this](ISBag* r) { Update(r); });
      Each([b](CMath* n) { n->OnBagAdded(b); });
    });
  }
  ~Tree() {
    QObject::disconnect(math.get(), nullptr, nullptr, nullptr);
    root.RemoveObject(math.get());
    math.reset();
    root.RemoveObject(&src);
  }
  template <typename F>
  void Each(F f) {
    for (int i = 0; i < math->NumObjects(); ++i)
      if (auto* n = dynamic_cast<CMath*>(math->GetObject(i)))
        f(n);
  }
  void Update(ISBag* result) {
    ++updates;
    if (updates < 1000)
      Each([result](CMath* n) { n->OnResultUpdated(result); });
  }
  // An empty name asks for the first free one.
  CMath* Node(const QString& source, int kind = 0, const QString& name = QString()) {
    CMath* n = math->AddMath(name);
    n->m_Source.SetValue(source);
    if (kind != 0)
      n->m_Operator.SetValue(kind);
    return n;
  }
  Bag root{QStringLiteral("Root")};
  Source src{QStringLiteral("Src")};
  std::unique_ptr<CMathManager> math = std::make_unique<CMathManager>(nullptr);
  int updates = 0;
};

// A bag with one text property: a measurement's or math node's "Source"
// (a source path), an exporter's, a view's "Source path", or any other.
struct Namer : SBag<ISBag, IBag> {
  Namer(const char* property, const char* value, int flags) : SBag(QStringLiteral("Namer")) {
    InitializeProperty(m_Text, QLatin1String(property), QLatin1String(value), flags);
  }
  SPropertyStr m_Text;
};

QStringList Names(CMathManager& m) {
  QStringList names;
  for (int i = 0; i < m.NumObjects(); ++i)
    names << m.GetObject(i)->Name();
  return names;
}

bool WriteDoubles(const QString& path, const std::vector<double>& v) {
  QFile f(path);
  const qint64 bytes = qint64(v.size() * sizeof(double));
  return f.open(QIODevice::WriteOnly) && f.write(reinterpret_cast<const char*>(v.data()), bytes) == bytes;
}

CShortResult& ShortOf(CMath* n) { return *dynamic_cast<CShortResult*>(n->Result(0)); }

}  // namespace

class MathTest : public QObject {
  Q_OBJECT
private slots:
  void NamesAndPositions() {
    Tree t;
    CMathManager& m = *t.math;
    for (int i = 0; i < 3; ++i)
      m.m_Add.Set();
    QCOMPARE(Names(m), QStringList({"F1", "F2", "F3"}));
    m.RemoveMath({QStringLiteral("Math.F2"), QStringLiteral("Src"), QStringLiteral("Nothing")});
    QCOMPARE(Names(m), QStringList({"F1", "F3"}));
    m.AddMath();
    QCOMPARE(Names(m), QStringList({"F1", "F2", "F3"}));
    // A loaded name beyond the count and a name without a number go last;
    // a name taken returns its node.
    m.AddMath(QStringLiteral("F7"));
    m.AddMath(QStringLiteral("Spectrum"));
    QCOMPARE(Names(m), QStringList({"F1", "F2", "F3", "F7", "Spectrum"}));
    QCOMPARE(m.AddMath(QStringLiteral("F2")), dynamic_cast<CMath*>(m.GetObject(1)));
    QCOMPARE(m.NumObjects(), 5);
    m.RemoveAllMath();
    QCOMPARE(m.NumObjects(), 0);
    QCOMPARE(m.m_RemoveMathCalls.back(), QStringList({"Math.Spectrum", "Math.F7", "Math.F3", "Math.F2", "Math.F1"}));
    // Qt's cast finds the result container too.
    CMath* n = m.AddMath();
    QCOMPARE(qobject_cast<IResultContainer*>(n), static_cast<IResultContainer*>(n));
  }

  // A node removed while something still names it leaves its name to no
  // new node: that would feed the old node's watchers other data.
  void NewNamesSkipWhatIsStillNamed() {
    const struct {
      const char* property;
      const char* value;
      int flags;
      const char* next;
    } cases[] = {
        {"Source", "Math.F1", 0x81, "F2"},        // a measurement, a math node
        {"Source", "Math.F1", 0x80, "F2"},        // an exporter
        {"Source path", "Math.F1", 0x0, "F2"},    // a view
        {"Source path", "Math.F1.Result", 0x0, "F2"},
        {"Source", "Math.F1", 0x1, "F1"},         // no source path
        {"Source path", "Math.F10", 0x0, "F1"},   // another node's name
    };
    for (const auto& c : cases) {
      Tree t;
      t.math->m_Add.Set();
      t.math->RemoveAllMath();
      Namer namer(c.property, c.value, c.flags);
      t.root.InsertObject(&namer, -1);
      t.math->m_Add.Set();
      QVERIFY2(Names(*t.math) == QStringList(QLatin1String(c.next)), c.property);
      t.root.RemoveObject(&namer);
    }
  }

  void OperatorChangeAnnouncesInOrder() {
    Tree t;
    CMath* n = t.Node(QStringLiteral("Src"));
    QStringList seen;
    QObject::connect(t.math.get(), &CMathManager::SigBagBeforeRemove, [&](ISBag* b) { seen << "before " + b->Name(); });
    QObject::connect(t.math.get(), &CMathManager::SigBagRemoved, [&](const QString& p) { seen << "removed " + p; });
    QObject::connect(t.math.get(), &CMathManager::SigBagAdded, [&](ISBag* b) { seen << "added " + b->Name(); });
    QObject::connect(n, &CMath::SigResultUpdated, [&](ISBag* b) { seen << "updated " + b->Name(); });
    n->m_Operator.SetValue(QStringLiteral("Average"));
    QCOMPARE(seen, QStringList({"before FFT", "before Result", "removed Math.F1.Result", "removed Math.F1.FFT",
                                "added Result", "added Average", "updated Result", "updated Result"}));
    QVERIFY(dynamic_cast<CShortResult*>(n->Result(0)));
    QCOMPARE(n->GetObject(0), static_cast<ISBag*>(n->Result(0)));
    QVERIFY(n->GetAverage() && !n->GetFft());
  }

  // A node on a node: the source node removed and added again.
  void SourceGoesAndComesBack() {
    Tree t;
    t.src.Fill(1000, 1, 1e-9, [](long i) { return int16_t(i % 100); });
    CMath* f1 = t.Node(QStringLiteral("Src"), CMath::Average);
    for (int kind : {CMath::Average, CMath::RecordSelector, CMath::Fft}) {
      CMath* f2 = t.Node(QStringLiteral("Math.F1"), kind);
      std::vector<CResult*> changed;
      QObject::connect(f2, &CMath::SigSourceChanged, [&](CResult* r) {
        changed.push_back(r);
        return 0;
      });
      QVERIFY(f2->SourceResult() == f1->Result(0));
      t.math->RemoveMath({QStringLiteral("Math.F1")});
      QCOMPARE(changed, std::vector<CResult*>{nullptr});
      QCOMPARE(f2->SourceResult(), nullptr);
      // A change of the operator's own property reads no dead source.
      if (kind == CMath::Average)
        f2->GetAverage()->m_Weight.SetValue(3);
      // Made again under its name (as a setup does): a new node would take
      // another, F2 still naming this one.
      f1 = t.Node(QStringLiteral("Src"), CMath::Average, QStringLiteral("F1"));
      QCOMPARE(f1->Name(), QStringLiteral("F1"));
      QVERIFY(f2->SourceResult() == f1->Result(0));
      t.math->RemoveMath({f2->Path()});
    }
    // A path that names nothing: every update says so and computes nothing.
    f1->m_Source.SetValue(QStringLiteral("Nothing"));
    f1->OnResultUpdated(&t.src.m_Result);
    QCOMPARE(f1->Result(0)->GetString(QStringLiteral("Status")), QStringLiteral("Source is not Available."));
  }

  void RingsComputeEachNodeOncePerUpdate() {
    for (int ring : {1, 3}) {
      Tree t;
      t.src.Fill(1000, 1, 1e-9, [](long i) { return int16_t(i); });
      std::vector<CMath*> nodes;
      for (int i = 0; i < ring; ++i)
        nodes.push_back(t.Node(QString(), CMath::Average));
      for (int i = 0; i < ring; ++i)
        nodes[i]->m_Source.SetValue(nodes[(i + ring - 1) % ring]->Path());
      t.updates = 0;
      emit nodes[0]->SigResultUpdated(nodes[0]->Result(0));
      // The first announcement and one more from each node.
      QCOMPARE(t.updates, 1 + ring);
      QCOMPARE(nodes[0]->Result(0)->GetString(QStringLiteral("Status")),
               ring == 1 ? QStringLiteral("Source Result is null.") : QStringLiteral("Source Result data not available."));
    }
  }

  void AverageCases() {
    struct Row {
      const char* name;
      int weight;
      int16_t first, second;
      bool reset;  // average first, then the second frame
      int16_t expected;
    };
    const Row rows[] = {
        {"first frame copied", 10, 77, 0, false, 77},     {"moves by a tenth", 10, 100, 200, true, 110},
        {"negative", 10, -100, -200, true, -110},         {"truncates up", 10, 5, 6, true, 5},
        {"truncates down", 10, -5, -6, true, -5},         {"weight 1", 1, 1234, -4321, true, -4321},
        {"wide intermediate", 1000000, 32767, 32767, true, 32767},
        {"extremes", 1000000, -32768, 32767, true, -32767},
    };
    for (const Row& row : rows) {
      Tree t;
      static int16_t value;
      value = row.first;
      t.src.Fill(1000, 4, 1e-9, [](long) { return value; });
      CMath* n = t.Node(QStringLiteral("Src"), CMath::Average);
      n->GetAverage()->m_Weight.SetValue(row.weight);
      if (row.reset) {
        value = row.second;
        t.src.Fill(1000, 4, 1e-9, [](long) { return value; });
        n->OnResultUpdated(&t.src.m_Result);
      }
      CShortResult& r = ShortOf(n);
      QCOMPARE(r.Samples().size(), size_t(4000));
      QCOMPARE(r.m_NumRecords.Value(), 4);
      QVERIFY2(r.Samples()[0] == row.expected && r.Samples()[3999] == row.expected, row.name);
    }
    // Reset restores the weight and takes the current frame at once.
    Tree t;
    t.src.Fill(10, 1, 1e-9, [](long) { return int16_t(40); });
    CMath* n = t.Node(QStringLiteral("Src"), CMath::Average);
    n->GetAverage()->m_Weight.SetValue(50);
    t.src.Fill(10, 1, 1e-9, [](long) { return int16_t(90); });
    int updated = 0;
    QObject::connect(n, &CMath::SigResultUpdated, [&](ISBag*) { ++updated; });
    n->GetAverage()->m_Reset.Set();
    QCOMPARE(n->GetAverage()->m_Weight.Value(), 10);
    QCOMPARE(ShortOf(n).Samples()[9], int16_t(90));
    QCOMPARE(updated, 1);
    // Sources it refuses.
    n->m_Source.SetValue(QStringLiteral("Math.F2"));
    t.Node(QStringLiteral("Src"), CMath::Fft, QStringLiteral("F2"));
    QCOMPARE(n->Result(0)->GetString(QStringLiteral("Status")), QStringLiteral("Short Result is required as source."));
    QCOMPARE(ShortOf(n).Samples().size(), size_t(0));
  }

  void RecordSelectorCases() {
    Tree t;
    t.src.Fill(1000, 8, 1e-9, [](long i) { return int16_t(i % 30000); });
    CMath* n = t.Node(QStringLiteral("Src"), CMath::RecordSelector);
    CRecordSelector* op = n->GetRecordSelector();
    op->m_RecordIndex.SetValue(3);
    CShortResult& r = ShortOf(n);
    QCOMPARE(r.Samples().size(), size_t(1000));
    QCOMPARE(r.m_NumRecords.Value(), 1);
    QCOMPARE(r.Samples()[0], int16_t(2000));
    QCOMPARE(r.Samples()[999], int16_t(2999));
    // An index past the source's records copies its last one and stays as
    // set, through the source's updates too.
    n->OnResultUpdated(&t.src.m_Result);
    op->m_RecordIndex.SetValue(12);
    QCOMPARE(op->m_RecordIndex.Value(), 12);
    QCOMPARE(ShortOf(n).Samples()[0], int16_t(7000));
    t.src.Fill(1000, 2, 1e-9, [](long i) { return int16_t(i); });
    op->m_RecordIndex.SetValue(8);
    QCOMPARE(ShortOf(n).Samples()[0], int16_t(1000));
    n->OnResultUpdated(&t.src.m_Result);
    QCOMPARE(op->m_RecordIndex.Value(), 8);
    QCOMPARE(ShortOf(n).Samples()[0], int16_t(1000));
    // A header that counts more records than the samples hold: the last
    // record held is the last one there is.
    t.src.Fill(1000, 8, 1e-9, [](long i) { return int16_t(i % 30000); });
    t.src.m_Result.Samples().resize(3500);
    for (int index : {5, 3}) {
      op->m_RecordIndex.SetValue(index);
      QCOMPARE(n->Result(0)->GetString(QStringLiteral("Status")), QString());
      QCOMPARE(ShortOf(n).Samples().size(), size_t(1000));
      QCOMPARE(ShortOf(n).Samples()[0], int16_t(2000));
      QCOMPARE(ShortOf(n).Samples()[999], int16_t(2999));
    }
    t.src.m_Result.Samples().resize(999);
    n->OnResultUpdated(&t.src.m_Result);
    QCOMPARE(n->Result(0)->GetString(QStringLiteral("Status")),
             QStringLiteral("Not enough memory for destination buffer allocated."));
    // A spectrum as source: none for the selector.
    t.Node(QStringLiteral("Src"));
    n->m_Source.SetValue(QStringLiteral("Math.F2"));
    QCOMPARE(n->Result(0)->GetString(QStringLiteral("Status")), QStringLiteral("Source Result is null."));
  }

  void SpectrumOfASine() {
    Tree t;
    // A sine of 32767 codes on bin 100 of 1024, sampled at 1 GHz.
    t.src.Fill(1024, 1, 1e-9, [](long i) { return int16_t(std::lround(32767 * std::sin(2 * M_PI * 100 * i / 1024.0))); });
    CMath* n = t.Node(QStringLiteral("Src"));
    CFFT* fft = n->GetFft();
    fft->m_EnableMarker.SetValue(true);
    auto* r = dynamic_cast<CDblResult*>(n->Result(0));
    QCOMPARE(fft->GetSize(), uint64_t(1024));
    QCOMPARE(r->Values().size(), size_t(1024));
    QVERIFY(std::abs(r->Values()[100] - 20 * std::log10(32767 / 32768.0)) < 1e-3);
    QCOMPARE(r->m_HorPerSample.Value(), 1000.0 / 1024);
    QCOMPARE(r->m_FrameHorStop.Value(), 500.0);
    QCOMPARE(int(r->Markers().size()), 6);
    QCOMPARE(r->Markers()[0].m_Label, QStringLiteral("HD2"));
    QCOMPARE(r->Markers()[0].m_Colour, 0x0FFF56u);
    // The upper half mirrors the lower.
    QCOMPARE(r->Values()[1024 - 100], r->Values()[100]);
    const double dbfs = r->Values()[100];
    fft->m_Unit.SetValue(QStringLiteral("dBV/RtHz"));
    QVERIFY(std::abs(dbfs - r->Values()[100] - 62.0794467) < 1e-4);
    fft->m_Unit.SetValue(QStringLiteral("dBFS"));

    // Too short a record, then sampling periods that are no periods.
    t.src.Fill(100, 1, 1e-9, [](long) { return int16_t(1); });
    n->OnResultUpdated(&t.src.m_Result);
    QCOMPARE(r->GetString(QStringLiteral("Status")), QStringLiteral("Source Result data too small to calculate FFT."));
    QCOMPARE(r->Values().size(), size_t(0));
    QCOMPARE(fft->GetSize(), uint64_t(0));
    for (double step : {0.0, -1e-9, std::nan("")}) {
      t.src.Fill(1024, 1, step, [](long i) { return int16_t(i); });
      n->OnResultUpdated(&t.src.m_Result);
      QCOMPARE(r->GetString(QStringLiteral("Status")), QStringLiteral("Source Result sampling period not valid."));
      QCOMPARE(r->Values().size(), size_t(0));
    }

    // "Actual size" set while the source names nothing: the published size
    // stays that of the levels the result holds.
    t.src.Fill(1024, 1, 1e-9, [](long i) { return int16_t(i); });
    n->OnResultUpdated(&t.src.m_Result);
    QCOMPARE(fft->GetSize(), uint64_t(1024));
    n->m_Source.SetValue(QStringLiteral("Nothing"));
    fft->m_ActualSize.SetValue(QStringLiteral("262144"));
    QCOMPARE(fft->GetSize(), uint64_t(r->Values().size()));
  }

  // A driver's thread writes the channel's samples under its lock while an
  // FFT node and an average node read them in this thread.
  void NodesReadWhileADriverWrites() {
    Tree t;
    t.src.Fill(4096, 1, 1e-9, [](long i) { return int16_t(i); });
    CMath* fft = t.Node(QStringLiteral("Src"));
    CMath* average = t.Node(QStringLiteral("Src"), CMath::Average);
    std::atomic<bool> stop{false};
    std::thread driver([&] {
      std::vector<int16_t> record(4096);
      for (int pass = 0; !stop.load(); ++pass) {
        for (size_t i = 0; i < record.size(); ++i)
          record[i] = int16_t((pass + int(i)) % 1000);
        CWriteLocker hold(&t.src.m_Result.Lock());
        t.src.m_Result.SetData(record.data(), 0, int64_t(record.size() * 2), nullptr);
      }
    });
    for (int i = 0; i < 200; ++i) {
      fft->OnResultUpdated(&t.src.m_Result);
      average->OnResultUpdated(&t.src.m_Result);
    }
    stop = true;
    driver.join();
    QCOMPARE(fft->Result(0)->GetString(QStringLiteral("Status")), QString());
    QCOMPARE(average->Result(0)->GetString(QStringLiteral("Status")), QString());
    QCOMPARE(ShortOf(average).Samples().size(), size_t(4096));
  }

  // A spectrum trace's FFT markers: one per entry, rebuilt when the count
  // changes, shown by the graph's switch and the operator's "Enable marker".
  void GraphFftMarkers() {
    GraphBench b(1, false);
    FillSpectrum(b.fft.m_Result, 1024, true);
    CFFT* fft = b.fft.GetFft();
    fft->m_EnableMarker.SetValue(true);
    auto entries = [&](int count) {
      b.fft.m_Result.Markers().assign(size_t(count), ResultMarker{});
      for (int i = 0; i < count; ++i)
        b.fft.m_Result.Markers()[size_t(i)] = {10.0 * (i + 1), -20.0, QStringLiteral("HD%1").arg(i + 2), 0x0FFF56, {}};
    };
    entries(4);
    CView* view = b.Add(QStringLiteral("Math.F1"));
    TraceRecord* trace = b.plot->Trace(view);
    QVERIFY(trace && trace->spectrum);
    b.plot->UpdateFftMarkers(view);
    QCOMPARE(int(trace->fftMarkers.size()), 4);
    const QwtPlotMarker* first = trace->fftMarkers[0].get();
    QCOMPARE(first->label().text(), QStringLiteral(" HD2 "));
    QCOMPARE(first->xValue(), 10.0);
    QVERIFY(first->yValue() > -20.0 && first->isVisible());
    entries(5);
    b.plot->UpdateFftMarkers(view);
    QCOMPARE(int(trace->fftMarkers.size()), 5);

    auto shown = [&] {
      int n = 0;
      for (auto& m : trace->fftMarkers)
        n += m->isVisible() ? 1 : 0;
      return n;
    };
    // The operator's switch reaches the plot through the graph window.
    b.graph->OnPropertyNotify(fft->m_EnableMarker, 0x4);
    fft->m_EnableMarker.SetValue(false);
    b.graph->OnPropertyNotify(fft->m_EnableMarker, 0x4);
    QCOMPARE(shown(), 0);
    fft->m_EnableMarker.SetValue(true);
    b.graph->OnPropertyNotify(fft->m_EnableMarker, 0x4);
    QCOMPARE(shown(), 5);
    b.graph->m_MarkerEnable.SetValue(false);
    QCOMPARE(shown(), 0);
    b.graph->m_MarkerEnable.SetValue(true);
    QCOMPARE(shown(), 5);
  }

  // The operator's levels, axes and harmonic markers against numpy, over
  // the windows, both units and both Nyquist zones.
  void SpectraMatchNumpy() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Tree t;
    // A tone on 250.7 bins of 8192 with its harmonics and a little noise.
    t.src.Fill(8192, 1, 4e-10, [](long i) {
      const double p = 2 * M_PI * 250.7 * i / 8192.0;
      return int16_t(std::lround(20000 * std::sin(p) + 300 * std::sin(2 * p) + 100 * std::sin(3 * p) + (i * 7919 % 17) - 8));
    });
    CMath* n = t.Node(QStringLiteral("Src"));
    CFFT* fft = n->GetFft();
    fft->m_MaxSize.SetValue(QStringLiteral("8192"));
    fft->m_EnableMarker.SetValue(true);
    auto* r = dynamic_cast<CDblResult*>(n->Result(0));
    std::vector<double> codes(t.src.m_Result.Samples().begin(), t.src.m_Result.Samples().end());
    int cases = 0;
    for (int window = 0; window < 6; ++window)
      for (int unit = 0; unit < 2; ++unit)
        for (int zone = 0; zone < 2; ++zone) {
          fft->m_Window.SetValue(window);
          fft->m_Unit.SetValue(unit);
          fft->m_NyquistZone.SetValue(zone);
          fft->m_HarmonicsMarker.SetValue(2 + 5 * window);
          QCOMPARE(r->GetString(QStringLiteral("Status")), QString());
          QCOMPARE(r->Values().size(), size_t(8192));
          std::vector<double> markers;
          for (const ResultMarker& m : r->Markers())
            markers.push_back(m.m_X);
          const std::vector<double> meta = {double(window), double(unit), double(zone), fft->GetSampleRate(),
                                            fft->m_SfdrWidth.Value(), double(fft->m_HarmonicsMarker.Value())};
          const QString base = dir.filePath(QStringLiteral("case%1").arg(cases++));
          QVERIFY(WriteDoubles(base + QStringLiteral(".codes"), codes));
          QVERIFY(WriteDoubles(base + QStringLiteral(".levels"), r->Values()));
          QVERIFY(WriteDoubles(base + QStringLiteral(".axis"), r->Axis()));
          QVERIFY(WriteDoubles(base + QStringLiteral(".markers"), markers));
          QVERIFY(WriteDoubles(base + QStringLiteral(".meta"), meta));
        }
    QProcess python;
    python.setProcessChannelMode(QProcess::MergedChannels);
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(FFT_NUMPY_CHECK), dir.path()});
    QVERIFY2(python.waitForFinished(120000), "python3 did not finish");
    const QByteArray report = python.readAll();
    QVERIFY2(python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0, report.constData());
    QVERIFY2(report.contains("checked 24 spectra"), report.constData());
  }

  // The program as main starts it: "Math.Add" and one Single.
  void ProgramSpectrumOfTheFirstChannel() {
    ShippedProgram p(QStringLiteral(ONDREL_HIERARCHY_FILE));
    dynamic_cast<CMathManager*>(p.Root().GetObject(QStringLiteral("Math")))->m_Add.Set();
    auto* f1 = dynamic_cast<CMath*>(p.Root().GetObject(QStringLiteral("Math.F1")));
    QVERIFY(f1);
    QCOMPARE(f1->m_Source.ValueStr(false), QStringLiteral("Acquisition.Digitizer1.A"));
    f1->GetFft()->m_EnableMarker.SetValue(true);
    p.m_Acq->m_Single.Set();
    auto* r = dynamic_cast<CDblResult*>(f1->Result(0));
    QVERIFY(QTest::qWaitFor([&] { return r->Values().size() == 512; }, ShippedProgram::kProgramWaitMs));
    QVERIFY(p.RestsStopped());
    QCOMPARE(f1->GetFft()->m_ActualSize.ValueStr(false), QStringLiteral("512"));
    QCOMPARE(r->m_HorPerSample.Value(), 2500.0 / 512);
    QCOMPARE(r->m_FrameHorStart.Value(), 0.0);
    QCOMPARE(r->m_FrameHorStop.Value(), 1250.0);
    QCOMPARE(int(r->Markers().size()), 6);
    QCOMPARE(r->GetString(QStringLiteral("Status")), QString());
  }

  // Every FFT node follows "Standard tone", whether made as FFT by "Add" or
  // by "Add all standard", or switched to FFT later: "Single" makes its
  // markers on and editable, and an acquisition shows HD2 to HD7.
  void ProgramFftNodesFollowTheStandardTone() {
    ShippedProgram p(QStringLiteral(ONDREL_HIERARCHY_FILE));
    QVERIFY(QTest::qWaitFor([&] { return p.Root().SetupOpened(); }, ondreltest::kHungMs));
    auto* math = dynamic_cast<CMathManager*>(p.Root().GetObject(QStringLiteral("Math")));
    auto* measure = dynamic_cast<CMeasureManager*>(p.Root().GetObject(QStringLiteral("Measure")));
    QVERIFY(math && measure);
    QCOMPARE(measure->m_StandardTone.ValueStr(false), QStringLiteral("Single"));
    measure->m_AddAllStandard.Set();
    math->m_Add.Set();
    math->m_Add.Set();
    QCOMPARE(math->NumObjects(), 3);
    auto* switched = dynamic_cast<CMath*>(math->GetObject(2));
    switched->m_Operator.SetValue(QStringLiteral("Average"));
    switched->m_Operator.SetValue(QStringLiteral("FFT"));
    auto follows = [&](bool single) {
      for (int i = 0; i < math->NumObjects(); ++i) {
        CFFT* fft = dynamic_cast<CMath*>(math->GetObject(i))->GetFft();
        if (fft == nullptr || fft->m_EnableMarker.Value() != single || ((fft->m_EnableMarker.Flag() & 0x40) == 0) != single)
          return false;
      }
      return true;
    };
    QVERIFY(follows(true));
    QCOMPARE(p.Root().Set(QStringLiteral("Measure.Standard tone"), QStringLiteral("Two")), 0);
    QVERIFY(follows(false));
    QCOMPARE(p.Root().Set(QStringLiteral("Measure.Standard tone"), QStringLiteral("Single")), 0);
    QVERIFY(follows(true));
    p.m_Acq->m_Single.Set();
    auto* added = dynamic_cast<CDblResult*>(p.Root().GetObject(QStringLiteral("Math.F2.Result")));
    QVERIFY(added);
    QVERIFY(QTest::qWaitFor([&] { return added->Markers().size() == 6; }, ShippedProgram::kProgramWaitMs));
    QVERIFY(p.RestsStopped());
    for (size_t i = 0; i < 6; ++i)
      QCOMPARE(added->Markers()[i].m_Label, QStringLiteral("HD%1").arg(i + 2));
  }

  // "Enable marker" set through the bag reaches every graph window viewing
  // the node; a node removed while viewed, a node made again under its
  // name and a window closed leave nothing listening to a gone partner.
  void ProgramFftMarkersFollowEnableMarker() {
    ShippedProgram p(QStringLiteral(ONDREL_HIERARCHY_FILE));
    CMainApplication& root = p.Root();
    auto* math = dynamic_cast<CMathManager*>(root.GetObject(QStringLiteral("Math")));
    math->AddMath()->GetFft()->m_EnableMarker.SetValue(true);
    auto* mdi = dynamic_cast<CMDIMgr*>(root.GetObject(QStringLiteral("GUI.MDI")));
    QVERIFY(mdi);
    mdi->m_AddGraph.Set();
    std::vector<CGraph*> graphs;
    for (const char* name : {"GUI.MDI.Graph 1", "GUI.MDI.Graph 2"}) {
      auto* graph = dynamic_cast<CGraph*>(root.GetObject(QLatin1String(name)));
      QVERIFY(graph);
      graph->List()->RemoveAllViews();
      graph->OnAddView(QStringLiteral("Math.F1"));
      graphs.push_back(graph);
    }
    // Markers shown in a window, -1 while its spectrum has no six markers.
    auto shown = [](CGraph* graph) {
      const auto& traces = graph->Plot()->Traces();
      if (traces.size() != 1 || traces.begin()->second->fftMarkers.size() != 6)
        return -1;
      int n = 0;
      for (auto& m : traces.begin()->second->fftMarkers)
        n += m->isVisible() ? 1 : 0;
      return n;
    };
    const QString enable = QStringLiteral("Math.F1.FFT.Enable marker");
    auto acquire = [&] {
      p.m_Acq->m_Single.Set();
      return QTest::qWaitFor([&] { return shown(graphs[0]) == 6 && shown(graphs[1]) == 6; }, ShippedProgram::kProgramWaitMs) &&
             p.RestsStopped();
    };
    QVERIFY(acquire());
    // With its source gone the node computes nothing more, and the window
    // keeps the last spectrum: only the switch itself can reach it.
    QCOMPARE(root.Set(QStringLiteral("Math.F1.Source"), QStringLiteral("Acquisition.Nowhere")), 0);
    QCOMPARE(shown(graphs[0]), 6);
    QCOMPARE(root.Set(enable, QStringLiteral("False")), 0);
    QCOMPARE(shown(graphs[0]), 0);
    QCOMPARE(shown(graphs[1]), 0);
    QCOMPARE(root.Set(enable, QStringLiteral("True")), 0);
    QCOMPARE(shown(graphs[0]), 6);
    QCOMPARE(shown(graphs[1]), 6);

    math->RemoveMath({QStringLiteral("Math.F1")});
    QVERIFY(!root.GetObject(QStringLiteral("Math.F1")));
    math->AddMath(QStringLiteral("F1"))->GetFft()->m_EnableMarker.SetValue(true);
    for (CGraph* graph : graphs)
      if (graph->Plot()->Traces().empty())
        graph->OnAddView(QStringLiteral("Math.F1"));
    QVERIFY(acquire());
    QCOMPARE(root.Set(QStringLiteral("Math.F1.Source"), QStringLiteral("Acquisition.Nowhere")), 0);
    QCOMPARE(root.Set(enable, QStringLiteral("False")), 0);
    QCOMPARE(shown(graphs[0]), 0);
    QCOMPARE(shown(graphs[1]), 0);

    // Graph 2 closed: the operator's next change reaches Graph 1 only.
    QVERIFY(QMetaObject::invokeMethod(mdi, "OnRemoveGraph", Q_ARG(int, 3)));
    QVERIFY(!root.GetObject(QStringLiteral("GUI.MDI.Graph 2")));
    QCOMPARE(root.Set(enable, QStringLiteral("True")), 0);
    QCOMPARE(shown(graphs[0]), 6);
  }

  // The harmonic markers of a spectrum and the "Fund" and "SFDR lim"
  // markers of the measurements on it stand at the entries of every result
  // of the same frame, of whatever level, and are back on the curve when its
  // view is switched off and on.
  void ProgramMarkersFollowEveryResult() {
    ShippedProgram p(QStringLiteral(ONDREL_HIERARCHY_FILE));
    QVERIFY(QTest::qWaitFor([&] { return p.Root().SetupOpened(); }, ondreltest::kHungMs));
    CMainApplication& root = p.Root();
    auto* math = dynamic_cast<CMathManager*>(root.GetObject(QStringLiteral("Math")));
    auto* measures = dynamic_cast<CMeasureManager*>(root.GetObject(QStringLiteral("Measure")));
    auto* mdi = dynamic_cast<CMDIMgr*>(root.GetObject(QStringLiteral("GUI.MDI")));
    QVERIFY(math && measures && mdi);
    CMath* node = math->AddMath();
    node->GetFft()->m_EnableMarker.SetValue(true);
    std::vector<CMeasure*> marking;
    for (const char* op : {"Fund tone", "SFDR"}) {
      CMeasure* m = measures->AddMeasure(QString());
      m->m_Source.SetValue(QStringLiteral("Math.F1"));
      m->m_Operator.SetValue(QLatin1String(op));
      marking.push_back(m);
    }
    mdi->m_AddGraph.Set();
    auto* graph = dynamic_cast<CGraph*>(root.GetObject(QStringLiteral("GUI.MDI.Graph 2")));
    QVERIFY(graph);
    graph->List()->RemoveAllViews();
    graph->OnAddView(QStringLiteral("Math.F1"));
    GraphView* plot = graph->Plot();
    QCOMPARE(int(plot->Traces().size()), 1);
    CView* view = plot->Traces().begin()->first;
    auto* spectrum = dynamic_cast<CDblResult*>(node->Result(0));
    // The measurements compute within the spectrum's announcement.
    auto single = [&] { return p.SingleFor(node); };
    // A marker at an entry: its x, and its y three pixels above the level.
    auto at = [&](const QwtPlotMarker* marker, const ResultMarker& entry) {
      const QwtInterval y = plot->Plot()->axisInterval(QwtPlot::yLeft);
      const double offset = y.width() * 3 / std::max(1, plot->Plot()->height());
      return marker != nullptr && marker->plot() == plot->Plot() && marker->isVisible() &&
             marker->xValue() == entry.m_X &&
             std::fabs(marker->yValue() - entry.m_Y - offset) <= 1e-9 * std::max(1.0, y.width());
    };
    // Each row's entries as text, with what is wrong with its markers.
    auto check = [&](QString& wrong) {
      QStringList entries;
      const TraceRecord* trace = plot->Trace(view);
      const std::vector<ResultMarker>& harmonics = spectrum->Markers();
      if (trace == nullptr || harmonics.size() != 6 || trace->fftMarkers.size() != harmonics.size())
        wrong += QStringLiteral("FFT markers: %1 of %2 entries; ")
                     .arg(trace ? trace->fftMarkers.size() : 0)
                     .arg(harmonics.size());
      for (size_t i = 0; trace != nullptr && i < harmonics.size() && i < trace->fftMarkers.size(); ++i) {
        entries << QStringLiteral("%1 %2").arg(harmonics[i].m_X).arg(harmonics[i].m_Y);
        if (!at(trace->fftMarkers[i].get(), harmonics[i]))
          wrong += QStringLiteral("%1 at %2 %3; ")
                       .arg(harmonics[i].m_Label)
                       .arg(trace->fftMarkers[i]->xValue())
                       .arg(trace->fftMarkers[i]->yValue());
      }
      for (CMeasure* m : marking) {
        const std::vector<ResultMarker>& own = m->Result().Markers();
        const auto held = plot->MeasureMarkers().find(m);
        const QwtPlotMarker* marker = held != plot->MeasureMarkers().end() ? held->second.marker.get() : nullptr;
        if (own.size() != 1 || !at(marker, own[0]))
          wrong += QStringLiteral("%1 not at its entry; ").arg(own.empty() ? QString() : own[0].m_Label);
        if (!own.empty())
          entries << QStringLiteral("%1 %2 %3").arg(own[0].m_Label).arg(own[0].m_X).arg(own[0].m_Y);
      }
      return entries;
    };
    QStringList before;
    const char* steps[] = {"after result 1", "after result 2", "after the view off and on and result 3"};
    for (int step = 0; step < 3; ++step) {
      if (step == 2) {
        view->m_Enable.SetValue(false);
        view->m_Enable.SetValue(true);
      }
      QVERIFY(single());
      QString wrong;
      const QStringList entries = check(wrong);
      QVERIFY2(wrong.isEmpty(), qPrintable(QLatin1String(steps[step]) + QStringLiteral(": ") + wrong));
      QCOMPARE(entries.size(), 8);
      // Another level: the places are not those of the result before.
      if (step == 1)
        for (int i : {0, 6, 7})
          QVERIFY2(entries[i] != before[i], qPrintable(entries[i]));
      before = entries;
    }
  }

  // A view of each kind of node keeps its zoom and a cursor placed or
  // typed in through new results of the same frame, Single after Single; a
  // new frame (another FFT size, a new weight, another record) brings both
  // back to the frame and the cursor to its default place.
  void ProgramViewsKeepZoomAndCursorsUntilTheFrameChanges() {
    const struct {
      int kind;
      const char* change; // under the node
      const char* value;
      bool acquire; // the change shows with the next record
      bool typed;   // the cursor's place typed into the window, not placed
    } cases[] = {
        {CMath::Fft, "FFT.Max size", "256", false, false},
        {CMath::Average, "Average.Weight", "4", false, true},
        {CMath::RecordSelector, "Record selector.Record index", "2", true, false},
    };
    for (const auto& c : cases) {
      ShippedProgram p(QStringLiteral(ONDREL_HIERARCHY_FILE));
      CMainApplication& root = p.Root();
      QCOMPARE(root.Set(QStringLiteral("Acquisition.Digitizer1.A.Horizontal.Num records"), QStringLiteral("2")), 0);
      CMath* node = dynamic_cast<CMathManager*>(root.GetObject(QStringLiteral("Math")))->AddMath();
      node->m_Operator.SetValue(c.kind);
      int delivered = 0;
      QObject::connect(node, &CMath::SigResultUpdated, [&] { ++delivered; });
      auto* mdi = dynamic_cast<CMDIMgr*>(root.GetObject(QStringLiteral("GUI.MDI")));
      mdi->m_AddGraph.Set();
      auto* graph = dynamic_cast<CGraph*>(root.GetObject(QStringLiteral("GUI.MDI.Graph 2")));
      QVERIFY(graph);
      graph->List()->RemoveAllViews();
      graph->OnAddView(QStringLiteral("Math.F1"));
      graph->m_CursorEnable.SetValue(true);
      GraphView* plot = graph->Plot();
      GraphViewCursor* cursor = plot->Cursor();
      auto axis = [&] { return plot->Axes().Interval(QwtPlot::xBottom, 0); };
      auto single = [&] {
        const int before = delivered;
        p.m_Acq->m_Single.Set();
        return QTest::qWaitFor([&] { return delivered > before; }, ShippedProgram::kProgramWaitMs) && p.RestsStopped();
      };
      QVERIFY(single());
      QCOMPARE(int(plot->Traces().size()), 1);
      const QwtInterval frame = axis();
      QVERIFY(frame.width() > 0);

      graph->m_HorizontalZoomIn.Set();
      const QwtInterval zoomed = axis();
      QCOMPARE(zoomed.minValue(), frame.minValue() + frame.width() / 4);
      QCOMPARE(zoomed.maxValue(), frame.maxValue() - frame.width() / 4);
      double placed = zoomed.minValue() + 0.35 * zoomed.width();
      if (c.typed) {
        graph->m_CursorHorStart.SetValue(placed);
      } else {
        QTest::mousePress(plot, Qt::LeftButton);
        QVERIFY(cursor->HitTest(cursor->Value(0), 0, zoomed.width() / 1000, 0));
        plot->Plot()->replot();
        const QwtScaleMap map = plot->Axes().CanvasMap(QwtPlot::xBottom, 0);
        const int px = int(std::lround(map.transform(placed)));
        for (int picker : {0, 1})
          emit static_cast<QwtPicker*>(cursor->Picker(picker))->moved(QPoint(px, 20));
        QTest::mouseRelease(plot, Qt::LeftButton);
        placed = map.invTransform(px);
      }
      QCOMPARE(cursor->Value(0), placed);

      for (int run = 0; run < 2; ++run) {
        QVERIFY(single());
        QCOMPARE(axis().minValue(), zoomed.minValue());
        QCOMPARE(axis().maxValue(), zoomed.maxValue());
        QVERIFY2(std::fabs(cursor->Value(0) - placed) <= 1e-9 * zoomed.width(),
                 qPrintable(QString::number(cursor->Value(0))));
        QVERIFY(std::fabs(graph->m_CursorHorStart.Value() - placed) <= 1e-9 * zoomed.width());
      }

      const int before = delivered;
      QCOMPARE(root.Set(node->Path() + QLatin1Char('.') + QLatin1String(c.change), QLatin1String(c.value)), 0);
      if (c.acquire) {
        QCOMPARE(delivered, before);
        QVERIFY(single());
      }
      QVERIFY(delivered > before);
      QCOMPARE(axis().minValue(), frame.minValue());
      QCOMPARE(axis().maxValue(), frame.maxValue());
      QCOMPARE(cursor->Value(0), frame.minValue() + frame.width() / 4);
      // The new frame taken up, the next result keeps what is shown again.
      graph->m_HorizontalZoomIn.Set();
      QVERIFY(single());
      QCOMPARE(axis().minValue(), zoomed.minValue());
    }
  }

  // "Find device" rebuilds the digitizer: the nodes on its channel let the
  // old result go and take the new one.
  void ProgramNodesFollowFindDevice() {
    ShippedProgram p(QStringLiteral(ONDREL_HIERARCHY_FILE));
    auto* math = dynamic_cast<CMathManager*>(p.Root().GetObject(QStringLiteral("Math")));
    CMath* fft = math->AddMath();
    CMath* average = math->AddMath();
    average->m_Operator.SetValue(QStringLiteral("Average"));
    QCOMPARE(average->m_Source.ValueStr(false), QStringLiteral("Acquisition.Digitizer1.A"));
    ISBag* before = p.Root().GetObject(QStringLiteral("Acquisition.Digitizer1"));
    QVERIFY(before && average->SourceResult());
    int dropped = 0;
    QObject::connect(average, &CMath::SigSourceChanged, [&](CResult* r) {
      dropped += r == nullptr ? 1 : 0;
      return 0;
    });
    p.m_Acq->m_FindDevice.Set();
    QVERIFY(QTest::qWaitFor(
        [&] {
          ISBag* now = p.Root().GetObject(QStringLiteral("Acquisition.Digitizer1.A"));
          return dropped > 0 && now && average->SourceResult() == dynamic_cast<IResultContainer*>(now)->Result(0);
        },
        ondreltest::kHungMs));
    QVERIFY(p.RestsStopped());
    average->GetAverage()->m_Weight.SetValue(4);
    p.m_Acq->m_Single.Set();
    QVERIFY(QTest::qWaitFor([&] { return ShortOf(average).Samples().size() == 1008; }, ShippedProgram::kProgramWaitMs));
    QVERIFY(QTest::qWaitFor([&] { return dynamic_cast<CDblResult*>(fft->Result(0))->Values().size() == 512; }, ShippedProgram::kProgramWaitMs));
    QVERIFY(p.RestsStopped());
    QCOMPARE(average->Result(0)->GetString(QStringLiteral("Status")), QString());
  }
};

QTEST_MAIN(MathTest)
#include "math_test.moc"
