/*
 * Shows one bag, the subject, through four child views: the table, the detail list, the channel
 * image and the diagram. SetBag hands the subject to the views, ApplyViewMode decides which of
 * them is visible, and UseTableLayout and UseScrollLayout move the table between the page itself
 * and the scroll area that holds the others. Removals arrive in pairs: OnBagBeforeRemove notes the
 * path and empties the views concerned, and OnBagRemoved must follow with the same path, because
 * SetBag and OnReloadTable turn away related bags in between. When the last noted path is gone,
 * the views are filled again from the bag selected in the hierarchy.
 */
#include "CSetupTableMgr.h"

#include "CChannelImage.h"
#include "CSetupDetailList.h"
#include "CSetupDiagram.h"
#include "CSetupTable.h"
#include "shell/Flags.h"

#include <acquisition/CChannel.h>
#include <acquisition/CHorizontal.h>
#include <shell/TopMenu.h>

#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <climits>
#include <iterator>
#include <vector>

namespace {

// 2^24 - 1, the largest size Qt allows a widget, so as a maximum it means no limit.
constexpr int kMaxSize = 16777215;

// Decides the layout in Table mode: for these two types the table takes its content's size and
// scrolls, for others it fills the page. Null gives false.
bool IsChannelOrHorizontal(ISBag* bag) {
  return bag && (dynamic_cast<CChannel*>(bag) || dynamic_cast<CHorizontal*>(bag));
}

// The bag at path inner is the bag at outer or lies below it. Paths, not
// pointers: a view's bag may already be gone when a removal is announced.
bool Within(const QString& outer, const QString& inner) {
  // The dot keeps siblings apart: for outer "A.B" the paths "A.B" and "A.B.C" match, "A.BC" does
  // not. An empty outer matches nothing.
  return !outer.isEmpty() && (inner == outer || inner.startsWith(outer + QLatin1Char('.')));
}

// True when one path is the other or an ancestor of it; siblings and empty paths are unrelated.
bool Related(const QString& a, const QString& b) { return Within(a, b) || Within(b, a); }

// Bags whose name or path names a diagram; tested in this order.
const char* const kDiagramNames[] = {"Trigger", "Clock", "DBS", "User Logic Filter"};
const char* const kDiagramNamesAfterChannel[] = {"Event Source", "Functions", "Port"};

} // namespace

