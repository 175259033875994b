// The folders a screen check starts the program in: a build folder beside
// the shipped hierarchy, and the per-user folder (the library's trace
// folder among it) in a folder of this run's own; the device setup a check
// starts from, and what its cursor lines light.
#pragma once

#include <data/FileNames.h>
#include <shell/UserFolder.h>

#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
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

// The device setup the program reads at its start.
inline bool WriteDeviceSetup(const char* json) {
  QFile setup(SetupFolder() + QStringLiteral("/DeviceSetup.json"));
  if (!QDir().mkpath(SetupFolder()) || !setup.open(QIODevice::WriteOnly) || setup.write(json) < 0) {
    std::fprintf(stderr, "the device setup could not be written\n");
    return false;
  }
  return true;
}

// The share of a canvas row or column, two pixels wide around the place,
// that the white cursor pen lights.
inline double LitShare(const QImage& canvas, bool vertical, int at) {
  long lit = 0, all = 0;
  const int length = vertical ? canvas.height() : canvas.width();
  for (int along = 0; along < length; ++along)
    for (int across = at - 1; across <= at; ++across) {
      const int x = vertical ? across : along;
      const int y = vertical ? along : across;
      if (x < 0 || y < 0 || x >= canvas.width() || y >= canvas.height())
        continue;
      ++all;
      const QColor p = canvas.pixelColor(x, y);
      if (p.red() > 200 && p.green() > 200 && p.blue() > 200)
        ++lit;
    }
  return all > 0 ? double(lit) / double(all) : 0.0;
}
