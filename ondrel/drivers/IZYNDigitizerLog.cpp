// The library call log of the drivers: one event-log line per call.
#include "IZYNDigitizer.h"

#include <algorithm>
#include <climits>

namespace {

struct ReturnCodeRow {
  int code;
  const char* name;
  bool failed;
  bool invalid;
};

// The definition file is expanded into rows, so its arguments must keep the field order of
// ReturnCodeRow.
const ReturnCodeRow kReturnCodes[] = {
#define ONDREL_RETURN_CODE(code, name, failed, invalid) {code, name, failed, invalid},
#include "ReturnCodes.def"
};

// A linear search in which the first matching row wins. Null means an unknown code, which the
// callers print as UnDef and treat as a success.
const ReturnCodeRow* FindCode(int code) {
  for (const ReturnCodeRow& row : kReturnCodes) {
    if (row.code == code)
      return &row;
  }
  return nullptr;
}

const QString kMark = QStringLiteral("   ################");

} // namespace

// Digitizer 2 with number 7 and the name Setup gives D2.ZYNNo7.Setup.
QString IZYNDigitizer::LogTitle(const QString& name) const {
  return QStringLiteral("D") + m_strDigitizerNumber + QStringLiteral(".ZYNNo") + m_strZynNumber + QLatin1Char('.') +
         name;
}

// Returns whether the caller should write the line, and may append a repeat count to the message.
// Lines are compared by their whole text, value included, so a call that succeeds with a new value
// is logged again, and a failure with a new value starts its own count. The lock covers both maps.
bool IZYNDigitizer::LogFailure(const QString& name, bool failed, QString& message) {
  std::lock_guard<std::mutex> hold(m_FailureLock);
  if (!failed) {
    auto it = m_Failures.find(name);
    QString& said = m_Said[name];
    if (it == m_Failures.end()) {
      if (said == message)
        return false;
      said = message;
      return true;
    }
    // Stored before the suffix is added; otherwise the next identical success would compare
    // unequal and be logged a second time.
    said = message;
    // The longest count among the call's failure lines is reported, not their sum. A single
    // failure adds no suffix.
    int64_t most = 0;
    for (const auto& line : it->second)
      most = std::max(most, line.second);
    if (most > 1)
      message += QStringLiteral(" (after %1 failures in a row)").arg(most);
    m_Failures.erase(it);
    return true;
  }
  m_Said.erase(name);
  std::map<QString, int64_t>& lines = m_Failures[name];
  auto line = lines.find(message);
  if (line == lines.end()) {
    // A failure whose value moves makes a new line every cycle: the least
    // repeated line makes room, so the count that matters stays.
    if (lines.size() >= kMaxFailureLines)
      lines.erase(std::min_element(lines.begin(), lines.end(),
                                   [](const auto& a, const auto& b) { return a.second < b.second; }));
    line = lines.emplace(message, 0).first;
  }
  const int64_t count = ++line->second;
  if (count == 1)
    return true;
  // Said again at every power of ten, so that a long run shows it goes on.
  int64_t tens = 10;
  // Finds the first power of ten not below the count: 10 gives 10 and is logged, 11 gives 100 and
  // stays silent until the count reaches 100. The division keeps the multiplication from
  // overflowing.
  while (tens < count && tens <= INT64_MAX / 10)
    tens *= 10;
  if (count != tens)
    return false;
  message += QStringLiteral(" (%1 failures in a row)").arg(count);
  return true;
}

size_t IZYNDigitizer::FailureLines(const QString& name) {
  std::lock_guard<std::mutex> hold(m_FailureLock);
  const auto it = m_Failures.find(name);
  return it == m_Failures.end() ? 0 : it->second.size();
}

void IZYNDigitizer::LogCall(const QString& name, int success, int value, bool bLog) {
  if (!bLog)
    return;
  QString message = QString::asprintf("Success=%d, Value=%d", success, value);
  // The mark goes in before the filter below, so it is part of the text by which repeats are
  // recognised.
  if (success == 0)
    message += QStringLiteral("################");
  if (!LogFailure(name, success == 0, message))
    return;
  LogEvent(LOG_INFORMATION, QStringLiteral("ZYN"), LogTitle(name), message);
}

void IZYNDigitizer::LogCallDbl(const QString& name, int success, bool bLog, double value) {
  if (!bLog)
    return;
  QString message = QString::asprintf("Success=%d, Value=%g", success, value);
  if (success == 0)
    message += QStringLiteral("################");
  if (!LogFailure(name, success == 0, message))
    return;
  LogEvent(LOG_INFORMATION, QStringLiteral("ZYN"), LogTitle(name), message);
}

void IZYNDigitizer::LogReturnCode(const QString& name, int code, int value, bool bIsIndex, bool bLog) {
  if (!bLog)
    return;
  // Here the code is an index, not a result, so it is not looked up in the table. These lines also
  // bypass the repeat filter and are written on every call.
  if (bIsIndex) {
    LogEvent(LOG_INFORMATION, QStringLiteral("ZYN"), LogTitle(name),
             QString::asprintf("Index=%d, Value=%d", code, value));
    return;
  }
  const ReturnCodeRow* row = FindCode(code);
  QString message =
      QStringLiteral("Return=") + QLatin1String(row ? row->name : "UnDef") + QString::asprintf(", Value=%d", value);
  LogType type = LOG_INFORMATION;
  // An invalid code raises the event to an error and gets no mark; a code that merely failed stays
  // informational and is marked in the text. Both count as failures for the repeat filter.
  if (row && row->invalid)
    type = LOG_ERROR;
  else if (row && row->failed)
    message += kMark;
  if (!LogFailure(name, row && (row->invalid || row->failed), message))
    return;
  LogEvent(type, QStringLiteral("ZYN"), LogTitle(name), message);
}

void IZYNDigitizer::LogReturnCodeDbl(const QString& name, int code, bool bIsIndex, bool bLog, double value) {
  if (!bLog)
    return;
  if (bIsIndex) {
    // The index form prints the value with %f, and like its integer counterpart it leaves the
    // failure counts untouched.
    LogEvent(LOG_INFORMATION, QStringLiteral("ZYN"), LogTitle(name),
             QString::asprintf("Index=%d, Value=%f", code, value));
    return;
  }
  const ReturnCodeRow* row = FindCode(code);
  QString message =
      QStringLiteral("Return=") + QLatin1String(row ? row->name : "UnDef") + QString::asprintf(", Value=%f", value);
  if (row && row->failed)
    message += kMark;
  if (!LogFailure(name, row && row->failed, message))
    return;
  LogEvent(LOG_INFORMATION, QStringLiteral("ZYN"), LogTitle(name), message);
}
