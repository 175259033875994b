// Acquisition end to end through the exported functions, on the simulated
// board of each product: start, software triggers, records with their
// headers on every channel, stop; the status sets and their JSON form.
#include "../contract/SharedRows.h"
#include "Gen4DeviceTest.h"
#include "Waits.h"

#include <cJSON.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

using namespace zyntest;

namespace {

// Samples are read as 16-bit integers, so a full record is 2 * 256 = 512 bytes. That is the figure
// the successful record waits below compare their return value with.
constexpr int64_t kRecordLength = 256; // samples, one record per transfer buffer
// Waits for records that the triggers have already made (no time-out: the
// test clock is fake).

class Acquisition : public Gen4ControlUnitTest {
protected:
  void SetUp() override {
    // The base fixture comes first because the open below goes through the state it prepares. The
    // wrapper around that open matters too: a fatal failure inside a helper only returns from the
    // helper, and without it SetUp would carry on with a device that never opened.
    Gen4ControlUnitTest::SetUp();
    // Start and stop skip every averaging step.
    ASSERT_NO_FATAL_FAILURE(OpenAndSetUp(DataAcquisitionProfileOf(GetParam())));
  }
  // Every channel records n records of kRecordLength samples, one per buffer.
  void Configure(int64_t records, ZYNEventSource source = ZYN_EVENT_SOURCE_SOFTWARE) {
    ASSERT_NO_FATAL_FAILURE(ConfigureRecords(kRecordLength, records, source));
    // The readout set is put back to its defaults, so no limit or increment of a readout test
    // carries into the run. Initialize and Set both return the byte size of the set on success,
    // which is why the two are compared with sizeof.
    ZYNDataReadoutParameters r;
    ASSERT_EQ(ZYN_InitializeParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_READOUT, &r), int(sizeof r));
    ASSERT_EQ(ZYN_SetParameters(m_cu, 1, &r), int(sizeof r));
  }
};

// An acquisition set that records on no channel: the run could never
// deliver a record, so the start is refused and nothing runs.
TEST_P(Acquisition, AStartWithoutARecordingChannelIsRefused) {
  // Zero records on every channel is accepted as a set. The refusal only comes at the start, where
  // the channels are looked at together.
  Configure(0);
  EXPECT_EQ(ZYN_StartDataAcquisition(m_cu, 1), -1);
  EXPECT_TRUE(Logged("No channel is enabled for the transfer of records to the host; set nof_records of a channel in "
                     "the data acquisition parameter set first."));
  // The outputs are valid pointers and the time-out is 0, so the negative result comes from the
  // absent run and the call cannot block.
  int channel = -1;
  void* buffer = nullptr;
  EXPECT_LT(ZYN_WaitForRecordBuffer(m_cu, 1, &channel, &buffer, 0, nullptr), 0) << "no run";
  // The same device then starts with one record per channel, which shows that the refused start
  // left no "already started" state behind.
  Configure(1);
  m_board->RunTriggeredRecords();
  ASSERT_EQ(ZYN_StartDataAcquisition(m_cu, 1), 0);
  EXPECT_EQ(ZYN_StopDataAcquisition(m_cu, 1), 0);
}

