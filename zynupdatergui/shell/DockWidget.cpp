#include "shell/DockWidget.h"

#include "shell/BlueTitleBar.h"
#include "shell/FramedWidget.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QStyle>
#include <QToolBar>
#include <QUrl>
#include <algorithm>
#include <cmath>

namespace {
// The strip of a dock's top rows that a double click maximises from.
constexpr int kTitleStripHeight = 22;
constexpr int kTitleBarHeight = 21;

struct AreaActions {
  Qt::DockWidgetArea area;
  QAction* allow;
  QAction* place;
};

class SignalBlock {
public:
  explicit SignalBlock(QObject* object) : m_Object(object), m_Was(object->blockSignals(true)) {}
  ~SignalBlock() { m_Object->blockSignals(m_Was); }

private:
  QObject* m_Object;
  bool m_Was;
};
} // namespace

DockWidget* findDockWidgetByName(QMainWindow* mainWindow, const QString& name) {
  if (!mainWindow)
    return nullptr;
  for (DockWidget* dock : mainWindow->findChildren<DockWidget*>())
    if (dock->objectName() == name)
      return dock;
  return nullptr;
}

DockWidget::DockWidget(QWidget* widget, QMainWindow* mainWindow, Qt::WindowFlags flags, bool padWidget)
    : QDockWidget(mainWindow, flags), m_SavedStates{QByteArray(), QByteArray(), QByteArray()},
      m_MainWindow(mainWindow), m_WrappedWidget(widget) {
  setObjectName(widget->objectName());
  setWindowTitle(widget->objectName() + " [*]");
  widget->setAutoFillBackground(true);
  if (padWidget)
    widget->setContentsMargins(10, 5, 10, 5);

  m_ContentFrame = new FramedWidget(this);
  setupContentFrame();
  auto* grid = new QGridLayout(m_ContentFrame);
  grid->setContentsMargins(1, 1, 1, 1);
  grid->addWidget(widget);
  setWidget(m_ContentFrame);
  setAllowedAreas(Qt::BottomDockWidgetArea);

  m_DevActionTexts = QStringList{"Change Size Hints...", "Closable",        "Movable",        "Floatable",
                                 "Vertical title bar",   "Allow on Left",   "Allow on Right", "Allow on Top",
                                 "Allow on Bottom",      "Place on Left",   "Place on Right", "Place on Top",
                                 "Place on Bottom"};

  auto checkable = [this](const char* text, void (DockWidget::*slot)(bool)) {
    auto* act = new QAction(tr(text), this);
    act->setCheckable(true);
    connect(act, &QAction::triggered, this, slot);
    return act;
  };
  m_ClosableAct = checkable("Closable", &DockWidget::changeClosable);
  m_MovableAct = checkable("Movable", &DockWidget::changeMovable);
  m_FloatableAct = checkable("Floatable", &DockWidget::changeFloatable);
  m_VerticalTitleBarAct = checkable("Vertical title bar", &DockWidget::changeVerticalTitleBar);
  m_ShowTitleBarAct = checkable("Show Title Bar", &DockWidget::ShowHideTitleBar);
  m_FloatingAct = checkable("Floating", &DockWidget::changeFloating);

  m_AllowedAreasGroup = new QActionGroup(this);
  m_AllowedAreasGroup->setExclusive(false);
  m_AllowLeftAct = checkable("Allow on Left", &DockWidget::allowLeft);
  m_AllowRightAct = checkable("Allow on Right", &DockWidget::allowRight);
  m_AllowTopAct = checkable("Allow on Top", &DockWidget::allowTop);
  m_AllowBottomAct = checkable("Allow on Bottom", &DockWidget::allowBottom);
  for (QAction* act : {m_AllowLeftAct, m_AllowRightAct, m_AllowTopAct, m_AllowBottomAct})
    m_AllowedAreasGroup->addAction(act);
  m_AreaGroup = new QActionGroup(this);
  m_PlaceLeftAct = checkable("Place on Left", &DockWidget::placeLeft);
  m_PlaceRightAct = checkable("Place on Right", &DockWidget::placeRight);
  m_PlaceTopAct = checkable("Place on Top", &DockWidget::placeTop);
  m_PlaceBottomAct = checkable("Place on Bottom", &DockWidget::placeBottom);
  for (QAction* act : {m_PlaceTopAct, m_PlaceBottomAct, m_PlaceLeftAct, m_PlaceRightAct})
    m_AreaGroup->addAction(act);

  connect(m_MovableAct, &QAction::triggered, m_AreaGroup, &QActionGroup::setEnabled);
  connect(m_MovableAct, &QAction::triggered, m_AllowedAreasGroup, &QActionGroup::setEnabled);
  connect(m_FloatableAct, &QAction::triggered, m_FloatingAct, &QAction::setEnabled);
  connect(m_FloatingAct, &QAction::triggered, m_FloatableAct, &QAction::setDisabled);
  connect(m_MovableAct, &QAction::triggered, m_FloatableAct, &QAction::setEnabled);

  m_TabMenu = new QMenu(tr("Tab into"), this);
  connect(m_TabMenu, &QMenu::triggered, this, &DockWidget::tabInto);
  m_SplitHMenu = new QMenu(tr("Split horizontally into"), this);
  connect(m_SplitHMenu, &QMenu::triggered, this, &DockWidget::splitInto);
  m_SplitVMenu = new QMenu(tr("Split vertically into"), this);
  connect(m_SplitVMenu, &QMenu::triggered, this, &DockWidget::splitInto);

  m_ContextMenu = new QMenu(widget->objectName(), this);
  m_ContextMenu->addAction(toggleViewAction());
  connect(toggleViewAction(), &QAction::triggered, this, &QWidget::raise);
  m_RaiseAct = m_ContextMenu->addAction(tr("Raise"));
  connect(m_RaiseAct, &QAction::triggered, this, &QWidget::raise);
  QAction* sizeHintsAct = m_ContextMenu->addAction(tr("Change Size Hints..."));
  connect(sizeHintsAct, &QAction::triggered, m_ContentFrame, &FramedWidget::changeSizeHints);
  m_ContextMenu->addSeparator();
  for (QAction* act : {m_ClosableAct, m_MovableAct, m_FloatableAct, m_FloatingAct, m_VerticalTitleBarAct,
                       m_ShowTitleBarAct})
    m_ContextMenu->addAction(act);
  m_ContextMenu->addSeparator();
  m_ContextMenu->addActions(m_AllowedAreasGroup->actions());
  m_ContextMenu->addSeparator();
  m_ContextMenu->addActions(m_AreaGroup->actions());
  m_ContextMenu->addSeparator();
  m_ContextMenu->addMenu(m_SplitHMenu);
  m_ContextMenu->addMenu(m_SplitVMenu);
  m_ContextMenu->addMenu(m_TabMenu);
  m_ContextMenu->addSeparator();
  connect(m_ContextMenu, &QMenu::aboutToShow, this, &DockWidget::updateContextMenu);

  connect(this, &QDockWidget::topLevelChanged, this, &DockWidget::DockLayoutChanged);
  connect(this, &QDockWidget::visibilityChanged, this, &DockWidget::setTabVisibility);
  if (mainWindow && mainWindow->metaObject()->indexOfSlot("onVisibilityChanged(bool)") >= 0)
    connect(this, SIGNAL(visibilityChanged(bool)), mainWindow, SLOT(onVisibilityChanged(bool)));
  installEventFilter(this);

  SetCustomTitleBar(widget->objectName());
  ShowHideTitleBar(false);
  setAttribute(Qt::WA_AlwaysShowToolTips);
  retranslateUI();
}

