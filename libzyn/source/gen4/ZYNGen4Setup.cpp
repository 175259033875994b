// The Gen4 open after the EEPROM parse, and the parameter interface's
// entry verbs with the clock-system set.
#include "HWModules/HWMod_ADC12DJ2700.h"
#include "HWModules/HWMod_DACx0508.h"
#include "HWModules/HWMod_LMK0482x_generic.h"
#include "LogHelpers.h"
#include "ZYNClock.h"
#include "ZYNConstants.h"
#include "gen4/Gen4_BoardIo.h"
#include "gen4/Gen4_Steps.h"
#include "gen4/ZYNGen4.h"

#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstdio>

// Logs a printf-style message at error level and hands the code back, so a failing step can log
// and return in one statement.
int ZYNGen4::Fail(int code, const char* format, ...) {
  va_list args;
  va_start(args, format);
  LogLine(ZYN_TRACE_LEVEL_ERROR, format, args);
  va_end(args);
  return code;
}

// Runs the numbered steps in order and returns the code of the first that fails. The device is set
// up before the trigger control is enumerated, and the blocks are reset before the default
// parameters are written, so that a reset can't undo them.
int ZYNGen4::FinishOpen() {
  // 15.
  if (int rc = SetupDevice(SETUP_MODE_DEFAULT))
    return rc;
  // 16.
  if (int rc = m_ip_trigger_control.EnumerateCore()) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "OpenInternal", 559,
                               "Failed to enumerate trigger control core module (internal error). Error code %d.\n",
                               rc);
    return rc;
  }
  // 17.
  if (int rc = InOrder([&] { return m_ip_trigger_control.SoftReset(); }, [&] { return m_ip_sample_skip.Reset(); },
                       [&] { return m_ip_acquisition.Reset(); }, [&] { return m_ip_barrel_shifter.Reset(); },
                       [&] { return m_ip_debug_counters.Reset(); }, [&] { return m_ip_test_pattern.Reset(); }))
    return rc;
  // 18.
  if (m_ip_gain_and_offset.IsEnumerated())
    if (int rc = m_ip_gain_and_offset.Reset())
      return rc;
  // Blocks that were not enumerated are skipped, so firmware without them still opens.
  if (m_ip_pretrigger.IsEnumerated())
    if (int rc = m_ip_pretrigger.Reset())
      return rc;
  if (m_ip_trigger_delay.IsEnumerated())
    if (int rc = m_ip_trigger_delay.EnableGlobal(false))
      return rc;
  // 19.
  if (m_ip_dbs.IsEnumerated()) {
    int instances = 0;
    if (int rc = m_ip_dbs.GetNofInstances(instances))
      return rc;
    for (int i = 0; i < instances; ++i)
      m_ip_dbs.LogVersion(i);
  }
  // 20. The CHANNELS block counts channels from 1.
  for (int ch = 0; ch < m_nof_channels; ++ch) {
    bool inverted = false;
    // The sample sorter counts channels from 0 while the EEPROM block starts at 1, so sorter
    // channel 0 takes the entry of channel 1. A missing entry ends the open with -9.
    if (!m_ee_channels.IsInverted(ch + 1, inverted))
      return -9;
    if (int rc = m_ip_sample_sorter.SetChannelInversion(ch, inverted))
      return rc;
  }
  return FinishOpenWithDefaults();
}

// The port layout comes first because the default port sets are read from it. The constant set is
// needed next for the firmware type, and only then is the complete default set built and written.
int ZYNGen4::FinishOpenWithDefaults() {
  // 21.
  if (int rc = InitializePortLayout())
    return rc;
  // 22. and 23.
  ZYNConstantParameters constant;
  // Success is the exact size of the structure, so the comparison catches negative codes as well
  // as a wrong size.
  const int constant_size = InitializeConstantParameters(constant);
  if (constant_size != int(sizeof constant)) {
    Error("Failed to initialize constant parameters.");
    return constant_size;
  }
  if (int rc = m_data_transfer.SetFirmwareType(constant.firmware.type))
    return rc;
  // 24. Every IP starts from the default parameters.
  std::unique_ptr<ZYNParameters> top(new ZYNParameters);
  const int initialized = InitializeParameters(*top);
  if (initialized != int(sizeof(ZYNParameters))) {
    Error("Failed to initialize top level parameters.");
    return initialized;
  }
  // Writing the defaults through the ordinary set path gives them the same handling as a caller's
  // set.
  const int set = SetParameters(*top);
  if (set != int(sizeof(ZYNParameters))) {
    Error("Failed to set top level parameters.");
    return set;
  }
  // 25.
  return 0;
}

