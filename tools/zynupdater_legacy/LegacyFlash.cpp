// The flash letters e, u, v and B with p, o, a, F, f, w and d: .mcs checks,
// erase, upload and verify over the USB bridge or the processor's flash
// control, the reboot after an upload, and the bitfile. Every check that can
// refuse a file runs before the first erase.
#include "EepromFile.h"
#include "LegacyPass.h"
#include "UpdaterCommon.h"
#include "WriteStop.h"
#include "ZYN.h"
#include "ZYNClock.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zynlegacy {

namespace {

// USB bridge requests.
enum : unsigned {
  // The write requests go out through BridgeWrite, which adds the FPGA number of the pass;
  // kSpiStatus, kReadPage and kFlashId fetch data and go through FX2ReadRequest. A start request
  // must come before its page requests, and the end request after them.
  kSpiOn = 135,
  kSpiOff = 136,
  kUploadStart = 137,
  kUploadPage = 138,
  kUploadEnd = 139,
  kSpiStatus = 140,
  kReadStart = 141,
  kReadPage = 142,
  kReadEnd = 143,
  kFlashId = 151,
  kEraseBlock = 153,
};

// Bounds on waits the board could otherwise hold open for ever.
constexpr unsigned kIdlePolls = 30000;      // 1 ms apart
// 150 tries have 149 pauses between them, so StartBridgeUpload gives up after about two minutes,
// plus the time of the requests themselves.
constexpr unsigned kUploadStartTries = 150; // 0.8 s apart
// The bound is per block: 18 pauses of 100 ms, so one block that is refused again and again costs
// 1.8 s before the erase fails.
constexpr unsigned kEraseBlockTries = 19;   // 100 ms apart
// A chip erase is waited out by time alone; this is both the length of the wait and the 100
// percent of its progress line.
constexpr unsigned kChipEraseSeconds = 130;
// ExpectedIdOf returns this for a product in no row and for a second FPGA that a row does not
// have. A file with another id is then refused unless f is given.
constexpr uint32_t kNoId = 0xFFFFFFFF;
// Serves as the image size for ids that kImageSizes lacks and as Verify's total when the file
// gives no length. It also equals 1024 blocks of 4224 bytes and 8192 pages of 528 bytes, the two
// geometries used below.
constexpr uint32_t kStandardLength = 4325376;
// Both starts are whole pages of their partition layout: 1636800 is page 3100 of 528 bytes,
// 5242880 is page 20480 of 256 bytes. A start that is not a multiple of the page size would be
// rounded down when start_page is worked out.
constexpr uint32_t kV5SecondaryStart = 1636800, kSecondaryStart = 5242880;

// The FPGA id code a board's file must carry, by product and FPGA.
struct ExpectedId {
  // A product id belongs in one row only: the search stops at the first row that holds it.
  std::vector<int> products;
  // fpga2 is taken when the pass works on FPGA 2, and fpga1 for any other number.
  uint32_t fpga1, fpga2;
};
// Product 3 expects 0x2E9A093 on FPGA 1 and 0x2A6E093 on FPGA 2; product 10 has no valid id for
// FPGA 2. A new product needs an entry here, or its uploads pass only with f.
const ExpectedId kExpectedIds[] = {
    {{257}, 0x28D6093, 0x28D6093},
    {{1}, 0x2E9A093, 0x2E9A093},
    {{3, 5, 21}, 0x2E9A093, 0x2A6E093},
    {{10, 11, 12}, 0x2E9A093, kNoId},
    {{14, 15, 17, 18, 19, 20, 24, 25, 26, 27, 28, 30, 31, 33}, 0x4250093, kNoId},
    {{32, 34, 39}, 0x3651093, kNoId},
};

// Sizes in bytes by FPGA id. They set how far an erase of the secondary partition reaches when the
// file itself does not reach further.
const struct {
  uint32_t id, size;
} kImageSizes[] = {{0x2E72093, 1668640}, {0x2E9A093, 2502416}, {0x4250093, 9232444},
                   {0x28D6093, 3640576}, {0x2A6E093, 1171392}, {0x286E093, 1046752}};

// ModelCheck, Upload and Verify compare the file's id with this answer, and PartitionSectors turns
// it into an image size, so the table above decides both what is accepted and how much is erased.
uint32_t ExpectedIdOf(Pass* p) {
  const int product = p->device->GetProductID();
  for (const ExpectedId& e : kExpectedIds)
    if (std::find(e.products.begin(), e.products.end(), product) != e.products.end())
      return p->fpga == 2 ? e.fpga2 : e.fpga1;
  return kNoId;
}

// An id without a row, such as 0x3651093 or kNoId, gets the standard length of 4325376 bytes.
uint32_t ImageSizeOf(uint32_t id) {
  for (const auto& s : kImageSizes)
    if (s.id == id)
      return s.size;
  return kStandardLength;
}

// The flash behind a board: how it is erased and how far it reaches.
struct Flash {
  // kUnknown is a flash whose id was not recognised; kNoErase is known but has no erase here;
  // kChip is cleared whole by one request and then waited for; kBlocks takes one command per
  // sector.
  enum Kind { kUnknown, kNoErase, kChip, kBlocks } kind = kUnknown;
  uint64_t sector = 0; // erase unit
  // After BridgeFlash or SpiFlash this counts the sectors that three address bytes can reach,
  // which may be fewer than the chip has.
  unsigned sectors = 0;
  // Zero when no geometry was filled in; UploadLimit and its callers take zero to mean that no
  // limit is known, not that nothing fits.
  uint64_t Capacity() const { return sector * sectors; }
};

// The answer of request 151, first byte most significant.
Flash BridgeFlash(uint32_t id) {
  // Stays kUnknown with zero sectors if no id below matches, including the 0 that BridgeFlashId
  // gives for a failed request.
  Flash f;
  // Dropping the last byte lets several ids share a row: 0x20201800 and 0x202018FF both give
  // 0x202018. The other ids are compared with all four bytes.
  const uint32_t three = id >> 8;
  if (id == 0x1F270100 || id == 0x1F270101)
    f = {Flash::kBlocks, kStandardLength / 1024, 1024};
  else if (three == 0x202018 || three == 0x016018)
    f = {Flash::kChip, 0x10000, 256};
  else if (three == 0x010219)
    f = {Flash::kChip, 0x10000, 512};
  else if (id == 0x20BA1910)
    f = {Flash::kBlocks, 0x10000, 512};
  // The bridge addresses the flash with three bytes: pages past them wrap
  // onto its start.
  if (f.sector)
    f.sectors = std::min<unsigned>(f.sectors, unsigned(0x1000000 / f.sector));
  // With sectors of 0x10000 bytes the bound is 256, so a flash listed with 512 is used only in its
  // first 16 MiB. With blocks of 4224 bytes the bound is 3971 and the count of 1024 stays.
  return f;
}

// The answer of the read-id command over SPI.
Flash SpiFlash(uint32_t id) {
  // Most ids are compared here as three-byte values without a shift, unlike in BridgeFlash, so
  // rows cannot simply be copied from one function to the other.
  Flash f;
  if (id == 0x1F270100 || id == 0x1F270101)
    f.kind = Flash::kNoErase;
  else if (id == 0x202018)
    f = {Flash::kBlocks, 0x40000, 64};
  else if (id == 0x010219 || id == 0x20BA19)
    f = {Flash::kBlocks, 0x10000, 512};
  else if (id == 0x016018)
    f = {Flash::kBlocks, 0x10000, 256};
  // The erase command carries three address bytes: sectors beyond them
  // would wrap onto the start of the flash.
  if (f.sector)
    f.sectors = std::min<unsigned>(f.sectors, unsigned(0x1000000 / f.sector));
  // 64 sectors of 0x40000 bytes are exactly 16 MiB and stay as they are; 512 sectors of 0x10000
  // bytes become 256.
  return f;
}

bool Has(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

void Sleep(uint64_t ms) { zyn::clock().SleepMs(ms); }

std::string Back(size_t n) { return std::string(n, '\b'); }

// Every question comes before the first erase or write.
bool Ask(Pass* p, const char* question) {
  // Anything but y, including the end of the input, counts as no, so a run without a person at the
  // console declines.
  const bool yes = Confirmed(p->console.in, question);
  std::fputs("\n ", stdout);
  if (!yes)
    Say("INFO : Declined by the user: nothing was erased or written.");
  return yes;
}

using zynupdater::StopRequested;

// The first line of a step that failed, or that a signal stopped.
std::string FailureLine(const char* failure) {
  // A step that a signal stops returns false just as a failed one does; asking here lets both
  // share one failure path and still be told apart in the message.
  if (!StopRequested())
    return failure;
  // The caller prints the returned text, so the output has to be moved before this function
  // returns.
  zynupdater::MoveOutputToStderrIfGone();
  // The progress line it stopped stays as drawn.
  return std::string("\nERROR: Stopped by ") + zynupdater::StopSignalName() + ".";
}

const char* const kContinue = "Are you sure you want to continue anyway? (y/n)\n> ";

// Reads the flag afresh on each call, because PartitionPreparation may switch partition mode off
// in the middle of a pass; a copy taken earlier could name the wrong path.
bool Partitioned(Pass* p) { return p->partition_mode; }
bool V5Type(Pass* p) { return IsVirtex5Type(p->device->GetZYNType()); }

// ------------------------------------------------------------ the bridge ---

bool BridgeWrite(Pass* p, unsigned request, unsigned value, long length = 0, char* data = nullptr) {
  // Gives requests without data a real buffer to point at, so that the call is not handed a null
  // pointer. Its length goes out as 0.
  static char none[4] = {};
  return p->device->FX2WriteRequest(request, value, unsigned(p->fpga), length, data ? data : none) != 0;
}

uint32_t BridgeFlashId(Pass* p) {
  char id[4] = {};
  // The 0 returned on failure matches no known flash, so ReadFlash treats a failed request like an
  // unknown id.
  if (!p->device->FX2ReadRequest(kFlashId, 0, unsigned(p->fpga), 4, id))
    return 0;
  // Each byte passes through uint8_t first: where char is signed, 0xBA would otherwise widen to
  // 0xFFFFFFBA and overwrite the bytes above it.
  return uint32_t(uint8_t(id[0])) << 24 | uint32_t(uint8_t(id[1])) << 16 | uint32_t(uint8_t(id[2])) << 8 |
         uint8_t(id[3]);
}

// ------------------------------------------------------ the processor path ---

uint8_t Pick(Pass* p, uint8_t fpga1) { return uint8_t(p->fpga == 2 ? fpga1 + 1 : fpga1); }

// Sends one short command and returns the answer word. An answer of 0 can also come from a failed
// transfer, so a caller that acts on the value must look at ok.
uint32_t SpiWord(Pass* p, std::initializer_list<uint8_t> bytes, bool* ok = nullptr) {
  // Room for four bytes, which the longest command here fills: the opcode and three address bytes.
  // A longer list would run past the array.
  char out[4] = {};
  uint8_t n = 0;
  for (uint8_t b : bytes)
    out[n++] = char(b);
  unsigned answer = 0;
  const int sent = p->device->SpiSend(3, out, n, 0, &answer);
  if (ok)
    *ok = sent != 0;
  return answer;
}

// Polls the status register with 0x05 until bit 0, write in progress, is clear. The limit is 30000
// polls 1 ms apart, at least 30 seconds, after which it prints its own message and returns false.
bool SpiIdle(Pass* p) {
  for (unsigned i = 0; i < kIdlePolls; ++i) {
    bool ok = false;
    const uint32_t status = SpiWord(p, {0x05, 0}, &ok);
    // A failed transfer counts as busy: its status word could be 0, which would otherwise read as
    // idle.
    if (ok && !(status & 1))
      return true;
    Sleep(1);
  }
  return Fail("ERROR: Timed out waiting for the flash to become idle.");
}

// Page writes wait for the status bit the board family uses.
bool PageCommitted(Pass* p) {
  // V5 type boards report a finished page by setting bit 0x80; the others do so by clearing bit 0.
  // Testing the wrong one could send the next page while the last is still being written.
  const bool v5 = V5Type(p);
  for (unsigned i = 0; i < kIdlePolls; ++i) {
    // Pick gives the command for the pass's FPGA: 2 for FPGA 1 and 3 for FPGA 2. The same step of
    // one applies to the other picked commands.
    const unsigned status = unsigned(p->device->ProcessorFlashControl(Pick(p, 2), 0));
    if (v5 ? (status & 0x80) != 0 : (status & 1) == 0)
      return true;
    Sleep(1);
  }
  return Fail("ERROR: Timed out waiting for the flash to become idle.");
}

// -------------------------------------------------------- geometry ---

// The flash the upload goes to and where in it; false after the message
// when the board names a flash this program does not know.
bool ReadFlash(Pass* p, Flash* f, bool quiet) {
  // In partition mode the flash is asked over SPI, otherwise through the bridge. With quiet set,
  // an unknown flash gives false without the message about its id, which a later, louder call can
  // print.
  if (Partitioned(p)) {
    if (V5Type(p)) {
      *f = {Flash::kNoErase, 528, 8192};
      // No question goes to the flash here: this path has one fixed geometry of 8192 pages of 528
      // bytes, 4325376 bytes in all, and no erase step.
      return true;
    }
    if (!SpiIdle(p))
      return false;
    // 0x9F is the read-id command; the three zero bytes after it only clock out the answer.
    const uint32_t id = SpiWord(p, {0x9F, 0, 0, 0});
    *f = SpiFlash(id);
    // The planner and the upload ask quietly and may go on with a flash that has no sector erase;
    // ErasePartition asks with quiet off and is turned away here.
    if (f->kind == Flash::kNoErase)
      return quiet;
    if (f->kind == Flash::kUnknown) {
      if (!quiet)
        std::printf("Unexpected response from flash: %08X\n", id);
      return false;
    }
    return true;
  }
  const uint32_t id = BridgeFlashId(p);
  *f = BridgeFlash(id);
  if (f->kind == Flash::kUnknown) {
    if (!quiet)
      std::printf("Unexpected response from flash: %02X%02X%02X%02X\n", id >> 24, (id >> 16) & 0xFF, (id >> 8) & 0xFF,
                  id & 0xFF);
    return false;
  }
  return true;
}

// Widened before the multiplication so that the product is worked out in 64 bits. Page 20480 of
// 256 bytes gives 5242880, the start of the secondary partition.
uint64_t StartByte(Pass* p) { return uint64_t(p->flash.start_page) * p->flash.page_size; }

// The partition (or flash) end the upload must stay below.
uint64_t UploadLimit(Pass* p, const Flash& f) {
  // A result of 0 means that the size is not known, and PlanReach then lets the upload pass.
  const uint64_t capacity = f.kind == Flash::kNoErase && !V5Type(p) ? 0 : f.Capacity();
  // With o the image starts at page 0 and must end before the secondary partition: at 5242880, or
  // at 1636800 on a V5 type board. A known capacity below that start would win.
  if (Partitioned(p) && p->flash.override_boot)
    return std::min<uint64_t>(p->flash.secondary_start, capacity ? capacity : p->flash.secondary_start);
  return capacity;
}

// The sectors an erase of one partition clears: the primary up to the
// secondary's start; the secondary for the standard image of the board, and
// on to the end of what the upload writes there.
void PartitionSectors(Pass* p, const Flash& f, bool primary, uint64_t* first, uint64_t* last) {
  // Both results are inclusive sector numbers, and f.sector must not be zero; PlanReach therefore
  // calls this for kBlocks flashes only.
  const uint64_t start = p->flash.secondary_start;
  // With a start of 5242880 and sectors of 0x10000 bytes the primary takes sectors 0 to 79, and
  // the secondary begins at 80.
  if (primary) {
    *first = 0;
    *last = (start - 1) / f.sector;
    return;
  }
  *first = start / f.sector;
  *last = *first + ImageSizeOf(ExpectedIdOf(p)) / f.sector;
  // Extends the erase for a file that reaches past the standard image. Id 0x4250093 has 9232444
  // bytes, so from sector 80 the erase runs to 220; a file ending at byte 15000000 moves the end
  // to 228. The file can only lengthen the range, not shorten it.
  if (p->flash.reach.end > start)
    *last = std::max(*last, (p->flash.reach.end - 1) / f.sector);
}

// With neither letter only the secondary is erased, with o only the primary, and with a both,
// whether or not o is there too.
bool ErasesPrimary(Pass* p) { return p->flash.override_boot || p->letters.Has('a'); }
bool ErasesSecondary(Pass* p) { return !p->flash.override_boot || p->letters.Has('a'); }

// Works out the pass's reach and refuses, before anything is erased, an
// upload or erase that would not fit.
bool PlanReach(Pass* p) {
  // ErasePartition and the later messages use the reach stored here, so this has to run after the
  // file is loaded and before the erase.
  FlashState::Reach& reach = p->flash.reach;
  // Starts from the defaults, so that a range this pass does not erase keeps no sectors from an
  // earlier plan.
  reach = FlashState::Reach();
  reach.start = StartByte(p);
  // The end is exclusive. Without a loaded file it equals the start, so that only the standard
  // image decides how much of the secondary is erased.
  reach.end = reach.start + (p->flash.file.loaded ? p->flash.file.extent : 0);
  Flash f;
  if (!ReadFlash(p, &f, true))
    return true; // the erase or upload reports the flash itself
  if (Partitioned(p) && f.kind == Flash::kBlocks) {
    if (ErasesPrimary(p))
      PartitionSectors(p, f, true, &reach.primary_first, &reach.primary_last);
    if (ErasesSecondary(p))
      PartitionSectors(p, f, false, &reach.secondary_first, &reach.secondary_last);
  }
  const uint64_t limit = UploadLimit(p, f), start = reach.start;
  // Because the end is exclusive, an image that ends exactly at the limit still fits. With o and a
  // start at 0, a file extent of 5242880 passes and one byte more is refused.
  const bool upload_fits = !p->flash.file.loaded || limit == 0 || reach.end <= limit;
  // A range whose first sector lies above its last stands for no erase and cannot fail. Otherwise
  // the last sector must exist: sector 255 of 256 passes, 256 does not.
  const bool erase_fits = reach.secondary_first > reach.secondary_last || reach.secondary_last < f.sectors;
  if (upload_fits && erase_fits)
    return true;
  const char* area = "flash";
  // The order of these tests matters: o names the primary even when a is given too, and with a
  // alone the trouble may lie in either the erase or the whole image.
  if (Partitioned(p) && p->flash.override_boot) {
    Say("ERROR: Primary partition is too small to contain entire bootloader image.");
    area = "primary partition";
  } else if (Partitioned(p) && !p->letters.Has('a')) {
    Say("ERROR: Secondary partition is too small to contain entire firmware image.");
    area = "secondary partition";
  } else if (Partitioned(p) && !erase_fits) {
    Say("ERROR: Secondary partition is too small to contain entire firmware image.");
  } else {
    Say("ERROR: The FPGA input file does not fit in the flash.");
  }
  // One of the two checks failed to get here, so an upload that fits means that the erase is what
  // does not.
  if (upload_fits)
    std::printf("ERROR: The erase of the secondary partition reaches sector %llu; the flash has %u. Nothing was "
                "erased.\n",
                (unsigned long long)reach.secondary_last, f.sectors);
  else
    std::printf("ERROR: The image takes %llu bytes; the %s holds %llu bytes from 0x%08llX. Nothing was erased.\n",
                (unsigned long long)p->flash.file.extent, area,
                (unsigned long long)(limit > start ? limit - start : 0), (unsigned long long)start);
  // False ends the pass in FlashTasks while the flash still holds what it held.
  return false;
}

// ------------------------------------------------------------ loading ---

bool LoadFile(Pass* p, const char* line) {
  // The text is used as the format. Verify passes one without %s; printf then ignores the extra
  // argument.
  std::printf(line, p->args.mcs_file.c_str());
  // The letter f reaches the loader as well, so it affects how the file is read and not only the
  // checks made here.
  const LoadResult r = p->flash.file.Load(p->args.mcs_file, p->letters.Has('f'));
  if (r == LoadResult::kLoaded)
    return true;
  if (r == LoadResult::kCannotOpen)
    return Fail("\nERROR: FPGA input file specified could not be opened. (Does it exist? Access rights OK?)");
  return Fail("\nERROR: Invalid FPGA input file specified, parsing failed.");
}

// ------------------------------------------------------- name checks ---

const char* const kForceLine = "       Use argument f = force, if you want to bypass this check.";

// Runs only without f. True means go on, either because the name fits or because the person
// answered y; false ends the pass before the file is loaded.
bool NameCheck(Pass* p) {
  std::string base = p->args.mcs_file;
  // Only the last path component counts, with either kind of slash, so a directory named after
  // another board does not sway the check.
  const size_t slash = base.find_last_of("/\\");
  if (slash != std::string::npos)
    base = base.substr(slash + 1);
  const unsigned family = FamilyOf(p->device);
  const std::string name = zynupdater::ProductName(p->device->GetProductID());
  std::string lower = name;
  for (char& c : lower)
    c = char(std::tolower((unsigned char)c));
  // The name matches as written or in lower case. An empty product name has to be ruled out first,
  // since an empty string is found in every file name and the check would pass.
  const bool named = !name.empty() && (Has(base, name.c_str()) || Has(base, lower.c_str()));
  const auto unnamed = [&](const char* why) {
    std::printf("WARNING!: The file name (%s) does not seem to contain the target device name (%s/%s).\n", base.c_str(),
                name.c_str(), lower.c_str());
    Say(why);
    Say("          Use argument f = force, if you want to bypass this check.");
    return Ask(p, kContinue);
  };
  // Only the all-lower and all-upper spellings count: comm and COMM are seen, Comm is not.
  const bool comm = Has(base, "comm") || Has(base, "COMM"), alg = Has(base, "alg") || Has(base, "ALG");
  // Family 5 has two FPGAs with separate images, so the name must also tell which one the file is
  // for; the other families take the branch below.
  if (family == 5) {
    if (!named && !unnamed("          This made it impossible to determine whether the file is suitable for the target "
                           "connected device or not."))
      return false;
    // comm is tested first, so a name with both words counts as a communication image.
    if (comm) {
      if (p->fpga != 2) {
        Say("ERROR: This MCS seems to be intended for ZYN communication FPGA (which is #2).");
        Say("       This is detected by looking for \"comm\" in filename of MCS.");
        return Fail(kForceLine);
      }
    } else if (alg) {
      // The two wrong-FPGA cases are refused outright rather than asked about; only f gets past
      // them.
      if (p->fpga != 1) {
        Say("ERROR: This MCS seems to be intended for ZYN algorithm FPGA (which is #1).");
        Say("       This is detected by looking for \"alg\" in filename of MCS.");
        return Fail(kForceLine);
      }
    } else {
      Say("WARNING!: The file name does not contain any \"comm\" or \"alg\" keyword.");
      Say("          This made it impossible to determine whether the file is suitable\nfor the target connected "
          "device or not.");
      // This can be the second question of one check, since a file without the product name was
      // already asked about above.
      return Ask(p, kContinue);
    }
    return true;
  }
  if (!named && !unnamed("          This made it impossible to determine whether the file is suitable for the chosen "
                         "target connected device or not."))
    return false;
  if (comm || alg) {
    Say("ERROR: This MCS seems to be intended for V5 product family. Your current chosen device is of product family "
        "V6.");
    Say("        This is detected by looking for \"comm\" or \"alg\" in filename of MCS.");
    return Fail("        Use argument f = force, if you want to bypass this check.");
  }
  if (Partitioned(p)) {
    const bool boot = Has(base, "boot");
    // A name with boot belongs with o and a name without it belongs with no o; when the two agree
    // there is nothing to ask. Only the lower-case spelling is looked for.
    if (boot == p->flash.override_boot)
      return true;
    Say(boot ? "WARNING!: This MCS seems to be intended for the bootloader (which should be used for the primary "
               "partition)."
             : "WARNING!: This MCS seems to be intended for the firmware (which should be used for the secondary "
               "partition).");
    Say("          This is detected by looking for \"boot\" in the filename of the MCS.");
    Say("          Use argument f = force, if you want to bypass this check. Or use o = override to update "
        "bootloader.");
    return Ask(p, kContinue);
  }
  return true;
}

// -------------------------------------------------------------- erase ---

bool EraseBlocks(Pass* p, unsigned count) {
  for (unsigned b = 0; b < count; ++b) {
    // Asked between blocks, so a stop leaves whole blocks either erased or untouched. Erase then
    // prints the message for the false returned here.
    if (StopRequested())
      return false;
    char line[40];
    // Four-digit padding keeps the line the same length from one block to the next, so that
    // backing up by the length of the new line lands at the start of the old one.
    std::snprintf(line, sizeof line, "Erasing block %04d/%04d", int(b), int(count));
    std::printf("%s%s", b ? Back(std::strlen(line)).c_str() : "", line);
    bool accepted = false;
    // The first try goes out at once, and each later one waits 100 ms. The pauses begin anew for
    // every block.
    for (unsigned t = 0; t < kEraseBlockTries && !accepted; ++t) {
      if (t)
        Sleep(100);
      accepted = BridgeWrite(p, kEraseBlock, b);
    }
    if (!accepted)
      return Fail("\nERROR WHILE ERASING BLOCK");
  }
  Say("\nErase completed");
  return true;
}

bool BridgeErase(Pass* p) {
  Say("Checking flash model information...");
  Flash f;
  if (!ReadFlash(p, &f, false))
    return false;
  if (f.kind == Flash::kChip) {
    // One request for block 0 clears the whole chip, so the file's length plays no part here.
    if (!BridgeWrite(p, kEraseBlock, 0))
      return Fail("ERROR WHILE ERASING BLOCK");
    // 131 passes with 130 pauses of one second. The percentage is elapsed time and not an answer
    // of the chip: after 65 seconds it shows 50.
    for (unsigned s = 0; s <= kChipEraseSeconds; ++s) {
      // The chip goes on by itself; only the wait ends.
      if (StopRequested())
        return false;
      if (s)
        Sleep(1000);
      // The text is 21 characters long, 17 of words, three digits and the percent sign, which is
      // what the backspaces take back. A change to the text must change the number too.
      std::printf("%sPerforming erase:%3d%%", s ? Back(21).c_str() : "", int(s * 100 / kChipEraseSeconds));
    }
    Say("\nErase completed");
    return true;
  }
  // This geometry is erased whole, whatever the length of the file.
  if (f.sectors == 1024)
    return EraseBlocks(p, 1024);
  // Every block the file reaches, holes and all; 256 without a file.
  const uint64_t reach = std::max<uint64_t>(p->flash.file.extent, p->flash.file.image_size);
  // Rounds up so that a partly used last block is erased too: 9232444 bytes in sectors of 0x10000
  // bytes need 141 blocks, not 140.
  const unsigned count = p->flash.file.loaded ? unsigned((reach + f.sector - 1) / f.sector) : 256;
  // Keeps the default of 256 and the count from the file within the blocks that the bridge can
  // address.
  return EraseBlocks(p, std::min(count, f.sectors));
}

bool ErasePartition(Pass* p, bool primary) {
  // A write or erase still running inside the chip would make it ignore the commands that follow.
  if (!SpiIdle(p))
    return false;
  Say("Checking flash model information...");
  Flash f;
  // This asks the flash again instead of trusting the answer from planning. Only a flash with
  // sector erase goes on, which also rules out a division by a zero sector size.
  if (!ReadFlash(p, &f, false) || f.kind != Flash::kBlocks)
    return false;
  const uint64_t start = p->flash.secondary_start;
  if (start % f.sector)
    Say("WARN : Secondary partition start address is not sector-aligned!\nMay result in data loss when "
        "reprogramming primary partition.");
  // These are the sectors that PlanReach measured. Working them out again here could erase a range
  // that was not checked.
  const FlashState::Reach& reach = p->flash.reach;
  const uint64_t first = primary ? reach.primary_first : reach.secondary_first;
  const uint64_t last = primary ? reach.primary_last : reach.secondary_last;
  // The reach was checked against this flash before the first erase; a
  // flash that answers otherwise now is not erased.
  if (first > last || last >= f.sectors)
    return Fail("ERROR: The flash answered otherwise than before the erase.");
  for (uint64_t s = first; s <= last; ++s) {
    // Asked between sectors: a sector whose erase has begun is waited for below before the next
    // stop can take effect.
    if (StopRequested())
      return false;
    char line[64];
    std::snprintf(line, sizeof line, "Erasing sector %04d in range [%04d to %04d]", int(s), int(first), int(last));
    std::printf("%s%s", s != first ? Back(std::strlen(line)).c_str() : "", line);
    // Stays below 0x1000000 because SpiFlash caps the sector count, so the three address bytes
    // below hold it whole. Sector 80 of 0x10000 bytes gives 0x500000, sent as 50 00 00.
    const uint64_t at = s * f.sector;
    bool sent = false;
    // 0x06 is write enable. A SPI flash drops that state after each erase, so it has to be sent
    // again for every sector, right before the erase command 0xD8.
    SpiWord(p, {0x06}, &sent);
    if (sent)
      SpiWord(p, {0xD8, uint8_t(at >> 16), uint8_t(at >> 8), uint8_t(at)}, &sent);
    // The chip must be idle before the next write enable, or the next sector would be left as it
    // was.
    if (!sent || !SpiIdle(p))
      return Fail("\nERROR WHILE ERASING BLOCK");
  }
  Say("\nErase completed");
  return true;
}

// The part of the flash an erase or upload of this pass works on.
const char* TargetPart(Pass* p, bool erasing) {
  if (!Partitioned(p))
    return "flash image";
  if (p->letters.Has('a'))
    return "primary and secondary partitions";
  // An erase follows the letter o, while an upload follows the start page that was really used, so
  // that the message names the part which was touched.
  const bool primary = erasing ? p->flash.override_boot : StartByte(p) == 0;
  return primary ? "primary partition" : "secondary partition";
}

// The letters that erase and upload again what this pass works on, in its
// mode: outside partition mode the flash from 0 (over PCIe only partition
// mode reaches it, with a), in it the partition alone, so that a bootloader
// stays. What let this pass's file through (f) or kept its transfers going
// (w) is kept, so the way back is not refused where the cut run was not.
std::string WayBack(Pass* p) {
  std::string letters;
  if (!Partitioned(p)) {
    // Over PCIe a pass outside partition mode would be refused by PathAllowed, so the advice there
    // is partition mode with a, which also starts at address 0.
    letters = FamilyOf(p->device) != 7 && p->device->IsPCIeDevice() ? "peua" : "eu";
  } else {
    letters = "peu";
    // The letter a covers both partitions, so o is added only without it. A bootloader upload
    // forced with f gives peuof.
    if (p->letters.Has('a'))
      letters += 'a';
    else if (p->flash.override_boot)
      letters += 'o';
    if (p->letters.Has('F'))
      letters += 'F';
  }
  for (char kept : {'f', 'w'})
    if (p->letters.Has(kept))
      letters += kept;
  return letters;
}

// kErased is a finished erase with no page written yet, kPartlyErased an erase that failed or was
// stopped, and kPartlyWritten an upload that had begun.
enum class Left { kErased, kPartlyErased, kPartlyWritten };

// A failed erase or upload says what the board now holds and what brings
// it back.
bool FailLeaving(Pass* p, const char* error, bool erasing, Left left) {
  // Null when the caller has already printed the cause, as after StartBridgeUpload.
  if (error)
    Say(error);
  const bool both = Partitioned(p) && p->letters.Has('a');
  const char* is = both ? "are" : "is";
  std::string state;
  switch (left) {
  case Left::kErased:
    state = std::string(is) + " now erased";
    break;
  case Left::kPartlyErased:
    state = "may now be partly erased";
    break;
  case Left::kPartlyWritten:
    state = std::string(is) + " now partly written";
    break;
  }
  std::printf("ERROR: The %s of this device %s: the device will not boot %s until an upload\n"
              "       succeeds. Erase and upload %s again (%s) to restore %s.\n",
              TargetPart(p, erasing), state.c_str(), both ? "them" : "it", both ? "them" : "it",
              WayBack(p).c_str(), both ? "them" : "it");
  // The result is false on every path, so that callers can print the state and end the pass in one
  // return.
  return false;
}

bool Erase(Pass* p) {
  // UploadPhase sets the same limit again, because a pass may upload without erasing first.
  if (p->letters.Has('w'))
    p->device->FX2SetRetryLimit(200);
  bool ok = true;
  if (!Partitioned(p))
    ok = BridgeErase(p);
  else if (p->letters.Has('a'))
    ok = ErasePartition(p, true) && ErasePartition(p, false); // the upload writes both
  else
    ok = ErasePartition(p, p->flash.override_boot);
  // The failure may come before the first sector is touched, for example from an unknown flash id,
  // which is why the state is worded as may be partly erased.
  return ok || FailLeaving(p, FailureLine("ERROR: Erase failed!").c_str(), true, Left::kPartlyErased);
}

// ------------------------------------------------------------- upload ---

bool ModelCheck(Pass* p) {
  // FlashTasks calls this before the erase. Upload makes the same comparison later, but by then
  // the old image may be gone.
  const uint32_t expected = ExpectedIdOf(p);
  std::printf("\nINFO : FPGA model data from file   : %08lX\n", (unsigned long)p->flash.file.file_id);
  std::printf("INFO : FPGA model data from device  : %08lX\n", (unsigned long)expected);
  if (p->flash.file.file_id == expected)
    return true;
  if (p->letters.Has('f')) {
    Say("WARN : FPGA and bitstream doesnt match (check overridden by (f)orce argument).");
    return true;
  }
  Say("ERROR: FPGA and bitstream doesnt match");
  return Fail("INFO : You may force download anyway with argument f ");
}

// Collects pages of the stream and hands each on; the last one padded to
// whole words with erased bytes.
class Pager {
public:
  // The size must not be zero: Add would then flush an empty buffer for ever without taking a
  // byte.
  Pager(size_t size, std::function<bool(const uint8_t*, size_t)> page) : m_size(size), m_page(std::move(page)) {
    m_buffer.reserve(size);
  }
  // Takes pieces of any length. With pages of 256 bytes, a piece of 300 hands on one page and
  // keeps 44 bytes for the next call. The page callback gets a pointer into the buffer, valid only
  // until it returns.
  bool Add(const uint8_t* bytes, size_t n) {
    for (size_t i = 0; i < n;) {
      const size_t take = std::min(n - i, m_size - m_buffer.size());
      m_buffer.insert(m_buffer.end(), bytes + i, bytes + i + take);
      i += take;
      // Flushes as soon as the page is full, so the buffer has room again on the next turn. A
      // refused page ends the stream, and the rest of the piece is dropped.
      if (m_buffer.size() == m_size && !Flush())
        return false;
    }
    return true;
  }
  // Hands on the last short page and must be called once after the stream, or those bytes are
  // lost. With pad, 45 bytes become 48, as the word-wise page write needs; Verify leaves padding
  // off so that it compares file bytes only.
  bool Finish(bool pad) {
    if (m_buffer.empty())
      return true;
    while (pad && m_buffer.size() % 4)
      m_buffer.push_back(0xFF);
    return Flush();
  }
  // Counts bytes handed on, not bytes taken in: those still waiting in the buffer are missing, and
  // padding is included.
  uint64_t Done() const { return m_done; }

private:
  bool Flush() {
    const bool ok = m_page(m_buffer.data(), m_buffer.size());
    // Advances even when the page was refused, so after a failure the count includes that page.
    m_done += m_buffer.size();
    m_buffer.clear();
    return ok;
  }
  size_t m_size;
  std::function<bool(const uint8_t*, size_t)> m_page;
  // Holds less than one full page between calls to Add.
  std::vector<uint8_t> m_buffer;
  uint64_t m_done = 0;
};

// Most significant byte first; ReadBack splits words in the same order, so that written and read
// bytes compare equal.
uint32_t Word(const uint8_t* b) { return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]; }

bool ProcessorPage(Pass* p, uint32_t* page, const uint8_t* bytes, size_t n) {
  ZYN* d = p->device;
  // The division loses nothing here: page sizes are multiples of four and the last page arrives
  // padded to whole words.
  const size_t words = n / 4;
  bool ok;
  // A V5 type board gets the words one by one with command 10 and learns the address only with the
  // commit. Once a command fails, the rest of the page is not sent.
  if (V5Type(p)) {
    ok = d->ProcessorFlashControl(Pick(p, 8), 0) != 0;
    for (size_t w = 0; ok && w < words; ++w)
      ok = d->ProcessorFlashControl(10, Word(bytes + 4 * w)) != 0;
    // This path addresses pages in steps of 1024 although a page holds 528 bytes: page 3100 is
    // sent as 3174400, not as 1636800. Verify uses the same step.
    ok = ok && d->ProcessorFlashControl(Pick(p, 11), *page * 1024) != 0;
  } else {
    std::vector<unsigned> data(words);
    for (size_t w = 0; w < words; ++w)
      data[w] = Word(bytes + 4 * w);
    // Here the order is the other way round: the first command carries the byte address, then the
    // whole page goes out as one block, and the commit carries 0.
    ok = d->ProcessorFlashControl(Pick(p, 8), *page * p->flash.page_size) != 0 &&
         d->ProcessorFlashControlData(data.data(), unsigned(words)) != 0 &&
         d->ProcessorFlashControl(Pick(p, 11), 0) != 0;
  }
  ++*page;
  // The next page may be sent only once this one is committed, so the wait belongs to the page
  // write itself.
  return ok && PageCommitted(p);
}

// The progress line of the upload and of bitfile mode.
class Progress {
public:
  // A total of zero becomes 1 so that Show can divide by it.
  explicit Progress(uint64_t total) : m_total(total ? total : 1) {}
  void Show(uint64_t done, const char* format) {
    done = std::min(done, m_total); // holes count in the stream, not in the image
    const int percent = int(std::min<uint64_t>(100, done * 100 / m_total));
    // Draws only when the percentage rises, which keeps the output to at most 101 lines per
    // transfer. Starting at -1 lets 0 percent be drawn too.
    if (percent <= m_shown)
      return;
    m_shown = percent;
    // The format must take an int and then two unsigned longs, in this order.
    std::printf(format, percent, (unsigned long)done, (unsigned long)m_total);
    std::fputs("\r", stdout);
  }

private:
  uint64_t m_total;
  int m_shown = -1;
};

bool StartBridgeUpload(Pass* p) {
  for (unsigned t = 0; t < kUploadStartTries; ++t) {
    if (t) {
      std::printf("\rINFO : Waiting for reply. Elapsed time: %d seconds... ", int(t));
      Sleep(800);
    }
    // The start page goes with this request alone; the page requests that follow carry no address,
    // so they must be sent in flash order.
    if (BridgeWrite(p, kUploadStart, p->flash.start_page)) {
      Say("Done!");
      return true;
    }
    if (!t)
      std::fputs("\n", stdout);
  }
  return Fail("\nERROR: Timed out waiting for the upload to start.");
}

// Over PCIe only the processor's flash control reaches the flash.
bool PathAllowed(Pass* p) {
  // FlashTasks asks this before the erase and Upload asks again before the first page. Family 7 is
  // exempt.
  if (FamilyOf(p->device) != 7 && !Partitioned(p) && p->device->IsPCIeDevice())
    return Fail("ERROR: Partition updater mode (ZYNUpdater p) is required for devices operating over a "
                "PCIe/PXIe/MTCA interface.");
  return true;
}

bool Upload(Pass* p, const Flash& flash) {
  ZYN* d = p->device;
  McsFile& file = p->flash.file;
  Say("INFO : Starting upload");
  if (Partitioned(p)) {
    if (V5Type(p))
      d->GetComFlashEnableBit();
    if (!V5Type(p) || d->IsPCIeDevice())
      d->ProcessorFlashControl(0, 0);
  }
  if (!PathAllowed(p))
    return false;
  // FlashTasks loads a file only when one was named; an upload without a name ends here.
  if (!file.loaded)
    return Fail("ERROR: Open a valid file first");
  if (file.file_id != ExpectedIdOf(p)) {
    if (!p->letters.Has('f'))
      return Fail("ERROR: MCS file does not match this device");
    Say("WARN : MCS file does not match this device");
  }
  std::printf("INFO : Using starting address of 0x%08X for firmware image.\n", unsigned(StartByte(p)));
  Say("INFO : Requesting FlashUploadStart...");
  // A running page number that ProcessorPage raises through its pointer. The bridge path does not
  // use it after the start request.
  uint32_t page = p->flash.start_page;
  if (!Partitioned(p)) {
    if (!StartBridgeUpload(p)) {
      // Only a pass that erased has lost its image at this point. Without e nothing has changed
      // yet, and the timeout message stands alone.
      if (p->flash.erase)
        FailLeaving(p, nullptr, false, Left::kErased);
      return false;
    }
  } else {
    Say("Done!");
  }
  Progress progress(file.image_size);
  // Turns the file's pieces, whatever their length, into pages for the path in use; a false from
  // here travels back through Add and ends the file's stream.
  Pager pager(p->flash.page_size, [&](const uint8_t* bytes, size_t n) {
    // Between whole pages: an upload asked to stop ends here.
    if (StopRequested())
      return false;
    if (Partitioned(p))
      return ProcessorPage(p, &page, bytes, n);
    // The cast only meets the parameter type of the request, which takes a plain char pointer for
    // data in both directions.
    return BridgeWrite(p, kUploadPage, 0, long(n), reinterpret_cast<char*>(const_cast<uint8_t*>(bytes)));
  });
  // The room left from the start byte: 16777216 - 5242880 = 11534336 for the secondary partition.
  // The inner min keeps the subtraction from wrapping when the start lies beyond the limit. With
  // no known limit, kMaxBitfileExtent applies.
  const uint64_t limit =
      UploadLimit(p, flash) ? UploadLimit(p, flash) - std::min(UploadLimit(p, flash), StartByte(p)) : kMaxBitfileExtent;
  unsigned long line = 0;
  const bool streamed = file.Upload(
      [&](const uint8_t* bytes, size_t n) {
        if (!pager.Add(bytes, n))
          return false;
        progress.Show(pager.Done(), "%d %% completed - (%lu / %lu bytes)");
        return true;
      },
      limit, &line);
  if (!streamed) {
    // A line number of zero means that the file was not to blame, so the message below names the
    // transfer or the signal instead.
    if (line)
      std::printf("\nERROR: Error in input file at line %lu!\n", line);
    return FailLeaving(p, FailureLine("ERROR: Fail during upload").c_str(), false, Left::kPartlyWritten);
  }
  // The last short page must go out before the end request. The processor path commits page by
  // page and has no end request.
  if (!pager.Finish(true) || (!Partitioned(p) && !BridgeWrite(p, kUploadEnd, 0)))
    return FailLeaving(p, FailureLine("ERROR: Fail during upload").c_str(), false, Left::kPartlyWritten);
  std::printf("100 %% completed - (%lu / %lu bytes)\n", (unsigned long)file.image_size, (unsigned long)file.image_size);
  Say("INFO : Upload completed!");
  // Set only after the last page and, on the bridge, the end request have gone through.
  p->flash.uploaded = true;
  return true;
}

bool UploadPhase(Pass* p) {
  if (p->letters.Has('w'))
    p->device->FX2SetRetryLimit(200);
  Flash flash;
  // A flash that cannot be identified does not end the upload: an empty geometry gives no
  // capacity, which leaves the secondary start with o in partition mode, or otherwise
  // kMaxBitfileExtent, as the limit.
  if (!ReadFlash(p, &flash, true))
    flash = Flash();
  return Upload(p, flash);
}

// --------------------------------------------------- after the upload ---

int Word0(ZYN* d) {
  // Zero stands for no revision to read; AfterUpload takes it as a sign that no usable code is
  // running.
  const int* words = d->GetRevision();
  return words ? words[0] : 0;
}

bool RebootReport(Pass* p, unsigned partition, const char* rebooting, const char* success, const char* failure,
                  bool fatal) {
  Say(rebooting);
  if (!RebootTo(p, partition)) {
    Say(failure);
    if (!fatal)
      Say("       You might need to power-cycle the device before using it.");
    // A failed reboot that is not fatal returns true, so the pass goes on to a verify.
    return !fatal;
  }
  Say(success);
  RevisionReport(p->device);
  return true;
}

// Whether the step after an upload reboots the board.
bool Reboots(Pass* p) {
  const unsigned family = FamilyOf(p->device);
  if (family == 7)
    return false;
  // The same condition as in AfterUpload's branch for family 6; change the two together, or the
  // message about a stopped pass will name the wrong steps.
  if (family == 6)
    return Partitioned(p) && (p->flash.override_boot || p->letters.Any('a', 'F'));
  return true;
}

bool AfterUpload(Pass* p) {
  ZYN* d = p->device;
  const unsigned family = FamilyOf(d);
  const bool boot_letters = p->flash.override_boot || p->letters.Any('a', 'F');
  // Follows the page the upload started at, not the letters: with a the image begins at page 0, so
  // partition 0 is booted.
  const unsigned partition = p->flash.start_page != 0 ? 1 : 0;
  if (family == 7)
    return true;
  if (family == 6) {
    if (!Partitioned(p) || !boot_letters)
      return true;
    Say("INFO : Rebooting FPGA....");
    if (!RebootTo(p, partition))
      return Fail("ERROR: Reboot FAILED!");
    Say("INFO : DONE!");
    RevisionReport(d);
    return true;
  }
  // Set only outside partition mode. SPI has to be off before the board is asked for its revision
  // or rebooted.
  if (p->flash.spi_on) {
    Say("INFO : Disabling SPI...");
    BridgeSpiOff(p);
    // Cleared here so that FlashPassEnd does not send the request a second time.
    p->flash.spi_on = false;
    Sleep(1500);
    // A USB board that gives no revision after the pause is connected anew before it is asked
    // again below. Only an answer of 1 counts as success.
    if (!d->IsPCIeDevice() && Word0(d) == 0) {
      Say("INFO : Reconnecting USB...");
      if (d->USBReConnect() != 1)
        return Fail("ERROR: USBReConnect failed!");
    }
  }
  if (p->fpga == 1) {
    // With no running code there is nothing that could carry out the reboot; the upload itself
    // succeeded, so this is a warning and not a failure.
    if (Word0(d) == 0) {
      Say("WARN : No valid bootloader or firmware found in COMM-FPGA!");
      return true;
    }
    Say("Rebooting ALG-FPGA...");
    if (!RebootTo(p, 0))
      return Fail("ERROR: ALG-FPGA reboot failed!");
    Say("ALG-FPGA reboot successful.\n");
    RevisionReport(d);
    return true;
  }
  if (Partitioned(p) && boot_letters)
    return RebootReport(p, partition, "Rebooting COMM-FPGA...", "COMM-FPGA reboot successful.\n",
                        "ERROR: COMM-FPGA reboot failed!", true);
  // A firmware upload to the secondary partition ends without a reboot unless a, F or o was given.
  if (Partitioned(p))
    return true;
  if (Word0(d) == 0) {
    Say("Please power-cycle device to run the newly uploaded code!");
    return true;
  }
  return RebootReport(p, 0, "Rebooting COMM-FPGA...", "COMM-FPGA reboot successful.\n",
                      "WARN : COMM-FPGA reboot failed!", false);
}

// ------------------------------------------------------------- verify ---

bool ReadBack(Pass* p, uint8_t* out, size_t n) {
  if (!Partitioned(p))
    return p->device->FX2ReadRequest(kReadPage, 0, unsigned(p->fpga), long(n), reinterpret_cast<char*>(out)) != 0;
  // The length must be a multiple of four, which Verify's rounding ensures. Each read takes no
  // address: Verify sets it once, and the words then come in order.
  for (size_t w = 0; w + 4 <= n; w += 4) {
    const uint32_t word = uint32_t(p->device->ProcessorFlashControl(6, 0));
    for (int i = 0; i < 4; ++i)
      out[w + size_t(i)] = uint8_t(word >> (24 - 8 * i));
  }
  // The processor path reports no read error of its own; a bad read shows up as a mismatch in the
  // comparison.
  return true;
}

bool Verify(Pass* p) {
  if (p->letters.Has('d'))
    SpiStatus(p, "INFO : SPI status:");
  McsFile& file = p->flash.file;
  // After an erase or upload in the same pass the file is already loaded; a pass that only
  // verifies loads it here.
  if (!file.loaded && !LoadFile(p, "INFO : Loading input file\n"))
    return false;
  const uint32_t expected = ExpectedIdOf(p);
  if (expected != file.file_id && !p->letters.Has('f')) {
    Say("ERROR: FPGA and bitstream doesnt match");
    return Fail("INFO : You may force download anyway with argument f ");
  }
  Say("INFO : Verifying device");
  uint64_t total = file.image_size;
  // The total only drives the percentage, so a stand-by length is good enough; it also keeps the
  // division below from dividing by zero.
  if (total == 0) {
    Say("INFO : Unable to get configuration length. Using standard length");
    total = kStandardLength;
  }
  // In partition mode a V5 type board counts 1024 per page, as in ProcessorPage: page 3100 is read
  // from 3174400. The other paths use the plain byte address.
  const uint32_t address = V5Type(p) && Partitioned(p) ? p->flash.start_page * 1024 : uint32_t(StartByte(p));
  if (Partitioned(p))
    p->device->ProcessorFlashControl(Pick(p, 4), address);
  else if (!BridgeWrite(p, kReadStart, p->flash.start_page))
    return Fail("\nERROR: Configuration mismatch");
  const size_t page_size = p->flash.page_size;
  std::vector<uint8_t> flash(page_size);
  // An offset into the image, not a flash address: a mismatch reported at 0x100 in the secondary
  // partition lies 0x100 bytes past that partition's start.
  uint64_t at = 0;
  // Tells a real difference from a failed transfer or a bad input line. Only a difference says
  // something about the flash, so only then is a way back printed.
  bool matched = true;
  int shown = -1;
  Pager pager(page_size, [&](const uint8_t* bytes, size_t n) {
    // Words are read whole, so a last page of 45 bytes reads 48. That still fits the buffer, since
    // the page size is a multiple of four.
    const size_t whole = (n + 3) / 4 * 4;
    if (!ReadBack(p, flash.data(), whole))
      return false;
    // Compares only the bytes of the file; the padding read along with the last word is ignored.
    for (size_t i = 0; i < n; ++i)
      if (flash[i] != bytes[i]) {
        std::printf("\nERROR: Mismatch at address 0x%08lX!\n", (unsigned long)(at + i));
        return matched = false;
      }
    at += n;
    const int percent = int(std::min<uint64_t>(100, at * 100 / total));
    if (percent > shown)
      std::printf("%d %% completed \r", shown = percent);
    return true;
  });
  unsigned long line = 0;
  bool ok = file.Verify([&](const uint8_t* b, size_t n) { return pager.Add(b, n); }, &line);
  if (!ok && line)
    std::printf("\nERROR: Error in input file at line %lu!\n", line);
  // The bytes after the last full page are still uncompared at this point. After a failure they
  // are skipped, as the result is already known.
  ok = ok && pager.Finish(false);
  if (ok)
    Say("100 % completed");
  // Sent after a mismatch too, so that the read started on the bridge is ended either way.
  if (!Partitioned(p))
    BridgeWrite(p, kReadEnd, 0);
  if (!ok || !matched) {
    Say("\nERROR: Configuration mismatch");
    const bool both = Partitioned(p) && p->letters.Has('a');
    // Outside partition mode the flash is read from 0, where such a board
    // keeps its bootloader: the firmware is verified, and restored, in its
    // partition, and the letters that write from 0 would replace the
    // bootloader.
    if (!matched && !Partitioned(p) && p->device->IsBootloader())
      std::printf("ERROR: This device boots through a bootloader at the start of its flash, which a plain verify\n"
                  "       compares with this file. Verify the firmware partition with pv; if an upload to it was\n"
                  "       cut, erase and upload it again (peu) to restore it.\n");
    else if (!matched)
      std::printf("ERROR: The %s of this device %s not hold this file. If an upload to %s was cut, erase and\n"
                  "       upload %s again (%s) to restore %s.\n",
                  TargetPart(p, false), both ? "do" : "does", both ? "them" : "it", both ? "them" : "it",
                  WayBack(p).c_str(), both ? "them" : "it");
    return false;
  }
  Say("\nINFO : Configuration matched");
  return true;
}

// ---------------------------------------------------- partition mode ---

bool BootloaderPrestep(Pass* p) {
  // A failed reboot ends the pass here unless f is given. PartitionPreparation skips this step
  // altogether when F is given or a bootloader is already running.
  const bool v5 = FamilyOf(p->device) == 5;
  const int fpga = p->fpga;
  if (v5) {
    Say("WARN : No bootloader detected in COMM-FPGA");
    Say("INFO : Temporary switching to FPGA#2 and rebooting to primary...");
    // RebootTo works on the FPGA named in the pass, so the number is changed for this one call.
    p->fpga = 2;
  } else {
    Say("WARN : No bootloader detected, rebooting to primary...");
  }
  const bool rebooted = RebootTo(p, 0);
  // Restored before the result is looked at, so that no way out leaves the pass pointing at the
  // other FPGA.
  p->fpga = fpga;
  Say(rebooted ? "INFO : Done!" : "WARN : Reboot failed!");
  RevisionReport(p->device);
  if (rebooted)
    return true;
  if (!p->letters.Has('f'))
    return Fail("ERROR: Reboot to bootloader failed! Aborting...");
  Say("WARN : No bootloader. Forcing update.");
  return true;
}

} // namespace

