#include "QtVarnPlotDataReader.h"

#include "AsciiTokens.h"
#include "PlotLimits.h"
#include "QtVarnPlotItem.h"
#include "SampleFormats.h"

#include <QDateTime>
#include <QFileInfo>
#include <QTextStream>
#include <QThread>
#include <QtEndian>

#include <cstring>
#include <new>
#include <unistd.h>

namespace {
constexpr int kTextChunk = 65536;
const QString kNotNumeric = QStringLiteral("Some string values could not be converted to number!");

void StoreDouble(char* at, double value) { qToLittleEndian(value, at); }
} // namespace

// The read window and what the common start of a file read found.
struct QtVarnPlotDataReader::Window {
  qint64 sz = 0, bo = 0, so = 0, mp = 0;
  bool rev = false;
  QString path;
  qint64 fileSize = 0;
  // Binary: position and byte count; text: first token and count.
  qint64 position = 0, bytes = 0, first = 0, count = 0;

  // Positions count from 0; nothing before the file or window is read.
  void take(const QtVarnPlotItem* item) {
    sz = item->data(2, Qt::EditRole).toInt();
    bo = qMax(0, item->data(4, Qt::EditRole).toInt());
    rev = item->data(5, Qt::CheckStateRole).toInt() == Qt::Checked;
    so = qMax(0, item->data(5, Qt::EditRole).toInt());
    mp = qMax(0, item->data(6, Qt::EditRole).toInt());
  }
  void binary(qint64 size) {
    const qint64 start = bo + so * sz;
    bytes = qMax<qint64>(0, qMin(size, start + mp * sz) - start);
    position = rev ? qMax<qint64>(0, size - start - bytes) : start;
  }
  void text(qint64 total) {
    count = qMax<qint64>(0, qMin(total, so + mp) - so);
    first = rev ? qMax<qint64>(0, total - so - count) : so;
  }
};

QtVarnPlotDataReader::QtVarnPlotDataReader(const QStringList& formatList, QObject* parent)
    : QObject(parent), m_ProcessId(::getpid()), m_FormatList(formatList), m_Clock(&zynmon::SystemClock()) {
  // Items travel through queued signals.
  qRegisterMetaType<QtVarnPlotItem*>("QtVarnPlotItem*");
  RegisterPlotItemDefaultsType();
}

void QtVarnPlotDataReader::disable() {
  m_Enabled.store(false);
  emit finished();
}

void QtVarnPlotDataReader::enable() { m_Enabled.store(true); }

void QtVarnPlotDataReader::onPlotItemDefaultValueChanged(const QtVarnPlotItemDefaults& DefaultValues) {
  m_Defaults = DefaultValues;
}

void QtVarnPlotDataReader::onSignalPlotEnableChanged(const bool& SignalPlotEnable) {
  m_SignalPlotEnabled.store(SignalPlotEnable);
}

void QtVarnPlotDataReader::readFile(const qulonglong& DataReadWorkID, QtVarnPlotItem* item, const QString& DSP,
                                    const bool& MemMappedRead, const bool& ReInit, const int& LinkSize) {
  readFile(DataReadWorkID, item, DSP, MemMappedRead, ReInit, LinkSize, true);
}

bool QtVarnPlotDataReader::abandoned(quint64 workId, QtVarnPlotItem* item) const {
  return !m_Enabled.load() || workId != item->dataReadWorkId();
}

// Timed steps: with no consumer the wait ends once the request is stale or
// the reader disabled, so the thread can always be stopped.
bool QtVarnPlotDataReader::waitForFreeSlot(quint64 workId, QtVarnPlotItem* item) {
  while (!item->freeDataSlots().tryAcquire(1, kWaitStepMs)) {
    if (abandoned(workId, item))
      return false;
  }
  return true;
}

bool QtVarnPlotDataReader::waitForDspIdle(quint64 workId, QtVarnPlotItem* item) {
  int spins = 0;
  while (!item->isDspIdle()) {
    if (abandoned(workId, item))
      return false;
    if (++spins > 64)
      QThread::msleep(1);
    else
      QThread::yieldCurrentThread();
  }
  return true;
}

