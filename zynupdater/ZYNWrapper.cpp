#include "ZYNWrapper.h"

#include "WriteStop.h"
#include "ZYN.h"

#include <cstdio>
#include <cstring>

namespace zynupdater {

void ProgressLine::Show(uint64_t done) {
  const int percent = m_total ? int(float(done) / float(m_total) * 100.0f) : 100;
  if (percent <= m_last_percent)
    return;
  for (size_t i = 0; i < m_last_length; ++i)
    std::putchar('\b');
  char text[96];
  const int n = std::snprintf(text, sizeof text, "%d %% completed - (%llu / %llu %s)", percent,
                              static_cast<unsigned long long>(done), static_cast<unsigned long long>(m_total), m_unit);
  std::fputs(text, stdout);
  m_last_length = n > 0 ? size_t(n) : 0;
  m_last_percent = percent;
  std::fflush(stdout);
}

std::string FormatByteSize(uint64_t bytes) {
  char text[32];
  if (bytes < 1024)
    std::snprintf(text, sizeof text, "%llu B", static_cast<unsigned long long>(bytes));
  else if (bytes < 1024 * 1024)
    std::snprintf(text, sizeof text, "%llu kB", static_cast<unsigned long long>((bytes + 1023) / 1024));
  else
    std::snprintf(text, sizeof text, "%llu MB", static_cast<unsigned long long>((bytes + 1024 * 1024 - 1) >> 20));
  return text;
}

namespace {
int Refuse(const char* message) {
  std::printf("%s\n", message);
  return 1;
}
} // namespace

int ZYNWrapper::Blink() {
  m_device->Blink();
  return 0;
}
int ZYNWrapper::IsStartedOK() { return m_device->IsStartedOK(); }
bool ZYNWrapper::HasSpi() {
  const int type = m_device->GetSystemManagerType();
  return type == 2 || type == 3;
}

int ZYNWrapper::CheckFile(FileParser* file) {
  if (file && file->DataLength() == 0)
    return CheckArea(file, 0);
  return 0;
}

int ZYNWrapper::CheckArea(FileParser* file, uint64_t area_bytes) {
  if (!file)
    return 0;
  const uint64_t size = file->DataLength();
  if (size == 0) {
    std::printf("ERROR: Invalid file size %d B, expected a strictly positive value.\n", 0);
    return 1;
  }
  if (size > area_bytes) {
    std::printf("ERROR: The image (%s, %llu B) does not fit flash image %d (%s, %llu B).\n",
                FormatByteSize(size).c_str(), static_cast<unsigned long long>(size), m_image,
                FormatByteSize(area_bytes).c_str(), static_cast<unsigned long long>(area_bytes));
    return 1;
  }
  return 0;
}

int ForEachPiece(FileParser* file, const std::function<int(const uint8_t*, uint32_t)>& piece) {
  for (int last = 0; !last;) {
    // Between whole pieces: a write asked to stop ends here.
    if (StopRequested())
      return 1;
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    if (file->ParseRecord(&data, &length, &last) != 0)
      return 1;
    if (length != 0 && piece(data, length) != 0)
      return 1;
  }
  return 0;
}

int VerifyInvalidImage(const ZYNWrapper& wrapper) {
  std::printf("ERROR: Image %d is not a valid image. If a write to it was cut, erase and update\n"
              "       the image again (%s) to restore it.\n",
              int(wrapper.Image()), wrapper.WayBack().c_str());
  return 1;
}

int VerifyMismatch(const ZYNWrapper& wrapper, const char* line) {
  // The progress line before it stays as it was drawn.
  std::printf("\n%s\n", line);
  std::printf("ERROR: Flash image %d does not hold this file. If a write to it was cut, erase and update\n"
              "       the image again (%s) to restore it.\n",
              int(wrapper.Image()), wrapper.WayBack().c_str());
  return 1;
}

int ZYNWrapper::GetDefaultImage(int32_t* image) {
  if (image)
    *image = 0;
  return 0;
}
int ZYNWrapper::GetNofImages(int32_t* count) {
  if (count)
    *count = 1;
  return 0;
}
int ZYNWrapper::GetImageInfo(int32_t, uint32_t*, uint32_t*, uint32_t*, char*) {
  return Refuse("ERROR: Reading image information is not supported on this platform.");
}
int ZYNWrapper::SetImageRevision(int32_t, const char*) {
  return Refuse("ERROR: Updating image information is not supported on this platform.");
}
int ZYNWrapper::SetImageDescription(int32_t, const char*) {
  return Refuse("ERROR: Updating image information is not supported on this platform.");
}
int ZYNWrapper::SetDefaultImage(int32_t, bool) { return Refuse("ERROR: Target device has no default image selection."); }
int ZYNWrapper::ReadDefaultImage(int32_t* image) {
  if (image)
    *image = 0;
  return 0;
}
int ZYNWrapper::ReadCurrentImage(int32_t* image) {
  if (image)
    *image = 0;
  return 0;
}
int ZYNWrapper::SetCandidateImage(int32_t) {
  return Refuse("ERROR: Specifying a candidate image is not supported on this platform.");
}
int ZYNWrapper::ReadCandidateImage(int32_t*) {
  return Refuse("ERROR: Reading the candidate image is not supported on this platform.");
}
int ZYNWrapper::ReadBootedCandidateImage(int32_t*) {
  return Refuse("ERROR: Reading the booted candidate image is not supported on this platform.");
}
int ZYNWrapper::ConfirmCandidateImage() {
  return Refuse("ERROR: Confirming the candidate image is not supported on this platform.");
}
int ZYNWrapper::SetUuid(const char*) { return Refuse("ERROR: Specifying the UUID is not supported on this platform."); }
int ZYNWrapper::SetFpga(int32_t fpga) {
  if (fpga == -1 || fpga == 1) {
    m_fpga = 1;
    return 0;
  }
  std::printf("ERROR: FPGA number %d not allowed.\n", fpga);
  return 1;
}
int ZYNWrapper::UpdateSystemManager(FileParser*, bool) { return Refuse("ERROR: Operation not supported on this platform."); }
int ZYNWrapper::Boot(bool force) { return CheckBoot(force); }
int ZYNWrapper::CheckBoot(bool) { return Refuse("ERROR: Booting an image is not supported on this platform."); }
int ZYNWrapper::CheckEraseRegion(int32_t, int32_t, bool, bool) { return Refuse("Operation not allowed."); }
int ZYNWrapper::CheckPlan(const FlashPlan& plan) {
  if (plan.erase_region && CheckEraseRegion(plan.region, plan.size, plan.force_operation, plan.force) != 0)
    return 1;
  return plan.boot ? CheckBoot(plan.force) : 0;
}
int NoImageList() { return Refuse("ERROR: Listing images is not supported on this platform."); }
int ZYNWrapper::ReadBootStatus(int32_t*) {
  return Refuse("ERROR: Reading the boot status is not supported on this platform.");
}
int ZYNWrapper::Reset() { return Refuse("ERROR: The 'reset' operation is not supported on this platform."); }
int ZYNWrapper::HardReset(bool) { return Refuse("ERROR: The 'hard reset' operation is not supported on this platform."); }
int ZYNWrapper::SetRebootMethod(int32_t) { return Refuse("ERROR: Target device has no reboot method selection."); }
int ZYNWrapper::ShowMemoryLayout() { return Refuse("Showing the current memory layout is not supported on this platform."); }
int ZYNWrapper::ListSensors() { return Refuse("ERROR: Listing sensors is not supported on this platform."); }
int ZYNWrapper::ListBootStatus() { return Refuse("ERROR: Listing the boot status is not supported on this platform."); }
int ZYNWrapper::ListCalibrationBlocks() {
  return Refuse("ERROR: Listing the calibration blocks is not supported on this platform.");
}
int ZYNWrapper::ListFaults() { return Refuse("ERROR: Listing faults is not supported on this platform."); }
int ZYNWrapper::ListStatus() { return Refuse("ERROR: Listing the device status is not supported on this platform."); }
int ZYNWrapper::ClearFaults() { return Refuse("ERROR: Clearing faults is not supported on this platform."); }
int ZYNWrapper::EraseRegion(int32_t region, int32_t size, bool force_operation, bool force) {
  return CheckEraseRegion(region, size, force_operation, force);
}
int ZYNWrapper::ComputeHash(int32_t) {
  return Refuse("ERROR: Computing the image hash is not supported on this platform.");
}

int ZYNWrapper::PrintIdentity() {
  unsigned int family = 0;
  m_device->GetProductFamily(&family);
  const int* revisions = m_device->GetRevision();
  const char* option = m_device->GetCardOption();
  const char* name = m_device->GetBoardProductName();
  const char* serial = m_device->GetBoardSerialNumber();
  std::printf("Digitizer:            %s%s\n", name ? name : "", option ? option : "");
  std::printf("Serial no:            %s\n", serial ? serial : "");
  std::printf("Product family:       %d\n", int(family));
  std::printf("Current firmware rev: %u\n", revisions ? unsigned(revisions[0]) : 0u);
  return 0;
}

ZYNWrapper* CreateFlashWrapper(ZYN* device, int32_t fpga, bool image_given) {
  unsigned int family = 0;
  device->GetProductFamily(&family);
  const uint32_t usb_block = device->IsUSB3Device() ? 256 : 64;
  ZYNWrapper* wrapper = nullptr;
  if (family == 6) {
    if (device->IsPCIeDevice() || (image_given && device->IsAlive()))
      wrapper = new ZYNV6FPGAWrapper(device);
    else
      wrapper = new ZYNV6USBWrapper(device, usb_block);
  } else if (family == 7) {
    wrapper = new ZYN21Wrapper(device);
  } else if (family == 5) {
    if (device->IsPCIeDevice()) {
      if (device->GetZYNType() != 509) {
        std::printf("ERROR: Firmware upload via PCIe is not supported for V5 digitizers other than ZYN509.\n");
        return nullptr;
      }
      wrapper = new ZYNV5FPGAWrapper(device);
    } else if (image_given && device->GetZYNType() == 509 && device->IsAlive()) {
      wrapper = new ZYNV5FPGAWrapper(device);
    } else {
      wrapper = new ZYNV5USBWrapper(device, usb_block);
    }
  } else {
    std::printf("ERROR: Unknown Product Family %d.\n", int(family));
    return nullptr;
  }
  // A board told no usable FPGA would be written as FPGA 0.
  if (wrapper->SetFpga(fpga) != 0) {
    delete wrapper;
    return nullptr;
  }
  return wrapper;
}

int WrongFpgaId(uint32_t id) {
  std::printf("ERROR: File FPGA ID 0x%08X does not match target device.\n", id);
  return 1;
}

int ZYNWrapper::SetV5Fpga(int32_t fpga) {
  if (fpga == -1) {
    std::printf("ERROR: FPGA number must be entered for this device.\n");
    return 1;
  }
  if (fpga != 1 && fpga != 2) {
    std::printf("ERROR: FPGA number %d not allowed.\n", fpga);
    return 1;
  }
  m_fpga = fpga;
  return 0;
}

int ZYNWrapper::CheckV5FpgaId(uint32_t id) const {
  return id == 0x02E9A093 || (id == 0x02A6E093 && m_fpga == 2) ? 0 : WrongFpgaId(id);
}

int FixedImageInfo(int32_t image, uint32_t* size, uint32_t* revision, char* description, const char* name) {
  if (image != 0 && image != 1)
    return 1;
  if (size)
    *size = 0;
  if (revision)
    *revision = 0;
  if (description)
    std::strcpy(description, name);
  return 0;
}

} // namespace zynupdater
