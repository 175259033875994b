#include "FileParser.h"
#include "HexRecord.h"

#include <sys/stat.h>

#include <cstring>
#include <new>

namespace zynupdater {

struct MCSParser::Record : HexRecord {};

int MCSParser::Open(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    std::printf("ERROR: Failed to open input file: %s.\n", path.c_str());
    return 1;
  }
  struct stat st;
  if (fstat(fileno(f), &st) != 0 || st.st_size < 0) {
    std::fclose(f);
    std::printf("ERROR: Failed to determine the file size.\n");
    return 1;
  }
  if (st.st_size == 0) {
    std::fclose(f);
    std::printf("ERROR: Empty file.\n");
    return 1;
  }
  if (uint64_t(st.st_size) > kMaxImageFileSize) {
    std::fclose(f);
    std::printf("ERROR: The file is larger than %llu bytes.\n", static_cast<unsigned long long>(kMaxImageFileSize));
    return 1;
  }
  std::string text;
  try {
    text.resize(size_t(st.st_size));
  } catch (const std::bad_alloc&) {
    std::fclose(f);
    std::printf("ERROR: Failed to read input file.\n");
    return 1;
  }
  const size_t got = std::fread(&text[0], 1, text.size(), f);
  std::fclose(f);
  if (got != text.size()) {
    std::printf("ERROR: Failed to read input file.\n");
    return 1;
  }
  SetText(std::move(text));
  return 0;
}

void MCSParser::SetText(std::string text) {
  m_text = std::move(text);
  Clear();
}

int MCSParser::Clear() {
  m_position = 0;
  m_line = 0;
  m_base = 0;
  m_stream = 0;
  m_expected = 0;
  m_pending_address = 0;
  m_pending_count = 0;
  m_pending_used = 0;
  m_at_end = false;
  return 0;
}

int MCSParser::Parse() {
  std::printf("%s", ParsingLine());
  const int result = Validate();
  std::printf(result == 0 ? "success.\n" : "failed.\n");
  return result;
}

int MCSParser::Validate() {
  size_t pos = 0;
  unsigned long line = 0;
  uint64_t base = 0, expected = 0, bytes = 0;
  FpgaIdSearch search;
  HexRecord r;
  for (;;) {
    const RecordStatus status = ReadHexRecord(m_text, &pos, &r);
    ++line;
    if (status == kRecordNone)
      return 1;
    if (status == kRecordChecksum) {
      std::printf("\nERROR: Checksum error in MCS file at line %lu.\n", line);
      return 1;
    }
    if (status == kRecordInvalid) {
      std::printf("\nERROR: Invalid record in MCS file at line %lu.\n", line);
      return 1;
    }
    if (r.type == 0) {
      // Full linear addresses: a record below the end of the previous one
      // would make the stream go backwards.
      const uint64_t address = base + r.address;
      if (address < expected) {
        std::printf("\nERROR: Error in input file at line %lu!\n", line);
        return 1;
      }
      if (address + r.count > kMaxImageExtent) {
        std::printf("\nERROR: Data beyond the largest image (%llu bytes) in MCS file at line %lu.\n",
                    static_cast<unsigned long long>(kMaxImageExtent), line);
        return 1;
      }
      if (r.count)
        expected = address + r.count;
      bytes += r.count;
      search.Feed(r.data, r.count);
    } else if (r.type == 1) {
      m_data_length = expected;
      m_data_bytes = bytes;
      m_fpga_id = search.Id();
      return 0;
    } else if (!BaseOf(r, &base)) {
      if (r.type == 2 || r.type == 4)
        std::printf("\nERROR: Invalid record in MCS file at line %lu.\n", line);
      else if (r.type == 3 || r.type == 5)
        std::printf("\nERROR: Start address record (type %02X) in MCS file at line %lu: a flash image has no start "
                    "address.\n",
                    unsigned(r.type), line);
      else
        std::printf("\nERROR: Unknown record type %02X in MCS file at line %lu.\n", unsigned(r.type), line);
      return 1;
    }
  }
}

int MCSParser::NextData() {
  Record r;
  for (;;) {
    const RecordStatus status = ReadHexRecord(m_text, &m_position, &r);
    ++m_line;
    if (status != kRecordOk) {
      std::printf("\nERROR: Error in input file at line %lu!\n", m_line);
      return -1;
    }
    if (r.type == 1)
      return 1;
    if (r.type == 0) {
      const uint64_t address = m_base + r.address;
      if (address < m_expected || address + r.count > kMaxImageExtent) {
        std::printf("\nERROR: Error in input file at line %lu!\n", m_line);
        return -1;
      }
      if (r.count == 0)
        continue;
      m_expected = address + r.count;
      std::memcpy(m_pending, r.data, r.count);
      m_pending_address = address;
      m_pending_count = r.count;
      m_pending_used = 0;
      return 0;
    }
    if (!BaseOf(r, &m_base)) {
      std::printf("\nERROR: Error in input file at line %lu!\n", m_line);
      return -1;
    }
  }
}

int MCSParser::ParseRecord(const uint8_t** data, uint32_t* length, int* done) {
  uint32_t n = 0;
  for (;;) {
    while (n < m_block_size && m_pending_used < m_pending_count) {
      const uint64_t at = m_pending_address + m_pending_used;
      if (m_stream < at) {
        const uint64_t fill = std::min<uint64_t>(at - m_stream, m_block_size - n);
        std::memset(m_chunk + n, 0xFF, size_t(fill));
        n += uint32_t(fill);
        m_stream += fill;
      } else {
        const uint32_t take = std::min(m_pending_count - m_pending_used, m_block_size - n);
        std::memcpy(m_chunk + n, m_pending + m_pending_used, take);
        n += take;
        m_pending_used += take;
        m_stream += take;
      }
    }
    // Read ahead when the pending bytes are used up, so the chunk that ends
    // the image is the one that says so.
    if (m_pending_used < m_pending_count || m_at_end)
      break;
    const int next = NextData();
    if (next < 0)
      return 1;
    if (next == 1)
      m_at_end = true;
  }
  *data = m_chunk;
  *length = n;
  *done = m_at_end && m_pending_used >= m_pending_count;
  return 0;
}

} // namespace zynupdater
