/*
 * Builds the Gen7 device object, opens it against whatever modules the loaded firmware reports,
 * and takes it down again. The constructor creates a driver for each supported module up front;
 * Open then checks the processor, reads two module maps and gives the matching drivers their base
 * addresses before the product's own default configuration runs. Drivers reach the board through
 * SPI, I2C and register adaptors that share one bus link. Stopping is kept apart from destruction:
 * collection and transfer threads are ended against a deadline first, and only then are drivers,
 * adaptors and finally the transport released.
 */
#include "gen7/ZYNGen7.h"

#include "ZYNClock.h"
#include "ZYNCollectionStop.h"
#include "ZYNConstants.h"
#include "hwif/HWIF.h"

namespace {

// Selects the driver that a non-KRV module type initialises. NONE marks a type that is recognised
// but needs no initialisation, so it passes the binding step.
enum class NonKrvBinding { NONE, JESD204, SYSMON, EYESCAN_JESD, EYESCAN_PCIE };

struct NonKrvRow {
  const char* name;
  NonKrvBinding binding;
};

// The module type number is the index into this table. The macro drops its type argument, so the
// rows of the .def file must stand in type order, starting at 0 and without gaps.
constexpr NonKrvRow kNonKrvTypes[] = {
#define GEN7_NON_KRV(type, name, binding) {name, NonKrvBinding::binding},
#include "Gen7Modules/Gen7_NonKrvModuleTypes.def"
};
constexpr unsigned int kNofNonKrvTypes = sizeof kNonKrvTypes / sizeof kNonKrvTypes[0];

// Eye-scan settings of the two transceiver bridges: lanes, data width,
// single-UT flag, horizontal range factor.
constexpr int kEyeScanJesd[4] = {8, 40, 0, 1};
constexpr int kEyeScanPcie[4] = {8, 20, 1, 1};

constexpr unsigned int kCmdProcessorCheck = 1;
constexpr unsigned int kRequestFpgaResetHold = 135;
constexpr unsigned int kRequestFpgaResetRelease = 136;
constexpr unsigned int kFpgaResetHoldMs = 100;
constexpr unsigned int kProcessorSettleMs = 50;
constexpr unsigned int kMapSettleMs = 600;
constexpr unsigned int kMapSizeRetryMs = 200;
constexpr unsigned int kFlushDmaSize = 8192;

// Two overloads let the KRV type list name either a unique_ptr member or no driver at all. A
// literal nullptr cannot be deduced as a unique_ptr, so it selects the second overload.
template <class Driver>
GenMod_AXIKRVModule* DriverOf(const std::unique_ptr<Driver>& driver) {
  return driver.get();
}
GenMod_AXIKRVModule* DriverOf(std::nullptr_t) { return nullptr; }

} // namespace

// Stopping the collection is what releases the averaging waits; the null check covers a device
// whose collection object is already gone.
void ZYNGen7::WakeOwnWaitsNow() {
  if (m_mvr)
    m_mvr->StopWFA();
}

