#include "FileParser.h"

#include <minizip/unzip.h>

#include <cstring>
#include <new>

namespace zynupdater {

namespace {

// minizip's I/O over bytes in memory, for archives that never were files.
struct MemoryFile {
  std::vector<uint8_t> bytes;
  uint64_t position = 0;
};

voidpf MemOpen(voidpf opaque, const void*, int) { return opaque; }
uLong MemRead(voidpf, voidpf stream, void* buf, uLong size) {
  auto* m = static_cast<MemoryFile*>(stream);
  const uint64_t left = m->position < m->bytes.size() ? m->bytes.size() - m->position : 0;
  const uLong n = left < size ? uLong(left) : size;
  if (n)
    std::memcpy(buf, m->bytes.data() + m->position, n);
  m->position += n;
  return n;
}
uLong MemWrite(voidpf, voidpf, const void*, uLong) { return 0; }
ZPOS64_T MemTell(voidpf, voidpf stream) { return static_cast<MemoryFile*>(stream)->position; }
long MemSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  auto* m = static_cast<MemoryFile*>(stream);
  uint64_t base = 0;
  if (origin == ZLIB_FILEFUNC_SEEK_CUR)
    base = m->position;
  else if (origin == ZLIB_FILEFUNC_SEEK_END)
    base = m->bytes.size();
  else if (origin != ZLIB_FILEFUNC_SEEK_SET)
    return -1;
  if (offset > m->bytes.size() || base > m->bytes.size() - offset)
    return -1;
  m->position = base + offset;
  return 0;
}
int MemClose(voidpf, voidpf) { return 0; }
int MemError(voidpf, voidpf) { return 0; }

constexpr uint32_t kReadChunk = 65536;

} // namespace

struct ZipParser::Archive {
  unzFile zip = nullptr;
  MemoryFile memory;
};

ZipParser::ZipParser() = default;

ZipParser::~ZipParser() { CloseArchive(); }

void ZipParser::CloseArchive() {
  if (m_archive && m_archive->zip)
    unzClose(m_archive->zip);
  m_archive.reset();
  m_selected.clear();
}

int ZipParser::Open(const std::string& path) {
  CloseArchive();
  m_archive.reset(new Archive);
  m_archive->zip = unzOpen64(path.c_str());
  if (!m_archive->zip) {
    m_archive.reset();
    std::printf("ERROR: Failed to open input file.\n");
    return 1;
  }
  return ParseMetadata();
}

int ZipParser::OpenMemory(const uint8_t* data, size_t size) {
  CloseArchive();
  m_archive.reset(new Archive);
  m_archive->memory.bytes.assign(data, data + size);
  zlib_filefunc64_def io;
  io.zopen64_file = MemOpen;
  io.zread_file = MemRead;
  io.zwrite_file = MemWrite;
  io.ztell64_file = MemTell;
  io.zseek64_file = MemSeek;
  io.zclose_file = MemClose;
  io.zerror_file = MemError;
  io.opaque = &m_archive->memory;
  m_archive->zip = unzOpen2_64("memory", &io);
  if (!m_archive->zip) {
    m_archive.reset();
    std::printf("ERROR: Failed to open input file.\n");
    return 1;
  }
  return ParseMetadata();
}

