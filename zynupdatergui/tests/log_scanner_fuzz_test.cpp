// The scanner's fuzz target over a table of inputs at every cut width:
// two-byte line ends, split words, zero bytes, broken UTF-8 and code points
// that fold into an ASCII needle.
#include <QTest>

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

class LogScannerFuzzTest : public QObject {
  Q_OBJECT
private slots:
  void replaysTable() {
    const std::vector<std::string> bodies = {
        "ERROR: a\r\nWARN : abc\r",
        std::string("xABCabc\0abc\nab", 14),
        "\r\r\n\n\rERROR:ERROR:",
        "\xc3\x81\xff" "abc\xe2\x82" "ABC\xf0\x9f\x98\x80",
        "\xe2\x84\xaa" "ey KEY \xc5\xbf \xc3\xa9" "A k\xe2\x84\xaa" "ey\n\xc3\x89" "a",
    };
    for (const std::string& body : bodies)
      for (int cut = 0; cut < 32; ++cut)
        for (int search : {0, 1, 2, 3, 0x80, 0x81, 0x82, 0x83}) {
          const std::string input = std::string(1, char(cut)) + char(search) + body;
          QCOMPARE(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size()), 0);
        }
  }
};

QTEST_MAIN(LogScannerFuzzTest)
#include "log_scanner_fuzz_test.moc"
