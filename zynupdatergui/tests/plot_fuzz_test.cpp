// The plot side's fuzz targets over a table of inputs: chunk cuts that fall
// on and beside separators, and item-parameter texts short and long.
#include <QTest>

#include <cstdint>
#include <string>
#include <vector>

extern "C" int AsciiTokensFuzz(const uint8_t* data, size_t size);
extern "C" int ItemParametersFuzz(const uint8_t* data, size_t size);

class PlotFuzzTest : public QObject {
  Q_OBJECT
private slots:
  void replaysTables() {
    const std::vector<std::string> texts = {
        "1,2;3\n4 5", "12  34\r\n\r\n56", std::string("7\0x,8", 5), ";;;", "+-1e+5#?/=:!9", "\xff\xfe 1.5",
    };
    for (const std::string& body : texts)
      for (int cut = 0; cut < 64; ++cut) {
        const std::string input = std::string(1, char(cut)) + body;
        QCOMPARE(AsciiTokensFuzz(reinterpret_cast<const uint8_t*>(input.data()), input.size()), 0);
      }
    const std::vector<std::string> parameters = {
        "", "1, p, n", "1, p, n, 0x10", "\x01, p, n, 0x10, ascii", "2, p, n, 0xzz, INT24, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10",
        "3,,,,,,,,,,,,,,,,", "4, p, n, 0x10, uint64, , , , , , , , , 18446744073709551616",
    };
    for (const std::string& p : parameters)
      QCOMPARE(ItemParametersFuzz(reinterpret_cast<const uint8_t*>(p.data()), p.size()), 0);
  }
};

QTEST_MAIN(PlotFuzzTest)
#include "plot_fuzz_test.moc"
