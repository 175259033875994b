// The setup page, the window "Setup": it shows one bag of the tree, the
// subject, as the setup table, the detail list or the block diagram, with
// the channel preview beside it; its properties hold the view mode, the
// table's column filters, the window's geometry and "Set to default".
#pragma once

#include "../shell/CWindowGeometry.h"

#include <Pellory.h>

#include <QStringList>
#include <QWidget>

class CChannelImage;
class CSetupDetailList;
class CSetupDiagram;
class CSetupTable;
class QScrollArea;
class QVBoxLayout;

class CSetupTableMgr : public QWidget, public SBag<ISBag, IBag> {
  Q_OBJECT
public:
  explicit CSetupTableMgr(const QString& name);
  ~CSetupTableMgr() override;

  void SetBag(ISBag* bag);
  void SetBag(ISBag& bag) { SetBag(&bag); }
  ISBag* Subject() const { return m_Subject; }
  void SetGeometryReadOnly(bool readOnly);
  void UpdateGeometry(const QRect& r);
  void UpdateWindowState(Qt::WindowStates s);

  CSetupTable* Table() const { return m_Table; }
  CSetupDetailList* DetailList() const { return m_DetailList; }
  CSetupDiagram* Diagram() const { return m_Diagram; }
  CChannelImage* ChannelImage() const { return m_ChannelImage; }
  QScrollArea* ScrollArea() const { return m_ScrollArea; }

  int OnPropertyNotify(ISProperty& prop, int reasons) override;

  SPropertyEnum m_ViewMode;
  // "Window state", "Left", "Top", "Width", "Height".
  CWindowGeometry m_Geometry;
  SPropertyBool m_ChannelFilter;
  SPropertyBool m_HorizontalFilter;
  SPropertyBool m_TriggerFilter;
  SPropertyBool m_ClockFilter;
  SPropertyBool m_EventSourceFilter;
  SPropertyBool m_PortFilter;
  SPropertyBool m_FunctionsFilter;
  SPropertyAction m_SetToDefault;
  SPropertyBool m_ShowPropertyType;
  // Set once the first setup is loaded: from then on a resize refreshes
  // the channel preview.
  bool m_Ready = false;

signals:
  void SigCopySetup();
  void SigPasteSetup();
  void SigSetSetupScrolltoTop();
  void SigHierarchyCreated();
  void SigSetToDefault();

public slots:
  void OnUpdateChannelImgAttributes();
  void OnReloadTable(ISProperty* prop);
  void OnClearMap();
  // A bag about to leave the tree, and its path once it is gone.
  void OnBagBeforeRemove(ISBag* bag);
  void OnBagRemoved(QString path);

protected:
  void resizeEvent(QResizeEvent* e) override;

private:
  void ApplyViewMode(ISBag* bag);
  bool HasListedBag(ISBag* bag);
  void SwitchViewMode(int index);
  void DetachWidgets();
  void UseTableLayout();
  void UseScrollLayout();
  void FitTableToPage();
  void FitTableToContent();
  void UpdateFilterItems(const QString& path);
  void SetToDefault();
  void EmptyViews();
  bool Leaving(const QString& path) const;
  QWidget* ParentWindow() const;
  SPropertyBool* Filters(int i);

  ISBag* m_Subject = nullptr;
  QString m_SubjectPath;
  // The bag the table and the diagram show; they keep it while the subject
  // lies outside the acquisition.
  QString m_ContentPath;
  // Bags on their way out of the tree: a view that would show one of them
  // stays empty until it is gone.
  QStringList m_Leaving;
  bool m_Refill = false;
  CSetupTable* m_Table = nullptr;
  CSetupDetailList* m_DetailList = nullptr;
  CChannelImage* m_ChannelImage = nullptr;
  CSetupDiagram* m_Diagram = nullptr;
  QVBoxLayout* m_Layout = nullptr;
  QScrollArea* m_ScrollArea = nullptr;
  QWidget* m_Content = nullptr;
  QVBoxLayout* m_InnerLayout = nullptr;
};
