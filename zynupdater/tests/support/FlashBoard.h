// A simulated board of the kinds the updater writes through the USB
// controller, the processor's flash control or SPI: a device class installed
// through the factory hook behind fake USB and PCIe records, over a flash
// model where programming only clears bits and every erase and write is
// logged. The profile says what the board is; fault switches make the n-th
// request fail, keep a busy bit set or change the flash IDs.
#pragma once

#include "BoardProfiles.h"
#include "ConManModel.h"
#include "ZYN.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zynupdater_test {

struct FlashBoardProfile {
  zyntest::BoardProfile board;
  int type = 0;
  unsigned family = 0;
  int fpgas = 1;
  uint32_t usb_flash_id = 0;  // the 4 bytes request 151 answers, first byte most significant
  uint32_t spi_flash_id = 0;  // what 0x9F answers over SPI
  uint64_t flash_size = 0;    // bytes per FPGA's flash
  bool bootloader = true;     // running code is the bootloader
  bool bootloader_after_reboot = true;
  int revisions[6] = {1234, 0, 0, 0, 0, 0};
  int bootloader_revision = 0; // word 0 while the bootloader runs; 0: as revisions
  int system_manager_type = 0; // what GetSystemManagerType answers
  bool pcie_lite = false;       // the light PCIe variant
  uint32_t eeprom_size = 0x8000;
  std::string name, option, serial;
  // What a reboot runs: image 0 the primary partition (the bootloader
  // unless bootloader_after_reboot is false), image 1 the secondary (the
  // firmware unless secondary_bootloader); an empty one refuses its reboot.
  bool secondary_bootloader = false;
  bool primary_empty = false, secondary_empty = false;
  // The open sequence started in the bootloader boots the firmware.
  bool setup_boots_firmware = false;
  unsigned dll_identity = 0; // what ValidateDll answers; 0: the library's word
  // FPGA identity (per FPGA) and the PCIe link.
  std::string fpga_part[2] = {"240T", "95T"};
  unsigned speed_grade = 2;
  char temp_grade = 'C';
  std::string ngc_part = "NGC-31001", user_logic_part = "UL-31002";
  int link_width = 4, link_rate = 2;
};

namespace profiles {
// Product 1 (ZYN509, type 509) on PCIe: V5, two FPGAs.
FlashBoardProfile V5Pcie();
// profiles::Zyn318Usb2() as a V5 on USB 2.0.
FlashBoardProfile V5Usb2();
// Product 30 (type 504) on PCIe: V6 that needs its bootloader for flash;
// SPI flash 0x010219 (64 KiB sectors).
FlashBoardProfile V6Pcie();
// The same product on USB 2.0 and behind its USB 3 bridge.
FlashBoardProfile V6Usb2();
FlashBoardProfile V6Usb3();
// Product 32 (ZYN21) on USB 2.0: family 7.
FlashBoardProfile Zyn21Usb2();
// Products 35 (ZYN5, behind its USB 3 bridge) and 38 (ZYN6, on PCIe),
// flashed as the V6 boards are.
FlashBoardProfile Zyn5Usb3();
FlashBoardProfile Zyn6Pcie();
// Product 35 with its configuration manager: reached over I2C only
// (type 1, behind the USB 3 bridge) and over SPI as well (type 2, on PCIe).
FlashBoardProfile Zyn5ConManUsb3();
FlashBoardProfile Zyn5ConManPcie();
} // namespace profiles

struct FlashOp {
  enum Kind { kErase, kWrite } kind;
  int bank; // 1 or 2: the FPGA whose flash
  uint64_t address;
  uint64_t length;
};

struct UsbRequest {
  bool write;
  uint32_t request, value, index;
  long length;
};

class FlashBoard {
public:
  explicit FlashBoard(const FlashBoardProfile& profile);

  // The flash of FPGA bank (1 or 2); erased bytes read 0xFF.
  std::vector<uint8_t>& Flash(int bank = 1) { return bank == 2 ? m_flash2 : m_flash1; }
  const std::vector<FlashOp>& Log() const { return m_log; }
  void ClearLog() { m_log.clear(); }
  const std::vector<UsbRequest>& UsbRequests() const { return m_usb; }
  // Sector numbers the SPI erases reached, in order.
  std::vector<uint64_t> ErasedSectors() const;

