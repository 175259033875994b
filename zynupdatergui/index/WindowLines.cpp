/*
 * Turns a range of lines, given by an index of line ends, into text for display, and maps file
 * offsets back to positions in that text. PlanWindow works out byte ranges and a length cap from
 * the index alone; ReadWindow then reads those ranges through a RangeReader and joins them, or
 * shows the file's tail when the file no longer reaches the window. WindowPositions walks the same
 * lines again, so its results fit the text only if both were given the same plan.
 */
#include "WindowLines.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace zynindex {

namespace {

constexpr int64_t kReadBlock = 64 * 1024;

// The largest cap c with sum(min(length, c)) <= budget, no larger than
// kMaxLineBytes when a line is longer than that.
int64_t ChooseCap(std::vector<int64_t> lengths, int64_t budget) {
  std::sort(lengths.begin(), lengths.end());
  const int64_t n = int64_t(lengths.size());
  int64_t cap = kNoCut;
  int64_t below = 0; // bytes of the lines shorter than the cap tried
  for (int64_t i = 0; i < n; ++i) {
    // What the shorter lines leave of the budget is shared evenly among the rest. With lengths 10,
    // 50, 100 and a budget of 100, the share of 33 covers the 10, then 90 / 2 = 45 is less than
    // 50, so the cap is 45 and 10 + 45 + 45 uses up the budget.
    const int64_t c = (budget - below) / (n - i);
    if (c < lengths[size_t(i)]) {
      cap = std::max<int64_t>(c, 1);
      break;
    }
    below += lengths[size_t(i)];
  }
  if (n > 0 && lengths.back() > kMaxLineBytes)
    cap = std::min(cap, kMaxLineBytes);
  return cap;
}

void AppendLine(QString& text, std::string& bytes, int64_t shown, bool cut) {
  // One byte replaces one byte, in the caller's buffer, so lengths and offsets stay valid.
  std::replace(bytes.begin(), bytes.begin() + shown, '\0', ' ');
  text += QString::fromUtf8(bytes.data(), int(shown));
  if (cut)
    text += QChar(kCutMark);
}

// The file's last lines when its window is gone: at most maxBlockCount of
// them from its last kMaxWindowBytes.
void ReadTail(RangeReader& reader, int64_t size, int64_t maxBlockCount, WindowText& w) {
  const int64_t from = std::max<int64_t>(0, size - kMaxWindowBytes);
  std::string bytes;
  reader.read(from, size - from, bytes);
  std::vector<std::pair<size_t, size_t>> lines; // start, length
  size_t at = 0;
  // Goes one step past the last byte so that the text after the final line end is recorded too,
  // even if it is empty.
  for (size_t i = 0; i <= bytes.size(); ++i) {
    if (i < bytes.size() && bytes[i] != '\n' && bytes[i] != '\r')
      continue;
    lines.emplace_back(at, i - at);
    if (i + 1 < bytes.size() && bytes[i] == '\r' && bytes[i + 1] == '\n')
      ++i;
    at = i + 1;
  }
  size_t first = from > 0 && lines.size() > 1 ? 1 : 0; // a cut first line is not shown
  if (int64_t(lines.size() - first) > maxBlockCount)
    first = lines.size() - size_t(std::max<int64_t>(maxBlockCount, 0));
  w.offset = from + int64_t(first < lines.size() ? lines[first].first : bytes.size());
  w.length = size - w.offset;
  for (size_t k = first; k < lines.size(); ++k) {
    // Keeps one byte beyond the limit because ShownLength looks at the byte just after the cut.
    std::string line = bytes.substr(lines[k].first, std::min<size_t>(lines[k].second, kMaxLineBytes + 1));
    const int64_t shown = ShownLength(line.data(), int64_t(lines[k].second), kMaxLineBytes);
    const bool cut = shown < int64_t(lines[k].second);
    w.cut = w.cut || cut;
    AppendLine(w.text, line, shown, cut);
    if (k + 1 < lines.size())
      w.text += QLatin1Char('\n');
    ++w.lines;
  }
}

} // namespace

