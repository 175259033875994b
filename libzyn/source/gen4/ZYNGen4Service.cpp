// The classic operations a Gen4 device answers besides its parameter
// interface: identification, transport queries, EEPROM and register access,
// software trigger, blink, system manager, user logic and debug commands.
#include "gen4/ZYNGen4.h"

#include "HWModules/HWMod_ADC12DJ2700.h"
#include "HWModules/HWMod_LMK0482x_generic.h"
#include "LogHelpers.h"
#include "ZYNClock.h"
#include "ZYNConstants.h"
#include "eeprom/HWMod_EEPROM.h"
#include "gen4/Gen4_BoardIo.h"
#include "gen4/Gen4_TransferLock.h"
#include "gen4/ips/Gen4_Jesd204Phy.h"
#include "hwif/HWIF.h"

#include <cstring>
#include <string>

namespace {

constexpr unsigned short kCommandBlink = 1539;
// Blink blocks the calling thread for this long, five seconds, between switching on and off.
constexpr uint64_t kBlinkMs = 5000;

// Decides whether the level trigger or the trigger control serves a source, so validation and
// setting must both ask it. The range test relies on the enumerators from CHANNEL0 to CHANNEL7
// being consecutive.
bool IsLevelSource(ZYNEventSource source) {
  return source == ZYN_EVENT_SOURCE_LEVEL || source == ZYN_EVENT_SOURCE_LEVEL_MATRIX ||
         (source >= ZYN_EVENT_SOURCE_LEVEL_CHANNEL0 && source <= ZYN_EVENT_SOURCE_LEVEL_CHANNEL7);
}

} // namespace

// --- identification and transport queries -------------------------------------

int ZYNGen4::GetProductFamily(unsigned int* family) {
  // Answers 1 for success and 0 for failure, unlike the parameter functions, which return a size
  // or a negative code.
  if (family == nullptr)
    return 0;
  *family = kProductFamily;
  return 1;
}

int ZYNGen4::GetProductID() { return int(m_hwif->GetProductID()); }
int ZYNGen4::IsUSBDevice() { return m_hwif->IsUSBDevice(); }
int ZYNGen4::IsUSB3Device() { return m_hwif->IsUSB3Device(); }
int ZYNGen4::IsPCIeDevice() { return m_hwif->IsPCIeDevice(); }
int ZYNGen4::IsPCIeLiteDevice() { return m_hwif->IsPCIeLiteDevice(); }
int ZYNGen4::IsEthernetDevice() { return m_hwif->IsEthernetDevice(); }
int ZYNGen4::IsVirtualDevice() { return m_hwif->IsVirtualDevice(); }
// The USB and the PCIe query both return the transport's one address, without checking which bus
// the device is on.
int ZYNGen4::GetUSBAddress() { return int(m_hwif->Address()); }
int ZYNGen4::GetPCIeAddress() { return int(m_hwif->Address()); }

// Returns a member buffer that the next call overwrites, so the caller must copy what it wants to
// keep and must not free it. When the identity block is absent the text stays empty and so does
// the result.
char* ZYNGen4::GetBoardSerialNumber() {
  std::string text;
  GetProductSerialNumber(text);
  // A longer serial number is cut to kSerialNumberLength. The terminator goes to index n, so the
  // buffer needs one byte more than that length.
  const size_t n = text.size() < kSerialNumberLength ? text.size() : kSerialNumberLength;
  std::memcpy(m_serial_number, text.data(), n);
  m_serial_number[n] = '\0';
  return m_serial_number;
}

// Keeps the text in a member so that the pointer outlives the call; the next call may invalidate
// it. The name comes from the motherboard block directly, whereas the overload with a string goes
// through IdentityText and may read the daughterboard.
char* ZYNGen4::GetBoardProductName() {
  m_product_name_text = m_ee_basic_mb.GetProductName();
  return &m_product_name_text[0];
}

char* ZYNGen4::GetCardOption() {
  m_card_option_text = m_ee_basic_mb.GetBoardOptions();
  return &m_card_option_text[0];
}

