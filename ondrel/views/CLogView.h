// The log panel, bag "Log".
#pragma once

#include <Pellory.h>

#include <QWidget>

class CLogView : public QWidget, public SBag<ISBag, IBag> {
  Q_OBJECT
public:
  CLogView() : SBag(QStringLiteral("Log")) { SetFlag(0x18, true); }
  ~CLogView() override = default;

signals:
  void SigHierarchyCreated();
};