WindowPlan PlanWindow(const LineEnds& ends, int64_t lower, int64_t upper, int64_t maxBlockCount, int64_t fileSize,
                      int64_t lineCap, int64_t maxWindowBytes) {
  WindowPlan plan;
  const int64_t entries = ends.size();
  lower = std::max<int64_t>(lower, 0);
  const int64_t n = std::max<int64_t>(0, std::min(maxBlockCount, upper - lower));
  plan.lower = lower;
  // For k above 0, ends[k] is where the line before line k ends. With "abcd\nefgh\nij", ends[1] is
  // 4 and ends[2] is 9, so lower 1 and upper 2 give the range 5 to 9.
  plan.start = lower == 0 ? ends[0] : lower < entries ? ends[lower] + 1 : fileSize;
  const int64_t e = lower + n;
  plan.end = e < entries ? ends[e] : fileSize;
  if (plan.start >= plan.end) {
    plan.end = plan.start;
    return plan;
  }
  const int64_t last = std::min(e, entries) - 1; // lines lower .. last, and an open one past the index
  for (int64_t k = lower; k <= last; ++k) {
    const int64_t s = k == 0 ? 0 : ends[k] + 1;
    int64_t t;
    if (k + 1 < entries) {
      t = ends[k + 1];
      // The count grows between two entries when the line end in between has a carriage return as
      // well.
      if (ends.crCount(k + 1) > ends.crCount(k))
        --t; // the carriage return of a two-byte line end
    } else {
      // The last indexed line has no entry for its end, so it runs to the end of the file.
      t = fileSize;
      plan.openEnd = true;
    }
    plan.starts.push_back(s);
    plan.ends.push_back(std::max(s, t));
  }
  // A given cap is used as it is, but at least 1; kNoCut asks for one that fits maxWindowBytes.
  if (lineCap != kNoCut) {
    plan.lineCap = std::max<int64_t>(lineCap, 1);
  } else {
    std::vector<int64_t> lengths(plan.starts.size());
    for (size_t k = 0; k < lengths.size(); ++k)
      lengths[k] = plan.ends[k] - plan.starts[k];
    plan.lineCap = ChooseCap(std::move(lengths), maxWindowBytes);
  }
  return plan;
}

// Steps back from the cap to the start of a UTF-8 character so that none is split. The bytes 61 C3
// A9 with cap 2 give 1, as A9 continues C3. When length exceeds cap, head must hold cap + 1 bytes.
int64_t ShownLength(const char* head, int64_t length, int64_t cap) {
  if (length <= cap)
    return length;
  int64_t k = cap;
  while (k > 0 && (static_cast<unsigned char>(head[k]) & 0xC0) == 0x80)
    --k;
  return k;
}

// Counts lead bytes and skips continuation bytes; a four-byte character takes a surrogate pair,
// hence 2.
int64_t Utf16Units(const char* bytes, int64_t n) {
  int64_t units = 0;
  for (int64_t i = 0; i < n; ++i) {
    const unsigned char b = static_cast<unsigned char>(bytes[i]);
    if ((b & 0xC0) != 0x80)
      units += (b & 0xF8) == 0xF0 ? 2 : 1;
  }
  return units;
}

// Appends to out and returns false if the range could not be filled; out then keeps what was read.
// Small ranges refill m_Buf and are copied from it on the next pass, so neighbouring short lines
// share one pread.
bool RangeReader::read(int64_t from, int64_t n, std::string& out) {
  while (n > 0) {
    const int64_t bufEnd = m_BufAt + int64_t(m_Buf.size());
    if (from >= m_BufAt && from < bufEnd) {
      const int64_t k = std::min(n, bufEnd - from);
      out.append(m_Buf, size_t(from - m_BufAt), size_t(k));
      from += k;
      n -= k;
      continue;
    }
    // Large ranges go straight to the caller's string.
    const int64_t want = n >= kReadBlock ? n : kReadBlock;
    std::string& into = n >= kReadBlock ? out : m_Buf;
    const size_t base = n >= kReadBlock ? out.size() : 0;
    into.resize(base + size_t(want));
    int64_t got = 0;
    while (got < want) {
      const ssize_t k = ::pread(m_Fd, &into[base + size_t(got)], size_t(want - got), off_t(from + got));
      if (k < 0 && errno == EINTR)
        continue;
      if (k <= 0)
        break;
      got += k;
    }
    into.resize(base + size_t(got));
    if (&into == &m_Buf) {
      m_BufAt = from;
      if (got == 0)
        return false;
    } else {
      return got == want;
    }
  }
  return true;
}

