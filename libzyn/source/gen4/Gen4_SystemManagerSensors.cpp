// The sensor commands of the system manager and the sensor table of the
// trace log.
#include "gen4/Gen4_SystemManager.h"

#include "ZYNTraceLogger.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace {

// The reply limit bounds the sensor map: (N + 1) words of at most 256 bytes.
constexpr unsigned kMaxSensors = Gen4_SystemManager::kMaxReply / 4 - 1;
constexpr const char* kRule = "----------------------------------------------------\n";

// Strings from the microcontroller may fill their field with no zero byte, so the length is capped
// at the field size. An 8-character unit comes back whole and the read never runs into the next
// field.
std::string Field(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

} // namespace

// Hands back the link's own status instead of -9, so that GetSensors can log it. count is written
// only on success.
int Gen4_SystemManager::GetNofSensors(unsigned& count) {
  uint32_t n = 0;
  const int rc = TransactionImmediate(kCommandNofSensors, nullptr, 0, &n, sizeof n);
  if (rc == 0)
    count = n;
  return rc;
}

// Works in three steps: sensor count, sensor map, then one information command per sensor if a
// unit filter is given. ids is never cleared, and a failure halfway leaves the sensors already
// matched in it, so callers should discard the vector on a non-zero return.
int Gen4_SystemManager::GetSensors(std::vector<unsigned>& ids, std::string const& unit) {
  unsigned n = 0;
  if (int status = GetNofSensors(n)) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to retrive the number of sensors, status %d.\n", status);
    return -9;
  }
  // Checked before the allocation and the size arithmetic below. With a 256-byte reply limit, 63
  // sensors need 64 words, exactly 256 bytes, and pass; 64 would need 260 bytes and are refused.
  if (n > kMaxSensors) {
    // The count is widened to 64 bits first: a reported 0xFFFFFFFF would otherwise wrap to 0 when
    // 1 is added, and the message would show 0 bytes.
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "The read buffer length '%zu' exceeds the maximum transfer length (%zu B).\n",
                        size_t((uint64_t(n) + 1) * 4), size_t(kMaxReply));
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to retrive the sensor map, status %d.\n", -1);
    return -9;
  }
  // One word more than the sensor count, because that is the size requested from the map command.
  // The loop below reads only the first n words. The nothrow form turns a failed allocation into
  // the -9 path instead of an exception.
  std::unique_ptr<uint32_t[]> map(new (std::nothrow) uint32_t[n + 1]);
  if (!map) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to allocate memory for the sensor map.\n");
    return -9;
  }
  if (int status = TransactionImmediate(kCommandSensorMap, nullptr, 0, map.get(), (n + 1) * 4)) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to retrive the sensor map, status %d.\n", status);
    return -9;
  }
  for (unsigned i = 0; i < n; ++i) {
    // Without a filter the map alone is enough, which saves one transaction per sensor.
    if (unit.empty()) {
      ids.push_back(map[i]);
      continue;
    }
    SensorInformationNoGroup info;
    const uint32_t id = map[i];
    if (int status = TransactionImmediate(kCommandSensorInformation, &id, sizeof id, &info, sizeof info)) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to retrive the sensor information for sensor %u, status %d.\n",
                          id, status);
      return -9;
    }
    // An exact, case-sensitive comparison up to the first zero byte or 8 characters, so a filter
    // longer than 8 characters matches nothing.
    if (Field(info.unit, sizeof info.unit) == unit)
      ids.push_back(id);
  }
  return 0;
}

int Gen4_SystemManager::GetSensorInformationNoGroup(unsigned id, SensorInformationNoGroup& information) {
  const uint32_t request = id;
  if (int status =
          TransactionImmediate(kCommandSensorInformation, &request, sizeof request, &information, sizeof information)) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to retrieve sensor information for sensor %u, status %d.\n", id,
                        status);
    return -9;
  }
  return 0;
}

// The label is fetched into a local structure first, so text stays untouched on failure. For the
// label "Temp1", length 4 yields "Temp" without a terminator, while length 8 yields the five
// letters and three zero bytes.
int Gen4_SystemManager::GetSensorLabel(unsigned id, char* text, unsigned long length) {
  if (text == nullptr) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid reference to memory.\n");
    return -1;
  }
  if (length == 0) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "The write buffer length is zero.\n");
    return -1;
  }
  SensorInformationNoGroup info;
  if (int rc = GetSensorInformationNoGroup(id, info))
    return rc;
  // Bounds the copy to the field even when length is above 32; from there on the loop writes
  // zeros.
  const size_t label = strnlen(info.label, sizeof info.label);
  for (unsigned long i = 0; i < length; ++i)
    text[i] = i < label ? info.label[i] : '\0';
  return 0;
}

// Shared by both scalar readers. The second request word selects the representation: 0 for an
// unsigned integer, 1 for the bits of a float. It uses Transaction, which waits out the busy
// state, whereas the information commands use TransactionImmediate.
int Gen4_SystemManager::ValueCommand(unsigned id, uint32_t format, uint32_t& raw) {
  const uint32_t request[2] = {id, format};
  if (int status = Transaction(kCommandSensorValue, request, sizeof request, &raw, sizeof raw)) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to retrieve the value for sensor %u, status %d.\n", id, status);
    return -9;
  }
  return 0;
}

