// Event sources and functions of ZYN43 and ZYN47: defaults, bundles, the
// port event sources with their thresholds, and the refusals.
#include "Gen4DeviceTest.h"
#include "ZYNConstants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace zyntest;

namespace {

// Reaches the clock configuration the synchronisation checks look at.
template <class Device>
class WithClock : public Exposed<Device> {
public:
  using Exposed<Device>::Exposed;
  // Writes the cached clock setting straight into the driver, with no set call, so no simulated
  // clock hardware is reprogrammed. The base class depends on the template parameter, so its
  // members are found only through this->.
  void UseExternalClock() { this->m_clock_system_parameters.clock_generator = ZYN_CLOCK_GENERATOR_EXTERNAL_CLOCK; }
  // Raises or clears the driver's flag without starting an acquisition.
  void SetAcquiring(bool running) { this->m_acquisition_running = running; }
};

// Every test here calls Ready first. It puts a WithClock device on the simulated board, and
// UseExternalClock and SetAcquiring downcast m_device to that type, which would be undefined
// behaviour on the plain device Build leaves behind. Tests then go through initialise, validate,
// set and get, and judge the return code together with the device's log.
class EventSourcesTest : public Gen4DeviceTest {
protected:
  // Builds the board, swaps its device for a WithClock one and brings that one up as far as the
  // port layout. A failed ASSERT in here returns from Ready alone, so the calling test still runs
  // on.
  void Ready(Product product) {
    Build(product);
    // The same board, with a device whose clock configuration a test may set.
    m_device.reset();
    // The transport comes from the board Build has just made, so the replacement device sees the
    // same registers.
    PCIe_linux* transport = m_board->OpenTransport();
    if (product == Product::kZyn43)
      m_device.reset(new WithClock<ZYN43>(transport));
    else
      m_device.reset(new WithClock<ZYN47>(transport));
    // The counter gives each device its own log file. A test that calls Ready more than once
    // therefore cannot match a message logged by an earlier device.
    const std::string path = PathOf("events" + std::to_string(++m_devices) + ".log");
    m_device->GetTraceLogger()->OpenLog(path.c_str(), ZYN_TRACE_LEVEL_TRACE, 0, false);
    m_device_trace.reset(new TraceCapture(path));
    m_device_lines.clear();
    // The replacement device has enumerated nothing yet, so the bring-up is done here: IPs, then
    // the trigger control core, then the port layout. The first step that does not return 0 ends
    // Ready.
    ASSERT_EQ(m_device->EnumerateIps(), 0);
    ASSERT_EQ(TriggerControl().EnumerateCore(), 0);
    ASSERT_EQ(m_device->InitializePortLayout(), 0) << ErrorLines();
  }
  // WithClock<ZYN43> and WithClock<ZYN47> are unrelated types, so the product id has to choose the
  // cast. A further product would need its own branch here and in SetAcquiring.
  void UseExternalClock() {
    if (m_device->GetProductID() == int(ZYN43::kProductId))
      static_cast<WithClock<ZYN43>&>(*m_device).UseExternalClock();
    else
      static_cast<WithClock<ZYN47>&>(*m_device).UseExternalClock();
  }
  void SetAcquiring(bool running) {
    if (m_device->GetProductID() == int(ZYN43::kProductId))
      static_cast<WithClock<ZYN43>&>(*m_device).SetAcquiring(running);
    else
      static_cast<WithClock<ZYN47>&>(*m_device).SetAcquiring(running);
  }
};

// Ids are read at index 1 and 2 rather than 0, so a member that was given its neighbour's id would
// show. The untouched defaults must also pass validation, with the same 1784 that initialising
// returned.
TEST_F(EventSourcesTest, FunctionDefaultsAndTheirIdentifiers) {
  Ready(Product::kZyn43);
  ZYNFunctionParameters f;
  ASSERT_EQ(m_device->InitializeFunctionParameters(f), 1784) << ErrorLines();
  EXPECT_EQ(f.pattern_generator[1].id, ZYN_PARAMETER_ID_PATTERN_GENERATOR1);
  EXPECT_EQ(f.pulse_generator[2].id, ZYN_PARAMETER_ID_PULSE_GENERATOR2);
  EXPECT_EQ(f.pulse_generator[2].length, 1024);
  EXPECT_EQ(f.daisy_chain.position, -1);
  EXPECT_EQ(f.daisy_chain.resynchronization_enabled, 1);
  EXPECT_EQ(f.magic, zyn::kParameterMagic);
  EXPECT_EQ(m_device->ValidateFunctionParameters(f), 1784) << ErrorLines();

  ZYNPatternGeneratorParameters pattern;
  // 16 is the first id above the accepted pair 14 and 15. An id passed as an argument is refused
  // with -1, while a wrong id inside a filled structure gives -9 below.
  EXPECT_EQ(m_device->InitializePatternGeneratorParameters(ZYN_PARAMETER_ID_EVENT_SOURCE, pattern), -1);
  EXPECT_TRUE(DeviceLogged("Invalid pattern generator parameter id '16', supported values are [14, 15]."));

  // The bundle's own frame is checked first; a member fault decides by precedence.
  ZYNFunctionParameters bad = f;
  // Each case starts from a fresh copy of the valid bundle, so the fault planted here is the sole
  // reason for the result.
  bad.id = ZYN_PARAMETER_ID_EVENT_SOURCE;
  EXPECT_EQ(m_device->ValidateFunctionParameters(bad), -9);
  EXPECT_EQ(m_device->SetFunctionParameters(bad), -9);
  bad = f;
  // With the id intact and the magic wrong the code is -1, which tells this fault apart from the
  // wrong id.
  bad.magic = 7;
  EXPECT_EQ(m_device->ValidateFunctionParameters(bad), -1);
  EXPECT_TRUE(DeviceLogged("Invalid magic bytes in function parameters '0x0000000000000007'."));
  bad = f;
  bad.pulse_generator[3].length = -5;
  bad.daisy_chain.magic = 0;
  // Cleared so that the daisy chain message must come from the validation that follows.
  ForgetDeviceLog();
  EXPECT_EQ(m_device->ValidateFunctionParameters(bad), -1);
  EXPECT_TRUE(DeviceLogged("daisy chain")) << "every member is validated and logs\n" << ErrorLines();
}

TEST_F(EventSourcesTest, PortEventSourceRefusesAWrongMagicAnUnknownPortAndAnExternalClock) {
  // The two products word the clock refusal differently, so each row carries its own text. The
  // ZYN47 port message is cut before the list of supported values, which leaves that list
  // unchecked for this product.
  const struct {
    Product product;
    const char* unknown;
    const char* external_clock;
  } cases[] = {
      {Product::kZyn43, "Invalid event source port id '40', supported values are '11', '12' and '38'.",
       "Reference clock synchronization cannot be used together with an external clock generator."},
      {Product::kZyn47, "Invalid event source port id '40'",
       "Reference clock synchronization can not be used together with external clock."},
  };
  for (const auto& c : cases) {
    // A new device per row also drops the external clock that the previous row set at its end.
    Ready(c.product);
    ZYNEventSourcePortParameters p;
    ASSERT_EQ(m_device->InitializeEventSourcePortParameters(ZYN_PARAMETER_ID_EVENT_SOURCE_TRIG, p), 272)
        << Name(c.product) << ErrorLines();
    ZYNEventSourcePortParameters bad = p;
    bad.magic = 7;
    EXPECT_EQ(m_device->ValidateEventSourcePortParameters(ZYN_PARAMETER_ID_EVENT_SOURCE_TRIG, bad), -1);
    EXPECT_TRUE(DeviceLogged("Invalid magic bytes in port event source parameters '0x0000000000000007'."))
        << Name(c.product);
    // Both entry points must refuse the id with the same message. Initialise gets bad as its
    // output, which keeps p valid for the clock case further down.
    for (bool validate : {false, true}) {
      ForgetDeviceLog();
      const int rc = validate ? m_device->ValidateEventSourcePortParameters(ZYN_PARAMETER_ID_CLOCK_SYSTEM, p)
                              : m_device->InitializeEventSourcePortParameters(ZYN_PARAMETER_ID_CLOCK_SYSTEM, bad);
      EXPECT_EQ(rc, -1) << Name(c.product) << validate;
      EXPECT_TRUE(DeviceLogged(c.unknown)) << Name(c.product) << validate << ErrorLines();
    }
    // Differs from the accepted defaults in this one flag.
    ZYNEventSourcePortParameters synchronised = p;
    synchronised.pin[0].reference_clock_synchronization_enabled = 1;
    UseExternalClock();
    EXPECT_EQ(m_device->ValidateEventSourcePortParameters(ZYN_PARAMETER_ID_EVENT_SOURCE_TRIG, synchronised), -1);
    EXPECT_TRUE(DeviceLogged(c.external_clock)) << Name(c.product) << ErrorLines();
  }
}

TEST_F(EventSourcesTest, EventSourceBundleKeepsThePortsTheProductLacksEmpty) {
  for (Product product : {Product::kZyn43, Product::kZyn47}) {
    Ready(product);
    ZYNEventSourceParameters e;
    ASSERT_EQ(m_device->InitializeEventSourceParameters(e), 3656) << Name(product) << ErrorLines();
    // Entries absent on both products. ZYN43 also lacks 8 and 9, which leaves it 0, 1 and 7 of the
    // twelve, as many as the three port ids its refusal message lists.
    std::vector<int> empty = {2, 3, 4, 5, 6, 10, 11};
    if (product == Product::kZyn43) {
      empty.push_back(8);
      empty.push_back(9);
    }
    for (int entry : empty) {
      EXPECT_EQ(e.port[entry].id, 0) << Name(product) << " " << entry;
      EXPECT_EQ(e.port[entry].magic, 0u) << Name(product) << " " << entry;
    }
    EXPECT_EQ(e.port[ZYN_PORT_TRIG].id, ZYN_PARAMETER_ID_EVENT_SOURCE_TRIG);
    EXPECT_EQ(e.port[ZYN_PORT_TRIG].pin[0].threshold, 0.5);
    EXPECT_EQ(e.port[ZYN_PORT_TRIG].pin[0].reference_clock_synchronization_edge, ZYN_EDGE_BOTH);
    EXPECT_EQ(e.software.reference_clock_synchronization_edge, ZYN_EDGE_BOTH);
    EXPECT_EQ(e.level.channel[0].arm_hysteresis, 100);
  }
  Ready(Product::kZyn47);
  ZYNEventSourcePortParameters pxie;
  ASSERT_EQ(m_device->InitializeEventSourcePortParameters(ZYN_PARAMETER_ID_EVENT_SOURCE_PXIE, pxie), 272);
  EXPECT_EQ(pxie.pin[3].reference_clock_synchronization_edge, ZYN_EDGE_BOTH);
  EXPECT_EQ(pxie.pin[0].reference_clock_synchronization_edge, ZYN_EDGE_BOTH); // the board has the feature
  // Pin 2 starts on the falling edge while pins 0 and 3 start on both, so the default belongs to
  // the pin and not to the port.
  EXPECT_EQ(pxie.pin[2].reference_clock_synchronization_edge, ZYN_EDGE_FALLING);
}

TEST_F(EventSourcesTest, PortEventSourcesRefuseWhatTheProductCannotDo) {
  Ready(Product::kZyn43);
  ZYNEventSourcePortParameters p;
  for (ZYNParameterId id : {ZYN_PARAMETER_ID_EVENT_SOURCE_GPIOB, ZYN_PARAMETER_ID_EVENT_SOURCE_PXIE}) {
    // Both ids expect the same text, so the log is emptied before each.
    ForgetDeviceLog();
    EXPECT_EQ(m_device->InitializeEventSourcePortParameters(id, p), -1);
    EXPECT_TRUE(DeviceLogged("supported values are '11', '12' and '38'.")) << id;
  }

  // The TRIG threshold: [0, 2.5] V of the DAC behind the 21/25 divider.
  ASSERT_EQ(m_device->InitializeEventSourcePortParameters(ZYN_PARAMETER_ID_EVENT_SOURCE_TRIG, p), 272);
  // The DAC sees the threshold times 21/25, so the limit is 2.5 * 25 / 21 = 2.97619 V. 2.976 gives
  // 2.49984 V and passes, 2.98 gives 2.5032 V and fails. The message rounds the limit to 2.98, the
  // very value it refuses. NaN compares false with both limits, so a check that merely looks for
  // values outside them would let it through.
  const struct {
    double threshold;
    int result;
  } thresholds[] = {
      {0.0, 272},
      {2.976, 272},
      {2.98, -1},
      {-0.01, -1},
      {std::numeric_limits<double>::quiet_NaN(), -1},
      {std::numeric_limits<double>::infinity(), -1},
  };
  for (const auto& t : thresholds) {
    p.pin[0].threshold = t.threshold;
    EXPECT_EQ(m_device->ValidateEventSourcePortParameters(ZYN_PARAMETER_ID_EVENT_SOURCE_TRIG, p), t.result)
        << t.threshold;
  }
  EXPECT_TRUE(DeviceLogged("Threshold '2.98' is out of range for the port event source 'TRIG', supported range is "
                           "[0.00, 2.98] V."));
  // A refused threshold never reaches the DAC.
  m_board->board().ClearWriteLog();
  // p still holds infinity, the last threshold of the table. Reordering the table so that it ends
  // on an accepted value would break this check.
  EXPECT_EQ(m_device->SetEventSourcePortParameters(ZYN_PARAMETER_ID_EVENT_SOURCE_TRIG, p), -1);
  EXPECT_TRUE(m_board->board().WriteLog().empty());

  // Reference-clock synchronisation is refused with an external clock generator.
  p.pin[0].threshold = 1.0;
  p.pin[0].reference_clock_synchronization_enabled = 1;
  // Accepted before the clock is switched and refused after it with the same p, so the clock is
  // what decides.
  EXPECT_EQ(m_device->ValidateEventSourcePortParameters(ZYN_PARAMETER_ID_EVENT_SOURCE_TRIG, p), 272) << ErrorLines();
  UseExternalClock();
  EXPECT_EQ(m_device->ValidateEventSourcePortParameters(ZYN_PARAMETER_ID_EVENT_SOURCE_TRIG, p), -1);
  ZYNEventSourceSoftwareParameters software;
  ASSERT_EQ(m_device->InitializeEventSourceSoftwareParameters(software), 24);
  // The external clock is still set here. It does not disturb the software source until
  // synchronisation is enabled.
  EXPECT_EQ(m_device->ValidateEventSourceSoftwareParameters(software), 24);
  software.reference_clock_synchronization_enabled = 1;
  EXPECT_EQ(m_device->ValidateEventSourceSoftwareParameters(software), -1);
  EXPECT_TRUE(
      DeviceLogged("Reference clock synchronization can not be used together with an external clock generator."));

  // Arrays ignore the entries of ports the product lacks and report a listed one's fault.
  ZYNEventSourcePortParameters ports[12];
  // Twelve entries of 272 each make 3264.
  ASSERT_EQ(m_device->InitializeEventSourcePortParameters(ports), 3264);
  // PXIE is a port ZYN43 lacks, so even a wrong magic there goes unnoticed. The SYNC fault below
  // fails the whole array.
  ports[ZYN_PORT_PXIE].magic = 3;
  EXPECT_EQ(m_device->ValidateEventSourcePortParameters(ports), 3264);
  ports[ZYN_PORT_SYNC].pin[0].threshold = 5.0;
  EXPECT_EQ(m_device->ValidateEventSourcePortParameters(ports), -1);
}

TEST_F(EventSourcesTest, SoftwareSourceSynchronisationRoundTrips) {
  Ready(Product::kZyn47);
  ZYNEventSourceSoftwareParameters p;
  ASSERT_EQ(m_device->InitializeEventSourceSoftwareParameters(p), 24);
  p.reference_clock_synchronization_enabled = 1;
  // The default edge is both, so reading back a rising edge proves that the value was written and
  // not just initialised again.
  p.reference_clock_synchronization_edge = ZYN_EDGE_RISING;
  ASSERT_EQ(m_device->SetEventSourceSoftwareParameters(p), 24) << ErrorLines();
  ZYNEventSourceSoftwareParameters back;
  ASSERT_EQ(m_device->GetEventSourceSoftwareParameters(back), 24) << ErrorLines();
  EXPECT_EQ(back.reference_clock_synchronization_enabled, 1);
  EXPECT_EQ(back.reference_clock_synchronization_edge, ZYN_EDGE_RISING);
  p.id = ZYN_PARAMETER_ID_EVENT_SOURCE_MATRIX;
  EXPECT_EQ(m_device->SetEventSourceSoftwareParameters(p), -9);
}

// The same 1.0 V threshold needs 1.036 V at the DAC with a high impedance input and 0.84 V with 50
// ohm. The way back must use the same gain, or the threshold read would differ from the one set.
TEST_F(EventSourcesTest, Zyn47ThresholdGainFollowsTheTermination) {
  Ready(Product::kZyn47);
  auto& device = static_cast<ZYN47&>(*m_device);
  ZYNPortParameters trig;
  ASSERT_EQ(m_device->InitializePortParameters(ZYN_PARAMETER_ID_PORT_TRIG, trig), 400);
  const struct {
    ZYNImpedance impedance;
    double dac_volts;
  } cases[] = {{ZYN_IMPEDANCE_HIGH, 1.036}, {ZYN_IMPEDANCE_50_OHM, 0.84}};
  for (const auto& c : cases) {
    trig.pin[0].input_impedance = c.impedance;
    // The impedance is not an argument of the transfer functions. They take it from the port
    // parameters set on the device, so this set has to succeed first.
    ASSERT_EQ(m_device->SetPortParameters(trig), 400) << ErrorLines();
    double dac = 0, back = 0;
    ASSERT_EQ(device.TransferToDac(ZYN47::DAC_TRIG, 1.0, dac), 0);
    EXPECT_NEAR(dac, c.dac_volts, 1e-12) << c.impedance;
    ASSERT_EQ(device.TransferFromDac(ZYN47::DAC_TRIG, dac, back), 0);
    EXPECT_NEAR(back, 1.0, 1e-12);
  }
  double gain = 0;
  // An output without a transfer function is reported as an internal error, -9, rather than given
  // some default gain.
  EXPECT_EQ(device.GetDacGain(3, gain), -9);
  EXPECT_TRUE(DeviceLogged("No transfer function for DAC output '3' (internal error)."));
}

TEST_F(EventSourcesTest, LevelSetIsRefusedWhileAcquiring) {
  Ready(Product::kZyn43);
  ZYNEventSourceLevelParameters level;
  ASSERT_EQ(m_device->InitializeEventSourceLevelParameters(level), 144) << ErrorLines();
  // The same parameters are refused while the flag is up and accepted once it is down, so the
  // running acquisition is the sole cause of the -4.
  SetAcquiring(true);
  EXPECT_EQ(m_device->SetEventSourceLevelParameters(level), -4);
  EXPECT_TRUE(DeviceLogged("Event source level parameters can not be changed while data acquisition is running."));
  SetAcquiring(false);
  EXPECT_EQ(m_device->SetEventSourceLevelParameters(level), 144) << ErrorLines();
}

} // namespace
