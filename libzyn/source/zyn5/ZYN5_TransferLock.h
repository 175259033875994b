// The record transfer's lock for one scope; a no-op while no transfer runs.
#pragma once

#include "zyn5/ZYN5.h"

namespace zyn5 {

using ScopedTransferLock = gen3::ScopedTransferLock<ZYN5_DataTransfer>;

} // namespace zyn5
