// The exporters over the program as main starts it, in simulator mode with
// the per-user folder redirected: stream files of every type as other
// readers see them, numbering, source choice, skip factor, size limits,
// names taken from user texts, failures, and "Find device" rebuilding the
// boards under a running exporter.
#include <HangBound.h>
#include <ShippedProgram.h>

#include <acquisition/CChannel.h>
#include <acquisition/CDigitizer.h>
#include <data/CExportManager.h>
#include <data/CShortResult.h>
#include <shell/UserFolder.h>

#include <SLog.h>

#include <QDirIterator>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

#include <deque>
#include <memory>

namespace {

const QString kD1 = QStringLiteral("Acquisition.Digitizer1");
const QString kA = QStringLiteral("Acquisition.Digitizer1.A");
const QString kB = QStringLiteral("Acquisition.Digitizer1.B");

// The program with Digitizer1 streaming and no exporter yet.
struct Rig {
  Rig() {
    RedirectUserFolder(m_User.path());
    m_Program = std::make_unique<ShippedProgram>(QStringLiteral(ONDREL_HIERARCHY_FILE));
    m_Manager = dynamic_cast<CExportManager*>(Root().GetObject(QStringLiteral("Exporter")));
    QVERIFY(m_Manager);
    QCOMPARE(Root().Set(kD1 + QStringLiteral(".Operating mode"), QStringLiteral("Streaming")), 0);
  }
  ~Rig() {
    m_Program.reset();
    RedirectUserFolder(QString());
  }
  CMainApplication& Root() { return m_Program->Root(); }
  CShortResult* Result(const QString& channel) {
    return dynamic_cast<CShortResult*>(Root().GetObject(channel + QStringLiteral(".Result")));
  }
  // An exporter on the channel writing into its own folder below the
  // per-user one.
  CExporter* Add(const QString& channel = kA, const QString& type = QStringLiteral("Binary")) {
    CExporter* e = m_Manager->AddExporter(QString());
    if (e == nullptr)
      return nullptr;
    e->m_Source.SetValue(channel);
    e->m_FileType.SetValue(type);
    e->m_DirPath.SetValue(Dir());
    return e;
  }
  QString Dir() { return m_User.path() + QStringLiteral("/x"); }
  // Codes 0, 1, 2, ... of one record.
  void Fill(const QString& channel, int samples) {
    CShortResult* r = Result(channel);
    ResultHeader h;
    h.m_NumSamples = samples;
    h.m_NumRecords = 1;
    h.m_VerPerCode = 1.0;
    h.m_HorPerSample = 1e-9;
    CWriteLocker hold(&r->Lock());
    r->SetHeader(h);
    for (int i = 0; i < samples; ++i)
      r->Samples()[size_t(i)] = int16_t(i);
  }
  void Update(const QString& channel, int times = 1) {
    for (int i = 0; i < times; ++i)
      emit Root().SigResultUpdated(Result(channel));
  }
  // The files below a folder, relative, with their sizes: "name:size".
  QStringList Files(const QString& folder) {
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      it.next();
      out << QDir(folder).relativeFilePath(it.filePath()) + QLatin1Char(':') + QString::number(it.fileInfo().size());
    }
    out.sort();
    return out;
  }
  // "title|message" of the log records of one source, oldest first.
  QStringList Log(const QString& source) {
    QStringList lines;
    if (auto* log = dynamic_cast<SLog*>(Root().Object(QStringLiteral("Log")))) {
      std::deque<LogInfo> records;
      log->GetLogs(source, SLog::kMaxRecords, records);
      for (const LogInfo& r : records)
        lines << QString::number(int(r.type)) + QLatin1Char('|') + r.title + QLatin1Char('|') + r.message;
    }
    return lines;
  }
  QStringList Names() {
    QStringList names;
    for (int i = 0; i < m_Manager->NumObjects(); ++i)
      names << m_Manager->GetObject(i)->Name();
    return names;
  }
  void Clear() {
    m_Manager->RemoveAllExporters();
    QDir(Dir()).removeRecursively();
  }

  QTemporaryDir m_User;
  std::unique_ptr<ShippedProgram> m_Program;
  CExportManager* m_Manager = nullptr;
};

} // namespace

