#include "ZYN509.h"

#include "ZYNClock.h"
#include "gen56/Gen5AlgRegisters.h"
#include "gen56/Gen5Log.h"

using namespace zyn::gen5;

namespace {
constexpr unsigned int kSyncDone = 0x8001;
constexpr int kSyncPolls = 36;
} // namespace

int ZYN509::Open() {
  const bool buffers = ChannelBuffers();
  return OpenGen5("ZYN509", 1, 1, buffers);
}

int ZYN509::ConfigureDeviceDefault() {
  if (Configure())
    return 1;
  BootZynFromFlash(0);
  return 0;
}

int ZYN509::Configure() {
  if (!WriteBankDefaults() || !WriteAlgoRegister(kAlgDebugCounter, 0, 0) || !CheckPCIeValidity())
    return 0;
  WaveformAveragingDisarm();
  if (!SetTransferTimeout(1000) || !SetCacheSize(131072) || !SetDataFormat(2))
    return 0;
  SetTrigLevelResetValue(23);
  if (!SetLvlTrigLevel(1000) || !SetLvlTrigEdge(1) || !SetLvlTrigChannel(3) || !SetClockSource(0) ||
      !SetPllFreqDivider(2) || !SetTriggerMode(1) || !SetPreTrigWords(0) || !SetTriggerDelay(0) ||
      !SetWordsPerPage(128) || !SetStreamStatus(0))
    return 0;
  SetSampleSkip(1);
  SetSampleDecimation(0);
  ReadFactoryCalibration();
  ReadUserCalibration();
  if (!SetExternalTriggerDelay(25) || !MultiRecordClose() || !DisarmTrigger())
    return 0;
  int dc = 0;
  if (!CheckOption("-DCLN", &dc))
    return 0;
  return SetAfeSwitch(dc ? 15 : 0) != 0 ? 1 : 0;
}

int ZYN509::SetSampleSkip(unsigned int skip) {
  if (m_alg_fpga_revision < kSkipRevision)
    return 0;
  const bool sync = (skip & 0x80000000u) != 0;
  const unsigned int s = skip & 0x7FFFFFFFu;
  unsigned int code = 0;
  if (!SkipCode(s, code))
    return 0;
  const int written = WriteAlgoRegister(kAlgSkip, 0, code);
  if (!written)
    return 0;
  m_sample_skip = s;
  if (!sync)
    return written;
  bool ok = WriteNamed("TRIG_SETUP_ADDR", ~1u, 1) != 0;
  ok = ok && WriteAlgoRegister(kAlgSkipSync, 0, 0) != 0 && WriteAlgoRegister(kAlgSkipSync, 0, 1) != 0;
  bool done = (unsigned(ReadAlgoRegister(kAlgSkipSync)) & kSyncDone) == kSyncDone;
  for (int n = 0; n < kSyncPolls && !done; ++n) {
    zyn::clock().SleepUs(10000 + uint64_t(n));
    done = (unsigned(ReadAlgoRegister(kAlgSkipSync)) & kSyncDone) == kSyncDone;
  }
  if (!done) {
    m_logger->LogMessageAtLine(kLogError, "SetSampleSkip", __LINE__, "SampleSkip: Could not synchronize (timed out).");
    return 0;
  }
  if (!ok)
    return 0;
  return WriteNamed("TRIG_SETUP_ADDR", ~1u, 0) != 0 ? 1 : 0;
}

int ZYN509::SetAfeSwitch(unsigned int afe) {
  const int result = Gen5SetAfeSwitch(afe);
  int dc = 0;
  if (result && afe != 15 && CheckOption("-DCLN", &dc) && dc)
    G56_LOG(kLogWarning, "Device with -DCLN option has no AC AFE path. Input will be undefined.\n");
  return result;
}
