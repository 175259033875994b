// The trigger block of the classic boards: the trigger bag's own properties
// and those of its channel sources, over a picture chosen by model, host
// interface and channel count. The "Edge" editor follows the trigger input.
#pragma once

#include "CBlockDiagram.h"

class CTriggerDiagram : public CBlockDiagram {
  Q_OBJECT
public:
  CTriggerDiagram() = default;
  ~CTriggerDiagram() override;

  void Setup(ISBag* bag);
  void Clear();
  void FillRects(int model);
  void AddProperties(ISBag& bag, bool prefix);
  void UpdateEdgePosition(ISProperty& input);
  int OnPropertyNotify(ISProperty& property, int reasons) override;

  ISBag* Bag() const { return m_Bag; }
  // The picture of a trigger bag of this model, interface and channel count.
  static QString ImageFor(int model, int interface, int channels);

public slots:
  void OnBagAdded(ISBag* pBag);

private:
  ISBag* m_Bag = nullptr;
  ISProperty* m_Input = nullptr;
};
