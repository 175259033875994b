/*
 * Makes temporary folders for fixtures and locks on first use, each held by a function-local
 * static whose destructor removes it at normal program exit. ScopedHome points HOME elsewhere for
 * its own lifetime.
 */
#include "Fixtures.h"

#include <cstdlib>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace zynupdater_test {

namespace {
struct FixtureFolder {
  std::string dir;
  FixtureFolder() {
    // An array, not a pointer to a literal, because mkdtemp writes the chosen name over the X's.
    char tmpl[] = "/tmp/zynupdater-fixtures-XXXXXX";
    if (!mkdtemp(tmpl))
      throw std::runtime_error("no temporary folder");
    dir = tmpl;
    const std::string command = std::string(ZYNUPDATER_PYTHON) + " " + ZYNUPDATER_TEST_DATA +
                                "/write_fixtures.py " + dir;
    if (std::system(command.c_str()) != 0)
      throw std::runtime_error("write_fixtures.py failed");
  }
  ~FixtureFolder() { std::system(("rm -rf " + dir).c_str()); }
};
} // namespace

namespace {
struct LockFolder {
  std::string dir;
  LockFolder() {
    char tmpl[] = "/tmp/zynupdater-locks-XXXXXX";
    if (!mkdtemp(tmpl))
      throw std::runtime_error("no temporary folder");
    dir = tmpl;
  }
  ~LockFolder() { std::system(("rm -rf " + dir).c_str()); }
};
} // namespace

const std::string& TestLockFolder() {
  static LockFolder folder;
  return folder.dir;
}

const std::string& FixtureDir() {
  // If the constructor throws, the static stays unmade and the next call tries again.
  static FixtureFolder folder;
  return folder.dir;
}

std::string Fixture(const std::string& name) { return FixtureDir() + "/" + name; }

ScopedHome::ScopedHome(const std::string& dir) {
  const char* home = std::getenv("HOME");
  // Kept apart from the value, so an unset HOME is unset again and not left empty.
  m_had_home = home != nullptr;
  if (home)
    m_home = home;
  setenv("HOME", dir.c_str(), 1);
  ::mkdir((dir + "/.local").c_str(), 0755);
  ::mkdir((dir + "/.local/share").c_str(), 0755);
}

ScopedHome::~ScopedHome() {
  if (m_had_home)
    setenv("HOME", m_home.c_str(), 1);
  else
    unsetenv("HOME");
}

} // namespace zynupdater_test
