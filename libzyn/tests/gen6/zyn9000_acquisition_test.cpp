// ZYN9000 acquisition on the simulated board: data formats, multi-record
// readout, the averaging engine and its block sums, and the KQP table with
// both forms of its size answer.
#include "RecordReadContract.h"
#include "Zyn9000Board.h"

#include "ZYNApi.h"

#include <string>
#include <vector>

namespace zyntest {
namespace {

// Last() gives this code after a refused set-up of either kind, averaging or block sum.
constexpr unsigned kSetupBad = 0x5001;

// One set-up call with its answer, 1 for accepted and 0 for refused. The answer also picks the
// branch in the test: a refused case is checked for its error code and for silence on the waveform
// register, an accepted one for the register values.
struct AveragingCase {
  const char* name;
  unsigned waveforms, samples, pretrigger, holdoff, flags;
  int result;
};

class Zyn9000AveragingSetupTest : public Zyn9000Test, public ::testing::WithParamInterface<AveragingCase> {};

TEST_P(Zyn9000AveragingSetupTest, Limits) {
  const AveragingCase& c = GetParam();
  auto& d = Open9000();
  EXPECT_EQ(d.WaveformAveragingSetup(c.waveforms, c.samples, c.pretrigger, c.holdoff, c.flags), c.result);
  if (c.result == 0) {
    EXPECT_EQ(Last(), kSetupBad);
    // The limits have to be checked before this register is written, so that a refused call does
    // not disturb the waveform count of an earlier set-up.
    EXPECT_TRUE(Writes("WFA_NOFWAVEFORMS_O_ADDR").empty());
  } else {
    EXPECT_EQ(Reg("WFA_NOFWAVEFORMS_O_ADDR"), c.waveforms);
    // The engine counts in cycles of 8 samples and the remainder is dropped. In the case
    // "largest", 163847 / 8 gives 20480 cycles, and the pretrigger of 4023 gives 502 + 3 = 505.
    EXPECT_EQ(Reg("WFA_NOFSAMPLECYCLES_O_ADDR"), c.samples / 8);
    EXPECT_EQ(Reg("WFA_NOFPRETRIGCYCLES_O_ADDR"), c.pretrigger / 8 + 3);
    // Flag 0x2 lowers the cycles added to the holdoff from 6 to 1. A holdoff of 524248 is 65531
    // cycles: with 6 more it is 65537, beyond 16 bits, and the set-up is refused; with 1 more it
    // is 65532 and passes.
    EXPECT_EQ(Reg("WFA_NOFHOLDOFFCYCLES_O_ADDR"), c.holdoff / 8 + ((c.flags & 2) ? 1 : 6));
    // The shift binds tighter than the mask, so this tests bit 1 alone, the set-up bit that a
    // disarm clears again.
    EXPECT_EQ(Reg("WFA_CONTROL_O_ADDR") >> 1 & 1, 1u);
  }
}

// Sample and pretrigger limits are tried from both sides: 163847 samples still round down to 20480
// cycles, while 163848 make 20481 and fail. Flags 0x20 and 0x80 exclude each other, and bits 8 and
// 9 are refused on their own.
INSTANTIATE_TEST_SUITE_P(
    Cases, Zyn9000AveragingSetupTest,
    ::testing::Values(AveragingCase{"no_waveforms", 0, 800, 0, 0, 0, 0},
                      AveragingCase{"too_many_waveforms", 65536, 800, 0, 0, 0, 0},
                      AveragingCase{"under_one_cycle", 1, 7, 0, 0, 0, 0},
                      AveragingCase{"largest", 1, 163847, 4023, 0, 0, 1},
                      AveragingCase{"too_many_samples", 1, 163848, 0, 0, 0, 0},
                      AveragingCase{"too_much_pretrigger", 1, 800, 4024, 0, 0, 0},
                      AveragingCase{"longest_holdoff", 1, 800, 0, 524000, 0, 1},
                      AveragingCase{"holdoff_beyond", 1, 800, 0, 524248, 0, 0},
                      AveragingCase{"short_holdoff_flag", 1, 800, 0, 524248, 2, 1},
                      AveragingCase{"software_and_block_sum", 1, 800, 0, 0, 0xA0, 0},
                      AveragingCase{"flag_bit_8", 1, 800, 0, 0, 0x100, 0},
                      AveragingCase{"flag_bit_9", 1, 800, 0, 0, 0x200, 0}),
    [](const ::testing::TestParamInfo<AveragingCase>& info) { return std::string(info.param.name); });

// One device takes these set-ups in turn, so each accepted call has to replace the wait left by
// the one before. The pairs show which flag wins: 0x4 gives 1 cycle even beside 0x10, and 0x8
// brings the 500 of 0x10 back to 10.
TEST_F(Zyn9000Test, ReadOutWaitCycles) {
  auto& d = Open9000();
  const struct {
    unsigned flags, wait;
  } cases[] = {{0, 10}, {0x4, 1}, {0x10, 500}, {0x18, 10}, {0x14, 1}};
  for (const auto& c : cases) {
    ASSERT_EQ(d.WaveformAveragingSetup(1, 800, 0, 0, c.flags), 1) << c.flags;
    EXPECT_EQ(Reg("WFA_NOFREADOUTWAITCYCLES_O_ADDR"), c.wait) << c.flags;
  }
}

TEST_F(Zyn9000Test, WaveformWithoutStreamedReadOutEndsTheAcquisition) {
  auto& d = Open9000();
  // The flags leave out 0x40, which the tests that do get a waveform through GetWaveform set.
  ASSERT_EQ(d.WaveformAveragingSetup(4, 256, 0, 0, 0), 1);
  // The 0x55 fill marks the buffer, so that a sample copied by the failing call would show.
  std::vector<int> out(256, 0x55);
  EXPECT_EQ(d.WaveformAveragingGetWaveform(out.data()), 0);
  // The failing call still has to stop the acquisition: the stream enable bits go to 0 and so does
  // the data format. The simulator's read-out count shows that no transfer was started.
  EXPECT_EQ(Reg("STREAM_EN_ADDR") & 7, 0u);
  EXPECT_EQ(d.GetDataFormat(), 0);
  EXPECT_EQ(out[0], 0x55);
  EXPECT_EQ(m_sim.readouts, 0u);
  EXPECT_EQ(d.WaveformAveragingGetWaveform(nullptr), 0);
}

TEST_F(Zyn9000Test, AveragingStatusKeepsBitsInPlace) {
  auto& d = Open9000();
  // One register word carries all three answers: bit 1 is ready, bit 2 is busy and the count sits
  // from bit 16 up. Here that is ready with a count of 5 and not busy.
  SetReg("WFA_STATUS_ADDR", (5u << 16) | 2u);
  // The start values differ from the expected ones, so a result that was never written fails the
  // test.
  unsigned char ready = 0, busy = 9;
  unsigned count = 0;
  ASSERT_EQ(d.WaveformAveragingGetStatus(&ready, &count, &busy), 1);
  // The status bits are masked but not shifted down, so ready reads 2 and busy reads 4. A caller
  // has to test them against zero, not against 1.
  EXPECT_EQ(ready, 2);
  EXPECT_EQ(count, 5u);
  EXPECT_EQ(busy, 0);
  SetReg("WFA_STATUS_ADDR", 4u);
  // Results the caller does not want may be null; the remaining one is still filled in.
  ASSERT_EQ(d.WaveformAveragingGetStatus(nullptr, nullptr, &busy), 1);
  EXPECT_EQ(busy, 4);
}

TEST_F(Zyn9000Test, BlockSumSetUpAndArm) {
  auto& d = Open9000();
  ASSERT_EQ(d.SetupBlockSum(800, 0, 0, 10), 1);
  // 800 samples are 100 cycles in the low half. A block sum also puts 2 into the upper half, which
  // an averaging set-up leaves at 0.
  EXPECT_EQ(Reg("WFA_NOFSAMPLECYCLES_O_ADDR"), 100u | (2u << 16));
  EXPECT_EQ(Reg("WFA_NOFWAVEFORMS_O_ADDR"), 1u);
  EXPECT_EQ(Reg("WFA_NOFREADOUTWAITCYCLES_O_ADDR"), 10u);
  ASSERT_EQ(d.WaveformAveragingArm(), 1) << ErrorLines();
  // The mask keeps bits 0, 1, 2, 6 and 7, so this also demands that bits 6 and 7 are clear.
  EXPECT_EQ(Reg("WFA_CONTROL_O_ADDR") & 0xC7, 0x07u) << "started, block sum, set-up";
  EXPECT_EQ(Reg("TRIG_SETUP_ADDR") >> 16 & 7, 0u);
  EXPECT_EQ(d.SetupInternal011(800, 0, 0, 10), 1) << "the same set-up";
  // 7 samples do not fill one cycle of 8, the same lower limit as for averaging.
  EXPECT_EQ(d.SetupBlockSum(7, 0, 0, 10), 0);
  EXPECT_EQ(Last(), kSetupBad);
  EXPECT_EQ(d.SetupBlockSum(800, 0, 524248, 10), 0);
  // Software-triggered averaging switches the trigger set-up at arm.
  ASSERT_EQ(d.WaveformAveragingSetup(1, 800, 0, 0, 0x20), 1);
  ASSERT_EQ(d.WaveformAveragingArm(), 1);
  // The mask covers bits 0, 2 and 5. Bit 2 has to be clear here, so the block sum selected earlier
  // on this device must not survive the averaging set-up, while bit 5 now carries the software
  // trigger flag.
  EXPECT_EQ(Reg("WFA_CONTROL_O_ADDR") & 0x25, 0x21u);
  EXPECT_EQ(Reg("TRIG_SETUP_ADDR") >> 17 & 1, 1u);
  // Arm set bit 17 of the trigger set-up for the software trigger, and starting the read-out has
  // to take it back. The read-out also switches the data format to 3, which lasts until the disarm
  // returns it to 0.
  EXPECT_EQ(d.WaveformAveragingStartReadout(), 1);
  EXPECT_EQ(Reg("TRIG_SETUP_ADDR") >> 17 & 1, 0u);
  EXPECT_EQ(d.GetDataFormat(), 3);
  EXPECT_EQ(d.WaveformAveragingDisarm(), 1);
  // Disarm clears the start bit and the set-up bit together.
  EXPECT_EQ(Reg("WFA_CONTROL_O_ADDR") & 3, 0u);
  EXPECT_EQ(d.GetDataFormat(), 0);
}

TEST_F(Zyn9000Test, DataFormatsAndChannels) {
  auto& d = Open9000();
  EXPECT_EQ(d.SetDataFormat(3), 1);
  EXPECT_EQ(d.GetDataFormat(), 3);
  // 3 is the highest format taken; 4 is refused.
  EXPECT_EQ(d.SetDataFormat(4), 0);
  EXPECT_EQ(d.SetDataFormat(2), 1);
  EXPECT_NE(d.GetPtrData(1), nullptr);
  // The board has a single channel, so channel 2 has no buffer and the request leaves an error
  // code.
  EXPECT_EQ(d.GetPtrData(2), nullptr);
  EXPECT_EQ(Last(), 0x1001u);
  unsigned cycles = 0;
  EXPECT_EQ(d.GetDBSCyclesPerAcc(&cycles), 1);
  EXPECT_EQ(cycles, 4096u);
  EXPECT_EQ(d.GetDBSCyclesPerAcc(nullptr), 0);
  // With one channel the parser has nothing to interleave: the samples arrive in the target in
  // source order. The negative value shows that the sign is kept.
  int source[3] = {1, -2, 3}, target[3] = {};
  int* channels[1] = {target};
  EXPECT_EQ(d.WaveformAveragingParseDataStream(3, source, channels), 1);
  EXPECT_EQ(target[1], -2);
  // A null channel pointer is refused instead of being written through.
  channels[0] = nullptr;
  EXPECT_EQ(d.WaveformAveragingParseDataStream(3, source, channels), 0);
  EXPECT_EQ(d.WaveformAveragingShutdown(), 0);
  EXPECT_EQ(Last(), 0x1000u);
}

// ---- KQP calibration table ----

struct SizeCase {
  const char* name;
  // From 12600 on the table length is read as a float, below that as an integer.
  unsigned revision;
  // How the simulated processor encodes its answer, set apart from the revision so that the two
  // can disagree.
  bool as_float;
  uint32_t length;
  int result;
  // 0 means that the error code is not checked.
  unsigned error;
};

class Zyn9000KqpSizeTest : public Zyn9000Test, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(Zyn9000KqpSizeTest, SizeAnswerForms) {
  const SizeCase& c = GetParam();
  BoardProfile p = Board9000();
  // The profile has to be complete before the board is opened, because the simulated processor is
  // built from it.
  p.processor.revision_low = c.revision;
  p.processor.gen6.kqp_length_as_float = c.as_float;
  p.processor.gen6.kqp_table_length = c.length;
  auto& d = Open9000(p);
  std::vector<unsigned> table(ZYN9000::kKqpTableEntries);
  EXPECT_EQ(d.GetInterleavingIPCalibration(0, table.data()), c.result) << ErrorLines();
  if (c.error != 0) {
    EXPECT_EQ(Last(), c.error);
  }
}

// The integer 1572 read as a float is about 2e-42, so the length check fails. Infinity, a NaN and
// 2 to the power 127 have to be caught before a conversion to an integer, which C++ leaves
// undefined for such values. The answer 241 is an error in itself and gets its own code.
INSTANTIATE_TEST_SUITE_P(
    Cases, Zyn9000KqpSizeTest,
    ::testing::Values(SizeCase{"integer_on_older_firmware", 12599, false, 1572, 1, 0},
                      SizeCase{"float_on_newer_firmware", 12600, true, 1572, 1, 0},
                      SizeCase{"integer_on_newer_firmware", 12600, false, 1572, 0, 0x4002},
                      SizeCase{"wrong_length", 12599, false, 1571, 0, 0x4002},
                      SizeCase{"infinite_float", 12600, false, 0x7F800000u, 0, 0x4002},
                      SizeCase{"not_a_number", 12600, false, 0x7FC00000u, 0, 0x4002},
                      SizeCase{"huge_float", 12600, false, 0x7F000000u, 0, 0x4002},
                      SizeCase{"error_answer", 12599, false, 241, 0, 0x4001}),
    [](const ::testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

TEST_F(Zyn9000Test, KqpTableRoundTripAndBadEntries) {
  BoardProfile p = Board9000();
  p.processor.gen6.kqp_length_as_float = true;
  auto& d = Open9000(p);
  std::vector<unsigned> table(ZYN9000::kKqpTableEntries);
  // Each entry gets its own non-zero value, so a shifted, repeated or skipped entry shows up in
  // the comparison.
  for (unsigned i = 0; i < table.size(); ++i)
    table[i] = i * 7 + 1;
  ASSERT_EQ(d.SetInterleavingIPCalibration(0, table.data()), 1) << ErrorLines();
  // This looks at the table inside the simulated processor, so a write and a read with the same
  // mistake cannot cancel each other out.
  EXPECT_EQ(m_processor->kqp_committed[0], std::vector<uint32_t>(table.begin(), table.end()));
  EXPECT_EQ(m_processor->kqp_estimation[0], 1u) << "estimation mode restored";
  std::vector<unsigned> back(table.size());
  ASSERT_EQ(d.GetInterleavingIPCalibration(0, back.data()), 1);
  EXPECT_EQ(back, table);
  EXPECT_EQ(d.GetInterleavingIPCalibration(0, nullptr), 0);
  EXPECT_EQ(d.SetInterleavingIPCalibration(0, nullptr), 0);
  // Ten error answers are tolerated, the eleventh fails the read.
  m_processor->gen6.kqp_error_at = 100;
  m_processor->gen6.kqp_error_count = 10;
  EXPECT_EQ(d.GetInterleavingIPCalibration(0, back.data()), 1);
  m_processor->gen6.kqp_error_count = 11;
  EXPECT_EQ(d.GetInterleavingIPCalibration(0, back.data()), 0);
  EXPECT_EQ(Last(), 0x4003u);
  // One error answer while writing fails the write.
  m_processor->gen6.kqp_error_count = 1;
  EXPECT_EQ(d.SetInterleavingIPCalibration(0, table.data()), 0);
  EXPECT_EQ(Last(), 0x4003u);
  // The deprecated switch.
  EXPECT_EQ(d.SetAlgoStatus(0), 1);
  // Status 0 turns the bypass on and the estimation off, the opposite of the state after the
  // bring-up.
  EXPECT_EQ(m_processor->kqp_bypass[0], 1u);
  EXPECT_EQ(m_processor->kqp_estimation[0], 0u);
  EXPECT_EQ(Count("This function is deprecated. Consult API user guide for replacement.\n"), 1u);
}

// ---- Records ----

// Sample i of record r as the board stores it.
int16_t RecordSample(unsigned r, unsigned i) { return int16_t(int(r) * 1000 + int(i) * 3 - 500); }

// FillRecords takes the memory layout from the board's registers, so it must run after
// MultiRecordSetup has written them.
class Zyn9000RecordsTest : public Zyn9000Test {
protected:
  // Every record slot with RecordSample, two 16-bit samples to a 32-bit word.
  void FillRecords(unsigned records, unsigned samples) {
    // The page registers hold their counts less one, hence the additions here and in the next
    // line.
    const uint64_t d = uint64_t(Reg("WORDS_PER_PAGE_ADDR") + 1) * (Reg("N_OF_BITS_ADDR") + 1) / 128;
    const uint64_t ppr = Reg("MAX_PAGES_ADDR") + 1;
    // A slot is a record's pages plus two address units that lie in front of its samples.
    const uint64_t slot = ppr * d + 2, a0 = Reg("DRAM_PHYS_START_ADDR");
    for (unsigned r = 0; r < records; ++r) {
      // The factor 16 turns address units into 32-bit words, and the 2 skips the units ahead of
      // the samples. Samples 0 and 1 then go to word first, samples 2 and 3 to first + 1.
      const uint64_t first = (a0 + r * slot + 2) * 16;
      // The sample count must be even, since each step also stores sample i + 1. The casts to 16
      // bits stop the sign of the lower sample from spilling into the upper half: -500 and -497
      // make 0xFE0FFE0C.
      for (unsigned i = 0; i < samples; i += 2)
        m_processor->SetDramWord32(first + i / 2, uint16_t(RecordSample(r, i)) |
                                                      uint32_t(uint16_t(RecordSample(r, i + 1))) << 16);
    }
  }
};

// Transfer buffers made smaller after the set-up hold half the averaged
// record: nothing is handed out in part, and the answer says so.
TEST_F(Zyn9000RecordsTest, AveragedRecordLongerThanTheTransferIsRefused) {
  PlaceBoard(Board9000());
  void* cu = m_cu;
  ASSERT_EQ(ZYNControlUnit_FindDevices(cu), 1) << ErrorLines();
  ASSERT_EQ(ZYN9000_WaveformAveragingSetup(cu, 1, 4, 256, 0, 0, 0x40), 1) << ErrorLines();
  // The averaged record is 256 sums of 4 bytes, 1024 in all. Two buffers of 512 would hold that
  // together, but the check goes by a single one.
  ASSERT_EQ(ZYN9000_SetTransferBuffers(cu, 1, 2, 512), 1) << ErrorLines();
  ASSERT_EQ(ZYN9000_WaveformAveragingArm(cu, 1), 1) << ErrorLines();
  std::vector<int> sums(256, 0x55);
  EXPECT_EQ(ZYN9000_WaveformAveragingGetWaveform(cu, 1, sums.data()), 0);
  EXPECT_EQ(sums, std::vector<int>(256, 0x55));
  EXPECT_EQ(
      Count("The transfer holds fewer bytes than the averaged waveform. It holds 512 bytes, the waveform 1024.\n"), 1u);
  EXPECT_EQ(ZYN9000_GetDataFormat(cu, 1), 0);
  // Buffers that hold the record again give the whole of it.
  ASSERT_EQ(ZYN9000_SetTransferBuffers(cu, 1, 2, 1024), 1);
  // The refused read ended the acquisition, so the engine is armed again; the averaging set-up
  // itself still holds.
  ASSERT_EQ(ZYN9000_WaveformAveragingArm(cu, 1), 1) << ErrorLines();
  ASSERT_EQ(ZYN9000_WaveformAveragingGetWaveform(cu, 1, sums.data()), 1) << ErrorLines();
  // The last sum is the one that a transfer cut short would leave at its fill value.
  EXPECT_NE(sums[255], 0x55);
}

TEST_F(Zyn9000RecordsTest, EveryRecordReadKeepsToTheStatedBuffers) {
  PlaceBoard(Board9000());
  m_processor->trigger_flags = (2u << 16) | 1;
  void* cu = m_cu;
  ASSERT_EQ(ZYNControlUnit_FindDevices(cu), 1) << ErrorLines();
  ASSERT_EQ(ZYN9000_MultiRecordSetup(cu, 1, 3, 600), 1) << ErrorLines();
  ASSERT_EQ(ZYN9000_ArmTrigger(cu, 1), 1);
  for (unsigned k = 0; k < 3; ++k)
    ASSERT_EQ(ZYN9000_SWTrig(cu, 1), 1);
  FillRecords(3, 600);
  // The same three records are read as 2-byte and as 4-byte samples.
  for (unsigned char bytes : {2, 4})
    ExpectRecordReadContract(cu, RecordReads("ZYN9000"), {1, 1, bytes, 0, 3, 600}, [this] { return ErrorLines(); });
}

// End to end through the exported functions only.
TEST_F(Zyn9000RecordsTest, RecordsAndAveragesThroughTheFamily) {
  PlaceBoard(Board9000());
  m_processor->trigger_flags = (2u << 16) | 1;
  void* cu = m_cu;
  ASSERT_EQ(ZYNControlUnit_FindDevices(cu), 1) << ErrorLines();
  ASSERT_EQ(ZYN9000_SetGainAndOffset(cu, 1, 1, 2048, 5), 1);
  EXPECT_EQ(Reg("GAIN_CONTROL_A_ADDR"), 2048u);
  int gain = 0, offset = 0;
  ASSERT_EQ(ZYN9000_GetGainAndOffset(cu, 1, 1, &gain, &offset), 1);
  EXPECT_EQ(gain, 2048);
  EXPECT_EQ(offset, 5);
  int level[1] = {300}, edge[1] = {1}, reset[1] = {-100};
  ASSERT_EQ(ZYN9000_SetupLevelTrigger(cu, 1, level, edge, reset, 1, 0), 1) << ErrorLines();
  EXPECT_EQ(ZYN9000_GetLvlTrigLevel(cu, 1), 300);
  ASSERT_EQ(ZYN9000_SetTriggerMode(cu, 1, 1), 1);

  constexpr unsigned kRecords = 3, kSamples = 600;
  ASSERT_EQ(ZYN9000_MultiRecordSetup(cu, 1, kRecords, kSamples), 1) << ErrorLines();
  ASSERT_EQ(ZYN9000_ArmTrigger(cu, 1), 1);
  EXPECT_EQ(ZYN9000_GetAcquiredAll(cu, 1), 0);
  for (unsigned k = 0; k < kRecords; ++k)
    ASSERT_EQ(ZYN9000_SWTrig(cu, 1), 1);
  EXPECT_EQ(ZYN9000_GetAcquiredAll(cu, 1), 1);
  FillRecords(kRecords, kSamples);
  // 0x7777 is 30551, far above the largest sample of 3297, so an unwritten place cannot pass for
  // data.
  std::vector<int16_t> out(kRecords * kSamples, 0x7777);
  void* buffers[1] = {out.data()};
  std::vector<uint8_t> headers(32 * kRecords);
  std::vector<uint64_t> stamps(kRecords);
  // The buffer size is given in samples of 2 bytes, not in bytes. Each record also yields 32
  // header bytes and one time stamp.
  ASSERT_EQ(ZYN9000_GetDataWHTS(cu, 1, buffers, headers.data(), stamps.data(), kRecords * kSamples, 2, 0, kRecords,
                                1, 0, kSamples, 0),
            1)
      << ErrorLines();
  // Samples rise by 3 and records by 1000, which is no multiple of 3, so no value occurs in two of
  // the three records and a swapped record is noticed.
  for (unsigned r = 0; r < kRecords; ++r)
    for (unsigned i = 0; i < kSamples; ++i)
      ASSERT_EQ(out[r * kSamples + i], RecordSample(r, i)) << "record " << r << " sample " << i;
  for (unsigned r = 1; r < kRecords; ++r)
    EXPECT_EQ(stamps[r] - stamps[r - 1], 8000u) << "1000 cycles of 8 samples";
  // Three records were acquired, so record 5 is refused by number before anything is collected.
  EXPECT_EQ(ZYN9000_CollectRecord(cu, 1, 5), 0);
  EXPECT_EQ(Count("Failed to verify triggered-status of desired record: 5 (m_acquired_records = 3)\n"), 1u);
  EXPECT_EQ(ZYN9000_DisarmTrigger(cu, 1), 1);
  EXPECT_EQ(ZYN9000_MultiRecordClose(cu, 1), 1);

  // An averaged record of four waveforms.
  ASSERT_EQ(ZYN9000_WaveformAveragingSetup(cu, 1, 4, 256, 0, 0, 0x40), 1) << ErrorLines();
  ASSERT_EQ(ZYN9000_WaveformAveragingArm(cu, 1), 1) << ErrorLines();
  unsigned char ready = 0;
  unsigned count = 0;
  // The exported function has no busy result, unlike the method of the device.
  ASSERT_EQ(ZYN9000_WaveformAveragingGetStatus(cu, 1, &ready, &count), 1);
  EXPECT_EQ(ready, 2);
  EXPECT_EQ(count, 4u);
  std::vector<int> sums(256, 0x55);
  ASSERT_EQ(ZYN9000_WaveformAveragingGetWaveform(cu, 1, sums.data()), 1) << ErrorLines();
  // The expected values are the simulator's own sums, so this checks the transfer and not the
  // arithmetic.
  EXPECT_EQ(sums, std::vector<int>(m_sim.sums.begin(), m_sim.sums.end()));
  EXPECT_EQ(ZYN9000_GetDataFormat(cu, 1), 0);
  EXPECT_EQ(ZYN9000_WaveformAveragingDisarm(cu, 1), 1);
  EXPECT_EQ(ZYN9000_DisarmTrigger(cu, 1), 1);
  DeleteZYNControlUnit(m_cu);
  // The pointer would otherwise still name the deleted control unit when the test body ends.
  m_cu = nullptr;
}

} // namespace
} // namespace zyntest
