/*
 * Edits and draws table cells whose Qt::UserRole data carries an ISProperty pointer. The view asks
 * createEditor for a widget, setEditorData fills it and updateEditorGeometry places it; when the
 * user finishes, a slot emits commitData, which leads to setModelData, and then closes the editor.
 * Check boxes and arrow buttons have no widget of their own: paint draws them and editorEvent
 * handles their clicks. paint stores the arrow rectangles in m_ArrowButtons and editorEvent tests
 * clicks against them, so an arrow responds only once it has been painted.
 */
#include "CDelegate.h"

#include "shell/Flags.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyle>

namespace {

constexpr int kCheckedRole = Qt::UserRole + 2;
constexpr int kModeRole = Qt::UserRole + 6;
using PropertyFlag::kNotEditable;

// Dereferences the pointer unchecked; callers test it for null first.
bool Editable(ISProperty* property) { return (property->Flag() & kNotEditable) == 0; }

// Looks for the whole text; when no row has it, the current row stays.
void MakeCurrent(QComboBox* box, const QModelIndex& index) {
  const int at = box->findText(index.data(Qt::DisplayRole).toString(), Qt::MatchExactly);
  if (at >= 0)
    box->setCurrentIndex(at);
}

} // namespace

CDelegate::CDelegate(QObject* parent) : QStyledItemDelegate(parent) {
  // The static makes the registration run once, however many delegates are created.
  static const int type = qRegisterMetaType<ISProperty*>("ISProperty*");
  Q_UNUSED(type);
  // updateEditorGeometry reads this flag and OnComboBoxEditFinished clears it, so after an icon
  // click the combo editor opens with its list down.
  connect(this, &CDelegate::SigIconClick, this, [this] { m_OpenPopup = true; });
}

CDelegate::~CDelegate() = default;

// A null result can mean a value of another type or a stored null pointer; converted tells the two
// apart.
ISProperty* CDelegate::CellProperty(const QModelIndex& index, bool* converted) {
  const QVariant value = index.data(Qt::UserRole);
  const bool ok = value.canConvert<ISProperty*>() && value.userType() == qMetaTypeId<ISProperty*>();
  if (converted)
    *converted = ok;
  return ok ? value.value<ISProperty*>() : nullptr;
}

QWidget* CDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const {
  ISProperty* property = CellProperty(index);
  if (!property)
    return nullptr;
  switch (property->Type()) {
  case 3: {
    auto* items = dynamic_cast<ISPropertyEnum*>(property);
    if (!items)
      return nullptr;
    auto* box = new QComboBox(parent);
    auto* model = qobject_cast<QStandardItemModel*>(box->model());
    if (!model) {
      delete box;
      return nullptr;
    }
    // The cast is needed because createEditor is const and the signal is not.
    emit const_cast<CDelegate*>(this)->SigRemoveIcon(index);
    box->clear();
    int longest = 0;
    for (int i = 0; i < items->NumItem(); ++i) {
      QString text;
      ENUMITEMFLAG flag = 0;
      items->GetItem(i, text, flag);
      longest = std::max(longest, int(text.size()));
      // Flag 0 gives a selectable row, 1 a disabled one, and other values no row. With flags 0, 2,
      // 1 the combo gets two rows, so the third item is row count() - 1 = 1, not row 2.
      if (flag != 0 && flag != 1)
        continue;
      box->addItem(text);
      if (flag == 1)
        model->item(box->count() - 1)->setEnabled(false);
    }
    if (longest > 19)
      box->setStyleSheet(QStringLiteral("QComboBox QAbstractItemView {min-width: 150px;}"));
    box->setEditable(true);
    // activated fires for a user's choice and not for setCurrentIndex, so MakeCurrent can fill the
    // editor without ending the edit.
    connect(box, QOverload<int>::of(&QComboBox::activated), this, &CDelegate::OnComboBoxEditFinished);
    return box;
  }
  case 4:
    return nullptr;
  default: {
    auto* edit = new QLineEdit(parent);
    connect(edit, &QLineEdit::editingFinished, this, &CDelegate::OnLineEditFinished);
    return edit;
  }
  }
}

void CDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  if (auto* box = qobject_cast<QComboBox*>(editor))
    MakeCurrent(box, index);
  else if (auto* edit = qobject_cast<QLineEdit*>(editor))
    edit->setText(index.data(Qt::DisplayRole).toString());
  else
    QStyledItemDelegate::setEditorData(editor, index);
}

void CDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
  if (auto* box = qobject_cast<QComboBox*>(editor))
    model->setData(index, box->currentText(), Qt::EditRole);
  else if (auto* edit = qobject_cast<QLineEdit*>(editor))
    model->setData(index, edit->text(), Qt::EditRole);
  else
    QStyledItemDelegate::setModelData(editor, model, index);
  // Sent after setData, so listeners run once the model has been given the new value.
  emit const_cast<CDelegate*>(this)->SigDelegateValChange(index);
}

void CDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
  auto* box = qobject_cast<QComboBox*>(editor);
  if (!box) {
    QStyledItemDelegate::updateEditorGeometry(editor, option, index);
    return;
  }
  box->setGeometry(option.rect);
  if (!m_OpenPopup) {
    if (box->lineEdit())
      box->lineEdit()->selectAll();
    return;
  }
  // The list opens here and not in createEditor because showPopup places it by the box's geometry,
  // which has just been set.
  MakeCurrent(box, index);
  box->showPopup();
}

