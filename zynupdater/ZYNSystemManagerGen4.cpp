#include "ZYNSystemManagerGen4.h"

#include "ZYN.h"
#include "ZYNClock.h"
#include "WriteStop.h"

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>

namespace zynupdater {

namespace {

void Line(const char* text) { std::printf("%s\n", text); }

std::string Format(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

uint32_t U32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// A received text field, terminated after its full length.
std::string Field(const uint8_t* p, size_t length) {
  std::string text(reinterpret_cast<const char*>(p), length);
  const size_t end = text.find('\0');
  return end == std::string::npos ? text : text.substr(0, end);
}

bool Erased(const ZYNSystemManagerGen4::Metadata& m) { return m[5] != 1 && m[6] != 1; }
bool ValidRecord(const ZYNSystemManagerGen4::Metadata& m) { return m[5] == 1 && m[6] == 0; }
uint32_t Start(const ZYNSystemManagerGen4::Metadata& m) { return U32(&m[8]); }
uint32_t Size(const ZYNSystemManagerGen4::Metadata& m) { return U32(&m[12]); }

uint64_t RoundUp(uint64_t value, uint64_t step) { return (value + step - 1) / step * step; }

// The size in its own magnitude's unit, and that unit.
void SizeAndUnit(uint64_t bytes, unsigned* value, const char** unit) {
  if (bytes > 1024 * 1024) {
    *value = unsigned((bytes + 1024 * 1024 - 1) >> 20);
    *unit = "MB";
  } else if (bytes > 1024) {
    *value = unsigned((bytes + 1023) / 1024);
    *unit = "kB";
  } else {
    *value = unsigned(bytes);
    *unit = "B";
  }
}

std::string TimeText(uint64_t seconds) {
  const time_t t = time_t(seconds);
  tm utc{};
  char text[32];
  if (uint64_t(t) != seconds || !gmtime_r(&t, &utc) || std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc) == 0)
    return Format("%" PRIu64 " (not a calendar time)", seconds);
  return text;
}

int Md5Bytes(const std::string& text, uint8_t* digest) {
  if (text.size() % 2 != 0 || text.size() > 32)
    return 1;
  std::memset(digest, 0, 16);
  for (size_t i = 0; i < text.size(); i += 2) {
    char pair[3] = {text[i], text[i + 1], 0};
    char* end = nullptr;
    const unsigned long b = std::strtoul(pair, &end, 16);
    if (*end != '\0' || !std::isxdigit(static_cast<unsigned char>(pair[0])) ||
        !std::isxdigit(static_cast<unsigned char>(pair[1])))
      return 1;
    digest[i / 2] = uint8_t(b);
  }
  return 0;
}

void Backspaces(size_t n) {
  for (size_t i = 0; i < n; ++i)
    std::putchar('\b');
}

} // namespace

// ------------------------------------------------------------ identity ---

int ZYNSystemManagerGen4::Immediate(unsigned short command, const void* tx, unsigned long tx_size, void* rx,
                                    unsigned long rx_size) {
  return m_device->SmTransactionImmediate(command, tx, tx_size, rx, rx_size);
}

int ZYNSystemManagerGen4::Normal(unsigned short command, const void* tx, unsigned long tx_size, void* rx,
                                 unsigned long rx_size) {
  return m_device->SmTransaction(command, tx, tx_size, rx, rx_size);
}

bool ZYNSystemManagerGen4::AtLeast(int major, int minor) const {
  return m_major > major || (m_major == major && m_minor >= minor);
}

bool ZYNSystemManagerGen4::Allowed() const {
  if (!m_images_available)
    Line("ERROR: Operation not allowed.");
  return m_images_available;
}

ZYNSystemManagerGen4::ZYNSystemManagerGen4(ZYN* device) : ZYNWrapper(device) {
  uint8_t version[2] = {255, 255};
  int status = Immediate(kVersion, nullptr, 0, version, 2);
  if (status != 0)
    throw SystemManagerException(
        Format("ERROR: Failed to read version information from the system manager, status %d.\n", status));
  if (version[0] == 255 && version[1] == 255)
    throw SystemManagerException("ERROR: The system manager returned invalid version information.\n");
  m_major = version[0];
  m_minor = version[1];
  uint8_t revision[32] = {};
  status = Immediate(kRevision, nullptr, 0, revision, sizeof revision);
  if (status != 0)
    throw SystemManagerException(
        Format("ERROR: Failed to read revision information from the system manager, status %d.\n", status));
  uint32_t general = 0;
  bool general_read = false;
  if (AtLeast(1, 4)) {
    uint8_t info[60] = {};
    status = Immediate(kGeneralInfo, nullptr, 0, info, sizeof info);
    if (status != 0)
      throw SystemManagerException(
          Format("ERROR: Failed to read general information from the system manager, status %d.\n", status));
    general = U32(info);
    general_read = true;
  }
  if ((m_major == 0 && m_minor == 0) || m_major >= 2)
    throw SystemManagerException(Format("ERROR: The version reported by the system manager (v%u.%u) is\n"
                                        "       not supported by this version of ZYNUpdater.\n"
                                        "       The supported range is v[%u.%u, %u.%u].\n"
                                        "       Please update the SDK.\n",
                                        m_major, m_minor, 0u, 1u, 1u, 4u));
  std::printf("INFO: Connected to generation 4 system manager v%u.%u (%s)", m_major, m_minor,
              Field(revision, sizeof revision).c_str());
  if (general_read && general != 0)
    std::printf(" (%u)", general);
  Line(".");
  if (m_major == 1 && m_minor > 4)
    std::printf("WARNING: This ZYNUpdater only supports a system manager of\n"
                "         v%u.%u or lower but the module is backwards compatible.\n"
                "         However, updating the SDK is recommended.\n",
                1u, 4u);
  int32_t word = 0;
  status = Immediate(kStatusWord, nullptr, 0, &word, 4);
  if (status != 0)
    throw SystemManagerException(
        Format("ERROR: Failed to read the status of the system manager, status %d.\n", status));
  if (word == kStatusBusy)
    throw SystemManagerException("ERROR: The system manager is busy. If an operation was previously\n"
                                 "       aborted, e.g. an erase operation, please allow up to a minute\n"
                                 "       for the operation to complete. Otherwise, try the operation again.\n\n"
                                 "       If the busy state persists, disconnecting and reconnecting the\n"
                                 "       USB cable resets the interface. Devices connected over PCIe\n"
                                 "       will need to be power cycled.\n");
  int32_t state = 0;
  status = Immediate(kCurrentState, nullptr, 0, &state, 4);
  if (status != 0)
    throw SystemManagerException(
        Format("ERROR: Failed to read the current state of the system manager, status %d.\n", status));
  if (state != 6)
    std::printf("WARNING: The digitizer's boot sequence has not been completed (%d).\n"
                "         Please check the status LED and the main power supply.\n"
                "         Functionality may be limited.\n",
                state);
  const char* kLimited = "WARNING: The supported operations will be limited. For example,\n"
                         "         image manipulation will not be available.";
  uint8_t id[3] = {};
  status = Normal(kFlashId, nullptr, 0, id, 3);
  if (status != 0) {
    std::printf("WARNING: Failed to read the flash identification information, status %d.\n", status);
    Line(kLimited);
  } else if (id[0] != 32) {
    std::printf("WARNING: Unknown flash manufacturer ID: %02X.\n", id[0]);
    Line(kLimited);
  } else {
    m_flash_manufacturer = id[0];
    m_flash_type = id[1];
    m_flash_capacity = id[2];
    static const struct {
      uint8_t code;
      const char* text;
    } kCapacities[] = {{23, "8 MB"}, {24, "16 MB"}, {25, "32 MB"}, {32, "64 MB"}, {33, "128 MB"}, {34, "256 MB"}};
    const char* size = "UNKNOWN SIZE";
    for (const auto& c : kCapacities)
      if (c.code == id[2])
        size = c.text;
    const char* type = id[1] == 186 ? "3 V" : id[1] == 187 ? "1.8 V" : "UNKNOWN TYPE";
    std::printf("INFO: Identified flash memory: Micron, %s, %s.\n", type, size);
    uint8_t count = 0;
    status = Immediate(kImageCount, nullptr, 0, &count, 1);
    if (status != 0) {
      std::printf("WARNING: Failed to read the number of supported images, status %d.\n", status);
      Line(kLimited);
    } else {
      m_nof_images = count;
      m_images_available = true;
      std::printf("INFO: Supported number of images: %u.\n", count);
    }
  }
  struct Read {
    unsigned short command;
    void* value;
    unsigned long size;
    const char* failure;
  };
  const Read reads[] = {
      {kVolatileSize, &m_volatile_size, 2, "ERROR: Failed to read the size of the volatile data area, status %d.\n"},
      {kArgumentStageMax, &m_argument_stage_max, 2, "ERROR: Failed to read the maximum size of the argument stage, status %d.\n"},
      {kHostSize, &m_host_size, 4, "ERROR: Failed to read the size of the host nonvolatile\nmemory, status %d.\n"},
      {kEraseSize, &m_host_erase_size, 4,
       "ERROR: Failed to read the minimum erase size of the host\nnonvolatile memory, status %d.\n"},
      {kWriteAlignment, &m_host_alignment, 4,
       "ERROR: Failed to read the required write alignment of the\nhost nonvolatile memory, status %d.\n"},
      {kCalibrationSize, &m_calibration_size, 4,
       "ERROR: Failed to read the size of the memory used to store\ncalibration data, status %d.\n"},
      {kEraseSize, &m_calibration_erase_size, 4,
       "ERROR: Failed to read the minimum erase size of the memory\nused to store calibration data, status %d.\n"},
      {kWriteAlignment, &m_calibration_alignment, 4,
       "ERROR: Failed to read the required write alignment of the\nmemory used to store calibration data, status "
       "%d.\n"},
  };
  for (const Read& r : reads) {
    status = Immediate(r.command, nullptr, 0, r.value, r.size);
    if (status != 0)
      throw SystemManagerException(Format(r.failure, status));
  }
}

int ZYNSystemManagerGen4::PrintInfo() {
  if (m_device->GetProductID() == 50) {
    Line("Product:          ZYN System Manager");
    std::printf("Firmware version: %d.%d\n", m_major, m_minor);
    return 0;
  }
  ZYNConstantParameters p{};
  p.id = ZYN_PARAMETER_ID_CONSTANT;
  if (m_device->GetParameters(ZYN_PARAMETER_ID_CONSTANT, &p) == int(sizeof p)) {
    const auto text = [](const char* field, size_t n) { return std::string(field, strnlen(field, n)); };
    std::printf("Product:           %s%s\n", text(p.product_name, sizeof p.product_name).c_str(),
                text(p.product_options, sizeof p.product_options).c_str());
    std::printf("Serial number:     %s\n", text(p.serial_number, sizeof p.serial_number).c_str());
    std::printf("FPGA DNA:          %s\n", text(p.dna, sizeof p.dna).c_str());
    std::printf("Firmware:          %s\n", text(p.firmware.name, sizeof p.firmware.name).c_str());
    std::printf("Firmware revision: %s\n", text(p.firmware.revision, sizeof p.firmware.revision).c_str());
  }
  return 0;
}

int ZYNSystemManagerGen4::GetDefaultImage(int32_t*) {
  Line("ERROR: An image number must be specified for this device.");
  return 1;
}

int ZYNSystemManagerGen4::GetNofImages(int32_t* count) {
  if (count)
    *count = m_nof_images;
  return 0;
}

// ------------------------------------------------------------ metadata ---

int ZYNSystemManagerGen4::ReadMetadata(int32_t image, Metadata* m) {
  if (image < 0 || image >= m_nof_images) {
    std::printf("ERROR: Image index out of range [0, %d].\n", int(m_nof_images) - 1);
    return 1;
  }
  const uint32_t n = uint32_t(image);
  return Normal(kReadMetadata, &n, 4, m->data(), kMetadataSize);
}

int ZYNSystemManagerGen4::WriteMetadata(int32_t image, const Metadata& m) {
  uint8_t request[4 + kMetadataSize];
  const uint32_t n = uint32_t(image);
  std::memcpy(request, &n, 4);
  std::memcpy(request + 4, m.data(), kMetadataSize);
  return Normal(kWriteMetadata, request, sizeof request, nullptr, 0);
}

bool ZYNSystemManagerGen4::IsValid(int32_t image) {
  Metadata m{};
  const int status = ReadMetadata(image, &m);
  if (status != 0) {
    std::printf("ERROR: Failed to read metadata for image %d, status %d.\n", image, status);
    return false;
  }
  return ValidRecord(m);
}

int ZYNSystemManagerGen4::WriteField(int32_t image, size_t offset, size_t length, const std::string& text,
                                     Metadata* written) {
  if (!IsValid(image)) {
    std::printf("ERROR: Image %d is not a valid image.\n", image);
    return 1;
  }
  Metadata& m = *written;
  int status = ReadMetadata(image, &m);
  if (status != 0) {
    std::printf("ERROR: Failed to read metadata for image %d, status %d.\n", image, status);
    return status;
  }
  const size_t field = offset == 48 ? 32 : length;
  std::memset(&m[offset], 0, field);
  std::memcpy(&m[offset], text.data(), std::min(text.size(), length));
  status = WriteMetadata(image, m);
  if (status != 0) {
    std::printf("ERROR: Failed to write the image metadata, status '%d'.\n", status);
    return status;
  }
  return 0;
}

int ZYNSystemManagerGen4::SetImageRevision(int32_t image, const char* revision) {
  if (!Allowed())
    return 1;
  Metadata m{};
  const std::string text = revision ? revision : "";
  if (int rc = WriteField(image, 16, 32, text, &m))
    return rc;
  std::printf("INFO: Wrote image revision '%s' to image %d metadata.\n", Field(&m[16], 32).c_str(), m[4]);
  return 0;
}

int ZYNSystemManagerGen4::SetImageDescription(int32_t image, const char* description) {
  if (!Allowed())
    return 1;
  Metadata m{};
  const std::string text = description ? description : "";
  if (int rc = WriteField(image, 48, 31, text, &m))
    return rc;
  std::printf("INFO: Wrote image description '%s' to image %d metadata.\n", Field(&m[48], 32).c_str(), m[4]);
  return 0;
}

// ----------------------------------------------------- default and boot ---

int ZYNSystemManagerGen4::ReadDefaultImage(int32_t* image) {
  if (!Allowed())
    return 1;
  uint8_t n = 0;
  const int status = Normal(kDefaultImage, nullptr, 0, &n, 1);
  if (status != 0) {
    std::printf("ERROR: Failed to read the default image, status %d.\n", status);
    return 1;
  }
  *image = n;
  return 0;
}

int ZYNSystemManagerGen4::ReadCurrentImage(int32_t* image) {
  if (!Allowed())
    return 1;
  uint8_t n = 0;
  const int status = Normal(kCurrentImage, nullptr, 0, &n, 1);
  if (status != 0)
    return status;
  *image = n;
  return 0;
}

int ZYNSystemManagerGen4::SetDefaultImage(int32_t image, bool force_operation) {
  if (!Allowed())
    return 1;
  if (image < 0 || image >= m_nof_images) {
    std::printf("ERROR: The target image %d is outside of the valid range [0,%d].\n", image, int(m_nof_images) - 1);
    return 1;
  }
  if (!force_operation && !IsValid(image)) {
    std::printf("ERROR: Image %d is not a valid image.\n", image);
    return 1;
  }
  const uint32_t n = uint32_t(image);
  const int status = Normal(kSetDefaultImage, &n, 4, nullptr, 0);
  if (status != 0) {
    std::printf("ERROR: Failed to set image %d as the default image, statux %d.\n", image, status);
    return 1;
  }
  std::printf("INFO: Image %d is now the default image.\n", image);
  return 0;
}

int ZYNSystemManagerGen4::Boot(bool force) {
  if (!Allowed())
    return 1;
  if (!IsValid(m_image)) {
    std::printf("ERROR: Image %d is not a valid image.\n", m_image);
    return 1;
  }
  if (CheckBoot(force) != 0)
    return 1;
  const bool pcie = m_device->IsPCIeDevice() != 0;
  const uint32_t n = uint32_t(m_image);
  const int status = pcie ? Immediate(kBootImage, &n, 4, nullptr, 0) : Normal(kBootImage, &n, 4, nullptr, 0);
  if (status != 0) {
    std::printf("ERROR: Failed to boot image %u, status %d.\n", n, status);
    return 1;
  }
  return 0;
}

int ZYNSystemManagerGen4::Reset() {
  Line("INFO: Issuing a soft reset of the system manager.");
  const int status = Immediate(kSoftReset, nullptr, 0, nullptr, 0);
  if (status != 0) {
    std::printf("ERROR: Failed to issue a soft reset of the system manager, status %d.\n", status);
    return 1;
  }
  return 0;
}

int ZYNSystemManagerGen4::PollWhileBusy(uint64_t limit_ms, const char* progress_kind, uint32_t size,
                                        int* final_status) {
  zyn::Clock& clock = zyn::clock();
  const uint64_t start = clock.NowNs();
  size_t shown = 0;
  for (;;) {
    int32_t word = 0;
    uint32_t erased = 0;
    int status = Immediate(kStatusWord, nullptr, 0, &word, 4);
    if (status == 0)
      status = Immediate(kErasedBytes, nullptr, 0, &erased, 4);
    if (status != 0) {
      std::printf(progress_kind ? "\nERROR: Transaction failed, status %d.\n" : "\n\nERROR: Transaction failed, status %d.\n",
                  status);
      return 1;
    }
    Backspaces(shown);
    std::string text;
    if (!progress_kind)
      text = Format("INFO: Erased %u B", erased);
    else if (size == 0) // no percentage of nothing
      text = Format("(%u B)", erased);
    else
      text = Format("%d %% complete (%u B)", int(uint64_t(erased) * 100 / size), erased);
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
    shown = text.size();
    if (word != kStatusBusy) {
      *final_status = word;
      if (progress_kind) {
        Backspaces(shown);
        std::printf("100 %% complete (%u B)", size);
      }
      return 0;
    }
    // The manager goes on by itself; only the wait ends.
    if (StopRequested())
      return 1;
    if (clock.NowNs() - start >= limit_ms * 1000000ull) {
      std::printf("\nERROR: The system manager is still busy after %" PRIu64 " s.\n", limit_ms / 1000);
      return 1;
    }
    clock.SleepNs(kPollIntervalMs * 1000000ull);
  }
}

int ZYNSystemManagerGen4::HardReset(bool force) {
  if (!force) {
    Line("ERROR: Performing a hard reset of the system manager firmware\n"
         "       requires the --force option.");
    return 1;
  }
  int status = Immediate(kArmDangerous, nullptr, 0, nullptr, 0);
  if (status != 0) {
    std::printf("ERROR: Failed to arm the system manager to allow dangerous operations, status %d.\n", status);
    return 1;
  }
  Line("INFO: Arming the system manager to allow dangerous operations.");
  status = Immediate(kHardReset, nullptr, 0, nullptr, 0);
  if (status != 0) {
    std::printf("ERROR: Failed to issue the hard reset, status %d.\n", status);
    return 1;
  }
  Line("INFO: Issuing a full reset of the system manager. This could take a few minutes.");
  int final_status = 0;
  if (PollWhileBusy(kHardResetTimeoutMs, nullptr, 0, &final_status) != 0)
    return 1;
  std::putchar('\n');
  if (final_status < 0) {
    std::printf("\nERROR: The hard reset failed, status %d.\n", final_status);
    return 1;
  }
  Line("INFO: The system manager has been reset. Please power cycle the device.");
  return 0;
}

// ---------------------------------------------------------------- UUID ---

int ZYNSystemManagerGen4::ReadHostBlock(uint8_t* block) {
  const uint32_t offset = 0;
  const int status = Normal(kReadHost, &offset, 4, block, kHostBlockSize);
  if (status < 0) {
    std::printf("ERROR: Failed to read the host nonvolatile memory, status %d.\n", status);
    return 1;
  }
  return 0;
}

int ZYNSystemManagerGen4::ReadUuid(char* uuid) {
  if (!Allowed())
    return 1;
  uint8_t block[kHostBlockSize] = {};
  if (ReadHostBlock(block))
    return 1;
  std::memcpy(uuid, block + 2, kUuidLength);
  uuid[kUuidLength] = '\0';
  return 0;
}

int ZYNSystemManagerGen4::PrintUuid() {
  if (!Allowed())
    return 1;
  uint8_t block[kHostBlockSize] = {};
  if (ReadHostBlock(block))
    return 1;
  if (block[2] != 0x00 && block[2] != 0xFF)
    std::printf("INFO: Device type UUID: %s\n", Field(block + 2, kUuidLength).c_str());
  return 0;
}

int ZYNSystemManagerGen4::SetUuid(const char* uuid) {
  if (!Allowed())
    return 1;
  uint8_t block[kHostBlockSize] = {};
  if (ReadHostBlock(block))
    return 1;
  block[0] = 1;
  block[1] = 0;
  std::memset(block + 2, 0, kUuidLength);
  const std::string text = uuid ? std::string(uuid).substr(0, kUuidLength) : std::string();
  std::memcpy(block + 2, text.data(), text.size());
  const uint32_t erase[2] = {0, m_host_erase_size};
  int status = Normal(kEraseHost, erase, sizeof erase, nullptr, 0);
  if (status < 0) {
    std::printf("ERROR: Failed to erase the host nonvolatile memory, status %d.\n", status);
    return 1;
  }
  if (uint32_t(status) != m_host_erase_size) {
    std::printf("ERROR: Mismatch between the number of bytes to erase (%u) and the\n"
                "       number of bytes erased (%d).\n",
                m_host_erase_size, status);
    return 1;
  }
  uint8_t request[4 + kHostBlockSize] = {};
  std::memcpy(request + 4, block, kHostBlockSize);
  status = Normal(kWriteHost, request, sizeof request, nullptr, 0);
  if (status < 0) {
    std::printf("ERROR: Failed to write %zu B to the host nonvolatile memory, status %d.\n", sizeof request, status);
    return 1;
  }
  if (status != int(kHostBlockSize)) {
    std::printf("ERROR: Mismatch between the number of bytes to write (%zu) and the\n"
                "       number of bytes written (%d).\n",
                sizeof request, status);
    return 1;
  }
  std::printf("INFO: Wrote UUID '%s'.\n", text.c_str());
  return 0;
}

// -------------------------------------------------------------- layout ---

int ZYNSystemManagerGen4::ReadAddressInfo(AddressInfo* info) {
  if (!AtLeast(1, 4)) {
    *info = {0x01000000, 0x07000000, 0x00F43EFC, 0x01000000};
    return 0;
  }
  uint32_t words[4] = {};
  const int status = Immediate(kAddressInfo, nullptr, 0, words, sizeof words);
  if (status != 0) {
    std::printf("ERROR: Failed to get the address generation information, status %d.\n", status);
    return 1;
  }
  *info = {words[0], words[1], words[2], words[3]};
  // Every step of the layout is a region; the area must stay addressable.
  if (info->region_size == 0 || uint64_t(info->area_start) + info->area_size > 0x100000000ull ||
      info->area_size / info->region_size > kMaxRegions) {
    std::printf("ERROR: The system manager reported an unusable image area (start 0x%08X, size 0x%08X,\n"
                "       region size 0x%08X).\n",
                info->area_start, info->area_size, info->region_size);
    return 1;
  }
  return 0;
}

void ZYNSystemManagerGen4::PrintLayout(int indent, const AddressInfo& info, const std::vector<Metadata>& images) {
  const uint64_t region = info.region_size;
  const uint64_t end = uint64_t(info.area_start) + info.area_size;
  std::printf("%*c-------------------------\n", indent, ' ');
  std::printf("%*c  Region  | Image | Size \n", indent, ' ');
  std::printf("%*c-------------------------\n", indent, ' ');
  const auto shown = [&](uint64_t address, unsigned* value, const char** unit) {
    SizeAndUnit(std::min<uint64_t>(region, end > address ? end - address : 0), value, unit);
  };
  uint64_t cursor = RoundUp(info.area_start, region);
  unsigned value;
  const char* unit;
  for (const Metadata& m : images) {
    while (cursor < Start(m)) {
      shown(cursor, &value, &unit);
      std::printf("%*c0x%08X      -   %u %s\n", indent, ' ', unsigned(cursor), value, unit);
      cursor += region;
    }
    // A record reaching past the area shows no more than the area holds.
    const uint64_t image_end = uint64_t(Start(m)) + Size(m);
    const uint64_t shown_end = std::min(image_end, std::max(end, uint64_t(Start(m)) + 1));
    for (uint64_t a = Start(m); a < shown_end; a += region) {
      shown(a, &value, &unit);
      std::printf("%*c0x%08X      %u   %u %s\n", indent, ' ', unsigned(a), m[4], value, unit);
    }
    cursor = std::max(cursor, RoundUp(image_end, region));
  }
  while (end > 0 && cursor < end - 1) {
    shown(cursor, &value, &unit);
    std::printf("%*c0x%08X      -   %u %s\n", indent, ' ', unsigned(cursor), value, unit);
    cursor += region;
  }
  std::printf("%*c-------------------------\n", indent, ' ');
}

int ZYNSystemManagerGen4::ShowMemoryLayout() {
  AddressInfo info{};
  if (ReadAddressInfo(&info))
    return 1;
  std::vector<Metadata> valid;
  for (int32_t i = 0; i < m_nof_images; ++i) {
    Metadata m{};
    if (ReadMetadata(i, &m) != 0)
      return 1;
    if (ValidRecord(m))
      valid.push_back(m);
  }
  std::stable_sort(valid.begin(), valid.end(), [](const Metadata& a, const Metadata& b) { return Start(a) < Start(b); });
  std::putchar('\n');
  PrintLayout(1, info, valid);
  return 0;
}

bool ZYNSystemManagerGen4::Place(const AddressInfo& area, std::vector<std::pair<uint32_t, uint32_t>> occupied,
                                 uint64_t size, uint32_t* address) {
  std::stable_sort(occupied.begin(), occupied.end());
  const uint64_t region = area.region_size;
  const uint64_t end = uint64_t(area.area_start) + area.area_size;
  uint64_t cursor = RoundUp(area.area_start, region);
  for (const auto& image : occupied) {
    const uint64_t image_end = uint64_t(image.first) + image.second;
    if (image_end <= cursor)
      continue; // wholly behind the cursor: overlapping records never move it back
    if (image.first > cursor + size)
      break;
    cursor = std::max(cursor, RoundUp(image_end, region));
  }
  if (end == 0 || end - 1 <= cursor + size || cursor > 0xFFFFFFFFull)
    return false;
  *address = uint32_t(cursor);
  return true;
}

void ZYNSystemManagerGen4::PrintImageEntry(int32_t image, const Metadata& m, bool is_default, bool is_current) {
  std::printf("Image %2d", image);
  if (is_default)
    std::printf(" (default) ");
  if (is_current)
    std::printf(" (current) ");
  std::printf("\n--------\n");
  if (m[5] != 1) {
    Line("Not valid.");
    return;
  }
  std::printf("%14s %s (%u B)\n", "Size:", FormatByteSize(Size(m)).c_str(), Size(m));
  std::printf("%14s %s\n", "Revision:", Field(&m[16], 32).c_str());
  std::printf("%14s %s\n", "Description:", Field(&m[48], 32).c_str());
  const std::string part = Field(&m[96], 16);
  std::printf("%14s %s\n", "Part number:", part.empty() ? "N/A" : part.c_str());
  std::printf("%14s ", "MD5:");
  for (int i = 0; i < 16; ++i)
    std::printf("%02X", m[80 + i]);
  std::putchar('\n');
  std::printf("%14s 0x%08X\n", "Address:", Start(m));
  if (AtLeast(1, 2) && (m[0] > 1 || (m[0] == 1 && m[1] >= 2))) {
    uint64_t seconds;
    std::memcpy(&seconds, &m[112], 8);
    std::printf("%14s %s\n", "Timestamp:", TimeText(seconds).c_str());
  }
}

int ZYNSystemManagerGen4::ListImages() {
  if (!Allowed())
    return 1;
  PrintUuid();
  int32_t default_image = -1, current_image = -1;
  if (ReadDefaultImage(&default_image) != 0)
    return 1;
  if (ReadCurrentImage(&current_image) != 0)
    current_image = -1;
  for (int32_t i = 0; i < m_nof_images; ++i) {
    Metadata m{};
    const int status = ReadMetadata(i, &m);
    if (status != 0) {
      std::printf("ERROR: Failed to read metadata for image %d, status %d.\n", i, status);
      continue;
    }
    std::putchar('\n');
    PrintImageEntry(i, m, i == default_image, i == current_image);
    std::putchar('\n');
  }
  return 0;
}

int ZYNSystemManagerGen4::ComputeHash(int32_t image) {
  std::printf("INFO: Computing and updating hash for firmware image %d.\n"
              "      Please allow up to a minute for the operation to complete.\n",
              image);
  const uint32_t n = uint32_t(image);
  const int status = Normal(kComputeHash, &n, 4, nullptr, 0);
  if (status != 0) {
    std::printf("ERROR: Failed to compute the hash for firmware image '%d', status %d.\n", image, status);
    return 1;
  }
  Metadata m{};
  const int read = ReadMetadata(image, &m);
  if (read != 0) {
    std::printf("ERROR: Failed to read metadata for image %d, status %d.\n", image, read);
    return 1;
  }
  std::putchar('\n');
  PrintImageEntry(image, m, false, false);
  return 0;
}

// --------------------------------------------------------- programming ---

int ZYNSystemManagerGen4::CheckFile(FileParser* file) {
  if (!file)
    return 0;
  const uint64_t size = file->DataLength();
  if (size == 0) {
    std::printf("ERROR: Invalid file size %d B, expected a strictly positive value.\n", 0);
    return 1;
  }
  if (!m_images_available)
    return 0; // the image operations refuse on their own; the system-manager firmware is checked apart
  AddressInfo info{};
  if (ReadAddressInfo(&info))
    return 1;
  if (size > info.largest_image) {
    unsigned a, b;
    const char *ua, *ub;
    SizeAndUnit(size, &a, &ua);
    SizeAndUnit(info.largest_image, &b, &ub);
    std::printf("ERROR: The image is larger than the maximum image size:\n\n"
                "       %u %s > %u %s (%u B > %u B)\n\n",
                a, ua, b, ub, unsigned(std::min<uint64_t>(size, 0xFFFFFFFFu)), info.largest_image);
    Line("       This can happen if the chosen firmware file does not\n"
         "       match the target digitizer.");
    return 1;
  }
  return 0;
}

int ZYNSystemManagerGen4::Erase(FileParser*, bool) {
  if (!Allowed())
    return 1;
  Metadata m{};
  int status = ReadMetadata(m_image, &m);
  if (status != 0) {
    std::printf("ERROR: Failed to read the metadata of image %d, status %d.\n", m_image, status);
    return 1;
  }
  if (Erased(m)) {
    std::printf("INFO: Image %d is already erased.", m_image);
    std::fflush(stdout);
    return 0;
  }
  const uint32_t n = uint32_t(m_image);
  MarkChanged();
  status = Immediate(kEraseImage, &n, 4, nullptr, 0);
  if (status != 0) {
    std::printf("ERROR: Failed to issue the erase operation, status %d.\n", status);
    return 1;
  }
  int final_status = 0;
  if (PollWhileBusy(kEraseTimeoutMs, "erase", Size(m), &final_status) != 0)
    return 1;
  if (final_status < 0) {
    std::printf("\nERROR: Erase operation failed, status %d.\n", final_status);
    return 1;
  }
  std::fflush(stdout);
  return 0;
}

int ZYNSystemManagerGen4::WriteStream(FileParser* file, unsigned short command, uint64_t size) {
  file->SetBlockSize(kWriteBlock);
  if (file->Clear() != 0) {
    Line("\nERROR: Failed to read data from the image parser.");
    return 1;
  }
  ProgressLine progress(size, "B");
  uint64_t done = 0;
  bool write_failed = false;
  const int result = ForEachPiece(file, [&](const uint8_t* data, uint32_t length) {
    write_failed = true;
    const int status = Normal(command, data, length, nullptr, 0);
    if (status < 0) {
      std::printf("\nERROR: Failed to write %u bytes, status %d.\n", length, status);
      return 1;
    }
    if (uint32_t(status) != length) {
      std::printf("\nERROR: Mismatch between the number of bytes transferred (%d) and\n"
                  "       the reported number of bytes written (%d).\n",
                  int(length), status);
      return 1;
    }
    write_failed = false;
    done += length;
    progress.Show(done);
    return 0;
  });
  if (result != 0 && !write_failed && !StopRequested())
    Line("\nERROR: Failed to read data from the image parser.");
  return result;
}

int ZYNSystemManagerGen4::ReadBackStream(FileParser* file, unsigned short command, uint64_t size) {
  file->SetBlockSize(kReadBlock);
  if (file->Clear() != 0)
    return 1;
  ProgressLine progress(size, "B");
  uint64_t done = 0;
  uint8_t back[kReadBlock];
  const int result = ForEachPiece(file, [&](const uint8_t* data, uint32_t length) {
    const int status = Normal(command, nullptr, 0, back, length);
    if (status < 0) {
      std::printf("\nERROR: Failed to read %u bytes, status %d.\n", length, status);
      return 1;
    }
    if (uint32_t(status) != length) {
      std::printf("\nERROR: Mismatch between the number of bytes transferred (%d) and\n"
                  "       the reported number of bytes read (%d).\n",
                  int(length), status);
      return 1;
    }
    for (uint32_t i = 0; i < length; ++i)
      if (back[i] != data[i]) {
        char line[64];
        std::snprintf(line, sizeof line, "ERROR: Mismatch detected at byte 0x%08X.", unsigned(done + i));
        if (command == kReadImage)
          return VerifyMismatch(*this, line);
        std::printf("\n%s\n", line);
        return 1;
      }
    done += length;
    progress.Show(done);
    return 0;
  });
  if (result != 0)
    return result;
  std::putchar('\n');
  return 0;
}

int ZYNSystemManagerGen4::FileDigest(FileParser* file, uint8_t* digest) {
  std::string md5;
  if (file->ReadData(&md5) != 0) {
    Line("ERROR: Failed to compute the MD5 hash of the target image.");
    return 1;
  }
  if (Md5Bytes(md5, digest) != 0) {
    std::printf("ERROR: Failed to convert the MD5 hash '%s'\n       to a byte array.\n", md5.c_str());
    return 1;
  }
  return 0;
}

int ZYNSystemManagerGen4::FindPlace(uint64_t size, bool free_target, uint32_t* address) {
  AddressInfo info{};
  if (ReadAddressInfo(&info))
    return 1;
  if (size > info.largest_image) {
    unsigned a, b;
    const char *ua, *ub;
    SizeAndUnit(size, &a, &ua);
    SizeAndUnit(info.largest_image, &b, &ub);
    std::printf("ERROR: The image is larger than the maximum image size:\n\n"
                "       %u %s > %u %s (%u B > %u B)\n\n",
                a, ua, b, ub, unsigned(std::min<uint64_t>(size, 0xFFFFFFFFu)), info.largest_image);
    Line("       This can happen if the chosen firmware file does not\n"
         "       match the target digitizer.");
    return 1;
  }
  std::vector<std::pair<uint32_t, uint32_t>> occupied;
  std::vector<Metadata> valid;
  bool readable = true;
  for (int32_t i = 0; i < m_nof_images && readable; ++i) {
    Metadata m{};
    readable = ReadMetadata(i, &m) == 0;
    // The erase before the write frees the target's flash.
    if (free_target && i == m_image)
      continue;
    if (readable && !Erased(m))
      occupied.emplace_back(Start(m), Size(m));
    if (readable && ValidRecord(m))
      valid.push_back(m);
  }
  if (!readable || !Place(info, occupied, size, address)) {
    unsigned value;
    const char* unit;
    SizeAndUnit(size, &value, &unit);
    std::printf("ERROR: There is not enough contiguous memory available for a\n"
                "       file of size %u %s (%u B).\n",
                value, unit, unsigned(std::min<uint64_t>(size, 0xFFFFFFFFu)));
    std::printf("       Free up memory by erasing an appropriate image.\n"
                "       This is the current memory layout:\n");
    std::stable_sort(valid.begin(), valid.end(),
                     [](const Metadata& a, const Metadata& b) { return Start(a) < Start(b); });
    PrintLayout(7, info, valid);
    return 1;
  }
  return 0;
}

int ZYNSystemManagerGen4::CheckBoot(bool force) {
  if (!Allowed())
    return 1;
  if (m_device->IsPCIeDevice() && !force) {
    Line("ERROR: Booting an image directly is not allowed for PCIe digitizers.\n"
         "       Use '--set-default-image' and power cycle the digitizer.");
    return 1;
  }
  return 0;
}

int ZYNSystemManagerGen4::CheckPlan(const FlashPlan& plan) {
  if (ZYNWrapper::CheckPlan(plan) != 0)
    return 1;
  if (!plan.update || !plan.file || !Allowed())
    return 0; // the operations refuse on their own before they write
  if (!plan.erase) {
    Metadata target{};
    if (ReadMetadata(m_image, &target) != 0 || !Erased(target))
      return 0; // Update itself refuses, before it writes
  }
  uint8_t digest[16];
  uint32_t address = 0;
  return FileDigest(plan.file, digest) != 0 || FindPlace(plan.file->DataLength(), plan.erase, &address) != 0 ? 1 : 0;
}

int ZYNSystemManagerGen4::Update(FileParser* file, const char* revision, const char* description) {
  if (!Allowed())
    return 1;
  // Only an erased target: an image in use holds flash whether or not it
  // is valid, and one whose record cannot be read may as well.
  Metadata target{};
  int status = ReadMetadata(m_image, &target);
  if (status != 0) {
    std::printf("ERROR: Failed to read metadata for image %d, status %d.\n", m_image, status);
    return 1;
  }
  if (!Erased(target)) {
    Line("ERROR: Target image is already written, update cannot proceed.\n"
         "       Please include the erase option (-e/--erase) to erase the\n"
         "       target image prior to updating.");
    return 1;
  }
  uint8_t digest[16];
  if (FileDigest(file, digest) != 0)
    return 1;
  uint32_t address = 0;
  if (FindPlace(file->DataLength(), false, &address) != 0)
    return 1;
  const uint64_t size = file->DataLength();
  std::printf("INFO: Placing the image starting at address 0x%08X.\n", address);
  const uint32_t open[3] = {uint32_t(m_image), address, uint32_t(size)};
  MarkChanged();
  status = Normal(kOpenImageWrite, open, sizeof open, nullptr, 0);
  if (status != 0) {
    std::printf("ERROR: Failed to open image %u for programming, status %d.\n", unsigned(m_image), status);
    return 1;
  }
  if (WriteStream(file, kWriteImage, size) != 0)
    return 1;
  std::printf("\nINFO: Verifying MD5 hash value... ");
  std::fflush(stdout);
  uint8_t close[20];
  const uint32_t digest_length = 16;
  std::memcpy(close, &digest_length, 4);
  std::memcpy(close + 4, digest, 16);
  status = Normal(kCloseImageWrite, close, sizeof close, nullptr, 0);
  if (status == kStatusDigestMismatch) {
    std::printf("\nERROR: MD5 mismatch (%d).\n", status);
    return 1;
  }
  if (status != 0) {
    std::printf("\nERROR: Failed to close image %u, status %d.\n", unsigned(m_image), status);
    return 1;
  }
  Line("done.");
  if ((status = SetImageDescription(m_image, description ? description : "")) != 0) {
    std::printf("ERROR: Failed to set the description for image %u, status %d.\n", unsigned(m_image), status);
    return 1;
  }
  if ((status = SetImageRevision(m_image, revision ? revision : "")) != 0) {
    std::printf("ERROR: Failed to set the revision for image %u, status %d.\n", unsigned(m_image), status);
    return 1;
  }
  BundleImageEntry entry;
  if (file->GetSelectedImage(&entry) == 0 && !entry.fw_part_number.empty()) {
    Metadata m{};
    status = WriteField(m_image, 96, 16, entry.fw_part_number, &m);
    if (status != 0) {
      std::printf("ERROR: Failed to set the FW part number for image %u, status %d.\n", unsigned(m_image), status);
      return 1;
    }
    std::printf("INFO: Wrote part number '%s' to image %d metadata.\n", Field(&m[96], 16).c_str(), m_image);
  }
  if (AtLeast(1, 2)) {
    time_t now = std::time(nullptr);
    if (now == time_t(-1)) {
      Line("ERROR: Failed to get the current time.");
      std::printf("WARNING: Failed to get a timestamp, using '%lu'.\n", 0ul);
      now = 0;
    }
    Metadata m{};
    const uint64_t seconds = uint64_t(now);
    std::string bytes(reinterpret_cast<const char*>(&seconds), 8);
    status = WriteField(m_image, 112, 8, bytes, &m);
    if (status != 0) {
      std::printf("ERROR: Failed to set the timestamp for image %u, status %d.\n", unsigned(m_image), status);
      return 1;
    }
    std::printf("INFO: Wrote timestamp '%s' to image %d metadata.\n", TimeText(seconds).c_str(), m_image);
  }
  return 0;
}

int ZYNSystemManagerGen4::Verify(FileParser* file) {
  if (!Allowed())
    return 1;
  if (!IsValid(m_image))
    return VerifyInvalidImage(*this);
  const uint32_t n = uint32_t(m_image);
  const int status = Normal(kOpenImageRead, &n, 4, nullptr, 0);
  if (status != 0) {
    std::printf("ERROR: Failed to open image %u for reading, status %d.\n", n, status);
    return 1;
  }
  return ReadBackStream(file, kReadImage, file->DataLength());
}

int ZYNSystemManagerGen4::UpdateSystemManager(FileParser* file, bool force) {
  const uint64_t size = file ? file->DataLength() : 0;
  if (size < 1) {
    std::printf("ERROR: Invalid file size %d B, expected a strictly positive value.\n", 0);
    return 1;
  }
  if (size > kMaxFirmwareSize) {
    std::printf("ERROR: The file size is not expected to exceed %s (%d B)\n"
                "       but the target file is %s (%d B).\n\n"
                "       Make sure that the target file contains a firmware image\n"
                "       for the digitizer's system manager.\n",
                FormatByteSize(kMaxFirmwareSize).c_str(), int(kMaxFirmwareSize), FormatByteSize(size).c_str(),
                int(std::min<uint64_t>(size, 0x7FFFFFFF)));
    return 1;
  }
  if (!force) {
    Line("ERROR: Updating the system manager firmware requires the --force option.");
    return 1;
  }
  // Erase, write, verify and switch: one transaction a row, in order. A
  // row's done text is printed as a line once it has succeeded.
  enum Sends { kNothing, kImageData, kReadBack, kImageSize };
  static const struct {
    const char* heading;
    Command command;
    bool immediate;
    Sends sends;
    const char* failure; // null: the data stream prints its own
    const char* done;
  } kSteps[] = {
      {"\nINFO: Erasing the system manager firmware.", kEraseFirmware, false, kNothing,
       "\nERROR: The erase operation failed, status %d.\n", "INFO: Erase successful."},
      {"\nINFO: Updating the system manager firmware.", kOpenFirmwareWrite, false, kNothing,
       "ERROR: Failed to open the system manager firmware image for programming, status %d.\n", nullptr},
      {nullptr, kWriteFirmware, false, kImageData, nullptr, ""},
      {nullptr, kCloseFirmwareWrite, false, kImageSize,
       "ERROR: Failed to close the system manager firmware image, status %d.\n", "INFO: Update successful."},
      {"\nINFO: Verifying the system manager firmware.", kOpenFirmwareRead, false, kNothing,
       "ERROR: Failed to open the system manager firmware image for reading, status %d.\n", nullptr},
      {nullptr, kReadFirmware, false, kReadBack, nullptr, "INFO: Verification successful.\n"},
      {nullptr, kSwitchFirmware, true, kNothing,
       "ERROR: Failed to switch to the new system manager firmware image, status %d.\n",
       "INFO: Image switch successful."},
  };
  const uint32_t length = uint32_t(size);
  for (const auto& step : kSteps) {
    if (step.heading)
      Line(step.heading);
    int status = 0;
    switch (step.sends) {
    case kImageData:
      status = WriteStream(file, step.command, size);
      break;
    case kReadBack:
      status = ReadBackStream(file, step.command, size);
      break;
    case kImageSize:
      status = Normal(step.command, &length, 4, nullptr, 0);
      break;
    case kNothing:
      status = step.immediate ? Immediate(step.command, nullptr, 0, nullptr, 0)
                              : Normal(step.command, nullptr, 0, nullptr, 0);
      break;
    }
    if (status != 0) {
      if (step.failure)
        std::printf(step.failure, status);
      return 1;
    }
    if (step.done)
      Line(step.done);
  }
  return 0;
}

// -------------------------------------------------------------- tables ---

struct ZYNSystemManagerGen4::Table {
  unsigned short count_command, map_command;
  const char *count_failure, *count_line, *allocation_failure, *map_failure;
  int dashes;
  const char* header;
  const char* words[4];
  // One line for an identifier, its line end included.
  std::function<void(uint32_t id)> line;
  // Read after the count, and after the map before the table; false ends
  // the table with 1.
  std::function<bool()> after_count = nullptr;
  std::function<bool()> before = nullptr;
  // The group heading of an entry, for tables printed in groups.
  std::function<bool(uint32_t id, uint32_t* group)> group_of = nullptr;
  std::function<void(uint32_t group)> group_heading = nullptr;
};

void ZYNSystemManagerGen4::PrintGroupHeading(unsigned short command, uint32_t group) {
  uint8_t g[36] = {};
  const int s = Immediate(command, &group, 4, g, sizeof g);
  if (s != 0)
    std::printf(" Missing group information, status %d.\n", s);
  else
    std::printf(" %s\n", Field(g + 4, 32).c_str());
}

int ZYNSystemManagerGen4::ListTable(const Table& t) {
  uint32_t n = 0;
  int status = Immediate(t.count_command, nullptr, 0, &n, 4);
  if (status != 0) {
    std::printf(t.count_failure, status);
    return 1;
  }
  std::printf(t.count_line, n);
  if (n > kMaxTableEntries) {
    std::printf("ERROR: The system manager reports %u entries, more than one reply holds (%u).\n", n,
                kMaxTableEntries);
    return 1;
  }
  if (t.after_count && !t.after_count())
    return 1;
  std::vector<uint32_t> ids(size_t(n) + 1, 0);
  status = Immediate(t.map_command, nullptr, 0, ids.data(), (n + 1) * 4);
  if (status != 0) {
    std::printf(t.map_failure, status);
    return 1;
  }
  if (t.before && !t.before())
    return 1;
  const std::string dashes(size_t(t.dashes), '-');
  std::printf("%s\n", dashes.c_str());
  std::printf(t.header, t.words[0], t.words[1], t.words[2], t.words[3]);
  std::printf("%s\n", dashes.c_str());
  uint32_t last_group = 0;
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t group = 0;
    if (t.group_of && t.group_of(ids[i], &group) && group != last_group) {
      if (i > 0)
        std::printf("%s\n", dashes.c_str());
      t.group_heading(group);
      std::printf("%s\n", dashes.c_str());
      last_group = group;
    }
    t.line(ids[i]);
  }
  return 0;
}

