// The worker that computes a plot item's derived curve (a one-sided
// spectrum or the first difference of its samples) into the item's next DSP
// slot and publishes it.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>
#include <limits>

class QtVarnPlotItem;

class QtVarnDspWorker : public QObject {
  Q_OBJECT
public:
  explicit QtVarnDspWorker(QObject* parent = nullptr);

  // How long one step of the wait for a free DSP slot lasts. The wait ends
  // on the item's abort flag, a stale request, or requestInterruption() of
  // the worker's thread, which the owner calls before quitting it.
  static constexpr int kWaitStepMs = 20;

  // The window value at n for the kind over length samples (periodic form).
  static double windowValue(uint8_t kind, uint64_t n, uint64_t length);
  // The kind named by the DSP string's second part; 0 for none.
  static uint8_t windowKind(const QString& dsp);
  // The level of an empty bin in the level spectrum of samples of this
  // resolution: that of the smallest normal double.
  static double levelFloor(int resolution);
  // The level of a sine of one code's amplitude at this resolution.
  static double codeLevel(int resolution);

public slots:
  void doDSP(const quint64& DSPWorkID, QtVarnPlotItem* item, const QString& DSP, const qint32& LinkSize);

signals:
  void DSPDone(const quint64& DSPWorkID, QtVarnPlotItem* item, const qint32& LinkSize);

private:
  enum class Outcome { Published, GiveBack };
  // Both write into out, the next DSP slot's buffer, from d > 0 samples.
  // format: the one the sample count was stated in.
  Outcome fft(QtVarnPlotItem* item, int mode, const void* samples, uint64_t d, int format, QByteArray& out);
  Outcome difference(QtVarnPlotItem* item, bool absolute, const void* samples, uint64_t d, int format,
                     QByteArray& out);
  void clearSlot(QtVarnPlotItem* item);
  QByteArray& nextSlot(QtVarnPlotItem* item, void** samples, quint64* count, unsigned* format);

  uint64_t m_WindowLength = 0;
  uint8_t m_WindowKind = 0;
  // The level an empty bin is given in the level spectrum of the request
  // running; not finite for every other operation.
  double m_LevelFloor = -std::numeric_limits<double>::infinity();
};
