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

  // An item of 1024 Int16 samples of 12000·sin(2π·cycles·i/1024).
  void loadSine(double cycles) {
    std::vector<short> sine(1024);
    for (int i = 0; i < 1024; ++i)
      sine[size_t(i)] = short(std::lround(12000.0 * std::sin(2.0 * M_PI * cycles * i / 1024)));
    const QString path = dir.filePath(QStringLiteral("sine.bin"));
    WriteFile(path, Bytes(sine));
    QSet<QString> set{path};
    tool->model()->AppendItems(set, false);
  }
};

} // namespace plottest
