// The ZYN5 device object: the transport, the three processor bus adaptors,
// one driver per firmware module a ZYN5 firmware may hold, the board's chip
// and EEPROM drivers and the packet-stream transfer. Open asks the
// processor for the module maps and binds the drivers of the modules the
// firmware has, then brings the board up. The averaging driver streams
// through the device's own streaming operations.
#pragma once

#include "GenericModules/GenMod_AXIKRVModule.h"
#include "GenericModules/GenMod_KQPstd3.h"
#include "HWModules/HWMod_AD9517.h"
#include "HWModules/HWMod_AD9689.h"
#include "HWModules/HWMod_ADC12DJ2700.h"
#include "HWModules/HWMod_DACx0508.h"
#include "HWModules/HWMod_DACxx6x.h"
#include "HWModules/HWMod_DS25CP104A.h"
#include "HWModules/HWMod_HMC7044.h"
#include "HWModules/HWMod_MCP23008.h"
#include "HWModules/HWMod_PAC1720.h"
#include "HWModules/HWMod_TPS65400.h"
#include "HWModules/JESD_conf.h"
#include "ZYN.h"
#include "ZYN5Modules/ZYN5_Acquisition.h"
#include "ZYN5Modules/ZYN5_AxiUartlite.h"
#include "ZYN5Modules/ZYN5_BlockAvg.h"
#include "ZYN5Modules/ZYN5_DataPathModules.h"
#include "ZYN5Modules/ZYN5_DataTrig.h"
#include "ZYN5Modules/ZYN5_Ethernet10G.h"
#include "ZYN5Modules/ZYN5_FWTXB.h"
#include "ZYN5Modules/ZYN5_GPIOExpander.h"
#include "ZYN5Modules/ZYN5_JESD204.h"
#include "ZYN5Modules/ZYN5_JESD204PHY.h"
#include "ZYN5Modules/ZYN5_LMK0482x.h"
#include "ZYN5Modules/ZYN5_MVR.h"
#include "ZYN5Modules/ZYN5_MemManager.h"
#include "ZYN5Modules/ZYN5_MicroblazeParams.h"
#include "ZYN5Modules/ZYN5_PacketGen.h"
#include "ZYN5Modules/ZYN5_RDDMA.h"
#include "ZYN5Modules/ZYN5_TestPatterns.h"
#include "ZYN5Modules/ZYN5_UserLogic.h"
#include "ZYN5Modules/ZYN5_WhiteRabbit.h"
#include "ZYN5Modules/ZYN5_xadc.h"
#include "eeprom/EEBlock_Bias.h"
#include "eeprom/EEBlock_ChannelClock.h"
#include "eeprom/EEBlock_GainRange.h"
#include "eeprom/EEBlock_Identity.h"
#include "eeprom/EEBlock_Model.h"
#include "eeprom/HWMod_I2CEEPROM.h"
#include "eeprom/HWMod_SPIEEPROM.h"
#include "hwif/HWIF.h"
#include "GenericModules/HWIF_Register.h"
#include "transfer/Gen3_DataTransfer.h"
#include "zyn5/ZYN5_BusAdaptors.h"
#include "zyn56/ZYN56_Open.h"
#include "zyn56/modules/ZYN56_BackplaneIO.h"
#include "zyn56/modules/ZYN56_DBS.h"
#include "zyn56/modules/ZYN56_DataPathDevice.h"
#include "zyn56/modules/ZYN56_GeneralIO.h"
#include "zyn56/modules/ZYN56_LevelTrig.h"
#include "zyn56/modules/ZYN56_RecordPath.h"
#include "json/ParameterInterface.h"

#include <cstdint>
#include <memory>
#include <vector>

using ZYN5_DataTransfer = Gen3_DataTransfer<ZYN5_StartPacket, ZYN5_ContinuePacket, ZYN5_FlushPacket>;

class ZYN5 : public ZYN, public ZYN5_MVRDevice, public zyn::OwnRunsOf<ZYN5> {
public:
  static constexpr unsigned int kProductId = 35;
  static constexpr unsigned int kFifoDrainWords = 64;
  static constexpr unsigned int kMapSizeRetries = 20;
  static constexpr unsigned int kMaxProcessedChannels = 8;
  // What GetFirmwareInfo may report: full-rate plus low-rate counts.
  static constexpr unsigned int kFirmwareInfoEntries = 30;
  static constexpr unsigned int kDeviceStructBytes = 208;
  static constexpr unsigned int kBlinkCycles = 5;
  static constexpr unsigned int kBlinkHalfPeriodMs = 300;

