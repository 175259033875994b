// The board's parts of the ZYN5's default configuration: the daughter
// board's chips, its analog power, the bias, the clocks and the trigger
// thresholds; the common-mode voltage, the software-radio modules, the 10G
// Ethernet byte order; and the closing steps: the White Rabbit core's
// configuration memory from the EEPROM, the supply and sensor logs and the
// daughter board's power-good line.
#include "GenericModules/GenMod_Result.h"
#include "ZYNConstants.h"
#include "hwif/HWIF.h"
#include "zyn5/ZYN5.h"

namespace {
constexpr unsigned int kTrigdel50psEntry = 101;
constexpr unsigned int kPortExpanderAddress = 0x24, kClockBufferAddress = 0x55, kClockBufferOutputs = 4;
constexpr unsigned int kPowerSettleMs = 100;
constexpr unsigned int kVctcxoDac = 5, kDelayLineDac = 7, kPreEcoVctcxoDac = 1;
constexpr int kDelayLineDefault = 20000;
constexpr int kClockRecordSize = sizeof(ZYNClockSystemParameters);
constexpr double kThresholdVolts = 0.6;
constexpr double kWbCommonModeVolts = 1.2;
constexpr float kDcCommonModeVolts = 1.35f;
constexpr unsigned int kWbCommonModeDac = 4;
// The White Rabbit configuration memory: a big-endian 32-bit size, then the
// bytes; only a full memory is written.
constexpr unsigned int kWrSizeAddress = 0x10000, kWrDataAddress = 0x10004;
constexpr unsigned int kWrMemoryBytes = zyn::kWrConfigMemoryBytes;
constexpr int kReadFailed = -1;
} // namespace

void ZYN5::Set50psTriggerMode() {
  if (!m_data_trig->Supports50psMode()) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "Firmware does not support 50ps external trigger sampling.\n");
    return;
  }
  if (m_ee_trigdel->FindTriggerID(int(kTrigdel50psEntry)) < 0) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "Calibration data for 50ps external trigger not present.\n");
    return;
  }
  m_data_trig->Enable50psMode(true);
  m_ext_trig_50ps = 1;
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "Enabling 50ps external trigger mode.\n");
}

bool ZYN5::PowerUpAnalog() {
  bool ok = m_eco4710_hardware
                ? m_gpio_expander->PowerUpAdc(true) && m_gpio_expander->PowerUpFrontend(true)
                : m_general_io->PowerDownADC(1, m_wb_board != 0) && m_general_io->PowerDownADC(2, m_wb_board != 0);
  if (ok)
    zyn::clock().SleepMs(kPowerSettleMs);
  ok = ok && SetFrontendRelays(m_nof_channels == 1) && m_port_expander->Init(0, kPortExpanderAddress) &&
       m_clock_buffer->Init(kClockBufferAddress) && m_clock_buffer->PowerDown(false);
  for (unsigned int output = 0; output < kClockBufferOutputs && ok; ++output)
    ok = m_clock_buffer->PowerDownOutput(output, false) != 0;
  if (ok) {
    // Both ADCs are asked, also when the first does not answer.
    const bool first = Adc(0) != nullptr && Adc(0)->VerifyChipID();
    const bool second = Adc(1) != nullptr && Adc(1)->VerifyChipID();
    ok = first && second;
  }
  if (!ok)
    zyn::clock().SleepMs(kPowerSettleMs);
  return ok;
}

bool ZYN5::BringUpBoard(bool ok) {
  // 15, 16. Chips, then the analog power.
  if (ok) {
    ok = (m_wb_board ? InitSpiHwModulesZYN5WB() : InitSpiHwModulesZYN5DC()) != 0;
    ok = ok ? PowerUpAnalog() : (zyn::clock().SleepMs(kPowerSettleMs), false);
  } else {
    zyn::clock().SleepMs(kPowerSettleMs);
  }
  // 17. The calibrated default bias of each input.
  for (unsigned int c = 1; c <= m_nof_channels && ok; ++c) {
    int bias = 0;
    m_ee_adjbias->GetDefault(int(c), bias);
    ok = SetAdjustableBias(c, bias) != 0;
  }
  // 18, 19. The USB 3/MTCA board's port expander; the clock chip before ECO 4710.
  if (ok && m_firmware_kind == 1) {
    m_port_expander->SetOutputs(0);
    m_port_expander->SetDirection(0);
  }
  if (ok && !m_eco4710_hardware)
    ok = m_hmc7044->Setup() != 0;
  // 20. The interleaving correction runs one instance per input; the clock
  // set-up below resets each.
  if (ok && m_kqp->IsInitialized())
    m_kqp->SetNofInstances(m_nof_channels);

  // 21. 50 ps external trigger sampling.
  Set50psTriggerMode();

  // 22. Reference oscillator DAC, delay line and the clock system.
  const unsigned int vctcxo = m_ee_zyn5->GetVCTCXODACCal();
  if (m_eco4710_hardware) {
    int delay_line = kDelayLineDefault;
    if (m_ee_delaylin->IsPresent())
      m_ee_delaylin->GetDefaultDacValue(0, delay_line);
    m_dacx0508->SetCode16b(kVctcxoDac, vctcxo);
    m_dacx0508->SetCode16b(kDelayLineDac, unsigned(delay_line));
  } else if (ok) {
    ok = m_dac[2]->SetCode16b(kPreEcoVctcxoDac, vctcxo) != 0;
  }
  if (ok) {
    ZYNClockSystemParameters clock = {};
    ok = InitializeClockSystemParameters(clock) == kClockRecordSize &&
         SetClockSystemParameters(clock) == kClockRecordSize;
  }
  // 23, 24. The communication PLL of the USB 3/MTCA board; trigger thresholds.
  if (ok && !IsEthernetDevice() && m_firmware_kind == 1)
    ok = InitializeCommPLL() != 0;
  if (ok)
    ok = SetTriggerThresholdVoltage(ZYN_EVENT_SOURCE_TRIG, kThresholdVolts) &&
         SetTriggerThresholdVoltage(ZYN_EVENT_SOURCE_SYNC, kThresholdVolts);
  return ok;
}

