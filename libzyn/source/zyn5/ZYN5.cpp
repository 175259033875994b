/*
 * Builds, opens, queries and tears down a ZYN5 board. The constructor creates the drivers around
 * shared register, SPI and I2C buses, but the firmware modules get their base addresses only in
 * Open. Open checks the link and the processor, reads two module maps, binds the drivers to the
 * modules found there and then applies the default configuration; each stage needs the ones before
 * it. The queries in between read the drivers and the flags that binding left behind. Destruction
 * first stops the collection and the data transfer, then frees the drivers, and gives up the
 * transport last.
 */
#include "zyn5/ZYN5.h"

#include "ZYNClock.h"
#include "ZYNCollectionStop.h"
#include "ZYNConstants.h"
#include "hwif/HWIF.h"
#include "zyn56/ZYN56_Open.h"
#include "zyn56/ZYN56_Revision.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr unsigned int kXdmaBase = 0x10000;
constexpr unsigned int kMapSettleMs = 500;

// What BindNonKrvModules does with a map entry: Bind initializes the driver and then logs,
// MessageThenBind logs first, Message only logs. Skip passes over an entry with a nonzero base
// without a message; P2P and Unknown log an error and end the enumeration.
enum class NonKrvAction { Bind, MessageThenBind, Message, Skip, P2P, Unknown };

// The name is null just in rows whose action never logs it; a null name must not reach the %s of
// the detection message.
struct NonKrvRow {
  const char* name;
  NonKrvAction action;
};
// Indexed by the type word of the non-KRV map.
constexpr NonKrvRow kNonKrvTypes[] = {
    {"ZYN5_HW_JESD204_ADC1_TYPE", NonKrvAction::Bind},
    {"ZYN5_HW_JESD204_ADC2_TYPE", NonKrvAction::Bind},
    {"ZYN5_HW_JESD204_PHY_ADC1_TYPE", NonKrvAction::Bind},
    {"ZYN5_HW_JESD204_PHY_ADC2_TYPE", NonKrvAction::Bind},
    {"ZYN5_HW_IIC_0_TYPE", NonKrvAction::Message},
    {"ZYN5_HW_INTC_0_TYPE", NonKrvAction::Message},
    {"ZYN5_HW_SPI_0_TYPE", NonKrvAction::Message},
    {"ZYN5_HW_SPI_1_TYPE", NonKrvAction::Message},
    {"ZYN5_HW_SYSMON_0_TYPE", NonKrvAction::MessageThenBind},
    {"ZYN5_HW_TMRCTR_0_TYPE", NonKrvAction::Message},
    {nullptr, NonKrvAction::Unknown},
    {nullptr, NonKrvAction::Unknown},
    {"ZYN5_HW_DATA_SWITCH_TYPE", NonKrvAction::Bind},
    {"ZYN5_HW_AXI_UARTLITE_TYPE", NonKrvAction::Bind},
    {nullptr, NonKrvAction::Skip},
    {nullptr, NonKrvAction::P2P},
    {nullptr, NonKrvAction::P2P},
};
// The table has 17 rows, so type 17 is the first one outside it and is treated as Unknown.
constexpr unsigned int kNofNonKrvTypes = sizeof(kNonKrvTypes) / sizeof(kNonKrvTypes[0]);

constexpr char kUnknownModule[] = "Unknown firmware module detected, type %d, not compatible with this ZYNAPI.\n";
constexpr char kP2PDeprecated[] = "ZYN5 GPU P2P firmware is deprecated, and no longer supported.\n";
constexpr char kModuleFailed[] = "Module failed initialization.\n";

// Gives the driver as a pointer to its common base, so that KrvDriverOf can return any of them;
// the unique_ptr keeps ownership.
template <class T>
GenMod_AXIKRVModule* DriverOf(const std::unique_ptr<T>& driver) {
  return driver.get();
}

} // namespace

// Definitions of constants whose values stand in the class. Before C++17 a static constexpr member
// needs one as soon as it is odr-used, for example when bound to a const reference; from C++17 on
// they are redundant but allowed.
constexpr unsigned int ZYN5::kFifoDrainWords;
constexpr unsigned int ZYN5::kMapSizeRetries;
constexpr unsigned int ZYN5::kMaxProcessedChannels;
constexpr unsigned int ZYN5::kFirmwareInfoEntries;
constexpr unsigned int ZYN5::kDeviceStructBytes;
constexpr unsigned int ZYN5::kBlinkCycles;
constexpr unsigned int ZYN5::kBlinkHalfPeriodMs;

