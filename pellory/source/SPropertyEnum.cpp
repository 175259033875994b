/*
 * Keeps a list of text items and a selected value, where the value is a position among the visible
 * items and not an index into m_items. m_visible holds the indices of visible items in ascending
 * order; PositionOfItem and ItemAtPosition translate between the two numberings. Setters end in
 * SetValue(int, bool), which records the request, and UpdateAdaptedValue derives from it a
 * position that exists. List edits must bring m_items and m_visible into step before
 * UpdateAdaptedValueAndNotify runs.
 */
#include "SPropertyEnum.h"

#include "PelloryConvert.h"

#include <algorithm>
#include <cmath>

using PelloryDetail::NarrowSaturate;
using PelloryDetail::RoundSaturate;

SPropertyEnum::SPropertyEnum() : Base(3, -1) {}

SPropertyEnum::~SPropertyEnum() { ReplaceItems({}); }

// Frees the owned items of the old list. An owned item whose pointer turns up again in the new
// list is left alive, since its new slot would otherwise dangle. Slots with owned false belong to
// the caller and are just dropped.
void SPropertyEnum::ReplaceItems(std::vector<Slot> items) {
  for (const Slot& old : m_items) {
    if (!old.owned)
      continue;
    const bool kept = std::any_of(items.begin(), items.end(), [&old](const Slot& s) { return s.item == old.item; });
    if (!kept)
      delete old.item;
  }
  m_items = std::move(items);
}

// The binary search keeps m_visible sorted and free of duplicates, which PositionOfItem depends
// on. Showing a visible index again does nothing.
void SPropertyEnum::ShowIndex(int index) {
  const auto at = std::lower_bound(m_visible.begin(), m_visible.end(), index);
  if (at == m_visible.end() || *at != index)
    m_visible.insert(at, index);
}

void SPropertyEnum::HideIndex(int index) {
  const auto at = std::lower_bound(m_visible.begin(), m_visible.end(), index);
  if (at != m_visible.end() && *at == index)
    m_visible.erase(at);
}

QString SPropertyEnum::DefaultValueStr(bool) { return GetItemString(ItemAtPosition(m_default)); }

QString SPropertyEnum::ValueStr(bool) {
  const int position = Value();
  if (position < 0 || position >= static_cast<int>(m_visible.size()))
    return QString();
  return GetItemString(m_visible[static_cast<size_t>(position)]);
}

QString SPropertyEnum::RequestedValueStr(bool) { return GetItemString(ItemAtPosition(RequestedValue())); }

int SPropertyEnum::ValueInt() { return Value(); }
long SPropertyEnum::ValueInt64() { return Value(); }
double SPropertyEnum::ValueDbl() { return Value(); }
bool SPropertyEnum::ValueBool() { return Value() != 0; }

int SPropertyEnum::SetValue(QString text) { return SetValue(text, false); }
int SPropertyEnum::SetValue(int value) { return SetValue(value, false); }
int SPropertyEnum::SetValue(long value) { return SetValue(value, false); }
int SPropertyEnum::SetValue(double value) { return SetValue(value, false); }
int SPropertyEnum::SetToDefault() { return SetValue(m_default, false); }

int SPropertyEnum::DefaultValue() { return m_default; }

int SPropertyEnum::RequestedValue() {
  // A request of no item keeps an empty text, which must not find an item
  // whose text is empty.
  if (m_requested == -1 && !m_requestedText.isEmpty())
    m_requested = PositionOfItem(GetIndex(m_requestedText));
  return m_requested;
}

int SPropertyEnum::Value() {
  Pull();
  return m_adapted;
}

// Leaves out hidden items, so entry k of the result is the text that belongs to value k.
std::vector<QString> SPropertyEnum::GetRange() {
  std::vector<QString> texts;
  texts.reserve(m_visible.size());
  for (int index : m_visible)
    texts.push_back(GetItemString(index));
  return texts;
}

// A changed flag also updates m_visible: flag 2 takes the item out, another value puts it in. An
// item adopted from a caller's list is edited in place, so the caller sees the new text.
int SPropertyEnum::SetItem(int index, QString text, ENUMITEMFLAG flag) {
  if (m_static)
    return 1;
  if (!IsValidIndex(index))
    return 0;
  EnumItem* item = m_items[static_cast<size_t>(index)].item;
  if (flag == item->flag) {
    if (text == item->text)
      return 0;
    item->text = text;
  } else {
    if (flag == 2)
      HideIndex(index);
    else
      ShowIndex(index);
    item->text = text;
    item->flag = flag;
  }
  m_reasons |= REASON_RANGE;
  UpdateAdaptedValueAndNotify();
  return 0;
}

