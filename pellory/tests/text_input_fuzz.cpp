// libFuzzer target: typed text into the numeric properties, read by the
// engineering-unit scanner and written back by the formatter, and into the
// enumeration and boolean properties, matched against their item texts. A
// libFuzzer program under -DZYN_FUZZ=ON (clang); the test suite runs its
// seeds.
#include <Pellory.h>
#include <UEngineeringFormat.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>
#include <cstdio>

namespace {

// A property that does not hold: a finding, with the line that checks it.
[[noreturn]] void Broken(int line) {
  std::fprintf(stderr, "text_input_fuzz.cpp:%d: property broken\n", line);
  std::abort();
}
#define Violated() Broken(__LINE__)

// Item texts as a combo box lists them; unique, so every item's text finds
// that item again. The case variant and the near miss are distinct items.
const std::vector<QString>& EnumTexts() {
  static const std::vector<QString> texts = {QStringLiteral("Internal"), QStringLiteral("External"),
                                             QStringLiteral("Software"), QStringLiteral("Level"),
                                             QStringLiteral("internal"), QStringLiteral("Ext 2"),
                                             QString::fromUtf8("\xc2\xb5s")};
  return texts;
}

bool HasEnabledItem(SPropertyEnum& e) {
  for (int i = 0; i < e.NumItem(); ++i)
    if (e.GetItemFlag(i) == 0)
      return true;
  return false;
}

// The byte selects which items are disabled and whether the property is
// read-only (unless it is to take a text back).
void InitEnum(SPropertyEnum& e, uint8_t selector, bool writable = false) {
  e.Initialize(QStringLiteral("E"), nullptr, 0, EnumTexts(), 0);
  if (selector & 0x40)
    for (int i = 0; i < e.NumItem(); ++i)
      if ((selector >> i) & 1)
        e.SetItemFlag(i, 1);
  if ((selector & 0xA0) == 0xA0 && !writable)
    e.SetFlag(FLAG_READONLY, true);
}

// A refused text leaves the value as it was; an accepted one makes the value
// a shown, enabled item whose text reads back to the same value.
void EnumText(const QString& text, uint8_t selector) {
  SPropertyEnum e;
  InitEnum(e, selector);
  const int before = e.Value();
  e.SetValue(text);
  const int index = e.GetIndex(text);
  const bool accepted = !text.isEmpty() && index >= 0 && (e.Flag() & FLAG_READONLY) == 0;
  const int value = e.Value();
  if (!accepted) {
    if (value != before)
      Violated();
    return;
  }
  if (e.RequestedValue() != index || e.RequestedValueStr(true) != text)
    Violated();
  const std::vector<QString> range = e.GetRange();
  if (value < 0 || value >= static_cast<int>(range.size()))
    Violated();
  const QString shown = e.ValueStr(true);
  if (shown != range[static_cast<size_t>(value)])
    Violated();
  if (HasEnabledItem(e) && e.GetItemFlag(e.GetIndex(shown)) != 0)
    Violated();

  SPropertyEnum again;
  InitEnum(again, selector, true);
  again.SetValue(shown);
  if (again.Value() != value || again.ValueStr(true) != shown)
    Violated();
  // And through the char* entries, in the local 8-bit encoding.
  char buffer[64];
  int capacity = sizeof buffer;
  if (e.GetValue(true, buffer, &capacity) != 1)
    Violated();
  SPropertyEnum copy;
  InitEnum(copy, selector, true);
  copy.SetValue(static_cast<const char*>(buffer));
  if (copy.Value() != value)
    Violated();
}

// Items typed too: the text up to the last '|' is the item list, split at
// '|', and the rest is set. An item written "!..." is disabled, "~..."
// hidden; the selector's bit 0x10 hands the list over as static texts.
// Duplicate and empty items are allowed here, so only the value's bounds
// and the refusal are checked, and the round trip where no item is flagged
// (a hidden item makes the text's item index differ from its position).
void InitTypedItems(SPropertyEnum& e, std::vector<QString>& items, bool staticTexts) {
  if (staticTexts)
    e.Initialize(QStringLiteral("T"), nullptr, 0, &items, 0);
  else
    e.Initialize(QStringLiteral("T"), nullptr, 0, items, 0);
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].startsWith(QLatin1Char('!')))
      e.SetItemFlag(static_cast<int>(i), 1);
    else if (items[i].startsWith(QLatin1Char('~')))
      e.SetItemFlag(static_cast<int>(i), 2);
  }
}

