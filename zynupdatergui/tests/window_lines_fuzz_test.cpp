// The window's fuzz target over a table of files at several windows and
// budgets: cut lines, two-byte and lone line ends, zero bytes, multi-byte
// characters cut at the budget, and broken UTF-8.
#include <QTest>

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

class WindowLinesFuzzTest : public QObject {
  Q_OBJECT
private slots:
  void replaysTable() {
    const std::vector<std::string> bodies = {
        "aaaaaaaaaaaaaaaaaaaa ERROR: x\r\nbb\rERROR:\n",
        std::string("\0\0\0ERROR:\0\nx", 12),
        "\xc3\xa9\xc3\xa9\xc3\xa9 ERROR: \xf0\x9d\x84\x9e\xf0\x9d\x84\x9e ERROR:\n\n",
        "\xff\xfe ERROR:\xe2\x82\n\r\r\n",
        "",
    };
    for (const std::string& body : bodies)
      for (int lower = 0; lower < 4; ++lower)
        for (int span : {0, 1, 3, 15})
          for (int budget : {0, 3, 9, 63}) {
            const std::string input = std::string{char(lower), char(span), char(budget)} + body;
            QCOMPARE(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size()), 0);
          }
  }
};

QTEST_MAIN(WindowLinesFuzzTest)
#include "window_lines_fuzz_test.moc"
