// The Gen4 device object: one driver per firmware IP a Gen4 firmware may
// hold, the record transfer, the SPI masters with the system-manager link,
// the EEPROM blocks and the bring-up that turns a constructed object into
// an open device. The products derive from it and fill the product hooks.
#pragma once

#include "ZYN.h"
#include "eeprom/EEBlock_Bias.h"
#include "eeprom/EEBlock_ChannelClock.h"
#include "eeprom/EEBlock_GainRange.h"
#include "eeprom/EEBlock_Identity.h"
#include "gen4/Gen4_ClockSystem.h"
#include "gen4/Gen4_IpTransferPath.h"
#include "gen4/Gen4_PortLayout.h"
#include "gen4/Gen4_SystemManagerSpi.h"
#include "gen4/ips/Gen4_Acquisition.h"
#include "gen4/ips/Gen4_BarrelShifter.h"
#include "gen4/ips/Gen4_BaseAddressMap.h"
#include "gen4/ips/Gen4_Dbs.h"
#include "gen4/ips/Gen4_DebugCounters.h"
#include "gen4/ips/Gen4_DramFlowController.h"
#include "gen4/ips/Gen4_FirFilter.h"
#include "gen4/ips/Gen4_FirmwareInfo.h"
#include "gen4/ips/Gen4_GainAndOffset.h"
#include "gen4/ips/Gen4_IoChecker.h"
#include "gen4/ips/Gen4_IpResult.h"
#include "gen4/ips/Gen4_LevelTrigger.h"
#include "gen4/ips/Gen4_Mvr.h"
#include "gen4/ips/Gen4_P2p.h"
#include "gen4/ips/Gen4_Pretrigger.h"
#include "gen4/ips/Gen4_QlevCombine.h"
#include "gen4/ips/Gen4_QlevFilter.h"
#include "gen4/ips/Gen4_QlevGain.h"
#include "gen4/ips/Gen4_SampleSkip.h"
#include "gen4/ips/Gen4_SampleSorter.h"
#include "gen4/ips/Gen4_Spi.h"
#include "gen4/ips/Gen4_TestPattern.h"
#include "gen4/ips/Gen4_TopLevelIo.h"
#include "gen4/ips/Gen4_TriggerControl.h"
#include "gen4/ips/Gen4_TriggerDelay.h"
#include "gen4/ips/Gen4_UserLogic.h"
#include "gen4/ips/Gen4_XdmaControl.h"
#include "transfer/Gen4_DataTransfer.h"
#include "json/ParameterInterface.h"

#include <cstdarg>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

class Gen4_BoardIo;
class Gen4_Jesd204Phy;
class WhileOk;
class HWMod_ADC12DJ2700;
class HWMod_DACx0508;
class HWMod_EEPROM;
class HWMod_LMK0482x_generic;
struct JESD_conf;
struct cJSON;
namespace zyn::json {
class ZYNStatusJsonStructAdapter;
class ZYNParametersJsonStructAdapter;
} // namespace zyn::json

class ZYNGen4 : public ZYN, public zyn::OwnRunsOf<ZYNGen4> {
public:
  enum SetupMode { SETUP_MODE_DEFAULT = 0, SETUP_MODE_CALIBRATION_CHECK = 1 };
  using BaseAddress = Gen4_BaseAddressMap::BaseAddress;

  static constexpr int kProductFamily = 4;
  static constexpr int kEnumerationPending = 2;
  // Longest board serial number handed out, without its terminator.
  static constexpr size_t kSerialNumberLength = 15;
  static constexpr size_t kRevisionWords = 5;

  // A port event source and its entry in the 12-entry arrays.
  struct EventSourcePort {
    ZYNParameterId id;
    ZYNPort entry;
  };
  // What the operations the base serves for every product need of its
  // board; the references name the product's own members.
  struct ProductBoard {
    // Drives the DC offset and bias of AFE channels 0 to max_afe.
    HWMod_DACx0508& afe_dac;
    int max_afe;
    // The main-board FEATURES bit that marks a variable DC offset.
    unsigned dc_offset_feature;
    // The EEPROMs of the targets: the main board's, the daughter board's
    // (null for none) and the one whose top holds the user area.
    HWMod_EEPROM& mb_eeprom;
    HWMod_EEPROM* db_eeprom;
    HWMod_EEPROM& user_eeprom;
    // The constant set's port records: 3360 or a failure.
    std::function<int(ZYNConstantParametersPort (&)[12])> constant_ports;
    // The port event sources the arrays go through, in this order.
    std::vector<EventSourcePort> event_source_ports;
    // The ADCs by their number in the ADCRANGE block and debug commands.
    std::vector<HWMod_ADC12DJ2700*> adcs;
    // The BASIC block that names the product is the daughter board's.
    bool identity_on_daughterboard;
  };

  ZYNGen4(HWIF* hwif, Gen4_TopLevelIo& top_level_io, ProductBoard board);
  ~ZYNGen4() override = 0;

