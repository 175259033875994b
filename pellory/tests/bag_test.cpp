// Bags: members, dotted-path lookups, values by path and index with their
// result codes, initialization of every kind and reset to defaults.
#include <Pellory.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

using Bag = SBag<ISBag, IBag>;

// R > A > B; B holds an integer P, a string S, a double D and a flag K; A
// holds an enumeration E and an action Go.
struct BagTree : ::testing::Test {
  // The order of the InitializeProperty calls gives the indexes used in the tests: P is 0, S is 1,
  // D is 2 and K is 3. A property put in between would shift those behind it and break the lookups
  // by index.
  struct Leaf : Bag {
    SPropertyInt p;
    SPropertyStr s;
    SPropertyDbl d;
    SPropertyBool k;
    SPropertyInt64 big;
    Leaf() : Bag(QStringLiteral("B")) {
      InitializeProperty(p, QStringLiteral("P"), 3, 0, 100, 1, QStringLiteral("Hz"), 0);
      InitializeProperty(s, QStringLiteral("S"), QStringLiteral("hello"), 0);
      // The step of 0.5 rounds what is written: ValuesByPathAndIndex sets 2.3, which is 4.6 steps,
      // and reads back 2.5.
      InitializeProperty(d, QStringLiteral("D"), 1.5, 0.0, 10.0, 0.5, QStringLiteral("V"), 0);
      // FLAG_KEEP takes K out of SetAllToDefault, while P and S go back to the values given here.
      InitializeProperty(k, QStringLiteral("K"), false, {}, FLAG_KEEP);
      // The upper limit lies beyond 32 bits, so that a value such as 1L << 35 is stored whole.
      InitializeProperty(big, QStringLiteral("Big"), 1L, 0L, 1L << 40, 1L, QString(), 0);
    }
  };
  struct Middle : Bag {
    SPropertyEnum e;
    SPropertyAction go;
    Middle() : Bag(QStringLiteral("A")) {
      // The initial value is an index: 1 stands for "y", and writing the text "x" gives 0.
      InitializeProperty(e, QStringLiteral("E"), 1, {QStringLiteral("x"), QStringLiteral("y")}, 0);
      InitializeProperty(go, QStringLiteral("Go"), 0);
    }
  };
  Bag root{QStringLiteral("R")};
  Middle a;
  Leaf b;
  void SetUp() override {
    root.InsertObject(&a, -1);
    a.InsertObject(&b, -1);
  }
  // Unlinks from the inside out before the fixture's members are destroyed, so that no bag goes
  // away while it is still in the tree.
  void TearDown() override {
    a.RemoveObject(&b);
    root.RemoveObject(&a);
  }
};

TEST_F(BagTree, PathLookups) {
  ISPropertyInt* p = &b.p;
  // A path is read from the bag that is asked and may also begin with that bag's own name, so
  // "A.B.P" and "R.A.B.P" reach the same property from R. Case counts, and an empty part at the
  // start, in the middle or at the end makes the lookup fail.
  const struct {
    Bag* from;
    const char* path;
    bool found;
  } cases[] = {
      {&root, "A.B.P", true},  {&root, "R.A.B.P", true}, {&a, "B.P", true},        {&b, "P", true},
      {&root, "A.B.", false},  {&root, ".A.B.P", false}, {&root, "A..B.P", false}, {&root, "A.B.Q", false},
      {&root, "X.B.P", false}, {&root, "a.b.p", false},  {&root, "", false},
  };
  for (const auto& c : cases) {
    const QString path = QString::fromLatin1(c.path);
    EXPECT_EQ(c.from->GetPropertyInt(path), c.found ? p : nullptr) << c.path;
    EXPECT_EQ(c.from->GetPropInt(c.path), c.found ? static_cast<IPropertyInt*>(&b.p) : nullptr) << c.path;
  }
  EXPECT_EQ(root.GetPropertyDbl(QStringLiteral("A.B.P")), nullptr); // another kind
  EXPECT_EQ(root.GetProperty(QStringLiteral("A.B.P")), static_cast<ISProperty*>(p));
  // Path() leaves out the root's name, as "C.P" under F shows in the last test, and still resolves
  // when handed back to the root.
  EXPECT_EQ(root.GetProperty(b.p.Path()), static_cast<ISProperty*>(p));
  EXPECT_EQ(root.GetObject(QStringLiteral("A.B")), static_cast<ISBag*>(&b));
  EXPECT_EQ(root.GetObject(QStringLiteral("R")), static_cast<ISBag*>(&root));
  EXPECT_EQ(root.GetObj("A"), static_cast<IBag*>(&a));
  EXPECT_EQ(root.GetObject(0), static_cast<ISBag*>(&a));
  EXPECT_EQ(root.GetObject(1), nullptr);
  EXPECT_EQ(b.GetPropertyBool(3), static_cast<ISPropertyBool*>(&b.k));
  // Index 0 exists but is the integer P; a typed lookup gives null for another kind, just as it
  // does past the end.
  EXPECT_EQ(b.GetPropertyBool(0), nullptr);
  EXPECT_EQ(b.GetProperty(9), nullptr);
  EXPECT_EQ(a.GetPropertyAction(QStringLiteral("Go")), static_cast<ISPropertyAction*>(&a.go));
  EXPECT_EQ(root.GetPropEnum("A.E"), static_cast<IPropertyEnum*>(&a.e));
}

