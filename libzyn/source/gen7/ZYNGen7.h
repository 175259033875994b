// The Gen7 device object: the transport, the three bus adaptors through
// which every driver reaches the board's processor, one driver object per
// firmware module a Gen7 firmware may hold, the board's chip and EEPROM
// drivers, the calibration readers and the data transfer. Open asks the
// processor for the module maps and binds the drivers of the modules the
// firmware has; the products derive from it and bring the board up.
#pragma once

#include "GenericModules/GenMod_Acquisition.h"
#include "gen7/ZYNGen7_MemManager.h"
#include "gen7/ZYNGen7_PacketGen.h"
#include "Gen7Modules/ZYNGen7_BarrelShifter.h"
#include "Gen7Modules/ZYNGen7_DBSStd3.h"
#include "Gen7Modules/ZYNGen7_DataTrig.h"
#include "Gen7Modules/ZYNGen7_Decimation.h"
#include "GenericModules/GenMod_KQPstd3.h"
#include "Gen7Modules/ZYNGen7_Mixer.h"
#include "GenericModules/GenMod_GainAndOffset.h"
#include "Gen7Modules/ZYNGen7_LevelTrig.h"
#include "Gen7Modules/ZYNGen7_MVR.h"
#include "Gen7Modules/ZYNGen7_Modules.h"
#include "GenericModules/GenMod_PreTrig.h"
#include "GenericModules/GenMod_SampleSkip.h"
#include "GenericModules/GenMod_TestPattern.h"
#include "GenericModules/GenMod_UserLogic.h"
#include "Gen7Modules/ZYNGen7_EV12AS350.h"
#include "Gen7Modules/ZYNGen7_Ethernet10G.h"
#include "Gen7Modules/ZYNGen7_EyeScanGTX.h"
#include "Gen7Modules/ZYNGen7_GeneralIO.h"
#include "Gen7Modules/ZYNGen7_JESD204.h"
#include "Gen7Modules/ZYNGen7_MicroblazeParams.h"
#include "Gen7Modules/ZYNGen7_PLL_LMX2592.h"
#include "Gen7Modules/ZYNGen7_xadc.h"
#include "HWModules/HWMod_AD9517.h"
#include "HWModules/HWMod_AD9680.h"
#include "HWModules/HWMod_LMK04821.h"
#include "ZYN.h"
#include "eeprom/HWMod_I2CEEPROM.h"
#include "eeprom/HWMod_SPIEEPROM.h"
#include "json/ParameterInterface.h"
#include "gen7/ZYNGen7_BusAdaptors.h"
#include "gen7/ZYNGen7_EECalibration.h"
#include "transfer/Gen3_DataTransfer.h"
#include "transfer/Gen7_StreamingParser.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>


using ZYNGen7_DataTransfer = Gen3_DataTransfer<ZYN21_StartPacket, ZYN21_ContinuePacket, ZYN21_FlushPacket>;

class ZYNGen7 : public ZYN, public zyn::OwnRunsOf<ZYNGen7> {
public:
  // The general parameters Open(int*) takes from the control unit's list.
  enum GeneralParameterId {
    kLinkTrainingAttempts = 1,
    kLinkReconnectTimeoutMs = 2,
    kFpgaResetDelayMs = 3,
    kNofTransferBuffers = 4,
    kTransferBufferSize = 5,
  };
  static constexpr unsigned int kFifoDrainWords = 64;
  static constexpr unsigned int kMapSizeRetries = 10;

  // The transport may be null; the device owns it.
  explicit ZYNGen7(HWIF* transport);
  ~ZYNGen7() override;
  // The memory manager's flushes shorten its timeout.
  ZYNGen7_PacketGen* PacketGenerator() { return m_packet_gen.get(); }

  int Open() override;
  int Open(int* general_parameters) override;
  int Close() override;
  int GetSetupStatus() override { return m_opened; }
  int IsStartedOK() override { return m_opened; }
  using ZYN::SendProcessorCommand;
  int SendProcessorCommand(unsigned int command, unsigned int a, unsigned int b, unsigned int c) override;
  // Reply form: *word goes out as the third data word, the reply comes back
  // into it.
  int SendProcessorCommand(unsigned int command, unsigned int a, unsigned int b, unsigned int* word);
  // Serialises the processor's commands: a command, or a block transfer of
  // several, from one thread at a time (the averaging thread runs beside
  // API calls). Recursive: an operation may be made of commands.
  mutex_recursive& ProcessorLock() { return m_processor_lock; }
  int CheckBusPendingCommand(unsigned int* status);
  mutex_recursive* BusLock() { return &m_processor_lock; }
  int GetPCIeLinkWidth() override;
  int GetPCIeLinkRate() override;
  int MeasureSupplyVoltage(unsigned int source, float* value) override;

