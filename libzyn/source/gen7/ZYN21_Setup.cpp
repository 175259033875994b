// ZYN21 bring-up: from the processor check to "Device setup successful.".
// A failed step does not stop the run; the rest takes the reduced path so
// that the board report and as much configuration as possible still happen.
#include "gen7/ZYN21.h"

#include "ZYNClock.h"
#include "hwif/HWIF.h"

#include <cstring>

namespace {

constexpr unsigned int kFirmwareEepromMismatch = 12800;
// One limit per sensor, in sensor order. The setup loop runs over exactly seven sensors, so table
// and loop bound have to change together.
constexpr float kMaxTemperatures[] = {90, 110, 110, 100, 110, 110, 110};
constexpr unsigned int kSetupFanMode = 15;
// Samples per second carried by each parallel sample. Four parallel samples give a default rate of
// 1 GHz, eight give 2 GHz.
constexpr double kSampleRatePerParallelSample = 250000000.0;
constexpr unsigned int kClockSourceAttempts = 3;
constexpr unsigned int kDramDebugRegister = 0x500D000C;
// Defaults that apply when the caller has configured no buffer count or size. 0xFC00 is 64512
// bytes, 1 KiB below 64 KiB.
constexpr unsigned int kEthernetBuffers = 32, kEthernetBufferBytes = 0xFC00;
constexpr unsigned int kBuffers = 2, kBufferBytes = 0x80000;
constexpr unsigned int kTransferTimeoutMs = 60000;
constexpr unsigned int kTxTimeout = 40000;

// One format per current sensor, indexed by the sensor number in BoardReport(). Each takes exactly
// one floating-point argument.
const char* const kCurrentLines[] = {"LTM4633 input current: %.2fA\n", "LTM4644 input current: %.2fA\n",
                                     "Negative DC/DC input current: %.2fA\n", "Total 12V current: %.2fA\n\n"};

// Treats a null text as containing nothing, so a missing options string falls through to the
// default choice.
bool Contains(const char* text, const char* part) { return text != nullptr && std::strstr(text, part) != nullptr; }

} // namespace

// Logs the four supply currents and then runs the voltage diagnostic. The first sensor that cannot
// be read ends the current list with a single line, but the diagnostic still runs. Nothing is
// returned, so the report has no influence on the setup result.
void ZYN21Common::BoardReport() {
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "=== BOARD CURRENTS ===\n");
  for (unsigned int sensor = 0; sensor < 4; ++sensor) {
    float amperes = 0;
    if (!MeasureCurrent(sensor, &amperes)) {
      m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "Current sensors are not available.\n");
      break;
    }
    m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, kCurrentLines[sensor], double(amperes));
  }
  m_xadc->RunVoltageDiagnostic();
}

