/*
 * Simulates the flash, EEPROM, status and reboots of a board, with faults a test can set. USB
 * requests come in through FX2Read and FX2Write, register and SPI access through FlashControl,
 * FlashControlData and Spi; their flash changes end in Erase and Program, which log them and call
 * the changed hook. On a board with a configuration manager, the USB requests go to that model
 * instead. FlashBoardDevice is the device object on top: it answers identity questions from the
 * board's profile and passes others to its transport.
 */
#include "FlashBoard.h"

#include "ZYNConstants.h"
#include "ZYNApi.h"
#include "ZYNTraceLogger.h"
#include "hwif/HWIF.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace zynupdater_test {

using zyntest::BoardProfile;
using zyntest::BoardTransport;

namespace profiles {

namespace {
BoardProfile Pcie(uint32_t product_id) {
  BoardProfile p;
  p.product_id = product_id;
  p.transport = BoardTransport::kPCIe;
  p.bus = 3;
  p.address = 4;
  return p;
}
BoardProfile Usb2(uint32_t product_id) {
  BoardProfile p = zyntest::profiles::Zyn318Usb2();
  p.product_id = product_id;
  return p;
}
// The flash is 8192 pages of 528 bytes, the page size FlashControl works with for family 5. Two
// FPGAs give the board a second flash.
FlashBoardProfile V5(const BoardProfile& board, int type) {
  FlashBoardProfile p;
  p.board = board;
  p.type = type;
  p.family = 5;
  p.fpgas = 2;
  p.usb_flash_id = 0x1F270100;
  p.flash_size = 8192ull * 528;
  p.name = "ZYN" + std::to_string(type);
  p.serial = "SPD-05001";
  return p;
}
// The USB ID holds the three bytes of the SPI ID and one more, so both paths name the same chip.
FlashBoardProfile V6(const BoardProfile& board) {
  FlashBoardProfile p;
  p.board = board;
  p.type = 504;
  p.family = 6;
  p.fpgas = 1;
  p.usb_flash_id = 0x01021900;
  p.spi_flash_id = 0x010219;
  p.flash_size = 0x1000000;
  p.bootloader = false;
  p.name = "ZYN504";
  p.option = "-AC";
  p.serial = "SPD-06001";
  return p;
}
} // namespace

FlashBoardProfile Zyn5Usb3() {
  // Type, family, option and flash stay those of V6; the product ID, name and serial differ.
  BoardProfile board = zyntest::profiles::Zyn5Usb3();
  board.product_id = 35;
  FlashBoardProfile p = V6(board);
  p.name = "ZYN5";
  p.serial = "SPD-35001";
  return p;
}
FlashBoardProfile Zyn6Pcie() {
  FlashBoardProfile p = V6(Pcie(38));
  p.name = "ZYN6";
  p.serial = "SPD-38001";
  return p;
}
FlashBoardProfile Zyn5ConManUsb3() {
  FlashBoardProfile p = Zyn5Usb3();
  // A system manager type of 1 or 2 makes the FlashBoard constructor add a ConManModel.
  p.system_manager_type = 1;
  return p;
}
FlashBoardProfile Zyn5ConManPcie() {
  FlashBoardProfile p = V6(zyntest::profiles::Zyn5Pcie());
  p.name = "ZYN5";
  p.serial = "SPD-35002";
  p.system_manager_type = 2;
  return p;
}
FlashBoardProfile V5Pcie() { return V5(Pcie(1), 509); }
FlashBoardProfile V5Usb2() { return V5(zyntest::profiles::Zyn318Usb2(), 318); }
FlashBoardProfile V6Pcie() { return V6(Pcie(30)); }
FlashBoardProfile V6Usb2() { return V6(Usb2(30)); }
FlashBoardProfile V6Usb3() {
  BoardProfile board = zyntest::profiles::Zyn5Usb3();
  board.product_id = 30;
  return V6(board);
}
FlashBoardProfile Zyn21Usb2() {
  FlashBoardProfile p;
  p.board = Usb2(32);
  p.type = 21;
  p.family = 7;
  p.usb_flash_id = 0x20BA1910; // the fourth byte: its capacity code
  // Counted in the 64 KiB sectors that erase request 153 uses for this family.
  p.flash_size = 256ull * 65536;
  p.name = "ZYN21";
  p.serial = "SPD-07001";
  return p;
}

} // namespace profiles