  // Trigger operations.
  int SetTriggerMode(int mode) override;
  int SetChannelTriggerMode(unsigned int channel, int mode) override;
  int GetTriggerMode() override { return m_trigger_mode; }
  int GetTriggerMode(unsigned int channel, int& mode);
  int ValidateTriggerMode(unsigned int channel, int mode);
  int ValidateTriggerEdge(unsigned int channel, unsigned int edge);
  int SetAuxTriggerMode(int mode) override;
  int SetTriggerEdge(unsigned int trigger, unsigned int edge) override;
  int GetTriggerEdge(unsigned int trigger, unsigned int* edge) override;
  int SetExternTrigEdge(unsigned int edge) override;
  int SetSTARBTrigEdge(unsigned int edge) override;
  int GetExternTrigEdge(unsigned int* edge) override;
  int SetLvlTrigLevel(int level) override;
  int SetLvlTrigEdge(int edge) override;
  int SetTrigLevelResetValue(int value) override;
  int SetLvlTrigChannel(int mask) override;
  int SetupLevelTrigger(int const* level, int const* edge, int const* reset, unsigned int mask,
                        unsigned int individual) override;
  int SetChannelLevelTriggerMask(unsigned int channel, unsigned int mask) override;
  int GetLvlTrigLevel() override;
  int GetLvlTrigEdge() override;
  int GetLvlTrigChannel() override;
  int SWTrig() override;
  int SetSWTrigValue(float value) override;
  int WriteTrig(int value) override;
  int SetInternalTriggerPeriod(unsigned int period) override;
  int SetInternalTriggerHighLow(unsigned int high, unsigned int low) override;
  int SetPreTrigSamples(unsigned int samples) override;
  int SetChannelPretrigger(unsigned int channel, unsigned int samples) override;
  int SetTriggerDelay(unsigned int delay) override;
  int SetChannelTriggerDelay(unsigned int channel, unsigned int delay) override;
  int SetTriggerHoldOffSamples(unsigned int samples) override;
  int SetExternalTriggerDelay(unsigned char delay) override;
  int SetupTriggerBlocking(unsigned int mode, unsigned int source, unsigned long window, unsigned int count) override;
  int ArmTriggerBlocking() override;
  int DisarmTriggerBlocking() override;
  int GetTriggerBlockingGateCount() override;
  int SetupTimestampSync(unsigned int mode, unsigned int source) override;
  int ArmTimestampSync() override;
  int DisarmTimestampSync() override;
  int GetTimestampSyncState(unsigned int* state) override;
  int ResetTimestamp() override;
  int GetTimestampValue(unsigned long long* value) override;
  int SetupFrameSync(unsigned int length, unsigned int a, unsigned int b) override;
  int EnableFrameSync(unsigned int enable) override;
  int ArmTrigger() override;
  int DisarmTrigger() override;
  int GetAcquiredAll() override;

  // GPIO and backplane I/O.
  int WriteGPIOPort(unsigned int port, unsigned int data, unsigned int mask) override;
  int ReadGPIOPort(unsigned int port, unsigned int* value) override;
  int WriteGPIO(unsigned int data, unsigned int mask) override;
  int ReadGPIO() override;
  int SetDirectionGPIO(unsigned int direction, unsigned int mask) override;
  int SetDirectionGPIOPort(unsigned int port, unsigned int direction, unsigned int mask) override;
  int EnableGPIOPort(unsigned int port, unsigned int enable) override;
  int EnableGPIOSupplyOutput(unsigned int enable) override;
  int HasGPIOHardware() override;
  int SetDirectionMLVDS(unsigned char direction) override;
  int SetTriggerMaskMLVDS(unsigned char mask) override;
  int SetTriggerMaskPXI(unsigned char mask) override;
  int SetDirectionPXI(unsigned char direction) override;
  int SetPointToPointPll(unsigned short r, unsigned char spare1, unsigned char a, unsigned short b, unsigned char c,
                         unsigned char d, unsigned char divider, unsigned char spare2) override;
  int SetPointToPointPllFreq(unsigned char preset) override;
  int SetClockInputImpedance(unsigned int input, unsigned int value) override;
  int SetTriggerInputImpedance(unsigned int input, unsigned int value) override;
  int GetTriggerInputImpedance(unsigned int input, unsigned int* value) override;
  int IsMTCADevice() override { return IsMtcaBoard() ? 1 : 0; }