// Three triggers on a run of three records give one record per channel and trigger. Each is
// checked for its header, its samples and its size, then handed back before the next wait. The
// stop is followed by a trigger that must have no effect and by a second start.
TEST_P(Acquisition, SoftwareTriggersDeliverRampRecordsWithHeadersOnEveryChannel) {
  Configure(3);
  m_board->RunTriggeredRecords();
  ASSERT_EQ(ZYN_StartDataAcquisition(m_cu, 1), 0);
  // The second start must be refused without disturbing the first run, since the triggers and
  // records below still belong to that run. The same code, -4, answers a Set that is not allowed
  // while acquiring.
  EXPECT_EQ(ZYN_StartDataAcquisition(m_cu, 1), -4) << "already started";
  for (int k = 0; k < 3; ++k)
    ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 0);
  EXPECT_EQ(m_board->Triggers(), 3u);

  // Records of different channels may arrive interleaved in any way, so the expected number is
  // kept per channel. Only the order within one channel is checked.
  std::vector<uint32_t> next(m_channels, 0);
  for (int n = 0; n < 3 * m_channels; ++n) {
    int channel = -1;
    void* buffer = nullptr;
    ZYNDataReadoutStatus status{};
    ASSERT_EQ(ZYN_WaitForRecordBuffer(m_cu, 1, &channel, &buffer, -1, &status), 2 * kRecordLength);
    // These two checks have to be fatal and come before the count is touched, because the channel
    // is used as an index into next.
    ASSERT_GE(channel, 0);
    ASSERT_LT(channel, m_channels);
    auto* record = static_cast<ZYNGen4Record*>(buffer);
    ASSERT_NE(record->header, nullptr);
    const uint32_t k = next[channel]++;
    EXPECT_EQ(record->header->RecordNumber, k);
    EXPECT_EQ(record->header->Channel, channel);
    EXPECT_EQ(record->header->RecordLength, uint32_t(kRecordLength));
    // The simulated board spaces its triggers 1000 apart, so records 0, 1 and 2 carry the
    // timestamps 0, 1000 and 2000.
    EXPECT_EQ(record->header->Timestamp, 1000u * k);
    EXPECT_STREQ(record->header->SerialNumber, m_board->profile().serial_number.c_str());
    const auto* samples = static_cast<const int16_t*>(record->data);
    // A step of 51 looks at samples 0, 51, 102, 153, 204 and 255, so both the first and the last
    // sample of the record are among the six. With another record length the step must be chosen
    // again to reach the end.
    for (int64_t i = 0; i < kRecordLength; i += 51)
      ASSERT_EQ(samples[i], Gen4Board::RampSample(channel, k, uint64_t(i))) << "channel " << channel << " sample " << i;
    // Header and samples belong to the buffer, so everything is read before it goes back. After
    // the return the board may fill it with another record.
    EXPECT_EQ(ZYN_ReturnRecordBuffer(m_cu, 1, channel, buffer), 0);
  }
  ZYNAcquisitionStatus acquired;
  // The set has room for eight channels whatever the product has, and its size stays 64 bytes.
  // Entries past the product's channels must read 0 and not be left unfilled.
  EXPECT_EQ(ZYN_GetStatus(m_cu, 1, ZYN_STATUS_ID_ACQUISITION, &acquired), 64);
  for (int c = 0; c < 8; ++c)
    EXPECT_EQ(acquired.acquired_records[c], c < m_channels ? 3 : 0);

  // A normal stop is a success.
  EXPECT_EQ(ZYN_StopDataAcquisition(m_cu, 1), 0);
  // A trigger after the stop is still a successful call. Only the board's count, which stays at 3,
  // tells that it reached nothing.
  EXPECT_EQ(ZYN_SWTrig(m_cu, 1), 0);
  EXPECT_EQ(m_board->Triggers(), 3u) << "disarmed after the stop";
  // A second run starts again.
  ASSERT_EQ(ZYN_StartDataAcquisition(m_cu, 1), 0);
  EXPECT_EQ(ZYN_StopDataAcquisition(m_cu, 1), 0);
}

// The status word that each record's wait fills beside the record, at
// exactly its size.
TEST_P(Acquisition, TheRecordWaitsStatusHoldsItsSize) {
  Configure(4);
  m_board->RunTriggeredRecords();
  ASSERT_EQ(ZYN_StartDataAcquisition(m_cu, 1), 0) << ErrorLines();
  // The trigger is passed in as a callback, so a record is made when the contract check asks for
  // one and not beforehand. The run is configured for four records per channel to leave room for
  // it.
  ExpectBufferContract(
      m_cu, {RecordWaitStatusRow(2 * kRecordLength, [this] { ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 0); }, -1)},
      [this] { return ErrorLines(); });
  EXPECT_EQ(ZYN_StopDataAcquisition(m_cu, 1), 0);
}

