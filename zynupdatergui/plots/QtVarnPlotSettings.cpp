/*
 * Makes the settings record known to Qt's meta-type system at run time.
 */
#include "QtVarnPlotSettings.h"

void RegisterPlotSettingsType() { qRegisterMetaType<QtVarnPlotSettings>("QtVarnPlotSettings"); }