// --- parameter interface ----------------------------------------------------

bool ZYNGen4::InstallParameterRows() {
  // A row holds the four callables for one parameter identifier. The lambdas capture this, so the
  // rows must not be used after the device is gone. They cast the untyped pointer without a check
  // of the type, so the identifier and the structure passed in have to match.
  ParameterInterface::Row clock;
  clock.initialize = [this](ZYNParameterId, void* p) {
    return InitializeClockSystemParameters(*static_cast<ZYNClockSystemParameters*>(p));
  };
  clock.validate = [this](void const* p) {
    const auto& set = *static_cast<ZYNClockSystemParameters const*>(p);
    // The magic is checked before other fields are interpreted. The set callable repeats the
    // check, so it does not depend on a separate validate call.
    if (int rc = m_parameters.CheckMagic(set.magic, "clock system"))
      return rc;
    return ValidateClockSystemParameters(set);
  };
  clock.set = [this](void const* p) {
    const auto& set = *static_cast<ZYNClockSystemParameters const*>(p);
    if (int rc = m_parameters.CheckMagic(set.magic, "clock system"))
      return rc;
    return SetClockSystemParameters(set);
  };
  clock.get = [this](ZYNParameterId, void* p) {
    return GetClockSystemParameters(*static_cast<ZYNClockSystemParameters*>(p));
  };
  m_parameters.SetRow(ZYN_PARAMETER_ID_CLOCK_SYSTEM, clock);
  InstallParameterSetRows(m_parameters);
  InstallEventAndPortRows(m_parameters);
  return true;
}

// The untyped verbs forward to m_parameters, where the rows installed above lead back to the typed
// functions of this class.
int ZYNGen4::InitializeParameters(ZYNParameterId id, void* p) { return m_parameters.InitializeParameters(id, p); }
int ZYNGen4::ValidateParameters(void const* p) { return m_parameters.ValidateParameters(p); }
int ZYNGen4::SetParameters(void const* p) { return m_parameters.SetParameters(p); }
int ZYNGen4::GetParameters(ZYNParameterId id, void* p) { return m_parameters.GetParameters(id, p); }
int ZYNGen4::InitializeParametersInternal(ZYNParameterId id, void* p) {
  return m_parameters.InitializeParametersInternal(id, p);
}
int ZYNGen4::ValidateParametersInternal(void const* p) { return m_parameters.ValidateParametersInternal(p); }
int ZYNGen4::SetParametersInternal(void const* p) { return m_parameters.SetParametersInternal(p); }
int ZYNGen4::GetParametersInternal(ZYNParameterId id, void* p) { return m_parameters.GetParametersInternal(id, p); }

int ZYNGen4::InitializeClockSystemParameters(ZYNClockSystemParameters& p) {
  return Gen4_ClockSystem::Initialize(m_ee_channels, m_ee_clocksys, p);
}

int ZYNGen4::GetClockSystemParameters(ZYNClockSystemParameters& p) {
  // Answers from the set in force held in memory and reads no chip. ApplyClockSystem replaces that
  // copy.
  p = m_clock_system_parameters;
  return Gen4_ClockSystem::kSize;
}

Gen4_ClockSystem::Board ZYNGen4::ClockSystemBoard() {
  return Gen4_ClockSystem::FromBlocks(m_ee_channels, m_ee_delaylin, m_ee_clocksys);
}

