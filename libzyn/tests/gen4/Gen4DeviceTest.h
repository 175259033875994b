// A ZYN43 or ZYN47 device object over its simulated board, with the
// device's own trace file to look at.
#pragma once

#include "Gen4Board.h"
#include "TransportFixture.h"
#include "gen4/ZYN43.h"
#include "gen4/ZYN47.h"
#include "hwif/PCIe_linux.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace zyntest {

enum class Product { kZyn43, kZyn47 };

// A product class with the IP drivers a test reaches past the open's
// fourteen steps.
template <class Device>
class Exposed : public Device {
public:
  using Device::Device;
  Gen4_TriggerControl& TriggerControl() { return this->m_ip_trigger_control; }
  ZYNClockSystemParameters& ClockSystem() { return this->m_clock_system_parameters; }
  void SetStreaming(bool on) { this->m_acquisition_running = on; }
};

inline const char* Name(Product p) { return p == Product::kZyn43 ? "ZYN43" : "ZYN47"; }

inline Gen4BoardProfile ProfileOf(Product p) {
  return p == Product::kZyn43 ? profiles::Zyn43Board() : profiles::Zyn47Board();
}

// The product's data-acquisition firmware: no averaging IP (module 42), so
// records pass as the board makes them.
inline Gen4BoardProfile DataAcquisitionProfileOf(Product p) {
  Gen4BoardProfile profile = ProfileOf(p);
  profile.ips.erase(
      std::remove_if(profile.ips.begin(), profile.ips.end(), [](const Gen4IpRow& r) { return r.module_id == 42; }),
      profile.ips.end());
  return profile;
}

class Gen4DeviceTest : public TransportTest {
protected:
  // Builds the board of the profile and the device over it.
  void Build(const Gen4BoardProfile& profile) {
    m_device.reset();
    m_board.reset(new Gen4Board(m_driver.get(), profile));
    PCIe_linux* transport = m_board->OpenTransport();
    m_transport_accesses = m_board->board().HostAccesses();
    if (profile.board.product_id == ZYN43::kProductId)
      m_device.reset(new Exposed<ZYN43>(transport));
    else
      m_device.reset(new Exposed<ZYN47>(transport));
    const std::string path = PathOf("device" + std::to_string(++m_devices) + ".log");
    m_device->GetTraceLogger()->OpenLog(path.c_str(), ZYN_TRACE_LEVEL_TRACE, 0, false);
    m_device_trace.reset(new TraceCapture(path));
  }
  void Build(Product p) { Build(ProfileOf(p)); }
  // Builds and enumerates; true when both succeeded.
  bool Enumerated(Product p) {
    Build(p);
    return m_device->EnumerateIps() == 0;
  }
  // Whether a line of the device's log since the last look holds text.
  bool DeviceLogged(const std::string& text) {
    for (const auto& line : m_device_trace->NewLines())
      m_device_lines.push_back(line);
    for (const auto& line : m_device_lines)
      if (line.find(text) != std::string::npos)
        return true;
    return false;
  }
  // The error lines of the device's log so far.
  std::string ErrorLines() {
    DeviceLogged("");
    std::string text;
    for (const auto& line : m_device_lines)
      if (line.find("ERROR") != std::string::npos)
        text += line + "\n";
    return text;
  }
  void ForgetDeviceLog() {
    m_device_trace->NewLines();
    m_device_lines.clear();
  }
  void TearDown() override {
    m_device.reset();
    m_board.reset();
    TransportTest::TearDown();
  }
  Exposed<ZYN43>& zyn43() { return static_cast<Exposed<ZYN43>&>(*m_device); }
  Exposed<ZYN47>& zyn47() { return static_cast<Exposed<ZYN47>&>(*m_device); }
  Gen4_TriggerControl& TriggerControl() {
    if (m_device->GetProductID() == int(ZYN43::kProductId))
      return zyn43().TriggerControl();
    return zyn47().TriggerControl();
  }

  ScopedFakePCIeDriver m_driver;
  std::unique_ptr<Gen4Board> m_board;
  std::unique_ptr<ZYNGen4> m_device;
  std::unique_ptr<TraceCapture> m_device_trace;
  std::vector<std::string> m_device_lines;
  int m_devices = 0;
  uint64_t m_transport_accesses = 0; // register accesses of the transport's own open
};

class Gen4ProductTest : public Gen4DeviceTest, public ::testing::WithParamInterface<Product> {};

