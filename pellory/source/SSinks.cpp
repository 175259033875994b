/*
 * Delivers property notifications to attached sinks, which may attach, detach, block or even
 * destroy the property while they are being called. Deliver walks a copy of the list held in a
 * Pass on its stack, and nested deliveries chain their passes through outer. A SinkAnchor lists
 * the tables that mention its bag, so whichever side dies first can remove itself from the other.
 * Relink keeps that list in step with the attached, blocked and pass entries.
 */
#include "SSinks.h"

#include "SBag.h"

#include <algorithm>

namespace PelloryDetail {

SinkTable::~SinkTable() {
  for (Pass* pass = m_passes; pass != nullptr; pass = pass->outer)
    pass->tableGone = true;
  // Pass copies are searched too, since a sink detached during a delivery may remain only there.
  std::vector<SinkAnchor*> anchors;
  for (const Entry& e : m_attached)
    if (e.anchor != nullptr)
      anchors.push_back(e.anchor);
  for (const Entry& e : m_blocked)
    if (e.anchor != nullptr)
      anchors.push_back(e.anchor);
  for (Pass* pass = m_passes; pass != nullptr; pass = pass->outer)
    for (const Entry& e : pass->copy)
      if (e.anchor != nullptr)
        anchors.push_back(e.anchor);
  std::sort(anchors.begin(), anchors.end());
  anchors.erase(std::unique(anchors.begin(), anchors.end()), anchors.end());
  for (SinkAnchor* anchor : anchors)
    anchor->Unlink(this);
}

// Sinks of other types get no anchor, so they have to be detached and unblocked before they die.
SinkAnchor* SinkTable::AnchorOf(ISNotifyProperty* sink) {
  auto* bag = dynamic_cast<SBag<ISBag, IBag>*>(sink);
  return bag == nullptr ? nullptr : &bag->m_anchor;
}

bool SinkTable::Contains(const std::vector<Entry>& list, const ISNotifyProperty* sink) {
  return std::any_of(list.begin(), list.end(), [sink](const Entry& e) { return e.sink == sink; });
}

bool SinkTable::Referenced(const ISNotifyProperty* sink) const {
  if (Contains(m_attached, sink) || Contains(m_blocked, sink))
    return true;
  for (const Pass* pass = m_passes; pass != nullptr; pass = pass->outer)
    if (Contains(pass->copy, sink))
      return true;
  return false;
}

// Call it after the lists have changed, as Referenced decides from their new state whether the
// link stays.
void SinkTable::Relink(const Entry& entry) {
  if (entry.anchor == nullptr)
    return;
  if (Referenced(entry.sink))
    entry.anchor->Link(this);
  else
    entry.anchor->Unlink(this);
}

int SinkTable::Attach(ISNotifyProperty* sink) {
  if (sink == nullptr)
    return 1;
  if (Contains(m_attached, sink))
    return 0;
  const Entry entry{sink, AnchorOf(sink)};
  m_attached.push_back(entry);
  Relink(entry);
  return 0;
}

int SinkTable::Detach(ISNotifyProperty* sink) {
  if (sink == nullptr)
    return 1;
  const auto it = std::find_if(m_attached.begin(), m_attached.end(), [sink](const Entry& e) { return e.sink == sink; });
  if (it == m_attached.end())
    return 1;
  // Copied because erase invalidates the iterator.
  const Entry entry = *it;
  m_attached.erase(it);
  Relink(entry);
  return 0;
}

void SinkTable::Block(ISNotifyProperty* sink) {
  if (Contains(m_blocked, sink))
    return;
  const Entry entry{sink, AnchorOf(sink)};
  m_blocked.push_back(entry);
  Relink(entry);
}

void SinkTable::Unblock(ISNotifyProperty* sink) {
  const auto it = std::find_if(m_blocked.begin(), m_blocked.end(), [sink](const Entry& e) { return e.sink == sink; });
  if (it == m_blocked.end())
    return;
  const Entry entry = *it;
  m_blocked.erase(it);
  Relink(entry);
}

void SinkTable::BlockAttached() {
  std::vector<Entry> old;
  old.swap(m_blocked);
  m_blocked = m_attached;
  // Sinks that were blocked but not attached may have lost their last mention. The new entries are
  // linked already through m_attached.
  for (const Entry& e : old)
    Relink(e);
}

void SinkTable::UnblockAll() {
  std::vector<Entry> old;
  old.swap(m_blocked);
  for (const Entry& e : old)
    Relink(e);
}

// Sinks attached during a pass wait for a later one, and those detached are still called, whereas
// a block takes effect at once. Returns 1 if no sink was called.
int SinkTable::Deliver(ISProperty& property, int reasons) {
  Pass pass{m_attached, m_passes, false};
  m_passes = &pass;
  bool called = false;
  for (size_t i = 0; i < pass.copy.size(); ++i) {
    ISNotifyProperty* sink = pass.copy[i].sink;
    if (sink == nullptr || Contains(m_blocked, sink))
      continue;
    called = true;
    try {
      sink->OnPropertyNotify(property, reasons);
    } catch (...) {
      // A sink's failure is its own; the results of sinks are ignored.
    }
    // The property may have been destroyed by the sink: touch nothing of it.
    if (pass.tableGone)
      return 0;
  }
  // The pass is unchained before relinking, so that its copy no longer counts as a mention.
  m_passes = pass.outer;
  for (const Entry& e : pass.copy)
    if (e.sink != nullptr)
      Relink(e);
  return called ? 0 : 1;
}

// Entries in a running pass are blanked and not erased, so the index in Deliver stays right. The
// anchor is being destroyed when it calls this, so it is not called back.
void SinkTable::Forget(ISNotifyProperty* sink) {
  const auto same = [sink](const Entry& e) { return e.sink == sink; };
  m_attached.erase(std::remove_if(m_attached.begin(), m_attached.end(), same), m_attached.end());
  m_blocked.erase(std::remove_if(m_blocked.begin(), m_blocked.end(), same), m_blocked.end());
  for (Pass* pass = m_passes; pass != nullptr; pass = pass->outer)
    for (Entry& e : pass->copy)
      if (e.sink == sink)
        e = Entry{nullptr, nullptr};
}

SinkAnchor::~SinkAnchor() {
  std::vector<SinkTable*> tables;
  tables.swap(m_tables);
  for (SinkTable* table : tables)
    table->Forget(m_self);
}

void SinkAnchor::Link(SinkTable* table) {
  if (std::find(m_tables.begin(), m_tables.end(), table) == m_tables.end())
    m_tables.push_back(table);
}

void SinkAnchor::Unlink(SinkTable* table) {
  m_tables.erase(std::remove(m_tables.begin(), m_tables.end(), table), m_tables.end());
}

} // namespace PelloryDetail
