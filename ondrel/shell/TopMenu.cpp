/*
 * Builds the ribbon, six tabbed pages beside an acquisition panel, and keeps its controls in step
 * with properties elsewhere in the bag tree. A control writes to a path through Fire, Switch or
 * Item, which do nothing while there is no root. In the other direction OnHierarchyCreated
 * attaches the ribbon to the watched properties, and OnPropertyNotify sets the matching control,
 * mostly found by its object name. Object names therefore have to agree between the Build methods
 * and the lookups. Menu is one page: it records where its groups were placed and scrolls them when
 * the page is too narrow.
 */
#include "TopMenu.h"

#include "CMainApplication.h"
#include "CPreference.h"
#include "Flags.h"
#include "TopMenuBuild.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QMessageBox>
#include <QRadioButton>
#include <QResizeEvent>
#include <QSplitter>
#include <QTabBar>
#include <QTimer>

#include <algorithm>

using namespace TopMenuBuild;

namespace {

// The index ties three tables together: kFilterPaths, kFilterBoxes and the rectangles in
// BuildSetupTab. A change of order has to be made in all three. The paths also serve as search
// texts in OnPropertyNotify.
const char* const kFilterPaths[] = {"Channel filter",      "Horizontal filter", "Trigger filter",  "Clock filter",
                                    "Event Source filter", "Port filter",       "Functions filter"};
const char* const kFilterBoxes[] = {"Channel", "Horizontal", "Trigger", "Clock", "Event Source", "Port", "Functions"};

// The values of "Selected tab". They must equal the object names of the pages, because
// OnPropertyNotify looks a page up by the property's text.
QStringList PageNames() {
  return {QStringLiteral("Setup"),    QStringLiteral("Math"),  QStringLiteral("Measure"),
          QStringLiteral("Waveform"), QStringLiteral("Graph"), QStringLiteral("Utility")};
}

// Searches the whole subtree, and gives null for a null parent as well as for a missing name or a
// child of another type.
template <class W>
W* Find(QWidget* within, const char* name) {
  return within ? within->findChild<W*>(QLatin1String(name)) : nullptr;
}

} // namespace

namespace {

constexpr int kArrowWidth = 16;

// Auto-repeat makes a held arrow keep emitting clicked, so the page goes on stepping. It starts
// hidden; Arrange shows it when there is something to scroll to.
QToolButton* ScrollArrow(QWidget* page, Qt::ArrowType type) {
  auto* arrow = new QToolButton(page);
  arrow->setObjectName(QStringLiteral("TopMenuScroll"));
  arrow->setArrowType(type);
  arrow->setAutoRepeat(true);
  arrow->hide();
  return arrow;
}

} // namespace

// The arrows are made before the groups, so they lie below them until Arrange raises them. The
// background has no "TopMenuLabel" child, which keeps TakePlaces from taking it for a group and
// scrolling it.
Menu::Menu(const QRect& geometry)
    : QWidget(nullptr), m_Left(ScrollArrow(this, Qt::LeftArrow)), m_Right(ScrollArrow(this, Qt::RightArrow)) {
  auto* background = new QFrame(this);
  background->setObjectName(QStringLiteral("TopMenuMainFrame"));
  background->setGeometry(geometry);
  background->lower();
  connect(m_Left, &QToolButton::clicked, this, [this] { Step(-1); });
  connect(m_Right, &QToolButton::clicked, this, [this] { Step(1); });
}

// A group is a direct child frame that has a caption label of its own. Its x is read as it stands,
// so this has to run after FitToTexts has placed the groups.
void Menu::TakePlaces() {
  m_Groups.clear();
  for (QObject* o : children()) {
    auto* group = qobject_cast<QFrame*>(o);
    if (group && group->findChild<QLabel*>(QStringLiteral("TopMenuLabel"), Qt::FindDirectChildrenOnly))
      m_Groups.emplace_back(group, group->x());
  }
  Arrange();
}

// One past the right-most pixel in unscrolled coordinates: a group at x 731 that is 280 wide gives
// 1011. Without groups it is 0.
int Menu::Extent() const {
  int edge = 0;
  for (const auto& [group, x] : m_Groups)
    edge = std::max(edge, x + group->width());
  return edge;
}

