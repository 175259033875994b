// The acquisition of the parameter-interface driver: arm, the record
// read-out through the library's record buffers, the Auto time-out, stop,
// status, and the simulated ramps of a program without hardware.
#include "CZYNDigitizerB.h"

#include "acquisition/CAcquisition.h"
#include "acquisition/CChannel.h"
#include "acquisition/CDigitizer.h"
#include "data/CShortResult.h"
#include "shell/CMainApplication.h"

#include <algorithm>

CChannel* CZYNDigitizerB::Channel(int ch) const {
  if (m_pDigitizer == nullptr || ch < 0 || size_t(ch) >= m_pDigitizer->m_vecChannel.size())
    return nullptr;
  return m_pDigitizer->m_vecChannel[size_t(ch)];
}

CShortResult* CZYNDigitizerB::Result(int ch) const {
  CChannel* channel = Channel(ch);
  return channel ? dynamic_cast<CShortResult*>(channel->GetObject(QStringLiteral("Result"))) : nullptr;
}

void CZYNDigitizerB::Arm() {
  if (m_bDataReady)
    return;
  std::fill(m_RecordsReceived.begin(), m_RecordsReceived.end(), 0);
  if (CanCall()) {
    const int r = ZYN_StartDataAcquisition(m_pControlUnit, m_ZynNumber);
    LogReturnCode(QStringLiteral("ZYN_StartDataAcqusition"), r, m_ZynNumber, false, true);
    if (r != 0) {
      m_AcqState = AcqError;
      m_ErrorState = 2;
      return;
    }
  }
  if (!m_bMultiRecord) {
    for (int ch = 0; ch < m_NumChannels; ++ch) {
      if (m_ChannelTable[size_t(ch)].m_Enabled)
        m_ChannelState[size_t(ch)] = AcqArmed;
    }
  }
  m_AcqState = AcqArmed;
}

void CZYNDigitizerB::Stop() {
  m_bDataReady = false;
  if (CanCall()) {
    const int r = ZYN_StopDataAcquisition(m_pControlUnit, m_ZynNumber);
    LogReturnCode(QStringLiteral("ZYN_StopDataAcqusition"), r, m_ZynNumber, false, true);
  }
  if (!m_bMultiRecord) {
    for (int ch = 0; ch < m_NumChannels; ++ch) {
      if (m_ChannelTable[size_t(ch)].m_Enabled)
        m_ChannelState[size_t(ch)] = AcqStopped;
    }
  }
}

void CZYNDigitizerB::GetMultiRecordDataFromHW() {
  Stop();
  if (m_AcqState != AcqError)
    m_AcqState = AcqDataRead;
}

void CZYNDigitizerB::Status(bool bUpdateDataRate) {
  IZYNDigitizer::Status(bUpdateDataRate);
  if (m_bMultiRecord)
    return;
  for (int ch = 0; ch < m_NumChannels; ++ch) {
    CChannel* channel = Channel(ch);
    if (channel && m_ChannelTable[size_t(ch)].m_Enabled)
      channel->Set(SetupNames::Channel::kStatus, m_ChannelState[size_t(ch)].load());
  }
}

void CZYNDigitizerB::OnTriggerTimeout() {
  if (m_bDataReady)
    return;
  Stop();
  for (int ch = 0; ch < m_NumChannels; ++ch)
    m_ZynParams.acquisition.channel[ch].trigger_source = ZYN_EVENT_SOURCE_SOFTWARE;
  if (CanCall()) {
    const int r = ZYN_SetParameters(m_pControlUnit, m_ZynNumber, &m_ZynParams);
    LogReturnCode(QStringLiteral("ZYN_SetParameters ForceSW"), r == int(sizeof(ZYNParameters)) ? 0 : -1, r, false,
                  true);
  }
  Arm();
  m_bSoftwareTriggerForced = true;
}

