#include "CSetupDetailList.h"

#include "CDelegate.h"
#include "CSourceDialog.h"
#include "shell/Flags.h"
#include "shell/NotifyHold.h"
#include "shell/UnitText.h"

#include <acquisition/CDigitizer.h>
#include <shell/CMainWindow.h>
#include <shell/ReadWriteLock.h>

#include <QHeaderView>
#include <QMouseEvent>
#include <QPushButton>

namespace {

constexpr int kRowHeight = 19;
constexpr int kVerticalHeaderWidth = 25;

enum Column { kName, kValue, kRange, kFlag, kType, kDefault, kMin, kMax, kGrain, kUnit };

struct ColumnSpec {
  const char* title;
  int width;
  bool inResult; // shown for a "Result" bag
};

const ColumnSpec kColumns[] = {
    {"Name", 200, true}, {"Value", 140, true}, {"Range", 350, false},
    {"Flag", 30, false}, {"Type", 80, true},   {"Default Value", 100, false},
    {"Min", 100, false}, {"Max", 100, false},  {"Grain", 70, false},
    {"Unit", 40, true},
};
constexpr int kColumnCount = int(sizeof(kColumns) / sizeof(kColumns[0]));

enum EditorKind { kEnumEditor = 1, kStringEditor = 2, kBoolEditor = 3, kNumberEditor = 5 };

bool Editable(ISProperty& p) { return (p.Flag() & PropertyFlag::kNotEditable) == 0; }

QString NumberText(int v) { return QString::number(v); }
QString NumberText(long v) { return QString::number(v); }
QString NumberText(double v) { return QString::number(v, 'g', 6); }

QIcon ScaledIcon(const QString& path) {
  return QIcon(QPixmap(path).scaled(25, 25, Qt::IgnoreAspectRatio, Qt::FastTransformation));
}

bool IsResultBag(const QString& name) {
  return name == QLatin1String("Result") || name == QLatin1String("Result I") || name == QLatin1String("Result Q");
}

// Calls f with the typed interface of a number; other kinds have no steps
// and no limits.
template <class F>
void ForNumber(ISProperty& p, F f) {
  switch (p.Type()) {
  case 0:
    if (auto* n = dynamic_cast<ISPropertyInt*>(&p))
      f(*n);
    break;
  case 1:
    if (auto* n = dynamic_cast<ISPropertyDbl*>(&p))
      f(*n);
    break;
  case 6:
    if (auto* n = dynamic_cast<ISPropertyInt64*>(&p))
      f(*n);
    break;
  default:
    break;
  }
}

} // namespace

struct CSetupDetailList::RowKind {
  int type;
  const char* typeText;
  void (CSetupDetailList::*build)(int row, ISProperty& p);
};

const CSetupDetailList::RowKind CSetupDetailList::kRowKinds[] = {
    {0, "Int", &CSetupDetailList::BuildIntRow},       {6, "Int64", &CSetupDetailList::BuildInt64Row},
    {1, "Double", &CSetupDetailList::BuildDoubleRow}, {3, "Enum", &CSetupDetailList::BuildEnumRow},
    {4, "Boolean", &CSetupDetailList::BuildBoolRow},  {2, "String", &CSetupDetailList::BuildStringRow},
    {5, "Action", &CSetupDetailList::BuildActionRow},
};

const CSetupDetailList::RowKind* CSetupDetailList::KindOf(int type) {
  for (const RowKind& kind : kRowKinds)
    if (kind.type == type)
      return &kind;
  return nullptr;
}

CSetupDetailList::CSetupDetailList() : SBag(QStringLiteral("SetupDetailList")) {
  SetFlag(BagFlag::kView, true);
  static const int metaType = qRegisterMetaType<ISProperty*>("ISProperty*");
  Q_UNUSED(metaType);
  for (const ColumnSpec& c : kColumns)
    m_ColumnTitles << QLatin1String(c.title);
  setColumnCount(kColumnCount);
  for (int c = 0; c < kColumnCount; ++c)
    setColumnWidth(c, kColumns[c].width);

  QFont font = horizontalHeader()->font();
  font.setPixelSize(13);
  horizontalHeader()->setFont(font);
  horizontalHeader()->setDefaultAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
  verticalHeader()->setMaximumSectionSize(kRowHeight);
  verticalHeader()->setFixedWidth(kVerticalHeaderWidth);

  connect(this, &CSetupDetailList::SigSpinBtnClicked, this, &CSetupDetailList::OnSpinboxButtonClick);
  connect(horizontalHeader(), &QHeaderView::sectionResized, this, &CSetupDetailList::OnSectionResized);

  m_DownArrow = QIcon(QPixmap(QStringLiteral(":/Resources/downarrow.png")));
  m_UpDownArrow = ScaledIcon(QStringLiteral(":/Resources/up_down_arrow.png"));
  m_Source = ScaledIcon(QStringLiteral(":/Resources/source.png"));
}

