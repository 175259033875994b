/*
 * Builds one constant entry table per public enumeration by expanding zyn/ZYNEnumerations.def, and
 * searches such a table from value to name and from name to value. EnumTraits<type>::Desc() hands
 * out the table, and the three lookups take it as an argument, so the same linear search serves
 * every enumeration. JSON name and log name are one string; two flags per entry decide which
 * lookups may return it.
 */
#include "json/ZYNEnumNames.h"

#include <cstring>

namespace zyn::json {

// Leaves the array initializer and the unnamed namespace open: the item rows land inside the
// braces, and ZYN_ENUM_END closes both before it defines Desc() as a member of zyn::json. The
// table file must therefore keep the order begin, items, end.
#define ZYN_ENUM_BEGIN(type, json, log, description)        \
  namespace {                                               \
  constexpr const char* k##type##Description = description; \
  const EnumEntry k##type##Entries[] = {
// The number comes from the enumerator itself, the value column is ignored. sizeof counts the
// terminating null, hence the - 1: a name of seven letters has sizeof 8 and length 7.
#define ZYN_ENUM_ITEM(type, name, value, json, log) {name, #name, sizeof(#name) - 1, ZYN_FLAG_##json, ZYN_FLAG_##log},
#define ZYN_ENUM_END(type)                                                              \
  }                                                                                     \
  ;                                                                                     \
  }                                                                                     \
  const EnumDesc& EnumTraits<type>::Desc() {                                            \
    static const EnumDesc desc{#type, k##type##Description, k##type##Entries,           \
                               sizeof(k##type##Entries) / sizeof(k##type##Entries[0])}; \
    return desc;                                                                        \
  }
#include "zyn/ZYNEnumerations.def"
#undef ZYN_ENUM_BEGIN
#undef ZYN_ENUM_ITEM
#undef ZYN_ENUM_END

const char* JsonName(const EnumDesc& desc, int32_t value) {
  for (size_t i = 0; i < desc.count; ++i) {
    // The first entry with this value decides. If it has no JSON name the result is null, even if
    // a later entry with the same number has one.
    if (desc.entries[i].value == value)
      return desc.entries[i].has_json_name ? desc.entries[i].name : nullptr;
  }
  return nullptr;
}

const char* LogName(const EnumDesc& desc, int32_t value) {
  for (size_t i = 0; i < desc.count; ++i) {
    if (desc.entries[i].value == value)
      return desc.entries[i].has_log_name ? desc.entries[i].name : nullptr;
  }
  return nullptr;
}

bool FromJsonName(const EnumDesc& desc, const char* text, int32_t* value) {
  if (text == nullptr)
    return false;
  const size_t length = std::strlen(text);
  for (size_t i = 0; i < desc.count; ++i) {
    const EnumEntry& entry = desc.entries[i];
    // Comparing the lengths first keeps memcmp inside both strings and rules out a match on a mere
    // prefix. *value is written on a match only, so after false the caller still has its old
    // value.
    if (entry.has_json_name && entry.length == length && std::memcmp(entry.name, text, length) == 0) {
      *value = entry.value;
      return true;
    }
  }
  return false;
}

} // namespace zyn::json
