// The files the python writers make, once per test program, in a folder of
// their own.
#pragma once

#include <string>

namespace zynupdater_test {

// The folder holding write_fixtures.py's files; written on first use.
const std::string& FixtureDir();
// The fixture's full path.
std::string Fixture(const std::string& name);

// A folder of this test program's own for the board locks of the runs it
// makes in its process, so no other program's lock meets them.
const std::string& TestLockFolder();

// HOME is dir, with .local/share in it, while this lives; then as it was.
class ScopedHome {
public:
  explicit ScopedHome(const std::string& dir);
  ~ScopedHome();
  ScopedHome(const ScopedHome&) = delete;
  ScopedHome& operator=(const ScopedHome&) = delete;

private:
  bool m_had_home = false;
  std::string m_home;
};

} // namespace zynupdater_test