void QtVarnPlotDataReader::readFile(const qulonglong& DataReadWorkID, QtVarnPlotItem* item, const QString& DSP,
                                    const bool& MemMappedRead, const bool& ReInit, const int& LinkSize,
                                    const bool& estimateOnly) {
  const quint64 workId = DataReadWorkID;
  if (item == nullptr || workId != item->dataReadWorkId())
    return;
  m_EstimateOnly = estimateOnly;
  if (!m_Enabled.load())
    return;
  if (!waitForFreeSlot(workId, item))
    return;
  if (MemMappedRead != item->lastReadMapped() || ReInit)
    item->setLastPath(QString());
  bool ok = false;
  try {
    if (item->isVirtual()) {
      ok = readProcessMemory(item);
    } else {
      Window w;
      if (startFileRead(item, MemMappedRead, w)) {
        const bool text = item->data(2, Qt::DisplayRole).toString() == QLatin1String("Ascii");
        ok = MemMappedRead ? (text ? mappedText(item, w) : mappedBinary(item, w))
                           : (text ? streamedText(item, w) : streamedBinary(item, w));
      }
    }
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  if (!ok) {
    item->freeDataSlots().release();
    return;
  }
  // The samples were read with the edit value's size: a format name of
  // another size (changed since, or set alone) would read past them.
  const QString formatName = item->data(2, Qt::DisplayRole).toString();
  const int formatIndex = zynplot::SampleFormatIndex(formatName);
  const int statisticsBytes = formatIndex < 0 ? 2 : zynplot::SampleFormatBytes(unsigned(formatIndex));
  if (m_SignalPlotEnabled.load() && statisticsBytes == item->data(2, Qt::EditRole).toInt())
    item->computeSlotStatisticsFor(formatName);
  item->publishDataSlot();
  item->readyDataSlots().release();
  item->raiseDspAbort();
  if (!waitForDspIdle(workId, item))
    return;
  emit itemProcessed(DataReadWorkID, item, DSP, LinkSize);
}

bool QtVarnPlotDataReader::startFileRead(QtVarnPlotItem* item, bool mapped, Window& w) {
  w.take(item);
  w.path = item->data(1, Qt::DisplayRole).toString();
  item->setLastReadMapped(mapped);
  if (w.sz < 1) {
    emit DataReadError(item, w.path, QStringLiteral("Sample size must be at least one byte!"));
    return false;
  }
  const QFileInfo info = item->liveFileInfo();
  if (!info.exists())
    return false;
  const QDateTime modified = info.lastModified();
  if (!modified.isValid())
    return false;
  item->advanceDataSlot(static_cast<int>(w.sz));
  QFile& file = item->slotFile();
  if (file.isOpen())
    file.close();
  if (w.path != item->lastPath() || modified != item->lastModified() || w.bo != item->lastByteOffset()) {
    item->setLastPath(w.path);
    item->setLastModified(modified);
    item->setLastByteOffset(w.bo);
    item->setTotalSampleCount(-1);
  }
  file.setFileName(w.path);
  w.fileSize = info.size();
  item->setSourceSize(w.fileSize);
  return true;
}

bool QtVarnPlotDataReader::checkWindow(QtVarnPlotItem* item, const QString& place, qint64 bytes) {
  if (bytes <= zynplot::kMaxReadWindowBytes)
    return true;
  emit DataReadError(item, QStringLiteral("%1: %2 bytes").arg(place).arg(bytes),
                     QStringLiteral("Plot window too large! Lower the Max Plot Size."));
  return false;
}

void QtVarnPlotDataReader::reportProgress(QtVarnPlotItem* item, qint64 first, qint64 asked) {
  const qint64 t = item->totalSampleCount();
  const qint64 plotted = qMax<qint64>(0, t > first + asked ? asked : t - first);
  item->setPlotProgress(static_cast<double>(plotted), static_cast<double>(plotted) / static_cast<double>(t));
}

// A file that is not text as the row's format says: the plot, the row's
// percentage and the row agree on nothing read, rather than the last
// format's samples staying at 100 %.
void QtVarnPlotDataReader::publishNothing(QtVarnPlotItem* item) {
  item->setSlotSampleCount(0);
  item->setSlotDataPointer(item->rawBuffer().data());
  item->setPlotProgress(0.0, 0.0);
}

void QtVarnPlotDataReader::emitNonNumeric(QtVarnPlotItem* item, const QString& path, const QString& token) {
  emit DataReadError(item, path + QStringLiteral(": None Numeric String: ") + token, kNotNumeric);
}

bool QtVarnPlotDataReader::streamedBinary(QtVarnPlotItem* item, Window& w) {
  QFile& file = item->slotFile();
  if (!file.isOpen() && !file.open(QIODevice::ReadOnly))
    return false;
  item->setTotalSampleCount(qMax<qint64>(0, (w.fileSize - w.bo) / w.sz));
  QByteArray& raw = item->rawBuffer();
  if (m_EstimateOnly) {
    item->setSlotSampleCount(0);
    item->setSlotDataPointer(raw.data());
  } else {
    w.binary(w.fileSize);
    if (!checkWindow(item, w.path, w.bytes) || !file.seek(w.position)) {
      file.close();
      return false;
    }
    raw.resize(static_cast<int>(w.bytes));
    const qint64 got = w.bytes > 0 ? file.read(raw.data(), w.bytes) : 0;
    if (got < 0) {
      file.close();
      return false;
    }
    // A file cut short since its size was taken leaves zeros.
    if (got < w.bytes)
      std::memset(raw.data() + got, 0, static_cast<size_t>(w.bytes - got));
    item->setSlotSampleCount(w.bytes / w.sz);
    item->setSlotDataPointer(raw.data());
  }
  file.close();
  reportProgress(item, w.so, w.mp);
  return true;
}

bool QtVarnPlotDataReader::streamedText(QtVarnPlotItem* item, Window& w) {
  QFile& file = item->slotFile();
  if (!file.isOpen() && !file.open(QIODevice::ReadOnly | QIODevice::Text))
    return false;
  QTextStream stream(&file);
  if (item->rawTotalSampleCount() == -1) {
    stream.seek(w.bo);
    qint64 tokens = 0;
    zynplot::ChunkTokenizer counter;
    const auto count = [&tokens](const QStringRef&) {
      ++tokens;
      return true;
    };
    while (!stream.atEnd())
      counter.Feed(stream.read(kTextChunk), count);
    counter.Finish(count);
    item->setTotalSampleCount(tokens);
  }
  w.text(item->rawTotalSampleCount());
  QByteArray& raw = item->rawBuffer();
  if (!m_EstimateOnly) {
    if (!checkWindow(item, w.path, w.count * 8)) {
      file.close();
      return false;
    }
    stream.seek(w.bo);
    raw.resize(static_cast<int>(w.count * 8));
    qint64 index = 0, written = 0;
    bool failed = false;
    zynplot::ChunkTokenizer tokens;
    const auto take = [&](const QStringRef& token) {
      if (written >= w.count)
        return false;
      if (index++ < w.first)
        return true;
      bool ok = false;
      const double value = token.toDouble(&ok);
      if (!ok) {
        emitNonNumeric(item, w.path, token.toString());
        failed = true;
        return false;
      }
      StoreDouble(raw.data() + written * 8, value);
      return ++written < w.count;
    };
    bool going = w.count > 0;
    while (going && !stream.atEnd())
      going = tokens.Feed(stream.read(kTextChunk), take);
    if (going)
      tokens.Finish(take);
    if (failed) {
      file.close();
      publishNothing(item);
      return true;
    }
    // A file that shrank since it was counted leaves zeros.
    if (written < w.count)
      std::memset(raw.data() + written * 8, 0, static_cast<size_t>((w.count - written) * 8));
  }
  item->setSlotSampleCount(m_EstimateOnly ? 0 : w.count);
  item->setSlotDataPointer(raw.data());
  file.close();
  reportProgress(item, w.first, w.count);
  return true;
}

bool QtVarnPlotDataReader::mappedBinary(QtVarnPlotItem* item, Window& w) {
  w.binary(w.fileSize);
  item->setTotalSampleCount(qMax<qint64>(0, (w.fileSize - w.bo) / w.sz));
  QByteArray& raw = item->rawBuffer();
  if (m_EstimateOnly) {
    item->setSlotSampleCount(0);
    item->setSlotDataPointer(raw.data());
    reportProgress(item, w.so, w.mp);
    return true;
  }
  if (!checkWindow(item, w.path, w.bytes))
    return false;
  QFile& file = item->slotFile();
  if (!file.open(QIODevice::ReadOnly))
    return false;
  raw.resize(static_cast<int>(w.bytes));
  if (w.bytes > 0) {
    uchar* mapped = file.map(w.position, w.bytes);
    if (mapped == nullptr) {
      file.close();
      return false;
    }
    std::memcpy(raw.data(), mapped, static_cast<size_t>(w.bytes));
    file.unmap(mapped);
  }
  file.close();
  item->setSlotSampleCount(w.bytes / w.sz);
  item->setSlotDataPointer(raw.data());
  reportProgress(item, w.so, w.mp);
  return true;
}

bool QtVarnPlotDataReader::mappedText(QtVarnPlotItem* item, Window& w) {
  QFile& file = item->slotFile();
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
    return false;
  const qint64 size = file.size();
  uchar* mapped = size > 0 ? file.map(0, size) : nullptr;
  file.close();
  if (size > 0 && mapped == nullptr)
    return false;
  struct Unmap {
    QFile& f;
    uchar* p;
    ~Unmap() {
      if (p)
        f.unmap(p);
    }
  } unmap{file, mapped};
  const char* from = reinterpret_cast<const char*>(mapped) + qMin(w.bo, size);
  const qint64 length = size - qMin(w.bo, size);
  if (item->rawTotalSampleCount() == -1) {
    qint64 tokens = 0;
    zynplot::ScanByteTokens(from, length, [&tokens](const char*, int64_t) {
      ++tokens;
      return true;
    });
    item->setTotalSampleCount(tokens);
  }
  w.text(item->rawTotalSampleCount());
  QByteArray& raw = item->rawBuffer();
  if (m_EstimateOnly) {
    item->setSlotSampleCount(0);
    item->setSlotDataPointer(raw.data());
    reportProgress(item, w.first, w.count);
    return true;
  }
  if (!checkWindow(item, w.path, w.count * 8))
    return false;
  raw.resize(static_cast<int>(w.count * 8));
  qint64 index = 0, written = 0;
  bool failed = false;
  zynplot::ScanByteTokens(from, length, [&](const char* p, int64_t n) {
    if (written >= w.count)
      return false;
    if (index++ < w.first)
      return true;
    const QByteArray token = QByteArray::fromRawData(p, static_cast<int>(qMin<int64_t>(n, 0x7FFFFFFF)));
    bool ok = false;
    const double value = token.toDouble(&ok);
    if (!ok) {
      emitNonNumeric(item, w.path, QString::fromLatin1(token.constData(), static_cast<int>(qstrnlen(p, token.size()))));
      failed = true;
      return false;
    }
    StoreDouble(raw.data() + written * 8, value);
    ++written;
    return written < w.count;
  });
  if (failed) {
    publishNothing(item);
    return true;
  }
  if (written < w.count)
    std::memset(raw.data() + written * 8, 0, static_cast<size_t>((w.count - written) * 8));
  item->setSlotSampleCount(w.count);
  item->setSlotDataPointer(raw.data());
  reportProgress(item, w.first, w.count);
  return true;
}
