// The JSON base layer: context paths and messages, the typed readers with
// their error texts, the text/stream/file conversions and number printing.
#include "json/JsonStructAdapter.h"
#include <dirent.h>
#include <sys/stat.h>

#include "DecimalCommaLocale.h"
#include "TempDirFixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using zyn::json::JsonStructAdapter;

// Deletes the node and everything below it, so only the root of a tree belongs in a Tree; children
// go with their parent.
struct TreeDeleter {
  void operator()(cJSON* p) const { cJSON_Delete(p); }
};
using Tree = std::unique_ptr<cJSON, TreeDeleter>;

// Text that cJSON cannot parse yields an empty Tree, which is why callers that go on to use the
// document assert it first.
Tree ParseText(const std::string& text) { return Tree(cJSON_Parse(text.c_str())); }

// Joins all recorded messages with newlines and no indentation, so that one comparison checks
// their number, order and wording together.
std::string Errors(const JsonStructAdapter& a) {
  std::string text;
  a.ErrorMessage(text, 0);
  return text;
}

// The printed text belongs to the caller and is released with cJSON_free, after it has been
// copied. A failed print becomes "<null>", which cannot be mistaken for the JSON text null.
std::string Print(const cJSON* tree) {
  char* text = zyn::json::PrintJson(tree, false);
  std::string result = text != nullptr ? text : "<null>";
  cJSON_free(text);
  return result;
}

// Descend pushes keys and returns the node it found; EnterIndex pushes only an index and touches
// no node. The message of the failing Descend names the path before "c" was added, whereas the
// path read afterwards includes it.
TEST(JsonStructAdapter, ContextPathJoinsKeysAndIndices) {
  JsonStructAdapter a;
  Tree doc = ParseText(R"({"a":{"b":[[{"c":1}]]}})");
  const char* keys[] = {"a", "b"};
  const cJSON* b = a.Descend(doc.get(), keys, 2);
  ASSERT_TRUE(cJSON_IsArray(b));
  a.EnterIndex(0);
  a.EnterIndex(1);
  a.Descend(nullptr, "c"); // not an object: recorded, key pushed all the same
  std::string path;
  a.ContextMessage(path, true);
  EXPECT_EQ(path, "a.b[0][1].c: ");
  a.ContextMessage(path, false);
  EXPECT_EQ(path, "a.b[0][1].c");
  EXPECT_EQ(Errors(a), "a.b[0][1]: expected a JSON object");
  // Only five levels are on the path, so asking for 100 shows that Ascend stops at the root. An
  // empty path also drops the ": " that the flag would otherwise add.
  a.Ascend(100);
  a.ContextMessage(path, true);
  EXPECT_EQ(path, "");
  EXPECT_EQ(a.Depth(), 0u);
}

// An application that uses cJSON itself keeps the memory hooks it installed.
size_t g_hooked_allocations = 0;
// Counts and then forwards to malloc, so that std::free remains the right partner for it in the
// hooks.
void* CountingMalloc(size_t size) {
  ++g_hooked_allocations;
  return std::malloc(size);
}

TEST(JsonStructAdapter, InitLeavesTheApplicationsMemoryHooksAlone) {
  cJSON_Hooks hooks{CountingMalloc, std::free};
  cJSON_InitHooks(&hooks);
  JsonStructAdapter a;
  a.Init();
  // Zeroed after Init, so that only what Generate allocates is counted.
  g_hooked_allocations = 0;
  Tree node(a.Generate("text"));
  const size_t counted = g_hooked_allocations;
  // Released while the hooks that allocated it are still installed, so both halves go through the
  // same pair.
  node.reset();
  // The hooks are global to the process. Passing null restores the defaults, and doing so before
  // the expectation keeps the later tests off the counting allocator.
  cJSON_InitHooks(nullptr);
  EXPECT_GT(counted, 0u);
}

// Init empties the error list, so the long message after it is again the first one. Of its 2000
// characters 1023 remain.
TEST(JsonStructAdapter, MessagesRenderIndentedAndAreCutAt1023) {
  JsonStructAdapter a;
  a.Error("A");
  a.Error("B");
  std::string text;
  a.ErrorMessage(text, 2);
  EXPECT_EQ(text, "  A\n  B");
  a.Init();
  EXPECT_FALSE(a.HasErrors());
  a.Error("%s", std::string(2000, 'x').c_str());
  EXPECT_EQ(a.Errors().at(0).size(), 1023u);
}