  // The transport may be null; the device owns it.
  explicit ZYN5(HWIF* transport);
  ~ZYN5() override;

#include "zyn56/ZYN56_DeviceOverrides.def"
  int GetZYNType() override;
  int GetNofProcessingChannels() override { return int(m_nof_processed); }
  int GetEthernetAddress() override { return m_hwif ? int(m_hwif->Address()) : 0; }
  int IsAlive() override;
  int GetZYNDataDeviceStructSize(unsigned int* size) override;
  int GetZYNDataDeviceStruct(void* record) override;
  int GetSystemManagerType() override { return m_hwif && m_hwif->HasConManSPI() ? 2 : 1; }
  int GetConManSPIVersion(unsigned int* major, unsigned int* minor) override {
    return GetSystemManagerType() == 2 ? m_hwif->GetConManSPIVersion(major, minor) : 0;
  }
  using ZYN::SendProcessorCommand;
  // Result form: *word goes out as the third argument, the result comes back in it.
  int SendProcessorCommand(unsigned int command, unsigned int a, unsigned int b, unsigned int* word);

  int ConfigureDeviceDefault();

  int MVRSetupWFA(unsigned int record_length, unsigned int pretrigger, unsigned int holdoff,
                  unsigned int accumulations, unsigned int repeats) override;
  int MVRStartWFA(void** target_buffers, unsigned char channel_mask, unsigned int blocking) override;
  int MVRStopWFA() override;
  int MVRFlushWFA() override;
  int MVRWaitForWFACompletion() override;
  int MVRRegisterWFABuffer(unsigned int channel, void* buffer) override;
  int MVRWaitForWFABuffer(unsigned int channel, void** buffer, int timeout_ms) override;
  int MVRGetWFAStatus(unsigned int* progress, unsigned int* records_taken, unsigned int* stream_overflow,
                      unsigned int* status) override;
  int MVRGetDeviceNofAccumulations(unsigned int accumulations) override;
  int MVRUpdateNofAccumulations(unsigned int accumulations) override;
  int MVRSetupThreshold(unsigned int channel, int threshold, int baseline, unsigned int polarity,
                        unsigned int bypass) override;
  int MVRSetThresholdFilter(unsigned int channel, unsigned int* coefficients) override;
  int MVRSetWFAInternalTimeout(unsigned int timeout_ms) override;
  int MVREnableAccumulationGridSync(unsigned int enable) override;

  // The streaming operations, also those the averaging run drives.
  int StopStreaming() override;
  int StartStreaming() override;
  int SetStreamConfig(unsigned int option, unsigned int value) override;
  int TriggeredStreamingSetup(unsigned int records, unsigned int samples, unsigned int pretrigger,
                              unsigned int trigger_delay, unsigned char channel_mask) override;
  int GetDataStreaming(void** data, void** headers, unsigned char channel_mask, unsigned int* samples_added,
                       unsigned int* headers_added, unsigned int* header_status) override;
  unsigned char StreamingChannelMask() override { return m_channel_mask; }
  int HasDataToFlush(bool* has_data) override;
  int GetInterfaceStatus(unsigned int* status, int* exit_code) override;
  const char* GetInterfaceErrorCodeString(int exit_code) override;
  int GetStreamOverflowInternal(unsigned int* overflow) override;
  template <class Operation> int UnderCardLock(Operation operation);
  void RecordTransferLock() override;
  void RecordTransferUnlock() override;
  HWIF* MVRTransport() override { return m_hwif; }

  // For the adaptors: the processor's state after a block write.
  int CheckBusPendingCommand(unsigned int* status) { return m_microblaze->CheckPendingCommand(status); }
  // Each command exchange is serialised by the transport; longer
  // operations by their callers.
  mutex_recursive* BusLock() { return nullptr; }


  // ---- Transfer buffers, flushing and data-path status ----
  int SetUserTransferBuffers(unsigned int nof_buffers, unsigned long size, unsigned long const* addresses) override;
  int FlushPacketOnRecordStop(unsigned int flag) override;
  int SetTimeoutFlush(unsigned int packet_ms, unsigned int memory_ms) override;
  int FlushData(int mode);
  // The default configuration's steps from the firmware layout on; its
  // board steps before them and its closing steps after.
  int ConfigureDataPathDefaults(bool ok);
  bool BringUpBoard(bool ok);
  bool PowerUpAnalog();
  void Set50psTriggerMode();
  bool SetCommonModeVoltage(bool ok);
  bool SetUpFwtxb(bool ok);
  bool SetUpEthernet10G();
  bool WriteWhiteRabbitMemory(bool ok);
  bool FinishConfiguration(bool ok);
  // The packet generator's format word with 2 (format 0) or 4 (format 3)
  // bytes per sample.
  int SetDataFormat(unsigned int format) override;