// The least scroll that keeps the arrow clear of what it scrolls to.
void Menu::Step(int direction) {
  // The largest offset: with an extent of 1011 and a width of 500 it is 1011 + 2 - 484 = 529. The
  // 2 is a margin after the last group, and 484 is the width less one arrow.
  const int most = std::max(0, Extent() + 2 - (width() - kArrowWidth));
  const int shownLeft = m_Offset + kArrowWidth;
  const int shownRight = m_Offset + width() - kArrowWidth;
  int to = direction > 0 ? most : 0;
  for (const auto& [group, x] : m_Groups) {
    std::vector<QRect> items{QRect(x, 0, group->width(), 1)};
    for (QObject* o : group->children())
      if (auto* w = qobject_cast<QWidget*>(o); w && w->objectName() != QLatin1String("TopMenuLabel"))
        items.emplace_back(x + w->x(), 0, w->width(), 1);
    for (const QRect& item : items) {
      // An item wider than the space between the two arrows can never be shown clear of both, so
      // it must not decide the step; the controls inside a wide group still can.
      if (item.width() > width() - 2 * kArrowWidth)
        continue;
      // Rightwards the nearest hidden right edge wins. At width 500 and offset 0 the clear part
      // ends at 484, so a control ending at 550 gives 550 + 2 - 484 = 68. Leftwards from 68, an
      // item at x 60 gives 60 - 2 - 16 = 42.
      if (direction > 0 && item.right() + 1 > shownRight)
        to = std::min(to, item.right() + 1 + 2 - (width() - kArrowWidth));
      else if (direction < 0 && item.left() < shownLeft)
        to = std::max(to, item.left() - 2 - kArrowWidth);
    }
  }
  m_Offset = std::clamp(to, 0, most);
  Arrange();
}

// Positions are computed from the recorded x and the offset, not from where the groups are now, so
// repeated calls do not add up. The offset is clamped first: when a wider page has room for
// everything it falls back to 0.
void Menu::Arrange() {
  const int extent = Extent() + 2;
  const bool scrolls = extent > width();
  const int most = scrolls ? extent - (width() - kArrowWidth) : 0;
  m_Offset = std::clamp(m_Offset, 0, most);
  for (const auto& [group, x] : m_Groups)
    group->move(x - m_Offset, group->y());
  const int top = m_Groups.empty() ? 2 : m_Groups.front().first->y();
  const int height = m_Groups.empty() ? kContentHeight : m_Groups.front().first->height();
  m_Left->setGeometry(0, top, kArrowWidth, height);
  m_Right->setGeometry(width() - kArrowWidth, top, kArrowWidth, height);
  m_Left->setVisible(scrolls && m_Offset > 0);
  m_Right->setVisible(scrolls && m_Offset < most);
  m_Left->raise();
  m_Right->raise();
}

void Menu::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  Arrange();
}

// m_DeveloperMode has to be set before BuildUtilityTab reads it, and the pages need their groups
// before FitPages measures them.
TopMenu::TopMenu(const QRect& geometry, bool developerMode) : QWidget(nullptr), SBag(QStringLiteral("Menu")) {
  m_Splitter = new QSplitter(Qt::Horizontal, this);
  m_Root = Root();
  SetFlag(BagFlag::kView, true);
  setObjectName(QStringLiteral("TopMenu"));
  m_DeveloperMode = developerMode ? 1 : 0;
  std::vector<QString> items;
  for (const QString& n : PageNames())
    items.push_back(n);
  InitializeProperty(m_SelectedTab, QStringLiteral("Selected tab"), 0, items, 1);

  m_Splitter->setHandleWidth(2);
  m_Splitter->setObjectName(QStringLiteral("TopMenuSplitter"));

  m_SetupPage = new Menu(geometry);
  m_MathPage = new Menu(geometry);
  m_MeasurePage = new Menu(geometry);
  m_AcquisitionPanel = new QFrame(this);
  m_WaveformPage = new Menu(geometry);
  m_GraphPage = new Menu(geometry);
  m_UtilityPage = new Menu(geometry);
  m_SetupPage->setObjectName(QStringLiteral("Setup"));
  m_MathPage->setObjectName(QStringLiteral("Math"));
  m_MeasurePage->setObjectName(QStringLiteral("Measure"));
  m_AcquisitionPanel->setObjectName(QStringLiteral("Acquisition"));
  m_WaveformPage->setObjectName(QStringLiteral("Waveform"));
  m_GraphPage->setObjectName(QStringLiteral("Graph"));
  m_UtilityPage->setObjectName(QStringLiteral("Utility"));

  QRect content = geometry;
  content.setBottom(content.bottom() - 25);
  BuildSetupTab(content);
  BuildMathTab(content);
  BuildMeasureTab(content);
  BuildWaveformTab(content);
  BuildGraphTab(content);
  BuildUtilityTab(content);
  BuildAcquisitionPanel(content);
  FitPages();
  m_AcquisitionPanel->setFixedWidth(205);

  m_Preference = new CPreference(this, developerMode);
  InsertObject(m_Preference, -1);

  Menu* pages[] = {m_SetupPage, m_MathPage, m_MeasurePage, m_WaveformPage, m_GraphPage, m_UtilityPage};
  for (Menu* page : pages)
    m_TabWidget.addTab(page, tr(page->objectName().toLatin1().constData()));
  m_TabWidget.setObjectName(QStringLiteral("TopMenuTab"));
  m_TabWidget.tabBar()->setObjectName(QStringLiteral("TopMenuTabBar"));

  m_Splitter->setGeometry(geometry);
  // The splitter becomes the Qt parent of m_TabWidget, which is a member and not on the heap. It
  // is destroyed with the members, before the QWidget base deletes the splitter, and so is not
  // deleted twice.
  m_Splitter->addWidget(&m_TabWidget);
  m_Splitter->addWidget(m_AcquisitionPanel);
  m_Splitter->setCollapsible(1, false);

  m_Updating = 0;
  m_VerticalArmed = 1;
  // Connected after the pages are added: the first addTab makes a page current and emits
  // currentChanged, which would run OnTabChange and write "Selected tab" during construction.
  connect(&m_TabWidget, &QTabWidget::currentChanged, this, &TopMenu::OnTabChange);
}

