/*
 * Shows the list of plot items with its tool rows and context menu, and ties the item model to the
 * signal plot and the DSP plot. Model changes flow to the plots through signals, while the plots
 * report curve counts, hovered curves and mode changes back to slots here. Selection is kept in
 * step both ways: a selected row selects its curves, and a hovered curve makes its row current.
 * The constructor builds widgets, model and plots, loads the stored choices and only then connects
 * the signals. The destructor removes the plots first and then stops the monitor thread within a
 * time limit.
 */
#include "QtVarn.h"

#include <plot/QtVarnPlotItemDefaults.h>
#include <plot/QtVarnPlotItemDelegates.h>
#include <plot/QtVarnPlotItemsModel.h>
#include <plot/QtVarnSsbMonitor.h>
#include <plots/QtVarnDspPlot.h>
#include <plots/QtVarnPlotCanvas.h>
#include <plots/QtVarnPlotCurve.h>
#include <plots/QtVarnSignalPlot.h>
#include <shell/CustomToolButton.h>
#include <shell/InstantPopupCmBx.h>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDockWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QScrollBar>
#include <QSettings>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QThread>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <atomic>
#include <memory>

namespace {

// QSettings cannot be copied, so it has to be returned as a temporary that is built in the
// caller's variable. The names are those the unit plots use, so all groups share one store.
QSettings Store() { return QSettings(QStringLiteral("KRVX"), QStringLiteral("zynassist")); }

// The columns whose cells quick links join, with their menu entries, keys
// and the state they start with.
struct QuickLinkColumn {
  // The column is the model's column number, not the position in this table; onQuickLinkBtnChecked
  // translates between them.
  int column;
  const char* text;
  const char* key;
  bool checked;
};
// m_ColumnLinkActions is filled in this order, and loading, saving and translating pair entry and
// action by position. Columns without an entry, such as the file path (1) and the plot percentage
// (7), are never linked.
const QuickLinkColumn kQuickLinkColumns[] = {
    {0, "Visibility", "QuickLinkVis", false},
    {2, "Sample Format", "QuickLinkRes", true},
    {3, "Step Increment", "QuickLinkStepIncr", true},
    {4, "Byte Offset", "QuickLinkByteOffset", true},
    {5, "Sample Offset", "QuickLinkSampleOffset", true},
    {6, "Plot Size", "QuickLinkReadSize", true},
    {8, "Sample Rate", "QuickLinkSampleRate", false},
    {9, "Sample Resolution", "QuickLinkSampleResolution", false},
    {10, "Input Range", "QuickLinkInputRange", false},
    {11, "Gain", "QuickLinkGain", false},
};
constexpr int kQuickLinkCount = int(sizeof kQuickLinkColumns / sizeof kQuickLinkColumns[0]);

// The position is the column number by which the delegates, the quick links and the mouse handling
// address a column. Inserting a header in the middle means changing all those numbers.
const char* const kHeaders[] = {"Visibility",
                                "File Path",
                                "Format",
                                "Step",
                                "Byte Offset",
                                "Sample Offset",
                                "Max Plot Size",
                                "Plot Percentage",
                                "Sample Rate (Hz)",
                                "Resolution (Bits/S)",
                                "Input Range (Vpp)",
                                "Gain",
                                "File Size",
                                "Date Modified"};

// Null stands for a separator and creates no action, so the numbers in
// onPlotItemsViewContextMenuTriggered count texts only: "Clear List" is the fourth entry here but
// action 2.
const char* const kContextTexts[] = {"Replicate Plot to binary file",
                                     "Replicate Item to binary file",
                                     nullptr,
                                     "Clear List",
                                     "Remove Selected From List",
                                     nullptr,
                                     "Copy Folder Path(s)",
                                     "Copy Full Path(s)",
                                     nullptr};

QToolButton* Button(QWidget* parent, const char* icon, bool checkable = false) {
  auto* b = new QToolButton(parent);
  b->setIcon(QIcon(QStringLiteral("://Images/%1.png").arg(QLatin1String(icon))));
  b->setCheckable(checkable);
  return b;
}

QSpinBox* TargetBox(QWidget* parent, int value) {
  auto* box = new QSpinBox(parent);
  // The box clamps what it is given to this range, also a value from the store.
  box->setRange(0, 5000);
  box->setValue(value);
  return box;
}

QAction* Checkable(QObject* parent, bool checked) {
  auto* a = new QAction(parent);
  a->setCheckable(true);
  a->setChecked(checked);
  return a;
}

template <typename T>
T* Ancestor(QWidget* w) {
  // The search starts with the widget itself, and a null widget gives null.
  for (; w != nullptr; w = w->parentWidget())
    if (auto* t = qobject_cast<T*>(w))
      return t;
  return nullptr;
}

// Whether a dock's tab is visible; a dock outside a tabbed group counts as
// visible while it is shown.
bool TabVisible(const QDockWidget* dock) { return dock->isVisible() && !dock->visibleRegion().isEmpty(); }

// Marks the dock as modified if its content cannot be seen at the moment. Only a hidden dock is
// shown and raised; one that lies behind another tab gets the mark alone, so the tab the user is
// looking at stays in front.
void BringUp(QDockWidget* dock) {
  if (!TabVisible(dock))
    dock->setWindowModified(true);
  if (dock->isHidden()) {
    dock->show();
    dock->raise();
  }
}

} // namespace

