// The ZYN5's signal-processing configuration: user-logic areas, the test
// pattern, the software-radio firmware's mixer, decimation and equalizer,
// record headers, baseline stabilisation, segmentation, block averaging,
// frame synchronisation and the numbered internal set-ups.
#include "GenericModules/GenMod_Result.h"
#include "ZYNClock.h"
#include "zyn5/ZYN5_PortLock.h"
#include "zyn56/ZYN56_Processing.h"

namespace {

// Turns configuration calls into set-ups on the firmware modules, many by passing the arguments
// straight on and others by chaining several module calls into one 1-or-0 answer. A chain stops at
// the first step that fails, and the steps before it are not rolled back. The mixer and decimation
// setters test the firmware flag before they touch the software-radio module, then the DDC number
// or exponent. The host-side state changed here is the per-channel skip factor, which follows the
// decimation set in hardware. Four of the numbered set-ups at the end hold a PortLock while they
// reach the trigger module.
constexpr unsigned int kMaxExponent = 31; // 2^d must fit the 32-bit skip factor

} // namespace

// Both user-logic modules are handed over with the area number, so the choice between them is made
// in the shared zyn56 helper and not here. The single-register read, the block accesses and the
// bypass work the same way.
int ZYN5::WriteUserRegister(int area, unsigned int address, unsigned int mask, unsigned int data,
                            unsigned int* readback) {
  return zyn56::WriteUserRegister(*m_logger, *m_user_logic1, *m_user_logic2, area, address, mask, data, readback);
}

int ZYN5::ReadUserRegister(int area, unsigned int address, unsigned int* data) {
  return zyn56::ReadUserRegister(*m_logger, *m_user_logic1, *m_user_logic2, area, address, data);
}

int ZYN5::WriteBlockUserRegister(int area, unsigned int start, unsigned int* data, unsigned int bytes,
                                 unsigned int options) {
  // The literal true selects the write direction; ReadBlockUserRegister calls the same helper with
  // false.
  return zyn56::BlockUserRegister(*m_user_logic1, *m_user_logic2, area, true, start, data, bytes, options);
}

int ZYN5::ReadBlockUserRegister(int area, unsigned int start, unsigned int* data, unsigned int bytes,
                                unsigned int options) {
  return zyn56::BlockUserRegister(*m_user_logic1, *m_user_logic2, area, false, start, data, bytes, options);
}

int ZYN5::BypassUserLogic(unsigned int area, unsigned int bypass) {
  return zyn56::BypassUserLogic(*m_user_logic1, *m_user_logic2, area, bypass);
}

// The filter calls take no area number: they go to the first user-logic module directly.
int ZYN5::SetUserLogicFilter(unsigned int filter, void* coefficients, unsigned int count, unsigned int a,
                             unsigned int b) {
  return m_user_logic1->SetUserLogicFilter(filter, coefficients, count, a, b);
}

int ZYN5::EnableUserLogicFilter(unsigned int filter, unsigned int enable) {
  return m_user_logic1->EnableUserLogicFilter(filter, enable);
}

int ZYN5::ResetUserLogicFilter(unsigned int filter) { return m_user_logic1->ResetUserLogicFilter(filter); }

int ZYN5::EnableUseOfUserHeaders(unsigned int mode, unsigned int id) {
  // Mode 1 turns the user header ID off and sets a fixed ID, of which the low 8 bits are kept:
  // 0x1FF becomes 0xFF. Mode 0 turns the user header ID on and ignores the id argument. Other
  // modes change nothing and still answer 1.
  if (mode == 1)
    return zyn::ModuleSucceeded(m_packet_gen->EnableUserHeaderID(false)) &&
                   zyn::ModuleSucceeded(m_packet_gen->PacketHeaderID(uint8_t(id)))
               ? 1
               : 0;
  if (mode == 0)
    return m_packet_gen->EnableUserHeaderID(true);
  return 1;
}

int ZYN5::SetTestPatternMode(int mode) { return zyn56::SetTestPatternMode(*m_test_pattern, mode); }

int ZYN5::SetupTestPatternPulseGenerator(unsigned int channel, int baseline, int amplitude, unsigned int period,
                                         unsigned int width, unsigned int a, unsigned int b, unsigned int c,
                                         unsigned int d) {
  return m_test_pattern->SetupPulseGenerator(channel, baseline, amplitude, period, width, a, b, c, d);
}

int ZYN5::EnableTestPatternPulseGenerator(unsigned int channel, unsigned int enable) {
  return m_test_pattern->EnablePulseGenerator(channel, enable);
}