  FlashBoardProfile profile;
  // The main-board and daughter-board EEPROMs; erased bytes read 0xFF.
  std::vector<uint8_t> eeprom, eeprom_db;
  bool daughter_board = true; // false: every daughter-board access fails
  struct EepromWrite {
    int target; // 1 main board, 2 daughter board
    uint32_t address;
    uint8_t value;
    bool applied;
  };
  // Every write request that reached the board, applied or not.
  std::vector<EepromWrite> eeprom_writes;
  // EEPROM faults, counted over both EEPROMs from 1: the n-th byte read or
  // write fails; after a power cut at n, n writes were applied and every
  // access after them fails.
  unsigned eeprom_fail_read = 0, eeprom_fail_write = 0, eeprom_power_cut = 0;
  int EepromRead(int target, unsigned address);
  unsigned EepromReads() const { return m_eeprom_reads; } // so far, over both EEPROMs
  int EepromWriteByte(int target, unsigned address, unsigned value, unsigned guard);
  // Faults.
  unsigned fail_request = 0; // the n-th request (1-based, all kinds) fails,
  unsigned fail_count = 1;   // and so many after it
  uint32_t fail_usb_request = 0; // every USB request of this number fails
  bool busy_stuck = false;   // page, block and sector writes never finish
  unsigned busy_reads = 2;   // status reads that see busy after each write
  unsigned setups = 0;       // open sequences the control unit ran
  // The USB bridge: its SPI switch (requests 135 and 136, the first status
  // byte of request 140 says it), upload starts it refuses before taking
  // one, the retry limit set and the reconnects asked for.
  bool bridge_spi = false;
  unsigned upload_start_refusals = 0;
  unsigned retry_limit = 0;
  unsigned reconnects = 0;
  unsigned refuse_spi_erases = 0; // so many SPI block erases are refused first
  // The memories a run changes, each change handed on as it lands, so a
  // keeper (the simulation twin's board files) holds what the board holds
  // at any moment, also when the run is ended from outside.
  enum class Memory { kFlash1, kFlash2, kEeprom, kEepromDb };
  std::function<void(Memory memory, uint64_t at, uint64_t length)> changed;
  std::vector<uint8_t>& Bytes(Memory memory);
  // The n-th flash write or erase or EEPROM byte write, or USB flash
  // read-back chunk (each from 1) holds still before it lands: stalled
  // runs, and returns when the run may go on.
  unsigned stall_write = 0, stall_erase = 0, stall_eeprom_write = 0, stall_read = 0;
  std::function<void()> stalled;
  // Reboots: the images in order, 2 for the ALG FPGA's primary image.
  std::vector<unsigned> reboots;
  unsigned reboot_method = 0; // set by SetFPGARebootMethod
  // Each reboot takes the board off its bus and back at a new address, so
  // the next listing may put it elsewhere (the rig's hook does it).
  bool reenumerate = false;
  std::function<void()> reenumerated;

  // --- what the device class forwards -------------------------------------
  int FX2Read(uint32_t request, uint32_t value, uint32_t index, long length, char* data, bool usb3);
  int FX2Write(uint32_t request, uint32_t value, uint32_t index, long length, char* data, bool usb3);
  uint32_t FlashControl(uint8_t command, uint32_t value);
  int FlashControlData(const uint32_t* words, uint32_t count);
  int Spi(uint8_t target, const char* bytes, uint8_t count, uint32_t* answer);
  int Reboot(unsigned image);
  int RebootAlg();
  int SetRebootMethod(unsigned method);
  void SetupDone();
  // The six revision words of the code running now.
  int* Revision();
  bool Bootloader() const { return m_bootloader; }

  // Boards of system-manager type 1 and 2 carry one; it writes this
  // board's flash 1 and log (bank 0: its own design).
  std::unique_ptr<ConManModel> conman;

private:
  friend class ConManModel;
  bool Fails(uint32_t usb_request = 0);
  void Erase(int bank, uint64_t address, uint64_t length);
  void Program(int bank, uint64_t address, const uint8_t* data, uint64_t length);
  uint64_t SpiSectorSize() const { return profile.spi_flash_id == 0x202018 ? 0x40000 : 0x10000; }
  bool Busy();

  unsigned m_eeprom_reads = 0, m_eeprom_written = 0, m_flash_writes = 0, m_flash_erases = 0, m_flash_reads = 0;
  int m_revision[6] = {};
  std::vector<uint8_t> m_flash1, m_flash2;
  std::vector<FlashOp> m_log;
  std::vector<UsbRequest> m_usb;
  unsigned m_requests = 0;
  bool m_bootloader;
  // USB programming and read-back pointers.
  int m_usb_bank = 1;
  uint64_t m_usb_write = 0, m_usb_read = 0;
  bool m_programming = false, m_reading = false;
  // Processor flash control.
  std::vector<uint8_t> m_page;
  int m_read_bank = 1;
  uint64_t m_read_at = 0;
  uint64_t m_block_at = 0;
  std::vector<uint8_t> m_block;
  unsigned m_busy_left = 0;
  bool m_write_enabled = false;
};

