// The ZYN6 device object: the transport, the three processor bus adaptors,
// one driver per firmware module a ZYN6 firmware may hold, the board's two
// quad-core ADCs with their clock chips, the EEPROMs and their blocks, and
// the packet-stream transfer. Open binds the drivers of the modules the
// firmware lists, then brings the board to its default state.
#pragma once

#include "HWModules/HWMod_AD9517.h"
#include "HWModules/HWMod_DACx0508.h"
#include "HWModules/HWMod_DS25CP104A.h"
#include "HWModules/HWMod_EV10AQ190.h"
#include "HWModules/HWMod_LMK04821.h"
#include "HWModules/HWMod_MCP23008.h"
#include "HWModules/HWMod_PAC1720.h"
#include "HWModules/HWMod_PMBus.h"
#include "ZYN.h"
#include "ZYN6Modules/ZYN6_ADCInterface.h"
#include "ZYN6Modules/ZYN6_AFERelayControl.h"
#include "ZYN6Modules/ZYN6_Acquisition.h"
#include "ZYN6Modules/ZYN6_BarrelShifter.h"
#include "ZYN6Modules/ZYN6_DataTrig.h"
#include "ZYN6Modules/ZYN6_GainAndOffset.h"
#include "ZYN6Modules/ZYN6_MemManager.h"
#include "ZYN6Modules/ZYN6_MicroblazeParams.h"
#include "ZYN6Modules/ZYN6_PacketGen.h"
#include "ZYN6Modules/ZYN6_PreTrig.h"
#include "ZYN6Modules/ZYN6_SampleSkip.h"
#include "ZYN6Modules/ZYN6_TestPattern.h"
#include "ZYN6Modules/ZYN6_UserLogic.h"
#include "ZYN6Modules/ZYN6_xadc.h"
#include "eeprom/EEBlock_Bias.h"
#include "eeprom/EEBlock_ChannelClock.h"
#include "eeprom/EEBlock_GainRange.h"
#include "eeprom/EEBlock_Identity.h"
#include "eeprom/EEBlock_Model.h"
#include "eeprom/HWMod_I2CEEPROM.h"
#include "eeprom/HWMod_SPIEEPROM.h"
#include "hwif/HWIF.h"
#include "transfer/Gen3_DataTransfer.h"
#include "zyn56/ZYN56_Eeprom.h"
#include "zyn56/ZYN56_Open.h"
#include "zyn56/modules/ZYN56_BackplaneIO.h"
#include "zyn56/modules/ZYN56_DBS.h"
#include "zyn56/modules/ZYN56_DataPathDevice.h"
#include "zyn56/modules/ZYN56_GeneralIO.h"
#include "zyn56/modules/ZYN56_LevelTrig.h"
#include "zyn56/modules/ZYN56_RecordPath.h"
#include "zyn6/ZYN6_BusAdaptors.h"
#include "json/ParameterInterface.h"

#include <cstdint>
#include <memory>
#include <vector>

using ZYN6_DataTransfer = Gen3_DataTransfer<ZYN6_StartPacket, ZYN6_ContinuePacket, ZYN6_FlushPacket>;

class ZYN6 : public ZYN, public zyn::OwnRunsOf<ZYN6> {
public:
  static constexpr unsigned int kProductId = 38;
  static constexpr unsigned int kFifoDrainWords = 64;
  // Channel state is kept for eight channels; the gain and offset cores are 1 to 8.
  static constexpr unsigned int kMaxChannels = 8;
  static constexpr unsigned int kMaxCores = 8;
  static constexpr unsigned int kUsb3TransferUnitBytes = 9216;
  static constexpr unsigned int kTransferUnitBytes = 4608;
  static constexpr unsigned int kDefaultTransferBuffers = 2;
  static constexpr unsigned int kDefaultTransferBufferBytes = 0x90000;
  static constexpr unsigned int kCalibrationRounds = 50;
  static constexpr unsigned int kCalibrationRoundMs = 100;