  // Signal path.
  int SetSampleSkip(unsigned int factor) override;
  int SetChannelSampleSkip(unsigned int channel, unsigned int factor) override;
  int SetSampleSkipSyncMode(int mode) override;
  int ForceResynchronizationSampleSkip() override;
  int GetSampleSkip() override;
  int SetSampleDecimation(unsigned int exponent) override;
  int SetChannelDecimation(unsigned int pair, unsigned int exponent) override;
  int SetMixerFrequency(unsigned int iq, double frequency) override;
  int SetMixerPhase(unsigned int iq, double phase) override;
  int ForceResynchronizationSDR() override;
  int SetEqualizerSDR(unsigned int channel, float* first, float* second, unsigned int mode) override;
  int SendIPCommand(unsigned int ip, unsigned int command, unsigned int a, unsigned int b,
                    unsigned int* out) override;
  int ResetInterleavingIP(unsigned char instance) override;
  int InterleavingIPTemperatureAutoUpdate(unsigned int enable) override;
  int HasAdjustableInputRange() override;
  int SetInputRange(unsigned int channel, float target, float* result) override;
  int GetInputRange(unsigned int channel, float* result) override;
  int SetAttenuators(unsigned int channel, unsigned int setting) override;
  ZYNGen7_ZYNATTIO& FrontEnd() { return *m_zynattio; }
  int SetTestPatternMode(int mode) override;
  int SetupTestPatternPulseGenerator(unsigned int channel, int baseline, int amplitude, unsigned int period,
                                     unsigned int width, unsigned int pulses, unsigned int bursts,
                                     unsigned int burst_period, unsigned int mode) override;
  int EnableTestPatternPulseGenerator(unsigned int channel, unsigned int enable) override;
  int SetupTestPatternPulseGeneratorPRBS(unsigned int channel, unsigned int prbs, unsigned int seed, int offset,
                                         unsigned int scale_bits) override;
  int EnableTestPatternPulseGeneratorOutput(unsigned int enable) override;
  int WriteUserRegister(int target, unsigned int address, unsigned int mask, unsigned int data,
                        unsigned int* out) override;
  int ReadUserRegister(int target, unsigned int address, unsigned int* out) override;
  int WriteBlockUserRegister(int target, unsigned int address, unsigned int* data, unsigned int num_bytes,
                             unsigned int options) override;
  int ReadBlockUserRegister(int target, unsigned int address, unsigned int* data, unsigned int num_bytes,
                            unsigned int options) override;
  int BypassUserLogic(unsigned int target, unsigned int bypass) override;
  int EnableUseOfUserHeaders(unsigned int mode, unsigned int id) override;
  int PDArmPadding();
  int PDDisarmPadding();
  int SetDataFormat(unsigned int format) override;
  int SetDesiredSampleRate(double rate);
  int GetSampleRate(int mode, double* out) override;