// A missing member is no error to Descend itself; the reader reports it when it gets the null
// node. A missing parent is reported by Descend and then again by the reader, which gives two
// messages for the second lookup. Every key is pushed even when nothing is found, so Ascend must
// still be called to match.
TEST(JsonStructAdapter, MissingMemberUnderMissingParentRecordsBoth) {
  JsonStructAdapter a;
  Tree doc = ParseText(R"({"other":1})");
  int32_t value = 7;
  a.Parse(a.Descend(doc.get(), "flag"), value);
  a.Ascend(1);
  const char* keys[] = {"parent", "flag"};
  a.Parse(a.Descend(doc.get(), keys, 2), value);
  EXPECT_EQ(Errors(a), "flag: expected a number\nparent: expected a JSON object\nparent.flag: expected a number");
  EXPECT_EQ(value, 7);
}

// One row per reading of a single JSON value into a member of some type.
struct ScalarCase {
  const char* json; // the member's value
  const char* type; // "i32", "u32", "f64", "i64", "u64"
  int result;
  const char* value; // expected value as text, or the unchanged sentinel
  const char* error; // expected message, "" for none
};

// Returns the member as text after the attempt, so that one table can hold all five types. Each
// variable starts at -77 or 77, and a refused value shows up as that number. A type name not
// tested for falls through to the unsigned 64-bit reader.
std::string ReadScalar(JsonStructAdapter& a, const cJSON* node, const std::string& type, int& result) {
  if (type == "i32") {
    int32_t v = -77;
    result = a.Parse(node, v);
    return std::to_string(v);
  }
  if (type == "u32") {
    uint32_t v = 77;
    result = a.Parse(node, v);
    return std::to_string(v);
  }
  if (type == "f64") {
    double v = -77;
    result = a.Parse(node, v);
    return zyn::json::FormatDouble(v);
  }
  if (type == "i64") {
    int64_t v = -77;
    result = a.Parse(node, v);
    return std::to_string(v);
  }
  uint64_t v = 77;
  result = a.Parse(node, v);
  return std::to_string(v);
}

TEST(JsonStructAdapter, ScalarReaders) {
  // The signed 32-bit reader cuts fractions and clamps, so 1e12 gives 2147483647, but the unsigned
  // one refuses what is out of range. 64-bit values travel as strings, since a double holds
  // integers exactly only up to 2^53. They may have leading blanks and a plus sign, but nothing
  // after the digits. An overflowing one fails and still leaves the limit in the member, so
  // callers must go by the result, not the value.
  static const ScalarCase kCases[] = {
      {"3.9", "i32", 0, "3", ""},
      {"2.9", "i32", 0, "2", ""},
      {"1e12", "i32", 0, "2147483647", ""},
      {"-1e12", "i32", 0, "-2147483648", ""},
      {"true", "i32", -1, "-77", "m: expected a number"},
      {"\"5\"", "i32", -1, "-77", "m: expected a number"},
      {"4294967295", "u32", 0, "4294967295", ""},
      {"7.5", "u32", 0, "7", ""},
      {"-1", "u32", -1, "77", "m: converting '-1' to a 32-bit unsigned integer failed"},
      {"4294967296", "u32", -1, "77", "m: converting '4294967296' to a 32-bit unsigned integer failed"},
      {"0.25", "f64", 0, "0.25", ""},
      {"null", "f64", -1, "-77", "m: expected a number"},
      {"\"5\"", "i64", 0, "5", ""},
      {"\"-9223372036854775808\"", "i64", 0, "-9223372036854775808", ""},
      {"\"  +42\"", "i64", 0, "42", ""},
      {"5", "i64", -1, "-77", "m: expected a string"},
      {"\"12abc\"", "i64", -1, "-77", "m: converting '12abc' to a 64-bit signed integer failed"},
      {"\"abc\"", "i64", -1, "-77", "m: converting 'abc' to a 64-bit signed integer failed"},
      {"\"\"", "i64", -1, "-77", "m: converting '' to a 64-bit signed integer failed"},
      {"\"12 \"", "i64", -1, "-77", "m: converting '12 ' to a 64-bit signed integer failed"},
      {"\"9223372036854775808\"", "i64", -1, "9223372036854775807",
       "m: converting '9223372036854775808' to a 64-bit signed integer failed"},
      {"\"00000000000000000000000000000001\"", "i64", -1, "-77",
       "m: converting '00000000000000000000000000000001' to a 64-bit signed integer failed"},
      {"\"18446744073709551615\"", "u64", 0, "18446744073709551615", ""},
      {"\"-1\"", "u64", -1, "77", "m: converting '-1' to a 64-bit unsigned integer failed"},
      {"\"18446744073709551616\"", "u64", -1, "18446744073709551615",
       "m: converting '18446744073709551616' to a 64-bit unsigned integer failed"},
  };
  for (const ScalarCase& c : kCases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.json);
    JsonStructAdapter a;
    // The value is wrapped in a member so that the messages carry a path, "m: ".
    Tree doc = ParseText(std::string("{\"m\":") + c.json + "}");
    ASSERT_TRUE(doc);
    int result = 0;
    std::string value = ReadScalar(a, a.Descend(doc.get(), "m"), c.type, result);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(Errors(a), c.error);
  }
}

