/*
 * Finds the driver's boards, opens them and gives access to their registers, memory and
 * configuration space. A scan fills the board list in the shared library state, QPCIe_InitExt
 * opens one board's node and maps its BARs, and QPCIe_UninitExt undoes that, with the shared state
 * going after the last board. Register and memory calls look up their board through OpenBoard and
 * so fail until it is set up. They reach it through the driver in Access, while the configuration
 * mirror is used directly through the mapping of BAR 0.
 */
#include "hwif/QPCIeLibrary.h"

#include "ZYNClock.h"
#include "ZYNConstants.h"
#include "hwif/PCIeSystem.h"
#include "hwif/QPCIeDriver.h"
#include "hwif/QPCIeLibraryState.h"

#include <fcntl.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zyn {
namespace qpcie {

const char* IoctlName(unsigned long request) {
#define ZYN_QPCIE_IOCTL(name, nr, dir, size) \
  if (request == name)                       \
    return #name;
#include "hwif/QPCIeDriverIoctls.def"
  return nullptr;
}

int FindCapability(const uint8_t* header, uint8_t id, uint32_t words, uint32_t* out) {
  auto word_at = [header](uint32_t at) {
    uint32_t w;
    std::memcpy(&w, header + at, 4);
    return w;
  };
  uint32_t at = header[0x34];
  // Capabilities lie word-aligned between byte 64 and 256, which makes room for 48 of them; a
  // chain that is longer must run in a circle.
  for (int step = 0; step < 48; ++step) {
    // A pointer below 64 ends the chain, 0 included, and one at 253 is refused because its word
    // would pass the end.
    if (!(at & 0xC0) || at + 4 > kConfigHeaderBytes)
      return -1;
    const uint32_t word = word_at(at);
    if ((word & 0xFF) == 0xFF)
      return -1;
    if ((word & 0xFF) == id) {
      // Fifteen words found at byte 196 end at 256 and are copied; found at 200 they would end at
      // 260 and give -1. The 64-bit sum cannot wrap for a large word count.
      if (at + uint64_t(words) * 4 > kConfigHeaderBytes)
        return -1;
      std::memcpy(out, header + at, size_t(words) * 4);
      return 0;
    }
    at = (word >> 8) & 0xFF;
  }
  return -1;
}

LibraryState& state() {
  static LibraryState s;
  return s;
}

// Returns the board, or null with the reason in *code, which is left alone on success. A board
// needs both an open descriptor and a finished QPCIe_InitExt; after QPCIe_unmapBar it is refused
// until QPCIe_mapBar opens it again.
Board* OpenBoard(uint32_t board, int* code) {
  LibraryState& s = state();
  if (board >= s.boards.size()) {
    *code = kQPCIeInvalid;
    return nullptr;
  }
  Board* b = s.boards[board].get();
  if (b->fd < 0 || !b->initialised) {
    *code = kQPCIeNotOpen;
    return nullptr;
  }
  return b;
}

namespace {

std::string NodePath(uint32_t n) {
  char path[32];
  std::snprintf(path, sizeof path, kNodeFormat, n);
  return path;
}

bool NodeExists(const std::string& path) { return !pcie_system().FindNodes(path.c_str()).empty(); }

int ReadDriverVersion(int fd, DriverVersion* v) {
  std::memset(v, 0, sizeof *v);
  return pcie_system().Ioctl(fd, QPCIE_IOCTL_VERSION, v) < 0 ? errno : 0;
}

// One driver access of `units` items of `width` bytes; true when the driver
// moved exactly that many.
bool Access(Board& b, uint32_t space, uint32_t bar, uint64_t offset, void* data, uint32_t units, uint32_t width,
            bool write) {
  // The set-up request and the transfer are two driver calls, and the mutex keeps another thread's
  // set-up from falling between them.
  std::lock_guard<std::mutex> guard(b.access_mutex);
  AccessSetup setup{width, space, bar, 0, offset};
  if (pcie_system().Ioctl(b.fd, QPCIE_IOCTL_ACCESS_SETUP, &setup) < 0)
    return false;
  // The count is in units, not bytes: three registers are asked for as 3, and the driver must
  // answer 3.
  ssize_t moved = write ? pcie_system().Write(b.fd, data, units) : pcie_system().Read(b.fd, data, units);
  return moved == ssize_t(units);
}

// Drops the mappings and closes the descriptor. The interrupt thread waits on that descriptor, so
// it must have been stopped before. A second call finds nothing mapped and fd at -1, and does
// nothing.
void UnmapBars(Board& b) {
  for (BarDescription& bar : b.bars.bars) {
    if (bar.user_mapping)
      pcie_system().Munmap(reinterpret_cast<void*>(bar.user_mapping), size_t(bar.length));
    bar.user_mapping = 0;
  }
  if (b.fd >= 0)
    pcie_system().Close(b.fd);
  b.fd = -1;
}

bool AnyInitialised() {
  for (auto& b : state().boards)
    if (b->initialised)
      return true;
  return false;
}

// Dotted version text as numbers; false when it is not one.
bool ParseVersion(const std::string& text, unsigned v[3]) {
  return std::sscanf(text.c_str(), "%u.%u.%u", &v[0], &v[1], &v[2]) == 3;
}

} // namespace
} // namespace qpcie

