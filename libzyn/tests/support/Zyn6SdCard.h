// The microSD card of a simulated ZYN6 board and the processor's service of
// it: initialise (110), background backup (111), sector reads through the
// output FIFO, a response word before each sector's 128 words (113), erase
// (114), writer status (115), the settings writer's word buffer (116), reset
// (117) and sector write (118), backup progress in words left (119); the
// card's presence in the general I/O. The background writer runs on its own
// thread: it waits until the multi-port reader, started automatically,
// hands it the DRAM range, then writes one sector each time the host polls its status.
#pragma once

#include "Gen7Board.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace zyntest {

namespace zyn6board {
constexpr uint32_t kMultiPortReader = 0x030D0000;
} // namespace zyn6board

struct Zyn6SdCardFaults {
  bool no_card = false;       // the presence bit reports no card
  uint32_t busy_writer = 0;   // the writer reports this state throughout (0: its own)
  uint32_t read_response = 0; // response word of every sector read (0: RES_OK)
  uint32_t init_status = 0;   // disk status command 110 replies
};

class Zyn6SdCard {
public:
  static constexpr uint32_t kSectorBytes = 512;
  // Writer states as the processor reports them.
  enum State : uint32_t { kIdle = 0, kWaiting = 1, kWriting = 2, kSettings = 3, kFinishing = 4 };

  // The board outlives the card.
  explicit Zyn6SdCard(Gen7Board& board);
  ~Zyn6SdCard();
  Zyn6SdCard(const Zyn6SdCard&) = delete;
  Zyn6SdCard& operator=(const Zyn6SdCard&) = delete;

  // Set from the test's thread, between host calls.
  Zyn6SdCardFaults faults;

  // The acquisition ended: the reader, when armed to start by itself, reads
  // its address range out of `dram` (from address 0) for the writer; false
  // when it was not armed or no backup runs.
  bool AcquisitionDone(const std::vector<uint8_t>& dram);
  // Waits until the writer thread has ended (the host must keep polling).
  void JoinWriter();

  std::vector<uint8_t> Sector(uint32_t sector) const; // erased sectors read zero
  void WriteSector(uint32_t sector, const void* bytes, size_t n);
  // Data sectors the background writer wrote so far.
  unsigned DataSectorsWritten() const;

private:
  void Writer();
  void StopWriter();

  Gen7Board& m_board;
  mutable std::mutex m_mutex;
  std::condition_variable m_cv;
  std::map<uint32_t, std::vector<uint8_t>> m_sectors;
  std::vector<uint32_t> m_settings_words;
  unsigned m_settings_busy = 0;
  State m_state = kIdle;
  uint64_t m_polls = 0;
  bool m_stop = false;
  bool m_have_data = false;
  std::vector<uint8_t> m_data;
  uint32_t m_total_words = 0, m_remaining_words = 0;
  unsigned m_data_sectors = 0;
  std::thread m_thread;
};

} // namespace zyntest
