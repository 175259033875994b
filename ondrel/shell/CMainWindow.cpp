/*
 * Assembles the working surface inside the application window and wires its views together. The
 * constructor nests three splitters (ribbon over body, hierarchy beside work area, MDI manager
 * over log), enters each view in the "GUI" bag, sets the first sizes and connects the signals
 * last, once the views exist. Signals run between the views directly and, when the parent is a
 * CMainApplication, also through it, so that it can relay them. Geometry and window state belong
 * to the parent window: a changed property comes in through OnPropertyNotify and is applied there,
 * not to this widget.
 */
#include "CMainWindow.h"

#include "../views/CHierarchyView.h"
#include "../views/CLogView.h"
#include "CMDIMgr.h"
#include "CMainApplication.h"
#include "CPaneSplitter.h"
#include "Flags.h"
#include "TopMenu.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>

CMainWindow::CMainWindow(QWidget* parent, bool developerMode)
    : QMainWindow(parent, Qt::WindowFlags()), SBag(QString()), m_MainSplitter(new QSplitter),
      m_BodySplitter(new CPaneSplitter(Qt::Horizontal)), m_WorkSplitter(new CPaneSplitter(Qt::Vertical, nullptr, 1)),
      m_Form(new Form), m_DeveloperMode(developerMode) {
  m_Geometry.Initialize(*this, 2, 30, 1280, 720, 550, 500, 0x200);
  SetupForm();
  // QMainWindow adds Qt::Window to the flags it is constructed with, even when it has a parent.
  // Clearing them makes this a plain child widget that can sit inside the application window.
  setWindowFlags(Qt::WindowFlags());
  setParent(parent);
  setWindowTitle(QStringLiteral("ondrel"));
  SetName(QStringLiteral("GUI"));
  SetFlag(BagFlag::kView, true);
  for (QSplitter* s : std::initializer_list<QSplitter*>{m_BodySplitter, m_WorkSplitter, m_MainSplitter}) {
    s->setHandleWidth(5);
    s->setObjectName(QStringLiteral("MainWndSplitter"));
    // Without opaque resizing the panes change only when the handle is released, so a drag yields
    // one splitterMoved instead of a stream of them.
    s->setOpaqueResize(false);
  }
  m_MainSplitter->setOrientation(Qt::Vertical);

  const QRect a = QGuiApplication::primaryScreen()->availableGeometry();
  const QRect ribbonRect(0, 0, a.width(), 115);
  m_Ribbon = new TopMenu(ribbonRect, developerMode);
  InsertObject(m_Ribbon, -1);
  m_Ribbon->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  m_Ribbon->setGeometry(ribbonRect);
  m_Ribbon->setFixedHeight(115);
  // Adding the ribbon to the splitter reparents it, which drops the Qt::Window type set above and
  // embeds it as the top pane.
  m_MainSplitter->addWidget(m_Ribbon);

  const int t = style()->pixelMetric(QStyle::PM_TitleBarHeight);
  m_Hierarchy = new CHierarchyView(QRect(0, 0, 300, a.height() - t - 115), developerMode);
  InsertObject(m_Hierarchy, -1);
  m_BodySplitter->addWidget(m_Hierarchy);

  // right() is the last pixel inside: a view 300 wide at x 0 has right() 299, which makes h 300.
  const int h = m_Hierarchy->geometry().right() + 1;
  // The 325 taken off the height equals the ribbon's 115, the log's 200 and two splitter handles
  // of 5.
  const QRect mdiRect(0, 0, a.width() - h - 4, a.height() - t - 325);
  m_MdiManager = new CMDIMgr(mdiRect);
  InsertObject(m_MdiManager, -1);
  m_MdiManager->setGeometry(mdiRect);
  m_WorkSplitter->addWidget(m_MdiManager);

  m_LogView = new CLogView;
  InsertObject(m_LogView, -1);
  m_LogView->setGeometry(0, 0, a.width() - h - 4, 200);
  m_WorkSplitter->addWidget(m_LogView);

  m_BodySplitter->addWidget(m_WorkSplitter);
  m_MainSplitter->addWidget(m_BodySplitter);
  // The 5 is the handle width, so both panes and the handle add up to the default width.
  m_BodySplitter->setSizes({h, m_Geometry.m_Width.DefaultValue() - h - 5});
  // The tree keeps its width while the work area has what its windows
  // need (a graph it can be read in), and gets it back when the window
  // widens again; short of room it gives way down to what its buttons need.
  m_BodySplitter->SetNeeds([this] { return m_Hierarchy->NeededWidth(); },
                           [this] { return m_MdiManager ? m_MdiManager->NeededWidth() : 0; });
  m_BodySplitter->SetWanted(h);
  connect(m_BodySplitter, &CPaneSplitter::SigWantedChanged, m_Hierarchy, &CHierarchyView::KeepWidth);
  const int l = m_LogView->height();
  // m_WorkSplitter has no wanted size yet, so its Apply leaves these sizes alone until the handle
  // is dragged or a caller sets one.
  m_WorkSplitter->setSizes({m_Geometry.m_Height.DefaultValue() - l - 5, l});
  // So does the log its height below the work area's windows: the height
  // its setup gives, else the one it is first ready at.
  connect(m_WorkSplitter, &CPaneSplitter::SigWantedChanged, m_LogView, &CLogView::KeepHeight);
  // setCentralWidget disposes of the placeholder that SetupForm installed, which is why the form's
  // pointer to it is cleared right after.
  setCentralWidget(m_MainSplitter);
  m_Form->centralWidget = nullptr;
  ConnectSignals();
}

