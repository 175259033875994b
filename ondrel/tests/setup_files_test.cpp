// The setup files: what a tree writes for each kind, how a document is
// applied (values, names, nesting, broken files), writes that fail, and the
// program's own loads, saves and dialogs around a start.
#include <DialogWatcher.h>
#include <HangBound.h>
#include <ShippedProgram.h>

#include <data/CExportManager.h>
#include <data/CMemoryManager.h>
#include <data/CShortResult.h>
#include <data/FileNames.h>
#include <data/SetupManager.h>
#include <graphs/CGraph.h>
#include <graphs/CGraphList.h>
#include <graphs/CView.h>
#include <graphs/GraphView.h>
#include <math/CMathManager.h>
#include <math/CMeasure.h>
#include <math/CMeasureManager.h>
#include <shell/CMDIMgr.h>
#include <shell/CPreference.h>
#include <shell/Flags.h>
#include <shell/TopMenu.h>
#include <shell/UserFolder.h>
#include <views/CHierarchyView.h>

#include <SLog.h>

#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cmath>
#include <deque>
#include <functional>
#include <limits>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Checks how a tree of bags is written to setup files and read back, first on a small tree built
// in memory, then on the whole program started in this process. The small tests save or load
// through a Tree and judge the file's bytes, the property values and the log. The program tests
// redirect the user folder, start a ShippedProgram, wait until its setup is opened, change nodes
// by dotted path, then close, save or open a file. The redirect has to come before the start,
// because the start reads its setup files from that folder and the close rewrites them there.
struct Bag : SBag<ISBag, IBag> {
  explicit Bag(const QString& name) : SBag(name) {}
};

// One property of every kind, with the flags that decide the files.
struct Props : SBag<ISBag, IBag> {
  explicit Props(const QString& name) : SBag(name) {
    const double inf = std::numeric_limits<double>::infinity();
    // Going by the expected documents, 0x1 puts a property into kind 0 and 0x200 into kind 1, so
    // 0x201 appears in both. The extra 0x4 in 0x5 keeps hidden out of both, and so does a plain 0.
    // Those documents list the keys in the order of these calls, so a saved property added here
    // needs its line at the same place there.
    InitializeProperty(dev, QStringLiteral("dev"), 7, 0, 100, 1, QString(), 0x1);
    InitializeProperty(pref, QStringLiteral("pref"), 8, 0, 100, 1, QString(), 0x200);
    InitializeProperty(both, QStringLiteral("both"), 9, 0, 100, 1, QString(), 0x201);
    InitializeProperty(hidden, QStringLiteral("hidden"), 10, 0, 100, 1, QString(), 0x5);
    InitializeProperty(none, QStringLiteral("none"), 11, 0, 100, 1, QString(), 0);
    // The bounds are the whole range of long, so a number too large for 64 bits is seen to end at
    // 9223372036854775807 and not at some smaller limit of the property.
    InitializeProperty(big, QStringLiteral("big"), 5000000000L, std::numeric_limits<long>::min(),
                       std::numeric_limits<long>::max(), 1, QString(), 0x1);
    // The bounds leave room for the exact read-back test, which stores values from 1e300 down to
    // 5e-324 here.
    InitializeProperty(ratio, QStringLiteral("ratio"), 0.1, -1e300, 1e300, -1, QString(), 0x1);
    // A grain of 1 keeps infinity (a relative grain would make it NaN).
    InitializeProperty(far, QStringLiteral("far"), inf, -inf, inf, 1, QString(), 0x1);
    InitializeProperty(on, QStringLiteral("on"), true, {}, 0x1);
    // The value is the index 1, but the file carries the entry's text, so the device document
    // shows "Two".
    InitializeProperty(mode, QStringLiteral("mode"), 1, {QStringLiteral("One"), QStringLiteral("Two")}, 0x1);
    // Mixes two-byte and three-byte UTF-8 characters with quotes: the expected file keeps the
    // characters as raw bytes and escapes just the quotes.
    InitializeProperty(text, QStringLiteral("text"), QStringLiteral("Gr\u00fc\u00dfe \u2713 \"q\""), 0x1);
  }
  SPropertyInt dev, pref, both, hidden, none;
  SPropertyInt64 big;
  SPropertyDbl ratio, far;
  SPropertyBool on;
  SPropertyEnum mode;
  SPropertyStr text;
};

// One double whose flags the caller picks, so the same shape can stand for a saved bag, an unsaved
// one and a skipped one.
struct Flagged : SBag<ISBag, IBag> {
  Flagged(const QString& name, double value, int flags) : SBag(name) {
    InitializeProperty(x, QStringLiteral("x"), value, -10, 10, -1, QString(), flags);
  }
  SPropertyDbl x;
};

// The root "ondrel" with its log and setup manager, and below it:
//   A       every kind of property
//   Skip    bag flag 0x20 over savable properties
//   Holder  no properties; its child Inner has a saved one
//   X       unsaved properties only; its child Y too, whose child Z has a
//           saved one: X is no object of its own, Y stands in its place
struct Tree {
  // The x values differ from bag to bag (1, 1.5, 2, 3, 4), so a number in a written file tells
  // which bag it came from.
  Tree() : root(QStringLiteral("ondrel")), a(QStringLiteral("A")), skip(QStringLiteral("Skip"), 1, 0x201),
           holder(QStringLiteral("Holder")), inner(QStringLiteral("Inner"), 1.5, 0x1),
           x(QStringLiteral("X"), 2, 0), y(QStringLiteral("Y"), 3, 0), z(QStringLiteral("Z"), 4, 0x1) {
    root.InitializeProperty(level, QStringLiteral("level"), 1, 0, 100, 1, QString(), 0x1);
    // The property's 0x201 would put it into both files, so its absence from them can come just
    // from this bag flag.
    skip.SetFlag(BagFlag::kNotSaved, true);
    holder.InsertObject(&inner, -1);
    y.InsertObject(&z, -1);
    x.InsertObject(&y, -1);
    // This order gives the order A, Holder, Y of the keys in the device document. The log hangs in
    // the tree as well and leaves no key there.
    for (ISObject* o : std::initializer_list<ISObject*>{&a, &skip, &holder, &x, &log})
      root.InsertObject(o, -1);
    manager = new SetupManager(nullptr);
    root.InsertObject(manager, -1);
  }
  ~Tree() {
    // The root is declared first and therefore destroyed last, after the nodes it lists. Taking
    // them out here keeps it from holding pointers to members that are already gone. The manager
    // comes from new, so it is removed and then deleted by hand.
    root.RemoveObject(manager);
    delete manager;
    for (ISObject* o : std::initializer_list<ISObject*>{&a, &skip, &holder, &x, &log})
      root.RemoveObject(o);
  }
  // Turns the log records of one source into "type|title|message" strings that a test can compare
  // whole. In the expected lines type 1 stands before openings and writes, type 3 before failures.
  // The tests count on the oldest record coming first.
  QStringList Lines(const QString& source = QStringLiteral("SetupManager")) {
    std::deque<LogInfo> records;
    log.GetLogs(source, SLog::kMaxRecords, records);
    QStringList lines;
    for (const LogInfo& r : records)
      lines << QString::number(int(r.type)) + QLatin1Char('|') + r.title + QLatin1Char('|') + r.message;
    return lines;
  }
  Bag root;
  SPropertyInt level;
  Props a;
  Flagged skip;
  Bag holder;
  Flagged inner;
  Flagged x, y, z;
  SLog log;
  SetupManager* manager = nullptr;
};

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  // The marker for a file that cannot be opened differs from the empty array an empty file gives,
  // so a comparison tells the two apart.
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  // The byte count is compared too, so a short write makes the caller's QVERIFY fail instead of
  // leaving a cut document to be tested.
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Wraps inner in that many objects, each holding the next under the same name: name a, 2 levels
// and {} give {"a":{"a":{}}}. With 0 levels inner comes back as it is. The text is built in a
// loop, so 100000 levels cost no stack here.
QByteArray Nested(const QByteArray& name, int levels, const QByteArray& inner) {
  QByteArray open, close;
  for (int i = 0; i < levels; ++i) {
    open += "{\"" + name + "\":";
    close += "}";
  }
  return open + inner + close;
}

