#include "SimClock.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>

namespace zyntest {

namespace {
// A waiter on a condition, semaphore or lock also looks again after this
// much real time: a wake nobody told the clock of (a signal from code that
// does not know it) then costs a pause, never a hang. It decides no time.
constexpr std::chrono::milliseconds kUntoldWakeSlice{5};

std::atomic<uint64_t> g_generations{0};
} // namespace

struct SimClock::Record {
  uint64_t generation = 0;
  std::thread::id id = std::this_thread::get_id(); // made on its own thread
  bool known = false;
  bool counted = false; // counted in m_running
  bool waiting = false; // in m_waiting
  bool polling = false;     // in Poll
  uint64_t looked_at = 0;   // the epoch its poll last looked at
  const void* what = nullptr;
  uint64_t deadline = UINT64_MAX;
  Wake woke = Wake::Slice;
  std::condition_variable cv;
};

namespace {
thread_local std::shared_ptr<SimClock::Record> t_record;
} // namespace

SimClock::SimClock() : m_generation(++g_generations) {
  std::lock_guard<std::mutex> lock(m_lock);
  auto r = std::make_shared<Record>();
  r->generation = m_generation;
  r->known = r->counted = true;
  ++m_running;
  t_record = std::move(r);
  m_known.push_back(std::this_thread::get_id());
}

namespace {
void Forget(std::vector<std::thread::id>& ids, std::thread::id id) {
  const auto at = std::find(ids.begin(), ids.end(), id);
  if (at != ids.end())
    ids.erase(at);
}
} // namespace

SimClock::~SimClock() {
  // A thread still in a wait (one a close gave up on) ends it as due.
  std::lock_guard<std::mutex> lock(m_lock);
  m_hold.reset();
  ++m_hold_number;
  for (Record* r : std::vector<Record*>(m_waiting)) {
    r->woke = Wake::Due;
    r->waiting = false;
    r->cv.notify_all();
  }
  m_waiting.clear();
  // The threads' own records stay: one of another generation is never
  // taken for this clock's, and a clock that lives until the process ends
  // goes after the threads' records did.
}

SimClock* SimClock::Current() { return dynamic_cast<SimClock*>(&zyn::clock()); }

SimClock::Record* SimClock::Self() {
  return t_record && t_record->generation == m_generation ? t_record.get() : nullptr;
}

std::shared_ptr<SimClock::Record> SimClock::Transient() {
  if (Self())
    return t_record;
  auto r = std::make_shared<Record>();
  r->generation = m_generation;
  t_record = r;
  return r;
}

bool SimClock::InAWait(std::thread::id id) const {
  std::lock_guard<std::mutex> lock(m_lock);
  return std::any_of(m_waiting.begin(), m_waiting.end(), [id](const Record* r) { return r->id == id; });
}

uint64_t SimClock::NowNs() {
  m_reads.fetch_add(1, std::memory_order_relaxed);
  return m_now.load();
}

uint64_t SimClock::WaitedNs() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_waited;
}

uint64_t SimClock::WaitCalls() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_wait_calls;
}

void SimClock::MarkRunning(Record& r) {
  if (!r.polling)
    ++m_epoch;
  if (r.waiting) {
    m_waiting.erase(std::find(m_waiting.begin(), m_waiting.end(), &r));
    r.waiting = false;
  }
  if (!r.counted) {
    r.counted = true;
    ++m_running;
  }
}

void SimClock::WakeDue() {
  for (Record* r : std::vector<Record*>(m_waiting))
    if (r->deadline <= m_now) {
      r->woke = Wake::Due;
      MarkRunning(*r);
      r->cv.notify_all();
    }
}

void SimClock::MaybeAdvance() {
  if (m_running != 0)
    return;
  // A poll that has not looked since the last step looks first.
  bool looking = false;
  for (Record* r : std::vector<Record*>(m_waiting))
    if (r->polling && r->looked_at != m_epoch) {
      r->woke = Wake::Told;
      MarkRunning(*r);
      r->cv.notify_all();
      looking = true;
    }
  if (looking)
    return;
  // A poll's bound is not a deadline that moves time: a test thread the
  // clock does not know may still be on its way to the state polled for.
  uint64_t earliest = UINT64_MAX;
  for (const Record* r : m_waiting)
    if (!r->polling)
      earliest = std::min(earliest, r->deadline);
  if (earliest == UINT64_MAX)
    return;
  m_now = std::max(m_now.load(), earliest);
  WakeDue();
}

