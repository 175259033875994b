// Setup, averaging and status of the averaging driver.
#include "CZYNDigitizerMVR.h"

#include "acquisition/CChannel.h"
#include "acquisition/CDigitizer.h"
#include "acquisition/CHorizontal.h"
#include "data/CShortResult.h"
#include "shell/Flags.h"

#include <algorithm>
#include <climits>
#include <new>

namespace {

constexpr int kModelZyn5DC = 1;
constexpr int kModelZyn19DC = 4;
constexpr int kModelZyn21AC = 5;
constexpr int kModelZyn21DC = 6;

// A channel's record length goes to the library as 32 bits.
constexpr int64_t kMaxRecordLength = INT32_MAX;

struct BitText {
  uint32_t bit;
  const char* text;
};
// ZYN5DC: every set bit, in this order.
const BitText kZyn5Status[] = {
    {1u << 31, "Queue starving,"},
    {1u << 30, "Records discarded,"},
    {1u << 29, "Collection thread not running,"},
    {1u << 0, "Hardware overflow,"},
};
// ZYN21: one text for the whole value.
const BitText kZyn21Status[] = {
    {1, "Accumulator overflow"},
    {2, "Input FIFO overflow(fast)"},
    {4, "DRAM FIFO overflow(fast)"},
    {8, "Input FIFO overflow(slow)"},
    {16, "DRAM FIFO overflow(slow)"},
    {32, "RAM collision"},
    {64, "Accumulation segment store FIFO overflow(fast)"},
    {128, "Accumulation segment fetch FIFO overflow(fast)"},
    {256, "WFA segment FIFO overflow(fast)"},
    {512, "Raw segment FIFO overflow(slow)"},
    {1024, "RAM collision during readout"},
    {2048, "Host accumulation overflow"},
};
const BitText kBufferStatus[] = {
    {1u << 0, "Record lost,"},
    {1u << 1, "Queue starving,"},
    {1u << 2, "Data lost,"},
    {1u << 3, "Overflow,"},
};

template <size_t N> QString SetBits(const BitText (&table)[N], uint32_t value) {
  QString text;
  for (const BitText& row : table) {
    if (value & row.bit)
      text += QLatin1String(row.text);
  }
  if (text.endsWith(QLatin1Char(',')))
    text.chop(1);
  return text;
}

} // namespace

int CZYNDigitizerMVR::s_SimulatedStep = 1;

CZYNDigitizerMVR::CZYNDigitizerMVR(CDigitizer* digitizer) : IZYNDigitizer(digitizer), m_ClassicDriver(digitizer) {
  SetName(QStringLiteral("ZYNDigitizerMVR") + m_strDigitizerNumber);
  SetFlag(BagFlag::kService, true);
  InsertObject(&m_ClassicDriver, -1);
  m_ChannelBufferStatus = std::make_unique<std::atomic<uint32_t>[]>(size_t(m_NumChannels));
  for (int ch = 0; ch < m_NumChannels; ++ch)
    m_ChannelBufferStatus[size_t(ch)] = 0;
}

CZYNDigitizerMVR::~CZYNDigitizerMVR() {
  // The firmware must not write into records freed under it.
  if (!m_TargetBuffers.empty() && m_pControlUnit != nullptr)
    StopAveraging("ZYN_MVRWaitForWFACompletion stop");
  FreeTargetBuffers();
  RemoveObject(&m_ClassicDriver);
}

CChannel* CZYNDigitizerMVR::Channel(int ch) const {
  if (m_pDigitizer == nullptr || ch < 0 || size_t(ch) >= m_pDigitizer->m_vecChannel.size())
    return nullptr;
  return m_pDigitizer->m_vecChannel[size_t(ch)];
}

CShortResult* CZYNDigitizerMVR::Result(int ch) const {
  CChannel* channel = Channel(ch);
  return channel ? dynamic_cast<CShortResult*>(channel->GetObject(QStringLiteral("Result"))) : nullptr;
}

void CZYNDigitizerMVR::ConvertRecord(int16_t* out, const int32_t* sums, int64_t count, uint32_t accumulated) {
  const int64_t divisor = int64_t(accumulated);
  for (int64_t i = 0; i < count; ++i)
    out[i] = int16_t((int64_t(sums[i]) * 4) / divisor);
}

QString CZYNDigitizerMVR::WfaStatusText(int model, uint32_t status) {
  if (model == kModelZyn5DC)
    return SetBits(kZyn5Status, status);
  if (model == kModelZyn21AC || model == kModelZyn21DC) {
    for (const BitText& row : kZyn21Status) {
      if (row.bit == status)
        return QLatin1String(row.text);
    }
  }
  return QString();
}

