// Major ticks of the graph axes, chosen like an oscilloscope screen: fixed
// divisions, or a step of 1, 2 or 5 times a power of ten of the unit scale
// that keeps 6 to 12 steps on the axis.
#pragma once

#include <QList>

namespace PlotTicks {

double UnitScale(bool horizontal, double magnitude);
double StartStep(double low, double high, double scale);

// Both return false when the step does not settle within a bounded number of
// rounds (a span far wider than its unit scale); the axis then keeps its ends.
bool FitStep(double span, double& step, int& n);
bool FitStepAroundZero(double high, double low, double& step, int& np, int& nn);

void TicksFromEdge(QList<double>& list, bool horizontal, double low, double high);
void TicksAroundZero(QList<double>& list, bool horizontal, double low, double high);

// The list begins with low and ends with high; ticks that run down from the
// top leave it unsorted.
void BuildMajorTicks(QList<double>& list, bool vertical, double low, double high, bool fixedDivisions);

} // namespace PlotTicks
