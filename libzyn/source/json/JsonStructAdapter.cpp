/*
 * Converts between JSON text, cJSON nodes and plain C values, collecting a message for each
 * failure it reports. Text from a buffer, stream or path ends in one parse step that yields a
 * cJSON tree or a JsonDocument. The Parse overloads then copy node values into members, while
 * Generate builds nodes that PrintJson turns back into text. Error messages and the path of keys
 * and indices are state of the adapter: Descend and EnterIndex extend the path, Where puts it in
 * front of a message, and Init resets both before a new operation.
 */
#include "json/JsonStructAdapter.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <type_traits>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zyn::json {

namespace {

// Room for one message with its terminator; Error cuts longer ones to 1023 characters.
constexpr size_t kMessageCapacity = 1024;
// Longest decimal text a 64-bit member is read from; longer texts are
// refused rather than cut, since cutting changes the value.
constexpr size_t kInt64TextCapacity = 32;
constexpr size_t kExcerptLength = 63;
// The text operations return their lengths as int, so a longer text is refused before its length
// is cast.
constexpr size_t kMaxResult = 2147483647;
// Symbolic links a written file is followed through at most; a longer
// chain is a loop.
constexpr int kMaxLinkHops = 40;

// A fixed set of blanks, independent of the process's locale.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Skips blanks and a sign; negative tells whether the sign was '-'.
const char* SkipBlanksAndSign(const char* text, bool& negative) {
  while (IsBlank(*text))
    ++text;
  negative = false;
  // At most one sign is taken, and no blank after it: "+-5" and "- 5" leave a character that
  // AllDigits then refuses.
  if (*text == '+' || *text == '-') {
    negative = *text == '-';
    ++text;
  }
  return text;
}

// std::from_chars stops quietly at the first other character, so "12abc" would read as 12 without
// this test. An empty range is refused too, which covers a text of only blanks or a sign.
bool AllDigits(const char* begin, const char* end) {
  if (begin == end)
    return false;
  for (const char* p = begin; p != end; ++p) {
    if (*p < '0' || *p > '9')
      return false;
  }
  return true;
}

template <class T>
std::string DecimalText(T value) {
  // The longest 64-bit values, -9223372036854775808 and 18446744073709551615, take 20 characters,
  // so to_chars cannot run out of room here.
  char buffer[24];
  auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
  return std::string(buffer, result.ptr);
}

// Value of a number node truncated toward zero, for the unsigned reader.
bool ToUint32(double number, uint32_t& value) {
  double truncated = std::trunc(number);
  // Written as a negated range test so that NaN, which fails every comparison, is refused along
  // with infinities. Truncation comes first: -0.5 becomes -0 and is accepted as 0, 4294967295.9 is
  // accepted as 4294967295, and -1 is refused with value unchanged.
  if (!(truncated >= 0.0 && truncated <= 4294967295.0))
    return false;
  value = static_cast<uint32_t>(truncated);
  return true;
}

// cJSON reads a number beyond the double range (1e999) as an infinity, which
// the writer prints as null: such a number is refused, as its text could
// not be written back.
bool IsFinite(const cJSON* node) { return std::isfinite(node->valuedouble); }

template <class T>
const char* Signedness() {
  return std::is_signed_v<T> ? "signed" : "unsigned";
}

// Lets a unique_ptr own text from PrintJson, which is allocated with cJSON_malloc and so must not
// go to delete.
struct CjsonFree {
  void operator()(char* p) const { cJSON_free(p); }
};

} // namespace

// Gives the shorter 15-digit text when it reads back as the same double, else 17 digits, which
// identify every double. 0.1 stays "0.1", but the sum 0.1 + 0.2 would print as 0.3, which is
// another double, so it becomes 0.30000000000000004.
std::string FormatDouble(double value) {
  char buffer[40];
  auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::general, 15);
  double back = 0.0;
  std::from_chars(buffer, result.ptr, back);
  if (back != value)
    result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::general, 17);
  return std::string(buffer, result.ptr);
}

// Returns 0 for a value in range, -1 for a text that is no integer (value untouched), and -2 for
// one out of range, with value set to the nearest limit. Blanks after the digits make the text no
// integer.
int ParseInt64Text(const char* text, int64_t& value) {
  bool negative = false;
  const char* digits = SkipBlanksAndSign(text, negative);
  const char* end = digits + std::strlen(digits);
  if (!AllDigits(digits, end))
    return -1;
  uint64_t magnitude = 0;
  auto result = std::from_chars(digits, end, magnitude);
  // The negative side reaches one further: 9223372036854775808 is allowed only after a minus sign.
  // Range is tested twice below because from_chars reports only what exceeds 64 unsigned bits and
  // then leaves magnitude at 0, while a number between the signed limit and 2^64 parses without an
  // error.
  const uint64_t limit = negative ? uint64_t(1) << 63 : (uint64_t(1) << 63) - 1;
  if (result.ec == std::errc::result_out_of_range || magnitude > limit) {
    value = negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    return -2;
  }
  // The negation is done in unsigned arithmetic, where it wraps: for a magnitude of 2^63, 0 - 2^63
  // is again 2^63, whose bits are the signed minimum. Negating a signed value could overflow
  // there.
  value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  return 0;
}

