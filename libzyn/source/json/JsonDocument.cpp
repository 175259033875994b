#include "json/JsonDocument.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <new>
#include <string>
#include <utility>

namespace zyn::json {

namespace {

// Nodes per block after the first; the first is sized from the text.
constexpr size_t kBlockNodes = 512;
// Integers of at most this many digits are exact as doubles: they are
// converted without strtod.
constexpr size_t kExactDigits = 15;
constexpr size_t kMaxLength = 2147483647;

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// Digits as cJSON's \u reader takes them: any other character makes the
// whole sequence 0.
unsigned Hex4(const unsigned char* p) {
  unsigned h = 0;
  for (int i = 0; i < 4; ++i) {
    const unsigned char c = p[i];
    if (c >= '0' && c <= '9')
      h = (h << 4) + (c - '0');
    else if (c >= 'A' && c <= 'F')
      h = (h << 4) + (c - 'A' + 10);
    else if (c >= 'a' && c <= 'f')
      h = (h << 4) + (c - 'a' + 10);
    else
      return 0;
  }
  return h;
}

// strtod in the "C" locale, whatever the process's is (cJSON gets the same
// value by giving strtod the locale's decimal point).
double ConvertDecimal(const char* text) {
  static const locale_t c_numeric = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
  if (c_numeric != static_cast<locale_t>(0))
    return strtod_l(text, nullptr, c_numeric);
  std::string local(text);
  const char point = *localeconv()->decimal_point;
  for (char& ch : local)
    if (ch == '.')
      ch = point;
  return std::strtod(local.c_str(), nullptr);
}

} // namespace

// One pass over the text, each step as cJSON's parser takes it, including
// where it leaves the offset when it fails: that is the error position.
class DocumentReader {
public:
  DocumentReader(JsonDocument& document, const unsigned char* text, size_t length)
      : m_document(document), m_text(text), m_length(length) {}

  bool Read(size_t& end) {
    // No text operation reads more than a result can count; a longer one
    // would overflow the store's size.
    if (m_length == 0 || m_length > kMaxLength) {
      end = 0;
      return false;
    }
    cJSON* root = nullptr;
    bool ok = false;
    // Memory running out ends the reading where it is, as a refused text.
    try {
      Allocate();
      // A byte-order mark counts only in a text of 5 bytes or more.
      if (m_length >= 5 && std::memcmp(m_text, "\xEF\xBB\xBF", 3) == 0)
        m_offset = 3;
      SkipBlanks();
      root = NewNode();
      ok = Value(root);
    } catch (const std::bad_alloc&) {
      ok = false;
    }
    if (ok) {
      m_document.m_root = root;
      end = m_offset;
      return true;
    }
    end = m_offset < m_length ? m_offset : m_length - 1;
    return false;
  }

private:
  bool CanAccess(size_t index) const { return m_offset + index < m_length; }
  unsigned char At(size_t index) const { return m_text[m_offset + index]; }

  // Every byte up to 32 is a blank. Reaching the end steps back onto the
  // last byte, as cJSON does; a later test then meets that byte.
  void SkipBlanks() {
    if (m_offset >= m_length)
      return;
    while (m_offset < m_length && m_text[m_offset] <= 32)
      ++m_offset;
    if (m_offset == m_length)
      --m_offset;
  }

  void Allocate() {
    m_document.m_strings.reset(new char[m_length + 1]);
    // A value takes a byte at least; most take several.
    const size_t first = m_length / 8 + 4;
    NewBlock(first < kBlockNodes ? first : kBlockNodes);
  }

  void NewBlock(size_t nodes) {
    std::unique_ptr<cJSON[]> block(new cJSON[nodes]);
    m_document.m_blocks.push_back(std::move(block));
    m_next = m_document.m_blocks.back().get();
    m_left = nodes;
  }

  cJSON* NewNode() {
    if (m_left == 0)
      NewBlock(kBlockNodes);
    --m_left;
    cJSON* node = m_next++;
    std::memset(node, 0, sizeof *node);
    return node;
  }

  bool Value(cJSON* item) {
    const size_t left = m_length - m_offset;
    const unsigned char* p = m_text + m_offset;
    if (left >= 4 && std::memcmp(p, "null", 4) == 0) {
      item->type = cJSON_NULL;
      m_offset += 4;
      return true;
    }
    if (left >= 5 && std::memcmp(p, "false", 5) == 0) {
      item->type = cJSON_False;
      m_offset += 5;
      return true;
    }
    if (left >= 4 && std::memcmp(p, "true", 4) == 0) {
      item->type = cJSON_True;
      item->valueint = 1;
      m_offset += 4;
      return true;
    }
    if (left == 0)
      return false;
    switch (*p) {
    case '"':
      if (!String(item->valuestring))
        return false;
      item->type = cJSON_String;
      return true;
    case '[':
      return Array(item);
    case '{':
      return Object(item);
    default:
      return (*p == '-' || IsDigit(*p)) && Number(item);
    }
  }