int ZYN5::SetupTestPatternPulseGeneratorPRBS(unsigned int channel, unsigned int prbs, unsigned int seed, int offset,
                                             unsigned int e) {
  return m_test_pattern->SetupPulseGeneratorPRBS(channel, prbs, seed, offset, e);
}

// ---- Software-radio firmware ----

bool ZYN5::FwtxbOr(const char* message) {
  // The message comes from the caller, so each feature names itself in the log. Callers put this
  // test first in an || chain, which keeps the later tests from running when the firmware is
  // absent.
  if (m_fwtxb_firmware)
    return true;
  Error("%s", message);
  return false;
}

// DDC numbers start at 1, so 0 is refused along with numbers above the module's count. The count
// is read from the software-radio module, which is why callers test FwtxbOr before this.
bool ZYN5::DdcOk(unsigned int ddc) {
  const unsigned int n = m_fwtxb->GetNofDDCs();
  if (ddc >= 1 && ddc <= n)
    return true;
  Error("DDC %d is not a valid DDC (valid numbers are 1 to %d).\n", int(ddc), int(n));
  return false;
}

int ZYN5::SetMixerFrequency(unsigned int ddc, double hertz) {
  if (!FwtxbOr("Quadrature mixing is only supported with the FWTXB firmware package.\n") || !DdcOk(ddc))
    return 0;
  const int result = m_fwtxb->SetFrequency(ddc, hertz) ? 1 : 0;
  // The cast through float rounds the logged value only; the module received the full double.
  Trace("SetMixerFrequency(%u,%16.2f) -> %1u .\n", ddc, double(float(hertz)), unsigned(result));
  return result;
}

int ZYN5::SetMixerPhase(unsigned int ddc, double phase) {
  if (!FwtxbOr("Quadrature mixing is only supported with the FWTXB firmware package.\n") || !DdcOk(ddc))
    return 0;
  const int result = m_fwtxb->SetPhase(ddc, phase) ? 1 : 0;
  Trace("SetMixerPhase(%u,%5.3f) -> %1u .\n", ddc, double(float(phase)), unsigned(result));
  return result;
}

// The data formats of one channel and the packet generator's for exponent d.
bool ZYN5::ApplyDecimationFormat(unsigned int channel, unsigned int d) {
  // Exponent 0 selects format 2 and a larger one format 4. The barrel shifter, acquisition and
  // pre-trigger modules must be given the same format for a channel, so they are set together
  // here.
  const unsigned int f = d > 0 ? 4 : 2;
  return m_barrel_shifter->SetDataFormat(channel, f) && m_acquisition->SetDataFormat(channel, f) &&
         m_pretrig->SetDataFormat(channel, f);
}

bool ZYN5::ApplyPacketFormat(unsigned int d) {
  // The current formats are read first because a decimated set-up changes only the input side and
  // hands the output format back as it was. Exponent 0 puts both sides at 2.
  unsigned int in = 0, out = 0;
  if (!m_packet_gen->GetDataFormat(&in, &out))
    return false;
  return d > 0 ? zyn::ModuleSucceeded(m_packet_gen->SetDataFormat(4, out))
               : zyn::ModuleSucceeded(m_packet_gen->SetDataFormat(2, 2));
}

bool ZYN5::ExponentOk(unsigned int d) {
  // A shift of a 32-bit value by 32 or more is undefined in C++, so this test has to come before
  // the callers compute 1u << d.
  if (d <= kMaxExponent)
    return true;
  Error("Decimation exponent %u is out of range (0 to %u).\n", d, kMaxExponent);
  return false;
}

int ZYN5::SetSampleDecimation(unsigned int d) {
  if (!FwtxbOr("Decimation is only supported with the FWTXB firmware package.\n") || !ExponentOk(d))
    return 0;
  // The per-channel tables hold kRecordChannels entries, so the channel count is capped before it
  // is used as a loop bound.
  const unsigned int n = m_nof_processed < kRecordChannels ? m_nof_processed : kRecordChannels;
  bool ok = true;
  // Each DDC serves two channels, so half as many DDCs as channels are set: with 4 processed
  // channels, DDCs 1 and 2. The formats in the next loop are set per channel.
  for (unsigned int k = 1; k <= n / 2 && ok; ++k)
    ok = m_fwtxb->SetDecimation(k, d) != 0;
  for (unsigned int c = 1; c <= n && ok; ++c)
    ok = ApplyDecimationFormat(c, d);
  ok = ok && ApplyPacketFormat(d);
  if (!ok)
    return 0;
  // The skip factors change only once the hardware steps have succeeded, so a failed call leaves
  // the old values in place. An exponent of 3 gives a factor of 8, and 0 gives 1.
  for (unsigned int c = 1; c <= n; ++c)
    m_skip_factor[c - 1] = 1u << d;
  return 1;
}

