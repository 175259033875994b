// A simulated ZYN43 or ZYN47 reached through the exported functions only:
// found and opened by the control unit, its port, event-source and function
// sets refused or applied, and a whole configuration applied in its order.
#include "Gen4DeviceTest.h"
#include "ZYNConstants.h"
#include "json/ParameterInterface.h"
#include "json/ZYNParametersJsonStructAdapter.h"

#include <cJSON.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace zyntest;

namespace {

// Each test first calls Find, after which the device is number 1 of the control unit. The exported
// functions return the size of the set in bytes on success and a negative value on failure, so the
// sizes in the expectations check both success and the layout of the structures.
class TopParameters : public Gen4ControlUnitTest {
protected:
  // Index of the first write into [base, base + 0x4000) in the log, or -1.
  static long FirstWrite(const std::vector<std::pair<uint32_t, uint32_t>>& log, uint32_t base) {
    // The log is in the order of the writes, so comparing two results tells which block was
    // written first. The caller has to rule out -1 before such a comparison, since it is less than
    // every index.
    for (size_t i = 0; i < log.size(); ++i)
      if (log[i].first >= base && log[i].first < base + 0x4000)
        return long(i);
    return -1;
  }
  // The set as the library's writer gives it, bounded by the board's constants.
  std::string TextOf(const ZYNParameters& top) {
    ZYNConstantParameters constant;
    // An EXPECT, since the fatal ASSERT macros can be used only in functions that return void.
    EXPECT_EQ(ZYN_GetParameters(m_cu, 1, ZYN_PARAMETER_ID_CONSTANT, &constant), int(sizeof constant));
    zyn::json::ZYNParametersJsonStructAdapter writer;
    // The writer takes its bounds from the constant set, so it has to be read from the device
    // before Generate is called.
    writer.Init(constant);
    cJSON* tree = writer.Generate(ZYN_PARAMETER_ID_TOP, &top);
    char* printed = cJSON_PrintUnformatted(tree);
    // Copies the text before the buffer is released. A failed print becomes an empty string, which
    // the caller tests for.
    const std::string text = printed != nullptr ? printed : "";
    cJSON_free(printed);
    cJSON_Delete(tree);
    return text;
  }
  // Returns the defaults of a set as its own structure. S has to be the type that belongs to the
  // identifier: a wrong one shows up as a size mismatch, but only after the library has written to
  // it.
  template <class S>
  S Initialized(ZYNParameterId id) {
    S s;
    EXPECT_EQ(ZYN_InitializeParameters(m_cu, 1, id, &s), int(sizeof s)) << id;
    return s;
  }
};

// Takes the defaults through initialise, validate, set and get, then checks that a damaged header
// of the outer set is refused even though all its members are still valid.
TEST_P(TopParameters, TheWholeConfigurationRoundTripsThroughTheExportedFunctions) {
  Find(ProfileOf(GetParam()));
  // Kept on the heap because each set takes about 31 KB.
  std::unique_ptr<ZYNParameters> top(new ZYNParameters), got(new ZYNParameters);
  ASSERT_EQ(ZYN_InitializeParameters(m_cu, 1, ZYN_PARAMETER_ID_TOP, top.get()), 31184);
  EXPECT_EQ(ZYN_ValidateParameters(m_cu, 1, top.get()), 31184);
  EXPECT_EQ(ZYN_SetParameters(m_cu, 1, top.get()), 31184);
  // Fills the target with a pattern, so that the zeros expected for the absent ports must have
  // been written by the library and cannot be left over.
  std::memset(got.get(), 0x5A, sizeof *got);
  ASSERT_EQ(ZYN_GetParameters(m_cu, 1, ZYN_PARAMETER_ID_TOP, got.get()), 31184);
  EXPECT_EQ(got->port[ZYN_PORT_TRIG].pin[0].direction, ZYN_DIRECTION_IN);
  EXPECT_NEAR(got->event_source.port[ZYN_PORT_TRIG].pin[0].threshold, 0.5, 1e-3) << "as the DAC resolves it";
  ZYNPortParameters zero;
  // Cleared with memset, not by an initialiser, because memcmp below also compares any padding
  // bytes.
  std::memset(&zero, 0, sizeof zero);
  std::vector<int> absent = {ZYN_PORT_SYNCO, ZYN_PORT_SYNCI, ZYN_PORT_CLKI, ZYN_PORT_CLKO, ZYN_PORT_MTCA};
  // PXIE is the one port in which the products differ here: it has to read as zeros on the ZYN43
  // and is not checked on the ZYN47.
  if (GetParam() == Product::kZyn43)
    absent.push_back(ZYN_PORT_PXIE);
  for (int port : absent)
    EXPECT_EQ(std::memcmp(&got->port[port], &zero, sizeof zero), 0) << "port " << port;

  // The frame of the set itself.
  top->magic = 0x1122;
  // The message prints the magic as 16 hexadecimal digits, so 0x1122 appears with leading zeros.
  EXPECT_EQ(ZYN_SetParameters(m_cu, 1, top.get()), -1);
  EXPECT_TRUE(Logged("Invalid magic bytes in top-level parameters '0x0000000000001122'."));
}

// One refusal: the defaults of the set with one change made to them. The change takes a void
// pointer because the cases work on different structures, and the message may be just a part of
// the logged line.
struct SetCase {
  const char* name;
  Product product; // both when kZyn43 and all_products
  bool all_products;
  ZYNParameterId id;
  std::function<void(void*)> change;
  int result;
  const char* message;
};

TEST_P(TopParameters, SetsAreRefusedWithTheirMessages) {
  // These two helpers wrap a typed change in the void pointer form of SetCase. The inner function
  // is captured by value because the parameter f is gone by the time the case runs.
  auto port = [](std::function<void(ZYNPortParameters&)> f) {
    return [f](void* p) { f(*static_cast<ZYNPortParameters*>(p)); };
  };
  auto event_port = [](std::function<void(ZYNEventSourcePortParameters&)> f) {
    return [f](void* p) { f(*static_cast<ZYNEventSourcePortParameters*>(p)); };
  };
  // Every ordered comparison with NaN is false, so a check that only asks whether the value is
  // below the minimum or above the maximum would let it pass. These cases make sure that it is
  // refused.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The defaults are valid, so each entry needs only the one field that breaks a rule. In the
  // GPIOA case just pin 6 goes to user logic while pin 7 keeps its default, which splits the pair.
  // In the ZYN43 TRIG case the message prints two decimals, so the refused value and the upper end
  // of the range look the same.
  const SetCase cases[] = {
      {"TRIG input at 100 ohm", Product::kZyn43, false, ZYN_PARAMETER_ID_PORT_TRIG,
       port([](ZYNPortParameters& p) { p.pin[0].input_impedance = ZYN_IMPEDANCE_100_OHM; }), -1,
       "Invalid input impedance 'ZYN_IMPEDANCE_100_OHM' for port TRIG."},
      {"GPIOA pair split by user logic", Product::kZyn47, false, ZYN_PARAMETER_ID_PORT_GPIOA,
       port([](ZYNPortParameters& p) { p.pin[6].function = ZYN_FUNCTION_USER_LOGIC; }), -1,
       "User logic access for GPIOA can only be set in pairs. Invalid function combination for pin 6 and 7."},
      {"GPIOC inverted", Product::kZyn47, false, ZYN_PARAMETER_ID_PORT_GPIOC,
       port([](ZYNPortParameters& p) { p.pin[0].invert_output = 1; }), -1,
       "Output can not be inverted for for port GPIOC."},
      {"port with a wrong magic", Product::kZyn43, true, ZYN_PARAMETER_ID_PORT_SYNC,
       port([](ZYNPortParameters& p) { p.magic = 5; }), -1,
       "Invalid magic bytes in port parameters '0x0000000000000005'."},
      {"ZYN43 TRIG threshold above the DAC", Product::kZyn43, false, ZYN_PARAMETER_ID_EVENT_SOURCE_TRIG,
       event_port([](ZYNEventSourcePortParameters& p) { p.pin[0].threshold = 2.98; }), -1,
       "Threshold '2.98' is out of range for the port event source 'TRIG', supported range is [0.00, 2.98] V."},
      {"ZYN43 SYNC threshold not a number", Product::kZyn43, false, ZYN_PARAMETER_ID_EVENT_SOURCE_SYNC,
       event_port([nan](ZYNEventSourcePortParameters& p) { p.pin[0].threshold = nan; }), -1,
       "is out of range for the port event source 'SYNC'"},
      {"ZYN47 TRIG threshold not a number", Product::kZyn47, false, ZYN_PARAMETER_ID_EVENT_SOURCE_TRIG,
       event_port([nan](ZYNEventSourcePortParameters& p) { p.pin[0].threshold = nan; }), -1,
       "is out of range for the port event source 'ZYN_PARAMETER_ID_EVENT_SOURCE_TRIG'"},
      {"ZYN47 SYNC threshold above the DAC", Product::kZyn47, false, ZYN_PARAMETER_ID_EVENT_SOURCE_SYNC,
       event_port([](ZYNEventSourcePortParameters& p) { p.pin[0].threshold = 100.0; }), -1,
       "is out of range for the port event source 'ZYN_PARAMETER_ID_EVENT_SOURCE_SYNC'"},
      {"event source bundle with a wrong magic", Product::kZyn43, true, ZYN_PARAMETER_ID_EVENT_SOURCE,
       [](void* p) { static_cast<ZYNEventSourceParameters*>(p)->magic = 0; }, -1,
       "Invalid magic bytes in event source parameters '0x0000000000000000'."},
      {"function bundle with a wrong magic", Product::kZyn43, true, ZYN_PARAMETER_ID_FUNCTION,
       [](void* p) { static_cast<ZYNFunctionParameters*>(p)->magic = 3; }, -1,
       "Invalid magic bytes in function parameters '0x0000000000000003'."},
  };
  Find(ProfileOf(GetParam()));
  for (const auto& c : cases) {
    if (!c.all_products && c.product != GetParam())
      continue;
    std::vector<unsigned char> set(ParameterInterface::SetSize(c.id));
    // Shows that the untouched defaults pass, so the refusal after the change can only come from
    // the change.
    ASSERT_EQ(ZYN_InitializeParameters(m_cu, 1, c.id, set.data()), int(set.size())) << c.name;
    EXPECT_EQ(ZYN_ValidateParameters(m_cu, 1, set.data()), int(set.size())) << c.name << ": the defaults pass";
    c.change(set.data());
    EXPECT_EQ(ZYN_ValidateParameters(m_cu, 1, set.data()), c.result) << c.name;
    // Set gets the same faulty data and has to refuse it by its own check, with the same result as
    // Validate.
    EXPECT_EQ(ZYN_SetParameters(m_cu, 1, set.data()), c.result) << c.name;
    if (c.message) {
      EXPECT_TRUE(Logged(c.message)) << c.name;
    }
  }
  // Identifiers the layout or the product does not have.
  ZYNPortParameters mtca;
  EXPECT_EQ(ZYN_InitializeParameters(m_cu, 1, ZYN_PARAMETER_ID_PORT_MTCA, &mtca), -1);
  EXPECT_TRUE(Logged("Invalid port parameter id 'ZYN_PARAMETER_ID_PORT_MTCA'."));
  ZYNPatternGeneratorParameters pattern;
  // The generators share their structure types, so the size alone does not tell which one was
  // initialised.
  EXPECT_EQ(ZYN_InitializeParameters(m_cu, 1, ZYN_PARAMETER_ID_PATTERN_GENERATOR1, &pattern), 784);
  ZYNPulseGeneratorParameters pulse;
  ASSERT_EQ(ZYN_InitializeParameters(m_cu, 1, ZYN_PARAMETER_ID_PULSE_GENERATOR2, &pulse), 32);
  // Validate and Set are given no identifier as an argument, so the one stored in the set is what
  // names the generator. Initialize has to fill in the one that was asked for.
  EXPECT_EQ(pulse.id, ZYN_PARAMETER_ID_PULSE_GENERATOR2);
  EXPECT_EQ(pulse.length, 1024);
}

// Reads the order in which the members are applied from the board's write log, then shows how
// Validate and Set differ when two members are faulty.
TEST_P(TopParameters, MembersReachTheBoardInTheirOrderAndTheFirstFailureStops) {
  Gen4BoardProfile profile = ProfileOf(GetParam());
  Find(profile);
  const uint32_t gain_offset = 0x78000, test_pattern = 0x74000, acquisition = 0x30000;
  // These two bases come from the profile because they depend on the board, while the three above
  // are the same for both products.
  const uint32_t board_io = profile.top_level_io_base, trigger = profile.trigger_control_base;
  std::unique_ptr<ZYNParameters> top(new ZYNParameters);
  ASSERT_EQ(ZYN_InitializeParameters(m_cu, 1, ZYN_PARAMETER_ID_TOP, top.get()), 31184);
  // Away from the defaults, so every member has something to write.
  top->port[ZYN_PORT_TRIG].pin[0].direction = ZYN_DIRECTION_OUT;
  // Removes the writes made while the device was opened, which would otherwise be found first.
  m_board->board().ClearWriteLog();
  ASSERT_EQ(ZYN_SetParameters(m_cu, 1, top.get()), 31184);
  auto log = m_board->board().WriteLog();
  const long sp = FirstWrite(log, gain_offset), ports = FirstWrite(log, board_io), events = FirstWrite(log, trigger),
             pattern = FirstWrite(log, test_pattern);
  // Together with the strict chain below this also proves that all four blocks were written, since
  // a missing one would be -1 and break the chain.
  EXPECT_GE(sp, 0);
  EXPECT_LT(sp, ports) << "signal processing, then the ports";
  EXPECT_LT(ports, events) << "the ports, then the event sources";
  EXPECT_LT(events, pattern) << "event sources and functions, then the test pattern";

  // A faulty port and a faulty readout: Validate looks at every member, Set
  // stops at the port and never reaches the readout or anything between.
  top->port[ZYN_PORT_SYNC].pin[0].direction = ZYNDirection(9);
  // A value used nowhere else in this test, so its text in the log can only come from the readout
  // check.
  top->readout.magic = 0x77;
  // Counts the messages in the whole device log. The log is not cleared between the two calls, so
  // the test compares the count before and after Set.
  auto readout_faults = [this] {
    const std::string text = DeviceLog();
    size_t n = 0;
    for (size_t at = text.find("'0x0000000000000077'"); at != std::string::npos;
         at = text.find("'0x0000000000000077'", at + 1))
      ++n;
    return n;
  };
  EXPECT_EQ(ZYN_ValidateParameters(m_cu, 1, top.get()), -1);
  const size_t validated = readout_faults();
  EXPECT_EQ(validated, 1u) << "the readout is validated after the failing port";
  // Cleared again so that the log holds only the writes of the failing Set.
  m_board->board().ClearWriteLog();
  EXPECT_EQ(ZYN_SetParameters(m_cu, 1, top.get()), -1);
  EXPECT_EQ(readout_faults(), validated) << "Set never reaches the readout";
  log = m_board->board().WriteLog();
  EXPECT_GE(FirstWrite(log, gain_offset), 0) << "the members before the port are applied";
  // The test pattern and the acquisition come after the ports, so a Set that stops at the SYNC
  // port must not have written to either.
  EXPECT_EQ(FirstWrite(log, test_pattern), -1);
  EXPECT_EQ(FirstWrite(log, acquisition), -1);
}

// A whole configuration refused at one of its members leaves every member
// as it was, those set before the refused one included, in either form.
TEST_P(TopParameters, ARefusedConfigurationLeavesThePreviousOneInForce) {
  Find(ProfileOf(GetParam()));
  std::unique_ptr<ZYNParameters> before(new ZYNParameters), top(new ZYNParameters), after(new ZYNParameters);
  // The text flag selects the path: the structure itself through ZYN_SetParameters, or its JSON
  // form through ZYN_SetParametersString.
  struct Fault {
    const char* what;
    std::function<void(ZYNParameters&)> change;
    bool text;
  } faults[] = {
      {"readout with a wrong magic", [](ZYNParameters& p) { p.readout.magic = 0x77; }, false},
      {"SYNC pin of no direction", [](ZYNParameters& p) { p.port[ZYN_PORT_SYNC].pin[0].direction = ZYNDirection(9); },
       false},
      {"as text, a readout of -2 buffers", [](ZYNParameters& p) { p.readout.channel[0].nof_record_buffers_max = -2; },
       true},
  };
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.what);
    // Cleared here, as is the other copy below, so that bytes the library may leave unwritten are
    // equal in both and the memcmp at the end compares only what matters.
    std::memset(before.get(), 0, sizeof *before);
    // Read again for each fault, so every round compares with the state in force just before it.
    ASSERT_EQ(ZYN_GetParameters(m_cu, 1, ZYN_PARAMETER_ID_TOP, before.get()), 31184);
    *top = *before;
    // Members set before the faulty one, away from what is in force.
    top->signal_processing.gain_offset.channel[0].gain += 7;
    // Switches to the other direction, whichever is in force, so that this member is sure to
    // differ.
    top->port[ZYN_PORT_TRIG].pin[0].direction =
        before->port[ZYN_PORT_TRIG].pin[0].direction == ZYN_DIRECTION_OUT ? ZYN_DIRECTION_IN : ZYN_DIRECTION_OUT;
    top->acquisition.channel[0].record_length = before->acquisition.channel[0].record_length + 64;
    top->acquisition.channel[0].nof_records = 3;
    // The changes above are valid by themselves, so this one is the reason for the refusal.
    f.change(*top);
    if (f.text) {
      const std::string text = TextOf(*top);
      ASSERT_FALSE(text.empty());
      EXPECT_LT(ZYN_SetParametersString(m_cu, 1, text.c_str(), text.size()), 0);
    } else {
      EXPECT_LT(ZYN_SetParameters(m_cu, 1, top.get()), 0);
    }
    std::memset(after.get(), 0, sizeof *after);
    ASSERT_EQ(ZYN_GetParameters(m_cu, 1, ZYN_PARAMETER_ID_TOP, after.get()), 31184);
    // The single members are compared first so that a failure names the one that was not restored.
    // The memcmp afterwards covers all the rest.
    EXPECT_EQ(after->signal_processing.gain_offset.channel[0].gain,
              before->signal_processing.gain_offset.channel[0].gain);
    EXPECT_EQ(after->port[ZYN_PORT_TRIG].pin[0].direction, before->port[ZYN_PORT_TRIG].pin[0].direction);
    EXPECT_EQ(after->acquisition.channel[0].record_length, before->acquisition.channel[0].record_length);
    EXPECT_EQ(std::memcmp(after.get(), before.get(), sizeof *after), 0);
  }
}