  // ---- Streaming ----
  int SetStreamingChannelMask(unsigned int mask) override;
  int ContinuousStreamingSetup(unsigned char mask) override;
  int TriggeredStreamingSetupGatedAcq(unsigned int records, unsigned int pretrigger, unsigned int trigger_delay,
                                      unsigned int extra, unsigned char mask) override;
  int InitializeStreaming() override;
  int GetStreamConfig(unsigned int option, unsigned int* value) override;
  int SetStreamStatus(int status) override;
  int HasTriggeredStreamingFunctionality() override { return 1; }

  // ---- Triggers ----
  int SetChannelTriggerMode(unsigned int channel, int mode) override;
  int GetTriggerMode(unsigned int channel, int& mode);
  bool ValidateTriggerMode(unsigned int channel, int mode);
  bool ValidateTriggerEdge(int mode, unsigned int edge);
  int SetExternTrigEdge(unsigned int edge) override;
  int GetExternTrigEdge(unsigned int* edge) override;
  int SetSTARBTrigEdge(unsigned int edge) override;

  // ---- Classic multi-record acquisition ----
  int GetRecordSize() override;

  // ---- Internal trigger, trigger blocking, outputs, input levels ----
  int WriteTrig(int value) override;
  int SetExtTrigThreshold(unsigned int input, double volts) override;

  // ---- GPIO, MLVDS and PXI ports ----
  int SetFunctionGPIOPort(unsigned int port, int function, int pin) override;
  int SetupUserRangeGPIO(unsigned int channel, int high, int low) override;
  int EnableGPIOSupplyOutput(unsigned int enable) override;

  // ---- User logic, test patterns and processing ----
  int EnableUseOfUserHeaders(unsigned int mode, unsigned int id) override;
  int SetMixerFrequency(unsigned int ddc, double hertz) override;
  int SetMixerPhase(unsigned int ddc, double phase) override;
  int SetSampleDecimation(unsigned int exponent) override;
  int SetChannelDecimation(unsigned int ddc, unsigned int exponent) override;
  int GetChannelDecimation(unsigned int ddc, unsigned int* exponent) override;
  int SetEqualizerSDR(unsigned int ddc, float* first, float* second, unsigned int mode) override;
  int ForceResynchronizationSDR() override;
  int SetCrosspointSDR(unsigned int ddc, unsigned int mode) override;
  int SetGPVectorMode(unsigned int channel, unsigned int mode) override;
  int GetGPVectorMode(unsigned int channel, unsigned int* mode) override;
  int SetupDBS(unsigned char instance, unsigned int mode, int target, int lower, int upper) override;
  int SetupRecordSegmenter(unsigned int channel, unsigned int* segments, unsigned int* gaps,
                           unsigned int count) override;
  int EnableRecordSegmenter(unsigned int channel, unsigned int enable) override;
  int SetupBlockAvg(unsigned int channel, unsigned int size, unsigned int scale) override;
  int SetupFrameSync(unsigned int length, unsigned int a, unsigned int b) override;
  int EnableFrameSync(unsigned int enable) override;
  int SetupInternal000(unsigned int index, int a, int b, unsigned int c, unsigned int d, unsigned int e,
                       unsigned int f) override;
  int SetupInternal006(unsigned int enable) override;
  int SetupInternal007(unsigned int* entries) override;
  int SetupInternal008(unsigned int n) override;
  int SetupInternal009(unsigned int source) override;
  int SetupInternal010(unsigned int enable) override;
  int ReadInternal000(unsigned int* value) override;

  // ---- Level trigger ----
  int SetChannelLevelTriggerMask(unsigned int channel, unsigned int mask) override;
  int SetLevelTriggerSequenceLength(unsigned int a, unsigned int length) override;

  // ---- Trigger delays, pretrigger, record settings, sample skip ----
  int SetSyncTriggerDelay(unsigned char delay) override;
  int SetChannelTriggerDelay(unsigned int channel, unsigned int delay) override;
  int SetChannelPretrigger(unsigned int channel, unsigned int pretrigger) override;
  int SetChannelRecordLength(unsigned int channel, unsigned int length, int infinite) override;
  int SetChannelNumberOfRecords(unsigned int channel, unsigned int count, int infinite) override;

