// Base of the JSON adapters: single values to and from cJSON nodes, JSON
// text, streams and files to and from trees, and the gathering of every
// problem met as a message that begins with the path of the node concerned,
// so that one pass over a document reports all of them.
//
// No process-wide state is touched: the installed cJSON reads and prints
// numbers independently of the locale, our own number texts are made with
// locale-free routines, and the cJSON memory hooks are left to the
// application.
#pragma once

#include "json/JsonDocument.h"

#include <cJSON.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace zyn::json {

// cJSON's own type tests (cJSON_IsNumber and the others), without a call
// into the library for every member read.
inline bool IsOfType(const cJSON* node, int type) { return node != nullptr && (node->type & 0xFF) == type; }

class JsonStructAdapter {
public:
  JsonStructAdapter() = default;
  ~JsonStructAdapter() = default;
  JsonStructAdapter(const JsonStructAdapter&) = delete;
  JsonStructAdapter& operator=(const JsonStructAdapter&) = delete;

  // Empties the error list and the context path.
  virtual void Init();

  // -- error list and context path --
  void Error(const char* format, ...) __attribute__((format(printf, 2, 3)));
  bool HasErrors() const { return !m_errors.empty(); }
  void ClearErrors() { m_errors.clear(); }
  const std::vector<std::string>& Errors() const { return m_errors; }
  // The messages in order, each after indent blanks, joined by "\n".
  void ErrorMessage(std::string& text, int indent) const;
  // The context path ("a.b[0].c"), with ": " appended when colon is set and
  // the path is not empty.
  void ContextMessage(std::string& text, bool colon) const;
  void ClearContext() { m_depth = 0; }
  size_t Depth() const { return m_depth; }

  // Enters the member key of node (exact, case-sensitive); the key is
  // always pushed. A node that is no object records "expected a JSON object".
  const cJSON* Descend(const cJSON* node, const char* key);
  const cJSON* Descend(const cJSON* node, const char* const* keys, size_t count);
  void Ascend(size_t count) { m_depth -= count < m_depth ? count : m_depth; }
  // Pushes "[index]".
  void EnterIndex(size_t index);
  // Pushes key, for a member the caller found in an object itself. The
  // text is not copied: it outlives the adapter, as a table's keys do.
  void EnterMember(const char* key) {
    ContextEntry& e = NextEntry();
    e.kind = ContextEntry::Kind::Lasting;
    e.lasting = key;
  }

  // -- readers: 0, or -1 with a message; the context path is unchanged --
  int Parse(const cJSON* node, int32_t& value);
  int Parse(const cJSON* node, uint32_t& value);
  int Parse(const cJSON* node, double& value);
  int Parse(const cJSON* node, int64_t& value);
  int Parse(const cJSON* node, uint64_t& value);
  // A text longer than the field is cut and always terminated.
  int Parse(const cJSON* node, char* text, size_t capacity);
  int Parse(const cJSON* node, int32_t* values, size_t count);
  int Parse(const cJSON* node, uint32_t* values, size_t count);
  int Parse(const cJSON* node, double* values, size_t count);
  int Parse(const cJSON* node, int64_t* values, size_t count);
  int Parse(const cJSON* node, uint64_t* values, size_t count);
  int Parse(const cJSON* node, char* const* texts, size_t capacity, size_t count);

  // -- writers: a new node owned by the caller, null without memory --
  cJSON* Generate(int32_t value);
  cJSON* Generate(signed char value);
  cJSON* Generate(unsigned char value);
  cJSON* Generate(short value);
  cJSON* Generate(unsigned short value);
  cJSON* Generate(uint32_t value);
  cJSON* Generate(double value);
  cJSON* Generate(int64_t value);  // decimal string
  cJSON* Generate(uint64_t value); // decimal string
  cJSON* Generate(const char* text);
  cJSON* Generate(const int32_t* values, size_t count);
  cJSON* Generate(const signed char* values, size_t count);
  cJSON* Generate(const unsigned char* values, size_t count);
  cJSON* Generate(const short* values, size_t count);
  cJSON* Generate(const unsigned short* values, size_t count);
  cJSON* Generate(const uint32_t* values, size_t count);
  cJSON* Generate(const double* values, size_t count);
  cJSON* Generate(const int64_t* values, size_t count);
  cJSON* Generate(const uint64_t* values, size_t count);
  cJSON* Generate(const char* const* texts, size_t count);

  // -- text, streams and files --
  // Parses length bytes; the result is the number of characters consumed
  // (the end of the first JSON value) or a negative code.
  int ToJsonAst(const char* text, size_t length, cJSON*& tree);
  int ToJsonAst(FILE* stream, cJSON*& tree);
  int ToJsonAst(const char* path, cJSON*& tree);
  // The same reading, results and messages into a document that holds its
  // nodes itself: what the device operations read their texts with.
  int ToJsonDocument(const char* text, size_t length, JsonDocument& document);
  int ToJsonDocument(FILE* stream, JsonDocument& document);
  int ToJsonDocument(const char* path, JsonDocument& document);
  // Bytes stored including the terminating zero, or a negative code.
  int ToJsonString(const cJSON* tree, char* buffer, size_t size, bool formatted);
  // Characters written, or a negative code.
  int ToJsonString(const cJSON* tree, FILE* stream, bool formatted);
  int ToJsonString(const cJSON* tree, const char* path, bool formatted);

  // The path with ": " as the first argument of a message.
  std::string Where() const;

private:
  int ParseText(const cJSON* node, const char*& text);
  // The checks before a text is read, and its outcome: parsed says whether
  // the value was read, position is its end or the error position.
  bool AcceptsText(const char* text, size_t length);
  int TextOutcome(const char* text, size_t length, bool parsed, size_t position);
  template <class Target>
  int StreamTo(FILE* stream, Target& target);
  template <class Target>
  int FileTo(const char* path, Target& target);
  template <class T>
  int Parse64BitArray(const cJSON* node, T* values, size_t count);
  void Push(const char* entry);

  // One element of the path: a text of its own, a text that outlives the
  // adapter, or an array position. Most descents are into a table's keys,
  // which thus cost no copy; the path is printed only for a message.
  struct ContextEntry {
    enum class Kind : uint8_t { Own, Lasting, Index } kind = Kind::Own;
    const char* lasting = nullptr;
    size_t index = 0;
    std::string own;
  };
  ContextEntry& NextEntry() {
    if (m_depth == m_context.size())
      m_context.emplace_back();
    return m_context[m_depth++];
  }

  // The first m_depth entries are the path; the others keep their storage
  // for the next descent.
  std::vector<ContextEntry> m_context;
  size_t m_depth = 0;
  std::vector<std::string> m_errors;
};

// Prints tree as cJSON does, except that doubles use 15 significant digits,
// or 17 when 15 do not give back exactly the same double. Null on failure;
// the text is released with cJSON_free.
char* PrintJson(const cJSON* tree, bool formatted);

// Locale-free number texts.
std::string FormatDouble(double value);
// Base-10 integer text: optional leading blanks and sign, then digits to the
// end. 0 on success, -1 malformed, -2 out of range (value saturated).
int ParseInt64Text(const char* text, int64_t& value);
int ParseUint64Text(const char* text, uint64_t& value);

} // namespace zyn::json
