// An editable combo box whose drop-down is a folder tree: a click on a
// branch arrow toggles the branch and keeps the drop-down open.
#pragma once

#include <QComboBox>
#include <QPersistentModelIndex>

class QAbstractItemView;

class TreeComboBox : public QComboBox {
  Q_OBJECT
public:
  explicit TreeComboBox(QWidget* parent = nullptr);
  void setTreeView(QAbstractItemView* view);

  bool eventFilter(QObject* watched, QEvent* event) override;
  void showPopup() override;
  void hidePopup() override;

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

private:
  QPersistentModelIndex m_PressedIndex;
  bool m_HidePopupAllowed = true;
  friend class TreeComboBoxTest;
};
