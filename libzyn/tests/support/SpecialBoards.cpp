/*
 * Simulates two special boards: one function builds the profile both use, and one firmware class
 * per board hooks callbacks into the processor and driver-node models. For the recorders, register
 * accesses reach Handle, and a rising start bit runs Start, which applies the command at once; its
 * completion shows only in later status reads. Recording and playback share one cursor and end per
 * recorder: Store advances it for incoming data, the fill callback for playback, and EndTransfer
 * closes either. Range parameters must be set before the command that uses them. The second board
 * queues one result per word and returns them in order.
 */
#include "SpecialBoards.h"

#include "EepromImage.h"
#include "special/BKU.h"
#include "special/ZYNXPU.h"

#include <algorithm>
#include <cstring>

namespace zyntest {

namespace {

constexpr uint32_t kStart = 1u << 28;
constexpr uint32_t kBlock = 4096;

// Columns of a recorder's row in BKU::kRecorderRegisters, so the order must follow that table.
// Columns 9 to 12 have no name here: they read as 0, and writes to them succeed without being
// kept.
enum { kCmd, kArg1, kArg2, kInterrupt, kSata, kStatus, kDisk12, kDisk34, kAnswer };

uint32_t Find(const regdef* bank, const char* name) {
  uint32_t a = 0;
  zyn::gen5::FindRegister(bank, name, &a);
  return a;
}

} // namespace

BoardProfile SpecialBoardProfile(const SpecialBoardOptions& o) {
  BoardProfile p = profiles::Gen6Pcie();
  p.product_id = o.product_id;
  p.address = o.slot;
  p.dma_engine = 0;
  p.processor.gen6.present = true;
  p.processor.revision_low = o.revision;
  const bool bku = o.product_id == BKU::kProductId;
  const std::string name = !o.product_name.empty() ? o.product_name : bku ? "BKU" : "ZYNXPU";
  BlockData basic;
  basic.Str(name, 16).To(66).Str("SPD00000000042", 15).To(100).Str("-PCIE", 20).To(232).U8('C').To(332);
  EepromImage image;
  image.Add(zyn::eeprom::kTagBasic, 1, basic);
  p.processor.eeproms[0x50] = image.Last().Build(512);
  // Assigned, not appended: this replaces the list the base profile came with, so the part numbers
  // must be pushed after it.
  p.processor.registers = {{0x2801, o.endpoint_register}};
  if (o.two_recorders) {
    p.processor.registers.push_back({0x1002, 721296});
    p.processor.registers.push_back({0x1003, 168});
  }
  return p;
}

// ---- BKU ----

BKUFirmware::BKUFirmware(Gen5Processor& processor, FakePCIeDriver::Node& node, const SpecialBoardOptions& options)
    : m_p(processor), m_options(options) {
  m_p.UseBank(rb_BKU);
  for (unsigned ip = 0; ip < 2; ++ip)
    for (unsigned k = 0; k < 13; ++k)
      m_regs[ip][k] = Find(rb_BKU, BKU::kRecorderRegisters[ip][k]);
  m_read_select = Find(rb_BKU, "EXT_REC_IP_READ_SEL_O_ADDR");
  // This callback and the two on the node capture this, so the object must stay at its address for
  // as long as they can be called.
  m_p.extension = [this](unsigned command, uint32_t a, uint32_t b, uint32_t c, uint32_t& status) {
    return Handle(command, a, b, c, status);
  };
  node.auto_complete = true;
  node.host_write = [this](uint64_t offset, const uint8_t* data, size_t bytes) {
    Store(rec[offset == 0 ? 0 : 1], data, bytes);
  };
  node.fill = [this](uint32_t, uint8_t* data, uint32_t bytes) {
    // The receive path names no recorder; bit 0 of the read-select register picks whose data fills
    // the buffer.
    Recorder& r = rec[m_p.Register(m_read_select) & 1];
    std::memset(data, 0, bytes);
    if (!r.reading)
      return size_t(bytes);
    for (uint32_t k = 0; k < bytes && r.cursor < r.end;) {
      // Each copy stops at the nearest of buffer end, block end and range end. With 300 bytes
      // wanted from cursor 4000, it takes 96, then 204 from the next block. A block never written
      // stays zero from the memset.
      const uint32_t n = uint32_t(std::min<uint64_t>({bytes - k, kBlock - r.cursor % kBlock, r.end - r.cursor}));
      auto it = r.disk.find(r.cursor / kBlock);
      if (it != r.disk.end())
        std::memcpy(data + k, it->second.data() + r.cursor % kBlock, n);
      k += n;
      r.cursor += n;
    }
    if (r.cursor >= r.end)
      EndTransfer(r);
    return size_t(bytes);
  };
}

int BKUFirmware::RecorderOf(uint32_t address, unsigned& which) const {
  for (int ip = 0; ip < 2; ++ip)
    for (unsigned k = 0; k < 13; ++k)
      if (m_regs[ip][k] == address) {
        which = k;
        return ip;
      }
  return -1;
}

// Status reads are what bring a command to its end. Start leaves pending at 1, so the first read
// shows bit 4 and the second yields 0x0C, or 0x04 for the failing command.
uint32_t BKUFirmware::StatusWord(Recorder& r) {
  ++r.status_reads;
  if (r.running && !never_finishes && r.pending-- == 0) {
    r.running = false;
    r.low = r.succeeds ? 0x0C : 0x04;
  }
  uint32_t low = r.low;
  if (r.running)
    low |= 0x10 | (long_running ? 0x80 : 0);
  if (stuck_busy)
    low |= 0x90;
  // Counts apart from pending: with test_duration 3, the second read has 0x0C from the finished
  // command and still bit 4, so its low byte is 0x1C.
  if (r.test_reads > 0) {
    --r.test_reads;
    low |= 0x10;
  }
  low |= (r.writing ? 0x20 : 0) | (r.reading ? 0x40 : 0);
  uint32_t s = low | (r.disks_ready ? 1u << 14 : 0) | (r.break_ack ? 1u << 28 : 0);
  if (r.test_reads == 0)
    s |= r.flags;
  return s;
}

void BKUFirmware::Start(unsigned ip) {
  Recorder& r = rec[ip];
  const unsigned command = r.command & 0xFF;
  r.commands.push_back({command, r.arg1, r.arg2});
  r.running = true;
  r.pending = 1;
  r.succeeds = int(command) != failing_command;
  r.answer = 0;
  auto param = [&](uint32_t p) { return r.params.count(p) ? r.params[p] : 0u; };
  const uint32_t bpa = m_options.bytes_per_addr;
  switch (command) {
  case 2:
    r.disks_ready = !disks_not_ready;
    break;
  case 3:
    r.params[r.arg1] = r.arg2;
    break;
  case 5:
    r.test_reads = test_duration;
    r.flags = test_flags;
    break;
  case 6:
  case 8: {
    const uint64_t unit = bpa != 0 ? bpa : 1024;
    // Parameter 101 is the last unit, inclusive. With 1024-byte units, 100 set to 4 and 101 set to
    // 7 give bytes 4096 up to, not including, 8192.
    r.cursor = uint64_t(param(100)) * unit;
    r.end = (uint64_t(param(101)) + 1) * unit;
    r.armed = command == 6;
    r.reading = command == 8;
    break;
  }
  case 11:
    if (r.arg1 == 99)
      r.answer = identity;
    else
      r.answer = r.arg1 * 0x100 + r.arg2;
    break;
  case 12:
    // The 160 to 173 range has to be tested before the entries from 130 up, or 160 would answer
    // entry 30 instead of 1160.
    if (r.arg1 == 7) {
      r.answer = bpa;
      r.succeeds = r.succeeds && !m_options.no_bytes_per_addr;
    } else if (r.arg1 == 6)
      r.answer = entry_count >= 0 ? uint32_t(entry_count) : uint32_t(r.entries.size());
    else if (r.arg1 >= 160 && r.arg1 <= 173)
      r.answer = 1000 + r.arg1;
    else if (r.arg1 >= 130)
      r.answer = r.arg1 - 130 < r.entries.size() ? r.entries[r.arg1 - 130] : 0;
    else
      r.answer = param(r.arg1);
    break;
  case 13:
    r.low = 0;
    break;
  default:
    break;
  }
}

// Data counts only after command 6 armed the recorder; the first bytes turn armed into writing.
// Bytes past the end are dropped, and reaching it closes the recording, so later data is ignored
// until the next command 6.
void BKUFirmware::Store(Recorder& r, const uint8_t* data, size_t bytes) {
  if (!r.armed && !r.writing)
    return;
  r.armed = false;
  r.writing = true;
  for (size_t k = 0; k < bytes && r.cursor < r.end; ++k, ++r.cursor) {
    std::vector<uint8_t>& block = r.disk[r.cursor / kBlock];
    if (block.empty())
      block.assign(kBlock, 0);
    block[r.cursor % kBlock] = data[k];
  }
  if (r.cursor >= r.end)
    EndTransfer(r);
}

// Only a recording that received data adds an entry, the address of its last whole unit: a cursor
// of 8192 with 1024-byte units gives 7.
void BKUFirmware::EndTransfer(Recorder& r) {
  const uint32_t unit = m_options.bytes_per_addr != 0 ? m_options.bytes_per_addr : 1024;
  if (r.writing)
    r.entries.push_back(uint32_t(r.cursor / unit) - 1);
  r.writing = r.reading = r.armed = false;
}

void BKUFirmware::Stream(unsigned ip, size_t bytes) {
  Recorder& r = rec[ip];
  std::vector<uint8_t> data(bytes);
  // The pattern follows the disk offset, not the call, so a recording made in several pieces reads
  // back as StreamByte(offset) throughout. The bytes are made before Store moves the cursor.
  for (size_t k = 0; k < bytes; ++k)
    data[k] = StreamByte(r.cursor + k);
  Store(r, data.data(), bytes);
}

uint8_t BKUFirmware::DiskByte(unsigned ip, uint64_t offset) const {
  auto it = rec[ip].disk.find(offset / kBlock);
  return it == rec[ip].disk.end() ? 0 : it->second[offset % kBlock];
}

size_t BKUFirmware::Commands(unsigned ip, unsigned command) const {
  return size_t(std::count_if(rec[ip].commands.begin(), rec[ip].commands.end(),
                              [&](const std::vector<uint32_t>& c) { return c[0] == command; }));
}

bool BKUFirmware::Handle(unsigned command, uint32_t a, uint32_t b, uint32_t c, uint32_t& status) {
  unsigned which = 0;
  const int ip = (command == 30 || command == 31) ? RecorderOf(a, which) : -1;
  if (ip < 0)
    return false;
  Recorder& r = rec[ip];
  if (command == 31) {
    switch (which) {
    case kStatus: status = StatusWord(r); break;
    case kAnswer: status = r.answer; break;
    case kDisk12: status = 0x00220011u + uint32_t(ip); break;
    case kDisk34: status = 0x00440033u + uint32_t(ip); break;
    case kCmd: status = r.command; break;
    case kInterrupt: status = r.interrupt; break;
    default: status = 0; break;
    }
    return true;
  }
  uint32_t* reg = which == kCmd ? &r.command : which == kArg1 ? &r.arg1 : which == kArg2 ? &r.arg2
                : which == kInterrupt ? &r.interrupt : nullptr;
  status = 1;
  if (reg == nullptr)
    return true;
  // Bits set in b keep their old value, the others come from c: old 0x10000006 with b 0xFFFFFF00
  // and c 5 becomes 0x10000005.
  const uint32_t old = *reg, value = (old & b) | (c & ~b);
  *reg = value;
  if (which == kCmd) {
    // Only the rising edge starts a command, so the start bit must drop before the next one can
    // run.
    if (!(old & kStart) && (value & kStart))
      Start(unsigned(ip));
    if (value == 0) {
      r.low = 0;
      if (!never_finishes)
        r.running = false;
    }
  } else if (which == kInterrupt) {
    if (!(old & 1) && (value & 1)) {
      r.break_ack = true;
      // A break closes a recording at the point reached and keeps its entry, but leaves a playback
      // running.
      if (r.writing || r.armed)
        EndTransfer(r);
    }
    if ((old & 1) && !(value & 1))
      r.break_ack = false;
    // Bit 2 drops the running command and any transfer without adding an entry; bytes already
    // stored stay on the disk.
    if (!(old & 4) && (value & 4)) {
      r.low = 0;
      r.running = false;
      r.writing = r.reading = r.armed = false;
    }
  }
  return true;
}

// ---- ZYNXPU ----

ZYNXPUFirmware::ZYNXPUFirmware(FakePCIeDriver::Node& node) {
  node.auto_complete = true;
  node.host_write = [this](uint64_t, const uint8_t* data, size_t bytes) {
    // Whole words only: a 10-byte write queues two results and its last two bytes are lost, not
    // joined to the next write.
    for (size_t k = 0; k + 4 <= bytes; k += 4) {
      uint32_t w;
      std::memcpy(&w, data + k, 4);
      m_results.push_back(Result(w));
      ++words_taken;
    }
  };
  node.fill = [this](uint32_t, uint8_t* data, uint32_t bytes) {
    std::memset(data, 0, bytes);
    // m_next carries over between buffers, so each result is delivered once. Two waiting results
    // in a 16-byte buffer leave its last 8 bytes zero, yet the full size is returned.
    for (uint32_t k = 0; k + 4 <= bytes && m_next < m_results.size(); k += 4, ++m_next)
      std::memcpy(data + k, &m_results[m_next], 4);
    return size_t(bytes);
  };
}

} // namespace zyntest