void DockWidget::setupContentFrame() {
  QWidget* widget = m_WrappedWidget;
  m_ContentFrame->setObjectName(widget->objectName());
  m_ContentFrame->setSizePolicy(widget->sizePolicy());
  QPalette palette = m_ContentFrame->palette();
  palette.setBrush(QPalette::All, m_ContentFrame->backgroundRole(), QBrush(Qt::white));
  m_ContentFrame->setPalette(palette);
  m_ContentFrame->setSizeHintValue(widget->sizeHint());
  const QSize minHint = widget->minimumSizeHint();
  const QSize stored = m_ContentFrame->minimumSizeHint();
  if (minHint.width() > stored.width() && minHint.height() > stored.height())
    m_ContentFrame->setMinSizeHintValue(minHint);
  setSizePolicy(widget->sizePolicy());
}

void DockWidget::SetCustomTitleBar(QString objectName) {
  m_TitleBarToolBar = new QToolBar(this);
  m_TitleBarToolBar->setIconSize(QSize(10, 10));
  m_TitleBar = new FramedWidget(this);
  m_TitleBar->setSizeHintValue(QSize(m_WrappedWidget->sizeHint().width(), kTitleBarHeight));
  m_TitleBar->setObjectName(objectName);
  m_TitleBar->setAutoFillBackground(true);
  m_TitleBar->setPalette(QPalette(QColor("Lightgrey")));
  m_TitleBar->frame()->setContentsMargins(1, 1, 1, 2);

  m_TitleBarToolBar->addWidget(new QLabel(objectName));
  auto* spacer = new QWidget;
  spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  m_TitleBarToolBar->addWidget(spacer);
  QAction* hideAct = m_TitleBarToolBar->addAction(style()->standardIcon(QStyle::SP_TitleBarMinButton), QString());
  connect(hideAct, &QAction::triggered, this, &QWidget::close);
  QAction* floatAct =
      m_TitleBarToolBar->addAction(style()->standardIcon(QStyle::SP_TitleBarNormalButton), QString());
  connect(floatAct, &QAction::triggered, this, &DockWidget::FloatingToggle);
  connect(m_FloatableAct, &QAction::triggered, floatAct, &QAction::setVisible);

  auto* layout = new QHBoxLayout(m_TitleBar);
  layout->setContentsMargins(5, 0, 5, 0);
  layout->addWidget(m_TitleBarToolBar);
  // As tall as its text needs, inside the frame's margins: at a fixed 21
  // the label's last rows (an underscore) were cut off.
  const QMargins frame = m_TitleBar->frame()->contentsMargins();
  m_TitleBar->setSizeHintValue(
      QSize(m_WrappedWidget->sizeHint().width(),
            std::max(kTitleBarHeight, m_TitleBarToolBar->sizeHint().height() + frame.top() + frame.bottom())));
  setTitleBarWidget(m_TitleBar);
}

