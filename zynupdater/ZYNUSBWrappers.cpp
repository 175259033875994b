// ZYN21 and the V5/V6 boards through their USB controller's vendor requests.
#include "ZYNWrapper.h"

#include "ZYN.h"
#include "WriteStop.h"
#include "ZYNClock.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace zynupdater {

namespace {

enum UsbRequest : uint32_t {
  kBeginFlashAccess = 135,
  kEndFlashAccess = 136,
  kBeginProgram = 137,
  kProgramData = 138,
  kEndProgram = 139,
  kBeginReadBack = 141,
  kReadBack = 142,
  kEndReadBack = 143,
  kReadFlashId = 151,
  kEraseBlock = 153,
};

bool Write(ZYN* d, uint32_t request, uint32_t value, uint32_t index, long length = 0, char* data = nullptr) {
  return d->FX2WriteRequest(request, value, index, length, data) != 0;
}

int Failed(const char* message) {
  std::printf("%s\n", message);
  return 1;
}

// Chunks travel in whole 4-byte words (USB 3 refuses anything else): the
// tail of the last chunk is padded with erased bytes.
uint32_t Padded(uint32_t length) { return (length + 3) & ~3u; }

void Backspaces(size_t n) {
  for (size_t i = 0; i < n; ++i)
    std::putchar('\b');
}

// "Erasing block b/last", redrawn in place; the text length of the last draw.
size_t ShowBlock(size_t previous, unsigned block, unsigned last) {
  Backspaces(previous);
  const int n = std::printf("Erasing block %04u/%04u", block, last);
  std::fflush(stdout);
  return n > 0 ? size_t(n) : 0;
}

int ProgramOverUsb(ZYN* d, FileParser* file, uint32_t index, uint32_t block, bool newline) {
  if (!file)
    return Failed("ERROR: No firmware file given.");
  if (!Write(d, kBeginProgram, 0, index))
    return Failed("ERROR: Failed to begin flash programming.");
  std::vector<char> chunk(block + 4);
  const int result = StreamChunks(file, block, [&](const uint8_t* data, uint32_t length, uint64_t) {
    const uint32_t sent = Padded(length);
    std::memset(chunk.data(), 0xFF, sent);
    std::memcpy(chunk.data(), data, length);
    if (!Write(d, kProgramData, 0, 0, long(sent), chunk.data()))
      return Failed("\nERROR: Failed to send flash data.");
    return 0;
  });
  if (result != 0)
    return result;
  if (newline)
    std::printf("\n");
  if (!Write(d, kEndProgram, 0, 0))
    return Failed("ERROR: Failed to end flash programming.");
  return 0;
}

int VerifyOverUsb(ZYN* d, FileParser* file, uint32_t index, uint32_t block, bool newline, const ZYNWrapper& w) {
  if (!file)
    return Failed("ERROR: No firmware file given.");
  if (!Write(d, kBeginReadBack, 0, index))
    return Failed("ERROR: Failed to begin the flash read-back.");
  std::vector<char> chunk(block + 4);
  const int result = StreamChunks(file, block, [&](const uint8_t* data, uint32_t length, uint64_t offset) {
    if (d->FX2ReadRequest(kReadBack, 0, 0, long(Padded(length)), chunk.data()) == 0)
      return Failed("\nERROR: Failed to read back flash data.");
    for (uint32_t i = 0; i < length; ++i) {
      if (uint8_t(chunk[i]) != data[i]) {
        char line[64];
        std::snprintf(line, sizeof line, "ERROR: Mismatch detected at byte 0x%08X!", unsigned(offset + i));
        return VerifyMismatch(w, line);
      }
    }
    return 0;
  });
  if (result != 0)
    return result;
  if (newline)
    std::printf("\n");
  if (!Write(d, kEndReadBack, 0, 0))
    return Failed("ERROR: Failed to end the flash read-back.");
  return 0;
}

// The flash ID as a big-endian number of the first bytes read.
bool ReadId(ZYN* d, unsigned bytes, uint32_t* id) {
  char raw[4] = {0, 0, 0, 0};
  if (d->FX2ReadRequest(kReadFlashId, 0, 1, 4, raw) == 0)
    return false;
  uint32_t v = 0;
  for (unsigned i = 0; i < bytes; ++i)
    v = v << 8 | uint8_t(raw[i]);
  *id = v;
  return true;
}

int UnrecognizedId(uint32_t id) {
  std::printf("ERROR: Unrecognized flash ID readout: 0x%08X\n", id);
  return 1;
}

} // namespace

// ---- ZYN21 -----------------------------------------------------------------

int ZYN21Wrapper::CheckFlashId() {
  uint32_t id = 0;
  ReadId(m_device, 3, &id);
  return id == 0x20BA19 ? 0 : UnrecognizedId(id);
}

int ZYN21Wrapper::CheckFpgaId(uint32_t id) { return id == 0x03651093 ? 0 : WrongFpgaId(id); }

int ZYN21Wrapper::BeginFlashAccess() { return Write(m_device, kBeginFlashAccess, 0, 0) ? 0 : 1; }
int ZYN21Wrapper::EndFlashAccess() { return Write(m_device, kEndFlashAccess, 0, 0) ? 0 : 1; }

int ZYN21Wrapper::SetImage(int32_t image) {
  if (image != 0)
    return Failed("ERROR: Only image 0 is allowed for K7 family right now.");
  m_image = 0;
  return 0;
}

