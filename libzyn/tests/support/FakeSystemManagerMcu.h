// The system-manager microcontroller as its links see it: it takes command
// frames and queues reply bytes, whichever link carries them. The USB fake
// of the configuration manager and the SPI endpoint model below share it.
#pragma once

#include "Gen4BusModels.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace zyntest {

class FakeSystemManagerMcu {
public:
  struct Sector {
    uint32_t first, second, size;
    std::string label;
  };
  struct Sensor {
    uint32_t id;
    std::string label; // cut to its 32-byte field, without a terminator when full
    std::string unit;  // the same, 8 bytes
    uint32_t group;
    float value;
    int32_t status; // the value command's status (-275 uncalibrated)
  };
  struct Group {
    uint32_t id;
    std::string name;
  };
  struct PinProperties {
    int32_t direction, impedance;
  };

  // One command frame (6-byte header, then the request); false when it is
  // too short to be one.
  bool Frame(const uint8_t* data, size_t length);

  uint8_t version_major = 1, version_minor = 4;
  bool motherboard = true, daughterboard = true;
  std::vector<Sector> sectors;
  std::map<uint32_t, uint8_t> eeprom;
  int busy_polls = 0; // status reads that answer busy after a command
  std::vector<uint16_t> commands;
  std::vector<size_t> frame_lengths;

  std::vector<Sensor> sensors;
  // The sensor count the microcontroller reports; unset: sensors.size().
  int64_t reported_sensors = -1;
  std::vector<Group> groups;
  std::map<std::pair<int32_t, int32_t>, PinProperties> ports; // (port, pin)
  int32_t validate_status = 0;                                // answer of command 2306
  std::vector<int32_t> clock_system;                          // the last command 1792
  std::vector<uint8_t> sync_token = {0xAA, 0x99};             // answer of command 17
  // Called with every command before it is answered.
  std::function<void(uint16_t command)> on_command;

  // Reply bytes waiting for the host.
  std::deque<uint8_t> out;

private:
  void Reply(const void* data, size_t n);
  const Sensor* FindSensor(uint32_t id) const;
  int32_t m_status = 0;
  std::vector<uint8_t> m_reply;
};

// The microcontroller behind the system-manager SPI master: the first byte
// of a transfer names the endpoint (1 frames in, 0x80 status, 0x81 replies);
// every answer starts with lead_bytes bytes of its own.
class FakeSystemManagerSpi : public SpiPeripheral {
public:
  explicit FakeSystemManagerSpi(FakeSystemManagerMcu& mcu) : m_mcu(mcu) {}
  void Select(unsigned device) override;
  uint8_t Exchange(uint8_t mosi) override;
  void Deselect() override;

  unsigned lead_bytes = 2;
  // The status endpoint never reports the reply ready.
  bool never_ready = false;
  unsigned status_reads = 0;
  // Called at every status-endpoint read (a test may advance its clock).
  std::function<void()> on_status_read;

private:
  FakeSystemManagerMcu& m_mcu;
  size_t m_index = 0;
  uint8_t m_endpoint = 0;
  std::vector<uint8_t> m_frame;
};

} // namespace zyntest
