// The result bags: their shape, buffers, header writes, data copies,
// consumers' update periods and markers.
#include "LogTree.h"

#include <data/CDblResult.h>
#include <data/CMeasureResult.h>
#include <data/CShortResult.h>

#include <QtTest>

#include <cstring>
#include <thread>

// Works the three result bags directly, without the program around them: a test builds its results
// on the stack, changes them through properties, SetHeader, SetData, SetMarker or the update
// period calls, and reads the outcome from the properties, the buffers or the changed flag. The
// shape properties size the buffer, and a header given to SetData sets the shape before the codes
// are copied in. Only the test of a failed allocation puts a result into a tree, because it reads
// the log. No state is shared between tests, so their order is free.
class ResultsTest : public QObject {
  Q_OBJECT
private slots:
  void NewResultsStartWithTheirTypeUnitsAndFlag() {
    CShortResult s;
    CDblResult d;
    CMeasureResult m;
    QCOMPARE(s.Name(), QStringLiteral("Result"));
    QCOMPARE(s.Flag() & 0x8, 0x8);
    QCOMPARE(s.GetString(QStringLiteral("Type")), QStringLiteral("Short"));
    QCOMPARE(s.GetString(QStringLiteral("Horizontal unit")), QStringLiteral("s"));
    QCOMPARE(s.GetString(QStringLiteral("Vertical unit")), QStringLiteral("V"));
    QCOMPARE(s.GetInt(QStringLiteral("Num records")), 1);
    QCOMPARE(s.GetInt64(QStringLiteral("Num samples")), 0L);
    QVERIFY(s.Samples().empty());
    // A new Short or Double result counts as changed although it holds no samples yet; a Measure
    // result does not.
    QVERIFY(s.IsChanged());
    QCOMPARE(d.GetString(QStringLiteral("Type")), QStringLiteral("Double"));
    QCOMPARE(d.GetString(QStringLiteral("Vertical unit")), QStringLiteral("dBFS"));
    QCOMPARE(d.GetString(QStringLiteral("Horizontal unit")), QStringLiteral("MHz"));
    QVERIFY(d.IsChanged());
    QCOMPARE(m.GetString(QStringLiteral("Type")), QStringLiteral("Measure"));
    QVERIFY(!m.IsChanged());
    // The property order the views, files and remote clients see.
    QStringList names;
    for (int i = 0; i < s.NumProperties(); ++i)
      names << s.GetProperty(i)->Name();
    // The whole list is compared, so a property added, renamed or moved fails here even when its
    // value is right.
    QCOMPARE(names, QStringList({"Type", "Active", "Num samples", "Num records", "Hor first sample", "Hor per sample",
                                 "Ver at zero", "Ver per code", "Frame hor start", "Frame hor stop", "Frame ver start",
                                 "Frame ver stop", "Byte rate", "Record rate", "Horizontal unit", "Vertical unit",
                                 "Status", "Update period"}));
  }

  void ShapeSizesTheBufferAndKeepsItsHead() {
    CShortResult s;
    // The buffer holds samples times records: 1000 x 4 = 4000 codes, new ones zero. Going down to
    // 2 records leaves 2000, and the last still reads 1999, so shrinking cuts the tail and must
    // not clear the rest.
    s.m_NumSamples.SetValue(1000L, true);
    s.m_NumRecords.SetValue(4, true);
    QCOMPARE(s.Samples().size(), size_t(4000));
    QVERIFY(std::all_of(s.Samples().begin(), s.Samples().end(), [](int16_t c) { return c == 0; }));
    for (size_t i = 0; i < 4000; ++i)
      s.Samples()[i] = int16_t(i);
    s.m_NumRecords.SetValue(2, true);
    QCOMPARE(s.Samples().size(), size_t(2000));
    QCOMPARE(s.Samples()[1999], int16_t(1999));

    // The records share one axis, so Axis has 8 entries, while Values has one per sample of each
    // record, 8 x 3 = 24.
    CDblResult d;
    d.m_NumSamples.SetValue(8L, true);
    d.m_NumRecords.SetValue(3, true);
    QCOMPARE(d.Axis().size(), size_t(8));
    QCOMPARE(d.Values().size(), size_t(24));
  }

  void BufferThatCannotBeHadIsEmptiedAndLogged() {
    LogTree tree;
    CShortResult s;
    tree.Root().InsertObject(&s, -1);
    // With no samples yet, this count alone asks for no memory. The next line makes the product
    // 2147483647 x 2147483647 = 4611686014132420609, which needs 64 bits. The buffer ends up
    // empty, but the count keeps what was written.
    s.m_NumRecords.SetValue(2147483647, true);
    s.m_NumSamples.SetValue(2147483647L, true);
    QVERIFY(s.Samples().empty());
    QCOMPARE(s.GetInt(QStringLiteral("Num records")), 2147483647);
    QCOMPARE(tree.Lines().last(),
             QStringLiteral("3|Result|CShortResult|Not able to allocate DataBuffer size:4611686014132420609"));
    // The result is a local that is destroyed before the tree, so it leaves the root first.
    tree.Root().RemoveObject(&s);
  }

  void HeaderWritesOfADoubleResultSkipAnInvalidShape() {
    CDblResult d;
    d.m_NumSamples.SetValue(16L, true);
    d.m_NumRecords.SetValue(2, true);
    ResultHeader h;
    // Both shape fields are out of range and leave 16 and 2 as they were; the other fields of the
    // same header are still taken over.
    h.m_NumSamples = -1;
    h.m_NumRecords = 0;
    h.m_HorPerSample = 0.5;
    std::strcpy(h.m_VerticalUnit, "dBm");
    d.SetHeader(h);
    QCOMPARE(d.GetInt64(QStringLiteral("Num samples")), 16L);
    QCOMPARE(d.GetInt(QStringLiteral("Num records")), 2);
    QCOMPARE(d.GetDbl(QStringLiteral("Hor per sample")), 0.5);
    QCOMPARE(d.GetString(QStringLiteral("Vertical unit")), QStringLiteral("dBm"));
  }