TEST_F(BagTree, StringLookupIsOwnPropertiesOnly) {
  EXPECT_EQ(b.GetPropertyStr(QStringLiteral("S")), static_cast<ISPropertyStr*>(&b.s));
  // String properties are looked up by name in this bag alone, unlike the integer lookup, which
  // follows "B.P" from A. GetString and Set do follow the path, so a string further down can be
  // read and written but not fetched as an object.
  EXPECT_EQ(a.GetPropertyStr(QStringLiteral("B.S")), nullptr);
  EXPECT_EQ(a.GetPropStr("B.S"), nullptr);
  EXPECT_EQ(a.GetString(QStringLiteral("B.S")), QStringLiteral("hello"));
  EXPECT_EQ(a.Set(QStringLiteral("B.S"), QStringLiteral("bye")), 0);
  EXPECT_EQ(b.s.Value(), QStringLiteral("bye"));
}

TEST_F(BagTree, ValuesByPathAndIndex) {
  // Set answers 0 when the value is taken. Each write uses a new number, so that a read cannot
  // pass on what an earlier write left.
  EXPECT_EQ(root.Set(QStringLiteral("A.B.P"), 42), 0);
  EXPECT_EQ(root.GetInt(QStringLiteral("A.B.P")), 42);
  EXPECT_EQ(root.Set("A.B.P", 43), 0);
  EXPECT_EQ(root.GetInt("A.B.P"), 43);
  EXPECT_EQ(b.Set(0, 44), 0);
  EXPECT_EQ(b.GetInt(0), 44);
  EXPECT_EQ(root.Set("A.B.Big", 1L << 35), 0);
  EXPECT_EQ(root.GetInt64("A.B.Big"), 1L << 35);
  EXPECT_EQ(root.Set("A.B.D", 2.3), 0);
  EXPECT_DOUBLE_EQ(root.GetDbl("A.B.D"), 2.5);
  EXPECT_EQ(root.Set("A.B.S", "text"), 0);
  EXPECT_STREQ(root.GetStr("A.B.S"), "text");
  EXPECT_EQ(b.Set(1, "more"), 0);
  EXPECT_STREQ(b.GetStr(1), "more");
  EXPECT_EQ(root.Set("A.B.K", true), 0);
  EXPECT_TRUE(root.GetBool("A.B.K"));
  EXPECT_EQ(b.Set(3, false), 0);
  EXPECT_FALSE(b.GetBool(3));
  EXPECT_EQ(root.Set(QStringLiteral("A.E"), QStringLiteral("x")), 0);
  EXPECT_EQ(a.e.Value(), 0);

  // Index 0 of B is the integer: a boolean true writes 1.
  EXPECT_EQ(b.Set(0, true), 0);
  EXPECT_EQ(b.p.Value(), 1);

  // The start values differ from the expected ones, so a Get that wrote nothing would show. Get
  // answers 1 for success, where Set answers 0.
  int i = -99;
  long l = -99;
  double d = -99;
  bool k = true;
  EXPECT_EQ(root.Get("A.B.P", &i), 1);
  EXPECT_EQ(i, 1);
  EXPECT_EQ(root.Get("A.B.Big", &l), 1);
  EXPECT_EQ(root.Get("A.B.D", &d), 1);
  EXPECT_EQ(root.Get("A.B.K", &k), 1);
  EXPECT_FALSE(k);
  // Index 2 is D, which still holds the 2.5 that 2.3 was rounded to.
  EXPECT_EQ(b.Get(2, &d), 1);
  EXPECT_DOUBLE_EQ(d, 2.5);
}