// Numbers as plain decimals, the rest as the property's text.
QString Shown(ISProperty& p) {
  // The numeric kinds are read as numbers, so the expected values in the data rows do not depend
  // on how a property formats its own text.
  switch (p.Type()) {
  case 0: return QString::number(p.ValueInt());
  case 6: return QString::number(p.ValueInt64());
  // 15 significant digits print 0.1 as 0.1, where 17 would give 0.10000000000000001. The bit-exact
  // check is made elsewhere, in DoublesReadBackExactly.
  case 1: return QString::number(p.ValueDbl(), 'g', 15);
  default: return p.ValueStr(false);
  }
}

// /usr/bin/python3's json on a file: what it says, or the error.
QString PythonCheck(const QString& path, const QString& script) {
  QProcess p;
  // The script goes in by -c, so the path that follows arrives as sys.argv[1].
  p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path});
  if (!p.waitForFinished(30000))
    return QStringLiteral("python3 did not finish");
  // Errors are appended to the output, so a Python traceback, from bad JSON or from the
  // indentation assert, shows up in the failed comparison. Trimming drops the newline that print
  // adds.
  return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()).trimmed();
}

// Parses with order kept and checks that each line is indented 4 spaces
// per open level; prints the top-level keys and those of GUI.MDI.
const QString kJsonCheck = QStringLiteral(R"(
import json, sys
text = open(sys.argv[1], encoding='utf-8').read()
doc = json.loads(text, object_pairs_hook=lambda pairs: pairs)
depth = 0
for line in text.split('\n'):
    s = line.strip()
    d = depth - 1 if s.startswith('}') else depth
    assert line.startswith(' ' * (4 * d)) and not line.startswith(' ' * (4 * d + 1)), line
    depth += s.count('{') - s.count('}')
top = [k for k, v in doc]
gui = dict(doc).get('GUI', [])
mdi = dict(gui).get('MDI', [])
print('|'.join(top))
print('|'.join(k for k, v in mdi))
)");

// A per-user folder of its own for one test's program starts; the one
// before comes back after.
struct ScopedUserFolder {
  // The old folder is remembered in the initializer list, before the body redirects. Tests declare
  // this object ahead of the ShippedProgram, so the program is destroyed first and still finds its
  // folder while it shuts down.
  ScopedUserFolder() : m_Before(UserFolder()) { RedirectUserFolder(m_Dir.path()); }
  // The body runs before m_Dir is destroyed, so the former folder is back in force by the time the
  // temporary one is deleted.
  ~ScopedUserFolder() { RedirectUserFolder(m_Before); }
  // An empty file name gives the Setup folder itself, which one test needs to create it before the
  // program starts.
  QString Setup(const char* file) const { return m_Dir.filePath(QStringLiteral("Setup/") + QLatin1String(file)); }
  QTemporaryDir m_Dir;
  QString m_Before;
};

// Looks for a direct child by its exact name, where GetObject takes a dotted path.
// "Graph/../../out" has dots of its own and would be split there. A null bag gives null, so the
// result of a failed lookup can be passed straight in.
ISBag* ChildNamedIn(ISBag* bag, const char* name) {
  return bag ? SetupFile::ChildNamed(bag, QString::fromLatin1(name)) : nullptr;
}

SetupManager* ManagerOf(CMainApplication& root) {
  return dynamic_cast<SetupManager*>(root.GetObject(QStringLiteral("SetupManager")));
}

// The same line format as Tree::Lines, taken from the running program's own log. Without a log the
// list is empty, so a comparison fails instead of reading through a null pointer.
QStringList AppLines(CMainApplication& root) {
  QStringList lines;
  auto* log = dynamic_cast<SLog*>(root.GetObject(QStringLiteral("Log")));
  std::deque<LogInfo> records;
  if (log)
    log->GetLogs(QStringLiteral("SetupManager"), SLog::kMaxRecords, records);
  for (const LogInfo& r : records)
    lines << QString::number(int(r.type)) + QLatin1Char('|') + r.title + QLatin1Char('|') + r.message;
  return lines;
}

// A waveform file of 16-bit codes in `folder`; its path, or empty.
QString CodesFile(const QString& folder, const char* name, const std::vector<int16_t>& codes) {
  const QString path = QDir(folder).filePath(QLatin1String(name));
  // Two bytes per code in the machine's byte order, with no header: {1, 2, 3} makes a file of 6
  // bytes.
  const QByteArray bytes(reinterpret_cast<const char*>(codes.data()), int(codes.size() * 2));
  return WriteFile(path, bytes) ? path : QString();
}

// In a started program: memories M1 and M2 of two such files in `folder`,
// a math node F5 and a measurement P1 on M2, which is also the standard
// source every measurement takes, and Graph 3 with a view of F5.
void MakeNodesOnM2(ShippedProgram& p, const QString& folder) {
  auto* memories = dynamic_cast<CMemoryManager*>(p.Root().GetObject(QStringLiteral("Memory")));
  auto* math = dynamic_cast<CMathManager*>(p.Root().GetObject(QStringLiteral("Math")));
  auto* measures = dynamic_cast<CMeasureManager*>(p.Root().GetObject(QStringLiteral("Measure")));
  // A failing QVERIFY or QCOMPARE returns from this helper but not from the test that called it,
  // which is why the callers ask QTest::currentTestFailed() right afterwards.
  QVERIFY(memories && math && measures);
  // The manager picks the names itself. They are checked because the paths below, and the texts
  // expected in the saved files, spell out Memory.M2.
  QCOMPARE(memories->AddMemoryForFile(CodesFile(folder, "a.bin", {1, 2, 3}))->Name(), QStringLiteral("M1"));
  QCOMPARE(memories->AddMemoryForFile(CodesFile(folder, "b.bin", {4, 5, 6, 7}))->Name(), QStringLiteral("M2"));
  QVERIFY(math->AddMath(QStringLiteral("F5")) && measures->AddMeasure(QStringLiteral("P1")));
  // Makes M2 the standard source as well, so deleting it later leaves two things to tell apart
  // after a load: the nodes' own sources, which are kept, and the standard source, which goes back
  // to a channel.
  QCOMPARE(p.Root().Set(QStringLiteral("Measure.Standard source"), QStringLiteral("Memory.M2")), 0);
  QCOMPARE(p.Root().Set(QStringLiteral("Math.F5.Source"), QStringLiteral("Memory.M2")), 0);
  QString window = QStringLiteral("Graph 3");
  p.m_App->Gui().MdiManager()->AddGraph(window);
  auto* graph = dynamic_cast<CGraph*>(p.Root().GetObject(QStringLiteral("GUI.MDI.Graph 3")));
  QVERIFY(graph);
  // With just a source given the view gets the name View1, without a space. The three-argument
  // call in RoundTrip asks for "View 1" by name, so the two paths are not interchangeable.
  graph->OnAddView(QStringLiteral("Math.F5"));
  QVERIFY(graph->GetObject(QStringLiteral("View1")));
}