CSetupTableMgr::CSetupTableMgr(const QString& name) : QWidget(nullptr), SBag(name) {
  SetFlag(BagFlag::kView, true);
  const QString pixel = QStringLiteral("pixel");
  // Both the order and the texts are relied on: SwitchViewMode, SetItemFlag and the channel image
  // use the indexes 0, 1 and 2, while SetBag and ApplyViewMode compare the texts.
  InitializeProperty(m_ViewMode, QStringLiteral("View mode"), 0,
                     {QStringLiteral("Table"), QStringLiteral("Details"), QStringLiteral("Diagram")}, 0x1);
  InitializeProperty(m_Geometry.m_WindowState, QStringLiteral("Window state"), 0,
                     {QStringLiteral("Windowed"), QStringLiteral("Minimized"), QStringLiteral("Maximized")}, 0x1);
  // Filters(i) supplies the member and kSetupFilters[i] its property name, so both lists must have
  // the same order and length.
  for (int i = 0; i < int(std::size(kSetupFilters)); ++i)
    InitializeProperty(*Filters(i), QLatin1String(kSetupFilters[i].property), true, {}, 0x1);
  // The range takes in negative positions, which occur on a screen to the left of or above the
  // primary one.
  InitializeProperty(m_Geometry.m_Top, QStringLiteral("Top"), 20, INT_MIN, INT_MAX, 1, pixel, 0x1);
  InitializeProperty(m_Geometry.m_Left, QStringLiteral("Left"), 20, INT_MIN, INT_MAX, 1, pixel, 0x1);
  InitializeProperty(m_Geometry.m_Width, QStringLiteral("Width"), 1280, INT_MIN, INT_MAX, 1, pixel, 0x1);
  InitializeProperty(m_Geometry.m_Height, QStringLiteral("Height"), 720, INT_MIN, INT_MAX, 1, pixel, 0x1);
  InitializeProperty(m_SetToDefault, QStringLiteral("Set to default"), 0x100);
  InitializeProperty(m_ShowPropertyType, QStringLiteral("Show property type"), true, {}, 0x200);

  // Each view is entered twice: here as a child bag, and further down as a child widget of
  // m_Content. The destructor has to undo both.
  m_Table = new CSetupTable(QStringLiteral("SetupTable"));
  InsertObject(m_Table, -1);
  m_DetailList = new CSetupDetailList();
  InsertObject(m_DetailList, -1);
  m_ChannelImage = new CChannelImage(QStringLiteral("ChannelImage"));
  InsertObject(m_ChannelImage, -1);
  m_Diagram = new CSetupDiagram();
  InsertObject(m_Diagram, -1);

  m_ScrollArea = new QScrollArea(this);
  m_ScrollArea->setWidgetResizable(true);
  m_ScrollArea->setFrameStyle(0);
  m_Content = new QWidget;
  m_InnerLayout = new QVBoxLayout(m_Content);
  m_InnerLayout->setSpacing(0);
  m_InnerLayout->setContentsMargins(0, 0, 0, 0);
  // The content always takes the size its layout asks for, so the scroll area scrolls the views
  // instead of squeezing them.
  m_InnerLayout->setSizeConstraint(QLayout::SetFixedSize);
  for (QWidget* view : std::vector<QWidget*>{
           m_Table,
           m_DetailList,
           m_ChannelImage, m_Diagram,
       }) {
    view->setParent(m_Content);
    m_InnerLayout->addWidget(view);
  }
  // The scroll area now owns m_Content, and with it the inner layout.
  m_ScrollArea->setWidget(m_Content);
  // The table alone stays visible, which matches the initial view mode 0.
  m_ChannelImage->hide();
  m_DetailList->hide();
  m_Diagram->hide();
  // OnPropertyNotify has no branch for the filters; the table hears of a change itself, as the
  // sink attached here. That is why the table must exist by now.
  for (SPropertyBool* filter : {&m_ChannelFilter, &m_TriggerFilter, &m_ClockFilter, &m_HorizontalFilter,
                                &m_EventSourceFilter, &m_PortFilter, &m_FunctionsFilter})
    filter->AttachEventSink(m_Table);
  m_Layout = new QVBoxLayout(this);
  m_Layout->setSpacing(0);
  m_Layout->setContentsMargins(0, 0, 0, 0);
  m_Layout->addWidget(m_ScrollArea);

  // Copy and paste are passed on to the table and to the detail list alike, whichever of them is
  // shown.
  connect(this, &CSetupTableMgr::SigCopySetup, m_Table, &CSetupTable::SigCopySetup);
  connect(this, &CSetupTableMgr::SigCopySetup, m_DetailList, &CSetupDetailList::OnCopy);
  connect(this, &CSetupTableMgr::SigPasteSetup, m_Table, &CSetupTable::SigPasteSetup);
  connect(this, &CSetupTableMgr::SigPasteSetup, m_DetailList, &CSetupDetailList::OnPaste);
  connect(this, &CSetupTableMgr::SigSetSetupScrolltoTop, m_Table, &CSetupTable::SigSetSetupScrolltoTop);
  connect(this, &CSetupTableMgr::SigHierarchyCreated, m_Diagram, &CSetupDiagram::OnHierarchyCreated);
  connect(this, &CSetupTableMgr::SigHierarchyCreated, m_Table, &CSetupTable::OnHierarchyCreated);
}

// Each view leaves the bag tree before it is deleted, so the tree holds no pointer to a freed
// view. A deleted widget also leaves its Qt parent, so deleting the scroll area last does not free
// the views a second time.
CSetupTableMgr::~CSetupTableMgr() {
  RemoveObject(m_Table);
  RemoveObject(m_DetailList);
  RemoveObject(m_ChannelImage);
  RemoveObject(m_Diagram);
  delete m_Table;
  delete m_DetailList;
  delete m_ChannelImage;
  delete m_Diagram;
  delete m_ScrollArea;
}

