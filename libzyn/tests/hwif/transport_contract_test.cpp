// What every transport does alike, stated once and run over each: PCIe on
// the fake driver, USB 2.0 and USB 3 on the fake bus, and the virtual
// transport where a case applies to it. Each rig opens its transport on a
// board of a named profile; what is particular to one transport stays in
// its own test file.
#include "BoardProfiles.h"
#include "EthernetUnits.h"
#include "FakePCIeDriver.h"
#include "FakeQPCIeDriver.h"
#include "FakeUsb.h"
#include "TransportFixture.h"
#include "GenericModules/HWIF_Register.h"
#include "hwif/PCIe_linux.h"
#include "hwif/QPCIe.h"
#include "hwif/QPCIeLibrary.h"
#include "hwif/QPCIeLocks.h"
#include "hwif/USB.h"
#include "hwif/USB3.h"
#include "hwif/VirtualHWIF.h"
#include "hwif/ZYN21_Ethernet.h"
#include "hwif/ZYN5_Ethernet.h"

#include <fcntl.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

using namespace zyntest;

namespace {

// The fakes and the test's clock and logger, for a rig to build on.
struct RigContext {
  FakePCIeDriver& driver;
  FakeUsb& usb;
  SimClock& clock;
  ZYNTraceLogger& logger;
  LoopbackEthernet& net;
};

// One opened transport on one simulated board, and the board's side of it.
class TransportRig {
public:
  virtual ~TransportRig() = default;
  HWIF& Transport() { return *m_transport; }
  void Close() { m_transport.reset(); }

