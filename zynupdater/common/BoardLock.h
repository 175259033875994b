// One updater per board: an exclusive lock on a file named by the board's
// serial number under the run-time lock folder, taken before anything is
// written. A serial number names the board over every transport and through
// the reboots that move a USB board to a new bus address, where a lock on
// its device node would be lost; boards that read no serial number share
// the lock of "unknown".
#pragma once

#include <string>

namespace zynupdater {

// The system's run-time lock folder.
std::string SystemLockFolder();

// The refusal of a board another updater holds, on stdout; pid 0 when the
// holder is not known.
void SayHeldBy(const std::string& serial, int pid);

class BoardLock {
public:
  enum class Result { kTaken, kHeld, kNoLock };

  BoardLock() = default;
  ~BoardLock() { Release(); }
  BoardLock(BoardLock&& other) noexcept { *this = std::move(other); }
  BoardLock& operator=(BoardLock&& other) noexcept;
  BoardLock(const BoardLock&) = delete;
  BoardLock& operator=(const BoardLock&) = delete;

  // Takes the lock of the board with this serial number in folder, without
  // waiting: kHeld when another process holds it (Holder() its pid),
  // kNoLock when the lock file cannot be made or locked (Error() says why).
  // The device node the board was opened through, when it has one, goes
  // into the file with the pid for HolderOfNode.
  Result Take(const std::string& folder, const std::string& serial, const std::string& node = std::string());
  void Release();

  // A PCIe board's node is locked by the program that opened it, so a
  // second updater meets it busy before it can read the board's serial:
  // the live updater, of another process, whose lock in folder names this
  // node, with the board's serial and its pid.
  static bool HolderOfNode(const std::string& folder, const std::string& node, std::string* serial, int* pid);
  // A lock file's text ("pid\nnode\nserial\n", as anyone who can write
  // the folder left it): false unless it names node; else the pid as
  // written and the serial's printable characters ("unknown" for none).
  static bool ReadLockText(const std::string& text, const std::string& node, long* pid, std::string* serial);

  bool Held() const { return m_fd >= 0; }
  const std::string& Serial() const { return m_serial; }
  const std::string& Path() const { return m_path; }
  int Holder() const { return m_holder; } // 0 when it did not say
  const std::string& Error() const { return m_error; }

private:
  int m_fd = -1;
  int m_holder = 0;
  std::string m_serial, m_path, m_error;
};

} // namespace zynupdater
