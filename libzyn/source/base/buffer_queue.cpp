/*
 * Keeps two first-in first-out pointer lists, each under its own lock, and one auto-reset event
 * that wakes readers of the filled list. A new filled buffer, a stop, an end or an overflow is
 * recorded under the filled lock first and signalled afterwards, so a woken reader finds the
 * change once it takes that lock. Readers get buffers only after SetStarted, or while draining
 * after SignalEnded.
 */
#include "base/buffer_queue.h"

buffer_queue::buffer_queue() { m_event.createAutoReset(); }

buffer_queue::~buffer_queue() { m_event.close(); }

void buffer_queue::Reset() {
  // The one place that holds both locks, empty before filled. A new method that needs both must
  // take them in this order, or it can deadlock with this one.
  m_empty_lock.lock();
  m_filled_lock.lock();
  m_overflow = 0;
  m_started = 0;
  m_ended = 0;
  m_empty.clear();
  m_filled.clear();
  m_event.resetEvent();
  m_empty_lock.unlock();
  m_filled_lock.unlock();
}

void buffer_queue::RegisterTargetWriteBuffer(void* buffer) {
  if (buffer == nullptr)
    return;
  m_empty_lock.lock();
  m_empty.push_back(buffer);
  m_empty_lock.unlock();
}

void* buffer_queue::GetTargetWriteBuffer() {
  m_empty_lock.lock();
  void* buffer = nullptr;
  if (!m_empty.empty()) {
    buffer = m_empty.front();
    m_empty.pop_front();
  }
  m_empty_lock.unlock();
  return buffer;
}

int buffer_queue::RegisterTargetReadBuffer(void* buffer) {
  if (buffer == nullptr)
    return 0;
  m_filled_lock.lock();
  m_filled.push_back(buffer);
  m_filled_lock.unlock();
  m_event.setEvent();
  return 1;
}

void* buffer_queue::GetTargetReadBuffer(int timeout) {
  m_filled_lock.lock();
  // Overflow outranks the other states: filled buffers are withheld and calls answer -1 until
  // Reset, since SetStarted leaves this flag set.
  if (m_overflow) {
    m_filled_lock.unlock();
    return Overflowed();
  }
  if (m_ended) {
    void* answer = m_filled.empty() ? NotStarted() : TakeFilled();
    m_filled_lock.unlock();
    return answer;
  }
  if (!m_started) {
    m_filled_lock.unlock();
    return NotStarted();
  }
  if (m_filled.empty()) {
    if (timeout < 0) {
      m_filled_lock.unlock();
      return nullptr;
    }
    // Reset under the lock: a buffer registered from here on sets the
    // event after its append, so the wait below cannot miss it.
    m_event.resetEvent();
    m_filled_lock.unlock();
    // The result of the wait is ignored; the state read again under the lock decides. Another
    // consumer may have taken the buffer meanwhile, so null can come back even when timeout is 0.
    m_event.wait(static_cast<unsigned int>(timeout));
    // The event wakes one waiter. A stop or an overflow concerns them all,
    // and buffers left over are for the next: pass the wake-up on.
    m_filled_lock.lock();
    void* answer;
    if (m_overflow)
      answer = Overflowed();
    else if (m_ended)
      answer = m_filled.empty() ? NotStarted() : TakeFilled();
    else if (m_filled.empty() || !m_started)
      answer = nullptr;
    else
      answer = TakeFilled();
    const bool pass_on = m_overflow || m_ended || !m_started || !m_filled.empty();
    m_filled_lock.unlock();
    if (pass_on)
      m_event.setEvent();
    return answer;
  }
  void* buffer = TakeFilled();
  m_filled_lock.unlock();
  return buffer;
}

void* buffer_queue::TakeFilled() {
  void* buffer = m_filled.front();
  m_filled.pop_front();
  return buffer;
}

void buffer_queue::SetStarted() {
  m_filled_lock.lock();
  m_started = 1;
  m_ended = 0;
  m_filled_lock.unlock();
}

int buffer_queue::SignalStopped() {
  m_filled_lock.lock();
  // Filled buffers stay queued but are withheld: later calls answer -2, and a reader already
  // waiting gets null. A following SetStarted makes them available again.
  m_started = 0;
  m_filled_lock.unlock();
  m_event.setEvent();
  return 1;
}

int buffer_queue::SignalEnded() {
  m_filled_lock.lock();
  m_started = 0;
  m_ended = 1;
  m_filled_lock.unlock();
  m_event.setEvent();
  return 1;
}

int buffer_queue::SignalOverflow() {
  m_filled_lock.lock();
  m_overflow = 1;
  m_filled_lock.unlock();
  m_event.setEvent();
  return 1;
}

int buffer_queue::IsTargetReadBufferEmpty() {
  m_filled_lock.lock();
  const int empty = m_filled.empty() ? 1 : 0;
  m_filled_lock.unlock();
  return empty;
}

int buffer_queue::IsTargetWriteBufferEmpty() {
  m_empty_lock.lock();
  const int empty = m_empty.empty() ? 1 : 0;
  m_empty_lock.unlock();
  return empty;
}

size_t buffer_queue::SizeFilledTargetBuffers() {
  m_filled_lock.lock();
  const size_t n = m_filled.size();
  m_filled_lock.unlock();
  return n;
}

size_t buffer_queue::SizeEmptyTargetBuffers() {
  m_empty_lock.lock();
  const size_t n = m_empty.size();
  m_empty_lock.unlock();
  return n;
}
