// The updater panel running real command lines: a recorder standing in for
// zynupdater where only the arguments matter, and zynupdater's simulation
// twin over scenario boards (beside it a scripted legacy program that asks
// its question, records the answer and exits as told) where the boards'
// flash must show what was written.
#include "console/Editor.h"
#include "console/EditorPanel.h"
#include "shell/InstantPopupCmBx.h"
#include "updater/DeviceListing.h"
#include "updater/TreeItem.h"
#include "updater/TreeModel.h"
#include "updater/UpdaterPanel.h"

#include "HexFiles.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

// The fuzz target is linked into this test, so that listingsAndCommandLines can hand it fixed
// inputs. C linkage has to match its definition.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// An upper bound for the waits, not a delay: each wait ends as soon as its condition holds.
constexpr int kWaitMs = 120000;

// Answers the modal dialogs: message boxes with a chosen button, input
// dialogs with a chosen text; records their titles and texts.
class Answerer : public QObject {
public:
  // A timer of interval 0 fires whenever the event loop has nothing else to do, also in the nested
  // loop that a modal dialog runs. An Answerer can therefore answer a dialog opened from inside a
  // call the test is still waiting on. It has to be created before that call.
  Answerer() {
    m_Timer.setInterval(0);
    connect(&m_Timer, &QTimer::timeout, this, [this] {
      // With no dialog open this is null, both casts fail and the tick does nothing.
      QWidget* modal = QApplication::activeModalWidget();
      if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        m_Titles << box->windowTitle();
        m_Texts << box->text();
        // The title and text are copied before the click, as the click closes the box. m_Button
        // has to be a button the box offers, since button() returns null for one it lacks.
        box->button(m_Button)->click();
      } else if (auto* input = qobject_cast<QInputDialog*>(modal)) {
        m_Titles << input->windowTitle();
        input->setTextValue(m_Text);
        // The dialog is accepted even when m_Text is empty, so the caller sees an empty answer
        // given with OK, not a cancelled dialog.
        input->accept();
      }
    });
    m_Timer.start();
  }
  QMessageBox::StandardButton m_Button = QMessageBox::Yes;
  QString m_Text;
  QStringList m_Titles, m_Texts;

private:
  QTimer m_Timer;
};

// A failed QVERIFY in here records the failure but returns from this helper alone; the test that
// called it goes on. Missing parent folders are created, and an empty mode leaves the default
// permissions.
void writeFile(const QString& path, const QByteArray& bytes, QFile::Permissions mode = {}) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
  file.close();
  if (mode)
    file.setPermissions(mode);
}

// A missing file and an empty one both read as an empty array. The record of runs relies on this:
// as long as no program has run there is no file, and that has to mean no runs.
QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const QFile::Permissions kExecutable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// Records each run's arguments, one a line, closed by "--end--"; prints a
// detailed listing of boards 1 to 4 (serials S-1 to S-4) when asked for
// one; waits for a line on its input when REC_WAIT is set (for listings
// only when it is "all"); exits with REC_EXIT. REC_TERM "deaf" ignores a
// stop request, "crash" crashes on it after a line.
const char kRecorder[] =
    "#!/bin/sh\n"
    "case \"$REC_TERM\" in deaf) trap '' TERM ;; crash) trap 'echo \"ERROR: Stopped; image 0 partly written.\"; kill -SEGV $$' TERM ;; esac\n"
    "for a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"$REC_FILE\"\n"
    "echo --end-- >> \"$REC_FILE\"\n"
    "if [ \"$1\" = --list-detailed ]; then\n"
    "  for n in 1 2 3 4; do printf -- '--- Device  %s, FPGA 1 ----\\nSerial no:   S-%s\\n' $n $n; done\n"
    "  if [ \"$REC_WAIT\" = all ]; then read x; fi\n"
    "  exit 0\n"
    "fi\n"
    "if [ -n \"$REC_WAIT\" ]; then read x; fi\n"
    "exit ${REC_EXIT:-0}\n";

// The legacy program: warns, asks, records arguments and answer; a declined
// or failed pass ends with -1 as the real one does.
const char kLegacy[] = "#!/bin/sh\n"
                       "printf '%s\\n' \"$@\" >> \"$REC_FILE\"\n"
                       "if [ -n \"$LEGACY_EXIT\" ]; then echo --end-- >> \"$REC_FILE\"; exit $LEGACY_EXIT; fi\n"
                       "printf 'WARNING!: This will erase the device.\\n'\n"
                       "printf 'Are you sure you want to continue? (y/n)\\n> '\n"
                       "read answer\n"
                       "echo \"answer=$answer\" >> \"$REC_FILE\"\n"
                       "echo --end-- >> \"$REC_FILE\"\n"
                       "[ \"$answer\" = y ] || exit 255\n"
                       "exit 0\n";

} // namespace

class UpdaterPanelTest : public QObject {
  Q_OBJECT

  QTemporaryDir* m_Dir = nullptr;
  // m_Recorder and m_Twin are two programs of the same file name in different folders: the first
  // records its arguments, the second acts on the boards described in m_Scenario. init selects the
  // twin, and a test that needs arguments alone switches with useUpdater.
  QString m_Home, m_Recorder, m_Twin, m_Scenario;
  UpdaterPanel* m_Panel = nullptr;

  QString path(const QString& name) const { return m_Dir->filePath(name); }
  QProcess* process() const { return m_Panel->m_ConsolePanel->editor()->process(); }
  QString console() const { return m_Panel->m_ConsolePanel->editor()->toPlainText(); }
  TreeModel* model() const { return m_Panel->m_TaskModel; }