int* ZYNGen4::GetRevision() {
  unsigned hash = 0;
  // When the read fails, entry 0 keeps its earlier value and the log carries the failure; the
  // returned pointer is not null either way.
  if (zyn::Gen4IpSucceeded(m_ip_firmware_info.GetFirmwareShortHash(hash)))
    m_revision[0] = int(hash);
  else
    Error("Failed to read revision from firmware");
  m_revision[1] = 0;
  m_revision[2] = 0;
  m_revision[4] = 0;
  return m_revision;
}

// Shared path of the three text getters: field is a pointer to the accessor to call, and the board
// description picks the block that holds the identity. With -8 the caller's text is left
// untouched.
int ZYNGen4::IdentityText(const char* (EEBlock_BASIC::*field)() const, std::string& text) {
  const EEBlock_BASIC& identity = m_board.identity_on_daughterboard ? m_ee_basic_db : m_ee_basic_mb;
  if (!identity.IsPresent())
    return -8;
  text = (identity.*field)();
  return 0;
}

int ZYNGen4::GetProductSerialNumber(std::string& text) {
  return IdentityText(&EEBlock_BASIC::GetBoardSerialNumber, text);
}
int ZYNGen4::GetProductName(std::string& text) { return IdentityText(&EEBlock_BASIC::GetProductName, text); }
int ZYNGen4::GetProductOptions(std::string& text) { return IdentityText(&EEBlock_BASIC::GetBoardOptions, text); }

// --- EEPROM and registers ------------------------------------------------------

int ZYNGen4::ReadEEPROM(unsigned int address) {
  HWMod_EEPROM* eeprom = GetMbEeprom();
  unsigned char value = 0;
  // A byte comes back as 0 to 255 and a failure as -1, so a stored 0xFF (255) can be told from a
  // failed read.
  if (eeprom == nullptr || !eeprom->ReadByte(address, &value))
    return int(0xFFFFFFFFu);
  return value;
}

// The second argument is accepted for the signature and ignored.
int ZYNGen4::ReadEEPROM(unsigned int address, unsigned int) { return ReadEEPROM(address); }

int ZYNGen4::WriteEEPROM(unsigned int address, unsigned int value, unsigned int code) {
  // Addresses below 0x10000 need the access code, those from there on do not: without it 0xFFFF is
  // refused and 0x10000 goes through. A refusal answers 0, as a missing EEPROM does.
  if (address < 0x10000 && code != zyn::kEepromWriteGuard) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "WriteEEPROM", __LINE__,
                               "EEPROM access at address 0x%08X not allowed without access code.\n", address);
    return 0;
  }
  HWMod_EEPROM* eeprom = GetMbEeprom();
  if (eeprom == nullptr)
    return 0;
  // Just the low byte is written, so a value of 0x1FF stores 0xFF.
  return eeprom->WriteByte(address, static_cast<unsigned char>(value & 0xFF));
}

int ZYNGen4::WriteEEPROM(unsigned int address, unsigned int value, unsigned int code, unsigned int) {
  return WriteEEPROM(address, value, code);
}

// Picks the chip for a target and puts the address to use on that chip into at. User addresses
// count from the start of the user area and are bounds-checked before being shifted: address 0x10
// becomes kUserAreaStart + 0x10. Board addresses pass through unchanged. Null means refused, with
// the reason already logged.
HWMod_EEPROM* ZYNGen4::EepromArea(ZYNEeprom target, unsigned address, unsigned long size, const char* function,
                                  unsigned& at) {
  at = address;
  switch (target) {
  case ZYN_EEPROM_USER:
    if (!UserAreaAccess(address, size, function))
      return nullptr;
    at = kUserAreaStart + address;
    return &m_board.user_eeprom;
  case ZYN_EEPROM_MOTHERBOARD:
    return &m_board.mb_eeprom;
  case ZYN_EEPROM_DAUGHTERBOARD:
    // Without a daughterboard EEPROM this target ends in the same error as an unknown one.
    if (m_board.db_eeprom != nullptr)
      return m_board.db_eeprom;
    break;
  default:
    break;
  }
  Error("Invalid EEPROM target '%s'.", LogHelpers::Stringify(target).c_str());
  return nullptr;
}