// All memories start erased, at 0xFF. With one FPGA the second flash has size 0, so erases and
// writes to it are logged but change nothing.
FlashBoard::FlashBoard(const FlashBoardProfile& p)
    : profile(p), eeprom(p.eeprom_size, 0xFF), eeprom_db(p.eeprom_size, 0xFF), m_flash1(p.flash_size, 0xFF),
      m_flash2(p.fpgas > 1 ? p.flash_size : 0, 0xFF), m_bootloader(p.bootloader), m_page(528, 0xFF) {
  if (p.system_manager_type == 1 || p.system_manager_type == 2)
    conman = std::make_unique<ConManModel>(*this);
}

// Returns the byte, or -1 on failure. Target 1 is the board's own EEPROM; other targets need a
// daughter board. Reads are counted before the checks, so failed ones count towards
// eeprom_fail_read too.
int FlashBoard::EepromRead(int target, unsigned address) {
  const std::vector<uint8_t>& bytes = target == 1 ? eeprom : eeprom_db;
  ++m_eeprom_reads;
  // Once that many bytes have been written, reads and writes both fail; 0 turns the cut off.
  const bool cut = eeprom_power_cut != 0 && m_eeprom_written >= eeprom_power_cut;
  if (cut || m_eeprom_reads == eeprom_fail_read || (target != 1 && !daughter_board) || address >= bytes.size())
    return -1;
  return bytes[address];
}

int FlashBoard::EepromWriteByte(int target, unsigned address, unsigned value, unsigned guard) {
  std::vector<uint8_t>& bytes = target == 1 ? eeprom : eeprom_db;
  // The number of this attempt, from 1. Refused writes are logged as well, so they count.
  const unsigned n = unsigned(eeprom_writes.size()) + 1;
  if (n == stall_eeprom_write && stalled)
    stalled();
  const bool cut = eeprom_power_cut != 0 && m_eeprom_written >= eeprom_power_cut;
  // Addresses below 0x10000 need the guard value, higher ones do not.
  const bool applied = !cut && n != eeprom_fail_write && (target == 1 || daughter_board) && address < bytes.size() &&
                       value <= 0xFF && (address >= 0x10000 || guard == zyn::kEepromWriteGuard);
  eeprom_writes.push_back({target, address, uint8_t(value), applied});
  if (!applied)
    return 0;
  bytes[address] = uint8_t(value);
  // Only applied writes count towards the power cut: with a cut at 3, three bytes land and the
  // fourth write fails.
  ++m_eeprom_written;
  if (changed)
    changed(target == 1 ? Memory::kEeprom : Memory::kEepromDb, address, 1);
  return 1;
}

std::vector<uint8_t>& FlashBoard::Bytes(Memory memory) {
  switch (memory) {
  case Memory::kFlash1:
    return m_flash1;
  case Memory::kFlash2:
    return m_flash2;
  case Memory::kEeprom:
    return eeprom;
  default:
    return eeprom_db;
  }
}

// One entry for each erase, in log order and with repeats, taken from its start address; an erase
// over several sectors gives only its first.
std::vector<uint64_t> FlashBoard::ErasedSectors() const {
  std::vector<uint64_t> sectors;
  for (const FlashOp& op : m_log)
    if (op.kind == FlashOp::kErase)
      sectors.push_back(op.address / SpiSectorSize());
  return sectors;
}

// One counter serves USB requests, FlashControl, FlashControlData and Spi. With fail_request 5 and
// fail_count 2, the fifth and sixth calls fail; a request equal to fail_usb_request fails every
// time.
bool FlashBoard::Fails(uint32_t usb_request) {
  ++m_requests;
  if (usb_request != 0 && usb_request == fail_usb_request)
    return true;
  return fail_request != 0 && m_requests >= fail_request && m_requests < fail_request + fail_count;
}

void FlashBoard::Erase(int bank, uint64_t address, uint64_t length) {
  // The hook runs before any byte changes or the erase is logged.
  if (++m_flash_erases == stall_erase && stalled)
    stalled();
  std::vector<uint8_t>& f = Flash(bank);
  // The log keeps the span as asked, even past the end of the flash; the changed hook gets the
  // span cut to what exists.
  m_log.push_back({FlashOp::kErase, bank, address, length});
  if (address >= f.size())
    return;
  const uint64_t end = std::min<uint64_t>(f.size(), address + length);
  std::fill(f.begin() + long(address), f.begin() + long(end), 0xFF);
  if (changed)
    changed(bank == 2 ? Memory::kFlash2 : Memory::kFlash1, address, end - address);
}

