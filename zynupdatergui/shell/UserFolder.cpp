#include "shell/UserFolder.h"

#include <QFile>
#include <QFileInfo>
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

bool ensurePerUserFolder(QString* folder) {
  *folder = perUserFolder();
  const QString home = homeFolder();
  if (home.isEmpty() || !QFileInfo(home).isDir())
    return false;
  // A fresh account has no .local/share yet. Only its owner may read the
  // logs and the device list: the first program to create a folder decides
  // its mode.
  for (const char* part : {"/.local", "/.local/share", "/.local/share/KRVX"}) {
    const QString path = home + QLatin1String(part);
    const QFileInfo info(path);
    if (!(info.exists() && info.isDir()) && ::mkdir(QFile::encodeName(path).constData(), 0700) != 0)
      return false;
  }
  return true;
}
