// The document reader against cJSON's own: for every text, the same result,
// the same messages (which carry the end and error positions), the same
// tree, and the same parameter set read from it. Edge inputs from a table,
// then texts of every parameter set mutated at random, then short texts
// made of JSON's tokens.
#include "json/JsonDocument.h"
#include "json/ZYNParametersJsonStructAdapter.h"

#include "DecimalCommaLocale.h"
#include "JsonSupport.h"
#include "TempDirFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using zyn::json::JsonDocument;
using zyn::json::JsonStructAdapter;
using zyn::json::ZYNParametersJsonStructAdapter;

// The .def file is a list of ZYN_PARAMETER_SET entries, and the macro defined here turns an entry
// into one element, the size of its structure. It has to be undefined after the include because
// ParameterTexts reads the same list again with another meaning.
constexpr size_t kSetSizes[] = {
#define ZYN_PARAMETER_SET(name, value, structure, size, log) sizeof(structure),
#include "zyn/ZYNParameterSets.def"
#undef ZYN_PARAMETER_SET
};

// A buffer of this size holds whichever set a text names, so ReadSet and ParameterTexts can work
// on raw bytes.
size_t LargestSet() {
  size_t largest = 0;
  for (size_t s : kSetSizes)
    largest = s > largest ? s : largest;
  return largest;
}

// An adapter collects messages over successive calls, and a good read does not clear them. Compare
// therefore makes a new pair of adapters for a text, so that nothing from an earlier one mixes in.
std::string Messages(const JsonStructAdapter& a) {
  std::string text;
  a.ErrorMessage(text, 0);
  return text;
}

std::string Show(const std::string& text) {
  std::string shown;
  // The unsigned type matters: as a negative char, the byte 0xEF would be sign-extended and no
  // longer print as ef. Texts are cut at 200 bytes, so a failure on a large set shows its
  // beginning.
  for (unsigned char c : text.substr(0, 200)) {
    if (c >= 32 && c < 127) {
      shown += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      shown += hex;
    }
  }
  return shown;
}

// What one reader made of a text: the text operation's result and
// messages, and for an object the set its "id" names, read as the device
// operations read it.
struct Reading {
  // For a text that is no object, ReadSet returns early and leaves the set fields at their
  // defaults in both readings, so they compare equal.
  int result = 0;
  std::string messages;
  int set_result = 0;
  std::string set_messages;
  std::vector<unsigned char> set;
};

// Works in two passes over root: the first takes "id" alone, the second reads the whole set into a
// zeroed buffer that already carries this identifier. Bytes the reader does not touch are zero in
// both readings, which makes the byte comparison in Compare meaningful.
void ReadSet(const cJSON* root, Reading& r) {
  // cJSON keeps flags above the low byte of type, so the type is masked before it is compared.
  if (root == nullptr || (root->type & 0xFF) != cJSON_Object)
    return;
  ZYNParametersJsonStructAdapter reader;
  reader.Init(zyntest::FullConstant());
  // Gives id a value before the parse, so that the bytes copied into the buffer below are defined
  // even if "id" is absent or names no set.
  ZYNParameterId id = ZYN_PARAMETER_ID_RESERVED;
  // Ascend goes back by the difference from this depth, so the code need not know how many levels
  // Descend entered.
  const size_t depth = reader.Depth();
  reader.Parse(reader.Descend(root, "id"), id);
  reader.Ascend(reader.Depth() - depth);
  r.set.assign(LargestSet(), 0);
  std::memcpy(r.set.data(), &id, sizeof id);
  reader.Init(zyntest::FullConstant());
  r.set_result = reader.Parse(root, static_cast<void*>(r.set.data()));
  r.set_messages = Messages(reader);
}