// The build order follows what each step reads: the item tool bar copies the target count from the
// tool row, buildView needs that count and the defaults form, and the plots need the model.
QtVarn::QtVarn(QWidget* parent, zynplot::SsbInterface* ssb) : QWidget(parent) {
  setObjectName(QStringLiteral("Plot Items List"));
  m_ListLabel = new QLabel(QStringLiteral(" ") + objectName() + QStringLiteral(":"), this);
  QPalette palette = this->palette();
  palette.setBrush(QPalette::All, backgroundRole(), QBrush(Qt::white, Qt::SolidPattern));
  setPalette(palette);
  buildToolRow();
  buildItemToolBar();
  buildView();

  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(m_ListLabel, 0, Qt::AlignBottom);
  row->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Preferred));
  row->addWidget(m_ToolRow);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addLayout(row);
  layout->addWidget(m_View);

  m_SignalPlot = new QtVarnSignalPlot(tr("Signal"), m_Model, this);
  m_DspPlot = new QtVarnDspPlot(tr("DSP"), m_Model, this);
  // The plots may be moved into docks and be destroyed with them. These guarded pointers turn null
  // then, so the destructor does not delete a plot twice.
  m_PlotsAlive[0] = m_SignalPlot;
  m_PlotsAlive[1] = m_DspPlot;

  m_ContextMenu = new QMenu(this);
  for (const char* text : kContextTexts) {
    if (text == nullptr) {
      m_ContextMenu->addSeparator();
      continue;
    }
    auto* a = new QAction(this);
    // The untranslated text is kept as the action's data, from which retranslateUI makes the
    // visible text in each language.
    a->setData(QLatin1String(text));
    m_ContextActions.append(a);
    m_ContextMenu->addAction(a);
  }

  // Neither thread nor worker gets a parent: an object with a parent cannot be moved to another
  // thread, and both may have to outlive this widget when the worker does not stop in time.
  m_MonitorThread = new QThread;
  m_MonitorThread->setObjectName(QStringLiteral("SharedMemMonThread"));
  m_Monitor = new QtVarnSsbMonitor(ssb);
  m_Monitor->setObjectName(QStringLiteral("SharedMemMonWorker"));
  m_Monitor->moveToThread(m_MonitorThread);
  m_ClearPending = false;
  m_FirstVirtualPlot = false;

  // Loaded before the signals are connected. Otherwise setting the first button would run
  // saveSettings and write the start values of the quick links over the stored ones that have not
  // been read yet.
  loadItemDefaults();
  loadSettings();
  connectSignals();
  // Comes last because it sets texts on actions and buttons that must all exist.
  retranslateUI();
}

QtVarn::~QtVarn() {
  // Their level-of-detail workers read the items' samples: stopped before
  // the model, a child deleted later, frees them.
  for (QPointer<QWidget>& plot : m_PlotsAlive)
    delete plot.data();
  m_Monitor->Stop();
  m_MonitorThread->quit();
  // If the thread is not running, as when it was never started, there is nothing to wait for and
  // both objects are deleted below.
  if (m_MonitorThread->isRunning()) {
    // A worker stuck in the buffer service must not hang the window's
    // closing: past the bound the thread takes its worker with it when it
    // ends, since neither may be deleted while it runs.
    const int64_t start = m_Clock->NowMs();
    // Waits in steps of 1 ms and repeats the stop request after each, until the thread ends or the
    // limit is reached.
    while (!m_MonitorThread->wait(1)) {
      if (m_Clock->NowMs() - start < kMonitorStopLimitMs) {
        m_Monitor->Stop();
        continue;
      }
      qWarning("WARN : Shared stream buffer monitor did not stop within %lld ms; closing without it.",
               static_cast<long long>(kMonitorStopLimitMs));
      // Copied to locals because the handler may run when this object is gone; it must not capture
      // this.
      QtVarnSsbMonitor* monitor = m_Monitor;
      QThread* thread = m_MonitorThread;
      // Whichever side comes first frees them, once.
      const auto taken = std::make_shared<std::atomic<bool>>(false);
      // The direct connection runs the handler in the ending thread. A queued one would need the
      // event loop of the thread that owns the QThread object, which may already be over while the
      // program closes.
      connect(
          thread, &QThread::finished, thread,
          [monitor, thread, taken] {
            // exchange returns the old value: the first caller reads false and frees, the second
            // reads true and leaves.
            if (taken->exchange(true))
              return;
            delete monitor;
            // The handler still runs inside the thread, so the thread object cannot be deleted on
            // the spot.
            thread->deleteLater();
          },
          Qt::DirectConnection);
      // It may have ended before the connection was made.
      if (thread->isFinished() && !taken->exchange(true)) {
        delete monitor;
        delete thread;
      }
      // Leaves both objects to the handler, or has just freed them; falling through would delete
      // them a second time.
      return;
    }
  }
  delete m_Monitor;
  delete m_MonitorThread;
}

