// Image programming through the configuration manager: erase, placement in
// free regions, write, read-back, boot and the erase of a span.
#include "ZYNConMan.h"

#include "ZYN.h"
#include "ZYNClock.h"
#include "WriteStop.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace zynupdater {

namespace {

void Line(const char* text) { std::printf("%s\n", text); }

using S = ConManService;

// Erase divides the image size by the sector size to learn how many sectors the progress display
// should expect.
constexpr uint32_t kCypressSector = 256 * 1024;
constexpr uint32_t kMicronSector = 64 * 1024;
// Before v0.9 every image has a slot of its own; the last one gives a
// MiB to the metadata.
constexpr uint64_t kSlotBytes = 32ull << 20;

// Steps back over the previous text with one backspace per character and prints the new text on
// top. Nothing blanks leftover characters, so it suits a text that doesn't get shorter, such as a
// rising count.
void Redraw(size_t* last, const char* text) {
  for (size_t i = 0; i < *last; ++i)
    std::putchar('\b');
  std::fputs(text, stdout);
  *last = std::strlen(text);
  std::fflush(stdout);
}

} // namespace

// The header is 24 bytes: size in bytes 0 to 3 and revision in 4 to 7, both lowest byte first,
// then 16 bytes of description. A size of 0x00012345 goes out as 45 23 01 00.
int ZYNConManWrapper::SendHeader(uint8_t target, uint32_t size, uint32_t revision, const char* description) {
  uint8_t header[24] = {};
  for (int i = 0; i < 4; ++i) {
    header[i] = uint8_t(size >> (8 * i));
    header[4 + i] = uint8_t(revision >> (8 * i));
  }
  // The cap of 16 keeps the copy inside the header. A shorter text is followed by zeros from the
  // initialiser; one of 16 characters or more fills the field and has no terminating zero.
  if (description)
    std::memcpy(header + 8, description, strnlen(description, 16));
  return Transfer(S::kHeader, target, header, sizeof header, nullptr, 0) ? 0 : Failed();
}

// Returns 0 only if the erase may go on. force_operation lifts the guard on the default image
// alone; a staged or booted candidate is refused even with it. The value -1 means that no such
// image was read.
int ZYNConManWrapper::EraseGuards(const ConManImageMetadata& m, bool force_operation) {
  int32_t def = -1, candidate = -1, booted = -1;
  if (ReadDefaultImage(&def) != 0)
    return 1;
  // Only I2C (no candidates) and managers before v0.6 have none to read;
  // otherwise a read that fails must not lift the guard.
  if (Spi()) {
    // The version query has three outcomes: negative for a failed query, zero for an older
    // manager, positive otherwise. The negative case must be tested first, or it would count as
    // true below.
    const int v06 = ConManAtLeast(6);
    if (v06 < 0)
      return 1;
    if (v06 && (ReadCandidateImage(&candidate) != 0 || ReadBootedCandidateImage(&booted) != 0)) {
      Line("ERROR: Failed to read the candidate images; the erase cannot be checked against them.");
      return 1;
    }
  }
  // A default image whose metadata is not valid may be erased without force, as there is nothing
  // bootable recorded to lose.
  if (!force_operation && m_image == def && m.valid == 1) {
    std::printf("ERROR: Cannot erase target image %d since it is the current\n       default image.\n", int(m_image));
    return 1;
  }
  if (m_image == candidate) {
    std::printf("ERROR: Cannot erase target image %d since it is the staged\n       candidate image. Unstage the "
                "candidate image with, e.g.\n\n           --set-candidate-image %d\n",
                int(m_image), int(def));
    return 1;
  }
  if (m_image == booted) {
    std::printf("ERROR: Cannot erase target image %d since it is a booted candidate\n       image available for "
                "confirmation with:\n\n           --confirm-candidate-image\n",
                int(m_image));
    return 1;
  }
  return 0;
}

