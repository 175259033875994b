// What a simulated board is, as data: its product, the transport it sits
// behind and its identity there, the DMA information and firmware versions
// it reports, its module map and other register presets, its EEPROM image.
// SimBoard and the fakes that present boards (FakePCIeDriver::AddBoard,
// FakeUsb2Board, FakeUsb3Bridge, FakeSystemManagerBoard) are built from one;
// a new product is a new profile, not a new fixture.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace zyntest {

enum class BoardTransport { kPCIe, kUsb2, kUsb3, kSystemManager };

// An AXI module as the host finds it: its id word at base, its version word
// (major << 16 | minor) at base + 4.
struct BoardModule {
  uint32_t base;
  uint32_t id;
  uint32_t version;
};

struct BoardRegister {
  uint32_t address;
  uint32_t value;
};

// The on-board processor of a Gen5/6 board (Gen5Processor): register
// presets, the replies to the revision commands, an EEPROM image per I2C
// address, and the faults it starts with.
struct Gen5ProcessorFaults {
  bool reply_zero = false; // every status word reads 0
  bool no_status = false;  // packets are taken but get no status
  bool send_fails = false; // the transport cannot deliver packets
  int64_t failing_register = -1; // register writes to it get no status
  int64_t failing_read = -1;     // register reads of it get no status,
  unsigned failing_read_after = 0; // once this many have been answered
  int failing_command = -1;      // packets of this command get no status
};

// What a Gen6 board adds behind its processor (registers found by name in
// the bank the processor uses): the DRAM calibration, the daughter-board
// clock chip behind command 113, the supplies, the read-back quirks and the
// KRVIP mailbox with its IP cores.
enum class Gen6Core { kNone, kKqp, kDbs };

struct Gen6BoardProfile {
  bool present = false;
  unsigned dram_calibrated_after = 1; // calibration pulses until DRAM_STATUS reads 3; 0: never
  unsigned pll_ready_after = 1;       // reads of clock-chip register 0 until it answers 0x81; 0: never
  uint8_t pll_part_id = 0x20;         // clock-chip register 3
  uint8_t pll_lock_status = 0x41;     // clock-chip register 0x01F: VCO calibrated (bit 6), locked (bit 0)
  unsigned supply_failures = 0;       // supply enables that leave DB_CSR_I bits 9-10 clear
  bool echo_missing = false;          // MB_CSR_O bit 31 reads back as 0
  bool sample_skip_fixed = false;     // SAMPLE_SKIP bits 0-7 read back 0 whatever was written
  Gen6Core cores[4] = {};             // the IP core behind each mailbox instance
  unsigned dbs_busy_reads = 0;        // reads of DBS register 11 that show busy; ~0u: always
  uint32_t core_version = 0x0203;
  // KQP calibration tables (both protocols): from entry kqp_error_at on,
  // kqp_error_count entries answer kqp_error_answer; the core stays silent
  // from entry kqp_silent_at on; the length it reports.
  int kqp_error_at = -1;
  unsigned kqp_error_count = 1;
  uint32_t kqp_error_answer = 240;
  int kqp_silent_at = -1;
  uint32_t kqp_table_length = 1572;
  bool kqp_length_as_float = false;  // newer firmware answers the length as float bits
};

struct Gen5ProcessorProfile {
  bool present = false;
  Gen6BoardProfile gen6;
  std::vector<BoardRegister> registers;
  uint32_t revision_low = 0;
  uint32_t revision_high = 0;
  std::map<uint8_t, std::vector<uint8_t>> eeproms;
  Gen5ProcessorFaults faults;
};

struct BoardProfile {
  uint32_t product_id = 0;
  BoardTransport transport = BoardTransport::kPCIe;

  // Identity on the bus. PCIe: vendor id, bus and slot, TLP size. USB:
  // vendor id, descriptor product id (0: the one the transport looks for),
  // bus and device address, bcdDevice.
  uint16_t vendor_id = 0x1B1E;
  uint16_t usb_product_id = 0;
  uint32_t bus = 0;
  uint32_t address = 0;
  uint32_t tlp_size = 256;
  uint16_t bcd_device = 0x0100;

  // Register 0 of the command block: DMA engine type (0 classic, 1/2 XDMA),
  // controller revision, channels.
  uint32_t dma_engine = 2;
  uint32_t dma_revision = 4;
  uint32_t dma_channels = 1;
  // The on-board microcontroller's version words (mailbox request 20).
  uint32_t firmware_word0 = 0x00010002;
  uint32_t firmware_word1 = 0x88330001;
  // The configuration manager's system-manager firmware.
  uint8_t system_manager_major = 1;
  uint8_t system_manager_minor = 4;

  std::vector<BoardModule> modules;
  std::vector<BoardRegister> registers; // applied after the module map
  std::map<uint32_t, uint8_t> eeprom;   // byte address -> value; the rest reads 0
  Gen5ProcessorProfile processor;       // Gen5/6 boards: packets go to this processor

  // The same board at another bus position.
  BoardProfile At(uint32_t new_bus, uint32_t new_address) const {
    BoardProfile p = *this;
    p.bus = new_bus;
    p.address = new_address;
    return p;
  }
  // The descriptor product id the fake USB device shows.
  uint16_t UsbProductId() const;
};

// The boards the tests use.
namespace profiles {
// Product 35 on PCIe at bus 3, slot 4: XDMA engine, revision 4, two channels.
BoardProfile Zyn5Pcie();
// Product 49 on PCIe at bus 3, slot 4: XDMA engine, revision 4, two channels.
BoardProfile Zyn43Pcie();
// Product 35 behind its USB 3 bridge at bus 2, address 9: classic engine,
// revision 4.
BoardProfile Zyn5Usb3();
// Product 49 behind its USB 3 bridge at bus 2, address 9: XDMA engine.
BoardProfile Zyn43Usb3();
// Product 5 on USB 2.0 at bus 1, address 4, bcdDevice 0x0203.
BoardProfile Zyn318Usb2();
// The stand-alone configuration manager (product 50) at bus 1, address 5,
// system manager 1.4; its EEPROM holds 0x5A at 0x10 (motherboard sector)
// and 0xC3 at 0x8010 (daughterboard sector).
BoardProfile ConfigurationManager();
// Gen5/6 boards with their on-board processor: product 5 (ZYN318) on PCIe at
// bus 3, slot 4, behind a USB 3 bridge at bus 2, address 9, and on USB 2.0 at
// bus 1, address 4; product 20 (ZYN721) on PCIe at bus 3, slot 5.
BoardProfile Gen5Pcie();
BoardProfile Gen5Usb3();
BoardProfile Gen5Usb2();
BoardProfile Gen6Pcie();
// A Gen6 stand-in board (product 20) with its Gen6 additions on PCIe at bus
// 3, slot 5, behind a USB 3 bridge at bus 2, address 9, or on USB 2.0 at
// bus 1, address 4.
BoardProfile Gen6Board(BoardTransport transport);
} // namespace profiles

} // namespace zyntest
