// The client of a board's system-manager microcontroller: numbered
// commands with a request of up to 1024 bytes and a reply of up to 256,
// over a link that a transport class provides (SPI on a digitizer, USB on
// the stand-alone configuration manager).
#pragma once

#include <cstdint>

class ZYNTraceLogger;

namespace Gen4_SystemManagerFeatures {
enum Feature { MOTHERBOARD_EEPROM = 0, DAUGHTERBOARD_EEPROM = 1 };
}

class Gen4_SystemManager {
public:
  static constexpr unsigned long kMaxRequest = 1024;
  static constexpr unsigned long kMaxReply = 256;
  static constexpr unsigned short kCommandVersion = 0;
  static constexpr unsigned short kCommandGeneralInformation = 4;
  static constexpr unsigned short kCommandStatus = 16;
  static constexpr unsigned short kCommandReply = 20;
  static constexpr int kStatusBusy = -171;

#pragma pack(push, 1)
  struct Frame {
    uint16_t command;
    uint16_t request_size;
    uint16_t reply_size;
    uint8_t payload[kMaxRequest];
  };
#pragma pack(pop)

  explicit Gen4_SystemManager(ZYNTraceLogger& logger);
  virtual ~Gen4_SystemManager() {}
  // 0 on success, -1 for a link or argument failure, else the system
  // manager's own negative status.
  virtual int Transaction(unsigned short command, void const* request, unsigned long request_size, void* reply,
                          unsigned long reply_size) = 0;
  virtual int TransactionImmediate(unsigned short command, void const* request, unsigned long request_size, void* reply,
                                   unsigned long reply_size) = 0;

  bool ValidateTransactionArguments(void const* request, unsigned long request_size, void* reply,
                                    unsigned long reply_size) const;
  bool VersionGreaterOrEqual(int major, int minor);
  bool HasFeature(Gen4_SystemManagerFeatures::Feature feature);

protected:
  ZYNTraceLogger& m_logger;
  Frame m_frame;
  uint32_t m_address = 0; // (bus << 16) | device address, USB link only
  bool m_initialized = false;
};
