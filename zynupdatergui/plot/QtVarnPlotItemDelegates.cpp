#include "QtVarnPlotItemDelegates.h"

#include "QtVarnPlotItemsModel.h"

#include <index/QxtSpanSlider.h>
#include <shell/InstantPopupCmBx.h>

#include <QAbstractItemView>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QSpinBox>

#include <algorithm>
#include <cfloat>
#include <climits>

namespace {

const QtVarnPlotItemsModel* ItemsModel(const QModelIndex& index) {
  return qobject_cast<const QtVarnPlotItemsModel*>(index.model());
}

qint64 RowValue(const QModelIndex& index, int column, int role = Qt::EditRole) {
  return index.sibling(index.row(), column).data(role).toLongLong();
}

bool Reversed(const QModelIndex& index) {
  return index.sibling(index.row(), 5).data(Qt::CheckStateRole).toInt() == Qt::Checked;
}

// Spin boxes and the span slider hold ints.
int ToInt(qint64 v) { return int(std::min<qint64>(std::max<qint64>(v, 0), INT_MAX)); }

} // namespace

void QtVarnCommitDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                                const QModelIndex&) const {
  editor->setGeometry(option.rect);
}

void QtVarnCommitDelegate::UpdateModel() {
  m_Commit = true;
  emit commitData(qobject_cast<QWidget*>(sender()));
  m_Commit = false;
}

int QtVarnDataFormatDelegate::sampleSize(const QString& name) {
  static const struct {
    const char* name;
    int bytes;
  } kSizes[] = {{"Int8", 1},  {"Int16", 2}, {"Int32", 4},  {"Int64", 8},  {"Float", 4},  {"Double", 8},
                {"Ascii", 8}, {"Uint8", 1}, {"Uint16", 2}, {"Uint32", 4}, {"Uint64", 8}};
  for (const auto& s : kSizes)
    if (name == QLatin1String(s.name))
      return s.bytes;
  return 8;
}

QWidget* QtVarnDataFormatDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                                const QModelIndex& index) const {
  if (index.column() != 2)
    return QtVarnCommitDelegate::createEditor(parent, option, index);
  auto* box = new InstantPopupCmBx(parent);
  box->setEditable(true);
  box->lineEdit()->setReadOnly(true);
  if (auto* list = qobject_cast<QListView*>(box->view()))
    list->setTextElideMode(Qt::ElideNone);
  box->view()->setAlternatingRowColors(true);
  box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  // The current name once, at its place; one outside the list stands first.
  const QString current = index.data(Qt::DisplayRole).toString();
  const QStringList formats = ItemsModel(index) != nullptr ? ItemsModel(index)->formatList() : QStringList();
  if (!formats.contains(current))
    box->addItem(current);
  box->addItems(formats);
  box->setCurrentIndex(box->findText(current));
  connect(box, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &QtVarnCommitDelegate::UpdateModel);
  emit editEntered(index);
  return box;
}

void QtVarnDataFormatDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                            const QModelIndex& index) const {
  auto* box = qobject_cast<QComboBox*>(editor);
  if (!committing() || box == nullptr)
    return;
  const QString text = box->currentText();
  const bool blocked = model->blockSignals(true);
  model->setData(index, text, Qt::DisplayRole);
  model->blockSignals(blocked);
  auto* items = qobject_cast<QtVarnPlotItemsModel*>(model);
  if (items != nullptr)
    items->setReInit(true);
  model->setData(index, uint(sampleSize(text)), Qt::EditRole);
  if (items != nullptr)
    items->setReInit(false);
}

QWidget* QtVarnStepDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                          const QModelIndex& index) const {
  auto* box = new QSpinBox(parent);
  box->setRange(0, INT_MAX);
  if (index.column() == 3) {
    box->setMinimum(1);
    box->setSingleStep(1);
  } else {
    box->setSingleStep(std::max(1, ToInt(RowValue(index, 3))));
  }
  box->setValue(ToInt(index.data(Qt::EditRole).toLongLong()));
  connect(box, QOverload<int>::of(&QSpinBox::valueChanged), this, &QtVarnCommitDelegate::UpdateModel);
  emit editEntered(index);
  return box;
}

void QtVarnStepDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
  auto* box = qobject_cast<QSpinBox*>(editor);
  if (committing() && box != nullptr)
    model->setData(index, box->value(), Qt::EditRole);
}

QWidget* QtVarnDoubleStepDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                                const QModelIndex& index) const {
  auto* box = new QDoubleSpinBox(parent);
  box->setLocale(QLocale::c());
  box->setRange(0, DBL_MAX);
  box->setDecimals(3);
  box->setSingleStep(0.1);
  box->setValue(index.data(Qt::EditRole).toDouble());
  connect(box, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, &QtVarnCommitDelegate::UpdateModel);
  emit editEntered(index);
  return box;
}

void QtVarnDoubleStepDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                            const QModelIndex& index) const {
  auto* box = qobject_cast<QDoubleSpinBox*>(editor);
  if (committing() && box != nullptr)
    model->setData(index, box->value(), Qt::EditRole);
}

QtVarnSpanSliderDelegateWidget::QtVarnSpanSliderDelegateWidget(int spacing, QWidget* parent)
    : QWidget(parent), m_Slider(new QxtSpanSlider(Qt::Horizontal, this)) {
  setContentsMargins(0, 0, 0, 0);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  m_Slider->setSpanPercentVisible(false);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addSpacing(spacing);
  layout->addWidget(m_Slider);
}

