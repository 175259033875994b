// Every parameter set of a simulated ZYN43 or ZYN47 as JSON text, in a
// buffer and in a file, through the exported functions only.
#include "Gen4DeviceTest.h"
#include "NonDefaultSets.h"
#include "ZYNConstants.h"
#include "json/ZYNParametersJsonStructAdapter.h"

#include <cJSON.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace zyntest;

namespace {

struct SetId {
  ZYNParameterId id;
  const char* name;
};

const std::vector<SetId>& Sets() {
  static const std::vector<SetId> sets = {
#define ZYN_PARAMETER_SET(name, value, structure, size, log) {name, #name},
#include "zyn/ZYNParameterSets.def"
#undef ZYN_PARAMETER_SET
  };
  return sets;
}

class ParameterText : public Gen4ControlUnitTest {
protected:
  void SetUp() override {
    Gen4ControlUnitTest::SetUp();
    Find(ProfileOf(GetParam()));
  }
  static bool Exists(const std::string& path) {
    struct stat s;
    return ::stat(path.c_str(), &s) == 0;
  }
  // The text of a set by Initialize (current: Get), or "" when refused.
  std::string Text(ZYNParameterId id, bool current = false, int format = 0) {
    std::vector<char> buffer(1 << 20);
    const int rc = current ? ZYN_GetParametersString(m_cu, 1, id, buffer.data(), buffer.size(), format)
                           : ZYN_InitializeParametersString(m_cu, 1, id, buffer.data(), buffer.size(), format);
    if (rc < 0)
      return std::string();
    EXPECT_EQ(size_t(rc), std::strlen(buffer.data()) + 1) << id;
    return buffer.data();
  }
  // The library's own reader and writer, bounded by this board's constants.
  std::string Reprint(const std::string& text) {
    ZYNConstantParameters constant;
    EXPECT_EQ(ZYN_GetParameters(m_cu, 1, ZYN_PARAMETER_ID_CONSTANT, &constant), 5112);
    zyn::json::ZYNParametersJsonStructAdapter adapter;
    adapter.Init(constant);
    cJSON* tree = cJSON_Parse(text.c_str());
    cJSON* id = cJSON_GetObjectItemCaseSensitive(tree, "id");
    if (tree == nullptr || !cJSON_IsString(id))
      return "(no tree)";
    std::unique_ptr<ZYNParameters> working(new ZYNParameters);
    std::memset(working.get(), 0, sizeof *working);
    ZYNParameterId set = ZYN_PARAMETER_ID_RESERVED;
    EXPECT_EQ(adapter.Parse(id, set), 0);
    EXPECT_GE(ZYN_InitializeParameters(m_cu, 1, set, working.get()), 0);
    EXPECT_EQ(adapter.Parse(tree, static_cast<void*>(working.get())), 0);
    cJSON_Delete(tree);
    cJSON* again = adapter.Generate(set, working.get());
    std::vector<char> buffer(1 << 20);
    EXPECT_GT(adapter.ToJsonString(again, buffer.data(), buffer.size(), false), 0);
    cJSON_Delete(again);
    return buffer.data();
  }
  // text with member key of channel[0] (under sub when given) replaced by a string.
  static std::string WithChannelMember(const std::string& text, const char* sub, const char* key, const char* value) {
    cJSON* tree = cJSON_Parse(text.c_str());
    cJSON* channel = cJSON_GetArrayItem(cJSON_GetObjectItemCaseSensitive(tree, "channel"), 0);
    cJSON* parent = sub ? cJSON_GetObjectItemCaseSensitive(channel, sub) : channel;
    EXPECT_NE(cJSON_GetObjectItemCaseSensitive(parent, key), nullptr) << key;
    cJSON_ReplaceItemInObjectCaseSensitive(parent, key, cJSON_CreateString(value));
    char* printed = cJSON_PrintUnformatted(tree);
    std::string result = printed;
    cJSON_free(printed);
    cJSON_Delete(tree);
    return result;
  }
  static std::string ChannelMember(const std::string& text, const char* sub, const char* key) {
    cJSON* tree = cJSON_Parse(text.c_str());
    cJSON* channel = cJSON_GetArrayItem(cJSON_GetObjectItemCaseSensitive(tree, "channel"), 0);
    cJSON* parent = sub ? cJSON_GetObjectItemCaseSensitive(channel, sub) : channel;
    cJSON* item = cJSON_GetObjectItemCaseSensitive(parent, key);
    std::string value = cJSON_IsString(item) ? item->valuestring : "(none)";
    cJSON_Delete(tree);
    return value;
  }
};

TEST_P(ParameterText, EverySetsTextGoesThroughStructureUnchangedAndValidates) {
  std::unique_ptr<ZYNParameters> binary(new ZYNParameters);
  for (const SetId& set : Sets()) {
    SCOPED_TRACE(set.name);
    const int expected = ZYN_InitializeParameters(m_cu, 1, set.id, binary.get());
    const std::string path = PathOf(std::string(set.name) + ".json");
    if (expected < 0) {
      char buffer[64] = "";
      EXPECT_EQ(ZYN_InitializeParametersString(m_cu, 1, set.id, buffer, sizeof buffer, 0), expected);
      EXPECT_EQ(ZYN_InitializeParametersFilename(m_cu, 1, set.id, path.c_str(), 0), expected);
      EXPECT_FALSE(Exists(path)) << "a refused set leaves no file";
      continue;
    }
    const std::string text = Text(set.id);
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.find(std::string("\"id\":\"") + set.name + "\""), std::string::npos) << text.substr(0, 80);
    EXPECT_EQ(text.find("magic"), std::string::npos);
    EXPECT_EQ(Reprint(text), text);
    EXPECT_EQ(ZYN_ValidateParametersString(m_cu, 1, text.c_str(), text.size()), int(text.size()));

    // The indented text in a file says the same and reads back alike.
    ASSERT_GT(ZYN_InitializeParametersFilename(m_cu, 1, set.id, path.c_str(), 1), 0);
    const std::string file = ReadFile(path);
    EXPECT_NE(file.find('\n'), std::string::npos);
    EXPECT_EQ(Reprint(file), text);
    EXPECT_EQ(ZYN_ValidateParametersFilename(m_cu, 1, path.c_str()), int(file.size()));
  }
}