QString SPropertyEnum::GetItemString(int index) {
  if (!IsValidIndex(index))
    return QString();
  // In static mode the items in m_items carry flags but no texts, and their number was fixed by
  // SetStaticRange.
  if (m_static) {
    // The caller's list may have shrunk since it was handed over.
    if (m_staticTexts == nullptr || index >= static_cast<int>(m_staticTexts->size()))
      return QString();
    return (*m_staticTexts)[static_cast<size_t>(index)];
  }
  return m_items[static_cast<size_t>(index)].item->text;
}

ENUMITEMFLAG SPropertyEnum::GetItemFlag(int index) {
  return IsValidIndex(index) ? m_items[static_cast<size_t>(index)].item->flag : 0;
}

ENUMITEMFLAG SPropertyEnum::GetItemFlag(QString text) { return GetItemFlag(GetIndex(text)); }

int SPropertyEnum::NumItem() { return static_cast<int>(m_items.size()); }

int SPropertyEnum::GetItem(int index, QString& text, ENUMITEMFLAG& flag) {
  if (IsValidIndex(index)) {
    text = GetItemString(index);
    flag = GetItemFlag(index);
  }
  return 0;
}

int SPropertyEnum::GetDefaultValue(bool withUnit, char* buffer, int* capacity) {
  return CopyData(DefaultValueStr(withUnit), buffer, capacity);
}

int SPropertyEnum::GetValue(bool withUnit, char* buffer, int* capacity) {
  m_keptText = ValueStr(withUnit);
  return CopyData(m_keptText, buffer, capacity);
}

int SPropertyEnum::GetRequestedValue(bool withUnit, char* buffer, int* capacity) {
  return CopyData(RequestedValueStr(withUnit), buffer, capacity);
}

int SPropertyEnum::SetValue(const char* text) { return SetValue(text, false); }
int SPropertyEnum::SetValue(const char* text, bool force) { return SetValue(FromLocal(text), force); }

int SPropertyEnum::SetValue(QString text, bool force) {
  // An empty text is ignored. A text that matches no visible item becomes request -1, for which
  // UpdateAdaptedValue keeps the present value.
  if (text.isEmpty())
    return 0;
  return SetValue(PositionOfItem(GetIndex(text)), force);
}

int SPropertyEnum::SetValue(int value, bool force) {
  if (!force && (m_flags & FLAG_READONLY) != 0)
    return 2;
  if (value == m_requested)
    return 0;
  m_requested = value;
  m_requestedText = GetItemString(ItemAtPosition(value));
  m_reasons |= REASON_REQUESTED;
  return UpdateAdaptedValueAndNotify();
}

int SPropertyEnum::SetValue(long value, bool force) { return SetValue(NarrowSaturate<int>(value), force); }

int SPropertyEnum::SetValue(double value, bool force) {
  if (std::isnan(value))
    return 1;
  return SetValue(RoundSaturate<int>(value), force);
}

// Turns the request into a usable position and reports whether the value changed. A request past
// the end becomes the last visible position. Request -1, an empty list or a list with no visible
// item leaves m_adapted untouched.
bool SPropertyEnum::UpdateAdaptedValue() {
  const int r = RequestedValue();
  if (r < -1 || m_items.empty())
    return false;
  const int last = static_cast<int>(m_visible.size()) - 1;
  int p = r < last ? r : last;
  if (p < 0)
    return false;
  if (GetItemFlag(m_visible[static_cast<size_t>(p)]) != 0) {
    // Searches outward from p and tries the lower neighbour first: if position 2 is flagged while
    // 1 and 3 have flag 0, 1 wins. If no visible item has flag 0, p stays on the flagged one.
    for (int distance = 1; distance <= last; ++distance) {
      if (p - distance >= 0 && GetItemFlag(m_visible[static_cast<size_t>(p - distance)]) == 0) {
        p -= distance;
        break;
      }
      if (p + distance <= last && GetItemFlag(m_visible[static_cast<size_t>(p + distance)]) == 0) {
        p += distance;
        break;
      }
    }
  }
  const int item = m_visible[static_cast<size_t>(p)];
  if (p != m_adapted) {
    m_adapted = p;
    m_rememberedItem = item;
    return true;
  }
  // The same position can come to mean another item. With A, B and C visible and B held at
  // position 1, hiding A makes position 1 mean C, so the texts are compared to report that as a
  // change.
  const bool changed = GetItemString(item) != GetItemString(m_rememberedItem);
  m_rememberedItem = item;
  return changed;
}