void FlashBoard::Program(int bank, uint64_t address, const uint8_t* data, uint64_t length) {
  if (++m_flash_writes == stall_write && stalled)
    stalled();
  std::vector<uint8_t>& f = Flash(bank);
  m_log.push_back({FlashOp::kWrite, bank, address, length});
  // Without an erase first, old and new bits mix: 0x3C written over 0xF0 leaves 0x30.
  for (uint64_t i = 0; i < length && address + i < f.size(); ++i)
    f[address + i] &= data[i]; // programming only clears bits
  m_busy_left = busy_reads;
  if (changed && address < f.size())
    changed(bank == 2 ? Memory::kFlash2 : Memory::kFlash1, address, std::min<uint64_t>(length, f.size() - address));
}

// Each status read uses up one busy answer: with busy_reads at 2, two reads say busy and the third
// ready.
bool FlashBoard::Busy() {
  if (busy_stuck)
    return true;
  if (m_busy_left == 0)
    return false;
  --m_busy_left;
  return true;
}

int FlashBoard::FX2Read(uint32_t request, uint32_t value, uint32_t index, long length, char* data, bool usb3) {
  // Logged before the checks, so refused requests appear too.
  m_usb.push_back({false, request, value, index, length});
  // Over USB 3 lengths must be multiples of 4; over USB 2 a buffer is required.
  if (Fails(request) || length < 0 || (usb3 && length % 4 != 0) || (!usb3 && data == nullptr))
    return 0;
  if (conman)
    return conman->I2CRead(request, value, index, length, reinterpret_cast<uint8_t*>(data)) ? 1 : 0;
  if (request == 151) {
    // High byte first: 0x1F270100 arrives as 1F 27 01 00.
    for (long i = 0; i < length && i < 4; ++i)
      data[i] = char(profile.usb_flash_id >> (24 - 8 * i));
    return 1;
  }
  if (request == 140) {
    // The first byte tells whether request 135 or 136 came last; the others are a fixed pattern.
    for (long i = 0; i < length && i < 8; ++i)
      data[i] = char(i == 0 ? bridge_spi : 0x5A - i);
    return 1;
  }
  // Answered only between requests 141 and 143. The position carries on from one read to the next,
  // and past the end it returns 0xFF.
  if (request == 142 && m_reading) {
    if (++m_flash_reads == stall_read && stalled)
      stalled();
    const std::vector<uint8_t>& f = Flash(m_usb_bank);
    for (long i = 0; i < length; ++i, ++m_usb_read)
      data[i] = char(m_usb_read < f.size() ? f[m_usb_read] : 0xFF);
    return 1;
  }
  // The other requests of this range succeed without filling the buffer; 142 outside a read fails.
  return request >= 135 && request <= 154 && request != 142 ? 1 : 0;
}

int FlashBoard::FX2Write(uint32_t request, uint32_t value, uint32_t index, long length, char* data, bool usb3) {
  m_usb.push_back({true, request, value, index, length});
  if (Fails(request) || length < 0 || (usb3 && length % 4 != 0) || (!usb3 && length > 0 && data == nullptr))
    return 0;
  if (conman)
    return conman->I2CWrite(request, value, index, length, reinterpret_cast<const uint8_t*>(data)) ? 1 : 0;
  switch (request) {
  case 135:
  case 136:
    bridge_spi = request == 135;
    return 1;
  case 137:
    // Each refusal uses up one of the set number, after which the upload can start.
    if (upload_start_refusals) {
      --upload_start_refusals;
      return 0;
    }
    m_programming = true;
    m_usb_bank = index == 2 ? 2 : 1;
    // Starting an upload erases nothing here; request 153 has to come first.
    m_usb_write = 0;
    return 1;
  case 138:
    if (!m_programming)
      return 0;
    Program(m_usb_bank, m_usb_write, reinterpret_cast<const uint8_t*>(data), uint64_t(length));
    m_usb_write += uint64_t(length);
    return 1;
  case 139:
    m_programming = false;
    return 1;
  case 141:
    m_reading = true;
    m_usb_bank = index == 2 ? 2 : 1;
    m_usb_read = 0;
    return 1;
  case 143:
    m_reading = false;
    return 1;
  case 153: {
    const int bank = index == 2 ? 2 : 1;
    // Family 6 ignores the value. For family 5 it counts blocks of 8 pages, so 2 starts at 2 x
    // 4224 = 8448; for the rest it counts 64 KiB sectors, so 2 starts at 0x20000.
    if (profile.family == 6)
      Erase(bank, 0, Flash(bank).size()); // the controller erases the whole chip
    else if (profile.family == 5)
      Erase(bank, uint64_t(value) * 8 * 528, 8 * 528);
    else
      Erase(bank, uint64_t(value) * 65536, 65536);
    return 1;
  }
  default:
    return request >= 135 && request <= 154 ? 1 : 0;
  }
}