// Same return codes as the signed reader. Since every sign '-' is refused, "-0" gives -1 as well,
// while "+5" reads as 5.
int ParseUint64Text(const char* text, uint64_t& value) {
  bool negative = false;
  const char* digits = SkipBlanksAndSign(text, negative);
  const char* end = digits + std::strlen(digits);
  // A negative text is no unsigned value (it used to wrap around silently).
  if (negative || !AllDigits(digits, end))
    return -1;
  uint64_t parsed = 0;
  auto result = std::from_chars(digits, end, parsed);
  if (result.ec == std::errc::result_out_of_range) {
    value = std::numeric_limits<uint64_t>::max();
    return -2;
  }
  value = parsed;
  return 0;
}

namespace {

// A 64-bit member from its text: 0, or -1 with value unchanged, except that
// a value out of range is saturated as the conversion gives it.
template <class T>
int ConvertInt64Text(const char* text, T& value) {
  // The length counts leading blanks, sign and zeros, so a small number padded to 32 characters is
  // refused too.
  if (std::strlen(text) >= kInt64TextCapacity)
    return -1;
  T parsed = 0;
  int rc = 0;
  if constexpr (std::is_signed_v<T>)
    rc = ParseInt64Text(text, parsed);
  else
    rc = ParseUint64Text(text, parsed);
  // Both a converted and a saturated value are stored, yet only the converted one returns 0. A
  // caller that must keep its old value on failure has to pass a copy, as Parse64BitArray does.
  if (rc == 0 || rc == -2)
    value = parsed;
  return rc == 0 ? 0 : -1;
}

// Offset of the opening quote of the first string in text[0, length) that
// holds a NUL, as a zero byte or as the escape \u0000; npos when none does.
// cJSON keeps such a string whole, but every reader compares and copies it
// as a C string, so "ZYN_EDGE_RISING\u0000X" would read as its part before
// the NUL.
size_t FirstStringWithNul(const char* text, size_t length) {
  // Nearly every text holds neither a zero byte nor an escape: two library
  // searches rule both out before the walk through the strings.
  if (std::memchr(text, '\0', length) == nullptr && std::memchr(text, '\\', length) == nullptr)
    return std::string::npos;
  // The walk only tracks whether it stands inside quotes; it relies on the text having been parsed
  // already, so that quotes pair up.
  bool inside = false;
  size_t start = 0;
  for (size_t i = 0; i < length; ++i) {
    const char c = text[i];
    if (!inside) {
      if (c == '"') {
        inside = true;
        start = i;
      }
    } else if (c == '"') {
      inside = false;
    } else if (c == '\0') {
      return start;
    } else if (c == '\\' && i + 1 < length) {
      // The length test keeps the comparison inside the text: the backslash, the 'u' and four
      // digits need 6 characters from i on.
      if (text[i + 1] == 'u' && length - i >= 6 && std::memcmp(text + i + 2, "0000", 4) == 0)
        return start;
      ++i; // the escaped character, which may be a quote
    }
  }
  return std::string::npos;
}

// The file a path names once its symbolic links are followed (the path
// itself when it is no link, or names nothing yet); false for a chain of
// links that does not end. A relative target counts from its link's folder.
bool FollowLinks(const char* path, std::string& file) {
  file = path;
  // The round after the last permitted link still has to look at what that link names, hence <=. A
  // chain of 40 links ending in a file succeeds; with a 41st link the loop runs out.
  for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
    struct stat link;
    if (::lstat(file.c_str(), &link) != 0 || !S_ISLNK(link.st_mode))
      return true;
    // readlink writes no terminator and cuts a long target without an error, so a result that
    // fills the whole buffer is treated as cut and refused.
    std::string target(PATH_MAX, '\0');
    const ssize_t n = ::readlink(file.c_str(), &target[0], target.size());
    if (n <= 0 || static_cast<size_t>(n) >= target.size())
      return false;
    target.resize(static_cast<size_t>(n));
    // For a link "cfg/a.json" with target "b.json" the folder part "cfg/" is put in front, giving
    // "cfg/b.json". Without a slash in the link's name, the relative target already counts from
    // the current folder.
    const size_t slash = file.rfind('/');
    if (target[0] != '/' && slash != std::string::npos)
      target.insert(0, file, 0, slash + 1);
    file = std::move(target);
  }
  return false;
}

} // namespace

namespace {

// The text cJSON_Print and cJSON_PrintUnformatted give for a tree, made in
// one pass: cJSON prints every number with sprintf, reads it back with
// sscanf and measures its buffer with strlen after every value, which cost
// more than building the tree.
class Printer {
public:
  explicit Printer(bool formatted) : m_formatted(formatted) { m_text.reserve(4096); }

