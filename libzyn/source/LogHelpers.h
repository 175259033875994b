// Texts of values for log and error messages: the log name of an
// enumeration value ("ZYN_EDGE_RISING"), or "unknown <what> (<value>)" for a
// value outside its table. Stateless; any thread may call them.
#pragma once

#include "ZYNApi.h"

#include <string>

namespace LogHelpers {

#define ZYN_LOG_DECLARE_LOG(type) ZYN_EXPORT std::string Stringify(type value);
#define ZYN_LOG_DECLARE_NOLOG(type)
#define ZYN_ENUM_BEGIN(type, json, log, description) ZYN_LOG_DECLARE_##log(type)
#define ZYN_ENUM_ITEM(type, name, value, json, log)
#define ZYN_ENUM_END(type)
#include "zyn/ZYNEnumerations.def"
#undef ZYN_ENUM_BEGIN
#undef ZYN_ENUM_ITEM
#undef ZYN_ENUM_END
#undef ZYN_LOG_DECLARE_LOG
#undef ZYN_LOG_DECLARE_NOLOG

// "<count> buffers completed: " and the first count indices, each followed
// by a blank; a count above the array's 16 entries lists the 16.
ZYN_EXPORT std::string Stringify(const ZYNP2pStatusChannel& status);

// The text with its first character upper-cased when it is 'a' to 'z'.
ZYN_EXPORT std::string Capitalize(const std::string& text);

} // namespace LogHelpers