// --- set-up and clock-system parts both products share ----------------------

int ZYNGen4::ApplyDefaultClockSystem() {
  // The defaults are written straight into the set in force, then the trigger control registers
  // are reset, and after that the defaults go through the regular set path.
  if (InitializeParameters(ZYN_PARAMETER_ID_CLOCK_SYSTEM, &m_clock_system_parameters) != Gen4_ClockSystem::kSize)
    return Fail(-9, "Failed to initialize clock system parameters to their default values.");
  if (int rc = m_ip_trigger_control.ResetRegisters()) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SetupDevice", __LINE__,
                               "m_ip_trigger_control.ResetRegisters() failed with code %d\n", rc);
    return rc;
  }
  // Passing a local copy keeps the argument unchanged while the member it came from is replaced or
  // restored during the call.
  const ZYNClockSystemParameters defaults = m_clock_system_parameters;
  if (SetParameters(&defaults) != Gen4_ClockSystem::kSize)
    return Fail(-9, "Failed to set default clock system parameters.");
  return 0;
}

// Frame around a product's clock set-up: it refuses a running acquisition, validates, puts the new
// set in force for the time being, and runs the shared steps before the product's own. It returns
// the set size on success and a negative or step code otherwise.
int ZYNGen4::ApplyClockSystem(const ZYNClockSystemParameters& p, const ClockSystemStart& start,
                              const std::function<int(WhileOk& run)>& steps) {
  if (m_acquisition_running)
    return Fail(-4, "Setting clock system parameters during data acquisition is not supported.");
  const int valid = ValidateClockSystemParameters(p);
  if (valid != Gen4_ClockSystem::kSize)
    return valid;
  // From here on, code that reads m_clock_system_parameters sees the new set, as
  // SetupSampleSorterAndReference does. A return before Keep lets the destructor bring back the
  // previous one.
  ClockSystemInForce in_force(*this, p);
  // Each step runs while all before it succeeded; the waits elapse anyway.
  WhileOk run;
  if (p.delay_adjustment_enabled != 0) {
    // A failed step is not returned at once: run remembers it, and the check of run.ok() below
    // turns it into -9.
    run([&] { return ApplyDelayAdjustment(p, start.delay_dac, start.delay_output, start.wording); });
    zyn::clock().SleepMs(100);
  }
  if (int rc = LogClockSystem(start.product, p))
    return rc;
  run([&] { return start.io.EnableDataClock(false) == 0 && start.io.EnableJesdRxClock(false) == 0; });
  // A nonzero code from the product's steps is returned as it is, ahead of the general -9.
  if (int rc = steps(run))
    return rc;
  if (!run.ok())
    return Fail(-9, "Failed to set up the clock system.");
  // Must stay after the last check that can fail, since it stops the destructor from restoring the
  // old set.
  in_force.Keep();
  return Gen4_ClockSystem::kSize;
}

// The initializer list saves the old set before the body overwrites it.
ZYNGen4::ClockSystemInForce::ClockSystemInForce(ZYNGen4& device, const ZYNClockSystemParameters& p)
    : m_device(device), m_previous(device.m_clock_system_parameters) {
  device.m_clock_system_parameters = p;
}

// Restores the stored parameters unless Keep was called. It rewrites no chip, which is why the
// message speaks of the hardware separately.
ZYNGen4::ClockSystemInForce::~ClockSystemInForce() {
  if (m_kept)
    return;
  m_device.m_clock_system_parameters = m_previous;
  // The chips are written step by step before a later step can fail.
  m_device.Error("The previous clock system parameters stay in force; the clock hardware may be left partly "
                 "configured until a clock system set succeeds.");
}