QString CZYNDigitizerMVR::BufferStatusText(uint32_t status) { return SetBits(kBufferStatus, status & 0xFFu); }

void CZYNDigitizerMVR::Setup(bool* pbWaitAfterSetup, bool, bool*) {
  m_bDataReady = false;
  const bool call = CanCall();
  int r = 0;
  if (call)
    r = ZYN_SetTransferBuffers(m_pControlUnit, m_ZynNumber, 8, 1048576);
  LogCall(QStringLiteral("ZYN_SetTransferBuffers"), r != 0 ? 1 : 0, 8, true);
  bool ok = r != 0;

  m_ClassicDriver.SetHardware(m_bHardware);
  m_ClassicDriver.SetControlUnit(m_pControlUnit);
  m_ClassicDriver.ReadCommonSettings();
  bool period = false;
  m_ClassicDriver.Setup(pbWaitAfterSetup, true, &period);
  const std::vector<ChannelSetupEntry>& table = m_ClassicDriver.ChannelTable();
  const std::vector<bool>& updates = m_ClassicDriver.HeaderUpdates();
  for (size_t i = 0; i < m_ChannelTable.size() && i < table.size(); ++i)
    m_ChannelTable[i] = table[i];
  for (size_t i = 0; i < m_HeaderUpdate.size() && i < updates.size(); ++i)
    m_HeaderUpdate[i] = updates[i];
  if (m_ClassicDriver.ErrorStateWord() != 0 && m_bHardware) {
    m_AcqState = AcqError;
    m_ErrorState = 1;
    return;
  }

  if (m_pDigitizer && m_pDigitizer->m_pHorizontal) {
    CHorizontal* horizontal = m_pDigitizer->m_pHorizontal;
    m_RecordLength = horizontal->m_NumSamples.Value();
    m_NofRecords = horizontal->m_NumRecords.Value();
    m_NofAccumulations = horizontal->m_NumAccumulations.Value();
  }

  // The Gen7 class of the ZYN19DC hands out the same 32-byte records only in
  // this format; its default writes bare sums.
  if (m_Model == kModelZyn19DC || IsZyn21()) {
    const int f = call ? ZYN_MVRSetWFABufferFormat(m_pControlUnit, m_ZynNumber, MVR_WFA_BUFFER_FORMAT_STRUCT) : 0;
    LogCall(QStringLiteral("ZYN_MVRSetWFABufferFormat"), f != 0 ? 1 : 0, 1, true);
  }
  if (IsZyn21()) {
    int d = call ? ZYN_MVRSetWFAPartitionBoundariesDefault(m_pControlUnit, m_ZynNumber) : 0;
    LogCall(QStringLiteral("ZYN_MVRSetWFAPartitionBoundariesDefault"), d != 0 ? 1 : 0, 0, true);
    unsigned lower = 0, upper = 0;
    d = call ? ZYN_MVRGetWFAPartitionBoundaries(m_pControlUnit, m_ZynNumber, &lower, &upper) : 0;
    LogCall(QStringLiteral("ZYN_MVRGetWFAPartitionBoundaries Lower Bound: "), d != 0 ? 1 : 0, int(lower), true);
    LogCall(QStringLiteral("ZYN_MVRGetWFAPartitionBoundaries Upper Bound: "), d != 0 ? 1 : 0, int(upper), true);
    int adjusted = 0;
    if (call && m_RecordLength > 0 && m_RecordLength <= kMaxRecordLength)
      adjusted = ZYN_MVRGetAdjustedRecordLength(m_pControlUnit, m_ZynNumber, unsigned(m_RecordLength), 1);
    else if (!m_bHardware && m_RecordLength > 0 && m_RecordLength <= kMaxRecordLength)
      adjusted = int(m_RecordLength); // a simulated board takes the length it is given

    ok = adjusted >= 1;
    if (ok)
      m_RecordLength = adjusted;
    LogCall(QStringLiteral("ZYN_MVRGetAdjustedRecordLength"), ok ? 1 : 0, adjusted, true);
    const int device = call && m_NofAccumulations > 0
                           ? ZYN_MVRGetDeviceNofAccumulations(m_pControlUnit, m_ZynNumber, unsigned(m_NofAccumulations))
                           : 0;
    LogCall(QStringLiteral("ZYN_MVRGetDeviceNofAccumulations iWfaDeviceNofAccumulations"), device != 0 ? 1 : 0,
            device, true);
    LogCall(QStringLiteral("ZYN_MVRGetDeviceNofAccumulations iWfaNofAccumulations"), device != 0 ? 1 : 0,
            m_NofAccumulations, true);
  }
  if (!ok && m_bHardware) {
    m_AcqState = AcqError;
    m_ErrorState = 1;
    return;
  }
  m_AcqState = AcqSetupLoaded;
  if (m_pDigitizer)
    m_pDigitizer->ClearChanged(true);
}