TEST_P(ParameterText, SetThenGetGivesWhatGetReports) {
  // A plain set: what was set comes back.
  std::string acquisition = Text(ZYN_PARAMETER_ID_DATA_ACQUISITION);
  ASSERT_FALSE(acquisition.empty());
  EXPECT_EQ(ZYN_SetParametersString(m_cu, 1, acquisition.c_str(), acquisition.size()), int(acquisition.size()));
  EXPECT_EQ(Text(ZYN_PARAMETER_ID_DATA_ACQUISITION, true), acquisition);

  // The constant set is read only: Set refused, Validate passes.
  const std::string constant = Text(ZYN_PARAMETER_ID_CONSTANT);
  ASSERT_FALSE(constant.empty());
  EXPECT_EQ(ZYN_SetParametersString(m_cu, 1, constant.c_str(), constant.size()), -8);
  EXPECT_EQ(ZYN_ValidateParametersString(m_cu, 1, constant.c_str(), constant.size()), int(constant.size()));

  // A pattern generator is write only: Get gives the initial set.
  const std::string pattern = Text(ZYN_PARAMETER_ID_PATTERN_GENERATOR0);
  ASSERT_FALSE(pattern.empty());
  ASSERT_EQ(ZYN_SetParametersString(m_cu, 1, pattern.c_str(), pattern.size()), int(pattern.size()));
  EXPECT_EQ(Text(ZYN_PARAMETER_ID_PATTERN_GENERATOR0, true), pattern);

  // The hardware holds only the coefficients: Get reports the initial
  // coefficient form and rounding whatever was set.
  struct Filter {
    ZYNParameterId id;
    const char* sub;
  };
  for (const Filter& f :
       {Filter{ZYN_PARAMETER_ID_FIR_FILTER, nullptr}, Filter{ZYN_PARAMETER_ID_MVR, "threshold_filter"}}) {
    SCOPED_TRACE(f.id);
    const std::string initial = Text(f.id);
    if (initial.empty())
      continue; // not on this board
    for (const char* rounding : {"ZYN_ROUNDING_METHOD_TIE_TOWARDS_ZERO", "ZYN_ROUNDING_METHOD_TIE_TO_EVEN"}) {
      const std::string text = WithChannelMember(initial, f.sub, "rounding_method", rounding);
      ASSERT_EQ(ZYN_SetParametersString(m_cu, 1, text.c_str(), text.size()), int(text.size()));
      const std::string got = Text(f.id, true);
      EXPECT_EQ(ChannelMember(got, f.sub, "rounding_method"), ChannelMember(initial, f.sub, "rounding_method"));
      EXPECT_EQ(ChannelMember(got, f.sub, "format"), ChannelMember(initial, f.sub, "format"));
    }
  }
}

