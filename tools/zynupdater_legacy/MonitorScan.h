// The bytes a trace monitor client sends, taken apart without any socket:
// the hello check, the split of deliveries into printable pieces and the
// stop-command matcher. The server and the fuzz target share them.
#pragma once

#include "ZYNMonitorProtocol.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace zynmon {

// A hello is valid only whole and with the link's tag.
struct HelloCheck {
  bool valid = false;
  zyn::monitor::Hello hello;
  std::string tag; // as received, up to its first NUL
};
HelloCheck CheckHello(const uint8_t* bytes, size_t count);

// Client text for the console: control bytes other than LF, CR and TAB
// would move the cursor or switch the terminal, and bytes from 0x80 on
// are C1 controls to some terminals and broken characters to others, so
// they show as \xNN.
std::string Escape(const char* text, size_t size);
// A hello text field ends at its NUL or at its field length.
std::string EscapeField(const char* field, size_t fieldSize);

// The 27-character client time stamp "[YYYY-MM-DDThh:mm:ss.mmmZ] " at the
// start of a piece.
constexpr size_t kStampSize = 27;
bool StartsWithStamp(const char* text, size_t size);

// Finds "RunCmd(" ... ");" byte by byte. Progress is kept between reads,
// so a command split over two segments is still recognised.
class CommandMatcher {
public:
  enum class Result { None, Stop, Unknown };
  Result Feed(uint8_t byte);
  void Reset();

  // Only a token of digits with the value 0 stops; anything else, an empty
  // argument list included, is unknown.
  static Result Classify(const std::string& arguments);

private:
  // A longer argument list is not a command: the match starts over.
  static constexpr size_t kMaxArguments = 256;
  size_t m_position = 0;
  bool m_in_arguments = false;
  std::string m_arguments;
};

// One client's receive buffer. Pieces end at NUL, LF or CR (the terminator
// belongs to the piece) or where the received bytes end; a delivery ends at
// its NUL and is acknowledged with every byte it took, over however many
// reads it came.
class ClientStream {
public:
  static constexpr size_t kBufferSize = 4096;

  struct Event {
    enum class Kind { None, Piece, Stop } kind = Kind::None;
    std::string piece;          // with its terminator
    bool ended_by_nul = false;  // the piece closed a delivery
    bool suppressed = false;    // a command was seen in this delivery
    int unknown_commands = 0;   // unknown commands completed in this piece
    uint64_t delivery_size = 0; // when ended_by_nul: the acknowledgement
  };

  // Room behind the unread bytes for the next read.
  uint8_t* Space();
  size_t SpaceSize() const { return kBufferSize - m_length; }
  void Added(size_t n) { m_length += n; }

  // The next piece of the buffered bytes; Kind::None when all are used.
  Event Next();
  bool Buffered() const { return m_start < m_length; }
  // A delivery has begun and not reached its NUL.
  bool MidDelivery() const { return m_delivery_size != 0 || Buffered(); }

private:
  uint8_t m_buffer[kBufferSize] = {};
  size_t m_start = 0; // first unread byte
  size_t m_length = 0;
  uint64_t m_delivery_size = 0;
  bool m_command_seen = false;
  CommandMatcher m_matcher;
};

} // namespace zynmon
