/*
 * Simulates SPI, I2C and PMBus chips in memory, so that driver code gets answers from registers.
 * Each transfer is logged first and then refused or applied, so failed ones still show in the logs
 * and count towards fail_after where a model has it. The chips on three-byte SPI frames share one
 * Send; their constructors preset registers and, where a status changes with polling, install
 * hooks that turn read counts into status bits. RecordingSpi hands accepted frames to a virtual
 * Answer instead.
 */
#include "ChipModels.h"

#include <algorithm>

namespace zyntest {

FakeLmkChip::FakeLmkChip(int revision) {
  const bool lmk32 = revision == 112;
  regs[4] = lmk32 ? 0x63 : 0xD0;
  regs[5] = lmk32 ? 0xD1 : 0x5B;
  regs[6] = revision;
}

int FakeLmkChip::Send(unsigned int device, char const* tx, unsigned int length, unsigned int read_mask,
                      unsigned int mode, unsigned int hold, char* rx) {
  Frame f{device, read_mask, mode, hold, {}};
  // Bounded by both sizes: a frame of the wrong length is still logged, cut or zero-padded to
  // three bytes, before it is refused.
  for (unsigned i = 0; i < 3 && i < length; ++i)
    f.tx[i] = uint8_t(tx[i]);
  frames.push_back(f);
  // The current frame is already counted: with fail_after 2, frames 1 and 2 succeed and frame 3
  // fails without touching registers or accesses.
  if (length != 3 || (fail_after >= 0 && long(frames.size()) > fail_after))
    return 0;
  const bool read = (f.tx[0] & 0x80) != 0;
  // Bytes 0x95 0x6F are a read of 0x56F under mask 0x0F, but of 0x156F under 0x7F.
  const int address = ((f.tx[0] & address_high_mask) << 8) | f.tx[1];
  if (read) {
    // A copy, so on_read changes the answer and the logged value but not the stored register.
    int value = regs[address];
    if (on_read)
      on_read(address, value);
    if (rx)
      rx[2] = char(value);
    accesses.push_back({true, address, value});
  } else {
    int value = f.tx[2];
    // Logged before on_write runs, so the log holds what the driver sent even if the register
    // keeps something else.
    accesses.push_back({false, address, value});
    regs[address] = on_write ? on_write(address, value) : value;
  }
  return 1;
}

FakeAdc12dj2700::FakeAdc12dj2700() : FakeLmkChip(0) {
  regs[4] = 0x20;
  regs[5] = 0x00;
  regs[6] = 0x0A;
  on_read = [this](int address, int& value) {
    if (address != 0x06A)
      return;
    // The order of the tests matters: a poll counts only while calibration is enabled. With
    // calibration_reads 2, two polls give 0 and the third gives 1.
    const bool done = (regs[0x061] & 1) && calibration_reads >= 0 && m_polls++ >= calibration_reads;
    value = done ? 1 : 0;
  };
  on_write = [this](int address, int value) {
    // Any write to 0x061 restarts the count, whatever its value.
    if (address == 0x061)
      m_polls = 0;
    return value;
  };
}

FakeAdiAdc::FakeAdiAdc(int id, int grade) : FakeLmkChip(0) {
  address_high_mask = 0x7F;
  regs[4] = id;
  regs[5] = 0;
  regs[6] = grade;
  regs[0x11B] = 1;
  regs[0x11C] = 1;
  regs[0x56F] = 0x80;
  regs[0x12A] = 1;
}

FakeAd9517::FakeAd9517(int id) : FakeLmkChip(0) {
  regs[3] = id;
  on_read = [this](int address, int& value) {
    if (address != 0x01F)
      return;
    // One counter serves both bits. After a calibration start with vco_reads 1 and lock_reads 2,
    // the polls give 0x00, 0x40, 0x41.
    const int polls = m_status_polls++;
    value = 0;
    if (m_calibrating && vco_reads >= 0 && polls >= vco_reads)
      value |= 0x40;
    if (lock_reads >= 0 && polls >= lock_reads)
      value |= 0x01;
  };
  on_write = [this](int address, int value) {
    if (address == 0x018 && value == 1) {
      m_calibrating = true;
      m_status_polls = 0;
    }
    return value;
  };
}

std::vector<FakeLmkChip::Access> FakeLmkChip::Writes() const {
  std::vector<Access> out;
  for (const Access& a : accesses)
    if (!a.read)
      out.push_back(a);
  return out;
}

size_t FakeLmkChip::CountReads(int address) const {
  size_t n = 0;
  for (const Access& a : accesses)
    n += a.read && a.address == address;
  return n;
}

int FakeLmkChip::LastWrite(int address) const {
  // Logged values are single bytes, 0 to 255, so -1 cannot be mistaken for one.
  int v = -1;
  for (const Access& a : accesses)
    if (!a.read && a.address == address)
      v = a.value;
  return v;
}

int RecordingSpi::Send(unsigned int device, char const* tx, unsigned int length, unsigned int read_mask,
                       unsigned int mode, unsigned int hold, char* rx) {
  Frame f{device, read_mask, mode, hold, std::vector<uint8_t>(tx, tx + length)};
  frames.push_back(f);
  if (fail_after >= 0 && long(frames.size()) > fail_after)
    return 0;
  // Reached only by accepted frames, so a failed one leaves a pending read pending.
  Answer(f, rx);
  return 1;
}

std::vector<std::vector<uint8_t>> RecordingSpi::Bytes() const {
  std::vector<std::vector<uint8_t>> out;
  for (const Frame& f : frames)
    out.push_back(f.tx);
  return out;
}

void FakeDacx0508::Answer(const Frame& f, char* rx) {
  if (f.tx.size() != 3)
    return;
  // The frame after a read command clocks the register out, whatever it
  // carries (the driver sends a no-operation); behind a bus master the
  // driver's read mask does not reach the chip.
  if (m_pending_read >= 0) {
    if (rx) {
      rx[1] = char(regs[m_pending_read] >> 8);
      rx[2] = char(regs[m_pending_read] & 0xFF);
    }
    // Cleared even when rx is null; this frame's own bytes are not taken as a command.
    m_pending_read = -1;
    return;
  }
  const unsigned reg = f.tx[0] & 0x0F;
  // First byte 0x81 only notes register 1; if that holds 0x2894, the next three-byte frame returns
  // 0x28 and 0x94.
  if (f.tx[0] & 0x80)
    m_pending_read = int(reg);
  else
    regs[reg] = (unsigned(f.tx[1]) << 8) | f.tx[2];
}

FakeI2cChips::Registers* FakeI2cChips::Find(unsigned bus, unsigned address) {
  auto it = m_chips.find({bus, address});
  // Uses find, as operator[] would create the chip and make an unknown address answer.
  return it == m_chips.end() ? nullptr : &it->second;
}

int FakeI2cChips::Write(unsigned int bus, unsigned int address, unsigned int count, unsigned int data) {
  calls.push_back({true, bus, address, count, data});
  Registers* chip = Find(bus, address);
  if (Failing() || !chip || count < 1 || count > 2)
    return 0;
  // The low byte names the register: data 0x3412 with count 2 stores 0x34 in register 0x12.
  chip->pointer = data & 0xFF;
  if (count == 2)
    chip->regs[chip->pointer] = uint8_t(data >> 8);
  return 1;
}

int FakeI2cChips::Read(unsigned int bus, unsigned int address, unsigned int count, unsigned int& data, unsigned int) {
  calls.push_back({false, bus, address, count, 0});
  Registers* chip = Find(bus, address);
  if (Failing() || !chip || count != 1)
    return 0;
  data = chip->regs[chip->pointer];
  // Wraps from 0xFF to 0, which keeps the index inside regs.
  chip->pointer = (chip->pointer + 1) & 0xFF;
  return 1;
}


FakeHmc7044::FakeHmc7044() : FakeLmkChip(0) {
  regs[4] = regs[5] = regs[6] = 0;
  regs[0x078] = 0x51;
  regs[0x079] = 0x16;
  regs[0x07A] = 0x30;
  on_read = [this](int address, int& value) {
    // Taken before the count goes up: with lock_reads 1 and synced set, the first read of 0x07D
    // gives 0x04 and the second 0x0D.
    const bool locked = lock_reads >= 0 && m_lock_polls >= lock_reads;
    if (address == 0x07C)
      value = locked ? 0x20 : 0x00;
    if (address == 0x07D) {
      ++m_lock_polls;
      value = (locked ? 0x09 : 0x00) | (synced ? 0x04 : 0x00);
    }
  };
  on_write = [this](int address, int value) {
    // Send stores the value after this hook returns, so regs still holds the old one, and writing
    // 0x02 twice counts one reset.
    if (address == 0x001 && (value & 0x02) && !(regs[0x001] & 0x02))
      ++soft_resets;
    return value;
  };
}

int FakePmBusConverter::PmBusRead(unsigned int at, unsigned int count, unsigned int command, unsigned int* value) {
  reads.push_back({at, count, command});
  if (!answering || at != address)
    return 0;
  // A command without a word still succeeds and reads 0.
  const auto found = words.find(command);
  *value = found == words.end() ? 0 : found->second;
  return 1;
}

FakeTps65400::FakeTps65400(unsigned at) : address(at) {
  for (unsigned p = 0; p < 4; ++p) {
    m_pages[p][0xDE] = 1;
    m_pages[p][0xF0] = 1;
    m_pages[p][0xF1] = 1;
    m_pages[p][0xD3] = 1;
  }
  // Copies all four pages as one block, so stored starts equal to the live settings.
  std::copy(&m_pages[0][0], &m_pages[0][0] + sizeof(m_pages), &stored[0][0]);
}

int FakeTps65400::Write(unsigned int bus, unsigned int at, unsigned int count, unsigned int data) {
  const unsigned command = data & 0xFF, value = (data >> 8) & 0xFF;
  // 0x100 cannot be a byte, so it marks a write without a value. A page change is logged under the
  // page selected before it.
  transfers.push_back({true, m_page, command, count == 2 ? value : 0x100});
  if (Failing() || bus != 0 || at != address || count < 1 || count > 2 || command == failing_command)
    return 0;
  if (count == 1) {
    if (command == 0x11) {
      std::copy(&m_pages[0][0], &m_pages[0][0] + sizeof(m_pages), &stored[0][0]);
      ++stores;
    } else if (command == 0x03) {
      ++cleared;
    }
    return 1;
  }
  // Page and protection writes come before the protection check; otherwise protection could never
  // be lifted over the bus.
  if (command == 0x00) {
    m_page = value;
    return 1;
  }
  if (command == 0x10) {
    write_protect = uint8_t(value);
    return 1;
  }
  if (write_protect == 0x40 && command != 0x01)
    return 0;
  Setting(m_page, command) = uint8_t(value);
  return 1;
}

int FakeTps65400::WriteRead(unsigned int bus, unsigned int at, int num_write, void* write_data, int num_read,
                            void* read_data) {
  const unsigned command = num_write > 0 ? *static_cast<uint8_t*>(write_data) : 0x100;
  transfers.push_back({false, m_page, command, unsigned(num_read)});
  if (Failing() || bus != 0 || at != address || num_write != 1 || num_read <= 0)
    return 0;
  uint8_t* out = static_cast<uint8_t*>(read_data);
  if (command == 0xAD) {
    // Bytes past the end of id_block read as 0.
    for (int i = 0; i < num_read; ++i)
      out[i] = i < int(id_block.size()) ? uint8_t(id_block[size_t(i)]) : 0;
    return 1;
  }
  out[0] = Setting(m_page, command);
  return 1;
}

std::vector<FakeTps65400::Transfer> FakeTps65400::SettingWrites() const {
  std::vector<Transfer> out;
  // Refused writes and one-byte commands are in the log too, so they are returned as well.
  for (const Transfer& t : transfers)
    if (t.write && t.command != 0x00 && t.command != 0x10)
      out.push_back(t);
  return out;
}

std::vector<unsigned> FakeTps65400::PagesSelected() const {
  std::vector<unsigned> out;
  for (const Transfer& t : transfers)
    if (t.write && t.command == 0x00)
      out.push_back(t.value);
  return out;
}

} // namespace zyntest