  // Identification, transport and service.
  int GetProductID() override;
  int GetProductFamily(unsigned int* family) override;
  // The firmware-option flags; -1 for a name the device does not know.
  int HasFeature(char const* name) override;
  int* GetRevision() override;
  int GetNofFPGAs() override { return 1; }
  int GetOutputWidth() override { return 16; }
  int GetNofBytesPerSample(unsigned int* bytes) override;
  int HasAdjustableBias() override { return 1; }
  int HasTrigHardware(unsigned int n) override { return n == 1; }
  int HasTrigoutHardware(unsigned int n) override { return n == 1; }
  int HasVariableTrigThreshold(unsigned int n) override { return n == 1; }
  int IsAlive() override;
  int ReadRegister(unsigned int address) override;
  int IsUSBDevice() override;
  int IsUSB3Device() override;
  int IsPCIeDevice() override;
  int IsEthernetDevice() override;
  int IsVirtualDevice() override;
  int IsPCIeLiteDevice() override;
  int GetUSBAddress() override;
  int GetPCIeAddress() override;
  int GetEthernetAddress() override;
  int GetSamplesPerPage() override;
  int ResetDevice(int level) override;
  int SetEthernetDMASpeed(unsigned int speed) override;
  int USBLinkupTest(unsigned int rounds) override;
  int MemoryDump(unsigned int first, unsigned int last, unsigned char* buffer, unsigned int* bytes_out,
                 unsigned int options) override;
  int GetWriteCount(unsigned int* count) override;
  int GetWriteCountMax(unsigned int* count) override;
  int ResetWriteCountMax() override;
  int GetStatus(ZYNStatusId id, void* out) override;
  int DebugCmd(unsigned int command, unsigned int a, unsigned int b, unsigned int c, float x, unsigned int* out1,
               unsigned int* out2, unsigned int* out3) override;
  int Blink() override;
  int GetFPGApart(unsigned int fpga, char* part) override;
  int GetFPGATempGrade(unsigned int fpga, char* grade) override;
  int GetFPGASpeedGrade(unsigned int fpga, unsigned int* grade) override;
  char* GetCardOption() override;
  int GetPCBAssemblyPartNumber(char* out) override;
  int GetPCBPartNumber(char* out) override;
  int FX2WriteRequest(unsigned int request, unsigned int value, unsigned int index, long length, char* data) override;
  int FX2ReadRequest(unsigned int request, unsigned int value, unsigned int index, long length, char* data) override;
  int FX2SetRetryLimit(unsigned int limit) override;
  int GetUSB3Config(unsigned int option, unsigned int* value) override;
  int SetUSB3Config(unsigned int option, unsigned int value) override;
  void* GetPtrData(unsigned int index) override;
  int SetupEthernet(char const* device_ip, char const* host_ip, char const* gateway, char const* mask) override;
  // Dotted-decimal text in network order; 0xFFFFFFFF for a text that is
  // not an address.
  static uint32_t ParseIpv4(const char* text);
  static bool SameSubnet(uint32_t device, uint32_t host, uint32_t mask);
  // 1 with *out the overflow state, 0 when it could not be read.
  int GetStreamOverflowInternal(unsigned int* out);

  // What the streaming parser takes of the device: parallel samples and the
  // per-channel tables.
  void GetStreamParserConfig(Gen7StreamConfig& config);

  // Parameter interface: the acquisition, transfer and readout sets and the
  // record queues.
  int InitializeParameters(ZYNParameterId id, void* parameters) override;
  int GetParameters(ZYNParameterId id, void* parameters) override;
  int SetParameters(void* parameters) override;
  int ValidateParameters(void const* parameters) override;
  int StartDataAcquisition() override;
  int StopDataAcquisition() override;
  int64_t WaitForRecordBuffer(int* channel, void** record, int timeout, ZYNDataReadoutStatus* status) override;
  int ReturnRecordBuffer(int channel, void* record) override;
  int InitializeDataAcquisitionParameters(ZYNDataAcquisitionParameters& set);
  int ValidateDataAcquisitionParameters(const ZYNDataAcquisitionParameters& set);
  int ValidateDataAcquisitionParameters(unsigned int channel, const ZYNDataAcquisitionParametersChannel& record);
  int SetDataAcquisitionParameters(const ZYNDataAcquisitionParameters& set);
  int SetDataAcquisitionParameters(unsigned int channel, const ZYNDataAcquisitionParametersChannel& record);
  int GetDataAcquisitionParameters(ZYNDataAcquisitionParameters& set);
  int GetDataAcquisitionParameters(unsigned int channel, ZYNDataAcquisitionParametersChannel& record);
  int InitializeDataTransferParameters(ZYNDataTransferParameters& set);
  int ValidateDataTransferParameters(const ZYNDataTransferParameters& set);
  int SetDataTransferParameters(const ZYNDataTransferParameters& set);
  int GetDataTransferParameters(ZYNDataTransferParameters& set);
  int ValidateDataReadoutParameters(const ZYNDataReadoutParameters& set);
  // 0, or -9 after its message.
  int GetDeviceConfiguration(ZYNGen7_DataTransfer::DeviceConfiguration& configuration);