// cJSON reads a number beyond the double range as an infinity, which the
// writer prints as null: every number reader refuses it, so no accepted
// text fails to come back.
TEST(JsonStructAdapter, NumbersBeyondTheDoubleRangeAreRefusedWithTheirPath) {
  JsonStructAdapter a;
  Tree doc = ParseText(R"({"s":{"d":1e999,"i":-1e999,"u":1e999},"arr":[1,-1e999],"ints":[1e999]})");
  // The text itself is valid JSON: 1e999 parses, and it is the typed readers that have to turn it
  // down.
  ASSERT_TRUE(doc);
  const char* d_keys[] = {"s", "d"};
  double d = 5;
  EXPECT_EQ(a.Parse(a.Descend(doc.get(), d_keys, 2), d), -1);
  // Takes off both keys pushed by the Descend above. Without it the next message would begin with
  // "s.d.s.i".
  a.Ascend(2);
  EXPECT_EQ(d, 5);
  const char* i_keys[] = {"s", "i"};
  int32_t i = 5;
  EXPECT_EQ(a.Parse(a.Descend(doc.get(), i_keys, 2), i), -1);
  a.Ascend(2);
  EXPECT_EQ(i, 5);
  const char* u_keys[] = {"s", "u"};
  uint32_t u = 5;
  EXPECT_EQ(a.Parse(a.Descend(doc.get(), u_keys, 2), u), -1);
  a.Ascend(2);
  // Elements are stored as they are converted: the 1 arrives before element 1 is refused, and the
  // 7 stays in the slot of the refused one.
  double values[2] = {0, 7};
  EXPECT_EQ(a.Parse(a.Descend(doc.get(), "arr"), values, 2), -1);
  a.Ascend(1);
  EXPECT_EQ(values[0], 1);
  EXPECT_EQ(values[1], 7);
  int32_t ints[1] = {7};
  EXPECT_EQ(a.Parse(a.Descend(doc.get(), "ints"), ints, 1), -1);
  a.Ascend(1);
  EXPECT_EQ(ints[0], 7);
  EXPECT_EQ(Errors(a), "s.d: converting 'inf' to a double failed\n"
                       "s.i: converting '-inf' to a 32-bit signed integer failed\n"
                       "s.u: converting 'inf' to a 32-bit unsigned integer failed\n"
                       "arr: converting array element 1 '-inf' to a double failed\n"
                       "ints: converting array element 0 'inf' to a 32-bit signed integer failed");
}

// The size counts the terminator: five bytes take "abcd" and a NUL. In a larger buffer the whole
// rest is zeroed, so none of the 'x' bytes set beforehand survive.
TEST(JsonStructAdapter, TextReaderCutsAndTerminates) {
  JsonStructAdapter a;
  Tree doc = ParseText(R"({"t":"abcdefgh"})");
  char text[5];
  std::memset(text, 'x', sizeof(text));
  EXPECT_EQ(a.Parse(cJSON_GetObjectItem(doc.get(), "t"), text, sizeof(text)), 0);
  EXPECT_STREQ(text, "abcd");
  char wide[12];
  std::memset(wide, 'x', sizeof(wide));
  EXPECT_EQ(a.Parse(cJSON_GetObjectItem(doc.get(), "t"), wide, sizeof(wide)), 0);
  // Both strings are built with an explicit length, since otherwise they would end at the first
  // NUL and the padding would go unchecked.
  EXPECT_EQ(std::string(wide, sizeof(wide)), std::string("abcdefgh\0\0\0\0", 12));
}

