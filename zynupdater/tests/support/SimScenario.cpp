/*
 * Runs a program's entry function against simulated boards whose state lives in a scenario folder.
 * LoadScenario reads scenario.txt, one board or system manager per line, builds each on the rig
 * and fills its memories from the files beside it. BoardFiles then copies memory changes to those
 * files while the program runs, and SaveScenario writes the final state and the logs. RunSimTwin
 * calls them in that order, with a shared lock on scenario.txt while loading and an exclusive one
 * while saving. Boards and system managers are numbered separately from 1, and the number names
 * their files.
 */
#include "SimScenario.h"

#include "SimClock.h"
#include "TempDirFixture.h"
#include "WriteStop.h"
#include "ZYNTraceLogger.h"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace zynupdater_test {

namespace {

struct NamedProfile {
  const char* name;
  FlashBoardProfile (*make)();
};
const NamedProfile kProfiles[] = {
    {"V5Pcie", profiles::V5Pcie}, {"V5Usb2", profiles::V5Usb2}, {"V6Pcie", profiles::V6Pcie},
    {"V6Usb2", profiles::V6Usb2}, {"V6Usb3", profiles::V6Usb3}, {"Zyn21Usb2", profiles::Zyn21Usb2},
    {"Zyn5Usb3", profiles::Zyn5Usb3}, {"Zyn6Pcie", profiles::Zyn6Pcie}, {"Zyn5ConManUsb3", profiles::Zyn5ConManUsb3},
    {"Zyn5ConManPcie", profiles::Zyn5ConManPcie},
};

std::string BoardFile(const std::string& folder, size_t n, const char* suffix) {
  return folder + "/board" + std::to_string(n) + "." + suffix;
}

// Fills bytes from the file when there is one; its size must match.
bool LoadBytes(const std::string& path, std::vector<uint8_t>* bytes, std::string* error) {
  // Opened at its end, so tellg gives the size. A file that cannot be opened counts as absent, and
  // bytes keeps what the new board already holds.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in)
    return true;
  const std::streamoff size = in.tellg();
  // Checked before anything is read, so a refused file leaves bytes untouched. A board whose
  // second flash is empty accepts only an empty flash2 file.
  if (size != std::streamoff(bytes->size())) {
    *error = path + ": " + std::to_string(size) + " bytes, the board holds " + std::to_string(bytes->size());
    return false;
  }
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(bytes->data()), size)) {
    *error = "cannot read " + path;
    return false;
  }
  return true;
}

bool SaveBytes(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  if (!out) {
    *error = "cannot write " + path;
    return false;
  }
  return true;
}

bool Number(const std::string& text, long* value) {
  // Base 0 takes the C prefixes: "0x20" gives 32 and "010" gives 8. The whole text has to be used
  // up, so "12x" is refused, as is an empty text.
  char* end = nullptr;
  *value = std::strtol(text.c_str(), &end, 0);
  return !text.empty() && *end == '\0';
}

// One word of a scenario line, split at its first "=". A bare word has an empty text and the value
// 0; for serial the text is used and value stays 0.
struct Setting {
  std::string key, text;
  long value = 0;
};

// What the board is; false for a key that is no profile key.
bool ApplyToProfile(const Setting& s, FlashBoardProfile* p) {
  // Some keys act by being present, so secondary_bootloader=0 still sets its flag. bootloader goes
  // by its number instead: 1 sets it, while 0 or the bare word clears it.
  if (s.key == "serial")
    p->serial = s.text;
  else if (s.key == "type")
    p->type = int(s.value);
  else if (s.key == "family")
    p->family = unsigned(s.value);
  else if (s.key == "fpgas")
    p->fpgas = int(s.value);
  else if (s.key == "sysman")
    p->system_manager_type = int(s.value);
  else if (s.key == "bootloader")
    p->bootloader = p->bootloader_after_reboot = s.value != 0;
  else if (s.key == "dll")
    p->dll_identity = unsigned(s.value);
  else if (s.key == "secondary_bootloader")
    p->secondary_bootloader = true;
  else if (s.key == "primary_empty")
    p->primary_empty = true;
  else if (s.key == "secondary_empty")
    p->secondary_empty = true;
  else if (s.key == "setup_boots_firmware")
    p->setup_boots_firmware = true;
  else if (s.key == "usb_flash_id")
    p->usb_flash_id = uint32_t(s.value);
  else if (s.key == "spi_flash_id")
    p->spi_flash_id = uint32_t(s.value);
  else
    return false;
  return true;
}

