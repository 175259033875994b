// The measure manager and its nodes with their calculators: naming and
// order, the standard set, the node protocol, the time-domain failure
// table, the spectrum analysis against numpy, and the NPSD band.
#include <HangBound.h>
#include <data/CDblResult.h>
#include <data/CShortResult.h>
#include <math/CFFT.h>
#include <math/CMath.h>
#include <math/CMathManager.h>
#include <math/CMeasure.h>
#include <math/CMeasureManager.h>
#include <math/CSpectralCalcs.h>
#include <shell/ReadWriteLock.h>

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

struct Bag : SBag<ISBag, IBag> {
  explicit Bag(const QString& name) : SBag(name) {}
};

// A record of 16-bit codes in a bag, as a channel or memory holds it; with
// an "Active" switch when active is given.
struct Source : SBag<ISBag, IBag>, IResultContainer {
  explicit Source(const QString& name, int active = -1) : SBag(name) {
    InsertObject(&m_Result, -1);
    if (active >= 0)
      InitializeProperty(m_Active, QStringLiteral("Active"), active == 1, {QStringLiteral("False"), QStringLiteral("True")},
                         0x1);
  }
  ~Source() override { RemoveObject(&m_Result); }
  int NumResult() override { return 1; }
  CResult* Result(int) override { return &m_Result; }
  void Set(const std::vector<int16_t>& codes, double step = 1e-9, double perCode = 1.0, double atZero = 0.0) {
    ResultHeader h;
    h.m_NumSamples = int64_t(codes.size());
    h.m_NumRecords = 1;
    h.m_VerPerCode = perCode;
    h.m_VerAtZero = atZero;
    h.m_HorPerSample = step;
    m_Result.SetHeader(h);
    std::copy(codes.begin(), codes.end(), m_Result.Samples().begin());
  }
  CShortResult m_Result;
  SPropertyBool m_Active;
};

// A bag whose result is a record of doubles.
struct Doubles : SBag<ISBag, IBag>, IResultContainer {
  explicit Doubles(const QString& name) : SBag(name) { InsertObject(&m_Result, -1); }
  ~Doubles() override { RemoveObject(&m_Result); }
  int NumResult() override { return 1; }
  CResult* Result(int) override { return &m_Result; }
  CDblResult m_Result;
};

// "Acquisition" with one digitizer of three channels, the second of them
// active; "Math", "Measure" and a few sources. The application's relays of
// result updates are played by the tree.
struct Tree {
  Tree() {
    root.InsertObject(&acquisition, -1);
    acquisition.InsertObject(&digitizer, -1);
    digitizer.InitializeProperty(numChannel, QStringLiteral("Num channel"), 3, 0, 8, 1, QString(), 0x1);
    for (Source* c : {&c1, &c2, &c3})
      digitizer.InsertObject(c, -1);
    for (ISObject* b : std::initializer_list<ISObject*>{&src, &plain, &dbl, math.get(), measure.get()})
      root.InsertObject(b, -1);
    QObject::connect(math.get(), &CMathManager::SigBagAdded, [this](ISBag* b) {
      if (auto* node = dynamic_cast<CMath*>(b))
        QObject::connect(node, &CMath::SigResultUpdated, [this](ISBag* r) { Update(r); });
    });
    QObject::connect(measure.get(), &CMeasureManager::SigBagAdded, [this](ISBag* b) {
      if (auto* node = dynamic_cast<CMeasure*>(b))
        QObject::connect(node, &CMeasure::SigResultUpdated, [this](ISBag* r) { Update(r); });
    });
  }
  ~Tree() {
    QObject::disconnect(math.get(), nullptr, nullptr, nullptr);
    QObject::disconnect(measure.get(), nullptr, nullptr, nullptr);
    root.RemoveObject(measure.get());
    measure.reset();
    root.RemoveObject(math.get());
    math.reset();
    for (ISObject* b : std::initializer_list<ISObject*>{&src, &plain, &dbl})
      root.RemoveObject(b);
    for (Source* c : {&c1, &c2, &c3})
      digitizer.RemoveObject(c);
    acquisition.RemoveObject(&digitizer);
    root.RemoveObject(&acquisition);
  }
  void Update(ISBag* result) {
    if (++depth > 50)
      return;
    for (int i = 0; i < math->NumObjects(); ++i)
      if (auto* n = dynamic_cast<CMath*>(math->GetObject(i)))
        n->OnResultUpdated(result);
    emit measure->SigResultUpdated(result);
    --depth;
  }
  CMeasure* Node(const QString& op, const QString& source) {
    CMeasure* n = measure->AddMeasure(QString());
    n->m_Source.SetValue(source);
    n->m_Operator.SetValue(op);
    return n;
  }
  QStringList Names() {
    QStringList names;
    for (int i = 0; i < measure->NumObjects(); ++i)
      names << measure->GetObject(i)->Name();
    return names;
  }
  Bag root{QStringLiteral("Root")};
  Bag acquisition{QStringLiteral("Acquisition")};
  Bag digitizer{QStringLiteral("Digitizer1")};
  SPropertyInt numChannel;
  Source c1{QStringLiteral("A"), 0}, c2{QStringLiteral("B"), 1}, c3{QStringLiteral("C"), 1};
  Source src{QStringLiteral("Src")};
  Bag plain{QStringLiteral("Plain")};
  Doubles dbl{QStringLiteral("Dbl")};
  std::unique_ptr<CMathManager> math = std::make_unique<CMathManager>(nullptr);
  std::unique_ptr<CMeasureManager> measure = std::make_unique<CMeasureManager>(nullptr);
  int depth = 0;
};