int ZYNSystemManagerGen4::ListSensors() {
  const bool grouped = AtLeast(1, 4);
  Table t{kSensorCount,
          kSensorMap,
          "ERROR: Failed to retrieve the number of sensors, status %d.\n",
          "INFO: Found %u sensors.\n",
          "ERROR: Failed to allocate memory for the sensor map.",
          "ERROR: Failed to retrieve the sensor map, status %d.\n",
          60,
          " %5s | %-32s | %8s | %4s\n",
          {"ID", "Description", "Value", "Unit"},
          nullptr};
  uint8_t record[64];
  int record_status = 0;
  const auto read = [&](uint32_t id) {
    std::memset(record, 0, sizeof record);
    record_status = Immediate(grouped ? kSensorGrouped : kSensor, &id, 4, record, grouped ? 64 : 44);
    return record_status == 0;
  };
  if (grouped) {
    t.group_of = [&](uint32_t id, uint32_t* group) {
      if (!read(id))
        return false;
      *group = U32(record + 44);
      return true;
    };
    t.group_heading = [this](uint32_t group) { PrintGroupHeading(kSensorGroup, group); };
  }
  t.line = [&](uint32_t id) {
    if (!grouped)
      read(id);
    if (record_status != 0) {
      std::printf(" %5u   Error %d\n", id, record_status);
      return;
    }
    std::printf(" %5u   %-32s   ", id, Field(record + 4, 32).c_str());
    const uint32_t request[2] = {id, 1};
    float value = 0;
    const int s = Normal(kSensorValue, request, sizeof request, &value, 4);
    if (s < 0) {
      std::printf("Error %d ", s);
      if (s == kStatusUncalibrated)
        std::printf("(UNCALIBRATED)");
    } else {
      std::printf("%8.03f   %4s ", double(value), Field(record + 36, 8).c_str());
    }
    std::putchar('\n');
  };
  return ListTable(t);
}