  // --- operations of ZYN ------------------------------------------------
  int GetZYNType() override { return kProductFamily; }
  int GetNofChannels() override;
  int GetNofFPGAs() override { return 1; }
  char* GetCardOption() override;
  int Blink() override;
  int WriteUserRegister(int target, unsigned int address, unsigned int mask, unsigned int data,
                        unsigned int* read_back) override;
  int ReadUserRegister(int target, unsigned int address, unsigned int* value) override;
  int GetProductFamily(unsigned int* family) override;
  int ReadEEPROM(unsigned int address) override;
  int ReadEEPROM(unsigned int address, unsigned int) override;
  int WriteEEPROM(unsigned int address, unsigned int value, unsigned int code) override;
  int WriteEEPROM(unsigned int address, unsigned int value, unsigned int code, unsigned int) override;
  int SetClockSource(int) override;
  int SetExternalReferenceFrequency(float) override;
  int SWTrig() override;
  int GetUSBAddress() override;
  int GetPCIeAddress() override;
  char* GetBoardSerialNumber() override;
  int* GetRevision() override;
  int IsUSBDevice() override;
  int IsEthernetDevice() override;
  int IsUSB3Device() override;
  int IsPCIeDevice() override;
  int IsMTCADevice() override { return 0; }
  int IsPCIeLiteDevice() override;
  int IsVirtualDevice() override;
  int ReadRegister(unsigned int address) override;
  int GetProductID() override;
  char* GetBoardProductName() override;
  int ResetWriteCountMax() override;
  int GetSampleRate(int, double*) override;
  int DebugCmd(unsigned int command, unsigned int p1, unsigned int p2, unsigned int p3, float f, unsigned int* r1,
               unsigned int* r2, unsigned int* r3) override;
  int GetSystemManagerType() override { return 3; }
  int SetTargetSampleRate(int, double) override;
  // The bias output of a channel (counted from 1) as a percentage of the
  // DAC's range: 1 for success, 0 for failure.
  int SetBiasDACPercentage(unsigned int channel, float percent) override;
  // The targets' areas; the board areas are written only when unlocked,
  // and never into the user area.
  int ReadEeprom(ZYNEeprom target, unsigned int address, void* data, unsigned long size) override;
  int WriteEeprom(ZYNEeprom target, unsigned int address, void const* data, unsigned long size) override;
  int SmTransaction(unsigned short command, void const* tx, unsigned long tx_size, void* rx,
                    unsigned long rx_size) override;
  int SmTransactionImmediate(unsigned short command, void const* tx, unsigned long tx_size, void* rx,
                             unsigned long rx_size) override;
  // A device that is open stays as it is: a second Open answers 1 and
  // touches nothing (its DMA set-up would free the buffers of a running
  // transfer and its defaults would undo the caller's sets).
  int Open() override;
  int GetSetupStatus() override { return m_open ? 1 : 0; }
  int IsAlive() override { return m_open ? 1 : 0; }
  int EnumerateIps() override;
  int StartDataAcquisition() override;
  int StopDataAcquisition() override;
  int64_t WaitForRecordBuffer(int* channel, void** buffer, int timeout, ZYNDataReadoutStatus* status) override;
  int ReturnRecordBuffer(int channel, void* buffer) override;
  int WaitForP2pBuffers(ZYNP2pStatus* status, int timeout) override;
  int UnlockP2pBuffers(int channel, unsigned long mask) override;
  int GetStatus(ZYNStatusId id, void* status) override;
  int GetStatusString(ZYNStatusId id, char* buffer, unsigned long size, int formatted) override;
  int GetStatusFilename(ZYNStatusId id, char const* path, int formatted) override;
  // Every parameter set as JSON text: the writers give the bytes written
  // (the string form with its NUL), the readers the characters parsed.
  int InitializeParametersString(ZYNParameterId id, char* buffer, unsigned long length, int format) override;
  int InitializeParametersFilename(ZYNParameterId id, char const* path, int format) override;
  int GetParametersString(ZYNParameterId id, char* buffer, unsigned long length, int format) override;
  int GetParametersFilename(ZYNParameterId id, char const* path, int format) override;
  int SetParametersString(char const* text, unsigned long length) override;
  int SetParametersFilename(char const* path) override;
  int ValidateParametersString(char const* text, unsigned long length) override;
  int ValidateParametersFilename(char const* path) override;

