/*
 * Decodes the calibration and identity blocks of the board's EEPROM into member arrays, then
 * answers lookups by channel, core and front end from them. Each block reader gets its block
 * through Open, reads it into locals and stores those only after the reader's Ok check, so a short
 * block leaves no half-updated state. Init has to run first because it supplies the EEPROM. The
 * BASIC block comes before ZYN21, which reports an error without it, and ZYN21 before INPRANGE,
 * whose layout depends on the channel count. Values set in the constructor stand in for
 * calibration that was not read.
 */
#include "gen7/ZYNGen7_EECalibration.h"

#include "ZYNTraceLogger.h"
#include "eeprom/EEBlock_Common.h"
#include "eeprom/HWMod_EEPROM.h"

#include <algorithm>
#include <cstring>


namespace {

// One row per block: what it is looked up by, which revisions decode, and
// how its failure is reported.
struct BlockRow {
  // The tags are padded with spaces to eight characters; name is the same word unpadded, for
  // messages.
  const char* tag;
  const char* name;
  const char* function;
  // Both revision bounds are inclusive, so equal values accept exactly one revision.
  unsigned int first_revision;
  unsigned int last_revision;
  unsigned int failure_level;
  const char* failure_tail; // after "Failed to parse EEPROM <name> block."
};

constexpr const char* kUncalibrated = " Will use default uncalibrated values.";

// Indexed by ZYNGen7_EECalibration::Block.
constexpr BlockRow kBlocks[] = {
    {"BASIC   ", "BASIC", "ReadBasicBlock", 3, 3, ZYN_TRACE_LEVEL_ERROR, ""},
    {"ZYNPRCAL", "ZYNPRCAL", "ReadGainAndOffsetBlock", 0, 2, ZYN_TRACE_LEVEL_WARNING, kUncalibrated},
    {"ZYN21   ", "ZYN21", "ReadZYN21Block", 1, 1, ZYN_TRACE_LEVEL_ERROR, ""},
    {"ADJBIAS ", "ADJBIAS", "ReadAdjBiasBlock", 2, 2, ZYN_TRACE_LEVEL_WARNING, kUncalibrated},
    {"DCAFECAL", "DCAFECAL", "ReadDCAFECalBlock", 1, 1, ZYN_TRACE_LEVEL_WARNING, kUncalibrated},
    {"ETHERNET", "ETHERNET", "ReadEthernetBlock", 1, 1, ZYN_TRACE_LEVEL_WARNING, " Default values will be used."},
    {"INPRANGE", "INPRANGE", "ReadInpRangeBlock", 4, 4, ZYN_TRACE_LEVEL_ERROR, ""},
};

// Block layouts, positions from the block's first byte.
namespace prcal {
// Gain is at the start of an entry and offset two bytes in; the other four bytes of the eight are
// not read. The last entry starts at 18 + 3 * 8 = 42.
constexpr unsigned kFirst = 18, kEntry = 8, kOffset = 2;
}
namespace zyn21 {
// The clock frequency is a four-byte float at 21 to 24, so the four delay bytes follow it
// directly.
constexpr unsigned kChannels = 18, kInterleaveMask = 19, kDcMask = 20, kVctcxo = 21, kDelays = 25;
constexpr unsigned kMaxChannels = 4;
constexpr float kDelayStep = 1.7f;
} // namespace zyn21
namespace adjbias {
// An entry is packed: zero code at 0, float slope at 2, default code at 6, float coefficient at 8,
// which makes 12 bytes.
constexpr unsigned kTemperature = 18, kFirst = 20, kEntry = 12, kSlope = 2, kDefault = 6, kTempco = 8;
}
namespace dcafecal {
constexpr unsigned kFirst = 18, kEntry = 10, kTempco = 4, kDac = 8;
}
namespace ethernet {
constexpr unsigned kMac = 18, kIp = 24, kGateway = 32, kSubnet = 36, kPorts = 40;
}
namespace inprange {
// Only these two positions are fixed. What follows the nominal values moves with the channel
// count, and ReadInpRangeBlock works it out.
constexpr unsigned kTemperature = 18, kNominal = 20;
}

bool Contains(const char* text, const char* part) { return std::strstr(text, part) != nullptr; }

} // namespace

