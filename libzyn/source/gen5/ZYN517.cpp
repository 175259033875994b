#include "ZYN517.h"

#include "gen56/Gen5Log.h"

#include <new>

ZYN517::ZYN517(HWIF* hwif) : ZYNV5(rb_classic, hwif) {}

ZYN517::~ZYN517() {
  EndReads();
  delete[] m_channel_a;
  delete[] m_channel_b;
}

bool ZYN517::ChannelBuffers() {
  // A second Open keeps the buffers of the first.
  if (m_channel_a == nullptr)
    m_channel_a = new (std::nothrow) uint8_t[kChannelBufferBytes];
  if (m_channel_b == nullptr)
    m_channel_b = new (std::nothrow) uint8_t[kChannelBufferBytes];
  m_triggered_channel = 0;
  return m_channel_a != nullptr && m_channel_b != nullptr;
}

int ZYN517::Open() {
  const bool buffers = ChannelBuffers();
  return OpenGen5("ZYN517", 1, 0, buffers);
}

int ZYN517::ConfigureDeviceDefault() {
  if (!WriteBankDefaults() || !CheckPCIeValidity())
    return 0;
  WaveformAveragingDisarm();
  if (!SetTransferTimeout(1000) || !SetCacheSize(131072) || !SetDataFormat(0))
    return 0;
  SetTrigLevelResetValue(11);
  if (!SetLvlTrigLevel(1000) || !SetLvlTrigEdge(1) || !SetLvlTrigChannel(3))
    return 0;
  if (!SetClockSource(0) || !SetPllFreqDivider(2) || !SetTriggerMode(1) || !SetPreTrigWords(0) || !SetTriggerDelay(0) ||
      !SetWordsPerPage(128) || !SetBufferSize(65536) || !SetStreamStatus(0))
    return 0;
  SetSampleSkip(1);
  SetSampleDecimation(0);
  ReadFactoryCalibration();
  ReadUserCalibration();
  if (!SetAfeSwitch(0) || !SetExternalTriggerDelay(25) || !MultiRecordClose())
    return 0;
  return DisarmTrigger() != 0 ? 1 : 0;
}

void* ZYN517::GetPtrData(unsigned int channel) {
  if (channel == 1)
    return m_channel_a;
  if (channel == 2)
    return m_channel_b;
  m_logger->UpdateErrorCode(ERROR_CODE_CHANNEL_NOT_AVAILABLE_ON_DEVICE, __FILE__, "GetPtrData", __LINE__);
  return nullptr;
}
