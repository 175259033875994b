// The horizontal bag: limits from the tables, the coupling of time, sample
// count and rate, the memory limit over the enabled channels, and the
// record-count flags of the operating mode.
#include <SimulatedBoard.h>

#include <acquisition/CChannel.h>
#include <acquisition/CDigitizer.h>
#include <acquisition/CHWDefinition.h>
#include <acquisition/CHorizontal.h>

#include <QtTest>

#include <cmath>
#include <memory>

namespace {

// A digitizer built on a simulated descriptor, together with its tables. The digitizer is given
// the address of m_Tables, so the tables must stay declared before it: members are destroyed in
// reverse order, and the tables then outlive their user.
struct Board {
  Board(const QString& model, int channels, const QString& options, const QString& firmware = QStringLiteral("FWKLA")) {
    ZYNdescriptor d = SimulatedBoard(model, channels, options, firmware);
    m_Digitizer = std::make_unique<CDigitizer>(d, 1, &m_Tables);
  }
  // Only for models whose digitizer owns the horizontal bag. For ZYN43 the pointer is null and
  // each channel is asked instead, as in ChannelLevelBag.
  CHorizontal& H() { return *m_Digitizer->m_pHorizontal; }
  // Takes a zero-based channel and changes "Active", not "Enable". The tests call
  // UpdateMemoryLimit themselves after it.
  void Deactivate(int channel) { m_Digitizer->m_vecChannel[size_t(channel)]->m_pActive->SetValue(false, true); }
  CHWDefinition m_Tables;
  std::unique_ptr<CDigitizer> m_Digitizer;
};

// The tolerance is relative to b with a floor: for b = 0 it shrinks to 1e-21, which is practically
// an exact comparison.
bool Near(double a, double b) { return std::fabs(a - b) <= 1e-9 * std::max(1e-12, std::fabs(b)); }

} // namespace

class HorizontalTest : public QObject {
  Q_OBJECT
private slots:
  void StandardLimits() {
    Board b(QStringLiteral("ZYN21AC"), 4, QStringLiteral("-4C"));
    CHorizontal& h = b.H();
    QCOMPARE(h.m_SamplingRate.Value(), 1e9);
    QCOMPARE(h.m_SamplingRate.Min(), 2e4);
    QCOMPARE(h.m_SamplingRate.Max(), 1e9);
    QCOMPARE(h.m_NumSamples.Value(), 1000L);
    QCOMPARE(h.m_NumSamples.Min(), 8L);
    QCOMPARE(h.m_NumSamples.Grain(), 8L);
    QVERIFY(Near(h.m_AcquisitionTime.Value(), 1e-6));
    // The 2000000000 of data memory divided by 4 channels and by a further 2 gives 250000000. With
    // one channel left active the same sum gives 1000000000.
    QCOMPARE(h.m_NumSamples.Max(), 250000000L);
    QCOMPARE(h.m_DataMemory.Value(), 2000000000L);
    QCOMPARE(h.m_SamplingRate.Flag(), 1);
    QVERIFY(!h.GetProperty(QStringLiteral("FWMVR Num accumulations")));
    // An inactive channel is no enabled channel.
    for (int i = 1; i < 4; ++i)
      b.Deactivate(i);
    h.UpdateMemoryLimit();
    QCOMPARE(h.m_NumSamples.Max(), 1000000000L);
    // No list of allowed rates: a request between the 1-2-5 steps.
    h.m_SamplingRate.SetValue(4.1e8);
    QCOMPARE(h.m_SamplingRate.Value(), 5e8);
  }

  // A default record snapped to the sample step shows the time it lasts
  // (the simulator's 1.008 kS at 2.5 GS/s: 403.2 ns, not 400 ns).
  void AcquisitionTimeOfTheDefaultRecord_data() {
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("channels");
    QTest::addColumn<QString>("options");
    QTest::newRow("ZYN43 -2CH") << "ZYN43" << 2 << "-2CH";
    QTest::newRow("ZYN21AC -4C") << "ZYN21AC" << 4 << "-4C";
  }
  void AcquisitionTimeOfTheDefaultRecord() {
    QFETCH(QString, model);
    QFETCH(int, channels);
    QFETCH(QString, options);
    Board b(model, channels, options);
    // The bag sits on the digitizer or on its channels, depending on the model, so either place is
    // accepted.
    CHorizontal& h = b.m_Digitizer->m_pHorizontal ? b.H() : *b.m_Digitizer->m_vecChannel[0]->m_pHorizontal;
    const double period = 1.0 / h.m_SamplingRate.Value();
    QVERIFY2(Near(h.m_AcquisitionTime.Value(), double(h.m_NumSamples.Value()) * period),
             qPrintable(QStringLiteral("%1 S, %2 s").arg(h.m_NumSamples.Value()).arg(h.m_AcquisitionTime.Value())));
    QVERIFY(Near(h.m_Stop.Value(), h.m_Delay.Value() + h.m_AcquisitionTime.Value()));
  }