// Values other than the defaults set as text reach the device (the
// structure's Get shows them), and set as a structure they show in the
// text's Get.
TEST_P(ParameterText, NonDefaultValuesPassBetweenTextAndStructure) {
  std::unique_ptr<ZYNParameters> before(new ZYNParameters), set(new ZYNParameters), got(new ZYNParameters);
  const int channels = ZYN_GetNofChannels(m_cu, 1);
  ZYNConstantParameters constant;
  ASSERT_EQ(ZYN_GetParameters(m_cu, 1, ZYN_PARAMETER_ID_CONSTANT, &constant), 5112);
  for (const NonDefaultSet& row : NonDefaultSets()) {
    SCOPED_TRACE(row.id);
    const int size = ZYN_GetParameters(m_cu, 1, row.id, before.get());
    if (size < 0 && row.optional)
      continue;
    ASSERT_GT(size, 0);
    // A port's text holds the pins the constant set lists.
    const int port = PortOf(row.id);
    if (port >= 0 && constant.port[port].nof_pins == 0)
      continue;
    const std::string initial = Text(row.id, true);
    std::memcpy(set.get(), before.get(), size_t(size));
    row.change(set.get(), channels);
    ASSERT_EQ(ZYN_SetParameters(m_cu, 1, set.get()), size);
    const std::string changed = Text(row.id, true);
    EXPECT_NE(changed, initial) << "the text's Get reads the device";

    ASSERT_EQ(ZYN_SetParameters(m_cu, 1, before.get()), size);
    ASSERT_EQ(ZYN_GetParameters(m_cu, 1, row.id, got.get()), size);
    ASSERT_FALSE(Holds(row, channels, got.get(), size));
    ASSERT_EQ(ZYN_SetParametersString(m_cu, 1, changed.c_str(), changed.size()), int(changed.size()));
    ASSERT_EQ(ZYN_GetParameters(m_cu, 1, row.id, got.get()), size);
    EXPECT_TRUE(Holds(row, channels, got.get(), size)) << "the text's Set reaches the device";
    ASSERT_EQ(ZYN_SetParameters(m_cu, 1, before.get()), size);
  }
}