// Must run again whenever partition_mode changes, because the page size depends on it. It also
// sets erase and override_boot afresh from the letters, undoing any later adjustment of them.
void SetFlashLayout(Pass* p) {
  const bool v5 = V5Type(p);
  FlashState& f = p->flash;
  f.erase = p->letters.Has('e');
  f.override_boot = p->letters.Has('o');
  f.secondary_start = v5 ? kV5SecondaryStart : kSecondaryStart;
  if (p->partition_mode)
    f.page_size = v5 ? 528 : 256;
  else
    f.page_size = p->device->IsUSB3Device() ? 256 : 64;
}

void BridgeSpiOff(Pass* p) { BridgeWrite(p, kSpiOff, 0); }

void SpiStatus(Pass* p, const char* head) {
  // Zeroed so that bytes which the request does not fill print as 00.
  char status[8] = {};
  p->device->FX2ReadRequest(kSpiStatus, 0, unsigned(p->fpga), 8, status);
  std::fputs(head, stdout);
  for (char c : status)
    std::printf("%02X ", unsigned(uint8_t(c)));
  std::fputs("\n", stdout);
}

// Needs the layout from SetFlashLayout. The steps run in order: adjust flags, ask about the
// bootloader, reach a bootloader, then choose the start page. It may switch partition mode off and
// still return true.
bool PartitionPreparation(Pass* p) {
  const Letters& l = p->letters;
  FlashState& f = p->flash;
  ZYN* d = p->device;
  const unsigned family = FamilyOf(d);
  // Adjustments.
  if (family == 5 && f.erase) {
    Say("WARN : Erasing in Partition Mode for V5 products is not available (and not necessary)");
    Say("WARN : Disabling Erase (e) flag...");
    Say("Done");
    // Only the state is changed, not the letter, so later code must ask f.erase and not the
    // letters whether to erase.
    f.erase = false;
  }
  if ((family == 5 && p->fpga == 1) || family < 5) {
    if (!d->IsPCIeDevice()) {
      Say("WARN : Partition mode is not available (and not necessary) over USB for ALG-FPGA!");
      Say("WARN : Disabling Partition (p) flag...");
      p->partition_mode = false;
      // With the partition flag off this chooses the page size for the bridge. It also reads the
      // letter e again, so an erase that was disabled above for partition mode applies once more
      // on the bridge path.
      SetFlashLayout(p);
      Say("Done");
      // Has to come after SetFlashLayout, which would set the flag again from the letter.
      if (f.override_boot) {
        Say("WARN : Disabling bootloader override flag (o) flag...");
        f.override_boot = false;
        Say("Done");
      }
      Say("INFO : Using non-partition mode for ALG-FPGA over USB.");
      return true;
    }
    if (!f.override_boot)
      return Fail(
          "ERROR: Only Primary Partition can be updated on ALG-FPGA in Partiton mode! Please use the 'o' flag!");
  } else if ((family == 5 && p->fpga == 2 && l.Has('u')) || (family > 5 && (l.Has('u') || f.erase))) {
    // Only these two letters reach the primary partition; an ordinary firmware update passes
    // without a question.
    if (f.override_boot || l.Has('a')) {
      Say("WARNING!: Erasing and/or overwriting bootloader partition!!!");
      Say("This can result in a non-working bootloader\nwhich requires USB-cable reprogramming to fix.");
      if (!l.Has('f') && !Ask(p, "Are you sure you want to erase and/or overwrite the bootloader? (y/n)\n> "))
        return false;
    }
  }
  // The bootloader pre-step.
  if ((l.Has('u') || f.erase) && !l.Has('F') && !d->IsBootloader() && !BootloaderPrestep(p))
    return false;
  // The start page.
  f.start_page = 0;
  if (!f.override_boot) {
    // Asked afresh because the pre-step may have rebooted the board into its bootloader. A pass
    // that only verifies had no pre-step and needs a running bootloader or F as well.
    if (!d->IsBootloader()) {
      if (!l.Has('F'))
        return Fail("ERROR: The digitizer must have firmware containing a bootloader if the partition update mode is "
                    "to be used!\nPlease upload a bootloader via the USB update mode first.");
      Say("WARN : The digitizer does not use a bootloader. Update will be tried anyway (forced).");
    }
    // Firmware starts at the secondary partition: page 20480, or 3100 on a V5 type board. With a
    // the file covers both partitions and starts at 0.
    if (!l.Has('a') && !(family == 5 && p->fpga != 2))
      f.start_page = f.secondary_start / f.page_size;
  }
  return true;
}

