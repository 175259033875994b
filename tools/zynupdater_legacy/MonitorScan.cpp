/*
 * Takes the bytes of a monitor client apart and keeps what must survive between two reads. A
 * reader gets room from ClientStream::Space, reports the bytes with Added and calls Next until it
 * gives Kind::None. Next feeds each byte to the CommandMatcher before it cuts the piece, so the
 * matcher's progress does not depend on where pieces end. CheckHello judges the handshake record,
 * and the escaping prepares client text for the console.
 */
#include "MonitorScan.h"

#include <cstdio>
#include <cstring>

namespace zynmon {

HelloCheck CheckHello(const uint8_t* bytes, size_t count) {
  HelloCheck c;
  // Zero-filled, so a short hello decodes with zeros in the fields that did not arrive; bytes
  // beyond the record are not copied but still fail the exact count below.
  uint8_t record[zyn::monitor::kHelloSize] = {};
  std::memcpy(record, bytes, count < sizeof record ? count : sizeof record);
  c.hello = zyn::monitor::DecodeHello(record);
  c.tag.assign(c.hello.tag, strnlen(c.hello.tag, sizeof c.hello.tag));
  c.valid = count == zyn::monitor::kHelloSize && c.tag.size() == sizeof zyn::kMonitorValidationTag &&
            zyn::monitor::HasValidationTag(c.hello);
  return c;
}

std::string Escape(const char* text, size_t size) {
  std::string out;
  out.reserve(size);
  for (size_t i = 0; i < size; ++i) {
    // Where char is signed, byte 0x9B would otherwise widen to a negative int and not print as
    // \x9B.
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if ((b < 0x20 && b != '\n' && b != '\r' && b != '\t') || b >= 0x7F) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
    } else {
      out += static_cast<char>(b);
    }
  }
  return out;
}

std::string EscapeField(const char* field, size_t fieldSize) { return Escape(field, strnlen(field, fieldSize)); }

bool StartsWithStamp(const char* t, size_t size) {
  return size >= kStampSize && t[0] == '[' && t[5] == '-' && t[8] == '-' && t[11] == 'T' && t[14] == ':' &&
         t[17] == ':' && t[20] == '.' && t[24] == 'Z' && t[25] == ']' && t[26] == ' ';
}

namespace {
constexpr char kOpen[] = "RunCmd(";
constexpr char kClose[] = ");";
} // namespace

// The match resets on a byte that does not continue it, without testing
// whether that byte starts a new match.
CommandMatcher::Result CommandMatcher::Feed(uint8_t byte) {
  const char c = static_cast<char>(byte);
  if (!m_in_arguments) {
    if (c != kOpen[m_position]) {
      m_position = 0;
      return Result::None;
    }
    if (++m_position == sizeof kOpen - 1) {
      m_in_arguments = true;
      m_position = 0;
      m_arguments.clear();
    }
    return Result::None;
  }
  m_arguments += c;
  if (c != kClose[m_position]) {
    m_position = 0;
    if (m_arguments.size() > kMaxArguments)
      Reset();
    return Result::None;
  }
  if (++m_position < sizeof kClose - 1)
    return Result::None;
  // The close was collected with the arguments: "0);" is cut from three characters to "0".
  m_arguments.resize(m_arguments.size() - (sizeof kClose - 1));
  const Result r = Classify(m_arguments);
  Reset();
  return r;
}

void CommandMatcher::Reset() {
  m_position = 0;
  m_in_arguments = false;
  m_arguments.clear();
}

CommandMatcher::Result CommandMatcher::Classify(const std::string& arguments) {
  size_t i = arguments.find_first_not_of(' ');
  if (i == std::string::npos)
    return Result::Unknown;
  bool digits = false;
  bool zero = true;
  for (; i < arguments.size() && arguments[i] >= '0' && arguments[i] <= '9'; ++i) {
    digits = true;
    zero = zero && arguments[i] == '0';
  }
  // The token ends at a blank or at the comma before the next field.
  const bool tokenEnds = i == arguments.size() || arguments[i] == ' ' || arguments[i] == ',';
  // "0", " 00" and "0,5" stop; "10" has a non-zero digit, and in "0x" the token does not end after
  // the digits.
  return digits && zero && tokenEnds ? Result::Stop : Result::Unknown;
}

uint8_t* ClientStream::Space() {
  if (m_start != 0) {
    std::memmove(m_buffer, m_buffer + m_start, m_length - m_start);
    m_length -= m_start;
    m_start = 0;
  }
  return m_buffer + m_length;
}

ClientStream::Event ClientStream::Next() {
  Event ev;
  if (m_start >= m_length)
    return ev;
  size_t i = m_start;
  for (; i < m_length; ++i) {
    const uint8_t b = m_buffer[i];
    switch (m_matcher.Feed(b)) {
    case CommandMatcher::Result::Stop:
      // m_start stays where it was, so text that precedes the command in this piece is not handed
      // out.
      ev.kind = Event::Kind::Stop;
      return ev;
    case CommandMatcher::Result::Unknown:
      ++ev.unknown_commands;
      // Stays set until the NUL, so the rest of the delivery is suppressed too; pieces handed out
      // earlier are not.
      m_command_seen = true;
      break;
    case CommandMatcher::Result::None:
      break;
    }
    if (b == 0 || b == '\n' || b == '\r')
      break;
  }
  const bool terminated = i < m_length;
  const size_t end = terminated ? i + 1 : m_length;
  ev.kind = Event::Kind::Piece;
  ev.piece.assign(reinterpret_cast<const char*>(m_buffer + m_start), end - m_start);
  ev.suppressed = m_command_seen;
  // Counted per piece: "ab\n" and "cd" with its NUL add up to an acknowledgement of 6.
  m_delivery_size += end - m_start;
  m_start = end;
  if (m_start == m_length)
    m_start = m_length = 0;
  if (terminated && ev.piece.back() == '\0') {
    ev.ended_by_nul = true;
    ev.delivery_size = m_delivery_size;
    m_delivery_size = 0;
    m_command_seen = false;
  }
  return ev;
}

} // namespace zynmon
