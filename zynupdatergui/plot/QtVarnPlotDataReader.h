// The worker that fills the sample slots of plot items, one read request at
// a time, from binary and text data files (streamed or mapped) and from the
// memory of traced processes; it also writes binary copies of items.
#pragma once

#include "QtVarnPlotItemDefaults.h"

#include <monitor/MonitorClock.h>

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>

class QtVarnPlotItem;

class QtVarnPlotDataReader : public QObject {
  Q_OBJECT
public:
  explicit QtVarnPlotDataReader(const QStringList& formatList, QObject* parent = nullptr);

  // Also called from the GUI thread: the flag is read between waits.
  Q_INVOKABLE void disable();
  bool isEnabled() const { return m_Enabled.load(); }

  // Writes the item's pending item-parameter text into its columns; false
  // when the text has fewer than four fields.
  bool applyVirtualParameters(QtVarnPlotItem* item);
  bool readProcessMemory(QtVarnPlotItem* item);

  // The clock that bounds waiting for a traced process to stop.
  void setClock(zynmon::MonitorClock* clock) { m_Clock = clock; }
  // How long one step of the free-slot and DSP-idle waits lasts.
  static constexpr int kWaitStepMs = 20;
  // How long a traced process may take to stop after the attach.
  static constexpr int kAttachStopMs = 2000;

public slots:
  void readFile(const qulonglong& DataReadWorkID, QtVarnPlotItem* item, const QString& DSP, const bool& MemMappedRead,
                const bool& ReInit, const int& LinkSize, const bool& estimateOnly);
  void readFile(const qulonglong& DataReadWorkID, QtVarnPlotItem* item, const QString& DSP, const bool& MemMappedRead,
                const bool& ReInit, const int& LinkSize);
  void onPlotItemDefaultValueChanged(const QtVarnPlotItemDefaults& DefaultValues);
  void onReplicateToBinFile(QtVarnPlotItem* item, const bool& FullReplica);
  void onSignalPlotEnableChanged(const bool& SignalPlotEnable);
  void enable();

signals:
  void itemProcessed(qulonglong DataReadWorkID, QtVarnPlotItem* item, QString DSP, int LinkSize);
  void DataReadError(QtVarnPlotItem* Item, QString Details, QString message);
  void ReplicateToBinFileFinished(QtVarnPlotItem* Item, QString NewFilePath);
  void finished();

private:
  struct Window;
  bool abandoned(quint64 workId, QtVarnPlotItem* item) const;
  bool waitForFreeSlot(quint64 workId, QtVarnPlotItem* item);
  bool waitForDspIdle(quint64 workId, QtVarnPlotItem* item);
  bool startFileRead(QtVarnPlotItem* item, bool mapped, Window& w);
  bool checkWindow(QtVarnPlotItem* item, const QString& place, qint64 bytes);
  bool streamedBinary(QtVarnPlotItem* item, Window& w);
  bool streamedText(QtVarnPlotItem* item, Window& w);
  bool mappedBinary(QtVarnPlotItem* item, Window& w);
  bool mappedText(QtVarnPlotItem* item, Window& w);
  bool readOtherProcess(QtVarnPlotItem* item, quint64 address, qint64 bytes);
  void reportProgress(QtVarnPlotItem* item, qint64 first, qint64 asked);
  void publishNothing(QtVarnPlotItem* item);
  void emitNonNumeric(QtVarnPlotItem* item, const QString& path, const QString& token);

  std::atomic<bool> m_Enabled{true};
  bool m_EstimateOnly = false;
  qint64 m_ProcessId;
  std::atomic<bool> m_SignalPlotEnabled{true};
  QStringList m_FormatList;
  QtVarnPlotItemDefaults m_Defaults;
  zynmon::MonitorClock* m_Clock;
};
