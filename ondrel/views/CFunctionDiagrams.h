// The block diagrams beside the trigger's: channel, clock, DC-baseline
// stabilization, user-logic filter, channel trigger, output ports,
// functions and event source. Each places a bag's properties over its
// picture and observes nothing itself.
#pragma once

#include "CBlockDiagram.h"

#include <vector>

class CChannelDiagram : public CBlockDiagram {
  Q_OBJECT
public:
  void Setup(ISBag* bag);
  void Clear() { m_Frame.Clear(); }
};

class CClockDiagram : public CBlockDiagram {
  Q_OBJECT
public:
  void Setup(ISBag* bag);
  void Clear() { m_Frame.Clear(); }
};

class CDBSDiagram : public CBlockDiagram {
  Q_OBJECT
public:
  void Setup(ISBag* bag);
  void Clear() { m_Frame.Clear(); }
};

class CUserLogicFilterDiagram : public CBlockDiagram {
  Q_OBJECT
public:
  void Setup(ISBag* bag);
  void Clear() { m_Frame.Clear(); }
};

class CChannelTriggerDiagram : public CBlockDiagram {
  Q_OBJECT
public:
  void Setup(ISBag* bag);
  void Clear() { m_Frame.Clear(); }
};

class COutputPortDiagram : public CBlockDiagram {
  Q_OBJECT
public:
  void Setup(ISBag* bag);
  void Clear() { m_Frame.Clear(); }
};

class CFunctionsDiagram : public CBlockDiagram {
  Q_OBJECT
public:
  void Setup(ISBag* bag);
  void Clear() { m_Frame.Clear(); }
};

class CEventSourceDiagram : public CBlockDiagram {
  Q_OBJECT
public:
  void Setup(ISBag* bag);
  void Clear() { m_Frame.Clear(); }
  void FillRects(int channels, const std::vector<QString>& names);
};
