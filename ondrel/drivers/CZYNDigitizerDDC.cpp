// Setup and acquisition of the down-converter driver.
#include "CZYNDigitizerDDC.h"

#include "acquisition/CDDC.h"
#include "acquisition/CDigitizer.h"
#include "acquisition/CHorizontal.h"
#include "data/CShortResult.h"
#include "shell/Flags.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kAcquisitionSize = int(sizeof(ZYNDataAcquisitionParameters));
constexpr int kReadoutSize = int(sizeof(ZYNDataReadoutParameters));
constexpr int kModelZyn5First = 1;
constexpr int kModelZyn5Last = 2;

} // namespace

CZYNDigitizerDDC::CZYNDigitizerDDC(CDigitizer* digitizer) : IZYNDigitizer(digitizer), m_ClassicDriver(digitizer) {
  SetName(QStringLiteral("ZYNDigitizerDDC") + m_strDigitizerNumber);
  SetFlag(BagFlag::kService, true);
}

CZYNDigitizerDDC::~CZYNDigitizerDDC() = default;

int CZYNDigitizerDDC::NumInputs() const { return m_pDigitizer ? int(m_pDigitizer->m_vecDDC.size()) : 0; }

CDDC* CZYNDigitizerDDC::Input(int index) const {
  if (index < 0 || index >= NumInputs())
    return nullptr;
  return m_pDigitizer->m_vecDDC[size_t(index)];
}

void CZYNDigitizerDDC::FailSetup() {
  m_AcqState = AcqError;
  m_ErrorState = 1;
}

