// Shell widgets: a tool button that always draws its menu arrow, also in
// instant pop-up mode, and a menu that opens where its owner last put it.
#pragma once

#include <QMenu>
#include <QPoint>
#include <QToolButton>

class CustomToolButton : public QToolButton {
public:
  explicit CustomToolButton(QWidget* parent = nullptr) : QToolButton(parent) {}

protected:
  void paintEvent(QPaintEvent* event) override;
};

class CustomMenu : public QMenu {
public:
  explicit CustomMenu(QWidget* parent = nullptr) : QMenu(parent) {}

  // (0,0) lets the toolkit place the menu.
  QPoint m_PopupPos;

protected:
  bool event(QEvent* event) override;
};
