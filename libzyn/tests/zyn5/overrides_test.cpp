// Every operation the ZYN5 and ZYN6 device classes take over from the device
// base, called on a device found on its simulated board: none may answer
// with the base's "not supported" line. Arguments are zeros, and pointers
// into a zeroed scratch area, so that each call runs its own refusal or work.
#include "Zyn5Test.h"
#include "../zyn6/Zyn6Test.h"

#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

using namespace zyntest;

namespace {

// The names are looked up as text in the operation table, so a misspelt one compiles and fails
// only when the test runs. An operation is checked only if it is listed: a new override in the
// ZYN5 class needs its name added here. The calls run in this order on one device, so what an
// early call changes is still in effect for the later ones.
const std::vector<std::string> kZyn5Overrides = {
    "GetPtrData", "SetDataFormat", "GetZYNType", "GetNofChannels", "GetNofProcessingChannels", "GetNofFPGAs",
    "SetLvlTrigChannel", "GetLvlTrigChannel", "SetSampleSkip", "GetSampleSkip", "SetSampleDecimation",
    "SetChannelDecimation", "GetChannelDecimation", "SetAfeSwitch", "SetGainAndOffset", "GetGainAndOffset",
    "SetInterleavingIPBypassMode", "GetInterleavingIPBypassMode", "ResetInterleavingIP", "GetCardOption",
    "EnableClockRefOut", "SendIPCommand", "GetPCIeLinkWidth", "GetPCIeLinkRate", "SetExtTrigThreshold", "Blink",
    "WriteUserRegister", "ReadUserRegister", "WriteBlockUserRegister", "ReadBlockUserRegister", "BypassUserLogic",
    "EnableUseOfUserHeaders", "SetUserLogicFilter", "EnableUserLogicFilter", "ResetUserLogicFilter",
    "GetProductFamily", "GetHardwareAssemblyPartNumber", "GetHardwareSubassemblyPartNumber",
    "GetPCBAssemblyPartNumber", "GetPCBPartNumber", "GetFPGApart", "GetFPGATempGrade", "GetFPGASpeedGrade",
    "SetBiasDACPercentage", "SetupLevelTrigger", "SetLevelTriggerSequenceLength",
    "HasTriggeredStreamingFunctionality", "TriggeredStreamingSetup", "TriggeredStreamingSetupGatedAcq",
    "ContinuousStreamingSetup", "HasAdjustableInputRange", "SetAdjustableBias", "GetAdjustableBias",
    "SetFanControl", "SetupDBS", "GetData", "GetDataWH", "GetDataWHTS", "GetDataStreaming", "GetPtrStream",
    "IsAlive", "ReadEEPROM", "ReadEEPROMDB", "ResetDevice", "SetTransferBuffers", "WaitForTransferBuffer",
    "GetTransferBufferStatus", "FlushDMA", "SetTimeoutFlush", "WriteEEPROM", "WriteEEPROMDB", "SetLvlTrigLevel",
    "SetLvlTrigEdge", "SetClockSource", "SetExternalReferenceFrequency", "SetPll", "SetTriggerMode",
    "SetAuxTriggerMode", "SetPreTrigSamples", "SetTriggerDelay", "SetTriggerHoldOffSamples",
    "SetTrigLevelResetValue", "SetFixedShiftValue", "EnableFixedShift", "SetExternTrigEdge", "SetSTARBTrigEdge",
    "GetExternTrigEdge", "SetExternalTriggerDelay", "SetSyncTriggerDelay", "ArmTrigger", "DisarmTrigger",
    "StartStreaming", "StopStreaming", "SWTrig", "FlushPacketOnRecordStop", "CollectDataNextPage",
    "GetAcquiredRecords", "GetLvlTrigLevel", "GetLvlTrigEdge", "GetOutputWidth", "GetTriggerMode",
    "GetSamplesPerPage", "GetUSBAddress", "GetPCIeAddress", "GetEthernetAddress", "SetupEthernet",
    "SetEthernetDMASpeed", "SetStreamConfig", "GetStreamConfig", "SetStreamStatus", "GetStreamOverflow",
    "GetStatus", "GetBoardSerialNumber", "GetCalibrationInformation", "GetRevision", "GetRecordSize",
    "GetNofRecords", "IsUSBDevice", "IsEthernetDevice", "IsUSB3Device", "IsPCIeDevice", "IsMTCADevice",
    "IsPCIeLiteDevice", "IsVirtualDevice", "SendProcessorCommand", "ReadRegister", "GetTemperature",
    "GetTemperatureFloat", "MultiRecordSetup", "MultiRecordSetupGP", "GetMaxNofSamplesFromNofRecords",
    "GetMaxNofRecordsFromNofSamples", "MultiRecordClose", "GetAcquiredAll", "IsStartedOK", "MemoryDump",
    "GetDataFormat", "SetTestPatternMode", "SetupTestPatternPulseGenerator", "EnableTestPatternPulseGenerator",
    "SetupTestPatternPulseGeneratorPRBS", "WriteTrig", "SetConfigurationTrig", "SetupTriggerOutput",
    "SetInternalTriggerSyncMode", "GetExternalClockReferenceStatus", "SetTransferTimeout", "GetTransferTimeout",
    "SetEthernetPllFreq", "SetPointToPointPllFreq", "SetDirectionMLVDS", "SetDirectionPXI",
    "SetInternalTriggerPeriod", "SetInternalTriggerHighLow", "FX2ReadRequest", "FX2WriteRequest",
    "FX2SetRetryLimit", "GetUSBFWVersion", "GetProductID", "HasTrigHardware", "HasTrigoutHardware",
    "HasVariableTrigThreshold", "SetUserTransferBuffers", "HasAdjustableBias", "GetUSB3Config", "SetUSB3Config",
    "SetDMATest", "GetBoardProductName", "GetNofBytesPerSample", "GetNofDBSInstances", "SetADCClockDelay",
    "MVRGetWFAStatus", "MVRStartWFA", "MVRStopWFA", "MVRFlushWFA", "MVRWaitForWFACompletion", "MVRWaitForWFABuffer",
    "MVRRegisterWFABuffer", "MVRSetupWFA", "MVRSetupThreshold", "MVRSetThresholdFilter",
    "MVRGetDeviceNofAccumulations", "MVRUpdateNofAccumulations", "MVRSetWFAInternalTimeout",
    "MVREnableAccumulationGridSync", "SetupBlockAvg", "EnableRecordSegmenter", "SetupRecordSegmenter",
    "SetupInternal000", "SetupInternal006", "SetupInternal007", "SetupInternal008", "SetupInternal009",
    "SetupInternal010", "ReadInternal000", "PDSetupStreaming", "PDSetupLevelTrig", "PDEnableLevelTrig",
    "PDSetupTiming", "PDSetupHistogram", "PDReadHistogram", "PDClearHistogram", "PDSetupCharacterization",
    "PDGetCharacterizationStatus", "PDSetMinimumFrameLength", "HasFeature", "SetSWTrigValue",
    "MultiRecordSetChannelMask", "EnableGPIOSupplyOutput", "SetClockInputImpedance", "SetTriggerInputImpedance",
    "GetTriggerInputImpedance", "MeasureSupplyVoltage", "GetWriteCount", "GetWriteCountMax", "ResetWriteCountMax",
    "EnableGPIOPort", "SetDirectionGPIOPort", "WriteGPIOPort", "SetFunctionGPIOPort", "SetupUserRangeGPIO",
    "ReadGPIOPort", "SetupTimestampSync", "ArmTimestampSync", "DisarmTimestampSync", "GetTimestampSyncState",
    "GetTimestampSyncCount", "ResetTimestamp", "GetTimestampValue", "GetExternalTimestamp", "SetupTriggerBlocking",
    "ArmTriggerBlocking", "DisarmTriggerBlocking", "GetTriggerBlockingGateCount", "SetTriggerEdge",
    "GetTriggerEdge", "SetTriggerMaskMLVDS", "SetTriggerMaskPXI", "SetMixerFrequency", "SetMixerPhase",
    "SetEqualizerSDR", "ForceResynchronizationSDR", "SetCrosspointSDR", "GetSampleRate", "DebugCmd",
    "GetSystemManagerType", "GetConManSPIVersion", "ConManSPI", "SetTriggerThresholdVoltage", "SetGPVectorMode",
    "GetGPVectorMode", "SetupFrameSync", "EnableFrameSync", "SendWrCommand", "ReadWrCommandRxBuffer",
    "ClearWrCommandRxBuffer", "WrReadSpiFlash", "WrWriteSpiFlash", "WrWriteFileToLM32Mem",
    "SetClockReferenceDelayDAC", "AdjustClockReferenceDelay", "SetChannelSampleSkip", "SetChannelPretrigger",
    "SetChannelTriggerDelay", "SetChannelRecordLength", "SetChannelNumberOfRecords", "SetChannelLevelTriggerMask",
    "SetChannelTriggerMode", "SetStreamingChannelMask", "InitializeStreaming", "GetZYNDataDeviceStructSize",
    "GetZYNDataDeviceStruct", "SetTargetSampleRate", "StartDataAcquisition", "StopDataAcquisition",
    "WaitForRecordBuffer", "ReturnRecordBuffer", "InitializeParameters", "GetParameters", "SetParameters",
    "ValidateParameters", "BKUUpdateDoorbellAddress", "GetBKUParameters", "GetSetupStatus"};

// Kept apart from the ZYN5 list because the two classes take over different operations: the SDCard
// and DaisyChain groups appear only here, the MVR and PD groups only above. Putting a name here
// that the ZYN6 class leaves to the base makes the test report it.
const std::vector<std::string> kZyn6Overrides = {
    "GetZYNType", "GetNofChannels", "GetNofProcessingChannels", "GetNofFPGAs", "SetLvlTrigChannel",
    "GetLvlTrigChannel", "SetSampleSkip", "GetSampleSkip", "SetGainAndOffset", "GetGainAndOffset", "GetCardOption",
    "EnableClockRefOut", "GetPCIeLinkWidth", "GetPCIeLinkRate", "Blink", "WriteUserRegister", "ReadUserRegister",
    "WriteBlockUserRegister", "ReadBlockUserRegister", "BypassUserLogic", "SetUserLogicFilter",
    "EnableUserLogicFilter", "ResetUserLogicFilter", "GetProductFamily", "GetHardwareAssemblyPartNumber",
    "GetHardwareSubassemblyPartNumber", "GetPCBAssemblyPartNumber", "GetPCBPartNumber", "GetFPGApart",
    "GetFPGATempGrade", "GetFPGASpeedGrade", "SetBiasDACPercentage", "SetupLevelTrigger",
    "EnableLevelTriggerLogicOr", "HasAdjustableInputRange", "SetInputRange", "SetAdjustableBias",
    "GetAdjustableBias", "GetInputRange", "SetupDBS", "SetOffsetCompensationDAC", "GetData", "GetDataWH",
    "GetDataWHTS", "GetPtrStream", "IsAlive", "ReadEEPROM", "ReadEEPROMDB", "ResetDevice", "SetTransferBuffers",
    "WaitForTransferBuffer", "GetTransferBufferStatus", "FlushDMA", "WriteEEPROM", "WriteEEPROMDB",
    "SetLvlTrigLevel", "SetLvlTrigEdge", "SetClockSource", "SetTriggerMode", "SetAuxTriggerMode",
    "SetPreTrigSamples", "SetTriggerDelay", "SetTriggerHoldOffSamples", "SetTrigLevelResetValue",
    "SetExternalTriggerDelay", "ArmTrigger", "DisarmTrigger", "SWTrig", "CollectDataNextPage", "GetAcquiredRecords",
    "GetLvlTrigLevel", "GetLvlTrigEdge", "GetOutputWidth", "GetTriggerMode", "GetSamplesPerPage", "GetUSBAddress",
    "GetPCIeAddress", "GetStreamOverflow", "GetStatus", "GetBoardSerialNumber", "GetRevision", "GetNofRecords",
    "IsUSBDevice", "IsEthernetDevice", "IsUSB3Device", "IsPCIeDevice", "IsMTCADevice", "IsPCIeLiteDevice",
    "IsVirtualDevice", "SendProcessorCommand", "ReadRegister", "GetTemperature", "GetTemperatureFloat",
    "MultiRecordSetup", "MultiRecordSetupGP", "GetMaxNofSamplesFromNofRecords", "GetMaxNofRecordsFromNofSamples",
    "MultiRecordClose", "GetAcquiredAll", "IsStartedOK", "MemoryDump", "SetTestPatternMode",
    "SetupTestPatternPulseGenerator", "EnableTestPatternPulseGenerator", "SetupTestPatternPulseGeneratorPRBS",
    "SetConfigurationTrig", "SetupTriggerOutput", "SetInternalTriggerSyncMode", "SetTransferTimeout",
    "GetTransferTimeout", "SetPointToPointPllFreq", "SetDirectionMLVDS", "SetDirectionPXI",
    "SetInternalTriggerPeriod", "SetInternalTriggerHighLow", "FX2ReadRequest", "FX2WriteRequest",
    "FX2SetRetryLimit", "GetUSBFWVersion", "GetProductID", "HasTrigHardware", "HasTrigoutHardware",
    "HasVariableTrigThreshold", "HasAdjustableBias", "GetUSB3Config", "SetUSB3Config", "SetDMATest",
    "GetBoardProductName", "GetNofBytesPerSample", "GetNofDBSInstances", "HasFeature", "SetSWTrigValue",
    "MultiRecordSetChannelMask", "SetTriggerInputImpedance", "GetTriggerInputImpedance", "MeasureSupplyVoltage",
    "GetWriteCount", "GetWriteCountMax", "ResetWriteCountMax", "EnableGPIOPort", "SetDirectionGPIOPort",
    "WriteGPIOPort", "ReadGPIOPort", "SDCardInit", "SDCardErase", "SDCardRead", "SDCardWriterStatus",
    "SDCardBackupEnable", "SDCardBackupGetConfiguration", "SDCardBackupGetStatus", "SDCardBackupResetWriterProcess",
    "SDCardBackupSetAdditionalData", "SDCardGetNofSectors", "SDCardIsInserted", "SDCardBackupGetProgress",
    "SDCardBackupGetData", "SDCardBackupDaisyChainGetTriggerInformation", "SetupTimestampSync", "ArmTimestampSync",
    "DisarmTimestampSync", "SetTimestampSyncSeed", "GetTimestampSyncState", "ResetTimestamp",
    "SetupTriggerBlocking", "ArmTriggerBlocking", "DisarmTriggerBlocking", "GetTriggerBlockingGateCount",
    "SetTriggerEdge", "GetTriggerEdge", "SetTriggerMaskMLVDS", "SetTriggerMaskPXI", "GetSampleRate", "DebugCmd",
    "GetSystemManagerType", "GetConManSPIVersion", "ConManSPI", "HasConManSPIFeature", "GetDeviceSNConManSPI",
    "SetTriggerThresholdVoltage", "SetInputImpedance", "GetInputImpedance", "DaisyChainSetMode", "DaisyChainEnable",
    "DaisyChainReset", "DaisyChainSetupLevelTrigger", "DaisyChainSetupOutput", "DaisyChainSetOutputState",
    "DaisyChainGetInputState", "DaisyChainEnableOutput", "DaisyChainSetTriggerSource", "DaisyChainGetStatus",
    "DaisyChainGetNofPretriggerSamples", "DaisyChainGetTriggerInformation", "SetClockReferenceDelayDAC",
    "AdjustClockReferenceDelay", "SetChannelSampleSkip", "StartDataAcquisition", "StopDataAcquisition",
    "WaitForRecordBuffer", "ReturnRecordBuffer", "InitializeParameters", "GetParameters", "SetParameters",
    "ValidateParameters", "GetSetupStatus"};

// One megabyte gives an operation room to read or write through a pointer when the sizes passed
// with it are zero. The alignment lets the start of the area stand in for a pointer to any
// ordinary type. A call with several pointer arguments gets the same address for each of them, so
// its outputs may overlap its inputs.
alignas(64) unsigned char g_scratch[1 << 20];

// Builds one argument from its type alone: a pointer becomes the start of the scratch area, any
// other type its zero value, such as 0, false or 0.0. The choice has to be made at compile time,
// because the cast in the pointer branch would not compile for a type such as double. Pointers are
// deliberately not null, so a call gets past a plain null check and reaches the code behind it.
template <class T> T Arg() {
  if constexpr (std::is_pointer_v<T>)
    return reinterpret_cast<T>(g_scratch);
  else
    return T{};
}

// The parameter types are deduced from the member pointer, and the pack then expands to one Arg
// call per parameter. An operation taking an int and a pointer is thus called with 0 and
// g_scratch. Calling a virtual function through a pointer to member still dispatches on the
// object, so a pointer taken from ZYN runs the override of the device class. The result is
// dropped: a refusal is recognised by its log line, not by the return value.
template <class R, class... A> void CallWithZeros(ZYN& device, R (ZYN::*operation)(A...)) {
  (device.*operation)(Arg<A>()...);
}

// Each row of the operation table by name (two rows for an overloaded name).
std::multimap<std::string, std::function<void(ZYN&)>> Callers() {
  // A multimap rather than a map, because a map would keep only the first row of an overloaded
  // name and the other overload would go uncalled.
  std::multimap<std::string, std::function<void(ZYN&)>> callers;
// The table included below expands this macro once per row, so the callers follow the table
// without a second list to maintain. The cast to the exact signature picks one overload; without
// it, the address of an overloaded name would be ambiguous. The params argument brings its own
// parentheses and therefore follows the member pointer type directly. The lambda captures nothing
// and receives the device when it is called.
#define ZYN_OP(result, name, arity, params, def, exp) \
  callers.emplace(#name, [](ZYN& d) { CallWithZeros(d, static_cast<result(ZYN::*) params>(&ZYN::name)); });
#include "zyn/ZYNOperations.def"
  // The entries hold no device, so the same set can serve whatever device is passed in later.
  return callers;
}

// Refusals are recognised by this text alone. It has to stay in step with the message the base
// logs: if the two differ, the count never rises and both tests pass whatever the devices do.
constexpr const char* kNotSupported = "This function is not supported by the device.";

// The listed operations, each called once per table row, that answered with
// the base's line.
template <class Fixture>
std::vector<std::string> Unsupported(Fixture& test, ZYN& device, const std::vector<std::string>& listed) {
  // Built on the first call and then kept. As a local of a template it exists once per fixture
  // type, so the ZYN5 and the ZYN6 test each build their own.
  static const auto callers = Callers();
  std::vector<std::string> refused;
  // Finding and opening the device may already have logged the line, so the count starts from what
  // is there instead of from zero.
  size_t lines = test.CountOf(kNotSupported);
  for (const std::string& name : listed) {
    // The range covers the rows that share the name: one for a plain operation, two for an
    // overloaded one, none for an unknown name.
    auto range = callers.equal_range(name);
    // An unknown name gives an empty range, so nothing would be called and it would look like a
    // pass. This check turns that into a failure, and as it does not stop the test, the remaining
    // names are still tried.
    EXPECT_NE(range.first, range.second) << name << " is no operation of the device base";
    for (auto it = range.first; it != range.second; ++it) {
      // Cleared before every call, not just once per name: an operation may have written results
      // through its pointers, and the next one would then read them as its arguments.
      std::memset(g_scratch, 0, sizeof g_scratch);
      it->second(device);
    }
    // Counted after all overloads of the name have run, so a name is reported once even if both of
    // its overloads were refused.
    const size_t now = test.CountOf(kNotSupported);
    if (now != lines)
      refused.push_back(name);
    // Moving the baseline charges a refusal to its own name only. If the count goes from 0 to 1 at
    // one operation, the next is compared with 1 and is not reported unless it adds a line itself.
    lines = now;
  }
  return refused;
}

// Puts a space between names but none in front of the first: the names A and B give "A B", and an
// empty list gives an empty string. Comparing that string with "" lets a failing test print the
// refused operations by name instead of just their number.
std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& n : names)
    text += (text.empty() ? "" : " ") + n;
  return text;
}