// A channel disabled by a count of 0 keeps its last count in the IP; Get
// reports 0, so that setting what Get gives leaves it disabled.
TEST_P(ParameterText, ADisabledChannelReadsAsNoRecordsInBothForms) {
  const int channels = ZYN_GetNofChannels(m_cu, 1);
  ZYNDataAcquisitionParameters a;
  ASSERT_EQ(ZYN_InitializeParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_ACQUISITION, &a), int(sizeof a));
  for (int c = 0; c < channels; ++c) {
    a.channel[c].record_length = 1024;
    a.channel[c].nof_records = 5;
  }
  ASSERT_EQ(ZYN_SetParameters(m_cu, 1, &a), int(sizeof a));
  for (int c = 0; c < channels; ++c)
    a.channel[c].nof_records = 0;
  ASSERT_EQ(ZYN_SetParameters(m_cu, 1, &a), int(sizeof a));

  ZYNDataAcquisitionParameters got;
  ASSERT_EQ(ZYN_GetParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_ACQUISITION, &got), int(sizeof got));
  for (int c = 0; c < channels; ++c)
    EXPECT_EQ(got.channel[c].nof_records, 0) << c;
  const std::string text = Text(ZYN_PARAMETER_ID_DATA_ACQUISITION, true);
  cJSON* tree = cJSON_Parse(text.c_str());
  cJSON* channel = nullptr;
  int listed = 0;
  cJSON_ArrayForEach(channel, cJSON_GetObjectItemCaseSensitive(tree, "channel")) {
    const cJSON* records = cJSON_GetObjectItemCaseSensitive(channel, "nof_records");
    ASSERT_TRUE(cJSON_IsString(records)) << text;
    EXPECT_STREQ(records->valuestring, "0") << listed;
    ++listed;
  }
  cJSON_Delete(tree);
  EXPECT_EQ(listed, channels);

  // Get then Set, in either form, leaves every channel disabled.
  ASSERT_EQ(ZYN_SetParameters(m_cu, 1, &got), int(sizeof got));
  ASSERT_EQ(ZYN_SetParametersString(m_cu, 1, text.c_str(), text.size()), int(text.size()));
  ASSERT_EQ(ZYN_GetParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_ACQUISITION, &got), int(sizeof got));
  for (int c = 0; c < channels; ++c)
    EXPECT_EQ(got.channel[c].nof_records, 0) << c;
}

TEST_P(ParameterText, ReadersReturnTheCharactersParsedAndRefuseBadText) {
  const std::string text = Text(ZYN_PARAMETER_ID_DATA_ACQUISITION);
  ASSERT_FALSE(text.empty());
  // Only the first value counts; trailing bytes beyond it are not parsed.
  const std::string padded = text + "   ";
  EXPECT_EQ(ZYN_ValidateParametersString(m_cu, 1, padded.c_str(), padded.size()), int(text.size()));

  struct Case {
    const char* what;
    std::string text;
  };
  const std::vector<Case> bad = {
      {"no JSON", "{\"id\":"},
      {"no id", "{\"channel\":[]}"},
      {"unknown id", "{\"id\":\"ZYN_PARAMETER_ID_NONE_SUCH\"}"},
      {"wrong member type", WithChannelMember(Text(ZYN_PARAMETER_ID_DATA_ACQUISITION), nullptr, "record_length", "x")},
  };
  const std::string before = Text(ZYN_PARAMETER_ID_DATA_ACQUISITION, true);
  for (const Case& c : bad) {
    SCOPED_TRACE(c.what);
    EXPECT_LT(ZYN_SetParametersString(m_cu, 1, c.text.c_str(), c.text.size()), 0);
    EXPECT_LT(ZYN_ValidateParametersString(m_cu, 1, c.text.c_str(), c.text.size()), 0);
  }
  EXPECT_EQ(Text(ZYN_PARAMETER_ID_DATA_ACQUISITION, true), before) << "a refused text applies nothing";
  EXPECT_LT(ZYN_SetParametersFilename(m_cu, 1, PathOf("absent.json").c_str()), 0);
}

