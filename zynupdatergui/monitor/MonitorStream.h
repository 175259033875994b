// The byte stream of one trace monitor client: pieces ended by a NUL, cut
// into console segments at line ends, with the RunCmd(...); commands taken
// out. Pure: no socket and no Qt, so the server and the fuzzer share it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zynmon {

constexpr size_t kStampSize = 27;
// A command longer than this (between "RunCmd(" and ");") is dropped.
constexpr size_t kMaxCommandSize = 4096;

class StreamSink {
public:
  virtual ~StreamSink() = default;
  // A segment to show. shortSegment: at most one byte long (its prompt has no
  // trailing blank). endsLine: its last byte is a line end. stamp: a client
  // time stamp cut from its start, or nullptr.
  virtual void Text(const char* text, size_t size, bool shortSegment, bool endsLine, const char* stamp) = 0;
  // A segment that is not shown; the client still printed last.
  virtual void Hidden() = 0;
  // The text between "RunCmd(" and ");".
  virtual void Command(const std::string& text) = 0;
  // A command that did not fit kMaxCommandSize.
  virtual void CommandTooLong() = 0;
};

class MonitorStream {
public:
  // cutStamps: the time-stamp flag; a client stamp at a segment start is cut
  // off and handed over apart.
  void SetCutStamps(bool cut) { m_CutStamps = cut; }
  void Reset();

  // Scans data[0, size) and stops right behind the first NUL. Returns the
  // bytes consumed. When a piece ended there, *pieceSize is its whole length,
  // NUL included, over every scan it took; else 0.
  size_t Scan(const char* data, size_t size, StreamSink& sink, uint64_t* pieceSize);

  // Bytes of the piece in progress so far.
  uint64_t PendingSize() const { return m_PieceSize; }
  bool InCommand() const { return m_CommandMode; }

  static bool IsClientStamp(const char* text, size_t size);

private:
  void Segment(const char* begin, const char* end, StreamSink& sink);

  bool m_CutStamps = false;
  uint64_t m_PieceSize = 0;
  size_t m_Match = 0;
  bool m_CommandMode = false;
  bool m_CommandSeen = false; // nothing more of this piece is shown
  bool m_CommandTooLong = false;
  std::string m_Command;
};

} // namespace zynmon
