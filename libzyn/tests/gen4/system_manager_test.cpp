// The system-manager client over both of its links: the SPI link on the
// FIFO model of the SPI master and the USB link of the configuration
// manager, each answered by the same microcontroller model.
#include "FakeSystemManagerMcu.h"
#include "FakeUsb.h"
#include "Gen4BusModels.h"
#include "Gen4IpFixture.h"
#include "ZYNConstants.h"
#include "gen4/Gen4_SystemManagerSpi.h"
#include "gen4/Gen4_SystemManagerUsb.h"
#include "gen4/ips/Gen4_Spi.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace zyntest;

namespace {

// The register model and the Gen4_Spi driver are both given this base, so they have to agree on it
// for the driver to reach the model.
constexpr uint32_t kSpiBase = 0x70000;
enum class Link { Spi, Usb };

// Both links, each with the microcontroller model behind it.
class SystemManagerTest : public Gen4IpTest {
protected:
  // Builds the chosen link from the model upwards and leaves m_manager and m_mcu set, so the tests
  // need not know which link they run on. An ASSERT here returns only from Open. A test that calls
  // Open from its own body goes on after such a failure, with the command list not cleared.
  void Open(Link link) {
    if (link == Link::Spi) {
      m_spi_model.reset(new SpiMasterModel(board(), kSpiBase));
      m_spi_mcu.reset(new FakeSystemManagerMcu);
      m_spi_peripheral.reset(new FakeSystemManagerSpi(*m_spi_mcu));
      m_spi_model->peripheral = m_spi_peripheral.get();
      m_spi.reset(new Gen4_Spi(*m_pcie, *m_logger));
      m_spi->Enumerate(kSpiBase);
      auto* sm = new Gen4_SystemManagerSpi(*m_spi, *m_logger);
      m_manager.reset(sm);
      m_mcu = m_spi_mcu.get();
      ASSERT_EQ(sm->Init(0), 0);
    } else {
      // The numbers 1 and 5 given to the fake board are repeated when the manager is built, which
      // is how the manager finds this board. The USB layer has to be initialised in between,
      // because the manager takes the context that Init fills in.
      m_board = &m_usb->Add<FakeSystemManagerBoard>(zyn::kUsbVendorId, 1, 5);
      ASSERT_EQ(zyn::usb().Init(&m_context), 0);
      m_manager.reset(new Gen4_SystemManagerUsb(m_context, 1, 5, *m_logger));
      m_mcu = m_board;
    }
    // Drops whatever opening the link has sent, so that Sent() starts empty and a test can compare
    // the whole sequence of commands.
    m_mcu->commands.clear();
  }
  // The manager goes first because the USB one was built on m_context, which must still be valid
  // while it is destroyed. On the SPI link m_context stays null and Exit is skipped.
  void TearDown() override {
    m_manager.reset();
    if (m_context)
      zyn::usb().Exit(m_context);
    Gen4IpTest::TearDown();
  }
  // Sensor 12 carries an error status in place of a value, and sensor 13 has a 32-character label
  // and an 8-character unit to fill the fields to the end. The groups alternate 1, 2, 1, 2, so two
  // neighbours never share one and the sensor log has to print a heading for each row.
  void Sensors() {
    m_mcu->sensors = {{10, "FPGA temperature", "degC", 1, 41.5f, 0},
                      {11, "Supply 3V3", "V", 2, 3.3f, 0},
                      {12, "ADC temperature", "degC", 1, 0, -275},
                      {13, std::string(32, 'L'), "degCdegC", 2, 1, 0}};
    m_mcu->groups = {{1, "Temperatures"}, {2, "Supplies"}};
  }
  std::vector<uint16_t> Sent() const { return m_mcu->commands; }

  // Members are destroyed in reverse order, so the order here matters: the manager goes before the
  // Gen4_Spi it refers to, and the peripheral before the microcontroller model it was built on.
  ScopedFakeUsb m_usb;
  libusb_context* m_context = nullptr;
  FakeSystemManagerBoard* m_board = nullptr;
  std::unique_ptr<SpiMasterModel> m_spi_model;
  std::unique_ptr<FakeSystemManagerMcu> m_spi_mcu;
  std::unique_ptr<FakeSystemManagerSpi> m_spi_peripheral;
  std::unique_ptr<Gen4_Spi> m_spi;
  std::unique_ptr<Gen4_SystemManager> m_manager;
  // Not owned: points at m_spi_mcu or at m_board, depending on the link that Open was given.
  FakeSystemManagerMcu* m_mcu = nullptr;
};

class BothLinks : public SystemManagerTest, public ::testing::WithParamInterface<Link> {
protected:
  // The base runs first because Open uses the board, the PCIe device and the logger that it
  // provides.
  void SetUp() override {
    SystemManagerTest::SetUp();
    Open(GetParam());
  }
};

// Does not open the link in SetUp. Each test decides when to call Open, and the synchronisation
// failures build their own models instead.
class SpiLink : public SystemManagerTest {};

} // namespace