void CZYNDigitizerDDC::Setup(bool* pbWaitAfterSetup, bool, bool*) {
  m_bDataReady = false;
  if (m_pDigitizer == nullptr)
    return FailSetup();
  const bool changed = m_pDigitizer->HasChanges(true);
  const int n = NumInputs();
  bool ok = true;
  if (changed) {
    // The set holds eight data channels, and every input has a table entry.
    if (n > kMaxInputs || n > m_NumChannels)
      return FailSetup();
    const bool call = CanCall();
    if (call) {
      const int r = ZYN_InitializeParameters(m_pControlUnit, m_ZynNumber, ZYN_PARAMETER_ID_DATA_ACQUISITION, &m_AcqParams);
      LogReturnCode(QStringLiteral("ZYN_InitializeParameters"), r == kAcquisitionSize ? 0 : r, r, false, true);
    }
    for (int d = 0; d < 2 * n; ++d) {
      CDDC* ddc = Input(d / 2);
      CHorizontal* horizontal = ddc ? ddc->m_pHorizontal : nullptr;
      if (horizontal == nullptr)
        return FailSetup();
      const bool enabled = ddc->m_Enable.Value();
      const double delay = horizontal->m_Delay.Value();
      const double time = horizontal->m_AcquisitionTime.Value();
      const int64_t samples = horizontal->m_NumSamples.Value();
      ZYNDataAcquisitionParametersChannel& a = m_AcqParams.channel[d];
      a.nof_records = enabled ? horizontal->m_NumRecords.Value() : 0;
      a.record_length = samples;
      a.horizontal_offset = AlignedOffset(time != 0.0 ? delay / time * double(samples) : 0.0,
                                          std::max(1, horizontal->m_DelayStep));
      LogReturnCode(QStringLiteral("m_ZynParams.acquisition.channel[ch].nof_records"), d, int(a.nof_records), true,
                    true);
      LogReturnCode(QStringLiteral("m_ZynParams.acquisition.channel[ch].record_length"), d, int(a.record_length), true,
                    true);
      LogReturnCode(QStringLiteral("m_ZynParams.acquisition.channel[ch].horizontal_offset"), d,
                    int(a.horizontal_offset), true, true);
    }
    if (call) {
      const int r = ZYN_SetParameters(m_pControlUnit, m_ZynNumber, &m_AcqParams);
      LogReturnCode(QStringLiteral("ZYN_SetParameters"), r == kAcquisitionSize ? 0 : -1, r, false, true);
    }

    ZYNDataReadoutParameters readout{};
    ok = false;
    if (call && ZYN_InitializeParameters(m_pControlUnit, m_ZynNumber, ZYN_PARAMETER_ID_DATA_READOUT, &readout) ==
                    kReadoutSize) {
      for (int d = 0; d < 2 * n; ++d) {
        ZYNDataReadoutParametersChannel& c = readout.channel[d];
        c.nof_record_buffers_max = 64;
        c.record_buffer_size_max = 524288;
        c.record_buffer_size_increment = 524288;
        c.incomplete_records_enabled = 1;
      }
      ok = ZYN_SetParameters(m_pControlUnit, m_ZynNumber, &readout) == kReadoutSize;
    }

    // Each down-converter call is made only while every earlier one passed.
    auto chain = [&](const QString& name, int value, auto&& invoke) {
      int r = 0;
      if (ok && call)
        r = invoke();
      ok = ok && r != 0;
      LogCall(name, r != 0 ? 1 : 0, value, true);
    };
    for (int p = 1; p <= n; ++p) {
      CDDC* ddc = Input(p - 1);
      if (m_Model >= kModelZyn5First && m_Model <= kModelZyn5Last) {
        const int mode = ddc->m_CrosspointMode.Value();
        chain(QStringLiteral("ZYN_SetCrosspointSDR"), mode,
              [&] { return ZYN_SetCrosspointSDR(m_pControlUnit, m_ZynNumber, unsigned(p), unsigned(mode)); });
      }
      int exponent = 0;
      if (CHorizontal* horizontal = ddc->m_pHorizontal) {
        SPropertyDbl& rate = horizontal->m_SamplingRate;
        const double x = std::trunc(std::log2(rate.Max() / rate.Value()) + 0.5);
        // A rate above the maximum or not a number asks for no decimation.
        exponent = std::isfinite(x) && x > 0.0 ? int(std::min(x, 31.0)) : 0;
      }
      chain(QStringLiteral("ZYN_SetChannelDecimation"), exponent,
            [&] { return ZYN_SetChannelDecimation(m_pControlUnit, m_ZynNumber, unsigned(p), unsigned(exponent)); });
      const double frequency = ddc->m_MixerFrequency.Value();
      {
        int r = 0;
        if (ok && call)
          r = ZYN_SetMixerFrequency(m_pControlUnit, m_ZynNumber, unsigned(p), frequency);
        ok = ok && r != 0;
        LogCallDbl(QStringLiteral("ZYN_SetMixerFrequency"), r != 0 ? 1 : 0, true, frequency);
      }
      const int taps = std::min<int>(int(ddc->m_vecCoefficients1.size()), int(ddc->m_vecCoefficients2.size()));
      if (taps <= 0) {
        LogCall(QStringLiteral("ZYN_SetEqualizerSDR No DDC CoEfficient"), 0, p, true);
        continue;
      }
      // The library reads as many taps as the firmware has: the rest is zero.
      float first[kEqualizerTaps] = {};
      float second[kEqualizerTaps] = {};
      for (int i = 0; i < std::min(taps, kEqualizerTaps); ++i) {
        first[i] = float(ddc->m_vecCoefficients1[size_t(i)]->Value());
        second[i] = float(ddc->m_vecCoefficients2[size_t(i)]->Value());
      }
      const int mode = ddc->m_EqualizerMode.Value();
      chain(QStringLiteral("ZYN_SetEqualizerSDR"), mode, [&] {
        return ZYN_SetEqualizerSDR(m_pControlUnit, m_ZynNumber, unsigned(p), first, second, unsigned(mode));
      });
    }
    chain(QStringLiteral("ZYN_SetDataFormat"), 0, [&] { return ZYN_SetDataFormat(m_pControlUnit, m_ZynNumber, 0); });
    chain(QStringLiteral("ZYN_SetTransferBuffers"), 8,
          [&] { return ZYN_SetTransferBuffers(m_pControlUnit, m_ZynNumber, 8, 524288); });

    m_ClassicDriver.SetHardware(m_bHardware);
    m_ClassicDriver.SetControlUnit(m_pControlUnit);
    m_ClassicDriver.ReadCommonSettings();
    bool period = false;
    m_ClassicDriver.Setup(pbWaitAfterSetup, false, &period);
    const std::vector<ChannelSetupEntry>& table = m_ClassicDriver.ChannelTable();
    for (size_t i = 0; i < m_ChannelTable.size() && i < table.size(); ++i)
      m_ChannelTable[i] = table[i];

    chain(QStringLiteral("ZYN_ForceResynchronizationSDR"), 0,
          [&] { return ZYN_ForceResynchronizationSDR(m_pControlUnit, m_ZynNumber); });

    // Input p has table entry p - 1, the entry WaitForData reads for it.
    for (int p = 1; p <= n; ++p) {
      CDDC* ddc = Input(p - 1);
      ChannelSetupEntry& entry = m_ChannelTable[size_t(p - 1)];
      ComputeHeader(ddc, &entry.m_Header, false);
      entry.m_Active = !ddc->m_Bypass.Value();
      m_HeaderUpdate[size_t(p - 1)] = true;
    }
  }
  if (ok && m_ClassicDriver.ErrorStateWord() == 0) {
    m_pDigitizer->ClearChanged(true);
    m_AcqState = AcqSetupLoaded;
    return;
  }
  if (m_bHardware)
    return FailSetup();
  m_pDigitizer->ClearChanged(true);
  m_AcqState = AcqSetupLoaded;
}

void CZYNDigitizerDDC::Arm() {
  m_RecordsReceived.assign(size_t(2 * NumInputs()), 0);
  if (CanCall() && ZYN_StartDataAcquisition(m_pControlUnit, m_ZynNumber) != 0) {
    m_AcqState = AcqError;
    m_ErrorState = 2;
    return;
  }
  m_AcqState = AcqArmed;
}

