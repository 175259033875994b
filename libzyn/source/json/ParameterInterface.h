// The frame of the parameter interface: the set identifiers with their
// structure sizes, one row of verbs per identifier, the refusals all verbs
// share, and the device lock around Set and Get. The device owns one and
// fills the rows of the sets it serves; a set is added as a row.
#pragma once

#include "ZYNApi.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <thread>

class ZYNTraceLogger;

class ParameterInterface {
public:
  // Initialize and Get fill the structure of the named set; Validate and
  // Set read it. Each returns the set's size or a negative code.
  using Fill = std::function<int(ZYNParameterId id, void* parameters)>;
  using Read = std::function<int(void const* parameters)>;
  struct Row {
    Fill initialize;
    Read validate;
    Read set;
    Fill get;
  };

  // lock/unlock: the device lock (the data transfer's); lock refuses with a
  // non-zero code while nothing runs that it orders against.
  ParameterInterface(ZYNTraceLogger* logger, std::function<int()> lock, std::function<int()> unlock);

  // The size of the structure of set id, 0 when id names no set.
  static int SetSize(int32_t id);
  // Identifiers served by the public verbs; the others go to the internal ones.
  static bool IsPublicId(int32_t id) { return id >= 1 && id <= 47; }

  // Tolerance comparison relative to the magnitude of the operands.
  static bool AlmostEqual(double a, double b);
  static bool AlmostEqual(float a, float b);

  // Installs the verbs of set id (public or internal); replaces an earlier row.
  void SetRow(int32_t id, Row row);
  // A device that serves a few sets only: every other id is refused as
  // invalid (-1) rather than as not supported (-8).
  void RefuseUnservedAsInvalid() { m_unserved_invalid = true; }

  int InitializeParameters(ZYNParameterId id, void* parameters);
  int ValidateParameters(void const* parameters);
  int SetParameters(void const* parameters);
  int GetParameters(ZYNParameterId id, void* parameters);
  int InitializeParametersInternal(ZYNParameterId id, void* parameters);
  int ValidateParametersInternal(void const* parameters);
  int SetParametersInternal(void const* parameters);
  int GetParametersInternal(ZYNParameterId id, void* parameters);

  // The checks a set makes on its own structure: the identifier it must
  // carry ("Unexpected id ... used as <used_as> (internal error)", -9) and
  // the magic ("Invalid magic bytes in <name> parameters ...", -1). 0 when
  // they hold.
  int CheckId(int32_t found, int32_t expected, const char* used_as);
  int CheckMagic(uint64_t found, const char* name);

private:
  enum Verb { kInitialize, kValidate, kSet, kGet };
  int Dispatch(Verb verb, int32_t id, void* parameters, bool internal);
  int Run(Verb verb, const Row& row, int32_t id, void* parameters);
  static int32_t IdOf(void const* parameters);

  ZYNTraceLogger* m_logger;
  std::function<int()> m_lock;
  std::function<int()> m_unlock;
  std::map<int32_t, Row> m_rows;
  bool m_unserved_invalid = false;
  // The thread inside a locked Set or Get: a set that applies its members
  // through the entry verbs runs within that one lock.
  std::atomic<std::thread::id> m_lock_holder{};
};
