/*
 * Routes parameter calls by set identifier: each verb ends in Dispatch, which turns down a null
 * structure or an unusable identifier, finds the set's row in m_rows and has Run call the matching
 * function. Set and Get take the device lock unless the calling thread already holds it;
 * Initialize and Validate run without it. The row is looked up before the lock is taken, so rows
 * have to be installed before calls from several threads begin.
 */
#include "json/ParameterInterface.h"
#include "json/ParameterSetChecks.h"

#include "LogHelpers.h"
#include "ZYNConstants.h"
#include "ZYNTraceLogger.h"

#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstring>
#include <utility>

ParameterInterface::ParameterInterface(ZYNTraceLogger* logger, std::function<int()> lock, std::function<int()> unlock)
    : m_logger(logger), m_lock(std::move(lock)), m_unlock(std::move(unlock)) {}

int ParameterInterface::SetSize(int32_t id) {
  switch (id) {
// Each entry of the included list becomes one case, so two entries with the same value would not
// compile.
#define ZYN_PARAMETER_SET(enumerator, value, structure, size, log) \
  case value:                                                      \
    return size;
#include "zyn/ZYNParameterSets.def"
#undef ZYN_PARAMETER_SET
  default:
    return 0;
  }
}

// Both tolerances scale with the operands' mean magnitude; halving before the
// sum keeps two large operands of one sign from overflowing into an infinite
// tolerance that would call any two of them equal, and an infinite operand
// equals only itself.
bool ParameterInterface::AlmostEqual(double a, double b) {
  // The difference of two equal infinities is NaN, which would fail the test below; == handles
  // them and leaves NaN unequal even to itself.
  if (!std::isfinite(a) || !std::isfinite(b))
    return a == b;
  const double d = std::fabs(a - b);
  const double t = std::fabs(a / 2 + b / 2) * (2 * DBL_EPSILON);
  // The second test serves operands near zero, where the tolerance vanishes: for 0 and 1e-310 t
  // rounds to 0, yet d lies below DBL_MIN (about 2.2e-308), so they count as equal.
  return d <= t || d < DBL_MIN;
}

bool ParameterInterface::AlmostEqual(float a, float b) {
  if (!std::isfinite(a) || !std::isfinite(b))
    return a == b;
  const float d = std::fabs(a - b);
  const float t = std::fabs(a / 2 + b / 2) * (2 * FLT_EPSILON);
  return d <= t || d < FLT_MIN;
}

void ParameterInterface::SetRow(int32_t id, Row row) { m_rows[id] = std::move(row); }

// Relies on the structure starting with its 32-bit identifier; the pointer must not be null.
int32_t ParameterInterface::IdOf(void const* parameters) {
  int32_t id = 0;
  std::memcpy(&id, parameters, sizeof id);
  return id;
}

int ParameterInterface::InitializeParameters(ZYNParameterId id, void* parameters) {
  return Dispatch(kInitialize, id, parameters, false);
}
int ParameterInterface::ValidateParameters(void const* parameters) {
  // The 0 for a null pointer keeps IdOf from reading it; Dispatch refuses the pointer before it
  // looks at the identifier.
  return Dispatch(kValidate, parameters ? IdOf(parameters) : 0, const_cast<void*>(parameters), false);
}
int ParameterInterface::SetParameters(void const* parameters) {
  return Dispatch(kSet, parameters ? IdOf(parameters) : 0, const_cast<void*>(parameters), false);
}
int ParameterInterface::GetParameters(ZYNParameterId id, void* parameters) {
  return Dispatch(kGet, id, parameters, false);
}
int ParameterInterface::InitializeParametersInternal(ZYNParameterId id, void* parameters) {
  return Dispatch(kInitialize, id, parameters, true);
}
int ParameterInterface::ValidateParametersInternal(void const* parameters) {
  return Dispatch(kValidate, parameters ? IdOf(parameters) : 0, const_cast<void*>(parameters), true);
}
int ParameterInterface::SetParametersInternal(void const* parameters) {
  return Dispatch(kSet, parameters ? IdOf(parameters) : 0, const_cast<void*>(parameters), true);
}
int ParameterInterface::GetParametersInternal(ZYNParameterId id, void* parameters) {
  return Dispatch(kGet, id, parameters, true);
}

int ParameterInterface::Dispatch(Verb verb, int32_t id, void* parameters, bool internal) {
  if (parameters == nullptr) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid pointer to parameters: NULL.\n");
    return -1;
  }
  // The public verbs hand every identifier outside their range to the
  // internal ones, which serve only identifiers outside it.
  if (!internal && !IsPublicId(id))
    internal = true;
  // Identifier 48 given to a public verb has become internal by now and passes if it names a set;
  // identifier 5 given to an internal verb is refused here.
  if (internal && (IsPublicId(id) || SetSize(id) == 0)) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid parameter id '%d'.\n", id);
    return -1;
  }
  const auto row = m_rows.find(id);
  if (row == m_rows.end() && m_unserved_invalid) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid parameter id '%d'.\n", id);
    return -1;
  }
  if (row == m_rows.end()) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Parameter set '%s' is not supported by this device.\n",
                         LogHelpers::Stringify(static_cast<ZYNParameterId>(id)).c_str());
    return -8;
  }
  if (verb == kInitialize || verb == kValidate)
    return Run(verb, row->second, id, parameters);
  const std::thread::id self = std::this_thread::get_id();
  // A nested Set or Get on the holding thread must neither lock again nor unlock: the outer call
  // releases the lock once.
  if (m_lock_holder.load() == self)
    return Run(verb, row->second, id, parameters);
  // The lock exists only while the transfer thread runs; otherwise the
  // operation runs unlocked and must not release what it did not take.
  const bool locked = m_lock() == 0;
  if (locked)
    m_lock_holder.store(self);
  const int result = Run(verb, row->second, id, parameters);
  if (locked) {
    // The holder is cleared while the lock is still held; after m_unlock another thread could have
    // stored its own id, and this store would wipe it.
    m_lock_holder.store(std::thread::id());
    m_unlock();
  }
  return result;
}

int ParameterInterface::Run(Verb verb, const Row& row, int32_t id, void* parameters) {
  const auto name = static_cast<ZYNParameterId>(id);
  switch (verb) {
  case kInitialize:
    // An empty function would throw when called, so a verb the row lacks falls through to the
    // refusal at the end.
    if (row.initialize)
      return row.initialize(name, parameters);
    break;
  case kValidate:
    if (row.validate)
      return row.validate(parameters);
    break;
  case kSet:
    if (row.set)
      return row.set(parameters);
    break;
  case kGet:
    if (row.get)
      return row.get(name, parameters);
    break;
  }
  m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Parameter set '%s' is not supported by this device.\n",
                       LogHelpers::Stringify(name).c_str());
  return -8;
}

int ParameterInterface::CheckId(int32_t found, int32_t expected, const char* used_as) {
  return zyn::CheckSetId(*m_logger, found, expected, used_as);
}

int ParameterInterface::CheckMagic(uint64_t found, const char* name) {
  return zyn::CheckSetMagic(*m_logger, found, name);
}
