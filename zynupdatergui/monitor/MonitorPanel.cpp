/*
 * Runs the trace monitor's panel, from the click that starts a monitor to the settings that bring
 * it back at the next start. The constructor builds one options menu shared by two start/stop
 * buttons, connects the signals and then loads the settings, which may start a monitor at once. A
 * button's toggle picks the log file, prunes old logs and starts either the monitor thread or a
 * child process. Changes of either one come back through ZynMonThreadChanged, which sets both
 * buttons from what really runs. kOptions and the arrays of the four number boxes are matched by
 * index, so their order must stay the same.
 */
#include "monitor/MonitorPanel.h"

#include "console/Editor.h"
#include "shell/BusyIndicator.h"
#include "shell/ProgramSettings.h"
#include "shell/UserFolder.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryFile>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace {
const char kStartupGroup[] = "ZYNMonitorStartupOption";
const char kLastUsedGroup[] = "ZYNMonitorLastUsedState";
const char kIdleIcon[] = ":/Images/monitoring.png";
const char kRunningIcon[] = ":/Images/monitoring_blue.png";

// One number box of the options menu; the rows are used by index together with the entries arrays
// in the constructor, loadStartupOption and saveStartupOption.
struct OptionRow {
  // Key of the value in the last-used settings group.
  const char* key;
  int max;
  // Number base the box shows; 16 also gets the 0x prefix.
  int base;
  // Value set in the constructor, before the settings are read.
  int initial;
  // Value taken when the settings hold none for the key.
  int fallback;
};
// Log cache count, trace level, time stamp, device mask.
constexpr OptionRow kOptions[] = {{"MonitorLogCacheCount", 1000, 10, 20, 20},
                                  {"MonitorTraceLevel", 0x7FFFFFFF, 16, 0x7FFFFFFF, 0x7FFFFFFF},
                                  {"MonitorTimeStamp", 0x7FFFFFFF, 16, 1, 1},
                                  {"MonitorDeviceMask", 0x7FFFFFFF, 16, 0x7FFFFFFF, 0x7FFFFFFF}};

} // namespace

// The action owns the default widget, and the layout makes the label and the box children of that
// widget, so both pointers stay valid as long as the action lives. The fixed widths line the boxes
// up across the menu's rows.
SpinBoxMenuAction::SpinBoxMenuAction(const QString& text) : QWidgetAction(nullptr) {
  auto* widget = new QWidget;
  widget->setContentsMargins(0, 0, 0, 0);
  auto* layout = new QHBoxLayout(widget);
  layout->setContentsMargins(0, 0, 0, 0);
  m_Label = new QLabel(text);
  m_Label->setFixedWidth(100);
  m_SpinBox = new QSpinBox;
  m_SpinBox->setFixedWidth(75);
  layout->addWidget(m_Label);
  layout->addWidget(m_SpinBox);
  setDefaultWidget(widget);
}

void SpinBoxMenuAction::setLabelText(const QString& text) { m_Label->setText(text); }

