// Bag "Port" of the parameter-structure boards: the GPIOA, SYNC, TRIG and
// (where the board has it) CLK connectors as outputs. The driver takes the
// ports by position, so their order is fixed.
#pragma once

#include "CAcqBag.h"

#include <memory>

class CHWDefinition;

class CPort : public CAcqBag {
public:
  // 0 GPIOA, 1 SYNC, 2 TRIG, 3 CLK.
  CPort(int number, const QString& productName, CHWDefinition* definitions);
  ~CPort() override;

  int OnPropertyNotify(ISProperty& property, int reasons) override;

  SPropertyBool m_Enable;
  // Not on CLK.
  SPropertyEnum m_Source;
  SPropertyBool m_Invert;
  SPropertyEnum m_Impedance;
};

class COutputPort : public CAcqBag {
public:
  COutputPort(const QString& productName, CHWDefinition* definitions);
  ~COutputPort() override;

  int OnPropertyNotify(ISProperty& property, int reasons) override;

  CPort m_Gpioa;
  CPort m_Trig;
  CPort m_Sync;
  std::unique_ptr<CPort> m_pClk;
};
