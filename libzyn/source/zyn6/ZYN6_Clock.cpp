// Sample rates and the upload of the ADCs' internal calibration.
#include "zyn6/ZYN6.h"

#include "ZYNClock.h"
#include "ZYNTraceLogger.h"

namespace {
constexpr long kRatePerCore = 1000000000L;
}

int ZYN6::GetBaseSampleRate(long* rate) {
  if (rate == nullptr)
    return 0;
  // Each ADC core adds a gigasample to its channel.
  *rate = long(m_subchannel_factor) * kRatePerCore;
  return 1;
}

int ZYN6::GetSampleRate(int mode, double* rate) {
  long base = 0;
  if (rate == nullptr || !GetBaseSampleRate(&base))
    return 0;
  if (mode == 0) {
    *rate = double(base);
    return 1;
  }
  if (mode != 1)
    return 0;
  unsigned int factor = 1;
  if (m_sample_skip->IsInitialized() && !m_sample_skip->GetSampleSkip(1, &factor))
    return 0;
  // A factor of 0 gives no rate: a failure, not a success without one.
  if (factor == 0)
    return 0;
  *rate = double(base) / double(factor);
  return 1;
}

int ZYN6::SetDesiredSampleRate(double rate) {
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "Desired sample set to %.2f MSps\n", rate / 1e6);
  return 1;
}

int ZYN6::UploadADCCalibration() {
  bool ok = m_adc[0]->StartCalibrationUpload(true, true, true) && m_adc[1]->StartCalibrationUpload(true, true, true);
  unsigned int busy[2] = {~0u, ~0u};
  bool reported[2] = {false, false};
  for (unsigned int round = 1; round <= kCalibrationRounds; ++round) {
    zyn::clock().SleepMs(kCalibrationRoundMs);
    for (unsigned int i = 0; i < 2 && ok; ++i) {
      ok = m_adc[i]->CheckBusy(&busy[i]) != 0;
      if (ok && busy[i] == 0 && !reported[i]) {
        reported[i] = true;
        m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, i == 0 ? "ADC1 calibration finished after %d ms\n"
                                                          : "ADC2 calibration finished after %d ms\n",
                             int(kCalibrationRoundMs * (round - 1)));
      }
    }
    if (!ok)
      return 0;
    if (busy[0] == 0 && busy[1] == 0)
      break;
  }
  ok = m_adc[0]->FinishCalibrationUpload() && m_adc[1]->FinishCalibrationUpload();
  if (busy[0] != 0 || busy[1] != 0) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "ADC calibration did not finish, status: %01X %01X\n", busy[0],
                         busy[1]);
    return 0;
  }
  return ok ? 1 : 0;
}
