// The worker that hands the editor the occurrences inside the window it
// shows: file offsets become document positions, and the lists reach the
// editor through its three-slot buffers. It also republishes or clears the
// span slider's marks.
#pragma once

#include "PanelFileIndex.h"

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

public slots:
  // The window (the slider's lower and upper values, the document's maximum
  // block count) comes with the request: the worker reads no widget.
  void onSelectionsFilterRequest(QString FilePath, QStringList TypesList, qlonglong Lower, qlonglong Upper,
                                 qlonglong MaxBlockCount);
  void onSpanSliderAnnotationsUpdateRequest();
  void onClearAnnotationsRequest();

signals:
  void MatchFilterFinished();
  void CriticalFilterFinished();
  void SpanSliderAnnotationsUpdated();

private:
  struct Window {
    int64_t start = 0, end = 0, base = 0;
  };
  Window window(const QString& path) const;
  bool acquire(class QSemaphore& free);
  void fill(const QString& path, const Window& w, const std::vector<int64_t>& offsets,
            const std::vector<int64_t>& lines, QVector<int>& slot, bool sorted);

  zynindex::PanelFileIndex* m_Index;
  Editor* m_Editor;
  QxtSpanSlider* m_Slider;
  std::atomic<bool> m_Stop{false};
  qlonglong m_Lower = 0, m_Upper = 0, m_MaxBlockCount = 0; // the last request's window
};
