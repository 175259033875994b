#include "QtVarnSsbMonitor.h"

#include "OwnMemoryRegions.h"
#include "PlotGlobals.h"

#include <QThread>

#include <cstring>

namespace {
// Integer properties of a handle.
enum : int {
  kStateBytes = 0,
  kStateValue = 4,
  kConnected = 5,
  kRecordBuffer = 6,
  kChannelMask = 8,
  kStreamCount = 9,
  kProcessId = 10,
  kChannelCount = 11,
};
// String properties.
enum : int { kBufferName = 0, kIdentity = 1, kProcessPath = 2 };
} // namespace

QtVarnSsbMonitor::QtVarnSsbMonitor(zynplot::SsbInterface* ssb, QObject* parent)
    : QObject(parent), m_Ssb(ssb != nullptr ? ssb : &zynplot::PlaceholderSsbInterface()) {
  m_SetAside.reserve(30);
  std::memset(m_Names, 0, sizeof m_Names);
}

QtVarnSsbMonitor::~QtVarnSsbMonitor() {
  release(m_Handle);
  for (void* e : std::vector<void*>(m_SetAside))
    release(e);
  zynplot::ForgetOwnRegions(this);
}

void QtVarnSsbMonitor::release(void* handle) {
  zynplot::ForgetOwnRegions(this);
  m_Ssb->ssbRelease(handle);
}

QString QtVarnSsbMonitor::text(void* handle, int property) {
  const char* s = m_Ssb->ssbStringProperty(handle, property);
  return s != nullptr ? QString::fromLocal8Bit(s) : QString();
}

void QtVarnSsbMonitor::clearState(void* handle) {
  const int64_t bytes = m_Ssb->ssbIntProperty(handle, kStateBytes);
  if (handle != nullptr && bytes > 0)
    std::memset(handle, 0, static_cast<size_t>(bytes));
}

bool QtVarnSsbMonitor::connected() { return m_Ssb->ssbIntProperty(m_Handle, kConnected) != 0; }

QStringList QtVarnSsbMonitor::bufferNames() {
  void* temporary = nullptr;
  m_Ssb->ssbOpen(&temporary, 1);
  clearState(temporary);
  char names[zynplot::kSsbNameCount][zynplot::kSsbNameBytes] = {};
  const uint32_t count = m_Ssb->ssbList(temporary, names, 0);
  m_Ssb->ssbRelease(temporary);
  QStringList list;
  for (uint32_t i = 0; i < count && i < static_cast<uint32_t>(zynplot::kSsbNameCount); ++i)
    list << QString::fromLatin1(names[i], static_cast<int>(qstrnlen(names[i], zynplot::kSsbNameBytes)));
  return list;
}

unsigned QtVarnSsbMonitor::onRefreshSSBListRequest() {
  if (m_Handle == nullptr)
    m_Ssb->ssbOpen(&m_Handle, 1);
  std::memset(m_Names, 0, sizeof m_Names);
  const uint32_t count = m_Ssb->ssbList(m_Handle, m_Names, 0);
  QSet<QString> found;
  for (uint32_t i = 0; i < count && i < static_cast<uint32_t>(zynplot::kSsbNameCount); ++i)
    found.insert(QString::fromLatin1(m_Names[i], static_cast<int>(qstrnlen(m_Names[i], zynplot::kSsbNameBytes))));
  const QSet<QString> before(m_BufferList.begin(), m_BufferList.end());
  m_BufferList = found.values();
  if (found != before)
    emit SSBListRefreshed(m_BufferList);
  return count;
}

void QtVarnSsbMonitor::onEnableChannelOrderSort() { m_SortByChannel.store(true); }

void QtVarnSsbMonitor::Stop() { m_StopRequest.store(true); }

void QtVarnSsbMonitor::onSafeToDetachFromSSB() {
  release(m_Handle);
  const std::vector<void*> copy = m_SetAside;
  for (void* e : copy)
    release(e);
  m_SetAside.clear();
}

void QtVarnSsbMonitor::prune() {
  std::vector<void*> kept;
  const QString name = text(m_Handle, kBufferName);
  for (void* e : m_SetAside) {
    if (text(e, kBufferName) == name && m_Ssb->ssbIntProperty(m_Handle, kStateValue) >= 0)
      release(e);
    else
      kept.push_back(e);
  }
  m_SetAside.swap(kept);
}