QString Value(CMeasure* n) { return n->Result().m_Value.ValueStr(false); }
QString Status(CMeasure* n) { return n->Result().m_Status.ValueStr(false); }

std::vector<int16_t> Ramp(int from, int count) {
  std::vector<int16_t> v(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i)
    v[size_t(i)] = int16_t(from + i);
  return v;
}

// An FFT node on "Src" that has transformed a coherent tone.
CMath* Spectrum(Tree& t, int n = 1024, int bin = 101) {
  std::vector<int16_t> codes(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i)
    codes[size_t(i)] = int16_t(std::lround(100 + 16000 * std::sin(2 * M_PI * bin * i / n)));
  t.src.Set(codes);
  CMath* f = t.math->AddMath();
  f->m_Source.SetValue(QStringLiteral("Src"));
  f->GetFft()->m_MaxSize.SetValue(QString::number(n));
  t.Update(&t.src.m_Result);
  return f;
}

}  // namespace

class MeasureTest : public QObject {
  Q_OBJECT
private slots:
  void NamesAndPositions() {
    Tree t;
    CMeasureManager& m = *t.measure;
    m.AddMeasure(QStringLiteral("P1"));
    m.AddMeasure(QStringLiteral("P2"));
    m.AddMeasure(QStringLiteral("P4"));
    QCOMPARE(t.Names(), QStringList({"P1", "P2", "P4"}));
    // The free number goes before P4; a saved name beyond the count and a
    // name without a number go last; a name taken is that node.
    m.m_Add.Set();
    QCOMPARE(t.Names(), QStringList({"P1", "P2", "P3", "P4"}));
    m.AddMeasure(QStringLiteral("P7"));
    m.AddMeasure(QStringLiteral("Noise"));
    QCOMPARE(t.Names(), QStringList({"P1", "P2", "P3", "P4", "P7", "Noise"}));
    QCOMPARE(m.AddMeasure(QStringLiteral("P2")), dynamic_cast<CMeasure*>(m.GetObject(1)));
    m.OnRemoveMeasureNodes({QStringLiteral("Measure.P3"), QStringLiteral("Src"), QStringLiteral("Nothing")});
    QCOMPARE(t.Names(), QStringList({"P1", "P2", "P4", "P7", "Noise"}));
    m.OnRemoveAllMeasures();
    QCOMPARE(m.NumObjects(), 0);
    QCOMPARE(m.m_Calls.back(), QStringLiteral("Remove nodes Measure.Noise,Measure.P7,Measure.P4,Measure.P2,Measure.P1"));
    // A saved P2 with two nodes present takes index 1.
    m.AddMeasure(QString());
    m.AddMeasure(QStringLiteral("P5"));
    m.AddMeasure(QStringLiteral("P2"));
    QCOMPARE(t.Names(), QStringList({"P1", "P2", "P5"}));
    // New nodes take the first active channel, through the standard source.
    QCOMPARE(m.m_StandardSource.ValueStr(false), QStringLiteral("Acquisition.Digitizer1.B"));
    QCOMPARE(dynamic_cast<CMeasure*>(m.GetObject(0))->m_Source.ValueStr(false), QStringLiteral("Acquisition.Digitizer1.B"));
  }

