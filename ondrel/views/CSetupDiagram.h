// The "Diagram" view of the setup page: the block diagram of the chosen bag,
// one at a time, replaced at each choice.
#pragma once

#include <Pellory.h>

#include <QScrollArea>

class CBlockDiagram;
class CTriggerDiagram;

class CSetupDiagram : public QScrollArea, public SBag<ISBag, IBag> {
  Q_OBJECT
public:
  CSetupDiagram();
  ~CSetupDiagram() override;
  CSetupDiagram(const CSetupDiagram&) = delete;
  CSetupDiagram& operator=(const CSetupDiagram&) = delete;

  void ShowBag(ISBag* bag);
  void ClearAll();
  void ClearDiagram();
  int OnPropertyNotify(ISProperty&, int) override { return 0; }

  CBlockDiagram* Shown() const { return m_Shown; }
  CTriggerDiagram* Trigger() const { return m_Trigger; }

public slots:
  void OnHierarchyCreated();

private:
  template <class Diagram>
  void Show(ISBag* bag);
  void ConnectTrigger();
  void DisconnectTrigger();

  CBlockDiagram* m_Shown = nullptr;
  CTriggerDiagram* m_Trigger = nullptr;
  bool m_HierarchyCreated = false;
};