// The same for the bundles: a member refused after others were applied
// leaves those as they were.
TEST_P(TopParameters, ARefusedBundleLeavesThePreviousOneInForce) {
  Find(ProfileOf(GetParam()));
  struct Bundle {
    ZYNParameterId id;
    std::function<void(void*)> change; // members away from the defaults, the last refused
  } bundles[] = {
      {ZYN_PARAMETER_ID_SIGNAL_PROCESSING,
       [](void* p) {
         // The gain change is valid. The saturation levels are then crossed, with the lower at
         // 1048576 and the upper at -1048576, so the DBS member is the one refused.
         auto& s = *static_cast<ZYNSignalProcessingParameters*>(p);
         s.gain_offset.channel[0].gain += 7;
         s.dbs.channel[0].lower_saturation_level = 1 << 20;
         s.dbs.channel[0].upper_saturation_level = -(1 << 20);
       }},
      {ZYN_PARAMETER_ID_EVENT_SOURCE,
       [](void* p) {
         // TRIG moves by a valid 0.25 V, while 100 V for SYNC is far out of range.
         auto& s = *static_cast<ZYNEventSourceParameters*>(p);
         s.port[ZYN_PORT_TRIG].pin[0].threshold += 0.25;
         s.port[ZYN_PORT_SYNC].pin[0].threshold = 100.0;
       }},
  };
  for (const Bundle& b : bundles) {
    SCOPED_TRACE(b.id);
    const size_t size = ParameterInterface::SetSize(b.id);
    // The vectors start as zeros, so bytes that Get might not write are equal in the comparison of
    // before and after.
    std::vector<unsigned char> before(size), set(size), after(size);
    ASSERT_EQ(ZYN_GetParameters(m_cu, 1, b.id, before.data()), int(size));
    // Starts from the set just read, which keeps its identifier and magic valid and leaves the
    // intended change as the only fault.
    set = before;
    b.change(set.data());
    EXPECT_LT(ZYN_SetParameters(m_cu, 1, set.data()), 0);
    ASSERT_EQ(ZYN_GetParameters(m_cu, 1, b.id, after.data()), int(size));
    EXPECT_EQ(after, before);
  }
}

