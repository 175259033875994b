// A JSON text read into nodes of cJSON's layout that the document holds:
// one allocation for the text's strings and a few for the nodes, where
// cJSON makes one or two per value and as many releases. The readers of
// the adapters take the root as they take a cJSON tree.
//
// The text is read as the installed cJSON reads it: the same accepted
// forms, the same values (numbers, escapes, \u sequences, bytes that are no
// UTF-8), the same depth limit, end position and error position, since the
// messages and results of the text operations are built from them.
#pragma once

#include <cJSON.h>

#include <cstddef>
#include <memory>
#include <vector>

namespace zyn::json {

class JsonDocument {
public:
  JsonDocument() = default;
  JsonDocument(const JsonDocument&) = delete;
  JsonDocument& operator=(const JsonDocument&) = delete;

  // Reads the first JSON value of text[0, length), after a byte-order mark
  // and blanks. True with end just after the value; false with end at the
  // error position and the document empty (also when memory runs out, and
  // for a text longer than 2147483647 bytes).
  bool Parse(const char* text, size_t length, size_t& end);
  // The value read, or null. Its nodes live as long as the document; they
  // are no cJSON tree, so they are neither changed nor given to cJSON_Delete.
  const cJSON* Root() const { return m_root; }
  void Clear();

private:
  friend class DocumentReader;

  // The decoded strings, each where its quoted text began.
  std::unique_ptr<char[]> m_strings;
  std::vector<std::unique_ptr<cJSON[]>> m_blocks;
  cJSON* m_root = nullptr;
};

} // namespace zyn::json