// Its configuration manager's versions and faults.
bool ApplyToConMan(const Setting& s, ConManModel* m) {
  // conman_fail_nth may come before conman_fail_i2c or conman_fail_spi: FailAt is then given the
  // count already stored, and 1 when there is none.
  if (s.key == "conman_minor")
    m->minor = uint8_t(s.value);
  else if (s.key == "usb_minor")
    m->usb_minor = uint32_t(s.value);
  else if (s.key == "spi_minor")
    m->spi_minor = uint32_t(s.value);
  else if (s.key == "controller_unreadable")
    m->controller_unreadable = true;
  else if (s.key == "erase_never_ends")
    m->erase_never_ends = true;
  else if (s.key == "conman_fail_i2c" || s.key == "conman_fail_spi")
    m->FailAt(s.key == "conman_fail_spi", uint32_t(s.value), m->fail.nth ? m->fail.nth : 1);
  else if (s.key == "conman_fail_nth")
    m->fail.nth = unsigned(s.value);
  else
    return false;
  return true;
}

// Its faults; false for a key that is none.
bool ApplyToBoard(const Setting& s, FlashBoard* board) {
  // Last in the chain of key lookups: what is no board fault is tried on the configuration
  // manager. On a board without one those keys are refused, so conman_minor there ends the load as
  // an unknown setting.
  if (s.key == "busy_stuck")
    board->busy_stuck = true;
  else if (s.key == "fail_request")
    board->fail_request = unsigned(s.value);
  else if (s.key == "fail_count")
    board->fail_count = unsigned(s.value);
  else if (s.key == "fail_usb_request")
    board->fail_usb_request = uint32_t(s.value);
  else if (s.key == "eeprom_fail_read")
    board->eeprom_fail_read = unsigned(s.value);
  else if (s.key == "eeprom_fail_write")
    board->eeprom_fail_write = unsigned(s.value);
  else if (s.key == "eeprom_power_cut")
    board->eeprom_power_cut = unsigned(s.value);
  else if (s.key == "no_daughter_board")
    board->daughter_board = false;
  else if (s.key == "reenumerate")
    board->reenumerate = true;
  else if (s.key == "stall_write")
    board->stall_write = unsigned(s.value);
  else if (s.key == "stall_erase")
    board->stall_erase = unsigned(s.value);
  else if (s.key == "stall_eeprom_write")
    board->stall_eeprom_write = unsigned(s.value);
  else if (s.key == "stall_read")
    board->stall_read = unsigned(s.value);
  else
    return board->conman && ApplyToConMan(s, board->conman.get());
  return true;
}

// The control unit lists USB 2.0 boards, then PCIe, then USB 3.
int ListRank(zyntest::BoardTransport transport) {
  // LoadScenario refuses a rank lower than the one before. PCIe after USB 2.0 goes from 0 to 1 and
  // passes; USB 2.0 after PCIe goes from 1 to 0 and does not. Boards of equal rank may follow each
  // other.
  switch (transport) {
  case zyntest::BoardTransport::kUsb2:
    return 0;
  case zyntest::BoardTransport::kPCIe:
    return 1;
  default:
    return 2;
  }
}

const struct {
  const char* name;
  SimRig::ManagerKind kind;
} kManagers[] = {
    {"ConfigurationManager", SimRig::ManagerKind::kConfigurationManager},
    {"Zyn43", SimRig::ManagerKind::kZyn43},
    {"Zyn47", SimRig::ManagerKind::kZyn47},
};

