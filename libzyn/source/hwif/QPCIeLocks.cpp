/*
 * Keeps a table of named locks in POSIX shared memory, so that threads of different processes can
 * exclude one another. A name becomes a 16-byte key, and an entry ties that key to the process and
 * thread that took it. Lock, unlock and query calls each enter the table through a named
 * semaphore, scan its entries and leave again, so the semaphore guards the table while an entry is
 * the lock itself. Entries of ended processes count as free, and a semaphore left taken by a dead
 * process can be taken over. Failures to open or enter the table are thrown as ints from 1 to 4.
 */
#include "hwif/QPCIeLocks.h"

#include "ZYNClock.h"
#include "hwif/Md5.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace zyn {
namespace {

constexpr const char* kSemaphoreName = "/PLDA_LOCKS_DEVICE";
constexpr const char* kSharedMemoryName = "/PLDA_LOCKS_FILE";
// Slices of the table wait; between them a waiter looks whether the holder
// of the semaphore still exists.
constexpr unsigned kWaitSliceMs = 100;

std::mutex g_names_mutex;
QPCIeLockNames g_names;

// Start of the mapping, ahead of the entries. Every process that attaches reads these same bytes,
// so the layout has to agree between them.
struct Header {
  uint32_t marker;
  // Process inside the semaphore; 0 when none. Lets a waiter take over from
  // a holder that was killed before it could post.
  uint32_t holder_pid;
  uint64_t table_size;
  uint8_t reserved[16];
};
static_assert(sizeof(Header) == 32, "header layout");

int32_t ThreadId() { return int32_t(syscall(SYS_gettid)); }

// Signal 0 delivers nothing and only checks the target. EPERM means that the process exists but
// may not be signalled by this one.
bool ProcessExists(int32_t pid) { return kill(pid, 0) == 0 || errno == EPERM; }

} // namespace

// The owner is a thread, but whether an entry is live is decided by its process: it stays taken
// while that process runs.
struct plda_locks::Entry {
  int32_t pid;  // 0 = free; written last when taken, first when freed
  int32_t tid;
  uint32_t owner_tag;
  uint32_t zero;
  uint64_t key_first;
  uint64_t key_second;

  bool Holds(const _lock_data_& key) const { return key_first == key.first && key_second == key.second; }
  bool Mine(int32_t self_pid, int32_t self_tid) const { return pid == self_pid && tid == self_tid; }
  // An entry of a process that ended without unlocking is free.
  bool Live(int32_t self_pid) const { return pid != 0 && (pid == self_pid || ProcessExists(pid)); }
};
static_assert(sizeof(plda_locks::Entry) == 32, "entry layout");
static_assert(sizeof(Header) + plda_locks::kMaxEntries * 32 == plda_locks::kMappingBytes, "mapping layout");

QPCIeLockNames qpcie_lock_names() {
  std::lock_guard<std::mutex> guard(g_names_mutex);
  QPCIeLockNames names = g_names;
  if (names.semaphore.empty())
    names.semaphore = kSemaphoreName;
  if (names.shared_memory.empty())
    names.shared_memory = kSharedMemoryName;
  return names;
}

// Affects only tables constructed afterwards; an existing one keeps the objects it opened.
void SetQPCIeLockNames(const std::string& semaphore, const std::string& shared_memory) {
  std::lock_guard<std::mutex> guard(g_names_mutex);
  g_names = QPCIeLockNames{semaphore, shared_memory};
}

// Holds the table's semaphore for one operation.
class plda_locks::TableAccess {
public:
  // Throws 2 when the wait fails or kWaitMs runs out. An access must not be nested in one thread:
  // the inner one would find its own pid as holder, which rules out a takeover, and wait until the
  // deadline.
  explicit TableAccess(const plda_locks& table) : m_table(table) {
    Header* header = static_cast<Header*>(table.m_mapping);
    const uint32_t self = uint32_t(getpid());
    const uint64_t deadline = clock().NowMs() + kWaitMs;
    for (;;) {
      int rc = clock().SemTimedWait(table.m_semaphore, kWaitSliceMs);
      if (rc == 0)
        break;
      if (rc != ETIMEDOUT && rc != EINTR)
        throw 2;
      uint32_t holder = __atomic_load_n(&header->holder_pid, __ATOMIC_ACQUIRE);
      // The exchange succeeds only while the dead pid is still recorded, so of two waiters that
      // see the same dead holder one takes over and the other keeps waiting.
      if (holder != 0 && holder != self && !ProcessExists(int32_t(holder)) &&
          __atomic_compare_exchange_n(&header->holder_pid, &holder, self, false, __ATOMIC_ACQ_REL,
                                      __ATOMIC_ACQUIRE))
        return;  // the semaphore stays taken: it is ours now
      if (clock().NowMs() >= deadline)
        throw 2;
    }
    __atomic_store_n(&header->holder_pid, self, __ATOMIC_RELEASE);
  }
  ~TableAccess() {
    // Cleared before the post; afterwards the store could wipe out the pid of the next holder.
    __atomic_store_n(&static_cast<Header*>(m_table.m_mapping)->holder_pid, 0u, __ATOMIC_RELEASE);
    sem_post(m_table.m_semaphore);
    zyn::NoteWoke(m_table.m_semaphore);
  }
  TableAccess(const TableAccess&) = delete;
  TableAccess& operator=(const TableAccess&) = delete;

private:
  const plda_locks& m_table;
};

