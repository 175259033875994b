/*
 * Checks the control unit through its exported C functions and, where these don't reach, through
 * the ZYNControlUnit object behind the handle. Devices are simulated by a recording class that is
 * attached directly and writes its closing and deletion into a log shared by the fixture. One
 * group of tests expands the library's own .def tables, so products, counters and exports are
 * compared with the lists the library keeps. The others follow device numbering, general
 * parameters, trace files and failure codes; the trace tests switch tracing on in a temporary
 * directory and read the files back as lines.
 */
#include "SimClock.h"
#include "TempDirFixture.h"
#include "ZYNApi.h"
#include "ZYNControlUnit.h"
#include "ZYNDeviceFactory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <regex>
#include <string>
#include <type_traits>
#include <vector>

#include <sys/stat.h>

using zyntest::ReadLines;

namespace {

// A device that only records what the control unit asks of it.
struct Calls {
  // One log for all devices of a test, so that the order of events between devices can be compared
  // too.
  std::vector<std::string> log;
};

class RecordingDevice : public ZYN {
public:
  RecordingDevice(Calls* calls, std::string name, int type = 0)
      : ZYN(nullptr), m_calls(calls), m_name(std::move(name)), m_type(type) {}
  // Writes to the shared log, so the Calls object has to outlive the device. In the fixture it
  // does: TearDown deletes the unit, and with it the devices, before the members go.
  ~RecordingDevice() override { m_calls->log.push_back("delete " + m_name); }
  int GetZYNType() override { return m_type; }
  int GetNofChannels() override { return 1; }
  int GetNofFPGAs() override { return 1; }
  int Close() override {
    m_calls->log.push_back("close " + m_name);
    return 1;
  }

private:
  // Not owned; points at the fixture's m_calls.
  Calls* m_calls;
  std::string m_name;
  int m_type;
};

// Each test gets a fresh unit and a temporary directory for its traces. The handle and the typed
// pointer refer to the same object, and a test that deletes the unit itself sets m_cu to null so
// that TearDown doesn't delete it twice.
class ControlUnitTest : public zyntest::TempDirTest {
protected:
  void SetUp() override {
    TempDirTest::SetUp();
    m_cu = CreateZYNControlUnit();
    m_unit = static_cast<ZYNControlUnit*>(m_cu);
  }
  void TearDown() override {
    // The unit goes before the base class's teardown, while the directory set up for its trace
    // files is still in place. A null handle is accepted here.
    DeleteZYNControlUnit(m_cu);
    TempDirTest::TearDown();
  }
  // Opens a device of that product id as the factory would.
  RecordingDevice* Attach(unsigned int pid, const std::string& name, int type = 0) {
    // Zeroed first, so the fields not set below have a known value. The unit gets a plain pointer
    // to the entry, and m_infos keeps it alive until after TearDown.
    auto info = std::make_unique<ZYNInfoListEntry>();
    std::memset(info.get(), 0, sizeof *info);
    info->product_id = pid;
    info->interface_opened = 1;
    // Ownership passes to the unit, which deletes the device on its own deletion or through a
    // DeleteZYN call. The returned pointer is valid until then.
    auto* d = new RecordingDevice(&m_calls, name, type);
    m_unit->AttachDevice(d, info.get());
    m_infos.push_back(std::move(info));
    return d;
  }
  std::string CuTrace() const { return PathOf("krv_zyncontrolunit_trace.log"); }

  zyntest::ScopedSimClock m_clock;
  Calls m_calls;
  std::vector<std::unique_ptr<ZYNInfoListEntry>> m_infos;
  void* m_cu = nullptr;
  ZYNControlUnit* m_unit = nullptr;
};

} // namespace

