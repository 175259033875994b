// The document windows in the order the MDI manager, the tab area and the
// MDI area hand them to each other: "Setup", "Measure", "Graph 1", ...
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

using WindowList = QList<QPair<QString, QWidget*>>;

// The three windows that can never be closed.
inline bool IsFixedWindow(const QString& name) {
  return name == QLatin1String("Setup") || name == QLatin1String("Measure") || name == QLatin1String("Graph 1");
}
