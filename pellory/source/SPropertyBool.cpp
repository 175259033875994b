/*
 * Implements a two-state property whose states are shown as texts, either the shared default pair
 * or a list set by the owner. Setters of other types reduce their input to a bool and meet in
 * SetValue(bool, bool), which stores the request. UpdateAdaptedValue then picks the state that
 * takes effect, giving way when the requested item is flagged. m_items and m_visible run alongside
 * the texts, so SetRange rebuilds them together.
 */
#include "SPropertyBool.h"

#include <algorithm>
#include <cmath>

namespace {

// Built when the library is loaded.
const std::vector<QString> g_defaultBoolTexts = {QStringLiteral("False"), QStringLiteral("True")};

} // namespace

const std::vector<QString>& SPropertyBool::DefaultTexts() { return g_defaultBoolTexts; }

SPropertyBool::SPropertyBool() : Base(4, false), m_items(2), m_visible{0, 1} {}
SPropertyBool::~SPropertyBool() = default;

// Lookups and index checks go through here, so they follow the switch between default and own
// texts.
const std::vector<QString>& SPropertyBool::Texts() const { return m_usesDefaultTexts ? g_defaultBoolTexts : m_texts; }

QString SPropertyBool::DefaultValueStr(bool) { return GetItemString(m_default ? 1 : 0); }
QString SPropertyBool::ValueStr(bool) { return GetItemString(Value() ? 1 : 0); }
QString SPropertyBool::RequestedValueStr(bool) { return GetItemString(m_requested ? 1 : 0); }

int SPropertyBool::ValueInt() { return Value() ? 1 : 0; }
long SPropertyBool::ValueInt64() { return Value() ? 1 : 0; }
double SPropertyBool::ValueDbl() { return Value() ? 1.0 : 0.0; }
bool SPropertyBool::ValueBool() { return Value(); }

int SPropertyBool::SetValue(QString text) { return SetValue(text, false); }
int SPropertyBool::SetValue(int value) { return SetValue(value, false); }
int SPropertyBool::SetValue(long value) { return SetValue(value, false); }
int SPropertyBool::SetValue(double value) { return SetValue(value, false); }
int SPropertyBool::SetToDefault() { return SetValue(m_default, false); }

// The pull comes first because the sink may set a new value that this read should return.
bool SPropertyBool::Value() {
  Pull();
  return m_adapted;
}
bool SPropertyBool::RequestedValue() { return m_requested; }
bool SPropertyBool::DefaultValue() { return m_default; }
std::vector<QString> SPropertyBool::GetRange() { return Texts(); }

QString SPropertyBool::GetItemString(int index) {
  return IsValidIndex(index) ? Texts()[static_cast<size_t>(index)] : QString();
}

int SPropertyBool::GetItemIdx(QString text) {
  const std::vector<QString>& texts = Texts();
  // The search runs from the end, so with two equal texts the later index wins: {"On", "On"} gives
  // 1 for "On".
  for (int i = static_cast<int>(texts.size()) - 1; i >= 0; --i)
    if (texts[static_cast<size_t>(i)] == text)
      return i;
  return -1;
}

int SPropertyBool::GetDefaultValue(bool withUnit, char* buffer, int* capacity) {
  return CopyData(DefaultValueStr(withUnit), buffer, capacity);
}
int SPropertyBool::GetValue(bool withUnit, char* buffer, int* capacity) {
  m_keptText = ValueStr(withUnit);
  return CopyData(m_keptText, buffer, capacity);
}
int SPropertyBool::GetRequestedValue(bool withUnit, char* buffer, int* capacity) {
  return CopyData(RequestedValueStr(withUnit), buffer, capacity);
}

int SPropertyBool::SetValue(const char* text) { return SetValue(text, false); }
int SPropertyBool::SetValue(const char* text, bool force) { return SetValue(FromLocal(text), force); }

int SPropertyBool::SetValue(QString text, bool force) {
  const int index = GetItemIdx(text);
  // An unknown text changes nothing and returns 0, the same answer as for an unchanged value.
  if (index < 0)
    return 0;
  return SetValue(index == 1, force);
}

// The comparison yields a bool, which selects the bool overload below instead of calling this one
// again.
int SPropertyBool::SetValue(int value, bool force) { return SetValue(value != 0, force); }
int SPropertyBool::SetValue(long value, bool force) { return SetValue(value != 0, force); }