// The periodic generator triggers the channels routed to it; a software
// trigger is only counted.
TEST_P(Acquisition, PeriodicEventsDeliverRecordsOnTheChannelsRoutedToThem) {
  Configure(2, ZYN_EVENT_SOURCE_PERIODIC);
  // Routing the channels to the periodic source is not enough on its own: the generator has a set
  // of its own, applied here with its default values before the start.
  ZYNEventSourcePeriodicParameters periodic;
  ASSERT_EQ(ZYN_InitializeParameters(m_cu, 1, ZYN_PARAMETER_ID_EVENT_SOURCE_PERIODIC, &periodic), int(sizeof periodic));
  ASSERT_EQ(ZYN_SetParameters(m_cu, 1, &periodic), int(sizeof periodic));
  m_board->RunTriggeredRecords();
  ASSERT_EQ(ZYN_StartDataAcquisition(m_cu, 1), 0);
  m_board->FirePeriodicEvents(2);
  EXPECT_EQ(m_board->Triggers(), 2u);
  // Two events on every channel give 2 * m_channels records, again numbered from 0 on each channel
  // and accepted in any interleaving of channels.
  std::vector<uint32_t> next(m_channels, 0);
  for (int n = 0; n < 2 * m_channels; ++n) {
    int channel = -1;
    void* buffer = nullptr;
    ZYNDataReadoutStatus status{};
    ASSERT_EQ(ZYN_WaitForRecordBuffer(m_cu, 1, &channel, &buffer, -1, &status), 2 * kRecordLength);
    ASSERT_GE(channel, 0);
    ASSERT_LT(channel, m_channels);
    auto* record = static_cast<ZYNGen4Record*>(buffer);
    const uint32_t k = next[channel]++;
    EXPECT_EQ(record->header->RecordNumber, k);
    // One sample is enough here. The expected ramp depends on the channel and the record number as
    // well as the sample index, so a record delivered under the wrong channel or number is likely
    // to show.
    EXPECT_EQ(static_cast<const int16_t*>(record->data)[7], Gen4Board::RampSample(channel, k, 7));
    EXPECT_EQ(ZYN_ReturnRecordBuffer(m_cu, 1, channel, buffer), 0);
  }
  EXPECT_EQ(ZYN_StopDataAcquisition(m_cu, 1), 0);
  m_board->FirePeriodicEvents(1);
  EXPECT_EQ(m_board->Triggers(), 2u) << "disarmed after the stop";
}

TEST_P(Acquisition, SetsThatMustNotChangeWhileAcquiringAreRefused) {
  Configure(1);
  m_board->RunTriggeredRecords();
  ASSERT_EQ(ZYN_StartDataAcquisition(m_cu, 1), 0);
  for (ZYNParameterId id : {ZYN_PARAMETER_ID_CLOCK_SYSTEM, ZYN_PARAMETER_ID_DATA_ACQUISITION,
                            ZYN_PARAMETER_ID_DATA_TRANSFER, ZYN_PARAMETER_ID_SAMPLE_SKIP}) {
    // One buffer serves sets of different types, so it is larger than any of them needs and
    // aligned for 8-byte members. Being static keeps 64 KiB off the stack.
    alignas(8) static unsigned char set[64 * 1024];
    // Each set goes back exactly as Get reported it. Its values are therefore ones the device
    // already holds, and the -4 comes from the running acquisition and not from a bad value.
    ASSERT_GT(ZYN_GetParameters(m_cu, 1, id, set), 0) << int(id);
    EXPECT_EQ(ZYN_SetParameters(m_cu, 1, set), -4) << int(id);
  }
  EXPECT_EQ(ZYN_StopDataAcquisition(m_cu, 1), 0);
}