TEST_F(BagTree, MissingProperties) {
  int i = -99;
  bool k = true;
  // Getters that return the value itself have no room for a code: a missing number reads as -1, a
  // text as empty and a boolean as false. Only Get can tell a stored -1 from a missing property.
  EXPECT_EQ(root.GetInt(QStringLiteral("A.B.Q")), -1);
  EXPECT_EQ(root.GetInt64(QStringLiteral("A.B.Q")), -1);
  EXPECT_DOUBLE_EQ(root.GetDbl(QStringLiteral("A.B.Q")), -1.0);
  EXPECT_EQ(root.GetString(QStringLiteral("A.B.Q")), QString());
  EXPECT_FALSE(root.GetBool(QStringLiteral("A.B.Q")));
  EXPECT_STREQ(root.GetStr("A.B.Q"), "");
  // A path that names nothing, or a null path, gives -7; an index out of range gives -5. The
  // caller's variable is left alone in both cases, which is why i must still be -99 afterwards.
  EXPECT_EQ(root.Get("A.B.Q", &i), -7);
  EXPECT_EQ(root.Get(static_cast<const char*>(nullptr), &i), -7);
  EXPECT_EQ(b.Get(99, &i), -5);
  EXPECT_EQ(b.Get(99, &k), -5);
  EXPECT_EQ(i, -99);
  EXPECT_EQ(root.Set(QStringLiteral("A.B.Q"), 1), 1);
  EXPECT_EQ(root.Set("A.B.Q", true), 1);
  EXPECT_EQ(b.Set(99, 1.0), 1);
  int value = 0;
  EXPECT_EQ(b.GetIntValue(QStringLiteral("P"), value), 1);
  EXPECT_EQ(value, 3);
  EXPECT_EQ(b.GetIntValue(QStringLiteral("Q"), value), -7);
  EXPECT_EQ(b.GetIntValue(42, value), -5);
  QString text;
  EXPECT_EQ(b.GetStringValue(1, text), 1);
  EXPECT_EQ(text, QStringLiteral("hello"));
}

TEST_F(BagTree, TextIntoCallerBuffers) {
  b.Set(QStringLiteral("S"), QStringLiteral("abcde"));
  char buffer[8] = "zzzzzzz";
  // The capacity includes the terminating zero: 3 leaves room for "ab", and the cut is reported as
  // -6. The z's in the buffer would show through if the zero were not written.
  int capacity = 3;
  EXPECT_EQ(b.Get("S", buffer, &capacity), -6);
  EXPECT_STREQ(buffer, "ab");
  capacity = 8;
  EXPECT_EQ(b.Get(1, buffer, &capacity), 1);
  EXPECT_STREQ(buffer, "abcde");
  // After a full copy the capacity holds the length without the terminating zero, so it must be
  // set again before the buffer is reused.
  EXPECT_EQ(capacity, 5);
  EXPECT_EQ(b.Get("Q", buffer, &capacity), -7);
  EXPECT_EQ(b.Get(static_cast<const char*>(nullptr), buffer, &capacity), -7);
  EXPECT_EQ(b.Get(99, buffer, &capacity), -5);
  capacity = -1;
  EXPECT_EQ(b.Get("S", buffer, &capacity), -7);
  capacity = 8;
  // Any kind can be read as text: P gives its number "3", without its unit Hz.
  EXPECT_EQ(b.Get("P", buffer, &capacity), 1);
  EXPECT_STREQ(buffer, "3");
  // The text handed out stays the bag's until its next GetStr.
  const char* first = b.GetStr("S");
  EXPECT_STREQ(first, "abcde");
}