  // The transport may be null; the device owns it.
  explicit ZYN6(HWIF* transport);
  ~ZYN6() override;

#include "zyn56/ZYN56_DeviceOverrides.def"
  int GetZYNType() override { return 6; }
  int GetNofProcessingChannels() override { return int(m_nof_channels); }
  int IsAlive() override { return m_microblaze->GetMCUStatus(nullptr, nullptr); }
  using ZYN::SendProcessorCommand;
  // Result form: *word goes out as the third argument, the result comes back in it.
  int SendProcessorCommand(unsigned int command, unsigned int a, unsigned int b, unsigned int* word);
  int SetGainAndOffset(unsigned char flags, int gain, int offset) override;
  int GetGainAndOffset(unsigned char flags, int* gain, int* offset) override;
  int HasAdjustableInputRange() override;
  int SetOffsetCompensationDAC(unsigned int channel, unsigned int code) override;
  int SetInputRange(unsigned int channel, float mvpp, float* result) override;
  int GetInputRange(unsigned int channel, float* range) override;
  int SetInputImpedance(unsigned int channel, unsigned int mode) override;
  int SetTimestampSyncSeed(unsigned long seed) override;
  int GetInputImpedance(unsigned int channel, unsigned int* mode) override;
  int FlushData(int mode);
  // One channel's step of SetTriggerMode; the parameter interface's too.
  int SetTriggerMode(unsigned int channel, int mode);
  int GetTriggerMode(unsigned int channel, int& mode);
  bool ValidateTriggerMode(unsigned int channel, int mode);
  bool ValidateTriggerEdge(int mode, unsigned int edge);
  // SD-card backup of the circular record buffers.
  int SDCardInit() override;
  int SDCardIsInserted(int* inserted) override;
  int SDCardGetNofSectors() override;
  int SDCardCheckErased();
  int SDCardErase(unsigned int first, unsigned int last) override;
  int SDCardRead(unsigned int* buffer, unsigned int first, unsigned int count) override;
  int SDCardWriterStatus(unsigned int* status) override;
  int SDCardBackupResetWriterProcess() override;
  int SDCardBackupWriteSettings(const unsigned int* words, unsigned int bytes, unsigned int sector);
  int SDCardBackupWriteConfiguration();
  int SDCardBackupGetConfiguration(SDCardConfiguration* config) override;
  int SDCardBackupSetAdditionalData(unsigned int value) override;
  int SDCardBackupEnable(int enable) override;
  int SDCardBackupArm();
  int SDCardBackupDisarm();
  int SDCardBackupStartBGProcess();
  int SDCardBackupGetStatus(unsigned int* status) override;
  int SDCardBackupGetProgress(unsigned int* percent) override;
  int SDCardBackupGetData(void** target_buffers, void* target_headers, unsigned int target_buffer_size,
                          unsigned char target_bytes_per_sample, unsigned int start_record_number,
                          unsigned int number_of_records, unsigned char channel_mask, unsigned int start_sample,
                          unsigned int nof_samples) override;
  int EnableLevelTriggerLogicOr(int channel, int enable) override;
  int SetupDBS(unsigned char instance, unsigned int bypass, int target, int lower, int upper) override;
  // 24 with the state of both PLLs, -9 when a read failed.
  int GetClockSystemStatus(ZYNClockSystemStatus& status);
  int GetHardwareAssemblyPartNumber(char* text) override { return zyn56::CopyPartNumber(text, m_ee_main->GetHWANum()); }
  int GetHardwareSubassemblyPartNumber(char* text) override {
    return zyn56::CopyPartNumber(text, m_ee_main->GetHWSANum());
  }
  int GetPCBAssemblyPartNumber(char* text) override { return zyn56::CopyPartNumber(text, m_ee_main->GetPCBANum()); }
  int GetPCBPartNumber(char* text) override { return zyn56::CopyPartNumber(text, m_ee_main->GetPCBNum()); }
  int GetStreamOverflowInternal(unsigned int* overflow);
  // ---- Parameter interface ----
  // A positive offset delays the record after the trigger, a negative one
  // starts it that many samples before. 0 when valid, else -1 (logged).
  int ValidateHorizontalOffset(unsigned int channel, int64_t offset);
  // 0, -1 for an invalid offset, -9 when the modules refuse it.
  int SetHorizontalOffset(unsigned int channel, int64_t offset);

