// The default configuration of a ZYN5 whose modules were just bound.
#include "zyn5/ZYN5.h"

#include "ZYNTraceLogger.h"

namespace {
// Link words of the ADCs' JESD204 settings (octets per frame and frames per
// multiframe are the first and third).
constexpr unsigned int kWbJesdWords[2][4] = {{8, 5, 32, 15}, {8, 5, 32, 240}};
constexpr unsigned int kDcJesdWords[4] = {2, 2, 32, 0};

void SetJesdWords(JESD_conf& conf, const unsigned int (&words)[4]) {
  conf.F = words[0];
  conf.link1 = words[1];
  conf.K = words[2];
  conf.link3 = words[3];
}
} // namespace

int ZYN5::ReadFirmwareInfo(bool ok) {
  unsigned int parallel[kFirmwareInfoEntries] = {};
  unsigned int channels = 0, full_rate = 0, low_rate = 0;
  if (ok)
    ok = m_general_io->GetFirmwareInfo(parallel, &channels, nullptr, nullptr, &full_rate, &low_rate) != 0;
  if (ok) {
    m_nof_channels = channels;
    m_nof_full_rate = full_rate;
    m_nof_low_rate = low_rate;
    m_nof_processed = full_rate + low_rate;
  }
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO,
                       "Firmware info: %d input channels, %d full-rate processed data channels, %d low-rate processed "
                       "data channels.\n",
                       int(m_nof_channels), int(m_nof_full_rate), int(m_nof_low_rate));
  if (!ok)
    return 0;
  // The counts size the per-channel tables and divide the record lengths.
  if (m_nof_processed > kMaxProcessedChannels || (m_nof_channels != 1 && m_nof_channels != 2)) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR,
                         "Firmware info out of range: %u input channels and %u processed channels (1 or 2 and up to "
                         "%u expected).\n",
                         m_nof_channels, m_nof_processed, kMaxProcessedChannels);
    return 0;
  }
  for (unsigned int i = 0; i < m_nof_processed; ++i) {
    if (parallel[i] == 0) {
      m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Firmware info reports 0 parallel samples for channel %u.\n", i + 1);
      return 0;
    }
    m_parallel_samples[i] = parallel[i];
  }
  return 1;
}

int ZYN5::ConfigureDeviceDefault() {
  bool ok = true;
  // 1. Which backplane the firmware was built for; PXIe wins.
  m_firmware_kind = m_pxie_io->IsInitialized() ? 2 : m_mtca_io->IsInitialized() ? 1 : 0;
  // 2. Without disk streaming the DRAM is bypassed until it calibrates.
  if (!m_bku_firmware)
    SetStreamConfig(1, 1);
  // 3 to 10. The board, from the processor and both EEPROMs.
  ok = IdentifyBoard();

  // 11. ADC link settings and drivers, by variant.
  for (auto& adc : m_adc12dj2700)
    adc.reset();
  for (auto& adc : m_ad9689)
    adc.reset();
  if (m_wb_board) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "Use jesdconf for ADC12DJ2700\n");
    for (int i = 0; i < 2; ++i) {
      SetJesdWords(m_jesd_conf[i], kWbJesdWords[i]);
      m_adc12dj2700[i].reset(new HWMod_ADC12DJ2700(m_spi.get(), m_logger));
    }
  } else {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "Use jesdconf for AD9689\n");
    for (int i = 0; i < 2; ++i) {
      SetJesdWords(m_jesd_conf[i], kDcJesdWords);
      m_ad9689[i].reset(new HWMod_AD9689(m_spi.get(), m_logger));
    }
  }

  // 12. Revision.
  GetRevision();
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "FPGA firmwarerevision:     %u\n", unsigned(m_revision[0]));

  // 13. Firmware information.
  ok = ReadFirmwareInfo(ok) != 0;
  if (ok)
    ok = m_general_io->CheckValidFirmware(m_wb_board != 0) != 0;
  if (m_ee_adjbias2->IsPresent())
    m_ee_adjbias2->SelectMode(int(m_nof_channels));

  // 14. Firmware flags.
  m_mvr_firmware = m_mvr->IsInitialized() ? 1 : 0;
  m_grelk_feature = m_mvr_firmware && m_mvr->HasNSA() ? 1 : 0;
  m_fwqn_firmware = m_frame_gen->IsInitialized() ? 1 : 0;
  m_fwtxb_firmware = m_fwtxb->IsInitialized() ? 1 : 0;
  if (m_dram_dma->IsInitialized() && m_nvme_dma->IsInitialized())
    m_bku_firmware = 1;
  if (m_fwtxb_firmware && m_nof_full_rate < 4) {
    m_parallel_samples[2] = m_parallel_samples[3] = 16;
    m_nof_processed = m_nof_full_rate = 4;
  }

  // 15 to 24: chips, analog power, bias, clocks and thresholds.
  ok = BringUpBoard(ok);
  ok = ConfigureDataPathDefaults(ok) != 0;
  // 39 to 43.
  ok = FinishConfiguration(ok);
  return ok ? 1 : 0;
}