int ZYNGen4::ReadEeprom(ZYNEeprom target, unsigned int address, void* data, unsigned long size) {
  // The scope object lives until the function returns, so it spans the chip read. If the gate
  // can't be entered, the call gives -5 before the target or the address is looked at.
  read_gate_scope inside(m_read_gate);
  if (!inside.entered())
    return -5;
  unsigned at = 0;
  HWMod_EEPROM* eeprom = EepromArea(target, address, size, "ReadEeprom", at);
  return eeprom != nullptr ? eeprom->Read(at, data, size) : -1;
}

int ZYNGen4::WriteEeprom(ZYNEeprom target, unsigned int address, void const* data, unsigned long size) {
  unsigned at = 0;
  HWMod_EEPROM* eeprom = EepromArea(target, address, size, "WriteEeprom", at);
  if (eeprom == nullptr)
    return -1;
  // The user target skips these checks because EepromArea has already confined it to the user
  // area. For the board targets the lock comes first, and DebugCmd 0x2002 changes it.
  if (target != ZYN_EEPROM_USER) {
    if (m_eeprom_locked)
      return -8;
    // The pointer comparison finds a board target that shares its chip with the user area. Such a
    // write must end at or before kUserAreaStart, so user data is reached through the user target
    // alone.
    if (eeprom == &m_board.user_eeprom && !BelowUserArea(address, size))
      return -1;
  }
  return eeprom->Write(at, data, size);
}

// Answers 0 without reading a register; the log line is what tells this apart from a register that
// holds 0. The overload with a value reference does the real read.
int ZYNGen4::ReadRegister(unsigned int) {
  m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "ReadRegister", __LINE__,
                             "This function is not supported by the device.\n");
  return 0;
}

int ZYNGen4::ReadRegister(unsigned int address, unsigned int& value) { return m_hwif->ReadRegister(address, &value); }

// --- trigger, system manager, user logic ----------------------------------------

int ZYNGen4::SWTrig() {
  Gen4_TransferLock lock(m_data_transfer);
  return m_ip_trigger_control.IssueSoftwareEvent(true, 0);
}

int ZYNGen4::SmTransaction(unsigned short command, void const* tx, unsigned long tx_size, void* rx,
                           unsigned long rx_size) {
  // The return expression is evaluated before the lock is destroyed, so the whole transaction runs
  // under the transfer lock.
  Gen4_TransferLock lock(m_data_transfer);
  return m_system_manager.Transaction(command, tx, tx_size, rx, rx_size);
}

int ZYNGen4::SmTransactionImmediate(unsigned short command, void const* tx, unsigned long tx_size, void* rx,
                                    unsigned long rx_size) {
  Gen4_TransferLock lock(m_data_transfer);
  return m_system_manager.TransactionImmediate(command, tx, tx_size, rx, rx_size);
}

// Switches on, waits and switches off. The two transactions take the transfer lock separately, so
// it is not held during the wait. If switching on fails, there is no wait and no off command, and
// a failure of either command gives -9.
int ZYNGen4::Blink() {
  uint32_t on = 1;
  int status = SmTransactionImmediate(kCommandBlink, &on, sizeof on, nullptr, 0);
  if (status == 0) {
    zyn::clock().SleepMs(kBlinkMs);
    uint32_t off = 0;
    status = SmTransactionImmediate(kCommandBlink, &off, sizeof off, nullptr, 0);
  }
  if (status != 0) {
    Error("Blink operation failed, status %d.", status);
    return -9;
  }
  return 0;
}

int ZYNGen4::WriteUserRegister(int target, unsigned int address, unsigned int mask, unsigned int data,
                               unsigned int* read_back) {
  // The target is checked before the lock is taken, which also lets the selection below treat
  // whatever is not 1 as 2.
  if (target != 1 && target != 2) {
    Error("Invalid user logic id '%d', expected '1' or '2'.", target);
    return -1;
  }
  Gen4_TransferLock lock(m_data_transfer);
  Gen4_UserLogic& area = target == 1 ? m_ip_user_logic1 : m_ip_user_logic2;
  return area.WriteUserRegister(address, mask, data, read_back);
}