void CZYNDigitizerMVR::Arm() {
  for (size_t ch = m_ChannelTable.size(); ch-- > 0;) {
    if (m_ChannelTable[ch].m_Enabled) {
      m_RecordLength = m_ChannelTable[ch].m_Header.m_NumSamples;
      break;
    }
  }
  m_RecordsReceived.assign(size_t(m_NumChannels), 0);
  m_InCycle.assign(size_t(m_NumChannels), false);
  for (int ch = 0; ch < m_NumChannels; ++ch)
    m_ChannelBufferStatus[size_t(ch)] = 0;
  // Simulator mode makes no library call and lends nothing.
  if (!CanCall()) {
    m_AcqState = AcqArmed;
    return;
  }
  FreeTargetBuffers();
  const bool lengthOk = m_RecordLength > 0 && m_RecordLength <= kMaxRecordLength;
  const unsigned length = lengthOk ? unsigned(m_RecordLength) : 0u;
  const int s = ZYN_MVRSetupWFA(m_pControlUnit, m_ZynNumber, length, 0, 0, unsigned(m_NofAccumulations),
                                unsigned(m_NofRecords));
  LogCall(QStringLiteral("ZYN_MVRSetupWFA iNumSamples"), s, int(length), true);
  LogCall(QStringLiteral("ZYN_MVRSetupWFA iWfaNofAccumulations"), s, m_NofAccumulations, true);
  LogCall(QStringLiteral("ZYN_MVRSetupWFA iNumRecords"), s, m_NofRecords, true);
  // The library empties its queues only in a set-up that passes: records
  // registered now would queue behind the ones freed at the last Stop.
  if (s == 0 || !lengthOk) {
    m_AcqState = AcqError;
    m_ErrorState = 2;
    return;
  }

  LogEvent(LOG_INFORMATION, QStringLiteral("ZYN"), LogTitle(QStringLiteral("Allocating memory for target buffers")),
           QString());
  m_TargetBuffers.resize(size_t(m_NumChannels));
  unsigned mask = 0;
  int k = 0;
  for (int ch = 0; ch < m_NumChannels; ++ch) {
    const ChannelSetupEntry& entry = m_ChannelTable[size_t(ch)];
    if (!entry.m_Active)
      continue;
    ++k;
    if (!entry.m_Enabled)
      continue;
    std::unique_ptr<Block> block;
    try {
      block = std::make_unique<Block>();
    } catch (const std::bad_alloc&) {
      LogCall(QStringLiteral("Failed to allocate memory for target buffer"), 0, k, true);
      continue;
    }
    // One averaged record per target record: a record the firmware cannot
    // fill is not lent.
    int lent = 0;
    for (int b = 0; b < kBuffersPerChannel; ++b) {
      try {
        block->data[b].assign(size_t(m_RecordLength), 0);
      } catch (const std::bad_alloc&) {
        LogCall(QStringLiteral("Failed to allocate memory for target buffer data region"), 0, k, true);
        continue;
      }
      block->records[b].Data = block->data[b].data();
      ++lent;
    }
    if (lent == 0)
      continue;
    mask |= 1u << (k - 1);
    m_InCycle[size_t(ch)] = true;
    for (int b = 0; b < kBuffersPerChannel; ++b) {
      if (block->records[b].Data == nullptr)
        continue;
      const int r = ZYN_MVRRegisterWFABuffer(m_pControlUnit, m_ZynNumber, unsigned(k), &block->records[b]);
      LogCall(QStringLiteral("ZYN_MVRRegisterWFABuffer"), r, k, true);
    }
    m_TargetBuffers[size_t(ch)] = std::move(block);
  }
  const int t = ZYN_ResetTimestamp(m_pControlUnit, m_ZynNumber);
  LogCall(QStringLiteral("ZYN_ResetTimestamp"), t, 0, true);
  const int started = ZYN_MVRStartWFA(m_pControlUnit, m_ZynNumber, nullptr, static_cast<unsigned char>(mask), 0);
  LogCall(QStringLiteral("ZYN_MVRStartWFA"), started, int(mask), true);
  if (started != 0) {
    m_AcqState = AcqArmed;
  } else {
    m_AcqState = AcqError;
    m_ErrorState = 2;
  }
}