// A product's board as an application reaches it: through a control unit
// that found it as device 1. A failed test shows the trace files' last error
// lines.
// Parametrised on the product, or on rows that name one among other things.
template <class Param>
class Gen4ControlUnitTestOf : public TransportTest, public ::testing::WithParamInterface<Param> {
protected:
  // Places the board of the profile, changed as given before any host
  // looks at it, and a control unit that traces into the test's folder.
  void Place(const Gen4BoardProfile& profile, const std::function<void(Gen4Board&)>& change = nullptr) {
    m_board.reset(new Gen4Board(m_driver.get(), profile));
    if (change)
      change(*m_board);
    m_cu = CreateZYNControlUnit();
    ZYNControlUnit_EnableErrorTrace(m_cu, ZYN_TRACE_LEVEL_TRACE, Dir().c_str());
  }
  void Find(const Gen4BoardProfile& profile, const std::function<void(Gen4Board&)>& change = nullptr) {
    Place(profile, change);
    ASSERT_EQ(ZYNControlUnit_FindDevices(m_cu), 1) << ErrorLines();
  }
  // Places the board, then lists, opens and sets it up step by step.
  void OpenAndSetUp(const Gen4BoardProfile& profile, const std::function<void(Gen4Board&)>& change = nullptr) {
    Place(profile, change);
    ZYNInfoListEntry* list = nullptr;
    unsigned count = 0;
    ASSERT_EQ(ZYNControlUnit_ListDevices(m_cu, &list, &count), 1);
    ASSERT_EQ(ZYNControlUnit_OpenDeviceInterface(m_cu, 0), 1);
    ASSERT_EQ(ZYNControlUnit_SetupDevice(m_cu, 0), 1);
    m_channels = ZYN_GetNofChannels(m_cu, 1);
  }
  // Every channel's transfer set: records of record_size bytes in buffers
  // of buffer_size bytes, three buffers, 64 bytes of metadata room.
  void InitializeTransfers(ZYNDataTransferParameters& t, int64_t record_size, int64_t buffer_size) {
    ASSERT_EQ(ZYN_InitializeParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_TRANSFER, &t), int(sizeof t));
    for (int c = 0; c < m_channels; ++c) {
      t.channel[c].record_size = record_size;
      t.channel[c].record_buffer_size = buffer_size;
      t.channel[c].nof_buffers = 3;
      t.channel[c].metadata_buffer_size = 64;
    }
  }
  // That transfer set with metadata, set.
  void SetTransfers(int64_t record_size, int64_t buffer_size) {
    ZYNDataTransferParameters t;
    ASSERT_NO_FATAL_FAILURE(InitializeTransfers(t, record_size, buffer_size));
    for (int c = 0; c < m_channels; ++c)
      t.channel[c].metadata_enabled = 1;
    ASSERT_EQ(ZYN_SetParameters(m_cu, 1, &t), int(sizeof t));
  }
  // Every channel records n records of record_length two-byte samples on
  // the trigger source given, a record a buffer.
  void ConfigureRecords(int64_t record_length, int64_t n, ZYNEventSource source) {
    ZYNDataAcquisitionParameters a;
    ASSERT_EQ(ZYN_InitializeParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_ACQUISITION, &a), int(sizeof a));
    for (int c = 0; c < m_channels; ++c) {
      a.channel[c].record_length = record_length;
      a.channel[c].nof_records = n;
      a.channel[c].trigger_source = source;
    }
    ASSERT_EQ(ZYN_SetParameters(m_cu, 1, &a), int(sizeof a));
    ASSERT_NO_FATAL_FAILURE(SetTransfers(2 * record_length, 2 * record_length));
  }
  bool Logged(const std::string& text) { return DeviceLog().find(text) != std::string::npos; }
  void TearDown() override {
    if (m_cu)
      DeleteZYNControlUnit(m_cu);
    if (HasFailure())
      std::system(("grep -h ERROR " + PathOf("") + "* | tail -20").c_str());
    m_board.reset();
    TransportTest::TearDown();
  }

  ScopedFakePCIeDriver m_driver;
  std::unique_ptr<Gen4Board> m_board;
  void* m_cu = nullptr;
  int m_channels = 0; // of the device OpenAndSetUp set up
};

using Gen4ControlUnitTest = Gen4ControlUnitTestOf<Product>;

} // namespace zyntest