CSetupDetailList::~CSetupDetailList() {
  // Row delegates die with the widget; none may reach the list meanwhile.
  for (CDelegate* d : findChildren<CDelegate*>(QString(), Qt::FindDirectChildrenOnly))
    disconnect(d, nullptr, this, nullptr);
}

ISProperty* CSetupDetailList::RowProperty(int row) const {
  return row >= 0 && size_t(row) < m_RowProperties.size() ? m_RowProperties[size_t(row)] : nullptr;
}

ISProperty* CSetupDetailList::CellProperty(const QTableWidgetItem* cell) {
  if (cell == nullptr)
    return nullptr;
  const QVariant v = cell->data(kPropertyRole);
  return v.userType() == qMetaTypeId<ISProperty*>() ? v.value<ISProperty*>() : nullptr;
}

CDelegate* CSetupDetailList::RowDelegate(int row) const {
  const auto it = m_RowDelegates.find(row);
  return it == m_RowDelegates.end() ? nullptr : it->second;
}

CReadWriteLock* CSetupDetailList::SetupLockOf(ISProperty& property) {
  // A cycle of parents is a program error; the bound keeps it from hanging.
  ISObject* object = property.GetParent();
  for (int depth = 0; object != nullptr && depth < 1000; ++depth) {
    if (auto* digitizer = dynamic_cast<CDigitizer*>(object))
      return digitizer->GetSetupLock();
    object = object->GetParent();
  }
  return nullptr;
}

// ---- Refill ----

void CSetupDetailList::SetBag(ISBag& bag) {
  m_Refilled = true;
  for (const auto& entry : m_PropertyRows)
    entry.first->DetachEventSink(this);
  ReleaseDelegates();
  clear();
  setRowCount(0);
  m_RowProperties.clear();
  m_PropertyRows.clear();

  m_Subject = &bag;
  ISBag* root = bag.Root();
  // The application root announces every removal.
  if (auto* announcer = dynamic_cast<QObject*>(root))
    if (announcer->metaObject()->indexOfSignal("SigBagBeforeRemove(ISBag*)") >= 0)
      connect(announcer, SIGNAL(SigBagBeforeRemove(ISBag*)), this, SLOT(OnBagBeforeRemove(ISBag*)),
              Qt::UniqueConnection);
  bool developer = false;
  if (auto* gui = dynamic_cast<CMainWindow*>(root ? root->GetObject(QStringLiteral("GUI")) : nullptr))
    developer = gui->DeveloperMode();
  setHorizontalHeaderLabels(m_ColumnTitles);
  ISProperty* showAll = root ? root->GetProperty(QStringLiteral("GUI.Hierarchy.Show all internal")) : nullptr;
  m_ShowAllInternal = showAll != nullptr && showAll->ValueBool();

  for (int i = 0; i < bag.NumProperties(); ++i) {
    ISProperty* p = bag.GetProperty(i);
    if (p == nullptr)
      continue;
    p->AttachEventSink(this);
    if ((p->Flag() & (PropertyFlag::kHidden | PropertyFlag::kInternal)) != 0 && !m_ShowAllInternal)
      continue;
    m_PropertyRows[p] = int(m_RowProperties.size());
    m_RowProperties.push_back(p);
  }
  FillRows();
  ApplyColumnVisibility(bag.Name(), developer);
  FixSize();
}

void CSetupDetailList::ApplyColumnVisibility(const QString& bagName, bool developer) {
  if (IsResultBag(bagName)) {
    for (int c = 0; c < kColumnCount; ++c)
      if (!kColumns[c].inResult)
        setColumnHidden(c, true);
    return;
  }
  for (int c = kRange; c <= kGrain; ++c)
    setColumnHidden(c, false);
  setColumnHidden(kFlag, !developer);
  setColumnHidden(kType, !m_ShowType);
}

