// Every parameter set as JSON text, in a caller's buffer or in a file: the
// binary verbs do the work, a fresh adapter converts for each call.
#include "ZYNConstants.h"
#include "gen4/ZYNGen4.h"
#include "json/ZYNParametersJsonStructAdapter.h"

#include <cJSON.h>

#include <cstring>
#include <memory>
#include <string>

using zyn::json::ZYNParametersJsonStructAdapter;

namespace {

// Kept as an int so that the comparison with a returned count stays signed and a negative error
// code is never converted to a large unsigned value.
constexpr int kConstantSize = int(sizeof(ZYNConstantParameters));

// Returns the text by value: the temporary lives until the end of the full expression, so c_str()
// stays valid while Fail or Error formats it.
std::string Errors(const ZYNParametersJsonStructAdapter& adapter) {
  std::string text;
  adapter.ErrorMessage(text, 2);
  return text;
}

// Frees the tree on every path out.
struct Tree {
  // Null until a tree is generated; cJSON_Delete accepts null, so leaving early is fine. A copy of
  // this struct would free the same tree twice.
  cJSON* m_node = nullptr;
  ~Tree() { cJSON_Delete(m_node); }
};

// Large enough for every set; zeroed so no byte of a call before leaks in.
std::unique_ptr<ZYNParameters> WorkingStructure() {
  std::unique_ptr<ZYNParameters> working(new ZYNParameters);
  std::memset(working.get(), 0, sizeof *working);
  return working;
}

} // namespace

// Has to succeed before an adapter generates or parses anything. Returns 0 on success, so callers
// treat any other value as failure.
int ZYNGen4::InitializeJsonAdapter(ZYNParametersJsonStructAdapter& adapter) {
  std::unique_ptr<ZYNConstantParameters> constant(new ZYNConstantParameters);
  std::memset(constant.get(), 0, sizeof *constant);
  // Only the exact structure size counts as success, which rejects error codes and short counts
  // alike.
  if (GetParameters(ZYN_PARAMETER_ID_CONSTANT, constant.get()) != kConstantSize)
    return Fail(-9, "Failed to read the constant parameters as a prerequisite to initializing the JSON interpreter "
                    "(internal error).");
  adapter.Init(*constant);
  return 0;
}

// Fills a zeroed structure through the binary verbs, then turns it into a tree. On success the
// caller owns the tree in json and the binary verb's result is returned; on failure json is null
// and there is nothing to free.
int ZYNGen4::WriteParametersJson(ZYNParametersJsonStructAdapter& adapter, ZYNParameterId id, bool current,
                                 cJSON*& json) {
  // Cleared before anything can fail, so an early return never leaves a stale pointer that the
  // caller would free.
  json = nullptr;
  std::unique_ptr<ZYNParameters> working = WorkingStructure();
  const int result = current ? GetParameters(id, working.get()) : InitializeParameters(id, working.get());
  if (result < 0)
    return result;
  json = adapter.Generate(id, working.get());
  if (json == nullptr)
    return Fail(-9, "Failed to generate JSON representation:\n%s", Errors(adapter).c_str());
  return result;
}

int ZYNGen4::InitializeParametersJson(ZYNParametersJsonStructAdapter& adapter, ZYNParameterId id, cJSON*& json) {
  return WriteParametersJson(adapter, id, false, json);
}

int ZYNGen4::GetParametersJson(ZYNParametersJsonStructAdapter& adapter, ZYNParameterId id, cJSON*& json) {
  return WriteParametersJson(adapter, id, true, json);
}

// Parses in two passes, because the text itself names the set: first the id alone, then, over that
// set's initial values, the whole object. As the id is not known beforehand, working must be large
// enough for any set.
int ZYNGen4::InitializeParametersJsonForSetAndValidate(ZYNParametersJsonStructAdapter& adapter, const cJSON* json,
                                                       void* working) {
  ZYNParameterId id = ZYN_PARAMETER_ID_RESERVED;
  // Descend may move the adapter deeper into the tree. The difference in depth takes it back to
  // where it started: from 2 to 3 means ascending by 1. This happens before the status is checked,
  // so a failed parse also restores the position.
  const size_t depth = adapter.Depth();
  const int status = adapter.Parse(adapter.Descend(json, "id"), id);
  adapter.Ascend(adapter.Depth() - depth);
  if (status != 0)
    return Fail(status, "Failed to parse the JSON AST:\n%s", Errors(adapter).c_str());
  // Must come before the full parse; run after it, this would overwrite the values just read from
  // the text.
  const int result = InitializeParameters(id, working);
  if (result < 0)
    return result;
  const int parsed = adapter.Parse(json, working);
  if (parsed != 0)
    return Fail(parsed, "Failed to parse the JSON AST:\n%s", Errors(adapter).c_str());
  return 0;
}

// Set and validate share the whole conversion and differ only in the last call. That call gets no
// identifier, just the structure, which therefore has to carry its own.
int ZYNGen4::ApplyParametersJson(ZYNParametersJsonStructAdapter& adapter, const cJSON* json, bool set) {
  std::unique_ptr<ZYNParameters> working = WorkingStructure();
  const int rc = InitializeParametersJsonForSetAndValidate(adapter, json, working.get());
  if (rc < 0)
    return rc;
  return set ? SetParameters(static_cast<void const*>(working.get())) : ValidateParameters(working.get());
}

