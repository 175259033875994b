// ZYN721 interleaving: the modes that pair the four ADC cores, the data-path
// resets of the capture clock converters and the KQP cores, and the KQP
// calibration table in both firmware protocols.
#include "gen56/Gen5Log.h"
#include "gen6/ZYN721.h"

#include "ZYNConstants.h"

namespace {

// Revisions up to and including this one use the older table protocol, with its own command
// numbers and error answers and the extra command 101.
constexpr unsigned kLastOldKqpRevision = 7569;
constexpr unsigned kLastConverterBitRevision = 8681;
constexpr unsigned kCommitPollLimit = 2000;
constexpr unsigned kTableLength = ZYN721::kKqpTableEntries;
// Sent in place of an entry index: the table read command then answers the table length, and the
// table write command ends the upload.
constexpr unsigned kAskLength = 0x40000000u;
constexpr unsigned kMaxBadEntries = 10;

// One row holds all that a mode changes. USB units have their own ADC word and LVDS set, because
// modes 1 and 2 swap theirs there.
struct ModeRow {
  int mode;
  unsigned adc_word, adc_word_usb;
  unsigned cycle_words;
  uint8_t selector;
  bool trig_bit;
  char set, set_usb; // LVDS control set of the DC and AC products
};
// The last row also stands for any other mode.
constexpr ModeRow kModes[] = {
    {1, 0x9000, 0xD000, 2, 1, true, 'A', 'C'}, {2, 0xD000, 0x9000, 2, 2, true, 'C', 'A'},
    {3, 0xB000, 0xB000, 2, 1, true, 'B', 'B'}, {4, 0x1000, 0x1000, 2, 1, true, 'A', 'A'},
    {0, 0x1000, 0x1000, 1, 3, false, 'B', 'B'},
};
constexpr uint32_t kLvdsSets[3][4] = {
    {0x1333DD2, 0x1F83A95, 0x12FFEA0, 0xE7105F}, // A
    {0x1333DD2, 0x107C56A, 0x12FFEA0, 0x18EFA0}, // B
    {0x1CCC22D, 0x107C56A, 0x1D0015F, 0x18EFA0}, // C
};

const ModeRow& RowOf(int mode) {
  for (const auto& row : kModes)
    if (row.mode == mode)
      return row;
  return kModes[sizeof kModes / sizeof kModes[0] - 1];
}

// The set of error numbers depends on the protocol. In a table read the answer is also the entry's
// value, so a match there does not prove a failure; the reader therefore counts matches and does
// not stop at the first.
bool ErrorAnswer(unsigned revision, unsigned answer) {
  if (revision <= kLastOldKqpRevision)
    return answer == 49 || answer == 50 || answer == 51 || answer == 69;
  return answer == 240 || answer == 241 || answer == 242 || answer == 254;
}

} // namespace

int ZYN721::SetInterleavingMode(char mode) {
  // Cleared before anything is touched, so the earlier set-up counts as invalid even when a later
  // step fails.
  m_setup_valid = 0;
  const ModeRow& row = RowOf(mode);
  const unsigned word = m_usb_flag ? row.adc_word_usb : row.adc_word;
  AdcWriteBoth(0x40, word);
  m_words_per_cycle = row.cycle_words;
  m_adc_core_selector = row.selector;
  ADCCalibrate();
  const int trig = row.trig_bit ? SetBit("TRIG_SETUP_ADDR", 5) : ClearBit("TRIG_SETUP_ADDR", 5);
  if (Product("ZYN721DC") || Product("ZYN721AC")) {
    // Modes without a row of their own take set A here, unlike the hardware set-up.
    const char set = row.mode == mode ? (m_usb_flag ? row.set_usb : row.set) : 'A';
    // The set letter becomes a row index: 'C' - 'A' is 2, the last row.
    WriteLvdsWords(kLvdsSets[set - 'A']);
  }
  // The mode is recorded before the resets run and stays recorded if one of them fails.
  m_interleaving_mode = uint8_t(mode);
  // The first failure skips the rest. With KQP cores present the mux reset is chosen, which runs
  // the converter reset itself, so the converters are reset either way.
  const bool ok = trig && SetBitstuffCyclesPerPage(4) &&
                  (m_kqp_instances != 0 ? ResetDataPathMuxesForIP() : ResetClockConverterBlocks());
  if (!ok) {
    G56_LOG(kLogError, "Failed to set interleaving mode = %d.", int(mode));
    return 0;
  }
  return 1;
}