  // --- appended operations, in slot order ------------------------------
  virtual int InitializePortLayout() = 0;
  virtual int EnumerateProductSpecificIps(BaseAddress& entry) = 0;
  virtual int InitializeProductSpecificSystemManager() = 0;
  virtual int ParseEEPROMProductSpecific(bool reload) = 0;
  virtual HWMod_EEPROM* GetMbEeprom() { return &m_board.mb_eeprom; }
  // From the BASIC block that names the product: -8 when it is absent.
  virtual int GetProductSerialNumber(std::string& text);
  virtual int GetProductName(std::string& text);
  virtual int GetProductOptions(std::string& text);
  virtual int GetClockSystemStatus(ZYNClockSystemStatus& status);
  virtual int InitializeConstantParameters(int channel, ZYNConstantParametersChannel& parameters);
  virtual int InitializeConstantParameters(ZYNConstantParameters& parameters);
  virtual int SetupDevice(SetupMode mode) = 0;
  // 16 grid steps per sample with one ADC core per channel, 8 with two.
  virtual int GetSubsampleGridRatio(int& ratio);
  virtual int SetClockSystemParameters(ZYNClockSystemParameters const& parameters) = 0;
  virtual int ValidateClockSystemParameters(ZYNClockSystemParameters const& parameters) = 0;
  // The arrays go through the product's ports with its one-port verbs.
  virtual int InitializeEventSourcePortParameters(ZYNParameterId id, ZYNEventSourcePortParameters& parameters) = 0;
  virtual int InitializeEventSourcePortParameters(ZYNEventSourcePortParameters (&parameters)[12]);
  virtual int GetEventSourcePortParameters(ZYNParameterId id, ZYNEventSourcePortParameters& parameters) = 0;
  virtual int GetEventSourcePortParameters(ZYNEventSourcePortParameters (&parameters)[12]);
  virtual int SetEventSourcePortParameters(ZYNParameterId id, ZYNEventSourcePortParameters const& parameters) = 0;
  virtual int SetEventSourcePortParameters(ZYNEventSourcePortParameters const (&parameters)[12]);
  virtual int ValidateEventSourcePortParameters(ZYNParameterId id, ZYNEventSourcePortParameters const& parameters) = 0;
  virtual int ValidateEventSourcePortParameters(ZYNEventSourcePortParameters const (&parameters)[12]);
#define ZYN_GEN4_PORT_SLOTS(Port)                                            \
  virtual int InitializePortParameters##Port(ZYNPortParameters& parameters); \
  virtual int SetPortParameters##Port(ZYNPortParameters const& parameters);  \
  virtual int GetPortParameters##Port(ZYNPortParameters& parameters);        \
  virtual int ValidatePortParameters##Port(ZYNPortParameters const& parameters);
  ZYN_GEN4_PORT_SLOTS(Trig)
  ZYN_GEN4_PORT_SLOTS(Sync)
  virtual int InitializePortParametersClk(ZYNPortParameters& parameters);
  virtual int SetPortParametersClk(ZYNPortParameters const& parameters) = 0;
  virtual int GetPortParametersClk(ZYNPortParameters& parameters) = 0;
  virtual int ValidatePortParametersClk(ZYNPortParameters const& parameters) = 0;
  ZYN_GEN4_PORT_SLOTS(GpioA)
  ZYN_GEN4_PORT_SLOTS(GpioB)
  ZYN_GEN4_PORT_SLOTS(GpioC)
  ZYN_GEN4_PORT_SLOTS(Pxie)
#undef ZYN_GEN4_PORT_SLOTS
  // Channel c drives the output of its AFE channel (from the EEPROM).
  virtual int SetDcOffsetDac(int channel, unsigned code);
  virtual int GetDcOffsetDac(int channel, unsigned& code);
  virtual int GetDcOffsetDacBitWidth(int channel, int& width);

  // --- the bring-up and its parts ---------------------------------------
  // The module-id dispatch over one map: 0 or the code of the last failure.
  int EnumerateIps(std::vector<BaseAddress> const& entries);
  int GetFirmwareInformation();
  int OpenInternal();
  int ParseEEPROM(bool reload);
  // The calibration mode of the CHANNELS, GAINOFFS and ADJBIAS2 blocks from
  // the firmware's channel count: 0 for full_channels, 1 for half_channels.
  int SelectCalibrationMode(int full_channels, int half_channels);

  // Service operations of the Gen4 devices that ZYN does not have.
  int ReadRegister(unsigned int address, unsigned int& value);
  int SetDramFifoRange(unsigned int start, unsigned int end);
  int ValidateTriggerParameters(int channel, ZYNEventSource source, ZYNEdge edge);
  int SetTriggerParameters(int channel, ZYNEventSource source, ZYNEdge edge);
  int GetTriggerParameters(int channel, ZYNEventSource& source, ZYNEdge& edge);
  // The parameter interface: the four verbs by set identifier, the
  // internal ones for the identifiers outside 1 to 47, and the clock-system set.
  int InitializeParameters(ZYNParameterId id, void* parameters) override;
  int ValidateParameters(void const* parameters) override;
  int SetParameters(void const* parameters);
  // The exported operation hands a writable pointer.
  int SetParameters(void* parameters) override { return SetParameters(static_cast<void const*>(parameters)); }
  int GetParameters(ZYNParameterId id, void* parameters) override;
  int InitializeParametersInternal(ZYNParameterId id, void* parameters);
  int ValidateParametersInternal(void const* parameters);
  int SetParametersInternal(void const* parameters);
  int GetParametersInternal(ZYNParameterId id, void* parameters);
  int InitializeClockSystemParameters(ZYNClockSystemParameters& parameters);
  int GetClockSystemParameters(ZYNClockSystemParameters& parameters);
  static bool AlmostEqual(double a, double b) { return ParameterInterface::AlmostEqual(a, b); }
  static bool AlmostEqual(float a, float b) { return ParameterInterface::AlmostEqual(a, b); }

  // The port sets: one port by identifier (400) and the 12-entry array
  // indexed by ZYNPort (4800), over the ports of the layout.
  int InitializePortParameters(ZYNParameterId id, ZYNPortParameters& parameters);
  int ValidatePortParameters(ZYNPortParameters const& parameters);
  int SetPortParameters(ZYNPortParameters const& parameters);
  int GetPortParameters(ZYNParameterId id, ZYNPortParameters& parameters);
  int InitializePortParameters(ZYNPortParameters (&parameters)[12]);
  int ValidatePortParameters(ZYNPortParameters const (&parameters)[12]);
  int SetPortParameters(ZYNPortParameters const (&parameters)[12]);
  int GetPortParameters(ZYNPortParameters (&parameters)[12]);
  const Gen4_PortLayout& PortLayout() const { return m_port_layout; }