// m_mvr is empty until the constructor creates it and again once the destructor has reset it,
// hence the test.
void ZYN5::WakeOwnWaitsNow() {
  if (m_mvr)
    m_mvr->AbortWFA();
}

// The buses come first because nearly all drivers take a pointer to one of them. Without a
// transport the drivers still exist, but m_transport_reg and m_data_transfer stay empty and Open
// answers 0.
ZYN5::ZYN5(HWIF* transport) : ZYN(transport) {
  ZYNTraceLogger* log = m_logger;
  m_spi.reset(new ZYN5_SPI(&m_bus_link));
  m_i2c.reset(new ZYN5_I2C(&m_bus_link));
  m_reg.reset(new ZYN5_Register(&m_bus_link));
  // Borrowed pointers: the members keep ownership of the buses, and the drivers hold on to these
  // for their whole life.
  GenMod_Register* reg = m_reg.get();
  GenMod_SPI* spi = m_spi.get();
  GenMod_I2C* i2c = m_i2c.get();
  m_mem_manager.reset(new ZYN5_MemManager(&m_data_path, reg, log));
  m_packet_gen.reset(new ZYN5_PacketGen(&m_data_path, reg, log));
  m_xadc.reset(new ZYN5_xadc(this, reg, log));
  m_acquisition.reset(new ZYN5_Acquisition(reg, log));
  m_jesd204[0].reset(new ZYN5_JESD204(1, reg, log));
  m_jesd204[1].reset(new ZYN5_JESD204(2, reg, log));
  m_jesd204_phy[0].reset(new ZYN5_JESD204PHY(1, reg, log));
  m_jesd204_phy[1].reset(new ZYN5_JESD204PHY(2, reg, log));
  m_test_pattern.reset(new ZYN5_TestPattern(reg, log));
  m_data_trig.reset(new ZYN5_DataTrig(reg, log));
  m_barrel_shifter.reset(new ZYN5_BarrelShifter(reg, log));
  m_gain_and_offset.reset(new ZYN5_GainAndOffset(reg, log));
  m_microblaze.reset(new ZYN5_MicroblazeParams(reg, log));
  m_general_io.reset(new ZYN5_GeneralIO(reg, log));
  m_mtca_io.reset(new ZYN5_MTCAIO(this, reg, log));
  m_pxie_io.reset(new ZYN5_PXIEIO(this, reg, log));
  m_ethernet10g.reset(new ZYN5_Ethernet10G(reg, log));
  m_user_logic1.reset(new ZYN5_UserLogic1(reg, log));
  m_user_logic2.reset(new ZYN5_UserLogic2(reg, log));
  m_level_trig.reset(new ZYN5_LevelTrig(reg, log));
  m_sample_skip.reset(new ZYN5_SampleSkip(reg, log));
  m_pretrig.reset(new ZYN5_PreTrig(reg, log));
  m_dbs.reset(new ZYN5_DBS(reg, log));
  m_kqp.reset(new GenMod_KQPstd3(transport, reg, log));
  m_fwtxb.reset(new ZYN5_FWTXB(reg, log));
  m_uart.reset(new ZYN5_AxiUartlite(reg, log));
  m_white_rabbit.reset(new ZYN5_WhiteRabbit(reg, log));
  m_block_avg.reset(new ZYN5_BlockAvg(reg, log));
  m_nvme_dma.reset(new ZYN5_RDDMA_NVME(reg, log));
  m_dram_dma.reset(new ZYN5_RDDMA_DRAM(reg, log));
  m_long_pattern.reset(new ZYN5_LongPattern(reg, log));
  m_mvr.reset(new ZYN5_MVR(this, reg, log));
  m_record_segmenter.reset(new ZYN5_RecordSegmenter(reg, log));
  m_pd_padding.reset(new ZYN5_PDPadding(reg, log));
  m_frame_gen.reset(new ZYN5_FrameGen(reg, log));
  m_hmc7044.reset(new HWMod_HMC7044(spi, log));
  m_ad9517.reset(new HWMod_AD9517(spi, log));
  m_mb_eeprom.reset(new HWMod_SPIEEPROM(spi, log));
  m_db_eeprom.reset(new HWMod_I2CEEPROM(i2c, log));
  for (auto& dac : m_dac)
    dac.reset(new HWMod_DACxx6x(spi, log));
  m_clock_buffer.reset(new HWMod_DS25CP104A(i2c, log));
  m_gpio_expander.reset(new ZYN5_GPIOExpander(i2c, log));
  for (auto& monitor : m_current_monitor)
    monitor.reset(new HWMod_PAC1720(i2c, log));
  m_port_expander.reset(new HWMod_MCP23008(i2c, log));
  m_data_switch.reset(new ZYN5_DataSwitch(&m_data_path, reg, log));
  m_lmk0482x.reset(new ZYN5_LMK0482x(spi, log));
  m_dacx0508.reset(new HWMod_DACx0508(spi, log, 0));
  m_tps65400.reset(new HWMod_TPS65400(i2c, log));
  m_ee_zyn5.reset(new EEBlock_ZYN5(log));
  m_ee_trigdel.reset(new EEBlock_TRIGDEL(log));
  m_ee_main.reset(new EEBlock_BASIC(log));
  m_ee_daughter.reset(new EEBlock_BASIC(log));
  m_ee_prcal.reset(new EEBlock_ZYNPRCAL(log));
  m_ee_adjbias.reset(new EEBlock_ADJBIAS(log));
  m_ee_inprange.reset(new EEBlock_INPRANGE(log));
  m_ee_caldate.reset(new EEBlock_CALDATE(log));
  m_ee_delaylin.reset(new EEBlock_DELAYLIN(log));
  m_ee_adjbias2.reset(new EEBlock_ADJBIAS2(log));

  // Both EEPROM drivers get their device and sizes before the address length is detected below.
  // Detection talks to the part, so it is tried only with a transport.
  m_mb_eeprom->Init(zyn::kZyn5MainEepromDevice, zyn::kZyn5EepromCacheBytes, zyn::kZyn5EepromDeviceBytes);
  m_db_eeprom->Init(0, zyn::kZyn5DaughterEepromAddress, zyn::kZyn5EepromCacheBytes, zyn::kZyn5EepromDeviceBytes);
  // A failed detection is not an error: an unprogrammed part is tried next,
  // but not after a bus fault, when the part may well hold data.
  if (transport != nullptr && !m_mb_eeprom->AutoDetectAddressLength() && !m_mb_eeprom->DetectionReadFailed())
    m_mb_eeprom->AutoDetectAddressLengthUnprogrammed();
  // With three address bytes the part reaches past 0x10000, where the
  // White Rabbit configuration lives.
  if (m_mb_eeprom->AddressLength() == 3)
    m_mb_eeprom->SetDeviceSize(zyn::kZyn5EepromThreeByteDeviceBytes);

  // Until the configuration applies its own, a classic clock source edits
  // these rather than an empty set.
  InitializeClockSystemParameters(m_clock_parameters);

  // These need a live transport: the data transfer takes it by reference, so the transport has to
  // outlive it. Sharing the logger lets the transport write to the same trace as the device.
  if (transport != nullptr) {
    m_transport_reg.reset(new HWIF_Register(this, transport));
    m_data_transfer.reset(new ZYN5_DataTransfer(*transport, *log));
    transport->ShareTraceLogger(m_logger_share);
  }
}

