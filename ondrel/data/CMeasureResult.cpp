/*
 * Sets up a measurement result: a text value, fixed type and units, and a marker that SetMarker
 * creates or updates.
 */
#include "CMeasureResult.h"

CMeasureResult::CMeasureResult() {
  InitializeProperty(m_Value, QStringLiteral("Value"), QString(), 0x40);
  // Must run before the units are set, because SetPropertyValue silently returns for a property it
  // does not find.
  InitHeaderProperties();
  SetPropertyValue(QStringLiteral("Type"), QStringLiteral("Measure"), true);
  SetPropertyValue(QStringLiteral("Horizontal unit"), QStringLiteral("MHz"), true);
  SetPropertyValue(QStringLiteral("Vertical unit"), QStringLiteral("dBFS"), true);
}

// Waits here too, because m_Value and m_Markers are destroyed before the base destructor runs.
CMeasureResult::~CMeasureResult() { AwaitUnpinned(); }

int CMeasureResult::OnPropertyNotify(ISProperty&, int) { return 0; }

void CMeasureResult::SetHeader(const ResultHeader&) {}

void CMeasureResult::SetMarker(QString label, uint32_t colour, double x, double y) {
  if (m_Markers.empty()) {
    m_Markers.push_back(ResultMarker{x, y, label, colour, QString()});
    return;
  }
  for (ResultMarker& m : m_Markers) {
    m.m_X = x;
    m.m_Y = y;
    m.m_Label = label;
    m.m_Colour = colour;
  }
}