// The index is not checked: it must lie between 0 and 6.
SPropertyBool* CSetupTableMgr::Filters(int i) {
  SPropertyBool* filters[] = {&m_ChannelFilter,     &m_HorizontalFilter, &m_TriggerFilter,  &m_ClockFilter,
                              &m_EventSourceFilter, &m_PortFilter,       &m_FunctionsFilter};
  return filters[i];
}

// The window is the parent's parent. Without one the result is null, and callers then drop the
// geometry or state change.
QWidget* CSetupTableMgr::ParentWindow() const {
  QWidget* parent = parentWidget();
  return parent ? parent->parentWidget() : nullptr;
}

// While "A.B" is leaving, "A" counts as leaving too, since its views would list "A.B", and so does
// "A.B.C". An empty path, as for a null bag, never does.
bool CSetupTableMgr::Leaving(const QString& path) const {
  for (const QString& leaving : m_Leaving)
    if (Related(leaving, path))
      return true;
  return false;
}

void CSetupTableMgr::SetBag(ISBag* bag) {
  // The bag, or a bag inside it, is leaving the tree: the views stay empty
  // until it is gone, then follow the selection.
  const QString path = bag ? bag->Path() : QString();
  if (Leaving(path)) {
    // The bag itself is not remembered, as it may be freed; OnBagRemoved looks the selection up
    // afresh.
    m_Refill = true;
    return;
  }
  m_Subject = bag;
  m_SubjectPath = path;
  // A subject outside the acquisition leaves the table and the diagram as they were. m_SubjectPath
  // then moves on while m_ContentPath still names what those two show, and OnBagBeforeRemove needs
  // both.
  if (bag && path.contains(QLatin1String("Acquisition"))) {
    m_Table->SetBag(*bag);
    m_ContentPath = path;
    m_Diagram->ShowBag(bag);
  }
  if (bag)
    m_DetailList->SetBag(*bag);
  // Only Table mode changes its layout with the subject's type; for the other modes the layout set
  // by SwitchViewMode stays.
  if (m_ViewMode.ValueStr(false) == QLatin1String("Table")) {
    DetachWidgets();
    m_Layout->setGeometry(rect());
    if (!IsChannelOrHorizontal(bag)) {
      UseTableLayout();
      FitTableToPage();
    } else {
      UseScrollLayout();
      FitTableToContent();
    }
  }
  // Comes after the fitting, which shows the table unconditionally: this call hides it again when
  // the subject has no bag to list.
  ApplyViewMode(bag);
  OnUpdateChannelImgAttributes();
}

void CSetupTableMgr::FitTableToPage() {
  // An earlier FitTableToContent may have fixed the size, and Qt would clamp setGeometry to it, so
  // the limits are lifted first.
  m_Table->setMaximumSize(kMaxSize, kMaxSize);
  m_Table->setMinimumSize(0, 0);
  m_Table->setGeometry(rect());
  m_Table->show();
}

void CSetupTableMgr::FitTableToContent() {
  m_Table->show();
  const QSize size = m_Table->Grid().contentSize;
  // An invalid size, as before any content was measured, leaves the current limits alone.
  if (size.isValid())
    m_Table->setFixedSize(size);
}

// Sets visibility only. The detail list is the fallback: it appears for a null bag, for a subject
// without a diagram in Diagram mode, and for one without a listed bag in Table mode.
void CSetupTableMgr::ApplyViewMode(ISBag* bag) {
  const QString mode = m_ViewMode.ValueStr(false);
  if (mode == QLatin1String("Diagram")) {
    bool diagram = false;
    if (bag) {
      // Names must match in full here, so "Clock" counts and "Clock 2" does not; a channel counts
      // by type, whatever its name.
      const QString name = bag->Name();
      for (const char* n : kDiagramNames)
        diagram = diagram || name == QLatin1String(n);
      diagram = diagram || dynamic_cast<CChannel*>(bag);
      for (const char* n : kDiagramNamesAfterChannel)
        diagram = diagram || name == QLatin1String(n);
    }
    if (diagram) {
      m_Table->setVisible(false);
      m_DetailList->setVisible(false);
      m_Diagram->show();
      return;
    }
    m_Diagram->hide();
  }
  const bool table = bag && HasListedBag(bag) && mode == QLatin1String("Table");
  m_Table->setVisible(table);
  m_DetailList->setVisible(!table);
}

