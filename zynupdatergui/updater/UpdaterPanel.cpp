/*
 * Builds the firmware task list and the device toolbar and runs the external updater for both. A
 * click or a task row becomes a command kind and arguments; startCommand queues the kind in
 * m_PendingCommands and starts the console's process, and onZYNUpdaterfinished takes it off again
 * to judge the exit. Console tasks, erasing and image settings pass through startChecked, which
 * lists the boards first and goes on in finishCheck. m_RunningTasks holds the rows being run, and
 * m_RunAllActive lets a finished task start the next. prepareConsoleRun must come before a start,
 * because it sets m_ToolPath.
 */
#include "updater/UpdaterPanel.h"

#include "console/Editor.h"
#include "console/EditorPanel.h"
#include "shell/BusyIndicator.h"
#include "shell/CustomToolButton.h"
#include "shell/InstantPopupCmBx.h"
#include "shell/ProgramSettings.h"
#include "shell/UserFolder.h"
#include "updater/DeviceListing.h"
#include "updater/TaskDelegates.h"
#include "updater/TreeItem.h"
#include "updater/TreeModel.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QDockWidget>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMovie>
#include <QSpinBox>
#include <QTemporaryFile>
#include <QTextDocument>
#include <QTextStream>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <csignal>
#include <cstring>
#include <unistd.h>

namespace {

// The legacy program ends a failed or declined pass with -1.
constexpr int kLegacyFailedStatus = 255;

// ZYN5 and ZYN6 only where no digit follows; the others wherever they stand.
bool namesModel(const QString& text, const QString& model, Qt::CaseSensitivity cs) {
  // The digit rule keeps ZYN5 from claiming a longer model number: in "ZYN509" the match ends at
  // index 4, where '0' is a digit, so it does not count, while a bare "ZYN5" does. The loop goes
  // on past a rejected place, so a later mention in the same text can still match.
  const bool digitEnds = model == QLatin1String("ZYN5") || model == QLatin1String("ZYN6");
  for (int at = text.indexOf(model, 0, cs); at >= 0; at = text.indexOf(model, at + 1, cs)) {
    const int next = at + model.size();
    if (!digitEnds || next >= text.size() || !text.at(next).isDigit())
      return true;
  }
  return false;
}

enum Family { FamilyA, FamilyB, FamilyC, FamilyD, FamilyNone };

// Returns the first entry whose name stands in the text, compared with case. "ZYN509" reaches its
// own entry at the end because namesModel rejects it for "ZYN5"; a new name that contains an
// earlier one needs the same care with the order.
Family familyOf(const QString& text) {
  static const struct {
    const char* name;
    Family family;
  } kNames[] = {{"ZYN5", FamilyA},  {"ZYN6", FamilyA},   {"ZADIZ", FamilyA}, {"ZYN4", FamilyA},
                {"ZYN21", FamilyB}, {"ZYN721", FamilyC}, {"ZYN509", FamilyD}};
  for (const auto& entry : kNames)
    if (namesModel(text, QLatin1String(entry.name), Qt::CaseSensitive))
      return entry.family;
  return FamilyNone;
}

void setBlocked(QToolButton* button, bool blocked) { button->blockSignals(blocked); }

} // namespace

// One row per device command: its button, its arguments ("%dev" the device
// argument, "%num" the letter commands' device number, "%img" the image
// number), whether "--if=i2c" may follow, and its busy state.
struct UpdaterPanel::DeviceCommand {
  int kind;
  // A pointer to member, since the table is static and belongs to no panel: a use resolves it
  // against the panel at hand with this->*.
  QToolButton* UpdaterPanel::*button;
  const char* arguments; // space separated
  bool i2c;
  bool disable; // disabled while it runs
  bool block;   // signals blocked while it runs
  const char* busyIcon;
  const char* idleIcon;    // set again when it ends
  const char* stoppedIcon; // set when Stop ends it (idle icon when null)
  // The command prints a device list: its output is gathered in m_Listing, the old list file is
  // deleted before the start and the device box is refilled at the end.
  bool listing;
};

namespace {
using P = UpdaterPanel;
} // namespace

// Searches by kind, so the order of the rows is free. The result is null for kinds with no button
// of their own, such as FirmwareTask, VerifyDevice and ListSerials, and callers test for that.
// EraseImage and RunExternalApp have empty arguments because the code that starts them builds its
// own.
const UpdaterPanel::DeviceCommand* UpdaterPanel::commandOf(int kind) {
  static const DeviceCommand kCommands[] = {
      {ListDevices, &P::m_RefreshBtn, "--list", false, false, true, nullptr, nullptr, nullptr, true},
      {Identify, &P::m_IdentifyBtn, "i %num:1", false, false, true, "://Images/lightbulb_green.png",
       "://Images/lightbulb_black.png", nullptr, false},
      {ListDevicesDetailed, &P::m_ListDetailBtn, "--list-detailed", false, true, true, nullptr, nullptr,
       "://Images/list_blue.png", true},
      {ShowMemoryLayout, &P::m_MemLayoutBtn, "%dev --show-memory-layout", true, false, false, nullptr, nullptr, nullptr,
       false},
      {ListImages, &P::m_ListImagesBtn, "%dev --list-images", true, false, true, nullptr, nullptr, nullptr, false},
      {RebootImage, &P::m_RebootBtn, "%dev -i%img -b", true, false, true, nullptr, nullptr, nullptr, false},
      {SetDefaultImage, &P::m_SetDefaultBtn, "%dev --set-default-image=%img", true, false, true, nullptr, nullptr,
       nullptr, false},
      {SetCandidateImage, &P::m_SetCandidateBtn, "%dev --set-candidate-image=%img", true, false, true, nullptr, nullptr,
       nullptr, false},
      {ConfirmCandidateImage, &P::m_ConfirmCandidateBtn, "%dev --confirm-candidate-image", true, false, true, nullptr,
       nullptr, nullptr, false},
      {EraseImage, &P::m_EraseBtn, "", false, false, true, nullptr, nullptr, nullptr, false},
      {TestPrimary, &P::m_TestPrimaryBtn, "t %num:1", false, true, true, nullptr, nullptr, nullptr, false},
      {TestSecondary, &P::m_TestSecondaryBtn, "T %num:1", false, true, true, nullptr, nullptr, nullptr, false},
      {RunExternalApp, &P::m_RunExtAppBtn, "", false, true, true, nullptr, nullptr, nullptr, false},
  };
  for (const DeviceCommand& command : kCommands)
    if (command.kind == kind)
      return &command;
  return nullptr;
}

