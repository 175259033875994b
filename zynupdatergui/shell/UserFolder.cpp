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
  if (homeFolder().isEmpty())
    return false;
  const QFileInfo info(*folder);
  // Only its owner may read the logs and the device list: the first
  // program to create the folder decides its mode.
  return (info.exists() && info.isDir()) || ::mkdir(QFile::encodeName(*folder).constData(), 0700) == 0;
}
