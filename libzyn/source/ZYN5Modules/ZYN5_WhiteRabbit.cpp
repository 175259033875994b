/*
 * Loads the timing node's two memories, controls its soft processor's reset and reads DAC values,
 * through registers at fixed offsets from the module base. Address turns an offset into a register
 * address from the inherited base and layout. Buffers and files take separate checks and then meet
 * in WriteWords, which spends one 32-bit register on each unit. Processor loading wraps the file
 * path between holding and releasing the reset. A result of 0 means failure throughout.
 */
#include "ZYN5Modules/ZYN5_WhiteRabbit.h"

#include "ZYNConstants.h"
#include "ZYNTraceLogger.h"

#include <fstream>
#include <iterator>
#include <vector>

namespace {
constexpr unsigned int kDacDPll = 0x10, kDacHPll = 0x14;
// Each configuration byte takes a whole register, so the 2048 bytes cover offsets 0x40000 to
// 0x41FFF and end well below the processor window.
constexpr unsigned int kConfigWindow = 0x40000;
constexpr unsigned int kProcessorWindow = 0x80000;
constexpr unsigned int kProcessorReset = kProcessorWindow + 0x20400;
// The core's own reset words: hold and release its processor.
constexpr unsigned int kHoldReset = 0x1DEADBEE, kReleaseReset = 0x0DEADBEE;

// Subtracting only after first <= room avoids the wrap that first + count could have. With room
// 2048 and first 2040, a count of 8 fits and 9 does not; first 2048 fits only with count 0.
bool Fits(unsigned int first, size_t count, size_t room) { return first <= room && count <= room - first; }
} // namespace

#define WR_ERROR(fn, ...) m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, fn, __LINE__, __VA_ARGS__)

// WriteToBram, WriteFileToBram and ReadBRAM test Address(0) before they add an index to the
// result, because the absent marker plus an index would look like an ordinary address.
unsigned int ZYN5_WhiteRabbit::Address(unsigned int offset) const {
  return m_rf_layout == 0 && m_base_address != zyn::kModuleAbsent ? m_base_address + offset : zyn::kModuleAbsent;
}

int ZYN5_WhiteRabbit::Reset() { return AssertInitialized() ? 1 : 0; }
int ZYN5_WhiteRabbit::ReadDACdPll(unsigned int* value) { return m_reg->Read(Address(kDacDPll), value); }
int ZYN5_WhiteRabbit::ReadDAChPll(unsigned int* value) { return m_reg->Read(Address(kDacHPll), value); }

int ZYN5_WhiteRabbit::assertResetLM32() {
  if (m_reg->Write(Address(kProcessorReset), 0, kHoldReset))
    return 1;
  WR_ERROR("assertResetLM32", "Failed to assert reset.\n");
  return 0;
}

int ZYN5_WhiteRabbit::deassertResetLM32() {
  if (m_reg->Write(Address(kProcessorReset), 0, kReleaseReset))
    return 1;
  WR_ERROR("deassertResetLM32", "Failed to deassert register.\n");
  return 0;
}

// The release is tried even when the hold failed, so both writes go out on each call, and 1 needs
// both to succeed.
int ZYN5_WhiteRabbit::ResetWrCore() {
  const int held = assertResetLM32();
  const int released = deassertResetLM32();
  if (held && released)
    return 1;
  WR_ERROR("ResetWrCore", "Failed to reset WR Core.\n");
  return 0;
}

// Units of word_length bytes, a longer one taken as a big-endian word, one
// per 32-bit register from address on; 0 when nothing was written.
int ZYN5_WhiteRabbit::WriteWords(unsigned int address, const unsigned char* bytes, size_t count,
                                 unsigned int word_length) {
  int result = 0;
  // With word_length 4 the bytes 12 34 56 78 (hex) become 0x12345678 at address and the next four
  // go to address + 4. With word_length 1 each byte sits alone in the low 8 bits, and the address
  // still advances by 4.
  for (size_t u = 0; u < count; ++u) {
    unsigned int word = 0;
    for (unsigned int b = 0; b < word_length; ++b)
      word = word << 8 | bytes[u * word_length + b];
    result = m_reg->Write(address + unsigned(4 * u), 0, word);
    if (!result) {
      WR_ERROR("WriteWords", "WhiteRabbit: Failed to write to memory.\n");
      return 0;
    }
  }
  return result;
}

int ZYN5_WhiteRabbit::writeToAddr(unsigned int address, const char* data, unsigned int count,
                                  unsigned int word_length) {
  if (data == nullptr) {
    WR_ERROR("writeToAddr", "writeToAddr: Passing pointer to NULL.\n");
    return 0;
  }
  // A fifth byte would shift the first one out of the 32-bit word.
  if (word_length > 4) {
    WR_ERROR("writeToAddr", "writeToAddr: word length to big.\n");
    return 0;
  }
  return WriteWords(address, reinterpret_cast<const unsigned char*>(data), count, word_length);
}