// The order matters at the end: the signals are connected once the widgets they name exist, the
// texts and the saved font size follow, and the device buttons are disabled last, as no board has
// been listed.
UpdaterPanel::UpdaterPanel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("File Tasks"));
  m_TaskListLabel = new QLabel(QStringLiteral(" ") + objectName() + QStringLiteral(":"));
  m_TaskToolBar = new QToolBar(this);
  m_TaskToolBar->setIconSize(QSize(16, 16));
  m_TaskToolBar->setContentsMargins(0, 0, 0, 0);

  auto action = [this](const char* icon) { return new QAction(QIcon(QString::fromLatin1(icon)), QString(), this); };
  m_RunThisAct = action("://Images/running_black.png");
  m_ReuseAct = action("://Images/recycle.png");
  m_MoveUpAct = action("://Images/up.png");
  m_MoveDownAct = action("://Images/down.png");
  m_CopyPathsAct = action("://Images/copy.png");
  m_ExplorePathAct = action("://Images/flashlight.png");
  m_RemoveAct = action("://Images/delete.png");
  m_ClearAct = action("://Images/broom.png");

  auto button = [](QWidget* parent, const char* icon) {
    auto* b = new QToolButton(parent);
    b->setIcon(QIcon(QString::fromLatin1(icon)));
    return b;
  };
  m_ReuseBtn = button(m_TaskToolBar, "://Images/recycle.png");
  m_MoveUpBtn = button(m_TaskToolBar, "://Images/up.png");
  m_MoveDownBtn = button(m_TaskToolBar, "://Images/down.png");
  m_CopyPathsBtn = button(m_TaskToolBar, "://Images/copy.png");
  m_ExplorePathBtn = button(m_TaskToolBar, "://Images/flashlight.png");
  m_RemoveBtn = button(m_TaskToolBar, "://Images/delete.png");
  m_AddTaskBtn = button(m_TaskToolBar, "://Images/add_red.png");
  m_RunAllBtn = button(m_TaskToolBar, "://Images/running_greenblue.png");
  m_ClearBtn = button(m_TaskToolBar, "://Images/broom.png");
  m_TaskI2CChkBx = new QCheckBox(QStringLiteral("I2C"), m_TaskToolBar);
  m_TaskI2CChkBx->setLayoutDirection(Qt::RightToLeft);

  m_TaskListMenu = new QMenu(m_TaskToolBar);
  m_TaskListMenu->setContentsMargins(0, 0, 0, 0);
  m_TaskListMenu->addActions({m_RunThisAct, m_ReuseAct});
  m_TaskListMenu->addSeparator();
  m_TaskListMenu->addActions({m_MoveUpAct, m_MoveDownAct});
  m_TaskListMenu->addSeparator();
  m_TaskListMenu->addActions({m_CopyPathsAct, m_ExplorePathAct});
  m_TaskListMenu->addSeparator();
  m_TaskListMenu->addActions({m_RemoveAct, m_ClearAct});

  m_TaskToolBar->addWidget(m_AddTaskBtn);
  m_TaskToolBar->addWidget(m_RunAllBtn);
  m_TaskToolBar->addSeparator();
  for (QWidget* w : {static_cast<QWidget*>(m_ReuseBtn), static_cast<QWidget*>(m_MoveUpBtn),
                     static_cast<QWidget*>(m_MoveDownBtn), static_cast<QWidget*>(m_CopyPathsBtn),
                     static_cast<QWidget*>(m_ExplorePathBtn), static_cast<QWidget*>(m_TaskI2CChkBx)})
    m_TaskToolBar->addWidget(w);
  m_TaskToolBar->addSeparator();
  m_TaskToolBar->addWidget(m_RemoveBtn);
  m_TaskToolBar->addWidget(m_ClearBtn);

  m_LoadingMovie = new QMovie(QStringLiteral("://Images/loading.gif"), QByteArray(), this);

  m_TaskView = new QTreeView(this);
  m_TaskModel = new TreeModel({QStringLiteral("Task #"), QStringLiteral("File Path"), QStringLiteral("Task Macro"),
                               QStringLiteral("Device"), QStringLiteral("File Size"), QStringLiteral("Date Modified"),
                               QStringLiteral("Date Uploaded")},
                              QString(), m_TaskView);
  m_TaskView->setLocale(QLocale::c());
  m_TaskView->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_TaskView->setDragEnabled(true);
  m_TaskView->setAutoScroll(false);
  m_TaskView->viewport()->setAcceptDrops(true);
  m_TaskView->setDropIndicatorShown(true);
  m_TaskView->setRootIsDecorated(true);
  m_TaskView->setItemsExpandable(true);
  m_TaskView->setUniformRowHeights(true);
  m_TaskView->setAlternatingRowColors(true);
  m_TaskView->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_TaskView->setModel(m_TaskModel);
  m_TaskView->setRootIndex(QModelIndex());
  m_TaskModel->ResizeColumns(); // the headers' widths before any row comes
  m_TaskView->setItemDelegateForColumn(1, new RecentFilesDelegate(m_TaskView));
  m_TaskView->setItemDelegateForColumn(2, new ArgMacroDelegate(m_TaskView));
  auto* devices = new DeviceListDelegate(m_TaskView);
  devices->setCloseOnMouseLeave(true);
  m_TaskView->setItemDelegateForColumn(3, devices);
  m_TaskView->setEditTriggers(QAbstractItemView::AllEditTriggers);
  m_TaskView->setTextElideMode(Qt::ElideLeft);
  m_TaskView->setContextMenuPolicy(Qt::CustomContextMenu);
  m_TaskView->setMouseTracking(true);
  m_TaskModel->ResizeColumns();

  auto* head = new QHBoxLayout();
  head->setContentsMargins(0, 0, 0, 0);
  head->addWidget(m_TaskListLabel, 0, Qt::AlignBottom);
  head->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Preferred));
  head->addWidget(m_TaskToolBar);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addLayout(head);
  layout->addWidget(m_TaskView);

  m_ConsolePanel = new EditorPanel(this);
  m_ConsolePanel->setObjectName(QStringLiteral("Console"));
  m_ConsolePanel->setConsoleMode(true);
  m_ConsolePanel->setAutoRemoveFile(true);
  m_ConsolePanel->setCapturePhrases(QStringLiteral("WARNING!:"), QStringLiteral("(y/n)"));
  QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  fixed.setPointSize(8);
  m_ConsolePanel->editor()->setFont(fixed);

  const QString barName = m_ConsolePanel->objectName() + QStringLiteral(" Toolbar");
  m_ToolBar = new QToolBar(barName, this);
  m_ToolBar->setObjectName(barName);
  m_ToolBar->setIconSize(QSize(16, 16));

  m_UpdaterPathCmBx = new QComboBox(this);
  m_UpdaterPathCmBx->setEditable(true);
  m_UpdaterPathCmBx->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  m_UpdaterPathCmBx->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  m_UpdaterPathCmBx->addItem(QStringLiteral("/usr/bin/zynupdater"));
  m_UpdaterPathCmBx->setCurrentIndex(0);

  // A combo box inside a titled group, offered as a menu's only entry.
  auto settingMenu = [this](QComboBox* box, const QString& title) {
    auto* holder = new QWidget(this);
    auto* group = new QGroupBox(title, holder);
    auto* inner = new QHBoxLayout(group);
    inner->addWidget(box);
    auto* outer = new QVBoxLayout(holder);
    outer->addWidget(group);
    // The action has no parent, so something must delete it: the menu's destruction does. The
    // action is also the context object of that connection, so if it goes first the connection
    // goes with it and it is not deleted twice.
    auto* widgetAction = new QWidgetAction(nullptr);
    widgetAction->setDefaultWidget(holder);
    auto* menu = new QMenu(this);
    menu->addAction(widgetAction);
    connect(menu, &QObject::destroyed, widgetAction, [widgetAction] { delete widgetAction; });
    return menu;
  };
  m_ToolPathMenu = settingMenu(m_UpdaterPathCmBx, tr("ZYNUpdater Installed Path"));
  m_ToolPathBtn = new CustomToolButton(this);
  m_ToolPathBtn->setIcon(QIcon(QStringLiteral("://Images/gear.png")));
  m_ToolPathBtn->setPopupMode(QToolButton::InstantPopup);
  m_ToolPathBtn->setMenu(m_ToolPathMenu);
  m_ToolPathBtn->setFixedWidth(34);
  m_ToolPathBtn->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);

  auto selector = [this](const QStringList& items) {
    auto* box = new InstantPopupCmBx(m_ToolBar);
    box->setEditable(true);
    box->lineEdit()->setReadOnly(true);
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    box->addItems(items);
    return box;
  };
  m_PublicAddBtn = button(m_ToolBar, "://Images/add_red.png");
  m_RefreshBtn = button(m_ToolBar, ":/Images/refresh_blue.png");
  m_DeviceCmBx = selector({QStringLiteral("Please Refresh")});
  m_MemLayoutBtn = button(m_ToolBar, "://Images/mem_layout.png");
  m_ListImagesBtn = button(m_ToolBar, "://Images/list_images.png");
  m_RebootBtn = button(m_ToolBar, "://Images/reboot_image.png");
  m_SetDefaultBtn = button(m_ToolBar, "://Images/default_image.png");
  m_SetCandidateBtn = button(m_ToolBar, "://Images/set_candidate.png");
  m_ConfirmCandidateBtn = button(m_ToolBar, "://Images/confirm_candidate.png");
  m_ImageCmBx = selector({QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
  m_ImageCmBx->setCurrentIndex(0);
  m_I2CChkBx = new QCheckBox(QStringLiteral("I2C"), m_ToolBar);
  m_I2CChkBx->setLayoutDirection(Qt::RightToLeft);
  m_IdentifyBtn = button(m_ToolBar, "://Images/lightbulb_black.png");
  m_ListDetailBtn = button(m_ToolBar, "://Images/list_black.png");
  m_TestPrimaryBtn = button(m_ToolBar, "://Images/test_primary.png");
  m_TestSecondaryBtn = button(m_ToolBar, "://Images/test_secondary.png");
  m_ExtAppPathCmBx = new QComboBox(this);
  m_ExtAppPathCmBx->setEditable(true);
  m_ExtAppPathCmBx->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  m_ExtAppPathCmBx->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  m_ExtAppPathCmBx->setMinimumWidth(300);
  QMenu* extAppMenu = settingMenu(m_ExtAppPathCmBx, tr("External App Path"));
  m_RunExtAppBtn = button(m_ToolBar, "://Images/play.png");
  m_RunExtAppBtn->setPopupMode(QToolButton::MenuButtonPopup);
  m_RunExtAppBtn->setMenu(extAppMenu);
  m_StopBtn = button(m_ToolBar, "://Images/stop.png");
  m_PublicRunAllBtn = button(m_ToolBar, "://Images/running_greenblue.png");
  m_FPGACmBx = selector({QStringLiteral("FPGA")});
  m_EraseBtn = button(m_ToolBar, "://Images/eraser.png");
  auto* spacer = new QWidget(m_ToolBar);
  spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

  // A null entry is a separator.
  const QList<QWidget*> bar = {
      m_ToolPathBtn,         nullptr,      m_PublicAddBtn, nullptr,     m_PublicRunAllBtn, nullptr, m_ListDetailBtn,
      m_RefreshBtn,          m_DeviceCmBx, m_IdentifyBtn,  nullptr,     m_FPGACmBx,        nullptr, m_MemLayoutBtn,
      m_ListImagesBtn,       nullptr,      m_ImageCmBx,    m_RebootBtn, m_SetDefaultBtn,   nullptr, m_SetCandidateBtn,
      m_ConfirmCandidateBtn, nullptr,      m_EraseBtn,     nullptr,     m_I2CChkBx,        nullptr, m_TestPrimaryBtn,
      m_TestSecondaryBtn,    nullptr,      m_RunExtAppBtn, spacer,      m_StopBtn};
  for (QWidget* w : bar) {
    if (w == nullptr)
      m_ToolBar->addSeparator();
    else
      m_ToolBar->addWidget(w);
  }
  m_ToolBar->hide();

  m_StopTimer = new QTimer(this);
  m_StopTimer->setSingleShot(true);
  m_StopTimer->setInterval(kStopMs);
  connect(m_StopTimer, &QTimer::timeout, this, &UpdaterPanel::onStopTimeout);

  connectSignals();
  retranslateUi();
  loadStartupOption();
  disableDeviceWidgets(); // "Please Refresh" names no device
}

// Tasks, device commands, listings and external programs started in this panel's console share
// this one process, so a single command runs at a time and one busy check in prepareConsoleRun
// serves them.
QProcess* UpdaterPanel::process() const { return m_ConsolePanel->editor()->process(); }

void UpdaterPanel::append(const QString& text) { m_ConsolePanel->editor()->appendNoNewline(text); }

// The tools' last line may lack its line end; a line of the panel's own
// must not be joined to it.
void UpdaterPanel::appendLine(const QString& text) {
  const QTextDocument* document = m_ConsolePanel->editor()->document();
  // Qt counts the document's final paragraph separator, so an empty document has 1 character and
  // the last real one stands at count - 2. After "ab" the count is 3 and the character at 1 is
  // 'b', so the text gets a line end first; an empty console gets none.
  const int count = document->characterCount();
  const QChar last = count >= 2 ? document->characterAt(count - 2) : QChar(QChar::ParagraphSeparator);
  append(last == QChar::ParagraphSeparator || last == QLatin1Char('\n') ? text : QLatin1Char('\n') + text);
}

void UpdaterPanel::connectSignals() {
  connect(m_TaskView, &QTreeView::entered, this, &UpdaterPanel::onItemCellMouseOver);
  connect(m_RunAllBtn, &QToolButton::clicked, this, &UpdaterPanel::onRunAllBtnClicked);
  connect(m_RunThisAct, &QAction::triggered, this, &UpdaterPanel::onRunThisItemTriggered);
  connect(m_TaskView, &QTreeView::expanded, this, &UpdaterPanel::onIndexExpanded);
  connect(m_DeviceCmBx, &QComboBox::currentTextChanged, this, &UpdaterPanel::onDeviceCmBxTextChanged);
  connect(m_FPGACmBx, &QComboBox::currentTextChanged, this, &UpdaterPanel::onFPGACmBxTextChanged);
  const struct {
    QToolButton* button;
    void (UpdaterPanel::*slot)();
  } clicks[] = {{m_RefreshBtn, &UpdaterPanel::onRefreshBtnClicked},
                {m_IdentifyBtn, &UpdaterPanel::onIdentifyBtnClicked},
                {m_ListDetailBtn, &UpdaterPanel::onListDetailBtnClicked},
                {m_MemLayoutBtn, &UpdaterPanel::onMemLayoutBtnClicked},
                {m_ListImagesBtn, &UpdaterPanel::onListImagesBtnClicked},
                {m_RebootBtn, &UpdaterPanel::onRebootBtnClicked},
                {m_SetDefaultBtn, &UpdaterPanel::onSetDefaultBtnClicked},
                {m_SetCandidateBtn, &UpdaterPanel::onSetCandidateBtnClicked},
                {m_ConfirmCandidateBtn, &UpdaterPanel::onConfirmCandidateBtnClicked},
                {m_EraseBtn, &UpdaterPanel::onEraseBtnClicked},
                {m_TestPrimaryBtn, &UpdaterPanel::onTestPrimaryBtnClicked},
                {m_TestSecondaryBtn, &UpdaterPanel::onTestSecondaryBtnClicked},
                {m_RunExtAppBtn, &UpdaterPanel::onRunExtAppBtnClicked},
                {m_StopBtn, &UpdaterPanel::onStopBtnClicked},
                {m_PublicRunAllBtn, &UpdaterPanel::onRunAllBtnClicked}};
  for (const auto& click : clicks)
    connect(click.button, &QToolButton::clicked, this, click.slot);
  connect(m_TaskView, &QWidget::customContextMenuRequested, this, &UpdaterPanel::onTaskListContextMenuRequest);
  const struct {
    QToolButton* button;
    QAction* action;
    void (UpdaterPanel::*slot)();
  } taskActions[] = {{m_ReuseBtn, m_ReuseAct, &UpdaterPanel::onReuseItemTriggered},
                     {m_MoveUpBtn, m_MoveUpAct, &UpdaterPanel::onMoveUpTriggered},
                     {m_MoveDownBtn, m_MoveDownAct, &UpdaterPanel::onMoveDownTriggered},
                     {m_CopyPathsBtn, m_CopyPathsAct, &UpdaterPanel::onCopyPathsTriggered},
                     {m_ExplorePathBtn, m_ExplorePathAct, &UpdaterPanel::onExplorePathTriggered},
                     {m_RemoveBtn, m_RemoveAct, &UpdaterPanel::onRemoveItemsTriggered},
                     {m_ClearBtn, m_ClearAct, &UpdaterPanel::onClearItemsTriggered},
                     {m_AddTaskBtn, nullptr, &UpdaterPanel::addNewTask},
                     {m_PublicAddBtn, nullptr, &UpdaterPanel::onPublicAddBtnClicked}};
  for (const auto& t : taskActions) {
    connect(t.button, &QToolButton::clicked, this, t.slot);
    if (t.action)
      connect(t.action, &QAction::triggered, this, t.slot);
  }
  connect(process(), &QProcess::stateChanged, this, &UpdaterPanel::CPStateChanged);
  connect(process(), QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
          &UpdaterPanel::onZYNUpdaterfinished);
  connect(process(), &QProcess::errorOccurred, this, &UpdaterPanel::onProcessError);
  // Gathers text only while m_Collecting is set, which happens before a listing starts and ends
  // when it has finished. The cap is 1048576 characters, tested before the append, so the last
  // chunk may pass it.
  connect(m_ConsolePanel->editor(), &Editor::newTextAvailable, this, [this](const QString&, const QString& text) {
    // A listing prints a few lines per board; more is not a listing.
    if (m_Collecting && m_Listing.size() < (1 << 20))
      m_Listing += text;
  });
  connect(process(), &QProcess::started, this, [this] {
    m_RunTail.clear();
    m_LastRunCut = false;
  });
  // Keeps the tool's output for lastOutputLines, with backspaces applied as a terminal would:
  // "12%" followed by three backspaces and "15%" leaves "15%". A backspace with nothing before it
  // removes nothing.
  connect(m_ConsolePanel->editor(), &Editor::processOutput, this, [this](const QString& text) {
    if (!text.contains(QChar(0x08)))
      m_RunTail += text;
    else
      for (QChar c : text) {
        if (c == QChar(0x08))
          m_RunTail.chop(1);
        else
          m_RunTail += c;
      }
    // The tail may grow to 131072 characters before it is cut back to its last 65536, so the
    // costly removal at the front happens once in a while and not with each chunk.
    constexpr int kTailChars = 1 << 16;
    if (m_RunTail.size() > 2 * kTailChars)
      m_RunTail.remove(0, m_RunTail.size() - kTailChars);
  });
  connect(m_ConsolePanel, &EditorPanel::PhraseCaptured, this, &UpdaterPanel::ConfirmRiskyOperation);
  connect(m_TaskModel, &TreeModel::updateDeviceListRequest, this, &UpdaterPanel::onRefreshBtnClicked);
  // Steps the indicator one frame per change of the console, so it moves while the tool prints and
  // stands still when the output stops.
  connect(m_ConsolePanel->editor(), &QPlainTextEdit::textChanged, m_LoadingMovie, &QMovie::jumpToNextFrame);
  connect(m_TaskModel, &TreeModel::ItemCountUpdated, this, &UpdaterPanel::showTaskList);
  connect(m_TaskModel, &TreeModel::OversizedFilesSkipped, this, [this](const QStringList& lines) {
    for (const QString& line : lines)
      append(QStringLiteral("WARN : File too large, skipped: ") + line);
  });
  connect(m_ConsolePanel->textSizeBox(), QOverload<int>::of(&QSpinBox::valueChanged), this,
          &UpdaterPanel::saveStartupOption);
}

// Called from the constructor and again on a language change, so it must stay repeatable.
// QT_TR_NOOP just marks the texts for the translators; the lookup is the tr() in the loops, which
// yields the language set at that moment.
void UpdaterPanel::retranslateUi() {
  const struct {
    QWidget* widget;
    const char* tip;
  } tips[] = {
      {m_RunAllBtn, QT_TR_NOOP("Run all firmware tasks")},
      {m_PublicRunAllBtn, QT_TR_NOOP("Run all firmware tasks")},
      {m_AddTaskBtn, QT_TR_NOOP("New Firmware task\nUse the most recent task as template")},
      {m_PublicAddBtn, QT_TR_NOOP("New Firmware task\nUse the most recent task as template")},
      {m_ReuseBtn, QT_TR_NOOP("Re-use Task")},
      {m_MoveUpBtn, QT_TR_NOOP("Move Up")},
      {m_MoveDownBtn, QT_TR_NOOP("Move Down")},
      {m_CopyPathsBtn, QT_TR_NOOP("Copy Path(s)")},
      {m_ExplorePathBtn, QT_TR_NOOP("Explorer Path")},
      {m_TaskI2CChkBx, QT_TR_NOOP("Use I2C interface for file task operations on Kintex UltraScale devices.\nThis is "
                                  "normally needed if the running firmware does not support SPI or\nif no firmware is "
                                  "currently available on the device.")},
      {m_RemoveBtn, QT_TR_NOOP("Remove Task(s)")},
      {m_ClearBtn, QT_TR_NOOP("Clear Firmware Tasks List")},
      {m_ToolPathBtn, QT_TR_NOOP("External tools path settings\nWhere ZYNUpdater is installed")},
      {m_RefreshBtn, QT_TR_NOOP("Refresh Device List")},
      {m_DeviceCmBx, QT_TR_NOOP("Select connected device from list")},
      {m_FPGACmBx, QT_TR_NOOP("Select FPGA index to operate on.\n(For multi FPGA devices such as V5 products only)")},
      {m_ListDetailBtn, QT_TR_NOOP("Refresh Device List with more details (SLOW)")},
      {m_IdentifyBtn,
       QT_TR_NOOP("Identify device by blinking LED\nThis also opens device interface and dump device info to log")},
      {m_MemLayoutBtn, QT_TR_NOOP("Show firmware memory layout (Kintex UltraScale Only)")},
      {m_SetCandidateBtn, QT_TR_NOOP("Set candidate image for fail-safe P*Ie devices.\n(Kintex UltraScale Only)")},
      {m_ConfirmCandidateBtn, QT_TR_NOOP("Confirm candidate image for P*Ie devices.\nA candidate must have been set "
                                         "first.\n(Kintex UltraScale Only)")},
      {m_ListImagesBtn, QT_TR_NOOP("List FPGA Images (Kintex UltraScale Only)")},
      {m_RebootBtn, QT_TR_NOOP("Boot to the chosen image index(Kintex UltraScale Only)\nPCIe\\PXIe devices will also "
                               "require host reboot!")},
      {m_SetDefaultBtn, QT_TR_NOOP("Set the chosen image index as default on startup (Kintex UltraScale Only)")},
      {m_EraseBtn, QT_TR_NOOP("Erase chosen image of chosen FPGA)")},
      {m_ImageCmBx, QT_TR_NOOP("Chose FPGA image index to set as default or to reboot into (Kintex UltraScale Only)")},
      {m_I2CChkBx, QT_TR_NOOP("Enable/Disable I2C if SPI communication is not available (Kintex UltraScale Only)")},
      {m_TestPrimaryBtn, QT_TR_NOOP("[Only available for V5 and V6 product]\nTest Primary firmware partition")},
      {m_TestSecondaryBtn, QT_TR_NOOP("[Only available for V5 and V6 product]\nTest Secondary firmware partition")},
      {m_RunExtAppBtn, QT_TR_NOOP("Run arbitary external application via its path")},
      {m_StopBtn, QT_TR_NOOP("Abort current file task operation")},
  };
  for (const auto& tip : tips)
    tip.widget->setToolTip(tr(tip.tip));
  const struct {
    QAction* action;
    const char* text;
  } texts[] = {{m_RunThisAct, QT_TR_NOOP("Run This Task")},  {m_ReuseAct, QT_TR_NOOP("Re-use Task")},
               {m_MoveUpAct, QT_TR_NOOP("Move Up")},         {m_MoveDownAct, QT_TR_NOOP("Move Down")},
               {m_CopyPathsAct, QT_TR_NOOP("Copy Path(s)")}, {m_ExplorePathAct, QT_TR_NOOP("Explorer Path")},
               {m_ClearAct, QT_TR_NOOP("Clear All Tasks")},  {m_RemoveAct, QT_TR_NOOP("Remove Task(s)")}};
  for (const auto& text : texts)
    text.action->setText(tr(text.text));
  m_TaskListLabel->setText(tr(" File Tasks:"));
  m_ConsolePanel->setTitleText(QStringLiteral(" ") + m_ConsolePanel->objectName() + tr(" Output: "));
  const int last = m_TaskModel->rowCount() - 1;
  if (last >= 0)
    m_TaskModel->setData(m_TaskModel->index(last, 1), tr("Recent File Tasks"), Qt::DisplayRole);
}

void UpdaterPanel::loadStartupOption() {
  ProgramSettings settings;
  settings.beginGroup(QStringLiteral("UpdaterConsoleStartupOption"));
  const int size = settings.value(QStringLiteral("OutputTextSize"), 8).toInt();
  QSpinBox* spin = m_ConsolePanel->textSizeBox();
  // saveStartupOption is already connected to this box, so an unblocked setValue would write the
  // setting again while it is being loaded. As nobody is told of the value, the font is set here
  // by hand.
  spin->blockSignals(true);
  spin->setValue(size);
  QFont font = m_ConsolePanel->editor()->font();
  font.setPointSize(spin->value());
  m_ConsolePanel->editor()->setFont(font);
  spin->blockSignals(false);
}

// Stores the size the editor's font has, not the number the signal carries, so the font must
// already have its new size when this slot runs.
void UpdaterPanel::saveStartupOption() {
  ProgramSettings settings;
  settings.beginGroup(QStringLiteral("UpdaterConsoleStartupOption"));
  settings.setValue(QStringLiteral("OutputTextSize"), m_ConsolePanel->editor()->font().pointSize());
}

void UpdaterPanel::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange)
    retranslateUi();
  QWidget::changeEvent(event);
}