int SPropertyEnum::GetItem(int index, char* buffer, int* capacity, ENUMITEMFLAG& flag) {
  QString text;
  GetItem(index, text, flag);
  return CopyData(text, buffer, capacity);
}

// Gives the index in m_items, not the position that SetValue(int) takes. The index is -1 if no
// item has the text, and the result is 1 in that case too.
int SPropertyEnum::GetItem(const char* text, int* index, ENUMITEMFLAG& flag) {
  if (text == nullptr || index == nullptr)
    return -7;
  const QString decoded = FromLocal(text);
  *index = GetIndex(decoded);
  flag = GetItemFlag(decoded);
  return 1;
}

// The range has to come first, because SetValue looks up the requested text in it. With no flags
// passed, every item gets flag 0 and is visible.
int SPropertyEnum::Initialize(QString name, ISObject* parent, int value, std::vector<QString> texts, int flags) {
  int result = BeginInitialize(name, parent);
  result |= SetRange(std::move(texts), {});
  result |= SetDefaultValue(value);
  result |= SetValue(value, false);
  return result | EndInitialize(flags, true);
}

int SPropertyEnum::Initialize(QString name, ISObject* parent, int value, std::vector<QString>* texts, int flags) {
  int result = BeginInitialize(name, parent);
  result |= SetStaticRange(texts);
  result |= SetDefaultValue(value);
  result |= SetValue(value, false);
  return result | EndInitialize(flags, true);
}

// Borrows the caller's vector instead of copying it, so the vector must outlive its use here. From
// then on SetRange, SetItem, AddItem, InsertItem and RemoveItem return 1, while SetItemFlag still
// works.
int SPropertyEnum::SetStaticRange(std::vector<QString>* texts) {
  if (texts == nullptr)
    return 1;
  m_static = true;
  m_staticTexts = texts;
  std::vector<Slot> items;
  m_visible.clear();
  for (size_t i = 0; i < texts->size(); ++i) {
    items.push_back(Slot{new EnumItem(), true});
    m_visible.push_back(static_cast<int>(i));
  }
  ReplaceItems(std::move(items));
  if (m_initialized)
    UpdateAdaptedValueAndNotify();
  return 0;
}

int SPropertyEnum::SetRange(std::vector<QString> texts, std::vector<ENUMITEMFLAG> flags) {
  if (m_static)
    return 1;
  std::vector<Slot> items;
  std::vector<int> visible;
  for (size_t i = 0; i < texts.size(); ++i) {
    // Missing flags count as 0 and surplus ones are ignored: three texts with flags {0, 2} leave
    // items 0 and 2 visible.
    const ENUMITEMFLAG flag = i < flags.size() ? flags[i] : 0;
    items.push_back(Slot{new EnumItem{texts[i], flag}, true});
    if (flag == 0)
      visible.push_back(static_cast<int>(i));
  }
  // The comparison must run before ReplaceItems, which deletes the old owned items it reads.
  bool differs = flags.size() != m_items.size() || flags.size() != texts.size();
  for (size_t i = 0; !differs && i < m_items.size() && i < items.size(); ++i)
    differs = m_items[i].item->text != items[i].item->text || m_items[i].item->flag != items[i].item->flag;
  ReplaceItems(std::move(items));
  m_visible = std::move(visible);
  if (m_initialized && differs) {
    m_reasons |= REASON_RANGE;
    UpdateAdaptedValueAndNotify();
  }
  return 0;
}

// Adopts the caller's items without owning them, so they must stay alive while they are in the
// list. A null entry is refused before anything is changed. Pointers are compared, not contents,
// so passing the same list again returns at once.
int SPropertyEnum::SetRange(std::vector<EnumItem*>& items) {
  if (m_static)
    return 1;
  if (std::find(items.begin(), items.end(), nullptr) != items.end())
    return 1;
  bool same = items.size() == m_items.size();
  for (size_t i = 0; same && i < items.size(); ++i)
    same = items[i] == m_items[i].item;
  if (same)
    return 0;
  std::vector<Slot> adopted;
  std::vector<int> visible;
  for (size_t i = 0; i < items.size(); ++i) {
    adopted.push_back(Slot{items[i], false});
    if (items[i]->flag == 0)
      visible.push_back(static_cast<int>(i));
  }
  ReplaceItems(std::move(adopted));
  m_visible = std::move(visible);
  m_reasons |= REASON_RANGE;
  UpdateAdaptedValueAndNotify();
  return 0;
}

int SPropertyEnum::AddItem(QString text, ENUMITEMFLAG flag) {
  if (m_static)
    return 1;
  m_items.push_back(Slot{new EnumItem{text, flag}, true});
  if (flag == 0)
    m_visible.push_back(static_cast<int>(m_items.size()) - 1);
  m_reasons |= REASON_RANGE;
  UpdateAdaptedValueAndNotify();
  return 0;
}

