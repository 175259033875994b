#include "GenericModules/GenMod_Result.h"
#include "ZYNClock.h"
#include "gen7/ZYNGen7.h"
#include "hwif/HWIF.h"
#include "transfer/PortDump.h"

#include <arpa/inet.h>

#include <climits>
#include <cstring>
#include <vector>

namespace {

constexpr unsigned int kProductFamily = 7;
constexpr unsigned int kRequestFpgaResetHold = 135;
constexpr unsigned int kRequestFpgaResetRelease = 136;
constexpr unsigned int kLinkTestPauseMs = 250;
constexpr unsigned int kLinkTestMostRounds = INT_MAX / 65536;
constexpr unsigned int kBlinkRounds = 5;
constexpr unsigned int kBlinkHalfMs = 300;
constexpr unsigned int kDumpHighAddress = 0x7FFFFFF;
constexpr unsigned int kWriteCountUnit = 128; // bytes per memory-manager count
constexpr unsigned int kPacketOverflowStatus = 0x10001;
constexpr unsigned int kMemcommOverflowStatus = 0x10002;

} // namespace

int ZYNGen7::HasFeature(char const* name) {
  if (name == nullptr)
    return -1;
  const struct {
    const char* name;
    int ZYNGen7::*flag;
  } flags[] = {{"FWMVR", &ZYNGen7::m_fw_mvr},
               {"FWQN", &ZYNGen7::m_fw_qn},
               {"FWTXB", &ZYNGen7::m_fw_txb},
               {"FWKESTRUN", &ZYNGen7::m_fw_kestrun},
               {"Grelk", &ZYNGen7::m_fw_grelk}};
  for (const auto& f : flags)
    if (std::strcmp(name, f.name) == 0)
      return this->*f.flag ? 1 : 0;
  return -1;
}

int ZYNGen7::GetProductID() { return m_hwif ? int(m_hwif->GetProductID()) : 0; }

int ZYNGen7::GetProductFamily(unsigned int* family) {
  if (family == nullptr)
    return 0;
  *family = kProductFamily;
  return 1;
}

int* ZYNGen7::GetRevision() {
  unsigned int revision = 0, mixed = 0, modified = 0;
  m_microblaze->GetSVNRevision(&revision);
  m_microblaze->GetSVNMixedModified(&mixed, &modified);
  m_revision = {revision, modified, mixed, 0, 0, 0};
  return reinterpret_cast<int*>(m_revision.data());
}

int ZYNGen7::GetNofBytesPerSample(unsigned int* bytes) {
  if (bytes)
    *bytes = 2;
  return 1;
}

int ZYNGen7::IsAlive() { return m_microblaze->GetMCUStatus(nullptr, nullptr); }

int ZYNGen7::ReadRegister(unsigned int address) {
  unsigned int value = 0;
  return m_reg->Read(address, &value) ? int(value) : 0;
}

int ZYNGen7::IsUSBDevice() { return m_hwif ? m_hwif->IsUSBDevice() : 0; }
int ZYNGen7::IsUSB3Device() { return m_hwif ? m_hwif->IsUSB3Device() : 0; }
int ZYNGen7::IsPCIeDevice() { return m_hwif ? m_hwif->IsPCIeDevice() : 0; }
int ZYNGen7::IsEthernetDevice() { return m_hwif ? m_hwif->IsEthernetDevice() : 0; }
int ZYNGen7::IsVirtualDevice() { return m_hwif ? m_hwif->IsVirtualDevice() : 0; }
int ZYNGen7::IsPCIeLiteDevice() { return m_hwif ? m_hwif->IsPCIeLiteDevice() : 0; }
int ZYNGen7::GetUSBAddress() { return m_hwif ? int(m_hwif->Address()) : 0; }
int ZYNGen7::GetPCIeAddress() { return m_hwif ? int(m_hwif->Address()) : 0; }
int ZYNGen7::GetEthernetAddress() { return m_hwif ? int(m_hwif->Address()) : 0; }
int ZYNGen7::GetSamplesPerPage() { return m_hwif ? int(m_hwif->GetMaxTransferSize() / 2) : 0; }

int ZYNGen7::ResetDevice(int level) {
  if (m_hwif == nullptr || (level != 8 && level != 16 && level != 18))
    return 0;
  return m_hwif->ResetDevice(level);
}

int ZYNGen7::SetEthernetDMASpeed(unsigned int speed) {
  if (!IsEthernetDevice()) {
    Error("SetEthernetDMASpeed requires an Ethernet enabled device.\n");
    return 0;
  }
  return m_hwif->SetEthernetDMASpeed(speed);
}

