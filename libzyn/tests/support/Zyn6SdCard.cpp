/*
 * Emulates an SD card and the processor commands that serve it, by hooking handlers onto the
 * simulated board in the constructor. Command 111 starts a writer thread, which sleeps until
 * AcquisitionDone copies the reader's range out of the DRAM image. From then on it advances
 * through status polls, storing sectors in a sparse map that the read, erase and settings commands
 * share. m_mutex guards the map, the state and the counters, and m_cv wakes the writer for data, a
 * poll or a stop.
 */
#include "Zyn6SdCard.h"

#include "Zyn6Board.h"

#include <algorithm>
#include <cstring>

namespace zyntest {

namespace {
constexpr uint32_t kPresence = zyn6board::kGeneralIo + 0x54;
constexpr uint32_t kReaderControl = zyn6board::kMultiPortReader + 0x10;
constexpr uint32_t kReaderStatus = zyn6board::kMultiPortReader + 0x14;
constexpr uint32_t kReaderLast = zyn6board::kMultiPortReader + 0x18;
constexpr uint32_t kReaderFirst = zyn6board::kMultiPortReader + 0x1C;
constexpr uint32_t kAutoStart = 1u << 2;
constexpr uint32_t kReaderReset = 1u << 9;
constexpr uint32_t kReaderDone = 1u << 2;
constexpr uint32_t kReaderWordBytes = 72;
constexpr uint32_t kSectorWords = Zyn6SdCard::kSectorBytes / 4;
constexpr uint32_t kDataSector = 2;
constexpr uint32_t kErrorCode = 1;
constexpr uint32_t kBusy = 2;
} // namespace

Zyn6SdCard::Zyn6SdCard(Gen7Board& board) : m_board(board) {
  SimBoard& b = board.board();
  // Bit 0 set means no card. The fault is looked up at read time, so a test can change it after
  // construction.
  b.OnRead(kPresence, [this](uint32_t, uint32_t& v) { v = faults.no_card ? v | 1u : v & ~1u; });
  // A reader reset forgets a finished read.
  b.OnWrite(kReaderControl, [&b](uint32_t, uint32_t old_value, uint32_t& value) {
    // Acts on the rising edge of the reset bit, so rewriting the register with the bit still set
    // keeps the status.
    if (!(old_value & kReaderReset) && (value & kReaderReset))
      b.Poke(kReaderStatus, 0);
  });
  b.OnCommand(110, [this](uint32_t, uint32_t, uint32_t, uint32_t& ret) {
    ret = faults.init_status;
    return true;
  });
  b.OnCommand(111, [this, &b](uint32_t, uint32_t, uint32_t, uint32_t& ret) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (faults.busy_writer != 0 || m_state != kIdle) {
      ret = kBusy;
      return true;
    }
    // A writer that ended by itself is still joinable, and assigning over a joinable std::thread
    // would terminate the process.
    if (m_thread.joinable())
      m_thread.join();
    const uint32_t first = b.Peek(kReaderFirst), last = b.Peek(kReaderLast);
    // The range includes its last word: first 0 and last 63 give 64 * 18 = 1152 words, which is 9
    // sectors.
    m_total_words = last >= first ? (last + 1 - first) * (kReaderWordBytes / 4) : 0;
    m_remaining_words = m_total_words;
    m_state = kWaiting;
    m_stop = false;
    m_have_data = false;
    m_data_sectors = 0;
    m_thread = std::thread([this] { Writer(); });
    ret = 0;
    return true;
  });
  b.OnCommand(113, [this, &b](uint32_t sector, uint32_t, uint32_t, uint32_t& ret) {
    // A failing response goes out as a single word without sector data. The command itself still
    // replies 0.
    std::vector<uint32_t> words{faults.read_response};
    if (faults.read_response == 0) {
      // Sector() takes m_mutex, which is not recursive, so this handler must not hold it.
      const std::vector<uint8_t> bytes = Sector(sector);
      words.resize(1 + kSectorWords);
      std::memcpy(&words[1], bytes.data(), kSectorBytes);
    }
    b.PushFifoOut(words);
    ret = 0;
    return true;
  });
  b.OnCommand(114, [this](uint32_t first, uint32_t last, uint32_t, uint32_t& ret) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (last < first) {
      ret = kErrorCode;
      return true;
    }
    // Both ends are erased. A missing map entry is what makes a sector read as zeros.
    m_sectors.erase(m_sectors.lower_bound(first), m_sectors.upper_bound(last));
    ret = 0;
    return true;
  });
  auto poll = [this](uint32_t& ret, bool status) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only status polls move the writer on, so each state it passes
    // through is seen by one.
    if (status) {
      ++m_polls;
      m_cv.notify_all();
    }
    if (!status) {
      ret = m_remaining_words;
    } else if (faults.busy_writer != 0) {
      ret = faults.busy_writer;
    } else if (m_settings_busy > 0) {
      // After a settings write one status poll reports kSettings, and the next one shows the
      // writer's own state again.
      --m_settings_busy;
      ret = kSettings;
    } else {
      ret = m_state;
    }
    return true;
  };
  b.OnCommand(115, [poll](uint32_t, uint32_t, uint32_t, uint32_t& ret) { return poll(ret, true); });
  b.OnCommand(119, [poll](uint32_t, uint32_t, uint32_t, uint32_t& ret) { return poll(ret, false); });
  b.OnCommand(116, [this](uint32_t, uint32_t, uint32_t word, uint32_t& ret) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Word 129 is refused, which keeps the copy in command 118 within one sector.
    ret = m_settings_words.size() < kSectorWords ? 0 : kErrorCode;
    if (ret == 0)
      m_settings_words.push_back(word);
    return true;
  });
  b.OnCommand(117, [this](uint32_t, uint32_t, uint32_t, uint32_t&) {
    // Comes before the lock because StopWriter takes m_mutex itself.
    StopWriter();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_settings_words.clear();
    return true;
  });
  b.OnCommand(118, [this](uint32_t, uint32_t, uint32_t sector, uint32_t& ret) {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<uint8_t>& s = m_sectors[sector];
    s.assign(kSectorBytes, 0);
    std::memcpy(s.data(), m_settings_words.data(), 4 * m_settings_words.size());
    m_settings_words.clear();
    m_settings_busy = 1;
    ret = 0;
    return true;
  });
}