bool ZYN5::StopEverythingRunning(const zyn::Deadline& by) {
  // The end of the reads aborts the averaging collection too; a caller's
  // own join of it is over before the device joins it.
  EndReads(by);
  return zyn::StopCollectionAndTransfer(m_mvr.get(), m_data_transfer.get(), by);
}

void ZYN5::StopEverythingBeforeItGoes(const zyn::Deadline& by) {
  // The result of the stop is handed on, so that the final step knows whether the collection and
  // the transfer ended by the deadline.
  const bool stopped = StopEverythingRunning(by);
  zyn::EndCollectionAndTransferBeforeTheDeviceGoes(stopped, m_mvr.get(), m_data_transfer.get(), *m_logger);
}

bool ZYN5::EndOwnRunsBy(const zyn::Deadline& by) {
  return gen3::EndRunsBy(m_data_transfer.get(), m_hwif, by, m_mvr.get());
}

// Nothing may be freed before the stop, since a running collection or transfer belongs to m_mvr
// and m_data_transfer, which are reset further down. The same deadline bounds the stop and the end
// of the transport, so the two share one time budget instead of adding up.
ZYN5::~ZYN5() {
  // The deadline of the close that deletes it, or its own bound.
  const zyn::Deadline by = CloseDeadline();
  StopEverythingBeforeItGoes(by);
  // Swapping with an empty temporary releases the memory at once; clear() would keep the capacity.
  std::vector<uint32_t>().swap(m_krv_map);
  std::vector<uint32_t>().swap(m_non_krv_map);
  m_acquisition.reset();
  m_packet_gen.reset();
  m_mem_manager.reset();
  m_jesd204[0].reset();
  m_jesd204[1].reset();
  m_jesd204_phy[0].reset();
  m_jesd204_phy[1].reset();
  m_ethernet10g.reset();
  m_xadc.reset();
  m_hmc7044.reset();
  m_lmk0482x.reset();
  m_test_pattern.reset();
  for (auto& adc : m_adc12dj2700)
    adc.reset();
  for (auto& adc : m_ad9689)
    adc.reset();
  m_data_trig.reset();
  m_mb_eeprom.reset();
  m_db_eeprom.reset();
  m_barrel_shifter.reset();
  m_gain_and_offset.reset();
  m_microblaze.reset();
  m_general_io.reset();
  m_mtca_io.reset();
  m_pxie_io.reset();
  m_dbs.reset();
  m_user_logic1.reset();
  m_user_logic2.reset();
  m_mvr.reset();
  m_pd_padding.reset();
  m_frame_gen.reset();
  m_record_segmenter.reset();
  m_level_trig.reset();
  m_sample_skip.reset();
  m_pretrig.reset();
  m_data_switch.reset();
  m_fwtxb.reset();
  for (auto& dac : m_dac)
    dac.reset();
  m_clock_buffer.reset();
  m_dacx0508.reset();
  m_gpio_expander.reset();
  for (auto& monitor : m_current_monitor)
    monitor.reset();
  m_port_expander.reset();
  m_tps65400.reset();
  m_ee_zyn5.reset();
  m_ee_trigdel.reset();
  m_ee_main.reset();
  m_ee_daughter.reset();
  m_ee_prcal.reset();
  m_ee_adjbias.reset();
  m_ee_inprange.reset();
  m_ee_caldate.reset();
  m_ee_delaylin.reset();
  m_ee_adjbias2.reset();
  m_kqp.reset();
  m_uart.reset();
  m_white_rabbit.reset();
  m_block_avg.reset();
  m_data_transfer.reset();
  m_nvme_dma.reset();
  m_dram_dma.reset();
  m_long_pattern.reset();
  m_spi.reset();
  m_i2c.reset();
  m_reg.reset();
  m_ad9517.reset();
  m_transport_reg.reset();
  // Comes last because the data transfer, m_transport_reg and m_kqp were built on this transport
  // and must be gone before it is deleted.
  zyn::EndAndDeleteTransport(m_hwif, by);
}

