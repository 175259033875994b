/*
 * Turns the savable part of a bag tree into indented JSON and puts such a document back onto a
 * tree. Writing descends from WriteDocument through WriteSetupBag, with the kind's flag choosing
 * the properties. Reading starts in ApplyDocument, which parses the whole text through
 * ExactNumbers before it touches a bag; ApplySetupObject then recurses over the objects and hands
 * single values to ApplyValue. A subclass steers the reading through the virtual calls that find
 * children, name locks and look ahead. m_Held and m_TooDeep describe one load and are reset at its
 * start.
 */
#include "SetupFile.h"

#include <shell/Flags.h>
#include <shell/ReadWriteLock.h>

#include <rapidjson/encodedstream.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace SetupFile {

const Kind* FindKind(int kind) {
  for (const Kind& k : kKinds)
    if (k.number == kind)
      return &k;
  return nullptr;
}

namespace {
// An unknown kind yields flag 0, which matches no property, so WriteDocument then returns an empty
// object instead of failing.
int FlagOf(int kind) {
  const Kind* k = FindKind(kind);
  return k ? k->flag : 0;
}

// Serves names as well as values: inside an object the writer takes every other item as a member
// name, so each name must be followed by exactly one value or object.
void WriteText(Writer& writer, const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  writer.String(utf8.constData(), rapidjson::SizeType(utf8.size()), true);
}

void WriteValue(Writer& writer, ISProperty& property) {
  switch (property.Type()) {
  case 0:
    writer.Int(property.ValueInt());
    break;
  case 6:
    writer.Int64(int64_t(property.ValueInt64()));
    break;
  case 1: {
    // JSON has no NaN or infinity; null reads back as "leave it".
    const double value = property.ValueDbl();
    if (std::isfinite(value))
      writer.Double(value);
    else
      writer.Null();
    break;
  }
  case 4:
    writer.Bool(property.ValueBool());
    break;
  default: // text, enum (its item's text), action
    WriteText(writer, property.ValueStr(false));
    break;
  }
}
} // namespace

// A child that has properties of its own is judged by those alone; only a child without any is
// searched further down. A bag holding just a property-less group, whose own child has a flagged
// property, gives true through the recursion.
bool HasSavableProperties(ISBag* bag, int kind) {
  const int flag = FlagOf(kind);
  for (int i = 0; i < bag->NumProperties(); ++i)
    if (ISProperty* p = bag->GetProperty(i); p && (p->Flag() & flag))
      return true;
  for (int i = 0; i < bag->NumObjects(); ++i) {
    ISBag* child = bag->GetObject(i);
    if (child == nullptr)
      continue;
    if (child->NumProperties() > 0) {
      for (int j = 0; j < child->NumProperties(); ++j)
        if (ISProperty* p = child->GetProperty(j); p && (p->Flag() & flag))
          return true;
    } else if (HasSavableProperties(child, kind)) {
      return true;
    }
  }
  return false;
}

void WriteSetupBag(Writer& writer, ISBag* bag, int kind) {
  const int flag = FlagOf(kind);
  for (int i = 0; i < bag->NumProperties(); ++i) {
    ISProperty* p = bag->GetProperty(i);
    if (p == nullptr || !(p->Flag() & flag) || (p->Flag() & PropertyFlag::kHidden))
      continue;
    WriteText(writer, p->Name());
    WriteValue(writer, *p);
  }
  for (int i = 0; i < bag->NumObjects(); ++i) {
    ISBag* child = bag->GetObject(i);
    // Leaves out the child's whole subtree, not only its own properties.
    if (child == nullptr || (child->Flag() & BagFlag::kNotSaved))
      continue;
    if (HasSavableProperties(child, kind)) {
      WriteText(writer, child->Name());
      writer.StartObject();
      WriteSetupBag(writer, child, kind);
      writer.EndObject();
    } else {
      // No object is opened here, but bags further down may still be saved: their members land in
      // the enclosing object.
      WriteSetupBag(writer, child, kind);
    }
  }
}

