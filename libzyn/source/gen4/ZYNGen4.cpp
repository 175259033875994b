/*
 * Brings a Gen4 device from a constructed object to an open one and shuts it down again. Open runs
 * OpenInternal, which first has the firmware's base address map read and each entry sent through
 * DispatchEntry to a driver member, the transport or a product hook. The bus properties read from
 * the firmware then configure four of those drivers, and the open goes on with DMA, I/O checks and
 * the EEPROM until FinishOpen ends it. m_enumeration_state and m_open record how far this got.
 * Shutdown goes the other way: the record transfer stops before the transport it runs on is
 * deleted.
 */
#include "gen4/ZYNGen4.h"

#include "HWModules/HWMod_LMK0482x_generic.h"
#include "ZYNConstants.h"
#include "eeprom/HWMod_EEPROM.h"
#include "gen4/Gen4_Steps.h"
#include "gen4/ips/Gen4_ModuleTable.h"
#include "hwif/HWIF.h"

#include <cstdarg>
#include <cstdio>
#include <set>
#include <utility>

// The members are built in the order the class declares them, not in the order listed here, so a
// driver that needs another member at construction depends on its place in the header. hwif must
// not be null, since it is dereferenced for the first driver already.
ZYNGen4::ZYNGen4(HWIF* hwif, Gen4_TopLevelIo& top_level_io, ProductBoard board)
    : ZYN(hwif), m_ip_base_address_map(*hwif, m_trace_logger), m_ip_xdma_control(*hwif, m_trace_logger),
      m_ip_dram_flow_controller(*hwif, m_trace_logger), m_ip_gain_and_offset(*hwif, m_trace_logger),
      m_ip_test_pattern(*hwif, m_trace_logger), m_ip_dbs(*hwif, m_trace_logger),
      m_ip_sample_skip(*hwif, m_trace_logger), m_ip_pretrigger(*hwif, m_trace_logger),
      m_ip_acquisition(*hwif, m_trace_logger), m_ip_barrel_shifter(*hwif, m_trace_logger),
      m_ip_debug_counters(*hwif, m_trace_logger), m_ip_firmware_info(*hwif, m_trace_logger),
      m_ip_sample_sorter(*hwif, m_trace_logger), m_ip_p2p_packer(*hwif, m_trace_logger),
      m_ip_io_checker(*hwif, m_trace_logger), m_ip_p2p_dispatcher(*hwif, m_trace_logger),
      m_ip_mvr(*hwif, m_trace_logger), m_ip_trigger_delay(*hwif, m_trace_logger),
      m_ip_level_trigger(*hwif, m_trace_logger), m_ip_fir_filter(*hwif, m_trace_logger),
      m_ip_user_logic1(*hwif, m_trace_logger), m_ip_user_logic2(*hwif, m_trace_logger),
      m_ip_trigger_control(*hwif, m_trace_logger, m_port_layout),
      m_data_transfer(*hwif, m_trace_logger, m_transfer_path), m_spi_system_manager(*hwif, m_trace_logger),
      m_spi_bus1(*hwif, m_trace_logger), m_spi_bus2(*hwif, m_trace_logger),
      m_system_manager(m_spi_system_manager, m_trace_logger), m_ee_basic_mb(&m_trace_logger),
      m_ee_basic_db(&m_trace_logger), m_ee_features_mb(&m_trace_logger), m_ee_features_db(&m_trace_logger),
      m_ee_gainoffs(&m_trace_logger), m_ee_channels(&m_trace_logger), m_ee_adjbias2(&m_trace_logger),
      m_ee_inprang2(&m_trace_logger), m_ee_trigdel(&m_trace_logger), m_ee_refcal(&m_trace_logger),
      m_ee_delaylin(&m_trace_logger), m_ee_clocksys(&m_trace_logger), m_ee_adcrange(&m_trace_logger),
      m_top_level_io(top_level_io), m_board(std::move(board)) {
  hwif->ShareTraceLogger(m_logger_share);
}

void ZYNGen4::StopEverythingRunning(const zyn::Deadline& by) {
  // EndOwnRunsBy sets this flag once the transfer is stopped and its thread has ended, so a
  // destructor that follows does not stop it a second time. The reads are ended in both cases.
  if (!m_transfer_ended)
    m_data_transfer.StopDataTransfer(by);
  EndReads(by);
}