// value is zeroed before the command, so a failed read leaves 0 and not a stale number.
int Gen4_SystemManager::GetSensorValue(unsigned id, unsigned& value) {
  value = 0;
  uint32_t raw = 0;
  if (int rc = ValueCommand(id, 0, raw))
    return rc;
  value = raw;
  return 0;
}

int Gen4_SystemManager::GetSensorValue(unsigned id, float& value) {
  value = 0;
  uint32_t raw = 0;
  if (int rc = ValueCommand(id, 1, raw))
    return rc;
  // The reply word holds the float's bit pattern, so it is copied and not converted: 0x3F800000
  // becomes 1.0, where an assignment would give 1065353216.0.
  std::memcpy(&value, &raw, sizeof value);
  return 0;
}

// Stops at the first sensor that fails and keeps the values read before it. Results are appended,
// so values lines up with ids only if it was empty on entry.
int Gen4_SystemManager::GetSensorValue(std::vector<unsigned> const& ids, std::vector<unsigned>& values) {
  for (unsigned id : ids) {
    unsigned v = 0;
    if (int rc = GetSensorValue(id, v))
      return rc;
    values.push_back(v);
  }
  return 0;
}

// Same order and partial-result behaviour as the unsigned variant, with each value requested in
// the float format.
int Gen4_SystemManager::GetSensorValue(std::vector<unsigned> const& ids, std::vector<float>& values) {
  for (unsigned id : ids) {
    float v = 0;
    if (int rc = GetSensorValue(id, v))
      return rc;
    values.push_back(v);
  }
  return 0;
}

// Issues the value command itself instead of going through ValueCommand, which would reduce every
// failure to -9 and log it separately. Here the real status is needed for the text of the row.
std::string Gen4_SystemManager::ConstructSensorLogLine(unsigned id, char const* label, char const* unit) {
  char line[160];
  const uint32_t request[2] = {id, 1};
  uint32_t raw = 0;
  const int status = Transaction(kCommandSensorValue, request, sizeof request, &raw, sizeof raw);
  if (status == 0) {
    float value = 0;
    std::memcpy(&value, &raw, sizeof value);
    // The precisions .32 and .8 stop the reads at the field ends, so unterminated fields can be
    // passed directly. Even the largest float, with 39 digits before the point, makes a line of
    // about 93 characters, well inside the 160-byte buffer.
    std::snprintf(line, sizeof line, " %-32.32s   %8.3f   %4.8s \n", label ? label : "", double(value),
                  unit ? unit : "");
  } else {
    std::snprintf(line, sizeof line, " %-32.32s   Error %d %s\n", label ? label : "", status,
                  status == kStatusUncalibrated ? "(UNCALIBRATED)" : "");
  }
  return line;
}

// Errors are logged at INFO level so that they appear in the table where the row would have been.
// A failed value read still returns 0, because the row itself carries the error.
int Gen4_SystemManager::LogSensorInformation(unsigned id) {
  SensorInformationNoGroup info;
  const uint32_t request = id;
  if (int status = TransactionImmediate(kCommandSensorInformation, &request, sizeof request, &info, sizeof info)) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, " Error %d\n", status);
    return -9;
  }
  m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "%s", ConstructSensorLogLine(id, info.label, info.unit).c_str());
  return 0;
}

// Prints a heading whenever the group differs from last_group, which the caller carries from one
// sensor to the next. Groups are not sorted: one that reappears later in the map gets its heading
// again.
int Gen4_SystemManager::LogSensorInformation(unsigned id, unsigned& last_group, bool first) {
  SensorInformation info;
  const uint32_t request = id;
  if (int status =
          TransactionImmediate(kCommandSensorInformationWithGroup, &request, sizeof request, &info, sizeof info)) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, " Error %d\n", status);
    return -9;
  }
  if (info.group != last_group) {
    GroupInformation group;
    const uint32_t group_request = info.group;
    const int status =
        TransactionImmediate(kCommandGroupInformation, &group_request, sizeof group_request, &group, sizeof group);
    // For the first sensor the caller has just drawn a rule under the column titles, so a second
    // one is left out.
    if (!first)
      m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "%s", kRule);
    if (status == 0)
      m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, " %s\n", Field(group.name, sizeof group.name).c_str());
    else
      m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, " Missing group information, status %d.\n", status);
    // Updated even when the group command failed, so a run of sensors in that group reports the
    // missing information once and not on every row.
    last_group = info.group;
    m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "%s", kRule);
  }
  m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "%s", ConstructSensorLogLine(id, info.label, info.unit).c_str());
  return 0;
}

// Only a failure to obtain the sensor list is returned. Results of the single rows are ignored, so
// one bad sensor does not cut the table short.
int Gen4_SystemManager::LogSensors() {
  std::vector<unsigned> ids;
  if (int rc = GetSensors(ids, ""))
    return rc;
  m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "%s", kRule);
  m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, " %-32s | %-8s | %4s\n", "Sensor", "Value", "Unit");
  m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "%s", kRule);
  // The command that includes the group is used only from version 1.4 on; below that the table is
  // a flat list without headings.
  if (VersionGreaterOrEqual(1, 4)) {
    unsigned last_group = 0;
    for (size_t i = 0; i < ids.size(); ++i)
      LogSensorInformation(ids[i], last_group, i == 0);
  } else {
    for (unsigned id : ids)
      LogSensorInformation(id);
  }
  m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "%s", kRule);
  return 0;
}