int SPropertyBool::SetValue(double value, bool force) {
  // Not-a-number compares unequal to zero, so without this test it would switch the property to
  // true.
  if (std::isnan(value))
    return 1;
  return SetValue(value != 0, force);
}

int SPropertyBool::SetValue(bool value, bool force) {
  if (!force && (m_flags & FLAG_READONLY) != 0)
    return 2;
  // The comparison is with the request, not with the adapted value. Repeating a request does
  // nothing, even while a flag makes the adapted value differ from it.
  if (value == m_requested)
    return 0;
  m_requested = value;
  m_reasons |= REASON_REQUESTED;
  return UpdateAdaptedValueAndNotify();
}

// Works from m_requested, which stays untouched, so the requested state returns once its item is
// no longer flagged. With two texts, request true and item 1 flagged, p goes from 1 to 0 and the
// adapted value is false. With a single text, p is forced to 0 and stays there, because index 1
// does not exist.
bool SPropertyBool::UpdateAdaptedValue() {
  const int count = static_cast<int>(Texts().size());
  int p = m_requested ? 1 : 0;
  if (p > count - 1)
    p = 0;
  // A flagged item (disabled or hidden) gives way to the other value, if
  // there is one.
  if (m_items[static_cast<size_t>(p)].flag != 0 && 1 - p < count)
    p = 1 - p;
  const bool adapted = p == 1;
  const bool changed = adapted != m_adapted;
  m_adapted = adapted;
  return changed;
}

int SPropertyBool::GetItem(int index, char* buffer, int* capacity) {
  return CopyData(GetItemString(index), buffer, capacity);
}

int SPropertyBool::GetItem(const char* text, int* index) {
  if (text == nullptr || index == nullptr)
    return -7;
  *index = GetItemIdx(FromLocal(text));
  // An unknown text still returns 1 but stores -1, so callers have to check the index.
  return 1;
}

int SPropertyBool::Initialize(QString name, ISObject* parent, bool value, std::vector<QString> texts, int flags) {
  int result = BeginInitialize(name, parent);
  result |= SetRange(std::move(texts));
  result |= SetDefaultValue(value);
  // The flags come last, in EndInitialize: a read-only flag set earlier would make this call
  // return 2 and lose the initial value.
  result |= SetValue(value ? 1 : 0, false);
  return result | EndInitialize(flags, true);
}

int SPropertyBool::SetRange(std::vector<QString> texts) {
  // After initialization, default texts can no longer be replaced; a property that already has its
  // own texts may get new ones.
  if (m_initialized && m_usesDefaultTexts)
    return 1;
  if (texts.empty()) {
    m_usesDefaultTexts = true;
    m_texts.clear();
  } else {
    m_usesDefaultTexts = false;
    m_texts = std::move(texts);
  }
  const size_t count = Texts().size();
  // A new range discards the old item flags and makes all indices visible again.
  m_items.assign(count, BoolItem());
  m_visible.clear();
  for (size_t i = 0; i < count; ++i)
    m_visible.push_back(static_cast<int>(i));
  if (!m_usesDefaultTexts && m_initialized) {
    m_reasons |= REASON_RANGE;
    UpdateAdaptedValueAndNotify();
  }
  return 0;
}

int SPropertyBool::SetItemFlag(int index, BOOLITEMFLAG flag) {
  if (!IsValidIndex(index))
    return 1;
  BoolItem& item = m_items[static_cast<size_t>(index)];
  if (item.flag == flag)
    return 0;
  // m_visible is kept in ascending order, so lower_bound gives either the index itself or the
  // place to insert it. From {0, 1}, flag 2 on item 0 leaves {1}; another flag later puts 0 back
  // in front.
  const auto at = std::lower_bound(m_visible.begin(), m_visible.end(), index);
  const bool shown = at != m_visible.end() && *at == index;
  if (flag == 2 && shown)
    m_visible.erase(at);
  else if (flag != 2 && !shown)
    m_visible.insert(at, index);
  item.flag = flag;
  m_reasons |= REASON_FLAG;
  // The flagged item may be the requested one, so the adapted value has to be worked out again.
  UpdateAdaptedValueAndNotify();
  return 0;
}

int SPropertyBool::SetDefaultValue(bool value) {
  if (value == m_default)
    return 0;
  // The default takes no part in adapting, so sinks are notified without recomputing the value.
  m_default = value;
  m_reasons |= REASON_RANGE;
  NotifyClients();
  return 0;
}

bool SPropertyBool::IsValidIndex(int index) { return index >= 0 && index < static_cast<int>(Texts().size()); }