  // Event sources and functions: the four verbs of each set, forwarded to
  // the trigger-control and level-trigger IPs, and the sets bundling them.
#define ZYN_GEN4_SET_VERBS(Name)                                           \
  int Initialize##Name##Parameters(ZYN##Name##Parameters& parameters);     \
  int Validate##Name##Parameters(ZYN##Name##Parameters const& parameters); \
  int Set##Name##Parameters(ZYN##Name##Parameters const& parameters);      \
  int Get##Name##Parameters(ZYN##Name##Parameters& parameters);
  ZYN_GEN4_SET_VERBS(EventSourceLevel)
  ZYN_GEN4_SET_VERBS(EventSourceLevelMatrix)
  ZYN_GEN4_SET_VERBS(EventSourcePeriodic)
  ZYN_GEN4_SET_VERBS(EventSourceSoftware)
  ZYN_GEN4_SET_VERBS(EventSourceMatrix)
  ZYN_GEN4_SET_VERBS(EventSource)
  ZYN_GEN4_SET_VERBS(TimestampSynchronization)
  ZYN_GEN4_SET_VERBS(DaisyChain)
  ZYN_GEN4_SET_VERBS(Function)
#undef ZYN_GEN4_SET_VERBS
  int InitializePatternGeneratorParameters(ZYNParameterId id, ZYNPatternGeneratorParameters& parameters);
  int ValidatePatternGeneratorParameters(ZYNPatternGeneratorParameters const& parameters);
  int SetPatternGeneratorParameters(ZYNPatternGeneratorParameters const& parameters);
  int GetPatternGeneratorParameters(ZYNParameterId id, ZYNPatternGeneratorParameters& parameters);
  int InitializePatternGeneratorParameters(ZYNPatternGeneratorParameters (&parameters)[2]);
  int ValidatePatternGeneratorParameters(ZYNPatternGeneratorParameters const (&parameters)[2]);
  int SetPatternGeneratorParameters(ZYNPatternGeneratorParameters const (&parameters)[2]);
  int GetPatternGeneratorParameters(ZYNPatternGeneratorParameters (&parameters)[2]);
  int InitializePulseGeneratorParameters(ZYNParameterId id, ZYNPulseGeneratorParameters& parameters);
  int ValidatePulseGeneratorParameters(ZYNPulseGeneratorParameters const& parameters);
  int SetPulseGeneratorParameters(ZYNPulseGeneratorParameters const& parameters);
  int GetPulseGeneratorParameters(ZYNParameterId id, ZYNPulseGeneratorParameters& parameters);
  bool IsStreaming() const { return m_acquisition_running; }
  // --- acquisition and status ------------------------------------------
  int GetDeviceConfiguration(Gen4_DataTransfer::DeviceConfiguration& configuration);
  // The tree of a status set; the caller owns it on success.
  int GetStatusJson(zyn::json::ZYNStatusJsonStructAdapter& adapter, ZYNStatusId id, cJSON*& json);
  // The steps of the parameter text forms; a tree handed out is the caller's.
  int InitializeJsonAdapter(zyn::json::ZYNParametersJsonStructAdapter& adapter);
  int InitializeParametersJson(zyn::json::ZYNParametersJsonStructAdapter& adapter, ZYNParameterId id, cJSON*& json);
  int GetParametersJson(zyn::json::ZYNParametersJsonStructAdapter& adapter, ZYNParameterId id, cJSON*& json);
  int InitializeParametersJsonForSetAndValidate(zyn::json::ZYNParametersJsonStructAdapter& adapter, const cJSON* json,
                                                void* working);
  int SetParametersJson(zyn::json::ZYNParametersJsonStructAdapter& adapter, const cJSON* json);
  int ValidateParametersJson(zyn::json::ZYNParametersJsonStructAdapter& adapter, const cJSON* json);
  int GetOverflowStatus(ZYNOverflowStatus& status);
  int GetDramStatus(ZYNDramStatus& status);
  int GetAcquisitionStatus(ZYNAcquisitionStatus& status);
  int GetTemperatureStatus(ZYNTemperatureStatus& status);
  int GetTimestampSynchronizationStatus(ZYNTimestampSynchronizationStatus& status);
  bool IsEepromLocked() const { return m_eeprom_locked; }
  int GetEnumerationState() const { return m_enumeration_state; }
  int GetBoardChannelCount() const { return m_nof_channels; }
  size_t GetInputRangeChoiceCount() const { return m_input_range_choice.size(); }

  // --- parameter sets: constant, acquisition, transfer, readout, front
  // end, gain and offset, signal processing -------------------------------
  // Installs the rows of these sets in the device's parameter interface.
  void InstallParameterSetRows(ParameterInterface& parameters);
  // The port, event-source, function and top-level rows.
  void InstallEventAndPortRows(ParameterInterface& parameters);
  // The top-level set: every member in its fixed order.
  int InitializeParameters(ZYNParameters& parameters);
  int ValidateParameters(ZYNParameters const& parameters);
  int SetParameters(ZYNParameters const& parameters);
  int GetParameters(ZYNParameters& parameters);
  int CheckTopFrame(ZYNParameters const& parameters);
  // The open's last steps: port layout, constant parameters, the
  // firmware type of the transfer, every set from its defaults.
  int FinishOpenWithDefaults();
  int GetConstantParameters(ZYNConstantParameters& p) { return InitializeConstantParameters(p); }
  int ValidateConstantParameters(ZYNConstantParameters const&) { return int(sizeof(ZYNConstantParameters)); }
  int SetConstantParameters(ZYNConstantParameters const&);

