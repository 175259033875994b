#include "QlevSimulation.h"

#include "ZYNClock.h"

#include <algorithm>
#include <csignal>

namespace qlevtest {

namespace {
constexpr int kTrigCode = 2; // TRIG's channel-trigger code
constexpr uint32_t kPretriggerBase = 0x3C000;
}

zyntest::Gen4BoardProfile Zyn43QlevBoard() {
  zyntest::Gen4BoardProfile p = zyntest::profiles::Zyn43Board();
  // The data-acquisition firmware: no averaging IP, records pass as made.
  p.ips.erase(std::remove_if(p.ips.begin(), p.ips.end(), [](const zyntest::Gen4IpRow& r) { return r.module_id == 42; }),
              p.ips.end());
  p.ips.push_back({39, 1 << 16, 0xA0000, 1, 0, 16});
  p.ips.push_back({40, 1 << 16, 0xA4000, 1, 0, 64});
  p.ips.push_back({41, 1 << 16, 0xA8000, 1, 0, 16});
  return p;
}

void TriggeringClock::OnTheMaker() {
  if (std::this_thread::get_id() == m_maker && on_wait)
    on_wait();
}

int TriggeringClock::CondWaitUntil(pthread_cond_t* cond, pthread_mutex_t* mutex, uint64_t deadline_ns) {
  OnTheMaker();
  return SimClock::CondWaitUntil(cond, mutex, deadline_ns);
}

int TriggeringClock::SemTimedWait(sem_t* sem, unsigned int ms) {
  OnTheMaker();
  return SimClock::SemTimedWait(sem, ms);
}

QlevSimulation::QlevSimulation() {
  m_clock.on_wait = [this] { OnWait(); };
  zyn::SetClock(&m_clock);
}

QlevSimulation::~QlevSimulation() {
  m_boards.clear();
  zyn::SetClock(nullptr);
}

void QlevSimulation::AddZyn43(const PulseRecords& records) {
  auto shared = std::make_shared<PulseRecords>(records);
  m_records.push_back(shared);
  zyntest::Gen4BoardProfile profile = Zyn43QlevBoard();
  profile.board.address += uint32_t(m_boards.size());
  profile.serial_number = "SPD-4300" + std::to_string(m_boards.size());
  m_boards.emplace_back(new zyntest::Gen4Board(m_driver.get(), profile));
  zyntest::Gen4Board& board = *m_boards.back();
  // The tool asks for a pretrigger of 1280 samples.
  for (int c = 0; c < profile.channels; ++c)
    board.board().Poke(zyntest::Gen4FirmwareBuilder::At(kPretriggerBase, c + 1, 8), 4096);
  // 16 record, metadata and marker buffers on each of two channels.
  board.m_node->max_buffers = 256;
  board.sample = [shared](int channel, uint64_t record, uint64_t i) {
    return channel == 1 ? shared->Low(record, i) : shared->High(record, i);
  };
  board.RunTriggeredRecords();
}

void QlevSimulation::AddOtherModel() {
  zyntest::Gen4BoardProfile profile = zyntest::profiles::Zyn47Board();
  profile.board.address += uint32_t(m_boards.size());
  m_boards.emplace_back(new zyntest::Gen4Board(m_driver.get(), profile));
}

unsigned QlevSimulation::ReturnedOfEach() const {
  // One record a buffer: each unlock is a record the tool has taken and returned.
  const zyntest::Gen4Firmware& firmware = *m_boards.front()->firmware;
  return unsigned(std::min(firmware.Unlocks(0), firmware.Unlocks(1)));
}

void QlevSimulation::OnWait() {
  if (m_boards.empty())
    return;
  if (m_timeout_until != 0) {
    // The steps of a record wait that nothing answers fire nothing; the
    // tool's first wait after it ends the time-out.
    const uint64_t now = m_clock.NowNs();
    if (now < m_timeout_until)
      return;
    timed_out_ns.push_back(now - m_timeout_from);
    m_timeout_until = 0;
  }
  if (m_fired > 0) {
    ++m_waits;
    if (sigint_at_wait != 0 && !m_interrupted && m_waits >= sigint_at_wait && ReturnedOfEach() >= kReturnedBeforeSigint) {
      m_interrupted = true;
      std::raise(SIGINT);
    }
    if (timeouts > 0) {
      // A record of the last trigger still on its way would end the timed-out
      // wait as a record: take it first, and fire nothing meanwhile.
      if (ReturnedOfEach() < m_fired)
        return;
      --timeouts;
      m_timeout_from = m_clock.NowNs();
      m_timeout_until = m_timeout_from + kToolWaitNs;
      return;
    }
  }
  const bool paced = sigint_at_wait != 0 && !m_interrupted;
  if (m_fired < triggers && (!paced || m_fired < ReturnedOfEach() + kAheadOfReturns)) {
    zyntest::Gen4Board& board = *m_boards.front();
    const unsigned before = board.Triggers();
    board.FireEvent(kTrigCode);
    if (board.Triggers() != before && m_fired++ == 0 && on_armed) // armed
      on_armed();
  }
}

} // namespace qlevtest
