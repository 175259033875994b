// What every kind shares: requested and adapted values, reasons, flags,
// sinks and their blocking, pull reads, and both orders of destruction.
#include <Pellory.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

using Bag = SBag<ISBag, IBag>;

// A bag that records what it hears and may act on it.
class Recorder : public Bag {
public:
  explicit Recorder(const char* name = "Recorder") : Bag(QString::fromLatin1(name)) {}
  int OnPropertyNotify(ISProperty& property, int reasons) override {
    heard.push_back(reasons);
    from.push_back(&property);
    if (action)
      action(property, reasons);
    return 0;
  }
  std::vector<int> heard;
  std::vector<ISProperty*> from;
  std::function<void(ISProperty&, int)> action;
};

// Root with the log, and an owner bag holding an integer property 0..100.
struct Core : ::testing::Test {
  Bag root{QStringLiteral("R")};
  SLog log;
  Recorder owner{"Owner"};
  SPropertyInt p;
  void SetUp() override {
    root.InsertObject(&log, -1);
    root.InsertObject(&owner, -1);
    owner.InitializeProperty(p, QStringLiteral("P"), 10, 0, 100, 10, QStringLiteral("V"), 0);
    initLines = LogCount();
  }
  uint64_t initLines = 0;
  void TearDown() override {
    root.RemoveObject(&owner);
    root.RemoveObject(&log);
  }
  uint64_t LogCount() {
    uint64_t line = 0, count = 0;
    std::vector<QString> sources;
    log.GetLogInfo(QStringLiteral("Property"), line, count, sources);
    return count;
  }
};

TEST_F(Core, InitializeLeavesTheStateOn) {
  EXPECT_EQ(p.NotifyState(), NOTIFY_ON);
  EXPECT_EQ(p.Value(), 10);
  EXPECT_EQ(p.DefaultValue(), 10);
  EXPECT_EQ(p.Type(), 0);
  EXPECT_TRUE(owner.heard.empty());
  // Each step of the definition logs its own move of the current value:
  // -1 (the empty range), 0 (the minimum), then 10.
  EXPECT_EQ(initLines, 3u);
  EXPECT_EQ(p.Path(), QStringLiteral("Owner.P"));
}

TEST_F(Core, ReasonsAndLogLines) {
  // Requested changes, current value moves: both bits, one log line.
  EXPECT_EQ(p.SetValue(44), 0);
  EXPECT_EQ(owner.heard, (std::vector<int>{REASON_REQUESTED | REASON_ADAPTED}));
  EXPECT_EQ(LogCount(), initLines + 1);
  std::deque<LogInfo> last;
  log.GetLogs(QStringLiteral("Property"), 1, last);
  EXPECT_EQ(last.at(0).title, QStringLiteral("Owner.P"));
  EXPECT_EQ(last.at(0).message, QStringLiteral("40 V"));
  // Requested changes, current value stays: the request alone, no line.
  EXPECT_EQ(p.SetValue(38), 0);
  EXPECT_EQ(owner.heard.back(), REASON_REQUESTED);
  EXPECT_EQ(LogCount(), initLines + 1);
  // The same request again: nothing at all, though it differs from the value.
  const size_t before = owner.heard.size();
  EXPECT_EQ(p.SetValue(38), 0);
  EXPECT_EQ(owner.heard.size(), before);
  EXPECT_EQ(p.RequestedValue(), 38);
  EXPECT_EQ(p.Value(), 40);
}

TEST_F(Core, NoSinkMeansOne) {
  p.DetachEventSink(&owner);
  EXPECT_EQ(p.SetValue(70), 1);
  EXPECT_EQ(p.Value(), 70);
  EXPECT_EQ(LogCount(), initLines + 1); // logged all the same
  p.AttachEventSink(&owner);
  p.SetFlag(0x1000, true);
  EXPECT_EQ(owner.heard, (std::vector<int>{REASON_FLAG})); // the pending bits were cleared
}