// Empty when both readers agree on text, else what differs.
std::string Compare(const std::string& text, bool read_sets = true) {
  // The checks run from coarse to fine and stop at the first difference: result, messages, tree,
  // then the parameter set. A reported difference therefore means that the earlier stages agreed.
  JsonStructAdapter old_reader;
  JsonStructAdapter new_reader;
  Reading old_reading;
  Reading new_reading;
  cJSON* tree = nullptr;
  // Both readers get a pointer and a length, so a NUL inside the text reaches them as input and
  // does not end it.
  old_reading.result = old_reader.ToJsonAst(text.data(), text.size(), tree);
  // Takes the tree over at once, so that the early returns below release it too.
  zyntest::Tree owned(tree);
  old_reading.messages = Messages(old_reader);
  JsonDocument document;
  new_reading.result = new_reader.ToJsonDocument(text.data(), text.size(), document);
  new_reading.messages = Messages(new_reader);
  const std::string in = " in '" + Show(text) + "'";
  if (old_reading.result != new_reading.result)
    return "result " + std::to_string(old_reading.result) + " / " + std::to_string(new_reading.result) + in;
  if (old_reading.messages != new_reading.messages)
    return "messages '" + old_reading.messages + "' / '" + new_reading.messages + "'" + in;
  const std::string tree_difference = zyntest::TreeDifference(tree, document.Root(), "root");
  if (!tree_difference.empty())
    return tree_difference + in;
  // The token test stops here, since its pieces cannot spell an "id" key and so name no set.
  if (!read_sets)
    return "";
  ReadSet(tree, old_reading);
  ReadSet(document.Root(), new_reading);
  if (old_reading.set_result != new_reading.set_result || old_reading.set_messages != new_reading.set_messages)
    return "set read '" + old_reading.set_messages + "' / '" + new_reading.set_messages + "'" + in;
  if (old_reading.set != new_reading.set)
    return "set bytes" + in;
  return "";
}

// Nothing is put at the centre: Nested("[", "]", 3) gives [[[]]], while an opener that ends in a
// colon leaves the innermost key without a value. An empty close gives a text that ends while
// still open.
std::string Nested(const std::string& open, const std::string& close, size_t depth) {
  std::string text;
  for (size_t i = 0; i < depth; ++i)
    text += open;
  for (size_t i = 0; i < depth; ++i)
    text += close;
  return text;
}