// Hands the dropped data to the model as if it had fallen just above the row of recent tasks: with
// 4 rows it goes in at row 3. An empty model takes it at row 0.
void UpdaterPanel::redirectDrop(const QMimeData* data) {
  const int rows = m_TaskModel->rowCount();
  m_TaskModel->dropMimeData(data, Qt::CopyAction, rows >= 1 ? rows - 1 : 0, 0, QModelIndex());
}

// The view owns a widget set on an index and deletes it when another, or null, replaces it, so no
// pointer to the label is kept. The movie belongs to the panel and outlives the labels. The run
// button stays disabled until hideRunningIndicator.
void UpdaterPanel::showRunningIndicator(const QPersistentModelIndex& index) {
  m_RunAllBtn->setEnabled(false);
  auto* label = new QLabel();
  label->setContentsMargins(10, 0, 0, 0);
  label->setFixedWidth(55);
  label->setMovie(m_LoadingMovie);
  m_TaskView->setIndexWidget(index, label);
  m_TaskModel->ResizeColumns();
}

void UpdaterPanel::hideRunningIndicator(const QPersistentModelIndex& index) {
  m_RunAllBtn->setEnabled(true);
  if (index.isValid())
    m_TaskView->setIndexWidget(index, nullptr);
}

// Empty arguments are left out of the printed line though the process still gets them. The list is
// kept so that prepareConsoleRun can name the running command when a second one is refused.
void UpdaterPanel::echoCommand(const QStringList& arguments) {
  QString line = QStringLiteral("\nRunning .../") + m_ToolName;
  for (const QString& argument : arguments)
    if (!argument.isEmpty())
      line += QLatin1Char(' ') + argument;
  append(line + QLatin1Char('\n'));
  m_LastArguments = arguments;
}

