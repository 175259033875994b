/*
 * Supplies the in-place editors for three columns of the task tree: a firmware path, a command
 * macro and a device. createEditor fills a box and connects its signals; a change in the box then
 * runs UpdateModel, which calls commitFromEditor, and that raises m_UpdatingModel while commitData
 * has the view call setModelData. The device and file cells write only under that flag, whereas
 * the macro cell also acts on commits the view starts itself. For other columns the delegates fall
 * back to QItemDelegate.
 */
#include "TaskDelegates.h"

#include "TreeItem.h"
#include "TreeModel.h"
#include "shell/InstantPopupCmBx.h"
#include "shell/ProgramSettings.h"

#include <QAbstractItemView>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

namespace {

// These have to match the column order of TreeModel, since each delegate compares them with
// index.column().
constexpr int kFileColumn = 1;
constexpr int kMacroColumn = 2;
constexpr int kDeviceColumn = 3;

// An index hands out its model as const, but the editors connect to it and need it mutable. The
// result is null for another kind of model, a proxy for example, and createEditor then falls back
// to the default editor.
TreeModel* TaskModel(const QModelIndex& index) {
  return qobject_cast<TreeModel*>(const_cast<QAbstractItemModel*>(index.model()));
}

QString CellText(const QModelIndex& index) {
  TreeModel* model = TaskModel(index);
  return model != nullptr ? model->itemAt(index)->data(index.column(), Qt::DisplayRole).toString() : QString();
}

void SetUpEditorWidget(QWidget* widget, QWidget* box, QWidget* button) {
  widget->setContentsMargins(0, 0, 0, 0);
  // The editor lies on top of the painted cell, whose text would otherwise show through the gaps.
  widget->setAutoFillBackground(true);
  widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  auto* layout = new QHBoxLayout(widget);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(box);
  layout->addWidget(button);
}

// The display text silently, then the edit value with a notice, so the
// view sees the cell change once.
void WriteCell(QAbstractItemModel* model, const QModelIndex& index, const QVariant& display, const QVariant& edit) {
  model->blockSignals(true);
  model->setData(index, display, Qt::DisplayRole);
  model->blockSignals(false);
  model->setData(index, edit, Qt::EditRole);
}

} // namespace

CellEditDelegate::CellEditDelegate(int column, QObject* parent) : QItemDelegate(parent), m_Column(column) {}

void CellEditDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  // The delegate's own editor was filled in createEditor. Loading it again whenever the model
  // reports a change would disturb what the user is typing or choosing.
  if (index.column() != m_Column)
    QItemDelegate::setEditorData(editor, index);
}

void CellEditDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                            const QModelIndex&) const {
  editor->setGeometry(option.rect);
}

// sender() has to be the editor widget itself, which holds because each createEditor connects
// mouseLeft of the very widget it returns.
void CellEditDelegate::endEdit() {
  auto* editor = qobject_cast<QWidget*>(sender());
  if (m_CloseOnMouseLeave && editor != nullptr)
    emit closeEditor(editor, QAbstractItemDelegate::SubmitModelCache);
}

void CellEditDelegate::commitFromEditor(QWidget* editor) {
  // The flag is up only while the signal is being delivered, so this relies on the view calling
  // setModelData before emit returns; over a queued connection setModelData would find it down
  // again.
  m_UpdatingModel = true;
  emit commitData(editor);
  m_UpdatingModel = false;
}

DeviceListDelegate::DeviceListDelegate(QObject* parent) : CellEditDelegate(kDeviceColumn, parent) {}
ArgMacroDelegate::ArgMacroDelegate(QObject* parent) : CellEditDelegate(kMacroColumn, parent) {}
RecentFilesDelegate::RecentFilesDelegate(QObject* parent) : CellEditDelegate(kFileColumn, parent) {}

