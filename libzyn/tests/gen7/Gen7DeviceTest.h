// A Gen7 device of a test product (empty set-up) over a simulated Gen7
// board, reached as an application reaches it: a control unit that finds it
// as device 1 on the fake PCIe driver or behind the fake USB 3 bridge.
#pragma once

#include "Gen7Board.h"
#include "TransportFixture.h"
#include "ZYNDeviceFactory.h"
#include "gen7/ZYNGen7.h"
#include "hwif/HWIF.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace zyntest {

// The stand-in product: nothing to set up, the base's maps and drivers open
// for the test to look at.
class Gen7TestProduct : public ZYNGen7 {
public:
  static constexpr unsigned int kProductId = 32;
  using ZYNGen7::ZYNGen7;
  int GetZYNType() override { return 521; }
  int GetNofChannels() override { return 4; }
  int GetNofHwChannels() override { return hw_channels; }
  // The digital gain of each gain-and-offset code, as the front end sets it.
  int SetGainAndOffset(unsigned char code, int gain, int) override {
    gains[code] = gain;
    return 1;
  }
  int GetGainAndOffset(unsigned char code, int* gain, int* offset) override {
    if (gain)
      *gain = gains.count(code) ? gains[code] : 1024;
    if (offset)
      *offset = 0;
    return 1;
  }
  int SetAdjustableBias(unsigned int, int) override { return 1; }
  int hw_channels = 4;
  std::map<unsigned char, int> gains;
  int GetNofFPGAs() override { return 1; }
  int GetProductID() override { return int(m_hwif->GetProductID()); }
  int IsPCIeDevice() override { return m_hwif->IsPCIeDevice(); }
  int IsUSBDevice() override { return m_hwif->IsUSBDevice(); }
  int IsUSB3Device() override { return m_hwif->IsUSB3Device(); }
  int GetPCIeAddress() override { return int(m_hwif->Address()); }
  int GetUSBAddress() override { return int(m_hwif->Address()); }
  int IsAlive() override { return 1; }
  int GetProductFamily(unsigned int* family) override {
    if (family)
      *family = 7;
    return family != nullptr;
  }
  int ConfigureDeviceDefault() override {
    ++configured;
    return configure_result;
  }
  int ConfigureDeviceClosed() override { return closed_result; }
  int GetClockSystemStatus(ZYNClockSystemStatus&) override { return 24; }

  // The driver of a KRV module type (null: none); whether it is bound.
  GenMod_AXIKRVModule* KrvDriver(unsigned type) {
    bool known = false;
    return KrvDriverOf(type, &known);
  }
  ZYNGen7_JESD204& Jesd204() { return *m_jesd204; }
  ZYNGen7_xadc& SystemMonitor() { return *m_xadc; }
  ZYNGen7_EyeScanGTX& EyeScanJesd() { return *m_eye_scan_jesd; }
  ZYNGen7_EyeScanGTX& EyeScanPcie() { return *m_eye_scan_pcie; }
  HWMod_LMK04821& ClockChip() { return *m_lmk04821; }
  HWMod_AD9517& LinkClockChip() { return *m_ad9517; }
  HWMod_AD9680& Adc(int n) { return n == 1 ? *m_ad9680_1 : *m_ad9680_2; }
  size_t NonKrvMapWords() const { return m_non_krv_map.size(); }
  size_t KrvMapWords() const { return m_krv_map.size(); }
  int LinkTrainingAttempts() const { return m_link_training_attempts; }
  int ReconnectTimeoutMs() const { return m_link_reconnect_timeout_ms; }
  int FpgaResetDelayMs() const { return m_fpga_reset_delay_ms; }
  unsigned NofTransferBuffers() const { return m_nof_transfer_buffers; }
  unsigned TransferBufferSize() const { return m_transfer_buffer_size; }

  // What a product's bring-up settles: the channel count and the bus width,
  // handed to the drivers that work per channel.
  void Prepare(unsigned channels, unsigned parallel) {
    m_nof_processing_channels = channels;
    m_parallel_samples = parallel;
    m_data_trig->SetParameters(channels, parallel);
    m_acquisition->SetParameters(channels, parallel);
    m_user_logic1->SetParameters(channels, parallel);
    m_pretrig->SetParameters(channels, parallel);
    m_sample_skip->SetParameters(channels, parallel);
    m_barrel_shifter->SetParameters(channels, parallel);
    m_packet_gen->SetParameters(channels, parallel);
    // The module resets of the bring-up.
    if (m_acquisition->IsInitialized())
      m_acquisition->Reset();
    if (m_pretrig->IsInitialized())
      m_pretrig->Reset();
  }
  ZYNGen7_Acquisition& Acquisition() { return *m_acquisition; }
  ZYNGen7_UserLogic1& UserLogic1() { return *m_user_logic1; }
  const std::array<uint32_t, 8>& TriggerDelays() const { return m_trigger_delay; }
  const std::array<uint32_t, 8>& Pretriggers() const { return m_pretrigger; }
  int Armed() const { return m_trigger_armed; }
  void SetPulseDetectionFirmware(bool on) { m_fw_qn = on; }
  void SetChannelMask(uint8_t mask) { m_channel_mask = mask; }

