// Waveform averaging of the Gen5 models on their simulated boards: the
// set-up's checks and register values per model, the arm sequence, and the
// readout's refusals (a null target, no buffers, buffers changed since the
// set-up, sizes beyond 32 bits).
#include "Gen5ModelTest.h"

#include "ZYNApi.h"
#include "gen5/ZYN509.h"

#include <gmock/gmock.h>

using namespace zyntest;
using testing::HasSubstr;

namespace {

// Shared fixture for the averaging tests. Boards default to USB 2.0, and PCIe has to be asked for.
class AveragingTest : public Gen5ModelTest {
protected:
  // Builds the simulated board, finds it and returns the device as its common base ZYNV5, so one
  // test body can drive any of the models. A failed find is reported with the logged errors, but
  // does not end the test.
  ZYNV5& Opened(const char* name, uint32_t product, BoardTransport transport = BoardTransport::kUsb2) {
    Board(Gen5ModelBoard({name, product, transport}));
    EXPECT_EQ(Find(), 1) << ErrorLines();
    return Device<ZYNV5>();
  }
};

// One averaging set-up with all it should leave behind: the return value, the stored value count,
// four registers and the log.
struct SetupCase {
  const char* label;
  const char* model;
  uint32_t product;
  BoardTransport transport;
  unsigned waveforms, samples, pretrig, holdoff, flags;
  int result;
  unsigned error;       // recorded on failure (0: none expected)
  unsigned value_count; // stored after the set-up
  // Registers the set-up leaves (0x2C01, 0x2C02, 0x2C03, 0x2C05); ~0: not written.
  uint32_t cycles, count, pretrig_reg, wait;
  // Text the device log must contain. When null, the test checks instead that the set-up logged no
  // further buffer-size complaint.
  const char* message;
};

// Marker put in the registers before the set-up. A register that still reads this afterwards was
// not written, which tells a refusal before any write from a failure later on.
constexpr uint32_t kUnset = 0xDEADBEEF;
constexpr BoardTransport kUsb = BoardTransport::kUsb2;
constexpr BoardTransport kPcie = BoardTransport::kPCIe;

// The cycle register holds samples per cycle divided out: 64 samples give 16 on the ZYN318 (4 per
// cycle) and 32 on the ZYN517 (2 per cycle). The pretrigger rows sit on both sides of a limit of
// 505: the ZYN318 turns 1935 into 483 + 22 = 505 and refuses 1936, and the ZYN517 turns 961 into
// 480 + 25 = 505 and refuses 962. With 400 samples the ZYN509 writes 200 plain, 225 with flag bit
// 0 and 0x2000 set, and 100 in the one-channel row.
const SetupCase kSetups[] = {
    {"318 one cycle", "ZYN318", 5, kUsb, 1, 4, 0, 0, 0, 1, 0, 4, 1, 1, 22, 10, nullptr},
    {"318 three samples", "ZYN318", 5, kUsb, 1, 3, 0, 0, 0, 0, 0x5001, 0, kUnset, kUnset, kUnset, kUnset, nullptr},
    {"318 too long", "ZYN318", 5, kUsb, 1, 65540, 0, 0, 0, 0, 0x5001, 0, kUnset, kUnset, kUnset, kUnset, nullptr},
    {"318 longest pretrigger", "ZYN318", 5, kUsb, 2, 64, 1935, 0, 0, 1, 0, 64, 16, 2, 505, 10, nullptr},
    {"318 pretrigger too long", "ZYN318", 5, kUsb, 2, 64, 1936, 0, 0, 0, 0x5001, 0, kUnset, kUnset, kUnset, kUnset,
     nullptr},
    {"318 no waveforms", "ZYN318", 5, kUsb, 0, 64, 0, 0, 0, 0, 0x5001, 0, kUnset, kUnset, kUnset, kUnset, nullptr},
    {"318 too many waveforms", "ZYN318", 5, kUsb, 65536, 64, 0, 0, 0, 0, 0x5001, 0, kUnset, kUnset, kUnset, kUnset,
     nullptr},
    {"318 holdoff too long", "ZYN318", 5, kUsb, 1, 64, 0, 262140, 0, 0, 0x5001, 0, kUnset, kUnset, kUnset, kUnset,
     nullptr},
    {"318 0x20 with 0x80", "ZYN318", 5, kUsb, 1, 64, 0, 0, 0xA0, 0, 0x5001, 0, kUnset, kUnset, kUnset, kUnset, nullptr},
    // The engine adds whole cycles: a tail sample would be left out.
    {"318 n=1030 not whole cycles", "ZYN318", 5, kUsb, 1, 1030, 0, 0, 0, 0, 0x5001, 0, kUnset, kUnset, kUnset, kUnset,
     "Waveform length 1030 is not a multiple of 4 samples.\n"},
    // 2 x 4112 bytes: the transport takes whole 512-byte blocks only.
    {"318 n=1028 buffers", "ZYN318", 5, kUsb, 1, 1028, 0, 0, 0x40, 0, 0, 0, 257, 1, 22, 10,
     "The buffer size must be a multiple of 512."},
    {"318 wait 0x10", "ZYN318", 5, kUsb, 1, 64, 0, 0, 0x10, 1, 0, 64, 16, 1, 22, 1000, nullptr},
    {"318 wait 0x18", "ZYN318", 5, kUsb, 1, 64, 0, 0, 0x18, 1, 0, 64, 16, 1, 22, 10, nullptr},
    {"318 wait 0x14", "ZYN318", 5, kUsb, 1, 64, 0, 0, 0x14, 1, 0, 64, 16, 1, 22, 1, nullptr},
    {"517 one channel", "ZYN517", 21, kUsb, 3, 1024, 0, 0, 0x140, 1, 0, 1024, 512, 3, 25, 10, nullptr},
    {"517 both one-channel flags", "ZYN517", 21, kUsb, 3, 1024, 0, 0, 0x300, 0, 0x5001, 0, kUnset, kUnset, kUnset,
     kUnset, nullptr},
    {"517 two channels", "ZYN517", 21, kUsb, 3, 1024, 961, 0, 0x40, 1, 0, 2048, 512, 3, 505, 10, nullptr},
    {"517 pretrigger too long", "ZYN517", 21, kUsb, 3, 1024, 962, 0, 0, 0, 0x5001, 0, kUnset, kUnset, kUnset, kUnset,
     nullptr},
    {"517 wait 0x10", "ZYN517", 21, kUsb, 1, 64, 0, 0, 0x10, 1, 0, 128, 32, 1, 25, 50, nullptr},
    {"509 step on PCIe", "ZYN509", 1, kPcie, 1, 40, 0, 0, 0x40, 0, 0, 0, kUnset, kUnset, kUnset, kUnset,
     "Waveform length for should be in steps of 16 samples on p*ie!\n"},
    {"509 step on USB", "ZYN509", 1, kUsb, 1, 48, 0, 0, 0x40, 0, 0, 0, kUnset, kUnset, kUnset, kUnset,
     "Waveform length should be in steps of 64 samples on usb!\n"},
    {"509 triggered streaming", "ZYN509", 1, kPcie, 10, 48, 0, 0, 0x800, 1, 0, 48, 24, 1, 0, 10,
     "Changing number of waveforms to 1 because Triggered Streaming is active\n"},
    {"509 one channel in bits 12-13", "ZYN509", 1, kUsb, 1, 64, 400, 0, 0x2040, 1, 0, 128, 32, 1, 100, 10, nullptr},
    {"509 as ZYN517", "ZYN509", 1, kUsb, 1, 64, 400, 0, 0x2041, 1, 0, 128, 32, 1, 225, 10, nullptr},
    {"509 plain", "ZYN509", 1, kUsb, 1, 64, 400, 0, 0, 1, 0, 128, 32, 1, 200, 10,
     "Continuous streaming is used! User is responsible for setting up transfer buffers correctly.\n"},
    {"509 wait 0x14", "ZYN509", 1, kUsb, 1, 64, 0, 0, 0x14, 1, 0, 128, 32, 1, 0, 0, nullptr},
    {"509 one sample", "ZYN509", 1, kUsb, 1, 0, 0, 0, 0, 0, 0x5001, 0, kUnset, kUnset, kUnset, kUnset, nullptr},
    // No upper limit on the length: 4 x (n / 2) sums no longer fit 32 bits of bytes.
    {"509 beyond 32 bits", "ZYN509", 1, kUsb, 1, 0x20000000, 0, 0, 0x40, 0, 0x5001, 0, kUnset, kUnset, kUnset, kUnset,
     nullptr},
};

class SetupTest : public AveragingTest, public testing::WithParamInterface<SetupCase> {};

// Runs one row: marks the registers, calls the set-up, then compares the result, the stored state,
// the registers and the log.
TEST_P(SetupTest, ChecksWritesAndStoresTheValueCount) {
  const SetupCase& c = GetParam();
  ZYNV5& d = Opened(c.model, c.product, c.transport);
  // Marked after the device is opened, so whatever bring-up wrote here cannot pass for the
  // set-up's work.
  for (uint32_t r : {0x2C01u, 0x2C02u, 0x2C03u, 0x2C05u})
    m_processor->SetAlgoRegister(r, kUnset);
  // Counted beforehand, so that lines logged while opening the device are not held against the
  // set-up.
  const size_t buffers_before = Count("The buffer size must be a multiple of 512.");
  EXPECT_EQ(d.WaveformAveragingSetup(c.waveforms, c.samples, c.pretrig, c.holdoff, c.flags), c.result);
  // Some rows fail without an expected error code, such as the 1028-sample one, whose registers
  // are written before the buffers are refused. For those the last error is left unchecked.
  if (c.error != 0) {
    EXPECT_EQ(LastError(), c.error);
  }
  // A failed set-up must leave a value count and flags of zero, since a later readout relies on
  // both.
  EXPECT_EQ(d.WfaValueCount(), c.value_count);
  EXPECT_EQ(d.WfaFlags(), c.result ? c.flags : 0u);
  EXPECT_EQ(Algo(0x2C01), c.cycles);
  EXPECT_EQ(Algo(0x2C02), c.count);
  EXPECT_EQ(Algo(0x2C03), c.pretrig_reg);
  EXPECT_EQ(Algo(0x2C05), c.wait);
  // The wait value is written to a second register as well. That one was not marked, so it is
  // compared only when the set-up got as far as writing the wait.
  if (c.wait != kUnset) {
    EXPECT_EQ(Algo(0x2E01), c.wait);
  }
  if (c.message != nullptr) {
    EXPECT_THAT(DeviceLog(), HasSubstr(c.message));
  } else {
    EXPECT_EQ(Count("The buffer size must be a multiple of 512."), buffers_before);
  }
}

// The label becomes part of the test name. GoogleTest accepts only letters, digits and underscores
// there and needs each name to be unique, so labels must stay distinct after Identifier.
INSTANTIATE_TEST_SUITE_P(Cases, SetupTest, testing::ValuesIn(kSetups),
                         [](const testing::TestParamInfo<SetupCase>& i) { return Identifier(i.param.label); });

// On the ZYN326 the set-up itself writes the control register. It is zeroed first, so the 2 can
// only come from the set-up.
TEST_F(AveragingTest, Zyn326SetupStartsTheEngine) {
  ZYNV5& d326 = Opened("ZYN326", 3);
  m_processor->SetAlgoRegister(0x2C00, 0);
  ASSERT_EQ(d326.WaveformAveragingSetup(1, 64, 0, 0, 0), 1);
  EXPECT_EQ(Algo(0x2C00), 2u);
}

// Counterpart of the ZYN326 test: an arbitrary pattern in the control register must survive the
// set-up unchanged.
TEST_F(AveragingTest, Zyn517SetupLeavesTheControlRegister) {
  ZYNV5& d517 = Opened("ZYN517", 21);
  m_processor->SetAlgoRegister(0x2C00, 0x1234);
  ASSERT_EQ(d517.WaveformAveragingSetup(1, 64, 0, 0, 0), 1);
  EXPECT_EQ(Algo(0x2C00), 0x1234u);
}

// The control bits the arm leaves, per model and stored flags.
struct ArmCase {
  const char* model;
  uint32_t product;
  unsigned flags;
  // Expected contents of 0x2C00, leaving out bits 12 and 13, and of 0x2E00.
  uint32_t control, control2;
  // Whether bit 17 of the trigger set-up register is set after the arm.
  bool trig17;
  // The test selects format 1 before the arm, so a 0 here means the arm changed it.
  int format; // after the arm
};
// Every row has the base bits 0x003, and flags add to them: 0x80 adds 0x004, 0x20 adds 0x020, and
// 0x400 adds 0x200 plus bit 1 of 0x2E00. So 0x480 gives 0x003 + 0x004 + 0x200 = 0x207. Flag 0x100
// adds 0x080 on the ZYN517 and nothing on the ZYN318.
const ArmCase kArms[] = {
    {"ZYN318", 5, 0x00, 0x003, 0, false, 1},   {"ZYN318", 5, 0x80, 0x007, 0, false, 1},
    {"ZYN318", 5, 0x20, 0x023, 0, true, 0},    {"ZYN318", 5, 0x400, 0x203, 2, false, 1},
    {"ZYN318", 5, 0x100, 0x003, 0, false, 1},  {"ZYN517", 21, 0x100, 0x083, 0, false, 1},
    {"ZYN517", 21, 0x200, 0x043, 0, false, 1}, {"ZYN509", 1, 0x480, 0x207, 2, false, 1},
};

class ArmTest : public AveragingTest, public testing::WithParamInterface<ArmCase> {};

// The arm takes no flags of its own; it works from those the set-up stored. Each row therefore
// goes through set-up, arm, shutdown and disarm in that order.
TEST_P(ArmTest, SetsTheControlBitsOfTheStoredFlags) {
  const ArmCase& c = GetParam();
  ZYNV5& d = Opened(c.model, c.product);
  ASSERT_EQ(d.SetDataFormat(1), 1);
  ASSERT_EQ(d.WaveformAveragingSetup(1, 64, 0, 0, c.flags), 1);
  m_processor->SetAlgoRegister(0x2C00, 0x400 | 0x24); // shut down, bits 2 and 5: cleared by the arm
  m_processor->SetAlgoRegister(0x2E00, 0);
  ASSERT_EQ(d.WaveformAveragingArm(), 1);
  // Bits 12 and 13 are masked out because the table does not cover them.
  EXPECT_EQ(Algo(0x2C00) & ~0x3000u, c.control);
  EXPECT_EQ(Algo(0x2E00), c.control2);
  EXPECT_EQ((Reg("TRIG_SETUP_ADDR") >> 17) & 1u, c.trig17 ? 1u : 0u);
  EXPECT_EQ((Reg("TRIG_SETUP_ADDR") >> 16) & 5u, 0u) << "bits 16 and 18 pulsed";
  EXPECT_EQ(d.GetDataFormat(), c.format);
  // Shutdown sets bit 10 again, the bit the arm had to clear. The disarm then drops the two low
  // run bits and bit 1 of 0x2E00.
  ASSERT_EQ(d.WaveformAveragingShutdown(), 1);
  EXPECT_EQ(Algo(0x2C00) & 0x400u, 0x400u);
  ASSERT_EQ(d.WaveformAveragingDisarm(), 1);
  EXPECT_EQ(Algo(0x2C00) & 3u, 0u);
  EXPECT_EQ(Algo(0x2E00) & 2u, 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, ArmTest, testing::ValuesIn(kArms));

class ReadoutTest : public AveragingTest, public testing::WithParamInterface<BoardTransport> {};

// Three refusals in a row on one device. Each must return 0, and the readout counter shows how far
// the call got before it stopped.
TEST_P(ReadoutTest, RefusesWhatWouldNotFitOrHasNoTarget) {
  ZYNV5& d = Opened("ZYN318", 5, GetParam());
  // Filled with a pattern, so a refused readout that still copied data would show.
  std::vector<int> sums(512, 0x5A5A5A5A);

  // Without flag 0x40 no data moves; the device is left stopped in format 0.
  ASSERT_EQ(d.WaveformAveragingSetup(1, 256, 0, 0, 0), 1);
  // Format 1 is chosen so that the 0 read back below can only come from the refused readout.
  ASSERT_EQ(d.SetDataFormat(1), 1);
  EXPECT_EQ(d.WaveformAveragingGetWaveform(sums.data()), 0);
  EXPECT_EQ(m_alg->wfa_readouts, 0u);
  EXPECT_EQ(d.GetDataFormat(), 0);
  EXPECT_EQ(Reg("STREAM_EN_ADDR"), 0u);

  ASSERT_EQ(d.WaveformAveragingSetup(1, 256, 0, 0, 0x40), 1);
  EXPECT_EQ(d.WaveformAveragingGetWaveform(nullptr), 0);
  EXPECT_EQ(m_alg->wfa_readouts, 0u) << "a null target stops before the readout";

  // Buffers the caller made smaller since the set-up: 1024 bytes of sums
  // would run past the 512 the transfer holds.
  ASSERT_EQ(d.SetTransferBuffers(2, 512), 1);
  // The average has to be complete, since an unfinished one is refused earlier for another reason.
  // One trigger is enough for a set-up of one waveform.
  ASSERT_EQ(d.WaveformAveragingArm(), 1);
  ASSERT_EQ(d.SWTrig(), 1);
  EXPECT_EQ(d.WaveformAveragingGetWaveform(sums.data()), 0);
  // Here the readout did start, unlike in the two cases above. It is refused on the size of the
  // transfer, before anything is copied: 256 sums of 4 bytes make 1024, against 512.
  EXPECT_EQ(m_alg->wfa_readouts, 1u);
  EXPECT_EQ(sums[0], 0x5A5A5A5A);
  EXPECT_EQ(d.GetDataFormat(), 0);
  EXPECT_EQ(Reg("STREAM_EN_ADDR"), 0u);
  EXPECT_THAT(
      DeviceLog(),
      HasSubstr("The transfer holds fewer bytes than the averaged waveform. It holds 512 bytes, the waveform 1024.\n"));
  // The test deletes the unit itself, so the fixture's handle is cleared first. The delete runs
  // while the simulated clock moves, and the lambda returns a value because WhileTimePasses passes
  // one back.
  void* unit = m_cu;
  m_cu = nullptr;
  WhileTimePasses([unit] {
    DeleteZYNControlUnit(unit);
    return 1;
  });
}

INSTANTIATE_TEST_SUITE_P(Transports, ReadoutTest, testing::Values(kUsb, kPcie));

// A good set-up comes first, so there are stored flags and a count for the failed one to wipe.
// Without that, the zeros below would prove nothing.
TEST_F(AveragingTest, AFailedSetupLeavesNothingToRead) {
  ZYNV5& d = Opened("ZYN517", 21);
  ASSERT_EQ(d.WaveformAveragingSetup(1, 64, 0, 0, 0x40), 1);
  m_processor->faults.failing_command = 32;
  Gen5Processor& p = *m_processor;
  EXPECT_EQ(
      WhileTimePasses([&] { return d.WaveformAveragingSetup(1, 64, 0, 0, 0x40); }), 0);
  // Shows that the second set-up failed because of the injected fault and not because its
  // arguments were refused.
  EXPECT_GT(p.withheld, 0u) << "the board withheld the answer";
  m_processor->faults.failing_command = -1;
  EXPECT_EQ(d.WfaFlags(), 0u);
  EXPECT_EQ(d.WfaValueCount(), 0u);
  // Sized for the first set-up, 64 samples on two channels. The readout must still refuse, as that
  // set-up no longer counts.
  std::vector<int> sums(128);
  EXPECT_EQ(d.WaveformAveragingGetWaveform(sums.data()), 0);
  EXPECT_EQ(m_alg->wfa_readouts, 0u);
}

// The readout takes one transfer of the ring and leaves the others queued,
// which nothing answers: the close cancels them rather than wait for a
// time-out the clock may never reach.
TEST_F(AveragingTest, TheCloseAfterAReadoutCancelsTheTransfersItLeftQueued) {
  Opened("ZYN318", 5);
  void* unit = m_cu;
  ASSERT_EQ(ZYN_WaveformAveragingSetup(unit, 1, 2, 256, 0, 0, 0x40), 1) << ErrorLines();
  ASSERT_EQ(ZYN_WaveformAveragingArm(unit, 1), 1) << ErrorLines();
  // Two triggers complete the average of two waveforms, which the readout requires.
  for (int k = 0; k < 2; ++k)
    ASSERT_EQ(ZYN_SWTrig(unit, 1), 1);
  std::vector<int> sums(512);
  ASSERT_EQ(ZYN_WaveformAveragingGetWaveform(unit, 1, sums.data()), 1) << ErrorLines();
  // Precondition of the whole test: with nothing left queued, the close would have nothing to
  // cancel.
  ASSERT_GT(m_usb->TransfersInFlight(), 0u);
  m_cu = nullptr;
  const size_t queued = m_usb->TransfersInFlight();
  // The close runs without WhileTimePasses and must leave the simulated clock exactly where it
  // was.
  const uint64_t at = m_clock->NowNs();
  DeleteZYNControlUnit(unit);
  EXPECT_EQ(m_clock->NowNs() - at, 0u) << "the close waits for the queued transfers' time-out";
  EXPECT_GE(m_usb->TransfersCancelled(), queued) << "the transfers' time-out ended them, not the close";
  EXPECT_EQ(m_usb->TransfersInFlight(), 0u);
  EXPECT_EQ(Occurrences("did not come back"), 0u);
}

} // namespace
