// The updater's view of a board with a configuration manager: a small
// controller that keeps up to four FPGA images with their metadata in a
// flash of its own and chooses the image that boots. It is reached over
// I2C (requests relayed by the USB controller) or over the SPI channel of
// the device library; a third wrapper reprograms the configuration
// manager's own design.
#pragma once

#include "ZYNWrapper.h"

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace zynupdater {

// A board the configuration-manager wrappers refuse; the text is the
// whole message.
class ConManException : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

struct ConManImageMetadata {
  uint32_t image = 0;
  int32_t region = -2; // -2 before v0.9
  int32_t valid = 0;
  int32_t size = 0;
  uint32_t revision = 0;
  char description[17] = {};
};

struct ConManMemoryLayout {
  int32_t images = 0;
  std::array<ConManImageMetadata, 4> metadata;
  std::array<uint8_t, 64> nonvolatile{};
};

// The services the configuration manager offers, one row each in the
// transport table of ZYNConMan.cpp.
enum class ConManService {
  kVersion,
  kFlashId,
  kNofImages,
  kNofImagesOld,
  kDefaultImageOld,
  kMetadata,
  kNonvolatile,
  kCurrentImage,
  kBootStatus,
  kBootedCandidate,
  kSetDefault,
  kSetCandidate,
  kConfirmCandidate,
  kWriteUuid,
  kWriteRevision,
  kWriteDescription,
  kReset,
  kProbe,
  kHeader,
  kData,
  kEndWrite,
  kBeginRead,
  kReadData,
  kEndRead,
  kErase,
  kEraseProgress,
  kBoot,
};

// The I2C and SPI wrappers: one family, the transport and the controller
// checks differ.
class ZYNConManWrapper : public ZYNWrapper {
public:
  static constexpr int32_t kMaxImages = 4;
  static constexpr uint32_t kFlashCypress = 0x010220;
  static constexpr uint32_t kFlashMicron = 0x20BA21;
  static constexpr int kRegionMapSize = 32;
  // Regions a header can address: the target byte holds region x 16.
  static constexpr int kAddressableRegions = 8;
  static constexpr size_t kUuidLength = 16;
  static constexpr uint64_t kErasePollMs = 500;
  // The largest erase (a whole 1 Gbit flash in 64 KiB sectors) takes
  // minutes; a poll that has not ended after this is a hung erase.
  static constexpr uint64_t kEraseTimeoutMs = 10 * 60 * 1000;

  int PrintInfo() override { return PrintIdentity(); }
  int CheckFlashId() override;
  int SetImage(int32_t image) override;
  int GetDefaultImage(int32_t* image) override;
  int GetNofImages(int32_t* count) override;
  int GetImageInfo(int32_t image, uint32_t* valid, uint32_t* size, uint32_t* revision, char* description) override;
  int SetImageRevision(int32_t image, const char* revision) override;
  int SetImageDescription(int32_t image, const char* description) override;
  int SetDefaultImage(int32_t image, bool force_operation) override;
  int ReadDefaultImage(int32_t* image) override;
  int ReadCurrentImage(int32_t* image) override;
  int ReadBootStatus(int32_t* status) override;
  int SetUuid(const char* uuid) override;
  int ReadUuid(char* uuid) override;
  int PrintUuid() override;
  int ShowMemoryLayout() override;
  int Erase(FileParser* file, bool force_operation) override;
  int Update(FileParser* file, const char* revision, const char* description) override;
  int Verify(FileParser* file) override;
  int Boot(bool force) override;
  int CheckBoot(bool force) override;
  int CheckPlan(const FlashPlan& plan) override;
  int EraseRegion(int32_t region, int32_t size, bool force_operation, bool force) override;
  int CheckEraseRegion(int32_t region, int32_t size, bool force_operation, bool force) override;

  uint32_t FlashId() const { return m_flash_id; }

  // The region of the first run of free regions that holds size bytes;
  // false when there is none. Only addressable regions start a run.
  static bool FindFreeSpace(const std::vector<int>& map, const std::array<uint8_t, 64>& nonvolatile, int64_t size,
                            int* region);
  // One image's metadata as the manager sends it (at least 25 bytes).
  static ConManImageMetadata DecodeMetadata(const uint8_t* raw, int32_t image, bool v09);
  // The region map of a layout; prints why not and returns 1.
  static int RegionMap(const ConManMemoryLayout& layout, std::vector<int>* map);
  // The nonvolatile layout numbers are sane; prints why not.
  static int CheckRegions(const std::array<uint8_t, 64>& nonvolatile);
  static uint64_t RegionBytes(const std::array<uint8_t, 64>& nonvolatile, int region);
  static void PrintRegionTable(int indent, const std::vector<int>& map, const std::array<uint8_t, 64>& nonvolatile);

protected:
  enum Kind { kI2C, kSPI };
  ZYNConManWrapper(ZYN* device, Kind kind);
  // The constructor's checks; throws ConManException.
  void Connect();

  // One exchange of a service: arg is the request value or the byte or
  // word the SPI command carries; payload follows it.
  bool Transfer(ConManService service, uint32_t arg, const void* payload, uint32_t payload_length, void* reply,
                uint32_t reply_length);
  virtual bool ReadControllerVersion(uint32_t* major, uint32_t* minor) = 0;
  // At least v0.minor: 1, 0, or -1 after the read failed and said so.
  int ConManAtLeast(uint32_t minor);
  // The controller supports the v0.9 image operations: 1, 0 or -1.
  int ControllerFullSupport();
  // At least v0.6 with such a controller: 1, 0 or -1.
  int FullSupportFromV06();
  // From v0.9 on image operations need that support: 0 with *v09 set, or 1
  // after printing refusal or why the versions could not be read.
  int ImageOperationsAllowed(const char* refusal, int* v09);
  // One status byte: signed over I2C, unsigned over SPI.
  int ReadStatusByte(ConManService service, int32_t* value, uint8_t none);
  const char* ControllerName() const { return m_kind == kI2C ? "USB" : "SPI"; }
  bool Spi() const { return m_kind == kSPI; }

  int ReadNofImages(int32_t* count);
  // The metadata of one image; prints why not and returns 1.
  int ReadMetadata(int32_t image, ConManImageMetadata* m);
  int ReadNonvolatile(std::array<uint8_t, 64>* data);
  // The layout with its nonvolatile data; prints why not and returns 1.
  int ReadLayout(ConManMemoryLayout* layout);
  int SendHeader(uint8_t target, uint32_t size, uint32_t revision, const char* description);
  int WriteMetadataField(int32_t image, bool revision, const char* text);
  // Fails with the communicate text; a helper of the checked steps.
  int Failed();
  bool WaitErase(uint32_t expected);
  // The guards of an erase: default, staged and booted candidate.
  int EraseGuards(const ConManImageMetadata& m, bool force_operation);
  // Where an image of size bytes goes (the header's target byte); with
  // free_target the target's own regions count as free, as after its
  // erase; announce names the region. Prints why not and returns 1.
  int PlaceImage(uint64_t size, bool free_target, bool announce, uint8_t* target);
  // The checks of EraseRegion and the header's target byte.
  int EraseRegionTarget(int32_t region, int32_t size, bool force_operation, bool force, uint8_t* target);
  // I2C over USB 3 moves whole words: the length padded with 0xFF.
  uint32_t PaddedLength(uint32_t length) const;

  Kind m_kind;
  uint32_t m_major = 0, m_minor = 0;
  uint32_t m_controller_major = 0xFFFFFFFF, m_controller_minor = 0xFFFFFFFF;
  uint32_t m_flash_id = 0;
};

class ZYNConManWrapperI2C : public ZYNConManWrapper {
public:
  // Throws ConManException.
  explicit ZYNConManWrapperI2C(ZYN* device);
  int SetCandidateImage(int32_t image) override;
  int ReadCandidateImage(int32_t* image) override;
  int ReadBootedCandidateImage(int32_t* image) override;
  int ConfirmCandidateImage() override;
  int Reset() override;

protected:
  bool ReadControllerVersion(uint32_t* major, uint32_t* minor) override;
};

class ZYNConManWrapperSPI : public ZYNConManWrapper {
public:
  // Throws ConManException.
  explicit ZYNConManWrapperSPI(ZYN* device);
  int SetCandidateImage(int32_t image) override;
  int ReadCandidateImage(int32_t* image) override;
  int ReadBootedCandidateImage(int32_t* image) override;
  int ConfirmCandidateImage() override;
  int Reset() override;
  int PrintSerialNumber() override;

protected:
  bool ReadControllerVersion(uint32_t* major, uint32_t* minor) override;
  // Candidate staging needs v0.6 and an SPI controller of v1.1: 1, 0, -1.
  int CandidatesSupported();
  // A destination given and candidates supported.
  int CandidateReadable(const int32_t* image);
  // The same for "Specifying" or "Confirming": 0, or 1 after saying why not.
  int RequireCandidates(const char* action);
};

// Replaces the configuration manager's own design through its
// programming interface (USB vendor requests).
class ZYNConManProgWrapper : public ZYNWrapper {
public:
  static constexpr int32_t kLargestFile = 100000;
  static constexpr uint32_t kDeviceId4300 = 0x612B4043;
  static constexpr uint32_t kDeviceId6900 = 0x612BD043;
  static constexpr uint64_t kBusyPollMs = 1;
  // A design erase takes seconds; far past this the device is hung.
  static constexpr uint64_t kEraseTimeoutMs = 60 * 1000;

  // Throws ConManException.
  explicit ZYNConManProgWrapper(ZYN* device);
  int PrintInfo() override;
  int CheckFlashId() override;
  int CheckFileName(const char* path) override;
  int CheckFile(FileParser* file) override;
  int CheckPlan(const FlashPlan& plan) override;
  int BeginFlashAccess() override;
  int EndFlashAccess() override;
  int GetImageInfo(int32_t image, uint32_t* valid, uint32_t* size, uint32_t* revision, char* description) override;
  int Erase(FileParser* file, bool force_operation) override;
  int Update(FileParser* file, const char* revision, const char* description) override;
  int Verify(FileParser* file) override;

  uint32_t DeviceId() const { return m_device_id; }

private:
  bool Read(uint32_t request, uint32_t value, void* data, long length);
  bool Write(uint32_t request, uint32_t value, void* data, long length);
  int PrintDeviceName();

  uint32_t m_major = 0, m_minor = 0;
  uint32_t m_device_id = 0;
};

// The whole text a revision must be: decimal digits, optionally signed.
bool ParseRevision(const char* text, uint32_t* value);
// The same, saying so when the text is none.
bool RevisionNumber(const char* text, uint32_t* value);

} // namespace zynupdater
