/*
 * Stores log events in memory, in one queue for each source and in a combined queue under kAll.
 * FillQue writes both copies, and the readers copy records out, so a caller never holds a
 * reference into a queue. m_lock guards the queues and the list of new sources, since events and
 * reads may come from different threads.
 */
#include "SLog.h"

#include "LogRegistry.h"

#include <algorithm>

namespace {

const QString kAll = QStringLiteral("All");

void Append(std::deque<LogInfo>& queue, LogInfo record) {
  // The test runs before the push, so a full queue settles at kMaxRecords + 1 entries. Numbering
  // continues from the last record, so line numbers keep rising after old records are dropped.
  if (queue.size() > SLog::kMaxRecords)
    queue.pop_front();
  record.line = queue.empty() ? 1 : queue.back().line + 1;
  queue.push_back(std::move(record));
}

} // namespace

SLog::SLog() : SBag<ISBag, IBag>(QStringLiteral("Log")) { SetFlag(0x01 | 0x08 | 0x10, true); }

SLog::~SLog() {
  // Waits for events being delivered from other threads; none arrive after.
  PelloryDetail::UnregisterLog(this);
}

void SLog::LogEvent(LogType type, const QString& source, const QString& title, const QString& message) {
  FillQue(type, source, title, message);
}

void SLog::FillQue(LogType type, const QString& source, const QString& title, const QString& message) {
  // The time is read before the lock is taken, so under contention line order and time order can
  // differ slightly.
  const time_t now = std::time(nullptr);
  std::lock_guard<std::mutex> hold(m_lock);
  auto own = m_queues.find(source);
  if (own == m_queues.end()) {
    m_newSources.push_back(source);
    own = m_queues.emplace(source, std::deque<LogInfo>()).first;
  }
  Append(own->second, LogInfo{type, now, title, message, QString(), 0});
  Append(m_queues[kAll], LogInfo{type, now, title, message, source, 0});
}

void SLog::GetLogInfo(QString source, uint64_t& newestLine, uint64_t& count, std::vector<QString>& newSources) {
  std::lock_guard<std::mutex> hold(m_lock);
  // New sources are handed out once, to the first caller that asks; without any, the caller's
  // vector keeps its contents.
  if (!m_newSources.empty()) {
    newSources = m_newSources;
    m_newSources.clear();
  }
  const auto it = m_queues.find(source);
  if (it != m_queues.end() && !it->second.empty()) {
    newestLine = it->second.back().line;
    count = it->second.size();
  }
}

void SLog::GetLogs(QString source, const uint64_t& count, std::deque<LogInfo>& records) {
  if (count == 0)
    return;
  std::lock_guard<std::mutex> hold(m_lock);
  const auto it = m_queues.find(source);
  if (it == m_queues.end())
    return;
  const std::deque<LogInfo>& queue = it->second;
  const uint64_t n = std::min<uint64_t>(count, queue.size());
  records.assign(queue.end() - static_cast<std::ptrdiff_t>(n), queue.end());
}

void SLog::GetLogs(QString source, const uint64_t& first, const uint64_t& count, std::deque<LogInfo>& records) {
  if (count == 0)
    return;
  std::lock_guard<std::mutex> hold(m_lock);
  const auto it = m_queues.find(source);
  if (it == m_queues.end())
    return;
  const std::deque<LogInfo>& queue = it->second;
  const uint64_t size = queue.size();
  // Only the newest kWindow records can be reached, and first counts from the oldest of them. If
  // kWindow were 4, a queue of 10 gives base 6; first 1 and count 5 then give n = 3, the records
  // at 7 to 9. Clamping start to window keeps window - start from wrapping.
  const uint64_t window = size <= kWindow - 1 ? size : kWindow;
  const uint64_t start = std::min(first, window);
  const uint64_t n = std::min(count, window - start);
  const uint64_t base = size - window;
  records.assign(queue.begin() + static_cast<std::ptrdiff_t>(base + start),
                 queue.begin() + static_cast<std::ptrdiff_t>(base + start + n));
}
