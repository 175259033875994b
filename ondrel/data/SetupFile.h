// The JSON form of the bag tree that the setup files hold: writing the
// tree below a root, and applying a document to it. Knows no node class;
// whoever applies names how a missing node is made and which bags carry a
// setup lock, so the loader runs on any tree.
#pragma once

#include <Pellory.h>

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <QByteArray>
#include <QString>

#include <vector>

class CReadWriteLock;

namespace SetupFile {

// The two kinds of setup: the property flag that puts a property into the
// file, and the default file's name in the setup folder.
struct Kind {
  int number;
  int flag;
  const char* fileName;
};
constexpr Kind kKinds[] = {
    {0, 0x1, "DeviceSetup.json"},
    {1, 0x200, "PreferenceSetup.json"},
};
constexpr int kDeviceSetup = 0;
constexpr int kPreferenceSetup = 1;
// The row of a kind; null for a number no kind has.
const Kind* FindKind(int kind);

// Objects nested deeper than this below the top level are not applied.
constexpr int kMaxDepth = 64;

using Writer = rapidjson::PrettyWriter<rapidjson::StringBuffer>;

bool HasSavableProperties(ISBag* bag, int kind);
void WriteSetupBag(Writer& writer, ISBag* bag, int kind);
// The whole document for root, UTF-8.
QByteArray WriteDocument(ISBag* root, int kind);

// The direct child of that name, or the bag itself for its own name.
ISBag* ChildNamed(ISBag* parent, const QString& name);
// The bag's own property of that name (a name with dots is no path).
ISProperty* OwnProperty(ISBag* bag, const QString& name);

} // namespace SetupFile

class SetupApplier {
public:
  virtual ~SetupApplier();

  // Parses text (iteratively: nesting costs no stack) and applies its
  // top-level object to the tree below root. False, and nothing applied,
  // when text is not a JSON document or its top level is no object.
  bool ApplyDocument(const QByteArray& text, ISBag* root);
  // Whether the last ApplyDocument skipped objects below kMaxDepth.
  bool SkippedTooDeep() const { return m_TooDeep; }

  // depth: 1 for the members of the top-level object.
  void ApplySetupObject(const rapidjson::Value& object, ISBag* bag, int depth);

  // The child of that name; the default makes none.
  virtual ISBag* FindOrCreateChild(const QString& name, ISBag* parent);

protected:
  // The lock held for writing while a bag's subtree is applied; null for
  // a bag without one.
  virtual CReadWriteLock* SetupLockOf(ISBag* bag);
  // Sees a bag's whole object before its members are applied; the default
  // looks at nothing.
  virtual void BeforeApply(const rapidjson::Value& object, ISBag* bag);

private:
  void ApplyValue(const QString& name, const rapidjson::Value& value, ISBag* bag);

  // Locks held by this load: a member naming its own bag reaches the same
  // bag again, and the locks are not recursive.
  std::vector<CReadWriteLock*> m_Held;
  bool m_TooDeep = false;
};
