// The window of lines a panel shows, as byte ranges of its file: planned
// from the line index, read with pread (a file another program truncates
// under a mapping would kill the program) and decoded. The panel and the
// occurrence filter share the plan, so that document positions computed in
// the filter's thread fall on the characters the panel shows.
//
// A window's bytes are bounded: 4000 lines of a binary file can be
// gigabytes. Lines are then cut in the view, the longest first, each at a
// character start and marked with an ellipsis; the file is left as it is.
#pragma once

#include "PanelFileIndex.h"

#include <QString>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace zynindex {

constexpr int64_t kMaxWindowBytes = 4ll << 20;
// Longer lines make the text layout crawl whatever the window's total.
constexpr int64_t kMaxLineBytes = 16ll << 10;
constexpr int64_t kNoCut = std::numeric_limits<int64_t>::max();
// Shown after a cut line; one UTF-16 unit in the document.
constexpr char16_t kCutMark = 0x2026;

struct WindowPlan {
  int64_t lower = 0;  // the window's first line, counted from 0
  int64_t start = 0;  // bytes [start, end) of the file
  int64_t end = 0;
  // Content of each line, its line end excluded: [starts[k], ends[k]).
  std::vector<int64_t> starts, ends;
  int64_t lineCap = kNoCut; // bytes of a line shown at most
  bool openEnd = false;     // the last line has no line end in the index yet
  int64_t lines() const { return int64_t(starts.size()); }
  bool empty() const { return start >= end; }
};

// The lines lower .. lower + min(maxBlockCount, upper - lower) - 1 of the
// index; a window that reaches past the last line end takes the file up to
// fileSize. lineCap: kNoCut to choose the largest cap that keeps the window
// within maxWindowBytes (and no line beyond kMaxLineBytes), else that cap.
// Call under the index's LineIndexLock.
WindowPlan PlanWindow(const LineEnds& ends, int64_t lower, int64_t upper, int64_t maxBlockCount, int64_t fileSize,
                      int64_t lineCap = kNoCut, int64_t maxWindowBytes = kMaxWindowBytes);

// Bytes of a line of length bytes shown under cap: all of it, or a cut at
// the last character start at or before cap. head holds the line's first
// min(length, cap + 1) bytes.
int64_t ShownLength(const char* head, int64_t length, int64_t cap);

// UTF-16 units of UTF-8 bytes as the view decodes them (a zero byte shows
// as a space).
int64_t Utf16Units(const char* bytes, int64_t n);

// Reads ranges of a file by pread through one buffer; a range past the
// file's end comes back short.
class RangeReader {
public:
  explicit RangeReader(int fd) : m_Fd(fd) {}
  // Appends the bytes [from, from + n) that exist to out; false on a short read.
  bool read(int64_t from, int64_t n, std::string& out);

private:
  int m_Fd;
  std::string m_Buf;
  int64_t m_BufAt = 0;
};

struct WindowText {
  QString text;
  int64_t offset = 0; // first byte shown
  int64_t length = 0; // bytes from offset to the end of the last line shown
  int64_t lines = 0;
  bool cut = false;   // a line was cut
  bool shrunk = false; // the file ended before the window: its new end is shown
  bool opened = false;
};

// Reads and decodes the planned window of the file at path. A file that
// shrank under its index shows the lines that are left of the window, or,
// when none are, its new last lines.
WindowText ReadWindow(const QString& path, const WindowPlan& plan, int64_t maxBlockCount);

// Document positions of occurrences inside a planned window, as ReadWindow
// shows it. Ask in ascending order of offset.
class WindowPositions {
public:
  WindowPositions(int fd, const WindowPlan& plan) : m_Reader(fd), m_Plan(plan) {}
  // line: the occurrence's line, counted from 1. -1 when the view does not
  // show the offset (another line, or past a cut).
  int64_t positionOf(int64_t offset, int64_t line);

private:
  bool load(int64_t k);

  RangeReader m_Reader;
  const WindowPlan& m_Plan;
  int64_t m_Line = -1;      // the line whose bytes are loaded
  int64_t m_LineStart = 0;  // its document position
  int64_t m_Shown = 0;      // its bytes shown
  bool m_Cut = false;
  std::string m_Bytes;
};

} // namespace zynindex
