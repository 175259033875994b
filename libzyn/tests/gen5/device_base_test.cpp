// The Gen5/6 device base on simulated boards: register banks, the command
// packets on every transport, the interface lock, revisions and part
// numbers, and the refusal of what a board lacks.
#include "Gen5DeviceTest.h"

#include "EepromImage.h"
#include "ZYNConstants.h"
#include "gen56/ZYNExt.h"
#include "hwif/VirtualHWIF.h"

#include <gmock/gmock.h>

#include <cstring>
#include <functional>
#include <future>
#include <thread>
#include <type_traits>

using namespace zyntest;
using testing::HasSubstr;

namespace {

std::vector<uint8_t> Bytes(std::initializer_list<int> bytes) {
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

BoardProfile PcieBoard() {
  BoardProfile p = profiles::Gen5Pcie();
  p.processor.eeproms[0x50] = BasicImage("-PCIe");
  return p;
}
BoardProfile Usb3Board() {
  BoardProfile p = profiles::Gen5Usb3();
  p.processor.eeproms[0x50] = BasicImage("-PCIe");
  return p;
}
BoardProfile Usb2Board() { return profiles::Gen5Usb2(); }

// One FNV-1a pass: xor each byte in, then multiply by the prime. The running hash goes in and
// comes out, so calls chain over separate fields.
uint32_t Fnv(uint32_t h, const void* data, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    h ^= static_cast<const uint8_t*>(data)[i];
    h *= 16777619u;
  }
  return h;
}

} // namespace

// Two counts and a chained hash pin the table; the hash also catches a renamed or reordered row.
// It takes the full name array, bytes after the terminator included, and each number as it lies in
// memory.
TEST(Gen5RegisterBank, ClassicBankIsTheGivenTable) {
  size_t rows = 0, writes = 0;
  uint32_t h = 2166136261u;
  // The bank carries no length; a row with an empty name ends it.
  for (const regdef* r = rb_classic; r->name[0] != '\0'; ++r) {
    ++rows;
    writes += r->write_default;
    h = Fnv(h, r->name, sizeof r->name);
    for (uint32_t v : {r->address, r->write_default, r->default_value})
      h = Fnv(h, &v, 4);
  }
  EXPECT_EQ(rows, 87u);
  EXPECT_EQ(writes, 55u);
  EXPECT_EQ(h, 0xBB3BA8C4u);
}

// A name longer than a real one must not match by its beginning, and for the repeated DUP_ADDR the
// first row's 0x11 is the answer. The preset 0xDEAD shows that a miss leaves the output alone.
TEST(Gen5RegisterBank, LookupMatchesCaseInsensitivelyAndTheFirstRowWins) {
  struct Case {
    const regdef* bank;
    const char* name;
    bool found;
    uint32_t address;
  } cases[] = {
      {rb_classic, "GPIO_O_ADDR", true, 0x0},
      {rb_classic, "gpio_o_addr", true, 0x0},
      {rb_classic, "FAN_CONTROL_ADDR", true, 0x400000A},
      {rb_classic, "NO_SUCH_ADDR", false, 0},
      {rb_classic, "GPIO_O_ADDRXXXXXXXXXXXXXXXXXXXXXX", false, 0},
      {rb_classic, nullptr, false, 0},
      {kTestGen6Bank, "DUP_ADDR", true, 0x11},
      {nullptr, "GPIO_O_ADDR", false, 0},
  };
  for (const Case& c : cases) {
    uint32_t address = 0xDEAD;
    EXPECT_EQ(zyn::gen5::FindRegister(c.bank, c.name, &address), c.found) << (c.name ? c.name : "null");
    EXPECT_EQ(address, c.found ? c.address : 0xDEADu) << (c.name ? c.name : "null");
  }
}