DeviceListDelegateWidget::DeviceListDelegateWidget(QWidget* parent)
    : QWidget(parent), m_ItemCmBx(new InstantPopupCmBx(this)), m_RefreshBtn(new QToolButton(this)) {
  // With a read-only line edit setEditText can still show a text that is no list entry, but the
  // user cannot type one.
  m_ItemCmBx->lineEdit()->setReadOnly(true);
  m_RefreshBtn->setIcon(QIcon(QStringLiteral(":/Images/refresh_blue.png")));
  SetUpEditorWidget(this, m_ItemCmBx, m_RefreshBtn);
}

DeviceListDelegateWidget::~DeviceListDelegateWidget() {
  // Deleting a child takes it off its parent's list, so the QWidget destructor does not delete it
  // a second time.
  delete m_ItemCmBx;
  delete m_RefreshBtn;
}

void DeviceListDelegateWidget::onItemListUpdated(QStringList ItemList) {
  // Clearing and refilling move the current index; unblocked, each move would run UpdateModel and
  // write a passing state to the task.
  const QSignalBlocker blocker(m_ItemCmBx);
  m_ItemCmBx->clear();
  m_ItemCmBx->addItems(ItemList);
  // Two entries show the second, so {"A", "B"} gives "B"; one entry, or three and more, show the
  // first. For an empty list value(0) gives an empty text, where at(0) would be out of range.
  m_ItemCmBx->setEditText(ItemList.size() == 2 ? ItemList.at(1) : ItemList.value(0));
}

void DeviceListDelegateWidget::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  // The pointer also leaves when it moves into the open popup, and reporting that would let the
  // editor close during the choice.
  if (m_ItemCmBx->isPopupHidden())
    emit mouseLeft();
}

RecentFilesDelegateWidget::RecentFilesDelegateWidget(QWidget* parent)
    : QWidget(parent), m_PathCmBx(new InstantPopupCmBx(this)), m_BrowseBtn(new QToolButton(this)) {
  m_BrowseBtn->setIcon(QIcon(QStringLiteral("://Images/folder.png")));
  SetUpEditorWidget(this, m_PathCmBx, m_BrowseBtn);
  // Focus given to the editor lands in the path box. It is taken back when the popup hides, as the
  // box's focusOut is what later closes the editor.
  setFocusProxy(m_PathCmBx);
  connect(m_PathCmBx, &InstantPopupCmBx::PopupHidden, this, qOverload<>(&QWidget::setFocus));
}

void RecentFilesDelegateWidget::focusOutEvent(QFocusEvent* event) { QWidget::focusOutEvent(event); }
void RecentFilesDelegateWidget::enterEvent(QEvent* event) { QWidget::enterEvent(event); }

void RecentFilesDelegateWidget::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  if (m_PathCmBx->isPopupHidden())
    emit mouseLeft();
}

// Device cell.

QWidget* DeviceListDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                          const QModelIndex& index) const {
  TreeModel* model = TaskModel(index);
  if (index.column() != kDeviceColumn || model == nullptr)
    return QItemDelegate::createEditor(parent, option, index);
  auto* editor = new DeviceListDelegateWidget(parent);
  editor->comboBox()->view()->setAlternatingRowColors(true);
  editor->comboBox()->addItems(model->DeviceList());
  editor->comboBox()->setEditText(CellText(index));
  // A refresh goes round through the model: the click asks it for a new list, and
  // DeviceListUpdated brings the list back to refill this box.
  connect(editor->refreshButton(), &QToolButton::clicked, model, &TreeModel::updateDeviceListRequest);
  connect(model, &TreeModel::DeviceListUpdated, editor, &DeviceListDelegateWidget::onItemListUpdated);
  // Connected only after the box is filled, or merely opening the cell would commit a value. The
  // other two editors keep the same order.
  connect(editor->comboBox(), qOverload<int>(&QComboBox::currentIndexChanged), this, &DeviceListDelegate::UpdateModel);
  connect(editor, &DeviceListDelegateWidget::mouseLeft, this, &DeviceListDelegate::endEdit);
  emit editEntered(index);
  return editor;
}

void DeviceListDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
  if (index.column() != kDeviceColumn) {
    QItemDelegate::setModelData(editor, model, index);
    return;
  }
  // The view commits on its own as well, on Enter for instance; only a choice made in the box is
  // to be written.
  if (!m_UpdatingModel)
    return;
  auto* widget = static_cast<DeviceListDelegateWidget*>(editor);
  WriteCell(model, index, widget->comboBox()->currentText(), widget->comboBox()->currentIndex());
  editor->setFocus(Qt::OtherFocusReason);
}

void DeviceListDelegate::UpdateModel() {
  auto* box = qobject_cast<QWidget*>(sender());
  if (box == nullptr)
    return;
  // commitData needs the widget that createEditor returned, which is the parent of the box.
  commitFromEditor(box->parentWidget());
}

// Macro cell.

namespace {
// Only marked for translation here and translated by tr() at use, so the context has to stay the
// name of the class.
const char* const kCustomPlaceholder = QT_TRANSLATE_NOOP("ArgMacroDelegate", "Enter custom cmd...");

void OfferCustomEntry(InstantPopupCmBx* box) {
  box->lineEdit()->setReadOnly(false);
  // Clearing the text would emit currentTextChanged and so call UpdateModel again from within
  // itself.
  const QSignalBlocker blocker(box);
  box->clearEditText();
  box->lineEdit()->setPlaceholderText(ArgMacroDelegate::tr(kCustomPlaceholder));
}
} // namespace

QWidget* ArgMacroDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const {
  TreeModel* model = TaskModel(index);
  if (index.column() != kMacroColumn || model == nullptr)
    return QItemDelegate::createEditor(parent, option, index);
  auto* box = new InstantPopupCmBx(parent);
  box->view()->setTextElideMode(Qt::ElideNone);
  box->view()->setAlternatingRowColors(true);
  box->setEditable(true);
  box->addItems(model->MacroNames());
  const QStringList templates = model->MacroTemplates();
  // Names and templates are paired by position; a surplus on either side is ignored.
  for (int i = 0; i < templates.size() && i < box->count(); ++i)
    box->setItemData(i, templates.at(i), Qt::ToolTipRole);
  const QString text = CellText(index);
  const int found = box->findData(text, Qt::DisplayRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
  // findData gives -1 for a text not in the list, so a command typed earlier is shown read-only
  // just like a listed macro. The first entry, at 0, or an empty cell opens the box for typing.
  if (found != 0 && !text.isEmpty()) {
    box->lineEdit()->setReadOnly(true);
    box->setEditText(text);
  } else {
    OfferCustomEntry(box);
  }
  connect(box, &QComboBox::currentTextChanged, this, &ArgMacroDelegate::UpdateModel);
  connect(box, &InstantPopupCmBx::mouseLeft, this, &ArgMacroDelegate::endEdit);
  emit editEntered(index);
  return box;
}

void ArgMacroDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
  auto* tasks = qobject_cast<TreeModel*>(model);
  if (index.column() != kMacroColumn || tasks == nullptr) {
    QItemDelegate::setModelData(editor, model, index);
    return;
  }
  auto* box = static_cast<InstantPopupCmBx*>(editor);
  const QString text = box->currentText();
  // During UpdateModel the text goes to the task as it stands, even empty or half typed. The
  // branches below serve commits from the view, where an empty box falls back to the first entry.
  if (m_UpdatingModel) {
    tasks->SetTaskMacro(index, text);
  } else if (text.isEmpty()) {
    tasks->SetTaskMacro(index, box->itemText(0));
  } else if (tasks->MacroNames().contains(text)) {
    tasks->SetTaskMacro(index, text);
  } else {
    // A typed command is offered again next time; the cell already holds it.
    tasks->InsertMacro(1, text);
  }
}

void ArgMacroDelegate::UpdateModel() {
  auto* box = qobject_cast<InstantPopupCmBx*>(sender());
  if (box == nullptr)
    return;
  // Entry 0 stands for a custom command, and the others cannot be edited.
  if (box->currentIndex() != 0) {
    box->lineEdit()->setReadOnly(true);
  } else {
    box->lineEdit()->setReadOnly(false);
    // The text equals the entry's own name just after it was chosen, and is then blanked to make
    // room for typing. Once the user has typed something else, it is left alone.
    if (box->currentText() == box->itemText(0))
      OfferCustomEntry(box);
  }
  commitFromEditor(box);
}

