// The acquisition, pretrigger and trigger-delay IPs against a simulated
// Gen4 register space.
#include "Gen4IpFixture.h"
#include "gen4/ips/Gen4_Acquisition.h"
#include "gen4/ips/Gen4_Pretrigger.h"
#include "gen4/ips/Gen4_TriggerDelay.h"

#include <gtest/gtest.h>

using namespace zyntest;

namespace {

// Each IP in these tests is placed at this same address.
constexpr uint32_t kBase = 0x40000;
// The IPs get one page more than this, as page 0 holds the common registers.
constexpr int kChannels = 2;

// Make places an IP and enumerates it, after which tests poke the registers its firmware would
// fill and compare return codes, log and write log. Channel registers are reached through Ch.
class Gen4AcquisitionIps : public Gen4IpTest {
protected:
  // Places an IP with the given module id, stores the channel count at offset 44 and enumerates
  // it. The placing has to come first, since enumeration reads what is on the board. A failed
  // enumeration is recorded but the object is still returned.
  template <class Ip>
  std::unique_ptr<Ip> Make(uint32_t module_id) {
    Gen4FirmwareBuilder::PlaceIp(board(), {module_id, 1 << 16, kBase, kChannels + 1, 0, 16});
    board().Poke(kBase + 44, kChannels);
    std::unique_ptr<Ip> ip(new Ip(*m_pcie, *m_logger));
    EXPECT_EQ(ip->Enumerate(kBase), 0);
    return ip;
  }
  // Channel 0 lives on page 1, channel 1 on page 2.
  uint32_t Ch(int channel, unsigned offset) const { return At(kBase, channel + 1, offset); }
};

} // namespace

TEST_F(Gen4AcquisitionIps, RecordLengthAndCount) {
  auto acq = Make<Gen4_Acquisition>(16);
  // Probes both sides of each limit: 15 and 16, then 4294967295 and 4294967296. -1 stands for an
  // infinite record, while -2 is plainly invalid. The last values need a 64-bit long.
  struct Case {
    long value;
    int rc;
  } lengths[] = {{-1, 0}, {15, -1}, {16, 0}, {4294967295L, 0}, {4294967296L, -1}, {-2, -1}};
  for (const Case& c : lengths)
    EXPECT_EQ(acq->SetRecordLength(1, c.value), c.rc) << c.value;
  EXPECT_TRUE(Logs("Invalid record length '15', valid range is [16, 4294967295] and the value specifying an infinite "
                   "record '-1'."));
  long v = 0;
  EXPECT_EQ(acq->SetRecordLength(0, -1), 0);
  EXPECT_EQ(board().Peek(Ch(0, 8)), 0xFFFFFFFFu);
  // All ones is also the largest finite length, so bit 0x80 is what marks the record as infinite.
  EXPECT_EQ(board().Peek(Ch(0, 4)) & 0x80, 0x80u);
  EXPECT_EQ(acq->GetRecordLength(0, v), 0);
  EXPECT_EQ(v, -1);
  EXPECT_EQ(acq->SetRecordLength(0, 4096), 0);
  // Going back to a finite length must clear the mark, or the record would stay infinite.
  EXPECT_EQ(board().Peek(Ch(0, 4)) & 0x80, 0u);
  EXPECT_EQ(acq->GetRecordLength(0, v), 0);
  EXPECT_EQ(v, 4096);

  EXPECT_EQ(acq->SetNumberOfRecords(0, 0), -1);
  EXPECT_TRUE(Logs("Invalid number of records '0', valid range is [0, 4294967295] and the value specifying an "
                   "infinite number of records '-1'."));
  EXPECT_EQ(acq->SetNumberOfRecords(0, -1), 0);
  EXPECT_EQ(acq->GetNumberOfRecords(0, v), 0);
  EXPECT_EQ(v, -1);
  EXPECT_EQ(acq->SetNumberOfRecords(0, 10), 0);
  EXPECT_EQ(acq->GetNumberOfRecords(0, v), 0);
  EXPECT_EQ(v, 10);
  // Stands in for a finished acquisition by placing the count in channel 1's register.
  board().Poke(Ch(1, 16), 77);
  EXPECT_EQ(acq->GetAcquiredRecords(1, v), 0);
  EXPECT_EQ(v, 77);
}

