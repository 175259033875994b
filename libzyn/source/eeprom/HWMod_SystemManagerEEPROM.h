// An EEPROM sector owned by the system-manager microcontroller, reached
// through its transactions; the sector is chosen by its label.
#pragma once

#include "eeprom/HWMod_EEPROM.h"
#include "eeprom/SystemManagerLink.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class ZYNTraceLogger;

class HWMod_SystemManagerEEPROM : public HWMod_EEPROM {
public:
#pragma pack(push, 1)
  struct SectorRecord {
    uint32_t first_address;
    uint32_t second_address;
    uint32_t size;
    uint8_t reserved[16];
    char label[32];
  };
#pragma pack(pop)
  static_assert(sizeof(SectorRecord) == 60, "sector records are 60 bytes");

  static constexpr unsigned short kCommandSectorCount = 0x800;
  static constexpr unsigned short kCommandSectorMap = 0x801;
  static constexpr unsigned short kCommandRead = 0x802;
  static constexpr unsigned short kCommandWrite = 0x803;

  HWMod_SystemManagerEEPROM(SystemManagerLink& manager, ZYNTraceLogger& logger)
      : m_manager(manager), m_logger(logger) {}

  // Chooses the sector with that label (replacing an earlier one). 1 or 0.
  int Init(const char* label);
  // Byte counts on success; -1 bad buffer or range, -9 transaction failure.
  int Read(unsigned int offset, void* buffer, size_t size) override;
  int Write(unsigned int offset, void const* buffer, size_t size) override;

  int InitCache() override;
  using HWMod_EEPROM::ReadByte;
  using HWMod_EEPROM::ReadFloat;
  using HWMod_EEPROM::ReadInt;
  using HWMod_EEPROM::ReadShort;
  int ReadByte(unsigned int offset, unsigned char* value) override;
  int ReadShort(unsigned int offset, unsigned short* value) override;
  int ReadInt(unsigned int offset, unsigned int* value) override;
  int ReadFloat(unsigned int offset, float* value) override;
  int WriteByte(unsigned int offset, unsigned char value) override { return Write(offset, &value, 1) == 1 ? 1 : 0; }
  int WriteByteCache(unsigned int offset, unsigned char value) override;
  int FindBlock(const char* tag, unsigned int* offset, unsigned int* length, unsigned int* revision) override;
  int GetBlockPointer(const char* tag, unsigned char** block, unsigned int* length, unsigned int* revision) override;
  static unsigned int ToRevisionFromAscii(const char (&digits)[4]);
  size_t CachedSize() const { return m_cached; }
  bool ValidateAccess(unsigned int offset, size_t size) const {
    return m_chosen && uint64_t(offset) + size <= m_sector.size;
  }
  bool HasSector() const { return m_chosen; }

private:
  SystemManagerLink& m_manager;
  ZYNTraceLogger& m_logger;
  SectorRecord m_sector{};
  bool m_chosen = false;
  std::unique_ptr<uint8_t[]> m_cache; // sized to the sector
  size_t m_cached = 0;                // bytes of the cache that hold the EEPROM's content
};