  // Appends one node and, through Array and Object, all below it. False means a node of unknown
  // type or a raw node without text; it passes up through every level, and PrintJson then drops
  // the partial text.
  bool Value(const cJSON* node) {
    // The low byte holds the kind; cJSON keeps flags such as cJSON_IsReference and
    // cJSON_StringIsConst above it, and a flagged node would match no case without the mask.
    switch (node->type & 0xFF) {
    case cJSON_NULL:
      m_text += "null";
      return true;
    case cJSON_False:
      m_text += "false";
      return true;
    case cJSON_True:
      m_text += "true";
      return true;
    case cJSON_Number:
      Number(node);
      return true;
    case cJSON_Raw:
      if (node->valuestring == nullptr)
        return false;
      m_text += node->valuestring;
      return true;
    case cJSON_String:
      String(node->valuestring);
      return true;
    case cJSON_Array:
      return Array(node);
    case cJSON_Object:
      return Object(node);
    default:
      return false;
    }
  }

  // A copy in cJSON's memory, released with cJSON_free; null without memory.
  char* Release() const {
    char* text = static_cast<char*>(cJSON_malloc(m_text.size() + 1));
    if (text != nullptr)
      std::memcpy(text, m_text.c_str(), m_text.size() + 1);
    return text;
  }

private:
  // Integers of the 32-bit range as cJSON's "%1.15g" gives them (-0 too);
  // other doubles with 15 significant digits, or 17 when 15 do not give
  // back the same double: cJSON's own test compares with a tolerance and
  // may keep a text that reads back as another double.
  void Number(const cJSON* node) {
    const double d = node->valuedouble;
    if (!std::isfinite(d)) {
      // JSON has no form for infinities or NaN.
      m_text += "null";
    } else if (d == 0 && std::signbit(d)) {
      // Needs its own branch before the integer one, since -0.0 equals 0 and would print there as
      // "0", losing the sign.
      m_text += "-0";
    } else if (d == static_cast<double>(node->valueint)) {
      // The integer path is taken only when valueint equals the double. 3.5 with valueint 3, or
      // 3000000000 with the saturated valueint 2147483647, goes on to FormatDouble. The longest
      // result, -2147483648, has 11 characters.
      char digits[16];
      m_text.append(digits, std::to_chars(digits, digits + sizeof(digits), node->valueint).ptr);
    } else {
      m_text += FormatDouble(d);
    }
  }

  // Runs of characters that need no escape are appended whole: one at a
  // time, the string's capacity check per character took most of the print.
  void String(const char* text) {
    m_text += '"';
    // A null text prints as an empty string, "".
    if (text != nullptr) {
      const char* run = text;
      for (const char* p = text;; ++p) {
        // Unsigned, so that bytes of multi-byte UTF-8 characters count as above 31 and pass
        // through unescaped.
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c > 31 && c != '"' && c != '\\')
          continue;
        // The pending run is flushed before the end test, so the tail of the text after its last
        // escape is not lost. With a"b, the run a is appended, then the escaped quote, then b when
        // the terminator is met.
        m_text.append(run, static_cast<size_t>(p - run));
        if (c == 0)
          break;
        run = p + 1;
        m_text += '\\';
        switch (c) {
        case '"':
        case '\\':
          m_text += static_cast<char>(c);
          break;
        case '\b':
          m_text += 'b';
          break;
        case '\f':
          m_text += 'f';
          break;
        case '\n':
          m_text += 'n';
          break;
        case '\r':
          m_text += 'r';
          break;
        case '\t':
          m_text += 't';
          break;
        default: {
          static const char kHex[] = "0123456789abcdef";
          const char escape[] = {'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
          m_text.append(escape, sizeof(escape));
          break;
        }
        }
      }
    }
    m_text += '"';
  }

  bool Array(const cJSON* node) {
    m_text += '[';
    // Arrays add no line breaks of their own, but they count as a level, so that an object inside
    // one is indented a tab deeper.
    ++m_depth;
    for (const cJSON* e = node->child; e != nullptr; e = e->next) {
      if (!Value(e))
        return false;
      if (e->next != nullptr)
        m_text += m_formatted ? ", " : ",";
    }
    m_text += ']';
    --m_depth;
    return true;
  }

  // Formatted, an object with a = 1 becomes an opening brace, a line with a tab, "a":, a tab and
  // 1, then the closing brace on its own line. An empty object still gets the line break between
  // its braces.
  bool Object(const cJSON* node) {
    m_text += m_formatted ? "{\n" : "{";
    ++m_depth;
    for (const cJSON* e = node->child; e != nullptr; e = e->next) {
      if (m_formatted)
        m_text.append(m_depth, '\t');
      String(e->string);
      m_text += m_formatted ? ":\t" : ":";
      if (!Value(e))
        return false;
      if (e->next != nullptr)
        m_text += ',';
      if (m_formatted)
        m_text += '\n';
    }
    // m_depth still counts this object here, and its closing brace belongs one level further out;
    // the count is lowered only afterwards.
    if (m_formatted)
      m_text.append(m_depth - 1, '\t');
    m_text += '}';
    --m_depth;
    return true;
  }

  std::string m_text;
  size_t m_depth = 0;
  const bool m_formatted;
};

} // namespace