// The count is the capacity of the target, not a length the array must have. Twelve elements fill
// nine slots without an error, and two elements leave slots 2 and 3 at -1.
TEST(JsonStructAdapter, NumberArraysFillFromTheFirstElement) {
  JsonStructAdapter a;
  Tree doc = ParseText(R"({"long":[1,2,3,4,5,6,7,8,9,10,11,12],"short":[1.5,2.5],"bad":[1,2,"x",4],
                           "big":["1","18446744073709551615","-3"],"no":{}})");
  double nine[9] = {};
  EXPECT_EQ(a.Parse(cJSON_GetObjectItem(doc.get(), "long"), nine, 9), 0);
  EXPECT_EQ(nine[8], 9.0);
  double some[4] = {-1, -1, -1, -1};
  EXPECT_EQ(a.Parse(cJSON_GetObjectItem(doc.get(), "short"), some, 4), 0);
  EXPECT_EQ(some[1], 2.5);
  EXPECT_EQ(some[2], -1);
  EXPECT_FALSE(a.HasErrors());

  int32_t ints[4] = {};
  // Called only to put the key on the path for the message; the node itself is looked up again in
  // the next line.
  a.Descend(doc.get(), "bad");
  EXPECT_EQ(a.Parse(cJSON_GetObjectItem(doc.get(), "bad"), ints, 4), -1);
  EXPECT_EQ(ints[1], 2);
  // Reading stops at the "x" in position 2, so the valid 4 behind it is never stored.
  EXPECT_EQ(ints[3], 0);
  a.Ascend(1);
  uint64_t addresses[4] = {0, 0, 0, 99};
  a.Descend(doc.get(), "big");
  EXPECT_EQ(a.Parse(cJSON_GetObjectItem(doc.get(), "big"), addresses, 4), -1);
  EXPECT_EQ(addresses[1], 18446744073709551615ull);
  // The source has three elements, so the fourth slot keeps its 99.
  EXPECT_EQ(addresses[3], 99u);
  a.Ascend(1);
  a.Descend(doc.get(), "no");
  EXPECT_EQ(a.Parse(cJSON_GetObjectItem(doc.get(), "no"), ints, 4), -1);
  EXPECT_EQ(Errors(a), "bad: array element 2 is not a number\n"
                       "big: converting array element 2 '-3' to a 64-bit unsigned integer failed\n"
                       "no: expected an array");
}

// 32-bit integers are written as JSON numbers and 64-bit ones as decimal strings, the form that
// the 64-bit readers ask for. Adding a node to the object hands over its ownership, so only the
// object is held in a Tree.
TEST(JsonStructAdapter, WritersGiveNumbersAndDecimalStrings) {
  JsonStructAdapter a;
  Tree obj(cJSON_CreateObject());
  cJSON_AddItemToObject(obj.get(), "i", a.Generate(int32_t{-5}));
  cJSON_AddItemToObject(obj.get(), "l", a.Generate(int64_t{-5}));
  cJSON_AddItemToObject(obj.get(), "u", a.Generate(uint64_t{1} << 40));
  // A C++ array cannot have zero elements, so the empty case passes a count of 0 with a
  // one-element array.
  const int32_t none[1] = {0};
  cJSON_AddItemToObject(obj.get(), "e", a.Generate(none, 0));
  const uint64_t two[2] = {1024, 18446744073709551615ull};
  cJSON_AddItemToObject(obj.get(), "a", a.Generate(two, 2));
  EXPECT_EQ(Print(obj.get()), R"({"i":-5,"l":"-5","u":"1099511627776","e":[],"a":["1024","18446744073709551615"]})");
}

