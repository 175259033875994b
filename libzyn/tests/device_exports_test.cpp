// The exported device operations: lookup by device number, one call
// through the device's table, the result unchanged.
#include "StubDevice.h"
#include "TempDirFixture.h"
#include "ZYNControlUnit.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

using zyntest::TraceCapture;

namespace {

#define ZYN_OP_TEST_COMMA_0
// The comma between the device number and the zero arguments. It depends on the arity: an
// operation without further arguments must end in `ZYN_X(cu, 3)`, so the macro for 0 is empty and
// those for 1 to 12 yield a comma.
#define ZYN_OP_TEST_COMMA_1 ,
#define ZYN_OP_TEST_COMMA_2 ,
#define ZYN_OP_TEST_COMMA_3 ,
#define ZYN_OP_TEST_COMMA_4 ,
#define ZYN_OP_TEST_COMMA_5 ,
#define ZYN_OP_TEST_COMMA_6 ,
#define ZYN_OP_TEST_COMMA_7 ,
#define ZYN_OP_TEST_COMMA_8 ,
#define ZYN_OP_TEST_COMMA_9 ,
#define ZYN_OP_TEST_COMMA_10 ,
#define ZYN_OP_TEST_COMMA_11 ,
#define ZYN_OP_TEST_COMMA_12 ,

// Compares with a value-initialised R, which is 0 for numbers and null for pointers, so one check
// serves every return type in the table.
template <typename R>
bool IsZero(R r) {
  return r == R{};
}

// The device behind number 2. Its overrides return unmistakable values and record their arguments,
// so a test can tell that the call reached this object unchanged.
class SecondDevice : public zyntest::StubDevice {
public:
  SecondDevice() : StubDevice(22, 4) {}
  int SetChannelDecimation(unsigned int channel, unsigned int factor) override {
    last_channel = channel;
    last_factor = factor;
    return 7;
  }
  int64_t WaitForRecordBuffer(int* channel, void** buffer, int, ZYNDataReadoutStatus*) override {
    *channel = 2;
    *buffer = this;
    // Larger than 32 bits can hold, so a result narrowed to int on its way through the export
    // would fail the comparison.
    return 1234567890123ll;
  }
  char* GetBoardSerialNumber() override { return serial; }
  unsigned int last_channel = 0;
  unsigned int last_factor = 0;
  char serial[8] = "SN-2";
};

class Exports : public zyntest::TempDirTest {
protected:
  void SetUp() override {
    TempDirTest::SetUp();
    cu = CreateZYNControlUnit();
    // The same object twice: `cu` is the untyped handle the exports take, `unit` the typed view
    // needed for AttachDevice.
    unit = static_cast<ZYNControlUnit*>(cu);
    ASSERT_EQ(ZYNControlUnit_EnableErrorTrace(cu, 3, Dir().c_str()), 1);
    // The order of attaching sets the numbers: the first device answers to 1, the second to 2. The
    // fixture never deletes the devices itself.
    unit->AttachDevice(first = new zyntest::StubDevice(11, 2), &info[0]);
    unit->AttachDevice(second = new SecondDevice, &info[1]);
    // Only the first device gets a trace, so the tests that watch a device log use number 1.
    ASSERT_EQ(first->EnableErrorTrace(3, Dir().c_str(), 0), 1);
  }
  void TearDown() override {
    DeleteZYNControlUnit(cu);
    TempDirTest::TearDown();
  }
  std::string ControlUnitTrace() { return PathOf("krv_zyncontrolunit_trace.log"); }
  // Must agree with the type 11 given to the first device in SetUp.
  std::string FirstTrace() { return PathOf("krv_device_t11_pcie_00000000_trace.log"); }

  void* cu = nullptr;
  ZYNControlUnit* unit = nullptr;
  ZYNInfoListEntry info[2] = {};
  zyntest::StubDevice* first = nullptr;
  SecondDevice* second = nullptr;
};

} // namespace

TEST_F(Exports, NumberSelectsTheOpenedDeviceAndPassesArgumentsAndResult) {
  EXPECT_EQ(ZYN_GetZYNType(cu, 1), 11);
  EXPECT_EQ(ZYN_GetZYNType(cu, 2), 22);
  EXPECT_EQ(ZYN_GetNofChannels(cu, 2), 4);
  EXPECT_EQ(ZYN_SetChannelDecimation(cu, 2, 3, 16), 7);
  EXPECT_EQ(second->last_channel, 3u);
  EXPECT_EQ(second->last_factor, 16u);
  int channel = -1;
  void* buffer = nullptr;
  EXPECT_EQ(ZYN_WaitForRecordBuffer(cu, 2, &channel, &buffer, 10, nullptr), 1234567890123ll);
  EXPECT_EQ(channel, 2);
  // The override hands out its own address as the buffer, which proves that the caller's pointer
  // was passed through and that the right device wrote to it.
  EXPECT_EQ(buffer, second);
  EXPECT_STREQ(ZYN_GetBoardSerialNumber(cu, 2), "SN-2");
}

