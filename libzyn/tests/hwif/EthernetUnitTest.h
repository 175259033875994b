// A transport of the unit generation under test and one simulated unit on
// loopback, its commands run on a board of the test's own. Opened, the
// transport comes from the control unit's listing and factory.
#pragma once

#include "EthernetUnits.h"
#include "TransportDevice.h"
#include "TransportFixture.h"
#include "ZYNApi.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <type_traits>

namespace zyntest {

// The transport under test: made by the test, or opened by a control
// unit's listing and factory for a TransportDevice that owns it.
template <class TransportClass>
class TransportUnderTest {
public:
  ~TransportUnderTest() { reset(); }
  void reset() {
    m_own.reset();
    if (m_cu)
      DeleteZYNControlUnit(m_cu);
    m_cu = nullptr;
    m_transport = nullptr;
  }
  void Own(std::unique_ptr<TransportClass> t) {
    reset();
    m_own = std::move(t);
    m_transport = m_own.get();
  }
  void Listed(void* cu, TransportClass* t) {
    reset();
    m_cu = cu;
    m_transport = t;
  }
  TransportClass& operator*() { return *m_transport; }

private:
  std::unique_ptr<TransportClass> m_own;
  void* m_cu = nullptr;
  TransportClass* m_transport = nullptr;
};

template <class UnitClass, class TransportClass>
class EthernetUnitTest : public TransportTest {
protected:
  void SetUp() override {
    TransportTest::SetUp();
    m_host = m_net->AddInterface();
  }
  void TearDown() override {
    m_transport.reset();
    m_unit.reset();
    TransportTest::TearDown();
  }
  bool InLog(const std::string& text) { return Occurrences(text) > 0; }
  UnitClass& Unit() {
    if (!m_unit)
      m_unit = std::make_unique<UnitClass>(m_net.get(), &m_board);
    return *m_unit;
  }
  // A transport for a unit, not yet opened.
  std::unique_ptr<TransportClass> MakeFor(UnitClass& unit) {
    auto t = std::make_unique<TransportClass>();
    t->SetTraceLogger(m_logger.get());
    t->SetZYNIPAddr(unit.Address());
    t->SetHostIPAddr(m_host);
    return t;
  }
  TransportClass& Made() {
    m_transport.Own(MakeFor(Unit()));
    return *m_transport;
  }
  // Fifty register reads from a second thread while `take` hands the test
  // `buffers` buffers of the stream: every read answers with its own value.
  template <class Take>
  void CommandsBesideTheStream(TransportClass& t, int buffers, size_t bytes, Take take) {
    m_board.Poke(0x40, 0x1234);
    std::atomic<int> good{0};
    SimClock::Thread commands = m_clock->Start([&] {
      for (int i = 0; i < 50; ++i) {
        unsigned word = 0;
        if (t.SendCommand(31, 0x40, 0, &word) == 1 && word == 0x1234)
          ++good;
      }
    });
    for (int b = 0; b < buffers; ++b)
      EXPECT_EQ(take(b).size(), bytes) << b;
    commands.join();
    EXPECT_EQ(good.load(), 50);
  }
  // The transports' waits on the network while 100 ms of library time
  // pass, once what was sent is taken: a thread that sleeps until a
  // datagram or a wake waits once, twice across its guard's end; one that
  // polls waits far more often.
  uint64_t WaitsOverAGuard() {
    constexpr uint64_t kGuardNs = 100000000ull;
    m_clock->SleepNs(kGuardNs);
    const uint64_t before = m_net->Waits();
    m_clock->SleepNs(kGuardNs);
    return m_net->Waits() - before;
  }
  // The unit's transport as a control unit lists and opens it.
  TransportClass& Opened() {
    UnitClass& unit = Unit();
    m_transport.reset();
    void* cu = CreateZYNControlUnit();
    ZYNControlUnit_EnableErrorTrace(cu, ZYN_TRACE_LEVEL_TRACE, Dir().c_str());
    ZYNControlUnit_EnableEthernetScan(cu, std::is_same<UnitClass, OlderUnit>::value ? 4 : 2);
    ZYNInfoListEntry* list = nullptr;
    unsigned count = 0;
    EXPECT_EQ(ZYNControlUnit_ListDevices(cu, &list, &count), 1);
    TransportClass* t = nullptr;
    for (unsigned i = 0; i < count && t == nullptr; ++i) {
      if (list[i].address_word1 != unit.Address() || list[i].address_word2 != m_host)
        continue;
      EXPECT_EQ(ZYNControlUnit_OpenDeviceInterface(cu, int(i)), 1) << ErrorLines();
      if (auto* device = static_cast<ZYN*>(ZYNControlUnit_GetZYN(cu, ZYNControlUnit_NofZYN(cu))))
        t = dynamic_cast<TransportClass*>(device->GetHWIF());
    }
    m_transport.Listed(cu, t);
    if (t == nullptr) {
      // The test's own steps then fail on a transport that never opened.
      ADD_FAILURE() << "the unit was not listed and opened\n" << ErrorLines();
      return Made();
    }
    return *t;
  }

  ScopedLoopbackEthernet m_net;
  ScopedTransportDeviceClass m_device_class;
  SimBoard m_board;
  uint32_t m_host = 0;
  std::unique_ptr<UnitClass> m_unit;
  TransportUnderTest<TransportClass> m_transport;
};

} // namespace zyntest

#include "FakePCIeDriver.h"
#include "ZYNApi.h"

namespace zyntest {

// Boards behind simulated units, reached by a control unit through the
// Ethernet scan only: the boards' own driver is not installed.
class EthernetControlUnitTest : public TransportTest {
protected:
  void SetUp() override {
    TransportTest::SetUp();
    m_net->AddInterface();
  }
  // The control unit, tracing into the test's folder, with these scan flags.
  void StartControlUnit(int flags) {
    m_cu = CreateZYNControlUnit();
    ZYNControlUnit_EnableErrorTrace(m_cu, ZYN_TRACE_LEVEL_TRACE, Dir().c_str());
    ZYNControlUnit_EnableEthernetScan(m_cu, flags);
  }
  // Before the units and boards go: their devices close first.
  void DeleteControlUnit() {
    if (m_cu)
      DeleteZYNControlUnit(m_cu);
    m_cu = nullptr;
  }

  ScopedLoopbackEthernet m_net;
  FakePCIeDriver m_unused_driver;
  void* m_cu = nullptr;
};

} // namespace zyntest
