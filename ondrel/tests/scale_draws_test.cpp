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
      QTest::newRow(name) << h << QString::fromLatin1(unit) << v << QString::fromLatin1(label);
    };
    row("250 ns", true, "s", 2.5e-7, " 250 ns");
    row("-1.5 ms", true, "s", -1.5e-3, " -1.5 ms");
    row("zero time", true, "s", 0, " 0 ns");
    row("2 s", true, "s", 2, " 2 s");
    row("1 ns is 1000 ps", true, "s", 1e-9, " 1000 ps");
    row("1 us is 1000 ns", true, "s", 1e-6, " 1000 ns");
    row("1 ms is 1000 us", true, "s", 1e-3, " 1000 us");
    row("time beyond 32-bit thousandths", true, "s", 3e6, " 3e+06 s");
    row("12.5 MHz", true, "MHz", 12.5, " 12.5MHz");
    row("no sign on MHz", true, "MHz", -3, " 3MHz");
    row("other horizontal unit", true, "Hz", 5, "");
    row("500 mV", false, "V", 0.5, " 500 mV");
    row("-250 mV", false, "V", -0.25, " -250 mV");
    row("zero volt", false, "V", 0, " 0 mV");
    row("1 V", false, "V", 1, " 1 V");
    row("2 V", false, "V", 2, " 2 V");
    row("1 kV", false, "V", 1000, " 1 kV");
    row("1.5 kV", false, "V", 1500, " 1.5 kV");
    row("truncated after the bias", false, "V", 0.0012345, " 1.234 mV");
    row("volt beyond 32-bit thousandths", false, "V", -3e12, " -3e+09 kV");
    row("10 dBFS", false, "dBFS", 10, " 10dBFS");
    row("-20 dBFS", false, "dBFS", -20, "- 20dBFS");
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
