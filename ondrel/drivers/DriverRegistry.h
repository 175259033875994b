// The four driver classes a digitizer bag can ask for, and the registry
// through which each class that exists makes its drivers. A class without a
// factory makes none: its boards take no part in an acquisition.
#pragma once

#include <QString>

#include <functional>

class CDigitizer;
class IZYNDigitizer;

enum class DriverKind { Classic, ParameterInterface, DownConverter, Averaging };

// The class name of a kind ("CZYNDigitizerA" ...).
const char* DriverClassName(DriverKind kind);
// By the digitizer's "Family", then by its "Firmware".
DriverKind ChooseDriverKind(const QString& family, const QString& firmware);

using DriverFactory = std::function<IZYNDigitizer*(CDigitizer*)>;
// Installs the factory of a kind; an empty function removes it.
void SetDriverFactory(DriverKind kind, DriverFactory factory);
// A new driver of the kind for the digitizer, or null when the kind has none.
IZYNDigitizer* CreateDriver(DriverKind kind, CDigitizer* digitizer);
