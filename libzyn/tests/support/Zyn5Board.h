// The simulated ZYN5 board: the Gen7 board's processor and module model
// with a ZYN5 firmware's module maps, its general I/O identity (firmware
// information word and name) preset, and the variants a test picks.
#pragma once

#include "ChipModels.h"
#include "EepromImage.h"
#include "FakeEeproms.h"
#include "Gen7Board.h"
#include "ZYNConstants.h"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

namespace zyntest {

struct Zyn5Variant {
  bool usb3 = false;     // USB 3/MTCA firmware behind the bridge, else PCIe/PXIe
  unsigned channels = 2; // input channels the firmware reports
  unsigned full_rate = 2, low_rate = 0;
  unsigned parallel = 8;
  const char* firmware = "ZYN5DC"; // the general I/O's firmware name
  uint32_t general_io_version = 3 << 16 | 2;
  uint32_t data_trig_version = 5 << 16 | 2;
  bool mvr = false; // averaging firmware
  uint32_t mvr_version = 3;
  bool data_path = true; // packet generator and memory manager
  // Disk-streaming firmware (FWBKU): both read-DMA modules, the NVMe one
  // with this geometry.
  bool bku = false;
  struct Nvme {
    uint32_t endpoints = 4, queue_depth = 4, bar_mib = 256; // Q = bar_mib / 4
    uint32_t cmd_min_kib = 4, cmd_max_kib = 32768, buffers = 4;
  } nvme;
  // Pulse-detection firmware (FWQN): frame generator, padding, user logic 2.
  bool fwqn = false;
  uint32_t frame_gen_version = 2; // 0.2
  // The White Rabbit core with the UART of its command line.
  bool white_rabbit = false;