TEST_F(Exports, UnsupportedOperationAnswersInTheDeviceLogNotTheControlUnits) {
  TraceCapture unitTrace(ControlUnitTrace());
  TraceCapture deviceTrace(FirstTrace());
  unitTrace.NewLines();
  deviceTrace.NewLines();
  EXPECT_EQ(ZYN_SetChannelDecimation(cu, 1, 3, 16), 0);
  // The device was found, so its own default of -8 comes back. For a number not opened the same
  // call yields 0, as the next test shows.
  EXPECT_EQ(ZYN_GetParameters(cu, 1, ZYN_PARAMETER_ID_DATA_READOUT, nullptr), -8);
  EXPECT_EQ(ZYN_GetRevision(cu, 1), nullptr);
  std::vector<std::string> lines = deviceTrace.NewLines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(zyntest::StripStamp(lines[0]).rfind("ERROR: (SetChannelDecimation:", 0), 0u);
  EXPECT_EQ(zyntest::StripStamp(lines[1]).rfind("ERROR: (GetParameters:", 0), 0u);
  EXPECT_TRUE(unitTrace.NewLines().empty());
}

TEST_F(Exports, NumberNotOpenedLogsOnceAndYieldsZero) {
  TraceCapture unitTrace(ControlUnitTrace());
  unitTrace.NewLines();
  int channel = 5;
  void* buffer = nullptr;
  // One past the last device, one below the first (numbers start at 1), and a negative number.
  for (int n : {3, 0, -1}) {
    EXPECT_EQ(ZYN_GetZYNType(cu, n), 0);
    EXPECT_EQ(ZYN_WaitForRecordBuffer(cu, n, &channel, &buffer, 10, nullptr), 0);
    EXPECT_EQ(ZYN_GetParameters(cu, n, ZYN_PARAMETER_ID_DATA_READOUT, nullptr), 0);
    EXPECT_EQ(ZYN_GetBoardSerialNumber(cu, n), nullptr);
    EXPECT_EQ(ZYN_GetMaxBufferSize(cu, n), 0u);
    std::vector<std::string> lines = unitTrace.NewLines();
    // Five calls, five lines: each failed lookup logs once. NewLines is read in every round, so
    // the count starts afresh for each number.
    ASSERT_EQ(lines.size(), 5u) << n;
    std::string expected = "Device nr " + std::to_string(n) + " not opened!";
    for (const std::string& line : lines)
      EXPECT_NE(line.find(expected), std::string::npos) << line;
  }
  // Both variables still hold their initial values, so a failed lookup leaves the caller's out
  // parameters alone.
  EXPECT_EQ(channel, 5);
  EXPECT_EQ(buffer, nullptr);
}

TEST_F(Exports, EveryExportedOperationYieldsZeroForANumberNotOpened) {
  TraceCapture unitTrace(ControlUnitTrace());
  TraceCapture deviceTrace(FirstTrace());
  unitTrace.NewLines();
  deviceTrace.NewLines();
  size_t calls = 0;
// The braces give each expansion its own scope, so `r` can be declared anew with a different type
// for every operation.
#define FORWARD_EXPORTED(result, name, arity)                                          \
  {                                                                                    \
    result r = ZYN_##name(cu, 3 ZYN_OP_TEST_COMMA_##arity ZYN_TEST_ZERO_ARGS_##arity); \
    EXPECT_TRUE(IsZero(r)) << #name;                                                   \
    ++calls;                                                                           \
  }
#define FORWARD_INTERNAL(result, name, arity)
// The `exp` column decides: EXPORTED entries are called and counted, INTERNAL ones expand to
// nothing because they have no export to call.
#define ZYN_OP(result, name, arity, params, def, exp) FORWARD_##exp(result, name, arity)
#include "zyn/ZYNOperations.def"
  // Pins the number of exported entries; exporting another operation means raising it here and in
  // the line count below.
  EXPECT_EQ(calls, 650u);
  std::vector<std::string> lines = unitTrace.NewLines();
  ASSERT_EQ(lines.size(), 650u);
  // The lines name GetZYN and not the operation, because the shared lookup does the logging. The
  // number after the colon is left open, but the whole line has to match.
  const std::regex form(R"(ERROR: \(GetZYN:\d+\) : Device nr 3 not opened!)");
  for (const std::string& line : lines)
    ASSERT_TRUE(std::regex_match(line, form)) << line;
  // The devices saw nothing.
  EXPECT_TRUE(deviceTrace.NewLines().empty());
}
