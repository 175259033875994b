// The reads of virtual items: a block of a traced process's memory, read
// through /proc/<pid>/mem while the process is stopped by a ptrace attach.
#include "OwnMemoryRegions.h"
#include "PlotLimits.h"
#include "QtVarnPlotDataReader.h"
#include "QtVarnPlotItem.h"
#include "SampleFormats.h"
#include "VirtualItemParameters.h"

#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

bool QtVarnPlotDataReader::applyVirtualParameters(QtVarnPlotItem* item) {
  const QString text = item->takePendingParameters();
  if (text.isEmpty())
    return true;
  const zynplot::VirtualItemColumns columns = zynplot::ParseItemParameters(text, m_FormatList, m_Defaults);
  if (!columns.valid) {
    emit DataReadError(item, text, QStringLiteral("Plot item parameters incomplete!"));
    return false;
  }
  item->setMemoryAddress(columns.memoryAddress);
  for (const zynplot::ColumnValue& v : columns.values)
    item->setData(v.column, v.value, v.role);
  return true;
}

namespace {
QString ErrnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }
} // namespace

bool QtVarnPlotDataReader::readProcessMemory(QtVarnPlotItem* item) {
  if (!applyVirtualParameters(item))
    return false;
  const qint64 sz = item->data(2, Qt::EditRole).toInt();
  const bool rev = item->data(5, Qt::CheckStateRole).toInt() == Qt::Checked;
  const qint64 bo = qMax(0, item->data(4, Qt::EditRole).toInt());
  const qint64 so = qMax(0, item->data(5, Qt::EditRole).toInt());
  const qint64 mp = qMax(0, item->data(6, Qt::EditRole).toInt());
  // The whole 64-bit size: cut to an int it could pass the limit below.
  const quint64 size = item->data(12, Qt::EditRole).toULongLong();
  const QString name = item->data(1, Qt::EditRole).toString();
  if (sz < 1) {
    emit DataReadError(item, name, QStringLiteral("Sample size must be at least one byte!"));
    return false;
  }
  if (size >= zynplot::kPlotItemSizeLimit) {
    emit DataReadError(item, QStringLiteral("%1: %2 bytes").arg(name).arg(size),
                       QStringLiteral("Memory block too large to plot!"));
    return false;
  }
  const qint64 n = static_cast<qint64>(size);
  item->advanceDataSlot(static_cast<int>(sz));
  item->setLastReadMapped(false);
  item->setLastPath(name);
  item->setLastByteOffset(bo);
  item->setSourceSize(n);
  const qint64 start = so * sz;
  const qint64 bytes = qMax<qint64>(0, qMin(n, start + mp * sz) - start);
  const qint64 position = rev ? qMax<qint64>(0, n - start - bytes) : start;
  QByteArray& raw = item->rawBuffer();
  if (m_EstimateOnly) {
    item->setSlotSampleCount(0);
    raw.clear();
    item->setSlotDataPointer(raw.data());
  } else {
    const quint64 address = item->memoryAddress() + static_cast<quint64>(position);
    raw.resize(static_cast<int>(n));
    if (item->processId() == m_ProcessId) {
      // An address from outside may name only a snapshot this program took.
      if (!zynplot::IsOwnRegion(address, static_cast<quint64>(bytes))) {
        emit DataReadError(item, QStringLiteral("Process: %1 - Address: 0x%2").arg(m_ProcessId).arg(address, 0, 16),
                           QStringLiteral("Memory of this program is not plotted!"));
        return false;
      }
      if (bytes > 0)
        std::memcpy(raw.data(), reinterpret_cast<const void*>(static_cast<uintptr_t>(address)),
                    static_cast<size_t>(bytes));
    } else if (!readOtherProcess(item, address, bytes)) {
      return false;
    }
    item->setTotalSampleCount(n / sz);
    item->setSlotSampleCount(bytes / sz);
    item->setSlotDataPointer(raw.data());
  }
  reportProgress(item, so, mp);
  return true;
}

bool QtVarnPlotDataReader::readOtherProcess(QtVarnPlotItem* item, quint64 address, qint64 bytes) {
  const qint64 pid = item->processId();
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%ld/mem", static_cast<long>(pid));
  const int fd = pid > 0 ? ::open(path, O_RDONLY | O_CLOEXEC) : -1;
  if (fd < 0) {
    const int error = pid > 0 ? errno : ESRCH;
    emit DataReadError(item, QStringLiteral("File: %1 - %2").arg(QString::fromLatin1(path), ErrnoText(error)),
                       QStringLiteral("Could not open file! Are you sudo?"));
    return false;
  }
  QString failure;
  if (::ptrace(PTRACE_ATTACH, static_cast<pid_t>(pid), nullptr, nullptr) != 0) {
    failure = QStringLiteral("attach: ") + ErrnoText(errno);
  } else {
    // Bounded: a process that does not stop is not waited for.
    const int64_t deadline = m_Clock->NowMs() + kAttachStopMs;
    int status = 0;
    pid_t got = 0;
    while ((got = ::waitpid(static_cast<pid_t>(pid), &status, __WALL | WNOHANG)) == 0 && m_Clock->NowMs() < deadline)
      QThread::usleep(200);
    if (got != static_cast<pid_t>(pid)) {
      failure = got == 0 ? QStringLiteral("the process did not stop") : QStringLiteral("wait: ") + ErrnoText(errno);
    } else if (bytes > 0) {
      qint64 done = 0;
      while (done < bytes) {
        const ssize_t r = ::pread(fd, item->rawBuffer().data() + done, static_cast<size_t>(bytes - done),
                                  static_cast<off_t>(address + static_cast<quint64>(done)));
        if (r <= 0) {
          failure = r < 0 ? QStringLiteral("read: ") + ErrnoText(errno)
                          : QStringLiteral("read: %1 of %2 bytes").arg(done).arg(bytes);
          break;
        }
        done += r;
      }
    }
    ::ptrace(PTRACE_DETACH, static_cast<pid_t>(pid), nullptr, nullptr);
  }
  ::close(fd);
  if (failure.isEmpty())
    return true;
  emit DataReadError(item, QStringLiteral("File: %1 - %2").arg(QString::fromLatin1(path), failure),
                     QStringLiteral("Could not read the process memory! Are you sudo?"));
  return false;
}