int ZYNGen4::ReadUserRegister(int target, unsigned int address, unsigned int* value) {
  // Checked first because the pointer is dereferenced into a reference for the call below.
  if (value == nullptr) {
    Error("Invalid reference to memory, read result pointer is NULL.");
    return -1;
  }
  if (target != 1 && target != 2) {
    Error("Invalid user logic id '%d', expected '1' or '2'.", target);
    return -1;
  }
  Gen4_TransferLock lock(m_data_transfer);
  Gen4_UserLogic& area = target == 1 ? m_ip_user_logic1 : m_ip_user_logic2;
  return area.ReadUserRegister(address, *value);
}

int ZYNGen4::SetDramFifoRange(unsigned int start, unsigned int end) {
  int rc = m_ip_dram_flow_controller.SetDramFifoRange(start, end);
  // The range is logged only once the flow controller has accepted it; its code goes back
  // unchanged.
  if (rc == 0)
    Info("DRAM FIFO range set to [0x%X, 0x%X]", start, end);
  return rc;
}

int ZYNGen4::ResetWriteCountMax() {
  // Turns the IP's status code into this interface's 1 for success and 0 for failure.
  return zyn::Gen4IpSucceeded(m_ip_dram_flow_controller.ResetDramFillCounterMax()) ? 1 : 0;
}

// --- obsolete clock operations ---------------------------------------------------

int ZYNGen4::SetClockSource(int) {
  // The four obsolete operations share this form: the arguments are ignored, no hardware is
  // touched, the log names the parameter set to use instead, and the answer is -8.
  Error("SetClockSource is obsolete for ZYN4 series digitizers.");
  Error("Use the parameter interface with ZYN_PARAMETER_ID_CLOCK_SYSTEM for clock setup instead.");
  return -8;
}

int ZYNGen4::SetExternalReferenceFrequency(float) {
  Error("SetExternalReferenceFrequency is obsolete for ZYN4 series digitizers.");
  Error("Use the parameter interface with ZYN_PARAMETER_ID_CLOCK_SYSTEM for clock setup instead.");
  return -8;
}

int ZYNGen4::SetTargetSampleRate(int, double) {
  Error("SetTargetSampleRate is obsolete for ZYN4 series digitizers.");
  Error("Use the parameter interface with ZYN_PARAMETER_ID_CLOCK_SYSTEM for clock setup instead.");
  return -8;
}

int ZYNGen4::GetSampleRate(int, double*) {
  // The output pointer is not used, so the caller's variable keeps its value.
  Error("GetSampleRate is obsolete for ZYN4 series digitizers.");
  Error("Use the parameter interface with ZYN_PARAMETER_ID_CONSTANT to read sample rate instead.");
  return -8;
}

// --- classic trigger set-up ------------------------------------------------------

int ZYNGen4::ValidateTriggerParameters(int channel, ZYNEventSource source, ZYNEdge edge) {
  // With two channels, 0 and 1 pass and the message reads [0, 1].
  if (channel < 0 || channel >= m_bus_channels[0]) {
    Error("Invalid channel '%d', supported range is [0, %d].", channel, m_bus_channels[0] - 1);
    return -1;
  }
  if (IsLevelSource(source))
    return m_ip_level_trigger.ValidateChannelTriggerSource(channel, source, edge);
  return m_ip_trigger_control.ValidateChannelTriggerSource(channel, source, edge);
}

// Exactly one of the two trigger blocks is set up for the channel. The level trigger is configured
// before it is enabled, so it does not start with an old source. For other sources it is disabled
// before the trigger control gets the new one. GetTriggerParameters reads this enable flag to
// decide which block to ask, so the flag must match the source.
int ZYNGen4::SetTriggerParameters(int channel, ZYNEventSource source, ZYNEdge edge) {
  if (int rc = ValidateTriggerParameters(channel, source, edge))
    return rc;
  if (IsLevelSource(source)) {
    if (int rc = m_ip_level_trigger.SetChannelTriggerSource(channel, source, edge))
      return rc;
    return m_ip_level_trigger.EnableAsTriggerSource(channel, true);
  }
  if (int rc = m_ip_level_trigger.EnableAsTriggerSource(channel, false))
    return rc;
  return m_ip_trigger_control.SetChannelTriggerSource(channel, source, edge);
}

