// Gen5/6 devices as an application reaches them: stand-in models over the
// generation bases, found by a control unit on the fake PCIe driver, the
// fake USB 3 bridge or the fake USB 2.0 bus, each board with its simulated
// on-board processor.
#pragma once

#include "BoardProfiles.h"
#include "FakePCIeDriver.h"
#include "FakeUsb.h"
#include "Gen5Processor.h"
#include "ProcessorDataFeed.h"
#include "TransportFixture.h"
#include "Waits.h"
#include "ZYNApi.h"
#include "ZYNDeviceFactory.h"
#include "gen56/ZYNV5.h"
#include "gen56/ZYNV6.h"
#include "hwif/HWIF.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

namespace zyntest {

// A Gen6 bank that names one register twice.
extern const regdef kTestGen6Bank[];

// What both stand-ins add to their generation base: the pure operations, and
// an Open that reads the revision and runs the default configuration.
template <class Base>
class Gen5StandIn : public Base {
public:
  using Base::Base;
  int GetProductID() override { return int(this->m_hwif->GetProductID()); }
  int GetNofChannels() override { return 2; }
  int ParseSampleData(unsigned int, unsigned int, unsigned int, unsigned int) override { return 1; }
  int Open() override {
    this->m_com_fpga_revision = unsigned(this->GetRevision()[0]);
    this->m_transfer_word_bits = 128;
    this->m_setup_status = ConfigureDeviceDefault() ? 1 : 0;
    return int(this->m_setup_status);
  }
  int ConfigureDeviceDefault() override { return this->WriteBankDefaults() && this->CheckPCIeValidity(); }

  // Test access to the state the models set.
  void SetComRevision(unsigned int revision) { this->m_com_fpga_revision = revision; }
  void SetFormFactor(unsigned int form_factor) { this->m_form_factor = form_factor; }
  void SetTransferWordBits(unsigned int bits) { this->m_transfer_word_bits = bits; }
  void SetSampleBits(unsigned int bits) { this->m_sample_width = bits; }
  bool Defaults() { return this->WriteBankDefaults(); }
  void SetEepromAddresses(unsigned int gen5, unsigned int db, unsigned int mb) {
    this->m_gen5_eeprom_address = gen5;
    this->m_db_eeprom_address = db;
    this->m_mb_eeprom_address = mb;
  }
};

class Gen5TestModel : public Gen5StandIn<ZYNV5> {
public:
  static constexpr unsigned int kProductId = 5;
  explicit Gen5TestModel(HWIF* hwif) : Gen5StandIn<ZYNV5>(rb_classic, hwif) {}
  int GetZYNType() override { return 318; }
};

class Gen6TestModel : public Gen5StandIn<ZYNV6> {
public:
  static constexpr unsigned int kProductId = 20;
  explicit Gen6TestModel(HWIF* hwif) : Gen5StandIn<ZYNV6>(kTestGen6Bank, hwif) {
    m_db_eeprom_address = 0x53;
    m_mb_eeprom_address = 0x50;
  }
  int GetZYNType() override { return 721; }
};

class Gen5DeviceTest : public TransportTest {
protected:
  void SetUp() override {
    TransportTest::SetUp();
    zyn::SetDeviceClassHook([](unsigned int product_id, HWIF* transport) -> ZYN* {
      if (transport == nullptr)
        return nullptr;
      if (product_id == Gen5TestModel::kProductId)
        return new Gen5TestModel(transport);
      if (product_id == Gen6TestModel::kProductId)
        return new Gen6TestModel(transport);
      return nullptr;
    });
  }
  void TearDown() override {
    if (m_cu)
      DeleteZYNControlUnit(m_cu);
    zyn::SetDeviceClassHook(nullptr);
    TransportTest::TearDown();
  }
  // Places the board; its processor.
  Gen5Processor& Place(const BoardProfile& profile) {
    switch (profile.transport) {
    case BoardTransport::kUsb2:
      m_usb2 = &m_usb->Add<FakeUsb2Board>(profile);
      m_processor = m_usb2->processor.get();
      break;
    case BoardTransport::kUsb3:
      m_bridge = &m_usb->Add<FakeUsb3Bridge>(profile);
      m_processor = m_bridge->board.Processor();
      break;
    default:
      m_node = &m_driver->AddBoard(profile);
      m_processor = m_node->board.Processor();
    }
    m_cu = CreateZYNControlUnit();
    ZYNControlUnit_EnableErrorTrace(m_cu, ZYN_TRACE_LEVEL_TRACE, Dir().c_str());
    return *m_processor;
  }
  int Find() { return ZYNControlUnit_FindDevices(m_cu); }
  template <class Model = ZYNGen5_6>
  Model& Device() {
    auto* device = dynamic_cast<Model*>(static_cast<ZYN*>(ZYNControlUnit_GetZYN(m_cu, 1)));
    if (device == nullptr)
      throw std::runtime_error("no Gen5/6 device 1");
    return *device;
  }
  // Places the board and finds it as device 1.
  template <class Model>
  Model& Opened(const BoardProfile& profile) {
    Place(profile);
    EXPECT_EQ(Find(), 1) << ErrorLines();
    return Device<Model>();
  }
  // Runs an exchange whose status never comes: the USB 2.0 transport waits
  // for it on the clock, whose simulated time moves on once every thread
  // waits, until the exchange gave up.
  template <class F>
  auto WhileTimePasses(F exchange) -> decltype(exchange()) {
    decltype(exchange()) result{};
    auto worker = m_clock->Start([&] { result = exchange(); });
    worker.join();
    return result;
  }
  size_t Count(const std::string& text) { return Occurrences(text); }
  // Arms device 1 and triggers each record by software: all acquired after the last.
  void ArmAndTriggerAll(unsigned records) {
    ASSERT_EQ(ZYN_ArmTrigger(m_cu, 1), 1);
    EXPECT_EQ(ZYN_GetAcquiredAll(m_cu, 1), 0);
    for (unsigned k = 0; k < records; ++k)
      ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 1);
    EXPECT_EQ(ZYN_GetAcquiredAll(m_cu, 1), 1);
  }
  // The board's processor answers command 6 and streaming with its data on
  // the transport's data path: a transfer takes what it put out, no more.
  void FeedDataPath(Gen5Processor& p) {
    if (m_node != nullptr) {
      m_node->auto_complete = true;
      // A board puts out whole packets of its bus.
      m_node->fill = [&p, tlp = m_node->info.tlp_size](uint32_t, uint8_t* data, uint32_t bytes) {
        return p.TakeData(data, bytes, tlp);
      };
    }
    if (m_usb2 != nullptr)
      m_usb2->fill = [&p](uint8_t* data, size_t bytes) { return p.TakeData(data, bytes); };
  }
  // The same behind the USB 3 bridge.
  void FeedBridge(Gen5Processor& p) { FeedBridgeFromProcessor(m_bridge, p); }

  ScopedFakePCIeDriver m_driver;
  ScopedFakeUsb m_usb;
  FakePCIeDriver::Node* m_node = nullptr;
  FakeUsb2Board* m_usb2 = nullptr;
  FakeUsb3Bridge* m_bridge = nullptr;
  Gen5Processor* m_processor = nullptr;
  void* m_cu = nullptr;
};

// A BASIC block with the option text, then LAST: the image at an I2C address.
std::vector<uint8_t> BasicImage(const std::string& option, const std::string& serial = "SPD-01234",
                                const std::string& product = "ZYN318");

} // namespace zyntest