void CZYNDigitizerDDC::CopyRecord(CShortResult* result, const void* data, int64_t bytes, int64_t recordLength,
                                  int64_t received, const ResultHeader* header) {
  CWriteLocker hold(&result->Lock());
  result->SetData(data, recordLength * received, std::min<int64_t>(bytes, recordLength * 2), header);
}

bool CZYNDigitizerDDC::AllDataChannelsComplete() const {
  for (size_t d = 0; d < m_RecordsReceived.size(); ++d) {
    const int64_t wanted = m_AcqParams.channel[d].nof_records;
    if (wanted < 0 || m_RecordsReceived[d] < wanted)
      return false;
  }
  return true;
}

bool CZYNDigitizerDDC::WaitForData(int, TriggerTimeout*, bool) {
  if (m_bDataReady)
    return true;
  if (!m_bHardware) {
    m_bDataReady = true;
    m_AcqState = AcqTriggered;
    return true;
  }
  if (m_pControlUnit == nullptr)
    return m_bDataReady;
  const int dataChannels = int(m_RecordsReceived.size());
  for (int d = 0; d < dataChannels; ++d) {
    if (m_bSoftwareTriggerRequest || m_AcqParams.channel[d].trigger_source == ZYN_EVENT_SOURCE_SOFTWARE) {
      const int r = ZYN_SWTrig(m_pControlUnit, m_ZynNumber);
      LogCall(QStringLiteral("ZYN_SWTrig"), r != 0 ? 1 : 0, d, true);
    }
  }
  // Reset before every wait: a poll without a record must not hand back the
  // one an earlier poll already returned.
  int channel = -1;
  ZYNRecord* record = nullptr;
  const int64_t bytes =
      ZYN_WaitForRecordBuffer(m_pControlUnit, m_ZynNumber, &channel, reinterpret_cast<void**>(&record), 1, nullptr);
  LogReturnCode(QStringLiteral("ZYN_WaitForRecordBuffer"), int(std::max<int64_t>(bytes, INT32_MIN)), channel, false,
                true);
  // A record of a data channel this board does not have goes back unread.
  if (bytes > 0 && record != nullptr && channel >= 0 && channel < dataChannels) {
    const int d = channel;
    const int q = d / 2;
    const int part = d % 2;
    const ZYNDataAcquisitionParametersChannel& a = m_AcqParams.channel[d];
    CDDC* ddc = Input(q);
    auto* result = ddc ? dynamic_cast<CShortResult*>(ddc->Result(part)) : nullptr;
    // Records past the cycle's count would land past the result.
    if (result && (a.nof_records < 0 || m_RecordsReceived[size_t(d)] < a.nof_records)) {
      ResultHeader header;
      const ResultHeader* pHeader = nullptr;
      if (m_HeaderUpdate[size_t(q)]) {
        header = m_ChannelTable[size_t(q)].m_Header;
        // A bypassed down-converter delivers no Q data.
        if (part == 1 && !m_ChannelTable[size_t(q)].m_Active)
          header.m_NumSamples = 0;
        pHeader = &header;
      }
      CopyRecord(result, record->data, bytes, a.record_length, m_RecordsReceived[size_t(d)], pHeader);
    }
    m_RecordsReceived[size_t(d)] += 1;
    if (AllDataChannelsComplete()) {
      for (int i = 0; i < NumInputs(); ++i) {
        m_HeaderUpdate[size_t(i)] = false;
        for (int r = 0; r < 2; ++r) {
          if (CResult* res = Input(i)->Result(r))
            EmitResultUpdated(res, true);
        }
      }
      m_AcqState = AcqTriggered;
      m_bDataReady = true;
    }
  } else if (bytes == -2) {
    ZYN_FlushDMA(m_pControlUnit, m_ZynNumber);
  }
  const int rr = ZYN_ReturnRecordBuffer(m_pControlUnit, m_ZynNumber, channel, record);
  LogReturnCode(QStringLiteral("ZYN_ReturnRecordBuffer"), rr, channel, false, true);
  const int overflow = ZYN_GetStreamOverflow(m_pControlUnit, m_ZynNumber);
  LogCall(QStringLiteral("ZYN_GetStreamOverflow"), overflow == 0 ? 1 : 0, overflow, true);
  if (overflow != 0) {
    m_AcqState = AcqError;
    m_ErrorState = 3;
  }
  return m_bDataReady;
}

void CZYNDigitizerDDC::GetMultiRecordDataFromHW() {
  Stop();
  if (m_AcqState != AcqError)
    m_AcqState = AcqDataRead;
}

void CZYNDigitizerDDC::Stop() {
  if (!CanCall())
    return;
  const int r = ZYN_StopDataAcquisition(m_pControlUnit, m_ZynNumber);
  LogReturnCode(QStringLiteral("ZYN_StopDataAcqusition"), r, m_ZynNumber, false, true);
  if (r != 0) {
    m_AcqState = AcqError;
    m_ErrorState = 5;
  }
}
