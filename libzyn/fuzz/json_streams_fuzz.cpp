// The JSON stream and file readers: the input is the whole content of a
// memory stream and of a file, and each must give what the text reader
// gives for the same bytes: the same result, the same tree and the same
// messages (the file form adds one naming the file when it fails).
#include "FuzzInput.h"
#include "JsonFuzz.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

using namespace zynfuzz;
using zyn::json::JsonStructAdapter;

namespace {

// One file for the whole process, rewritten for every input.
class ScratchFile {
public:
  ScratchFile() {
    const char* dir = std::getenv("TMPDIR");
    m_path = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/zyn_fuzz_json_streams.XXXXXX";
    m_fd = mkstemp(&m_path[0]);
    if (m_fd < 0)
      Violated(); // no place to fuzz the file form
  }
  ~ScratchFile() {
    close(m_fd);
    unlink(m_path.c_str());
  }
  void Write(const uint8_t* data, size_t size) {
    if (ftruncate(m_fd, 0) != 0 || pwrite(m_fd, data, size, 0) != static_cast<ssize_t>(size))
      Violated();
  }
  const char* Path() const { return m_path.c_str(); }

private:
  std::string m_path;
  int m_fd = -1;
};

ScratchFile& File() {
  static ScratchFile file;
  return file;
}

struct Reading {
  int result = 0;
  Tree tree;
  std::vector<std::string> errors;
};

// The messages and the tree of a reading that ran to result.
Reading Finish(JsonStructAdapter& a, int result, cJSON* parsed) {
  Reading r;
  r.result = result;
  r.tree.reset(parsed);
  r.errors = a.Errors();
  if ((result < 0) != (parsed == nullptr))
    Violated(); // a tree on failure, or none on success
  return r;
}

template <class Source>
Reading Read(Source source) {
  JsonStructAdapter a;
  cJSON* parsed = nullptr;
  const int result = a.ToJsonAst(source, parsed);
  return Finish(a, result, parsed);
}

Reading ReadText(const char* text, size_t size) {
  JsonStructAdapter a;
  cJSON* parsed = nullptr;
  const int result = a.ToJsonAst(text, size, parsed);
  return Finish(a, result, parsed);
}

bool SameText(const char* a, const char* b) {
  return (a == nullptr) == (b == nullptr) && (a == nullptr || std::strcmp(a, b) == 0);
}

// Node by node: kind, key, text and number to the bit (cJSON's own
// comparison takes no two infinities as equal).
bool SameTree(const cJSON* a, const cJSON* b) {
  std::vector<std::pair<const cJSON*, const cJSON*>> pending{{a, b}};
  while (!pending.empty()) {
    auto [x, y] = pending.back();
    pending.pop_back();
    if (x == nullptr || y == nullptr) {
      if (x != y)
        return false;
      continue;
    }
    if (x->type != y->type || !SameText(x->string, y->string) || !SameText(x->valuestring, y->valuestring) ||
        x->valueint != y->valueint || std::memcmp(&x->valuedouble, &y->valuedouble, sizeof(double)) != 0)
      return false;
    pending.push_back({x->next, y->next});
    pending.push_back({x->child, y->child});
  }
  return true;
}

void Same(const Reading& expected, const Reading& got, size_t extra_messages) {
  if (got.result != expected.result)
    Violated();
  if (!SameTree(expected.tree.get(), got.tree.get()))
    Violated();
  if (got.errors.size() != expected.errors.size() + extra_messages)
    Violated();
  for (size_t i = 0; i < expected.errors.size(); ++i)
    if (got.errors[i] != expected.errors[i])
      Violated();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  const Reading expected = ReadText(text, size);
  if (expected.result > static_cast<int>(size))
    Violated(); // consumed past the end

  // A memory stream of exactly the bytes, left at some position first: the
  // reader takes the whole stream whatever the position. A copy, as the
  // stream may not be opened on the fuzzer's read-only input.
  if (size != 0) {
    std::vector<char> bytes(text, text + size);
    FILE* stream = fmemopen(bytes.data(), size, "rb");
    if (stream == nullptr)
      Violated();
    if (std::fseek(stream, long(data[0] % size), SEEK_SET) != 0)
      Violated();
    Same(expected, Read(stream), 0);
    std::fclose(stream);
  }

  File().Write(data, size);
  Same(expected, Read(File().Path()), expected.result < 0 ? 1 : 0);
  return 0;
}
