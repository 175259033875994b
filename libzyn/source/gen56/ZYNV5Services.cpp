// What the Gen5 boards share beyond booting: identity, user-logic windows,
// the clock chip, the stream parsers and the Gen5 record header.
#include "ZYNV5.h"

#include "ZYNClock.h"
#include "eeprom/EepromLayout.h"
#include "gen56/Gen5Log.h"
#include "gen56/ProcessorCommand.h"
#include "hwif/HWIF.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {
constexpr unsigned int kClockBusCommand = 23;
constexpr unsigned int kClockBusStatus = 24;
constexpr unsigned int kTriggerInformation = 82;
constexpr unsigned int kClockBusDone = 1u << 16;
constexpr int kClockBusPolls = 100;
constexpr unsigned int kFanControlRevision = 14742;
constexpr unsigned int kRecordsCollectedRevision = 16827;
constexpr unsigned int kClockModeRevision = 1562;
constexpr unsigned int kUserAlgoWrite = 0x20;
constexpr unsigned int kUserAlgoRead = 0x30;
constexpr uint32_t kBasicLength = 332;
constexpr uint32_t kOptionOffset = 100;
constexpr uint32_t kProductNameOffset = 18;
char kBasicFormat[] = "0001";
constexpr int kDividerAttempts = 5;
constexpr unsigned int kClockCommand = 110;

unsigned int CeilDiv(unsigned int a, unsigned int b) { return b == 0 ? 0 : (a + b - 1) / b; }
} // namespace

int ZYNV5::GetFPGATempGrade(unsigned int, char* grade) {
  if (grade == nullptr)
    return 0;
  *grade = 'C';
  return 1;
}

int ZYNV5::GetFPGASpeedGrade(unsigned int, unsigned int*) { return 0; }

int ZYNV5::GetFPGApart(unsigned int fpga, char* part) {
  if (part == nullptr)
    return 0;
  if (fpga == 1) {
    std::strcpy(part, "SX50T");
    return 1;
  }
  uint8_t block[kBasicLength] = {};
  const unsigned int n =
      CopyEEPROMBlock(zyn::eeprom::kTagBasic, kBasicFormat, kBasicLength, block, m_gen5_eeprom_address);
  if (n == 0)
    return 0;
  char option[32] = {};
  if (n > kOptionOffset)
    std::memcpy(option, block + kOptionOffset, std::min<unsigned>(31, n - kOptionOffset));
  std::strcpy(part, std::strstr(option, "-SX50T") != nullptr ? "SX50T" : "LX30T");
  return 1;
}

int ZYNV5::GetOverflow() { return m_overflow; }

int ZYNV5::GetPllFreqDivider() { return int(m_pll_divider); }

void* ZYNV5::GetMultiRecordHeader() { return m_record_header; }

int ZYNV5::GetExternalClockReferenceStatus(unsigned int* present) {
  if (present == nullptr)
    return 0;
  *present = (unsigned(ReadNamed("GPIO_I_ADDR")) >> 20) & 1;
  return 1;
}

int ZYNV5::GetTriggerInformation() {
  if (m_multirecord_mode != 0 && m_record_header != nullptr) {
    uint32_t h[8];
    std::memcpy(h, m_record_header, sizeof h);
    return int(h[2]);
  }
  return ReadRegister(kTriggerInformation);
}

int ZYNV5::GetAcquiredRecords() {
  if (m_com_fpga_revision <= kRecordsCollectedRevision)
    return ZYNGen5_6::GetAcquiredRecords();
  m_acquired_records = unsigned(ReadNamed("RECORDS_COLLECTED_ADDR"));
  return int(m_acquired_records);
}

int ZYNV5::USBReConnect() { return m_hwif == nullptr ? 0 : m_hwif->ReConnect(6.0); }

int ZYNV5::SetFanControl(unsigned int value) {
  if (m_com_fpga_revision < kFanControlRevision) {
    G56_ERROR(ERROR_CODE_FUNCTION_NOT_SUPPORTED_BY_DEVICE);
    return 0;
  }
  return WriteNamed("FAN_CONTROL_ADDR", 0, value);
}

int ZYNV5::SetTestPatternMode(int mode) {
  if (mode < 0 || mode > 7)
    return 0;
  return WriteNamed("TEST_PATTERN_ADDR", ~7u, unsigned(mode));
}

int ZYNV5::SetTestPatternConstant(int value) { return WriteNamed("TEST_PATTERN_ADDR", 0xFFFFu, unsigned(value) << 16); }

