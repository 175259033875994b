#include "HexRecord.h"

namespace zynupdater {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Every field is read within the text: a record cut short or a character
// that is no hexadecimal digit makes it invalid.
bool ReadByte(const std::string& t, size_t* pos, uint8_t* out) {
  if (t.size() - *pos < 2)
    return false;
  const int hi = HexDigit(t[*pos]), lo = HexDigit(t[*pos + 1]);
  if (hi < 0 || lo < 0)
    return false;
  *out = uint8_t(hi << 4 | lo);
  *pos += 2;
  return true;
}

} // namespace

RecordStatus ReadHexRecord(const std::string& t, size_t* pos, HexRecord* r) {
  while (*pos < t.size() && IsBlank(t[*pos]))
    ++*pos;
  if (*pos >= t.size())
    return kRecordNone;
  ++*pos; // the start character
  uint8_t hi = 0, lo = 0;
  if (!ReadByte(t, pos, &r->count) || !ReadByte(t, pos, &hi) || !ReadByte(t, pos, &lo) || !ReadByte(t, pos, &r->type))
    return kRecordInvalid;
  r->address = uint16_t(hi << 8 | lo);
  unsigned sum = r->count + hi + lo + r->type;
  for (unsigned i = 0; i < r->count; ++i) {
    if (!ReadByte(t, pos, &r->data[i]))
      return kRecordInvalid;
    sum += r->data[i];
  }
  uint8_t checksum = 0;
  if (!ReadByte(t, pos, &checksum))
    return kRecordInvalid;
  return uint8_t(-sum) == checksum ? kRecordOk : kRecordChecksum;
}

bool BaseOf(const HexRecord& r, uint64_t* base) {
  if ((r.type != 2 && r.type != 4) || r.count != 2)
    return false;
  const uint64_t value = uint64_t(r.data[0]) << 8 | r.data[1];
  *base = r.type == 2 ? value * 16 : value << 16;
  return true;
}

void FpgaIdSearch::Feed(const uint8_t* data, unsigned count) {
  static const uint8_t kSync[4] = {0x30, 0x01, 0x80, 0x01};
  for (unsigned i = 0; i < count && !m_found; ++i) {
    if (m_state < 4) {
      m_state = data[i] == kSync[m_state] ? m_state + 1 : 0;
    } else {
      m_id = m_id << 8 | data[i];
      if (++m_state == 8)
        m_found = true;
    }
  }
}

} // namespace zynupdater