TEST(JsonDocument, EdgeInputsReadAsCjsonReadsThem) {
  using namespace std::string_literals;
  // The s suffix keeps the full length of literals with a NUL inside; a plain const char* would
  // end at it. Some literals are split because an escape takes in the digits after it: "\xBF"
  // followed directly by 1 would be read as one longer hex escape, and "\0" followed by 2 as the
  // octal escape \02.
  const std::string cases[] = {
      // blanks, byte-order marks, literals, what follows the value
      ""s,
      " "s,
      "   "s,
      "\t\r\n 1"s,
      "\0\x01 2"s,
      "\xEF\xBB\xBF"s,
      "\xEF\xBB\xBF"
      "1"s,
      "\xEF\xBB\xBF"
      "12"s,
      "\xEF\xBB\xBF {}"s,
      "\xEF\xBB"
      "1"s,
      "null"s,
      "nul"s,
      "true"s,
      "tru"s,
      "false"s,
      "falsy"s,
      "True"s,
      "{} trailing"s,
      "[1]]"s,
      "1 2"s,
      "\"a\"\"b\""s,
      // numbers: signs, points, exponents, range, length
      "-"s,
      "-0"s,
      "0"s,
      "-.5"s,
      "1."s,
      "1.e3"s,
      "1e"s,
      "1e+"s,
      "1e-"s,
      "1E5"s,
      "1e+5"s,
      "2.5e-3"s,
      "007"s,
      "1.2.3"s,
      "1e5e5"s,
      "--1"s,
      "-+1"s,
      "+1"s,
      ".5"s,
      "0x10"s,
      "1e400"s,
      "-1e400"s,
      "1e-400"s,
      "4.9e-324"s,
      "2147483647"s,
      "2147483648"s,
      "-2147483648"s,
      "-2147483649"s,
      "2147483646.9"s,
      "-2147483648.5"s,
      "999999999999999"s,
      "9999999999999999"s,
      "9007199254740993"s,
      "123456789012345678901234567890"s,
      std::string(70, '7'),
      "0." + std::string(80, '3') + "e2",
      "[1-2]"s,
      "[1e]"s,
      "[-]"s,
      "[0.1,0.2,1e308,1e309]"s,
      "1\0"
      "2"s,
      // strings: ends, escapes, \u, surrogates, bytes that are no UTF-8, NULs
      "\""s,
      "\"ab"s,
      "\"a\\\""s,
      "\"a\\"s,
      "\"\\q\""s,
      "\"\\b\\f\\n\\r\\t\\/\\\\\\\"\""s,
      "\"\\u12\""s,
      "\"\\u00e9\\u20ac\\u0041\""s,
      "\"\\uZZZZx\""s,
      "\"\\u4zzz\""s,
      "\"\\u12z4\""s,
      "\"\\u00zz\""s,
      "\"\\u1\\\\23\\\\\""s,
      "\"\\u123\\\\\\\\\""s,
      "\"\\ud83d\\ude00\""s,
      "\"\\ud800\""s,
      "\"\\ud800x\""s,
      "\"\\ud800\\u0041\""s,
      "\"\\udc00\""s,
      "\"\\ud800\\udbff\""s,
      "\"\\ud800\\u\""s,
      "\"\\ud800\\uzzzz\""s,
      "\"\xff\xfe\x80\""s,
      "\"\x01\x1f\t\""s,
      "\"\\u0000\""s,
      "\"a\0b\""s,
      "[\"\\\\u0000\"]"s,
      "[1] \"\\u0000\""s,
      "{\"k\\u0000\":1}"s,
      "\"\\\0\""s,
      // arrays and objects: ends, separators, keys, duplicates
      "["s,
      "[ "s,
      "[   "s,
      "[]"s,
      "[ ]"s,
      "[1,]"s,
      "[,1]"s,
      "[1 2]"s,
      "[1,,2]"s,
      "[null,true,false]"s,
      "{"s,
      "{ "s,
      "{}"s,
      "{ }"s,
      "{a:1}"s,
      "{\"a\" 1}"s,
      "{\"a\":}"s,
      "{\"a\":1,"s,
      "{\"a\":1,   "s,
      "{\"a\":1,}"s,
      "{\"a\":1 \"b\":2}"s,
      "{\"a\":1}}"s,
      "{1:2}"s,
      "{\"a\":1,\"a\":2}"s,
      "{\"\":1}"s,
      "{\"a\\u0000b\":1}"s,
      "{\"a\":[{\"b\":{}}],\"c\":[[],[[]]]}"s,
      "{\"a\"   :   1   ,   \"b\"   :   [   ]   }"s,
      // depth: 1000 levels are read, the 1001st is refused
      Nested("[", "]", 1000),
      Nested("[", "]", 1001),
      Nested("{\"a\":", "}", 1000) + "",
      Nested("[", "", 1001),
  };
  for (const std::string& text : cases)
    EXPECT_EQ(Compare(text), "") << Show(text);
  const std::string objects_1000 = Nested("{\"a\":", "}", 999);
  EXPECT_EQ(
      Compare(objects_1000.substr(0, objects_1000.size() / 2) + "1" + objects_1000.substr(objects_1000.size() / 2)),
      "");
}

// Every parameter set as the writer gives it, empty but for its identifier,
// and the top set filled, compact and formatted.
std::vector<std::string> ParameterTexts() {
  std::vector<std::string> texts;
  ZYNParametersJsonStructAdapter writer;
  writer.Init(zyntest::FullConstant());
  std::vector<unsigned char> set(LargestSet());
  // Adds two texts for a set, compact and formatted. The printed string belongs to the caller and
  // is released with cJSON_free after the copy; if printing gives null, no text is added, which
  // the count check in the mutation test would notice if it happened widely.
  const auto add = [&](ZYNParameterId id) {
    zyntest::Tree tree(writer.Generate(id, set.data()));
    for (bool formatted : {false, true}) {
      char* text = zyn::json::PrintJson(tree.get(), formatted);
      if (text != nullptr)
        texts.emplace_back(text);
      cJSON_free(text);
    }
  };
#define ZYN_PARAMETER_SET(name, value, structure, size, log) \
  std::fill(set.begin(), set.end(), 0);                      \
  reinterpret_cast<structure*>(set.data())->id = name;       \
  add(name);
#include "zyn/ZYNParameterSets.def"
#undef ZYN_PARAMETER_SET
  return texts;
}