int ZYN21Wrapper::GetImageInfo(int32_t image, uint32_t*, uint32_t* size, uint32_t* revision, char* description) {
  if (image != 0)
    return 1;
  if (size)
    *size = 0x08000000;
  if (revision)
    *revision = 0;
  if (description)
    std::strcpy(description, "Primary");
  return 0;
}

int ZYN21Wrapper::Erase(FileParser* file, bool) {
  uint64_t blocks = kEraseBlocks;
  if (file) {
    if (file->DataLength() == 0)
      return 0;
    blocks = (file->DataLength() + kEraseBlockSize - 1) / kEraseBlockSize;
    if (blocks > kEraseBlocks)
      return Failed("ERROR: The image does not fit the flash.");
  }
  const unsigned last = unsigned(blocks - 1);
  MarkChanged();
  size_t shown = ShowBlock(0, 0, last);
  for (unsigned b = 0; b < blocks; ++b) {
    if (StopRequested())
      return 1;
    if (b != 0)
      shown = ShowBlock(shown, b, last);
    int attempt = 1;
    while (!Write(m_device, kEraseBlock, b, 1)) {
      if (attempt++ == kEraseAttempts)
        return Failed("ERROR WHILE ERASING BLOCK");
      zyn::clock().SleepMs(kEraseRetryMs);
    }
  }
  return 0;
}

int ZYN21Wrapper::Update(FileParser* file, const char*, const char*) {
  MarkChanged();
  return ProgramOverUsb(m_device, file, 1, 256, false);
}

int ZYN21Wrapper::Verify(FileParser* file) { return VerifyOverUsb(m_device, file, 1, 256, false, *this); }

// ---- V5 and V6 over USB ----------------------------------------------------

int ZYNUSBFlashWrapper::BeginFlashAccess() { return Write(m_device, kBeginFlashAccess, 0, 0) ? 0 : 1; }
int ZYNUSBFlashWrapper::EndFlashAccess() { return Write(m_device, kEndFlashAccess, 0, 0) ? 0 : 1; }

int ZYNUSBFlashWrapper::SetImage(int32_t image) {
  if (image != 0)
    return Failed("ERROR: Only image 0 is allowed for V6 via USB.");
  m_image = 0;
  return 0;
}

int ZYNUSBFlashWrapper::GetImageInfo(int32_t image, uint32_t*, uint32_t* size, uint32_t* revision,
                                     char* description) {
  return FixedImageInfo(image, size, revision, description, "Primary");
}

int ZYNUSBFlashWrapper::Update(FileParser* file, const char*, const char*) {
  MarkChanged();
  return ProgramOverUsb(m_device, file, ProgramIndex(), m_usb_block_size, true);
}

int ZYNUSBFlashWrapper::Verify(FileParser* file) {
  return VerifyOverUsb(m_device, file, ProgramIndex(), m_usb_block_size, true, *this);
}


int ZYNV5USBWrapper::CheckFlashId() {
  if (!ReadId(m_device, 4, &m_flash_id))
    return 1;
  return m_flash_id == 0x1F270100 || m_flash_id == 0x1F270101 ? 0 : UnrecognizedId(m_flash_id);
}

int ZYNV5USBWrapper::CheckFpgaId(uint32_t id) { return CheckV5FpgaId(id); }

int ZYNV5USBWrapper::CheckFile(FileParser* file) { return CheckArea(file, 1636800); }

int ZYNV5USBWrapper::SetFpga(int32_t fpga) { return SetV5Fpga(fpga); }

int ZYNV5USBWrapper::Erase(FileParser*, bool) {
  const unsigned last = kEraseBlocks - 1;
  MarkChanged();
  size_t shown = ShowBlock(0, 0, last);
  for (unsigned b = 0; b < kEraseBlocks; ++b) {
    if (StopRequested())
      return 1;
    if (b != 0)
      shown = ShowBlock(shown, b, last);
    if (!Write(m_device, kEraseBlock, b, uint32_t(m_fpga))) {
      std::printf("ERROR: Failed to erase block %u\n", b);
      return 1;
    }
  }
  std::printf("\n");
  return 0;
}

int ZYNV6USBWrapper::CheckFlashId() {
  if (!ReadId(m_device, 3, &m_flash_id))
    return 1;
  return m_flash_id == 0x202018 || m_flash_id == 0x010219 ? 0 : UnrecognizedId(m_flash_id);
}

int ZYNV6USBWrapper::CheckFpgaId(uint32_t id) { return id == 0x04250093 ? 0 : WrongFpgaId(id); }

int ZYNV6USBWrapper::CheckFile(FileParser* file) { return CheckArea(file, ZYNV6FPGAWrapper::kImage1Start); }

int ZYNV6USBWrapper::Erase(FileParser*, bool) {
  MarkChanged();
  if (!Write(m_device, kEraseBlock, 0, 1))
    return Failed("ERROR: Failed to start the flash erase.");
  // The controller erases on its own and tells nothing: wait out its time.
  size_t shown = 0;
  for (int p = 100; p <= kEraseSeconds * 100; p += 100) {
    // The controller goes on by itself; only the wait ends.
    if (StopRequested())
      return 1;
    Backspaces(shown);
    const int n = std::printf("Performing erase:%3d%%", p / kEraseSeconds);
    shown = n > 0 ? size_t(n) : 0;
    std::fflush(stdout);
    zyn::clock().SleepMs(1000);
  }
  std::printf("\n");
  return 0;
}

} // namespace zynupdater
