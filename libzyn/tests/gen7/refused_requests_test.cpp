// Requests the ZYN21 family (ZYN21, ZYN19, the EV12AS350 evaluation module)
// cannot carry out, through the exported functions: each answers failure
// and leaves what was in force before.
#include "StartRefusals.h"
#include "Zyn21DeviceTest.h"
#include "ZYNClock.h"
#include "gen7/EV12AS350_EVM.h"

#include <climits>
#include <functional>
#include <string>
#include <vector>

using namespace zyntest;

namespace {

// What every board of the family is asked, on an opened device 1.
void ExpectRefusals(void* cu, const std::function<std::string()>& log) {
  // A readout set that keeps no channel's records: the run would never
  // deliver one, so the start is refused.
  ZYNDataTransferParameters t;
  ASSERT_EQ(ZYN_InitializeParameters(cu, 1, ZYN_PARAMETER_ID_DATA_TRANSFER, &t), int(sizeof t));
  t.channel[0].nof_buffers = 4;
  t.channel[0].record_buffer_size = 0x10000;
  ASSERT_EQ(ZYN_SetParameters(cu, 1, &t), int(sizeof t)) << log();
  ZYNDataReadoutParameters r;
  ASSERT_EQ(ZYN_InitializeParameters(cu, 1, ZYN_PARAMETER_ID_DATA_READOUT, &r), int(sizeof r));
  for (auto& c : r.channel)
    c.nof_record_buffers_max = 0;
  ASSERT_EQ(ZYN_SetParameters(cu, 1, &r), int(sizeof r)) << log();
  EXPECT_EQ(ZYN_StartDataAcquisition(cu, 1), -1);
  EXPECT_NE(log().find("No channel is enabled for the transfer of records to the host; enable a channel in the "
                       "data readout parameter set first.\n"),
            std::string::npos);

  // Classic record set-ups beyond what the parameter path takes or the
  // memory holds; the set-up in force stays.
  ASSERT_EQ(ZYN_MultiRecordSetup(cu, 1, 4, 1024), 1) << log();
  unsigned int most = 0;
  ASSERT_EQ(ZYN_GetMaxNofRecordsFromNofSamples(cu, 1, 1024, &most), 1);
  const struct {
    unsigned int records, samples;
  } refused[] = {{4, 0}, {4, 1027}, {4, UINT_MAX}, {UINT_MAX, 1024}, {most + 1, 1024}};
  for (const auto& c : refused) {
    EXPECT_EQ(ZYN_MultiRecordSetup(cu, 1, c.records, c.samples), 0) << c.records << " x " << c.samples;
    EXPECT_EQ(ZYN_GetNofRecords(cu, 1), 4) << c.records << " x " << c.samples;
    EXPECT_EQ(ZYN_GetRecordSize(cu, 1), 1024) << c.records << " x " << c.samples;
  }
  // Without end, and as many as the memory holds, are taken.
  EXPECT_EQ(ZYN_MultiRecordSetup(cu, 1, 0, 1024), 1) << log();
  EXPECT_EQ(ZYN_MultiRecordSetup(cu, 1, most, 1024), 1) << log();
  EXPECT_EQ(ZYN_MultiRecordClose(cu, 1), 1);

  // Nowhere to put the answer.
  EXPECT_EQ(ZYN_GetExternTrigEdge(cu, 1, nullptr), 0);
  unsigned int edge = 9;
  EXPECT_EQ(ZYN_GetExternTrigEdge(cu, 1, &edge), 1);

  // A bypass is on or off.
  EXPECT_EQ(ZYN_BypassUserLogic(cu, 1, 1, 2), 0);
  EXPECT_EQ(ZYN_BypassUserLogic(cu, 1, 1, 1), 1);
  EXPECT_EQ(ZYN_BypassUserLogic(cu, 1, 1, 0), 1);

  // An averaging buffer that is not there: registering it would register nothing.
  EXPECT_EQ(ZYN_MVRRegisterWFABuffer(cu, 1, 1, nullptr), 0);

  // A channel the board lacks: nothing would be set, or a queue never filled.
  const unsigned int channels = unsigned(ZYN_GetNofChannels(cu, 1));
  std::vector<int32_t> average(1024);
  for (unsigned int channel : {0u, channels + 1, 5u}) {
    SCOPED_TRACE(channel);
    EXPECT_EQ(ZYN_SetChannelTriggerMode(cu, 1, channel, 1), 0);
    EXPECT_EQ(ZYN_SetChannelTriggerMode(cu, 1, channel, 999), 0);
    if (channel != 0) {
      EXPECT_EQ(ZYN_MVRRegisterWFABuffer(cu, 1, channel, average.data()), 0);
    }
  }
  EXPECT_EQ(ZYN_SetChannelTriggerMode(cu, 1, channels, 1), 1) << log();
}

struct Named {
  const char* name;
  Zyn21Profile (*profile)(BoardTransport);
  BoardTransport transport;
};
const Named kZyn21Boards[] = {{"Zyn21Pcie", profiles::Zyn21, BoardTransport::kPCIe},
                              {"Zyn21Usb3", profiles::Zyn21, BoardTransport::kUsb3},
                              {"Zyn19Usb3", profiles::Zyn19, BoardTransport::kUsb3}};

class Zyn21Refusals : public Zyn21Test, public ::testing::WithParamInterface<Named> {};

TEST_P(Zyn21Refusals, AnswerFailureAndKeepWhatWasInForce) {
  ASSERT_EQ(Find(GetParam().profile(GetParam().transport)), 1) << ErrorLines();
  // A channel the board lacks leaves the software trigger level as it was.
  const uint32_t software_level = Zyn21Board::kTrigger + 0x1C;
  const uint32_t level = m_board->gen7().board().Peek(software_level);
  EXPECT_EQ(ZYN_SetChannelTriggerMode(m_cu, 1, 5, 1 | (40 << 16)), 0);
  EXPECT_EQ(m_board->gen7().board().Peek(software_level), level);
  ExpectRefusals(m_cu, [this] { return DeviceLog(); });
  // The bypass written is the one asked for: both bits of area 1.
  ASSERT_EQ(ZYN_BypassUserLogic(m_cu, 1, 1, 1), 1);
  EXPECT_EQ(m_board->gen7().board().Peek(Zyn21Board::Area1(3)) & 3u, 3u);
}

// A trigger module that takes an edge for every source, as the parameter
// interface's acquisition set asks.
void EdgesForEverySource(std::vector<BoardModule>& modules) {
  for (auto& m : modules)
    if (m.base == Zyn21Board::kTrigger)
      m.version = 2u << 16;
}

// The link test answers successes + failures x 65536 in an int: a count
// whose answer cannot be told is refused before its first round.
TEST_P(Zyn21Refusals, ALinkTestWhoseAnswerCannotBeTold) {
  ASSERT_EQ(Find(GetParam().profile(GetParam().transport)), 1) << ErrorLines();
  const bool usb3 = GetParam().transport == BoardTransport::kUsb3;
  ASSERT_EQ(ZYN_USBLinkupTest(m_cu, 1, 32768), 0);
  EXPECT_EQ(ZYN_USBLinkupTest(m_cu, 1, UINT_MAX), 0);
  if (usb3) {
    EXPECT_NE(DeviceLog().find("USBLinkupTest: 32768 rounds are more than the 32767 whose result can be reported.\n"),
              std::string::npos);
    EXPECT_EQ(DeviceLog().find("USB-FPGA link training failed"), std::string::npos) << "a round ran";
  }
  const auto failed_lines = [this] {
    const std::string log = DeviceLog();
    size_t n = 0;
    for (size_t at = log.find("USB-FPGA link training failed"); at != std::string::npos;
         at = log.find("USB-FPGA link training failed", at + 1))
      ++n;
    return n;
  };
  const size_t failed_before = failed_lines();
  const int answer = ZYN_USBLinkupTest(m_cu, 1, 2);
  if (usb3) {
    EXPECT_EQ(answer % 65536 + answer / 65536, 2) << answer;
    // Only a failed round says it failed.
    EXPECT_EQ(failed_lines() - failed_before, size_t(answer / 65536)) << DeviceLog();
  } else {
    EXPECT_EQ(answer, 0);
  }
}

TEST_P(Zyn21Refusals, AStartWithoutARecordingChannelIsRefused) {
  Zyn21Profile p = GetParam().profile(GetParam().transport);
  EdgesForEverySource(p.gen7.board.modules);
  ASSERT_EQ(Find(p), 1) << ErrorLines();
  // The board sends records on a software trigger only.
  const auto stream = StreamRamps(2, 1024, 16 * 4608);
  ExpectStartRefusals(m_cu, 2, 16 * 4608, false, [this] { return DeviceLog(); });
}

INSTANTIATE_TEST_SUITE_P(Boards, Zyn21Refusals, ::testing::ValuesIn(kZyn21Boards),
                         [](const ::testing::TestParamInfo<Named>& info) { return std::string(info.param.name); });

// A marker wait without marker buffers is refused at once, and the transfer
// time-out the caller set stays in force.
TEST_F(Zyn21Test, AGpuMarkerWaitKeepsTheCallersTimeout) {
  ASSERT_EQ(Find(profiles::Zyn21(BoardTransport::kPCIe)), 1) << ErrorLines();
  ASSERT_EQ(ZYN_SetTransferTimeout(m_cu, 1, 5000), 1);
  unsigned int marker = 77, timeout = 0;
  const uint64_t start = zyn::clock().NowNs();
  EXPECT_EQ(ZYN_WaitforGPUMarker(m_cu, 1, &marker, 0, 1, 100000), 0);
  EXPECT_EQ(zyn::clock().NowNs(), start) << "waited for a marker that cannot come";
  EXPECT_EQ(marker, 77u);
  ASSERT_EQ(ZYN_GetTransferTimeout(m_cu, 1, &timeout), 1);
  EXPECT_EQ(timeout, 5000u);
}

class Ev12EvmRefusals : public Zyn21BoardTest<Ev12EvmBoard, Ev12EvmProfile, EV12AS350_EVM> {};

TEST_F(Ev12EvmRefusals, AnswerFailureAndKeepWhatWasInForce) {
  ASSERT_EQ(Find(profiles::Ev12Evm(BoardTransport::kPCIe)), 1) << ErrorLines();
  ExpectRefusals(m_cu, [this] { return DeviceLog(); });
}

TEST_F(Ev12EvmRefusals, AStartWithoutARecordingChannelIsRefused) {
  Ev12EvmProfile p = profiles::Ev12Evm(BoardTransport::kPCIe);
  EdgesForEverySource(p.zyn21.gen7.board.modules);
  ASSERT_EQ(Find(p), 1) << ErrorLines();
  // The board sends records on a software trigger only.
  const auto stream = StreamRamps(2, 1024, 16 * 4608);
  ExpectStartRefusals(m_cu, 2, 16 * 4608, false, [this] { return DeviceLog(); });
}

} // namespace