MonitorPanel::MonitorPanel(const QString& name, QWidget* parent)
    : EditorPanel(parent), m_Name(name), m_StopTimer(new QTimer(this)) {
  // Must come first: the toolbar's names and the title in retranslateUi are built from the object
  // name.
  setObjectName(QStringLiteral("ZYNMonitor"));
  setConsoleMode(true);

  m_MonitorToolBar = new QToolBar(objectName() + QStringLiteral(" Toolbar"), this);
  m_MonitorToolBar->setObjectName(objectName() + QStringLiteral(" Toolbar"));
  m_MonitorToolBar->setIconSize(QSize(16, 16));

  auto checkable = [this] {
    auto* act = new QAction(this);
    act->setCheckable(true);
    return act;
  };
  m_BuiltInAct = checkable();
  m_ExternalAct = checkable();
  m_AutostartAct = checkable();
  m_LastUsedAct = checkable();
  // Action groups are exclusive by default: checking one of the two actions unchecks the other, so
  // code that switches only ever checks.
  m_MonitorGroup = new QActionGroup(this);
  m_MonitorGroup->addAction(m_BuiltInAct);
  m_MonitorGroup->addAction(m_ExternalAct);
  m_BuiltInAct->setChecked(true);
  m_StartupGroup = new QActionGroup(this);
  m_StartupGroup->addAction(m_AutostartAct);
  m_StartupGroup->addAction(m_LastUsedAct);
  m_LastUsedAct->setChecked(true);

  SpinBoxMenuAction** entries[] = {&m_LogCacheCountAct, &m_TraceLevelAct, &m_TimeStampAct, &m_DeviceMaskAct};
  for (int i = 0; i < 4; ++i) {
    auto* act = new SpinBoxMenuAction(QString());
    // The base class was given no parent, so the panel becomes the owner here.
    act->setParent(this);
    QSpinBox* box = act->spinBox();
    // The range must be set before the value: a spin box stops at 99 by default and would cut
    // 0x7FFFFFFF down to that. The cache count starts at 1, because a count of 0 would make
    // pruneLogCache delete every own log.
    box->setRange(i == 0 ? 1 : 0, kOptions[i].max);
    box->setDisplayIntegerBase(kOptions[i].base);
    if (kOptions[i].base == 16)
      box->setPrefix(QStringLiteral("0x"));
    box->setValue(kOptions[i].initial);
    *entries[i] = act;
  }

  m_OptionsMenu = new QMenu(this);
  m_OptionsMenu->addAction(m_BuiltInAct);
  m_OptionsMenu->addAction(m_ExternalAct);
  m_OptionsMenu->addSeparator();
  m_OptionsMenu->addAction(m_AutostartAct);
  m_OptionsMenu->addAction(m_LastUsedAct);
  m_OptionsMenu->addSeparator();
  m_OptionsMenu->addAction(m_LogCacheCountAct);
  m_OptionsMenu->addSeparator();
  m_OptionsMenu->addAction(m_TraceLevelAct);
  m_OptionsMenu->addAction(m_TimeStampAct);
  m_OptionsMenu->addAction(m_DeviceMaskAct);

  // The buttons take m_OptionsMenu as their menu, so they can only be made once it exists.
  m_MonitorBtn1 = makeMonitorButton();
  m_CopyBtn1 = makeCopyButton();
  m_CopyBtn2 = makeCopyButton();
  m_MonitorToolBar->addWidget(m_MonitorBtn1);
  m_MonitorToolBar->hide();

  m_MonitorBtn2 = makeMonitorButton();
  // Each insert goes before the previous one, so the bar reads monitor button, copy button,
  // separator, then the panel's own actions. On an empty bar first is null and the separator is
  // simply appended.
  QList<QAction*> own = m_ToolBar->actions();
  QAction* first = own.isEmpty() ? nullptr : own.first();
  QAction* separator = m_ToolBar->insertSeparator(first);
  QAction* copyAct = m_ToolBar->insertWidget(separator, m_CopyBtn2);
  m_ToolBar->insertWidget(copyAct, m_MonitorBtn2);
  // A widget in a toolbar is shown and hidden through its action; hiding the button alone would
  // not last.
  copyAct->setVisible(false);

  m_StopTimer->setSingleShot(true);
  m_StopTimer->setInterval(kExternalStopMs);
  // Fires when the external monitor is still there 30 seconds after the stop request.
  // QProcess::close() kills the process, and its state change then updates the buttons.
  connect(m_StopTimer, &QTimer::timeout, this, [this] {
    if (m_Editor->process()->state() != QProcess::NotRunning)
      m_Editor->process()->close();
  });

  // Connected before the settings are loaded, since loadStartupOption starts a monitor by checking
  // a button and relies on the toggled signal arriving.
  connectSignals();
  retranslateUi();
  loadStartupOption();
}

QString& MonitorPanel::programFolder() {
  static QString folder;
  return folder;
}

// Keep the slash at the end: the tool's name is appended directly, unlike with ownFolder(), where
// the callers add one.
QString& MonitorPanel::installedFolder() {
  static QString folder = QStringLiteral("/usr/bin/");
  return folder;
}