int ZYNGen7::USBLinkupTest(unsigned int rounds) {
  if (!IsUSB3Device())
    return 0;
  // The answer packs the failures above 16 bits of an int.
  if (rounds > kLinkTestMostRounds) {
    Error("USBLinkupTest: %u rounds are more than the %u whose result can be reported.\n", rounds,
          kLinkTestMostRounds);
    return 0;
  }
  int good = 0, bad = 0;
  for (unsigned int round = 1; round <= rounds; ++round) {
    // Only a round whose training failed says so.
    if (zyn::HwifSucceeded(m_hwif->ReConnect(1.0))) {
      ++good;
    } else {
      ++bad;
      Warning("USB-FPGA link training failed, resetting FPGA (attempt %d).\n", int(rounds - round));
    }
    m_hwif->FX2WriteRequest(kRequestFpgaResetHold, 0, 0, 0, nullptr);
    m_hwif->FX2WriteRequest(kRequestFpgaResetRelease, 0, 0, 0, nullptr);
    zyn::clock().SleepMs(kLinkTestPauseMs);
  }
  return good + bad * 65536;
}

int ZYNGen7::MemoryDump(unsigned int first, unsigned int last, unsigned char* buffer, unsigned int* bytes_out,
                        unsigned int) {
  if (bytes_out)
    *bytes_out = 0;
  read_gate_scope inside(m_read_gate);
  if (!inside.entered())
    return 0;
  // A range that ends below its start would wrap to a dump of gigabytes;
  // the port reads no address past its upper bound.
  if (last < first || last > kDumpHighAddress || buffer == nullptr) {
    Error("Invalid memory dump range 0x%08X to 0x%08X (addresses 0 to 0x%08X).\n", first, last, kDumpHighAddress);
    return 0;
  }
  ZYNGen7_MemManager& mm = *m_mem_manager;
  return zyn::DumpThroughReadPort(*m_hwif, *m_logger, "MemoryDump", kDumpHighAddress, first, last, buffer, bytes_out,
                                  !m_hwif->IsEthernetDevice(), [&](unsigned int from, unsigned int to) {
                                    return mm.EnableFIFOController(false) && mm.ResetHostReadPort() &&
                                           zyn::HwifSucceeded(m_hwif->FlushBuffers()) &&
                                           mm.HostReadPortActive(true, true) && mm.HostReadPortLowAddress(0) &&
                                           mm.HostReadPortFirstAddress(from) &&
                                           mm.HostReadPortHighAddress(kDumpHighAddress) &&
                                           mm.HostReadPortLastAddress(to) && m_general_io->ResetPCIeDMAFIFO() &&
                                           mm.HostReadPortStart();
                                  },
                                  &m_read_gate);
}

int ZYNGen7::GetWriteCount(unsigned int* count) {
  TransferLock lock(m_data_transfer.get());
  return m_mem_manager->GetWriteCount(count);
}

int ZYNGen7::GetWriteCountMax(unsigned int* count) {
  TransferLock lock(m_data_transfer.get());
  return m_mem_manager->GetWriteCountMax(count);
}

int ZYNGen7::ResetWriteCountMax() { return m_mem_manager->ResetWriteCountMax(); }

int ZYNGen7::GetStreamOverflowInternal(unsigned int* out) {
  unsigned int mask = 0;
  if (!m_packet_gen->GetMuxChannelsEnabled(&mask)) {
    if (out)
      *out = 0;
    return 0;
  }
  unsigned int overflow = 0;
  bool memory = false;
  int result = 0;
  if (m_packet_gen->GetPacketOverflow(&overflow, false) && m_mem_manager->GetMemcommOverflow(&memory)) {
    result = 1;
    if (overflow & mask) {
      Warning("PacketGen Overflow, channel indicator value 0x%X\n", overflow & mask);
      unsigned int cleared = 0;
      result = m_packet_gen->GetPacketOverflow(&cleared, true);
    }
  }
  if (out)
    *out = memory ? 1 : ((overflow & mask) != 0);
  return result;
}

