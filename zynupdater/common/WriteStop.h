// A signal that would end the run (SIGTERM, SIGINT, SIGHUP) while a board's
// flash or EEPROM is erased or written does not cut it at a random point:
// the handler only sets a flag, the write stops at its next whole page,
// sector or byte and says what it left. The first is said at once on
// standard error; a second one is the same stop. A console that goes away (SIGPIPE) or a full file-size limit
// (SIGXFSZ) ends no write either: the failed output becomes the same stop,
// and its repeats are ignored.
#pragma once

namespace zynupdater {

// Catches the five signals for its lifetime; nested guards share one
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
// "SIGTERM", "SIGINT", "SIGHUP", "SIGPIPE" or "SIGXFSZ".
const char* StopSignalName();

// A stop is said where the user can still read it: once standard output
// has failed (a console or a pipe's reader gone), everything the run still
// prints, the stop lines and the way back among it, goes to standard error.
void MoveOutputToStderrIfGone();

} // namespace zynupdater