TEST_F(BagTree, SetAllToDefault) {
  root.Set("A.B.P", 50);
  root.Set("A.B.S", "changed");
  root.Set("A.B.K", true);
  root.Set("A.E", 0);
  // One call on the root reaches down the tree, to E in A as well as to P and S in B.
  EXPECT_EQ(root.SetAllToDefault(), 0);
  EXPECT_EQ(b.p.Value(), 3);
  EXPECT_EQ(b.s.Value(), QStringLiteral("hello"));
  EXPECT_EQ(a.e.Value(), 1);
  EXPECT_TRUE(b.k.Value()); // FLAG_KEEP
}

// Conversions reach the property's own setter instead of doing nothing.
TEST_F(BagTree, SettersConvertBetweenKinds) {
  // A double is rounded on its way into an integer, not cut: 7.6 becomes 8.
  EXPECT_EQ(root.Set(QStringLiteral("A.B.P"), 7.6), 0);
  EXPECT_EQ(b.p.Value(), 8);
  EXPECT_EQ(root.Set(QStringLiteral("A.B.D"), 4), 0);
  EXPECT_DOUBLE_EQ(b.d.Value(), 4.0);
  EXPECT_EQ(root.Set(QStringLiteral("A.B.K"), 1.0), 0);
  EXPECT_TRUE(b.k.Value());
  EXPECT_EQ(root.GetInt(QStringLiteral("A.B.D")), 4);
  EXPECT_DOUBLE_EQ(root.GetDbl(QStringLiteral("A.B.P")), 8.0);
  // An enumeration reads as its index, here the initial 1.
  EXPECT_DOUBLE_EQ(root.GetDbl(QStringLiteral("A.E")), 1.0);
  EXPECT_EQ(root.GetInt(QStringLiteral("A.B.K")), 1);
}

TEST(Bag, MembersAndDuplicates) {
  Bag root{QStringLiteral("R")};
  Bag first{QStringLiteral("C")}, second{QStringLiteral("C")};
  EXPECT_EQ(root.InsertObject(nullptr, -1), 1);
  EXPECT_EQ(root.InsertObject(&first, -1), 0);
  EXPECT_EQ(root.InsertObject(&first, -1), 0); // already there: no change
  // Names must be unique within a bag, so another object called "C" is refused, while inserting
  // the same object again is harmless.
  EXPECT_EQ(root.InsertObject(&second, -1), 1);
  EXPECT_EQ(second.GetParent(), nullptr); // refused, left alone
  EXPECT_EQ(root.NumObjects(), 1);
  // A property is an object too, but only bags can be members through InsertObject.
  SPropertyInt notABag;
  EXPECT_EQ(root.InsertObject(&notABag, -1), 1);
  EXPECT_EQ(root.ObjectByName(QStringLiteral("R")), static_cast<ISObject*>(static_cast<ISBag*>(&root)));
  EXPECT_EQ(first.GetParent(), static_cast<ISObject*>(static_cast<ISBag*>(&root)));
  EXPECT_EQ(root.RemoveObject(QStringLiteral("C")), 0);
  EXPECT_EQ(first.GetParent(), nullptr); // removed: detached
  EXPECT_EQ(root.RemoveObject(QStringLiteral("C")), 1);
  // 0x18 sets the two bits 0x10 and 0x08 together; clearing 0x08 leaves the other one standing.
  EXPECT_EQ(root.SetFlag(0x18, true), 0);
  root.SetFlag(0x08, false);
  EXPECT_EQ(root.Flag(), 0x10);

  SPropertyInt p1, p2;
  EXPECT_EQ(root.InitializeProperty(p1, QStringLiteral("P"), 0, 0, 10, 1, QString(), 0), 0);
  // The name is taken: the second is refused, with no parent.
  EXPECT_EQ(root.InitializeProperty(p2, QStringLiteral("P"), 0, 0, 10, 1, QString(), 0), 1);
  EXPECT_EQ(root.NumProperties(), 1);
  EXPECT_EQ(p2.GetParent(), nullptr);
  EXPECT_EQ(p2.Path(), QString());
  EXPECT_EQ(root.InsertProperty(nullptr), 1);
  EXPECT_EQ(root.RemoveProperty(QStringLiteral("P")), 0);
  // The removal by name has already taken P out, so removing it by pointer finds nothing and
  // answers 1.
  EXPECT_EQ(root.RemoveProperty(&p1), 1);
}

