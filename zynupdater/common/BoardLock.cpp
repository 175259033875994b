#include "BoardLock.h"

#include "EepromFile.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace zynupdater {

std::string SystemLockFolder() {
  struct stat st {};
  return stat("/run/lock", &st) == 0 && S_ISDIR(st.st_mode) ? "/run/lock" : "/var/lock";
}

BoardLock& BoardLock::operator=(BoardLock&& other) noexcept {
  if (this != &other) {
    Release();
    m_fd = std::exchange(other.m_fd, -1);
    m_holder = other.m_holder;
    m_serial = std::move(other.m_serial);
    m_path = std::move(other.m_path);
    m_error = std::move(other.m_error);
  }
  return *this;
}

void BoardLock::Release() {
  // The file stays: removing it could let a third process lock a new file
  // of the same name while a second still waits on the old one.
  if (m_fd >= 0)
    close(m_fd);
  m_fd = -1;
}

BoardLock::Result BoardLock::Take(const std::string& folder, const std::string& serial) {
  Release();
  m_holder = 0;
  m_error.clear();
  m_serial = serial;
  m_path = folder + "/zynupdater-" + SafeFileNamePart(serial) + ".lock";
  // Readable by all, so another user's updater can lock it too and read
  // who holds it; a link planted under the name is not followed.
  int fd = open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0 && errno == EACCES)
    fd = open(m_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    m_error = std::strerror(errno);
    return Result::kNoLock;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    if (error == EWOULDBLOCK) {
      char text[24] = {};
      const ssize_t n = pread(fd, text, sizeof text - 1, 0);
      const long pid = n > 0 ? std::strtol(text, nullptr, 10) : 0;
      // A number left by an earlier holder that could not write its own
      // names no live process, or not this one.
      const bool alive = pid > 0 && pid < 1L << 30 && (kill(pid_t(pid), 0) == 0 || errno == EPERM);
      m_holder = alive ? int(pid) : 0;
    } else {
      m_error = std::strerror(error);
    }
    close(fd);
    return error == EWOULDBLOCK ? Result::kHeld : Result::kNoLock;
  }
  // Who holds it, for the next one that asks (a file another user made
  // cannot be written here).
  // A file-size limit fails the write rather than ending the run on a
  // signal: the lock holds without the number.
  const std::string pid = std::to_string(getpid()) + "\n";
  struct sigaction ignore {}, previous {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, &previous);
  if (ftruncate(fd, 0) != 0 || pwrite(fd, pid.data(), pid.size(), 0) != ssize_t(pid.size())) {}
  sigaction(SIGXFSZ, &previous, nullptr);
  m_fd = fd;
  return Result::kTaken;
}

} // namespace zynupdater
