/*
 * Shows one diagram widget for the bag given to ShowBag, picked by the bag's type or by a part of
 * its name. The scroll area owns that widget once setWidget has taken it, so m_Shown and m_Trigger
 * are plain pointers that must be reset whenever it is replaced or deleted. A trigger diagram also
 * listens to the root's SigBagAdded, but not before OnHierarchyCreated has run.
 */
#include "CSetupDiagram.h"

#include "CFunctionDiagrams.h"
#include "CTriggerDiagram.h"
#include "shell/Flags.h"

#include <acquisition/CChannel.h>
#include <acquisition/CChannelTrigger.h>
#include <acquisition/CTrigger.h>
#include <shell/CMainApplication.h>

CSetupDiagram::CSetupDiagram() : SBag(QStringLiteral("Diagram")) {
  SetFlag(BagFlag::kView, true);
  setFixedWidth(1280);
  setFixedHeight(720);
}

CSetupDiagram::~CSetupDiagram() { ClearDiagram(); }

template <class Diagram>
void CSetupDiagram::Show(ISBag* bag) {
  auto* diagram = new Diagram;
  diagram->Setup(bag);
  // A trigger diagram shown before it goes with setWidget.
  if (m_Trigger && m_Shown == m_Trigger) {
    // This must come before setWidget, which deletes the old widget and would leave m_Trigger
    // dangling.
    DisconnectTrigger();
    m_Trigger = nullptr;
  }
  setWidget(diagram);
  m_Shown = diagram;
}

void CSetupDiagram::ShowBag(ISBag* bag) {
  ClearDiagram();
  setFixedHeight(720);
  if (bag == nullptr)
    return;
  if (dynamic_cast<CTrigger*>(bag)) {
    m_Trigger = new CTriggerDiagram;
    m_Trigger->Setup(bag);
    setWidget(m_Trigger);
    m_Shown = m_Trigger;
    if (m_HierarchyCreated)
      ConnectTrigger();
  }
  if (dynamic_cast<CChannelTrigger*>(bag)) {
    Show<CChannelTriggerDiagram>(bag);
    return;
  }
  // The names are matched by substring and the first hit wins, so a channel with "Clock" in its
  // name gets the clock diagram. A trigger gets here too and keeps its own diagram unless a test
  // below matches.
  const QString name = bag->Name();
  if (name.contains(QLatin1String("Clock"))) {
    Show<CClockDiagram>(bag);
  } else if (dynamic_cast<CChannel*>(bag)) {
    Show<CChannelDiagram>(bag);
  } else if (name.contains(QLatin1String("DBS"))) {
    Show<CDBSDiagram>(bag);
  } else if (name.contains(QLatin1String("User Logic Filter"))) {
    Show<CUserLogicFilterDiagram>(bag);
  } else if (name.contains(QLatin1String("Event Source"))) {
    Show<CEventSourceDiagram>(bag);
    setFixedHeight(1000);
  } else if (name.contains(QLatin1String("Functions"))) {
    Show<CFunctionsDiagram>(bag);
  } else if (name.contains(QLatin1String("Port"))) {
    Show<COutputPortDiagram>(bag);
  }
}

void CSetupDiagram::ConnectTrigger() {
  auto* root = dynamic_cast<CMainApplication*>(Root());
  // The unique connection keeps a repeated call from delivering each added bag twice.
  if (root && m_Trigger)
    connect(root, &CMainApplication::SigBagAdded, m_Trigger, &CTriggerDiagram::OnBagAdded, Qt::UniqueConnection);
}

void CSetupDiagram::DisconnectTrigger() {
  auto* root = dynamic_cast<CMainApplication*>(Root());
  if (root && m_Trigger)
    disconnect(root, &CMainApplication::SigBagAdded, m_Trigger, &CTriggerDiagram::OnBagAdded);
}

void CSetupDiagram::ClearDiagram() {
  if (m_Shown == nullptr)
    return;
  if (m_Shown == m_Trigger && m_HierarchyCreated)
    DisconnectTrigger();
  // takeWidget hands ownership back to the caller, so the widget has to be deleted here.
  delete takeWidget();
  m_Shown = nullptr;
  m_Trigger = nullptr;
}

void CSetupDiagram::ClearAll() {
  if (m_Trigger)
    m_Trigger->Clear();
  else if (m_Shown)
    m_Shown->Frame()->Clear();
  ClearDiagram();
}

void CSetupDiagram::OnHierarchyCreated() {
  m_HierarchyCreated = true;
  if (m_Trigger && m_Shown == m_Trigger)
    ConnectTrigger();
}