// 0.1 + 0.2 shows when the longer form is needed: with 15 digits it would print as 0.3, which
// reads back as a different double. 0.1 survives 15 digits and keeps its short text.
TEST(JsonStructAdapter, DoublesPrintWith15DigitsOr17WhenNeeded) {
  struct Row {
    double value;
    const char* text;
  };
  const Row kRows[] = {
      {2.0, "2"},
      {0.1, "0.1"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1.0 / 3.0, "0.33333333333333331"},
      {3e9, "3000000000"},
      {-1.5e-300, "-1.5e-300"},
      {NAN, "null"},
  };
  for (const Row& row : kRows) {
    Tree number(cJSON_CreateNumber(row.value));
    EXPECT_EQ(Print(number.get()), row.text);
    // NAN prints as null, which has no number to compare after reading, so it is left out of the
    // way back.
    if (std::isfinite(row.value)) {
      Tree back = ParseText(row.text);
      ASSERT_TRUE(back);
      EXPECT_EQ(back->valuedouble, row.value) << row.text;
    }
    EXPECT_EQ(number->type, cJSON_Number); // the tree is left as it was
  }
}

namespace {

// Takes over the text and frees it, so that the result of either library's print function can be
// passed in directly.
std::string Printed(char* text) {
  std::string result = text != nullptr ? text : "<null>";
  cJSON_free(text);
  return result;
}

// A tree of every kind of node, with numbers whose text cJSON and we give
// alike (integers, and doubles that 15 digits give back exactly).
cJSON* RandomTree(std::mt19937& random, int depth) {
  // Each of these survives 15 digits, apart from the last two, which are not finite and print as
  // null. A value such as 0.1 + 0.2 would not belong here, as its 17 digits need not match cJSON's
  // text.
  static const double kDoubles[] = {0.5, -2.25, 1e-5, 1.5e300, 123.456, -0.0, 3e9, -1e20, NAN, INFINITY};
  static const char* const kTexts[] = {"", "plain", "quote \" and \\ back", "/slash", "tab\tnew\nline\r\b\f",
                                       "\x01\x1f\x7f", "caf\xc3\xa9 \xe2\x82\xac", "ZYN_EDGE_RISING"};
  // At depth 0 only kinds 0 to 6 can be drawn. Arrays and objects are 7 and 8, so the recursion is
  // bound to end.
  const int kind = static_cast<int>(random() % (depth > 0 ? 9 : 7));
  switch (kind) {
  case 0:
    return cJSON_CreateNull();
  case 1:
    return cJSON_CreateBool(random() % 2);
  case 2:
    // The random shift varies the magnitude: by 0 the full 32-bit value stays, by 31 only 0 or -1
    // is left.
    return cJSON_CreateNumber(static_cast<int32_t>(random()) >> (random() % 32));
  case 3:
    return cJSON_CreateNumber(kDoubles[random() % (sizeof(kDoubles) / sizeof(kDoubles[0]))]);
  case 4:
  case 5:
    return cJSON_CreateString(kTexts[random() % (sizeof(kTexts) / sizeof(kTexts[0]))]);
  case 6:
    // Raw text is printed as it stands, so the blank and the trailing zero have to come through
    // even in unformatted output.
    return cJSON_CreateRaw("[1, 2.50]");
  case 7: {
    cJSON* array = cJSON_CreateArray();
    for (unsigned n = random() % 4; n > 0; --n)
      cJSON_AddItemToArray(array, RandomTree(random, depth - 1));
    return array;
  }
  default: {
    cJSON* object = cJSON_CreateObject();
    // Up to three members, with names drawn from the same texts as the string values. Names may
    // thus be empty, need escaping or occur twice in one object.
    for (unsigned n = random() % 4; n > 0; --n)
      cJSON_AddItemToObject(object, kTexts[random() % (sizeof(kTexts) / sizeof(kTexts[0]))],
                            RandomTree(random, depth - 1));
    return object;
  }
  }
}

} // namespace