void QtVarn::buildToolRow() {
  m_ToolRow = new QToolBar(this);
  m_ToolRow->setIconSize(QSize(16, 16));
  m_ToolRow->setContentsMargins(0, 0, 0, 0);
  m_ReplotBtn = Button(m_ToolRow, "replot");

  m_SnapShotMenu = new QMenu(m_ToolRow);
  // The group makes the three snapshot modes exclusive. The align and monitoring entries stay
  // outside it and can be ticked independently.
  m_SnapShotGroup = new QActionGroup(m_SnapShotMenu);
  m_AsyncSnapShotAction = Checkable(m_SnapShotMenu, true);
  m_AsyncContSnapShotAction = Checkable(m_SnapShotMenu, false);
  m_SyncContUpdateAction = Checkable(m_SnapShotMenu, false);
  for (QAction* a : {m_AsyncSnapShotAction, m_AsyncContSnapShotAction, m_SyncContUpdateAction}) {
    m_SnapShotGroup->addAction(a);
    m_SnapShotMenu->addAction(a);
  }
  m_SnapShotMenu->addSeparator();
  m_AlignAction = Checkable(m_SnapShotMenu, false);
  m_SnapShotMenu->addAction(m_AlignAction);
  m_SnapShotMenu->addSeparator();
  m_MonitorAction = Checkable(m_SnapShotMenu, false);
  m_SnapShotMenu->addAction(m_MonitorAction);
  m_SnapShotBtn = Button(m_ToolRow, "snapshot");
  m_SnapShotBtn->setMenu(m_SnapShotMenu);
  m_SnapShotBtn->setPopupMode(QToolButton::MenuButtonPopup);
  m_RefreshBtn = Button(m_ToolRow, "refresh");
  m_BufferBox = new InstantPopupCmBx(m_ToolRow);
  m_BufferBox->setEditable(true);
  m_BufferBox->lineEdit()->setReadOnly(true);
  m_BufferBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  m_BufferBox->addItem(QStringLiteral("Please refresh"));

  m_TargetCnt = TargetBox(m_ToolRow, 20);
  m_MemMapBtn = Button(m_ToolRow, "transform", true);

  m_QuickLinkMenu = new QMenu(m_ToolRow);
  // Increment and value exclude each other, while the column entries below are outside the group
  // and can be combined freely.
  m_QuickLinkGroup = new QActionGroup(m_QuickLinkMenu);
  m_LinkIncrementAction = Checkable(m_QuickLinkMenu, false);
  m_LinkValueAction = Checkable(m_QuickLinkMenu, true);
  m_QuickLinkGroup->addAction(m_LinkIncrementAction);
  m_QuickLinkGroup->addAction(m_LinkValueAction);
  m_QuickLinkMenu->addAction(m_LinkIncrementAction);
  m_QuickLinkMenu->addAction(m_LinkValueAction);
  m_QuickLinkMenu->addSeparator();
  for (const QuickLinkColumn& c : kQuickLinkColumns) {
    QAction* a = Checkable(m_QuickLinkMenu, c.checked);
    m_ColumnLinkActions.append(a);
    m_QuickLinkMenu->addAction(a);
  }
  m_QuickLinkBtn = Button(m_ToolRow, "QuickLink", true);
  m_QuickLinkBtn->setMenu(m_QuickLinkMenu);
  m_QuickLinkBtn->setPopupMode(QToolButton::MenuButtonPopup);

  // Created without a parent, because the widget action takes ownership of it.
  m_DefaultsForm = new QtVarnPlotItemDefaultsWidget;
  auto* formAction = new QWidgetAction(m_ToolRow);
  formAction->setDefaultWidget(m_DefaultsForm);
  auto* defaultsMenu = new QMenu(m_ToolRow);
  defaultsMenu->setPalette(QPalette(Qt::white));
  defaultsMenu->addAction(formAction);
  m_DefaultsBtn = new CustomToolButton(m_ToolRow);
  m_DefaultsBtn->setIcon(QIcon(QStringLiteral("://Images/gear.png")));
  m_DefaultsBtn->setPopupMode(QToolButton::InstantPopup);
  m_DefaultsBtn->setMenu(defaultsMenu);
  m_DefaultsBtn->setFixedWidth(34);
  m_DefaultsBtn->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  m_ClearBtn = Button(m_ToolRow, "broom");

  m_ToolRow->addWidget(m_ReplotBtn);
  m_ToolRow->addSeparator();
  m_ToolRow->addWidget(m_TargetCnt);
  m_ToolRow->addSeparator();
  m_ToolRow->addWidget(m_MemMapBtn);
  m_ToolRow->addWidget(m_QuickLinkBtn);
  m_ToolRow->addWidget(m_DefaultsBtn);
  m_ToolRow->addSeparator();
  m_ToolRow->addWidget(m_ClearBtn);
  // These three are not added to the tool bar's layout, and as its children they would appear on
  // top of it once it is shown. They are still used as signal sources by the clearing methods.
  m_SnapShotBtn->hide();
  m_RefreshBtn->hide();
  m_BufferBox->hide();
}

void QtVarn::buildItemToolBar() {
  m_ItemToolBar = new QToolBar(this);
  m_ItemToolBar->setWindowTitle(tr("Plot Item Toolbar"));
  m_ItemToolBar->setObjectName(tr("Plot Item Toolbar"));
  m_ItemToolBar->setIconSize(QSize(16, 16));
  m_ItemReplotBtn = Button(m_ItemToolBar, "replot");
  // Takes its start value from the tool row's box; onTargetPlotCntChanged keeps the two equal from
  // then on.
  m_ItemTargetCnt = TargetBox(m_ItemToolBar, m_TargetCnt->value());
  m_ItemMemMapBtn = Button(m_ItemToolBar, "transform", true);
  m_ItemClearBtn = Button(m_ItemToolBar, "broom");
  m_ItemToolBar->addWidget(m_ItemReplotBtn);
  m_ItemToolBar->addWidget(m_ItemTargetCnt);
  m_ItemToolBar->addWidget(m_ItemMemMapBtn);
  m_ItemToolBar->addSeparator();
  m_ItemToolBar->addWidget(m_ItemClearBtn);
  m_ItemToolBar->hide();
}

