// The data manager under a small tree: waveform files recognised by the
// texts their paths hold and loaded into memories, folders opened without
// following directory links, save folders made, and results copied into
// memories by their kind.
#include <DialogWatcher.h>
#include <WaveformFixture.h>

#include <data/CAsciiData.h>
#include <data/CBinaryData.h>
#include <data/CDataMgr.h>
#include <data/CDblResult.h>
#include <data/CMemoryManager.h>

#include <QSignalSpy>
#include <QtTest>

#include <cstring>

namespace {

// A root with a log, the memory manager and the data manager, wired as the
// program wires them.
struct Data {
  LogTree tree;
  CMemoryManager memories{nullptr};
  CDataMgr data;
  QTemporaryDir dir;
  Data() {
    tree.Root().InsertObject(&memories, -1);
    tree.Root().InsertObject(&data, -1);
    QObject::connect(&memories, &CMemoryManager::SigReadFile, &data, &CDataMgr::OnReadFile);
  }
  ~Data() {
    tree.Root().RemoveObject(&data);
    tree.Root().RemoveObject(&memories);
  }
  QString Path(const QString& name) const { return dir.filePath(name); }
  // An ASCII or binary waveform file of 16 codes, or any bytes.
  void Ascii(const QString& name) {
    auto source = MakeSource(16, 1);
    CAsciiData ascii;
    QCOMPARE(ascii.SaveData(Path(name), source.get()), 0);
  }
  void Binary(const QString& name) {
    auto source = MakeSource(16, 1);
    CBinaryData binary;
    QCOMPARE(binary.SaveData(Path(name), source.get(), true, nullptr), 0);
  }
  void Junk(const QString& name) {
    QFile f(Path(name));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("no waveform here\n");
  }
  // "name=status" of every memory, in name order.
  QStringList Statuses() {
    QStringList names, out;
    memories.GetMemoryNames(names);
    for (const QString& n : names) {
      ISBag* node = memories.GetObject(n);
      out << QFileInfo(node->GetString(QStringLiteral("File path"))).fileName() + QLatin1Char('=') +
                 node->GetString(QStringLiteral("Status"));
    }
    return out;
  }
  QStringList Errors() {
    QStringList out;
    for (const QString& line : tree.LinesOf(QStringLiteral("DataMgr")))
      if (line.startsWith(QLatin1String("3|")))
        out << line;
    return out;
  }
};

// A memory holding a result of the given kind, as a source to copy.
CMemory* SourceMemory(Data& t, const QString& name, int kind) {
  CMemory* node = t.memories.AddMemory(name);
  CResult* result = node->NewResult(kind);
  ResultHeader h;
  h.m_NumSamples = 8;
  h.m_NumRecords = 2;
  h.m_VerAtZero = 0.5;
  h.m_VerPerCode = 0.25;
  h.m_HorFirstSample = -3.0;
  h.m_HorPerSample = 2.0;
  h.m_FrameHorStart = 1.0;
  h.m_FrameHorStop = 9.0;
  h.m_FrameVerStart = -4.0;
  h.m_FrameVerStop = 4.0;
  std::strcpy(h.m_VerticalUnit, "dBV/RtHz");
  result->SetHeader(h);
  if (auto* dbl = dynamic_cast<CDblResult*>(result)) {
    for (size_t i = 0; i < dbl->Values().size(); ++i)
      dbl->Values()[i] = 0.5 * double(i);
    for (size_t i = 0; i < dbl->Axis().size(); ++i)
      dbl->Axis()[i] = 10.0 + double(i);
  } else if (auto* codes = dynamic_cast<CShortResult*>(result)) {
    for (size_t i = 0; i < codes->Samples().size(); ++i)
      codes->Samples()[i] = TestCode(int64_t(i));
  }
  return node;
}

} // namespace

class DataManagerTest : public QObject {
  Q_OBJECT
private slots:
  void Properties() {
    CDataMgr data;
    QStringList names;
    for (int i = 0; i < data.NumProperties(); ++i)
      names << data.Property(i)->Name() + QLatin1Char(':') + QString::number(data.Property(i)->Flag(), 16);
    QCOMPARE(names,
             QStringList({"Streaming file write:1", "Streaming file size:1", "Include header:1", "File type:1",
                          "Auto save:1", "Overwrite:1", "Reset counter:100", "Open:100", "Save:100", "Save as:100"}));
    QCOMPARE(data.GetString("File type"), QStringLiteral("ASCII"));
    QCOMPARE(data.GetString("Streaming file write"), QStringLiteral("Binary"));
    QCOMPARE(data.GetInt64("Streaming file size"), 1000000000L);
    QCOMPARE(data.Flag() & 0x18, 0x18);
    QStringList children;
    for (int i = 0; i < data.NumObjects(); ++i)
      children << data.Object(i)->Name();
    QCOMPARE(children, QStringList({"AsciiData", "BinaryData", "HDF5Data", "TRCData"}));
  }