// Returns false while something still runs at the deadline. m_transfer_ended then stays false if
// the transfer thread was the cause, so another call asks for the stop again.
bool ZYNGen4::EndOwnRunsBy(const zyn::Deadline& by) {
  if (!m_transfer_ended) {
    m_data_transfer.StopDataTransfer(by);
    if (!m_data_transfer.ThreadEnded())
      return false;
    m_transfer_ended = true;
  }
  // Reached only when the transfer thread has ended, because that thread works through the
  // transport. A device without a transport has nothing left to end.
  return m_hwif == nullptr || m_hwif->EndTransfers(by);
}

bool ZYNGen4::ThreadLeftRunningNow() const {
  return m_data_transfer.ThreadLeftRunning() || (m_hwif != nullptr && m_hwif->ThreadLeftRunning());
}

void ZYNGen4::StopEverythingBeforeItGoes(const zyn::Deadline& by) {
  StopEverythingRunning(by);
  // A thread its stop left running uses the transport and the records.
  if (m_data_transfer.ThreadLeftRunning())
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Deleted while its transfer thread runs; waiting for its end.\n");
  // This join has no deadline, which is why the message above is logged before it and not after.
  m_data_transfer.JoinThread();
}

// Declared pure in the class to keep it abstract, yet it needs this body because every derived
// destructor calls it. Members are destroyed only after the body, so the transport is gone before
// the drivers are.
ZYNGen4::~ZYNGen4() {
  // The deadline of the close that deletes it, or its own bound.
  const zyn::Deadline by = CloseDeadline();
  StopEverythingBeforeItGoes(by);
  // The drivers keep a reference to the transport but never use it when
  // they are destroyed.
  zyn::EndAndDeleteTransport(m_hwif, by);
}

void ZYNGen4::LogLine(unsigned level, const char* format, va_list args) {
  char text[512];
  // Longer texts are cut to 511 characters plus the terminator.
  std::vsnprintf(text, sizeof text, format, args);
  // The finished text goes in as an argument and not as the format, so a percent sign in a
  // firmware name, for instance, is printed and not interpreted.
  m_logger->LogMessage(level, "%s\n", text);
}

void ZYNGen4::Error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  LogLine(ZYN_TRACE_LEVEL_ERROR, format, args);
  va_end(args);
}

void ZYNGen4::Info(const char* format, ...) {
  va_list args;
  va_start(args, format);
  LogLine(ZYN_TRACE_LEVEL_INFO, format, args);
  va_end(args);
}

// --- the module-id dispatch ---------------------------------------------------

