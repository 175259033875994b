// Tick labels of the time, frequency, volt and level axes.
#include <graphs/ScaleDraws.h>

#include <QtTest>

class ScaleDrawsTest : public QObject {
  Q_OBJECT
private slots:
  void Labels_data() {
    QTest::addColumn<bool>("horizontal");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("label");
    auto row = [](const char* name, bool h, const char* unit, double v, const char* label) {
      QTest::newRow(name) << h << QString::fromLatin1(unit) << v << QString::fromUtf8(label);
    };
    // The prefix leaves the magnitude in [1, 1000); micro is the micro sign,
    // the minus sits on the number and a blank parts number and unit.
    row("250 ns", true, "s", 2.5e-7, " 250 ns");
    row("-1.5 ms", true, "s", -1.5e-3, " -1.5 ms");
    row("zero time", true, "s", 0, " 0 s");
    row("2 s", true, "s", 2, " 2 s");
    row("1 ns", true, "s", 1e-9, " 1 ns");
    row("1 us is written 1 micro-second", true, "s", 1e-6, " 1 \u00b5s");
    row("2.5 us", true, "s", 2.5e-6, " 2.5 \u00b5s");
    row("1 ms", true, "s", 1e-3, " 1 ms");
    row("spectrum axis in hertz from MHz", true, "MHz", 12.5, " 12.5 MHz");
    row("below 1 MHz is kHz, not mMHz", true, "MHz", 0.977, " 977 kHz");
    row("1 GHz", true, "MHz", 1000, " 1 GHz");
    row("no sign on MHz", true, "MHz", -3, " 3 MHz");
    row("other horizontal unit", true, "Hz", 5, " 5 Hz");
    row("500 mV", false, "V", 0.5, " 500 mV");
    row("-250 mV", false, "V", -0.25, " -250 mV");
    row("zero volt", false, "V", 0, " 0 V");
    row("1 V", false, "V", 1, " 1 V");
    row("1.5 kV", false, "V", 1500, " 1.5 kV");
    row("truncated after the bias", false, "V", 0.0012345, " 1.234 mV");
    row("10 dBFS", false, "dBFS", 10, " 10 dBFS");
    row("-20 dBFS: minus on the number", false, "dBFS", -20, " -20 dBFS");
    row("levels take no prefix", false, "dBFS", -1300, " -1300 dBFS");
  }
  void Labels() {
    QFETCH(bool, horizontal);
    QFETCH(QString, unit);
    QFETCH(double, value);
    QFETCH(QString, label);
    const QwtText text = horizontal ? HorizontalScaleDraw(unit).label(value) : VerticalScaleDraw(unit).label(value);
    QCOMPARE(text.text(), label);
  }
};

QTEST_MAIN(ScaleDrawsTest)
#include "scale_draws_test.moc"
