// Enumerator names: the JSON text names of the parameter text and the log
// names of LogHelpers, both views of the one enumeration table.
#include "LogHelpers.h"
#include "json/ZYNParametersJsonStructAdapter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using zyn::json::EnumDesc;
using zyn::json::EnumTraits;
using zyn::json::ZYNParametersJsonStructAdapter;

// cJSON_Delete frees a node with all its children, so a Tree may own a root only. A node that was
// added to another tree would be freed twice.
struct TreeDeleter {
  void operator()(cJSON* p) const { cJSON_Delete(p); }
};
using Tree = std::unique_ptr<cJSON, TreeDeleter>;

// Every enumerator with a text name is written as that name and read back
// as its value; one without is written as nothing and its name is refused.
template <class E>
void CheckRoundTrip() {
  // Desc() gives the table behind the enumeration. Its type name goes into the trace, since this
  // one body runs for many types and a failure would not tell which.
  const EnumDesc& desc = EnumTraits<E>::Desc();
  SCOPED_TRACE(desc.type_name);
  for (size_t i = 0; i < desc.count; ++i) {
    const auto& entry = desc.entries[i];
    // A new adapter for each enumerator keeps its error list to at most the one message that the
    // refusing branch counts.
    ZYNParametersJsonStructAdapter a;
    Tree node(a.Generate(static_cast<E>(entry.value)));
    Tree name(cJSON_CreateString(entry.name));
    // A marker that the reader must replace in the first branch and must leave alone in the
    // second.
    E back = static_cast<E>(0x5A5A);
    if (entry.has_json_name) {
      // This has to stop the function, not just report, because the next line reads through node.
      ASSERT_TRUE(cJSON_IsString(node.get())) << entry.name;
      EXPECT_STREQ(node->valuestring, entry.name);
      EXPECT_EQ(a.Parse(node.get(), back), 0);
      EXPECT_EQ(static_cast<int32_t>(back), entry.value) << entry.name;
    } else {
      EXPECT_EQ(node, nullptr) << entry.name;
      // Generate gave no node for this enumerator, so the refusal is tried on the string node
      // built by hand from the table's name.
      EXPECT_EQ(a.Parse(name.get(), back), -1);
      EXPECT_EQ(static_cast<int32_t>(back), 0x5A5A);
      ASSERT_EQ(a.Errors().size(), 1u);
      EXPECT_EQ(a.Errors()[0], std::string("unknown '") + desc.type_name + "' enumeration '" + entry.name + "'");
    }
  }
}

// The test body is generated by including the enumeration table with its macros defined for this
// purpose: each enumeration expands to one CheckRoundTrip call or to nothing. An enumeration added
// to the table is therefore covered without a change here.
TEST(EnumNames, EveryEnumeratorConvertsToItsTextNameAndBack) {
#define ZYN_CHECK_JSON(type) CheckRoundTrip<type>();
#define ZYN_CHECK_NOJSON(type)
// The json argument is pasted onto ZYN_CHECK_, so it must be the bare word JSON or NOJSON. For a
// type T marked JSON the line becomes CheckRoundTrip<T>(); and for one marked NOJSON it vanishes.
// The items expand to nothing, as the round trip takes them from Desc().
#define ZYN_ENUM_BEGIN(type, json, log, description) ZYN_CHECK_##json(type)
#define ZYN_ENUM_ITEM(type, name, value, json, log)
#define ZYN_ENUM_END(type)
#include "zyn/ZYNEnumerations.def"
#undef ZYN_ENUM_BEGIN
#undef ZYN_ENUM_ITEM
#undef ZYN_ENUM_END
}

// The numbers are written out instead of taken from the table, so that an edit of the table which
// shifts a value or drops an event source fails here. The round trip could not notice that, since
// it compares the table with itself.
TEST(EnumNames, TableValuesAndNamedSubsets) {
  EXPECT_EQ(EnumTraits<ZYNEventSource>::Desc().count, 34u);
  EXPECT_EQ(ZYN_EVENT_SOURCE_LEVEL_MATRIX, 122);
  EXPECT_EQ(ZYN_PARAMETER_ID_INTERNAL_DIGITAL_GAINANDOFFSET, 0x10000);
  EXPECT_EQ(ZYN_CLOCK_SOURCE_INVALID, -1);
  EXPECT_EQ(ZYN_FIRMWARE_TYPE_MAX_VAL, 0x7FFFFFFF);
  EXPECT_EQ(ZYN_STATUS_ID_DAISY_CHAIN, 7);
  EXPECT_EQ(ZYN_PORT_GPIOC, 11);
  // These two have no JSON text at all, yet they do have log names, as the Stringify rows below
  // show.
  EXPECT_FALSE(EnumTraits<ZYNPort>::kJson);
  EXPECT_FALSE(EnumTraits<ZYNEeprom>::kJson);
}