INSTANTIATE_TEST_SUITE_P(Links, BothLinks, ::testing::Values(Link::Spi, Link::Usb),
                         [](const ::testing::TestParamInfo<Link>& info) {
                           // The returned text becomes the suffix of the test name, where
                           // googletest accepts only letters, digits and underscores.
                           return info.param == Link::Spi ? std::string("Spi") : std::string("Usb");
                         });

// Runs the sensor queries on the four sensors of Sensors(), including a unit that merely begins
// with the one asked for: sensor 13 has "degCdegC" and must not be found under "degC".
TEST_P(BothLinks, SensorsByUnitAndTheirValues) {
  Sensors();
  std::vector<unsigned> ids;
  EXPECT_EQ(m_manager->GetSensors(ids, "degC"), 0);
  EXPECT_EQ(ids, (std::vector<unsigned>{10, 12})) << "an 8-character unit field is compared to its end";
  ids.clear();
  EXPECT_EQ(m_manager->GetSensors(ids, ""), 0);
  EXPECT_EQ(ids, (std::vector<unsigned>{10, 11, 12, 13}));
  std::vector<float> values;
  EXPECT_EQ(m_manager->GetSensorValue(std::vector<unsigned>{10, 11}, values), 0);
  EXPECT_EQ(values, (std::vector<float>{41.5f, 3.3f}));
  // Preset to 9 so that the 0 expected below proves the failing call wrote to it. The caller gets
  // the general -9, and the sensor's own status -275 appears only in the log.
  unsigned raw = 9;
  EXPECT_EQ(m_manager->GetSensorValue(12, raw), -9);
  EXPECT_EQ(raw, 0u);
  EXPECT_TRUE(Logs("Failed to retrieve the value for sensor 12, status -275."));
  char label[9];
  // The ninth byte is a guard: the call is told of 8 bytes, so the last '#' has to survive. The
  // string below is built with an explicit length because the label brings no terminator.
  std::memset(label, '#', sizeof label);
  EXPECT_EQ(m_manager->GetSensorLabel(10, label, 8), 0);
  EXPECT_EQ(std::string(label, 9), "FPGA tem#") << "8 characters, no terminator";
  EXPECT_EQ(m_manager->GetSensorLabel(10, nullptr, 8), -1);
  EXPECT_TRUE(Logs("Invalid reference to memory."));
}

// Compares the printed table line by line. A sensor in error takes its row like the others and
// does not make LogSensors fail.
TEST_P(BothLinks, SensorLogWithGroups) {
  Sensors();
  EXPECT_EQ(m_manager->LogSensors(), 0);
  const std::string rule(52, '-');
  // A space, the label in 32 columns, three spaces, the value columns.
  auto Row = [](const std::string& label, const std::string& rest) {
    // Holds for labels of up to 32 characters, since the unsigned subtraction would wrap beyond
    // that. "FPGA temperature" has 16 characters and gets 16 spaces of padding, while the label of
    // 32 gets none.
    return " " + label + std::string(32 - label.size(), ' ') + "   " + rest;
  };
  // Values take 8 columns with three decimals. The unit follows three spaces, right-aligned in 4
  // columns, so "V" gets three more spaces in front and the 8-character unit simply runs on.
  // "Temperatures" and "Supplies" each appear twice because a heading follows every change of
  // group, not every new group.
  const std::vector<std::string> expected = {rule, " Sensor                           | Value    | Unit",
                                             rule, " Temperatures",
                                             rule, Row("FPGA temperature", "  41.500   degC "),
                                             rule, " Supplies",
                                             rule, Row("Supply 3V3", "   3.300      V "),
                                             rule, " Temperatures",
                                             rule, Row("ADC temperature", "Error -275 (UNCALIBRATED)"),
                                             rule, " Supplies",
                                             rule, Row(std::string(32, 'L'), "   1.000   degCdegC "),
                                             rule};
  std::vector<std::string> table;
  const std::string info = "INFO : ";
  // Collects from the first rule onwards and ignores what was logged earlier, such as messages
  // from opening the link. Anything logged after the table is collected too and would fail the
  // comparison.
  for (auto line : Logged()) {
    if (line.rfind(info, 0) == 0)
      line = line.substr(info.size());
    if (!table.empty() || line == rule)
      table.push_back(line);
  }
  EXPECT_EQ(table, expected);
}

