/*
 * Holds two process-wide texts in function-local statics, where empty stands for the default;
 * callers get copies, so a setter affects only later calls.
 */
#include "UserFolder.h"

#include <QDir>

namespace {
QString& Redirect() {
  static QString folder;
  return folder;
}
QString& Port() {
  static QString port;
  return port;
}
} // namespace

QString UserFolder() {
  if (!Redirect().isEmpty())
    return Redirect();
  return QDir::homePath() + QStringLiteral("/Korvane/ondrel");
}

void RedirectUserFolder(const QString& folder) { Redirect() = folder; }

QString ServerPort() { return Port().isEmpty() ? QStringLiteral("9000") : Port(); }

void SetServerPort(const QString& port) { Port() = port; }
