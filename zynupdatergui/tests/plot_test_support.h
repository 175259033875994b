// Plot items for the reader and worker tests, and the consumer side that
// the plots will take: a ready permit taken, a free one given back.
#pragma once

#include <plot/QtVarnPlotItem.h>
#include <plot/QtVarnPlotItemsModel.h>
#include <plot/SampleFormats.h>

#include <qwt_scale_map.h>

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QVector>

#include <algorithm>
#include <memory>
#include <vector>

namespace plottest {

// The strongest alpha of an off-screen image: 0 while nothing is painted.
inline int MaxAlpha(const QImage& image) {
  int a = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      a = std::max(a, qAlpha(image.pixel(x, y)));
  return a;
}

// The plot tool's column headers.
inline QStringList PlotHeaders() {
  return {"Visibility", "File Path", "Format", "Step", "Byte Offset", "Sample Offset", "Max Plot Size",
          "Plot Percentage", "Sample Rate (Hz)", "Resolution (Bits/S)", "Input Range (Vpp)", "Gain", "File Size",
          "Date Modified"};
}

struct ItemSpec {
  QString path;
  QString format = QStringLiteral("Int16");
  int byteOffset = 0;
  int sampleOffset = 0;
  int maxPlot = 131072;
  bool reversed = false;
  int resolution = 16;
};

inline std::unique_ptr<QtVarnPlotItem> MakeItem(const ItemSpec& s) {
  auto item = std::make_unique<QtVarnPlotItem>(QVector<QVariant>(QtVarnPlotItem::kColumnCount));
  item->setData(1, s.path, Qt::DisplayRole);
  item->setData(2, s.format, Qt::DisplayRole);
  const int index = zynplot::SampleFormatIndex(s.format);
  item->setData(2, zynplot::SampleFormatBytes(index < 0 ? 1u : static_cast<unsigned>(index)), Qt::EditRole);
  item->setData(3, 1, Qt::EditRole);
  item->setData(4, s.byteOffset, Qt::EditRole);
  item->setData(5, s.sampleOffset, Qt::EditRole);
  item->setData(5, s.reversed ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
  item->setData(6, s.maxPlot, Qt::EditRole);
  item->setData(9, s.resolution, Qt::EditRole);
  item->newDataReadWorkId(1);
  return item;
}

// The types the items model's queued signals carry.
inline void RegisterModelTypes() {
  qRegisterMetaType<QtVarnPlotItem*>();
  qRegisterMetaType<const QtVarnPlotItemsModel*>();
  RegisterPlotItemDefaultsType();
}

// What a plot does after a redraw.
inline bool Consume(QtVarnPlotItem& item) {
  if (!item.readyDataSlots().tryAcquire(1))
    return false;
  item.freeDataSlots().release();
  return true;
}
inline bool ConsumeDsp(QtVarnPlotItem& item) {
  if (!item.readyDspSlots().tryAcquire(1))
    return false;
  item.freeDspSlots().release();
  return true;
}

template <typename T>
std::vector<T> Published(const QtVarnPlotItem& item) {
  const T* p = static_cast<const T*>(item.dataPointer());
  return std::vector<T>(p, p + item.sampleCount());
}

inline std::vector<double> PublishedDsp(const QtVarnPlotItem& item) {
  const double* p = item.dspResultPointer();
  return std::vector<double>(p, p + item.dspSampleCount());
}

inline bool WriteFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

inline QwtScaleMap ScaleMap(double s1, double s2, double p1, double p2) {
  QwtScaleMap m;
  m.setScaleInterval(s1, s2);
  m.setPaintInterval(p1, p2);
  return m;
}

template <typename T>
QByteArray Bytes(const std::vector<T>& v) {
  return QByteArray(reinterpret_cast<const char*>(v.data()), static_cast<int>(v.size() * sizeof(T)));
}

} // namespace plottest