// Works in two steps over the device column: entering a cell makes it current, and entering it
// again while it is current opens its editor. Rows below "Recent File Tasks" and rows that cannot
// be selected are made current but not edited.
void UpdaterPanel::onItemCellMouseOver(QModelIndex index) {
  if (index.column() != 3)
    return;
  if (index == m_TaskView->currentIndex() && index.model() != nullptr && !index.parent().isValid() &&
      (index.model()->flags(index) & Qt::ItemIsSelectable))
    m_TaskView->edit(index);
  else
    m_TaskView->setCurrentIndex(index);
}

void UpdaterPanel::onIndexExpanded(QModelIndex) { m_TaskModel->ResizeColumns(); }

// The dock parts join with the main window; without one there is nothing.
static void showDockOf(QWidget* start) {
  for (QWidget* w = start->parentWidget(); w != nullptr; w = w->parentWidget()) {
    if (auto* dock = qobject_cast<QDockWidget*>(w)) {
      if (!dock->isVisible()) {
        dock->show();
        dock->raise();
      }
      return;
    }
  }
}

void UpdaterPanel::showTaskList() { showDockOf(this); }
void UpdaterPanel::showUpdaterEditor() { showDockOf(m_ConsolePanel); }

void UpdaterPanel::CPStateChanged(QProcess::ProcessState newState) {
  if (newState == QProcess::Running)
    setPanelBusy(this, m_ConsolePanel->editor(), true);
  else if (newState == QProcess::NotRunning)
    setPanelBusy(this, m_ConsolePanel->editor(), false);
}

// ---------------------------------------------------------------- tools ---

QString UpdaterPanel::findExternalTool(const QString& installedPath) {
  // The file name of the wanted path is first looked for beside the application, and a match there
  // wins over the path itself: for "/usr/bin/zynupdater" the first candidate is "zynupdater" in
  // the application's folder. An empty path means the one in the settings box.
  const QString installed = installedPath.isEmpty() ? m_UpdaterPathCmBx->currentText() : installedPath;
  m_ToolName = QFileInfo(installed).fileName();
  const QFileInfo local(QCoreApplication::applicationDirPath() + QLatin1Char('/') + m_ToolName);
  const QFileInfo typed(installed);
  QString result;
  // An empty name, as from a path that ends in '/', would turn the first candidate into the
  // application's folder itself; the name and isDir tests both keep that out.
  if (!m_ToolName.isEmpty() && local.exists() && !local.isDir()) {
    result = local.absoluteFilePath();
    // m_ToolPath still holds the tool of the last run here, since the caller assigns the result
    // afterwards; so the note is printed when the tool changes and not with each run.
    if (result != m_ToolPath)
      append(QStringLiteral("NOTE : Using local ") + m_ToolName + QStringLiteral(": %1\n\n").arg(result));
  } else if (!installed.isEmpty() && typed.exists() && !typed.isDir()) {
    result = typed.absoluteFilePath();
    if (result != m_ToolPath)
      append(QStringLiteral("NOTE : Using installed ") + m_ToolName + QStringLiteral(": %1\n\n").arg(result));
  } else {
    append(QStringLiteral("ERROR: No local or installed external application \"") + m_ToolName +
           QStringLiteral("\" found! Please verify external tools path settings!\n"));
    append(QStringLiteral("ERROR: Tried %1 and %2.\n").arg(local.absoluteFilePath(), typed.absoluteFilePath()));
  }
  return result;
}

// The gate before a start: it shows the console, gives it a log path, finds the tool and refuses
// when the process is busy. On true, m_ToolPath and m_ToolName name the tool to run; on false, the
// reason has been printed.
bool UpdaterPanel::prepareConsoleRun(EditorPanel* panel, const QString& tool) {
  if (panel == nullptr)
    panel = m_ConsolePanel;
  showUpdaterEditor();
  Editor* editor = panel->editor();
  // A console that already has a file keeps it, so the name with its time stamp is made once and
  // later runs go on with the same log.
  if (editor->filePath().isEmpty()) {
    const QString name = QStringLiteral("zynupdater_") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-hh.mm.ss.zzz")) +
                         QStringLiteral(".krv");
    bool writable;
    {
      // A real file is opened to learn whether the current folder can be written to. Its
      // destructor removes it at the end of the inner block; the log itself gets the name as built
      // above, without a temporary suffix.
      QTemporaryFile probe(name);
      writable = probe.open();
    }
    if (writable) {
      editor->setFilePath(QDir::current().absoluteFilePath(name));
    } else {
      QString folder, reason;
      if (!ensurePerUserFolder(&folder, &reason)) {
        append(perUserFolderError(folder, reason));
        return false;
      }
      editor->setFilePath(folder + name);
    }
  }
  m_ToolPath = findExternalTool(tool);
  if (m_ToolPath.isEmpty()) {
    append(QStringLiteral("ERROR: File does not exist! (") + m_ToolName + QStringLiteral(")\n"));
    return false;
  }
  if (panel->editor()->process()->state() != QProcess::NotRunning) {
    append(QStringLiteral("\nWARN : Currently busy running command:"));
    echoCommand(m_LastArguments);
    return false;
  }
  return true;
}

// The kind is queued before the start, because a program that cannot be started is reported
// through onProcessError, and the queue is what tells which buttons to free.
void UpdaterPanel::startCommand(int kind, const QStringList& arguments, const QString& program) {
  m_PendingCommands.append(kind);
  process()->start(program, arguments, QIODevice::ReadWrite);
}

void UpdaterPanel::onProcessError(QProcess::ProcessError error) {
  if (error != QProcess::FailedToStart)
    return;
  // No completion follows a program that never ran: free its buttons now.
  append(QStringLiteral("ERROR: Could not start %1: %2\n").arg(process()->program(), process()->errorString()));
  onStopBtnClicked();
}

// ---------------------------------------------------------------- tasks ---

// A task whose Device cell names no board ("Chose Device", a placeholder)
// would address device 0: it is refused before anything runs.
bool UpdaterPanel::taskNamesDevice(int row) {
  const QString device = m_TaskModel->index(row, 3).data(Qt::DisplayRole).toString();
  // A number of 0 means that the text names no board. Callers return on false before they start a
  // process or mark the row, so there is nothing to undo.
  if (DeviceNumberOf(device) != 0)
    return true;
  showUpdaterEditor();
  append(QStringLiteral("ERROR: No device is chosen for the task of %1 (Device: \"%2\"). Choose its board in the "
                        "Device column; nothing was run.\n")
             .arg(m_TaskModel->index(row, 1).data(Qt::EditRole).toString(), device));
  return false;
}

// Decides from the macro what a task runs. The cell's edit role holds the command template, its
// display role the macro's name; the template's first word must be "ZYNUpdater" for anything to
// start. That word is a mark, not a path: the program comes from the settings box.
void UpdaterPanel::runToolForTask(int row) {
  if (!taskNamesDevice(row))
    return;
  const QModelIndex macro = m_TaskModel->index(row, 2);
  QString templ = macro.data(Qt::EditRole).toString();
  // A task whose macro was never chosen does what a new task is for: the
  // firmware update of its board's kind.
  if (templ.isEmpty() && macro.data(Qt::DisplayRole).toString() == TreeModel::tr("Choose Macro")) {
    const QString device = m_TaskModel->index(row, 3).data(Qt::DisplayRole).toString();
    // A device text with ZYN5, ZYN6, ZADIZ or ZYN4 in it gets the first macro, others the second.
    // In this comparison without case a ZYN21 board counts among the others.
    const QString name = QLatin1String(namesCurrentGenModel(device, Qt::CaseInsensitive)
                                           ? "Update ZYN5/ZYN6/ZYN4X Image 0"
                                           : "Erase & Update V5/V6/ZYN21/ZYN19");
    m_TaskModel->SetTaskMacro(macro, name);
    templ = macro.data(Qt::EditRole).toString();
    append(QStringLiteral("INFO : No macro chosen, running \"%1\".\n").arg(name));
  }
  if (templ.isEmpty()) {
    append(QStringLiteral("WARN : Macro not set or custom macro used!\n"));
    templ = macro.data(Qt::DisplayRole).toString();
  }
  if (templ.trimmed().isEmpty()) {
    append(QStringLiteral("ERROR: No external tool specified in macro!\n"));
    return;
  }
  const QStringList pieces = templ.split(QLatin1Char(' '));
  if (pieces.first() == QLatin1String("ZYNUpdater")) {
    if (prepareConsoleRun(nullptr, m_UpdaterPathCmBx->currentText()))
      runFirmwareTask(row);
    return;
  }
  // A command of the user's own is not run: say so rather than wait.
  prepareConsoleRun(nullptr, pieces.first());
  append(QStringLiteral("WARN : Custom command \"%1\" is not run: only ZYNUpdater macros are.\n").arg(templ));
}

