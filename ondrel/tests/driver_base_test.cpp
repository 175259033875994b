// The driver base: what it reads from its digitizer, the channel headers,
// the data-rate counters, the update-due test, Status and the call log.
#include "LogTree.h"

#include <SimulatedBoard.h>
#include <TestDrivers.h>
#include <acquisition/CChannel.h>
#include <acquisition/CDigitizer.h>
#include <acquisition/CHWDefinition.h>
#include <acquisition/CHorizontal.h>
#include <drivers/IZYNDigitizer.h>

#include <QtTest>

#include <cmath>

namespace {

class Horizontal : public SBag<ISBag, IBag> {
public:
  Horizontal() : SBag(QStringLiteral("Horizontal")) {
    InitializeProperty(m_Rate, QStringLiteral("Sampling rate"), 1e9, 0, 1e10, -1, QStringLiteral("Hz"), 0);
    InitializeProperty(m_Time, QStringLiteral("Acquisition time"), 1e-6, 0, 1, -1, QStringLiteral("s"), 0);
    InitializeProperty(m_Delay, QStringLiteral("Delay"), -2e-7, -1, 1, -1, QStringLiteral("s"), 0);
    InitializeProperty(m_Samples, QStringLiteral("Num samples"), 1000L, 0L, 1L << 40, 1L, QStringLiteral("S"), 0);
    InitializeProperty(m_Records, QStringLiteral("Num records"), 8, 1, 1000, 1, QString(), 0);
  }
  SPropertyDbl m_Rate, m_Time, m_Delay;
  SPropertyInt64 m_Samples;
  SPropertyInt m_Records;
};

// Digitizer2, ZYN number 3, a ZYN6 with two channels (C1, C2) and, in place
// of its own "Horizontal", one of fixed values.
ZYNdescriptor Zyn6() {
  ZYNdescriptor d = SimulatedBoard(QStringLiteral("ZYN6"), 2);
  d.m_DeviceNumber = 3;
  return d;
}

struct Board {
  Board()
      : record(Zyn6()), digitizer(record, 2, &tables), c1(*digitizer.m_vecChannel[0]), c2(*digitizer.m_vecChannel[1]),
        own(digitizer.m_pHorizontal) {
    digitizer.RemoveObject(own);
    digitizer.InsertObject(&horizontal, -1);
    tree.Root().InsertObject(&digitizer, -1);
  }
  ~Board() {
    tree.Root().RemoveObject(&digitizer);
    digitizer.RemoveObject(&horizontal);
    digitizer.InsertObject(own, -1);
  }
  LogTree tree;
  CHWDefinition tables;
  ZYNdescriptor record;
  CDigitizer digitizer;
  CChannel& c1;
  CChannel& c2;
  ISObject* own;
  Horizontal horizontal;
};

} // namespace

class DriverBaseTest : public QObject {
  Q_OBJECT
private slots:
  void AlignedOffsets_data() {
    QTest::addColumn<double>("x");
    QTest::addColumn<qint64>("step");
    QTest::addColumn<qint64>("offset");
    QTest::newRow("aligned up") << 10.0 << qint64(8) << qint64(16);
    QTest::newRow("already aligned") << 16.0 << qint64(8) << qint64(16);
    QTest::newRow("not a number") << std::nan("") << qint64(8) << qint64(0);
    QTest::newRow("infinite") << HUGE_VAL << qint64(8) << qint64(2147483648LL);
    QTest::newRow("no step") << 10.0 << qint64(0) << qint64(10);
  }
  void AlignedOffsets() {
    QFETCH(double, x);
    QFETCH(qint64, step);
    QFETCH(qint64, offset);
    QCOMPARE(IZYNDigitizer::AlignedOffset(x, step), offset);
  }
  void ConstructionReadsTheDigitizer() {
    Board b;
    BareDriver d(&b.digitizer);
    QCOMPARE(d.DigitizerNumber(), QStringLiteral("2"));
    QCOMPARE(d.Name(), QStringLiteral("2"));
    QCOMPARE(d.ZynNumber(), 3);
    QCOMPARE(d.NumChannels(), 2);
    QCOMPARE(d.Model(), 3);
    QCOMPARE(d.AcqStateWord(), 0);
    QVERIFY(d.GetSetupLock() == b.digitizer.GetSetupLock());
    b.digitizer.m_Enable.SetValue(true, true);
    // Streaming is ZYN43's; these boards are let use it.
    b.digitizer.m_OperatingMode.SetItemFlag(1, 0);
    b.digitizer.m_OperatingMode.SetValue(1, true);
    d.ReadCommonSettings();
    QVERIFY(d.IsEnabled());
    QVERIFY(!d.IsMultiRecord());
  }

