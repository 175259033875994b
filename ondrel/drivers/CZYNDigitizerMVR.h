// The driver of the digitizers that run averaging firmware: the board adds
// many triggered records of each channel into one averaged record and hands
// it over in a target buffer the driver lent it; the driver turns the sums
// into 16-bit samples of the channel's result and reports the averaging
// status. The common board setup is left to an embedded classic driver.
// Worker thread only, except Status (GUI thread): the status words are
// atomic for that reason.
#pragma once

#include "CZYNDigitizerA.h"

#include <ZYNApi.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class CChannel;
class CShortResult;

class CZYNDigitizerMVR : public IZYNDigitizer {
public:
  explicit CZYNDigitizerMVR(CDigitizer* digitizer);
  ~CZYNDigitizerMVR() override;

  int OnPropertyNotify(ISProperty&, int) override { return 0; }

  void Setup(bool* pbWaitAfterSetup, bool bSoftwareTriggerRequest, bool* pbApplyTriggerPeriod) override;
  void Arm() override;
  bool WaitForData(int triggerMode, TriggerTimeout* pTimeout, bool bUpdateDue) override;
  void GetMultiRecordDataFromHW() override;
  void Stop() override;
  void Status(bool bUpdateDataRate) override;

  CZYNDigitizerA& ClassicDriver() { return m_ClassicDriver; }
  int64_t RecordLength() const { return m_RecordLength; }

  // One averaged record into samples: sum x 4 / accumulated, 64-bit,
  // truncated toward zero, kept in 16 bits.
  static void ConvertRecord(int16_t* out, const int32_t* sums, int64_t count, uint32_t accumulated);
  // The texts of the averaging status word by model, and of a channel's
  // buffer status word.
  static QString WfaStatusText(int model, uint32_t status);
  static QString BufferStatusText(uint32_t status);

  static constexpr int kBuffersPerChannel = 10;

private:
  // Ten records lent to the firmware and the sums they point at.
  struct Block {
    MVRWFABuffer records[kBuffersPerChannel] = {};
    std::vector<int32_t> data[kBuffersPerChannel];
  };

  CChannel* Channel(int ch) const;
  CShortResult* Result(int ch) const;
  bool CanCall() const { return m_bHardware && m_pControlUnit != nullptr; }
  bool IsZyn21() const { return m_Model == 5 || m_Model == 6; }
  bool CycleComplete() const;
  void StopAveraging(const char* completionLog);
  void FreeTargetBuffers();
  void FillSimulatedData();

  std::vector<std::unique_ptr<Block>> m_TargetBuffers;
  CZYNDigitizerA m_ClassicDriver;
  std::vector<uint32_t> m_RecordsReceived;
  int64_t m_RecordLength = 0;
  int32_t m_NofRecords = 0;
  int32_t m_NofAccumulations = 0;
  std::unique_ptr<std::atomic<uint32_t>[]> m_ChannelBufferStatus;
  std::atomic<uint32_t> m_WfaProgressPercent{0};
  std::atomic<uint32_t> m_WfaRecordCount{0};
  std::atomic<uint32_t> m_WfaStreamStatus{0};
  std::atomic<uint32_t> m_WfaStatus{0};
  // The channels whose records the current cycle averages, by table index.
  std::vector<bool> m_InCycle;

  static int s_SimulatedStep;
};