  void StandardSets() {
    Tree t;
    CMeasureManager& m = *t.measure;
    // An FFT node on the standard source is reused.
    CMath* existing = t.math->AddMath();
    existing->m_Source.SetValue(QStringLiteral("Acquisition.Digitizer1.B"));
    m.m_AddAllStandard.Set();
    QCOMPARE(t.math->NumObjects(), 1);
    QCOMPARE(t.Names(), QStringList({"P1", "P2", "P3", "P4", "P5", "P6", "P7", "P8"}));
    const QStringList single = {"Codes", "DC Power", "Range", "Fund tone", "SFDR", "SNDR", "THD", "SNR"};
    for (int i = 0; i < 8; ++i) {
      auto* n = dynamic_cast<CMeasure*>(m.GetObject(i));
      QCOMPARE(n->m_Operator.ValueStr(false), single[i]);
      QCOMPARE(n->m_Source.ValueStr(false), i == 0 || i == 2 ? QStringLiteral("Acquisition.Digitizer1.B")
                                                             : QStringLiteral("Math.F1"));
      QCOMPARE(n->Calculator()->Name(), single[i]);
    }
    // Before the first setup a tone only changes the property.
    m.m_StandardTone.SetValue(QStringLiteral("Two"));
    QCOMPARE(m.NumObjects(), 8);
    m.OnSetupLoaded();
    m.m_StandardTone.SetValue(QStringLiteral("Other"));
    QCOMPARE(t.Names(), QStringList({"P1", "P2", "P3", "P4"}));
    QCOMPARE(dynamic_cast<CMeasure*>(m.GetObject(3))->m_Operator.ValueStr(false), QStringLiteral("Power Max"));
    m.m_StandardTone.SetValue(QStringLiteral("Two"));
    QCOMPARE(m.NumObjects(), 7);
    QCOMPARE(dynamic_cast<CMeasure*>(m.GetObject(4))->Calculator()->Name(), QStringLiteral("Fund tone2"));
    // Without an FFT node on the source one is made, named F and a number.
    m.m_StandardSource.SetValue(QStringLiteral("Src"));
    for (int i = 0; i < m.NumObjects(); ++i)
      QCOMPARE(dynamic_cast<CMeasure*>(m.GetObject(i))->m_Source.ValueStr(false), QStringLiteral("Src"));
    m.m_AddAllStandard.Set();
    QCOMPARE(t.math->NumObjects(), 2);
    QCOMPARE(dynamic_cast<CMeasure*>(m.GetObject(8))->m_Source.ValueStr(false), QStringLiteral("Math.F2"));
    QCOMPARE(t.math->GetObject(1)->GetString(QStringLiteral("Source")), QStringLiteral("Src"));
  }

  // Operator switch, source following, Value against Status, "Enable
  // marker", updates of other bags and of the source.
  void NodeProtocol() {
    Tree t;
    t.src.Set(Ramp(-5, 10));
    CMeasure* n = t.Node(QStringLiteral("Codes"), QStringLiteral("Src"));
    QStringList seen;
    QObject::connect(n, &CMeasure::SigBagBeforeRemove, [&](ISBag* b) { seen << "before " + b->Path(); });
    QObject::connect(n, &CMeasure::SigBagRemoved, [&](const QString& p) { seen << "removed " + p; });
    QObject::connect(n, &CMeasure::SigBagAdded, [&](ISBag* b) { seen << "added " + b->Name(); });
    QObject::connect(n, &CMeasure::SigResultUpdated, [&](ISBag* b) { seen << "updated " + b->Name(); });
    n->m_Operator.SetValue(QStringLiteral("SDEV"));
    QCOMPARE(seen, QStringList({"before Measure.P1.Codes", "removed Measure.P1.Codes", "added SDEV", "updated Result",
                                "updated Result"}));
    QVERIFY(Value(n).startsWith(QLatin1String("SDEV = ")));
    seen.clear();
    n->m_EnableMarker.SetValue(false);
    QCOMPARE(seen, QStringList({"updated Result"}));
    // Writing one of Value and Status clears the other, once each.
    seen.clear();
    n->Result().SetPropertyValue(QStringLiteral("Status"), QStringLiteral("Broken"), false);
    QCOMPARE(Value(n), QString());
    QCOMPARE(seen, QStringList({"updated Result"}));
    n->SetValue(QStringLiteral("Again"));
    QCOMPARE(Status(n), QString());
    n->SetValue(QStringLiteral("Again"));
    QCOMPARE(seen.size(), 2);
    // Only an update of the source's own result calculates.
    n->m_Operator.SetValue(QStringLiteral("Codes"));
    t.src.Set(Ramp(7, 3));
    t.Update(&t.dbl.m_Result);
    QCOMPARE(Value(n), QStringLiteral("Codes are between(-5 -> 4) Length = 10"));
    t.Update(&t.src.m_Result);
    QCOMPARE(Value(n), QStringLiteral("Codes are between(7 -> 9) Length = 3"));
    // A source that names nothing says so at the next update of anything;
    // one about to go says so at once.
    n->m_Source.SetValue(QStringLiteral("Nowhere"));
    t.Update(&t.dbl.m_Result);
    QCOMPARE(Status(n), QStringLiteral("Source is not Available."));
    n->m_Source.SetValue(QStringLiteral("Src"));
    QCOMPARE(Status(n), QString());
    emit t.measure->SigFindMeasureSource(&t.src);
    QCOMPARE(Status(n), QStringLiteral("Source is not Available."));
    // The node holds its request at its source's result, and gives it up.
    double period = 0;
    int64_t last = 0;
    t.src.m_Result.GetUpdatePeriod(period, last);
    QCOMPARE(period, 0.0);
    n->m_Source.SetValue(QStringLiteral("Acquisition.Digitizer1.C"));
    t.src.m_Result.GetUpdatePeriod(period, last);
    QCOMPARE(period, -1.0);
    t.c3.m_Result.GetUpdatePeriod(period, last);
    QCOMPARE(period, 0.0);
    t.measure->OnRemoveAllMeasures();
    t.c3.m_Result.GetUpdatePeriod(period, last);
    QCOMPARE(period, -1.0);
  }