Zyn6SdCard::~Zyn6SdCard() { StopWriter(); }

void Zyn6SdCard::StopWriter() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = true;
    m_state = kIdle;
    m_cv.notify_all();
  }
  // Joined with m_mutex released, since the writer needs it to leave its wait.
  if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
    m_thread.join();
}

void Zyn6SdCard::JoinWriter() {
  if (m_thread.joinable())
    m_thread.join();
}

bool Zyn6SdCard::AcquisitionDone(const std::vector<uint8_t>& dram) {
  SimBoard& b = m_board.board();
  uint32_t first = 0, last = 0;
  {
    std::lock_guard<std::recursive_mutex> hold(b.Mutex());
    if (!(b.Peek(kReaderControl) & kAutoStart))
      return false;
    first = b.Peek(kReaderFirst);
    last = b.Peek(kReaderLast);
    // The done bit is set even if no backup is waiting and the call then returns false.
    b.Poke(kReaderStatus, b.Peek(kReaderStatus) | kReaderDone);
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_state != kWaiting || last < first)
    return false;
  const uint64_t begin = uint64_t(first) * kReaderWordBytes, end = (uint64_t(last) + 1) * kReaderWordBytes;
  // Bytes of the range beyond the end of `dram` stay zero. First 2 and last 3 cover bytes 144 to
  // 287.
  m_data.assign(end - begin, 0);
  for (uint64_t a = begin; a < end && a < dram.size(); ++a)
    m_data[a - begin] = dram[a];
  m_have_data = true;
  m_cv.notify_all();
  return true;
}

void Zyn6SdCard::Writer() {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_cv.wait(lock, [this] { return m_stop || m_have_data; });
  auto next_poll = [this, &lock] {
    // Polls that arrive before the writer wakes again count as one step.
    const uint64_t seen = m_polls;
    m_cv.wait(lock, [this, seen] { return m_stop || m_polls > seen; });
    return !m_stop;
  };
  if (m_stop)
    return;
  m_state = kWriting;
  // Rounds up, so 144 bytes still take one sector, padded with zeros.
  const size_t sectors = (m_data.size() + kSectorBytes - 1) / kSectorBytes;
  for (size_t s = 0; s < sectors; ++s) {
    if (!next_poll())
      return;
    std::vector<uint8_t>& out = m_sectors[uint32_t(kDataSector + s)];
    out.assign(kSectorBytes, 0);
    const size_t n = std::min<size_t>(kSectorBytes, m_data.size() - s * kSectorBytes);
    std::memcpy(out.data(), m_data.data() + s * kSectorBytes, n);
    ++m_data_sectors;
    m_remaining_words = m_remaining_words > kSectorWords ? m_remaining_words - kSectorWords : 0;
  }
  m_state = kFinishing;
  // One more poll is needed to leave kFinishing, so n sectors take n + 1 steps.
  if (!next_poll())
    return;
  m_remaining_words = 0;
  m_state = kIdle;
}

std::vector<uint8_t> Zyn6SdCard::Sector(uint32_t sector) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto it = m_sectors.find(sector);
  // Uses find rather than operator[], so reading adds no entry to the map.
  return it != m_sectors.end() ? it->second : std::vector<uint8_t>(kSectorBytes, 0);
}

void Zyn6SdCard::WriteSector(uint32_t sector, const void* bytes, size_t n) {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<uint8_t>& s = m_sectors[sector];
  s.assign(kSectorBytes, 0);
  // Input longer than a sector is cut, and shorter input leaves the rest zero.
  std::memcpy(s.data(), bytes, std::min<size_t>(n, kSectorBytes));
}

unsigned Zyn6SdCard::DataSectorsWritten() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_data_sectors;
}

} // namespace zyntest