// These values stay in force for as long as the matching block is missing or fails to decode.
ZYNGen7_EECalibration::ZYNGen7_EECalibration(ZYNTraceLogger* logger) : m_logger(logger) {
  for (int i = 0; i < 4; ++i) {
    m_gain[i] = 1024;
    m_offset[i] = 0;
    m_bias_zero[i] = 2048;
    m_bias_slope[i] = 18.4f;
    m_fe_loop_gain[i] = -0.95f;
    m_fe_offset_dac[i] = 2500;
    // Filled for every possible range, not just those in use: ReadInpRangeBlock starts from a copy
    // of this record, so ranges the block doesn't cover keep 50.
    for (unsigned j = 0; j < kZYNInputRangesMax; ++j)
      m_input_range.InputImpedance[i][j] = 50.0f;
  }
}

// Stores the pointer and reads nothing, so the EEPROM object must still exist when the block
// readers run.
int ZYNGen7_EECalibration::Init(HWMod_EEPROM* eeprom) {
  m_eeprom = eeprom;
  return 1;
}

// The line comes from the caller, so the log points at the check that failed and not at this
// helper.
void ZYNGen7_EECalibration::LogFailed(Block block, int line) {
  const BlockRow& row = kBlocks[int(block)];
  m_logger->LogMessageAtLine(row.failure_level, row.function, line, "Failed to parse EEPROM %s block.%s\n", row.name,
                             row.failure_tail);
}

// Locates a block and checks its revision. It logs its own failures, so a caller that gets false
// just returns 0; a caller that fails later, on the contents, calls LogFailed itself.
bool ZYNGen7_EECalibration::Open(Block block, EEBlockReader& reader, unsigned int& revision) {
  const BlockRow& row = kBlocks[int(block)];
  if (!eeblock::Pointer(m_eeprom, row.tag, reader, revision)) {
    if (block == Block::Basic)
      m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, row.function, __LINE__,
                                 "Failed to find BASIC block in EEPROM contents.\n");
    LogFailed(block, __LINE__);
    return false;
  }
  if (revision < row.first_revision || revision > row.last_revision) {
    // INPRANGE revisions 0 to 3 are reported as outdated, 5 and up as unknown.
    if (block == Block::InpRange && revision < row.first_revision)
      m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, row.function, __LINE__,
                                 "Outdated INPRANGE block revision found: %d\n", int(revision));
    else
      eeblock::LogUnknownRevision(m_logger, row.name, revision, __LINE__, row.function);
    LogFailed(block, __LINE__);
    return false;
  }
  return true;
}