// The public per-model families and the private product table are two
// tables; they must name the same products.
TEST(ProductTable, AgreesWithTheControlUnitFamilies) {
  struct Product {
    unsigned pid;
    std::string cls, family;
  };
  std::vector<Product> products;
// Each line of the included table becomes one push_back, so a product added there is checked here
// without further edits.
#define ZYN_PRODUCT(pid, cls, family) products.push_back({pid, #cls, #family});
#include "ZYNProducts.def"
  struct Family {
    std::string model;
    std::vector<unsigned> ids;
  };
  std::vector<Family> counters, accessors;
// Takes any number of ids because a model can count several products: RXT23 counts both 27 and 33.
// An accessor below names exactly one.
#define ZYN_CU_COUNTER(model, ...) counters.push_back({#model, {__VA_ARGS__}});
#define ZYN_CU_ACCESS(model, pid, exported) accessors.push_back({#model, {pid}});
#include "zyn/ZYNControlUnitModels.def"

  // Returns the first entry with that id. The pointers stay valid because the vector no longer
  // grows from here on.
  auto product = [&](unsigned pid) -> const Product* {
    for (const Product& p : products)
      if (p.pid == pid)
        return &p;
    return nullptr;
  };
  for (const Product& p : products) {
    // If an id is listed twice, the lookup for the second entry finds the first, and the addresses
    // differ.
    EXPECT_EQ(product(p.pid), &p) << "product id " << p.pid << " appears twice";
    EXPECT_EQ(zyn::DeviceClassName(p.pid), p.cls) << "product id " << p.pid;
  }
  // Every counted product exists and belongs to that family; every product
  // with a family is counted by it.
  size_t counted = 0;
  for (const Family& f : counters)
    for (unsigned pid : f.ids) {
      const Product* p = product(pid);
      ASSERT_NE(p, nullptr) << f.model << " counts the unknown product id " << pid;
      EXPECT_EQ(p->family, f.model) << "product id " << pid;
      ++counted;
    }
  size_t with_family = 0;
  for (const Product& p : products)
    with_family += p.family != "NONE";
  // The loop above has matched each counted id to its family. Equal totals then mean that no
  // product with a family was left out, provided no id is counted twice.
  EXPECT_EQ(counted, with_family);
  // A getter hands out the device as its model's class.
  for (const Family& f : accessors) {
    const Product* p = product(f.ids[0]);
    ASSERT_NE(p, nullptr) << f.model << " reaches the unknown product id " << f.ids[0];
    EXPECT_EQ(p->cls, f.model);
    EXPECT_EQ(p->family, f.model);
  }
  EXPECT_EQ(zyn::DeviceClassName(0x777), nullptr);
}

TEST(ControlUnitApi, VersionCheckAndRevision) {
  struct Case {
    // The major number is judged first: 6 with minor -1 gives -1, although 7 with minor -1 gives
    // -2. Within major 7, a minor above 0 gives -1 and one below 0 gives -2.
    int major, minor, result;
  } cases[] = {{7, 0, 0}, {7, 1, -1}, {6, 0, -1}, {8, 0, -1}, {6, -1, -1}, {7, -1, -2}, {7, -100, -2}};
  for (const Case& c : cases)
    EXPECT_EQ(ZYNAPI_ValidateVersion(c.major, c.minor), c.result) << c.major << "." << c.minor;
  EXPECT_EQ(ZYNAPI_GetRevision(), 897673233);
  // The same number as in the line before, written in hexadecimal.
  EXPECT_EQ(ZYNAPI_GetRevision(), 0x35816811);
}

TEST(ControlUnitApi, ObjectSizeTable) {
  // Indexed by object type: 0, 6 and 9 have no size and give -1, as does the largest unsigned
  // value, and 3 has to stay equal to the size of the entry struct.
  const int64_t expected[] = {-1, 32, 40, 92, 11776, 256, -1, 24, 32, -1};
  for (unsigned int i = 0; i < 10; ++i)
    EXPECT_EQ(ZYNAPI_GetObjectSize(i), expected[i]) << i;
  EXPECT_EQ(ZYNAPI_GetObjectSize(0xFFFFFFFFu), -1);
  EXPECT_EQ(ZYNAPI_GetObjectSize(3), static_cast<int64_t>(sizeof(ZYNInfoListEntry)));
}

TEST(ControlUnitApi, DeletingANullHandleDoesNothing) { DeleteZYNControlUnit(nullptr); }

