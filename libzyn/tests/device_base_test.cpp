// The device base class: defaults of unsupported operations, the base
// behaviours, the per-device trace file and its log header.
#include "StubDevice.h"
#include "TempDirFixture.h"
#include "ZYNConstants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <type_traits>

using zyntest::StubDevice;
using zyntest::StubTransport;
using zyntest::TraceCapture;

namespace {

// The operations of the parameter interface whose default is -8; starting
// and stopping answer -8 too, so that nothing started is not taken for
// success.
const std::set<std::string> kMinusEight = {
    "StartDataAcquisition",
    "StopDataAcquisition",
    "GetStatus",
    "GetStatusString",
    "GetStatusFilename",
    "WaitForRecordBuffer",
    "ReturnRecordBuffer",
    "InitializeParameters",
    "InitializeParametersString",
    "InitializeParametersFilename",
    "GetParameters",
    "GetParametersString",
    "GetParametersFilename",
    "SetParameters",
    "SetParametersString",
    "SetParametersFilename",
    "ValidateParameters",
    "ValidateParametersString",
    "ValidateParametersFilename",
    "ReadEeprom",
    "WriteEeprom",
};

// Fixture for the device tests. Trace files go to the test's own folder, and TraceFile composes
// the name a device is expected to choose there.
class DeviceBase : public zyntest::TempDirTest {
protected:
  // The address is printed as eight upper-case hex digits with leading zeros: type 7, "pcie" and 0
  // give krv_device_t7_pcie_00000000_trace.log. A change of the naming scheme must be repeated
  // here, or the tests read a file that no device writes.
  std::string TraceFile(int type, const char* kind, unsigned int address) {
    char name[128];
    snprintf(name, sizeof name, "krv_device_t%d_%s_%08X_trace.log", type, kind, address);
    return PathOf(name);
  }
};

// Brings every return type to one comparable number. Pointers only tell null (0) from non-null
// (1). The choice has to be `if constexpr`, because a static_cast from a pointer to long long
// would not compile.
template <typename R>
long long AsNumber(R result) {
  if constexpr (std::is_pointer_v<R>)
    return result == nullptr ? 0 : 1;
  else
    return static_cast<long long>(result);
}

// One call's outcome. `pointer` keeps what AsNumber drops: whether a 0 or 1 in `result` came from
// a pointer or from a real number.
struct Answer {
  std::string name;
  long long result;
  bool pointer;
};

// Calls every operation whose default the device answers with, all
// arguments zero or null, in table order.
std::vector<Answer> CallEveryDefault(StubDevice& device) {
  std::vector<Answer> answers;
// `#name` stores the operation's name as text, for comparison with kMinusEight and the log, while
// `arity` picks the matching list of zero arguments.
#define CALL(result, name, arity) \
  answers.push_back({#name, AsNumber(device.name(ZYN_TEST_ZERO_ARGS_##arity)), std::is_pointer_v<result>});
#define CALL_ZERO(result, name, arity) CALL(result, name, arity)
#define CALL_NEG8(result, name, arity) CALL(result, name, arity)
#define CALL_PURE(result, name, arity)
#define CALL_BASE(result, name, arity)
// The `def` column of the table is pasted onto CALL_, so ZERO and NEG8 entries become calls while
// PURE and BASE entries expand to nothing. A new kind of default in the table needs its own CALL_
// macro before this compiles.
#define ZYN_OP(result, name, arity, params, def, exp) CALL_##def(result, name, arity)
#include "zyn/ZYNOperations.def"
  return answers;
}

} // namespace

// Checks the whole table against kMinusEight: the expected result comes from the hand-written set,
// not from the table's own `def` column, so a wrong entry in either one shows up.
TEST_F(DeviceBase, EveryUnsupportedOperationLogsOnceAndAnswersItsDefault) {
  StubDevice device(7);
  ASSERT_EQ(device.EnableErrorTrace(3, Dir().c_str(), 0), 1);
  TraceCapture trace(TraceFile(7, "pcie", 0));
  trace.NewLines(); // header

  size_t minusEight = 0;
  std::vector<Answer> answers = CallEveryDefault(device);
  std::vector<std::string> lines = trace.NewLines();
  // One log line per call is what lets lines[i] be matched with answers[i] below. The assertion
  // has to stop the test here, since the loop would otherwise index past the shorter vector.
  ASSERT_EQ(lines.size(), answers.size());
  for (size_t i = 0; i < answers.size(); ++i) {
    const Answer& a = answers[i];
    bool neg8 = kMinusEight.count(a.name) != 0;
    minusEight += neg8;
    EXPECT_EQ(a.result, neg8 ? -8 : 0) << a.name;
    // A pointer can only be reported as 0 or 1, so an operation returning one must not be listed
    // in kMinusEight.
    EXPECT_FALSE(a.pointer && neg8) << a.name;
    std::string line = zyntest::StripStamp(lines[i]);
    // The prefix ends at the colon and the message is searched for from ") :" on, so whatever
    // stands between the two is left open.
    std::string prefix = "ERROR: (" + a.name + ":";
    EXPECT_EQ(line.rfind(prefix, 0), 0u) << line;
    EXPECT_NE(line.find(") : This function is not supported by the device."), std::string::npos) << line;
  }
  // Catches a name in the set that matches no called operation, such as one misspelt or renamed in
  // the table, which the loop alone would pass over.
  EXPECT_EQ(minusEight, kMinusEight.size());
  EXPECT_EQ(answers.size(), 646u); // 659 less three pure and ten with base behaviour
}

TEST_F(DeviceBase, UnsupportedCallSetsUnspecifiedErrorAndLeavesOutParameters) {
  StubDevice device;
  EXPECT_EQ(device.GetLastError(), 0);
  // A recognisable value rather than 0, so that a default which cleared its out parameter would be
  // noticed.
  unsigned int value = 0xABCD;
  EXPECT_EQ(device.GetChannelDecimation(1, &value), 0);
  EXPECT_EQ(value, 0xABCDu);
  // The error code was 0 before the call, so it was this unsupported operation that set it.
  EXPECT_EQ(device.GetLastError(), 0x9999);
  int channel = 3;
  void* buffer = &value;
  ZYNDataReadoutStatus status{5};
  // All three out parameters were filled beforehand (3, the address of value, flags 5) and must
  // come back as they were, even though the answer is -8.
  EXPECT_EQ(device.WaitForRecordBuffer(&channel, &buffer, 100, &status), -8);
  EXPECT_EQ(channel, 3);
  EXPECT_EQ(buffer, &value);
  EXPECT_EQ(status.flags, 5u);
}

TEST_F(DeviceBase, AcquisitionStartAndStopAreNotReportedAsSuccess) {
  StubDevice device;
  EXPECT_EQ(device.StartDataAcquisition(), -8);
  EXPECT_EQ(device.StopDataAcquisition(), -8);
  // The buffer calls are not in kMinusEight and keep the plain default of 0.
  EXPECT_EQ(device.UnlockP2pBuffers(0, 0), 0);
  EXPECT_EQ(device.WaitForP2pBuffers(nullptr, 0), 0);
}

TEST_F(DeviceBase, BaseBehavioursLogNothing) {
  StubDevice device(9);
  ASSERT_EQ(device.EnableErrorTrace(0x10000, Dir().c_str(), 0), 1);
  TraceCapture trace(TraceFile(9, "pcie", 0));
  trace.NewLines();

  // Filled with text first, so the comparison below proves that the failing call wrote nothing
  // into the buffer.
  char serial[4] = {'x', 'y', 'z', '\0'};
  EXPECT_EQ(device.Close(), 1);
  EXPECT_EQ(device.EnumerateIps(), 1);
  EXPECT_EQ(device.GetSystemManagerType(), 0);
  EXPECT_EQ(device.HasConManSPIFeature("serial"), 0);
  EXPECT_EQ(device.GetDeviceSNConManSPI(serial), 0);
  EXPECT_STREQ(serial, "xyz");
  EXPECT_EQ(device.ValidateDll(), zyn::kDllIdentityWord);
  EXPECT_TRUE(trace.NewLines().empty());
}

namespace {
// Overrides only the Open without arguments. The counter starts at 41, so the first call yields
// 42, which cannot be mistaken for a default of 0 or -8 or for a plain 1.
class OpeningDevice : public StubDevice {
public:
  int Open() override { return ++opened; }
  int opened = 41;
};

// A device that claims the USB3 interface and reports a fixed address, to exercise the other
// branch of the address and file name choice.
class Usb3Device : public StubDevice {
public:
  explicit Usb3Device(int type) : StubDevice(type) {}
  int IsUSB3Device() override { return 1; }
  int GetUSBAddress() override { return 0x00020005; }
};
} // namespace

TEST_F(DeviceBase, OpenWithArgumentReachesTheClassOwnOpen) {
  OpeningDevice opening;
  // The cast is needed because the Open declared in OpeningDevice hides the overload taking an
  // argument. Called through the base, that overload ends in the override and returns 42.
  EXPECT_EQ(static_cast<ZYN&>(opening).Open(nullptr), 42);

  StubDevice plain;
  ASSERT_EQ(plain.EnableErrorTrace(1, Dir().c_str(), 0), 1);
  TraceCapture trace(TraceFile(1, "pcie", 0));
  trace.NewLines();
  // Without an override the same path ends in the unsupported default: 0, and a single line in the
  // log, so the overload with the argument adds none of its own.
  EXPECT_EQ(plain.Open(nullptr), 0);
  std::vector<std::string> lines = trace.NewLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(zyntest::StripStamp(lines[0]).rfind("ERROR: (Open:", 0), 0u);
}

TEST_F(DeviceBase, DeviceAddressFollowsTheInterface) {
  Usb3Device usb3(4);
  EXPECT_EQ(usb3.GetDevAddress(), 0x00020005u);
  StubDevice pcie;
  EXPECT_EQ(pcie.GetDevAddress(), 0u);
}

TEST_F(DeviceBase, TraceFileIsNamedAfterTypeInterfaceAndAddress) {
  {
    // The inner scope destroys the device before the file is read; the closing lines checked at
    // the end are written only then.
    Usb3Device device(4);
    ASSERT_EQ(device.EnableErrorTrace(3, Dir().c_str(), 0), 1);
  }
  std::vector<std::string> lines = zyntest::ReadLines(TraceFile(4, "usb3", 0x00020005));
  // Three lines of header and three of session end are the least that a complete file holds.
  ASSERT_GE(lines.size(), 6u);
  std::string rule69(69, '-');
  std::string rule26(26, '-');
  EXPECT_EQ(lines[0], rule69);
  EXPECT_EQ(lines[1], "Log and error trace from ZYN of type     4");
  EXPECT_EQ(lines[2], rule69);
  // The destructor ends the session.
  auto end = std::find(lines.begin(), lines.end(), "End of Log Session for ZYN");
  ASSERT_NE(end, lines.end());
  EXPECT_EQ(*(end - 1), rule26);
  EXPECT_EQ(*(end + 1), rule26);
}

TEST_F(DeviceBase, LevelZeroClosesTheTraceFile) {
  StubDevice device(2);
  ASSERT_EQ(device.EnableErrorTrace(3, Dir().c_str(), 0), 1);
  EXPECT_EQ(device.EnableErrorTrace(0, Dir().c_str(), 0), 1);
  TraceCapture trace(TraceFile(2, "pcie", 0));
  trace.NewLines();
  // An unsupported call would log one line if the trace were still open, as the next test shows
  // with the same operation.
  device.SetDataFormat(1);
  EXPECT_TRUE(trace.NewLines().empty());
}

TEST_F(DeviceBase, TraceIntoAFileFallsBackToSingleFileWithoutHeader) {
  // The file must exist beforehand, so that the path given as a directory names a plain file and
  // no trace file can be created beneath it.
  WriteFile("shared.log", "");
  StubDevice device(3);
  EXPECT_EQ(device.EnableErrorTrace(3, PathOf("shared.log").c_str(), 1), 1);
  device.SetDataFormat(1);
  std::vector<std::string> lines = zyntest::ReadLines(PathOf("shared.log"));
  // The only line is the one from SetDataFormat; a device header would add more.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("This function is not supported by the device."), std::string::npos);
  EXPECT_EQ(lines[0].find("Log and error trace"), std::string::npos);
}

TEST_F(DeviceBase, OverlongTraceNameFallsBackToSingleFile) {
  // A single path component of 520 characters exceeds the 255 that Linux file systems usually
  // allow, so opening fails for the directory and for anything below it.
  std::string directory = Dir() + "/" + std::string(520, 'd');
  StubDevice device(3);
  // Neither the composed name nor the directory as a file can be opened.
  EXPECT_EQ(device.EnableErrorTrace(3, directory.c_str(), 0), 0);
}

TEST_F(DeviceBase, PlotAssistSendsTheRequestLine) {
  StubDevice device(5);
  ASSERT_EQ(device.EnableErrorTrace(0x0FFFFFFF, Dir().c_str(), 0), 1);
  TraceCapture trace(TraceFile(5, "pcie", 0));
  trace.NewLines();
  int memory = 0;
  EXPECT_EQ(device.PlotAssist("mem", &memory, 16, 32, "int"), 1);
  std::vector<std::string> lines = trace.NewLines();
  ASSERT_GE(lines.size(), 1u);
  char expected[160];
  // The two numbers change places on the way: 32, passed last, comes eighth in the request, and 16
  // comes at its very end. The empty fields must stay, since the fields are told apart by
  // position.
  snprintf(expected, sizeof expected, "RunCmd( 1, mem, %p, int, , , 0, 32, , , , , 16);", static_cast<void*>(&memory));
  EXPECT_EQ(zyntest::StripStamp(lines[0]), expected);
}

namespace {
// A Gen5/6-like device for the log header.
class HeaderDevice : public StubDevice {
public:
  // The type is fixed at 21, so the header tests look for the same trace file name whatever the
  // family.
  explicit HeaderDevice(unsigned int family) : StubDevice(21), m_family(family) {}
  int GetProductFamily(unsigned int* family) override {
    *family = m_family;
    return 1;
  }
  int GetPCIeLinkWidth() override { return 8; }
  int GetPCIeLinkRate() override { return 3; }
  char* GetBoardSerialNumber() override { return m_serial; }
  char* GetCardOption() override { return m_option; }
  int* GetRevision() override { return m_revision; }
  int IsBootloader() override { return 0; }
  // The static_cast checks nothing and holds only as long as the stub's m_hwif really is a
  // StubTransport.
  StubTransport& Transport() { return *static_cast<StubTransport*>(m_hwif); }

  unsigned int m_family;
  char m_serial[16] = "SPD-01234";
  char m_option[16] = "-";
  // Two groups of three. The header prints 12345, 1, 0 as 0012345L and 678, 0, 1 as 0000678M; with
  // the first group's 1 cleared, the letter L disappears.
  int m_revision[6] = {12345, 1, 0, 678, 0, 1};
};

// Returns only what LogHeader itself writes. The lines from opening the trace are read and dropped
// first, and the machine's processor details are cut out so that the rest can be compared exactly.
std::vector<std::string> HeaderOf(HeaderDevice& device, const std::string& path) {
  TraceCapture trace(path);
  trace.NewLines();
  device.LogHeader();
  std::vector<std::string> lines = trace.NewLines();
  // cpuinfo lines vary by machine; keep the lines around them.
  auto cpu = std::find(lines.begin(), lines.end(), "CPU info /proc/cpuinfo : ");
  // Stops at whichever line comes first after the processor details. A family 4 header has no
  // "Communication" line, so there the search ends at "Device type".
  auto type = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
    return l.rfind("Device type", 0) == 0 || l.rfind("Communication", 0) == 0;
  });
  // The order is checked because erasing a reversed range is undefined. The CPU heading itself is
  // kept, hence cpu + 1.
  if (cpu != lines.end() && type != lines.end() && cpu < type)
    lines.erase(cpu + 1, type);
  return lines;
}
} // namespace