TopMenu::~TopMenu() {
  // The dialog has no Qt parent; it goes with the ribbon, before the owners
  // of the properties it watches.
  RemoveObject(m_Preference);
  delete m_Preference;
}

void TopMenu::InitPreference() { m_Preference->InitPreference(); }

bool TopMenu::IsStopped() const {
  auto* stop = m_AcquisitionPanel->findChild<QToolButton*>(QStringLiteral("RadioStop"));
  return stop != nullptr && stop->isChecked();
}

// The path is looked up at the call, so an action that joins the tree later is found. With no
// root, or no action at that path, the press is dropped without a message.
void TopMenu::Fire(const QString& path) {
  if (m_Root == nullptr)
    return;
  if (ISPropertyAction* action = m_Root->PropertyAction(path))
    action->Set();
}

void TopMenu::Switch(const QString& path, int value) {
  if (m_Root)
    m_Root->Set(path, value);
}

void TopMenu::Item(const QString& path, const QString& text) {
  if (m_Root)
    m_Root->Set(path, text);
}

void TopMenu::SetFilterEnabled(bool on) {
  if (auto* frame = m_SetupPage->findChild<QFrame*>(QStringLiteral("FilterFrame")))
    frame->setEnabled(on);
}

// The names are those that BuildSetupTab gives the three buttons. The Stop button's toggled
// handler calls this, so they are enabled when Stop goes down.
void TopMenu::SetConfigButtonsEnabled(bool on) {
  for (const char* name : {"SetToDefaultBtn", "ResetDevicesBtn", "DetectHardwareBtn"}) {
    if (auto* b = Find<QToolButton>(m_SetupPage, name))
      b->setEnabled(on);
  }
}

void TopMenu::BuildSetupTab(const QRect&) {
  QWidget* page = m_SetupPage;
  QFrame* file = Group(page, 2, 150, QStringLiteral("File"));
  connect(Tool(file, tr("Open"), "open.png", {5, 5, 32, 55}), &QToolButton::clicked, this,
          [this]() { Fire(QStringLiteral("SetupManager.Open")); });
  connect(Tool(file, tr("Save"), "save.png", {53, 5, 32, 55}), &QToolButton::clicked, this,
          [this]() { Fire(QStringLiteral("SetupManager.Save")); });
  connect(Tool(file, tr("Save as"), "save_as.png", {100, 5, 47, 55}), &QToolButton::clicked, this,
          [this]() { Fire(QStringLiteral("SetupManager.Save as")); });

  QFrame* edit = Group(page, 153, 100, QStringLiteral("Edit"));
  connect(Tool(edit, tr("Copy"), "copy.png", {10, 5, 32, 55}), &QToolButton::clicked, this, &TopMenu::SigCopySetup);
  connect(Tool(edit, tr("Paste"), "paste.png", {53, 5, 35, 55}), &QToolButton::clicked, this, &TopMenu::SigPasteSetup);

  QFrame* viewing = Group(page, 254, 175, tr("Viewing"));
  auto* views = new QButtonGroup(viewing);
  views->setExclusive(true);
  struct {
    const char* text;
    const char* name;
    const char* icon;
    int x;
    const char* item;
  } const viewButtons[] = {{"Table", "RadioTable", "table-view.png", 4, "Table"},
                           {"Details", "RadioList", "detail-view.png", 60, "Details"},
                           {"Diagram", "RadioDiagram", "diagram-view.png", 116, "Diagram"}};
  int id = 1;
  for (const auto& v : viewButtons) {
    QToolButton* b = Tool(viewing, tr(v.text), v.icon, {v.x, 5, 54, 55}, QLatin1String(v.name));
    b->setCheckable(true);
    b->setChecked(id == 1);
    views->addButton(b, id++);
    const QString item = QLatin1String(v.item);
    // clicked and not toggled: setChecked does not emit it, so when OnPropertyNotify checks a view
    // button nothing is written back.
    connect(b, &QToolButton::clicked, this, [this, item]() { Item(QStringLiteral("GUI.MDI.Setup.View mode"), item); });
  }

  QFrame* filter = Group(page, 430, 300, QStringLiteral("Column filter"), QStringLiteral("FilterFrame"));
  // In the order of kFilterBoxes, not of the screen: Clock, index 3, stands at x 245, right of
  // Event Source, index 4, at x 115.
  const QRect boxes[] = {{5, 5, 95, 20},    {5, 25, 95, 20},    {5, 45, 95, 20},   {245, 5, 95, 20},
                         {115, 5, 110, 20}, {115, 25, 175, 20}, {115, 45, 175, 20}};
  for (int i = 0; i < 7; ++i) {
    auto* box = new QCheckBox(QLatin1String(kFilterBoxes[i]), filter);
    box->setObjectName(QLatin1String(kFilterBoxes[i]));
    box->setGeometry(boxes[i]);
    box->setChecked(true);
    const QString path = QStringLiteral("GUI.MDI.Setup.") + QLatin1String(kFilterPaths[i]);
    // stateChanged also fires when code sets the box, so OnPropertyNotify raises m_Updating to
    // keep the value from being written back to the property it came from.
    connect(box, &QCheckBox::stateChanged, this, [this, box, path](int) {
      if (!m_Updating)
        Switch(path, box->isChecked() ? 1 : 0);
    });
  }

  QFrame* config = Group(page, 731, 280, tr("Configuration"));
  connect(Tool(config, tr("Set to default"), "default.png", {0, 5, 90, 54}, QStringLiteral("SetToDefaultBtn")),
          &QToolButton::clicked, this, [this]() { Fire(QStringLiteral("GUI.MDI.Setup.Set to default")); });
  connect(Tool(config, tr("Detect hardware"), "detect.png", {91, 5, 95, 54}, QStringLiteral("DetectHardwareBtn")),
          &QToolButton::clicked, this, [this]() { Fire(QStringLiteral("Acquisition.Find device")); });
  connect(Tool(config, tr("Reset devices"), "reset.png", {187, 5, 90, 54}, QStringLiteral("ResetDevicesBtn")),
          &QToolButton::clicked, this, [this]() { Fire(QStringLiteral("Acquisition.Reset devices")); });
}

