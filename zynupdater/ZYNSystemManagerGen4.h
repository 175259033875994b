// The updater's view of a board with a generation-4 system manager: a
// controller with its own firmware that keeps several FPGA images with
// their metadata in its flash, boots one of them and reports the board's
// health in five tables.
#pragma once

#include "ZYNWrapper.h"

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace zynupdater {

// A board the wrapper refuses; the text is the whole message.
class SystemManagerException : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class ZYNSystemManagerGen4 : public ZYNWrapper {
public:
  static constexpr size_t kMetadataSize = 120;
  using Metadata = std::array<uint8_t, kMetadataSize>;
  struct AddressInfo {
    uint32_t area_start, area_size, largest_image, region_size;
  };

  static constexpr int kStatusBusy = -171;
  static constexpr int kStatusDigestMismatch = -77;
  static constexpr int kStatusUncalibrated = -275;
  static constexpr uint64_t kPollIntervalMs = 500;
  // The erase and the hard reset are given this long before they fail.
  static constexpr uint64_t kEraseTimeoutMs = 5 * 60 * 1000;
  static constexpr uint64_t kHardResetTimeoutMs = 5 * 60 * 1000;
  static constexpr uint64_t kMaxFirmwareSize = 1048576;
  static constexpr uint32_t kWriteBlock = 1024;
  static constexpr uint32_t kReadBlock = 256;
  static constexpr size_t kHostBlockSize = 50;
  static constexpr size_t kUuidLength = 48;
  // A table's identifiers and their terminator fill one reply at most.
  static constexpr uint32_t kMaxTableEntries = 256 / 4 - 1;
  // The layout prints a line per region; more than this is no image area.
  static constexpr uint32_t kMaxRegions = 4096;

  // Reads the system manager's identity; throws SystemManagerException.
  explicit ZYNSystemManagerGen4(ZYN* device);

  int PrintInfo() override;
  int CheckFile(FileParser* file) override;
  int GetDefaultImage(int32_t* image) override;
  int GetNofImages(int32_t* count) override;
  int SetImageRevision(int32_t image, const char* revision) override;
  int SetImageDescription(int32_t image, const char* description) override;
  int SetDefaultImage(int32_t image, bool force_operation) override;
  int ReadDefaultImage(int32_t* image) override;
  int ReadCurrentImage(int32_t* image) override;
  int SetUuid(const char* uuid) override;
  int ReadUuid(char* uuid) override;
  int PrintUuid() override;
  int Erase(FileParser* file, bool force_operation) override;
  int Update(FileParser* file, const char* revision, const char* description) override;
  int Verify(FileParser* file) override;
  int UpdateSystemManager(FileParser* file, bool force) override;
  int Boot(bool force) override;
  int CheckBoot(bool force) override;
  int CheckPlan(const FlashPlan& plan) override;
  int Reset() override;
  int HardReset(bool force) override;
  int ShowMemoryLayout() override;
  int ListImages() override;
  int ListSensors() override;
  int ListBootStatus() override;
  int ListCalibrationBlocks() override;
  int ListFaults() override;
  int ListStatus() override;
  int ClearFaults() override;
  int ComputeHash(int32_t image) override;

  bool ImagesAvailable() const { return m_images_available; }
  int NumberOfImages() const { return m_nof_images; }

  // Where first fit puts an image of size bytes among the images that hold
  // flash (start, size); false when no gap inside the area takes it.
  static bool Place(const AddressInfo& area, std::vector<std::pair<uint32_t, uint32_t>> occupied, uint64_t size,
                    uint32_t* address);

private:
  // The system manager's commands; the comment says what goes over the
  // transaction (I immediate, N normal).
  enum Command : unsigned short {
    kVersion = 0,              // I: major, minor
    kRevision = 1,             // I: revision text
    kGeneralInfo = 4,          // I: general information
    kStatusWord = 16,          // I: status word (busy while an operation runs)
    kArgumentStageMax = 18,    // I
    kVolatileSize = 19,        // I
    kBootEntryCount = 32,      // I
    kBootEntryMap = 33,        // I
    kBootEntry = 34,           // I
    kCurrentState = 48,        // I: boot sequence state
    kSoftReset = 49,           // I
    kFlashId = 50,             // N: manufacturer, type, capacity
    kArmDangerous = 51,        // I
    kHardReset = 52,           // I
    kStateInfo = 53,           // I
    kImageCount = 256,         // I
    kEraseImage = 272,         // I: image
    kErasedBytes = 273,        // I: bytes erased so far
    kOpenImageWrite = 288,     // N: image, address, size
    kWriteImage = 289,         // N: data; bytes written
    kCloseImageWrite = 290,    // N: digest length, digest
    kOpenImageRead = 304,      // N: image
    kReadImage = 305,          // N: bytes read
    kWriteMetadata = 320,      // N: image, record
    kReadMetadata = 321,       // N: image
    kBootImage = 336,          // I over PCIe, else N: image
    kSetDefaultImage = 339,    // N: image
    kDefaultImage = 340,       // N
    kCurrentImage = 344,       // N
    kComputeHash = 345,        // N: image
    kAddressInfo = 352,        // I
    kEraseSize = 512,          // I
    kWriteAlignment = 513,     // I
    kHostSize = 514,           // I
    kEraseHost = 515,          // N: offset, length; bytes erased
    kWriteHost = 516,          // N: offset, block; bytes written
    kReadHost = 517,           // N: offset
    kSensorCount = 768,        // I
    kSensorMap = 769,          // I
    kSensor = 770,             // I
    kSensorValue = 771,        // N: sensor, 1
    kSensorGrouped = 775,      // I
    kSensorGroup = 776,        // I
    kCalibrationCount = 1024,  // I
    kCalibrationMap = 1025,    // I
    kCalibrationBlock = 1026,  // I
    kCalibrationSize = 1029,   // I
    kEraseFirmware = 1280,     // N
    kOpenFirmwareWrite = 1296, // N
    kWriteFirmware = 1297,     // N: data; bytes written
    kCloseFirmwareWrite = 1298, // N: size
    kOpenFirmwareRead = 1312,  // N
    kReadFirmware = 1313,      // N: bytes read
    kSwitchFirmware = 1314,    // I
    kFaultCount = 2560,        // I
    kFaultMap = 2561,          // I
    kFault = 2562,             // I
    kFaultValue = 2563,        // N
    kClearFaults = 2565,       // N
    kFaultGroup = 2566,        // I
    kStatusCount = 2816,       // I
    kStatusMap = 2817,         // I
    kStatusEntry = 2818,       // I
    kCurrentStatus = 2819,     // I
  };

  int Immediate(unsigned short command, const void* tx, unsigned long tx_size, void* rx, unsigned long rx_size);
  int Normal(unsigned short command, const void* tx, unsigned long tx_size, void* rx, unsigned long rx_size);
  bool AtLeast(int major, int minor) const;
  bool Allowed() const;
  // Status of command 321; out of range prints its message and gives 1.
  int ReadMetadata(int32_t image, Metadata* m);
  int WriteMetadata(int32_t image, const Metadata& m);
  bool IsValid(int32_t image);
  int ReadAddressInfo(AddressInfo* info);
  int ReadHostBlock(uint8_t* block);
  // Polls the status word every interval until it is no longer busy: 0 with
  // *final the last word; 1 after a failing transaction or the time limit.
  int PollWhileBusy(uint64_t limit_ms, const char* progress_kind, uint32_t size, int* final_status);
  int WriteField(int32_t image, size_t offset, size_t length, const std::string& text, Metadata* written);
  void PrintLayout(int indent, const AddressInfo& info, const std::vector<Metadata>& images);
  void PrintImageEntry(int32_t image, const Metadata& m, bool is_default, bool is_current);
  // Writes the pieces of file with command write, then reads them back
  // with command read; the texts of the image programming.
  // The file's MD5 digest as bytes; prints why not and returns 1.
  int FileDigest(FileParser* file, uint8_t* digest);
  // First-fit address for size bytes, with the target's flash free when
  // free_target (as after its erase); prints why not and returns 1.
  int FindPlace(uint64_t size, bool free_target, uint32_t* address);
  int WriteStream(FileParser* file, unsigned short command, uint64_t size);
  int ReadBackStream(FileParser* file, unsigned short command, uint64_t size);
  // A table: count, map (bounded), header, one line per identifier.
  struct Table;
  int ListTable(const Table& t);
  // The heading of a table's group, read with command.
  void PrintGroupHeading(unsigned short command, uint32_t group);

  uint8_t m_major = 255, m_minor = 255;
  uint8_t m_flash_manufacturer = 0, m_flash_type = 0, m_flash_capacity = 0;
  uint8_t m_nof_images = 0;
  uint16_t m_volatile_size = 0, m_argument_stage_max = 0;
  uint32_t m_host_size = 0, m_host_erase_size = 0, m_host_alignment = 0;
  uint32_t m_calibration_size = 0, m_calibration_erase_size = 0, m_calibration_alignment = 0;
  bool m_images_available = false;
};

} // namespace zynupdater