  void SetupLoadMovesNodesOffInactiveChannels() {
    Tree t;
    CMeasure* a = t.Node(QStringLiteral("Codes"), QStringLiteral("Acquisition.Digitizer1.A"));
    CMeasure* s = t.Node(QStringLiteral("Codes"), QStringLiteral("Src"));
    t.measure->OnSetupLoaded();
    QCOMPARE(a->m_Source.ValueStr(false), QStringLiteral("Acquisition.Digitizer1.B"));
    QCOMPARE(s->m_Source.ValueStr(false), QStringLiteral("Src"));
  }

  // The failure table of the time-domain calculators and their texts.
  void TimeDomainTable() {
    struct Row {
      const char* source;
      const char* op;
      std::vector<int16_t> codes;
      const char* value;
      const char* status;
    };
    const std::vector<int16_t> wide = Ramp(-512, 1024);
    const Row rows[] = {
        {"", "Codes", {}, "", "Source is not Available."},
        {"", "Range", {}, "", "No source available."},
        {"", "Mean", {}, "", "Source is not Available."},
        {"", "DC Power", {}, "", "Source is not Available."},
        {"Nowhere", "Range", {}, "", "Source is not Available."},
        {"Nowhere.Math", "NPSD", {}, "", "Source is not Available."},
        {"Plain", "Codes", {}, "No Data", ""},
        {"Plain", "Range", {}, "No Data", ""},
        {"Plain", "SDEV", {}, "Incompatible source", ""},
        {"Plain", "DC Power", {}, "", "FFT must be selected as source."},
        {"Src", "DC Power", {1, 2}, "", "FFT must be selected as source."},
        {"Src", "Codes", {}, "No Data", ""},
        {"Src", "Range", {}, "No Data", ""},
        {"Src", "Mean", {}, "No Data", ""},
        {"Src", "Codes", wide, "Codes are between(-512 -> 511) Length = 1024", ""},
        {"Src", "Range", wide, "Range (history): (-512 -> 511)", ""},
        {"Src", "Codes", {5, 5, 5}, "Codes are between(5 -> 5) Length = 3", ""},
        {"Src", "Range", {5, 5, 5}, "No Data", ""},
        {"Dbl", "Mean", {}, "Incompatible source", ""},
    };
    for (const Row& row : rows) {
      Tree t;
      t.src.Set(row.codes);
      CMeasure* n = t.Node(QLatin1String(row.op), QLatin1String(row.source));
      n->m_Operator.SetValue(QLatin1String(row.op));
      // The calculator's own write, without the relay of the node's update
      // back to every node.
      QObject::disconnect(t.measure.get(), &CMeasureManager::SigResultUpdated, nullptr, nullptr);
      if (n->Calculator())
        n->Calculator()->Calculate();
      QVERIFY2(Value(n) == QLatin1String(row.value) && Status(n) == QLatin1String(row.status),
               qPrintable(QStringLiteral("%1 of '%2': '%3' / '%4'").arg(row.op, row.source, Value(n), Status(n))));
    }
  }

