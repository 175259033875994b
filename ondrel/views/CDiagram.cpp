/*
 * Lays property editors over a diagram picture and keeps them in step with their properties.
 * CDiagram owns one CPropertyWidget per property, keyed by pointer, and Arrange spreads them so
 * that widened captions find room. An edit travels from the Qt widget through a slot to
 * PropertyValueChange or SetIntValue, which write to the property under the setup lock; a change
 * made elsewhere comes back through OnPropertyNotify. m_Updating is raised while code sets the
 * widgets, so that their signals are not taken for user input. SetImage deletes the existing
 * widgets, so it goes before AddProperty.
 */
#include "CDiagram.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <acquisition/CDigitizer.h>
#include <shell/Flags.h>
#include <shell/NotifyHold.h>
#include <shell/ReadWriteLock.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace {

// The dynamic property that SetPropertyPtr writes and OnActionClicked reads; both need the same
// name.
const char kPropertyPtr[] = "PropertyPtr";
const QString kEditableSheet = QStringLiteral("background-color: white;color: #000000");
const QString kLockedSheet = QStringLiteral("background-color: #F0F0F0;color: #787878;");

bool Locked(int flags) { return (flags & PropertyFlag::kNotEditable) != 0; }

} // namespace

// Climbs from the property's parent to the nearest digitizer and gives its lock. The result is
// null for a null property or one that has no digitizer above it.
CReadWriteLock* SetupLockOf(ISProperty* property) {
  for (ISObject* o = property ? property->GetParent() : nullptr; o != nullptr; o = o->GetParent())
    if (auto* digitizer = dynamic_cast<CDigitizer*>(o))
      return digitizer->GetSetupLock();
  return nullptr;
}

// ---- CLineEdit ----

CLineEdit::CLineEdit(QWidget* parent) : QLineEdit(parent) {}

void CLineEdit::CLineEditEvent(QString) { m_Edited = true; }

// Return and a later loss of focus can both raise editingFinished; clearing the flag keeps the
// second from sending the text again unless it changed in between.
void CLineEdit::LineEditDone() {
  if (!m_Edited)
    return;
  m_Edited = false;
  emit valueChanged(text());
}

void CLineEdit::mousePressEvent(QMouseEvent* event) {
  // The base goes first because its press handling places the cursor; the selectAll connected to
  // clicked would otherwise be undone.
  QLineEdit::mousePressEvent(event);
  emit clicked();
}

// ---- CPropertyWidget ----

