// EV12AS350 evaluation module bring-up. A failed step does not stop the run:
// the rest takes the reduced path, so the board report still happens; no
// closing line is logged, the result tells.
#include "gen7/EV12AS350_EVM.h"

#include "hwif/HWIF.h"

namespace {

// Brings the board up in one pass, from the processor check to a configured stream. The flag
// reduced skips the early hardware steps after a failure, and ok does the same for the later
// chains. EEPROM data is read before the gains that use it, channel counts are handed out before
// clocking, and the clock is switched before the data path resets and the DMA set-up. The board
// report, the temperature reading and turning off the LED happen on either path.
constexpr float kMaxTemperatures[] = {90, 110, 110, 100, 110, 110, 110};
// The sample rate follows from the parallel sample count: 16 parallel samples give 5.4e9.
constexpr double kSampleRatePerParallelSample = 337500000.0;
constexpr unsigned int kLmxSpiAddress = 1, kAdcSpiAddress = 2;
constexpr unsigned int kBuffers = 2, kBufferBytes = 0x80000;
constexpr unsigned int kTransferTimeoutMs = 60000;
constexpr unsigned int kGlitchIp = 8, kGlitchCommand = 7;

} // namespace

int EV12AS350_EVM::ConfigureDeviceDefault() {
  ZYNTraceLogger& log = *m_logger;
  ZYNGen7_GeneralIO& io = *m_general_io;
  // The text goes through "%s", so a percent sign in it is not taken as a format.
  auto info = [&](const char* line) { log.LogMessage(ZYN_TRACE_LEVEL_INFO, "%s", line); };

  // Processor and temperature limits.
  unsigned int status = 0, detail = 0;
  const bool status_read = m_microblaze->GetMCUStatus(&status, &detail) != 0;
  // The low four bits of detail are the sensor and the rest the degrees: 0x5F2 is sensor 2 at 95
  // degC.
  if (status_read && status == 3)
    Warning("Recovering the digitizer from overtemperature protection shutdown caused by temp sensor %d at %d degC.\n",
            int(detail & 0xF), int(detail >> 4));
  const bool processor_ok = status_read && (status == 2 || status == 3);
  if (!processor_ok)
    Error("Microblaze processor failed to initialize.\n");
  bool reduced = !processor_ok;
  // One limit per sensor index; the first refused one ends the loop and switches to the reduced
  // path.
  for (unsigned int sensor = 0; !reduced && sensor < 7; ++sensor)
    reduced = !m_microblaze->SetMaxTemperature(sensor, kMaxTemperatures[sensor]);
  // The shutdown state is cleared only after the limits are in place.
  if (!reduced && status == 3)
    reduced = !m_microblaze->ResetMCUStatus();

  // Firmware identity and information.
  const int* revision = GetRevision();
  info("FPGA firmware information:\n");
  log.LogMessage(ZYN_TRACE_LEVEL_INFO, "  Revision:            %d\n", revision ? revision[0] : 0);
  unsigned int fw_parallel = 0, fw_channels = 0, fw_width = 0, fw_virtual = 0;
  int fw_interleave = 0;
  const bool fw_info =
      !reduced && io.GetFirmwareInfo(&fw_parallel, &fw_channels, &fw_width, &fw_interleave, &fw_virtual, nullptr);
  if (fw_info) {
    log.LogMessage(ZYN_TRACE_LEVEL_INFO, "  Channels:            %u\n", fw_channels);
    log.LogMessage(ZYN_TRACE_LEVEL_INFO, "  Parallel samples:    %u\n", fw_parallel);
    log.LogMessage(ZYN_TRACE_LEVEL_INFO, "  Data width:          %u bits\n", fw_width);
    log.LogMessage(ZYN_TRACE_LEVEL_INFO, "  Interleaving factor: 2^%d\n", fw_interleave);
  } else {
    for (const char* line : {"  Channels:            N/A\n", "  Parallel samples:    N/A\n",
                             "  Data width:          N/A\n", "  Interleaving factor: N/A\n"})
      info(line);
  }

  // Main-board EEPROM, and firmware against it.
  unsigned int parallel = fw_info ? fw_parallel : 0, channels = fw_info ? fw_channels : 0;
  if (!reduced) {
    // The cache must be ready before the EEPROM reader is attached to it, and the reader before
    // its blocks are read.
    reduced = !(m_mb_eeprom->InitCache() && m_ee_main->Init(m_mb_eeprom.get()) && m_ee_main->ReadBasicBlock() &&
                m_ee_main->ReadZYN21Block());
    if (!reduced) {
      log.LogMessage(ZYN_TRACE_LEVEL_INFO, "  FPGA:    %s (%c-grade, -%d)\n", m_ee_main->GetFPGAType(),
                     m_ee_main->GetFPGATempGrade(), int(m_ee_main->GetFPGASpeedGrade()));
      // With no firmware answer the EEPROM supplies both counts.
      if (!fw_info) {
        parallel = m_ee_main->GetNofParallelSamples();
        channels = m_ee_main->GetNofChannels();
      } else {
        // A channel mismatch only warns and the firmware's count stays in use. A parallel sample
        // mismatch is fatal to the bring-up, since the sample rate is computed from that count.
        if (fw_channels != m_ee_main->GetNofChannels())
          Warning("Number of channels in firmware (%d) does not match EEPROM (%d).\n", int(fw_channels),
                  int(m_ee_main->GetNofChannels()));
        if (fw_parallel != m_ee_main->GetNofParallelSamples()) {
          Error("Number of parallel samples in firmware (%d) does not match EEPROM (%d).\n", int(fw_parallel),
                int(m_ee_main->GetNofParallelSamples()));
          reduced = true;
        }
      }
    }
  }
  // The bias and gain tables hold kMaxChannels entries.
  if (channels > kMaxChannels) {
    Error("Number of channels (%u) exceeds the %u this device supports.\n", channels, kMaxChannels);
    // Zero channels keeps the base's channel loops from running past the four-entry tables.
    channels = 0;
    reduced = true;
  }

  // Module parameters; the channel loops of the base run over these channels.
  m_parallel_samples = parallel;
  m_nof_processing_channels = channels;
  // The modules receive their parameters on the reduced path too, where both counts can be 0.
  m_acquisition->SetParameters(channels, parallel);
  m_acquisition_pd->SetParameters(channels, parallel);
  m_barrel_shifter->SetParameters(channels, parallel);
  m_data_trig->SetParameters(channels, parallel);
  m_decimation->SetParameters(channels, parallel);
  m_pretrig->SetParameters(channels, parallel);
  m_sample_skip->SetParameters(channels, parallel);
  m_user_logic1->SetParameters(channels, parallel);
  m_user_logic2->SetParameters(channels, parallel);
  m_mixer->SetParameters(m_desired_sample_rate);

  // Synthesizer, firmware options, DACs and calibration.
  if (!reduced) {
    // The address has to be known before the write and read test further down talks to the chip.
    m_pll_lmx2592->SetSPIAddr(kLmxSpiAddress);
    m_fw_qn = m_acquisition_pd->IsInitialized();
    m_fw_mvr = m_mvr->IsInitialized();
    m_fw_txb = m_mixer->IsInitialized();
    // One group: every chip is tried before the group is judged.
    const bool monitor = m_xadc->Reset(true) != 0;
    const bool led = SetUserLED(true) != 0;
    const bool pll = m_pll_lmx2592->TestWriteRead() != 0;
    const bool dacs = SetDACDefaults() != 0;
    // The calibration blocks are read only when the whole group passed.
    bool ok = monitor && led && pll && dacs && m_ee_main->ReadGainAndOffsetBlock() && m_ee_main->ReadAdjBiasBlock();
    const int last = GetNofChannels();
    // The first and the last channel stand for the module: if either is DC coupled, its front-end
    // calibration is needed as well.
    if (ok && (m_ee_main->IsDCCoupled(1) || m_ee_main->IsDCCoupled(last)))
      ok = m_ee_main->ReadDCAFECalBlock() != 0;
    reduced = !ok;
  }
  // Unity gain and zero offset leave just the EEPROM calibration in effect, so its block must have
  // been read. This also fills the user gains that SetAdjustableBias divides by.
  for (unsigned int core = 1; !reduced && core <= 4; ++core)
    reduced = !SetGainAndOffset(static_cast<unsigned char>(core), 1024, 0);

  // Clock, data path and DMA.
  bool ok = !reduced && SetExternalReferenceFrequency(10000000.0) &&
            SetDesiredSampleRate(double(parallel) * kSampleRatePerParallelSample) &&
            m_ev12as350->SetSPIAddress(kAdcSpiAddress) && SetClockSource(0) && m_acquisition->Reset() &&
            m_packet_gen->Reset() && m_mem_manager->Reset() &&
            // Sets the pretrigger module's sample width, without which no
            // streaming set-up gets through.
            (!m_pretrig->IsInitialized() || m_pretrig->Reset()) && SetTriggerEdge(2, 1) && m_hwif;
  // The chain above ends by testing m_hwif, so ok implies a transport here. The base address is
  // set before SetupDMA runs.
  if (ok && (m_hwif->IsPCIeDevice() || m_hwif->IsUSB3Device()))
    m_hwif->SetXdmaBaseAddress(kXdmaBase);
  ok = ok && zyn::HwifSucceeded(m_hwif->SetupDMA()) &&
       zyn::HwifSucceeded(m_hwif->SetTransferBuffers(kBuffers, kBufferBytes)) &&
       zyn::HwifSucceeded(m_hwif->SetTransferTimeout(kTransferTimeoutMs)) && SetTriggerMode(1) &&
       m_data_trig->ResetTimestamp() && SetStreamConfig(1, 1);
  // The FIFO controller is switched on only when the m_mvr module is absent.
  ok = ok && m_mem_manager->EnableFIFOController(!m_mvr->IsInitialized()) && FlushData(0) &&
       m_packet_gen->SetSerialNumber(m_ee_main->GetBoardSerialNumber());

  BoardReport();
  float temperature = 0;
  // A failed reading fails the bring-up, though the line is still logged.
  const bool temperature_ok = GetTemperatureFloat(0, &temperature) != 0;
  log.LogMessage(ZYN_TRACE_LEVEL_INFO, "PCB temp: %.2f\n", double(temperature));
  ok = ok && temperature_ok;
  // Sent only after a complete bring-up; its result does not change the outcome.
  if (ok)
    SendIPCommand(kGlitchIp, kGlitchCommand, 1, 0, nullptr);
  // The LED was lit during the chip tests, so switching it off marks the end of the run,
  // successful or not.
  SetUserLED(false);
  return ok ? 1 : 0;
}
