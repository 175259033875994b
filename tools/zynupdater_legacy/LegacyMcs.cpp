/*
 * Reads an MCS text into memory, checks every record up to the end record, then replays the same
 * text to a sink as one run of bytes from address 0. Load hands the file's text to LoadText, which
 * keeps it in m_text and sets the extent that the verify pass later takes as its limit. Stream
 * parses that text afresh on each call, so a load must come first. The two bitfile functions only
 * build C text and share no state with the class.
 */
#include "LegacyMcs.h"

#include "HexRecord.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <new>

namespace zynlegacy {

using zynupdater::HexRecord;

namespace {

// Where a data record may start when the stream stands at position: at
// it, or two bytes or more beyond it (a single byte cannot be a gap of a
// well-formed file). Records behind the position are inconsistent.
bool Placed(uint64_t position, uint64_t address, bool fill_gaps) {
  if (address == position)
    return true;
  // With position 0x100, addresses 0x100 and 0x102 pass, while 0x101 and 0xFF do not. Without
  // fill_gaps only 0x100 does.
  return fill_gaps && address >= position + 2;
}

std::string Unquoted(const std::string& s) {
  const size_t begin = s.find_first_not_of('"');
  if (begin == std::string::npos)
    return {};
  return s.substr(begin, s.find_last_not_of('"') - begin + 1);
}

} // namespace

LoadResult McsFile::Load(const std::string& name, bool force, uint64_t limit) {
  loaded = false;
  file_id = 0;
  m_text.clear();
  m_name = Unquoted(name);
  std::FILE* f = std::fopen(m_name.c_str(), "rb");
  if (!f)
    return LoadResult::kCannotOpen;
  struct stat st;
  std::string text;
  // The size is checked before the resize, so an oversized file costs no memory, and only a
  // regular file has a size to rely on here.
  bool ok = fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_size) <= kMaxMcsFileSize;
  if (ok) {
    try {
      text.resize(size_t(st.st_size));
    } catch (const std::bad_alloc&) {
      ok = false;
    }
  }
  // A short read counts as a failure, so a partly read text never reaches the parser.
  ok = ok && std::fread(&text[0], 1, text.size(), f) == text.size();
  std::fclose(f);
  if (!ok)
    return LoadResult::kCannotOpen;
  return LoadText(std::move(text), force, limit);
}

LoadResult McsFile::LoadText(std::string text, bool force, uint64_t limit) {
  m_text = std::move(text);
  loaded = false;
  file_id = 0;
  image_size = 0;
  extent = 0;
  size_t pos = 0;
  uint64_t base = 0, position = 0, bytes = 0;
  zynupdater::FpgaIdSearch search;
  HexRecord r;
  bool ended = false;
  while (!ended) {
    if (zynupdater::ReadHexRecord(m_text, &pos, &r) != zynupdater::kRecordOk)
      break;
    // Only the end record makes a load succeed; a text that runs out before it fails like a bad
    // record.
    if (r.type == 1) {
      ended = true;
    } else if (r.type == 4) {
      if (!zynupdater::BaseOf(r, &base))
        break;
    } else if (r.type == 0) {
      const uint64_t address = base + r.address;
      // Empty data records are skipped before the placement check, so their address cannot fail
      // the load.
      if (r.count == 0)
        continue;
      if (!Placed(position, address, true) || address + r.count > limit)
        break;
      position = address + r.count;
      bytes += r.count;
      search.Feed(r.data, r.count);
    } else {
      break;
    }
  }
  if (!ended) {
    std::printf("\nERROR: MCS Parse Failed\n");
    return LoadResult::kParseFailed;
  }
  image_size = uint32_t(bytes); // bounded by the limit
  // Gaps count here but not in image_size: 16 bytes at 0 and 16 at 0x20 give an image_size of 32
  // and an extent of 48.
  extent = position;
  file_id = search.Id();
  loaded = search.Found() || force;
  return loaded ? LoadResult::kLoaded : LoadResult::kParseFailed;
}

bool McsFile::Stream(const Sink& sink, bool fill_gaps, uint64_t limit, unsigned long* line) const {
  static const std::array<uint8_t, 256> kFill = [] {
    std::array<uint8_t, 256> a;
    a.fill(0xFF);
    return a;
  }();
  size_t pos = 0;
  uint64_t base = 0, position = 0;
  HexRecord r;
  *line = 0;
  for (;;) {
    // Counted before the read, so a failure leaves the 1-based number of the record that caused
    // it.
    ++*line;
    if (zynupdater::ReadHexRecord(m_text, &pos, &r) != zynupdater::kRecordOk)
      return false;
    if (r.type == 1)
      return true;
    if (r.type == 4) {
      if (!zynupdater::BaseOf(r, &base))
        return false;
      continue;
    }
    if (r.type != 0)
      return false;
    if (r.count == 0)
      continue;
    const uint64_t address = base + r.address;
    if (!Placed(position, address, fill_gaps) || address + r.count > limit)
      return false;
    while (position < address) {
      // A gap goes out in pieces of at most 256 bytes: 600 bytes become 256, 256 and 88.
      const size_t n = size_t(std::min<uint64_t>(kFill.size(), address - position));
      if (!sink(kFill.data(), n)) {
        *line = 0;
        return false;
      }
      position += n;
    }
    if (!sink(r.data, r.count)) {
      *line = 0;
      return false;
    }
    position += r.count;
  }
}

std::string BitfileSource(const std::string& file_name, const std::vector<uint8_t>& bytes) {
  // A name holding the comment's end would end the comment early.
  std::string name;
  for (size_t i = 0; i < file_name.size(); ++i) {
    name += file_name[i];
    if (file_name[i] == '*' && i + 1 < file_name.size() && file_name[i + 1] == '/')
      name += '\\';
  }
  std::string out = "/* Contents from file: [" + name + "] */\n\n\nchar bitfile_array[] = {";
  char cell[16];
  for (size_t i = 0; i < bytes.size(); ++i) {
    const bool last = i + 1 == bytes.size();
    // Bytes are printed as signed values to suit the char array: 0xFF becomes -1 and 0x80 becomes
    // -128.
    std::snprintf(cell, sizeof cell, last ? "%4d" : "%4d,", int(int8_t(bytes[i])));
    out += cell;
    if (!last && i % 24 == 0)
      out += '\n';
  }
  out += "};\n\n";
  return out;
}

std::string BitfileHeader(size_t length) {
  char define[80];
  std::snprintf(define, sizeof define, "#define CONFIG_LENGTH_BITFILE_ARRAY %13ld\n\n", long(length));
  return std::string("#ifndef BITFILE_H\n#define BITFILE_H\n\n") + define + "extern char bitfile_array[];\n\n#endif\n";
}

} // namespace zynlegacy