Gen4_IpRaw* ZYNGen4::CommonDriver(uint32_t module_id) {
  // One row per common module id; adding a driver is adding its row.
  struct Binding {
    uint32_t id;
    // Lambdas without captures convert to plain function pointers, so one constant table serves
    // all devices and the device is passed in as the argument.
    Gen4_IpRaw& (*driver)(ZYNGen4&);
  };
  static constexpr Binding kBindings[] = {
      {3, [](ZYNGen4& d) -> Gen4_IpRaw& { return d.m_ip_xdma_control; }},
      {5, [](ZYNGen4& d) -> Gen4_IpRaw& { return d.m_ip_user_logic2; }},
      {6, [](ZYNGen4& d) -> Gen4_IpRaw& { return d.m_ip_sample_sorter; }},
      {7, [](ZYNGen4& d) -> Gen4_IpRaw& { return d.m_ip_dram_flow_controller; }},
      {8, [](ZYNGen4& d) -> Gen4_IpRaw& { return d.m_ip_sample_skip; }},
      {13, [](ZYNGen4& d) -> Gen4_IpRaw& { return d.m_spi_bus1; }},
      {14, [](ZYNGen4& d) -> Gen4_IpRaw& { return d.m_spi_bus2; }},
      {16, [](ZYNGen4& d) -> Gen4_IpRaw& { return d.m_ip_acquisition; }},
      {18, [](ZYNGen4& d) -> Gen4_IpRaw& { return d.m_ip_debug_counters; }},
      {19, [](ZYNGen4& d) -> Gen4_IpRaw& { return d.m_ip_io_checker; }},
      {20, [](ZYNGen4& d) -> Gen4_IpRaw& { return d.m_ip_p2p_packer; }},
      {22, [](ZYNGen4& d) -> Gen4_IpRaw& { return d.m_spi_system_manager; }},
      {23, [](ZYNGen4& d) -> Gen4_IpRaw& { return d.m_ip_firmware_info; }},
      {24, [](ZYNGen4& d) -> Gen4_IpRaw& { return d.m_ip_barrel_shifter; }},
      {25, [](ZYNGen4& d) -> Gen4_IpRaw& { return d.m_ip_test_pattern; }},
      {26, [](ZYNGen4& d) -> Gen4_IpRaw& { return d.m_ip_gain_and_offset; }},
      {27, [](ZYNGen4& d) -> Gen4_IpRaw& { return d.m_ip_p2p_dispatcher; }},
      {28, [](ZYNGen4& d) -> Gen4_IpRaw& { return d.m_ip_pretrigger; }},
      {29, [](ZYNGen4& d) -> Gen4_IpRaw& { return d.m_ip_level_trigger; }},
      {30, [](ZYNGen4& d) -> Gen4_IpRaw& { return d.m_ip_trigger_delay; }},
      {31, [](ZYNGen4& d) -> Gen4_IpRaw& { return d.m_ip_dbs; }},
      {32, [](ZYNGen4& d) -> Gen4_IpRaw& { return d.m_ip_user_logic1; }},
      {33, [](ZYNGen4& d) -> Gen4_IpRaw& { return d.m_ip_fir_filter; }},
      {38, [](ZYNGen4& d) -> Gen4_IpRaw& { return d.m_ip_trigger_control; }},
      {39, [](ZYNGen4& d) -> Gen4_IpRaw& { return d.m_ip_qlev_combine; }},
      {40, [](ZYNGen4& d) -> Gen4_IpRaw& { return d.m_ip_qlev_filter; }},
      {41, [](ZYNGen4& d) -> Gen4_IpRaw& { return d.m_ip_qlev_gain; }},
      {42, [](ZYNGen4& d) -> Gen4_IpRaw& { return d.m_ip_mvr; }},
  };
  for (const Binding& b : kBindings)
    if (b.id == module_id)
      return &b.driver(*this);
  // DispatchEntry answers this null with a warning, not a failure.
  return nullptr;
}

// Returns 0 when the entry is handled or may be ignored, else a negative or driver-given code. The
// entry is a copy, so a product hook that changes it through its reference does not alter the
// caller's map.
int ZYNGen4::DispatchEntry(BaseAddress entry) {
  using namespace Gen4_ModuleTable;
  const Row* row = Find(entry.module_id);
  // Ids missing from the table and ids marked as product-specific take the same path: the product
  // decides, and whatever failure code it gives becomes -8 here.
  if (row == nullptr || row->scope == Scope::PRODUCT) {
    if (EnumerateProductSpecificIps(entry) == 0)
      return 0;
    Error("Unknown firmware module detected, type %d, not compatible with this ZYNAPI.", int(entry.module_id));
    return -8;
  }
  switch (row->role) {
  case Role::SKIP:
    return 0;
  case Role::TRANSPORT:
    // This module has no driver object to enumerate in this path; the transport itself is told
    // where it lies.
    return zyn::HwifSucceeded(m_hwif->SetXdmaBaseAddress(entry.base_address)) ? 0 : -9;
  case Role::DRIVER:
    break;
  }
  Gen4_IpRaw* driver = CommonDriver(entry.module_id);
  if (driver == nullptr) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_WARNING, "No driver for firmware module %s (type %d); it is not used.\n",
                         row->driver, int(entry.module_id));
    // A known module without a driver does not stop the bring-up, so the device opens without
    // using it.
    return 0;
  }
  if (int rc = driver->Enumerate(entry.base_address))
    return rc;
  // Id 22 is m_spi_system_manager, the SPI master that m_system_manager talks through. The link
  // can therefore start only after the Enumerate above, and the product's own part comes after the
  // link.
  if (entry.module_id == 22) {
    if (int rc = m_system_manager.Init(0))
      return rc;
    return InitializeProductSpecificSystemManager();
  }
  return 0;
}

