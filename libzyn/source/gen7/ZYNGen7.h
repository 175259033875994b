// The Gen7 device object: the transport, the three bus adaptors through
// which every driver reaches the board's processor, one driver object per
// firmware module a Gen7 firmware may hold, the board's chip and EEPROM
// drivers, the calibration readers and the data transfer. Open asks the
// processor for the module maps and binds the drivers of the modules the
// firmware has; the products derive from it and bring the board up.
#pragma once

#include "Gen7Modules/ZYNGen7_Acquisition.h"
#include "GenericModules/GenMod_MemManager.h"
#include "GenericModules/GenMod_PacketGen.h"
#include "Gen7Modules/ZYNGen7_BarrelShifter.h"
#include "Gen7Modules/ZYNGen7_DBSStd3.h"
#include "Gen7Modules/ZYNGen7_DataTrig.h"
#include "Gen7Modules/ZYNGen7_Decimation.h"
#include "Gen7Modules/ZYNGen7_KQPstd3.h"
#include "Gen7Modules/ZYNGen7_Mixer.h"
#include "Gen7Modules/ZYNGen7_GainAndOffset.h"
#include "Gen7Modules/ZYNGen7_LevelTrig.h"
#include "Gen7Modules/ZYNGen7_MVR.h"
#include "Gen7Modules/ZYNGen7_Modules.h"
#include "Gen7Modules/ZYNGen7_PreTrig.h"
#include "Gen7Modules/ZYNGen7_SampleSkip.h"
#include "Gen7Modules/ZYNGen7_TestPattern.h"
#include "Gen7Modules/ZYNGen7_UserLogic.h"
#include "Gen7Modules/ZYNGen7_EV12AS350.h"
#include "Gen7Modules/ZYNGen7_Ethernet10G.h"
#include "Gen7Modules/ZYNGen7_EyeScanGTX.h"
#include "Gen7Modules/ZYNGen7_GeneralIO.h"
#include "Gen7Modules/ZYNGen7_JESD204.h"
#include "Gen7Modules/ZYNGen7_MicroblazeParams.h"
#include "Gen7Modules/ZYNGen7_PLL_LMX2592.h"
#include "Gen7Modules/ZYNGen7_xadc.h"
#include "HWModules/HWMod_AD9517.h"
#include "HWModules/HWMod_AD9680.h"
#include "HWModules/HWMod_LMK04821.h"
#include "ZYN.h"
#include "eeprom/HWMod_I2CEEPROM.h"
#include "eeprom/HWMod_SPIEEPROM.h"
#include "gen7/ZYNGen7_BusAdaptors.h"
#include "gen7/ZYNGen7_EECalibration.h"
#include "transfer/Gen3_DataTransfer.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

using ZYNGen7_DataTransfer = Gen3_DataTransfer<ZYN21_StartPacket, ZYN21_ContinuePacket, ZYN21_FlushPacket>;

class ZYNGen7 : public ZYN {
public:
  // The general parameters Open(int*) takes from the control unit's list.
  enum GeneralParameterId {
    kLinkTrainingAttempts = 1,
    kLinkReconnectTimeoutMs = 2,
    kFpgaResetDelayMs = 3,
    kNofTransferBuffers = 4,
    kTransferBufferSize = 5,
  };
  static constexpr unsigned int kFifoDrainWords = 64;
  static constexpr unsigned int kMapSizeRetries = 10;

  // The transport may be null; the device owns it.
  explicit ZYNGen7(HWIF* transport);
  ~ZYNGen7() override;
  // The memory manager's flushes shorten its timeout.
  ZYNGen7_PacketGen* PacketGenerator() { return m_packet_gen.get(); }

  int Open() override;
  int Open(int* general_parameters) override;
  int Close() override;
  int GetSetupStatus() override { return m_opened; }
  int IsStartedOK() override { return m_opened; }
  using ZYN::SendProcessorCommand;
  int SendProcessorCommand(unsigned int command, unsigned int a, unsigned int b, unsigned int c) override;
  // Reply form: *word goes out as the third data word, the reply comes back
  // into it.
  int SendProcessorCommand(unsigned int command, unsigned int a, unsigned int b, unsigned int* word);
  int GetPCIeLinkWidth() override;
  int GetPCIeLinkRate() override;
  int MeasureSupplyVoltage(unsigned int source, float* value) override;

  // Appended to the operations of ZYN, in this order.
  virtual int PDGetGeneration() { return 0; }
  virtual int ConfigureDeviceDefault() = 0;
  virtual int ConfigureDeviceClosed() = 0;
  virtual int GetClockSystemStatus(ZYNClockSystemStatus& status) = 0;

  ZYNGen7_MicroblazeParams& MicroblazeParams() { return *m_microblaze; }
  GenMod_Register& RegisterBus() { return *m_reg; }
  GenMod_SPI& SpiBus() { return *m_spi; }
  GenMod_I2C& I2cBus() { return *m_i2c; }
  ZYNGen7_EECalibration& Calibration() { return *m_ee_main; }

protected:
  // Open's steps past the log header; 0 ends the open.
  int TrainUsbLink();
  int CheckProcessor();
  int ReadModuleMaps();
  int BindNonKrvModules();
  int BindKrvModules();
  // The driver a KRV module type binds; null for a type without one. known
  // tells whether the type is listed at all.
  GenMod_AXIKRVModule* KrvDriverOf(unsigned int type, bool* known);

