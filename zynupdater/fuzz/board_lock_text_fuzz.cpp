// A board lock file's text, as anyone who can write the lock folder left
// it: the reader either refuses it or names the node it was asked for, and
// what it would print of the serial is a serial's characters alone.
//
// Input: a byte giving the node's length, the node, then the file's text.
#include "common/BoardLock.h"

#include <algorithm>
#include <cstdlib>
#include <string>

using namespace zynupdater;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  const size_t length = std::min<size_t>(data[0], size - 1);
  const std::string node(reinterpret_cast<const char*>(data + 1), length);
  const std::string text(reinterpret_cast<const char*>(data + 1 + length), size - 1 - length);
  long pid = -7;
  std::string serial = "left";
  if (!BoardLock::ReadLockText(text, node, &pid, &serial))
    return 0;
  const size_t first = text.find('\n');
  if (node.empty() || first == std::string::npos || text.compare(first + 1, node.size(), node) != 0 ||
      text.size() <= first + 1 + node.size() || text[first + 1 + node.size()] != '\n')
    std::abort(); // taken for another node
  if (serial.empty() || serial.size() > 32)
    std::abort();
  for (const char c : serial)
    if (c <= 0x20 || c >= 0x7F)
      std::abort();
  return 0;
}
