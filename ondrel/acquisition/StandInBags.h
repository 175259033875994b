// Stand-ins for the trigger, event-source, function, port and processing
// bags: each has its name and its place in the tree, records the changes
// it is told of and holds no setting yet.
#pragma once

#include "CAcqBag.h"
#include "ZYNdescriptor.h"

#include <vector>

class CHWDefinition;

class CStandInBag : public CAcqBag {
public:
  // A new bag starts with no change recorded; later ones are added one property at a time in
  // OnPropertyNotify.
  explicit CStandInBag(const QString& name) : CAcqBag(name) { SetAllChanged(false); }
  // The reasons are ignored: a notice of any kind marks the property as changed.
  int OnPropertyNotify(ISProperty& property, int) override {
    SetChanged(property);
    return 0;
  }
  void ConnectToRoot() {}
};

class CTrigger : public CStandInBag {
public:
  // The arguments are accepted to fit the callers' signature and then dropped, as in the other
  // constructors below, except for the number of a CDDC.
  CTrigger(ZYNdescriptor&, const QString&, int, int, int, QString, CHWDefinition*)
      : CStandInBag(QStringLiteral("Trigger")) {}
  // Names are kept in the order they are added, and a repeated name is stored again.
  void AddChannelSource(const QString& name) { m_ChannelSources.push_back(name); }
  std::vector<QString> m_ChannelSources;
};

class CChannelTrigger : public CStandInBag {
public:
  // Has the same name as a CTrigger, so the two can be told apart by type, as SetupBagOf does, but
  // not by name.
  CChannelTrigger(int, const std::vector<QString>&) : CStandInBag(QStringLiteral("Trigger")) {}
};

class CEventSource : public CStandInBag {
public:
  CEventSource(int, const QString&, const QString&, CHWDefinition*) : CStandInBag(QStringLiteral("Event Source")) {}
};

class CFunctions : public CStandInBag {
public:
  CFunctions(const QString&, const QString&, CHWDefinition*) : CStandInBag(QStringLiteral("Functions")) {}
};

class COutputPort : public CStandInBag {
public:
  COutputPort(const QString&, CHWDefinition*) : CStandInBag(QStringLiteral("Port")) {}
};

class CDBS : public CStandInBag {
public:
  CDBS(int, int, double) : CStandInBag(QStringLiteral("DBS")) {}
};

class CUserLogicFilter : public CStandInBag {
public:
  explicit CUserLogicFilter(int) : CStandInBag(QStringLiteral("User Logic Filter")) {}
};

class CQLEV : public CStandInBag {
public:
  CQLEV(ZYNdescriptor&, int) : CStandInBag(QStringLiteral("QLEV")) {}
};

class CDDC : public CStandInBag {
public:
  // Number 2 gives the name DDC2, which CDataMgr uses to name the files of this bag.
  CDDC(ZYNdescriptor&, int number, CHWDefinition*) : CStandInBag(QStringLiteral("DDC") + QString::number(number)) {}
};