  void HeaderFromTheHorizontalBagAndTheChannel() {
    Board b;
    BareDriver d(&b.digitizer);
    b.c1.m_Scale.SetValue(QStringLiteral("1 Vpp"));
    b.c1.m_DcOffset.SetValue(0.1, true);
    const double offset = b.c1.m_DcOffset.Value(); // 0.1 on the offset's grain
    QVERIFY(std::fabs(offset - 0.1) < 1e-4);
    ResultHeader h;
    d.ComputeHeader(&b.c1, &h, true); // the channel has no "Horizontal": the digitizer's
    QCOMPARE(h.m_VerPerCode, 1.52587890625e-5);
    QCOMPARE(h.m_VerAtZero, -offset);
    QVERIFY(qFuzzyCompare(h.m_FrameVerStart, -offset - 0.5));
    QVERIFY(qFuzzyCompare(h.m_FrameVerStop, 0.5 - offset));
    QCOMPARE(h.m_NumSamples, int64_t(1000));
    QCOMPARE(h.m_NumRecords, 1);
    QCOMPARE(h.m_HorPerSample, 1e-9);
    QCOMPARE(h.m_HorFirstSample, -2e-7);
    QVERIFY(qFuzzyCompare(h.m_FrameHorStop, -2e-7 + 1e-6));
    ResultHeader many;
    d.ComputeHeader(&b.c1, &many, false);
    QCOMPARE(many.m_NumRecords, 8);
    // A bag that is no channel and finds no horizontal bag gets nothing.
    b.digitizer.RemoveObject(&b.horizontal);
    SBag<ISBag, IBag> other(QStringLiteral("Other"));
    ResultHeader untouched;
    untouched.m_VerAtZero = 42;
    d.ComputeHeader(&other, &untouched, false);
    QCOMPARE(untouched.m_VerAtZero, 42.0);
    QCOMPARE(untouched.m_NumSamples, int64_t(0));
    b.digitizer.InsertObject(&b.horizontal, -1);
  }

  void StatusPublishesAndZeroesTheCountsOnlyWhileRunning() {
    Board b;
    BareDriver d(&b.digitizer);
    b.c2.m_pEnable->SetValue(false, true);
    d.CountRead(0, 4, 1000);
    d.CountRead(1, 4, 1000);
    d.CountRead(5, 4, 1000); // no such channel
    d.SetAcqStateWord(AcqStopped);
    d.SetErrorStateWord(6);
    d.Status(true);
    QCOMPARE(b.digitizer.GetInt(QStringLiteral("Error")), 6);
    QCOMPARE(b.c1.m_Result.GetInt64(QStringLiteral("Byte rate")), 8000L);
    QCOMPARE(b.c1.m_Result.GetInt64(QStringLiteral("Record rate")), 4L);
    QCOMPARE(b.c2.m_Result.GetInt64(QStringLiteral("Byte rate")), 0L); // disabled: not published
    QCOMPARE(d.ByteCount(0), int64_t(8000));
    d.SetAcqStateWord(AcqTriggering);
    d.Status(true);
    QCOMPARE(b.digitizer.GetInt(QStringLiteral("Status")), int(AcqTriggering));
    QCOMPARE(d.ByteCount(0), int64_t(0));
    QCOMPARE(d.RecordCount(1), int64_t(0));
  }

  void UpdateDueByTheLeastPeriod() {
    struct Row {
      const char* name;
      double period; // below -1: no consumer registered
      bool freshData;
      bool due;
      int mode;
    } const rows[] = {
        {"nobody listens", -2, true, false, 0},
        {"every record", 0.0, true, true, 1},
        {"half a second, data just now", 0.5, true, false, 2},
        {"half a second, no data yet", 0.5, false, true, 2},
    };
    for (const Row& r : rows) {
      CShortResult result;
      if (r.period >= -1)
        result.SetUpdatePeriod(1, r.period);
      if (r.freshData)
        result.SetData(nullptr, 0, 0, nullptr);
      bool due = false;
      int mode = -1;
      IZYNDigitizer::IsUpdateDue(&result, &due, &mode);
      QVERIFY2(due == r.due && mode == r.mode, r.name);
    }
    bool due = false;
    int mode = 7;
    IZYNDigitizer::IsUpdateDue(nullptr, &due, &mode);
    QCOMPARE(mode, 7);
  }

