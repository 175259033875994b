// Bag "Event Source" of the parameter-structure boards: a level event per
// channel (first, in channel order: the driver takes them by position), the
// periodic event generator and the level events of the TRIG and SYNC ports.
#pragma once

#include "CAcqBag.h"
#include "CHWDefinition.h"

#include <memory>
#include <vector>

// A level event. Kind 0 is a channel, 1 the TRIG port, 2 the SYNC port. It
// selects rows on a copy of the tables, so the shared selection stays put.
class CChannelEvent : public CAcqBag {
public:
  CChannelEvent(const QString& name, const QString& productName, const QString& options, int kind,
                CHWDefinition* definitions);
  ~CChannelEvent() override;
  CChannelEvent(const CChannelEvent&) = delete;
  CChannelEvent& operator=(const CChannelEvent&) = delete;

  int OnPropertyNotify(ISProperty& property, int reasons) override;

  CHWDefinition m_Definitions;
  // Null on a port whose table row lacks its level range.
  SPropertyDbl* m_pLevel = nullptr;
  SPropertyDbl* m_pHysteresis = nullptr;
};

// Bag "Periodic": the periodic event generator, set as high/low counts, a
// period or a frequency; the method shows the one in use.
class CPeriodicEvent : public CAcqBag {
public:
  CPeriodicEvent(const QString& productName, const QString& options, CHWDefinition* definitions);
  ~CPeriodicEvent() override;

  int OnPropertyNotify(ISProperty& property, int reasons) override;

  double m_dMaxSamplingRate = 0.0;
  SPropertyEnum m_Method;
  SPropertyInt64 m_Period;
  SPropertyInt64 m_High;
  SPropertyInt64 m_Low;
  SPropertyDbl m_Frequency;
};

// Bag "Any Channel": one enable per channel.
class CAnyChannelEvent : public CAcqBag {
public:
  CAnyChannelEvent(int channels, const QString& productName, const QString& options, CHWDefinition* definitions);
  ~CAnyChannelEvent() override;
  CAnyChannelEvent(const CAnyChannelEvent&) = delete;
  CAnyChannelEvent& operator=(const CAnyChannelEvent&) = delete;

  int OnPropertyNotify(ISProperty& property, int reasons) override;

  std::vector<std::unique_ptr<SPropertyBool>> m_vecEnable;
};

class CEventSource : public CAcqBag {
public:
  CEventSource(int channels, const QString& productName, const QString& options, CHWDefinition* definitions);
  ~CEventSource() override;
  CEventSource(const CEventSource&) = delete;
  CEventSource& operator=(const CEventSource&) = delete;

  int OnPropertyNotify(ISProperty& property, int reasons) override;

  // Channel n (from 1): entry n-1 of the table's list, else "C<n>".
  static QString ChannelName(const std::vector<QString>& names, int n);
  // The table's channel names of the model and options, empty without tables.
  static std::vector<QString> ChannelNames(const QString& productName, const QString& options,
                                           CHWDefinition* definitions);

  std::vector<CChannelEvent*> m_vecChannelEvents;
  // What its block diagram is chosen and laid out by.
  QString m_strModel;
  int m_iChannels = 0;
  std::vector<QString> m_vecChannelNames;
  // Built with the bag but kept out of its children: nothing reads it yet.
  CAnyChannelEvent m_AnyChannel;
  CChannelEvent m_Trig;
  CChannelEvent m_Sync;
  CPeriodicEvent m_Periodic;
};
