// The parameter text: every set round-trips through JSON text and files,
// the constant set matches its golden text, and the reader's rules give
// their exact messages.
#include "ZYNConstants.h"
#include "json/ZYNParameterDescriptors.h"
#include "json/ZYNParametersJsonStructAdapter.h"

#include "DecimalCommaLocale.h"
#include "JsonSupport.h"
#include "TempDirFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace zyn::json;

using zyntest::FullConstant;
using zyntest::Tree;

// Malformed text gives a null Tree, so tests that write their own JSON can check it before use.
Tree ParseText(const std::string& text) { return Tree(cJSON_Parse(text.c_str())); }

// A tree that cannot be printed gives "<null>", so a comparison fails with a readable text instead
// of building a string from a null pointer.
std::string Print(const cJSON* tree) {
  char* text = PrintJson(tree, false);
  std::string result = text != nullptr ? text : "<null>";
  cJSON_free(text);
  return result;
}

// Messages of successive calls on one adapter come out in call order. Several tests below make a
// number of calls first and then check the whole text once, so adding or reordering a failing call
// changes their expected text.
std::string Errors(const JsonStructAdapter& a) {
  std::string text;
  a.ErrorMessage(text, 0);
  return text;
}

// A two-channel device with small arrays.
ZYNConstantParameters SmallConstant() {
  // Starts from zero, so a count that is not set below is 0 and the port or channel has no such
  // elements; the PXIE port, for one, has no pins. The tests below rely on these exact numbers, in
  // array sizes as well as in messages such as "expected 3" for the GPIOA pins.
  ZYNConstantParameters c{};
  c.id = ZYN_PARAMETER_ID_CONSTANT;
  c.nof_channels = 2;
  c.nof_pattern_generators = 1;
  c.max_nof_pattern_generator_instructions = 2;
  c.nof_pulse_generators = 1;
  c.nof_matrix_inputs = 4;
  c.channel[0].nof_adc_cores = 2;
  c.channel[0].fir_filter.nof_coefficients = 3;
  // The two channels differ on purpose of the tests: three coefficients on the first and none here
  // show that a bound is taken per channel.
  c.channel[1].fir_filter.nof_coefficients = 0;
  c.channel[0].qlev.nof_equalizer_coefficients = 2;
  c.channel[0].qlev.nof_reflection_filter_coefficients = 1;
  c.port[ZYN_PORT_TRIG].nof_pins = 1;
  c.port[ZYN_PORT_GPIOA].nof_pins = 3;
  c.magic = zyn::kParameterMagic;
  return c;
}

// -- random sets: random bytes everywhere, then enumerations, doubles and
// port identifiers made valid by walking the descriptor tables --

int32_t PortSetIdAt(PortMap map, size_t index) {
  // Inverts PortOfParameterId by trying the identifiers from 0 to 47 and taking the first that
  // maps to index. An index without an identifier in this map gives the reserved one, which marks
  // an entry without a port.
  for (int32_t id = 0; id <= 47; ++id)
    if (PortOfParameterId(map, id) == static_cast<int>(index))
      return id;
  return ZYN_PARAMETER_ID_RESERVED;
}

// Draws bit patterns rather than values from a range, so tiny, huge and subnormal numbers occur as
// well. NaN and infinity have no JSON form and are drawn again, and so is negative zero. The loop
// ends quickly, as about one pattern in 2048 is not finite.
double RandomDouble(std::mt19937_64& rng) {
  for (;;) {
    uint64_t bits = rng();
    double d;
    std::memcpy(&d, &bits, sizeof(d));
    if (std::isfinite(d) && !(d == 0.0 && std::signbit(d)))
      return d;
  }
}

// Walks the descriptor table of a structure and overwrites the members for which random bytes are
// not good enough, going down into nested structures. index is the element's place in its array,
// which decides the identifier of a port entry; a structure outside an array gets 0.
void MakeValid(const StructDesc& desc, uint8_t* base, size_t index, std::mt19937_64& rng) {
  bool has_pins = false;
  PortMap map = PortMap::None;
  // The port map sits on the pins row, while the identifier it governs sits on another row, so the
  // table is searched for it before the members are filled in.
  for (size_t i = 0; i < desc.count; ++i)
    if (desc.members[i].kind == Kind::PortPins)
      has_pins = true, map = desc.members[i].port_map;
  for (size_t i = 0; i < desc.count; ++i) {
    const Member& m = desc.members[i];
    uint8_t* at = base + m.offset;
    switch (m.kind) {
    case Kind::Enum: {
      const EnumDesc& e = m.enumeration();
      // The writer leaves out an enumeration value without a text name, and such a value would not
      // come back. The choice is therefore limited to named values; an enumeration must have at
      // least one, or the remainder below would divide by zero.
      std::vector<int32_t> named;
      for (size_t k = 0; k < e.count; ++k)
        if (e.entries[k].has_json_name)
          named.push_back(e.entries[k].value);
      int32_t value = named[rng() % named.size()];
      // In a port entry the identifier has to match the entry's place in the array, so the random
      // choice is replaced.
      if (has_pins && std::strcmp(m.key, "id") == 0)
        value = PortSetIdAt(map, index);
      // Copied as four bytes, the size an enumeration has in these structures.
      std::memcpy(at, &value, sizeof(value));
      break;
    }
    case Kind::Double: {
      double d = RandomDouble(rng);
      std::memcpy(at, &d, sizeof(d));
      break;
    }
    case Kind::DoubleArray:
      // Fills the whole capacity, not the number of elements a device uses, because the comparison
      // after the round trip covers all bytes.
      for (size_t k = 0; k < m.capacity; ++k) {
        double d = RandomDouble(rng);
        std::memcpy(at + k * sizeof(double), &d, sizeof(d));
      }
      break;
    case Kind::Struct:
      MakeValid(m.nested(), at, 0, rng);
      break;
    case Kind::StructArray:
    // Passes k down as the index, so that a port entry inside an array gets the identifier of its
    // own place.
    case Kind::PortPins:
      for (size_t k = 0; k < m.capacity; ++k)
        MakeValid(m.nested(), at + k * m.element_size, k, rng);
      break;
    // Other kinds keep their random bytes, and so do padding and the members that have no row in
    // the table.
    default:
      break;
    }
  }
}

// Builds a set in three steps whose order matters: random bytes over the whole structure, valid
// values on top, and the identifier last, since MakeValid also puts a random name into "id". The
// same seed gives the same set again.
template <class S>
S RandomSet(ZYNParameterId id, uint64_t seed) {
  std::mt19937_64 rng(seed);
  S set;
  auto* bytes = reinterpret_cast<uint8_t*>(&set);
  for (size_t i = 0; i < sizeof(S); ++i)
    bytes[i] = static_cast<uint8_t>(rng());
  MakeValid(StructTraits<S>::Desc(), bytes, 0, rng);
  set.id = id;
  return set;
}

// -- what the text form does not carry --
//
// The layout oracle is the public header itself: its structures are parsed
// here and laid out by the natural alignment rules, independently of the
// descriptor tables, so a member the tables forget shows up as a byte that
// did not come back.

struct LayoutMember {
  std::string name;
  std::string type; // a parsed structure, or a scalar
  // An array of length 1 and a plain member look the same here, and Paths writes neither with an
  // index.
  size_t count;     // 1, or the array length
  size_t offset;
  size_t size; // of one element
};

// align starts at 1 and grows to the strictest member's alignment, which then also rounds the
// total size.
struct Layout {
  size_t size = 0;
  size_t align = 1;
  std::vector<LayoutMember> members;
};

