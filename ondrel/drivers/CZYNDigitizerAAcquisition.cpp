// The acquisition of the classic driver: arm, the poll with its software
// triggers and the Auto time-out, the one multirecord read of every enabled
// channel, and the simulated ramps of a program without hardware.
#include "CZYNDigitizerA.h"

#include "acquisition/CChannel.h"
#include "acquisition/CDigitizer.h"
#include "data/CShortResult.h"

#include <ZYNApi.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The slope counter of the simulated records of every classic driver; the
// worker thread alone moves it.
int g_SimulatedStep = 1;

bool SelfTriggered(int mode) { return mode == 1 || mode == 19; }

} // namespace

int CZYNDigitizerA::SimulatedStep() { return g_SimulatedStep; }
void CZYNDigitizerA::SetSimulatedStep(int step) { g_SimulatedStep = step; }

// Null comes back for a channel number outside the table as well as for a channel whose "Result"
// object is absent or of another type, so callers test one pointer for both cases.
CShortResult* CZYNDigitizerA::Result(int ch) const {
  CChannel* channel = Channel(ch);
  return channel ? dynamic_cast<CShortResult*>(channel->GetObject(QStringLiteral("Result"))) : nullptr;
}

// A return of 1 counts as success, and the board is armed only after a successful disarm. On
// hardware a failure in either call leaves AcqError with error state 2; a failed setup sets 1 and
// a failed read 4.
void CZYNDigitizerA::Arm() {
  // Without a device nothing is disarmed: the call is logged failed, as
  // every call of a board never opened, and simulator mode arms anyway.
  int r = CanCall() ? ZYN_DisarmTrigger(m_pControlUnit, m_ZynNumber) : 0;
  LogCall(QStringLiteral("ZYN_DisarmTrigger"), r, -1, true);
  if (r == 1 && CanCall()) {
    r = ZYN_ArmTrigger(m_pControlUnit, m_ZynNumber);
    LogCall(QStringLiteral("ZYN_ArmTrigger"), r, -1, true);
  }
  if (r == 1 || !m_bHardware) {
    m_AcqState = AcqArmed;
    return;
  }
  m_AcqState = AcqError;
  m_ErrorState = 2;
}

// Forces a trigger when nothing has come in. Self-triggered modes already get theirs from
// WaitForData, and a count other than 0 shows that triggers do arrive, so both cases leave the
// board alone.
void CZYNDigitizerA::OnTriggerTimeout() {
  if (SelfTriggered(m_TriggerMode))
    return;
  const int acquired = CanCall() ? ZYN_GetAcquiredRecords(m_pControlUnit, m_ZynNumber) : 0;
  if (acquired != 0)
    return;
  // The board is switched to mode 1 while m_TriggerMode keeps the configured mode. WaitForData
  // needs that value to put the board back once the records are complete.
  int r = CanCall() ? ZYN_SetTriggerMode(m_pControlUnit, m_ZynNumber, 1) : 0;
  LogCall(QStringLiteral("ZYN_SetTriggerMode Timeout"), r, -1, true);
  r = CanCall() ? ZYN_SWTrig(m_pControlUnit, m_ZynNumber) : 0;
  LogCall(QStringLiteral("ZYN_SWTrig Timeout"), r, -1, true);
  // From here on each unfinished poll in WaitForData sends another software trigger, because one
  // trigger does not fill a multirecord acquisition. The next Setup clears the flag.
  m_bSoftwareTriggerForced = true;
}

