// The V5 and V6 boards written through the on-board processor's flash
// control (and, on V6, SPI to the configuration flash).
#include "ZYNWrapper.h"

#include "ZYN.h"
#include "ZYNClock.h"
#include "WriteStop.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace zynupdater {

namespace {

int Failed(const char* message) {
  std::printf("%s\n", message);
  return 1;
}

// Types whose firmware reaches the flash without the bootloader.
bool WritesWithoutBootloader(int type) {
  static const int kTypes[] = {1, 23, 31, 721, 9000};
  for (int t : kTypes)
    if (t == type)
      return true;
  return false;
}

// Words of a chunk, first byte most significant; a tail of 1 to 3 bytes is
// padded with erased bytes rather than dropped.
std::vector<uint32_t> WordsOf(const uint8_t* data, uint32_t length) {
  std::vector<uint32_t> words((length + 3) / 4, 0xFFFFFFFFu);
  for (uint32_t i = 0; i < length; ++i) {
    const unsigned shift = 24 - 8 * (i % 4);
    words[i / 4] = (words[i / 4] & ~(0xFFu << shift)) | uint32_t(data[i]) << shift;
  }
  return words;
}

// Reads the words of a chunk with command 6 and compares the chunk's bytes.
int CompareChunk(ZYN* d, const uint8_t* data, uint32_t length, uint64_t offset, const ZYNWrapper& wrapper) {
  for (uint32_t w = 0; w < (length + 3) / 4; ++w) {
    const uint32_t word = uint32_t(d->ProcessorFlashControl(6, 0));
    for (uint32_t b = 0; b < 4 && w * 4 + b < length; ++b) {
      const uint8_t device = uint8_t(word >> (24 - 8 * b));
      const uint8_t file = data[w * 4 + b];
      if (device != file) {
        char line[80];
        std::snprintf(line, sizeof line, "ERROR: Mismatch detected at byte 0x%08X! 0x%02X vs 0x%02X",
                      unsigned(offset + w * 4 + b), device, file);
        return VerifyMismatch(wrapper, line);
      }
    }
  }
  return 0;
}

} // namespace

int ZYNFPGAFlashWrapper::BeginFlashAccess() {
  if (!WritesWithoutBootloader(m_device->GetZYNType()) && !m_device->IsBootloader()) {
    std::printf("INFO: The selected device requires bootloader for access to flash, rebooting.\n");
    m_device->ReBootZYNFromFlash(0);
    m_left_firmware = true;
    if (!m_device->IsBootloader())
      return Failed("ERROR: Bootloader not found.");
  }
  m_device->GetRevision();
  return 0;
}

int ZYNFPGAFlashWrapper::EndFlashAccess() {
  if (!m_left_firmware || Changes() != 0)
    return 0;
  // Nothing was written: the firmware the board ran is still in the
  // secondary image, which the bootloader leaves for.
  m_left_firmware = false;
  std::printf("INFO: Returning the device to its firmware.\n");
  if (m_device->ReBootZYNFromFlash(1) == 0 || m_device->IsBootloader())
    return Failed("ERROR: The device did not return to its firmware; power cycle it.");
  m_device->GetRevision();
  return 0;
}

int ZYNFPGAFlashWrapper::SetImage(int32_t image) {
  if (image < 0 || image > 1)
    return Failed("ERROR: Only image 0 or 1 are allowed for V6 digitizers.");
  m_image = image;
  return 0;
}

int ZYNFPGAFlashWrapper::GetDefaultImage(int32_t*) {
  std::printf("ERROR: Image number must be specified for this device.\n"
              "INFO: Image 0 is the primary image and can contain either a bootloader\n"
              "      or a complete firmware.\n"
              "INFO: Image 1 is the secondary image and can contain firmware, but only\n"
              "      if a bootloader is present in image 0.\n");
  return 1;
}

int ZYNFPGAFlashWrapper::GetNofImages(int32_t* count) {
  if (count)
    *count = 2;
  return 0;
}

