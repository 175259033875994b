// Rows that more than one family's contract runs: the parameter and status
// sets derived from their tables, the memory dump, the record wait's status,
// the USB controller's read, the identity texts, and the operations a board lacks.
#pragma once

#include "BufferContract.h"

#include "ZYNApi.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zyntest {

// The device's answer with room enough is the answer the exact size gets: a
// size (a count of 1 on the classic status of the ZYN5 and ZYN6) where the
// device has the set. A set it lacks is refused at any size; a port set it
// lacks after its structure is cleared and given its id, as the port sets'
// initialisation does; every other refusal writes nothing.
inline BufferContractRow SetRow(void* cu, BufferContractRow row) {
  std::vector<uint8_t> room(sizeof(ZYNParameters));
  const long long answer = row.call(cu, room.data(), row.needed);
  row.fits = answer;
  if (answer <= 0) {
    row.rule += "; not a set of this device";
    row.fill = row.needed == sizeof(ZYNPortParameters) ? BufferFill::Unknown : BufferFill::None;
  }
  return row;
}

inline std::vector<BufferContractRow> SetRows(void* cu) {
  std::vector<BufferContractRow> rows;
  // Every parameter and status set of the interface at the size its table gives.
#define ZYN_PARAMETER_SET(name, value, structure, size, log)                                                       \
  rows.push_back(SetRow(cu, {"ZYN_InitializeParameters " #name, "no size argument: one " #structure " (" #size " bytes)",     \
                  [](void* cu, void* b, size_t) -> long long { return ZYN_InitializeParameters(cu, 1, name, b); }, \
                  size, 1, -1, size, false}));                                                                    \
  rows.push_back(SetRow(cu, {"ZYN_GetParameters " #name, "no size argument: one " #structure " (" #size " bytes)",            \
                  [](void* cu, void* b, size_t) -> long long { return ZYN_GetParameters(cu, 1, name, b); }, size,  \
                  1, -1, size, false}));
#include "zyn/ZYNParameterSets.def"
#undef ZYN_PARAMETER_SET
#define ZYN_STATUS_SET(name, value, structure, size)                                                          \
  rows.push_back(SetRow(cu, {"ZYN_GetStatus " #name, "no size argument: one " #structure " (" #size " bytes)",           \
                  [](void* cu, void* b, size_t) -> long long { return ZYN_GetStatus(cu, 1, name, b); }, size, \
                  1, -1, size, false, false, BufferFill::Some}));
#include "zyn/ZYNStatusSets.def"
#undef ZYN_STATUS_SET
  return rows;
}

// The dump of the addresses first..last, 16 bytes each.
inline BufferContractRow MemoryDumpRow(unsigned first, unsigned last, unsigned transfer = 0) {
  return {"ZYN_MemoryDump", "no size argument: 16 bytes an address from first to last",
          [first, last, transfer](void* cu, void* b, size_t) -> long long {
            unsigned written = 0;
            const int answer = ZYN_MemoryDump(cu, 1, first, last, static_cast<unsigned char*>(b), &written, transfer);
            EXPECT_EQ(written, answer ? (last - first + 1) * 16 : 0u);
            return answer;
          },
          size_t(last - first + 1), 16, 0, 1, false};
}

// The status word a record's wait (of timeout_ms, as the family's wait
// takes it) fills beside a record of record_bytes, which goes back at once;
// `prepare` brings the next record.
inline BufferContractRow RecordWaitStatusRow(int64_t record_bytes, std::function<void()> prepare = {},
                                             int timeout_ms = 5000) {
  BufferContractRow row{"ZYN_WaitForRecordBuffer", "no size argument: one ZYNDataReadoutStatus (4 bytes)",
                        [timeout_ms](void* cu, void* b, size_t) -> long long {
                          int channel = -1;
                          void* buffer = nullptr;
                          const int64_t answer = ZYN_WaitForRecordBuffer(cu, 1, &channel, &buffer, timeout_ms,
                                                                         static_cast<ZYNDataReadoutStatus*>(b));
                          if (answer > 0) {
                            EXPECT_EQ(ZYN_ReturnRecordBuffer(cu, 1, channel, buffer), 0);
                          }
                          return answer;
                        },
                        1, sizeof(ZYNDataReadoutStatus), 0, record_bytes, false};
  row.prepare = std::move(prepare);
  return row;
}