int ZipParser::ReadMember(const std::string& name, std::string* out) {
  if (!m_archive || unzLocateFile(m_archive->zip, name.c_str(), 1) != UNZ_OK)
    return 1;
  unz_file_info64 info;
  if (unzGetCurrentFileInfo64(m_archive->zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
    return 1;
  const uint64_t limit = name == "meta.cfg" ? kMaxMetadataSize : kMaxImageFileSize;
  if (info.uncompressed_size > limit)
    return 2;
  if (unzOpenCurrentFile(m_archive->zip) != UNZ_OK)
    return 1;
  // The buffer grows with what really comes out, so a declared size alone
  // never allocates; the read stops at the declared size.
  std::string bytes;
  int result = 0;
  try {
    while (bytes.size() < info.uncompressed_size) {
      const uint64_t left = info.uncompressed_size - bytes.size();
      const unsigned want = left < kReadChunk ? unsigned(left) : kReadChunk;
      const size_t at = bytes.size();
      bytes.resize(at + want);
      const int got = unzReadCurrentFile(m_archive->zip, &bytes[at], want);
      if (got <= 0) {
        result = 1;
        break;
      }
      bytes.resize(at + size_t(got));
    }
  } catch (const std::bad_alloc&) {
    result = 3;
  }
  char extra = 0;
  if (result == 0 && unzReadCurrentFile(m_archive->zip, &extra, 1) != 0)
    result = 1; // more (or broken) data than declared
  if (unzCloseCurrentFile(m_archive->zip) != UNZ_OK && result == 0)
    result = 1; // CRC mismatch
  if (result == 0)
    *out = std::move(bytes);
  return result;
}

int ZipParser::ParseMetadata() {
  if (!m_archive)
    return 1;
  if (unzLocateFile(m_archive->zip, "meta.cfg", 1) != UNZ_OK) {
    std::printf("ERROR: Unrecognized firmware bundle format. Missing required meta.cfg file\n");
    return 1;
  }
  std::string text;
  const int read = ReadMember("meta.cfg", &text);
  if (read == 2) {
    std::printf("ERROR: Unable to read firmware bundle metadata size.\n");
    return 1;
  }
  if (read == 3) {
    std::printf("ERROR: Unable to allocate temporary memory for firmware image metadata.\n");
    return 1;
  }
  if (read != 0) {
    std::printf("ERROR: Unrecognized firmware bundle format. No bytes to read.\n");
    return 1;
  }
  return ParseBundleMetadata(text, &m_meta);
}

namespace {
// What an erased or unset identity reads as: nothing, all 0xFF bytes, or
// the hexadecimal text of all ones.
bool IsErasedUuid(const std::string& uuid) {
  if (uuid.empty())
    return true;
  bool ff_bytes = true, f_text = true;
  for (char c : uuid) {
    ff_bytes = ff_bytes && static_cast<unsigned char>(c) == 0xFF;
    f_text = f_text && (c == 'F' || c == 'f' || c == '-');
  }
  return ff_bytes || f_text;
}
} // namespace

int ZipParser::SelectImage(const std::string& uuid) {
  if (IsErasedUuid(uuid))
    return 1;
  for (const BundleImageEntry& e : m_meta.images) {
    if (!e.key.empty() && e.key == uuid) {
      m_selected = e.key;
      return 0;
    }
  }
  return 1;
}

const BundleImageEntry* ZipParser::Selected() const {
  if (m_selected.empty())
    return nullptr;
  for (const BundleImageEntry& e : m_meta.images)
    if (e.key == m_selected)
      return &e;
  return nullptr;
}

int ZipParser::GetSelectedImage(BundleImageEntry* entry) {
  if (m_selected.empty()) {
    std::printf("ERROR: Firmware image not selected (Internal error).\n");
    return 1;
  }
  const BundleImageEntry* e = Selected();
  if (!e)
    return 1;
  if (entry)
    *entry = *e;
  return 0;
}

int ZipParser::Parse() {
  const BundleImageEntry* e = Selected();
  if (!e) {
    std::printf("ERROR: Firmware image not selected (Internal error).\n");
    return 1;
  }
  const BundleImageEntry entry = *e;
  std::string text;
  const int read = ReadMember(entry.file, &text);
  if (read == 3) {
    std::printf("ERROR: Unable to allocate temporary memory for firmware image.\n");
    return 1;
  }
  if (read != 0) {
    std::printf("ERROR: Failed to parse firmware image metadata.\n");
    return 1;
  }
  if (!entry.checksum.empty() && entry.checksum_type == "MD5") {
    const std::string md5 = Md5Text(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    if (Md5TextsEqual(md5, entry.checksum)) {
      std::printf("INFO: Image integrity check ... success.\n");
    } else {
      std::printf("\nWARNING: Firmware Image integrity check failed.\n         Image file may be corrupted.\n");
      if (!Confirm())
        return 1;
    }
  }
  SetText(std::move(text));
  return MCSParser::Parse();
}

void ZipParser::ShowBundle() {
  for (const BundleImageEntry& e : m_meta.images) {
    std::string status = "UNVERIFIED";
    if (!e.checksum.empty() && e.checksum_type == "MD5") {
      std::string text;
      if (ReadMember(e.file, &text) == 0)
        status = Md5TextsEqual(Md5Text(reinterpret_cast<const uint8_t*>(text.data()), text.size()), e.checksum)
                     ? ""
                     : "(MISMATCH)";
    }
    std::printf("\n\tName:                 %s\n", e.name.c_str());
    std::printf("\tInterface:            %s\n", e.interface.c_str());
    std::printf("\tRevision:             %s\n", e.revision.c_str());
    std::printf("\tDescription:          %s\n", e.description.c_str());
    std::printf("\tUUID:                 %s\n", e.key.c_str());
    if (!e.fw_part_number.empty())
      std::printf("\tFirmware part number: %s\n", e.fw_part_number.c_str());
    if (!e.checksum.empty())
      std::printf("\tMCS checksum (%s):   %s %s\n", e.checksum_type.c_str(), e.checksum.c_str(), status.c_str());
    if (!e.bit_checksum.empty())
      std::printf("\tBIT checksum (%s):   %s\n", e.bit_checksum_type.c_str(), e.bit_checksum.c_str());
  }
}

void ZipParser::PrintArchiveInfo() {
  std::printf("\n\tCreated date:    %s\n", m_meta.created.c_str());
  std::printf("\tArchive version: v%s\n", m_meta.version.c_str());
  ShowBundle();
}

} // namespace zynupdater
