// Reprogramming the configuration manager's own design through its
// programming interface, USB vendor requests of the board's USB controller.
#include "ZYNConMan.h"

#include "ZYN.h"
#include "ZYNClock.h"
#include "WholeFile.h"
#include "WriteStop.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace zynupdater {

namespace {

void Line(const char* text) { std::printf("%s\n", text); }

// Request numbers handed to the USB controller by Read and Write below.
enum Request : uint32_t {
  kHeader = 64,
  kData = 65,
  kEnd = 66,
  kBusy = 67,
  kDeviceId = 68,
  kStatus = 69,
  kEraseDesign = 70,
  kProgramming = 71,
  kBeginRead = 72,
  kReadData = 73,
  kVersion = 80,
};

// The names end in a closing bracket because the callers have already printed the opening one.
// Null means an unsupported device, which the constructor uses to reject it.
const char* DeviceName(uint32_t id) {
  if (id == ZYNConManProgWrapper::kDeviceId4300)
    return "MachXO3LF-4300E)";
  if (id == ZYNConManProgWrapper::kDeviceId6900)
    return "MachXO3LF-6900C)";
  return nullptr;
}

// Rounds up to a multiple of 4: 5 becomes 8, and 8 stays 8.
uint32_t RoundUp4(uint32_t n) { return (n + 3) / 4 * 4; }

} // namespace

// The object exists only if the manager answered both queries with a supported device ID;
// otherwise the constructor throws. PCIe is ruled out first, before any USB request is made.
ZYNConManProgWrapper::ZYNConManProgWrapper(ZYN* device) : ZYNWrapper(device) {
  if (m_device->IsPCIeDevice())
    throw ConManException(
        "ERROR: The configuration manager's programming interface\n       is not supported over PCIe.\n");
  uint8_t reply[4] = {};
  if (!Read(kVersion, 0, reply, 4))
    throw ConManException("ERROR: Failed to read version information from the configuration manager.\n");
  m_major = reply[0];
  m_minor = reply[1];
  if (!Read(kDeviceId, 0, reply, 4))
    throw ConManException("ERROR: Failed to read device ID from the configuration manager.\n");
  // The ID arrives highest byte first, so 01 02 03 04 reads as 0x01020304. This is the opposite of
  // the byte order in the header that Update builds.
  m_device_id = uint32_t(reply[0]) << 24 | uint32_t(reply[1]) << 16 | uint32_t(reply[2]) << 8 | reply[3];
  if (!DeviceName(m_device_id)) {
    char text[128];
    std::snprintf(text, sizeof text, "ERROR: Unsupported device ID 0x%06X reported by the configuration manager.\n",
                  m_device_id);
    throw ConManException(text);
  }
}

bool ZYNConManProgWrapper::Read(uint32_t request, uint32_t value, void* data, long length) {
  return m_device->FX2ReadRequest(request, value, 0, length, static_cast<char*>(data)) != 0;
}

// Commands without data pass null and length 0; the local buffer then stands in, so that the
// device call still gets a pointer to real memory.
bool ZYNConManProgWrapper::Write(uint32_t request, uint32_t value, void* data, long length) {
  char none[4] = {};
  return m_device->FX2WriteRequest(request, value, 0, length, data ? static_cast<char*>(data) : none) != 0;
}

// Completes a line that PrintInfo or CheckFlashId has begun, so call it only after the opening
// bracket has been printed.
int ZYNConManProgWrapper::PrintDeviceName() {
  const char* name = DeviceName(m_device_id);
  Line(name ? name : "ERROR: Unknown device ID)");
  return name ? 0 : 1;
}

int ZYNConManProgWrapper::PrintInfo() {
  Line("Configuration manager:");
  std::printf("Version:   %d.%d\n", int(m_major), int(m_minor));
  std::printf("Device ID: 0x%08X (", m_device_id);
  return PrintDeviceName();
}

int ZYNConManProgWrapper::CheckFlashId() {
  std::printf("INFO: Read device ID 0x%08X (", m_device_id);
  return PrintDeviceName();
}

// The word may stand anywhere in the given path, in just these two spellings; "CONMAN" leads to
// the question. A null path counts as an empty name and asks too.
int ZYNConManProgWrapper::CheckFileName(const char* path) {
  const std::string name = path ? path : "";
  if (name.find("conman") != std::string::npos || name.find("ConMan") != std::string::npos)
    return 0;
  Line("WARNING!: You are attempting to reprogram the configuration manager, \nbut the filename does not contain the "
       "word \"conman\".");
  return Confirm() ? 0 : 1;
}