// Searches depth first and stops at the first bag without the internal flag, so an internal bag
// counts when any descendant is not internal. The argument must not be null.
bool CSetupTableMgr::HasListedBag(ISBag* bag) {
  if (!(bag->Flag() & BagFlag::kInternal))
    return true;
  for (int i = 0; i < bag->NumObjects(); ++i)
    if (ISBag* child = bag->GetObject(i); child && HasListedBag(child))
      return true;
  return false;
}

void CSetupTableMgr::SwitchViewMode(int index) {
  // Before the hierarchy exists there is nothing to show.
  if (!m_Subject)
    return;
  // Has to run before the table is moved, because the layout functions carry its visible state
  // over to the new parent.
  ApplyViewMode(m_Subject);
  DetachWidgets();
  m_Layout->setGeometry(rect());
  switch (index) {
  case 1:
    UseScrollLayout();
    m_DetailList->show();
    OnUpdateChannelImgAttributes();
    m_Diagram->hide();
    break;
  case 2:
    UseScrollLayout();
    m_Diagram->show();
    OnUpdateChannelImgAttributes();
    break;
  case 0:
    if (IsChannelOrHorizontal(m_Subject)) {
      UseScrollLayout();
      FitTableToContent();
    } else {
      UseTableLayout();
      FitTableToPage();
    }
    OnUpdateChannelImgAttributes();
    m_Diagram->hide();
    break;
  default:
    break;
  }
}

// The table may sit in either layout, so it is taken out of both; Qt ignores a widget that a
// layout does not hold. The widgets keep their parents until a layout function adds them again.
void CSetupTableMgr::DetachWidgets() {
  for (QWidget* view : std::vector<QWidget*>{
           m_Table,
           m_DetailList,
           m_ChannelImage, m_Diagram,
       })
    m_InnerLayout->removeWidget(view);
  m_Layout->removeWidget(m_Table);
  m_Layout->removeWidget(m_ScrollArea);
}

void CSetupTableMgr::UseTableLayout() {
  // Read first because setParent hides a widget. Seen from the page, the table also counts as
  // hidden when the scroll area around it is.
  const bool visible = m_Table->isVisibleTo(this);
  m_Table->setParent(this);
  m_Table->setVisible(visible);
  m_Layout->addWidget(m_Table);
  m_Layout->addWidget(m_ScrollArea);
  // The other three views stay inside the scroll area and vanish with it, which leaves the whole
  // page to the table.
  m_ScrollArea->hide();
}

void CSetupTableMgr::UseScrollLayout() {
  // Asked relative to its direct parent, this is the table's own state, even while the page is not
  // on screen.
  const bool visible = m_Table->isVisibleTo(m_Table->parentWidget());
  m_Table->setParent(m_Content);
  m_Table->setVisible(visible);
  // Adding all four again restores their order from top to bottom, with the table first.
  for (QWidget* view : std::vector<QWidget*>{
           m_Table,
           m_DetailList,
           m_ChannelImage, m_Diagram,
       })
    m_InnerLayout->addWidget(view);
  m_Layout->addWidget(m_ScrollArea);
  m_ScrollArea->setGeometry(rect());
  m_ScrollArea->show();
}

void CSetupTableMgr::OnUpdateChannelImgAttributes() {
  bool isChannel = false;
  const bool isHorizontal = m_Subject && m_Subject->Name() == QLatin1String("Horizontal");
  // A channel is recognised by its "Scale dbl" property, not by its type.
  if (!isHorizontal)
    isChannel = m_Subject && m_Subject->GetProperty(QStringLiteral("Scale dbl")) != nullptr;
  const int index = m_ViewMode.Value();
  // The old bag is released in every case, so a hidden preview does not hold on to it. Index 2,
  // the diagram, has no preview.
  m_ChannelImage->ReleaseBag();
  if ((isChannel || isHorizontal) && index < 2) {
    m_ChannelImage->SetBag(m_Subject);
    m_ChannelImage->show();
  } else {
    m_ChannelImage->hide();
  }
}

