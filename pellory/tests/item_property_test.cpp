// Boolean, enumeration, string and action properties.
#include <Pellory.h>

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace {

// Notes the reasons of each notification it gets, then runs the optional action. The note comes
// first, so an action can tell from the size of the list which notification it is in.
class Recorder : public SBag<ISBag, IBag> {
public:
  int OnPropertyNotify(ISProperty& property, int reasons) override {
    heard.push_back(reasons);
    if (action)
      action(property, reasons);
    return 0;
  }
  std::vector<int> heard;
  std::function<void(ISProperty&, int)> action;
};

std::vector<QString> Texts(std::initializer_list<const char*> list) {
  std::vector<QString> texts;
  for (const char* t : list)
    texts.push_back(QString::fromLatin1(t));
  return texts;
}

// ---- Boolean ----

struct BoolTest : ::testing::Test {
  SPropertyBool p;
  Recorder sink;
  void SetUp() override {
    // Without texts of its own the property takes "False" and "True".
    p.Initialize(QStringLiteral("B"), nullptr, false, {}, 0);
    p.AttachEventSink(&sink);
  }
};

TEST_F(BoolTest, TextsAndValues) {
  EXPECT_EQ(p.GetRange(), Texts({"False", "True"}));
  EXPECT_EQ(p.SetValue(QStringLiteral("True")), 0);
  EXPECT_TRUE(p.Value());
  EXPECT_EQ(p.ValueStr(false), QStringLiteral("True"));
  // A text must match in case, and one that matches nothing still answers 0, so the return code
  // does not tell whether the value was set.
  EXPECT_EQ(p.SetValue(QStringLiteral("FALSE")), 0); // no such item: no change
  EXPECT_TRUE(p.Value());
  // Any number other than zero counts as true and reads back as 1; not-a-number is refused.
  EXPECT_EQ(p.SetValue(5), 0);
  EXPECT_EQ(p.ValueInt(), 1);
  EXPECT_DOUBLE_EQ(p.ValueDbl(), 1.0);
  p.SetValue(0);
  EXPECT_DOUBLE_EQ(p.ValueDbl(), 0.0);
  EXPECT_EQ(p.SetValue(std::numeric_limits<double>::quiet_NaN()), 1);
  EXPECT_EQ(p.SetValue(2.0), 0);
  EXPECT_TRUE(p.Value());
  EXPECT_EQ(p.SetRange(Texts({"Off", "On"})), 1); // the default texts stay once initialized
}

TEST_F(BoolTest, FlaggedItemsGiveWay) {
  // Flagging the item in use moves the value to the other one but keeps the request, so the value
  // returns to true by itself once the flag is cleared.
  p.SetItemFlag(1, 1);
  p.SetValue(1);
  EXPECT_FALSE(p.Value());
  EXPECT_EQ(p.ValueStr(false), QStringLiteral("False"));
  EXPECT_EQ(p.RequestedValueStr(false), QStringLiteral("True"));
  p.SetItemFlag(1, 0);
  EXPECT_TRUE(p.Value());
  p.SetItemFlag(0, 1);
  p.SetItemFlag(1, 1);
  EXPECT_FALSE(p.Value()); // both flagged: true adapts to false
  // With both items flagged the value is the opposite of the request, so asking for false gives
  // true.
  p.SetValue(0);
  EXPECT_TRUE(p.Value());
  // A hidden item is treated like a flagged one and never leaves the list.
  p.SetItemFlag(0, 2);
  p.SetItemFlag(1, 0);
  p.SetValue(0);
  EXPECT_TRUE(p.Value());
  EXPECT_EQ(p.SetItemFlag(2, 1), 1);
}

TEST(BoolProperty, OwnTexts) {
  SPropertyBool p;
  p.Initialize(QStringLiteral("B"), nullptr, true, Texts({"Same", "Same"}), 0);
  // When both texts are equal the search finds the item for true, so setting that text turns false
  // into true.
  EXPECT_EQ(p.GetItemIdx(QStringLiteral("Same")), 1);
  p.SetValue(false);
  p.SetValue(QStringLiteral("Same"));
  EXPECT_TRUE(p.Value());
  EXPECT_EQ(p.SetRange(Texts({"No", "Yes"})), 0);
  EXPECT_EQ(p.SetRange(Texts({"No", "Yes"})), 0);
  EXPECT_EQ(p.GetRange(), Texts({"No", "Yes"}));
  SPropertyBool single;
  single.Initialize(QStringLiteral("S"), nullptr, true, Texts({"Only"}), 0);
  single.SetItemFlag(0, 1);
  EXPECT_FALSE(single.Value()); // no other item to move to
  EXPECT_EQ(single.ValueStr(false), QStringLiteral("Only"));
  int index = 0;
  // This form answers 1 when the text is found and puts the index in the variable; a null text
  // gives -7.
  EXPECT_EQ(p.GetItem("Yes", &index), 1);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(p.GetItem(nullptr, &index), -7);
}

// ---- Enumeration ----

struct EnumTest : ::testing::Test {
  SPropertyEnum p;
  Recorder sink;
  void SetUp() override {
    p.Initialize(QStringLiteral("E"), nullptr, 0, Texts({"A", "B", "C"}), 0);
    p.AttachEventSink(&sink);
  }
};

TEST_F(EnumTest, ValuesAndTexts) {
  p.SetValue(1);
  EXPECT_EQ(p.Value(), 1);
  EXPECT_EQ(p.ValueStr(false), QStringLiteral("B"));
  // An index past the end is cut to the last item, here 2.
  p.SetValue(7);
  EXPECT_EQ(p.Value(), 2);
  p.SetValue(QStringLiteral("B"));
  EXPECT_EQ(p.RequestedValue(), 1);
  EXPECT_EQ(p.SetValue(QString()), 0);
  p.SetValue(QStringLiteral("nope")); // requests -1: the value stays
  EXPECT_EQ(p.Value(), 1);
  EXPECT_DOUBLE_EQ(p.ValueDbl(), 1.0);
  EXPECT_EQ(p.ValueInt64(), 1);
  // A double is rounded to the nearest index, so 2.4 selects item 2.
  p.SetValue(2.4);
  EXPECT_EQ(p.Value(), 2);
  EXPECT_STREQ(p.GetItemStr(2), "C");
}

TEST_F(EnumTest, DisabledAndHiddenItems) {
  p.SetValue(1);
  p.SetItemFlag(1, 1);
  EXPECT_EQ(p.Value(), 0); // the lower neighbour first
  p.SetItemFlag(0, 1);
  // With A and B disabled the request for B has no lower neighbour left and goes up to C.
  EXPECT_EQ(p.Value(), 2);
  p.SetItemFlag(2, 1);
  EXPECT_EQ(p.Value(), 1); // none enabled: the requested position
  // Clears the flags so that the hiding below starts with every item enabled.
  for (int i = 0; i < 3; ++i)
    p.SetItemFlag(i, 0);

  p.SetValue(0);
  sink.heard.clear();
  // Flag 2 hides an item and takes it off the list, so the positions behind it move up: B is now
  // position 0 and the value reads "B". The notification carries both the flag change and the
  // adapted value.
  p.SetItemFlag(0, 2);
  EXPECT_EQ(p.GetRange(), Texts({"B", "C"}));
  EXPECT_EQ(p.ValueStr(false), QStringLiteral("B"));
  ASSERT_FALSE(sink.heard.empty());
  EXPECT_EQ(sink.heard.back(), REASON_FLAG | REASON_ADAPTED);
  // Turns an item's index into its position on the list: C is item 2 but stands at 1 now that A is
  // hidden.
  EXPECT_EQ(p.GetIndex(2), 1);
  EXPECT_EQ(p.SetItemFlag(9, 1), 1);
  EXPECT_EQ(p.SetItemFlag(QStringLiteral("nope"), 1), 1);
}

// Values are positions among the listed items; texts name items. With a
// hidden item before the listed ones the two differ and every text form
// must still name the item the text says.
TEST_F(EnumTest, TextsNameTheirItemBehindAHiddenOne) {
  p.SetItemFlag(0, 2);  // A hidden: B is position 0, C position 1
  p.SetValue(1);
  EXPECT_EQ(p.SetValue(QStringLiteral("B")), 0);
  EXPECT_EQ(p.ValueStr(false), QStringLiteral("B"));
  EXPECT_EQ(p.SetValue(QStringLiteral("C")), 0);
  EXPECT_EQ(p.Value(), 1);
  EXPECT_EQ(p.ValueStr(false), QStringLiteral("C"));
  EXPECT_EQ(p.RequestedValueStr(false), QStringLiteral("C"));
  p.SetValue(0);
  EXPECT_EQ(p.RequestedValueStr(false), QStringLiteral("B"));
  p.SetValue(QStringLiteral("A"));  // not listed: nothing changes
  EXPECT_EQ(p.ValueStr(false), QStringLiteral("B"));
  p.SetDefaultValue(QStringLiteral("C"));
  EXPECT_EQ(p.DefaultValue(), 1);
  EXPECT_EQ(p.DefaultValueStr(false), QStringLiteral("C"));
  p.SetToDefault();
  EXPECT_EQ(p.ValueStr(false), QStringLiteral("C"));
}

TEST_F(EnumTest, EditingTheItemList) {
  p.AddItem(QStringLiteral("D"), 1);
  EXPECT_EQ(p.GetRange(), Texts({"A", "B", "C"}));
  // NumItem counts each item held, also D, which GetRange leaves out.
  EXPECT_EQ(p.NumItem(), 4);
  p.InsertItem(1, QStringLiteral("X"), 1);
  EXPECT_EQ(p.GetRange(), Texts({"A", "X", "B", "C"}));
  EXPECT_EQ(p.InsertItem(9, QStringLiteral("Y"), 0), 1);
  EXPECT_EQ(p.RemoveItem(QStringLiteral("X")), 0);
  EXPECT_EQ(p.GetRange(), Texts({"A", "B", "C"}));
  EXPECT_EQ(p.RemoveItem(QStringLiteral("nope")), 1);
  // The flag list may be shorter than the texts: it hides P, and the items without a flag are
  // listed.
  p.SetRange(Texts({"P", "Q", "R"}), {2});
  EXPECT_EQ(p.GetRange(), Texts({"Q", "R"}));

  // The same definition again notifies nothing; with no flags it differs.
  p.SetRange(Texts({"P", "Q", "R"}), {0, 0, 0});
  // Emptied first, so that only the repeated definition is judged.
  sink.heard.clear();
  p.SetRange(Texts({"P", "Q", "R"}), {0, 0, 0});
  EXPECT_TRUE(sink.heard.empty());
  p.SetRange(Texts({"P", "Q", "R"}), {});
  EXPECT_FALSE(sink.heard.empty());

  EXPECT_EQ(p.SetItem(1, QStringLiteral("Q2"), 0), 0);
  EXPECT_EQ(p.GetItemString(1), QStringLiteral("Q2"));
  // Starts with a value no item here has, so the 0 read back must have been written by the call.
  ENUMITEMFLAG flag = 9;
  QString text;
  p.GetItem(1, text, flag);
  EXPECT_EQ(text, QStringLiteral("Q2"));
  EXPECT_EQ(flag, 0);
  char buffer[8];
  int capacity = sizeof buffer;
  EXPECT_EQ(p.GetItem(1, buffer, &capacity, flag), 1);
  EXPECT_STREQ(buffer, "Q2");
  int index = 0;
  EXPECT_EQ(p.GetItem("R", &index, flag), 1);
  EXPECT_EQ(index, 2);
}

TEST_F(EnumTest, DefaultValue) {
  sink.heard.clear();
  p.SetDefaultValue(2);
  // A new default is reported as a change of range and does not move the value; only SetToDefault
  // requests it.
  EXPECT_EQ(sink.heard, (std::vector<int>{REASON_RANGE}));
  p.SetToDefault();
  EXPECT_EQ(p.RequestedValue(), 2);
  EXPECT_EQ(p.Value(), 2);
}

TEST(EnumProperty, StaticTextsMayShrink) {
  std::vector<QString> texts = Texts({"A", "B", "C"});
  SPropertyEnum p;
  // Passing a pointer makes the property read the caller's own vector. Such a list cannot be
  // edited through the property, so adding, inserting, removing and replacing answer 1.
  p.Initialize(QStringLiteral("E"), nullptr, 2, &texts, 0);
  EXPECT_EQ(p.ValueStr(false), QStringLiteral("C"));
  EXPECT_EQ(p.AddItem(QStringLiteral("D"), 0), 1);
  EXPECT_EQ(p.InsertItem(0, QStringLiteral("D"), 0), 1);
  EXPECT_EQ(p.RemoveItem(0), 1);
  EXPECT_EQ(p.SetItem(0, QStringLiteral("D"), 0), 1);
  EXPECT_EQ(p.SetRange(Texts({"D"}), {}), 1);
  // The value is still 2 while the list has one text left; lookups check the current size and give
  // an empty text, or -1 for an index.
  texts.resize(1);
  EXPECT_EQ(p.ValueStr(false), QString()); // read within the caller's list only
  EXPECT_EQ(p.GetIndex(QStringLiteral("C")), -1);
  EXPECT_STREQ(p.GetItemStr(2), "");
  EXPECT_EQ(p.SetItemFlag(0, 1), 0); // flags still can change
}

// A text naming no item requests -1, which is no item, also when an item's
// text is empty; that item is still chosen by its index.
TEST(EnumProperty, UnmatchedTextBesideAnEmptyItem) {
  SPropertyEnum p;
  p.Initialize(QStringLiteral("E"), nullptr, 0, Texts({"A", ""}), 0);
  p.SetValue(QStringLiteral("nope"));
  EXPECT_EQ(p.Value(), 0);
  EXPECT_EQ(p.ValueStr(false), QStringLiteral("A"));
  // The request keeps the -1 while the value stays at a real item.
  EXPECT_EQ(p.RequestedValue(), -1);
  p.SetValue(-1);
  EXPECT_EQ(p.Value(), 0);
  // The empty text belongs to an item like any other, so index 1 is a valid choice.
  p.SetValue(1);
  EXPECT_EQ(p.Value(), 1);
  EXPECT_EQ(p.ValueStr(false), QString());
  p.SetValue(QStringLiteral("A"));
  EXPECT_EQ(p.Value(), 0);
}

TEST(EnumProperty, CallerOwnedItemsAreNotFreed) {
  // These items live outside the block below and so outlast the property that points to them. B
  // has flag 2 and is therefore missing from the range.
  EnumItem a{QStringLiteral("A"), 0}, b{QStringLiteral("B"), 2};
  std::vector<EnumItem*> items = {&a, &b};
  {
    SPropertyEnum p;
    p.Initialize(QStringLiteral("E"), nullptr, 0, Texts({"X"}), 0);
    EXPECT_EQ(p.SetRange(items), 0);
    EXPECT_EQ(p.SetRange(items), 0);
    EXPECT_EQ(p.GetRange(), Texts({"A"}));
    // Mixes an item the property creates itself with those of the caller, so both kinds of
    // ownership meet in one list.
    p.AddItem(QStringLiteral("Owned"), 0);
    p.RemoveItem(0); // a caller's item leaves without being freed
  }
  EXPECT_EQ(a.text, QStringLiteral("A")); // still ours, under ASan too
  EXPECT_EQ(b.text, QStringLiteral("B"));
}

// ---- String ----

TEST(StringProperty, Text) {
  SPropertyStr p;
  Recorder sink;
  p.Initialize(QStringLiteral("S"), nullptr, QStringLiteral("ABC"), 0);
  p.AttachEventSink(&sink);
  // Texts differing only in case are different values, so this is a change and is heard.
  EXPECT_EQ(p.SetValue(QStringLiteral("abc")), 0);
  EXPECT_EQ(sink.heard, (std::vector<int>{REASON_REQUESTED | REASON_ADAPTED}));
  // The same text again answers 0 but notifies nobody, which leaves the sink at one entry.
  EXPECT_EQ(p.SetValue(QStringLiteral("abc")), 0);
  EXPECT_EQ(sink.heard.size(), 1u);
  EXPECT_EQ(p.ValueStr(true), p.ValueStr(false));
  p.SetDefaultValue(QStringLiteral("def"));
  EXPECT_EQ(p.Value(), QStringLiteral("abc"));
  p.SetToDefault();
  EXPECT_EQ(p.Value(), QStringLiteral("def"));

  SPropertyStr empty;
  empty.Initialize(QStringLiteral("E"), nullptr, QString(), 0);
  // A null QString and an empty one count as the same text, so neither call is a change and both
  // answer 0. Setting "x" is a change, and with no sink to hear it the answer is 1.
  EXPECT_EQ(empty.SetValue(QString()), 0);
  EXPECT_EQ(empty.SetValue(QStringLiteral("")), 0);
  EXPECT_EQ(empty.SetValue(QStringLiteral("x")), 1); // no sink
}

// Spaces around the number are ignored, and text that is no number reads as 0. The integer is
// rounded, so 2.5 gives 3, and held within its range, so 1e30 gives INT32_MAX.
TEST(StringProperty, NumbersItSpells) {
  const struct {
    const char* text;
    double number;
    int integer;
  } cases[] = {{"42", 42, 42}, {" 2.5 ", 2.5, 3}, {"-7", -7, -7}, {"abc", 0, 0}, {"", 0, 0}, {"1e30", 1e30, INT32_MAX}};
  for (const auto& c : cases) {
    SPropertyStr p;
    p.Initialize(QStringLiteral("S"), nullptr, QString::fromLatin1(c.text), 0);
    EXPECT_DOUBLE_EQ(p.ValueDbl(), c.number) << c.text;
    EXPECT_EQ(p.ValueInt(), c.integer) << c.text;
    EXPECT_EQ(p.ValueBool(), c.number != 0) << c.text;
    EXPECT_EQ(p.SetValue(5), 1); // set as text only
  }
}

// ---- Action ----

TEST(ActionProperty, Fires) {
  SPropertyAction a;
  Recorder sink;
  a.Initialize(QStringLiteral("Go"), nullptr, 0);
  a.AttachEventSink(&sink);
  // An action has no value to compare, so firing it twice notifies twice.
  EXPECT_EQ(a.Set(), 0);
  EXPECT_EQ(a.Set(), 0);
  EXPECT_EQ(sink.heard, (std::vector<int>{REASON_ACTION, REASON_ACTION}));
  // With its only sink switched off nobody hears the action, and Set answers 1.
  a.SetNotifyState(NOTIFY_OFF, &sink);
  EXPECT_EQ(a.Set(), 1);
  a.SetNotifyState(NOTIFY_ON, &sink);
  EXPECT_EQ(a.Set(), 0);
  EXPECT_EQ(sink.heard.size(), 3u);
  // Writing a value or resetting to default is refused and must not fire the action, so the sink
  // still has three entries.
  EXPECT_EQ(a.SetValue(1), 1);
  EXPECT_EQ(a.SetValue(QStringLiteral("x")), 1);
  EXPECT_EQ(a.SetToDefault(), 1);
  EXPECT_EQ(sink.heard.size(), 3u);
  EXPECT_EQ(a.ValueStr(true), QString());
  EXPECT_EQ(a.Type(), 5);
  a.SetFlag(FLAG_READONLY, true);
  // Read-only has a code of its own, 2, distinct from the 1 for an action that nobody heard.
  EXPECT_EQ(a.Set(), 2);
}

TEST(ActionProperty, NestedFiring) {
  SPropertyAction a;
  Recorder sink;
  a.Initialize(QStringLiteral("Go"), nullptr, 0);
  a.AttachEventSink(&sink);
  // Fires the same action again from inside its own notification. The size check ends the
  // recursion: the first entry is already noted when this runs, and the second call finds two.
  sink.action = [&](ISProperty&, int) {
    if (sink.heard.size() == 1)
      a.Set();
  };
  a.Set();
  // Both firings are heard, so one made during a notification is not dropped.
  EXPECT_EQ(sink.heard, (std::vector<int>{REASON_ACTION, REASON_ACTION}));
}

} // namespace