void TopMenu::BuildMathTab(const QRect&) {
  QFrame* group = Group(m_MathPage, 2, 190, tr("Math"));
  connect(Tool(group, tr("Add"), "zoom-in.png", {3, 2, 50, 55}), &QToolButton::clicked, this,
          [this]() { Fire(QStringLiteral("Math.Add")); });
  connect(Tool(group, tr("Remove"), "zoom-out.png", {62, 2, 50, 55}), &QToolButton::clicked, this,
          [this]() { Fire(QStringLiteral("Math.Remove")); });
  connect(Tool(group, tr("Remove all"), "doubleminus.png", {121, 2, 65, 55}), &QToolButton::clicked, this, [this]() {
    ISBag* math = m_Root ? m_Root->Object(QStringLiteral("Math")) : nullptr;
    if (ISPropertyAction* a = math ? math->PropertyAction(QStringLiteral("Remove all")) : nullptr)
      a->Set();
  });
}

void TopMenu::BuildMeasureTab(const QRect&) {
  QFrame* group = Group(m_MeasurePage, 2, 300, tr("Measure"));
  struct {
    const char* text;
    const char* icon;
    QRect r;
    const char* path;
  } const buttons[] = {{"Add", "zoom-in.png", {3, 2, 50, 55}, "Measure.Add"},
                       {"Add standard", "addall.png", {57, 2, 90, 55}, "Measure.Add all standard"},
                       {"Remove", "zoom-out.png", {151, 2, 50, 55}, "Measure.Remove"},
                       {"Remove all", "doubleminus.png", {205, 2, 90, 55}, "Measure.Remove all"}};
  for (const auto& b : buttons) {
    const QString path = QLatin1String(b.path);
    connect(Tool(group, tr(b.text), b.icon, b.r), &QToolButton::clicked, this, [this, path]() { Fire(path); });
  }
}