  int InitializeDataAcquisitionParameters(ZYNDataAcquisitionParameters& set);
  int ValidateDataAcquisitionParameters(const ZYNDataAcquisitionParameters& set);
  int SetDataAcquisitionParameters(const ZYNDataAcquisitionParameters& set);
  int GetDataAcquisitionParameters(ZYNDataAcquisitionParameters& set);
  int InitializeDataTransferParameters(ZYNDataTransferParameters& set);
  int ValidateDataTransferParameters(const ZYNDataTransferParameters& set);
  int SetDataTransferParameters(const ZYNDataTransferParameters& set);
  int GetDataTransferParameters(ZYNDataTransferParameters& set);
  int ValidateDataReadoutParameters(const ZYNDataReadoutParameters& set);
  int SetDataReadoutParameters(const ZYNDataReadoutParameters& set);

  // ---- Multi-record readout ----
  // target_size counts samples per channel; start_sample is only logged.
  int GetDataInternal(void** targets, void* headers, void* timestamps, unsigned int target_size,
                      unsigned char bytes_per_sample, unsigned int start_record, unsigned int nof_records,
                      unsigned char channel_mask, unsigned int start_sample, unsigned int nof_samples,
                      unsigned char transfer_mode);
  // Board 0 the main board, 1 the daughter board: whether its options text holds option.
  bool HasBoardOption(const char* option, unsigned int board) const;
  // A user channel's physical channel (1 to 8) and calibration index.
  int CalculatePhysicalChannelNumber(unsigned int channel, unsigned int* physical, unsigned int* index);

  int ConfigureDeviceDefault();
  // reload: fill the caches from the boards first.
  int ParseEEPROM(bool reload);
  int InitEEPROMCacheFast();
  int GetBaseSampleRate(long* rate);
  int SetDesiredSampleRate(double rate);
  int UploadADCCalibration();
  int LogEmbededMonitor();

  // Daisy chain: the trigger module's chain operations, the pretrigger a
  // chain position needs and the common time base of the chained records.
  int DaisyChainSetMode(unsigned int mode) override;
  int DaisyChainEnable(unsigned int enable) override;
  int DaisyChainReset() override;
  int DaisyChainSetupLevelTrigger(unsigned int channel, int level, int hysteresis, unsigned int edge) override;
  int DaisyChainSetupOutput(unsigned int first, unsigned int third, unsigned int pulse_length) override;
  int DaisyChainSetOutputState(unsigned int state) override;
  int DaisyChainEnableOutput(unsigned int enable) override;
  int DaisyChainGetInputState(unsigned int* state) override;
  int DaisyChainGetStatus(unsigned int* status) override;
  int DaisyChainSetTriggerSource(unsigned int mode) override;
  int DaisyChainGetNofPretriggerSamples(int position, long sample_rate, int* samples) override;
  int DaisyChainGetTriggerInformation(unsigned int source, unsigned int edge, int level, unsigned int channel,
                                      unsigned int start_record, unsigned int nof_records, unsigned int record_length,
                                      ZYNDaisyChainDeviceInformation* devices, unsigned int nof_devices,
                                      ZYNDaisyChainTriggerInformation* information) override;
  // The backup holds its records from the first on, so there is no start record.
  int SDCardBackupDaisyChainGetTriggerInformation(unsigned int source, unsigned int edge, int level,
                                                  unsigned int channel, unsigned int nof_records,
                                                  unsigned int record_length, ZYNDaisyChainDeviceInformation* devices,
                                                  unsigned int nof_devices,
                                                  ZYNDaisyChainTriggerInformation* information) override;

  // For the adaptors: the processor's state after a block write.
  int CheckBusPendingCommand(unsigned int* status) { return m_microblaze->CheckPendingCommand(status); }
  mutex_recursive* BusLock() { return nullptr; }