SimClock::Wake SimClock::WaitLocked(std::unique_lock<std::mutex>& lock, Record& r, const void* what,
                                    uint64_t deadline_ns, bool slices) {
  r.what = what;
  r.deadline = deadline_ns;
  r.woke = Wake::Slice;
  r.waiting = true;
  m_waiting.push_back(&r);
  if (!r.polling)
    ++m_epoch;
  if (r.counted) {
    r.counted = false;
    --m_running;
  }
  if (deadline_ns <= m_now)
    WakeDue();
  else
    MaybeAdvance();
  while (r.waiting) {
    if (!slices) {
      r.cv.wait(lock);
      continue;
    }
    if (r.cv.wait_for(lock, kUntoldWakeSlice) == std::cv_status::timeout && r.waiting) {
      r.woke = Wake::Slice;
      MarkRunning(r);
    }
  }
  return r.woke;
}

void SimClock::Resume(Record& r) {
  // A thread the clock does not know holds time only until it is back.
  if (!r.known && r.counted) {
    r.counted = false;
    --m_running;
    MaybeAdvance();
  }
}

void SimClock::SleepNs(uint64_t ns) {
  std::shared_ptr<const Hold> hold;
  const uint64_t held = HoldTaking(true, hold);
  std::unique_lock<std::mutex> lock(m_lock);
  if (held != 0 && held == m_hold_number) {
    ++m_wait_calls;
    WaitHeld(lock, held);
    return;
  }
  ++m_wait_calls;
  m_waited += ns;
  if (ns == 0)
    return;
  auto r = Transient();
  WaitLocked(lock, *r, nullptr, m_now + ns, false);
  Resume(*r);
}

int SimClock::SemTimedWait(sem_t* sem, unsigned int ms) {
  std::unique_lock<std::mutex> lock(m_lock);
  ++m_wait_calls;
  const uint64_t start = m_now, deadline = m_now + uint64_t(ms) * 1000000ull;
  auto r = Transient();
  for (;;) {
    // Looked at under the clock's lock: a post after it is told.
    if (sem_trywait(sem) == 0)
      break;
    if (errno != EAGAIN && errno != EINTR)
      return errno;
    if (m_now >= deadline) {
      m_waited += m_now - start;
      return ETIMEDOUT;
    }
    WaitLocked(lock, *r, sem, deadline, true);
    Resume(*r);
  }
  m_waited += m_now - start;
  return 0;
}

int SimClock::CondWaitUntil(pthread_cond_t* cond, pthread_mutex_t* mutex, uint64_t deadline_ns) {
  std::shared_ptr<const Hold> hold;
  const uint64_t held = HoldTaking(false, hold);
  std::unique_lock<std::mutex> lock(m_lock);
  if (held != 0 && held == m_hold_number) {
    ++m_wait_calls;
    if (!hold->keeps_mutex)
      pthread_mutex_unlock(mutex);
    WaitHeld(lock, held);
    lock.unlock();
    if (!hold->keeps_mutex)
      pthread_mutex_lock(mutex);
    return hold->answer;
  }
  ++m_wait_calls;
  if (m_now >= deadline_ns)
    return ETIMEDOUT;
  const uint64_t start = m_now;
  auto r = Transient();
  // Registered while the caller still holds its mutex: whoever signals
  // takes that mutex first, so its Woke finds this waiter.
  r->what = cond;
  pthread_mutex_unlock(mutex);
  const Wake woke = WaitLocked(lock, *r, cond, deadline_ns, true);
  Resume(*r);
  m_waited += m_now - start;
  lock.unlock();
  pthread_mutex_lock(mutex);
  return woke == Wake::Due ? ETIMEDOUT : 0;
}

