// Name tables of the public enumerations, expanded from the same table as
// the enumerations themselves (zyn/ZYNEnumerations.def): the JSON text name
// and the log name of each value.
#pragma once

#include "ZYNApi.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace zyn::json {

struct EnumEntry {
  int32_t value;
  const char* name;
  size_t length; // of name, so that a lookup passes over names of other lengths
  bool has_json_name;
  bool has_log_name;
};

struct EnumDesc {
  const char* type_name;       // "ZYNEdge"
  const char* log_description; // "edge", for "unknown edge (3)"
  const EnumEntry* entries;
  size_t count;
};

#define ZYN_FLAG_JSON true
#define ZYN_FLAG_NOJSON false
#define ZYN_FLAG_LOG true
#define ZYN_FLAG_NOLOG false

// EnumTraits<E>::kJson: the parameter text converts E; kLog: E has a log name
// overload; Desc(): its table.
template <class E>
struct EnumTraits {};

#define ZYN_ENUM_BEGIN(type, json, log, description) \
  template <>                                        \
  struct EnumTraits<type> {                          \
    static constexpr bool kJson = ZYN_FLAG_##json;   \
    static constexpr bool kLog = ZYN_FLAG_##log;     \
    static const EnumDesc& Desc();                   \
  };
#define ZYN_ENUM_ITEM(type, name, value, json, log)
#define ZYN_ENUM_END(type)
#include "zyn/ZYNEnumerations.def"
#undef ZYN_ENUM_BEGIN
#undef ZYN_ENUM_ITEM
#undef ZYN_ENUM_END

template <class E, class = void>
struct HasEnumTable : std::false_type {};
template <class E>
struct HasEnumTable<E, decltype(void(EnumTraits<E>::Desc))> : std::true_type {};

// The text name of value, or null when it has none.
const char* JsonName(const EnumDesc& desc, int32_t value);
// The log name of value, or null when it has none.
const char* LogName(const EnumDesc& desc, int32_t value);
// The value whose text name is exactly text; false when there is none.
bool FromJsonName(const EnumDesc& desc, const char* text, int32_t* value);

} // namespace zyn::json
