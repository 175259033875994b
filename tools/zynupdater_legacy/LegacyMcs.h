// The .mcs file of the flash letters: loaded once (checked whole), then
// streamed twice more, for the upload and for the verify, as the image lies
// in flash from address 0.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zynlegacy {

// Texts above this are not read into memory.
constexpr uint64_t kMaxMcsFileSize = 0x20000000;
// The furthest an image may reach when no flash bounds it (bitfile mode).
constexpr uint64_t kMaxBitfileExtent = 0x4000000;

enum class LoadResult { kLoaded = 0, kCannotOpen = 1, kParseFailed = 2 };

class McsFile {
public:
  // The first pass. A missing FPGA id is forgiven with force; a bad,
  // unknown, misplaced or out-of-bounds record never is, so nothing is
  // erased for a file the upload would stop in.
  LoadResult Load(const std::string& name, bool force, uint64_t limit = kMaxBitfileExtent);
  // The same over text in memory (the fuzz target's way in).
  LoadResult LoadText(std::string text, bool force, uint64_t limit = kMaxBitfileExtent);

  bool loaded = false;
  uint64_t file_id = 0;
  uint32_t image_size = 0; // the data bytes of all data records
  uint64_t extent = 0;     // one past the last data byte

  // The bytes in address order; sink returns false to stop. Gaps of two
  // bytes or more are filled with 0xFF in the upload pass; the verify pass
  // takes none. False with *line at a bad record (0 when the sink stopped).
  using Sink = std::function<bool(const uint8_t* bytes, size_t count)>;
  bool Upload(const Sink& sink, uint64_t limit, unsigned long* line) const { return Stream(sink, true, limit, line); }
  bool Verify(const Sink& sink, unsigned long* line) const { return Stream(sink, false, extent, line); }

  const std::string& Name() const { return m_name; }

private:
  bool Stream(const Sink& sink, bool fill_gaps, uint64_t limit, unsigned long* line) const;
  std::string m_name, m_text;
};

// The C source of a bitfile: the array and its header.
std::string BitfileSource(const std::string& file_name, const std::vector<uint8_t>& bytes);
std::string BitfileHeader(size_t length);

} // namespace zynlegacy
