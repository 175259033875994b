// The markers the measurement nodes place on the spectra they measure.
#include "GraphView.h"

#include "CView.h"
#include "data/CDblResult.h"
#include "math/CMeasure.h"

#include <qwt_plot.h>
#include <qwt_scale_div.h>
#include <qwt_symbol.h>
#include <qwt_text.h>

#include <algorithm>

namespace {

// The result is null once the node has been deleted, since the entry holds a guarded pointer
// rather than a raw one; callers test for that before they read the source.
CMeasure* NodeOf(const MeasureMarkerEntry& entry) { return qobject_cast<CMeasure*>(entry.node.data()); }

// The first test needs the whole operator name, the second only a part of it, and both are
// case-sensitive.
bool Marks(const QString& op) { return op == QLatin1String("SFDR") || op.contains(QLatin1String("Fund tone")); }

}  // namespace

// The map is keyed by the node's address, so this sweep runs before lookups. Erasing an entry also
// destroys the marker it owns.
void GraphView::DropGoneMeasureMarkers() {
  for (auto it = m_MeasureMarkers.begin(); it != m_MeasureMarkers.end();)
    it = it->second.node.isNull() ? m_MeasureMarkers.erase(it) : std::next(it);
}

void GraphView::UpdateMeasureMarkers(CView* view) {
  TraceRecord* trace = Trace(view);
  if (trace == nullptr)
    return;
  DropGoneMeasureMarkers();
  const bool viewEnabled = view->m_Enable.Value();
  const bool independent = Independent();
  // With independent axes Qwt's left axis may be showing another view's scale, so the trace's own
  // interval replaces these bounds where it exists. They serve only to turn pixels into axis
  // units.
  double low = m_Plot->axisScaleDiv(QwtPlot::yLeft).lowerBound();
  double high = m_Plot->axisScaleDiv(QwtPlot::yLeft).upperBound();
  if (independent && m_Axes.Has(QwtPlot::yLeft, trace->axisIndex)) {
    const QwtInterval own = m_Axes.Interval(QwtPlot::yLeft, trace->axisIndex);
    low = own.minValue();
    high = own.maxValue();
  }
  auto* spectrum = dynamic_cast<CDblResult*>(trace->result);
  if (!trace->spectrum || spectrum == nullptr)
    return;
  ISBag* root = RootBag();
  ISBag* manager = root != nullptr ? root->GetObject(QStringLiteral("Measure")) : nullptr;
  if (manager == nullptr || manager->NumObjects() == 0) {
    m_Plot->replot();
    return;
  }
  const QString viewSource = view->m_SourcePath.Value();
  for (int i = 0; i < manager->NumObjects(); ++i) {
    auto* node = dynamic_cast<CMeasure*>(manager->Object(i));
    if (node == nullptr)
      continue;
    if (!Marks(node->m_Operator.ValueStr(false))) {
      if (m_MeasureMarkers.count(node) != 0)
        RemoveMeasureMarkers(view, true);
      continue;
    }
    const std::vector<ResultMarker>& entries = node->Result().Markers();
    if (node->m_Source.ValueStr(false) != viewSource || entries.empty())
      continue;
    // A node met for the first time gets an empty entry here; a known one keeps its marker, which
    // is then only relabelled and moved.
    MeasureMarkerEntry& held = m_MeasureMarkers[node];
    held.node = node;
    // The offset lifts the triangle clear of the curve: on a scale from -120 to 0 and a plot 400
    // pixels high it is 120 * 3 / 400 = 0.9 units. The max guards against dividing by a zero
    // height.
    for (const ResultMarker& entry : entries) {
      // Three pixels in axis units.
      const double offset = (high - low) * 3 / std::max(1, m_Plot->height());
      QwtText label(QLatin1Char(' ') + entry.m_Label + QLatin1Char(' '));
      label.setColor(Qt::black);
      label.setBackgroundBrush(QBrush(Qt::white));
      const QColor colour{QRgb(entry.m_Colour)};
      if (!held.marker) {
        held.marker = std::make_unique<ViewMarker>(&m_Axes);
        held.marker->setZ(kDataMarkerZ);
        held.marker->setLabelAlignment(Qt::AlignRight | Qt::AlignTop);
        held.marker->setSymbol(new QwtSymbol(QwtSymbol::DTriangle, QBrush(colour), QPen(colour), QSize(7, 7)));
      }
      ViewMarker& marker = *held.marker;
      marker.setLabel(label);
      marker.setLinePen(colour, 0, Qt::SolidLine);
      marker.setValue(entry.m_X, entry.m_Y + offset);
      marker.setAxes(QwtPlot::xBottom, QwtPlot::yLeft);
      // The value must be read against the scale the offset was computed on, which is the trace's
      // own one with independent axes.
      marker.SetScaleIndexes(0, independent ? trace->axisIndex : 0);
    }
    // The marker exists by now, because empty entry lists were passed over above. Attaching again
    // also brings back one that RemoveMeasureMarkers detached but kept.
    held.marker->attach(m_Plot);
    held.marker->setVisible(node->m_EnableMarker.Value() && m_MarkerSwitch && viewEnabled &&
                            !spectrum->Values().empty());
  }
  m_Plot->replot();
}

