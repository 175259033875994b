/*
 * Models the board's processor as a command interpreter with a sparse DRAM behind it. Execute logs
 * a packet, applies the configured faults, decodes the arguments and passes them to Run, where the
 * extension hook has first say. Register writes go on to AfterWrite, whose bit edges arm the
 * acquisition, fire triggers, drop unsent data or reboot the board. Trigger lays ramps into the
 * DRAM, SendWindow queues a range of it and TakeData drains the queue. The acquisition finds its
 * registers by name, so UseBank must come first: without a bank the trigger set-up is not
 * recognised and nothing arms.
 */
#include "Gen5Processor.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace zyntest {

namespace {
constexpr size_t kEepromBytes = 65536;
uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
} // namespace

Gen5Processor::Gen5Processor(const Gen5ProcessorProfile& profile)
    : gen6(profile.gen6), faults(profile.faults), revision_low(profile.revision_low), revision_high(profile.revision_high) {
  for (const BoardRegister& r : profile.registers)
    m_registers[r.address] = r.value;
  for (const auto& e : profile.eeproms) {
    std::vector<uint8_t>& image = Eeprom(e.first);
    // A short profile image leaves the rest at 0xFF; a long one is cut at 65536 bytes.
    for (size_t i = 0; i < e.second.size() && i < image.size(); ++i)
      image[i] = e.second[i];
  }
}

// A chip is created on first use, so an I2C address that no profile mentions reads as 0xFF rather
// than failing.
std::vector<uint8_t>& Gen5Processor::Eeprom(uint8_t address) {
  auto it = m_eeproms.find(address);
  if (it == m_eeproms.end())
    it = m_eeproms.emplace(address, std::vector<uint8_t>(kEepromBytes, 0xFF)).first;
  return it->second;
}

uint32_t Gen5Processor::Register(uint32_t address) const {
  auto it = m_registers.find(address);
  return it == m_registers.end() ? 0 : it->second;
}

uint32_t Gen5Processor::AlgoRegister(uint32_t address) const {
  auto it = m_algo.find(address);
  return it == m_algo.end() ? 0 : it->second;
}

// Withheld packets count too, since Execute logs before it applies any fault.
size_t Gen5Processor::CountOf(unsigned command) const {
  size_t n = 0;
  for (const auto& p : m_packets)
    if (p.size() >= 4 && ((unsigned(p[2]) << 8) | p[3]) == command)
      ++n;
  return n;
}

// Empties these logs alone; registers, DRAM, flash contents and counters such as withheld carry
// on.
void Gen5Processor::ClearLog() {
  m_packets.clear();
  m_register_writes.clear();
  spi.clear();
  clock_commands.clear();
  pll_settings.clear();
}

// Returns false when the board stays silent, with status left untouched; true means status holds
// the reply.
bool Gen5Processor::Execute(const uint8_t* packet, size_t length, uint32_t& status) {
  // The first byte gives the length, and 0xFF stands for the whole transfer, as a 264-byte flash
  // block needs. The result is clipped to what arrived, so the log never reads past the packet.
  size_t n = length < 4 ? length : (packet[0] == 0xFF ? length : packet[0]);
  if (n > length)
    n = length;
  m_packets.emplace_back(packet, packet + n);
  if (faults.no_status) {
    ++withheld;
    return false;
  }
  if (n < 4 || packet[1] != 0x0E) {
    status = 0;
    return true;
  }
  // Byte 3 alone identifies a flash packet, because operation 17 carries data in byte 2, elsewhere
  // the high half of the command.
  if (packet[3] == 205 && n >= 8) {
    if (int(205) == faults.failing_command) {
      ++withheld;
      return false;
    }
    status = Flash(packet, n);
    // Flash has already counted this packet, hence the + 1: flash_zero_at 0 spoils the first
    // reply. The packet's words are stored all the same.
    if (faults.reply_zero || (flash_zero_at >= 0 && flash_packets == uint32_t(flash_zero_at) + 1))
      status = 0;
    return true;
  }
  const unsigned command = (unsigned(packet[2]) << 8) | packet[3];
  uint32_t a = 0, b = 0, c = 0;
  // Long packets carry three little-endian words. Those of 6 to 15 bytes carry one big-endian
  // number: bytes 1 and 2 give 258.
  if (n >= 16) {
    a = Le32(packet + 4);
    b = Le32(packet + 8);
    c = Le32(packet + 12);
  } else if (n >= 6) {
    a = (uint32_t(packet[4]) << 8) | packet[5];
  }
  bool read_fails = false;
  // failing_read_after counts the reads of this address that still succeed: at 2, the third read
  // and all later ones are withheld.
  if (command == 31 && faults.failing_read == int64_t(a)) {
    read_fails = faults.failing_read_after == 0;
    if (!read_fails)
      --faults.failing_read_after;
  }
  // Leaving before Run means a withheld write changes no register, whereas reply_zero below spoils
  // the answer of a command that has taken effect.
  if (int(command) == faults.failing_command || (command == 30 && faults.failing_register == int64_t(a)) ||
      read_fails) {
    ++withheld;
    return false;
  }
  status = Run(command, a, b, c);
  if (faults.reply_zero)
    status = 0;
  return true;
}

