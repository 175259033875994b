// Who holds a board whose PCIe node another updater has open, as its lock
// file tells.
#include "BoardLock.h"
#include "TempDirFixture.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace {

class BoardLockTest : public zyntest::TempDirTest {};

// A pid no process has: a child that has ended and been waited for.
int EndedPid() {
  const pid_t child = fork();
  if (child == 0)
    _exit(0);
  int status = 0;
  waitpid(child, &status, 0);
  return int(child);
}

TEST_F(BoardLockTest, OnlyALiveOtherHolderOfTheNodeIsNamed) {
  const std::string node = "/dev/zyn_pcie_0";
  const std::string other = std::to_string(getppid()), own = std::to_string(getpid());
  const struct {
    const char* name;
    std::string content;
    const char* serial; // nullptr: no holder is named
  } rows[] = {
      {"a live updater of the node", other + "\n" + node + "\nKRV-P0001\n", "KRV-P0001"},
      {"another node", other + "\n/dev/zyn_pcie_1\nKRV-P0001\n", nullptr},
      {"a node's prefix", other + "\n/dev/zyn_pcie_\nKRV-P0001\n", nullptr},
      {"this process", own + "\n" + node + "\nKRV-P0001\n", nullptr},
      {"a holder that ended", std::to_string(EndedPid()) + "\n" + node + "\nKRV-P0001\n", nullptr},
      {"a pid alone", other + "\n", nullptr},
      {"a released lock", "", nullptr},
      {"a serial with a terminal's escapes", other + "\n" + node + "\n\x1b[2JKRV\x07-P1\n", "[2JKRV-P1"},
      {"no serial", other + "\n" + node + "\n", "unknown"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    WriteFile("zynupdater-KRV-P0001.lock", row.content);
    std::string serial;
    int pid = 0;
    const bool named = zynupdater::BoardLock::HolderOfNode(Dir(), node, &serial, &pid);
    EXPECT_EQ(named, row.serial != nullptr);
    if (named && row.serial) {
      EXPECT_EQ(serial, row.serial);
      EXPECT_EQ(pid, int(getppid()));
    }
  }
  EXPECT_FALSE(zynupdater::BoardLock::HolderOfNode(Dir(), "", nullptr, nullptr)) << "a board without a node";
}

// A lock taken with its node names it; released, the file names no one.
TEST_F(BoardLockTest, TheLockFileNamesItsNodeWhileHeld) {
  zynupdater::BoardLock lock;
  ASSERT_EQ(lock.Take(Dir(), "KRV-P0001", "/dev/zyn_pcie_3"), zynupdater::BoardLock::Result::kTaken);
  EXPECT_EQ(zyntest::ReadFile(lock.Path()), std::to_string(getpid()) + "\n/dev/zyn_pcie_3\nKRV-P0001\n");
  const std::string path = lock.Path();
  lock.Release();
  EXPECT_EQ(zyntest::ReadFile(path), "");
}

} // namespace
