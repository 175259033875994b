// A graph window over a small program tree for the graph tests:
// root.Acquisition.Digitizer1 with simulated channels C1..Cn, root.Math.F1
// (a spectrum) and "Graph 1" with its list and plot.
#pragma once

#include <SimulatedBoard.h>

#include <acquisition/CChannel.h>
#include <acquisition/CDigitizer.h>
#include <acquisition/CHWDefinition.h>
#include <data/CDblResult.h>
#include <data/CShortResult.h>
#include <data/IResultContainer.h>
#include <graphs/CGraph.h>
#include <graphs/CView.h>
#include <graphs/GraphView.h>
#include <math/CMath.h>

#include <memory>
#include <vector>

struct GraphTestBag : SBag<ISBag, IBag> {
  explicit GraphTestBag(const QString& name) : SBag(name) {}
};

// A math node of the FFT operator whose spectrum a test writes itself.
struct GraphTestFft : CMath {
  explicit GraphTestFft(const QString& name) : CMath(name), m_Result(*dynamic_cast<CDblResult*>(Result(0))) {}
  CDblResult& m_Result;
};

// y = (i mod 1000) mV at x = x0 + i * dx; with a frame, the record's time
// span and -1 .. 1 V.
inline void FillRamp(CShortResult& r, long samples, double x0, double dx, bool frame) {
  r.m_NumSamples.SetValue(samples, true);
  r.m_NumRecords.SetValue(1, true);
  r.m_HorFirstSample.SetValue(x0, true);
  r.m_HorPerSample.SetValue(dx, true);
  r.m_VerAtZero.SetValue(0.0, true);
  r.m_VerPerCode.SetValue(1e-3, true);
  if (frame) {
    r.m_FrameHorStart.SetValue(x0, true);
    r.m_FrameHorStop.SetValue(x0 + samples * dx, true);
    r.m_FrameVerStart.SetValue(-1.0, true);
    r.m_FrameVerStop.SetValue(1.0, true);
  }
  auto& codes = r.Samples();
  for (size_t i = 0; i < codes.size(); ++i)
    codes[i] = int16_t(i % 1000);
}

// n bins of 0.25 MHz at -60 dBFS; with a frame, 0 .. 250 MHz and -120 .. 0.
inline void FillSpectrum(CDblResult& r, long n, bool frame) {
  r.m_NumSamples.SetValue(n, true);
  r.m_NumRecords.SetValue(1, true);
  if (frame) {
    r.m_FrameHorStart.SetValue(0.0, true);
    r.m_FrameHorStop.SetValue(250.0, true);
    r.m_FrameVerStart.SetValue(-120.0, true);
    r.m_FrameVerStop.SetValue(0.0, true);
  } else {
    r.m_HorPerSample.SetValue(0.25, true);
  }
  r.Values().assign(size_t(n), -60.0);
  r.Axis().assign(size_t(n), 0.0);
  for (long i = 0; i < n; ++i)
    r.Axis()[size_t(i)] = i * 0.25;
}

struct GraphBench {
  GraphTestBag root{QStringLiteral("root")};
  GraphTestBag acquisition{QStringLiteral("Acquisition")};
  GraphTestBag math{QStringLiteral("Math")};
  GraphTestFft fft{QStringLiteral("F1")};
  CHWDefinition tables;
  std::unique_ptr<CDigitizer> digitizer;
  CGraph* graph = new CGraph(QRect(0, 0, 800, 400), QStringLiteral("Graph 1"));
  GraphView* plot = graph->Plot();
  std::vector<CView*> views;

  GraphBench(int channels, bool independent) {
    ZYNdescriptor board = SimulatedBoard(QStringLiteral("ZYN6"), channels);
    digitizer = std::make_unique<CDigitizer>(board, 1, &tables);
    root.InsertObject(&acquisition, -1);
    acquisition.InsertObject(digitizer.get(), -1);
    root.InsertObject(&math, -1);
    math.InsertObject(&fft, -1);
    root.InsertObject(graph, -1);
    graph->m_VerticalAxis.SetValue(independent ? 0 : 1);
  }
  ~GraphBench() {
    for (CView* v : views) {
      plot->OnRemoveTrace(v);
      graph->RemoveObject(v);
      delete v;
    }
    root.RemoveObject(graph);
    delete graph;
    math.RemoveObject(&fft);
    root.RemoveObject(&math);
    acquisition.RemoveObject(digitizer.get());
  }
  GraphBench(const GraphBench&) = delete;
  GraphBench& operator=(const GraphBench&) = delete;

  CShortResult& ChannelResult(int i) {
    return static_cast<CShortResult&>(*digitizer->m_vecChannel[size_t(i)]->Result(0));
  }
  // A view named View<n> on the source, announced to the plot.
  CView* Add(const QString& source, const QString& colour = QStringLiteral("#ffff00")) {
    auto* view = new CView(QStringLiteral("View%1").arg(views.size() + 1));
    graph->InsertObject(view, -1);
    view->m_SourcePath.SetValue(source);
    view->m_Color.SetValue(colour);
    views.push_back(view);
    plot->OnAddView(view);
    return view;
  }
  CView* Channel(int i, const QString& colour = QStringLiteral("#ffff00")) {
    return Add(QStringLiteral("Acquisition.Digitizer1.C%1").arg(i), colour);
  }
  QwtPlot* Qwt() { return plot->Plot(); }
};