  int InitializeDataAcquisitionParameters(ZYNDataAcquisitionParameters& p);
  int ValidateDataAcquisitionParameters(ZYNDataAcquisitionParameters const& p);
  int ValidateDataAcquisitionParameters(int channel, ZYNDataAcquisitionParametersChannel const& p);
  int SetDataAcquisitionParameters(ZYNDataAcquisitionParameters const& p);
  int SetDataAcquisitionParameters(int channel, ZYNDataAcquisitionParametersChannel const& p);
  int GetDataAcquisitionParameters(ZYNDataAcquisitionParameters& p);
  int ValidateBytesPerSample(int channel, int64_t bytes);
  int ValidateHorizontalOffset(int channel, int64_t offset);
  int InitializeDataTransferParameters(ZYNDataTransferParameters& p);
  int ValidateDataTransferParameters(ZYNDataTransferParameters const& p);
  int SetDataTransferParameters(ZYNDataTransferParameters const& p);
  int GetDataTransferParameters(ZYNDataTransferParameters& p);
  int InitializeDataReadoutParameters(ZYNDataReadoutParameters& p);
  int ValidateDataReadoutParameters(ZYNDataReadoutParameters const& p);
  int SetDataReadoutParameters(ZYNDataReadoutParameters const& p);
  int GetDataReadoutParameters(ZYNDataReadoutParameters& p);

  int InitializeAnalogFrontendParameters(ZYNAnalogFrontendParameters& p);
  int ValidateAnalogFrontendParameters(ZYNAnalogFrontendParameters const& p);
  int ValidateAnalogFrontendParameters(int channel, ZYNAnalogFrontendParametersChannel const& p,
                                       ZYNAnalogFrontendParametersChannel const& defaults,
                                       ZYNConstantParametersChannel const& constant);
  int SetAnalogFrontendParameters(ZYNAnalogFrontendParameters const& p);
  int GetAnalogFrontendParameters(ZYNAnalogFrontendParameters& p);
  // Logs that the parameter interface has no variable input range: -8.
  int RefuseVariableInputRange(int channel);
  int ToDcOffset(int channel, short value, unsigned& dac_code);
  int FromDcOffset(int channel, unsigned dac_code, short& value);
  int CalculateDigitalGainAndOffset(int channel, int core, int64_t& gain, int64_t& offset, bool override_all,
                                    bool override_input_range);
  // One ADC core of both gain-and-offset sets from its user values and flags:
  // the computed gain and offset checked against the IP, or written with the
  // user values stored beside them.
  int ValidateGainAndOffsetCore(int channel, int core, int64_t user_gain, int64_t user_offset, bool override_all,
                                bool override_input_range);
  int ApplyGainAndOffsetCore(int channel, int core, int64_t user_gain, int64_t user_offset, bool override_all,
                             bool override_input_range);
  // The user gain and offset stored beside one ADC core; logs a failed read.
  int ReadUserGainAndOffset(int channel, int core, int& gain, int& offset);
  int InitializeDigitalGainAndOffsetParameters(ZYNDigitalGainAndOffsetParameters& p);
  int ValidateDigitalGainAndOffsetParameters(ZYNDigitalGainAndOffsetParameters const& p);
  int SetDigitalGainAndOffsetParameters(ZYNDigitalGainAndOffsetParameters const& p);
  int GetDigitalGainAndOffsetParameters(ZYNDigitalGainAndOffsetParameters& p);
  int InitializeDigitalGainAndOffsetParametersInternal(ZYNDigitalGainAndOffsetParametersInternal& p);
  int ValidateDigitalGainAndOffsetParametersInternal(ZYNDigitalGainAndOffsetParametersInternal const& p);
  int SetDigitalGainAndOffsetParametersInternal(ZYNDigitalGainAndOffsetParametersInternal const& p);
  int GetDigitalGainAndOffsetParametersInternal(ZYNDigitalGainAndOffsetParametersInternal& p);

#define ZYN_GEN4_SET_VERBS(Name)                                  \
  int Initialize##Name##Parameters(ZYN##Name##Parameters& p);     \
  int Validate##Name##Parameters(ZYN##Name##Parameters const& p); \
  int Set##Name##Parameters(ZYN##Name##Parameters const& p);      \
  int Get##Name##Parameters(ZYN##Name##Parameters& p);
  ZYN_GEN4_SET_VERBS(SampleSkip)
  ZYN_GEN4_SET_VERBS(Dbs)
  ZYN_GEN4_SET_VERBS(FirFilter)
  ZYN_GEN4_SET_VERBS(TestPattern)
  ZYN_GEN4_SET_VERBS(Qlev)
  ZYN_GEN4_SET_VERBS(Mvr)
  ZYN_GEN4_SET_VERBS(SignalProcessing)
#undef ZYN_GEN4_SET_VERBS

protected:
  friend class zyn::OwnRunsOf<ZYNGen4>;
  // The record waits end at the transfer's stop.
  void WakeOwnWaitsNow() {}
  // The record transfer's stop and its thread's join, then the transport's
  // threads, by the close's deadline.
  bool EndOwnRunsBy(const zyn::Deadline& by);
  bool ThreadLeftRunningNow() const;
  // Ends the record transfer and the long reads and waits on callers'
  // threads, and waits for them to leave, before any part they use goes;
  // the most-derived destructor calls it first. Idempotent.
  void StopEverythingRunning(const zyn::Deadline& by);
  // The first step of each destructor of the family: the stop above, then
  // a transfer thread that runs on past `by` is waited for without end,
  // since what it uses goes next. Only a device deleted directly, not by a
  // close that keeps it, has one.
  void StopEverythingBeforeItGoes(const zyn::Deadline& by);
  // Logs the refusal of a set while an acquisition runs: 0 or -4.
  int RefuseWhileAcquiring(const char* what);
  // A set's own checks of its frame: -1 for a wrong magic, -9 for a wrong id.
  int CheckSetMagic(uint64_t magic, const char* name);
  int CheckSetId(int32_t id, int32_t expected, const char* used_as);
  // The channels the acquisition path has (at most 8).
  int AcquisitionChannelCount() const;
  // The input-range calibration of a channel: its analog channel (from 0),
  // the nominal range and the digital gain of its selected range index.
  int ChannelCalibration(int channel, int& analog, float* nominal, int* digital_gain);

