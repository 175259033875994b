/*
 * Runs the ZYN326's IP exchange and moves its calibration table with either of two command sets.
 * Both SendIPCommand forms, and the inherited calls made through Ip, end in the one that polls the
 * done register. NewIpCommands picks the table routine: the old one saves the estimation mode and
 * switches it off, the new one asks whether the IP is ready and changes the mode only if it is
 * not. m_extra_wait is shared state that lengthens the polling for an upload's commit and returns
 * to 0 afterwards.
 */
#include "ZYN326.h"

#include "ZYNClock.h"
#include "gen56/Gen5AlgRegisters.h"
#include "gen56/Gen5Log.h"

#include <algorithm>
#include <new>

using namespace zyn::gen5;

namespace {
constexpr unsigned int kNoAnswer = 0xFEFEFEFE;
constexpr unsigned int kPolls = 50;
// One poll sleeps at most this long: an IP that never answers ends a
// commit's wait in tens of seconds, not hours.
constexpr uint64_t kMaxPollSleepUs = 50000;
constexpr unsigned int kNewReady = 12;
constexpr unsigned int kNewRefused = 240;

bool OldModeRefusal(unsigned int a) { return a == 49 || a == 50 || a == 51 || a == kIpOldRefused; }
bool CommitFailed(unsigned int a) { return a == 240 || a == 241 || a == 242 || a == 254; }
} // namespace

int ZYN326::Open() {
  if (m_samples == nullptr)
    m_samples = new (std::nothrow) int32_t[kSampleBufferSamples];
  m_extra_wait = 0;
  return OpenGen5("ZYN326", 2, 0, m_samples != nullptr);
}

int ZYN326::SendIPCommand(unsigned char ip, unsigned char command, unsigned int value1, unsigned int value2,
                          unsigned int* answer) {
  // The casts select the unsigned int overload; without them this function would call itself
  // without end.
  return SendIPCommand(unsigned(ip), unsigned(command), value1, value2, answer);
}

int ZYN326::SendIPCommand(unsigned int, unsigned int command, unsigned int value1, unsigned int value2,
                          unsigned int* answer) {
  if (answer == nullptr)
    return 0;
  const unsigned int limit = m_extra_wait + kPolls;
  const unsigned int words[] = {value1 & 0xFFFF, value1 >> 16, value2 & 0xFFFF, value2 >> 16};
  // Clears the control bits above the low byte first, so that the 0x100 written below is a change
  // from 0.
  bool ok = WriteAlgoRegister(kIpControl, 0x00FF, 0) != 0 && WriteAlgoRegister(kIpControl, 0xFF00, command & 0xFF);
  for (unsigned int k = 0; k < 4 && ok; ++k)
    ok = WriteAlgoRegister(kIpValue1 + k, 0, words[k]) != 0;
  ok = ok && WriteAlgoRegister(kIpControl, 0x00FF, 0x100) != 0;
  bool done = ReadAlgoRegister(kIpDone) != 0;
  for (unsigned int k = 1; k <= limit && !done; ++k) {
    // Sleeps grow by 1 ms a poll: 1 us, 1001 us, 2001 us. The normal 50 polls add up to about 1.2
    // seconds; with 500 extra polls the cap applies and the total is about 26 seconds.
    zyn::clock().SleepUs(std::min<uint64_t>(1 + 1000 * uint64_t(k - 1), kMaxPollSleepUs));
    done = ReadAlgoRegister(kIpDone) != 0;
  }
  // Stays in the answer when the done flag never rises, together with a return of 0.
  unsigned int value = kNoAnswer;
  if (done)
    value = unsigned(ReadAlgoRegister(kIpAnswer)) + ((unsigned(ReadAlgoRegister(kIpAnswer + 1)) & 0xFFFF) << 16);
  else
    ok = false;
  // Done on every path, timeouts and failed writes included, so the request bit is not left
  // standing for the next command.
  const bool cleared = WriteAlgoRegister(kIpControl, 0x00FF, 0) != 0;
  *answer = value;
  return ok && cleared ? 1 : 0;
}

int ZYN326::Command(unsigned int command, unsigned int value1, unsigned int value2, unsigned int* answer) {
  return SendIPCommand(0u, command, value1, value2, answer);
}

int ZYN326::SetInterleavingIPCalibration(unsigned char ip, unsigned int* values) {
  if (values == nullptr)
    return 0;
  return NewIpCommands() ? NewTableTransfer(values, true) : OldTableTransfer(ip, values, true);
}

int ZYN326::GetInterleavingIPCalibration(unsigned char ip, unsigned int* values) {
  if (values == nullptr)
    return 0;
  return NewIpCommands() ? NewTableTransfer(values, false) : OldTableTransfer(ip, values, false);
}