uint32_t FlashBoard::FlashControl(uint8_t command, uint32_t value) {
  if (Fails())
    return 0;
  const bool v5 = profile.family == 5;
  switch (command) {
  case 0:
    return 1;
  case 2:
  case 3:
    // The sense is reversed between families: family 5 sets a bit when ready, the others when
    // busy.
    if (v5)
      return Busy() ? 0 : 0x80;
    return Busy() ? 1 : 0;
  case 4:
  case 5:
    m_read_bank = command == 5 ? 2 : 1;
    if (v5) {
      // The page number starts at bit 10 and the bits below are dropped: 0x1400 is page 5, byte
      // 2640.
      m_read_at = uint64_t(value >> 10) * 528;
      return 1;
    }
    m_read_at = value;
    return value; // echoes the address
  case 6: {
    const std::vector<uint8_t>& f = Flash(m_read_bank);
    uint32_t word = 0;
    // Words carry the byte of the lowest address at the top.
    for (int i = 0; i < 4; ++i, ++m_read_at)
      word = word << 8 | (m_read_at < f.size() ? f[m_read_at] : 0xFF);
    return word;
  }
  case 8:
  case 9:
    if (v5) {
      // Command 11 or 12 copies the block over this page, so a short block leaves the rest at
      // 0xFF.
      std::fill(m_page.begin(), m_page.end(), 0xFF);
      m_block.clear();
      return 1;
    }
    m_block_at = value;
    m_block.clear();
    return 1;
  case 10:
    for (int i = 0; i < 4; ++i)
      m_block.push_back(uint8_t(value >> (24 - 8 * i)));
    return 1;
  case 11:
  case 12:
    if (v5) {
      // A page write replaces its whole page with the buffer.
      std::copy(m_block.begin(), m_block.begin() + long(std::min<size_t>(m_block.size(), 528)), m_page.begin());
      const int bank = command == 12 ? 2 : 1;
      const uint64_t at = uint64_t(value >> 10) * 528;
      // The erase has to come first, since Program can only clear bits.
      Erase(bank, at, 528);
      Program(bank, at, m_page.data(), 528);
      return 1;
    }
    Program(1, m_block_at, m_block.data(), m_block.size());
    return 1;
  default:
    return 0;
  }
}

// Command 10 for many words, in the same byte order, but counted as one call by Fails.
int FlashBoard::FlashControlData(const uint32_t* words, uint32_t count) {
  if (Fails() || words == nullptr)
    return 0;
  for (uint32_t w = 0; w < count; ++w)
    for (int i = 0; i < 4; ++i)
      m_block.push_back(uint8_t(words[w] >> (24 - 8 * i)));
  return 1;
}

int FlashBoard::Spi(uint8_t target, const char* bytes, uint8_t count, uint32_t* answer) {
  if (Fails() || count < 1 || count > 4 || target != 3)
    return 0;
  uint32_t word = 0;
  // The first byte ends up highest: D8 01 23 45 gives 0xD8012345, whose low 24 bits are the
  // address 0x012345.
  for (uint8_t i = 0; i < count; ++i)
    word = word << 8 | uint8_t(bytes[i]);
  uint32_t reply = 0;
  switch (uint8_t(bytes[0])) {
  case 0x9F:
    reply = profile.spi_flash_id;
    break;
  case 0x06:
    m_write_enabled = true;
    break;
  case 0xD8:
    if (refuse_spi_erases) {
      --refuse_spi_erases;
      return 0;
    }
    // Without a write enable before it, or without all four bytes, the command is accepted but
    // erases nothing.
    if (count == 4 && m_write_enabled) {
      const uint64_t address = word & 0xFFFFFF;
      // Any address within a sector erases the whole of it.
      Erase(1, address - address % SpiSectorSize(), SpiSectorSize());
      // Each erase uses up the write enable, so the next needs its own.
      m_write_enabled = false;
      m_busy_left = busy_reads;
    }
    break;
  case 0x05:
    reply = Busy() ? 1 : 0;
    break;
  default:
    break;
  }
  if (answer)
    *answer = reply;
  return 1;
}

// Image 0 is the primary and 1 the secondary. An empty one refuses and leaves the running state as
// it was; otherwise the bootloader flag set here decides what Revision reports.
int FlashBoard::Reboot(unsigned image) {
  if (image > 1 || (image == 0 ? profile.primary_empty : profile.secondary_empty))
    return 0;
  m_bootloader = image == 0 ? profile.bootloader_after_reboot : profile.secondary_bootloader;
  reboots.push_back(image);
  if (reenumerate && reenumerated)
    reenumerated();
  return 1;
}

