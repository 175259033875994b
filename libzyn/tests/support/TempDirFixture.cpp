/*
 * Gives a test a directory of its own and reads back the files written there. SetUp creates and
 * enters the directory; TearDown goes back to the old one and removes the tree. The readers of
 * text build on ReadFile with an output argument, so an unreadable file simply gives no text or
 * lines. TraceCapture reads its file afresh at each look and keeps a count of consumed lines,
 * which NewLines and Contains share.
 */
#include "TempDirFixture.h"

#include <fstream>
#include <regex>
#include <sstream>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <ftw.h>
#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zyntest {

namespace {
// remove() takes files and empty directories alike, so the walk has to hand over a directory's
// entries before the directory.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }
} // namespace

void TempDirTest::SetUp() {
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof cwd))
    m_previous_cwd = cwd;
  const char* base = getenv("TMPDIR");
  std::string templ = std::string(base && *base ? base : "/tmp") + "/zyntest.XXXXXX";
  std::vector<char> buf(templ.begin(), templ.end());
  // mkdtemp writes the final name over the X's, so it needs a writable, terminated copy.
  buf.push_back('\0');
  ASSERT_NE(mkdtemp(buf.data()), nullptr);
  m_dir = buf.data();
  ASSERT_EQ(chdir(m_dir.c_str()), 0);
}

void TempDirTest::TearDown() {
  if (!m_previous_cwd.empty())
    (void)!chdir(m_previous_cwd.c_str());
  // FTW_DEPTH visits contents before their directory; FTW_PHYS does not follow symbolic links, so
  // what they point to outside the tree stays.
  if (!m_dir.empty() && !getenv("ZYNTEST_KEEP_DIRS"))
    nftw(m_dir.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

void TempDirTest::WriteFile(const std::string& name, const std::string& content) const {
  std::ofstream out(PathOf(name), std::ios::binary);
  out << content;
}

bool TempDirTest::Exists(const std::string& name) const {
  struct stat st;
  return stat(PathOf(name).c_str(), &st) == 0;
}

// Read straight into the text: a stream's copies of files of 16 MiB took
// seconds a test under the race detector, which checks every byte copied.
std::string ReadFile(const std::string& path) {
  std::string text;
  ReadFile(path, &text);
  return text;
}

bool ReadFile(const std::string& path, std::string* out) {
  std::string& text = *out;
  text.clear();
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  struct stat st {};
  // One byte more than the size, so a file read whole ends on a read of
  // nothing; a file that grows, or /proc's of size 0, is read on.
  text.resize(fstat(fd, &st) == 0 && st.st_size > 0 ? size_t(st.st_size) + 1 : 4096);
  size_t used = 0;
  for (;;) {
    if (used == text.size())
      text.resize(2 * text.size());
    const ssize_t n = read(fd, &text[used], text.size() - used);
    if (n < 0 && errno == EINTR)
      continue;
    // A read error ends the loop like the end of the file: the caller gets true and the bytes read
    // so far.
    if (n <= 0)
      break;
    used += size_t(n);
  }
  close(fd);
  text.resize(used);
  return true;
}

std::string ReadFiles(const std::string& pattern) {
  glob_t g{};
  std::string text;
  if (glob(pattern.c_str(), 0, nullptr, &g) == 0)
    for (size_t i = 0; i < g.gl_pathc; ++i)
      text += ReadFile(g.gl_pathv[i]);
  globfree(&g);
  return text;
}

std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::istringstream in(ReadFile(path));
  std::string line;
  while (std::getline(in, line))
    lines.push_back(line);
  return lines;
}

std::vector<std::string> TraceCapture::NewLines() {
  std::vector<std::string> all = ReadLines(m_path);
  std::vector<std::string> fresh;
  for (size_t i = m_consumed; i < all.size(); ++i)
    fresh.push_back(all[i]);
  m_consumed = all.size();
  return fresh;
}

// Consumes all new lines, also those after the match, so a second call sees only what was logged
// in between.
bool TraceCapture::Contains(const std::string& text) {
  for (const std::string& l : NewLines())
    if (l.find(text) != std::string::npos)
      return true;
  return false;
}

std::string StripStamp(const std::string& line) {
  static const std::regex stamp(R"(^\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z\] )");
  static const std::regex tid(R"(<TID:0x[0-9A-F]+> )");
  std::string s = std::regex_replace(line, stamp, "");
  return std::regex_replace(s, tid, "");
}

} // namespace zyntest