// k counts system managers alone, so the files of sm1 and board1 can stand side by side in one
// folder.
std::string ManagerFile(const std::string& folder, size_t k, const char* suffix) {
  return folder + "/sm" + std::to_string(k) + "." + suffix;
}

bool ReadAll(const std::string& path, std::string* bytes) { return zyntest::ReadFile(path, bytes); }

// A system manager's keys; false for one that is none.
bool ApplyToManager(const std::string& key, long value, zyntest::FakeSystemManagerMcu* m) {
  if (key == "minor")
    m->version_minor = uint8_t(value);
  else if (key == "largest")
    m->address_info[2] = uint32_t(value);
  else if (key == "digest_mismatch")
    m->digest_mismatch = true;
  else
    return false;
  return true;
}

// Its saved store: image records, flash pages (u64 page, then the page),
// host memory and its own firmware, each file optional.
bool LoadManager(const std::string& folder, size_t k, zyntest::FakeSystemManagerMcu* m, std::string* error) {
  std::string bytes;
  if (ReadAll(ManagerFile(folder, k, "metadata"), &bytes)) {
    // The number of records is fixed by the simulated manager, so the file must hold exactly that
    // many; a shorter one would make the copy below read past its end.
    if (bytes.size() != m->metadata.size() * zyntest::FakeSystemManagerMcu::kMetadataSize) {
      *error = "sm" + std::to_string(k) + ".metadata: wrong size";
      return false;
    }
    for (size_t i = 0; i < m->metadata.size(); ++i)
      std::memcpy(m->metadata[i].data(), bytes.data() + i * m->metadata[i].size(), m->metadata[i].size());
  }
  if (ReadAll(ManagerFile(folder, k, "flash"), &bytes)) {
    // A record is an 8-byte page index in the machine's own byte order, then 64 KiB of data: 65544
    // bytes. A file of 131088 bytes thus holds two pages, and a page with index 3 goes to flash
    // address 0x30000. An empty file is valid and holds none.
    const size_t page = 0x10000, record = 8 + page;
    if (bytes.size() % record != 0) {
      *error = "sm" + std::to_string(k) + ".flash: wrong size";
      return false;
    }
    for (size_t at = 0; at < bytes.size(); at += record) {
      uint64_t index;
      // Copied out rather than read through a cast pointer, since the bytes at this offset need
      // not be aligned for a uint64_t.
      std::memcpy(&index, bytes.data() + at, 8);
      const auto* p = reinterpret_cast<const uint8_t*>(bytes.data() + at + 8);
      m->PutFlash(index * page, std::vector<uint8_t>(p, p + page));
    }
  }
  if (ReadAll(ManagerFile(folder, k, "host"), &bytes)) {
    if (bytes.size() != m->host_memory.size()) {
      *error = "sm" + std::to_string(k) + ".host: wrong size";
      return false;
    }
    m->host_memory.assign(bytes.begin(), bytes.end());
  }
  // The firmware alone may have any length; the file's size becomes the firmware's size.
  if (ReadAll(ManagerFile(folder, k, "firmware"), &bytes))
    m->sysman_firmware.assign(bytes.begin(), bytes.end());
  return true;
}

// Writes the layouts LoadManager reads, so a change to one side needs the same change to the
// other.
bool SaveManager(const std::string& folder, size_t k, const zyntest::FakeSystemManagerMcu& m, std::string* error) {
  std::vector<uint8_t> records;
  for (const auto& r : m.metadata)
    records.insert(records.end(), r.begin(), r.end());
  std::vector<uint8_t> pages;
  for (const auto& page : m.FlashPages()) {
    // The key's own bytes go into the file, so FlashPages must be keyed by a 64-bit page index for
    // the 8 bytes taken here to be the whole key.
    const uint8_t* index = reinterpret_cast<const uint8_t*>(&page.first);
    pages.insert(pages.end(), index, index + 8);
    pages.insert(pages.end(), page.second.begin(), page.second.end());
  }
  // Stops at the first file that cannot be written; those before it have already been replaced.
  return SaveBytes(ManagerFile(folder, k, "metadata"), records, error) &&
         SaveBytes(ManagerFile(folder, k, "flash"), pages, error) &&
         SaveBytes(ManagerFile(folder, k, "host"), m.host_memory, error) &&
         SaveBytes(ManagerFile(folder, k, "firmware"), m.sysman_firmware, error);
}

