// A combo box whose read-only text opens its list on a single click, and
// which tells its owner when the list closes, when the pointer leaves it
// untouched and when it loses the focus with its list closed.
#pragma once

#include <QComboBox>
#include <QLineEdit>

class InstantPopupCmBx : public QComboBox {
  Q_OBJECT
public:
  explicit InstantPopupCmBx(QWidget* parent = nullptr);

  bool isPopupHidden() const { return m_PopupHidden; }

  void showPopup() override;
  void hidePopup() override;

signals:
  void PopupHidden();
  void mouseLeft();
  void focusOut();

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void leaveEvent(QEvent* event) override;

private:
  bool m_MousePressed = false; // one-way: a touched box never reports leaving
  bool m_PopupHidden = true;
};

// The box's line edit: a release on read-only text opens the box's list.
class InstantLineEdit : public QLineEdit {
public:
  explicit InstantLineEdit(QWidget* parent = nullptr) : QLineEdit(parent) {}

protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};