int ZYNGen7::GetStatus(ZYNStatusId id, void* out) {
  if (out == nullptr)
    return 0;
  TransferLock lock(m_data_transfer.get());
  switch (unsigned(id)) {
  case ZYN_STATUS_ID_OVERFLOW:
    return GetStreamOverflowInternal(static_cast<unsigned int*>(out)) ? 1 : 0;
  case ZYN_STATUS_ID_DRAM: {
    unsigned int fill = 0, max = 0;
    const int ok = m_mem_manager->GetWriteCount(&fill) & m_mem_manager->GetWriteCountMax(&max);
    const uint64_t values[2] = {uint64_t(fill) * kWriteCountUnit, uint64_t(max) * kWriteCountUnit};
    std::memcpy(out, values, sizeof values);
    return ok ? 1 : 0;
  }
  case ZYN_STATUS_ID_CLOCK_SYSTEM:
    return GetClockSystemStatus(*static_cast<ZYNClockSystemStatus*>(out)) == 24 ? 1 : 0;
  case kPacketOverflowStatus:
    return zyn::ModuleSucceeded(m_packet_gen->GetPacketOverflow(static_cast<unsigned int*>(out), false)) ? 1 : 0;
  case kMemcommOverflowStatus: {
    bool overflow = false;
    const int ok = m_mem_manager->GetMemcommOverflow(&overflow);
    *static_cast<uint32_t*>(out) = overflow ? 1 : 0;
    return ok ? 1 : 0;
  }
  default:
    return 0;
  }
}

int ZYNGen7::DebugCmd(unsigned int command, unsigned int a, unsigned int b, unsigned int, float, unsigned int*,
                      unsigned int*, unsigned int*) {
  switch (command) {
  case 3:
    return m_barrel_shifter->EnableChannel(a, b == 1);
  case 1616:
    m_lmk04821->SetDeepDebug(a == 1);
    return 1;
  case 4096:
    if (IsEthernetDevice())
      m_hwif->PrintPacketStat();
    return 1;
  case 4097:
    if (IsEthernetDevice())
      m_ethernet10g->LogCounters();
    return 1;
  case 4098:
    if (IsEthernetDevice())
      m_ethernet10g->ResetDebugCounters();
    return 1;
  default:
    return 0;
  }
}

int ZYNGen7::Blink() {
  bool ok = true;
  for (unsigned int round = 0; round < kBlinkRounds; ++round) {
    if (ok) {
      ok = m_general_io->SetPWRLED(true, false) != 0;
      zyn::clock().SleepMs(kBlinkHalfMs);
      ok = m_general_io->SetPWRLED(false, false) != 0 && ok;
      zyn::clock().SleepMs(kBlinkHalfMs);
    } else {
      zyn::clock().SleepMs(2 * kBlinkHalfMs);
    }
  }
  return ok ? m_general_io->SetPWRLED(true, true) : 0;
}

void ZYNGen7::GetStreamParserConfig(Gen7StreamConfig& config) {
  config.parallel_samples = m_ee_main->GetNofParallelSamples();
  // A main board whose EEPROM gave no count streams with the bus width the
  // bring-up settled on.
  if (config.parallel_samples == 0)
    config.parallel_samples = m_parallel_samples;
  for (unsigned int c = 0; c < kGen7StreamChannels; ++c) {
    config.sample_skip[c] = m_decimation_factor[c];
    config.pretrigger[c] = m_pretrigger[c];
    config.trigger_delay[c] = m_trigger_delay[c];
    config.barrel_shift[c] = m_barrel_shifter->IsChannelEnabled(c + 1);
  }
}

int ZYNGen7::GetFPGApart(unsigned int, char* part) {
  if (part)
    std::strcpy(part, m_ee_main->GetFPGAType());
  return 1;
}

int ZYNGen7::GetFPGATempGrade(unsigned int, char* grade) {
  if (grade)
    *grade = m_ee_main->GetFPGATempGrade();
  return 1;
}

int ZYNGen7::GetFPGASpeedGrade(unsigned int, unsigned int* grade) {
  if (grade)
    *grade = m_ee_main->GetFPGASpeedGrade();
  return 1;
}

char* ZYNGen7::GetCardOption() { return const_cast<char*>(m_ee_main->GetBoardOptions()); }

// A 16-byte field, not terminated when the text fills it.
int ZYNGen7::GetPCBAssemblyPartNumber(char* out) {
  if (out)
    std::strncpy(out, m_ee_main->GetPCBANum(), 16);
  return 1;
}

int ZYNGen7::GetPCBPartNumber(char* out) {
  if (out)
    std::strncpy(out, m_ee_main->GetPCBNum(), 16);
  return 1;
}