int ZYNSystemManagerGen4::ListBootStatus() {
  Table t{kBootEntryCount,
          kBootEntryMap,
          "ERROR: Failed to retrieve the number of boot entries, status %d.\n",
          "INFO: Found %u boot entries.\n",
          "ERROR: Failed to allocate memory for the boot map.",
          "ERROR: Failed to retrieve the boot map, status %d.\n",
          53,
          " %5s | %-32s | %8s\n",
          {"ID", "Description", "Status", ""},
          nullptr};
  t.before = [&] {
    int32_t state = 0;
    int s = Immediate(kCurrentState, nullptr, 0, &state, 4);
    if (s != 0) {
      std::printf("ERROR: Failed to retrieve the current state, status %d.\n", s);
      return false;
    }
    if (!AtLeast(1, 4)) {
      std::printf("INFO: In state %d.\n", state);
      return true;
    }
    uint8_t info[36] = {};
    const uint32_t id = uint32_t(state);
    s = Immediate(kStateInfo, &id, 4, info, sizeof info);
    if (s != 0) {
      std::printf("ERROR: Failed to retrieve the information entry for the current state, status %d.\n", s);
      return false;
    }
    std::printf("INFO: In state '%s' (%d).\n", Field(info + 4, 32).c_str(), state);
    return true;
  };
  t.line = [&](uint32_t id) {
    uint8_t r[40] = {};
    const int s = Immediate(kBootEntry, &id, 4, r, sizeof r);
    if (s != 0) {
      std::printf(" %5u   Error %d\n", id, s);
      return;
    }
    int32_t value;
    std::memcpy(&value, r + 4, 4);
    std::printf(" %5u   %-32s   %8d\n", id, Field(r + 8, 32).c_str(), value);
  };
  return ListTable(t);
}