// Bit 18 is raised first and dropped last, so bits 16 and 17 change only while it is set. Keep
// that bracket when adding steps.
int ZYN721::ResetClockConverterBlocks() {
  if (!SetBit("KRVIP_CONTROL_O_ADDR", 18))
    return 0;
  // The sense of bit 16 turns around with the firmware: revisions above 8681 need it cleared, 8681
  // and below need it set.
  const int bit16 = m_com_fpga_revision > kLastConverterBitRevision ? ClearBit("KRVIP_CONTROL_O_ADDR", 16)
                                                                      : SetBit("KRVIP_CONTROL_O_ADDR", 16);
  if (!bit16)
    return 0;
  if (!ClearBit("KRVIP_CONTROL_O_ADDR", 17))
    return 0;
  return ClearBit("KRVIP_CONTROL_O_ADDR", 18);
}

int ZYN721::ResetDataPathMuxesForIP() {
  // The result is kept and not tested at once, so both cores are reset even when the converters
  // fail.
  const int converters = ResetClockConverterBlocks();
  ResetInterleavingIP(0);
  ResetInterleavingIP(1);
  if (!converters)
    return 0;
  // Each command answers its own number; the chain ends at the first that does not.
  auto command = [this](unsigned instance, unsigned code, unsigned argument, bool check) {
    unsigned answer = 0;
    return IpCommand(instance, code, argument, 0, &answer) && (!check || answer == code);
  };
  // Commands 6 and 7 take opposite arguments: 0 and 1 when interleaved, 1 and 0 otherwise. From
  // here on the method returns 1 whatever the cores answer, so its result tells only about the
  // converters.
  const bool on = Interleaved();
  bool ok = command(0, 6, on ? 0 : 1, true) && command(1, 6, on ? 0 : 1, true) && command(0, 7, on ? 1 : 0, true) &&
            command(1, 7, on ? 1 : 0, true) && command(0, 1, 0, true);
  if (!on) {
    if (ok)
      command(1, 1, 0, false);
    return 1;
  }
  ok = ok && command(1, 1, 0, true);
  if (ok && command(0, 8, 5, false))
    command(1, 8, 5, false);
  return 1;
}

int ZYN721::SetAlgoStatus(int status) {
  G56_LOG(kLogWarning, "This function is deprecated. Consult API user guide for replacement.\n");
  // A status below 1 bypasses both cores and turns their estimation off; 1 or more does the
  // reverse. All four calls run before the results are combined, so one failure does not leave the
  // other core untouched.
  const unsigned bypass = status < 1 ? 1 : 0;
  const int a = SetInterleavingIPBypassMode(0, bypass);
  const int b = SetInterleavingIPBypassMode(1, bypass);
  const int c = SetInterleavingIPEstimationMode(0, !bypass);
  const int d = SetInterleavingIPEstimationMode(1, !bypass);
  return a && b && c && d ? 1 : 0;
}

// ---- KQP calibration table ----

bool ZYN721::KqpTableLength(unsigned char instance, unsigned command) {
  unsigned answer = 0;
  if (!IpCommand(instance, command, kAskLength, 0, &answer))
    return false;
  if (ErrorAnswer(m_com_fpga_revision, answer)) {
    G56_ERROR(ERROR_CODE_IP_NOT_IN_CORRECT_MODE);
    return false;
  }
  // The callers loop over exactly kTableLength entries of the caller's array, so a core with
  // another table size must be refused here.
  if (answer != kTableLength) {
    G56_ERROR(ERROR_CODE_IP_REPORTS_BAD_SIZE);
    return false;
  }
  return true;
}

// The older firmware enters table mode with command 101 first.
bool ZYN721::KqpEnterTableMode(unsigned char instance, unsigned* estimation, bool remember) {
  const bool old = m_com_fpga_revision <= kLastOldKqpRevision;
  // The estimation mode has to be read before it is set to 0 below, or the caller would later
  // restore 0. With remember false the caller has read it already and *estimation is left alone.
  const bool remembered = !remember || GetInterleavingIPEstimationMode(instance, estimation) != 0;
  if (old) {
    unsigned answer = 0;
    const bool entered = remembered &&
                         SetInterleavingIPEstimationMode(instance, 0) &&
                         IpCommand(instance, 101, 0, 0, &answer) && answer == 101;
    if (!entered) {
      // The answer starts at 0, so a failure before command 101 is sent is reported as no answer
      // too.
      if (answer != 101)
        G56_ERROR(ERROR_CODE_IP_NO_ANSWER);
      return false;
    }
    return KqpTableLength(instance, 72);
  }
  return remembered && SetInterleavingIPEstimationMode(instance, 0) && KqpTableLength(instance, 13);
}

