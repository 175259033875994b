#include "UserFolder.h"

#include <QDir>

namespace {
QString& Redirect() {
  static QString folder;
  return folder;
}
} // namespace

QString UserFolder() {
  if (!Redirect().isEmpty())
    return Redirect();
  return QDir::homePath() + QStringLiteral("/Korvane/ondrel");
}

void RedirectUserFolder(const QString& folder) { Redirect() = folder; }
