// The math manager, bag "Math".
#pragma once

#include <Pellory.h>

#include <QObject>

class CMathManager : public QObject, public SBag<ISBag, IBag> {
  Q_OBJECT
public:
  explicit CMathManager(QObject* root) : SBag(QStringLiteral("Math")) {
    Q_UNUSED(root);
    InitializeProperty(m_Add, QStringLiteral("Add"), 0);
    InitializeProperty(m_Remove, QStringLiteral("Remove"), 0);
    InitializeProperty(m_RemoveAll, QStringLiteral("Remove all"), 0);
  }
  ~CMathManager() override = default;

  SPropertyAction m_Add;
  SPropertyAction m_Remove;
  SPropertyAction m_RemoveAll;
};
