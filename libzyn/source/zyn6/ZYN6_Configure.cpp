// The default configuration of a ZYN6 whose modules were just bound.
#include "zyn6/ZYN6.h"

#include "ZYNClock.h"
#include "ZYNTraceLogger.h"

namespace {
constexpr unsigned int kAdcChipSelect[2] = {0, 1};
constexpr unsigned int kLmkChipSelect = 2;
constexpr unsigned int kDacChipSelect[3] = {3, 4, 5};
constexpr unsigned int kClockBufferAddress = 0x55;
constexpr unsigned int kAdcPowerSettleMs = 50;
constexpr unsigned int kDefaultOffsetCode = 0x8000;
constexpr int kUnityGain = 1024;
constexpr unsigned int kPacketChunkBytes = 0xB40;
constexpr unsigned int kMemoryChunkBytes = 0x1200;
constexpr unsigned char kExternalTriggerDelay = 32;
constexpr double kTrigThresholdVolts = 0.6;
} // namespace

int ZYN6::ReadFirmwareInfo() {
  unsigned int parallel = 0, channels = 0, factor = 1;
  if (!m_general_io->GetFirmwareInfo(&parallel, &channels, nullptr, &factor) || !m_general_io->CheckValidFirmware())
    return 0;
  // The counts index eight-entry channel state and the cores 1 to 8 of the
  // gain and offset module: refuse what would reach past them.
  const bool channels_ok = channels == 2 || channels == 4 || channels == 8;
  if (!channels_ok || parallel == 0 || channels * factor > kMaxCores) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR,
                         "Firmware info out of range: %u channels, %u parallel samples, sub-channel factor %u (2, 4 "
                         "or 8 channels, at least 1 parallel sample and at most %u cores expected).\n",
                         channels, parallel, factor, kMaxCores);
    return 0;
  }
  m_nof_channels = channels;
  m_parallel_samples = parallel;
  m_subchannel_factor = factor;
  return 1;
}

void ZYN6::HandLayoutToDrivers() {
  const unsigned int n = m_nof_channels, p = m_parallel_samples;
  m_acquisition->SetParameters(n, p);
  m_packet_gen->SetParameters(n, p);
  m_barrel_shifter->SetParameters(n, p);
  m_test_pattern->SetParameters(n, p);
  m_data_trig->SetParameters(n, p);
  m_pretrig->SetParameters(n, p);
  m_sample_skip->SetParameters(n, p);
  m_level_trig->SetParameters(n, p);
  m_user_logic1->SetParameters(n, p);
  m_user_logic2->SetParameters(n, p);
  m_gain_and_offset->SetParameters(n, p, m_subchannel_factor);
}