void UpdaterPanel::runFirmwareTask(int row) { runFirmwareTask(row, nullptr); }

// The case flag also picks the list. Without case, as for firmware tasks, ZYN21 is not in it; with
// case, as for erasing, it is. So "ZYN21" gives false for the first and true for the second, and a
// caller must not change the flag merely to loosen the comparison.
bool UpdaterPanel::namesCurrentGenModel(const QString& text, Qt::CaseSensitivity cs) {
  static const char* const kTaskModels[] = {"ZYN5", "ZYN6", "ZADIZ", "ZYN4"};
  static const char* const kEraseModels[] = {"ZYN21", "ZYN5", "ZYN6", "ZADIZ", "ZYN4"};
  if (cs == Qt::CaseInsensitive) {
    for (const char* model : kTaskModels)
      if (namesModel(text, QLatin1String(model), cs))
        return true;
    return false;
  }
  for (const char* model : kEraseModels)
    if (namesModel(text, QLatin1String(model), cs))
      return true;
  return false;
}

// Turns a task row into an argument list and starts it. The steps before the row is disabled may
// still return and leave it untouched; from there on it is marked as running, and failRunningTask
// or a finished run must clear that.
void UpdaterPanel::runFirmwareTask(int row, EditorPanel* Panel) {
  if (!taskNamesDevice(row))
    return;
  if (Panel == nullptr)
    Panel = m_ConsolePanel;
  // Rows can be moved, added or removed while the tool runs, so the task is kept as a persistent
  // index that follows its row.
  const QPersistentModelIndex task(m_TaskModel->index(row, 0));
  const QModelIndex file = m_TaskModel->index(row, 1), macro = m_TaskModel->index(row, 2),
                    device = m_TaskModel->index(row, 3);
  const QString path = file.data(Qt::DisplayRole).toString();
  const QString fileName = file.data(Qt::EditRole).toString();
  const QString deviceText = device.data(Qt::DisplayRole).toString();
  // The number zynupdater printed for the board, not its place in the file.
  const unsigned deviceNumber = DeviceNumberOf(deviceText);
  QString templ = macro.data(Qt::EditRole).toString();
  if (templ.isEmpty())
    templ = macro.data(Qt::DisplayRole).toString();
  const QString macroName = macro.data(Qt::DisplayRole).toString();
  // A template with no '-' has no option words and counts as the legacy syntax. The difference
  // comes back at the end: a new-style task succeeds with exit 0, a legacy one with anything but
  // 255.
  const bool legacy = !templ.contains(QLatin1Char('-'));
  QString description, version;
  const bool bundle = fileName.endsWith(QLatin1String(".mmcs"), Qt::CaseInsensitive) ||
                      fileName.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive);
  if (namesCurrentGenModel(deviceText, Qt::CaseInsensitive) || namesCurrentGenModel(macroName, Qt::CaseInsensitive)) {
    // Description and version are taken from the file name, except for templates with --fpga=2 or
    // --sysman and for .mmcs and .zip bundles. If either is empty, as after a cancelled question,
    // the task ends here.
    if (!templ.contains(QLatin1String("--fpga=2"), Qt::CaseInsensitive) &&
        !templ.contains(QLatin1String("--sysman"), Qt::CaseInsensitive) && !bundle) {
      const QStringList parsed = parseFirmwareFileName(fileName);
      description = parsed.value(0);
      version = parsed.value(1);
      if (description.isEmpty() || version.isEmpty()) {
        append(QStringLiteral("ERROR: Invalid image description or version. Aborting!\n"));
        return;
      }
    }
    if (m_TaskI2CChkBx->isChecked())
      templ += QStringLiteral(" --if=i2c");
    // A bundle gets no description or version options. They are removed with the space before them
    // first, since the split below would make an empty argument of a doubled space; the second
    // replace catches them where no space precedes.
    if (bundle)
      templ.replace(QStringLiteral(" --imagedescr %descr --imagerev %ver"), QString())
          .replace(QStringLiteral("--imagedescr %descr --imagerev %ver"), QString());
  }
  QStringList pieces = templ.trimmed().split(QLatin1Char(' '));
  // The first word is the mark "ZYNUpdater"; the program to start is m_ToolPath, so the word is no
  // argument.
  pieces.removeFirst();
  QStringList arguments;
  // The values go in after the split, so a path with spaces stays one argument: "-d%dv" on board 3
  // becomes "-d3", and "%fp" the whole path. A word gets one kind of mark filled, the first that
  // matches.
  for (QString piece : qAsConst(pieces)) {
    if (piece.contains(QLatin1String("%dv")))
      piece.replace(QLatin1String("%dv"), QString::number(deviceNumber));
    else if (piece.contains(QLatin1String("%fp")))
      piece.replace(QLatin1String("%fp"), path);
    else if (piece.contains(QLatin1String("%descr")))
      piece.replace(QLatin1String("%descr"), description);
    else if (piece.contains(QLatin1String("%ver")))
      piece.replace(QLatin1String("%ver"), version);
    arguments << piece;
  }
  if (TreeItem* item = m_TaskModel->itemAt(task))
    item->setEnabled(false);
  showRunningIndicator(task);
  m_RunningTasks.append(task);
  if (Panel != m_ConsolePanel) {
    echoCommand(arguments);
    m_PendingCommands.append(legacy ? LegacyFirmwareTask : FirmwareTask);
    Panel->editor()->process()->start(m_ToolPath, arguments, QIODevice::ReadWrite);
    return;
  }
  startChecked(legacy ? LegacyFirmwareTask : FirmwareTask, arguments, deviceText);
}

// -------------------------------------------------- the board's identity ---

// Each device line of the file by its text: the board's serial where the
// listing printed one, else the line itself (model and interface).
QMap<QString, QString> UpdaterPanel::identities(const QString& listing) const {
  // Two sources are joined by the device number: the file gives the device lines, the printed
  // listing the serials. For board 3 with serial A1 the line maps to "S/N A1". A line without a
  // number is left out.
  const QMap<unsigned, QString> serials = ParseSerials(listing);
  QMap<QString, QString> all;
  for (const QString& line : ReadDeviceList(deviceListPath())) {
    const unsigned number = DeviceNumberOf(line);
    if (number != 0)
      all.insert(line, serials.contains(number) ? QStringLiteral("S/N ") + serials.value(number) : line);
  }
  return all;
}

// A write starts only once a fresh listing shows that its number still
// names the board the user chose: a reboot, a re-plug or an added board
// renumbers the boards.
bool UpdaterPanel::startChecked(int kind, const QStringList& arguments, const QString& deviceText) {
  // The identity is the one learned at the last refresh. A text that was not in that list gives an
  // empty one, which finishCheck refuses, so a write with no board chosen ends there.
  m_PendingWrite = PendingWrite{kind, arguments, deviceText.simplified(), m_Identities.value(deviceText.simplified())};
  const QStringList listing{QStringLiteral("--list-detailed")};
  echoCommand(listing);
  m_Collecting = true;
  m_Listing.clear();
  startCommand(VerifyDevice, listing, m_ToolPath);
  return true;
}

// Ends the check begun by startChecked, either with the listing complete or because it was
// stopped. It starts the waiting write if the same text still leads to the same identity, and
// otherwise frees what the write had taken.
void UpdaterPanel::finishCheck(bool stopped) {
  // Copied and cleared first, so a later call cannot start the write a second time. A negative
  // kind means that none is waiting.
  const PendingWrite write = m_PendingWrite;
  m_PendingWrite = PendingWrite();
  m_Collecting = false;
  if (write.kind < 0)
    return;
  if (!stopped) {
    const QString now = identities(m_Listing).value(write.deviceText);
    // An empty identity would equal the empty result for an unlisted device, so it must be ruled
    // out on its own.
    if (!write.identity.isEmpty() && now == write.identity) {
      echoCommand(write.arguments);
      startCommand(write.kind, write.arguments, m_ToolPath);
      return;
    }
    const unsigned number = DeviceNumberOf(write.deviceText);
    append(QStringLiteral("ERROR: Device %1 is no longer the board chosen (%2). Refresh the device list.\n")
               .arg(number)
               .arg(write.identity.isEmpty() ? QStringLiteral("S/N unknown") : write.identity));
  }
  if (write.kind == FirmwareTask || write.kind == LegacyFirmwareTask) {
    failRunningTask();
    return;
  }
  undoBusyState(write.kind, stopped);
}

// Builds {description, version} from the parts between underscores. "ZYN560_10GS_FW2_r1234.mcs"
// gives the model ZYN560, the variant 10GS and the option FW2, joined to "ZYN560-10GS-FW2", and
// the version 1234. A part is tested as model, option, variant and version in that order and
// counts for the first that fits; a later part of the same kind replaces an earlier one.
QStringList UpdaterPanel::parseFirmwareFileName(const QString& FileName) {
  static const char* const kVariants[] = {"5GS", "10GS", "1CH", "2CH", "2X", "4X", "8A", "8C"};
  QString model, option, variant, version;
  for (const QString& piece : FileName.split(QLatin1Char('_'))) {
    auto has = [&piece](const char* part) { return piece.contains(QLatin1String(part), Qt::CaseInsensitive); };
    if (has("ZYN")) {
      model = piece;
    } else if (has("FW")) {
      option = piece;
    } else if (std::any_of(std::begin(kVariants), std::end(kVariants), has)) {
      variant = piece;
    } else if (piece.contains(QLatin1Char('r')) &&
               (piece.contains(QLatin1String(".mcs")) || piece.contains(QLatin1String(".mmcs")) ||
                piece.contains(QLatin1String(".zip")))) {
      // Cuts the extension, 5 characters for ".mmcs" and 4 for the others, then the leading
      // character: "r1234.mcs" is 9 long, left(5) is "r1234" and mid(1) is "1234".
      version = piece.left(piece.size() - (piece.contains(QLatin1String(".mmcs")) ? 5 : 4)).mid(1);
    }
  }
  QString description = model;
  if (!variant.isEmpty())
    description += QLatin1Char('-') + variant;
  if (!option.isEmpty())
    description += QLatin1Char('-') + option;
  auto ask = [this](const QString& title, const QString& label) {
    return QInputDialog::getText(this, title, label, QLineEdit::Normal, QString(), nullptr,
                                 Qt::WindowTitleHint | Qt::Dialog);
  };
  // Fewer than 3 characters counts as not found. Both ways hold the description to 16 characters.
  // A cancelled question gives an empty one, and then the version is not asked for, since the
  // caller gives up anyway.
  if (description.size() < 3)
    description = ask(tr("Firmware description required!"),
                      tr("Could not extract firmware description from file name!\nPlease set a Firmware Description "
                         "to continue!\n\nFirmware Description (capped to max 16 characters)"))
                      .left(16);
  else
    description = description.left(16);
  if (version.isEmpty() && !description.isEmpty())
    version = ask(tr("Firmware version required!"),
                  tr("Could not extract firmware version from file name!\nPlease set a Firmware version to "
                     "continue!\n\nFirmware Version (32-bit unsigned number)"));
  return {description, version};
}

