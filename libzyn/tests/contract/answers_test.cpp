// What exported functions answer where the board or its transport cannot do
// what is asked, held as rows and run on the simulated boards: the "not
// supported" 4096 of the operations a transport lacks (every output as the
// caller gave it), the QuickPCIe marker wait's time-out, the vendor requests
// that do not fit their fields on USB 2.0, USB 3 and PCIe, and the software
// trigger levels a trigger mode cannot take.
#include "../gen5/Gen5ModelTest.h"
#include "../gen7/Zyn21DeviceTest.h"
#include "FakePCIeDriver.h"
#include "FakeQPCIeDriver.h"

#include "ZYNApi.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace zyntest;

namespace {

constexpr int kNotSupported = 0x1000;

// Everything a row's call may write into, marked before the call.
struct Outputs {
  unsigned long long addresses[4];
  unsigned int sizes[4];
  unsigned int words[2];
  unsigned long user[2];
  char data[8];
};

struct AnswerRow {
  std::string name;
  std::function<int(void* cu, Outputs& out)> call;
  int answer;
  bool outputs_kept = true; // every output as the caller gave it
};

Outputs Marked() {
  Outputs o;
  std::memset(&o, 0xA5, sizeof o);
  return o;
}

template <class Log>
void ExpectAnswers(void* cu, const std::vector<AnswerRow>& rows, Log log) {
  for (const AnswerRow& row : rows) {
    SCOPED_TRACE(row.name);
    Outputs out = Marked();
    EXPECT_EQ(row.call(cu, out), row.answer) << log();
    if (row.outputs_kept) {
      const Outputs given = Marked();
      EXPECT_EQ(std::memcmp(&out, &given, sizeof out), 0) << "an output the call did not fill was written";
    }
  }
}

// The lists of two data buffers, each with its 32-byte marker.
void GpuLists(Outputs& o) {
  for (unsigned i = 0; i < 4; ++i)
    o.sizes[i] = i % 2 ? 32 : 0x1000;
}

AnswerRow Usb3ConfigGet() {
  return {"ZYN_GetUSB3Config", [](void* cu, Outputs& o) { return ZYN_GetUSB3Config(cu, 1, 0, &o.words[0]); },
          kNotSupported};
}
AnswerRow Usb3ConfigSet() {
  return {"ZYN_SetUSB3Config", [](void* cu, Outputs&) { return ZYN_SetUSB3Config(cu, 1, 0, 1); }, kNotSupported};
}
AnswerRow UserTransferBuffers() {
  return {"ZYN_SetUserTransferBuffers",
          [](void* cu, Outputs& o) { return ZYN_SetUserTransferBuffers(cu, 1, 2, 0x1000, o.user); }, kNotSupported};
}
AnswerRow GpuSetup(bool ddma) {
  return {ddma ? "ZYN_SetupDMADev2GPUDDMA" : "ZYN_SetupDMADev2GPUDGMA",
          [ddma](void* cu, Outputs& o) {
            const Outputs given = o;
            GpuLists(o);
            const int answer = ddma ? ZYN_SetupDMADev2GPUDDMA(cu, 1, 4, o.addresses, o.sizes)
                                    : ZYN_SetupDMADev2GPUDGMA(cu, 1, 4, o.addresses, o.sizes);
            std::memcpy(o.sizes, given.sizes, sizeof o.sizes); // the sizes were the caller's input
            return answer;
          },
          kNotSupported};
}
AnswerRow MarkerWait() {
  return {"ZYN_WaitforGPUMarker",
          [](void* cu, Outputs& o) { return ZYN_WaitforGPUMarker(cu, 1, &o.words[0], 1, 0, 10); }, kNotSupported};
}

// --- Gen5 models on USB 2.0 and PCIe ---------------------------------------------

class Gen5Answers : public Gen5ModelTest, public testing::WithParamInterface<Gen5Board> {
protected:
  void SetUp() override {
    Gen5ModelTest::SetUp();
    Board(Gen5ModelBoard(GetParam()));
    ASSERT_EQ(Find(), 1) << ErrorLines();
  }
  bool Usb2() const { return GetParam().transport == BoardTransport::kUsb2; }
};

TEST_P(Gen5Answers, OperationsTheTransportLacksAnswerNotSupported) {
  std::vector<AnswerRow> rows = {Usb3ConfigGet(), Usb3ConfigSet(),
                                 {"ZYN_USBReConnect", [](void* cu, Outputs&) { return ZYN_USBReConnect(cu, 1); },
                                  kNotSupported}};
  if (Usb2())
    rows.push_back({"ZYN_SendDataDev2Dev",
                    [](void* cu, Outputs&) { return ZYN_SendDataDev2Dev(cu, 1, 0x1000, 0, 0); }, kNotSupported});
  ExpectAnswers(m_cu, rows, [this] { return ErrorLines(); });
}

INSTANTIATE_TEST_SUITE_P(Boards, Gen5Answers,
                         testing::Values(Gen5Board{"ZYN318", 5, BoardTransport::kUsb2},
                                         Gen5Board{"ZYN318", 5, BoardTransport::kPCIe}),
                         PrintBoard);

// A request code past 8 bits, or a value or index past 16, would reach the
// controller cut (0x187 as request 0x87, the FPGA reset hold): refused on every
// link, nothing sent. The 8051 mailbox carries no index.
struct Fx2Request {
  unsigned request, value, index;
};

struct Fx2Link {
  std::function<size_t()> sent;     // requests that reached the controller
  std::function<Fx2Request()> last; // the last of them as the controller took it
  bool carries_index;
};

// The board's 8051: its mailbox command word stays as it was taken.
Fx2Link Mailbox(SimBoard& board) {
  return {[&board] { return board.MailboxRequests().size(); },
          [&board] {
            const uint32_t word = board.Read8051(0x4000);
            return Fx2Request{(word >> 8) & 0xFF, word >> 16, 0};
          },
          false};
}

template <class Log>
void ExpectFx2Bounds(void* cu, const Fx2Link& link, Log device_log) {
  const struct {
    bool read;
    Fx2Request asked;
    int answer;
    const char* line; // logged for a refusal
  } cases[] = {
      {true, {0x187, 0, 0}, 0, "Vendor request 0x187 (value 0x0, index 0x0) is refused"},
      {false, {0x100, 0, 0}, 0, "Vendor request 0x100 (value 0x0, index 0x0) is refused"},
      {true, {0x42, 0x10000, 0}, 0, "Vendor request 0x42 (value 0x10000, index 0x0) is refused"},
      {false, {0x42, 0, 0x12345}, 0, "Vendor request 0x42 (value 0x0, index 0x12345) is refused"},
      {true, {0xFF, 0xFFFF, 0xFFFF}, 1, nullptr},
      {false, {0xFF, 0xFFFF, 0xFFFF}, 1, nullptr},
  };
  for (const auto& c : cases) {
    const Fx2Request& a = c.asked;
    SCOPED_TRACE(std::string(c.read ? "read " : "write ") + std::to_string(a.request) + " " + std::to_string(a.value) +
                 " " + std::to_string(a.index));
    const size_t sent = link.sent();
    ExpectAnswers(cu,
                  {{c.read ? "ZYN_FX2ReadRequest" : "ZYN_FX2WriteRequest",
                    [&c](void* cu, Outputs& o) {
                      const Fx2Request& a = c.asked;
                      return c.read ? ZYN_FX2ReadRequest(cu, 1, a.request, a.value, a.index, 8, o.data)
                                    : ZYN_FX2WriteRequest(cu, 1, a.request, a.value, a.index, 8, o.data);
                    },
                    c.answer, c.answer == 0 || !c.read}},
                  device_log);
    if (c.answer == 0) {
      EXPECT_EQ(link.sent(), sent) << "a refused request reached the controller";
      EXPECT_NE(device_log().find(c.line), std::string::npos) << device_log();
      continue;
    }
    ASSERT_EQ(link.sent(), sent + 1);
    const Fx2Request r = link.last();
    EXPECT_EQ(r.request, a.request);
    EXPECT_EQ(r.value, a.value);
    if (link.carries_index) {
      EXPECT_EQ(r.index, a.index);
    }
  }
}

class Fx2Bounds : public Gen5ModelTest, public testing::WithParamInterface<Gen5Board> {
protected:
  void SetUp() override {
    Gen5ModelTest::SetUp();
    Board(Gen5ModelBoard(GetParam()));
    ASSERT_EQ(Find(), 1) << ErrorLines();
  }
  Fx2Link Link() {
    if (m_usb2)
      return {[this] { return m_usb2->vendor_requests.size(); },
              [this] {
                const auto& r = m_usb2->vendor_requests.back();
                return Fx2Request{r.request, r.value, r.index};
              },
              true};
    return Mailbox(m_node ? m_node->board : m_bridge->board);
  }
};

TEST_P(Fx2Bounds, WhatDoesNotFitTheRequestFieldsIsRefusedUnsent) {
  ExpectFx2Bounds(m_cu, Link(), [this] { return DeviceLog(); });
}

INSTANTIATE_TEST_SUITE_P(Boards, Fx2Bounds,
                         testing::Values(Gen5Board{"ZYN318", 5, BoardTransport::kUsb2},
                                         Gen5Board{"ZYN318", 5, BoardTransport::kPCIe},
                                         Gen5Board{"ZYN318", 5, BoardTransport::kUsb3}),
                         PrintBoard);

// --- the ZYN21 on PCIe and USB 3 -------------------------------------------------

class Zyn21Answers : public Zyn21Test, public testing::WithParamInterface<BoardTransport> {
protected:
  void SetUp() override {
    Zyn21Test::SetUp();
    ASSERT_EQ(Find(profiles::Zyn21(GetParam())), 1) << ErrorLines();
  }
  bool Usb3() const { return GetParam() == BoardTransport::kUsb3; }
  uint32_t Peek(uint32_t address) { return m_board->gen7().board().Peek(address); }
};

TEST_P(Zyn21Answers, OperationsTheTransportLacksAnswerNotSupported) {
  std::vector<AnswerRow> rows = {GpuSetup(false)};
  if (Usb3()) {
    rows.push_back(GpuSetup(true));
    rows.push_back(MarkerWait());
    rows.push_back(UserTransferBuffers());
  } else {
    rows.push_back(Usb3ConfigGet());
    rows.push_back(Usb3ConfigSet());
  }
  ExpectAnswers(m_cu, rows, [this] { return ErrorLines(); });
}

TEST_P(Zyn21Answers, WhatDoesNotFitTheMailboxRequestIsRefusedUnsent) {
  ExpectFx2Bounds(m_cu, Mailbox(m_board->gen7().board()), [this] { return DeviceLog(); });
}

// The software trigger level of mode 1 (the high half times 0.125): a
// negative one, or one whose write fails, is refused with the sources, the
// level and the mode in force as they were.
TEST_P(Zyn21Answers, ATriggerModeAnswersWhatItSet) {
  const uint32_t sources = Zyn21Board::kTrigger + 0x20, level = Zyn21Board::kTrigger + 0x1C;
  const auto software = [](int high) { return 1 | int(unsigned(high) << 16); };
  ASSERT_EQ(ZYN_SetChannelTriggerMode(m_cu, 1, 1, software(40)), 1) << ErrorLines();
  ASSERT_EQ(Peek(level) & 0x7FFF, 5u * 256);
  ASSERT_EQ(ZYN_SetChannelTriggerMode(m_cu, 1, 1, 2), 1) << ErrorLines();
  const uint32_t sources_before = Peek(sources), level_before = Peek(level);

  const struct {
    const char* what;
    int mode;
    bool fail_level_write;
    const char* line;
  } refused[] = {
      {"level -1", software(0xFFF8), false, "Software trigger level -1.000 is negative"},
      {"level -4096", software(0x8000), false, "Software trigger level -4096.000 is negative"},
      {"level 2 unwritten", software(16), true, "Failed to write the software trigger level 2.000"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    m_board->gen7().board().FailWrites(level, c.fail_level_write);
    EXPECT_EQ(ZYN_SetChannelTriggerMode(m_cu, 1, 1, c.mode), 0);
    m_board->gen7().board().FailWrites(level, false);
    EXPECT_NE(DeviceLog().find(c.line), std::string::npos) << DeviceLog();
    EXPECT_EQ(Peek(level), level_before) << "the level in force changed";
    EXPECT_EQ(ZYN_GetTriggerMode(m_cu, 1), 2) << "the mode in force changed";
    EXPECT_EQ(Peek(sources), sources_before) << "a trigger source was written";
  }
  // Nor is an infinite level or NaN one.
  for (const float value : {INFINITY, -INFINITY, NAN}) {
    EXPECT_EQ(ZYN_SetSWTrigValue(m_cu, 1, value), 0) << value;
    EXPECT_EQ(Peek(level), level_before) << value;
  }
  // Level 0 is a level.
  EXPECT_EQ(ZYN_SetChannelTriggerMode(m_cu, 1, 1, software(0)), 1) << ErrorLines();
  EXPECT_EQ(Peek(level) & 0x7FFF, 0u);
  EXPECT_EQ(ZYN_GetTriggerMode(m_cu, 1), 1);
}

INSTANTIATE_TEST_SUITE_P(Transports, Zyn21Answers, testing::Values(BoardTransport::kPCIe, BoardTransport::kUsb3),
                         [](const testing::TestParamInfo<BoardTransport>& info) {
                           return std::string(info.param == BoardTransport::kPCIe ? "Pcie" : "Usb3");
                         });

// --- the ZYN21 behind the QuickPCIe driver ---------------------------------------

class Zyn21QPCIeAnswers : public TransportTest {
protected:
  void SetUp() override {
    TransportTest::SetUp();
    m_board = std::make_unique<Zyn21Board>(m_unused_driver, profiles::Zyn21(BoardTransport::kPCIe));
    m_driver->AddBoard(0x4000 | 32).external = &m_board->gen7().board();
    m_cu = CreateZYNControlUnit();
    ZYNControlUnit_EnableErrorTrace(m_cu, ZYN_TRACE_LEVEL_TRACE, Dir().c_str());
    ASSERT_EQ(ZYNControlUnit_FindDevices(m_cu), 1) << ErrorLines();
  }
  void TearDown() override {
    if (m_cu)
      DeleteZYNControlUnit(m_cu);
    m_locks.End();
    m_board.reset();
    TransportTest::TearDown();
  }

  FakePCIeDriver m_unused_driver;
  ScopedFakeQPCIeDriver m_driver;
  ScopedQPCIeLockNames m_locks{"zyn_answers_qpcie"};
  std::unique_ptr<Zyn21Board> m_board;
  void* m_cu = nullptr;
};

TEST_F(Zyn21QPCIeAnswers, TheMarkerWaitAnswersTwoAtItsTimeOutAndWhatTheTransportLacksNotSupported) {
  ExpectAnswers(m_cu, {UserTransferBuffers(), Usb3ConfigGet(), Usb3ConfigSet()}, [this] { return ErrorLines(); });
  Outputs o = Marked();
  GpuLists(o);
  ASSERT_EQ(ZYN_SetupDMADev2GPUDGMA(m_cu, 1, 4, o.addresses, o.sizes), 1) << ErrorLines();
  // No interrupt comes: the time-out; the markers are what the board wrote, none.
  unsigned int markers[2] = {77, 77};
  EXPECT_EQ(ZYN_WaitforGPUMarker(m_cu, 1, markers, 2, 0, 10), 2) << ErrorLines();
  EXPECT_EQ(markers[0], 0u);
  EXPECT_EQ(markers[1], 0u);
  // Nor does a marker reach a threshold.
  EXPECT_EQ(ZYN_WaitforGPUMarker(m_cu, 1, markers, 2, 5, 10), 2) << ErrorLines();
}

} // namespace
