// Bag "Functions" of the parameter-structure boards: the firmware's four
// pulse generators, two pattern generators and timestamp synchronization,
// one child bag each, in the order the driver expects.
#pragma once

#include "CAcqBag.h"

class CHWDefinition;

class CPulseGenerator : public CAcqBag {
public:
  CPulseGenerator(int index, const QString& model, const QString& options, CHWDefinition* definitions);
  ~CPulseGenerator() override;

  int OnPropertyNotify(ISProperty& property, int reasons) override;

  SPropertyEnum m_Source;
  SPropertyEnum m_Edge;
  SPropertyInt m_PulseLen;
};

class CPatternGenerator : public CAcqBag {
public:
  explicit CPatternGenerator(int index);
  ~CPatternGenerator() override;

  int OnPropertyNotify(ISProperty& property, int reasons) override;

  SPropertyEnum m_Source;
  SPropertyBool m_Enable;
  SPropertyEnum m_BlockingMode;
  SPropertyInt m_Count;
};

class CTimestampSynchronization : public CAcqBag {
public:
  CTimestampSynchronization();
  ~CTimestampSynchronization() override;

  int OnPropertyNotify(ISProperty& property, int reasons) override;

  SPropertyEnum m_Source;
  SPropertyEnum m_Edge;
  SPropertyEnum m_Mode;
  SPropertyEnum m_Arm;
};

class CFunctions : public CAcqBag {
public:
  CFunctions(const QString& model, const QString& options, CHWDefinition* definitions);
  ~CFunctions() override;

  // Its changed state is its children's.
  int OnPropertyNotify(ISProperty& property, int reasons) override;

  CPulseGenerator m_Pulse1;
  CPulseGenerator m_Pulse2;
  CPulseGenerator m_Pulse3;
  CPulseGenerator m_Pulse4;
  CPatternGenerator m_Pattern1;
  CPatternGenerator m_Pattern2;
  CTimestampSynchronization m_Timestamp;
};