// A failure does not end the loop, so one pass logs the problems of the whole map. The last
// failure wins: codes -8, 0, -9, 0 in that order return -9.
int ZYNGen4::EnumerateIps(std::vector<BaseAddress> const& entries) {
  int result = 0;
  // One driver object per module id: a map that lists a driver's id again
  // would only re-point that driver and repeat its bring-up, as many times
  // as the map is long, so such firmware is refused like an unknown id.
  std::set<uint32_t> driven;
  for (BaseAddress entry : entries) {
    const Gen4_ModuleTable::Row* row = Gen4_ModuleTable::Find(entry.module_id);
    // insert reports false in second when the id was already there. With id 16 listed twice, the
    // first entry reaches m_ip_acquisition and the second is refused with -8. Ids without a row or
    // with another role are not recorded and may repeat.
    if (row != nullptr && row->role == Gen4_ModuleTable::Role::DRIVER && !driven.insert(entry.module_id).second) {
      Error("Firmware module type %d is listed more than once in the base address map, not compatible with this "
            "ZYNAPI.",
            int(entry.module_id));
      result = -8;
      continue;
    }
    if (int rc = DispatchEntry(entry))
      result = rc;
  }
  return result;
}

int ZYNGen4::EnumerateIps() {
  if (!LogHeader())
    return -9;
  // The map sits at a fixed address and must come first, as it holds the base addresses for the
  // other modules.
  if (int rc = m_ip_base_address_map.Enumerate(Gen4_BaseAddressMap::kBase)) {
    Error("Failed to enumerate base address map.");
    return rc;
  }
  std::vector<BaseAddress> entries;
  if (int rc = m_ip_base_address_map.GetIpBaseAddresses(entries))
    return rc;
  if (int rc = EnumerateIps(std::vector<BaseAddress>(entries)))
    return rc;
  if (GetFirmwareInformation() != 0) {
    Error("Failed to read firmware information.");
    return -9;
  }
  // These calls need the arrays that GetFirmwareInformation has just filled. Index 0 is DBT1, used
  // for trigger control and test pattern; index 1 is DBT2, used for sample skip and acquisition.
  m_ip_trigger_control.SetProperties(m_bus_channels[0], m_bus_parallel_samples[0], m_bus_bits_per_sample[0]);
  m_ip_test_pattern.SetProperties(m_bus_channels[0], m_bus_parallel_samples[0], m_bus_bits_per_sample[0]);
  m_ip_sample_skip.SetProperties(m_bus_channels[1], m_bus_parallel_samples[1], m_bus_bits_per_sample[1]);
  m_ip_acquisition.SetProperties(m_bus_channels[1], m_bus_parallel_samples[1], m_bus_bits_per_sample[1]);
  // Set only after everything succeeded. Each early return above leaves the state as it was, so a
  // device still at kEnumerationPending is enumerated again by the next Open.
  m_enumeration_state = 0;
  return 0;
}

// Tries every read even after a failure, so the log names each property that could not be read;
// the code returned is that of the last failure.
int ZYNGen4::GetFirmwareInformation() {
  int result = 0;
  if (int rc = m_ip_firmware_info.ValidateNofChannels()) {
    Error("Failed to validate the number of channels in firmware.");
    result = rc;
  }
  using Bus = Gen4_FirmwareInfo::DataBus;
  // The order must match the index of the m_bus_ arrays, where 0 is DBT1 and 1 is DBT2.
  const Bus buses[2] = {Gen4_FirmwareInfo::DBT1, Gen4_FirmwareInfo::DBT2};
  const char* names[2] = {"DBT1", "DBT2"};
  for (int b = 0; b < 2; ++b) {
    // Read into a local first, so a failed read leaves the stored channel count untouched.
    int count = 0;
    if (int rc = m_ip_firmware_info.GetNofChannels(buses[b], count)) {
      Error("Failed to read the number of channels (%s).", names[b]);
      result = rc;
    } else {
      m_bus_channels[b] = count;
    }
  }
  for (int b = 0; b < 2; ++b)
    if (int rc = m_ip_firmware_info.GetNofParallelSamples(buses[b], m_bus_parallel_samples[b])) {
      Error("Failed to read the number of parallel samples (%s).", names[b]);
      result = rc;
    }
  for (int b = 0; b < 2; ++b)
    if (int rc = m_ip_firmware_info.GetNofBitsPerSample(buses[b], m_bus_bits_per_sample[b])) {
      Error("Failed to read the number of bits per sample (%s).", names[b]);
      result = rc;
    }
  return result;
}

