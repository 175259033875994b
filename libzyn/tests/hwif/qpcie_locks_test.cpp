// The inter-process lock table and its MD5 keys, across threads and real
// child processes, on shared objects of the test's own names.
#include "hwif/Md5.h"
#include "hwif/QPCIeLocks.h"

#include "SimClock.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

namespace {

using zyn::plda_locks;

TEST(QPCIeMd5, Rfc1321SuiteInOneAndInPieces) {
  struct Case {
    const char* text;
    const char* digest;
  };
  const Case cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  auto hex = [](const uint8_t* d) {
    char out[33];
    for (int i = 0; i < 16; ++i)
      snprintf(out + 2 * i, 3, "%02x", d[i]);
    return std::string(out);
  };
  for (const Case& c : cases) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(c.text);
    size_t n = std::strlen(c.text);
    uint8_t whole[16], pieces[16];
    zyn::md5(bytes, n, whole);
    EXPECT_EQ(hex(whole), c.digest) << c.text;
    // Uneven pieces cross the 64-byte block and the padding boundary.
    zyn::md5_context ctx;
    zyn::md5_starts(&ctx);
    for (size_t at = 0; at < n;) {
      size_t step = std::min<size_t>(n - at, at % 7 + 1);
      zyn::md5_update(&ctx, bytes + at, step);
      at += step;
    }
    zyn::md5_finish(&ctx, pieces);
    EXPECT_EQ(hex(pieces), c.digest) << c.text;
  }
  zyn::_lock_data_ key = plda_locks::key_of("abc");
  uint8_t digest[16];
  zyn::md5(reinterpret_cast<const uint8_t*>("abc"), 3, digest);
  EXPECT_EQ(0, std::memcmp(&key.first, digest, 8));
  EXPECT_EQ(0, std::memcmp(&key.second, digest + 8, 8));
}

// Shared objects named for this test only, unlinked afterwards; a view of
// the mapping to look at and tamper with the table as another process could.
class QPCIeLocksTest : public ::testing::Test {
protected:
  void SetUp() override {
    static std::atomic<int> counter{0};
    std::string base = "/zyn_qpcie_locks_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
    m_sem = base + "_sem";
    m_shm = base + "_shm";
    zyn::SetQPCIeLockNames(m_sem, m_shm);
  }
  void TearDown() override {
    if (m_view)
      munmap(m_view, plda_locks::kMappingBytes);
    sem_unlink(m_sem.c_str());
    shm_unlink(m_shm.c_str());
    zyn::SetQPCIeLockNames("", "");
  }