void DockWidget::addCloseAction(bool closable) {
  if (closable) {
    m_CloseAct = new QAction(style()->standardIcon(QStyle::SP_TitleBarCloseButton), QString(), m_TitleBarToolBar);
    if (m_MainWindow && m_MainWindow->metaObject()->indexOfSlot("destroyDockWidget()") >= 0)
      connect(m_CloseAct, SIGNAL(triggered(bool)), m_MainWindow, SLOT(destroyDockWidget()));
    m_TitleBarToolBar->addAction(m_CloseAct);
    addOpenFolderAction();
  }
  m_HasCloseAction = closable;
}

void DockWidget::addOpenFolderAction() {
  if (m_OpenFolderAct)
    return;
  m_OpenFolderAct = new QAction(tr("Open Containing Folder"), this);
  connect(m_OpenFolderAct, &QAction::triggered, this, &DockWidget::OpenContainingFolder);
  const QList<QAction*> entries = m_ContextMenu->actions();
  m_ContextMenu->insertAction(entries.size() > 1 ? entries.at(1) : nullptr, m_OpenFolderAct);
}

void DockWidget::setTitleBarHighlight(bool focused) {
  m_TitleBar->setPalette(QPalette(QColor(focused ? "LightSteelBlue" : "Lightgrey")));
}

void DockWidget::triggerCloseAction() {
  if (m_HasCloseAction && m_CloseAct)
    m_CloseAct->trigger();
}

void DockWidget::setCustomSizeHint(const QSize& size) {
  auto* frame = qobject_cast<FramedWidget*>(widget());
  if (frame)
    frame->setSizeHintValue(size);
}

void DockWidget::reclaimWidget() {
  if (m_ContentFrame->isAncestorOf(m_WrappedWidget))
    return;
  m_WrappedWidget->setParent(m_ContentFrame);
  setupContentFrame();
  QLayout* layout = m_ContentFrame->layout();
  layout->removeWidget(m_WrappedWidget);
  layout->addWidget(m_WrappedWidget);
}

void DockWidget::tabIntoByName(const QString& name) {
  if (DockWidget* target = findDockWidgetByName(m_MainWindow, name))
    m_MainWindow->tabifyDockWidget(target, this);
}

