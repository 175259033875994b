/*
 * Drives a board through registers reached by m_io, over four paths: a command block, a pair of
 * word FIFOs, the 8051 mailbox and the ConMan SPI unit. Each path fills in arguments first, writes
 * a start word next and then polls with a time limit, while the FIFOs poll a count before moving
 * words. SetDmaInformation supplies the engine type and revision that decide whether commands and
 * FIFO block transfers are allowed. Results are 1 or 0, except that the ConMan feature query can
 * also answer -1.
 */
#include "hwif/CommandBlock.h"

#include "ZYNClock.h"
#include "ZYNConstants.h"
#include "ZYNTraceLogger.h"
#include "hwif/HWIF.h"
#include "hwif/RegisterPoll.h"
#include "hwif/VendorRequestFields.h"

#include <cstring>
#include <vector>

// The do/while wrapper makes the macro a single statement, so it can stand under an if without
// braces. Without a trace logger nothing is printed and the arguments are not evaluated.
#define HWIF_LOG_ERROR(io, ...)                              \
  do {                                                       \
    if (ZYNTraceLogger* m_log = (io).GetTraceLogger())       \
      m_log->LogMessage(ZYN_TRACE_LEVEL_ERROR, __VA_ARGS__); \
  } while (0)

namespace zyn {

namespace {

// A board that never clears a busy bit must not hang the caller: every
// poll of the command block ends after its limit.
constexpr double kMailboxLimitS = kCommandBlockMailboxLimitS;
constexpr double kConManLimitS = kCommandBlockConManLimitS;
constexpr double kPacketLimitS = 2.0;
constexpr double kStatusLimitS = 2.0;
// The FIFO polls give each word about one second.
constexpr double kFifoWordLimitS = 1.0;


} // namespace

// Bits 1 and 2 give the engine type and bits 8 to 15 the revision: 0x0302 is type 1, revision 3.
// It must run before commands are sent, since RevisionAllowsCommands judges by these two members.
void CommandBlock::SetDmaInformation(uint32_t reg0) {
  m_engine_type = (reg0 >> 1) & 0x3;
  m_revision = (reg0 >> 8) & 0xFF;
}

// The value is stored even when the read fails, so callers must go by the returned flag.
bool CommandBlock::Read(uint32_t address, uint32_t* value) {
  unsigned int word = 0;
  bool ok = m_io.ReadRegister(address, &word) == 1;
  *value = word;
  return ok;
}

bool CommandBlock::Write(uint32_t address, uint32_t value) { return m_io.WriteRegister(address, value) == 1; }

bool CommandBlock::RevisionAllowsCommands() {
  // Only engine type 0 has a minimum revision: type 0 with revision 3 is refused, while type 1
  // with revision 3 passes.
  if (m_engine_type == 0 && m_revision < 4) {
    if (m_traits.revision_message != nullptr)
      HWIF_LOG_ERROR(m_io, m_traits.revision_message, m_revision);
    return false;
  }
  return true;
}

// False covers both a timeout and a failed read; callers cannot tell them apart.
bool CommandBlock::WaitCommandIdle(double limit_s, unsigned int checks_per_read) {
  auto read = [this](uint32_t* v) { return Read(cmdblock::kCommandControl, v); };
  return PollRegister(read, BusyBitClear, limit_s, checks_per_read) == Poll::Done;
}

// Sends a packet whose first byte is its length, counting that byte itself, up to the 16 bytes of
// the four command words. It returns once the command is started; ReceiveStatusFinish waits for
// the end.
int CommandBlock::SendPacket(const unsigned char* packet) {
  if (packet == nullptr || packet[0] > 16)
    return 0;
  if (!WaitCommandIdle(kPacketLimitS, m_traits.busy_checks_per_read)) {
    if (m_traits.send_timeout_message != nullptr)
      HWIF_LOG_ERROR(m_io, "%s", m_traits.send_timeout_message);
    return 0;
  }
  const unsigned int length = packet[0];
  // Packs bytes with the lowest first and leaves the unused ones zero. A length of 6 gives two
  // words, the second holding bytes 4 and 5 in its low half.
  for (unsigned int offset = 0; offset < length; offset += 4) {
    uint32_t word = 0;
    for (unsigned int i = 0; i < 4 && offset + i < length; ++i)
      word |= static_cast<uint32_t>(packet[offset + i]) << (8 * i);
    if (!Write(cmdblock::kCommandWord0 + offset, word))
      return 0;
  }
  // This write starts the command, so the words must already be in place.
  return Write(cmdblock::kCommandControl, 1) ? 1 : 0;
}

int CommandBlock::SendCommand(unsigned int command, unsigned int a, unsigned int b, unsigned int c) {
  std::lock_guard<mutex> hold(m_command_lock);
  return ExchangeCommand(command, a, b, c);
}

// Takes no lock itself: both SendCommand overloads hold m_command_lock around it. A 0 can mean a
// refused revision, a failed access, a timeout, or a status whose bit 0 is clear.
int CommandBlock::ExchangeCommand(unsigned int command, unsigned int a, unsigned int b, unsigned int c) {
  if (!RevisionAllowsCommands())
    return 0;
  const uint32_t words[4] = {command, a, b, c};
  for (unsigned int i = 0; i < 4; ++i) {
    if (!Write(cmdblock::kCommandWord0 + 4 * i, words[i]))
      return 0;
  }
  if (!Write(cmdblock::kCommandControl, 1))
    return 0;
  if (!WaitCommandIdle(m_traits.command_timeout_s, 1))
    return 0;
  uint32_t status = 0;
  if (!Read(cmdblock::kCommandStatus, &status))
    return 0;
  return static_cast<int>(status & 1);
}

int CommandBlock::SendCommand(unsigned int command, unsigned int a, unsigned int b, unsigned int* inout) {
  if (inout == nullptr || !RevisionAllowsCommands())
    return 0;
  // The lock also covers the read of the return register, so another SendCommand cannot replace
  // the value in between.
  std::lock_guard<mutex> hold(m_command_lock);
  // The third argument is saved before the variable is cleared, as it serves as both input and
  // output. From here on, a failure leaves the caller with 0.
  const unsigned int c = *inout;
  *inout = 0;
  if (!ExchangeCommand(command, a, b, c))
    return 0;
  uint32_t value = 0;
  if (!Read(cmdblock::kCommandReturn, &value))
    return 0;
  *inout = value;
  return 1;
}

// A null pointer stops the call before the register is read, and the caller's variable changes
// only after a good read.
int CommandBlock::ReadOut(uint32_t address, unsigned int* out) {
  uint32_t value = 0;
  if (out == nullptr || !Read(address, &value))
    return 0;
  *out = value;
  return 1;
}

// Counterpart to SendPacket: waits until the block is idle, then hands over the whole status word
// rather than bit 0 alone.
int CommandBlock::ReceiveStatusFinish(unsigned int* status) {
  if (status == nullptr || !WaitCommandIdle(kStatusLimitS, m_traits.busy_checks_per_read))
    return 0;
  return ReadOut(cmdblock::kCommandStatus, status);
}

int CommandBlock::GetFifoInFreeSpace(unsigned int* words) { return ReadOut(cmdblock::kFifoInFreeSpace, words); }

// Despite its name this writes one word into the FIFO. It does not look for room first;
// WriteFifoIn does.
int CommandBlock::GetFifoInWriteData(unsigned int word) { return Write(cmdblock::kFifoInWriteData, word) ? 1 : 0; }

int CommandBlock::GetFifoOutAvailWords(unsigned int* words) { return ReadOut(cmdblock::kFifoOutAvailWords, words); }

int CommandBlock::GetFifoOutReadData(unsigned int* word) { return ReadOut(cmdblock::kFifoOutReadData, word); }

// Both FIFO directions: before each word, wait until the count register
// reports room (or data); stop at the first failed access.
namespace {
// The count is read again only when the words it promised are used up. For n = 5 and a count of 3,
// it polls, moves three words, polls again and moves the rest. Words moved before a failure stay
// moved.
template <typename ReadCountFn, typename TransferFn>
int FifoTransfer(ReadCountFn read_count, unsigned int n, TransferFn transfer) {
  uint32_t known = 0;
  for (unsigned int i = 0; i < n; ++i) {
    if (known == 0) {
      auto nonzero = [](uint32_t v) { return v != 0; };
      if (PollRegister(read_count, nonzero, kFifoWordLimitS, 1, &known) != Poll::Done)
        return 0;
    }
    if (!transfer(i))
      return 0;
    --known;
  }
  return 1;
}
} // namespace

int CommandBlock::WriteFifoIn(unsigned int* words, unsigned int n) {
  if (!RevisionAllowsCommands())
    return 0;
  // A transfer of no words succeeds even with a null pointer, so this test precedes the pointer
  // check.
  if (n == 0)
    return 1;
  if (words == nullptr)
    return 0;
  auto read_count = [this](uint32_t* v) { return Read(cmdblock::kFifoInFreeSpace, v); };
  return FifoTransfer(read_count, n, [&](unsigned int i) { return Write(cmdblock::kFifoInWriteData, words[i]); });
}

int CommandBlock::ReadFifoOut(unsigned int* words, unsigned int n) {
  if (!RevisionAllowsCommands())
    return 0;
  if (n == 0)
    return 1;
  if (words == nullptr)
    return 0;
  auto read_count = [this](uint32_t* v) { return Read(cmdblock::kFifoOutAvailWords, v); };
  // Each word reaches the caller's array as soon as it is read, so after a failure the front of
  // the array may already be filled.
  return FifoTransfer(read_count, n, [&](unsigned int i) {
    uint32_t value = 0;
    if (!Read(cmdblock::kFifoOutReadData, &value))
      return false;
    words[i] = value;
    return true;
  });
}

int CommandBlock::Send8051Command(unsigned char request, unsigned int value, unsigned int length) {
  // The length goes first because the command word written next has bit 0 set, which starts the
  // request.
  if (m_io.Write8051(cmdblock::kMailboxLength, length) != 1)
    return 0;
  // Value, request and start bit share one word: value 0x0034 with request 0x12 becomes
  // 0x00341201. Only 16 bits of value have room here, so the callers check the fields beforehand.
  if (m_io.Write8051(cmdblock::kMailboxCommand, value << 16 | static_cast<unsigned int>(request) << 8 | 1) != 1)
    return 0;
  auto read = [this](uint32_t* v) {
    unsigned int word = 0;
    bool ok = m_io.Read8051(cmdblock::kMailboxCommand, &word) == 1;
    *v = word;
    return ok;
  };
  // The request is finished when both low bits of the command word are clear.
  Poll poll = PollRegister(
      read, [](uint32_t v) { return (v & 0x3) == 0; }, kMailboxLimitS, 1);
  if (poll == Poll::TimedOut)
    HWIF_LOG_ERROR(m_io, "8051 mailbox did not complete request %u.\n", static_cast<unsigned int>(request));
  if (poll != Poll::Done)
    return 0;
  // With the check disabled, a finished request counts as a success without a look at its status.
  if (!m_io.MailboxCheckEnabled())
    return 1;
  unsigned int status = 0;
  if (m_io.Read8051(cmdblock::kMailboxStatus, &status) != 1)
    return 0;
  // The top byte of the status holds the result code: 0x01000000 gives 1, a success, as does code
  // 2.
  unsigned int code = status >> 24;
  return (code == 1 || code == 2) ? 1 : 0;
}

// The request's data lies in the 8051's 16-bit space from the mailbox's data
// buffer up; a longer one would wrap to its low addresses.
bool CommandBlock::MailboxHolds(long length) {
  constexpr long kMost = 0x10000 - cmdblock::kMailboxData;
  if (length <= kMost)
    return true;
  HWIF_LOG_ERROR(m_io, "A request of %ld bytes is refused: the 8051 mailbox holds at most %ld bytes.\n", length,
                 kMost);
  return false;
}

// The mailbox's command word has no index: an index that fits the request's
// fields (the updater's FPGA number) is dropped, one that does not is refused.
int CommandBlock::FX2ReadRequest(unsigned int request, unsigned int value, unsigned int index, long length,
                                 char* data) {
  // The mailbox is moved in 32-bit words, so the length must be a multiple of 4; 0 is allowed.
  if (length < 0 || length % 4 != 0 || !MailboxHolds(length) ||
      !VendorRequestFits(m_io.GetTraceLogger(), request, value, index))
    return 0;
  if (!Send8051Command(static_cast<unsigned char>(request), value, static_cast<unsigned int>(length)))
    return 0;
  // A null pointer means the request is carried out and its data is not fetched.
  if (data == nullptr)
    return 1;
  for (long offset = 0; offset < length; offset += 4) {
    unsigned int word = 0;
    // MailboxHolds has bounded the length, so the address stays below 0x10000 and the cast loses
    // nothing.
    if (m_io.Read8051(static_cast<unsigned short>(cmdblock::kMailboxData + offset), &word) != 1)
      return 0;
    memcpy(data + offset, &word, 4);
  }
  return 1;
}

int CommandBlock::FX2WriteRequest(unsigned int request, unsigned int value, unsigned int index, long length,
                                  char* data) {
  if (length < 0 || length % 4 != 0 || !MailboxHolds(length) ||
      !VendorRequestFits(m_io.GetTraceLogger(), request, value, index))
    return 0;
  // The data must be in the mailbox before the command word starts the request. It is copied into
  // a vector of words because a char pointer need not be aligned for them.
  if (data != nullptr && length > 0) {
    std::vector<unsigned int> words(static_cast<size_t>(length / 4));
    memcpy(words.data(), data, static_cast<size_t>(length));
    if (m_io.Write8051Buffer(cmdblock::kMailboxData, words.data(), static_cast<unsigned int>(words.size())) != 1)
      return 0;
  }
  return Send8051Command(static_cast<unsigned char>(request), value, static_cast<unsigned int>(length));
}

int CommandBlock::HasConManSPI() {
  uint32_t id = 0;
  return (Read(cmdblock::kConManSpi + cmdblock::kConManIdentifier, &id) && id == cmdblock::kConManPresentId) ? 1 : 0;
}

// The upper half of the register is the major version and the lower half the minor: 0x00010002 is
// 1 and 2. Neither output is touched if the read fails.
int CommandBlock::GetConManSPIVersion(unsigned int* major, unsigned int* minor) {
  if (major == nullptr) {
    HWIF_LOG_ERROR(m_io, "Invalid pointer for 'major' argument.\n");
    return 0;
  }
  if (minor == nullptr) {
    HWIF_LOG_ERROR(m_io, "Invalid pointer for 'minor' argument.\n");
    return 0;
  }
  uint32_t version = 0;
  if (!Read(cmdblock::kConManSpi + cmdblock::kConManVersion, &version))
    return 0;
  *major = version >> 16;
  *minor = version & 0xFFFF;
  return 1;
}

// Has three answers: 1 for present, 0 for absent or a failed read, and -1 for major version 0, a
// null name or an unknown one. Callers must test for greater than 0, since -1 also counts as true.
int CommandBlock::HasConManSPIFeature(char const* feature) {
  unsigned int major = 0;
  unsigned int minor = 0;
  if (!GetConManSPIVersion(&major, &minor))
    return 0;
  if (major == 0)
    return -1;
  uint32_t features = 0;
  if (!Read(cmdblock::kConManSpi + cmdblock::kConManFeatures, &features))
    return 0;
  // A name's position is its bit in the feature register, so the order matters: a register value
  // of 3 means conmanreset and serial are present and axi is not.
  static const char* const kNames[] = {"conmanreset", "serial", "axi"};
  for (unsigned int bit = 0; bit < 3; ++bit) {
    if (feature != nullptr && strcmp(feature, kNames[bit]) == 0)
      return static_cast<int>((features >> bit) & 1);
  }
  return -1;
}

// The caller's buffer must hold 16 bytes: up to 15 characters and the terminator. An empty serial
// number is stored as an empty string and answered with 0.
int CommandBlock::GetDeviceSNConManSPI(char* serial) {
  if (serial == nullptr || HasConManSPIFeature("serial") <= 0)
    return 0;
  char text[16];
  for (unsigned int i = 0; i < 4; ++i) {
    uint32_t word = 0;
    if (!Read(cmdblock::kConManSpi + cmdblock::kConManSerial + 4 * i, &word))
      return 0; // the caller's text stays as it was
    memcpy(text + 4 * i, &word, 4);
  }
  size_t copied = 0;
  // The 16 bytes read need not contain a terminator, so the copy stops at 15 characters at the
  // latest.
  while (copied < 15 && text[copied] != '\0') {
    serial[copied] = text[copied];
    ++copied;
  }
  serial[copied] = '\0';
  return copied > 0 ? 1 : 0;
}

// Runs one transaction: start, fill the FIFO, set the lengths, write the command, wait, then drain
// the FIFO. A null buffer sets its length to 0, so either direction can be left out. Sizes and
// hardware support are checked before the first write.
int CommandBlock::ConManSPI(unsigned char command, void* tx, unsigned int tx_bytes, void* rx, unsigned int rx_bytes) {
  if (tx == nullptr)
    tx_bytes = 0;
  if (rx == nullptr)
    rx_bytes = 0;
  if (tx_bytes > cmdblock::kConManMaxTransmit) {
    HWIF_LOG_ERROR(m_io, "ConMan %s: Attempted to transfer of %u bytes, limit is %u bytes.\n", m_traits.link_name,
                   tx_bytes, cmdblock::kConManMaxTransmit);
    return 0;
  }
  if (rx_bytes > cmdblock::kConManMaxReceive) {
    HWIF_LOG_ERROR(m_io, "ConMan %s: Attempted to receive of %u bytes, limit is %u bytes.\n", m_traits.link_name,
                   rx_bytes, cmdblock::kConManMaxReceive);
    return 0;
  }
  if (!HasConManSPI()) {
    HWIF_LOG_ERROR(m_io, "ConMan %s: Interface hardware support missing.\n", m_traits.link_name);
    return 0;
  }
  const uint32_t base = cmdblock::kConManSpi;
  if (!Write(base + cmdblock::kConManControl, cmdblock::kConManControlStart))
    return 0;
  const unsigned char* out = static_cast<const unsigned char*>(tx);
  for (unsigned int offset = 0; offset < tx_bytes; offset += 4) {
    uint32_t word = 0;
    // The last word may be partial: for 6 bytes the second word takes 2 and the rest stays zero,
    // so nothing past the caller's buffer is read.
    memcpy(&word, out + offset, tx_bytes - offset < 4 ? tx_bytes - offset : 4);
    if (!Write(base + cmdblock::kConManFifo, word))
      return 0;
  }
  // Both lengths share one word, transmit in the upper half: 6 out and 4 in gives 0x00060004.
  if (!Write(base + cmdblock::kConManLengths, (tx_bytes << 16) | (rx_bytes & 0xFFFF)))
    return 0;
  if (!Write(base + cmdblock::kConManCommand, command))
    return 0;
  auto read = [&](uint32_t* v) { return Read(base + cmdblock::kConManStatus, v); };
  Poll poll = PollRegister(read, BusyBitClear, kConManLimitS, 1);
  if (poll == Poll::TimedOut)
    HWIF_LOG_ERROR(m_io, "ConMan %s: Transaction did not complete.\n", m_traits.link_name);
  if (poll != Poll::Done)
    return 0;
  unsigned char* in = static_cast<unsigned char*>(rx);
  for (unsigned int offset = 0; offset < rx_bytes; offset += 4) {
    uint32_t word = 0;
    if (!Read(base + cmdblock::kConManFifo, &word))
      return 0;
    // Whole words come out of the FIFO, but only the bytes asked for are copied, so rx is never
    // overrun.
    memcpy(in + offset, &word, rx_bytes - offset < 4 ? rx_bytes - offset : 4);
  }
  return 1;
}

} // namespace zyn