int FlashBoard::RebootAlg() {
  if (profile.fpgas < 2 || profile.primary_empty)
    return 0;
  // Recorded as 2, a number Reboot itself refuses, so the two stay apart in the list.
  reboots.push_back(2);
  return 1;
}

int FlashBoard::SetRebootMethod(unsigned method) {
  if (method != 1 && method != 2)
    return 0;
  reboot_method = method;
  return 1;
}

// Returns a buffer of the board that the next call fills again. Copying lets the bootloader's
// revision replace the first entry without changing the profile.
int* FlashBoard::Revision() {
  std::copy(std::begin(profile.revisions), std::end(profile.revisions), m_revision);
  if (m_bootloader && profile.bootloader_revision)
    m_revision[0] = profile.bootloader_revision;
  return m_revision;
}

void FlashBoard::SetupDone() {
  if (profile.setup_boots_firmware)
    m_bootloader = false;
}

FlashBoardDevice::FlashBoardDevice(HWIF* transport, FlashBoard* board) : ZYN(transport), m_board(board) {
  if (m_hwif)
    m_hwif->SetTraceLogger(m_logger);
}

// The device owns its transport but not the board, which must outlive it.
FlashBoardDevice::~FlashBoardDevice() { delete m_hwif; }

int FlashBoardDevice::GetProductID() { return int(m_hwif->GetProductID()); }
int FlashBoardDevice::GetProductFamily(unsigned int* family) {
  if (!family)
    return 0;
  *family = m_board->profile.family;
  return 1;
}
int FlashBoardDevice::GetUSBFWVersion(unsigned int* major, unsigned int* minor) {
  // Only USB 3 has this version; the transport is then asked twice, with 0 for major and 1 for
  // minor.
  if (!IsUSB3Device()) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Command not supported by the current interface.\n");
    return 0;
  }
  if (!major || !minor || (m_board->conman && m_board->conman->controller_unreadable))
    return 0;
  return m_hwif->GetUSBFWVersion(major, 0) && m_hwif->GetUSBFWVersion(minor, 1) ? 1 : 0;
}
int FlashBoardDevice::GetConManSPIVersion(unsigned int* major, unsigned int* minor) {
  if (GetSystemManagerType() != 2 || (m_board->conman && m_board->conman->controller_unreadable))
    return 0;
  return m_hwif->GetConManSPIVersion(major, minor);
}
int FlashBoardDevice::ConManSPI(unsigned char command, void* tx, unsigned int tx_bytes, void* rx,
                                unsigned int rx_bytes) {
  return m_hwif->ConManSPI(command, tx, tx_bytes, rx, rx_bytes);
}
int FlashBoardDevice::HasConManSPIFeature(char const* feature) { return m_hwif->HasConManSPIFeature(feature); }
int FlashBoardDevice::GetDeviceSNConManSPI(char* serial) { return m_hwif->GetDeviceSNConManSPI(serial); }

unsigned int FlashBoardDevice::ValidateDll() {
  // An identity of 0 in the profile means the real one of the base class.
  return m_board->profile.dll_identity ? m_board->profile.dll_identity : ZYN::ValidateDll();
}

namespace {
// FPGAs are numbered from 1. Callers index with fpga - 1, so this check must come before that.
bool IsFpga(const FlashBoardProfile& p, unsigned fpga) { return fpga >= 1 && fpga <= unsigned(p.fpgas) && fpga <= 2; }
} // namespace

int FlashBoardDevice::GetFPGApart(unsigned int fpga, char* part) {
  const FlashBoardProfile& p = m_board->profile;
  if (!part || !IsFpga(p, fpga) || p.fpga_part[fpga - 1].empty())
    return 0;
  // The caller's buffer must hold 32 bytes; a longer name is cut to 31 and a terminator.
  std::snprintf(part, 32, "%s", p.fpga_part[fpga - 1].c_str());
  return 1;
}

int FlashBoardDevice::GetFPGATempGrade(unsigned int fpga, char* grade) {
  if (!grade || !IsFpga(m_board->profile, fpga))
    return 0;
  *grade = m_board->profile.temp_grade;
  return 1;
}

int FlashBoardDevice::GetFPGASpeedGrade(unsigned int fpga, unsigned int* grade) {
  if (!grade || !IsFpga(m_board->profile, fpga))
    return 0;
  *grade = m_board->profile.speed_grade;
  return 1;
}

int FlashBoardDevice::IsPCIeDevice() { return m_hwif->IsPCIeDevice(); }
int FlashBoardDevice::IsUSBDevice() { return m_hwif->IsUSBDevice(); }
int FlashBoardDevice::IsUSB3Device() { return m_hwif->IsUSB3Device(); }

} // namespace zynupdater_test
