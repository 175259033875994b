// The factory side of the listing: which device class a product id gets,
// and an internal hook through which tests give a product id a device class
// (not exported; not part of the public header).
#pragma once

#include <functional>

class HWIF;
class ZYN;
struct ZYNInfoListEntry;

namespace zyn {

// Name of the device class of a product id; null for an unknown product.
const char* DeviceClassName(unsigned int product_id);

// Builds a device over the transport (which it then owns), or returns null
// to decline. Installed for a test; an empty function removes it.
// Builds the device of a product id whose class is part of this build; the
// device owns the transport from then on. Null for other product ids (the
// transport stays the caller's).
ZYN* CreateDeviceOfClass(unsigned int product_id, HWIF* transport);

using DeviceClassHook = std::function<ZYN*(unsigned int product_id, HWIF* transport)>;
void SetDeviceClassHook(DeviceClassHook hook);

} // namespace zyn