  // The board behind the processor (AttachZyn5Chips).
  bool wb = false;                 // WB daughter board, else DC
  char db_letter = 'A';            // daughter-board PCB revision letter
  const char* db_assembly = "PCBA"; // daughter-board PCB assembly number
  const char* db_options = "";      // daughter-board options ("-VCO": external VCO)
  char main_letter = 'A';          // main-board PCB revision letter
  const char* main_options = nullptr; // null: "-PCIe" or, on USB 3, "-MTCA"
  unsigned eeprom_address_bytes = 2;
  bool trigdel = true;             // main EEPROM has TRIGDEL (entry 1)
  bool trigdel_101 = false;        // and entry 101
  unsigned trigdel_taps = 32;      // delay taps per TRIGDEL entry
  bool daughter_blocks = true;     // daughter EEPROM has ZYN5/ZYNPRCAL/ADJBIAS/INPRANGE
  bool delay_line = false;         // a DELAYLIN block where the calibration is (default code 20000)
  uint32_t ready_word = zyn::kZyn5ProcessorReady;
  bool overheated = false;
  bool main_eeprom_answers = true;
  // An ETHERNET block of this revision (0: none) and size in the main EEPROM.
  unsigned ethernet_block_revision = 0;
  unsigned ethernet_block_bytes = 40;
};

// The chips of a ZYN5 board the processor reaches for the host: both
// EEPROMs (main on SPI device 256, daughter at I2C 0/80) and the two current
// monitors (I2C 0/24, 0/76). Kept alive by the test as long as the board.
struct Zyn5Chips {
  FakeSpiEeprom main{0x20000, 2};
  FakeI2cEeprom daughter{0x10000};
  FakeI2cChips monitors;
  // The daughter board: clock chip on SPI 2 (HMC7044 before ECO 4710, an
  // LMK0482x after), the ADCs (WB on 6 and 7, DC on 5 and 6), the DACs
  // (DACxx6x on 1, 3, 4, 5; DACx0508 on 4 after ECO 4710), the regulator
  // (I2C 0x6A WB, 0x6C DC) and the GPIO expanders (I2C 0x24 to 0x27).
  FakeHmc7044 hmc7044;
  FakeLmkChip lmk{32};
  FakeAdc12dj2700 adc12dj2700[2];
  FakeAdiAdc ad9689[2] = {{0xD9, 0x03}, {0xD9, 0x03}};
  RecordingSpi dacs;
  FakeDacx0508 dacx0508{0x0894};
  FakeTps65400 tps65400;
  FakeI2cChips expanders;
  FakeI2cChips crosspoint; // the clock buffer, I2C 0x55
  FakeAd9517 comm_pll;      // the communication PLL on SPI 0
  bool eco4710 = false;
};
// A board: transport, daughter board (and its firmware), PCB revision
// letters of the daughter and main board.
Zyn5Variant Zyn5VariantOf(bool usb3, bool wb, char db_letter, char main_letter);
// The generation the variant's part numbers and firmware make.
bool Zyn5Eco4710(const Zyn5Variant& v);
std::shared_ptr<Zyn5Chips> AttachZyn5Chips(Gen7Board& board, const Zyn5Variant& variant);
// An SPI EEPROM model behind the processor's SPI command as device `device` (not owned).
void AttachSpiEeprom(Gen7Board& board, unsigned device, FakeSpiEeprom& eeprom);

// EEPROM images of a ZYN5: the main board's (identity, trigger delays,
// calibration dates; everything on USB 3/MTCA boards) and the daughter
// board's.
std::vector<uint8_t> Zyn5MainEepromImage(const Zyn5Variant& variant);
std::vector<uint8_t> Zyn5DaughterEepromImage(const Zyn5Variant& variant);
// TRIGDEL entries with one rate and `taps` delay taps each.
BlockData Zyn5TrigDel(std::initializer_list<unsigned> ids, unsigned taps = 32);
BlockData Zyn5Basic(const std::string& pcb, const std::string& options, const std::string& pcba = "PCBA");
BlockData Zyn5Block(bool wb);
BlockData Zyn5PrCal();
BlockData Zyn5AdjBias();

namespace profiles {
Gen7BoardProfile Zyn5Board(const Zyn5Variant& variant = {});
} // namespace profiles

// Bases of the ZYN5 profile's modules.
namespace zyn5board {
constexpr uint32_t kGeneralIo = 0x02000000;
constexpr uint32_t kProcessor = 0x02010000;
constexpr uint32_t kDataTrig = 0x02020000;
constexpr uint32_t kBackplane = 0x02030000;
constexpr uint32_t kMvr = 0x02050000;
constexpr uint32_t kPacketGen = 0x02060000;
constexpr uint32_t kMemManager = 0x02070000;
constexpr uint32_t kAcquisition = 0x02100000;
constexpr uint32_t kTestPattern = 0x02110000;
constexpr uint32_t kBarrelShifter = 0x02120000;
constexpr uint32_t kPreTrig = 0x02130000;
constexpr uint32_t kSampleSkip = 0x02140000;
constexpr uint32_t kLevelTrig = 0x02150000;
constexpr uint32_t kSysmon = 0x44A10000;
} // namespace zyn5board

// Both JESD204 link cores and PHYs in the non-KRV map, and their registers
// as an aligned pair of links shows them.
namespace zyn5board {
constexpr uint32_t kJesdLink[2] = {0x44A30000, 0x44A40000};
constexpr uint32_t kJesdPhy[2] = {0x44A50000, 0x44A60000};
} // namespace zyn5board
void AddZyn5JesdCores(Gen7BoardProfile& profile);
void PresetZyn5JesdCores(SimBoard& board);
void SetZyn5BufferAdjustments(SimBoard& board, int link, uint32_t value);

// Writes the variant's identity into the general I/O registers.
void PresetZyn5Identity(SimBoard& board, const Zyn5Variant& variant);

// The firmware modules' own registers the drivers read at open: the NVMe
// geometry and the XDMA's second card-to-host interface (FWBKU), the frame
// generator's arm offset (FWQN).
namespace zyn5board {
constexpr uint32_t kNvmeDma = 0x02160000;
constexpr uint32_t kDramDma = 0x02170000;
constexpr uint32_t kFrameGen = 0x02180000;
constexpr uint32_t kPadding = 0x02190000;
constexpr uint32_t kWhiteRabbit = 0x021A0000;
constexpr uint32_t kUart = 0x44A70000;
constexpr uint32_t kUserLogic2 = 0x03000000; // 2^21 registers
constexpr uint32_t kDramRegions = 8;
constexpr uint32_t kFrameGenArmOffset = 8;
} // namespace zyn5board
void PresetZyn5Firmware(Gen7Board& board, const Zyn5Variant& variant);

// FWMVR: each trigger (a rise of `bit` at `address`, the software trigger's
// register) the board streams the next D-batch of both channels as records
// of 32-bit sums and counts it in the averaging module's readout engine. An
// averaged waveform is two D-batches, partition set 0 then set 1, both
// numbered with the waveform's number from 1.
struct MvrBatchStream {
  unsigned length = 32; // sums a D-batch
  std::atomic<unsigned> batch{0};
  std::atomic<bool> armed{false};
  // The sum of channel c (1 or 2) at index i of D-batch b.
  static int32_t Sum(unsigned c, unsigned b, unsigned i) {
    return int32_t(1000 * c + 100 * (b % 16) + i) * (b % 2 == 0 ? 1 : -1);
  }
};
std::shared_ptr<MvrBatchStream> StreamMvrBatches(Gen7Board& board, uint32_t address, uint32_t bit, unsigned length);

// The White Rabbit console behind the UART: bytes the host sent, bytes the
// node has for the host (status bit 0 while any are left).
struct WhiteRabbitConsole {
  std::string sent;
  std::deque<char> replies;
  std::mutex mutex;
};
std::shared_ptr<WhiteRabbitConsole> AttachWhiteRabbitConsole(SimBoard& board);

} // namespace zyntest
