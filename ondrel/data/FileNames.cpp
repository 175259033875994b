/*
 * Turns user texts into single path components and creates folders and files under names not yet
 * taken. PathComponent cleans a text before MakeUniqueFolder appends it to the parent; OpenNewFile
 * takes its base as given, so the caller cleans it. Both count up until the system accepts a name.
 */
#include "FileNames.h"

#include "shell/UserFolder.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
QString Clean(QString text) {
  text.replace(QLatin1Char('/'), QLatin1Char('_'));
  text.replace(QChar(u'\0'), QLatin1Char('_'));
  return text;
}

bool Usable(const QString& name) {
  return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..");
}
} // namespace

QString PathComponent(const QString& text, const QString& fallback) {
  // The separators are replaced first, so ../x becomes the single name .._x and only a whole . or
  // .. falls back.
  const QString name = Clean(text);
  if (Usable(name))
    return name;
  const QString other = Clean(fallback);
  return Usable(other) ? other : QStringLiteral("_");
}

QString TimeStampName() {
  // The quoted h, m and s are literal letters; two calls within one second give the same name.
  return QDateTime::currentDateTime().toString(QStringLiteral("yyyy_MM_dd_hh'h'_mm'm'_ss's'"));
}

QString MakeUniqueFolder(const QString& parent, const QString& name) {
  const QString base = parent + QLatin1Char('/') + PathComponent(name, QStringLiteral("Folder"));
  QDir dir;
  // mkdir refuses an existing entry, so the name is taken atomically.
  if (!dir.mkpath(parent))
    return QString();
  if (dir.mkdir(base))
    return base;
  // With Run and Run_2 present, the result is Run_3.
  for (int n = 2; n < 100000; ++n) {
    const QString candidate = base + QLatin1Char('_') + QString::number(n);
    if (dir.mkdir(candidate))
      return candidate;
    if (!QFileInfo::exists(candidate))
      return QString(); // not an existing name: the parent refuses new folders
  }
  return QString();
}

bool OpenNewFile(QFile& file, const QString& base, const QString& suffix) {
  for (int n = 1; n < 100000; ++n) {
    const QString candidate = n == 1 ? base + suffix : base + QLatin1Char('_') + QString::number(n) + suffix;
    file.setFileName(candidate);
    // NewOnly refuses an existing entry, so the name is taken atomically.
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
      return true;
    if (!QFileInfo::exists(candidate))
      return false; // not an existing name: the folder refuses new files
  }
  return false;
}

QString DialogStartFolder() {
  const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
  // The system may report a desktop path that does not exist, hence the folder test.
  return !desktop.isEmpty() && QFileInfo(desktop).isDir() ? desktop : QDir::homePath();
}

QString SetupFolder() { return UserFolder() + QStringLiteral("/Setup"); }
QString WaveformFolder() { return UserFolder() + QStringLiteral("/Waveform"); }