  // The extent strtod converts: a sign, digits with at most one point, an
  // exponent only when a digit follows its letter and sign.
  bool Number(cJSON* item) {
    size_t i = 0;
    const bool negative = At(0) == '-';
    if (negative)
      ++i;
    size_t digits = 0;
    while (CanAccess(i) && IsDigit(At(i))) {
      ++i;
      ++digits;
    }
    bool simple = true;
    if (CanAccess(i) && At(i) == '.') {
      size_t j = i + 1;
      while (CanAccess(j) && IsDigit(At(j))) {
        ++j;
        ++digits;
      }
      simple = false;
      i = j;
    }
    if (digits == 0)
      return false;
    if (CanAccess(i) && (At(i) == 'e' || At(i) == 'E')) {
      size_t j = i + 1;
      if (CanAccess(j) && (At(j) == '+' || At(j) == '-'))
        ++j;
      if (CanAccess(j) && IsDigit(At(j))) {
        while (CanAccess(j) && IsDigit(At(j)))
          ++j;
        simple = false;
        i = j;
      }
    }
    double number = 0;
    if (simple && digits <= kExactDigits) {
      uint64_t n = 0;
      for (size_t k = negative ? 1 : 0; k < i; ++k)
        n = n * 10 + (At(k) - '0');
      number = negative ? -static_cast<double>(n) : static_cast<double>(n);
    } else {
      char local[64];
      const char* extent = reinterpret_cast<const char*>(m_text + m_offset);
      if (i < sizeof local) {
        std::memcpy(local, extent, i);
        local[i] = '\0';
        number = ConvertDecimal(local);
      } else {
        number = ConvertDecimal(std::string(extent, i).c_str());
      }
    }
    item->valuedouble = number;
    if (number >= INT_MAX)
      item->valueint = INT_MAX;
    else if (number <= static_cast<double>(INT_MIN))
      item->valueint = INT_MIN;
    else
      item->valueint = static_cast<int>(number);
    item->type = cJSON_Number;
    m_offset += i;
    return true;
  }

  // A quoted string into the document's store, where its quote stands:
  // decoding never lengthens a string, so no string reaches the next one.
  // On failure the offset is where cJSON leaves it: just after the opening
  // quote when the string does not end, at the backslash of a bad escape.
  bool String(char*& destination) {
    const size_t start = m_offset;
    const size_t in = start + 1;
    if (start >= m_length || m_text[start] != '"') {
      m_offset = in;
      return false;
    }
    size_t end = in;
    bool escapes = false;
    while (end < m_length && m_text[end] != '"') {
      if (m_text[end] == '\\') {
        if (end + 1 >= m_length) {
          m_offset = in;
          return false;
        }
        escapes = true;
        ++end;
      }
      ++end;
    }
    if (end >= m_length) {
      m_offset = in;
      return false;
    }
    char* const first = m_document.m_strings.get() + start;
    char* out = first;
    if (!escapes) {
      std::memcpy(out, m_text + in, end - in);
      out += end - in;
    } else {
      size_t p = in;
      while (p < end) {
        if (m_text[p] != '\\') {
          *out++ = static_cast<char>(m_text[p++]);
          continue;
        }
        size_t sequence = 2;
        switch (m_text[p + 1]) {
        case 'b':
          *out++ = '\b';
          break;
        case 'f':
          *out++ = '\f';
          break;
        case 'n':
          *out++ = '\n';
          break;
        case 'r':
          *out++ = '\r';
          break;
        case 't':
          *out++ = '\t';
          break;
        case '"':
        case '\\':
        case '/':
          *out++ = static_cast<char>(m_text[p + 1]);
          break;
        case 'u':
          sequence = Utf16(p, end, out);
          if (sequence == 0) {
            m_offset = p;
            return false;
          }
          break;
        default:
          m_offset = p;
          return false;
        }
        p += sequence;
      }
    }
    *out = '\0';
    destination = first;
    m_offset = end + 1;
    return true;
  }