void EnumTypedItems(const QString& text, uint8_t selector) {
  const int bar = text.lastIndexOf(QLatin1Char('|'));
  if (bar < 0)
    return;
  std::vector<QString> items;
  bool flagged = false;
  for (int from = 0;;) {
    const int end = text.indexOf(QLatin1Char('|'), from);
    items.push_back(text.mid(from, end - from));
    flagged = flagged || items.back().startsWith(QLatin1Char('!')) || items.back().startsWith(QLatin1Char('~'));
    if (end == bar)
      break;
    if (items.size() == 64)
      return;
    from = end + 1;
  }
  const bool staticTexts = (selector & 0x10) != 0;
  const QString typed = text.mid(bar + 1);
  SPropertyEnum e;
  InitTypedItems(e, items, staticTexts);
  const int before = e.Value();
  e.SetValue(typed);
  const int value = e.Value();
  if (typed.isEmpty() || e.GetIndex(typed) < 0) {
    if (value != before)
      Violated();
    return;
  }
  const int shown = static_cast<int>(e.GetRange().size());
  if (shown != 0 && (value < 0 || value >= shown))
    Violated();
  if (flagged)
    return;
  std::vector<QString> copy = items;
  SPropertyEnum again;
  InitTypedItems(again, copy, staticTexts);
  again.SetValue(e.ValueStr(true));
  if (again.ValueStr(true) != e.ValueStr(true))
    Violated();
}

// The byte selects the texts (the shared default ones, own ones, a single
// one, two equal ones) and which items are flagged.
void InitBool(SPropertyBool& b, uint8_t selector, bool writable = false) {
  static const std::vector<QString> kTexts[] = {
      {},
      {QStringLiteral("Off"), QStringLiteral("On")},
      {QStringLiteral("Only")},
      {QStringLiteral("Same"), QStringLiteral("Same")},
  };
  b.Initialize(QStringLiteral("B"), nullptr, false, kTexts[(selector >> 1) % 4], 0);
  if (selector & 0x08)
    b.SetItemFlag(0, 1);
  if (selector & 0x10)
    b.SetItemFlag(1, 1);
  if ((selector & 0xA0) == 0xA0 && !writable)
    b.SetFlag(FLAG_READONLY, true);
}

void BoolText(const QString& text, uint8_t selector) {
  SPropertyBool b;
  InitBool(b, selector);
  const bool before = b.Value();
  const bool requestedBefore = b.RequestedValue();
  const int result = b.SetValue(text);
  const int index = b.GetItemIdx(text);
  const bool readOnly = (b.Flag() & FLAG_READONLY) != 0;
  if (index < 0 || readOnly) {
    if (b.Value() != before || b.RequestedValue() != requestedBefore || result != (readOnly && index >= 0 ? 2 : 0))
      Violated();
    return;
  }
  if (b.RequestedValue() != (index == 1) || b.RequestedValueStr(true) != text)
    Violated();
  const std::vector<QString> range = b.GetRange();
  const QString shown = b.ValueStr(true);
  if (std::find(range.begin(), range.end(), shown) == range.end())
    Violated();
  // Two equal texts name the later item only; a flagged item is never the
  // adapted one when the other item can be.
  if ((selector >> 1) % 4 == 3 || (selector & 0x18) != 0)
    return;
  SPropertyBool again;
  InitBool(again, selector, true);
  again.SetValue(shown);
  if (again.Value() != b.Value())
    Violated();
  char buffer[16];
  int capacity = sizeof buffer;
  if (b.GetValue(true, buffer, &capacity) != 1)
    Violated();
  SPropertyBool copy;
  InitBool(copy, selector, true);
  copy.SetValue(static_cast<const char*>(buffer));
  if (copy.Value() != b.Value())
    Violated();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const wchar_t* const kUnits[] = {L"", L"Hz", L"s", L"sweep", L"V", L"m"};
  if (size == 0)
    return 0;
  const std::wstring unit = kUnits[data[0] % 6];
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));

  double value = 0;
  U::CEngineeringScan scan(text.toStdWString());
  if (scan.ScanScreen(value, unit) == 0) {
    U::CEngineeringFormat format;
    for (int style = 0; style < 4; ++style)
      format.Format(unit, true, static_cast<U::FormatStyle>(style), 20, value, 0);
    format.Format(unit, true, U::FORMAT_SI, 20, value, value);
  }

  SPropertyInt i;
  i.Initialize(QStringLiteral("I"), nullptr, 0, -1000, 1000, 3, QString::fromStdWString(unit), 0);
  i.SetLockStep(U::CLockstep::LOCKSTEP_4, (data[0] & 0x80) != 0);
  i.SetValue(text);
  i.Increment(data[0]);
  i.ValueStr(true);
  SPropertyInt64 l;
  l.Initialize(QStringLiteral("L"), nullptr, 0L, LONG_MIN, LONG_MAX, 7L, QString::fromStdWString(unit), 0);
  l.SetValue(text);
  l.Decrement(data[0]);
  SPropertyDbl d;
  d.Initialize(QStringLiteral("D"), nullptr, 1.0, -1e300, 1e300, -(data[0] % 20), QString::fromStdWString(unit), 0);
  d.SetLockStep(U::CLockstep::LOCKSTEP_0, (data[0] & 0x40) != 0);
  d.SetValue(text);
  d.Increment(1);
  d.ValueStr(true);

  EnumText(text, data[0]);
  EnumTypedItems(text, data[0]);
  BoolText(text, data[0]);
  return 0;
}