// Answers null when the barrel shifter was not initialized, so that the data path can tell a
// usable module from an absent one by the pointer alone. The driver object itself has to exist,
// which holds between the constructor and the destructor.
ZYN5_BarrelShifterQuery* ZYN5::DataPathLink::BarrelShifter() {
  ZYN5_BarrelShifter* shifter = m_device->m_barrel_shifter.get();
  return shifter->IsInitialized() ? shifter : nullptr;
}

int ZYN5::SendProcessorCommand(unsigned int command, unsigned int a, unsigned int b, unsigned int c) {
  return m_hwif != nullptr ? m_hwif->SendCommand(command, a, b, c) : 0;
}

int ZYN5::SendProcessorCommand(int command, int argument) {
  // The casts keep the bit pattern, so an argument of -1 is sent as 0xFFFFFFFF. The zeros are
  // written 0u to match the unsigned overload exactly; a plain 0 would convert just as well to the
  // one that takes a pointer.
  return m_hwif != nullptr ? m_hwif->SendCommand(unsigned(command), unsigned(argument), 0u, 0u) : 0;
}

int ZYN5::SendProcessorCommand(unsigned int command, unsigned int a, unsigned int b, unsigned int* word) {
  return m_hwif != nullptr ? m_hwif->SendCommand(command, a, b, word) : 0;
}

int ZYN5::GetZYNType() { return 5; }

int ZYN5::GetProductFamily(unsigned int* family) {
  if (family == nullptr)
    return 0;
  *family = 7;
  return 1;
}

// Alive means that the status of the microcontroller could be read; the status values themselves
// are not looked at.
int ZYN5::IsAlive() {
  unsigned int status = 0, detail = 0;
  return m_microblaze->GetMCUStatus(&status, &detail);
}

