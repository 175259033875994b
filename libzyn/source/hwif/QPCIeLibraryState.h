// The process-wide state of the QuickPCIe access library, shared by its
// files. Not for other callers: they use QPCIeLibrary.h.
#pragma once

#include "ZYNThreads.h"
#include "hwif/QPCIeDriver.h"
#include "hwif/QPCIeLibrary.h"
#include "hwif/QPCIeLocks.h"

#include <pthread.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zyn {
namespace qpcie {

constexpr uint32_t kInterruptSlots = 10;
constexpr uint32_t kRegistryEntries = 1024;
constexpr uint32_t kChannelRecords = 8;

} // namespace qpcie

struct QPCIeChannel {
  bool open = false;
  uint32_t board = 0;
  uint32_t engine = 0;
  uint32_t direction = 0;
  uint32_t timeout_ms = 0;
  uint32_t width = 0;
  void* user = nullptr; // the ring's pages
  volatile uint32_t* descriptors = nullptr;
  uint64_t list_bus = 0;
  uint32_t pages = 0;
  uint32_t stop = 0;    // the descriptor carrying the stop flag
  uint32_t current = 0; // descriptor read or filled next
  uint32_t offset = 0;  // bytes of the current page already read or filled
};

namespace qpcie {

struct Board {
  Board() { pthread_mutex_init(&mutex, nullptr); }
  ~Board() {
    pthread_cond_destroy(&cond);
    pthread_mutex_destroy(&mutex);
  }
  uint32_t index = 0;
  uint32_t device_number = 0;
  int fd = -1;
  // Read by a DMA thread while a listing reads the device info again.
  std::atomic<uint32_t> engines{0};
  BarTable bars{};
  bool initialised = false;
  BoardRecord record{};
  char version[16] = {};
  // One driver access (setup, then read or write) at a time.
  std::mutex access_mutex;

  // Interrupts: the thread waits in the driver; counters and callbacks are
  // under `mutex`, waiters sleep on `cond`.
  std::atomic<bool> irq_running{false};
  bool irq_failed = false;
  uint32_t irq_mask = 0;
  thread irq_thread;
  struct Slot {
    QPCIeInterruptHandler handler;
    void* user;
  } callbacks[32][kInterruptSlots] = {};
  pthread_mutex_t mutex;
  pthread_cond_t cond{};
  uint32_t counters[32] = {};

  QPCIeChannel channels[kChannelRecords];
};

struct RegistryEntry {
  void* user = nullptr; // null = free
  uint32_t kind = 1;    // 0 contiguous, 1 scatter-gather
  S_SGDmaBufInfo info{};
  uint32_t id = 0;
  uint32_t board = 0;
  size_t user_bytes = 0;
  size_t descriptor_bytes = 0;
};

struct LibraryState {
  std::vector<std::unique_ptr<Board>> boards;
  std::vector<T_QPCIeBoardLocation> locations;
  std::map<uint32_t, uint32_t> device_map;
  uint32_t matching = 0;
  std::unique_ptr<plda_locks> locks;
  std::mutex registry_mutex;
  RegistryEntry registry[kRegistryEntries];
};

LibraryState& state();
// The board, when it is in range and open; else null with the code.
Board* OpenBoard(uint32_t board, int* code);
// Clears the board's registry entries without the driver (a fresh init).
void ForgetBoardBuffers(uint32_t board);
// Releases the board's buffers through the driver; false when one failed.
bool ReleaseBoardBuffers(uint32_t board);
bool TakeEngineLock(uint32_t board, uint32_t engine);
void ReleaseEngineLock(uint32_t board, uint32_t engine);
bool HoldsEngineLock(uint32_t board, uint32_t engine);
bool ReadWord(uint32_t board, uint32_t word, uint32_t* value);
bool WriteWord(uint32_t board, uint32_t word, uint32_t value);
// Board, engine and open state of an engine operation; 0 when usable.
int CheckEngine(uint32_t board, uint32_t engine, Board** out);
// Closes the board's open channels (their engines stopped, locks released).
void CloseBoardChannels(uint32_t board);

} // namespace qpcie
} // namespace zyn