// Carries success through a chain of flags: reduced, chip_ready, cal_ready, configured,
// options_ok, dma_ready and finally ok. Each stage starts only if the flag before it allows, so
// one failure switches off the dependent stages while logging, module parameters and the board
// report still run. Returns 1 only if ok survives to the end.
int ZYN21::ConfigureDeviceDefault() {
  ZYNTraceLogger& log = *m_logger;
  ZYNGen7_GeneralIO& io = *m_general_io;
  auto info = [&](const char* line) { log.LogMessage(ZYN_TRACE_LEVEL_INFO, "%s", line); };
  bool reduced = false;

  // Processor, temperature limits, fan, DRAM power.
  unsigned int status = 0, detail = 0;
  const bool status_read = m_microblaze->GetMCUStatus(&status, &detail) != 0;
  // Status 3 is handled as a recoverable shutdown. The low four bits of detail are the sensor and
  // the rest is the temperature: 0x5A1 reads as sensor 1 at 90 degC.
  if (status_read && status == 3)
    Warning("Recovering the digitizer from overtemperature protection shutdown caused by temp sensor %d at %d degC.\n",
            int(detail & 0xF), int(detail >> 4));
  // Only states 2 and 3 count as a running processor. A failed status read also leads to the
  // reduced path, but without the error line.
  if (!status_read || (status != 2 && status != 3)) {
    if (status_read)
      Error("Microblaze processor failed to initialize.\n");
    reduced = true;
  } else {
    bool ok = true;
    // The limits go in before the shutdown state is reset, so the processor leaves state 3 with
    // the new limits already set. The loop stops at the first sensor that refuses.
    for (unsigned int sensor = 0; ok && sensor < 7; ++sensor)
      ok = m_microblaze->SetMaxTemperature(sensor, kMaxTemperatures[sensor]) != 0;
    if (ok && status == 3)
      ok = m_microblaze->ResetMCUStatus() != 0;
    ok = ok && SetFanControl(kSetupFanMode);
    reduced = !ok;
  }
  if (m_kqp->IsInitialized())
    m_kqp->EnableAutoTemperatureUpdate(false);
  if (!reduced) {
    // Both banks are powered before the reset is asserted and released. The short-circuit keeps
    // the reset from being touched when a bank does not power up.
    reduced =
        !io.PowerEnabledDRAM(0, true) || !io.PowerEnabledDRAM(1, true) || !io.ResetDRAM(true) || !io.ResetDRAM(false);
  }

  // Firmware identity and information.
  const int* revision = GetRevision();
  info("FPGA firmware information:\n");
  log.LogMessage(ZYN_TRACE_LEVEL_INFO, "  Revision:            %u\n", revision ? unsigned(revision[0]) : 0u);
  unsigned int fw_parallel = 0, fw_channels = 0, fw_width = 0, fw_virtual = 0, fw_processing = 0;
  int fw_interleave = 0;
  bool fw_info = false;
  // The query is skipped on the reduced path. fw_info then stays false and the report prints N/A
  // in place of the numbers.
  if (!reduced)
    fw_info =
        io.GetFirmwareInfo(&fw_parallel, &fw_channels, &fw_width, &fw_interleave, &fw_virtual, &fw_processing) != 0;
  if (fw_info) {
    log.LogMessage(ZYN_TRACE_LEVEL_INFO, "  Channels:            %u\n", fw_channels);
    log.LogMessage(ZYN_TRACE_LEVEL_INFO, "  Parallel samples:    %u\n", fw_parallel);
    log.LogMessage(ZYN_TRACE_LEVEL_INFO, "  Data width:          %u bits\n", fw_width);
    log.LogMessage(ZYN_TRACE_LEVEL_INFO, "  Interleaving factor: 2^%d\n", fw_interleave);
    log.LogMessage(ZYN_TRACE_LEVEL_INFO, "  Virtual channels:    %u\n", fw_virtual);
    log.LogMessage(ZYN_TRACE_LEVEL_INFO, "  Processing channels: %u\n", fw_processing);
    // These two members are taken over only when the firmware answered. Without that answer, the
    // processing count is filled from the EEPROM object further down.
    m_nof_virtual_channels = fw_virtual;
    m_nof_processing_channels = fw_processing;
  } else {
    for (const char* line :
         {"  Channels:            N/A\n", "  Parallel samples:    N/A\n", "  Data width:          N/A\n",
          "  Interleaving factor: N/A\n", "  Virtual channels:    N/A\n", "  Processing channels: N/A\n"})
      info(line);
  }

  // Main-board EEPROM, and firmware against it.
  bool chip_ready = false;
  unsigned int parallel = 0, channels = 0;
  // Order matters: the cache is filled before the block reader is attached to it, and the blocks
  // are read after that. Any failure leaves chip_ready false, so no converter or clock chip is
  // initialized.
  const bool eeprom = !reduced && m_mb_eeprom->InitCache() && m_ee_main->Init(m_mb_eeprom.get()) &&
                      m_ee_main->ReadBasicBlock() && m_ee_main->ReadZYN21Block();
  if (!eeprom) {
    parallel = m_ee_main->GetNofParallelSamples();
    channels = m_ee_main->GetNofChannels();
    m_nof_processing_channels = channels;
  } else {
    log.LogMessage(ZYN_TRACE_LEVEL_INFO, "  FPGA:    %s (%c-grade, -%d)\n", m_ee_main->GetFPGAType(),
                   m_ee_main->GetFPGATempGrade(), int(m_ee_main->GetFPGASpeedGrade()));
    bool match = true;
    if (fw_info) {
      parallel = fw_parallel;
      channels = fw_channels;
      // The firmware count includes virtual channels and the EEPROM count does not. An EEPROM with
      // 2 channels and 2 virtual channels matches a firmware that reports 4.
      if (fw_channels != m_ee_main->GetNofChannels() + fw_virtual) {
        Error("Number of channels in firmware (%d) does not match EEPROM (%d).\n", int(fw_channels),
              int(m_ee_main->GetNofChannels()));
        log.UpdateErrorCode(kFirmwareEepromMismatch, __FILE__, __func__, __LINE__);
        match = false;
      }
      // Checked separately from the channel count, so both mismatches can show up in one log.
      // Either one clears match and thereby keeps the chips from being initialized.
      if (fw_parallel != m_ee_main->GetNofParallelSamples()) {
        Error("Number of parallel samples in firmware (%d) does not match EEPROM (%d).\n", int(fw_parallel),
              int(m_ee_main->GetNofParallelSamples()));
        log.UpdateErrorCode(kFirmwareEepromMismatch, __FILE__, __func__, __LINE__);
        match = false;
      }
    } else {
      parallel = m_ee_main->GetNofParallelSamples();
      channels = m_ee_main->GetNofChannels();
      m_nof_processing_channels = channels;
    }
    if (match) {
      // The second converter is initialized only on boards that have two. MTCA boards add another
      // clock chip and a series of I2C and GPIO direction steps, and all of these have to succeed.
      chip_ready = m_lmk04821->Init(1) && m_ad9680_1->Init(2) && (!TwoAdcs() || m_ad9680_2->Init(3));
      if (chip_ready && IsMtcaBoard())
        chip_ready = m_ad9517->Init(10, false) && WriteI2c(0, 36, 2, 0) && SetDirectionMLVDS(0) &&
                     WriteI2c(1, 35, 2, 0) && io.SetGPIODirection(0xF000) && io.SetGPIOCTRL(2, 0) &&
                     io.SetGPIOCTRLDirection(0xFFFFFFFE) && SetDirectionGPIOPort(0, 0, 0);
    }
  }
  // The per-channel tables hold kMaxChannels entries.
  bool counts_ok = true;
  // An oversized count would run past the per-channel tables. Zeroing the counts and clearing
  // chip_ready keeps later stages away from them, and counts_ok makes the whole setup fail at the
  // end even if nothing else does.
  if (m_nof_processing_channels > kMaxChannels || unsigned(GetNofHwChannels()) > kMaxChannels ||
      channels > kMaxChannels) {
    Error("Number of channels (%u) exceeds the %u this device supports.\n",
          max_len(max_len(m_nof_processing_channels, unsigned(GetNofHwChannels())), channels), kMaxChannels);
    counts_ok = false;
    chip_ready = false;
    m_nof_processing_channels = 0;
    channels = 0;
  }

  // Firmware options and the board's parallel-sample count.
  m_fw_txb = m_mixer->IsInitialized();
  m_fw_mvr = m_mvr->IsInitialized();
  // The next two options build on m_fw_mvr, so neither can be true without it.
  m_fw_kestrun = m_fw_mvr && m_decimation->IsInitialized();
  m_fw_grelk = m_fw_mvr && m_mvr->HasNSA();
  m_fw_qn = m_acquisition_pd->IsInitialized();
  const char* options = m_ee_main->GetBoardOptions();
  // The first match wins: -1X or -2X gives 8, otherwise -2C or -4C gives 4, and any other or
  // missing options string gives 2. This member is set independently of the local parallel value,
  // which comes from the firmware or the EEPROM counts.
  m_parallel_samples = Contains(options, "-1X") || Contains(options, "-2X")   ? 8
                       : Contains(options, "-2C") || Contains(options, "-4C") ? 4
                                                                              : 2;
  if (m_mixer->IsInitialized())
    m_mixer->NCOReset(true);

  // Chips and calibration.
  bool cal_ready = false;
  if (chip_ready) {
    const bool two = TwoAdcs(), mtca = IsMtcaBoard();
    // Resets come first, then write-read and identity checks on each chip. The chain ends at the
    // first failure, so the later calibration reads and the converter power-up do not happen with
    // a chip that did not identify itself.
    bool ok = m_jesd204->Reset() && m_lmk04821->Reset() && m_xadc->Reset(true) && SetUserLED(true) &&
              m_lmk04821->TestWriteRead() && m_lmk04821->VerifyChipID() && m_ad9680_1->TestWriteRead() &&
              m_ad9680_1->VerifyChipID() && (!two || (m_ad9680_2->TestWriteRead() && m_ad9680_2->VerifyChipID())) &&
              (!mtca || m_ad9517->VerifyChipID());
    ok = ok && SetDACDefaults();
    if (ok) {
      // Calibration blocks are read before the converters are powered. The DC front-end block is
      // needed only if the first or the last hardware channel is DC coupled, and the Ethernet
      // block only on Ethernet boards.
      ok = m_ee_main->ReadGainAndOffsetBlock() && m_ee_main->ReadAdjBiasBlock();
      if (ok && (m_ee_main->IsDCCoupled(1) || m_ee_main->IsDCCoupled(GetNofHwChannels())))
        ok = m_ee_main->ReadDCAFECalBlock() != 0;
      if (ok && m_ee_main->IsEthernet())
        ok = m_ee_main->ReadEthernetBlock() != 0;
    }
    if (ok) {
      ok = io.PowerEnabledADC(1, true) && io.PowerEnabledADC(2, true);
      if (ok) {
        // Gives the converters 10 ms after power-up before the clock chip is configured and they
        // are reset. cal_ready becomes true only if both of those steps succeed.
        zyn::clock().SleepMs(10);
        cal_ready = m_lmk04821->Setup(0) && ResetAndReconfigureAdcs();
      }
    }
    if (!ok)
      zyn::clock().SleepMs(10);
  } else {
    zyn::clock().SleepMs(10);
  }

  // Analog defaults.
  const unsigned int cores = m_ee_main->GetNofADCCores();
  // Writes gain 1024 and offset 0 to each core. Cores and channels are numbered from 1, and a
  // failure clears cal_ready, which skips the remaining writes as well as the rate setup.
  for (unsigned int core = 1; cal_ready && core <= cores; ++core)
    cal_ready = SetGainAndOffset(static_cast<unsigned char>(core), 1024, 0) != 0;
  for (int channel = 1; cal_ready && channel <= GetNofHwChannels(); ++channel)
    cal_ready = SetAdjustableBias(unsigned(channel), 0) != 0;
  // Does not depend on cal_ready, only on a channel count that fits the tables. The return values
  // are not used, so these writes cannot fail the setup.
  for (int channel = 1; counts_ok && channel <= GetNofHwChannels(); ++channel)
    if (m_ee_main->IsDCCoupled(channel))
      SetOffsetCompensationDAC(unsigned(channel), m_ee_main->GetInputOffsetDefault(channel));

  // The reference is set to 10 MHz first, then the rate: with parallel = 4 the request is 4 * 250
  // MHz = 1 GHz.
  bool configured = cal_ready && SetExternalReferenceFrequency(10000000.0) &&
                    SetDesiredSampleRate(double(parallel) * kSampleRatePerParallelSample);

  // Module parameters.
  const unsigned int processing = m_nof_processing_channels;
  // Runs on every path, including the reduced one. User logic 1, the trigger, m_mvr and packet
  // modules work on all channels; the others here use the processing count, which can differ when
  // virtual channels exist. After a count overflow both numbers are zero.
  m_user_logic1->SetParameters(channels, parallel);
  m_mvr->SetParameters(channels, parallel);
  m_data_trig->SetParameters(channels, parallel);
  m_decimation->SetParameters(processing, parallel);
  m_sample_skip->SetParameters(processing, parallel);
  m_acquisition->SetParameters(processing, parallel);
  m_acquisition_pd->SetParameters(processing, parallel);
  m_barrel_shifter->SetParameters(processing, parallel);
  m_pretrig->SetParameters(processing, parallel);
  m_user_logic2->SetParameters(processing, parallel);
  m_packet_gen->SetParameters(channels, parallel);
  m_mixer->SetParameters(m_desired_sample_rate);

  // Clock and data path.
  if (configured) {
    if (m_kqp->IsInitialized() && GetNofHwChannels() <= 2)
      m_kqp->SetNofInstances(unsigned(GetNofHwChannels()));
    bool clocked = false;
    // Selecting the clock source may fail at first, so it is tried up to three times and the loop
    // ends at the first success.
    for (unsigned int attempt = 0; !clocked && attempt < kClockSourceAttempts; ++attempt)
      clocked = SetClockSource(0) != 0;
    configured = clocked;
    if (configured) {
      // Exactly one acquisition module is reset: the pulse-detection one if it is present,
      // otherwise the plain one. The pre-trigger and m_dbs modules are optional, and their absence
      // does not count as a failure.
      configured = (m_acquisition_pd->IsInitialized() ? m_acquisition_pd->Reset() : m_acquisition->Reset()) &&
                   m_test_pattern->Reset(true) && m_packet_gen->Reset() && m_mem_manager->Reset() &&
                   (!m_pretrig->IsInitialized() || m_pretrig->Reset()) && (!m_dbs->IsInitialized() || m_dbs->Reset());
    }
  }

  // Firmware options.
  if (m_fw_qn) {
    PDCoincidenceReset();
    PDMovingAverageReset();
    info("Setting up FWQN mode.\n");
  }
  if (m_fw_grelk && m_data_trig->VersionGreaterOrEqual(3, 8) && m_data_trig->ValidateBitPatternSupport())
    m_data_trig->ResetBitPattern();
  bool options_ok = configured;
  if (m_fw_txb && configured) {
    info("Setting up FWTXB modules.\n");
    options_ok = m_mixer->Reset() && m_decimation->Reset();
    const unsigned int iq = m_mixer->GetNofIQChannels();
    const unsigned int taps = m_decimation->GetEqualizerTaps();
    log.LogMessage(ZYN_TRACE_LEVEL_INFO, "Found %d I/Q channels in firmware.\n", int(iq));
    log.LogMessage(ZYN_TRACE_LEVEL_INFO, "Found %d-tap complex-valued equalizer.\n", int(taps));
    float unit[15] = {}, zero[15] = {};
    // Builds a pass-through filter: the only nonzero tap is index 7, the middle of 15. Filters 1
    // and 4 of each I/Q channel get it, while 2 and 3 are all zeros.
    unit[7] = 65536.0f;
    // I/Q channels count from 1. The mixer frequency is set to 0 for each, but the filters are
    // written only if the firmware reports at least one equalizer tap.
    for (unsigned int i = 1; options_ok && i <= iq; ++i) {
      options_ok = SetMixerFrequency(i, 0.0) != 0;
      if (options_ok && taps >= 1)
        options_ok = m_decimation->SetEQFilter(i, 1, unit) && m_decimation->SetEQFilter(i, 2, zero) &&
                     m_decimation->SetEQFilter(i, 3, zero) && m_decimation->SetEQFilter(i, 4, unit);
    }
  }

  // DMA and transfer buffers.
  bool dma_ready = false;
  if (options_ok) {
    bool ok = SetTriggerEdge(2, 1) != 0;
    // Sample skip is set only where that module exists and the pulse-detection acquisition does
    // not.
    if (ok && !m_acquisition_pd->IsInitialized() && m_sample_skip->IsInitialized())
      ok = SetSampleSkip(1) != 0;
    // The base address applies to PCIe and USB3 only and has to be set before SetupDMA() is
    // called. A missing interface object is tolerated here and simply leaves dma_ready false.
    if (ok && m_hwif && (m_hwif->IsPCIeDevice() || m_hwif->IsUSB3Device()))
      m_hwif->SetXdmaBaseAddress(kXdmaBase);
    dma_ready = ok && m_hwif && zyn::HwifSucceeded(m_hwif->SetupDMA());
  }
  bool ok = dma_ready;
  if (ok) {
    const bool ethernet = IsEthernetDevice() != 0;
    // Values above zero configured beforehand win over the defaults, and count and size are
    // decided independently. With nothing configured, Ethernet gets 32 buffers of 64512 bytes and
    // other interfaces get 2 of 512 KiB.
    const unsigned int count = m_nof_transfer_buffers > 0 ? m_nof_transfer_buffers
                               : ethernet                 ? kEthernetBuffers
                                                          : kBuffers;
    const unsigned int size = m_transfer_buffer_size > 0 ? m_transfer_buffer_size
                              : ethernet                 ? kEthernetBufferBytes
                                                         : kBufferBytes;
    // Ethernet goes through the device's own SetTransferBuffers(), the other interfaces directly
    // to the interface object. The timeout is set only once the buffers were accepted.
    ok = ethernet ? SetTransferBuffers(count, size) != 0 : zyn::HwifSucceeded(m_hwif->SetTransferBuffers(count, size));
    ok = ok && zyn::HwifSucceeded(m_hwif->SetTransferTimeout(kTransferTimeoutMs));
  }
  if (!ok)
    info("No Korvane standard daughterboard detected.\n");

  // Daughter board.
  if (ok) {
    // A missing daughterboard is a normal case and keeps ok true. A present one whose cache cannot
    // be filled is logged as an error but does not stop the setup either, whereas an unknown
    // product name does.
    if (!m_db_eeprom->IsPresent()) {
      info("No Korvane standard daughterboard detected.\n");
    } else if (!m_db_eeprom->InitCache()) {
      Error("Daughterboard EEPROM was present but failed to be parsed.\n");
    } else {
      const bool read = m_ee_daughter->Init(m_db_eeprom.get()) && m_ee_daughter->ReadBasicBlock();
      if (std::strcmp(m_ee_daughter->GetProductName(), "ZYNATTIO") != 0) {
        Error("Unknown daughterboard product detected, API may be too old to handle this hardware.\n");
        ok = false;
      } else {
        log.LogMessage(ZYN_TRACE_LEVEL_INFO, "Identified daughterboard as ZYNATTIO %s, options: %s.\n",
                       m_ee_daughter->GetBoardSerialNumber(), m_ee_daughter->GetBoardOptions());
        ok = read && m_zynattio->Init(m_db_eeprom.get(), m_ee_daughter.get());
        // The input range calibration is initialized in both cases; when the block cannot be read,
        // it gets a null pointer in place of the stored values. That read failure does not affect
        // ok.
        if (m_zynattio->HasVGHardware()) {
          if (m_ee_main->ReadInpRangeBlock())
            m_zynattio->InitInputRangeCalibration(m_ee_main->GetInputRangeCal());
          else
            m_zynattio->InitInputRangeCalibration(nullptr);
        }
        ok = ok && WriteI2c(1, 34, 2, 0) && io.SetGPIODirection(0xF000) && io.SetGPIOCTRL(2, 0) &&
             io.SetGPIOCTRLDirection(0xFFFFFFFE) && SetDirectionGPIOPort(0, 0, 0);
      }
    }
  }

  // DRAM.
  if (ok) {
    if (io.HasDram()) {
      // The flags start at 0 and the second check is skipped if the first call fails, so a bank
      // that was not queried is reported as not calibrated.
      unsigned int ok1 = 0, ok2 = 0, debug = 0;
      ok = io.CheckDRAMInitDone(0, true, &ok1) && io.CheckDRAMInitDone(1, true, &ok2);
      m_reg->Read(kDramDebugRegister, &debug);
      log.LogMessage(ZYN_TRACE_LEVEL_INFO, "DRAM Debug reg0: 0x%08x\n", debug);
      // Goes through both banks even after one failed, so the log names each of them. Either
      // failure clears ok.
      for (unsigned int bank = 1; bank <= 2; ++bank) {
        if ((bank == 1 ? ok1 : ok2) != 0) {
          log.LogMessage(ZYN_TRACE_LEVEL_INFO, "DRAM bank %u reports calibration success.\n", bank);
        } else {
          Error("DRAM bank %u failed to calibrate.\n", bank);
          ok = false;
        }
      }
    } else {
      info("Firmware has no support for DRAM.\n");
      // Without DRAM the stream configuration is changed instead, and the setup carries on as
      // successful.
      SetStreamConfig(1, 1);
    }
  }

  // Trigger and PLL.
  if (ok) {
    // The trigger mode is selected before the timestamp is reset and the data flushed. The packet
    // generator receives the serial number last, and only if everything before it succeeded.
    ok = SetTriggerMode(1) && m_data_trig->ResetTimestamp() && FlushData(0) &&
         (!m_pretrig->IsInitialized() || m_pretrig->Reset()) &&
         m_packet_gen->SetSerialNumber(m_ee_main->GetBoardSerialNumber());
  }
  if (ok) {
    unsigned int flag1 = 0, flag2 = 0;
    // PLL1 is checked only for clock sources above 1. A lost lock on either PLL merely warns,
    // while a failed read of the flag fails the setup.
    if (m_clock_source > 1) {
      ok = m_lmk04821->ReadPLL1DLDLostFlag(&flag1) != 0;
      if (ok && flag1)
        Warning("PLL1 has lost lock at least once since initial configuration, lock may be unstable.\n");
    }
    ok = ok && m_lmk04821->ReadPLL2DLDLostFlag(&flag2);
    if (ok && flag2)
      Warning("PLL2 has lost lock at least once since initial configuration, lock may be unstable.\n");
  }

  BoardReport();
  float temperature = 0;
  const bool temperature_ok = GetTemperatureFloat(0, &temperature) != 0;
  log.LogMessage(ZYN_TRACE_LEVEL_INFO, "PCB temp: %.2f\n", double(temperature));
  // Brings in two results that did not stop earlier stages: the temperature reading and the
  // channel-count check.
  ok = ok && temperature_ok && counts_ok;

  if (ok) {
    if (IsEthernetDevice() && m_ethernet10g->IsInitialized()) {
      // The unit may still serve a start request of a stream that a close or
      // a lost host left running: the records this device asks for next
      // would go to that stream's socket, which is gone.
      if (!m_ethernet10g->AbortTransfer())
        Error("Failed to abort ongoing Ethernet transfer \n");
      if (!m_ethernet10g->SetTXTimeout(kTxTimeout))
        Error("Failed to set transfer timeout (10GbE interface).\n");
      // Device and host have to agree on the byte order, so the host side is switched only after
      // the device accepted little-endian. If the host side then refuses, the setup fails.
      if (m_ethernet10g->EnableLittleEndian(true))
        ok = zyn::HwifSucceeded(m_hwif->SetTransferByteOrder(true));
    }
    // Applies impedance setting 0 to both trigger inputs, whatever the interface. The results are
    // not checked.
    for (unsigned int input = 1; input <= 2; ++input)
      SetTriggerInputImpedance(input, 0);
  }
  // Ends the indication that was switched on with the chip resets. It sits ahead of the final
  // test, so the LED goes off after success and failure alike.
  SetUserLED(false);
  if (ok) {
    info("Device setup successful.\n");
    return 1;
  }
  Error("Device setup failed.\n");
  return 0;
}