// room: the bytes the window has left from address on; a longer file is
// refused before anything is written.
int ZYN5_WhiteRabbit::writeFileToAddr(unsigned int address, const char* path, unsigned int word_length, size_t room) {
  if (path == nullptr) {
    WR_ERROR("writeFileToAddr", "WriteFileToAddr: Passing pointer to NULL.\n");
    return 0;
  }
  // Zero must be refused here because the byte count is divided by word_length below.
  if (word_length > 4 || word_length == 0) {
    WR_ERROR("writeFileToAddr", "WriteFileToAddr: word length to big.\n");
    return 0;
  }
  std::ifstream file(path, std::ios::binary);
  if (!file)
    return 0;
  std::vector<unsigned char> bytes;
  char chunk[4096];
  // A short last read sets the fail state but still delivers bytes, hence the gcount test. A
  // 5000-byte file passes through as 4096 and then 904 bytes, and the third read ends the loop.
  while (file.read(chunk, sizeof chunk) || file.gcount() > 0) {
    bytes.insert(bytes.end(), chunk, chunk + file.gcount());
    // Checking after each chunk keeps the buffer from growing more than one chunk past room,
    // however long the file is.
    if (bytes.size() > room) {
      WR_ERROR("writeFileToAddr", "WhiteRabbit: File %s does not fit in the memory window (%zu bytes).\n", path,
               room);
      return 0;
    }
  }
  // Reaching the end also sets the fail state, so only bad() tells a real read error from a normal
  // finish.
  if (file.bad())
    return 0;
  return WriteWords(address, bytes.data(), bytes.size() / word_length, word_length);
}

int ZYN5_WhiteRabbit::WriteToBram(unsigned int index, const char* data, unsigned int count) {
  if (Address(0) == zyn::kModuleAbsent)
    return 0;
  if (!Fits(index, count, zyn::kWrConfigMemoryBytes)) {
    WR_ERROR("WriteToBram", "WhiteRabbit: Memory access out of range.\n");
    return 0;
  }
  return writeToAddr(Address(kConfigWindow) + 4 * index, data, count, 1);
}

int ZYN5_WhiteRabbit::WriteFileToBram(unsigned int index, const char* path) {
  if (Address(0) == zyn::kModuleAbsent)
    return 0;
  // An index equal to the memory size passes with a room of 0, so a file holding any bytes is then
  // refused by writeFileToAddr.
  if (index > zyn::kWrConfigMemoryBytes) {
    WR_ERROR("WriteFileToBram", "WhiteRabbit: Memory access out of range.\n");
    return 0;
  }
  return writeFileToAddr(Address(kConfigWindow) + 4 * index, path, 1, zyn::kWrConfigMemoryBytes - index);
}

int ZYN5_WhiteRabbit::WriteFileToLM32Mem(unsigned int offset, const char* path) {
  // Here offset is a plain byte address, added without the factor 4 of the configuration window,
  // so it must fall on a register boundary.
  if (offset > zyn::kWrProcessorMemoryBytes || offset % 4 != 0) {
    WR_ERROR("WriteFileToLM32Mem", "WhiteRabbit: Memory access out of range.\n");
    return 0;
  }
  // The processor must be stopped before its program memory changes, or it could run a
  // half-written program.
  if (!assertResetLM32())
    return 0;
  if (!writeFileToAddr(Address(kProcessorWindow) + offset, path, 4, zyn::kWrProcessorMemoryBytes - offset))
    return 0;
  return deassertResetLM32();
}

int ZYN5_WhiteRabbit::ReadBRAM(unsigned int start, unsigned int n, char* data) {
  if (data == nullptr) {
    WR_ERROR("ReadBRAM", "ReadBRAM: Passing pointer to NULL.\n");
    return 0;
  }
  if (Address(0) == zyn::kModuleAbsent)
    return 0;
  if (!Fits(start, n, zyn::kWrConfigMemoryBytes)) {
    WR_ERROR("ReadBRAM", "WhiteRabbit: Memory access out of range.\n");
    return 0;
  }
  if (n == 0) {
    WR_ERROR("ReadBRAM", "WhiteRabbit: Can not read 0 bytes.\n");
    return 0;
  }
  for (unsigned int k = 0; k < n; ++k) {
    unsigned int word = 0;
    if (!m_reg->Read(Address(kConfigWindow) + 4 * (start + k), &word))
      return 0;
    // Only the low byte of each register carries data, matching the one-byte units WriteToBram
    // stores. If a later read fails, the bytes already copied stay in data.
    data[k] = char(word & 0xFF);
  }
  return 1;
}
