// A ZYN5 device as its averaging run sees it. The streaming path serves a
// batch stream the test writes: D-batch records of 32-bit sums with their
// headers, cut per channel into transfers of a fixed number of values as
// the device's packet parser hands them out (a record that continues keeps
// header slot 0, which the run carried there). Reading a transfer counts its
// completed D-batches in the module's readout-engine counter on the board.
// Any streaming call can be made to fail by name.
#pragma once

#include "SimBoard.h"
#include "StubDevice.h"
#include "ZYN5Modules/ZYN5_MVRDevice.h"
#include "ZYNApi.h"

#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace zyntest {

struct MvrBatch {
  unsigned int channel = 1;
  uint16_t flags = 0; // batch start, partition set 1, new partition
  uint32_t record_number = 0;
  uint64_t timestamp = 0;
  bool firmware_overflow = false;
  std::vector<int32_t> sums;
};

class MvrStandInTransport : public StubTransport {
public:
  unsigned int GetMaxTransferSize() override { return max_transfer; }
  unsigned int max_transfer = 4096;
};

class Zyn5MvrStandIn : public ZYN5_MVRDevice {
public:
  // mvr_base: where the module's registers are on the board.
  Zyn5MvrStandIn(SimBoard& board, uint32_t mvr_base) : m_board(board), m_base(mvr_base) {}

  // Appends the batches; each transfer holds at most values_per_transfer
  // sums of each channel. D-batches of count_channel are counted.
  void Stream(const std::vector<MvrBatch>& batches);
  size_t PendingTransfers();
  void Fail(const std::string& call, bool fail = true);
  unsigned int Calls(const std::string& call);

  unsigned int values_per_transfer = 1024;
  unsigned int count_channel = 1;
  // What the device reports; set before a run or under no run.
  std::atomic<bool> has_data_to_flush{false};
  std::atomic<unsigned int> interface_status{0};
  int exit_code = 0;
  const char* exit_text = nullptr;
  std::atomic<unsigned int> stream_overflow{0};
  bool own_stream_overflow = false;
  MvrStandInTransport transport;
  // Arguments of the last TriggeredStreamingSetup.
  unsigned int setup_records = 0, setup_samples = 0, setup_pretrigger = 0, setup_delay = 0;

  int StopStreaming() override { return Call("StopStreaming"); }
  int StartStreaming() override { return Call("StartStreaming"); }
  int SetStreamConfig(unsigned int option, unsigned int value) override;
  int TriggeredStreamingSetup(unsigned int records, unsigned int samples, unsigned int pretrigger,
                              unsigned int trigger_delay, unsigned char channel_mask) override;
  unsigned char StreamingChannelMask() override { return m_mask; }
  int WaitForTransferBuffer(unsigned int* filled, unsigned int timeout_ms) override;
  int GetDataStreaming(void** data, void** headers, unsigned char channel_mask, unsigned int* samples_added,
                       unsigned int* headers_added, unsigned int* header_status) override;
  int FlushDMA() override { return Call("FlushDMA"); }
  int HasDataToFlush(bool* has_data) override;
  int GetInterfaceStatus(unsigned int* status, int* code) override;
  const char* GetInterfaceErrorCodeString(int) override { return exit_text; }
  bool HasOwnStreamOverflow() override { return own_stream_overflow; }
  int GetStreamOverflow() override { return int(stream_overflow); }
  int GetStreamOverflowInternal(unsigned int* overflow) override;
  void RecordTransferLock() override { m_transfer_lock.lock(); }
  void RecordTransferUnlock() override { m_transfer_lock.unlock(); }
  HWIF* MVRTransport() override { return &transport; }

  std::vector<std::pair<unsigned int, unsigned int>> stream_configs;

private:
  struct Slice {
    std::vector<int32_t> values;
    std::vector<ZYNRecordHeader> headers; // records that begin in the slice
    bool continues_from_before = false, ends_inside = true;
  };
  struct Transfer {
    Slice channel[2];
    unsigned int completed = 0;
  };
  int Call(const std::string& call);

  SimBoard& m_board;
  uint32_t m_base;
  std::mutex m_mutex;
  std::mutex m_transfer_lock;
  std::deque<Transfer> m_transfers;
  std::set<std::string> m_failing;
  std::map<std::string, unsigned int> m_calls;
  unsigned char m_mask = 0;
};

} // namespace zyntest
