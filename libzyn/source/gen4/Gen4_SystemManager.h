// The client of a board's system-manager microcontroller: numbered
// commands with a request of up to 1024 bytes and a reply of up to 256,
// over a link that a transport class provides (SPI on a digitizer, USB on
// the stand-alone configuration manager).
#pragma once

#include "ZYNApi.h"
#include "eeprom/SystemManagerLink.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class ZYNTraceLogger;

namespace Gen4_SystemManagerFeatures {
enum Feature { MOTHERBOARD_EEPROM = 0, DAUGHTERBOARD_EEPROM = 1 };
}

class Gen4_SystemManager : public SystemManagerLink {
public:
  static constexpr unsigned long kMaxRequest = 1024;
  static constexpr unsigned short kCommandVersion = 0;
  static constexpr unsigned short kCommandGeneralInformation = 4;
  static constexpr unsigned short kCommandStatus = 16;
  static constexpr unsigned short kCommandReply = 20;
  static constexpr unsigned short kCommandNofSensors = 768;
  static constexpr unsigned short kCommandSensorMap = 769;
  static constexpr unsigned short kCommandSensorInformation = 770;
  static constexpr unsigned short kCommandSensorValue = 771;
  static constexpr unsigned short kCommandSensorInformationWithGroup = 775;
  static constexpr unsigned short kCommandGroupInformation = 776;
  static constexpr unsigned short kCommandClockSystem = 1792;
  static constexpr unsigned short kCommandSetPortProperties = 2304;
  static constexpr unsigned short kCommandGetPortProperties = 2305;
  static constexpr unsigned short kCommandValidatePortProperties = 2306;
  static constexpr int kStatusBusy = -171;
  static constexpr int kStatusUncalibrated = -275;
  static constexpr unsigned kFrameHeader = 6;

#pragma pack(push, 1)
  struct Frame {
    uint16_t command;
    uint16_t request_size;
    uint16_t reply_size;
    uint8_t payload[kMaxRequest];
  };
#pragma pack(pop)

  // Replies as the microcontroller sends them; label, unit and group name
  // need not end with a zero byte inside their fields.
  struct SensorInformationNoGroup {
    uint32_t id;
    char label[32];
    char unit[8];
  };
  struct SensorInformation {
    uint32_t id;
    char label[32];
    char unit[8];
    uint32_t group;
    uint8_t reserved[16];
  };
  struct GroupInformation {
    uint32_t id;
    char name[32];
  };

  explicit Gen4_SystemManager(ZYNTraceLogger& logger);
  virtual ~Gen4_SystemManager() {}

  bool ValidateTransactionArguments(void const* request, unsigned long request_size, void* reply,
                                    unsigned long reply_size) const;
  bool VersionGreaterOrEqual(int major, int minor);
  bool HasFeature(Gen4_SystemManagerFeatures::Feature feature);

  int GetNofSensors(unsigned& count);
  // Appends the sensors whose unit is unit (all when it is empty), in map order.
  int GetSensors(std::vector<unsigned>& ids, std::string const& unit);
  int GetSensorInformationNoGroup(unsigned id, SensorInformationNoGroup& information);
  // At most length characters, zero-padded, not terminated when full.
  int GetSensorLabel(unsigned id, char* text, unsigned long length);
  int GetSensorValue(unsigned id, unsigned& value);
  int GetSensorValue(unsigned id, float& value);
  int GetSensorValue(std::vector<unsigned> const& ids, std::vector<unsigned>& values);
  int GetSensorValue(std::vector<unsigned> const& ids, std::vector<float>& values);
  int LogSensors();
  int LogSensorInformation(unsigned id);
  int LogSensorInformation(unsigned id, unsigned& last_group, bool first);
  // Reads the sensor's value itself; label and unit are read to their
  // field lengths (32 and 8) at most.
  std::string ConstructSensorLogLine(unsigned id, char const* label, char const* unit);

  int SetClockSystemParameters(ZYNClockSystemParameters const& parameters);
  int SetProperties(ZYNPort port, int pin, ZYNDirection direction, ZYNImpedance impedance);
  int GetProperties(ZYNPort port, int pin, ZYNDirection& direction, ZYNImpedance& impedance);
  int ValidateProperties(ZYNPort port, int pin, ZYNDirection direction, ZYNImpedance impedance);

protected:
  // The transaction as both links run it: refuse while busy, send the
  // command frame (send_frame: 0 or -1, logged by the link), wait while
  // busy (bounded on the library clock), fetch the reply.
  int LinkTransaction(unsigned short command, void const* request, unsigned long request_size, void* reply,
                      unsigned long reply_size, const std::function<int()>& send_frame);
  // Command, sizes and the request in a cleared payload.
  void FillFrame(unsigned short command, void const* request, unsigned long request_size, void* reply,
                 unsigned long reply_size);
  int ReadStatus(int& status);

  ZYNTraceLogger& m_logger;
  Frame m_frame;
  uint32_t m_address = 0; // (bus << 16) | device address, USB link only
  bool m_initialized = false;

private:
  int ValueCommand(unsigned id, uint32_t format, uint32_t& raw);
};
