// Behavioural models of the board chips behind recording bus fakes: a
// register file per chip with its identity, lock and calibration bits, and
// the list of accesses the driver made, so a test checks the bus traffic.
#pragma once

#include "base/GenMod_I2C.h"
#include "base/GenMod_SPI.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace zyntest {

// A chip on three-byte SPI frames [R/W | address high][address low][data]:
// the LMK0482x clock jitter cleaners and, identified differently, the
// ADC12DJ2700.
class FakeLmkChip : public GenMod_SPI {
public:
  struct Access {
    bool read;
    int address;
    int value;
    bool operator==(const Access& o) const { return read == o.read && address == o.address && value == o.value; }
  };
  struct Frame {
    unsigned device, read_mask, mode, hold;
    uint8_t tx[3];
  };

  // revision: 36, 37, 32 (LMK0482x, identifier D0 5B) or 112 (LMK04832, 63 D1).
  explicit FakeLmkChip(int revision);

  int Send(unsigned int device, char const* tx, unsigned int length, unsigned int read_mask, unsigned int mode,
           unsigned int hold, char* rx) override;

  std::vector<Access> Writes() const;
  size_t CountReads(int address) const;
  // Value of the last write to address; -1 when never written.
  int LastWrite(int address) const;

  // Address bits 14-12 count only where the chip has them (the ADCs).
  int address_high_mask = 0x0F;
  int regs[0x8000] = {};
  // Called for each read; may change the value returned (lock bits).
  std::function<void(int address, int& value)> on_read;
  // Called for each write; returns the value the register keeps (a stuck bit).
  std::function<int(int address, int value)> on_write;
  long fail_after = -1; // transfers that succeed before the rest fail
  std::vector<Access> accesses;
  std::vector<Frame> frames;
};

// The ADC12DJ2700: identification 0x20 0x00 0x0A; the foreground
// calibration completes (register 0x06A bit 0) after `calibration_reads`
// polls once calibration is enabled in register 0x061 (-1: never).
class FakeAdc12dj2700 : public FakeLmkChip {
public:
  FakeAdc12dj2700();
  int calibration_reads = 0;

private:
  int m_polls = 0;
};

// The AD9517 link-clock generator: identification in 0x003; in the status
// register 0x01F the VCO calibration (bit 6) is done after `vco_reads`
// polls once a calibration was started (0x018 written 1), and the PLL locks
// (bit 0) after `lock_reads` polls (-1: never).
class FakeAd9517 : public FakeLmkChip {
public:
  explicit FakeAd9517(int id = 0x53);
  int vco_reads = 0;
  int lock_reads = 0;

private:
  int m_status_polls = 0;
  bool m_calibrating = false;
};

// The AD9680/AD9234 and AD9689 on 15-bit addresses: identification in
// registers 4-6, clock detect (0x11C bit 0; the AD9689's 0x11B), JESD PLL
// lock (0x56F bit 7) and the SYSREF counter (0x12A) as plain registers a
// test sets.
class FakeAdiAdc : public FakeLmkChip {
public:
  // id: register 4 (0xC5 AD9680, 0xCE AD9234, 0xD9 AD9689); grade: register 6.
  FakeAdiAdc(int id, int grade);
};

// Every frame of an SPI bus, with its settings: the write-only DACxx6x.
class RecordingSpi : public GenMod_SPI {
public:
  struct Frame {
    unsigned device, read_mask, mode, hold;
    std::vector<uint8_t> tx;
  };
  int Send(unsigned int device, char const* tx, unsigned int length, unsigned int read_mask, unsigned int mode,
           unsigned int hold, char* rx) override;
  // The transmitted bytes of each frame.
  std::vector<std::vector<uint8_t>> Bytes() const;

  long fail_after = -1; // frames that succeed before the rest fail
  std::vector<Frame> frames;

protected:
  virtual void Answer(const Frame&, char*) {}
};

// The DACx0508: a read is a command frame and a second frame that clocks the
// register out; 16-bit registers, identification in register 1.
class FakeDacx0508 : public RecordingSpi {
public:
  // id: register 1 (0x0894 a 16-bit part, 0x2894 a 12-bit one).
  explicit FakeDacx0508(unsigned id) { regs[1] = id; }
  unsigned regs[16] = {};

protected:
  void Answer(const Frame& f, char* rx) override;

private:
  int m_pending_read = -1;
};