  // ---- Parameter interface ----
  // The sets, as the parameter interface's rows call them.
  int InitializeDataAcquisitionParameters(ZYNDataAcquisitionParameters& set);
  int ValidateDataAcquisitionParameters(const ZYNDataAcquisitionParameters& set);
  int SetDataAcquisitionParameters(const ZYNDataAcquisitionParameters& set);
  int GetDataAcquisitionParameters(ZYNDataAcquisitionParameters& set);
  int InitializeDataTransferParameters(ZYNDataTransferParameters& set);
  int ValidateDataTransferParameters(const ZYNDataTransferParameters& set);
  int SetDataTransferParameters(const ZYNDataTransferParameters& set);
  int GetDataTransferParameters(ZYNDataTransferParameters& set);
  int ValidateDataReadoutParameters(const ZYNDataReadoutParameters& set);

  // ---- Disk streaming ----
  int BKUUpdateDoorbellAddress(unsigned int endpoint, unsigned int ste, unsigned long address) override;
  int GetBKUParameters(unsigned long* bar, unsigned int* bar_size, unsigned int* cmd_size_min,
                       unsigned int* cmd_size_max, unsigned int* nof_endpoints, unsigned int* nof_buffers) override;
  int BKUSetDataAcquisitionParameters(const ZYNDataAcquisitionParameters& set);
  int BkuSetDataTransferParameters(const ZYNDataTransferParameters& set);
  int ValidateBkuChannel(unsigned int k, const ZYNDataTransferParametersChannel& channel);
  int ValidateBkuTransfer(const ZYNDataTransferParameters& set);
  // The NVMe module's BAR bytes (Q MiB) and buffer count, refused outside 1..8 buffers.
  int BkuGeometry(const char* function, uint64_t& bar_bytes, uint32_t& buffers);
  int BkuDefaultOperationSize(int32_t& size);

  // ---- Pulse detection and White Rabbit ----
  int PDSetupStreaming(unsigned char mask) override;
  int PDSetupLevelTrig(unsigned int channel, int level, int reset_hysteresis, int trigger_arm_hysteresis,
                       int reset_arm_hysteresis, unsigned int trigger_polarity, unsigned int reset_polarity) override;
  int PDEnableLevelTrig(unsigned int enable) override;
  int PDSetMinimumFrameLength(unsigned int channel, unsigned int length) override;
  int PDSetupTiming(unsigned int channel, unsigned int pretrigger, unsigned int, unsigned int, unsigned int length,
                    unsigned int records, unsigned int window) override;
  int PDSetupCharacterization(unsigned int channel, unsigned int mode, unsigned int a, unsigned int b, unsigned int,
                              unsigned int c, unsigned int frame_length, unsigned int keep, unsigned int trigger_mode,
                              unsigned int aux_mode) override;
  int PDClearHistogram(unsigned int, unsigned int channel) override;
  int PDGetCharacterizationStatus(unsigned int channel, unsigned int* status) override;
  int PDSetupHistogram(unsigned int, unsigned int, unsigned int, unsigned int) override { return 0; }
  int PDReadHistogram(unsigned int*, unsigned int, unsigned int) override { return 0; }
  int SendWrCommand(char* command) override;
  int ReadWrCommandRxBuffer(char* buffer, unsigned int size) override;
  int ClearWrCommandRxBuffer() override;
  int WrReadSpiFlash(unsigned int start, unsigned int n, char* data) override;
  int WrWriteSpiFlash(unsigned int index, char* path) override;
  int WrWriteFileToLM32Mem(unsigned int offset, char* path) override;
  bool RequiresFwqn(const char* operation);

  // ---- Multi-record readout ----
  int GetDataInternal(void** targets, void* headers, void* timestamps, unsigned int target_size,
                      unsigned char bytes_per_sample, unsigned int start_record, unsigned int nof_records,
                      unsigned char channel_mask, unsigned int start_sample, unsigned int nof_samples,
                      unsigned char transfer_mode);
  void* GetPtrData(unsigned int index) override;
  int GetDataFormat() override { return 0; }

protected:
  friend class zyn::OwnRunsOf<ZYN5>;
  // The abort ends the collection, whose end wakes the averaging waits.
  void WakeOwnWaitsNow();
  // The collection's join, the record transfer's stop and the transport's
  // threads, by the close's deadline.
  bool EndOwnRunsBy(const zyn::Deadline& by);
  bool ThreadLeftRunningNow() const { return gen3::ThreadLeftRunning(m_data_transfer.get(), m_hwif, m_mvr.get()); }
  // Ends every run of the device and joins its threads before any part they
  // use goes: the averaging collection first (it drives the streaming),
  // then the long reads and waits on callers' threads, then the record
  // transfer. Idempotent. False while a thread runs on past `by`.
  bool StopEverythingRunning(const zyn::Deadline& by);
  // The first step of each destructor of the family: the stop above, then
  // a thread that runs on past `by` is waited for without end, since all it
  // uses goes next. Only a device deleted directly, not by a close that
  // keeps it, has one.
  void StopEverythingBeforeItGoes(const zyn::Deadline& by);