  // ---- Identity, interface and transport queries ----
  int GetConManSPIVersion(unsigned int* major, unsigned int* minor) override {
    return m_hwif && m_hwif->HasConManSPI() ? m_hwif->GetConManSPIVersion(major, minor) : 0;
  }
  int HasConManSPIFeature(char const* feature) override { return m_hwif ? m_hwif->HasConManSPIFeature(feature) : 0; }
  int GetDeviceSNConManSPI(char* serial) override { return m_hwif ? m_hwif->GetDeviceSNConManSPI(serial) : 0; }
  static constexpr unsigned int kBlinkCycles = 5;
  static constexpr unsigned int kBlinkHalfPeriodMs = 300;

protected:
  friend class zyn::OwnRunsOf<ZYN6>;
  // The record waits end at the transfer's stop.
  void WakeOwnWaitsNow() {}
  // The record transfer's stop and its thread's join, then the transport's
  // threads, by the close's deadline.
  bool EndOwnRunsBy(const zyn::Deadline& by);
  bool ThreadLeftRunningNow() const { return gen3::ThreadLeftRunning(m_data_transfer.get(), m_hwif); }
  // The driver bound under a KRV module type; null for the accepted types
  // without one. known is false for types this class does not accept.
  GenMod_AXIKRVModule* KrvDriverOf(unsigned int type, bool* known);
  int CheckLink();
  int BindNonKrvModules();
  int BindKrvModules();
  int ReadFirmwareInfo();
  void HandLayoutToDrivers();
  bool ChannelInRange(unsigned int channel, const char* function, int line);
  bool ImpedanceChannelInRange(unsigned int channel);
  // The TRIG (2) and SYNC (3) connectors; any other port is logged.
  bool GpioPortOk(unsigned int port);
  // Runs operation under the transfer lock while records stream, else
  // unlocked; a lock that cannot be had (held too long, or by this thread)
  // fails rather than racing the thread.
  template <class Operation>
  int UnderTransferLock(Operation operation) {
    return gen3::UnderTransferLock(m_data_transfer.get(), operation);
  }
  bool TransferRunning();
  // Physical channels 1-4 are on the first DAC, 5-8 on the second.
  HWMod_DACx0508* FrontEndDac(unsigned int physical);
  static unsigned int BiasOutput(unsigned int physical);
  static unsigned int OffsetOutput(unsigned int physical);
  // The general I/O, clock-chip and crosspoint steps of one source.
  bool RouteClockSource(int source);
  // LVDS calibration under the ADCs' test pattern, then the snapshot checks.
  bool AlignAdcData();
  // The circular buffer's slot and per-record sizes for a set-up, and the
  // post-trigger length; false, logged, when they do not fit.
  bool CircularSlotSizes(unsigned int records, unsigned int samples, unsigned int chunk, uint64_t* slot_bytes,
                         uint64_t* buffer_bytes, uint32_t* record_length);
  void UnknownTriggerSource(int mode);
  // The SD-card arm and disarm steps of ArmTrigger and DisarmTrigger.
  bool SDCardArmSteps();
  bool SDCardDisarmSteps(bool acquired_all);
  // Command with a reply word that carries an error code: fails when the
  // command fails or the reply is not 0.
  bool SDCardCommand(unsigned int command, unsigned int a, unsigned int b, unsigned int* word);
  // The multi-port reader's address range in reader words; false, logged,
  // when the last address lies before the first.
  bool SDCardAddressRange(const char* function, uint64_t* words);
  bool SDCardFeature(const char* message);
  int MaxCountFromMemory(const char* function, unsigned int argument, unsigned int* out);
  // Where the records of a daisy-chain computation come from.
  enum class RecordSource { Dram, SDCardBackup };
  int DaisyChainTriggerInformation(RecordSource from, unsigned int source, unsigned int edge, int level,
                                   unsigned int channel, unsigned int start_record, unsigned int nof_records,
                                   unsigned int record_length, const ZYNDaisyChainDeviceInformation* devices,
                                   unsigned int nof_devices, ZYNDaisyChainTriggerInformation* information);
  // One channel's records with their headers, record_length samples each.
  int ReadChainRecords(RecordSource from, unsigned int channel, unsigned int start_record, unsigned int nof_records,
                       unsigned int record_length, int16_t* data, ZYNRecordHeader* headers);
  // The pretrigger of a chain position at a rate; positions and rates come
  // from callers in 64 bits.
  int ChainPretriggerSamples(int64_t position, int64_t sample_rate, int* samples);
  // The level crossing around the trigger of one record: the whole 25-ps
  // units from the trigger to it and the fraction beyond.
  int InterpolateLevelTrigger(const int16_t* samples, uint32_t count, unsigned int edge, int level,
                              int64_t record_start, int64_t period, int64_t* interp, double* ext);