int ZYNGen7::FX2WriteRequest(unsigned int request, unsigned int value, unsigned int index, long length, char* data) {
  return m_hwif ? m_hwif->FX2WriteRequest(request, value, index, length, data) : 0;
}

int ZYNGen7::FX2ReadRequest(unsigned int request, unsigned int value, unsigned int index, long length, char* data) {
  return m_hwif ? m_hwif->FX2ReadRequest(request, value, index, length, data) : 0;
}

int ZYNGen7::FX2SetRetryLimit(unsigned int limit) { return m_hwif ? m_hwif->FX2SetRetryLimit(limit) : 0; }

int ZYNGen7::GetUSB3Config(unsigned int option, unsigned int* value) {
  return m_hwif ? m_hwif->GetUSB3Config(option, value) : 0;
}

int ZYNGen7::SetUSB3Config(unsigned int option, unsigned int value) {
  return m_hwif ? m_hwif->SetUSB3Config(option, value) : 0;
}

void* ZYNGen7::GetPtrData(unsigned int index) {
  const int n = m_hwif ? m_hwif->GetNofBuffers() : 0;
  if (n <= 0 || index >= unsigned(n)) {
    Error("GetPtrData: Buffer index %u out of range, %u buffers set\n", index, unsigned(n < 0 ? 0 : n));
    return nullptr;
  }
  std::vector<void*> pointers;
  try {
    pointers.assign(size_t(n), nullptr);
  } catch (...) {
    Error("GetPtrData: Failed to alloc struct for pointers\n");
    return nullptr;
  }
  if (!zyn::HwifSucceeded(m_hwif->GetDMABufferPtr(pointers.data()))) {
    Error("GetPtrData: Failed to fetch buffer pointers\n");
    return nullptr;
  }
  return pointers[index];
}

uint32_t ZYNGen7::ParseIpv4(const char* text) {
  in_addr address{};
  if (text == nullptr || inet_pton(AF_INET, text, &address) != 1)
    return 0xFFFFFFFF; // as the classic parser gives for a bad text: skipped
  return address.s_addr;
}

bool ZYNGen7::SameSubnet(uint32_t device, uint32_t host, uint32_t mask) {
  return mask != 0 && (device & mask) == (host & mask);
}

int ZYNGen7::SetupEthernet(char const* device_ip, char const* host_ip, char const* gateway, char const* mask) {
  if (!IsEthernetDevice())
    return 0;
  const uint32_t values[4] = {ParseIpv4(device_ip), ParseIpv4(host_ip), ParseIpv4(gateway), ParseIpv4(mask)};
  if (!SameSubnet(values[0], values[1], values[3])) {
    Error("Firmware does not support ZYN and host in different subnets\n");
    return 0;
  }
  unsigned int block = 0, length = 0, revision = 0;
  if (!m_mb_eeprom->FindBlock("ETHERNET", &block, &length, &revision)) {
    Error("Firmware does not support storing Ethernet configuration in EEPROM.\n");
    return 0;
  }
  if (revision != 1) {
    Warning("Firmware does not support storing Ethernet configuration in EEPROM. After reset, the default values "
            "will be used\n");
    return 0;
  }
  static const struct {
    unsigned int offset;
    const char* corrupt;
    const char* updated;
  } fields[4] = {
      {24, "ZYN IP Address in EEPROM may be corrupt. Rerun SetupEthernet()!\n", "ZYN IP Address updated to: 0x%08X\n"},
      {28, "Host IP Address in EEPROM may be corrupt. Rerun SetupEthernet()!\n", "Host IP Address updated to: 0x%08X\n"},
      {32, "Default gateway in EEPROM may be corrupt. Rerun SetupEthernet()!\n",
       "Default gateway Address updated to: 0x%08X\n"},
      {36, "Subnet mask in EEPROM may be corrupt. Rerun SetupEthernet()!\n", "Subnet mask updated to: 0x%08X\n"},
  };
  for (unsigned int i = 0; i < 4; ++i) {
    if (values[i] == 0 || values[i] == 0xFFFFFFFF)
      continue;
    const uint32_t host_order = ntohl(values[i]);
    const unsigned int address = block + fields[i].offset;
    for (unsigned int k = 0; k < 4; ++k)
      if (!m_mb_eeprom->WriteByte(address + k, (unsigned char)(host_order >> (24 - 8 * k)))) {
        Warning("%s", fields[i].corrupt);
        return 0;
      }
    unsigned int stored = 0;
    m_mb_eeprom->ReadInt(address, &stored);
    m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, fields[i].updated, stored);
  }
  return 1;
}