TEST_P(Acquisition, AFailedStartLeavesNothingRunning) {
  Configure(1);
  m_board->RunTriggeredRecords();
  // The trigger control's registers fail after the transfer has started:
  // the arming steps under the device lock cannot complete.
  const uint32_t base = m_board->profile().trigger_control_base;
  // Covers three pages of 64 registers each, offsets 0x00 to 0xFC in steps of 4, so the start
  // fails whichever trigger control register it reads first. The same function lifts the failure
  // again when called with false.
  auto fail = [&](bool on) {
    for (int page = 0; page < 3; ++page)
      for (uint32_t offset = 0; offset < 0x100; offset += 4)
        m_board->board().FailReads(Gen4FirmwareBuilder::At(base, page, offset), on);
  };
  // Configure may have written to the dispatcher as well. Clearing the log here, before the
  // failing start, makes the search below see only the writes of that start.
  m_board->board().ClearWriteLog();
  fail(true);
  EXPECT_LT(ZYN_StartDataAcquisition(m_cu, 1), 0);
  fail(false);
  // A start that failed before touching the transfer would pass the remaining checks without
  // having anything to undo. Finding a write with bit 1 set at dispatcher offset 0x28 proves that
  // the transfer was running when the failure came.
  bool transfer_started = false;
  for (const auto& w : m_board->board().WriteLog())
    transfer_started |= w.first == m_board->firmware->DispatcherAddress(0, 0x28) && (w.second & 2);
  EXPECT_TRUE(transfer_started) << "the failure came after the transfer had started";
  int channel = -1;
  void* buffer = nullptr;
  EXPECT_EQ(ZYN_WaitForRecordBuffer(m_cu, 1, &channel, &buffer, 0, nullptr), -5) << "the transfer was stopped";
  // New transfer buffers may be set up, as nothing runs under them.
  ZYNDataTransferParameters t;
  ASSERT_EQ(ZYN_GetParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_TRANSFER, &t), int(sizeof t));
  EXPECT_EQ(ZYN_SetParameters(m_cu, 1, &t), int(sizeof t));
  EXPECT_EQ(ZYN_StopDataAcquisition(m_cu, 1), 0) << "a stop afterwards still succeeds";
  // A leftover running flag would answer -4 here. The trigger and the record that follow show that
  // the new run works from end to end, not just that the start returned 0.
  ASSERT_EQ(ZYN_StartDataAcquisition(m_cu, 1), 0) << "the flag stayed clear";
  ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 0);
  void* record = nullptr;
  EXPECT_EQ(ZYN_WaitForRecordBuffer(m_cu, 1, &channel, &record, -1, nullptr), 2 * kRecordLength);
  EXPECT_EQ(ZYN_ReturnRecordBuffer(m_cu, 1, channel, record), 0);
  EXPECT_EQ(ZYN_StopDataAcquisition(m_cu, 1), 0);
}

// Callers on several threads returning the same records at once: each
// record goes back once, the other returns are refused, and the buffers
// come back to the board for the next records.
TEST_P(Acquisition, RecordsReturnedByManyThreadsAtOnceGoBackOnce) {
  constexpr int kHeld = 3; // every transfer buffer of each channel
  // Six records per channel are taken in two halves of three. As a channel has only three transfer
  // buffers, the second half can arrive only if every buffer of the first half really went back to
  // the board.
  Configure(2 * kHeld);
  m_board->RunTriggeredRecords();
  ASSERT_EQ(ZYN_StartDataAcquisition(m_cu, 1), 0);
  std::vector<uint32_t> next(m_channels, 0);
  for (int half = 0; half < 2; ++half) {
    for (int k = 0; k < kHeld; ++k)
      ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 0);
    // All records of the half are collected before any is returned, so the four threads work on
    // one fixed list that none of them changes.
    std::vector<std::pair<int, void*>> held;
    for (int n = 0; n < kHeld * m_channels; ++n) {
      int channel = -1;
      void* buffer = nullptr;
      ASSERT_EQ(ZYN_WaitForRecordBuffer(m_cu, 1, &channel, &buffer, -1, nullptr), 2 * kRecordLength);
      ASSERT_EQ(static_cast<ZYNGen4Record*>(buffer)->header->RecordNumber, next[channel]++);
      held.emplace_back(channel, buffer);
    }
    std::atomic<int> accepted{0}, refused{0}, ready{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t)
      callers.emplace_back([&] {
        ready.fetch_add(1);
        // Each thread waits until all four have checked in, so that their returns overlap. Without
        // this the first thread could finish the list before the last one starts.
        WaitUntil([&] { return ready.load() >= 4; });
        for (const auto& h : held) {
          // All threads offer the same records in the same order. A result other than 0 or -1 is
          // counted in neither total, so it shows up as a sum that falls short.
          const int rc = ZYN_ReturnRecordBuffer(m_cu, 1, h.first, h.second);
          if (rc == 0)
            accepted.fetch_add(1);
          else if (rc == -1)
            refused.fetch_add(1);
        }
      });
    // The threads hold references to the list and the counters of this half, so they must be
    // joined before the totals are read and before those go out of scope.
    for (auto& c : callers)
      c.join();
    // Four threads make four offers per record, of which one is accepted and three are refused.
    // With two channels, for example, that is 6 accepted and 18 refused out of 24.
    EXPECT_EQ(accepted.load(), kHeld * m_channels) << "half " << half;
    EXPECT_EQ(refused.load(), 3 * kHeld * m_channels);
  }
  EXPECT_EQ(ZYN_StopDataAcquisition(m_cu, 1), 0);
}

