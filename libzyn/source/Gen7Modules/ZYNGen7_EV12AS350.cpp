#include "Gen7Modules/ZYNGen7_EV12AS350.h"

#include "ZYNClock.h"
#include "ZYNTraceLogger.h"
#include "base/GenMod_SPI.h"

namespace {

constexpr unsigned int kControl = 0x10, kMaskA = 0x14, kMaskB = 0x18, kSnapshot = 0x30, kTestCommit = 0x50;
constexpr unsigned int kTestPatternBit = 0, kSyncBit = 1, kSnapshotBit = 2, kResetBit = 3;
constexpr unsigned int kAllLines = 0x3FFF3FFF;

constexpr unsigned int kPageCommon = 4, kPageStatus = 7;
constexpr unsigned int kRegChipId = 2, kRegStatus = 5, kRegOtpChannel = 90, kRegTestMode = 93, kRegGlitch = 94;
constexpr unsigned int kTestModeOtp = 1, kTestModeSync = 13, kTestModeNormal = 0;
constexpr unsigned int kStatusOtpDone = 1u << 0, kStatusSyncDone = 1u << 1, kStatusCrc = 0x1Fu << 3;
constexpr unsigned int kGlitchCode = 112;

struct ChipRow {
  unsigned int id;
  const char* found;
  bool v2;
};
constexpr ChipRow kChips[] = {
    {0x624, "EV12AS350 found standard chip id.\n", false},
    {0x618, "EV12AS350 found chip id for EVP12AS350TP-V2.\n", true},
    {0x62C, "EV12AS350 found chip id for EVP12AS350TP-V3.\n", false},
    {0x634, "EV12AS350 found chip id for EVP12AS350TP-V4.\n", false},
};

// The sync-pattern settings DoSync writes, in order.
constexpr struct {
  unsigned int offset, value;
} kSyncPattern[] = {{0x1C, 0xF0000000}, {0x20, 0xFFFFFFF0}, {0x24, 0xF000}, {0x28, 0x30}, {0x2C, 0xFFFFFFF0}};

// Phase of a line value: its single set bit; -1 for anything else.
int PhaseOf(char v) {
  switch (v) {
  case 0x1:
    return 0;
  case 0x2:
    return 1;
  case 0x4:
    return 2;
  case 0x8:
    return 3;
  default:
    return -1;
  }
}

} // namespace

unsigned int ZYNGen7_EV12AS350::Address(unsigned int offset) const {
  return m_rf_layout == 0 && m_base_address != zyn::kModuleAbsent ? m_base_address + offset : zyn::kModuleAbsent;
}

int ZYNGen7_EV12AS350::SetControlBit(unsigned int bit, bool on) {
  return m_reg->Write(Address(kControl), ~(1u << bit), on ? 1u << bit : 0u);
}

int ZYNGen7_EV12AS350::WriteSPI(unsigned int reg, unsigned int value) {
  const char tx[3] = {char((reg & 0x7F) | 0x80), char((value >> 8) & 0xFF), char(value & 0xFF)};
  char rx[3] = {};
  return m_spi->Send(m_spi_address, tx, 3, 0, 0, 0, rx) ? 1 : 0;
}

int ZYNGen7_EV12AS350::ReadSPI(unsigned int reg, unsigned int* value) {
  const char tx[3] = {char(reg & 0x7F), 0, 0};
  char rx[3] = {};
  if (!m_spi->Send(m_spi_address, tx, 3, 0x6, 0, 0, rx))
    return 0;
  if (value)
    *value = (unsigned(uint8_t(rx[1])) << 8) | uint8_t(rx[2]);
  return 1;
}

int ZYNGen7_EV12AS350::SetRstn(unsigned int level) { return SetControlBit(kResetBit, level != 0); }

int ZYNGen7_EV12AS350::EnableTestPattern(unsigned int enable) {
  return SetControlBit(kTestPatternBit, enable != 0) && m_reg->Write(Address(kTestCommit), 0, 1);
}

