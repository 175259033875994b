// The worker that searches the whole file a panel shows for the text of its
// search box: from the first line of the shown window to the end, then from
// the start up to the window, storing every match in the panel's index and
// its lines as marks on the span slider.
#pragma once

#include "PanelFileIndex.h"

#include <QObject>

#include <atomic>

class QxtSpanSlider;

class FileSearcher : public QObject {
  Q_OBJECT
public:
  FileSearcher(zynindex::PanelFileIndex* index, QxtSpanSlider* slider, QObject* parent = nullptr);
  // GUI thread; a running search sees it at its next chunk.
  void stop() { m_Stop = true; }
  // The panel announces each search it queues; supersede stops the running
  // one and drops every search announced so far unrun: each keystroke
  // abandons the searches still waiting.
  void announceRequest() { ++m_Announced; }
  void supersede() {
    m_DropUpTo = m_Announced.load();
    m_Stop = true;
  }

public slots:
  // FirstLine: the window's first line (counted from 0), passed with the
  // request so that the worker reads no widget.
  void SearchTextInFile(QString SearchString, QString FilePath, qlonglong ChunkSize, qlonglong MaxBlockCount,
                        qlonglong FirstLine);

signals:
  void SearchProcessed(QString SearchString, qlonglong MatchCount, qlonglong ScannedLines);

private:
  void clearResults(bool publish);
  void publish();

  zynindex::PanelFileIndex* m_Index;
  QxtSpanSlider* m_Slider;
  std::atomic<bool> m_Stop{false};
  std::atomic<uint64_t> m_Announced{0};
  std::atomic<uint64_t> m_DropUpTo{0};
  uint64_t m_Requests = 0; // calls served, worker thread only
};