uint32_t Gen5Processor::Run(unsigned command, uint32_t a, uint32_t b, uint32_t c) {
  uint32_t answer = 0;
  if (extension && extension(command, a, b, c, answer))
    return answer;
  switch (command) {
  case 30: {
    const uint32_t old_value = Register(a);
    const uint32_t value = (old_value & b) | (c & ~b);
    // The value is stored before AfterWrite, which reads registers and may clear a start bit
    // again. register_written comes last and is given the value as written, not as AfterWrite left
    // it.
    m_registers[a] = value;
    m_register_writes.emplace_back(a, value);
    AfterWrite(a, old_value, value);
    if (gen6.present)
      Gen6AfterWrite(a, old_value, value);
    if (register_written)
      register_written(a, old_value, value);
    return 1;
  }
  case 31: {
    uint32_t stream = 0;
    const bool is_stream = Named("STREAM_EN_ADDR", &stream) && stream == a;
    // Set to 3, the third read of the stream register shows bit 31, and so do later ones while
    // stream_overflow stays set.
    if (is_stream && overflow_after_reads > 0 && --overflow_after_reads == 0)
      stream_overflow = true;
    if (stream_overflow && is_stream)
      return Register(a) | 0x80000000u;
    const uint32_t value = gen6.present ? Gen6Read(a, Register(a)) : Register(a);
    return register_read ? register_read(a, value) : value;
  }
  case 6:
    SendWindow(a, b);
    if (window_sent)
      window_sent();
    return 1;
  case 32:
    m_algo[a] = (AlgoRegister(a) & b) | (c & ~b);
    return 1;
  case 33:
    return AlgoRegister(a);
  case 130:
    return revision_low;
  case 131:
    return revision_high;
  case 150:
  case 212:
    // The low byte of b is the bytes to read and the next one the bytes to write: 0x0204 writes
    // two and reads four.
    return I2cTransfer(uint8_t(a), (b >> 8) & 0xFF, c, b & 0xFF);
  case 151:
  case 213:
    I2cTransfer(uint8_t(a), b & 0xFF, c, 0);
    return 1;
  case 210: {
    // Sets the pointer first, then reads whole words for command 211 to fetch by index. With b at
    // 0x00100200, two address bytes are written and 16 words, 64 bytes, are read.
    I2cTransfer(uint8_t(a), (b >> 8) & 0xFF, c, 0);
    const unsigned words = (b >> 16) & 0xFF;
    m_long_result.assign(words, 0);
    std::vector<uint8_t>& image = Eeprom(uint8_t(a));
    uint32_t& pointer = m_pointer[uint8_t(a)];
    for (unsigned w = 0; w < words; ++w)
      for (unsigned k = 0; k < 4; ++k)
        m_long_result[w] |= uint32_t(image[(pointer++) % kEepromBytes]) << (8 * k);
    return 1;
  }
  case 211:
    return a < m_long_result.size() ? m_long_result[a] : 0;
  case 200:
    return com_flash_enable;
  case 100:
  case 112:
    clock_commands.emplace_back(command, a);
    return 1;
  case 111:
    pll_settings.push_back({a, b, c});
    return 1;
  case 113:
    return ClockChip(a, b, c);
  case 153:
    supply_codes[a] = c;
    return 1;
  case 156:
    spi[uint8_t(a)].push_back({b, c});
    return spi_reply;
  default:
    return 0;
  }
}

