// The owners of results: how many they hold and the one at a position.
#pragma once

class ISBag;

class IResultContainer {
public:
  virtual ~IResultContainer() = default;
  virtual int NumResult() = 0;
  virtual ISBag* Result(int index) = 0;
};