// The count comes from the firmware's DBT1 bus, not from the EEPROM count in m_nof_channels. A
// result of 0 also stands for a device not yet enumerated or a failed read.
int ZYNGen4::GetNofChannels() {
  if (!m_ip_firmware_info.IsEnumerated())
    return 0;
  int count = 0;
  if (!zyn::Gen4IpSucceeded(m_ip_firmware_info.GetNofChannels(Gen4_FirmwareInfo::DBT1, count)))
    return 0;
  return count;
}

// --- open ----------------------------------------------------------------------

int ZYNGen4::Open() {
  // Only success is remembered, so a failed open can be tried again. The detailed code is dropped
  // here; callers get 1 or 0 and find the reason in the log.
  if (!m_open)
    m_open = OpenInternal() == 0;
  return m_open ? 1 : 0;
}

// All four steps run whatever the earlier ones gave, so the checker is reset at the end even after
// a failed analysis. The results are handed on with the latest step first.
int ZYNGen4::RunIoCheck(int node, const char* text) {
  const int init = m_ip_io_checker.InitNode(node, text);
  const int reset1 = m_ip_io_checker.Reset();
  const int analyze = m_ip_io_checker.Analyze(node, Gen4_IoChecker::TEST_IDLE);
  const int reset2 = m_ip_io_checker.Reset();
  return FirstFailure({reset2, analyze, reset1, init});
}

// The first failure ends the open with its code; the steps already done are not undone here.
int ZYNGen4::OpenInternal() {
  // 1.
  if (m_enumeration_state == kEnumerationPending)
    EnumerateIps();
  // The result of the call above is not looked at, because this state tells the same. Whatever
  // code the enumeration gave, the open reports -9.
  if (m_enumeration_state != 0) {
    Error("Digitizer IP enumeration failed. Unable to set up device");
    return -9;
  }
  // 2.
  if (m_ip_firmware_info.IpVersionGreaterOrEqual(1, 2)) {
    int width = 0, generation = 0;
    if (int rc = m_ip_firmware_info.GetPcieLinkWidth(width)) {
      Error("Failed to read PCIe link width");
      return rc;
    }
    if (int rc = m_ip_firmware_info.GetPcieLinkGeneration(generation)) {
      Error("Failed to read PCIe link generation");
      return rc;
    }
    Info("Communication interface: PCIe Gen%dx%d", generation, width);
  }
  // 3. to 5.
  if (!zyn::HwifSucceeded(m_hwif->SetupDMA())) {
    Error("Failed to set up the DMA engine.");
    return -9;
  }
  if (!zyn::HwifSucceeded(m_hwif->SetTransferTimeout(0))) {
    Error("Failed to set transfer timeout.");
    return -9;
  }
  if (!zyn::HwifSucceeded(m_hwif->SetTransferBuffers(2, 1024))) {
    Error("Failed to set default transfer buffer values.");
    return -9;
  }
  // 6.
  if (int rc = m_ip_xdma_control.EnableTestPattern(false)) {
    Error("Failed to disable XDMA test pattern.");
    return rc;
  }
  if (int rc = m_ip_xdma_control.ResetTestPattern()) {
    Error("Failed to reset XDMA test pattern.");
    return rc;
  }
  // 7.
  std::string name, revision, type, part;
  if (int rc = m_ip_firmware_info.GetFirmwareName(name)) {
    Error("Failed to read the firmware name.");
    return rc;
  }
  if (int rc = m_ip_firmware_info.GetFirmwareRevision(revision)) {
    Error("Failed to read the firmware revision.");
    return rc;
  }
  if (int rc = m_ip_firmware_info.GetFirmwareType(type)) {
    Error("Failed to read the firmware type.");
    return rc;
  }
  if (int rc = m_ip_firmware_info.GetFirmwarePartNumber(part)) {
    Error("Failed to read the firmware part number.");
    return rc;
  }
  Info("Firmware name: %s", name.c_str());
  Info("Firmware type: %s", type.c_str());
  Info("Firmware revision: %s", revision.c_str());
  Info("Firmware part number: %s", part.c_str());
  // 8.
  if (int rc = RunIoCheck(0, "SPI_SYSMAN:SYSMAN;")) {
    Error("Sysman SPI bus failed IO checker analysis.");
    return rc;
  }
  // 9. and 10.
  bool eeprom_bus = false;
  // Two answers come back: whether the query worked and whether node 1 exists. A bus that is
  // absent without an error is no failure, and its checks are skipped. If the query failed but the
  // flag is set, the code is carried into the check below.
  const int presence = m_ip_io_checker.IsPresent(1, eeprom_bus);
  if (presence != 0 && !eeprom_bus) {
    Error("EEPROM SPI bus failed IO checker idle test.");
    return presence;
  }
  if (eeprom_bus) {
    if (int rc = FirstFailure({RunIoCheck(1, "SPI_EEPROM:EEPROM;"), presence})) {
      Error("EEPROM SPI bus failed IO checker idle test.");
      return rc;
    }
  }
  // 11. and 12.
  const int parsed = ParseEEPROM(true);
  // ParseEEPROM gives -9 for its own failures, so -8 can come only from the product's part. It
  // ends the open before the bus analysis.
  if (parsed == -8)
    return -8;
  // With a checked bus, a parse failure is held back until the activity test has run, and is
  // judged together with it below.
  if (parsed != 0 && !eeprom_bus) {
    Error("Failed to parse the device EEPROM.");
    return parsed;
  }
  if (eeprom_bus) {
    // RunIoCheck left the checker freshly reset, so the activity examined on node 1 is that since
    // the reset, which includes the EEPROM parse. Moving the parse after this line would leave the
    // test without it.
    const int analyze = m_ip_io_checker.Analyze(1, Gen4_IoChecker::TEST_ACTIVITY);
    const int reset = m_ip_io_checker.Reset();
    if (int rc = FirstFailure({reset, analyze, parsed})) {
      Error("Failed to parse the device EEPROM.");
      return rc;
    }
  }
  // 13. and 14.
  m_input_range_choice.resize(size_t(m_nof_channels > 0 ? m_nof_channels : 0), 0);
  m_system_manager.LogSensors();
  return FinishOpen();
}

