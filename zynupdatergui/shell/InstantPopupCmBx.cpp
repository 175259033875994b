#include "InstantPopupCmBx.h"

#include <QAbstractItemView>

InstantPopupCmBx::InstantPopupCmBx(QWidget* parent) : QComboBox(parent) {
  setLineEdit(new InstantLineEdit(this));
}

void InstantPopupCmBx::showPopup() {
  m_MousePressed = true;
  m_PopupHidden = false;
  // The list may be wider than a narrow box, so its widest entry fits.
  view()->setMinimumWidth(view()->sizeHintForColumn(0));
  QComboBox::showPopup();
  if (count() == 0)
    hidePopup();
}

void InstantPopupCmBx::hidePopup() {
  QComboBox::hidePopup();
  m_PopupHidden = true;
  emit PopupHidden();
}

void InstantPopupCmBx::mousePressEvent(QMouseEvent* event) {
  QComboBox::mousePressEvent(event);
  m_MousePressed = true;
}

void InstantPopupCmBx::mouseReleaseEvent(QMouseEvent* event) { QComboBox::mouseReleaseEvent(event); }

void InstantPopupCmBx::focusInEvent(QFocusEvent* event) { QComboBox::focusInEvent(event); }

void InstantPopupCmBx::focusOutEvent(QFocusEvent* event) {
  QComboBox::focusOutEvent(event);
  if (m_PopupHidden)
    emit focusOut();
}

void InstantPopupCmBx::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  if (!m_MousePressed)
    emit mouseLeft();
}

void InstantLineEdit::mouseReleaseEvent(QMouseEvent*) {
  // The release is not passed on: no middle-button paste into a pick list.
  auto* box = qobject_cast<InstantPopupCmBx*>(parentWidget());
  if (box != nullptr && box->isPopupHidden() && isReadOnly())
    box->showPopup();
}