TEST_F(DeviceBase, LogHeaderOfGen5DeviceCarriesIdentityAndInterface) {
  HeaderDevice device(5);
  ASSERT_EQ(device.EnableErrorTrace(1, Dir().c_str(), 0), 1);
  std::vector<std::string> lines = HeaderOf(device, TraceFile(21, "pcie", 0));
  // Guards the fixed indices and the begin() + 5 below; the exact number of lines is settled by
  // comparing the tail.
  ASSERT_GE(lines.size(), 14u);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], "[Log Header]");
  EXPECT_EQ(lines[2], "Operating System       : Linux");
  EXPECT_EQ(lines[3].rfind("OS details             : ", 0), 0u);
  EXPECT_EQ(lines[4], "CPU info /proc/cpuinfo : ");
  std::vector<std::string> tail(lines.begin() + 5, lines.end());
  std::vector<std::string> expected = {
      "Communication interface: Not registered",
      "Physical interface     : Not registered",
      "Device type (integral) : 21",
      "Device serial no       : SPD-01234       ",
      "Options                : -               ",
      "Revision of FW #2 (COM): 0012345L (FIRMWARE)",
      "Revision of FW #1 (ALG): 0000678M",
      "API Revision           : 2023.1",
      "[End of Log Header]",
      "",
  };
  EXPECT_EQ(tail, expected);
  // For family 5 the transport ends up with 4 and 2, although the device's own getters report 8
  // and 3.
  EXPECT_EQ(device.Transport().m_link_width, 4);
  EXPECT_EQ(device.Transport().m_link_rate, 2);
}

