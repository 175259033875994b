// The names of the setup bags' properties, from the one table in
// SetupNames.def: SetupNames::Trigger::kTrigLevel is the trigger bag's
// "TRIG level". The bags create their properties under them and the
// drivers read them by them.
#pragma once

#include <QString>

#include <optional>
#include <vector>

class ISBag;

enum class SetupBag {
  Digitizer,
  Channel,
  ChannelTrigger,
  Clock,
  DBS,
  DDC,
  Horizontal,
  Trigger,
  TrigChannelSource,
  UserLogicFilter,
  QLEV,
  ChannelEvent,
  PeriodicEvent,
  PulseGenerator,
  PatternGenerator,
  TimestampSynchronization,
  Port,
};

struct SetupName {
  // Unbuilt: a name a driver block asks for that no bag creates; asking
  // for it is the missing-name fault.
  enum Presence { Always, Optional, Unbuilt };
  SetupBag bag;
  const char* text;
  Presence presence;

  QString Text() const { return QLatin1String(text); }
  operator QString() const { return Text(); }
  bool IsOptional() const { return presence == Optional; }
};

namespace SetupNames {

#define SETUP_NAME(bag, id, text, presence)                         \
  namespace bag {                                                   \
  constexpr SetupName id{SetupBag::bag, text, SetupName::presence}; \
  }
#include "SetupNames.def"

constexpr SetupName kAll[] = {
#define SETUP_NAME(bag, id, text, presence) bag::id,
#include "SetupNames.def"
};

// The kind of a setup bag; none for any other bag.
std::optional<SetupBag> SetupBagOf(ISBag* bag);
// The names every bag of this one's kind has that it lacks.
std::vector<SetupName> MissingSetupNames(ISBag* bag);

} // namespace SetupNames