ZYNGen7::ZYNGen7(HWIF* transport) : ZYN(transport) {
  ZYNTraceLogger* log = m_logger;
  // The three bus adaptors come first because the drivers below are handed raw pointers to them
  // and do not own them.
  m_spi.reset(new ZYNGen7_SPI(&m_bus_link));
  m_i2c.reset(new ZYNGen7_I2C(&m_bus_link));
  m_reg.reset(new ZYNGen7_Register(&m_bus_link));
  GenMod_Register* reg = m_reg.get();
  m_mvr.reset(new ZYNGen7_MVR(this, reg, log));
  m_mem_manager.reset(new ZYNGen7_MemManager(this, reg, log));
  m_packet_gen.reset(new ZYNGen7_PacketGen(this, reg, log));
  m_xadc.reset(new ZYNGen7_xadc(this, reg, log));
  m_zynattio.reset(new ZYNGen7_ZYNATTIO(this));
  m_ev12as350.reset(new ZYNGen7_EV12AS350(m_spi.get(), reg, log));
  m_pll_lmx2592.reset(new ZYNGen7_PLL_LMX2592(m_spi.get(), reg, log));
  m_acquisition.reset(new ZYNGen7_Acquisition(reg, log));
  m_jesd204.reset(new ZYNGen7_JESD204(reg, log));
  m_general_io.reset(new ZYNGen7_GeneralIO(reg, log));
  m_test_pattern.reset(new ZYNGen7_TestPattern(reg, log));
  m_data_trig.reset(new ZYNGen7_DataTrig(reg, log));
  m_eye_scan_jesd.reset(new ZYNGen7_EyeScanGTX(reg, log));
  m_eye_scan_pcie.reset(new ZYNGen7_EyeScanGTX(reg, log));
  m_barrel_shifter.reset(new ZYNGen7_BarrelShifter(reg, log));
  m_gain_and_offset.reset(new ZYNGen7_GainAndOffset(reg, log));
  m_microblaze.reset(new ZYNGen7_MicroblazeParams(reg, log));
  m_dbs.reset(new ZYNGen7_DBSStd3(reg, log));
  m_user_logic1.reset(new ZYNGen7_UserLogic1(reg, log));
  m_user_logic2.reset(new ZYNGen7_UserLogic2(reg, log));
  m_level_trig.reset(new ZYNGen7_LevelTrig(reg, log));
  m_sample_skip.reset(new ZYNGen7_SampleSkip(reg, log));
  m_pretrig.reset(new ZYNGen7_PreTrig(reg, log));
  m_level_trig_pd1.reset(new ZYNGen7_LevelTrigPD(reg, log));
  m_acquisition_pd.reset(new ZYNGen7_AcquisitionPD(reg, log));
  m_mixer.reset(new ZYNGen7_Mixer(reg, log));
  m_decimation.reset(new ZYNGen7_Decimation(reg, log));
  // Besides the register bus this driver receives the transport itself, which may be null.
  m_kqp.reset(new GenMod_KQPstd3(transport, reg, log));
  m_adglitch.reset(new GenMod_ADGLITCHstd1(reg, log));
  m_level_trig_pd2.reset(new ZYNGen7_LevelTrigPD(reg, log));
  m_ethernet10g.reset(new ZYNGen7_Ethernet10G(reg, log));
  // The transfer works on the transport; a device without one has none.
  if (transport != nullptr)
    m_data_transfer.reset(new ZYNGen7_DataTransfer(*transport, *log));
  m_ee_main.reset(new ZYNGen7_EECalibration(log));
  m_ee_daughter.reset(new ZYNGen7_EECalibration(log));
  m_lmk04821.reset(new HWMod_LMK04821(m_spi.get(), log));
  m_ad9517.reset(new HWMod_AD9517(m_spi.get(), log));
  m_ad9680_1.reset(new HWMod_AD9680(m_spi.get(), log));
  m_ad9680_2.reset(new HWMod_AD9680(m_spi.get(), log));
  m_mb_eeprom.reset(new HWMod_SPIEEPROM(m_spi.get(), log));
  m_db_eeprom.reset(new HWMod_I2CEEPROM(m_i2c.get(), log));
  m_flush_dma_size = kFlushDmaSize;
  if (transport != nullptr)
    transport->ShareTraceLogger(m_logger_share);
}

// Returns false if a thread is still running when the deadline passes. The transfer pointer is
// null on a device built without a transport.
bool ZYNGen7::StopEverythingRunning(const zyn::Deadline& by) {
  // The end of the reads stops the averaging collection too; a caller's own
  // join of it is over before the device joins it.
  EndReads(by);
  return zyn::StopCollectionAndTransfer(m_mvr.get(), m_data_transfer.get(), by);
}

void ZYNGen7::StopEverythingBeforeItGoes(const zyn::Deadline& by) {
  const bool stopped = StopEverythingRunning(by);
  // The outcome of the timed stop is passed on, so that this step knows whether a thread is still
  // to be waited for before its objects are destroyed.
  zyn::EndCollectionAndTransferBeforeTheDeviceGoes(stopped, m_mvr.get(), m_data_transfer.get(), *m_logger);
}

bool ZYNGen7::EndOwnRunsBy(const zyn::Deadline& by) {
  return gen3::EndRunsBy(m_data_transfer.get(), m_hwif, by, m_mvr.get());
}

