// The HDF5 waveform files: the two datasets of a saved file, the name of
// the samples' dataset, the reader over files of its own and of other
// makings (headers that ask for more than the samples hold), and the
// stream files.
#include <WaveformFixture.h>

#include <data/CDblResult.h>
#include <data/CHDF5Data.h>
#include <graphs/CView.h>

#include <H5Cpp.h>

#include <QtTest>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

using Fixture = WaveformFixture<CHDF5Data>;
using WaveformFiles::HeaderEntry;

// Lists the top-level objects in the order the library's index gives them, so a caller expecting
// more than one name sorts the list first. H5File throws when the file can't be opened, so a save
// has to be checked before its file is passed here.
QStringList Datasets(const QString& path) {
  H5::H5File file(path.toStdString(), H5F_ACC_RDONLY);
  QStringList names;
  for (hsize_t i = 0; i < file.getNumObjs(); ++i)
    names << QString::fromStdString(file.getObjnameByIdx(i));
  return names;
}

// Reads the stored codes through the HDF5 library alone, without ReadData, so a mistake shared by
// the format's writer and reader would still show.
std::vector<int16_t> Codes(const QString& path, const char* name) {
  H5::H5File file(path.toStdString(), H5F_ACC_RDONLY);
  H5::DataSet set = file.openDataSet(name);
  // Counts the points over all dimensions, so the vector has room for whatever rank the dataset
  // has.
  std::vector<int16_t> codes(size_t(set.getSpace().getSimpleExtentNpoints()));
  if (!codes.empty())
    set.read(codes.data(), H5::PredType::NATIVE_INT16);
  return codes;
}

// Describes one header row in memory: 32 bytes, a string of 17 bytes at 0 and a double at 24, the
// first multiple of 8 past the string. It has to agree with HeaderEntry, because arrays of that
// struct are written and read through it without copying. HDF5 matches the members of a compound
// by name, so both names count too.
H5::CompType Entry() {
  H5::CompType type(size_t(32));
  type.insertMember("strData", 0, H5::StrType(H5::PredType::C_S1, 17));
  type.insertMember("dData", 24, H5::PredType::NATIVE_DOUBLE);
  return type;
}

// A file of another making: a header of these values (as many rows as
// given) and a sample dataset of this name and length.
void MakeFile(const QString& path, const std::vector<double>& values, const char* samples, hsize_t count,
              bool writeSamples = true) {
  // Row k takes name k, and rows from the twelfth on take "Extra". A header of three values
  // therefore holds just Type, NumSamples and NumRecords.
  const char* names[] = {"Type",         "NumSamples",    "NumRecords",   "VerAtZero",
                         "VerPerCode",   "HorFirstSample", "HorPerSample", "FrameHorStart",
                         "FrameHorStop", "FrameVerStart", "FrameVerStop", "Extra"};
  std::vector<HeaderEntry> rows(values.size());
  for (size_t k = 0; k < values.size(); ++k) {
    // Zeroing the row first supplies the terminator that strncpy leaves out when a name fills all
    // 16 characters, and keeps stray bytes out of the gap before the value.
    std::memset(&rows[k], 0, sizeof(HeaderEntry));
    std::strncpy(rows[k].m_Name, names[std::min<size_t>(k, 11)], 16);
    rows[k].m_Value = values[k];
  }
  H5::H5File file(path.toStdString(), H5F_ACC_TRUNC);
  const hsize_t n = rows.size();
  H5::DataSpace space(1, &n);
  file.createDataSet("Result", Entry(), space).write(rows.data(), Entry());
  // A null name leaves a file with the header only. The file closes on return, so a caller can
  // open it again and add a sample dataset of another type.
  if (!samples)
    return;
  std::vector<int16_t> codes(count);
  // Six codes come out as -20, -15, -10, -5, 0 and 5, which ReadsFiles expects back. For i below 4
  // the unsigned difference wraps round, and the cast to 16 bits turns it into the negative code.
  for (size_t i = 0; i < codes.size(); ++i)
    codes[i] = int16_t(i * 5 - 20);
  H5::DataSpace data(1, &count);
  H5::DataSet set = file.createDataSet(samples, H5::PredType::STD_I16LE, data);
  // Without the write the dataset has its full extent but no stored codes. HDF5 by default
  // allocates such a contiguous dataset on the first write, so even a huge count keeps the file
  // small.
  if (writeSamples && count)
    set.write(codes.data(), H5::PredType::NATIVE_INT16);
}

} // namespace

