// Port sets of ZYN43 and ZYN47: the layouts, their defaults, the refusals
// with their messages, and the bits the board I/O IP receives.
#include "Gen4DeviceTest.h"
#include "ZYNConstants.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace zyntest;

namespace {

// Each test brings up its own simulated board and then works on the device directly. A set that is
// accepted answers 400 and a refused one -1; the array form answers 4800 for its 12 entries.
class PortsTest : public Gen4DeviceTest {
protected:
  // A device whose IPs are enumerated and whose layout is built.
  void Ready(const Gen4BoardProfile& profile) {
    // The order matters: the layout asks the trigger control for the number of GPIOA pins, so that
    // core has to be enumerated first. A failed ASSERT leaves only this helper, not the test that
    // called it.
    Build(profile);
    ASSERT_EQ(m_device->EnumerateIps(), 0);
    ASSERT_EQ(TriggerControl().EnumerateCore(), 0);
    ASSERT_EQ(m_device->InitializePortLayout(), 0) << ErrorLines();
  }
  void Ready(Product p) { Ready(ProfileOf(p)); }
  ZYNPortParameters Defaults(ZYNParameterId id) {
    ZYNPortParameters p;
    EXPECT_EQ(m_device->InitializePortParameters(id, p), 400) << ErrorLines();
    return p;
  }
  // Reads the simulated register itself, past the device, so a test sees what really arrived on
  // the board and not what the device remembers.
  uint32_t IoRegister(unsigned offset) { return m_board->board().Peek(m_board->profile().top_level_io_base + offset); }
};

TEST_F(PortsTest, LayoutsListThePortsOfEachProductInOrder) {
  Ready(Product::kZyn43);
  std::vector<int> ports;
  for (const auto& port : m_device->PortLayout().ports)
    ports.push_back(port.port);
  // The vectors compare element by element, so the order counts as well as the content.
  EXPECT_EQ(ports, (std::vector<int>{0, 1, 4, 7, 8, 11}));
  EXPECT_EQ(m_device->PortLayout().GetPort(ZYN_PORT_GPIOB).pins.size(), 8u);

  Ready(Product::kZyn47);
  // The loop below appends, so the ports of the ZYN43 have to go first.
  ports.clear();
  std::vector<int> pxie;
  for (const auto& port : m_device->PortLayout().ports)
    ports.push_back(port.port);
  for (const auto& pin : m_device->PortLayout().GetPort(ZYN_PORT_PXIE).pins)
    pxie.push_back(pin.number);
  // The ZYN47 has the ports of the ZYN43 plus PXIE, number 9, which is appended after 11 and not
  // sorted in.
  EXPECT_EQ(ports, (std::vector<int>{0, 1, 4, 7, 8, 11, 9}));
  // Pins are listed in layout order, STARB (3) before TRIG0 (0), so a position in this list is not
  // a pin number.
  EXPECT_EQ(pxie, (std::vector<int>{3, 0, 1, 4}));
  EXPECT_EQ(m_device->PortLayout().GetPort(ZYN_PORT_GPIOA).pins.size(), 12u);

  // The defaults come from the layout.
  const ZYNPortParameters gpiob = Defaults(ZYN_PARAMETER_ID_PORT_GPIOB);
  EXPECT_EQ(gpiob.pin[0].input_impedance, ZYN_IMPEDANCE_100_OHM);
  EXPECT_EQ(gpiob.pin[5].direction, ZYN_DIRECTION_OUT);
  EXPECT_EQ(gpiob.magic, zyn::kParameterMagic);
  const ZYNPortParameters gpioa = Defaults(ZYN_PARAMETER_ID_PORT_GPIOA);
  EXPECT_EQ(gpioa.pin[11].input_impedance, ZYN_IMPEDANCE_HIGH);
}

TEST_F(PortsTest, AFailingGpioACountLeavesAPinlessGpioAAndNoLaterPorts) {
  Gen4BoardProfile profile = profiles::Zyn47Board();
  profile.trigger_sizes = 0xFFu << 24; // more pins than a port holds
  // The steps of Ready are repeated by hand, because Ready asserts that the layout succeeds and
  // here it must fail.
  Build(profile);
  ASSERT_EQ(m_device->EnumerateIps(), 0);
  ASSERT_EQ(TriggerControl().EnumerateCore(), 0);
  EXPECT_NE(m_device->InitializePortLayout(), 0);
  const auto& layout = m_device->PortLayout();
  // GPIOA is fourth in the order, after 0, 1 and 4, and is already in the list when its pin count
  // fails. It stays there without pins, and 8, 11 and 9 are not added.
  ASSERT_EQ(layout.ports.size(), 4u);
  EXPECT_TRUE(layout.GetPort(ZYN_PORT_GPIOA).pins.empty());
  EXPECT_FALSE(layout.HasPort(ZYN_PORT_PXIE));
  EXPECT_TRUE(DeviceLogged("m_ip_trigger_control.GetNofGpioAPins(nof_pins) failed with code"));
}

TEST_F(PortsTest, PortsOutsideTheLayoutAreRefusedByEveryVerb) {
  for (Product product : {Product::kZyn43, Product::kZyn47}) {
    Ready(product);
    ZYNPortParameters p;
    EXPECT_EQ(m_device->InitializePortParameters(ZYN_PARAMETER_ID_PORT_MTCA, p), -1);
    // The identifier is filled in even though the call is refused.
    EXPECT_EQ(p.id, ZYN_PARAMETER_ID_PORT_MTCA);
    EXPECT_EQ(m_device->GetPortParameters(ZYN_PARAMETER_ID_PORT_MTCA, p), -1);
    // Starting from a good TRIG set leaves the identifier as the only thing wrong, so the refusal
    // cannot come from the magic or a pin.
    p = Defaults(ZYN_PARAMETER_ID_PORT_TRIG);
    p.id = ZYN_PARAMETER_ID_PORT_MTCA;
    EXPECT_EQ(m_device->ValidatePortParameters(p), -1);
    EXPECT_EQ(m_device->SetPortParameters(p), -1);
    EXPECT_TRUE(DeviceLogged("Invalid port parameter id 'ZYN_PARAMETER_ID_PORT_MTCA'.")) << Name(product);
    // The magic is judged before the identifier.
    p.magic = 0x1234;
    // The identifier message logged above would otherwise still be there and fail the last check
    // of the loop.
    ForgetDeviceLog();
    EXPECT_EQ(m_device->ValidatePortParameters(p), -1);
    EXPECT_TRUE(DeviceLogged("Invalid magic bytes in port parameters '0x0000000000001234'.")) << ErrorLines();
    EXPECT_FALSE(DeviceLogged("Invalid port parameter id"));
  }
  // PXIE is a port the ZYN47 has, so this refusal depends on the layout of the product and not on
  // the identifier being unknown.
  Ready(Product::kZyn43);
  ZYNPortParameters p;
  EXPECT_EQ(m_device->InitializePortParameters(ZYN_PARAMETER_ID_PORT_PXIE, p), -1);
}

// One change to the default set of a port, and what validation must answer to it.
struct ValidationCase {
  const char* name;
  Product product;
  ZYNParameterId id;
  std::function<void(ZYNPortParameters&)> change;
  int result;
  const char* message; // null: no message expected
};

TEST_F(PortsTest, ValidationRefusesWhatThePinsCannotDoWithItsMessage) {
  // GPIOA of the ZYN47 works in pairs, 0 with 1 and 6 with 7, so changing one pin of a pair is
  // enough to be refused. Some messages are given only in part.
  const ValidationCase cases[] = {
      {"ZYN43 TRIG input at 100 ohm", Product::kZyn43, ZYN_PARAMETER_ID_PORT_TRIG,
       [](ZYNPortParameters& p) { p.pin[0].input_impedance = ZYN_IMPEDANCE_100_OHM; }, -1,
       "Invalid input impedance 'ZYN_IMPEDANCE_100_OHM' for port TRIG."},
      {"ZYN43 TRIG direction out of range", Product::kZyn43, ZYN_PARAMETER_ID_PORT_TRIG,
       [](ZYNPortParameters& p) { p.pin[0].direction = ZYNDirection(7); }, -1, "for port TRIG."},
      {"ZYN43 TRIG high-impedance input", Product::kZyn43, ZYN_PARAMETER_ID_PORT_TRIG,
       [](ZYNPortParameters& p) { p.pin[0].input_impedance = ZYN_IMPEDANCE_HIGH; }, 400, nullptr},
      {"ZYN43 GPIOB input off its default impedance", Product::kZyn43, ZYN_PARAMETER_ID_PORT_GPIOB,
       [](ZYNPortParameters& p) { p.pin[3].input_impedance = ZYN_IMPEDANCE_HIGH; }, -1,
       "Invalid input impedance 'ZYN_IMPEDANCE_HIGH' for port GPIOB."},
      {"ZYN43 GPIOB output of any impedance", Product::kZyn43, ZYN_PARAMETER_ID_PORT_GPIOB,
       [](ZYNPortParameters& p) {
         // The same impedance is refused in the case before, where pin 3 is an input. Turned into
         // an output it passes, as the input impedance is then not judged.
         p.pin[3].input_impedance = ZYN_IMPEDANCE_HIGH;
         p.pin[3].direction = ZYN_DIRECTION_OUT;
       },
       400, nullptr},
      {"ZYN43 GPIOB pin with a function it lacks", Product::kZyn43, ZYN_PARAMETER_ID_PORT_GPIOB,
       [](ZYNPortParameters& p) {
         // An output on this port is accepted, as the case above shows, so the refusal here comes
         // from the function.
         p.pin[1].direction = ZYN_DIRECTION_OUT;
         p.pin[1].function = ZYN_FUNCTION_PULSE_GENERATOR0;
       },
       -1, nullptr},
      {"ZYN43 CLK with a function", Product::kZyn43, ZYN_PARAMETER_ID_PORT_CLK,
       [](ZYNPortParameters& p) { p.pin[0].function = ZYN_FUNCTION_GPIO; }, -1,
       "Invalid function 'ZYN_FUNCTION_GPIO' for port CLK. Selecting a function is not supported for the CLK port, "
       "expected value '0' (ZYN_FUNCTION_INVALID)."},
      {"ZYN43 CLK at 100 ohm", Product::kZyn43, ZYN_PARAMETER_ID_PORT_CLK,
       [](ZYNPortParameters& p) { p.pin[0].input_impedance = ZYN_IMPEDANCE_100_OHM; }, -1,
       "Invalid termination 'ZYN_IMPEDANCE_100_OHM' for port CLK."},
      {"ZYN47 GPIOA user logic on one pin of a pair", Product::kZyn47, ZYN_PARAMETER_ID_PORT_GPIOA,
       [](ZYNPortParameters& p) { p.pin[6].function = ZYN_FUNCTION_USER_LOGIC; }, -1,
       "User logic access for GPIOA can only be set in pairs. Invalid function combination for pin 6 and 7."},
      {"ZYN47 GPIOA pair of two directions", Product::kZyn47, ZYN_PARAMETER_ID_PORT_GPIOA,
       [](ZYNPortParameters& p) { p.pin[0].direction = ZYN_DIRECTION_OUT; }, -1,
       "GPIOA pin 0 and 1 must have the same direction."},
      {"ZYN47 GPIOA input at 50 ohm", Product::kZyn47, ZYN_PARAMETER_ID_PORT_GPIOA,
       [](ZYNPortParameters& p) { p.pin[4].input_impedance = ZYN_IMPEDANCE_50_OHM; }, -1,
       "Invalid input impedance 'ZYN_IMPEDANCE_50_OHM' for port GPIOA, pin 4."},
      {"ZYN47 GPIOB input pin driven", Product::kZyn47, ZYN_PARAMETER_ID_PORT_GPIOB,
       [](ZYNPortParameters& p) { p.pin[0].direction = ZYN_DIRECTION_OUT; }, -1,
       "Invalid direction 'ZYN_DIRECTION_OUT' for port GPIOB, pin 0."},
      {"ZYN47 GPIOC inverted", Product::kZyn47, ZYN_PARAMETER_ID_PORT_GPIOC,
       [](ZYNPortParameters& p) { p.pin[0].invert_output = 1; }, -1,
       "Output can not be inverted for for port GPIOC. Set invert_output to 0."},
      {"ZYN47 GPIOC as an input", Product::kZyn47, ZYN_PARAMETER_ID_PORT_GPIOC,
       [](ZYNPortParameters& p) { p.pin[0].direction = ZYN_DIRECTION_IN; }, -1,
       "Invalid direction 'ZYN_DIRECTION_IN' for port GPIOC."},
      {"ZYN47 PXIE STARB at high impedance", Product::kZyn47, ZYN_PARAMETER_ID_PORT_PXIE,
       [](ZYNPortParameters& p) { p.pin[3].input_impedance = ZYN_IMPEDANCE_HIGH; }, -1,
       "Invalid input impedance 'ZYN_IMPEDANCE_HIGH' for port PXIE, pin 'ZYN_PIN_PXIE_STARB' (3)."},
      {"ZYN47 PXIE TRIG0 driven on IP 1.2", Product::kZyn47, ZYN_PARAMETER_ID_PORT_PXIE,
       [](ZYNPortParameters& p) { p.pin[0].direction = ZYN_DIRECTION_OUT; }, 400, nullptr},
      {"ZYN47 CLK with a function", Product::kZyn47, ZYN_PARAMETER_ID_PORT_CLK,
       [](ZYNPortParameters& p) { p.pin[0].function = ZYN_FUNCTION_GPIO; }, -1,
       "Invalid function ZYN_FUNCTION_GPIO (3) for port ZYN_PORT_CLK (4), pin 0. Must be set to ZYN_FUNCTION_INVALID."},
  };
  for (const auto& c : cases) {
    // Each case gets a freshly built device, so no setting of an earlier case carries over.
    Ready(c.product);
    ZYNPortParameters p = Defaults(c.id);
    // The unchanged defaults must pass first; only then can a refusal below be put down to the
    // change.
    EXPECT_EQ(m_device->ValidatePortParameters(p), 400) << c.name << ": the defaults pass\n" << ErrorLines();
    c.change(p);
    ForgetDeviceLog();
    EXPECT_EQ(m_device->ValidatePortParameters(p), c.result) << c.name << "\n" << ErrorLines();
    if (c.message) {
      EXPECT_TRUE(DeviceLogged(c.message)) << c.name << "\n" << ErrorLines();
    }
    // Set validates first: a refused set writes nothing to the board I/O IP.
    if (c.result != 400) {
      // Bringing the device up has written to the board already; those writes must not count
      // against the refused set.
      m_board->board().ClearWriteLog();
      EXPECT_EQ(m_device->SetPortParameters(p), c.result) << c.name;
      // The first member of an entry is the address. Only the window from 0x80000 up to, but not
      // including, 0x84000 is judged; writes elsewhere do not fail the case.
      for (const auto& w : m_board->board().WriteLog())
        EXPECT_FALSE(w.first >= 0x80000 && w.first < 0x84000) << c.name;
    }
  }
}

TEST_F(PortsTest, SetWritesTheBoardIoBitsAndGetReadsThemBack) {
  Ready(Product::kZyn43);
  ZYNPortParameters p = Defaults(ZYN_PARAMETER_ID_PORT_TRIG);
  p.pin[0].direction = ZYN_DIRECTION_OUT;
  ASSERT_EQ(m_device->SetPortParameters(p), 400) << ErrorLines();
  // An output at the default 50 ohm gives 3 in the low three bits: bits 0 and 1 set, bit 2 clear.
  // The high-impedance input set further down clears all three.
  EXPECT_EQ(IoRegister(172) & 7u, 3u);
  ZYNPortParameters back;
  ASSERT_EQ(m_device->GetPortParameters(ZYN_PARAMETER_ID_PORT_TRIG, back), 400) << ErrorLines();
  EXPECT_EQ(back.pin[0].direction, ZYN_DIRECTION_OUT);
  // The test never set 50 ohm; it comes from the defaults and has to survive the way through the
  // register.
  EXPECT_EQ(back.pin[0].input_impedance, ZYN_IMPEDANCE_50_OHM);
  p.pin[0].direction = ZYN_DIRECTION_IN;
  p.pin[0].input_impedance = ZYN_IMPEDANCE_HIGH;
  ASSERT_EQ(m_device->SetPortParameters(p), 400);
  EXPECT_EQ(IoRegister(172) & 7u, 0u);
  ASSERT_EQ(m_device->GetPortParameters(ZYN_PARAMETER_ID_PORT_TRIG, back), 400);
  EXPECT_EQ(back.pin[0].input_impedance, ZYN_IMPEDANCE_HIGH);

  // GPIOB: an output bit per pin, a user-logic bit eight above.
  p = Defaults(ZYN_PARAMETER_ID_PORT_GPIOB);
  p.pin[2].direction = ZYN_DIRECTION_OUT;
  p.pin[5].function = ZYN_FUNCTION_USER_LOGIC;
  ASSERT_EQ(m_device->SetPortParameters(p), 400) << ErrorLines();
  // Pin 2 as an output is bit 2, and user logic on pin 5 is bit 5 + 8 = 13, together 0x2004.
  // Comparing all 16 bits also shows that no other pin was made an output or given user logic.
  EXPECT_EQ(IoRegister(180) & 0xFFFFu, (1u << 2) | (1u << 13));
  ASSERT_EQ(m_device->GetPortParameters(ZYN_PARAMETER_ID_PORT_GPIOB, back), 400) << ErrorLines();
  EXPECT_EQ(back.pin[2].direction, ZYN_DIRECTION_OUT);
  EXPECT_EQ(back.pin[5].function, ZYN_FUNCTION_USER_LOGIC);

  // The ZYN47 keeps its port bits in other registers, at offsets 80 and 84, so the offsets used
  // above do not apply from here on.
  Ready(Product::kZyn47);
  p = Defaults(ZYN_PARAMETER_ID_PORT_TRIG);
  p.pin[0].function = ZYN_FUNCTION_USER_LOGIC;
  ASSERT_EQ(m_device->SetPortParameters(p), 400) << ErrorLines();
  // User logic on TRIG needs two bits, 5 and 18, together 0x40020. The mask leaves the other bits
  // of the register unjudged.
  EXPECT_EQ(IoRegister(80) & ((1u << 5) | (1u << 18)), (1u << 5) | (1u << 18));
  p = Defaults(ZYN_PARAMETER_ID_PORT_PXIE);
  p.pin[0].direction = ZYN_DIRECTION_OUT;
  ASSERT_EQ(m_device->SetPortParameters(p), 400) << ErrorLines();
  // Of bits 12 to 15 only bit 14 may be set, 0x4000, for driving pin 0 alone.
  EXPECT_EQ(IoRegister(84) & 0xF000u, 1u << 14);
  ASSERT_EQ(m_device->GetPortParameters(ZYN_PARAMETER_ID_PORT_PXIE, back), 400) << ErrorLines();
  EXPECT_EQ(back.pin[0].direction, ZYN_DIRECTION_OUT);
  p = Defaults(ZYN_PARAMETER_ID_PORT_GPIOC);
  p.pin[0].value = 1;
  ASSERT_EQ(m_device->SetPortParameters(p), 400) << ErrorLines();
  // The GPIOC value is bit 0 of the same register that holds the PXIE bits, hence the narrow mask.
  EXPECT_EQ(IoRegister(84) & 1u, 1u);
}

TEST_F(PortsTest, PxieOutputsNeedTheNewerBoardIo) {
  Gen4BoardProfile profile = profiles::Zyn47Board();
  // Module 9 is the board I/O IP. The major version is in the upper 16 bits and the minor in the
  // lower, so 1 << 16 | 1 is 1.1, one step below what is required. The rows are changed by
  // reference and before Ready, which builds the board from them.
  for (auto& row : profile.ips)
    if (row.module_id == 9)
      row.version = 1 << 16 | 1;
  Ready(profile);
  ZYNPortParameters p = Defaults(ZYN_PARAMETER_ID_PORT_PXIE);
  p.pin[0].direction = ZYN_DIRECTION_OUT;
  EXPECT_EQ(m_device->ValidatePortParameters(p), -1);
  // The text between the two checked parts is left open, so the test does not depend on how the IP
  // is named there.
  EXPECT_TRUE(DeviceLogged("Unsupported direction 'ZYN_DIRECTION_OUT' for port PXIE, pin 'ZYN_PIN_PXIE_TRIG0' (0). "
                           "Requires "))
      << ErrorLines();
  EXPECT_TRUE(DeviceLogged(" v1.2 or later."));
}

TEST_F(PortsTest, ArraysCoverTheLayoutPortsAndLeaveTheOthersZero) {
  for (Product product : {Product::kZyn43, Product::kZyn47}) {
    Ready(product);
    // Indexed by port number, and left uninitialised: the entries found zero below were cleared by
    // the call itself.
    ZYNPortParameters ports[12];
    ASSERT_EQ(m_device->InitializePortParameters(ports), 4800) << ErrorLines();
    // Both pins of the pair are turned, since the ZYN47 refuses pins 0 and 1 with different
    // directions.
    ports[ZYN_PORT_GPIOA].pin[0].direction = ZYN_DIRECTION_OUT;
    ports[ZYN_PORT_GPIOA].pin[1].direction = ZYN_DIRECTION_OUT;
    EXPECT_EQ(m_device->ValidatePortParameters(ports), 4800) << Name(product) << ErrorLines();
    ZYNPortParameters back[12];
    // A pattern other than zero, so that entries found zero afterwards show that the read cleared
    // them.
    std::memset(back, 0x5A, sizeof back);
    // The ZYN43's CLK port is switched by the GPIO expander that the
    // product set-up starts; on the bare board only ZYN47 runs the whole way.
    if (product == Product::kZyn47) {
      ASSERT_EQ(m_device->SetPortParameters(ports), 4800) << Name(product) << ErrorLines();
      ASSERT_EQ(m_device->GetPortParameters(back), 4800) << Name(product) << ErrorLines();
      EXPECT_EQ(back[ZYN_PORT_GPIOA].pin[0].direction, ZYN_DIRECTION_OUT) << Name(product);
    } else {
      // Nothing was read back for the ZYN43, so the array is zeroed to let the loop below serve
      // both products.
      std::memset(back, 0, sizeof back);
    }
    ZYNPortParameters zero;
    std::memset(&zero, 0, sizeof zero);
    // With the seven ports of the ZYN47 these five make up the 12 entries; the ZYN43 has six ports
    // and lacks PXIE too.
    std::vector<int> absent = {ZYN_PORT_SYNCO, ZYN_PORT_SYNCI, ZYN_PORT_CLKI, ZYN_PORT_CLKO, ZYN_PORT_MTCA};
    if (product == Product::kZyn43)
      absent.push_back(ZYN_PORT_PXIE);
    for (int port : absent) {
      EXPECT_EQ(std::memcmp(&ports[port], &zero, sizeof zero), 0) << Name(product) << " port " << port;
      EXPECT_EQ(std::memcmp(&back[port], &zero, sizeof zero), 0) << Name(product) << " port " << port;
    }
    // A bad entry of a layout port fails the array; one outside it is never looked at.
    ports[ZYN_PORT_MTCA].magic = 1;
    EXPECT_EQ(m_device->ValidatePortParameters(ports), 4800);
    // The bad MTCA entry is still in place and was accepted, so the -1 is due to TRIG. One bad
    // entry fails the whole array, with no partial size.
    ports[ZYN_PORT_TRIG].magic = 1;
    EXPECT_EQ(m_device->ValidatePortParameters(ports), -1);
  }
}

} // namespace
