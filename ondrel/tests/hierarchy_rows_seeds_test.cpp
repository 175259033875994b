// Runs the hierarchy-rows fuzz target over its seeds in every build.
#include <QtTest>

#include <cstdint>

// Hands stored byte strings to the libFuzzer entry point from a data-driven Qt test; a row passes
// when the call comes back with 0.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

class HierarchyRowsSeeds : public QObject {
  Q_OBJECT
private slots:
  void RunClean_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("shipped file") << QByteArray("ZYN number,Num channel,Model,Serial number,Interface,Option,Firmware\n"
                                                "1,2,ZYN43,SIM-0001,Simulator,-2CH,FWKLA\n");
    // Eight bytes: three of mark, then a, comma, NUL, b and newline. The size is given because the
    // conversion from a C string would stop at the NUL, and the literal is split because \xBF
    // would otherwise take the following a as a further hex digit.
    QTest::newRow("mark and NUL") << QByteArray("\xEF\xBB\xBF"
                                                "a,\0b\n",
                                                8);
    QTest::newRow("broken UTF-8") << QByteArray("\xC3,\xFF\xFE,\n\n\n");
    // 2147483648 is one more than a 32-bit int holds, and 1e309 is beyond the largest double.
    QTest::newRow("numbers at their edges") << QByteArray("2147483648,-0x10,1e309,nan, 9 ,;;-,-\r\n");
    QTest::newRow("empty") << QByteArray();
  }
  void RunClean() {
    QFETCH(QByteArray, bytes);
    QCOMPARE(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())), 0);
  }
};

QTEST_GUILESS_MAIN(HierarchyRowsSeeds)
#include "hierarchy_rows_seeds_test.moc"