TEST_P(Acquisition, EveryStatusSetReadsAlsoAsJson) {
  // Each row gives the exact byte size that GetStatus must return and one key that must occur in
  // the JSON text. The largest size, 584, also sets the size of the status buffer below.
  const struct {
    ZYNStatusId id;
    int size;
    const char* key;
  } sets[] = {{ZYN_STATUS_ID_OVERFLOW, 8, "overflow"},
              {ZYN_STATUS_ID_DRAM, 16, "fill_max"},
              {ZYN_STATUS_ID_ACQUISITION, 64, "acquired_records"},
              {ZYN_STATUS_ID_TEMPERATURE, 584, "nof_sensors"},
              {ZYN_STATUS_ID_CLOCK_SYSTEM, 24, "pll1_lock_detect"},
              {ZYN_STATUS_ID_TIMESTAMP_SYNCHRONIZATION, 8, "counter"},
              {ZYN_STATUS_ID_DAISY_CHAIN, 8, "rearm_error"}};
  for (const auto& s : sets) {
    alignas(8) unsigned char status[584];
    EXPECT_EQ(ZYN_GetStatus(m_cu, 1, s.id, status), s.size) << int(s.id);
    char text[8192];
    const int written = ZYN_GetStatusString(m_cu, 1, s.id, text, sizeof text, 1);
    ASSERT_GT(written, 0) << int(s.id);
    // The returned length counts the terminator, hence the 1 added to strlen.
    EXPECT_EQ(size_t(written), std::strlen(text) + 1);
    cJSON* tree = cJSON_Parse(text);
    ASSERT_NE(tree, nullptr) << text;
    EXPECT_NE(std::strstr(text, s.key), nullptr) << text;
    cJSON_Delete(tree);
  }
  const std::string path = PathOf("dram.json");
  EXPECT_GT(ZYN_GetStatusFilename(m_cu, 1, ZYN_STATUS_ID_DRAM, path.c_str(), 0), 0);
  std::ifstream in(path);
  std::stringstream file;
  file << in.rdbuf();
  EXPECT_NE(file.str().find("\"fill\""), std::string::npos) << file.str();
}

// The status text into a buffer of exactly its size (heap, so the address
// sanitizer sees a byte past it) and into one byte less, refused untouched.
TEST_P(Acquisition, StatusTextsKeepToTheStatedSize) {
  for (ZYNStatusId id : {ZYN_STATUS_ID_OVERFLOW, ZYN_STATUS_ID_DRAM, ZYN_STATUS_ID_ACQUISITION}) {
    SCOPED_TRACE(int(id));
    char text[8192];
    // The first call, into a roomy buffer, finds the length n including the terminator. The next
    // calls then offer exactly n bytes and n - 1 bytes. The check for more than 1 keeps the
    // shorter buffer from being empty.
    const int n = ZYN_GetStatusString(m_cu, 1, id, text, sizeof text, 0);
    ASSERT_GT(n, 1);
    std::unique_ptr<char[]> exact(new char[size_t(n)]);
    EXPECT_EQ(ZYN_GetStatusString(m_cu, 1, id, exact.get(), size_t(n), 0), n);
    EXPECT_STREQ(exact.get(), text);
    std::unique_ptr<char[]> short_one(new char[size_t(n) - 1]);
    std::memset(short_one.get(), 'x', size_t(n) - 1);
    EXPECT_EQ(ZYN_GetStatusString(m_cu, 1, id, short_one.get(), size_t(n) - 1, 0), -1);
    // The short buffer holds no terminator when it is untouched, so it is compared by length and
    // not as a C string.
    EXPECT_EQ(std::string(short_one.get(), size_t(n) - 1), std::string(size_t(n) - 1, 'x'));
  }
}

TEST_P(Acquisition, StatusRefusals) {
  alignas(8) unsigned char status[584];
  // The fill pattern makes a write visible: a refused call must leave the first byte at 0x5A.
  std::memset(status, 0x5A, sizeof status);
  for (int id : {0, 8}) {
    EXPECT_EQ(ZYN_GetStatus(m_cu, 1, ZYNStatusId(id), status), -1);
    EXPECT_EQ(status[0], 0x5A) << "nothing written";
  }
  EXPECT_EQ(ZYN_GetStatus(m_cu, 1, ZYN_STATUS_ID_DRAM, nullptr), -1);
  char small[4];
  EXPECT_LT(ZYN_GetStatusString(m_cu, 1, ZYN_STATUS_ID_CLOCK_SYSTEM, small, sizeof small, 0), 0);
  ZYNP2pStatus p2p;
  EXPECT_EQ(ZYN_WaitForP2pBuffers(m_cu, 1, nullptr, 0), -1);
  // The record wait takes -1 as a wait without limit, but this call refuses the same value even
  // with a valid status pointer.
  EXPECT_EQ(ZYN_WaitForP2pBuffers(m_cu, 1, &p2p, -1), -1);
  int* no_channel = nullptr;
  void* buffer = nullptr;
  EXPECT_EQ(ZYN_WaitForRecordBuffer(m_cu, 1, no_channel, &buffer, 0, nullptr), -1);
}