int ZYN5::SetChannelDecimation(unsigned int ddc, unsigned int d) {
  if (!FwtxbOr("Decimation is only supported with the FWTXB firmware package.\n") || !DdcOk(ddc) || !ExponentOk(d))
    return 0;
  // DDC k feeds channels 2k-1 and 2k: DDC 1 has channels 1 and 2, DDC 3 has channels 5 and 6.
  const unsigned int first = 2 * ddc - 1, second = 2 * ddc;
  bool ok = m_fwtxb->SetDecimation(ddc, d) && ApplyDecimationFormat(first, d) && ApplyDecimationFormat(second, d) &&
            ApplyPacketFormat(d);
  // A DDC number the firmware accepts may still belong to channels beyond the table, so each
  // channel is tested before its entry is written.
  if (ok)
    for (unsigned int c : {first, second})
      if (c <= kRecordChannels)
        m_skip_factor[c - 1] = 1u << d;
  Trace("SetChannelDecimation(%u,%u) -> %1u .\n", ddc, d, ok ? 1u : 0u);
  return ok ? 1 : 0;
}

int ZYN5::GetChannelDecimation(unsigned int ddc, unsigned int* exponent) {
  if (!FwtxbOr("Decimation is only supported with the FWTXB firmware package.\n") || !DdcOk(ddc))
    return 0;
  return m_fwtxb->GetDecimation(ddc, exponent);
}

int ZYN5::SetEqualizerSDR(unsigned int ddc, float* first, float* second, unsigned int mode) {
  // Mode 0 means bypass and needs no coefficients, so neither pointer is used except in the trace.
  // The other modes switch the bypass off before the filters are loaded.
  bool ok = m_fwtxb->BypassEQ(ddc, mode == 0) != 0;
  if (ok && mode == 1) {
    // Mode 1 loads filters 1 and 4 from the two caller arrays and passes null for filters 2 and 3.
    float* filters[4] = {first, nullptr, nullptr, second};
    for (unsigned int f = 1; f <= 4 && ok; ++f)
      ok = m_fwtxb->SetEQFilter(ddc, f, filters[f - 1]) != 0;
  } else if (ok && mode == 2) {
    // Mode 2 loads all four filters from two arrays: filters 1 and 4 share the first, filters 2
    // and 3 the second.
    float* filters[4] = {first, second, second, first};
    for (unsigned int f = 1; f <= 4 && ok; ++f)
      ok = m_fwtxb->SetEQFilter(ddc, f, filters[f - 1]) != 0;
  } else if (ok && mode != 0) {
    Error("Unknown equalizer mode %d.\n", int(mode));
    ok = false;
  }
  Trace("SetEqualizerSDR(%u,0x%lx,0x%lx,%u) -> %1u .\n", ddc, reinterpret_cast<unsigned long>(first),
        reinterpret_cast<unsigned long>(second), mode, ok ? 1u : 0u);
  return ok ? 1 : 0;
}

int ZYN5::ForceResynchronizationSDR() {
  // The decimation reset comes first, and the mixer is resynchronised only if that reset
  // succeeded.
  const int result = m_fwtxb->ResetDecimation() && m_fwtxb->ResyncMixer() ? 1 : 0;
  Trace("ForceResynchronizationSDR() -> %1u .\n", unsigned(result));
  return result;
}

int ZYN5::SetCrosspointSDR(unsigned int ddc, unsigned int mode) {
  const int result = m_fwtxb->SetXPoint(ddc, mode) ? 1 : 0;
  Trace("SetCrosspointSDR(%u,%u) -> %1u .\n", ddc, mode, unsigned(result));
  return result;
}

// ---- Headers, baseline, segmentation, averaging, frame sync ----

int ZYN5::SetGPVectorMode(unsigned int channel, unsigned int mode) {
  return m_packet_gen->SetGPVectorMode(channel, mode);
}

int ZYN5::GetGPVectorMode(unsigned int channel, unsigned int* mode) {
  return m_packet_gen->GetGPVectorMode(channel, mode);
}

int ZYN5::SetupDBS(unsigned char instance, unsigned int mode, int target, int lower, int upper) {
  return m_dbs->SetupDBS(instance, mode, target, lower, upper);
}

int ZYN5::GetNofDBSInstances(unsigned int* count) {
  // Firmware without this module is no error: the count is reported as 0 with answer 1. A null
  // count is accepted on that path.
  if (m_dbs->IsInitialized())
    return m_dbs->GetNofDBSInstances(count);
  if (count != nullptr)
    *count = 0;
  return 1;
}