// Compares the two printers byte for byte, in the compact and in the indented form, and adds the
// compact text to a failure of the latter so that the tree can be recognised.
TEST(JsonStructAdapter, PrintedTextIsCjsonsOwn) {
  std::vector<Tree> trees;
  trees.emplace_back(ParseText("{}"));
  trees.emplace_back(ParseText("[]"));
  trees.emplace_back(ParseText(R"({"a":{},"b":[],"c":[{}, [[]], {"d":[1,{"e":null}]}]})"));
  // The two ends of the 32-bit range, where printing as an integer has to work for the last time.
  trees.emplace_back(cJSON_CreateNumber(2147483647.0));
  trees.emplace_back(cJSON_CreateNumber(-2147483648.0));
  // An object member without a name, which cJSON prints with an empty one.
  Tree unnamed(cJSON_CreateObject());
  cJSON_AddItemToArray(unnamed.get(), cJSON_CreateNumber(1));
  trees.push_back(std::move(unnamed));
  std::string every_byte;
  // Starts at 1 because a zero byte would end the C string handed to cJSON.
  for (int c = 1; c < 256; ++c)
    every_byte += static_cast<char>(c);
  trees.emplace_back(cJSON_CreateString(every_byte.c_str()));
  // The fixed seed makes the generator deliver the same numbers in every run, so a failure can be
  // repeated.
  std::mt19937 random(36);
  for (int i = 0; i < 300; ++i)
    trees.emplace_back(RandomTree(random, 4));
  for (const Tree& tree : trees) {
    const std::string unformatted = Printed(cJSON_PrintUnformatted(tree.get()));
    EXPECT_EQ(Printed(zyn::json::PrintJson(tree.get(), false)), unformatted);
    EXPECT_EQ(Printed(zyn::json::PrintJson(tree.get(), true)), Printed(cJSON_Print(tree.get()))) << unformatted;
  }
  // A node of no kind cannot be printed, by cJSON nor by us.
  Tree invalid(cJSON_CreateArray());
  cJSON_AddItemToArray(invalid.get(), cJSON_CreateNull());
  // Set by hand on a node that was created normally, so that the array around it stays well formed
  // and can still be deleted.
  invalid->child->type = cJSON_Invalid;
  EXPECT_EQ(Printed(cJSON_PrintUnformatted(invalid.get())), "<null>");
  EXPECT_EQ(Printed(zyn::json::PrintJson(invalid.get(), false)), "<null>");
  Tree raw(cJSON_CreateRaw("1"));
  cJSON_free(raw->valuestring);
  // Cleared after the free, since deleting the tree would otherwise release the same text again.
  // What a raw node without text prints as is left to cJSON, and ours has to agree.
  raw->valuestring = nullptr;
  EXPECT_EQ(Printed(zyn::json::PrintJson(raw.get(), true)), Printed(cJSON_Print(raw.get())));
}

// The result is the number of characters the value took, so "{} trailing" gives 2 and what follows
// is ignored. On failure it is -1 and the tree pointer is set to null, even if it held an old
// address before the call.
TEST(JsonStructAdapter, TextToTree) {
  JsonStructAdapter a;
  cJSON* tree = nullptr;
  EXPECT_EQ(a.ToJsonAst(static_cast<const char*>(nullptr), 0, tree), -1);
  const char text[] = "{} trailing";
  EXPECT_EQ(a.ToJsonAst(text, sizeof(text) - 1, tree), 2);
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->child, nullptr);
  cJSON_Delete(tree);
  EXPECT_EQ(a.ToJsonAst("", 0, tree), -1);
  EXPECT_EQ(tree, nullptr);
  // The position in the message counts from 0 and points at the first character that does not fit,
  // here the n of nope at 6.
  const char broken[] = "{\"a\": nope, \"b\": 1}";
  EXPECT_EQ(a.ToJsonAst(broken, sizeof(broken) - 1, tree), -1);
  // Only length bytes are looked at, also for the excerpt.
  const char unterminated[] = {'{', '"', 'a', '"', ':'};
  // The array has no terminator, so reading on past the given length would leave its bounds. The
  // excerpt consists of the last byte, the colon at position 4.
  EXPECT_EQ(a.ToJsonAst(unterminated, sizeof(unterminated), tree), -1);
  EXPECT_EQ(Errors(a), "Invalid string buffer (NULL).\n"
                       "Invalid JSON at character 0: \n"
                       "Invalid JSON at character 6: nope, \"b\": 1}\n"
                       "Invalid JSON at character 4: :");
}

