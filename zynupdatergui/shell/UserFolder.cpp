#include "shell/UserFolder.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

QString homeFolder() {
  QString home = qEnvironmentVariable("HOME");
  if (home.isEmpty()) {
    if (const passwd* entry = getpwuid(getuid()))
      home = QString::fromLocal8Bit(entry->pw_dir);
  }
  return home.left(511);
}

QString perUserFolder() { return homeFolder() + QStringLiteral("/.local/share/KRVX/"); }

bool ensurePerUserFolder(QString* folder, QString* reason) {
  *folder = perUserFolder();
  const auto fail = [reason](const QString& path, int error) {
    if (reason != nullptr)
      *reason = path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error));
    return false;
  };
  const QString home = homeFolder();
  if (home.isEmpty()) {
    if (reason != nullptr)
      *reason = QStringLiteral("no home folder (HOME is not set and the user has no password entry)");
    return false;
  }
  struct stat st {};
  if (::stat(QFile::encodeName(home).constData(), &st) != 0)
    return fail(home, errno);
  if (!S_ISDIR(st.st_mode))
    return fail(home, ENOTDIR);
  // A fresh account has no .local/share yet. Only its owner may read the
  // logs and the device list: the first program to create a folder decides
  // its mode.
  for (const char* part : {"/.local", "/.local/share", "/.local/share/KRVX"}) {
    const QString path = home + QLatin1String(part);
    const QFileInfo info(path);
    if (info.exists() && !info.isDir())
      return fail(path, ENOTDIR);
    if (!info.exists() && ::mkdir(QFile::encodeName(path).constData(), 0700) != 0)
      return fail(path, errno);
  }
  return true;
}

QString perUserFolderError(const QString& folder, const QString& reason) {
  return QStringLiteral("ERROR: Unable to create directory %1 (%2)\n\n").arg(folder, reason);
}