using namespace qpcie;

// Maps every present BAR readable and writable; code is never run from a
// board's memory, so no mapping is executable.
int plda_pcie_lib_map_bar_resources(uint32_t board) {
  // Opens the node and leaves its descriptor in fd. A failure after that unmaps and closes again,
  // so the board ends up with its present BARs mapped or with no descriptor. Returns 0, -1 for a
  // bad index or an errno value.
  LibraryState& s = state();
  if (board >= s.boards.size())
    return -1;
  Board& b = *s.boards[board];
  int fd = pcie_system().Open(NodePath(b.device_number).c_str(), O_RDWR);
  if (fd < 0)
    return errno ? errno : EIO;
  b.fd = fd;
  BarTable table{};
  if (pcie_system().Ioctl(fd, QPCIE_IOCTL_BAR_TABLE, &table) < 0) {
    int e = errno ? errno : EIO;
    UnmapBars(b);
    return e;
  }
  b.bars = table;
  for (uint32_t i = 0; i < 6; ++i) {
    BarDescription& bar = b.bars.bars[i];
    bar.user_mapping = 0;
    if (!bar.present || bar.length == 0)
      continue;
    void* p = MAP_FAILED;
    if (pcie_system().Ioctl(fd, QPCIE_IOCTL_SELECT_BAR, reinterpret_cast<void*>(uintptr_t(i))) == 0)
      p = pcie_system().Mmap(size_t(bar.length), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) {
      int e = errno ? errno : EIO;
      UnmapBars(b);
      return e;
    }
    bar.user_mapping = reinterpret_cast<uint64_t>(p);
  }
  return 0;
}

int plda_pcie_lib_clear_pci() {
  LibraryState& s = state();
  int rc = 0;
  // The interrupt threads hold raw pointers to the boards, so each is stopped before its board is
  // unmapped and the list is cleared. The first error is kept and the remaining boards are still
  // released.
  for (auto& b : s.boards) {
    int e = plda_lib_clearinterrupt_mask(b->index, b->irq_mask);
    if (e != 0 && rc == 0)
      rc = e;
    std::memset(b->callbacks, 0, sizeof b->callbacks);
    UnmapBars(*b);
  }
  s.boards.clear();
  s.device_map.clear();
  s.matching = 0;
  return rc;
}

// Ends the process-wide state: boards, locations and the engine locks. References to a board and
// the location pointer handed out by QPCIe_ScanExt dangle afterwards.
int QPCIe_ReleaseResourcesExt() {
  LibraryState& s = state();
  int rc = plda_pcie_lib_clear_pci() == 0 ? kQPCIeOk : kQPCIeFailure;
  s.locations.clear();
  s.locks.reset();
  return rc;
}

const char* plda_qpcie_lib_str_err(int code) {
  switch (code) {
  case kPldaTableExists:
    return "Error, g_pci_count not NULL.";
  case kPldaIncompatible:
    return "Error, driver and API versions are not compatible.";
  case kPldaNoMemory:
    return "Error, failed to allocate memory.";
  case kPldaNoDevice:
    return "Error, no PCIe device detected.";
  case kPldaAlreadyOpen:
    return "Error, device already open.";
  case kPldaClosed:
    return "Error, device closed.";
  default:
    return std::strerror(errno);
  }
}

void plda_qpcie_lib_get_min_compatible_version(bool driver, uint32_t version[3]) {
  const uint32_t driver_minimum[3] = {2, 7, 0}, api_minimum[3] = {2, 1, 1};
  std::memcpy(version, driver ? driver_minimum : api_minimum, 3 * sizeof(uint32_t));
}