int ZYNSystemManagerGen4::ListCalibrationBlocks() {
  Table t{kCalibrationCount,
          kCalibrationMap,
          "ERROR: Failed to retrieve the number of supported calibration blocks, status %d.\n",
          "INFO: Found %u supported calibration blocks.\n",
          "ERROR: Failed to allocate memory for the map of the supported calibration blocks.",
          "ERROR: Failed to retrieve the map of the supported calibration blocks, status %d.\n",
          64,
          " %5s | %-32s | %-8s | %-8s \n",
          {"ID", "Description", "Min", "Max"},
          nullptr};
  t.line = [&](uint32_t id) {
    uint8_t r[40] = {};
    const int s = Immediate(kCalibrationBlock, &id, 4, r, sizeof r);
    if (s != 0) {
      std::printf(" %5u   Error %d\n", id, s);
      return;
    }
    std::printf(" %5u   %-32s   %u.%u        %u.%u\n", id, Field(r + 8, 32).c_str(), r[4], r[5], r[6], r[7]);
  };
  return ListTable(t);
}

int ZYNSystemManagerGen4::ListFaults() {
  if (!AtLeast(1, 4)) {
    Line("ERROR: Listing faults requires system manager version 1.4 or later.");
    return 1;
  }
  Table t{kFaultCount,
          kFaultMap,
          "ERROR: Failed to retrieve the number of fault entries, status %d.\n",
          "INFO: Found %u fault entries.\n",
          "ERROR: Failed to allocate memory for the fault map.",
          "ERROR: Failed to retrieve the fault map, status %d.\n",
          53,
          " %5s | %-32s | %8s\n",
          {"ID", "Description", "Status", ""},
          nullptr};
  uint8_t record[64];
  int record_status = 0;
  t.group_of = [&](uint32_t id, uint32_t* group) {
    std::memset(record, 0, sizeof record);
    record_status = Immediate(kFault, &id, 4, record, sizeof record);
    if (record_status != 0)
      return false;
    *group = U32(record + 36);
    return true;
  };
  t.group_heading = [this](uint32_t group) { PrintGroupHeading(kFaultGroup, group); };
  t.line = [&](uint32_t id) {
    if (record_status != 0) {
      std::printf(" %5u   Error %d\n", id, record_status);
      return;
    }
    std::printf(" %5u   %-32s   ", id, Field(record + 4, 32).c_str());
    int32_t value = 0;
    const int s = Normal(kFaultValue, &id, 4, &value, 4);
    if (s != 0)
      std::printf("Error %d\n", s);
    else
      std::printf("%8d\n", value);
  };
  return ListTable(t);
}