// A string with a NUL inside, escaped or raw, is no enumerator, no
// identifier and no number text: the text is refused and applies nothing.
TEST_P(ParameterText, AStringWithANulInsideIsRefused) {
  auto replaced = [](std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
  };
  // Every channel records, on a falling edge (the averaging firmware wants
  // the edges alike).
  std::string falling = Text(ZYN_PARAMETER_ID_DATA_ACQUISITION);
  auto every = [&falling](const std::string& from, const std::string& to) {
    for (size_t at; (at = falling.find(from)) != std::string::npos;)
      falling.replace(at, from.size(), to);
  };
  every("ZYN_EDGE_RISING", "ZYN_EDGE_FALLING");
  every("\"record_length\":\"0\"", "\"record_length\":\"64\"");
  every("\"nof_records\":\"0\"", "\"nof_records\":\"2\"");
  const std::string edge = "\"ZYN_EDGE_FALLING\"";
  const std::string id = "\"ZYN_PARAMETER_ID_DATA_ACQUISITION\"";
  const std::string length = "\"record_length\":\"";
  const std::string bad[] = {
      replaced(falling, edge, "\"ZYN_EDGE_FALLING\\u0000X\""),
      replaced(falling, edge, "\"ZYN_EDGE_FALLING\\u0000\""),
      replaced(falling, edge, std::string("\"ZYN_EDGE_FALLING\0X\"", 20)),
      replaced(falling, id, "\"ZYN_PARAMETER_ID_DATA_ACQUISITION\\u0000\""),
      replaced(falling, length, length + "4\\u0000"),
  };
  const std::string before = Text(ZYN_PARAMETER_ID_DATA_ACQUISITION, true);
  ASSERT_EQ(ChannelMember(before, nullptr, "trigger_edge"), "ZYN_EDGE_RISING");
  for (const std::string& text : bad) {
    SCOPED_TRACE(text.substr(0, 120));
    EXPECT_EQ(ZYN_SetParametersString(m_cu, 1, text.c_str(), text.size()), -1);
    EXPECT_EQ(ZYN_ValidateParametersString(m_cu, 1, text.c_str(), text.size()), -1);
  }
  EXPECT_EQ(Text(ZYN_PARAMETER_ID_DATA_ACQUISITION, true), before);
  // An escaped backslash before "u0000" is no NUL.
  const std::string escaped = replaced(falling, "\"channel\"", "\"note\":\"a\\\\u0000\",\"channel\"");
  EXPECT_EQ(ZYN_ValidateParametersString(m_cu, 1, escaped.c_str(), escaped.size()), int(escaped.size()));
  EXPECT_EQ(ZYN_SetParametersString(m_cu, 1, falling.c_str(), falling.size()), int(falling.size()));
  const std::string after = Text(ZYN_PARAMETER_ID_DATA_ACQUISITION, true);
  EXPECT_EQ(ChannelMember(after, nullptr, "trigger_edge"), "ZYN_EDGE_FALLING");
  EXPECT_EQ(ChannelMember(after, nullptr, "record_length"), "64");
}

TEST_P(ParameterText, TheBufferMustHoldTheTextAndItsTerminator) {
  const std::string text = Text(ZYN_PARAMETER_ID_DATA_READOUT, true);
  ASSERT_FALSE(text.empty());
  std::vector<char> buffer(text.size() + 1, 'x');
  EXPECT_EQ(ZYN_GetParametersString(m_cu, 1, ZYN_PARAMETER_ID_DATA_READOUT, buffer.data(), text.size(), 0), -1);
  EXPECT_EQ(ZYN_GetParametersString(m_cu, 1, ZYN_PARAMETER_ID_DATA_READOUT, buffer.data(), buffer.size(), 0),
            int(text.size() + 1));
  EXPECT_EQ(std::string(buffer.data()), text);
}