// Polls until the manager reports completion, and returns false on a failed transfer, a stop
// request or the time-out. With expected at 0 there is no total to measure against, so a bare
// sector count is drawn instead of the progress line.
bool ZYNConManWrapper::WaitErase(uint32_t expected) {
  zyn::Clock& clock = zyn::clock();
  const uint64_t start = clock.NowNs();
  ProgressLine progress(expected, "sectors");
  size_t last = 0;
  for (;;) {
    // Over SPI the pause comes before each poll; otherwise it comes at the end of the loop, so an
    // erase that is already finished returns without any pause.
    if (Spi())
      clock.SleepMs(kErasePollMs);
    uint8_t reply[4] = {};
    if (!Transfer(S::kEraseProgress, 0, nullptr, 0, reply, Spi() ? 3 : 4)) {
      Failed();
      return false;
    }
    // Byte 0 holds the done flag, and bytes 1 and 2 the sector count, low byte first: 2C 01 gives
    // 0x012C, or 300 sectors. Nothing here uses a fourth byte, so the 3-byte SPI reply is enough.
    const uint32_t erased = uint32_t(reply[1]) | uint32_t(reply[2]) << 8;
    if (expected == 0) {
      char text[32];
      std::snprintf(text, sizeof text, "Sector %u", erased);
      Redraw(&last, text);
    } else {
      progress.Show(erased);
    }
    // Completion is tested before the stop request and the time-out, so an erase that finished by
    // the last poll still counts as a success.
    if (reply[0] & 1)
      return true;
    // The manager goes on by itself; only the wait ends.
    if (StopRequested())
      return false;
    if (clock.NowNs() - start >= kEraseTimeoutMs * 1000000ull) {
      std::printf("\nERROR: The erase did not complete within %" PRIu64 " s.\n", kEraseTimeoutMs / 1000);
      return false;
    }
    if (!Spi())
      clock.SleepMs(kErasePollMs);
  }
}

// All reads and guards come before MarkChanged and the erase command, so a refusal leaves the
// flash as it was.
int ZYNConManWrapper::Erase(FileParser*, bool force_operation) {
  int v09 = 0;
  if (ImageOperationsAllowed("ERROR: Erasing an image is not supported by the current\n       configuration chain.",
                             &v09) != 0)
    return 1;
  ConManImageMetadata m;
  if (ReadMetadata(m_image, &m) != 0 || EraseGuards(m, force_operation) != 0)
    return 1;
  uint32_t sector = 0, fixed = 0;
  // The flash type decides both the sector size and the fixed count. The fixed count is used only
  // when a manager before v0.9 holds no valid image, because there is then no recorded size to
  // compute from.
  if (m_flash_id == kFlashCypress) {
    sector = kCypressSector;
    fixed = 45;
  } else if (m_flash_id == kFlashMicron) {
    sector = kMicronSector;
    fixed = 401;
  } else {
    Line("ERROR: Unknown flash ID.");
    return 1;
  }
  uint32_t expected = fixed;
  if (m.valid == 1) {
    // Rounds up to whole sectors: 100000 B on Micron is (100000 + 65535) / 65536 = 2. A negative
    // recorded size counts as 0, which makes WaitErase show the bare count. The sum is done in 64
    // bits so that it cannot overflow.
    expected = uint32_t((uint64_t(m.size < 0 ? 0 : m.size) + sector - 1) / sector);
  } else if (v09) {
    std::printf("INFO: Image %d is already erased.\n", int(m_image));
    return 0;
  }
  MarkChanged();
  if (!Transfer(S::kErase, uint32_t(m_image), nullptr, 0, nullptr, 0))
    return Failed();
  return WaitErase(expected) ? 0 : 1;
}