// Turns the requested delay into a DAC code relative to the calibrated default and writes it. The
// delay is given in seconds, so 50e-12 becomes 50 ps for the calculation. It returns false without
// calibration data, for a code outside 16 bits, or when the DAC write fails.
bool ZYNGen4::ApplyDelayAdjustment(const ZYNClockSystemParameters& p, HWMod_DACx0508& dac, unsigned output,
                                   const char* wording) {
  int current = 0;
  if (!m_ee_delaylin.GetDefaultDacValue(0, current)) {
    Error("No calibration data present for clock delay adjustment. The delay adjustment %s be enabled.", wording);
    return false;
  }
  // Validation bounds the delay to 300 ps, so the picoseconds fit a float.
  const float delay_ps = float(p.delay_adjustment * 1e12);
  // Starting at -1 makes a calculation that leaves the code unset fail the range check.
  int code = -1;
  if (!m_ee_delaylin.CalculateRelativeDACValue(0, delay_ps, current, &code) || code < 0 || code > 0xFFFF)
    return false;
  return dac.SetCode16b(output, unsigned(code)) != 0;
}

// Fails only for the internal PLL with a reference source that has no text for this product.
// ApplyClockSystem then stops before it switches the data clock. For another generator the
// reference is not looked at.
int ZYNGen4::LogClockSystem(Gen4_ClockSystem::Product product, const ZYNClockSystemParameters& p) {
  if (p.clock_generator != ZYN_CLOCK_GENERATOR_INTERNAL_PLL) {
    Info("Clock generator: External clock.");
    return 0;
  }
  const char* reference = Gen4_ClockSystem::ReferenceText(product, p.reference_source);
  if (reference == nullptr)
    return -9;
  Info("Clock generator: Internal PLL.");
  Info("%s", reference);
  Info("%s", p.low_jitter_mode_enabled ? "Low jitter mode: enabled." : "Low jitter mode: disabled.");
  Info("%s", p.delay_adjustment_enabled ? "Clock delay adjustment: enabled." : "Clock delay adjustment: disabled.");
  return 0;
}

bool ZYNGen4::ResynchroniseSysref() {
  HWMod_LMK0482x_generic& chip = *m_clock_chip;
  // The chain fixes the order of the steps and skips the rest after a failure. The wait below
  // elapses in either case, and the SYSREF buffers are cleared only if the whole chain succeeded.
  const bool ok = chip.SetSYSREFControlMode(4) && chip.AllowDividerSync(false, true) && chip.SyncRequest() &&
                  chip.AllowDividerSync(false, false) && chip.SetSYSREFControlMode(2);
  zyn::clock().SleepMs(10);
  return ok && chip.ClearSYSREFBuffers(false);
}

bool ZYNGen4::ApplyAdcRanges(HWMod_ADC12DJ2700& adc, unsigned adc_index) {
  // A board without range calibration counts as a success and gets no recalibration.
  if (!m_ee_adcrange.IsPresent())
    return true;
  for (unsigned core = 0; core < 2; ++core) {
    unsigned short range = 0;
    // A core without a stored range is skipped, while a stored range that the ADC refuses is a
    // failure.
    if (m_ee_adcrange.GetFullScaleRange(adc_index, core, range) && !adc.SetFullScaleRange(core, range))
      return false;
  }
  // One recalibration follows after both cores have their ranges.
  return adc.TriggerAdcRecalibration() != 0;
}

bool ZYNGen4::ApplyAdcRanges() {
  // The position in the list is also the index into the calibration block, so the two orders must
  // agree.
  for (size_t i = 0; i < m_board.adcs.size(); ++i)
    if (!ApplyAdcRanges(*m_board.adcs[i], unsigned(i)))
      return false;
  return true;
}

