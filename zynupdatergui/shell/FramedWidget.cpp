/*
 * Keeps a frame at the full size of the widget and reports size hints that are set from outside,
 * asking the layout to run again when they change. A modal dialog shows the hints and the current
 * size, and writes the maximum sizes of this widget and of its parent on OK.
 */
#include "shell/FramedWidget.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

FramedWidget::FramedWidget(QWidget* parent) : QWidget(parent), m_Frame(new QFrame(this)) {
  m_Frame->setContentsMargins(0, 0, -1, -1);
  m_Frame->setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
}

void FramedWidget::setSizeHintValue(const QSize& size) {
  // An unchanged hint stops here, so repeated calls cause no layout pass.
  if (size == m_SizeHint)
    return;
  m_SizeHint = size;
  updateGeometry();
}

void FramedWidget::setMinSizeHintValue(const QSize& size) {
  if (size == m_MinSizeHint)
    return;
  m_MinSizeHint = size;
  updateGeometry();
}

void FramedWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The frame is in no layout, so nothing else would make it follow the widget's size.
  m_Frame->setGeometry(0, 0, width(), height());
}

namespace {
// The box has no parent yet; the dialog's layout gives it one, and it is deleted with the dialog.
QSpinBox* sizeBox(int max, int value, bool enabled) {
  auto* box = new QSpinBox;
  // The range starts at -1 because an unset QSize holds -1 in both directions; from 0 up, the box
  // would turn "unset" into 0.
  box->setRange(-1, max);
  box->setValue(value);
  box->setEnabled(enabled);
  return box;
}
} // namespace

void FramedWidget::changeSizeHints() {
  QWidget* dock = parentWidget();
  // Without a parent the sizes are QSize(), so the dialog shows -1 for them.
  const QSize dockSize = dock ? dock->size() : QSize();
  const QSize dockMax = dock ? dock->maximumSize() : QSize();
  constexpr int kHintMax = 1000;
  constexpr int kSizeMax = QWIDGETSIZE_MAX;

  QDialog dialog(this);
  dialog.setWindowFlags(dialog.windowFlags() & ~Qt::WindowContextHelpButtonHint);
  dialog.setWindowTitle(objectName());
  auto* grid = new QGridLayout;
  auto text = [](const char* s) { return new QLabel(FramedWidget::tr(s)); };
  grid->addWidget(text("Direction:"), 0, 0);
  grid->addWidget(text("Horizontal"), 0, 1);
  grid->addWidget(text("Vertical"), 0, 2);
  grid->addWidget(text("Current Size:"), 1, 0);
  grid->addWidget(new QLabel(QString::number(dockSize.width())), 1, 1);
  grid->addWidget(new QLabel(QString::number(dockSize.height())), 1, 2);
  struct Row {
    const char* label;
    int max;
    QSize value;
    bool enabled;
  };
  // The order matters: value(0) to value(3) below read the boxes by these positions. Disabled rows
  // are for display only.
  const Row rows[] = {{"Size Hint:", kHintMax, m_SizeHint, false},
                      {"Min Size Hint:", kHintMax, m_MinSizeHint, false},
                      {"Max Size:", kSizeMax, maximumSize(), true},
                      {"Dock Widget Max Size:", kSizeMax, dockMax, true}};
  QSpinBox* boxes[4][2];
  for (int r = 0; r < 4; ++r) {
    // Grid rows 0 and 1 hold the headings and the current size, so entry 2, "Max Size:", lands in
    // grid row 4.
    grid->addWidget(text(rows[r].label), r + 2, 0);
    boxes[r][0] = sizeBox(rows[r].max, rows[r].value.width(), rows[r].enabled);
    boxes[r][1] = sizeBox(rows[r].max, rows[r].value.height(), rows[r].enabled);
    grid->addWidget(boxes[r][0], r + 2, 1);
    grid->addWidget(boxes[r][1], r + 2, 2);
  }
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(2, 1);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addLayout(grid);
  layout->addStretch();
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  // Ties the dialog to its size hint, so the user cannot resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  // Cancel leaves the sizes untouched, as nothing is written before this point.
  if (dialog.exec() != QDialog::Accepted)
    return;
  auto value = [&](int r) { return QSize(boxes[r][0]->value(), boxes[r][1]->value()); };
  // The hint boxes are disabled, so a hint between -1 and 1000 comes back unchanged.
  m_SizeHint = value(0);
  m_MinSizeHint = value(1);
  setMaximumSize(value(2));
  if (dock)
    dock->setMaximumSize(value(3));
  updateGeometry();
  repaint();
}