// Decides where an image goes without writing anything. CheckPlan calls it ahead of time, with
// free_target set if an erase is planned; Update calls it again after its own check that the
// target is empty, and then uses the result. From v0.9 the target byte is region * 16 + image, so
// region 3 with image 2 gives 50 (0x32); before that it is the image number alone.
int ZYNConManWrapper::PlaceImage(uint64_t size, bool free_target, bool announce, uint8_t* target) {
  int v09 = 0;
  if (ImageOperationsAllowed("ERROR: Updating an image is not supported by the current\n       configuration chain.",
                             &v09) != 0)
    return 1;
  *target = uint8_t(m_image);
  if (v09) {
    ConManMemoryLayout layout;
    std::vector<int> map;
    if (ReadLayout(&layout) != 0 || RegionMap(layout, &map) != 0)
      return 1;
    // The erase before the write frees the target's regions.
    if (free_target)
      for (int& r : map)
        if (r == m_image)
          r = -1;
    int region = 0;
    // The map is a local copy, so the regions released above are free for this search only and
    // nothing on the device changes.
    if (!FindFreeSpace(map, layout.nonvolatile, int64_t(size), &region)) {
      std::printf("ERROR: There's not enough contiguous memory available for a\n       file of size %d B", int(size));
      if (size >= 1025 && size <= 1048575)
        std::printf(" (%d kB)", int((size + 1023) / 1024));
      else
        std::printf(" (%d MB)", int((size + 1048575) / 1048576));
      Line(".");
      std::printf(
          "       Free up memory by erasing an appropriate image.\n       This is the current memory layout:\n");
      PrintRegionTable(7, map, layout.nonvolatile);
      return 1;
    }
    if (announce)
      std::printf("INFO: Placing the image starting at region %d.\n", region);
    *target = uint8_t(region * 16 + m_image);
    return 0;
  }
  int32_t count = 0;
  if (ReadNofImages(&count) != 0)
    return Failed();
  // A larger image would run into the next slot.
  const uint64_t slot = m_image == count - 1 ? kSlotBytes - (1u << 20) : kSlotBytes;
  // With four images, images 0 to 2 may take 32 MiB each and image 3 takes 31 MiB. An image of
  // exactly the slot size still fits.
  if (size > slot) {
    std::printf("ERROR: The image (%s, %llu B) does not fit flash image %d (%s, %llu B).\n",
                FormatByteSize(size).c_str(), static_cast<unsigned long long>(size), int(m_image),
                FormatByteSize(slot).c_str(), static_cast<unsigned long long>(slot));
    return 1;
  }
  return 0;
}

// Finds reasons to refuse the whole plan before its first step, so that an erase is not carried
// out for an update that could not follow.
int ZYNConManWrapper::CheckPlan(const FlashPlan& plan) {
  if (ZYNWrapper::CheckPlan(plan) != 0)
    return 1;
  if (!plan.update)
    return 0;
  uint32_t number = 0;
  // Here a null revision passes but an empty one is still put to RevisionNumber, unlike the case
  // with a file, where Update replaces an empty revision by "0".
  if (!plan.file) // metadata alone: the revision is written as given
    return plan.revision && !RevisionNumber(plan.revision, &number) ? 1 : 0;
  if (plan.revision && *plan.revision && !RevisionNumber(plan.revision, &number))
    return 1;
  // With an erase in the plan the target may hold a valid image, since it will be gone by the time
  // of the write; without one it must already be empty.
  if (!plan.erase) {
    ConManImageMetadata m;
    if (ReadMetadata(m_image, &m) != 0)
      return 1;
    if (m.valid == 1) {
      Line("ERROR: Target image is already written, update cannot proceed.\n       Please include the erase option "
           "(-e/--erase) to erase the\n       target image prior to updating.");
      return 1;
    }
  }
  uint8_t target = 0;
  // Only the verdict matters here. The target is dropped, and Update works it out again from the
  // layout of that moment.
  return PlaceImage(plan.file->DataLength(), plan.erase, false, &target);
}