// Calls an exported function with a null handle and value-initialised
// further arguments; it must answer 0, null or nothing.
template <typename R, typename... A>
void ExpectNullHandleResult(R (*f)(void*, A...), const char* name) {
  // A void function has no result to compare, so for it the test is that the call returns at all.
  if constexpr (std::is_void_v<R>)
    f(nullptr, A{}...);
  else
    EXPECT_EQ(f(nullptr, A{}...), R{}) << name;
}
// Overload for exports with a printf-style tail. The fixed parameters are deduced and
// value-initialised, which makes the format pointer null, and nothing is passed for the tail.
template <typename R, typename... A>
void ExpectNullHandleResult(R (*f)(void*, A..., ...), const char* name) {
  EXPECT_EQ(f(nullptr, A{}...), R{}) << name;
}
// A device operation with a null handle, for device number 1.
template <typename R, typename... A>
void ExpectNullHandleDeviceResult(R (*f)(void*, int, A...), const char* name) {
  // The device number is spelled out because value-initialising it would pass 0, which is not the
  // number of any device; with 1 the null handle is what the call has to answer for.
  EXPECT_EQ(f(nullptr, 1, A{}...), R{}) << name;
}

TEST(ControlUnitApi, EveryExportAnswersANullHandleAsNotOpened) {
  int checked = 0;
#define ZYN_CU_FUNCTION(result, name, params, member, call) \
  ExpectNullHandleResult(&ZYNControlUnit_##name, #name);    \
  ++checked;
#define ZYN_CU_FORMAT_FUNCTION(result, name, params, format_index, format, member, call) \
  ExpectNullHandleResult(&ZYNControlUnit_##name, #name);                                 \
  ++checked;
#include "zyn/ZYNControlUnitFunctions.def"
  EXPECT_GT(checked, 0);

  int operations = 0;
// The table's last column is pasted onto NULL_HANDLE_ and so picks one of two macros: EXPORTED
// makes the call and counts it, INTERNAL expands to nothing.
#define NULL_HANDLE_EXPORTED(name)                         \
  ExpectNullHandleDeviceResult(&ZYN_##name, "ZYN_" #name); \
  ++operations;
#define NULL_HANDLE_INTERNAL(name)
#define ZYN_OP(result, name, arity, params, def, exp) NULL_HANDLE_##exp(name)
#include "zyn/ZYNOperations.def"
  // Pins the number of exported operations. Adding or removing one in the table means changing
  // this figure as well.
  EXPECT_EQ(operations, 650);
}

TEST_F(ControlUnitTest, FreshUnitHasNothing) {
  EXPECT_EQ(ZYNControlUnit_NofZYN(m_cu), 0);
  EXPECT_EQ(ZYNControlUnit_GetFailedDeviceCount(m_cu), 0);
  EXPECT_EQ(ZYNControlUnit_GetLastFailedDeviceError(m_cu), 0u);
  // The first element counts the integers in use, itself included, so an empty list holds 1.
  EXPECT_EQ(m_unit->GetGeneralParameters()[0], 1);
  EXPECT_EQ(m_unit->GetLogger()->GetLastError(), 0u);
  EXPECT_STREQ(m_unit->GetLogger()->GetTypeText(), "ZYNCU");
  EXPECT_EQ(m_unit->GetLogger()->GetDeviceBit(), 1u);
}

TEST_F(ControlUnitTest, DeviceNumberNotOpenIsLoggedAndGivesNull) {
  ASSERT_EQ(ZYNControlUnit_EnableErrorTrace(m_cu, 3, Dir().c_str()), 1);
  Attach(14, "a");
  zyntest::TraceCapture trace(CuTrace());
  // Reads past the header that enabling the trace wrote, so the next call returns just the lines
  // of the lookups below.
  trace.NewLines();
  EXPECT_EQ(ZYNControlUnit_GetZYN(m_cu, 0), nullptr);
  EXPECT_EQ(ZYNControlUnit_GetZYN(m_cu, 2), nullptr);
  EXPECT_EQ(ZYNControlUnit_GetZYN(m_cu, -5), nullptr);
  // The one open device is found without a line in the trace, which is why three lines are
  // expected for four lookups.
  EXPECT_NE(ZYNControlUnit_GetZYN(m_cu, 1), nullptr);
  std::vector<std::string> lines = trace.NewLines();
  ASSERT_EQ(lines.size(), 3u);
  const char* numbers[] = {"0", "2", "-5"};
  for (size_t i = 0; i < 3; ++i)
    EXPECT_TRUE(std::regex_match(
        lines[i], std::regex(std::string(R"(ERROR: \(GetZYN:\d+\) : Device nr )") + numbers[i] + " not opened!")))
        << lines[i];
  ZYNControlUnit_DeleteZYN(m_cu, 0);
  ZYNControlUnit_DeleteZYN(m_cu, 2);
  EXPECT_EQ(ZYNControlUnit_NofZYN(m_cu), 1);
  // Deleting numbers that aren't open has touched no device: neither a close nor a delete was
  // recorded.
  EXPECT_TRUE(m_calls.log.empty());
}

TEST_F(ControlUnitTest, GeneralParameterListHoldsOneHundredTwentySevenPairs) {
  ASSERT_EQ(ZYNControlUnit_EnableErrorTrace(m_cu, 3, Dir().c_str()), 1);
  for (int i = 1; i <= 127; ++i)
    ASSERT_EQ(ZYNControlUnit_SetGeneralParameter(m_cu, i, 1000 + i), 1) << i;
  const int* list = m_unit->GetGeneralParameters();
  // One counter and 127 pairs make 1 + 2 * 127 = 255. Parameter i has its number at index 2i - 1
  // and its value at 2i, so the last pair sits at 253 and 254.
  EXPECT_EQ(list[0], 255);
  EXPECT_EQ(list[1], 1);
  EXPECT_EQ(list[2], 1001);
  EXPECT_EQ(list[253], 127);
  EXPECT_EQ(list[254], 1127);

  zyntest::TraceCapture trace(CuTrace());
  trace.NewLines();
  EXPECT_EQ(ZYNControlUnit_SetGeneralParameter(m_cu, 128, 5), 0);
  // The refused 128th parameter leaves the counter alone, and the element after the last pair is
  // still 0.
  EXPECT_EQ(list[0], 255);
  EXPECT_EQ(list[255], 0);
  EXPECT_EQ(trace.NewLines(),
            (std::vector<std::string>{"ERROR: ZYNControlUnit: Set general parameter function exceeds allocted space "
                                      "for operation set 128 to 5."}));
}

TEST_F(ControlUnitTest, GeneralParameterIsLogged) {
  ASSERT_EQ(ZYNControlUnit_EnableErrorTrace(m_cu, 3, Dir().c_str()), 1);
  zyntest::TraceCapture trace(CuTrace());
  trace.NewLines();
  ZYNControlUnit_SetGeneralParameter(m_cu, 2, -7);
  EXPECT_EQ(trace.NewLines(),
            (std::vector<std::string>{"INFO : ZYNControlUnit: Set general parameter 2 to value -7."}));
}

TEST_F(ControlUnitTest, ModelCountersGettersAndDeleters) {
  Attach(14, "305a");
  Attach(30, "504a");
  Attach(27, "rxt27");
  Attach(33, "rxt33");
  Attach(30, "504b");
  Attach(0x201A, "tx540");
  Attach(0x2019, "m7700");
  // Seven devices are attached: the counters then split them by product id, with 30 present twice
  // and 0x201A and 0x2019 both counted as EXT.
  EXPECT_EQ(ZYNControlUnit_NofZYN(m_cu), 7);
  EXPECT_EQ(ZYNControlUnit_NofZYN305(m_cu), 1);
  EXPECT_EQ(ZYNControlUnit_NofZYN504(m_cu), 2);
  EXPECT_EQ(ZYNControlUnit_NofRXT23(m_cu), 2);
  EXPECT_EQ(ZYNControlUnit_NofEXT(m_cu), 2);
  EXPECT_EQ(ZYNControlUnit_NofZYN5(m_cu), 0);
  EXPECT_NE(m_unit->GetRXT23(1), nullptr);
  EXPECT_EQ(m_unit->GetRXT23(2), nullptr); // product id 33 is counted, not handed out
  // Numbers within a model follow the order of attachment: the second ZYN504 is 504b, the fifth
  // device overall.
  EXPECT_EQ(m_unit->GetZYN504(2), ZYNControlUnit_GetZYN(m_cu, 5));

  ZYNControlUnit_DeleteZYN504(m_cu, 1);
  // Deleting a single device records no close, unlike deleting the whole unit, which closes each
  // device first.
  EXPECT_EQ(m_calls.log, (std::vector<std::string>{"delete 504a"}));
  EXPECT_EQ(ZYNControlUnit_NofZYN305(m_cu), 1);
  EXPECT_EQ(ZYNControlUnit_NofZYN(m_cu), 6);
  ZYNControlUnit_DeleteRXT23(m_cu, 2); // only product id 27 is found
  EXPECT_EQ(ZYNControlUnit_NofRXT23(m_cu), 2);
  ZYNControlUnit_DeleteRXT23(m_cu, 1);
  EXPECT_EQ(ZYNControlUnit_NofRXT23(m_cu), 1);
  // Device numbers shift down after deletions.
  ZYNControlUnit_DeleteZYN(m_cu, 2);
  // With 504a and rxt27 gone the order is 305a, rxt33, 504b, tx540, m7700, so number 2 now means
  // rxt33.
  EXPECT_EQ(m_calls.log.back(), "delete rxt33");
}

TEST_F(ControlUnitTest, DeletingTheUnitClosesAndDeletesDevicesInOrder) {
  Attach(1, "a");
  Attach(3, "b");
  DeleteZYNControlUnit(m_cu);
  // Keeps TearDown from deleting the unit a second time.
  m_cu = nullptr;
  EXPECT_EQ(m_calls.log, (std::vector<std::string>{"close a", "delete a", "close b", "delete b"}));
}

TEST_F(ControlUnitTest, TraceFileHeaderAndEnd) {
  ASSERT_EQ(ZYNControlUnit_EnableErrorTrace(m_cu, 3, Dir().c_str()), 1);
  ZYNControlUnit_UserLogMessage(m_cu, 3, "hello %d\n", 5);
  ZYNControlUnit_UserLogMessageAtLine(m_cu, 2, "main.c", "main", 12, "at %s\n", "line");
  // The closing lines are written when the unit is deleted, so the file can be compared only after
  // this.
  DeleteZYNControlUnit(m_cu);
  m_cu = nullptr;
  std::string d69(69, '-'), d37(37, '-');
  std::vector<std::string> expected = {
      d69,
      "Log and error trace for ZYNControlUnit",
      "API Revision : 2023.1",
      d69,
      "USERLOG INFO : hello 5",
      "USERLOG WARN : (main.c:main:12) : at line",
      d37,
      "End of Log Session for ZYNControlUnit",
      d37,
      "------------------",
      "End of Log Session",
      "------------------",
  };
  EXPECT_EQ(ReadLines(CuTrace()), expected);
}

TEST_F(ControlUnitTest, TraceSettingsReachDevicesUntilOneRefuses) {
  // All three share a product id but differ in type, and the type is the part of the trace file's
  // name that tells them apart.
  Attach(1, "a", 1);
  Attach(1, "b", 2);
  Attach(1, "c", 3);
  auto deviceTrace = [&](int type) {
    return PathOf("krv_device_t" + std::to_string(type) + "_pcie_00000000_trace.log");
  };
  // Device b cannot open its trace file (a directory has its name), nor the
  // directory as its single file.
  ASSERT_EQ(mkdir(deviceTrace(2).c_str(), 0755), 0);
  // 0x803 is level 3 with the time stamp bit 0x800. Device a opens its file, b fails and ends the
  // loop, so c is not reached, yet the unit keeps the new level and directory.
  EXPECT_EQ(ZYNControlUnit_EnableErrorTraceAppend(m_cu, 0x803, Dir().c_str()), 0);
  EXPECT_TRUE(Exists("krv_device_t1_pcie_00000000_trace.log"));
  EXPECT_FALSE(Exists("krv_device_t3_pcie_00000000_trace.log"));
  EXPECT_EQ(m_unit->GetTraceLevel(), 0x803u);
  EXPECT_EQ(m_unit->GetTraceDirectory(), Dir());
  // Level 0 ends the devices' files.
  EXPECT_EQ(ZYNControlUnit_EnableErrorTrace(m_cu, 0, Dir().c_str()), 1);
  std::vector<std::string> lines = ReadLines(deviceTrace(1));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "------------------");
  EXPECT_EQ(lines[lines.size() - 2], "End of Log Session");
}

TEST_F(ControlUnitTest, TraceFallsBackToOneFileWhenTheDirectoryIsAFile) {
  WriteFile("single.log", "");
  ASSERT_EQ(ZYNControlUnit_EnableErrorTrace(m_cu, 0x803, PathOf("single.log").c_str()), 1);
  ZYNControlUnit_UserLogMessage(m_cu, 3, "x\n");
  std::vector<std::string> lines = ReadLines(PathOf("single.log"));
  // Four header lines and the message; the unit's header goes into the single file too.
  ASSERT_EQ(lines.size(), 5u);
  // The single file's lines name their writer, starting with the handle's address in upper-case
  // hexadecimal.
  std::string prefix = "0x" + [&] {
    char b[32];
    snprintf(b, sizeof b, "%llX", reinterpret_cast<unsigned long long>(m_cu));
    return std::string(b);
  }() + "/NA@0x0/0/ZYNCU> ";
  EXPECT_EQ(zyntest::StripStamp(lines[1]), prefix + "Log and error trace for ZYNControlUnit");
  EXPECT_EQ(zyntest::StripStamp(lines[4]), prefix + "USERLOG INFO : x");
  EXPECT_EQ(lines[4].substr(0, 1), "[");
}

TEST_F(ControlUnitTest, TraceReturnsToOwnFilesAfterAFallBack) {
  Attach(1, "a", 1);
  WriteFile("single.log", "");
  ASSERT_EQ(ZYNControlUnit_EnableErrorTrace(m_cu, 3, PathOf("single.log").c_str()), 1);
  ASSERT_EQ(ReadLines(PathOf("single.log")).size(), 4u); // the unit's header; the device's follows its own file
  std::string device = "krv_device_t1_pcie_00000000_trace.log";
  // Old content is planted in both files, so the exact comparisons below show that reopening
  // starts them empty instead of appending.
  WriteFile("krv_zyncontrolunit_trace.log", "stale\n");
  WriteFile(device, "stale\n");
  ASSERT_EQ(ZYNControlUnit_EnableErrorTrace(m_cu, 3, Dir().c_str()), 1);
  ZYNControlUnit_UserLogMessage(m_cu, 3, "x\n");
  // Each file begun afresh, its lines without the single-file prefix.
  std::string d69(69, '-');
  EXPECT_EQ(ReadLines(CuTrace()), (std::vector<std::string>{d69, "Log and error trace for ZYNControlUnit",
                                                            "API Revision : 2023.1", d69, "USERLOG INFO : x"}));
  EXPECT_EQ(ReadLines(PathOf(device)),
            (std::vector<std::string>{d69, "Log and error trace from ZYN of type     1", d69}));
}

TEST_F(ControlUnitTest, UserMessageWithoutFormatWritesNothingAndFails) {
  ASSERT_EQ(ZYNControlUnit_EnableErrorTrace(m_cu, 3, Dir().c_str()), 1);
  // Volatile hides the null from checks of the format argument at build time, so the call itself
  // has to deal with it.
  const char* volatile none = nullptr;
  EXPECT_EQ(ZYNControlUnit_UserLogMessage(m_cu, 3, none), 0);
  EXPECT_EQ(ZYNControlUnit_UserLogMessageAtLine(m_cu, 2, "main.c", "main", 12, none), 0);
  ZYNControlUnit_UserLogMessage(m_cu, 3, "next\n");
  std::vector<std::string> lines = ReadLines(CuTrace());
  // Four header lines and "next": the two failed calls have added nothing, not even a prefix.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[4], "USERLOG INFO : next");
}

TEST_F(ControlUnitTest, TraceDirectoryLongerThan255CharactersIsRefused) {
  // The last part alone has 300 characters, so the limit is passed wherever the temporary
  // directory lies.
  std::string longDir = Dir() + "/" + std::string(300, 'd');
  EXPECT_EQ(ZYNControlUnit_EnableErrorTrace(m_cu, 3, longDir.c_str()), 0);
  EXPECT_EQ(ZYNControlUnit_EnableErrorTrace(m_cu, 3, nullptr), 0);
  // Both refusals leave the unit as it was, with level 0 and no open log.
  EXPECT_EQ(m_unit->GetTraceLevel(), 0u);
  EXPECT_FALSE(m_unit->GetLogger()->IsLogOpen());
}

TEST_F(ControlUnitTest, TimeStampBitIsNotPartOfTheFileLevel) {
  // 0x802 means level 2 plus time stamps. Read as one number it would let the level 3 message
  // through; the five lines show it did not.
  ASSERT_EQ(ZYNControlUnit_EnableErrorTrace(m_cu, 0x802, Dir().c_str()), 1);
  ZYNControlUnit_UserLogMessage(m_cu, 3, "info is above level 2\n");
  ZYNControlUnit_UserLogMessage(m_cu, 2, "warn\n");
  std::vector<std::string> lines = ReadLines(CuTrace());
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(zyntest::StripStamp(lines[4]), "USERLOG WARN : warn");
  // Differs from the bare text, so a stamp was there to strip.
  EXPECT_NE(lines[4], "USERLOG WARN : warn");
}

TEST_F(ControlUnitTest, LastFailedDeviceError) {
  m_unit->SetLastFailedDeviceError(0x1000);
  // The longest text below has 63 characters and fills this buffer exactly with its NUL. The 'z'
  // filling makes a missing terminator show in the comparison.
  char text[64];
  std::memset(text, 'z', sizeof text);
  EXPECT_EQ(ZYNControlUnit_GetLastFailedDeviceErrorWithText(m_cu, text), 0x1000u);
  EXPECT_STREQ(text, "ERROR_CODE_FUNCTION_NOT_SUPPORTED_BY_DEVICE");
  EXPECT_EQ(ZYNControlUnit_GetLastFailedDeviceErrorWithText(m_cu, nullptr), 0x1000u);
  m_unit->SetLastFailedDeviceError(0x1234);
  EXPECT_EQ(ZYNControlUnit_GetLastFailedDeviceErrorWithText(m_cu, text), 0x1234u);
  EXPECT_STREQ(text, "No matching error string found. Error string list needs update!");
  EXPECT_EQ(ZYNControlUnit_ClearLastFailedDeviceError(m_cu), 1);
  EXPECT_EQ(ZYNControlUnit_GetLastFailedDeviceError(m_cu), 0u);
}

TEST_F(ControlUnitTest, ListingWithoutBoardsFindsNothing) {
  ZYNInfoListEntry* list = reinterpret_cast<ZYNInfoListEntry*>(1);
  // Starts at a wrong value so that the 0 expected below must have been written by the call.
  unsigned int count = 99;
  EXPECT_EQ(ZYNControlUnit_ListDevices(m_cu, &list, &count), 1);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(ZYNControlUnit_ListDevices(m_cu, nullptr, nullptr), 1);
  EXPECT_EQ(ZYNControlUnit_FindDevices(m_cu), 0);
  EXPECT_EQ(ZYNControlUnit_GetFailedDeviceCount(m_cu), 0);

  ZYNInfoListPreAlloArray slots;
  count = 99;
  EXPECT_EQ(ZYNControlUnit_GetDevicesInfoList(m_cu, &slots, &count), 1);
  EXPECT_EQ(count, 0u);

  EXPECT_EQ(ZYNControlUnit_OpenDeviceInterface(m_cu, 0), 0);
  EXPECT_EQ(ZYNControlUnit_GetFailedDeviceCount(m_cu), 0);
  EXPECT_EQ(ZYNControlUnit_SetupDevice(m_cu, 0), 0);
  // A failed setup adds to the failure count, whereas the failed opening just before did not.
  EXPECT_EQ(ZYNControlUnit_GetFailedDeviceCount(m_cu), 1);
  EXPECT_EQ(ZYNControlUnit_CloseDevice(m_cu, 0), 0);
  EXPECT_EQ(ZYNControlUnit_ResetDevice(m_cu, 0, 1), 0);
  EXPECT_EQ(ZYNControlUnit_EnableEthernetScan(m_cu, 5), 1);
  EXPECT_EQ(m_unit->GetEthernetScanFlags(), 5);
}

TEST_F(ControlUnitTest, OpeningFromAnEmptyListIsLogged) {
  ASSERT_EQ(ZYNControlUnit_EnableErrorTrace(m_cu, 3, Dir().c_str()), 1);
  zyntest::TraceCapture trace(CuTrace());
  trace.NewLines();
  EXPECT_EQ(ZYNControlUnit_OpenDeviceInterface(m_cu, 2), 0);
  std::vector<std::string> lines = trace.NewLines();
  ASSERT_FALSE(lines.empty());
  // The number after the function name is matched as any digits, so the logged source position may
  // change freely.
  EXPECT_TRUE(std::regex_match(
      lines.back(),
      std::regex(R"(ERROR: \(OpenDeviceInterface:\d+\) : Failed to open info entry 2, info array was empty\.)")))
      << lines.back();
  EXPECT_EQ(ZYNControlUnit_GetLastFailedDeviceError(m_cu), 0x9999u);
}
