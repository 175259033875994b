// The folders a screen check starts the program in: a build folder beside
// the shipped hierarchy, and the per-user folder (the library's trace
// folder among it) in a folder of this run's own.
#pragma once

#include <shell/UserFolder.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

#include <cstdio>

inline bool MakeProgramFolders(const QTemporaryDir& dir, const QTemporaryDir& traces, const char* hierarchyCsv) {
  if (!QDir(dir.path()).mkpath(QStringLiteral("build")) || !QDir(dir.path()).mkpath(QStringLiteral("CSV")) ||
      !QFile::copy(QString::fromLocal8Bit(hierarchyCsv), dir.filePath(QStringLiteral("CSV/DeviceHierarchy.csv"))) ||
      !QDir::setCurrent(dir.filePath(QStringLiteral("build")))) {
    std::fprintf(stderr, "the program's folders could not be made\n");
    return false;
  }
  // The per-user folder holds the trace folder and the setup files: a run
  // reads none that another left.
  RedirectUserFolder(traces.path() + QStringLiteral("/ondrel"));
  return true;
}