TEST_F(Gen5DeviceTest, MissingNamesAreReportedAndWriteNothing) {
  Gen5TestModel device(nullptr);
  device.EnableErrorTrace(ZYN_TRACE_LEVEL_TRACE, Dir().c_str(), 0);
  EXPECT_EQ(unsigned(device.ra("NO_SUCH_ADDR")), 0xFFFFFFFFu);
  EXPECT_EQ(device.GetLastError(), 0x3400);
  EXPECT_THAT(DeviceLog(), HasSubstr("Could not find register name NO_SUCH_ADDR.\n"));
  for (unsigned strict : {0u, 1u}) {
    for (const char* name : {"NO_SUCH_ADDR", static_cast<const char*>(nullptr)}) {
      unsigned int out = 77;
      device.GetTraceLogger()->UpdateErrorCode(0, "", "", 0);
      EXPECT_EQ(device.RegisterNameLookup(name, &out, strict), 0);
      EXPECT_EQ(out, 77u);
      EXPECT_EQ(device.GetLastError(), 0x3400);
    }
  }
  unsigned int out = 0;
  EXPECT_EQ(device.RegisterNameLookup("trig_setup_addr", &out, 0), 0x15);
  EXPECT_EQ(out, 0x15u);
  // Two strict values times two names make four. The ra call logs other words, and the successful
  // lookup adds none.
  EXPECT_EQ(Count("Register not available.\n"), 4u);

  ZYNExt* ext = nullptr;
  // A device straight on ZYNExt, without the Gen5/6 base: GPIO_O_ADDR stands in rb_classic, yet it
  // is not found here.
  struct RfStandIn : ZYNExt {
    using ZYNExt::ZYNExt;
    int GetZYNType() override { return 97700; }
    int GetNofChannels() override { return 0; }
    int GetNofFPGAs() override { return 0; }
    int ParseSampleData(unsigned int, unsigned int, unsigned int, unsigned int) override { return 0; }
    int ConfigureDeviceDefault() override { return 1; }
  } rf(nullptr);
  ext = &rf;
  EXPECT_EQ(ext->RegisterNameLookup("GPIO_O_ADDR", &out, 1), 0);
  EXPECT_EQ(unsigned(ext->ra("GPIO_O_ADDR")), 0xFFFFFFFFu);
  EXPECT_EQ(ext->GetLastError(), 0x3400);
}

// ---- Packets on every transport ----

class Gen5TransportTest : public Gen5DeviceTest, public testing::WithParamInterface<BoardProfile (*)()> {};