// No file is no error. An empty one is left to CheckArea, and a file of exactly kLargestFile bytes
// is still accepted.
int ZYNConManProgWrapper::CheckFile(FileParser* file) {
  if (!file)
    return 0;
  const uint64_t size = file->DataLength();
  if (size == 0)
    return CheckArea(file, 0);
  if (size > uint64_t(kLargestFile)) {
    std::printf("ERROR: The file size is not expected to exceed %s (%d B)\n       but the target file is %s (%llu "
                "B).\n\n       Make sure that the target file contains a firmware image\n       for the digitizer's "
                "configuration manager.\n",
                FormatByteSize(kLargestFile).c_str(), int(kLargestFile), FormatByteSize(size).c_str(),
                static_cast<unsigned long long>(size));
    return 1;
  }
  return 0;
}

// A revision matters only when a file is to be written. A missing or empty one passes, because
// Update then writes 0.
int ZYNConManProgWrapper::CheckPlan(const FlashPlan& plan) {
  if (ZYNWrapper::CheckPlan(plan) != 0)
    return 1;
  uint32_t rev = 0;
  return plan.update && plan.file && plan.revision && *plan.revision && !RevisionNumber(plan.revision, &rev) ? 1 : 0;
}

// Value 1 turns programming on and value 0, in EndFlashAccess, turns it off again.
int ZYNConManProgWrapper::BeginFlashAccess() { return Write(kProgramming, 1, nullptr, 0) ? 0 : 1; }

int ZYNConManProgWrapper::EndFlashAccess() {
  if (!Write(kProgramming, 0, nullptr, 0))
    return 1;
  // After the pause, the status read shows that the manager still answers. Only the success of the
  // transfer counts; the bytes are not looked at.
  zyn::clock().SleepMs(100);
  uint8_t status[4];
  return Read(kStatus, 0, status, 4) ? 0 : 1;
}

// Answers with constants and asks the device nothing. The size 0xF9060 is 1020000 B. Each pointer
// may be null, but a description buffer needs room for at least 8 characters, including the final
// zero.
int ZYNConManProgWrapper::GetImageInfo(int32_t, uint32_t* valid, uint32_t* size, uint32_t* revision,
                                       char* description) {
  if (valid)
    *valid = 1;
  if (size)
    *size = 0xF9060;
  if (revision)
    *revision = 0;
  if (description)
    std::strcpy(description, "MachXO3");
  return 0;
}

// Both arguments are ignored: the design is erased whole, with no image guards. The status reads
// around the command end the erase if a transfer fails, but their content is not examined.
int ZYNConManProgWrapper::Erase(FileParser*, bool) {
  uint8_t status[4];
  if (!Read(kStatus, 0, status, 4))
    return 1;
  MarkChanged();
  if (!Write(kEraseDesign, 0, nullptr, 0))
    return 1;
  Line("INFO: Waiting for erase to complete.");
  if (!Read(kStatus, 0, status, 4))
    return 1;
  zyn::Clock& clock = zyn::clock();
  const uint64_t start = clock.NowNs();
  for (;;) {
    uint8_t busy[4] = {};
    if (!Read(kBusy, 0, busy, 4))
      return 1;
    // A zero first byte means idle. It is tested before the stop request and the time-out, so a
    // finished erase is never reported as interrupted.
    if (busy[0] == 0)
      break;
    // The device goes on by itself; only the wait ends.
    if (StopRequested())
      return 1;
    if (clock.NowNs() - start >= kEraseTimeoutMs * 1000000ull) {
      std::printf("ERROR: The erase did not complete within %llu s.\n",
                  static_cast<unsigned long long>(kEraseTimeoutMs / 1000));
      return 1;
    }
    clock.SleepMs(kBusyPollMs);
  }
  if (!Read(kStatus, 0, status, 4))
    return 1;
  Line("INFO: Done.");
  return 0;
}