// Writes in a fixed order: header, data pieces, end command. It never erases, so a valid image in
// the target is refused here too, even if CheckPlan was not run.
int ZYNConManWrapper::Update(FileParser* file, const char* revision, const char* description) {
  int v09 = 0;
  if (!file || ImageOperationsAllowed(
                   "ERROR: Updating an image is not supported by the current\n       configuration chain.", &v09) != 0)
    return 1;
  ConManImageMetadata m;
  if (ReadMetadata(m_image, &m) != 0) {
    Line("ERROR: Failed to retrieve image data.");
    return 1;
  }
  if (m.valid == 1) {
    Line("ERROR: Target image is already written, update cannot proceed.\n       Please include the erase option "
         "(-e/--erase) to erase the\n       target image prior to updating.");
    return 1;
  }
  // A null and an empty revision are treated alike.
  std::string rev = revision ? revision : "";
  if (rev.empty()) {
    Line("INFO: No image revision specified, using default revision '0'.");
    rev = "0";
  }
  uint32_t rev_number = 0;
  if (!RevisionNumber(rev.c_str(), &rev_number))
    return 1;
  file->SetBlockSize(1024);
  if (file->Clear() != 0)
    return 1;
  const uint64_t size = file->DataLength();
  uint8_t target = 0;
  // free_target is false because an erase, if wanted, has been done by now: regions still mapped
  // to this image must count as occupied.
  if (PlaceImage(size, false, true, &target) != 0)
    return 1;
  char text[32] = {};
  // Cut to 16 characters, the width of the description field in the header.
  if (description && *description) {
    std::snprintf(text, sizeof text, "%.16s", description);
  } else {
    std::snprintf(text, sizeof text, "Image %u", unsigned(m_image));
    std::printf("INFO: No image description specified, using default description 'Image %u'.\n", unsigned(m_image));
  }
  // Marked before the header goes out, so that a failure part-way through is already counted as a
  // change to the flash.
  MarkChanged();
  if (SendHeader(target, uint32_t(size), rev_number, text) != 0)
    return 1;
  // The two kinds of link are paced differently: SPI waits one second once after the header, the
  // other waits 10 ms after each data piece.
  if (Spi())
    zyn::clock().SleepMs(1000);
  ProgressLine progress(size);
  uint64_t done = 0;
  // Data transfers carry no offset, so the pieces have to go out in file order with none skipped
  // or repeated. If one fails, the end command is not sent.
  const int written = ForEachPiece(file, [&](const uint8_t* data, uint32_t length) {
    if (!Transfer(S::kData, 0, data, length, nullptr, 0))
      return Failed();
    if (!Spi())
      zyn::clock().SleepMs(10);
    done += length;
    progress.Show(done);
    return 0;
  });
  if (written != 0)
    return 1;
  return Transfer(S::kEndWrite, 0, nullptr, 0, nullptr, 0) ? 0 : Failed();
}

// Reads the image back and compares it with the file, stopping at the first difference.
int ZYNConManWrapper::Verify(FileParser* file) {
  if (!file)
    return 1;
  if (Spi()) {
    // Four waits of one second come before the metadata read. The carriage return keeps the text
    // on one line, and the flush is needed because no newline pushes it out.
    for (int s = 0; s < 4; ++s) {
      std::printf("Waiting for ConMan hand-off. Time elapsed: %d sec.\r", s);
      std::fflush(stdout);
      zyn::clock().SleepMs(1000);
    }
    std::printf("\n");
  }
  ConManImageMetadata m;
  if (ReadMetadata(m_image, &m) != 0) {
    std::printf("ERROR: Failed to read out metadata for image %d.\n", int(m_image));
    return 1;
  }
  if (m.valid != 1)
    return VerifyInvalidImage(*this);
  // The image number is given only here; the reads that follow name neither image nor offset and
  // depend on being made in file order.
  if (!Transfer(S::kBeginRead, uint32_t(m_image), nullptr, 0, nullptr, 0))
    return Failed();
  if (Spi())
    zyn::clock().SleepMs(1000);
  file->SetBlockSize(256);
  if (file->Clear() != 0)
    return 1;
  ProgressLine progress(file->DataLength());
  uint64_t offset = 0;
  uint8_t back[1024];
  const int compared = ForEachPiece(file, [&](const uint8_t* data, uint32_t length) {
    // SPI reads ask for 256 bytes even when the last piece is shorter. Only the first length bytes
    // are compared, so whatever follows them is ignored.
    if (!Transfer(S::kReadData, 0, nullptr, 0, back, Spi() ? 256 : length))
      return Failed();
    for (uint32_t i = 0; i < length; ++i) {
      // The reported address is the file offset: index 5 of the third 256-byte piece is 512 + 5,
      // shown as 0x00000205.
      if (back[i] != data[i]) {
        char line[64];
        std::snprintf(line, sizeof line, "ERROR: Mismatch detected at byte 0x%08X.", unsigned(offset + i));
        VerifyMismatch(*this, line);
        // The read is closed even after a mismatch. The result is 1 whether or not closing works;
        // Failed is called here without using its value.
        if (!Transfer(S::kEndRead, 0, nullptr, 0, nullptr, 0))
          Failed();
        return 1;
      }
    }
    offset += length;
    progress.Show(offset);
    return 0;
  });
  if (compared != 0)
    return 1;
  return Transfer(S::kEndRead, 0, nullptr, 0, nullptr, 0) ? 0 : Failed();
}