int ZYNGen7_EECalibration::ReadBasicBlock() {
  EEBlockReader r(nullptr, 0);
  unsigned int revision = 0;
  if (!Open(Block::Basic, r, revision))
    return 0;
  // Read whole before anything is kept: a short block changes nothing.
#define ZYN_GEN7_BASIC_READ(name, offset, width) \
  char name[width];                              \
  r.Str(offset, width, name);
  // Expands to one local buffer per string field, named like its member without the m_ prefix. The
  // second expansion below copies by that name, so a field added to the list needs a member of the
  // same name and at least that width.
  ZYN_EE_BASIC_STRINGS(ZYN_GEN7_BASIC_READ)
#undef ZYN_GEN7_BASIC_READ
  const uint8_t temp_grade = r.U8(zyn::eeprom::basic::kFpgaTempGrade);
  const uint8_t speed_grade = r.U8(zyn::eeprom::basic::kFpgaSpeedGrade);
  if (!r.Ok()) {
    LogFailed(Block::Basic, __LINE__);
    return 0;
  }
#define ZYN_GEN7_BASIC_KEEP(name, offset, width) std::memcpy(m_##name, name, width);
  ZYN_EE_BASIC_STRINGS(ZYN_GEN7_BASIC_KEEP)
#undef ZYN_GEN7_BASIC_KEEP
  m_fpga_temp_grade = temp_grade == 0 ? '0' : char(temp_grade);
  // Turns an ASCII digit into its number: '2' is 50, and 50 - 48 stores 2.
  m_fpga_speed_grade = uint32_t(speed_grade) - uint32_t('0');
  if (Contains(m_options, "MTCA"))
    m_mtca = 1;
  if (Contains(m_options, "ETH") || Contains(m_options, "10GBE"))
    m_ethernet = 1;
  eeblock::LogParsed(m_logger, "BASIC");
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "  Product: %s%s\n", m_product_name, m_options);
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "  Serial:  %s\n", m_serial_number);
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "  PCB PN:  %s\n", m_pcb_num);
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "  PCBA PN: %s\n", m_pcba_num);
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "  HWA PN:  %s\n", m_hwa_num);
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "  HWSA PN: %s\n", m_hwsa_num);
  return 1;
}

int ZYNGen7_EECalibration::ReadGainAndOffsetBlock() {
  // Unlike the other readers, this one restores the defaults before opening the block, so a failed
  // repeat read yields 1024 and 0 and not the earlier calibration.
  for (int i = 0; i < 4; ++i) {
    m_gain[i] = 1024;
    m_offset[i] = 0;
  }
  EEBlockReader r(nullptr, 0);
  unsigned int revision = 0;
  if (!Open(Block::GainOffset, r, revision))
    return 0;
  int32_t gain[4], offset[4];
  for (unsigned i = 0; i < 4; ++i) {
    // Both values are signed 16-bit and widened to 32 bits. For i = 2 the gain is at 18 + 16 = 34
    // and the offset at 36.
    gain[i] = r.S16(prcal::kFirst + prcal::kEntry * i);
    offset[i] = r.S16(prcal::kFirst + prcal::kEntry * i + prcal::kOffset);
  }
  // One check after the loop covers all eight reads.
  if (!r.Ok()) {
    LogFailed(Block::GainOffset, __LINE__);
    return 0;
  }
  // The size is that of the local array, so local and member must agree in element type and count.
  // The same holds for the copies in the other readers.
  std::memcpy(m_gain, gain, sizeof gain);
  std::memcpy(m_offset, offset, sizeof offset);
  eeblock::LogParsed(m_logger, "ZYNPRCAL");
  return 1;
}