TEST_F(Gen4AcquisitionIps, BitsKeepTheirNeighbours) {
  auto acq = Make<Gen4_Acquisition>(16);
  EXPECT_EQ(acq->ArmGlobal(true), 0);
  EXPECT_EQ(acq->GateDataValidGlobal(true), 0);
  board().ClearWriteLog();
  EXPECT_EQ(acq->SoftReset(), 0);
  const auto writes = board().WriteLog();
  ASSERT_EQ(writes.size(), 2u);
  // Arm and gate hold 3, and the reset is bit 4 pulsed on top of them: 4 | 3 = 7, then 3 again.
  EXPECT_EQ(writes[0].second, 7u);
  EXPECT_EQ(writes[1].second, 3u) << "arm and gate stay";
  EXPECT_EQ(acq->EnableChannel(1, true), 0);
  EXPECT_EQ(acq->EnableAutoRearm(1, true), 0);
  EXPECT_EQ(acq->EnableChannel(1, false), 0);
  // Disabling the channel must clear its own bit alone, so the 4 from auto rearm remains.
  EXPECT_EQ(board().Peek(Ch(1, 4)), 4u);
  // Starts as true so that the false below has to come from the call.
  bool enabled = true;
  EXPECT_EQ(acq->GetChannelEnable(1, enabled), 0);
  EXPECT_FALSE(enabled);
  // 0x13 is 1 << 4 | 3, which gives the data valid of 1 and the state of 3 in the messages.
  board().Poke(Ch(1, 20), 0x13);
  EXPECT_EQ(acq->LogStatus(1), 0);
  EXPECT_TRUE(Logs("Channel 1 - data valid: 1."));
  EXPECT_TRUE(Logs("Channel 1 - acquisition state: 3."));
}

TEST_F(Gen4AcquisitionIps, ChannelRangeAndEnumeration) {
  // Built without Make, so it has not been enumerated and must answer -8 rather than touch a
  // channel.
  Gen4_Acquisition unlisted(*m_pcie, *m_logger);
  EXPECT_EQ(unlisted.EnableChannel(0, true), -8);
  EXPECT_TRUE(Logs("IP 'Acquisition' is not enumerated."));
  auto acq = Make<Gen4_Acquisition>(16);
  // All three share one address, so each is enumerated before the next is placed over it.
  auto pre = Make<Gen4_Pretrigger>(28);
  auto delay = Make<Gen4_TriggerDelay>(30);
  board().ClearWriteLog();
  // The nearest values outside the range, one below 0 and one above channel 1.
  for (int c : {-1, kChannels}) {
    EXPECT_EQ(acq->EnableChannel(c, true), -1);
    EXPECT_TRUE(Logs("Invalid channel '" + std::to_string(c) + "', supported range is [0, 1]."));
    EXPECT_EQ(pre->SetPretrigger(c, 0), -1);
    EXPECT_EQ(delay->SetTriggerDelay(c, 0), -1);
  }
  EXPECT_TRUE(board().WriteLog().empty());
  // Neither call below may read the channel count register again. The trigger delay IP derives its
  // count from the pages instead, 3 - 1 = 2.
  const unsigned count_reads = Reads(kBase + 44);
  EXPECT_EQ(acq->ValidateChannel(1), 0);
  int count = 0;
  EXPECT_EQ(delay->GetNofChannels(count), 0);
  EXPECT_EQ(count, kChannels) << "from the page count";
  EXPECT_EQ(Reads(kBase + 44), count_reads) << "cached";
}

TEST_F(Gen4AcquisitionIps, PretriggerChecksComeBeforeTheWrite) {
  auto pre = Make<Gen4_Pretrigger>(28);
  board().Poke(Ch(0, 4), 4);
  board().Poke(Ch(0, 8), 4096);
  // Each refused value breaks one rule: 4100 is a multiple of 4 but above 4096, and 6 is in range
  // but not a multiple.
  struct Case {
    unsigned long value;
    int rc;
    const char* message;
  } cases[] = {{4096, 0, ""},
               {4100, -1, "The requested pretrigger value 4100 is outside allowed range of [0, 4096]."},
               {6, -1, "The requested pretrigger value 6 is not a multiple of 4."}};
  for (const Case& c : cases) {
    board().ClearWriteLog();
    EXPECT_EQ(pre->SetPretrigger(0, c.value), c.rc) << c.value;
    if (c.rc) {
      EXPECT_TRUE(Logs(c.message)) << c.message;
      EXPECT_TRUE(board().WriteLog().empty());
    }
  }
  unsigned long v = 0;
  EXPECT_EQ(pre->GetPretrigger(0, v), 0);
  // The refused values have left the accepted one in place.
  EXPECT_EQ(v, 4096u);
  // Channel 1 gets a maximum but no granularity, which stays 0. The multiple check would divide by
  // it, so the set ends with -9 although 8 is in range.
  board().Poke(Ch(1, 8), 64);
  EXPECT_EQ(pre->SetPretrigger(1, 8), -9);
  EXPECT_TRUE(Logs("Invalid pretrigger granularity '0' (internal error)."));
  board().ClearWriteLog();
  EXPECT_EQ(pre->Reset(), 0);
  const auto writes = board().WriteLog();
  ASSERT_EQ(writes.size(), 3u);
  EXPECT_EQ(writes[0].first, kBase + 24) << "register reset before the soft reset";
}