// Answers -1 for a null or unknown name, which callers must keep apart from 0, a known feature
// that is absent. Names are compared exactly, including case.
int ZYN5::HasFeature(char const* name) {
  if (name == nullptr)
    return -1;
  // The two HLX features are the FWTXB flag split by the number of processed channels: with the
  // flag at 1 and 8 channels, FW4HLX is 1 and FW2HLX is 0; with 4 channels it is the other way
  // round, and with any other number both are 0.
  const unsigned int hlx4 = m_nof_processed == 8 ? m_fwtxb_firmware : 0;
  const unsigned int hlx2 = m_nof_processed == 4 ? m_fwtxb_firmware : 0;
  const struct {
    const char* name;
    int value;
  } features[] = {{"FWMVR", int(m_mvr_firmware)},
                  {"FWQN", int(m_fwqn_firmware)},
                  {"FWTXB", int(m_fwtxb_firmware)},
                  {"FW4HLX", int(hlx4)},
                  {"FW2HLX", int(hlx2)},
                  {"Grelk", int(m_grelk_feature)},
                  {"ECO4710_Hardware", int(m_eco4710_hardware)},
                  {"DiskStreaming", int(m_bku_firmware)},
                  {"FWBKU", int(m_bku_firmware)}};
  for (const auto& f : features)
    if (std::strcmp(name, f.name) == 0)
      return f.value;
  // Asked of the module itself and therefore kept out of the table, so that the other names cause
  // no call to user logic 1.
  if (std::strcmp(name, "UserLogicFilter") == 0)
    return m_user_logic1->HasUserLogicFilter();
  return -1;
}

// Type 2 applies the default configuration again and is refused while a transfer runs, because it
// would change the settings under it. Types 8, 16 and 18 are passed to the transport; other types,
// or a missing transport, give 0.
int ZYN5::ResetDevice(int type) {
  if (type == 2)
    return RefuseWhileTransferRuns("ResetDevice") ? 0 : ConfigureDeviceDefault();
  if (type == 8 || type == 16 || type == 18)
    return m_hwif ? m_hwif->ResetDevice(type) : 0;
  return 0;
}

int ZYN5::GetZYNDataDeviceStructSize(unsigned int* size) {
  if (size == nullptr)
    return 0;
  *size = kDeviceStructBytes;
  return 1;
}

namespace {
constexpr uint64_t kDeviceStructEnd = 0x40490FDB1234ABCDull;
constexpr unsigned int kProductIdVariantBits = 0x3000;

// Copies byte by byte, so the record needs no alignment and may be any caller memory. T fixes the
// width of the field, so each call names it instead of leaving it to the type of the argument.
template <class T>
void Put(uint8_t* record, size_t offset, T value) {
  std::memcpy(record + offset, &value, sizeof value);
}
} // namespace