void DockWidget::splitHorizontallyIntoByName(const QString& name) {
  if (DockWidget* target = findDockWidgetByName(m_MainWindow, name))
    m_MainWindow->splitDockWidget(target, this, Qt::Horizontal);
}

void DockWidget::splitVerticallyIntoByName(const QString& name) {
  if (DockWidget* target = findDockWidgetByName(m_MainWindow, name))
    m_MainWindow->splitDockWidget(target, this, Qt::Vertical);
}

void DockWidget::setTabModified() { setWindowModified(!m_TabVisible); }

void DockWidget::setFeature(QDockWidget::DockWidgetFeature feature, bool on) {
  setFeatures(on ? features() | feature : features() & ~feature);
}

void DockWidget::changeClosable(bool on) { setFeature(QDockWidget::DockWidgetClosable, on); }
void DockWidget::changeMovable(bool on) { setFeature(QDockWidget::DockWidgetMovable, on); }
void DockWidget::changeFloatable(bool on) { setFeature(QDockWidget::DockWidgetFloatable, on); }
void DockWidget::changeVerticalTitleBar(bool on) { setFeature(QDockWidget::DockWidgetVerticalTitleBar, on); }
void DockWidget::changeFloating(bool on) { setFloating(on); }

void DockWidget::FloatingToggle() {
  if (features() & QDockWidget::DockWidgetFloatable)
    setFloating(!isFloating());
}

void DockWidget::ShowHideTitleBar(bool on) {
  if (on)
    setTitleBarWidget(m_TitleBar);
  else
    setTitleBarWidget(new QWidget(this));
}

void DockWidget::updateContextMenu() {
  const Qt::DockWidgetArea current = m_MainWindow ? m_MainWindow->dockWidgetArea(this) : Qt::NoDockWidgetArea;
  const Qt::DockWidgetAreas allowed = allowedAreas();
  m_ClosableAct->setChecked(features() & QDockWidget::DockWidgetClosable);
  m_FloatableAct->setChecked(features() & QDockWidget::DockWidgetFloatable);
  m_FloatingAct->setChecked(isWindow());
  m_MovableAct->setChecked(features() & QDockWidget::DockWidgetMovable);
  m_VerticalTitleBarAct->setChecked(features() & QDockWidget::DockWidgetVerticalTitleBar);
  m_ShowTitleBarAct->setChecked(titleBarWidget() == m_TitleBar);
  const AreaActions areas[] = {{Qt::LeftDockWidgetArea, m_AllowLeftAct, m_PlaceLeftAct},
                               {Qt::RightDockWidgetArea, m_AllowRightAct, m_PlaceRightAct},
                               {Qt::TopDockWidgetArea, m_AllowTopAct, m_PlaceTopAct},
                               {Qt::BottomDockWidgetArea, m_AllowBottomAct, m_PlaceBottomAct}};
  for (const AreaActions& a : areas)
    a.allow->setChecked(allowed & a.area);
  if (m_AllowedAreasGroup->isEnabled())
    for (const AreaActions& a : areas)
      a.allow->setEnabled(a.area != current);
  for (const AreaActions& a : areas) {
    SignalBlock block(a.place);
    a.place->setChecked(a.area == current);
  }
  enablePlaceActions();

  const QList<DockWidget*> docks = allDocks();
  for (QMenu* menu : {m_SplitHMenu, m_SplitVMenu, m_TabMenu}) {
    menu->clear();
    for (DockWidget* dock : docks)
      menu->addAction(dock->objectName());
  }
  hideDevActions();
}

QList<DockWidget*> DockWidget::allDocks() const {
  return m_MainWindow ? m_MainWindow->findChildren<DockWidget*>() : QList<DockWidget*>{};
}

void DockWidget::hideDevActions() {
  for (QAction* act : findChildren<QAction*>())
    if (m_DevActionTexts.contains(act->text()))
      act->setVisible(false);
}

void DockWidget::enablePlaceActions() {
  if (!m_AreaGroup->isEnabled())
    return;
  const Qt::DockWidgetAreas allowed = allowedAreas();
  m_PlaceLeftAct->setEnabled(allowed & Qt::LeftDockWidgetArea);
  m_PlaceRightAct->setEnabled(allowed & Qt::RightDockWidgetArea);
  m_PlaceTopAct->setEnabled(allowed & Qt::TopDockWidgetArea);
  m_PlaceBottomAct->setEnabled(allowed & Qt::BottomDockWidgetArea);
}

