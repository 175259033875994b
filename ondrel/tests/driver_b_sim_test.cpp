// The parameter-interface driver in simulator mode, in the program as main
// starts it with the shipped hierarchy: Single, Run and Stop fill the
// channels' results with ramps and never ask the library.
#include <ShippedProgram.h>

#include <acquisition/CAcquisition.h>
#include <acquisition/CChannel.h>
#include <acquisition/CDigitizer.h>
#include <data/CShortResult.h>
#include <drivers/CZYNDigitizerB.h>
#include <shell/TopMenu.h>

#include <SLog.h>

#include <QtTest>

#include <cmath>
#include <deque>

namespace {

CShortResult* ResultOf(CMainApplication& root, const char* channel) {
  return dynamic_cast<CShortResult*>(
      root.GetObject(QStringLiteral("Acquisition.Digitizer1.") + QLatin1String(channel) + QStringLiteral(".Result")));
}

QStringList DriverLines(CMainApplication& root) {
  QStringList lines;
  if (auto* log = dynamic_cast<SLog*>(root.Object(QStringLiteral("Log")))) {
    std::deque<LogInfo> records;
    log->GetLogs(QStringLiteral("ZYN"), SLog::kMaxRecords, records);
    for (const LogInfo& r : records)
      lines << r.title;
  }
  return lines;
}

int Advance(int step, int records) {
  for (int i = 0; i < records; ++i) {
    step += 2;
    if (step >= 401)
      step = 0;
  }
  return step;
}

struct Program : ShippedProgram {
  Program() : ShippedProgram(QStringLiteral(ONDREL_HIERARCHY_FILE)) {
    // The simulated driver logs at every record and the log panel repaints
    // at each poll that finds one: under the sanitizers that takes about
    // half the GUI thread these bounds count on. Collapsed, it polls not.
    QCOMPARE(Root().GetProperty(QStringLiteral("GUI.Log.Height"))->SetValue(0), 0);
  }
};

} // namespace

class DriverBSimTest : public QObject {
  Q_OBJECT
private slots:
  void SingleFillsRampsWithoutTheLibrary() {
    Program p;
    CMainApplication& root = p.Root();
    auto* digitizer = dynamic_cast<CDigitizer*>(root.GetObject(QStringLiteral("Acquisition.Digitizer1")));
    QVERIFY(digitizer && dynamic_cast<CZYNDigitizerB*>(digitizer->Driver()));
    p.m_Acq->m_Single.Set();
    QVERIFY(QTest::qWaitFor([&] { return p.m_Acq->State() != AcqStopped; }, ShippedProgram::kProgramWaitMs));
    QVERIFY(p.RestsStopped());

    int stepOfA = -1;
    const struct {
      const char* name;
      int factor;
    } channels[] = {{"A", 2}, {"B", 3}};
    for (const auto& c : channels) {
      CShortResult* r = ResultOf(root, c.name);
      QVERIFY2(r, c.name);
      CReadLocker hold(&r->Lock());
      QCOMPARE(r->m_NumSamples.Value(), 1008L);
      QCOMPARE(r->m_NumRecords.Value(), 1);
      QCOMPARE(r->Samples().size(), size_t(1008));
      QVERIFY(std::fabs(r->m_HorPerSample.Value() - 4e-10) < 1e-22);
      QCOMPARE(r->m_VerPerCode.Value(), 0.5 / 65536);
      QCOMPARE(r->m_FrameVerStart.Value(), -0.25);
      QCOMPARE(r->m_FrameVerStop.Value(), 0.25);
      QCOMPARE(r->m_FrameHorStart.Value(), 0.0);
      QVERIFY(std::fabs(r->m_FrameHorStop.Value() - 1008 * 4e-10) < 1e-18);
      const int step = r->Samples()[1] / c.factor;
      if (stepOfA >= 0)
        QCOMPARE(step, Advance(stepOfA, 1)); // B is the record after A
      stepOfA = step;
      for (int k = 0; k < 1008; ++k)
        QCOMPARE(r->Samples()[size_t(k)], int16_t(uint16_t(uint32_t(k * c.factor * step))));
    }
    // Simulator mode asks the library nothing: the parameter-interface
    // drivers (Digitizer1 and 2) log fields only.
    for (const QString& title : DriverLines(root))
      if (title.startsWith(QLatin1String("D1.")) || title.startsWith(QLatin1String("D2.")))
        QVERIFY2(!title.contains(QLatin1String(".ZYN_")), qPrintable(title));
    QVERIFY(DriverLines(root).contains(QStringLiteral("D1.ZYNNo1.m_ZynParams.acquisition.channel[ch].record_length")));
  }

  void RunChangesTheSlopesUntilStop() {
    Program p;
    CMainApplication& root = p.Root();
    CShortResult* a = ResultOf(root, "A");
    QVERIFY(a);
    std::vector<int> slopes;
    connect(p.m_Acq, &CAcquisition::SigResultUpdated, this, [&](ISBag* bag) {
      if (bag != a)
        return;
      CReadLocker hold(&a->Lock());
      slopes.push_back(a->Samples()[1] / 2);
    });
    p.m_Acq->m_Start.Set();
    QVERIFY(QTest::qWaitFor([&] { return slopes.size() >= 20; }, 3 * ShippedProgram::kProgramWaitMs));
    p.m_Acq->m_Stop.Set();
    QVERIFY(p.RestsStopped());
    QVERIFY(p.m_App->Gui().Ribbon()->IsStopped());
    // Six channels take one step each per cycle.
    for (size_t i = 1; i < slopes.size(); ++i)
      QCOMPARE(slopes[i], Advance(slopes[i - 1], 6));
  }

  void RampsKeepToTheBufferAndWrap() {
    // 16 bits: 1000 x 5 x 400 wraps; a short buffer takes what fits.
    std::vector<int16_t> buffer(5, -1);
    int step = CZYNDigitizerB::FillRamps(buffer.data(), 4, 2, 3, 5, 399);
    QCOMPARE(step, 2); // 399 -> 0 -> 2
    const std::vector<int16_t> expected = {0, 1995, 3990, 0, -1};
    QCOMPARE(buffer, expected);
    std::vector<int16_t> one(1001);
    CZYNDigitizerB::FillRamps(one.data(), 1001, 1, 1001, 5, 400);
    QCOMPARE(one[1000], int16_t(uint16_t(2000000u)));
    QCOMPARE(CZYNDigitizerB::FillRamps(nullptr, 0, 3, 10, 2, 0), 6);
  }

  // The low 16 bits of k x f x step, also for slopes beyond 16 bits and
  // records that end inside a vector step.
  void RampsMatchTheirProduct() {
    const struct {
      int factor, step;
      int64_t samples;
    } cases[] = {{2, 1, 1000}, {9, 399, 4099}, {70001, 3, 1003}, {3, 400, 17}};
    for (const auto& c : cases) {
      std::vector<int16_t> buffer(size_t(c.samples * 2));
      CZYNDigitizerB::FillRamps(buffer.data(), int64_t(buffer.size()), 2, c.samples, c.factor, c.step);
      for (int64_t r = 0; r < 2; ++r) {
        const int step = r == 0 ? c.step : (c.step + 2 >= 401 ? 0 : c.step + 2);
        for (int64_t k = 0; k < c.samples; ++k)
          QCOMPARE(buffer[size_t(r * c.samples + k)],
                   int16_t(uint16_t(uint32_t(k) * uint32_t(c.factor) * uint32_t(step))));
      }
    }
  }
};

QTEST_MAIN(DriverBSimTest)
#include "driver_b_sim_test.moc"
