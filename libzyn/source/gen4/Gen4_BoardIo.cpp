#include "gen4/Gen4_BoardIo.h"

#include "ZYNClock.h"
#include "ZYNTraceLogger.h"

std::string Gen4_BoardIo::SourceName(const SourceNames& names, int source) {
  if (source >= 0 && source < kFrequencySources)
    return names[source];
  return "unknown frequency source (" + std::to_string(source) + ")";
}

int Gen4_BoardIo::EnumerateVersions(unsigned base_address, int min_major, int min_minor, int max_major, int max_minor) {
  if (InitAndCheckVersion(base_address, min_major, min_minor, max_major, max_minor) != 0) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Module version check failed.\n");
    return -9;
  }
  return 0;
}

int Gen4_BoardIo::PulseBits(unsigned offset, unsigned mask) {
  if (int rc = WriteRegister(0, offset, ~mask, mask))
    return rc;
  return WriteRegister(0, offset, ~mask, 0);
}

int Gen4_BoardIo::ResetDram(bool c0, bool c1) {
  // Both controllers sit in one register on either board.
  const unsigned mask = (c0 ? 1u << m_layout.reset_dram[0].bit : 0u) | (c1 ? 1u << m_layout.reset_dram[1].bit : 0u);
  if (mask == 0)
    return 0;
  return PulseBits(m_layout.reset_dram[0].offset, mask);
}

int Gen4_BoardIo::ResetJesd() { return PulseBits(m_layout.reset_jesd.offset, 1u << m_layout.reset_jesd.bit); }

int Gen4_BoardIo::ResetDataPath() {
  return PulseBits(m_layout.reset_data_path.offset, 1u << m_layout.reset_data_path.bit);
}

int Gen4_BoardIo::EnableDataClock(bool enable) { return SetBit(m_layout.data_clock, enable); }

int Gen4_BoardIo::EnableJesdRxClock(bool enable) { return SetBit(m_layout.jesd_rx_clock, enable); }

int Gen4_BoardIo::WaitForDramCalibration(bool (&calibrated)[2], int timeout_ms) {
  if (timeout_ms < 0) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid timeout %d.\n", timeout_ms);
    return -1;
  }
  const int tries = (timeout_ms + kCalibrationPollMs - 1) / kCalibrationPollMs;
  for (int t = 0; t < tries; ++t) {
    zyn::clock().SleepMs(kCalibrationPollMs);
    unsigned value = 0;
    if (int rc = ReadRegister(0, m_layout.calibration_register, value))
      return rc;
    calibrated[0] = (value & 1) != 0;
    calibrated[1] = (value & 2) != 0;
    if (calibrated[0] && calibrated[1])
      return 0;
  }
  return 0;
}

int Gen4_BoardIo::ValidateDram(int dram) {
  if (dram == 0 || dram == 1)
    return 0;
  m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid DRAM instance id '%d'.\n", dram);
  return -1;
}

namespace {
constexpr unsigned kTgEnable = 1u << 0, kTgStart = 1u << 1, kTgReset = 1u << 2;
constexpr unsigned kTgDone = 1u << 8, kTgHang = 1u << 9, kTgError = 1u << 10, kTgPresent = 1u << 11;
} // namespace

int Gen4_BoardIo::StartDramTg(int dram) {
  if (int rc = ValidateDram(dram))
    return rc;
  const unsigned control = m_layout.tg_control[dram];
  const struct {
    unsigned bit;
    bool value;
  } steps[] = {{kTgStart, false}, {kTgReset, true}, {kTgEnable, true}, {kTgReset, false}, {kTgStart, true}};
  for (const auto& s : steps)
    if (int rc = WriteRegister(0, control, ~s.bit, s.value ? s.bit : 0u))
      return rc;
  m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "DRAM%d test started.\n", dram);
  return 0;
}