// With reload the EEPROM cache is filled anew first; without it the blocks are parsed from what
// the EEPROM object already holds.
int ZYNGen4::ParseEEPROM(bool reload) {
  HWMod_EEPROM* eeprom = GetMbEeprom();
  if (eeprom == nullptr)
    return -9;
  if (reload && !eeprom->InitCache())
    return -9;
  if (!m_ee_basic_mb.Parse(eeprom))
    return -9;
  m_ee_basic_mb.LogInfo();
  // m_ee_channels is not parsed in this method, so the product's hook has to do it before the
  // channel count is asked for below.
  if (int rc = ParseEEPROMProductSpecific(reload))
    return rc;
  int count = 0;
  if (!m_ee_channels.GetNofChannels(count))
    return -9;
  // Stored only once all blocks were read, so a failed parse keeps the previous count.
  m_nof_channels = count;
  return 0;
}

int ZYNGen4::SelectCalibrationMode(int full_channels, int half_channels) {
  int channels = 0;
  if (int rc = m_ip_firmware_info.GetNofChannels(Gen4_FirmwareInfo::DBT1, channels))
    return rc;
  if (channels != full_channels && channels != half_channels) {
    Error("Unsupported number of channels: %d", channels);
    return -9;
  }
  // With full_channels 2 and half_channels 1, firmware reporting 2 channels selects mode 0 and
  // firmware reporting 1 selects mode 1; 4 was refused above.
  const int mode = channels == full_channels ? 0 : 1;
  // The three results are taken separately so that each block is switched even if an earlier one
  // fails; chaining the calls with && would skip the rest.
  const bool selected = m_ee_channels.SelectMode(mode) != 0;
  const bool gains = m_ee_gainoffs.SelectMode(unsigned(mode)) != 0;
  const bool bias = m_ee_adjbias2.SelectMode(mode) != 0;
  return selected && gains && bias ? 0 : -9;
}

// --- slots whose behaviour comes with later parts -----------------------------