CMainWindow::~CMainWindow() {
  // The log view leaves the bag here but is not deleted below: as a child of m_WorkSplitter it
  // goes in the QMainWindow destructor. That runs after the SBag base is gone, so the view must be
  // out of the bag by then.
  if (m_Ribbon)
    RemoveObject(m_Ribbon);
  if (m_Hierarchy)
    RemoveObject(m_Hierarchy);
  if (m_MdiManager)
    RemoveObject(m_MdiManager);
  if (m_LogView)
    RemoveObject(m_LogView);
  delete m_Ribbon;
  delete m_Hierarchy;
  delete m_MdiManager;
  delete m_Form;
}

// The status bar made here stays in use, while the title and the central widget are replaced later
// in the constructor.
void CMainWindow::SetupForm() {
  if (objectName().isEmpty())
    setObjectName(QStringLiteral("MainWindow"));
  resize(757, 491);
  m_Form->centralWidget = new QWidget(this);
  m_Form->centralWidget->setObjectName(QStringLiteral("centralWidget"));
  setCentralWidget(m_Form->centralWidget);
  m_Form->menuBar = new QMenuBar(this);
  m_Form->menuBar->setObjectName(QStringLiteral("menuBar"));
  m_Form->menuBar->setGeometry(QRect(0, 0, 757, 21));
  setMenuBar(m_Form->menuBar);
  m_Form->statusBar = new QStatusBar(this);
  m_Form->statusBar->setObjectName(QStringLiteral("statusBar"));
  setStatusBar(m_Form->statusBar);
  setWindowTitle(QApplication::translate("MainWindow", "MainWindow"));
  QMetaObject::connectSlotsByName(this);
}