// Holds each board memory's file as the memory changes: a write lands in
// the file when it lands on the board, so a run ended by a signal leaves
// the files as a board would be left.
class BoardFiles {
public:
  // Hooks up the boards the rig holds now, so it is built after LoadScenario has added them. The
  // callbacks keep references to the boards and this object's address, which is why it can be
  // neither copied nor moved.
  BoardFiles(const std::string& folder, SimRig& rig) {
    for (size_t i = 0; i < rig.Size(); ++i) {
      FlashBoard& board = rig.Board(i);
      const size_t n = i + 1;
      board.changed = [this, folder, n, &board](FlashBoard::Memory memory, uint64_t at, uint64_t length) {
        Put(folder, n, board, memory, at, length);
      };
      // A stalled run waits, its output out, for a signal: one the program
      // does not catch ends it there, one it catches lets the held write
      // land, as a board finishes the page it was sent. An output whose
      // reader went away lets it land as well, and the write goes on to
      // its next line.
      board.stalled = [] {
        // Flushed first, so whoever watches the output has all of it before deciding to send a
        // signal.
        std::fflush(stdout);
        std::fputs("simulation twin: a write is held\n", stderr);
        // Any thread of the program may take the signal; its handler sets
        // the program's stop flag, which is what this waits for.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Once a pipe's last reader has closed, poll reports POLLERR on the writing end. The
        // time-out of 0 makes this a look, not a wait.
        const auto output_gone = [] {
          pollfd p{STDOUT_FILENO, POLLOUT, 0};
          return poll(&p, 1, 0) == 1 && (p.revents & (POLLERR | POLLHUP)) != 0;
        };
        // Looks again every 5 ms rather than counting on the sleep being interrupted, which
        // happens only in the thread that takes the signal. After 60 seconds the held write lands
        // anyway, so a run that gets no signal still goes on.
        while (!zynupdater::StopRequested() && !output_gone() && std::chrono::steady_clock::now() < deadline) {
          const timespec tick{0, 5000000};
          nanosleep(&tick, nullptr);
        }
      };
      if (board.conman)
        board.conman->Keep([folder, n](const std::vector<uint8_t>& state) {
          // Whole or not at all: the next run loads it.
          const std::string path = BoardFile(folder, n, "conman"), part = path + ".part";
          std::string error;
          // rename puts the new file in place in one step, so a run killed while saving leaves the
          // previous state readable, at worst with a .part file beside it.
          if (!SaveBytes(part, state, &error) || std::rename(part.c_str(), path.c_str()) != 0)
            std::fprintf(stderr, "simulation twin: cannot keep board %zu's conman\n", n);
        });
    }
  }
  ~BoardFiles() {
    for (const auto& open : m_open)
      close(open.second);
  }
  BoardFiles(const BoardFiles&) = delete;
  BoardFiles& operator=(const BoardFiles&) = delete;

private:
  static const char* Suffix(FlashBoard::Memory memory) {
    switch (memory) {
    case FlashBoard::Memory::kFlash1:
      return "flash1";
    case FlashBoard::Memory::kFlash2:
      return "flash2";
    case FlashBoard::Memory::kEeprom:
      return "eeprom";
    default:
      return "dbeeprom";
    }
  }
  static bool WriteAt(int fd, const uint8_t* bytes, uint64_t at, uint64_t length) {
    while (length > 0) {
      // pwrite may take fewer bytes than asked, so the loop goes on from where it stopped. The
      // offset is given each time, so the descriptor's own position plays no part.
      const ssize_t n = pwrite(fd, bytes, size_t(length), off_t(at));
      if (n < 0 && errno == EINTR)
        continue;
      // Zero counts as a failure too; otherwise a write that makes no progress would loop for
      // ever.
      if (n <= 0)
        return false;
      bytes += n;
      at += uint64_t(n);
      length -= uint64_t(n);
    }
    return true;
  }
  void Put(const std::string& folder, size_t n, FlashBoard& board, FlashBoard::Memory memory, uint64_t at,
           uint64_t length) {
    // The board's memory must already hold the change when this is called: the bytes are taken
    // from there, and the callback passes only their place and length.
    const std::vector<uint8_t>& bytes = board.Bytes(memory);
    // Tested before the subtraction below, which is unsigned and would wrap round for a start past
    // the end.
    if (at >= bytes.size())
      return;
    // Cuts a change that runs over the end: 0x40 bytes at 0x1FFF0 in a memory of 0x20000 bytes
    // become 16.
    length = std::min<uint64_t>(length, bytes.size() - at);
    const auto key = std::make_pair(n, int(memory));
    auto open = m_open.find(key);
    if (open == m_open.end()) {
      // The file starts as the whole memory, then takes each change.
      const int fd = ::open(BoardFile(folder, n, Suffix(memory)).c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
      if (fd < 0 || !WriteAt(fd, bytes.data(), 0, bytes.size())) {
        if (fd >= 0)
          close(fd);
        // The failed file is not entered in m_open, so the next change to this memory tries again
        // with the whole contents.
        std::fprintf(stderr, "simulation twin: cannot keep board %zu's %s\n", n, Suffix(memory));
        return;
      }
      // The memory just written includes this change, so there is no range left to write.
      open = m_open.emplace(key, fd).first;
      return;
    }
    if (!WriteAt(open->second, bytes.data() + at, at, length))
      std::fprintf(stderr, "simulation twin: cannot keep board %zu's %s\n", n, Suffix(memory));
  }

  // Board number and memory to open descriptor. An entry also means the file has been started:
  // opening it again would truncate it, so the descriptor stays open until the destructor.
  std::map<std::pair<size_t, int>, int> m_open;
};

// The scenario's own lock: a board's state is read and written whole.
class ScenarioLock {
public:
  // When scenario.txt cannot be opened, m_fd is -1 and Hold does nothing; LoadScenario is then the
  // one to report the unreadable file.
  explicit ScenarioLock(const std::string& folder)
      : m_fd(::open((folder + "/scenario.txt").c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~ScenarioLock() {
    if (m_fd >= 0)
      close(m_fd);
  }
  ScenarioLock(const ScenarioLock&) = delete;
  ScenarioLock& operator=(const ScenarioLock&) = delete;
  // Waits until the lock is granted, starting again when a signal interrupts it. how is LOCK_SH,
  // LOCK_EX or LOCK_UN, and a new mode replaces the one this descriptor holds.
  void Hold(int how) const {
    if (m_fd >= 0)
      while (flock(m_fd, how) != 0 && errno == EINTR) {}
  }

private:
  int m_fd;
};

} // namespace

// On false, *error says why and the rig keeps whatever was added before the failure, so the caller
// should drop it. Blank lines and lines whose first word begins with # are skipped.
bool LoadScenario(const std::string& folder, SimRig* rig, std::string* error) {
  std::ifstream in(folder + "/scenario.txt");
  if (!in) {
    *error = "cannot read " + folder + "/scenario.txt";
    return false;
  }
  std::string line;
  int last_rank = 0;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string name;
    if (!(words >> name) || name[0] == '#')
      continue;
    bool manager = false;
    for (const auto& m : kManagers) {
      if (name != m.name)
        continue;
      // System managers take no part in the order check or the numbering of boards, so their lines
      // may stand anywhere in the file.
      manager = true;
      zyntest::FakeSystemManagerMcu& mcu = rig->AddSystemManager(m.kind);
      for (std::string w; words >> w;) {
        // For a bare word find gives npos, and substr(0, npos) is the whole word, so
        // digest_mismatch needs no value.
        const size_t eq = w.find('=');
        long value = 0;
        if ((eq != std::string::npos && !Number(w.substr(eq + 1), &value)) ||
            !ApplyToManager(w.substr(0, eq), value, &mcu)) {
          *error = "unknown or bad system-manager setting " + w;
          return false;
        }
      }
      // The count already includes the manager just added, so it is that manager's number,
      // starting at 1.
      if (!LoadManager(folder, rig->SystemManagers(), &mcu, error))
        return false;
    }
    if (manager)
      continue;
    const NamedProfile* named = nullptr;
    for (const NamedProfile& n : kProfiles)
      if (name == n.name)
        named = &n;
    if (!named) {
      *error = "unknown profile " + name;
      return false;
    }
    FlashBoardProfile profile = named->make();
    bool busy = false;
    std::vector<Setting> faults;
    for (std::string w; words >> w;) {
      if (w == "busy") {
        busy = true;
        continue;
      }
      Setting s;
      const size_t eq = w.find('=');
      s.key = w.substr(0, eq);
      if (eq != std::string::npos) {
        s.text = w.substr(eq + 1);
        // The serial is kept as text, so it alone may be something other than a number.
        if (s.key != "serial" && !Number(s.text, &s.value)) {
          *error = "bad number in " + w;
          return false;
        }
      }
      // Faults need a board to act on, so they wait until it is built. Misspelt keys wait with
      // them and are refused by ApplyToBoard.
      if (!ApplyToProfile(s, &profile))
        faults.push_back(s);
    }
    // Board n of the files is board n of the listing.
    const int rank = ListRank(profile.board.transport);
    if (rank < last_rank) {
      *error = name + " follows a board the library lists after it: keep USB 2.0, PCIe, USB 3 in that order";
      return false;
    }
    last_rank = rank;
    // The fake PCIe driver cannot list a node it refuses to open.
    if (busy && profile.board.transport == zyntest::BoardTransport::kPCIe) {
      *error = "busy is for USB boards only";
      return false;
    }
    FlashBoard& board = rig->Add(profile, busy);
    // Taken after Add, so the first board is number 1.
    const size_t n = rig->Size();
    if (!LoadBytes(BoardFile(folder, n, "flash1"), &board.Flash(1), error) ||
        !LoadBytes(BoardFile(folder, n, "flash2"), &board.Flash(2), error) ||
        !LoadBytes(BoardFile(folder, n, "eeprom"), &board.eeprom, error) ||
        !LoadBytes(BoardFile(folder, n, "dbeeprom"), &board.eeprom_db, error))
      return false;
    std::string state;
    // Without a saved file the configuration manager stays as the profile made it; a file that
    // Load refuses ends the load.
    if (board.conman && ReadAll(BoardFile(folder, n, "conman"), &state) &&
        !board.conman->Load(std::vector<uint8_t>(state.begin(), state.end()))) {
      *error = BoardFile(folder, n, "conman") + ": no configuration-manager state";
      return false;
    }
    // Settings after the saved state, so a run's faults are its own.
    for (const Setting& s : faults)
      if (!ApplyToBoard(s, &board)) {
        *error = "unknown setting " + s.key;
        return false;
      }
  }
  return true;
}

bool SaveScenario(const std::string& folder, SimRig& rig, std::string* error) {
  // System managers are saved on every run, whether or not the program wrote to them.
  for (size_t i = 0; i < rig.SystemManagers(); ++i)
    if (!SaveManager(folder, i + 1, rig.SystemManager(i), error))
      return false;
  for (size_t i = 0; i < rig.Size(); ++i) {
    FlashBoard& board = rig.Board(i);
    const size_t n = i + 1;
    // A board this run did not write keeps its memories' files as they are:
    // another twin on the scenario may be writing it.
    const bool touched = !board.Log().empty() || !board.eeprom_writes.empty() || !board.reboots.empty() ||
                         !std::ifstream(BoardFile(folder, n, "flash1")) || !std::ifstream(BoardFile(folder, n, "eeprom"));
    // A board also counts as touched when its flash1 or eeprom file is absent, so the first run on
    // a new scenario writes its memories even if the program changed nothing.
    if (touched && board.conman && !SaveBytes(BoardFile(folder, n, "conman"), board.conman->Save(), error))
      return false;
    if (touched && (!SaveBytes(BoardFile(folder, n, "flash1"), board.Flash(1), error) ||
                    (!board.Flash(2).empty() && !SaveBytes(BoardFile(folder, n, "flash2"), board.Flash(2), error)) ||
                    !SaveBytes(BoardFile(folder, n, "eeprom"), board.eeprom, error)))
      return false;
    // An erased daughter-board EEPROM stays without a file, as it came.
    const std::string db = BoardFile(folder, n, "dbeeprom");
    const bool erased = std::all_of(board.eeprom_db.begin(), board.eeprom_db.end(), [](uint8_t b) { return b == 0xFF; });
    // An existing file is rewritten even when the EEPROM is now erased; otherwise the next run
    // would load the old contents back.
    if (touched && (!erased || std::ifstream(db)) && !SaveBytes(db, board.eeprom_db, error))
      return false;
    // The three logs are started afresh even for an untouched board, so they tell of this run
    // alone and are empty when nothing happened. Here mb stands for target 1 and db for any other.
    std::ofstream writes(BoardFile(folder, n, "eeprom.log"), std::ios::trunc);
    for (const FlashBoard::EepromWrite& w : board.eeprom_writes)
      writes << (w.target == 1 ? "mb " : "db ") << w.address << " " << unsigned(w.value)
             << (w.applied ? "\n" : " failed\n");
    if (!writes) {
      *error = "cannot write the EEPROM log of board " + std::to_string(n);
      return false;
    }
    std::ofstream reboots(BoardFile(folder, n, "reboot.log"), std::ios::trunc);
    for (unsigned image : board.reboots)
      reboots << image << "\n";
    if (!reboots) {
      *error = "cannot write the reboot log of board " + std::to_string(n);
      return false;
    }
    std::ofstream log(BoardFile(folder, n, "log"), std::ios::trunc);
    // hex stays set on a stream, so dec is put back before the length: address 65536 with length
    // 256 reads "0x10000 256".
    for (const FlashOp& op : board.Log())
      log << (op.kind == FlashOp::kErase ? "erase " : "write ") << op.bank << " 0x" << std::hex << op.address
          << std::dec << " " << op.length << "\n";
    if (!log) {
      *error = "cannot write the log of board " + std::to_string(n);
      return false;
    }
  }
  return true;
}

// File name to contents, for comparing a scenario's state before and after a run. The logs are
// left out because each save rewrites them. Throws when the folder cannot be listed.
std::map<std::string, std::string> ScenarioContents(const std::string& folder) {
  std::map<std::string, std::string> all;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().extension() != ".log" && entry.path().filename() != "scenario.txt")
      ReadAll(entry.path().string(), &all[entry.path().filename().string()]);
  return all;
}