// Every test makes its own Fixture, so files, the loaded result and the error lines start afresh.
// QtTest runs a slot once per row of the _data slot that shares its name.
class Hdf5FileTest : public QObject {
  Q_OBJECT
private slots:
  void SavesTwoDatasets_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("header");
    QTest::addColumn<QString>("samples");
    QTest::newRow("named after the file") << "run_3.h5" << true << "run_3";
    QTest::newRow("only the last extension goes") << "a.b.h5" << true << "a.b";
    QTest::newRow("header off still writes it") << "plain.h5" << false << "plain";
  }
  void SavesTwoDatasets() {
    QFETCH(QString, name);
    QFETCH(bool, header);
    QFETCH(QString, samples);
    Fixture t;
    auto source = MakeSource(1000, 3);
    // The null view is allowed: the frame rows are still written, as the count of 11 below shows.
    QCOMPARE(t.format.SaveData(t.Path(name), source.get(), header, nullptr), 0);
    QStringList sets = Datasets(t.Path(name));
    // Sorting makes the comparison independent of the index order. The sort is case-sensitive, so
    // "Result" comes before the lower-case sample names.
    sets.sort();
    QCOMPARE(sets, QStringList({"Result", samples}));
    QVERIFY(Codes(t.Path(name), qPrintable(samples)) == source->result.Samples());
    H5::H5File file(t.Path(name).toStdString(), H5F_ACC_RDONLY);
    H5::DataSet set = file.openDataSet("Result");
    // This has to hold before the read below, which fills as many rows as the file has into an
    // array of 11.
    QCOMPARE(int(set.getSpace().getSimpleExtentNpoints()), 11);
    HeaderEntry rows[11] = {};
    set.read(rows, Entry());
    QStringList names;
    for (const HeaderEntry& row : rows)
      names << QString::fromLatin1(row.m_Name);
    QCOMPARE(names, QStringList({"Type", "NumSamples", "NumRecords", "VerAtZero", "VerPerCode", "HorFirstSample",
                                 "HorPerSample", "FrameHorStart", "FrameHorStop", "FrameVerStart", "FrameVerStop"}));
    QCOMPARE(rows[1].m_Value, 1000.0);
    QCOMPARE(rows[2].m_Value, 3.0);
    QCOMPARE(rows[5].m_Value, -2.5e-9);
  }

  void ReadsBackWhatItSaved() {
    Fixture t;
    auto source = MakeSource(700, 2);
    CView view(QStringLiteral("View1"));
    // Only the view gets this value, so finding it in the loaded result shows that the frame comes
    // from the view that was passed in.
    view.m_FrameVerStart.SetValue(-0.5);
    QCOMPARE(t.format.SaveData(t.Path("w.h5"), source.get(), true, &view), 0);
    QCOMPARE(t.format.ReadData(t.Path("w.h5"), t.Memory()), 0);
    CShortResult* r = t.Loaded();
    CShortResult& s = source->result;
    QCOMPARE(r->m_NumSamples.Value(), 700L);
    QCOMPARE(r->m_NumRecords.Value(), 2);
    for (auto p : {&CShortResult::m_VerAtZero, &CShortResult::m_VerPerCode, &CShortResult::m_HorFirstSample,
                   &CShortResult::m_HorPerSample})
      QCOMPARE((r->*p).Value(), (s.*p).Value());
    QCOMPARE(r->m_FrameVerStart.Value(), -0.5);
    QCOMPARE(r->m_FrameHorStop.Value(), view.m_FrameHorStop.Value());
    QVERIFY(r->Samples() == s.Samples());
    QVERIFY(t.Errors().isEmpty());
  }

  // Each failing save returns 1 and adds one error line with its path. The final comparison has
  // four lines, so it also shows that the empty source logged nothing.
  void SaveFailures() {
    Fixture t;
    // The samples' dataset would take the header's name.
    QCOMPARE(t.format.SaveData(t.Path("Result.h5"), MakeSource(4, 1).get(), true, nullptr), 1);
    QCOMPARE(t.format.SaveData(t.Path("missing/a.h5"), MakeSource(4, 1).get(), true, nullptr), 1);
    // A source without samples counts as saved: the return value is 0, but no file appears.
    QCOMPARE(t.format.SaveData(t.Path("empty.h5"), MakeSource(0, 1).get(), true, nullptr), 0);
    QVERIFY(!QFile::exists(t.Path("empty.h5")));
    // SaveData takes any container, so the kind of result is known only at run time. This one
    // holds a CDblResult, which is refused before a file is left behind.
    struct Spectrum : IResultContainer {
      CDblResult result;
      int NumResult() override { return 1; }
      CResult* Result(int) override { return &result; }
    } spectrum;
    QCOMPARE(t.format.SaveData(t.Path("dbl.h5"), &spectrum, true, nullptr), 1);
    QVERIFY(!QFile::exists(t.Path("dbl.h5")));
    auto source = MakeSource(4, 1);
    // The header values still promise four samples while the buffer holds three, and the save has
    // to notice the mismatch.
    source->result.Samples().resize(3);
    QCOMPARE(t.format.SaveData(t.Path("short.h5"), source.get(), true, nullptr), 1);
    QCOMPARE(t.Errors(), QStringList({"3|DataMgr|SaveData HDF5|Unable to write in " + t.Path("Result.h5"),
                                      "3|DataMgr|SaveData HDF5|Unable to write in " + t.Path("missing/a.h5"),
                                      "3|DataMgr|SaveData HDF5|Unable to write in " + t.Path("dbl.h5"),
                                      "3|DataMgr|SaveData HDF5|Unable to write in " + t.Path("short.h5")}));
  }

  // result: "none" no result made, "empty" one made without samples, else
  // the samples loaded; logged: whether "Read Data failed" was written.
  void ReadsFiles_data() {
    // The kind selects the case in ReadsFiles that makes the file. Kind 9 has no case, so nothing
    // exists at the path.
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("rc");
    QTest::addColumn<QString>("result");
    QTest::addColumn<bool>("logged");
    QTest::newRow("another program's file") << 0 << 0 << "6" << false;
    QTest::newRow("more header rows than 11") << 1 << 0 << "6" << false;
    // A header that is readable but not acceptable is turned down without a log line and before a
    // result is made, and so is the next row's.
    QTest::newRow("type 1") << 2 << 1 << "none" << false;
    QTest::newRow("samples not a number") << 3 << 1 << "none" << false;
    // Here the header is accepted first, so a result already exists when the samples fail. It
    // stays behind with a sample count of 0.
    QTest::newRow("header asks for more than the dataset holds") << 4 << 1 << "empty" << true;
    QTest::newRow("a dataset declared but never written") << 5 << 1 << "empty" << true;
    QTest::newRow("no sample dataset") << 6 << 1 << "empty" << true;
    QTest::newRow("no header dataset") << 7 << 1 << "none" << true;
    QTest::newRow("not an HDF5 file") << 8 << 1 << "none" << true;
    QTest::newRow("no file") << 9 << 1 << "none" << true;
    QTest::newRow("a shorter header") << 10 << 0 << "6" << false;
    QTest::newRow("a header of plain numbers") << 11 << 1 << "none" << true;
    QTest::newRow("samples stored as doubles") << 12 << 1 << "empty" << true;
  }
  void ReadsFiles() {
    QFETCH(int, kind);
    QFETCH(int, rc);
    QFETCH(QString, result);
    QFETCH(bool, logged);
    Fixture t;
    const QString path = t.Path("in.h5");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The values follow the order of the names in MakeFile: type 0, then 3 samples in 2 records,
    // which makes the 6 codes that the dataset holds.
    const std::vector<double> header = {0, 3, 2, 0.5, 0.25, 1e-3, 1e-6, 0, 1, -2, 2};
    switch (kind) {
    case 0: MakeFile(path, header, "in", 6); break;
    case 1: {
      std::vector<double> more = header;
      more.push_back(99);
      MakeFile(path, more, "in", 6);
      break;
    }
    case 2: MakeFile(path, {1, 3, 2}, "in", 6); break;
    case 3: MakeFile(path, {0, nan, 2}, "in", 6); break;
    // The header asks for 1e9 * 2 codes and the dataset has 6.
    case 4: MakeFile(path, {0, 1e9, 2}, "in", 6); break;
    // The header asks for 1000000 * 10 = 10000000 codes, which fits the declared 16777216.
    // Comparing sizes can't catch this file; the reader has to see that nothing was stored.
    case 5: MakeFile(path, {0, 1000000, 10}, "in", hsize_t(1) << 24, false); break;
    // The reader looks for a dataset named after the file, here "in", and doesn't settle for the
    // one that is there.
    case 6: MakeFile(path, header, "other", 6); break;
    case 7: H5::H5File(path.toStdString(), H5F_ACC_TRUNC).close(); break;
    // The bytes begin with the eight-byte HDF5 signature and continue as text, so a look at the
    // signature alone would accept them.
    case 8: t.Write("in.h5", QByteArray("\x89HDF\r\n\x1a\nnot really", 19)); break;
    case 10: MakeFile(path, {0, 3, 2}, "in", 6); break;
    case 11: {
      H5::H5File file(path.toStdString(), H5F_ACC_TRUNC);
      const hsize_t n = 11;
      H5::DataSpace space(1, &n);
      file.createDataSet("Result", H5::PredType::IEEE_F64LE, space).write(header.data(), H5::PredType::NATIVE_DOUBLE);
      break;
    }
    case 12: {
      // Name and count are right and only the stored type differs. HDF5 would convert doubles to
      // 16-bit codes by itself, so the refusal has to come from the reader.
      MakeFile(path, header, nullptr, 0);
      H5::H5File file(path.toStdString(), H5F_ACC_RDWR);
      const hsize_t n = 6;
      const double values[6] = {};
      H5::DataSpace space(1, &n);
      file.createDataSet("in", H5::PredType::IEEE_F64LE, space).write(values, H5::PredType::NATIVE_DOUBLE);
      break;
    }
    }
    QCOMPARE(t.format.ReadData(path, t.Memory()), rc);
    CShortResult* r = t.Loaded();
    // Compared before the early returns below, so the log is checked for every row, also where no
    // result was made.
    QCOMPARE(t.Errors(), logged ? QStringList({"3|DataMgr|Read Data failed|" + path}) : QStringList());
    if (result == QLatin1String("none")) {
      QVERIFY(!r);
      return;
    }
    QVERIFY(r);
    if (result == QLatin1String("empty")) {
      QCOMPARE(r->m_NumSamples.Value(), 0L);
      return;
    }
    QCOMPARE(int(r->Samples().size()), 6);
    for (int i = 0; i < 6; ++i)
      QCOMPARE(int(r->Samples()[size_t(i)]), i * 5 - 20);
    QCOMPARE(r->m_NumSamples.Value(), 3L);
    QCOMPARE(r->m_NumRecords.Value(), 2);
    // The three-row header of kind 10 has no VerPerCode, so the value stays 0; all other loaded
    // files give 0.25.
    QCOMPARE(r->m_VerPerCode.Value(), kind == 10 ? 0.0 : 0.25);
  }

  // The dataset inside keeps the name "a" from the save, while the reader derives "b" from the new
  // file name and finds nothing.
  void RenamedFileNoLongerLoads() {
    Fixture t;
    QCOMPARE(t.format.SaveData(t.Path("a.h5"), MakeSource(10, 1).get(), true, nullptr), 0);
    QVERIFY(QFile::rename(t.Path("a.h5"), t.Path("b.h5")));
    QCOMPARE(t.format.ReadData(t.Path("b.h5"), t.Memory()), 1);
    QCOMPARE(t.Errors(), QStringList({"3|DataMgr|Read Data failed|" + t.Path("b.h5")}));
  }

  // SaveStream puts the number from perFile into the file name and raises it after a success: 4
  // gives name_4.h5 and leaves 5. The two failing calls at the end leave it at 6.
  void StreamFiles() {
    Fixture t;
    auto source = MakeSource(50, 3);
    int64_t perFile = 4, stream = 1;
    QCOMPARE(t.format.SaveStream(t.Path("name"), &source->result, true, &perFile, &stream, 0), 0);
    QCOMPARE(perFile, 5);
    QCOMPARE(Datasets(t.Path("name_4.h5")), QStringList({"Record 1"}));
    QVERIFY(Codes(t.Path("name_4.h5"), "Record 1") == source->result.Samples());
    auto empty = MakeSource(0, 1);
    // Unlike SaveData, an empty result still makes a file, without datasets, and uses up number 5.
    QCOMPARE(t.format.SaveStream(t.Path("name"), &empty->result, true, &perFile, &stream, 0), 0);
    QCOMPARE(Datasets(t.Path("name_5.h5")), QStringList());
    // With the third argument false no file is opened, so the error line ends without a path.
    QCOMPARE(t.format.SaveStream(t.Path("name"), &source->result, false, &perFile, &stream, 0), 1);
    QCOMPARE(t.format.SaveStream(t.Path("missing/name"), &source->result, true, &perFile, &stream, 0), 1);
    QCOMPARE(perFile, 6);
    QCOMPARE(t.Errors(), QStringList({"3|DataMgr|SaveStream HDF5|Unable to open ",
                                      "3|DataMgr|SaveStream HDF5|Unable to open " + t.Path("missing/name_6.h5")}));
  }
};

QTEST_GUILESS_MAIN(Hdf5FileTest)
#include "hdf5_file_test.moc"
