// Each Gen5 model used through its own exported family only, on its
// simulated boards over USB 2.0 and PCIe: configured, a multi-record
// acquisition, an average of triggered ramps, and a clean stop.
#include "Gen5ModelTest.h"

#include "ZYNApi.h"

#include <gmock/gmock.h>

using namespace zyntest;

namespace {

// The family functions one run needs, taken from the model's own family.
struct Family {
  // Plain function pointers, so one test body can run against every model. In each call the void*
  // is the control unit and the int after it the device number.
  const char* name;
  uint32_t product;
  // Sample width, used both to pack the acquisition data and to set up the simulated averaging
  // engine.
  unsigned adc_bits;
  bool two_channels;
  int (*SetDataFormat)(void*, int, unsigned int);
  int (*GetDataFormat)(void*, int);
  int (*SetGainAndOffset)(void*, int, unsigned char, int, int);
  int (*GetGainAndOffset)(void*, int, unsigned char, int*, int*);
  int (*MultiRecordSetup)(void*, int, unsigned int, unsigned int);
  int (*ArmTrigger)(void*, int);
  int (*SWTrig)(void*, int);
  int (*GetAcquiredAll)(void*, int);
  int (*GetDataWHTS)(void*, int, void**, void*, void*, unsigned int, unsigned char, unsigned int, unsigned int,
                     unsigned char, unsigned int, unsigned int, unsigned char);
  int (*DisarmTrigger)(void*, int);
  int (*MultiRecordClose)(void*, int);
  int (*WaveformAveragingSetup)(void*, int, unsigned int, unsigned int, unsigned int, unsigned int, unsigned int);
  int (*WaveformAveragingArm)(void*, int);
  int (*WaveformAveragingGetStatus)(void*, int, unsigned char*, unsigned int*, unsigned char*);
  int (*WaveformAveragingGetWaveform)(void*, int, int*);
  int (*WaveformAveragingParseDataStream)(void*, int, unsigned int, int*, int**);
  int (*WaveformAveragingDisarm)(void*, int);
  int (*SetStreamStatus)(void*, int, int);
};

// Pastes the model name onto each function, so a family that lacks one of them fails to compile.
// The list fills Family by position. Many fields share the type int (*)(void*, int), so two of
// them swapped would still compile; keep the order the same as in the struct.
#define ZYN_TEST_FAMILY(model, product, bits, two)                                                        \
  Family {                                                                                                \
#model, product, bits, two, model##_SetDataFormat, model##_GetDataFormat, model##_SetGainAndOffset,   \
        model##_GetGainAndOffset, model##_MultiRecordSetup, model##_ArmTrigger, model##_SWTrig,           \
        model##_GetAcquiredAll, model##_GetDataWHTS, model##_DisarmTrigger, model##_MultiRecordClose,     \
        model##_WaveformAveragingSetup, model##_WaveformAveragingArm, model##_WaveformAveragingGetStatus, \
        model##_WaveformAveragingGetWaveform, model##_WaveformAveragingParseDataStream,                   \
        model##_WaveformAveragingDisarm, model##_SetStreamStatus                                          \
  }
const Family kFamilies[] = {ZYN_TEST_FAMILY(ZYN318, 5, 12, false), ZYN_TEST_FAMILY(ZYN326, 3, 14, false),
                            ZYN_TEST_FAMILY(ZYN517, 21, 12, true), ZYN_TEST_FAMILY(ZYN509, 1, 14, true)};

// Points into kFamilies, which has static lifetime and so outlives the generated cases.
struct Case {
  const Family* family;
  BoardTransport transport;
};

// Gives names such as ZYN318Pcie, made of letters and digits only, as GoogleTest requires.
std::string PrintCase(const testing::TestParamInfo<Case>& info) {
  return std::string(info.param.family->name) + (info.param.transport == BoardTransport::kPCIe ? "Pcie" : "Usb2");
}

// Pairs each of the four families with both transports, giving eight cases. The loop variable must
// stay a reference: the address of a copy would dangle.
std::vector<Case> AllCases() {
  std::vector<Case> cases;
  for (const Family& f : kFamilies)
    for (BoardTransport t : {BoardTransport::kUsb2, BoardTransport::kPCIe})
      cases.push_back({&f, t});
  return cases;
}

class Gen5FamilyTest : public Gen5ModelTest, public testing::WithParamInterface<Case> {
protected:
  const Family& F() const { return *GetParam().family; }
  // The engine's sample width and channel count are set to match the model before the device is
  // found. It returns void because ASSERT_EQ can only be used in such a function.
  void Open() {
    Board(Gen5ModelBoard({F().name, F().product, GetParam().transport}));
    m_alg->wfa_width = F().adc_bits;
    m_alg->wfa_two_channels = F().two_channels;
    ASSERT_EQ(Find(), 1) << ErrorLines();
  }
};

// One full session per model and transport. The second half runs on the same unit, so it also
// shows that averaging works after a closed multi-record acquisition.
TEST_P(Gen5FamilyTest, ConfiguresAcquiresAveragesAndStops) {
  const Family& f = F();
  Open();
  void* cu = m_cu;

  // Configured, and read back, through the family.
  ASSERT_EQ(f.SetDataFormat(cu, 1, 1), 1) << ErrorLines();
  EXPECT_EQ(f.GetDataFormat(cu, 1), 1);
  ASSERT_EQ(f.SetGainAndOffset(cu, 1, 1, 1536, -20), 1) << ErrorLines();
  int gain = 0, offset = 0;
  ASSERT_EQ(f.GetGainAndOffset(cu, 1, 1, &gain, &offset), 1);
  EXPECT_EQ(gain, 1536);
  EXPECT_EQ(offset, -20);
  // Gain and offset go back to 1024 and 0 before samples are compared with the generated ramp.
  ASSERT_EQ(f.SetGainAndOffset(cu, 1, 1, 1024, 0), 1);

  // A multi-record acquisition in format 1 (32-bit slots of ADC-width samples).
  constexpr unsigned kRecords = 2, kSamples = 1500;
  // Describes how samples lie in the simulated memory. The expected values below are worked out
  // from the same object, so packing and check cannot drift apart.
  const Gen5Packing packing{32, f.adc_bits, 2, f.two_channels, 128};
  const unsigned spp = packing.SamplesPerPage(), per_cycle = spp / packing.cycles;
  ASSERT_EQ(f.MultiRecordSetup(cu, 1, kRecords, kSamples), 1) << ErrorLines();
  // The register holds the number of pages per record less one.
  const unsigned ppr = Reg("MAX_PAGES_ADDR") + 1;
  // Each record takes its pages plus two more words. The ramp is written from r * slot + 2, past
  // those two words, so record 0 starts at word 2 and record 1 at slot + 2.
  const uint64_t slot = uint64_t(ppr) * packing.DramWords() + 2;
  // The ramps start at 0x100 and 0x200, so a record returned in the wrong place would not match.
  for (unsigned r = 0; r < kRecords; ++r)
    PackGen5Pages(*m_processor, r * slot + 2, ppr, packing, 0x100 * (r + 1));
  ASSERT_EQ(f.ArmTrigger(cu, 1), 1);
  for (unsigned r = 0; r < kRecords; ++r)
    ASSERT_EQ(f.SWTrig(cu, 1), 1);
  ASSERT_EQ(f.GetAcquiredAll(cu, 1), 1);
  std::vector<int32_t> a(kRecords * kSamples), b(kRecords * kSamples);
  void* buffers[2] = {a.data(), b.data()};
  // Each record's header is 32 bytes, read below as eight 32-bit words.
  std::vector<uint8_t> headers(32 * kRecords);
  std::vector<uint64_t> stamps(kRecords);
  // Bit 0 selects the first channel and bit 1 the second.
  const unsigned char mask = f.two_channels ? 3 : 1;
  ASSERT_EQ(f.GetDataWHTS(cu, 1, buffers, headers.data(), stamps.data(), kRecords * kSamples, 4, 0, kRecords, mask, 0,
                          kSamples, 0),
            1)
      << ErrorLines();
  for (unsigned r = 0; r < kRecords; ++r) {
    uint32_t h[8];
    // Copied rather than cast, because a byte buffer may not be read through a uint32_t pointer.
    std::memcpy(h, headers.data() + 32 * r, 32);
    // The header says where the record begins in its ring: word 1 is the page, word 0 the cycle
    // within that page. Both are turned into samples and added.
    const uint64_t first = uint64_t(h[1]) * spp + uint64_t(h[0]) * per_cycle;
    for (unsigned i = 0; i < kSamples; ++i) {
      // A record's pages form a ring, so positions wrap at ppr * spp. If the first sample is 10
      // before the end, sample 10 of the record is found at position 0.
      const uint64_t n = (first + i) % (uint64_t(ppr) * spp);
      ASSERT_EQ(a[r * kSamples + i], SignedSample(RampValue(0x100 * (r + 1), n, 0), f.adc_bits)) << r << ":" << i;
      if (f.two_channels) {
        ASSERT_EQ(b[r * kSamples + i], SignedSample(RampValue(0x100 * (r + 1), n, 1), f.adc_bits)) << r << ":" << i;
      }
    }
  }
  EXPECT_EQ(f.DisarmTrigger(cu, 1), 1);
  EXPECT_EQ(f.MultiRecordClose(cu, 1), 1);

  // An average of five triggered ramps, read in one transfer and split.
  constexpr unsigned kWaveforms = 5, kLength = 256;
  ASSERT_EQ(f.WaveformAveragingSetup(cu, 1, kWaveforms, kLength, 0, 0, 0x40), 1) << ErrorLines();
  ASSERT_EQ(f.WaveformAveragingArm(cu, 1), 1) << ErrorLines();
  // Start values the engine should not report, so an output the call leaves untouched is noticed.
  unsigned char done = 9, active = 9;
  unsigned int count = 99;
  ASSERT_EQ(f.WaveformAveragingGetStatus(cu, 1, &done, &count, &active), 1);
  EXPECT_EQ(done, 0);
  // Two triggers more than the set-up asked for: seven are sent and the count must stay at five.
  for (unsigned k = 0; k < kWaveforms + 2; ++k)
    ASSERT_EQ(f.SWTrig(cu, 1), 1);
  ASSERT_EQ(f.WaveformAveragingGetStatus(cu, 1, &done, &count, &active), 1);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(active, 2);
  EXPECT_EQ(count, kWaveforms) << "the engine stops at the set-up's count";

  // Both channels come in one stream, so a two-channel model returns 512 values for 256 samples.
  // The eight spare entries catch a copy that runs too far.
  const unsigned values = f.two_channels ? 2 * kLength : kLength;
  std::vector<int> sums(values + 8, 0x5A5A5A5A);
  ASSERT_EQ(f.WaveformAveragingGetWaveform(cu, 1, sums.data()), 1) << ErrorLines();
  EXPECT_EQ(m_alg->wfa_readouts, 1u);
  EXPECT_EQ(sums[values], 0x5A5A5A5A) << "no more than the value count is copied";
  EXPECT_EQ(ZYN_GetDataFormat(cu, 1), 0) << "the readout ends in format 0";
  std::vector<int> ch_a(kLength, -1), ch_b(kLength, -1);
  // Both pointers are passed for every model, but the second channel is checked only where there
  // is one.
  int* channels[2] = {ch_a.data(), ch_b.data()};
  ASSERT_EQ(f.WaveformAveragingParseDataStream(cu, 1, kLength, sums.data(), channels), 1);
  for (unsigned i = 0; i < kLength; ++i) {
    // The engine returns sums and does not divide: a sample of 100 over five waveforms reads 500.
    ASSERT_EQ(ch_a[i], int(kWaveforms) * m_alg->WfaSample(i, 0)) << i;
    if (f.two_channels) {
      ASSERT_EQ(ch_b[i], int(kWaveforms) * m_alg->WfaSample(i, 1)) << i;
    }
  }
  // The ZYN509's readout leaves streaming on for the next waveform.
  EXPECT_EQ(f.WaveformAveragingDisarm(cu, 1), 1);
  EXPECT_EQ(Algo(0x2C00) & 3u, 0u);
  EXPECT_EQ(f.SetStreamStatus(cu, 1, 0), 1);
  EXPECT_EQ(f.DisarmTrigger(cu, 1), 1);
  EXPECT_EQ(f.MultiRecordClose(cu, 1), 1);
  // The ring's other transfer gets nothing after the readout: deleting waits
  // for its time-out, as with a board.
  m_cu = nullptr;
  WhileTimePasses([cu] {
    DeleteZYNControlUnit(cu);
    return 1;
  });
}

// A read before the engine has added every waveform is refused and leaves
// the run as it was: the average goes on and is read once complete.
TEST_P(Gen5FamilyTest, AReadBeforeTheAverageIsCompleteLeavesTheRunGoing) {
  const Family& f = F();
  Open();
  void* cu = m_cu;
  constexpr unsigned kWaveforms = 3, kLength = 256;
  ASSERT_EQ(f.WaveformAveragingSetup(cu, 1, kWaveforms, kLength, 0, 0, 0x40), 1) << ErrorLines();
  ASSERT_EQ(f.WaveformAveragingArm(cu, 1), 1) << ErrorLines();
  // Set after the arm. A completed readout ends in format 0, so reading 1 further down shows that
  // the refused one changed nothing.
  ASSERT_EQ(f.SetDataFormat(cu, 1, 1), 1);
  ASSERT_EQ(f.SWTrig(cu, 1), 1);
  // Taken after the first trigger and right before the early read, so any difference afterwards is
  // due to that read.
  const uint32_t control = Algo(0x2C00), trig_setup = Reg("TRIG_SETUP_ADDR"), stream = Reg("STREAM_EN_ADDR");

  const unsigned values = f.two_channels ? 2 * kLength : kLength;
  std::vector<int> sums(values, 0x5A5A5A5A);
  // One of three waveforms has been added, so the read must fail without starting a readout or
  // touching the target.
  EXPECT_EQ(f.WaveformAveragingGetWaveform(cu, 1, sums.data()), 0);
  EXPECT_THAT(DeviceLog(), testing::HasSubstr("The waveform average is not complete"));
  EXPECT_EQ(m_alg->wfa_readouts, 0u);
  EXPECT_EQ(sums[0], 0x5A5A5A5A);
  EXPECT_EQ(Algo(0x2C00), control) << "the engine stays armed";
  EXPECT_EQ(Reg("TRIG_SETUP_ADDR"), trig_setup);
  EXPECT_EQ(Reg("STREAM_EN_ADDR"), stream);
  EXPECT_EQ(f.GetDataFormat(cu, 1), 1);

  // Starts at 1 because one trigger was already sent: two more make three. A count of three then
  // shows that the early read did not restart the average.
  for (unsigned k = 1; k < kWaveforms; ++k)
    ASSERT_EQ(f.SWTrig(cu, 1), 1);
  unsigned char done = 9, active = 9;
  unsigned int count = 99;
  ASSERT_EQ(f.WaveformAveragingGetStatus(cu, 1, &done, &count, &active), 1);
  EXPECT_EQ(count, kWaveforms) << "no trigger was lost";
  ASSERT_EQ(done, 1);
  ASSERT_EQ(f.WaveformAveragingGetWaveform(cu, 1, sums.data()), 1) << ErrorLines();
  std::vector<int> ch_a(kLength, -1), ch_b(kLength, -1);
  int* channels[2] = {ch_a.data(), ch_b.data()};
  ASSERT_EQ(f.WaveformAveragingParseDataStream(cu, 1, kLength, sums.data(), channels), 1);
  for (unsigned i = 0; i < kLength; ++i)
    ASSERT_EQ(ch_a[i], int(kWaveforms) * m_alg->WfaSample(i, 0)) << i;
  EXPECT_EQ(f.WaveformAveragingDisarm(cu, 1), 1);
  m_cu = nullptr;
  WhileTimePasses([cu] {
    DeleteZYNControlUnit(cu);
    return 1;
  });
}

// Both tests run for every model on both transports.
INSTANTIATE_TEST_SUITE_P(Families, Gen5FamilyTest, testing::ValuesIn(AllCases()), PrintCase);

} // namespace