TEST_P(Acquisition, TemperatureReportsTheFirstSixteenSensorsWithTerminatedLabels) {
  m_board->mcu.sensors.clear();
  // Twenty temperature sensors are offered, more than the sixteen reported. Their labels are 32
  // equal letters, one character too long for the field with its terminator. Sensor 3 is all 'D',
  // and sensor 15 reads 20 + 15 = 35 degrees.
  for (uint32_t i = 0; i < 20; ++i)
    m_board->mcu.sensors.push_back({100 + i, std::string(32, char('A' + i)), "degC", 1, 20.0f + float(i), 0});
  m_board->mcu.sensors.push_back({200, "Supply", "V", 1, 3.3f, 0});
  ZYNTemperatureStatus t;
  ASSERT_EQ(ZYN_GetStatus(m_cu, 1, ZYN_STATUS_ID_TEMPERATURE, &t), 584);
  EXPECT_EQ(t.nof_sensors, 16);
  EXPECT_EQ(std::string(t.sensor[3].label), std::string(31, 'D')) << "cut to 31 characters and its terminator";
  EXPECT_FLOAT_EQ(t.sensor[15].value, 35.0f);
}

// A clock the chips cannot make (no VCO for 2000 MHz) fails after
// validation: the good set before it stays what the device reports and
// what the records' time unit is computed from.
TEST_P(Acquisition, AFailedClockSystemSetLeavesThePreviousSetInForce) {
  ZYNClockSystemParameters good;
  ASSERT_EQ(ZYN_GetParameters(m_cu, 1, ZYN_PARAMETER_ID_CLOCK_SYSTEM, &good), 56);
  good.sampling_frequency = 1250e6;
  ASSERT_EQ(ZYN_SetParameters(m_cu, 1, &good), 56);
  ZYNClockSystemParameters bad = good;
  bad.sampling_frequency = 2000e6;
  bad.low_jitter_mode_enabled = 0;
  // Validation accepts the set and returns its size, so the -9 of the Set arises while the clock
  // is being applied. That is the case in which the stored set could already have been replaced.
  ASSERT_EQ(ZYN_ValidateParameters(m_cu, 1, &bad), 56);
  EXPECT_EQ(ZYN_SetParameters(m_cu, 1, &bad), -9);

  ZYNClockSystemParameters current;
  ASSERT_EQ(ZYN_GetParameters(m_cu, 1, ZYN_PARAMETER_ID_CLOCK_SYSTEM, &current), 56);
  EXPECT_EQ(std::memcmp(&current, &good, sizeof good), 0) << current.sampling_frequency;
  ZYNConstantParameters constant;
  ASSERT_EQ(ZYN_GetParameters(m_cu, 1, ZYN_PARAMETER_ID_CONSTANT, &constant), 5112);
  // The constant set carries its own copy of the clock system set and a base sampling rate for
  // each channel. Both must still follow the good set, or they would disagree with what Get
  // reports.
  EXPECT_EQ(std::memcmp(&constant.clock_system, &good, sizeof good), 0);
  EXPECT_EQ(constant.channel[0].base_sampling_rate, 1250e6);

  Configure(1);
  m_board->RunTriggeredRecords();
  ASSERT_EQ(ZYN_StartDataAcquisition(m_cu, 1), 0);
  ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 0);
  // The time unit is the sampling period divided by this ratio. At 1250 MHz the period is 0.8 ns,
  // giving 50 ps with one ADC core (ratio 16) and 100 ps otherwise (ratio 8).
  const double ratio = constant.channel[0].nof_adc_cores == 1 ? 16 : 8;
  for (int n = 0; n < m_channels; ++n) {
    int channel = -1;
    void* buffer = nullptr;
    ASSERT_EQ(ZYN_WaitForRecordBuffer(m_cu, 1, &channel, &buffer, -1, nullptr), 2 * kRecordLength);
    auto* record = static_cast<ZYNGen4Record*>(buffer);
    ASSERT_NE(record->header, nullptr);
    EXPECT_FLOAT_EQ(record->header->TimeUnit, float(1.0 / 1250e6 / ratio)) << channel;
    EXPECT_EQ(ZYN_ReturnRecordBuffer(m_cu, 1, channel, buffer), 0);
  }
  EXPECT_EQ(ZYN_StopDataAcquisition(m_cu, 1), 0);
}