void CZYNDigitizerMVR::StopAveraging(const char* completionLog) {
  const int s = ZYN_MVRStopWFA(m_pControlUnit, m_ZynNumber);
  LogCall(QStringLiteral("ZYN_MVRStopWFA"), s, 0, true);
  const int w = ZYN_MVRWaitForWFACompletion(m_pControlUnit, m_ZynNumber);
  LogCall(QLatin1String(completionLog), w, 0, true);
}

void CZYNDigitizerMVR::FreeTargetBuffers() { m_TargetBuffers.clear(); }

bool CZYNDigitizerMVR::CycleComplete() const {
  if (m_NofRecords < 0)
    return false;
  bool any = false;
  for (size_t ch = 0; ch < m_InCycle.size(); ++ch) {
    if (!m_InCycle[ch])
      continue;
    if (m_RecordsReceived[ch] < uint32_t(m_NofRecords))
      return false;
    any = true;
  }
  return any;
}

void CZYNDigitizerMVR::FillSimulatedData() { FillSimulatedRamps(s_SimulatedStep); }

bool CZYNDigitizerMVR::WaitForData(int, TriggerTimeout*, bool) {
  if (m_bDataReady)
    return true;
  if (!m_bHardware) {
    FillSimulatedData();
    m_bDataReady = true;
    m_AcqState = AcqTriggered;
    return true;
  }
  if (m_pControlUnit == nullptr || m_TargetBuffers.empty())
    return m_bDataReady;
  int k = 0;
  for (int ch = 0; ch < m_NumChannels; ++ch) {
    const ChannelSetupEntry& entry = m_ChannelTable[size_t(ch)];
    if (!entry.m_Active)
      continue;
    ++k;
    Block* block = m_TargetBuffers[size_t(ch)].get();
    if (!entry.m_Enabled || block == nullptr)
      continue;
    // Reset before every wait: a failed wait must not hand back a record an
    // earlier poll already gave back to the firmware.
    void* got = nullptr;
    const int w = ZYN_MVRWaitForWFABuffer(m_pControlUnit, m_ZynNumber, unsigned(k), &got, 10);
    LogCall(QStringLiteral("ZYN_MVRWaitForWFABuffer"), w, k, true);
    if (w == 0) {
      if (got == nullptr)
        continue;
      const intptr_t mark = reinterpret_cast<intptr_t>(got);
      if (mark == -1)
        LogCall(QStringLiteral("Streaming Overflow"), 0, k, true);
      else if (mark == -2)
        LogCall(QStringLiteral("Streaming thread not running"), 0, k, true);
      StopAveraging("ZYN_MVRWaitForWFACompletion GetData");
      // Else a stopped averaging would be polled for ever.
      m_AcqState = AcqError;
      m_ErrorState = 3;
      return m_bDataReady;
    }
    // Only a record of this channel's block is read or lent again.
    int index = -1;
    for (int b = 0; b < kBuffersPerChannel; ++b) {
      if (got == &block->records[b] && block->records[b].Data != nullptr)
        index = b;
    }
    MVRWFABuffer* record = index >= 0 ? &block->records[index] : nullptr;
    if (record == nullptr) {
      LogCall(QStringLiteral("ZYN_MVRWaitForWFABuffer"), 0, k, true);
      continue;
    }
    LogCall(QStringLiteral("   Buffer->Channel"), 1, record->Channel, true);
    LogCall(QStringLiteral("   Buffer->RecordNumber"), 1, int(record->RecordNumber), true);
    LogCall(QStringLiteral("   Buffer->RecordsAccumulated"), 1, int(record->RecordsAccumulated), true);
    LogCall(QStringLiteral("   Buffer->Status"), 1, int(record->Status), true);
    if (CShortResult* result = Result(ch)) {
      CWriteLocker hold(&result->Lock());
      if (m_HeaderUpdate[size_t(ch)]) {
        result->SetHeader(entry.m_Header);
        result->SetChanged(true);
      }
      if (record->RecordsAccumulated != 0) {
        std::vector<int16_t>& samples = result->Samples();
        const int64_t length = std::min<int64_t>(m_RecordLength, int64_t(block->data[index].size()));
        const int64_t offset = int64_t(m_RecordsReceived[size_t(ch)]) * m_RecordLength;
        if (length > 0 && offset + length <= int64_t(samples.size()))
          ConvertRecord(samples.data() + offset, block->data[index].data(), length, record->RecordsAccumulated);
      }
      m_HeaderUpdate[size_t(ch)] = false;
    }
    if (record->Status != 0)
      m_ChannelBufferStatus[size_t(ch)] = record->Status;
    const int r = ZYN_MVRRegisterWFABuffer(m_pControlUnit, m_ZynNumber, unsigned(k), record);
    LogCall(QStringLiteral("ZYN_MVRRegisterWFABuffer"), r, k, true);
    m_RecordsReceived[size_t(ch)] += 1;
    LogReturnCode(QStringLiteral("Received records on channel"), k, int(m_RecordsReceived[size_t(ch)]), true, true);

    unsigned progress = 0, collected = 0, stream = 0, status = 0;
    const int g = ZYN_MVRGetWFAStatus(m_pControlUnit, m_ZynNumber, &progress, &collected, &stream, &status);
    LogCall(QStringLiteral("ZYN_MVRGetWFAStatus"), g, k, true);
    LogCall(QStringLiteral("   iWfaProgressPercent: "), g, int(progress), true);
    LogCall(QStringLiteral("   iWfaRecordsCollected"), g, int(collected), true);
    LogCall(QStringLiteral("   iWfaStreamStatus"), g, int(stream), true);
    LogCall(QStringLiteral("   iWfaStatus"), g, int(status), true);
    m_WfaProgressPercent = progress;
    m_WfaRecordCount = collected;
    m_WfaStreamStatus = stream;
    m_WfaStatus = status;
    if (stream != 0) {
      LogCall(QStringLiteral("Streaming overflow, aborting..."), 0, int(stream), true);
      StopAveraging("ZYN_MVRWaitForWFACompletion overflow");
    }
  }
  // Done only when every channel of the cycle has its records: the results
  // must not mix this cycle's records with the last one's.
  if (CycleComplete()) {
    m_bDataReady = true;
    m_AcqState = AcqTriggered;
    for (int ch = 0; ch < m_NumChannels; ++ch) {
      if (!m_InCycle[size_t(ch)])
        continue;
      if (CShortResult* result = Result(ch))
        EmitResultUpdated(result, true);
    }
  }
  return m_bDataReady;
}

