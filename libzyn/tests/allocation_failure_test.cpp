// Sizes and counts that cannot be allocated, through the exported
// functions: the call fails (with its line where the transport logs one)
// and nothing is thrown through the library's interface. The allocations
// are made to fail for certain by a low address-space limit, in a child
// process of its own.
#include "BoardProfiles.h"
#include "FakePCIeDriver.h"
#include "FakeUsb.h"
#include "SimClock.h"
#include "TempDirFixture.h"
#include "TransportDevice.h"
#include "ZYNApi.h"
#include "ZYNConstants.h"
#include "ZYNTraceLogger.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZYN_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZYN_TEST_SANITIZED 1
#endif
#endif

using namespace zyntest;

namespace {

class AllocationFailureTest : public TempDirTest {
protected:
  ScopedSimClock m_clock;
  ScopedFakePCIeDriver m_pcie;
  ScopedFakeUsb m_usb;
};

#ifndef ZYN_TEST_SANITIZED
// Sets its transport up as a device class would, and hands the buffer
// operation on to it.
class BufferDevice : public TransportDevice {
public:
  using TransportDevice::TransportDevice;
  int Open() override {
    m_hwif->SetXdmaBaseAddress(0x100000);
    return m_hwif->SetupDMA();
  }
  int SetTransferBuffers(unsigned int n, unsigned int size) override { return m_hwif->SetTransferBuffers(n, size); }
};

// The address space in use now, from /proc/self/statm (pages).
size_t AddressSpaceInUse() {
  FILE* f = std::fopen("/proc/self/statm", "r");
  unsigned long pages = 0;
  if (f) {
    if (std::fscanf(f, "%lu", &pages) != 1)
      pages = 0;
    std::fclose(f);
  }
  return size_t(pages) * size_t(sysconf(_SC_PAGESIZE));
}

// Runs in the child: every failure is written to stderr and ends it with 1.
void SweepUnderLowAddressSpace(FakePCIeDriver& pcie, FakeUsb& usb, const std::string& dir) {
  std::ostringstream failures;
  usb.Add<FakeUsb2Board>(profiles::Zyn318Usb2());
  pcie.AddBoard(profiles::Zyn5Pcie());
  usb.Add<FakeUsb3Bridge>(profiles::Zyn5Usb3());
  zyn::SetDeviceClassHook(
      [](unsigned int, HWIF* transport) -> ZYN* { return transport ? new BufferDevice(transport) : nullptr; });
  void* cu = CreateZYNControlUnit();
  ZYNControlUnit_ListDevices(cu, nullptr, nullptr);
  // Listing order: USB 2.0, PCIe, USB 3.
  const char* names[] = {"USB 2.0", "PCIe", "USB 3"};
  for (int i = 0; i < 3; ++i) {
    if (ZYNControlUnit_SetupDevice(cu, i) != 1)
      failures << names[i] << ": not set up\n";
    std::string log = dir + "/device" + std::to_string(i + 1) + ".log";
    static_cast<ZYN*>(ZYNControlUnit_GetZYN(cu, i + 1))->GetTraceLogger()->OpenLog(log.c_str(), 1, 0, false);
  }

  rlimit limit{};
  limit.rlim_cur = limit.rlim_max = AddressSpaceInUse() + (256u << 20);
  if (setrlimit(RLIMIT_AS, &limit) != 0)
    failures << "setrlimit failed\n";

  struct Case {
    int device;
    unsigned int n, size;
    const char* line; // null: fails without a line
  } cases[] = {
      // USB 2.0 rings that fit the machine but not the limit: the block, the
      // buffer records.
      {1, 4, 0x10000000, nullptr},
      {1, 0x01000000, 8, nullptr},
      {2, 0xFFFFFFFF, 64,
       "ERROR: Unsupported number of DMA buffers 4294967295. Maximum supported 32\n"
       "ERROR: Failed to allocate DMA buffers.\n"},
      // Rings that fit the machine but not the limit.
      {3, 0x02000000, 1, "ERROR: Memory allocation failed.\n"},
      // The buffer pointers are had, the transfer pointers are not.
      {3, 0x01400000, 1, "ERROR: Memory allocation failed.\n"},
      {3, 1, 0x20000000, "ERROR: Memory allocation failed (4294967295).\n"},
  };
  for (const Case& c : cases) {
    std::string log = dir + "/device" + std::to_string(c.device) + ".log";
    std::string before = ReadFile(log);
    int result = 1;
    try {
      result = ZYN_SetTransferBuffers(cu, c.device, c.n, c.size);
    } catch (...) {
      failures << names[c.device - 1] << " " << c.n << " x " << c.size << ": exception\n";
    }
    if (result != 0)
      failures << names[c.device - 1] << " " << c.n << " x " << c.size << ": answered " << result << "\n";
    std::string logged = ReadFile(log).substr(before.size());
    if (logged != (c.line ? c.line : ""))
      failures << names[c.device - 1] << " " << c.n << " x " << c.size << ": logged '" << logged << "'\n";
  }
  // Nothing half-made stays behind: a ring of sane figures is had again.
  for (int device : {1, 3})
    if (ZYN_SetTransferBuffers(cu, device, 8, 0x20000) != 1)
      failures << names[device - 1] << ": no ring of 8 x 0x20000 afterwards\n";

  std::string text = failures.str();
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
  std::_Exit(text.empty() ? 0 : 1);
}
#endif

TEST_F(AllocationFailureTest, SizesThatCannotBeHadFailTheCall) {
#ifdef ZYN_TEST_SANITIZED
  // A failed allocation aborts there, and a low limit breaks the
  // sanitizer's own mappings.
  GTEST_SKIP() << "not under a sanitizer";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(SweepUnderLowAddressSpace(m_pcie.get(), m_usb.get(), Dir()), ::testing::ExitedWithCode(0), "");
#endif
}

} // namespace