int ZYNGen4::GetTriggerParameters(int channel, ZYNEventSource& source, ZYNEdge& edge) {
  bool level = false;
  if (!zyn::Gen4IpSucceeded(m_ip_level_trigger.GetEnableAsTriggerSource(channel, level))) {
    Error("Failed to determine if the level trigger is enabled.");
    return -9;
  }
  if (level)
    return m_ip_level_trigger.GetChannelTriggerSource(channel, source, edge);
  return m_ip_trigger_control.GetChannelTriggerSource(channel, source, edge);
}

// --- debug commands --------------------------------------------------------------

int ZYNGen4::DebugCmd(unsigned int command, unsigned int p1, unsigned int p2, unsigned int, float, unsigned int* r1,
                      unsigned int*, unsigned int*) {
  // Maps an IP status to 1 or 0. Commands 32, 33, 34 and 36 pass an IP code on directly instead,
  // so a caller can't read every nonzero answer as success.
  auto ok = [](int rc) { return zyn::Gen4IpSucceeded(rc) ? 1 : 0; };
  switch (command) {
  case 0:
    return ok(m_ip_xdma_control.EnableTestPattern(p1 != 0));
  case 1:
    return ok(m_ip_xdma_control.ResetTestPattern());
  case 2:
    return ok(m_ip_debug_counters.LogCounters());
  case 3: {
    uint32_t errors = 0;
    m_ip_p2p_packer.CheckError(errors);
    // The result pointers are optional, so they are tested before a value is stored.
    if (r1)
      *r1 = errors;
    return 1;
  }
  case 4:
    return ok(m_ip_dram_flow_controller.EnableTestPattern(p1 != 0));
  case 5: {
    uint64_t status = 0;
    int rc = m_ip_dram_flow_controller.GetTestPatternStatus(status);
    Info("DRAM TP status 0x%016lx", static_cast<unsigned long>(status));
    return ok(rc);
  }
  case 6:
    return ok(m_ip_debug_counters.ResetCounters());
  case 7:
    return ok(m_ip_dram_flow_controller.ResetStallCounters());
  case 8:
    return ok(m_ip_dram_flow_controller.EnableForceReady(p1 != 0));
  case 9:
    m_ip_dram_flow_controller.LogStallCounters();
    return 1;
  case 10:
    return ok(m_ip_barrel_shifter.LogStatus(int(p1)));
  case 11: {
    int channels = 0;
    if (!zyn::Gen4IpSucceeded(m_ip_p2p_packer.GetNofChannels(channels)))
      return 0;
    // Stops at the first channel that fails; the channels before it keep the new setting.
    for (int c = 0; c < channels; ++c)
      if (!zyn::Gen4IpSucceeded(m_ip_p2p_packer.EnableMetadataPackets(c, p1 != 0)))
        return 0;
    return 1;
  }
  case 12:
    return ok(m_ip_dram_flow_controller.EnableMinReadBlock(p1 != 0));
  case 13:
    return ok(m_ip_dram_flow_controller.EnableReadRowStop(p1 != 0));
  case 15: {
    unsigned errors = 0;
    if (!zyn::Gen4IpSucceeded(m_ip_sample_sorter.CheckError(0, errors)))
      return 0;
    if (r1)
      *r1 = errors;
    return 1;
  }
  case 16:
    // The argument is cut to 16 bits, so 0x12345 is issued as 0x2345.
    return ok(m_ip_trigger_control.IssueSoftwareEvent(true, static_cast<unsigned short>(p1 & 0xFFFF)));
  case 32:
    return m_ip_trigger_control.ArmTriggerHistogram(p1);
  case 33: {
    bool finished = false;
    if (int rc = m_ip_trigger_control.IsTriggerHistogramFinished(finished))
      return rc;
    if (r1)
      *r1 = finished ? 1 : 0;
    return 1;
  }
  case 34: {
    unsigned value = 0;
    if (int rc = m_ip_trigger_control.ReadTriggerHistogramValue(p1, value))
      return rc;
    if (r1)
      *r1 = value;
    return 1;
  }
  case 36:
    return m_ip_mvr.LogRegisters();
  case 0x2000: {
    HWMod_EEPROM* eeprom = GetMbEeprom();
    return eeprom ? eeprom->WriteByteCache(p1, static_cast<unsigned char>(p2 & 0xFF)) : 0;
  }
  case 0x2001:
    return ParseEEPROM(false) == 0 ? 1 : 0;
  case 0x2002:
    // The lock changes only when p1 carries the guard value: a nonzero p2 locks, zero unlocks.
    // WriteEeprom consults the flag for the board targets. The answer is 0 in either case.
    if (p1 == zyn::kEepromWriteGuard)
      m_eeprom_locked = p2 != 0;
    return 0;
  case 0x2003: {
    int rc = ParseEEPROM(true);
    // Here -8 from the parse counts as success too, whereas command 0x2001 accepts nothing but 0.
    return rc == 0 || rc == -8 ? 1 : 0;
  }
  default:
    return 0;
  }
}