int ZYN6::ConfigureDeviceDefault() {
  bool ok = true;
  // 1. The MTCA I/O module marks an MTCA firmware.
  m_firmware_kind = m_mtca_io->IsInitialized() ? 2 : 1;
  m_general_io->SetUserLED(true);

  // 2-3. DMA, then the EEPROMs (the DRAM reset before them waits for the
  // memory manager's DRAM operations).
  ok = zyn::HwifSucceeded(m_hwif->SetupDMA());
  if (ok && m_mem_manager->HasDram())
    ok = m_mem_manager->ResetDram(true) && m_mem_manager->ResetDram(false);
  if (ok)
    ok = ParseEEPROM(true) != 0;

  // 4. Revision.
  GetRevision();
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "FPGA firmwarerevision:     %u\n", unsigned(m_revision[0]));

  // 5. Firmware information.
  if (ok)
    ok = ReadFirmwareInfo() != 0;

  // 6. The layout, in any case.
  HandLayoutToDrivers();

  // 7. The chips' bus addresses; the current monitors are set up even after
  // a failure so their log still names the rails.
  if (ok)
    ok = m_lmk->Init(kLmkChipSelect) && m_adc[0]->Init(kAdcChipSelect[0]) && m_adc[1]->Init(kAdcChipSelect[1]) &&
         m_dac[0]->Init(kDacChipSelect[0]) && m_dac[1]->Init(kDacChipSelect[1]);
  if (ok) {
    const bool dac = m_dac[2]->Init(kDacChipSelect[2]) != 0;
    const bool monitor1 = m_current_monitor[0]->Init(76, 0.01f, 0.01f, "LTM4644A", "LTM4644B") != 0;
    const bool monitor2 = m_current_monitor[1]->Init(24, 0.01f, 0.01f, "LT8582", "12V total") != 0;
    ok = dac && monitor1 && monitor2;
  } else {
    m_current_monitor[0]->Init(76, 0.01f, 0.01f, "LTM4644A", "LTM4644B");
    m_current_monitor[1]->Init(24, 0.01f, 0.01f, "LT8582", "12V total");
  }
  // 8. The chips come out of reset with the ADCs powered; the power-up and
  // its settle time happen whatever failed before them.
  m_power_module->Init(10, "BMR461", "+1V0");
  if (ok)
    ok = m_port_expander->Init(0, 0x24) && m_clock_buffer->Init(kClockBufferAddress) &&
         m_clock_buffer->PowerDown(false) && m_clock_buffer->PowerDownOutput(0, false) &&
         m_clock_buffer->PowerDownOutput(1, true) && m_clock_buffer->PowerDownOutput(2, false) &&
         m_clock_buffer->PowerDownOutput(3, true) && m_lmk->Reset();
  const bool powered = m_general_io->PowerEnableADC(true) != 0;
  zyn::clock().SleepMs(kAdcPowerSettleMs);
  ok = ok && powered;
  if (ok) {
    ok = m_adc[0]->Reset() && m_adc[1]->Reset();
    // Every chip is asked, so the log names each one that does not answer.
    bool identified = m_lmk->VerifyChipID() != 0;
    for (auto& adc : m_adc)
      identified = adc->VerifyChipID() && identified;
    for (auto& dac : m_dac)
      identified = dac->VerifyChipID() && identified;
    ok = ok && identified && m_dac[0]->Setup() && m_dac[1]->Setup() && m_dac[2]->Setup();
  }

  // 9. Bias and offset compensation per channel, calibrated when the blocks
  // are there.
  for (unsigned int channel = 1; channel <= m_nof_channels; ++channel) {
    if (ok)
      ok = m_ee_adjbias->IsPresent() ? SetAdjustableBias(channel, m_ee_adjbias->GetDefault(int(channel))) != 0
                                     : SetBiasDACPercentage(channel, 50.0f) != 0;
    const unsigned int offset =
        m_ee_dcafecal->IsPresent() ? unsigned(m_ee_dcafecal->GetDefault(int(channel))) : kDefaultOffsetCode;
    if (ok)
      ok = SetOffsetCompensationDAC(channel, offset) != 0;
  }

  // 10.
  ok = ok && m_adc[0]->Setup() && m_adc[1]->Setup();

  // 11. The four-times boards interleave the ADC cores per channel count.
  if (HasBoardOption("-4X", 0)) {
    if (m_nof_channels == 4) {
      m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "Using 4X FWKLA2G ADC configuration\n");
      ok = ok && m_adc[0]->SetChannelConfiguration(1) && m_adc[1]->SetChannelConfiguration(2);
    } else if (m_nof_channels == 2) {
      m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "Using 4X FWKLA4G ADC configuration\n");
      ok = ok && m_adc[0]->SetChannelConfiguration(6) && m_adc[1]->SetChannelConfiguration(5);
    }
    ok = ok && m_adc[0]->EnableFullBandwidth(true) && m_adc[1]->EnableFullBandwidth(true);
  }

  // 12.
  bool clock_ready = ok && m_adc[0]->SetImpedanceTrimRegister(m_ee_zyn6->GetADCTrimRegister(1)) &&
                     m_adc[1]->SetImpedanceTrimRegister(m_ee_zyn6->GetADCTrimRegister(2));
  if (clock_ready && m_ee_zyn6->IsPresent())
    clock_ready = SetClockReferenceDelayDAC(m_ee_zyn6->GetExtrefDelayDACValue()) != 0;
  clock_ready = clock_ready && SetClockSource(0);

  // 13. The cores' own trims, whatever happened before; a missing block gives 0.
  const unsigned int set = m_nof_channels == 2 ? 1 : 0;
  for (int core = 0; core < 4; ++core) {
    const unsigned int n = unsigned(core + 1);
    for (int adc = 1; adc <= 2; ++adc)
      m_adc[adc - 1]->WriteADCOffset(n, unsigned(m_ee_zyn6->GetADCOffset(adc, core, set)));
    for (int adc = 1; adc <= 2; ++adc)
      m_adc[adc - 1]->WriteADCGain(n, unsigned(m_ee_zyn6->GetADCGain(adc, core, set)));
    for (int adc = 1; adc <= 2; ++adc)
      m_adc[adc - 1]->WriteADCPhase(n, unsigned(m_ee_zyn6->GetADCPhase(adc, core, set)));
  }
  ok = ok && clock_ready;

  // 14. The calibration upload, then the data path from its reset state.
  if (ok) {
    const bool uploaded = UploadADCCalibration() != 0;
    const bool threshold = SetTriggerThresholdVoltage(ZYN_EVENT_SOURCE_TRIG, kTrigThresholdVolts) != 0;
    const bool monitors = m_current_monitor[0]->LogCurrents() && m_current_monitor[1]->LogCurrents();
    ok = uploaded && threshold && monitors && m_acquisition->Reset() && m_test_pattern->Reset(true) &&
         m_test_pattern->Reset(false) && m_packet_gen->Reset() && m_packet_gen->SetChunkSize(kPacketChunkBytes) &&
         m_mem_manager->SetChunkSize(kMemoryChunkBytes);
  }

  // 15. Transfer buffers.
  const unsigned int count = m_general_parameters.transfer_buffer_count > 0 ? m_general_parameters.transfer_buffer_count
                                                                            : kDefaultTransferBuffers;
  const unsigned int size = m_general_parameters.transfer_buffer_size > 0 ? m_general_parameters.transfer_buffer_size
                                                                          : kDefaultTransferBufferBytes;
  ok = ok && SetTransferBuffers(count, size) && m_mem_manager->Reset() && FlushData(0);

  // 16. The bound stages from their reset state; every core at unity gain
  // with the calibration's first mode.
  if (ok && m_sample_skip->IsInitialized())
    ok = m_sample_skip->Reset() != 0;
  if (ok && m_pretrig->IsInitialized())
    ok = m_pretrig->Reset() != 0;
  if (ok && m_dbs->IsInitialized())
    ok = m_dbs->Reset() != 0;
  if (ok && m_gain_and_offset->IsInitialized()) {
    m_ee_gainoffs->SelectMode(0);
    for (unsigned int core = 1; ok && core <= m_nof_channels * m_subchannel_factor; ++core)
      ok = SetGainAndOffset(static_cast<unsigned char>(core), kUnityGain, 0) != 0;
  }

  // 17. DRAM, unless bypassed.
  if (ok) {
    ok = m_mem_manager->BypassDRAM(false) != 0;
    if (ok && m_mem_manager->HasDram()) {
      unsigned int done = 0;
      ok = m_mem_manager->CheckDramInitDone(0, true, &done) != 0;
      if (ok && done)
        m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "DRAM bank reports calibration success.\n");
      else
        m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "DRAM bank failed to calibrate.\n");
      ok = ok && done && m_mem_manager->Reset();
    } else if (ok) {
      m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "DRAM is not supported by this firmware.\n");
    }
  }

  // 18. The MTCA backplane lines start as inputs.
  if (ok && m_firmware_kind == 2)
    ok = SetDirectionMLVDS(0) && m_port_expander->SetDirection(0);

  // 19. Trigger defaults: the software trigger, the module and its timestamp from their reset state.
  ok = ok && SetTriggerMode(ZYN_EVENT_SOURCE_SOFTWARE) && m_data_trig->Reset() && m_data_trig->ResetTimestamp();
  if (ok && m_data_trig->VersionGreaterOrEqual(3, 9))
    ok = m_data_trig->SetTimestampSyncSeed(0) != 0;
  ok = ok && SetTriggerInputImpedance(1, ZYN_IMPEDANCE_50_OHM);

  // 20. No test pattern; the level trigger on; the external trigger's delay.
  m_test_pattern->SetPattern(0);
  if (ok && m_level_trig->IsInitialized())
    ok = m_level_trig->Enable(true) != 0;
  m_data_trig->SetExternalTriggerDelay(kExternalTriggerDelay);

  // 21. The serial number the records carry.
  ok = ok && m_packet_gen->SetSerialNumber(m_ee_main->GetBoardSerialNumber());

  // 22. The relay control of the board's form; a board without an
  // adjustable range has no relays to set up.
  const bool adjustable = HasAdjustableInputRange() != 0;
  if (!adjustable)
    m_relay_control.reset(new ZYN6_AFERelayControl(m_logger));
  else if (m_firmware_kind == 2)
    m_relay_control.reset(new ZYN6_AFERelayControlMTCA(m_i2c.get(), m_logger));
  else if (HasBoardOption("-4X", 0))
    m_relay_control.reset(new ZYN6_AFERelayControl4XPXIe(m_i2c.get(), m_logger));
  else
    m_relay_control.reset(new ZYN6_AFERelayControlPXIe(m_i2c.get(), m_logger));
  // Neither of these forms has a 1 MOhm relay.
  if (adjustable && (m_firmware_kind == 2 || HasBoardOption("-4X", 0)))
    for (unsigned int channel = 1; channel <= m_nof_channels; ++channel)
      m_impedance_mode[channel - 1] = 0;
  if (ok && adjustable)
    ok = m_relay_control->Setup() != 0;

  // 23. The daughter board's supply.
  if (ok && m_db_eeprom->IsPresent())
    ok = m_general_io->DaughterBoardDCDCEnable(true) != 0;

  // 24. The board's supplies, whatever failed before.
  m_xadc->RunVoltageDiagnostic(m_firmware_kind != 2, m_nof_channels == 8);
  m_power_module->LogData();
  LogEmbededMonitor();
  m_general_io->SetUserLED(false);
  return ok ? 1 : 0;
}