void QtVarnSsbMonitor::chooseOnlyBuffer(QString& name, bool monitor) {
  if ((!connected() && !monitor) || name.isEmpty()) {
    const unsigned count = onRefreshSSBListRequest();
    if (count == 1 && m_SetAside.size() <= 1 && !m_BufferList.isEmpty()) {
      name = m_BufferList.first();
      m_Ssb->ssbConnect(m_Handle, name.toLocal8Bit().constData());
    }
  }
}

bool QtVarnSsbMonitor::attachAnew(QString& name, bool connect, bool monitor) {
  if (m_Ssb->ssbAttach(m_Handle, name.toLocal8Bit().constData()) == 0)
    return false;
  m_SetAside.push_back(m_Handle);
  clearState(m_Handle);
  if (connect) {
    m_Ssb->ssbConnect(m_Handle, name.toLocal8Bit().constData());
    chooseOnlyBuffer(name, monitor);
  }
  return true;
}

void QtVarnSsbMonitor::startCapture() {
  m_BufferList.clear();
  onRefreshSSBListRequest();
  emit SsbAttached(text(m_Handle, kBufferName));
  for (uint64_t* table : {m_Data, m_Headers, m_Counts, m_TableFour, m_TableFive, m_RecordNumbers})
    std::memset(table, 0, sizeof(uint64_t) * zynplot::kSsbTableEntries);
  m_RecordMode = m_Ssb->ssbIntProperty(m_Handle, kRecordBuffer) != 0;
  while (SsbSnapshotProcessed.tryAcquire(1)) {
  }
}

void QtVarnSsbMonitor::pause() {
  if (!m_StopRequest.load())
    QThread::msleep(kPauseMs);
}

QtVarnSsbMonitor::Wait QtVarnSsbMonitor::waitProcessed() {
  while (!SsbSnapshotProcessed.tryAcquire(2, kPauseMs)) {
    if (m_StopRequest.load())
      return Wait::Stopped;
  }
  return Wait::Done;
}

QString QtVarnSsbMonitor::channelLine(int channel, bool recordStartAlign) {
  const QString label = QStringLiteral("%1, %2, %3/Channel [%4]")
                            .arg(m_Ssb->ssbIntProperty(m_Handle, kProcessId))
                            .arg(text(m_Handle, kProcessPath), text(m_Handle, kBufferName))
                            .arg(QLatin1Char("ABCDEFGH"[channel]));
  QString recordNumber, header, count;
  uint64_t bytes = 0;
  if (m_RecordMode) {
    const auto* numbers = reinterpret_cast<const uint32_t*>(static_cast<uintptr_t>(m_RecordNumbers[0]));
    const auto* counts = reinterpret_cast<const uint32_t*>(static_cast<uintptr_t>(m_Counts[0]));
    const auto* head = reinterpret_cast<const char*>(static_cast<uintptr_t>(m_Headers[channel]));
    uint32_t headerValue = 0;
    if (head != nullptr)
      std::memcpy(&headerValue, head + 32, sizeof headerValue);
    recordNumber = QString::number(recordStartAlign && numbers != nullptr ? numbers[channel] : 0u);
    header = QString::number(headerValue);
    bytes = 2 * static_cast<uint64_t>(counts != nullptr ? counts[channel] : 0u);
    count = QString::number(bytes);
  } else {
    const int64_t streamCount = m_Ssb->ssbIntProperty(m_Handle, kStreamCount);
    count = QString::number(streamCount);
    bytes = streamCount > 0 ? static_cast<uint64_t>(streamCount) : 0;
  }
  zynplot::RegisterOwnRegion(this, m_Data[channel], bytes);
  return label + QStringLiteral(", 0x%1, , , , %2, %3, , , , , %4")
                     .arg(m_Data[channel], 16, 16, QLatin1Char('0'))
                     .arg(recordNumber, header, count);
}

void QtVarnSsbMonitor::onAsyncSnapShotRequest(QString BufferName, bool RecordStartAlign, bool monitor) {
  snapshotRequest(BufferName, RecordStartAlign, false, monitor, false);
}