int ZYNGen7_EECalibration::ReadZYN21Block() {
  EEBlockReader r(nullptr, 0);
  unsigned int revision = 0;
  if (!Open(Block::Zyn21, r, revision))
    return 0;
  const unsigned channels = r.U8(zyn21::kChannels);
  const unsigned interleave = r.U8(zyn21::kInterleaveMask);
  const unsigned dc = r.U8(zyn21::kDcMask);
  const float vctcxo = r.F32(zyn21::kVctcxo);
  float delay[4];
  // Each delay byte is a signed step count: 0xF6 is -10 and gives -17.0.
  for (unsigned i = 0; i < 4; ++i)
    delay[i] = float(int8_t(r.U8(zyn21::kDelays + i))) * zyn21::kDelayStep;
  // The map holds four channels: a larger count would index past it.
  if (!r.Ok() || channels > zyn21::kMaxChannels) {
    LogFailed(Block::Zyn21, __LINE__);
    return 0;
  }
  // This count bounds most of the channel getters and sets the record size in ReadInpRangeBlock.
  m_nof_channels = channels;
  m_vctcxo_freq = vctcxo;
  std::memcpy(m_clk_delay, delay, sizeof delay);
  // Channels are placed in order, with these three holding the next position. Four channels, none
  // interleaved, get ADC 1 core 2, ADC 1 core 1, ADC 2 core 2 and ADC 2 core 1, on front ends 1 to
  // 4.
  uint32_t adc = 1, free_core = 2, frontend = 1;
  for (unsigned i = 0; i < channels; ++i) {
    ChannelMapEntry& e = m_channel_map[i];
    // Bit i of each mask belongs to channel i + 1: a DC mask of 0x05 marks channels 1 and 3.
    e.dc_coupled = (dc >> i) & 1;
    e.interleaved = (interleave >> i) & 1;
    e.adc = adc;
    e.frontend = frontend;
    // An interleaved channel takes both cores of an ADC, written as core 3, and uses up two front
    // ends. Four such channels land on front ends 1, 3, 5 and 7.
    if (e.interleaved) {
      e.adc_core = 3;
      e.bias_dac_output = 3;
      ++adc;
      free_core = 2;
      frontend += 2;
    } else if (free_core == 2) {
      // Core 2 is handed out first and adc stays put, so that the next non-interleaved channel
      // gets core 1 of the same ADC. The bias outputs run the other way: core 2 uses output 1,
      // core 1 output 2.
      e.adc_core = 2;
      e.bias_dac_output = 1;
      free_core = 1;
      ++frontend;
    } else {
      e.adc_core = 1;
      e.bias_dac_output = 2;
      ++adc;
      free_core = 2;
      ++frontend;
    }
  }
  m_nof_adcs = adc - 1;
  // An empty product name is taken as BASIC not yet read. The map and count stored above are kept
  // even then; only the return value becomes 0.
  const bool basic_read = m_product_name[0] != '\0';
  if (!basic_read)
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "ReadZYN21Block", __LINE__,
                               "ReadZYN21Block called before ReadBasicBlock.\n");
  eeblock::LogParsed(m_logger, "ZYN21");
  for (unsigned i = 0; i < channels; ++i)
    m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "  Channel %d: %s, %s\n", int(i + 1),
                         m_channel_map[i].dc_coupled ? "DC-coupled" : "AC-coupled",
                         m_channel_map[i].interleaved ? "Interleaved" : "");
  return basic_read ? 1 : 0;
}

int ZYNGen7_EECalibration::ReadAdjBiasBlock() {
  EEBlockReader r(nullptr, 0);
  unsigned int revision = 0;
  if (!Open(Block::AdjBias, r, revision))
    return 0;
  // The temperature is stored in 1/256 steps: 6400 reads as 25.0.
  const float temperature = float(r.U16(adjbias::kTemperature)) / 256.0f;
  uint32_t zero[4], def[4];
  float slope[4], tempco[4];
  for (unsigned i = 0; i < 4; ++i) {
    const unsigned at = adjbias::kFirst + adjbias::kEntry * i;
    zero[i] = r.U16(at);
    // The stored slope is a quarter of the one kept: 4.6 becomes 18.4, the constructor's default.
    slope[i] = 4.0f * r.F32(at + adjbias::kSlope);
    def[i] = r.U16(at + adjbias::kDefault);
    tempco[i] = r.F32(at + adjbias::kTempco);
  }
  if (!r.Ok()) {
    LogFailed(Block::AdjBias, __LINE__);
    return 0;
  }
  m_bias_cal_temperature = temperature;
  std::memcpy(m_bias_zero, zero, sizeof zero);
  std::memcpy(m_bias_default, def, sizeof def);
  std::memcpy(m_bias_slope, slope, sizeof slope);
  std::memcpy(m_bias_tempco, tempco, sizeof tempco);
  eeblock::LogParsed(m_logger, "ADJBIAS");
  return 1;
}

