// The changed set of the setup bags: what a driver learns from it about a
// tree of bags, and the getters that report a value with its flag.
#include <acquisition/CAcqBag.h>

#include <QtTest>

#include <climits>

namespace {

// A setup bag with one property per value type, so that the getters can be tried across types.
class Bag : public CAcqBag {
public:
  explicit Bag(const QString& name) : CAcqBag(name) {
    InitializeProperty(m_Count, QStringLiteral("Count"), 3, 0, 100, 1, QString(), 1);
    InitializeProperty(m_Level, QStringLiteral("Level"), 0.5, -1, 1, 0.001, QStringLiteral("V"), 1);
    InitializeProperty(m_Mode, QStringLiteral("Mode"), 1, {QStringLiteral("Off"), QStringLiteral("On")}, 1);
    InitializeProperty(m_Text, QStringLiteral("Text"), QStringLiteral("12"), 1);
    // The value does not fit in 32 bits, so a getter that passed it through an int would return
    // another number.
    InitializeProperty(m_Big, QStringLiteral("Big"), 5000000000L, 0, LONG_MAX, 1, QString(), 1);
    // Marks this bag's own properties; the argument leaves out bags below, of which there are none
    // yet.
    SetAllChanged(false);
  }
  // Links a value change to the changed set: the tests call SetValue and then expect IsChanged to
  // be true for that property.
  int OnPropertyNotify(ISProperty& property, int) override {
    SetChanged(property);
    return 0;
  }
  SPropertyInt m_Count;
  SPropertyDbl m_Level;
  SPropertyEnum m_Mode;
  SPropertyStr m_Text;
  SPropertyInt64 m_Big;
};

// A digitizer-like tree: two channel bags and a result that is no setup bag.
struct Tree {
  // The result bag is not a CAcqBag, so recursive calls on the top bag also meet a child of
  // another type.
  Tree() {
    top.InsertObject(&result, -1);
    top.InsertObject(&a, -1);
    top.InsertObject(&b, -1);
    a.InsertObject(&deep, -1);
  }
  // The bags are members of this struct, so they are taken out of the tree, deepest first, before
  // their own destructors run.
  ~Tree() {
    a.RemoveObject(&deep);
    top.RemoveObject(&b);
    top.RemoveObject(&a);
    top.RemoveObject(&result);
  }
  Bag top{QStringLiteral("Digitizer1")};
  SBag<ISBag, IBag> result{QStringLiteral("Result")};
  Bag a{QStringLiteral("A")};
  Bag b{QStringLiteral("B")};
  Bag deep{QStringLiteral("DBS")};
};

} // namespace

class AcqBagTest : public QObject {
  Q_OBJECT
private slots:
  void FreshBagHasEverythingChanged() {
    Bag bag(QStringLiteral("X"));
    QVERIFY(bag.HasChanges(false));
    for (const char* name : {"Count", "Level", "Mode", "Text", "Big"})
      QVERIFY2(bag.IsChanged(QLatin1String(name)), name);
    // Property names are matched with case.
    QVERIFY(!bag.IsChanged(QStringLiteral("count")));
  }

  // A change deep down shows through every level above it, not beside it.
  void ChangesShowUpwards() {
    Tree t;
    // New bags start with everything marked, so the whole tree must be cleared before a single
    // change can be traced.
    t.top.ClearChanged(true);
    QVERIFY(!t.top.HasChanges(true));
    QVERIFY(!t.deep.HasChanges(false));
    t.deep.m_Count.SetValue(7);
    QVERIFY(t.deep.IsChanged(QStringLiteral("Count")));
    QVERIFY(t.a.HasChanges(true));
    // With false only the bag's own properties count; A has none changed, and it answered true
    // above only because of the bag below it.
    QVERIFY(!t.a.HasChanges(false));
    QVERIFY(t.top.HasChanges(true));
    QVERIFY(!t.top.HasChanges(false));
    QVERIFY(!t.b.HasChanges(true));
    // Clearing one level leaves the levels below it.
    t.top.ClearChanged(false);
    QVERIFY(t.top.HasChanges(true));
    t.top.ClearChanged(true);
    QVERIFY(!t.top.HasChanges(true));
  }

  void SetAllChangedRecurses() {
    Tree t;
    t.top.ClearChanged(true);
    // Without recursion only the top bag is marked, which the still clear A shows.
    t.top.SetAllChanged(false);
    QVERIFY(!t.a.HasChanges(false));
    t.top.SetAllChanged(true);
    QVERIFY(t.b.IsChanged(QStringLiteral("Big")));
    QVERIFY(t.deep.IsChanged(QStringLiteral("Text")));
  }

  void GettersReportTheFlag() {
    Bag bag(QStringLiteral("X"));
    bag.ClearChanged(false);
    bag.m_Level.SetValue(0.25);
    bool changed = false;
    QCOMPARE(bag.GetDbl(QStringLiteral("Level"), &changed), 0.25);
    QVERIFY(changed);
    QCOMPARE(bag.GetInt(QStringLiteral("Count"), &changed), 3);
    // The flag is still true from the Level call, so this shows that the getter writes false and
    // does not merely leave the variable alone.
    QVERIFY(!changed);
    QCOMPARE(bag.GetInt64(QStringLiteral("Big"), &changed), qint64(5000000000LL));
    // An enum read as a string gives the text of its entry, and read as an integer its index: here
    // "On" and 1.
    QCOMPARE(bag.GetString(QStringLiteral("Mode"), &changed), QStringLiteral("On"));
    // Every property type answers every numeric form.
    QCOMPARE(bag.GetInt(QStringLiteral("Mode")), 1);
    QCOMPARE(bag.GetDbl(QStringLiteral("Count")), 3.0);
    QCOMPARE(bag.GetInt64(QStringLiteral("Text")), 12L);
    QCOMPARE(bag.GetValueStr(QStringLiteral("Level")), bag.m_Level.ValueStr(false));
  }

  // Get returns 0 when the property exists and 1 when it does not. On a miss the output keeps its
  // old value, which -5 and "kept" make visible, while the flag is still written as false; it is
  // set to true beforehand so that this shows.
  void LookUpGetters() {
    Bag bag(QStringLiteral("X"));
    int i = -5;
    qint64 l = -5;
    double d = -5;
    QString s = QStringLiteral("kept");
    bool changed = true;
    QCOMPARE(bag.Get(QStringLiteral("Missing"), &i, &changed), 1);
    QCOMPARE(i, -5);
    QVERIFY(!changed);
    changed = true;
    QCOMPARE(bag.Get(QStringLiteral("Missing"), &s, &changed), 1);
    QCOMPARE(s, QStringLiteral("kept"));
    QVERIFY(!changed);
    bag.ClearChanged(false);
    QCOMPARE(bag.Get(QStringLiteral("Count"), &i, &changed), 0);
    QCOMPARE(i, 3);
    QVERIFY(!changed);
    // Mode starts at 1, so 0 is a real change: the text becomes "Off" and the flag true, while
    // Count above stayed unflagged.
    bag.m_Mode.SetValue(0);
    QCOMPARE(bag.Get(QStringLiteral("Mode"), &s, &changed), 0);
    QCOMPARE(s, QStringLiteral("Off"));
    QVERIFY(changed);
    QCOMPARE(bag.Get(QStringLiteral("Big"), &l, &changed), 0);
    QCOMPARE(l, qint64(5000000000LL));
    QCOMPARE(bag.Get(QStringLiteral("Level"), &d, &changed), 0);
    QCOMPARE(d, 0.5);
  }
};

QTEST_GUILESS_MAIN(AcqBagTest)
#include "acqbag_test.moc"