void CSetupDetailList::FixSize() {
  setFixedHeight(kRowHeight * rowCount() + horizontalHeader()->height());
  int width = kVerticalHeaderWidth;
  for (int c = 0; c < kColumnCount; ++c)
    if (!isColumnHidden(c))
      width += columnWidth(c);
  setFixedWidth(width);
}

void CSetupDetailList::ShowTypeColumn(bool show) {
  m_ShowType = show;
  setColumnHidden(kType, !show);
}

void CSetupDetailList::ClearPropertyMap() {
  m_Subject = nullptr;
  m_PropertyRows.clear();
  // The cells hold the properties too, and the delegate's paint reads them.
  m_Refilled = true;
  ReleaseDelegates();
  m_StoredSelection.clear();
  setRowCount(0);
  m_RowProperties.clear();
  FixSize();
}

namespace {

bool Holds(ISBag& bag, const ISBag* wanted, int depth) {
  if (&bag == wanted)
    return true;
  for (int i = 0; depth < 1000 && i < bag.NumObjects(); ++i)
    if (ISBag* child = bag.Object(i))
      if (Holds(*child, wanted, depth + 1))
        return true;
  return false;
}

} // namespace

void CSetupDetailList::OnBagBeforeRemove(ISBag* pBag) {
  if (pBag != nullptr && m_Subject != nullptr && Holds(*pBag, m_Subject, 0))
    ClearPropertyMap();
}

void CSetupDetailList::FillRows() {
  setRowCount(int(m_RowProperties.size()));
  for (int row = 0; row < rowCount(); ++row) {
    BuildRow(row);
    verticalHeader()->resizeSection(row, kRowHeight);
  }
}

// ---- Rows ----

void CSetupDetailList::BuildRow(int row) {
  ISProperty* p = RowProperty(row);
  const RowKind* kind = p ? KindOf(p->Type()) : nullptr;
  if (kind == nullptr)
    return;
  const int flag = p->Flag();
  if ((flag & 0x4) != 0 || ((flag & 0x8) != 0 && !m_ShowAllInternal)) {
    setRowHidden(row, true);
    return;
  }
  setRowHidden(row, false);
  (this->*kind->build)(row, *p);
  FillCommonCells(row, *p);
  PutText(row, kType, QLatin1String(kind->typeText));
}

void CSetupDetailList::FillCommonCells(int row, ISProperty& p) {
  PutText(row, kName, p.Name());
  PutText(row, kFlag, QString::number(p.Flag()));
  PutText(row, kDefault, p.DefaultValueStr(true));
}

void CSetupDetailList::PutText(int row, int column, const QString& text) {
  auto* cell = new QTableWidgetItem(text);
  cell->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
  cell->setData(kModeRole, QStringLiteral("ListMode"));
  setItem(row, column, cell);
}

void CSetupDetailList::PutReadOnlyValue(int row, ISProperty& p) {
  auto* cell = new QTableWidgetItem(p.ValueStr(true));
  cell->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
  cell->setForeground(QColor(QStringLiteral("#646464")));
  setItem(row, kValue, cell);
}

QTableWidgetItem* CSetupDetailList::PutEditableValue(int row, ISProperty& p, int kind) {
  auto* cell = new QTableWidgetItem(p.ValueStr(true));
  cell->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable);
  cell->setData(kPropertyRole, QVariant::fromValue(&p));
  cell->setData(kEditorKindRole, kind);
  cell->setBackground(QColor(QStringLiteral("#FFFFFF")));
  setItem(row, kValue, cell);
  return cell;
}

CDelegate* CSetupDetailList::InstallDelegate(int row, bool reportsIcon) {
  ReleaseDelegate(row);
  auto* d = new CDelegate(this);
  m_RowDelegates[row] = d;
  setItemDelegateForRow(row, d);
  connect(d, &CDelegate::SigDelegateValChange, this, &CSetupDetailList::OnDelegateValChange);
  connect(d, &CDelegate::SigButtonClicked, this, &CSetupDetailList::OnTableItemClicked);
  if (reportsIcon)
    connect(d, &CDelegate::SigRemoveIcon, this, &CSetupDetailList::OnRemoveIcon);
  return d;
}