// One poll, not a blocking wait. Once the data is ready, later calls return true without touching
// the board until Setup clears m_bDataReady.
bool CZYNDigitizerA::WaitForData(int triggerMode, TriggerTimeout* pTimeout, bool) {
  if (m_bDataReady)
    return true;
  if (!m_bHardware) {
    m_bDataReady = true;
    m_AcqState = AcqTriggered;
    return true;
  }
  // The first enabled channel supplies the record count and frame length for the whole
  // acquisition. With no enabled channel the expected count stays 0, so an acquired count of 0
  // completes the wait.
  int64_t expected = 0;
  double duration = 0.0;
  for (const ChannelSetupEntry& entry : m_ChannelTable) {
    if (entry.m_Enabled) {
      expected = entry.m_Header.m_NumRecords;
      duration = entry.m_Header.m_FrameHorStop - entry.m_Header.m_FrameHorStart;
      break;
    }
  }
  const int n = CanCall() ? ZYN_GetAcquiredRecords(m_pControlUnit, m_ZynNumber) : 0;
  const bool done = int64_t(n) == expected;
  m_bDataReady = done;
  LogCall(QStringLiteral("ZYN_GetAcquiredRecords"), n, done ? 1 : 0, true);
  if (done && m_bSoftwareTriggerForced && CanCall())
    ZYN_SetTriggerMode(m_pControlUnit, m_ZynNumber, m_TriggerMode);
  if (!done && (SelfTriggered(m_TriggerMode) || m_bSoftwareTriggerForced)) {
    const int r = CanCall() ? ZYN_SWTrig(m_pControlUnit, m_ZynNumber) : 0;
    LogCall(QStringLiteral("ZYN_SWTrig"), r, -1, true);
  }
  if (pTimeout) {
    // The Auto time-out covers all records plus 0.2 s: 1000 records of 1 ms give (1 + 0.2) * 1000
    // = 1200 ms. m_WaitStarted keeps later polls from moving the start.
    if (triggerMode == TrigAuto && n == 0 && !pTimeout->m_WaitStarted && !m_bSoftwareTriggerForced) {
      // A time-out that no 64-bit count of milliseconds holds is not armed.
      const double ms = (double(expected) * duration + 0.2) * 1000.0;
      if (std::isfinite(ms) && ms >= 0.0 && ms < 9.0e18) {
        pTimeout->m_Start = EpochMs();
        pTimeout->m_Timeout = int64_t(ms);
        pTimeout->m_TimeoutArmed = pTimeout->m_WaitStarted = true;
      }
    }
    // A software trigger request starts a time-out of length 0, unless a wait is already running.
    if (m_bSoftwareTriggerRequest && !done && !pTimeout->m_WaitStarted) {
      pTimeout->m_Start = EpochMs();
      pTimeout->m_Timeout = 0;
      pTimeout->m_TimeoutArmed = pTimeout->m_WaitStarted = true;
      return false;
    }
  }
  if (done)
    m_AcqState = AcqTriggered;
  return done;
}

