// The export manager, bag "Exporter": streaming exporters.
#pragma once

#include <Pellory.h>

#include <QObject>

class CExportManager : public QObject, public SBag<ISBag, IBag> {
  Q_OBJECT
public:
  explicit CExportManager(QObject* root) : SBag(QStringLiteral("Exporter")) {
    Q_UNUSED(root);
    InitializeProperty(m_Add, QStringLiteral("Add"), 0);
  }
  ~CExportManager() override = default;

  SPropertyAction m_Add;

public slots:
  void OnStreamingTimeStamp() {}
  void OnStopAcquisition() {}

signals:
  void SigBagAdded(ISBag* bag);
  void SigBagRemoved(QString path);
  void SigBagBeforeRemove(ISBag* bag);
};
