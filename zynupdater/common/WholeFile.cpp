#include "WholeFile.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zynupdater {

namespace {

// The file-size limit ends a program with SIGXFSZ by default; ignored, the
// write fails with EFBIG instead, and the older file stays.
class FileSizeSignalIgnored {
public:
  FileSizeSignalIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, &m_previous);
  }
  ~FileSizeSignalIgnored() { sigaction(SIGXFSZ, &m_previous, nullptr); }
  FileSizeSignalIgnored(const FileSizeSignalIgnored&) = delete;
  FileSizeSignalIgnored& operator=(const FileSizeSignalIgnored&) = delete;

private:
  struct sigaction m_previous {};
};

std::string NewFileBeside(const std::string& path, unsigned attempt) {
  static std::atomic<unsigned> counter{0};
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  return folder + "." + base + "." + std::to_string(getpid()) + "." + std::to_string(counter++) + "." +
         std::to_string(attempt) + ".new";
}

bool WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      if (n == 0)
        errno = EIO;
      return false;
    }
    data += n;
    size -= size_t(n);
  }
  return true;
}

} // namespace

bool WriteWholeFile(const std::string& path, const void* data, size_t size, int* error) {
  const FileSizeSignalIgnored no_size_signal;
  std::string temp;
  int fd = -1;
  // O_EXCL: never write through a file or link someone else put there.
  for (unsigned attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temp = NewFileBeside(path, attempt);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST)
      break;
  }
  if (fd < 0) {
    if (error)
      *error = errno;
    return false;
  }
  // The file it replaces keeps its permissions (a dump kept private stays
  // so); set-id bits are not carried onto a new file.
  struct stat older {};
  bool ok = ::stat(path.c_str(), &older) != 0 || !S_ISREG(older.st_mode) || ::fchmod(fd, older.st_mode & 0777) == 0;
  ok = ok && WriteAll(fd, static_cast<const uint8_t*>(data), size) && ::fsync(fd) == 0;
  int failure = ok ? 0 : errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    failure = errno;
  }
  if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
    ok = false;
    failure = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    if (error)
      *error = failure;
  }
  return ok;
}

bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes, int* error) {
  return WriteWholeFile(path, bytes.data(), bytes.size(), error);
}

} // namespace zynupdater