TEST_F(Gen4AcquisitionIps, TriggerDelay) {
  auto delay = Make<Gen4_TriggerDelay>(30);
  // Steps of 8 samples with a 16-bit counter give 8 * 65535 = 524280 as the longest delay. The
  // 524288 below is exactly one step more.
  board().Poke(Ch(0, 0), 8 | (16 << 8));
  unsigned long maximum = 0;
  EXPECT_EQ(delay->GetMaxTriggerDelay(0, maximum), 0);
  EXPECT_EQ(maximum, 524280u);
  struct Case {
    unsigned long delay;
    int rc;
    const char* message;
  } cases[] = {{4, -1, "Unsupported trigger delay 4. Trigger delay must be a multiple of 8."},
               {524288, -1, "Unsupported trigger delay 524288. Supported range [8, 524280]"}};
  for (const Case& c : cases) {
    board().ClearWriteLog();
    EXPECT_EQ(delay->SetTriggerDelay(0, c.delay), c.rc);
    EXPECT_TRUE(Logs(c.message)) << c.message;
    EXPECT_TRUE(board().WriteLog().empty());
  }
  EXPECT_EQ(delay->SetTriggerDelay(0, 800), 0);
  // The register counts steps: 800 / 8 = 100.
  EXPECT_EQ(board().Peek(Ch(0, 12)), 100u);
  EXPECT_EQ(board().Peek(Ch(0, 8)), 1u);
  EXPECT_TRUE(Logs("Setting trigger delay to 800 for channel 0."));
  unsigned long v = 0;
  EXPECT_EQ(delay->GetTriggerDelay(0, v), 0);
  EXPECT_EQ(v, 800u);
  EXPECT_EQ(delay->SetTriggerDelay(0, 0), 0);
  EXPECT_EQ(board().Peek(Ch(0, 12)), 0u);
  EXPECT_EQ(board().Peek(Ch(0, 8)), 0u) << "a zero delay leaves the channel disabled";
}

TEST_F(Gen4AcquisitionIps, TriggerDelayFormatsTheDriverRefuses) {
  // The low byte is the resolution and the bits from 8 up the counter width. A resolution of 0
  // could not be divided by. The delay checked is 0 throughout, so the format alone decides the
  // result.
  struct Case {
    uint32_t format;
    int rc;
  } cases[] = {{8 | (32 << 8), 0},  // 32-bit counter: the widest the register holds
               {8 | (33 << 8), -9}, // steps beyond 32 bits would be truncated
               {255 | (63 << 8), -9},
               {8 | (1 << 14), -9},
               {0 | (8 << 8), -9}};
  for (const Case& c : cases) {
    // A new object per row keeps a format read for an earlier row from deciding this one.
    auto delay = Make<Gen4_TriggerDelay>(30);
    board().Poke(Ch(1, 0), c.format);
    board().ClearWriteLog();
    EXPECT_EQ(delay->ValidateTriggerDelay(1, 0), c.rc) << std::hex << c.format;
    EXPECT_TRUE(board().WriteLog().empty());
  }
  EXPECT_TRUE(Logs("Unsupported trigger delay resolution (internal error)"));
  auto delay = Make<Gen4_TriggerDelay>(30);
  // With a resolution of 1 and 32 bits the longest delay fills the register exactly. One more is a
  // bad value, -1, whereas an unusable format is -9.
  board().Poke(Ch(1, 0), 1 | (32 << 8));
  EXPECT_EQ(delay->SetTriggerDelay(1, 4294967295ul), 0);
  EXPECT_EQ(board().Peek(Ch(1, 12)), 0xFFFFFFFFu);
  EXPECT_EQ(delay->ValidateTriggerDelay(1, 4294967296ul), -1);
  board().Poke(Ch(1, 0), 1 | (40 << 8));
  // Created after the poke so that it meets the 40-bit format afresh.
  auto wide = Make<Gen4_TriggerDelay>(30);
  unsigned long maximum = 0;
  EXPECT_EQ(wide->GetMaxTriggerDelay(1, maximum), -9);
  EXPECT_TRUE(Logs("Unsupported max trigger delay (internal error)"));
}