// Byte 0 is the packet length and bytes 2 and 3 are the command, high byte first. Long packets go
// on with address, mask and data as little-endian words, so register 0x4000002 becomes 02 00 00
// 04. Short ones carry a 16-bit argument high byte first, 00 AB, and two zero bytes.
TEST_P(Gen5TransportTest, PacketsAreByteExact) {
  BoardProfile profile = GetParam()();
  profile.processor.registers = {{0x4000002, 0xCAFE0001}};
  auto& device = Opened<Gen5TestModel>(profile);
  m_processor->ClearLog();

  EXPECT_EQ(device.WriteRegister(5, 0xFFFFFFFE, 1), 1);
  EXPECT_EQ(unsigned(device.ReadRegister(0x4000002)), 0xCAFE0001u);
  device.SendProcessorCommand(0x1234, 0x00AB);
  const auto& packets = m_processor->Packets();
  ASSERT_EQ(packets.size(), 3u);
  EXPECT_EQ(packets[0], Bytes({0x10, 0x0E, 0x00, 0x1E, 0x05, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 0x01, 0, 0, 0}));
  EXPECT_EQ(packets[1], Bytes({0x10, 0x0E, 0x00, 0x1F, 0x02, 0, 0, 0x04, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(packets[2], Bytes({0x08, 0x0E, 0x12, 0x34, 0x00, 0xAB, 0x00, 0x00}));
  EXPECT_EQ(m_processor->Register(5), 1u); // keep-mask: only bit 0 taken
  EXPECT_FALSE(device.LastCommandFailed());

  m_processor->ClearLog();
  device.GetRevision();
  // packets still refers to the live log, so it now holds what GetRevision sent: 0x82 and 0x83 for
  // the two halves of the revision, then a read of algorithm register 4.
  ASSERT_GE(packets.size(), 3u);
  EXPECT_EQ(packets[0], Bytes({0x04, 0x0E, 0x00, 0x82}));
  EXPECT_EQ(packets[1], Bytes({0x04, 0x0E, 0x00, 0x83}));
  EXPECT_EQ(packets[2], Bytes({0x10, 0x0E, 0x00, 0x21, 0x04, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

  // The exported lookup reaches the device with the caller's arguments.
  unsigned int out = 5;
  EXPECT_EQ(ZYN_RegisterNameLookup(m_cu, 1, "ul_partnumber_2_addr", &out, 1), 0x60);
  EXPECT_EQ(out, 0x60u);
  EXPECT_EQ(ZYN_RegisterNameLookup(m_cu, 1, nullptr, &out, 1), 0);
  EXPECT_EQ(out, 0x60u);
}

// The exchange does not wait for the lock: it returns 0, sets 0x8100 and sends nothing.
// LastCommandFailed stays false, which sets a busy interface apart from a failed command.
TEST_P(Gen5TransportTest, AnotherHolderOfTheLockMakesTheExchangeFailAtOnce) {
  auto& device = Opened<Gen5TestModel>(GetParam()());
  device.WriteRegister(0x30, 0, 5);
  m_processor->ClearLog();
  struct Access : Gen5TestModel {
    static mutex_nonstandard& Lock(ZYN& d) { return static_cast<Access&>(d).m_interface_lock; }
  };
  mutex_nonstandard& held = Access::Lock(device);
  // taken makes sure the lock is held before the checks begin; without that wait the read could
  // win the race and return 5. release keeps it held until they are done.
  std::promise<void> taken, release;
  std::thread holder([&] {
    held.lock();
    taken.set_value();
    release.get_future().wait();
    held.unlock();
  });
  taken.get_future().wait();
  // The checks up to the join have to stay EXPECTs: an ASSERT would return with the thread still
  // joinable, and destroying a joinable std::thread terminates the process.
  EXPECT_EQ(device.ReadRegister(0x30), 0);
  EXPECT_EQ(device.SendProcessorCommand(1, 2), 0);
  EXPECT_EQ(device.GetLastError(), 0x8100);
  EXPECT_FALSE(device.LastCommandFailed());
  EXPECT_TRUE(m_processor->Packets().empty());
  EXPECT_THAT(DeviceLog(), HasSubstr("SendProcessorCommand failed to lock interface. (cmd=001F,addr=00000030"));
  EXPECT_THAT(DeviceLog(), HasSubstr("SendProcessorCommand (short) failed to lock interface. (cmd=0001, arg=0002"));
  release.set_value();
  holder.join();
  EXPECT_EQ(device.ReadRegister(0x30), 5);
}

// A result of 0 is not a failure by itself: a reply of zeros leaves LastCommandFailed false, while
// a missing status sets it, along with error 0x8100.
TEST_P(Gen5TransportTest, MissingStatusFailsTheExchangeAndZeroRepliesDoNot) {
  auto& device = Opened<Gen5TestModel>(GetParam()());
  m_usb->Change([&] { m_processor->faults.reply_zero = true; });
  EXPECT_EQ(device.ReadRegister(0), 0);
  EXPECT_FALSE(device.LastCommandFailed());
  m_usb->Change([&] {
    m_processor->faults.reply_zero = false;
    m_processor->faults.no_status = true;
  });
  EXPECT_EQ(WhileTimePasses([&] { return device.WriteRegister(0, 0, 1); }), 0);
  EXPECT_TRUE(device.LastCommandFailed());
  EXPECT_EQ(device.GetLastError(), 0x8100);
  EXPECT_THAT(DeviceLog(),
              HasSubstr("SendProcessorCommand failed. (cmd=001E,addr=00000000,mask=00000000,data=00000001"));
}

INSTANTIATE_TEST_SUITE_P(Transports, Gen5TransportTest, testing::Values(&PcieBoard, &Usb3Board, &Usb2Board));

// When the first command word cannot be written, the status is still read once, and no more,
// before the failure is reported. The snapshot leaves out status reads made while opening.
TEST_F(Gen5DeviceTest, AFailedSendCostsOneStatusFinish) {
  auto& device = Opened<Gen5TestModel>(PcieBoard());
  SimBoard& board = m_node->board;
  board.FailWrites(SimBoard::kCommandWord0);
  const unsigned before = board.ReadCount(SimBoard::kCommandStatus);
  EXPECT_EQ(device.WriteRegister(1, 0, 1), 0);
  EXPECT_EQ(board.ReadCount(SimBoard::kCommandStatus), before + 1);
  EXPECT_TRUE(device.LastCommandFailed());
  EXPECT_THAT(DeviceLog(), HasSubstr("SendProcessorCommand: Failed SendCommand (timeout).\n"));
}

TEST_F(Gen5DeviceTest, TheVirtualTransportFailsEveryExchange) {
  Gen5TestModel device(new VirtualHWIF());
  EXPECT_EQ(device.WriteRegister(0, 0, 1), 0);
  EXPECT_TRUE(device.LastCommandFailed());
  EXPECT_EQ(device.SendProcessorCommand(3, 4), 0);
  EXPECT_EQ(device.GetLastError(), 0x8100);
  EXPECT_EQ(device.GetRevision()[0], 0);
}

// The device owns the transport it is given, so a caller must neither delete it nor hand it to a
// second device.
TEST_F(Gen5DeviceTest, TheDeviceDeletesItsTransportOnceAndWritesNoClosingLines) {
  struct CountedTransport : VirtualHWIF {
    explicit CountedTransport(int* deleted) : m_deleted(deleted) {}
    ~CountedTransport() override { ++*m_deleted; }
    int* m_deleted;
  };
  int deleted = 0;
  { Gen5TestModel device(new CountedTransport(&deleted)); }
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(DeviceLog(), "");
  {
    Gen5TestModel device(new CountedTransport(&deleted));
    device.EnableErrorTrace(ZYN_TRACE_LEVEL_TRACE, Dir().c_str(), 0);
  }
  // The counter runs on over both blocks, so 2 means one deletion per device. The single closing
  // line belongs to the second device, which had its trace enabled.
  EXPECT_EQ(deleted, 2);
  EXPECT_EQ(Count("End of Log Session for ZYN\n"), 1u);
}

// ---- Default-write pass ----

TEST_F(Gen5DeviceTest, DefaultPassWritesTheMarkedRowsInOrderAndStopsAtAFailure) {
  auto& device = Opened<Gen5TestModel>(PcieBoard());
  EXPECT_EQ(device.GetSetupStatus(), 1);
  m_processor->ClearLog();
  ASSERT_TRUE(device.Defaults());
  const auto& writes = m_processor->RegisterWrites();
  ASSERT_EQ(writes.size(), 55u);
  EXPECT_EQ(writes.front(), std::make_pair(0x0u, 0x20u));
  EXPECT_EQ(writes.back(), std::make_pair(0x60u, 0x0u));

  m_processor->ClearLog();
  m_processor->faults.failing_register = 0x6; // the third marked row
  EXPECT_FALSE(device.Defaults());
  // Two writes landed and the third was tried, hence three commands 30 but two logged writes.
  // Nothing after the failing row was sent.
  EXPECT_EQ(m_processor->RegisterWrites().size(), 2u);
  EXPECT_EQ(m_processor->CountOf(30), 3u);
  EXPECT_EQ(device.ConfigureDeviceDefault(), 0);
}

// The values are there once the device is opened. The pass must go by each row's own address,
// because resolving a repeated name would give the first row's 0x11 each time, as the last check
// shows.
TEST_F(Gen5DeviceTest, Gen6BankDefaultsWriteEachRowIncludingRepeatedNames) {
  BoardProfile profile = profiles::Gen6Pcie();
  profile.processor.eeproms[0x50] = BasicImage("-PXIe");
  auto& device = Opened<Gen6TestModel>(profile);
  EXPECT_EQ(m_processor->Register(0x10), 7u);
  EXPECT_EQ(m_processor->Register(0x12), 2u);
  EXPECT_EQ(device.ra("dup_ADDR"), 0x11);
}

// ---- Revision, part numbers, getters ----

TEST_F(Gen5DeviceTest, RevisionWordsFollowTheReplies) {
  auto& device = Opened<Gen5TestModel>(PcieBoard());
  m_processor->revision_low = 0x1234;
  m_processor->revision_high = 0xC005;
  m_processor->SetAlgoRegister(4, 4711);
  m_processor->SetAlgoRegister(5, 0xC000);
  // Word 0 joins the replies: 0xC005 without its two top bits is 5, which goes above 0x1234 to
  // make 0x51234. Those two bits become words 1 and 2. Words 3 to 5 come from algorithm registers
  // 4 and 5: 4711, then the two bits of 0xC000.
  const int* r = device.GetRevision();
  EXPECT_EQ(std::vector<int>(r, r + 6), (std::vector<int>{0x51234, 0x8000, 0x4000, 4711, 0x8000, 0x4000}));

  // Only the high word fails: word 0 is the low reply alone, the algorithm
  // FPGA is not asked and its words stay 0.
  m_processor->faults.failing_command = 131;
  r = device.GetRevision();
  EXPECT_EQ(std::vector<int>(r, r + 6), (std::vector<int>{0x1234, 0, 0, 0, 0, 0}));
  m_processor->faults.failing_command = 130;
  EXPECT_EQ(device.GetRevision()[0], 0);
  EXPECT_THAT(DeviceLog(), HasSubstr("Invalid FPGA revision 0! Possible causes"));
}

TEST_F(Gen5DeviceTest, PartNumbersAndSmallGetters) {
  auto& device = Opened<Gen5TestModel>(PcieBoard());
  // Each register holds two numbers. The first gives 007 from its low half and 066 from its high
  // half; the second gives 012 from its low half, and the 2 above it picks the letter, counted
  // from A.
  m_processor->SetRegister(0x4000002, (66u << 16) | 7);
  m_processor->SetRegister(0x4000003, (2u << 16) | 12);
  EXPECT_STREQ(device.GetNGCPartNumber(), "007-066-012-C");
  m_processor->SetRegister(0x4000002, (1000u << 16) | 7);
  EXPECT_STREQ(device.GetNGCPartNumber(), "XXX-XXX-XXX-X");
  m_processor->faults.no_status = true;
  // Failed reads count as 0, and zeros format as a well-formed part number, so it takes the error
  // code to tell this text from a real one.
  EXPECT_STREQ(device.GetUserLogicPartNumber(), "000-000-000-A");
  EXPECT_EQ(device.GetLastError(), 0x8100);
  m_processor->faults.no_status = false;

  EXPECT_STREQ(device.GetCardOption(), "                ");
  unsigned char order[8] = {};
  EXPECT_EQ(device.GetChannelOrder(order), 1);
  EXPECT_EQ(order[7], 7);
  EXPECT_EQ(device.GetChannelOrder(nullptr), 0);
  device.SetSampleBits(14);
  unsigned int bytes = 0;
  EXPECT_EQ(device.GetNofBytesPerSample(&bytes), 1);
  EXPECT_EQ(bytes, 2u);
  EXPECT_EQ(device.GetNofBytesPerSample(nullptr), 0);
  EXPECT_EQ(device.ValidateDll(), zyn::kDllIdentityWord);
  EXPECT_EQ(device.IsPCIeDevice(), 1);
  EXPECT_EQ(device.GetNofFPGAs(), 2);
  unsigned int end = 0;
  EXPECT_EQ(device.GetDRAMPhysEndAddr(&end), 1);
  EXPECT_EQ(end, 0xFFFFFFu);
}

// Accepted sizes are multiples of 1024 up to 131072; 132096 is 129 KiB. The transfer word width
// must be set first, since the size is also kept in words: 1024 bytes at 128 bits, or 16 bytes,
// each make 64.
TEST_F(Gen5DeviceTest, CacheSizeTakesWholeKibibytesUpTo128) {
  Gen5TestModel device(nullptr);
  EXPECT_EQ(device.SetCacheSize(1024), 0); // no transfer word width yet
  device.SetTransferWordBits(128);
  struct Case {
    unsigned bytes;
    int result;
  } cases[] = {{1024, 1}, {131072, 1}, {1000, 0}, {0, 0}, {132096, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(device.SetCacheSize(c.bytes), c.result) << c.bytes;
  device.SetCacheSize(1024);
  EXPECT_EQ(device.CacheSizeWords(), 64u);
  EXPECT_EQ(device.CacheFirst(), 0xFFFFFFFFu);
}

// ---- Refusals ----

namespace {

// Pointer arguments point into a poisoned buffer that must stay as it is.
uint8_t g_poison[4096];
// Makes an argument for whatever type a row's parameter has; types that are neither pointers nor
// numbers, such as enums, are value-initialized. The branches need if constexpr, as a cast meant
// for one kind need not compile for another.
template <class T>
T ArgOf() {
  if constexpr (std::is_pointer<T>::value)
    return reinterpret_cast<T>(g_poison);
  else if constexpr (std::is_arithmetic<T>::value)
    return T(1);
  else
    return T{};
}

// Return and parameter types are deduced from the member pointer. A refusal is the
// value-initialized result: 0 for numbers, null for pointers. For a virtual operation the call
// still reaches the override of the device under test.
template <class R, class... A>
bool CallsRefuse(ZYNGen5_6& device, R (ZYNGen5_6::*op)(A...)) {
  R r = (device.*op)(ArgOf<A>()...);
  return r == R{};
}

struct Refusal {
  const char* name;
  // Bits kV5 and kV6 mark the bases that replace the operation, so the test for that base must
  // leave the row out.
  unsigned replaced;
  bool pure;
  std::function<bool(ZYNGen5_6&)> call;
};

// The cast to the exact signature picks one overload where a name has several. params brings its
// own parentheses, and #name is the spelling later looked for in the log.
#define ROW(result, name, params, replaced, pure) \
  Refusal{#name, unsigned(replaced), pure,        \
          [](ZYNGen5_6& d) { return CallsRefuse(d, static_cast<result(ZYNGen5_6::*) params>(&ZYNGen5_6::name)); }},
// The .def file is included inside the braces, so its rows become the elements. The local
// constants let rows name them without the class, and the void casts keep unused ones from raising
// warnings.
std::vector<Refusal> Refusals() {
  constexpr unsigned kNone = ZYNGen5_6::kNone, kV5 = ZYNGen5_6::kV5, kV6 = ZYNGen5_6::kV6;
  (void)kNone, (void)kV5, (void)kV6;
  return {
#define ZYN_G56_REFUSAL(result, name, params, replaced) ROW(result, name, params, replaced, false)
#define ZYN_G56_REFUSAL_PURE(result, name, params, replaced) ROW(result, name, params, replaced, true)
#define ZYN_G56_REFUSAL_OWN(result, name, params, replaced) ROW(result, name, params, replaced, false)
#include "gen56/ZYNGen5_6Refusals.def"
  };
}
#undef ROW

// A class on the device base itself: only the pure operations.
class BareGen5_6 : public ZYNGen5_6 {
public:
  BareGen5_6() : ZYNGen5_6(rb_classic, nullptr) {}
  int GetZYNType() override { return 1; }
  int GetNofChannels() override { return 1; }
  int GetNofFPGAs() override { return 1; }
  int ParseSampleData(unsigned int, unsigned int, unsigned int, unsigned int) override { return 1; }
  int ConfigureDeviceDefault() override { return 1; }
};

} // namespace

class Gen5RefusalTest : public Gen5DeviceTest {
protected:
  // Calls every row `applies` selects; each must refuse and log under its name.
  void ExpectRefusals(ZYNGen5_6& device, std::function<bool(const Refusal&)> applies) {
    device.EnableErrorTrace(ZYN_TRACE_LEVEL_TRACE, Dir().c_str(), 0);
    std::memset(g_poison, 0xA5, sizeof g_poison);
    size_t called = 0;
    for (const Refusal& row : Refusals()) {
      if (row.pure || !applies(row))
        continue;
      ++called;
      // Without this reset the 0x1000 left by the previous row would satisfy the check.
      device.GetTraceLogger()->UpdateErrorCode(0, "", "", 0);
      EXPECT_TRUE(row.call(device)) << row.name;
      EXPECT_EQ(device.GetLastError(), 0x1000) << row.name;
      // The log grows from row to row; the bracket and colon keep a longer name from passing for a
      // shorter one.
      EXPECT_THAT(DeviceLog(), HasSubstr(std::string("(") + row.name + ":")) << row.name;
    }
    EXPECT_GT(called, 100u);
    // A refusal must return before it writes through a pointer. ASSERT stops at the first changed
    // byte instead of reporting up to 4096 of them.
    for (uint8_t b : g_poison)
      ASSERT_EQ(b, 0xA5);
    EXPECT_EQ(Count("Function not supported by device.\n"), called);
    EXPECT_EQ(Count("This function is not supported by the device."), 0u);
  }
};

TEST_F(Gen5RefusalTest, TheBaseRefusesEveryListedOperation) {
  BareGen5_6 device;
  ExpectRefusals(device, [](const Refusal&) { return true; });
}

TEST_F(Gen5RefusalTest, TheGen5StandInRefusesWhatNoBaseReplaces) {
  Gen5TestModel device(nullptr);
  ExpectRefusals(device, [](const Refusal& r) { return (r.replaced & ZYNGen5_6::kV5) == 0; });
}

TEST_F(Gen5RefusalTest, TheGen6StandInRefusesWhatNoBaseReplaces) {
  Gen6TestModel device(nullptr);
  ExpectRefusals(device, [](const Refusal& r) { return (r.replaced & ZYNGen5_6::kV6) == 0; });
}
