// Builders of the ribbon's group frames and controls.
#pragma once

#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QToolButton>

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

inline QIcon Icon(const char* file) { return QIcon(QStringLiteral(":/Resources/") + QLatin1String(file)); }

} // namespace TopMenuBuild
