/*
 * Drives a UART through four registers: two FIFOs, a status word and a control word. Receiving
 * tests bit 0 of the status before each FIFO read, so an empty FIFO ends the call instead of
 * blocking it. Sending writes one byte per register access. No received data is kept between
 * calls, so a caller that gets part of a line must join the pieces itself.
 */
#include "ZYN5Modules/ZYN5_AxiUartlite.h"

#include "ZYNTraceLogger.h"

#include <cstring>

namespace {
constexpr unsigned int kRxFifo = 0x0, kTxFifo = 0x4, kStatus = 0x8, kControl = 0xC;
// Bit positions, not masks: Control shifts 1 by them, so kInterrupt becomes 0x10.
constexpr unsigned int kClearTx = 0, kClearRx = 1, kInterrupt = 4;
constexpr unsigned int kReadFailed = 0xFFFFFFFF;
} // namespace

#define UART_ERROR(fn, ...) m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, fn, __LINE__, __VA_ARGS__)

void ZYN5_AxiUartlite::GetModuleName(char* name) {
  if (name != nullptr)
    std::strcpy(name, "AxiUartlite");
}

int ZYN5_AxiUartlite::ReadModuleVersion(unsigned int* major, unsigned int* minor) {
  if (major)
    *major = 0;
  if (minor)
    *minor = 0;
  return 1;
}

int ZYN5_AxiUartlite::Init(unsigned int base_address) {
  m_rf_layout = 0;
  InitAndCheckVersion(base_address, 0, 0, 0, 0);
  return 1;
}

int ZYN5_AxiUartlite::GetStatusReg(unsigned int* status) { return m_reg->Read(Address(kStatus), status); }

// A failed status read is reported as no data, so callers can't tell the two apart.
int ZYN5_AxiUartlite::RxFifoHasValidData() {
  unsigned int status = 0;
  return GetStatusReg(&status) ? RxFifoHasValidData(status) : 0;
}

int ZYN5_AxiUartlite::Control(unsigned int bit) { return m_reg->Write(Address(kControl), ~(1u << bit), 1u << bit); }
int ZYN5_AxiUartlite::EnableInterrut() { return Control(kInterrupt); }
int ZYN5_AxiUartlite::ClearRxFifo() { return Control(kClearRx); }
int ZYN5_AxiUartlite::ClearTxFifo() { return Control(kClearTx); }

// The cast through unsigned char stops sign extension where char is signed: 0xE9 would otherwise
// become 0xFFFFFFE9 and spill beyond the low byte.
int ZYN5_AxiUartlite::SendByte(char byte) {
  return m_reg->Write(Address(kTxFifo), 0xFFFFFF00, static_cast<unsigned char>(byte));
}

// An empty FIFO returns 0 without a log entry and leaves the output untouched; the other failures
// are logged.
int ZYN5_AxiUartlite::ReadByte(char* out) {
  if (out == nullptr) {
    UART_ERROR("ReadByte", "Invalid pointer.\n");
    return 0;
  }
  if (!RxFifoHasValidData())
    return 0;
  unsigned int word = 0;
  if (!m_reg->Read(Address(kRxFifo), &word)) {
    UART_ERROR("ReadByte", "Failed to read byte from UART FIFO.\n");
    return 0;
  }
  *out = char(word & 0xFF);
  return 1;
}

unsigned int ZYN5_AxiUartlite::ReadLine(char* buffer, unsigned int size, unsigned int* count) {
  if (buffer == nullptr || count == nullptr) {
    UART_ERROR("ReadLine", "Invalid pointers.\n");
    return kReadFailed;
  }
  *count = 0;
  // The FIFO can run dry before the line feed arrives. That still returns 1, so the caller must
  // look at the last stored byte to know whether the line is complete. The line feed itself is
  // stored and counted.
  while (*count < size && RxFifoHasValidData()) {
    unsigned int word = 0;
    if (!m_reg->Read(Address(kRxFifo), &word)) {
      UART_ERROR("ReadLine", "Failed to read byte from UART FIFO.\n");
      return kReadFailed;
    }
    const char c = char(word & 0xFF);
    buffer[(*count)++] = c;
    if (c == '\n')
      break;
  }
  return 1;
}

// Sends exactly length bytes and doesn't stop at a NUL. After a failure the bytes before it have
// already gone out.
int ZYN5_AxiUartlite::SendString(const char* text, unsigned int length) {
  if (text == nullptr || length == 0) {
    UART_ERROR("SendString", "Invalid parameters to SendString.\n");
    return 0;
  }
  for (unsigned int i = 0; i < length; ++i)
    if (!SendByte(text[i])) {
      UART_ERROR("SendString", "Failed to send all characters in string.\n");
      return 0;
    }
  return 1;
}
