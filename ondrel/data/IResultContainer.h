// What every owner of results offers: how many it has and each by position.
#pragma once

#include <QtPlugin>

class CResult;

class IResultContainer {
public:
  virtual ~IResultContainer() = default;
  virtual int NumResult() = 0;
  virtual CResult* Result(int index) = 0;
};

// Lets a node that is also a QObject answer qobject_cast.
Q_DECLARE_INTERFACE(IResultContainer, "IResultContainer")
