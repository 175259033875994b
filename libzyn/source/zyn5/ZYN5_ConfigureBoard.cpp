// Parts of the ZYN5's default configuration: the software-radio modules,
// the 10G Ethernet byte order, and the closing steps: the White Rabbit
// core's configuration memory from the EEPROM, the supply and sensor logs
// and the daughter board's power-good line.
#include "ZYNConstants.h"
#include "hwif/HWIF.h"
#include "zyn5/ZYN5.h"

namespace {
// The White Rabbit configuration memory: a big-endian 32-bit size, then the
// bytes; only a full memory is written.
constexpr unsigned int kWrSizeAddress = 0x10000, kWrDataAddress = 0x10004;
constexpr unsigned int kWrMemoryBytes = zyn::kWrConfigMemoryBytes;
constexpr int kReadFailed = -1;
} // namespace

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
    ok = m_hwif->SetTransferByteOrder(true) != 0;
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
  return m_packet_gen->SetDataFormat(word, format == 0 ? 2 : 4) ? 1 : 0;
}