// Changes text at one place: a byte replaced, a piece cut out, copied or
// moved, a token put in, or the end cut off.
std::string Mutate(const std::string& text, std::mt19937& random) {
  // The terminating NUL of this array is not a candidate, hence the "- 1" where a byte is picked.
  static const char kBytes[] = "{}[]\",:\\ 0123456789-+.eEu/ntfa\x01\x7f\xff";
  static const char* const kTokens[] = {"\\u",    "\\ud800",      "\\udc00", "\\u0000",    "\\uzzzz",  "1e999", "-",
                                        "\"",     "null",         "true",    ",",          ":",        "{}",    "[]",
                                        "0.1e-3", "\xEF\xBB\xBF", "-0",      "2147483648", "\"id\":1", "\\"};
  std::string out = text;
  const size_t size = out.size();
  if (size == 0)
    return out;
  // The early return for an empty text is needed here, since size - 1 would wrap around to the
  // largest size_t.
  std::uniform_int_distribution<size_t> position(0, size - 1);
  const size_t at = position(random);
  // The span is 1 to 24 bytes and may reach past the end; erase and substr shorten it to what is
  // there.
  const size_t span = 1 + random() % 24;
  switch (random() % 6) {
  case 0:
    out[at] = kBytes[random() % (sizeof kBytes - 1)];
    break;
  case 1:
    out.erase(at, span);
    break;
  case 2:
    out.insert(position(random), out.substr(at, span));
    break;
  case 3:
    out.insert(at, kTokens[random() % (sizeof kTokens / sizeof kTokens[0])]);
    break;
  case 4:
    // A cut at 0 leaves an empty text, which later calls return as it is until the caller starts
    // from a seed again.
    out.resize(at);
    break;
  default: {
    // Moves a piece. The position is drawn for the old length, so it is reduced to the shortened
    // text, its end included: with 10 bytes, 3 cut out and position 9 drawn, the piece goes in at
    // 9 % 8 = 1.
    const std::string piece = out.substr(at, span);
    out.erase(at, span);
    out.insert(out.empty() ? 0 : position(random) % (out.size() + 1), piece);
    break;
  }
  }
  return out;
}

TEST(JsonDocument, MutatedParameterTextsReadAsCjsonReadsThem) {
  const std::vector<std::string> seeds = ParameterTexts();
  // Guards against a pass without work: with no seeds the loop below would check nothing.
  ASSERT_GT(seeds.size(), 20u);
  // A fixed seed repeats the same sequence of changes from run to run with the same standard
  // library.
  std::mt19937 random(20261228);
  size_t failures = 0;
  for (const std::string& seed : seeds) {
    EXPECT_EQ(Compare(seed), "");
    std::string text = seed;
    // The failure count is shared by all seeds. After five failures the remaining seeds are still
    // compared unchanged, but no more mutations are tried.
    for (int i = 0; i < 60 && failures < 5; ++i) {
      // Mostly one change to the written text, sometimes several at once.
      text = random() % 4 == 0 ? Mutate(text, random) : Mutate(seed, random);
      const std::string difference = Compare(text);
      if (!difference.empty()) {
        ++failures;
        ADD_FAILURE() << difference;
      }
    }
  }
}

TEST(JsonDocument, ShortTextsOfTokensReadAsCjsonReadsThem) {
  static const char* const kPieces[] = {
      "{",      "}",           "[",   "]",   ",",    ":",           " ",
      "\"a\"",  "\"",          "\\",  "\\u", "00",   "d8",          "dc",
      "1",      "-",           ".",   "e",   "+",    "0",           "null",
      "true",   "false",       "nul", "\t",  "\xff", "\"\\u0000\"", "\"\\ud800\\udc00\"",
      "9e9999", "\xEF\xBB\xBF"};
  std::mt19937 random(7);
  size_t failures = 0;
  for (int i = 0; i < 30000 && failures < 5; ++i) {
    std::string text;
    const size_t pieces = 1 + random() % 14;
    for (size_t k = 0; k < pieces; ++k)
      text += kPieces[random() % (sizeof kPieces / sizeof kPieces[0])];
    const std::string difference = Compare(text, false);
    if (!difference.empty()) {
      ++failures;
      ADD_FAILURE() << difference;
    }
  }
}

