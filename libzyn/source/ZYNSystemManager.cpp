#include "ZYNSystemManager.h"

#include "ZYNConstants.h"

ZYNSystemManager::ZYNSystemManager(libusb_context* context, int bus, int device_address)
    : ZYN(nullptr), m_system_manager(context, bus, device_address, *m_logger),
      m_motherboard_eeprom(m_system_manager, *m_logger), m_daughterboard_eeprom(m_system_manager, *m_logger) {}

ZYNSystemManager::~ZYNSystemManager() {}

int ZYNSystemManager::GetUSBAddress() {
  unsigned int address = 0;
  m_system_manager.GetAddress(address);
  return int(address);
}

int ZYNSystemManager::EnumerateIps() {
  if (m_system_manager.HasFeature(Gen4_SystemManagerFeatures::MOTHERBOARD_EEPROM) &&
      !m_motherboard_eeprom.Init("Motherboard")) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR,
                         "Failed to initialize the motherboard EEPROM interface (internal error).\n");
    return -9;
  }
  if (m_system_manager.HasFeature(Gen4_SystemManagerFeatures::DAUGHTERBOARD_EEPROM) &&
      !m_daughterboard_eeprom.Init("Daughterboard")) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR,
                         "Failed to initialize the daughterboard EEPROM interface (internal error).\n");
    return -9;
  }
  return 0;
}

int ZYNSystemManager::ReadSector(HWMod_SystemManagerEEPROM& sector, unsigned int address) {
  unsigned char value = 0;
  return sector.ReadByte(address, &value) ? value : -1;
}

int ZYNSystemManager::WriteSector(HWMod_SystemManagerEEPROM& sector, unsigned int address, unsigned int value,
                                  unsigned int guard) {
  if (guard != zyn::kEepromWriteGuard) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "EEPROM access at address 0x%08X not allowed without access code.\n",
                         address);
    return 0;
  }
  unsigned char byte = static_cast<unsigned char>(value);
  return sector.Write(address, &byte, 1);
}

int ZYNSystemManager::ReadEEPROM(unsigned int address) { return ReadSector(m_motherboard_eeprom, address); }
int ZYNSystemManager::ReadEEPROMDB(unsigned int address) { return ReadSector(m_daughterboard_eeprom, address); }

int ZYNSystemManager::WriteEEPROM(unsigned int address, unsigned int value, unsigned int guard) {
  return WriteSector(m_motherboard_eeprom, address, value, guard);
}

int ZYNSystemManager::WriteEEPROMDB(unsigned int address, unsigned int value, unsigned int guard) {
  return WriteSector(m_daughterboard_eeprom, address, value, guard);
}

int ZYNSystemManager::SmTransaction(unsigned short command, void const* request, unsigned long request_size,
                                    void* reply, unsigned long reply_size) {
  return m_system_manager.Transaction(command, request, request_size, reply, reply_size);
}

int ZYNSystemManager::SmTransactionImmediate(unsigned short command, void const* request, unsigned long request_size,
                                             void* reply, unsigned long reply_size) {
  return m_system_manager.TransactionImmediate(command, request, request_size, reply, reply_size);
}
