// The event log: per-source queues and "All", line numbers, the cap, the
// readers' windows, and writers on several threads.
#include <Pellory.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

QString S(const char* text) { return QString::fromLatin1(text); }

// Writes n records for one source, with the running number from 0 as their title, so the last line
// number equals n when the queue was empty before.
void Fill(SLog& log, const char* source, int n) {
  for (int i = 0; i < n; ++i)
    log.FillQue(LOG_INFORMATION, S(source), QString::number(i), QString());
}

// The zeros matter: GetLogInfo leaves line and count as passed when the source has no queue.
struct Info {
  uint64_t line = 0;
  uint64_t count = 0;
  std::vector<QString> sources;
};

// Asking is not free of effects: the call also collects the list of new sources, which the log
// hands out once, so a later call no longer sees them.
Info InfoOf(SLog& log, const char* source) {
  Info info;
  log.GetLogInfo(S(source), info.line, info.count, info.sources);
  return info;
}

TEST(EventLog, BagOfItsOwn) {
  SLog log;
  EXPECT_EQ(log.Name(), S("Log"));
  EXPECT_EQ(log.Flag(), 0x19);
}

TEST(EventLog, QueuesAndLines) {
  SLog log;
  // One event makes two records, one in the queue of its source and one in "All". Only the copy in
  // "All" names the source; both carry the same time.
  log.LogEvent(LOG_ERROR, S("S"), S("t1"), S("m1"));
  std::deque<LogInfo> own, all;
  log.GetLogs(S("S"), 1, own);
  log.GetLogs(S("All"), 1, all);
  ASSERT_EQ(own.size(), 1u);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(own[0].line, 1u);
  EXPECT_EQ(all[0].line, 1u);
  EXPECT_EQ(own[0].source, QString());
  EXPECT_EQ(all[0].source, S("S"));
  EXPECT_EQ(own[0].time, all[0].time);
  EXPECT_EQ(own[0].type, LOG_ERROR);

  log.LogEvent(LOG_INFORMATION, S("T"), S("t2"), S("m2"));
  log.GetLogs(S("T"), 1, own);
  log.GetLogs(S("All"), 1, all);
  EXPECT_EQ(own[0].line, 1u);
  EXPECT_EQ(all[0].line, 2u);

  // New sources are handed out once.
  Info first = InfoOf(log, "S");
  EXPECT_EQ(first.sources, (std::vector<QString>{S("S"), S("T")}));
  Info second;
  second.sources = {S("kept")};
  log.GetLogInfo(S("S"), second.line, second.count, second.sources);
  EXPECT_EQ(second.sources, std::vector<QString>{S("kept")});
  EXPECT_EQ(second.count, 1u);

  // "All" as a source: two records in "All"; its queue existed, so it is
  // no new source.
  log.LogEvent(LOG_INFORMATION, S("All"), S("t3"), S("m3"));
  // S and T gave one record each and the event from "All" gave two, which makes 4.
  EXPECT_EQ(InfoOf(log, "All").count, 4u);
  log.LogEvent(LOG_INFORMATION, S("U"), QString(), QString());
  Info third = InfoOf(log, "nothing");
  EXPECT_EQ(third.sources, std::vector<QString>{S("U")});
  EXPECT_EQ(third.count, 0u); // no such queue: left as passed
}

TEST(EventLog, AllAsTheFirstSourceIsNew) {
  SLog log;
  log.LogEvent(LOG_INFORMATION, S("All"), QString(), QString());
  Info info = InfoOf(log, "All");
  // Here no earlier event has created the "All" queue, so it is reported as a new source, unlike
  // in the test above.
  EXPECT_EQ(info.sources, std::vector<QString>{S("All")});
  EXPECT_EQ(info.count, 2u);
}

TEST(EventLog, CapDropsTheOldest) {
  SLog log;
  Fill(log, "S", 100001);
  Info info = InfoOf(log, "S");
  EXPECT_EQ(info.count, 100001u);
  EXPECT_EQ(info.line, 100001u);
  // One record beyond the cap pushes out the oldest: the count stays at 100001 while the line
  // number goes on to 100002.
  Fill(log, "S", 1);
  info = InfoOf(log, "S");
  EXPECT_EQ(info.count, 100001u);
  EXPECT_EQ(info.line, 100002u);
  std::deque<LogInfo> oldest;
  log.GetLogs(S("S"), 0, 1, oldest); // window of the newest 10000
  EXPECT_EQ(oldest.at(0).line, 100002u - 9999u);
}