// Sends header, data and end command in that order; the end command goes out only if every piece
// was accepted.
int ZYNConManProgWrapper::Update(FileParser* file, const char* revision, const char* description) {
  if (!file)
    return 1;
  uint32_t rev = 0;
  if (revision && *revision && !RevisionNumber(revision, &rev))
    return 1;
  file->SetBlockSize(1024);
  if (file->Clear() != 0)
    return 1;
  const uint64_t size = file->DataLength();
  uint8_t header[24] = {};
  // Both numbers go lowest byte first: a size of 1020000 (0xF9060) becomes 60 90 0F 00.
  for (int i = 0; i < 4; ++i) {
    header[i] = uint8_t(size >> (8 * i));
    header[4 + i] = uint8_t(rev >> (8 * i));
  }
  char text[32];
  if (description && *description)
    std::snprintf(text, sizeof text, "%.16s", description);
  else
    std::snprintf(text, sizeof text, "Image%u", unsigned(m_image));
  // At most 16 characters fit behind the two numbers. A shorter text is padded by the zeros
  // already there, and a full one has no terminator.
  std::memcpy(header + 8, text, strnlen(text, 16));
  // Data after a refused header would land nowhere known.
  MarkChanged();
  if (!Write(kHeader, uint32_t(m_image), header, sizeof header)) {
    Line("ERROR: Failed to communicate with configuration manager.");
    return 1;
  }
  ProgressLine progress(size);
  uint64_t done = 0;
  std::vector<uint8_t> piece;
  const int written = ForEachPiece(file, [&](const uint8_t* data, uint32_t length) {
    // USB 3 moves whole words; the rest of the word is erased flash.
    piece.assign(data, data + length);
    // A last piece of 1021 bytes goes out as 1024, with three bytes of 0xFF added. The header
    // still gives the unpadded size.
    piece.resize(RoundUp4(length), 0xFF);
    if (!Write(kData, 0, piece.data(), long(piece.size())))
      return 1;
    zyn::clock().SleepMs(10);
    // Counts the padding too, so the final total can exceed the file size by up to 3 bytes.
    done += piece.size();
    progress.Show(done);
    return 0;
  });
  if (written != 0)
    return 1;
  return Write(kEnd, 0, nullptr, 0) ? 0 : 1;
}

// Unlike a check that stops at the first difference, this reads to the end, counting the differing
// bytes and collecting what was read for the copy.
int ZYNConManProgWrapper::Verify(FileParser* file) {
  if (!file)
    return 1;
  // The reads that follow carry no offset, so they must come after this command and in file order.
  if (!Write(kBeginRead, uint32_t(m_image), nullptr, 0)) {
    Line("ERROR: Failed to communicate with configuration manager.");
    return 1;
  }
  file->SetBlockSize(128);
  if (file->Clear() != 0)
    return 1;
  // The copy replaces an older one only once read whole; the comparison
  // runs whether or not it can be kept.
  std::vector<uint8_t> copy;
  copy.reserve(size_t(file->DataLength()));
  ProgressLine progress(file->DataLength());
  uint64_t offset = 0, done = 0, mismatches = 0;
  // A design cut early differs in most of its bytes: the first few say
  // where, the count how much.
  constexpr uint64_t kShown = 8;
  uint8_t back[1024];
  const int result = ForEachPiece(file, [&](const uint8_t* data, uint32_t length) {
    // A last piece of 126 bytes is read as 128, but only the 126 are kept and compared, so the
    // padding cannot cause a mismatch.
    const uint32_t asked = RoundUp4(length);
    if (!Read(kReadData, 0, back, long(asked)))
      return 1;
    copy.insert(copy.end(), back, back + length);
    // The counter is raised only where bytes differ, and it goes on rising after the eighth
    // message, so the total stays exact while the output stays short.
    for (uint32_t i = 0; i < length; ++i)
      if (back[i] != data[i] && ++mismatches <= kShown)
        std::printf("\nERROR: Mismatch detected at byte 0x%08X!\n", unsigned(offset + i));
    offset += length;
    done += asked;
    progress.Show(done);
    return 0;
  });
  // The result is non-zero only when a read failed. Mismatches do not prevent the copy, which then
  // shows what the device really holds.
  if (result == 0)
    zynupdater::WriteWholeFile("readout.bit", copy);
  // A design that differs from the file did not verify.
  if (mismatches == 0)
    return result != 0 ? 1 : 0;
  // Reached whenever a byte differed, even if a later read failed, so differences found up to that
  // point are still reported.
  char line[96];
  // With exactly 8 differences all of them have been shown, so the shorter sentence is used; from
  // 9 on the text says that the list is partial.
  if (mismatches > kShown)
    std::snprintf(line, sizeof line, "ERROR: %llu bytes differ from the file (the first %llu are shown above).",
                  static_cast<unsigned long long>(mismatches), static_cast<unsigned long long>(kShown));
  else
    std::snprintf(line, sizeof line, "ERROR: %llu bytes differ from the file.",
                  static_cast<unsigned long long>(mismatches));
  return VerifyMismatch(*this, line);
}

} // namespace zynupdater
