#include "BoardLock.h"

#include "EepromFile.h"
#include "WholeFile.h"

#include <cerrno>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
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

void SayHeldBy(const std::string& serial, int pid) {
  if (pid != 0)
    std::printf("ERROR: Board S/N %s is in use by another updater (process %d); nothing was written to it.\n",
                serial.c_str(), pid);
  else
    std::printf("ERROR: Board S/N %s is in use by another updater; nothing was written to it.\n", serial.c_str());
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
  // of the same name while a second still waits on the old one. Emptied,
  // it names no holder (a file another user made stays as it is).
  if (m_fd >= 0) {
    if (ftruncate(m_fd, 0) != 0) {}
    close(m_fd);
  }
  m_fd = -1;
}

namespace {

// A lock file's first line as a number; strtol stops at the line's end,
// and a number too long to be a pid is none.
long PidOf(const std::string& text) {
  return std::strtol(text.substr(0, std::min<size_t>(text.find('\n'), 20)).c_str(), nullptr, 10);
}

// A pid read from a lock file that names a live process; 0 for one left by
// a holder that ended or could not write its own.
int LiveHolder(long pid) { return pid > 0 && pid < 1L << 30 && (kill(pid_t(pid), 0) == 0 || errno == EPERM) ? int(pid) : 0; }

} // namespace

bool BoardLock::ReadLockText(const std::string& text, const std::string& node, long* pid, std::string* serial) {
  const size_t first = text.find('\n');
  const size_t second = first == std::string::npos ? first : text.find('\n', first + 1);
  if (node.empty() || second == std::string::npos || text.compare(first + 1, second - first - 1, node) != 0)
    return false;
  *pid = PidOf(text);
  // Another user's file may hold anything: only a serial's characters
  // reach the terminal.
  serial->clear();
  for (size_t i = second + 1; i < text.size() && text[i] != '\n' && serial->size() < 32; ++i)
    if (text[i] > 0x20 && text[i] < 0x7F)
      *serial += text[i];
  if (serial->empty())
    *serial = "unknown";
  return true;
}

bool BoardLock::HolderOfNode(const std::string& folder, const std::string& node, std::string* serial, int* pid) {
  if (node.empty())
    return false;
  DIR* dir = opendir(folder.c_str());
  if (!dir)
    return false;
  bool found = false;
  const std::string prefix = "zynupdater-", suffix = ".lock";
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    const int fd = open((folder + "/" + name).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
      continue;
    char text[512];
    const ssize_t n = pread(fd, text, sizeof text, 0);
    close(fd);
    long written = 0;
    if (!ReadLockText(std::string(text, n > 0 ? size_t(n) : 0), node, &written, serial))
      continue;
    const int holder = LiveHolder(written);
    if (holder == 0 || holder == int(getpid()))
      continue;
    *pid = holder;
    found = true;
    break;
  }
  closedir(dir);
  return found;
}

BoardLock::Result BoardLock::Take(const std::string& folder, const std::string& serial, const std::string& node) {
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
      char text[24];
      const ssize_t n = pread(fd, text, sizeof text, 0);
      if (n > 0)
        m_holder = LiveHolder(PidOf(std::string(text, size_t(n))));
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
  const std::string who = std::to_string(getpid()) + "\n" + (node.empty() ? "" : node + "\n" + serial + "\n");
  {
    const FileSizeSignalIgnored no_size_signal;
    if (ftruncate(fd, 0) != 0 || pwrite(fd, who.data(), who.size(), 0) != ssize_t(who.size())) {}
  }
  m_fd = fd;
  return Result::kTaken;
}

} // namespace zynupdater