// The EEPROM's first two written bytes set its address pointer (high byte
// first); further bytes are written there. Reads continue from the pointer.
uint32_t Gen5Processor::I2cTransfer(uint8_t address, unsigned to_write, uint32_t data, unsigned to_read) {
  std::vector<uint8_t>& image = Eeprom(address);
  uint32_t& pointer = m_pointer[address];
  if (to_write > 4)
    to_write = 4;
  // Data 0x3412 sends 0x12 first and so sets the pointer to 0x1234.
  if (to_write >= 2)
    pointer = ((data & 0xFF) << 8) | ((data >> 8) & 0xFF);
  else if (to_write == 1)
    pointer = data & 0xFF; // a chip with one-byte register addresses
  for (unsigned k = 2; k < to_write; ++k)
    image[(pointer++) % kEepromBytes] = uint8_t(data >> (8 * k));
  uint32_t reply = 0;
  if (to_read > 4)
    to_read = 4;
  for (unsigned k = 0; k < to_read; ++k)
    reply |= uint32_t(image[(pointer++) % kEepromBytes]) << (8 * k);
  return reply;
}

// ---- Acquisition model ----

namespace {
// A register name as the bank's search compares it: capitals, at most a
// row's length.
std::string Capitals(const char* name, size_t length) {
  // strnlen keeps a name that fills its row without a terminator from being read past the end.
  std::string key(name, strnlen(name, length));
  for (char& c : key)
    c = char(std::toupper(static_cast<unsigned char>(c)));
  return key;
}
} // namespace

void Gen5Processor::UseBank(const regdef* bank) {
  m_bank = bank;
  m_names.clear();
  for (const regdef* row = bank; row != nullptr && row->name[0] != '\0'; ++row)
    m_names.emplace(Capitals(row->name, sizeof row->name), row->address);
  // Named leaves its output alone when it fails, so a register the bank lacks keeps an address
  // that ordinary writes do not match. Keeping both addresses here spares AfterWrite a name search
  // on each write.
  for (uint32_t& at : m_path_control)
    at = UINT32_MAX;
  Named("USB_SENDBATCH_ADDR", &m_path_control[0]);
  Named("PCIEDMA_CTRL_ADDR", &m_path_control[1]);
}

bool Gen5Processor::Named(const char* name, uint32_t* address) const {
  if (m_bank == nullptr || name == nullptr)
    return false;
  const auto it = m_names.find(Capitals(name, sizeof m_bank->name));
  if (it == m_names.end())
    return false;
  *address = it->second;
  return true;
}

uint32_t Gen5Processor::Reg(const char* name) const {
  uint32_t address = 0;
  return Named(name, &address) ? Register(address) : 0;
}

// Writes the map directly, with no log entry and no AfterWrite, so the model's own updates cannot
// set off triggers or reboots. An unknown name is ignored.
void Gen5Processor::SetReg(const char* name, uint32_t value) {
  uint32_t address = 0;
  if (Named(name, &address))
    m_registers[address] = value;
}

namespace {
// A word never written shows its own index, 0xD0000005 for index 5, so a stray read can be
// recognised.
uint32_t DramMarker(uint64_t index) { return uint32_t(0xD0000000u ^ index); }
} // namespace

uint32_t Gen5Processor::DramWord32(uint64_t index) const {
  uint32_t word;
  DramWords32(index, &word, 1);
  return word;
}

// Copies in runs that end at block borders. A missing block is answered with markers and is not
// created by the read.
void Gen5Processor::DramWords32(uint64_t first, uint32_t* out, size_t count) const {
  constexpr uint64_t kMask = (1u << kDramBlockBits) - 1;
  while (count > 0) {
    const size_t at = size_t(first & kMask), n = std::min<size_t>(count, (kMask + 1) - at);
    const auto it = m_dram.find(first >> kDramBlockBits);
    for (size_t k = 0; k < n; ++k)
      out[k] = it == m_dram.end() ? DramMarker(first + k) : it->second[at + k];
    first += n;
    out += n;
    count -= n;
  }
}

