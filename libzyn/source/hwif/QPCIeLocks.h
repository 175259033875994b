// Named locks shared by every process on the machine, kept in POSIX shared
// memory, so that two processes never program the same DMA engine of the
// same QuickPCIe board at once. A lock belongs to one thread of one process.
//
// Failures are thrown as an int (1 semaphore, 2 table wait, 3 shared
// memory, 4 mapping); the access library catches them and never lets one
// leave the library.
#pragma once

#include <semaphore.h>

#include <cstdint>
#include <string>

namespace zyn {

// The 16-byte key of a lock name: its MD5 digest as two halves in memory order.
struct _lock_data_ {
  uint64_t first;
  uint64_t second;
  bool operator==(const _lock_data_& o) const { return first == o.first && second == o.second; }
};

struct QPCIeLockNames {
  std::string semaphore;
  std::string shared_memory;
};

// The names of the two shared objects. Tests give their own (and unlink
// them afterwards); empty strings restore the production names.
QPCIeLockNames qpcie_lock_names();
void SetQPCIeLockNames(const std::string& semaphore, const std::string& shared_memory);

class plda_locks {
public:
  static constexpr size_t kMappingBytes = 0x100000;
  static constexpr uint64_t kTableBytes = 0xFFFE0;
  static constexpr uint32_t kMaxEntries = 32767;
  static constexpr unsigned kWaitMs = 3000;

  explicit plda_locks(uint32_t owner_tag);
  // Releases this thread's locks only: other processes may be using the
  // shared objects, so they are never unlinked here.
  ~plda_locks();
  plda_locks(const plda_locks&) = delete;
  plda_locks& operator=(const plda_locks&) = delete;

  static _lock_data_ key_of(const char* name);

  bool lock(const char* name) { return lock(key_of(name)); }
  bool lock(const _lock_data_& key);
  void unlock(const char* name) { unlock(key_of(name)); }
  void unlock(const _lock_data_& key);
  void unlock();
  bool is_locked(const char* name) { return is_locked(key_of(name)); }
  bool is_locked(const _lock_data_& key);
  bool is_mylock(const char* name) { return is_mylock(key_of(name)); }
  bool is_mylock(const _lock_data_& key);

  struct Entry;

private:
  class TableAccess;
  Entry* entries() const;
  uint32_t entry_count() const;

  sem_t* m_semaphore = nullptr;
  int m_fd = -1;
  void* m_mapping = nullptr;
  uint32_t m_owner_tag;
};

} // namespace zyn