QString MonitorPanel::ownFolder() {
  return programFolder().isEmpty() ? QCoreApplication::applicationDirPath() : programFolder();
}

MonitorPanel::~MonitorPanel() {
  // The main window's indicator outlives no panel's pointer.
  stopActivityIndicator();
}

// The button itself toggles the monitor while its arrow opens the menu. Both buttons share that
// menu, so an option changed through one is changed for the other.
QToolButton* MonitorPanel::makeMonitorButton() {
  auto* btn = new QToolButton(this);
  btn->setCheckable(true);
  btn->setPopupMode(QToolButton::MenuButtonPopup);
  btn->setMenu(m_OptionsMenu);
  btn->setIcon(QIcon(QString::fromLatin1(kIdleIcon)));
  return btn;
}

QToolButton* MonitorPanel::makeCopyButton() {
  auto* btn = new QToolButton(this);
  btn->setIcon(QIcon(QStringLiteral("://Images/copy_text.png")));
  btn->hide();
  return btn;
}

// The buttons use toggled, which also fires when code checks them. The menu's choices use
// triggered, which fires for the user only, so setting them from code saves nothing.
void MonitorPanel::connectSignals() {
  for (QToolButton* btn : {m_MonitorBtn1, m_MonitorBtn2})
    connect(btn, &QToolButton::toggled, this, &MonitorPanel::onMonitorBtnToogled);
  for (QToolButton* btn : {m_CopyBtn1, m_CopyBtn2})
    connect(btn, &QToolButton::clicked, this, &MonitorPanel::onCopyTemplateBtnClicked);
  connect(m_Editor->process(), &QProcess::stateChanged, this, &MonitorPanel::CPStateChanged);
  connect(m_Editor->monitorThread(), &QThread::started, this, &MonitorPanel::ZynMonThreadChanged);
  connect(m_Editor->monitorThread(), &QThread::finished, this, &MonitorPanel::ZynMonThreadChanged);
  for (QAction* act : {m_BuiltInAct, m_ExternalAct, m_AutostartAct, m_LastUsedAct})
    connect(act, &QAction::triggered, this, &MonitorPanel::saveStartupOption);
  for (SpinBoxMenuAction* act : {m_LogCacheCountAct, m_TraceLevelAct, m_TimeStampAct, m_DeviceMaskAct})
    connect(act->spinBox(), qOverload<int>(&QSpinBox::valueChanged), this, &MonitorPanel::saveStartupOption);
  connect(m_TextSizeBox, qOverload<int>(&QSpinBox::valueChanged), this, &MonitorPanel::saveStartupOption);
}

// Sets all texts that depend on the language; runs once from the constructor and again on each
// language change.
void MonitorPanel::retranslateUi() {
  setTitleText(QStringLiteral(" ") + objectName() + tr(" Output: "));
  m_BuiltInAct->setText(tr("Built-in"));
  m_ExternalAct->setText(tr("External") + QStringLiteral(" (ZYNUpdater)"));
  m_AutostartAct->setText(tr("Autostart"));
  m_LastUsedAct->setText(tr("Last used"));
  for (QToolButton* btn : {m_MonitorBtn1, m_MonitorBtn2})
    btn->setToolTip(tr("Start/Stop ZYNMonitor"));
  for (QToolButton* btn : {m_CopyBtn1, m_CopyBtn2})
    btn->setToolTip(tr("Copy auto-plot command template to clippboard"));
  m_LogCacheCountAct->setLabelText(QStringLiteral("Log Cache Count"));
  const QString cacheTip = tr("Set number of log files to cache.\nOldest file will be deleted\nwhen cache limit is reached.");
  m_LogCacheCountAct->spinBox()->setToolTip(cacheTip);
  m_LogCacheCountAct->label()->setToolTip(cacheTip);
  m_TraceLevelAct->setLabelText(tr("Trace Level"));
  m_TimeStampAct->setLabelText(tr("Time Stamp  "));
  m_DeviceMaskAct->setLabelText(tr("Device Mask"));
}