  void CallLogLines() {
    Board b;
    BareDriver d(&b.digitizer);
    b.digitizer.InsertObject(&d, -1);
    struct Row {
      std::function<void()> call;
      const char* line;
    } const rows[] = {
        {[&] { d.LogCall(QStringLiteral("ZYN_ArmTrigger"), 1, -1, true); },
         "1|ZYN|D2.ZYNNo3.ZYN_ArmTrigger|Success=1, Value=-1"},
        {[&] { d.LogCall(QStringLiteral("ZYN_ArmTrigger"), 0, -1, true); },
         "1|ZYN|D2.ZYNNo3.ZYN_ArmTrigger|Success=0, Value=-1################"},
        {[&] { d.LogCallDbl(QStringLiteral("ZYN_SetSampleRate"), 1, true, 2.5e9); },
         "1|ZYN|D2.ZYNNo3.ZYN_SetSampleRate|Success=1, Value=2.5e+09"},
        {[&] { d.LogReturnCode(QStringLiteral("ZYN_SetParameters"), 5112, 5112, false, true); },
         "1|ZYN|D2.ZYNNo3.ZYN_SetParameters|Return=UnDef, Value=5112"},
        {[&] { d.LogReturnCode(QStringLiteral("p"), 0, 5112, false, true); },
         "1|ZYN|D2.ZYNNo3.p|Return=ZYN_EOK, Value=5112"},
        {[&] { d.LogReturnCode(QStringLiteral("p"), -1, 0, false, true); },
         "3|ZYN|D2.ZYNNo3.p|Return=ZYN_EINVAL, Value=0"},
        {[&] { d.LogReturnCode(QStringLiteral("p"), -2, 0, false, true); },
         "1|ZYN|D2.ZYNNo3.p|Return=ZYN_EAGAIN, Value=0   ################"},
        {[&] { d.LogReturnCode(QStringLiteral("p"), -5, 0, false, true); },
         "1|ZYN|D2.ZYNNo3.p|Return=ZYN_EINTERRUPTED, Value=0"},
        {[&] { d.LogReturnCode(QStringLiteral("p"), -9, 0, false, true); }, "1|ZYN|D2.ZYNNo3.p|Return=UnDef, Value=0"},
        {[&] { d.LogReturnCode(QStringLiteral("trigger.level"), -7, 1, true, true); },
         "1|ZYN|D2.ZYNNo3.trigger.level|Index=-7, Value=1"},
        {[&] { d.LogReturnCodeDbl(QStringLiteral("p"), -1, false, true, 0.5); },
         "1|ZYN|D2.ZYNNo3.p|Return=ZYN_EINVAL, Value=0.500000   ################"},
        {[&] { d.LogReturnCodeDbl(QStringLiteral("p"), 2, true, true, 1.0); },
         "1|ZYN|D2.ZYNNo3.p|Index=2, Value=1.000000"},
    };
    for (const Row& r : rows) {
      r.call();
      QCOMPARE(b.tree.Lines().last(), QString::fromLatin1(r.line));
    }
    int count = b.tree.Lines().size();
    // A call that keeps failing alike is logged once, then counted: again
    // at every power of ten and when it next succeeds.
    for (int i = 0; i < 150; ++i)
      d.LogCall(QStringLiteral("ZYN_DisarmTrigger"), 0, -1, true);
    d.LogCall(QStringLiteral("ZYN_DisarmTrigger"), 0, 7, true); // fails otherwise
    d.LogCall(QStringLiteral("ZYN_DisarmTrigger"), 1, -1, true);
    QCOMPARE(b.tree.Lines().mid(count),
             QStringList({"1|ZYN|D2.ZYNNo3.ZYN_DisarmTrigger|Success=0, Value=-1################",
                          "1|ZYN|D2.ZYNNo3.ZYN_DisarmTrigger|Success=0, Value=-1################ (10 failures in a row)",
                          "1|ZYN|D2.ZYNNo3.ZYN_DisarmTrigger|Success=0, Value=-1################ (100 failures in a row)",
                          "1|ZYN|D2.ZYNNo3.ZYN_DisarmTrigger|Success=0, Value=7################",
                          "1|ZYN|D2.ZYNNo3.ZYN_DisarmTrigger|Success=1, Value=-1 (after 150 failures in a row)"}));
    for (int i = 0; i < 3; ++i)
      d.LogReturnCode(QStringLiteral("ZYN_SetParameters"), -2, 0, false, true);
    d.LogReturnCode(QStringLiteral("ZYN_SetParameters"), 0, 0, false, true);
    QCOMPARE(b.tree.Lines().mid(count + 5),
             QStringList({"1|ZYN|D2.ZYNNo3.ZYN_SetParameters|Return=ZYN_EAGAIN, Value=0   ################",
                          "1|ZYN|D2.ZYNNo3.ZYN_SetParameters|Return=ZYN_EOK, Value=0 (after 3 failures in a row)"}));
    // A failure whose value moves every cycle keeps a bounded count of
    // lines, and the line that repeats keeps its count.
    for (int i = 0; i < 20; ++i)
      d.LogCallDbl(QStringLiteral("ZYN_GetTemperature"), 0, true, -1.0);
    for (int i = 0; i < 1000; ++i)
      d.LogCallDbl(QStringLiteral("ZYN_GetTemperature"), 0, true, 40.0 + i / 1000.0);
    QCOMPARE(d.FailureLines(QStringLiteral("ZYN_GetTemperature")), IZYNDigitizer::kMaxFailureLines);
    d.LogCallDbl(QStringLiteral("ZYN_GetTemperature"), 1, true, 41.0);
    QCOMPARE(b.tree.Lines().last(),
             QStringLiteral("1|ZYN|D2.ZYNNo3.ZYN_GetTemperature|Success=1, Value=41 (after 20 failures in a row)"));
    QCOMPARE(d.FailureLines(QStringLiteral("ZYN_GetTemperature")), size_t(0));
    count = b.tree.Lines().size();
    d.LogCall(QStringLiteral("quiet"), 0, 0, false);
    d.LogReturnCode(QStringLiteral("quiet"), -1, 0, false, false);
    QCOMPARE(b.tree.Lines().size(), count);
    b.digitizer.RemoveObject(&d);
  }
};

QTEST_APPLESS_MAIN(DriverBaseTest)
#include "driver_base_test.moc"