TEST(Bag, HearsOnlyWhatItInitialized) {
  struct Counter : Bag {
    int calls = 0;
    SPropertyInt mine;
    SPropertyInt inserted;
    Counter() {
      // InitializeProperty makes the property a member and also has the bag listen to it.
      InitializeProperty(mine, QStringLiteral("Mine"), 0, 0, 10, 1, QString(), 0);
      // Initialize with InsertProperty makes a member that can be found by name, but the bag does
      // not listen to it. Both writes below change a value, yet only the one to Mine is counted.
      inserted.Initialize(QStringLiteral("Inserted"), this, 0, 0, 10, 1, QString(), 0);
      InsertProperty(&inserted);
    }
    int OnPropertyNotify(ISProperty&, int) override { return ++calls; }
  } bag;
  bag.Set(QStringLiteral("Mine"), 5);
  bag.Set(QStringLiteral("Inserted"), 5);
  EXPECT_EQ(bag.calls, 1);
}

TEST(Bag, RefusedPropertyIsNotObserved) {
  struct Counter : Bag {
    int calls = 0;
    SPropertyInt first, second;
    Counter() {
      InitializeProperty(first, QStringLiteral("P"), 0, 0, 10, 1, QString(), 0);
      InitializeProperty(second, QStringLiteral("P"), 0, 0, 10, 1, QString(), 0);
    }
    int OnPropertyNotify(ISProperty&, int) override { return ++calls; }
  } bag;
  // The refused property still works on its own; its change must not reach the bag that turned it
  // down.
  bag.second.SetValue(4);
  EXPECT_EQ(bag.calls, 0);
  bag.first.SetValue(4);
  EXPECT_EQ(bag.calls, 1);
}

// A removed member outlives its former parent: its path and root are its
// own, and it can join another tree (all under ASan).
TEST(Bag, RemovedMemberOutlivesItsFormerParent) {
  Bag child{QStringLiteral("C")};
  SPropertyInt p;
  child.InitializeProperty(p, QStringLiteral("P"), 0, 0, 10, 1, QString(), 0);
  // The three rounds remove the child by pointer, by name and by index, since each way must detach
  // it.
  for (int how = 0; how < 3; ++how) {
    {
      // The parent lives on the heap and dies at the end of the inner block, so a pointer to it
      // left in the child would be followed by the checks below and reported by ASan.
      auto former = std::make_unique<Bag>(QStringLiteral("F"));
      ASSERT_EQ(former->InsertObject(&child, -1), 0);
      EXPECT_EQ(p.Path(), QStringLiteral("C.P"));
      const int removed = how == 0   ? former->RemoveObject(&child)
                          : how == 1 ? former->RemoveObject(QStringLiteral("C"))
                                     : former->RemoveObject(0);
      ASSERT_EQ(removed, 0);
    }
    EXPECT_EQ(child.GetParent(), nullptr) << how;
    EXPECT_EQ(child.GetRoot(), static_cast<ISObject*>(static_cast<ISBag*>(&child))) << how;
    // With no parent the child is its own root, and as a path omits the root's name, "C.P" shrinks
    // to "P".
    EXPECT_EQ(p.Path(), QStringLiteral("P")) << how;
  }
  Bag other{QStringLiteral("O")};
  EXPECT_EQ(other.InsertObject(&child, -1), 0);
  EXPECT_EQ(p.Path(), QStringLiteral("C.P"));
  other.RemoveObject(&child);
}

} // namespace