// Deferred: the delegate may be inside the signal that led here.
void CSetupDetailList::ReleaseDelegate(int row) {
  const auto it = m_RowDelegates.find(row);
  if (it == m_RowDelegates.end())
    return;
  CDelegate* d = it->second;
  m_RowDelegates.erase(it);
  setItemDelegateForRow(row, nullptr);
  disconnect(d, nullptr, this, nullptr);
  d->deleteLater();
}

void CSetupDetailList::ReleaseDelegates() {
  while (!m_RowDelegates.empty())
    ReleaseDelegate(m_RowDelegates.begin()->first);
}

template <class P>
void CSetupDetailList::BuildNumberRow(int row, ISProperty& p) {
  auto* n = dynamic_cast<P*>(&p);
  if (n == nullptr)
    return;
  if (Editable(p)) {
    InstallDelegate(row, false);
    QTableWidgetItem* cell = PutEditableValue(row, p, kNumberEditor);
    cell->setData(kModeRole, QStringLiteral("ListMode"));
    cell->setIcon(m_UpDownArrow);
  } else {
    ReleaseDelegate(row);
    PutReadOnlyValue(row, p);
  }
  PutText(row, kRange,
          QStringLiteral("[") + NumberText(n->Min()) + QStringLiteral(" .. ") + NumberText(n->Max()) +
              QStringLiteral("] Step ") + NumberText(n->Grain()));
  PutText(row, kMin, NumberText(n->Min()));
  PutText(row, kMax, NumberText(n->Max()));
  PutText(row, kGrain, NumberText(n->Grain()));
  // A result shows its values beside the unit only: name the one they read in.
  const bool valuesOnly = m_Subject != nullptr && IsResultBag(m_Subject->Name());
  PutText(row, kUnit, valuesOnly ? TextUnit(n->Unit()) : n->Unit());
}

void CSetupDetailList::BuildIntRow(int row, ISProperty& p) { BuildNumberRow<ISPropertyInt>(row, p); }
void CSetupDetailList::BuildInt64Row(int row, ISProperty& p) { BuildNumberRow<ISPropertyInt64>(row, p); }
void CSetupDetailList::BuildDoubleRow(int row, ISProperty& p) { BuildNumberRow<ISPropertyDbl>(row, p); }

void CSetupDetailList::BuildEnumRow(int row, ISProperty& p) {
  auto* e = dynamic_cast<ISPropertyEnum*>(&p);
  if (e == nullptr)
    return;
  if (Editable(p)) {
    QTableWidgetItem* cell = PutEditableValue(row, p, kEnumEditor);
    cell->setIcon(m_DownArrow);
    InstallDelegate(row, true);
  } else {
    ReleaseDelegate(row);
    PutReadOnlyValue(row, p);
  }
  QStringList items;
  for (const QString& text : e->GetRange())
    items << text;
  PutText(row, kRange, items.join(QLatin1Char(',')));
  for (int c = kMin; c <= kUnit; ++c)
    PutText(row, c, QString());
}

void CSetupDetailList::BuildBoolRow(int row, ISProperty& p) {
  auto* b = dynamic_cast<ISPropertyBool*>(&p);
  if (b == nullptr)
    return;
  InstallDelegate(row, false);
  auto* cell = new QTableWidgetItem;
  cell->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
  cell->setData(kEditorKindRole, int(kBoolEditor));
  cell->setData(kCheckedRole, p.ValueBool());
  cell->setData(kPropertyRole, QVariant::fromValue(&p));
  cell->setBackground(QColor(Editable(p) ? QStringLiteral("#FFFFFF") : QStringLiteral("#F0F0F0")));
  setItem(row, kValue, cell);
  const std::vector<QString> range = b->GetRange();
  PutText(row, kRange, range.size() == 2 ? range[0] + QStringLiteral(", ") + range[1] : QString());
  for (int c = kMin; c <= kUnit; ++c)
    PutText(row, c, QString());
}

void CSetupDetailList::BuildStringRow(int row, ISProperty& p) {
  if (Editable(p)) {
    // Reports its Default Value button too, so that a string row resets
    // like the other rows.
    InstallDelegate(row, false);
    QTableWidgetItem* cell = PutEditableValue(row, p, kStringEditor);
    if (p.Flag() & 0x80) {
      cell->setIcon(m_Source);
      cell->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
      cell->setBackground(QColor(QStringLiteral("#F0F0F0")));
    }
  } else {
    ReleaseDelegate(row);
    PutReadOnlyValue(row, p);
  }
  PutText(row, kRange, QString());
  for (int c = kMin; c <= kUnit; ++c)
    PutText(row, c, QString());
}

