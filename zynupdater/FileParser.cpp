#include "FileParser.h"

#include <nettle/md5.h>

#include <cctype>
#include <cstring>
#include <new>

namespace zynupdater {

std::string Md5Text(const uint8_t* data, size_t size) {
  md5_ctx ctx;
  md5_init(&ctx);
  // nettle takes a size_t, but feed it in chunks so no length narrows anywhere.
  while (size > 0) {
    const size_t chunk = size > 0x40000000 ? 0x40000000 : size;
    md5_update(&ctx, chunk, data);
    data += chunk;
    size -= chunk;
  }
  uint8_t digest[MD5_DIGEST_SIZE];
  md5_digest(&ctx, sizeof digest, digest);
  static const char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (uint8_t b : digest) {
    text += kHex[b >> 4];
    text += kHex[b & 15];
  }
  return text;
}

bool Md5TextsEqual(const std::string& a, const std::string& b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

int FileParser::SelectImage(const std::string&) { return 1; }
int FileParser::GetSelectedImage(BundleImageEntry*) { return 1; }

int FileParser::ReadData(std::string* md5) {
  SetBlockSize(1024);
  if (Clear() != 0)
    return 1;
  std::vector<uint8_t> bytes;
  try {
    int done = 0;
    while (!done) {
      const uint8_t* data = nullptr;
      uint32_t length = 0;
      if (ParseRecord(&data, &length, &done) != 0)
        return 1;
      if (bytes.size() + length > kMaxImageExtent)
        return 1;
      bytes.insert(bytes.end(), data, data + length);
    }
  } catch (const std::bad_alloc&) {
    return 1;
  }
  if (md5)
    *md5 = Md5Text(bytes.data(), bytes.size());
  return 0;
}

// ---- bitstreams ----------------------------------------------------------

BitParser::~BitParser() {
  if (m_file)
    std::fclose(m_file);
}

int BitParser::Open(const std::string& path) {
  if (m_file)
    std::fclose(m_file);
  m_file = std::fopen(path.c_str(), "rb");
  if (!m_file) {
    std::printf("ERROR: Failed to open input file.\n");
    return 1;
  }
  return Clear();
}

int BitParser::Clear() {
  if (!m_file)
    return 1;
  if (std::fseek(m_file, 0, SEEK_END) != 0)
    return 1;
  const long size = std::ftell(m_file);
  if (size < 0 || std::fseek(m_file, 0, SEEK_SET) != 0)
    return 1;
  m_size = uint64_t(size);
  m_position = 0;
  return 0;
}

int BitParser::ParseRecord(const uint8_t** data, uint32_t* length, int* done) {
  if (!m_file)
    return 1;
  const uint64_t left = m_size - m_position;
  const size_t want = left < m_block_size ? size_t(left) : m_block_size;
  const size_t got = want ? std::fread(m_buffer, 1, want, m_file) : 0;
  // A file that shrank under us would otherwise never reach its measured end.
  if (want != 0 && got == 0) {
    std::printf("ERROR: Failed to read input file.\n");
    return 1;
  }
  m_position += got;
  *data = m_buffer;
  *length = uint32_t(got);
  *done = m_position >= m_size;
  return 0;
}

int BitParser::Parse() {
  std::printf("INFO: Parsing .bit file ... ");
  if (Clear() != 0 || m_size == 0 || m_size > kMaxImageExtent) {
    std::printf("failed.\n");
    if (m_file && m_size == 0)
      std::printf("ERROR: Empty file.\n");
    else if (m_file && m_size > kMaxImageExtent)
      std::printf("ERROR: The file is larger than the largest flash image (%llu B).\n",
                  static_cast<unsigned long long>(kMaxImageExtent));
    return 1;
  }
  m_data_length = m_size;
  m_data_bytes = m_size;
  std::printf("success.\n");
  return 0;
}

// ---- choice by name ------------------------------------------------------

namespace {
bool EndsWith(const std::string& s, const char* suffix) {
  const size_t n = std::strlen(suffix);
  return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}
} // namespace

int CreateFileParser(const std::string& path, std::unique_ptr<FileParser>* out) {
  std::unique_ptr<FileParser> parser;
  if (EndsWith(path, ".mcs"))
    parser.reset(new MCSParser);
  else if (EndsWith(path, ".bit"))
    parser.reset(new BitParser);
  else if (EndsWith(path, ".zip") || EndsWith(path, ".krv") || EndsWith(path, ".mmcs"))
    parser.reset(new ZipParser);
  else {
    std::printf("ERROR: Unknown file format. (%s)\n", path.c_str());
    return 1;
  }
  const int result = parser->Open(path);
  *out = std::move(parser);
  return result;
}

} // namespace zynupdater