bool ZYNGen4::SetTriggerInputDelays(Gen4_BoardIo& io, double sampling_frequency, int factor) {
  // The rate becomes a float and the taps integers: each must be finite and
  // in range first, and only the taps the calibration has are written.
  const double rate = factor > 0 ? sampling_frequency / factor : 0;
  // Written as a negated condition so that NaN is refused as well. A factor of zero or less gave a
  // rate of 0 above and ends here too; 2.5e9 with a factor of 2 gives 1.25e9 and passes.
  if (!(rate > 0 && rate <= FLT_MAX)) {
    Error("Invalid sample rate %.1f for the trigger input delays.", rate);
    return false;
  }
  // The calibration of the external trigger input.
  if (!m_ee_trigdel.InterpolateIdelays(2, float(rate)))
    return false;
  if (io.ExtTrigPhyReset() != 0)
    return false;
  for (int lane = 0; lane < 32; ++lane) {
    float taps = 0;
    // The first lane without a value ends the loop, so a calibration for 12 lanes writes lanes 0
    // to 11.
    if (!m_ee_trigdel.GetInterpolatedDelayValue(lane, taps))
      break;
    // Rounded before the range check: 37.6 becomes tap 38, 511.4 becomes 511 and passes, and 511.5
    // becomes 512 and is refused.
    const float tap = std::round(taps);
    if (!(tap >= 0 && tap <= 511)) {
      Error("Trigger input delay of lane %d out of range: %.1f taps.", lane, double(taps));
      return false;
    }
    if (io.ExtTrigPhyWriteIdelay(unsigned(lane), unsigned(tap)) != 0)
      return false;
  }
  return true;
}

bool ZYNGen4::SetProgrammableDelays(double fs, std::initializer_list<SourceDelay> delays) {
  // Delays are given in seconds and passed on in sample periods: 100 ns at 2 GHz is 200. The first
  // refusal ends the loop, leaving earlier sources with their new delay.
  for (const SourceDelay& d : delays)
    if (!zyn::Gen4IpSucceeded(m_ip_trigger_control.SetEventSourceProgrammableDelay(d.source, d.seconds * fs)))
      return false;
  return true;
}

// The ADCs get their SYSREF sampling position before the sync is requested, and the receive clock
// is enabled after it. The frequency measurement at the end does not affect the result.
int ZYNGen4::StartJesdSynchronisation(Gen4_BoardIo& io, int core_clock) {
  for (HWMod_ADC12DJ2700* adc : m_board.adcs)
    if (!adc->SetSysrefSamplingPosition(6, true))
      return -9;
  if (!m_clock_chip->SyncRequest())
    return -9;
  if (int rc = io.EnableJesdRxClock(true))
    return rc;
  zyn::clock().SleepMs(100);
  Measure(io, core_clock);
  return 0;
}

int ZYNGen4::ResynchroniseAndResetPacker() {
  // The sync and every read are made before the verdict.
  const bool sync = m_clock_chip->SyncRequest() != 0;
  bool sysref = true;
  // The read is the left operand of &&, so it is made for every ADC even after one has failed.
  // With the operands swapped, a failure would skip the remaining reads.
  for (HWMod_ADC12DJ2700* adc : m_board.adcs)
    sysref = adc->ReadSysrefSetupAndHold(nullptr, nullptr) != 0 && sysref;
  if (!sync || !sysref)
    return -9;
  if (int rc = m_ip_p2p_packer.SoftReset())
    return rc;
  zyn::clock().SleepMs(50);
  return 0;
}

int ZYNGen4::SetupSampleSorterAndReference() {
  if (int rc = InOrder([&] { return m_ip_sample_sorter.SoftReset(); },
                       [&] { return m_ip_sample_sorter.SetFifoInputEnableDelay(540); },
                       [&] { return m_ip_sample_sorter.SetFifoReadoutEnableDelay(605); }))
    return rc;
  // Trigger control versions before 1.1 end here with success, without a reference generator
  // set-up.
  if (!m_ip_trigger_control.IpVersionGreaterOrEqual(1, 1))
    return 0;
  if (m_clock_system_parameters.clock_generator == ZYN_CLOCK_GENERATOR_EXTERNAL_CLOCK)
    return m_ip_trigger_control.DisableClockReferenceGenerator();
  int clocks = 0, references = 0;
  // A ratio that can't be read costs only the reference synchronization, so it is logged as a
  // warning and the set-up goes on.
  if (!m_clock_chip->GetReferenceToClockRatio(clocks, references)) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_WARNING, "SynchronizeJesdInterface", __LINE__,
                               "Failed to read reference to clock ratio. Cannot configure reference clock "
                               "synchronization (internal error).\n");
    return 0;
  }
  // The generator is used only with at least 16 clocks per reference. For 160 clocks to 10
  // references, 160 < 160 is false and it is set up with 160 and 80; with 150 clocks it is
  // disabled. The 64-bit product can't overflow, and passing this test keeps 8 * references within
  // an int.
  if (int64_t(clocks) < 16 * int64_t(references))
    return m_ip_trigger_control.DisableClockReferenceGenerator();
  return m_ip_trigger_control.SetupClockReferenceGenerator(clocks, 8 * references);
}