int Gen4_BoardIo::GetDramTgStatus(int dram, DramTestStatus& status) {
  if (int rc = ValidateDram(dram))
    return rc;
  unsigned value = 0;
  if (int rc = ReadRegister(0, m_layout.tg_status[dram], value))
    return rc;
  if (value & kTgDone)
    status = (value & kTgError) ? DRAM_TEST_ERROR : DRAM_TEST_PASSED;
  else
    status = (value & kTgHang) ? DRAM_TEST_HANG : DRAM_TEST_RUNNING;
  return 0;
}

int Gen4_BoardIo::HasDramTg(int dram, bool& present) {
  if (int rc = ValidateDram(dram))
    return rc;
  unsigned value = 0;
  if (int rc = ReadRegister(0, m_layout.tg_status[dram], value))
    return rc;
  present = (value & kTgPresent) != 0;
  return 0;
}

int Gen4_BoardIo::RunDramTg(bool dram0, bool dram1) {
  const bool requested[2] = {dram0, dram1};
  bool present[2] = {false, false};
  for (int d = 0; d < 2; ++d)
    if (int rc = HasDramTg(d, present[d]))
      return rc;
  for (int d = 0; d < 2; ++d) {
    if (!requested[d])
      continue;
    if (!present[d]) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "DRAM%d TG not present\n", d);
      return -8;
    }
    if (int rc = StartDramTg(d)) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to start DRAM%u test\n", unsigned(d));
      return rc;
    }
  }
  DramTestStatus status[2] = {DRAM_TEST_RUNNING, DRAM_TEST_RUNNING};
  for (int poll = 0; poll < kDramTestPolls; ++poll) {
    bool running = false;
    for (int d = 0; d < 2; ++d) {
      if (!requested[d])
        continue;
      if (int rc = GetDramTgStatus(d, status[d]))
        return rc;
      running = running || status[d] == DRAM_TEST_RUNNING;
    }
    if (!running)
      break;
    zyn::clock().SleepMs(kDramTestPollMs);
  }
  for (int d = 0; d < 2; ++d) {
    if (!requested[d])
      continue;
    switch (status[d]) {
    case DRAM_TEST_PASSED:
      m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "DRAM%d test successful\n", d);
      break;
    case DRAM_TEST_RUNNING:
      m_logger.LogMessage(ZYN_TRACE_LEVEL_WARNING, "DRAM%d test timed out\n", d);
      break;
    case DRAM_TEST_HANG:
      m_logger.LogMessage(ZYN_TRACE_LEVEL_WARNING, "DRAM%d test hang\n", d);
      break;
    case DRAM_TEST_ERROR:
      m_logger.LogMessage(ZYN_TRACE_LEVEL_WARNING, "DRAM%d test error\n", d);
      break;
    }
  }
  for (int d = 0; d < 2; ++d) {
    if (!requested[d])
      continue;
    const unsigned control = m_layout.tg_control[d];
    if (int rc = WriteRegister(0, control, ~kTgStart, 0u))
      return rc;
    if (int rc = WriteRegister(0, control, ~kTgReset, kTgReset))
      return rc;
    if (int rc = WriteRegister(0, control, ~kTgEnable, 0u))
      return rc;
  }
  return 0;
}

int Gen4_BoardIo::GetFrequencyEstimateValid(int source, bool& valid) {
  if (source < 0 || source >= kFrequencySources) {
    LogUnknownSource(source);
    return -1;
  }
  unsigned value = 0;
  if (int rc = ReadRegister(0, m_layout.valid_register, value))
    return rc;
  valid = ((value >> m_layout.valid_bit[source]) & 1) != 0;
  return 0;
}