void MonitorPanel::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange)
    retranslateUi();
  EditorPanel::changeEvent(event);
}

// Restores the options and, if asked to, starts the monitor as the last step, because the start
// reads the boxes filled here.
void MonitorPanel::loadStartupOption() {
  ProgramSettings settings;
  settings.beginGroup(kStartupGroup);
  const bool autostart = settings.value("StartupOption", false).toBool();
  const int textSize = settings.value("OutputTextSize", 8).toInt();
  settings.endGroup();
  if (autostart)
    m_AutostartAct->setChecked(true);
  {
    // Without the blocker the new value would call saveStartupOption, which writes every option:
    // the boxes' initial values and a state of not running would replace the stored ones before
    // they are read below.
    const QSignalBlocker block(m_TextSizeBox);
    m_TextSizeBox->setValue(textSize);
  }
  QFont font = m_Editor->font();
  // Reads the size back from the box, so a stored value outside its range is already clamped.
  font.setPointSize(m_TextSizeBox->value());
  m_Editor->setFont(font);

  settings.beginGroup(kLastUsedGroup);
  SpinBoxMenuAction* entries[] = {m_LogCacheCountAct, m_TraceLevelAct, m_TimeStampAct, m_DeviceMaskAct};
  for (int i = 0; i < 4; ++i) {
    const QSignalBlocker block(entries[i]->spinBox());
    entries[i]->spinBox()->setValue(settings.value(kOptions[i].key, kOptions[i].fallback).toInt());
  }
  const bool lastRunning = settings.value("LastUsedState", false).toBool();
  const QString lastMonitor = settings.value("LastUsedMonitor").toString();
  settings.endGroup();

  // Autostart starts in any case, otherwise only a monitor that was running when last saved. A
  // missing or unknown monitor name selects the external one; when nothing is to start, the
  // built-in one stays checked.
  if (m_AutostartAct->isChecked() || lastRunning) {
    (lastMonitor == QLatin1String("BuiltIn") ? m_BuiltInAct : m_ExternalAct)->setChecked(true);
    // Goes through onMonitorBtnToogled like a click; the second button follows in
    // ZynMonThreadChanged.
    m_MonitorBtn1->setChecked(true);
  }
}

// Picks a new log file in the program's folder or, if that can't be written, in the user's folder.
// On failure the reason is shown in the editor and its file path stays as it was.
bool MonitorPanel::chooseLogFile() {
  // The name must match the pattern in isOwnLogName, or pruneLogCache would never remove these
  // files.
  const QString name = QStringLiteral("zynmon_") +
                       QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-hh.mm.ss.zzz")) +
                       QStringLiteral(".krv");
  const QString programDir = ownFolder();
  bool writable;
  {
    // Really creates a file, which also detects a read-only file system. The probe is deleted at
    // the end of the block.
    QTemporaryFile probe(programDir + QLatin1Char('/') + name);
    writable = probe.open();
  }
  if (writable) {
    m_Editor->setFilePath(QFileInfo(programDir + QLatin1Char('/') + name).absoluteFilePath());
    return true;
  }
  QString folder, reason;
  if (!ensurePerUserFolder(&folder, &reason)) {
    m_Editor->appendNoNewline(perUserFolderError(folder, reason));
    return false;
  }
  m_Editor->setFilePath(QFileInfo(folder + name).absoluteFilePath());
  return true;
}

// Used for the built-in choice and as the fallback. The casts lose nothing, since these boxes hold
// 0 to 0x7FFFFFFF.
void MonitorPanel::startBuiltIn() {
  m_Editor->appendNoNewline(QStringLiteral("NOTE : Using built-in monitor...\n"));
  m_Editor->startZynMon(1, quint32(m_TraceLevelAct->spinBox()->value()), quint32(m_TimeStampAct->spinBox()->value()),
                        quint32(m_DeviceMaskAct->spinBox()->value()));
}

