// A .bit file as the program reads it: chosen by its name, opened, checked
// whole, then streamed as flashing and verifying stream it (again after a
// Clear) and digested. The bitstream is the file's bytes as they stand, so
// a file the check accepts streams to exactly those bytes in chunks of the
// block size, whatever they hold.
//
// Input: a byte choosing the chunk size, then the file.
#include "FileParser.h"
#include "QuietOutput.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace zynupdater;

namespace {

void Check(bool ok) {
  if (!ok)
    std::abort();
}

// One folder a process, removed when it ends.
struct Folder {
  std::string path;
  Folder() {
    char name[] = "/tmp/zynupdater-bit-fuzz-XXXXXX";
    if (mkdtemp(name))
      path = name;
  }
  ~Folder() {
    if (!path.empty()) {
      std::remove((path + "/image.bit").c_str());
      rmdir(path.c_str());
    }
  }
};

bool WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f)
    return false;
  const bool written = size == 0 || std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && written;
}

std::string Stream(FileParser& p, uint32_t block) {
  p.SetBlockSize(block);
  Check(p.Clear() == 0);
  std::string stream;
  for (int done = 0; !done;) {
    const uint8_t* chunk = nullptr;
    uint32_t length = 0;
    Check(p.ParseRecord(&chunk, &length, &done) == 0);
    Check(length <= p.BlockSize() && (done || length == p.BlockSize()));
    stream.append(reinterpret_cast<const char*>(chunk), length);
    Check(stream.size() <= p.DataLength());
  }
  return stream;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zynupdater_fuzz::QuietOutput();
  static Folder folder;
  if (size == 0 || folder.path.empty())
    return 0;
  static const uint32_t kBlocks[] = {128, 256, 528, 1024, 1, 7, 0, 5000};
  const uint32_t block = kBlocks[data[0] % 8];
  const std::string path = folder.path + "/image.bit";
  if (!WriteFile(path, data + 1, size - 1))
    return 0;
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  std::unique_ptr<FileParser> p;
  Check(CreateFileParser(path, &p) == 0 && p && p->IsBitFile() && !p->IsBundle());
  const int parsed = p->Parse();
  Check(parsed == (bytes.empty() ? 1 : 0));
  if (parsed != 0)
    return 0;
  Check(p->DataLength() == bytes.size() && p->DataBytes() == bytes.size() && p->FpgaId() == 0);
  Check(Stream(*p, block) == bytes);
  // Verifying streams the file a second time, in pieces of its own.
  Check(Stream(*p, 128) == bytes);
  std::string md5;
  Check(p->ReadData(&md5) == 0 && md5 == Md5Text(data + 1, size - 1));
  return 0;
}