int ZYN5::SetupRecordSegmenter(unsigned int channel, unsigned int* segments, unsigned int* gaps, unsigned int count) {
  if (!m_record_segmenter->IsInitialized()) {
    Error("Record segmentation not supported by current firmware.\n");
    return 0;
  }
  return m_record_segmenter->Setup(channel, segments, gaps, count);
}

int ZYN5::EnableRecordSegmenter(unsigned int channel, unsigned int enable) {
  if (!m_record_segmenter->IsInitialized()) {
    Error("Record segmentation not supported by current firmware.\n");
    return 0;
  }
  return m_record_segmenter->Enable(channel, enable != 0);
}

int ZYN5::SetupBlockAvg(unsigned int channel, unsigned int size, unsigned int scale) {
  bool ok = false;
  if (!m_block_avg->IsInitialized()) {
    Error("Block average module is not present in firmware\n");
  } else if (m_block_avg->SetBlockSize(size) && m_block_avg->SetScaleFactor(scale)) {
    unsigned int length = 0;
    // The length is read back from the channel's register and multiplied below, so the register
    // must hold the length of one record, not an already multiplied one, when this is called.
    ok = m_acquisition->GetRecordLength(channel, &length) != 0;
    // The record length register is 32 bits wide: a larger product is refused.
    const uint64_t product = uint64_t(length) * size;
    // The factors are multiplied in 64 bits so that an overflow can be seen. Length 1024 with
    // block size 4 gives 4096 and is accepted; 70000 times 70000 is 4900000000, above 4294967295,
    // and is refused.
    if (ok && product > 0xFFFFFFFFull) {
      Error("Record length %u times block size %u exceeds the record length register.\n", length, size);
      ok = false;
    }
    ok = ok && m_acquisition->SetRecordLength(channel, uint32_t(product));
  }
  // This general message follows the specific one logged above, and is the only one when a module
  // call failed without logging here.
  if (!ok)
    Error("Failed to setup block average.\n");
  return ok ? 1 : 0;
}

int ZYN5::SetupFrameSync(unsigned int length, unsigned int a, unsigned int b) {
  // The bus width of the first channel is used as the divisor, so a width of 0 is turned away
  // before the modulo and divisions.
  const unsigned int w = m_parallel_samples[0];
  if (w == 0)
    return 0;
  if (length % w != 0)
    Warning("Specified frame sync length (%u) is not a multiple of the internal data bus width (%u). The floored "
            "length %u will be used.\n",
            length, w, length / w * w);
  // The module counts in bus words, not samples. With a width of 16, a length of 100 draws the
  // warning and is passed on as 6 words, which is 96 samples.
  return m_data_trig->SetupFrameSync(length / w, a, b);
}

int ZYN5::EnableFrameSync(unsigned int enable) { return m_data_trig->EnableFrameSync(int(enable)); }

// ---- Numbered internal set-ups ----

int ZYN5::SetupInternal000(unsigned int index, int a, int b, unsigned int c, unsigned int d, unsigned int e,
                           unsigned int f) {
  // Without this feature flag the MVR module is left untouched and the answer is 0. With it, the
  // pre/post samples are set only after the thresholds were accepted.
  if (!m_grelk_feature)
    return 0;
  return zyn::ModuleSucceeded(m_mvr->ThresholdSetup(index, a, b, c, d)) &&
                 zyn::ModuleSucceeded(m_mvr->NSAPrePostSamplesSetup(index, e, f))
             ? 1
             : 0;
}

int ZYN5::SetupInternal006(unsigned int enable) {
  // With false, the lock covers only the case of a running MVR stream thread; otherwise no lock is
  // taken. It is released after the return expression has been evaluated, so the register access
  // lies inside it.
  PortLock lock(*this, false);
  // Only the value 1 enables; other nonzero values disable.
  return m_data_trig->SetDTPEnable(enable == 1);
}

int ZYN5::SetupInternal007(unsigned int* entries) {
  PortLock lock(*this, false);
  return m_data_trig->UpdateEntriesAndSetPending(entries);
}

int ZYN5::SetupInternal008(unsigned int n) { return m_data_trig->SetDTPNumAvg(n); }

int ZYN5::SetupInternal009(unsigned int source) { return m_data_trig->SetDTPInputSource(source); }

int ZYN5::SetupInternal010(unsigned int enable) {
  // Unlike SetupInternal006, values above 1 are refused with 0 and leave the setting as it was.
  return enable <= 1 ? m_packet_gen->SetTimestampCalculationEnabled(enable == 1) : 0;
}

int ZYN5::ReadInternal000(unsigned int* value) {
  PortLock lock(*this, false);
  return m_data_trig->ReadDTPPendingReg(value);
}