class ExporterTest : public QObject {
  Q_OBJECT
private slots:
  // One streaming Start: one file of each type holding the update, read
  // by numpy and h5py. HDF5 and TRC write theirs also with "File per
  // record" false.
  void StreamFilesOfEveryType() {
    Rig rig;
    for (const char* type : {"ASCII", "Binary", "HDF5", "TRC"}) {
      CExporter* e = rig.Add(kA, QLatin1String(type));
      QVERIFY(e);
      e->m_FilePerRecord.SetValue(false);
    }
    QDir(rig.Dir()).mkpath(QStringLiteral("."));
    QByteArray expected;
    QObject::connect(&rig.Root(), &CMainApplication::SigResultUpdated, [&](ISBag* bag) {
      CShortResult* r = rig.Result(kA);
      if (bag != r)
        return;
      CReadLocker hold(&r->Lock());
      const double head[6] = {double(r->m_NumSamples.Value()), double(r->m_NumRecords.Value()),
                              r->m_VerAtZero.Value(),          r->m_VerPerCode.Value(),
                              r->m_HorFirstSample.Value(),     r->m_HorPerSample.Value()};
      expected = QByteArray(reinterpret_cast<const char*>(head), sizeof head) +
                 QByteArray(reinterpret_cast<const char*>(r->Samples().data()), int(r->Samples().size() * 2));
    });
    QSignalSpy stopped(rig.m_Program->m_Acq, &CAcquisition::SigStopAcquisition);
    rig.m_Program->m_Acq->m_Start.Set();
    QVERIFY(stopped.wait(ondreltest::kHungMs));
    QVERIFY(rig.m_Program->RestsStopped());
    QVERIFY(expected.size() > 48);
    const QStringList runs = QDir(rig.Dir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCOMPARE(runs.size(), 1);
    const QString run = rig.Dir() + QLatin1Char('/') + runs.first();
    QFile dump(run + QStringLiteral("/expected.bin"));
    QVERIFY(dump.open(QIODevice::WriteOnly) && dump.write(expected) == expected.size());
    dump.close();
    QStringList names;
    for (const QString& f : rig.Files(run))
      names << f.section(QLatin1Char(':'), 0, 0);
    QCOMPARE(names, QStringList({"A_1.bin", "A_1.csv", "A_1.h5", "A_1.trc", "expected.bin"}));
    QCOMPARE(rig.Log(QStringLiteral("Exporter")).filter(QStringLiteral("Saving Data Failed")), QStringList());

    QProcess python;
    python.setProcessChannelMode(QProcess::MergedChannels);
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(WAVEFORM_CHECK), QStringLiteral("stream"), run, QStringLiteral("A_1")});
    QVERIFY2(python.waitForFinished(120000), "python3 did not finish");
    const QByteArray report = python.readAll();
    if (python.exitCode() == 77)
      QSKIP(report.constData());
    QVERIFY2(python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0, report.constData());
    QVERIFY2(report.contains("read as streamed"), report.constData());
  }

  // "Find device" rebuilds the boards: the exporter lets the old result go
  // before it is freed, follows the new channel, writes its updates, and a
  // later source change or removal touches nothing freed.
  void FindDeviceFollowsTheNewChannel() {
    Rig rig;
    CExporter* e = rig.Add(kA);
    QVERIFY(e);
    QCOMPARE(e->FollowedResult(), static_cast<CResult*>(rig.Result(kA)));
    bool rebuilt = false;
    QObject::connect(&rig.Root(), &CMainApplication::SigBagRemoved, [&](QString p) { rebuilt |= p == kD1; });
    rig.Root().PropertyAction(QStringLiteral("Acquisition.Find device"))->Set();
    QVERIFY(QTest::qWaitFor([&] { return rebuilt && rig.Result(kA) != nullptr; }, ondreltest::kHungMs));
    QVERIFY(rig.m_Program->RestsStopped());
    CShortResult* now = rig.Result(kA);
    QCOMPARE(e->FollowedResult(), static_cast<CResult*>(now));
    double period = -2;
    int64_t last = 0;
    now->GetUpdatePeriod(period, last);
    QCOMPARE(period, 0.0);

    QCOMPARE(rig.Root().Set(kD1 + QStringLiteral(".Operating mode"), QStringLiteral("Streaming")), 0);
    rig.Fill(kA, 100);
    rig.Update(kA);
    QCOMPARE(rig.Files(rig.Dir()), QStringList("A_1.bin:200"));

    e->m_Source.SetValue(kB);
    QCOMPARE(e->FollowedResult(), static_cast<CResult*>(rig.Result(kB)));
    rig.m_Manager->RemoveExporter(e);
    QCOMPARE(rig.m_Manager->NumObjects(), 0);
  }

  // Names and positions: the next free number fills a gap, a name read
  // from a setup file keeps its number, and one outside the list joins at
  // the end; a taken name makes nothing.
  void Numbering() {
    Rig rig;
    struct Case {
      QStringList added;
      QStringList names;
    } const cases[] = {
        {{"", "", ""}, {"E1", "E2", "E3"}},
        {{"E1", "E2", "E4", ""}, {"E1", "E2", "E3", "E4"}},
        {{"E2", ""}, {"E1", "E2"}},
        {{"E1", "E2", "E7"}, {"E1", "E2", "E7"}},
        {{"E1", "E2", "E7", ""}, {"E1", "E2", "E3", "E7"}},
        {{"E3", "E1"}, {"E1", "E3"}},
        {{"Foo"}, {"E1"}},
        {{"E1", "Foo", "E1"}, {"E1"}},
        {{"E1", "E-5"}, {"E1", "E-5"}},
        {{"E1", "E0", ""}, {"E1", "E0", "E3"}},
        {{"E99999999999"}, {"E1"}},
    };
    for (const Case& c : cases) {
      rig.Clear();
      int added = 0;
      const QMetaObject::Connection counting =
          QObject::connect(rig.m_Manager, &CExportManager::SigBagAdded, [&](ISBag*) { ++added; });
      int made = 0;
      for (const QString& name : c.added)
        made += rig.m_Manager->AddExporter(name) != nullptr;
      const QString what = c.added.join(QLatin1Char(','));
      QVERIFY2(rig.Names() == c.names, qPrintable(what + " gave " + rig.Names().join(QLatin1Char(','))));
      QCOMPARE(made, c.names.size());
      QCOMPARE(added, c.names.size());
      QObject::disconnect(counting);
    }
    // Removing all goes from the last to the first, one event each.
    rig.Clear();
    for (int i = 0; i < 3; ++i)
      rig.m_Manager->AddExporter(QString());
    QStringList order;
    QObject::connect(rig.m_Manager, &CExportManager::SigBagRemoved, [&](QString p) { order << p; });
    const int before = rig.Log(QStringLiteral("Exporter")).size();
    rig.m_Manager->m_RemoveAll.Set();
    QCOMPARE(order, QStringList({"Exporter.E3", "Exporter.E2", "Exporter.E1"}));
    QCOMPARE(rig.Log(QStringLiteral("Exporter")).mid(before),
             QStringList({"1|Exporter removed|E3", "1|Exporter removed|E2", "1|Exporter removed|E1"}));
  }

  // Only an active channel of a streaming digitizer is taken; any other
  // source puts "Source" back to its default.
  void SourceChoice() {
    Rig rig;
    dynamic_cast<SPropertyBool*>(rig.Root().GetProperty(QStringLiteral("Acquisition.Digitizer2.D.Active")))
        ->SetValue(0, true);
    struct Case {
      QString source;
      QString kept;     // "Source" afterwards
      QString fileName; // "File name" afterwards
      QString followed; // path of the followed result
    } const cases[] = {
        {kB, kB, "B", kB + ".Result"},
        {"Acquisition.Digitizer2.A", kA, "mine", kA + ".Result"},
        {"Acquisition.Digitizer2.D", kA, "mine", kA + ".Result"},
        {"Nowhere.At.All", kA, "mine", kA + ".Result"},
        {"Math", kA, "mine", kA + ".Result"},
        {"", kA, "mine", kA + ".Result"},
    };
    for (const Case& c : cases) {
      rig.Clear();
      CExporter* e = rig.m_Manager->AddExporter(QString());
      QCOMPARE(e->m_Source.ValueStr(false), kA);
      e->m_FileName.SetValue(QStringLiteral("mine"));
      e->m_Source.SetValue(c.source);
      QCOMPARE(e->m_Source.ValueStr(false), c.kept);
      QCOMPARE(e->m_FileName.ValueStr(false), c.fileName);
      QVERIFY(e->FollowedResult());
      QCOMPARE(e->FollowedResult()->Path(), c.followed);
    }
    // Without a streaming digitizer a new exporter starts disabled and
    // empty; a setup whose source went inactive is repaired to the first
    // active streaming channel.
    rig.Clear();
    CExporter* e = rig.m_Manager->AddExporter(QString());
    e->m_Source.SetValue(kB);
    dynamic_cast<SPropertyBool*>(rig.Root().GetProperty(kB + QStringLiteral(".Active")))->SetValue(0, true);
    emit rig.Root().SigSetupLoaded();
    QCOMPARE(e->m_Source.ValueStr(false), kA);
    // One exporter per active channel of the digitizer.
    QCOMPARE(rig.Root().Set(kA + QStringLiteral(".Name"), QStringLiteral("first")), 0);
    rig.m_Manager->AddChannelExporters(rig.Root().GetObject(kD1));
    QCOMPARE(rig.Names(), QStringList({"E1", "E2"}));
    CExporter* perChannel = dynamic_cast<CExporter*>(rig.m_Manager->GetObject(1));
    QCOMPARE(perChannel->m_Source.ValueStr(false), kA);
    QCOMPARE(perChannel->m_FileName.ValueStr(false), QStringLiteral("A"));
    QCOMPARE(perChannel->FollowedResult(), static_cast<CResult*>(rig.Result(kA)));
    QCOMPARE(rig.Root().Set(kD1 + QStringLiteral(".Operating mode"), QStringLiteral("Multirecord")), 0);
    emit rig.Root().SigSetupLoaded();
    QCOMPARE(e->m_Source.ValueStr(false), kA);
    CExporter* late = rig.m_Manager->AddExporter(QString());
    QCOMPARE(late->m_Enable.Value(), false);
    QCOMPARE(late->m_Source.ValueStr(false), QString());
    QCOMPARE(late->m_FileName.ValueStr(false), QString());
    QCOMPARE(late->FollowedResult(), nullptr);
  }

  // The number of files after each update: the skip factor, the master
  // and own switches, and a factor lowered while skipping.
  void WhichUpdatesAreWritten() {
    Rig rig;
    rig.Fill(kA, 10);
    struct Case {
      const char* what;
      int factor;
      bool master, own;
      int lowerTo; // after the second update, -1 for never
      const char* files;
    } const cases[] = {
        {"every update", 0, true, true, -1, "123456"},          {"every third", 2, true, true, -1, "001112"},
        {"master off", 0, false, true, -1, "000000"},           {"exporter off", 0, true, false, -1, "000000"},
        {"lowered while skipping", 5, true, true, 1, "001122"},
    };
    for (const Case& c : cases) {
      rig.Clear();
      CExporter* e = rig.Add();
      e->m_SkipFactor.SetValue(c.factor);
      e->m_Enable.SetValue(c.own);
      rig.m_Manager->m_Enable.SetValue(c.master);
      rig.m_Manager->OnStreamingTimeStamp();
      QString files;
      for (int u = 0; u < 6; ++u) {
        if (u == 2 && c.lowerTo >= 0)
          e->m_SkipFactor.SetValue(c.lowerTo);
        rig.Update(kA);
        files += QString::number(rig.Files(rig.Dir()).size());
      }
      QVERIFY2(files == QLatin1String(c.files), c.what);
      // Nothing written makes no folder either.
      QCOMPARE(QFileInfo::exists(rig.Dir()), files != QLatin1String("000000"));
      rig.m_Manager->m_Enable.SetValue(true);
    }
    // After a stop the skipping starts again from the beginning.
    rig.Clear();
    CExporter* e = rig.Add();
    e->m_SkipFactor.SetValue(2);
    rig.m_Manager->OnStreamingTimeStamp();
    rig.Update(kA, 2);
    rig.m_Manager->OnStopAcquisition();
    rig.m_Manager->OnStreamingTimeStamp();
    rig.Update(kA, 2);
    QCOMPARE(rig.Files(rig.Dir()).size(), 0);
    rig.Update(kA);
    QCOMPARE(rig.Files(rig.Dir()).size(), 1);
  }

  // Files and sizes: one file per written update, or a file filled up to
  // "Max file size" before the next begins; a stop starts the stream files
  // again at _1 in a new run folder, the per-record numbers run on until
  // "Reset counter".
  void FilesAndCounters() {
    Rig rig;
    rig.Fill(kA, 1000); // 2000 bytes per binary update
    struct Case {
      const char* what;
      bool perRecord;
      long maxSize;
      QStringList files; // below the run folders, in order of the runs
    } const cases[] = {
        {"per record", true, 1000000000L, {"1/A_1.bin:2000", "1/A_2.bin:2000", "1/A_3.bin:2000", "2/A_4.bin:2000"}},
        {"size limited", false, 5000, {"1/A_1.bin:4000", "1/A_2.bin:2000", "2/A_1.bin:2000"}},
        {"exact fit", false, 6000, {"1/A_1.bin:6000", "2/A_1.bin:2000"}},
        {"update above the maximum",
         false,
         1500,
         {"1/A_1.bin:2000", "1/A_2.bin:2000", "1/A_3.bin:2000", "2/A_1.bin:2000"}},
    };
    for (const Case& c : cases) {
      rig.Clear();
      CExporter* e = rig.Add();
      e->m_FilePerRecord.SetValue(c.perRecord);
      e->m_MaxFileSize.SetValue(c.maxSize);
      QStringList files;
      for (int run = 1; run <= 2; ++run) {
        rig.m_Manager->OnStreamingTimeStamp();
        rig.Update(kA, run == 1 ? 3 : 1);
        const QString folder = rig.Dir() + QLatin1Char('/') + rig.m_Manager->RunFolderName();
        for (const QString& f : rig.Files(folder))
          files << QString::number(run) + QLatin1Char('/') + f;
        // Two runs within one second keep apart all the same.
        QDir(folder).removeRecursively();
        rig.m_Manager->OnStopAcquisition();
      }
      QVERIFY2(files == c.files, qPrintable(QLatin1String(c.what) + ": " + files.join(QLatin1Char(' '))));
    }
    // "Reset counter" starts the per-record numbers again.
    rig.Clear();
    CExporter* e = rig.Add();
    rig.Update(kA, 2);
    e->m_ResetCounter.Set();
    rig.Update(kA);
    QCOMPARE(rig.Files(rig.Dir()), QStringList({"A_1.bin:2000", "A_2.bin:2000"}));
    QCOMPARE(e->PerFileCounter(), 2);
    // ASCII appends whole updates until the limit, then goes on in _2.
    rig.Clear();
    e = rig.Add(kA, QStringLiteral("ASCII"));
    e->m_FilePerRecord.SetValue(false);
    e->m_MaxFileSize.SetValue(80000L);
    rig.Update(kA, 6);
    const QStringList ascii = rig.Files(rig.Dir());
    QVERIFY2(ascii.size() >= 2, qPrintable(ascii.join(' ')));
    int lines = 0;
    for (int n = 1; n <= ascii.size(); ++n) {
      QFile f(rig.Dir() + QStringLiteral("/A_") + QString::number(n) + QStringLiteral(".csv"));
      QVERIFY(f.open(QIODevice::ReadOnly));
      const int held = f.readAll().count('\n');
      QVERIFY(f.size() <= 80000);
      // Whole updates only, and more than one to the first file.
      QCOMPARE(held % 1000, 0);
      if (n == 1)
        QVERIFY(held > 1000);
      lines += held;
    }
    QCOMPARE(lines, 6000);
  }

  // The two runs of one second each get a folder; the second's files do
  // not land among the first's.
  void RunsOfOneSecond() {
    Rig rig;
    rig.Fill(kA, 10);
    CExporter* e = rig.Add();
    e->m_FilePerRecord.SetValue(false);
    rig.m_Manager->OnStreamingTimeStamp();
    const QString stamp = rig.m_Manager->RunFolderName();
    rig.Update(kA);
    rig.m_Manager->OnStopAcquisition();
    rig.m_Manager->OnStreamingTimeStamp();
    if (rig.m_Manager->RunFolderName() != stamp)
      QSKIP("the clock moved on to the next second");
    rig.Update(kA);
    QCOMPARE(rig.Files(rig.Dir()), QStringList({stamp + "/A_1.bin:20", stamp + "_2/A_1.bin:20"}));
  }

  // "File name" is one path component below the run folder.
  void FileNameStaysInItsFolder() {
    Rig rig;
    rig.Fill(kA, 10);
    struct Case {
      QString name;
      QString file;
    } const cases[] = {
        {"A", "A_1.bin"},
        {"../../up", ".._.._up_1.bin"},
        {"a/b", "a_b_1.bin"},
        {"..", "E1_1.bin"},
        {".", "E1_1.bin"},
        {"", "E1_1.bin"},
        {QString("n") + QChar(u'\0') + "ul", "n_ul_1.bin"},
    };
    for (const Case& c : cases) {
      rig.Clear();
      QDir(rig.m_User.path()).removeRecursively();
      QDir().mkpath(rig.m_User.path());
      CExporter* e = rig.Add();
      e->m_FileName.SetValue(c.name);
      rig.Update(kA);
      QCOMPARE(rig.Files(rig.m_User.path()), QStringList("x/" + c.file + ":20"));
    }
  }

  // A folder that cannot be made and a file that cannot be written are
  // logged; the next update tries again.
  void Failures() {
    Rig rig;
    rig.Fill(kA, 10);
    QFile plain(rig.m_User.path() + QStringLiteral("/plain"));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    CExporter* e = rig.Add();
    e->m_DirPath.SetValue(plain.fileName() + QStringLiteral("/below"));
    rig.m_Manager->OnStreamingTimeStamp();
    const QString folder = plain.fileName() + QStringLiteral("/below/") + rig.m_Manager->RunFolderName();
    rig.Update(kA);
    QCOMPARE(rig.Log(QStringLiteral("Exporter")).last(), "3|E1|Fail to create directory " + folder);
    e->m_DirPath.SetValue(rig.Dir());
    const int logged = rig.Log(QStringLiteral("Exporter")).size();
    rig.Update(kA);
    QCOMPARE(rig.Files(rig.Dir()).size(), 1);
    QCOMPARE(rig.Log(QStringLiteral("Exporter")).size(), logged);

    // A folder in the place of the next file.
    const QString run = rig.Dir() + QLatin1Char('/') + rig.m_Manager->RunFolderName();
    for (const char* type : {"ASCII", "Binary", "HDF5", "TRC"}) {
      e->m_FileType.SetValue(QLatin1String(type));
      const QString ext = e->m_FileType.Value() == 0   ? ".csv"
                          : e->m_FileType.Value() == 1 ? ".bin"
                          : e->m_FileType.Value() == 2 ? ".h5"
                                                       : ".trc";
      QVERIFY(QDir(run).mkdir("A_" + QString::number(e->PerFileCounter()) + ext));
      const int before = rig.Log(QStringLiteral("Exporter")).size();
      rig.Update(kA);
      QVERIFY2(rig.Log(QStringLiteral("Exporter")).mid(before) == QStringList("3|E1|Saving Data Failed"), type);
    }
  }

  // The flags of the bags and of the properties that "File per record"
  // shows and hides.
  void Flags() {
    Rig rig;
    CExporter* e = rig.m_Manager->AddExporter(QString());
    QCOMPARE(rig.m_Manager->Flag() & 0x38, 0x8);
    QCOMPARE(e->Flag() & 0x38, 0x8);
    QCOMPARE(e->m_Enable.Flag(), 0x11);
    QCOMPARE(e->m_Source.Flag(), 0x80);
    QCOMPARE(rig.m_Manager->m_Enable.Flag(), 0x1);
    QList<ISProperty*> reloaded;
    QObject::connect(&rig.Root(), &CMainApplication::SigReloadTable, [&](ISProperty* p) { reloaded << p; });
    // "Max file size" is saved only while it is shown, "Reset counter" shown
    // only while files are made per record; neither goes to the preferences.
    for (const bool perRecord : {false, true, false}) {
      e->m_FilePerRecord.SetValue(perRecord);
      QCOMPARE(e->m_MaxFileSize.Flag() & 0x205, perRecord ? 0x4 : 0x1);
      QCOMPARE(e->m_ResetCounter.Flag() & 0x205, perRecord ? 0x0 : 0x4);
      QCOMPARE(reloaded, QList<ISProperty*>({&e->m_FilePerRecord}));
      reloaded.clear();
    }
  }
};

QTEST_MAIN(ExporterTest)
#include "exporter_test.moc"