// File cell.

QWidget* RecentFilesDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                           const QModelIndex& index) const {
  if (index.column() != kFileColumn || TaskModel(index) == nullptr)
    return QItemDelegate::createEditor(parent, option, index);
  ProgramSettings settings;
  settings.beginGroup(QStringLiteral("RecentFiles"));
  // Read anew for each editor, so paths saved in the meantime turn up the next time a cell is
  // opened. Without the key the box has no entries.
  const QStringList paths = settings.value(QStringLiteral("RecentMCSPaths"), QStringList()).toStringList();
  settings.endGroup();
  auto* editor = new RecentFilesDelegateWidget(parent);
  editor->comboBox()->view()->setAlternatingRowColors(true);
  editor->comboBox()->addItems(paths);
  editor->comboBox()->setEditText(CellText(index));
  connect(editor->browseButton(), &QToolButton::clicked, this, &RecentFilesDelegate::onBrowseFileRequest);
  connect(editor->comboBox(), &QComboBox::currentTextChanged, this, &RecentFilesDelegate::UpdateModel);
  connect(editor->comboBox(), &InstantPopupCmBx::focusOut, this, &RecentFilesDelegate::forceCloseEdit);
  connect(editor, &RecentFilesDelegateWidget::mouseLeft, this, &RecentFilesDelegate::endEdit);
  emit editEntered(index);
  return editor;
}

void RecentFilesDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
  if (index.column() != kFileColumn) {
    QItemDelegate::setModelData(editor, model, index);
    return;
  }
  if (!m_UpdatingModel)
    return;
  const QString path = static_cast<RecentFilesDelegateWidget*>(editor)->comboBox()->currentText();
  // For "/a/b.mcs" the display role gets the whole path and the edit role "b.mcs". createEditor
  // reads the display role back through CellText, so the whole path has to go there.
  WriteCell(model, index, path, QFileInfo(path).fileName());
}

bool RecentFilesDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) {
  return QItemDelegate::editorEvent(event, model, option, index);
}

void RecentFilesDelegate::UpdateModel() {
  auto* box = qobject_cast<QWidget*>(sender());
  if (box == nullptr)
    return;
  commitFromEditor(box->parentWidget());
}

void RecentFilesDelegate::onBrowseFileRequest() {
  auto* button = qobject_cast<QWidget*>(sender());
  auto* editor = button != nullptr ? qobject_cast<RecentFilesDelegateWidget*>(button->parentWidget()) : nullptr;
  if (editor == nullptr)
    return;
  // The editor loses the focus to the dialog: that must neither commit
  // nor close it.
  blockSignals(true);
  const QString file = QFileDialog::getOpenFileName(editor, tr("Open Firmware File"), QStringLiteral("./"),
                                                    tr("ZYN Firmware (*.mcs *.mmcs *.zip)"));
  // Has to come before the new text is set: commitFromEditor emits commitData from this delegate,
  // and a blocked signal would never reach the view.
  blockSignals(false);
  if (!file.isEmpty()) {
    // Raises currentTextChanged, and UpdateModel then commits the path like a typed one.
    editor->comboBox()->setEditText(file);
    emit editor->comboBox()->currentIndexChanged(0);
  } else {
    // After a cancelled dialog the text stays as it was, and the focus returns to the path box
    // through the proxy.
    editor->setFocus(Qt::OtherFocusReason);
  }
}

// Unlike endEdit this does not ask m_CloseOnMouseLeave. The sender is the box, so its parent is
// the editor to close; UpdateModel has already committed each change of text.
void RecentFilesDelegate::forceCloseEdit() {
  auto* box = qobject_cast<QWidget*>(sender());
  if (box != nullptr && box->parentWidget() != nullptr)
    emit closeEditor(box->parentWidget(), QAbstractItemDelegate::SubmitModelCache);
}