// A new block is filled with markers, so its unwritten words read the same as before it existed.
Gen5Processor::DramBlock& Gen5Processor::DramBlockAt(uint64_t block) {
  DramBlock& words = m_dram[block];
  if (words.empty()) {
    words.resize(size_t(1) << kDramBlockBits);
    for (size_t k = 0; k < words.size(); ++k)
      words[k] = DramMarker((block << kDramBlockBits) + k);
  }
  return words;
}

void Gen5Processor::SetDramWords32(uint64_t first, const uint32_t* values, size_t count) {
  constexpr uint64_t kMask = (1u << kDramBlockBits) - 1;
  while (count > 0) {
    DramBlock& words = DramBlockAt(first >> kDramBlockBits);
    const size_t at = size_t(first & kMask), n = std::min(count, words.size() - at);
    std::copy(values, values + n, words.begin() + std::ptrdiff_t(at));
    first += n;
    values += n;
    count -= n;
  }
}

void Gen5Processor::SendWindow(uint32_t first, uint32_t last) {
  ++windows_asked;
  if (withhold_data || last < first)
    return;
  // Both ends are included: with 16-byte words, a window from 2 to 3 is eight 32-bit words from
  // index 8, 32 bytes in all.
  const uint64_t per_word = transfer_word_bytes / 4;
  const size_t from = m_outgoing.size();
  std::vector<uint32_t> words(size_t(last - first + 1) * per_word);
  DramWords32(first * per_word, words.data(), words.size());
  std::vector<uint8_t> bytes(words.size() * 4);
  for (size_t w = 0; w < words.size(); ++w)
    for (int b = 0; b < 4; ++b)
      bytes[4 * w + size_t(b)] = uint8_t(words[w] >> (8 * b));
  m_outgoing.insert(m_outgoing.end(), bytes.begin(), bytes.end());
  // A late board sends the first late_after bytes at once and keeps the
  // rest: moved aside afterwards, so the common window costs no test a byte.
  if (late) {
    // Counted from where this window begins, so bytes queued earlier are not held: late_after 10
    // keeps back 22 of 32 bytes.
    const size_t at_once = std::min(m_outgoing.size() - from, size_t(late_after));
    const auto kept = m_outgoing.begin() + std::ptrdiff_t(from + at_once);
    m_late.insert(m_late.end(), kept, m_outgoing.end());
    m_outgoing.erase(kept, m_outgoing.end());
  }
}

bool Gen5Processor::Holding() {
  // exchange takes the request and clears it in one step, so one request releases the kept bytes
  // once.
  if (send_late.exchange(false)) {
    m_outgoing.insert(m_outgoing.end(), m_late.begin(), m_late.end());
    m_late.clear();
  }
  return !m_late.empty();
}

size_t Gen5Processor::TakeData(uint8_t* out, size_t bytes, size_t unit) {
  Holding();
  // Counter data is made just when the queue is empty, so a DRAM window goes out first. It comes
  // in whole words: 10 bytes asked for yield 8.
  if (m_outgoing.empty() && counter_stream && m_armed && Reg("STREAM_EN_ADDR") != 0 && !withhold_data) {
    for (size_t k = 0; k + 4 <= bytes; k += 4) {
      const uint32_t v = stream_counter++;
      for (int b = 0; b < 4; ++b)
        m_outgoing.push_back(uint8_t(v >> (8 * b)));
    }
  }
  size_t n = std::min(bytes, m_outgoing.size());
  // A short take is rounded down and the rest stays queued: with 100 bytes there, 512 asked for
  // and a unit of 64, 64 go and 36 wait.
  if (unit > 1 && n < bytes)
    n -= n % unit;
  const auto end = m_outgoing.begin() + std::ptrdiff_t(n);
  std::copy(m_outgoing.begin(), end, out);
  m_outgoing.erase(m_outgoing.begin(), end);
  sent += n;
  return n;
}

