// The lists of exported names the family tests hold the tables against:
// <dir>/exported_<family in lower case>_functions.txt, one name a line,
// '#' lines are comments.
#pragma once

#include <cctype>
#include <fstream>
#include <set>
#include <string>

namespace zyntest {

inline std::set<std::string> ListedNames(const std::string& dir, const std::string& family) {
  std::string lower = family;
  for (char& c : lower)
    c = char(std::tolower(static_cast<unsigned char>(c)));
  std::ifstream in(dir + "/exported_" + lower + "_functions.txt");
  std::set<std::string> names;
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#')
      names.insert(line);
  return names;
}

} // namespace zyntest