// A plain TEST_F for one product: the board is named directly, and GetParam must not be called
// because there is no parameter here.
TEST_F(TopParameters, Zyn47ThresholdsWaitForTheAcquisitionAndFollowTheTermination) {
  Find(profiles::Zyn47Board());
  auto trig = Initialized<ZYNEventSourcePortParameters>(ZYN_PARAMETER_ID_EVENT_SOURCE_TRIG);
  trig.pin[0].threshold = 1.0;
  m_board->board().ClearWriteLog();
  ASSERT_EQ(ZYN_SetParameters(m_cu, 1, &trig), 272);
  EXPECT_TRUE(m_board->board().WriteLog().empty()) << "the DAC is written when an acquisition starts";
  ZYNEventSourcePortParameters back;
  ASSERT_EQ(ZYN_GetParameters(m_cu, 1, ZYN_PARAMETER_ID_EVENT_SOURCE_TRIG, &back), 272);
  // An exact comparison is possible because what comes back is the stored request, before any
  // conversion to a DAC code.
  EXPECT_EQ(back.pin[0].threshold, 1.0);

  // The start drives both stored thresholds, SYNC first; the reply of the
  // rest of the start is the base's.
  RecordingSpi* dac = m_board->chips->threshold_dac();
  ASSERT_NE(dac, nullptr);
  // Remembers how many frames there were, so that the two looked at below are the first ones sent
  // by the start.
  const size_t frames = dac->frames.size();
  ZYN_StartDataAcquisition(m_cu, 1);
  // Guards the two index accesses that follow.
  ASSERT_GE(dac->frames.size(), frames + 2);
  const auto& sync_frame = dac->frames[frames].tx;
  // Worked through: 0.84 / 2.5 of the 12-bit range gives code 1376, or 0x560. Its upper eight
  // bits, 0x56, form the second byte, and its lower four bits go into the upper half of the third,
  // which is 0x00 here.
  const auto& trig_frame = dac->frames[frames + 1].tx;
  ASSERT_FALSE(sync_frame.empty());
  ASSERT_FALSE(trig_frame.empty());
  EXPECT_EQ(sync_frame[0], 0x19) << "SYNC (output 2) first";
  // TRIG (output 1): 1.0 V behind the 50-ohm input is 0.84 V of the 2.5 V
  // scale, code 1376 of 12 bits.
  EXPECT_EQ(trig_frame, (std::vector<uint8_t>{0x18, 1376 >> 4, (1376 << 4) & 0xFF}));

  // 1.0 V at the input: 1.036 V at the DAC behind the high-impedance
  // input, 0.84 V behind 50 ohm.
  auto* device = static_cast<ZYN47*>(ZYNControlUnit_GetZYN(m_cu, 1));
  ASSERT_NE(device, nullptr);
  auto port = Initialized<ZYNPortParameters>(ZYN_PARAMETER_ID_PORT_TRIG);
  for (auto c : {std::make_pair(ZYN_IMPEDANCE_HIGH, 1.036), std::make_pair(ZYN_IMPEDANCE_50_OHM, 0.84)}) {
    port.pin[0].input_impedance = c.first;
    // The port set has to be applied first, because the conversion follows the input impedance in
    // force on the device and is not given one as an argument.
    ASSERT_EQ(ZYN_SetParameters(m_cu, 1, &port), 400);
    double dac = 0;
    ASSERT_EQ(device->TransferToDac(ZYN47::DAC_TRIG, 1.0, dac), 0);
    EXPECT_NEAR(dac, c.second, 1e-12);
  }
}