  void AveragingFirmware() {
    Board b(QStringLiteral("ZYN21AC"), 4, QStringLiteral("-4C"), QStringLiteral("FWMVR"));
    CHorizontal& h = b.H();
    // The default of 1000 samples is no multiple of 72; the nearest is 14 * 72 = 1008, which at 1
    // GS/s lasts 1.008 us.
    QCOMPARE(h.m_NumSamples.Grain(), 72L);
    QCOMPARE(h.m_NumSamples.Max(), 250000000L);
    QCOMPARE(h.m_NumAccumulations.Value(), 100);
    QCOMPARE(h.m_NumSamples.Value(), 1008L);
    QVERIFY(Near(h.m_AcquisitionTime.Value(), 1.008e-6));
    // With this firmware neither a channel less nor ten records change the maximum, whereas
    // StandardLimits and MemoryLimit show both counting.
    b.Deactivate(1);
    h.UpdateMemoryLimit();
    h.m_NumRecords.SetValue(10);
    QCOMPARE(h.m_NumSamples.Max(), 250000000L);
  }

  void AllowedRates_data() {
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("channels");
    QTest::addColumn<QString>("options");
    QTest::addColumn<double>("requested");
    QTest::addColumn<double>("adapted");
    // The three adapted rates are the starting 5e9 divided by 2, 16 and 8. Each request ends at
    // the nearer entry of the list: 3e9 lies closer to 2.5e9 than to 5e9.
    QTest::newRow("ZYN5DC two channels, whatever its option") << "ZYN5DC" << 2 << "-1CH" << 3e9 << 2.5e9;
    QTest::newRow("list bottom") << "ZYN5DC" << 2 << "" << 3.3e8 << 3.125e8;
    QTest::newRow("list middle") << "ZYN5DC" << 2 << "" << 7e8 << 6.25e8;
  }
  void AllowedRates() {
    QFETCH(QString, model);
    QFETCH(int, channels);
    QFETCH(QString, options);
    QFETCH(double, requested);
    QFETCH(double, adapted);
    Board b(model, channels, options);
    QCOMPARE(b.H().m_SamplingRate.Value(), 5e9);
    b.H().m_SamplingRate.SetValue(requested);
    QCOMPARE(b.H().m_SamplingRate.Value(), adapted);
  }

  void DownConverterRates() {
    CHWDefinition tables;
    ZYNdescriptor d = SimulatedBoard(QStringLiteral("ZYN21AC"), 2, QStringLiteral("-2X"), QStringLiteral("FW4HLX"));
    // The bag is built directly from the descriptor and the tables, without a digitizer around it.
    CHorizontal h(d, &tables);
    const double r = h.m_MaxSamplingRate;
    QCOMPARE(r, 1e9); // the firmware names no row: the model's last row
    QCOMPARE(h.m_SamplingRate.Min(), r / 32768);
    // Allowed rates are the maximum divided by powers of two: 1e9 / 4.2 is about 238 MHz and moves
    // to 250 MHz. The lowest, r / 32768, is a division by 2 to the 15th.
    h.m_SamplingRate.SetValue(r / 4.2);
    QCOMPARE(h.m_SamplingRate.Value(), r / 4);
    QCOMPARE(h.m_SamplingRate.Grain(), 2.0);
    h.m_SamplingRate.SetValue(r / 256);
    // The grain follows the chosen rate, so it has to be read again after each change.
    QCOMPARE(h.m_SamplingRate.Grain(), 1e-6);
  }

  void MemoryLimit_data() {
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("channels");
    QTest::addColumn<QString>("options");
    QTest::addColumn<int>("disabled");
    QTest::addColumn<int>("records");
    QTest::addColumn<long>("maximum");
    // StandardLimits allows 250000000 for four channels and one record; two channels double that
    // to 500000000, and ten records cut it to 50000000.
    QTest::newRow("two channels, ten records") << "ZYN21AC" << 2 << "-2X" << 0 << 10 << 50000000L;
    QTest::newRow("ZYN6, one of four") << "ZYN6" << 4 << "" << 3 << 1 << 100000000L;
    QTest::newRow("ZYN6, four of four") << "ZYN6" << 4 << "" << 0 << 1 << 25000000L;
  }
  // Channels are switched off from the last one down, so channel 0 stays enabled. No call of
  // UpdateMemoryLimit is needed here, unlike after Deactivate.
  void MemoryLimit() {
    QFETCH(QString, model);
    QFETCH(int, channels);
    QFETCH(QString, options);
    QFETCH(int, disabled);
    QFETCH(int, records);
    QFETCH(long, maximum);
    Board b(model, channels, options);
    // Disabling a channel tells the horizontal bag.
    for (int i = 0; i < disabled; ++i)
      b.m_Digitizer->m_vecChannel[size_t(channels - 1 - i)]->m_pEnable->SetValue(0);
    b.H().m_NumRecords.SetValue(records);
    QCOMPARE(b.H().m_NumSamples.Max(), maximum);
  }