int ZYN721::SetInterleavingIPCalibration(unsigned char instance, unsigned int* table) {
  if (table == nullptr || !KqpAllowed(instance, "SetInterleavingIPCalibration not allowed, device does not contain "
                                                 "KQP nr %d.\n"))
    return 0;
  const bool old = m_com_fpga_revision <= kLastOldKqpRevision;
  unsigned estimation = 0;
  // The newer protocol reads the estimation mode ahead of the state machine reset, so
  // KqpEnterTableMode is told not to read it again; the older one leaves that reading to it.
  if (!old) {
    unsigned answer = 0;
    // The newer firmware first resets the core's state machine.
    if (!GetInterleavingIPEstimationMode(instance, &estimation) || !IpCommand(instance, 1, 0, 0, &answer))
      return 0;
  }
  if (!KqpEnterTableMode(instance, &estimation, old))
    return 0;
  const unsigned write = old ? 104 : 12;
  // With check false an error number in the answer is ignored, but the command itself must still
  // go through.
  auto send = [&](unsigned argument, unsigned value, bool check) {
    unsigned answer = 0;
    return IpCommand(instance, write, argument, value, &answer) && (!check || !ErrorAnswer(m_com_fpga_revision, answer));
  };
  bool ok = true;
  for (unsigned i = 0; ok && i < kTableLength; ++i)
    ok = send(i, table[i], true);
  if (ok) {
    // The longer poll limit covers just the commit commands. It goes back to 0 whether or not they
    // succeed, so later commands do not inherit it.
    m_ip_poll_limit = kCommitPollLimit;
    // One closing command ends an old upload. The newer firmware takes a sequence of seven, of
    // which only the fourth and the last have their answers checked.
    if (old)
      ok = send(kAskLength, 0, true);
    else
      ok = send(kTableLength, 0, false) && send(kTableLength + 1, 0, false) && send(kTableLength, 0, false) &&
           send(kTableLength, 0, true) && send(kAskLength, 0, false) && send(kAskLength, 0, false) &&
           send(kAskLength, 0, true);
    m_ip_poll_limit = 0;
  }
  if (!ok) {
    G56_ERROR(ERROR_CODE_IP_GENERAL_ERROR);
    return 0;
  }
  return SetInterleavingIPEstimationMode(instance, estimation);
}

// Reads the entries one by one into the caller's array, which must hold kKqpTableEntries values. A
// return of 0 can leave it partly filled.
int ZYN721::GetInterleavingIPCalibration(unsigned char instance, unsigned int* table) {
  if (table == nullptr || !KqpAllowed(instance, "GetInterleavingIPCalibration not allowed, device does not contain "
                                                 "KQP nr %d.\n"))
    return 0;
  const bool old = m_com_fpga_revision <= kLastOldKqpRevision;
  unsigned estimation = 0;
  if (!KqpEnterTableMode(instance, &estimation, true))
    return 0;
  const unsigned read = old ? 72 : 13;
  unsigned bad = 0, answer = 0;
  bool failed = false;
  for (unsigned i = 0; i < kTableLength; ++i) {
    // After a failed command the rest take its answer and count as bad.
    if (!failed)
      failed = IpCommand(instance, read, i, 0, &answer) == 0;
    table[i] = answer;
    if (failed || ErrorAnswer(m_com_fpga_revision, answer)) {
      // Ten bad entries are tolerated and the eleventh gives up.
      if (++bad > kMaxBadEntries) {
        G56_ERROR(ERROR_CODE_IP_GENERAL_ERROR);
        return 0;
      }
    }
  }
  // Reached with failed set when a command fails so near the end that the limit of ten is not
  // exceeded; the table is then full but not valid.
  if (failed)
    return 0;
  return SetInterleavingIPEstimationMode(instance, estimation);
}