  void CodeStatisticsAndDoubles() {
    Tree t;
    t.src.Set({100, 102}, 1e-9, 0.001, 0.0);
    CMeasure* mean = t.Node(QStringLiteral("Mean"), QStringLiteral("Src"));
    // Each figure as the engineering texts write it: six significant
    // digits, no padding ("1.414 mV (  1.41 Code )" mixed three decimals,
    // two and a padded field).
    QCOMPARE(Value(mean), QStringLiteral("Mean = 101 mV ( 101 Code )"));
    CMeasure* sdev = t.Node(QStringLiteral("SDEV"), QStringLiteral("Src"));
    QCOMPARE(Value(sdev), QStringLiteral("SDEV = 1.41421 mV ( 1.41421 Code )"));
    // The spread ignores the level at code 0; one sample has none.
    t.src.Set({100, 102}, 1e-9, 0.001, 0.5);
    t.Update(&t.src.m_Result);
    QCOMPARE(Value(sdev), QStringLiteral("SDEV = 1.41421 mV ( 1.41421 Code )"));
    QCOMPARE(Value(mean), QStringLiteral("Mean = 601 mV ( 101 Code )"));
    t.src.Set({100});
    t.Update(&t.src.m_Result);
    QVERIFY2(QRegularExpression(QStringLiteral("^SDEV = -?nan mV \\( -?nan Code \\)$")).match(Value(sdev)).hasMatch(),
             qPrintable(Value(sdev)));
    // Doubles: bounds beyond 32 bits leave the range without text.
    ResultHeader h;
    h.m_NumSamples = 3;
    h.m_NumRecords = 1;
    t.dbl.m_Result.SetHeader(h);
    t.dbl.m_Result.Values() = {1.5, -7.9, 3e9};
    CMeasure* codes = t.Node(QStringLiteral("Codes"), QStringLiteral("Dbl"));
    QCOMPARE(Value(codes), QStringLiteral("Codes are between(-7 -> -2147483648) Length = 3"));
    CMeasure* range = t.Node(QStringLiteral("Range"), QStringLiteral("Dbl"));
    QCOMPARE(Value(range), QStringLiteral("No Data"));
  }

  // A record whose buffer could not be had keeps its new "Num samples":
  // the span reads only the samples held.
  void FailedAllocationIsNoData() {
    Tree t;
    t.src.Set(Ramp(0, 64));
    CMeasure* codes = t.Node(QStringLiteral("Codes"), QStringLiteral("Src"));
    CMeasure* range = t.Node(QStringLiteral("Range"), QStringLiteral("Src"));
    // Each shape asked for is beyond what a result may hold: nothing is
    // allocated, and the buffer is emptied.
    t.src.m_Result.m_NumRecords.SetValue(INT_MAX, true);
    t.src.m_Result.m_NumSamples.SetValue(long(INT_MAX), true);
    QVERIFY(t.src.m_Result.Samples().empty());
    t.Update(&t.src.m_Result);
    QCOMPARE(Value(codes), QStringLiteral("No Data"));
    QCOMPARE(Value(range), QStringLiteral("No Data"));
    // A shrunk buffer under a larger count: the span of what is held.
    t.src.m_Result.m_NumSamples.SetValue(8L, true);
    t.src.m_Result.m_NumRecords.SetValue(1, true);
    t.src.m_Result.Samples().resize(4);
    t.Update(&t.src.m_Result);
    QCOMPARE(Value(codes), QStringLiteral("Codes are between(0 -> 0) Length = 4"));
  }

  // A resize of the spectrum's result moves its values: what the levels
  // and "DC Power" read afterwards is the result's own, not a freed buffer.
  void LevelsAfterTheResultResized() {
    Tree t;
    CMath* f = Spectrum(t);
    CFFT* fft = f->GetFft();
    CDblResult* r = fft->GetResult();
    QVERIFY(!fft->GetLevels().empty());
    r->m_NumSamples.SetValue(long(1) << 21, true); // 16 MiB: a buffer of its own
    QVERIFY(r->Values().size() >= size_t(1) << 21);
    r->Values()[0] = -3.5;
    QCOMPARE(fft->GetLevels(1), std::vector<double>{-3.5});
    CMeasure* dc = t.Node(QStringLiteral("DC Power"), QStringLiteral("Math.F1"));
    QCOMPARE(Value(dc), QStringLiteral("DC Power is -3.5 dBFS."));
  }