// The caller releases the text with cJSON_free. Null stands for a null tree, a node that cannot be
// printed, or no memory; exceptions of the string growth end here.
char* PrintJson(const cJSON* tree, bool formatted) {
  if (tree == nullptr)
    return nullptr;
  try {
    Printer printer(formatted);
    return printer.Value(tree) ? printer.Release() : nullptr;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Setting the depth to 0 is enough to empty the path, because ContextMessage reads only entries
// below m_depth.
void JsonStructAdapter::Init() {
  m_errors.clear();
  m_depth = 0;
}

void JsonStructAdapter::Push(const char* entry) {
  ContextEntry& e = NextEntry();
  e.kind = ContextEntry::Kind::Own;
  // Copies the text, so the caller's buffer may change afterwards, unlike a Lasting entry, which
  // holds just a pointer.
  e.own.assign(entry);
}


// Appends one printf-style message. Text from outside belongs in an argument for %s, never in the
// format itself, as a percent sign in it would be read as a conversion. A formatting error adds
// nothing.
void JsonStructAdapter::Error(const char* format, ...) {
  char buffer[kMessageCapacity];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  if (n < 0)
    return;
  m_errors.emplace_back(buffer);
}

void JsonStructAdapter::ErrorMessage(std::string& text, int indent) const {
  text.clear();
  // A negative indent counts as none.
  const std::string blanks(indent > 0 ? static_cast<size_t>(indent) : 0, ' ');
  for (size_t i = 0; i < m_errors.size(); ++i) {
    if (i != 0)
      text += '\n';
    text += blanks;
    text += m_errors[i];
  }
}

// Builds the path as text, for example "ports[2].name: " from the key ports, the index 2 and the
// key name. An index gets no dot before it, nor does a key that itself begins with a bracket or
// stands first. The colon is added only to a path that is not empty.
void JsonStructAdapter::ContextMessage(std::string& text, bool colon) const {
  text.clear();
  for (size_t i = 0; i < m_depth; ++i) {
    const ContextEntry& e = m_context[i];
    if (e.kind == ContextEntry::Kind::Index) {
      char entry[24];
      entry[0] = '[';
      // The end given to to_chars leaves one byte free for the closing bracket; an index of 20
      // digits with both brackets takes 22 of the 24 bytes.
      char* end = std::to_chars(entry + 1, entry + sizeof(entry) - 1, e.index).ptr;
      *end++ = ']';
      text.append(entry, end);
      continue;
    }
    const char* key = e.kind == ContextEntry::Kind::Lasting ? e.lasting : e.own.c_str();
    if (i != 0 && key[0] != '[')
      text += '.';
    text += key;
  }
  if (colon && m_depth != 0)
    text += ": ";
}

std::string JsonStructAdapter::Where() const {
  std::string text;
  ContextMessage(text, true);
  return text;
}

const cJSON* JsonStructAdapter::Descend(const cJSON* node, const char* key) { return Descend(node, &key, 1); }

// Follows the keys downwards from node. The path grows by count entries whatever the outcome, so a
// caller can undo it without knowing how far the descent came. A last key that its object lacks
// gives null without a message, leaving the caller to decide whether it was required.
const cJSON* JsonStructAdapter::Descend(const cJSON* node, const char* const* keys, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (!IsOfType(node, cJSON_Object)) {
      // Recorded before the remaining keys are pushed, so that the message names the node that is
      // no object and not the place the descent was heading for.
      Error("%sexpected a JSON object", Where().c_str());
      for (; i < count; ++i)
        Push(keys[i]);
      return nullptr;
    }
    Push(keys[i]);
    node = cJSON_GetObjectItemCaseSensitive(node, keys[i]);
  }
  return node;
}


// Keeps the number and leaves its formatting to ContextMessage, so walking a large array makes no
// text unless a message needs it.
void JsonStructAdapter::EnterIndex(size_t index) {
  ContextEntry& e = NextEntry();
  e.kind = ContextEntry::Kind::Index;
  e.index = index;
}

int JsonStructAdapter::Parse(const cJSON* node, int32_t& value) {
  if (!IsOfType(node, cJSON_Number)) {
    Error("%sexpected a number", Where().c_str());
    return -1;
  }
  // An infinity must be caught here: cJSON has already saturated valueint for it, so 1e999 would
  // otherwise be read as 2147483647. A finite number beyond the range is accepted in that
  // saturated form, and 3.7 reads as 3.
  if (!IsFinite(node)) {
    Error("%sconverting '%s' to a 32-bit signed integer failed", Where().c_str(),
          FormatDouble(node->valuedouble).c_str());
    return -1;
  }
  value = node->valueint; // integer part, saturated to the 32-bit range
  return 0;
}

int JsonStructAdapter::Parse(const cJSON* node, uint32_t& value) {
  if (!IsOfType(node, cJSON_Number)) {
    Error("%sexpected a number", Where().c_str());
    return -1;
  }
  // Reads the double, not valueint, which stops at 2147483647. Unlike the signed reader, this one
  // refuses numbers out of range: 5000000000 is an error.
  if (!ToUint32(node->valuedouble, value)) {
    Error("%sconverting '%s' to a 32-bit unsigned integer failed", Where().c_str(),
          FormatDouble(node->valuedouble).c_str());
    return -1;
  }
  return 0;
}

int JsonStructAdapter::Parse(const cJSON* node, double& value) {
  if (!IsOfType(node, cJSON_Number)) {
    Error("%sexpected a number", Where().c_str());
    return -1;
  }
  if (!IsFinite(node)) {
    Error("%sconverting '%s' to a double failed", Where().c_str(), FormatDouble(node->valuedouble).c_str());
    return -1;
  }
  value = node->valuedouble;
  return 0;
}

int JsonStructAdapter::ParseText(const cJSON* node, const char*& text) {
  if (!IsOfType(node, cJSON_String) || node->valuestring == nullptr) {
    Error("%sexpected a string", Where().c_str());
    return -1;
  }
  // Points into the node, so the text is valid only as long as the tree or document that holds it.
  text = node->valuestring;
  return 0;
}

// 64-bit integers are read from strings, because a JSON number passes through a double, which is
// exact only up to 2^53: 9007199254740993 would come back as 9007199254740992. For a number out of
// range the call fails, but value then holds the nearest limit.
int JsonStructAdapter::Parse(const cJSON* node, int64_t& value) {
  const char* text = nullptr;
  if (ParseText(node, text) != 0)
    return -1;
  if (ConvertInt64Text(text, value) == 0)
    return 0;
  Error("%sconverting '%s' to a 64-bit %s integer failed", Where().c_str(), text, Signedness<int64_t>());
  return -1;
}

int JsonStructAdapter::Parse(const cJSON* node, uint64_t& value) {
  const char* text = nullptr;
  if (ParseText(node, text) != 0)
    return -1;
  if (ConvertInt64Text(text, value) == 0)
    return 0;
  Error("%sconverting '%s' to a 64-bit %s integer failed", Where().c_str(), text, Signedness<uint64_t>());
  return -1;
}

// Copies at most capacity - 1 characters and fills the rest with zeros, so the result is
// terminated and no old bytes remain. "abcdef" into 4 bytes gives "abc", without a message. With
// capacity 0 the node is still checked, but nothing is written.
int JsonStructAdapter::Parse(const cJSON* node, char* text, size_t capacity) {
  const char* source = nullptr;
  if (ParseText(node, source) != 0)
    return -1;
  if (capacity == 0)
    return 0;
  size_t length = strnlen(source, capacity - 1);
  std::memcpy(text, source, length);
  std::memset(text + length, 0, capacity - length);
  return 0;
}

namespace {

bool IsNumber(const cJSON* e) { return IsOfType(e, cJSON_Number); }
bool IsString(const cJSON* e) { return IsOfType(e, cJSON_String) && e->valuestring != nullptr; }

// Shared loop of the array readers: elements of the wrong kind end the read
// with "array element %d is not a <kind>"; convert(element, index) gives 0
// or -1 and records its own message.
template <class Convert>
int ParseArrayOf(JsonStructAdapter& adapter, const cJSON* node, size_t count, bool (*is_kind)(const cJSON*),
                 const char* kind, Convert convert) {
  if (!IsOfType(node, cJSON_Array)) {
    adapter.Error("%sexpected an array", adapter.Where().c_str());
    return -1;
  }
  size_t i = 0;
  // Stops at the shorter of array and count: entries without an element keep their values, and
  // surplus elements are neither read nor checked. After an error, the entries before it stay
  // converted.
  for (const cJSON* element = node->child; element != nullptr && i < count; element = element->next, ++i) {
    if (!is_kind(element)) {
      adapter.Error("%sarray element %d is not a %s", adapter.Where().c_str(), static_cast<int>(i), kind);
      return -1;
    }
    if (convert(element, i) != 0)
      return -1;
  }
  return 0;
}

} // namespace

int JsonStructAdapter::Parse(const cJSON* node, int32_t* values, size_t count) {
  return ParseArrayOf(*this, node, count, IsNumber, "number", [&](const cJSON* e, size_t i) {
    if (!IsFinite(e)) {
      Error("%sconverting array element %zu '%s' to a 32-bit signed integer failed", Where().c_str(), i,
            FormatDouble(e->valuedouble).c_str());
      return -1;
    }
    values[i] = e->valueint;
    return 0;
  });
}

int JsonStructAdapter::Parse(const cJSON* node, uint32_t* values, size_t count) {
  return ParseArrayOf(*this, node, count, IsNumber, "number", [&](const cJSON* e, size_t i) {
    if (!ToUint32(e->valuedouble, values[i])) {
      Error("%sconverting array element %zu '%s' to a 32-bit unsigned integer failed", Where().c_str(), i,
            FormatDouble(e->valuedouble).c_str());
      return -1;
    }
    return 0;
  });
}

int JsonStructAdapter::Parse(const cJSON* node, double* values, size_t count) {
  return ParseArrayOf(*this, node, count, IsNumber, "number", [&](const cJSON* e, size_t i) {
    if (!IsFinite(e)) {
      Error("%sconverting array element %zu '%s' to a double failed", Where().c_str(), i,
            FormatDouble(e->valuedouble).c_str());
      return -1;
    }
    values[i] = e->valuedouble;
    return 0;
  });
}

template <class T>
int JsonStructAdapter::Parse64BitArray(const cJSON* node, T* values, size_t count) {
  return ParseArrayOf(*this, node, count, IsString, "string", [&](const cJSON* e, size_t i) {
    // Works on a copy since ConvertInt64Text stores the saturated limit even when it fails.
    T parsed = values[i];
    if (ConvertInt64Text(e->valuestring, parsed) != 0) {
      Error("%sconverting array element %zu '%s' to a 64-bit %s integer failed", Where().c_str(), i, e->valuestring,
            Signedness<T>());
      return -1; // the entry keeps its value
    }
    values[i] = parsed;
    return 0;
  });
}

int JsonStructAdapter::Parse(const cJSON* node, int64_t* values, size_t count) {
  return Parse64BitArray(node, values, count);
}

int JsonStructAdapter::Parse(const cJSON* node, uint64_t* values, size_t count) {
  return Parse64BitArray(node, values, count);
}

// Each texts[i] must have room for capacity bytes; all of them are written, text first and then
// zeros.
int JsonStructAdapter::Parse(const cJSON* node, char* const* texts, size_t capacity, size_t count) {
  return ParseArrayOf(*this, node, count, IsString, "string", [&](const cJSON* e, size_t i) {
    if (capacity == 0)
      return 0;
    size_t length = strnlen(e->valuestring, capacity - 1);
    std::memcpy(texts[i], e->valuestring, length);
    std::memset(texts[i] + length, 0, capacity - length);
    return 0;
  });
}

// This and the next six overloads make number nodes: integers of up to 32 bits fit a double
// exactly. The caller owns the node, which is null when memory runs out.
cJSON* JsonStructAdapter::Generate(int32_t value) { return cJSON_CreateNumber(value); }
cJSON* JsonStructAdapter::Generate(signed char value) { return cJSON_CreateNumber(value); }
cJSON* JsonStructAdapter::Generate(unsigned char value) { return cJSON_CreateNumber(value); }
cJSON* JsonStructAdapter::Generate(short value) { return cJSON_CreateNumber(value); }
cJSON* JsonStructAdapter::Generate(unsigned short value) { return cJSON_CreateNumber(value); }
cJSON* JsonStructAdapter::Generate(uint32_t value) { return cJSON_CreateNumber(value); }
cJSON* JsonStructAdapter::Generate(double value) { return cJSON_CreateNumber(value); }
// Written as a string, matching what the 64-bit Parse overloads expect, so that every digit
// survives.
cJSON* JsonStructAdapter::Generate(int64_t value) { return cJSON_CreateString(DecimalText(value).c_str()); }
cJSON* JsonStructAdapter::Generate(uint64_t value) { return cJSON_CreateString(DecimalText(value).c_str()); }
cJSON* JsonStructAdapter::Generate(const char* text) { return cJSON_CreateString(text); }

namespace {

// The overload of Generate follows from T, so arrays of 64-bit integers become arrays of strings.
// The array owns its element nodes; count 0 gives an empty array, not null.
template <class T>
cJSON* GenerateArray(JsonStructAdapter& adapter, const T* values, size_t count) {
  cJSON* array = cJSON_CreateArray();
  if (array == nullptr)
    return nullptr;
  for (size_t i = 0; i < count; ++i)
    cJSON_AddItemToArray(array, adapter.Generate(values[i]));
  return array;
}

} // namespace

cJSON* JsonStructAdapter::Generate(const int32_t* values, size_t count) { return GenerateArray(*this, values, count); }
cJSON* JsonStructAdapter::Generate(const signed char* values, size_t count) {
  return GenerateArray(*this, values, count);
}
cJSON* JsonStructAdapter::Generate(const unsigned char* values, size_t count) {
  return GenerateArray(*this, values, count);
}
cJSON* JsonStructAdapter::Generate(const short* values, size_t count) { return GenerateArray(*this, values, count); }
cJSON* JsonStructAdapter::Generate(const unsigned short* values, size_t count) {
  return GenerateArray(*this, values, count);
}
cJSON* JsonStructAdapter::Generate(const uint32_t* values, size_t count) { return GenerateArray(*this, values, count); }
cJSON* JsonStructAdapter::Generate(const double* values, size_t count) { return GenerateArray(*this, values, count); }
cJSON* JsonStructAdapter::Generate(const int64_t* values, size_t count) { return GenerateArray(*this, values, count); }
cJSON* JsonStructAdapter::Generate(const uint64_t* values, size_t count) { return GenerateArray(*this, values, count); }
cJSON* JsonStructAdapter::Generate(const char* const* texts, size_t count) {
  return GenerateArray(*this, texts, count);
}

// Checks made before either parser sees the text; length 0 passes and is left for the parser to
// refuse.
bool JsonStructAdapter::AcceptsText(const char* text, size_t length) {
  if (text == nullptr) {
    Error("Invalid string buffer (NULL).");
    return false;
  }
  if (length > kMaxResult) {
    Error("The string length %zu cannot be represented by the return type (maximum value %d).", length,
          static_cast<int>(kMaxResult));
    return false;
  }
  return true;
}

// Turns a parser's answer into the common result, so both parsers report alike. For parsed text,
// position is the end of the value and is returned as the number of characters consumed; otherwise
// it is the error position.
int JsonStructAdapter::TextOutcome(const char* text, size_t length, bool parsed, size_t position) {
  if (parsed) {
    const size_t consumed = position;
    // Only the consumed part is searched; whatever follows the value is neither looked at nor an
    // error.
    const size_t nul = FirstStringWithNul(text, consumed);
    if (nul == std::string::npos)
      return static_cast<int>(consumed);
    const size_t excerpt = consumed - nul < kExcerptLength ? consumed - nul : kExcerptLength;
    Error("The string at character %d holds a NUL character: %s", static_cast<int>(nul),
          std::string(text + nul, strnlen(text + nul, excerpt)).c_str());
    return -1;
  }
  // Keeps length - position from wrapping around below, should a parser stop beyond the text.
  if (position > length)
    position = length;
  size_t excerpt = length - position < kExcerptLength ? length - position : kExcerptLength;
  // strnlen ends the excerpt at a zero byte or after at most 63 characters, so it never reads past
  // the text, which need not be terminated.
  std::string shown(text + position, strnlen(text + position, excerpt));
  Error("Invalid JSON at character %d: %s", static_cast<int>(position), shown.c_str());
  return -1;
}

int JsonStructAdapter::ToJsonAst(const char* text, size_t length, cJSON*& tree) {
  tree = nullptr;
  if (!AcceptsText(text, length))
    return -1;
  const char* end = nullptr;
  // The last argument waives the terminator after the value, which allows text to follow it. On
  // failure, end receives the error position.
  tree = cJSON_ParseWithLengthOpts(text, length, &end, false);
  const size_t position = end != nullptr && end >= text ? static_cast<size_t>(end - text) : 0;
  const int result = TextOutcome(text, length, tree != nullptr, position);
  // Also reached with a tree that parsed but holds a NUL in a string. Afterwards the caller has
  // either a tree to delete and a result of 0 or more, or null and a negative one.
  if (result < 0) {
    cJSON_Delete(tree);
    tree = nullptr;
  }
  return result;
}

// Counterpart of ToJsonAst with the document as owner of the nodes; on any failure it is left
// empty.
int JsonStructAdapter::ToJsonDocument(const char* text, size_t length, JsonDocument& document) {
  document.Clear();
  if (!AcceptsText(text, length))
    return -1;
  size_t position = 0;
  const bool parsed = document.Parse(text, length, position);
  const int result = TextOutcome(text, length, parsed, position);
  if (result < 0)
    document.Clear();
  return result;
}

namespace {

// Only resets the pointer and frees nothing: a tree the caller still owns has to be deleted before
// the call.
void Discard(cJSON*& tree) { tree = nullptr; }
void Discard(JsonDocument& document) { document.Clear(); }

} // namespace

// Reads the whole stream from its beginning, whatever its current position, so it must be
// seekable. The stream stays open. Bad arguments and refused text give -1, failed stream
// operations and lack of memory -7.
template <class Target>
int JsonStructAdapter::StreamTo(FILE* stream, Target& target) {
  Discard(target);
  if (stream == nullptr) {
    Error("Invalid file pointer (NULL).");
    return -1;
  }
  if (std::fseek(stream, 0, SEEK_END) != 0) {
    Error("Failed to seek to the end of the file stream.");
    return -7;
  }
  long size = std::ftell(stream);
  if (size < 0) {
    Error("Failed to get the size of the characters in the file stream.");
    return -7;
  }
  if (std::fseek(stream, 0, SEEK_SET) != 0) {
    Error("Failed to seek to the beginning of the file stream.");
    return -7;
  }
  // The size is checked before it sizes the buffer: a directory reports
  // 2^63 - 1 bytes.
  if (static_cast<unsigned long>(size) > kMaxResult) {
    Error("The string length %zu cannot be represented by the return type (maximum value %d).",
          static_cast<size_t>(size), static_cast<int>(kMaxResult));
    return -1;
  }
  // The non-throwing form turns a lack of memory into a message and a result, like the other
  // failures here.
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[static_cast<size_t>(size) + 1]);
  if (!buffer) {
    Error("Failed to allocate %ld bytes for the file stream.", size);
    return -7;
  }
  if (std::fread(buffer.get(), 1, static_cast<size_t>(size), stream) != static_cast<size_t>(size)) {
    Error("Failed to read %ld bytes from the file stream.", size);
    return -7;
  }
  buffer[static_cast<size_t>(size)] = '\0';
  // Has to be decided at compile time, since each target type fits just one of the two calls.
  if constexpr (std::is_same_v<Target, JsonDocument>)
    return ToJsonDocument(buffer.get(), static_cast<size_t>(size), target);
  else
    return ToJsonAst(buffer.get(), static_cast<size_t>(size), target);
}