// Finds the structures in the header text with regular expressions and computes offsets while it
// reads. A structure has to stand in the header before those that contain it, as C requires
// anyway, because a type that is not known yet is taken for an enumeration of four bytes.
// LostMembers compares the total with sizeof, so a wrong guess about a size tends to show up
// there.
class HeaderLayouts {
public:
  HeaderLayouts() {
    std::string header = zyntest::ReadFile(ZYN_PUBLIC_HEADER);
    // The section is located by its title and ends at the next banner comment. Rewording the title
    // in the header means changing this string as well.
    size_t begin = header.find("Parameter and status model: structures");
    size_t end = header.find("/* ====", begin);
    std::string text = header.substr(begin, end - begin);
    // The body runs to the first closing brace, so a structure with another one defined inside it
    // is not matched.
    std::regex block(R"(typedef struct (\w+) \{([^}]*)\} \w+;)");
    // Expects one member on a line: a type with an optional star, a name, and an optional array
    // length in plain digits. A length given as a macro does not match, and the line would be
    // passed over like a comment.
    std::regex field(R"(^\s*([\w]+\*?)\s+(\w+)(?:\[(\d+)\])?;)");
    for (std::sregex_iterator it(text.begin(), text.end(), block), stop; it != stop; ++it) {
      Layout layout;
      std::string body = (*it)[2];
      std::istringstream lines(body);
      for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (!std::regex_search(line, m, field))
          continue;
        // Offset and size start at 0; ScalarOrStruct fills in the size through its reference
        // parameter, and the offset follows once the alignment is known.
        LayoutMember member{m[2], m[1], m[3].matched ? std::stoul(m[3]) : 1, 0, 0};
        size_t align = 0;
        ScalarOrStruct(member.type, member.size, align);
        // Rounds up to the member's alignment before placing it: at size 12 an eight-byte member
        // gives (12 + 7) / 8 * 8 = 16, which leaves four bytes of padding.
        layout.size = (layout.size + align - 1) / align * align;
        member.offset = layout.size;
        layout.size += member.size * member.count;
        layout.align = std::max(layout.align, align);
        layout.members.push_back(member);
      }
      // Adds the padding at the end, so that elements of an array stay aligned: 20 bytes with
      // alignment 8 become 24.
      layout.size = (layout.size + layout.align - 1) / layout.align * layout.align;
      m_layouts[(*it)[1]] = layout;
    }
  }

  // Throws std::out_of_range for a type that was not parsed, which fails the test instead of
  // comparing against an empty layout.
  const Layout& Of(const std::string& type) const { return m_layouts.at(type); }

  // The member path of every byte of type ("" for padding).
  void Paths(const std::string& type, const std::string& prefix, std::vector<std::string>& paths, size_t base) const {
    // Goes through the members recursively and writes a path such as "channel[1].record_length"
    // into the slots of that member's bytes. Padding is not visited, so its slots keep the empty
    // string the caller put there. paths must hold base plus the size of type.
    const Layout& layout = Of(type);
    for (const LayoutMember& m : layout.members) {
      for (size_t k = 0; k < m.count; ++k) {
        std::string path = prefix + m.name + (m.count > 1 ? "[" + std::to_string(k) + "]" : "");
        size_t at = base + m.offset + k * m.size;
        if (m_layouts.count(m.type) != 0) {
          Paths(m.type, path + ".", paths, at);
        } else {
          for (size_t b = 0; b < m.size; ++b)
            paths[at + b] = path;
        }
      }
    }
  }

private:
  // Looks for a scalar first, then for a structure parsed earlier, and takes what is left for an
  // enumeration. A scalar type new to the header has to be added to this table unless it has four
  // bytes. The pointer entry of eight bytes assumes a 64-bit platform.
  void ScalarOrStruct(const std::string& type, size_t& size, size_t& align) const {
    static const std::map<std::string, size_t> kScalars = {{"int32_t", 4}, {"uint32_t", 4}, {"float", 4},
                                                           {"int64_t", 8}, {"uint64_t", 8}, {"double", 8},
                                                           {"char", 1},    {"void*", 8}};
    auto scalar = kScalars.find(type);
    if (scalar != kScalars.end()) {
      size = align = scalar->second;
    } else if (m_layouts.count(type) != 0) {
      size = m_layouts.at(type).size;
      align = m_layouts.at(type).align;
    } else {
      size = align = 4; // an enumeration
    }
  }

  std::map<std::string, Layout> m_layouts;
};

// Parsed at the first call and kept, since running the expressions over the header for each
// comparison would be wasteful.
const HeaderLayouts& Layouts() {
  static const HeaderLayouts layouts;
  return layouts;
}

// Members the text form does not carry, by the end of their path.
bool Uncarried(const std::string& path) {
  // Matches whole path components: "channel[0].record_buffer[5]" is excused, while
  // "channel[0].record_buffer_bus_address[5]" is not and has to come back. The constant and
  // software parts are excused with all that lies below them. An entry added here takes a member
  // out of the round-trip check.
  static const std::regex kPattern(
      R"((^|\.)(magic|reserved)(\[\d+\])?$|(^|\.)(record_buffer|metadata_buffer|marker_buffer)\[\d+\]$)"
      R"(|(^|\.)level_matrix\.id$|(^|\.)software\.|^constant\.)");
  return std::regex_search(path, kPattern);
}

// Entries of the event-source port array that name no port carry only "id".
void ClearPortlessEntries(ZYNEventSourceParameters& s) {
  // The writer gives no pins for such an entry, so they come back as zero from the freshly
  // initialised set. Zeroing them in the original keeps their random bytes from being reported as
  // lost.
  for (auto& port : s.port)
    if (port.id == ZYN_PARAMETER_ID_RESERVED)
      std::memset(port.pin, 0, sizeof(port.pin));
}
// Does nothing for most sets; the two specialisations below handle the structures that contain the
// event-source port array.
template <class S>
void ClearPortless(S&) {}
template <>
void ClearPortless(ZYNEventSourceParameters& s) {
  ClearPortlessEntries(s);
}
template <>
void ClearPortless(ZYNParameters& s) {
  ClearPortlessEntries(s.event_source);
}

// The paths of the bytes that differ, outside padding and uncarried members.
template <class S>
std::string LostMembers(const char* type, const S& original, const S& result) {
  // Checks the computed layout against the compiler's before the paths are used, as a shifted
  // offset would blame the wrong members.
  EXPECT_EQ(Layouts().Of(type).size, sizeof(S)) << type;
  std::vector<std::string> paths(sizeof(S));
  Layouts().Paths(type, "", paths, 0);
  const auto* x = reinterpret_cast<const uint8_t*>(&original);
  const auto* y = reinterpret_cast<const uint8_t*>(&result);
  std::string lost;
  for (size_t i = 0; i < sizeof(S); ++i) {
    // A byte counts as lost if it differs, belongs to a member and that member is meant to travel.
    if (x[i] == y[i] || paths[i].empty() || Uncarried(paths[i]))
      continue;
    // Names a member once, though several of its bytes may differ.
    if (lost.find(paths[i] + " ") == std::string::npos)
      lost += paths[i] + " ";
  }
  return lost;
}

// Uses memset, so that padding is zero as well. Only the outer identifier and magic are set; the
// identifiers of nested sets stay 0, which is ZYN_PARAMETER_ID_RESERVED, and tests that need ports
// in a larger set assign them.
template <class S>
S InitializedSet(ZYNParameterId id) {
  S set;
  std::memset(&set, 0, sizeof(set));
  set.id = id;
  set.magic = zyn::kParameterMagic;
  return set;
}

enum class Medium { Text, File };

class ParameterRoundTrip : public zyntest::TempDirTest {
protected:
  // Writes original as text (or a file), reads it back into a set
  // initialised for its identifier and returns that set.
  template <class S>
  S RoundTrip(const S& original, Medium medium, bool formatted) {
    ZYNParametersJsonStructAdapter writer;
    writer.Init(FullConstant());
    Tree tree(writer.Generate(static_cast<ZYNParameterId>(original.id), &original));
    EXPECT_TRUE(tree);
    cJSON* back = nullptr;
    // A second adapter does the reading, so it gets nothing from the writer but the text and the
    // same constant set.
    ZYNParametersJsonStructAdapter reader;
    reader.Init(FullConstant());
    if (medium == Medium::Text) {
      std::vector<char> text(4u << 20);
      // The returned length includes the terminating NUL. The reader is given one byte less and
      // has to return that same number, which shows that it read the text to its end.
      int length = writer.ToJsonString(tree.get(), text.data(), text.size(), formatted);
      EXPECT_GT(length, 0);
      EXPECT_EQ(reader.ToJsonAst(text.data(), static_cast<size_t>(length - 1), back), length - 1);
    } else {
      EXPECT_GT(writer.ToJsonString(tree.get(), "set.json", formatted), 0);
      EXPECT_GT(reader.ToJsonAst("set.json", back), 0);
    }
    Tree parsed(back);
    // The target starts from zero and not from a copy of the original, so a member that did not
    // travel cannot look as if it had.
    S result = InitializedSet<S>(static_cast<ZYNParameterId>(original.id));
    EXPECT_EQ(reader.Parse(parsed.get(), static_cast<void*>(&result)), 0) << Errors(reader);
    EXPECT_EQ(Errors(writer) + Errors(reader), "");
    EXPECT_EQ(result.magic, zyn::kParameterMagic); // the magic never travels
    return result;
  }