void Gen5Processor::AfterWrite(uint32_t address, uint32_t old_value, uint32_t value) {
  uint32_t at = 0;
  // The data path restarts: what a DRAM read had not sent goes.
  if (!(old_value & 2) && (value & 2) && (address == m_path_control[0] || address == m_path_control[1])) {
    m_outgoing.clear();
    m_late.clear();
  }
  // Bit 0 must rise with bits 1 and 2 set: 0 to 7 starts, while 0 to 1 or 7 written again does
  // not.
  const bool starts = !(old_value & 1) && (value & 1) && (value & 6) == 6;
  if (boot.enabled && boot.generation == 5 && Named("MCU2UL_REG_ADDR0", &at) && at == address && starts &&
      !(value & 8)) {
    if (!boot.start_bit_sticks)
      m_registers[address] = value & ~1u;
    uint32_t mirrored = 0;
    const uint32_t encoded = Reg("MCU2UL_REG_ADDR1");
    // Mirrors the bits inside each byte and keeps the byte order: 0x00000180 becomes 0x00008001.
    for (int bit = 0; bit < 32; ++bit)
      if (encoded & (1u << bit))
        mirrored |= 1u << ((bit & ~7) | (7 - (bit & 7)));
    Reboot(mirrored);
    return;
  }
  if (boot.enabled && boot.generation == 6) {
    if (address == 0x2800 && starts) {
      if (!boot.start_bit_sticks)
        m_registers[address] = value & ~1u;
      Reboot(Register(0x2801));
      return;
    }
    // An old application can also be left through bit 27. Reboot(0) then ends in the bootloader
    // unless 0 is the application's address or wrong_image turns the outcome round.
    if (Named("MB_CSR_O_ADDR", &at) && at == address && !(old_value & (1u << 27)) && (value & (1u << 27)) &&
        !boot.in_bootloader && boot.application_revision <= boot.last_old_revision) {
      if (!boot.start_bit_sticks)
        m_registers[address] = value & ~(1u << 27);
      Reboot(0);
      return;
    }
  }
  if (Named("TRIG_SETUP_ADDR", &at) && at == address) {
    // Arming needs bit 0 to rise, so writing the set-up again while armed keeps the count;
    // clearing the bit and setting it starts from zero.
    if (!(old_value & 1) && (value & 1)) {
      m_armed = true;
      triggers = 0;
      SetReg("RECORDS_COLLECTED_ADDR", 0);
      SetReg("COLLECT_STATUS_ADDR", 4);
    } else if (!(value & 1)) {
      m_armed = false;
    }
    return;
  }
  if (Named("HOST_TRIG_ADDR", &at) && at == address && !(old_value & 1) && (value & 1)) {
    // The software trigger fires in every mode but the external ones.
    if (!(Reg("TRIG_SETUP_ADDR") & 4))
      Trigger();
  }
}

void Gen5Processor::ExternalTrigger() {
  if (Reg("TRIG_SETUP_ADDR") & 4)
    Trigger();
}

void Gen5Processor::LevelTrigger() {
  if (Reg("TRIG_SETUP_ADDR") & 8)
    Trigger();
}

// Needs bit 19 of the set-up. Trigger itself drops whatever exceeds the limits, so count may be
// larger than the records wanted.
void Gen5Processor::InternalTriggers(unsigned count) {
  if (!(Reg("TRIG_SETUP_ADDR") & (1u << 19)))
    return;
  for (unsigned k = 0; k < count; ++k)
    Trigger();
}