void TopMenu::BuildWaveformTab(const QRect&) {
  QWidget* page = m_WaveformPage;
  QFrame* file = Group(page, 2, 320, QStringLiteral("File"));
  connect(Tool(file, tr("Open"), "open.png", {5, 5, 32, 55}), &QToolButton::clicked, this,
          [this]() { Fire(QStringLiteral("DataMgr.Open")); });
  connect(Tool(file, tr("Save"), "save.png", {53, 5, 32, 55}), &QToolButton::clicked, this,
          [this]() { Fire(QStringLiteral("DataMgr.Save")); });
  connect(Tool(file, tr("Save as"), "save_as.png", {100, 5, 50, 55}), &QToolButton::clicked, this,
          [this]() { Fire(QStringLiteral("DataMgr.Save as")); });
  // The file types two by two beside the buttons, the header switch under
  // them, each at the size its text and indicator take in the font shown:
  // four rows of them do not fit above the caption.
  struct {
    const char* text;
    const char* name;
  } const types[] = {{"ASCII", "AsciiRadio"}, {"Binary", "BinaryRadio"}, {"HDF5", "HdfRadio"}, {"TRC", "TrcRadio"}};
  QRadioButton* radios[4] = {};
  // By reference, because the row's address gives its index: &t - types. With a copy in t both the
  // first-row test and the slot in radios would be wrong.
  for (const auto& t : types) {
    auto* radio = new QRadioButton(QLatin1String(t.text), file);
    radio->setObjectName(QLatin1String(t.name));
    radio->setChecked(&t == &types[0]);
    radios[&t - types] = radio;
    const QString item = QLatin1String(t.text);
    // A change of type emits toggled twice, for the radio that goes off and the one that comes on;
    // the test lets just the second through. Checking a radio from OnPropertyNotify passes here
    // too and writes the same type again.
    connect(radio, &QRadioButton::toggled, this, [this, item](bool on) {
      if (on)
        Item(QStringLiteral("DataMgr.File type"), item);
    });
  }
  auto* header = new QCheckBox(file);
  header->setObjectName(QStringLiteral("fileHeader"));
  header->setChecked(true);
  connect(header, &QCheckBox::toggled, this, [this](bool on) { Switch(QStringLiteral("DataMgr.Include header"), on); });
  auto* headerLabel = new QLabel(QStringLiteral("Header"), file);
  constexpr int kLeft = 156, kTop = 4;
  // Three rows share the height above the caption.
  const int row = (kContentHeight - 19 - kTop) / 3;
  // i / 2 is the column and i % 2 the row: ASCII over Binary, HDF5 over TRC. If the first column's
  // widest radio takes 62, the second starts at 156 + 62 + 4 = 222.
  int column[2] = {0, 0};
  for (int i = 0; i < 4; ++i)
    column[i / 2] = std::max(column[i / 2], radios[i]->sizeHint().width());
  for (int i = 0; i < 4; ++i)
    radios[i]->setGeometry(kLeft + (i / 2) * (column[0] + 4), kTop + (i % 2) * row, column[i / 2], row);
  const QSize box = header->sizeHint();
  const int headerTop = kTop + 2 * row;
  header->setGeometry(kLeft, headerTop, std::max(box.width(), 20), row);
  headerLabel->setGeometry(kLeft + std::max(box.width(), 20) + 2, headerTop, headerLabel->sizeHint().width(), row);

  QFrame* autoSave = Group(page, 323, 150, QStringLiteral("Multirecord Auto save"));
  const int h = kContentHeight / 6;
  m_AutoSaveCheck = new QCheckBox(tr("Auto save"), autoSave);
  // The operating-mode branch finds the box by this name, which differs in case from the property
  // "Auto save"; the search is case-sensitive.
  m_AutoSaveCheck->setObjectName(QStringLiteral("Auto Save"));
  m_AutoSaveCheck->setGeometry(10, 5, 90, h);
  connect(m_AutoSaveCheck, &QCheckBox::toggled, this,
          [this](bool on) { Switch(QStringLiteral("DataMgr.Auto save"), on); });
  m_OverwriteCheck = new QCheckBox(tr("Data overwrite"), autoSave);
  m_OverwriteCheck->setObjectName(QStringLiteral("Data Overwrite"));
  m_OverwriteCheck->setGeometry(10, 5 + h + 4, 110, h);
  connect(m_OverwriteCheck, &QCheckBox::toggled, this,
          [this](bool on) { Switch(QStringLiteral("DataMgr.Overwrite"), on); });
  m_ResetCounterButton =
      Tool(autoSave, tr("Reset counter"), nullptr, {10, 5 + 2 * (h + 4), 95, 20}, QStringLiteral("TopMenuResetBtn"));
  connect(m_ResetCounterButton, &QToolButton::clicked, this,
          [this]() { Fire(QStringLiteral("DataMgr.Reset counter")); });

  QFrame* streaming = Group(page, 474, 100, QStringLiteral("Streaming Save"));
  connect(Tool(streaming, tr("Add Exporter"), nullptr, {10, 10, 80, 20}, QStringLiteral("AddExportertBtn")),
          &QToolButton::clicked, this, [this]() { Fire(QStringLiteral("Exporter.Add")); });
}