  template <class S>
  void CheckRoundTrip(ZYNParameterId id, const char* name, const char* type) {
    SCOPED_TRACE(name);
    // The two passes also differ in form: text is written compact, the file formatted.
    for (Medium medium : {Medium::Text, Medium::File}) {
      // Both passes use the same seed and thus the same values. The sets live on the heap because
      // the larger ones would take much stack.
      auto original = std::make_unique<S>(RandomSet<S>(id, 1000 + static_cast<uint64_t>(id)));
      auto result = std::make_unique<S>(RoundTrip(*original, medium, medium == Medium::File));
      // Done after the writing, so that the writer still saw random pins in entries without a
      // port. If it wrote them, they would come back and differ from the zeros here.
      ClearPortless(*original);
      EXPECT_EQ(LostMembers(type, *original, *result), "");
    }
  }
};

TEST_F(ParameterRoundTrip, EverySetComesBackByteForByte) {
// The constant set is left out because the reader accepts it without storing anything. The
// structure's name is passed as a string too, since HeaderLayouts looks types up by their name in
// the header.
#define ZYN_PARAMETER_SET(name, value, structure, size, log) \
  if (name != ZYN_PARAMETER_ID_CONSTANT)                     \
    CheckRoundTrip<structure>(name, #name, #structure);
#include "zyn/ZYNParameterSets.def"
#undef ZYN_PARAMETER_SET
}

TEST_F(ParameterRoundTrip, TheWholeConfigurationIgnoresTheProcessLocale) {
  // Created before the round trip, so that writer and reader both run under the decimal comma; a
  // comma in a written number would break the JSON.
  zyntest::DecimalCommaLocale comma(Dir());
  if (!comma.Active())
    GTEST_SKIP() << "no locale with a decimal comma";
  CheckRoundTrip<ZYNParameters>(ZYN_PARAMETER_ID_TOP, "ZYN_PARAMETER_ID_TOP", "ZYNParameters");
}

TEST_F(ParameterRoundTrip, ConstantSetIsWrittenButNotRead) {
  ZYNConstantParameters original = RandomSet<ZYNConstantParameters>(ZYN_PARAMETER_ID_CONSTANT, 7);
  ZYNParametersJsonStructAdapter a;
  a.Init(FullConstant());
  Tree tree(a.Generate(ZYN_PARAMETER_ID_CONSTANT, &original));
  ASSERT_TRUE(tree);
  ZYNConstantParameters device = FullConstant();
  // A copy from before the parse is compared byte by byte, so a single stored member would be
  // noticed although the parse returns 0.
  ZYNConstantParameters before = device;
  EXPECT_EQ(a.Parse(tree.get(), static_cast<void*>(&device)), 0);
  EXPECT_EQ(std::memcmp(&device, &before, sizeof(device)), 0);
  // Any content is accepted.
  Tree odd = ParseText(R"({"id":"ZYN_PARAMETER_ID_CONSTANT","nof_channels":"many"})");
  EXPECT_EQ(a.Parse(odd.get(), static_cast<void*>(&device)), 0);
  EXPECT_FALSE(a.HasErrors());
}

ZYNConstantParameters GoldenConstant() {
  // Mixes values inside the counts with some beyond them, such as input_range[2] and the second
  // channel. The golden text shows that the latter are not written, so a change here has to be
  // matched there.
  ZYNConstantParameters c{};
  c.id = ZYN_PARAMETER_ID_CONSTANT;
  c.nof_channels = 1;
  c.nof_pattern_generators = 2;
  c.max_nof_pattern_generator_instructions = 16;
  c.nof_pulse_generators = 4;
  c.nof_matrix_inputs = 8;
  std::strcpy(c.dna, "0123abcd");
  std::strcpy(c.serial_number, "SPD-0001");
  std::strcpy(c.product_name, "ZYN43");
  std::strcpy(c.product_options, "-FWKLA");
  c.firmware.type = ZYN_FIRMWARE_TYPE_FWKLA;
  std::strcpy(c.firmware.name, "FWKLA");
  std::strcpy(c.firmware.revision, "1.2.3");
  std::strcpy(c.firmware.customization, "STD");
  std::strcpy(c.firmware.part_number, "400-000-XYZ");
  c.clock_system.id = ZYN_PARAMETER_ID_CLOCK_SYSTEM;
  c.clock_system.clock_generator = ZYN_CLOCK_GENERATOR_INTERNAL_PLL;
  c.clock_system.reference_source = ZYN_REFERENCE_CLOCK_SOURCE_INTERNAL;
  c.clock_system.sampling_frequency = 2.5e9;
  c.clock_system.reference_frequency = 1e7;
  c.clock_system.low_jitter_mode_enabled = 1;
  c.clock_system.magic = zyn::kParameterMagic;
  auto& ch = c.channel[0];
  ch.base_sampling_rate = 2.5e9;
  ch.input_range[0] = 500;
  ch.input_range[1] = 2500.5;
  ch.input_range[2] = 99; // beyond nof_input_ranges
  std::strcpy(ch.label, "A");
  ch.nof_adc_cores = 2;
  ch.nof_input_ranges = 2;
  ch.has_variable_dc_offset = 1;
  ch.code_normalization = 65536;
  // The first five values appear in the golden text as is_present, order, nof_coefficients,
  // coefficient_bits and coefficient_fractional_bits; the sixth does not appear.
  ch.fir_filter = {1, 18, 10, 16, 14, 0};
  ch.mvr.threshold_filter = {9, 18, 16};
  c.channel[1].nof_adc_cores = 3; // beyond nof_channels
  c.port[ZYN_PORT_TRIG].nof_pins = 1;
  c.port[ZYN_PORT_TRIG].is_present = 1;
  std::strcpy(c.port[ZYN_PORT_TRIG].label, "TRIG");
  c.port[ZYN_PORT_TRIG].pin[0] = {ZYN_EVENT_SOURCE_TRIG, ZYN_DIRECTION_INOUT, 1, 0};
  c.port[ZYN_PORT_GPIOC].nof_pins = 1;
  // Event source 5 has no text name, which is why the last pin in the golden text has no
  // "event_source" key.
  c.port[ZYN_PORT_GPIOC].pin[0] = {static_cast<ZYNEventSource>(5), ZYN_DIRECTION_OUT, 0, 0};
  c.communication_interface = {ZYN_COMMUNICATION_INTERFACE_PCIE, 8, 3};
  c.eeprom_user_area_size = 16384;
  // This is 2 to the power of 32, one more than 32 bits can hold, so a narrowed value would be
  // written as 0.
  c.dram_size = 4294967296ull;
  c.magic = zyn::kParameterMagic;
  return c;
}

TEST(ParameterText, ConstantSetMatchesItsGoldenText) {
  std::string empty_port = R"({"nof_pins":0,"is_present":0,"label":"","pin":[]})";
  std::string ports;
  // Fills the ten places between TRIG, the first port, and GPIOC, the last of twelve, with entries
  // that are empty but for their keys.
  for (int p = 1; p < 11; ++p)
    ports += "," + empty_port;
  const std::string golden =
      R"({"id":"ZYN_PARAMETER_ID_CONSTANT","nof_channels":1,"nof_pattern_generators":2,)"
      R"("max_nof_pattern_generator_instructions":16,"nof_pulse_generators":4,"nof_matrix_inputs":8,)"
      R"("dna":"0123abcd","serial_number":"SPD-0001","product_name":"ZYN43","product_options":"-FWKLA",)"
      R"("firmware":{"type":"ZYN_FIRMWARE_TYPE_FWKLA","name":"FWKLA","revision":"1.2.3","customization":"STD",)"
      R"("part_number":"400-000-XYZ"},)"
      R"("clock_system":{"id":"ZYN_PARAMETER_ID_CLOCK_SYSTEM","clock_generator":"ZYN_CLOCK_GENERATOR_INTERNAL_PLL",)"
      R"("reference_source":"ZYN_REFERENCE_CLOCK_SOURCE_INTERNAL","sampling_frequency":2500000000,)"
      R"("reference_frequency":10000000,"delay_adjustment":0,"low_jitter_mode_enabled":1,)"
      R"("delay_adjustment_enabled":0},)"
      R"("channel":[{"base_sampling_rate":2500000000,"input_range":[500,2500.5],"label":"A","nof_adc_cores":2,)"
      R"("nof_input_ranges":2,"has_variable_dc_offset":1,"has_variable_input_range":0,)"
      R"("code_normalization":"65536","fir_filter":{"is_present":1,"order":18,"nof_coefficients":10,)"
      R"("coefficient_bits":16,"coefficient_fractional_bits":14},"qlev":{"is_present":0,"high_gain_channel":0,)"
      R"("equalizer_order":0,"nof_equalizer_coefficients":0,"reflection_filter_order":0,)"
      R"("nof_reflection_filter_coefficients":0},"mvr":{"threshold_filter":{"nof_coefficients":"9",)"
      R"("coefficient_bits":"18","coefficient_fractional_bits":"16"}}}],)"
      R"("port":[{"nof_pins":1,"is_present":1,"label":"TRIG","pin":[{"event_source":"ZYN_EVENT_SOURCE_TRIG",)"
      R"("direction":"ZYN_DIRECTION_INOUT","has_configurable_threshold":1}]})" +
      ports +
      R"(,{"nof_pins":1,"is_present":0,"label":"","pin":[{"direction":"ZYN_DIRECTION_OUT",)"
      R"("has_configurable_threshold":0}]}],)"
      R"("communication_interface":{"type":"ZYN_COMMUNICATION_INTERFACE_PCIE","link_width":8,"link_generation":3},)"
      R"("eeprom_user_area_size":"16384","dram_size":"4294967296"})";
  ZYNParametersJsonStructAdapter a; // the constant set is bounded by its own counts
  ZYNConstantParameters c = GoldenConstant();
  Tree tree(a.Generate(ZYN_PARAMETER_ID_CONSTANT, &c));
  // Compared as a string, so the order of keys and the form of numbers are fixed as well: 2.5e9
  // has to appear as 2500000000, and 64-bit members in quotes.
  EXPECT_EQ(Print(tree.get()), golden);
}

// -- the writer --

TEST(ParameterText, WriterBoundsArraysByTheConstantCopy) {
  // Without Init the adapter's copy of the constant set has zero counts, so channel and pin arrays
  // come out empty, while the keys themselves are still written.
  ZYNParametersJsonStructAdapter never_initialised;
  ZYNDataAcquisitionParameters acquisition =
      InitializedSet<ZYNDataAcquisitionParameters>(ZYN_PARAMETER_ID_DATA_ACQUISITION);
  Tree empty(never_initialised.Generate(ZYN_PARAMETER_ID_DATA_ACQUISITION, &acquisition));
  EXPECT_EQ(Print(empty.get()), R"({"id":"ZYN_PARAMETER_ID_DATA_ACQUISITION","common":{},"channel":[]})");
  ZYNPortParameters port = InitializedSet<ZYNPortParameters>(ZYN_PARAMETER_ID_PORT_GPIOA);
  Tree no_pins(never_initialised.Generate(ZYN_PARAMETER_ID_PORT_GPIOA, &port));
  EXPECT_EQ(Print(no_pins.get()), R"({"id":"ZYN_PARAMETER_ID_PORT_GPIOA","pin":[]})");

  ZYNParametersJsonStructAdapter a;
  // From here on two channels are written, however many the structure has room for.
  a.Init(SmallConstant());
  acquisition.channel[0].record_length = 1024;
  acquisition.channel[1].horizontal_offset = -5;
  acquisition.channel[1].trigger_source = static_cast<ZYNEventSource>(5); // no text name: left out
  Tree two(a.Generate(ZYN_PARAMETER_ID_DATA_ACQUISITION, &acquisition));
  EXPECT_EQ(Print(two.get()),
            R"({"id":"ZYN_PARAMETER_ID_DATA_ACQUISITION","common":{},"channel":[)"
            R"({"horizontal_offset":"0","record_length":"1024","nof_records":"0","bytes_per_sample":"0",)"
            R"("bku_forced_metadata_interval":"0","trigger_source":"ZYN_EVENT_SOURCE_INVALID",)"
            R"("trigger_edge":"ZYN_EDGE_FALLING","trigger_blocking_source":"ZYN_FUNCTION_INVALID"},)"
            R"({"horizontal_offset":"-5","record_length":"0","nof_records":"0","bytes_per_sample":"0",)"
            R"("bku_forced_metadata_interval":"0","trigger_edge":"ZYN_EDGE_FALLING",)"
            R"("trigger_blocking_source":"ZYN_FUNCTION_INVALID"}]})");
  port.pin[0].value = 1;
  Tree pins(a.Generate(ZYN_PARAMETER_ID_PORT_GPIOA, &port));
  // The three pins come from nof_pins of GPIOA in SmallConstant and not from the set that is
  // written.
  EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItem(pins.get(), "pin")), 3);
  port.id = ZYN_PARAMETER_ID_DBS; // no port identifier: "id" only
  Tree id_only(a.Generate(ZYN_PARAMETER_ID_PORT_GPIOA, &port));
  EXPECT_EQ(Print(id_only.get()), R"({"id":"ZYN_PARAMETER_ID_DBS"})");
}

