// The 12-entry arrays of port event sources, over the ports a product
// lists: every verb on one port goes through the product's own hook.
#pragma once

#include "ZYNApi.h"
#include "gen4/ZYNGen4.h"

#include <cstring>
#include <vector>

namespace gen4 {

struct EventSourcePort {
  ZYNParameterId id;
  ZYNPort entry; // index into the array
};

constexpr int kEventSourcePortSize = int(sizeof(ZYNEventSourcePortParameters));
constexpr int kEventSourcePortArraySize = 12 * kEventSourcePortSize;

inline int InitializeEventSourcePorts(ZYNGen4& device, const std::vector<EventSourcePort>& ports,
                                      ZYNEventSourcePortParameters (&p)[12]) {
  std::memset(p, 0, sizeof p);
  for (const auto& port : ports) {
    const int rc = device.InitializeEventSourcePortParameters(port.id, p[port.entry]);
    if (rc != kEventSourcePortSize)
      return rc;
  }
  return kEventSourcePortArraySize;
}

// Every port is checked; the last failure in list order is the result.
inline int ValidateEventSourcePorts(ZYNGen4& device, const std::vector<EventSourcePort>& ports,
                                    ZYNEventSourcePortParameters const (&p)[12]) {
  int result = kEventSourcePortArraySize;
  for (const auto& port : ports) {
    const int rc = device.ValidateEventSourcePortParameters(port.id, p[port.entry]);
    if (rc != kEventSourcePortSize)
      result = rc < 0 ? rc : -9;
  }
  return result;
}

inline int SetEventSourcePorts(ZYNGen4& device, const std::vector<EventSourcePort>& ports,
                               ZYNEventSourcePortParameters const (&p)[12]) {
  for (const auto& port : ports) {
    const int rc = device.SetEventSourcePortParameters(port.id, p[port.entry]);
    if (rc != kEventSourcePortSize)
      return rc;
  }
  return kEventSourcePortArraySize;
}

inline int GetEventSourcePorts(ZYNGen4& device, const std::vector<EventSourcePort>& ports,
                               ZYNEventSourcePortParameters (&p)[12]) {
  std::memset(p, 0, sizeof p);
  for (const auto& port : ports) {
    const int rc = device.GetEventSourcePortParameters(port.id, p[port.entry]);
    if (rc != kEventSourcePortSize)
      return rc;
  }
  return kEventSourcePortArraySize;
}

} // namespace gen4