// Family 4 prints neither interfaces, serial number, options nor revisions, even though the device
// could supply them, and the transport's link width stays 0.
TEST_F(DeviceBase, LogHeaderOfGen4DeviceLeavesIdentityAndTransportAlone) {
  HeaderDevice device(4);
  ASSERT_EQ(device.EnableErrorTrace(1, Dir().c_str(), 0), 1);
  std::vector<std::string> lines = HeaderOf(device, TraceFile(21, "pcie", 0));
  std::vector<std::string> tail(lines.begin() + 5, lines.end());
  std::vector<std::string> expected = {
      "Device type (integral) : 21",
      "API Revision           : 2023.1",
      "[End of Log Header]",
      "",
  };
  EXPECT_EQ(tail, expected);
  EXPECT_EQ(device.Transport().m_link_width, 0);
}

TEST_F(DeviceBase, LogHeaderOfOtherFamiliesTakesTheDeviceLinkAndOneRevision) {
  HeaderDevice device(2);
  device.m_revision[1] = 0;
  ASSERT_EQ(device.EnableErrorTrace(1, Dir().c_str(), 0), 1);
  std::vector<std::string> lines = HeaderOf(device, TraceFile(21, "pcie", 0));
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Revision of FW         : 0012345 (FIRMWARE)"), lines.end());
  // Here the values of the device's getters do reach the transport, unlike for families 4 and 5.
  EXPECT_EQ(device.Transport().m_link_width, 8);
  EXPECT_EQ(device.Transport().m_link_rate, 3);
}
