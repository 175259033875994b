/*
 * Runs a one-channel digitizer: opening, default configuration, sample unpacking, record reads and
 * the exchange with its interleaving IP. Open allocates the sample buffer that GetPtrData hands
 * out and MultiRecordGetRecord sets as the target for ParseSampleData. The estimation and bypass
 * calls use NewIpCommands to choose between an IP command and a plain algorithm register. IP
 * commands go through Ip to the virtual SendIPCommand, so on a ZYN326 the derived exchange serves
 * the calls made here, and a change to the shared code affects both models.
 */
#include "ZYN318.h"

#include "gen56/Gen5AlgRegisters.h"
#include "gen56/Gen5Log.h"
#include "gen56/Gen5Unpack.h"
#include "hwif/HWIF.h"

#include <algorithm>
#include <new>

using namespace zyn::gen5;

ZYN318::ZYN318(HWIF* hwif) : ZYNV5(rb_classic, hwif) {}

ZYN318::~ZYN318() {
  // Must stay ahead of the delete, because record reads write into m_samples.
  EndReads();
  delete[] m_samples;
}

int ZYN318::Open() {
  // A second Open keeps the buffers of the first.
  if (m_samples == nullptr)
    m_samples = new (std::nothrow) int32_t[kSampleBufferSamples];
  // A failed nothrow allocation leaves null, which reaches OpenGen5 as false rather than as an
  // exception.
  return OpenGen5("ZYN318", 2, 0, m_samples != nullptr);
}

int ZYN318::ConfigureDeviceDefault() { return ConfigureOneChannel(11, false); }

// Strictly greater: a revision equal to kIpCommandRevision still uses the plain registers.
bool ZYN318::NewIpCommands() const { return m_alg_fpga_revision > kIpCommandRevision; }

// Applies the defaults in order and returns 0 at the first checked step that fails, leaving the
// earlier settings in place.
int ZYN318::ConfigureOneChannel(int reset_value, bool reapply_gain_and_reset) {
  if (!WriteBankDefaults() || !CheckPCIeValidity())
    return 0;
  WaveformAveragingDisarm();
  if (!SetTransferTimeout(1000) || !SetCacheSize(131072) || !SetDataFormat(0))
    return 0;
  SetTrigLevelResetValue(reset_value);
  // 0xFFFFFE7F is the complement of 0x180, so mask and value concern the same two bits, 7 and 8.
  if (!SetLvlTrigLevel(1000) || !SetLvlTrigEdge(1) || !WriteNamed("TRIG_SETUP_ADDR", 0xFFFFFE7F, 0x180))
    return 0;
  if (!SetClockSource(0) || !SetPllFreqDivider(2) || !SetTriggerMode(1) || !SetPreTrigWords(0) || !SetTriggerDelay(0) ||
      !SetWordsPerPage(256) || !SetBufferSize(65536) || !SetStreamStatus(0) || !MultiRecordClose() ||
      !SetInterleavingIPBypassMode(0, 0) || !SetAlgoNyquistBand(0))
    return 0;
  // Both calibration reads come before the user gains and offsets are used below; their results do
  // not affect the return value.
  ReadFactoryCalibration();
  ReadUserCalibration();
  if (reapply_gain_and_reset) {
    SetGainAndOffset(1, m_user_gain[0], m_user_offset[0]);
    SetGainAndOffset(2, m_user_gain[1], m_user_offset[1]);
    ResetInterleavingIP(0);
  }
  if (!SetExternalTriggerDelay(38))
    return 0;
  return DisarmTrigger() != 0 ? 1 : 0;
}

void* ZYN318::GetPtrData(unsigned int channel) {
  if (channel == 1)
    return m_samples;
  m_logger->UpdateErrorCode(ERROR_CODE_CHANNEL_NOT_AVAILABLE_ON_DEVICE, __FILE__, "GetPtrData", __LINE__);
  return nullptr;
}

int ZYN318::SetDataFormat(unsigned int format) { return Gen5SetDataFormat(format); }

int ZYN318::ParseSampleData(unsigned int cycle_offset, unsigned int sub, unsigned int done, unsigned int limit) {
  // Returning done unchanged reports no progress. The zero test also protects the division by
  // m_samples_per_word below.
  if (m_data_pointer == nullptr || m_samples_per_word == 0)
    return int(done);
  zyn::gen5::UnpackFormat f{m_bits_per_word, m_sample_width, m_samples_per_word, m_bits_per_word / m_samples_per_word};
  zyn::gen5::UnpackTarget t;
  t.output_width = m_output_width;
  t.mask = m_channel_mask;
  // The output width decides which pointer is valid: 4 selects the 32-bit buffer, any other width
  // the 16-bit one.
  t.out[0] = ChannelSpan(0, m_output_width == 4 ? static_cast<void*>(m_channel32[0]) : m_channel16[0]);
  // Widened before the multiplication, so a large page cannot wrap at 32 bits.
  const uint64_t page_samples = uint64_t(m_words_per_page) * m_samples_per_word;
  const unsigned int got = zyn::gen5::UnpackInterleaved(m_data_pointer, m_dram_words_per_page, f, page_samples,
                                                        cycle_offset, sub, done, limit, t);
  // Overflow and missed spans are only ever set here, never cleared, so one bad part marks the
  // whole read.
  if (t.overflow)
    m_overflow = 1;
  m_span_missed = m_span_missed || t.Missed();
  return int(got);
}