  uint8_t* View() {
    if (!m_view) {
      int fd = shm_open(m_shm.c_str(), O_RDWR, 0600);
      EXPECT_GT(fd, 0);
      m_view = static_cast<uint8_t*>(mmap(nullptr, plda_locks::kMappingBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
      close(fd);
    }
    return m_view;
  }
  int EntriesWithKey(const char* name) {
    zyn::_lock_data_ key = plda_locks::key_of(name);
    int count = 0;
    for (uint32_t i = 0; i < plda_locks::kMaxEntries; ++i) {
      const uint8_t* e = View() + 32 + 32 * i;
      int32_t pid;
      std::memcpy(&pid, e, 4);
      if (pid != 0 && std::memcmp(e + 16, &key, 16) == 0)
        ++count;
    }
    return count;
  }
  // Runs body in a child process; its answer is the exit code.
  static int InChild(const std::function<int()>& body) {
    pid_t pid = fork();
    if (pid == 0)
      _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  zyntest::ScopedSimClock m_clock;
  std::string m_sem, m_shm;
  uint8_t* m_view = nullptr;
};

TEST_F(QPCIeLocksTest, ALockBelongsToOneThread) {
  plda_locks table(1);
  EXPECT_TRUE(table.lock("dma_lock.0.1"));
  EXPECT_TRUE(table.lock("dma_lock.0.1"));
  EXPECT_EQ(1, EntriesWithKey("dma_lock.0.1"));
  EXPECT_EQ(0x100000 - 32, int(reinterpret_cast<uint64_t*>(View())[1]));

  bool other_lock = true, other_sees = false, other_mine = true;
  m_clock->Start([&] {
    plda_locks second(1);  // the marker is set: the entry stays
    other_lock = second.lock("dma_lock.0.1");
    other_sees = second.is_locked("dma_lock.0.1");
    other_mine = second.is_mylock("dma_lock.0.1");
    second.unlock("dma_lock.0.1");  // not its own: nothing changes
  }).join();
  EXPECT_FALSE(other_lock);
  EXPECT_TRUE(other_sees);
  EXPECT_FALSE(other_mine);
  EXPECT_TRUE(table.is_mylock("dma_lock.0.1"));

  table.unlock("dma_lock.0.1");
  EXPECT_FALSE(table.is_locked("dma_lock.0.1"));
  EXPECT_EQ(0, EntriesWithKey("dma_lock.0.1"));
}

TEST_F(QPCIeLocksTest, OtherProcessesAreRefusedAndGoneHoldersReclaimed) {
  {
    plda_locks table(1);
    ASSERT_TRUE(table.lock("dma_lock.0.1"));
    EXPECT_EQ(3, InChild([] {
                plda_locks child(1);
                return (child.is_locked("dma_lock.0.1") ? 1 : 0) | (child.lock("dma_lock.0.1") ? 0 : 2);
              }));
  }
  // Destruction unlocks but unlinks nothing: a later object finds the table.
  ASSERT_NE(nullptr, View());

  // A holder that exits without unlocking leaves an entry that counts as free.
  ASSERT_EQ(0, InChild([] {
              plda_locks child(1);
              if (!child.lock("dma_lock.1.1"))
                return 1;
              _exit(0);
            }));
  EXPECT_EQ(1, EntriesWithKey("dma_lock.1.1"));
  plda_locks table(1);
  EXPECT_FALSE(table.is_locked("dma_lock.1.1"));
  EXPECT_TRUE(table.lock("dma_lock.1.1"));
  EXPECT_EQ(1, EntriesWithKey("dma_lock.1.1"));
}

TEST_F(QPCIeLocksTest, AHolderKilledInsideTheSemaphoreIsTakenOver) {
  plda_locks table(1);
  const std::string sem_name = m_sem;
  uint8_t* view = View();
  // The child takes the semaphore as the table does and dies before posting.
  ASSERT_EQ(0, InChild([&] {
              sem_t* sem = sem_open(sem_name.c_str(), 0);
              if (sem == SEM_FAILED || sem_wait(sem) != 0)
                return 1;
              uint32_t self = uint32_t(getpid());
              std::memcpy(view + 4, &self, 4);
              _exit(0);
            }));
  EXPECT_TRUE(table.lock("dma_lock.0.2"));
  sem_t* sem = sem_open(m_sem.c_str(), 0);
  int value = -1;
  sem_getvalue(sem, &value);
  EXPECT_EQ(1, value);

  // A live holder is waited for, on the library clock, and no longer than 3 s.
  ASSERT_EQ(0, sem_wait(sem));
  uint32_t self = uint32_t(getpid());
  std::memcpy(view + 4, &self, 4);
  uint64_t before = m_clock->NowNs();
  int code = 0;
  try {
    table.is_locked("dma_lock.0.2");
  } catch (int c) {
    code = c;
  }
  EXPECT_EQ(2, code);
  EXPECT_GE(m_clock->NowNs() - before, 3000000000ull);
  std::memset(view + 4, 0, 4);
  sem_post(sem);
  sem_close(sem);
  EXPECT_TRUE(table.is_mylock("dma_lock.0.2"));
}

TEST_F(QPCIeLocksTest, AHeaderClaimingALargerTableWalksNoFurther) {
  plda_locks table(1);
  uint8_t* view = View();
  uint64_t huge = uint64_t(1) << 40;
  std::memcpy(view + 8, &huge, 8);
  // Every entry held by this process under other thread ids and keys: a
  // full table, so a walk that passed the mapping would read beyond it.
  int32_t pid = getpid();
  for (uint32_t i = 0; i < plda_locks::kMaxEntries; ++i) {
    uint8_t* e = view + 32 + 32 * i;
    int32_t tid = -int32_t(i) - 1;
    std::memcpy(e, &pid, 4);
    std::memcpy(e + 4, &tid, 4);
    std::memset(e + 16, 0x5A, 16);
  }
  EXPECT_FALSE(table.lock("dma_lock.0.1"));
  EXPECT_FALSE(table.is_locked("dma_lock.0.1"));
  std::memset(view + 32 + 32 * 100, 0, 32);
  EXPECT_TRUE(table.lock("dma_lock.0.1"));
  EXPECT_EQ(1, EntriesWithKey("dma_lock.0.1"));
}

} // namespace
