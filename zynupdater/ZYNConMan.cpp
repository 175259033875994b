// The configuration-manager wrappers over I2C and SPI: the transport table,
// construction, version tests, metadata, default and candidate images, UUID
// and the memory layout. Image programming is in ZYNConManImages.cpp.
#include "ZYNConMan.h"

#include "ZYN.h"
#include "ZYNClock.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace zynupdater {

namespace {

void Line(const char* text) { std::printf("%s\n", text); }

[[noreturn]] void Refuse(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Refuse(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  throw ConManException(text);
}

const char kCommunicate[] = "ERROR: Failed to communicate with configuration manager.";

// How an SPI command carries the argument and the payload.
enum class SpiSends { kNothing, kByte, kWord, kBytePayload, kPayload };

struct ServiceRow {
  ConManService service;
  // I2C: a USB vendor request; request 0 means the service has none.
  bool i2c_write;
  uint32_t i2c_request;
  uint32_t i2c_index;
  uint32_t i2c_read_length; // the length of a read; 0: what the caller asks
  // SPI: a configuration-manager command; none when spi_has is false.
  bool spi_has;
  uint8_t spi_command;
  SpiSends spi_sends;
};

using S = ConManService;
const ServiceRow kServices[] = {
    {S::kVersion, false, 80, 0, 4, true, 0, SpiSends::kNothing},
    {S::kFlashId, false, 151, 0, 4, true, 1, SpiSends::kNothing},
    {S::kNofImages, false, 85, 0, 4, true, 53, SpiSends::kNothing},
    {S::kNofImagesOld, false, 81, 0, 4, true, 48, SpiSends::kNothing},
    {S::kDefaultImageOld, false, 85, 0, 4, true, 53, SpiSends::kNothing},
    {S::kMetadata, false, 82, 0, 32, true, 49, SpiSends::kByte},
    {S::kNonvolatile, false, 94, 0, 64, true, 4, SpiSends::kNothing},
    {S::kCurrentImage, false, 84, 0, 4, true, 54, SpiSends::kNothing},
    {S::kBootStatus, false, 88, 0, 4, true, 65, SpiSends::kNothing},
    {S::kBootedCandidate, false, 95, 0, 4, true, 60, SpiSends::kNothing},
    {S::kSetDefault, true, 86, 0, 0, true, 52, SpiSends::kWord},
    {S::kSetCandidate, true, 0, 0, 0, true, 57, SpiSends::kWord},
    {S::kConfirmCandidate, true, 0, 0, 0, true, 58, SpiSends::kNothing},
    {S::kWriteUuid, true, 93, 0, 0, true, 59, SpiSends::kPayload},
    {S::kWriteRevision, true, 89, 0, 0, true, 55, SpiSends::kBytePayload},
    {S::kWriteDescription, true, 90, 0, 0, true, 56, SpiSends::kBytePayload},
    {S::kReset, true, 96, 0, 0, true, 96, SpiSends::kNothing},
    {S::kProbe, false, 20, 0, 4, false, 0, SpiSends::kNothing},
    {S::kHeader, true, 137, 0, 0, true, 16, SpiSends::kBytePayload},
    {S::kData, true, 138, 0, 0, true, 17, SpiSends::kPayload},
    {S::kEndWrite, true, 139, 0, 0, true, 18, SpiSends::kNothing},
    {S::kBeginRead, true, 141, 0, 0, true, 80, SpiSends::kByte},
    {S::kReadData, false, 142, 0, 0, true, 81, SpiSends::kNothing},
    {S::kEndRead, true, 143, 0, 0, true, 82, SpiSends::kNothing},
    {S::kErase, true, 153, 1, 0, true, 32, SpiSends::kByte},
    {S::kEraseProgress, false, 154, 0, 4, true, 33, SpiSends::kNothing},
    {S::kBoot, true, 87, 0, 0, true, 64, SpiSends::kByte},
};

const ServiceRow* Row(ConManService service) {
  for (const ServiceRow& row : kServices)
    if (row.service == service)
      return &row;
  return nullptr;
}

uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

bool ParseRevision(const char* text, uint32_t* value) {
  if (!text || !*text)
    return false;
  errno = 0;
  char* end = nullptr;
  const long long n = std::strtoll(text, &end, 10);
  if (errno != 0 || *end != '\0' || n < INT32_MIN || n > int64_t(UINT32_MAX))
    return false;
  *value = uint32_t(n);
  return true;
}

bool RevisionNumber(const char* text, uint32_t* value) {
  if (ParseRevision(text, value))
    return true;
  Line("ERROR: Failed to convert image revision to an integer.");
  return false;
}

ZYNConManWrapper::ZYNConManWrapper(ZYN* device, Kind kind) : ZYNWrapper(device), m_kind(kind) {}

bool ZYNConManWrapper::Transfer(ConManService service, uint32_t arg, const void* payload, uint32_t payload_length,
                                void* reply, uint32_t reply_length) {
  const ServiceRow* row = Row(service);
  if (!row)
    return false;
  if (m_kind == kSPI) {
    if (!row->spi_has)
      return false;
    std::vector<uint8_t> sent;
    switch (row->spi_sends) {
    case SpiSends::kNothing:
      break;
    case SpiSends::kByte:
    case SpiSends::kBytePayload:
      sent.push_back(uint8_t(arg));
      break;
    case SpiSends::kWord:
      for (int i = 0; i < 4; ++i)
        sent.push_back(uint8_t(arg >> (8 * i)));
      break;
    case SpiSends::kPayload:
      break;
    }
    if (row->spi_sends == SpiSends::kBytePayload || row->spi_sends == SpiSends::kPayload) {
      const uint8_t* p = static_cast<const uint8_t*>(payload);
      sent.insert(sent.end(), p, p + payload_length);
    }
    return m_device->ConManSPI(row->spi_command, sent.empty() ? nullptr : sent.data(), uint32_t(sent.size()), reply,
                               reply ? reply_length : 0) != 0;
  }
  if (row->i2c_request == 0)
    return false;
  if (row->i2c_write) {
    // Over USB 2 a request without data still needs a buffer.
    uint8_t none[4] = {};
    std::vector<uint8_t> data(static_cast<const uint8_t*>(payload ? payload : none),
                              static_cast<const uint8_t*>(payload ? payload : none) + (payload ? payload_length : 0));
    data.resize(PaddedLength(uint32_t(data.size())), 0xFF);
    return m_device->FX2WriteRequest(row->i2c_request, arg, row->i2c_index, long(data.size()),
                                     reinterpret_cast<char*>(data.empty() ? none : data.data())) != 0;
  }
  const uint32_t length = row->i2c_read_length ? row->i2c_read_length : PaddedLength(reply_length);
  std::vector<uint8_t> in(length < 4 ? 4 : length, 0);
  if (m_device->FX2ReadRequest(row->i2c_request, arg, row->i2c_index, long(length),
                               reinterpret_cast<char*>(in.data())) == 0)
    return false;
  if (reply)
    std::memcpy(reply, in.data(), std::min<size_t>(reply_length, in.size()));
  return true;
}

uint32_t ZYNConManWrapper::PaddedLength(uint32_t length) const {
  if (m_kind == kI2C && m_device->IsUSB3Device())
    return (length + 3) / 4 * 4;
  return length;
}

int ZYNConManWrapper::Failed() {
  Line(kCommunicate);
  return 1;
}

void ZYNConManWrapper::Connect() {
  uint8_t version[4] = {};
  if (!Transfer(S::kVersion, 0, nullptr, 0, version, 2))
    Refuse("ERROR: Failed to read version information from the configuration manager.\n");
  m_major = version[0];
  m_minor = version[1];
  if (m_major == 255 && m_minor == 255)
    Refuse("ERROR: The configuration manager returned invalid version information.\n");
  if (m_major != 0 || m_minor < 1)
    Refuse("ERROR: The version reported by the configuration manager (v%u.%u) is\n       not supported by this version "
           "of ZYNUpdater.\n       The supported range is v[%u.%u, %u.%u].\n       Please update the SDK.\n",
           m_major, m_minor, 0u, 1u, 0u, 10u);
  std::printf(Spi() ? "INFO: Connected to configuration manager v%u.%u\n"
                    : "INFO: Connected to configuration manager v%u.%u*\n",
              m_major, m_minor);
  if (m_minor > 10)
    std::printf("WARNING: This ZYNUpdater only supports a configuration manager of\n         v%u.%u or lower but the "
                "module is backwards compatible.\n         However, updating the SDK is recommended.\n",
                0u, 10u);

  const char* name = Spi() ? "SPI" : "USB";
  if (!ReadControllerVersion(&m_controller_major, &m_controller_minor))
    Refuse("ERROR: Failed to read version information from the %s controller.\n", name);
  if (m_controller_major == 0xFFFFFFFF && m_controller_minor == 0xFFFFFFFF)
    Refuse("ERROR: The %s controller returned invalid version information.\n", name);
  const bool accepted = Spi() ? m_controller_major <= 1 : m_controller_major == 1;
  if (!accepted)
    Refuse("ERROR: The version reported by the %s controller (v%u.%u) is not\n       supported by this version of "
           "ZYNUpdater.\n       The supported range is v[%u.%u, %u.%u].\n       Please update the SDK.\n",
           name, m_controller_major, m_controller_minor, Spi() ? 0u : 1u, 0u, 1u, 3u);
  std::printf("INFO: Connected to %s controller v%u.%u\n", name, m_controller_major, m_controller_minor);
  if (m_controller_major == 1 && m_controller_minor > 3)
    std::printf("WARNING: This ZYNUpdater only supports %s controller of\n         v%u.%u or lower but the module is "
                "backwards compatible.\n         Functionality may be limited.\n",
                Spi() ? "an SPI" : "an USB", 1u, 3u);

  const bool full = Spi() ? (m_controller_major >= 2 || (m_controller_major == 1 && m_controller_minor != 0))
                          : (m_controller_major >= 2 || (m_controller_major == 1 && m_controller_minor >= 3));
  if (m_minor >= 9 && !full) {
    if (Spi())
      std::printf("WARNING: The SPI controller (v%u.%u) does not fully support the\n         configuration manager "
                  "(v%u.%u). Some operations will be\n         unavailable, e.g. programming and erasing an image.\n  "
                  "       Full support may be restored by running a firmware with\n         a revision number greater "
                  "than or equal to r41832.\n",
                  m_controller_major, m_controller_minor, m_major, m_minor);
    else
      std::printf("WARNING: The USB controller (v%u.%u) does not fully support the\n         configuration manager "
                  "(v%u.%u). Some operations will be\n         unavailable, e.g. programming and erasing an image.\n  "
                  "       The recommended action is to upgrade the USB controller\n         firmware to v1.3 or "
                  "later.\n",
                  m_controller_major, m_controller_minor, m_major, m_minor);
  }

  uint8_t id[4] = {};
  if (!Transfer(S::kFlashId, 0, nullptr, 0, id, 3))
    Refuse("%s\n", kCommunicate);
  m_flash_id = uint32_t(id[0]) << 16 | uint32_t(id[1]) << 8 | id[2];
  if (m_flash_id != kFlashCypress && m_flash_id != kFlashMicron)
    Refuse("ERROR: Unsupported flash ID 0x%06X reported by the configuration manager.\n", m_flash_id);

  int32_t count = 0;
  if (ReadNofImages(&count) != 0)
    Refuse("Failed to read the supported number of images.\n");
  if (count > kMaxImages)
    Refuse("ERROR: The configuration manager supports %d images but this \n       application only supports %d.\n",
           int(count), int(kMaxImages));
  m_image = -1;
}

int ZYNConManWrapper::ConManAtLeast(uint32_t minor) {
  uint8_t version[4] = {};
  if (!Transfer(S::kVersion, 0, nullptr, 0, version, 2)) {
    Line(kCommunicate);
    return -1;
  }
  return version[0] != 0 || version[1] >= minor ? 1 : 0;
}

int ZYNConManWrapper::ControllerFullSupport() {
  uint32_t major = 0, minor = 0;
  if (!ReadControllerVersion(&major, &minor)) {
    std::printf("ERROR: Failed to communicate with %s controller.\n", ControllerName());
    return -1;
  }
  if (Spi())
    return major >= 2 || (major == 1 && minor != 0) ? 1 : 0;
  return major >= 2 || (major == 1 && minor >= 3) ? 1 : 0;
}

int ZYNConManWrapper::ImageOperationsAllowed(const char* refusal, int* v09) {
  *v09 = ConManAtLeast(9);
  if (*v09 < 0)
    return 1;
  if (!*v09)
    return 0;
  const int full = ControllerFullSupport();
  if (full < 0)
    return 1;
  if (!full) {
    Line(refusal);
    return 1;
  }
  return 0;
}

int ZYNConManWrapper::ReadStatusByte(ConManService service, int32_t* value, uint8_t none) {
  // A failed read must not show as a status: the transfer is checked over
  // I2C as well.
  uint8_t reply[4] = {none};
  const bool ok = Transfer(service, 0, nullptr, 0, reply, 1);
  if (value && (ok || Spi()))
    *value = Spi() ? int32_t(reply[0]) : int32_t(int8_t(reply[0]));
  return ok ? 0 : Failed();
}

int ZYNConManWrapper::ReadCurrentImage(int32_t* image) { return ReadStatusByte(S::kCurrentImage, image, 0); }
// Over SPI nothing arriving reads as 255, no start.
int ZYNConManWrapper::ReadBootStatus(int32_t* status) { return ReadStatusByte(S::kBootStatus, status, 255); }

int ZYNConManWrapper::CheckFlashId() {
  std::printf("INFO: Read flash device ID: 0x%06X (", m_flash_id);
  if (m_flash_id == kFlashCypress)
    Line("Cypress, 1V8, 512 Mbit)");
  else if (m_flash_id == kFlashMicron)
    Line("Micron, 3V, 1 Gbit)");
  else {
    Line("ERROR: Unknown flash ID)");
    return 1;
  }
  return 0;
}

int ZYNConManWrapper::ReadNofImages(int32_t* count) {
  const int v09 = ConManAtLeast(9);
  if (v09 < 0)
    return 1;
  uint8_t reply[4] = {};
  if (!Transfer(v09 ? S::kNofImages : S::kNofImagesOld, 0, nullptr, 0, reply, 1))
    return 1;
  *count = int8_t(reply[0]);
  return 0;
}

int ZYNConManWrapper::GetNofImages(int32_t* count) {
  int32_t n = 0;
  if (ReadNofImages(&n) != 0)
    return Failed();
  if (count)
    *count = n;
  return 0;
}

int ZYNConManWrapper::SetImage(int32_t image) {
  int32_t count = 0;
  if (ReadNofImages(&count) != 0) {
    Line("ERROR: Failed to retrieve the number of images supported by the\n       target device.");
    return 1;
  }
  if (count < 0) {
    Line("ERROR: Invalid number of images reported by the target device.");
    return 1;
  }
  if (image < 0 || image >= count) {
    std::printf("ERROR: Invalid image number %d. The target device, only supports\n       integer values in the range "
                "[0, %d].\n",
                int(image), int(count - 1));
    return 1;
  }
  m_image = image;
  return 0;
}

int ZYNConManWrapper::GetDefaultImage(int32_t*) {
  Line("ERROR: Image number must be specified for this device.");
  return 1;
}

int ZYNConManWrapper::ReadMetadata(int32_t image, ConManImageMetadata* m) {
  int32_t count = 0;
  if (ReadNofImages(&count) != 0) {
    Line("ERROR: Failed to retrieve the number of images supported by the\n       target device.");
    return 1;
  }
  if (image < 0 || image >= count || image >= kMaxImages) {
    std::printf("ERROR: Image %d is outside the supported range [0, %d].\n", int(image), int(count - 1));
    return 1;
  }
  const int v09 = ConManAtLeast(9);
  if (v09 < 0)
    return 1;
  uint8_t raw[32] = {};
  if (!Transfer(S::kMetadata, uint32_t(image), nullptr, 0, raw, Spi() ? 25 : 32))
    return Failed();
  *m = DecodeMetadata(raw, image, v09 != 0);
  return 0;
}

ConManImageMetadata ZYNConManWrapper::DecodeMetadata(const uint8_t* raw, int32_t image, bool v09) {
  ConManImageMetadata m;
  m.image = uint32_t(image);
  m.valid = raw[0] == 255 ? 0 : raw[0];
  m.size = int32_t(uint32_t(raw[1]) | uint32_t(raw[2]) << 8 | uint32_t(raw[3]) << 16 | uint32_t(raw[4] & 0x0F) << 24);
  // The region is a signed nibble.
  m.region = v09 ? int32_t(int8_t(raw[4]) >> 4) : -2;
  m.revision = Le32(raw + 5);
  std::memcpy(m.description, raw + 9, 16);
  m.description[16] = '\0';
  return m;
}

int ZYNConManWrapper::GetImageInfo(int32_t image, uint32_t* valid, uint32_t* size, uint32_t* revision,
                                   char* description) {
  ConManImageMetadata m;
  if (ReadMetadata(image, &m) != 0)
    return 1;
  if (valid)
    *valid = uint32_t(m.valid);
  if (size)
    *size = uint32_t(m.size);
  if (revision)
    *revision = m.revision;
  if (description)
    std::memcpy(description, m.description, sizeof m.description);
  return 0;
}

int ZYNConManWrapper::ReadNonvolatile(std::array<uint8_t, 64>* data) {
  return Transfer(S::kNonvolatile, 0, nullptr, 0, data->data(), 64) ? 0 : 1;
}

int ZYNConManWrapper::ReadDefaultImage(int32_t* image) {
  const int v09 = ConManAtLeast(9);
  if (v09 < 0)
    return 1;
  if (v09) {
    // Unknown support must not read as no default image: the erase guard
    // depends on it.
    const int full = ControllerFullSupport();
    if (full < 0)
      return 1;
    if (!full) {
      Line(Spi() ? "WARNING: The current firmware does not support reading which\n         image is selected as the "
                   "default image."
                 : "WARNING: The current USB firmware does not support reading\n         which image is selected as "
                   "the default image.");
      if (image)
        *image = -1;
      return 0;
    }
    std::array<uint8_t, 64> nv{};
    if (ReadNonvolatile(&nv) != 0)
      return Spi() ? Failed() : 1;
    if (image)
      *image = nv[1];
    return 0;
  }
  uint8_t reply[4] = {};
  if (!Transfer(S::kDefaultImageOld, 0, nullptr, 0, reply, 1))
    return Spi() ? Failed() : 1;
  if (image)
    *image = reply[0];
  return 0;
}

int ZYNConManWrapper::SetDefaultImage(int32_t image, bool force_operation) {
  if (Spi() && !force_operation && m_device->IsPCIeDevice()) {
    const int full = FullSupportFromV06();
    if (full < 0)
      return 1;
    if (full) {
      Line("ERROR: Changing the default firmware image has to be carried out \n       via the failsafe options\n\n    "
           "     --set-candidate-image and\n         --confirm-candidate-image.");
      return 1;
    }
  }
  int32_t count = 0;
  if (ReadNofImages(&count) != 0) {
    Line("ERROR: Failed to read out the image capacity.");
    return 1;
  }
  if (image < 0 || image >= count) {
    std::printf("ERROR: Target image %d is outside the valid range [0,%d].\n", int(image), int(count - 1));
    return 1;
  }
  ConManImageMetadata m;
  if (ReadMetadata(image, &m) != 0) {
    std::printf("ERROR: Failed to read out metadata for image %d.\n", int(image));
    return 1;
  }
  if (m.valid != 1) {
    std::printf("ERROR: Failed to select image %d as the new default image.\n       The target is not a valid image.\n",
                int(image));
    return 1;
  }
  if (!Transfer(S::kSetDefault, uint32_t(image), nullptr, 0, nullptr, 0))
    return Failed();
  std::printf("INFO: Image %d is now the default image.\n", int(image));
  return 0;
}

int ZYNConManWrapper::SetUuid(const char* uuid) {
  if (!uuid)
    return 1;
  // Bundles pick images by the UUID: a cut one would name another board.
  if (std::strlen(uuid) > kUuidLength) {
    std::printf("ERROR: The UUID '%s' is longer than %zu characters.\n", uuid, kUuidLength);
    return 1;
  }
  const int v06 = ConManAtLeast(6);
  if (v06 < 0)
    return 1;
  if (!v06) {
    Line("ERROR: Updating the UUID requires at least v0.6 of the configuration manager.");
    return 1;
  }
  const int full = ControllerFullSupport();
  if (full < 0)
    return 1;
  if (!full) {
    Line(Spi() ? "ERROR: Updating the UUID requires at least v1.1 of the SPI controller."
               : "ERROR: Updating the UUID requires at least v1.3 of the USB controller.");
    return 1;
  }
  char text[kUuidLength] = {};
  std::memcpy(text, uuid, std::strlen(uuid));
  if (!Transfer(S::kWriteUuid, 0, text, sizeof text, nullptr, 0))
    return Failed();
  std::printf("\nINFO: Wrote UUID '%s'.\n", uuid);
  zyn::clock().SleepMs(500);
  return 0;
}

int ZYNConManWrapper::ReadUuid(char* uuid) {
  if (!uuid || ConManAtLeast(6) != 1 || ControllerFullSupport() != 1)
    return 1;
  std::array<uint8_t, 64> nv{};
  if (ReadNonvolatile(&nv) != 0)
    return 1;
  std::memcpy(uuid, nv.data() + 8, kUuidLength);
  uuid[kUuidLength] = '\0';
  return 0;
}

int ZYNConManWrapper::PrintUuid() {
  char uuid[kUuidLength + 1] = {};
  if (ReadUuid(uuid) != 0)
    return 1;
  const uint8_t first = uint8_t(uuid[0]);
  if (first != 0x00 && first != 0xFF)
    std::printf("INFO: Device type UUID: %s\n", uuid);
  return 0;
}

int ZYNConManWrapper::WriteMetadataField(int32_t image, bool revision, const char* text) {
  const char* what = revision ? "revision" : "description";
  uint8_t version[4] = {};
  if (!Transfer(S::kVersion, 0, nullptr, 0, version, 2))
    return Failed();
  const bool v04 = Spi() ? (version[0] != 0 || version[1] >= 4) : (int8_t(version[0]) >= 0 && version[1] >= 4);
  if (!v04) {
    std::printf("ERROR: Updating the image %s requires at least v0.4 of the configuration manager.\n", what);
    return 1;
  }
  uint32_t major = 0, minor = 0;
  if (!Spi()) {
    uint8_t probe[4] = {};
    if (!Transfer(S::kProbe, 0, nullptr, 0, probe, 4) || !ReadControllerVersion(&major, &minor)) {
      Line("ERROR: Failed to communicate with USB controller.");
      return 1;
    }
    if (major == 0 || minor < 2) {
      Line(revision ? "ERROR: Updating the image revision requires at least v1.2 of the USB controller."
                    : "ERROR: Updating the image description requires v1.2 of the USB controller.");
      return 1;
    }
  } else {
    if (!ReadControllerVersion(&major, &minor)) {
      Line("ERROR: Failed to communicate with SPI controller.");
      return 1;
    }
    if (major == 0 && minor == 0) {
      std::printf("ERROR: Updating the image %s requires at least v0.1 of the SPI controller.\n", what);
      return 1;
    }
  }
  int32_t programmed = 0;
  if (Spi()) {
    if (GetNofImages(&programmed) != 0)
      return 1;
  } else {
    uint8_t reply[4] = {};
    if (!Transfer(S::kNofImages, 0, nullptr, 0, reply, 1))
      return Failed();
    programmed = reply[0];
  }
  if (image < 0 || image >= programmed) {
    std::printf("ERROR: Image %d is outside the range of currently programmed images.\n", int(image));
    return 1;
  }
  uint8_t payload[16] = {};
  uint32_t number = 0;
  if (revision) {
    if (!RevisionNumber(text, &number))
      return 1;
    for (int i = 0; i < 4; ++i)
      payload[i] = uint8_t(number >> (8 * i));
  } else {
    if (text)
      std::memcpy(payload, text, strnlen(text, sizeof payload));
  }
  if (!Transfer(revision ? S::kWriteRevision : S::kWriteDescription, uint32_t(image), payload, revision ? 4 : 16,
                nullptr, 0))
    return Failed();
  if (!revision)
    std::printf("\nINFO: Wrote image description '%.16s' to image %u metadata.\n", text ? text : "", unsigned(image));
  else if (Spi())
    std::printf("\nINFO: Wrote image revision %s to image %u metadata.\n", text, unsigned(image));
  else
    std::printf("\nINFO: Wrote image revision %d to image %u metadata.\n", int(number), unsigned(image));
  zyn::clock().SleepMs(500);
  return 0;
}

int ZYNConManWrapper::SetImageRevision(int32_t image, const char* revision) {
  return WriteMetadataField(image, true, revision);
}
int ZYNConManWrapper::SetImageDescription(int32_t image, const char* description) {
  return WriteMetadataField(image, false, description);
}

// ------------------------------------------------------- memory layout ---

int ZYNConManWrapper::CheckRegions(const std::array<uint8_t, 64>& nv) {
  if (nv[24] == 0 || nv[24] > kRegionMapSize || nv[25] == 0) {
    std::printf("ERROR: The configuration manager reports an invalid memory layout of %u regions of %u MB.\n",
                unsigned(nv[24]), unsigned(nv[25]));
    return 1;
  }
  return 0;
}

uint64_t ZYNConManWrapper::RegionBytes(const std::array<uint8_t, 64>& nv, int region) {
  return uint64_t(region == nv[24] - 1 ? nv[26] : nv[25]) << 20;
}

int ZYNConManWrapper::ReadLayout(ConManMemoryLayout* layout) {
  *layout = ConManMemoryLayout();
  if (ReadNofImages(&layout->images) != 0)
    return Failed();
  if (layout->images < 0 || layout->images > kMaxImages) {
    std::printf("ERROR: The configuration manager supports %d images but this \n       application only supports %d.\n",
                int(layout->images), int(kMaxImages));
    return 1;
  }
  for (int32_t i = 0; i < layout->images; ++i)
    if (ReadMetadata(i, &layout->metadata[size_t(i)]) != 0)
      return 1;
  const int full = FullSupportFromV06();
  if (full < 0)
    return 1;
  bool read = false;
  if (full) {
    read = ReadNonvolatile(&layout->nonvolatile) == 0;
    if (!read)
      Line("ERROR: Failed to read nonvolatile data.");
  }
  if (!read) {
    uint8_t version[4] = {};
    Transfer(S::kVersion, 0, nullptr, 0, version, 2);
    uint32_t major = 0xFFFFFFFF, minor = 0xFFFFFFFF;
    ReadControllerVersion(&major, &minor);
    std::printf("ERROR: This operation is not supported by the current\n       configuration chain:\n       - %s "
                "controller v%u.%u\n       - Configuration manager v%u.%u\n",
                ControllerName(), major, minor, unsigned(version[0]), unsigned(version[1]));
    return 1;
  }
  return CheckRegions(layout->nonvolatile);
}

int ZYNConManWrapper::RegionMap(const ConManMemoryLayout& layout, std::vector<int>* map) {
  map->assign(kRegionMapSize, -1);
  const int regions = layout.nonvolatile[24];
  for (int32_t i = 0; i < layout.images; ++i) {
    const ConManImageMetadata& m = layout.metadata[size_t(i)];
    if (m.valid != 1)
      continue;
    int r = m.region == -1 ? 2 * i : m.region;
    if (r < -1) {
      std::printf("ERROR: Invalid region index %d.\n", r);
      return 1;
    }
    int64_t left = m.size;
    while (left >= 1) {
      if (r >= regions || r >= kRegionMapSize) {
        std::printf("ERROR: Invalid region index for image %d: '%d' exceeds upper bound MIN(%d, %zu).\n", int(i), r,
                    regions, size_t(kRegionMapSize));
        return 1;
      }
      (*map)[size_t(r)] = i;
      left -= int64_t(RegionBytes(layout.nonvolatile, r));
      ++r;
    }
  }
  return 0;
}

bool ZYNConManWrapper::FindFreeSpace(const std::vector<int>& map, const std::array<uint8_t, 64>& nv, int64_t size,
                                     int* region) {
  const int regions = std::min<int>(nv[24], int(map.size()));
  int r = 0;
  while (r < regions) {
    if (map[size_t(r)] != -1) {
      ++r;
      continue;
    }
    // A header cannot name a start above the addressable regions.
    if (r >= kAddressableRegions)
      return false;
    const int start = r;
    int64_t left = size;
    while (r < regions && map[size_t(r)] == -1) {
      left -= int64_t(RegionBytes(nv, r));
      ++r;
      if (left < 1) {
        *region = start;
        return true;
      }
    }
    if (size < 1) {
      *region = start;
      return true;
    }
  }
  return false;
}

void ZYNConManWrapper::PrintRegionTable(int indent, const std::vector<int>& map, const std::array<uint8_t, 64>& nv) {
  std::printf("%*c-----------------------\n", indent, ' ');
  std::printf("%*c Region | Image | Size \n", indent, ' ');
  std::printf("%*c-----------------------\n", indent, ' ');
  const int regions = std::min<int>(nv[24], int(map.size()));
  for (int r = 0; r < regions; ++r) {
    const int mib = int(RegionBytes(nv, r) >> 20);
    if (map[size_t(r)] >= 0)
      std::printf("%*c%7d   %5d   %2d MB\n", indent, ' ', r, map[size_t(r)], mib);
    else
      std::printf("%*c%7d       -   %2d MB\n", indent, ' ', r, mib);
  }
  std::printf("%*c-----------------------\n", indent, ' ');
}

int ZYNConManWrapper::ShowMemoryLayout() {
  const int v09 = ConManAtLeast(9);
  if (v09 < 0)
    return 1;
  if (!v09) {
    Line("ERROR: Showing the memory layout requires a configuration manager\n       of version v0.9 or later.");
    return 1;
  }
  ConManMemoryLayout layout;
  std::vector<int> map;
  if (ReadLayout(&layout) != 0 || RegionMap(layout, &map) != 0)
    return 1;
  std::printf("\n");
  PrintRegionTable(1, map, layout.nonvolatile);
  return 0;
}

// ------------------------------------------------------------------ I2C ---

ZYNConManWrapperI2C::ZYNConManWrapperI2C(ZYN* device) : ZYNConManWrapper(device, kI2C) { Connect(); }

bool ZYNConManWrapperI2C::ReadControllerVersion(uint32_t* major, uint32_t* minor) {
  return m_device->GetUSBFWVersion(major, minor) != 0;
}

int ZYNConManWrapperI2C::SetCandidateImage(int32_t) {
  Line("ERROR: Specifying a candidate image is not supported over I2C.");
  return 1;
}
int ZYNConManWrapperI2C::ReadCandidateImage(int32_t* image) {
  if (image)
    *image = -1;
  return 1;
}
int ZYNConManWrapperI2C::ReadBootedCandidateImage(int32_t* image) {
  if (image)
    *image = -1;
  return 1;
}
int ZYNConManWrapperI2C::ConfirmCandidateImage() {
  Line("ERROR: Confirming the candidate image is not supported over I2C.");
  return 1;
}

int ZYNConManWrapperI2C::Reset() {
  Line("INFO: Issuing reset of USB controller via the configuration manager.");
  // The request resets the controller that carries it, so its answer may
  // be lost; the controller answering again afterwards is the proof.
  Transfer(S::kReset, 0, nullptr, 0, nullptr, 0);
  zyn::clock().SleepMs(1000);
  uint32_t major = 0, minor = 0;
  if (!ReadControllerVersion(&major, &minor)) {
    Line("ERROR: Failed to communicate with USB controller.");
    return 1;
  }
  return 0;
}

// ------------------------------------------------------------------ SPI ---

ZYNConManWrapperSPI::ZYNConManWrapperSPI(ZYN* device) : ZYNConManWrapper(device, kSPI) { Connect(); }

bool ZYNConManWrapperSPI::ReadControllerVersion(uint32_t* major, uint32_t* minor) {
  return m_device->GetConManSPIVersion(major, minor) != 0;
}

int ZYNConManWrapperSPI::CandidatesSupported() { return FullSupportFromV06(); }

int ZYNConManWrapper::FullSupportFromV06() {
  const int v06 = ConManAtLeast(6);
  if (v06 <= 0)
    return v06;
  return ControllerFullSupport();
}

int ZYNConManWrapperSPI::RequireCandidates(const char* action) {
  const int v06 = ConManAtLeast(6);
  if (v06 < 0)
    return 1;
  if (!v06) {
    std::printf("ERROR: %s a candidate image requires at least v0.6 of the configuration manager.\n", action);
    return 1;
  }
  const int full = ControllerFullSupport();
  if (full < 0)
    return 1;
  if (!full) {
    std::printf("ERROR: %s a candidate image requires at least v1.1 of the SPI controller.\n", action);
    return 1;
  }
  return 0;
}

int ZYNConManWrapperSPI::CandidateReadable(const int32_t* image) {
  if (!image) {
    Line("ERROR: Invalid reference to memory.");
    return 0;
  }
  return CandidatesSupported() == 1;
}

int ZYNConManWrapperSPI::ReadCandidateImage(int32_t* image) {
  if (!CandidateReadable(image))
    return 1;
  std::array<uint8_t, 64> nv{};
  if (ReadNonvolatile(&nv) != 0)
    return Failed();
  *image = nv[3] == 0 ? -1 : nv[2];
  return 0;
}

int ZYNConManWrapperSPI::ReadBootedCandidateImage(int32_t* image) {
  if (!CandidateReadable(image))
    return 1;
  uint8_t reply[4] = {};
  if (!Transfer(S::kBootedCandidate, 0, nullptr, 0, reply, 1))
    return Failed();
  *image = int8_t(reply[0]);
  return 0;
}

int ZYNConManWrapperSPI::SetCandidateImage(int32_t image) {
  ConManImageMetadata m;
  int32_t count = 0, def = 0;
  if (ReadMetadata(image, &m) != 0 || ReadNofImages(&count) != 0 || ReadDefaultImage(&def) != 0)
    return 1;
  if (RequireCandidates("Specifying") != 0)
    return 1;
  if (m.valid != 1) {
    std::printf("ERROR: Target image %d is not a valid image.\n", int(image));
    return 1;
  }
  if (image < 0 || image >= count) {
    std::printf("ERROR: Target image %d is outside the valid range [0,%d].\n", int(image), int(count - 1));
    return 1;
  }
  if (!Transfer(S::kSetCandidate, uint32_t(image), nullptr, 0, nullptr, 0))
    return Failed();
  if (image == def)
    Line("INFO: Reset candidate image.");
  else
    std::printf("INFO: Image %d is now the candidate image.\n", int(image));
  return 0;
}

int ZYNConManWrapperSPI::ConfirmCandidateImage() {
  if (RequireCandidates("Confirming") != 0)
    return 1;
  int32_t booted = -1;
  if (ReadBootedCandidateImage(&booted) != 0)
    return 1;
  if (booted == -1) {
    Line("ERROR: No candidate image available for confirmation.");
    return 1;
  }
  if (!Transfer(S::kConfirmCandidate, 0, nullptr, 0, nullptr, 0))
    return Failed();
  std::printf("INFO: Image %d is now the default image.\n", int(booted));
  return 0;
}

int ZYNConManWrapperSPI::Reset() {
  Line("INFO: Issuing reset of USB controller via the configuration manager.");
  if (!Transfer(S::kReset, 0, nullptr, 0, nullptr, 0))
    return Failed();
  return 0;
}

int ZYNConManWrapperSPI::PrintSerialNumber() {
  char serial[64] = {};
  if (m_device->GetDeviceSNConManSPI(serial) == 0)
    return 1;
  serial[sizeof serial - 1] = '\0';
  std::printf("INFO: Device S/N: %s\n", serial);
  return 0;
}

} // namespace zynupdater