  // The board's register space; null where the transport reaches none.
  virtual SimBoard* Board() { return nullptr; }
  // ReadRegister/WriteRegister reach the board.
  virtual bool HasRegisters() { return Board() != nullptr; }
  // The processor's register commands (30 write with keep mask, 31 read).
  virtual bool HasRegisterCommands() { return HasRegisters(); }
  // Command packets with a status answered by the board.
  virtual bool HasCommandPackets() { return true; }
  // The first n bytes of the last command packet the board received.
  virtual std::vector<uint8_t> LastPacket(size_t n) = 0;
  // The board accepts the packet's command: its status reads 1.
  virtual void Accept(const unsigned char* packet) = 0;
  // The board delivers no status for the commands that follow.
  virtual void WithholdStatus() = 0;
  // Lets pass the time a transport waits for a status.
  virtual void LetStatusTimeOut() {}
  // Device nodes or handles the fakes hold open for the transport; -1
  // where there is none.
  virtual int OpenHandles() = 0;
  virtual int HandlesWhenOpen() { return 1; }
  // What ReadRegister/WriteRegister answer where they reach no board.
  virtual int RefusedRegisterResult() { return zyn::kHwifNotSupported; }

protected:
  std::unique_ptr<HWIF> m_transport;
};

// The boards with the device command block: packets land in its command
// words, the status register answers them.
class CommandBlockRig : public TransportRig {
public:
  std::vector<uint8_t> LastPacket(size_t n) override {
    std::vector<uint8_t> bytes;
    auto commands = Board()->Commands();
    if (commands.empty())
      return bytes;
    for (uint32_t word : commands.back())
      for (int k = 0; k < 4; ++k)
        bytes.push_back(uint8_t(word >> (8 * k)));
    bytes.resize(std::min(n, bytes.size()));
    return bytes;
  }
  void Accept(const unsigned char* packet) override {
    uint32_t word0 = 0;
    std::memcpy(&word0, packet, 4);
    Board()->OnCommand(word0, [](uint32_t, uint32_t, uint32_t, uint32_t&) { return true; });
  }
  void WithholdStatus() override { Board()->FailReads(SimBoard::kCommandStatus); }
};

class PCIeRig : public CommandBlockRig {
public:
  explicit PCIeRig(RigContext& c) : m_driver(c.driver) {
    const BoardProfile profile = profiles::Zyn5Pcie();
    m_node = &c.driver.AddBoard(profile);
    int fd = zyn::pcie_system().Open(m_node->path.c_str(), O_RDWR);
    auto* pcie = new PCIe_linux(profile.product_id, fd, (profile.bus << 16) | profile.address);
    m_transport.reset(pcie);
    pcie->SetTraceLogger(&c.logger);
    pcie->SetXdmaBaseAddress(0x100000);
    EXPECT_EQ(pcie->Open(), 1);
  }
  SimBoard* Board() override { return &m_node->board; }
  int OpenHandles() override { return int(m_driver.OpenDescriptors()); }

private:
  FakePCIeDriver& m_driver;
  FakePCIeDriver::Node* m_node;
};

// The QuickPCIe driver takes the PCIe system seam for the rig's life; its
// lock table has names of the rig's own.
class QPCIeRig : public CommandBlockRig {
public:
  explicit QPCIeRig(RigContext& c) : m_previous(c.driver) {
    const std::string base = "/zyn_contract_qpcie_" + std::to_string(getpid());
    m_sem = base + "_sem";
    m_shm = base + "_shm";
    zyn::SetQPCIeLockNames(m_sem, m_shm);
    zyn::SetPCIeSystem(&m_driver);
    m_board = &m_driver.AddBoard(0x4000 | profiles::Zyn5Pcie().product_id, profiles::Zyn5Pcie());
    unsigned n = 0;
    EXPECT_EQ(zyn::qpcie_controlunit_find(&n), 1);
    auto* t = new qpcie(0);
    m_transport.reset(t);
    t->SetTraceLogger(&c.logger);
    EXPECT_EQ(t->Open(), 1);
  }
  ~QPCIeRig() override {
    Close();
    zyn::QPCIe_Uninit();
    zyn::SetPCIeSystem(&m_previous);
    sem_unlink(m_sem.c_str());
    shm_unlink(m_shm.c_str());
    zyn::SetQPCIeLockNames("", "");
  }
  SimBoard* Board() override { return &m_board->sim; }
  bool HasCommandPackets() override { return false; }
  int OpenHandles() override { return int(m_driver.OpenDescriptors()); }
  int HandlesWhenOpen() override { return 2; } // the mapped node and the transport's locked one

private:
  FakePCIeDriver& m_previous;
  FakeQPCIeDriver m_driver;
  FakeQPCIeDriver::Board* m_board;
  std::string m_sem, m_shm;
};

class Usb3Rig : public CommandBlockRig {
public:
  explicit Usb3Rig(RigContext& c) : m_usb(c.usb) {
    const BoardProfile profile = profiles::Zyn5Usb3();
    m_bridge = &c.usb.Add<FakeUsb3Bridge>(profile);
    c.usb.Init(&m_context);
    m_transport.reset(new USB3(profile.product_id, (profile.bus << 16) | profile.address, m_context));
    m_transport->SetTraceLogger(&c.logger);
    EXPECT_EQ(m_transport->Open(), 1);
  }
  ~Usb3Rig() override {
    Close();
    m_usb.Exit(m_context);
  }
  SimBoard* Board() override { return &m_bridge->board; }
  int OpenHandles() override {
    int n = 0;
    m_usb.Change([&] { n = m_bridge->opens - m_bridge->closes; });
    return n;
  }

private:
  FakeUsb& m_usb;
  FakeUsb3Bridge* m_bridge;
  libusb_context* m_context = nullptr;
};

// No register access: command packets and their status words only.
class Usb2Rig : public TransportRig {
public:
  explicit Usb2Rig(RigContext& c) : m_usb(c.usb), m_clock(c.clock) {
    m_board = &c.usb.Add<FakeUsb2Board>(profiles::Zyn318Usb2());
    m_transport.reset(new USB(profiles::Zyn318Usb2().product_id, 0));
    EXPECT_EQ(m_transport->Open(), 1);
    m_transport->SetTraceLogger(&c.logger);
  }
  std::vector<uint8_t> LastPacket(size_t n) override {
    std::vector<uint8_t> bytes;
    m_usb.Change([&] {
      if (!m_board->commands.empty())
        bytes = m_board->commands.back();
    });
    bytes.resize(std::min(n, bytes.size()));
    return bytes;
  }
  void Accept(const unsigned char*) override {
    m_usb.Change([this] { m_board->status_word = 1; });
  }
  void WithholdStatus() override {
    m_usb.Change([this] { m_board->status_withheld = true; });
  }
  void LetStatusTimeOut() override {
    m_clock.AdvanceMs(1001);
    m_usb.Kick();
  }
  int OpenHandles() override {
    int n = 0;
    m_usb.Change([&] { n = m_board->opens - m_board->closes; });
    return n;
  }

private:
  FakeUsb& m_usb;
  SimClock& m_clock;
  FakeUsb2Board* m_board;
};

// No board: a register map that only the register commands reach.
class VirtualRig : public TransportRig {
public:
  explicit VirtualRig(RigContext& c) {
    m_transport.reset(new VirtualHWIF);
    m_transport->SetTraceLogger(&c.logger);
  }
  bool HasRegisterCommands() override { return true; }
  bool HasCommandPackets() override { return false; }
  std::vector<uint8_t> LastPacket(size_t) override { return {}; }
  void Accept(const unsigned char*) override {}
  void WithholdStatus() override {}
  int OpenHandles() override { return -1; }
};

// A unit on loopback, its commands run on a board of its own.
template <class Unit, class Link>
class EthernetRig : public TransportRig {
public:
  explicit EthernetRig(RigContext& c) : m_unit(c.net, &m_board) {
    m_host = c.net.AddInterface();
    auto* t = new Link;
    m_transport.reset(t);
    t->SetTraceLogger(&c.logger);
    t->SetZYNIPAddr(m_unit.Address());
    t->SetHostIPAddr(m_host);
    EXPECT_EQ(t->Open(), 1);
  }
  SimBoard* Board() override { return &m_board; }
  bool HasCommandPackets() override { return false; }
  std::vector<uint8_t> LastPacket(size_t) override { return {}; }
  void Accept(const unsigned char*) override {}
  void WithholdStatus() override { m_unit.faults.silent_commands = true; }
  // Sockets bound to the host address.
  int OpenHandles() override {
    int n = 0;
    for (int fd = 3; fd < 4096; ++fd) {
      sockaddr_in a{};
      socklen_t len = sizeof a;
      if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0 && a.sin_family == AF_INET &&
          a.sin_addr.s_addr == m_host)
        ++n;
    }
    return n;
  }

protected:
  SimBoard m_board;
  Unit m_unit;
  uint32_t m_host = 0;
};