  void ChannelLevelBag() {
    Board b(QStringLiteral("ZYN43"), 2, QStringLiteral("-2CH"));
    QVERIFY(!b.m_Digitizer->m_pHorizontal);
    CHorizontal& h = *b.m_Digitizer->m_vecChannel[0]->m_pHorizontal;
    QCOMPARE(h.m_NumSamples.Value(), 1008L);
    QVERIFY(Near(h.m_AcquisitionTime.Value(), 1008 / 2.5e9));
    QCOMPARE(h.m_NumSamples.Max(), 2147483648L);
    // A channel switched off does not reach this bag...
    b.m_Digitizer->m_vecChannel[1]->m_pEnable->SetValue(0);
    QCOMPARE(h.m_NumSamples.Max(), 2147483648L);
    // ...its own record count does, counted over the digitizer's channels.
    h.m_NumRecords.SetValue(2);
    QCOMPARE(h.m_NumSamples.Max(), 8000000000L / 2 / 2);
  }

  void Coupling() {
    Board b(QStringLiteral("ZYN21AC"), 2, QStringLiteral("-2X"));
    CHorizontal& h = b.H();
    QCOMPARE(h.m_SamplingRate.Value(), 2e9);
    h.m_SamplingRate.SetValue(1e9);
    h.m_AcquisitionTime.SetValue(1e-6);
    // 1 us at 1 GS/s is 1000 samples, or 62.5 steps of 16, which ends at 63 * 16 = 1008.
    QCOMPARE(h.m_NumSamples.Value(), 1008L);
    h.m_SamplingRate.SetValue(5e8);
    // A new rate keeps the requested time and recomputes the count. The time stays at 1 us
    // although 496 samples at 500 MS/s last only 0.992 us.
    QVERIFY(Near(h.m_AcquisitionTime.Value(), 1e-6));
    QCOMPARE(h.m_NumSamples.Value(), 496L); // 500 on the grain of 16
    h.m_NumSamples.SetValue(800L);
    // Setting the count works the other way: the time follows it, 800 / 5e8 = 1.6 us, and the
    // lowest delay becomes minus that time.
    QVERIFY(Near(h.m_AcquisitionTime.Value(), 800 / 5e8));
    QVERIFY(Near(h.m_Delay.Min(), -800 / 5e8));
    QVERIFY(Near(h.m_Stop.Value(), h.m_Delay.Value() + 800 / 5e8));
    // Far below the minimum, so it is held at -1.6 us. Start equals the delay, and Stop comes out
    // at zero.
    h.m_Delay.SetValue(-1.0);
    QVERIFY(Near(h.m_Delay.Value(), -800 / 5e8));
    QVERIFY(Near(h.m_Start.Value(), h.m_Delay.Value()));
    // Near is almost exact around zero, so a rounding remainder below 1e-12 is accepted as well.
    QVERIFY(Near(h.m_Stop.Value(), 0.0) || std::fabs(h.m_Stop.Value()) < 1e-12);
  }

  void RecordCountFlags() {
    Board b(QStringLiteral("ZYN43"), 2, QStringLiteral("-2CH"));
    CHorizontal& h = *b.m_Digitizer->m_vecChannel[0]->m_pHorizontal;
    b.m_Digitizer->m_OperatingMode.SetValue(QStringLiteral("Streaming"));
    // Streaming sets bit 0x1 and clears 0x4 on the infinite switch; Multirecord does the reverse.
    QCOMPARE(h.m_InfiniteNumRecords.Flag() & 0x5, 0x1);
    h.m_InfiniteNumRecords.SetValue(1);
    QCOMPARE(h.m_NumRecords.Flag() & 0x3, 0x2);
    b.m_Digitizer->m_OperatingMode.SetValue(QStringLiteral("Multirecord"));
    // The infinite switch was left on, yet the record count must get bit 0x1 back once Streaming
    // is left.
    QCOMPARE(h.m_NumRecords.Flag() & 0x3, 0x1);
    QCOMPARE(h.m_InfiniteNumRecords.Flag() & 0x5, 0x4);
  }

  // A board the tables give no rate: nothing divides by it.
  void NoRateNoDivision() {
    CHWDefinition tables;
    ZYNdescriptor d = SimulatedBoard(QStringLiteral("ZYN99"), 2, QString());
    CHorizontal h(d, &tables);
    // The four writes enter the coupling from each side: count, time, rate and records.
    h.m_NumSamples.SetValue(64L);
    h.m_AcquisitionTime.SetValue(1e-3);
    h.m_SamplingRate.SetValue(1e6);
    h.m_NumRecords.SetValue(3);
    // Walks over all properties, so one added later is covered too. isfinite turns down both
    // infinity and NaN.
    for (int i = 0; i < h.NumProperties(); ++i)
      QVERIFY2(std::isfinite(h.Property(i)->ValueDbl()), qPrintable(h.Property(i)->Name()));
    // The loop sees values only; limits and grains are derived separately and need their own
    // check.
    QVERIFY(std::isfinite(h.m_Delay.Max()) && std::isfinite(h.m_AcquisitionTime.Grain()));
  }
};

QTEST_GUILESS_MAIN(HorizontalTest)
#include "horizontal_test.moc"
