// Curve points of a result's record: whole records up to a million points,
// longer ones decimated to at most a million and refined for the visible
// window, single-sample dots for narrow windows, and interpolated values.
// Every read of a result happens under its read lock; nothing outside its
// buffers is read.
#pragma once

#include <QPointF>
#include <QVector>
#include <qwt_series_data.h>

class CResult;

namespace CurveSamples {

constexpr long kMaxPoints = 1000000;
constexpr long kMaxDotSamples = 50;

// columns: pixel columns the curve is drawn across. With columns, a record
// too long to draw whole keeps, per column, its first, lowest, highest and
// last sample in record order, so the drawn line reaches every extreme that
// taking every step-th sample would skip; without, every step-th sample.
void FillSamples(CResult* result, QVector<QPointF>& points, int recordIndex, int columns = 0);

// False when the curve is to keep what it has (not a long Short record, or
// no window). columns: as for FillSamples, across the visible window.
bool RefineVisibleWindow(CResult* result, int recordIndex, double xFrom, double xTo, bool whole,
                         QVector<QPointF>& points, int columns = 0);

// False when the window shows no dots (outside the curve, or too wide);
// curve: the points the curve holds.
bool SampleDots(CResult* result, int recordIndex, const QwtSeriesData<QPointF>& curve, double xFrom, double xTo,
                QVector<QPointF>& dots);

// The sample at x, x rounded toward the record's start: read from the record
// for time records (their curve may be decimated), the curve's own point for
// spectra. False when x names no sample.
bool SampleAt(CResult* result, int recordIndex, const QwtSeriesData<QPointF>& curve, double x, QPointF& point);

bool ValueAt(CResult* result, int recordIndex, const QwtSeriesData<QPointF>& curve, double x, double& y);

} // namespace CurveSamples
