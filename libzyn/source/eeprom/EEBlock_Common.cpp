/*
 * Gives the block parsers bounds-checked reads and shared log messages. Find and Pointer set up a
 * reader, over the EEPROM or over a block in memory, and its typed reads all go through Bytes. The
 * first failure sticks in m_ok, so a parser can read many fields and check once at the end.
 */
#include "eeprom/EEBlock_Common.h"

#include "ZYNTraceLogger.h"

#include <cstring>

using namespace zyn::eeprom;

// A failed read fills out with zeros, so callers never see undefined bytes. After one failure all
// later reads fail too, even those within range.
bool EEBlockReader::Bytes(unsigned int at, unsigned int n, uint8_t* out) {
  if (!m_ok || !Has(at, n)) {
    m_ok = false;
    std::memset(out, 0, n);
    return false;
  }
  if (m_block) {
    std::memcpy(out, m_block + at, n);
    return true;
  }
  // Without a block in memory the bytes come singly from the EEPROM. A failure part-way also
  // clears the bytes already read.
  for (unsigned int i = 0; i < n; ++i) {
    if (!m_eeprom->ReadByte(m_offset + at + i, &out[i])) {
      m_ok = false;
      std::memset(out, 0, n);
      return false;
    }
  }
  return true;
}

uint8_t EEBlockReader::U8(unsigned int at) {
  uint8_t b = 0;
  Bytes(at, 1, &b);
  return b;
}

uint16_t EEBlockReader::U16(unsigned int at) {
  uint8_t b[2];
  Bytes(at, 2, b);
  return LoadU16(b);
}

uint32_t EEBlockReader::U32(unsigned int at) {
  uint8_t b[4];
  Bytes(at, 4, b);
  return LoadU32(b);
}

float EEBlockReader::F32(unsigned int at) {
  uint8_t b[4];
  Bytes(at, 4, b);
  return LoadF32(b);
}

// out must hold width bytes and width must be at least 1. The last byte is overwritten by the
// terminator, so a width of 16 keeps at most 15 characters.
void EEBlockReader::Str(unsigned int at, unsigned int width, char* out) {
  Bytes(at, width, reinterpret_cast<uint8_t*>(out));
  out[width - 1] = '\0';
}

namespace eeblock {

// On false the reader is unchanged; a null eeprom counts as not found.
bool Find(HWMod_EEPROM* eeprom, const char* tag, EEBlockReader& reader, unsigned int& revision) {
  unsigned int offset = 0, length = 0;
  if (!eeprom || eeprom->FindBlock(tag, &offset, &length, &revision) != 1)
    return false;
  reader = EEBlockReader(eeprom, offset, length);
  return true;
}

// Like Find, but the reader takes its bytes from memory, and a null block counts as not found.
bool Pointer(HWMod_EEPROM* eeprom, const char* tag, EEBlockReader& reader, unsigned int& revision) {
  unsigned char* block = nullptr;
  unsigned int length = 0;
  if (!eeprom || eeprom->GetBlockPointer(tag, &block, &length, &revision) != 1 || !block)
    return false;
  reader = EEBlockReader(block, length);
  return true;
}

void LogParsed(ZYNTraceLogger* logger, const char* name) {
  logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "Successfully parsed EEPROM %s block.\n", name);
}

void LogUnknownRevision(ZYNTraceLogger* logger, const char* name, unsigned int revision, int line,
                        const char* function) {
  logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, function, line, "Unknown %s block revision found: %d\n", name,
                           int(revision));
}

void LogFailed(ZYNTraceLogger* logger, const char* name, int line, const char* function) {
  logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, function, line, "Failed to parse EEPROM %s block.\n", name);
}

void LogDamaged(ZYNTraceLogger* logger, const char* name, unsigned int length, int line, const char* function) {
  logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, function, line,
                           "Damaged EEPROM %s block: its %u bytes do not hold valid contents.\n", name, length);
}

// n tells how many of a, b and c are meaningful; the others are not printed.
void LogNoEntry(ZYNTraceLogger* logger, const char* name, const char* function, int line, int n, int a, int b, int c) {
  if (n >= 3)
    logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, function, line, "No entry (%d, %d, %d) in the EEPROM %s block.\n",
                             a, b, c, name);
  else if (n == 2)
    logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, function, line, "No entry (%d, %d) in the EEPROM %s block.\n", a, b,
                             name);
  else
    logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, function, line, "No entry %d in the EEPROM %s block.\n", a, name);
}

} // namespace eeblock
