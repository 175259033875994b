// The JSON text reader and the typed readers of single values and arrays
// that every set reader, the status texts' included, is made of: each node
// of the text is read as every kind of value. A value read without a
// message is written and read back, and must come back the same.
#include "FuzzInput.h"
#include "JsonFuzz.h"

#include <cmath>
#include <cstring>
#include <vector>

using namespace zynfuzz;
using zyn::json::JsonStructAdapter;

namespace {

constexpr size_t kMaxNodes = 512;
constexpr size_t kArray = 6;
constexpr size_t kTextCapacity = 12;

// The node as writer writes it, read back through the text reader.
Tree Reprinted(const cJSON* node) {
  const std::string text = Print(node, false);
  JsonStructAdapter a;
  cJSON* back = nullptr;
  if (a.ToJsonAst(text.data(), text.size(), back) != static_cast<int>(text.size()))
    Violated(); // the writer's text is no whole JSON value
  return Tree(back);
}

template <class T>
void Scalar(const cJSON* node) {
  JsonStructAdapter a;
  T value{};
  if (a.Parse(node, value) != 0)
    return;
  Tree written(a.Generate(value));
  Tree back = Reprinted(written.get());
  T again{};
  if (a.Parse(back.get(), again) != 0 || !(again == value))
    Violated();
}

template <class T>
void Array(const cJSON* node) {
  JsonStructAdapter a;
  T values[kArray] = {};
  if (a.Parse(node, values, kArray) != 0)
    return;
  Tree written(a.Generate(values, kArray));
  Tree back = Reprinted(written.get());
  T again[kArray] = {};
  if (a.Parse(back.get(), again, kArray) != 0)
    Violated();
  for (size_t i = 0; i < kArray; ++i)
    if (!(again[i] == values[i]))
      Violated();
}

void Text(const cJSON* node) {
  JsonStructAdapter a;
  char text[kTextCapacity];
  if (a.Parse(node, text, sizeof text) != 0)
    return;
  if (text[kTextCapacity - 1] != '\0')
    Violated(); // always terminated
  Tree back = Reprinted(Tree(a.Generate(text)).get());
  char again[kTextCapacity];
  if (a.Parse(back.get(), again, sizeof again) != 0 || std::strcmp(text, again) != 0)
    Violated();
}

void EveryReader(const cJSON* node) {
  Scalar<int32_t>(node);
  Scalar<uint32_t>(node);
  Scalar<double>(node);
  Scalar<int64_t>(node);
  Scalar<uint64_t>(node);
  Text(node);
  Array<int32_t>(node);
  Array<uint32_t>(node);
  Array<double>(node);
  Array<int64_t>(node);
  Array<uint64_t>(node);
  char storage[kArray][kTextCapacity];
  char* texts[kArray];
  for (size_t i = 0; i < kArray; ++i)
    texts[i] = storage[i];
  JsonStructAdapter a;
  a.Parse(node, texts, kTextCapacity, kArray);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  JsonStructAdapter a;
  cJSON* parsed = nullptr;
  const int consumed = a.ToJsonAst(reinterpret_cast<const char*>(data), size, parsed);
  if (consumed < 0)
    return 0;
  if (static_cast<size_t>(consumed) > size)
    Violated();
  Tree tree(parsed);
  // Every node, depth first, with member paths as the set readers build them.
  std::vector<const cJSON*> pending{tree.get()};
  for (size_t seen = 0; !pending.empty() && seen < kMaxNodes; ++seen) {
    const cJSON* node = pending.back();
    pending.pop_back();
    EveryReader(node);
    if (node->string != nullptr)
      a.Descend(tree.get(), node->string);
    for (const cJSON* child = node->child; child != nullptr; child = child->next)
      pending.push_back(child);
  }
  std::string text;
  a.ContextMessage(text, true);
  a.ErrorMessage(text, 2);
  a.Ascend(a.Depth());
  return 0;
}