  // One \uXXXX sequence, or a surrogate pair of two, as UTF-8; the length
  // of text taken, or 0 for a sequence that is cut short, a lone second
  // half or a first half without its second.
  size_t Utf16(size_t p, size_t end, char*& out) {
    if (end - p < 6)
      return 0;
    const unsigned first = Hex4(m_text + p + 2);
    if (first >= 0xDC00 && first <= 0xDFFF)
      return 0;
    unsigned long codepoint = first;
    size_t sequence = 6;
    if (first >= 0xD800 && first <= 0xDBFF) {
      const size_t second_at = p + 6;
      if (end - second_at < 6 || m_text[second_at] != '\\' || m_text[second_at + 1] != 'u')
        return 0;
      const unsigned second = Hex4(m_text + second_at + 2);
      if (second < 0xDC00 || second > 0xDFFF)
        return 0;
      codepoint = 0x10000 + (((first & 0x3FF) << 10) | (second & 0x3FF));
      sequence = 12;
    }
    unsigned char* o = reinterpret_cast<unsigned char*>(out);
    if (codepoint < 0x80) {
      o[0] = static_cast<unsigned char>(codepoint);
      out += 1;
    } else if (codepoint < 0x800) {
      o[0] = static_cast<unsigned char>(0xC0 | (codepoint >> 6));
      o[1] = static_cast<unsigned char>(0x80 | (codepoint & 0x3F));
      out += 2;
    } else if (codepoint < 0x10000) {
      o[0] = static_cast<unsigned char>(0xE0 | (codepoint >> 12));
      o[1] = static_cast<unsigned char>(0x80 | ((codepoint >> 6) & 0x3F));
      o[2] = static_cast<unsigned char>(0x80 | (codepoint & 0x3F));
      out += 3;
    } else {
      o[0] = static_cast<unsigned char>(0xF0 | (codepoint >> 18));
      o[1] = static_cast<unsigned char>(0x80 | ((codepoint >> 12) & 0x3F));
      o[2] = static_cast<unsigned char>(0x80 | ((codepoint >> 6) & 0x3F));
      o[3] = static_cast<unsigned char>(0x80 | (codepoint & 0x3F));
      out += 4;
    }
    return sequence;
  }

  // Appends node to the chain that head begins and last ends.
  static void Link(cJSON*& head, cJSON*& last, cJSON* node) {
    if (head == nullptr) {
      head = last = node;
    } else {
      last->next = node;
      node->prev = last;
      last = node;
    }
  }

  static void Close(cJSON* item, int type, cJSON* head, cJSON* last) {
    if (head != nullptr)
      head->prev = last;
    item->type = type;
    item->child = head;
  }

  bool Array(cJSON* item) {
    if (m_depth >= CJSON_NESTING_LIMIT)
      return false;
    ++m_depth;
    ++m_offset;
    SkipBlanks();
    cJSON* head = nullptr;
    cJSON* last = nullptr;
    if (!(CanAccess(0) && At(0) == ']')) {
      if (!CanAccess(0)) {
        --m_offset;
        return false;
      }
      --m_offset;
      do {
        cJSON* node = NewNode();
        Link(head, last, node);
        ++m_offset;
        SkipBlanks();
        if (!Value(node))
          return false;
        SkipBlanks();
      } while (CanAccess(0) && At(0) == ',');
      if (!CanAccess(0) || At(0) != ']')
        return false;
    }
    --m_depth;
    Close(item, cJSON_Array, head, last);
    ++m_offset;
    return true;
  }

  bool Object(cJSON* item) {
    if (m_depth >= CJSON_NESTING_LIMIT)
      return false;
    ++m_depth;
    ++m_offset;
    SkipBlanks();
    cJSON* head = nullptr;
    cJSON* last = nullptr;
    if (!(CanAccess(0) && At(0) == '}')) {
      if (!CanAccess(0)) {
        --m_offset;
        return false;
      }
      --m_offset;
      do {
        cJSON* node = NewNode();
        Link(head, last, node);
        ++m_offset;
        SkipBlanks();
        if (!String(node->string))
          return false;
        SkipBlanks();
        if (!CanAccess(0) || At(0) != ':')
          return false;
        ++m_offset;
        SkipBlanks();
        if (!Value(node))
          return false;
        SkipBlanks();
      } while (CanAccess(0) && At(0) == ',');
      if (!CanAccess(0) || At(0) != '}')
        return false;
    }
    --m_depth;
    Close(item, cJSON_Object, head, last);
    ++m_offset;
    return true;
  }

  JsonDocument& m_document;
  const unsigned char* const m_text;
  const size_t m_length;
  size_t m_offset = 0;
  size_t m_depth = 0;
  cJSON* m_next = nullptr;
  size_t m_left = 0;
};

bool JsonDocument::Parse(const char* text, size_t length, size_t& end) {
  Clear();
  DocumentReader reader(*this, reinterpret_cast<const unsigned char*>(text), length);
  if (reader.Read(end))
    return true;
  Clear();
  return false;
}

void JsonDocument::Clear() {
  m_root = nullptr;
  m_blocks.clear();
  m_strings.reset();
}

} // namespace zyn::json