bool FlashTasks(Pass* p) {
  const Letters& l = p->letters;
  FlashState& f = p->flash;
  // The erase flag comes from the state, since PartitionPreparation may have cleared it; the other
  // two come straight from the letters.
  const bool erase = f.erase, upload = l.Has('u'), verify = l.Has('v');
  if (!erase && !upload && !verify)
    return true;
  if (!Partitioned(p)) {
    Say("INFO : Enabling USB SPI...");
    BridgeWrite(p, kSpiOn, 0);
    // Remembered so that AfterUpload or, on an early return, FlashPassEnd can switch SPI off
    // again.
    f.spi_on = true;
  }
  const bool named = !p->args.mcs_file.empty();
  if ((erase || upload) && named) {
    if (FamilyOf(p->device) == 1)
      return Fail("\nERROR: The assigned device has no FPGA and cannot be erased or uploaded to!\n");
    if (!l.Has('f') && !NameCheck(p))
      return false;
    // Everything that can refuse the file runs before the erase.
    if (!LoadFile(p, "INFO : Loading FPGA input file %s\n"))
      return false;
    // An erase without an upload writes none of the file, so its FPGA id is not compared.
    if (upload && (!ModelCheck(p) || !PathAllowed(p)))
      return false;
  }
  // Comes after the load, because the file's extent decides both the fit and the sectors to erase.
  if ((erase || upload) && !PlanReach(p))
    return false;
  // Each phase's duration goes to the timing report.
  const auto timed = [p](int64_t* duration, bool (*phase)(Pass*)) {
    const int64_t start = p->Now();
    const bool ok = phase(p);
    *duration = p->Now() - start;
    return ok;
  };
  {
    // From the erase to the end of the upload a signal stops the write at a
    // whole page or block, and the pass says what it left.
    std::optional<zynupdater::WriteStopGuard> guard;
    // A pass that only verifies writes nothing and gets no guard. The guard ends with this block,
    // before the reboot and the verify.
    if (erase || upload)
      guard.emplace();
    if (erase && !timed(&p->times.erase, Erase))
      return false;
    // The signal may arrive once the last block is done, when Erase still returns true. Without
    // this test the upload would start; here the flash is whole but empty, hence kErased.
    if (erase && StopRequested())
      return FailLeaving(p, FailureLine("").c_str(), true, Left::kErased);
    if (upload && !timed(&p->times.upload, UploadPhase))
      return false;
  }
  // A stop asked for as the last page landed: the image is whole, the pass
  // ends there, and says so.
  if (StopRequested()) {
    zynupdater::MoveOutputToStderrIfGone();
    std::printf("ERROR: Stopped by %s.\n", zynupdater::StopSignalName());
    // Without an upload there is no written image to describe, so the stop message stands alone.
    if (!upload)
      return false;
    // Holds two entries at most, which the wording below relies on.
    std::vector<std::string> not_run;
    if (Reboots(p))
      not_run.push_back("the reboot after the upload");
    if (verify)
      not_run.push_back("the verify");
    std::string rest = "nothing was left to run";
    if (!not_run.empty())
      rest = not_run.size() == 1 ? not_run[0] + " did not run" : not_run[0] + " and " + not_run[1] + " did not run";
    const bool both = Partitioned(p) && p->letters.Has('a');
    std::printf("INFO : The %s of this device %s written whole before the stop took effect; %s.\n",
                TargetPart(p, false), both ? "were" : "was", rest.c_str());
    return false;
  }
  if (upload && !AfterUpload(p))
    return false;
  // Verify runs last, after any reboot and with the upload's file still loaded.
  return !verify || timed(&p->times.verify, Verify);
}