  int configure_result = 1;
  int closed_result = 1;
  int configured = 0;
};

class Gen7ControlUnitTest : public TransportTest {
protected:
  void SetUp() override {
    TransportTest::SetUp();
    zyn::SetDeviceClassHook([](unsigned int product_id, HWIF* transport) -> ZYN* {
      return product_id == Gen7TestProduct::kProductId && transport ? new Gen7TestProduct(transport) : nullptr;
    });
  }
  // Places the board and a control unit that traces into the test's folder;
  // a unit placed before goes first, with its devices, while their board is
  // still there.
  void Place(const Gen7BoardProfile& profile) {
    if (m_cu) {
      DeleteZYNControlUnit(m_cu);
      m_cu = nullptr;
    }
    if (profile.board.transport == BoardTransport::kUsb3)
      m_board.reset(new Gen7Board(m_usb.get(), profile));
    else
      m_board.reset(new Gen7Board(m_driver.get(), profile));
    m_cu = CreateZYNControlUnit();
    ZYNControlUnit_EnableErrorTrace(m_cu, ZYN_TRACE_LEVEL_TRACE, Dir().c_str());
  }
  // Places the board and finds it; the number of devices found.
  int Find(const Gen7BoardProfile& profile) {
    Place(profile);
    return ZYNControlUnit_FindDevices(m_cu);
  }
  // Finds the board as device 1.
  Gen7TestProduct& Opened(const Gen7BoardProfile& profile = profiles::Gen7Pcie()) {
    EXPECT_EQ(Find(profile), 1) << ErrorLines();
    return Device();
  }
  Gen7TestProduct& Device() {
    auto* zyn = static_cast<ZYN*>(ZYNControlUnit_GetZYN(m_cu, 1));
    auto* device = dynamic_cast<Gen7TestProduct*>(zyn);
    if (device == nullptr)
      throw std::runtime_error("no Gen7 device 1");
    return *device;
  }
  bool Logged(const std::string& text) { return DeviceLog().find(text) != std::string::npos; }
  size_t Count(const std::string& text) { return Occurrences(DeviceLog(), text); }
  static size_t Occurrences(const std::string& log, const std::string& text) {
    size_t n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
      ++n;
    return n;
  }
  // The log is several files: a line is new when it stands there more often
  // than at the mark.
  void MarkLogs() { m_logs_at_mark = DeviceLog(); }
  bool LoggedSince(const std::string& text) { return Count(text) > Occurrences(m_logs_at_mark, text); }

  // A multi-record set-up of `records` × `samples` on `mask`, armed (with
  // `armed` raised for the board's record writer meanwhile) and triggered
  // until every record is in.
  void AcquireAll(unsigned char mask, unsigned records, unsigned samples, bool& armed) {
    ASSERT_EQ(ZYN_MultiRecordSetChannelMask(m_cu, 1, mask), 1);
    ASSERT_EQ(ZYN_MultiRecordSetup(m_cu, 1, records, samples), 1) << ErrorLines();
    ASSERT_EQ(ZYN_ArmTrigger(m_cu, 1), 1) << ErrorLines();
    armed = true;
    for (unsigned t = 0; t < records && ZYN_GetAcquiredAll(m_cu, 1) == 0; ++t)
      ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 1);
    ASSERT_EQ(ZYN_GetAcquiredAll(m_cu, 1), 1);
    armed = false;
  }
  void TearDown() override {
    if (m_cu)
      DeleteZYNControlUnit(m_cu);
    m_board.reset();
    zyn::SetDeviceClassHook(nullptr);
    TransportTest::TearDown();
  }

  ScopedFakePCIeDriver m_driver;
  ScopedFakeUsb m_usb;
  std::unique_ptr<Gen7Board> m_board;
  void* m_cu = nullptr;
  std::string m_logs_at_mark;
};

} // namespace zyntest