int ZYNGen7_EECalibration::ReadDCAFECalBlock() {
  EEBlockReader r(nullptr, 0);
  unsigned int revision = 0;
  if (!Open(Block::DcAfeCal, r, revision))
    return 0;
  float gain[4], tempco[4];
  uint32_t dac[4];
  for (unsigned i = 0; i < 4; ++i) {
    // Entries are indexed by front end, not by channel; GetInputOffsetDefault does the translation
    // through the channel map.
    const unsigned at = dcafecal::kFirst + dcafecal::kEntry * i;
    gain[i] = r.F32(at);
    tempco[i] = r.F32(at + dcafecal::kTempco);
    dac[i] = r.U16(at + dcafecal::kDac);
  }
  if (!r.Ok()) {
    LogFailed(Block::DcAfeCal, __LINE__);
    return 0;
  }
  std::memcpy(m_fe_loop_gain, gain, sizeof gain);
  std::memcpy(m_fe_tempco, tempco, sizeof tempco);
  std::memcpy(m_fe_offset_dac, dac, sizeof dac);
  eeblock::LogParsed(m_logger, "DCAFECAL");
  return 1;
}

int ZYNGen7_EECalibration::ReadEthernetBlock() {
  EEBlockReader r(nullptr, 0);
  unsigned int revision = 0;
  if (!Open(Block::Ethernet, r, revision))
    return 0;
  // One 32-bit element per address byte or port, not packed words.
  uint32_t mac[6], ip[8], gateway[4], subnet[4], ports[4];
  for (unsigned i = 0; i < 6; ++i)
    mac[i] = r.U8(ethernet::kMac + i);
  for (unsigned i = 0; i < 8; ++i)
    ip[i] = r.U8(ethernet::kIp + i);
  for (unsigned i = 0; i < 4; ++i) {
    gateway[i] = r.U8(ethernet::kGateway + i);
    subnet[i] = r.U8(ethernet::kSubnet + i);
    // Ports are 16-bit and so two bytes apart, at 40, 42, 44 and 46.
    ports[i] = r.U16(ethernet::kPorts + 2 * i);
  }
  if (!r.Ok()) {
    LogFailed(Block::Ethernet, __LINE__);
    return 0;
  }
  std::memcpy(m_mac, mac, sizeof mac);
  std::memcpy(m_ip, ip, sizeof ip);
  std::memcpy(m_gateway, gateway, sizeof gateway);
  std::memcpy(m_subnet, subnet, sizeof subnet);
  std::memcpy(m_ports, ports, sizeof ports);
  eeblock::LogParsed(m_logger, "ETHERNET");
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "   FPGA MAC:    %02X:%02X:%02X:%02X:%02X:%02X\n", m_mac[0], m_mac[1],
                       m_mac[2], m_mac[3], m_mac[4], m_mac[5]);
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "   FPGA IP:     %d.%d.%d.%d\n", int(m_ip[0]), int(m_ip[1]),
                       int(m_ip[2]), int(m_ip[3]));
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "   StdGateway:  %d.%d.%d.%d\n", int(m_gateway[0]), int(m_gateway[1]),
                       int(m_gateway[2]), int(m_gateway[3]));
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "   SubnetMask:  %d.%d.%d.%d\n", int(m_subnet[0]), int(m_subnet[1]),
                       int(m_subnet[2]), int(m_subnet[3]));
  // Element 0 is stored but not printed.
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "   Ports:       %d, %d, %d\n", int(m_ports[1]), int(m_ports[2]),
                       int(m_ports[3]));
  return 1;
}