TEST(EventLog, Readers) {
  SLog log;
  // One queue is longer than the window of 10000 and the other just shorter, so both ways of
  // placing the window's start are covered.
  Fill(log, "S", 15000);
  Fill(log, "Small", 9999);
  // The old record shows whether a call replaced the list or left it alone.
  std::deque<LogInfo> records = {LogInfo{LOG_DEBUG, 0, S("old"), QString(), QString(), 0}};
  log.GetLogs(S("S"), 0, records);
  EXPECT_EQ(records.size(), 1u); // count 0: untouched
  log.GetLogs(S("S"), 3, records);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].line, 14998u);
  EXPECT_EQ(records[2].line, 15000u);

  const struct {
    const char* source;
    uint64_t first, count;
    size_t size;
    uint64_t firstLine;
  } windows[] = {
      {"S", 0, 10, 10, 5001}, {"Small", 0, 10, 10, 1},      {"S", 9995, 10, 5, 14996},
      {"S", 20000, 10, 0, 0}, {"Small", 9990, 50, 9, 9991},
  };
  for (const auto& w : windows) {
    log.GetLogs(S(w.source), w.first, w.count, records);
    ASSERT_EQ(records.size(), w.size) << w.source << " " << w.first;
    if (w.size > 0) {
      EXPECT_EQ(records[0].line, w.firstLine);
    }
  }
  // Counts beyond the queue are clamped; unknown sources leave the records.
  log.GetLogs(S("Small"), 1000000, records);
  EXPECT_EQ(records.size(), 9999u);
  log.GetLogs(S("none"), 5, records);
  EXPECT_EQ(records.size(), 9999u);
}

// Objects of a tree log from several threads at once while a reader polls.
TEST(EventLog, WritersOnSeveralThreads) {
  SBag<ISBag, IBag> root{S("R")};
  SLog log;
  // The log must be in the tree: the writers call LogEvent on their own bags, and the events
  // arrive here.
  root.InsertObject(&log, -1);
  constexpr int kThreads = 4;
  constexpr int kEvents = 2000;
  std::vector<std::unique_ptr<SBag<ISBag, IBag>>> bags;
  for (int t = 0; t < kThreads; ++t) {
    // Each bag needs its own name, since a second member with the same name would be refused.
    bags.push_back(std::make_unique<SBag<ISBag, IBag>>(QString::number(t)));
    root.InsertObject(bags.back().get(), -1);
  }
  std::atomic<bool> done{false};
  // The reader's results are not checked; it is there to read while the queues grow.
  std::thread reader([&] {
    while (!done.load()) {
      Info info = InfoOf(log, "All");
      std::deque<LogInfo> records;
      log.GetLogs(S("All"), 0, 20, records);
      (void)info;
    }
  });
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    // The number t is captured by value because the loop changes it while the threads are running.
    writers.emplace_back([&, t] {
      for (int i = 0; i < kEvents; ++i)
        bags[static_cast<size_t>(t)]->LogEvent(LOG_INFORMATION, QString::number(t), S("title"), QString::number(i));
    });
  }
  for (std::thread& w : writers)
    w.join();
  // Set only after all writers have ended, so that the reader polls for the whole time they write.
  done = true;
  reader.join();
  // 4 threads with 2000 events make 8000 records, well under the cap, so a missing one would be a
  // lost write.
  EXPECT_EQ(InfoOf(log, "All").count, static_cast<uint64_t>(kThreads * kEvents));
  for (int t = 0; t < kThreads; ++t) {
    Info info;
    log.GetLogInfo(QString::number(t), info.line, info.count, info.sources);
    EXPECT_EQ(info.line, static_cast<uint64_t>(kEvents));
  }
  // The bags and the log leave the tree before any of them is destroyed.
  for (auto& bag : bags)
    root.RemoveObject(bag.get());
  root.RemoveObject(&log);
}

} // namespace
