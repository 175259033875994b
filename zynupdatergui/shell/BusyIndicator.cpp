#include "shell/BusyIndicator.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMovie>
#include <QPlainTextEdit>
#include <QVariant>

namespace {
const char kBusyPanels[] = "busyPanels";
}

void setPanelBusy(QObject* panel, QPlainTextEdit* console, bool busy) {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* window = qobject_cast<QMainWindow*>(w);
    if (!window)
      continue;
    auto* movie = window->findChild<QMovie*>(QStringLiteral("BusyMovie"), Qt::FindDirectChildrenOnly);
    auto* label = window->findChild<QLabel*>(QStringLiteral("BusyLabel"));
    if (!movie || !label)
      continue;
    QVariantList panels = window->property(kBusyPanels).toList();
    panels.removeAll(QVariant::fromValue(panel));
    if (busy) {
      QObject::connect(console, &QPlainTextEdit::textChanged, movie, &QMovie::jumpToNextFrame, Qt::UniqueConnection);
      panels << QVariant::fromValue(panel);
      window->setProperty(kBusyPanels, panels);
      if (!label->movie()) {
        label->setMovie(movie);
        label->repaint();
        movie->start();
      }
    } else {
      QObject::disconnect(console, nullptr, movie, nullptr);
      window->setProperty(kBusyPanels, panels);
      if (panels.isEmpty()) {
        movie->stop();
        label->setMovie(nullptr);
        label->repaint();
      }
    }
    return;
  }
}