  ParameterInterface& Parameters();
  int ValidateAcquisitionChannel(unsigned int channel, const ZYNDataAcquisitionParametersChannel& record);
  int GetDeviceConfiguration(ZYN6_DataTransfer::DeviceConfiguration& configuration);
  // The global arm and data gate with the internal trigger's synchronisation
  // where the trigger module has it; false at the first refusal.
  bool ArmAcquisition(bool on);

  class DataPathLink : public ZYN6_DataPathDevice {
  public:
    explicit DataPathLink(ZYN6* device) : m_device(device) {}
    PacketGenModule* PacketGenerator() override { return m_device->m_packet_gen.get(); }

  private:
    ZYN6* m_device;
  };

  ProcessorBusLink<ZYN6> m_bus_link{this};
  DataPathLink m_data_path{this};

  std::unique_ptr<ZYN6_SPI> m_spi;
  std::unique_ptr<ZYN6_I2C> m_i2c;
  std::unique_ptr<ZYN6_Register> m_reg;
  std::unique_ptr<ZYN6_MemManager> m_mem_manager;
  std::unique_ptr<ZYN6_PacketGen> m_packet_gen;
  std::unique_ptr<ZYN6_xadc> m_xadc;
  std::unique_ptr<ZYN6_Acquisition> m_acquisition;
  std::unique_ptr<ZYN6_TestPattern> m_test_pattern;
  std::unique_ptr<ZYN6_DataTrig> m_data_trig;
  std::unique_ptr<ZYN6_BarrelShifter> m_barrel_shifter;
  std::unique_ptr<ZYN6_GainAndOffset> m_gain_and_offset;
  std::unique_ptr<ZYN6_MicroblazeParams> m_microblaze;
  std::unique_ptr<ZYN6_GeneralIO> m_general_io;
  std::unique_ptr<ZYN6_MTCAIO> m_mtca_io;
  std::unique_ptr<ZYN6_PXIEIO> m_pxie_io;
  std::unique_ptr<ZYN6_UserLogic1> m_user_logic1;
  std::unique_ptr<ZYN6_UserLogic2> m_user_logic2;
  std::unique_ptr<ZYN6_LevelTrig> m_level_trig;
  std::unique_ptr<ZYN6_SampleSkip> m_sample_skip;
  std::unique_ptr<ZYN6_PreTrig> m_pretrig;
  std::unique_ptr<ZYN6_ADCInterface> m_adc_interface;
  std::unique_ptr<ZYN6_MultiPortReader> m_multi_port_reader;
  std::unique_ptr<ZYN6_DBS> m_dbs;
  std::unique_ptr<HWMod_LMK04821_ZYN6> m_lmk;
  std::unique_ptr<HWMod_AD9517> m_ad9517;
  std::unique_ptr<HWMod_EV10AQ190> m_adc[2];
  std::unique_ptr<HWMod_SPIEEPROM> m_mb_eeprom;
  std::unique_ptr<HWMod_I2CEEPROM> m_db_eeprom;
  std::unique_ptr<HWMod_DACx0508> m_dac[3];
  std::unique_ptr<HWMod_DS25CP104A> m_clock_buffer;
  std::unique_ptr<HWMod_PAC1720> m_current_monitor[2];
  std::unique_ptr<HWMod_PMBus> m_power_module;
  std::unique_ptr<HWMod_MCP23008> m_port_expander;
  std::unique_ptr<EEBlock_ZYN6> m_ee_zyn6;
  std::unique_ptr<EEBlock_DCAFECAL> m_ee_dcafecal;
  std::unique_ptr<EEBlock_TRIGDEL> m_ee_trigdel;
  std::unique_ptr<EEBlock_BASIC> m_ee_main;
  std::unique_ptr<EEBlock_BASIC> m_ee_daughter;
  std::unique_ptr<EEBlock_GAINOFFS> m_ee_gainoffs;
  std::unique_ptr<EEBlock_ADJBIAS> m_ee_adjbias;
  std::unique_ptr<EEBlock_INPRANG2> m_ee_inprang2;
  std::unique_ptr<EEBlock_CALDATE> m_ee_caldate;
  std::unique_ptr<ZYN6_DataTransfer> m_data_transfer;
  std::unique_ptr<ParameterInterface> m_parameter_interface;
  // Created by the default configuration once the board variant is known.
  std::unique_ptr<ZYN6_AFERelayControl> m_relay_control;