// The process's locale has no say in the numbers, as with cJSON's reader.
class JsonDocumentFiles : public zyntest::TempDirTest {};

TEST_F(JsonDocumentFiles, NumbersIgnoreTheProcessLocale) {
  zyntest::DecimalCommaLocale comma(Dir());
  if (!comma.Active())
    GTEST_SKIP() << "no locale with a decimal comma";
  // Under this locale the C library's strtod would stop at the point and read 0.25 as 0, so a
  // reader that relied on it would differ here.
  for (const char* text : {"[0.25,-1.5e-3,3.,1e400]", "{\"x\":0.1,\"y\":12345678901234567.5}"})
    EXPECT_EQ(Compare(text), "") << text;
  // Compare shows just that the two readers agree, so one value is also checked outright. 0.25 is
  // exact in binary, which allows the comparison with ==.
  JsonStructAdapter a;
  JsonDocument document;
  ASSERT_GT(a.ToJsonDocument("[0.25]", 6, document), 0);
  EXPECT_EQ(document.Root()->child->valuedouble, 0.25);
}

// The stream and file forms: the same results and messages as the tree's.
TEST_F(JsonDocumentFiles, FilesAndStreamsReadAsTheTreeForms) {
  const std::string text = "\xEF\xBB\xBF{\"a\":[1,\"\\u00e9\"]} tail";
  FILE* f = std::fopen("p.json", "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  // A directory exists under its name but cannot be read as a file, which is a different failure
  // from a name that is not there.
  ASSERT_EQ(mkdir("d", 0700), 0);
  // The cast gives the null entry the same type as the others; a bare nullptr would leave the list
  // without a common element type.
  for (const char* path : {"p.json", "missing.json", "d", static_cast<const char*>(nullptr)}) {
    JsonStructAdapter old_reader;
    JsonStructAdapter new_reader;
    cJSON* tree = nullptr;
    JsonDocument document;
    const int old_result = old_reader.ToJsonAst(path, tree);
    zyntest::Tree owned(tree);
    EXPECT_EQ(new_reader.ToJsonDocument(path, document), old_result) << (path ? path : "null");
    EXPECT_EQ(Messages(new_reader), Messages(old_reader));
    EXPECT_EQ(zyntest::TreeDifference(tree, document.Root(), "root"), "");
  }
  JsonStructAdapter a;
  JsonDocument document;
  EXPECT_EQ(a.ToJsonDocument(static_cast<FILE*>(nullptr), document), -1);
  FILE* stream = std::fopen("p.json", "rb");
  ASSERT_NE(stream, nullptr);
  // The result is the position after the value, with the byte-order mark counted and the tail left
  // out: 3 + 18 + 5 bytes in all, so 21.
  EXPECT_EQ(a.ToJsonDocument(stream, document), static_cast<int>(text.size() - 5));
  std::fclose(stream);
  ASSERT_NE(document.Root(), nullptr);
  EXPECT_STREQ(document.Root()->child->child->next->valuestring, "\xC3\xA9");
  // The message of the refused null stream is still there after the good read, and the good read
  // added none.
  EXPECT_EQ(Messages(a), "Invalid file pointer (NULL).");
}

// A document read again holds only the new text's values; a refused text
// leaves it empty.
TEST(JsonDocument, AFailedReadLeavesTheDocumentEmpty) {
  JsonStructAdapter a;
  JsonDocument document;
  ASSERT_EQ(a.ToJsonDocument("[1]", 3, document), 3);
  // Shows that the document held a value, so the null root further down is the work of the failed
  // read.
  ASSERT_NE(document.Root(), nullptr);
  EXPECT_EQ(a.ToJsonDocument("[1,", 3, document), -1);
  EXPECT_EQ(document.Root(), nullptr);
  // This text is well-formed JSON, but a string that holds a NUL character is refused.
  EXPECT_EQ(a.ToJsonDocument("\"\\u0000\"", 8, document), -1);
  EXPECT_EQ(document.Root(), nullptr);
  EXPECT_EQ(Messages(a),
            "Invalid JSON at character 2: ,\nThe string at character 0 holds a NUL character: \"\\u0000\"");
}

} // namespace