// Fills a record of fixed offsets, in the host's byte order. The caller must provide
// kDeviceStructBytes, the size GetZYNDataDeviceStructSize reports. The record is cleared first, so
// a field that is not written below reads as 0; moving an offset breaks every reader of the
// layout.
int ZYN5::GetZYNDataDeviceStruct(void* out) {
  if (out == nullptr)
    return 0;
  uint8_t* record = static_cast<uint8_t*>(out);
  std::memset(record, 0, kDeviceStructBytes);
  // One byte longer than what is copied, so the text always ends in a zero for strtol: from a
  // 16-byte m_text16, 12 bytes go into 13. Text without leading digits gives serial number 0.
  char serial[sizeof m_text16 - 3] = {};
  std::memcpy(serial, m_text16 + 4, sizeof m_text16 - 4);
  // Clears bits 12 and 13, so that variants of one product report the same number: 0x3012 becomes
  // 0x0012.
  Put<uint32_t>(record, 0, unsigned(GetProductID()) & ~kProductIdVariantBits);
  Put<int32_t>(record, 4, int32_t(std::strtol(serial, nullptr, 10)));
  Put<uint32_t>(record, 8, 1);
  Put<uint32_t>(record, 12, unsigned(m_revision[0]));
  Put<uint32_t>(record, 16, unsigned(ZYNAPI_GetRevision()));
  Put<uint32_t>(record, 20, m_nof_channels);
  // The shifter counts channels from 1 and the mask from bit 0: channels 1 and 3 enabled give 0x5.
  // Without an initialized shifter the mask stays 0.
  uint32_t enabled = 0;
  if (m_barrel_shifter->IsInitialized())
    for (unsigned int ch = 0; ch < kMaxProcessedChannels; ++ch)
      if (m_barrel_shifter->IsChannelEnabled(ch + 1))
        enabled |= 1u << ch;
  Put<uint32_t>(record, 24, enabled);
  // The results of the getters are not checked; the zeros are what the record shows when a getter
  // writes nothing. The same holds for the timestamp values further down.
  unsigned int chunk = 0, bytes_in = 0, bytes_out = 0;
  m_packet_gen->GetChunkSize(&chunk);
  m_packet_gen->GetDataFormat(&bytes_in, &bytes_out);
  Put<uint32_t>(record, 28, chunk);
  Put<uint32_t>(record, 32, m_nof_processed);
  Put<uint32_t>(record, 36, bytes_out);
  for (unsigned int ch = 0; ch < kMaxProcessedChannels; ++ch) {
    // Two arrays of 32-bit words, one entry per channel: parallel samples from offset 48 and a
    // constant 1 from offset 80. The 32 bytes between them hold eight channels, the last at 76 and
    // 108.
    Put<uint32_t>(record, 48 + 4 * ch, m_parallel_samples[ch]);
    // Decimation, pretrigger and trigger delay keep their defaults until the
    // acquisition settings set them.
    Put<uint32_t>(record, 80 + 4 * ch, 1);
  }
  uint64_t reference = 0;
  bool timestamps = false;
  m_packet_gen->GetTimestampReference(&reference);
  m_packet_gen->GetTimestampCalculationEnabled(&timestamps);
  Put<uint64_t>(record, 176, reference);
  Put<double>(record, 184, Zyn5BaseSampleRate(m_nof_channels));
  Put<uint8_t>(record, 192, timestamps ? 1 : 0);
  Put<uint64_t>(record, 200, kDeviceStructEnd);
  return 1;
}

int ZYN5::GetUSBFWVersion(unsigned int* major, unsigned int* minor) {
  if (!IsUSB3Device()) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "GetUSBFWVersion", __LINE__,
                               "Command not supported by the current interface.\n");
    return 0;
  }
  if (major == nullptr) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "GetUSBFWVersion", __LINE__,
                               "Invalid reference given for argument 'major'.\n");
    return 0;
  }
  // Major is fetched before minor is checked, so a call with a null minor may still fill major
  // although it answers 0. The second argument selects the part of the version, 0 for major and 1
  // for minor.
  const bool read_major = zyn::HwifSucceeded(m_hwif->GetUSBFWVersion(major, 0));
  if (minor == nullptr) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "GetUSBFWVersion", __LINE__,
                               "Invalid reference given for argument 'minor'.\n");
    return 0;
  }
  return read_major && zyn::HwifSucceeded(m_hwif->GetUSBFWVersion(minor, 1)) ? 1 : 0;
}

// After a failed write the LED is left alone but the pauses go on, so the call takes kBlinkCycles
// times two half periods either way. Only a run without a failure sets the closing state, and its
// result is the answer.
int ZYN5::Blink() {
  bool ok = true;
  for (unsigned int i = 0; i < kBlinkCycles; ++i) {
    if (ok)
      ok = m_general_io->SetPWRLED(true, false) != 0;
    zyn::clock().SleepMs(kBlinkHalfPeriodMs);
    if (ok)
      ok = m_general_io->SetPWRLED(false, false) != 0;
    zyn::clock().SleepMs(kBlinkHalfPeriodMs);
  }
  return ok ? m_general_io->SetPWRLED(true, true) : 0;
}

// A failed read gives 0, which a caller cannot tell from a register that holds 0. Values from
// 0x80000000 up come out negative: 0xFFFFFFFF is returned as -1.
int ZYN5::ReadRegister(unsigned int address) {
  unsigned int value = 0;
  return m_reg->Read(address, &value) ? int(value) : 0;
}

int* ZYN5::GetRevision() { return zyn56::ReadRevision(*m_microblaze, m_revision); }

int ZYN5::GetPCIeLinkWidth() {
  unsigned int lanes = 0;
  m_general_io->GetPCIeLinkWidth(&lanes);
  return int(lanes);
}

int ZYN5::GetPCIeLinkRate() {
  unsigned int generation = 0;
  m_general_io->GetPCIeLinkRate(&generation);
  return int(generation);
}

int ZYN5::Open(int* list) {
  zyn56::ApplyGeneralParameters(list, m_general_parameters);
  return Open();
}

