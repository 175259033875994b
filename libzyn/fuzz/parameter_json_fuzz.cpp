// The parameter text reader: any text is read as the device operations
// read it (text to document, then the set its "id" names), and cJSON's own
// reading of the same bytes must give the same result, messages and tree.
// A set that was read without a message is written, and that text must
// read back to the same set: the reader accepts no text it cannot write
// back.
#include "FuzzInput.h"
#include "JsonFuzz.h"

#include <cstring>

using namespace zynfuzz;
using zyn::json::ZYNParametersJsonStructAdapter;

namespace {

// Reads text into set, which is first initialised for the identifier of
// the text, as the device operations do; the identifier read, or RESERVED
// when anything failed.
ZYNParameterId Read(const char* text, size_t length, AnySet& set) {
  ZYNParametersJsonStructAdapter reader;
  reader.Init(FullConstant());
  zyn::json::JsonDocument document;
  const int read = reader.ToJsonDocument(text, length, document);
  ZYNParametersJsonStructAdapter cjson_reader;
  cjson_reader.Init(FullConstant());
  cJSON* parsed = nullptr;
  const int cjson_read = cjson_reader.ToJsonAst(text, length, parsed);
  Tree tree(parsed);
  if (read != cjson_read || reader.Errors() != cjson_reader.Errors() ||
      !zyntest::TreeDifference(tree.get(), document.Root(), "").empty())
    Violated(); // the document is not what cJSON reads
  if (read < 0)
    return ZYN_PARAMETER_ID_RESERVED;
  const cJSON* root = document.Root();
  ZYNParameterId id = ZYN_PARAMETER_ID_RESERVED;
  reader.Parse(cJSON_GetObjectItemCaseSensitive(root, "id"), id);
  std::memcpy(set.bytes, &id, sizeof id);
  reader.Init(FullConstant());
  const int result = reader.Parse(root, static_cast<void*>(set.bytes));
  std::string messages;
  reader.ErrorMessage(messages, 2);
  return result == 0 && !reader.HasErrors() ? id : ZYN_PARAMETER_ID_RESERVED;
}

std::string Write(ZYNParameterId id, const AnySet& set, bool formatted) {
  ZYNParametersJsonStructAdapter writer;
  writer.Init(FullConstant());
  Tree tree(writer.Generate(id, set.bytes));
  if (!tree || writer.HasErrors())
    Violated();
  return Print(tree.get(), formatted);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto first = std::make_unique<AnySet>();
  const ZYNParameterId id = Read(reinterpret_cast<const char*>(data), size, *first);
  if (id == ZYN_PARAMETER_ID_RESERVED || id == ZYN_PARAMETER_ID_CONSTANT)
    return 0; // the constant set is written, never read
  const std::string text = Write(id, *first, size % 2 != 0);
  auto second = std::make_unique<AnySet>();
  if (Read(text.data(), text.size(), *second) != id)
    Violated(); // the written text is refused
  if (Write(id, *second, false) != Write(id, *first, false))
    Violated(); // the text reads back as another set
  return 0;
}