int ZYNV5::SetExternalTriggerDelay(unsigned char delay) {
  unsigned int value = delay;
  if (delay > 62) {
    G56_ERROR(ERROR_CODE_DELAY_COMPENSATION_NOT_IN_RANGE);
    return 0;
  }
  if (delay > 31)
    value = ((delay - 31u) << 5) + 31u;
  return WriteNamed("TRIGGER_DELAY_ADDR", 0, value);
}

int ZYNV5::SendLongProcessorCommand(unsigned int cmd, unsigned int a, unsigned int b, unsigned int c) {
  G56_LOG(kLogWarning, "This function is deprecated. Consult API user guide for replacement.\n");
  return SendProcessorCommand(cmd, a, b, c);
}

int ZYNV5::Blink() {
  const unsigned int saved = unsigned(ReadNamed("GPIO_O_ADDR"));
  constexpr unsigned int kLed = 1u << 21;
  int ok = 1;
  for (int k = 0; k < 5; ++k) {
    ok &= WriteNamed("GPIO_O_ADDR", ~kLed, kLed) != 0;
    Pause(300);
    ok &= WriteNamed("GPIO_O_ADDR", ~kLed, 0) != 0;
    Pause(300);
  }
  ok &= WriteNamed("GPIO_O_ADDR", ~kLed, saved & kLed) != 0;
  return ok;
}

int ZYNV5::WriteUserRegister(int target, unsigned int reg, unsigned int keep_mask, unsigned int value,
                             unsigned int* readback) {
  if (target != 0 && target != 1) {
    G56_LOG(kLogError, "Only ul_target 0 or 1 is allowed on V5 products.");
    return 0;
  }
  m_last_command_failed = 0;
  if (target == 0) {
    WriteAlgoRegister(kUserAlgoWrite + reg, keep_mask, value);
    if (readback != nullptr)
      *readback = unsigned(ReadAlgoRegister(kUserAlgoWrite + reg));
    return m_last_command_failed == 0;
  }
  // A bank without the window's base name has no window: nothing is sent.
  unsigned int base = 0;
  if (!RegisterNameLookup("USERREG_WRITE_BASE_ADDR", &base, 1))
    return 0;
  WriteRegister(base + reg, keep_mask, value);
  const unsigned int back = unsigned(ReadRegister(base + reg));
  if (readback != nullptr)
    *readback = back;
  return m_last_command_failed == 0;
}

int ZYNV5::ReadUserRegister(int target, unsigned int reg, unsigned int* value) {
  if (value == nullptr)
    return 0;
  if (target != 0 && target != 1) {
    G56_LOG(kLogError, "Only ul_target 0 or 1 is allowed on V5 products.");
    return 0;
  }
  m_last_command_failed = 0;
  if (target == 0) {
    *value = unsigned(ReadAlgoRegister(kUserAlgoRead + reg));
    return m_last_command_failed == 0;
  }
  unsigned int base = 0;
  if (!RegisterNameLookup("USERREG_READ_BASE_ADDR", &base, 1))
    return 0;
  *value = unsigned(ReadRegister(base + reg));
  return m_last_command_failed == 0;
}

int ZYNV5::CheckProductName(char const* name) {
  m_board_product_name[0] = '\0';
  uint8_t block[kBasicLength] = {};
  const unsigned int n =
      CopyEEPROMBlock(zyn::eeprom::kTagBasic, kBasicFormat, kBasicLength, block, m_gen5_eeprom_address);
  // A failed parse leaves the product name empty rather than stale bytes.
  if (n <= kProductNameOffset)
    return 0;
  const unsigned int length = std::min<unsigned>(31, n - kProductNameOffset);
  std::memcpy(m_board_product_name, block + kProductNameOffset, length);
  m_board_product_name[length] = '\0';
  if (name == nullptr || std::strncmp(name, m_board_product_name, 6) != 0) {
    G56_LOG(kLogWarning, "Device pID does not match EEPROM product name. Incorrect firmware used?\n");
    return 0;
  }
  return 1;
}

// ---- Clock bus ----

bool ZYNV5::ClockBusPoll(unsigned int& word) {
  word = unsigned(ReadRegister(kClockBusStatus));
  for (int k = 0; k < kClockBusPolls && !(word & kClockBusDone); ++k) {
    Pause(1);
    word = unsigned(ReadRegister(kClockBusStatus));
  }
  return true;
}

bool ZYNV5::ClockBusRead(unsigned int& word) {
  bool ok = WriteRegister(kClockBusCommand, 0, 0x510000) != 0;
  ok = WriteRegister(kClockBusCommand, 0, 0x2510000) != 0 && ok;
  ClockBusPoll(word);
  ok = WriteRegister(kClockBusCommand, 0, 0x510000) != 0 && ok;
  word &= 0xFFFF;
  return ok;
}