int ZYNGen4::SetParametersJson(ZYNParametersJsonStructAdapter& adapter, const cJSON* json) {
  return ApplyParametersJson(adapter, json, true);
}

int ZYNGen4::ValidateParametersJson(ZYNParametersJsonStructAdapter& adapter, const cJSON* json) {
  return ApplyParametersJson(adapter, json, false);
}

// --- the string and file forms ---------------------------------------------------------

int ZYNGen4::WriteParametersString(ZYNParameterId id, bool current, char* buffer, unsigned long length, int format) {
  ZYNParametersJsonStructAdapter adapter;
  if (int rc = InitializeJsonAdapter(adapter))
    return rc;
  // Declared before the call that fills it, so the tree is freed on each return below, after the
  // text has been written.
  Tree tree;
  const int rc = WriteParametersJson(adapter, id, current, tree.m_node);
  if (rc < 0)
    return rc;
  // From here the result is the text writer's, not the binary size that WriteParametersJson
  // returned. Any nonzero format counts as true.
  const int result = adapter.ToJsonString(tree.m_node, buffer, length, format != 0);
  if (result < 0)
    Error("Failed to write the JSON representation to the string buffer:\n%s", Errors(adapter).c_str());
  return result;
}

int ZYNGen4::WriteParametersFile(ZYNParameterId id, bool current, char const* path, int format) {
  ZYNParametersJsonStructAdapter adapter;
  if (int rc = InitializeJsonAdapter(adapter))
    return rc;
  Tree tree;
  const int rc = WriteParametersJson(adapter, id, current, tree.m_node);
  if (rc < 0)
    return rc;
  // The shared writer replaces a regular file only once the new text is complete.
  const int result = adapter.ToJsonString(tree.m_node, path, format != 0);
  // The path may be null here, and passing null to %s is undefined, hence the substitute text.
  if (result < 0)
    Error("Failed to write the JSON representation to the file '%s':\n%s", path ? path : "(null)",
          Errors(adapter).c_str());
  return result;
}

// On success returns what ToJsonDocument returned, not the result of the set or validate call: if
// parsing gives 120 and applying gives 64, the caller gets 120. A negative result from either step
// is returned instead.
int ZYNGen4::ReadParametersString(char const* text, unsigned long length, bool set) {
  ZYNParametersJsonStructAdapter adapter;
  if (int rc = InitializeJsonAdapter(adapter))
    return rc;
  zyn::json::JsonDocument document;
  const int parsed = adapter.ToJsonDocument(text, length, document);
  if (parsed < 0)
    return Fail(parsed, "Failed to parse the string into JSON:\n%s", Errors(adapter).c_str());
  // The document must stay alive during this call, which walks the tree from its root.
  const int rc = ApplyParametersJson(adapter, document.Root(), set);
  return rc < 0 ? rc : parsed;
}

// Follows the same steps and return rule as ReadParametersString, with the text taken from a file.
int ZYNGen4::ReadParametersFile(char const* path, bool set) {
  ZYNParametersJsonStructAdapter adapter;
  if (int rc = InitializeJsonAdapter(adapter))
    return rc;
  zyn::json::JsonDocument document;
  const int parsed = adapter.ToJsonDocument(path, document);
  if (parsed < 0)
    return Fail(parsed, "Failed to parse the file '%s' into JSON:\n%s", path ? path : "(null)",
                Errors(adapter).c_str());
  const int rc = ApplyParametersJson(adapter, document.Root(), set);
  return rc < 0 ? rc : parsed;
}

// Passing false selects the set's initial values; the Get forms pass true for the set in force.
int ZYNGen4::InitializeParametersString(ZYNParameterId id, char* buffer, unsigned long length, int format) {
  return WriteParametersString(id, false, buffer, length, format);
}

int ZYNGen4::GetParametersString(ZYNParameterId id, char* buffer, unsigned long length, int format) {
  return WriteParametersString(id, true, buffer, length, format);
}

int ZYNGen4::InitializeParametersFilename(ZYNParameterId id, char const* path, int format) {
  return WriteParametersFile(id, false, path, format);
}

int ZYNGen4::GetParametersFilename(ZYNParameterId id, char const* path, int format) {
  return WriteParametersFile(id, true, path, format);
}

int ZYNGen4::SetParametersString(char const* text, unsigned long length) {
  return ReadParametersString(text, length, true);
}

int ZYNGen4::ValidateParametersString(char const* text, unsigned long length) {
  return ReadParametersString(text, length, false);
}

int ZYNGen4::SetParametersFilename(char const* path) { return ReadParametersFile(path, true); }

// Runs the same reading and parsing as SetParametersFilename, but ends in ValidateParameters in
// place of SetParameters.
int ZYNGen4::ValidateParametersFilename(char const* path) { return ReadParametersFile(path, false); }