const char* QPCIe_GetAPIVersion() { return "2.4.6"; }

std::string QPCIe_GetDriverVersion() {
  const std::string path = NodePath(0);
  if (!NodeExists(path))
    return std::string();
  int fd = pcie_system().Open(path.c_str(), O_RDWR);
  if (fd < 0)
    return std::string();
  DriverVersion v;
  int rc = ReadDriverVersion(fd, &v);
  pcie_system().Close(fd);
  if (rc != 0)
    return std::string();
  char text[48];
  std::snprintf(text, sizeof text, "%u.%u.%u", v.major, v.minor, v.patch);
  return text;
}

// Numbers, not characters, are compared: 2.10.0 is newer than 2.7.0.
int QPCIe_CompatibilityVersion() {
  // 0 means compatible. The first number that differs from the minimum 2.7.0 decides: 3.0.0 passes
  // on the 3, while 2.6.9 fails on the 6. An unreadable version is not compatible.
  unsigned v[3];
  if (!ParseVersion(QPCIe_GetDriverVersion(), v))
    return 1;
  uint32_t minimum[3];
  plda_qpcie_lib_get_min_compatible_version(true, minimum);
  for (int i = 0; i < 3; ++i)
    if (v[i] != minimum[i])
      return v[i] < minimum[i] ? 1 : 0;
  return 0;
}

void QPCIe_Load() {}
void QPCIe_Exit() {}

// Asks the driver for its boards and fills the board list, which must be empty at the start. The
// first node that opens serves for the questions and is closed before the list is built. Returns
// 0, -1 for a list already filled, a kPlda code or an errno value; on failure no board is stored.
int plda_pcie_lib_scan_pci(uint32_t vendor, uint32_t device, int flag_selector, uint32_t* matching,
                           uint32_t* qualifying) {
  LibraryState& s = state();
  if (!s.boards.empty())
    return -1;
  int fd = -1;
  for (uint32_t k = 0;; ++k) {
    const std::string path = NodePath(k);
    if (!NodeExists(path))
      return errno ? errno : ENOENT;
    fd = pcie_system().Open(path.c_str(), O_RDWR);
    if (fd >= 0)
      break;
  }
  DriverVersion v;
  int rc = ReadDriverVersion(fd, &v);
  // Stricter than QPCIe_CompatibilityVersion: major must be 2 and minor at least 7, so 3.0.0 is
  // refused here.
  if (rc == 0 && !(v.major == 2 && v.minor > 6))
    rc = kPldaIncompatible;
  std::vector<BoardRecord> kept;
  uint32_t matched = 0;
  if (rc == 0 && pcie_system().Ioctl(fd, QPCIE_IOCTL_SCAN_BEGIN, nullptr) < 0)
    rc = errno ? errno : EIO;
  if (rc == 0) {
    int count = pcie_system().Ioctl(fd, QPCIE_IOCTL_BOARD_COUNT, nullptr);
    // Board indices are 0-31 in the driver; more is no driver of ours.
    if (count < 0 || count > 32)
      rc = count < 0 ? (errno ? errno : EIO) : EINVAL;
    for (int i = 0; rc == 0 && i < count; ++i) {
      BoardRecord r{};
      r.words[0] = uint32_t(i);
      if (pcie_system().Ioctl(fd, QPCIE_IOCTL_BOARD_RECORD, &r) < 0) {
        rc = errno ? errno : EIO;
        break;
      }
      if ((vendor && r.words[4] != vendor) || (device && r.words[5] != device))
        continue;
      ++matched;
      // matched counts the boards with the right ids, kept holds those whose flag word is set too:
      // word 2 for a non-zero selector, word 3 for zero. If five match and two are kept, the list
      // has two. If none is kept, the call succeeds with an empty list.
      if (r.words[flag_selector ? 2 : 3] != 0)
        kept.push_back(r);
    }
    pcie_system().Ioctl(fd, QPCIE_IOCTL_SCAN_END, nullptr);
  }
  pcie_system().Close(fd);
  if (rc != 0)
    return rc;
  if (matched == 0)
    return kPldaNoDevice;
  // A board's index is its place in this list and need not equal its device number, which names
  // the node; device_map leads from the device number to the index.
  for (uint32_t i = 0; i < kept.size(); ++i) {
    auto b = std::make_unique<Board>();
    b->index = i;
    b->device_number = kept[i].words[1];
    b->record = kept[i];
    s.device_map[b->device_number] = i;
    s.boards.push_back(std::move(b));
  }
  s.matching = matched;
  if (matching)
    *matching = matched;
  if (qualifying)
    *qualifying = uint32_t(kept.size());
  return 0;
}

