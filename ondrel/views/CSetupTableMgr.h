// The setup page, the window "Setup": its view switches and column
// filters, and its own geometry. Stand-in: no table is drawn.
#pragma once

#include "../shell/CWindowGeometry.h"

#include <QWidget>

class CSetupTableMgr : public QWidget, public SBag<ISBag, IBag> {
  Q_OBJECT
public:
  explicit CSetupTableMgr(const QString& name) : SBag(name) {
    SetFlag(0x18, true);
    m_Geometry.Initialize(*this, 0, 0, 550, 250, 0, 0, 0);
    InitializeProperty(m_ShowPropertyType, QStringLiteral("Show property type"), true, {}, 0x200);
    InitializeProperty(m_ChannelFilter, QStringLiteral("Channel filter"), true, {}, 1);
    InitializeProperty(m_HorizontalFilter, QStringLiteral("Horizontal filter"), true, {}, 1);
    InitializeProperty(m_TriggerFilter, QStringLiteral("Trigger filter"), true, {}, 1);
    InitializeProperty(m_ClockFilter, QStringLiteral("Clock filter"), true, {}, 1);
    InitializeProperty(m_EventSourceFilter, QStringLiteral("Event Source filter"), true, {}, 1);
    InitializeProperty(m_PortFilter, QStringLiteral("Port filter"), true, {}, 1);
    InitializeProperty(m_FunctionsFilter, QStringLiteral("Functions filter"), true, {}, 1);
    InitializeProperty(m_SetToDefault, QStringLiteral("Set to default"), 0);
    InitializeProperty(m_ViewMode, QStringLiteral("View mode"), 0,
                       {QStringLiteral("Table"), QStringLiteral("Details"), QStringLiteral("Diagram")}, 1);
  }
  ~CSetupTableMgr() override = default;

  void SetBag(ISBag& bag) { m_Subject = &bag; }
  ISBag* Subject() const { return m_Subject; }
  void SetGeometryReadOnly(bool on) { m_Geometry.SetReadOnly(on); }
  void UpdateGeometry(const QRect& r) { m_Geometry.Update(r, this); }
  void UpdateWindowState(Qt::WindowStates s) { m_Geometry.UpdateState(s, this); }

  int OnPropertyNotify(ISProperty& p, int reasons) override {
    if (&p == &m_SetToDefault && (reasons & REASON_ACTION))
      emit SigSetToDefault();
    return 0;
  }

  CWindowGeometry m_Geometry;
  SPropertyBool m_ShowPropertyType;
  SPropertyBool m_ChannelFilter;
  SPropertyBool m_HorizontalFilter;
  SPropertyBool m_TriggerFilter;
  SPropertyBool m_ClockFilter;
  SPropertyBool m_EventSourceFilter;
  SPropertyBool m_PortFilter;
  SPropertyBool m_FunctionsFilter;
  SPropertyAction m_SetToDefault;
  SPropertyEnum m_ViewMode;
  bool m_Ready = false;

public slots:
  void OnReloadTable(ISProperty* p) { Q_UNUSED(p); }
  void OnClearMap() {}

signals:
  void SigSetToDefault();
  void SigCopySetup();
  void SigPasteSetup();
  void SigHierarchyCreated();
  void SigSetSetupScrolltoTop();

private:
  ISBag* m_Subject = nullptr;
};