int ZYNGen7_EV12AS350::SetDelays(unsigned int tap, unsigned int mask_a, unsigned int mask_b) {
  return m_reg->Write(Address(kMaskA), 0, 0) && m_reg->Write(Address(kMaskB), 0, 0) &&
         m_reg->Write(Address(kControl), 0xFFE0FFFF, (tap & 0x1F) << 16) &&
         m_reg->Write(Address(kMaskA), 0, mask_a & kAllLines) && m_reg->Write(Address(kMaskB), 0, mask_b & kAllLines) &&
         m_reg->Write(Address(kMaskA), 0, 0) && m_reg->Write(Address(kMaskB), 0, 0);
}

int ZYNGen7_EV12AS350::GetSnapshot(char* lines) {
  int ok = SetControlBit(kSnapshotBit, false) && SetControlBit(kSnapshotBit, true);
  unsigned int w[8] = {};
  for (unsigned int i = 0; i < 8; ++i)
    if (!m_reg->Read(Address(kSnapshot + 4 * i), &w[i])) {
      w[i] = 0;
      ok = 0;
    }
  if (lines == nullptr)
    return ok;
  for (unsigned int group = 0; group < 4; ++group)
    for (unsigned int pos = 0; pos < 14; ++pos) {
      char value = 0;
      for (unsigned int i = 0; i < 4; ++i) {
        const unsigned int half = (w[(group & 1) + 2 * i] >> (group >= 2 ? 16 : 0)) & 0xFFFF;
        unsigned int bit = 0;
        if (pos <= 10)
          bit = (half >> (4 + pos)) & 1;
        else if (pos == 11)
          bit = ((half >> 15) & 1) ^ 1;
        else if (pos == 12)
          bit = ((half >> 1) & 1) ^ 1;
        else
          bit = half & 1;
        value = char(value | (bit << i));
      }
      lines[group * 14 + pos] = value;
    }
  return ok;
}

int ZYNGen7_EV12AS350::AdGlitchCommand(unsigned int code, unsigned int enable, unsigned int) {
  if (code != kGlitchCode)
    return 1;
  return Page(kPageCommon) && WriteSPI(kRegGlitch, enable != 0 ? 1 : 0);
}

void ZYNGen7_EV12AS350::ResetPulse() {
  SetRstn(0);
  zyn::clock().SleepMs(1);
  SetRstn(1);
  zyn::clock().SleepMs(2);
}

int ZYNGen7_EV12AS350::DoSync() {
  int ok = Page(kPageCommon) && WriteSPI(105, 3) && WriteSPI(kRegTestMode, kTestModeSync);
  for (const auto& w : kSyncPattern)
    ok = ok && m_reg->Write(Address(w.offset), 0, w.value);
  ok = ok && Page(kPageCommon) && WriteSPI(102, 63) && SetControlBit(kSyncBit, false) && SetControlBit(kSyncBit, true);
  unsigned int status = 0;
  const int read = Page(kPageStatus) && ReadSPI(kRegStatus, &status);
  if (!read || !(status & kStatusSyncDone)) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "DoSync", __LINE__, "EV12AS350, sync fail.\n");
    return 0;
  }
  return ok;
}

int ZYNGen7_EV12AS350::StartupADC() {
  ResetPulse();
  unsigned int id = 0, status = 0;
  bool step2 = Page(kPageStatus) && ReadSPI(kRegChipId, &id);
  m_chip_id = id & 0xFFFF;
  const ChipRow* chip = nullptr;
  for (const ChipRow& row : kChips)
    if (step2 && row.id == m_chip_id)
      chip = &row;
  if (chip != nullptr) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "%s", chip->found);
    ResetPulse();
    step2 = Page(kPageCommon) && WriteSPI(kRegTestMode, kTestModeOtp);
    zyn::clock().SleepMs(20);
    step2 = step2 && Page(kPageStatus) && ReadSPI(kRegStatus, &status);
    step2 = WriteSPI(kRegTestMode, kTestModeNormal) && step2;
  } else {
    if (step2)
      m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "StartupADC", __LINE__,
                                 "EV12AS350, unknown chip id = 0x%04x.\n", m_chip_id);
    ResetPulse();
    zyn::clock().SleepMs(20);
    step2 = false;
  }

  bool ok = false;
  if ((status & kStatusCrc) != kStatusCrc) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_WARNING, "StartupADC", __LINE__, "EV12AS350, CRC check fail.\n");
  } else {
    bool otp = step2;
    if (otp && chip->v2)
      otp = Page(kPageCommon) && WriteSPI(30, 1) && Page(kPageStatus) && WriteSPI(30, 0) && Page(kPageCommon) &&
            WriteSPI(60, 1);
    otp = Page(kPageStatus) && ReadSPI(kRegStatus, &status) && otp;
    if (!(status & kStatusOtpDone)) {
      m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_WARNING, "StartupADC", __LINE__, "EV12AS350, OTP master fail.\n");
    } else {
      bool channels = true;
      for (unsigned int channel = 0; channel < 4; ++channel) {
        unsigned int v = 0;
        if (channels && (!Page(channel) || !ReadSPI(kRegOtpChannel, &v) || !(v & 1)))
          channels = false;
        if (!channels)
          m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_WARNING, "StartupADC", __LINE__,
                                     "EV12AS350, OTP channel %d fail.\n", int(channel));
      }
      if (!channels) {
        DoSync();
        m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "EV12AS350 module performed ADC startup.\n");
        return 0;
      }
      ok = otp;
      if (chip != nullptr && chip->v2)
        ok = Page(kPageStatus) && WriteSPI(106, 0) && ok;
      ok = DoSync() && ok;
      ok = Page(kPageStatus) && WriteSPI(22, 4) && WriteSPI(28, 0) && ok;
    }
  }
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "EV12AS350 module performed ADC startup.\n");
  return ok ? 1 : 0;
}