int QPCIe_ScanExt(uint32_t vendor, uint32_t device, uint32_t* count, T_QPCIeBoardLocation** locations, int flag) {
  LibraryState& s = state();
  // A later scan answers with the boards already known; released ones are
  // brought up again by their InitExt.
  if (s.boards.empty()) {
    if (QPCIe_CompatibilityVersion() != 0)
      return kQPCIeFailure;
    uint32_t matched = 0, qualifying = 0;
    if (plda_pcie_lib_scan_pci(vendor, device, flag, &matched, &qualifying) != 0)
      return kQPCIeFailure;
    s.locations.assign(s.boards.size(), T_QPCIeBoardLocation{});
    for (size_t i = 0; i < s.boards.size(); ++i) {
      const BoardRecord& r = s.boards[i]->record;
      T_QPCIeBoardLocation& loc = s.locations[i];
      std::memcpy(loc.location, &r.words[9], sizeof loc.location);
      loc.record_word3 = r.words[3];
      loc.record_word2 = r.words[2];
      // Made once per board, in the branch for a fresh list; a later scan must not remake a
      // condition that threads may be waiting on.
      MakeCondition(&s.boards[i]->cond);
    }
  }
  if (count)
    *count = uint32_t(s.boards.size());
  if (locations)
    *locations = s.locations.empty() ? nullptr : s.locations.data();
  return kQPCIeOk;
}

int QPCIe_InitExt(uint32_t board, T_QPCIeBoardLocation* locations) {
  LibraryState& s = state();
  if (board >= s.boards.size())
    return kQPCIeInvalid;
  T_QPCIeBoardLocation* loc = locations ? &locations[board] : &s.locations[board];
  Board& b = *s.boards[board];
  if (b.initialised)
    return kQPCIeOk;
  if (!s.locks) {
    try {
      s.locks = std::make_unique<plda_locks>(1);
    } catch (...) {
      return kQPCIeFailure;
    }
  }
  ForgetBoardBuffers(board);
  for (QPCIeChannel& ch : b.channels)
    ch = QPCIeChannel{};
  if (plda_pcie_lib_map_bar_resources(board) != 0) {
    // This destroys the board list, so b must not be used afterwards and a new scan is needed.
    // With another board still set up, the list stays and this board can be tried again.
    if (!AnyInitialised())
      QPCIe_ReleaseResourcesExt();
    return kQPCIeFailure;
  }
  DriverVersion v;
  if (ReadDriverVersion(b.fd, &v) == 0)
    std::snprintf(b.version, sizeof b.version, "%u.%u.%u", v.major, v.minor, v.patch);
  s.device_map[b.device_number] = board;
  b.initialised = true;
  loc->initialised = 1;
  return kQPCIeOk;
}

// Scan and set-up in one call. It stops at the first board that fails; those already set up stay
// so until QPCIe_Uninit, and the caller's outputs are not written.
int QPCIe_Init(uint32_t vendor, uint32_t device, uint32_t* count, T_QPCIeBoardLocation** locations) {
  uint32_t n = 0;
  T_QPCIeBoardLocation* locs = nullptr;
  if (QPCIe_ScanExt(vendor, device, &n, &locs, 1) != kQPCIeOk)
    return kQPCIeFailure;
  for (uint32_t i = 0; i < n; ++i)
    if (QPCIe_InitExt(i, locs) != kQPCIeOk)
      return kQPCIeFailure;
  if (count)
    *count = n;
  if (locations)
    *locations = locs;
  return kQPCIeOk;
}

// Releases one board; the process-wide state goes with the last one.
int QPCIe_UninitExt(uint32_t board) {
  LibraryState& s = state();
  if (board >= s.boards.size())
    return kQPCIeInvalid;
  Board& b = *s.boards[board];
  if (!b.initialised)
    return kQPCIeOk;
  CloseBoardChannels(board);
  // Buffers and interrupts are both given back through the driver, so they come before UnmapBars
  // closes the descriptor.
  int rc = ReleaseBoardBuffers(board) ? kQPCIeOk : kQPCIeFailure;
  plda_lib_clearinterrupt_mask(board, b.irq_mask);
  // A board set up again starts without the handlers of its last user.
  std::memset(b.callbacks, 0, sizeof b.callbacks);
  UnmapBars(b);
  b.initialised = false;
  s.locations[board].initialised = 0;
  // b may refer to a destroyed board after this, so its fields and its location are updated
  // before.
  if (!AnyInitialised())
    QPCIe_ReleaseResourcesExt();
  return rc;
}