ZYNGen7::~ZYNGen7() {
  // The deadline of the close that deletes it, or its own bound.
  const zyn::Deadline by = CloseDeadline();
  // Has to precede every reset below, since the running threads use these objects.
  StopEverythingBeforeItGoes(by);
  // Swapping with an empty temporary releases the vector's storage at once; clear() would keep the
  // capacity.
  std::vector<uint32_t>().swap(m_non_krv_map);
  std::vector<uint32_t>().swap(m_krv_map);
  m_acquisition.reset();
  m_packet_gen.reset();
  m_mem_manager.reset();
  m_jesd204.reset();
  m_xadc.reset();
  m_general_io.reset();
  m_lmk04821.reset();
  m_test_pattern.reset();
  m_ad9680_1.reset();
  m_ad9680_2.reset();
  m_data_trig.reset();
  m_mb_eeprom.reset();
  m_db_eeprom.reset();
  m_ee_main.reset();
  m_ee_daughter.reset();
  m_eye_scan_jesd.reset();
  m_eye_scan_pcie.reset();
  m_barrel_shifter.reset();
  m_gain_and_offset.reset();
  m_microblaze.reset();
  m_dbs.reset();
  m_user_logic1.reset();
  m_user_logic2.reset();
  m_level_trig.reset();
  m_mvr.reset();
  m_sample_skip.reset();
  m_pretrig.reset();
  m_level_trig_pd1.reset();
  m_acquisition_pd.reset();
  m_mixer.reset();
  m_decimation.reset();
  m_kqp.reset();
  m_adglitch.reset();
  m_ev12as350.reset();
  m_pll_lmx2592.reset();
  m_ad9517.reset();
  m_level_trig_pd2.reset();
  m_ethernet10g.reset();
  // Built on references to the transport and the logger, so it has to go before the transport is
  // deleted below.
  m_data_transfer.reset();
  // The adaptors go after the drivers that hold raw pointers to them.
  m_spi.reset();
  m_i2c.reset();
  m_reg.reset();
  m_zynattio.reset();
  zyn::EndAndDeleteTransport(m_hwif, by);
}

// Holds the processor lock for the whole command, so commands from different threads do not
// interleave. Without a transport the result is 0, which CheckProcessor treats as a failed
// command.
int ZYNGen7::SendProcessorCommand(unsigned int command, unsigned int a, unsigned int b, unsigned int c) {
  std::lock_guard<mutex_recursive> hold(m_processor_lock);
  return m_hwif != nullptr ? m_hwif->SendCommand(command, a, b, c) : 0;
}

int ZYNGen7::SendProcessorCommand(unsigned int command, unsigned int a, unsigned int b, unsigned int* word) {
  std::lock_guard<mutex_recursive> hold(m_processor_lock);
  return m_hwif != nullptr ? m_hwif->SendCommand(command, a, b, word) : 0;
}

int ZYNGen7::CheckBusPendingCommand(unsigned int* status) { return m_microblaze->CheckPendingCommand(status); }

int ZYNGen7::MeasureSupplyVoltage(unsigned int source, float* value) {
  return m_xadc->MeasureVoltage(source, value);
}

// The count starts at 0, so that is the result if the driver writes nothing.
int ZYNGen7::GetPCIeLinkWidth() {
  unsigned int lanes = 0;
  m_general_io->GetPCIeLinkWidth(&lanes);
  return int(lanes);
}

int ZYNGen7::GetPCIeLinkRate() {
  unsigned int generation = 0;
  m_general_io->GetPCIeLinkRate(&generation, nullptr);
  return int(generation);
}

int ZYNGen7::Open(int* list) {
  // Element 0 is the next free index; (id, value) pairs follow it.
  if (list != nullptr && list[0] > 2) {
    // With list {5, 1, 10, 3, 500} the loop visits i = 1 and i = 3, setting 10 training attempts
    // and a reset delay of 500 ms. The bound list[0] - 1 ensures that an id without its value is
    // not read: a first element of 4 handles one pair and ignores the element at index 3. Unknown
    // ids are skipped.
    for (int i = 1; i < list[0] - 1; i += 2) {
      const int value = list[i + 1];
      switch (list[i]) {
      case kLinkTrainingAttempts:
        m_link_training_attempts = value;
        break;
      case kLinkReconnectTimeoutMs:
        m_link_reconnect_timeout_ms = value;
        break;
      case kFpgaResetDelayMs:
        m_fpga_reset_delay_ms = value;
        break;
      case kNofTransferBuffers:
        m_nof_transfer_buffers = unsigned(value);
        break;
      case kTransferBufferSize:
        m_transfer_buffer_size = unsigned(value);
        break;
      default:
        break;
      }
    }
  }
  return Open();
}

