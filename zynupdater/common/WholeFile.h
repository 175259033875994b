// A file the updater tools write over an older one (a dump, the device
// list) takes its place only once whole: a full disk, a file-size limit or
// a failed close leaves the older file byte for byte.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zynupdater {

// The file-size limit ends a program with SIGXFSZ by default; ignored while
// one of these lives, a write past it fails with EFBIG instead.
class FileSizeSignalIgnored {
public:
  FileSizeSignalIgnored();
  ~FileSizeSignalIgnored();
  FileSizeSignalIgnored(const FileSizeSignalIgnored&) = delete;
  FileSizeSignalIgnored& operator=(const FileSizeSignalIgnored&) = delete;

private:
  struct sigaction m_previous {};
};

// Writes bytes to a new file in path's folder and renames it over path once
// written, flushed and closed; the new file takes the permissions of the
// one it replaces and, as root, its owner and group. A path that is a
// symbolic link stays one: the file it leads to is replaced. False on any failure, with the older file at
// path untouched and the new one removed; error, when given, gets the errno
// of the step that failed.
bool WriteWholeFile(const std::string& path, const void* data, size_t size, int* error = nullptr);
bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes, int* error = nullptr);

// The same in two steps, for several files that take their places only
// once all of them are written: Prepare writes the new file beside its
// target (by the rules above), Commit renames it over the target. A pending
// file not committed is removed.
class PendingFile {
public:
  PendingFile() = default;
  ~PendingFile() { Discard(); }
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  PendingFile(PendingFile&& other) noexcept
      : m_target(std::move(other.m_target)), m_temp(std::move(other.m_temp)), m_opened(other.m_opened) {
    other.m_temp.clear();
  }

  bool Prepare(const std::string& path, const void* data, size_t size, int* error = nullptr);
  bool Commit(int* error = nullptr);
  void Discard();
  // After a failed Prepare: whether the new file could be made at all.
  bool Opened() const { return m_opened; }

private:
  std::string m_target, m_temp;
  bool m_opened = false;
};

} // namespace zynupdater
