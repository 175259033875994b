/*
 * Splits the monitor's byte stream into text lines and RunCmd commands for a sink. Scan walks the
 * bytes, collects what stands between the prefix and the terminator, and passes each line to
 * Segment, which decides what is shown. The match state lives in members, so a command may be
 * spread over several calls; a zero byte ends the piece and resets it all.
 */
#include "MonitorStream.h"

#include <cstring>

namespace zynmon {
namespace {
constexpr char kPrefix[] = "RunCmd(";
constexpr size_t kPrefixSize = sizeof kPrefix - 1;
constexpr char kTerminator[] = ");";
constexpr size_t kTerminatorSize = sizeof kTerminator - 1;
} // namespace

void MonitorStream::Reset() {
  m_PieceSize = 0;
  m_Match = 0;
  m_CommandMode = false;
  m_CommandSeen = false;
  m_CommandTooLong = false;
  m_Command.clear();
}

// The size test must come first, as the fixed positions are read without further checks. Only the
// punctuation is compared.
bool MonitorStream::IsClientStamp(const char* t, size_t size) {
  return size >= kStampSize && t[0] == '[' && t[5] == '-' && t[8] == '-' && t[11] == 'T' && t[14] == ':' &&
         t[17] == ':' && t[20] == '.' && t[24] == 'Z' && t[25] == ']' && t[26] == ' ';
}

void MonitorStream::Segment(const char* begin, const char* end, StreamSink& sink) {
  const size_t size = static_cast<size_t>(end - begin);
  const bool endsInNul = size > 0 && end[-1] == '\0';
  if (size <= 1 && endsInNul) {
    sink.Hidden();
    return;
  }
  if (begin[0] == '\0')
    ++begin;
  char stamp[kStampSize + 1];
  const char* cut = nullptr;
  if (m_CutStamps && IsClientStamp(begin, static_cast<size_t>(end - begin))) {
    std::memcpy(stamp, begin, kStampSize);
    stamp[kStampSize] = '\0';
    // Points into this call's stack, so the sink may use the stamp only during Text().
    cut = stamp;
    begin += kStampSize;
  }
  // From the line that completes a prefix up to the next zero byte, no text is shown.
  if (m_CommandSeen)
    return;
  const char* textEnd = static_cast<const char*>(std::memchr(begin, '\0', static_cast<size_t>(end - begin)));
  if (textEnd == nullptr)
    textEnd = end;
  const size_t segmentSize = static_cast<size_t>(end - begin);
  const char last = end > begin ? end[-1] : '\0';
  sink.Text(begin, static_cast<size_t>(textEnd - begin), segmentSize <= 1, last == '\n' || last == '\r', cut);
}

// Returns the bytes consumed. It stops after a zero byte with pieceSize set, counting bytes of
// earlier calls too; otherwise it takes all of data and pieceSize stays 0.
size_t MonitorStream::Scan(const char* data, size_t size, StreamSink& sink, uint64_t* pieceSize) {
  *pieceSize = 0;
  size_t segmentStart = 0;
  for (size_t i = 0; i < size; ++i) {
    const char c = data[i];
    ++m_PieceSize;
    if (m_CommandMode) {
      if (!m_CommandTooLong) {
        // The terminator is collected as well and cut off later, so a command of exactly
        // kMaxCommandSize bytes still fits. "RunCmd(1, A);" yields "1, A".
        if (m_Command.size() < kMaxCommandSize + kTerminatorSize)
          m_Command.push_back(c);
        else
          m_CommandTooLong = true;
      }
      if (c == kTerminator[m_Match]) {
        if (++m_Match == kTerminatorSize) {
          m_Match = 0;
          m_CommandMode = false;
          if (m_CommandTooLong) {
            sink.CommandTooLong();
          } else {
            m_Command.resize(m_Command.size() - kTerminatorSize);
            sink.Command(m_Command);
          }
          m_Command.clear();
          m_CommandTooLong = false;
        }
      } else {
        m_Match = 0;
      }
    } else if (c == kPrefix[m_Match]) {
      if (++m_Match == kPrefixSize) {
        m_Match = 0;
        m_CommandMode = true;
        m_CommandSeen = true;
        m_Command.clear();
      }
    } else {
      m_Match = 0;
    }
    // The end of the data also ends a segment, so an unfinished line is passed on at once.
    if (c == '\n' || c == '\0' || i + 1 == size) {
      Segment(data + segmentStart, data + i + 1, sink);
      segmentStart = i + 1;
      if (c == '\0') {
        *pieceSize = m_PieceSize;
        Reset();
        return i + 1;
      }
    }
  }
  return size;
}

} // namespace zynmon
