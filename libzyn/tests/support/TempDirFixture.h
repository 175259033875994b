// Runs each test in a fresh temporary working directory, so marker files
// and trace files of one test never meet another's.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zyntest {

class TempDirTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  const std::string& Dir() const { return m_dir; }
  std::string PathOf(const std::string& name) const { return m_dir + "/" + name; }
  void WriteFile(const std::string& name, const std::string& content) const;
  bool Exists(const std::string& name) const;

private:
  std::string m_dir;
  std::string m_previous_cwd;
};

// Whole content of a file; empty when it cannot be read.
std::string ReadFile(const std::string& path);
// The same into *text; false when the file cannot be opened.
bool ReadFile(const std::string& path, std::string* text);

// The files a glob pattern matches, one after another, in the glob's order.
std::string ReadFiles(const std::string& pattern);

// The lines of a file without their line ends.
std::vector<std::string> ReadLines(const std::string& path);

// A trace file as written by the library, read line by line. Lines that the
// test has already looked at are consumed by Take/Skip, so a test asserts
// the exact sequence of what was logged since its last look.
class TraceCapture {
public:
  explicit TraceCapture(std::string path) : m_path(std::move(path)) {}

  // Lines appended since the last call.
  std::vector<std::string> NewLines();
  // All lines of the file.
  std::vector<std::string> AllLines() const { return ReadLines(m_path); }
  // True when some line since the last call contains text.
  bool Contains(const std::string& text);
  const std::string& Path() const { return m_path; }

private:
  std::string m_path;
  size_t m_consumed = 0;
};

// Removes the "[YYYY-MM-DDThh:mm:ss.mmmZ] " stamp and "<TID:0x..> " tag from
// the front of a trace line, so lines compare independently of time.
std::string StripStamp(const std::string& line);

} // namespace zyntest