void DockWidget::enableAllowActions(Qt::DockWidgetArea current) {
  if (!m_AllowedAreasGroup->isEnabled())
    return;
  m_AllowLeftAct->setEnabled(current != Qt::LeftDockWidgetArea);
  m_AllowRightAct->setEnabled(current != Qt::RightDockWidgetArea);
  m_AllowTopAct->setEnabled(current != Qt::TopDockWidgetArea);
  m_AllowBottomAct->setEnabled(current != Qt::BottomDockWidgetArea);
}

void DockWidget::allowArea(Qt::DockWidgetArea area, bool allow) {
  setAllowedAreas(allow ? allowedAreas() | area : allowedAreas() & ~area);
  enablePlaceActions();
}

void DockWidget::placeArea(Qt::DockWidgetArea area, bool place) {
  if (!place || !m_MainWindow)
    return;
  m_MainWindow->addDockWidget(area, this);
  enableAllowActions(area);
}

void DockWidget::allowLeft(bool a) { allowArea(Qt::LeftDockWidgetArea, a); }
void DockWidget::allowRight(bool a) { allowArea(Qt::RightDockWidgetArea, a); }
void DockWidget::allowTop(bool a) { allowArea(Qt::TopDockWidgetArea, a); }
void DockWidget::allowBottom(bool a) { allowArea(Qt::BottomDockWidgetArea, a); }
void DockWidget::placeLeft(bool p) { placeArea(Qt::LeftDockWidgetArea, p); }
void DockWidget::placeRight(bool p) { placeArea(Qt::RightDockWidgetArea, p); }
void DockWidget::placeTop(bool p) { placeArea(Qt::TopDockWidgetArea, p); }
void DockWidget::placeBottom(bool p) { placeArea(Qt::BottomDockWidgetArea, p); }

void DockWidget::OpenContainingFolder() {
  const QString tip = m_TitleBar->toolTip();
  QString dir;
  if (tip.isEmpty()) {
    dir = QDir::currentPath();
  } else {
    const QString name = objectName();
    QString path = tip;
    if (tip.indexOf(name) == 0 && tip.size() >= name.size() + 3)
      path = tip.mid(name.size() + 3);
    const int slash = path.lastIndexOf('/');
    dir = slash < 0 ? QStringLiteral(".") : path.left(slash);
    if (slash == 0)
      dir = QStringLiteral("/");
  }
  QDesktopServices::openUrl(QUrl::fromLocalFile(dir));
}

void DockWidget::splitInto(QAction* action) {
  DockWidget* target = findDockWidgetByName(m_MainWindow, action->text());
  if (!target)
    return;
  const Qt::Orientation orientation = action->parent() == m_SplitHMenu ? Qt::Horizontal : Qt::Vertical;
  m_MainWindow->splitDockWidget(target, this, orientation);
}

void DockWidget::tabInto(QAction* action) {
  if (DockWidget* target = findDockWidgetByName(m_MainWindow, action->text()))
    m_MainWindow->tabifyDockWidget(target, this);
}

void DockWidget::DockLayoutChanged(bool dockToggle) {
  setMouseTracking(!dockToggle);
  m_WrappedWidget->setMouseTracking(!dockToggle);
  if (dockToggle) {
    setTitleBarWidget(nullptr);
    setWindowFlags(Qt::Window | Qt::WindowMaximizeButtonHint | Qt::CustomizeWindowHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(m_TitleBar->toolTip() + " [*]");
    toggleViewAction()->setText(objectName());
    show();
  } else {
    setTitleBarWidget(m_TitleBar);
    for (QByteArray& state : m_SavedStates)
      state.clear();
    setWindowTitle(objectName() + " [*]");
    raise();
  }
}

void DockWidget::setTabVisibility(bool visible) {
  m_TabVisible = visible;
  if (visible) {
    if (isWindowModified())
      setWindowModified(false);
    setFocus(Qt::OtherFocusReason);
  }
}

void DockWidget::retranslateUI() {
  m_RaiseAct->setText(tr("Raise"));
  m_ShowTitleBarAct->setText(tr("Show Title Bar"));
  if (m_OpenFolderAct)
    m_OpenFolderAct->setText(tr("Open Containing Folder"));
  m_SplitHMenu->setTitle(tr("Split horizontally into"));
  m_SplitVMenu->setTitle(tr("Split vertically into"));
}

void DockWidget::contextMenuEvent(QContextMenuEvent* event) {
  event->accept();
  m_ContextMenu->exec(event->globalPos());
}

void DockWidget::resizeEvent(QResizeEvent* event) {
  if (auto* blue = qobject_cast<BlueTitleBar*>(titleBarWidget()))
    blue->updateMask();
  QDockWidget::resizeEvent(event);
}

void DockWidget::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange)
    retranslateUI();
  QDockWidget::changeEvent(event);
}