int QPCIe_Uninit() {
  LibraryState& s = state();
  int rc = kQPCIeOk;
  // The size is read anew on each round: releasing the last board empties the list and ends the
  // loop.
  for (uint32_t i = 0; i < s.boards.size(); ++i)
    if (s.boards[i]->initialised && QPCIe_UninitExt(i) != kQPCIeOk && rc == kQPCIeOk)
      rc = kQPCIeFailure;
  if (QPCIe_ReleaseResourcesExt() != kQPCIeOk)
    rc = kQPCIeFailure;
  return rc;
}

int QPCIe_ReadDeviceRegister(uint32_t board, uint32_t first, uint32_t* words, uint32_t count) {
  if (board >= state().boards.size() || !words || count == 0 || uint64_t(first) + count >= kDeviceRegisterWords)
    return kQPCIeInvalid;
  int code = 0;
  Board* b = OpenBoard(board, &code);
  if (!b)
    return code;
  // The access below goes through the driver, yet a mapped BAR 0 is required. Words are turned
  // into bytes there: register 98 is byte 392.
  if (!b->bars.bars[0].user_mapping)
    return kQPCIeFailure;
  return Access(*b, kSpaceMemory, 0, uint64_t(first) * 4, words, count, 4, false) ? kQPCIeOk : kQPCIeFailure;
}

int QPCIe_WriteDeviceRegister(uint32_t board, uint32_t first, const uint32_t* words, uint32_t count) {
  if (board >= state().boards.size() || !words || count == 0 || uint64_t(first) + count >= kDeviceRegisterWords)
    return kQPCIeInvalid;
  int code = 0;
  Board* b = OpenBoard(board, &code);
  if (!b)
    return code;
  if (!b->bars.bars[0].user_mapping)
    return kQPCIeFailure;
  return Access(*b, kSpaceMemory, 0, uint64_t(first) * 4, const_cast<uint32_t*>(words), count, 4, true)
             ? kQPCIeOk
             : kQPCIeFailure;
}

namespace {

int MemoryAccess(uint32_t board, uint32_t bar, uint64_t offset, uint32_t bytes, void* buffer, uint32_t width,
                 bool write) {
  bool width_ok = width == 1 || width == 2 || width == 4 || width == 8;
  if (board >= state().boards.size() || bar > 5 || !buffer || !width_ok || bytes == 0 || bytes % width != 0)
    return kQPCIeInvalid;
  int code = 0;
  Board* b = OpenBoard(board, &code);
  if (!b)
    return code;
  if (!b->bars.bars[bar].user_mapping)
    return kQPCIeFailure;
  // The offset is compared first so that the subtraction cannot wrap. In a BAR of 4096 bytes, 8
  // bytes at 4092 are refused because 4 remain.
  if (offset > b->bars.bars[bar].length || bytes > b->bars.bars[bar].length - offset)
    return kQPCIeInvalid;
  return Access(*b, kSpaceMemory, bar, offset, buffer, bytes / width, width, write) ? kQPCIeOk : kQPCIeFailure;
}

// A word of the configuration mirror through the mapping, inside BAR 0.
uint32_t* MirrorWord(uint32_t board, uint32_t offset, int* code) {
  if (board >= state().boards.size() || offset >= 4096 || offset % 4 != 0) {
    *code = kQPCIeInvalid;
    return nullptr;
  }
  Board* b = OpenBoard(board, code);
  if (!b)
    return nullptr;
  const BarDescription& bar0 = b->bars.bars[0];
  // The mirror starts at byte 4096, so its last word, offset 4092, needs a BAR 0 of 8192 bytes.
  if (!bar0.user_mapping || bar0.length < kConfigMirror + offset + 4) {
    *code = kQPCIeFailure;
    return nullptr;
  }
  return reinterpret_cast<uint32_t*>(bar0.user_mapping + kConfigMirror + offset);
}

} // namespace