TEST(ParameterText, WriterBoundsPerChannelCoefficientsAndCores) {
  ZYNParametersJsonStructAdapter a;
  a.Init(SmallConstant());
  ZYNFirFilterParameters fir = InitializedSet<ZYNFirFilterParameters>(ZYN_PARAMETER_ID_FIR_FILTER);
  // The sum is not exactly 0.3 and needs 17 significant digits to be read back as the same double.
  // The expected 0.30000000000000004 shows that the writer does not shorten it.
  fir.channel[0].coefficient[0] = 0.1 + 0.2;
  Tree t(a.Generate(ZYN_PARAMETER_ID_FIR_FILTER, &fir));
  EXPECT_EQ(Print(t.get()),
            R"({"id":"ZYN_PARAMETER_ID_FIR_FILTER","channel":[)"
            R"({"coefficient":[0.30000000000000004,0,0],"coefficient_fixed_point":[0,0,0],)"
            R"("format":"ZYN_COEFFICIENT_FORMAT_DOUBLE","rounding_method":"ZYN_ROUNDING_METHOD_TIE_AWAY_FROM_ZERO"},)"
            R"({"coefficient":[],"coefficient_fixed_point":[],"format":"ZYN_COEFFICIENT_FORMAT_DOUBLE",)"
            R"("rounding_method":"ZYN_ROUNDING_METHOD_TIE_AWAY_FROM_ZERO"}]})");

  ZYNQlevParameters qlev = InitializedSet<ZYNQlevParameters>(ZYN_PARAMETER_ID_QLEV);
  Tree q(a.Generate(ZYN_PARAMETER_ID_QLEV, &qlev));
  const cJSON* ch0 = cJSON_GetArrayItem(cJSON_GetObjectItem(q.get(), "channel"), 0);
  const cJSON* ch1 = cJSON_GetArrayItem(cJSON_GetObjectItem(q.get(), "channel"), 1);
  EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItem(ch0, "equalizer")), 2);
  EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItem(ch0, "reflection_filter")), 1);
  // The second channel has no equalizer coefficients in SmallConstant, so its array is present but
  // empty.
  EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItem(ch1, "equalizer")), 0);

  ZYNDigitalGainAndOffsetParametersInternal internal =
      InitializedSet<ZYNDigitalGainAndOffsetParametersInternal>(ZYN_PARAMETER_ID_INTERNAL_DIGITAL_GAINANDOFFSET);
  Tree i(a.Generate(ZYN_PARAMETER_ID_INTERNAL_DIGITAL_GAINANDOFFSET, &internal));
  // Both channels get two cores although SmallConstant sets nof_adc_cores on the first alone, so
  // the first channel's count bounds the cores of the others too.
  for (const cJSON* ch = cJSON_GetObjectItem(i.get(), "channel")->child; ch != nullptr; ch = ch->next)
    EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItem(ch, "core")), 2);

  ZYNEventSourceMatrixParameters matrix =
      InitializedSet<ZYNEventSourceMatrixParameters>(ZYN_PARAMETER_ID_EVENT_SOURCE_MATRIX);
  Tree m(a.Generate(ZYN_PARAMETER_ID_EVENT_SOURCE_MATRIX, &matrix));
  // Four inputs are written, following nof_matrix_inputs. The reader does not use this bound and
  // takes up to eight, as a test further down shows.
  EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItem(m.get(), "input")), 4);

  ZYNMvrParameters mvr = InitializedSet<ZYNMvrParameters>(ZYN_PARAMETER_ID_MVR);
  Tree v(a.Generate(ZYN_PARAMETER_ID_MVR, &mvr));
  const cJSON* filter =
      cJSON_GetObjectItem(cJSON_GetArrayItem(cJSON_GetObjectItem(v.get(), "channel"), 0), "threshold_filter");
  // SmallConstant leaves this filter's count at 0 and nine coefficients are written all the same,
  // so this array is not bounded by the constant copy.
  EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItem(filter, "coefficient")), 9);
}