  // The entry of the dispatch for a module id whose driver the base owns;
  // null when no driver class of the base serves it.
  Gen4_IpRaw* CommonDriver(uint32_t module_id);
  int DispatchEntry(BaseAddress entry);
  int RunIoCheck(int node, const char* text);
  // The per-kind hooks of a port set identifier; null for one without.
  struct PortKind;
  static const PortKind* PortKindOf(int32_t id);
  // Each port event source in the product's order while each verb gives
  // one port's size: the array's size, or the first failure.
  int EachEventSourcePort(const std::function<int(const EventSourcePort& port)>& verb);
  // Whether a port pin may synchronise to the reference clock: -1, logged,
  // with an external clock generator (the product's own line) or a
  // trigger-control IP before v1.1; 0 when allowed or not asked for.
  int CheckReferenceSynchronisationUse(const ZYNEventSourcePortParametersPin& pin, const char* external_clock_line);
  // A port's threshold against the range its DAC reaches at the input
  // (from_dac, the product's transfer): 0, -1 logged, or the transfer's code.
  int CheckThreshold(double threshold, double dac_minimum, double dac_maximum,
                     const std::function<int(double, double&)>& from_dac, const char* port);
  // The layout default of a port, and the path through the board I/O and
  // trigger-control IPs that most port kinds share.
  int PortLayoutDefault(ZYNPort port, ZYNPortParameters& parameters);
  int ValidatePortByTriggerControl(ZYNPort port, ZYNPortParameters const& parameters);
  int SetPortByTriggerControl(ZYNPort port, ZYNPortParameters const& parameters);
  int GetPortByTriggerControl(ZYNPort port, ZYNPortParameters& parameters);
  // The sampling rate the periodic event source counts in; what names the
  // operation that needs it ("configuring the periodic event source", ...).
  int PeriodicSampleRate(const char* what, double& rate);
  bool UsesExternalClockGenerator() const {
    return m_clock_system_parameters.clock_generator == ZYN_CLOCK_GENERATOR_EXTERNAL_CLOCK;
  }

  // The products' debug commands of the external-trigger PHY (0x10003 to
  // 0x10005) and of a JESD PHY's eye scan (folder text in r1, scan
  // parameters in r2): 1 for success, 0 for failure.
  int ExtTrigPhyDebugCmd(Gen4_BoardIo& io, unsigned command, unsigned p1, unsigned p2, unsigned* r1);
  int EyeScanDebugCmd(Gen4_Jesd204Phy& phy, unsigned* r1, unsigned* r2);
  // The clock chip's register overrides (0x10015, 0x10016) and an ADC's
  // full-scale range and recalibration (0x10018, 0x10019; ADC number in
  // p1): 1 for success, 0 for failure or another command.
  int ChipDebugCmd(unsigned command, unsigned p1, unsigned p2, unsigned p3);