  void SpectralSourcesAndDcPower() {
    Tree t;
    CMath* f = Spectrum(t);
    CMeasure* dc = t.Node(QStringLiteral("DC Power"), QStringLiteral("Math.F1"));
    QCOMPARE(Value(dc), QStringLiteral("DC Power is %1 dBFS.").arg(MeasureNumber(f->GetFft()->GetLevels()[0])));
    // Under dBV/RtHz the level and the text are in dBV/RtHz.
    f->GetFft()->m_Unit.SetValue(QStringLiteral("dBV/RtHz"));
    QCOMPARE(Value(dc), QStringLiteral("DC Power is %1 dBV/RtHz.").arg(MeasureNumber(f->GetFft()->GetLevels()[0])));
    f->GetFft()->m_Unit.SetValue(QStringLiteral("dBFS"));
    QCOMPARE(Value(dc), QStringLiteral("DC Power is %1 dBFS.").arg(MeasureNumber(f->GetFft()->GetLevels()[0])));
    CMeasure* fund = t.Node(QStringLiteral("Fund tone"), QStringLiteral("Src"));
    QCOMPARE(Status(fund), QStringLiteral("FFT must be selected as source."));
    fund->m_Source.SetValue(QStringLiteral("Math.F1"));
    QCOMPARE(Value(fund), QStringLiteral("Fund. tone: %1 dBFS at frequency %2 MHz")
                              .arg(MeasureNumber(f->GetFft()->GetLevels()[101]), MeasureNumber(101 * 1000.0 / 1024)));
    QCOMPARE(fund->Result().Markers().size(), size_t(1));
    const ResultMarker& m = fund->Result().Markers()[0];
    QCOMPARE(m.m_Label, QStringLiteral("Fund"));
    QCOMPARE(m.m_Colour, 0xFF000u);
    QCOMPARE(m.m_X, 98.6328);
    // SNDR ends with its blank; THD without a harmonic sum is -inf.
    t.measure->m_StandardTone.SetValue(QStringLiteral("Other"));
    CMeasure* sndr = t.Node(QStringLiteral("SNDR"), QStringLiteral("Math.F1"));
    QVERIFY(Value(sndr).startsWith(QLatin1String("SNDR ")) && Value(sndr).endsWith(QLatin1String("b ")));
    // Its figures are six-digit ones, the ENOBs derived from the SNDR.
    const QStringList figures =
        Value(sndr).split(QRegularExpression(QStringLiteral("[^-0-9.e+]+")), Qt::SkipEmptyParts);
    QCOMPARE(figures.size(), 3);
    const double level = figures[0].toDouble();
    QCOMPARE(Value(sndr).left(Value(sndr).indexOf(QLatin1String(" dB"))), QStringLiteral("SNDR ") + figures[0]);
    QVERIFY(std::fabs(figures[1].toDouble() - (level - 1.76) / 6.02) <= 1e-4 * std::fabs(level));
    QVERIFY2(!Value(sndr).contains(QLatin1String("  ")), qPrintable(Value(sndr)));
    CMeasure* thd = t.Node(QStringLiteral("THD"), QStringLiteral("Math.F1"));
    QCOMPARE(Value(thd), QStringLiteral("THD -inf dB (up to HD7)"));
    // An FFT node not yet transformed; one on another operator.
    t.src.Set({});
    CMath* f2 = t.math->AddMath();
    f2->m_Source.SetValue(QStringLiteral("Src"));
    CMeasure* snr = t.Node(QStringLiteral("SNR"), QStringLiteral("Math.F2"));
    QCOMPARE(Status(snr), QStringLiteral("FFT result has not calculated."));
    f2->m_Operator.SetValue(QStringLiteral("Average"));
    t.Update(&t.src.m_Result);
    QCOMPARE(Status(snr), QStringLiteral("FFT must be selected as source."));
  }

  // The fundamental is looked for outside the bins near DC and fs/2; when
  // the strongest bin lies among them (10 MHz at 1 GS/s in 512 samples, bin
  // 5) every spectral text says so, and a tone clear of them has no note.
  void StrongestBinInTheBlankedBins() {
    struct Row {
      double megahertz;
      bool noted;
    } rows[] = {{10.0, true}, {98.6328125, false}, {495.0, true}};
    for (const Row& r : rows) {
      Tree t;
      std::vector<int16_t> codes(512);
      for (size_t i = 0; i < codes.size(); ++i)
        codes[i] = int16_t(std::lround(16000 * std::sin(2 * M_PI * r.megahertz * 1e6 * double(i) * 1e-9)));
      t.src.Set(codes);
      CMath* f = t.math->AddMath();
      f->m_Source.SetValue(QStringLiteral("Src"));
      f->GetFft()->m_MaxSize.SetValue(QStringLiteral("512"));
      t.Update(&t.src.m_Result);
      const int bin = int(std::lround(r.megahertz * 512 / 1000));
      const QString note = QStringLiteral(" (strongest bin %1, at ").arg(bin);
      for (const char* op : {"Fund tone", "Power Max", "SFDR", "SNR"}) {
        CMeasure* node = t.Node(QLatin1String(op), QStringLiteral("Math.F1"));
        const QString text = Value(node);
        const bool noted = text.contains(note) && text.endsWith(QLatin1String(" MHz, lies in the blanked bins)"));
        QVERIFY2(noted == r.noted, qPrintable(text));
        QVERIFY(!Value(node).contains(QLatin1String("blanked")) || r.noted);
      }
    }
  }

