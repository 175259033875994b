/*
 * Forwards the calls of the PCIe transport to the operating system through one replaceable object,
 * and holds the node locking built on top of them. The current implementation sits behind an
 * atomic pointer, so a replacement takes effect at the next pcie_system call. The pointer starts
 * at the kernel version and null is mapped back to it, which keeps it from being null.
 */
#include "hwif/PCIeSystem.h"

#include "hwif/PCIeDriver.h"

#include <fcntl.h>
#include <glob.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace zyn {
namespace pcie {

const char* IoctlName(unsigned long request) {
// The table expands to one comparison per entry, and #name yields the constant's own spelling as
// the string.
#define ZYN_PCIE_IOCTL(name, nr, dir) \
  if (request == name)                \
    return #name;
#include "hwif/PCIeDriverIoctls.def"
  return nullptr;
}

} // namespace pcie

namespace {

class KernelPCIeSystem : public PCIeSystem {
public:
  std::vector<std::string> FindNodes(const char* pattern) override {
    std::vector<std::string> paths;
    glob_t found{};
    if (glob(pattern, 0, nullptr, &found) == 0) {
      for (size_t i = 0; i < found.gl_pathc; ++i)
        paths.emplace_back(found.gl_pathv[i]);
    }
    // Runs after a failed glob too, which may have gathered some paths; no match just gives an
    // empty list.
    globfree(&found);
    return paths;
  }
  int Open(const char* path, int flags) override { return ::open(path, flags); }
  int Close(int fd) override { return ::close(fd); }
  int Lock(int fd) override {
    int rc;
    // Only a signal's interruption is retried; a lock held elsewhere returns at once because of
    // LOCK_NB.
    while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    return rc;
  }
  int Ioctl(int fd, unsigned long request, void* arg) override { return ::ioctl(fd, request, arg); }
  void* Mmap(size_t length, int prot, int flags, int fd, off_t offset) override {
    return ::mmap(nullptr, length, prot, flags, fd, offset);
  }
  int Munmap(void* address, size_t length) override { return ::munmap(address, length); }
  ssize_t Read(int fd, void* buffer, size_t count) override { return ::read(fd, buffer, count); }
  ssize_t Write(int fd, const void* buffer, size_t count) override { return ::write(fd, buffer, count); }
  ssize_t Pread(int fd, void* buffer, size_t count, off_t offset) override {
    return ::pread(fd, buffer, count, offset);
  }
  ssize_t Pwrite(int fd, const void* buffer, size_t count, off_t offset) override {
    return ::pwrite(fd, buffer, count, offset);
  }
};

KernelPCIeSystem g_kernel;
std::atomic<PCIeSystem*> g_system{&g_kernel};

} // namespace

PCIeSystem& pcie_system() { return *g_system.load(); }

void SetPCIeSystem(PCIeSystem* system) { g_system.store(system ? system : &g_kernel); }

int LockNodeOrClose(int fd) {
  PCIeSystem& sys = pcie_system();
  if (sys.Lock(fd) == 0)
    return 0;
  // errno is saved before Close can overwrite it, and a zero becomes EIO because 0 would read as
  // success.
  const int error = errno ? errno : EIO;
  sys.Close(fd);
  return error;
}

std::string NodeLockRefusal(const char* node, int error) {
  const std::string at = std::string("PCIe board's node ") + node;
  if (error == EWOULDBLOCK)
    return at + " is in use by another program or another device of this one; it is not opened.\n";
  return at + " could not be locked (" + std::strerror(error) + "); it is not opened.\n";
}

} // namespace zyn