int ZYNGen4::CheckSampleSorter(bool link_ok) {
  unsigned errors = 0;
  int count = 0;
  // Both reads are made and the count is logged before the verdict, so the log has it even when
  // the link has failed.
  const bool error_read = zyn::Gen4IpSucceeded(m_ip_sample_sorter.CheckError(0, errors));
  const bool count_read = zyn::Gen4IpSucceeded(m_ip_sample_sorter.GetFifoCount(0, count));
  Info("Sample sorter: FIFO count = %d", count);
  return link_ok && error_read && count_read && errors == 0 ? 0 : -9;
}

int ZYNGen4::CheckReferenceSynchronisation() {
  // Skips the external clock and the older IP versions, for which SetupSampleSorterAndReference
  // starts no generator.
  if (m_clock_system_parameters.clock_generator == ZYN_CLOCK_GENERATOR_EXTERNAL_CLOCK ||
      !m_ip_trigger_control.IpVersionGreaterOrEqual(1, 1))
    return 0;
  bool synchronized = false;
  if (int rc = m_ip_trigger_control.IsClockReferenceSynchronized(synchronized))
    return rc;
  // A missing lock is a warning and not an error; the device stays usable without reference
  // synchronization.
  if (!synchronized)
    m_logger->LogMessage(ZYN_TRACE_LEVEL_WARNING,
                         "The internal reference clock generator is not synchronized. Synchronizing external signals "
                         "to the reference clock will not be possible.\n");
  return 0;
}

// The dual channel count selects jmode 2, the single count leaves 0, and another count is logged
// and gives false. The link settings are filled in even then, so the caller has to check the
// result before it uses them.
bool ZYNGen4::AdcLinkSettings(int dual_channels, int single_channels, uint32_t link3, int& jmode, JESD_conf& conf) {
  int channels = 0;
  bool ok = zyn::Gen4IpSucceeded(m_ip_firmware_info.GetNofChannels(Gen4_FirmwareInfo::DBT1, channels));
  jmode = 0;
  if (ok && channels == dual_channels) {
    jmode = 2;
  } else if (ok && channels != single_channels) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SetupDevice", __LINE__,
                               "Unsupported number of channels %d (internal error).\n", channels);
    ok = false;
  }
  conf.F = 8;
  conf.link1 = 5;
  conf.K = 32;
  conf.link3 = link3;
  return ok;
}

// With raw set, the EEPROM block is not consulted and inversion is switched off for each channel.
// Otherwise a channel without an entry fails the call.
bool ZYNGen4::ApplyChannelInversion(bool raw) {
  for (int ch = 0; ch < m_nof_channels; ++ch) {
    bool inverted = false;
    if (!raw && !m_ee_channels.IsInverted(ch + 1, inverted))
      return false;
    if (!zyn::Gen4IpSucceeded(m_ip_sample_sorter.SetChannelInversion(ch, inverted)))
      return false;
  }
  return true;
}

// Returns the status of the measurement; the estimate itself is dropped.
int ZYNGen4::Measure(Gen4_BoardIo& io, int source) {
  double estimate = 0;
  return io.GetFrequencyEstimate(source, estimate, true, ZYN_TRACE_LEVEL_WARNING);
}

