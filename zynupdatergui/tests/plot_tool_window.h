// The plot tool as the display checks show it: the items list above the
// signal and DSP plots side by side in one window, its settings in a folder
// of its own, and a sine loaded from a file there.
#pragma once

#include "plot_test_support.h"

#include <plot/QtVarnPlotItemsModel.h>
#include <plots/QtVarnDspPlot.h>
#include <plots/QtVarnSignalPlot.h>
#include <plottool/QtVarn.h>

#include <QHBoxLayout>
#include <QSettings>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>

#include <cmath>
#include <vector>

namespace plottest {

struct PlotToolWindow {
  QTemporaryDir dir;
  QWidget window;
  QtVarn* tool = nullptr;

  PlotToolWindow() {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.filePath(QStringLiteral("settings")));
    RegisterModelTypes();
    tool = new QtVarn(&window);
    auto* plots = new QHBoxLayout;
    plots->addWidget(tool->signalPlot());
    plots->addWidget(tool->dspPlot());
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(tool, 1);
    layout->addLayout(plots, 3);
    window.resize(1500, 900);
    window.show();
  }

  // An item of `length` Int16 samples of 12000·sin(2π·cycles·i/length).
  void loadSine(double cycles, int length = 1024) {
    std::vector<short> sine(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i)
      sine[size_t(i)] = short(std::lround(12000.0 * std::sin(2.0 * M_PI * cycles * i / length)));
    load(QStringLiteral("sine.bin"), Bytes(sine));
  }
  // An item of a file of these bytes in the folder.
  QString load(const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    WriteFile(path, bytes);
    QSet<QString> set{path};
    tool->model()->AppendItems(set, false);
    return path;
  }
};

} // namespace plottest