bool DockWidget::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) {
    setFocus(Qt::OtherFocusReason);
    return false;
  }
  if (event->type() != QEvent::MouseButtonDblClick)
    return QDockWidget::eventFilter(watched, event);
  auto* mouse = static_cast<QMouseEvent*>(event);
  const QPoint pos(static_cast<int>(std::lround(mouse->localPos().x())),
                   static_cast<int>(std::lround(mouse->localPos().y())));
  const QRect strip(0, 0, width(), kTitleStripHeight);
  if (!strip.contains(pos))
    return false;
  {
    SignalBlock block(qApp);
    stepwiseMaximise();
  }
  raise();
  return true;
}

void DockWidget::stepwiseMaximise() {
  if (!m_MainWindow)
    return;
  auto* host = dynamic_cast<DockStateHost*>(m_MainWindow);
  const QByteArray before = m_MainWindow->saveState(0);
  const QPoint ownPos = pos();
  const Qt::DockWidgetArea ownArea = m_MainWindow->dockWidgetArea(this);
  const QList<DockWidget*> docks = allDocks();
  QList<DockWidget*> neighbours;
  QList<DockWidget*> outsiders;
  for (DockWidget* dock : docks) {
    const Qt::DockWidgetArea area = m_MainWindow->dockWidgetArea(dock);
    dock->raise();
    if (!dock->isVisible())
      continue;
    if (area == ownArea && dock->pos() != ownPos)
      neighbours << dock;
    else if (area != ownArea)
      outsiders << dock;
  }
  m_MainWindow->restoreState(before, 0);

  auto closeAll = [](const QList<DockWidget*>& list) {
    for (DockWidget* dock : list)
      dock->close();
  };
  const bool nested = m_MainWindow->dockOptions() & QMainWindow::AllowNestedDocks;
  auto restoreSlot = [this](int slot) {
    m_MainWindow->restoreState(m_SavedStates[slot], 0);
    m_SavedStates[slot].clear();
  };
  const QByteArray remembered = host ? host->dockState() : QByteArray();

  if (!neighbours.isEmpty() && !outsiders.isEmpty()) {
    m_SavedStates[0] = host ? host->saveDockState() : m_MainWindow->saveState(0);
    closeAll(neighbours);
  } else if (!neighbours.isEmpty()) {
    m_SavedStates[2] = m_MainWindow->saveState(0);
    if (!remembered.isEmpty()) {
      if (nested)
        closeAll(neighbours);
      else
        m_MainWindow->restoreState(remembered, 0);
    } else if (!m_SavedStates[0].isEmpty()) {
      restoreSlot(0);
    } else if (!m_SavedStates[1].isEmpty()) {
      restoreSlot(1);
    } else if (nested) {
      closeAll(neighbours);
    } else {
      restoreSlot(2);
    }
  } else if (!outsiders.isEmpty()) {
    m_SavedStates[1] = m_MainWindow->saveState(0);
    closeAll(outsiders);
  } else {
    outsiders.clear();
    int hiddenHere = 0;
    for (DockWidget* dock : docks) {
      const Qt::DockWidgetArea area = m_MainWindow->dockWidgetArea(dock);
      if (area != ownArea)
        outsiders << dock;
      else if (dock->isHidden())
        ++hiddenHere;
    }
    int restored = -1;
    for (int slot = 0; slot < 3 && restored < 0; ++slot)
      if (!m_SavedStates[slot].isEmpty()) {
        restoreSlot(slot);
        restored = slot;
      }
    if (restored < 0)
      m_MainWindow->restoreState(remembered, 0);
    if (hiddenHere != 0 && restored == 0)
      closeAll(outsiders);
  }
}
