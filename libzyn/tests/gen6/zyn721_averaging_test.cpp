// ZYN721 waveform averaging: the set-up's limits and flags, arming, and the
// averaged record read through the exported functions and split per channel.
#include "Zyn721AnalogBoard.h"

#include "ZYNApi.h"

#include <gmock/gmock.h>

#include <string>

namespace zyntest {
namespace {

using ::testing::HasSubstr;

// Fixture for the averaging tests: it opens a simulated board of a chosen revision and ties it to
// an analog model. The model supplies the averaged records and also knows the sums they should
// hold, so a readout can be compared with values worked out apart from the library.
class Zyn721AveragingTest : public Zyn721Test {
protected:
  // The revision decides both the limits and the word order of the record. The limits are applied
  // after SetRevision, so the ones under test belong to the revision passed in. The default,
  // 15679, is the first revision on the new side of the layout boundary.
  Zyn721Model& OpenBoard(BoardTransport transport = BoardTransport::kPCIe, unsigned revision = 15679) {
    Zyn721Model& d = Open721(Board721(transport));
    // The model has to switch layout at the same revision as the library's parser, or the split
    // samples would not match Sum(): 15678 sends the old order, 15679 the new one.
    m_analog.averaging_layout_new = revision >= 15679;
    m_analog.Attach(*m_processor);
    d.SetRevision(revision);
    d.ApplyWfaLimits();
    return d;
  }
  void* cu() { return m_cu; }
  // Sum(channel, sample) is the expected value, and readouts tells a refused call from one that
  // really read the board.
  AnalogBoard m_analog;
};

// One averaged readout. An interleaving of 0 leaves four channels; 1 or 2 goes to SetInterleaving
// and leaves two. The samples are counted per channel.
struct ReadCase {
  const char* name;
  unsigned revision;
  uint8_t interleaving;
  unsigned samples;
};

class Zyn721AveragedRecordTest : public Zyn721AveragingTest, public ::testing::WithParamInterface<ReadCase> {};

// Walks one record through set-up, arm, readout, split and disarm, in the order an application
// needs. The control register's low bits show the state: bit 1 is enabled and bit 0 running, so it
// reads 2 after the set-up and 0 after the disarm.
TEST_P(Zyn721AveragedRecordTest, AveragedRecordSplitsIntoTheBoardsSums) {
  const ReadCase& c = GetParam();
  auto& d = OpenBoard(BoardTransport::kPCIe, c.revision);
  // Interleaving comes before the set-up, because the set-up fixes the size of the record from the
  // channel count it finds.
  if (c.interleaving != 0)
    d.SetInterleaving(c.interleaving, 1, 1);
  const unsigned channels = c.interleaving != 0 ? 2 : 4;
  // Flag 0x40 has the set-up make the transfer buffers itself, so the record must be a multiple of
  // 512 bytes: 1024 samples x 4 channels x 4 bytes = 16384, or 512 x 2 x 4 = 4096 with two
  // channels.
  ASSERT_EQ(ZYN_WaveformAveragingSetup(cu(), 1, 16, c.samples, 0, 0, 0x40), 1) << ErrorLines();
  EXPECT_EQ(Reg("WFA_NOFWAVEFORMS_O_ADDR"), 16u);
  EXPECT_EQ(Reg("WFA_CONTROL_O_ADDR") & 3, 2u) << "enabled, not running";
  ASSERT_EQ(ZYN_WaveformAveragingArm(cu(), 1), 1) << ErrorLines();
  EXPECT_EQ(Reg("WFA_CONTROL_O_ADDR") & 1, 1u);
  EXPECT_EQ(Reg("WFA_CONTROL_O_ADDR") >> 8 & 1, c.interleaving != 0 ? 1u : 0u);
  EXPECT_EQ(Reg("TRIG_SETUP_ADDR") & 0x50000, 0x50000u);
  const size_t words = size_t(c.samples) * channels;
  // Eight guard words follow the record, so a copy that runs a little long changes a marker
  // instead of leaving the vector.
  std::vector<int> stream(words + 8, 0x5A5A5A5A);
  ASSERT_EQ(ZYN_WaveformAveragingGetWaveform(cu(), 1, stream.data()), 1) << ErrorLines();
  EXPECT_EQ(m_analog.readouts, 1u);
  EXPECT_EQ(stream[words], 0x5A5A5A5A) << "nothing past the record";
  // Each channel gets one extra element holding 0x77, which shows whether the split writes past
  // the sample count.
  std::vector<std::vector<int>> split(4, std::vector<int>(c.samples + 1, 0x77));
  int* buffers[4] = {split[0].data(), split[1].data(), split[2].data(), split[3].data()};
  ASSERT_EQ(ZYN_WaveformAveragingParseDataStream(cu(), 1, c.samples, stream.data(), buffers), 1);
  // With two channels the last two buffers are passed but not compared.
  for (unsigned ch = 0; ch < channels; ++ch) {
    for (unsigned i = 0; i < c.samples; ++i)
      ASSERT_EQ(split[ch][i], m_analog.Sum(ch, i)) << "channel " << ch << " sample " << i;
    EXPECT_EQ(split[ch][c.samples], 0x77);
  }
  ASSERT_EQ(ZYN_WaveformAveragingDisarm(cu(), 1), 1);
  EXPECT_EQ(Reg("WFA_CONTROL_O_ADDR") & 3, 0u);
  EXPECT_EQ(Reg("TRIG_SETUP_ADDR") & 0x50000, 0u);
}

// Both layouts with both channel counts; 15679 and 15678 sit right at the layout boundary.
INSTANTIATE_TEST_SUITE_P(Layouts, Zyn721AveragedRecordTest,
                         ::testing::Values(ReadCase{"new_four", 15679, 0, 1024}, ReadCase{"new_two", 20000, 1, 512},
                                           ReadCase{"old_four", 15678, 0, 1024}, ReadCase{"old_two", 12000, 2, 512}),
                         [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

// The same path over USB, with a record of 512 x 4 x 4 = 8192 bytes. Only the last sample of
// channel 2 and the first of channel 3 are compared.
TEST_F(Zyn721AveragingTest, AveragedRecordOverUsb3) {
  auto& d = OpenBoard(BoardTransport::kUsb3);
  (void)d;
  ASSERT_EQ(ZYN_WaveformAveragingSetup(cu(), 1, 3, 512, 0, 0, 0x40), 1) << ErrorLines();
  ASSERT_EQ(ZYN_WaveformAveragingArm(cu(), 1), 1);
  std::vector<int> stream(512 * 4);
  ASSERT_EQ(ZYN_WaveformAveragingGetWaveform(cu(), 1, stream.data()), 1) << ErrorLines();
  std::vector<int> a(512), b(512), c(512), e(512);
  int* buffers[4] = {a.data(), b.data(), c.data(), e.data()};
  ASSERT_EQ(ZYN_WaveformAveragingParseDataStream(cu(), 1, 512, stream.data(), buffers), 1);
  EXPECT_EQ(c[511], m_analog.Sum(2, 511));
  EXPECT_EQ(e[0], m_analog.Sum(3, 0));
  ASSERT_EQ(ZYN_WaveformAveragingDisarm(cu(), 1), 1);
}

// The inputs of one set-up and what it must leave behind. A nonzero error also means that the
// set-up stopped after its first register write. The cycle fields are signed so that -1 can skip a
// check while 0 is still a value to compare.
struct SetupCase {
  const char* name;
  BoardTransport transport;
  unsigned revision;
  unsigned waveforms, samples, pretrig, holdoff, flags;
  int result;
  unsigned error;      // 0: none recorded
  const char* message; // "" for none expected
  int64_t pretrig_cycles, holdoff_cycles, wait; // -1: not checked
};

constexpr BoardTransport kPcie = BoardTransport::kPCIe, kUsb3 = BoardTransport::kUsb3;
// Lengths go in groups of 8 samples: 1020 / 8 = 127.5 is refused, and a pretrigger of 4040 becomes
// 4040 / 8 = 505 cycles. With buffers, 1000 samples x 4 channels x 4 bytes = 16000 bytes, which is
// 31.25 x 512. On revision 15678 a zero pretrigger and holdoff are written as 3 and 6 cycles, or 3
// and 1 with flag 0x02. Flags 0x10, 0x18 and 0x14 select a readout wait of 500, 10 and 1. Flags
// 0x20 and 0x80 are each accepted alone but not together.
const SetupCase kSetups[] = {
    // 16,000 bytes pass the PCIe check; the transfer buffers take multiples of 512 only.
    {"pcie_1000_with_buffers", kPcie, 15679, 1, 1000, 0, 0, 0x40, 0, 0, "The buffer size must be a multiple of 512.\n",
     0, 0, 10},
    {"usb_1000_with_buffers", kUsb3, 15679, 1, 1000, 0, 0, 0x40, 0, 0,
     "Buffer size (16000 bytes) is not multiples of smalest USB package size (512 bytes)!\n", -1, -1, -1},
    {"usb_1024_with_buffers", kUsb3, 15679, 1, 1024, 0, 0, 0x40, 1, 0, "", -1, -1, -1},
    {"not_a_multiple", kPcie, 15679, 1, 1020, 0, 0, 0, 0, 0, "Waveforms length (1020 samples) is not multiples of 8 samples!\n",
     -1, -1, -1},
    {"no_buffers_warns", kPcie, 15679, 1, 1024, 0, 0, 0,
     1, 0, "Continuous WaveformAveraging is used! User is responsible for setting up transfer buffers correctly.\n",
     -1, -1, -1},
    {"too_short", kPcie, 15679, 1, 7, 0, 0, 0, 0, ERROR_CODE_WAVEFORMAVERAGING_SETUP_BAD, "", -1, -1, -1},
    {"too_long", kPcie, 15679, 1, 8 * 4097, 0, 0, 0, 0, ERROR_CODE_WAVEFORMAVERAGING_SETUP_BAD, "", -1, -1, -1},
    {"no_waveforms", kPcie, 15679, 0, 1024, 0, 0, 0, 0, ERROR_CODE_WAVEFORMAVERAGING_SETUP_BAD, "", -1, -1, -1},
    {"old_revision_count", kPcie, 11708, 65536, 1024, 0, 0, 0, 0, ERROR_CODE_WAVEFORMAVERAGING_SETUP_BAD, "", -1, -1,
     -1},
    {"new_revision_count", kPcie, 11709, 65536, 1024, 0, 0, 0, 1, 0, "", -1, -1, -1},
    {"old_pretrig_refused", kPcie, 15678, 1, 1024, 4040, 0, 0, 0, ERROR_CODE_WAVEFORMAVERAGING_SETUP_BAD, "", -1, -1,
     -1},
    {"new_pretrig_accepted", kPcie, 15679, 1, 1024, 4040, 0, 0, 1, 0, "", 505, 0, -1},
    {"old_holdoff_six", kPcie, 15678, 1, 1024, 0, 0, 0, 1, 0, "", 3, 6, -1},
    {"old_holdoff_one", kPcie, 15678, 1, 1024, 0, 0, 0x02, 1, 0, "", 3, 1, -1},
    {"holdoff_too_long", kPcie, 15679, 1, 1024, 0, 8 * 65536, 0, 0, ERROR_CODE_WAVEFORMAVERAGING_SETUP_BAD, "", -1,
     -1, -1},
    {"wait_500", kPcie, 15679, 1, 1024, 0, 0, 0x10, 1, 0, "", -1, -1, 500},
    {"wait_10", kPcie, 15679, 1, 1024, 0, 0, 0x18, 1, 0, "", -1, -1, 10},
    {"wait_1", kPcie, 15679, 1, 1024, 0, 0, 0x14, 1, 0, "", -1, -1, 1},
    {"flags_20_80", kPcie, 15679, 1, 1024, 0, 0, 0xA0, 0, ERROR_CODE_WAVEFORMAVERAGING_SETUP_BAD, "", -1, -1, -1},
    {"flag_100", kPcie, 15679, 1, 1024, 0, 0, 0x100, 0, ERROR_CODE_WAVEFORMAVERAGING_SETUP_BAD, "", -1, -1, -1},
    {"flag_200", kPcie, 15679, 1, 1024, 0, 0, 0x200, 0, ERROR_CODE_WAVEFORMAVERAGING_SETUP_BAD, "", -1, -1, -1},
};

class Zyn721AveragingSetupTest : public Zyn721AveragingTest, public ::testing::WithParamInterface<SetupCase> {};

TEST_P(Zyn721AveragingSetupTest, LimitsAndFlags) {
  const SetupCase& c = GetParam();
  auto& d = OpenBoard(c.transport, c.revision);
  // Opening the board writes registers too; clearing the log leaves only the set-up's writes for
  // the count below.
  m_processor->ClearLog();
  EXPECT_EQ(d.WaveformAveragingSetup(c.waveforms, c.samples, c.pretrig, c.holdoff, c.flags), c.result)
      << ErrorLines();
  if (c.error != 0) {
    EXPECT_EQ(Last(), c.error);
    EXPECT_EQ(m_processor->RegisterWrites().size(), 1u) << "only the first control write";
  }
  // The log may hold other lines as well, so the message is looked for as a part of it.
  if (c.message[0] != 0) {
    EXPECT_THAT(DeviceLog(), HasSubstr(c.message));
  }
  if (c.pretrig_cycles >= 0) {
    EXPECT_EQ(Reg("WFA_NOFPRETRIGCYCLES_O_ADDR"), uint32_t(c.pretrig_cycles));
  }
  if (c.holdoff_cycles >= 0) {
    EXPECT_EQ(Reg("WFA_NOFHOLDOFFCYCLES_O_ADDR"), uint32_t(c.holdoff_cycles));
  }
  if (c.wait >= 0) {
    EXPECT_EQ(Reg("WFA_NOFREADOUTWAITCYCLES_O_ADDR"), uint32_t(c.wait));
  }
}

// The names become part of the test names, so GoogleTest needs them unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, Zyn721AveragingSetupTest, ::testing::ValuesIn(kSetups),
                         [](const ::testing::TestParamInfo<SetupCase>& info) { return std::string(info.param.name); });

// One board runs all four cases in turn, so a bit left over from an earlier case would show: flag
// 0x80 sets control bit 2, and the next case expects it clear again.
TEST_F(Zyn721AveragingTest, ArmFollowsTheFlagsAndTriggerMode) {
  auto& d = OpenBoard();
  struct Case {
    unsigned flags;
    int trigger_mode;
    uint32_t field;
    bool bit2, bit5, bit9, bit17, rearmed;
  };
  // The trigger mode selects one bit in the control register's top byte: modes 6, 2, 3 and 4 give
  // 0x01, 0x02, 0x04 and 0x08. The trigger set-up writes come to 4, 2, 4 and 5 for the rows in
  // order, for example 2 + 1 + 2 = 5 with flag 0x20.
  const Case cases[] = {
      {0, 6, 0x01, false, false, false, false, true},    {0x80, 3, 0x04, true, false, false, false, false},
      {0x400, 2, 0x02, false, false, true, false, true}, {0x20, 4, 0x08, false, true, false, true, true},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(d.WaveformAveragingSetup(1, 1024, 0, 0, c.flags), 1) << c.flags;
    d.SetTriggerModeField(c.trigger_mode);
    // Cleared after the set-up and the mode change, so that only the writes of the arm are
    // counted.
    m_processor->ClearLog();
    ASSERT_EQ(d.WaveformAveragingArm(), 1) << c.flags;
    const uint32_t control = Reg("WFA_CONTROL_O_ADDR");
    EXPECT_EQ(control >> 24, c.field) << c.flags;
    EXPECT_EQ((control >> 2 & 1) != 0, c.bit2) << c.flags;
    EXPECT_EQ((control >> 5 & 1) != 0, c.bit5) << c.flags;
    EXPECT_EQ((control >> 9 & 1) != 0, c.bit9) << c.flags;
    EXPECT_EQ(control & 0x4C0, 0u) << "bits 6, 7 and 10 cleared";
    EXPECT_EQ((Reg("TRIG_SETUP_ADDR") >> 17 & 1) != 0, c.bit17) << c.flags;
    // Bits 16 and 18 armed, bit 17 with flag 0x20, the trigger re-armed without 0x80.
    EXPECT_EQ(Writes("TRIG_SETUP_ADDR").size(), 2u + (c.bit17 ? 1 : 0) + (c.rearmed ? 2 : 0)) << c.flags;
    ASSERT_EQ(d.WaveformAveragingDisarm(), 1);
  }
  // Shutdown sets bit 10, one of the bits that arming clears.
  ASSERT_EQ(d.WaveformAveragingShutdown(), 1);
  EXPECT_EQ(Reg("WFA_CONTROL_O_ADDR") >> 10 & 1, 1u);
}

TEST_F(Zyn721AveragingTest, GetWaveformCopiesWhatTheSetUpSized) {
  auto& d = OpenBoard();
  d.SetInterleaving(1, 1, 1);
  ASSERT_EQ(d.WaveformAveragingSetup(1, 512, 0, 0, 0x40), 1) << ErrorLines();
  // Interleaving off doubles the channels, not the record the board sends.
  d.SetInterleaving(0, 3, 1);
  ASSERT_EQ(d.WaveformAveragingArm(), 1);
  // The set-up saw two channels, so the record is 512 x 2 = 1024 words. The vector has room for
  // the 2048 words of four channels, so a copy sized by the present channel count would overwrite
  // the marker at word 1024 without leaving the vector.
  std::vector<int> stream(512 * 2 + 512 * 2, 0x5A5A5A5A);
  ASSERT_EQ(d.WaveformAveragingGetWaveform(stream.data()), 1) << ErrorLines();
  EXPECT_EQ(stream[512 * 2], 0x5A5A5A5A);
  EXPECT_EQ(d.WaveformAveragingGetWaveform(nullptr), 0);
}

// Transfer buffers made smaller after the set-up hold a quarter of the
// record: nothing is handed out in part, and the answer says so.
TEST_F(Zyn721AveragingTest, GetWaveformRefusesARecordLongerThanTheTransfer) {
  OpenBoard();
  ASSERT_EQ(ZYN_WaveformAveragingSetup(cu(), 1, 16, 1024, 0, 0, 0x40), 1) << ErrorLines();
  // The record takes 1024 x 4 x 4 = 16384 bytes, and each buffer now holds 4096.
  ASSERT_EQ(ZYN_SetTransferBuffers(cu(), 1, 2, 4096), 1) << ErrorLines();
  ASSERT_EQ(ZYN_WaveformAveragingArm(cu(), 1), 1) << ErrorLines();
  std::vector<int> stream(4096, 0x5A5A5A5A);
  EXPECT_EQ(ZYN_WaveformAveragingGetWaveform(cu(), 1, stream.data()), 0);
  EXPECT_EQ(stream, std::vector<int>(4096, 0x5A5A5A5A));
  EXPECT_EQ(Count("The transfer holds fewer bytes than the averaged waveform. It holds 4096 bytes, the waveform "
                  "16384.\n"),
            1u);
  EXPECT_EQ(Reg("STREAM_EN_ADDR"), 0u) << "the readout is undone";
  // Buffers that hold the record again give the whole of it.
  ASSERT_EQ(ZYN_SetTransferBuffers(cu(), 1, 2, 16384), 1);
  // The refusal did not end the run: larger buffers are enough, with no second set-up or arm.
  ASSERT_EQ(ZYN_WaveformAveragingGetWaveform(cu(), 1, stream.data()), 1) << ErrorLines();
  // Word 4095 is the last of the record, so a changed marker there means the copy reached the end.
  EXPECT_NE(stream[4095], 0x5A5A5A5A);
}

TEST_F(Zyn721AveragingTest, GetWaveformWithoutBuffersUnwinds) {
  auto& d = OpenBoard();
  // Without flag 0x40 the set-up succeeds but leaves the transfer buffers to the caller, and this
  // test makes none. The readout then has to fail before it reaches the board, and disarm.
  ASSERT_EQ(d.WaveformAveragingSetup(1, 1024, 0, 0, 0), 1);
  ASSERT_EQ(d.WaveformAveragingArm(), 1);
  std::vector<int> stream(4096);
  EXPECT_EQ(d.WaveformAveragingGetWaveform(stream.data()), 0);
  EXPECT_EQ(Reg("WFA_CONTROL_O_ADDR") & 3, 0u) << "disarmed";
  EXPECT_EQ(Reg("STREAM_EN_ADDR"), 0u);
  EXPECT_EQ(m_analog.readouts, 0u);
  // A set-up that fails at its buffers forgets the flags.
  ASSERT_EQ(d.WaveformAveragingSetup(1, 1024, 0, 0, 0x40), 1);
  // 1016 is a multiple of 8 and passes the length check, but 1016 x 4 x 4 = 16256 bytes is 31.75 x
  // 512. The set-up just before it succeeded, so the readout below would find usable flags if the
  // failed one kept them.
  ASSERT_EQ(d.WaveformAveragingSetup(1, 1016, 0, 0, 0x40), 0) << "16,256 bytes: the transfer buffers refuse them";
  EXPECT_EQ(d.WaveformAveragingGetWaveform(stream.data()), 0);
  EXPECT_EQ(m_analog.readouts, 0u);
}

TEST_F(Zyn721AveragingTest, StreamSplitEdges) {
  auto& d = OpenBoard(BoardTransport::kPCIe, 15678);
  std::vector<int> stream(64);
  // Each word holds its own index, so the split values name the stream positions they came from.
  for (int i = 0; i < 64; ++i)
    stream[size_t(i)] = i;
  std::vector<int> a(9, -1), b(9, -1), c(9, -1), e(9, -1);
  int* buffers[4] = {a.data(), b.data(), c.data(), e.data()};
  ASSERT_EQ(d.WaveformAveragingParseDataStream(8, stream.data(), buffers), 1);
  // In the old layout channels 0 and 1 share the first eight words of each group of sixteen,
  // channel 0 on the odd positions and channel 1 on the even ones. The ninth element stays -1
  // because the count is 8.
  EXPECT_EQ(a, (std::vector<int>{1, 3, 5, 7, 17, 19, 21, 23, -1}));
  EXPECT_EQ(b, (std::vector<int>{0, 2, 4, 6, 16, 18, 20, 22, -1}));
  // A count that ends inside a group writes no element past it and reads no word past count x channels.
  std::fill(a.begin(), a.end(), -1);
  std::fill(c.begin(), c.end(), -1);
  // One sample of four channels covers words 0 to 3, so 999 marks words that must not be used.
  stream[6] = stream[7] = 999;
  ASSERT_EQ(d.WaveformAveragingParseDataStream(1, stream.data(), buffers), 1);
  EXPECT_EQ(a[0], 1);
  EXPECT_EQ(a[1], -1);
  EXPECT_EQ(c[0], -1) << "channel 3's first word is past the four read";
  std::fill(a.begin(), a.end(), -1);
  // A count of zero succeeds and writes nothing.
  ASSERT_EQ(d.WaveformAveragingParseDataStream(0, stream.data(), buffers), 1);
  EXPECT_EQ(a[0], -1);
  buffers[3] = nullptr;
  EXPECT_EQ(d.WaveformAveragingParseDataStream(8, stream.data(), buffers), 0);
  // The number of buffers needed follows the interleaving at the time of the split, so the null
  // fourth entry no longer matters.
  d.SetInterleaving(1, 1, 1);
  EXPECT_EQ(d.WaveformAveragingParseDataStream(8, stream.data(), buffers), 1) << "two channels need two buffers";
  EXPECT_EQ(d.WaveformAveragingParseDataStream(8, nullptr, buffers), 0);
  EXPECT_EQ(d.WaveformAveragingParseDataStream(8, stream.data(), nullptr), 0);
}

TEST_F(Zyn721AveragingTest, TriggerCounter) {
  auto& d = OpenBoard();
  // The count takes the low 30 bits; bits 30 and 31 of the same register are the enable and the
  // start, so a larger count is cut to 0x3FFFFFFF and cannot set them.
  ASSERT_EQ(d.SetWFANumberOfTriggers(0xFFFFFFFF), 1);
  EXPECT_EQ(Reg("TRIG_COUNTER_CONTROL_ADDR"), 0x3FFFFFFFu);
  ASSERT_EQ(d.EnableWFATriggerCounter(), 1);
  ASSERT_EQ(d.StartWFATriggerCounter(), 1);
  EXPECT_EQ(Reg("TRIG_COUNTER_CONTROL_ADDR"), 0xFFFFFFFFu);
  // One write sets the count. Enable and start then write twice each, first with their own bit
  // clear and then with it set, so the bit goes from 0 to 1 even if it was already set.
  EXPECT_EQ(Writes("TRIG_COUNTER_CONTROL_ADDR"),
            (std::vector<uint32_t>{0x3FFFFFFF, 0x3FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0xFFFFFFFF}));
  // Disabling clears the count along with both control bits.
  ASSERT_EQ(d.DisableWFATriggerCounter(), 1);
  EXPECT_EQ(Reg("TRIG_COUNTER_CONTROL_ADDR"), 0u);
  // The word is 0xBEEF0502: the waveform count in the upper 16 bits, 0xA starting at bit 7, and
  // the state 2 in the lowest bits.
  m_processor->SetRegister(Address("WFA_STATUS_ADDR1"), 0xBEEF0000u | (0xAu << 7) | 2);
  unsigned char state = 0, bits = 0;
  unsigned count = 0;
  ASSERT_EQ(d.WaveformAveragingGetStatus(&state, &count, &bits), 1);
  EXPECT_EQ(state, 2);
  EXPECT_EQ(count, 0xBEEFu);
  EXPECT_EQ(bits, 0xA);
}

} // namespace
} // namespace zyntest
