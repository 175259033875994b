// The system-manager microcontroller as its links see it: it takes command
// frames and queues reply bytes, whichever link carries them. The USB fake
// of the configuration manager and the SPI endpoint model below share it.
#pragma once

#include "Gen4BusModels.h"

#include <array>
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

  // ---- the image store of a generation-4 system manager ----
  static constexpr size_t kMetadataSize = 120;
  using Metadata = std::array<uint8_t, kMetadataSize>;
  struct Entry { // a boot, calibration, fault or status table row
    uint32_t id;
    std::string text;
    int32_t value = 0;  // boot status, fault status, status set flag
    uint32_t group = 0; // faults
    uint8_t min_major = 0, min_minor = 0, max_major = 0, max_minor = 0; // calibration blocks
  };
  std::string revision = "SM-1.4-TEST";
  uint32_t general_word = 0; // first word of the general information
  int32_t boot_state = 6;
  std::string boot_state_name = "Boot sequence complete";
  uint8_t flash_manufacturer = 32, flash_type = 186, flash_capacity = 33;
  uint8_t image_count = 4;
  std::vector<Metadata> metadata = std::vector<Metadata>(4, Metadata{}); // one per image, erased
  uint32_t address_info[4] = {0x01000000, 0x07000000, 0x00F43EFC, 0x01000000};
  uint32_t host_memory_size = 4096, host_erase_size = 256, host_alignment = 4;
  std::vector<uint8_t> host_memory = std::vector<uint8_t>(4096, 0xFF);
  uint8_t default_image = 0, current_image = 0;
  std::vector<uint32_t> booted;     // images booted by command 336
  std::vector<uint8_t> sysman_firmware; // the last firmware closed by command 1298
  bool switched_firmware = false, soft_reset = false, hard_reset = false, faults_cleared = false;
  std::vector<Entry> boot_entries, calibration_blocks, faults, status_entries;
  std::vector<Group> fault_groups;
  int32_t current_status = 0;
  // Erases and resets keep the status word busy for this long on the library clock.
  uint64_t erase_busy_ms = 0, reset_busy_ms = 0;
  int32_t reset_final_status = 0;

  // Faults.
  bool busy_forever = false;
  uint16_t fail_command = 0xFFFF; // answers with fail_status (a normal command) or no reply (immediate)
  int32_t fail_status = -1;
  bool short_counts = false;   // data commands move one byte less than asked
  bool digest_mismatch = false; // command 290 answers -77 whatever the bytes
  int64_t reported_table_count = -1; // the count every table reports; unset: its size

  // The image flash, erased (0xFF) where never written.
  uint8_t FlashByte(uint64_t address) const;
  std::vector<uint8_t> FlashBytes(uint64_t address, size_t n) const;
  // A valid image record as the programming sequence leaves it.
  static Metadata ValidImage(uint8_t number, uint32_t start, uint32_t size, const std::string& description = "",
                             const std::string& revision = "");
  // Writes bytes at an address of the flash, as a board that was programmed.
  void PutFlash(uint64_t address, const std::vector<uint8_t>& bytes);
  const std::map<uint64_t, std::vector<uint8_t>>& FlashPages() const { return m_flash; }

private:
  static constexpr uint64_t kFlashPage = 0x10000;
  void Reply(const void* data, size_t n);
  void Answer(int32_t status, const void* data = nullptr, size_t n = 0);
  bool StoreCommand(uint16_t command, const uint8_t* request, size_t request_size, size_t reply_size);
  bool TableCommand(uint16_t command, uint32_t argument, size_t reply_size);
  bool Busy();
  Metadata& Record(uint32_t image);
  void EraseFlash(uint64_t address, uint64_t n);
  std::map<uint64_t, std::vector<uint8_t>> m_flash;
  uint64_t m_busy_until_ns = 0;
  uint32_t m_erasing_size = 0;
  // The image open for writing or reading, and where the next byte goes.
  int64_t m_open_image = -1;
  bool m_open_for_read = false;
  uint64_t m_cursor = 0, m_open_end = 0;
  std::vector<uint8_t> m_firmware_in;
  size_t m_firmware_read = 0;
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