void CSetupDetailList::BuildActionRow(int row, ISProperty& p) {
  ReleaseDelegate(row);
  auto* button = new QPushButton(p.Name());
  button->setObjectName(QStringLiteral("TableButton"));
  ISProperty* property = &p;
  connect(button, &QPushButton::clicked, this, [property] {
    if (auto* action = dynamic_cast<ISPropertyAction*>(property))
      action->Set();
  });
  setCellWidget(row, kValue, button);
  PutText(row, kRange, QString());
  for (int c = kMin; c <= kUnit; ++c)
    PutText(row, c, QString());
}

// ---- Writes ----

void CSetupDetailList::ApplyCell(int row, int column) {
  QTableWidgetItem* cell = item(row, column);
  ISProperty* p = CellProperty(cell);
  if (p == nullptr)
    return;
  m_Refilled = false;
  CWriteLocker hold(SetupLockOf(*p));
  NotifyHold own(*p, this);
  // A refill during the set frees the cell; only an untouched list shows
  // the adapted value.
  if (p->Type() == 4) {
    p->SetValue(int(cell->data(kCheckedRole).toBool()));
    if (!m_Refilled)
      cell->setData(kCheckedRole, p->ValueBool());
  } else {
    p->SetValue(cell->text());
    if (!m_Refilled)
      cell->setText(p->ValueStr(true));
  }
}

void CSetupDetailList::OnSpinboxButtonClick(SPINBOXBUTTON btn, QTableWidgetItem* itm) {
  ISProperty* p = CellProperty(itm);
  if (p == nullptr)
    return;
  m_Refilled = false;
  {
    CWriteLocker hold(SetupLockOf(*p));
    NotifyHold own(*p, this);
    ForNumber(*p, [btn](auto& n) {
      if (btn == SPINBOX_UP)
        n.Increment(1);
      else
        n.Decrement(1);
    });
  }
  if (!m_Refilled)
    itm->setText(p->ValueStr(true));
}

void CSetupDetailList::OnTableItemClicked(QModelIndex index) {
  ISProperty* p = RowProperty(index.row());
  if (p == nullptr)
    return;
  CWriteLocker hold(SetupLockOf(*p));
  switch (index.column()) {
  case kDefault:
    p->SetToDefault();
    break;
  case kMin:
    ForNumber(*p, [](auto& n) { n.SetToMin(); });
    break;
  case kMax:
    ForNumber(*p, [](auto& n) { n.SetToMax(); });
    break;
  default:
    break;
  }
}

void CSetupDetailList::OnDelegateValChange(QModelIndex idx) {
  const int column = idx.column();
  if (QTableWidgetItem* cell = item(idx.row(), column)) {
    // Taken before any write: a refill frees the cell.
    const QString text = cell->text();
    const QVariant checked = cell->data(kCheckedRole);
    if (cell->data(kEditorKindRole).toInt() == kEnumEditor)
      cell->setIcon(m_DownArrow);
    if (m_StoredSelection.isEmpty()) {
      ApplyCell(idx.row(), column);
    } else {
      bool oneColumn = true;
      for (const QTableWidgetSelectionRange& r : m_StoredSelection)
        oneColumn = oneColumn && r.leftColumn() == column && r.rightColumn() == column;
      if (oneColumn) {
        for (const QTableWidgetSelectionRange& r : m_StoredSelection) {
          for (int row = r.topRow(); row <= r.bottomRow(); ++row) {
            QTableWidgetItem* target = item(row, column);
            if (target == nullptr)
              continue;
            if (target->flags() & Qt::ItemIsEditable)
              target->setText(text);
            else if (target->flags() & Qt::ItemIsUserCheckable)
              target->setData(kCheckedRole, checked);
            ApplyCell(row, column);
          }
        }
      }
    }
  }
  for (const QTableWidgetSelectionRange& r : m_StoredSelection)
    for (int row = r.topRow(); row <= r.bottomRow(); ++row)
      for (int c = r.leftColumn(); c <= r.rightColumn(); ++c)
        selectionModel()->select(model()->index(row, c), QItemSelectionModel::Select);
}