void CSetupTableMgr::SetGeometryReadOnly(bool readOnly) {
  m_Geometry.SetReadOnly(readOnly);
  if (m_Subject)
    m_DetailList->SetBag(*m_Subject);
}

void CSetupTableMgr::UpdateGeometry(const QRect& r) { m_Geometry.Update(r, this); }

void CSetupTableMgr::UpdateWindowState(Qt::WindowStates s) { m_Geometry.UpdateState(s, this); }

void CSetupTableMgr::OnReloadTable(ISProperty* prop) {
  if (!m_Subject)
    return;
  if (Leaving(m_SubjectPath)) {
    m_Refill = true;
    return;
  }
  // Unlike SetBag this fills the table whatever the subject's path is, so m_ContentPath follows
  // without a test. The diagram is not refilled.
  m_Table->SetBag(*m_Subject);
  m_ContentPath = m_SubjectPath;
  m_DetailList->SetBag(*m_Subject);
  if (prop)
    m_Table->SelectProperty(prop);
}

// With the subject null, SwitchViewMode and OnReloadTable return at once, so the views stay empty
// until the next SetBag. m_Leaving and m_Refill are left to the caller.
void CSetupTableMgr::EmptyViews() {
  m_Subject = nullptr;
  m_SubjectPath.clear();
  m_ContentPath.clear();
  m_DetailList->ClearPropertyMap();
  m_Table->ClearPropertyMap();
  m_Diagram->ClearAll();
  m_ChannelImage->ReleaseBag();
  m_ChannelImage->SetBag(nullptr);
}

// The setup tree is about to change: no view keeps a cell, an editor or a
// subject that may name a bag on its way out.
void CSetupTableMgr::OnClearMap() { EmptyViews(); }

void CSetupTableMgr::OnBagBeforeRemove(ISBag* bag) {
  if (!bag)
    return;
  // Noted even when no view shows the bag, so that SetBag refuses it from now on.
  const QString path = bag->Path();
  m_Leaving.append(path);
  // The detail list and the preview show the subject's own properties, the
  // table and the diagram a whole subtree.
  if (!Within(path, m_SubjectPath) && !Related(path, m_ContentPath))
    return;
  // Clears the paths compared above, so it must follow the test. With "A.B" as subject and
  // content, the removal of "A.B.C" gets here through the content path alone.
  EmptyViews();
  m_Refill = true;
}

// The path is struck off first, whatever follows. If "A" and "A.B" were both announced, the
// removal of "A.B" still waits for "A"; a path announced twice has to be removed twice.
void CSetupTableMgr::OnBagRemoved(QString path) {
  if (!m_Leaving.removeOne(path) || !m_Leaving.isEmpty() || !m_Refill)
    return;
  m_Refill = false;
  ISBag* root = Root();
  if (!root)
    return;
  // Without a root, or when the selected path yields no bag, the views simply stay empty.
  const QString selected = root->GetString(QStringLiteral("GUI.Hierarchy.Selected bag"));
  if (ISBag* bag = selected.isEmpty() ? nullptr : root->GetObject(selected))
    SetBag(bag);
}