// Places the limit between 63 sensors, which are listed in full, and 64, which are refused.
TEST_P(BothLinks, SensorCountBeyondTheReplyLimit) {
  m_mcu->sensors.clear();
  for (uint32_t i = 0; i < 63; ++i)
    m_mcu->sensors.push_back({100 + i, "T", "degC", 0, 1, 0});
  std::vector<unsigned> ids;
  EXPECT_EQ(m_manager->GetSensors(ids, ""), 0);
  EXPECT_EQ(ids.size(), 63u);
  for (int64_t n : {64ll, 0xFFFFFFFFll}) {
    // Changes only the count that the model reports, not its sensor list, so the client has to
    // judge the number alone. The second value fills all 32 bits and would be -1 if taken as
    // signed.
    m_mcu->reported_sensors = n;
    m_mcu->commands.clear();
    ids.clear();
    EXPECT_EQ(m_manager->GetSensors(ids, ""), -9);
    EXPECT_TRUE(Logs("Failed to retrive the sensor map, status -1."));
    EXPECT_EQ(Sent(), std::vector<uint16_t>{768}) << "no map read";
  }
}

// The version is asked for again at each check, so lowering the minor version in the model changes
// the answer of a manager that is already open. A feature the version rules out is denied after
// command 0 alone.
TEST_P(BothLinks, VersionAndFeatures) {
  EXPECT_TRUE(m_manager->VersionGreaterOrEqual(1, 4));
  EXPECT_TRUE(m_manager->HasFeature(Gen4_SystemManagerFeatures::DAUGHTERBOARD_EEPROM));
  m_mcu->version_minor = 3;
  m_mcu->commands.clear();
  EXPECT_FALSE(m_manager->HasFeature(Gen4_SystemManagerFeatures::MOTHERBOARD_EEPROM));
  EXPECT_EQ(Sent(), std::vector<uint16_t>{0}) << "command 4 is not sent";
}

// Covers the parameters that are passed on as 32-bit words, and how the statuses of the
// microcontroller become return codes and messages.
TEST_P(BothLinks, ClockSystemAndPortProperties) {
  ZYNClockSystemParameters clock{};
  clock.clock_generator = ZYNClockGenerator(1);
  clock.reference_source = ZYNReferenceClockSource(2);
  clock.low_jitter_mode_enabled = 1;
  clock.delay_adjustment_enabled = 0;
  EXPECT_EQ(m_manager->SetClockSystemParameters(clock), 0);
  // Pins the order of the words: generator, reference source, low jitter mode, delay adjustment.
  EXPECT_EQ(m_mcu->clock_system, (std::vector<int32_t>{1, 2, 1, 0}));
  // The model knows only the pins entered in this map, so TRIG pin 0 has to be added before its
  // properties can be set.
  m_mcu->ports[{ZYN_PORT_TRIG, 0}] = {0, 0};
  EXPECT_EQ(m_manager->SetProperties(ZYN_PORT_TRIG, 0, ZYN_DIRECTION_OUT, ZYN_IMPEDANCE_HIGH), 0);
  // Both start at the opposite of what was just set, so a GetProperties that wrote nothing would
  // be noticed.
  ZYNDirection direction = ZYN_DIRECTION_IN;
  ZYNImpedance impedance = ZYN_IMPEDANCE_50_OHM;
  EXPECT_EQ(m_manager->GetProperties(ZYN_PORT_TRIG, 0, direction, impedance), 0);
  EXPECT_EQ(direction, ZYN_DIRECTION_OUT);
  EXPECT_EQ(impedance, ZYN_IMPEDANCE_HIGH);
  // SYNC pin 3 was never entered in the model, hence status -522. Here it gives the general -9,
  // while ValidateProperties below turns the same status into -1.
  EXPECT_EQ(m_manager->GetProperties(ZYN_PORT_SYNC, 3, direction, impedance), -9);
  EXPECT_TRUE(Logs("Failed to get the properties of port 'ZYN_PORT_SYNC', status -522."));
  struct Case {
    int32_t status;
    int rc;
    const char* message;
  } cases[] = {{0, 0, nullptr},
               {-521, -1, "Invalid port 'ZYN_PORT_TRIG', status -521."},
               {-522, -1, "Invalid pin '0' for port 'ZYN_PORT_TRIG', status -522."},
               {-523, -1, "Invalid direction 'ZYN_DIRECTION_OUT' for port 'ZYN_PORT_TRIG', pin 0, status -523."},
               {-524, -1, "Invalid impedance 'ZYN_IMPEDANCE_HIGH' for port 'ZYN_PORT_TRIG', pin 0, status -524."},
               {-600, -9, "Failed to validate the properties of port 'ZYN_PORT_TRIG', pin 0, status -600."}};
  // Statuses -521 to -524 each name the property at fault and give -1. An unlisted one such as
  // -600 gives -9 and a general message.
  for (const Case& c : cases) {
    m_mcu->validate_status = c.status;
    EXPECT_EQ(m_manager->ValidateProperties(ZYN_PORT_TRIG, 0, ZYN_DIRECTION_OUT, ZYN_IMPEDANCE_HIGH), c.rc);
    if (c.message) {
      EXPECT_TRUE(Logs(c.message)) << c.message;
    }
  }
}

