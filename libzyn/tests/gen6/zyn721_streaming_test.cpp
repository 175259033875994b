// ZYN721 triggered streaming: the set-up's cycles and masks, the record
// header, and headed records delivered per channel from the transfer
// buffers or from a memory shadow.
#include "Zyn721AnalogBoard.h"

#include "ZYNApi.h"

#include <gmock/gmock.h>

#include <cstring>
#include <string>

namespace zyntest {
namespace {

using ::testing::HasSubstr;

// Shared base of the streaming tests. A test opens the board, sets up streaming, has m_analog send
// records and then reads them back, so both ends of the stream are under its control.
class Zyn721StreamingTest : public Zyn721Test {
protected:
  // The model is returned by reference for tests that call it directly. The log is cleared last,
  // so the writes a test finds there come from its own calls and not from opening the board. The
  // revision matters to the set-up: the pretrigger cycles for 15678 differ from those for 20000.
  Zyn721Model& OpenBoard(const Zyn721Blocks& blocks = Zyn721Blocks(), unsigned revision = 20000) {
    Zyn721Model& d = Open721(Board721DC(blocks));
    m_analog.Attach(*m_processor);
    m_processor->counter_stream = false;
    d.SetRevision(revision);
    m_processor->ClearLog();
    return d;
  }
  void* cu() { return m_cu; }
  // Streaming started through the exported functions, as a caller runs it,
  // into four transfer buffers of `transfer` bytes.
  void StartStream(unsigned transfer) {
    // A failed ASSERT in a void helper leaves just the helper. The calling test still goes on to
    // its own checks.
    ASSERT_EQ(ZYN_SetTransferBuffers(cu(), 1, 4, transfer), 1);
    ASSERT_EQ(ZYN_SetStreamStatus(cu(), 1, 1), 1);
    ASSERT_EQ(ZYN_StartStreaming(cu(), 1), 1) << ErrorLines();
  }
  AnalogBoard m_analog;
};

TEST_F(Zyn721StreamingTest, StreamedRecordsReachTheirChannels) {
  OpenBoard();
  // 1024 samples of 2 bytes make 2048 bytes, so one record with its header fills exactly one
  // transfer buffer. Six records also outnumber the four buffers, so buffers have to be used
  // again.
  constexpr unsigned kSamples = 1024, kTransfer = 2048, kRecords = 6;
  StartStream(kTransfer);
  ASSERT_EQ(ZYN_TriggeredStreamingSetup(cu(), 1, kRecords, kSamples, 0, 0, 0b1010), 1) << ErrorLines();
  // The register holds the channels to switch off, the complement of the mask in four bits: 0b1010
  // for B and D becomes 0b0101.
  EXPECT_EQ(Reg("TS_SETUP_O_ADDR") & 0xF, 0b0101u);
  EXPECT_EQ(Reg("WFA_CONTROL_O_ADDR"), (1u << 1) | (1u << 11)) << "enabled, not running";
  ASSERT_EQ(ZYN_SetTriggeredStreamingHeaderRegister(cu(), 1, char(0x5C)), 1);
  // The header takes its room from the record: 1024 * 2 - 16 = 2032 bytes, which leaves 1016
  // samples to deliver.
  const unsigned record = unsigned(ZYN_GetTriggeredStreamingRecordSizeBytes(cu(), 1));
  EXPECT_EQ(record, 2032u);
  ASSERT_EQ(ZYN_TriggeredStreamingArm(cu(), 1), 1);
  // Bit 0 is the running bit. The set-up left it clear, and arming sets it.
  EXPECT_EQ(Reg("WFA_CONTROL_O_ADDR") & 1, 1u);
  m_analog.StreamRecords(kRecords, kTransfer);

  // Each target could take all six records, so a record sent to the wrong channel shows up as a
  // failed comparison and not as an overrun. The 0xEE filling marks bytes that no delivery
  // touched.
  std::vector<std::vector<uint8_t>> out(4, std::vector<uint8_t>(kRecords * record + 4, 0xEE));
  void* targets[4] = {out[0].data(), out[1].data(), out[2].data(), out[3].data()};
  // Headers are packed 16 bytes apart in the order the board sent them, not grouped by channel as
  // the samples are.
  std::vector<uint8_t> headers(16 * kRecords);
  unsigned read = 0;
  ASSERT_EQ(ZYN_GetTriggeredStreamingRecords(cu(), 1, kRecords, targets, headers.data(), &read), 1) << ErrorLines();
  EXPECT_EQ(read, kRecords);
  // Round robin B, D, B, D: the board's records 0, 2, 4 to B, 1, 3, 5 to D.
  for (unsigned r = 0; r < kRecords; ++r) {
    // Records are packed within each target. Record 4, for example, is the third one for B:
    // channel 1, slot 2, starting at byte 4064.
    const unsigned ch = r % 2 == 0 ? 1 : 3, slot = r / 2;
    for (unsigned i = 0; i < record / 2; ++i) {
      int16_t s;
      // memcpy reads the sample out of a byte buffer without breaking the aliasing rules.
      std::memcpy(&s, out[ch].data() + slot * record + 2 * i, 2);
      ASSERT_EQ(s, AnalogBoard::Sample(r, i)) << "record " << r << " sample " << i;
    }
    unsigned long long stamp = 0;
    unsigned channel = 0, bits_16_31 = 0, word0 = 0;
    int bits_8_15 = 0;
    ASSERT_EQ(ZYN_ParseTriggeredStreamingHeader(cu(), 1, headers.data() + 16 * r, &stamp, &channel, nullptr,
                                                &bits_8_15, &bits_16_31, &word0),
              1);
    // The channel field has one bit per channel, not an index: B reads as 2 and D as 8.
    EXPECT_EQ(channel, 1u << ch);
    // From record 1 on the stamp needs more than 32 bits, so a parser that lost or swapped the
    // upper word would fail here.
    EXPECT_EQ(stamp, (uint64_t(r) << 32) + 1000u * (r + 1));
    EXPECT_EQ(bits_8_15, 0x5C);
    EXPECT_EQ(bits_16_31, 0u) << "the serial \"SN-DB\" holds no digits from its fifth character";
    EXPECT_EQ(word0, 0xA0000000u + r);
  }
  // A is not in the mask, so its target keeps the filling from the first byte.
  EXPECT_EQ(out[0][0], 0xEE);
  // Three records end at byte 6096 of B's target, and the byte after them must be untouched.
  EXPECT_EQ(out[1][3 * record], 0xEE);
  unsigned completed = 0;
  ASSERT_EQ(ZYN_TriggeredStreamingGetNofRecordsCompleted(cu(), 1, 0xF, &completed), 1);
  EXPECT_EQ(completed, kRecords);
  ASSERT_EQ(ZYN_TriggeredStreamingDisarm(cu(), 1), 1);
  // Disarming clears the enable bits from the set-up along with the running bit.
  EXPECT_EQ(Reg("WFA_CONTROL_O_ADDR"), 0u);
}

TEST_F(Zyn721StreamingTest, AFailedFetchKeepsTheRecordsBeforeIt) {
  OpenBoard();
  constexpr unsigned kTransfer = 2048;
  StartStream(kTransfer);
  // With A alone in the mask, all records of this test follow each other in one target.
  ASSERT_EQ(ZYN_TriggeredStreamingSetup(cu(), 1, 5, 1024, 0, 0, 0b0001), 1) << ErrorLines();
  ASSERT_EQ(ZYN_TriggeredStreamingArm(cu(), 1), 1);
  m_analog.StreamRecords(2, kTransfer);
  // The board sends two records; the third fetch never completes.
  unsigned fills = 0;
  // The wrapper below replaces m_node->fill, so the original is copied first and captured by
  // value. The counter is captured by reference, which ties the wrapper to the life of this test
  // body.
  auto fill = m_node->fill;
  m_node->fill = [this, fill, &fills](uint32_t index, uint8_t* data, uint32_t bytes) {
    const size_t sent = fill(index, data, bytes);
    // Completion is switched off after the second buffer has been filled, so two records arrive
    // and the wait for the third runs out.
    if (++fills == 2)
      m_node->auto_complete = false;
    return sent;
  };
  std::vector<uint8_t> a(5 * 2032, 0xEE);
  void* targets[4] = {a.data(), nullptr, nullptr, nullptr};
  std::vector<uint8_t> headers(16 * 5);
  // Starting from 99 shows that the call itself writes the count, even though it fails.
  unsigned read = 99;
  // The call has to wait for a transfer that does not come, so it runs while the simulated time
  // moves on.
  EXPECT_EQ(WhileTimePasses([&] { return ZYN_GetTriggeredStreamingRecords(cu(), 1, 5, targets, headers.data(), &read); }),
            0);
  // A result of 0 does not mean that nothing was delivered. The count tells the caller how many
  // records at the front are valid.
  EXPECT_EQ(read, 2u);
  int16_t s;
  // Byte 2032 starts the second record, and 2 more bytes reach its sample 1.
  std::memcpy(&s, a.data() + 2032 + 2, 2);
  EXPECT_EQ(s, AnalogBoard::Sample(1, 1));
  // The third slot starts at byte 4064 and must not hold part of a record.
  EXPECT_EQ(a[2 * 2032], 0xEE);
}

TEST_F(Zyn721StreamingTest, TriggerModeThreeDeliversByTheBoardsChannelField) {
  OpenBoard();
  constexpr unsigned kTransfer = 2048;
  StartStream(kTransfer);
  // In this mode the channel field of each header decides the target, in place of the round robin
  // over the mask.
  ASSERT_EQ(ZYN_SetTriggerMode(cu(), 1, 3), 1);
  ASSERT_EQ(ZYN_TriggeredStreamingSetup(cu(), 1, 4, 1024, 0, 0, 0b1111), 1) << ErrorLines();
  ASSERT_EQ(ZYN_TriggeredStreamingArm(cu(), 1), 1);
  m_analog.bad_channel_at[1] = 3; // the board's second record names no channel
  m_analog.StreamRecords(4, kTransfer);
  std::vector<std::vector<uint8_t>> out(4, std::vector<uint8_t>(4 * 2032, 0xEE));
  void* targets[4] = {out[0].data(), out[1].data(), out[2].data(), out[3].data()};
  std::vector<uint8_t> headers(16 * 4);
  unsigned read = 0;
  EXPECT_EQ(ZYN_GetTriggeredStreamingRecords(cu(), 1, 4, targets, headers.data(), &read), 0);
  // The record with the bad field counts as delivered, so the count is 2 and not 1, while the
  // result is 0.
  EXPECT_EQ(read, 2u);
  // Record 0 names channel A; record 1, with no channel, lands in A as well and ends the read.
  int16_t s;
  std::memcpy(&s, out[0].data() + 2, 2);
  EXPECT_EQ(s, AnalogBoard::Sample(0, 1));
  std::memcpy(&s, out[0].data() + 2032 + 2, 2);
  EXPECT_EQ(s, AnalogBoard::Sample(1, 1));
  // Round robin over 0b1111 would have put record 1 into B. That B is untouched shows the header
  // was used.
  EXPECT_EQ(out[1][0], 0xEE);
  unsigned channel = 0;
  // The second header starts at byte 16. Its field 3 has two bits set, so the parse returns 0, yet
  // it still hands out the raw field.
  EXPECT_EQ(ZYN_ParseTriggeredStreamingHeader(cu(), 1, headers.data() + 16, nullptr, &channel, nullptr, nullptr,
                                              nullptr, nullptr),
            0);
  EXPECT_EQ(channel, 3u);
}

TEST_F(Zyn721StreamingTest, ARecordLongerThanTheTransferBufferIsRefused) {
  auto& d = OpenBoard();
  ASSERT_EQ(d.SetTransferBuffers(4, 1024), 1);
  ASSERT_EQ(d.SetStreamStatus(1), 1);
  ASSERT_EQ(d.StartStreaming(), 1);
  // The set-up accepts 1024 samples, 2048 bytes, although the transfer buffers hold 1024. The size
  // is checked when the records are read.
  ASSERT_EQ(d.TriggeredStreamingSetup(1, 1024, 0, 0, 1), 1);
  m_analog.StreamRecords(1, 1024);
  std::vector<uint8_t> a(4096, 0xEE);
  void* targets[4] = {a.data(), nullptr, nullptr, nullptr};
  uint8_t header[16];
  unsigned read = 99;
  EXPECT_EQ(d.GetTriggeredStreamingRecords(1, targets, header, &read), 0);
  EXPECT_EQ(read, 0u);
  EXPECT_EQ(a[0], 0xEE);
  EXPECT_THAT(DeviceLog(), HasSubstr("does not fit the transfer buffer"));
}

// One set-up call and what it must leave in the registers. For a refused call the last three
// fields stay 0 and are not compared.
struct StreamSetupCase {
  const char* name;
  uint8_t interleaving;
  unsigned revision;
  unsigned records, samples, pretrig, holdoff;
  uint8_t mask;
  int result;
  uint32_t disable_bits, cycles, pretrig_cycles; // checked when the result is 1
};

// A cycle is 8 samples, or 16 when interleaved: 1024 samples give 128 or 64 cycles. Interleaving
// also enables channels in pairs, so mask 0b0100 keeps C and D on. The pretrigger limit is 505
// cycles: 4040 / 8 = 505 passes and 4048 / 8 = 506 does not. Revision 15678 adds 2 cycles, so 8
// samples give 3, and 4032 samples give 504 + 2 = 506 and are refused. A holdoff of 65536 cycles
// is refused too.
const StreamSetupCase kStreamSetups[] = {
    {"mask_interleaved", 1, 20000, 1, 1024, 0, 0, 0b0100, 1, 0b0011, 64, 0},
    {"mask_plain", 0, 20000, 1, 1024, 0, 0, 0b0100, 1, 0b1011, 128, 0},
    {"seven_samples", 0, 20000, 1, 7, 0, 0, 1, 0, 0, 0, 0},
    {"longest_record", 0, 20000, 1, 16384, 0, 0, 1, 1, 0b1110, 2048, 0},
    {"record_too_long", 0, 20000, 1, 16392, 0, 0, 1, 0, 0, 0, 0},
    {"pretrig_too_long", 0, 20000, 1, 1024, 4048, 0, 1, 0, 0, 0, 0},
    {"pretrig_longest", 0, 20000, 1, 1024, 4040, 0, 1, 1, 0b1110, 128, 505},
    {"old_pretrig_too_long", 0, 15678, 1, 1024, 4032, 0, 1, 0, 0, 0, 0},
    {"old_pretrig", 0, 15678, 1, 1024, 8, 0, 1, 1, 0b1110, 128, 3},
    {"holdoff_too_long", 0, 20000, 1, 1024, 0, 8 * 65536, 1, 0, 0, 0, 0},
    {"no_records", 0, 20000, 0, 1024, 0, 0, 1, 0, 0, 0, 0},
    {"no_channel", 0, 20000, 1, 1024, 0, 0, 0, 0, 0, 0, 0},
    {"no_channel_high_bits", 1, 20000, 1, 1024, 0, 0, 0xF0, 0, 0, 0, 0},
};

class Zyn721StreamSetupTest : public Zyn721StreamingTest, public ::testing::WithParamInterface<StreamSetupCase> {};

TEST_P(Zyn721StreamSetupTest, CyclesAndMasks) {
  const StreamSetupCase& c = GetParam();
  auto& d = OpenBoard(Zyn721Blocks(), c.revision);
  // Interleaving is set before the set-up, which works out cycles and channel pairs from it.
  d.SetInterleaving(c.interleaving, 1, 1);
  // Cleared once more so that the check for no writes covers the set-up call alone.
  m_processor->ClearLog();
  EXPECT_EQ(d.TriggeredStreamingSetup(c.records, c.samples, c.pretrig, c.holdoff, c.mask), c.result);
  if (c.result == 0) {
    EXPECT_EQ(Last(), unsigned(ERROR_CODE_TRIGGEREDSTREAMING_SETUP_BAD));
    EXPECT_TRUE(m_processor->RegisterWrites().empty()) << "nothing written";
    return;
  }
  EXPECT_EQ(Reg("TS_SETUP_O_ADDR") & 0xF, c.disable_bits);
  EXPECT_EQ(Reg("WFA_NOFSAMPLECYCLES_O_ADDR"), c.cycles);
  EXPECT_EQ(Reg("WFA_NOFPRETRIGCYCLES_O_ADDR"), c.pretrig_cycles);
  // The shift binds tighter than the mask, so this picks out bit 8, which is set when interleaving
  // is on.
  EXPECT_EQ(Reg("WFA_CONTROL_O_ADDR") >> 8 & 1, c.interleaving != 0 ? 1u : 0u);
}

// The row names become part of the test names, so they must be unique and hold no spaces or
// dashes.
INSTANTIATE_TEST_SUITE_P(Cases, Zyn721StreamSetupTest, ::testing::ValuesIn(kStreamSetups),
                         [](const ::testing::TestParamInfo<StreamSetupCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(Zyn721StreamingTest, SetUpSizesSerialAndFirmwareWithoutTheFeature) {
  Zyn721Blocks blocks;
  // Number reading starts at the fifth character and stops at the first non-digit: "00123X" gives
  // 123, which goes into the upper 16 bits of the set-up register.
  blocks.serial = "SPD-00123X";
  auto& d = OpenBoard(blocks);
  ASSERT_EQ(d.TriggeredStreamingSetup(1, 1024, 0, 0, 1), 1);
  EXPECT_EQ(d.GetTriggeredStreamingRecordSizeBytes(), 2032);
  EXPECT_EQ(Reg("TS_SETUP_O_ADDR") >> 16, 123u);
  d.SetInterleaving(1, 1, 1);
  ASSERT_EQ(d.TriggeredStreamingSetup(1, 1024, 0, 0, 1), 1);
  // An interleaved record carries two headers: 2048 - 2 * 16 = 2016 bytes. The header size
  // reported below stays 16, the size of one header.
  EXPECT_EQ(d.GetTriggeredStreamingRecordSizeBytes(), 2016);
  EXPECT_EQ(d.GetTriggeredStreamingHeaderSizeBytes(), 16);
  ASSERT_EQ(d.SetTriggeredStreamingTotalNofRecords(0), 1);
  EXPECT_THAT(DeviceLog(), HasSubstr("No limit on total number of records for triggered streaming"));
  // With this status register at zero the set-up takes the firmware as lacking the feature,
  // although the same arguments passed before.
  SetReg("WFA_STATUS_ADDR1", 0);
  EXPECT_EQ(d.TriggeredStreamingSetup(1, 1024, 0, 0, 1), 0);
  EXPECT_EQ(Last(), unsigned(ERROR_CODE_FUNCTION_NOT_SUPPORTED_BY_DEVICE));
  EXPECT_THAT(DeviceLog(), HasSubstr("This unit's firmware does not have support for triggered streaming\n"));
}

// Records laid out in a memory shadow as the board would stream them.
class Zyn721ShadowTest : public Zyn721StreamingTest {
protected:
  // 64 samples are 128 bytes: 16 of header and 112 of record, or 32 and 96 when there are two
  // headers.
  static constexpr unsigned kSamples = 64;
  // Sets up, then fills the shadow with n records whose channel fields are given.
  void Prepare(Zyn721Model& d, uint8_t mask, const std::vector<unsigned>& fields) {
    ASSERT_EQ(d.TriggeredStreamingSetup(unsigned(fields.size()), kSamples, 0, 0, mask), 1) << ErrorLines();
    // The number of headers is derived from the size the model reports after the set-up, so this
    // layout follows the model's own choice. Interleaving must therefore be set before Prepare is
    // called.
    const unsigned factor = d.GetTriggeredStreamingRecordSizeBytes() == int(2 * kSamples - 32) ? 2 : 1;
    m_record = unsigned(d.GetTriggeredStreamingRecordSizeBytes());
    m_slot = 16 * factor + m_record;
    m_shadow.assign(size_t(m_slot) * fields.size(), 0);
    for (size_t r = 0; r < fields.size(); ++r) {
      uint8_t* at = m_shadow.data() + r * m_slot;
      for (unsigned h = 0; h < factor; ++h) {
        // In mode 2 the second header describes the record; the first carries a wrong field.
        const uint32_t field = factor == 2 && h == 0 ? 0xF : fields[r];
        // The channel field sits in the low bits of the header's second word, 4 bytes in.
        std::memcpy(at + 16 * h + 4, &field, 4);
      }
      // Each record is filled with its own byte, 0x10 for record 0, 0x11 for record 1. None is 0,
      // which is what Deliver clears the targets to.
      std::memset(at + 16 * factor, int(0x10 + r), m_record);
    }
    ASSERT_EQ(d.MemoryShadow(m_shadow.data(), unsigned(m_shadow.size())), 1);
  }
  // The channel each record went to (by its fill byte), and the result.
  std::vector<int> Deliver(Zyn721Model& d, unsigned n, int* result, unsigned* read) {
    for (auto& t : m_targets)
      t.assign(size_t(m_record) * n, 0);
    void* targets[4] = {m_targets[0].data(), m_targets[1].data(), m_targets[2].data(), m_targets[3].data()};
    // One spare header keeps the pointer non-null when n is 0, so that case is not mistaken for a
    // missing header buffer.
    std::vector<uint8_t> headers(16 * n + 16);
    *result = d.GetTriggeredStreamingRecords(n, targets, headers.data(), read);
    std::vector<int> order;
    // The byte offset in each target where its next record is expected.
    size_t next[4] = {};
    // Follows the records in board order and looks for each fill byte at the front of what is left
    // in every target. A record found nowhere adds no entry, so the returned list comes out
    // shorter than the count and the comparison fails.
    for (unsigned r = 0; r < *read; ++r)
      for (int ch = 0; ch < 4; ++ch)
        if (next[ch] < m_targets[ch].size() && m_targets[ch][next[ch]] == uint8_t(0x10 + r)) {
          order.push_back(ch);
          next[ch] += m_record;
          break;
        }
    return order;
  }
  std::vector<uint8_t> m_shadow;
  std::vector<uint8_t> m_targets[4];
  unsigned m_record = 0, m_slot = 0;
};

TEST_F(Zyn721ShadowTest, RoundRobinPerMode) {
  struct Case {
    uint8_t interleaving;
    uint8_t mask;
    std::vector<int> order;
  };
  // Mode 0 cycles through the channels in the mask. Mode 1 delivers to A and C, mode 2 to B and D,
  // one for each pair the mask touches. In mode 3 a mask with just B still alternates between A
  // and B.
  const Case cases[] = {
      {0, 0b1010, {1, 3, 1, 3}}, {0, 0b0111, {0, 1, 2, 0}}, {1, 0b0011, {0, 0, 0, 0}},
      {1, 0b1111, {0, 2, 0, 2}}, {2, 0b1111, {1, 3, 1, 3}}, {3, 0b0010, {0, 1, 0, 1}},
  };
  auto& d = OpenBoard();
  for (const auto& c : cases) {
    d.SetInterleaving(c.interleaving, c.interleaving == 2 ? 2 : 1, 1);
    // Every field names channel A, so an order that visits other channels shows that the fields
    // are ignored outside trigger mode 3.
    Prepare(d, c.mask, {1, 1, 1, 1});
    int result = 0;
    unsigned read = 0;
    EXPECT_EQ(Deliver(d, 4, &result, &read), c.order) << int(c.interleaving) << " " << int(c.mask);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(read, 4u);
  }
}

TEST_F(Zyn721ShadowTest, TriggerModeThreeTakesTheHeadersChannel) {
  auto& d = OpenBoard();
  d.SetTriggerModeField(3);
  // Field 8 goes to D although the mask holds just A. Field 3 has two bits set, so record 1 falls
  // to A and the read stops before the last two records.
  Prepare(d, 0b0001, {8, 3, 2, 1});
  int result = 1;
  unsigned read = 0;
  EXPECT_EQ(Deliver(d, 4, &result, &read), (std::vector<int>{3, 0}));
  EXPECT_EQ(read, 2u);
  EXPECT_EQ(result, 0);
  // Interleaving mode 2: the second header names the channel.
  d.SetInterleaving(2, 2, 1);
  // Fields 4 and 2 give C then B, where the round robin of mode 2 would give B then D. The first
  // header's 0xF would have ended the read at record 0.
  Prepare(d, 0b1111, {4, 2});
  EXPECT_EQ(Deliver(d, 2, &result, &read), (std::vector<int>{2, 1}));
  EXPECT_EQ(result, 1);
}

TEST_F(Zyn721ShadowTest, ShadowAndBufferChecks) {
  auto& d = OpenBoard();
  Prepare(d, 0b0001, {1, 1, 1});
  int result = 1;
  unsigned read = 99;
  // Asking for no records succeeds and still sets the count to 0.
  Deliver(d, 0, &result, &read);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(read, 0u);
  // A shadow one byte short of three records.
  ASSERT_EQ(d.MemoryShadow(m_shadow.data(), unsigned(m_shadow.size() - 1)), 1);
  read = 99;
  // Three slots need 384 bytes and the shadow states 383. The whole request is refused before any
  // copying, even though two records would fit.
  Deliver(d, 3, &result, &read);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(read, 0u);
  EXPECT_EQ(Last(), unsigned(ERROR_CODE_COLLECT_MEMORY_SHADOW_FAILED));
  EXPECT_EQ(m_targets[0][0], 0);
  // An interleaving change after the set-up keeps its stride: two headers per record.
  d.SetInterleaving(1, 1, 1);
  Prepare(d, 0b0001, {1, 1});
  d.SetInterleaving(0, 3, 1);
  // Two slots of 32 + 96 bytes need 256. With a single header per record the need would come out
  // as 224, and a shadow of 255 bytes would wrongly pass.
  ASSERT_EQ(d.MemoryShadow(m_shadow.data(), unsigned(m_shadow.size() - 1)), 1);
  Deliver(d, 2, &result, &read);
  EXPECT_EQ(result, 0) << "the shadow is checked at the stride it is read with";
  // The full size is put back so that the refusals below come from the null pointers and not from
  // the shadow.
  ASSERT_EQ(d.MemoryShadow(m_shadow.data(), unsigned(m_shadow.size())), 1);
  // Null buffers, and a null target of a channel a record goes to.
  uint8_t header[32];
  std::vector<uint8_t> a(4 * m_record);
  // The mask 0b0001 sends the record to A, whose target is null. The valid target for B does not
  // help.
  void* targets[4] = {nullptr, a.data(), nullptr, nullptr};
  EXPECT_EQ(d.GetTriggeredStreamingRecords(1, nullptr, header, &read), 0);
  EXPECT_EQ(d.GetTriggeredStreamingRecords(1, targets, nullptr, &read), 0);
  EXPECT_EQ(d.GetTriggeredStreamingRecords(1, targets, header, &read), 0);
  EXPECT_EQ(read, 0u);
}

TEST_F(Zyn721StreamingTest, HeaderParse) {
  auto& d = OpenBoard();
  struct Case {
    // The low four bits must name exactly one channel, but they are checked just when the caller
    // asks for the channel: 5 fails with a channel pointer and passes without one.
    uint32_t word1;
    bool with_channel, with_bits_4_7;
    int result;
  };
  const Case cases[] = {
      {8, true, false, 1},  {0, true, false, 0},         {5, true, false, 0},
      {5, false, false, 1}, {0x12345678, true, true, 1}, {0x12345673, true, true, 0},
  };
  for (const auto& c : cases) {
    // The stamp's low half is in word 2 and its high half in word 3. A word 1 of 0x12345678 splits
    // into channel 8, bits 4-7 = 7, bits 8-15 = 0x56 and bits 16-31 = 0x1234.
    const uint32_t h[4] = {0xCAFEF00D, c.word1, 0x89ABCDEF, 0x01234567};
    unsigned channel = 99, b47 = 99, b1631 = 99, w0 = 99;
    int b815 = 99;
    unsigned long long stamp = 0;
    EXPECT_EQ(d.ParseTriggeredStreamingHeader(const_cast<uint32_t*>(h), &stamp, c.with_channel ? &channel : nullptr,
                                              c.with_bits_4_7 ? &b47 : nullptr, &b815, &b1631, &w0),
              c.result)
        << std::hex << c.word1;
    // These outputs are compared for the failing rows as well: a bad channel does not keep the
    // other fields from being written.
    EXPECT_EQ(stamp, 0x0123456789ABCDEFull);
    EXPECT_EQ(b815, int(c.word1 >> 8 & 0xFF));
    EXPECT_EQ(b1631, c.word1 >> 16);
    EXPECT_EQ(w0, 0xCAFEF00Du);
    if (c.with_channel) {
      EXPECT_EQ(channel, c.word1 & 0xF);
    }
    if (c.with_bits_4_7) {
      EXPECT_EQ(b47, c.word1 >> 4 & 0xF);
    }
  }
  // Every output may be null. Channel field 0 would be refused if asked for, but here it is not
  // looked at.
  const uint32_t h[4] = {};
  EXPECT_EQ(d.ParseTriggeredStreamingHeader(const_cast<uint32_t*>(h), nullptr, nullptr, nullptr, nullptr, nullptr,
                                            nullptr),
            1);
  EXPECT_EQ(d.ParseTriggeredStreamingHeader(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
}

TEST_F(Zyn721StreamingTest, StatusAndCompletedCounters) {
  auto& d = OpenBoard();
  ASSERT_EQ(d.TriggeredStreamingSetup(1, 1024, 0, 0, 0b0101), 1);
  // The four counts have a different sum for every choice of channels, so the total alone tells
  // which counters were added.
  SetReg("WFA_STATUS_ADDR2", 3);
  SetReg("WFA_STATUS_ADDR3", 5);
  SetReg("WFA_STATUS_ADDR4", 7);
  SetReg("WFA_STATUS_ADDR5", 11);
  struct Case {
    uint8_t interleaving;
    unsigned mask, count;
  };
  // The mode narrows the mask: mode 1 counts A and C (3 + 7 = 10), mode 2 B and D (5 + 11 = 16).
  // Mode 2 with a mask of A and C leaves none. Mode 3 takes the mask as it is: 3 + 11 = 14.
  const Case cases[] = {{0, 0xF, 26}, {1, 0xF, 10}, {2, 0xF, 16}, {2, 0b0101, 0}, {3, 0b1001, 14}};
  for (const auto& c : cases) {
    d.SetInterleaving(c.interleaving, 1, 1);
    m_processor->ClearLog();
    unsigned count = 99;
    ASSERT_EQ(d.TriggeredStreamingGetNofRecordsCompleted(c.mask, &count), 1);
    EXPECT_EQ(count, c.count) << int(c.interleaving) << " " << c.mask;
    if (c.count == 0) {
      EXPECT_EQ(m_processor->CountOf(31), 0u) << "no counter read";
    }
  }
  EXPECT_EQ(d.TriggeredStreamingGetNofRecordsCompleted(1, nullptr), 0);
  // Bits 7-10 hold a flag per channel, bits 11-14 the high value and bits 2-5 the low one. A and C
  // are the channels set up above and both are flagged, so the combined flag is 1.
  SetReg("WFA_STATUS_ADDR1", (1u << 15) | (0b0101u << 7) | (0x9u << 11) | (0x6u << 2));
  unsigned flagged = 0, high = 0, low = 0;
  ASSERT_EQ(d.TriggeredStreamingGetStatus(&flagged, &high, &low), 1);
  EXPECT_EQ(flagged, 1u);
  EXPECT_EQ(high, 0x9u);
  EXPECT_EQ(low, 0x6u);
  SetReg("WFA_STATUS_ADDR1", (1u << 15) | (0b0001u << 7));
  ASSERT_EQ(d.TriggeredStreamingGetStatus(&flagged, nullptr, nullptr), 1);
  EXPECT_EQ(flagged, 0u) << "channel C has not flagged";
}

} // namespace
} // namespace zyntest