// This page's own properties are recognised by address, those of other bags by parts of their
// path.
int CSetupTableMgr::OnPropertyNotify(ISProperty& prop, int reasons) {
  if (&prop == &m_SetToDefault) {
    if (reasons & REASON_ACTION)
      SetToDefault();
    return 0;
  }
  if (&prop == &m_ViewMode) {
    SwitchViewMode(m_ViewMode.Value());
    return 0;
  }
  if (m_Geometry.IsGeometry(prop)) {
    QWidget* window = ParentWindow();
    if (!window)
      return 0;
    QRect g = window->geometry();
    const int value = prop.ValueInt();
    // Only the changed part is replaced: Left set to 50 turns 20, 20, 1280 x 720 into 50, 20, 1280
    // x 720. The last branch takes whatever is left as the height, so IsGeometry must not accept
    // the window state.
    if (&prop == &m_Geometry.m_Left)
      g = QRect(value, g.top(), g.width(), g.height());
    else if (&prop == &m_Geometry.m_Top)
      g = QRect(g.left(), value, g.width(), g.height());
    else if (&prop == &m_Geometry.m_Width)
      g = QRect(g.left(), g.top(), value, g.height());
    else
      g = QRect(g.left(), g.top(), g.width(), value);
    window->setGeometry(g);
    return 0;
  }
  if (&prop == &m_Geometry.m_WindowState) {
    if (QWidget* window = ParentWindow())
      window->setWindowState(CWindowGeometry::StateOf(m_Geometry.m_WindowState.Value()));
    return 0;
  }
  const QString path = prop.Path();
  if (path.contains(QLatin1String("Show all internal"))) {
    if (m_Subject && !Leaving(m_SubjectPath)) {
      m_DetailList->SetBag(*m_Subject);
      m_Table->SetBag(*m_Subject);
      if (m_SubjectPath.contains(QLatin1String("Acquisition")))
        m_ContentPath = m_SubjectPath;
    }
    return 0;
  }
  // Changes only which modes and filters are on offer; the subject is set through SetBag. A path
  // ending in "Acquisition.Trigger" gives both Diagram and Table the item flag 0, a mode that does
  // not suit the bag gets 1, and Details is never flagged.
  if (path.contains(QLatin1String("Selected bag"))) {
    const QString p = prop.ValueStr(false);
    ISBag* root = Root();
    ISBag* obj = root && !p.isEmpty() ? root->GetObject(p) : nullptr;
    const bool isChannel = dynamic_cast<CChannel*>(obj) != nullptr;
    const bool diagram = p.endsWith(QLatin1String("Trigger")) || isChannel || p.contains(QLatin1String("Clock")) ||
                         p.contains(QLatin1String("DBS")) || p.contains(QLatin1String("User Logic Filter")) ||
                         p.endsWith(QLatin1String("Event Source")) || p.endsWith(QLatin1String("Functions")) ||
                         p.endsWith(QLatin1String("Port"));
    m_ViewMode.SetItemFlag(2, diagram ? 0 : 1);
    const bool table = p.contains(QLatin1String("Acquisition")) && !p.endsWith(QLatin1String("Result"));
    m_ViewMode.SetItemFlag(0, table ? 0 : 1);
    UpdateFilterItems(p);
    return 0;
  }
  if (&prop == &m_ShowPropertyType)
    m_DetailList->ShowTypeColumn(m_ShowPropertyType.Value());
  return 0;
}

void CSetupTableMgr::UpdateFilterItems(const QString& path) {
  ISBag* root = Root();
  ISBag* obj = root && !path.isEmpty() ? root->GetObject(path) : nullptr;
  const QString name = obj ? obj->Name() : QString();
  const bool selectable = name.contains(QLatin1String("Digitizer")) || name.contains(QLatin1String("Acquisition"));
  // All filters share one state: 0 when the selected bag's name contains "Digitizer" or
  // "Acquisition", otherwise 1, also when nothing is selected.
  for (int i = 0; i < int(std::size(kSetupFilters)); ++i)
    Filters(i)->SetItemFlag(0, selectable ? 0 : 1);
}

void CSetupTableMgr::SetToDefault() {
  ISBag* root = Root();
  if (!root)
    return;
  auto* menu = dynamic_cast<TopMenu*>(root->GetObject(QStringLiteral("GUI.Menu")));
  // Does nothing unless the menu is found and reports that it is stopped.
  if (!menu || !menu->IsStopped())
    return;
  for (const char* path : {"Measure.Remove all", "Math.Remove all", "Memory.Remove all"})
    if (auto* action = dynamic_cast<ISPropertyAction*>(root->GetProperty(QLatin1String(path))))
      action->Set();
  // Directly connected receivers run before the values are reset.
  emit SigSetToDefault();
  root->SetAllToDefault();
}

void CSetupTableMgr::resizeEvent(QResizeEvent* e) {
  const QRect r(QPoint(0, 0), e->size());
  m_Layout->setGeometry(r);
  if (m_ScrollArea->isVisible())
    m_ScrollArea->setGeometry(r);
  // A table fixed by FitTableToContent keeps its size here, because Qt clamps the rectangle to its
  // limits.
  if (m_Table->isVisible())
    m_Table->setGeometry(r);
  if (m_Ready)
    OnUpdateChannelImgAttributes();
  e->accept();
}