// The rows try a trailing space, the wrong case, a mere prefix, a number as text and a bare
// number. The first four are strings and fail as unknown names; the last fails earlier, for its
// kind.
TEST(EnumNames, ReaderAcceptsOnlyWholeNamesAsStrings) {
  struct Row {
    const char* json;
    const char* error;
  };
  const Row kRows[] = {
      {R"("ZYN_EDGE_RISING ")", "e: unknown 'ZYNEdge' enumeration 'ZYN_EDGE_RISING '"},
      {R"("zyn_edge_rising")", "e: unknown 'ZYNEdge' enumeration 'zyn_edge_rising'"},
      {R"("ZYN_EDGE_RIS")", "e: unknown 'ZYNEdge' enumeration 'ZYN_EDGE_RIS'"},
      {R"("1")", "e: unknown 'ZYNEdge' enumeration '1'"},
      {"1", "e: expected a string"},
  };
  for (const Row& row : kRows) {
    ZYNParametersJsonStructAdapter a;
    // Wrapping the value in a member lets Descend put the key on the path, which is where the "e:
    // " in front of each message comes from.
    Tree doc(cJSON_Parse((std::string("{\"e\":") + row.json + "}").c_str()));
    // ZYN_EDGE_BOTH is none of the names tried, so still finding it shows that a refused text
    // changes nothing.
    ZYNEdge edge = ZYN_EDGE_BOTH;
    EXPECT_EQ(a.Parse(a.Descend(doc.get(), "e"), edge), -1);
    EXPECT_EQ(edge, ZYN_EDGE_BOTH);
    ASSERT_EQ(a.Errors().size(), 1u);
    EXPECT_EQ(a.Errors()[0], row.error);
  }
  // No Descend comes before this Parse, so the path is empty and the message has no prefix.
  ZYNParametersJsonStructAdapter a;
  ZYNEdge edge = ZYN_EDGE_BOTH;
  EXPECT_EQ(a.Parse(nullptr, edge), -1); // a missing member
  EXPECT_EQ(a.Errors().at(0), "expected a string");
}

