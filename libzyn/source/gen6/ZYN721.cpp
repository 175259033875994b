/*
 * Holds the table of daughter-board options and the small device operations that depend on it or
 * on the interleaving mode. ReadOptionFromDbEeprom copies the option text out of the EEPROM and
 * stores the matching code; SetInternalTriggerFrequency later looks up its base rate from that
 * same text. ResetAcquisitionState clears the text, so until the next read the catch-all row
 * applies. Channel masks and test-pattern codes are adjusted when channels are interleaved.
 */
#include "gen6/ZYN721.h"
#include "gen56/Gen5Log.h"
#include "gen6/ZYN721Bank.h"

#include "ZYNConstants.h"
#include "eeprom/EepromLayout.h"
#include "hwif/HWIF.h"

#include <cctype>
#include <cstring>
#include <new>

namespace {

constexpr unsigned kKqpInstances = 2;
constexpr unsigned kFirstDbsIp = 2;
constexpr unsigned kDbsInstances = 2;
constexpr unsigned kDbsCyclesPerAcc = 2048;
constexpr unsigned kDaughterboardEeprom = 0x53;
constexpr unsigned kMotherboardEeprom = 0x50;
char kBasicRevision[] = "0001";

// Daughter-board BASIC block fields (offsets into the copied block).
constexpr unsigned kOptionBlockBytes = 120;
// With a 120-byte copy, the option text can occupy bytes 100 to 119, so at most 20 characters.
constexpr unsigned kOptionAt = 100;
constexpr unsigned kPartNumberAt = 34;
constexpr unsigned kPartNumberLength = 16;

// Tested in order; the empty prefix matches everything. Codes 1-3 form one
// clock group, code 5 another, the rest a third.
constexpr Zyn721Option kOptions[] = {
    {"-X", 2, 2, 360, 0, true, 1000000000ull, true, {kDividersGroupOld, kDividersGroupNew}, {2, 3}, 1, 0, 2, false},
    {"-3G", 3, 1, 360, 0, false, 1800000000ull, true, {kDividersGroupOld, kDividersGroupNew}, {2, 3}, 1, 0, 2, false},
    {"-BW1", 4, 4, 400, 3, false, 1000000000ull, false, {kDividersOtherOld, kDividersOtherNew}, {3, 4}, 2, 1, 0xFF,
     false},
    {"-BW", 3, 3, 360, 3, false, 1000000000ull, true, {kDividersGroupOld, kDividersGroupNew}, {2, 3}, 1, 0, 2, false},
    {"-4G", 3, 5, 400, 0, false, 2000000000ull, false, {kDividersCode5, kDividersCode5}, {3, 3}, 1, 0, 0xFF, true},
    {"", 0, 0, 400, 0, false, 1000000000ull, false, {kDividersOtherOld, kDividersOtherNew}, {3, 4}, 2, 1, 0xFF,
     false},
};
// The catch-all must stay the last row: this index relies on it, and the prefix search would never
// get past it.
constexpr size_t kEmptyOption = sizeof kOptions / sizeof kOptions[0] - 1;

// Test-pattern codes by mode; interleaving adds one to the non-zero codes.
struct PatternCode {
  int mode;
  unsigned code;
};
constexpr PatternCode kPatterns[] = {{0, 0}, {2, 1}, {3, 25}, {4, 9}};

} // namespace

// The first matching row wins, which is why "-BW1" stands before "-BW": the other way round,
// "-BW1" would resolve to code 3 instead of 4. A null text skips every comparison and gets the
// last row.
const Zyn721Option& ZYN721::OptionFor(char const* text) {
  for (const auto& row : kOptions)
    if (text != nullptr && std::strncmp(text, row.prefix, row.prefix_length) == 0)
      return row;
  return kOptions[kEmptyOption];
}

const Zyn721Option& ZYN721::OptionOf(unsigned code) {
  for (const auto& row : kOptions)
    if (row.code == code)
      return row;
  return kOptions[kEmptyOption];
}

ZYN721::ZYN721(HWIF* hwif) : ZYNV6(rb_zyn721, hwif) {
  m_db_eeprom_address = kDaughterboardEeprom;
  m_mb_eeprom_address = kMotherboardEeprom;
  m_kqp_instances = kKqpInstances;
  m_first_dbs_ip = kFirstDbsIp;
  m_dbs_instances = kDbsInstances;
  m_default_reset_value = 7;
}

// EndReads runs first, while the work buffers still exist.
ZYN721::~ZYN721() {
  EndReads();
  for (auto*& buffer : m_work) {
    delete[] buffer;
    buffer = nullptr;
  }
}

// Uses the EEPROM address set by the constructor. Work buffers that already exist are kept with
// their contents; a failed allocation leaves a null pointer, which the next call tries again.
void ZYN721::ResetAcquisitionState() {
  m_words_per_cycle = 1;
  m_dram_start = 0;
  m_dram_end = 0xFFFFFF;
  m_transfer_word_bits = 512;
  m_dram_word_bits = 128;
  m_output_width = 2;
  m_last_record = -1;
  m_page_count = 0;
  m_multirecord_mode = 0;
  m_stream_buffer = nullptr;
  m_data_pointer = nullptr;
  m_last_status = 0;
  m_gen5_eeprom_address = m_db_eeprom_address;
  m_ip_poll_limit = 0;
  // Code 0 agrees with the empty text below, since OptionFor gives an empty string the last row,
  // whose code is 0.
  m_option_code = 0;
  m_option_text[0] = 0;
  m_ts_header_factor = 1;
  m_ts_record_bytes = 0;
  m_ts_mask = 0;
  for (auto*& buffer : m_work)
    if (buffer == nullptr)
      buffer = new (std::nothrow) uint8_t[kWorkBufferBytes]();
}

