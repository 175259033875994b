// Bag "Trigger" of a channel on the parameter-structure boards: which event
// starts the channel's acquisition, on which edge, and which pattern
// generator may block it. Sources are named by text only.
#pragma once

#include "CAcqBag.h"

#include <vector>

class CChannelTrigger : public CAcqBag {
public:
  CChannelTrigger(int channels, const std::vector<QString>& names);
  ~CChannelTrigger() override;

  int OnPropertyNotify(ISProperty& property, int reasons) override;

  SPropertyEnum m_EventSelection;
  SPropertyEnum m_Edge;
  SPropertyEnum m_BlockingSource;
  // The board's model identifier, for its block diagram.
  int m_iModel = 0;
};
