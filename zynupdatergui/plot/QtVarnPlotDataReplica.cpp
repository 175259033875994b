// Binary copies of plot items: the whole source, or the samples plotted.
#include "QtVarnPlotDataReader.h"
#include "QtVarnPlotItem.h"
#include "SampleFormats.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace {

// Where copies of virtual items go: beside the program when it may write
// there, else the per-user temporary folder (not created here).
QString VirtualReplicaFolder() {
  const QString dir = QCoreApplication::applicationDirPath();
  const QFileInfo info(dir);
  if (!dir.isEmpty() && info.exists() && info.isDir() && info.isWritable())
    return dir + QLatin1Char('/');
  const char* home = std::getenv("HOME");
  if (home == nullptr) {
    const passwd* pw = ::getpwuid(::getuid());
    home = pw != nullptr ? pw->pw_dir : "";
  }
  char folder[512];
  std::snprintf(folder, sizeof folder, "%s/.local/share/Temp/", home);
  return QString::fromLocal8Bit(folder);
}

// One double per non-empty line; false names the line that did not convert.
bool LinesToDoubles(const char* data, qint64 size, std::vector<double>& out, qint64* failedAfter) {
  qint64 i = 0;
  while (i < size) {
    qint64 end = i;
    while (end < size && data[end] != '\r' && data[end] != '\n')
      ++end;
    if (end > i) {
      bool ok = false;
      const double v = QByteArray::fromRawData(data + i, static_cast<int>(qMin<qint64>(end - i, 0x7FFFFFFF))).toDouble(&ok);
      if (!ok) {
        *failedAfter = static_cast<qint64>(out.size());
        return false;
      }
      out.push_back(v);
    }
    i = end;
    if (i < size)
      i += data[i] == '\r' && i + 1 < size && data[i + 1] == '\n' ? 2 : 1;
  }
  return true;
}

} // namespace

void QtVarnPlotDataReader::onReplicateToBinFile(QtVarnPlotItem* item, const bool& FullReplica) {
  if (item == nullptr)
    return;
  const bool isVirtual = item->isVirtual();
  const QString format = item->data(2, Qt::DisplayRole).toString();
  const QString path = item->data(1, Qt::DisplayRole).toString();
  const QFileInfo info = item->liveFileInfo();
  const char* content = nullptr;
  qint64 contentSize = 0;
  QFile source;
  uchar* mapped = nullptr;
  std::vector<double> values;
  struct Unmap {
    QFile& f;
    uchar*& p;
    ~Unmap() {
      if (p)
        f.unmap(p);
    }
  } unmap{source, mapped};

  try {
    if (FullReplica) {
      if (!isVirtual && !info.exists()) {
        emit DataReadError(item, info.filePath(), QStringLiteral("Path not found!                  "));
        return;
      }
      const qint64 size = isVirtual ? static_cast<qint64>(item->memorySize()) : info.size();
      if (format != QLatin1String("Ascii") && isVirtual) {
        // What the slot holds: never more than the block, nor than was read.
        void* samples = nullptr;
        quint64 count = 0;
        unsigned held = 0;
        item->getDataInfo(&samples, nullptr, nullptr, &count, nullptr, nullptr, nullptr, &held);
        content = static_cast<const char*>(samples);
        contentSize = qMin<qint64>(size, static_cast<qint64>(count) * zynplot::SampleFormatBytes(held));
      } else {
        source.setFileName(info.filePath());
        const QIODevice::OpenMode mode =
            format == QLatin1String("Ascii") ? QIODevice::ReadOnly | QIODevice::Text : QIODevice::ReadOnly;
        if (!source.open(mode)) {
          if (format != QLatin1String("Ascii"))
            emit DataReadError(item, info.filePath(), QStringLiteral("ERROR: File open failed! Does file exist? "));
          return;
        }
        const qint64 fileSize = source.size();
        mapped = fileSize > 0 ? source.map(0, fileSize) : nullptr;
        source.close();
        if (fileSize > 0 && mapped == nullptr) {
          emit DataReadError(item, info.filePath(), QStringLiteral("ERROR: File open failed! Does file exist? "));
          return;
        }
        if (format == QLatin1String("Ascii")) {
          qint64 converted = 0;
          if (!LinesToDoubles(reinterpret_cast<const char*>(mapped), fileSize, values, &converted)) {
            emit DataReadError(item, path + QStringLiteral(": Line: ") + QString::number(converted),
                               QStringLiteral("Some string values could not be converted to number!"));
            return;
          }
          content = reinterpret_cast<const char*>(values.data());
          contentSize = static_cast<qint64>(values.size() * sizeof(double));
        } else {
          content = reinterpret_cast<const char*>(mapped);
          contentSize = fileSize;
        }
      }
    } else {
      void* samples = nullptr;
      quint64 count = 0;
      unsigned held = 0;
      item->getDataInfo(&samples, nullptr, nullptr, &count, nullptr, nullptr, nullptr, &held);
      content = static_cast<const char*>(samples);
      contentSize = static_cast<qint64>(count) * zynplot::SampleFormatBytes(held);
    }
  } catch (const std::bad_alloc&) {
    emit DataReadError(item, path, QStringLiteral("Not enough memory for the copy!"));
    return;
  }

  QString stem;
  if (isVirtual) {
    QString base = item->data(1, Qt::EditRole).toString();
    base.replace(QLatin1Char('/'), QLatin1Char('#'));
    const int at = base.indexOf(QLatin1Char('@'));
    stem = VirtualReplicaFolder() + (at < 0 ? base : base.left(at));
  } else {
    stem = info.absoluteFilePath();
  }
  const QString window = FullReplica ? QString()
                                     : QStringLiteral("_%1_%2_%3")
                                           .arg(item->data(4, Qt::EditRole).toString(),
                                                item->data(5, Qt::EditRole).toString(),
                                                item->data(6, Qt::EditRole).toString());
  // NewOnly: a name taken between the look and the open moves on to the
  // next number instead of overwriting that file.
  QFile target;
  bool opened = false;
  QString name;
  for (int copy = 0; copy < 1000000 && !opened; ++copy) {
    name = stem + QStringLiteral("_copy%1").arg(copy) + window + QStringLiteral(".bin");
    if (QFileInfo::exists(name))
      continue;
    target.setFileName(name);
    opened = target.open(QIODevice::WriteOnly | QIODevice::NewOnly);
    if (!opened && !QFileInfo::exists(name))
      break;
  }
  if (!opened) {
    emit DataReadError(item, name, QStringLiteral("Path or Access permission issue?"));
    return;
  }
  const qint64 written = contentSize > 0 ? target.write(content, contentSize) : 0;
  target.close();
  if (written != contentSize) {
    // Nothing half written is left behind.
    target.remove();
    emit DataReadError(item, name, QStringLiteral("Path or Access permission issue?"));
    return;
  }
  emit ReplicateToBinFileFinished(item, name);
}