int ZYNFPGAFlashWrapper::GetImageInfo(int32_t image, uint32_t*, uint32_t* size, uint32_t* revision,
                                      char* description) {
  return FixedImageInfo(image, size, revision, description, image == 0 ? "Primary" : "Secondary");
}

int ZYNFPGAFlashWrapper::PollStatus(uint8_t command, uint32_t mask, bool ready_when_set, uint64_t timeout_ms,
                                    const char* what) {
  const uint64_t deadline = zyn::clock().NowMs() + timeout_ms;
  for (;;) {
    const uint32_t status = uint32_t(m_device->ProcessorFlashControl(command, 0));
    if (((status & mask) != 0) == ready_when_set)
      return 0;
    if (zyn::clock().NowMs() >= deadline) {
      std::printf("\nERROR: Timed out after %llu ms waiting for the flash to %s.\n",
                  static_cast<unsigned long long>(timeout_ms), what);
      return 1;
    }
    zyn::clock().SleepUs(kPollIntervalUs);
  }
}

// ---- V5 --------------------------------------------------------------------

int ZYNV5FPGAWrapper::CheckFpgaId(uint32_t id) { return CheckV5FpgaId(id); }

int ZYNV5FPGAWrapper::CheckFile(FileParser* file) {
  return CheckArea(file, m_image == 1 ? kFlashSize - kImage1Offset : kImage1Offset);
}

int ZYNV5FPGAWrapper::SetFpga(int32_t fpga) { return SetV5Fpga(fpga); }

int ZYNV5FPGAWrapper::Erase(FileParser*, bool) {
  return Failed("ERROR: Erase is not implemented (and not needed) for V5 digitizers.");
}

int ZYNV5FPGAWrapper::Update(FileParser* file, const char*, const char*) {
  if (!file)
    return Failed("ERROR: No firmware file given.");
  const bool second = m_fpga == 2;
  MarkChanged();
  m_device->GetComFlashEnableBit();
  if (m_device->IsPCIeDevice())
    m_device->ProcessorFlashControl(0, 0);
  const uint64_t start = m_image == 1 ? kImage1Offset : 0;
  const int result = StreamChunks(file, kPageSize, [&](const uint8_t* data, uint32_t length, uint64_t offset) {
    m_device->ProcessorFlashControl(second ? 9 : 8, 0);
    for (uint32_t word : WordsOf(data, length))
      m_device->ProcessorFlashControl(10, word);
    m_device->ProcessorFlashControl(second ? 12 : 11, uint32_t((start + offset) / kPageSize) << 10);
    return PollStatus(second ? 3 : 2, 0x80, true, kPageWriteTimeoutMs, "write a page");
  });
  if (result != 0)
    return result;
  std::printf("\n");
  return 0;
}

int ZYNV5FPGAWrapper::Verify(FileParser* file) {
  if (!file)
    return Failed("ERROR: No firmware file given.");
  const bool second = m_fpga == 2;
  if (m_device->ProcessorFlashControl(second ? 5 : 4, m_image == 1 ? kImage1Page << 10 : 0) == 0)
    return Failed("ERROR: Failed to start the flash read-back.");
  return StreamChunks(file, kPageSize, [&](const uint8_t* data, uint32_t length, uint64_t offset) {
    return CompareChunk(m_device, data, length, offset, *this);
  });
}

// ---- V6 --------------------------------------------------------------------

int ZYNV6FPGAWrapper::CheckFlashId() {
  const char command[4] = {char(0x9F), 0, 0, 0};
  uint32_t id = 0;
  for (int i = 0; i < 2; ++i)
    if (m_device->SpiSend(kSpiFlash, command, 4, 0, &id) == 0)
      return Failed("ERROR: Failed to read the flash ID.");
  m_flash_id = id;
  if (id == 0x202018 || id == 0x010219)
    return 0;
  std::printf("ERROR: Unrecognized flash ID readout: 0x%08X\n", id);
  return 1;
}

int ZYNV6FPGAWrapper::CheckFpgaId(uint32_t id) { return id == 0x04250093 ? 0 : WrongFpgaId(id); }

int ZYNV6FPGAWrapper::CheckFile(FileParser* file) {
  return CheckArea(file, m_image == 1 ? kFlashCap - kImage1Start : kImage1Start);
}