// Does nothing when SPI is already off, so it may follow any outcome of FlashTasks, including a
// refusal before the erase.
void FlashPassEnd(Pass* p) {
  if (p->flash.spi_on)
    BridgeSpiOff(p);
  p->flash.spi_on = false;
}

// Works on the file alone and does not touch the device: the same Upload stream that feeds the
// flash is collected in memory and written out as C source.
bool CreateBitfile(Pass* p) {
  McsFile& file = p->flash.file;
  std::printf("INFO : Loading FPGA input file %s\n", p->args.mcs_file.c_str());
  const LoadResult r = file.Load(p->args.mcs_file, p->letters.Has('f'));
  if (r == LoadResult::kCannotOpen)
    return Fail("\nERROR: FPGA input file specified could not be opened. (Does it exist? Access rights OK?)");
  if (r != LoadResult::kLoaded)
    return Fail("\nERROR: Invalid FPGA input file specified, parsing failed.");
  std::printf("\nINFO : FPGA model data from file   : %08lX\n", (unsigned long)file.file_id);
  Say("INFO : Starting creating bitfile.");
  Say("INFO : Starting creating bitstream");
  std::vector<uint8_t> bytes;
  Progress progress(file.image_size);
  unsigned long line = 0;
  // The callback accepts every piece, so a failure here comes from the file or from the limit,
  // which is the fixed kMaxBitfileExtent instead of a flash size.
  const bool ok = file.Upload(
      [&](const uint8_t* b, size_t n) {
        bytes.insert(bytes.end(), b, b + n);
        progress.Show(bytes.size(), "%d %% completed - (%lu / %lu bytes)");
        return true;
      },
      kMaxBitfileExtent, &line);
  // An empty array is no C.
  if (!ok || bytes.empty())
    return Fail("ERROR: Fail during bitstream parsing");
  Say("INFO : Creation of bitfile completed!");
  const std::string source = BitfileSource(file.Name(), bytes), header = BitfileHeader(bytes.size());
  // The header is written only after the source file succeeded; a failure of either one fails the
  // pass.
  if (!zynupdater::WriteWholeFile("bitfile.c", std::vector<uint8_t>(source.begin(), source.end())) ||
      !zynupdater::WriteWholeFile("bitfile.h", std::vector<uint8_t>(header.begin(), header.end())))
    return Fail("ERROR: Failed to write bitfile.c and bitfile.h.");
  return true;
}

} // namespace zynlegacy
