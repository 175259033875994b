// The export manager, bag "Exporter": streaming exporters. Stand-in:
// exporters are added and removed as asked; the calls are kept.
#pragma once

#include "CExporter.h"

#include <Pellory.h>

#include <QObject>

#include <vector>

class CExportManager : public QObject, public SBag<ISBag, IBag> {
  Q_OBJECT
public:
  explicit CExportManager(QObject* root) : SBag(QStringLiteral("Exporter")) {
    Q_UNUSED(root);
    InitializeProperty(m_Add, QStringLiteral("Add"), 0);
    InitializeProperty(m_RemoveAll, QStringLiteral("Remove all"), 0);
  }
  // Exporters still held are announced as they go.
  ~CExportManager() override {
    while (NumObjects() > 0)
      Drop(GetObject(NumObjects() - 1));
  }

  int OnPropertyNotify(ISProperty& property, int reasons) override {
    if ((reasons & 0x400) == 0)
      return 0;
    if (&property == &m_Add) {
      AddExporter(QString());
    } else if (&property == &m_RemoveAll) {
      while (NumObjects() > 0)
        RemoveExporter(GetObject(NumObjects() - 1));
    }
    return 0;
  }

  // A new exporter; an empty name takes the next free "E" name. The tree
  // follows its "Source".
  CExporter* AddExporter(QString name) {
    m_AddExporterCalls.push_back(name);
    for (int n = 1; name.isEmpty(); ++n)
      if (ObjectByName(QStringLiteral("E%1").arg(n)) == nullptr)
        name = QStringLiteral("E%1").arg(n);
    if (ObjectByName(name) != nullptr)
      return nullptr;
    auto* exporter = new CExporter(name);
    InsertObject(exporter, -1);
    if (ISBag* root = Root())
      if (auto* view = dynamic_cast<ISNotifyProperty*>(root->GetObject(QStringLiteral("GUI.Hierarchy"))))
        exporter->m_Source.AttachEventSink(view);
    emit SigBagAdded(exporter);
    return exporter;
  }

  // One exporter per active channel of the digitizer.
  void AddChannelExporters(ISBag* digitizer) {
    m_AddChannelExportersCalls.push_back(digitizer ? digitizer->Path() : QString());
    if (digitizer == nullptr)
      return;
    const int channels = digitizer->GetInt(QStringLiteral("Num channel"));
    for (int i = 0; i < channels && i < digitizer->NumObjects(); ++i) {
      ISBag* channel = digitizer->GetObject(i);
      if (channel == nullptr || !channel->GetBool(QStringLiteral("Active")))
        continue;
      if (CExporter* exporter = AddExporter(QString())) {
        exporter->m_Source.SetValue(channel->Path());
        exporter->m_FileName.SetValue(channel->Name());
      }
    }
  }

  void RemoveExporter(ISBag* exporter) {
    m_RemoveExporterCalls.push_back(exporter ? exporter->Path() : QString());
    if (exporter != nullptr && exporter->Parent() == this)
      Drop(exporter);
  }

  SPropertyAction m_Add;
  SPropertyAction m_RemoveAll;
  std::vector<QString> m_AddExporterCalls;
  std::vector<QString> m_AddChannelExportersCalls;
  std::vector<QString> m_RemoveExporterCalls;

private:
  void Drop(ISBag* bag) {
    auto* node = dynamic_cast<CExporter*>(bag);
    if (node == nullptr) {
      RemoveObject(bag);
      return;
    }
    const QString removed = node->Path();
    emit SigBagBeforeRemove(node);
    RemoveObject(node);
    delete node;
    emit SigBagRemoved(removed);
  }

public slots:
  void OnStreamingTimeStamp() {}
  void OnStopAcquisition() {}

signals:
  void SigBagAdded(ISBag* bag);
  void SigBagRemoved(QString path);
  void SigBagBeforeRemove(ISBag* bag);
};
