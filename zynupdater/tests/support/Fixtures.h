// The files the python writers make, once per test program, in a folder of
// their own.
#pragma once

#include <string>

namespace zynupdater_test {

// The folder holding write_fixtures.py's files; written on first use.
const std::string& FixtureDir();
// The fixture's full path.
std::string Fixture(const std::string& name);

} // namespace zynupdater_test