int ZYN326::OldTableTransfer(unsigned char ip, unsigned int* values, bool upload) {
  char const* name = upload ? "SetInterleavingIPCalibration" : "GetInterleavingIPCalibration";
  auto fail = [&](int code, int line) {
    m_logger->UpdateErrorCode(code, __FILE__, name, line);
    return 0;
  };
  unsigned int saved = 0, answer = 0;
  // Command 101 must echo its own number before the table is touched.
  if (!GetInterleavingIPEstimationMode(ip, &saved) || !SetInterleavingIPEstimationMode(ip, 0) ||
      !Command(101, 0, 0, &answer) || answer != 101)
    return fail(ERROR_CODE_IP_NO_ANSWER, __LINE__);
  if (!Command(72, kIpSizeQuery, 0, &answer))
    return 0;
  // Tested before the size, or a refusal code would be reported as a bad table size.
  if (OldModeRefusal(answer))
    return fail(ERROR_CODE_IP_NOT_IN_CORRECT_MODE, __LINE__);
  if (answer != kIpTableEntries)
    return fail(ERROR_CODE_IP_REPORTS_BAD_SIZE, __LINE__);
  for (unsigned int i = 0; i < kIpTableEntries; ++i) {
    const int ok = upload ? Command(104, i, values[i], &answer) : Command(72, i, 0, &answer);
    if (!upload)
      values[i] = answer;
    if (!ok || answer == kIpOldRefused)
      return fail(ERROR_CODE_IP_GENERAL_ERROR, __LINE__);
  }
  if (upload) {
    // The command after the last entry gets 550 polls instead of 50. The extra wait is dropped
    // before the result is tested, so a failure cannot slow later commands.
    m_extra_wait = 500;
    const int ok = Command(104, kIpSizeQuery, 0, &answer);
    m_extra_wait = 0;
    if (!ok || OldModeRefusal(answer))
      return fail(ERROR_CODE_IP_GENERAL_ERROR, __LINE__);
  }
  return SetInterleavingIPEstimationMode(ip, saved) != 0 ? 1 : 0;
}

int ZYN326::NewTableTransfer(unsigned int* values, bool upload) {
  char const* name = upload ? "SetInterleavingIPCalibration" : "GetInterleavingIPCalibration";
  auto fail = [&](int code, int line) {
    m_logger->UpdateErrorCode(code, __FILE__, name, line);
    return 0;
  };
  unsigned int answer = 0;
  if (!Command(12, 0, 0, &answer))
    return fail(ERROR_CODE_IP_NO_ANSWER, __LINE__);
  bool restore = false;
  // Not ready: command 7 with 0 switches estimation off and readiness is asked once more. restore
  // records that this call made the change, so an IP that was ready from the start is left as it
  // was.
  if (answer != kNewReady) {
    if (!Command(7, 0, 0, &answer) || !Command(12, 0, 0, &answer))
      return fail(ERROR_CODE_IP_NO_ANSWER, __LINE__);
    if (answer != kNewReady)
      return fail(ERROR_CODE_IP_NOT_IN_CORRECT_MODE, __LINE__);
    restore = true;
  }
  if (!Command(13, kIpSizeQuery, 0, &answer))
    return 0;
  if (answer == kNewRefused)
    return fail(ERROR_CODE_IP_NOT_IN_CORRECT_MODE, __LINE__);
  if (answer != kIpTableEntries)
    return fail(ERROR_CODE_IP_REPORTS_BAD_SIZE, __LINE__);
  if (upload) {
    for (unsigned int i = 0; i < kIpTableEntries; ++i)
      if (!Command(12, i, values[i], &answer) || answer != kNewReady)
        return fail(ERROR_CODE_IP_GENERAL_ERROR, __LINE__);
    m_extra_wait = 2000;
    // The index one past the last entry commits the upload. The size query after it must answer
    // ready as well, and both run under the longer wait.
    if (!Command(12, kIpTableEntries, 0, &answer) || CommitFailed(answer)) {
      m_extra_wait = 0;
      return fail(ERROR_CODE_IP_GENERAL_ERROR, __LINE__);
    }
    const int checked = Command(12, kIpSizeQuery, 0, &answer);
    m_extra_wait = 0;
    if (!checked || answer != kNewReady)
      return fail(ERROR_CODE_IP_GENERAL_ERROR, __LINE__);
  } else {
    for (unsigned int i = 0; i < kIpTableEntries; ++i) {
      if (!Command(13, i, 0, &answer))
        return fail(ERROR_CODE_IP_GENERAL_ERROR, __LINE__);
      // Stored only after a successful exchange, so a failed entry keeps the caller's value.
      values[i] = answer;
    }
  }
  if (restore)
    return Command(7, 1, 0, &answer) != 0 ? 1 : 0;
  return 1;
}