void MonitorPanel::onMonitorBtnToogled(bool checked) {
  const int traceLevel = m_TraceLevelAct->spinBox()->value();
  const int timeStamp = m_TimeStampAct->spinBox()->value();
  const int deviceMask = m_DeviceMaskAct->spinBox()->value();
  // A file is chosen only while the editor has none, so a restart keeps its path.
  if (m_Editor->filePath().isEmpty() && !chooseLogFile()) {
    // Nothing started: the buttons say so, and the next click starts.
    ZynMonThreadChanged();
    return;
  }
  if (checked) {
    pruneLogCache(m_Editor->filePath());
    showFileTail();
    if (m_BuiltInAct->isChecked()) {
      startBuiltIn();
    } else {
      // The numbers are passed in decimal although the boxes show hex: a trace level of 0x7FFFFFFF
      // arrives as 2147483647.
      const QStringList args{QStringLiteral("zynmon"), QString::number(traceLevel), QString::number(timeStamp),
                             QString::number(deviceMask)};
      // The program's own folder, not the working directory the explorer moves.
      const QFileInfo local(ownFolder() + QLatin1Char('/') + m_Name);
      const QFileInfo installed(installedFolder() + m_Name);
      // A folder of the same name also exists, hence the second test. The local tool wins over the
      // installed one.
      if (local.exists() && !local.isDir()) {
        m_Editor->appendNoNewline(QStringLiteral("NOTE : Using local ZYNUpdater: %1\n\n").arg(local.absoluteFilePath()));
        m_Editor->process()->start(local.absoluteFilePath(), args, QIODevice::ReadWrite);
      } else if (installed.exists() && !installed.isDir()) {
        m_Editor->appendNoNewline(
            QStringLiteral("NOTE : Using installed ZYNUpdater: %1\n\n").arg(installed.absoluteFilePath()));
        m_Editor->process()->start(installed.absoluteFilePath(), args, QIODevice::ReadWrite);
      } else {
        m_Editor->appendNoNewline(QStringLiteral("ERROR: No local or installed external application \"") + m_Name +
                                  QStringLiteral("\" found!\n"));
        m_Editor->appendNoNewline(
            QStringLiteral("ERROR: Tried %1 and %2.\n").arg(local.absoluteFilePath(), installed.absoluteFilePath()));
        m_Editor->appendNoNewline(QStringLiteral("WARN : Using built-in monitor...\n"));
        // Makes the save at the end record the monitor that was really used.
        m_BuiltInAct->setChecked(true);
        startBuiltIn();
      }
    }
    setOptionsEnabled(false);
  } else {
    showFileTail();
    // The external monitor is asked to stop and the timer gives it its time limit, so the window
    // never waits here. The built-in one gets no timer.
    if (m_Editor->process()->state() == QProcess::Running) {
      m_Editor->stopListener();
      m_StopTimer->start();
    } else if (m_Editor->monitorThread()->isRunning()) {
      m_Editor->stopZynMon();
    }
    setOptionsEnabled(true);
  }
  saveStartupOption();
}

// Autostart and Last used stay enabled, as they matter only at the next program start and not to a
// running monitor.
void MonitorPanel::setOptionsEnabled(bool enabled) {
  for (QAction* act : m_OptionsMenu->actions())
    if (act != m_AutostartAct && act != m_LastUsedAct)
      act->setEnabled(enabled);
}

bool MonitorPanel::isOwnLogName(const QString& fileName) {
  static const QRegularExpression own(
      QStringLiteral("^(zynmon|zynupdater)_\\d{4}-\\d{2}-\\d{2}-\\d{2}\\.\\d{2}\\.\\d{2}\\.\\d{3}\\.krv$"));
  return own.match(fileName).hasMatch();
}

