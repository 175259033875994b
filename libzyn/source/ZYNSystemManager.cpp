#include "ZYNSystemManager.h"

#include "ZYNConstants.h"

ZYNSystemManager::ZYNSystemManager(libusb_context* context, int bus, int device_address)
    : ZYN(nullptr), m_systemManager(context, bus, device_address, *m_logger),
      m_motherboardEeprom(m_systemManager, *m_logger), m_daughterboardEeprom(m_systemManager, *m_logger) {}

ZYNSystemManager::~ZYNSystemManager() {}

int ZYNSystemManager::GetUSBAddress() {
  unsigned int address = 0;
  m_systemManager.GetAddress(address);
  return int(address);
}

int ZYNSystemManager::EnumerateIps() {
  if (m_systemManager.HasFeature(Gen4_SystemManagerFeatures::MOTHERBOARD_EEPROM) &&
      !m_motherboardEeprom.Init("Motherboard")) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR,
                         "Failed to initialize the motherboard EEPROM interface (internal error).\n");
    return -9;
  }
  if (m_systemManager.HasFeature(Gen4_SystemManagerFeatures::DAUGHTERBOARD_EEPROM) &&
      !m_daughterboardEeprom.Init("Daughterboard")) {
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

int ZYNSystemManager::ReadEEPROM(unsigned int address) { return ReadSector(m_motherboardEeprom, address); }
int ZYNSystemManager::ReadEEPROMDB(unsigned int address) { return ReadSector(m_daughterboardEeprom, address); }

int ZYNSystemManager::WriteEEPROM(unsigned int address, unsigned int value, unsigned int guard) {
  return WriteSector(m_motherboardEeprom, address, value, guard);
}

int ZYNSystemManager::WriteEEPROMDB(unsigned int address, unsigned int value, unsigned int guard) {
  return WriteSector(m_daughterboardEeprom, address, value, guard);
}

int ZYNSystemManager::SmTransaction(unsigned short command, void const* request, unsigned long request_size,
                                    void* reply, unsigned long reply_size) {
  return m_systemManager.Transaction(command, request, request_size, reply, reply_size);
}

int ZYNSystemManager::SmTransactionImmediate(unsigned short command, void const* request, unsigned long request_size,
                                             void* reply, unsigned long reply_size) {
  return m_systemManager.TransactionImmediate(command, request, request_size, reply, reply_size);
}
