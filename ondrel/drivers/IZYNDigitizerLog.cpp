// The library call log of the drivers: one event-log line per call.
#include "IZYNDigitizer.h"

namespace {

struct ReturnCodeRow {
  int code;
  const char* name;
  bool failed;
  bool invalid;
};

const ReturnCodeRow kReturnCodes[] = {
#define ONDREL_RETURN_CODE(code, name, failed, invalid) {code, name, failed, invalid},
#include "ReturnCodes.def"
};

const ReturnCodeRow* FindCode(int code) {
  for (const ReturnCodeRow& row : kReturnCodes) {
    if (row.code == code)
      return &row;
  }
  return nullptr;
}

const QString kMark = QStringLiteral("   ################");

} // namespace

QString IZYNDigitizer::LogTitle(const QString& name) const {
  return QStringLiteral("D") + m_strDigitizerNumber + QStringLiteral(".ZYNNo") + m_strZynNumber + QLatin1Char('.') +
         name;
}

void IZYNDigitizer::LogCall(const QString& name, int success, int value, bool bLog) {
  if (!bLog)
    return;
  QString message = QString::asprintf("Success=%d, Value=%d", success, value);
  if (success == 0)
    message += QStringLiteral("################");
  LogEvent(LOG_INFORMATION, QStringLiteral("ZYN"), LogTitle(name), message);
}

void IZYNDigitizer::LogCallDbl(const QString& name, int success, bool bLog, double value) {
  if (!bLog)
    return;
  QString message = QString::asprintf("Success=%d, Value=%g", success, value);
  if (success == 0)
    message += QStringLiteral("################");
  LogEvent(LOG_INFORMATION, QStringLiteral("ZYN"), LogTitle(name), message);
}

void IZYNDigitizer::LogReturnCode(const QString& name, int code, int value, bool bIsIndex, bool bLog) {
  if (!bLog)
    return;
  if (bIsIndex) {
    LogEvent(LOG_INFORMATION, QStringLiteral("ZYN"), LogTitle(name),
             QString::asprintf("Index=%d, Value=%d", code, value));
    return;
  }
  const ReturnCodeRow* row = FindCode(code);
  QString message =
      QStringLiteral("Return=") + QLatin1String(row ? row->name : "UnDef") + QString::asprintf(", Value=%d", value);
  LogType type = LOG_INFORMATION;
  if (row && row->invalid)
    type = LOG_ERROR;
  else if (row && row->failed)
    message += kMark;
  LogEvent(type, QStringLiteral("ZYN"), LogTitle(name), message);
}

void IZYNDigitizer::LogReturnCodeDbl(const QString& name, int code, bool bIsIndex, bool bLog, double value) {
  if (!bLog)
    return;
  if (bIsIndex) {
    LogEvent(LOG_INFORMATION, QStringLiteral("ZYN"), LogTitle(name),
             QString::asprintf("Index=%d, Value=%f", code, value));
    return;
  }
  const ReturnCodeRow* row = FindCode(code);
  QString message =
      QStringLiteral("Return=") + QLatin1String(row ? row->name : "UnDef") + QString::asprintf(", Value=%f", value);
  if (row && row->failed)
    message += kMark;
  LogEvent(LOG_INFORMATION, QStringLiteral("ZYN"), LogTitle(name), message);
}