// cJSON keeps a NUL inside a string, which every reader would cut there:
// such a text is refused, the escape and the raw byte alike, within the
// value only.
TEST(JsonStructAdapter, AStringWithANulInsideIsNoText) {
  JsonStructAdapter a;
  cJSON* tree = nullptr;
  const std::string escaped = "{\"a\": [1, \"ZYN_EDGE_RISING\\u0000X\"]}";
  EXPECT_EQ(a.ToJsonAst(escaped.data(), escaped.size(), tree), -1);
  EXPECT_EQ(tree, nullptr);
  // The length 9 is needed because the literal contains a real zero byte, at which the constructor
  // would otherwise stop. The excerpt in the message ends there too, leaving only the quote and
  // the k.
  const std::string raw("{\"k\0\": 1}", 9);
  EXPECT_EQ(a.ToJsonAst(raw.data(), raw.size(), tree), -1);
  EXPECT_EQ(Errors(a), "The string at character 10 holds a NUL character: \"ZYN_EDGE_RISING\\u0000X\"]}\n"
                       "The string at character 1 holds a NUL character: \"k");
  // An escaped backslash before u0000, and a NUL after the value, are none.
  for (const std::string& text : {std::string("[\"\\\\u0000\"]"), std::string("[1] \"\\u0000\"")}) {
    // The first text holds a backslash followed by plain u0000. In the second the value is over
    // after "[1]", so the string behind it is not examined.
    EXPECT_GT(a.ToJsonAst(text.data(), text.size(), tree), 0) << text;
    cJSON_Delete(tree);
  }
}

// The text has 11 characters and the result counts the terminator as well, so 12 bytes are just
// enough and 11 are refused. A null tree is a different failure with its own result, -9.
TEST(JsonStructAdapter, TreeToBufferNeedsRoomForTheTerminator) {
  JsonStructAdapter a;
  Tree doc = ParseText(R"({"a":[1,2]})");
  const std::string printed = R"({"a":[1,2]})";
  std::string buffer(printed.size() + 4, 'x');
  EXPECT_EQ(a.ToJsonString(doc.get(), buffer.data(), printed.size() + 1, false), static_cast<int>(printed.size() + 1));
  EXPECT_EQ(std::string(buffer.c_str()), printed);
  EXPECT_EQ(a.ToJsonString(doc.get(), buffer.data(), printed.size(), false), -1);
  EXPECT_EQ(a.ToJsonString(nullptr, buffer.data(), buffer.size(), false), -9);
  EXPECT_EQ(Errors(a), "The buffer receiving the JSON string must be at least 12 bytes.\n"
                       "Failed to generate the string representation of the JSON AST.");
}

// The tests below use relative file names, and one counts the entries of ".", so each needs an
// empty working directory of its own.
class JsonFiles : public zyntest::TempDirTest {};

// Under such a locale the C library's printf and strtod use a comma. Numbers must still be written
// with a point, or the text would not be JSON, and 0.25 must not be read as 0.
TEST_F(JsonFiles, NumbersIgnoreTheProcessLocale) {
  zyntest::DecimalCommaLocale comma(Dir());
  if (!comma.Active())
    GTEST_SKIP() << "no locale with a decimal comma";
  char printf_text[16];
  std::snprintf(printf_text, sizeof(printf_text), "%.2f", 0.25);
  ASSERT_STREQ(printf_text, "0,25"); // the locale is in force
  Tree number(cJSON_CreateNumber(0.1 + 0.2));
  EXPECT_EQ(Print(number.get()), "0.30000000000000004");
  EXPECT_EQ(zyn::json::FormatDouble(-2.5e-7), "-2.5e-07");
  Tree parsed = ParseText(R"({"x":0.25})");
  EXPECT_EQ(cJSON_GetObjectItem(parsed.get(), "x")->valuedouble, 0.25);
}

// A stream that claims a size far beyond what a text may have, and has no
// bytes: the length is refused before a buffer of that size is asked for.
TEST(JsonStructAdapter, StreamLongerThanAResultCanCountIsRefusedBeforeAllocating) {
  // fopencookie, a GNU extension, builds a stream out of callbacks, which allows a huge size
  // without a huge file. The read callback reports end of file at once.
  cookie_io_functions_t io{};
  io.read = [](void*, char*, size_t) -> ssize_t { return 0; };
  io.seek = [](void* cookie, off64_t* offset, int whence) -> int {
    off64_t& position = *static_cast<off64_t*>(cookie);
    // Seeking to the end answers 2^62, the 4611686018427387904 of the message, which is far above
    // the 2147483647 that an int result can hold. The new position also has to be handed back
    // through offset, as the stream takes it from there.
    position = whence == SEEK_END ? (off64_t(1) << 62) + *offset : whence == SEEK_CUR ? position + *offset : *offset;
    *offset = position;
    return 0;
  };
  // The callbacks reach this variable through the cookie pointer, so it has to outlive the stream.
  off64_t position = 0;
  FILE* stream = fopencookie(&position, "rb", io);
  ASSERT_NE(stream, nullptr);
  JsonStructAdapter a;
  cJSON* tree = nullptr;
  EXPECT_EQ(a.ToJsonAst(stream, tree), -1);
  std::fclose(stream);
  EXPECT_EQ(tree, nullptr);
  EXPECT_EQ(Errors(a), "The string length 4611686018427387904 cannot be represented by the return type (maximum "
                       "value 2147483647).");
}

