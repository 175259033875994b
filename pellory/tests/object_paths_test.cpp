// Names, parents and dotted paths; copies into caller buffers; the ordered
// collection behind a bag's members.
#include <Pellory.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

using Bag = SBag<ISBag, IBag>;

// Root R > A > B, with the log under R.
struct Tree : ::testing::Test {
  Bag root{QStringLiteral("R")};
  Bag a{QStringLiteral("A")};
  Bag b{QStringLiteral("B")};
  SLog log;
  void SetUp() override {
    // Position -1 appends. A failed ASSERT here keeps the test body from running on half a tree.
    ASSERT_EQ(root.InsertObject(&a, -1), 0);
    ASSERT_EQ(a.InsertObject(&b, -1), 0);
    ASSERT_EQ(root.InsertObject(&log, -1), 0);
  }
  // The tree links objects that the fixture itself holds, so they are unlinked before the members
  // are destroyed, which happens in reverse order with the log first.
  void TearDown() override {
    a.RemoveObject(&b);
    root.RemoveObject(&a);
    root.RemoveObject(&log);
  }
};

TEST_F(Tree, PathsLeaveTheRootOut) {
  // The root's own name never shows up in a path: the root answers an empty string, and B answers
  // "A.B" without "R".
  EXPECT_EQ(root.Path(), QString());
  EXPECT_EQ(log.Path(), QStringLiteral("Log"));
  EXPECT_EQ(b.Path(), QStringLiteral("A.B"));
  // A bag can be seen as ISBag and as IBag, and the two views may have different addresses. The
  // casts pick the view that the method answers; GetIParent and GetIRoot below answer the IBag
  // one.
  EXPECT_EQ(b.GetRoot(), static_cast<ISObject*>(static_cast<ISBag*>(&root)));
  EXPECT_EQ(b.Root(), static_cast<ISBag*>(&root));
  EXPECT_EQ(b.Parent(), static_cast<ISBag*>(&a));
  EXPECT_EQ(b.GetIParent(), static_cast<IBag*>(&a));
  EXPECT_EQ(b.GetIRoot(), static_cast<IBag*>(&root));

  // Joining every name on the way, empty ones too, would give ".C" for the child.
  Bag unnamed;
  Bag child{QStringLiteral("C")};
  root.InsertObject(&unnamed, -1);
  unnamed.InsertObject(&child, -1);
  EXPECT_EQ(child.Path(), QStringLiteral("C")); // no leading "."
  // Both bags are locals and end before the fixture's root does, so they are taken out here, the
  // inner one first.
  unnamed.RemoveObject(&child);
  root.RemoveObject(&unnamed);
}

TEST(Object, DetachedObjects) {
  SPropertyInt p;
  // An object without a parent is its own root as an ISObject, while Root() and Parent(), which
  // look for a bag, answer null.
  EXPECT_EQ(p.GetRoot(), static_cast<ISObject*>(static_cast<ISProperty*>(&p)));
  EXPECT_EQ(p.Root(), nullptr);
  EXPECT_EQ(p.Parent(), nullptr);
  p.LogEvent(LOG_ERROR, QStringLiteral("S"), QStringLiteral("t"), QStringLiteral("m")); // nowhere to go
}

TEST(Object, CopyDataCodes) {
  Bag bag{QStringLiteral("Name")};
  // On the way in the capacity counts the terminator, on success it comes back as the length
  // without it: "Name" needs 5 and reports 4. A short buffer keeps its capacity and gets what
  // fits, so 3 yields "Na". With 0 there is no room even for the terminator and the buffer stays
  // untouched; a negative capacity is a different error, -7.
  const struct {
    int capacity;
    int result;
    const char* text;  // what the buffer holds afterwards
    int capacityAfter; // what the capacity variable holds afterwards
  } cases[] = {
      {10, 1, "Name", 4},
      {5, 1, "Name", 4},
      // No room for the terminator: truncated by one, still terminated.
      {4, -6, "Nam", 4},
      {3, -6, "Na", 3},
      {1, -6, "", 1},
      {0, -6, "xxxxxxx", 0},
      {-1, -7, "xxxxxxx", -1},
  };
  for (const auto& c : cases) {
    // The x characters make it visible whether a call has written to the buffer.
    char buffer[16] = "xxxxxxx";
    int capacity = c.capacity;
    EXPECT_EQ(bag.GetName(buffer, &capacity), c.result) << c.capacity;
    EXPECT_STREQ(buffer, c.text) << c.capacity;
    EXPECT_EQ(capacity, c.capacityAfter) << c.capacity;
    if (c.result == 1) {
      // The whole remaining capacity is filled with zeros, not one terminator alone. With a
      // capacity of 10, bytes 4 to 9 are read, and 4 to 6 held an x before.
      for (int i = 4; i < c.capacity; ++i)
        EXPECT_EQ(buffer[i], '\0');
    }
  }
  int capacity = 10;
  // A missing buffer or capacity pointer gives the same code as a negative capacity.
  EXPECT_EQ(bag.GetName(nullptr, &capacity), -7);
  char buffer[4];
  EXPECT_EQ(bag.GetName(buffer, nullptr), -7);
}