// An open descriptor is enough here; the board need not be initialised. All 256 header bytes are
// read at once, and FindCapability walks that copy.
int plda_pcie_lib_getcapability(uint32_t board, uint8_t id, uint32_t words, uint32_t* out) {
  LibraryState& s = state();
  if (board >= s.boards.size() || !out || s.boards[board]->fd < 0)
    return -1;
  uint32_t header[64];
  if (!Access(*s.boards[board], kSpaceConfiguration, 0, 0, header, 64, 4, false))
    return -1;
  return FindCapability(reinterpret_cast<const uint8_t*>(header), id, words, out);
}

int QPCIe_ReadMemory(uint32_t board, uint32_t bar, uint64_t offset, uint32_t bytes, void* buffer, uint32_t width) {
  return MemoryAccess(board, bar, offset, bytes, buffer, width, false);
}

int QPCIe_WriteMemory(uint32_t board, uint32_t bar, uint64_t offset, uint32_t bytes, const void* buffer,
                      uint32_t width) {
  return MemoryAccess(board, bar, offset, bytes, const_cast<void*>(buffer), width, true);
}

int QPCIe_ReadConfigRegister(uint32_t board, uint32_t offset, uint32_t* value) {
  if (!value)
    return kQPCIeInvalid;
  int code = 0;
  uint32_t* word = MirrorWord(board, offset, &code);
  if (!word)
    return code;
  *value = *static_cast<volatile uint32_t*>(word);
  return kQPCIeOk;
}

int QPCIe_WriteConfigRegister(uint32_t board, uint32_t offset, uint32_t value) {
  int code = 0;
  uint32_t* word = MirrorWord(board, offset, &code);
  if (!word)
    return code;
  *static_cast<volatile uint32_t*>(word) = value;
  return kQPCIeOk;
}

namespace {

// Words of the configuration space through the driver, inside its 4096 bytes.
int ConfigAccess(uint32_t board, uint32_t offset, uint32_t* values, uint32_t count, bool write) {
  if (board >= state().boards.size() || !values || count == 0 || offset % 4 != 0 ||
      uint64_t(offset) + uint64_t(count) * 4 > 4096)
    return kQPCIeInvalid;
  int code = 0;
  Board* b = OpenBoard(board, &code);
  if (!b)
    return code;
  return Access(*b, kSpaceConfiguration, 0, offset, values, count, 4, write) ? kQPCIeOk : kQPCIeFailure;
}

} // namespace

int QPCIe_ReadConfigRegisterIOCTL(uint32_t board, uint32_t offset, uint32_t* value) {
  return ConfigAccess(board, offset, value, 1, false);
}
int QPCIe_WriteConfigRegisterIOCTL(uint32_t board, uint32_t offset, uint32_t value) {
  return ConfigAccess(board, offset, &value, 1, true);
}
int QPCIe_ReadConfigRegisterExt(uint32_t board, uint32_t offset, uint32_t* values, uint32_t count) {
  return ConfigAccess(board, offset, values, count, false);
}
int QPCIe_WriteConfigRegisterExt(uint32_t board, uint32_t offset, const uint32_t* values, uint32_t count) {
  return ConfigAccess(board, offset, const_cast<uint32_t*>(values), count, true);
}

int QPCIe_mapBar(uint32_t board) {
  LibraryState& s = state();
  if (board >= s.boards.size())
    return kQPCIeFailure;
  Board& b = *s.boards[board];
  // Mapped already: the descriptor stays, as the interrupt thread uses it.
  if (b.fd >= 0)
    return kQPCIeOk;
  return plda_pcie_lib_map_bar_resources(board) == 0 ? kQPCIeOk : kQPCIeFailure;
}

// The interrupt thread is stopped before its descriptor goes. initialised stays set, so
// QPCIe_mapBar alone brings the board back, but interrupts and handlers must be set up again.
int QPCIe_unmapBar(uint32_t board) {
  LibraryState& s = state();
  if (board >= s.boards.size())
    return kQPCIeFailure;
  Board& b = *s.boards[board];
  plda_lib_clearinterrupt_mask(board, b.irq_mask);
  std::memset(b.callbacks, 0, sizeof b.callbacks);
  UnmapBars(b);
  return kQPCIeOk;
}

