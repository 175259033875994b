// libFuzzer target: bytes as a setup document, applied to a small tree (a
// digitizer-like bag with a setup lock, a manager that makes nodes by name,
// a property of every kind). Whatever the bytes say, the tree written back
// and applied to a fresh tree writes the same document again, and no bag
// is made past its bound. A libFuzzer program under -DZYN_FUZZ=ON (clang);
// the test suite runs its seeds.
#include <data/SetupFile.h>
#include <shell/ReadWriteLock.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace {

struct Bag : SBag<ISBag, IBag> {
  explicit Bag(const QString& name) : SBag(name) {}
};

struct Settings : SBag<ISBag, IBag> {
  explicit Settings(const QString& name) : SBag(name) {
    InitializeProperty(count, QStringLiteral("Count"), 3, -5, 1000, 1, QString(), 0x1);
    InitializeProperty(size, QStringLiteral("Size"), 1L << 40, 0, std::numeric_limits<long>::max(), 1, QString(), 0x1);
    InitializeProperty(rate, QStringLiteral("Rate"), 0.5, -1e12, 1e12, -1, QStringLiteral("Hz"), 0x1);
    InitializeProperty(text, QStringLiteral("Name"), QStringLiteral("C1"), 0x1);
    InitializeProperty(mode, QStringLiteral("Mode"), 0, {QStringLiteral("Multirecord"), QStringLiteral("Streaming")},
                       0x1);
    InitializeProperty(on, QStringLiteral("Enable"), true, {}, 0x201);
    InitializeProperty(hidden, QStringLiteral("Hidden"), 1, 0, 9, 1, QString(), 0x5);
    InitializeProperty(go, QStringLiteral("Go"), 0x100);
  }
  SPropertyInt count, hidden;
  SPropertyInt64 size;
  SPropertyDbl rate;
  SPropertyStr text;
  SPropertyEnum mode;
  SPropertyBool on;
  SPropertyAction go;
};

// ondrel { Acquisition { Digitizer1 (locked) { C1 } }, Math { nodes made by name } }
struct Tree : SetupApplier {
  static constexpr int kMaxNodes = 16;
  Tree()
      : root(QStringLiteral("ondrel")), acquisition(QStringLiteral("Acquisition")),
        digitizer(QStringLiteral("Digitizer1")), channel(QStringLiteral("C1")), math(QStringLiteral("Math")) {
    digitizer.InsertObject(&channel, -1);
    acquisition.InsertObject(&digitizer, -1);
    root.InsertObject(&acquisition, -1);
    root.InsertObject(&math, -1);
  }
  ~Tree() override {
    for (auto& node : nodes)
      math.RemoveObject(node.get());
    root.RemoveObject(&math);
    root.RemoveObject(&acquisition);
    acquisition.RemoveObject(&digitizer);
    digitizer.RemoveObject(&channel);
  }
  ISBag* FindOrCreateChild(const QString& name, ISBag* parent) override {
    if (ISBag* child = SetupFile::ChildNamed(parent, name))
      return child;
    if (parent != &math || name.isEmpty() || nodes.size() >= kMaxNodes)
      return nullptr;
    nodes.push_back(std::make_unique<Settings>(name));
    math.InsertObject(nodes.back().get(), -1);
    return SetupFile::ChildNamed(parent, name);
  }
  CReadWriteLock* SetupLockOf(ISBag* bag) override {
    // A second hold would never return: a time-out is the finding.
    return bag == &digitizer ? &lock : nullptr;
  }
  Bag root;
  Bag acquisition;
  Settings digitizer;
  Settings channel;
  Bag math;
  std::vector<std::unique_ptr<Settings>> nodes;
  CReadWriteLock lock;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
  Tree tree;
  if (!tree.ApplyDocument(bytes, &tree.root))
    return 0;
  if (tree.nodes.size() > Tree::kMaxNodes || !tree.lock.TryLockForWrite())
    __builtin_trap();
  tree.lock.UnlockWrite();
  // What the tree holds now, written and applied to a fresh tree, is that
  // tree's document too: every value written reads back as it was.
  const QByteArray written = SetupFile::WriteDocument(&tree.root, 0);
  Tree again;
  if (!again.ApplyDocument(written, &again.root) || again.SkippedTooDeep())
    __builtin_trap();
  if (SetupFile::WriteDocument(&again.root, 0) != written)
    __builtin_trap();
  return 0;
}