void UpdaterPanel::resetPublicRunAllBtn() {
  m_PublicRunAllBtn->setIcon(QIcon(QStringLiteral("://Images/running_greenblue.png")));
  m_PublicRunAllBtn->setEnabled(true);
  m_PublicRunAllBtn->blockSignals(false);
}

void UpdaterPanel::onRunAllBtnClicked() {
  m_RunAllBtn->setFocus();
  showTaskList();
  // The row of recent tasks counts too, so 1 means an empty task list.
  if (m_TaskModel->rowCount() <= 1) {
    append(QStringLiteral("WARN : No firmware tasks to run!\n"));
    return;
  }
  m_RunAllActive = true;
  onRunItemRowTriggered(-1);
}

void UpdaterPanel::onRunItemRowTriggered(int row, EditorPanel*) { onRunItemRowTriggered(row); }

void UpdaterPanel::onRunItemRowTriggered(int row) {
  // Row -1 is run-all's own start: always the first row.
  if (row < 0)
    row = 0;
  else
    m_RunAllActive = false;
  // runToolForTask returns nothing, so growth of the queue is what tells a start from a refusal.
  // The running state is read before the call, as a start would change it.
  const int pending = m_PendingCommands.size();
  const bool wasRunning = process()->state() != QProcess::NotRunning;
  runToolForTask(row);
  if (m_PendingCommands.size() == pending && !wasRunning) {
    // Nothing started: leave the button as it was.
    m_RunAllActive = false;
    return;
  }
  if (wasRunning)
    return;
  m_PublicRunAllBtn->setIcon(QIcon(QStringLiteral("://Images/running_black.png")));
  m_PublicRunAllBtn->setEnabled(false);
  m_PublicRunAllBtn->blockSignals(true);
}

void UpdaterPanel::onRunThisItemTriggered() {
  QModelIndexList rows;
  // Children of the recent row can be selected as well, but only top-level rows are tasks. With
  // none or more than one of them selected, nothing runs.
  for (const QModelIndex& index : m_TaskView->selectionModel()->selectedRows(0))
    if (!index.parent().isValid())
      rows << index;
  if (rows.size() == 1)
    onRunItemRowTriggered(rows.first().row());
}

// Takes the oldest running task off the list and makes its row usable again in place, so it can be
// run once more. It also ends a run of all tasks. The buttons are reset even when no task was on
// the list.
void UpdaterPanel::failRunningTask() {
  const QPersistentModelIndex task = m_RunningTasks.isEmpty() ? QPersistentModelIndex() : m_RunningTasks.takeFirst();
  hideRunningIndicator(task);
  if (TreeItem* item = m_TaskModel->itemAt(task))
    item->setEnabled(true);
  resetPublicRunAllBtn();
  m_RunAllActive = false;
}

// Judges how a run ended. In turn it handles a stop the user asked for, a crash, the checking and
// serial listings, the device commands, and last the firmware tasks. The first entry of
// m_PendingCommands tells which of these has ended, so it must belong to the process that
// finished.
void UpdaterPanel::onZYNUpdaterfinished(int exitCode, QProcess::ExitStatus exitStatus) {
  // Copied and reset at once, so that a command started further down begins with no stop pending.
  const bool stopped = m_StopRequested, killed = m_StopKilled;
  m_StopRequested = m_StopKilled = false;
  m_StopTimer->stop();
  // After a crash exit Qt keeps the signal's number as the exit code.
  const int signal = exitStatus == QProcess::CrashExit ? exitCode : 0;
  // A stop the user asked for is no crash: the updater catches the request
  // while it writes and says what it left (a normal exit), or it ends on
  // the signal it was sent, SIGTERM, or on SIGKILL once the bound ran out
  // (said then). Any other signal is a crash, whenever it comes.
  if (stopped && (signal == 0 || signal == SIGTERM || (killed && signal == SIGKILL))) {
    if (signal == SIGTERM)
      appendLine(QStringLiteral("INFO : %1 stopped.\n").arg(m_ToolName));
    // A task that ended whole before the request took is finished; nothing
    // else follows a stop.
    const int kind = m_PendingCommands.value(0, -1);
    // If this holds, the code goes on below and records the task like any other. The next task is
    // still not started, as the stop has cleared m_RunAllActive.
    const bool finished =
        exitStatus == QProcess::NormalExit &&
        (kind == FirmwareTask ? exitCode == 0 : kind == LegacyFirmwareTask && exitCode != kLegacyFailedStatus);
    if (!finished) {
      m_LastRunCut = true;
      undoPendingCommands();
      return;
    }
  }
  if (exitStatus == QProcess::CrashExit) {
    m_LastRunCut = true;
    const QString last = lastOutputLines(8);
    append(QStringLiteral("\nERROR: %1 has crashed! Possible cause: libusb not installed or user abort?\n")
               .arg(m_ToolName));
    const QString how =
        signal > 0 ? QStringLiteral("on signal %1 (%2)").arg(signal).arg(QString::fromLocal8Bit(strsignal(signal)))
                   : QStringLiteral("abnormally");
    appendLine(QStringLiteral("ERROR: %1 ended %2%3\n")
                   .arg(m_ToolName, how,
                        last.isEmpty() ? QStringLiteral("; it printed nothing.")
                                       : QStringLiteral("; its last lines:\n") + last));
    process()->kill();
    onStopBtnClicked();
    m_PendingCommands.clear();
    return;
  }
  if (m_PendingCommands.isEmpty())
    return;
  const int kind = m_PendingCommands.takeFirst();
  if (kind == VerifyDevice) {
    finishCheck(false);
    return;
  }
  if (kind == ListSerials) {
    // The second half of a refresh: identities with the serials replace those from the plain list.
    // The button undone is that of ListDevices, which stayed blocked through both halves.
    m_Collecting = false;
    m_Identities = identities(m_Listing);
    undoBusyState(ListDevices, false);
    return;
  }
  if (kind != FirmwareTask && kind != LegacyFirmwareTask) {
    if (const DeviceCommand* command = commandOf(kind); command != nullptr && command->listing) {
      const QString listing = m_Listing;
      m_Collecting = false;
      readDeviceList(exitCode);
      m_Identities = identities(listing);
      // A refresh goes on to learn each board's serial.
      if (kind == ListDevices && exitCode >= 0 && m_NofDevices > 0) {
        const QStringList detailed{QStringLiteral("--list-detailed")};
        echoCommand(detailed);
        m_Collecting = true;
        m_Listing.clear();
        startCommand(ListSerials, detailed, m_ToolPath);
        return;
      }
    }
    undoBusyState(kind, false);
    return;
  }
  const bool success = kind == FirmwareTask ? exitCode == 0 : exitCode >= 0 && exitCode != kLegacyFailedStatus;
  if (!success) {
    // Both are read ahead, because failRunningTask takes the task off the list and clears
    // m_RunAllActive.
    const bool runningAll = m_RunAllActive;
    const QPersistentModelIndex failed = m_RunningTasks.value(0);
    failRunningTask();
    m_PendingCommands.clear();
    if (runningAll)
      sayTasksNotRun(failed);
    return;
  }
  const QPersistentModelIndex task = m_RunningTasks.isEmpty() ? QPersistentModelIndex() : m_RunningTasks.takeFirst();
  appendLine(QStringLiteral("INFO : Update Task Finished!\n"));
  // The row is asked from the index now, as it may have moved since the start. The call removes
  // the row, after which the index is invalid.
  if (task.isValid())
    recordFinishedTask(task.row());
  // The finished row is gone, so a run of all tasks goes on by starting row 0 again: with tasks A
  // and B, the end of A makes B row 0. If that start is refused, the queue stays empty and the
  // buttons are reset below.
  if (m_TaskModel->rowCount() > 1 && m_RunAllActive) {
    onRunAllBtnClicked();
    if (!m_PendingCommands.isEmpty())
      return;
  }
  hideRunningIndicator(task);
  resetPublicRunAllBtn();
}

// A run of all tasks ends at a task that failed or was declined: the tasks
// after it are named, so none is thought written.
void UpdaterPanel::sayTasksNotRun(const QPersistentModelIndex& failed) {
  QStringList names;
  // The last row holds the recent tasks. A file alone does not tell two
  // tasks on one file apart: each is named by its number, file, macro and
  // board.
  auto cell = [this](int row, int column) { return m_TaskModel->index(row, column).data(Qt::DisplayRole).toString(); };
  for (int row = 0; row + 1 < m_TaskModel->rowCount(); ++row)
    if (row != failed.row())
      names << QStringLiteral("task %1 (%2, %3, %4)")
                   .arg(cell(row, 0), QFileInfo(cell(row, 1)).fileName(), cell(row, 2), cell(row, 3));
  if (!names.isEmpty())
    appendLine(QStringLiteral("WARN : Running all tasks ended at a task that did not finish; not run: %1.\n")
                   .arg(names.join(QStringLiteral(", "))));
}