int SimClock::CondWait(pthread_cond_t* cond, pthread_mutex_t* mutex) {
  CondWaitUntil(cond, mutex, UINT64_MAX);
  return 0;
}

void SimClock::TakeWhenReleased(const void* what, bool (*try_take)(void*), void* arg) {
  std::unique_lock<std::mutex> lock(m_lock);
  auto r = Transient();
  while (!try_take(arg)) {
    WaitLocked(lock, *r, what, UINT64_MAX, true);
    Resume(*r);
  }
}

void SimClock::Woke(const void* what) {
  std::lock_guard<std::mutex> lock(m_lock);
  for (Record* r : std::vector<Record*>(m_waiting))
    if (r->what == what) {
      r->woke = Wake::Told;
      MarkRunning(*r);
      r->cv.notify_all();
    }
}

bool SimClock::WaitFor(const void* what, const std::function<bool()>& ready, uint64_t deadline_ns) {
  // The simulation's own wait: not counted among the library's.
  std::unique_lock<std::mutex> lock(m_lock);
  auto r = Transient();
  bool is_ready = ready();
  while (!is_ready && m_now < deadline_ns) {
    WaitLocked(lock, *r, what, deadline_ns, true);
    Resume(*r);
    is_ready = ready();
  }
  return is_ready;
}

bool SimClock::Poll(const std::function<bool()>& holds, uint64_t bound_ns) {
  std::unique_lock<std::mutex> lock(m_lock);
  const uint64_t deadline = bound_ns > UINT64_MAX - m_now ? UINT64_MAX : m_now + bound_ns;
  auto r = Transient();
  // Counted while it looks, known or not: what it looks at may not change
  // under a time that moved on meanwhile.
  if (!r->counted) {
    r->counted = true;
    ++m_running;
  }
  bool held = false;
  for (;;) {
    const uint64_t epoch = m_epoch;
    lock.unlock();
    held = holds();
    lock.lock();
    if (held || m_now >= deadline)
      break;
    r->polling = true;
    r->looked_at = epoch;
    WaitLocked(lock, *r, &r->polling, deadline, true);
    r->polling = false;
  }
  if (!r->known) {
    r->counted = false;
    --m_running;
    MaybeAdvance();
  }
  return held;
}

void SimClock::Advance(uint64_t ns) {
  std::lock_guard<std::mutex> lock(m_lock);
  ++m_epoch;
  m_now += ns;
  WakeDue();
}

void SimClock::ThreadStarting() {
  std::lock_guard<std::mutex> lock(m_lock);
  ++m_epoch;
  ++m_starting;
  ++m_running;
}

void SimClock::ThreadStartFailed() {
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_starting == 0)
    return;
  --m_starting;
  --m_running;
  MaybeAdvance();
}

void SimClock::ThreadBegins() {
  std::lock_guard<std::mutex> lock(m_lock);
  // Started under another clock: not one of ours.
  if (m_starting == 0)
    return;
  --m_starting;
  auto r = std::make_shared<Record>();
  r->generation = m_generation;
  r->known = r->counted = true; // the start's count passes to it
  t_record = std::move(r);
  m_known.push_back(std::this_thread::get_id());
}

void SimClock::ThreadEnds() {
  std::lock_guard<std::mutex> lock(m_lock);
  Record* r = Self();
  if (!r)
    return;
  if (r->counted) {
    r->counted = false;
    --m_running;
  }
  r->known = false;
  t_record.reset();
  Forget(m_known, std::this_thread::get_id());
  ++m_epoch;
  MaybeAdvance();
}

std::vector<std::thread::id> SimClock::Threads() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_known;
}

std::thread::id SimClock::NewThread(const std::vector<std::thread::id>& before) const {
  std::thread::id found;
  for (std::thread::id id : Threads()) {
    if (std::find(before.begin(), before.end(), id) != before.end())
      continue;
    if (found != std::thread::id())
      return std::thread::id();
    found = id;
  }
  return found;
}

bool SimClock::Knows(std::thread::id id) const {
  std::lock_guard<std::mutex> lock(m_lock);
  return std::find(m_known.begin(), m_known.end(), id) != m_known.end();
}

// ---- held threads --------------------------------------------------------------