// The whole name must match, so a longer name that merely starts the same is refused.
bool ZYN721::Product(char const* name) const { return std::strcmp(m_board_product_name, name) == 0; }

// ---- Options and variants ----

int ZYN721::ReadOptionFromDbEeprom() {
  uint8_t block[kOptionBlockBytes] = {};
  const unsigned n =
      CopyEEPROMBlock(zyn::eeprom::kTagBasic, kBasicRevision, kOptionBlockBytes, block, m_db_eeprom_address);
  // Only the bytes the block holds: a short block gives a short (or empty) text.
  const unsigned end = n < kOptionBlockBytes ? n : kOptionBlockBytes;
  // Leading white space is skipped and a zero byte ends the text: two spaces, "-BW1" and a zero
  // store "-BW1" and code 4. If the block ends before byte 100, neither loop runs and the text is
  // empty.
  unsigned at = kOptionAt;
  while (at < end && std::isspace(block[at]))
    ++at;
  unsigned length = 0;
  while (at + length < end && block[at + length] != 0 && length < sizeof m_option_text - 1)
    ++length;
  if (length > 0)
    std::memcpy(m_option_text, block + at, length);
  m_option_text[length] = 0;
  m_option_code = OptionFor(m_option_text).code;
  G56_LOG(kLogInfo, "Read out daughterboard options: %s\n", m_option_text);
  return int(n);
}

int ZYN721::HasAdjustableInputRange() { return Product("ZYN721DC") ? 1 : 0; }
int ZYN721::HasActiveGainCompensation() { return Product("ZYN721DC") ? 1 : 0; }

int ZYN721::HasAdjustableBias() {
  uint8_t block[zyn::gen5::kBasicMaxLength] = {};
  const unsigned n = CopyEEPROMBlock(zyn::eeprom::kTagBasic, kBasicRevision, zyn::gen5::kBasicMaxLength, block,
                                     m_db_eeprom_address);
  // This check also covers the read of part[10] below, as the whole 16-byte part number must be
  // present.
  if (n < kPartNumberAt + kPartNumberLength)
    return 0;
  char const* part = reinterpret_cast<char const*>(block + kPartNumberAt);
  // Accepts part numbers starting with 106-000-080 or 106-000-085; whatever follows is ignored.
  return std::strncmp(part, "106-000-08", 10) == 0 && (part[10] == '0' || part[10] == '5') ? 1 : 0;
}

// ---- Small operations ----

unsigned int ZYN721::AdaptChannelsMaskToInterleavingMode(unsigned int mask) {
  // Interleaving joins channels in pairs, so selecting one selects its partner: mask 1 becomes 3,
  // 4 becomes 12 and 5 becomes 15. Bits above the lowest four pass through unchanged.
  if (!Interleaved())
    return mask;
  if (mask & 3u)
    mask |= 3u;
  if (mask & 12u)
    mask |= 12u;
  return mask;
}

int ZYN721::SendLevelTriggerSetup(int* level, int* edge, int* reset, unsigned int mask) {
  return SendLevelTriggerLayout(level, edge, reset, mask);
}

int ZYN721::GetDBSCyclesPerAcc(unsigned int* cycles) {
  if (cycles == nullptr)
    return 0;
  *cycles = kDbsCyclesPerAcc;
  return 1;
}

// Mode 3 writes 25, or 26 when interleaved, while mode 0 writes 0 in both cases. A mode without a
// row, such as 1, returns 0 and leaves the register untouched.
int ZYN721::SetTestPatternMode(int mode) {
  for (const auto& p : kPatterns)
    if (p.mode == mode) {
      const unsigned code = p.code == 0 ? 0 : p.code + (Interleaved() ? 1 : 0);
      return WriteField("TEST_PATTERN_ADDR", 0, 5, code);
    }
  return 0;
}

int ZYN721::SetInternalTriggerFrequency(unsigned int hz) {
  // The product is formed in 64 bits so that the range check sees the true value; the highest rate
  // to pass is 536870911 Hz.
  const uint64_t eightfold = uint64_t(hz) * 8;
  // No period for 0 Hz, nor for a rate whose eightfold the divider cannot take.
  if (hz == 0 || eightfold > 0xFFFFFFFFull)
    return 0;
  // A base rate of 1000000000 and 1000 Hz give 1000000000 / 8000 = 125000. The division truncates,
  // so the resulting rate can differ slightly from the one requested.
  const uint64_t period = OptionFor(m_option_text).trigger_base_hz / eightfold;
  return SetInternalTriggerPeriod(unsigned(period));
}

// Defines a member that reports the unsupported-function error and returns 0. The parentheses of
// the parameter list keep its commas from splitting the macro argument.
#define ZYN721_NOT_AVAILABLE(signature)                                                                          \
  int ZYN721::signature {                                                                                        \
    G56_ERROR(ERROR_CODE_FUNCTION_NOT_SUPPORTED_BY_DEVICE);                                                      \
    return 0;                                                                                                    \
  }
ZYN721_NOT_AVAILABLE(EnablePXIeTriggers(unsigned int, unsigned int))
ZYN721_NOT_AVAILABLE(EnablePXIeTrigout(unsigned int, unsigned int))
ZYN721_NOT_AVAILABLE(PXIeSoftwareTrigger())
ZYN721_NOT_AVAILABLE(SetPXIeTrigDirection(unsigned int, unsigned int))
ZYN721_NOT_AVAILABLE(WriteSTARBDelay(unsigned int, unsigned int))
#undef ZYN721_NOT_AVAILABLE