  // The FFT node's size changed while its source is gone: the analysis
  // reads no more levels than the result holds.
  void ResizedSpectrumWithoutSource() {
    Tree t;
    CMath* f = Spectrum(t, 1024);
    CMeasure* sfdr = t.Node(QStringLiteral("SFDR"), QStringLiteral("Math.F1"));
    CMeasure* npsd = t.Node(QStringLiteral("NPSD"), QStringLiteral("Math.F1"));
    QVERIFY(Value(sfdr).startsWith(QLatin1String("SFDR ")));
    f->m_Source.SetValue(QStringLiteral("Gone"));
    f->GetFft()->m_MaxSize.SetValue(QStringLiteral("262144"));
    f->GetFft()->m_ActualSize.SetValue(QStringLiteral("262144"));
    auto* spectrum = dynamic_cast<CDblResult*>(f->Result(0));
    // Whatever shrinks the result leaves the operator's size behind.
    spectrum->Values().resize(100);
    spectrum->Values().shrink_to_fit();
    for (CMeasure* n : {sfdr, npsd})
      n->Calculator()->Calculate();
    QCOMPARE(Value(sfdr), QStringLiteral("SFDR 0 dBc limiter at frequency 0 MHz"));
    QVERIFY(Value(npsd).startsWith(QLatin1String("NPSD ")));
  }

  // A remote client's thread reads the markers under the read lock while
  // the GUI thread measures and marks.
  void MarkersReadFromAnotherThread() {
    Tree t;
    Spectrum(t);
    CMeasure* fund = t.Node(QStringLiteral("Fund tone"), QStringLiteral("Math.F1"));
    CMeasure* sfdr = t.Node(QStringLiteral("SFDR"), QStringLiteral("Math.F1"));
    std::atomic<bool> stop{false};
    std::atomic<long> seen{0};
    std::thread client([&] {
      do
        for (CMeasure* n : {fund, sfdr}) {
          CReadLocker hold(&n->Result().Lock());
          for (const ResultMarker& m : n->Result().Markers())
            seen += m.m_Label.size() + (m.m_X > 0 ? 1 : 0);
        }
      while (!stop.load());
    });
    QVERIFY(QTest::qWaitFor([&] { return seen.load() > 0; }, ondreltest::kHungMs));
    for (int i = 0; i < 200; ++i)
      for (CMeasure* n : {fund, sfdr})
        n->Calculator()->Calculate();
    stop = true;
    client.join();
    QCOMPARE(fund->Result().Markers().at(0).m_Label, QStringLiteral("Fund"));
  }

  void FoldAndWidths() {
    const struct {
      double f, fs, folded;
    } folds[] = {{0.3, 1, 0.3}, {1.3, 1, 0.3}, {2.7, 1, 0.3}, {1.2, 1, 0.2}, {-0.4, 1, 0.4}, {0.5, 1, 0.5},
                 {1e30, 1, std::fmod(1e30, 1.0)}};
    for (const auto& c : folds)
      QVERIFY2(std::fabs(CMeasure::FoldFrequency(c.f, c.fs) - c.folded) < 1e-12, qPrintable(QString::number(c.f)));
    QVERIFY(std::isnan(CMeasure::FoldFrequency(NAN, 1.0)));
  }

  // The band of NPSD cut to the bins that carry spectrum, widths in bins.
  void NpsdBand() {
    Tree t;
    CMath* f = Spectrum(t, 1024);
    CMeasure* n = t.Node(QStringLiteral("NPSD"), QStringLiteral("Math.F1"));
    auto* calc = dynamic_cast<CNPSD*>(n->Calculator());
    QVERIFY(calc);
    const double* m = f->GetFft()->GetMagnitudes();
    const double fsHz = 1e9;
    auto density = [&](int k, int nb) {
      double p = 0;
      for (int i = k; i < k + nb; ++i)
        p += m[i] * m[i];
      p = p / nb * 1024;
      return 20 * std::log10(std::sqrt(p)) - 10 * std::log10(0.5 * fsHz);
    };
    const struct {
      double low, high;
      int k, nb;  // nb 0: not a number, -1: -inf
    } rows[] = {{300e3, 2.49e9, 0, 513}, {50e6, 200e6, 51, 153}, {100e6, 100.5e6, 0, 0},
                {400e6, 300e6, 0, -1},   {480e6, 1e10, 491, 22}, {9e9, 1e10, 513, 0}};
    for (const auto& r : rows) {
      int updates = 0;
      auto c = QObject::connect(n, &CMeasure::SigResultUpdated, [&](ISBag*) { ++updates; });
      calc->m_First.SetValue(1.0);
      calc->m_Second.SetValue(r.high);
      calc->m_First.SetValue(r.low);
      QObject::disconnect(c);
      QVERIFY(updates >= 1);
      bool ok = false;
      const double got = Value(n).mid(5).section(QLatin1Char(' '), 0, 0).toDouble(&ok);
      const QString row = QStringLiteral("%1..%2: %3").arg(r.low).arg(r.high).arg(Value(n));
      QVERIFY2(Value(n).endsWith(QLatin1String(" dBFS/sqrt(Hz)")), qPrintable(row));
      if (r.nb == 0)
        QVERIFY2(Value(n).contains(QLatin1String("nan")), qPrintable(row));
      else if (r.nb < 0)
        QVERIFY2(Value(n) == QLatin1String("NPSD -inf dBFS/sqrt(Hz)"), qPrintable(row));
      else
        QVERIFY2(ok && got == MeasureNumber(density(r.k, r.nb)).toDouble(), qPrintable(row));
    }
    // The widths read with the digits of their grain ("0 %" for 0.5 %) and
    // act only at the next calculation.
    CMeasure* fund = t.Node(QStringLiteral("SNDR"), QStringLiteral("Math.F1"));
    auto* widths = dynamic_cast<CSpectralCalc*>(fund->Calculator());
    QVERIFY(widths);
    QCOMPARE(widths->m_First.ValueStr(true), QStringLiteral("1.00 %"));
    QCOMPARE(widths->m_Second.ValueStr(true), QStringLiteral("0.50 %"));
    const QString before = Value(fund);
    widths->m_Second.SetValue(20.0);
    QCOMPARE(Value(fund), before);
    t.Update(&t.src.m_Result);
    QVERIFY(Value(fund) != before);
  }