TEST(Object, NamesAreCopiedAsUtf8) {
  Bag bag{QString::fromUtf8("Spannung \xc2\xb5V")}; // 12 bytes in UTF-8
  char buffer[32];
  int capacity = sizeof buffer;
  EXPECT_EQ(bag.GetName(buffer, &capacity), 1);
  EXPECT_EQ(capacity, 12);
  EXPECT_STREQ(buffer, "Spannung \xc2\xb5V");
  capacity = 11; // cuts the micro sign in half
  EXPECT_EQ(bag.GetName(buffer, &capacity), -6);
  // Ten text bytes fit beside the terminator: nine for "Spannung " and the first of the two bytes
  // of the micro sign. Truncation counts bytes, so a cut name may end in invalid UTF-8.
  EXPECT_EQ(std::strlen(buffer), 10u);
}

TEST_F(Tree, EventsReachTheLogOfTheRoot) {
  // B sits two levels down, so the event has to climb past A to the root before it finds the log.
  b.LogEvent(LOG_WARNING, QStringLiteral("Src"), QStringLiteral("Title"), QStringLiteral("Msg"));
  std::deque<LogInfo> records;
  log.GetLogs(QStringLiteral("Src"), 1, records);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].title, QStringLiteral("Title"));
  EXPECT_EQ(records[0].type, LOG_WARNING);
}

TEST(Object, EventsBeforeTheLogExistsAreLostLaterOnesArrive) {
  Bag root{QStringLiteral("R")};
  Bag child{QStringLiteral("C")};
  root.InsertObject(&child, -1);
  // No log is in the tree yet and nothing is queued: the count of 1 after the second event shows
  // that this one is not delivered later.
  child.LogEvent(LOG_INFORMATION, QStringLiteral("S"), QStringLiteral("first"), QString());
  uint64_t count = 0;
  uint64_t line = 0;
  std::vector<QString> sources;
  {
    SLog log;
    root.InsertObject(&log, -1);
    child.LogEvent(LOG_INFORMATION, QStringLiteral("S"), QStringLiteral("second"), QString());
    log.GetLogInfo(QStringLiteral("S"), line, count, sources);
    EXPECT_EQ(count, 1u);
    root.RemoveObject(&log);
    child.LogEvent(LOG_INFORMATION, QStringLiteral("S"), QStringLiteral("after removal"), QString());
    // A removed log can still be read; it has merely stopped receiving, so the count stays at 1.
    log.GetLogInfo(QStringLiteral("S"), line, count, sources);
    EXPECT_EQ(count, 1u);
    // The log goes back in on purpose, so that the closing brace destroys it while the root still
    // lists it.
    root.InsertObject(&log, -1);
  }
  // The log is gone while still a member of the root: nothing may reach it.
  child.LogEvent(LOG_INFORMATION, QStringLiteral("S"), QStringLiteral("after its end"), QString());
  // The entry is dropped by name, because the log object no longer exists to be passed.
  root.RemoveObject(QStringLiteral("Log"));
  root.RemoveObject(&child);
}

