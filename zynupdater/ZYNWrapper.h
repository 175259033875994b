// The updater's one view of a board: identify it, check its flash chip and
// the file, select image and FPGA, erase, program, verify and boot. One
// subclass per kind of board controller; operations return 0 on success
// and print their own messages.
#pragma once

#include "FileParser.h"

#include <cstdint>
#include <functional>
#include <string>

class ZYN;

namespace zynupdater {

// The percentage line of the program and verify loops, redrawn in place.
class ProgressLine {
public:
  explicit ProgressLine(uint64_t total, const char* unit = "bytes") : m_total(total), m_unit(unit) {}
  void Show(uint64_t done);

private:
  uint64_t m_total;
  const char* m_unit;
  int m_last_percent = 0;
  size_t m_last_length = 0;
};

// 1023 B, 2 kB, 2 MB: sizes rounded up to the unit.
std::string FormatByteSize(uint64_t bytes);

// Hands each non-empty piece of the file's stream to piece in order; 1
// when a record cannot be read or piece fails.
int ForEachPiece(FileParser* file, const std::function<int(const uint8_t*, uint32_t)>& piece);

// The file from its start in chunks of block bytes under a progress line;
// step(data, length, offset) handles one chunk, as ForEachPiece.
template <typename Step>
int StreamChunks(FileParser* file, uint32_t block, Step step) {
  file->SetBlockSize(block);
  if (file->Clear() != 0)
    return 1;
  ProgressLine progress(file->DataLength());
  uint64_t offset = 0;
  return ForEachPiece(file, [&](const uint8_t* data, uint32_t length) {
    if (step(data, length, offset) != 0)
      return 1;
    offset += length;
    progress.Show(offset);
    return 0;
  });
}

class ZYNWrapper;

// A verify found a byte of the image unlike the file's: line (the board
// kind's own mismatch text) on a line of its own and what restores the
// image; 1.
int VerifyMismatch(const ZYNWrapper& wrapper, const char* line);
// A verify found the image's metadata not valid, as a cut write leaves it:
// says so and what restores the image; 1.
int VerifyInvalidImage(const ZYNWrapper& wrapper);

// The file's FPGA is not the board's: says so, 1.
int WrongFpgaId(uint32_t id);

// Boards whose flash holds fixed images without metadata have no image
// table: says so once, 1.
int NoImageList();

// Image information of boards whose flash holds fixed images without
// metadata: no size or revision, only the image's name.
int FixedImageInfo(int32_t image, uint32_t* size, uint32_t* revision, char* description, const char* name);

// What one run of the flash road is to do, for the checks that all pass
// before its first erase, write or reboot.
struct FlashPlan {
  FileParser* file = nullptr; // null without --file
  bool erase = false, update = false, boot = false;
  bool force = false, force_operation = false;
  // The texts Update gets, or the metadata written without a file; null
  // when the run writes none.
  const char* revision = nullptr;
  const char* description = nullptr;
  bool erase_region = false;
  int32_t region = -1, size = -1;
};

class ZYNWrapper {
public:
  explicit ZYNWrapper(ZYN* device) : m_device(device) {}
  virtual ~ZYNWrapper() = default;
  ZYNWrapper(const ZYNWrapper&) = delete;
  ZYNWrapper& operator=(const ZYNWrapper&) = delete;

  virtual int PrintInfo() = 0;
  virtual int Blink();
  virtual int IsStartedOK();
  virtual bool HasSpi();
  virtual int CheckFlashId() { return 0; }
  virtual int CheckFpgaId(uint32_t) { return 0; }
  virtual int CheckFileName(const char*) { return 0; }
  virtual int CheckFile(FileParser* file);
  virtual int BeginFlashAccess() { return 0; }
  virtual int EndFlashAccess() { return 0; }
  virtual int SetImage(int32_t image) {
    m_image = image;
    return 0;
  }
  virtual int GetDefaultImage(int32_t* image);
  virtual int GetNofImages(int32_t* count);
  virtual int GetImageInfo(int32_t image, uint32_t* valid, uint32_t* size, uint32_t* revision, char* description);
  virtual int SetImageRevision(int32_t image, const char* revision);
  virtual int SetImageDescription(int32_t image, const char* description);
  virtual int SetDefaultImage(int32_t image, bool force_operation);
  virtual int ReadDefaultImage(int32_t* image);
  virtual int ReadCurrentImage(int32_t* image);
  virtual int SetCandidateImage(int32_t image);
  virtual int ReadCandidateImage(int32_t* image);
  virtual int ReadBootedCandidateImage(int32_t* image);
  virtual int ConfirmCandidateImage();
  virtual int SetUuid(const char* uuid);
  virtual int ReadUuid(char*) { return 1; }
  virtual int SetFpga(int32_t fpga);
  virtual int Erase(FileParser* file, bool force_operation) = 0;
  virtual int Update(FileParser* file, const char* revision, const char* description) = 0;
  virtual int Verify(FileParser* file) = 0;
  virtual int UpdateSystemManager(FileParser* file, bool force);
  virtual int Boot(bool force);
  // Refuses, saying why, what a run's Boot would refuse before it asks the
  // board anything; the default is the not-supported line.
  virtual int CheckBoot(bool force);
  // Every argument and the file against what the board will do with them,
  // before anything is changed: 0, or 1 after saying why not.
  virtual int CheckPlan(const FlashPlan& plan);
  virtual int ReadBootStatus(int32_t* status);
  virtual int Reset();
  virtual int HardReset(bool force);
  virtual int SetRebootMethod(int32_t method);
  virtual int PrintSerialNumber() { return 1; }
  virtual int PrintUuid() { return 1; }
  virtual int ShowMemoryLayout();
  virtual int ListImages() { return -1; }
  virtual int ListSensors();
  virtual int ListBootStatus();
  virtual int ListCalibrationBlocks();
  virtual int ListFaults();
  virtual int ListStatus();
  virtual int ClearFaults();
  virtual int EraseRegion(int32_t region, int32_t size, bool force_operation, bool force);
  // What EraseRegion would refuse, before anything of the run is written.
  virtual int CheckEraseRegion(int32_t region, int32_t size, bool force_operation, bool force);
  virtual int ComputeHash(int32_t image);