  // The driver bound under a KRV module type; null for the accepted types
  // without one. known is false for types this class does not accept.
  GenMod_AXIKRVModule* KrvDriverOf(unsigned int type, bool* known);

  int CheckLink();
  int CheckProcessor();
  int ReadModuleMaps();
  int BindNonKrvModules();
  int BindKrvModules();
  void FinishOpen(bool ok);
  int ReadFirmwareInfo(bool ok);

  // The data-path drivers' view of this device.
  class DataPathLink : public ZYN5_DataPathDevice {
  public:
    explicit DataPathLink(ZYN5* device) : m_device(device) {}
    unsigned int GetNofChannels() override { return m_device->m_nof_channels; }
    unsigned int GetNofProcessingChannels() override { return m_device->m_nof_processed; }
    // Channels count from 0 here.
    unsigned int GetPretrigger(unsigned int c) override { return c < kRecordChannels ? m_device->m_pretrigger[c] : 0; }
    unsigned int GetTriggerDelay(unsigned int c) override {
      return c < kRecordChannels ? m_device->m_trigger_delay[c] : 0;
    }
    unsigned int GetSampleSkip(unsigned int c) override { return c < kRecordChannels ? m_device->m_skip_factor[c] : 1; }
    ZYN5_BarrelShifterQuery* BarrelShifter() override;
    PacketGenModule* PacketGenerator() override { return m_device->m_packet_gen.get(); }

  private:
    ZYN5* m_device;
  };

  ProcessorBusLink<ZYN5> m_bus_link{this};
  DataPathLink m_data_path{this};