  // Multi-record acquisition and its read-out.
  int MultiRecordSetup(unsigned int records, unsigned int samples) override;
  int MultiRecordSetupGP(unsigned int records, unsigned int samples, unsigned int* info) override;
  int MultiRecordClose() override;
  int GetMaxNofSamplesFromNofRecords(unsigned int records, unsigned int* samples) override;
  int GetMaxNofRecordsFromNofSamples(unsigned int samples, unsigned int* records) override;
  int GetRecordSize() override;
  int GetNofRecords() override;
  int GetAcquiredRecords() override;
  int GetData(void** targets, unsigned int target_size, unsigned char bytes_per_sample, unsigned int start_record,
              unsigned int nof_records, unsigned char channel_mask, unsigned int start_sample,
              unsigned int nof_samples, unsigned char transfer_mode) override;
  int GetDataWH(void** targets, void* headers, unsigned int target_size, unsigned char bytes_per_sample,
                unsigned int start_record, unsigned int nof_records, unsigned char channel_mask,
                unsigned int start_sample, unsigned int nof_samples, unsigned char transfer_mode) override;
  int GetDataWHTS(void** targets, void* headers, void* timestamps, unsigned int target_size,
                  unsigned char bytes_per_sample, unsigned int start_record, unsigned int nof_records,
                  unsigned char channel_mask, unsigned int start_sample, unsigned int nof_samples,
                  unsigned char transfer_mode) override;
  int GetDataInternal(void** targets, void* headers, void* timestamps, unsigned int target_size,
                      unsigned char bytes_per_sample, unsigned int start_record, unsigned int nof_records,
                      unsigned char channel_mask, unsigned int start_sample, unsigned int nof_samples,
                      unsigned char transfer_mode);
  int CollectDataNextPage() override;
  void* GetPtrStream() override;
  int WaitForTransferBuffer(unsigned int* filled, unsigned int timeout) override;
  // The channel mask of the last streaming or multi-record set-up.
  unsigned int StreamChannelMask() const { return m_channel_mask; }
  // What the multi-record parsers take of the device.
  void GetRecordParserConfig(Gen7RecordConfig& config);

  // Streaming and the per-channel record tables.
  int SetChannelRecordLength(unsigned int channel, unsigned int length, int unbounded) override;
  int SetChannelNumberOfRecords(unsigned int channel, unsigned int count, int unbounded) override;
  int MultiRecordSetChannelMask(unsigned int mask) override;
  int SetStreamingChannelMask(unsigned int mask) override;
  int ContinuousStreamingSetup(unsigned char mask) override;
  int TriggeredStreamingSetup(unsigned int nof_records, unsigned int record_length, unsigned int pretrigger,
                              unsigned int delay, unsigned char mask) override;
  int TriggeredStreamingSetupGatedAcq(unsigned int nof_records, unsigned int pretrigger, unsigned int delay,
                                      unsigned int hold, unsigned char mask) override;
  int InitializeStreaming() override;
  int HasTriggeredStreamingFunctionality() override { return 1; }
  int StartStreaming() override;
  int StopStreaming() override;
  int GetDataStreaming(void** data, void** headers, unsigned char mask, unsigned int* samples_added,
                       unsigned int* headers_added, unsigned int* header_status) override;
  int GetStreamOverflow() override;
  int GetStreamErrors(unsigned int channel, unsigned int* errors) override;
  int SetStreamConfig(unsigned int type, unsigned int value) override;
  int GetStreamConfig(unsigned int type, unsigned int* value) override;
  int SetStreamStatus(int status) override;
  int FlushPacketOnRecordStop(unsigned int enable) override;
  int SetTransferBuffers(unsigned int nof_buffers, unsigned int size) override;
  int SetUserTransferBuffers(unsigned int nof_buffers, unsigned long size, unsigned long const* addresses) override;
  int SetTransferTimeout(unsigned int ms) override;
  int GetTransferTimeout(unsigned int* ms) override;
  int GetTransferBufferStatus(unsigned int* filled) override;
  int FlushDMA() override;
  int SetFlushDMASize(unsigned int bytes) override;
  // Bound of FlushDMA's wait for a filled buffer on the library clock.
  static constexpr unsigned int kFlushDmaTimeoutMs = 2000;

  // Empties the data path: 1, or 0 at the first failed step.
  int FlushData(int mode);

