// The ZYN6 daisy chain through the exported functions: the trigger
// module's chain registers, the pretrigger each chain position needs from
// the measured 10 MHz reference, and the common time base computed from a
// channel's records, read from the DRAM or from the SD-card backup.
#include "Zyn6Test.h"

#include "ZYNApi.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace zyntest;

namespace {

// The tests read this register by bit field: 1 and 2 for enable and mode, 3 for the alternative
// source flag, 4 for the output state, 6 to 8 for the output setup, 9 to 12 for the level
// trigger's channel and 13 to 16 for the source code. The calls share the word, so each check
// shifts and masks its own field.
constexpr uint32_t kDaisy = zyn6board::kDataTrig + 0x68;
constexpr uint32_t kDaisyPulse = zyn6board::kDataTrig + 0x78;
constexpr uint32_t kSyncOut = zyn6board::kDataTrig + 0x64;
// The low byte counts the high ticks and the next byte the low ticks, 4 ns each. 13 high and 12
// low are stored as 13 + 12 x 256 = 3085.
constexpr uint32_t kReferencePeriod = zyn6board::kAdcInterface + 0x60;
// OpenBoard(true) adds a module at this base, and with it the backup call is accepted. Without it
// the call is refused as unsupported by the firmware.
constexpr uint32_t kMultiPortReader = 0x030D0000;
// The interpolation tests use this source because it makes the library look for the level crossing
// in the samples. Source 2 in OtherSourcesKeepTheHeadersTiming leaves the header's timing as it
// is.
constexpr unsigned kLevelSource = 3;
constexpr unsigned kRising = 1, kFalling = 0;

// One record as the readout hands it over.
struct ChainRecord {
  // Timestamps and record starts are in units of 25 ps, so at 1 GS/s one sample is 40 units. A
  // negative record start means that the first sample lies before the trigger: -40 is one sample
  // of pretrigger.
  uint64_t timestamp;
  int64_t record_start;
  uint16_t offset; // reference ticks, the header's general-purpose field
  uint16_t fine;   // quarter samples, the timestamp-synchronisation field
  std::vector<int16_t> samples;
};

// The records a readout returns; the readout itself is the multi-record
// readout's, so the device here serves the records the test chooses and
// keeps what it was asked for.
class Zyn6ChainProbe : public Zyn6Probe {
public:
  using Zyn6Probe::Zyn6Probe;
  // Here target_size counts samples, so it goes to Serve unchanged. The call is counted even if
  // Serve then refuses it, which lets a test tell a refusal before the readout from a failed
  // readout.
  int GetDataWH(void** targets, void* headers, unsigned int target_size, unsigned char bytes_per_sample,
                unsigned int start_record, unsigned int nof_records, unsigned char channel_mask,
                unsigned int start_sample, unsigned int nof_samples, unsigned char) override {
    ++dram_reads;
    return Serve(targets, headers, target_size, bytes_per_sample, start_record, nof_records, channel_mask, start_sample,
                 nof_samples);
  }
  int SDCardBackupGetData(void** targets, void* headers, unsigned int target_size, unsigned char bytes_per_sample,
                          unsigned int start_record, unsigned int nof_records, unsigned char channel_mask,
                          unsigned int start_sample, unsigned int nof_samples) override {
    ++card_reads;
    // The backup's target size counts bytes.
    return Serve(targets, headers, target_size / 2, bytes_per_sample, start_record, nof_records, channel_mask,
                 start_sample, nof_samples);
  }