// Tries to reconnect up to m_link_training_attempts times, resetting the FPGA between tries. The
// default 1000 ms timeout is passed as 1.0 second. An attempt count below 1 skips the loop and
// reports the link as failed.
int ZYNGen7::TrainUsbLink() {
  const double seconds = double(float(m_link_reconnect_timeout_ms) / 1000.0f);
  for (int k = 1; k <= m_link_training_attempts; ++k) {
    if (zyn::HwifSucceeded(m_hwif->ReConnect(seconds))) {
      m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "USB link to FPGA established.\n");
      return 1;
    }
    // No reset follows the last failed try, as nothing would use it: 30 attempts give at most 29
    // resets.
    if (k == m_link_training_attempts)
      break;
    m_logger->LogMessage(ZYN_TRACE_LEVEL_WARNING, "USB-FPGA link training failed, resetting FPGA (attempt %d).\n", k);
    m_hwif->FX2WriteRequest(kRequestFpgaResetHold, 0, 0, 0, nullptr);
    zyn::clock().SleepMs(kFpgaResetHoldMs);
    m_hwif->FX2WriteRequest(kRequestFpgaResetRelease, 0, 0, 0, nullptr);
    // A negative delay is taken as 0; converted to unsigned directly it would become an enormous
    // sleep.
    zyn::clock().SleepMs(m_fpga_reset_delay_ms > 0 ? unsigned(m_fpga_reset_delay_ms) : 0u);
  }
  m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "USB link with FPGA firmware cannot be established.\n");
  m_logger->UpdateErrorCode(ERROR_CODE_USB_LINK_FAILED, __FILE__, "Open", __LINE__);
  return 0;
}

// Sends a check command, pauses whether or not it succeeded, and drains the output FIFO only after
// a success. Open calls this before it asks for the module maps.
int ZYNGen7::CheckProcessor() {
  if (!SendProcessorCommand(kCmdProcessorCheck, 0u, 0u, 0u)) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to communicate with Microblaze.\n");
    zyn::clock().SleepMs(kProcessorSettleMs);
    return 0;
  }
  zyn::clock().SleepMs(kProcessorSettleMs);
  if (!procbus::DrainFifoOut(*m_hwif, kFifoDrainWords)) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Flush FIFO out failed.\n");
    return 0;
  }
  return 1;
}

// Fills both map vectors, which the two binding methods then walk.
int ZYNGen7::ReadModuleMaps() {
  static const procbus::ModuleMapReading kHow = {
      kMapSizeRetries, kMapSizeRetryMs, true, "Read Non-KRV-Module HW Module Map failed.\n",
      "Successfully read Non-KRV module map size after %u attempts\n", "Read Non-KRV-Module HW Module Map failed.\n"};
  return procbus::ReadModuleMaps(m_bus_link, kHow, m_non_krv_map, m_krv_map);
}

int ZYNGen7::BindNonKrvModules() {
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "Enumerating and initializing non-KRV modules:\n");
  // Entries are {base, type} pairs. Testing i + 1 rather than subtracting from size() avoids
  // unsigned wrap-around on an empty map and leaves out an unpaired last word. An empty map binds
  // nothing and succeeds.
  for (size_t i = 0; i + 1 < m_non_krv_map.size(); i += 2) {
    const unsigned int base = m_non_krv_map[i];
    const unsigned int type = m_non_krv_map[i + 1];
    // The type comes from the hardware and indexes the table below, so it is bounded first.
    if (type >= kNofNonKrvTypes) {
      m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR,
                           "Unknown firmware module detected, type %d, not compatible with this ZYNAPI.\n", int(type));
      return 0;
    }
    const NonKrvRow& row = kNonKrvTypes[type];
    m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "Detected firmware AXI module %s at base address 0x%08X\n", row.name,
                         base);
    // A zero base fails the open even for a type with no binding; the line logged above shows
    // which module it was.
    if (base == 0)
      return 0;
    // Starts as success so that a NONE row passes without an Init call.
    int ok = 1;
    switch (row.binding) {
    case NonKrvBinding::JESD204:
      ok = m_jesd204->Init(base);
      break;
    case NonKrvBinding::SYSMON:
      ok = m_xadc->Init(base);
      break;
    case NonKrvBinding::EYESCAN_JESD:
      // Both eye-scan drivers are of the same class; the settings given here make one serve the
      // JESD204 lanes and the other PCIe.
      ok = m_eye_scan_jesd->Init(base, kEyeScanJesd[0], kEyeScanJesd[1], kEyeScanJesd[2], kEyeScanJesd[3]);
      break;
    case NonKrvBinding::EYESCAN_PCIE:
      ok = m_eye_scan_pcie->Init(base, kEyeScanPcie[0], kEyeScanPcie[1], kEyeScanPcie[2], kEyeScanPcie[3]);
      break;
    case NonKrvBinding::NONE:
      break;
    }
    if (!ok)
      return 0;
  }
  return 1;
}

