#include "gen4/ips/Gen4_BaseAddressMap.h"

#include "ZYNTraceLogger.h"
#include "gen4/ips/Gen4_ModuleTable.h"

Gen4_BaseAddressMap::Gen4_BaseAddressMap(HWIF& hwif, ZYNTraceLogger& logger) : Gen4_IpPaged(hwif, logger) {
  SetVolatile(0, false);
}

const std::string& Gen4_BaseAddressMap::GetModuleName() const {
  static const std::string name = "BaseAddressMap";
  return name;
}

int Gen4_BaseAddressMap::Enumerate(unsigned base_address) { return CheckVersion(base_address, 1, 0, 1, 0); }

int Gen4_BaseAddressMap::GetIpBaseAddresses(std::vector<BaseAddress>& entries) {
  unsigned count = 0;
  if (int rc = ReadRegister(1, 0, count)) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to get address map length (internal error).\n");
    return rc;
  }
  // A board carries each IP of the module-id table about once; four times
  // the table leaves room for repeated and newer ids, and anything beyond
  // is a damaged map, refused before it sizes the reads or the vector.
  const size_t most = 4 * Gen4_ModuleTable::Rows().size();
  if (count > most) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Address map length %u exceeds the %u entries a board can carry.\n", count, unsigned(most));
    return -9;
  }
  // The count is the firmware's word: entries beyond the map's page would
  // wrap the offset arithmetic or cost billions of reads, so such a map is
  // refused before the first entry is read.
  int controlled = 0, registers = 0;
  unsigned axi = 0, page = 0;
  if (GetNofControlledPages(controlled) || GetNofControlledRegisters(registers) || GetAxiAddrWidth(axi) ||
      GetPageAddrWidth(page) || axi <= page || axi - page >= 32) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to get address map length (internal error).\n");
    return -9;
  }
  const uint64_t page_bytes = controlled > 1 ? 4ull * unsigned(registers) : (1ull << (axi - page));
  if (8ull * count + 8 > page_bytes) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to get address map length (internal error).\n");
    return -9;
  }
  for (uint64_t offset = 4; offset <= 8ull * count; offset += 8) {
    BaseAddress entry{0, 0};
    if (int rc = ReadRegister(1, unsigned(offset), entry.base_address)) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                          "Failed to get module base address from address map (internal error).\n");
      return rc;
    }
    if (int rc = ReadRegister(1, unsigned(offset + 4), entry.module_id)) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to get module ID from address map (internal error).\n");
      return rc;
    }
    entries.push_back(entry);
  }
  return 0;
}
