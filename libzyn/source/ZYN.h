// The device base class: one object per opened board. Its virtual
// operations come from the operation table in zyn/ZYNOperations.def, in the
// table's order; programs call them by position, so device classes add
// their own virtual operations only after the last one (GetSetupStatus).
#pragma once

#include "ZYNApi.h"
#include "ZYNThreads.h"
#include "ZYNTraceLogger.h"

#include <cstdint>

class HWIF;

// Seen only in the type information of ZYN; no data, no table of its own.
class ZYNInterface {};

class ZYN : public ZYNInterface {
public:
  explicit ZYN(HWIF* hwif);
  ZYN(const ZYN&) = delete;
  ZYN& operator=(const ZYN&) = delete;

#define ZYN_OP_DECLARE_ZERO(result, name, params) virtual result name params;
#define ZYN_OP_DECLARE_NEG8(result, name, params) virtual result name params;
#define ZYN_OP_DECLARE_BASE(result, name, params) virtual result name params;
#define ZYN_OP_DECLARE_PURE(result, name, params) virtual result name params = 0;
#define ZYN_OP(result, name, arity, params, def, exp) ZYN_OP_DECLARE_##def(result, name, params)
#define ZYN_OP_DESTRUCTOR() virtual ~ZYN() = 0;
#include "zyn/ZYNOperations.def"
#undef ZYN_OP_DECLARE_ZERO
#undef ZYN_OP_DECLARE_NEG8
#undef ZYN_OP_DECLARE_BASE
#undef ZYN_OP_DECLARE_PURE

  // Replaces the device's trace file: level 0 only closes it. The level may
  // carry the time-stamp bit 0x800.
  int EnableErrorTrace(unsigned int level, char const* directory, unsigned int append);
  // Writes the log header block; device classes call it at the end of open.
  int LogHeader();

  ZYNTraceLogger* GetTraceLogger() { return m_logger; }
  HWIF* GetHWIF() { return m_hwif; }

protected:
  // The default of an operation the device class does not implement.
  void LogNotSupported(char const* operation, int line);

  ZYNTraceLogger* m_logger;      // the embedded logger below
  ZYNTraceLogger m_trace_logger; // the device's own log, last error and monitor link
  HWIF* m_hwif;                  // not deleted here: each device class deletes it
  mutex_nonstandard m_interface_lock;
};
