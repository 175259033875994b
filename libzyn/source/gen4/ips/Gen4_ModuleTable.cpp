/*
 * Looks up firmware module ids in a table built from a shared list and uses it to bring up one
 * device's drivers. Bind ties driver objects to ids first; EnumerateAll then walks the base
 * address map and, by each entry's row, skips it, reports it, hands it to the transport handler or
 * enumerates its driver. Drivers are held by plain pointer, so they must outlive the binder.
 */
#include "gen4/ips/Gen4_ModuleTable.h"

#include "ZYNTraceLogger.h"
#include "gen4/ips/Gen4_IpRaw.h"

namespace Gen4_ModuleTable {

const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
#define GEN4_MODULE(id, role, scope, driver) {id, Role::role, Scope::scope, driver},
#include "gen4/ips/Gen4_ModuleIds.def"
#undef GEN4_MODULE
  };
  return rows;
}

const Row* Find(uint32_t id) {
  for (const Row& row : Rows())
    if (row.id == id)
      return &row;
  return nullptr;
}

} // namespace Gen4_ModuleTable

bool Gen4_ModuleBinder::Bind(uint32_t module_id, Gen4_IpRaw& driver) {
  const Gen4_ModuleTable::Row* row = Gen4_ModuleTable::Find(module_id);
  if (row == nullptr || row->role != Gen4_ModuleTable::Role::DRIVER)
    return false;
  m_drivers[module_id] = &driver;
  return true;
}

int Gen4_ModuleBinder::EnumerateAll(const std::vector<Gen4_BaseAddressMap::BaseAddress>& entries,
                                    std::vector<Gen4_BaseAddressMap::BaseAddress>& unknown) {
  using namespace Gen4_ModuleTable;
  for (const auto& entry : entries) {
    const Row* row = Find(entry.module_id);
    auto bound = m_drivers.find(entry.module_id);
    if (row == nullptr || (row->scope == Scope::PRODUCT && bound == m_drivers.end())) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Unknown module ID %u at base address 0x%08X.\n", entry.module_id,
                          entry.base_address);
      unknown.push_back(entry);
      continue;
    }
    if (row->role == Role::SKIP)
      continue;
    if (row->role == Role::TRANSPORT) {
      if (m_transport)
        m_transport(entry.base_address);
      continue;
    }
    if (bound == m_drivers.end())
      continue;
    // The id is recorded before Enumerate runs, so a driver whose bring-up failed also counts as
    // listed, and a second pass over the same map answers -8 for it.
    if (!m_driven.insert(entry.module_id).second) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                          "Firmware module type %u is listed more than once in the base address map.\n",
                          entry.module_id);
      return -8;
    }
    if (int rc = bound->second->Enumerate(entry.base_address))
      return rc;
  }
  return 0;
}