void TopMenu::BuildUtilityTab(const QRect&) {
  QWidget* page = m_UtilityPage;
  QFrame* window = Group(page, 2, 370, QStringLiteral("Window"));
  auto* tabbed = new QCheckBox(tr("Tabbed"), window);
  tabbed->setObjectName(QStringLiteral("Tabbed"));
  tabbed->setGeometry(10, 15, 70, 30);
  tabbed->setChecked(true);
  QToolButton* arrange[] = {Tool(window, tr("Cascade"), "cascade.png", {81, 5, 80, 55}),
                            Tool(window, tr("Tile horizontally"), "tile_horizontal.png", {162, 5, 90, 55}),
                            Tool(window, tr("Tile vertically"), "tile_vertical.png", {253, 5, 90, 55})};
  const char* const actions[] = {"GUI.MDI.MdiArea.Cascade", "GUI.MDI.MdiArea.Horizontal", "GUI.MDI.MdiArea.Vertical"};
  for (int i = 0; i < 3; ++i) {
    arrange[i]->setEnabled(false);
    const QString path = QLatin1String(actions[i]);
    connect(arrange[i], &QToolButton::clicked, this, [this, path]() { Fire(path); });
  }
  // Captures the array by value, so the lambda keeps its own three pointers after this function
  // returns.
  connect(tabbed, &QCheckBox::stateChanged, this, [this, tabbed, arrange](int) {
    Switch(QStringLiteral("GUI.MDI.Tabbed view"), tabbed->isChecked() ? 1 : 0);
    for (QToolButton* b : arrange)
      b->setEnabled(!tabbed->isChecked());
  });

  QFrame* utility = Group(page, 374, 220, tr("Utility"));
  connect(Tool(utility, tr("Preferences"), "PreferenceSetup.png", {5, 5, 72, 55}), &QToolButton::clicked, this,
          [this]() { m_Preference->exec(); });
  connect(Tool(utility, tr("About"), "about.png", {78, 5, 70, 55}), &QToolButton::clicked, this,
          &TopMenu::ShowAboutBox);
  Tool(utility, tr("Help"), "help.png", {150, 5, 70, 55});

  // Without developer mode the box does not exist; Find then returns null and OnPropertyNotify
  // passes over it.
  if (m_DeveloperMode) {
    QFrame* developer = Group(page, 596, 130, QStringLiteral("Developer mode"));
    auto* internal = new QCheckBox(tr("Show all internal"), developer);
    internal->setObjectName(QStringLiteral("Show All Internal"));
    internal->setGeometry(5, 5, 125, 30);
    connect(internal, &QCheckBox::stateChanged, this, [this, internal](int) {
      Switch(QStringLiteral("GUI.Hierarchy.Show all internal"), internal->isChecked() ? 1 : 0);
    });
  }
}

void TopMenu::BuildAcquisitionPanel(const QRect&) {
  auto* strip = new QFrame(m_AcquisitionPanel);
  strip->setObjectName(QStringLiteral("AcqTabBar"));
  strip->setGeometry(0, 0, 205, 22);
  auto* group = new QFrame(m_AcquisitionPanel);
  group->setObjectName(QStringLiteral("TopMenuFrame"));
  group->setGeometry(0, 24, 203, kContentHeight);
  auto* buttons = new QButtonGroup(group);
  buttons->setExclusive(true);
  struct {
    const char* text;
    const char* name;
    const char* off;
    const char* on;
    int x;
    const char* action;
  } const rows[] = {{"Stop", "RadioStop", "stop.png", "stop-active.png", 5, "Acquisition.Stop"},
                    {"Run", "RadioRun", "start.png", "start-active.png", 55, "Acquisition.Start"},
                    {"Auto", "RadioAuto", "auto.png", "auto-active.png", 105, "Acquisition.Auto"},
                    {"Single", "RadioSingle", "single.png", "single-active.png", 155, nullptr}};
  int id = 0;
  for (const auto& r : rows) {
    QToolButton* b = Tool(group, tr(r.text), r.off, {r.x, 5, 45, 55}, QLatin1String(r.name));
    b->setCheckable(true);
    buttons->addButton(b, id);
    // Stop is put down before toggled is connected, so its icon is set by hand here and neither
    // "Acquisition.Stop" nor SetConfigButtonsEnabled runs.
    if (id == 0) {
      b->setChecked(true);
      b->setIcon(Icon(r.on));
    }
    const char* off = r.off;
    const char* on = r.on;
    const QString action = r.action ? QLatin1String(r.action) : QString();
    const bool isStop = id == 0;
    // toggled runs for both buttons of a change, which swaps both icons. It also runs when
    // OnPropertyNotify puts Stop down, which fires "Acquisition.Stop" and enables the
    // configuration buttons again.
    connect(b, &QToolButton::toggled, this, [this, b, off, on, action, isStop](bool checked) {
      if (isStop)
        SetConfigButtonsEnabled(checked);
      b->setIcon(Icon(checked ? on : off));
      if (checked && !action.isEmpty())
        Fire(action);
    });
    // Single works on clicked: a press on the button that is already down emits clicked but not
    // toggled, so a further press fires the action again, which Stop, Run and Auto do not do.
    if (r.action == nullptr) {
      connect(b, &QToolButton::clicked, this, [this](bool checked) {
        if (checked)
          Fire(QStringLiteral("Acquisition.Single"));
      });
    }
    ++id;
  }
  auto* caption = new QLabel(QStringLiteral("Acquisition"), m_AcquisitionPanel);
  caption->setObjectName(QStringLiteral("TopMenuLabel"));
  caption->setAlignment(Qt::AlignCenter);
  caption->setGeometry(0, 93, 203, 20);
}

void TopMenu::ShowAboutBox() {
  auto value = [this](const char* name) { return m_Root ? m_Root->GetString(QLatin1String(name)) : QString(); };
  const QStringList lines = {QStringLiteral("Korvane ondrel"),
                             QStringLiteral("Software Revision : ") + value("Software revision"),
                             QStringLiteral("Setup Revision : ") + value("Setup revision"),
                             QStringLiteral("API Revision : ") + value("API revision"),
                             QStringLiteral("Build Number : ") + value("Build number")};
  QMessageBox::about(nullptr, tr("ondrel"), lines.join(QLatin1Char('\n')));
}