// Without remove the markers are only taken off the plot and their entries stay, ready for
// UpdateMeasureMarkers to attach again.
void GraphView::RemoveMeasureMarkers(CView* view, bool remove) {
  DropGoneMeasureMarkers();
  const QString viewSource = view->m_SourcePath.Value();
  for (auto it = m_MeasureMarkers.begin(); it != m_MeasureMarkers.end();) {
    CMeasure* node = NodeOf(it->second);
    if (node == nullptr || node->m_Source.ValueStr(false) != viewSource) {
      ++it;
      continue;
    }
    if (it->second.marker)
      it->second.marker->detach();
    it = remove ? m_MeasureMarkers.erase(it) : std::next(it);
  }
}

// One enabled view of the source is enough, even if another view of it is disabled.
bool GraphView::ShowsSource(const QString& source) const {
  return std::any_of(m_Traces.begin(), m_Traces.end(), [&source](const auto& t) {
    return t.first->m_Enable.Value() && t.first->m_SourcePath.Value() == source;
  });
}

void GraphView::SetMeasureMarker(ISBag* measure, bool show) {
  // A gone node's entry could stand under the address of a new one.
  DropGoneMeasureMarkers();
  const auto it = m_MeasureMarkers.find(measure);
  if (!m_MarkerSwitch || it == m_MeasureMarkers.end() || !it->second.marker)
    return;
  CMeasure* node = NodeOf(it->second);
  // A request to show is granted only while an enabled view displays the node's source; a request
  // to hide needs no such check.
  it->second.marker->setVisible(show && node != nullptr && ShowsSource(node->m_Source.ValueStr(false)));
  m_Plot->replot();
}

void GraphView::OnMeasureSourceChanged(const ISBag* node) {
  DropGoneMeasureMarkers();
  const auto it = m_MeasureMarkers.find(node);
  if (it == m_MeasureMarkers.end())
    return;
  CMeasure* measure = NodeOf(it->second);
  const QString source = measure != nullptr ? measure->m_Source.ValueStr(false) : QString();
  // Disabled views count here, unlike in ShowsSource, so the entry survives while its view is
  // merely switched off.
  const bool viewed = measure != nullptr && std::any_of(m_Traces.begin(), m_Traces.end(), [&source](const auto& t) {
                        return t.first->m_SourcePath.Value() == source;
                      });
  if (!viewed)
    m_MeasureMarkers.erase(it);
  m_Plot->replot();
}

// Paths are resolved to nodes because the map knows only addresses. A path that no longer resolves
// is skipped, and entries of nodes already deleted fall to the sweeps.
void GraphView::OnRemoveMeasureNodes(QStringList list) {
  DropGoneMeasureMarkers();
  ISBag* root = RootBag();
  for (const QString& path : list)
    if (ISBag* node = root != nullptr ? root->GetObject(path) : nullptr)
      m_MeasureMarkers.erase(node);
  DropGoneMeasureMarkers();
  m_Plot->replot();
}