  // Logs an error line.
  void Error(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void Info(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // The one formatter behind Error, Info and Fail: the text as one line.
  void LogLine(unsigned level, const char* format, va_list args) __attribute__((format(printf, 3, 0)));

  // 2. The IP drivers (those whose classes exist; see CommonDriver).
  Gen4_BaseAddressMap m_ip_base_address_map;
  Gen4_XdmaControl m_ip_xdma_control;
  Gen4_DramFlowController m_ip_dram_flow_controller;
  Gen4_GainAndOffset m_ip_gain_and_offset;
  Gen4_TestPattern m_ip_test_pattern;
  Gen4_Dbs m_ip_dbs;
  Gen4_SampleSkip m_ip_sample_skip;
  Gen4_Pretrigger m_ip_pretrigger;
  Gen4_Acquisition m_ip_acquisition;
  Gen4_BarrelShifter m_ip_barrel_shifter;
  Gen4_DebugCounters m_ip_debug_counters;
  Gen4_FirmwareInfo m_ip_firmware_info;
  Gen4_SampleSorter m_ip_sample_sorter;
  Gen4_P2pPacker m_ip_p2p_packer;
  Gen4_IoChecker m_ip_io_checker;
  Gen4_P2pDispatcher m_ip_p2p_dispatcher;
  Gen4_Mvr m_ip_mvr;
  Gen4_TriggerDelay m_ip_trigger_delay;
  Gen4_LevelTrigger m_ip_level_trigger;
  Gen4_FirFilter m_ip_fir_filter;
  Gen4_UserLogic m_ip_user_logic1;
  Gen4_UserLogic m_ip_user_logic2;
  Gen4_TriggerControl m_ip_trigger_control;
  Gen4_QlevCombine m_ip_qlev_combine{*m_hwif, m_trace_logger};
  Gen4_QlevFilter m_ip_qlev_filter{*m_hwif, m_trace_logger};
  Gen4_QlevGain m_ip_qlev_gain{*m_hwif, m_trace_logger};
  // 3. The record transfer.
  Gen4_IpTransferPath m_transfer_path{m_ip_p2p_packer, m_ip_p2p_dispatcher, m_ip_dram_flow_controller};
  Gen4_DataTransfer m_data_transfer;
  // A close stopped the record transfer and joined its thread: the device
  // is deleted next, its destructor stops nothing again.
  bool m_transfer_ended = false;
  // 4. The SPI masters: system manager, then module ids 13 and 14.
  Gen4_Spi m_spi_system_manager;
  Gen4_Spi m_spi_bus1;
  Gen4_Spi m_spi_bus2;
  // 5. Installed by the product; null until then.
  std::unique_ptr<HWMod_LMK0482x_generic> m_clock_chip;
  // The product's clock chip on SPI bus 1, owned here.
  template <class Chip>
  Chip* InstallClockChip() {
    auto* chip = new Chip(&m_spi_bus1, &m_trace_logger);
    m_clock_chip.reset(chip);
    return chip;
  }
  // 6.
  Gen4_PortLayout m_port_layout;
  // 7.
  Gen4_SystemManagerSpi m_system_manager;
  // 8. The EEPROM blocks.
  EEBlock_BASIC m_ee_basic_mb;
  EEBlock_BASIC m_ee_basic_db;
  EEBlock_FEATURES m_ee_features_mb;
  EEBlock_FEATURES m_ee_features_db;
  EEBlock_GAINOFFS m_ee_gainoffs;
  EEBlock_CHANNELS m_ee_channels;
  EEBlock_ADJBIAS2 m_ee_adjbias2;
  EEBlock_INPRANG2 m_ee_inprang2;
  EEBlock_TRIGDEL m_ee_trigdel;
  EEBlock_REFCAL m_ee_refcal;
  EEBlock_DELAYLIN m_ee_delaylin;
  EEBlock_CLOCKSYS m_ee_clocksys;
  EEBlock_ADCRANGE m_ee_adcrange;
  // 9. From the CHANNELS block.
  int32_t m_nof_channels = 0;
  // 10. Data-bus properties: [0] DBT1, [1] DBT2.
  int32_t m_bus_channels[2] = {};
  int m_bus_parallel_samples[2][8] = {};
  int m_bus_bits_per_sample[2][8] = {};
  // 11.
  std::vector<int32_t> m_input_range_choice;
  // 12.
  ZYNClockSystemParameters m_clock_system_parameters{};
  // 13.
  int m_revision[kRevisionWords] = {};
  // 14.
  bool m_acquisition_running = false;
  bool m_eeprom_locked = true;
  bool m_open = false; // OpenInternal succeeded
  // 15.
  int32_t m_enumeration_state = kEnumerationPending;
  // 16.
  Gen4_TopLevelIo& m_top_level_io;
  const ProductBoard m_board;

  // The open's steps after the EEPROM parse: the product set-up and the IP
  // defaults that follow it.
  int FinishOpen();
  // What the clock-system validation needs to know of the board, but for
  // the product's feature bit and ADC cores.
  Gen4_ClockSystem::Board ClockSystemBoard();
  // Parts of the products' set-up and clock system that both share.
  // Defaults of the clock system, trigger-control register reset, defaults applied.
  int ApplyDefaultClockSystem();
  // The board parts a clock-system set starts with: the delay DAC output
  // (wording of its failure: "cannot"/"can not"), then the information
  // lines, then the data and JESD receive clocks are stopped.
  struct ClockSystemStart {
    Gen4_ClockSystem::Product product;
    Gen4_BoardIo& io;
    HWMod_DACx0508& delay_dac;
    unsigned delay_output;
    const char* wording;
  };
  // A clock-system set: refused while acquiring, validated, in force while
  // it is applied and kept only when every step succeeded. The product's
  // steps follow the start, each made while all before it succeeded; a code
  // they return ends the set at once.
  int ApplyClockSystem(const ZYNClockSystemParameters& p, const ClockSystemStart& start,
                       const std::function<int(WhileOk& run)>& steps);
  // A clock-system set being applied: in force while its steps run (the
  // JESD synchronisation reads it), the previous set back in force unless
  // Keep is called once every step succeeded.
  class ClockSystemInForce {
  public:
    ClockSystemInForce(ZYNGen4& device, const ZYNClockSystemParameters& p);
    ~ClockSystemInForce();
    ClockSystemInForce(const ClockSystemInForce&) = delete;
    ClockSystemInForce& operator=(const ClockSystemInForce&) = delete;
    void Keep() { m_kept = true; }

  private:
    ZYNGen4& m_device;
    const ZYNClockSystemParameters m_previous;
    bool m_kept = false;
  };
  // The delay DAC code relative to the calibrated default; wording: "cannot"/"can not".
  bool ApplyDelayAdjustment(const ZYNClockSystemParameters& p, HWMod_DACx0508& dac, unsigned output,
                            const char* wording);
  // The information lines of an application; -9 for a reference the product cannot apply.
  int LogClockSystem(Gen4_ClockSystem::Product product, const ZYNClockSystemParameters& p);
  bool ResynchroniseSysref();
  // Full-scale ranges of one ADC from the calibration, then its recalibration;
  // of every ADC in turn while each succeeds.
  bool ApplyAdcRanges(HWMod_ADC12DJ2700& adc, unsigned adc_index);
  bool ApplyAdcRanges();
  bool SetTriggerInputDelays(Gen4_BoardIo& io, double sampling_frequency, int factor);
  // The event sources' programmable delays, given in seconds, at the
  // sampling frequency fs; each written while all before it succeeded.
  struct SourceDelay {
    ZYNEventSource source;
    double seconds;
  };
  bool SetProgrammableDelays(double fs, std::initializer_list<SourceDelay> delays);
  // JESD synchronisation: every ADC's SYSREF sampling position and the
  // clock chip's sync, the receive clock on and its core clock measured;
  // then (after the links' set-up) the sorter's delays and the
  // reference-clock generator; the sync again with every ADC's SYSREF
  // setup-and-hold read and the packer reset; the sorter's verdict on the
  // link, the generator's lock.
  int StartJesdSynchronisation(Gen4_BoardIo& io, int core_clock);
  int ResynchroniseAndResetPacker();
  int SetupSampleSorterAndReference();
  int CheckSampleSorter(bool link_ok);
  int CheckReferenceSynchronisation();
  // The ADC's JESD mode from the firmware's channel count (2 with
  // dual_channels, 0 with single_channels) and the link settings, of which
  // the products differ in link3; false, logged, for another count.
  bool AdcLinkSettings(int dual_channels, int single_channels, uint32_t link3, int& jmode, JESD_conf& conf);
  // The sample sorter's channel inversion: a test pattern (raw) is read as
  // sent, real data as the CHANNELS block says.
  bool ApplyChannelInversion(bool raw);
  // Measures and logs a clock of the board; an invalid estimate only warns.
  int Measure(Gen4_BoardIo& io, int source);
  // The clock-system status's reference estimate from the board's counter
  // source when measured, else -1; a failed count replaces a good result.
  int AddReferenceEstimate(int result, Gen4_BoardIo& io, int source, bool measured, ZYNClockSystemStatus& status);
  // The DRAM controllers' calibration, judged for those the main-board
  // FEATURES block lists; then the traffic generators and the flow controller.
  int CheckDramCalibration(Gen4_BoardIo& io, unsigned feature_c0, unsigned feature_c1);
  int StartDramPath(Gen4_BoardIo& io, unsigned feature_c0, unsigned feature_c1);
  // The user EEPROM area: from 0xC000 to the end of the 64 KiB EEPROM.
  static constexpr unsigned kUserAreaStart = 0xC000;
  static constexpr unsigned kUserAreaSize = 0x4000;
  // The EEPROM of a target and where in it address lies (at); null, logged,
  // for an unknown target or a user-area access past the area's end.
  HWMod_EEPROM* EepromArea(ZYNEeprom target, unsigned address, unsigned long size, const char* function, unsigned& at);
  // Whether size bytes at address lie inside the user area; logs when not.
  bool UserAreaAccess(unsigned address, unsigned long size, const char* function);
  // Whether a board-area write of size bytes at address stays below the user area; logs when not.
  bool BelowUserArea(unsigned address, unsigned long size);
  // Logs the ZYNGen4 way and returns code (for one-line failure exits).
  int Fail(int code, const char* format, ...) __attribute__((format(printf, 3, 4)));

  ParameterInterface m_parameters{m_logger, [this] { return m_data_transfer.Lock(); },
                                  [this] { return m_data_transfer.Unlock(); }};
  bool m_parameter_rows = InstallParameterRows();

private:
  // A text of the BASIC block that names the product: -8 when it is absent.
  int IdentityText(const char* (EEBlock_BASIC::*field)() const, std::string& text);
  // The constant set's fields that the firmware's IPs give, before the
  // product's board adds its own.
  int InitializeIpConstants(ZYNConstantParameters& p);
  int InitializeIpConstants(int channel, ZYNConstantParametersChannel& p);
  bool InstallParameterRows();
  // The parameter text forms: current picks Get over Initialize, set Set over Validate.
  int WriteParametersJson(zyn::json::ZYNParametersJsonStructAdapter& adapter, ZYNParameterId id, bool current,
                          cJSON*& json);
  int ApplyParametersJson(zyn::json::ZYNParametersJsonStructAdapter& adapter, const cJSON* json, bool set);
  int WriteParametersString(ZYNParameterId id, bool current, char* buffer, unsigned long length, int format);
  int WriteParametersFile(ZYNParameterId id, bool current, char const* path, int format);
  int ReadParametersString(char const* text, unsigned long length, bool set);
  int ReadParametersFile(char const* path, bool set);
  // The arming steps of a start, under the device lock.
  int ArmForAcquisition();

  // The texts handed out by the char* operations; each stays valid until
  // this device's next call of the same operation.
  char m_serial_number[kSerialNumberLength + 1] = {};
  std::string m_product_name_text;
  std::string m_card_option_text;
};