// A buffer of exactly the text's size (on the heap, so the address
// sanitizer sees a byte past it) is filled to its end; one byte less is
// refused and left as it was; both text reads, both formats.
TEST_P(ParameterText, TextReadsKeepToTheStatedSize) {
  using Read = int (*)(void*, int, ZYNParameterId, char*, unsigned long, int);
  const std::pair<const char*, Read> reads[] = {{"Get", ZYN_GetParametersString},
                                                {"Initialize", ZYN_InitializeParametersString}};
  for (const auto& read : reads)
    for (int format : {0, 1}) {
      SCOPED_TRACE(testing::Message() << read.first << " format " << format);
      const std::string text = Text(ZYN_PARAMETER_ID_DATA_READOUT, read.first[0] == 'G', format);
      ASSERT_FALSE(text.empty());
      const size_t n = text.size() + 1;
      std::unique_ptr<char[]> exact(new char[n]);
      std::fill_n(exact.get(), n, 'x');
      EXPECT_EQ(read.second(m_cu, 1, ZYN_PARAMETER_ID_DATA_READOUT, exact.get(), n, format), int(n));
      EXPECT_EQ(std::string(exact.get(), n - 1), text);
      EXPECT_EQ(exact[n - 1], '\0');
      std::unique_ptr<char[]> short_one(new char[n - 1]);
      std::fill_n(short_one.get(), n - 1, 'x');
      EXPECT_EQ(read.second(m_cu, 1, ZYN_PARAMETER_ID_DATA_READOUT, short_one.get(), n - 1, format), -1);
      EXPECT_EQ(std::string(short_one.get(), n - 1), std::string(n - 1, 'x'));
    }
}

TEST_P(ParameterText, AFailedFileWriteLeavesThePreviousFileWhole) {
  const std::string path = PathOf("readout.json");
  ASSERT_GT(ZYN_GetParametersFilename(m_cu, 1, ZYN_PARAMETER_ID_DATA_READOUT, path.c_str(), 0), 0);
  const std::string previous = ReadFile(path);
  // A refused set writes nothing over it.
  EXPECT_LT(ZYN_GetParametersFilename(m_cu, 1, ZYNParameterId(999), path.c_str(), 0), 0);
  EXPECT_EQ(ReadFile(path), previous);
  const std::string fresh = PathOf("unsupported.json");
  EXPECT_EQ(ZYN_InitializeParametersFilename(m_cu, 1, ZYNParameterId(999), fresh.c_str(), 0), -1);
  EXPECT_FALSE(Exists(fresh));
  // The file form reads back what it wrote.
  EXPECT_EQ(ZYN_SetParametersFilename(m_cu, 1, path.c_str()), int(previous.size()));
}

// A symbolic link stays a link and the file it names gets the text: a
// relative target counts from the link's folder, a chain is followed to its
// end, a dangling link creates the file it names, and a loop is refused.
TEST_P(ParameterText, FileWritesGoThroughSymbolicLinks) {
  auto is_link = [](const std::string& path) {
    struct stat s;
    return ::lstat(path.c_str(), &s) == 0 && S_ISLNK(s.st_mode);
  };
  ASSERT_EQ(::mkdir(PathOf("store").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(PathOf("links").c_str(), 0700), 0);
  const std::string target = PathOf("store/readout.json");
  WriteFile("store/readout.json", "previous");
  ASSERT_EQ(::symlink("../store/readout.json", PathOf("links/readout.json").c_str()), 0);
  ASSERT_EQ(::symlink(PathOf("links/readout.json").c_str(), PathOf("chain.json").c_str()), 0);
  const std::string text = Text(ZYN_PARAMETER_ID_DATA_READOUT, true);
  for (const char* name : {"links/readout.json", "chain.json"}) {
    SCOPED_TRACE(name);
    WriteFile("store/readout.json", "previous");
    EXPECT_EQ(ZYN_GetParametersFilename(m_cu, 1, ZYN_PARAMETER_ID_DATA_READOUT, PathOf(name).c_str(), 0),
              int(text.size()));
    EXPECT_TRUE(is_link(PathOf(name)));
    EXPECT_TRUE(is_link(PathOf("links/readout.json")));
    EXPECT_EQ(ReadFile(target), text);
    EXPECT_EQ(ZYN_SetParametersFilename(m_cu, 1, PathOf(name).c_str()), int(text.size()));
  }
  ASSERT_EQ(::symlink("store/fresh.json", PathOf("dangling.json").c_str()), 0);
  EXPECT_GT(
      ZYN_InitializeParametersFilename(m_cu, 1, ZYN_PARAMETER_ID_DATA_READOUT, PathOf("dangling.json").c_str(), 0), 0);
  EXPECT_TRUE(is_link(PathOf("dangling.json")));
  EXPECT_EQ(ReadFile(PathOf("store/fresh.json")), Text(ZYN_PARAMETER_ID_DATA_READOUT));
  ASSERT_EQ(::symlink("loop.json", PathOf("loop.json").c_str()), 0);
  EXPECT_EQ(ZYN_GetParametersFilename(m_cu, 1, ZYN_PARAMETER_ID_DATA_READOUT, PathOf("loop.json").c_str(), 0), -7);
  EXPECT_TRUE(is_link(PathOf("loop.json")));
}

INSTANTIATE_TEST_SUITE_P(Products, ParameterText, ::testing::Values(Product::kZyn43, Product::kZyn47),
                         [](const ::testing::TestParamInfo<Product>& info) { return std::string(Name(info.param)); });

} // namespace

