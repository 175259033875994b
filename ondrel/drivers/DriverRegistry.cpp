/*
 * Picks a driver kind from a digitizer's family and firmware texts, names the kind's class, and
 * makes the driver through a replaceable factory. The name table and the factory table are both
 * indexed by the numeric value of DriverKind, so their rows must keep the enum's order. One mutex
 * guards the factories; the names are constant and need none.
 */
#include "DriverRegistry.h"

#include "CZYNDigitizerA.h"
#include "CZYNDigitizerB.h"
#include "CZYNDigitizerDDC.h"
#include "CZYNDigitizerMVR.h"
#include "acquisition/ZYNdescriptor.h"

#include <mutex>

namespace {

struct Row {
  DriverKind kind;
  const char* name;
};
const Row kRows[] = {
    {DriverKind::Classic, "CZYNDigitizerA"},
    {DriverKind::ParameterInterface, "CZYNDigitizerB"},
    {DriverKind::DownConverter, "CZYNDigitizerDDC"},
    {DriverKind::Averaging, "CZYNDigitizerMVR"},
};
constexpr int kKinds = int(sizeof kRows / sizeof kRows[0]);

std::mutex g_Lock;
// The kinds this program has a driver for; a test may replace any.
DriverFactory g_Factories[kKinds] = {
    [](CDigitizer* d) -> IZYNDigitizer* { return new CZYNDigitizerA(d); },
    [](CDigitizer* d) -> IZYNDigitizer* { return new CZYNDigitizerB(d); },
    [](CDigitizer* d) -> IZYNDigitizer* { return new CZYNDigitizerDDC(d); },
    [](CDigitizer* d) -> IZYNDigitizer* { return new CZYNDigitizerMVR(d); },
};

} // namespace

const char* DriverClassName(DriverKind kind) { return kRows[int(kind)].name; }

DriverKind ChooseDriverKind(const QString& family, const QString& firmware) {
  if (family == QLatin1String("B"))
    return DriverKind::ParameterInterface;
  if (IsDownConverterFirmware(firmware))
    return DriverKind::DownConverter;
  if (firmware.trimmed() == QLatin1String("FWMVR"))
    return DriverKind::Averaging;
  return DriverKind::Classic;
}

void SetDriverFactory(DriverKind kind, DriverFactory factory) {
  std::lock_guard<std::mutex> hold(g_Lock);
  g_Factories[int(kind)] = std::move(factory);
}

IZYNDigitizer* CreateDriver(DriverKind kind, CDigitizer* digitizer) {
  DriverFactory factory;
  {
    std::lock_guard<std::mutex> hold(g_Lock);
    factory = g_Factories[int(kind)];
  }
  // The copy is called after the lock is released, so a factory may itself use the registry
  // without deadlocking, and a slow constructor holds up no other thread.
  return factory ? factory(digitizer) : nullptr;
}