// The device class over the board: identity from the profile, transport
// kind from the transport it was built on.
class FlashBoardDevice : public ZYN {
public:
  FlashBoardDevice(HWIF* transport, FlashBoard* board);
  ~FlashBoardDevice() override;
  int GetZYNType() override { return m_board->profile.type; }
  int GetNofChannels() override { return 2; }
  int GetNofFPGAs() override { return m_board->profile.fpgas; }
  int GetProductID() override;
  int GetProductFamily(unsigned int* family) override;
  int IsPCIeDevice() override;
  int IsUSBDevice() override;
  int IsUSB3Device() override;
  int IsAlive() override { return 1; }
  int IsStartedOK() override { return m_started; }
  int IsPCIeLiteDevice() override { return m_board->profile.pcie_lite; }
  int Open() override {
    ++m_board->setups;
    m_board->SetupDone();
    m_started = 1;
    return 1;
  }
  int* GetRevision() override { return m_board->Revision(); }
  char* GetCardOption() override { return &m_board->profile.option[0]; }
  char* GetBoardProductName() override { return &m_board->profile.name[0]; }
  char* GetBoardSerialNumber() override { return &m_board->profile.serial[0]; }
  int Blink() override { return 1; }
  int IsBootloader() override { return m_board->Bootloader(); }
  int ReBootZYNFromFlash(unsigned int image) override { return m_board->Reboot(image); }
  int RebootALGFPGAFromPrimaryImage() override { return m_board->RebootAlg(); }
  int SetFPGARebootMethod(unsigned int method) override { return m_board->SetRebootMethod(method); }
  unsigned int ValidateDll() override;
  int GetFPGApart(unsigned int fpga, char* part) override;
  int GetFPGATempGrade(unsigned int fpga, char* grade) override;
  int GetFPGASpeedGrade(unsigned int fpga, unsigned int* grade) override;
  char* GetNGCPartNumber() override { return &m_board->profile.ngc_part[0]; }
  char* GetUserLogicPartNumber() override { return &m_board->profile.user_logic_part[0]; }
  int GetPCIeLinkWidth() override { return IsPCIeDevice() ? m_board->profile.link_width : 0; }
  int GetPCIeLinkRate() override { return IsPCIeDevice() ? m_board->profile.link_rate : 0; }
  int GetComFlashEnableBit() override { return 0; }
  int FX2SetRetryLimit(unsigned int limit) override {
    m_board->retry_limit = limit;
    return 1;
  }
  int USBReConnect() override {
    ++m_board->reconnects;
    return IsPCIeDevice() ? 0 : 1;
  }
  int GetSystemManagerType() override { return m_board->profile.system_manager_type; }
  int ReadEEPROM(unsigned int address) override { return m_board->EepromRead(1, address); }
  int ReadEEPROMDB(unsigned int address) override { return m_board->EepromRead(2, address); }
  int WriteEEPROM(unsigned int address, unsigned int value, unsigned int guard) override {
    return m_board->EepromWriteByte(1, address, value, guard);
  }
  int WriteEEPROMDB(unsigned int address, unsigned int value, unsigned int guard) override {
    return m_board->EepromWriteByte(2, address, value, guard);
  }
  int ProcessorFlashControl(unsigned char command, unsigned int value) override {
    return int(m_board->FlashControl(command, value));
  }
  int ProcessorFlashControlData(unsigned int* words, unsigned int count) override {
    return m_board->FlashControlData(words, count);
  }
  int SpiSend(unsigned char target, char const* bytes, unsigned char count, unsigned int, unsigned int* answer) override {
    return m_board->Spi(target, bytes, count, answer);
  }
  int FX2ReadRequest(unsigned int request, unsigned int value, unsigned int index, long length, char* data) override {
    return m_board->FX2Read(request, value, index, length, data, IsUSB3Device() != 0);
  }
  int FX2WriteRequest(unsigned int request, unsigned int value, unsigned int index, long length, char* data) override {
    return m_board->FX2Write(request, value, index, length, data, IsUSB3Device() != 0);
  }
  // The configuration-manager channel and the USB controller's version go
  // through the transport to the board's model.
  int GetUSBFWVersion(unsigned int* major, unsigned int* minor) override;
  int GetConManSPIVersion(unsigned int* major, unsigned int* minor) override;
  int ConManSPI(unsigned char command, void* tx, unsigned int tx_bytes, void* rx, unsigned int rx_bytes) override;
  int HasConManSPIFeature(char const* feature) override;
  int GetDeviceSNConManSPI(char* serial) override;

private:
  FlashBoard* m_board;
  int m_started = 0;
};

} // namespace zynupdater_test