// Commands and data only: no register access of its own.
class CurrentEthernetRig : public EthernetRig<CurrentUnit, ZYN5_Ethernet> {
public:
  using EthernetRig::EthernetRig;
  bool HasRegisters() override { return false; }
  bool HasRegisterCommands() override { return true; }
  int RefusedRegisterResult() override { return 0; }
  int HandlesWhenOpen() override { return 4; } // discovery, command, FIFO, data
};

// Registers through command packets; the discovery port is let go after opening.
class OlderEthernetRig : public EthernetRig<OlderUnit, ZYN21_Ethernet> {
public:
  using EthernetRig::EthernetRig;
  int HandlesWhenOpen() override { return 3; } // command, FIFO, data
};

struct TransportFactory {
  const char* name;
  std::function<std::unique_ptr<TransportRig>(RigContext&)> make;
};

void PrintTo(const TransportFactory& factory, std::ostream* os) { *os << factory.name; }

template <class Rig>
TransportFactory Factory(const char* name) {
  return {name, [](RigContext& c) -> std::unique_ptr<TransportRig> { return std::make_unique<Rig>(c); }};
}

const TransportFactory kTransports[] = {
    Factory<PCIeRig>("PCIe"),
    Factory<QPCIeRig>("QPCIe"),
    Factory<Usb2Rig>("Usb2"),
    Factory<Usb3Rig>("Usb3"),
    Factory<VirtualRig>("Virtual"),
    Factory<CurrentEthernetRig>("CurrentEthernet"),
    Factory<OlderEthernetRig>("OlderEthernet"),
};

class TransportContract : public TransportTest, public ::testing::WithParamInterface<TransportFactory> {
protected:
  void SetUp() override {
    TransportTest::SetUp();
    RigContext context{m_driver.get(), m_usb.get(), m_clock.get(), *m_logger, m_net.get()};
    m_rig = GetParam().make(context);
  }
  void TearDown() override {
    m_rig.reset();
    TransportTest::TearDown();
  }
  HWIF& Transport() { return m_rig->Transport(); }

  ScopedFakePCIeDriver m_driver;
  ScopedFakeUsb m_usb;
  ScopedLoopbackEthernet m_net;
  std::unique_ptr<TransportRig> m_rig;
};

TEST_P(TransportContract, RegisterRoundTrip) {
  HWIF& t = Transport();
  HWIF_Register reg(nullptr, &t);
  unsigned v = 7;
  if (!m_rig->HasRegisters()) {
    // Refused as not supported, which the adaptor turns into a failure.
    EXPECT_EQ(t.WriteRegister(0x1234, 0xCAFE), m_rig->RefusedRegisterResult());
    EXPECT_EQ(t.ReadRegister(0x1234, &v), m_rig->RefusedRegisterResult());
    EXPECT_EQ(reg.Write(0x1234, 0, 0xCAFE), 0);
    EXPECT_EQ(reg.Read(0x1234, &v), 0);
    EXPECT_EQ(v, 7u);
    return;
  }
  SimBoard& board = *m_rig->Board();
  EXPECT_EQ(t.WriteRegister(0x1234, 0xCAFE), 1);
  EXPECT_EQ(board.Peek(0x1234), 0xCAFEu);
  board.Poke(0x1238, 0x5A5AA5A5);
  EXPECT_EQ(t.ReadRegister(0x1238, &v), 1);
  EXPECT_EQ(v, 0x5A5AA5A5u);
  // Through the adaptor: the masked bits keep the board's value.
  board.Poke(0x100, 0xAB00);
  EXPECT_EQ(reg.Write(0x100, 0xFF00, 0x12), 1);
  EXPECT_EQ(board.Peek(0x100), 0xAB12u);
  EXPECT_EQ(reg.Read(0x100, &v), 1);
  EXPECT_EQ(v, 0xAB12u);
}

