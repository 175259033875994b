// The worker that hands the editor the occurrences inside the window it
// shows: file offsets become document positions, and the lists reach the
// editor through its three-slot buffers. It also republishes or clears the
// span slider's marks.
#pragma once

#include "PanelFileIndex.h"
#include "WindowLines.h"

#include <QObject>
#include <QStringList>

#include <atomic>

class Editor;
class QxtSpanSlider;

class OccurrenceFilter : public QObject {
  Q_OBJECT
public:
  OccurrenceFilter(zynindex::PanelFileIndex* index, Editor* editor, QxtSpanSlider* slider, QObject* parent = nullptr);
  void stop() { m_Stop = true; }
  // For good: a request still queued behind it (which would clear a stop)
  // does nothing, and no wait for a free slot outlasts it.
  void shutDown() {
    m_ShutDown = true;
    m_Stop = true;
  }

public slots:
  // The window (the slider's lower and upper values, the document's maximum
  // block count, the cap of the lines the panel shows) comes with the
  // request: the worker reads no widget.
  void onSelectionsFilterRequest(QString FilePath, QStringList TypesList, qlonglong Lower, qlonglong Upper,
                                 qlonglong MaxBlockCount, qlonglong LineCap = zynindex::kNoCut);
  void onSpanSliderAnnotationsUpdateRequest();
  void onClearAnnotationsRequest();

signals:
  void MatchFilterFinished();
  void CriticalFilterFinished();
  void SpanSliderAnnotationsUpdated();

private:
  zynindex::WindowPlan window(const QString& path) const;
  bool acquire(class QSemaphore& free);
  void fill(const QString& path, const zynindex::WindowPlan& w, const std::vector<int64_t>& offsets,
            const std::vector<int64_t>& lines, QVector<int>& slot, bool sorted);

  zynindex::PanelFileIndex* m_Index;
  Editor* m_Editor;
  QxtSpanSlider* m_Slider;
  std::atomic<bool> m_Stop{false};
  std::atomic<bool> m_ShutDown{false};
  qlonglong m_Lower = 0, m_Upper = 0, m_MaxBlockCount = 0; // the last request's window
  qlonglong m_LineCap = zynindex::kNoCut;
};
