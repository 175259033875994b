// Passes caller-owned buffers between one producer and its consumers: an
// empty list (buffers ready to be written) and a filled list (buffers
// ready to be read). Only pointers move; the queue never touches a buffer.
#pragma once

#include "ZYNThreads.h"

#include <cstddef>
#include <cstdint>
#include <deque>

class buffer_queue {
public:
  // Special results of GetTargetReadBuffer, compared as pointer values.
  static void* Overflowed() { return reinterpret_cast<void*>(static_cast<intptr_t>(-1)); }
  static void* NotStarted() { return reinterpret_cast<void*>(static_cast<intptr_t>(-2)); }

  buffer_queue();
  ~buffer_queue();
  buffer_queue(const buffer_queue&) = delete;
  buffer_queue& operator=(const buffer_queue&) = delete;

  void Reset();
  void RegisterTargetWriteBuffer(void* buffer);
  void* GetTargetWriteBuffer();
  int RegisterTargetReadBuffer(void* buffer);
  // timeout in ms: negative answers at once, 0 waits without limit.
  void* GetTargetReadBuffer(int timeout);
  void SetStarted();
  int SignalStopped();
  // Ends the stream without dropping its records: the filled buffers are
  // still handed out, oldest first, then -2. Until Reset or SetStarted.
  int SignalEnded();
  int SignalOverflow();
  int IsTargetReadBufferEmpty();
  int IsTargetWriteBufferEmpty();
  size_t SizeFilledTargetBuffers();
  size_t SizeEmptyTargetBuffers();

private:
  void* TakeFilled(); // under the filled-list lock, the list not empty

  std::deque<void*> m_empty;
  std::deque<void*> m_filled;
  mutex_nonstandard m_empty_lock;
  mutex_nonstandard m_filled_lock; // also guards both flags
  eventflag m_event;
  uint32_t m_overflow = 0;
  uint32_t m_started = 0;
  uint32_t m_ended = 0;
};