void Gen5Processor::Trigger() {
  if (!m_armed || triggers >= acquire_limit)
    return;
  const uint64_t n_bits = Reg("N_OF_BITS_ADDR") + 1;
  const uint64_t c = Reg("WORDS_PER_PAGE_ADDR") + 1;
  const uint64_t f = page_words_per_cycle;
  // DRAM words per page: 256 cycles of 32 bits with f at 2 and 128-bit words give 128. At four
  // samples a word that is 512 samples, two per cycle.
  const uint64_t d = c * n_bits * (f ? f : 1) / dram_word_bits;
  const uint64_t g = cycle_words;
  const uint64_t per_word = transfer_word_bytes / 4; // samples per DRAM word
  const uint64_t per_cycle = (f ? f : g) * n_bits / 32;
  const uint64_t page_samples = d * per_word;
  const int64_t a0 = Reg("DRAM_PHYS_START_ADDR"), a1 = Reg("DRAM_PHYS_END_ADDR");
  // Registers that are not set read 0, which makes the region empty; the trigger is then dropped
  // uncounted.
  if (d == 0 || page_samples == 0 || a1 <= a0)
    return;
  const uint64_t time = trigger_time + uint64_t(triggers) * 1000;
  // The low 30 bits of the time sit above two flag bits and the next 10 go to h7, below the syncs.
  // A time of 1000 gives h6 = 4001.
  const uint32_t h6 = uint32_t((time & 0x3FFFFFFF) << 2) | 1;
  const uint32_t h7 = uint32_t((time >> 30) & 0x3FF) | (trigger_syncs << 10);
  if (Reg("MULTIRECORD_EN_ADDR") & 1) {
    const uint32_t records = Reg("MULTIRECORD_RECS_ADDR");
    if (triggers >= records)
      return;
    const uint64_t ppr = Reg("MAX_PAGES_ADDR") + 1;
    // A record is its pages and a two-word header: 4 pages of 128 words make 514, so record 3
    // starts 1542 words after a0.
    const uint64_t slot = ppr * d + 2;
    const uint64_t start = uint64_t(a0) + triggers * slot;
    const uint32_t page = record_first_page ? record_first_page(triggers, uint32_t(ppr)) : triggers % uint32_t(ppr);
    const uint32_t cycle = record_first_cycle ? record_first_cycle(triggers, uint32_t(c)) : (3 * triggers) % uint32_t(c);
    const uint32_t h[8] = {cycle, page, trigger_flags, 0x33330000u + triggers, 0x44440000u + triggers,
                           0x55550000u + triggers, h6, h7};
    // The header words are stored with the two of each pair exchanged, so the page comes before
    // the cycle in DRAM.
    const uint32_t raw[8] = {h[1], h[0], h[3], h[2], h[5], h[4], h[7], h[6]};
    for (uint64_t k = 0; k < 8; ++k)
      SetDramWord32(start * per_word + k, raw[k]);
    const uint64_t data = (start + 2) * per_word;
    const uint64_t ring = ppr * page_samples;
    const uint64_t first = page * page_samples + cycle * per_cycle;
    const uint32_t base = sample_base + triggers * 0x100000u;
    if (!packed_data && ring > 0) {
      // Sample t lands at (first + t) % ring: the ring as it is stored.
      std::vector<uint32_t> stored(ring);
      for (uint64_t t = 0; t < ring; ++t)
        stored[(first + t) % ring] = base + uint32_t(t);
      SetDramWords32(data, stored.data(), stored.size());
    }
    // The callback gets the record's index once its data is in DRAM, but before the collected
    // count shows it.
    if (on_record)
      on_record(triggers);
    ++triggers;
    SetReg("RECORDS_COLLECTED_ADDR", triggers);
    SetReg("COLLECT_STATUS_ADDR", triggers >= records ? 3 : 5);
    return;
  }
  // Single record: the ring of pages with pre-trigger, as the host walks it.
  SetReg("TRIG_INFO_0_ADDR", trigger_cycle);
  SetReg("TRIG_INFO_1_ADDR", trigger_page);
  SetReg("TRIG_INFO_2_ADDR", trigger_flags);
  SetReg("TRIG_INFO_6_ADDR", h6);
  SetReg("TRIG_INFO_7_ADDR", h7);
  // The offset is signed because the pre-trigger can exceed hold-off and trigger cycle together,
  // which puts the start on an earlier page.
  const WalkStart w = SingleRecordWalkStart(
      a0, a1, int64_t(c), int64_t(d), trigger_page,
      int64_t(Reg("TRIGGER_HOLD_OFF_ADDR")) - int64_t(Reg("PRE_TRIG_WORDS_ADDR")) + trigger_cycle);
  const uint64_t sub = g == 2 && n_bits == 32 && (trigger_flags & 0xA) ? 1 : 0;
  const uint64_t words = uint64_t(Reg("PRE_TRIG_WORDS_ADDR")) * g + (uint64_t(Reg("WORDS_AFTER_TRIG_ADDR")) + 1) * g;
  // Two pages of ramp follow the record itself. A pre-trigger of 8 and 23 words after, with g at
  // 2, make 16 + 48 = 64 words before that.
  const uint64_t total = words * n_bits / 32 + 2 * page_samples;
  uint64_t k = uint64_t(w.cycle) * per_cycle + sub;
  uint64_t at = uint64_t(w.page);
  // With packed_data set no samples are written, so pages laid out beforehand survive the trigger
  // while the trigger information is still updated.
  for (uint64_t t = 0; t < total && !packed_data; ++t, ++k) {
    if (k == page_samples) {
      k = 0;
      at = NextWalkPage(at, d, uint64_t(a0), uint64_t(a1));
    }
    SetDramWord32(at * per_word + k, sample_base + uint32_t(t));
  }
  ++triggers;
  SetReg("COLLECT_STATUS_ADDR", 3);
}

} // namespace zyntest