  // Filled by the test before the call under test. The index in this vector is the record number
  // that start_record addresses.
  std::vector<ChainRecord> records;
  bool fail = false;
  int dram_reads = 0, card_reads = 0;
  unsigned asked_start = 0, asked_mask = 0, asked_size = 0;

private:
  // Both readouts end here, with target_size in samples. The arguments are stored before they are
  // checked, so asked_* describes a refused request too. On refusal it returns 0 and writes
  // neither samples nor headers.
  int Serve(void** targets, void* headers, unsigned int target_size, unsigned char bytes_per_sample,
            unsigned int start_record, unsigned int nof_records, unsigned char channel_mask, unsigned int start_sample,
            unsigned int nof_samples) {
    asked_start = start_record;
    asked_mask = channel_mask;
    asked_size = target_size;
    // Both sums are widened to 64 bits first. In 32 bits, 0x10000 records of 0x10000 samples would
    // multiply to 0 and pass as fitting any buffer.
    if (fail || bytes_per_sample != 2 || start_sample != 0 || uint64_t(start_record) + nof_records > records.size() ||
        uint64_t(nof_records) * nof_samples > target_size)
      return 0;
    for (unsigned c = 0; c < kMaxChannels; ++c) {
      if (!(channel_mask >> c & 1))
        continue;
      auto* data = static_cast<int16_t*>(targets[c]);
      // The headers are indexed by record and not by channel, so this fits requests with one
      // channel in the mask, which is what Information makes.
      auto* h = static_cast<ZYNRecordHeader*>(headers);
      for (unsigned r = 0; r < nof_records; ++r) {
        const ChainRecord& record = records[start_record + r];
        // A record shorter than nof_samples fills just its own part; the rest of that record's
        // slot in the buffer keeps what was there.
        for (unsigned s = 0; s < nof_samples && s < record.samples.size(); ++s)
          data[uint64_t(r) * nof_samples + s] = record.samples[s];
        h[r].Channel = uint8_t(c);
        h[r].Timestamp = record.timestamp;
        h[r].RecordStart = record.record_start;
        h[r].GeneralPurposeStart = record.offset;
        h[r].TimestampSyncCounter = record.fine;
      }
    }
    return 1;
  }
};

// Per-record output arrays for a chain of boards.
struct Output {
  // Everything starts at -7, a value none of the tests expects as a result, so an entry still at
  // -7 was not written. The info entries point into the inner vectors of starts and ext. Resizing
  // one of those, or using a copy of an Output after its source is gone, would leave the pointers
  // dangling.
  Output(unsigned records, unsigned boards)
      : starts(records, std::vector<int64_t>(boards, -7)), ext(records, std::vector<double>(boards, -7)),
        info(records) {
    for (unsigned r = 0; r < records; ++r)
      info[r] = {-7, starts[r].data(), ext[r].data()};
  }
  std::vector<std::vector<int64_t>> starts;
  std::vector<std::vector<double>> ext;
  std::vector<ZYNDaisyChainTriggerInformation> info;
};

// Each test opens a board whose device is a Zyn6ChainProbe, gives it records, and calls the
// exported functions through the control unit. Register traffic goes to the fake board, while
// sample readouts are answered from the probe's records.
class Zyn6DaisyChain : public Zyn6Open {
protected:
  void SetUp() override {
    Zyn6Open::SetUp();
    // Installed before OpenBoard looks for devices, since the class is chosen when the device is
    // created. Another product id or a null transport yields no device.
    zyn::SetDeviceClassHook([](unsigned int product_id, HWIF* transport) -> ZYN* {
      return product_id == ZYN6::kProductId && transport ? new Zyn6ChainProbe(transport) : nullptr;
    });
  }
  // One gigasample per channel, so a sample is 40 time units; the
  // reference measured as 13 high and 12 low ticks of 4 ns (100 ns).
  void OpenBoard(bool card_reader = false) {
    Zyn6Variant v;
    v.subchannel_factor = 1;
    Gen7BoardProfile profile = profiles::Zyn6Board(v);
    // The module list has to be complete before FindZyn6 uses the profile; a module pushed
    // afterwards would not be part of the board that is opened.
    if (card_reader)
      profile.board.modules.push_back({kMultiPortReader, 36, 0});
    ASSERT_EQ(FindZyn6(profile, v), 1) << ErrorLines();
    // The cast gives null if the hook did not create the device, so the assertion after it also
    // proves that the probe is in use.
    m_device = dynamic_cast<Zyn6ChainProbe*>(static_cast<ZYN*>(ZYNControlUnit_GetZYN(m_cu, 1)));
    ASSERT_NE(m_device, nullptr);
    SetReference(13, 12);
  }
  // Callable again after opening, because the library reads the register during the calls that
  // need it.
  void SetReference(unsigned high, unsigned low) { m_board->board().Poke(kReferencePeriod, high | low << 8); }
  uint32_t Peek(uint32_t address) { return m_board->board().Peek(address); }
  // The number of boards comes from the vector, but the library is not told the size of out. It
  // must hold at least as many records as requested and as many boards as the list has.
  int Information(unsigned source, unsigned edge, int level, unsigned start, unsigned records, unsigned length,
                  std::vector<ZYNDaisyChainDeviceInformation>& boards, Output& out, unsigned channel = 1) {
    return ZYN_DaisyChainGetTriggerInformation(m_cu, 1, source, edge, level, channel, start, records, length,
                                               boards.data(), unsigned(boards.size()), out.info.data());
  }
  Zyn6ChainProbe* m_device = nullptr;
};

// Each call is followed by a look at the bits it should have changed, so a field written at the
// wrong position shows at the call that wrote it.
TEST_F(Zyn6DaisyChain, ChainOperationsReachTheTriggerModule) {
  OpenBoard();
  ASSERT_EQ(ZYN_DaisyChainSetMode(m_cu, 1, 1), 1) << ErrorLines();
  ASSERT_EQ(ZYN_DaisyChainEnable(m_cu, 1, 7), 1);
  EXPECT_TRUE(Logged("DaisyChainEnable(7) -> 1\n"));
  EXPECT_EQ(Peek(kDaisy) >> 1 & 3, 3u) << "enabled, mode 1";
  // The second output flag is always set: its bit (7, set when the flag is 0) stays clear.
  ASSERT_EQ(ZYN_DaisyChainSetupOutput(m_cu, 1, 0, 1, 16), 1) << ErrorLines();
  // The value 5 is bits 6 and 8 set with bit 7 clear. The next setup swaps both flags from 0, 1 to
  // 1, 0 and clears bits 6 and 8, so one of the two bits stores its argument inverted.
  EXPECT_EQ(Peek(kDaisy) >> 6 & 7, 5u);
  // The pulse length of 16 passed above is stored as 2.
  EXPECT_EQ(Peek(kDaisyPulse), 2u);
  ASSERT_EQ(ZYN_DaisyChainSetupOutput(m_cu, 1, 1, 0, 8), 1);
  EXPECT_EQ(Peek(kDaisy) >> 6 & 7, 0u);
  // An argument of 2 must still switch the output on. Masking it with 1 would give 0 and leave it
  // off.
  ASSERT_EQ(ZYN_DaisyChainEnableOutput(m_cu, 1, 2), 1);
  EXPECT_EQ(Peek(kSyncOut) >> 1 & 1, 1u);
  ASSERT_EQ(ZYN_DaisyChainSetOutputState(m_cu, 1, 1), 1);
  EXPECT_EQ(Peek(kDaisy) >> 4 & 1, 1u);
  ASSERT_EQ(ZYN_DaisyChainSetupLevelTrigger(m_cu, 1, 3, 640, 0, kRising), 1);
  // Channels count from 1 in the call and from 0 in the register, so channel 3 is stored as 2.
  EXPECT_EQ(Peek(kDaisy) >> 9 & 0xF, 2u);
  EXPECT_EQ(ZYN_DaisyChainSetupLevelTrigger(m_cu, 1, 5, 0, 0, kRising), 0) << "a four-channel board";
  m_board->board().Poke(zyn6board::kDataTrig + 0x7C, 0x3);
  unsigned status = 0, state = 0;
  ASSERT_EQ(ZYN_DaisyChainGetStatus(m_cu, 1, &status), 1);
  ASSERT_EQ(ZYN_DaisyChainGetInputState(m_cu, 1, &state), 1);
  EXPECT_EQ(status, 3u);
  EXPECT_EQ(state, 1u);
  EXPECT_EQ(ZYN_DaisyChainReset(m_cu, 1), 1);
}

TEST_F(Zyn6DaisyChain, MasterTriggerSourcesTakeTheirAlternativeCode) {
  OpenBoard();
  // Modes 1 and 3 share code 0, and bit 3 alone tells them apart. This is why both the code and
  // the alternative flag are checked for each mode.
  const struct {
    unsigned mode, code;
    bool alternative;
  } cases[] = {{1, 0, true},  {2, 1, true},  {4, 3, true},  {6, 2, true}, {9, 4, true},
               {12, 5, true}, {16, 7, true}, {19, 6, true}, {3, 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    // Start from the other state so every write shows.
    m_board->board().Poke(kDaisy, c.alternative ? 0xFu << 13 : 1u << 3 | 0xFu << 13);
    ASSERT_EQ(ZYN_DaisyChainSetTriggerSource(m_cu, 1, c.mode), 1) << ErrorLines();
    EXPECT_EQ(Peek(kDaisy) >> 13 & 0xF, c.code);
    EXPECT_EQ(Peek(kDaisy) >> 3 & 1, c.alternative ? 1u : 0u);
  }
  // Mode 5 has no code for the chain, and its refusal must come before the write: the register
  // still holds what mode 3, the last case, left in it.
  const uint32_t before = Peek(kDaisy);
  EXPECT_EQ(ZYN_DaisyChainSetTriggerSource(m_cu, 1, 5), 0);
  EXPECT_TRUE(Logged("Unknown trigger source (5) selected for daisy chain master source.\n"));
  EXPECT_EQ(Peek(kDaisy), before);
}

// The need is rate x (12 + 25 x position) / 250 000 000, where 25 is the reference period in 4 ns
// ticks. Position 0 is a case of its own: the formula would give 48 samples at 1 GS/s, but the
// master needs 0.
TEST_F(Zyn6DaisyChain, PretriggerCoversTheChainPositionsReferencePeriods) {
  OpenBoard();
  const struct {
    int position;
    // The rates go up to 4 x 10^10, which takes a 64-bit long.
    long rate;
    int result, samples;
    const char* message;
  } cases[] = {
      {0, 1000000000, 1, 0, nullptr},
      {0, 2500000000, 1, 0, nullptr},
      // 10^9 x (12 + 2 x 25) / 250 000 000
      {2, 1000000000, 1, 248, nullptr},
      {1, 1600000000, 1, 236, nullptr}, // 236.8 truncated
      // 25 x (10^9 + 1) is off the reference grid.
      {2, 1000000001, 0, -1, "Invalid sample rate 1000000001\n"},
      {1, 0, 0, -1, "Invalid sample rate 0.\n"},
      {1, -1000000000, 0, -1, "Invalid sample rate -1000000000\n"},
      {-1, 1000000000, 0, -1, "Invalid daisy chain position -1.\n"},
      // 2^31 - 1 hops at 40 GS/s is far past an int.
      {2147483647, 40000000000, 0, -1, "exceeds 2147483647 samples.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    // Reset for each case, so a refused call is also shown to leave the caller's variable at -1.
    int samples = -1;
    EXPECT_EQ(ZYN_DaisyChainGetNofPretriggerSamples(m_cu, 1, c.position, c.rate, &samples), c.result);
    EXPECT_EQ(samples, c.samples);
    if (c.message) {
      EXPECT_TRUE(Logged(c.message)) << DeviceLog();
    }
  }
  EXPECT_TRUE(Logged("DaisyChainGetNofPretriggerSamples(2, 1000000000, 248) -> 1.\n"));
  EXPECT_EQ(ZYN_DaisyChainGetNofPretriggerSamples(m_cu, 1, 1, 1000000000, nullptr), 0);
  EXPECT_TRUE(Logged("Invalid reference to memory.\n"));

  // The same call worked before with this register readable. Its failure now shows that the period
  // is read on each call and not kept from an earlier one.
  m_board->board().FailReads(kReferencePeriod);
  int samples = -1;
  EXPECT_EQ(ZYN_DaisyChainGetNofPretriggerSamples(m_cu, 1, 1, 1000000000, &samples), 0);
  EXPECT_TRUE(Logged("Failed to read out reference clock period.\n"));
  EXPECT_EQ(samples, -1);
}

// With the crossing between samples i - 1 and i, f is the part of that interval from the crossing
// to sample i. The correction is x = f x 40 - (i x 40 + record start). Its whole part is taken
// from the timestamp and added to the record start, and the fraction goes to the extended
// precision.
TEST_F(Zyn6DaisyChain, LevelCrossingCorrectsTheMastersTimestampAndRecordStart) {
  OpenBoard();
  // The trigger lies one sample (40 units) after the record start, between samples 0 and 1.
  m_device->records = {
      {1000, -40, 0, 0, {100, 300, 0, 0}}, // crossing halfway: x = 0.5 x 40 - 0 = 20
      {2000, -40, 0, 0, {100, 300, 0, 0}}, // level 201 below: f = 0.495, x = 19.8
      {3000, -60, 0, 0, {0, 100, 300, 0}}, // level 201 too: i = 2, x = 19.8 - (80 - 60) = -0.2
  };
  std::vector<ZYNDaisyChainDeviceInformation> boards = {{1000000000, 0, 0, 0}};
  Output out(3, 1);
  ASSERT_EQ(Information(kLevelSource, kRising, 200, 0, 1, 4, boards, out), 1) << ErrorLines();
  EXPECT_EQ(out.info[0].timestamp, 1000 - 20);
  EXPECT_EQ(out.starts[0][0], -40 + 20);
  EXPECT_DOUBLE_EQ(out.ext[0][0], 0.0);
  EXPECT_EQ(m_device->asked_mask, 1u);
  // One record of four samples: the size passed to the DRAM readout is in samples, not in bytes.
  EXPECT_EQ(m_device->asked_size, 4u);

  // Reading starts at record 1 but the output starts at 0, so out.info[0] now describes records[1]
  // and replaces the result of the first call. The record number in the log line checked below
  // counts from the output's start as well.
  ASSERT_EQ(Information(kLevelSource, kRising, 201, 1, 2, 4, boards, out), 1) << ErrorLines();
  EXPECT_EQ(m_device->asked_start, 1u);
  EXPECT_EQ(out.info[0].timestamp, 2000 - 19);
  EXPECT_EQ(out.starts[0][0], -40 + 19);
  // 19.8 - 19 has no exact binary value, hence the tolerance.
  EXPECT_NEAR(out.ext[0][0], 0.8, 1e-9);
  EXPECT_EQ(out.info[1].timestamp, 3000);
  EXPECT_EQ(out.starts[1][0], -60) << "truncated toward zero";
  EXPECT_NEAR(out.ext[1][0], -0.2, 1e-9);
  EXPECT_TRUE(Logged("Timing information for record 0: offset 0, samples: 0, interp: 19, ext 0.80 .\n"));

  // Falling through the same level from above.
  m_device->records[0].samples = {300, 100, 0, 0};
  // From 300 down to 100 the level 200 is again halfway, so the falling edge gives the same 20
  // units as the rising one.
  ASSERT_EQ(Information(kLevelSource, kFalling, 200, 0, 1, 4, boards, out), 1) << ErrorLines();
  EXPECT_EQ(out.info[0].timestamp, 1000 - 20);
}

TEST_F(Zyn6DaisyChain, OtherSourcesKeepTheHeadersTiming) {
  OpenBoard();
  // A record start of 0 has no pretrigger to interpolate in.
  m_device->records = {{5000, 0, 0, 0, {100, 300}}};
  std::vector<ZYNDaisyChainDeviceInformation> boards = {{1000000000, 0, 0, 0}};
  Output out(1, 1);
  // Success is itself the proof that no interpolation took place: with the level source and a
  // matching rate, a record start of 0 is refused, as the "no pretrigger" case of
  // RefusalsNameTheirCause shows.
  ASSERT_EQ(Information(2, kRising, 200, 0, 1, 2, boards, out), 1) << ErrorLines();
  EXPECT_EQ(out.info[0].timestamp, 5000);
  EXPECT_EQ(out.starts[0][0], 0);
  EXPECT_DOUBLE_EQ(out.ext[0][0], 0.0);
  // A master at another rate than the board's own skips it too.
  boards[0].sample_rate = 500000000;
  ASSERT_EQ(Information(kLevelSource, kRising, 200, 0, 1, 2, boards, out), 1) << ErrorLines();
  EXPECT_EQ(out.info[0].timestamp, 5000);
}

// Slaves, each relative to the master's trigger:
// (sample_offset - excess) x P - base + 40 D - floor(rate D / 10^9) x P + interp,
// D = 100 position + 52 ns, base = reference ticks x 160 + fine x P / 4.
TEST_F(Zyn6DaisyChain, SlaveRecordStartsFollowTheirPositionAndRate) {
  OpenBoard();
  m_device->records = {
      {1000, -40, 5, 3, {100, 300}},  // offset 5 < H: (5 + 12) x 160 + 30 = 2750, interp 20
      {2000, -40, 20, 1, {100, 300}}, // offset 20 >= H: (20 - 13) x 160 + 10 = 1130, interp 20
  };
  // The fields are sample rate, chain position, pretrigger samples and sample offset. Excess is
  // the pretrigger set beyond the minimum, such as 240 - 236 = 4, and shifts the record start back
  // by that many samples.
  std::vector<ZYNDaisyChainDeviceInformation> boards = {
      {1000000000, 0, 0, 0},
      // Position 1 at 1.6 GS/s needs 236: excess 4; P = 25, D = 152, 243 whole samples.
      {1600000000, 1, 240, 3},
      // Position 2 at 1 GS/s needs 248: excess 2; P = 40, D = 252, 252 whole samples.
      {1000000000, 2, 250, 0},
  };
  Output out(2, 3);
  ASSERT_EQ(Information(kLevelSource, kRising, 200, 0, 2, 2, boards, out), 1) << ErrorLines();
  EXPECT_EQ(out.starts[0][0], -20);
  // This comes to -25 - 2750 + 5 + 20 = -2750. The 5 is what remains of the 152 ns delay: 6080
  // units less 243 whole samples of 25.
  EXPECT_EQ(out.starts[0][1], (3 - 4) * 25 - 2750 + 6080 - 243 * 25 + 20);
  // At 1 GS/s the 252 ns delay is exactly 252 samples, so nothing remains of it and the result is
  // -80 - 2750 + 20 = -2810.
  EXPECT_EQ(out.starts[0][2], (0 - 2) * 40 - 2750 + 10080 - 252 * 40 + 20);
  EXPECT_EQ(out.starts[1][1], (3 - 4) * 25 - 1130 + 6080 - 243 * 25 + 20);
  EXPECT_EQ(out.starts[1][2], (0 - 2) * 40 - 1130 + 10080 - 252 * 40 + 20);
  for (unsigned r = 0; r < 2; ++r)
    for (unsigned d = 0; d < 3; ++d)
      EXPECT_DOUBLE_EQ(out.ext[r][d], 0.0) << r << " " << d;
  EXPECT_TRUE(Logged("Timing information for record 1: offset 20, samples: 10, interp: 20, ext 0.00 .\n"));

  // A slave rate off the 25-ps grid spoils its own entries only; the next
  // records are still computed.
  boards.insert(boards.begin() + 1, ZYNDaisyChainDeviceInformation{3000000000, 1, 444, 0});
  Output partial(2, 4);
  EXPECT_EQ(Information(kLevelSource, kRising, 200, 0, 2, 2, boards, partial), 0);
  EXPECT_EQ(Count("Slave device 1 has unsupported sample rate 3000000000.\n"), 2u);
  for (unsigned r = 0; r < 2; ++r) {
    EXPECT_EQ(partial.starts[r][0], -20) << r;
    // Index 2 is now the 1.6 GS/s slave, moved back by the insertion. The remaining slaves of a
    // record are skipped after the failing one, while the master's entry was already written.
    EXPECT_EQ(partial.starts[r][2], -7) << "not reached";
  }
  EXPECT_EQ(partial.info[1].timestamp, 2000 - 20);

  // A sample offset whose product leaves 64 bits is refused, not wrapped.
  boards.erase(boards.begin() + 1);
  // The 1.6 GS/s slave is at index 1 again. Half of the 64-bit maximum times 25 units per sample
  // does not fit in 64 bits.
  boards[1].sample_offset = INT64_MAX / 2;
  EXPECT_EQ(Information(kLevelSource, kRising, 200, 0, 1, 2, boards, out), 0);
  EXPECT_TRUE(Logged("Slave device 1 has a record start out of range for record 0.\n"));
}

TEST_F(Zyn6DaisyChain, RefusalsNameTheirCause) {
  OpenBoard();
  // Each record leads the interpolation to another end. The first is usable, the second starts at
  // the trigger, the third has its trigger at sample 2 of 2, and the fourth stays above level 200
  // and so has no edge.
  m_device->records = {{1000, -40, 0, 0, {100, 300}},
                       {1000, 0, 0, 0, {100, 300}},
                       {1000, -80, 0, 0, {100, 300}},
                       {1000, -40, 0, 0, {300, 300}}};
  using Boards = std::vector<ZYNDaisyChainDeviceInformation>;
  const Boards master = {{1000000000, 0, 0, 0}};
  // Apart from "no boards", a case is described by its arguments alone. Each one must return 0 and
  // log the messages listed for it.
  const struct {
    const char* name;
    Boards boards;
    unsigned channel, start, records, length;
    int level;
    std::vector<const char*> messages;
  } cases[] = {
      {"channel", master, 5, 0, 1, 2, 200, {"Invalid target channel 5.\n"}},
      {"channel 0", master, 0, 0, 1, 2, 200, {"Invalid target channel 0.\n"}},
      {"level", master, 1, 0, 1, 2, 32768, {"Trigger level (32768) out of range [-32768, 32767]\n."}},
      {"no boards", master, 1, 0, 1, 2, 200, {"The number of devices must be a non-zero value.\n"}},
      {"no records", master, 1, 0, 0, 2, 200, {"The number of records must be a non-zero value.\n"}},
      {"no master", {{1000000000, 1, 200, 0}}, 1, 0, 1, 2, 200, {"Master device sample rate not found.\n"}},
      // A period below one time unit would be 0, and the interpolation divides by it.
      {"fast master",
       {{50000000000, 0, 0, 0}},
       1,
       0,
       1,
       2,
       200,
       {"Master device has unsupported sample rate 50000000000.\n"}},
      {"master rate 0",
       {{0, 0, 0, 0}},
       1,
       0,
       1,
       2,
       200,
       {"Invalid sample rate 0.\n", "Failed to retrieve number of additional pretrigger samples.\n"}},
      {"off grid",
       {{1000000000, 0, 0, 0}, {1000000001, 2, 300, 0}},
       1,
       0,
       1,
       2,
       200,
       {"Invalid sample rate 1000000001\n", "Failed to retrieve number of additional pretrigger samples.\n"}},
      {"short pretrigger",
       {{1000000000, 0, 0, 0}, {1000000000, 2, 247, 0}},
       1,
       0,
       1,
       2,
       200,
       {"Device 1 in daisy chain position 2 is not set up with the minimum required pretrigger samples 248. Make sure "
        "to adjust the device's pretrigger by adding the value returned by DaisyChainGetNofPretriggerSamples().\n"}},
      {"no pretrigger",
       master,
       1,
       1,
       1,
       2,
       200,
       {"The trigger occurrs outside of the record, before the first data sample (0). A non-zero pretrigger is "
        "required.\n",
        "Trigger interpolation failed for record 0.\n"}},
      {"late trigger",
       master,
       1,
       2,
       1,
       2,
       200,
       {"The trigger occurrs outside of the record, after the last data sample (2 >= 2).\n"}},
      {"no edge", master, 1, 3, 1, 2, 200, {"Failed to detect a valid edge with trigger level 200.\n"}},
      // 2^16 records of 2^16 samples: 8 GiB, sized in 64 bits and refused before any allocation.
      {"too large", master, 1, 0, 0x10000, 0x10000, 200, {"exceed the digitizer memory area.\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Boards boards = c.boards;
    // At least one record and one board are allocated, so that a count of 0 is refused for the
    // count and not for a null pointer. The huge case gets one record's arrays, which its 65536
    // info entries then share, so every entry holds valid pointers at little memory cost.
    Output out(c.records > 4 ? 1 : std::max(c.records, 1u), std::max<size_t>(boards.size(), 1));
    if (c.records > 4)
      out.info.resize(c.records, out.info[0]);
    // The "no boards" case keeps a valid boards pointer and passes a count of 0, which isolates
    // the check of the count.
    const unsigned nof_boards = std::strcmp(c.name, "no boards") == 0 ? 0 : unsigned(boards.size());
    EXPECT_EQ(ZYN_DaisyChainGetTriggerInformation(m_cu, 1, kLevelSource, kRising, c.level, c.channel, c.start,
                                                  c.records, c.length, boards.data(), nof_boards, out.info.data()),
              0);
    for (const char* message : c.messages)
      EXPECT_TRUE(Logged(message)) << message << "\n" << ErrorLines();
  }
  // The three are "no pretrigger", "late trigger" and "no edge". Each of the other cases must be
  // refused before data is read. The check stands before the calls below because the forced
  // readout failure adds another read.
  EXPECT_EQ(m_device->dram_reads, 3) << "only the interpolation cases got to the readout";

  std::vector<ZYNDaisyChainDeviceInformation> boards = master;
  Output out(1, 1);
  EXPECT_EQ(
      ZYN_DaisyChainGetTriggerInformation(m_cu, 1, kLevelSource, kRising, 200, 1, 0, 1, 2, nullptr, 1, out.info.data()),
      0);
  // The first null was the board list; this one sits inside an output entry. The count of 2 covers
  // the whole test, so it also shows that no case of the table was refused for a null pointer.
  out.info[0].extended_precision = nullptr;
  EXPECT_EQ(Information(kLevelSource, kRising, 200, 0, 1, 2, boards, out), 0);
  EXPECT_EQ(Count("Invalid reference to memory.\n"), 2u);

  m_device->fail = true;
  // A new Output is needed because the entry in out has lost its extended precision pointer and
  // would be refused for that first.
  Output fresh(1, 1);
  EXPECT_EQ(Information(kLevelSource, kRising, 200, 0, 1, 2, boards, fresh), 0);
  EXPECT_TRUE(Logged("Failed to retrieve data.\n"));
  // Cleared so that the next failure can come only from the reference register.
  m_device->fail = false;

  m_board->board().FailReads(kReferencePeriod);
  EXPECT_EQ(Information(kLevelSource, kRising, 200, 0, 1, 2, boards, fresh), 0);
  EXPECT_TRUE(Logged("Failed to read out reference clock period.\n"));
  EXPECT_EQ(fresh.info[0].timestamp, -7) << "nothing computed";
}

// Level 201 gives a correction of 19.8 units, so the extended precision compared below is not just
// zero against zero.
TEST_F(Zyn6DaisyChain, TheSDCardBackupGivesTheSameInformation) {
  OpenBoard(true);
  m_device->records = {{1000, -40, 5, 3, {100, 300}}, {2000, -40, 20, 1, {100, 300}}};
  std::vector<ZYNDaisyChainDeviceInformation> boards = {{1000000000, 0, 0, 0}, {1600000000, 1, 240, 3}};
  Output dram(2, 2), card(2, 2);
  ASSERT_EQ(Information(kLevelSource, kRising, 201, 0, 2, 2, boards, dram), 1) << ErrorLines();
  // Unlike the DRAM call, this one takes no start record. The library must pass the buffer size in
  // bytes here, 8 for two records of two samples; a size of 4 would be halved to 2 in the probe
  // and refused.
  ASSERT_EQ(ZYN_SDCardBackupDaisyChainGetTriggerInformation(m_cu, 1, kLevelSource, kRising, 201, 1, 2, 2, boards.data(),
                                                            2, card.info.data()),
            1)
      << ErrorLines();
  EXPECT_EQ(m_device->card_reads, 1);
  EXPECT_EQ(m_device->asked_start, 0u) << "the backup starts at its first record";
  for (unsigned r = 0; r < 2; ++r) {
    EXPECT_EQ(card.info[r].timestamp, dram.info[r].timestamp);
    EXPECT_EQ(card.starts[r], dram.starts[r]);
    EXPECT_EQ(card.ext[r], dram.ext[r]);
  }
}

// The arguments are otherwise valid, so the refusal is due to the absent module, and it must come
// before the card is read.
TEST_F(Zyn6DaisyChain, TheBackupVariantNeedsTheCardFeature) {
  OpenBoard(false);
  std::vector<ZYNDaisyChainDeviceInformation> boards = {{1000000000, 0, 0, 0}};
  Output out(1, 1);
  EXPECT_EQ(ZYN_SDCardBackupDaisyChainGetTriggerInformation(m_cu, 1, kLevelSource, kRising, 200, 1, 1, 2, boards.data(),
                                                            1, out.info.data()),
            0);
  EXPECT_TRUE(Logged("Current firmware does not support SD card.\n"));
  EXPECT_EQ(m_device->card_reads, 0);
}

} // namespace
