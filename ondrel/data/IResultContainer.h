// What every owner of results offers: how many it has and each by position.
#pragma once

class CResult;

class IResultContainer {
public:
  virtual ~IResultContainer() = default;
  virtual int NumResult() = 0;
  virtual CResult* Result(int index) = 0;
};
