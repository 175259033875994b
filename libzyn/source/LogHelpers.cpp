#include "LogHelpers.h"

#include "json/ZYNEnumNames.h"

namespace LogHelpers {

namespace {

std::string NameOrUnknown(const zyn::json::EnumDesc& desc, int32_t value) {
  const char* name = zyn::json::LogName(desc, value);
  if (name != nullptr)
    return name;
  return std::string("unknown ") + desc.log_description + " (" + std::to_string(value) + ")";
}

} // namespace

#define ZYN_LOG_DEFINE_LOG(type)                                                            \
  std::string Stringify(type value) {                                                       \
    return NameOrUnknown(zyn::json::EnumTraits<type>::Desc(), static_cast<int32_t>(value)); \
  }
#define ZYN_LOG_DEFINE_NOLOG(type)
#define ZYN_ENUM_BEGIN(type, json, log, description) ZYN_LOG_DEFINE_##log(type)
#define ZYN_ENUM_ITEM(type, name, value, json, log)
#define ZYN_ENUM_END(type)
#include "zyn/ZYNEnumerations.def"
#undef ZYN_ENUM_BEGIN
#undef ZYN_ENUM_ITEM
#undef ZYN_ENUM_END

std::string Stringify(const ZYNP2pStatusChannel& status) {
  constexpr int kCapacity = static_cast<int>(sizeof(status.completed_buffers) / sizeof(status.completed_buffers[0]));
  std::string text = std::to_string(status.nof_completed_buffers) + " buffers completed: ";
  const int count = status.nof_completed_buffers < kCapacity ? status.nof_completed_buffers : kCapacity;
  for (int i = 0; i < count; ++i)
    text += std::to_string(status.completed_buffers[i]) + " ";
  return text;
}

std::string Capitalize(const std::string& text) {
  std::string result = text;
  if (!result.empty() && result[0] >= 'a' && result[0] <= 'z')
    result[0] = static_cast<char>(result[0] - 'a' + 'A');
  return result;
}

} // namespace LogHelpers