int ZYNV6FPGAWrapper::Erase(FileParser* file, bool) {
  const uint64_t sector = SectorSize();
  // The erase command carries a 3-byte address: no sector past it is sent.
  const uint64_t top = (kFlashCap - 1) / sector;
  const uint64_t area = m_image == 1 ? kImage1Start : 0;
  const uint64_t first = area / sector;
  uint64_t last = 0;
  if (file) {
    if (file->DataLength() == 0) {
      std::printf("\n");
      return 0;
    }
    last = (area + file->DataLength() - 1) / sector;
  } else {
    last = m_image == 1 ? top : (kImage1Start - 1) / sector;
  }
  if (last > top)
    return Failed("ERROR: The image does not fit the flash.");
  size_t shown = 0;
  MarkChanged();
  for (uint64_t s = first; s <= last; ++s) {
    if (StopRequested())
      return 1;
    for (size_t i = 0; i < shown; ++i)
      std::putchar('\b');
    const int n = std::printf("Erasing sector %04u in range [%04u to %04u]", unsigned(s), unsigned(first),
                              unsigned(last));
    shown = n > 0 ? size_t(n) : 0;
    std::fflush(stdout);
    const char enable[1] = {0x06};
    const char erase[4] = {char(0xD8), char(((s * sector) >> 16) & 0xFF), 0, 0};
    if (m_device->SpiSend(kSpiFlash, enable, 1, 0, nullptr) == 0 ||
        m_device->SpiSend(kSpiFlash, erase, 4, 0, nullptr) == 0)
      return Failed("\nERROR: Failed to send the sector erase.");
    const uint64_t deadline = zyn::clock().NowMs() + kSectorEraseTimeoutMs;
    for (;;) {
      const char status[2] = {0x05, 0x00};
      uint32_t value = 0;
      if (m_device->SpiSend(kSpiFlash, status, 2, 0, &value) == 0)
        return Failed("\nERROR: Failed to read the flash status.");
      if ((value & 1) == 0)
        break;
      if (zyn::clock().NowMs() >= deadline) {
        std::printf("\nERROR: Timed out after %llu ms waiting for the flash to erase sector %u.\n",
                    static_cast<unsigned long long>(kSectorEraseTimeoutMs), unsigned(s));
        return 1;
      }
      zyn::clock().SleepMs(1);
    }
  }
  std::printf("\n");
  return 0;
}

int ZYNV6FPGAWrapper::Update(FileParser* file, const char*, const char*) {
  if (!file)
    return Failed("ERROR: No firmware file given.");
  const uint32_t start = m_image == 1 ? kImage1Start : 0;
  MarkChanged();
  m_device->ProcessorFlashControl(0, 0);
  const int result = StreamChunks(file, kBlockSize, [&](const uint8_t* data, uint32_t length, uint64_t offset) {
    if (m_device->ProcessorFlashControl(8, uint32_t(start + offset)) == 0)
      return Failed("ERROR: Failed to initiate flash block write.");
    std::vector<uint32_t> words = WordsOf(data, length);
    if (m_device->ProcessorFlashControlData(words.data(), unsigned(words.size())) == 0)
      return Failed("ERROR: Failed to send data buffer to digitizer.");
    m_device->ProcessorFlashControl(11, 0);
    return PollStatus(2, 1, false, kPageWriteTimeoutMs, "write a block");
  });
  if (result != 0)
    return result;
  std::printf("\n");
  return 0;
}

int ZYNV6FPGAWrapper::Verify(FileParser* file) {
  if (!file)
    return Failed("ERROR: No firmware file given.");
  const uint32_t start = m_image == 1 ? kImage1Start : 0;
  if (uint32_t(m_device->ProcessorFlashControl(4, start)) != start)
    return Failed("ERROR: Failed to start the flash read-back.");
  return StreamChunks(file, kBlockSize, [&](const uint8_t* data, uint32_t length, uint64_t offset) {
    return CompareChunk(m_device, data, length, offset, *this);
  });
}

} // namespace zynupdater
