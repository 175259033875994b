// The data-path part of the ZYN5's default configuration: the firmware
// layout handed to the drivers, the data-path reset, the transfer buffers,
// gain, the DRAM, the trigger defaults, the Ethernet byte order, the
// common-mode voltage, the processing modules and the external trigger
// delays.
#include "hwif/HWIF.h"
#include "zyn5/ZYN5.h"

namespace {

constexpr unsigned int kPcieBuffers = 2, kEthernetBuffers = 32;
constexpr unsigned int kPcieBufferSize = 0x80000, kEthernetBufferSize = 0xFC00;
constexpr unsigned int kWbTriggerDelay = 160, kDcEcoTriggerDelay = 50, kDcTriggerDelay = 32;
constexpr unsigned int kBkuTriggerDelay = 49, kBkuSyncTriggerDelay = 58;
constexpr unsigned char kDefaultGainCores = 4;
constexpr int kUnityGain = 1024;

} // namespace

int ZYN5::ConfigureDataPathDefaults(bool ok) {
  // 25. Firmware layout.
  SetInitialModuleParameters();
  m_pd_padding->SetParameters(m_nof_processed, m_parallel_samples);
  m_frame_gen->SetParameters(m_nof_channels, m_parallel_samples);
  m_test_pattern->SetParameters(m_nof_channels, m_parallel_samples);

  // 26. Data-path reset and DMA.
  if (ok)
    ok = ResetModules() && m_hwif != nullptr && zyn::HwifSucceeded(m_hwif->SetupDMA());

  // 27. Transfer buffers.
  const bool ethernet = IsEthernetDevice() != 0;
  const unsigned int count = m_general_parameters.transfer_buffer_count > 0 ? m_general_parameters.transfer_buffer_count
                             : ethernet                                     ? kEthernetBuffers
                                                                            : kPcieBuffers;
  const unsigned int size = m_general_parameters.transfer_buffer_size > 0 ? m_general_parameters.transfer_buffer_size
                            : ethernet                                    ? kEthernetBufferSize
                                                                          : kPcieBufferSize;
  if (ok)
    ok = SetTransferBuffers(count, size) && zyn::HwifSucceeded(m_hwif->SetTransferTimeout(0));

  // 28. Unity gain, no offset.
  for (unsigned char core = 1; core <= kDefaultGainCores && ok && m_gain_and_offset->IsInitialized(); ++core)
    ok = SetGainAndOffset(core, kUnityGain, 0) != 0;

  // 29. DRAM, in use only when both banks calibrate.
  if (ok && m_mem_manager->IsInitialized()) {
    ok = m_mem_manager->BypassDRAM(m_dram_bypass != 0) != 0;
    if (ok && m_mem_manager->HasDram()) {
      unsigned int bank1 = 0, bank2 = 0;
      const bool asked1 = m_mem_manager->CheckDramInitDone(0, true, &bank1) != 0;
      const bool asked2 = asked1 && m_mem_manager->CheckDramInitDone(1, true, &bank2) != 0;
      const unsigned int done[2] = {bank1, bank2};
      for (unsigned int b = 0; b < 2; ++b) {
        if (done[b])
          m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "DRAM bank %u reports calibration success.\n", b + 1);
        else
          Error("DRAM bank %u failed to calibrate.\n", b + 1);
      }
      if (asked1 && asked2 && bank1 && bank2)
        SetStreamConfig(1, 0);
      else
        ok = false;
    } else if (ok) {
      m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "DRAM is not supported by this firmware\n");
    }
  }

  // 30. Trigger defaults.
  if (ok)
    ok = SetTriggerMode(ZYN_EVENT_SOURCE_SOFTWARE) && m_data_trig->ResetTimestamp() &&
         SetTriggerInputImpedance(1, 0) && SetTriggerInputImpedance(2, 0);
  m_test_pattern->SetPattern(0);
  if (ok && m_level_trig->IsInitialized())
    ok = m_level_trig->Enable(true) != 0;
  if (ok)
    ok = m_acquisition->Debug() != 0;

  // 31. Data switch source.
  m_data_switch->SetSource(IsPCIeDevice() ? 1 : ethernet ? 2 : 0);

  // 32. Little-endian data from the 10G Ethernet module.
  if (ok && ethernet && m_ethernet10g->IsInitialized())
    ok = SetUpEthernet10G();

  // 33. Input common-mode voltage.
  ok = SetCommonModeVoltage(ok);

  // 34, 35. Frame generator and record segmenter.
  if (ok && m_frame_gen->IsInitialized())
    ok = m_frame_gen->Reset() != 0;
  if (m_record_segmenter->IsInitialized()) {
    m_record_segmenter->Reset();
    for (unsigned int c = 1; c <= m_nof_channels; ++c)
      m_record_segmenter->Enable(c, false);
  }

  // 36. The software-radio firmware's modules.
  if (m_fwtxb_firmware)
    ok = SetUpFwtxb(ok);

  // 37. External trigger delays.
  if (m_bku_firmware) {
    SetExternalTriggerDelay(kBkuTriggerDelay);
    SetSyncTriggerDelay(kBkuSyncTriggerDelay);
  } else {
    SetExternalTriggerDelay(m_wb_board ? kWbTriggerDelay : m_eco4710_hardware ? kDcEcoTriggerDelay : kDcTriggerDelay);
  }

  // 38. The serial number the records carry.
  if (ok && m_ee_main->IsPresent())
    ok = m_packet_gen->SetSerialNumber(m_ee_main->GetBoardSerialNumber()) != 0;
  if (ok)
    ok = SetTriggerInputImpedance(1, 0) && SetTriggerInputImpedance(2, 0);
  return ok ? 1 : 0;
}
