// The data manager in the program as main starts it, simulator mode, the
// per-user folder of the test's own: auto save after Single and through
// continuous runs, Save and Save as through their folder dialog, and Open
// through its dialog, the dialogs answered offscreen.
#include <DialogWatcher.h>
#include <ShippedProgram.h>

#include <data/CDataMgr.h>
#include <data/CMemoryManager.h>
#include <data/CShortResult.h>
#include <data/FileNames.h>
#include <graphs/CGraph.h>
#include <graphs/CView.h>
#include <math/CMath.h>
#include <math/CMathManager.h>
#include <shell/UserFolder.h>

#include <SLog.h>

#include <QDirIterator>
#include <QRegularExpression>
#include <QProcess>
#include <QtTest>

#include <deque>

namespace {

struct UserDir {
  QTemporaryDir dir;
  UserDir() { RedirectUserFolder(dir.path()); }
  ~UserDir() { RedirectUserFolder(QString()); }
};

struct Program : UserDir, ShippedProgram {
  Program() : ShippedProgram(QStringLiteral(ONDREL_HIERARCHY_FILE)) {
    // The log panel's repaints at every simulated record are not what is
    // tested here.
    QCOMPARE(Root().GetProperty(QStringLiteral("GUI.Log.Height"))->SetValue(0), 0);
    data = dynamic_cast<CDataMgr*>(Root().GetObject(QStringLiteral("DataMgr")));
    QVERIFY(data);
  }
  void Set(const char* path, const QString& value) { QCOMPARE(Root().Set(QLatin1String(path), value), 0); }
  void Set(const char* path, const char* value) { Set(path, QString::fromUtf8(value)); }
  void Set(const char* path, bool value) {
    QCOMPARE(Root().Set(QLatin1String(path), value), 0);
    QCOMPARE(Root().GetBool(QLatin1String(path)), value);
  }
  bool Single() {
    m_Acq->m_Single.Set();
    return QTest::qWaitFor([&] { return m_Acq->State() != AcqStopped; }, kProgramWaitMs) && RestsStopped();
  }
  // Every file below the folder, relative to it, sorted.
  static QStringList Files(const QString& folder) {
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
      out << QDir(folder).relativeFilePath(it.next());
    out.sort();
    return out;
  }
  QString Waveform() const { return dir.path() + QStringLiteral("/Waveform"); }
  CShortResult* Result(const char* channel) {
    return dynamic_cast<CShortResult*>(Root().GetObject(QLatin1String(channel) + QStringLiteral(".Result")));
  }
  QStringList Errors() {
    QStringList out;
    for (const QString& line : LinesOf(QStringLiteral("DataMgr")))
      if (line.startsWith(QLatin1String("3|")))
        out << line;
    return out;
  }
  QStringList LinesOf(const QString& source) {
    std::deque<LogInfo> records;
    auto* log = dynamic_cast<SLog*>(Root().GetObject(QStringLiteral("Log")));
    if (log)
      log->GetLogs(source, SLog::kMaxRecords, records);
    QStringList lines;
    for (const LogInfo& r : records)
      lines << QString::number(int(r.type)) + QLatin1Char('|') + r.title + QLatin1Char('|') + r.message;
    return lines;
  }