TEST(Object, OnlyARootsOwnLogIsUsed) {
  Bag root{QStringLiteral("R")};
  Bag mid{QStringLiteral("M")};
  Bag leaf{QStringLiteral("L")};
  SLog log;
  root.InsertObject(&mid, -1);
  mid.InsertObject(&leaf, -1);
  // The leaf's root is R, which has no log of its own, so the one under M is passed over although
  // it is nearer.
  mid.InsertObject(&log, -1); // not directly under the root
  leaf.LogEvent(LOG_INFORMATION, QStringLiteral("S"), QString(), QString());
  std::deque<LogInfo> records;
  log.GetLogs(QStringLiteral("All"), 5, records);
  EXPECT_TRUE(records.empty());
  mid.RemoveObject(&log);
  mid.RemoveObject(&leaf);
  root.RemoveObject(&mid);
}

// ---- Ordered collection ----

TEST(Collection, OrderAndNames) {
  Bag a{QStringLiteral("A")}, b{QStringLiteral("B")}, c{QStringLiteral("C")}, other{QStringLiteral("A")};
  SCollection list;
  EXPECT_EQ(list.Object(0), nullptr);
  EXPECT_EQ(list.InsertObject(&a, -1), 0);
  EXPECT_EQ(list.InsertObject(&b, -1), 0);
  // Index 0 puts C in front and moves the others back, so the order becomes C, A, B.
  EXPECT_EQ(list.InsertObject(&c, 0), 0);
  EXPECT_EQ(list.Object(0), static_cast<ISObject*>(static_cast<ISBag*>(&c)));
  EXPECT_EQ(list.Object(1), static_cast<ISObject*>(static_cast<ISBag*>(&a)));
  EXPECT_EQ(list.Object(2), static_cast<ISObject*>(static_cast<ISBag*>(&b)));
  EXPECT_EQ(list.Object(QStringLiteral("B")), static_cast<ISObject*>(static_cast<ISBag*>(&b)));
  EXPECT_EQ(list.Object(-1), nullptr);
  EXPECT_EQ(list.Object(3), nullptr);
  EXPECT_EQ(list.Object(QStringLiteral("b")), nullptr); // case matters

  // Another object under a taken name is refused; the same object again is
  // no change.
  EXPECT_EQ(list.InsertObject(&other, -1), 1);
  // Inserting a member again answers 0 but adds no second entry, so the size stays at 3.
  EXPECT_EQ(list.InsertObject(&a, -1), 0);
  EXPECT_EQ(list.CollectionSize(), 3);
  EXPECT_EQ(list.Object(QStringLiteral("A")), static_cast<ISObject*>(static_cast<ISBag*>(&a)));
  EXPECT_EQ(list.InsertObject(nullptr, -1), 1);
  EXPECT_EQ(list.InsertObject(&other, 7), 1); // past the end
  EXPECT_EQ(list.InsertObject(&other, -2), 1);
}

TEST(Collection, RemovalAndRenamedMembers) {
  Bag a{QStringLiteral("A")}, b{QStringLiteral("B")};
  SCollection list;
  list.InsertObject(&a, -1);
  list.InsertObject(&b, -1);
  // The collection goes on using the name the object had when it was inserted; a later SetName
  // does not reach it.
  a.SetName(QStringLiteral("Z"));
  EXPECT_EQ(list.Object(QStringLiteral("A")), static_cast<ISObject*>(static_cast<ISBag*>(&a)));
  EXPECT_EQ(list.Object(QStringLiteral("Z")), nullptr);
  // Removing the renamed member drops its entry under the old name.
  EXPECT_EQ(list.RemoveObject(static_cast<ISBag*>(&a)), 0);
  EXPECT_EQ(list.Object(QStringLiteral("A")), nullptr);
  // The members behind a removed one move up, so B goes from index 1 to 0.
  EXPECT_EQ(list.Object(0), static_cast<ISObject*>(static_cast<ISBag*>(&b)));
  EXPECT_EQ(list.RemoveObject(static_cast<ISBag*>(&a)), 1);
  EXPECT_EQ(list.RemoveObject(QStringLiteral("nope")), 1);
  EXPECT_EQ(list.RemoveObject(5), 1);
  EXPECT_EQ(list.RemoveObject(QStringLiteral("B")), 0);
  EXPECT_EQ(list.CollectionSize(), 0);
}

} // namespace