TEST_P(BothLinks, BusyAndArgumentRules) {
  unsigned char request[8] = {}, reply[4];
  // One busy answer is enough: Transaction reads the status before it sends anything and gives up
  // at once, without waiting, so command 0x701 never goes out.
  m_mcu->busy_polls = 1;
  EXPECT_EQ(m_manager->Transaction(0x701, request, 4, nullptr, 0), -171);
  EXPECT_TRUE(Logs("The system manager is busy. If an operation was recently aborted"));
  EXPECT_EQ(Sent(), std::vector<uint16_t>{16}) << "only the status read";
  m_mcu->commands.clear();
  // One bad size per case: no reply size although a buffer is given, a reply one byte over 256,
  // and a request of 1025 bytes. The call above passed the same check with a reply size of 0
  // because its buffer was null as well.
  struct Case {
    unsigned long request_size;
    unsigned long reply_size;
  } refused[] = {{4, 0}, {4, 257}, {1025, 4}};
  std::vector<unsigned char> big(1025);
  std::vector<unsigned char> reply_buffer(300);
  for (const Case& c : refused) {
    EXPECT_EQ(m_manager->TransactionImmediate(0x702, big.data(), c.request_size, reply_buffer.data(), c.reply_size),
              -1);
    EXPECT_EQ(m_manager->Transaction(0x702, big.data(), c.request_size, reply_buffer.data(), c.reply_size), -1);
  }
  // Not even a status read went out, so the arguments are checked before the link is used.
  EXPECT_TRUE(Sent().empty());
  EXPECT_TRUE(m_manager->ValidateTransactionArguments(nullptr, 0, reply, 256)) << "the buffer is not touched";
  // Busy after the command: polled until it is done, then the reply.
  m_mcu->sensors = {{7, "T", "degC", 0, 2.0f, 0}};
  m_mcu->busy_polls = 0;
  // Turns the model busy only once command 771 has arrived, so the status read before it still
  // finds the microcontroller free. The expected sequence is one free status, 771, three busy
  // answers, a fourth that is free, and command 20 for the reply.
  m_mcu->on_command = [this](uint16_t command) {
    if (command == 771)
      m_mcu->busy_polls = 3;
  };
  float value = 0;
  EXPECT_EQ(m_manager->GetSensorValue(7, value), 0);
  EXPECT_EQ(value, 2.0f);
  EXPECT_EQ(Sent(), (std::vector<uint16_t>{16, 771, 16, 16, 16, 16, 20}));
}

TEST_P(BothLinks, BusyAfterTheCommandEndsOnTheLibraryClock) {
  // The busy count is too large ever to run out, so only the time limit can end the wait. Each
  // status read moves the simulated clock by 10 s, which brings the 300000 ms limit within about
  // 30 polls and no real waiting. The bound of 40 commands below leaves a little room.
  m_mcu->on_command = [this](uint16_t command) {
    if (command == 771)
      m_mcu->busy_polls = 1 << 30;
    if (command == 16)
      m_clock->AdvanceMs(10000);
  };
  m_mcu->sensors = {{7, "T", "degC", 0, 2.0f, 0}};
  float value = 1;
  EXPECT_EQ(m_manager->GetSensorValue(7, value), -9);
  EXPECT_TRUE(Logs("The system manager is still busy with command 771 after 300000 ms."));
  EXPECT_TRUE(Logs("Failed to retrieve the value for sensor 7, status -171."));
  EXPECT_LE(m_mcu->commands.size(), 40u);
}