// The status row over a parameter-interface run of device 1 whose board
// sends records on each software trigger while `armed`.
inline void ExpectRecordWaitStatus(void* cu, int64_t record_bytes, std::atomic<bool>& armed,
                                   const std::function<std::string()>& log) {
  ASSERT_EQ(ZYN_StartDataAcquisition(cu, 1), 0) << log();
  armed = true;
  ExpectBufferContract(cu, {RecordWaitStatusRow(record_bytes, [cu] { ASSERT_EQ(ZYN_SWTrig(cu, 1), 1); })}, log);
  armed = false;
  EXPECT_EQ(ZYN_StopDataAcquisition(cu, 1), 0) << log();
}

// A vendor read of the USB controller, of the bytes stated: the controller
// answers what it has, over USB 2.0 or through the command block's mailbox.
inline BufferContractRow Fx2ReadRow() {
  return {"ZYN_FX2ReadRequest", "length: the bytes read, whole words on the command block",
          [](void* cu, void* b, size_t stated) -> long long {
            return ZYN_FX2ReadRequest(cu, 1, 0x42, 0, 0, long(stated), static_cast<char*>(b));
          },
          8, 1, 0, std::optional<long long>(), true, true, BufferFill::Unknown};
}

using TextExport = int (*)(void*, int, char*);

// A 16-byte part-number field of the board's EEPROM, NUL-padded.
inline BufferContractRow PartNumberRow(const std::string& name, TextExport call) {
  return {name, "no size argument: a 16-byte field",
          [call](void* cu, void* b, size_t) -> long long { return call(cu, 1, static_cast<char*>(b)); }, 16, 1, 0, 1,
          false};
}

// The FPGA text: at most 16 bytes with its NUL.
inline BufferContractRow FpgaPartRow() {
  return {"ZYN_GetFPGApart", "no size argument: a text of at most 16 bytes with its NUL",
          [](void* cu, void* b, size_t) -> long long { return ZYN_GetFPGApart(cu, 1, 0, static_cast<char*>(b)); }, 16,
          1, 0, {}, false, false, BufferFill::Unknown};
}

// The configuration manager's serial number (16 bytes with its NUL, where
// the board's manager has the feature), and two operations no device class
// of the ZYN5 and ZYN6 has: refused, nothing written.
inline std::vector<BufferContractRow> SerialAndAbsentRows(void* cu) {
  char room[64];
  const int serial = ZYN_GetDeviceSNConManSPI(cu, 1, room);
  return {
      {"ZYN_GetDeviceSNConManSPI", "no size argument: 16 bytes with the NUL",
       [](void* cu, void* b, size_t) -> long long { return ZYN_GetDeviceSNConManSPI(cu, 1, static_cast<char*>(b)); },
       16, 1, 0, serial, false, false, serial ? BufferFill::Some : BufferFill::None},
      {"ZYN_GetCurrentSensorName", "no size argument; not an operation of this board",
       [](void* cu, void* b, size_t) -> long long { return ZYN_GetCurrentSensorName(cu, 1, 0, static_cast<char*>(b)); },
       32, 1, 0, 0, false, false, BufferFill::None},
      {"ZYN_DebugParsePacketDataStreaming", "no size argument; not an operation of this board",
       [](void* cu, void* b, size_t) -> long long {
         static uint8_t stream[256] = {};
         void* data[8] = {b};
         void* headers[8] = {};
         unsigned samples[8] = {}, count[8] = {}, status[8] = {};
         return ZYN_DebugParsePacketDataStreaming(cu, 1, stream, sizeof stream, data, headers, samples, count, status,
                                                  1);
       },
       256, 1, 0, 0, false, false, BufferFill::None},
  };
}

} // namespace zyntest
