// libPellory: typed, observable property bags with paths, engineering units
// and the event log.
#pragma once

#include "SBag.h"
#include "SLog.h"
