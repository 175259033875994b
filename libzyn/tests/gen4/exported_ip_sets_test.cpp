// IP sets of a simulated ZYN43 or ZYN47 through the exported functions: a
// refused set leaves the board's registers alone, what was accepted reads
// back, and a ZYN47 whose link does not come up is not opened.
#include "Gen4DeviceTest.h"
#include "ZYNConstants.h"

#include <cJSON.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace zyntest;

namespace {

// Start of the window WritesInto watches for the test pattern, 0x74000 up to but not including
// 0x78000.
constexpr uint32_t kTestPatternBase = 0x74000;

// Each test runs once per product and works through the exported C functions, then compares the
// outcome with the simulated registers, the write log or the trace. All but the link test call
// Find before using m_cu, which the helper Text needs as well.
class ExportedIpSets : public Gen4ControlUnitTest {
protected:
  // Writes into [base, base + 0x4000) since the log was last cleared.
  size_t WritesInto(uint32_t base) {
    size_t n = 0;
    // Each write counts, so two writes to one address add two.
    for (const auto& w : m_board->board().WriteLog())
      n += w.first >= base && w.first < base + 0x4000;
    return n;
  }
  // The base comes from the board's profile, so one page and offset serve both products.
  uint32_t Tc(int page, unsigned offset) const {
    return Gen4FirmwareBuilder::At(m_board->profile().trigger_control_base, page, offset);
  }
  std::string Text(ZYNParameterId id) {
    // The vector starts zeroed, so a call that writes nothing yields an empty text. The check is
    // an EXPECT because ASSERT cannot be used in a function that returns a value.
    std::vector<char> buffer(1 << 20);
    EXPECT_GT(ZYN_InitializeParametersString(m_cu, 1, id, buffer.data(), buffer.size(), 0), 0) << id;
    return buffer.data();
  }
};

TEST_P(ExportedIpSets, TestPatternScaleUnusedByTheSourceIsTheValidationsRule) {
  Find(ProfileOf(GetParam()));
  ZYNTestPatternParameters p;
  ASSERT_EQ(ZYN_InitializeParameters(m_cu, 1, ZYN_PARAMETER_ID_TEST_PATTERN, &p), 976);
  p.channel[0].source = ZYN_TEST_PATTERN_SOURCE_PULSE;
  p.channel[0].pulse.width = 77;
  p.channel[1].source = ZYN_TEST_PATTERN_SOURCE_DISABLE;
  // 3 is no valid noise scale, as the refusal further down shows, yet it passes while the
  // channel's source is disabled. What reaches the registers is 1, not the 3 that was asked for.
  p.channel[1].pulse.prbs_noise_scale = 3;
  EXPECT_EQ(ZYN_ValidateParameters(m_cu, 1, &p), 976);
  EXPECT_EQ(ZYN_SetParameters(m_cu, 1, &p), 976);
  ZYNTestPatternParameters back;
  ASSERT_EQ(ZYN_GetParameters(m_cu, 1, ZYN_PARAMETER_ID_TEST_PATTERN, &back), 976);
  EXPECT_EQ(back.channel[0].source, ZYN_TEST_PATTERN_SOURCE_PULSE);
  EXPECT_EQ(back.channel[0].pulse.width, 77);
  EXPECT_EQ(back.channel[1].pulse.prbs_noise_scale, 1) << "written as the initial scale";

  // A set refused by a later channel writes no channel.
  p.channel[0].pulse.width = 78;
  p.channel[1].source = ZYN_TEST_PATTERN_SOURCE_PULSE_NOISE;
  m_board->board().ClearWriteLog();
  EXPECT_EQ(ZYN_SetParameters(m_cu, 1, &p), -1);
  EXPECT_EQ(WritesInto(kTestPatternBase), 0u);
  EXPECT_TRUE(Logged("Invalid PRBS scale '3' for channel 1 (noise)."));
  ASSERT_EQ(ZYN_GetParameters(m_cu, 1, ZYN_PARAMETER_ID_TEST_PATTERN, &back), 976);
  EXPECT_EQ(back.channel[0].pulse.width, 77);
}

TEST_P(ExportedIpSets, MatrixWithTwoExternalInputsKeepsTheSoftwareCodeApart) {
  Gen4BoardProfile profile = ProfileOf(GetParam());
  // Evaluates to 0x204. The rest of the profile stays as the product has it.
  profile.trigger_event_settings = 4u | 2u << 8;
  Find(profile);
  ZYNEventSourceMatrixParameters p;
  ASSERT_EQ(ZYN_InitializeParameters(m_cu, 1, ZYN_PARAMETER_ID_EVENT_SOURCE_MATRIX, &p), 80);
  p.input[0] = {ZYN_EVENT_SOURCE_GPIOA0, ZYN_EDGE_RISING};
  p.input[1] = {ZYN_EVENT_SOURCE_SOFTWARE, ZYN_EDGE_RISING};
  ASSERT_EQ(ZYN_SetParameters(m_cu, 1, &p), 80);
  // Input 1 sits four bits up, so code 2 gives 2 << 4 = 0x20, and input 0 adds nothing.
  EXPECT_EQ(m_board->board().Peek(Tc(1, 0x20)), 0x20u) << "the software event is code 2";
  ZYNEventSourceMatrixParameters back;
  ASSERT_EQ(ZYN_GetParameters(m_cu, 1, ZYN_PARAMETER_ID_EVENT_SOURCE_MATRIX, &back), 80);
  EXPECT_EQ(back.input[0].source, ZYN_EVENT_SOURCE_GPIOA0);
  EXPECT_EQ(back.input[1].source, ZYN_EVENT_SOURCE_SOFTWARE) << "not SYNC, whose code is also 2";

  // SYNC's code 2 is no external input of this firmware.
  p.input[1] = {ZYN_EVENT_SOURCE_SYNC, ZYN_EDGE_RISING};
  m_board->board().ClearWriteLog();
  EXPECT_EQ(ZYN_SetParameters(m_cu, 1, &p), -1);
  EXPECT_TRUE(Logged("Unsupported event source 'ZYN_EVENT_SOURCE_SYNC' for matrix input 1."));
  // Just the two matrix registers must stay untouched. Writes elsewhere are tolerated.
  for (const auto& w : m_board->board().WriteLog())
    EXPECT_TRUE(w.first != Tc(1, 0x1C) && w.first != Tc(1, 0x20)) << std::hex << w.first;
}

// A program's text whose first instruction is changed; nof_instructions 1.
std::string OneInstruction(const std::string& text, const std::function<void(cJSON*)>& change) {
  cJSON* tree = cJSON_Parse(text.c_str());
  cJSON_ReplaceItemInObjectCaseSensitive(tree, "nof_instructions", cJSON_CreateNumber(1));
  cJSON* first = cJSON_GetArrayItem(cJSON_GetObjectItemCaseSensitive(tree, "instruction"), 0);
  // Null when the text has no instruction array or an empty one.
  if (first != nullptr)
    change(first);
  char* printed = cJSON_PrintUnformatted(tree);
  // Copies the text, since cJSON's buffer is freed on the next line.
  std::string result = printed;
  cJSON_free(printed);
  cJSON_Delete(tree);
  return result;
}

TEST_P(ExportedIpSets, PatternGeneratorTextWithOneInstructionOnTheDefaultBoards) {
  // The simulated boards' function core reports no pattern generator: a
  // program is refused for the absent generator.
  Find(ProfileOf(GetParam()));
  // An empty change keeps the initial instruction and sets just the count to 1.
  const std::string text = OneInstruction(Text(ZYN_PARAMETER_ID_PATTERN_GENERATOR0), [](cJSON*) {});
  EXPECT_EQ(ZYN_SetParametersString(m_cu, 1, text.c_str(), text.size()), -1);
  EXPECT_TRUE(Logged("Attempting to configure pattern generator 0, but the digitizer only supports 0 generators."));
}

TEST_P(ExportedIpSets, PatternGeneratorTextWithOneInstructionOnAFirmwareWithGenerators) {
  // Two generators of 16 instructions, 5 event slots, 4 parallel samples.
  Find(ProfileOf(GetParam()), [](Gen4Board& board) {
    board.board().Poke(Gen4FirmwareBuilder::At(board.profile().trigger_control_base, 2, 0x2C),
                       4u | 2u << 8 | 16u << 16 | 15u << 24);
  });
  const std::string initial = Text(ZYN_PARAMETER_ID_PATTERN_GENERATOR0);
  // The initial instruction is a timer of count 0, which no timer can run.
  std::string text = OneInstruction(initial, [](cJSON*) {});
  // Validate and set must refuse the same text alike.
  EXPECT_EQ(ZYN_ValidateParametersString(m_cu, 1, text.c_str(), text.size()), -1);
  EXPECT_EQ(ZYN_SetParametersString(m_cu, 1, text.c_str(), text.size()), -1);
  // The limits are whole steps of 4 parallel samples: 1 * 4 = 4 and 4294967295 * 4 = 17179869180.
  EXPECT_TRUE(Logged("Invalid instruction count: 0. Valid range [4, 17179869180]"));
  EXPECT_TRUE(Logged("Instruction 0 is invalid for pattern generator 0."));

  text = OneInstruction(
      initial, [](cJSON* first) { cJSON_ReplaceItemInObjectCaseSensitive(first, "count", cJSON_CreateString("8")); });
  m_board->board().ClearWriteLog();
  ASSERT_EQ(ZYN_SetParametersString(m_cu, 1, text.c_str(), text.size()), int(text.size()));
  // Timer (2), count 8 / 4 - 1 = 1 from bit 13; the last-instruction bit.
  const auto log = m_board->board().WriteLog();
  // Returns the final value written to an address, as later entries overwrite earlier ones. An
  // address that was not written gives 0xDEADBEEF, which matches neither expected word.
  auto last_write = [&](uint32_t address) {
    uint32_t value = 0xDEADBEEF;
    for (const auto& w : log)
      if (w.first == address)
        value = w.second;
    return value;
  };
  EXPECT_EQ(last_write(Tc(2, 0x24)), 2u | 1u << 13);
  EXPECT_EQ(last_write(Tc(2, 0x28)), 1u << 13);
  EXPECT_EQ(m_board->board().Peek(Tc(2, 0x1C)) & 1u, 1u) << "enabled after the program";
}

TEST_P(ExportedIpSets, LinkThatDoesNotSynchroniseFailsTheOpen) {
  const bool zyn43 = GetParam() == Product::kZyn43;
  // The board is set up by hand instead of through Find, because here the setup itself is expected
  // to fail.
  m_board.reset(new Gen4Board(m_driver.get(), ProfileOf(GetParam())));
  // The ADCs send and the lanes are clean; only the last link's receiver
  // never synchronises.
  ASSERT_EQ(m_board->chips->links.size(), zyn43 ? 1u : 2u);
  // The last link is ADC1's on ZYN43, which has one, and ADC2's on ZYN47, which has two.
  m_board->chips->links.back()->never_syncs = true;
  m_cu = CreateZYNControlUnit();
  ZYNControlUnit_EnableErrorTrace(m_cu, ZYN_TRACE_LEVEL_TRACE, Dir().c_str());
  ZYNInfoListEntry* list = nullptr;
  unsigned count = 0;
  ASSERT_EQ(ZYNControlUnit_ListDevices(m_cu, &list, &count), 1);
  ASSERT_EQ(count, 1u);
  // Listing and opening the interface still succeed, and the dead link shows up in SetupDevice
  // alone. These calls take the list index 0, while the parameter functions above address the
  // device as 1.
  ASSERT_EQ(ZYNControlUnit_OpenDeviceInterface(m_cu, 0), 1);
  EXPECT_EQ(ZYNControlUnit_SetupDevice(m_cu, 0), 0);
  if (zyn43) {
    EXPECT_TRUE(Logged("JESD204B IP for ADC1: synchronization has not been achieved."));
  } else {
    EXPECT_TRUE(Logged("ADC2: SYNC achieved = 0, Code group sync = 0, Data output = 0."));
    // The absence of lane errors shows that missing synchronisation is enough to fail the setup.
    EXPECT_TRUE(Logged("JESD204B IP for ADC2: No lane errors detected"));
  }
  EXPECT_TRUE(Logged("Failed to set default clock system parameters."));
}

// The generator supplies the test name suffix, which googletest requires to be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Products, ExportedIpSets, ::testing::Values(Product::kZyn43, Product::kZyn47),
                         [](const ::testing::TestParamInfo<Product>& info) { return Name(info.param); });

} // namespace
