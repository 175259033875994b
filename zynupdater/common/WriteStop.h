// A signal that would end the run (SIGTERM, SIGINT, SIGHUP) while a board's
// flash or EEPROM is erased or written does not cut it at a random point:
// the handler only sets a flag, the write stops at its next whole page,
// sector or byte and says what it left. A second signal ends the run at
// once.
#pragma once

namespace zynupdater {

// Catches the three signals for its lifetime; nested guards share one
// installation. What it caught stays caught after it ends.
class WriteStopGuard {
public:
  WriteStopGuard();
  ~WriteStopGuard();
  WriteStopGuard(const WriteStopGuard&) = delete;
  WriteStopGuard& operator=(const WriteStopGuard&) = delete;
};

// The signal that asked the write to stop; 0 when none did.
int StopSignal();
inline bool StopRequested() { return StopSignal() != 0; }
// "SIGTERM", "SIGINT" or "SIGHUP".
const char* StopSignalName();

} // namespace zynupdater
