#include "WholeFile.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zynupdater {

FileSizeSignalIgnored::FileSizeSignalIgnored() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, &m_previous);
}

FileSizeSignalIgnored::~FileSizeSignalIgnored() { sigaction(SIGXFSZ, &m_previous, nullptr); }

namespace {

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

// The file a path names once its symbolic links are followed, so that the
// link stays and its target is what gets replaced. A link to nothing names
// the file to create.
bool FollowLinks(const std::string& path, std::string* target) {
  std::string at = path;
  // As the kernel does: a chain longer than this is taken for a loop.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat link {};
    if (::lstat(at.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
      *target = at;
      return true;
    }
    const size_t slash = at.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : at.substr(0, slash + 1);
    // A shared sticky folder (/tmp) is where another user plants a link to
    // a file of ours: follow only a link of ours or the folder's owner's,
    // as the kernel does for a link opened there.
    struct stat in {};
    if (::stat(folder.c_str(), &in) != 0)
      return false;
    if ((in.st_mode & S_ISVTX) && (in.st_mode & S_IWOTH) && link.st_uid != ::geteuid() && link.st_uid != in.st_uid) {
      errno = EACCES;
      return false;
    }
    std::string to(size_t(link.st_size > 0 ? link.st_size : 0) + 256, '\0');
    const ssize_t n = ::readlink(at.c_str(), &to[0], to.size());
    if (n <= 0) {
      if (n == 0)
        errno = ENOENT;
      return false;
    }
    if (size_t(n) >= to.size()) {
      errno = ENAMETOOLONG;
      return false;
    }
    to.resize(size_t(n));
    at = to.front() == '/' || slash == std::string::npos ? to : folder + to;
  }
  errno = ELOOP;
  return false;
}

// The new file takes the replaced one's permissions (a dump kept private
// stays so) and, where the writer may give it away, its owner and group.
// Set-id bits are not carried onto a new file.
bool TakeOver(int fd, const std::string& path) {
  struct stat older {};
  if (::stat(path.c_str(), &older) != 0 || !S_ISREG(older.st_mode))
    return true;
  if (older.st_uid != ::geteuid() || older.st_gid != ::getegid()) {
    if (::geteuid() == 0) {
      if (::fchown(fd, older.st_uid, older.st_gid) != 0)
        return false;
    } else {
      // Only a group of the writer's own can be kept; another owner cannot.
      (void)::fchown(fd, uid_t(-1), older.st_gid);
    }
  }
  return ::fchmod(fd, older.st_mode & 0777) == 0;
}

} // namespace

bool PendingFile::Prepare(const std::string& link_or_file, const void* data, size_t size, int* error) {
  Discard();
  m_opened = false;
  const FileSizeSignalIgnored no_size_signal;
  const auto fail = [error](int failure) {
    if (error)
      *error = failure;
    return false;
  };
  if (!FollowLinks(link_or_file, &m_target))
    return fail(errno);
  std::string temp;
  int fd = -1;
  // O_EXCL: never write through a file or link someone else put there.
  for (unsigned attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temp = NewFileBeside(m_target, attempt);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST)
      break;
  }
  if (fd < 0)
    return fail(errno);
  m_opened = true;
  bool ok = TakeOver(fd, m_target) && WriteAll(fd, static_cast<const uint8_t*>(data), size) && ::fsync(fd) == 0;
  int failure = ok ? 0 : errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    failure = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    return fail(failure);
  }
  m_temp = temp;
  return true;
}

bool PendingFile::Commit(int* error) {
  if (m_temp.empty()) {
    if (error)
      *error = EINVAL;
    return false;
  }
  const bool ok = std::rename(m_temp.c_str(), m_target.c_str()) == 0;
  const int failure = errno;
  if (!ok)
    ::unlink(m_temp.c_str());
  m_temp.clear();
  if (!ok && error)
    *error = failure;
  return ok;
}

void PendingFile::Discard() {
  if (!m_temp.empty())
    ::unlink(m_temp.c_str());
  m_temp.clear();
}

bool WriteWholeFile(const std::string& path, const void* data, size_t size, int* error) {
  PendingFile file;
  return file.Prepare(path, data, size, error) && file.Commit(error);
}

bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes, int* error) {
  return WriteWholeFile(path, bytes.data(), bytes.size(), error);
}

} // namespace zynupdater
