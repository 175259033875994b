// The acquisition drivers of the ZYN5, ZYN6 and Gen7 families against the
// simulated board.
#include "GenericModules/GenMod_Acquisition.h"
#include "ModuleTest.h"
#include "ZYN5Modules/ZYN5_Acquisition.h"
#include "ZYN6Modules/ZYN6_Acquisition.h"

using namespace zyntest;

namespace {

class Acquisition : public Gen7ModuleTest {
protected:
  template <class T>
  std::unique_ptr<T> Versioned(uint32_t major, uint32_t minor, int expected) {
    auto t = Unbound<T>();
    Board().Poke(kBase + 4, major << 16 | minor);
    EXPECT_EQ(t->Init(kBase), expected) << major << "." << minor;
    Mark();
    return t;
  }
  unsigned m_zyn5_parallel[4] = {8, 8, 8, 8};
};

TEST_F(Acquisition, VersionRangesOfTheFourFamilies) {
  struct Case {
    int family; // 0 ZYN5, 1 Gen7, 2 Gen7 PD, 3 ZYN6
    uint32_t major, minor;
    int result;
  };
  const Case cases[] = {{0, 0, 2, 1}, {0, 0, 5, 1}, {0, 0, 1, 0}, {0, 1, 0, 0}, {1, 0, 0, 1}, {1, 2, 3, 1},
                        {1, 3, 0, 0}, {2, 0, 3, 1}, {2, 0, 1, 0}, {3, 0, 3, 1}, {3, 1, 0, 0}};
  for (const Case& c : cases) {
    std::unique_ptr<AcquisitionModule> t;
    switch (c.family) {
    case 0: t = Versioned<ZYN5_Acquisition>(c.major, c.minor, c.result); break;
    case 1: t = Versioned<ZYNGen7_Acquisition>(c.major, c.minor, c.result); break;
    case 2: t = Versioned<ZYNGen7_AcquisitionPD>(c.major, c.minor, c.result); break;
    default: t = Versioned<ZYN6_Acquisition>(c.major, c.minor, c.result); break;
    }
    char name[64] = {};
    t->GetModuleName(name);
    EXPECT_STREQ(name, c.family == 2 ? "AcquisitionPD" : "Acquisition");
    if (c.result == 0) {
      EXPECT_TRUE(Logged("Module version check failed.\n"));
      EXPECT_EQ(Logger()->GetLastError(), 0x3600u);
      EXPECT_EQ(t->ArmGlobal(true), 0) << "a refused version reaches no register";
      EXPECT_TRUE(Writes().empty());
    }
  }
  EXPECT_TRUE(Logged("Module version is higher than this API is built for, but module is backwards-compatible."));
}

TEST_F(Acquisition, UnboundDriversRecordNotSupportedAndTouchNothing) {
  auto z5 = Unbound<ZYN5_Acquisition>();
  auto g = Unbound<ZYNGen7_Acquisition>();
  auto pd = Unbound<ZYNGen7_AcquisitionPD>();
  auto z6 = Unbound<ZYN6_Acquisition>();
  z5->SetParameters(1, m_zyn5_parallel);
  g->SetParameters(1, 8);
  pd->SetParameters(1, 8);
  z6->SetParameters(1, 8);
  for (int rc : {z5->ArmGlobal(true), z5->SetRecordLength(1, 8), g->SetRecordLength(1, 8), g->Reset(),
                 pd->SetTriggerDelay(1, 1), z6->SetRecordLength(1, 8, true), z6->Reset()})
    EXPECT_EQ(rc, 0);
  EXPECT_EQ(Logger()->GetLastError(), 0x1000u);
  EXPECT_TRUE(NewCommands().empty());
  unsigned v = 1;
  EXPECT_EQ(g->GetRecordLength(1, &v), 1) << "stored values answer without a module";
  EXPECT_EQ(v, 0u);
}

TEST_F(Acquisition, Zyn5ConvertsLengthsAndDelaysToWords) {
  auto t = Versioned<ZYN5_Acquisition>(0, 3, 1);
  ASSERT_EQ(t->SetParameters(2, m_zyn5_parallel), 1);
  EXPECT_EQ(t->SetRecordLength(1, 1000), 1);
  EXPECT_EQ(Reg(0x1C), 125u);
  EXPECT_EQ(t->SetDataFormat(1, 4), 1);
  EXPECT_EQ(Reg(0x1C), 250u) << "a new divisor rewrites the stored length";
  Board().Poke(kBase + 0x18, 0x100);
  EXPECT_EQ(t->SetTriggerDelay(1, 10), 1);
  EXPECT_EQ(Reg(0x2C), 3u);
  EXPECT_EQ(Reg(0x18), 0x110u);
  unsigned v = 0;
  EXPECT_EQ(t->GetTriggerDelay(1, &v), 1);
  EXPECT_EQ(v, 12u);
  // Channel 2 lies one 28-byte stride further.
  EXPECT_EQ(t->SetNumberOfRecords(2, 0xFFFFFFFF), 1);
  EXPECT_EQ(Reg(0x20 + 28), 0xFFFFFFFFu);
  EXPECT_EQ(Reg(0x18 + 28), 1u << 5);
  EXPECT_EQ(t->SetNumberOfRecords(2, 7), 1);
  EXPECT_EQ(Reg(0x18 + 28), 0u);
  Writes();
  EXPECT_EQ(t->SetRecordLength(3, 8), 0) << "beyond the channel count";
  EXPECT_EQ(t->GetTriggerDelay(3, &v), 0);
  EXPECT_TRUE(Logged("Invalid channel ID: 3"));
  EXPECT_TRUE(Writes().empty());

  Board().Poke(kBase + 0x10, 0x7FFF8003);
  unsigned a = 0, b = 0, d = 0;
  EXPECT_EQ(t->GetEventCounters(&a, &b, nullptr), 1);
  EXPECT_EQ(a, 0xFFFFu);
  EXPECT_EQ(b, 0x8003u);

  auto old = Versioned<ZYN5_Acquisition>(0, 2, 1);
  old->SetParameters(1, m_zyn5_parallel);
  EXPECT_EQ(old->EnableInfiniteRecordLength(1, false), 1);
  EXPECT_EQ(old->EnableInfiniteRecordLength(1, true), 0);
  EXPECT_TRUE(Logged("Firmware is too old to support continuous streaming.\n"));
  EXPECT_TRUE(Writes().empty());
  (void)d;
}

TEST_F(Acquisition, Gen7DelaysStridesAndPostTrigger) {
  struct Case {
    uint32_t major;
    unsigned bytes, delay_written, delay_stored, control2, post3;
  };
  for (const Case& c : {Case{1, 2, 10, 16, 0x2C, 0x88}, Case{1, 4, 24, 12, 0x2C, 0x88},
                        Case{2, 4, 24, 12, 0x30, 0x2C + 2 * 32}}) {
    auto t = Versioned<ZYNGen7_Acquisition>(c.major, 0, 1);
    ASSERT_EQ(t->SetParameters(4, 8), 1);
    ASSERT_EQ(t->SetDataFormat(1, c.bytes), 1);
    ASSERT_EQ(t->SetDataFormat(3, c.bytes), 1);
    EXPECT_EQ(t->SetTriggerDelay(1, 10), 1);
    EXPECT_EQ(Reg(0x24), c.delay_written);
    unsigned v = 0;
    EXPECT_EQ(t->GetTriggerDelay(1, &v), 1);
    EXPECT_EQ(v, c.delay_stored);
    Writes();
    EXPECT_EQ(t->ArmChannel(2, true), 1);
    EXPECT_EQ(Writes(), (std::vector<RegWrite>{{c.control2, ~2u, 2}}));
    EXPECT_EQ(t->EnablePostTrigger(3, true, 100), 1);
    EXPECT_EQ(Writes(), (std::vector<RegWrite>{{c.post3, 0x7FFFFFFF, 0x80000000}, {c.post3, 0x80000000, c.bytes * 50}}));
  }
  auto t = Versioned<ZYNGen7_Acquisition>(1, 0, 1);
  t->SetParameters(4, 8);
  EXPECT_EQ(t->SetTriggerDelay(1, 10), 0) << "no data format yet";
  EXPECT_TRUE(Logged("Internal error, bytes per sample is not set to 2 or 4.\n"));
  EXPECT_EQ(t->SetDataFormat(1, 3), 0);
  EXPECT_TRUE(Logged("Internal error, invalid configuration for bytes per sample (3).\n"));
  EXPECT_EQ(t->SetTriggerEdge(5, true), 0);
  EXPECT_TRUE(Logged("Invalid channel number (5).\n"));
  EXPECT_TRUE(Writes().empty());

  Board().Poke(kBase + 0x10, 0);
  EXPECT_EQ(t->EnableGatedAcquisitionMode(1, true, false), 1);
  bool on = false, edge = true;
  EXPECT_EQ(t->GetEnableGatedAcquisitionMode(1, on, edge), 1);
  EXPECT_TRUE(on);
  EXPECT_FALSE(edge);
  EXPECT_EQ(Reg(0x10), (1u << 9) | (1u << 6) | (1u << 2));
  EXPECT_EQ(t->SetPretrigRearmCycles(1, 5), 1);
  EXPECT_EQ(Reg(0x28), 0x80000005u);
  EXPECT_EQ(t->Reset(), 1);
  EXPECT_EQ(Reg(0x10), (1u << 6) | (1u << 3)) << "idle; the infinite length is left as it was";
}

TEST_F(Acquisition, Gen7PulseDetectionHasItsOwnBlockPerChannel) {
  auto t = Versioned<ZYNGen7_AcquisitionPD>(0, 3, 1);
  ASSERT_EQ(t->SetParameters(8, 4), 1);
  EXPECT_EQ(t->SetRecordLength(2, 64), 1);
  EXPECT_EQ(Reg(0x30), 16u) << "channel 2's length is row 11";
  EXPECT_EQ(t->SetRecordLength(2, 66), 0);
  EXPECT_TRUE(Logged("Record length (66) is not a multiple of the parallel samples (4).\n"));
  EXPECT_EQ(t->SetTriggerDelay(4, 9), 1);
  EXPECT_EQ(Reg(0x64 + 5 * 4 - 4 * 4 + 16), 9u) << "channel 4's delay is row 27";
  EXPECT_EQ(Reg(0x64), 1u << 4);
  Writes();
  EXPECT_EQ(t->SetVariableLength(5, 1), 0);
  EXPECT_TRUE(Logged("Invalid channel ID: 5"));
  EXPECT_EQ(t->SetResetEdge(5, 1), 0);
  EXPECT_TRUE(Logged("Invalid channel.\n"));
  EXPECT_TRUE(Writes().empty());
  unsigned v = 1;
  EXPECT_EQ(t->GetVariableLength(4, &v), 1);
  EXPECT_EQ(v, 0u);
}

TEST_F(Acquisition, Zyn6UpdatesThroughStrobesAndRefusesBadValues) {
  auto t = Versioned<ZYN6_Acquisition>(0, 1, 1);
  ASSERT_EQ(t->SetParameters(4, 4), 1);
  Board().Poke(kBase + 128, 1u << 7);
  EXPECT_EQ(t->SetRecordLength(2, 1000, true), 1);
  EXPECT_EQ(Writes(), (std::vector<RegWrite>{{136, 0, 250}, {132, ~1u, 0}, {132, ~1u, 1}, {128, ~0x80u, 0}}));
  EXPECT_EQ(t->SetRecordLength(2, -1, false), 1);
  EXPECT_EQ(Reg(136), 0u);
  EXPECT_EQ(Reg(128), 1u << 7);
  struct Records {
    long n;
    unsigned reg, control;
  };
  for (const Records& r : {Records{-1, 0xFFFFFFFF, 1u << 4}, Records{4294967295L, 0xFFFFFFFF, 0}}) {
    EXPECT_EQ(t->SetNumberOfRecords(1, r.n), 1);
    EXPECT_EQ(Reg(64 + 12), r.reg);
    EXPECT_EQ(Reg(64) & (1u << 4), r.control) << r.n;
  }
  Writes();
  struct Bad {
    int what; // 0 length, 1 records, 2 delay
    long value;
    const char* message;
  };
  const Bad bad[] = {
      {0, 1001, "Invalid record length '1001' for channel 2, the value must be a multiple of 4.\n"},
      {0, 2, "Invalid record length '2' for channel 2, valid range is [4, 4294967295] and the value specifying an "
             "infinite record '-1'.\n"},
      {1, -2, "Invalid number of records '-2', valid range is [0, 4294967295] and the value specifying an infinite "
              "number of records '-1'.\n"},
      {2, 6, "The trigger delay (6) has be a multiple of 4.\n"},
      {2, 4294967296L, "Trigger delay out of range. The valid range is [0,4294967295].\n"},
  };
  for (const Bad& b : bad) {
    const int rc = b.what == 0   ? t->SetRecordLength(2, b.value, true)
                   : b.what == 1 ? t->SetNumberOfRecords(2, b.value)
                                 : t->SetTriggerDelay(2, b.value);
    EXPECT_EQ(rc, 0) << b.message;
    EXPECT_TRUE(Logged(b.message)) << b.message;
  }
  EXPECT_EQ(t->SetTriggerDelay(9, 4), 0);
  EXPECT_TRUE(Logged("Invalid target channel 9.\n"));
  EXPECT_TRUE(Writes().empty());
  long delay = 0;
  EXPECT_EQ(t->SetTriggerDelay(3, 8), 1);
  EXPECT_EQ(t->GetTriggerDelay(3, delay), 1);
  EXPECT_EQ(delay, 8);
  EXPECT_EQ(Reg(3 * 64 + 16), 2u);
  Board().Poke(kBase + 64 + 28, 0x00050003);
  unsigned lo = 0, hi = 0;
  EXPECT_EQ(t->GetDebugEventCounters(1, &lo, &hi), 1);
  EXPECT_EQ(lo, 3u);
  EXPECT_EQ(hi, 5u);
  EXPECT_EQ(t->GetStatus(1, nullptr), 0);
  EXPECT_TRUE(Logged("Invalid reference to memory.\n"));
}

// Record lengths are divided by the parallel count, which nothing set.
TEST_F(Acquisition, Zyn6RefusesRecordLengthsWithoutParallelSamples) {
  auto t = Versioned<ZYN6_Acquisition>(0, 3, 1);
  ASSERT_EQ(t->SetParameters(2, 0), 1);
  EXPECT_EQ(t->SetRecordLength(1, 1000, false), 0);
  EXPECT_EQ(t->SetRecordLength(1, 1000, true), 0);
  EXPECT_TRUE(Logged("Module not set up correctly, the number of parallel samples is 0.\n"));
  EXPECT_TRUE(Writes().empty());
  EXPECT_EQ(t->SetRecordLength(1, -1, false), 0) << "even the infinite length divides";
}

} // namespace