TEST(ParameterText, WriterLeavesOutUnnamedValuesAndKeepsSixtyFourBitsAsStrings) {
  ZYNParametersJsonStructAdapter a;
  ZYNPulseGeneratorParameters pulse = InitializedSet<ZYNPulseGeneratorParameters>(ZYN_PARAMETER_ID_PULSE_GENERATOR2);
  // A value without a name leaves its key out altogether; the expected text goes straight from
  // "id" to "edge".
  pulse.source = static_cast<ZYNEventSource>(5);
  pulse.edge = ZYN_EDGE_RISING;
  pulse.length = -1;
  Tree p(a.Generate(ZYN_PARAMETER_ID_PULSE_GENERATOR2, &pulse));
  EXPECT_EQ(Print(p.get()), R"({"id":"ZYN_PARAMETER_ID_PULSE_GENERATOR2","edge":"ZYN_EDGE_RISING","length":"-1"})");

  ZYNTimestampSynchronizationParameters ts =
      InitializedSet<ZYNTimestampSynchronizationParameters>(ZYN_PARAMETER_ID_TIMESTAMP_SYNCHRONIZATION);
  // The largest 64-bit value. As a JSON number read into a double it would be rounded to 2 to the
  // power of 64, hence the string.
  ts.seed = 18446744073709551615ull;
  Tree t(a.Generate(ZYN_PARAMETER_ID_TIMESTAMP_SYNCHRONIZATION, &ts));
  EXPECT_STREQ(cJSON_GetObjectItem(t.get(), "seed")->valuestring, "18446744073709551615");

  a.Init(SmallConstant());
  ZYNDataReadoutParameters readout = InitializedSet<ZYNDataReadoutParameters>(ZYN_PARAMETER_ID_DATA_READOUT);
  readout.common.memory_owner = ZYN_MEMORY_OWNER_MAX_VAL;
  Tree r(a.Generate(ZYN_PARAMETER_ID_DATA_READOUT, &readout));
  EXPECT_EQ(Print(cJSON_GetObjectItem(r.get(), "common")), "{}");

  ZYNDataTransferParameters transfer = InitializedSet<ZYNDataTransferParameters>(ZYN_PARAMETER_ID_DATA_TRANSFER);
  transfer.channel[0].nof_buffers = 2;
  // Sits in the last of 16 places while nof_buffers is 2. That it is written shows that the
  // address array goes out in full and is not cut at the buffer count.
  transfer.channel[0].record_buffer_bus_address[15] = 0xFFFFFFFF00000000ull;
  transfer.common.bku_doorbell_value_mask = 0xFFFFFFFFu;
  Tree x(a.Generate(ZYN_PARAMETER_ID_DATA_TRANSFER, &transfer));
  const cJSON* ch0 = cJSON_GetArrayItem(cJSON_GetObjectItem(x.get(), "channel"), 0);
  const cJSON* addresses = cJSON_GetObjectItem(ch0, "record_buffer_bus_address");
  EXPECT_EQ(cJSON_GetArraySize(addresses), 16);
  EXPECT_STREQ(cJSON_GetArrayItem(addresses, 15)->valuestring, "18446744069414584320");
  // The buffer pointers are not part of the text; the bus addresses beside them are.
  EXPECT_EQ(cJSON_GetObjectItem(ch0, "record_buffer"), nullptr);
  // A 32-bit unsigned value fits a double exactly and is written as a number. It must not pass
  // through a signed int, which would turn it into -1.
  EXPECT_EQ(Print(cJSON_GetObjectItem(cJSON_GetObjectItem(x.get(), "common"), "bku_doorbell_value_mask")),
            "4294967295");
}

TEST(ParameterText, TopLevelTextHasTwelvePortsAndTheNestedSetsInOrder) {
  ZYNParametersJsonStructAdapter a;
  a.Init(SmallConstant());
  auto top = std::make_unique<ZYNParameters>(InitializedSet<ZYNParameters>(ZYN_PARAMETER_ID_TOP));
  // InitializedSet leaves the identifiers of the nested ports at 0, and the writer would then give
  // each port as "id" alone. Each one gets the identifier that belongs to its place.
  for (int p = 0; p < 12; ++p)
    top->port[p].id = static_cast<ZYNParameterId>(PortSetIdAt(PortMap::PortSet, p));
  // Turns one port back into an entry without a port, to show that it keeps its place in the array
  // and does not shift those after it.
  top->port[ZYN_PORT_MTCA].id = ZYN_PARAMETER_ID_RESERVED;
  Tree t(a.Generate(ZYN_PARAMETER_ID_TOP, top.get()));
  std::string keys;
  for (const cJSON* member = t->child; member != nullptr; member = member->next)
    keys += std::string(member->string) + " ";
  EXPECT_EQ(keys,
            "id constant afe port event_source function test_pattern signal_processing acquisition transfer readout ");
  const cJSON* ports = cJSON_GetObjectItem(t.get(), "port");
  EXPECT_EQ(cJSON_GetArraySize(ports), 12);
  EXPECT_EQ(Print(cJSON_GetArrayItem(ports, ZYN_PORT_MTCA)), R"({"id":"ZYN_PARAMETER_ID_RESERVED"})");
  EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItem(cJSON_GetArrayItem(ports, ZYN_PORT_GPIOA), "pin")), 3);
  std::string event_keys;
  for (const cJSON* member = cJSON_GetObjectItem(t.get(), "event_source")->child; member; member = member->next)
    event_keys += std::string(member->string) + " ";
  // The list has no "software" key: that part of the event sources is not written inside the
  // larger set, though it can be generated on its own.
  EXPECT_EQ(event_keys, "id periodic level level_matrix port matrix ");
}

TEST(ParameterText, DispatchRefusesUnsupportedIdentifiers) {
  ZYNParametersJsonStructAdapter a;
  ZYNParameters* none = nullptr;
  ZYNEventSourceSoftwareParameters software =
      InitializedSet<ZYNEventSourceSoftwareParameters>(ZYN_PARAMETER_ID_EVENT_SOURCE_SOFTWARE);
  EXPECT_EQ(a.Generate(ZYN_PARAMETER_ID_RESERVED, &software), nullptr);
  // 48 is one past the last identifier that PortSetIdAt tries, so this checks the upper end of the
  // range.
  EXPECT_EQ(a.Generate(static_cast<ZYNParameterId>(48), &software), nullptr);
  EXPECT_EQ(a.Generate(ZYN_PARAMETER_ID_TOP, none), nullptr);
  Tree s(a.Generate(ZYN_PARAMETER_ID_EVENT_SOURCE_SOFTWARE, &software));
  EXPECT_EQ(Print(s.get()),
            R"({"id":"ZYN_PARAMETER_ID_EVENT_SOURCE_SOFTWARE","reference_clock_synchronization_enabled":0,)"
            R"("reference_clock_synchronization_edge":"ZYN_EDGE_FALLING"})");
  Tree reserved = ParseText(R"({"id":"ZYN_PARAMETER_ID_RESERVED"})");
  // The text says reserved while the set says software, and the message names 0, so the identifier
  // in the text decides here.
  EXPECT_EQ(a.Parse(reserved.get(), static_cast<void*>(&software)), -1);
  EXPECT_EQ(a.Parse(reserved.get(), static_cast<void*>(nullptr)), -1);
  // Messages are joined by newlines, and the one about a null pointer ends in a newline of its
  // own, which explains the blank line in the middle and the newline at the end. For a null
  // pointer the identifier is not reported as well.
  EXPECT_EQ(Errors(a), "Unsupported parameter id '0'.\n"
                       "Unsupported parameter id '48'.\n"
                       "Invalid pointer to parameters: NULL.\n\n"
                       "Unsupported parameter id '0'.\n"
                       "Invalid pointer to parameters: NULL.\n");
}

// -- the reader --

struct ReaderCase {
  const char* name;
  const char* text;
  int result;
  // Null for cases whose expected text is built in the test because it is long or checked just at
  // its start.
  const char* errors;
};