WindowText ReadWindow(const QString& path, const WindowPlan& plan, int64_t maxBlockCount) {
  WindowText w;
  w.offset = plan.start;
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return w;
  w.opened = true;
  struct stat st;
  const int64_t size = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : 0;
  RangeReader reader(fd);
  // Nothing of the window is left: the file shrank under its index.
  if ((!plan.empty() && size <= plan.start) || size < plan.start) {
    w.shrunk = true;
    ReadTail(reader, size, maxBlockCount, w);
    ::close(fd);
    return w;
  }
  std::string bytes;
  for (int64_t k = 0; k < plan.lines(); ++k) {
    const int64_t s = plan.starts[size_t(k)];
    int64_t length = plan.ends[size_t(k)] - s;
    // An empty line may start exactly at the end of the file; anything else there means the file
    // has shrunk.
    if (k > 0 && (s > size || (s == size && length > 0))) {
      w.shrunk = true;
      break;
    }
    bytes.clear();
    const int64_t want = plan.lineCap == kNoCut ? length : std::min(length, plan.lineCap + 1);
    reader.read(s, want, bytes);
    if (int64_t(bytes.size()) < want) {
      length = int64_t(bytes.size()); // the file ended inside the line
      w.shrunk = true;
    }
    int64_t shown = ShownLength(bytes.data(), length, plan.lineCap);
    const bool cut = shown < length;
    if (!cut && plan.openEnd && k + 1 == plan.lines() && shown > 0 && bytes[size_t(shown - 1)] == '\r')
      --shown; // the line end still coming
    if (k > 0)
      w.text += QLatin1Char('\n');
    AppendLine(w.text, bytes, shown, cut);
    w.cut = w.cut || cut;
    // Counts the line's full bytes, including those the cap hides.
    w.length = s + length - w.offset;
    ++w.lines;
    if (w.shrunk)
      break;
  }
  ::close(fd);
  return w;
}

bool WindowPositions::load(int64_t k) {
  const int64_t s = m_Plan.starts[size_t(k)];
  const int64_t length = m_Plan.ends[size_t(k)] - s;
  m_Bytes.clear();
  const int64_t want = m_Plan.lineCap == kNoCut ? length : std::min(length, m_Plan.lineCap + 1);
  m_Reader.read(s, want, m_Bytes);
  const int64_t got = int64_t(m_Bytes.size()) < want ? int64_t(m_Bytes.size()) : length;
  m_Shown = ShownLength(m_Bytes.data(), got, m_Plan.lineCap);
  m_Cut = m_Shown < got;
  return true;
}

// Lines must be asked for in ascending order, since the walk only goes forward; an earlier line
// gives -1. Offsets within the current line may come in any order.
int64_t WindowPositions::positionOf(int64_t offset, int64_t line) {
  const int64_t k = line - 1 - m_Plan.lower;
  if (k < 0 || k >= m_Plan.lines() || k < m_Line)
    return -1;
  if (m_Line < 0) {
    m_Line = 0;
    m_LineStart = 0;
    load(0);
  }
  while (m_Line < k) {
    // Adds the cut mark, if there is one, and the newline. An uncut first line "abc" puts the next
    // line at position 4, a cut one at 5.
    m_LineStart += Utf16Units(m_Bytes.data(), m_Shown) + (m_Cut ? 1 : 0) + 1;
    ++m_Line;
    load(m_Line);
  }
  const int64_t into = offset - m_Plan.starts[size_t(k)];
  // Offsets at the line end or in the hidden part have no position in the text.
  if (into < 0 || into >= m_Shown)
    return -1;
  return m_LineStart + Utf16Units(m_Bytes.data(), into);
}

} // namespace zynindex