  // Owned objects, in the order of construction.
  std::unique_ptr<ZYNGen7_SPI> m_spi;
  std::unique_ptr<ZYNGen7_I2C> m_i2c;
  std::unique_ptr<ZYNGen7_Register> m_reg;
  std::unique_ptr<ZYNGen7_MVR> m_mvr;
  std::unique_ptr<ZYNGen7_MemManager> m_mem_manager;
  std::unique_ptr<ZYNGen7_PacketGen> m_packet_gen;
  std::unique_ptr<ZYNGen7_xadc> m_xadc;
  std::unique_ptr<ZYNGen7_ZYNATTIO> m_zynattio;
  std::unique_ptr<ZYNGen7_EV12AS350> m_ev12as350;
  std::unique_ptr<ZYNGen7_PLL_LMX2592> m_pll_lmx2592;
  std::unique_ptr<ZYNGen7_Acquisition> m_acquisition;
  std::unique_ptr<ZYNGen7_JESD204> m_jesd204;
  std::unique_ptr<ZYNGen7_GeneralIO> m_general_io;
  std::unique_ptr<ZYNGen7_TestPattern> m_test_pattern;
  std::unique_ptr<ZYNGen7_DataTrig> m_data_trig;
  std::unique_ptr<ZYNGen7_EyeScanGTX> m_eye_scan_jesd;
  std::unique_ptr<ZYNGen7_EyeScanGTX> m_eye_scan_pcie;
  std::unique_ptr<ZYNGen7_BarrelShifter> m_barrel_shifter;
  std::unique_ptr<ZYNGen7_GainAndOffset> m_gain_and_offset;
  std::unique_ptr<ZYNGen7_MicroblazeParams> m_microblaze;
  std::unique_ptr<ZYNGen7_DBSStd3> m_dbs;
  std::unique_ptr<ZYNGen7_UserLogic1> m_user_logic1;
  std::unique_ptr<ZYNGen7_UserLogic2> m_user_logic2;
  std::unique_ptr<ZYNGen7_LevelTrig> m_level_trig;
  std::unique_ptr<ZYNGen7_SampleSkip> m_sample_skip;
  std::unique_ptr<ZYNGen7_PreTrig> m_pretrig;
  std::unique_ptr<ZYNGen7_LevelTrigPD> m_level_trig_pd1;
  std::unique_ptr<ZYNGen7_AcquisitionPD> m_acquisition_pd;
  std::unique_ptr<ZYNGen7_Mixer> m_mixer;
  std::unique_ptr<ZYNGen7_Decimation> m_decimation;
  std::unique_ptr<ZYNGen7_KQPstd3> m_kqp;
  std::unique_ptr<ZYNGen7_ADGLITCHstd1> m_adglitch;
  std::unique_ptr<ZYNGen7_LevelTrigPD> m_level_trig_pd2;
  std::unique_ptr<ZYNGen7_Ethernet10G> m_ethernet10g;
  std::unique_ptr<ZYNGen7_DataTransfer> m_data_transfer; // none without a transport
  std::unique_ptr<ZYNGen7_EECalibration> m_ee_main;
  std::unique_ptr<ZYNGen7_EECalibration> m_ee_daughter;
  std::unique_ptr<HWMod_LMK04821> m_lmk04821;
  std::unique_ptr<HWMod_AD9517> m_ad9517;
  std::unique_ptr<HWMod_AD9680> m_ad9680_1;
  std::unique_ptr<HWMod_AD9680> m_ad9680_2;
  std::unique_ptr<HWMod_SPIEEPROM> m_mb_eeprom;
  std::unique_ptr<HWMod_I2CEEPROM> m_db_eeprom;

  // The module maps of the last Open: {base, type} pairs, and bases.
  std::vector<uint32_t> m_non_krv_map;
  std::vector<uint32_t> m_krv_map;
  std::array<uint32_t, 6> m_revision{};
  int m_opened = 0;

  // Acquisition and signal-path state, with the defaults of construction.
  int m_trigger_mode = 1;
  int m_level_trigger_level = 1000;
  int m_level_trigger_edge = 1;
  int m_level_trigger_reset = 100;
  int m_level_trigger_channel_mask = 1;
  unsigned int m_parallel_samples = 0;
  std::array<uint32_t, 8> m_pretrigger{};
  std::array<uint32_t, 8> m_trigger_delay{};
  std::array<uint32_t, 8> m_record_length{};
  std::array<uint32_t, 8> m_nof_records{};
  std::array<uint32_t, 8> m_acquisition_table1{};
  std::array<uint32_t, 8> m_acquisition_table2{};
  std::array<uint32_t, 8> m_acquisition_table3{};
  std::array<uint32_t, 8> m_decimation_factor{{1, 1, 1, 1, 1, 1, 1, 1}};
  uint8_t m_channel_mask = 0x0F;
  int m_fw_qn = 0, m_fw_mvr = 0, m_fw_txb = 0, m_fw_kestrun = 0, m_fw_grelk = 0;
  int m_trigger_armed = 0;
  double m_desired_sample_rate = 0;
  unsigned int m_flush_dma_size = 0;
  std::array<int, 4> m_bias_code{};
  std::array<int, 4> m_user_gain{{1024, 1024, 1024, 1024}};
  std::array<int, 4> m_second_gain{{1024, 1024, 1024, 1024}};
  std::array<int, 4> m_user_offset{};
  unsigned int m_nof_virtual_channels = 0;
  unsigned int m_nof_processing_channels = 0;
  void* m_stream = nullptr;
  unsigned int m_stream_status = 0;
  uint8_t m_stream_flag = 0;

  // General parameters.
  unsigned int m_transfer_buffer_size = 0;
  unsigned int m_nof_transfer_buffers = 0;
  int m_link_training_attempts = 30;
  int m_link_reconnect_timeout_ms = 1000;
  int m_fpga_reset_delay_ms = 250;
};