void CSetupDetailList::OnRemoveIcon(QModelIndex idx) {
  if (QTableWidgetItem* cell = item(idx.row(), idx.column()))
    cell->setIcon(QIcon());
}

void CSetupDetailList::OnSectionResized(int, int oldSize, int newSize) { setFixedWidth(width() + newSize - oldSize); }

// ---- Notifications ----

int CSetupDetailList::OnPropertyNotify(ISProperty& prop, int) {
  const auto it = m_PropertyRows.find(&prop);
  if (it != m_PropertyRows.end()) {
    const int row = it->second;
    ReleaseDelegate(row);
    removeRow(row);
    insertRow(row);
    verticalHeader()->resizeSection(row, kRowHeight);
    BuildRow(row);
    return 0;
  }
  // Not a row of the shown bag: the selection decides what to show.
  ISBag* root = prop.Root();
  ISProperty* selected = root ? root->GetProperty(QStringLiteral("GUI.Hierarchy.Selected bag")) : nullptr;
  ISBag* bag = selected ? root->GetObject(selected->ValueStr(false)) : nullptr;
  if (bag != nullptr)
    SetBag(*bag);
  return 0;
}

// ---- Mouse and keys ----

void CSetupDetailList::StoreSelection() {
  m_StoredSelection = selectedRanges();
  if (m_StoredSelection.size() == 1 && m_StoredSelection.first().rowCount() == 1 &&
      m_StoredSelection.first().columnCount() == 1)
    m_StoredSelection.clear();
}

bool CSetupDetailList::InArrowZone(const QTableWidgetItem* cell, const QPoint& at) const {
  return at.x() >= visualItemRect(cell).right() - (kArrowZone - 1);
}

int CSetupDetailList::SideOfMiddle(const QTableWidgetItem* cell, const QPoint& at) const {
  const QRect r = visualItemRect(cell);
  const int middle = r.top() + (r.bottom() - r.top() + 1) / 2;
  return at.y() < middle ? -1 : (at.y() > middle ? 1 : 0);
}

void CSetupDetailList::mousePressEvent(QMouseEvent* event) {
  QTableWidget::mousePressEvent(event);
  StoreSelection();
  if (event->button() != Qt::LeftButton)
    return;
  const QPoint at = event->pos();
  QTableWidgetItem* cell = itemAt(at);
  if (cell == nullptr || !InArrowZone(cell, at))
    return;
  switch (cell->data(kEditorKindRole).toInt()) {
  case kEnumEditor:
    if (CDelegate* d = qobject_cast<CDelegate*>(itemDelegateForRow(cell->row()))) {
      emit d->SigIconClick();
      setCurrentItem(cell);
      editItem(cell);
    }
    break;
  case kNumberEditor: {
    const int side = SideOfMiddle(cell, at);
    if (side != 0)
      emit SigSpinBtnClicked(side < 0 ? SPINBOX_UP : SPINBOX_DOWN, cell);
    break;
  }
  case kStringEditor: {
    // The dialog's loop may refill or empty the list: nothing here is used
    // after it returns.
    ISProperty* p = CellProperty(cell);
    if (p != nullptr && (p->Flag() & 0x80) != 0) {
      CSourceDialog dialog(this, p);
      dialog.exec();
    }
    break;
  }
  default:
    break;
  }
}

void CSetupDetailList::mouseDoubleClickEvent(QMouseEvent* event) {
  const QPoint at = event->pos();
  QTableWidgetItem* cell = itemAt(at);
  if (event->button() == Qt::LeftButton && cell != nullptr && cell->data(kEditorKindRole).toInt() == kNumberEditor &&
      InArrowZone(cell, at)) {
    const int side = SideOfMiddle(cell, at);
    if (side != 0) {
      emit SigSpinBtnClicked(side < 0 ? SPINBOX_UP : SPINBOX_DOWN, cell);
      return;
    }
  }
  QTableWidget::mouseDoubleClickEvent(event);
}

void CSetupDetailList::keyPressEvent(QKeyEvent* event) {
  StoreSelection();
  if (event->matches(QKeySequence::Copy)) {
    OnCopy();
    return;
  }
  if (event->matches(QKeySequence::Paste)) {
    OnPaste();
    return;
  }
  QTableWidget::keyPressEvent(event);
}

void CSetupDetailList::focusOutEvent(QFocusEvent* event) {
  clearSelection();
  QTableWidget::focusOutEvent(event);
}