bool CDelegate::eventFilter(QObject* object, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    if (auto* box = qobject_cast<QComboBox*>(object)) {
      if (box->lineEdit())
        box->lineEdit()->selectAll();
      event->accept();
      // Returning true ends the event here, so the combo's own focus handling does not follow the
      // selection.
      return true;
    }
  }
  return QStyledItemDelegate::eventFilter(object, event);
}

void CDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  // This comes after the base call, which fills in the option.
  option->decorationPosition = QStyleOptionViewItem::Right;
}

// Centres the style's check mark in the cell: a 14 by 14 indicator in a 100 by 30 cell at (0, 0)
// lands at (43, 8). paint and editorEvent both use it, so the drawn box and the clickable area
// agree.
QRect CDelegate::CheckRect(const QStyleOptionViewItem& option) {
  QStyleOptionButton button;
  button.QStyleOption::operator=(option);
  const QRect indicator = QApplication::style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &button);
  const QRect cell = option.rect;
  return QRect(cell.left() + (cell.width() - indicator.width()) / 2,
               cell.top() + (cell.height() - indicator.height()) / 2, indicator.width(), indicator.height());
}

void CDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QStyledItemDelegate::paint(painter, option, index);
  const CellKey key{index.row(), index.column()};
  if (index.flags() & Qt::ItemIsUserCheckable) {
    ISProperty* property = CellProperty(index);
    if (!property)
      return;
    auto button = std::make_unique<QStyleOptionButton>();
    button->rect = CheckRect(option);
    button->state = index.data(kCheckedRole).toBool() ? QStyle::State_On : QStyle::State_Off;
    if (Editable(property))
      button->state |= QStyle::State_Enabled;
    QApplication::style()->drawControl(QStyle::CE_CheckBox, button.get(), painter, nullptr);
    m_CheckBoxes[key] = std::move(button);
    return;
  }
  if (index.column() < 5 || index.column() > 7)
    return;
  ISProperty* rowProperty = CellProperty(index.sibling(index.row(), 1));
  // A row without a property in column 1 goes on to the next test; a locked property ends the
  // drawing here.
  if (rowProperty && !Editable(rowProperty))
    return;
  if (index.data(kModeRole).toString() != QLatin1String("ListMode") || index.data(Qt::DisplayRole).toString().isEmpty())
    return;
  auto& button = m_ArrowButtons[key];
  if (!button) {
    button = std::make_unique<QStyleOptionButton>();
    button->state = QStyle::State_Enabled;
    button->features = QStyleOptionButton::DefaultButton;
  }
  const QRect cell = option.rect;
  // QRect's right edge is inclusive, so a cell ending at 99 gets a button from 84 to 99, the 16
  // pixels of the icon. The white fill below then covers the cell text under it.
  button->rect = QRect(QPoint(cell.right() - 15, cell.top()), QPoint(cell.right(), cell.bottom()));
  button->icon = QIcon(QStringLiteral(":/Resources/rightArrow.png"));
  button->iconSize = QSize(16, cell.height());
  painter->fillRect(button->rect, Qt::white);
  QApplication::style()->drawControl(QStyle::CE_PushButtonLabel, button.get(), painter);
}

bool CDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                            const QModelIndex& index) {
  if (index.flags() & Qt::ItemIsUserCheckable) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    // The type is tested first, so button() is read only when the event really is a mouse event.
    if (event->type() != QEvent::MouseButtonRelease || mouse->button() != Qt::LeftButton)
      return QStyledItemDelegate::editorEvent(event, model, option, index);
    ISProperty* property = CellProperty(index);
    if (!property)
      return true;
    if (!Editable(property))
      return QStyledItemDelegate::editorEvent(event, model, option, index);
    if (!CheckRect(option).contains(mouse->localPos().toPoint()))
      return QStyledItemDelegate::editorEvent(event, model, option, index);
    model->setData(index, !index.data(kCheckedRole).toBool(), kCheckedRole);
    emit SigDelegateValChange(index);
    return true;
  }
  // Indexing adds an empty entry for a cell that has no arrow yet; the null test below handles it,
  // and paint fills it in if the cell gets an arrow.
  auto& button = m_ArrowButtons[{index.row(), index.column()}];
  if (!button)
    return false;
  button->state |= QStyle::State_Sunken;
  if (event->type() != QEvent::MouseButtonRelease)
    return QStyledItemDelegate::editorEvent(event, model, option, index);
  button->state &= ~QStyle::State_Sunken;
  const QPoint p = static_cast<QMouseEvent*>(event)->localPos().toPoint();
  const QRect r = button->rect;
  // The left and top edges are outside and the right and bottom ones inside: for a button from 84
  // to 99, x = 84 misses while 85 and 99 hit.
  if (r.left() < p.x() && p.x() <= r.right() && r.top() < p.y() && p.y() <= r.bottom())
    emit SigButtonClicked(index);
  return true;
}

// Escape makes the base delegate's event filter close the editor without saving, so callers emit
// commitData first. sendEvent returns after delivery, which lets the event live on the stack.
void CDelegate::Close(QWidget* editor) {
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(), false, 1);
  QApplication::sendEvent(editor, &escape);
}

void CDelegate::OnComboBoxEditFinished() {
  if (auto* editor = qobject_cast<QWidget*>(sender())) {
    emit commitData(editor);
    Close(editor);
  }
  // Cleared even without a sender, so the next combo editor opens with its list closed.
  m_OpenPopup = false;
}

void CDelegate::OnLineEditFinished() {
  if (auto* editor = qobject_cast<QWidget*>(sender())) {
    emit commitData(editor);
    Close(editor);
  }
}