CPropertyWidget::CPropertyWidget(ISProperty* property, QWidget* frame, const QRect& rect, bool radio, bool showLabel,
                                 bool horizontal)
    : QFrame(frame), m_Property(property), m_Horizontal(horizontal), m_Rect(rect) {
  setGeometry(rect);
  m_Property->AttachEventSink(this);
  setObjectName(QStringLiteral("WidgetFrame"));
  setContentsMargins(0, 0, 0, 0);
  if (horizontal)
    m_Layout = new QHBoxLayout;
  else
    m_Layout = new QVBoxLayout;
  m_Layout->setContentsMargins(0, 0, 0, 0);
  setLayout(m_Layout);
  m_Radio = radio;

  const int type = m_Property->Type();
  switch (type) {
  case 0:
  case 1:
  case 2:
  case 6:
    m_Editor = NewLineEdit(m_Property->ValueStr(true));
    break;
  case 3:
    if (radio) {
      m_Group = new QButtonGroup(this);
      m_Group->setObjectName(QStringLiteral("PropertyButtonGroup"));
      connect(m_Group, &QButtonGroup::idClicked, this, &CPropertyWidget::OnButtonClicked);
    } else if (!Locked(m_Property->Flag())) {
      auto* combo = new CComboBox(this);
      auto* edit = new CLineEdit;
      combo->setLineEdit(edit);
      // Typed text must not add a row, since row numbers have to match the positions in
      // m_ListedItems.
      combo->setInsertPolicy(QComboBox::NoInsert);
      combo->setStyleSheet(QStringLiteral("QLineEdit {border: none;}"));
      combo->setObjectName(QStringLiteral("PropertyComboBox"));
      // Rows and current value go in before the signals are connected, so building the editor
      // writes nothing back to the property.
      FillCombo(combo);
      combo->setCurrentIndex(RowOfValue());
      connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &CPropertyWidget::OnIndexChanged);
      connect(edit, &QLineEdit::textChanged, edit, &CLineEdit::CLineEditEvent);
      connect(edit, &QLineEdit::editingFinished, edit, &CLineEdit::LineEditDone);
      connect(edit, &CLineEdit::valueChanged, this, &CPropertyWidget::PropertyValueChange);
      connect(edit, &CLineEdit::clicked, edit, &QLineEdit::selectAll);
      m_Editor = combo;
    } else {
      m_Editor = NewLineEdit(m_Property->ValueStr(true));
    }
    break;
  case 4: {
    auto* box = new QCheckBox(this);
    box->setFixedHeight(20);
    box->setChecked(m_Property->ValueBool());
    connect(box, &QCheckBox::stateChanged, this, &CPropertyWidget::OnStateChanged);
    m_Editor = box;
    break;
  }
  case 5: {
    auto* button = new QPushButton(m_Property->Name(), this);
    button->setFixedHeight(rect.height() - 2);
    connect(button, &QPushButton::clicked, this, &CPropertyWidget::OnActionClicked);
    m_Editor = button;
    break;
  }
  default:
    break;
  }

  if (showLabel) {
    m_Label = new QLabel(m_Property->Name(), this);
    m_Label->setObjectName(QStringLiteral("PropertyName"));
    m_Layout->addWidget(m_Label, 0, Qt::AlignHCenter);
  }
  if (m_Group) {
    CreateButtons();
    SetPropertyPtr(m_Group);
    m_Layout->setContentsMargins(5, 0, 0, 0);
  } else if (m_Editor && !m_Radio) {
    m_Layout->addWidget(m_Editor, 0, type == 4 ? Qt::AlignHCenter : Qt::Alignment());
    SetPropertyPtr(m_Editor);
    if (m_Horizontal) {
      m_Editor->setFixedWidth(rect.width() / 2);
      m_Editor->setFixedHeight(rect.height() - 2);
    }
  } else if (m_Editor) {
    // Radio buttons were asked of a property that has no items.
    m_Editor->hide();
  }
  // Comes last because it enables, styles or hides what was built above.
  UpdateState(m_Property);
}

// The place grown about its centre to the caption's width, so the name is
// never cut.
QRect CPropertyWidget::CaptionPlace() const {
  QRect r = m_Rect;
  int need = m_Label != nullptr ? m_Label->sizeHint().width() + 4 : 0;
  // Beside its editor the caption has what the editor's half leaves.
  if (m_Horizontal && need > 0)
    need += m_Rect.width() / 2 + m_Layout->spacing();
  // A place at x = 100, 60 wide, with a need of 100 becomes x = 80, 100 wide, 20 more on both
  // sides. setLeft moves one edge and leaves the right one, so setWidth has to follow it.
  if (r.width() < need) {
    r.setLeft(r.left() - (need - r.width()) / 2);
    r.setWidth(need);
  }
  return r;
}

// The property's own observer list lets go of this widget when either side
// dies first, so a property freed before the widget is never touched here.
CPropertyWidget::~CPropertyWidget() = default;

void CPropertyWidget::SetPropertyPtr(QObject* object) {
  object->setProperty(kPropertyPtr, QVariant::fromValue(m_Property));
}

CLineEdit* CPropertyWidget::NewLineEdit(const QString& text) {
  auto* edit = new CLineEdit(this);
  // Set before textChanged is connected, so the first text does not count as an edit.
  edit->setText(text);
  connect(edit, &QLineEdit::textChanged, edit, &CLineEdit::CLineEditEvent);
  connect(edit, &QLineEdit::editingFinished, edit, &CLineEdit::LineEditDone);
  connect(edit, &CLineEdit::valueChanged, this, &CPropertyWidget::PropertyValueChange);
  connect(edit, &CLineEdit::clicked, edit, &QLineEdit::selectAll);
  return edit;
}