void QtVarnSsbMonitor::onContSnapShotUpdateRequest(QString BufferName, bool RecordStartAlign, bool sync,
                                                   bool monitor) {
  snapshotRequest(BufferName, RecordStartAlign, sync, monitor, true);
}

void QtVarnSsbMonitor::snapshotRequest(const QString& bufferName, bool recordStartAlign, bool sync, bool monitor,
                                       bool continuous) {
  m_Stopped.store(false);
  m_StopRequest.store(false);
  emit Stopped(false);
  QString name = bufferName;
  if (connected())
    attachAnew(name, false, monitor);
  if (!m_SetAside.empty())
    prune();
  if (connected() && m_Ssb->ssbIntProperty(m_Handle, kStateValue) < 0)
    release(m_Handle);

  const auto stop = [&](bool whileWaiting) {
    if (sync)
      m_Ssb->ssbEndSync(m_Handle);
    if (whileWaiting)
      prune();
  };
  bool running = true;
  while (running) {
    if (m_StopRequest.load())
      break;
    if (!connected()) {
      if (m_Handle == nullptr)
        m_Ssb->ssbOpen(&m_Handle, 1);
      name = bufferName;
      m_Ssb->ssbConnect(m_Handle, name.toLocal8Bit().constData());
      chooseOnlyBuffer(name, monitor);
      if (connected()) {
        const QString identity = text(m_Handle, kIdentity);
        for (void* e : m_SetAside) {
          if (text(e, kIdentity) == identity) {
            m_Ssb->ssbSetIntProperty(m_Handle, kStateValue, m_Ssb->ssbIntProperty(e, kStateValue));
            break;
          }
        }
      }
    }
    if (!connected()) {
      onRefreshSSBListRequest();
      if (!monitor)
        break;
      pause();
      continue;
    }
    bool capturing = true;
    startCapture();
    QSet<QString> lines;
    while (capturing) {
      if (continuous && m_StopRequest.load()) {
        stop(false);
        running = false;
        break;
      }
      const int taken = m_RecordMode ? m_Ssb->ssbSnapshot(m_Handle, m_Data, m_Headers, m_Counts, m_TableFour,
                                                          m_TableFive, m_RecordNumbers, 1, sync, 1000)
                                     : m_Ssb->ssbSnapshot(m_Handle, m_Data, nullptr, nullptr, nullptr, nullptr,
                                                          nullptr, 1, sync, 1000);
      if (taken == 0) {
        if (continuous) {
          prune();
          const bool renewed = attachAnew(name, true, monitor);
          if (renewed && connected()) {
            m_RecordMode = m_Ssb->ssbIntProperty(m_Handle, kRecordBuffer) != 0;
            continue;
          }
          if (!renewed && connected()) {
            pause();
            continue;
          }
          if (m_StopRequest.load()) {
            stop(false);
            running = false;
            break;
          }
        } else {
          const bool renewed = attachAnew(name, true, monitor);
          if (renewed && connected()) {
            startCapture();
            continue;
          }
        }
        onRefreshSSBListRequest();
        capturing = false;
        running = monitor;
        if (monitor)
          pause();
        break;
      }
      zynplot::ForgetOwnRegions(this);
      const int64_t mask = m_Ssb->ssbIntProperty(m_Handle, kChannelMask);
      bool halted = false;
      for (int n = 0; n < zynplot::kSsbTableEntries && !halted; ++n) {
        if ((mask & (int64_t(1) << n)) == 0)
          continue;
        const QString line = channelLine(n, recordStartAlign);
        lines.insert(line);
        const int64_t channels = m_Ssb->ssbIntProperty(m_Handle, kChannelCount);
        if (m_SortByChannel.load() && channels > 1) {
          emit SsbPlotRequest(QSet<QString>{line});
          if (waitProcessed() == Wait::Stopped) {
            halted = true;
            break;
          }
          if (lines.size() >= channels - 1) {
            m_SortByChannel.store(false);
            lines.clear();
          }
        }
      }
      if (!halted) {
        emit SsbPlotRequest(lines);
        lines.clear();
        halted = waitProcessed() == Wait::Stopped;
      }
      if (halted) {
        stop(true);
        running = false;
        break;
      }
      if (!continuous) {
        prune();
        running = false;
        break;
      }
    }
  }
  m_Stopped.store(true);
  emit Stopped(true);
}