bool ZYN5::SetCommonModeVoltage(bool ok) {
  if (m_wb_board) {
    if (m_eco4710_hardware)
      m_dacx0508->SetDACVoltage(kWbCommonModeDac, kWbCommonModeVolts);
    else
      m_dac[3]->SetDACVoltage(1, kWbCommonModeVolts);
    return ok;
  }
  if (m_eco4710_hardware && ok)
    ok = SetVcmDac(kDcCommonModeVolts) != 0;
  return ok;
}

bool ZYN5::SetUpFwtxb(bool ok) {
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "Setting up FWTXB modules.\n");
  if (ok)
    ok = m_fwtxb->Reset() && SetSampleDecimation(0) && SetDataFormat(0);
  const unsigned int taps = m_fwtxb->GetEqualizerTaps();
  if (taps >= 1)
    m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "Found %d-tap complex-valued equalizer.\n", int(taps));
  else
    m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "Firmware does not contain complex-valued equalizer.\n");
  for (unsigned int ddc = 1; ddc <= m_fwtxb->GetNofDDCs() && ok; ++ddc)
    ok = SetMixerFrequency(ddc, 0.0) != 0;
  return ok;
}

bool ZYN5::SetUpEthernet10G() {
  bool ok = true;
  if (m_ethernet10g->EnableLittleEndian(true))
    ok = zyn::HwifSucceeded(m_hwif->SetTransferByteOrder(true));
  ok = ok && m_ethernet10g->ClearStickyStatusBits() && m_ethernet10g->LogStatus();
  if (!ok)
    Error("Failed to configure ethernet communication\n");
  char ip[32] = {}, mac[32] = {}, third[32] = {}, fourth[32] = {};
  m_ethernet10g->GetEthernetSettings(ip, mac, third, fourth);
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "10G Ethernet IP Address:  %s\n", ip);
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "10G Ethernet MAC Address: %s\n", mac);
  return ok;
}

bool ZYN5::WriteWhiteRabbitMemory(bool ok) {
  if (ok)
    ok = m_uart->EnableInterrut() != 0;
  uint32_t size = 0;
  for (unsigned int i = 0; i < 4; ++i)
    size = size << 8 | uint32_t(ReadEEPROM(kWrSizeAddress + i) & 0xFF);
  if (size != kWrMemoryBytes) {
    Warning("Skip write of WR CFG MEM: Unexpected size %i read from EEPROM\n", int(size));
    return ok;
  }
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "Writing WR CFG MEM with %i bytes from EEPROM\n", int(kWrMemoryBytes));
  for (unsigned int offset = 0; offset < kWrMemoryBytes && ok; ++offset) {
    const int byte = ReadEEPROM(kWrDataAddress + offset);
    if (byte == int(kReadFailed)) {
      Error("Failed to read WR CFG MEM from EEPROM.\n");
      return false;
    }
    const char value = char(byte);
    ok = m_white_rabbit->WriteToBram(offset, &value, 1) != 0;
  }
  return ok;
}

bool ZYN5::FinishConfiguration(bool ok) {
  // 39. White Rabbit.
  if (m_white_rabbit->IsInitialized())
    ok = WriteWhiteRabbitMemory(ok);
  // 40, 41. Supplies and sensors.
  if (ok)
    ok = m_current_monitor[0]->LogCurrents() && m_current_monitor[1]->LogCurrents();
  m_xadc->LogSensors();
  // 42. The daughter board's power.
  if (m_firmware_kind != 1) {
    if (!m_ee_daughter->IsPresent()) {
      Error("Skipping logging of specific daughterboard voltages, as daughterboard type\n");
      Error("is unknown due to failure to parse daughterboard EEPROM.\n");
    }
    bool good = false;
    ok = m_general_io->GetDaughterBoardPowerGood(&good) && ok;
    if (good)
      m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "DB POWER GOOD: OK\n");
    else
      Error("DB POWER GOOD: FAULT\n");
  }
  // 43. A board that stays lit stopped inside the configuration.
  m_general_io->SetUserLED(false);
  return ok;
}

int ZYN5::SetDataFormat(unsigned int format) {
  unsigned int word = 0, bytes = 0;
  if (format != 0 && format != 3)
    return 0;
  if (!m_packet_gen->GetDataFormat(&word, &bytes))
    return 0;
  return zyn::ModuleSucceeded(m_packet_gen->SetDataFormat(word, format == 0 ? 2 : 4)) ? 1 : 0;
}
