// The worker that lists the shared stream buffers, connects to one, takes
// snapshots of it and announces every enabled channel of a snapshot as an
// item-parameter line, paced by the plots through SsbSnapshotProcessed.
#pragma once

#include "SsbInterface.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <vector>

class QtVarnSsbMonitor : public QObject {
  Q_OBJECT
public:
  // ssb: null takes the program's own interface.
  explicit QtVarnSsbMonitor(zynplot::SsbInterface* ssb = nullptr, QObject* parent = nullptr);
  ~QtVarnSsbMonitor() override;

  bool isStopped() const { return m_Stopped.load(); }
  QStringList bufferNames();

  // Pause between two tries to connect, to snapshot or to take the
  // processed permits.
  static constexpr int kPauseMs = 5;

signals:
  void SsbAttached(QString BufferName);
  void SsbPlotRequest(QSet<QString> PathSet);
  void Stopped(bool stopped);
  void SSBListRefreshed(QStringList SSBList);
  void AboutToDetachFromSSB();

public slots:
  void onEnableChannelOrderSort();
  void onAsyncSnapShotRequest(QString BufferName, bool RecordStartAlign, bool monitor);
  void onContSnapShotUpdateRequest(QString BufferName, bool RecordStartAlign, bool sync, bool monitor);
  unsigned onRefreshSSBListRequest();
  void onSafeToDetachFromSSB();
  void Stop();

private:
  enum class Wait { Done, Stopped };
  void snapshotRequest(const QString& bufferName, bool recordStartAlign, bool sync, bool monitor, bool continuous);
  bool connected();
  QString text(void* handle, int property);
  void clearState(void* handle);
  void release(void* handle);
  void prune();
  bool attachAnew(QString& name, bool connect, bool monitor);
  void chooseOnlyBuffer(QString& name, bool monitor);
  void startCapture();
  QString channelLine(int channel, bool recordStartAlign);
  Wait waitProcessed();
  void pause();

  zynplot::SsbInterface* m_Ssb;
  void* m_Handle = nullptr;
  std::vector<void*> m_SetAside;
  std::atomic<bool> m_StopRequest{true};
  std::atomic<bool> m_Stopped{true};
  std::atomic<bool> m_SortByChannel{true};
  QStringList m_BufferList;
  bool m_RecordMode = false;

  char m_Names[zynplot::kSsbNameCount][zynplot::kSsbNameBytes];
  uint64_t m_Data[zynplot::kSsbTableEntries];
  uint64_t m_Headers[zynplot::kSsbTableEntries];
  uint64_t m_Counts[zynplot::kSsbTableEntries];
  uint64_t m_TableFour[zynplot::kSsbTableEntries];
  uint64_t m_TableFive[zynplot::kSsbTableEntries];
  uint64_t m_RecordNumbers[zynplot::kSsbTableEntries];
};