template <class Target>
int JsonStructAdapter::FileTo(const char* path, Target& target) {
  Discard(target);
  if (path == nullptr) {
    Error("Invalid filename (NULL).");
    return -1;
  }
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    Error("Failed to open the file '%s' for reading.", path);
    return -7;
  }
  // StreamTo has already recorded the cause; the message added below names the file, so the list
  // reads from cause to context.
  int result = StreamTo(file, target);
  if (result < 0)
    Error("An error occurred while reading from the file '%s'.", path);
  std::fclose(file);
  return result;
}

int JsonStructAdapter::ToJsonAst(FILE* stream, cJSON*& tree) { return StreamTo(stream, tree); }
int JsonStructAdapter::ToJsonAst(const char* path, cJSON*& tree) { return FileTo(path, tree); }
int JsonStructAdapter::ToJsonDocument(FILE* stream, JsonDocument& document) { return StreamTo(stream, document); }
int JsonStructAdapter::ToJsonDocument(const char* path, JsonDocument& document) { return FileTo(path, document); }

// Returns the bytes written, terminator included: an empty array, "[]", gives 3. When size is too
// small, the message states the bytes needed and the buffer stays untouched.
int JsonStructAdapter::ToJsonString(const cJSON* tree, char* buffer, size_t size, bool formatted) {
  if (buffer == nullptr) {
    Error("Invalid string buffer (NULL).");
    return -1;
  }
  std::unique_ptr<char, CjsonFree> printed(PrintJson(tree, formatted));
  if (!printed) {
    Error("Failed to generate the string representation of the JSON AST.");
    return -9;
  }
  size_t needed = std::strlen(printed.get()) + 1;
  if (needed > size) {
    Error("The buffer receiving the JSON string must be at least %zu bytes.", needed);
    return -1;
  }
  if (needed > kMaxResult) {
    Error("The string length %zu cannot be represented by the return type (maximum value %d).", needed,
          static_cast<int>(kMaxResult));
    return -9;
  }
  // The stated size only bounds the write: a size stated larger than the
  // buffer must not make the call write past the text.
  std::memcpy(buffer, printed.get(), needed);
  return static_cast<int>(needed);
}