void QtVarn::buildView() {
  m_View = new QTreeView(this);
  QStringList headers;
  for (const char* h : kHeaders)
    headers << tr(h);
  m_Model = new QtVarnPlotItemsModel(headers, QString(), m_View);
  m_Model->setTargetPlotCount(m_TargetCnt->value());
  // The form gets the format list before loadItemDefaults puts a stored format into it.
  m_DefaultsForm->setFormatList(m_Model->formatList());

  m_View->setLocale(QLocale(QLocale::C, QLocale::AnyCountry));
  m_View->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_View->setDragEnabled(true);
  m_View->setAutoScroll(false);
  m_View->viewport()->setAcceptDrops(true);
  m_View->setDropIndicatorShown(true);
  m_View->setRootIsDecorated(true);
  m_View->setItemsExpandable(true);
  m_View->setUniformRowHeights(true);
  m_View->setAlternatingRowColors(true);
  m_View->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_View->setModel(m_Model);
  // Must follow setModel, which gives the view a new selection model; a connection made earlier
  // would listen to the old one.
  connect(m_View->selectionModel(), &QItemSelectionModel::selectionChanged, this, &QtVarn::onItemsSelectionChanged);
  m_View->setRootIndex(QModelIndex());
  m_Model->refreshViewColumnWidth(); // the headers' widths before any row comes
  m_View->setEditTriggers(QAbstractItemView::AllEditTriggers);
  m_View->setTextElideMode(Qt::ElideLeft);
  m_View->setContextMenuPolicy(Qt::CustomContextMenu);
  m_View->setMouseTracking(true);

  auto* format = new QtVarnDataFormatDelegate(m_View);
  auto* step = new QtVarnStepDelegate(m_View);
  auto* span = new QtVarnSpanSliderDelegate(m_View);
  auto* doubleStep = new QtVarnDoubleStepDelegate(m_View);
  m_View->setItemDelegateForColumn(2, format);
  for (int c : {3, 4, 5, 6, 9})
    m_View->setItemDelegateForColumn(c, step);
  m_View->setItemDelegateForColumn(7, span);
  for (int c : {8, 10, 11})
    m_View->setItemDelegateForColumn(c, doubleStep);
  // onItemCellMouseOver opens the slider when the mouse enters its cell, so it closes again when
  // the mouse leaves.
  span->setCloseOnMouseLeave(true);
  m_View->setEditTriggers(QAbstractItemView::AllEditTriggers);
}

// The form's own values serve as defaults, so a key missing from the store keeps the form's value.
// The finished record goes to the form for display and to the model for use.
void QtVarn::loadItemDefaults() {
  QtVarnPlotItemDefaults d = m_DefaultsForm->values();
  QSettings s = Store();
  s.beginGroup(QStringLiteral("QtVarnPlotItemDefaultValues"));
  d.Format = s.value(QStringLiteral("Format"), d.Format).toString();
  d.Step = s.value(QStringLiteral("Step"), d.Step).toInt();
  d.FileOffset = s.value(QStringLiteral("FileOffset"), d.FileOffset).toInt();
  d.DataOffset = s.value(QStringLiteral("DataOffset"), d.DataOffset).toInt();
  d.MaxPlotSize = s.value(QStringLiteral("MaxPlotSize"), d.MaxPlotSize).toInt();
  d.SampleRate = s.value(QStringLiteral("SampleRate"), d.SampleRate).toDouble();
  d.SampleResolution = s.value(QStringLiteral("SampleResolution"), d.SampleResolution).toInt();
  d.InputRange = s.value(QStringLiteral("InputRange"), d.InputRange).toDouble();
  d.Gain = s.value(QStringLiteral("Gain"), d.Gain).toDouble();
  s.endGroup();
  m_DefaultsForm->setValues(d);
  m_Model->setPlotItemDefaults(d);
}

void QtVarn::saveItemDefaults(const QtVarnPlotItemDefaults& d) {
  QSettings s = Store();
  s.beginGroup(QStringLiteral("QtVarnPlotItemDefaultValues"));
  s.setValue(QStringLiteral("Format"), d.Format);
  s.setValue(QStringLiteral("Step"), d.Step);
  s.setValue(QStringLiteral("FileOffset"), d.FileOffset);
  s.setValue(QStringLiteral("DataOffset"), d.DataOffset);
  s.setValue(QStringLiteral("MaxPlotSize"), d.MaxPlotSize);
  s.setValue(QStringLiteral("SampleRate"), d.SampleRate);
  s.setValue(QStringLiteral("SampleResolution"), d.SampleResolution);
  s.setValue(QStringLiteral("InputRange"), d.InputRange);
  s.setValue(QStringLiteral("Gain"), d.Gain);
  s.endGroup();
}

void QtVarn::loadSettings() {
  QSettings s = Store();
  s.beginGroup(QStringLiteral("QtVarnGeneralSettings"));
  const bool memMap = s.value(QStringLiteral("MemMapBtnState"), false).toBool();
  m_MemMapBtn->setChecked(memMap);
  m_ItemMemMapBtn->setChecked(memMap);
  // The model is given the states read back from the widgets, not the stored values, so that it
  // agrees with what the user sees.
  m_Model->setMemMapRead(m_ItemMemMapBtn->isChecked());
  const int target = s.value(QStringLiteral("TargetPlotCnt"), 20).toInt();
  m_TargetCnt->setValue(target);
  m_ItemTargetCnt->setValue(target);
  // A stored count of 9000 is clamped by the box to 5000, and the model gets 5000.
  m_Model->setTargetPlotCount(m_ItemTargetCnt->value());
  s.endGroup();
  s.beginGroup(QStringLiteral("QtVarnQuickLinkSettings"));
  m_LinkIncrementAction->setChecked(s.value(QStringLiteral("QuickLinkIncre"), false).toBool());
  m_LinkValueAction->setChecked(s.value(QStringLiteral("QuickLinkValue"), true).toBool());
  for (int i = 0; i < kQuickLinkCount; ++i)
    m_ColumnLinkActions[i]->setChecked(
        s.value(QLatin1String(kQuickLinkColumns[i].key), kQuickLinkColumns[i].checked).toBool());
  s.endGroup();
}