// Separates two cases that both return null: a listed type without a driver leaves known true,
// while an unlisted type sets it to false. BindKrvModules accepts the first and rejects the
// second.
GenMod_AXIKRVModule* ZYNGen7::KrvDriverOf(unsigned int type, bool* known) {
  *known = true;
  switch (type) {
// Lets the driver column of the .def file say NONE, which becomes nullptr and picks the matching
// DriverOf overload. It is undefined right after the include because NonKrvBinding has an
// enumerator of the same name.
#define NONE nullptr
#define GEN7_KRV(type, driver) \
  case type:                   \
    return DriverOf(driver);
#include "Gen7Modules/Gen7_KrvModuleTypes.def"
#undef NONE
  default:
    *known = false;
    return nullptr;
  }
}

// This map holds only base addresses; the type is the low 16 bits of the word read at each base. A
// word of 0x00030012, for example, gives type 0x12, logged as 18 if it is unknown. The first entry
// that fails ends the binding.
int ZYNGen7::BindKrvModules() {
  for (const uint32_t base : m_krv_map) {
    if (base != 0) {
      unsigned int word = 0;
      const int read = m_reg->Read(base, &word);
      bool known = false;
      GenMod_AXIKRVModule* driver = KrvDriverOf(word & 0xFFFF, &known);
      if (!known)
        m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR,
                             "Unknown firmware module detected, type %d, not compatible with this ZYNAPI.\n",
                             int(word & 0xFFFF));
      // The order matters: a null driver counts as bound, and Init is called only on a real one.
      // Everything else, a zero base included, falls through to the error below.
      if (read && known && (driver == nullptr || driver->Init(base)))
        continue;
    }
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Module failed initialization.\n");
    return 0;
  }
  return 1;
}

int ZYNGen7::Open() {
  // A failed header ends the open only on devices that are not USB3; on USB3 the link training
  // below decides instead.
  const int header = LogHeader();
  if (m_hwif == nullptr)
    return 0;
  ReopenReads();
  if (m_hwif->IsUSB3Device()) {
    if (!TrainUsbLink())
      return 0;
  } else if (!header) {
    return 0;
  }
  if (!CheckProcessor())
    return 0;
  zyn::clock().SleepMs(kMapSettleMs);
  if (!ReadModuleMaps())
    return 0;
  // The result is held back until the KRV heading has been logged, so the trace shows both
  // headings even when a non-KRV module fails.
  const int non_krv = BindNonKrvModules();
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "Enumerating and initializing KRV modules:\n");
  if (!non_krv) {
    if (!m_krv_map.empty())
      m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Module failed initialization.\n");
    return 0;
  }
  if (!BindKrvModules())
    return 0;
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "Setting up device:\n");
  // Supplied by the derived product. It runs after the binding, when the drivers it may use have
  // their base addresses.
  if (!ConfigureDeviceDefault())
    return 0;
  // Width and rate are read through the general I/O driver, so they can be passed to the transport
  // only after the modules are bound.
  m_hwif->SetLinkWidth(GetPCIeLinkWidth());
  m_hwif->SetLinkRate(GetPCIeLinkRate());
  m_hwif->LogDeviceInterface(m_logger);
  // Set only once all steps have succeeded; GetSetupStatus and IsStartedOK report this flag.
  m_opened = 1;
  return 1;
}

int ZYNGen7::Close() {
  // Its row of the operation table takes no deadline: the one who closes
  // sets it before, and this close hands it to every stop of it.
  const zyn::Deadline by = CloseDeadline();
  // Collection and transfer are stopped before the board is reconfigured, because they still use
  // it.
  StopEverythingRunning(by);
  const int ok = ConfigureDeviceClosed();
  if (ok)
    m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "Configured device as closed.\n");
  else
    m_logger->LogMessage(ZYN_TRACE_LEVEL_WARNING, "Failed configuring device as closed.\n");
  // Cleared even when the closing configuration failed; that failure shows only in the log and the
  // return value. The driver objects stay allocated until the destructor.
  m_opened = 0;
  return ok ? 1 : 0;
}