// The lock folder lies beside the scenario, so its files do not turn up in ScenarioContents.
// Trailing slashes go first: "/tmp/case1/" gives "/tmp/case1.locks", where otherwise ".locks"
// would land inside the folder. With no scenario named the result is empty, and ShareNodeLocks
// then does nothing.
std::string ScenarioLockFolder() {
  const char* folder = std::getenv("ZYN_SIM_SCENARIO");
  if (!folder || !*folder)
    return std::string();
  std::string path = folder;
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
  path += ".locks";
  // The folder may exist from an earlier run; mkdir then fails and leaves it as it is.
  mkdir(path.c_str(), 0755);
  return path;
}

std::string ProgramLockFolder() {
  const char* own = std::getenv("ZYN_SIM_LOCK_FOLDER");
  return own && *own ? std::string(own) : ScenarioLockFolder();
}

// Gives the entry function's status, or 125 when the twin itself fails. A failed save also gives
// 125, in place of a status the program has already returned.
int RunSimTwin(int argc, char** argv, const std::function<int(int, char**)>& entry) {
  const char* folder = std::getenv("ZYN_SIM_SCENARIO");
  if (!folder || !*folder) {
    std::fprintf(stderr, "simulation twin: ZYN_SIM_SCENARIO names no scenario folder\n");
    return 125;
  }
  // The device library's trace loggers go to a test's monitor, never to
  // one a person runs on the machine's port.
  if (const char* port = std::getenv("ZYN_SIM_MONITOR_PORT")) {
    long value = 0;
    // Checked while still a long: cast to 16 bits first, 65537 would pass as port 1.
    if (!Number(port, &value) || value <= 0 || value > 65535) {
      std::fprintf(stderr, "simulation twin: ZYN_SIM_MONITOR_PORT is no port: %s\n", port);
      return 125;
    }
    zyn::SetMonitorPortForTest(static_cast<uint16_t>(value));
  }
  const char* file_limit = std::getenv("ZYN_SIM_FILE_SIZE_LIMIT");
  long file_limit_bytes = 0;
  if (file_limit && (!Number(file_limit, &file_limit_bytes) || file_limit_bytes < 0)) {
    std::fprintf(stderr, "simulation twin: ZYN_SIM_FILE_SIZE_LIMIT is no byte count: %s\n", file_limit);
    return 125;
  }
  int status = 125;
  {
    // These objects go in reverse order at the end of the block, so BoardFiles, which refers to
    // the rig's boards, is gone before the rig.
    zyntest::ScopedSimClock clock;
    SimRig rig;
    std::string error;
    const ScenarioLock lock(folder);
    // Shared, so several twins can load at once, but none while another is saving. It is released
    // before the program runs, so a long run does not hold up the others.
    lock.Hold(LOCK_SH);
    if (!LoadScenario(folder, &rig, &error)) {
      std::fprintf(stderr, "simulation twin: %s\n", error.c_str());
      return 125;
    }
    lock.Hold(LOCK_UN);
    rig.ShareNodeLocks(ScenarioLockFolder());
    BoardFiles files(folder, rig);
    // The file-size limit of a full disk (as ulimit -f sets it), on the
    // program's own files only: set once the twin's startup is done, and
    // lifted before the boards' memories are saved.
    rlimit size{};
    const bool limited = file_limit && getrlimit(RLIMIT_FSIZE, &size) == 0;
    if (limited) {
      rlimit program = size;
      // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft
      // one again afterwards without privileges.
      program.rlim_cur = rlim_t(file_limit_bytes);
      setrlimit(RLIMIT_FSIZE, &program);
    }
    // The final save is reached only when entry returns. After a call to exit or a fatal signal,
    // the folder holds what BoardFiles had written by then.
    status = entry(argc, argv);
    std::fflush(stdout);
    if (limited)
      setrlimit(RLIMIT_FSIZE, &size);
    // A soft limit put on the whole twin (ulimit -S -f) is lifted as well.
    rlimit now{};
    if (getrlimit(RLIMIT_FSIZE, &now) == 0 && now.rlim_cur != now.rlim_max) {
      now.rlim_cur = now.rlim_max;
      setrlimit(RLIMIT_FSIZE, &now);
    }
    // Waits until no other twin is loading or saving, so none of them reads a half-written state.
    // The lock ends when its descriptor is closed at the end of the block.
    lock.Hold(LOCK_EX);
    if (!SaveScenario(folder, rig, &error)) {
      std::fprintf(stderr, "simulation twin: %s\n", error.c_str());
      return 125;
    }
  }
  return status;
}

} // namespace zynupdater_test
