// The driver of the digitizers that run down-conversion firmware: every
// input feeds a down-converter whose complex output comes back as two data
// channels, I and Q, copied into the two results of the input's "DDC" bag.
// The common board setup is left to an embedded classic driver. Worker
// thread only; Status is the base's.
#pragma once

#include "CZYNDigitizerA.h"

#include <ZYNApi.h>

#include <cstdint>
#include <vector>

class CDDC;
class CShortResult;

class CZYNDigitizerDDC : public IZYNDigitizer {
public:
  explicit CZYNDigitizerDDC(CDigitizer* digitizer);
  ~CZYNDigitizerDDC() override;

  int OnPropertyNotify(ISProperty&, int) override { return 0; }

  void Setup(bool* pbWaitAfterSetup, bool bSoftwareTriggerRequest, bool* pbApplyTriggerPeriod) override;
  void Arm() override;
  bool WaitForData(int triggerMode, TriggerTimeout* pTimeout, bool bUpdateDue) override;
  void GetMultiRecordDataFromHW() override;
  void Stop() override;

  const ZYNDataAcquisitionParameters& AcquisitionParameters() const { return m_AcqParams; }
  CZYNDigitizerA& ClassicDriver() { return m_ClassicDriver; }

  // One record of a data channel into its result, the cycle's records one
  // after the other: at most the record's length, at most the bytes the
  // library returned. Takes the result's write lock.
  static void CopyRecord(CShortResult* result, const void* data, int64_t bytes, int64_t recordLength,
                         int64_t received, const ResultHeader* header);

  // Two data channels per input, and a parameter set holds eight.
  static constexpr int kMaxInputs = 4;
  // The equalizer's coefficient arrays the library reads.
  static constexpr int kEqualizerTaps = 256;

private:
  int NumInputs() const;
  CDDC* Input(int index) const;
  bool AllDataChannelsComplete() const;
  void FailSetup();
  bool CanCall() const { return m_bHardware && m_pControlUnit != nullptr; }

  CZYNDigitizerA m_ClassicDriver;
  ZYNDataAcquisitionParameters m_AcqParams{};
  std::vector<int64_t> m_RecordsReceived;
};