TEST_F(Core, FlagsAndReadOnly) {
  const struct {
    int mask;
    bool on;
    bool announced;
    int flagsAfter;
  } steps[] = {
      {FLAG_READONLY, true, true, 0x2}, {0x22, true, false, 0x22}, {0x22, true, false, 0x22},
      {0x20, false, true, 0x2},         {0x20, false, false, 0x2}, {0x30, false, false, 0x2},
  };
  for (const auto& s : steps) {
    owner.heard.clear();
    EXPECT_EQ(p.SetFlag(s.mask, s.on), 0);
    EXPECT_EQ(p.Flag(), s.flagsAfter);
    EXPECT_EQ(owner.heard.size(), s.announced ? 1u : 0u) << s.mask;
  }
  EXPECT_EQ(p.SetValue(50), 2);
  EXPECT_EQ(p.SetToDefault(), 2);
  EXPECT_EQ(p.SetValue(QStringLiteral("50")), 2);
  EXPECT_EQ(p.Increment(1), 2);
  EXPECT_EQ(p.Value(), 10);
  EXPECT_EQ(p.SetValue(50, true), 0);
  EXPECT_EQ(p.Value(), 50);
}

TEST_F(Core, AttachDetachAndBlocking) {
  Recorder view{"View"}, late{"Late"};
  EXPECT_EQ(p.AttachEventSink(nullptr), 1);
  EXPECT_EQ(p.DetachEventSink(nullptr), 1);
  EXPECT_EQ(p.DetachEventSink(&view), 1);
  EXPECT_EQ(p.AttachEventSink(&view), 0);
  EXPECT_EQ(p.AttachEventSink(&view), 0); // once only
  p.SetValue(20);
  EXPECT_EQ(view.heard.size(), 1u);

  // Blocking all blocks those attached now, not those attached later.
  p.SetNotifyState(NOTIFY_OFF, nullptr);
  p.AttachEventSink(&late);
  EXPECT_EQ(p.SetValue(30), 0);
  EXPECT_EQ(view.heard.size(), 1u);
  EXPECT_EQ(owner.heard.size(), 1u);
  EXPECT_EQ(late.heard.size(), 1u);
  p.DetachEventSink(&late);
  EXPECT_EQ(p.SetValue(40), 1); // everyone left is blocked

  // One by one; unblocking all clears those too.
  p.SetNotifyState(NOTIFY_ON, nullptr);
  p.SetNotifyState(NOTIFY_OFF, &view);
  p.SetValue(50);
  EXPECT_EQ(view.heard.size(), 1u);
  EXPECT_EQ(owner.heard.size(), 2u);
  EXPECT_EQ(p.NotifyState(), NOTIFY_OFF);
  p.SetNotifyState(static_cast<NOTIFYSTATE>(7), &view); // anything but 1 is on
  EXPECT_EQ(p.NotifyState(), NOTIFY_ON);
  p.SetValue(60);
  EXPECT_EQ(view.heard.size(), 2u);

  // A detached sink stays blocked.
  p.SetNotifyState(NOTIFY_OFF, &view);
  p.DetachEventSink(&view);
  p.AttachEventSink(&view);
  p.SetValue(70);
  EXPECT_EQ(view.heard.size(), 2u);
  p.SetNotifyState(NOTIFY_ON, nullptr);
  p.DetachEventSink(&view);
}

TEST_F(Core, PullAsksTheFirstSinkEvenWhenBlocked) {
  owner.action = [this](ISProperty&, int reasons) {
    if (reasons == REASON_PULL)
      p.SetValue(90, true);
  };
  p.SetFlag(FLAG_PULL | FLAG_READONLY, true);
  p.SetNotifyState(NOTIFY_OFF, &owner);
  owner.heard.clear();
  EXPECT_EQ(p.Value(), 90);
  ASSERT_FALSE(owner.heard.empty());
  EXPECT_EQ(owner.heard.front(), REASON_PULL);
  // Requested and default values never pull.
  owner.heard.clear();
  p.RequestedValue();
  p.DefaultValue();
  EXPECT_TRUE(owner.heard.empty());
  p.SetNotifyState(NOTIFY_ON, &owner);
  owner.action = nullptr;
}