bool CZYNDigitizerB::AllChannelsComplete() const {
  for (int ch = 0; ch < m_NumChannels; ++ch) {
    if (m_RecordsReceived[size_t(ch)] < m_ZynParams.acquisition.channel[ch].nof_records ||
        m_ZynParams.acquisition.channel[ch].nof_records < 0)
      return false;
  }
  return true;
}

void CZYNDigitizerB::ArmTimeout(TriggerTimeout* pTimeout) {
  pTimeout->m_TimeoutArmed = true;
  pTimeout->m_WaitStarted = true;
  pTimeout->m_Start = EpochMs();
  if (m_NumChannels == 0) {
    pTimeout->m_Timeout = 200;
    return;
  }
  double longest = 0.0;
  for (int ch = 0; ch < m_NumChannels; ++ch) {
    const ChannelSetupEntry& e = m_ChannelTable[size_t(ch)];
    if (e.m_Enabled)
      longest = std::max(longest, (e.m_Header.m_FrameHorStop - e.m_Header.m_FrameHorStart) * e.m_Header.m_NumRecords);
  }
  pTimeout->m_Timeout = int64_t((longest + 0.2) * 1000);
}

void CZYNDigitizerB::LogStatus(bool bLog) {
  if (!bLog || !CanCall())
    return;
  ZYNOverflowStatus overflow{};
  int r = ZYN_GetStatus(m_pControlUnit, m_ZynNumber, ZYN_STATUS_ID_OVERFLOW, &overflow);
  LogReturnCode(QStringLiteral("ZYN_GetStatus overflow"), r > 0 ? 0 : r, int(overflow.overflow), false, true);
  ZYNDramStatus dram{};
  r = ZYN_GetStatus(m_pControlUnit, m_ZynNumber, ZYN_STATUS_ID_DRAM, &dram);
  LogReturnCode(QStringLiteral("ZYN_GetStatus DRAM fill"), r > 0 ? 0 : r, int(dram.fill), false, true);
  LogReturnCode(QStringLiteral("ZYN_GetStatus DRAM fill max"), r > 0 ? 0 : r, int(dram.fill_max), false, true);
  ZYNAcquisitionStatus acq{};
  r = ZYN_GetStatus(m_pControlUnit, m_ZynNumber, ZYN_STATUS_ID_ACQUISITION, &acq);
  for (int ch = 0; ch < m_NumChannels; ++ch)
    LogReturnCode(QStringLiteral("ZYN_GetStatus Acq"), r > 0 ? 0 : r, int(acq.acquired_records[ch]), false, true);
}

