// The network settings a ZYN5 Ethernet unit reads from its EEPROM after a
// reset, the unit's DMA speed, and the DRAM dump.
#include "zyn5/ZYN5.h"
#include "zyn56/ZYN56_MemoryDump.h"

#include <arpa/inet.h>
#include <cstring>

namespace {

// The block and its four addresses, in the order they are stored.
constexpr const char kEthernetBlock[] = "ETHERNET";
constexpr unsigned int kEthernetBlockRevision = 1;
// The offset counts from the start of the EEPROM block. The updated text is itself the format
// string of the log call, so it must hold exactly one conversion for an unsigned value.
struct StoredAddress {
  unsigned int offset;
  const char* corrupt;
  const char* updated;
};
// The entries are matched by index with the texts array in SetupEthernet: device, host, gateway,
// netmask. Changing the order of one alone would store an address in another's place.
constexpr StoredAddress kStoredAddresses[] = {
    {24, "ZYN IP Address in EEPROM may be corrupt. Rerun SetupEthernet()!\n", "ZYN IP Address updated to: 0x%08X\n"},
    {28, "Host IP Address in EEPROM may be corrupt. Rerun SetupEthernet()!\n", "Host IP Address updated to: 0x%08X\n"},
    {32, "Default gateway in EEPROM may be corrupt. Rerun SetupEthernet()!\n",
     "Default gateway Address updated to: 0x%08X\n"},
    {36, "Subnet mask in EEPROM may be corrupt. Rerun SetupEthernet()!\n", "Subnet mask updated to: 0x%08X\n"},
};
// The block must hold all four addresses.
constexpr unsigned int kEthernetBlockMinBytes = 40;

// inet_addr's value, in network order; INADDR_NONE for no text.
in_addr_t Address(const char* text) { return text != nullptr ? inet_addr(text) : INADDR_NONE; }

constexpr unsigned int kZyn5DramHighAddress = 0x0FFFFFFF;

} // namespace

int ZYN5::SetupEthernet(const char* device_ip, const char* host_ip, const char* gateway, const char* netmask) {
  if (!IsEthernetDevice())
    return 0;
  const in_addr_t mask = Address(netmask);
  // A missing netmask becomes INADDR_NONE, whose bits are all set, and then only identical device
  // and host addresses pass. With a 24-bit mask the first three octets have to agree.
  if (mask == 0 || (Address(device_ip) & mask) != (Address(host_ip) & mask)) {
    Error("Firmware does not support ZYN and host in different subnets\n");
    return 0;
  }
  unsigned int block = 0, length = 0, revision = 0;
  if (!m_mb_eeprom->FindBlock(kEthernetBlock, &block, &length, &revision) || length < kEthernetBlockMinBytes) {
    Error("Firmware does not support storing Ethernet configuration in EEPROM.\n");
    return 0;
  }
  if (revision != kEthernetBlockRevision) {
    Warning("Firmware does not support storing Ethernet configuration in EEPROM. After reset, the default values "
            "will be used\n");
    return 0;
  }
  const char* texts[] = {device_ip, host_ip, gateway, netmask};
  for (unsigned int k = 0; k < 4; ++k) {
    const in_addr_t address = Address(texts[k]);
    // A missing, unreadable or zero address is skipped, and the EEPROM keeps the one it has.
    if (address == 0 || address == INADDR_NONE)
      continue;
    unsigned char bytes[4];
    // The address is already in network order, so copying its bytes as they lie puts the first
    // octet at the lowest EEPROM address.
    std::memcpy(bytes, &address, 4);
    const unsigned int at = block + kStoredAddresses[k].offset;
    for (unsigned int i = 0; i < 4; ++i)
      if (!m_mb_eeprom->WriteByte(at + i, bytes[i])) {
        // The bytes are written one at a time, so a failure can leave an address half replaced,
        // and addresses earlier in the table are already changed.
        Warning("%s", kStoredAddresses[k].corrupt);
        return 0;
      }
    // The value logged is read back from the EEPROM rather than taken from the argument.
    unsigned int stored = 0;
    m_mb_eeprom->ReadInt(at, &stored);
    m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, kStoredAddresses[k].updated, stored);
  }
  return 1;
}

int ZYN5::SetEthernetDMASpeed(unsigned int speed) {
  if (!IsEthernetDevice()) {
    Error("SetEthernetDMASpeed requires an Ethernet enabled device.\n");
    return 0;
  }
  return m_hwif->SetEthernetDMASpeed(speed);
}

int ZYN5::MemoryDump(unsigned int first_address, unsigned int last_address, unsigned char* data,
                     unsigned int* bytes_written, unsigned int) {
  // A refusal reports no bytes read, whatever the count held before.
  if (bytes_written != nullptr)
    *bytes_written = 0;
  // The gate is held until the dump returns. If it cannot be entered the call ends with 0 and a
  // byte count of 0.
  read_gate_scope inside(m_read_gate);
  if (!inside.entered())
    return 0;
  return zyn56::MemoryDump(*m_mem_manager, m_hwif, *m_logger, kZyn5DramHighAddress, TransferRunning(), first_address,
                           last_address, data, bytes_written, &m_read_gate);
}