int Gen4_BoardIo::GetFrequencyEstimate(int source, double& estimate, bool log, unsigned log_level) {
  bool valid = false;
  if (source < 0 || source >= kFrequencySources) {
    estimate = 0;
    LogUnknownSource(source);
    return -1;
  }
  if (int rc = GetFrequencyEstimateValid(source, valid))
    return rc;
  unsigned counter = 0;
  if (int rc = ReadRegister(0, m_layout.counter[source], counter))
    return rc;
  // The counters count in units of 100 Hz.
  estimate = double(counter) / 10000.0;
  if (!log)
    return 0;
  const std::string name = SourceName(source);
  if (!valid) {
    m_logger.LogMessage(log_level, "Frequency estimate for %s: %.2f MHz is invalid\n", name.c_str(), estimate);
    return log_level == ZYN_TRACE_LEVEL_ERROR ? -9 : 0;
  }
  m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "Frequency estimate for %s: %.2f MHz\n", name.c_str(), estimate);
  return 0;
}

int Gen4_BoardIo::ExtTrigPhyReset() {
  if (int rc = PulseBits(m_layout.phy_control, 1u << m_layout.phy_reset_bit))
    return rc;
  for (int poll = 0; poll < kPhyPolls; ++poll) {
    unsigned status = 0;
    if (int rc = ReadRegister(0, m_layout.phy_status, status))
      return rc;
    if ((status >> m_layout.phy_ready_bit) & 1)
      return 0;
    zyn::clock().SleepMs(kPhyPollMs);
  }
  m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Timeout while waiting for IDELAYCTRL RDY status.\n");
  return -2;
}

int Gen4_BoardIo::Tap(unsigned& tap) {
  unsigned status = 0;
  if (int rc = ReadRegister(0, m_layout.phy_status, status))
    return rc;
  tap = status & 0x1FF;
  return 0;
}

namespace {
constexpr unsigned kLaneMask = 0x1F, kTapShift = 5, kTapMask = 0x1FFu << kTapShift;
} // namespace

int Gen4_BoardIo::ExtTrigPhyWriteIdelay(unsigned lane, unsigned tap) {
  if (tap > kMaxTap) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Target IDELAY tap id '%u' out of range, [0, 511].\n", tap);
    return -1;
  }
  const unsigned control = m_layout.phy_control, access = 1u << m_layout.phy_access_bit;
  if (int rc = WriteRegister(0, control, ~kLaneMask, lane & kLaneMask))
    return rc;
  if (int rc = WriteRegister(0, control, ~access, access))
    return rc;
  // A delay line that never reaches its target would hold the caller
  // forever: the move is bounded on the library clock.
  zyn::Clock& clock = zyn::clock();
  const uint64_t start = clock.NowMs();
  for (;;) {
    unsigned current = 0;
    if (int rc = Tap(current))
      return rc;
    if (current == tap)
      return WriteRegister(0, control, ~access, 0u);
    if (clock.NowMs() - start >= uint64_t(kIdelayTimeoutMs)) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                          "Timeout while moving IDELAY tap of lane %u to %u, the tap stays at %u.\n", lane, tap,
                          current);
      WriteRegister(0, control, ~access, 0u);
      return -2;
    }
    const int next = int(tap) > int(current) + kTapStep   ? int(current) + kTapStep
                     : int(tap) < int(current) - kTapStep ? int(current) - kTapStep
                                                          : int(tap);
    if (int rc = WriteRegister(0, control, ~kTapMask, unsigned(next) << kTapShift))
      return rc;
    if (int rc = PulseBits(control, 1u << m_layout.phy_load_bit))
      return rc;
    clock.SleepMs(1);
  }
}

int Gen4_BoardIo::ExtTrigPhyReadIdelay(unsigned lane, unsigned& tap) {
  const unsigned control = m_layout.phy_control, access = 1u << m_layout.phy_access_bit;
  if (int rc = WriteRegister(0, control, ~kLaneMask, lane & kLaneMask))
    return rc;
  if (int rc = WriteRegister(0, control, ~access, access))
    return rc;
  if (int rc = Tap(tap))
    return rc;
  return WriteRegister(0, control, ~access, 0u);
}