int ZYNGen4::ExtTrigPhyDebugCmd(Gen4_BoardIo& io, unsigned command, unsigned p1, unsigned p2, unsigned* r1) {
  auto ok = [](int rc) { return zyn::Gen4IpSucceeded(rc) ? 1 : 0; };
  switch (command) {
  case 0x10003:
    return ok(io.ExtTrigPhyReset());
  case 0x10004:
    return ok(io.ExtTrigPhyWriteIdelay(p1, p2));
  case 0x10005: {
    unsigned tap = 0;
    int rc = io.ExtTrigPhyReadIdelay(p1, tap);
    // The tap is handed out only after a successful read, so the caller's value survives a
    // failure.
    if (rc == 0 && r1)
      *r1 = tap;
    return ok(rc);
  }
  default:
    return 0;
  }
}

int ZYNGen4::ChipDebugCmd(unsigned command, unsigned p1, unsigned p2, unsigned p3) {
  switch (command) {
  case 0x10015:
    return m_clock_chip->OverrideRegisterDefault(int(p1), int(p2));
  case 0x10016:
    return m_clock_chip->OverrideRegisterDefaultMasked(int(p1), int(p2), int(p3));
  case 0x10018:
  case 0x10019: {
    // p1 is unsigned, so one comparison bounds the index; with two ADCs, 0 and 1 pass.
    if (p1 >= m_board.adcs.size()) {
      Error("Unknown ADC #%u.", p1);
      return 0;
    }
    HWMod_ADC12DJ2700& adc = *m_board.adcs[p1];
    return command == 0x10018 ? adc.SetFullScaleRange(p2, p3) : adc.TriggerAdcRecalibration();
  }
  default:
    return 0;
  }
}

namespace {
// Longest eye-scan result folder a debug command reads from the caller.
constexpr size_t kMaxFolderLength = 4096;
} // namespace

// Both pointers carry input here: r1 points to the folder text and r2 to at least four values. The
// folder, the scan parameters and the scale factor are set before the scans start, and the first
// refusal ends the call with 0.
int ZYNGen4::EyeScanDebugCmd(Gen4_Jesd204Phy& phy, unsigned* r1, unsigned* r2) {
  if (r1 == nullptr || r2 == nullptr)
    return 0;
  // The folder is the caller's text: read no further than the bound.
  const char* text = reinterpret_cast<const char*>(r1);
  // Looking one character past the bound separates a text of exactly 4096 characters, which
  // passes, from a longer one, which gives 4097 and is refused.
  const size_t length = strnlen(text, kMaxFolderLength + 1);
  if (length == 0 || length > kMaxFolderLength) {
    Error("Invalid eye scan result folder (empty or longer than %zu characters).", kMaxFolderLength);
    return 0;
  }
  if (phy.SetEyeScanResultFolder(std::string(text, length)) != 0)
    return 0;
  if (phy.SetScanParameters(int(r2[0]), int(r2[1]), int(r2[2]), 1, 40) != 0)
    return 0;
  if (phy.SetEyeScanScaleFactor(r2[3]) != 0)
    return 0;
  return phy.RunEyeScans() == 0 ? 1 : 0;
}