  void waitIdle() {
    // Both conditions are needed. Between two queued commands the process is not running although
    // more is to come, and the queue can be empty while the last command still runs.
    QTRY_VERIFY_WITH_TIMEOUT(process()->state() == QProcess::NotRunning && m_Panel->m_PendingCommands.isEmpty(),
                             kWaitMs);
  }
  // Every recorded run, its arguments in order.
  QList<QStringList> runs() const {
    // The list begins with one open run. Each "--end--" closes it and opens the next, so the last
    // entry is open at the end and is dropped; a run that has not yet written its end marker is
    // thus not counted.
    QList<QStringList> all{{}};
    // "--list\n--end--\n" splits into "--list", "--end--" and "", which gives one run of one
    // argument. An empty line inside a run is kept as an empty argument; one at the start of a run
    // is dropped, as is the piece after the last newline.
    for (const QString& line : QString::fromUtf8(readFile(path("rec"))).split(QLatin1Char('\n'))) {
      if (line == QLatin1String("--end--"))
        all << QStringList();
      else if (!line.isEmpty() || !all.last().isEmpty())
        all.last() << line;
    }
    all.removeLast();
    return all;
  }
  // The runs but the identity listings.
  QList<QStringList> writes() const {
    // A write to a board is preceded by a detailed listing that checks the board's identity.
    // Leaving those out lets a test compare just the commands it asked for, while runs() still
    // shows whether anything ran at all.
    QList<QStringList> all;
    for (const QStringList& run : runs())
      if (run != QStringList{"--list-detailed"})
        all << run;
    return all;
  }
  // The device line as a refresh would have left it, with its board's
  // serial as the recorder's listing prints it.
  void known(const QString& line) {
    // "2 ZYN5 USB3" gets the identity "S/N S-2", which agrees with the "S-2" the recorder prints
    // for device 2. The recorder lists boards 1 to 4, so a line with another number would not
    // match and its write would be refused.
    writeFile(UpdaterPanel::deviceListPath(), line.toLatin1() + "\n");
    m_Panel->m_Identities[line] = QStringLiteral("S/N S-%1").arg(DeviceNumberOf(line));
  }
  void useUpdater(const QString& program) { m_Panel->m_UpdaterPathCmBx->setEditText(program); }
  int addTask(const QString& file, const QString& templ, const QString& device, const QByteArray& bytes = "x") {
    // An existing file is left as it is. This lets a test prepare a firmware image first, or add
    // two tasks on one file.
    if (!QFile::exists(file))
      writeFile(file, bytes);
    model()->AppendRows({file});
    // The last row is the parent of the recent tasks, so the newest task is the one before it:
    // with 3 rows after the append, row 1.
    const int row = model()->rowCount() - 2;
    // The name is shown and the template is run: the same cell keeps them under two roles. The
    // tests' messages therefore show "Macro" for tasks added here.
    model()->setData(model()->index(row, 2), QStringLiteral("Macro"), Qt::DisplayRole);
    model()->setData(model()->index(row, 2), templ, Qt::EditRole);
    model()->setData(model()->index(row, 3), device, Qt::DisplayRole);
    // The row is good until a task above it finishes, because that one leaves the list and the
    // rest move up.
    return row;
  }
  void deviceList(const QByteArray& lines) {
    writeFile(UpdaterPanel::deviceListPath(), lines);
    // The list is read from the file as after a real listing, then each board gets the serial that
    // the recorder would print for its number. An empty argument stands for a listing that found
    // no boards.
    m_Panel->readDeviceList(0);
    for (const QByteArray& line : lines.split('\n'))
      if (!line.isEmpty())
        m_Panel->m_Identities[line] = QStringLiteral("S/N S-%1").arg(DeviceNumberOf(line));
  }
  // One board chosen as after a refresh, without writing the list file.
  void choose(const QString& line) {
    // Signals are blocked while the box is refilled, so that the panel hears a single change, the
    // one from the prompt to the board in the last line.
    m_Panel->m_DeviceCmBx->blockSignals(true);
    m_Panel->m_DeviceCmBx->clear();
    m_Panel->m_DeviceCmBx->addItems({QStringLiteral("Chose Device"), line});
    m_Panel->m_NofDevices = 1;
    m_Panel->m_DeviceCmBx->blockSignals(false);
    m_Panel->m_DeviceCmBx->setCurrentIndex(1);
  }
  // Boards of the twin: each starts with a pattern in flash and EEPROM.
  void scenario(const QByteArray& lines, int boards) {
    // The old folder goes first, so a scenario with fewer boards cannot find flash files left by
    // an earlier one.
    QDir(m_Scenario).removeRecursively();
    writeFile(m_Scenario + "/scenario.txt", lines);
    // The seeds differ by board and by memory: board 2 has flash pattern 2 and EEPROM pattern 102.
    // Contents written to or moved to another board can thus be told apart.
    for (int n = 1; n <= boards; ++n) {
      const std::vector<uint8_t> flash = zynupdater_test::Pattern(1 << 24, uint8_t(n));
      writeFile(m_Scenario + QStringLiteral("/board%1.flash1").arg(n),
                QByteArray(reinterpret_cast<const char*>(flash.data()), int(flash.size())));
      const std::vector<uint8_t> eeprom = zynupdater_test::Pattern(0x8000, uint8_t(n + 100));
      writeFile(m_Scenario + QStringLiteral("/board%1.eeprom").arg(n),
                QByteArray(reinterpret_cast<const char*>(eeprom.data()), int(eeprom.size())));
    }
  }
  QByteArray board(int n, const char* what) const {
    return readFile(m_Scenario + QStringLiteral("/board%1.%2").arg(n).arg(what));
  }
  // Compares the start of the flash with the image; what lies beyond the image's length is not
  // looked at. An empty image is refused, because the loop would otherwise run zero times and
  // report a match.
  bool flashHolds(int n, const std::vector<uint8_t>& image) const {
    const QByteArray flash = board(n, "flash1");
    if (flash.size() < int(image.size()) || image.empty()) {
      qWarning("board %d flash holds %d bytes, image %zu", n, int(flash.size()), image.size());
      return false;
    }
    for (size_t i = 0; i < image.size(); ++i)
      if (uint8_t(flash[int(i)]) != image[i]) {
        qWarning("board %d flash byte %zu: %d, image %d", n, i, int(uint8_t(flash[int(i)])), int(image[i]));
        return false;
      }
    return true;
  }
  // Writes a firmware file as text and hands back through flash the bytes that flashHolds later
  // expects on the board.
  QString imageFile(const QString& name, std::vector<uint8_t>* flash) {
    const std::string text = zynupdater_test::FirmwareImage(zynupdater_test::kZyn21Id, 3000, flash);
    writeFile(path(name), QByteArray(text.data(), int(text.size())));
    return path(name);
  }
  void refresh() {
    // click() does nothing on a disabled button, so the panel must not be in the middle of another
    // listing here.
    m_Panel->m_RefreshBtn->click();
    waitIdle();
  }

private slots:
  // Qt Test calls this before each test function and again for each of its data rows, so every row
  // starts with a new folder, new programs and a new panel.
  void init() {
    m_Dir = new QTemporaryDir();
    QVERIFY(m_Dir->isValid());
    m_Home = path("home");
    QDir().mkpath(m_Home + "/.local/share");
    QDir().mkpath(path("work"));
    // The panel keeps its console log in the working folder, so the tests get one of their own;
    // consoleLogFolder looks for the log there.
    QVERIFY(QDir::setCurrent(path("work")));
    qputenv("HOME", m_Home.toLocal8Bit());
    m_Scenario = path("sc");
    QDir().mkpath(m_Scenario);
    qputenv("ZYN_SIM_SCENARIO", m_Scenario.toLocal8Bit());
    qputenv("REC_FILE", path("rec").toLocal8Bit());
    // The environment belongs to the whole test process and outlives a test. Without this, an exit
    // status or a wait set by one row would steer the programs of the next.
    qunsetenv("REC_EXIT");
    qunsetenv("REC_WAIT");
    qunsetenv("REC_TERM");
    qunsetenv("LEGACY_EXIT");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, path("settings"));
    m_Recorder = path("rec-bin/zynupdater");
    writeFile(m_Recorder, kRecorder, kExecutable);
    m_Twin = path("bin/zynupdater");
    QDir().mkpath(path("bin"));
    // The twin is copied so that the scripted legacy program can stand beside it in the same
    // folder.
    QVERIFY(QFile::copy(QStringLiteral(UPDATER_TWIN), m_Twin));
    QFile(m_Twin).setPermissions(kExecutable);
    writeFile(path("bin/zynupdater_legacy"), kLegacy, kExecutable);
    // The panel comes after the environment and the settings path, so that it finds the temporary
    // home and settings from its first read on.
    m_Panel = new UpdaterPanel();
    m_Panel->resize(1200, 700);
    useUpdater(m_Twin);
  }
  void cleanup() {
    // This also runs after a failed test, when a held program may still be waiting for input. It
    // is killed and reaped before the panel that owns the process is deleted.
    if (process()->state() != QProcess::NotRunning) {
      process()->kill();
      process()->waitForFinished(kWaitMs);
    }
    delete m_Panel;
    m_Panel = nullptr;
    // The order counts: the panel goes first, then the working folder moves elsewhere, and last
    // the folder is removed with all that the panel wrote in it.
    QDir::setCurrent(QDir::tempPath());
    delete m_Dir;
  }

  void taskArguments_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("templ");
    QTest::addColumn<QString>("device");
    QTest::addColumn<bool>("i2c");
    QTest::addColumn<QString>("typed"); // the answer to the dialogs
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("titles");
    const QString image0 = "ZYNUpdater -d%dv -i0 -eu --file=\"%fp\" --imagedescr %descr --imagerev %ver";
    // In the first row the file name supplies both values: the part before "_r" becomes
    // ZYN5-4X-FW1, its underscores turned into dashes, and 12345 becomes the revision. The
    // folder's space must not split the path.
    const QString fw = "my fw/ZYN5_4X_FW1_r12345.mcs";
    // "%P" stands for the task file's path, which is known only once the temporary folder exists;
    // the test fills it in. The double quotes around it are part of the recorded argument.
    QTest::newRow("eight arguments") << fw << image0 << "2 ZYN5 USB3" << false << ""
                                     << QStringList{"-d2",          "-i0",         "-eu",        "--file=\"%P\"",
                                                    "--imagedescr", "ZYN5-4X-FW1", "--imagerev", "12345"}
                                     << QStringList();
    QTest::newRow("legacy three") << fw << "ZYNUpdater eu %dv:1 \"%fp\""
                                  << "2 ZYN504 USB" << false << "" << QStringList{"eu", "2:1", "\"%P\""}
                                  << QStringList();
    // For a zip file the description and revision options are left out together with their values,
    // and the I2C option comes last.
    QTest::newRow("zip, i2c last") << "fw.zip" << image0 << "1 ZYN5 USB3" << true << ""
                                   << QStringList{"-d1", "-i0", "-eu", "--file=\"%P\"", "--if=i2c"} << QStringList();
    // With ZYN509 the missing description and version are passed as empty arguments without a
    // dialog, and the checked I2C box adds no option.
    QTest::newRow("ZYN509 asks nothing") << "update.mcs" << image0 << "1 ZYN509 USB" << true << ""
                                         << QStringList{"-d1",          "-i0", "-eu",        "--file=\"%P\"",
                                                        "--imagedescr", "",    "--imagerev", ""}
                                         << QStringList();
    // The name "update.mcs" holds neither value, so both dialogs appear. The 19 letters typed are
    // cut to 16 for the description, A to P, while the version keeps all 19.
    QTest::newRow("dialogs, 16 kept") << "update.mcs" << image0 << "3 ZYN6 PCIe" << false << "ABCDEFGHIJKLMNOPQRS"
                                      << QStringList{"-d3",          "-i0",
                                                     "-eu",          "--file=\"%P\"",
                                                     "--imagedescr", "ABCDEFGHIJKLMNOP",
                                                     "--imagerev",   "ABCDEFGHIJKLMNOPQRS"}
                                      << QStringList{"Firmware description required!", "Firmware version required!"};
  }
  void taskArguments() {
    QFETCH(QString, file);
    QFETCH(QString, templ);
    QFETCH(QString, device);
    QFETCH(bool, i2c);
    QFETCH(QString, typed);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, titles);
    useUpdater(m_Recorder);
    // Created before the run starts, since the dialogs open inside onRunItemRowTriggered. For the
    // rows that expect no titles it proves that no dialog appeared.
    Answerer answerer;
    answerer.m_Text = typed;
    m_Panel->m_TaskI2CChkBx->setChecked(i2c);
    known(device);
    const int row = addTask(path(file), templ, device);
    m_Panel->onRunItemRowTriggered(row);
    waitIdle();
    for (QString& e : expected)
      e.replace("%P", QDir::toNativeSeparators(path(file)));
    // The list has exactly one entry, so a second or repeated write would fail here as well as a
    // wrong argument.
    QCOMPARE(writes(), QList<QStringList>{expected});
    QCOMPARE(answerer.m_Titles, titles);
    QVERIFY(console().contains("INFO : Update Task Finished!"));
    // The finished task has left the list, and the row of recent tasks is what remains.
    QCOMPARE(model()->rowCount(), 1);
  }

  // A task added without choosing a macro runs its board's firmware update.
  void newTaskRunsTheFirmwareUpdate_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("device");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("macro");
    // The two rows take different command forms: ZYN21 gets the letter form "eu 1:1", ZYN5 the
    // form with options, whose description and revision come from the file name.
    QTest::newRow("ZYN21") << "zyn21_fw_r3.mcs" << "1 ZYN21 USB S/N A1" << QStringList{"eu", "1:1", "\"%P\""}
                           << "Erase & Update V5/V6/ZYN21/ZYN19";
    QTest::newRow("ZYN5") << "ZYN5_4X_FW1_r12345.mcs" << "2 ZYN5 USB3 S/N B2"
                          << QStringList{"-d2",          "-i0",         "-eu",        "--file=\"%P\"",
                                         "--imagedescr", "ZYN5-4X-FW1", "--imagerev", "12345"}
                          << "Update ZYN5/ZYN6/ZYN4X Image 0";
  }
  void newTaskRunsTheFirmwareUpdate() {
    QFETCH(QString, file);
    QFETCH(QString, device);
    QFETCH(QStringList, expected);
    QFETCH(QString, macro);
    useUpdater(m_Recorder);
    // With a status given, the scripted legacy program records its arguments and exits before it
    // asks its question, so no dialog needs an answer.
    qputenv("LEGACY_EXIT", "0");
    known(device);
    writeFile(path(file), "x");
    // The row is appended directly, because addTask would fill in a macro and the case under test
    // is the untouched "Choose Macro" cell.
    model()->AppendRows({path(file)});
    const int row = model()->rowCount() - 2;
    QCOMPARE(model()->index(row, 2).data(Qt::DisplayRole).toString(), QString("Choose Macro"));
    model()->setData(model()->index(row, 3), device, Qt::DisplayRole);
    m_Panel->onRunAllBtnClicked();
    waitIdle();
    QVERIFY2(!console().contains("No external tool specified"), qPrintable(console()));
    QVERIFY2(console().contains("INFO : No macro chosen, running \"" + macro + "\".\n"), qPrintable(console()));
    // The temporary path is put in at run time, as in taskArguments.
    for (QString& e : expected)
      e.replace("%P", QDir::toNativeSeparators(path(file)));
    QCOMPARE(writes(), QList<QStringList>{expected});
  }

  // Two boards of one model: the device list tells them apart by serial.
  void deviceListShowsEachSerial() {
    // The boards differ in nothing but the serial, so without it both entries would differ by
    // their number alone.
    scenario("Zyn21Usb2 serial=A1\nZyn21Usb2 serial=B2\n", 2);
    refresh();
    QCOMPARE(m_Panel->m_NofDevices, 2);
    // Entry 0 of the box is the prompt, so board n stands at index n when no board is missing.
    QCOMPARE(m_Panel->m_DeviceCmBx->itemText(1), QString("1 ZYN21 USB S/N A1"));
    QCOMPARE(m_Panel->m_DeviceCmBx->itemText(2), QString("2 ZYN21 USB S/N B2"));
  }

  void cancelledDialogStartsNothing() {
    useUpdater(m_Recorder);
    Answerer answerer; // empty answers
    // "update.mcs" yields neither a description nor a version, so the dialogs are needed; their
    // empty answers then count as invalid.
    addTask(path("update.mcs"), "ZYNUpdater -d%dv -i0 -eu --file=\"%fp\" --imagedescr %descr --imagerev %ver",
            "1 ZYN5 USB3");
    m_Panel->onRunAllBtnClicked();
    waitIdle();
    // runs() is used here instead of writes(), so that not even an identity listing may have been
    // started.
    QVERIFY(runs().isEmpty());
    QVERIFY(console().contains("ERROR: Invalid image description or version. Aborting!\n"));
    // A busy button can be disabled, have its signals blocked, or both. Both have to be undone, or
    // the button would look ready and do nothing when clicked.
    QVERIFY(m_Panel->m_PublicRunAllBtn->isEnabled());
    QVERIFY(!m_Panel->m_PublicRunAllBtn->signalsBlocked());
  }

  // A legacy question answered from the dialog; the legacy program's -1
  // (a declined pass) is a failure, any other status a finished task.
  void legacyPrompts_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("legacyExit");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("recorded");
    // An empty exit text lets the program go on to its question. An empty answer marks the rows
    // where it exits before asking, so no dialog and no answer line are expected.
    QTest::newRow("yes") << int(QMessageBox::Yes) << ""
                         << "answer=y" << true;
    QTest::newRow("no") << int(QMessageBox::No) << ""
                        << "answer=n" << false;
    // Status 1 counts as a finished task and moves it to the recent ones. 255, which is how an
    // exit status of -1 arrives, leaves it in the list.
    QTest::newRow("exit 1 recorded") << int(QMessageBox::Yes) << "1"
                                     << "" << true;
    QTest::newRow("exit 255 stays") << int(QMessageBox::Yes) << "255"
                                    << "" << false;
  }
  void legacyPrompts() {
    QFETCH(int, button);
    QFETCH(QString, legacyExit);
    QFETCH(QString, answer);
    QFETCH(bool, recorded);
    if (!legacyExit.isEmpty())
      qputenv("LEGACY_EXIT", legacyExit.toLatin1());
    scenario("Zyn21Usb2\n", 1);
    refresh();
    // The scripted program writes no flash, so whatever the answer, the board has to read the same
    // at the end. A change would mean that another program had carried out the write.
    const QByteArray before = board(1, "flash1");
    Answerer answerer;
    answerer.m_Button = QMessageBox::StandardButton(button);
    const int row = addTask(path("v5.mcs"), "ZYNUpdater eu %dv:1 \"%fp\"", m_Panel->m_DeviceCmBx->itemText(1));
    m_Panel->onRunAllBtnClicked();
    waitIdle();
    const QList<QStringList> all = writes();
    QCOMPARE(all.size(), 1);
    // The first two arguments alone are compared: the third is the file's path, and the program's
    // answer line follows in the same record.
    QCOMPARE(all[0].mid(0, 2), (QStringList{"eu", "1:1"}));
    if (!answer.isEmpty()) {
      // The script adds its answer to the same record after the arguments, so it is the last entry
      // of the run.
      QCOMPARE(all[0].last(), answer);
      // The answer shows after the prompt, as a terminal echoes it.
      QVERIFY2(console().contains("(y/n)\n> " + answer.right(1) + "\n"), qPrintable(console().right(300)));
      QCOMPARE(answerer.m_Titles, QStringList{"Risky Firmware Operation"});
      QVERIFY(answerer.m_Texts.value(0).startsWith("WARNING!:"));
      QVERIFY(answerer.m_Texts.value(0).endsWith("(y/n)"));
    }
    // A recorded task leaves just the row of recent tasks; one that stays makes two rows.
    QCOMPARE(model()->rowCount(), recorded ? 1 : 2);
    // The legacy program's last output is its unended prompt: the panel's
    // own line starts a line of its own.
    if (recorded)
      QVERIFY2(console().contains("\nINFO : Update Task Finished!\n") &&
                   !console().contains("> INFO : Update Task Finished!"),
               qPrintable(console().right(300)));
    if (!recorded)
      QVERIFY(model()->itemAt(model()->index(row, 0))->isEnabled());
    QCOMPARE(board(1, "flash1"), before);
    QVERIFY(m_Panel->m_PublicRunAllBtn->isEnabled());
  }

  // No to the first task's question ends a run of all tasks: the tasks it
  // did not run are named, two on one file apart.
  void runAllNamesTheTasksANoLeftUnrun() {
    scenario("Zyn21Usb2\n", 1);
    refresh();
    Answerer answerer;
    answerer.m_Button = QMessageBox::No;
    const QString device = m_Panel->m_DeviceCmBx->itemText(1);
    // The first task is the one declined. The other two share a file, a macro and a device, so
    // only their position tells them apart in the message.
    addTask(path("v5.mcs"), "ZYNUpdater eu %dv:1 \"%fp\"", device);
    addTask(path("v6.mcs"), "ZYNUpdater eu %dv:1 \"%fp\"", device);
    addTask(path("v6.mcs"), "ZYNUpdater eu %dv:1 \"%fp\"", device);
    m_Panel->onRunAllBtnClicked();
    waitIdle();
    // The first task did start and was declined at its question; neither of the other two may have
    // reached the program.
    QCOMPARE(writes().size(), 1);
    QVERIFY2(console().contains(QStringLiteral("\nWARN : Running all tasks ended at a task that did not finish; not "
                                               "run: task 2 (v6.mcs, Macro, %1), task 3 (v6.mcs, Macro, %1).\n")
                                    .arg(device)),
             qPrintable(console().right(400)));
    QVERIFY(m_Panel->m_PublicRunAllBtn->isEnabled());
  }

  void runAllWritesThreeBoards() {
    scenario("Zyn21Usb2\nZyn21Usb2\nZyn21Usb2\n", 3);
    refresh();
    QCOMPARE(m_Panel->m_NofDevices, 3);
    std::vector<uint8_t> images[3];
    // Each board gets an image and a file name of its own, from zyn21_fw1_r11.mcs to
    // zyn21_fw3_r13.mcs, so a write to the wrong board would show in flashHolds.
    for (int n = 0; n < 3; ++n)
      addTask(imageFile(QStringLiteral("zyn21_fw%1_r1%1.mcs").arg(n + 1), &images[n]),
              "ZYNUpdater -d%dv -eu --file=\"%fp\"", m_Panel->m_DeviceCmBx->itemText(n + 1));
    m_Panel->onRunAllBtnClicked();
    // The call returns while the first command is still running, so the busy state can be seen
    // here, before the wait.
    QVERIFY(!m_Panel->m_PublicRunAllBtn->isEnabled());
    waitIdle();
    for (int n = 0; n < 3; ++n)
      QVERIFY2(flashHolds(n + 1, images[n]),
               readFile(m_Panel->m_ConsolePanel->editor()->filePath()).right(3000).constData());
    QCOMPARE(model()->rowCount(), 1);
    // With all tasks done, the row of recent tasks has moved up to row 0. Its children stand
    // newest first, so child 0 is the third file.
    const QModelIndex recent = model()->index(0, 0);
    QCOMPARE(model()->rowCount(recent), 3);
    QVERIFY(model()->index(0, 1, recent).data().toString().endsWith("zyn21_fw3_r13.mcs"));
    // The same organisation and application names as the panel uses, resolved inside the temporary
    // settings folder. Files ending in .mcs are kept under this key, zip files under another.
    QSettings settings("KRVX", "zynassist");
    QCOMPARE(settings.value("RecentFiles/RecentMCSPaths").toStringList().size(), 3);
    QVERIFY(m_Panel->m_PublicRunAllBtn->isEnabled());
  }

  void runAllStopsAtAFailure() {
    scenario("Zyn21Usb2\nZyn21Usb2\nZyn21Usb2\n", 3);
    refresh();
    std::vector<uint8_t> first, third;
    const auto line = [this](int n) { return m_Panel->m_DeviceCmBx->itemText(n); };
    addTask(imageFile("zyn21_a_r1.mcs", &first), "ZYNUpdater -d%dv -eu --file=\"%fp\"", line(1));
    // The file holds plain text, so the updater refuses it: the second of three tasks fails with
    // one before it done and one after it untouched.
    const int bad =
        addTask(path("zyn21_b_r2.mcs"), "ZYNUpdater -d%dv -eu --file=\"%fp\"", line(2), "not a firmware file\n");
    addTask(imageFile("zyn21_c_r3.mcs", &third), "ZYNUpdater -d%dv -eu --file=\"%fp\"", line(3));
    // Taken before the run, so that the failed board and the one never reached can both be
    // compared with what they held.
    const QByteArray second = board(2, "flash1"), last = board(3, "flash1");
    m_Panel->onRunAllBtnClicked();
    waitIdle();
    QVERIFY(flashHolds(1, first));
    QCOMPARE(board(2, "flash1"), second);
    QCOMPARE(board(3, "flash1"), last);
    // One of three tasks is done: two tasks and the row of recent tasks remain, and that row is
    // now row 2.
    QCOMPARE(model()->rowCount(), 3);
    QCOMPARE(model()->rowCount(model()->index(2, 0)), 1);
    // The failed task was added as row 1 and stands at row 0 now that the first has left, hence
    // bad - 1. The message counts from 1 after the same move, which makes the third file "task 2".
    QVERIFY(model()->itemAt(model()->index(bad - 1, 0))->isEnabled());
    QVERIFY(model()->index(bad - 1, 1).data().toString().endsWith("zyn21_b_r2.mcs"));
    QVERIFY2(console().contains(QStringLiteral("did not finish; not run: task 2 (zyn21_c_r3.mcs, Macro, %1).\n").arg(line(3))),
             qPrintable(console().right(400)));
    QVERIFY(m_Panel->m_RunAllBtn->isEnabled());
    QVERIFY(m_Panel->m_PublicRunAllBtn->isEnabled());
    // The flag is reset along with the buttons; a later single task would otherwise be taken as
    // part of a run of all.
    QVERIFY(!m_Panel->m_RunAllActive);
  }

  void recentPathsKeepEightOnce() {
    useUpdater(m_Recorder);
    known("1 ZYN21 USB");
    // n % 9 makes ten tasks on nine files, f0 to f8 and then f0 again. The repeat moves f0 to the
    // front instead of adding a second entry, and with room for eight, f1 is the one left out.
    for (int n = 0; n < 10; ++n)
      addTask(path(QStringLiteral("f%1.zip").arg(n % 9)), "ZYNUpdater -d%dv -eu --file=\"%fp\"", "1 ZYN21 USB");
    m_Panel->onRunAllBtnClicked();
    waitIdle();
    known("1 ZYN21 USB");
    // A repeated path is still a task of its own: the list of recent paths drops duplicates, the
    // list of tasks does not.
    QCOMPARE(writes().size(), 10);
    QSettings settings("KRVX", "zynassist");
    const QStringList recent = settings.value("RecentFiles/RecentFilePaths").toStringList();
    QCOMPARE(recent.size(), 8);
    QVERIFY(recent.first().endsWith("f0.zip"));
    // A set drops duplicates, so 8 here means the eight kept paths all differ.
    QCOMPARE(QSet<QString>(recent.begin(), recent.end()).size(), 8);
  }

  void requestsThatStartNothing_data() {
    QTest::addColumn<QString>("templ");
    QTest::addColumn<QString>("line");
    QTest::newRow("custom command") << "mytool --go"
                                    << "WARN : Custom command \"mytool --go\" is not run";
    // A template of blanks is a task whose macro names no tool. The empty template of the last row
    // means that no task is added at all.
    QTest::newRow("no tool") << "   "
                             << "ERROR: No external tool specified in macro!\n";
    QTest::newRow("no task") << ""
                             << "WARN : No firmware tasks to run!\n";
  }
  void requestsThatStartNothing() {
    QFETCH(QString, templ);
    QFETCH(QString, line);
    useUpdater(m_Recorder);
    known("1 ZYN5 USB3");
    // The file is created by addTask, so a refusal here comes from the macro and not from a
    // missing file.
    if (!templ.isEmpty())
      addTask(path("a.zip"), templ, "1 ZYN5 USB3");
    m_Panel->onRunAllBtnClicked();
    waitIdle();
    QVERIFY2(console().contains(line), qPrintable(console()));
    QVERIFY(runs().isEmpty());
    QVERIFY(m_Panel->m_PublicRunAllBtn->isEnabled());
    // A request that ends before a program starts has no process end to free the buttons, so the
    // refusal itself has to do it.
    QVERIFY(!m_Panel->m_PublicRunAllBtn->signalsBlocked());
  }

  void programThatCannotRunFreesTheButtons() {
    // The file exists but lacks the execute permission, so it is found and the start itself fails.
    // No finished signal follows a failed start, and the queue has to be emptied on that path too.
    writeFile(path("noexec/zynupdater"), "#!/bin/sh\nexit 0\n", QFile::ReadOwner | QFile::WriteOwner);
    useUpdater(path("noexec/zynupdater"));
    // A list with a single board selects it, which the memory layout command further down needs.
    deviceList("1 ZYN5 USB3\n");
    const int row = addTask(path("a.zip"), "ZYNUpdater -d%dv -eu --file=\"%fp\"", "1 ZYN5 USB3");
    m_Panel->onRunAllBtnClicked();
    QTRY_VERIFY_WITH_TIMEOUT(m_Panel->m_PendingCommands.isEmpty(), kWaitMs);
    QVERIFY2(console().contains("ERROR: Could not start "), qPrintable(console()));
    QVERIFY(model()->itemAt(model()->index(row, 0))->isEnabled());
    QVERIFY(m_Panel->m_PublicRunAllBtn->isEnabled());
    QVERIFY(m_Panel->m_RunAllBtn->isEnabled());
    // A tool bar command takes another way into the panel than a task, so its release after a
    // failed start is checked separately.
    m_Panel->m_MemLayoutBtn->click();
    QTRY_VERIFY_WITH_TIMEOUT(m_Panel->m_PendingCommands.isEmpty(), kWaitMs);
    QVERIFY(m_Panel->m_MemLayoutBtn->isEnabled());
    QVERIFY(!m_Panel->m_MemLayoutBtn->signalsBlocked());
  }

  // Neither beside the program nor where the setting points: both are named.
  void missingProgramNamesThePathsTried() {
    useUpdater(path("none/zynupdater"));
    refresh();
    // The expected text lists the folder of the running test program first and the configured path
    // second.
    const QString tried = QStringLiteral("ERROR: Tried %1/zynupdater and %2.\n")
                              .arg(QCoreApplication::applicationDirPath(), path("none/zynupdater"));
    QVERIFY2(console().contains(tried), qPrintable(console()));
    QVERIFY(runs().isEmpty());
  }

  // The console log lives in the working folder, else in a private folder.
  void consoleLogFolder() {
    useUpdater(m_Recorder);
    // The device is put in the box without a list file, since writing that file would create the
    // very folder whose creation is checked below.
    choose("1 ZYN5 USB3");
    m_Panel->m_MemLayoutBtn->click();
    waitIdle();
    const QString inWork = m_Panel->m_ConsolePanel->editor()->filePath();
    QCOMPARE(QFileInfo(inWork).absolutePath(), path("work"));
    QVERIFY(QFileInfo(inWork).fileName().startsWith("zynupdater_"));

    // A new panel starts the second half, so its log cannot carry on in the file the first one
    // opened in the working folder.
    delete m_Panel;
    m_Panel = new UpdaterPanel();
    useUpdater(m_Recorder);
    choose("1 ZYN5 USB3"); // no list file: the folder is the panel's to make
    QVERIFY(QDir().mkpath(path("gone")));
    // The process enters the folder before it is removed. Linux keeps such a working folder but
    // creates no files in it, and that is the case that sends the log elsewhere.
    QVERIFY(QDir::setCurrent(path("gone")));
    QVERIFY(QDir(path("gone")).removeRecursively()); // nothing can be created here
    m_Panel->m_MemLayoutBtn->click();
    waitIdle();
    // The command runs twice, to show that the note about the program used is printed once for the
    // panel and not for each command.
    m_Panel->m_MemLayoutBtn->click();
    waitIdle();
    const QString folder = m_Home + "/.local/share/KRVX";
    QCOMPARE(QFileInfo(m_Panel->m_ConsolePanel->editor()->filePath()).absolutePath(), folder);
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(folder).constData(), &st), 0);
    // The mask leaves the permission bits without the file type. 0700 means that nobody but the
    // owner may enter the folder.
    QCOMPARE(st.st_mode & 0777, 0700u);
    QCOMPARE(console().count("NOTE : Using installed zynupdater: "), 1);
    // The removed folder is left again, so that what follows runs in one that exists.
    QDir::setCurrent(path("work"));
  }

  void listingWithABusyBoard() {
    scenario("Zyn21Usb2\nZyn21Usb2 busy\nZyn21Usb2\n", 3);
    refresh();
    // The busy board is left out but the numbers are not closed up: entry 2 of the box is device
    // 3. The commands below must take the number from the text, not from the index.
    QCOMPARE(m_Panel->m_NofDevices, 2);
    QCOMPARE(m_Panel->m_DeviceCmBx->currentText(), QString("Chose Device"));
    QVERIFY(m_Panel->m_DeviceCmBx->itemText(2).startsWith("3 "));
    QCOMPARE(model()->DeviceList().size(), 3);
    m_Panel->m_DeviceCmBx->setCurrentIndex(2);
    // The identify command goes to the legacy program as letters, and the status makes it exit
    // without a question.
    qputenv("LEGACY_EXIT", "0");
    m_Panel->m_IdentifyBtn->click();
    waitIdle();
    QCOMPARE(writes().value(0), (QStringList{"i", "3:1"}));
    m_Panel->m_MemLayoutBtn->setEnabled(true); // not offered for this model, run anyway
    m_Panel->m_MemLayoutBtn->click();
    waitIdle();
    QVERIFY(console().contains("Running .../zynupdater -d3 --show-memory-layout\n"));

    scenario("", 0);
    refresh();
    QCOMPARE(m_Panel->m_DeviceCmBx->count(), 1);
    QCOMPARE(m_Panel->m_DeviceCmBx->currentText(), QString("No Device Found"));
    // The count is taken before the clicks and compared after them, since the record file already
    // holds earlier runs.
    const int before = runs().size();
    m_Panel->m_MemLayoutBtn->click();
    m_Panel->m_TestPrimaryBtn->click();
    waitIdle();
    QCOMPARE(runs().size(), before); // no device: nothing addresses device 0
  }

  // The buttons that address a device wait until one is chosen; the
  // listings do not.
  void deviceButtonsWaitForAChosenDevice() {
    const QList<QToolButton*> device = {
        m_Panel->m_IdentifyBtn,       m_Panel->m_MemLayoutBtn,    m_Panel->m_ListImagesBtn,
        m_Panel->m_RebootBtn,         m_Panel->m_SetDefaultBtn,   m_Panel->m_SetCandidateBtn,
        m_Panel->m_ConfirmCandidateBtn, m_Panel->m_EraseBtn,      m_Panel->m_TestPrimaryBtn,
        m_Panel->m_TestSecondaryBtn};
    // Counting instead of asking for all or none also shows a part of the buttons enabled, and the
    // failure then prints how many.
    auto enabled = [&] {
      int n = 0;
      for (QToolButton* b : device)
        n += b->isEnabled() ? 1 : 0;
      return n;
    };
    QCOMPARE(m_Panel->m_DeviceCmBx->currentText(), QString("Please Refresh"));
    QCOMPARE(enabled(), 0);
    QVERIFY(m_Panel->m_RefreshBtn->isEnabled());
    QVERIFY(m_Panel->m_ListDetailBtn->isEnabled());
    // The button is disabled here, so the click must leave the record unchanged.
    const int before = runs().size();
    m_Panel->m_IdentifyBtn->click();
    QCOMPARE(runs().size(), before);

    deviceList("");
    QCOMPARE(m_Panel->m_DeviceCmBx->currentText(), QString("No Device Found"));
    QCOMPARE(enabled(), 0);
    deviceList("1 ZYN326 USB\n2 ZYN326 USB\n");
    QCOMPARE(m_Panel->m_DeviceCmBx->currentText(), QString("Chose Device"));
    QCOMPARE(enabled(), 0);
    // Two boards are listed, so none is chosen until an entry other than the prompt is selected;
    // going back to entry 0 takes the choice away again.
    m_Panel->m_DeviceCmBx->setCurrentIndex(2);
    QCOMPARE(enabled(), device.size()); // this model offers every command
    m_Panel->m_DeviceCmBx->setCurrentIndex(0);
    QCOMPARE(enabled(), 0);
    // With one board there is nothing to choose between, so the list selects it and the buttons
    // are free at once.
    deviceList("1 ZYN326 USB\n");
    QCOMPARE(enabled(), device.size());
  }

  // Each button's arguments and busy state, and Stop undoing it.
  void deviceCommands_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("disabled");
    QTest::addColumn<bool>("blocked");
    auto row = [](const char* name, QStringList args, bool disabled, bool blocked) {
      QTest::newRow(name) << name << args << disabled << blocked;
    };
    // disabled and blocked are the two ways a button is held while its command runs. memLayout
    // uses neither, so a second click on it reaches the panel and is refused there.
    row("refresh", {"--list"}, false, true);
    row("identify", {"i", "1:1"}, false, true);
    row("listDetail", {"--list-detailed"}, true, true);
    // The I2C box is checked for all rows, yet the listings, the letter forms and the erase carry
    // no I2C option: those rows show that it is not passed there.
    row("memLayout", {"-d1", "--show-memory-layout", "--if=i2c"}, false, false);
    row("listImages", {"-d1", "--list-images", "--if=i2c"}, false, true);
    row("reboot", {"-d1", "-i1", "-b", "--if=i2c"}, false, true);
    row("setDefault", {"-d1", "--set-default-image=1", "--if=i2c"}, false, true);
    row("setCandidate", {"-d1", "--set-candidate-image=1", "--if=i2c"}, false, true);
    row("confirmCandidate", {"-d1", "--confirm-candidate-image", "--if=i2c"}, false, true);
    row("erase", {"-d1", "-i1", "-e"}, false, true);
    row("testPrimary", {"t", "1:1"}, true, true);
    row("testSecondary", {"T", "1:1"}, true, true);
  }
  void deviceCommands() {
    QFETCH(QString, button);
    QFETCH(QStringList, expected);
    QFETCH(bool, disabled);
    QFETCH(bool, blocked);
    useUpdater(m_Recorder);
    // The program is held at its input so that the busy state can be looked at. "all" holds the
    // detailed listing too, which is the command itself in that row; in the other rows it may be
    // the identity check before a write, and holding it would keep the write from starting.
    qputenv("REC_WAIT", button == "listDetail" ? "all" : "1");
    deviceList("1 ZYN5 USB3\n");
    // Index 2 of the box is image 1, after the heading and image 0, hence the -i1 and =1 in the
    // expected arguments.
    m_Panel->m_ImageCmBx->setCurrentIndex(2);
    m_Panel->enableToolBarWidgets(); // the test buttons too
    m_Panel->m_I2CChkBx->setChecked(true);
    const QMap<QString, QToolButton*> buttons = {{"refresh", m_Panel->m_RefreshBtn},
                                                 {"identify", m_Panel->m_IdentifyBtn},
                                                 {"listDetail", m_Panel->m_ListDetailBtn},
                                                 {"memLayout", m_Panel->m_MemLayoutBtn},
                                                 {"listImages", m_Panel->m_ListImagesBtn},
                                                 {"reboot", m_Panel->m_RebootBtn},
                                                 {"setDefault", m_Panel->m_SetDefaultBtn},
                                                 {"setCandidate", m_Panel->m_SetCandidateBtn},
                                                 {"confirmCandidate", m_Panel->m_ConfirmCandidateBtn},
                                                 {"erase", m_Panel->m_EraseBtn},
                                                 {"testPrimary", m_Panel->m_TestPrimaryBtn},
                                                 {"testSecondary", m_Panel->m_TestSecondaryBtn}};
    QToolButton* b = buttons.value(button);
    QVERIFY(b != nullptr);
    Answerer answerer; // the erase question: Yes
    b->click();
    // The last run is compared because a detailed listing may come before the command. Once it is
    // recorded, the program has started and is waiting.
    QTRY_VERIFY_WITH_TIMEOUT(runs().size() >= 1 && runs().last() == expected, kWaitMs);
    const int started = runs().size();
    QCOMPARE(!b->isEnabled(), disabled);
    QCOMPARE(b->signalsBlocked(), blocked);
    m_Panel->m_MemLayoutBtn->click(); // refused while busy, or blocked
    // For memLayout the warning itself is required. The other rows pass by the later conditions,
    // as there a blocked or different button was clicked first.
    QVERIFY(console().contains("WARN : Currently busy running command:") || b != m_Panel->m_MemLayoutBtn || blocked);
    // Stop has to undo the busy state of the button that started the command, whichever of the two
    // forms it took.
    m_Panel->m_StopBtn->click();
    waitIdle();
    QVERIFY(b->isEnabled());
    QVERIFY(!b->signalsBlocked());
    // Stopping must also drop what was to follow: a refresh stopped during its first listing must
    // not go on to the detailed one.
    QCOMPARE(runs().size(), started);
    // Asked to stop, the program ended on it: no crash.
    QVERIFY2(console().contains(QRegularExpression("\nINFO : Stopping zynupdater(_legacy)?\\.\\.\\.\n")) &&
                 console().contains(QRegularExpression("\nINFO : zynupdater(_legacy)? stopped\\.\n$")),
             qPrintable(console().right(300)));
    QVERIFY(!console().contains("has crashed!"));
    if (button == "refresh" || button == "listDetail")
      QCOMPARE(m_Panel->m_DeviceCmBx->currentText(), QString("1 ZYN5 USB3")); // Stop keeps the selection
  }

  // Stop during a held erase: the updater, asked to stop, ends the block it
  // was erasing, says what it left and how to restore it, and fails; the
  // busy state holds until it has ended, and no crash is named.
  void stopEndsAHeldEraseWithTheUpdatersOwnLines() {
    // The scenario holds the erase at its second block, so Stop arrives at a known point, with one
    // block done and one in work.
    scenario("Zyn21Usb2 stall_erase=2\n", 1);
    refresh();
    m_Panel->m_DeviceCmBx->setCurrentIndex(1);
    const QByteArray before = board(1, "flash1");
    Answerer answerer; // the erase question: Yes
    m_Panel->m_EraseBtn->click();
    QTRY_VERIFY_WITH_TIMEOUT(console().contains("Erasing block 0001/0255"), kWaitMs); // the second block, held
    m_Panel->m_StopBtn->click();
    // Checked without a wait in between: pressing Stop only asks, so the command is still pending
    // and the button still held.
    QVERIFY(!m_Panel->m_PendingCommands.isEmpty());
    QVERIFY(m_Panel->m_EraseBtn->signalsBlocked());
    waitIdle();
    const QString text = console();
    QVERIFY2(text.contains("INFO : Stopping zynupdater...\n") && text.contains("\nERROR: Stopped by SIGTERM.\n") &&
                 text.contains("ERROR: Flash image 0 ") && !text.contains("has crashed") &&
                 !text.contains("An error occured"),
             qPrintable(text.right(800)));
    // The updater caught the request and exited by itself with status 1. Death by the signal would
    // show as a crash exit.
    QCOMPARE(process()->exitStatus(), QProcess::NormalExit);
    QCOMPARE(process()->exitCode(), 1);
    // The held block landed whole, nothing after it.
    const QByteArray flash = board(1, "flash1");
    QCOMPARE(flash.size(), before.size());
    // Blocks are 65536 bytes and an erased byte reads 0xFF. Blocks 0 and 1 are therefore 131072
    // bytes of 0xFF, and the pattern has to go on unchanged from there.
    QCOMPARE(flash.left(2 * 65536), QByteArray(2 * 65536, char(0xFF)));
    QCOMPARE(flash.mid(2 * 65536), before.mid(2 * 65536));
    QVERIFY(m_Panel->m_EraseBtn->isEnabled());
    QVERIFY(!m_Panel->m_EraseBtn->signalsBlocked());
  }

  // A held erase whose updater dies of SIGSEGV once Stop was pressed (both
  // signals wait while it is held still; the lower number comes first): a
  // crash, named with the updater's last lines, never a stop.
  void crashAfterStopDuringAHeldEraseIsACrash() {
    // Under a sanitizer the updater would report the fault and exit
    // instead of ending on it.
    const char* const kOptions[] = {"ASAN_OPTIONS", "TSAN_OPTIONS"};
    // The old values are kept, as a sanitizer build may run with options of its own, which the
    // tests after this one still need.
    QByteArray options[2];
    for (int i = 0; i < 2; ++i) {
      options[i] = qgetenv(kOptions[i]);
      // Options in these variables are separated by colons, so the new one is added after those
      // already there; an empty value gets no leading colon.
      qputenv(kOptions[i], options[i] + (options[i].isEmpty() ? "" : ":") + "handle_segv=0");
    }
    // The guard restores the variables also when a failed QVERIFY returns early. A variable that
    // was empty or not set is unset again.
    const auto restore = qScopeGuard([&] {
      for (int i = 0; i < 2; ++i)
        if (options[i].isEmpty())
          qunsetenv(kOptions[i]);
        else
          qputenv(kOptions[i], options[i]);
    });
    scenario("Zyn21Usb2 stall_erase=2\n", 1);
    refresh();
    m_Panel->m_DeviceCmBx->setCurrentIndex(1);
    Answerer answerer; // the erase question: Yes
    m_Panel->m_EraseBtn->click();
    QTRY_VERIFY_WITH_TIMEOUT(console().contains("Erasing block 0001/0255"), kWaitMs);
    // The number is read while the erase is held and the process is surely alive; it is then used
    // for all three signals.
    const pid_t pid = pid_t(process()->processId());
    QCOMPARE(::kill(pid, SIGSTOP), 0);
    m_Panel->m_StopBtn->click();
    QCOMPARE(::kill(pid, SIGSEGV), 0);
    // Until it is continued the process handles neither signal, so both are pending when it wakes.
    QCOMPARE(::kill(pid, SIGCONT), 0);
    waitIdle();
    QCOMPARE(process()->exitStatus(), QProcess::CrashExit);
    const QString text = console();
    QVERIFY2(text.contains("ERROR: zynupdater has crashed!") &&
                 text.contains("ERROR: zynupdater ended on signal 11 (Segmentation fault); its last lines:\n") &&
                 text.endsWith("INFO: Erasing flash image 0.\nErasing block 0001/0255\n") &&
                 !text.contains("zynupdater stopped."),
             qPrintable(text.right(800)));
    // A run that ended by a signal counts as cut, and the button is free again all the same.
    QVERIFY(m_Panel->lastRunCut());
    QVERIFY(m_Panel->m_EraseBtn->isEnabled());
  }

  // A program that does not end on the request is killed once the bound
  // runs out, and says so. Asked to stop, it ends on the signal sent; any
  // other signal is a crash, asked or not, named with its last lines.
  void stopOutcomes_data() {
    QTest::addColumn<QString>("term");
    QTest::addColumn<bool>("stop");
    QTest::addColumn<QString>("line");
    const QString crashed = "ERROR: zynupdater has crashed! Possible cause: libusb not installed or user abort?\n"
                            "ERROR: zynupdater ended on signal 11 (Segmentation fault)";
    // The message says 0 s because the test sets the bound to 0 for this row.
    QTest::newRow("deaf, killed") << "deaf" << true << "ERROR: zynupdater did not stop within 0 s and was killed";
    // With no trap set, the shell dies of the request. QProcess reports that as a crash too, so
    // the panel has to compare the signal with the one it sent before it says stopped.
    QTest::newRow("ends on the request") << "" << true << "\nINFO : zynupdater stopped.\n";
    // The trap prints a line and then sends itself SIGSEGV. The line has to be quoted in the
    // message, in contrast to the last row, where the program has printed nothing.
    QTest::newRow("crash after the request")
        << "crash" << true << crashed + "; its last lines:\nERROR: Stopped; image 0 partly written.\n";
    QTest::newRow("crash") << "" << false << crashed + "; it printed nothing.\n";
  }
  void stopOutcomes() {
    QFETCH(QString, term);
    QFETCH(bool, stop);
    QFETCH(QString, line);
    useUpdater(m_Recorder);
    qputenv("REC_WAIT", "1");
    qputenv("REC_TERM", term.toLatin1());
    deviceList("1 ZYN5 USB3\n");
    // The deaf program ignores the request, so with the bound at 0 the kill follows at once and
    // the test need not sit out the normal time.
    if (term == "deaf")
      m_Panel->m_StopTimer->setInterval(0); // the bound, run out at once
    m_Panel->m_MemLayoutBtn->click();
    // The script sets its trap before it records its arguments, so a recorded run means that a
    // signal sent now meets the trap and not a shell still starting.
    QTRY_VERIFY_WITH_TIMEOUT(runs().size() == 1, kWaitMs); // its trap is set
    if (stop)
      m_Panel->m_StopBtn->click();
    else
      ::kill(pid_t(process()->processId()), SIGSEGV);
    waitIdle();
    QVERIFY2(console().contains(line), qPrintable(console().right(400)));
    // The count has to be exact: one end of a program must not be reported as a crash twice.
    QCOMPARE(console().count("has crashed"), line.contains("crashed") ? 1 : 0);
    QVERIFY(!console().contains("zynupdater stopped.") || !line.contains("crashed"));
    // All four rows count as cut, the plain stop included, because in none of them the program
    // reached its own end.
    QCOMPARE(m_Panel->lastRunCut(), true);
    QVERIFY(m_Panel->m_MemLayoutBtn->isEnabled());
    QVERIFY(!m_Panel->m_MemLayoutBtn->signalsBlocked());
  }

  void eraseQuestionAndForms_data() {
    QTest::addColumn<QString>("device");
    QTest::addColumn<int>("button");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("ZYN21") << "1 ZYN21 USB" << int(QMessageBox::Yes) << QStringList{"-d1", "-i0", "-e"};
    // ZYN509 takes the erase as letters, "e 1:1", while ZYN21 takes options with image 0.
    QTest::newRow("ZYN509 letters") << "1 ZYN509 USB" << int(QMessageBox::Yes) << QStringList{"e", "1:1"};
    QTest::newRow("answered No") << "1 ZYN21 USB" << int(QMessageBox::No) << QStringList();
  }
  void eraseQuestionAndForms() {
    QFETCH(QString, device);
    QFETCH(int, button);
    QFETCH(QStringList, expected);
    useUpdater(m_Recorder);
    qputenv("LEGACY_EXIT", "0");
    // The second board keeps the first from being selected by itself, so the question has to name
    // the board chosen in the next line.
    deviceList(device.toLatin1() + "\n2 ZYN9000 USB\n");
    m_Panel->m_DeviceCmBx->setCurrentIndex(1);
    Answerer answerer;
    answerer.m_Button = QMessageBox::StandardButton(button);
    m_Panel->m_EraseBtn->click();
    waitIdle();
    QCOMPARE(answerer.m_Titles, QStringList{"Risky Firmware Operation"});
    QVERIFY(answerer.m_Texts.value(0).startsWith("This action will completely erase"));
    // The question names the board it is about.
    QVERIFY2(answerer.m_Texts.value(0).endsWith("\n\nBoard: " + device), qPrintable(answerer.m_Texts.value(0)));
    // After No there is not even an identity listing, so the question comes before the check of
    // the board.
    if (expected.isEmpty()) {
      QVERIFY(runs().isEmpty());
      QVERIFY(!console().contains("Running"));
    } else {
      QCOMPARE(writes(), QList<QStringList>{expected});
    }
  }

  // The boards move between the refresh and the write: the write is refused
  // and no board changes.
  void renumberedBoards_data() {
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<bool>("erase");
    // Each listing differs from the first one: in the swapped rows number 1 belongs to B2 and A1
    // is number 2; in the middle row A1 is gone and B2 has taken its number.
    QTest::newRow("swapped, task") << QByteArray("Zyn21Usb2 serial=B2\nZyn21Usb2 serial=A1\n") << false;
    QTest::newRow("board 1 removed, task") << QByteArray("Zyn21Usb2 serial=B2\n") << false;
    QTest::newRow("swapped, erase") << QByteArray("Zyn21Usb2 serial=B2\nZyn21Usb2 serial=A1\n") << true;
  }
  void renumberedBoards() {
    QFETCH(QByteArray, after);
    QFETCH(bool, erase);
    scenario("Zyn21Usb2 serial=A1\nZyn21Usb2 serial=B2\n", 2);
    refresh();
    QCOMPARE(m_Panel->m_NofDevices, 2);
    const QString first = m_Panel->m_DeviceCmBx->itemText(1);
    // The task and the choice in the box keep the line with this identity, and the write is later
    // compared against it.
    QCOMPARE(m_Panel->m_Identities.value(first), QString("S/N A1"));
    std::vector<uint8_t> image;
    const int row = addTask(imageFile("zyn21_fw_r5.mcs", &image), "ZYNUpdater -d%dv -eu --file=\"%fp\"", first);
    m_Panel->m_DeviceCmBx->setCurrentIndex(1);
    // The boards trade places, or the first goes away.
    writeFile(m_Scenario + "/scenario.txt", after);
    // All four memories are read before any is written back, since the files are exchanged in
    // place.
    const QByteArray flash1 = board(1, "flash1"), flash2 = board(2, "flash1");
    const QByteArray eeprom1 = board(1, "eeprom"), eeprom2 = board(2, "eeprom");
    // The contents travel with the boards, so after the swap board 1 really is the one that was
    // B2, flash and EEPROM alike.
    writeFile(m_Scenario + "/board1.flash1", flash2);
    writeFile(m_Scenario + "/board2.flash1", flash1);
    writeFile(m_Scenario + "/board1.eeprom", eeprom2);
    writeFile(m_Scenario + "/board2.eeprom", eeprom1);
    // One line in the new listing means that A1 is unplugged, so there is no second board and its
    // files go.
    if (after.count('\n') == 1) {
      QFile::remove(m_Scenario + "/board2.flash1");
      QFile::remove(m_Scenario + "/board2.eeprom");
    }
    Answerer answerer;
    if (erase)
      m_Panel->m_EraseBtn->click();
    else
      m_Panel->onRunAllBtnClicked();
    waitIdle();
    // Number 1 still answers but with serial B2, so it is the serial, not a missing device, that
    // stops the write.
    QVERIFY2(console().contains("ERROR: Device 1 is no longer the board chosen (S/N A1). Refresh the device list.\n"),
             qPrintable(console().right(800)));
    // Board 1 has to hold exactly what the exchange put there, so no byte of the image and no
    // erased block may have reached it.
    QCOMPARE(board(1, "flash1"), flash2);
    QCOMPARE(board(1, "eeprom"), eeprom2);
    if (after.count('\n') == 2) {
      QCOMPARE(board(2, "flash1"), flash1);
      QCOMPARE(board(2, "eeprom"), eeprom1);
    }
    // The refused write leaves the task in the list, beside the row of recent tasks, and free to
    // run again.
    QCOMPARE(model()->rowCount(), 2);
    QVERIFY(model()->itemAt(model()->index(row, 0))->isEnabled());
    QVERIFY(m_Panel->m_PublicRunAllBtn->isEnabled());
    QVERIFY(m_Panel->m_EraseBtn->isEnabled());
    QVERIFY(!m_Panel->m_EraseBtn->signalsBlocked());

    // Unchanged boards: the same write goes ahead.
    scenario("Zyn21Usb2 serial=A1\nZyn21Usb2 serial=B2\n", 2);
    // The task row repeats the write with the same panel and task after the old order is back,
    // which shows that a refusal is not remembered. The erase row ends here.
    if (!erase) {
      m_Panel->onRunAllBtnClicked();
      waitIdle();
      QVERIFY(flashHolds(1, image));
      QCOMPARE(model()->rowCount(), 1);
    }
  }

  // A task chosen before any listing (a re-used recent task) has no
  // identity to check against.
  void writeWithoutAKeptIdentityIsRefused() {
    useUpdater(m_Recorder);
    // The file is written directly, without known(), so the panel has the device line but no
    // serial for it.
    writeFile(UpdaterPanel::deviceListPath(), "1 ZYN21 USB\n");
    addTask(path("a.zip"), "ZYNUpdater -d%dv -eu --file=\"%fp\"", "1 ZYN21 USB");
    addTask(path("b.zip"), "ZYNUpdater -d%dv -eu --file=\"%fp\"", "Chose Device");
    m_Panel->onRunAllBtnClicked();
    waitIdle();
    // "S/N unknown" takes the place of the serial. A listing may have run to look for it, so the
    // next line checks writes() and not runs().
    QVERIFY(console().contains("ERROR: Device 1 is no longer the board chosen (S/N unknown)."));
    QVERIFY(writes().isEmpty());
    // Both tasks stay, with the row of recent tasks as the third.
    QCOMPARE(model()->rowCount(), 3);
  }

  // After a refresh with several boards every task reads "Chose Device":
  // running one is refused at once, and nothing runs, not even a listing.
  void taskWithoutAChosenDeviceIsRefused_data() {
    QTest::addColumn<QString>("templ");
    QTest::newRow("options") << "ZYNUpdater -d%dv -eu --file=\"%fp\"";
    QTest::newRow("letters") << "ZYNUpdater eu %dv:1 \"%fp\"";
  }
  void taskWithoutAChosenDeviceIsRefused() {
    QFETCH(QString, templ);
    useUpdater(m_Recorder);
    // The task starts out with a device of its own; the list of four boards that follows resets it
    // to the prompt.
    const int row = addTask(path("a.zip"), templ, "1 ZYN5 USB3");
    deviceList("1 ZYN5 USB3\n2 ZYN5 PCIe\n3 ZYN21 USB\n4 ZYN21 USB\n");
    QCOMPARE(model()->index(row, 3).data().toString(), QString("Chose Device"));
    const QString refusal = "ERROR: No device is chosen for the task of a.zip (Device: \"Chose Device\"). Choose "
                            "its board in the Device column; nothing was run.\n";
    m_Panel->onRunAllBtnClicked();
    waitIdle();
    QVERIFY2(console().contains(refusal), qPrintable(console().right(800)));
    // The refusal must come from the missing choice and not from the later comparison of
    // identities, which would give a different message.
    QVERIFY(!console().contains("no longer the board chosen"));
    QVERIFY(runs().isEmpty());
    QCOMPARE(model()->rowCount(), 2);
    QVERIFY(model()->itemAt(model()->index(row, 0))->isEnabled());
    QVERIFY(m_Panel->m_PublicRunAllBtn->isEnabled());
    // Run This Task, and the panel form that skips the tool choice.
    m_Panel->onRunItemRowTriggered(row);
    m_Panel->runFirmwareTask(row, m_Panel->m_ConsolePanel);
    waitIdle();
    // Three requests took three ways into the panel, run all, run this task and the direct call,
    // and each has to print the refusal once.
    QCOMPARE(console().count(refusal), 3);
    QVERIFY(runs().isEmpty());
    QVERIFY(m_Panel->m_PendingCommands.isEmpty());
  }

  void families_data() {
    // image says whether the image commands and the I2C box are offered, test whether the two test
    // buttons are. fpga and images are the full contents of the two boxes, heading included.
    QTest::addColumn<QString>("device");
    QTest::addColumn<bool>("image");
    QTest::addColumn<bool>("test");
    QTest::addColumn<QStringList>("fpga");
    QTest::addColumn<QStringList>("images");
    const QStringList a{"Image", "0", "1", "2", "3"};
    QTest::newRow("ZYN509") << "1 ZYN509 USB" << false << true << QStringList{"FPGA", "1", "2"}
                            << QStringList{"Image", "0"};
    QTest::newRow("ZYN5") << "2 ZYN5 PCIe" << true << false << QStringList{"FPGA", "1"} << a;
    QTest::newRow("ZYN43") << "2 ZYN43 USB3" << true << false << QStringList{"FPGA", "1"} << a;
    QTest::newRow("ZADIZ") << "2 ZADIZ USB3" << true << false << QStringList{"FPGA", "1"} << a;
    QTest::newRow("ZYN21") << "3 ZYN21 USB3" << false << false << QStringList{"FPGA", "1"} << QStringList{"Image", "0"};
    QTest::newRow("ZYN721") << "1 ZYN721 USB" << false << true << QStringList{"FPGA", "1"}
                            << QStringList{"Image", "0", "1"};
    // Models without lists of their own, like the placeholder below, leave the headings alone in
    // both boxes but keep both groups of commands on.
    QTest::newRow("ZYN517") << "1 ZYN517 USB" << true << true << QStringList{"FPGA"} << QStringList{"Image"};
    QTest::newRow("ZYN9000") << "1 ZYN9000 USB" << true << true << QStringList{"FPGA"} << QStringList{"Image"};
    QTest::newRow("placeholder") << "Please Refresh" << true << true << QStringList{"FPGA"} << QStringList{"Image"};
  }
  void families() {
    QFETCH(QString, device);
    QFETCH(bool, image);
    QFETCH(bool, test);
    QFETCH(QStringList, fpga);
    QFETCH(QStringList, images);
    int announced = 0;
    // Counts the changes that other listeners would see while the boxes are refilled for a new
    // device.
    connect(m_Panel->m_FPGACmBx, &QComboBox::currentTextChanged, this, [&announced] { ++announced; });
    // A placeholder names no device: the buttons that address one wait.
    const bool chosen = device != QLatin1String("Please Refresh");
    if (chosen) {
      deviceList(device.toLatin1() + "\n");
    } else {
      // Clearing is silent, so the one change the panel hears is the placeholder being added.
      m_Panel->m_DeviceCmBx->blockSignals(true);
      m_Panel->m_DeviceCmBx->clear();
      m_Panel->m_DeviceCmBx->blockSignals(false);
      m_Panel->m_DeviceCmBx->addItem(device);
    }
    // The FPGA box is cleared and filled again, yet listeners must hear of it once.
    QCOMPARE(announced, 1);
    auto items = [](QComboBox* box) {
      QStringList all;
      for (int i = 0; i < box->count(); ++i)
        all << box->itemText(i);
      return all;
    };
    QCOMPARE(items(m_Panel->m_FPGACmBx), fpga);
    QCOMPARE(items(m_Panel->m_ImageCmBx), images);
    // Image 0, at index 1, is selected when the model has images; otherwise the heading at index 0
    // is all there is.
    QCOMPARE(m_Panel->m_ImageCmBx->currentIndex(), images.size() > 1 ? 1 : 0);
    for (QWidget* w :
         {static_cast<QWidget*>(m_Panel->m_MemLayoutBtn), static_cast<QWidget*>(m_Panel->m_RebootBtn),
          static_cast<QWidget*>(m_Panel->m_ConfirmCandidateBtn)})
      QCOMPARE(w->isEnabled(), image && chosen);
    // The I2C box follows the model alone, unlike the buttons, which also need a chosen device.
    QCOMPARE(m_Panel->m_I2CChkBx->isEnabled(), image);
    QCOMPARE(m_Panel->m_TestPrimaryBtn->isEnabled(), test && chosen);
    QCOMPARE(m_Panel->m_TestSecondaryBtn->isEnabled(), test && chosen);
    QCOMPARE(m_Panel->m_EraseBtn->isEnabled(), chosen);
    // Three entries mean two FPGAs, as on ZYN509. Its second FPGA has images 0 and 1 where the
    // first has image 0 alone, and choosing the heading empties the image list.
    if (fpga.size() == 3) {
      m_Panel->m_FPGACmBx->setCurrentIndex(2);
      QCOMPARE(items(m_Panel->m_ImageCmBx), (QStringList{"Image", "0", "1"}));
      m_Panel->m_FPGACmBx->setCurrentIndex(0);
      QCOMPARE(items(m_Panel->m_ImageCmBx), QStringList{"Image"});
    }
  }

  void externalProgramPathIsOneWord() {
    // The recorder plays the terminal program, so its record shows word for word what a real
    // terminal would be given.
    writeFile(path("term/terminal"), kRecorder, kExecutable);
    QSettings("KRVX", "zynassist").setValue("UpdaterConsoleStartupOption/TerminalProgram", path("term/terminal"));
    // The path holds spaces, both kinds of quotes and a semicolon. A shell or a split at blanks
    // would break it up or run its second half, so it has to arrive as one argument.
    const QString app = path("my app/it's \"odd\"; rm -rf x.sh");
    writeFile(app, "#!/bin/sh\n", kExecutable);
    m_Panel->onRunExtAppRequest(app);
    waitIdle();
    QCOMPARE(runs(), (QList<QStringList>{{"--tab", "--", app}}));
    QVERIFY(m_Panel->m_RunExtAppBtn->isEnabled());
    // The terminal starts in the folder of the program it is to run, not in the test's working
    // folder.
    QCOMPARE(process()->workingDirectory(), path("my app"));

    m_Panel->m_ExtAppPathCmBx->setEditText("");
    m_Panel->onRunExtAppBtnClicked();
    QVERIFY(console().contains("ERROR: Nothing to run. Please verify external application commandline!\n"));
    QCOMPARE(runs().size(), 1);
  }

  void listingsAndCommandLines() {
    // Device 1 keeps 1234, since the first serial line wins over the 99 after it. Device 2 has no
    // block of its own, device 3 uses the longer label and loses its trailing blanks, the serial
    // of device 4 is blank, and device 0 is not a device; two serials remain.
    const QString listing = "--- Device  1, FPGA 1 ---\nSerial no:            1234\nSerial number: 99\n"
                            "ERROR: Failed to open device interface for target device 2. Resource is busy.\n"
                            "--- Device  3, FPGA 2 ---\nSerial number:   SPD-07001  \n--- Device  4, FPGA 1 ---\n"
                            "Serial no:    \n--- Device  0, FPGA 1 ---\nSerial no: X\n";
    QMap<unsigned, QString> serials{{1, "1234"}, {3, "SPD-07001"}};
    // 0xA0 is the no-break space of Latin-1; it is trimmed from both ends like an ordinary blank.
    QCOMPARE(ParseSerials(QString::fromLatin1("--- Device  2, x\nSerial no: \xa0S-2\xa0\n")),
             (QMap<unsigned, QString>{{2, "S-2"}}));
    QCOMPARE(ParseSerials(listing), serials);
    // 0 stands for no device. Leading blanks are passed over, so "  12 ZYN21 USB" gives 12, while
    // the seven digits of 1234567 are too many and give 0.
    const struct {
      const char* text;
      unsigned number;
    } numbers[] = {{"3 ZYN5 USB3", 3},     {"  12 ZYN21 USB", 12},  {"Chose Device", 0},
                   {"No Device Found", 0}, {"1234567 ZYN5 USB", 0}, {"", 0}};
    for (const auto& n : numbers)
      QCOMPARE(DeviceNumberOf(n.text), n.number);
    // Quotes and backslashes group words as in a shell, but nothing is expanded: $HOME, backticks
    // and the semicolon stay as typed. Adjacent quoted parts join, so 'it''s' gives its, and an
    // empty pair of quotes gives an empty word.
    const struct {
      const char* line;
      bool ok;
      QStringList words;
    } lines[] = {{"/opt/my\\ app/run -v \"two words\" 'it''s'", true, {"/opt/my app/run", "-v", "two words", "its"}},
                 {"a \"b\\\"c\" 'd\\e' $HOME `x` ;", true, {"a", "b\"c", "d\\e", "$HOME", "`x`", ";"}},
                 {"\"\" x", true, {"", "x"}},
                 {"  ", true, {}},
                 {"'open", false, {}}};
    for (const auto& l : lines) {
      QStringList words;
      // An open quote makes the split fail, and the words are then not compared.
      QCOMPARE(SplitCommandLine(l.line, &words), l.ok);
      if (l.ok)
        QCOMPARE(words, l.words);
    }
    // The fuzz target's properties over the same inputs.
    QList<QByteArray> inputs{listing.toLatin1(), QByteArray("'a'\\'b' \"c\\"), QByteArray("\\")};
    // The folder holds the inputs kept from the fuzz target; its path is fixed when the test is
    // built.
    const QDir kept(QStringLiteral(LISTING_REGRESSIONS));
    for (const QString& name : kept.entryList(QDir::Files))
      inputs << readFile(kept.filePath(name));
    // Three inputs are built in. More than three proves that the folder was found, since a missing
    // one would list no files and pass unnoticed.
    QVERIFY(inputs.size() > 3);
    for (const QByteArray& input : qAsConst(inputs))
      LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.constData()), size_t(input.size()));
  }

  void oversizedFileIsAWarning() {
    QFile big(path("big.mcs"));
    QVERIFY(big.open(QIODevice::WriteOnly));
    // Growing the file by resize sets its length without writing the data, so the limit is met at
    // little cost in time and disk.
    QVERIFY(big.resize(500000000)); // sparse
    big.close();
    model()->AppendRows({big.fileName()});
    // The skipped file adds no row, so the row of recent tasks stands alone.
    QCOMPARE(model()->rowCount(), 1);
    QVERIFY2(console().contains("WARN : File too large, skipped: " + QDir::toNativeSeparators(big.fileName()) + " - "),
             qPrintable(console()));
  }

  void consoleFontSizeKept() {
    // With no setting stored the size is 8. The panel checked here was made in init, before the
    // value below is written.
    QCOMPARE(m_Panel->m_ConsolePanel->editor()->font().pointSize(), 8);
    QSettings("KRVX", "zynassist").setValue("UpdaterConsoleStartupOption/OutputTextSize", 12);
    // The stored size is read when a panel is made, hence a second panel.
    UpdaterPanel panel;
    QCOMPARE(panel.m_ConsolePanel->editor()->font().pointSize(), 12);
    QCOMPARE(panel.m_ConsolePanel->textSizeBox()->value(), 12);
    // A change in the box is stored at once, not when the panel closes.
    panel.m_ConsolePanel->textSizeBox()->setValue(10);
    QCOMPARE(QSettings("KRVX", "zynassist").value("UpdaterConsoleStartupOption/OutputTextSize").toInt(), 10);
  }

  // The Device cell of a task opens its editor; that of a recent task only
  // becomes current.
  void deviceCellHover() {
    useUpdater(m_Recorder);
    known("1 ZYN21 USB");
    addTask(path("a.zip"), "ZYNUpdater -d%dv -eu --file=\"%fp\"", "1 ZYN21 USB");
    addTask(path("b.zip"), "ZYNUpdater -d%dv -eu --file=\"%fp\"", "1 ZYN21 USB");
    // Row 1 is b.zip: once it is done it becomes a recent task, and the parent of those stands at
    // row 1, below the remaining a.zip.
    m_Panel->onRunItemRowTriggered(1);
    waitIdle();
    m_Panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_Panel));
    const QModelIndex recent = model()->index(0, 3, model()->index(1, 0));
    QVERIFY(recent.isValid());
    // Called twice because the first hover makes a cell current and the second would open its
    // editor. For a recent task the second one must leave it closed.
    m_Panel->onItemCellMouseOver(recent);
    m_Panel->onItemCellMouseOver(recent);
    QCOMPARE(m_Panel->m_TaskView->currentIndex(), recent);
    QVERIFY(m_Panel->m_TaskView->indexWidget(m_Panel->m_TaskView->currentIndex()) == nullptr);
    const QModelIndex task = model()->index(0, 3);
    m_Panel->onItemCellMouseOver(task);
    QCOMPARE(m_Panel->m_TaskView->currentIndex(), task);
    // The same two steps on a task: current after the first call, with an open editor after this
    // one.
    m_Panel->onItemCellMouseOver(task);
    QVERIFY(m_Panel->m_TaskView->indexWidget(task) != nullptr);
  }

  void echoSkipsEmptyArguments() {
    // The name is set by hand, since it is normally filled in when a command runs. The echo shows
    // it after ".../" in place of its folder, and the empty argument must not leave a double
    // blank.
    m_Panel->m_ToolName = "zynupdater";
    m_Panel->echoCommand({"-d1", "", "--list-images"});
    QVERIFY(console().endsWith("\nRunning .../zynupdater -d1 --list-images\n"));
  }
};

QTEST_MAIN(UpdaterPanelTest)
#include "updater_panel_test.moc"