int ZYNGen7_EV12AS350::CalibrateDelays() {
  return EnableTestPattern(0) && CalibrateDelaysInternal() && Page(kPageCommon) &&
         WriteSPI(kRegTestMode, kTestModeNormal);
}

int ZYNGen7_EV12AS350::CalibrateDelaysInternal() {
  char snap[kNofTaps][kNofLines] = {};
  bool sweep = true;
  for (unsigned int t = 0; t < kNofTaps && sweep; ++t)
    sweep = SetDelays(t, kAllLines, kAllLines) && GetSnapshot(snap[t]);

  // Per line and phase: the first run of taps whose phase holds for two
  // taps on either side.
  unsigned int width[kNofLines][4] = {}, centre[kNofLines][4] = {};
  for (unsigned int l = 0; l < kNofLines; ++l)
    for (int k = 0; k < 4; ++k) {
      int first = -1, last = -1;
      for (int t = 2; t <= int(kNofTaps) - 3; ++t) {
        bool stable = true;
        for (int d = -2; d <= 2 && stable; ++d)
          stable = PhaseOf(snap[t + d][l]) == k;
        if (stable) {
          if (first < 0)
            first = t;
          last = t;
        } else if (first >= 0) {
          break;
        }
      }
      if (first >= 0) {
        width[l][k] = unsigned(last - first + 1);
        centre[l][k] = unsigned(first + last) / 2;
      }
    }
  int best = -1;
  unsigned int best_margin = 0;
  for (int k = 0; k < 4; ++k) {
    unsigned int margin = width[0][k];
    for (unsigned int l = 1; l < kNofLines; ++l)
      margin = width[l][k] < margin ? width[l][k] : margin;
    if (margin > best_margin) {
      best_margin = margin;
      best = k;
    }
  }
  if (best < 0) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "CalibrateDelaysInternal", __LINE__, "best_shift fail\n");
    return 0;
  }
  bool centred = true;
  for (unsigned int l = 0; l < kNofLines; ++l)
    centred = centred && centre[l][best] != 0;
  bool loads = true;
  if (sweep && !centred) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "CalibrateDelaysInternal", __LINE__, "center_delay fail\n");
  } else {
    for (unsigned int l = 0; l < 14 && loads; ++l)
      loads = SetDelays(centre[l][best], 1u << l, 0) && SetDelays(centre[14 + l][best], 1u << (16 + l), 0) &&
              SetDelays(centre[28 + l][best], 0, 1u << l) && SetDelays(centre[42 + l][best], 0, 1u << (16 + l));
  }
  char final_snap[kNofLines] = {};
  const bool snapped = GetSnapshot(final_snap);
  for (unsigned int l = 0; l < kNofLines; ++l)
    if (PhaseOf(final_snap[l]) != best) {
      m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "CalibrateDelaysInternal", __LINE__, "check_shift fail\n");
      return 0;
    }
  // A broken sweep or a line without a centre is a failed calibration even
  // when the final check happens to pass.
  return sweep && centred && loads && snapped ? 1 : 0;
}