// Maps rows to item numbers, leaving out items flagged 2: flags 0, 2, 1 give the list 0, 2, so row
// 1 stands for item 2. A property that is no enumeration leaves the list empty, which also keeps
// the loops in FillCombo and CreateButtons from using their null pointer.
void CPropertyWidget::FillItems() {
  m_ListedItems.clear();
  auto* e = dynamic_cast<ISPropertyEnum*>(m_Property);
  if (e == nullptr)
    return;
  const int n = e->NumItem();
  for (int i = 0; i < n; ++i)
    if (e->GetItemFlag(i) != 2)
      m_ListedItems.push_back(i);
}

void CPropertyWidget::FillCombo(QComboBox* combo) {
  FillItems();
  auto* e = dynamic_cast<ISPropertyEnum*>(m_Property);
  auto* model = qobject_cast<QStandardItemModel*>(combo->model());
  for (int item : m_ListedItems) {
    QString text;
    ENUMITEMFLAG flag = 0;
    e->GetItem(item, text, flag);
    combo->addItem(text);
    // Items flagged 2 were left out by FillItems; another non-zero flag keeps the row visible but
    // not selectable.
    if (flag != 0 && model)
      model->item(combo->count() - 1)->setEnabled(false);
  }
}

void CPropertyWidget::CreateButtons() {
  FillItems();
  auto* e = dynamic_cast<ISPropertyEnum*>(m_Property);
  int id = 0;
  for (int item : m_ListedItems) {
    QString text;
    ENUMITEMFLAG flag = 0;
    e->GetItem(item, text, flag);
    auto* button = new QRadioButton(text, this);
    button->setObjectName(QStringLiteral("PropertyRadioButton"));
    button->setFixedHeight(20);
    button->setEnabled(flag == 0);
    // Ids count from 0 in list order, so an id serves as a row for ItemOfRow and as the value in
    // OnButtonClicked.
    m_Group->addButton(button, id++);
    m_Layout->addWidget(button);
  }
  CheckCurrentButton();
}

// The library counts an enumeration's value among its listed items, as the
// rows and button ids do.
int CPropertyWidget::RowOfValue() {
  if (m_ListedItems.empty())
    FillItems();
  const int value = m_Property->ValueInt();
  // With two listed items, value 1 gives row 1, while 2 or a negative value gives -1, which
  // selects nothing in a combo and matches no button.
  return value >= 0 && size_t(value) < m_ListedItems.size() ? value : -1;
}

int CPropertyWidget::ItemOfRow(int row) const {
  return row >= 0 && size_t(row) < m_ListedItems.size() ? m_ListedItems[size_t(row)] : -1;
}

void CPropertyWidget::CheckCurrentButton() {
  QAbstractButton* button = m_Group->button(RowOfValue());
  if (button) {
    button->setChecked(true);
    return;
  }
  // No listed item is chosen: no button is checked.
  const bool exclusive = m_Group->exclusive();
  // An exclusive group does not let its checked button be unchecked, so the rule is lifted for the
  // loop and then restored.
  m_Group->setExclusive(false);
  for (QAbstractButton* b : m_Group->buttons())
    b->setChecked(false);
  m_Group->setExclusive(exclusive);
}

void CPropertyWidget::ApplyButtonRule(int flags) {
  auto* e = dynamic_cast<ISPropertyEnum*>(m_Property);
  const QList<QAbstractButton*> buttons = m_Group->buttons();
  for (QAbstractButton* b : buttons) {
    // A lock disables the whole group. Without one, an item flagged 1 is skipped and so stays
    // disabled as CreateButtons left it.
    if (Locked(flags))
      b->setEnabled(false);
    else if (e == nullptr || e->GetItemFlag(ItemOfRow(m_Group->id(b))) != 1)
      b->setEnabled(true);
  }
}

