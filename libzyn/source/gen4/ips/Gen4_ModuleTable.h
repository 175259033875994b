// The module-id table as data, and the binding of a firmware's map entries
// to the driver objects a device owns.
#pragma once

#include "gen4/ips/Gen4_BaseAddressMap.h"

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <vector>

class Gen4_IpRaw;
class ZYNTraceLogger;

namespace Gen4_ModuleTable {

// Spelled as in the table.
enum class Role { DRIVER, SKIP, TRANSPORT };
enum class Scope { COMMON, PRODUCT };

struct Row {
  uint32_t id;
  Role role;
  Scope scope;
  const char* driver; // module name of the driver class; empty without one
};

// Every row, in id order.
const std::vector<Row>& Rows();
// The row of an id; null when the table does not know it.
const Row* Find(uint32_t id);

} // namespace Gen4_ModuleTable

// The drivers of one device by module id, enumerated in map order.
class Gen4_ModuleBinder {
public:
  explicit Gen4_ModuleBinder(ZYNTraceLogger& logger) : m_logger(logger) {}

  // False for an id whose row is not a driver row (or that has no row).
  bool Bind(uint32_t module_id, Gen4_IpRaw& driver);
  // Receives the base of the transport's XDMA engine entry.
  void OnTransport(std::function<void(unsigned base)> handler) { m_transport = std::move(handler); }

  // Enumerates every bound entry in map order; the first failing Enumerate
  // stops it with its code. Entries the table does not know, and product
  // rows the product did not bind, are logged and appended to unknown;
  // common rows without a driver object are passed over. A bound id that
  // an earlier entry (of this call or an earlier one) enumerated stops it
  // with -8: each driver is brought up once.
  int EnumerateAll(const std::vector<Gen4_BaseAddressMap::BaseAddress>& entries,
                   std::vector<Gen4_BaseAddressMap::BaseAddress>& unknown);

private:
  ZYNTraceLogger& m_logger;
  std::map<uint32_t, Gen4_IpRaw*> m_drivers;
  std::set<uint32_t> m_driven;
  std::function<void(unsigned)> m_transport;
};