// Moves a finished task into the recent tasks, both in the settings and in the view. The upload
// time goes into the row first, as the copy further down takes it from there, and the row is
// removed last, because the steps before still read it by its number.
void UpdaterPanel::recordFinishedTask(int row) {
  const QString form = QStringLiteral("dd MMM yyyy hh:mm:ss");
  const QString now = QLocale::c().toString(QDateTime::currentDateTime(), form);
  m_TaskModel->setData(m_TaskModel->index(row, 6), now, Qt::DisplayRole);
  auto text = [this, row](int column) { return m_TaskModel->index(row, column).data(Qt::DisplayRole); };
  const QString path = text(1).toString();
  const QVariant modifiedCell = text(5);
  // The cell may hold a date or a text. A date is written in the C locale, like the upload time,
  // so the stored form does not change with the user's language.
  QString modified =
      modifiedCell.type() == QVariant::DateTime ? QLocale::c().toString(modifiedCell.toDateTime(), form) : QString();
  if (modified.isEmpty())
    modified = modifiedCell.toString();
  const QStringList values = {path, text(2).toString(), text(3).toString(), text(4).toString(), modified, now};
  static const char* const kKeys[] = {"RecentMCSPaths", "RecentMacros",   "RecentDevices",
                                      "RecentFileSize", "RecentFileDate", "RecentFileUploadDate"};
  ProgramSettings settings;
  settings.beginGroup(QStringLiteral("RecentFiles"));
  QVector<QStringList> lists;
  for (const char* key : kKeys)
    lists << settings.value(QLatin1String(key)).toStringList();
  // A copy, since the loop removes entries from lists[0] as well. It runs from the end so that a
  // removal does not shift the indexes still to come: with {A, B, A} and path A it removes 2, then
  // 0, leaving {B}. A list too short to have that index is left alone.
  const QStringList paths = lists[0];
  for (int i = paths.size() - 1; i >= 0; --i)
    if (paths.at(i) == path)
      for (QStringList& list : lists)
        if (i < list.size())
          list.removeAt(i);
  for (int k = 0; k < lists.size(); ++k) {
    lists[k].prepend(values.at(k));
    settings.setValue(QLatin1String(kKeys[k]), lists[k]);
  }
  QStringList recent = settings.value(QStringLiteral("RecentFilePaths")).toStringList();
  recent.removeAll(path);
  recent.prepend(path);
  while (recent.size() > 8)
    recent.removeLast();
  settings.setValue(QStringLiteral("RecentFilePaths"), recent);

  const QModelIndex recentRow = m_TaskModel->index(m_TaskModel->rowCount() - 1, 0);
  m_TaskView->expand(recentRow);
  // An older entry for the same file goes, so the file stands once among the recent tasks. The
  // loop runs backwards because removing a child moves those after it.
  for (int child = m_TaskModel->rowCount(recentRow) - 1; child >= 0; --child)
    if (m_TaskModel->index(child, 1, recentRow).data(Qt::DisplayRole).toString() == path)
      m_TaskModel->RemoveTaskRows(child, 1, recentRow);
  // The first child has to exist before CopyRow can fill it. Inserting below the recent row leaves
  // the top-level numbers alone, so row still names the finished task.
  m_TaskModel->InsertTaskRows(0, 1, recentRow);
  m_TaskModel->CopyRow(row, QModelIndex(), 0, recentRow);
  m_TaskModel->RemoveTaskRows(row, 1, QModelIndex());
}

// Gives back what the start of a command took. The listings without a button of their own are led
// elsewhere: VerifyDevice to the write that waits on it, ListSerials to the refresh button.
// Firmware tasks release their row instead.
void UpdaterPanel::undoBusyState(int kind, bool stopped) {
  if (kind == VerifyDevice) {
    finishCheck(true);
    return;
  }
  if (kind == ListSerials) {
    m_Collecting = false;
    kind = ListDevices;
  }
  if (kind == FirmwareTask || kind == LegacyFirmwareTask) {
    failRunningTask();
    return;
  }
  const DeviceCommand* command = commandOf(kind);
  if (command == nullptr)
    return;
  QToolButton* button = this->*command->button;
  const char* icon = stopped && command->stoppedIcon != nullptr ? command->stoppedIcon : command->idleIcon;
  if (icon != nullptr)
    button->setIcon(QIcon(QString::fromLatin1(icon)));
  // The choice of board may have changed while the command ran, so a device button comes back
  // enabled only with a board chosen; other buttons do so regardless.
  button->setEnabled(deviceChosen() || !isDeviceButton(button));
  setBlocked(button, false);
}

// A running updater is asked to stop and ends on its own (a write stops at
// its next whole page or block and says what it left); the busy states are
// undone when it has ended. Only a process that does not end within the
// bound is killed.
void UpdaterPanel::onStopBtnClicked() {
  // Cleared first and in both cases, or a task that still finishes would start the next.
  m_RunAllActive = false;
  if (process()->state() == QProcess::NotRunning) {
    undoPendingCommands();
    return;
  }
  if (m_StopRequested)
    return;
  // Set before terminate(), because the finish handler tells a wanted SIGTERM from a crash by it.
  // While it is set, another press does nothing.
  m_StopRequested = true;
  m_StopAskedAt = QDateTime::currentDateTime();
  appendLine(QStringLiteral("INFO : Stopping %1...\n").arg(m_ToolName));
  process()->terminate();
  m_StopTimer->start();
  emit stopAsked();
}

// Collects from the end, skipping blank lines, and prepends so that the lines keep their order.
// Fewer are returned when the tail is short, and an empty text when nothing was printed.
QString UpdaterPanel::lastOutputLines(int count) const {
  QStringList lines;
  const QStringList all = m_RunTail.split(QLatin1Char('\n'));
  for (int i = all.size() - 1; i >= 0 && lines.size() < count; --i)
    if (!all.at(i).trimmed().isEmpty())
      lines.prepend(all.at(i));
  return lines.join(QLatin1Char('\n'));
}

QString UpdaterPanel::stopConsequence() const {
  // The first pending kind is what runs now; -1 stands for an empty queue and gets the stronger
  // warning, as do firmware tasks and erasing. During the check before a write the kind is
  // VerifyDevice, so the milder text is given.
  const int kind = m_PendingCommands.value(0, -1);
  if (kind == FirmwareTask || kind == LegacyFirmwareTask || kind == EraseImage || kind == -1)
    return tr("Stopped now, it ends at the page or block it is at: the flash image it writes or erases may be "
              "left partly written and not boot until it is written again. The window waits for it to say what "
              "it left and how to restore it, shows that, and keeps the console log.");
  return tr("Stopped now, it ends at the step it is at; the window waits for it to end.");
}

void UpdaterPanel::onStopTimeout() {
  if (!m_StopRequested || process()->state() == QProcess::NotRunning)
    return;
  // Set before kill(), so that the finish handler takes the SIGKILL for the end of this stop and
  // not for a crash.
  m_StopKilled = true;
  appendLine(QStringLiteral("ERROR: %1 did not stop within %2 s and was killed; what it was writing may be cut.\n")
                 .arg(m_ToolName)
                 .arg(m_StopTimer->interval() / 1000));
  process()->kill();
}

void UpdaterPanel::undoPendingCommands() {
  const QVector<int> pending = m_PendingCommands;
  m_PendingCommands.clear();
  for (int kind : pending)
    undoBusyState(kind, true);
  m_RunAllActive = false;
}

void UpdaterPanel::ConfirmRiskyOperation(QString message) {
  const auto answer =
      QMessageBox::warning(this, tr("Risky Firmware Operation"), message, QMessageBox::Yes | QMessageBox::No);
  // Any answer but Yes, closing the box included, is sent as "n". The tool is waiting on its input
  // for the line, so something must be written in either case.
  const char* typed = answer == QMessageBox::Yes ? "y\n" : "n\n";
  process()->write(typed);
  // As a terminal echoes it: the prompt's "> " shows the answer given.
  append(QString::fromLatin1(typed));
}

// ------------------------------------------------------ device commands ---

QString UpdaterPanel::deviceListPath() { return perUserFolder() + QStringLiteral("ZYNDevices.txt"); }

// 0 stands for no board: it is returned when none is listed, and DeviceNumberOf gives it for a
// text that names none, such as "Chose Device".
unsigned UpdaterPanel::selectedDeviceNumber() const {
  return m_NofDevices > 0 ? DeviceNumberOf(m_DeviceCmBx->currentText()) : 0u;
}

QString UpdaterPanel::deviceArgument() const { return QStringLiteral("-d%1").arg(selectedDeviceNumber()); }

void UpdaterPanel::startDeviceCommand(int kind) {
  const DeviceCommand* command = commandOf(kind);
  if (command == nullptr || !prepareConsoleRun(nullptr, QString()))
    return;
  QStringList arguments;
  // Once a device text has been handled, entry 0 of the box is the heading "Image", so the image
  // number is the index less one: index 1 gives image 0.
  const QString image = QString::number(m_ImageCmBx->currentIndex() - 1);
  const QString number = m_NofDevices > 0 ? QString::number(selectedDeviceNumber()) : QStringLiteral("0");
  // Marks are filled word by word, so a value cannot be split: with board 3 and image 1, "%dev
  // -i%img -b" becomes "-d3", "-i1" and "-b", and "%num:1" becomes "3:1".
  for (QString word : QString::fromLatin1(command->arguments).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    if (word == QLatin1String("%dev"))
      word = deviceArgument();
    else if (word == QLatin1String("%num:1"))
      word = m_NofDevices > 0 ? number + QStringLiteral(":1") : QStringLiteral("0:0");
    word.replace(QLatin1String("%img"), image);
    arguments << word;
  }
  // Erasing has two syntaxes, chosen by the model. Board 3 and image 0 give "-d3 -i0 -e" for a
  // current model; for others FPGA 1 gives "e 3:1", where the box index is the FPGA number because
  // entry 0 is a heading. The I2C option is added to neither.
  if (kind == EraseImage) {
    const QString text = m_DeviceCmBx->currentText();
    arguments = namesCurrentGenModel(text, Qt::CaseSensitive)
                    ? QStringList{deviceArgument(), QStringLiteral("-i") + image, QStringLiteral("-e")}
                    : QStringList{QStringLiteral("e"),
                                  QStringLiteral("%1:%2").arg(selectedDeviceNumber()).arg(m_FPGACmBx->currentIndex())};
  } else if (command->i2c && m_I2CChkBx->isChecked()) {
    arguments << QStringLiteral("--if=i2c");
  }
  // If the listing then fails, no old file is left to be read as its result.
  if (command->listing)
    QFile::remove(deviceListPath());
  // These four kinds are echoed by finishCheck when they really start; until then the console
  // shows the listing that checks the board.
  if (kind != EraseImage && kind != SetDefaultImage && kind != SetCandidateImage && kind != ConfirmCandidateImage)
    echoCommand(arguments);
  QToolButton* button = this->*command->button;
  if (command->busyIcon != nullptr)
    button->setIcon(QIcon(QString::fromLatin1(command->busyIcon)));
  if (command->disable)
    button->setEnabled(false);
  if (command->block)
    setBlocked(button, true);
  if (kind == EraseImage || kind == SetDefaultImage || kind == SetCandidateImage || kind == ConfirmCandidateImage) {
    m_LastArguments = arguments;
    // With no board listed the text is empty, it has no identity, and finishCheck refuses the
    // command.
    startChecked(kind, arguments, m_NofDevices > 0 ? m_DeviceCmBx->currentText() : QString());
    return;
  }
  m_Collecting = command->listing;
  m_Listing.clear();
  startCommand(kind, arguments, m_ToolPath);
}