// After the fixed part comes one record per input range: an attenuator byte, then six bytes for
// each channel. The block carries no range count, so it is derived from the length, using the
// channel count from ReadZYN21Block.
int ZYNGen7_EECalibration::ReadInpRangeBlock() {
  EEBlockReader r(nullptr, 0);
  unsigned int revision = 0;
  if (!Open(Block::InpRange, r, revision))
    return 0;
  const uint64_t channels = m_nof_channels;
  // With four channels the fixed part is 20 + 16 = 36 bytes.
  const uint64_t fixed = inprange::kNominal + 4 * channels;
  // Shorter than its fixed part, the count below would wrap.
  if (!r.Has(0, fixed)) {
    LogFailed(Block::InpRange, __LINE__);
    return 0;
  }
  // Starts from the current record so that entries the block doesn't cover keep their values.
  typeInputRangeCalibrationZYN5 record = m_input_range;
  // With four channels a record takes 25 bytes, so a 136-byte block holds (136 - 36) / 25 = 4
  // ranges. A partial record at the end is dropped by the division, and the + 1 keeps the divisor
  // above zero when there are no channels.
  const uint64_t ranges = (r.Length() - fixed) / (6 * channels + 1);
  // Capped at the size of the record's arrays; further ranges in the block are ignored.
  record.NofInputRanges = uint32_t(std::min<uint64_t>(ranges, kZYNInputRangesMax));
  record.CalibrationTemperature = float(r.U16(inprange::kTemperature)) / 256.0f;
  float nominal[4] = {};
  // Stays inside the four elements because ReadZYN21Block rejects a larger channel count.
  for (unsigned k = 0; k < channels; ++k)
    nominal[k] = r.F32(inprange::kNominal + 4 * k);
  unsigned at = unsigned(fixed);
  for (unsigned j = 0; j < record.NofInputRanges; ++j) {
    // With four channels the first attenuator byte is at 36, its channel entries at 37, 43, 49 and
    // 55, and the next range starts at 61.
    record.AttenuatorSetting[j] = r.U8(at++);
    for (unsigned k = 0; k < channels; ++k, at += 6) {
      // Gain is a fraction of 65536: 32768 is 0.5, which turns a nominal 1000 into 2000. A stored
      // zero can't be divided by, so the nominal range is used as it is.
      const float gain = float(r.U16(at)) / 65536.0f;
      record.ActualInputRange_mVpp[k][j] = gain == 0.0f ? nominal[k] : nominal[k] / gain;
      // Impedance is in 1/256 steps: 12800 reads as 50.0.
      record.InputImpedance[k][j] = float(r.U16(at + 2)) / 256.0f;
      record.TemperatureCoefficient[k][j] = float(r.U16(at + 4)) / 262144.0f;
    }
  }
  if (!r.Ok()) {
    LogFailed(Block::InpRange, __LINE__);
    return 0;
  }
  m_input_range = record;
  eeblock::LogParsed(m_logger, "INPRANGE");
  return 1;
}

// The first match wins: option text is tried before the product name, and 0 means that nothing
// matched.
unsigned int ZYNGen7_EECalibration::GetNofParallelSamples() const {
  if (Contains(m_options, "-1X") || Contains(m_options, "-2X"))
    return 8;
  if (Contains(m_options, "-2C") || Contains(m_options, "-4C"))
    return 4;
  if (Contains(m_options, "-2A") || Contains(m_options, "-4A"))
    return 2;
  if (std::strcmp(m_product_name, "EV12AS350_EVM") == 0)
    return 16;
  return 0;
}

// Channel numbers start at 1, so callers subtract 1 only after this passes. A rejected number is
// logged with the caller's line.
bool ZYNGen7_EECalibration::ChannelOk(int channel, unsigned int count, int line) {
  if (channel >= 1 && unsigned(channel) <= count)
    return true;
  m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "ZYNGen7_EECalibration", line, "Invalid channel number %d.\n",
                             channel);
  return false;
}

// Checked against four and not the channel count, since ReadZYN21Block stores four delays whatever
// the count.
float ZYNGen7_EECalibration::GetChannelCLKDelay(int channel) {
  return ChannelOk(channel, 4, __LINE__) ? m_clk_delay[channel - 1] : 0.0f;
}

// 255 marks an invalid channel, which keeps it distinct from the valid answers 0 and 1.
unsigned int ZYNGen7_EECalibration::IsInterleaved(int channel) {
  return ChannelOk(channel, m_nof_channels, __LINE__) ? m_channel_map[channel - 1].interleaved : 255;
}