  std::vector<uint32_t> m_krv_map;
  std::vector<uint32_t> m_non_krv_map;
  int m_revision[6] = {};
  char m_text16[16] = {};
  char m_board_product_name[16] = "ZYN6";
  int m_setup_done = 0;
  unsigned int m_firmware_kind = 0;
  unsigned int m_nof_channels = 0;
  unsigned int m_parallel_samples = 0;
  unsigned int m_subchannel_factor = 1;
  unsigned int m_transfer_unit_bytes = kTransferUnitBytes;
  int m_user_gain[kMaxCores] = {1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024};
  int m_user_offset[kMaxCores] = {};
  int m_range_gain[kMaxCores] = {1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024};
  int m_bias[kMaxChannels] = {};
  float m_input_range[kMaxChannels] = {5000, 5000, 5000, 5000, 5000, 5000, 5000, 5000};
  unsigned int m_impedance_mode[kMaxChannels] = {1, 1, 1, 1, 1, 1, 1, 1};
  int m_clock_source = 0;
  double m_sample_rate = 0;
  zyn56::GeneralParameters m_general_parameters;
  unsigned char m_channel_mask = 0xFF;
  // Channels the last acquisition set records on (all until one is set).
  unsigned char m_acquisition_channels = 0xFF;
  int m_circular_mode = 0;
  int m_armed = 0;
  int m_trigger_mode = 1;
  unsigned int m_requested_record_length = 0;
  unsigned int m_record_offset = 0;
  void* m_page = nullptr; // the last transfer buffer CollectDataNextPage collected
  unsigned int m_pretrigger[kMaxChannels] = {};
  unsigned int m_trigger_delay[kMaxChannels] = {};
  // SD-card backup state: lives only in this object, so a new object
  // initialises and erases the card again.
  struct SDCardRange {
    uint32_t first;
    uint32_t count;
  };
  uint8_t m_sdcard_initialized = 0;
  bool m_sdcard_backup_enabled = false;
  uint32_t m_sdcard_additional_data = 0xFFFFFFFF;
  std::vector<SDCardRange> m_sdcard_erased;
  // The classic level trigger's last settings, programmed into every detector.
  int m_level = 1000;
  int m_level_edge = 1;
  int m_level_reset = 100;
  unsigned int m_level_mask = 1;
  unsigned int m_skip_factor[kMaxChannels] = {1, 1, 1, 1, 1, 1, 1, 1};
  // Bit n - 1: MLVDS line n drives, as the trigger outputs left it.
  unsigned char m_mlvds_direction = 0;

protected:
  struct DebugArgs {
    unsigned int a, b, c;
    float f;
    unsigned int *r1, *r2, *r3;
  };
  // ADC 1 or 2; null for another number.
  HWMod_EV10AQ190* DebugAdc(unsigned int number);
};