// A failed plan of the clock chip (no VCO, or no dividers) leaves nothing
// behind that keeps a good set from applying again.
TEST_P(Acquisition, AGoodClockSystemSetAppliesAgainAfterFailedOnes) {
  ZYNClockSystemParameters good;
  ASSERT_EQ(ZYN_GetParameters(m_cu, 1, ZYN_PARAMETER_ID_CLOCK_SYSTEM, &good), 56);
  // The good set is applied after each failure and not just once at the end, so a leftover of
  // either rate is caught on its own.
  for (double rate : {2000e6, 2499e6}) {
    SCOPED_TRACE(rate);
    ZYNClockSystemParameters bad = good;
    bad.sampling_frequency = rate;
    EXPECT_EQ(ZYN_SetParameters(m_cu, 1, &bad), -9);
    EXPECT_EQ(ZYN_SetParameters(m_cu, 1, &good), 56);
  }
}

// A port event-source set that fails in the trigger control keeps the
// threshold in force that was set before it.
TEST_P(Acquisition, AFailedPortEventSourceSetKeepsThePreviousThreshold) {
  const uint32_t base = m_board->profile().trigger_control_base;
  // Writes fail here as well as reads, so the Set cannot complete in the trigger control whether
  // it reads a register first or writes it directly.
  auto fail = [&](bool on) {
    for (int page = 0; page < 3; ++page)
      for (uint32_t offset = 0; offset < 0x100; offset += 4) {
        m_board->board().FailReads(Gen4FirmwareBuilder::At(base, page, offset), on);
        m_board->board().FailWrites(Gen4FirmwareBuilder::At(base, page, offset), on);
      }
  };
  for (ZYNParameterId id : {ZYN_PARAMETER_ID_EVENT_SOURCE_TRIG, ZYN_PARAMETER_ID_EVENT_SOURCE_SYNC}) {
    SCOPED_TRACE(id);
    ZYNEventSourcePortParameters good;
    ASSERT_EQ(ZYN_GetParameters(m_cu, 1, id, &good), int(sizeof good));
    good.pin[0].threshold = 0.3;
    ASSERT_EQ(ZYN_SetParameters(m_cu, 1, &good), int(sizeof good));
    // The set is read back so that the later comparison uses the threshold the device reports for
    // 0.3, which need not be exactly 0.3.
    ASSERT_EQ(ZYN_GetParameters(m_cu, 1, id, &good), int(sizeof good));
    ZYNEventSourcePortParameters bad = good;
    bad.pin[0].threshold = 0.6;
    bad.pin[0].reference_clock_synchronization_enabled = 1;
    fail(true);
    EXPECT_LT(ZYN_SetParameters(m_cu, 1, &bad), 0);
    // The registers must work again before the Get, so that it reports the threshold in force and
    // the next port starts from a working board.
    fail(false);
    ZYNEventSourcePortParameters current;
    ASSERT_EQ(ZYN_GetParameters(m_cu, 1, id, &current), int(sizeof current));
    EXPECT_DOUBLE_EQ(current.pin[0].threshold, good.pin[0].threshold);
  }
}

