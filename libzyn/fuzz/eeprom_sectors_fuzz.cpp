// The EEPROM sectors of a system manager: its version, feature and sector
// table replies, then reads and writes whose replies and counts are the
// board's. Every reply and status comes from the input, as the
// configuration manager receives them.
//
// Input: the replies in the order they are asked for, interleaved with
// the operations: an operation byte, an offset and a size.
#include "FuzzInput.h"
#include "FuzzLogger.h"
#include "ZYNTraceLogger.h"
#include "eeprom/HWMod_SystemManagerEEPROM.h"
#include "gen4/Gen4_SystemManager.h"

#include <vector>

using namespace zynfuzz;

namespace {

class Board : public Gen4_SystemManager {
public:
  Board(ZYNTraceLogger& logger, FuzzInput& in) : Gen4_SystemManager(logger), m_in(in) {}

  int TransactionImmediate(unsigned short command, void const* request, unsigned long request_size, void* reply,
                           unsigned long reply_size) override {
    if (!ValidateTransactionArguments(request, request_size, reply, reply_size))
      return -1;
    if (m_in.Byte() & 0x80)
      return -1; // the link failed
    if (reply != nullptr)
      m_in.Copy(reply, reply_size);
    // Sectors of up to 1 MiB: the cache of a larger one is only allocated,
    // never touched, but the address sanitizer clears its shadow, which
    // would slow every run down.
    if (command == HWMod_SystemManagerEEPROM::kCommandSectorMap && reply != nullptr) {
      auto* table = static_cast<uint8_t*>(reply);
      for (size_t at = 0; at + sizeof(HWMod_SystemManagerEEPROM::SectorRecord) <= reply_size; at += 60) {
        table[at + 10] &= 0x0F; // the u32 size at byte 8
        table[at + 11] = 0;
      }
    }
    return 0;
  }

  int Transaction(unsigned short, void const* request, unsigned long request_size, void* reply,
                  unsigned long reply_size) override {
    if (!ValidateTransactionArguments(request, request_size, reply, reply_size))
      return -1;
    if (reply != nullptr)
      m_in.Copy(reply, reply_size);
    switch (m_in.Byte() & 3) {
    case 0:
      return -171; // busy
    case 1:
      return static_cast<int>(m_in.Le(2)); // any count
    default:
      // The count the request asked for: the reply, or the written bytes.
      return static_cast<int>(reply != nullptr ? reply_size : request_size >= 4 ? request_size - 4 : 0);
    }
  }

private:
  FuzzInput& m_in;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  Board board(Logger(), in);
  HWMod_SystemManagerEEPROM eeprom(board, Logger());
  // As the configuration manager prepares its sectors, one after the other.
  if (board.HasFeature(Gen4_SystemManagerFeatures::MOTHERBOARD_EEPROM))
    eeprom.Init("Motherboard");
  if (board.HasFeature(Gen4_SystemManagerFeatures::DAUGHTERBOARD_EEPROM))
    eeprom.Init("Daughterboard");
  std::vector<uint8_t> buffer;
  while (in.Remaining() != 0) {
    const uint8_t op = in.Byte();
    const unsigned offset = static_cast<unsigned>(in.Le(4));
    const size_t n = static_cast<size_t>(in.Le(2) % 2048);
    buffer.assign(n + 1, 0xA5);
    switch (op % 5) {
    case 0: {
      const int r = eeprom.Read(offset, buffer.data(), n);
      if (r >= 0 && (static_cast<size_t>(r) != n || (n != 0 && !eeprom.ValidateAccess(offset, n))))
        Violated(); // a success that is not the whole range within the sector
      break;
    }
    case 1: {
      const int r = eeprom.Write(offset, buffer.data(), n);
      if (r >= 0 && (static_cast<size_t>(r) != n || !eeprom.ValidateAccess(offset, n)))
        Violated();
      break;
    }
    case 2: {
      unsigned char value = 0;
      eeprom.ReadByte(offset, &value);
      break;
    }
    case 3:
      eeprom.WriteByte(offset, static_cast<unsigned char>(n));
      break;
    default:
      eeprom.Init(op & 0x80 ? "Daughterboard" : "Motherboard");
      break;
    }
  }
  return 0;
}