void TopMenu::OnHierarchyCreated() {
  // In the constructor the ribbon had no parent bag yet, so the root is read again before paths
  // are resolved.
  m_Root = Root();
  // UniqueConnection keeps a second call from connecting twice; it works with a member function as
  // slot, not with a lambda. With a root of another type the cast gives null and nothing is
  // connected.
  if (auto* app = dynamic_cast<CMainApplication*>(m_Root))
    connect(app, &CMainApplication::SigSetupLoaded, this, &TopMenu::UpdateGraphControls, Qt::UniqueConnection);
  // A path needs a matching text in OnPropertyNotify to have an effect. Paths that the tree does
  // not have are skipped and get no sink.
  static const char* const watched[] = {"GUI.MDI.Setup.Channel filter",
                                        "GUI.MDI.Setup.Horizontal filter",
                                        "GUI.MDI.Setup.Trigger filter",
                                        "GUI.MDI.Setup.Clock filter",
                                        "GUI.MDI.Setup.Event Source filter",
                                        "GUI.MDI.Setup.Port filter",
                                        "GUI.MDI.Setup.Functions filter",
                                        "GUI.MDI.Setup.View mode",
                                        "GUI.MDI.Tabbed view",
                                        "GUI.Hierarchy.Show all internal",
                                        "DataMgr.Include header",
                                        "DataMgr.File type",
                                        "DataMgr.Auto save",
                                        "DataMgr.Overwrite",
                                        "GUI.MDI.Focused window",
                                        "Acquisition.Status",
                                        "GUI.Hierarchy.Selected bag"};
  for (const char* path : watched) {
    if (ISProperty* p = m_Root ? m_Root->GetProperty(QLatin1String(path)) : nullptr)
      p->AttachEventSink(this);
  }
}

// The column filter is usable in the table view with a digitizer or acquisition bag selected. The
// view is read from the buttons, so in Details the frame is disabled whatever is selected; a path
// that leads to no bag disables it as well.
void TopMenu::FilterFrameRule(const QString& selectedPath) {
  ISBag* selected = m_Root ? m_Root->GetObject(selectedPath) : nullptr;
  const QString name = selected ? selected->Name() : QString();
  const bool device = name.contains(QLatin1String("Digitizer")) || name.contains(QLatin1String("Acquisition"));
  auto* list = Find<QToolButton>(m_SetupPage, "RadioList");
  auto* diagram = Find<QToolButton>(m_SetupPage, "RadioDiagram");
  const bool otherView = (list && list->isChecked()) || (diagram && diagram->isChecked());
  SetFilterEnabled(!otherView && device);
}

