// What a replot hands the level-of-detail workers: the curves under shared
// ownership (a curve the plot removes lives on until the last worker lets
// go), the rect of interest, the work id and the batch size, and the canvas
// maps and size, so that no worker reads the plot or its widgets.
#pragma once

#include <qwt_scale_map.h>

#include <QList>
#include <QMetaType>
#include <QRectF>
#include <QSize>
#include <QVector>

#include <memory>

class QtVarnPlotCurve;
using QtVarnCurveRef = std::shared_ptr<QtVarnPlotCurve>;

struct QtVarnCanvasView {
  QwtScaleMap xMap, yMap;
  QSize size;
  QList<double> xTicks; // every tick of the bottom axis
};

struct QtVarnLodBatch {
  QVector<QtVarnCurveRef> curves;
  QtVarnCurveRef selected; // handled first when set
  QRectF rectOfInterest;
  quint64 replotWorkId = 0;
  quint32 batchSize = 0;
  QtVarnCanvasView view;
};

// The plot's count of the workers' reports: a batch is complete when the
// reports for its work id add up to its size. Work ids only grow: a report
// of an older batch, which the two workers may interleave with the newer
// one's, is dropped, so that it cannot restart the count of the newer batch
// and leave it never complete.
class QtVarnLodBatchCount {
public:
  bool add(quint32 curves, quint64 workId, quint32 batchSize) {
    if (workId < m_WorkId)
      return false;
    if (m_Done == 0 || workId != m_WorkId) {
      m_WorkId = workId;
      m_Done = curves;
    } else {
      m_Done += curves;
    }
    if (!(batchSize == 0 || m_Done % batchSize == 0 || batchSize < m_Done))
      return false;
    m_Done = 0;
    return true;
  }
  quint32 done() const { return m_Done; }

private:
  quint32 m_Done = 0;
  quint64 m_WorkId = 0;
};

Q_DECLARE_METATYPE(QtVarnCurveRef)
Q_DECLARE_METATYPE(QtVarnLodBatch)
Q_DECLARE_METATYPE(QtVarnCanvasView)

// Registers the types the pipeline's queued signals carry.
void RegisterLodPipelineTypes();
