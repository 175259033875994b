// The shared writer over links, permissions and owners.
#include "TempDirFixture.h"
#include "WholeFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class WholeFileTest : public zyntest::TempDirTest {
protected:
  bool Write(const std::string& path, const std::string& text, int* error = nullptr) {
    return zynupdater::WriteWholeFile(path, text.data(), text.size(), error);
  }
  static struct stat Lstat(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
  }
  // Nothing half-written is left in a folder.
  static void NoNewFilesIn(const std::string& folder) {
    for (const auto& entry : fs::directory_iterator(folder))
      EXPECT_NE(entry.path().extension(), ".new") << entry.path();
  }
};

// A link, absolute or relative to its own folder, a chain of them, or one
// to a file not there yet: the link stays and the file it leads to is
// written, with its mode.
TEST_F(WholeFileTest, WritesThroughSymbolicLinks) {
  fs::create_directories(PathOf("kept"));
  fs::create_directories(PathOf("links"));
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links; // link, what it holds
    std::string target;
    bool exists;
  } rows[] = {
      {"absolute", {{"links/a", PathOf("kept/a.hex")}}, "kept/a.hex", true},
      {"relative to the link", {{"links/b", "../kept/b.hex"}}, "kept/b.hex", true},
      {"chain", {{"links/c", "c2"}, {"links/c2", "../kept/c.hex"}}, "kept/c.hex", true},
      {"to nothing yet", {{"links/d", "../kept/d.hex"}}, "kept/d.hex", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.exists) {
      WriteFile(row.target, "older");
      ASSERT_EQ(::chmod(PathOf(row.target).c_str(), 0640), 0);
    }
    for (const auto& [link, to] : row.links)
      ASSERT_EQ(::symlink(to.c_str(), PathOf(link).c_str()), 0);
    // Through the folder the test runs in, as the tools name their files.
    ASSERT_TRUE(Write(row.links.front().first, "newer"));
    for (const auto& link : row.links)
      EXPECT_TRUE(S_ISLNK(Lstat(PathOf(link.first)).st_mode)) << link.first;
    EXPECT_EQ(zyntest::ReadFile(PathOf(row.target)), "newer");
    if (row.exists) {
      EXPECT_EQ(Lstat(PathOf(row.target)).st_mode & 07777, 0640u);
    }
  }
  NoNewFilesIn(PathOf("kept"));
  NoNewFilesIn(PathOf("links"));
}

// A loop of links is a failure that writes nothing.
TEST_F(WholeFileTest, ALoopOfLinksFails) {
  ASSERT_EQ(::symlink("loop2", PathOf("loop1").c_str()), 0);
  ASSERT_EQ(::symlink("loop1", PathOf("loop2").c_str()), 0);
  int error = 0;
  EXPECT_FALSE(Write(PathOf("loop1"), "x", &error));
  EXPECT_EQ(error, ELOOP);
  EXPECT_TRUE(S_ISLNK(Lstat(PathOf("loop1")).st_mode));
  NoNewFilesIn(Dir());
}

// As root, a replaced file keeps its owner and group; in a shared sticky
// folder a link another user planted is not followed onto the file.
TEST_F(WholeFileTest, AsRootOwnersStayAndPlantedLinksAreRefused) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs root to give files away";
  WriteFile("owned.hex", "older");
  ASSERT_EQ(::chown(PathOf("owned.hex").c_str(), 4321, 8765), 0);
  ASSERT_EQ(::chmod(PathOf("owned.hex").c_str(), 0600), 0);
  ASSERT_TRUE(Write(PathOf("owned.hex"), "newer"));
  const struct stat owned = Lstat(PathOf("owned.hex"));
  EXPECT_EQ(owned.st_uid, 4321u);
  EXPECT_EQ(owned.st_gid, 8765u);
  EXPECT_EQ(owned.st_mode & 07777, 0600u);
  EXPECT_EQ(zyntest::ReadFile(PathOf("owned.hex")), "newer");

  fs::create_directories(PathOf("shared"));
  ASSERT_EQ(::chown(PathOf("shared").c_str(), 1111, 1111), 0);
  ASSERT_EQ(::chmod(PathOf("shared").c_str(), 01777), 0);
  const struct {
    uid_t link_owner;
    bool followed;
  } rows[] = {{2222, false}, {1111, true}, {0, true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.link_owner);
    WriteFile("victim", "older");
    const std::string link = PathOf("shared/dump.hex");
    fs::remove(link);
    ASSERT_EQ(::symlink(PathOf("victim").c_str(), link.c_str()), 0);
    ASSERT_EQ(::lchown(link.c_str(), row.link_owner, row.link_owner), 0);
    int error = 0;
    EXPECT_EQ(Write(link, "newer", &error), row.followed);
    EXPECT_EQ(zyntest::ReadFile(PathOf("victim")), row.followed ? "newer" : "older");
    if (!row.followed) {
      EXPECT_EQ(error, EACCES);
    }
    EXPECT_TRUE(S_ISLNK(Lstat(link).st_mode));
  }
  NoNewFilesIn(PathOf("shared"));
}

} // namespace