void UpdaterPanel::onRefreshBtnClicked() { startDeviceCommand(ListDevices); }
void UpdaterPanel::onIdentifyBtnClicked() { startDeviceCommand(Identify); }
void UpdaterPanel::onListDetailBtnClicked() { startDeviceCommand(ListDevicesDetailed); }
void UpdaterPanel::onMemLayoutBtnClicked() { startDeviceCommand(ShowMemoryLayout); }
void UpdaterPanel::onListImagesBtnClicked() { startDeviceCommand(ListImages); }
void UpdaterPanel::onRebootBtnClicked() { startDeviceCommand(RebootImage); }
void UpdaterPanel::onSetDefaultBtnClicked() { startDeviceCommand(SetDefaultImage); }
void UpdaterPanel::onSetCandidateBtnClicked() { startDeviceCommand(SetCandidateImage); }
void UpdaterPanel::onConfirmCandidateBtnClicked() { startDeviceCommand(ConfirmCandidateImage); }
void UpdaterPanel::onTestPrimaryBtnClicked() { startDeviceCommand(TestPrimary); }
void UpdaterPanel::onTestSecondaryBtnClicked() { startDeviceCommand(TestSecondary); }

void UpdaterPanel::onEraseBtnClicked() {
  // Two boards of one model differ only by their serial, which the line shows.
  const QString board = m_NofDevices > 0 ? m_DeviceCmBx->currentText().simplified() : tr("no board listed");
  const auto answer = QMessageBox::warning(
      this, tr("Risky Firmware Operation"),
      tr("This action will completely erase the current FPGA firmware image\nfrom the on-board flash and may render "
         "the device un-operational\nuntill a new firmware has been uploaded!\n\nAre you sure you want to continue?") +
          tr("\n\nBoard: %1").arg(board),
      QMessageBox::Yes | QMessageBox::No);
  if (answer == QMessageBox::Yes)
    startDeviceCommand(EraseImage);
}

// Rebuilds the device box from the list file and passes its entries on to the task model. A
// negative exit code leaves the file unread, which gives the same result as an empty list.
void UpdaterPanel::readDeviceList(int exitCode) {
  m_NofDevices = 0;
  // Blocked while the entries change, since a change of the current text would otherwise rebuild
  // the FPGA and image boxes halfway. One signal is sent by hand at the end, when the box and
  // m_NofDevices agree.
  m_DeviceCmBx->blockSignals(true);
  m_DeviceCmBx->clear();
  if (exitCode >= 0) {
    for (const QString& line : ReadDeviceList(deviceListPath())) {
      m_DeviceCmBx->addItem(line);
      ++m_NofDevices;
    }
  }
  if (m_NofDevices == 0) {
    m_DeviceCmBx->addItem(QStringLiteral("No Device Found"));
  } else {
    m_DeviceCmBx->insertItem(0, QStringLiteral("Chose Device"));
    // Entry 0 is a heading, so deviceChosen() needs an index above 0. A single board is chosen at
    // once; with two or more the user has to choose.
    m_DeviceCmBx->setCurrentIndex(m_NofDevices == 1 ? 1 : 0);
  }
  QStringList entries;
  for (int i = 0; i < m_DeviceCmBx->count(); ++i)
    entries << m_DeviceCmBx->itemText(i);
  m_DeviceCmBx->blockSignals(false);
  emit m_DeviceCmBx->currentTextChanged(m_DeviceCmBx->currentText());
  m_TaskModel->UpdateDeviceList(entries);
}

// --------------------------------------------------- external programs ---

void UpdaterPanel::onRunExtAppBtnClicked() {
  // The first word names the program and the rest are its arguments. The program is not run
  // directly: a terminal is started with its path and words behind "--".
  const QString text = m_ExtAppPathCmBx->currentText();
  QStringList words;
  if (!SplitCommandLine(text, &words)) {
    append(QStringLiteral("ERROR: Unclosed quote in external application commandline!\n"));
    return;
  }
  if (words.isEmpty()) {
    prepareConsoleRun(nullptr, QStringLiteral("Empty External App"));
    append(QStringLiteral("ERROR: Nothing to run. Please verify external application commandline!\n"));
    return;
  }
  if (!prepareConsoleRun(nullptr, words.takeFirst()))
    return;
  process()->setWorkingDirectory(QFileInfo(m_ToolPath).absolutePath());
  echoCommand(words);
  ProgramSettings settings;
  settings.beginGroup(QStringLiteral("UpdaterConsoleStartupOption"));
  const QString terminal =
      settings.value(QStringLiteral("TerminalProgram"), QStringLiteral("gnome-terminal")).toString();
  // The terminal runs the program with its words as they are; it re-parses
  // nothing.
  const QStringList arguments = QStringList{QStringLiteral("--tab"), QStringLiteral("--"), m_ToolPath} + words;
  // This command does not pass through startDeviceCommand, so it holds its button here;
  // undoBusyState releases it by the table's row for RunExternalApp.
  m_RunExtAppBtn->setEnabled(false);
  setBlocked(m_RunExtAppBtn, true);
  startCommand(RunExternalApp, arguments, terminal);
}

void UpdaterPanel::onRunExtAppRequest(QString FilePath) {
  m_ExtAppPathCmBx->addItem(FilePath);
  m_ExtAppPathCmBx->setCurrentIndex(m_ExtAppPathCmBx->count() - 1);
  // The path is one word whatever it holds.
  QString quoted = FilePath;
  // Inside single quotes a quote is written by closing them, adding an escaped quote and opening
  // them again: a'b becomes 'a'\''b' with the outer quotes added. Spaces in the path then do not
  // split it either.
  quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
  m_ExtAppPathCmBx->setItemText(m_ExtAppPathCmBx->count() - 1, QLatin1Char('\'') + quoted + QLatin1Char('\''));
  onRunExtAppBtnClicked();
}

// ------------------------------------------------------------ selection ---

void UpdaterPanel::enableToolBarWidgets() {
  // Switches the toolbar's buttons and boxes on as a starting point; onDeviceCmBxTextChanged then
  // takes away what does not fit the chosen board. Called on its own it would enable device
  // buttons with no board chosen.
  for (QToolButton* w : m_ToolBar->findChildren<QToolButton*>())
    w->setEnabled(true);
  for (InstantPopupCmBx* w : m_ToolBar->findChildren<InstantPopupCmBx*>())
    w->setEnabled(true);
  for (QCheckBox* w : m_ToolBar->findChildren<QCheckBox*>())
    w->setEnabled(true);
}

void UpdaterPanel::disableImageWidgets() {
  for (QWidget* w : {static_cast<QWidget*>(m_MemLayoutBtn), static_cast<QWidget*>(m_ListImagesBtn),
                     static_cast<QWidget*>(m_RebootBtn), static_cast<QWidget*>(m_SetDefaultBtn),
                     static_cast<QWidget*>(m_SetCandidateBtn), static_cast<QWidget*>(m_ConfirmCandidateBtn),
                     static_cast<QWidget*>(m_I2CChkBx)})
    w->setEnabled(false);
}

// The buttons whose command addresses the chosen device. Without one they
// would address device 0, which the updater refuses.
QList<QToolButton*> UpdaterPanel::deviceButtons() const {
  // Both disableDeviceWidgets and undoBusyState go by this list, so a new command that addresses a
  // board must have its button added here.
  return {m_IdentifyBtn,     m_MemLayoutBtn,        m_ListImagesBtn, m_RebootBtn,      m_SetDefaultBtn,
          m_SetCandidateBtn, m_ConfirmCandidateBtn, m_EraseBtn,      m_TestPrimaryBtn, m_TestSecondaryBtn};
}

bool UpdaterPanel::isDeviceButton(QToolButton* button) const { return deviceButtons().contains(button); }

// Entry 0 is "Chose Device" when boards are listed; a placeholder alone
// ("Please Refresh", "No Device Found") names none.
bool UpdaterPanel::deviceChosen() const { return m_NofDevices > 0 && m_DeviceCmBx->currentIndex() > 0; }

void UpdaterPanel::disableDeviceWidgets() {
  for (QToolButton* b : deviceButtons())
    b->setEnabled(false);
}

void UpdaterPanel::disableTestWidgets() {
  m_TestPrimaryBtn->setEnabled(false);
  m_TestSecondaryBtn->setEnabled(false);
}

void UpdaterPanel::onDeviceCmBxTextChanged(QString currentItem) {
  enableToolBarWidgets();
  m_FPGACmBx->blockSignals(true);
  m_FPGACmBx->clear();
  m_FPGACmBx->addItem(QStringLiteral("FPGA"));
  const Family family = familyOf(currentItem);
  if (family == FamilyA || family == FamilyB)
    disableTestWidgets();
  if (family == FamilyB || family == FamilyC || family == FamilyD)
    disableImageWidgets();
  if (!deviceChosen())
    disableDeviceWidgets();
  if (family != FamilyNone) {
    m_FPGACmBx->addItem(QStringLiteral("1"));
    if (family == FamilyD)
      m_FPGACmBx->addItem(QStringLiteral("2"));
    m_FPGACmBx->setCurrentIndex(1);
  } else {
    m_FPGACmBx->setCurrentIndex(0);
  }
  m_FPGACmBx->blockSignals(false);
  // Sent by hand because the box was blocked while it was filled. It makes onFPGACmBxTextChanged
  // rebuild the images once, with the new device and FPGA both in place.
  emit m_FPGACmBx->currentTextChanged(m_FPGACmBx->currentText());
}

void UpdaterPanel::onFPGACmBxTextChanged(QString) {
  // Rebuilds the image box from the board's family, with a heading at entry 0, which
  // startDeviceCommand counts on when it subtracts one.
  m_ImageCmBx->clear();
  m_ImageCmBx->addItem(QStringLiteral("Image"));
  int images = 0;
  switch (familyOf(m_DeviceCmBx->currentText())) {
  case FamilyA:
    images = 4;
    break;
  case FamilyB:
    images = 1;
    break;
  case FamilyC:
    images = 2;
    break;
  case FamilyD: {
    const QString fpga = m_FPGACmBx->currentText();
    // Here the count depends on the FPGA as well: FPGA 1 has one image, FPGA 2 has two, and the
    // heading "FPGA" none.
    images = fpga == QLatin1String("1") ? 1 : fpga == QLatin1String("2") ? 2 : 0;
    break;
  }
  case FamilyNone:
    break;
  }
  // Four images give the entries 0 to 3 at indexes 1 to 4. Image 0 is then chosen; with no images
  // the heading stays.
  for (int i = 0; i < images; ++i)
    m_ImageCmBx->addItem(QString::number(i));
  m_ImageCmBx->setCurrentIndex(images > 0 ? 1 : 0);
}