// Reads the tool row's widgets only. A slot that reacts to the item tool bar must therefore copy
// its value across before it calls this.
void QtVarn::saveSettings() {
  QSettings s = Store();
  s.beginGroup(QStringLiteral("QtVarnGeneralSettings"));
  s.setValue(QStringLiteral("MemMapBtnState"), m_MemMapBtn->isChecked());
  s.setValue(QStringLiteral("TargetPlotCnt"), m_TargetCnt->value());
  s.endGroup();
  s.beginGroup(QStringLiteral("QtVarnQuickLinkSettings"));
  s.setValue(QStringLiteral("QuickLinkIncre"), m_LinkIncrementAction->isChecked());
  s.setValue(QStringLiteral("QuickLinkValue"), m_LinkValueAction->isChecked());
  for (int i = 0; i < kQuickLinkCount; ++i)
    s.setValue(QLatin1String(kQuickLinkColumns[i].key), m_ColumnLinkActions[i]->isChecked());
  s.endGroup();
}

void QtVarn::connectSignals() {
  connect(m_View, &QTreeView::entered, this, &QtVarn::onItemCellMouseOver);
  connect(m_View, &QTreeView::doubleClicked, this, &QtVarn::onIndexDoubleClicked);
  connect(m_Model, &QtVarnPlotItemsModel::modelChanged, m_SignalPlot, &QtVarnSignalPlot::updatePlot);
  connect(m_Model, &QtVarnPlotItemsModel::DSPDone, m_DspPlot, &QtVarnDspPlot::updatePlot);
  // A rate, resolution, range or gain edit relabels both plots at once.
  connect(m_Model, &QtVarnPlotItemsModel::AxisPropertiesChanged, m_SignalPlot, &QtVarnSignalPlot::updateAxis);
  connect(m_Model, &QtVarnPlotItemsModel::AxisPropertiesChanged, m_DspPlot, &QtVarnDspPlot::updateAxis);
  // Each plot announces its curves after an update; the selection is then restored for that plot
  // alone.
  for (QtVarnPlot* plot : {static_cast<QtVarnPlot*>(m_SignalPlot), static_cast<QtVarnPlot*>(m_DspPlot)})
    connect(plot, &QtVarnPlot::PlottedCurvesCount, this, [this, plot] { selectRowCurves(plot); });
  connect(m_DspPlot, &QtVarnDspPlot::DSPModeChanged, this, &QtVarn::onDSPModeChanged);
  connect(m_SignalPlot, &QtVarnSignalPlot::PlotEnableComboBoxChanged, this, &QtVarn::onPlotEnableComboBoxChanged);
  connect(m_TargetCnt, QOverload<int>::of(&QSpinBox::valueChanged), this, &QtVarn::onTargetPlotCntChanged);
  connect(m_ItemTargetCnt, QOverload<int>::of(&QSpinBox::valueChanged), this, &QtVarn::onTargetPlotCntChanged);
  // Only the signal plot's count goes to the model. While that plot is disabled,
  // onPlotEnableComboBoxChanged supplies a count itself.
  connect(m_SignalPlot, &QtVarnPlot::PlottedCurvesCount, m_Model, &QtVarnPlotItemsModel::UpdatePlottedCurvesCount);
  connect(m_ReplotBtn, &QToolButton::clicked, this, &QtVarn::onReplotBtnClicked);
  connect(m_ItemReplotBtn, &QToolButton::clicked, this, &QtVarn::onReplotBtnClicked);
  connect(m_QuickLinkMenu, &QMenu::triggered, this, &QtVarn::onQuickLinkMenuTriggered);
  connect(m_QuickLinkBtn, &QToolButton::toggled, this, &QtVarn::onQuickLinkBtnChecked);
  connect(m_MemMapBtn, &QToolButton::toggled, this, &QtVarn::onMemMapBtnToggled);
  connect(m_ItemMemMapBtn, &QToolButton::toggled, this, &QtVarn::onMemMapBtnToggled);
  connect(m_ClearBtn, &QToolButton::clicked, this, &QtVarn::onClearItemsTriggered);
  // Passes the click on as one of the other button, so both take the same path.
  connect(m_ItemClearBtn, &QToolButton::clicked, m_ClearBtn, &QToolButton::clicked);
  connect(m_View, &QTreeView::customContextMenuRequested, this, &QtVarn::onPlotItemsViewContextMenuRequest);
  connect(m_ContextMenu, &QMenu::triggered, this, &QtVarn::onPlotItemsViewContextMenuTriggered);
  connect(m_SignalPlot, &QtVarnPlot::PlottedCurvesCount, this, &QtVarn::showSignalPlot);
  connect(m_Model, &QtVarnPlotItemsModel::ItemCountUpdated, this, &QtVarn::showPlotItemsView);
  connect(m_DefaultsForm, &QtVarnPlotItemDefaultsWidget::edited, this, &QtVarn::onDefaultItemValuesChanged);
  connect(m_SignalPlot, &QtVarnPlot::CurveMouseOver, this, &QtVarn::onCurveMouseOver);
  connect(m_DspPlot, &QtVarnPlot::CurveMouseOver, this, &QtVarn::onCurveMouseOver);
  connect(m_SnapShotMenu, &QMenu::triggered, this, &QtVarn::onSnapShotMenuTriggered);
}