// On Linux a directory can be opened for reading and fails only at a later step, so the error
// expected is the one for reading and not the one for opening.
TEST_F(JsonFiles, ADirectoryIsNoTextToRead) {
  ASSERT_EQ(mkdir("d", 0700), 0);
  JsonStructAdapter a;
  cJSON* tree = nullptr;
  EXPECT_LT(a.ToJsonAst("d", tree), 0);
  EXPECT_EQ(tree, nullptr);
  EXPECT_NE(Errors(a).find("An error occurred while reading from the file 'd'."), std::string::npos);
}

TEST_F(JsonFiles, TreeThroughAFileAndBack) {
  JsonStructAdapter a;
  Tree doc = ParseText(R"({"a":[1,2],"b":"x"})");
  // For a file the result is the number of bytes in it, without the terminator that the buffer
  // variant counts. Reading the file back returns the same number.
  int written = a.ToJsonString(doc.get(), "p.json", true);
  EXPECT_EQ(written, static_cast<int>(zyntest::ReadFile("p.json").size()));
  cJSON* back = nullptr;
  EXPECT_EQ(a.ToJsonAst("p.json", back), written);
  // Takes ownership before the next call reuses the pointer, which would otherwise lose the tree.
  Tree owned(back);
  EXPECT_EQ(Print(back), R"({"a":[1,2],"b":"x"})");
  EXPECT_EQ(a.ToJsonAst("missing.json", back), -7);
  EXPECT_EQ(a.ToJsonString(doc.get(), "no/such/dir.json", false), -7);
  EXPECT_EQ(Errors(a), "Failed to open the file 'missing.json' for reading.\n"
                       "Failed to open the file 'no/such/dir.json' for writing.");
}

// A null tree makes the second write fail. The file must then still hold its old bytes, so the
// target cannot be emptied before there is text to put into it.
TEST_F(JsonFiles, AFailedWriteLeavesThePreviousFileWhole) {
  JsonStructAdapter a;
  Tree doc = ParseText(R"({"a":1})");
  ASSERT_GT(a.ToJsonString(doc.get(), "p.json", false), 0);
  const std::string before = zyntest::ReadFile("p.json");
  EXPECT_LT(a.ToJsonString(nullptr, "p.json", false), 0);
  EXPECT_EQ(zyntest::ReadFile("p.json"), before);
  // Nothing is left beside it, and a good write replaces it.
  Tree other = ParseText(R"({"b":2})");
  ASSERT_GT(a.ToJsonString(other.get(), "p.json", false), 0);
  EXPECT_EQ(zyntest::ReadFile("p.json"), R"({"b":2})");
  // Names that begin with a dot are skipped, among them "." and "..", so p.json alone gives 1.
  size_t entries = 0;
  if (DIR* d = opendir(".")) {
    while (dirent* e = readdir(d))
      entries += e->d_name[0] != '.';
    closedir(d);
  }
  EXPECT_EQ(entries, 1u);
}

// /dev/full accepts being opened and fails writes for lack of space. Replacing the target by
// renaming a finished file over it would put a regular file where the device was, so such targets
// are written directly.
TEST_F(JsonFiles, ATargetThatIsNoRegularFileIsWrittenInPlace) {
  struct stat s;
  if (stat("/dev/full", &s) != 0 || !S_ISCHR(s.st_mode))
    GTEST_SKIP() << "no /dev/full";
  JsonStructAdapter a;
  Tree doc = ParseText(R"({"a":1})");
  EXPECT_EQ(a.ToJsonString(doc.get(), "/dev/full", false), -7);
  // Looked up again after the write, since the earlier answer in s says nothing about what the
  // path refers to now.
  ASSERT_EQ(stat("/dev/full", &s), 0);
  EXPECT_TRUE(S_ISCHR(s.st_mode)) << "the device was not replaced";
}

} // namespace