QByteArray WriteDocument(ISBag* root, int kind) {
  rapidjson::StringBuffer buffer;
  Writer writer(buffer);
  writer.StartObject();
  WriteSetupBag(writer, root, kind);
  writer.EndObject();
  // The byte array takes a copy, since the buffer ends with this function.
  return QByteArray(buffer.GetString(), int(buffer.GetSize()));
}

// Children are tried before the bag's own name, so a child named like its parent wins. Among
// children of equal name the first is taken.
ISBag* ChildNamed(ISBag* parent, const QString& name) {
  for (int i = 0; i < parent->NumObjects(); ++i)
    if (ISBag* child = parent->GetObject(i); child && child->Name() == name)
      return child;
  return parent->Name() == name ? parent : nullptr;
}

ISProperty* OwnProperty(ISBag* bag, const QString& name) {
  for (int i = 0; i < bag->NumProperties(); ++i)
    if (ISProperty* p = bag->GetProperty(i); p && p->Name() == name)
      return p;
  return nullptr;
}

} // namespace SetupFile

namespace {
QString TextOf(const rapidjson::Value& value) { return QString::fromUtf8(value.GetString(), int(value.GetStringLength())); }

// The document's own handler, but each number converted from its text:
// rapidjson's fast conversion can be a step off, so a saved value would
// come back changed, and its exact one passes 0 to clz on a long run of
// zeros.
class ExactNumbers {
public:
  explicit ExactNumbers(rapidjson::Document& document) : m_Document(document) {}
  // The reader's template needs every one of these calls to compile, but with numbers read as
  // strings each number arrives at RawNumber instead.
  bool Null() { return m_Document.Null(); }
  bool Bool(bool b) { return m_Document.Bool(b); }
  bool Int(int i) { return m_Document.Int(i); }
  bool Uint(unsigned u) { return m_Document.Uint(u); }
  bool Int64(int64_t i) { return m_Document.Int64(i); }
  bool Uint64(uint64_t u) { return m_Document.Uint64(u); }
  bool Double(double d) { return m_Document.Double(d); }
  bool RawNumber(const char* text, rapidjson::SizeType length, bool) {
    const QByteArray number(text, int(length));
    bool ok = false;
    // A point or an exponent keeps a number a double even when it is whole: 5 becomes an integer,
    // 5.0 a double. Integer text tries the signed range first, then the unsigned:
    // 9223372036854775808 is kept unsigned, while 18446744073709551616 fits neither and falls
    // through to the double.
    if (number.indexOf('.') < 0 && number.indexOf('e') < 0 && number.indexOf('E') < 0) {
      if (const qlonglong i = number.toLongLong(&ok); ok)
        return m_Document.Int64(int64_t(i));
      if (const qulonglong u = number.toULongLong(&ok); ok)
        return m_Document.Uint64(uint64_t(u));
    }
    // Past the double's range the document is refused, as the reader does.
    const double d = number.toDouble(&ok);
    // For 1e400 the conversion gives infinity; returning false stops the reader with an error, so
    // ApplyDocument applies nothing.
    return std::isfinite(d) && m_Document.Double(d);
  }
  bool String(const char* text, rapidjson::SizeType length, bool copy) { return m_Document.String(text, length, copy); }
  bool StartObject() { return m_Document.StartObject(); }
  bool Key(const char* text, rapidjson::SizeType length, bool copy) { return m_Document.Key(text, length, copy); }
  bool EndObject(rapidjson::SizeType members) { return m_Document.EndObject(members); }
  bool StartArray() { return m_Document.StartArray(); }
  bool EndArray(rapidjson::SizeType elements) { return m_Document.EndArray(elements); }

private:
  rapidjson::Document& m_Document;
};
} // namespace

SetupApplier::~SetupApplier() = default;

// Only finds. Where this returns null, the member's whole object is skipped.
ISBag* SetupApplier::FindOrCreateChild(const QString& name, ISBag* parent) {
  return SetupFile::ChildNamed(parent, name);
}