TEST(PropertyCore, PullWithoutSinkAnswersTheStoredValue) {
  SPropertyInt p;
  p.Initialize(QStringLiteral("P"), nullptr, 5, 0, 10, 1, QString(), FLAG_PULL);
  EXPECT_EQ(p.Value(), 5);
  EXPECT_EQ(p.ValueStr(false), QStringLiteral("5"));
}

TEST_F(Core, ASinkThatChangesThePropertyStartsAFreshPass) {
  owner.action = [this](ISProperty&, int reasons) {
    if (reasons & REASON_ADAPTED && p.Value() == 20)
      p.SetValue(30);
  };
  p.SetValue(20);
  EXPECT_EQ(owner.heard, (std::vector<int>{0x6, 0x6}));
  EXPECT_EQ(p.Value(), 30);
  owner.action = nullptr;
}

// ---- Lifetimes ----

TEST(PropertyLifetime, PropertyDiesBeforeItsSink) {
  Recorder view;
  {
    SPropertyDbl p;
    p.Initialize(QStringLiteral("P"), nullptr, 1, 0, 10, 0.1, QString(), 0);
    p.AttachEventSink(&view);
    p.SetNotifyState(NOTIFY_OFF, &view);
  }
  // The view goes later and must not reach the property.
}

TEST(PropertyLifetime, SinkDiesBeforeItsProperty) {
  SPropertyDbl p;
  p.Initialize(QStringLiteral("P"), nullptr, 1, 0, 10, 0.1, QString(), 0);
  {
    Recorder view;
    Recorder blockedOnly;
    p.AttachEventSink(&view);
    p.SetNotifyState(NOTIFY_OFF, &blockedOnly);
  }
  EXPECT_EQ(p.SetValue(2.0), 1); // nobody left
  Recorder next;
  p.AttachEventSink(&next);
  EXPECT_EQ(p.SetValue(3.0), 0);
  EXPECT_EQ(next.heard.size(), 1u);
}

TEST(PropertyLifetime, SinkDeletedByAnotherSinkDuringAPass) {
  SPropertyAction close;
  close.Initialize(QStringLiteral("Close"), nullptr, 0);
  Recorder manager{"Manager"};
  auto* view = new Recorder("View");
  Recorder detachedButAlive{"Other"};
  manager.action = [&](ISProperty&, int) {
    delete view; // a close action deleting a view
    view = nullptr;
    close.DetachEventSink(&detachedButAlive);
  };
  close.AttachEventSink(&manager);
  close.AttachEventSink(view);
  close.AttachEventSink(&detachedButAlive);
  EXPECT_EQ(close.Set(), 0);
  EXPECT_EQ(view, nullptr);
  EXPECT_EQ(detachedButAlive.heard.size(), 1u); // detached, still alive: still called
  manager.action = nullptr;
  EXPECT_EQ(close.Set(), 0);
  EXPECT_EQ(manager.heard.size(), 2u);
  EXPECT_EQ(detachedButAlive.heard.size(), 1u);
}

TEST(PropertyLifetime, SinkDeletesThePropertyDuringAPass) {
  auto* p = new SPropertyAction;
  p->Initialize(QStringLiteral("P"), nullptr, 0);
  Recorder first{"First"}, second{"Second"};
  first.action = [&](ISProperty&, int) {
    delete p;
    p = nullptr;
  };
  p->AttachEventSink(&first);
  p->AttachEventSink(&second);
  p->Set();
  EXPECT_EQ(p, nullptr);
  EXPECT_TRUE(second.heard.empty()); // the pass ended with its property
}

TEST(PropertyLifetime, BagWithItsOwnPropertiesGoesCleanly) {
  struct Settings : Bag {
    SPropertyInt count;
    SPropertyStr label;
    Settings() : Bag(QStringLiteral("Settings")) {
      InitializeProperty(count, QStringLiteral("Count"), 1, 0, 10, 1, QString(), 0);
      InitializeProperty(label, QStringLiteral("Label"), QStringLiteral("x"), 0);
    }
  };
  Recorder view;
  auto settings = std::make_unique<Settings>();
  settings->count.AttachEventSink(&view);
  settings->count.SetValue(2);
  settings.reset();
  EXPECT_EQ(view.heard.size(), 1u);
}

} // namespace