int ZYNGen4::AddReferenceEstimate(int result, Gen4_BoardIo& io, int source, bool measured,
                                  ZYNClockSystemStatus& status) {
  // Stays -1 when no measurement is asked for or when it fails, so a reader can tell that from a
  // frequency.
  status.reference_source_frequency_estimate = -1;
  if (!measured)
    return result;
  // The estimate arrives in MHz: 10.00026 becomes 10000.26 kHz, is rounded to 10000 and is
  // reported as 10000000 Hz.
  double mhz = 0;
  const int rc = io.GetFrequencyEstimate(source, mhz, true, ZYN_TRACE_LEVEL_WARNING);
  // A failed measurement replaces a good result but does not hide an earlier error: a set size
  // with -1 gives -1, while -9 with -1 stays -9.
  if (rc != 0)
    return result >= 0 ? rc : result;
  // Reported in Hz, to the nearest kHz.
  status.reference_source_frequency_estimate = std::floor(mhz * 1000 + 0.5) * 1000;
  return result;
}

namespace {
constexpr int kDramTimeoutMs = 500;
constexpr unsigned kDramFifoEnd = 0x3FFFFFF;
} // namespace

// A bank has to be calibrated only if the motherboard EEPROM lists its feature, so a board with
// one bank passes when the other stays uncalibrated. An error from the wait itself is returned
// first.
int ZYNGen4::CheckDramCalibration(Gen4_BoardIo& io, unsigned feature_c0, unsigned feature_c1) {
  bool calibrated[2] = {false, false};
  if (int rc = io.WaitForDramCalibration(calibrated, kDramTimeoutMs))
    return rc;
  if (m_ee_features_mb.HasFeature(feature_c0) && !calibrated[0])
    return Fail(-9, "DRAM controller C0 / Bank 1 failed to calibrate.");
  if (m_ee_features_mb.HasFeature(feature_c1) && !calibrated[1])
    return Fail(-9, "DRAM controller C1 / Bank 2 failed to calibrate.");
  return 0;
}

// Calibration is checked before the DRAM is exercised. The flow controller, where there is one,
// gets its read block setting and FIFO range before the bypass is switched off, so data does not
// go through the DRAM with an old range.
int ZYNGen4::StartDramPath(Gen4_BoardIo& io, unsigned feature_c0, unsigned feature_c1) {
  if (int rc = CheckDramCalibration(io, feature_c0, feature_c1))
    return rc;
  if (int rc = io.RunDramTg(true, true))
    return rc;
  if (m_ip_dram_flow_controller.IsEnumerated()) {
    if (int rc = m_ip_dram_flow_controller.EnableMinReadBlock(true))
      return rc;
    if (int rc = SetDramFifoRange(0, kDramFifoEnd))
      return rc;
    if (int rc = m_ip_dram_flow_controller.BypassDram(false))
      return rc;
  }
  return 0;
}

// An address or size that reaches past the user area would reach the
// calibration or wrap round to it; neither is the user's to touch.
bool ZYNGen4::UserAreaAccess(unsigned address, unsigned long size, const char* function) {
  // The sum is made in 64 bits: 0x20 bytes at 0xFFFFFFF0 would wrap to 0x10 in 32 bits and pass.
  // An access that ends exactly at the area's size is accepted.
  if (uint64_t(address) + uint64_t(size) <= kUserAreaSize)
    return true;
  m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, function, __LINE__,
                             "Invalid EEPROM access, %lu bytes at 0x%08X exceed the user's area (0x%08X bytes).\n",
                             size, address, kUserAreaSize);
  return false;
}

bool ZYNGen4::BelowUserArea(unsigned address, unsigned long size) {
  // A write may end exactly at kUserAreaStart, because that address is the first byte it does not
  // touch.
  if (uint64_t(address) + size <= kUserAreaStart)
    return true;
  m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "WriteEeprom", __LINE__,
                             "Invalid EEPROM access, writing %zu bytes at 0x%08X would write into the user's area "
                             "(starting at 0x%08X).\n",
                             size_t(size), address, kUserAreaStart);
  return false;
}