CReadWriteLock* SetupApplier::SetupLockOf(ISBag*) { return nullptr; }

void SetupApplier::BeforeApply(const rapidjson::Value&, ISBag*) {}

bool SetupApplier::ApplyDocument(const QByteArray& text, ISBag* root) {
  m_TooDeep = false;
  // An exception that left an earlier load midway skips the pops, so stale locks could otherwise
  // still be listed here.
  m_Held.clear();
  rapidjson::Document document;
  rapidjson::ParseResult parsed;
  auto read = [&](rapidjson::Document& target) {
    ExactNumbers handler(target);
    rapidjson::MemoryStream bytes(text.constData(), size_t(text.size()));
    // This stream steps over a UTF-8 byte order mark, which the parser would otherwise refuse. The
    // memory stream is bounded by the text's size and needs no terminator.
    rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> stream(bytes);
    rapidjson::Reader reader;
    parsed = reader.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag>(stream, handler);
    return !parsed.IsError();
  };
  // Populate runs the generator and takes the finished root value over only when it returns true;
  // after a failure the document stays null.
  document.Populate(read);
  if (parsed.IsError() || !document.IsObject())
    return false;
  // Only objects count at the top level: a plain value there is passed over, and root itself gets
  // no BeforeApply.
  for (auto member = document.MemberBegin(); member != document.MemberEnd(); ++member) {
    if (!member->value.IsObject())
      continue;
    if (ISBag* child = FindOrCreateChild(TextOf(member->name), root))
      ApplySetupObject(member->value, child, 1);
  }
  return true;
}

void SetupApplier::ApplySetupObject(const rapidjson::Value& object, ISBag* bag, int depth) {
  // Bounds the recursion, which does use the stack, unlike the parse. Depth 64 is still applied;
  // an object at 65 is dropped with all it holds, while its siblings go on.
  if (depth > SetupFile::kMaxDepth) {
    m_TooDeep = true;
    return;
  }
  BeforeApply(object, bag);
  for (auto member = object.MemberBegin(); member != object.MemberEnd(); ++member) {
    const rapidjson::Value& value = member->value;
    const QString name = TextOf(member->name);
    if (value.IsArray())
      continue;
    if (!value.IsObject()) {
      ApplyValue(name, value, bag);
      continue;
    }
    ISBag* child = FindOrCreateChild(name, bag);
    if (child == nullptr)
      continue;
    CReadWriteLock* lock = SetupLockOf(child);
    // An object "A" inside the object of bag A resolves to A itself when A has no such child. Its
    // lock is then already held, and waiting for it again would block this thread, so it is
    // neither taken nor listed a second time.
    if (lock && std::find(m_Held.begin(), m_Held.end(), lock) != m_Held.end())
      lock = nullptr;
    CWriteLocker hold(lock);
    if (lock)
      m_Held.push_back(lock);
    ApplySetupObject(value, child, depth + 1);
    // Tests the same pointer as the push, so pushes and pops pair up and the list's last entry is
    // this level's lock.
    if (lock)
      m_Held.pop_back();
  }
}

// A name the bag does not have is ignored, so a file with unknown settings still loads.
void SetupApplier::ApplyValue(const QString& name, const rapidjson::Value& value, ISBag* bag) {
  ISProperty* p = SetupFile::OwnProperty(bag, name);
  if (p == nullptr || value.IsNull())
    return;
  // The number tests run from narrow to wide, because a small integer satisfies the wider ones
  // too: 7 goes in as an int, 3000000000 as a long, and 7.0 reaches the last branch as a double.
  if (value.IsString())
    p->SetValue(TextOf(value));
  else if (value.IsBool())
    p->SetValue(value.GetBool() ? 1 : 0);
  else if (value.IsInt())
    p->SetValue(value.GetInt());
  else if (value.IsInt64())
    p->SetValue(long(value.GetInt64()));
  else if (value.IsUint64()) // above the 64-bit range: its largest value
    p->SetValue(std::numeric_limits<long>::max());
  else if (value.IsNumber())
    p->SetValue(value.GetDouble());
}