void CPropertyWidget::UpdateState(ISProperty* property) {
  if (property == nullptr)
    return;
  const int f = property->Flag();
  if (m_Radio && m_Group) {
    ApplyButtonRule(f);
  } else if (m_Editor) {
    // Combos are enabled or disabled but not restyled, because a new sheet would replace the
    // borderless line-edit rule set in the constructor.
    const bool combo = qobject_cast<QComboBox*>(m_Editor) != nullptr;
    if (Locked(f)) {
      m_Editor->setEnabled(false);
      if (!combo)
        m_Editor->setStyleSheet(kLockedSheet);
    } else if (property->Type() != 5) {
      m_Editor->setEnabled(true);
      if (!combo)
        m_Editor->setStyleSheet(kEditableSheet);
    }
  }
  // Either of the bits 0x4 and 0x8 hides the whole block, caption included; once both are clear,
  // the next call shows it again.
  setHidden((f & 0xC) != 0);
}

void CPropertyWidget::ReplaceEditor(QWidget* editor) {
  if (m_Editor) {
    m_Layout->removeWidget(m_Editor);
    m_Editor->hide();
    // Later: the old editor may be the one whose signal led here.
    m_Editor->deleteLater();
  }
  m_Editor = editor;
  // The new editor gets the same property tag and, beside a caption, the same half width that the
  // constructor gave the old one.
  SetPropertyPtr(m_Editor);
  m_Layout->addWidget(m_Editor);
  if (m_Horizontal) {
    m_Editor->setFixedWidth(m_Rect.width() / 2);
    m_Editor->setFixedHeight(m_Rect.height() - 2);
  }
}

int CPropertyWidget::OnPropertyNotify(ISProperty& property, int reasons) {
  if (&property != m_Property)
    return 0;
  UpdateState(m_Property);
  // clear, addItem and setCurrentIndex can raise currentIndexChanged, which OnIndexChanged would
  // otherwise write back to the property. Do not return before the flag is lowered at the end, or
  // later user input would be ignored.
  m_Updating = true;
  const int type = m_Property->Type();
  if (type == 4) {
    if (auto* box = qobject_cast<QCheckBox*>(m_Editor))
      box->setChecked(m_Property->ValueBool());
  } else if (type == 0 || type == 1 || type == 2 || type == 6) {
    if (auto* edit = qobject_cast<QLineEdit*>(m_Editor))
      edit->setText(m_Property->ValueStr(true));
  } else if (type == 3 && m_Radio) {
    if (m_Group) {
      // Either of the bits 0x80 and 0x100 calls for the items to be rebuilt: reasons 0x80 replaces
      // the buttons, while 0x40 just moves the check mark.
      if ((reasons & 0x180) == 0) {
        CheckCurrentButton();
      } else {
        for (QAbstractButton* b : m_Group->buttons()) {
          // Taken out of the group at once, because deleteLater keeps the old buttons alive for a
          // while and the new ones start again at id 0.
          m_Group->removeButton(b);
          m_Layout->removeWidget(b);
          b->hide();
          b->deleteLater();
        }
        CreateButtons();
        ApplyButtonRule(m_Property->Flag());
        CheckCurrentButton();
      }
    }
  } else if (type == 3 && !Locked(m_Property->Flag())) {
    auto* combo = qobject_cast<QComboBox*>(m_Editor);
    // After an unlock the editor is still the read-only line edit, so the cast gives null and a
    // combo takes its place. The next branch makes the opposite change after a lock.
    if (combo == nullptr) {
      combo = new QComboBox(this);
      combo->setObjectName(QStringLiteral("PropertyComboBox"));
      ReplaceEditor(combo);
      FillCombo(combo);
      combo->setCurrentIndex(RowOfValue());
      connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &CPropertyWidget::OnIndexChanged);
    }
    if ((reasons & 0x180) != 0) {
      combo->clear();
      FillCombo(combo);
    }
    combo->setCurrentIndex(RowOfValue());
  } else if (type == 3) {
    auto* edit = qobject_cast<CLineEdit*>(m_Editor);
    if (edit == nullptr) {
      edit = NewLineEdit(m_Property->ValueStr(true));
      ReplaceEditor(edit);
      // The call at the top styled the old editor; the new one gets its locked look here.
      UpdateState(m_Property);
    }
    edit->setText(m_Property->ValueStr(true));
  }
  m_Updating = false;
  return 0;
}

