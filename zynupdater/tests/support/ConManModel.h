// The configuration manager of a simulated ZYN5 or ZYN6 board: up to four
// images with metadata in regions (from v0.9) or fixed slots (before),
// nonvolatile data with default and candidate images, UUID and region
// table, erase progress in sectors, and the programming interface of its
// own design. It answers the I2C requests the board's USB controller
// relays, and the SPI commands of the configuration-manager block at
// 0x30000 of a SimBoard behind the real PCIe or USB 3 transport. Every
// erase and write lands in the owning board's flash and log.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace zyntest {
class SimBoard;
}

namespace zynupdater_test {

class FlashBoard;

class ConManModel {
public:
  struct Image {
    uint8_t status = 0xFF; // 1: a valid image
    uint32_t size = 0;
    uint8_t region = 0; // the nibble the header gave
    uint32_t revision = 0;
    char description[16] = {};
  };

  explicit ConManModel(FlashBoard& board);

  // Identity.
  uint8_t major = 0, minor = 10;
  uint32_t usb_major = 1, usb_minor = 3; // the USB controller's firmware
  uint32_t spi_major = 1, spi_minor = 1; // the SPI controller of the block
  uint32_t flash_id = 0x010220;
  int8_t nof_images = 4;
  std::string serial = "SPD-35001"; // the board's own where its profile names one
  // State.
  std::array<Image, 4> images;
  std::array<uint8_t, 64> nonvolatile{};
  int8_t booted_candidate = -1;
  uint8_t current_image = 0, boot_status = 0;
  std::vector<uint8_t> booted; // images booted, in order
  unsigned resets = 0;
  // The programming interface and the design it holds.
  uint32_t device_id = 0x612B4043;
  std::vector<uint8_t> design;
  unsigned design_busy_polls = 3;

  // Faults: the n-th call (from 1) of one request (I2C) or command (SPI)
  // fails; controller version reads fail; the erase never reports done;
  // the read-back byte at this offset of an image differs.
  struct Fault {
    bool spi = false;
    uint32_t code = 0;
    unsigned nth = 0;
  } fail;
  // From now on: the n-th call of the code fails.
  void FailAt(bool spi, uint32_t code, unsigned nth) {
    fail = {spi, code, nth};
    m_calls.erase({spi, code});
  }
  bool controller_unreadable = false;
  bool erase_never_ends = false;
  int64_t readback_differs_at = -1;

  // Regions (count, size, last size in MiB) as the nonvolatile data holds them.
  void SetRegions(uint8_t count, uint8_t size_mib, uint8_t last_mib);
  // Writes an image as the manager would after a header and its data.
  void PutImage(int image, int region, const std::vector<uint8_t>& bytes, uint32_t revision = 1,
                const char* description = "old");
  std::vector<uint8_t> FlashBytes(int image, size_t length) const;
  uint64_t ImageBase(int image, int region) const;
  uint32_t SectorSize() const { return flash_id == 0x20BA21 ? 0x10000 : 0x40000; }

  // The board's transports reach the model here.
  void Attach(zyntest::SimBoard& sim);
  bool I2CRead(uint32_t request, uint32_t value, uint32_t index, long length, uint8_t* data);
  bool I2CWrite(uint32_t request, uint32_t value, uint32_t index, long length, const uint8_t* data);
  bool Spi(uint8_t command, const std::vector<uint8_t>& sent, std::vector<uint8_t>* reply);

  // Everything but the flash, for a twin's run after run.
  std::vector<uint8_t> Save() const;
  bool Load(const std::vector<uint8_t>& bytes);
  // From now on keeper gets the state, as Save gives it, after each request
  // or command that changed it.
  void Keep(std::function<void(const std::vector<uint8_t>&)> keeper);

private:
  bool I2CWriteNow(uint32_t request, uint32_t value, uint32_t index, long length, const uint8_t* data);
  bool SpiNow(uint8_t command, const std::vector<uint8_t>& sent, std::vector<uint8_t>* reply);
  void Kept();
  // The reset that request and command 96 ask for restarts the board from
  // its staged candidate (once) or else from its default image.
  void Reset();
  bool Fails(bool spi, uint32_t code);
  std::vector<uint8_t> Metadata(uint32_t image) const;
  void Header(uint8_t target, const uint8_t* bytes);
  void WriteData(const uint8_t* data, size_t length);
  void EndWrite();
  void BeginRead(uint32_t image);
  void ReadData(uint8_t* data, size_t length);
  void StartErase(uint32_t image);
  std::vector<uint8_t> EraseProgress();
  bool V09() const { return major != 0 || minor >= 9; }

  FlashBoard& m_board;
  std::map<std::pair<bool, uint32_t>, unsigned> m_calls;
  // Write and read-back pointers.
  int m_write_image = -1;
  uint64_t m_write_at = 0, m_written = 0;
  int m_read_image = -1;
  uint64_t m_read_offset = 0;
  // Erase progress.
  uint32_t m_erase_total = 0, m_erased = 0;
  bool m_erasing = false;
  // Programming interface.
  bool m_programming = false;
  unsigned m_design_busy = 0;
  size_t m_design_read = 0;
  // The SPI block's transaction.
  std::vector<uint32_t> m_tx, m_rx;
  size_t m_rx_next = 0;
  uint32_t m_lengths = 0;
  std::function<void(const std::vector<uint8_t>&)> m_keeper;
  std::vector<uint8_t> m_kept;
};

} // namespace zynupdater_test