  void SetDataWritesTheHeaderAndStaysInsideTheBuffer() {
    CShortResult s;
    ResultHeader h;
    // Room for 4 x 2 = 8 codes. SetData counts its offset in codes and its size in bytes, so 24
    // bytes at offset 2 fill places 2 to 7 with 1 to 6 and the other six codes are dropped.
    h.m_NumSamples = 4;
    h.m_NumRecords = 2;
    h.m_VerPerCode = 0.25;
    const int16_t codes[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // More bytes than the 8 codes the header gives room for.
    s.SetData(codes, 2, sizeof codes, &h);
    QVERIFY(s.IsChanged());
    QCOMPARE(s.GetDbl(QStringLiteral("Ver per code")), 0.25);
    QCOMPARE(s.Samples(), std::vector<int16_t>({0, 0, 1, 2, 3, 4, 5, 6}));
    // An offset past the end copies nothing; no header clears the flag.
    s.SetData(codes, 9, 2, nullptr);
    QVERIFY(!s.IsChanged());
    QCOMPARE(s.Samples()[7], int16_t(6));
    // Place 7 is the last one, so a single code of 2 bytes still fits and replaces the 6.
    s.SetData(codes, 7, 2, nullptr);
    QCOMPARE(s.Samples()[7], int16_t(1));
    s.SetData(codes, -1, 2, nullptr);
    QCOMPARE(s.Samples()[0], int16_t(0));

    CShortResult empty;
    QCOMPARE(empty.LastDataTime(), int64_t(0));
    // The call stamps the time even though this result has no samples.
    empty.SetData(codes, 0, 2, nullptr);
    QVERIFY(empty.LastDataTime() > 0);
  }

  void UpdatePeriodIsTheLeastOfTheConsumers() {
    CShortResult s;
    // Each key holds one period and the least one counts; -1 means no consumer. Key 2 first wins
    // with 0.0, then its 0.3 replaces that and the 0.1 of key 1 is least again. Once key 1 is
    // removed as well, the period is back at -1.
    struct Step {
      bool add;
      uint64_t key;
      double period;
      double expected;
    } const steps[] = {
        {true, 0, 0.5, -1.0},                                           // key 0 is ignored
        {true, 1, 0.1, 0.1},  {true, 2, 0.0, 0.0}, {true, 2, 0.3, 0.1}, // a key registered again
        {false, 2, 0, 0.1},   {false, 0, 0, 0.1},  {false, 1, 0, -1.0},
    };
    for (const Step& step : steps) {
      if (step.add)
        s.SetUpdatePeriod(step.key, step.period);
      else
        s.RemoveUpdatePeriod(step.key);
      // No step expects 9, so a call that wrote nothing would fail.
      double period = 9;
      int64_t last = 9;
      s.GetUpdatePeriod(period, last);
      QCOMPARE(period, step.expected);
      QCOMPARE(s.GetDbl(QStringLiteral("Update period")), step.expected);
    }
  }

  void ProducerReadsPeriodsWhileConsumersRegister() {
    CShortResult s;
    std::atomic<bool> done{false};
    // The periods are read before the result's lock is taken, and the other thread registers
    // without it, so the period calls have to do their own locking. The loop tests done at its
    // end: one pass always runs, and the time checked last is set even if the thread starts late.
    std::thread producer([&] {
      do {
        double period;
        int64_t last;
        s.GetUpdatePeriod(period, last);
        CWriteLocker hold(&s.Lock());
        s.SetData(nullptr, 0, 0, nullptr);
      } while (!done);
    });
    for (uint64_t key = 1; key < 50; ++key)
      s.SetUpdatePeriod(key, 0.1);
    done = true;
    producer.join();
    QVERIFY(s.LastDataTime() > 0);
  }

  void MarkerIsAppendedOnceThenChanged() {
    CMeasureResult m;
    // The number identifies the marker, not the label: the second call has the same 0xFF000 and so
    // replaces label and position.
    m.SetMarker(QStringLiteral("Fund"), 0xFF000, 1.0, 2.0);
    m.SetMarker(QStringLiteral("SFDR lim"), 0xFF000, 3.0, 4.0);
    QCOMPARE(m.Markers().size(), size_t(1));
    QCOMPARE(m.Markers()[0].m_Label, QStringLiteral("SFDR lim"));
    QCOMPARE(m.Markers()[0].m_Y, 4.0);
  }

  void TypeTextSelectsItsItem() {
    CShortResult s;
    // The text of an item selects its index, here 2, and leaves the default at 0. A text that fits
    // no item keeps the selection.
    s.SetPropertyValue(QStringLiteral("Type"), QStringLiteral("Measure"), false);
    QCOMPARE(s.GetInt(QStringLiteral("Type")), 2);
    QCOMPARE(s.m_Type.DefaultValue(), 0);
    s.SetPropertyValue(QStringLiteral("Type"), QStringLiteral("Other"), false);
    QCOMPARE(s.GetInt(QStringLiteral("Type")), 2);
    s.SetPropertyValue(QStringLiteral("Status"), QStringLiteral("ok"), true);
    QCOMPARE(s.GetString(QStringLiteral("Status")), QStringLiteral("ok"));
    // An unknown name has no result to compare; the call just has to return.
    s.SetPropertyValue(QStringLiteral("No such"), QStringLiteral("x"), true);
  }
};

// Runs without an application object, so a test here cannot count on an event loop.
QTEST_APPLESS_MAIN(ResultsTest)
#include "results_test.moc"