  // Appended to the operations of ZYN, in this order.
  virtual int PDGetGeneration() { return 0; }
  // Pulse detection: generation, set-up, level trigger, filter, trigger
  // search and counters.
  int PDGetGeneration(unsigned int* generation) override;
  int PDSetupStreaming(unsigned char channel_mask) override;
  int PDSetupLevelTrig(unsigned int channel, int level, int hysteresis, int arm_hysteresis_1, int arm_hysteresis_2,
                       unsigned int trigger_polarity, unsigned int reset_polarity) override;
  int PDEnableLevelTrig(unsigned int enable) override;
  int PDGetLevelTrigStatus(unsigned int* status) override;
  int PDLevelTrigReset();
  int PDSetupMovingAverageBypass(unsigned int bypass, int value) override;
  int PDMovingAverageResetChannel(unsigned int channel);
  int PDMovingAverageReset();
  int PDEnableTriggerCoincidence(unsigned int enable) override;
  int PDCoincidenceReset();
  int PDSetupCoincidenceFIFODelay(unsigned int delay);
  int PDSetupTiming(unsigned int channel, unsigned int pretrigger, unsigned int ma_samples, unsigned int ma_delay,
                    unsigned int record_length, unsigned int nof_records, unsigned int variable_length) override;
  int PDAutoTrig(unsigned int channel, int* level, unsigned int* hysteresis) override;
  int PDGetEventCounters(unsigned int* c1, unsigned int* c2, unsigned int* c3, unsigned int* c4, unsigned int* c5,
                         unsigned int* c6, unsigned int* c7, unsigned int* c8, unsigned int* c9) override;
  // Where a product's pulse-detection operations part from the ZYN21 form.
  struct PulseDetectionForm {
    bool polarity_check;     // equal trigger and reset polarities are refused
    bool second_level_trig;  // the second level-trigger module follows the first when bound
    bool bypass_strobe;      // the bypass set-up strobes the load bit
    bool coincidence_bypass; // enabling coincidence also writes the per-channel bypass bits
    bool timing_bookkeeping; // channel check, pretrigger table, timing-ready flag
    bool firmware_channels;  // loops run over GetNofChannels(), not the processing channels
  };
  static const PulseDetectionForm kPulseDetectionZyn21, kPulseDetectionEvm;
  // Not virtual: the appended virtual operations are part of the binary interface.
  const PulseDetectionForm& PDForm() const { return *m_pd_form; }
  // Ends every run of the device and joins its threads before the board is
  // closed or any part they use goes: the averaging collection first (it
  // drives the streaming), then the record transfer. Each destructor of the
  // family calls it first, so the threads never see a half-destroyed
  // device. Idempotent. False while a thread runs on past `by`.
  bool StopEverythingRunning(const zyn::Deadline& by);
  // The first step of each destructor of the family: the stop above, then
  // a thread that runs on past `by` is waited for without end, since all it
  // uses goes next. Only a device deleted directly, not by a close that
  // keeps it, has one.
  void StopEverythingBeforeItGoes(const zyn::Deadline& by);
  virtual int ConfigureDeviceDefault() = 0;
  virtual int ConfigureDeviceClosed() = 0;
  virtual int GetClockSystemStatus(ZYNClockSystemStatus& status) = 0;

  ZYNGen7_MicroblazeParams& MicroblazeParams() { return *m_microblaze; }
  GenMod_Register& RegisterBus() { return *m_reg; }
  GenMod_SPI& SpiBus() { return *m_spi; }
  GenMod_I2C& I2cBus() { return *m_i2c; }
  ZYNGen7_EECalibration& Calibration() { return *m_ee_main; }

protected:
  friend class zyn::OwnRunsOf<ZYNGen7>;
  // The stop ends the collection, whose end wakes the averaging waits.
  void WakeOwnWaitsNow();
  // The collection's join, the record transfer's stop and the transport's
  // threads, by the close's deadline.
  bool EndOwnRunsBy(const zyn::Deadline& by);
  bool ThreadLeftRunningNow() const { return gen3::ThreadLeftRunning(m_data_transfer.get(), m_hwif, m_mvr.get()); }
  // Open's steps past the log header; 0 ends the open.
  int TrainUsbLink();
  int CheckProcessor();
  int ReadModuleMaps();
  int BindNonKrvModules();
  int BindKrvModules();
  // The driver a KRV module type binds; null for a type without one. known
  // tells whether the type is listed at all.
  GenMod_AXIKRVModule* KrvDriverOf(unsigned int type, bool* known);

