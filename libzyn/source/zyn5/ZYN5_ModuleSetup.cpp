// The firmware's channel layout handed to the module drivers, and the
// data path's reset in its fixed order.
#include "zyn5/ZYN5.h"

namespace {
// The packet generator and the memory manager are given the same chunk size.
// SetDataTransferParameters reads it back and takes only buffer sizes that are multiples of it.
constexpr unsigned int kChunkBytes = 1024;
} // namespace

int ZYN5::SetInitialModuleParameters() {
  // Some drivers take the count of all channels and others the processed ones; likewise t is the
  // first channel's parallel samples and T the whole per-channel array.
  const unsigned int n = m_nof_channels, p = m_nof_processed, t = m_parallel_samples[0];
  unsigned int* T = m_parallel_samples;
  int result = 0;
  // Results are not acted on: an absent driver refuses, the rest go on.
  result = m_data_trig->SetParameters(n, t);
  result = m_gain_and_offset->SetParameters(n, t);
  result = m_user_logic1->SetParameters(n, t);
  result = m_user_logic2->SetParameters(n, t);
  result = m_sample_skip->SetParameters(p, t);
  result = m_fwtxb->SetParameters(p, T, m_clock_parameters.sampling_frequency / 1e6);
  result = m_mvr->SetParameters(n, t);
  result = m_acquisition->SetParameters(p, T);
  result = m_packet_gen->SetParameters(p, T);
  result = m_barrel_shifter->SetParameters(p, T);
  result = m_pretrig->SetParameters(p, T);
  result = m_level_trig->SetParameters(p, T);
  result = m_record_segmenter->SetParameters(p, t);
  result = m_dram_dma->Setparameters(n);
  return result;
}

int ZYN5::ResetModules() {
  // The chain stops at the first failure, and none of the later modules is then reset.
  bool ok = m_acquisition->Reset() && m_test_pattern->Reset(true) && m_test_pattern->Reset(false) &&
            m_packet_gen->Reset() && m_packet_gen->SetChunkSize(kChunkBytes);
  if (ok && m_mem_manager->IsInitialized())
    ok = m_mem_manager->SetChunkSize(kChunkBytes) && m_mem_manager->Reset() && FlushData(0);
  // A driver that is not initialized is passed over without counting as a failure, while a failed
  // reset makes every following call do nothing.
  auto reset_bound = [&ok](auto& driver) {
    if (ok && driver->IsInitialized())
      ok = driver->Reset() != 0;
  };
  reset_bound(m_sample_skip);
  reset_bound(m_pretrig);
  reset_bound(m_dbs);
  reset_bound(m_block_avg);
  reset_bound(m_nvme_dma);
  reset_bound(m_dram_dma);
  reset_bound(m_long_pattern);
  return ok ? 1 : 0;
}