// The first text found in the path decides, so order matters, and a new text must not occur in a
// path meant for a later branch. A branch must not return early, because m_Updating is cleared at
// the end.
int TopMenu::OnPropertyNotify(ISProperty& property, int reason) {
  const QString path = property.Path();
  auto has = [&path](const char* text) { return path.contains(QLatin1String(text)); };
  auto check = [](QAbstractButton* b, bool on) {
    if (b)
      b->setChecked(on);
  };
  if (&property == &m_SelectedTab) {
    // If the page is already current nothing is emitted, which ends the round trip that begins
    // when OnTabChange writes the property.
    if (auto* page = m_TabWidget.findChild<Menu*>(property.ValueStr(false)))
      m_TabWidget.setCurrentWidget(page);
  } else if (has("Selected bag")) {
    FilterFrameRule(property.ValueStr(false));
  } else if (int i = [&] {
               // One more than the index, because the if takes 0 for no match: "Trigger filter" is
               // at 2 and gives 3, and kFilterBoxes[i - 1] is "Trigger" again.
               for (int k = 0; k < 7; ++k)
                 if (has(kFilterPaths[k]))
                   return k + 1;
               return 0;
             }()) {
    m_Updating = 1;
    check(Find<QCheckBox>(m_SetupPage, kFilterBoxes[i - 1]), property.ValueBool());
  } else if (has("View mode")) {
    // 0 is Table, 1 Details, and other values go to Diagram. The filter frame is set here
    // directly, since a button checked by code emits no clicked.
    const int v = property.ValueInt();
    if (v == 0) {
      check(Find<QToolButton>(m_SetupPage, "RadioTable"), true);
      ISBag* selected =
          m_Root ? m_Root->GetObject(m_Root->GetString(QStringLiteral("GUI.Hierarchy.Selected bag"))) : nullptr;
      const QString name = selected ? selected->Name() : QString();
      SetFilterEnabled(name.contains(QLatin1String("Digitizer")) || name.contains(QLatin1String("Acquisition")));
    } else {
      check(Find<QToolButton>(m_SetupPage, v == 1 ? "RadioList" : "RadioDiagram"), true);
      SetFilterEnabled(false);
    }
    // A non-zero flag on an enum item disables its button: item 2 is Diagram, item 0 Table.
    // Details is left as it is.
    if (reason & REASON_FLAG) {
      if (auto* e = dynamic_cast<ISPropertyEnum*>(&property)) {
        if (auto* b = Find<QToolButton>(m_SetupPage, "RadioDiagram"))
          b->setEnabled(e->GetItemFlag(2) == 0);
        if (auto* b = Find<QToolButton>(m_SetupPage, "RadioTable"))
          b->setEnabled(e->GetItemFlag(0) == 0);
      }
    }
  } else if (has("Tabbed view")) {
    // The box's stateChanged handler must run: it also enables or disables the three arrange
    // buttons. On the way it writes the same value back to the property.
    check(Find<QCheckBox>(m_UtilityPage, "Tabbed"), property.ValueBool());
  } else if (has("Show all internal")) {
    check(Find<QCheckBox>(m_UtilityPage, "Show All Internal"), property.ValueBool());
  } else if (has("Include header")) {
    check(Find<QCheckBox>(m_WaveformPage, "fileHeader"), property.ValueBool());
  } else if (has("Auto save")) {
    check(m_AutoSaveCheck, property.ValueBool());
  } else if (has("Overwrite")) {
    check(m_OverwriteCheck, property.ValueBool());
  } else if (has("File type")) {
    // In the order of the property's items, so value 2 checks HdfRadio; a value outside 0 to 3
    // changes nothing.
    static const char* const radios[] = {"AsciiRadio", "BinaryRadio", "HdfRadio", "TrcRadio"};
    const int v = property.ValueInt();
    if (v >= 0 && v < 4)
      check(Find<QRadioButton>(m_WaveformPage, radios[v]), true);
  } else if (has("Focused window")) {
    UpdateGraphControls();
  } else if (has("Operating mode")) {
    const bool d = property.ValueInt() != 0;
    for (const char* name : {"RadioSingle", "RadioAuto"}) {
      if (auto* b = Find<QToolButton>(m_AcquisitionPanel, name))
        b->setEnabled(!d);
    }
    for (const char* name : {"Auto Save", "Data Overwrite"}) {
      if (auto* b = Find<QCheckBox>(m_WaveformPage, name))
        b->setEnabled(!d);
    }
    if (auto* b = Find<QToolButton>(m_WaveformPage, "TopMenuResetBtn"))
      b->setEnabled(!d);
  } else if (has("Acquisition.Status")) {
    if (property.ValueInt() == 0)
      check(Find<QToolButton>(m_AcquisitionPanel, "RadioStop"), true);
  }
  m_Updating = 0;
  return 0;
}

void TopMenu::OnTabChange() {
  // The right-most group's edge as built, however far the page scrolls.
  auto* page = qobject_cast<Menu*>(m_TabWidget.currentWidget());
  const int edge = page ? std::max(0, page->Extent() - 1) : 0;
  // The panel is 205 wide, so the handle shows when the page's last group leaves 204 pixels or
  // less beside it. With edge 1010 a width of 1214 gives 2 and 1215 gives 0.
  m_Splitter->setHandleWidth(width() - edge <= 204 ? 2 : 0);
  m_SelectedTab.SetValue(m_TabWidget.tabText(m_TabWidget.currentIndex()));
}

void TopMenu::resizeEvent(QResizeEvent* e) {
  // The splitter is in no layout, so it has to be sized here. The handle width depends on the new
  // width, hence OnTabChange.
  m_Splitter->setGeometry(0, 0, e->size().width(), e->size().height());
  OnTabChange();
  e->accept();
}

void TopMenu::closeEvent(QCloseEvent* e) { e->accept(); }

// A style sheet or font reaches the controls after the ribbon hears of it:
// the texts are measured again once they all have it.
void TopMenu::changeEvent(QEvent* e) {
  // One restyle can send several events; m_FitPending folds them into one pass from the event
  // loop. It is cleared before FitPages, so a change raised during the fit can queue another. The
  // timer is bound to this and does not fire once the ribbon is gone.
  if ((e->type() == QEvent::StyleChange || e->type() == QEvent::FontChange) && !m_FitPending) {
    m_FitPending = true;
    QTimer::singleShot(0, this, [this]() {
      m_FitPending = false;
      FitPages();
      OnTabChange();
    });
  }
  QWidget::changeEvent(e);
}

// The groups keep the places and widths they are built with unless a text
// needs more: then the control, its group and what lies right of them give
// way, so no text is cut whatever the font and style.
void TopMenu::FitPages() {
  // FitToTexts has to come first: TakePlaces records the places it leaves. A page missing from
  // this list would have no recorded groups and could not scroll.
  for (Menu* page : {m_SetupPage, m_MathPage, m_MeasurePage, m_WaveformPage, m_GraphPage, m_UtilityPage}) {
    FitToTexts(page);
    page->TakePlaces();
  }
}