// Record sizes and counts that cannot be negative are refused before any
// buffer is set up (a negative record size divides a buffer size evenly).
TEST_P(Acquisition, NegativeTransferSizesAndCountsAreRefused) {
  Configure(1);
  ZYNDataTransferParameters before;
  ASSERT_EQ(ZYN_GetParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_TRANSFER, &before), int(sizeof before));
  struct Case {
    const char* what;
    void (*change)(ZYNDataTransferParametersChannel&);
  };
  // With a 512-byte buffer, a record size of -512 or -1 leaves no remainder, so a divisibility
  // check alone would let both through. For -2048 the remainder is 512. The cases cover both
  // outcomes, so the sign has to be checked by itself.
  const Case cases[] = {
      {"record size", [](ZYNDataTransferParametersChannel& c) { c.record_size = -c.record_buffer_size; }},
      {"record size below a buffer", [](ZYNDataTransferParametersChannel& c) { c.record_size = -1; }},
      {"record size beyond a buffer",
       [](ZYNDataTransferParametersChannel& c) { c.record_size = -4 * c.record_buffer_size; }},
      {"buffer count", [](ZYNDataTransferParametersChannel& c) { c.nof_buffers = -3; }},
      {"record buffer size", [](ZYNDataTransferParametersChannel& c) { c.record_buffer_size = -512; }},
      {"metadata buffer size", [](ZYNDataTransferParametersChannel& c) { c.metadata_buffer_size = -64; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZYNDataTransferParameters t;
    // Every case starts from a fresh, valid set, so the changed field is the only reason for a
    // refusal.
    ASSERT_NO_FATAL_FAILURE(InitializeTransfers(t, 2 * kRecordLength, 2 * kRecordLength));
    // The change goes to the last channel, so a check that stops after the first one would be
    // noticed.
    c.change(t.channel[m_channels - 1]);
    EXPECT_EQ(ZYN_ValidateParameters(m_cu, 1, &t), -1);
    EXPECT_EQ(ZYN_SetParameters(m_cu, 1, &t), -1);
    ZYNDataTransferParameters after;
    ASSERT_EQ(ZYN_GetParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_TRANSFER, &after), int(sizeof after));
    // The refused set must leave no trace: what the device reports is still, byte for byte, the
    // set read before the first case.
    EXPECT_EQ(std::memcmp(&after, &before, sizeof after), 0);
  }
  // The readout's counts and sizes: only -1 stands for "unbounded".
  struct ReadoutCase {
    const char* what;
    void (*change)(ZYNDataReadoutParametersChannel&);
  };
  const ReadoutCase readout_cases[] = {
      {"array size", [](ZYNDataReadoutParametersChannel& c) { c.nof_record_buffers_in_array = -2; }},
      {"buffer count", [](ZYNDataReadoutParametersChannel& c) { c.nof_record_buffers_max = -2; }},
      {"size maximum",
       [](ZYNDataReadoutParametersChannel& c) {
         c.nof_record_buffers_max = 4;
         c.record_buffer_size_max = -2;
       }},
      {"increment",
       [](ZYNDataReadoutParametersChannel& c) {
         // The count of 4 is valid, which leaves the increment as the only bad value. Unlike the
         // maxima, the increment has no "unbounded" meaning, so even -1 is refused.
         c.nof_record_buffers_max = 4;
         c.record_buffer_size_increment = -1;
       }},
  };
  for (const ReadoutCase& c : readout_cases) {
    SCOPED_TRACE(c.what);
    ZYNDataReadoutParameters r;
    ASSERT_EQ(ZYN_InitializeParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_READOUT, &r), int(sizeof r));
    c.change(r.channel[0]);
    EXPECT_EQ(ZYN_SetParameters(m_cu, 1, &r), -1);
  }
  // The acquisition's record length and count likewise.
  ZYNDataAcquisitionParameters a;
  ASSERT_EQ(ZYN_GetParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_ACQUISITION, &a), int(sizeof a));
  // The loop runs over pointers to the two members, and each pass copies the valid set again so
  // that only one field is wrong at a time. The value is -2 because -1 can have a meaning of its
  // own.
  for (int64_t ZYNDataAcquisitionParametersChannel::*field :
       {&ZYNDataAcquisitionParametersChannel::record_length, &ZYNDataAcquisitionParametersChannel::nof_records}) {
    ZYNDataAcquisitionParameters b = a;
    b.channel[0].*field = -2;
    EXPECT_EQ(ZYN_SetParameters(m_cu, 1, &b), -1);
  }
}

// Every test above runs once for each product. The product's name becomes the suffix of the test
// name, so Name must give distinct strings made of characters that GoogleTest allows in test
// names.
INSTANTIATE_TEST_SUITE_P(Products, Acquisition, ::testing::Values(Product::kZyn43, Product::kZyn47),
                         [](const ::testing::TestParamInfo<Product>& info) { return std::string(Name(info.param)); });

} // namespace