  int32_t Image() const { return m_image; }
  int32_t Fpga() const { return m_fpga; }
  // The options that erase and write this image again on this board, as
  // every way back names them: the run's own target options before
  // "-e -u" ("--fpga=comm -e -u", "-i 1 -e -u").
  void SetWayBack(const std::string& target_options) {
    m_way_back = target_options.empty() ? "-e -u" : target_options + " -e -u";
  }
  const std::string& WayBack() const { return m_way_back; }
  // How many erases and writes have started on the board: the caller tells
  // from it what a failed step left behind.
  uint32_t Changes() const { return m_changes; }
  // The yes/no question of operations that ask; unset means no.
  void SetConfirm(ConfirmFn confirm) { m_confirm = std::move(confirm); }

protected:
  bool Confirm() { return m_confirm ? m_confirm() : false; }
  // Called as an erase or write sends its first command.
  void MarkChanged() { ++m_changes; }
  // The four identity lines.
  int PrintIdentity();
  // Refuses an empty stream and one larger than the area; no file passes.
  int CheckArea(FileParser* file, uint64_t area_bytes);
  // The V5 boards carry two FPGAs, the second also as the smaller part; the
  // number must be given.
  int SetV5Fpga(int32_t fpga);
  int CheckV5FpgaId(uint32_t id) const;

  ZYN* m_device; // the control unit's; never deleted here
  int32_t m_image = 0;
  int32_t m_fpga = 0;
  ConfirmFn m_confirm;
  uint32_t m_changes = 0;
  std::string m_way_back = "-e -u";
};

// Largest time the board may take for one step; a poll past it fails.
constexpr uint64_t kPageWriteTimeoutMs = 100;
constexpr uint64_t kSectorEraseTimeoutMs = 10000;
constexpr uint64_t kPollIntervalUs = 1000;

// The five wrappers of the boards reached through the USB controller,
// processor flash control and SPI.
class ZYN21Wrapper : public ZYNWrapper {
public:
  static constexpr uint32_t kEraseBlockSize = 65536;
  static constexpr uint32_t kEraseBlocks = 256;
  static constexpr int kEraseAttempts = 19;
  static constexpr uint64_t kEraseRetryMs = 100;
  using ZYNWrapper::ZYNWrapper;
  int PrintInfo() override { return PrintIdentity(); }
  int CheckFlashId() override;
  int CheckFpgaId(uint32_t id) override;
  int CheckFile(FileParser* file) override { return CheckArea(file, uint64_t(kEraseBlocks) * kEraseBlockSize); }
  int BeginFlashAccess() override;
  int EndFlashAccess() override;
  int SetImage(int32_t image) override;
  int GetImageInfo(int32_t image, uint32_t* valid, uint32_t* size, uint32_t* revision, char* description) override;
  int ListImages() override { return NoImageList(); }
  int Erase(FileParser* file, bool force_operation) override;
  int Update(FileParser* file, const char* revision, const char* description) override;
  int Verify(FileParser* file) override;
};

// Common to the V5 and V6 boards over their USB controller.
class ZYNUSBFlashWrapper : public ZYNWrapper {
public:
  ZYNUSBFlashWrapper(ZYN* device, uint32_t usb_block_size) : ZYNWrapper(device), m_usb_block_size(usb_block_size) {}
  int PrintInfo() override { return PrintIdentity(); }
  int BeginFlashAccess() override;
  int EndFlashAccess() override;
  int SetImage(int32_t image) override;
  int GetImageInfo(int32_t image, uint32_t* valid, uint32_t* size, uint32_t* revision, char* description) override;
  int ListImages() override { return NoImageList(); }
  int Update(FileParser* file, const char* revision, const char* description) override;
  int Verify(FileParser* file) override;
  uint32_t FlashId() const { return m_flash_id; }
  uint32_t UsbBlockSize() const { return m_usb_block_size; }

protected:
  virtual uint32_t ProgramIndex() const { return 1; }