int ZYNConManWrapper::CheckBoot(bool force) {
  if (Spi() && m_device->IsPCIeDevice() && !force) {
    Line("ERROR: Booting an image directly is not allowed over PCIe.");
    return 1;
  }
  return 0;
}

// force gets past CheckBoot, but over PCIe with SPI the user must still confirm. An image without
// valid metadata is not booted, forced or not.
int ZYNConManWrapper::Boot(bool force) {
  if (CheckBoot(force) != 0)
    return 1;
  if (Spi() && m_device->IsPCIeDevice()) {
    Line("WARNING: Attempting to boot an image over PCIe. This may result in a system crash.");
    if (!Confirm())
      return 1;
  }
  ConManImageMetadata m;
  if (ReadMetadata(m_image, &m) != 0)
    return 1;
  if (m.valid != 1) {
    std::printf("ERROR: Target image %d is not a valid image.\n", int(m_image));
    return 1;
  }
  return Transfer(S::kBoot, uint32_t(m_image), nullptr, 0, nullptr, 0) ? 0 : Failed();
}

// Shared by the check and the real erase so that both apply the same rules. force_operation is
// required in every case, while force lifts only the size limit at the end, not the region range.
int ZYNConManWrapper::EraseRegionTarget(int32_t region, int32_t size, bool force_operation, bool force,
                                        uint8_t* target) {
  if (!force_operation) {
    Line("ERROR: Operation not allowed.");
    return 1;
  }
  const int v09 = ConManAtLeast(9);
  if (v09 < 0)
    return 1;
  uint64_t available = 0;
  *target = uint8_t(m_image);
  if (v09) {
    ConManMemoryLayout layout;
    if (ReadLayout(&layout) != 0)
      return 1;
    // Entry 24 of the layout is used as the number of regions, so the highest valid region is one
    // less.
    const int regions = layout.nonvolatile[24];
    if (region < 0 || region > regions - 1) {
      std::printf("ERROR: Region %d is outside of the valid range [0,%d].\n", int(region), regions - 1);
      return 1;
    }
    if (region >= kAddressableRegions) {
      std::printf("ERROR: Region %d cannot be addressed; an image header names regions 0 to %d only.\n", int(region),
                  kAddressableRegions - 1);
      return 1;
    }
    // Adds up the space from the starting region to the last one; a span that long ends exactly at
    // the end of the regions.
    for (int r = region; r < regions; ++r)
      available += RegionBytes(layout.nonvolatile, r);
    *target = uint8_t(region * 16 + m_image);
  } else {
    int32_t count = 0;
    if (ReadNofImages(&count) != 0)
      return Failed();
    // Counts from the chosen slot to the last: image 2 of four has 32 + 31 = 63 MiB available.
    for (int32_t i = m_image; i < count; ++i)
      available += i == count - 1 ? kSlotBytes - (1u << 20) : kSlotBytes;
  }
  // A size equal to the available space passes. A negative size becomes a huge unsigned number
  // here and is refused unless force is set.
  if (uint64_t(size) > available && !force) {
    Line("ERROR: The requested size would cause the erase operation to wrap,\n       destroying the metadata region. "
         "If this is really what you\n       intend to do, provide the '--force' option to verify.");
    return 1;
  }
  return 0;
}

int ZYNConManWrapper::CheckEraseRegion(int32_t region, int32_t size, bool force_operation, bool force) {
  uint8_t target = 0;
  return EraseRegionTarget(region, size, force_operation, force, &target);
}

// Uses the write sequence without its data: a header naming the start and the size, then the end
// command. The metadata is read only to stop if that fails; its content is not used.
int ZYNConManWrapper::EraseRegion(int32_t region, int32_t size, bool force_operation, bool force) {
  uint8_t target = 0;
  if (EraseRegionTarget(region, size, force_operation, force, &target) != 0)
    return 1;
  ConManImageMetadata m;
  if (ReadMetadata(m_image, &m) != 0) {
    Line("ERROR: Failed to retrieve image data.");
    return 1;
  }
  if (SendHeader(target, uint32_t(size), 0, "") != 0)
    return 1;
  zyn::clock().SleepMs(1000);
  return Transfer(S::kEndWrite, 0, nullptr, 0, nullptr, 0) ? 0 : Failed();
}

} // namespace zynupdater