namespace {

// Writes a whole configuration as the library's file, beside the values an
// independent JSON reader must find in it (check_parameter_file.py). Runs
// only when a folder is handed in.
TEST_F(TransportTest, WritesTheConfigurationFileForAnIndependentReader) {
  const char* folder = std::getenv("ZYN_PARAMETER_FILE_DIR");
  if (folder == nullptr)
    GTEST_SKIP() << "run by the independent reader's test";
  ScopedFakePCIeDriver driver;
  Gen4Board board(driver.get(), ProfileOf(Product::kZyn47));
  void* cu = CreateZYNControlUnit();
  ASSERT_EQ(ZYNControlUnit_FindDevices(cu), 1);
  std::unique_ptr<ZYNParameters> top(new ZYNParameters);
  ASSERT_EQ(ZYN_GetParameters(cu, 1, ZYN_PARAMETER_ID_TOP, top.get()), 31184);
  const std::string json = std::string(folder) + "/configuration.json";
  EXPECT_GT(ZYN_GetParametersFilename(cu, 1, ZYN_PARAMETER_ID_TOP, json.c_str(), 1), 0);
  DeleteZYNControlUnit(cu);

  // One line per value: path, kind (i integer, d double, s text), value.
  std::string expected = "id s ZYN_PARAMETER_ID_TOP\n";
  char line[1024];
  const ZYNConstantParameters& c = top->constant;
  std::snprintf(line, sizeof line, "constant.nof_channels i %d\nconstant.serial_number s %s\n", c.nof_channels,
                c.serial_number);
  expected += line;
  for (int ch = 0; ch < c.nof_channels; ++ch) {
    std::snprintf(line, sizeof line,
                  "constant.channel[%d].base_sampling_rate d %.17g\nconstant.channel[%d].input_range[0] d %.17g\n"
                  "acquisition.channel[%d].record_length i %lld\nacquisition.channel[%d].nof_records i %lld\n"
                  "acquisition.channel[%d].horizontal_offset i %lld\n",
                  ch, c.channel[ch].base_sampling_rate, ch, c.channel[ch].input_range[0], ch,
                  static_cast<long long>(top->acquisition.channel[ch].record_length), ch,
                  static_cast<long long>(top->acquisition.channel[ch].nof_records), ch,
                  static_cast<long long>(top->acquisition.channel[ch].horizontal_offset));
    expected += line;
  }
  FILE* file = std::fopen((std::string(folder) + "/expected.txt").c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fputs(expected.c_str(), file);
  std::fclose(file);
}

} // namespace