void CZYNDigitizerMVR::GetMultiRecordDataFromHW() {
  Stop();
  if (m_AcqState != AcqError)
    m_AcqState = AcqDataRead;
}

void CZYNDigitizerMVR::Stop() {
  if (!CanCall()) {
    FreeTargetBuffers();
    return;
  }
  StopAveraging("ZYN_MVRWaitForWFACompletion stop");
  FreeTargetBuffers();
  const int s = ZYN_MVRStopWFA(m_pControlUnit, m_ZynNumber);
  LogCall(QStringLiteral("ZYN_MVRStopWFA"), s, 0, true);
  if (s == 0) {
    m_AcqState = AcqError;
    m_ErrorState = 5;
  }
}

void CZYNDigitizerMVR::Status(bool bUpdateDataRate) {
  IZYNDigitizer::Status(bUpdateDataRate);
  if (m_pDigitizer == nullptr)
    return;
  auto clamp = [](uint32_t v) { return int(std::min<uint32_t>(v, uint32_t(INT_MAX))); };
  m_pDigitizer->Set(SetupNames::Digitizer::kWfaProgressPercent, clamp(m_WfaProgressPercent.load()));
  m_pDigitizer->Set(SetupNames::Digitizer::kWfaRecordsCollected, clamp(m_WfaRecordCount.load()));
  m_pDigitizer->Set(SetupNames::Digitizer::kWfaStreamStatus, clamp(m_WfaStreamStatus.load()));
  m_pDigitizer->Set(SetupNames::Digitizer::kWfaStatus, WfaStatusText(m_Model, m_WfaStatus.load()));
  for (int ch = 0; ch < m_NumChannels; ++ch) {
    if (!m_ChannelTable[size_t(ch)].m_Enabled)
      continue;
    CShortResult* result = Result(ch);
    if (result == nullptr)
      continue;
    const QString text = BufferStatusText(m_ChannelBufferStatus[size_t(ch)].load());
    // The worker holds this lock while it converts: the next tick writes it.
    if (!result->Lock().TryLockForWrite())
      continue;
    result->m_Status.SetValue(text, true);
    result->Lock().UnlockWrite();
  }
}