// Each case reads a text into an acquisition set initialised for a
// two-channel device.
TEST(ParameterText, ReaderRulesForAcquisitionText) {
  static const ReaderCase kCases[] = {
      {"unknown keys are ignored",
       R"({"id":"ZYN_PARAMETER_ID_DATA_ACQUISITION","colour":"blue","common":{"x":1},"channel":[]})", 0, ""},
      {"common may be absent", R"({"id":"ZYN_PARAMETER_ID_DATA_ACQUISITION","channel":[]})", 0, ""},
      {"channel may not", R"({"id":"ZYN_PARAMETER_ID_DATA_ACQUISITION"})", -1, "channel: expected an array"},
      {"too many channels", R"({"id":"ZYN_PARAMETER_ID_DATA_ACQUISITION","channel":[{},{},{}]})", -1, nullptr},
      {"a missing member and a number for a 64-bit value",
       R"({"id":"ZYN_PARAMETER_ID_DATA_ACQUISITION","channel":[{"horizontal_offset":"-5","record_length":1000,)"
       R"("nof_records":"3","bytes_per_sample":"2","trigger_source":"ZYN_EVENT_SOURCE_TRIG",)"
       R"("trigger_edge":"ZYN_EDGE_RISING","trigger_blocking_source":"ZYN_FUNCTION_GPIO"}]})",
       -1,
       "channel[0].record_length: expected a string\n"
       "channel[0].bku_forced_metadata_interval: expected a string"},
      {"an element that is no object", R"({"id":"ZYN_PARAMETER_ID_DATA_ACQUISITION","channel":[7]})", -1, nullptr},
      {"no object at all", R"([1,2])", -1, "expected a JSON object\nid: expected a string"},
      {"an unknown set name", R"({"id":"ZYN_PARAMETER_ID_SOMETHING"})", -1,
       "id: unknown 'ZYNParameterId' enumeration 'ZYN_PARAMETER_ID_SOMETHING'"},
  };
  // Builds the text for three empty channels on a two-channel device: eight lines each for the
  // first two, then one line for the third, which is refused as a whole. The keys have to stand in
  // the order in which the reader looks them up.
  std::string too_many;
  for (int i = 0; i < 2; ++i) {
    for (const char* key :
         {"horizontal_offset", "record_length", "nof_records", "bytes_per_sample", "bku_forced_metadata_interval",
          "trigger_source", "trigger_edge", "trigger_blocking_source"})
      too_many += "channel[" + std::to_string(i) + "]." + key + ": expected a string\n";
  }
  too_many += "channel[2]: too many elements in array, expected 2";
  // Checked as a prefix, since the same two lines go on for the remaining members of that channel.
  std::string not_object = "channel[0]: expected a JSON object\nchannel[0].horizontal_offset: expected a string";
  for (const ReaderCase& c : kCases) {
    SCOPED_TRACE(c.name);
    ZYNParametersJsonStructAdapter a;
    a.Init(SmallConstant());
    Tree doc = ParseText(c.text);
    ASSERT_TRUE(doc);
    ZYNDataAcquisitionParameters set = InitializedSet<ZYNDataAcquisitionParameters>(ZYN_PARAMETER_ID_DATA_ACQUISITION);
    // Values the text does not set successfully, put in beforehand so that the checks at the end
    // can tell "left alone" from "reset to 0".
    set.channel[0].record_length = 77;
    set.channel[0].bku_forced_metadata_interval = 9;
    EXPECT_EQ(a.Parse(doc.get(), static_cast<void*>(&set)), c.result);
    std::string errors = Errors(a);
    if (c.errors != nullptr) {
      EXPECT_EQ(errors, c.errors);
    } else if (std::string(c.name) == "too many channels") {
      EXPECT_EQ(errors, too_many);
    } else {
      EXPECT_EQ(errors.substr(0, not_object.size()), not_object);
    }
    if (std::string(c.name) == "a missing member and a number for a 64-bit value") {
      EXPECT_EQ(set.channel[0].record_length, 77); // refused: keeps its value
      EXPECT_EQ(set.channel[0].bku_forced_metadata_interval, 9);
      EXPECT_EQ(set.channel[0].horizontal_offset, -5); // read all the same
      EXPECT_EQ(set.channel[0].trigger_blocking_source, ZYN_FUNCTION_GPIO);
    }
  }
}

// The reader takes a member found where the writer puts it only because no
// two rows of one table share a key.
TEST(ParameterText, NoTableNamesTwoMembersAlike) {
  // A stack of tables still to check, started from the parameter sets and extended by the nested
  // tables met on the way.
  std::vector<const StructDesc*> pending;
#define ZYN_PARAMETER_SET(name, value, structure, size, log) pending.push_back(&StructTraits<structure>::Desc());
#include "zyn/ZYNParameterSets.def"
#undef ZYN_PARAMETER_SET
  std::set<const StructDesc*> seen;
  while (!pending.empty()) {
    const StructDesc* desc = pending.back();
    pending.pop_back();
    // Several sets share nested tables; one already seen is passed over, which avoids double
    // reports and lets the walk end.
    if (!seen.insert(desc).second)
      continue;
    std::set<std::string> keys;
    for (size_t i = 0; i < desc->count; ++i) {
      const Member& m = desc->members[i];
      EXPECT_TRUE(keys.insert(m.key).second) << desc->name << "." << m.key;
      // nested is a function that returns the table, null for a member that is no structure.
      if (m.nested != nullptr)
        pending.push_back(&m.nested());
    }
  }
  // Makes sure that the walk reached a good number of tables and did not pass on an empty list.
  EXPECT_GT(seen.size(), 20u);
}