// Write locks on all results taking part are held across the single ZYN_GetData call, since the
// board's samples go straight into their buffers.
void CZYNDigitizerA::GetMultiRecordDataFromHW() {
  if (!m_bHardware) {
    FillSimulatedData();
    m_AcqState = AcqDataRead;
    return;
  }
  const size_t entries = size_t(std::max(m_NumChannels, int(kMaxHardwareChannels)));
  std::vector<void*> targets(entries, nullptr);
  std::vector<CShortResult*> locked(size_t(m_NumChannels), nullptr);
  std::vector<bool> read(size_t(m_NumChannels), false);
  unsigned mask = 0;
  int64_t samples = 0, records = 1;
  int hw = 0;
  for (int ch = 0; ch < m_NumChannels; ++ch) {
    const ChannelSetupEntry& entry = m_ChannelTable[size_t(ch)];
    // Hardware indices count active channels, enabled or not. With channels 0 and 2 active and 1
    // inactive, channel 2 has index 1. The second pass below must count the same way.
    const int index = entry.m_Active ? hw++ : -1;
    if (!entry.m_Enabled)
      continue;
    CShortResult* result = Result(ch);
    if (result == nullptr)
      continue;
    read[size_t(ch)] = true;
    result->Lock().LockForWrite();
    locked[size_t(ch)] = result;
    // A header from Setup goes in before the counts and the buffer pointer are taken, so that
    // these belong to the new setup.
    if (m_HeaderUpdate[size_t(ch)]) {
      result->SetHeader(entry.m_Header);
      result->SetChanged(true);
    }
    samples = std::max<int64_t>(0, result->m_NumSamples.Value());
    records = std::max(0, result->m_NumRecords.Value());
    if (index >= 0 && index < kMaxHardwareChannels) {
      mask |= 1u << index;
      targets[size_t(index)] = result->Samples().data();
    }
  }
  // Every target must hold the size the read is told; one that holds less
  // (a buffer the result could not allocate) takes no part in it.
  const int64_t size = samples * records;
  hw = 0;
  for (int ch = 0; ch < m_NumChannels; ++ch) {
    const int index = m_ChannelTable[size_t(ch)].m_Active ? hw++ : -1;
    CShortResult* result = locked[size_t(ch)];
    if (result && index >= 0 && index < kMaxHardwareChannels && int64_t(result->Samples().size()) < size) {
      mask &= ~(1u << index);
      targets[size_t(index)] = nullptr;
    }
  }
  // A size beyond 32 bits skips the read and leaves r at 0, which ends in the error state below.
  int r = 0;
  if (size <= int64_t(UINT32_MAX))
    r = CanCall() ? ZYN_GetData(m_pControlUnit, m_ZynNumber, targets.data(), unsigned(size), 2, 0, unsigned(records),
                                static_cast<unsigned char>(mask), 0, unsigned(samples), 0)
                  : 0;
  LogCall(QStringLiteral("ZYN_GetData"), r, size <= INT32_MAX ? int(size) : -1, true);
  bool ok = false;
  // The multirecord acquisition is closed only after a successful read, and a failed close makes
  // the whole read count as failed.
  if (r == 1)
    ok = (CanCall() ? ZYN_MultiRecordClose(m_pControlUnit, m_ZynNumber) : 0) == 1;
  LogCall(QStringLiteral("ZYN_MultiRecordClose"), ok ? 1 : 0, -1, true);
  // The locks are released before EmitResultUpdated, so a receiver can lock the result itself.
  for (CShortResult* result : locked) {
    if (result)
      result->Lock().UnlockWrite();
  }
  for (int ch = 0; ch < m_NumChannels; ++ch) {
    if (!read[size_t(ch)])
      continue;
    m_HeaderUpdate[size_t(ch)] = false;
    m_ByteCount[size_t(ch)] += ok ? 2 * records * samples : 0;
    m_RecordCount[size_t(ch)] += records;
    EmitResultUpdated(locked[size_t(ch)], true);
  }
  if (ok) {
    m_AcqState = AcqDataRead;
  } else {
    m_AcqState = AcqError;
    m_ErrorState = 4;
  }
}

void CZYNDigitizerA::FillSimulatedData() {
  for (int ch = 0; ch < m_NumChannels; ++ch) {
    CChannel* channel = Channel(ch);
    CShortResult* result = Result(ch);
    if (channel == nullptr || result == nullptr || !m_ChannelTable[size_t(ch)].m_Enabled)
      continue;
    const int factor = RampFactor(channel->Name(), ch);
    bool filled = false;
    {
      // The inner block ends the write lock before the update is emitted.
      CWriteLocker hold(&result->Lock());
      result->SetHeader(m_ChannelTable[size_t(ch)].m_Header);
      const int64_t samples = std::max<int64_t>(0, result->m_NumSamples.Value());
      const int64_t records = std::max(0, result->m_NumRecords.Value());
      std::vector<int16_t>& buffer = result->Samples();
      // A buffer the result could not allocate holds less: nothing to show.
      filled = !buffer.empty() && int64_t(buffer.size()) >= samples * records;
      if (filled) {
        CountRead(ch, records, samples);
        // The step returned for one channel is the start for the next, so the ramps move on from
        // channel to channel and from read to read.
        g_SimulatedStep = FillRamps(buffer.data(), int64_t(buffer.size()), records, samples, factor, g_SimulatedStep);
      }
      if (m_HeaderUpdate[size_t(ch)]) {
        result->SetChanged(true);
        m_HeaderUpdate[size_t(ch)] = false;
      }
    }
    if (filled)
      EmitResultUpdated(result, true);
  }
}
