#include "Fixtures.h"

#include <cstdlib>
#include <stdexcept>
#include <unistd.h>

namespace zynupdater_test {

namespace {
struct FixtureFolder {
  std::string dir;
  FixtureFolder() {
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

const std::string& FixtureDir() {
  static FixtureFolder folder;
  return folder.dir;
}

std::string Fixture(const std::string& name) { return FixtureDir() + "/" + name; }

} // namespace zynupdater_test