// Unsupported is a free function template, outside the fixture, and asks for a public CountOf.
// This class supplies it by passing the text on to the fixture's own Count. The ZYN6 fixture below
// has a different base but offers the same member, which is all the template needs.
class Zyn5Overrides : public Zyn5Test<> {
public:
  size_t CountOf(const char* text) { return Count(text); }
};

TEST_F(Zyn5Overrides, NoListedOperationFallsBackToTheBase) {
  // The same variant goes into the profile and into the search, so the board and its chips
  // describe one configuration.
  Zyn5Variant v;
  ZYN5* device = FindAndGet(profiles::Zyn5Board(v), v);
  // Has to stop the test here, because the device is dereferenced in the next statement. The
  // logged errors are printed to show why the open failed.
  ASSERT_NE(device, nullptr) << ErrorLines();
  // Arguments of zero may well make an operation fail, and that is accepted: only the base's line
  // counts as a fallback.
  EXPECT_EQ(Joined(Unsupported(*this, *device, kZyn5Overrides)), "");
}

// Repeats the small adaptor on top of the ZYN6 fixture, whose set-up and board differ from those
// of the ZYN5 one.
class Zyn6Overrides : public Zyn6Open {
public:
  size_t CountOf(const char* text) { return Count(text); }
};

TEST_F(Zyn6Overrides, NoListedOperationFallsBackToTheBase) {
  // The device exists only after the listing has found it, so this step comes before the first use
  // of Device6.
  ASSERT_EQ(FindZyn6(), 1) << ErrorLines();
  // Checked separately from the count, since a listed device could still be of another class than
  // the fixture expects, and the next line dereferences the pointer.
  ASSERT_NE(Device6(), nullptr);
  EXPECT_EQ(Joined(Unsupported(*this, *Device6(), kZyn6Overrides)), "");
}

} // namespace