  std::unique_ptr<ZYN5_SPI> m_spi;
  std::unique_ptr<ZYN5_I2C> m_i2c;
  std::unique_ptr<ZYN5_Register> m_reg;
  std::unique_ptr<ZYN5_MemManager> m_mem_manager;
  std::unique_ptr<ZYN5_PacketGen> m_packet_gen;
  std::unique_ptr<ZYN5_xadc> m_xadc;
  std::unique_ptr<ZYN5_Acquisition> m_acquisition;
  std::unique_ptr<ZYN5_JESD204> m_jesd204[2];
  std::unique_ptr<ZYN5_JESD204PHY> m_jesd204_phy[2];
  std::unique_ptr<ZYN5_TestPattern> m_test_pattern;
  std::unique_ptr<ZYN5_DataTrig> m_data_trig;
  std::unique_ptr<ZYN5_BarrelShifter> m_barrel_shifter;
  std::unique_ptr<ZYN5_GainAndOffset> m_gain_and_offset;
  std::unique_ptr<ZYN5_MicroblazeParams> m_microblaze;
  std::unique_ptr<ZYN5_GeneralIO> m_general_io;
  std::unique_ptr<ZYN5_MTCAIO> m_mtca_io;
  std::unique_ptr<ZYN5_PXIEIO> m_pxie_io;
  std::unique_ptr<ZYN5_Ethernet10G> m_ethernet10g;
  std::unique_ptr<ZYN5_UserLogic1> m_user_logic1;
  std::unique_ptr<ZYN5_UserLogic2> m_user_logic2;
  std::unique_ptr<ZYN5_LevelTrig> m_level_trig;
  std::unique_ptr<ZYN5_SampleSkip> m_sample_skip;
  std::unique_ptr<ZYN5_PreTrig> m_pretrig;
  std::unique_ptr<ZYN5_DBS> m_dbs;
  std::unique_ptr<GenMod_KQPstd3> m_kqp;
  std::unique_ptr<ZYN5_FWTXB> m_fwtxb;
  std::unique_ptr<ZYN5_AxiUartlite> m_uart;
  std::unique_ptr<ZYN5_WhiteRabbit> m_white_rabbit;
  std::unique_ptr<ZYN5_BlockAvg> m_block_avg;
  std::unique_ptr<ZYN5_RDDMA_NVME> m_nvme_dma;
  std::unique_ptr<ZYN5_RDDMA_DRAM> m_dram_dma;
  std::unique_ptr<ZYN5_LongPattern> m_long_pattern;
  std::unique_ptr<ZYN5_MVR> m_mvr;
  std::unique_ptr<ZYN5_RecordSegmenter> m_record_segmenter;
  std::unique_ptr<ZYN5_PDPadding> m_pd_padding;
  std::unique_ptr<ZYN5_FrameGen> m_frame_gen;
  std::unique_ptr<HWMod_HMC7044> m_hmc7044;
  std::unique_ptr<HWMod_AD9517> m_ad9517;
  std::unique_ptr<HWMod_SPIEEPROM> m_mb_eeprom;
  std::unique_ptr<HWMod_I2CEEPROM> m_db_eeprom;
  std::unique_ptr<HWMod_DACxx6x> m_dac[4];
  std::unique_ptr<HWMod_DS25CP104A> m_clock_buffer;
  std::unique_ptr<ZYN5_GPIOExpander> m_gpio_expander;
  std::unique_ptr<HWMod_PAC1720> m_current_monitor[2];
  std::unique_ptr<HWMod_MCP23008> m_port_expander;
  std::unique_ptr<ZYN5_DataSwitch> m_data_switch;
  std::unique_ptr<ZYN5_LMK0482x> m_lmk0482x;
  std::unique_ptr<HWMod_DACx0508> m_dacx0508;
  std::unique_ptr<HWMod_TPS65400> m_tps65400;
  std::unique_ptr<EEBlock_ZYN5> m_ee_zyn5;
  std::unique_ptr<EEBlock_TRIGDEL> m_ee_trigdel;
  std::unique_ptr<EEBlock_BASIC> m_ee_main;
  std::unique_ptr<EEBlock_BASIC> m_ee_daughter;
  std::unique_ptr<EEBlock_ZYNPRCAL> m_ee_prcal;
  std::unique_ptr<EEBlock_ADJBIAS> m_ee_adjbias;
  std::unique_ptr<EEBlock_INPRANGE> m_ee_inprange;
  std::unique_ptr<EEBlock_CALDATE> m_ee_caldate;
  std::unique_ptr<EEBlock_DELAYLIN> m_ee_delaylin;
  std::unique_ptr<EEBlock_ADJBIAS2> m_ee_adjbias2;
  std::unique_ptr<ZYN5_DataTransfer> m_data_transfer;
  // Register access straight through the transport, beside the processor's.
  std::unique_ptr<HWIF_Register> m_transport_reg;
  // Created by the default configuration once the variant is known.
  std::unique_ptr<HWMod_ADC12DJ2700> m_adc12dj2700[2];
  std::unique_ptr<HWMod_AD9689> m_ad9689[2];

