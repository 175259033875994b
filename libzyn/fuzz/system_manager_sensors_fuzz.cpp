// The sensor, group and port replies of a system manager as the client
// reads them: counts, maps, labels and units that need not end inside
// their fields, statuses of any value.
//
// Input: an operation byte, then the replies it asks for in order, each
// led by a byte whose top bit fails the link (immediate commands) or whose
// low bits choose the status (executed commands).
#include "FuzzInput.h"
#include "FuzzLogger.h"
#include "ZYNTraceLogger.h"
#include "gen4/Gen4_SystemManager.h"

#include <string>
#include <vector>

using namespace zynfuzz;

namespace {

class Board : public Gen4_SystemManager {
public:
  Board(ZYNTraceLogger& logger, FuzzInput& in) : Gen4_SystemManager(logger), m_in(in) {}

  int TransactionImmediate(unsigned short, void const* request, unsigned long request_size, void* reply,
                           unsigned long reply_size) override {
    if (!ValidateTransactionArguments(request, request_size, reply, reply_size))
      return -1;
    if (m_in.Byte() & 0x80)
      return -1;
    if (reply != nullptr)
      m_in.Copy(reply, reply_size);
    return 0;
  }

  int Transaction(unsigned short, void const* request, unsigned long request_size, void* reply,
                  unsigned long reply_size) override {
    if (!ValidateTransactionArguments(request, request_size, reply, reply_size))
      return -1;
    static const int kStatus[8] = {0, 0, 0, -275, -171, -521, -523, -600};
    const int status = kStatus[m_in.Byte() & 7];
    if (status == 0 && reply != nullptr)
      m_in.Copy(reply, reply_size);
    return status;
  }

private:
  FuzzInput& m_in;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  Board board(Logger(), in);
  while (in.Remaining() != 0) {
    const uint8_t op = in.Byte();
    switch (op % 5) {
    case 0:
    case 1: {
      std::vector<unsigned> ids;
      if (board.GetSensors(ids, op % 5 == 0 ? "" : "degC") == 0 && ids.size() > 63)
        Violated(); // more sensors than a 256-byte map holds
      break;
    }
    case 2:
      board.LogSensors();
      break;
    case 3: {
      char label[41];
      label[40] = '\x5A';
      board.GetSensorLabel(static_cast<unsigned>(in.Le(4)), label, 1 + in.Byte() % 40);
      if (label[40] != '\x5A')
        Violated(); // written past the length
      break;
    }
    default: {
      const ZYNPort port = static_cast<ZYNPort>(static_cast<int8_t>(in.Byte()));
      ZYNDirection direction = ZYN_DIRECTION_IN;
      ZYNImpedance impedance = ZYN_IMPEDANCE_50_OHM;
      if (op & 0x80)
        board.GetProperties(port, in.Byte(), direction, impedance);
      else
        board.ValidateProperties(port, in.Byte(), static_cast<ZYNDirection>(in.Byte()),
                                 static_cast<ZYNImpedance>(in.Byte()));
      break;
    }
    }
  }
  return 0;
}
