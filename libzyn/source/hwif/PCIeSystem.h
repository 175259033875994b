// The system calls of the PCIe transport and of the PCIe listing, behind
// one small interface: production calls the kernel, tests install a fake
// driver. Nothing else of the library talks to /dev/m_zyn_pcie* directly.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace zyn {

class PCIeSystem {
public:
  virtual ~PCIeSystem() = default;

  // Paths matching a glob pattern, in the order of the expansion.
  virtual std::vector<std::string> FindNodes(const char* pattern) = 0;
  virtual int Open(const char* path, int flags) = 0;
  virtual int Close(int fd) = 0;
  // An exclusive lock on the node of an open descriptor, not waited for: 0,
  // or -1 with errno (EWOULDBLOCK while another open of the node holds it,
  // in this process or another). The descriptor's close frees it.
  virtual int Lock(int fd) = 0;
  // Requests without an argument record pass the integer in arg.
  virtual int Ioctl(int fd, unsigned long request, void* arg) = 0;
  virtual void* Mmap(size_t length, int prot, int flags, int fd, off_t offset) = 0;
  virtual int Munmap(void* address, size_t length) = 0;
  virtual ssize_t Read(int fd, void* buffer, size_t count) = 0;
  virtual ssize_t Write(int fd, const void* buffer, size_t count) = 0;
  virtual ssize_t Pread(int fd, void* buffer, size_t count, off_t offset) = 0;
  virtual ssize_t Pwrite(int fd, const void* buffer, size_t count, off_t offset) = 0;
};

// The implementation in use. Never null.
PCIeSystem& pcie_system();

// Replaces it for the whole process; nullptr restores the kernel. For
// tests: call while no device is open.
void SetPCIeSystem(PCIeSystem* system);

// A board's node opened for use is held for that descriptor alone, as a
// claimed USB interface is; a listing's look takes no lock. 0, or the errno
// of a refused lock with the descriptor closed again.
int LockNodeOrClose(int fd);
// Why `node` is not opened after a refused lock, as a line to follow "the ".
std::string NodeLockRefusal(const char* node, int error);

} // namespace zyn