bool CZYNDigitizerB::WaitForData(int triggerMode, TriggerTimeout* pTimeout, bool bUpdateDue) {
  if (m_bDataReady)
    return true;
  if (!m_bHardware) {
    FillSimulatedData();
    m_bDataReady = true;
    m_AcqState = AcqTriggered;
    return true;
  }
  if (m_pControlUnit == nullptr)
    return m_bDataReady;
  for (int ch = 0; ch < m_NumChannels; ++ch) {
    if (m_bSoftwareTriggerForced || m_bSoftwareTriggerRequest ||
        m_ZynParams.acquisition.channel[ch].trigger_source == ZYN_EVENT_SOURCE_SOFTWARE) {
      const int r = ZYN_SWTrig(m_pControlUnit, m_ZynNumber);
      LogReturnCode(QStringLiteral("ZYN_SWTrig"), r, ch + 1, false, bUpdateDue);
    }
  }
  int channel = -1;
  ZYNGen4Record* record = nullptr;
  const int64_t bytes =
      ZYN_WaitForRecordBuffer(m_pControlUnit, m_ZynNumber, &channel, reinterpret_cast<void**>(&record), 1, nullptr);
  LogReturnCode(QStringLiteral("ZYN_WaitForRecordBuffer"), int(std::max<int64_t>(bytes, INT32_MIN)), channel, false,
                bUpdateDue);
  // A record of a channel the digitizer does not have goes back unread.
  const bool got = bytes >= 1 && record != nullptr && channel >= 0 && channel < m_NumChannels;
  const int ch = channel;
  bool due = false;
  int kind = 0;
  CShortResult* result = got ? Result(ch) : nullptr;
  if (got) {
    const ResultHeader* header = m_HeaderUpdate[size_t(ch)] ? &m_ChannelTable[size_t(ch)].m_Header : nullptr;
    const int64_t wanted = m_ZynParams.acquisition.channel[ch].nof_records;
    if (result && m_bSingleRecordMode) {
      IsUpdateDue(result, &due, &kind);
      auto* root = dynamic_cast<CMainApplication*>(m_pRoot);
      if (due && kind == 2 && root && (!root->RelayIdle() || EpochMs() < root->LastRelayMs() + 100))
        due = false;
      if (due && result->Lock().TryLockForWrite()) {
        {
          CHarkviewScopedEvent trace(m_TraceEvents, L"CZYNDigitizerB::WaitForData copy data", this, 0);
          result->SetData(record->data, 0, bytes, header);
          m_HeaderUpdate[size_t(ch)] = false;
        }
        result->Lock().UnlockWrite();
      } else {
        due = false;
      }
    } else if (result && (wanted < 0 || m_RecordsReceived[size_t(ch)] < wanted)) {
      // Records past the cycle's count would land past the result.
      CHarkviewScopedEvent trace(m_TraceEvents, L"CZYNDigitizerB::WaitForData copy data multirecord", this, 0);
      CWriteLocker hold(&result->Lock());
      result->SetData(record->data, m_RecordsReceived[size_t(ch)] * m_ZynParams.acquisition.channel[ch].record_length,
                      bytes, header);
      m_HeaderUpdate[size_t(ch)] = false;
    }
    m_ByteCount[size_t(ch)] += bytes;
    m_RecordCount[size_t(ch)] += 1;
  }
  const int rr = ZYN_ReturnRecordBuffer(m_pControlUnit, m_ZynNumber, channel, record);
  LogReturnCode(QStringLiteral("ZYN_ReturnRecordBuffer"), rr, channel, false, bUpdateDue);
  LogStatus(bUpdateDue);

  if (!got) {
    if (pTimeout == nullptr || pTimeout->m_WaitStarted || triggerMode != TrigAuto || m_bSoftwareTriggerForced)
      return m_bDataReady;
    ArmTimeout(pTimeout);
    return m_bDataReady;
  }
  if (++m_RecordsReceived[size_t(ch)] == m_ZynParams.acquisition.channel[ch].nof_records)
    LogEvent(LOG_INFORMATION, QStringLiteral("ZYN"), LogTitle(QStringLiteral("GetDataFromHW complete")),
             QString::number(ch));
  if (m_bSingleRecordMode) {
    m_ChannelState[size_t(ch)] = AcqStreaming;
    m_AcqState = AcqStreaming;
    if (due) {
      CHarkviewScopedEvent trace(m_TraceEvents, L"CZYNDigitizerB::WaitForData emit sig", this, 0);
      EmitResultUpdated(result, kind == 1);
    }
    if (!m_InfiniteRecords[size_t(ch)] && AllChannelsComplete()) {
      m_AcqState = AcqTriggered;
      m_bDataReady = true;
    }
    return m_bDataReady;
  }
  if (!AllChannelsComplete())
    return false;
  {
    CHarkviewScopedEvent trace(m_TraceEvents, L"CZYNDigitizerB::WaitForData emit sig multirecord", this, 0);
    m_AcqState = AcqTriggered;
    for (int c = 0; c < m_NumChannels; ++c) {
      if (CShortResult* r = Result(c))
        EmitResultUpdated(r, true);
    }
  }
  m_bDataReady = true;
  return true;
}

void CZYNDigitizerB::FillSimulatedData() { FillSimulatedRamps(s_SimulatedStep); }