  // The transfer lock for one scope; taken only while the transfer thread
  // runs.
  using TransferLock = gen3::ScopedTransferLock<ZYNGen7_DataTransfer>;
  void Trace(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void Error(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void Warning(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Channel 1..N or all channels (0xFFFFFFFF); logs the range otherwise.
  bool ChannelOk(unsigned int channel);
  bool HasBuiltInGpio();
  // The pulse-detection generation user-logic area 2 reports (1 or 2); 0
  // without the FWQN firmware or for a value it does not know.
  int PDFirmwareGeneration();
  // Bit `bit` of area 1 register 4 written 0, 1, 0 (inverted: 1, 0, 1).
  int PDPulse(unsigned int bit, bool inverted);
  // The same on another user-logic register.
  static int PDPulse(UserLogicModule& area, unsigned int reg, unsigned int bit, bool inverted = false);
  // Per channel 1 to 4: set by PDSetupTiming, consumed by a characterization set-up.
  std::array<uint8_t, 4> m_pd_timing_ready{};
  const PulseDetectionForm* m_pd_form = &kPulseDetectionZyn21;
  bool IsMtcaBoard();
  // Channels of the mask among the processing channels.
  unsigned int ActiveChannels(unsigned int mask);
  // The board's samples per clock from its EEPROM; 0 when unknown.
  unsigned int BoardParallelSamples();

  struct RecordRead {
    void** targets;
    ZYNRecordHeader* headers;
    uint64_t* timestamps;
    unsigned int target_size;
    unsigned char bytes_per_sample;
    unsigned int start_record, nof_records;
    unsigned char channel_mask;
    unsigned int start_sample, nof_samples;
  };
  int MultiRecordSetupInternal(unsigned int records, unsigned int samples);
  bool RecordSetupFits(unsigned int records, unsigned int samples);
  ParameterInterface& Parameters();
  bool TransferRunning();
  // The samples' width in the records: 1, or 0 after its message.
  int OutputBytesPerSample(int64_t& bytes);
  int GetDataChecked(const RecordRead& read);
  int ReadDirect(const RecordRead& read);
  template <class Parse>
  int ReadDirectEthernet(bool header, uint64_t expected, uint64_t& parsed, Parse& parse);
  int ReadCircular(const RecordRead& read);

  // Owned objects, in the order of construction.
  mutex_recursive m_processor_lock;
  ProcessorBusLink<ZYNGen7> m_bus_link{this};
  std::unique_ptr<ZYNGen7_SPI> m_spi;
  std::unique_ptr<ZYNGen7_I2C> m_i2c;
  std::unique_ptr<ZYNGen7_Register> m_reg;
  std::unique_ptr<ZYNGen7_MVR> m_mvr;
  std::unique_ptr<ZYNGen7_MemManager> m_mem_manager;
  std::unique_ptr<ZYNGen7_PacketGen> m_packet_gen;
  std::unique_ptr<ZYNGen7_xadc> m_xadc;
  std::unique_ptr<ZYNGen7_ZYNATTIO> m_zynattio;
  std::unique_ptr<ZYNGen7_EV12AS350> m_ev12as350;
  std::unique_ptr<ZYNGen7_PLL_LMX2592> m_pll_lmx2592;
  std::unique_ptr<ZYNGen7_Acquisition> m_acquisition;
  std::unique_ptr<ZYNGen7_JESD204> m_jesd204;
  std::unique_ptr<ZYNGen7_GeneralIO> m_general_io;
  std::unique_ptr<ZYNGen7_TestPattern> m_test_pattern;
  std::unique_ptr<ZYNGen7_DataTrig> m_data_trig;
  std::unique_ptr<ZYNGen7_EyeScanGTX> m_eye_scan_jesd;
  std::unique_ptr<ZYNGen7_EyeScanGTX> m_eye_scan_pcie;
  std::unique_ptr<ZYNGen7_BarrelShifter> m_barrel_shifter;
  std::unique_ptr<ZYNGen7_GainAndOffset> m_gain_and_offset;
  std::unique_ptr<ZYNGen7_MicroblazeParams> m_microblaze;
  std::unique_ptr<ZYNGen7_DBSStd3> m_dbs;
  std::unique_ptr<ZYNGen7_UserLogic1> m_user_logic1;
  std::unique_ptr<ZYNGen7_UserLogic2> m_user_logic2;
  std::unique_ptr<ZYNGen7_LevelTrig> m_level_trig;
  std::unique_ptr<ZYNGen7_SampleSkip> m_sample_skip;
  std::unique_ptr<ZYNGen7_PreTrig> m_pretrig;
  std::unique_ptr<ZYNGen7_LevelTrigPD> m_level_trig_pd1;
  std::unique_ptr<ZYNGen7_AcquisitionPD> m_acquisition_pd;
  std::unique_ptr<ZYNGen7_Mixer> m_mixer;
  std::unique_ptr<ZYNGen7_Decimation> m_decimation;
  std::unique_ptr<GenMod_KQPstd3> m_kqp;
  std::unique_ptr<GenMod_ADGLITCHstd1> m_adglitch;
  std::unique_ptr<ZYNGen7_LevelTrigPD> m_level_trig_pd2;
  std::unique_ptr<ZYNGen7_Ethernet10G> m_ethernet10g;
  std::unique_ptr<ZYNGen7_DataTransfer> m_data_transfer; // none without a transport
  std::unique_ptr<ParameterInterface> m_parameter_interface;
  std::unique_ptr<ZYNGen7_EECalibration> m_ee_main;
  std::unique_ptr<ZYNGen7_EECalibration> m_ee_daughter;
  std::unique_ptr<HWMod_LMK04821> m_lmk04821;
  std::unique_ptr<HWMod_AD9517> m_ad9517;
  std::unique_ptr<HWMod_AD9680> m_ad9680_1;
  std::unique_ptr<HWMod_AD9680> m_ad9680_2;
  std::unique_ptr<HWMod_SPIEEPROM> m_mb_eeprom;
  std::unique_ptr<HWMod_I2CEEPROM> m_db_eeprom;

  // The module maps of the last Open: {base, type} pairs, and bases.
  std::vector<uint32_t> m_non_krv_map;
  std::vector<uint32_t> m_krv_map;
  std::array<uint32_t, 6> m_revision{};
  int m_opened = 0;

  // Acquisition and signal-path state, with the defaults of construction.
  int m_trigger_mode = 1;
  int m_level_trigger_level = 1000;
  int m_level_trigger_edge = 1;
  int m_level_trigger_reset = 100;
  int m_level_trigger_channel_mask = 1;
  unsigned int m_parallel_samples = 0;
  std::array<uint32_t, 8> m_pretrigger{};
  std::array<uint32_t, 8> m_trigger_delay{};
  std::array<uint32_t, 8> m_record_length{};
  std::array<uint32_t, 8> m_nof_records{};
  std::array<uint32_t, 8> m_post_trigger_hold{};
  std::array<uint32_t, 8> m_record_length_unbounded{};
  std::array<uint32_t, 8> m_records_unbounded{};
  std::array<uint32_t, 8> m_decimation_factor{{1, 1, 1, 1, 1, 1, 1, 1}};
  uint8_t m_channel_mask = 0x0F;
  int m_circular_buffer = 0;     // multi-record set-up into the circular DRAM buffer
  int m_circular_read_state = 0; // where a circular read stands; cleared by a disarm
  int m_unbounded_records = 0;   // the last set-up asked for records without end
  int m_fw_qn = 0, m_fw_mvr = 0, m_fw_txb = 0, m_fw_kestrun = 0, m_fw_grelk = 0;
  int m_trigger_armed = 0;
  double m_desired_sample_rate = 0;
  unsigned int m_flush_dma_size = 0;
  std::array<int, 4> m_bias_code{};
  std::array<int, 4> m_user_gain{{1024, 1024, 1024, 1024}};
  std::array<int, 4> m_second_gain{{1024, 1024, 1024, 1024}};
  std::array<int, 4> m_user_offset{};
  unsigned int m_nof_virtual_channels = 0;
  unsigned int m_nof_processing_channels = 0;
  void* m_stream = nullptr;
  unsigned int m_stream_status = 0;
  uint8_t m_stream_flag = 0; // headerless stream: packet headers off at the set-up
  int m_dram_bypass = 0;
  int m_raw_stream = 0;
  int m_flush_on_record_stop = 0;

  // General parameters.
  unsigned int m_transfer_buffer_size = 0;
  unsigned int m_nof_transfer_buffers = 0;
  int m_link_training_attempts = 30;
  int m_link_reconnect_timeout_ms = 1000;
  int m_fpga_reset_delay_ms = 250;
};