void QtVarn::retranslateUI() {
  const QString replot = tr("Replot all items.\nTo see changes in data");
  const QString target = tr("Set target plot count.\nTo prevent plotting two many\nitems by accidence");
  const QString memMap = tr("Use memory mapped files for increased read speed.\nThis will lock the file and is only "
                            "suitable to use if file is static");
  const QString clear = tr("Remove all plot items from list");
  m_ReplotBtn->setToolTip(replot);
  m_ItemReplotBtn->setToolTip(replot);
  m_TargetCnt->setToolTip(target);
  m_ItemTargetCnt->setToolTip(target);
  m_MemMapBtn->setToolTip(memMap);
  m_ItemMemMapBtn->setToolTip(memMap);
  m_ClearBtn->setToolTip(clear);
  m_ItemClearBtn->setToolTip(clear);
  m_AsyncSnapShotAction->setText(tr("Async Snapshot"));
  m_AsyncContSnapShotAction->setText(tr("Async Cont Snapshot"));
  m_SyncContUpdateAction->setText(tr("Sync Cont Update"));
  m_AlignAction->setText(tr("Align record start"));
  m_MonitorAction->setText(tr("Active Monitoring"));
  m_SnapShotBtn->setToolTip(
      tr("Take a single/continous synchronous/asynchronous snapshot \nof selected shared buffer."));
  m_RefreshBtn->setToolTip(tr("Check for any existing shared stream buffers"));
  m_BufferBox->setToolTip(tr("Select existing shared stream buffers to inspect"));
  m_LinkIncrementAction->setText(tr("Link Increment"));
  m_LinkValueAction->setText(tr("Link Value"));
  for (int i = 0; i < kQuickLinkCount; ++i)
    m_ColumnLinkActions[i]->setText(tr(kQuickLinkColumns[i].text));
  // The entries are translated from their stored source text; translating the visible text would
  // fail from the second language change on.
  for (QAction* a : qAsConst(m_ContextActions))
    a->setText(tr(a->data().toString().toLatin1().constData()));
}

void QtVarn::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange)
    retranslateUI();
  QWidget::changeEvent(event);
}

// The order is increment, value, then the column entries in table order.
QList<QAction*> QtVarn::quickLinkActions() const {
  QList<QAction*> list{m_LinkIncrementAction, m_LinkValueAction};
  for (QAction* a : m_ColumnLinkActions)
    list << a;
  return list;
}

void QtVarn::onDefaultItemValuesChanged() {
  const QtVarnPlotItemDefaults d = m_DefaultsForm->values();
  saveItemDefaults(d);
  m_Model->setPlotItemDefaults(d);
}

// Both boxes lead here. The other one is set with its signals blocked, as its change would
// otherwise call this slot again, and before saveSettings, which reads the tool row's box.
void QtVarn::onTargetPlotCntChanged(int value) {
  if (sender() == m_TargetCnt) {
    const QSignalBlocker block(m_ItemTargetCnt);
    m_ItemTargetCnt->setValue(value);
  } else if (sender() == m_ItemTargetCnt) {
    const QSignalBlocker block(m_TargetCnt);
    m_TargetCnt->setValue(value);
  }
  m_Model->setTargetPlotCount(value);
  saveSettings();
}

void QtVarn::onMemMapBtnToggled(bool checked) {
  {
    // Either button may have been clicked, so both are set, with signals blocked to keep this slot
    // from being entered again.
    const QSignalBlocker a(m_MemMapBtn), b(m_ItemMemMapBtn);
    m_MemMapBtn->setChecked(checked);
    m_ItemMemMapBtn->setChecked(checked);
  }
  m_Model->setMemMapRead(checked);
  saveSettings();
}

void QtVarn::onReplotBtnClicked() {
  const bool linked = m_QuickLinkBtn->isChecked();
  // Unchecking runs onQuickLinkBtnChecked(false), which clears the link flag of the cells, so the
  // items are read anew without links between them. The state from before is restored at the end
  // and sets the flags again.
  m_QuickLinkBtn->setChecked(false);
  if (m_SignalPlot->settings().RePlotZoomReset)
    m_SignalPlot->ResetPlot();
  if (m_DspPlot->settings().RePlotZoomReset)
    m_DspPlot->ResetPlot();
  m_Model->ReInitiateAllItems();
  m_QuickLinkBtn->setChecked(linked);
}

// Writes the link flag, kept under Qt::UserRole, into the cells of all rows the view can select.
// It is also called directly, to apply changed column entries or to clear the flags.
void QtVarn::onQuickLinkBtnChecked(bool checked) {
  // An empty list has nothing to link, so the button springs back; the blocked signal keeps this
  // slot from running again.
  if (m_Model->rowCount() == 0) {
    const QSignalBlocker block(m_QuickLinkBtn);
    m_QuickLinkBtn->setChecked(false);
    return;
  }
  const QModelIndex current = m_View->currentIndex();
  // Selecting everything is a way to collect the cells; the selection is dropped right after, and
  // the current cell is restored at the end.
  m_View->selectAll();
  const QModelIndexList indexes = m_View->selectionModel()->selectedIndexes();
  m_View->selectionModel()->clearSelection();
  {
    // Keeps the model from sending a change signal for each cell. For the same reason the view has
    // to be told to repaint below.
    const QSignalBlocker block(m_Model);
    for (const QModelIndex& index : indexes) {
      int link = -1;
      // Turns the column into a table position: column 8 gives 6, column 7 gives none and is
      // skipped.
      for (int i = 0; i < kQuickLinkCount; ++i)
        if (kQuickLinkColumns[i].column == index.column())
          link = i;
      if (link < 0)
        continue;
      if (!checked) {
        m_Model->setData(index, QVariant(false), Qt::UserRole);
        continue;
      }
      const QtVarnPlotItem* item = m_Model->getItem(index);
      // Only items with an existing file that are not virtual are linked. Clearing above makes no
      // such distinction. An unticked column writes false here, so unticking an entry also removes
      // its links.
      if (item->fileExists() && !item->isVirtual())
        m_Model->setData(index, QVariant(m_ColumnLinkActions[link]->isChecked()), Qt::UserRole);
    }
  }
  m_View->viewport()->update();
  for (int c : {0, 2, 3, 5, 6, 8, 9, 10, 11})
    m_View->resizeColumnToContents(c);
  // Current again, without selecting it.
  m_View->selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
  saveSettings();
}