// Removes a memory that nodes may still name as their source. That is how the tests get a saved
// "Memory.M2" that points at nothing.
void DeleteMemory(ShippedProgram& p, const QString& name) {
  if (auto* memories = dynamic_cast<CMemoryManager*>(p.Root().GetObject(QStringLiteral("Memory"))))
    memories->OnRemoveMemoryNodes({name});
}

} // namespace

class SetupFilesTest : public QObject {
  Q_OBJECT
  QTemporaryDir m_User;

private slots:
  // Puts the whole class on a temporary folder, so a program start in a test does not read or
  // rewrite the setup files of the user running it. Each ScopedUserFolder later swaps in its own
  // folder and returns to this one.
  void initTestCase() {
    QVERIFY(m_User.isValid());
    RedirectUserFolder(m_User.path());
  }
  void cleanupTestCase() { RedirectUserFolder(QString()); }

  // The documents are compared byte for byte, so they also fix the layout: four spaces per level,
  // a whole double written as 4.0, infinity as null, and no newline after the last brace. Skip,
  // the log and the manager leave no trace, and X gives its place to Y.
  void WritesEachKindsProperties_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("document");
    QTest::newRow("device") << 0
                            << QByteArray("{\n"
                                          "    \"level\": 1,\n"
                                          "    \"A\": {\n"
                                          "        \"dev\": 7,\n"
                                          "        \"both\": 9,\n"
                                          "        \"big\": 5000000000,\n"
                                          "        \"ratio\": 0.1,\n"
                                          "        \"far\": null,\n"
                                          "        \"on\": true,\n"
                                          "        \"mode\": \"Two\",\n"
                                          "        \"text\": \"Gr\xc3\xbc\xc3\x9f" "e \xe2\x9c\x93 \\\"q\\\"\"\n"
                                          "    },\n"
                                          "    \"Holder\": {\n"
                                          "        \"Inner\": {\n"
                                          "            \"x\": 1.5\n"
                                          "        }\n"
                                          "    },\n"
                                          "    \"Y\": {\n"
                                          "        \"Z\": {\n"
                                          "            \"x\": 4.0\n"
                                          "        }\n"
                                          "    }\n"
                                          "}");
    // Holder, whose child has nothing for this kind, is left out altogether and not written as an
    // empty object. Skip's property carries 0x200, yet the bag flag keeps it out here too.
    QTest::newRow("preference") << 1
                                << QByteArray("{\n"
                                              "    \"A\": {\n"
                                              "        \"pref\": 8,\n"
                                              "        \"both\": 9\n"
                                              "    }\n"
                                              "}");
  }
  void WritesEachKindsProperties() {
    QFETCH(int, kind);
    QFETCH(QByteArray, document);
    Tree t;
    // If the property had already lost its infinity, the null expected in the device file would
    // test nothing about writing infinite doubles.
    QVERIFY(std::isinf(t.a.far.ValueDbl()));
    const QString path = m_User.filePath(QStringLiteral("kind%1.json").arg(kind));
    // The spy has to be connected before the save, since it records just the signals sent after it
    // was made.
    QSignalSpy status(t.manager, &SetupManager::sigUpdateStatusbar);
    t.manager->SaveSetup(&t.root, kind, path);
    QCOMPARE(ReadAll(path), document);
    QCOMPARE(t.Lines().last(), QStringLiteral("1|Write|") + path);
    QCOMPARE(status.count(), 1);
    QCOMPARE(status.at(0).at(0).toString(), QStringLiteral("File Saved to : ") + path);
    // The infinite double still leaves valid JSON for an outside reader.
    QCOMPARE(PythonCheck(path, kJsonCheck).section(QLatin1Char('\n'), 0, 0),
             QString::fromLatin1(kind == 0 ? "level|A|Holder|Y" : "A"));
  }

  // Every row starts from a new Tree, so an expected value equal to the starting one (dev 7, ratio
  // 0.1, level 1, Inner.x 1.5) means that the document left the property alone.
  void AppliesDocuments_data() {
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("error"); // the title of the error logged, if any
    const QString none;
    QTest::newRow("text, UTF-8") << QByteArray("{\"A\": {\"text\": \"\xc3\xa9t\xc3\xa9 \xe2\x9c\x93\"}}") << "A.text"
                                 << QStringLiteral("\u00e9t\u00e9 \u2713") << none;
    QTest::newRow("false is 0") << QByteArray("{\"A\": {\"on\": false}}") << "A.on" << "False" << none;
    QTest::newRow("enum by text") << QByteArray("{\"A\": {\"mode\": \"One\"}}") << "A.mode" << "One" << none;
    QTest::newRow("integer past 32 bits") << QByteArray("{\"A\": {\"big\": -6000000000}}") << "A.big" << "-6000000000"
                                          << none;
    // The number is 2^64 - 1. It ends at the upper bound of big, 2^63 - 1, and does not wrap round
    // to -1.
    QTest::newRow("integer past 64 bits") << QByteArray("{\"A\": {\"big\": 18446744073709551615}}") << "A.big"
                                          << "9223372036854775807" << none;
    QTest::newRow("double") << QByteArray("{\"A\": {\"ratio\": 0.25}}") << "A.ratio" << "0.25" << none;
    // 60 zeros stand between the point and 25, so the value is 2.5e-61. A reader that stopped
    // counting digits early would give 0 or another exponent.
    QTest::newRow("double after a long run of zeros")
        << "{\"A\": {\"ratio\": 0." + QByteArray(60, '0') + "25}}" << "A.ratio" << "2.5e-61" << none;
    // A double ends near 1.8e308. The number is not turned into infinity or clamped to 1e300: the
    // document is refused and ratio keeps 0.1.
    QTest::newRow("number past the double's range") << QByteArray("{\"A\": {\"ratio\": 1e400}}") << "A.ratio" << "0.1"
                                                     << "Invalid Setup File";
    QTest::newRow("clamped") << QByteArray("{\"A\": {\"dev\": 1000}}") << "A.dev" << "100" << none;
    // Null is also what a save writes for an infinite double, so a load has to accept it without
    // an error and leave the property as it is.
    QTest::newRow("null sets nothing") << QByteArray("{\"A\": {\"ratio\": null}}") << "A.ratio" << "0.1" << none;
    QTest::newRow("array ignored") << QByteArray("{\"A\": {\"dev\": [1, 2], \"X\": [{\"x\": 1}]}}") << "A.dev" << "7"
                                   << none;
    // A save does write level at the top of the file, but a load applies values just from the
    // objects below: level stays 1 although the document says 5, and no error is logged.
    QTest::newRow("top-level values ignored") << QByteArray("{\"level\": 5, \"A\": {\"dev\": 6}}") << "level" << "1"
                                              << none;
    QTest::newRow("unknown names ignored") << QByteArray("{\"Nope\": {\"dev\": 1}, \"A\": {\"nope\": 1, \"dev\": 3}}")
                                           << "A.dev" << "3" << none;
    // Names are matched whole, unlike the dotted paths of GetObject and Set. "Holder.Inner" is
    // looked for as one child's name and found nowhere, so x keeps 1.5.
    QTest::newRow("a dotted name is no path") << QByteArray("{\"Holder.Inner\": {\"x\": 2}}") << "Holder.Inner.x"
                                              << "1.5" << none;
    // Inside the root the name "ondrel" means the root again, and inside A the name "A" means A
    // again. The Nested rows below rely on this to go deep without needing a deep tree.
    QTest::newRow("own name finds the bag") << QByteArray("{\"ondrel\": {\"A\": {\"A\": {\"dev\": 4}}}}") << "A.dev"
                                            << "4" << none;
    QTest::newRow("values below their bag's object") << QByteArray("{\"Holder\": {\"Inner\": {\"x\": -2}}}")
                                                     << "Holder.Inner.x" << "-2" << none;
    // The count covers the named objects below the outermost one: 63 times "ondrel" and then A
    // make 64. The next row has one more wrapper, so A is the 65th and its dev is skipped with an
    // error.
    QTest::newRow("64 levels applied") << Nested("ondrel", 63, "{\"A\": {\"dev\": 12}}") << "A.dev" << "12" << none;
    QTest::newRow("deeper skipped") << Nested("ondrel", 64, "{\"A\": {\"dev\": 12}}") << "A.dev" << "7"
                                    << "Setup Too Deep";
    // Far past the limit, the load must still end with a log line. A reader that went one call
    // deeper per object could run out of stack here.
    QTest::newRow("100000 levels") << Nested("ondrel", 100000, "{}") << "A.dev" << "7" << "Setup Too Deep";
    // The arrays are balanced, so the document is valid JSON, and an array is ignored wherever it
    // stands. The row therefore expects no error, however deep the nesting.
    QTest::newRow("1000000 arrays") << "{\"A\": " + QByteArray(1000000, '[') + QByteArray(1000000, ']') + "}"
                                   << "A.dev" << "7" << none;
    QTest::newRow("top level an array") << QByteArray("[{\"A\": {\"dev\": 2}}]") << "A.dev" << "7"
                                        << "Invalid Setup File";
    QTest::newRow("top level a number") << QByteArray("5") << "A.dev" << "7" << "Invalid Setup File";
    QTest::newRow("empty file") << QByteArray() << "A.dev" << "7" << "Invalid Setup File";
    // The value 2 is complete before the text breaks off, yet dev stays 7: a document has to parse
    // to its end before anything in it is applied. The comment and the second document below are
    // refused by the same rule.
    QTest::newRow("cut short") << QByteArray("{\"A\": {\"dev\": 2}") << "A.dev" << "7" << "Invalid Setup File";
    QTest::newRow("comment") << QByteArray("{\"A\": {\"dev\": 2 /* no */}}") << "A.dev" << "7"
                             << "Invalid Setup File";
    QTest::newRow("two documents") << QByteArray("{\"A\": {\"dev\": 2}} {}") << "A.dev" << "7"
                                   << "Invalid Setup File";
  }
  void AppliesDocuments() {
    QFETCH(QByteArray, document);
    QFETCH(QString, property);
    QFETCH(QString, value);
    QFETCH(QString, error);
    Tree t;
    const QString path = m_User.filePath(QStringLiteral("load.json"));
    QVERIFY(WriteFile(path, document));
    t.manager->LoadSetup(&t.root, 0, path);
    ISProperty* p = t.root.GetProperty(property);
    QVERIFY(p);
    QCOMPARE(Shown(*p), value);
    QStringList lines = t.Lines();
    // The opening is logged before the file is judged, so this line comes first for broken
    // documents too.
    QCOMPARE(lines.value(0), QStringLiteral("1|Opening Setup File|") + path);
    // An ignored name, array or null must stay silent, and a refused document gives exactly one
    // more line.
    QCOMPARE(lines.size(), error.isEmpty() ? 1 : 2);
    if (!error.isEmpty())
      QVERIFY2(lines.value(1).startsWith(QStringLiteral("3|") + error + QStringLiteral("|") + path), qPrintable(lines.value(1)));
  }

  // A saved double reads back as the same number, to its last bit.
  void DoublesReadBackExactly() {
    // 0.1 + 0.2 needs 17 digits to survive as text, 5e-324 is the smallest double above zero, and
    // 1e300 is the upper bound of ratio.
    const double values[] = {-2499999.4674407365, 0.1 + 0.2, 1.0 / 3, 123456789.12345678, -9.87654321098765e-300,
                             5e-324, 1e300};
    for (double value : values) {
      // The second tree starts with ratio at 0.1, which is not among the values, so a load that
      // did nothing would fail every time.
      Tree saved, loaded;
      QCOMPARE(saved.a.ratio.SetValue(value), 0);
      // The property may round a value to its grain when it is set. The number to get back is the
      // one it kept, not the one it was given.
      const double kept = saved.a.ratio.ValueDbl();
      const QString path = m_User.filePath(QStringLiteral("exact.json"));
      saved.manager->SaveSetup(&saved.root, 0, path);
      loaded.manager->LoadSetup(&loaded.root, 0, path);
      QVERIFY2(loaded.a.ratio.ValueDbl() == kept, qPrintable(QString::number(value, 'g', 17)));
    }
  }

  // A file that does not exist leaves the same two log lines as one that does not parse, so the
  // log does not tell the two cases apart.
  void MissingFileIsInvalid() {
    Tree t;
    const QString path = m_User.filePath(QStringLiteral("absent.json"));
    t.manager->LoadSetup(&t.root, 0, path);
    QCOMPARE(t.Lines(), QStringList({QStringLiteral("1|Opening Setup File|") + path,
                                     QStringLiteral("3|Invalid Setup File|") + path}));
  }

  // A write that fails keeps the file before it whole and says so; the
  // status bar reports no save.
  void FailedWriteKeepsTheOldFile_data() {
    QTest::addColumn<bool>("limit"); // a file-size limit, else a folder that is a regular file
    QTest::newRow("folder is a regular file") << false;
    QTest::newRow("file-size limit") << true;
  }
  void FailedWriteKeepsTheOldFile() {
    QFETCH(bool, limit);
    QTemporaryDir dir;
    const QString blocker = dir.filePath(QStringLiteral("file"));
    QVERIFY(WriteFile(blocker, "{}"));
    // A path below a regular file cannot be created whatever rights the user has, so this also
    // fails when the tests run as root. With the limit, the file itself is the target and its "{}"
    // is what has to survive.
    const QString path = limit ? blocker : blocker + QStringLiteral("/DeviceSetup.json");
    if (!limit) {
      Tree t;
      QSignalSpy status(t.manager, &SetupManager::sigUpdateStatusbar);
      t.manager->SaveSetup(&t.root, 0, path);
      QCOMPARE(status.count(), 0);
      QVERIFY2(t.Lines().value(0).startsWith(QStringLiteral("3|Write failed|") + path), qPrintable(t.Lines().value(0)));
    } else {
      // The limit holds for the whole process: a child takes it.
      const pid_t child = fork();
      QVERIFY(child >= 0);
      if (child == 0) {
        // By default SIGXFSZ kills a process that writes past its limit. Once it is ignored, the
        // write returns an error instead, which is the case to test.
        std::signal(SIGXFSZ, SIG_IGN);
        // 64 bytes hold just the start of the device document, so the write breaks off partway and
        // not at the opening of the file.
        const rlimit small = {64, 64};
        setrlimit(RLIMIT_FSIZE, &small);
        Tree t;
        int statusCount = 0;
        QObject::connect(t.manager, &SetupManager::sigUpdateStatusbar, [&](QString) { ++statusCount; });
        t.manager->SaveSetup(&t.root, 0, path);
        const bool logged = t.Lines().value(0).startsWith(QStringLiteral("3|Write failed|") + path);
        // _exit runs no destructors, so the child does not delete the temporary folder that the
        // parent still reads, nor does it go on to run the remaining tests. The result travels
        // back as the exit code.
        _exit(logged && statusCount == 0 ? 0 : 1);
      }
      int code = -1;
      QCOMPARE(waitpid(child, &code, 0), child);
      // Tells a child that crashed apart from one that ended with a failed check.
      QVERIFY(WIFEXITED(code));
      QCOMPARE(WEXITSTATUS(code), 0);
    }
    QCOMPARE(ReadAll(blocker), QByteArray("{}"));
    // No second entry in the folder means that the failed write left no partial or temporary file
    // behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList({"file"}));
  }

  // A start without setup files logs both loads as invalid; one with a
  // preference file follows it; closing rewrites both files.
  void StartLoadsPreferencesAndCloseSavesBoth() {
    ScopedUserFolder user;
    const QString pref = user.Setup("PreferenceSetup.json");
    const QString device = user.Setup("DeviceSetup.json");
    // The program has not run in this folder yet, so the Setup folder has to be made before a
    // preference file can be put there.
    QVERIFY(QDir().mkpath(user.Setup("")));
    QVERIFY(WriteFile(pref, "{\"GUI\": {\"MDI\": {\"Fixed Scale Division\": true}}}"));
    {
      // The block ends the program before the files are read, so what is judged below is their
      // final state.
      ShippedProgram p(QStringLiteral(ONDREL_HIERARCHY_FILE));
      QVERIFY(QTest::qWaitFor([&] { return p.Root().SetupOpened(); }, ondreltest::kHungMs));
      QVERIFY(p.m_App->Gui().Ribbon()->Preference()->FixedScaleCheck()->isChecked());
      // The preferences are opened before the device setup. Just the device file is missing, so
      // the one error names it.
      QCOMPARE(AppLines(p.Root()), QStringList({QStringLiteral("1|Opening Setup File|") + pref,
                                                QStringLiteral("1|Opening Setup File|") + device,
                                                QStringLiteral("3|Invalid Setup File|") + device}));
      QVERIFY(p.Root().close());
    }
    // The server's bind address and peers are preferences too: a user
    // edits them in this file while the program is closed.
    QCOMPARE(PythonCheck(pref, kJsonCheck).section(QLatin1Char('\n'), 0, 0), QStringLiteral("GUI|Network"));
    QVERIFY(ReadAll(pref).contains("\"Bind address\": \"127.0.0.1\""));
    QVERIFY(ReadAll(pref).startsWith("{\n    \"GUI\": {\n")); // rewritten, not the one-line file
    QVERIFY(ReadAll(pref).contains("\"Fixed Scale Division\": true"));
    QVERIFY(PythonCheck(device, kJsonCheck).contains(QStringLiteral("GUI")));
  }

  // What one start saves, a fresh start re-creates: a graph window with a
  // view, math nodes, a memory with the file it loaded, an exporter.
  void RoundTrip() {
    ScopedUserFolder user;
    const QString device = user.Setup("DeviceSetup.json");
    QString wave;
    std::vector<int16_t> record;
    {
      ShippedProgram p(QStringLiteral(ONDREL_HIERARCHY_FILE));
      QVERIFY(QTest::qWaitFor([&] { return p.Root().SetupOpened(); }, ondreltest::kHungMs));
      // A channel saved by the program itself is the memory's file.
      QCOMPARE(p.Root().Set(QStringLiteral("DataMgr.File type"), QStringLiteral("Binary")), 0);
      // The auto save writes the selected bag, so channel A has to be selected before the single
      // acquisition starts. Its file is then the A.bin searched for below.
      QCOMPARE(p.Root().Set(QStringLiteral("GUI.Hierarchy.Selected bag"), QStringLiteral("Acquisition.Digitizer1.A")),
               0);
      QCOMPARE(p.Root().Set(QStringLiteral("DataMgr.Auto save"), true), 0);
      p.m_Acq->m_Single.Set();
      // The auto save's file marks the cycle's end, however slow the build.
      auto savedFile = [] {
        QDirIterator saved(WaveformFolder(), {QStringLiteral("A.bin")}, QDir::Files, QDirIterator::Subdirectories);
        return saved.hasNext() ? saved.next() : QString();
      };
      QVERIFY(QTest::qWaitFor([&] { return !savedFile().isEmpty(); }, 30000));
      // The file can show up while the cycle is still running. Its path and the channel's samples
      // are taken after the stop, when both belong to the same finished record.
      QVERIFY(QTest::qWaitFor([&] { return p.m_Acq->State() == AcqStopped; }, 30000));
      wave = savedFile();
      auto* channel = dynamic_cast<CShortResult*>(p.Root().GetObject(QStringLiteral("Acquisition.Digitizer1.A.Result")));
      QVERIFY(channel);
      // A copy, because the channel is destroyed with this program and the record is compared with
      // what the second one loads.
      record = channel->Samples();
      QVERIFY(!record.empty());
      // Switched off again before the close, so that the saved setup does not make the next start
      // write waveform files by itself.
      QCOMPARE(p.Root().Set(QStringLiteral("DataMgr.Auto save"), false), 0);

      CMDIMgr* mdi = p.m_App->Gui().MdiManager();
      QString name = QStringLiteral("Graph 3");
      mdi->AddGraph(name);
      auto* graph = dynamic_cast<CGraph*>(mdi->GetObject(name));
      QVERIFY(graph);
      graph->OnAddView(QString(), QStringLiteral("View 1"), QString());
      ISBag* view = graph->GetObject(QStringLiteral("View 1"));
      QVERIFY(view);
      // The values set from here on serve to tell a restored node from a newly made one after the
      // second start.
      QCOMPARE(view->Set(QStringLiteral("Vertical center"), 0.25), 0);
      QCOMPARE(view->Set(QStringLiteral("Enable"), false), 0);
      auto* math = dynamic_cast<CMathManager*>(p.Root().GetObject(QStringLiteral("Math")));
      QVERIFY(math && math->AddMath(QStringLiteral("F2")));
      QCOMPARE(p.Root().Set(QStringLiteral("Math.F2.Operator"), QStringLiteral("Average")), 0);
      // More records than the channel holds before an acquisition.
      QVERIFY(math->AddMath(QStringLiteral("F3")));
      QCOMPARE(p.Root().Set(QStringLiteral("Math.F3.Operator"), QStringLiteral("Record selector")), 0);
      QCOMPARE(p.Root().Set(QStringLiteral("Math.F3.Record selector.Record index"), 3), 0);
      auto* memory = dynamic_cast<CMemoryManager*>(p.Root().GetObject(QStringLiteral("Memory")));
      QVERIFY(memory && memory->AddMemory(QStringLiteral("M1")));
      QCOMPARE(p.Root().Set(QStringLiteral("Memory.M1.File path"), wave), 0);
      auto* exporters = dynamic_cast<CExportManager*>(p.Root().GetObject(QStringLiteral("Exporter")));
      QVERIFY(exporters && exporters->AddExporter(QStringLiteral("E1")));
      QCOMPARE(p.Root().Set(QStringLiteral("Exporter.E1.Data skip factor"), 5), 0);
      QVERIFY(p.Root().close());
    }
    const QStringList keys = PythonCheck(device, kJsonCheck).split(QLatin1Char('\n'));
    // One line for the top-level keys and one for the windows. A Python traceback, or an empty MDI
    // object, would give another number of lines.
    QCOMPARE(keys.size(), 2);
    const QStringList top = keys[0].split(QLatin1Char('|'));
    QCOMPARE(top.mid(0, 3), QStringList({"Software platform", "Software revision", "Setup revision"}));
    // indexOf gives -1 for a missing key. Acquisition has to come after the three header keys, and
    // each further section after the one before it, so the chain also proves that they are all
    // present.
    QVERIFY2(top.indexOf("Acquisition") > 2 && top.indexOf("Math") > top.indexOf("Acquisition") &&
                 top.indexOf("Memory") > top.indexOf("Math") && top.indexOf("GUI") > top.indexOf("Memory"),
             qPrintable(keys[0]));
    QVERIFY2(keys[1].split(QLatin1Char('|')).contains("Graph 3"), qPrintable(keys[1]));

    // Started in the same user folder, so it loads what the first program wrote on closing.
    ShippedProgram p(QStringLiteral(ONDREL_HIERARCHY_FILE));
    QVERIFY(QTest::qWaitFor([&] { return p.Root().SetupOpened(); }, ondreltest::kHungMs));
    auto* graph = dynamic_cast<CGraph*>(p.Root().GetObject(QStringLiteral("GUI.MDI.Graph 3")));
    QVERIFY(graph);
    ISBag* view = graph->GetObject(QStringLiteral("View 1"));
    QVERIFY(view);
    QCOMPARE(view->GetDbl(QStringLiteral("Vertical center")), 0.25);
    QCOMPARE(view->GetBool(QStringLiteral("Enable")), false);
    QCOMPARE(p.Root().GetString(QStringLiteral("Math.F2.Operator")), QStringLiteral("Average"));
    QCOMPARE(p.Root().GetInt(QStringLiteral("Math.F3.Record selector.Record index")), 3);
    QCOMPARE(p.Root().GetString(QStringLiteral("Memory.M1.File path")), wave);
    // The memory holds the channel's record again.
    auto* loaded = dynamic_cast<CShortResult*>(p.Root().GetObject(QStringLiteral("Memory.M1.Result")));
    QVERIFY(loaded);
    // Equal samples show that the memory read its file again during the load, and did not merely
    // take back the path.
    QVERIFY(loaded->Samples() == record);
    QCOMPARE(p.Root().GetInt(QStringLiteral("Exporter.E1.Data skip factor")), 5);
  }

  // A math node and a measurement on a memory deleted before the close:
  // the next start keeps their source as saved, without a channel put in
  // its place, and says that it names nothing; the next file opened takes
  // another name, so they never read its data. Only the standard source,
  // which new measurements take, is a channel again. The math node's view
  // stays, its row saying why it shows nothing.
  void ASourceThatNamesNothingIsKeptAsSaved() {
    ScopedUserFolder user;
    const QString device = user.Setup("DeviceSetup.json");
    const QStringList named = {QStringLiteral("Math.F5"), QStringLiteral("Measure.P1")};
    {
      ShippedProgram p(QStringLiteral(ONDREL_HIERARCHY_FILE));
      QVERIFY(QTest::qWaitFor([&] { return p.Root().SetupOpened(); }, ondreltest::kHungMs));
      MakeNodesOnM2(p, user.m_Dir.path());
      if (QTest::currentTestFailed())
        return;
      // Deleted before the close, so the device file still names Memory.M2 as a source but has no
      // such memory to re-create.
      DeleteMemory(p, QStringLiteral("M2"));
      QVERIFY(p.Root().close());
    }
    QVERIFY(ReadAll(device).contains("\"Source\": \"Memory.M2\""));
    ShippedProgram p(QStringLiteral(ONDREL_HIERARCHY_FILE));
    QVERIFY(QTest::qWaitFor([&] { return p.Root().SetupOpened(); }, ondreltest::kHungMs));
    // M1 does come back, so the missing M2 below is due to the deletion and not to memories
    // failing to load.
    QVERIFY(p.Root().GetObject(QStringLiteral("Memory.M1")));
    for (const QString& node : named) {
      QCOMPARE(p.Root().GetString(node + QStringLiteral(".Source")), QStringLiteral("Memory.M2"));
      QCOMPARE(p.Root().GetString(node + QStringLiteral(".Result.Status")), QStringLiteral("Source is not Available."));
    }
    auto* memories = dynamic_cast<CMemoryManager*>(p.Root().GetObject(QStringLiteral("Memory")));
    QVERIFY(memories);
    QCOMPARE(memories->AddMemoryForFile(CodesFile(user.m_Dir.path(), "c.bin", {-8, 9}))->Name(), QStringLiteral("M3"));
    QCOMPARE(p.Root().GetString(QStringLiteral("Measure.Standard source")), QStringLiteral("Acquisition.Digitizer1.A"));
    auto* graph = dynamic_cast<CGraph*>(p.Root().GetObject(QStringLiteral("GUI.MDI.Graph 3")));
    QVERIFY(graph);
    QCOMPARE(graph->GetString(QStringLiteral("View1.Source path")), QStringLiteral("Math.F5"));
    // The view's row, below the list's header row.
    QTableWidgetItem* row = graph->List()->item(1, 1);
    QVERIFY(row);
    QCOMPARE(row->toolTip(), QStringLiteral("Source is not Available."));
  }

  // Setup > Open over a window whose views the file names for other
  // sources: the views there keep their sources and colours, the file's
  // source gets a view of a free name and a colour no other view shows,
  // and a source the window already shows is not shown twice, however
  // often the file is opened.
  void AnOpenedSetupKeepsTheViewsOfAWindow() {
    ScopedUserFolder user;
    ShippedProgram p(QStringLiteral(ONDREL_HIERARCHY_FILE));
    QVERIFY(QTest::qWaitFor([&] { return p.Root().SetupOpened(); }, ondreltest::kHungMs));
    CMDIMgr* mdi = p.Windows();
    CMathManager* math = p.Math();
    QVERIFY(mdi && math);
    for (int i = 0; i < 3; ++i)
      math->AddMath()->m_Operator.SetValue(QStringLiteral("Average"));
    mdi->m_AddGraph.Set();
    auto* graph = dynamic_cast<CGraph*>(p.Root().GetObject(QStringLiteral("GUI.MDI.Graph 2")));
    QVERIFY(graph);
    // An empty list makes the next two views View1 and View2, the very names that the file uses.
    graph->List()->RemoveAllViews();
    graph->OnAddView(QStringLiteral("Math.F1"));
    graph->OnAddView(QStringLiteral("Math.F3"));
    const QString path = m_User.filePath(QStringLiteral("views.json"));
    // The window shows F1 in View1 and F3 in View2, while the file wants F2 in View1 and F3 in
    // View2. F2 is not shown yet and gets a third view; F3 is already there and is not added
    // again.
    QVERIFY(WriteFile(path, R"({"GUI": {"MDI": {"Graph 2": {
      "View1": {"Source path": "Math.F2", "Color": "#ffff00"},
      "View2": {"Source path": "Math.F3", "Color": "#ff0080"}}}}})"));
    // Read before the file is opened, as the values that the two existing views have to keep
    // despite the colours in the file.
    const QString kept[] = {graph->GetString(QStringLiteral("View1.Color")),
                            graph->GetString(QStringLiteral("View2.Color"))};
    // A graph has children other than views, hence the cast. Sorting makes the comparison
    // independent of the order in which the views were added.
    auto sources = [graph] {
      QStringList shown;
      for (int i = 0; i < graph->NumObjects(); ++i)
        if (auto* view = dynamic_cast<CView*>(graph->GetObject(i)))
          shown << view->m_SourcePath.Value();
      shown.sort();
      return shown;
    };
    DialogWatcher watcher;
    // The second round finds all three sources already shown, so the number of views, traces and
    // colours has to stay at 3.
    for (int round = 0; round < 2; ++round) {
      watcher.m_Files = {QStringList{path}};
      p.Root().PropertyAction(QStringLiteral("SetupManager.Open"))->Set();
      QCOMPARE(sources(),
               QStringList({QStringLiteral("Math.F1"), QStringLiteral("Math.F2"), QStringLiteral("Math.F3")}));
      QCOMPARE(int(graph->Plot()->Traces().size()), 3);
      QStringList colours;
      for (CView* view : graph->Views())
        colours << view->m_Color.Value().toLower();
      // removeDuplicates returns how many entries it removed, so 0 means that the three colours
      // differ. They are lowered first because "#FFFF00" and "#ffff00" are the same colour.
      QCOMPARE(colours.removeDuplicates(), 0);
      QCOMPARE(graph->GetString(QStringLiteral("View1.Color")), kept[0]);
      QCOMPARE(graph->GetString(QStringLiteral("View2.Color")), kept[1]);
      // The traces map a view to its drawn curve, so this compares the colour on screen with the
      // one the property holds.
      for (const auto& entry : graph->Plot()->Traces())
        QCOMPARE(entry.second->curve.pen().color().name(), entry.first->m_Color.Value().toLower());
    }
  }

  // Nodes made by name only where they belong; an exporter with its values;
  // a digitizer reached twice through its own name holds its lock once.
  void LoadCreatesNodesWhereTheyBelong() {
    ScopedUserFolder user;
    ShippedProgram p(QStringLiteral(ONDREL_HIERARCHY_FILE));
    QVERIFY(QTest::qWaitFor([&] { return p.Root().SetupOpened(); }, ondreltest::kHungMs));
    const QString path = m_User.filePath(QStringLiteral("nodes.json"));
    QVERIFY(WriteFile(path, R"({
      "Acquisition": {"Digitizer1": {"Digitizer1": {"A": {"Digital gain": 100}}}},
      "Math": {"Graph 7": {}, "View 2": {}, "": {}, "F3": {"Operator": "Average", "Bogus": {}}},
      "Memory": {"M4": {}},
      "Exporter": {"E1": {"Data skip factor": 7, "Include header": false}},
      "GUI": {"MDI": {"View 3": {}, "Graph 4": {"View 1": {"Vertical center": 0.5}, "Graph 5": {}},
                      "Graph/../../out": {}}}
    })"));
    ISBag& root = p.Root();
    // Counted before the load, because the program starts with math nodes of its own. F3 alone may
    // add to it.
    const int mathNodes = root.GetObject(QStringLiteral("Math"))->NumObjects();
    ManagerOf(p.Root())->LoadSetup(&root, 0, path);
    auto* gain = root.PropertyDbl(QStringLiteral("Acquisition.Digitizer1.A.Digital gain"));
    QVERIFY(gain);
    // The file asks for a gain of 100, and the property ends at its maximum. That also shows that
    // the value got through the doubled Digitizer1.
    QCOMPARE(gain->Value(), gain->Max());
    QCOMPARE(root.GetString(QStringLiteral("Math.F3.Operator")), QStringLiteral("Average"));
    QCOMPARE(root.GetObject(QStringLiteral("Math"))->NumObjects(), mathNodes + 1);
    QVERIFY(root.GetObject(QStringLiteral("Memory.M4")));
    QVERIFY(root.GetObject(QStringLiteral("Exporter.E1")));
    // Settings of an exporter that has them (the stand-in has none).
    if (root.GetProperty(QStringLiteral("Exporter.E1.Data skip factor"))) {
      QCOMPARE(root.GetInt(QStringLiteral("Exporter.E1.Data skip factor")), 7);
      QCOMPARE(root.GetBool(QStringLiteral("Exporter.E1.Include header")), false);
    }
    QCOMPARE(root.GetDbl(QStringLiteral("GUI.MDI.Graph 4.View 1.Vertical center")), 0.5);
    // The wrongly placed names are looked for both where the file put them and where such a node
    // would belong, so one that was moved to the right manager is noticed as well.
    for (const char* absent : {"GUI.MDI.Graph 7", "GUI.MDI.View 3", "GUI.MDI.View 2", "GUI.MDI.Graph 5",
                               "GUI.MDI.Graph 4.Graph 5", "Math.Graph 7", "Math.View 2", "Math.Bogus"})
      QVERIFY2(root.GetObject(QString::fromLatin1(absent)) == nullptr, absent);
    // The opening is still the last line: names that fit nowhere are passed over without an error.
    QCOMPARE(AppLines(p.Root()).last(), QStringLiteral("1|Opening Setup File|") + path);
    // A window named by the file saves its snapshot in the snapshot folder.
    auto* odd = dynamic_cast<CGraph*>(ChildNamedIn(root.GetObject(QStringLiteral("GUI.MDI")), "Graph/../../out"));
    QVERIFY(odd);
    odd->SaveGraph();
    const QStringList shots = QDir(user.m_Dir.filePath(QStringLiteral("Snapshot"))).entryList(QDir::Files);
    QCOMPARE(shots.size(), 1);
    // Each slash in the window's name becomes an underscore, so "Graph/../../out" gives one plain
    // file name and the snapshot lands in the folder itself. The dots can stay, since without
    // slashes they lead nowhere.
    QVERIFY2(shots[0].startsWith(QStringLiteral("Graph_.._.._out_")), qPrintable(shots[0]));
  }

  // Setup > Open of a saved setup gets the after-load step a start gives
  // it: a math node and a measurement on a memory deleted before the save
  // keep their source and say it names nothing, while the standard source,
  // which new measurements take, is a channel again; the view's row says
  // why it is empty; the ribbon shows the focused window's switches.
  // Opened again, nothing is made twice. A file that is no setup gets no
  // after-load step.
  void AnOpenedSetupIsTakenAsAtAStart() {
    // Declared outside the block because both programs need it: it holds the saved setup and the
    // file that M1 loads again. The first user folder is gone once the block ends.
    QTemporaryDir folder;
    const QString saved = folder.filePath(QStringLiteral("saved.json"));
    {
      ScopedUserFolder user;
      ShippedProgram p(QStringLiteral(ONDREL_HIERARCHY_FILE));
      QVERIFY(QTest::qWaitFor([&] { return p.Root().SetupOpened(); }, ondreltest::kHungMs));
      MakeNodesOnM2(p, folder.path());
      if (QTest::currentTestFailed())
        return;
      auto* graph = dynamic_cast<CGraph*>(p.Root().GetObject(QStringLiteral("GUI.MDI.Graph 3")));
      // The cursors are on in the window that is saved as focused, which gives the second
      // program's ribbon a switch to take over.
      graph->m_CursorEnable.SetValue(true);
      QCOMPARE(p.Root().Set(QStringLiteral("GUI.MDI.Focused window"), QStringLiteral("Graph 3")), 0);
      DeleteMemory(p, QStringLiteral("M2"));
      ManagerOf(p.Root())->SaveSetup(&p.Root(), 0, saved);
    }
    QVERIFY(ReadAll(saved).contains("\"Source\": \"Memory.M2\""));
    const QString broken = folder.filePath(QStringLiteral("broken.json"));
    // The braces do not close, so F9 must not appear although its own object is complete.
    QVERIFY(WriteFile(broken, "{\"Math\": {\"F9\": {}"));

    // A new folder without setup files. The second program starts with nothing of the first, and
    // what is found later comes from opening the saved file.
    ScopedUserFolder user;
    ShippedProgram p(QStringLiteral(ONDREL_HIERARCHY_FILE));
    QVERIFY(QTest::qWaitFor([&] { return p.Root().SetupOpened(); }, ondreltest::kHungMs));
    ISBag& root = p.Root();
    auto* cursors = p.m_App->Gui().Ribbon()->findChild<QCheckBox*>(QStringLiteral("Show Cursors"));
    // The box has to be clear now, or finding it checked after the load would prove nothing.
    QVERIFY(cursors && !cursors->isChecked());
    // Made after the start has finished its own load, so the count covers just the files opened
    // through the action.
    QSignalSpy loaded(&p.Root(), &CMainApplication::SigSetupLoaded);
    DialogWatcher watcher;
    // Every node and view by name, in order, and the hierarchy's rows.
    QAbstractItemModel* tree = p.m_App->Gui().Hierarchy()->model();
    QVERIFY(tree);
    // A lambda cannot name itself through auto, so a std::function lets it call itself for the
    // children of each row.
    std::function<void(const QModelIndex&, QStringList&)> rows = [&](const QModelIndex& at, QStringList& out) {
      for (int r = 0; r < tree->rowCount(at); ++r) {
        const QModelIndex child = tree->index(r, 0, at);
        out << tree->data(child).toString();
        rows(child, out);
      }
    };
    // Lists the rows of the hierarchy view and the nodes in the bags themselves. A node made
    // twice, or a row without its node, then shows as a difference between the two rounds.
    auto census = [&] {
      QStringList names;
      rows(QModelIndex(), names);
      for (const char* bag : {"Math", "Measure", "Memory", "Exporter", "GUI.MDI"}) {
        ISBag* b = root.GetObject(QLatin1String(bag));
        for (int i = 0; b && i < b->NumObjects(); ++i) {
          names << QLatin1String(bag) + QLatin1Char('.') + b->Object(i)->Name();
          if (auto* g = dynamic_cast<CGraph*>(b->Object(i)))
            for (int v = 0; v < g->NumObjects(); ++v)
              if (dynamic_cast<CView*>(g->Object(v)))
                names << g->Object(v)->Name();
        }
      }
      return names;
    };
    QStringList first;
    for (int round = 0; round < 2; ++round) {
      watcher.m_Files = {QStringList{saved}};
      root.PropertyAction(QStringLiteral("SetupManager.Open"))->Set();
      QCOMPARE(loaded.count(), round + 1);
      for (const char* node : {"Math.F5", "Measure.P1"}) {
        QCOMPARE(root.GetString(QLatin1String(node) + QStringLiteral(".Source")), QStringLiteral("Memory.M2"));
        QCOMPARE(root.GetString(QLatin1String(node) + QStringLiteral(".Result.Status")),
                 QStringLiteral("Source is not Available."));
      }
      QCOMPARE(root.GetString(QStringLiteral("Measure.Standard source")), QStringLiteral("Acquisition.Digitizer1.A"));
      auto* graph = dynamic_cast<CGraph*>(root.GetObject(QStringLiteral("GUI.MDI.Graph 3")));
      QVERIFY(graph);
      QCOMPARE(graph->GetString(QStringLiteral("View1.Source path")), QStringLiteral("Math.F5"));
      QTableWidgetItem* row = graph->List()->item(1, 1);
      QVERIFY(row);
      QCOMPARE(row->toolTip(), QStringLiteral("Source is not Available."));
      QCOMPARE(root.GetString(QStringLiteral("GUI.MDI.Focused window")), QStringLiteral("Graph 3"));
      QVERIFY(cursors->isChecked());
      // The first round sets the measure and the second has to match it exactly, in names, number
      // and order.
      if (round == 0)
        first = census();
      else
        QCOMPARE(census(), first);
    }
    // Makes sure that the census saw the loaded nodes, since two empty lists would be equal too.
    QVERIFY(first.contains(QStringLiteral("GUI.MDI.Graph 3")) && first.contains(QStringLiteral("F5")));
    // A measurement added now takes the channel.
    auto* measures = dynamic_cast<CMeasureManager*>(root.GetObject(QStringLiteral("Measure")));
    CMeasure* added = measures->AddMeasure(QString());
    QVERIFY(added);
    QCOMPARE(added->GetString(QStringLiteral("Source")), QStringLiteral("Acquisition.Digitizer1.A"));
    auto* memories = dynamic_cast<CMemoryManager*>(root.GetObject(QStringLiteral("Memory")));
    // The name M2 is free here, yet the new memory is M3, because F5 and P1 still name M2 and
    // would otherwise start to read this file.
    QCOMPARE(memories->AddMemoryForFile(CodesFile(folder.path(), "c.bin", {-8, 9}))->Name(), QStringLiteral("M3"));

    watcher.m_Files = {QStringList{broken}};
    root.PropertyAction(QStringLiteral("SetupManager.Open"))->Set();
    // Still 2: the broken file was opened and logged, but no signal for a loaded setup followed.
    QCOMPARE(loaded.count(), 2);
    const QStringList lines = AppLines(p.Root());
    QCOMPARE(lines.mid(lines.size() - 2), QStringList({QStringLiteral("1|Opening Setup File|") + broken,
                                                       QStringLiteral("3|Invalid Setup File|") + broken}));
    QVERIFY(root.GetObject(QStringLiteral("Math.F9")) == nullptr);
  }

  // The actions open Qt's file dialogs; a cancelled one does nothing.
  void OpenAndSaveAsThroughTheirDialogs() {
    ScopedUserFolder user;
    ShippedProgram p(QStringLiteral(ONDREL_HIERARCHY_FILE));
    QVERIFY(QTest::qWaitFor([&] { return p.Root().SetupOpened(); }, ondreltest::kHungMs));
    ISBag& root = p.Root();
    QSignalSpy status(&p.Root(), &CMainApplication::SigUpdateStatusbar);
    DialogWatcher watcher;
    const QString saved = m_User.filePath(QStringLiteral("chosen.json"));
    // Removes what an earlier run may have left, so that the check after the cancelled dialog
    // means something.
    QFile::remove(saved);

    // The watcher has no file to give yet, so this dialog is cancelled.
    root.PropertyAction(QStringLiteral("SetupManager.Save as"))->Set();
    QVERIFY(!QFile::exists(saved));
    QCOMPARE(status.count(), 0);
    watcher.m_Files = {QStringList{saved}};
    root.PropertyAction(QStringLiteral("SetupManager.Save as"))->Set();
    // Titles are collected per dialog. Index 0 is the cancelled one, so this is the second. Index
    // 3 below is the fourth, after two for saving and a cancelled one for opening.
    QCOMPARE(watcher.m_Titles.value(1), QStringLiteral("Save Json File"));
    QVERIFY(PythonCheck(saved, kJsonCheck).contains(QStringLiteral("Acquisition")));
    QCOMPARE(status.count(), 1);
    QCOMPARE(status.at(0).at(0).toString(), QStringLiteral("File Saved to : ") + saved);

    const QString opened = m_User.filePath(QStringLiteral("open.json"));
    QVERIFY(WriteFile(opened, "{\"Math\": {\"F6\": {\"Operator\": \"Average\"}}}"));
    // Without this the watcher would still hold the path of the saved file, and the dialog to be
    // cancelled would open it.
    watcher.m_Files.clear();
    root.PropertyAction(QStringLiteral("SetupManager.Open"))->Set();
    QVERIFY(root.GetObject(QStringLiteral("Math.F6")) == nullptr);
    watcher.m_Files = {QStringList{opened}};
    root.PropertyAction(QStringLiteral("SetupManager.Open"))->Set();
    QCOMPARE(watcher.m_Titles.value(3), QStringLiteral("Open Json File"));
    QCOMPARE(root.GetString(QStringLiteral("Math.F6.Operator")), QStringLiteral("Average"));
    QCOMPARE(AppLines(p.Root()).last(), QStringLiteral("1|Opening Setup File|") + opened);
  }
};

// QTEST_MAIN sets up a QApplication, which the program's windows and dialogs need.
// QTEST_GUILESS_MAIN would give just a QCoreApplication, and no widget can be made under that.
QTEST_MAIN(SetupFilesTest)
#include "setup_files_test.moc"