bool ZYNV5::ClockBusWrite(unsigned int w) {
  unsigned int word = 0;
  bool ok = WriteRegister(kClockBusCommand, 0, 0x1D10000 + w) != 0;
  ok = WriteRegister(kClockBusCommand, 0, 0x3D10000 + w) != 0 && ok;
  ClockBusPoll(word);
  return WriteRegister(kClockBusCommand, 0, 0) != 0 && ok;
}

bool ZYNV5::ClockBusClose() {
  unsigned int word = 0;
  bool ok = WriteRegister(kClockBusCommand, 0, 0) != 0;
  ok = WriteRegister(kClockBusCommand, 0, 0x2000000) != 0 && ok;
  ClockBusPoll(word);
  return WriteRegister(kClockBusCommand, 0, 0) != 0 && ok;
}

int ZYNV5::SetClockFrequencyMode(int mode) {
  if (m_com_fpga_revision <= kClockModeRevision)
    return mode == 1 ? 1 : 0;
  if (mode != 0 && mode != 1)
    return 0;
  unsigned int word = 0;
  bool ok = ClockBusRead(word);
  if (int((word >> 3) & 1) == mode)
    return ok ? 1 : 0;
  const unsigned int next = (mode == 1 ? (word | 0xC) : (word & ~0xCu)) & 0xFFFF;
  if (ok)
    ok = ClockBusWrite(next);
  ok = ClockBusRead(word) && ok;
  ok = ClockBusClose() && ok;
  return ok && int((word >> 3) & 1) == mode ? 1 : 0;
}

int ZYNV5::SetPllFreqDivider(int divider) {
  if (divider < 2 || divider > 20)
    return 0;
  Pause(10);
  m_last_status = 0;
  const float x = float(divider - 2) / 2.0f;
  const unsigned int code = (unsigned(std::ceil(x)) << 4) | unsigned(std::floor(x));
  bool answered = false;
  for (int k = 0; k < kDividerAttempts && !answered; ++k) {
    m_pll_divider = unsigned(divider);
    ProcessorCommandPacket packet =
        zyn::gen5::ArgumentPacket(zyn::gen5::kWordArgumentLength, kClockCommand, (unsigned(m_clock_index) << 8) | code);
    if (!ExchangeUnlocked(packet))
      return 0;
    Pause(10);
    answered = m_last_status != 0;
  }
  if (!answered)
    return 0;
  int result = 1;
  if (m_clock_source == 0) {
    const float f = m_base_clock_mhz / float(divider) * 0.5f;
    result = SetClockFrequencyMode(f >= 120.0f ? 1 : 0);
  }
  Pause(10);
  return result;
}

// ---- Stream parsers ----

int ZYNV5::ParseStream(unsigned int words, int* source, int** channels) {
  const int nof = GetNofChannels();
  if (nof <= 0)
    return 1;
  if (source == nullptr || channels == nullptr)
    return 0;
  for (int c = 0; c < nof; ++c)
    if (channels[c] == nullptr)
      return 0;
  // Whole groups of four only: a partial group would reach past the count.
  const unsigned int groups = words / 4;
  const int type = GetZYNType();
  if (type == 318 || type == 326) {
    int* out = channels[0];
    for (unsigned int g = 0; g < groups; ++g) {
      const unsigned int k = 4 * g;
      const int a = source[k], b = source[k + 1], c = source[k + 2], d = source[k + 3];
      out[k] = a;
      out[k + 1] = c;
      out[k + 2] = b;
      out[k + 3] = d;
    }
  } else if (type == 517 || type == 509) {
    if (nof < 2)
      return 0;
    int* a = channels[0];
    int* b = channels[1];
    for (unsigned int g = 0; g < groups; ++g) {
      const unsigned int k = 4 * g;
      const int s0 = source[k], s1 = source[k + 1], s2 = source[k + 2], s3 = source[k + 3];
      a[2 * g] = s0;
      a[2 * g + 1] = s1;
      b[2 * g] = s2;
      b[2 * g + 1] = s3;
    }
  }
  return 1;
}

int ZYNV5::WaveformAveragingParseDataStream(unsigned int count, int* source, int** channels) {
  const int nof = GetNofChannels();
  return ParseStream(unsigned(uint64_t(count) * unsigned(nof > 0 ? nof : 0) & 0xFFFFFFFFu), source, channels);
}

int ZYNV5::TriggeredStreamingParseDataStream(unsigned int count, int* source, int** channels) {
  const int nof = GetNofChannels();
  return ParseStream(unsigned(uint64_t(count) * unsigned(nof > 0 ? nof : 0) / 2), source, channels);
}

// ---- Record reader ----