TEST_P(TransportContract, RegisterCommandsRoundTrip) {
  HWIF& t = Transport();
  unsigned v = 1;
  if (!m_rig->HasRegisterCommands()) {
    EXPECT_EQ(t.SendCommand(30u, 0x2000u, 0u, 0xAB00u), 0);
    EXPECT_EQ(t.SendCommand(31u, 0x2000u, 0u, &v), 0);
    return;
  }
  EXPECT_EQ(t.SendCommand(30u, 0x2000u, 0u, 0xAB00u), 1);
  EXPECT_EQ(t.SendCommand(30u, 0x2000u, 0xFF00u, 0x12u), 1);
  EXPECT_EQ(t.SendCommand(31u, 0x2000u, 0u, &v), 1);
  EXPECT_EQ(v, 0xAB12u);
  if (SimBoard* board = m_rig->Board()) {
    EXPECT_EQ(board->Peek(0x2000), 0xAB12u);
  }
}

TEST_P(TransportContract, FailedReadIsAFailureNotAValue) {
  if (!m_rig->Board() && !m_rig->HasCommandPackets())
    GTEST_SKIP() << "no board to fail";
  HWIF& t = Transport();
  if (m_rig->HasRegisters()) {
    SimBoard& board = *m_rig->Board();
    board.Poke(0x1234, 0x77);
    board.FailReads(0x1234);
    unsigned v = 0;
    EXPECT_EQ(t.ReadRegister(0x1234, &v), 0);
    HWIF_Register reg(nullptr, &t);
    EXPECT_EQ(reg.Read(0x1234, &v), 0);
    EXPECT_EQ(reg.Write(0x1234, 0xFF, 0x1), 0); // a masked write needs the old value
    EXPECT_EQ(board.Peek(0x1234), 0x77u);
  }
  // A status the board does not deliver.
  m_rig->WithholdStatus();
  if (m_rig->HasCommandPackets()) {
    unsigned char packet[4] = {4, 0x0E, 0, 7};
    ASSERT_EQ(t.ReceiveStatusInit(), 1);
    ASSERT_EQ(t.SendCommand(packet), 1);
    m_rig->LetStatusTimeOut();
    unsigned status = 9;
    EXPECT_EQ(t.ReceiveStatusFinish(&status), 0);
  }
  if (m_rig->HasRegisterCommands()) {
    unsigned v = 0;
    EXPECT_EQ(t.SendCommand(30u, 0x2000u, 0u, 1u), 0);
    EXPECT_EQ(t.SendCommand(31u, 0x2000u, 0u, &v), 0);
  }
}

TEST_P(TransportContract, CommandPacketReachesTheBoard) {
  HWIF& t = Transport();
  unsigned char packet[12] = {12, 0x0E, 0, 7, 1, 2, 3, 4, 5, 6, 7, 8};
  if (!m_rig->HasCommandPackets()) {
    unsigned status = 9;
    EXPECT_EQ(t.SendCommand(packet), 0);
    EXPECT_EQ(t.ReceiveStatusFinish(&status), 0);
    return;
  }
  m_rig->Accept(packet);
  ASSERT_EQ(t.ReceiveStatusInit(), 1);
  ASSERT_EQ(t.SendCommand(packet), 1);
  unsigned status = 0;
  ASSERT_EQ(t.ReceiveStatusFinish(&status), 1);
  EXPECT_EQ(status, 1u);
  EXPECT_EQ(m_rig->LastPacket(sizeof packet), std::vector<uint8_t>(packet, packet + sizeof packet));
}

TEST_P(TransportContract, CloseFreesTheNode) {
  if (m_rig->OpenHandles() < 0)
    GTEST_SKIP() << "no device node";
  EXPECT_EQ(m_rig->OpenHandles(), m_rig->HandlesWhenOpen());
  m_rig->Close();
  EXPECT_EQ(m_rig->OpenHandles(), 0);
}

INSTANTIATE_TEST_SUITE_P(AllTransports, TransportContract, ::testing::ValuesIn(kTransports),
                         [](const ::testing::TestParamInfo<TransportFactory>& info) { return info.param.name; });

} // namespace