void QtVarn::onQuickLinkMenuTriggered(QAction* action) {
  if (action == m_LinkValueAction)
    m_Model->setLinkMode(0);
  else if (action == m_LinkIncrementAction)
    m_Model->setLinkMode(1);
  // Applies the new mode or column choice to the cells at once, and saves it unless the list is
  // empty.
  onQuickLinkBtnChecked(m_QuickLinkBtn->isChecked());
  // The menu stays open while several entries are ticked.
  if (m_QuickLinkBtn->isVisible())
    m_QuickLinkMenu->popup(m_QuickLinkBtn->mapToGlobal(QPoint(0, m_QuickLinkBtn->height())));
}

// Selecting a row selects its curves, as a click on them does.
void QtVarn::onItemsSelectionChanged(const QItemSelection& selected) {
  const QModelIndexList cells = selected.indexes();
  if (cells.isEmpty())
    return;
  // If several rows were added to the selection, the item of the last cell decides. Rows that were
  // only deselected leave the list of cells empty and the curves as they are.
  const QtVarnPlotItem* item = m_Model->getItem(cells.last());
  for (QtVarnPlot* plot : {static_cast<QtVarnPlot*>(m_SignalPlot), static_cast<QtVarnPlot*>(m_DspPlot)})
    for (const QtVarnCurveRef& c : plot->curves())
      if (c->plotItem() == item)
        plot->plotCanvas()->selectCurve(c);
}

// Gives a plot back its selected curve after its curves have changed. A selection that is still
// among the curves is kept; otherwise the curves of the last selected row are selected, and
// without a selected row nothing happens.
void QtVarn::selectRowCurves(QtVarnPlot* plot) {
  const QtVarnCurveRef shown = plot->plotCanvas()->selectedCurve();
  const QVector<QtVarnCurveRef> curves = plot->curves();
  if (shown && curves.contains(shown))
    return;
  const QModelIndexList rows = m_View->selectionModel()->selectedRows(0);
  if (rows.isEmpty())
    return;
  const QtVarnPlotItem* item = m_Model->getItem(rows.last());
  for (const QtVarnCurveRef& c : curves)
    if (c->plotItem() == item)
      plot->plotCanvas()->selectCurve(c);
}

// Column 7 holds the range slider. Dragging of rows is switched off over it, so that a mouse drag
// moves the slider and not the item.
void QtVarn::onItemCellMouseOver(QModelIndex index) {
  m_MouseOverIndex = index;
  if (index.column() != 7) {
    m_View->setDragEnabled(true);
    return;
  }
  m_View->setDragEnabled(false);
  // Making a cell current opens its editor, as all edit triggers are on. A cell that is current
  // already would see no change, so it is opened explicitly, and only if it can be edited.
  if (index == m_View->currentIndex() && (m_Model->flags(index) & Qt::ItemIsEditable))
    m_View->edit(index);
  else
    m_View->setCurrentIndex(index);
}

void QtVarn::onIndexDoubleClicked(QModelIndex index) {
  if (index.column() == 1)
    m_Model->ReInitiateItem(index);
}

// The curve's index is its position in the model's numbering list; a number outside the list is
// ignored. Making the row current also selects it, which selects its curves in both plots.
void QtVarn::onCurveMouseOver(int CurveIndex) {
  if (!m_View->isVisible())
    return;
  const QList<QPersistentModelIndex> list = m_Model->numberingList();
  if (CurveIndex < 0 || CurveIndex >= list.size())
    return;
  QScrollBar* bar = m_View->horizontalScrollBar();
  const int x = bar->value();
  m_View->setCurrentIndex(list.at(CurveIndex));
  m_View->scrollTo(list.at(CurveIndex), QAbstractItemView::EnsureVisible);
  // scrollTo may also move sideways to reach the cell; the horizontal position is put back so that
  // only the rows scroll.
  bar->setValue(x);
}

void QtVarn::onPlotItemsViewContextMenuRequest(QPoint point) {
  const QModelIndex i = m_View->indexAt(point);
  // The point is taken as a viewport position if the cell there is the one the mouse entered last.
  // Otherwise it is read as a position in this widget and converted. No menu opens where that
  // leads to no cell.
  const QPoint at = i == QModelIndex(m_MouseOverIndex) ? point : m_View->viewport()->mapFrom(this, point);
  if (m_View->indexAt(at).isValid())
    m_ContextMenu->exec(m_View->viewport()->mapToGlobal(at));
}

void QtVarn::onPlotItemsViewContextMenuTriggered(QAction* action) {
  // The number counts actions without separators, in the order of kContextTexts; an unknown action
  // gives -1 and does nothing.
  const int k = m_ContextActions.indexOf(action);
  switch (k) {
  case 0:
    m_Model->ReplicateToBinFile(false);
    break;
  case 1:
    m_Model->ReplicateToBinFile(true);
    break;
  case 2:
    // The links are switched off while the rows still exist, so the flags are cleared through the
    // normal path before the items go.
    m_QuickLinkBtn->setChecked(false);
    onClearItemsTriggered();
    break;
  case 3:
    onRemoveSelectedTriggered();
    break;
  case 4:
    onCopyFolderPathTriggered();
    break;
  case 5:
    onCopyFullPathTriggered();
    break;
  default:
    break;
  }
}