TEST(ParameterText, ReaderFindsMembersInAnyOrderAndTakesTheFirstOfTwo) {
  // The writer's order, then the same members reversed, with keys of no
  // member between them (more than a few, so lookups fall back to searching
  // for good), and with a member given twice: the first counts, wherever the
  // second stands.
  auto read = [](const std::string& channel) {
    // Reads one channel object with a new adapter into a new set, so the results of two texts can
    // be compared directly. The whole parse has to succeed without a message.
    ZYNParametersJsonStructAdapter a;
    a.Init(SmallConstant());
    Tree doc = ParseText(R"({"id":"ZYN_PARAMETER_ID_DATA_ACQUISITION","channel":[)" + channel + "]}");
    EXPECT_TRUE(doc);
    ZYNDataAcquisitionParameters set = InitializedSet<ZYNDataAcquisitionParameters>(ZYN_PARAMETER_ID_DATA_ACQUISITION);
    EXPECT_EQ(a.Parse(doc.get(), static_cast<void*>(&set)), 0) << channel;
    EXPECT_EQ(Errors(a), "") << channel;
    return set.channel[0];
  };
  const char* const kMembers[] = {
      R"("horizontal_offset":"-5")",  R"("record_length":"1000")",
      R"("nof_records":"3")",         R"("bytes_per_sample":"2")",
      R"("bku_forced_metadata_interval":"9")", R"("trigger_source":"ZYN_EVENT_SOURCE_TRIG")",
      R"("trigger_edge":"ZYN_EDGE_RISING")",   R"("trigger_blocking_source":"ZYN_FUNCTION_GPIO")",
  };
  std::string in_order, reversed, with_others;
  // Builds the three orders in one pass. In the last one (i * 3) % 8 gives 0, 3, 6, 1, 4, 7, 2, 5,
  // which takes each member once because 3 and 8 have no common factor.
  for (size_t i = 0; i < 8; ++i) {
    in_order += (i ? "," : "") + std::string(kMembers[i]);
    reversed += (i ? "," : "") + std::string(kMembers[7 - i]);
    with_others += (i ? "," : "") + std::string(R"("other_)") + std::to_string(i) + R"(":[1,{"a":2}],)" +
                   kMembers[(i * 3) % 8];
  }
  const auto expected = read("{" + in_order + "}");
  EXPECT_EQ(expected.record_length, 1000);
  EXPECT_EQ(expected.trigger_edge, ZYN_EDGE_RISING);
  for (const std::string& text : {reversed, with_others}) {
    const auto got = read("{" + text + "}");
    // Covers the whole channel, so a member stored in the wrong place is found as well as one not
    // read.
    EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << text;
  }
  struct Twice {
    const char* text;
    int64_t nof_records;
  } cases[] = {
      // the second where the writer puts the member, the first passed over
      {R"({"nof_records":"5","horizontal_offset":"-5","record_length":"1000","nof_records":"6"})", 5},
      // the first where the writer puts it, the second further on
      {R"({"horizontal_offset":"-5","record_length":"1000","nof_records":"5","x":0,"nof_records":"6"})", 5},
      // both passed over
      {R"({"nof_records":"5","nof_records":"6","horizontal_offset":"-5","record_length":"1000"})", 5},
  };
  // The case texts hold members 0 to 2 in some order. The closing brace is taken off, members 3 to
  // 7 are appended so that nothing is reported as absent, and the brace is put back in the call.
  for (const Twice& c : cases) {
    std::string text = c.text;
    text.pop_back();
    for (size_t i = 3; i < 8; ++i)
      text += "," + std::string(kMembers[i]);
    EXPECT_EQ(read(text + "}").nof_records, c.nof_records) << text;
  }
}

TEST(ParameterText, ReaderOfPortSetsFollowsTheIdentifier) {
  ZYNParametersJsonStructAdapter a;
  a.Init(SmallConstant());
  ZYNPortParameters port = InitializedSet<ZYNPortParameters>(ZYN_PARAMETER_ID_PORT_GPIOA);
  Tree wrong = ParseText(R"({"id":"ZYN_PARAMETER_ID_DBS","pin":[]})");
  // The identifier is stored before it is checked against the ports, so a refused text still
  // changes the set.
  EXPECT_EQ(a.Parse(wrong.get(), port), -1);
  EXPECT_EQ(port.id, ZYN_PARAMETER_ID_DBS); // stored as the text names it
  Tree reserved = ParseText(R"({"id":"ZYN_PARAMETER_ID_RESERVED","pin":"anything"})");
  // For the reserved identifier the reader stops after "id", so the string in place of the pin
  // array is not an error.
  EXPECT_EQ(a.Parse(reserved.get(), port), 0); // an entry without a port
  const char* pins =
      R"({"input_impedance":"ZYN_IMPEDANCE_HIGH","direction":"ZYN_DIRECTION_OUT","function":"ZYN_FUNCTION_GPIO",)"
      R"("value":1,"invert_output":0})";
  Tree four = ParseText(std::string(R"({"id":"ZYN_PARAMETER_ID_PORT_GPIOA","pin":[)") + pins + "," + pins + "," + pins +
                        "," + pins + "]}");
  // GPIOA has three pins here. The first three elements are stored and the fourth is reported and
  // dropped, so pin[3] keeps its zero, which is ZYN_FUNCTION_INVALID.
  EXPECT_EQ(a.Parse(four.get(), port), -1);
  EXPECT_EQ(port.pin[2].function, ZYN_FUNCTION_GPIO);
  EXPECT_EQ(port.pin[3].function, ZYN_FUNCTION_INVALID);
  ZYNEventSourcePortParameters es = InitializedSet<ZYNEventSourcePortParameters>(ZYN_PARAMETER_ID_EVENT_SOURCE_GPIOA);
  Tree bad_threshold = ParseText(R"({"id":"ZYN_PARAMETER_ID_EVENT_SOURCE_PXIE","pin":[{}]})");
  EXPECT_EQ(a.Parse(bad_threshold.get(), es), -1); // PXIE has no pins on this device
  Tree gpio = ParseText(R"({"id":"ZYN_PARAMETER_ID_PORT_TRIG","pin":[]})");
  // PORT_TRIG does name a port, but as a port set. The event-source structure accepts identifiers
  // from its own map alone and reports this one by its number.
  EXPECT_EQ(a.Parse(gpio.get(), es), -1);
  EXPECT_EQ(Errors(a), "unknown port parameter id '7'\n"
                       "pin[3]: too many elements in array, expected 3\n"
                       "pin[0]: too many elements in array, expected 0\n"
                       "unknown event source port parameter id '20'");
}

TEST(ParameterText, ErrorPathsNameTheNestedMember) {
  ZYNParametersJsonStructAdapter a;
  a.Init(FullConstant());
  auto es = std::make_unique<ZYNEventSourceParameters>(
      InitializedSet<ZYNEventSourceParameters>(ZYN_PARAMETER_ID_EVENT_SOURCE));
  Tree writer(a.Generate(ZYN_PARAMETER_ID_EVENT_SOURCE, es.get()));
  ASSERT_TRUE(writer);
  // Text of the GPIOA entry with its third pin's threshold as a string.
  cJSON* gpioa = cJSON_GetArrayItem(cJSON_GetObjectItem(writer.get(), "port"), ZYN_PORT_GPIOA);
  // The port identifiers in es are 0, so the writer gave this entry as "id" alone; it needs a real
  // name before the pins added below are read.
  cJSON_SetValuestring(cJSON_GetObjectItem(gpioa, "id"), "ZYN_PARAMETER_ID_EVENT_SOURCE_GPIOA");
  cJSON* pins = cJSON_CreateArray();
  for (int i = 0; i < 3; ++i) {
    cJSON* pin = cJSON_CreateObject();
    // Two numbers and then a string, so the error has to carry the index of the third pin. The
    // array and its pins pass to the tree as they are added and are released with it.
    cJSON_AddItemToObject(pin, "threshold", i == 2 ? cJSON_CreateString("high") : cJSON_CreateNumber(0.5));
    cJSON_AddItemToObject(pin, "reference_clock_synchronization_enabled", cJSON_CreateNumber(1));
    cJSON_AddItemToObject(pin, "reference_clock_synchronization_edge", cJSON_CreateString("ZYN_EDGE_RISING"));
    cJSON_AddItemToArray(pins, pin);
  }
  cJSON_AddItemToObject(gpioa, "pin", pins);
  cJSON_DeleteItemFromObject(writer.get(), "matrix");
  EXPECT_EQ(a.Parse(writer.get(), static_cast<void*>(es.get())), -1);
  // With the object gone, a lookup inside it reports the parent again and then the member itself.
  // The matrix has two such lookups, "id" and "input", which gives the last four lines.
  EXPECT_EQ(Errors(a), "port[7].pin[2].threshold: expected a number\n"
                       "matrix: expected a JSON object\n"
                       "matrix.id: expected a string\n"
                       "matrix: expected a JSON object\n"
                       "matrix.input: expected an array");
  // An error does not end the reading: the pin before the bad threshold is stored, and so is the
  // edge that follows it in the same pin.
  EXPECT_EQ(es->port[ZYN_PORT_GPIOA].pin[1].threshold, 0.5);
  EXPECT_EQ(es->port[ZYN_PORT_GPIOA].pin[2].reference_clock_synchronization_edge, ZYN_EDGE_RISING);
}

TEST(ParameterText, ReaderSpecialMembers) {
  ZYNParametersJsonStructAdapter a;
  a.Init(SmallConstant());
  // The level matrix does not read its "id".
  ZYNEventSourceLevelMatrixParameters lm =
      InitializedSet<ZYNEventSourceLevelMatrixParameters>(ZYN_PARAMETER_ID_EVENT_SOURCE_LEVEL_MATRIX);
  // One channel is given for a device with two. Fewer elements than the device has are accepted;
  // more are not.
  Tree lm_text = ParseText(R"({"channel":[{"enabled":1,"edge":"ZYN_EDGE_BOTH"}]})");
  EXPECT_EQ(a.Parse(lm_text.get(), lm), 0);
  EXPECT_EQ(lm.id, ZYN_PARAMETER_ID_EVENT_SOURCE_LEVEL_MATRIX);
  EXPECT_EQ(lm.channel[0].edge, ZYN_EDGE_BOTH);
  // The clock system misses one member; the others are still read.
  ZYNClockSystemParameters clock = InitializedSet<ZYNClockSystemParameters>(ZYN_PARAMETER_ID_CLOCK_SYSTEM);
  // Put in beforehand, as the text lacks this member: after the failed parse the old value must
  // still be there.
  clock.sampling_frequency = 2.5e9;
  Tree clock_text = ParseText(
      R"({"id":"ZYN_PARAMETER_ID_CLOCK_SYSTEM","clock_generator":"ZYN_CLOCK_GENERATOR_EXTERNAL_CLOCK",)"
      R"("reference_source":"ZYN_REFERENCE_CLOCK_SOURCE_PORT_CLK","reference_frequency":1e7,"delay_adjustment":0.5,)"
      R"("low_jitter_mode_enabled":1,"delay_adjustment_enabled":1})");
  EXPECT_EQ(a.Parse(clock_text.get(), static_cast<void*>(&clock)), -1);
  EXPECT_EQ(clock.sampling_frequency, 2.5e9);
  EXPECT_EQ(clock.delay_adjustment_enabled, 1);
  // FIR: up to ten numbers without an error, a string ends that array.
  ZYNFirFilterParameters fir = InitializedSet<ZYNFirFilterParameters>(ZYN_PARAMETER_ID_FIR_FILTER);
  Tree fir_text =
      ParseText(R"({"id":"ZYN_PARAMETER_ID_FIR_FILTER","channel":[{"coefficient":[1,2,3,4,5,6,7,8,9,10,11,12],)"
                R"("coefficient_fixed_point":[1,2,3,"4",5],"format":"ZYN_COEFFICIENT_FORMAT_FIXED_POINT",)"
                R"("rounding_method":"ZYN_ROUNDING_METHOD_TIE_TO_EVEN"}]})");
  EXPECT_EQ(a.Parse(fir_text.get(), static_cast<void*>(&fir)), -1);
  // Twelve numbers were given and the tenth is stored. The last two are dropped without a message,
  // and the device's count of three does not limit the reading.
  EXPECT_EQ(fir.channel[0].coefficient[9], 10.0);
  EXPECT_EQ(fir.channel[0].coefficient_fixed_point[2], 3);
  // The string at index 3 ends the array, so the number 5 after it is not read and this element
  // stays 0.
  EXPECT_EQ(fir.channel[0].coefficient_fixed_point[4], 0);
  EXPECT_EQ(fir.channel[0].format, ZYN_COEFFICIENT_FORMAT_FIXED_POINT);
  // A pattern generator for a device with one generator.
  ZYNFunctionParameters function = InitializedSet<ZYNFunctionParameters>(ZYN_PARAMETER_ID_FUNCTION);
  // Writing goes through an adapter of its own, so that nothing it might report gets into the
  // messages of a.
  ZYNParametersJsonStructAdapter writer;
  writer.Init(SmallConstant());
  Tree fn(writer.Generate(ZYN_PARAMETER_ID_FUNCTION, &function));
  cJSON* generators = cJSON_GetObjectItem(fn.get(), "pattern_generator");
  // A deep copy, because an item can belong to one array only; the array then owns it. The device
  // has one generator, so this second one is too many.
  cJSON_AddItemToArray(generators, cJSON_Duplicate(cJSON_GetArrayItem(generators, 0), true));
  EXPECT_EQ(a.Parse(fn.get(), static_cast<void*>(&function)), -1);
  EXPECT_EQ(Errors(a), "sampling_frequency: expected a number\n"
                       "channel[0].coefficient_fixed_point: array element 3 is not a number\n"
                       "pattern_generator[1]: too many elements in array, expected 1");
}

TEST(ParameterText, TopLevelReaderRefusesAThirteenthPort) {
  ZYNParametersJsonStructAdapter a;
  a.Init(SmallConstant());
  auto top = std::make_unique<ZYNParameters>(InitializedSet<ZYNParameters>(ZYN_PARAMETER_ID_TOP));
  Tree t(a.Generate(ZYN_PARAMETER_ID_TOP, top.get()));
  cJSON* ports = cJSON_GetObjectItem(t.get(), "port");
  // The thirteenth entry is a copy of the first and would be valid in itself, so the message can
  // come from its place in the array alone.
  cJSON_AddItemToArray(ports, cJSON_Duplicate(cJSON_GetArrayItem(ports, 0), true));
  cJSON_DeleteItemFromObject(t.get(), "constant"); // never read, may be absent
  EXPECT_EQ(a.Parse(t.get(), static_cast<void*>(top.get())), -1);
  EXPECT_EQ(Errors(a), "port[12]: too many elements in array, expected 12");
}

// The acquisition "common" part reads nothing, but is looked up like every
// member: a missing parent is reported there too.
TEST(ParameterText, TopLevelTextWithoutAnAcquisitionObject) {
  ZYNParametersJsonStructAdapter a;
  a.Init(SmallConstant());
  auto top = std::make_unique<ZYNParameters>(InitializedSet<ZYNParameters>(ZYN_PARAMETER_ID_TOP));
  Tree t(a.Generate(ZYN_PARAMETER_ID_TOP, top.get()));
  cJSON_DeleteItemFromObject(t.get(), "acquisition");
  EXPECT_EQ(a.Parse(t.get(), static_cast<void*>(top.get())), -1);
  // Three lookups go into the absent object. "id" and "channel" report the parent and then
  // themselves, two lines each; "common" reports the parent alone, which is the single line in the
  // middle.
  EXPECT_EQ(Errors(a), "acquisition: expected a JSON object\n"
                       "acquisition.id: expected a string\n"
                       "acquisition: expected a JSON object\n"
                       "acquisition: expected a JSON object\n"
                       "acquisition.channel: expected an array");
}

// The matrix reader takes all 8 inputs, whatever the device's input count.
TEST(ParameterText, MatrixInputsAreReadUpToEight) {
  ZYNParametersJsonStructAdapter a;
  a.Init(SmallConstant()); // 4 matrix inputs
  ZYNEventSourceMatrixParameters matrix =
      InitializedSet<ZYNEventSourceMatrixParameters>(ZYN_PARAMETER_ID_EVENT_SOURCE_MATRIX);
  std::string inputs;
  // Nine inputs, one more than the structure takes. Index 7 has to be stored and index 8 refused.
  for (int i = 0; i < 9; ++i)
    inputs += std::string(i ? "," : "") + R"({"source":"ZYN_EVENT_SOURCE_TRIG","edge":"ZYN_EDGE_RISING"})";
  Tree t = ParseText(R"({"id":"ZYN_PARAMETER_ID_EVENT_SOURCE_MATRIX","input":[)" + inputs + "]}");
  EXPECT_EQ(a.Parse(t.get(), static_cast<void*>(&matrix)), -1);
  EXPECT_EQ(Errors(a), "input[8]: too many elements in array, expected 8");
  EXPECT_EQ(matrix.input[7].source, ZYN_EVENT_SOURCE_TRIG);
}

TEST(ParameterText, InternalGainOffsetBeforeInitRefusesEveryChannel) {
  ZYNParametersJsonStructAdapter a;
  ZYNDigitalGainAndOffsetParametersInternal set =
      InitializedSet<ZYNDigitalGainAndOffsetParametersInternal>(ZYN_PARAMETER_ID_INTERNAL_DIGITAL_GAINANDOFFSET);
  Tree t = ParseText(R"({"id":"ZYN_PARAMETER_ID_INTERNAL_DIGITAL_GAINANDOFFSET","channel":[{"core":[]}]})");
  EXPECT_EQ(a.Parse(t.get(), static_cast<void*>(&set)), -1);
  // Without Init the channel limit is 0, so the first channel is refused by its index and its
  // "core" array is not looked at.
  EXPECT_EQ(Errors(a), "channel[0]: too many elements in array, expected 0");
}

TEST(ParameterText, ConstantCountsAboveTheCapacityAreCapped) {
  ZYNConstantParameters huge = FullConstant();
  // These counts are larger than the arrays they describe: 1000 channels for 8 places, 99 cores
  // for 4 and 64 pins for 16. Taken as they are, they would lead the writer past the end of the
  // set.
  huge.nof_channels = 1000;
  huge.channel[0].nof_adc_cores = 99;
  huge.port[ZYN_PORT_TRIG].nof_pins = 64;
  ZYNParametersJsonStructAdapter a;
  a.Init(huge);
  ZYNDigitalGainAndOffsetParametersInternal set =
      InitializedSet<ZYNDigitalGainAndOffsetParametersInternal>(ZYN_PARAMETER_ID_INTERNAL_DIGITAL_GAINANDOFFSET);
  Tree t(a.Generate(ZYN_PARAMETER_ID_INTERNAL_DIGITAL_GAINANDOFFSET, &set));
  const cJSON* channels = cJSON_GetObjectItem(t.get(), "channel");
  EXPECT_EQ(cJSON_GetArraySize(channels), 8);
  EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItem(channels->child, "core")), 4);
  // Adds a ninth channel to check the reader's side as well: its limit is the capped 8, which also
  // appears in the message, and not 1000.
  cJSON_AddItemToArray(cJSON_GetObjectItem(t.get(), "channel"), cJSON_Duplicate(channels->child, true));
  EXPECT_EQ(a.Parse(t.get(), static_cast<void*>(&set)), -1);
  EXPECT_EQ(Errors(a), "channel[8]: too many elements in array, expected 8");
  ZYNPortParameters port = InitializedSet<ZYNPortParameters>(ZYN_PARAMETER_ID_PORT_TRIG);
  Tree p(a.Generate(ZYN_PARAMETER_ID_PORT_TRIG, &port));
  EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItem(p.get(), "pin")), 16);
}

} // namespace