  std::vector<uint32_t> m_krv_map;
  std::vector<uint32_t> m_non_krv_map;
  int m_revision[6] = {};
  char m_text16[16] = {};
  char m_board_product_name[16] = {};
  int m_setup_done = 0;
  unsigned int m_firmware_kind = 0;
  unsigned int m_wb_board = 0;
  unsigned char m_eco4710_hardware = 0;
  unsigned char m_internal_10mhz_reference = 0;
  unsigned char m_has_db_eeprom = 0;
  JESD_conf m_jesd_conf[2] = {};
  unsigned int m_nof_channels = 0;
  unsigned int m_parallel_samples[kMaxProcessedChannels] = {};
  unsigned int m_nof_processed = 0;
  unsigned int m_nof_full_rate = 0;
  unsigned int m_nof_low_rate = 0;
  unsigned char m_channel_mask = 0x0F;
  unsigned char m_dram_bypass = 0;
  unsigned int m_mvr_firmware = 0;
  unsigned int m_fwqn_firmware = 0;
  unsigned int m_fwtxb_firmware = 0;
  unsigned int m_grelk_feature = 0;
  unsigned int m_bku_firmware = 0;
  unsigned char m_ext_trig_50ps = 0;
  zyn56::GeneralParameters m_general_parameters;
  void* m_page = nullptr; // the last transfer buffer CollectDataNextPage collected
  // ---- State and helpers of the acquisition paths ----
  class PortLock;
  bool FwtxbOr(const char* message);
  bool DdcOk(unsigned int ddc);
  bool ExponentOk(unsigned int exponent);
  bool ApplyDecimationFormat(unsigned int channel, unsigned int exponent);
  bool ApplyPacketFormat(unsigned int exponent);
  void Trace(const char* format, ...) __attribute__((format(printf, 2, 3)));
  bool RecordSetupFits(unsigned int records, unsigned int samples);
  void Error(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void Warning(const char* format, ...) __attribute__((format(printf, 2, 3)));
  bool TransferRunning() { return m_data_transfer && m_data_transfer->IsRunning(); }
  // Refuses a change of the transport's buffers under the running transfer.
  bool RefuseWhileTransferRuns(const char* operation);
  bool RecordChannelOk(unsigned int channel);
  bool TriggerModuleV33() { return m_data_trig->VersionGreaterOrEqual(3, 3); }
  int OutputBytesPerSample(int64_t& bytes);
  int GetDeviceConfiguration(ZYN5_DataTransfer::DeviceConfiguration& configuration);
  int ValidateAcquisitionChannel(unsigned int channel, const ZYNDataAcquisitionParametersChannel& record);
  ParameterInterface& Parameters();
  std::unique_ptr<ParameterInterface> m_parameter_interface;

  static constexpr unsigned int kRecordChannels = 8;
  unsigned char m_readout_mask = 0;
  unsigned int m_raw_streaming = 0;
  unsigned char m_force_flush_on_record_stop = 0;
  int m_trigger_mode = 1;
  int m_level = 1000;
  int m_level_edge = 1;
  int m_level_reset = 100;
  unsigned int m_level_mask = 1;
  int m_armed = 0;
  unsigned int m_pretrigger[kRecordChannels] = {};
  unsigned int m_trigger_delay[kRecordChannels] = {};
  unsigned int m_record_length[kRecordChannels] = {};
  unsigned int m_nof_records[kRecordChannels] = {};
  unsigned int m_infinite_length[kRecordChannels] = {};
  unsigned int m_infinite_records[kRecordChannels] = {};
  unsigned int m_skip_factor[kRecordChannels] = {1, 1, 1, 1, 1, 1, 1, 1};

  // --- Board identity and EEPROMs ----------------------------------------
public:
  int GetCalibrationInformation(unsigned int id, int* value, char* text) override;
  int ResetMicroblazeHwType();
  int GetHardwareAssemblyPartNumber(char* text) override { return CopyPartNumber(text, m_ee_main->GetHWANum()); }
  int GetHardwareSubassemblyPartNumber(char* text) override { return CopyPartNumber(text, m_ee_main->GetHWSANum()); }
  int GetPCBAssemblyPartNumber(char* text) override { return CopyPartNumber(text, m_ee_main->GetPCBANum()); }
  int GetPCBPartNumber(char* text) override { return CopyPartNumber(text, m_ee_main->GetPCBNum()); }
  int SetUserLED(bool on) { return m_general_io->SetUserLED(on); }

protected:
  static int CopyPartNumber(char* text, const char* number);
  // Steps 3 to 10 of the default configuration: processor status, power
  // monitors, resets, both EEPROMs, which board this is and the sensor and
  // SYSREF set-up that follows from it. The running success flag.
  bool IdentifyBoard();
  // -1: a step failed before the main EEPROM was read; else whether it was.
  int ReadMainEeprom();
  void ResetFwtxbMixer();
  bool ReadBoardDataUsbFirmware(bool main_read);
  bool ReadBoardDataDaughterBoard(bool main_read, bool mismatch);
  bool CheckHardwareGeneration(bool good);
  void EnableBoardSensors();

  // --- Chip bring-up -----------------------------------------------------
public:
  int InitSpiHwModulesZYN5WB();
  int InitSpiHwModulesZYN5DC();
  int SetupAdcClockDelays();
  // Slope compensation and current-sense gain of the first regulators.
  struct RegulatorTrim {
    unsigned int count;
    int slope[4];
    int gain[4];
  };

protected:
  // ADC 1 (index 0) or 2 of the board's variant; null before they exist.
  HWMod_ADC* Adc(unsigned int index);
  bool InitDacxx6x(unsigned int count);
  bool InitAdcs(const unsigned int (&chip_selects)[2]);
  bool InitRevisedClockAndDacs(const unsigned int (&adc_chip_selects)[2]);
  bool InitRegulator(unsigned int address, const RegulatorTrim& trim, bool keep_defaults);

  // --- Clock system --------------------------------------------------------
public:
  int InitializeClockSystemParameters(ZYNClockSystemParameters& p);
  int GetClockSystemParameters(ZYNClockSystemParameters& p);
  int ValidateClockSystemParameters(const ZYNClockSystemParameters& p);
  int SetClockSystemParameters(const ZYNClockSystemParameters& p);
  int GetClockSystemStatus(ZYNClockSystemStatus& s);
  int GetTimestampSyncCount(unsigned int* count) override;
  int GetTimestampValue(unsigned long long* value) override;
  int GetExternalTimestamp(unsigned long long* timestamp, unsigned int* flag, unsigned int* value) override;
  int SetExternalReferenceFrequency(float mhz) override;
  int GetExternalClockReferenceStatus(unsigned int* status) override;
  int SetTargetSampleRate(int mode, double msps) override;
  int SetPll(int a, int b, int c, int d) override;
  int SetEthernetPllFreq(unsigned char preset1, unsigned char preset2) override;
  int InitializeCommPLL();

protected:
  double BaseSampleRate() const;
  void HoldMixerInReset(bool hold);
  // The board's refusals of a valid request; 1 when none applies.
  int ClockBoardCheck(const ZYNClockSystemParameters& p);
  int SetupAdcsAndLinks(bool ok, bool internal);
  int SysrefPulse();
  int SetCommPllChannel(unsigned int channel, unsigned char preset, bool point_to_point);

  ZYNClockSystemParameters m_clock_parameters = {};
  int m_clock_source = 0;
  unsigned int m_clock_ref_out = 0;
  unsigned char m_jesd_resync = 0;

  // --- JESD204 resynchronisation and delays --------------------------------
public:
  int ResynchronizeJESD();
  int SetupTriggerIdelays(float extra_delay);
  int SetADCClockDelay(unsigned int which, float picoseconds) override;

  // --- Module-wide set-up -----------------------------------------------------
public:
  int SetInitialModuleParameters();
  // The data path's reset chain.
  int ResetModules();

  // --- Analog front end ------------------------------------------------------
public:
  int SetGainAndOffset(unsigned char core, int gain, int offset) override;
  int GetGainAndOffset(unsigned char core, int* gain, int* offset) override;
  int HasAdjustableInputRange() override { return 0; }
  int SetVcmDac(float volts);
  int SetClockInputImpedance(unsigned int input, unsigned int impedance) override;
  int SetFrontendRelays(bool on);
  int SetAfeSwitch(unsigned int mode) override;
  int EnableFixedShift(unsigned int channel, unsigned int value) override;
  int SetFixedShiftValue(unsigned int channel, unsigned int value) override;
  int ResetInterleavingIP(unsigned char instance) override;
  int SetInterleavingIPBypassMode(unsigned char instance, unsigned int bypass) override;
  int GetInterleavingIPBypassMode(unsigned char instance, unsigned int* bypass) override;
  int SendIPCommand(unsigned int a, unsigned int b, unsigned int c, unsigned int d, unsigned int* result) override;

protected:
  static constexpr unsigned int kAdcCores = 4;
  bool CheckAdcCore(const char* operation, int line, unsigned int core);
  int m_user_gain[kAdcCores] = {};
  int m_user_offset[kAdcCores] = {};
  int m_bias[2] = {};

  // --- Temperatures, supply voltages and the fan --------------------------
public:
  // Bit 31 fixed speed (bits 0-7) instead of the processor's control, bit 29
  // the controller's configuration bit 0.
  int SetFanControl(unsigned int word) override;
  // 1 once the processor confirmed; 0 on a refusal or without confirmation.
  int DisableMbTempMonitoring(int value);

  // --- Service commands, network settings and the DRAM dump -------------------
public:
  int SetupEthernet(const char* device_ip, const char* host_ip, const char* gateway, const char* netmask) override;
  int SetEthernetDMASpeed(unsigned int speed) override;

protected:
  struct DebugArgs {
    unsigned int a, b, c;
    float f;
    unsigned int *r1, *r2, *r3;
  };
  unsigned int DebugCurrentSamples(unsigned int monitor, unsigned int* out);
  unsigned int DebugVcmVoltages(unsigned int* first, unsigned int* second);
  unsigned int DebugEyeScan(unsigned int phy, unsigned int prescale, unsigned int* folder);
  unsigned int DebugClockDelays(unsigned int adc, unsigned int delay);
  unsigned int DebugAdcClockDelay(unsigned int channel, unsigned int delay, bool super_fine);
  unsigned int DebugDramStatus(unsigned int* r1, unsigned int* r2, unsigned int* r3);
  unsigned int DebugTransferBuffers(unsigned int count, unsigned int* addresses);
  unsigned int DebugFlush(unsigned int channel);
};