  CDataMgr* data = nullptr;
};

// The header a saved file carries (frame from the focused graph's view when
// it shows the channel) and the codes, for the independent reader.
void WriteReference(Program& p, const char* channel, const QString& file) {
  CShortResult* r = p.Result(channel);
  QVERIFY(r);
  CView* view = nullptr;
  const QString window = p.Root().GetString(QStringLiteral("GUI.MDI.Focused window"));
  if (auto* graph = dynamic_cast<CGraph*>(p.Root().GetObject(QStringLiteral("GUI.MDI.") + window)))
    view = graph->FindView(QString::fromLatin1(channel).section(QLatin1Char('.'), 1));
  CReadLocker hold(&r->Lock());
  const double header[11] = {0.0,
                             double(r->m_NumSamples.Value()),
                             double(r->m_NumRecords.Value()),
                             r->m_VerAtZero.Value(),
                             r->m_VerPerCode.Value(),
                             r->m_HorFirstSample.Value(),
                             r->m_HorPerSample.Value(),
                             view ? view->m_FrameHorStart.Value() : r->m_FrameHorStart.Value(),
                             view ? view->m_FrameHorStop.Value() : r->m_FrameHorStop.Value(),
                             view ? view->m_FrameVerStart.Value() : r->m_FrameVerStart.Value(),
                             view ? view->m_FrameVerStop.Value() : r->m_FrameVerStop.Value()};
  QFile f(file);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(reinterpret_cast<const char*>(header), sizeof header);
  const int64_t codes = int64_t(header[1] * header[2]);
  QVERIFY(codes > 0 && size_t(codes) <= r->Samples().size());
  f.write(reinterpret_cast<const char*>(r->Samples().data()), codes * 2);
}

// numpy and h5py on the files; skipped without them.
void IndependentCheck(const QString& reference, const QStringList& files) {
  QProcess python;
  python.start(QStringLiteral("/usr/bin/python3"),
               QStringList({QStringLiteral(WAVEFORM_CHECK), QStringLiteral("result"), reference}) + files);
  QVERIFY(python.waitForFinished(60000));
  const QString out = QString::fromLocal8Bit(python.readAllStandardOutput() + python.readAllStandardError());
  if (python.exitCode() == 77)
    QSKIP(qPrintable(out));
  QVERIFY2(python.exitCode() == 0, qPrintable(out));
}

} // namespace