namespace zyntest {

// The flash behind command 205: word operations store at the write pointer,
// any other operation is logged and answered 1.
uint32_t Gen5Processor::Flash(const uint8_t* packet, size_t n) {
  ++flash_packets;
  // Execute sends no packet shorter than 8 bytes here, so bytes 4 to 7 can be read without a test.
  const uint8_t op = packet[4];
  auto store = [this](uint32_t word) { flash[flash_pointer++] = word; };
  switch (op) {
  case 10:
  case 16:
    if (n < 12)
      return 0;
    store(Le32(packet + 8));
    return 1;
  case 17:
    if (n < 16)
      return 0;
    store(Le32(packet + 8));
    store(Le32(packet + 12));
    // The third word is gathered from header bytes 2, 5, 6 and 7: 0x11, 0x22, 0x33 and 0x44 give
    // 0x44332211.
    store(uint32_t(packet[2]) | uint32_t(packet[5]) << 8 | uint32_t(packet[6]) << 16 | uint32_t(packet[7]) << 24);
    return 1;
  case 18: {
    const unsigned words = packet[5];
    // Checked before anything is stored, so a bad block leaves the write pointer where it was. The
    // full 64 words need 264 bytes.
    if (words < 1 || words > 64 || n < 8 + 4 * size_t(words))
      return 0;
    flash_blocks.push_back(words);
    for (unsigned k = 0; k < words; ++k)
      store(Le32(packet + 8 + 4 * k));
    return 1;
  }
  case 19:
    ++flash_ends;
    return 1;
  default:
    // Logged before the refusal test, so a refused operation appears too; a packet too short for
    // an argument is logged with 0.
    flash_ops.emplace_back(op, n >= 12 ? Le32(packet + 8) : 0);
    if (int(op) == flash_refused_op)
      return 0;
    if (op == 13 && !com_reboot_stuck) {
      ++com_reboots;
      SetReg("FPGA_REBOOT_CTRL_ADDR", 0);
    }
    if (op == 14 || op == 15)
      ++alg_reboots;
    return 1;
  }
}

} // namespace zyntest

namespace zyntest {

// Publishes the state in boot through the revisions and bit 31 of one register, set for the
// bootloader, with the other bits kept. It has to run again after in_bootloader changes.
void Gen5Processor::StartBoot() {
  boot.enabled = true;
  revision_low = boot.in_bootloader ? boot.bootloader_revision : boot.application_revision;
  revision_high = boot.in_bootloader ? 0 : boot.application_revision_high;
  const char* shows = boot.generation == 5 ? "GPIO_I_ADDR" : "MB_CSR_I_ADDR";
  const uint32_t v = Reg(shows);
  SetReg(shows, boot.in_bootloader ? v | 0x80000000u : v & 0x7FFFFFFFu);
}

// The order matters: StartBoot reads in_bootloader and sets revision_low, so revision_zero is
// applied after it, and the callbacks run last to find the board in its new state.
void Gen5Processor::Reboot(uint32_t address) {
  ++reboots;
  reboot_addresses.push_back(address);
  // An address that holds no image leaves the board in its bootloader.
  bool bootloader = address != boot.application_address;
  if (boot.wrong_image)
    bootloader = !bootloader;
  boot.in_bootloader = bootloader;
  StartBoot();
  if (boot.revision_zero)
    revision_low = 0;
  for (auto& f : on_reboot)
    f();
}

void Gen5Processor::ConfigPort(const uint32_t* words, size_t count) {
  static const uint32_t kWarmBoot[8] = {0xFFFFFFFF, 0xAA995566, 0x20000000, 0x30020001,
                                        0x001F9000, 0x30008001, 0x0000000F, 0x20000000};
  // Outside the bootloader data_port may consume the words by returning true. In the bootloader it
  // is not asked, and just the exact eight-word sequence on generation 6 has an effect.
  if (data_port && !InBootloader() && data_port(words, count))
    return;
  if (InBootloader() && boot.generation == 6 && count == 8 && std::equal(words, words + 8, kWarmBoot))
    Reboot(boot.application_address);
}

} // namespace zyntest
