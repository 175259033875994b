// What every EEPROM block class shares: the lookup of its block, reads at
// block offsets that never leave the block, and the parse messages.
#pragma once

#include "eeprom/EepromLayout.h"
#include "eeprom/HWMod_EEPROM.h"

#include <cmath>
#include <cstdint>

class ZYNTraceLogger;

// Reads fields at block offsets. A field that does not lie whole within
// the block, or whose read fails, reads as 0 and makes the reader fail, so a
// parser reads on and checks Ok() once.
class EEBlockReader {
public:
  EEBlockReader(HWMod_EEPROM* eeprom, unsigned int offset, unsigned int length)
      : m_eeprom(eeprom), m_offset(offset), m_length(length) {}
  EEBlockReader(const unsigned char* block, unsigned int length) : m_block(block), m_length(length) {}

  uint8_t U8(unsigned int at);
  uint16_t U16(unsigned int at);
  int16_t S16(unsigned int at) { return static_cast<int16_t>(U16(at)); }
  uint32_t U32(unsigned int at);
  float F32(unsigned int at);
  // A NUL-padded text field of width bytes into out (width bytes): at most
  // width - 1 characters, always terminated.
  void Str(unsigned int at, unsigned int width, char* out);
  // Whether size bytes from at lie within the block; checks a count before
  // it sizes anything.
  bool Has(uint64_t at, uint64_t size) const { return at + size <= m_length; }
  bool Ok() const { return m_ok; }
  unsigned int Length() const { return m_length; }
  void Fail() { m_ok = false; }

private:
  bool Bytes(unsigned int at, unsigned int n, uint8_t* out);

  HWMod_EEPROM* m_eeprom = nullptr;
  const unsigned char* m_block = nullptr;
  unsigned int m_offset = 0;
  unsigned int m_length;
  bool m_ok = true;
};

namespace eeblock {

// The block's reader through FindBlock; false when the block is absent.
bool Find(HWMod_EEPROM* eeprom, const char* tag, EEBlockReader& reader, unsigned int& revision);
// The same through GetBlockPointer (reads from the cached block bytes).
bool Pointer(HWMod_EEPROM* eeprom, const char* tag, EEBlockReader& reader, unsigned int& revision);

void LogParsed(ZYNTraceLogger* logger, const char* name);
// Errors carry the caller's function name and line.
void LogUnknownRevision(ZYNTraceLogger* logger, const char* name, unsigned int revision, int line,
                        const char* function = "Parse");
void LogFailed(ZYNTraceLogger* logger, const char* name, int line, const char* function = "Parse");
// A block too short for what its counts announce, or holding values that
// later code cannot use.
void LogDamaged(ZYNTraceLogger* logger, const char* name, unsigned int length, int line,
                const char* function = "Parse");
// A getter asked for an entry the block does not hold: n indexes of a, b, c.
void LogNoEntry(ZYNTraceLogger* logger, const char* name, const char* function, int line, int n, int a, int b = 0,
                int c = 0);

inline bool PositiveFinite(double v) { return std::isfinite(v) && v > 0; }

} // namespace eeblock