int ZYNSystemManagerGen4::ListStatus() {
  if (!AtLeast(1, 4)) {
    Line("ERROR: Listing the status table requires system manager version 1.4 or later.");
    return 1;
  }
  Table t{kStatusCount,
          kStatusMap,
          "ERROR: Failed to retrieve the number of status entries, status %d.\n",
          "INFO: Found %u status entries.\n",
          "ERROR: Failed to allocate memory for the status map.",
          "ERROR: Failed to retrieve the status map, status %d.\n",
          53,
          " %5s | %-32s | %s\n",
          {"ID", "Description", "Status", ""},
          nullptr};
  t.after_count = [&] {
    int32_t current = 0;
    const int status = Immediate(kCurrentStatus, nullptr, 0, &current, 4);
    if (status != 0) {
      std::printf("ERROR: Failed to retrieve the current status, status %d.\n", status);
      return false;
    }
    if (current == 0)
      Line("INFO: No errors reported.");
    else
      std::printf("INFO: The current status is '%d', see the table below.\n", current);
    return true;
  };
  t.line = [&](uint32_t id) {
    uint8_t r[40] = {};
    const int s = Immediate(kStatusEntry, &id, 4, r, sizeof r);
    if (s != 0) {
      std::printf(" %5u   Error %d\n", id, s);
      return;
    }
    std::printf(" %5u   %-32s   %s\n", id, Field(r + 8, 32).c_str(), U32(r + 4) ? "Set" : "Cleared");
  };
  return ListTable(t);
}

int ZYNSystemManagerGen4::ClearFaults() {
  if (!AtLeast(1, 4)) {
    Line("ERROR: Clearing faults requires system manager version 1.4 or later.");
    return 1;
  }
  const int status = Normal(kClearFaults, nullptr, 0, nullptr, 0);
  if (status != 0) {
    std::printf("ERROR: Failed to clear faults, status %d.\n", status);
    return 1;
  }
  Line("INFO: Cleared all fault conditions.");
  return 0;
}

} // namespace zynupdater