void CPropertyWidget::PropertyValueChange(QString strValue) {
  ISProperty* p = m_Property;
  if (p == nullptr || p->ValueStr(false) == strValue)
    return;
  NotifyHold mute(p, this);
  {
    // The inner block releases the write lock before the editor is refreshed below.
    CWriteLocker hold(SetupLockOf(p));
    p->SetValue(strValue);
  }
  if (auto* edit = qobject_cast<CLineEdit*>(m_Editor)) {
    // Read back from the property, so the editor shows the value it now holds rather than the text
    // as typed.
    edit->setText(p->ValueStr(true));
  } else if (auto* combo = qobject_cast<CComboBox*>(m_Editor)) {
    // Moving the combo to the new row raises currentIndexChanged, and the flag makes
    // OnIndexChanged ignore it.
    m_Updating = true;
    combo->setCurrentIndex(RowOfValue());
    m_Updating = false;
  }
}

void CPropertyWidget::SetIntValue(ISProperty* property, int value) {
  if (m_Updating || property == nullptr || property->ValueInt() == value)
    return;
  NotifyHold mute(property, this);
  // Locals are destroyed in reverse order, so the lock is released before the notification hold
  // ends.
  CWriteLocker hold(SetupLockOf(property));
  property->SetValue(value);
}

void CPropertyWidget::OnIndexChanged(int row) {
  // The row is passed on as the value because the property counts its value among the listed
  // items. A combo without a selection reports -1, which is dropped.
  if (!m_Updating && row >= 0)
    SetIntValue(m_Property, row);
}

void CPropertyWidget::OnButtonClicked(int id) {
  if (!m_Updating && id >= 0)
    SetIntValue(m_Property, id);
}

void CPropertyWidget::OnStateChanged(int state) {
  if (!m_Updating)
    SetIntValue(m_Property, state);
}

void CPropertyWidget::OnActionClicked() {
  QObject* button = sender();
  // The property is taken from the button that sent the signal. Without a sender, or for a
  // property that is no action, the pointer ends up null and nothing runs.
  auto* p = button ? button->property(kPropertyPtr).value<ISProperty*>() : nullptr;
  if (auto* action = dynamic_cast<ISPropertyAction*>(p))
    action->Set();
}

// ---- CDiagram ----

CDiagram::CDiagram() {
  // The style sheet in SetImage selects the frame by this name, so the picture is not repeated in
  // the property widgets, which are QFrames under another name.
  setObjectName(QStringLiteral("DiagramFrame"));
  setFixedWidth(1280);
  setFrameStyle(QFrame::Panel | QFrame::Raised);
}

// Deletes the blocks while the map still exists; a deleted child leaves its parent's list, so the
// QFrame destructor does not meet it again.
CDiagram::~CDiagram() { Clear(); }

void CDiagram::SetImage(const QString& path) {
  Clear();
  m_ImagePath = path;
  // A picture that the resources lack leaves the frame bare, without the
  // style engine's complaint.
  if (!QFile::exists(path)) {
    setStyleSheet(QString());
    return;
  }
  setStyleSheet(QStringLiteral("QFrame#DiagramFrame { background-image: url(") + path +
                QStringLiteral("); background-repeat: no-repeat;}"));
}

void CDiagram::AddProperty(ISProperty* property, const QRect& rect, bool radio, bool showLabel, bool horizontal) {
  if (property == nullptr)
    return;
  auto it = m_Widgets.find(property);
  // A second call for the same property refreshes its state and keeps the block; the new rectangle
  // and layout choices are ignored.
  if (it != m_Widgets.end()) {
    it->second->UpdateState(property);
    return;
  }
  auto* widget = new CPropertyWidget(property, this, rect, radio, showLabel, horizontal);
  m_Widgets.emplace(property, widget);
  Arrange();
}

