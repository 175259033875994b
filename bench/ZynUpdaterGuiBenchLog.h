// The console log the updater GUI's benchmarks read, and counts from the
// shell tools they are measured against.
#pragma once

#include <QString>

#include <cstdio>
#include <string>

namespace benchlog {

// The first number a shell command prints, or -1.
inline long long RunCount(const std::string& command) {
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr)
    return -1;
  long long n = -1;
  if (std::fscanf(p, "%lld", &n) != 1)
    n = -1;
  pclose(p);
  return n;
}

// Console-like lines of 40 to 120 bytes; one in 40 an error, one in 25 a
// warning, some with CR LF.
inline bool MakeLog(const QString& path, long long bytes) {
  FILE* f = std::fopen(path.toLocal8Bit().constData(), "wb");
  if (f == nullptr)
    return false;
  std::string line;
  unsigned seed = 12345;
  long long written = 0;
  for (long long i = 0; written < bytes; ++i) {
    seed = seed * 1103515245u + 12345u;
    line = (i % 40 == 7) ? "ERROR: " : (i % 25 == 3) ? "WARN : " : "INFO : ";
    line += "12:34:56.789 device 3 channel " + std::to_string(seed % 8) + " ";
    line.append(size_t(10 + (seed >> 8) % 70), char('a' + (seed >> 16) % 26));
    line += (i % 97 == 0) ? "\r\n" : "\n";
    written += static_cast<long long>(line.size());
    std::fwrite(line.data(), 1, line.size(), f);
  }
  return std::fclose(f) == 0;
}

} // namespace benchlog