// The index must name an existing item; AddItem is the way to append or to fill an empty list.
int SPropertyEnum::InsertItem(int index, QString text, ENUMITEMFLAG flag) {
  if (m_static || !IsValidIndex(index))
    return 1;
  m_items.insert(m_items.begin() + index, Slot{new EnumItem{text, flag}, true});
  // Indices from the insertion point on move up before the new item is shown. Inserting at 2 with
  // m_visible {0, 2, 3} gives {0, 3, 4}, then {0, 2, 3, 4}.
  for (int& v : m_visible)
    if (v >= index)
      ++v;
  if (flag != 2)
    ShowIndex(index);
  m_reasons |= REASON_RANGE;
  UpdateAdaptedValueAndNotify();
  return 0;
}

int SPropertyEnum::RemoveItem(int index) {
  if (m_static || !IsValidIndex(index))
    return 1;
  HideIndex(index);
  // Closes the gap: removing item 2 with m_visible {0, 2, 3} first gives {0, 3}, then {0, 2}.
  for (int& v : m_visible)
    if (v > index)
      --v;
  const Slot gone = m_items[static_cast<size_t>(index)];
  m_items.erase(m_items.begin() + index);
  if (gone.owned)
    delete gone.item;
  m_reasons |= REASON_RANGE;
  UpdateAdaptedValueAndNotify();
  return 0;
}

int SPropertyEnum::RemoveItem(QString text) { return RemoveItem(GetIndex(text)); }

// Flag 2 hides the item. Another nonzero flag keeps it visible, but UpdateAdaptedValue steps away
// from it if a visible item with flag 0 exists.
int SPropertyEnum::SetItemFlag(int index, ENUMITEMFLAG flag) {
  if (!IsValidIndex(index))
    return 1;
  EnumItem* item = m_items[static_cast<size_t>(index)].item;
  if (item->flag == flag)
    return 0;
  if (flag == 2)
    HideIndex(index);
  else
    ShowIndex(index);
  item->flag = flag;
  m_reasons |= REASON_FLAG;
  UpdateAdaptedValueAndNotify();
  return 0;
}

int SPropertyEnum::SetItemFlag(QString text, ENUMITEMFLAG flag) { return SetItemFlag(GetIndex(text), flag); }

// Each changed flag is applied and announced on its own, so the value may pass through
// intermediate positions.
int SPropertyEnum::SetItemFlags(std::vector<ENUMITEMFLAG> flags) {
  for (size_t i = 0; i < flags.size() && i < m_items.size(); ++i)
    SetItemFlag(static_cast<int>(i), flags[i]);
  return 0;
}

int SPropertyEnum::SetDefaultValue(int value) {
  if (value == m_default)
    return 0;
  m_default = value;
  m_reasons |= REASON_RANGE;
  NotifyClients();
  return 0;
}

int SPropertyEnum::SetDefaultValue(QString text) { return SetDefaultValue(PositionOfItem(GetIndex(text))); }

int SPropertyEnum::PositionOfItem(int index) const {
  const auto at = std::lower_bound(m_visible.begin(), m_visible.end(), index);
  return at != m_visible.end() && *at == index ? static_cast<int>(at - m_visible.begin()) : -1;
}

int SPropertyEnum::ItemAtPosition(int position) const {
  return position >= 0 && position < static_cast<int>(m_visible.size()) ? m_visible[static_cast<size_t>(position)] : -1;
}

// The first match wins among equal texts. Hidden items are found as well; PositionOfItem then
// answers -1 for them.
int SPropertyEnum::GetIndex(QString text) {
  for (int i = 0; i < NumItem(); ++i)
    if (GetItemString(i) == text)
      return i;
  return -1;
}

// Converts an index to a position by subtracting the items with flag 2 up to and including it:
// with flags 0, 2, 0, index 2 becomes 1.
int SPropertyEnum::GetIndex(int index) {
  if (index < 0)
    return index;
  int hidden = 0;
  for (int i = 0; i <= index && i < NumItem(); ++i)
    if (GetItemFlag(i) == 2)
      ++hidden;
  return index - hidden;
}

// The pointer refers to m_itemStr, so it is valid until the next call.
const char* SPropertyEnum::GetItemStr(int index) {
  m_itemStr = GetItemString(index).toUtf8();
  return m_itemStr.constData();
}

bool SPropertyEnum::IsValidIndex(int index) { return index >= 0 && index < NumItem(); }