bool ZYNV5::ReadRecordHeader(unsigned int offset, unsigned int& page_out) {
  TakeRecordHeader();
  uint32_t h[8];
  std::memcpy(h, m_record_header, sizeof h);
  const unsigned int g = m_words_per_cycle;
  const unsigned int spw = m_samples_per_word;
  m_trig_type = h[5] & 0xF;
  m_overflow = 0;
  m_triggered_channel = (h[2] & 0xA) != 0 ? 2 : 1;
  const int64_t s = int64_t(m_words_per_page / g);
  int64_t p = int64_t(CeilDiv(m_trigger_delay_words, g)) + CeilDiv(offset, g) + int64_t(h[0]) -
              int64_t(CeilDiv(m_pretrig_words, g));
  const int64_t m = m_PagesPerRecord;
  int64_t page = 0;
  if (m > 1) {
    // A page number past the record would read another record's words.
    if (h[1] >= m_PagesPerRecord) {
      G56_LOG(kLogError,
              "Trigger page number %d from record header is higher than the number of pages per record (%d).\n",
              int(h[1]), int(m_PagesPerRecord));
      G56_ERROR(ERROR_CODE_PARSE_HEADER_TRIG_PAGE_OUT_OF_RANGE);
      return false;
    }
    page = h[1];
  }
  if (s <= 0)
    return false;
  // Whole pages at once: a far position is not walked one page a round.
  const int64_t shift = p >= 0 ? p / s : -((-p + s - 1) / s);
  p -= shift * s;
  page = ((page + shift) % m + m) % m;
  m_cycle_offset = p;
  page_out = unsigned(page);
  const unsigned int v = h[2] & 0xF;
  unsigned int sub = m_sub_position;
  if (g == 1)
    sub = spw == 1 ? 0 : (v > 2 ? 1 : 0);
  else if (g == 2)
    sub = spw == 1 ? ((h[2] & 0xA) ? 1 : 0) : (v == 4 ? 2 : v == 8 ? 3 : v == 2 ? 1 : 0);
  if (m_sample_skip > 1 && (g == 1 || g == 2)) {
    const uint64_t subcount = h[5] >> 4;
    sub = unsigned(subcount * spw * g / m_sample_skip);
  }
  m_sub_position = sub;
  m_trig_point = m_pretrig_words * spw;
  return true;
}

int ZYNV5::MultiRecordGetRecordInternal(int record, unsigned int offset, unsigned char restart, unsigned int,
                                        unsigned int* samples) {
  const ReadTurn read(*this, "MultiRecordGetRecordInternal");
  unsigned int got = 0;
  auto finish = [&](int result) {
    if (samples != nullptr)
      *samples = got;
    return result;
  };
  const uint64_t l = m_dram_words_per_page;
  const uint64_t m = m_PagesPerRecord;
  const uint64_t page_samples = uint64_t(m_samples_per_word) * m_words_per_page;
  if (!read.entered() || record < 0 || l == 0 || m == 0 || m_words_per_cycle == 0 || page_samples == 0)
    return finish(0);
  const uint64_t slot = m * l + 2;
  const uint64_t start = uint64_t(m_dram_start) + uint64_t(record) * slot;
  const uint64_t ring_end = start + slot; // one past the record's last word
  if (ring_end - 1 > 0xFFFFFF)
    return finish(0);
  uint64_t want = std::min<uint64_t>(m_samples_to_deliver, page_samples);
  const uint64_t have = uint64_t(m_page_count) * page_samples;
  bool header = true;
  if (record != m_last_record || restart) {
    m_last_record = record;
    m_page_count = 0;
    want = std::min<uint64_t>(want, m_record_size);
  } else {
    want = std::min<uint64_t>(want, m_record_size > have ? m_record_size - have : 0);
    if (m_page_count != 0) {
      if (m_page_count >= m)
        return finish(0);
      header = false;
    }
  }
  if (header) {
    if (!CollectDataPage(unsigned(start), unsigned(start + 1)))
      return finish(0);
    unsigned int page = 0;
    if (!ReadRecordHeader(offset, page))
      return finish(0);
    m_read_pointer = unsigned(start + page * l + 2);
  }
  if (!CollectDataPage(m_read_pointer, unsigned(m_read_pointer + l - 1)))
    return finish(0);
  got = unsigned(std::max(0, ParseSampleData(unsigned(m_cycle_offset), m_sub_position, 0, unsigned(want))));
  m_read_pointer += unsigned(l);
  if (m_read_pointer >= ring_end)
    m_read_pointer -= unsigned(m * l);
  int result = 1;
  if (got < want) {
    result = CollectDataPage(m_read_pointer, unsigned(m_read_pointer + l - 1)) != 0 ? 1 : 0;
    if (result)
      got = unsigned(std::max(0, ParseSampleData(0, 0, got, unsigned(want))));
  }
  ++m_page_count;
  return finish(result);
}