// Needs a transport, which Open has checked. Each call stands to the left of "&& good", so that it
// runs even after an earlier failure and the log still gets the header and the description of the
// interface. Only PCIe and USB3 devices set an XDMA base address; on USB3 the result so far goes
// into EstablishUsbLink, which gives the final answer.
int ZYN5::CheckLink() {
  const bool fast_link = m_hwif->IsPCIeDevice() || m_hwif->IsUSB3Device();
  bool good = !fast_link || zyn::HwifSucceeded(m_hwif->SetXdmaBaseAddress(kXdmaBase));
  good = LogHeader() != 0 && good;
  good = zyn::HwifSucceeded(m_hwif->LogDeviceInterface(m_logger)) && good;
  if (m_hwif->IsUSB3Device()) {
    return zyn56::EstablishUsbLink(*m_hwif, *m_logger, good);
  }
  return good ? 1 : 0;
}

int ZYN5::CheckProcessor() { return zyn56::CheckProcessor(*m_hwif, *m_logger, kFifoDrainWords); }

// The two maps differ in layout: the non-KRV map holds pairs of base address and type, the KRV map
// just base addresses, whose types BindKrvModules reads from the modules themselves.
int ZYN5::ReadModuleMaps() {
  return procbus::ReadModuleMaps(m_bus_link, zyn56::kModuleMapReading, m_non_krv_map, m_krv_map);
}

// Stops at the first entry that fails, so later entries are then neither bound nor logged.
int ZYN5::BindNonKrvModules() {
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "Enumerating and initializing non-KRV modules:\n");
  // An odd word count leaves a last word without its type: never read past the map.
  for (size_t i = 0; i + 1 < m_non_krv_map.size(); i += 2) {
    const unsigned int base = m_non_krv_map[i];
    const unsigned int type = m_non_krv_map[i + 1];
    const NonKrvRow row = type < kNofNonKrvTypes ? kNonKrvTypes[type] : NonKrvRow{nullptr, NonKrvAction::Unknown};
    // Called only once the Skip, P2P and Unknown rows have been dealt with, so row.name is not
    // null here.
    auto detected = [&] {
      m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "Detected firmware AXI module %s at base address 0x%08X\n", row.name,
                           base);
    };
    if (row.action == NonKrvAction::Skip) {
      if (base == 0)
        return 0;
      continue;
    }
    if (row.action == NonKrvAction::P2P) {
      m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, kP2PDeprecated);
      return 0;
    }
    if (row.action == NonKrvAction::Unknown) {
      m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, kUnknownModule, int(type));
      return 0;
    }
    // A module without a base address is still named in the log before the enumeration fails,
    // which shows which entry was at fault.
    if (base == 0) {
      detected();
      return 0;
    }
    int bound = 1;
    // These cases have to agree with the table: a Bind row without a case here would keep bound at
    // 1 and be logged as detected without any driver being initialized. The PHY types 2 and 3 go
    // to drivers 0 and 1.
    switch (type) {
    case 0:
    case 1:
      bound = m_jesd204[type]->Init(base);
      break;
    case 2:
    case 3:
      bound = m_jesd204_phy[type - 2]->Init(base);
      break;
    case 8:
      detected();
      bound = m_xadc->Init(base);
      break;
    case 12:
      bound = m_data_switch->Init(base);
      break;
    case 13:
      bound = m_uart->Init(base);
      break;
    default:
      break;
    }
    if (!bound)
      return 0;
    // The MessageThenBind row was already logged before its Init, so it is left out here to avoid
    // a second message.
    if (row.action != NonKrvAction::MessageThenBind)
      detected();
  }
  return 1;
}