void QtVarnSpanSliderDelegateWidget::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  emit mouseLeft();
}

QWidget* QtVarnSpanSliderDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                                const QModelIndex& index) const {
  const QtVarnPlotItemsModel* model = ItemsModel(index);
  if (model == nullptr)
    return QStyledItemDelegate::createEditor(parent, option, index);
  QtVarnPlotItem* item = model->getItem(index);
  auto* widget = new QtVarnSpanSliderDelegateWidget(int(item->byteOffsetPixels()), parent);
  QxtSpanSlider* s = widget->spanSlider();
  const int total = ToInt(item->totalSampleCount());
  const int size = std::min(ToInt(RowValue(index, 6)), total);
  s->setRange(0, total);
  s->setTickInterval(s->maximum() / std::max(1, option.rect.width()));
  s->setSingleStep(ToInt(RowValue(index, 3)));
  s->setTickPosition(QSlider::NoTicks);
  const int offset = ToInt(RowValue(index, 5));
  const int lower = Reversed(index) ? std::max<qint64>(0, qint64(total) - (qint64(size) + offset)) : offset;
  s->setSpan(lower, ToInt(qint64(lower) + size));
  connect(s, &QxtSpanSlider::spanChanged, this, &QtVarnSpanSliderDelegate::UpdateModel);
  connect(widget, &QtVarnSpanSliderDelegateWidget::mouseLeft, this, &QtVarnSpanSliderDelegate::endEdit);
  emit editEntered(index);
  return widget;
}

void QtVarnSpanSliderDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                            const QModelIndex& index) const {
  auto* widget = qobject_cast<QtVarnSpanSliderDelegateWidget*>(editor);
  auto* items = qobject_cast<QtVarnPlotItemsModel*>(model);
  if (!m_Commit || widget == nullptr || items == nullptr)
    return;
  QxtSpanSlider* s = widget->spanSlider();
  const bool blocked = model->blockSignals(true);
  const qint64 offset = Reversed(index) ? s->maximum() - s->upperValue() : s->lowerValue();
  const qint64 size = s->upperValue() - s->lowerValue();
  const QModelIndex i5 = index.sibling(index.row(), 5);
  const QModelIndex i6 = index.sibling(index.row(), 6);
  enum { Offset, Size, Both } change = Both;
  if (RowValue(index, 6) == size) {
    change = Offset;
    model->setData(i5, offset, Qt::EditRole);
  } else if (RowValue(index, 5) == offset) {
    change = Size;
    model->setData(i6, size, Qt::EditRole);
  } else {
    model->setData(i5, offset, Qt::EditRole);
    model->setData(i6, size, Qt::EditRole);
  }
  model->blockSignals(blocked);
  auto sibling = [](const QModelIndex& p, int column) { return p.sibling(p.row(), column); };
  QSet<QPersistentModelIndex> s5 = items->linkedIndexes(5);
  QSet<QPersistentModelIndex> s6 = items->linkedIndexes(6);
  const bool in5 = s5.contains(i5), in6 = s6.contains(i6);
  if ((change == Offset && !in5) || (change == Size && !in6) || (change == Both && !in5 && !in6)) {
    items->setLinkSize(0);
    emit items->dataChanged(i5, i6);
    return;
  }
  if (change != Size && in5) {
    items->setLinkSize(s5.size());
    for (const QPersistentModelIndex& p : qAsConst(s5)) {
      const QModelIndex other = sibling(p, 6);
      if (change == Both)
        s6.remove(QPersistentModelIndex(other));
      emit items->dataChanged(p, other);
    }
  }
  if (change != Offset && in6) {
    items->setLinkSize(s6.size());
    for (const QPersistentModelIndex& p : qAsConst(s6))
      emit items->dataChanged(sibling(p, 5), p);
  }
}

void QtVarnSpanSliderDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                                    const QModelIndex&) const {
  editor->setGeometry(option.rect);
}

void QtVarnSpanSliderDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
  const QtVarnPlotItemsModel* model = ItemsModel(index);
  if (model == nullptr)
    return;
  QtVarnPlotItem* item = model->getItem(index);
  painter->save();
  item->updateSpanGeometryIfMoved(option.rect);
  painter->setPen(QPen(QColor(QStringLiteral("Dimgray")), 0));
  painter->drawRect(item->grooveRect());
  QFont font = painter->font();
  font.setWeight(QFont::Bold);
  painter->setFont(font);
  painter->drawText(item->grooveRect(), Qt::AlignCenter, item->progressText());
  painter->setPen(QPen(QColor(item->colorName()), 0));
  painter->drawRect(item->spanRect());
  painter->restore();
}

void QtVarnSpanSliderDelegate::UpdateModel() {
  auto* slider = qobject_cast<QWidget*>(sender());
  m_Commit = true;
  emit commitData(slider != nullptr ? slider->parentWidget() : nullptr);
  m_Commit = false;
}

void QtVarnSpanSliderDelegate::endEdit() {
  if (m_CloseOnMouseLeave)
    emit closeEditor(qobject_cast<QWidget*>(sender()), QAbstractItemDelegate::SubmitModelCache);
}