// Blocks widened to their captions are kept clear of the blocks beside
// them and inside the frame; the pictures' boxes are the places they start
// from.
void CDiagram::Arrange() {
  struct Block {
    QRect place, rect;
    CPropertyWidget* widget;
  };
  std::vector<Block> blocks;
  for (const auto& entry : m_Widgets) {
    const QRect place = entry.second->Place();
    // A block with an empty place is left out: it is not moved, and others do not make room for
    // it.
    if (place.width() > 0 && place.height() > 0)
      blocks.push_back({place, entry.second->CaptionPlace(), entry.second});
  }
  // The map runs in pointer order, which says nothing about position. Sorting from left to right
  // matters because a block is pushed clear only of those placed before it.
  std::sort(blocks.begin(), blocks.end(), [](const Block& a, const Block& b) {
    return a.rect.x() != b.rect.x() ? a.rect.x() < b.rect.x() : a.rect.y() < b.rect.y();
  });
  const int right = std::max(width(), 1280);
  auto sameRow = [](const QRect& a, const QRect& b) { return a.top() <= b.bottom() && b.top() <= a.bottom(); };
  // These point into blocks, which must therefore not grow or be sorted again from here on.
  std::vector<const Block*> placed;
  for (Block& block : blocks) {
    QRect& r = block.rect;
    // A widened block grows into the free room beside its place, towards
    // the side that has it, before it moves a neighbour.
    if (r.width() > block.place.width()) {
      // low and high bound the free room in the row. A placed block ending at 99 gives low = 102,
      // and a neighbour whose place starts at 200 gives high = 197.
      int low = 0;
      for (const Block* q : placed)
        if (sameRow(q->rect, r) && !block.place.intersects(q->place) && q->rect.right() < block.place.right())
          low = std::max(low, q->rect.right() + 3);
      int high = right;
      for (const Block& other : blocks)
        if (&other != &block && sameRow(other.place, r) && !block.place.intersects(other.place) &&
            other.place.left() >= block.place.right())
          high = std::min(high, other.place.left() - 3);
      // With high = 197 and a width of 100, the left edge goes no further than 97, so the block
      // ends at 196. When the room is too small for both bounds, low wins and the neighbour moves
      // later.
      r.moveLeft(std::max(low, std::min(r.left(), high - r.width())));
    }
    if (r.left() < 0)
      r.moveLeft(0);
    // Places the table itself lays over each other (an editor inside a
    // group's box) stay so.
    for (bool moved = true; moved;) {
      // A move to the right can run into another placed block, so the scan repeats until a pass
      // moves nothing. It ends because a move puts the block wholly past the one it hit.
      moved = false;
      for (const Block* q : placed)
        if (r.intersects(q->rect) && !block.place.intersects(q->place)) {
          r.moveLeft(q->rect.right() + 3);
          moved = true;
        }
    }
    // Checked after the pushes, so staying inside the frame takes precedence over staying clear of
    // neighbours.
    if (r.right() >= right)
      r.moveRight(right - 1);
    block.widget->setGeometry(r);
    placed.push_back(&block);
  }
}

void CDiagram::SetPropertyGeometry(ISProperty* property, const QRect& rect) {
  auto it = m_Widgets.find(property);
  if (it != m_Widgets.end()) {
    it->second->SetPlace(rect);
    // The whole diagram is laid out again, since one changed place alters the room its neighbours
    // have.
    Arrange();
  }
}

void CDiagram::Clear() {
  std::map<ISProperty*, CPropertyWidget*> widgets;
  // Emptied before the deletions, so a lookup made while a widget is being destroyed finds no
  // dangling pointer.
  widgets.swap(m_Widgets);
  for (auto& entry : widgets)
    delete entry.second;
}

// Gives null for a property without a block. The diagram keeps ownership, and the pointer must not
// be used after Clear or SetImage.
CPropertyWidget* CDiagram::Widget(ISProperty* property) const {
  auto it = m_Widgets.find(property);
  return it == m_Widgets.end() ? nullptr : it->second;
}
