// The device base class: one object per opened board. Its virtual
// operations come from the operation table in zyn/ZYNOperations.def, in the
// table's order; programs call them by position, so device classes add
// their own virtual operations only after the last one (GetSetupStatus).
#pragma once

#include "ZYNApi.h"
#include "ZYNClock.h"
#include "ZYNThreads.h"
#include "ZYNTraceLogger.h"

#include <cstdint>
#include <memory>

class HWIF;

// Seen only in the type information of ZYN; no data, no table of its own.
class ZYNInterface {};

namespace zyn {
// What a device class runs of its own, reached from the close through a
// further base of the class (OwnRunsOf), so the device's table keeps every
// slot.
class OwnRuns {
public:
  // The close's first step: wakes the class's own waits in the gate (an
  // averaging run's, say).
  virtual void WakeOwnWaits() {}
  // Once the reads have left: ends the class's runs and threads, and its
  // transport's (HWIF::EndTransfers), by `by`. False while one runs on.
  virtual bool EndOwnRuns(const Deadline& by) = 0;
  // Looked at without waiting: a thread of the class or of its transport
  // that a stop gave up on at its bound still runs.
  virtual bool OwnThreadLeftRunning() const = 0;

protected:
  ~OwnRuns() = default;
};

// The further base of a device class with runs of its own: the class
// answers with its own WakeOwnWaitsNow(), EndOwnRunsBy(by) and
// ThreadLeftRunningNow(), not virtual. Overrides in the class itself would
// add slots to its table (those of a further base's functions do), moving
// the operations the classes below it append.
template <class Device>
class OwnRunsOf : public OwnRuns {
public:
  void WakeOwnWaits() override { static_cast<Device&>(*this).WakeOwnWaitsNow(); }
  bool EndOwnRuns(const Deadline& by) override { return static_cast<Device&>(*this).EndOwnRunsBy(by); }
  bool OwnThreadLeftRunning() const override { return static_cast<const Device&>(*this).ThreadLeftRunningNow(); }

protected:
  ~OwnRunsOf() = default;
};
} // namespace zyn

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
  // A share of the device's logger, for what may log into it after the
  // device went (its transport, kept for a thread that had not ended).
  const std::shared_ptr<ZYNTraceLogger>& TraceLoggerShare() const { return m_logger_share; }
  HWIF* GetHWIF() { return m_hwif; }

  // The deadline of the close under way, from the one who closes (the
  // control unit: one for every device a close or delete ends, kept ones
  // too). It replaces an earlier one; the device hands it to each abort,
  // stop and clean-up of its close.
  void SetCloseDeadline(const zyn::Deadline& deadline);
  // The deadline of the close under way; a device closed or destroyed
  // directly takes one here, at its first step.
  zyn::Deadline CloseDeadline();
  // A close's first step, before anything else of it: the long reads and
  // waits on callers' threads answer their failure at their next look, and
  // when one is inside, the transfers it may be blocked in are cancelled,
  // so it leaves at once.
  void CancelReads();
  // Cancels, then waits for every read to leave, by `by` (the one who
  // closes has it; without one, the close's stored deadline). Once they
  // left, the cancel is lifted: the rest of the close stops its runs as an
  // ordinary stop does. False, logged, while one is still inside: then
  // nothing it uses may go.
  bool EndReads(const zyn::Deadline& by);
  bool EndReads() { return EndReads(CloseDeadline()); }
  // Once the reads have left: the device's own runs and threads, and its
  // transport's, end by `by`. False, logged, while one runs on: then
  // nothing it uses may go, as for a read still inside.
  bool EndRuns(const zyn::Deadline& by);
  bool EndRuns() { return EndRuns(CloseDeadline()); }
  // Looked at without waiting: a thread of the device or of its transport
  // that an end of its runs gave up on at its bound still runs. Until it
  // ended, a new end of the runs would only wait for it again.
  bool ThreadLeftRunning() const;
  // An open after a close takes reads and transfers again.
  void ReopenReads();
  // True once a close ended the reads, until an open takes them again.
  bool ReadsCancelled() const { return m_read_gate.ended(); }
  // True while no read is inside (after a close: for good).
  bool NoReadInside() const { return m_read_gate.empty(); }

protected:
  // The default of an operation the device class does not implement.
  void LogNotSupported(char const* operation, int line);

  std::shared_ptr<ZYNTraceLogger> m_logger_share;
  ZYNTraceLogger* m_logger;       // the logger below
  ZYNTraceLogger& m_trace_logger; // the device's own log, last error and monitor link
  HWIF* m_hwif;                  // not deleted here: each device class deletes it
  mutex_nonstandard m_interface_lock;
  // Held by each long read and wait on a caller's thread for its whole body.
  read_gate m_read_gate;
  zyn::Deadline m_close_deadline;
};
