// What every block diagram shares: its picture frame, its key-to-rectangle
// map and the placement of a bag's properties by key.
#pragma once

#include "CDiagram.h"

#include <Pellory.h>

#include <QRect>
#include <QWidget>

#include <functional>
#include <map>

// The diagrams of the rectangle table, and the cases its rows name.
enum class DiagramKind { Channel, Clock, Trigger, DBS, UserLogicFilter, ChannelTrigger, OutputPort, Functions };

namespace DiagramCases {
constexpr unsigned Model(int id) { return id >= 0 && id < 32 ? 1u << id : 0u; }
// A ZYN5DC with one active channel places its "Channel Id" as the other
// models do.
constexpr int kOneActiveZYN5DC = 16;
// Event-source rows: by channel count.
constexpr int kOneChannel = 1;
constexpr int kManyChannels = 2;
} // namespace DiagramCases

// The rows of one diagram that hold for the case (a model identifier).
std::map<QString, QRect> DiagramRects(DiagramKind kind, int caseId);
// The name whose g_ModelMap value is the identifier; empty when none.
QString ModelName(int model);

class CBlockDiagram : public QWidget, public SBag<ISBag, IBag> {
  Q_OBJECT
public:
  CBlockDiagram();
  ~CBlockDiagram() override;
  CBlockDiagram(const CBlockDiagram&) = delete;
  CBlockDiagram& operator=(const CBlockDiagram&) = delete;

  int OnPropertyNotify(ISProperty&, int) override { return 0; }

  CDiagram* Frame() { return &m_Frame; }
  const std::map<QString, QRect>& Rects() const { return m_Rects; }

  struct Placement {
    bool radio = false;
    bool label = true;
    bool horizontal = false;
  };
  static Placement Radio() { return {true, true, false}; }

protected:
  using Choice = std::function<Placement(ISProperty&, const QString& key)>;

  // Every property of the bag; keys without rectangle get an empty one.
  void AddEveryProperty(ISBag& bag, const Choice& choice);
  // Only properties whose key (prefix + name) has a rectangle.
  void AddMappedProperties(ISBag& bag, const QString& prefix, const Choice& choice);
  static Placement Labelled(ISProperty&, const QString&) { return {}; }

  CDiagram m_Frame;
  std::map<QString, QRect> m_Rects;
};