int JsonStructAdapter::ToJsonString(const cJSON* tree, FILE* stream, bool formatted) {
  if (stream == nullptr) {
    Error("Invalid file pointer (NULL).");
    return -1;
  }
  std::unique_ptr<char, CjsonFree> printed(PrintJson(tree, formatted));
  if (!printed) {
    Error("Failed to generate the string representation of the JSON AST.");
    return -9;
  }
  int written = std::fputs(printed.get(), stream);
  if (written < 0) {
    Error("Failed to write the JSON string to the file (%d).", written);
    return -7;
  }
  // Counts the characters without a terminator, as none is written to the stream: "[]" gives 2
  // here. The text is already out, so an excessive length is capped rather than reported as an
  // error.
  size_t length = std::strlen(printed.get());
  return length > kMaxResult ? static_cast<int>(kMaxResult) : static_cast<int>(length);
}

int JsonStructAdapter::ToJsonString(const cJSON* tree, const char* path, bool formatted) {
  if (path == nullptr) {
    Error("Invalid filename (NULL).");
    return -1;
  }
  // A regular file (or a new one) is written beside itself and renamed over,
  // so a failed write leaves the previous file whole; anything else (a
  // device, a pipe) is written in place. A symbolic link stays: the file it
  // names is the one written.
  std::string name;
  if (!FollowLinks(path, name)) {
    Error("Failed to open the file '%s' for writing.", path);
    return -7;
  }
  struct stat target;
  // stat fails for a name that does not exist yet, and target is then unset; the tests below read
  // its mode only when exists is true.
  const bool exists = ::stat(name.c_str(), &target) == 0;
  const bool replace = !exists || S_ISREG(target.st_mode);
  std::string temporary;
  FILE* file = nullptr;
  if (replace) {
    // The temporary file shares the folder of the final one because rename works only within a
    // single file system. mkstemp replaces the six X in place, so the string afterwards holds the
    // real name.
    temporary = name + ".XXXXXX";
    const int fd = ::mkstemp(&temporary[0]);
    if (fd >= 0) {
      // mkstemp creates the file for its owner alone, so the permissions of the file being
      // replaced are carried over.
      if (exists)
        ::fchmod(fd, target.st_mode & 07777);
      file = ::fdopen(fd, "wb");
      if (file == nullptr) {
        ::close(fd);
        ::unlink(temporary.c_str());
      }
    }
  } else {
    file = std::fopen(name.c_str(), "wb");
  }
  if (file == nullptr) {
    Error("Failed to open the file '%s' for writing.", path);
    return -7;
  }
  int result = ToJsonString(tree, file, formatted);
  // A file that cannot be completed is a failed write, not a success.
  if (std::fclose(file) != 0 && result >= 0) {
    // Buffered data may reach the disk only at fclose, so a full disk can show up here after every
    // earlier write succeeded. The result test avoids a second message for a write that had
    // already failed.
    Error("Failed to write the JSON string to the file (%d).", -1);
    result = -7;
  }
  if (replace) {
    // Comes after fclose, when the content is handed over completely. The rename swaps the name in
    // one step, so a reader opening the path finds either the old file or the whole new one.
    if (result >= 0 && std::rename(temporary.c_str(), name.c_str()) != 0) {
      Error("Failed to write the JSON string to the file (%d).", -1);
      result = -7;
    }
    // Covers a failed print, write, close or rename alike; the file under the final name has not
    // been touched in any of these cases.
    if (result < 0)
      ::unlink(temporary.c_str());
  }
  if (result < 0)
    Error("An error occurred while writing to the file '%s'.", path);
  return result;
}

} // namespace zyn::json