// The text is computed while the table is built, which lets rows of many different enumeration
// types share one loop.
TEST(LogNames, StringifyGivesTheNameOrAnUnknownText) {
  using LogHelpers::Stringify;
  struct Row {
    std::string text;
    const char* expected;
  };
  // Many rows sit just beyond a named value: edge 2 has a name, edge 3 does not. Parameter ID
  // 0x10000 is a real enumerator, as checked above, but the log still calls it unknown (65536):
  // the log view leaves out some entries of the table.
  const Row kRows[] = {
      {Stringify(static_cast<ZYNEdge>(2)), "ZYN_EDGE_BOTH"},
      {Stringify(static_cast<ZYNEdge>(3)), "unknown edge (3)"},
      {Stringify(static_cast<ZYNEdge>(-1)), "unknown edge (-1)"},
      {Stringify(static_cast<ZYNEventSource>(5)), "unknown event source (5)"},
      {Stringify(static_cast<ZYNEventSource>(120)), "ZYN_EVENT_SOURCE_REFERENCE_CLOCK"},
      {Stringify(static_cast<ZYNParameterId>(0x10000)), "unknown parameter ID (65536)"},
      {Stringify(static_cast<ZYNParameterId>(47)), "ZYN_PARAMETER_ID_DAISY_CHAIN"},
      {Stringify(static_cast<ZYNEeprom>(0x7FFFFFFF)), "ZYN_EEPROM_MAX_VAL"},
      {Stringify(static_cast<ZYNEeprom>(4)), "unknown EEPROM (4)"},
      {Stringify(ZYN_PORT_GPIOC), "ZYN_PORT_GPIOC"},
      {Stringify(static_cast<ZYNPort>(12)), "unknown port (12)"},
      {Stringify(ZYN_PIN_PXIE_STARC), "ZYN_PIN_PXIE_STARC"},
      {Stringify(static_cast<ZYNPinPxie>(5)), "unknown PXIe pin (5)"},
      {Stringify(ZYN_PIN_MTCA_T20), "ZYN_PIN_MTCA_T20"},
      {Stringify(static_cast<ZYNPinMtca>(8)), "unknown MTCA pin (8)"},
      {Stringify(ZYN_IMPEDANCE_100_OHM), "ZYN_IMPEDANCE_100_OHM"},
      {Stringify(static_cast<ZYNDirection>(3)), "unknown direction (3)"},
      {Stringify(static_cast<ZYNPolarity>(3)), "unknown polarity (3)"},
      {Stringify(static_cast<ZYNTestPatternSource>(12)), "unknown test pattern source (12)"},
      {Stringify(static_cast<ZYNFunction>(11)), "unknown function (11)"},
      {Stringify(static_cast<ZYNPatternGeneratorOperation>(2)), "unknown operation (2)"},
      {Stringify(static_cast<ZYNTimestampSynchronizationMode>(3)), "unknown timestamp synchronization mode (3)"},
      {Stringify(static_cast<ZYNReferenceClockSource>(7)), "unknown clock reference source (7)"},
      {Stringify(ZYN_CLOCK_GENERATOR_INVALID), "ZYN_CLOCK_GENERATOR_INVALID"},
      {Stringify(static_cast<ZYNClockGenerator>(3)), "unknown clock generator (3)"},
      {Stringify(static_cast<ZYNCoefficientFormat>(2)), "unknown coefficient format (2)"},
      {Stringify(static_cast<ZYNRoundingMethod>(3)), "unknown rounding method (3)"},
      {Stringify(ZYN_MEMORY_OWNER_MAX_VAL), "ZYN_MEMORY_OWNER_MAX_VAL"},
      {Stringify(static_cast<ZYNMemoryOwner>(2)), "unknown memory owner (2)"},
      {Stringify(ZYN_FIRMWARE_TYPE_INVALID), "ZYN_FIRMWARE_TYPE_INVALID"},
      {Stringify(static_cast<ZYNFirmwareType>(3)), "unknown firmware type (3)"},
  };
  for (const Row& row : kRows)
    EXPECT_EQ(row.text, row.expected);
}

// The count is printed as it was given, while the listing is held to the entries that exist. Each
// entry is followed by a space, the last one included, so the expected texts end in one.
TEST(LogNames, PeerToPeerStatusListsTheCompletedBuffers) {
  ZYNP2pStatusChannel status{};
  status.nof_completed_buffers = 3;
  status.completed_buffers[0] = 4;
  status.completed_buffers[1] = 5;
  status.completed_buffers[2] = 6;
  EXPECT_EQ(LogHelpers::Stringify(status), "3 buffers completed: 4 5 6 ");
  status.nof_completed_buffers = 0;
  EXPECT_EQ(LogHelpers::Stringify(status), "0 buffers completed: ");
  // The entries 4 5 6 are still in the array here, so the empty list follows from the negative
  // count alone.
  status.nof_completed_buffers = -2;
  EXPECT_EQ(LogHelpers::Stringify(status), "-2 buffers completed: ");
  status.nof_completed_buffers = 100; // never past the 16 entries
  for (int i = 0; i < 16; ++i)
    status.completed_buffers[i] = static_cast<int16_t>(i);
  EXPECT_EQ(LogHelpers::Stringify(status), "100 buffers completed: 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 ");
}

// Only a leading letter changes; a digit in front is left alone and so is the letter after it. The
// empty string has no first character to convert and must come back empty.
TEST(LogNames, CapitalizeUpperCasesALeadingLetter) {
  EXPECT_EQ(LogHelpers::Capitalize("abc"), "Abc");
  EXPECT_EQ(LogHelpers::Capitalize("Abc"), "Abc");
  EXPECT_EQ(LogHelpers::Capitalize("1abc"), "1abc");
  EXPECT_EQ(LogHelpers::Capitalize(""), "");
}

} // namespace