// Has three outcomes: a driver to bind, null with known set for types 11, 13 and 23, which are
// accepted but have no driver to bind, and null with known cleared for a type this code does not
// recognize. Callers must look at known before they judge a null. The device keeps ownership of
// the driver.
GenMod_AXIKRVModule* ZYN5::KrvDriverOf(unsigned int type, bool* known) {
  *known = true;
  switch (type) {
  case 0:
    return DriverOf(m_data_trig);
  case 1:
    return DriverOf(m_user_logic1);
  case 2:
    return DriverOf(m_user_logic2);
  case 3:
    return DriverOf(m_pretrig);
  case 4:
    return DriverOf(m_barrel_shifter);
  case 5:
    return DriverOf(m_packet_gen);
  case 6:
    return DriverOf(m_level_trig);
  case 7:
    return DriverOf(m_general_io);
  case 8:
    return DriverOf(m_sample_skip);
  case 9:
    return DriverOf(m_test_pattern);
  case 12:
    return DriverOf(m_mem_manager);
  case 14:
    return DriverOf(m_gain_and_offset);
  case 16:
    return DriverOf(m_kqp);
  case 17:
    return DriverOf(m_microblaze);
  case 21:
    return DriverOf(m_dbs);
  case 22:
    return DriverOf(m_mvr);
  case 25:
    return DriverOf(m_acquisition);
  case 34:
    return DriverOf(m_ethernet10g);
  case 35:
    return DriverOf(m_fwtxb);
  case 36:
    return DriverOf(m_pd_padding);
  case 37:
    return DriverOf(m_frame_gen);
  case 38:
    return DriverOf(m_record_segmenter);
  case 39:
    return DriverOf(m_white_rabbit);
  case 40:
    return DriverOf(m_block_avg);
  case 41:
    return DriverOf(m_nvme_dma);
  case 42:
    return DriverOf(m_dram_dma);
  case 43:
    return DriverOf(m_long_pattern);
  case 71:
    return DriverOf(m_mtca_io);
  case 72:
    return DriverOf(m_pxie_io);
  case 11:
  case 13:
  case 23:
    return nullptr;
  default:
    *known = false;
    return nullptr;
  }
}

// Unlike the non-KRV enumeration, this one goes on after a failure, so that one pass logs the
// faulty modules and binds the rest; a single failure still makes the answer 0.
int ZYN5::BindKrvModules() {
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "Enumerating and initializing KRV modules:\n");
  bool ok = true;
  for (const uint32_t base : m_krv_map) {
    unsigned int word = 0;
    // A base of 0 is reported as a failed read without touching the bus.
    if (base == 0 || !m_reg->Read(base, &word)) {
      m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to read module type at 0x%08X.\n", base);
      ok = false;
      continue;
    }
    // The type is the low half of the module's first word: 0x00020005 is type 5, the packet
    // generator.
    const unsigned int type = word & 0xFFFF;
    bool known = false;
    GenMod_AXIKRVModule* driver = KrvDriverOf(type, &known);
    if (!known) {
      m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, kUnknownModule, int(type));
      m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, kModuleFailed);
      ok = false;
      continue;
    }
    if (driver == nullptr)
      continue;
    if (type == 2) {
      // User logic 2 follows the modules before it: bound only while all of them were.
      if (ok)
        ok = driver->Init(base) != 0;
      continue;
    }
    if (!driver->Init(base)) {
      m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, kModuleFailed);
      ok = false;
    }
    if (type == 41)
      m_bku_firmware = 1;
  }
  return ok ? 1 : 0;
}

// Runs after a failed open as well: the link is logged and the channel mask set either way, but
// only a success sets m_setup_done.
void ZYN5::FinishOpen(bool ok) {
  if (m_hwif->IsPCIeDevice()) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "Communication interface: PCIe (Link negotiated as x%02dg%02d)\n",
                         GetPCIeLinkWidth(), GetPCIeLinkRate());
    m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "Physical interface     : PCIe or PXIe\n");
  }
  if (ok)
    m_setup_done = 1;
  // One bit per channel: 4 channels give 0x0F. From 8 on the mask is full, since it has eight bits
  // and a shift by 32 or more would be undefined.
  m_channel_mask = static_cast<unsigned char>(m_nof_channels >= 8 ? 0xFF : (1u << m_nof_channels) - 1);
}

int ZYN5::Open() {
  if (m_hwif == nullptr)
    return 0;
  ReopenReads();
  bool ok = CheckLink() && CheckProcessor();
  if (ok) {
    // Gives the board time after the processor check before the module maps are read.
    zyn::clock().SleepMs(kMapSettleMs);
    ok = ReadModuleMaps() && BindNonKrvModules();
  }
  if (ok) {
    ok = BindKrvModules() != 0;
    // Follows the KRV modules because the revision is read through the microblaze driver, which is
    // bound there. It runs even if some module failed, so the log shows the firmware revision of a
    // board that does not open.
    GetRevision();
    m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "FPGA firmware revision:     %u\n", unsigned(m_revision[0]));
    if (ok) {
      m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "Setting up device:\n");
      ok = ConfigureDeviceDefault() != 0;
    }
  }
  FinishOpen(ok);
  return ok ? 1 : 0;
}