TEST_F(SpiLink, SynchronisationOffsetAppliesToEveryRead) {
  Open(Link::Spi);
  EXPECT_TRUE(Logs("Initialized an SPI interface to the system manager."));
  EXPECT_TRUE(Logs("System manager synchronization complete (2)."));
  // Forgets the transfers of the initialisation, so the indices below count from the version
  // query.
  m_spi_model->transfers.clear();
  EXPECT_TRUE(m_manager->VersionGreaterOrEqual(1, 0));
  ASSERT_EQ(m_spi_model->transfers.size(), 3u);
  EXPECT_EQ(m_spi_model->transfers[0].size(), 1u + 6u) << "endpoint byte and frame";
  EXPECT_EQ(m_spi_model->transfers[1].size(), 1u + 2u + 2u) << "status: endpoint, 2 lead bytes, 2 status bytes";
  EXPECT_EQ(m_spi_model->transfers[1][0], 0x80);
  EXPECT_EQ(m_spi_model->transfers[2].size(), 1u + 2u + 2u) << "the 2-byte version reply";
  EXPECT_EQ(m_spi_model->transfers[2][0], 0x81);
}

// Each case breaks the synchronisation in another way, and the number in the message tells them
// apart. An empty token gives 0, nine lead bytes before the token give 1, and the four-byte token
// without lead bytes gives 2.
TEST_F(SpiLink, SynchronisationFailures) {
  struct Case {
    unsigned lead;
    std::vector<uint8_t> token;
    const char* message;
  } cases[] = {{2, {}, "System manager synchronization failed (0)."},
               {9, {0xAA, 0x99}, "System manager synchronization failed (1)."},
               {0, {0xAA, 0x55, 0xAA, 0x99}, "System manager synchronization failed (2)."}};
  for (const Case& c : cases) {
    // Everything is built anew for each case so that no state carries over. The lead bytes and the
    // token must be set before Init, which is where the synchronisation takes place.
    SpiMasterModel model(board(), kSpiBase);
    FakeSystemManagerMcu mcu;
    FakeSystemManagerSpi peripheral(mcu);
    model.peripheral = &peripheral;
    peripheral.lead_bytes = c.lead;
    mcu.sync_token = c.token;
    Gen4_Spi spi(*m_pcie, *m_logger);
    spi.Enumerate(kSpiBase);
    Gen4_SystemManagerSpi manager(spi, *m_logger);
    EXPECT_EQ(manager.Init(0), -9);
    EXPECT_TRUE(Logs(c.message)) << c.message;
    unsigned char reply[2];
    // A failed Init leaves the manager unusable: a transaction that is otherwise valid is refused
    // with -1.
    EXPECT_EQ(manager.TransactionImmediate(0, nullptr, 0, reply, 2), -1);
    EXPECT_TRUE(Logs("Interface not initialized."));
  }
}

TEST_F(SpiLink, ReplyThatNeverBecomesReadyTimesOut) {
  Open(Link::Spi);
  m_spi_peripheral->never_ready = true;
  // Each status read costs 100 ms of simulated time. After ten reads exactly 1000 ms have passed,
  // which is not yet over the limit, and the eleventh read brings 1100 ms and ends the wait.
  m_spi_peripheral->on_status_read = [this] { m_clock->AdvanceMs(100); };
  unsigned char reply[2];
  EXPECT_EQ(m_manager->TransactionImmediate(0, nullptr, 0, reply, 2), -1);
  EXPECT_TRUE(Logs("The transaction timed out while waiting for endpoint 1 to become ready."));
  EXPECT_EQ(m_spi_peripheral->status_reads, 11u) << "more than 1000 ms after the start";
}

// The stall is set after Open, so that the initialisation succeeds and the failure falls on the
// first transfer, the 6-byte request frame. Both the SPI master and the client on top of it log
// the failure.
TEST_F(SpiLink, StalledMasterFailsTheTransaction) {
  Open(Link::Spi);
  m_spi_model->stalled = true;
  unsigned char reply[2];
  EXPECT_EQ(m_manager->TransactionImmediate(0, nullptr, 0, reply, 2), -1);
  EXPECT_TRUE(Logs("SPI transaction stalled."));
  EXPECT_TRUE(Logs("Transaction (OUT) failed (6 B)."));
}