// Looks in the folder of the given path. Other .krv files are neither counted nor deleted.
void MonitorPanel::pruneLogCache(const QString& path) {
  QDir dir = QFileInfo(path).absoluteDir();
  QFileInfoList logs;
  for (const QFileInfo& info : dir.entryInfoList({QStringLiteral("*.krv")}, QDir::Files, QDir::Time))
    if (isOwnLogName(info.fileName()))
      logs << info;
  const int keep = m_LogCacheCountAct->spinBox()->value();
  // QDir::Time lists the newest first, so the last entry is the oldest: with 23 own logs and a
  // count of 20, the last three go. A file that can't be removed is skipped, since the list
  // shrinks either way.
  while (logs.size() > keep)
    QFile::remove(logs.takeLast().absoluteFilePath());
}

bool MonitorPanel::monitorRunning() const {
  return m_Editor->process()->state() == QProcess::Running || m_Editor->monitorThread()->isRunning();
}

// The new state is not used: the other monitor may be running, so both are asked afresh.
void MonitorPanel::CPStateChanged(QProcess::ProcessState) { ZynMonThreadChanged(); }

void MonitorPanel::ZynMonThreadChanged() {
  const bool running = monitorRunning();
  if (running)
    startActivityIndicator();
  else
    stopActivityIndicator();
  // An active timer with nothing running means that the requested stop is done; stopping it keeps
  // it from closing a monitor started later.
  if (!running && m_StopTimer->isActive()) {
    m_StopTimer->stop();
    // The stop was saved while the external monitor still ran.
    saveStartupOption();
  }
  for (QToolButton* btn : {m_MonitorBtn1, m_MonitorBtn2}) {
    // Without the blocker, setChecked would emit toggled and start or stop a monitor from a mere
    // display update.
    const QSignalBlocker block(btn);
    btn->setChecked(running);
    btn->setIcon(QIcon(QString::fromLatin1(running ? kRunningIcon : kIdleIcon)));
  }
}

void MonitorPanel::startActivityIndicator() { setPanelBusy(this, m_Editor, true); }

void MonitorPanel::stopActivityIndicator() { setPanelBusy(this, m_Editor, false); }

void MonitorPanel::saveStartupOption() {
  ProgramSettings settings;
  settings.beginGroup(kStartupGroup);
  settings.setValue("StartupOption", m_AutostartAct->isChecked());
  settings.setValue("OutputTextSize", m_Editor->font().pointSize());
  settings.endGroup();
  settings.beginGroup(kLastUsedGroup);
  // Stores what runs at this moment, not what the button shows; loadStartupOption decides by it
  // whether to start again.
  settings.setValue("LastUsedState", monitorRunning());
  settings.setValue("LastUsedMonitor", m_BuiltInAct->isChecked() ? QStringLiteral("BuiltIn") : QStringLiteral("External"));
  SpinBoxMenuAction* entries[] = {m_LogCacheCountAct, m_TraceLevelAct, m_TimeStampAct, m_DeviceMaskAct};
  for (int i = 0; i < 4; ++i)
    settings.setValue(kOptions[i].key, entries[i]->spinBox()->value());
  settings.endGroup();
}

// The empty fields keep the later ones in place: the offset is the 7th, the sample count the 8th
// and the memory size the 13th. An int16 sample takes two bytes, so a RecordLength of 1000 gives
// 1000 samples and 2000 bytes.
void MonitorPanel::onCopyTemplateBtnClicked() {
  // In the order the item readers parse: a command written after the
  // template is read as its comment says.
  const QString text =
      QStringLiteral("//Command format: RunCmd( CommandCode, MemoryName, MemoryPointer, PlotFormat, , , "
                     "SampleOffset, MaxPlotSamples, , , , , MemorySize)\n") +
      QStringLiteral("ZYNControlUnit_UserLogMessage(zyn_cu, 0x0FFFFFFF, \"RunCmd( 1, Triggered_Streaming_Record, "
                     "%p, int16, , , 0, %d, , , , , %d);\\n\", (void *)record_pointer, "
                     "record_header->RecordLength, record_header->RecordLength * 2);\n") +
      QStringLiteral("ZYNControlUnit_UserLogMessage(zyn_cu, 0x0FFFFFFF, \"\");");
  QApplication::clipboard()->setText(text.trimmed());
}
