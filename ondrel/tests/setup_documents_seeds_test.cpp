// Runs the setup-documents fuzz target over its seeds in every build.
#include <QtTest>

#include <cstdint>

// Feeds a fixed set of setup documents to the fuzz entry point, one per data row, so that known
// awkward inputs run without a fuzzing engine. RunClean fetches a row and hands its bytes and
// length over. A row passes when the call returns 0; a crash inside the call ends the whole run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

class SetupDocumentsSeeds : public QObject {
  Q_OBJECT
private slots:
  void RunClean_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("every kind") << QByteArray(R"({"Acquisition": {"Digitizer1": {"Count": 7, "Size": 5000000000,
        "Rate": 2.5e6, "Name": "D\u00e9", "Mode": "Streaming", "Enable": false, "Hidden": 4, "Go": "x",
        "C1": {"Count": -9, "Rate": null, "Name": [1]}}}, "Software revision": "1.1.0"})");
    QTest::newRow("nodes by name") << QByteArray(R"({"Math": {"F2": {"Count": 1}, "": {}, "Math": {"F3": {}},
        "F2": {"Size": 18446744073709551615}}})");
    QTest::newRow("own name twice under the lock")
        << QByteArray(R"({"Acquisition": {"Digitizer1": {"Digitizer1": {"C1": {"Digitizer1": {}}}}}})");
    // QByteArray::replace does not rescan what it inserted, so the 70 braces become 70 openers.
    // With the inner {} that makes 71 nested objects.
    QTest::newRow("deep") << QByteArray(QByteArray(70, '{').replace("{", "{\"ondrel\":") + "{}" + QByteArray(70, '}'));
    QTest::newRow("numbers at their edges") << QByteArray(R"({"Math": {"F1": {"Rate": 1e400, "Count": 2147483648,
        "Size": -9223372036854775809, "Name": 0.1}}})");
    QTest::newRow("a double of more digits than it holds")
        << QByteArray(R"({"Acquisition": {"Digitizer1": {"Rate": -2499999.467440737095516615}}})");
    QTest::newRow("a long run of zeros") << QByteArray("{\"Math\": {\"F1\": {\"Rate\": 0." + QByteArray(60, '0') +
                                                      "1, \"Size\": -0, \"Count\": 0." + QByteArray(400, '0') + "}}}");
    // The NULs are JSON escapes, since a raw one would end the C string early. 0xff and 0xfe occur
    // in no valid UTF-8.
    QTest::newRow("NUL and broken UTF-8") << QByteArray("{\"Math\": {\"F\\u0000\": {\"Name\": \"\xff\xfe\\u0000\"}}}");
    QTest::newRow("not an object") << QByteArray("[{}]");
    QTest::newRow("empty") << QByteArray();
  }
  void RunClean() {
    QFETCH(QByteArray, bytes);
    QCOMPARE(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())), 0);
  }
};

QTEST_GUILESS_MAIN(SetupDocumentsSeeds)
#include "setup_documents_seeds_test.moc"