void SimClock::HoldThreads(Hold hold) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_hold = std::make_shared<const Hold>(std::move(hold));
  ++m_hold_number;
  m_holder = std::this_thread::get_id();
}

void SimClock::Release() {
  std::lock_guard<std::mutex> lock(m_lock);
  m_hold.reset();
  ++m_hold_number;
  for (Record* r : std::vector<Record*>(m_waiting))
    if (r->what == &m_hold) {
      r->woke = Wake::Told;
      MarkRunning(*r);
      r->cv.notify_all();
    }
}

std::vector<std::thread::id> SimClock::Held() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_held;
}

uint64_t SimClock::HoldTaking(bool sleep, std::shared_ptr<const Hold>& hold) {
  uint64_t number = 0;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_hold || !(sleep ? m_hold->sleeps : m_hold->conditions))
      return 0;
    hold = m_hold;
    number = m_hold_number;
    if (!hold->takes && std::this_thread::get_id() == m_holder)
      return 0;
  }
  // Asked unlocked: it may count, or look at what the test shares.
  return !hold->takes || hold->takes() ? number : 0;
}

void SimClock::WaitHeld(std::unique_lock<std::mutex>& lock, uint64_t hold) {
  auto r = Transient();
  m_held.push_back(std::this_thread::get_id());
  while (m_hold_number == hold) {
    WaitLocked(lock, *r, &m_hold, UINT64_MAX, false);
    Resume(*r);
  }
  Forget(m_held, std::this_thread::get_id());
}

// ---- time held by the simulation -------------------------------------------

void SimClock::HoldTime() {
  std::lock_guard<std::mutex> lock(m_lock);
  ++m_epoch;
  ++m_running;
}

void SimClock::ReleaseTime() {
  std::lock_guard<std::mutex> lock(m_lock);
  ++m_epoch;
  --m_running;
  MaybeAdvance();
}

// ---- the tests' own threads ----------------------------------------------------

struct SimClock::Thread::End {
  End() {
    pthread_mutex_init(&mutex, nullptr);
    zyn::MakeCondition(&cond);
  }
  ~End() {
    pthread_cond_destroy(&cond);
    pthread_mutex_destroy(&mutex);
  }
  pthread_mutex_t mutex;
  pthread_cond_t cond;
  bool ended = false;
};

SimClock::Thread::Thread(SimClock& clock, std::function<void()> body)
    : m_clock(&clock), m_end(std::make_shared<End>()) {
  clock.ThreadStarting();
  m_thread = std::thread([c = m_clock, end = m_end, body = std::move(body)] {
    c->ThreadBegins();
    body();
    pthread_mutex_lock(&end->mutex);
    end->ended = true;
    c->Woke(&end->cond);
    c->ThreadEnds();
    pthread_cond_broadcast(&end->cond);
    pthread_mutex_unlock(&end->mutex);
  });
}

SimClock::Thread::~Thread() {
  if (m_thread.joinable())
    join();
}

void SimClock::Thread::join() {
  pthread_mutex_lock(&m_end->mutex);
  while (!m_end->ended)
    m_clock->CondWait(&m_end->cond, &m_end->mutex);
  pthread_mutex_unlock(&m_end->mutex);
  m_thread.join();
}

SimClock::Known::Known(SimClock& clock) : m_clock(clock) {
  std::lock_guard<std::mutex> lock(clock.m_lock);
  Record* r = clock.Self();
  m_marked = !(r && r->known);
  if (!m_marked)
    return;
  auto rec = clock.Transient();
  rec->known = rec->counted = true;
  ++clock.m_running;
  clock.m_known.push_back(std::this_thread::get_id());
}

SimClock::Known::~Known() {
  if (!m_marked)
    return;
  std::lock_guard<std::mutex> lock(m_clock.m_lock);
  Record* r = m_clock.Self();
  if (!r)
    return;
  if (r->counted) {
    r->counted = false;
    --m_clock.m_running;
  }
  r->known = false;
  Forget(m_clock.m_known, std::this_thread::get_id());
  m_clock.MaybeAdvance();
}

} // namespace zyntest