void CMainWindow::ConnectSignals() {
  // Null when there is no parent or it is of another class; then only the connections that do
  // without the application are made.
  auto* app = qobject_cast<CMainApplication*>(parentWidget());
  connect(m_Ribbon, &TopMenu::SigCopySetup, m_MdiManager, &CMDIMgr::SigCopySetup);
  connect(m_Ribbon, &TopMenu::SigPasteSetup, m_MdiManager, &CMDIMgr::SigPasteSetup);
  if (app) {
    // Signal is tied to signal, so the manager emits its own whenever the application does. These
    // string-based connects are matched at run time: after a rename they still compile, but only
    // print a warning and stay unconnected. Signatures are normalized first, so const QString&
    // matches a QString parameter.
    connect(app, SIGNAL(SigResultUpdated(ISBag*)), m_MdiManager, SIGNAL(SigResultUpdated(ISBag*)));
    connect(app, SIGNAL(SigResetIsResultChange(ISBag*)), m_MdiManager, SIGNAL(SigResetIsResultChange(ISBag*)));
    connect(app, SIGNAL(SigMeasureSrcChanged(const ISBag*)), m_MdiManager, SIGNAL(SigMeasureSrcChanged(const ISBag*)));
    connect(app, SIGNAL(SigUpdateStatusbar(const QString&)), this, SLOT(updateStatusbar(const QString&)));
  }
  connect(this, &CMainWindow::SigShowMessage, m_Form->statusBar, &QStatusBar::showMessage);
  connect(m_Ribbon, &TopMenu::SigVerticalPos, m_MdiManager, &CMDIMgr::SigHandleVerticalPos);
  connect(m_Ribbon, &TopMenu::SigHorizontalPos, m_MdiManager, &CMDIMgr::SigHandleHorizontalPos);
  connect(m_Hierarchy, &CHierarchyView::SigDeviceTreeItemClick, m_MdiManager, &CMDIMgr::OnFillSetupTable);
  connect(m_Hierarchy, &CHierarchyView::SigViewInGraphOnTree, m_MdiManager, &CMDIMgr::OnOpenDialog);
  if (app) {
    connect(m_Hierarchy, SIGNAL(SigOpenDroppedWfmFile(const QString&)), app, SIGNAL(SigOpenWfmFile(const QString&)));
    connect(m_MdiManager, SIGNAL(SigOpenDroppedWfmFile(const QString&)), app, SIGNAL(SigOpenWfmFile(const QString&)));
  }
  connect(m_Hierarchy, &CHierarchyView::SigRemoveMemoryNodes, m_MdiManager, &CMDIMgr::OnRemoveNodes);
  connect(m_Hierarchy, &CHierarchyView::SigRemoveMeasureNodes, m_MdiManager, &CMDIMgr::OnRemoveMeasureNodes);
  connect(m_Hierarchy, &CHierarchyView::SigRemoveMemoryNodes, this, &CMainWindow::SigRemoveMemoryNodes);
  if (!app)
    return;
  connect(m_MdiManager, &CMDIMgr::SigBagRemoved, app, &CMainApplication::SigBagRemoved);
  connect(m_MdiManager, &CMDIMgr::SigBagBeforeRemove, app, &CMainApplication::SigBagBeforeRemove);
  // A removal announced by the manager goes out through the application's signal and comes back to
  // these two slots. Direct connections run in the order they were made, so measure nodes are
  // handled before plotted ones.
  connect(app, &CMainApplication::SigBagBeforeRemove, m_MdiManager, &CMDIMgr::OnRemoveMeasureNodesFrmTopMenu);
  connect(app, &CMainApplication::SigBagBeforeRemove, m_MdiManager, &CMDIMgr::OnRemovePlottedNodes);
  connect(app, &CMainApplication::SigFillSetup, m_MdiManager, &CMDIMgr::OnFillSetupTable);
  connect(m_MdiManager, &CMDIMgr::SigBagAdded, app, &CMainApplication::SigBagAdded);
  connect(m_Hierarchy, &CHierarchyView::SigRemoveMeasureNodes, app, &CMainApplication::SigRemoveMeasureNodes);
  connect(app, &CMainApplication::SigHierarchyCreated, m_Hierarchy, &CHierarchyView::SigHierarchyCreated);
  connect(app, &CMainApplication::SigHierarchyCreated, m_MdiManager, &CMDIMgr::SigHierarchyCreated);
  connect(app, &CMainApplication::SigHierarchyCreated, m_Ribbon, &TopMenu::OnHierarchyCreated);
  connect(app, &CMainApplication::SigHierarchyCreated, m_LogView, &CLogView::SigHierarchyCreated);
}

void CMainWindow::updateStatusbar(const QString& msg) { emit SigShowMessage(msg, 5000); }

void CMainWindow::closeEvent(QCloseEvent* e) { e->accept(); }

void CMainWindow::UpdateGeometry(const QRect& r) { m_Geometry.Update(r, this); }

void CMainWindow::UpdateWindowState(Qt::WindowStates state) { m_Geometry.UpdateState(state, this); }

void CMainWindow::InitPreference() { m_Ribbon->InitPreference(); }

// Properties are told apart by address, not by name. Without a parent there is no window to size
// and the change is ignored.
int CMainWindow::OnPropertyNotify(ISProperty& prop, int) {
  QWidget* app = parentWidget();
  if (app == nullptr)
    return 0;
  if (m_Geometry.IsGeometry(prop)) {
    app->setGeometry(m_Geometry.Rect());
  } else if (&prop == &m_Geometry.m_WindowState) {
    app->setWindowState(CWindowGeometry::StateOf(prop.ValueInt()));
  }
  return 0;
}