// Each single set through the four exported verbs: its defaults validate,
// apply and read back with the structure's size; the constant set is read
// only.
TEST_P(TopParameters, EverySingleSetTakesTheFourExportedVerbs) {
  Find(ProfileOf(GetParam()));
  const ZYNParameterId ids[] = {ZYN_PARAMETER_ID_DATA_ACQUISITION,
                                ZYN_PARAMETER_ID_DATA_TRANSFER,
                                ZYN_PARAMETER_ID_DATA_READOUT,
                                ZYN_PARAMETER_ID_DIGITAL_GAINANDOFFSET,
                                ZYN_PARAMETER_ID_ANALOG_FRONTEND,
                                ZYN_PARAMETER_ID_DBS,
                                ZYN_PARAMETER_ID_SAMPLE_SKIP,
                                ZYN_PARAMETER_ID_TEST_PATTERN,
                                ZYN_PARAMETER_ID_SIGNAL_PROCESSING,
                                ZYN_PARAMETER_ID_FIR_FILTER,
                                ZYN_PARAMETER_ID_QLEV,
                                ZYN_PARAMETER_ID_MVR,
                                ZYN_PARAMETER_ID_INTERNAL_DIGITAL_GAINANDOFFSET,
                                ZYN_PARAMETER_ID_CLOCK_SYSTEM};
  // One pair of buffers serves all the sets. With 64-bit elements they hold 65536 bytes, aligned
  // for the structures written into them.
  std::vector<uint64_t> set(8192), got(8192);
  for (ZYNParameterId id : ids) {
    // The size returned here is the reference for the other three functions, so no size needs to
    // be listed for each set.
    const int size = ZYN_InitializeParameters(m_cu, 1, id, set.data());
    ASSERT_GT(size, 0) << id;
    EXPECT_EQ(ZYN_ValidateParameters(m_cu, 1, set.data()), size) << id;
    EXPECT_EQ(ZYN_SetParameters(m_cu, 1, set.data()), size) << id;
    EXPECT_EQ(ZYN_GetParameters(m_cu, 1, id, got.data()), size) << id;
  }
  const int size = ZYN_InitializeParameters(m_cu, 1, ZYN_PARAMETER_ID_CONSTANT, set.data());
  EXPECT_EQ(size, 5112);
  EXPECT_EQ(ZYN_GetParameters(m_cu, 1, ZYN_PARAMETER_ID_CONSTANT, got.data()), 5112);
  // The constants are passed back just as the library gave them, so the refusal is due to the kind
  // of set and not to its content.
  EXPECT_LT(ZYN_SetParameters(m_cu, 1, set.data()), 0) << "read only";
}

// Runs each TEST_P above once for each product, with the product's name as the suffix of the test.
INSTANTIATE_TEST_SUITE_P(Products, TopParameters, ::testing::Values(Product::kZyn43, Product::kZyn47),
                         [](const ::testing::TestParamInfo<Product>& info) { return std::string(Name(info.param)); });

} // namespace