  // The reader is chosen by the first text of the table found anywhere in
  // the path, case as written; a failed load still gives a memory.
  void ReaderByPathText_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("content");
    QTest::addColumn<bool>("waveform");
    QTest::addColumn<QString>("status");
    QTest::newRow("upper case") << "wave.CSV"
                                << "ascii" << true << "Sucessfully loaded";
    QTest::newRow("mixed case") << "wave.Csv"
                                << "ascii" << false << "Failed to load";
    QTest::newRow("inside the name") << "run.csv.bak"
                                     << "ascii" << true << "Sucessfully loaded";
    QTest::newRow("ASCII tested first") << "data.bin.csv"
                                        << "ascii" << true << "Sucessfully loaded";
    QTest::newRow("binary before HDF5") << "data.h5.bin"
                                        << "binary" << true << "Sucessfully loaded";
    QTest::newRow("not its format") << "data.h5"
                                    << "junk" << true << "Failed to load";
    QTest::newRow("no text") << "plain"
                             << "ascii" << false << "Failed to load";
  }
  void ReaderByPathText() {
    QFETCH(QString, name);
    QFETCH(QString, content);
    QFETCH(bool, waveform);
    QFETCH(QString, status);
    Data t;
    if (content == QLatin1String("ascii"))
      t.Ascii(name);
    else if (content == QLatin1String("binary"))
      t.Binary(name);
    else
      t.Junk(name);
    QCOMPARE(CDataMgr::IsWaveformFile(t.Path(name)), waveform);
    QSignalSpy added(&t.memories, &CMemoryManager::SigBagAdded);
    CMemory* node = t.memories.AddMemory(QString());
    node->Set(QStringLiteral("File path"), t.Path(name));
    QCOMPARE(node->GetString("Status"), status);
    QCOMPARE(added.count(), 1);
    auto* result = dynamic_cast<CShortResult*>(node->Result(0));
    QCOMPARE(result != nullptr && result->m_NumSamples.Value() == 16, status == QLatin1String("Sucessfully loaded"));
  }

  // A broken file fails to load, its reason in the memory's Status.
  void BrokenFilesSayWhy() {
    Data t;
    QByteArray miscounted(441 + 6, '\0');
    miscounted.replace(0, 11, "#9000000000");
    const int64_t count = -7;
    std::memcpy(miscounted.data() + 11 + 156, &count, sizeof count);
    QByteArray binaryHead(10, '\0');
    binaryHead.replace(0, 4, "Type");
    const struct {
      const char* name;
      QByteArray bytes;
      const char* status;
    } cases[] = {
        {"cut.trc", QByteArray("#9000000000") + QByteArray(58, '\0'),
         "Failed to load: header cut off (69 of 441 bytes)"},
        {"count.trc", miscounted, "Failed to load: sample count -7 does not match the 3 samples the file holds"},
        {"cut.bin", binaryHead, "Failed to load: header cut off (10 of 352 bytes)"},
    };
    for (const auto& c : cases) {
      QFile f(t.Path(c.name));
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(c.bytes);
      f.close();
      CMemory* node = t.memories.AddMemory(QString());
      node->Set(QStringLiteral("File path"), t.Path(c.name));
      QCOMPARE(node->GetString("Status"), QString::fromLatin1(c.status));
      QVERIFY(node->Result(0) == nullptr || dynamic_cast<CShortResult*>(node->Result(0))->m_NumSamples.Value() == 0);
    }
  }

  // A folder gives every file below it, links to folders left alone: a
  // link back to an ancestor would never end the walk.
  void OpenFolder() {
    Data t;
    QVERIFY(QDir(t.dir.path()).mkpath("top/deeper"));
    t.Ascii("top/a.csv");
    t.Binary("top/deeper/b.bin");
    t.Junk("top/notes.txt");
    QVERIFY(QFile::link(t.dir.path(), t.Path("top/up")));
    QVERIFY(QFile::link(t.Path("top/deeper"), t.Path("top/again")));
    t.data.OnOpenWfmFile(t.Path("top"));
    QCOMPARE(t.Statuses(), QStringList({"a.csv=Sucessfully loaded", "b.bin=Sucessfully loaded"}));
    QCOMPARE(t.Errors(), QStringList("3|DataMgr|invalid file |invalid file:" + t.Path("top/notes.txt")));
    // A single file named is itself, waveform or not; a load that fails
    // shows no box outside the dialog.
    DialogWatcher boxes;
    t.Junk("bad.h5");
    t.data.OnOpenWfmFile(t.Path("bad.h5"));
    t.data.OnOpenWfmFile(t.Path("top/notes.txt"));
    QCOMPARE(t.Statuses().last(), QStringLiteral("bad.h5=Failed to load"));
    QCOMPARE(boxes.m_Texts, QStringList());
    QCOMPARE(t.Errors().size(), 3);
  }

  void MakeSaveDirectory() {
    Data t;
    t.Junk("file");
    QCOMPARE(t.data.MakeSaveDirectory(t.dir.path()), 1);
    QCOMPARE(t.data.MakeSaveDirectory(t.Path("new/and/deep")), 1);
    QVERIFY(QFileInfo(t.Path("new/and/deep")).isDir());
    QCOMPARE(t.Errors(), QStringList());
    QCOMPARE(t.data.MakeSaveDirectory(t.Path("file/below")), 0);
    QCOMPARE(t.Errors(), QStringList("3|DataMgr|Save Data|Fail to create directory " + t.Path("file/below")));
  }

  // Copies by the kind of the source's result, with header and data; the
  // copies name their source and stay out of the setup file.
  void CopyToMemory() {
    Data t;
    SourceMemory(t, QStringLiteral("M1"), 0);
    SourceMemory(t, QStringLiteral("M2"), 1);
    QSignalSpy added(&t.memories, &CMemoryManager::SigBagAdded);
    t.data.SaveToMemory({QStringLiteral("Memory.M2"), QStringLiteral("Memory.M1")});
    QCOMPARE(added.count(), 2);
    auto* spectrum = dynamic_cast<CMemory*>(t.memories.GetObject(QStringLiteral("M3")));
    auto* wave = dynamic_cast<CMemory*>(t.memories.GetObject(QStringLiteral("M4")));
    QVERIFY(spectrum && wave);
    QCOMPARE(spectrum->m_FilePath.Value(), QStringLiteral("Memory.M2"));
    QCOMPARE(spectrum->m_FilePath.DefaultValue(), QStringLiteral("Memory.M2"));
    QCOMPARE(wave->m_FilePath.Value(), QStringLiteral("Memory.M1"));
    QVERIFY((spectrum->Flag() & 0x20) && (wave->Flag() & 0x20));
    QCOMPARE(spectrum->m_Status.Value(), QString()); // no load was tried

    auto* dbl = dynamic_cast<CDblResult*>(spectrum->Result(0));
    QVERIFY(dbl);
    QCOMPARE(dbl->m_NumSamples.Value(), 8L);
    QCOMPARE(dbl->m_NumRecords.Value(), 2);
    QCOMPARE(dbl->m_HorPerSample.Value(), 2.0);
    QCOMPARE(dbl->m_FrameVerStop.Value(), 4.0);
    QCOMPARE(dbl->m_VerticalUnit.Value(), QStringLiteral("dBV/RtHz"));
    QCOMPARE(dbl->Values().size(), size_t(16));
    QCOMPARE(dbl->Values()[15], 7.5);
    QCOMPARE(dbl->Axis()[7], 17.0);

    auto* codes = dynamic_cast<CShortResult*>(wave->Result(0));
    QVERIFY(codes);
    QCOMPARE(codes->m_VerAtZero.Value(), 0.5);
    QCOMPARE(codes->m_VerPerCode.Value(), 0.25);
    QCOMPARE(codes->m_HorFirstSample.Value(), -3.0);
    QCOMPARE(codes->m_FrameHorStart.Value(), 1.0);
    QCOMPARE(codes->Samples().size(), size_t(16));
    for (size_t i = 0; i < 16; ++i)
      QCOMPARE(codes->Samples()[i], TestCode(int64_t(i)));
  }

  // The first path that names no result ends the list; a source whose
  // buffer holds less than its header says gives only what it holds.
  void CopyToMemoryLimits() {
    Data t;
    SourceMemory(t, QStringLiteral("M1"), 0);
    t.memories.AddMemory(QStringLiteral("M2")); // no result yet
    t.data.SaveToMemory({QStringLiteral("Memory.M9"), QStringLiteral("Memory.M1")});
    t.data.SaveToMemory({QStringLiteral("Memory.M2"), QStringLiteral("Memory.M1")});
    QStringList names;
    t.memories.GetMemoryNames(names);
    QCOMPARE(names, QStringList({"M1", "M2"}));

    auto* source = dynamic_cast<CShortResult*>(t.memories.GetObject(QStringLiteral("M1"))->GetObject("Result"));
    source->Samples().resize(5); // as a failed allocation leaves it: less than 8 x 2
    t.data.SaveToMemory({QStringLiteral("Memory.M1")});
    auto* copy = dynamic_cast<CShortResult*>(t.memories.GetObject(QStringLiteral("M3"))->GetObject("Result"));
    QVERIFY(copy);
    QCOMPARE(copy->Samples().size(), size_t(16));
    for (size_t i = 0; i < 16; ++i)
      QCOMPARE(copy->Samples()[i], i < 5 ? TestCode(int64_t(i)) : int16_t(0));
  }
};

QTEST_MAIN(DataManagerTest)
#include "data_manager_test.moc"