plda_locks::plda_locks(uint32_t owner_tag) : m_owner_tag(owner_tag) {
  const QPCIeLockNames names = qpcie_lock_names();
  // The initial count of 1 applies only when this call creates the semaphore; an existing one
  // keeps its count.
  m_semaphore = sem_open(names.semaphore.c_str(), O_CREAT, 0600, 1);
  if (m_semaphore == SEM_FAILED) {
    m_semaphore = nullptr;
    throw 1;
  }
  // The mapping comes before the first wait so that a waiter can see who
  // holds the semaphore.
  m_fd = shm_open(names.shared_memory.c_str(), O_RDWR | O_CREAT, 0600);
  if (m_fd <= 0) {
    if (m_fd == 0)
      close(m_fd);
    sem_close(m_semaphore);
    throw 3;
  }
  struct stat st {};
  // The object is only ever grown. Added bytes read as zero, so a new table starts with marker 0
  // and all entries free.
  bool sized = fstat(m_fd, &st) == 0 &&
               (st.st_size >= off_t(kMappingBytes) || ftruncate(m_fd, off_t(kMappingBytes)) == 0);
  void* mapping = sized ? mmap(nullptr, kMappingBytes, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, 0) : MAP_FAILED;
  if (mapping == MAP_FAILED) {
    close(m_fd);
    sem_close(m_semaphore);
    throw 4;
  }
  m_mapping = mapping;
  // The destructor does not run when a constructor throws, so everything acquired so far is
  // released here by hand.
  try {
    TableAccess access(*this);
    Header* header = static_cast<Header*>(m_mapping);
    if (header->marker != 1) {
      header->table_size = kTableBytes;
      header->marker = 1;
    }
  } catch (...) {
    munmap(m_mapping, kMappingBytes);
    close(m_fd);
    sem_close(m_semaphore);
    throw;
  }
}

plda_locks::~plda_locks() {
  try {
    unlock();
  } catch (int) {
    // The table could not be reached: the entries stay and count as free
    // once this process has ended.
  }
  munmap(m_mapping, kMappingBytes);
  close(m_fd);
  sem_close(m_semaphore);
}

_lock_data_ plda_locks::key_of(const char* name) {
  uint8_t digest[16];
  md5(reinterpret_cast<const uint8_t*>(name), std::strlen(name), digest);
  _lock_data_ key;
  std::memcpy(&key.first, digest, 8);
  std::memcpy(&key.second, digest + 8, 8);
  return key;
}

plda_locks::Entry* plda_locks::entries() const {
  return reinterpret_cast<Entry*>(static_cast<uint8_t*>(m_mapping) + sizeof(Header));
}

// Any process may have written the header: the walk never passes what the
// mapping holds.
uint32_t plda_locks::entry_count() const {
  // For example, a table size of 64 gives two entries, and an oversized value is cut to
  // kMaxEntries.
  uint64_t count = static_cast<const Header*>(m_mapping)->table_size / 32;
  return count < kMaxEntries ? uint32_t(count) : kMaxEntries;
}

// Does not wait for the lock: false means that another thread holds the key or the table is full.
// Locking again from the owning thread succeeds without a second entry, so a single unlock frees
// it.
bool plda_locks::lock(const _lock_data_& key) {
  const int32_t pid = getpid(), tid = ThreadId();
  TableAccess access(*this);
  Entry* table = entries();
  Entry* free_entry = nullptr;
  for (uint32_t i = 0, n = entry_count(); i < n; ++i) {
    Entry& e = table[i];
    if (!e.Live(pid)) {
      // The scan goes on after a free entry, since the key may be held further along: with entry 0
      // free and entry 1 holding the key for another process, the answer is false.
      if (!free_entry)
        free_entry = &e;
      continue;
    }
    if (e.Holds(key))
      return e.Mine(pid, tid);
  }
  if (!free_entry)
    return false;
  // A reused entry may still carry a dead owner's pid, so it is marked free before its key
  // changes.
  free_entry->pid = 0;
  free_entry->key_first = key.first;
  free_entry->key_second = key.second;
  free_entry->owner_tag = m_owner_tag;
  free_entry->tid = tid;
  free_entry->zero = 0;
  __atomic_store_n(&free_entry->pid, pid, __ATOMIC_RELEASE);
  return true;
}

void plda_locks::unlock(const _lock_data_& key) {
  const int32_t pid = getpid(), tid = ThreadId();
  TableAccess access(*this);
  Entry* table = entries();
  for (uint32_t i = 0, n = entry_count(); i < n; ++i) {
    if (table[i].Mine(pid, tid) && table[i].Holds(key))
      std::memset(&table[i], 0, sizeof(Entry));
  }
}

// Frees the entries of the calling thread only; those of other threads in the process stay.
void plda_locks::unlock() {
  const int32_t pid = getpid(), tid = ThreadId();
  TableAccess access(*this);
  Entry* table = entries();
  for (uint32_t i = 0, n = entry_count(); i < n; ++i) {
    if (table[i].Mine(pid, tid))
      std::memset(&table[i], 0, sizeof(Entry));
  }
}

// True for any live owner, the caller included; is_mylock narrows this to the calling thread.
bool plda_locks::is_locked(const _lock_data_& key) {
  const int32_t pid = getpid();
  TableAccess access(*this);
  Entry* table = entries();
  for (uint32_t i = 0, n = entry_count(); i < n; ++i) {
    if (table[i].Holds(key) && table[i].Live(pid))
      return true;
  }
  return false;
}

bool plda_locks::is_mylock(const _lock_data_& key) {
  const int32_t pid = getpid(), tid = ThreadId();
  TableAccess access(*this);
  Entry* table = entries();
  for (uint32_t i = 0, n = entry_count(); i < n; ++i) {
    if (table[i].Holds(key) && table[i].Mine(pid, tid))
      return true;
  }
  return false;
}

} // namespace zyn