class DataManagerProgramTest : public QObject {
  Q_OBJECT
private slots:
  // One Single per "File type": a folder of its own each, one file per
  // enabled channel, named by its label made one path component.
  void AutoSaveAfterSingle() {
    Program p;
    p.Set("DataMgr.Auto save", true);
    p.Set("Acquisition.Digitizer1.A.Name", "../A");
    const QStringList types = {"ASCII", "Binary", "HDF5", "TRC"};
    const QStringList extensions = {".csv", ".bin", ".h5", ".trc"};
    QStringList folders;
    for (int i = 0; i < types.size(); ++i) {
      p.Set("DataMgr.File type", types[i]);
      QVERIFY(p.Single());
      // A Single ends in a stop, which forgets its folder (the stop's notice
      // may arrive after the state reads stopped).
      QTRY_COMPARE_WITH_TIMEOUT(p.data->AutoSaveFolder(), QString(), ShippedProgram::kProgramWaitMs);
      QStringList made = QDir(p.Waveform()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
      for (const QString& f : folders)
        made.removeOne(f);
      QCOMPARE(made.size(), 1);
      folders << made.first();
      const QString folder = p.Waveform() + "/" + made.first();
      const QString ext = extensions[i];
      QStringList expected = {"Digitizer1/.._A" + ext, "Digitizer1/B" + ext};
      QCOMPARE(Program::Files(folder).filter("Digitizer1/"), expected);
      WriteReference(p, "Acquisition.Digitizer1.A", p.m_Dir.filePath("ref" + ext));
      IndependentCheck(p.m_Dir.filePath("ref" + ext), {folder + "/Digitizer1/.._A" + ext});
    }
    QCOMPARE(p.data->SaveCounter(), 0);
    QCOMPARE(p.LinesOf("DataMgr").filter("Auto Save Data|").size(), 4);
  }

  // "Overwrite" false numbers a run's files in one folder, true rewrites
  // the labelled file; after a stop the next run starts a folder at _1.
  void ContinuousRuns_data() {
    QTest::addColumn<bool>("overwrite");
    QTest::newRow("numbered") << false;
    QTest::newRow("overwrite") << true;
  }
  void ContinuousRuns() {
    QFETCH(bool, overwrite);
    Program p;
    p.Set("DataMgr.Auto save", true);
    p.Set("DataMgr.Overwrite", overwrite);
    p.Set("GUI.Hierarchy.Selected bag", "Acquisition.Digitizer1.A");
    int cycles = 0, stopAt = 3;
    QObject::connect(p.m_Acq, &CAcquisition::SigAutoSaveData, p.m_Acq, [&](int) {
      if (++cycles == stopAt)
        p.m_Acq->m_Stop.Set();
    });
    p.m_Acq->m_Start.Set();
    QVERIFY(QTest::qWaitFor([&] { return cycles >= 3; }, ShippedProgram::kProgramWaitMs));
    QVERIFY(p.RestsStopped());
    QCOMPARE(cycles, 3);
    const QStringList run1 = QDir(p.Waveform()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCOMPARE(run1.size(), 1);
    const QString first = p.Waveform() + "/" + run1.first();
    QCOMPARE(Program::Files(first),
             overwrite ? QStringList({"Digitizer1/A.csv"})
                       : QStringList({"Digitizer1/A_1.csv", "Digitizer1/A_2.csv", "Digitizer1/A_3.csv"}));
    QCOMPARE(p.data->AutoSaveFolder(), QString());
    QCOMPARE(p.data->SaveCounter(), 0);

    stopAt = 4;
    p.m_Acq->m_Start.Set();
    QVERIFY(QTest::qWaitFor([&] { return cycles >= 4; }, ShippedProgram::kProgramWaitMs));
    QVERIFY(p.RestsStopped());
    QStringList run2 = QDir(p.Waveform()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    run2.removeOne(run1.first());
    QCOMPARE(run2.size(), 1);
    QCOMPARE(Program::Files(p.Waveform() + "/" + run2.first()),
             QStringList(overwrite ? "Digitizer1/A.csv" : "Digitizer1/A_1.csv"));
    QCOMPARE(Program::Files(first).size(), overwrite ? 1 : 3);
  }

  // A result without samples (the ZYN5DC's down-converters in simulator
  // mode) leaves no file, and a run says so once for each such result.
  void ResultsWithoutSamplesAreNotSaved() {
    Program p;
    p.Set("DataMgr.Auto save", true);
    p.Set("DataMgr.Overwrite", false);
    int cycles = 0;
    QObject::connect(p.m_Acq, &CAcquisition::SigAutoSaveData, p.m_Acq, [&](int) {
      if (++cycles == 3)
        p.m_Acq->m_Stop.Set();
    });
    p.m_Acq->m_Start.Set();
    QVERIFY(QTest::qWaitFor([&] { return cycles >= 3; }, ShippedProgram::kProgramWaitMs));
    QVERIFY(p.RestsStopped());
    QStringList empty, files;
    QDirIterator it(p.Waveform(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QFileInfo file(it.next());
      files << file.fileName();
      if (file.size() == 0)
        empty << file.fileName();
    }
    QVERIFY(!files.filter("A_3.csv").isEmpty());
    QCOMPARE(empty, QStringList());
    const QStringList told = p.LinesOf("DataMgr").filter(": no samples, not saved");
    QVERIFY2(!told.isEmpty(), qPrintable(files.join(',')));
    QCOMPARE(told.size(), QSet<QString>(told.begin(), told.end()).size());
    for (const QString& line : told)
      QVERIFY2(line.startsWith("2|Save Data|Acquisition.Digitizer4.DDC"), qPrintable(line));
  }

  // Saves that write nothing: auto save off, a trigger mode outside the
  // runs while no run folder exists (it would save below "/"), and a
  // selection no file holds (said once a run).
  void AutoSaveWritesNothing() {
    Program p;
    QVERIFY(p.Single()); // the digitizers as a run leaves them
    // As root a save below "/" would succeed: what it made goes again.
    const QStringList below = {QStringLiteral("/Digitizer1"), QStringLiteral("/Digitizer2")};
    QStringList hadBefore;
    for (const QString& f : below)
      if (QFileInfo::exists(f))
        hadBefore << f;
    const struct {
      bool autoSave;
      int mode;
    } cases[] = {{false, 1}, {false, 2}, {false, 3}, {true, 0}, {true, 7}, {true, -1}};
    for (const auto& c : cases) {
      p.Set("DataMgr.Auto save", c.autoSave);
      p.data->OnAutoSaveData(c.mode);
      QCOMPARE(p.data->AutoSaveFolder(), QString());
    }
    QStringList made;
    for (const QString& f : below)
      if (QFileInfo::exists(f) && !hadBefore.contains(f)) {
        made << f;
        QDir(f).removeRecursively();
      }
    QCOMPARE(made, QStringList());
    QVERIFY(!QFileInfo::exists(p.Waveform()));
    QCOMPARE(p.data->SaveCounter(), 0);

    auto* math = dynamic_cast<CMathManager*>(p.Root().GetObject(QStringLiteral("Math")));
    QVERIFY(math && math->AddMath(QStringLiteral("F1")));
    p.Set("GUI.Hierarchy.Selected bag", "Math.F1");
    for (int run = 0; run < 2; ++run)
      p.data->OnAutoSaveData(1);
    QVERIFY(!QFileInfo::exists(p.Waveform()));
    QCOMPARE(p.LinesOf("DataMgr").filter("Auto Save Data|"),
             QStringList("2|Auto Save Data|Math.F1 (FFT) is not saved to files: nothing was saved"));
  }

  // A save that fails (a full disk, a folder that cannot be made) leaves
  // nothing under a final name and ends the run's auto save, said once.
  void FailedAutoSaveStopsForTheRun() {
    Program p;
    QVERIFY(p.Single()); // records to save
    p.Set("DataMgr.Auto save", true);
    p.Set("GUI.Hierarchy.Selected bag", "Acquisition.Digitizer1.B");
    auto stopLines = [&p] {
      QStringList lines;
      for (int i = 0; i < p.Root().NumObjects(); ++i)
        if (auto* log = dynamic_cast<SLog*>(p.Root().GetObject(i))) {
          std::deque<LogInfo> records;
          log->GetLogs(QStringLiteral("All"), SLog::kMaxRecords, records);
          for (const LogInfo& r : records)
            if (r.source == QLatin1String("DataMgr") && r.message.startsWith(QLatin1String("Saving stopped")))
              lines << r.message;
        }
      return lines;
    };
    // A full disk: the next file's bytes go to a device that takes none.
    p.data->OnAutoSaveData(TrigStart);
    const QString folder = p.data->AutoSaveFolder() + QStringLiteral("/Digitizer1");
    QCOMPARE(Program::Files(folder), QStringList("B_1.csv"));
    QVERIFY(QFile::link(QStringLiteral("/dev/full"), folder + QStringLiteral("/B_2.csv.part")));
    for (int i = 0; i < 5; ++i)
      p.data->OnAutoSaveData(TrigStart);
    QCOMPARE(Program::Files(folder), QStringList("B_1.csv"));
    QVERIFY(p.data->AutoSaveStopped());
    QCOMPARE(stopLines().size(), 1);
    // The next run saves again.
    p.data->OnStopAcquisition();
    p.data->OnAutoSaveData(TrigStart);
    QCOMPARE(Program::Files(p.data->AutoSaveFolder()), QStringList("Digitizer1/B_1.csv"));
    p.data->OnStopAcquisition();

    // A folder that cannot be made, as below a read-only one.
    QDir(p.Waveform()).removeRecursively();
    QFile blocker(p.Waveform());
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    for (int i = 0; i < 5; ++i)
      p.data->OnAutoSaveData(TrigStart);
    QVERIFY(p.data->AutoSaveStopped());
    QCOMPARE(stopLines().size(), 2);
    p.data->OnStopAcquisition();
  }

  // Two single acquisitions within one second: the second gets a folder of
  // its own rather than replacing the first's files.
  void SingleSavesInOneSecond() {
    Program p;
    QVERIFY(p.Single()); // results with samples to save
    p.Set("DataMgr.Auto save", true);
    p.Set("GUI.Hierarchy.Selected bag", "Acquisition.Digitizer1.B");
    // Whichever second the saves fall in, its name is taken.
    const QDateTime now = QDateTime::currentDateTime();
    for (int s = 0; s < 3; ++s)
      QVERIFY(
          QDir().mkpath(p.Waveform() + "/" + now.addSecs(s).toString(QStringLiteral("yyyy_MM_dd_hh'h'_mm'm'_ss's'"))));
    p.data->OnAutoSaveData(1);
    const QString first = p.data->AutoSaveFolder();
    p.data->OnAutoSaveData(1);
    const QString second = p.data->AutoSaveFolder();
    QVERIFY(first.endsWith("_2") || first.endsWith("_3"));
    QVERIFY(first != second);
    QCOMPARE(Program::Files(first), QStringList("Digitizer1/B.csv"));
    QCOMPARE(Program::Files(second), QStringList("Digitizer1/B.csv"));
  }

  // A disabled digitizer: auto save passes it by, "Save" takes its
  // enabled channels; selected itself, auto save takes none of them.
  void DisabledDigitizer() {
    Program p;
    QVERIFY(p.Single()); // Digitizer2's results hold samples from then on
    p.Set("Acquisition.Digitizer2.Enable", false);
    p.Set("DataMgr.Auto save", true);
    QVERIFY(p.Single());
    QStringList runs = QDir(p.Waveform()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCOMPARE(runs.size(), 1);
    const QStringList saved = Program::Files(p.Waveform() + "/" + runs.first());
    QCOMPARE(saved.filter(QRegularExpression("^Digitizer[12]/")), QStringList({"Digitizer1/A.csv", "Digitizer1/B.csv"}));
    QCOMPARE(saved.filter("Digitizer3/").size(), 4); // C1 to C4 of the ZYN6
    p.Set("GUI.Hierarchy.Selected bag", "Acquisition.Digitizer2");
    p.data->OnAutoSaveData(1);
    QCOMPARE(QDir(p.Waveform()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 2);
    QCOMPARE(Program::Files(p.Waveform()).filter("Digitizer2").size(), 0);

    p.Set("DataMgr.Auto save", false);
    p.Set("GUI.Hierarchy.Selected bag", "");
    const QString root = p.m_Dir.filePath(QStringLiteral("saves"));
    QVERIFY(QDir().mkpath(root));
    DialogWatcher dialogs;
    dialogs.m_Files << QStringList(root);
    p.data->m_SaveAs.Set(); // "Save" would go below the root auto save took
    QCOMPARE(Program::Files(root).filter("/Digitizer2/").size(), 4);
  }

  // What a save takes by the hierarchy's selection, "Save" through the
  // folder dialog: "" all channels of enabled digitizers and averaging math
  // nodes, a channel, a digitizer, a math node only when it averages; one
  // that does not makes no folder and says that nothing was saved.
  void SaveBySelection() {
    Program p;
    CMathManager* math = dynamic_cast<CMathManager*>(p.Root().GetObject(QStringLiteral("Math")));
    QVERIFY(math);
    CMath* fft = math->AddMath(QStringLiteral("F1"));
    CMath* average = math->AddMath(QStringLiteral("F2"));
    QVERIFY(fft && average);
    QCOMPARE(fft->Set(QStringLiteral("Operator"), QStringLiteral("FFT")), 0);
    QCOMPARE(average->Set(QStringLiteral("Operator"), QStringLiteral("Average")), 0);
    QCOMPARE(average->Set(QStringLiteral("Source"), QStringLiteral("Acquisition.Digitizer1.A")), 0);
    QVERIFY(p.Single());
    const QString root = p.m_Dir.filePath(QStringLiteral("saves"));
    QVERIFY(QDir().mkpath(root));
    DialogWatcher dialogs;
    dialogs.m_Files << QStringList(root);
    const struct {
      const char* selected;
      QStringList files;
    } cases[] = {
        {"",
         {"Digitizer1/A.csv", "Digitizer1/B.csv", "Digitizer2/A.csv", "Digitizer2/B.csv", "Digitizer2/C.csv",
          "Digitizer2/D.csv", "F2.csv"}},
        {"Acquisition.Digitizer2.C", {"Digitizer2/C.csv"}},
        {"Acquisition.Digitizer1", {"Digitizer1/A.csv", "Digitizer1/B.csv"}},
        {"Math", {"F2.csv"}},
        {"Math.F1", {}},
        {"Math.F2", {"F2.csv"}},
        {"DataMgr",
         {"Digitizer1/A.csv", "Digitizer1/B.csv", "Digitizer2/A.csv", "Digitizer2/B.csv", "Digitizer2/C.csv",
          "Digitizer2/D.csv", "F2.csv"}},
    };
    QStringList seen;
    for (const auto& c : cases) {
      p.Set("GUI.Hierarchy.Selected bag", QString::fromLatin1(c.selected));
      p.data->m_Save.Set();
      QStringList folders = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
      for (const QString& s : seen)
        folders.removeOne(s);
      if (c.files.isEmpty()) {
        QVERIFY2(folders.isEmpty(), c.selected);
        QCOMPARE(p.LinesOf("DataMgr").last(),
                 QStringLiteral("2|Save Data|Math.F1 (FFT) is not saved to files: nothing was saved"));
        continue;
      }
      QCOMPARE(folders.size(), 1);
      seen << folders.first();
      // The shipped ZYN6 (Digitizer3), ZYN5DC (Digitizer4) and ZYN21AC
      // (Digitizer5) are enabled too: their active channels come with every
      // whole save and are checked apart; the ZYN5DC saves its
      // down-converters' I and Q results, not its channels', and in
      // simulator mode these hold no samples: no file.
      const QStringList files = Program::Files(root + "/" + folders.first());
      const QStringList others = files.filter(QRegularExpression("^(?!Digitizer[345]/)"));
      QVERIFY2(others == c.files, c.selected);
      const bool whole = QByteArray(c.selected).isEmpty() || QByteArray(c.selected) == "DataMgr";
      QVERIFY2(files.filter("Digitizer3/").size() == (whole ? 4 : 0), c.selected);
      QVERIFY2(files.filter("Digitizer4/").isEmpty(), c.selected);
      // A board with nothing to save leaves no folder.
      QVERIFY2(!QFileInfo::exists(root + "/" + folders.first() + "/Digitizer4"), c.selected);
      const QStringList fifth = whole ? QStringList({"Digitizer5/A.csv", "Digitizer5/B.csv"}) : QStringList();
      QVERIFY2(files.filter("Digitizer5/") == fifth, c.selected);
    }
    QCOMPARE(dialogs.m_Titles, QStringList("Save File")); // the root is asked for once
    QCOMPARE(p.LinesOf("DataMgr").filter("Save Data|" + root + "/").size(), int(std::size(cases)) - 1);
    // Math without an averaging node holds nothing a file takes.
    QCOMPARE(average->Set(QStringLiteral("Operator"), QStringLiteral("Record selector")), 0);
    p.Set("GUI.Hierarchy.Selected bag", "Math");
    p.data->m_Save.Set();
    QCOMPARE(QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), seen.size());
    QCOMPARE(p.LinesOf("DataMgr").last(),
             QStringLiteral("2|Save Data|Math holds no Average node, the only math saved to files: nothing was saved"));
  }

  // A cancelled dialog saves nothing and keeps the root: before any root
  // "Save" asks again, after one "Save as" cancelled leaves it.
  void SaveDialogs() {
    Program p;
    QVERIFY(p.Single()); // results with samples to save
    const QString one = p.m_Dir.filePath(QStringLiteral("one")), two = p.m_Dir.filePath(QStringLiteral("two"));
    QVERIFY(QDir().mkpath(one) && QDir().mkpath(two));
    p.Set("GUI.Hierarchy.Selected bag", "Acquisition.Digitizer1.B");
    // A save of the user's is never numbered, auto save or not.
    p.Set("DataMgr.Auto save", true);
    DialogWatcher dialogs;
    p.data->m_Save.Set(); // cancelled
    QCOMPARE(p.data->SaveRootFolder(), QString());
    dialogs.m_Files << QStringList(one);
    p.data->m_Save.Set();
    QCOMPARE(dialogs.m_Titles.size(), 2);
    QCOMPARE(p.data->SaveRootFolder(), one);
    p.data->m_SaveAs.Set(); // cancelled
    QCOMPARE(p.data->SaveRootFolder(), one);
    dialogs.m_Files << QStringList(two + "/");
    p.data->m_SaveAs.Set();
    QCOMPARE(p.data->SaveRootFolder(), two);
    QCOMPARE(dialogs.m_Titles.size(), 4);
    QCOMPARE(QDir(one).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
    QCOMPARE(QDir(two).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
    QCOMPARE(Program::Files(two).size(), 1);
    QVERIFY(Program::Files(two).first().endsWith("/Digitizer1/B.csv"));
    QCOMPARE(p.data->SaveCounter(), 0);
    QCOMPARE(p.LinesOf("DataMgr").filter("SaveAs Data|" + two + "/").size(), 1);
    QVERIFY(!QFileInfo::exists(p.Waveform()));

    // A root below a regular file: the folder cannot be made.
    QFile blocker(p.m_Dir.filePath(QStringLiteral("file")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    dialogs.m_Files << QStringList(blocker.fileName() + "/below");
    p.data->m_SaveAs.Set();
    QCOMPARE(p.Errors().filter("Fail to create directory " + blocker.fileName() + "/below/").size(), 1);
  }

  // Open through its dialog: a folder, several entries (the first is the
  // dialog's own folder and dropped), unreadable files (one box).
  void OpenDialog() {
    Program p;
    auto* memories = dynamic_cast<CMemoryManager*>(p.Root().GetObject(QStringLiteral("Memory")));
    QVERIFY(memories);
    QVERIFY(p.Single());
    const QString folder = p.m_Dir.filePath(QStringLiteral("open"));
    QVERIFY(QDir().mkpath(folder));
    p.Set("GUI.Hierarchy.Selected bag", "Acquisition.Digitizer1.A");
    DialogWatcher dialogs;
    dialogs.m_Files << QStringList(folder);
    p.data->m_Save.Set();
    const QString saved = folder + "/" + QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot).first();
    p.Set("DataMgr.File type", "HDF5");
    QString again = saved + "/Digitizer1/again";
    p.data->SaveResult(again, dynamic_cast<IResultContainer*>(p.Root().GetObject("Acquisition.Digitizer1.A")), nullptr);
    QCOMPARE(again, saved + "/Digitizer1/again.h5");
    QFile notes(saved + "/notes.txt");
    QVERIFY(notes.open(QIODevice::WriteOnly));
    notes.close();
    QVERIFY(QFile::link(folder, saved + "/Digitizer1/parent"));

    auto clear = [&] {
      QStringList names;
      memories->GetMemoryNames(names);
      memories->RemoveMemoryNodes(names);
    };
    auto statuses = [&] {
      QStringList names, out;
      memories->GetMemoryNames(names);
      for (const QString& n : names)
        out << QFileInfo(memories->GetObject(n)->GetString(QStringLiteral("File path"))).fileName() + "=" +
                   memories->GetObject(n)->GetString(QStringLiteral("Status"));
      return out;
    };
    dialogs.m_Files << QStringList(saved);
    p.Root().GetPropertyAction(QStringLiteral("DataMgr.Open"))->Set();
    QCOMPARE(statuses(), QStringList({"A.csv=Sucessfully loaded", "again.h5=Sucessfully loaded"}));
    QCOMPARE(p.Errors(), QStringList("3|invalid file |invalid file:" + saved + "/notes.txt"));

    clear();
    dialogs.m_Files << QStringList(saved + "/Digitizer1/again.h5");
    p.data->m_Open.Set();
    QCOMPARE(statuses(), QStringList("again.h5=Sucessfully loaded"));

    clear();
    dialogs.m_Files << QStringList({saved, saved + "/Digitizer1/A.csv", saved + "/Digitizer1/again.h5"});
    p.data->m_Open.Set();
    QCOMPARE(statuses(), QStringList({"A.csv=Sucessfully loaded", "again.h5=Sucessfully loaded"}));

    clear();
    QFile bad(saved + "/bad.csv"), worse(saved + "/worse.h5");
    QVERIFY(bad.open(QIODevice::WriteOnly) && worse.open(QIODevice::WriteOnly));
    bad.write("Type:Short\nnot,numbers\n");
    worse.write("not HDF5");
    bad.close();
    worse.close();
    dialogs.m_Files << QStringList({folder, bad.fileName(), worse.fileName()});
    p.data->m_Open.Set();
    QCOMPARE(statuses(), QStringList({"bad.csv=Failed to load", "worse.h5=Failed to load"}));
    QCOMPARE(dialogs.m_Texts, QStringList("Failed to load file : " + bad.fileName()));

    // Cancelled: nothing.
    clear();
    p.data->m_Open.Set();
    QCOMPARE(statuses(), QStringList());
  }

  // The boxes of the data manager open over the program's window, and its
  // folder dialogs in a folder that exists (a new account has no desktop).
  void DialogsPlacedOverTheWindow() {
    Program p;
    QVERIFY(!QFileInfo::exists(QDir::homePath() + "/Desktop"));
    p.Root().setGeometry(60, 40, 700, 520);
    p.Root().show();
    QVERIFY(QTest::qWaitForWindowExposed(&p.Root()));
    p.Root().activateWindow();
    DialogWatcher dialogs;
    p.data->m_SaveAs.Set();
    QCOMPARE(dialogs.m_Folders, QStringList(QDir::homePath()));
    QFile bad(p.m_Dir.filePath(QStringLiteral("bad.csv")));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("Type:Short\nnot,numbers\n");
    bad.close();
    dialogs.m_Files << QStringList(bad.fileName());
    p.data->m_Open.Set();
    QCOMPARE(dialogs.m_Texts, QStringList("Failed to load file : " + bad.fileName()));
    QCOMPARE(dialogs.m_Folders, QStringList({QDir::homePath(), QDir::homePath()}));
    const QPoint centre = p.Root().frameGeometry().center();
    const QPoint box = dialogs.m_Frames.last().center();
    const QString where =
        QStringLiteral("box at %1,%2, window centre %3,%4").arg(box.x()).arg(box.y()).arg(centre.x()).arg(centre.y());
    QVERIFY2((box - centre).manhattanLength() < 60, qPrintable(where));
  }
};

QTEST_MAIN(DataManagerProgramTest)
#include "data_manager_program_test.moc"
