// The firmware file readers of the updater: raw bitstreams (.bit), Intel
// HEX (.mcs) and bundles (.zip, .krv, .mmcs: a zip with meta.cfg and Intel
// HEX images). A reader is opened, checked whole by Parse before anything
// touches flash, then streamed chunk by chunk (ParseRecord) as the image
// lies in flash from address 0.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zynupdater {

// Outside sizes are bounded before they allocate: the largest image a
// stream may span, the largest file text held in memory, the largest meta.cfg.
constexpr uint64_t kMaxImageExtent = 0x10000000;    // 256 MiB
constexpr uint64_t kMaxImageFileSize = 0x40000000;  // 1 GiB of text
constexpr uint64_t kMaxMetadataSize = 0x100000;     // 1 MiB
constexpr uint32_t kMaxBlockSize = 1024;

// The yes/no question; no answer means no.
using ConfirmFn = std::function<bool()>;

// One image section of meta.cfg.
struct BundleImageEntry {
  std::string key, file, pcb, fw_part_number, name, interface, checksum, checksum_type, bit_checksum,
      bit_checksum_type, revision, description;
  bool has_file = false;
};

// meta.cfg as read: version, creation text and the image sections.
struct BundleMetadata {
  std::string version;
  std::string created;
  std::vector<BundleImageEntry> images;
};

// Reads meta.cfg text; prints the reason and returns 1 on a format error.
int ParseBundleMetadata(const std::string& text, BundleMetadata* out);

// The MD5 digest of bytes as 32 upper-case hexadecimal digits.
std::string Md5Text(const uint8_t* data, size_t size);
bool Md5TextsEqual(const std::string& a, const std::string& b);

class FileParser {
public:
  virtual ~FileParser() = default;

  virtual int Open(const std::string& path) = 0;
  virtual int Clear() = 0;
  // The next chunk of at most BlockSize() bytes; *data stays valid until the
  // next call; *done is set with the last chunk.
  virtual int ParseRecord(const uint8_t** data, uint32_t* length, int* done) = 0;
  virtual int Parse() = 0;
  virtual int ParseMetadata() { return 1; }
  virtual bool IsBundle() const { return false; }
  virtual bool IsBitFile() const { return false; }
  virtual int SelectImage(const std::string& uuid);
  virtual void ShowBundle() {}
  virtual void PrintArchiveInfo() {}
  // The MD5 text of the whole data stream.
  virtual int ReadData(std::string* md5);
  virtual int GetSelectedImage(BundleImageEntry* entry);

  // Bytes from address 0 to the last data byte (the file size of a
  // bitstream): what erase ranges, area checks and progress count.
  uint64_t DataLength() const { return m_data_length; }
  // The data bytes the records hold (holes not counted).
  uint64_t DataBytes() const { return m_data_bytes; }
  uint32_t FpgaId() const { return m_fpga_id; }
  uint32_t BlockSize() const { return m_block_size; }
  // Clamped to the reader's buffers.
  void SetBlockSize(uint32_t size) { m_block_size = size == 0 || size > kMaxBlockSize ? kMaxBlockSize : size; }
  void SetConfirm(ConfirmFn confirm) { m_confirm = std::move(confirm); }

protected:
  bool Confirm() { return m_confirm ? m_confirm() : false; }

  uint32_t m_block_size = kMaxBlockSize;
  uint64_t m_data_length = 0;
  uint64_t m_data_bytes = 0;
  uint32_t m_fpga_id = 0;
  ConfirmFn m_confirm;
};

class BitParser : public FileParser {
public:
  ~BitParser() override;
  int Open(const std::string& path) override;
  int Clear() override;
  int ParseRecord(const uint8_t** data, uint32_t* length, int* done) override;
  int Parse() override;
  bool IsBitFile() const override { return true; }

private:
  std::FILE* m_file = nullptr;
  uint64_t m_size = 0;
  uint64_t m_position = 0;
  uint8_t m_buffer[2048];
};

class MCSParser : public FileParser {
public:
  int Open(const std::string& path) override;
  int Clear() override;
  int ParseRecord(const uint8_t** data, uint32_t* length, int* done) override;
  int Parse() override;
  int ParseMetadata() override { return 1; }

  // The text the records are read from (a file's or an archive member's).
  void SetText(std::string text);

protected:
  virtual const char* ParsingLine() const { return "INFO: Parsing .mcs file ... "; }
  int Validate();

  std::string m_text;

private:
  struct Record;
  // Reads the next data record into the pending bytes; 1 when the end of
  // file record was reached, -1 on an invalid record.
  int NextData();

  uint8_t m_chunk[kMaxBlockSize];
  size_t m_position = 0;
  unsigned long m_line = 0;
  uint64_t m_base = 0;
  uint64_t m_stream = 0;   // address of the next byte delivered
  uint64_t m_expected = 0; // end of the previous data record
  uint8_t m_pending[255];
  uint64_t m_pending_address = 0;
  unsigned m_pending_count = 0;
  unsigned m_pending_used = 0;
  bool m_at_end = false;
};

class ZipParser : public MCSParser {
public:
  ZipParser();
  ~ZipParser() override;
  int Open(const std::string& path) override;
  // The same over an archive held in memory (the bytes are copied).
  int OpenMemory(const uint8_t* data, size_t size);
  int Parse() override;
  int ParseMetadata() override;
  bool IsBundle() const override { return true; }
  int SelectImage(const std::string& uuid) override;
  void ShowBundle() override;
  void PrintArchiveInfo() override;
  int GetSelectedImage(BundleImageEntry* entry) override;

  const BundleMetadata& Metadata() const { return m_meta; }

protected:
  const char* ParsingLine() const override { return "INFO: Parsing mmcs file ... "; }

private:
  struct Archive;
  void CloseArchive();
  // The member's bytes; 1 missing or unreadable, 2 too large or no memory.
  int ReadMember(const std::string& name, std::string* out);
  const BundleImageEntry* Selected() const;

  std::unique_ptr<Archive> m_archive;
  BundleMetadata m_meta;
  std::string m_selected;
};

// The reader for a file name by its suffix (case-sensitive), opened.
int CreateFileParser(const std::string& path, std::unique_ptr<FileParser>* out);

} // namespace zynupdater