// I2C chips with a register pointer: a one-byte write sets it, a two-byte
// write stores the second byte in the register named by the first, and each
// one-byte read gives the register at the pointer and advances it.
class FakeI2cChips : public GenMod_I2C {
public:
  struct Call {
    bool write;
    unsigned bus, address, count, data;
    bool operator==(const Call& o) const {
      return write == o.write && bus == o.bus && address == o.address && count == o.count && data == o.data;
    }
  };
  // A chip answers at (bus, address) once it has registers.
  uint8_t* Chip(unsigned bus, unsigned address) { return m_chips[{bus, address}].regs; }

  int Write(unsigned int bus, unsigned int address, unsigned int count, unsigned int data) override;
  int Read(unsigned int bus, unsigned int address, unsigned int count, unsigned int& data,
           unsigned int reverse) override;

  long fail_after = -1; // calls that succeed before the rest fail
  std::vector<Call> calls;

private:
  struct Registers {
    uint8_t regs[256] = {};
    unsigned pointer = 0;
  };
  Registers* Find(unsigned bus, unsigned address);
  bool Failing() { return fail_after >= 0 && long(calls.size()) > fail_after; }
  std::map<std::pair<unsigned, unsigned>, Registers> m_chips;
};

// The HMC7044: identification 0x51 0x16 0x30 in 0x078-0x07A; the loops lock
// (0x07C bit 5, 0x07D bits 0 and 3) after `lock_reads` reads of 0x07D
// (-1: never), the output phase is in sync (0x07D bit 2) while `synced`;
// soft resets (0x001 bit 1 raised) are counted.
class FakeHmc7044 : public FakeLmkChip {
public:
  FakeHmc7044();
  int lock_reads = 0;
  bool synced = true;
  int soft_resets = 0;

private:
  int m_lock_polls = 0;
};

// A PMBus converter behind the adaptor's PMBus read: a word per command
// code at one address; `answering` false makes every read fail.
class FakePmBusConverter : public GenMod_I2C {
public:
  struct PmRead {
    unsigned address, count, command;
  };
  int Write(unsigned int, unsigned int, unsigned int, unsigned int) override { return 0; }
  int Read(unsigned int, unsigned int, unsigned int, unsigned int&, unsigned int) override { return 0; }
  int PmBusRead(unsigned int address, unsigned int count, unsigned int command, unsigned int* value) override;
  unsigned address = 0x0A;
  bool answering = true;
  std::map<unsigned, unsigned> words;
  std::vector<PmRead> reads;
};

// The TPS65400 on PMBus: four pages of settings with stored defaults, the
// write protection that refuses setting writes while 0x40, and the
// identification block. Every transfer is logged with the page it hit.
class FakeTps65400 : public GenMod_I2C {
public:
  struct Transfer {
    bool write;
    unsigned page, command, value;
    bool operator==(const Transfer& o) const {
      return write == o.write && page == o.page && command == o.command && value == o.value;
    }
  };
  explicit FakeTps65400(unsigned address = 0x6A);
  int Write(unsigned int bus, unsigned int address, unsigned int count, unsigned int data) override;
  int Read(unsigned int, unsigned int, unsigned int, unsigned int&, unsigned int) override { return 0; }
  int WriteRead(unsigned int bus, unsigned int address, int num_write, void* write_data, int num_read,
                void* read_data) override;

  // The value a page holds for a command (pages 0-3; PAGE 255 reads page 0).
  uint8_t& Setting(unsigned page, unsigned command) { return m_pages[page & 3][command & 0xFF]; }
  // Writes of settings (not PAGE or the protection).
  std::vector<Transfer> SettingWrites() const;
  std::vector<unsigned> PagesSelected() const;

  unsigned address;
  uint8_t write_protect = 0x40;
  std::string id_block = std::string("\x07LM26430", 8);
  int stores = 0;
  int cleared = 0;
  long fail_after = -1; // transfers that succeed before the rest fail
  // A command whose writes fail (none above 0xFF).
  unsigned failing_command = 0x100;
  std::vector<Transfer> transfers;
  uint8_t stored[4][256] = {};

private:
  bool Failing() const { return fail_after >= 0 && long(transfers.size()) > fail_after; }
  unsigned m_page = 0;
  uint8_t m_pages[4][256] = {};
};

} // namespace zyntest