// Copies one path per selected row, each on its own line. For folders "/data/run/a.bin" is cut at
// the last slash to "/data/run"; a path without a slash stays whole.
void QtVarn::copyPaths(bool folders) {
  QString text;
  for (const QModelIndex& row : m_View->selectionModel()->selectedRows(0)) {
    QString path = m_Model->data(row.sibling(row.row(), 1), Qt::DisplayRole).toString();
    if (folders) {
      const int slash = path.lastIndexOf(QLatin1Char('/'));
      if (slash >= 0)
        path.truncate(slash);
    }
    // Converted only after the cut, which looks for '/' and would miss the separators of Windows.
    text += QDir::toNativeSeparators(path) + QLatin1Char('\n');
  }
  QApplication::clipboard()->setText(text.trimmed(), QClipboard::Clipboard);
}

void QtVarn::onCopyFullPathTriggered() { copyPaths(false); }

void QtVarn::onCopyFolderPathTriggered() { copyPaths(true); }

// Child rows are removed first. That can shift or invalidate the indexes fetched before, so the
// selection is read again for the rows that remain.
void QtVarn::onRemoveSelectedTriggered() {
  const QModelIndexList rows = m_View->selectionModel()->selectedRows(0);
  QModelIndexList children;
  for (const QModelIndex& r : rows)
    if (m_Model->parent(r).isValid())
      children << r;
  if (!children.isEmpty())
    m_Model->removeIndexes(children);
  m_Model->removeIndexes(m_View->selectionModel()->selectedRows(0));
}

void QtVarn::onClearItemsTriggered() {
  // While the monitor runs, this method removes nothing itself: it notes the request in
  // m_ClearPending and emits the snapshot button's signal for being switched off. With the monitor
  // stopped, the list is cleared at once.
  if (!m_Monitor->isStopped()) {
    m_ClearPending = true;
    emit m_SnapShotBtn->toggled(false);
    return;
  }
  m_ClearPending = false;
  finishClearing();
}

// Both plots are reset while the items their curves point to still exist. SafeToDetachFromSSB is
// emitted only after the items have been cleared, and the refresh button's click is emitted last.
void QtVarn::finishClearing() {
  m_SignalPlot->ResetPlot();
  m_DspPlot->ResetPlot();
  m_Model->clearItems();
  // Called for its effect on an empty list: it unchecks the button without a signal.
  onQuickLinkBtnChecked(false);
  emit SafeToDetachFromSSB();
  emit m_RefreshBtn->clicked(false);
}

// Only the first part of the semicolon-separated text decides, but the whole text is passed on. An
// empty text or ";" has no parts and counts as "None", which stores the mode and resets the DSP
// plot without running anything.
void QtVarn::onDSPModeChanged(QString DSP) {
  const QStringList parts = DSP.split(QLatin1Char(';'), Qt::SkipEmptyParts);
  // A text without parts names no operation.
  const QString first = parts.isEmpty() ? QStringLiteral("None") : parts.first();
  if (first.contains(QLatin1String("None")) || first.contains(QLatin1String("Select DSP"))) {
    m_Model->setDSP(DSP);
    m_DspPlot->ResetPlot();
  } else {
    m_Model->runDSP(DSP);
  }
}

void QtVarn::onPlotEnableComboBoxChanged(QString CurrentText) {
  if (CurrentText != QLatin1String("Disabled")) {
    // The plot is enabled before the model resumes, so that it can take the curves that follow.
    m_SignalPlot->setPlotEnabled(true);
    m_Model->setSignalPlotEnable(true);
    m_Model->resumeSignalPlotting();
    return;
  }
  m_Model->setSignalPlotEnable(false);
  m_SignalPlot->ResetPlot();
  m_SignalPlot->setPlotEnabled(false);
  // Uses the length of the numbering list as the count, in place of the one the signal plot
  // reports.
  m_Model->UpdatePlottedCurvesCount(uint(m_Model->numberingList().size()));
}

void QtVarn::showSignalPlot() {
  auto* dock = Ancestor<QDockWidget>(m_SignalPlot);
  if (dock == nullptr)
    return;
  // A disabled signal plot is not brought forward, although it may still report a count.
  if (m_SignalPlot->plotEnableComboBox()->currentText() == QLatin1String("Enabled"))
    BringUp(dock);
}

void QtVarn::showPlotItemsView() {
  QMainWindow* window = nullptr;
  // The first main window among the top-level widgets is taken; without one there are no docks to
  // look at.
  for (QWidget* w : QApplication::topLevelWidgets())
    if ((window = qobject_cast<QMainWindow*>(w)) != nullptr)
      break;
  if (window == nullptr)
    return;
  auto* plotDock = Ancestor<QDockWidget>(m_SignalPlot);
  auto* itemsDock = Ancestor<QDockWidget>(this);
  QList<QDockWidget*> shown;
  for (QDockWidget* d : window->findChildren<QDockWidget*>())
    if (TabVisible(d) && d->isVisible())
      shown << d;
  // The user looks at the signal plot alone.
  if (shown.size() == 1 && (plotDock == nullptr || shown.first() == plotDock))
    return;
  if (itemsDock != nullptr)
    BringUp(itemsDock);
}

// Arms a one-time clearing: the next virtual item to connect removes the earlier virtual ones, and
// those after it are added to the list.
void QtVarn::clearOnFirstVirtualPlot() { m_FirstVirtualPlot = true; }

void QtVarn::onVirtualPlotItemConnected(QString ItemParameters) {
  QSet<QString> set{ItemParameters};
  if (m_FirstVirtualPlot) {
    m_Model->clearVirtualItems();
    // If the virtual items were the only ones, the list is empty now and the quick link button
    // must not stay checked.
    if (m_Model->rowCount() == 0)
      onQuickLinkBtnChecked(false);
    m_FirstVirtualPlot = false;
  }
  m_Model->AppendItems(set, true);
}

// Appends the requested items as virtual ones, without the clearing that clearOnFirstVirtualPlot
// arms.
void QtVarn::onSsbPlotRequest(QSet<QString> PathSet) { m_Model->AppendItems(PathSet, true); }
