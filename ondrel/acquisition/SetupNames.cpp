/*
 * Finds a setup bag's kind by its runtime type and checks that the bag has the property names its
 * kind must have. SetupBagOf walks a table of type tests, and MissingSetupNames uses the kind it
 * finds to pick the rows of kAll to look up in the bag.
 */
#include "SetupNames.h"

#include "CChannel.h"
#include "CChannelTrigger.h"
#include "CClock.h"
#include "CDBS.h"
#include "CDDC.h"
#include "CDigitizer.h"
#include "CEventSource.h"
#include "CFunctions.h"
#include "CHorizontal.h"
#include "COutputPort.h"
#include "CQLEV.h"
#include "CTrigChannelSource.h"
#include "CTrigger.h"
#include "CUserLogicFilter.h"

namespace SetupNames {

namespace {

template <class C>
bool Is(ISBag* bag) {
  return dynamic_cast<C*>(bag) != nullptr;
}

// The first matching row wins, so a class derived from another listed class would have to stand
// above it.
const struct {
  bool (*is)(ISBag*);
  SetupBag kind;
} kKinds[] = {
    {Is<CDigitizer>, SetupBag::Digitizer},
    {Is<CChannel>, SetupBag::Channel},
    {Is<CChannelTrigger>, SetupBag::ChannelTrigger},
    {Is<CClock>, SetupBag::Clock},
    {Is<CDBS>, SetupBag::DBS},
    {Is<CDDC>, SetupBag::DDC},
    {Is<CHorizontal>, SetupBag::Horizontal},
    {Is<CTrigger>, SetupBag::Trigger},
    {Is<CTrigChannelSource>, SetupBag::TrigChannelSource},
    {Is<CUserLogicFilter>, SetupBag::UserLogicFilter},
    {Is<CQLEV>, SetupBag::QLEV},
    {Is<CChannelEvent>, SetupBag::ChannelEvent},
    {Is<CPeriodicEvent>, SetupBag::PeriodicEvent},
    {Is<CPulseGenerator>, SetupBag::PulseGenerator},
    {Is<CPatternGenerator>, SetupBag::PatternGenerator},
    {Is<CTimestampSynchronization>, SetupBag::TimestampSynchronization},
    {Is<CPort>, SetupBag::Port},
};

} // namespace

std::optional<SetupBag> SetupBagOf(ISBag* bag) {
  for (const auto& row : kKinds) {
    if (bag && row.is(bag))
      return row.kind;
  }
  return std::nullopt;
}

std::vector<SetupName> MissingSetupNames(ISBag* bag) {
  std::vector<SetupName> missing;
  const std::optional<SetupBag> kind = SetupBagOf(bag);
  // An empty list also comes back for null and for a bag of no listed kind, so it does not prove
  // that a bag is complete.
  if (!kind)
    return missing;
  for (const SetupName& name : kAll) {
    // Optional and Unbuilt names are passed over, so their absence is not reported.
    if (name.bag == *kind && name.presence == SetupName::Always && bag->GetProperty(name.Text()) == nullptr)
      missing.push_back(name);
  }
  return missing;
}

} // namespace SetupNames
