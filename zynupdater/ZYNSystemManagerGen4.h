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