unsigned int ZYNGen7_EECalibration::IsDCCoupled(int channel) {
  return ChannelOk(channel, m_nof_channels, __LINE__) ? m_channel_map[channel - 1].dc_coupled : 255;
}

unsigned int ZYNGen7_EECalibration::GetADC(int channel) {
  return ChannelOk(channel, m_nof_channels, __LINE__) ? m_channel_map[channel - 1].adc : 255;
}

// Returns 1 or 2 for a single core and 3 for an interleaved channel.
unsigned int ZYNGen7_EECalibration::GetADCCore(int channel) {
  return ChannelOk(channel, m_nof_channels, __LINE__) ? m_channel_map[channel - 1].adc_core : 255;
}

unsigned int ZYNGen7_EECalibration::GetBiasDACOutput(int channel) {
  return ChannelOk(channel, m_nof_channels, __LINE__) ? m_channel_map[channel - 1].bias_dac_output : 255;
}

float ZYNGen7_EECalibration::GetBiasSlope(int channel) {
  return ChannelOk(channel, m_nof_channels, __LINE__) ? m_bias_slope[channel - 1] : 0.0f;
}

unsigned int ZYNGen7_EECalibration::GetBiasZCode(int channel) {
  return ChannelOk(channel, m_nof_channels, __LINE__) ? m_bias_zero[channel - 1] : 0;
}

// Looks the code up by the channel's front end. With channels 1 and 2 both interleaved, channel 2
// sits on front end 3 and gets the third code.
unsigned int ZYNGen7_EECalibration::GetInputOffsetDefault(int channel) {
  if (!ChannelOk(channel, m_nof_channels, __LINE__))
    return 0;
  // Interleaved channels skip a front end, so a map from the EEPROM can
  // name one past the four that have codes.
  const uint32_t frontend = m_channel_map[channel - 1].frontend;
  return frontend >= 1 && frontend <= 4 ? m_fe_offset_dac[frontend - 1] : 0;
}

// An invalid core gives 0, not the default gain of 1024.
int ZYNGen7_EECalibration::GetGain(int core) {
  if (core >= 1 && core <= 4)
    return m_gain[core - 1];
  m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "GetGain", __LINE__, "Invalid ADC number %d.\n", core);
  return 0;
}

// Zero is also a valid offset, so only the log tells an invalid core apart.
int ZYNGen7_EECalibration::GetOffset(int core) {
  if (core >= 1 && core <= 4)
    return m_offset[core - 1];
  m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "GetOffset", __LINE__, "Invalid ADC number %d.\n", core);
  return 0;
}

unsigned int ZYNGen7_EECalibration::GetFrontendNum(int channel) {
  return ChannelOk(channel, 4, __LINE__) ? m_channel_map[channel - 1].frontend : 0;
}

// This getter and the three below return zero for a number outside 1 to 4 without logging.
float ZYNGen7_EECalibration::GetBiasTemperatureCoefficient(int channel) const {
  return channel >= 1 && channel <= 4 ? m_bias_tempco[channel - 1] : 0.0f;
}

unsigned int ZYNGen7_EECalibration::GetBiasDefaultCode(int channel) const {
  return channel >= 1 && channel <= 4 ? m_bias_default[channel - 1] : 0;
}

// Takes a front end number; a caller holding a channel gets it from GetFrontendNum.
float ZYNGen7_EECalibration::GetFrontendLoopGain(int frontend) const {
  return frontend >= 1 && frontend <= 4 ? m_fe_loop_gain[frontend - 1] : 0.0f;
}

float ZYNGen7_EECalibration::GetFrontendTemperatureCoefficient(int frontend) const {
  return frontend >= 1 && frontend <= 4 ? m_fe_tempco[frontend - 1] : 0.0f;
}