// Opens a descriptor of its own, apart from the board's fd, so the board need not be set up.
// Returns 0 or an errno value, not a kQPCIe code. If opening or locking fails, *fd is negative,
// which QPCIe_UnlockBoardNode ignores.
int QPCIe_LockBoardNode(uint32_t board, int* fd, std::string* node) {
  LibraryState& s = state();
  if (board >= s.boards.size())
    return EINVAL;
  *node = NodePath(s.boards[board]->device_number);
  *fd = pcie_system().Open(node->c_str(), O_RDWR);
  if (*fd < 0)
    return errno ? errno : EIO;
  const int error = LockNodeOrClose(*fd);
  if (error != 0)
    *fd = -1;
  return error;
}

void QPCIe_UnlockBoardNode(int fd) {
  if (fd >= 0)
    pcie_system().Close(fd);
}

// Combines registers 0 to 2 with the PCI Express capability, id 16. It also sets b.engines, the
// limit CheckEngine uses, so it must run before the DMA calls. Either output may be null.
int QPCIe_ReadDeviceInfo(uint32_t board, T_QPCIeDeviceInfo* info, T_QPCIeVersionInfo* version) {
  uint32_t regs[3];
  int rc = QPCIe_ReadDeviceRegister(board, 0, regs, 3);
  if (rc != kQPCIeOk)
    return rc == kQPCIeInvalid || rc == kQPCIeNotOpen ? rc : kQPCIeFailure;
  Board& b = *state().boards[board];
  uint32_t cap[15];
  if (plda_pcie_lib_getcapability(board, 16, 15, cap) != 0)
    return kQPCIeFailure;
  // A register 0 of 0x02123045 gives 2 engines, 0x123 for bits 12 to 23 and board version 0x045.
  b.engines = (regs[0] >> 24) & 0xF;
  if (info) {
    std::memset(info, 0, sizeof *info);
    std::memcpy(info->record, &b.record.words[4], sizeof info->record);
    info->register0_bits12_23 = (regs[0] >> 12) & 0xFFF;
    info->dma_engines = b.engines;
    info->register2_bits0_23 = regs[2] & 0xFFFFFF;
    info->capabilities = cap[0] >> 16;
    info->port_type = (cap[0] >> 20) & 0xF;
    info->device_capabilities = cap[1];
    // The payload fields hold the register's code, not bytes: 0 stands for 128 and 2 for 512.
    info->max_payload_supported = cap[1] & 7;
    info->device_control = cap[2] & 0xFFFF;
    info->max_payload = (cap[2] >> 5) & 7;
    info->device_status = cap[2] >> 16;
    info->link_capabilities = cap[3];
    info->max_link_speed = cap[3] & 0xF;
    info->max_link_width = (cap[3] >> 4) & 0x3F;
    info->link_control = cap[4] & 0xFFFF;
    info->link_status = cap[4] >> 16;
    uint32_t speed = info->link_status & 0xF;
    uint32_t vector = (cap[11] >> 1) & 0x7F; // link capabilities 2, supported speeds
    // Codes 1, 2 and 3 become 2, 4 and 8 when the vector lists them: with vector 7 and code 3, 14
    // & 8 is 8. A code not listed gives 0. Without a vector the code is doubled, so 2 gives 4.
    info->link_speed = uint8_t(vector ? (vector << 1) & (1u << speed) : 2 * speed);
    info->link_width = uint8_t((info->link_status >> 4) & 0x3F);
    for (int i = 0; i < 6; ++i) {
      info->bar_length[i] = b.bars.bars[i].length;
      info->bar_present[i] = b.bars.bars[i].present;
    }
  }
  if (version) {
    version->board_version = regs[0] & 0xFFF;
    version->driver_version = b.version;
    version->api_version = QPCIe_GetAPIVersion();
  }
  return kQPCIeOk;
}

// Returns 1 for success and 0 for failure, unlike the kQPCIe codes. Device 0 matches any device of
// the vendor, and all boards found are set up. Success with a count of 0 is possible when no board
// qualifies.
int qpcie_controlunit_find(unsigned int* count) {
  uint32_t n = 0;
  if (QPCIe_Init(kQPCIeVendorId, 0, &n, nullptr) != kQPCIeOk) {
    if (count)
      *count = 0;
    return 0;
  }
  if (count)
    *count = n;
  return 1;
}

int qpcie_controlunit_get_pid(unsigned int board, unsigned int* id) {
  T_QPCIeDeviceInfo info;
  if (!id || QPCIe_ReadDeviceInfo(board, &info, nullptr) != kQPCIeOk)
    return 0;
  *id = info.DeviceId();
  return 1;
}

} // namespace zyn