int ZYN318::MultiRecordGetRecord(int record) {
  const ReadTurn read(*this, "MultiRecordGetRecord");
  if (!read.entered())
    return 0;
  m_samples_to_deliver = m_record_size;
  if (m_multirecord_mode == 0)
    return 0;
  // The sample buffer holds 131072 samples: a longer record stops there.
  m_samples_to_deliver = std::min(m_samples_to_deliver, kSampleBufferSamples);
  // Sets the state ParseSampleData works from: 4-byte output into m_samples, with mask 3 selecting
  // bits 0 and 1.
  m_channel32[0] = static_cast<uint32_t*>(GetPtrData(1));
  m_output_width = 4;
  m_channel_mask = 3;
  return MultiRecordGetRecordInternal(record, 0, 0, 1, nullptr);
}

int ZYN318::SetLvlTrigChannel(int channel) {
  if (channel != 1) {
    G56_LOG(kLogError, "Attempted to set trigger level for unavailable channel number (%d)\n", channel);
    return 0;
  }
  return WriteNamed("TRIG_SETUP_ADDR", 0xFFFFFE7F, 0x180) != 0 ? 1 : 0;
}

int ZYN318::SetAlgoNyquistBand(unsigned int band) {
  if (band > 1)
    return 0;
  return WriteAlgoRegister(kAlgNyquist, 0, band);
}

int ZYN318::SetAlgoStatus(int status) {
  m_logger->LogMessageAtLine(kLogWarning, "SetAlgoStatus", __LINE__,
                             "This function is deprecated. Consult API user guide for replacement.\n");
  // Status 2 counts as plain on here; its extra step for the ZYN326 follows below.
  const unsigned int on = status > 0 ? 1 : 0;
  int result = 0;
  if (NewIpCommands())
    result = SetInterleavingIPEstimationMode(0, on) && SetInterleavingIPBypassMode(0, 1 - on) ? 1 : 0;
  else
    result = WriteAlgoRegister(kAlgStatus, 0, on);
  // The coefficients are sent only after the basic switch has succeeded.
  if (GetZYNType() != 326 || status != 2 || !result)
    return result;
  // The ZYN326's second mode also sets two of the IP's coefficients (2.0 and 1.0).
  const unsigned char command = NewIpCommands() ? 8 : 118;
  unsigned int answer = 0;
  return Ip(command, 26, 0x40000000, &answer) && Ip(command, 27, 0x3F800000, &answer) ? 1 : 0;
}

int ZYN318::SetSampleSkip(unsigned int skip) { return Gen5SetSampleSkip(skip); }

int ZYN318::GetSampleSkip() { return Gen5GetSampleSkip(); }

int ZYN318::SetGainAndOffset(unsigned char channel, int gain, int offset) {
  return Gen5SetGainAndOffset(channel, gain, offset);
}

int ZYN318::GetGainAndOffset(unsigned char channel, int* gain, int* offset) {
  return Gen5GetGainAndOffset(channel, gain, offset);
}

// ---- Interleaving IP ----

int ZYN318::SendIPCommand(unsigned char, unsigned char command, unsigned int value1, unsigned int value2,
                          unsigned int* answer) {
  if (answer == nullptr)
    return 0;
  // Each value travels as two 16-bit words, low half first: 0x3F800000 is sent as 0x0000, then
  // 0x3F80.
  const unsigned int words[] = {value1 & 0xFFFF, value1 >> 16, value2 & 0xFFFF, value2 >> 16};
  bool ok = WriteAlgoRegister(kIpControl, 0xFF00, command) != 0;
  for (unsigned int k = 0; k < 4 && ok; ++k)
    ok = WriteAlgoRegister(kIpValue1 + k, 0, words[k]) != 0;
  // 0x100 is raised only once the command and all four words are written, and is cleared after the
  // answer has been read.
  ok = ok && WriteAlgoRegister(kIpControl, 0x00FF, 0x100) != 0;
  Pause(5);
  // The answer registers are read even after a failed write, so callers must go by the return
  // value before using the answer.
  const unsigned int low = unsigned(ReadAlgoRegister(kIpAnswer));
  const unsigned int high = unsigned(ReadAlgoRegister(kIpAnswer + 1));
  const int result = ok ? WriteAlgoRegister(kIpControl, 0x00FF, 0) : 0;
  *answer = low + ((high & 0xFFFF) << 16);
  return result;
}

int ZYN318::Ip(unsigned char command, unsigned int value1, unsigned int value2, unsigned int* answer) {
  // A virtual call: on a ZYN326 it reaches the override that polls the done flag instead of
  // pausing for a fixed time.
  return SendIPCommand(static_cast<unsigned char>(0), command, value1, value2, answer);
}

