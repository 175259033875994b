// Builders of the ribbon's group frames and controls.
#pragma once

#include <QAbstractButton>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QStyle>
#include <QToolButton>
#include <QVariant>

#include <algorithm>
#include <vector>

namespace TopMenuBuild {

constexpr int kContentHeight = 90;

// A group frame at x of the given width, ending in its caption label.
inline QFrame* Group(QWidget* page, int x, int width, const QString& caption,
                     const QString& name = QStringLiteral("TopMenuFrame")) {
  auto* frame = new QFrame(page);
  frame->setObjectName(name);
  frame->setGeometry(x, 2, width, kContentHeight);
  auto* label = new QLabel(caption, frame);
  label->setObjectName(QStringLiteral("TopMenuLabel"));
  label->setAlignment(Qt::AlignCenter);
  label->setGeometry(0, kContentHeight - 19, width, 20);
  return frame;
}

inline QToolButton* Tool(QWidget* parent, const QString& text, const char* icon, QRect r,
                         const QString& name = QString()) {
  auto* button = new QToolButton(parent);
  button->setText(text);
  if (!name.isEmpty())
    button->setObjectName(name);
  if (icon != nullptr) {
    button->setIcon(QIcon(QStringLiteral(":/Resources/") + QLatin1String(icon)));
    button->setIconSize(QSize(32, 32));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  }
  button->setGeometry(r);
  return button;
}

// The width a control's text needs: a tool button's widest line with a
// little air inside its frame, a label's or switch's whole hint; 0 for a
// control without text.
inline int TextWidth(QWidget* w) {
  if (auto* tool = qobject_cast<QToolButton*>(w)) {
    if (tool->text().isEmpty())
      return 0;
    int widest = 0;
    for (const QString& line : tool->text().split(QLatin1Char('\n')))
      widest = std::max(widest, tool->fontMetrics().horizontalAdvance(line));
    return widest + 2 * (tool->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, tool) + 2);
  }
  auto* label = qobject_cast<QLabel*>(w);
  auto* button = qobject_cast<QAbstractButton*>(w);
  if ((label && !label->text().isEmpty()) || (button && !button->text().isEmpty()))
    return w->sizeHint().width();
  return 0;
}

// The place a control was built at: what a fit starts from each time.
inline QRect BuiltGeometry(QWidget* w) {
  const QVariant built = w->property("ribbonBuiltGeometry");
  if (built.isValid())
    return built.toRect();
  w->setProperty("ribbonBuiltGeometry", w->geometry());
  return w->geometry();
}

// Widens the given widgets of one container from their built places to
// the sizes asked (never smaller than built), each moving right by what
// the widgets wholly left of it grew and moved, so gaps and columns stay.
// Returns how far the right-most edge moved.
inline int Reflow(const std::vector<std::pair<QWidget*, QSize>>& sizes) {
  struct Placed {
    QWidget* w;
    QRect built;
    int grow;
    int height;
    int shift;
  };
  std::vector<Placed> items;
  for (const auto& [w, size] : sizes) {
    const QRect built = BuiltGeometry(w);
    items.push_back({w, built, std::max(0, size.width() - built.width()), std::max(built.height(), size.height()), 0});
  }
  std::stable_sort(items.begin(), items.end(),
                   [](const Placed& a, const Placed& b) { return a.built.x() < b.built.x(); });
  int moved = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    for (size_t j = 0; j < i; ++j)
      if (items[j].built.right() < items[i].built.left())
        items[i].shift = std::max(items[i].shift, items[j].shift + items[j].grow);
    Placed& p = items[i];
    p.w->setGeometry(p.built.x() + p.shift, p.built.y(), p.built.width() + p.grow, p.height);
    moved = std::max(moved, p.shift + p.grow);
  }
  return moved;
}

// Widens every control of a page whose text its built width cuts (the
// built widths stay the least), and with them their groups, the controls
// and groups to their right moving along; a switch or label also takes the
// height of its text. The group's caption spans the group and holds its
// own text.
inline void FitToTexts(QWidget* page) {
  std::vector<std::pair<QWidget*, QSize>> groups;
  for (QObject* o : page->children()) {
    auto* group = qobject_cast<QFrame*>(o);
    QLabel* caption =
        group ? group->findChild<QLabel*>(QStringLiteral("TopMenuLabel"), Qt::FindDirectChildrenOnly) : nullptr;
    if (!caption)
      continue;
    std::vector<std::pair<QWidget*, QSize>> controls;
    int right = 0;
    for (QObject* c : group->children()) {
      auto* w = qobject_cast<QWidget*>(c);
      if (!w || w == caption)
        continue;
      const QRect built = BuiltGeometry(w);
      const int text = TextWidth(w);
      const int height = text > 0 && !qobject_cast<QToolButton*>(w) ? w->sizeHint().height() : 0;
      controls.emplace_back(w, QSize(text, height));
      right = std::max(right, built.right() + 1);
    }
    const QRect built = BuiltGeometry(group);
    int width = built.width() + Reflow(controls);
    for (const auto& c : controls)
      width = std::max(width, c.first->geometry().right() + 1 + std::max(0, built.width() - right));
    width = std::max(width, caption->sizeHint().width());
    groups.emplace_back(group, QSize(width, 0));
  }
  Reflow(groups);
  for (const auto& g : groups) {
    QLabel* caption = g.first->findChild<QLabel*>(QStringLiteral("TopMenuLabel"), Qt::FindDirectChildrenOnly);
    caption->resize(g.first->width(), caption->height());
  }
}

inline QIcon Icon(const char* file) { return QIcon(QStringLiteral(":/Resources/") + QLatin1String(file)); }

} // namespace TopMenuBuild