  // Records made by numpy with known tones and noise, measured by the nodes
  // and checked by numpy against the values the signals define.
  void SpectraMatchNumpy() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    auto python = [&](const QString& mode) {
      QProcess p;
      p.setProcessChannelMode(QProcess::MergedChannels);
      p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(MEASURE_NUMPY_CHECK), mode, dir.path()});
      const bool done = p.waitForFinished(120000);
      const QByteArray report = p.readAll();
      return std::make_pair(done && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, report);
    };
    auto made = python(QStringLiteral("gen"));
    QVERIFY2(made.first, made.second.constData());
    const QStringList ops = {"Fund tone", "Fund tone1", "Fund tone2", "Power Max", "SFDR",
                             "SNDR",      "SNR",        "THD",        "NPSD",      "NPSD2"};
    const QStringList cases = QDir(dir.path()).entryList({QStringLiteral("*.meta")});
    QCOMPARE(cases.size(), 5);
    for (const QString& meta : cases) {
      const QString base = dir.filePath(meta.chopped(5));
      QFile codesFile(base + QStringLiteral(".codes")), metaFile(base + QStringLiteral(".meta"));
      QVERIFY(codesFile.open(QIODevice::ReadOnly) && metaFile.open(QIODevice::ReadOnly));
      const QByteArray raw = codesFile.readAll();
      std::vector<int16_t> codes(size_t(raw.size()) / 2);
      std::memcpy(codes.data(), raw.constData(), size_t(raw.size()));
      std::vector<double> m(6);
      QCOMPARE(metaFile.read(reinterpret_cast<char*>(m.data()), 48), qint64(48));
      Tree t;
      t.measure->m_StandardTone.SetValue(int(m[0]));
      t.src.Set(codes);
      CMath* f = t.math->AddMath();
      f->m_Source.SetValue(QStringLiteral("Src"));
      f->GetFft()->m_MaxSize.SetValue(QStringLiteral("65536"));
      f->GetFft()->m_NyquistZone.SetValue(int(m[1]));
      std::vector<CMeasure*> nodes;
      for (const QString& op : ops)
        nodes.push_back(t.Node(op.startsWith(QLatin1String("NPSD")) ? QStringLiteral("NPSD") : op,
                               QStringLiteral("Math.F1")));
      for (int i : {0, 1}) {
        auto* npsd = dynamic_cast<CNPSD*>(nodes[size_t(8 + i)]->Calculator());
        npsd->m_Second.SetValue(m[size_t(3 + 2 * i)]);
        npsd->m_First.SetValue(m[size_t(2 + 2 * i)]);
      }
      t.Update(&t.src.m_Result);
      QCOMPARE(f->GetFft()->GetSize(), uint64_t(65536));
      QFile out(base + QStringLiteral(".txt"));
      QVERIFY(out.open(QIODevice::WriteOnly));
      for (int i = 0; i < ops.size(); ++i)
        out.write((ops[i] + QLatin1Char('=') + Value(nodes[size_t(i)]) + QLatin1Char('\n')).toUtf8());
      QFile mags(base + QStringLiteral(".mags"));
      QVERIFY(mags.open(QIODevice::WriteOnly));
      mags.write(reinterpret_cast<const char*>(f->GetFft()->GetMagnitudes()), 65536 * 8);
    }
    auto checked = python(QStringLiteral("check"));
    QVERIFY2(checked.first, checked.second.constData());
    QVERIFY2(checked.second.contains("checked 5 records"), checked.second.constData());
  }
};

QTEST_MAIN(MeasureTest)
#include "measure_test.moc"