int ZYN318::SetInterleavingIPEstimationMode(unsigned char, unsigned int mode) {
  if (NewIpCommands()) {
    unsigned int answer = 0;
    return Ip(7, mode & 1, 0, &answer) != 0 ? 1 : 0;
  }
  // The register has the opposite sense to the argument: mode 1 writes 0. Only the lowest bit
  // counts, so mode 2 acts as 0.
  return WriteAlgoRegister(kAlgEstimation, 0, 1 - (mode & 1));
}

int ZYN318::GetInterleavingIPEstimationMode(unsigned char, unsigned int* mode) {
  if (mode == nullptr)
    return 0;
  if (NewIpCommands()) {
    unsigned int answer = 0;
    // The setter sends only 0 or 1 with this command; all ones asks for the current mode without
    // setting one.
    const int result = Ip(7, 0xFFFFFFFF, 0, &answer);
    *mode = answer != 0 ? 1 : 0;
    return result;
  }
  *mode = ReadAlgoRegister(kAlgEstimation) == 0 ? 1 : 0;
  return 1;
}

int ZYN318::SetInterleavingIPBypassMode(unsigned char, unsigned int bypass) {
  if (NewIpCommands()) {
    unsigned int answer = 0;
    // Any nonzero bypass becomes 1, unlike the estimation mode, where only the lowest bit counts.
    return Ip(6, bypass != 0 ? 1 : 0, 0, &answer) != 0 ? 1 : 0;
  }
  return WriteAlgoRegister(kAlgStatus, 0, bypass == 0 ? 1 : 0);
}

int ZYN318::GetInterleavingIPBypassMode(unsigned char, unsigned int* bypass) {
  if (bypass == nullptr)
    return 0;
  if (NewIpCommands()) {
    unsigned int answer = 0;
    const int result = Ip(6, 0xFFFFFFFF, 0, &answer);
    *bypass = answer != 0 ? 1 : 0;
    return result;
  }
  *bypass = ReadAlgoRegister(kAlgStatus) == 0 ? 1 : 0;
  return 1;
}

// Moves the calibration table one entry per command, with estimation switched off meanwhile and
// put back after a complete transfer. The array behind values must hold kIpTableEntries words.
int ZYN318::TableTransfer(unsigned char ip, unsigned int* values, bool upload) {
  char const* name = upload ? "SetInterleavingIPCalibration" : "GetInterleavingIPCalibration";
  if (values == nullptr)
    return 0;
  unsigned int saved = 0, answer = 0;
  if (!GetInterleavingIPEstimationMode(ip, &saved) || !SetInterleavingIPEstimationMode(ip, 0) ||
      !Ip(72, kIpSizeQuery, 0, &answer))
    return 0;
  // The IP must report exactly the expected size before any entry moves, which keeps the loop
  // within both tables.
  if (answer != kIpTableEntries) {
    m_logger->UpdateErrorCode(answer == kIpOldRefused ? ERROR_CODE_IP_NOT_IN_CORRECT_MODE
                                                      : ERROR_CODE_IP_REPORTS_BAD_SIZE,
                              __FILE__, name, __LINE__);
    return 0;
  }
  for (unsigned int i = 0; i < kIpTableEntries; ++i) {
    const int ok = upload ? Ip(104, i, values[i], &answer) : Ip(72, i, 0, &answer);
    // Stored before the check below, so the entry that fails is overwritten too.
    if (!upload)
      values[i] = answer;
    if (!ok || answer == kIpOldRefused) {
      m_logger->UpdateErrorCode(ERROR_CODE_IP_GENERAL_ERROR, __FILE__, name, __LINE__);
      return 0;
    }
  }
  return SetInterleavingIPEstimationMode(ip, saved) != 0 ? 1 : 0;
}

int ZYN318::SetInterleavingIPCalibration(unsigned char ip, unsigned int* values) {
  return TableTransfer(ip, values, true);
}

int ZYN318::GetInterleavingIPCalibration(unsigned char ip, unsigned int* values) {
  return TableTransfer(ip, values, false);
}

int ZYN318::ResetInterleavingIP(unsigned char) {
  // Raises 0x200, holds it through the pause, then clears it. If raising it fails, the clearing
  // write is skipped.
  const bool ok = WriteAlgoRegister(kIpControl, 0x00FF, 0x200) != 0;
  Pause(10);
  return ok && WriteAlgoRegister(kIpControl, 0x00FF, 0) != 0 ? 1 : 0;
}

int ZYN318::SetInterleavingIPFrequencyCalibrationMode(unsigned char, unsigned int mode) {
  // This combination has no such setting: the setter refuses, while the getter succeeds and
  // reports 0.
  if (GetZYNType() == 326 && NewIpCommands())
    return 0;
  return WriteAlgoRegister(kIpFrequencyCalibration, 0, mode == 0 ? 1 : 0);
}

int ZYN318::GetInterleavingIPFrequencyCalibrationMode(unsigned char, unsigned int* mode) {
  if (mode == nullptr)
    return 0;
  if (GetZYNType() == 326 && NewIpCommands()) {
    *mode = 0;
    return 1;
  }
  *mode = ReadAlgoRegister(kIpFrequencyCalibration) == 1 ? 0 : 1;
  return 1;
}