  uint32_t m_flash_id = 0;
  uint32_t m_usb_block_size;
};

class ZYNV5USBWrapper : public ZYNUSBFlashWrapper {
public:
  static constexpr uint32_t kEraseBlocks = 1024;
  using ZYNUSBFlashWrapper::ZYNUSBFlashWrapper;
  int CheckFlashId() override;
  int CheckFpgaId(uint32_t id) override;
  int CheckFile(FileParser* file) override;
  int SetFpga(int32_t fpga) override;
  int Erase(FileParser* file, bool force_operation) override;

protected:
  uint32_t ProgramIndex() const override { return uint32_t(m_fpga); }
};

class ZYNV6USBWrapper : public ZYNUSBFlashWrapper {
public:
  static constexpr int kEraseSeconds = 130;
  using ZYNUSBFlashWrapper::ZYNUSBFlashWrapper;
  int CheckFlashId() override;
  int CheckFpgaId(uint32_t id) override;
  int CheckFile(FileParser* file) override;
  int Erase(FileParser* file, bool force_operation) override;
};

// Common to the V5 and V6 boards written through the processor.
class ZYNFPGAFlashWrapper : public ZYNWrapper {
public:
  using ZYNWrapper::ZYNWrapper;
  int PrintInfo() override { return PrintIdentity(); }
  int BeginFlashAccess() override;
  int EndFlashAccess() override;
  int SetImage(int32_t image) override;
  int GetDefaultImage(int32_t* image) override;
  int GetNofImages(int32_t* count) override;
  int GetImageInfo(int32_t image, uint32_t* valid, uint32_t* size, uint32_t* revision, char* description) override;
  int ListImages() override { return NoImageList(); }
  uint32_t FlashId() const { return m_flash_id; }

protected:
  // Polls a processor flash-control status until done(word) or the limit.
  int PollStatus(uint8_t command, uint32_t ready_mask, bool ready_when_set, uint64_t timeout_ms, const char* what);

  uint32_t m_flash_id = 0;
  // BeginFlashAccess left the firmware for the bootloader; a run that
  // changed nothing goes back to it at the end.
  bool m_left_firmware = false;
};

class ZYNV5FPGAWrapper : public ZYNFPGAFlashWrapper {
public:
  static constexpr uint32_t kPageSize = 528;
  static constexpr uint32_t kImage1Page = 3100;
  static constexpr uint64_t kImage1Offset = uint64_t(kImage1Page) * kPageSize; // 1636800
  // The flash holds 8192 pages of 528 bytes.
  static constexpr uint64_t kFlashSize = 8192ull * kPageSize;
  using ZYNFPGAFlashWrapper::ZYNFPGAFlashWrapper;
  int CheckFpgaId(uint32_t id) override;
  int CheckFile(FileParser* file) override;
  int SetFpga(int32_t fpga) override;
  int Erase(FileParser* file, bool force_operation) override;
  int Update(FileParser* file, const char* revision, const char* description) override;
  int Verify(FileParser* file) override;
};

class ZYNV6FPGAWrapper : public ZYNFPGAFlashWrapper {
public:
  static constexpr uint32_t kImage1Start = 0x500000;
  static constexpr uint32_t kFlashCap = 0x1000000;
  static constexpr uint32_t kBlockSize = 256;
  static constexpr uint8_t kSpiFlash = 3;
  using ZYNFPGAFlashWrapper::ZYNFPGAFlashWrapper;
  int CheckFlashId() override;
  int CheckFpgaId(uint32_t id) override;
  int CheckFile(FileParser* file) override;
  int Erase(FileParser* file, bool force_operation) override;
  int Update(FileParser* file, const char* revision, const char* description) override;
  int Verify(FileParser* file) override;
  uint32_t SectorSize() const { return m_flash_id == 0x010219 ? 0x10000 : 0x40000; }
};

// The wrapper for a board without configuration or system manager, by its
// family, transport and type, set to the FPGA; null after printing why none
// fits or the FPGA is refused.
// image_given: --image was on the command line.
ZYNWrapper* CreateFlashWrapper(ZYN* device, int32_t fpga, bool image_given);

} // namespace zynupdater
