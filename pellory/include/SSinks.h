// The observers of one property, kept so that either the property or a bag
// observing it may be destroyed first: the property's table and the bag's
// anchor know each other and unlink on whichever end goes first.
#pragma once

#include "PelloryInterfaces.h"

#include <vector>

namespace PelloryDetail {

class SinkAnchor;

class PELLORY_API SinkTable {
public:
  SinkTable() = default;
  ~SinkTable();
  SinkTable(const SinkTable&) = delete;
  SinkTable& operator=(const SinkTable&) = delete;

  int Attach(ISNotifyProperty* sink);
  int Detach(ISNotifyProperty* sink);
  void Block(ISNotifyProperty* sink);
  void Unblock(ISNotifyProperty* sink);
  void BlockAttached();
  void UnblockAll();
  ISNotifyProperty* First() const { return m_attached.empty() ? nullptr : m_attached.front().sink; }

  // Calls every attached, unblocked sink over a copy of the list taken now;
  // 1 when none was called. Sinks that die during the pass are skipped; if
  // the property itself dies, the pass ends at once.
  int Deliver(ISProperty& property, int reasons);

  // From a dying bag's anchor.
  void Forget(ISNotifyProperty* sink);

private:
  struct Entry {
    ISNotifyProperty* sink;
    SinkAnchor* anchor;
  };
  struct Pass {
    std::vector<Entry> copy;
    Pass* outer;
    bool tableGone;
  };
  static SinkAnchor* AnchorOf(ISNotifyProperty* sink);
  static bool Contains(const std::vector<Entry>& list, const ISNotifyProperty* sink);
  bool Referenced(const ISNotifyProperty* sink) const;
  void Relink(const Entry& entry);

  std::vector<Entry> m_attached;
  std::vector<Entry> m_blocked;
  Pass* m_passes = nullptr;
};

class PELLORY_API SinkAnchor {
public:
  explicit SinkAnchor(ISNotifyProperty* self) : m_self(self) {}
  ~SinkAnchor();
  SinkAnchor(const SinkAnchor&) = delete;
  SinkAnchor& operator=(const SinkAnchor&) = delete;

  void Link(SinkTable* table);
  void Unlink(SinkTable* table);

private:
  ISNotifyProperty* m_self;
  std::vector<SinkTable*> m_tables;
};

} // namespace PelloryDetail
