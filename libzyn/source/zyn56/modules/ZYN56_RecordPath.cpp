/*
 * Drives the blocks that segment, frame, pad, route and read out records. Each driver names
 * registers by row number, and a constant table turns rows into offsets. Per-channel settings
 * share one register set: values and channel are written first and a strobe then applies them, so
 * the strobe has to stay last. Lengths arrive in samples and are divided by the number of parallel
 * samples, which SetParameters must have supplied along with the channel count. Where Init reads a
 * configuration register, the limits or bit positions it finds are used by the later calls.
 */
#include "zyn56/modules/ZYN56_RecordPath.h"

#include "ZYNConstants.h"
#include "ZYNTraceLogger.h"

#include <cstdarg>
#include <cstdio>

namespace {
constexpr unsigned int kAbsent = zyn::kModuleAbsent;

// The wrapper lets MakeMap return the table by value, which a plain array does not allow.
template <unsigned int N>
struct Map {
  unsigned int m[N][2];
};
// Fills the layout-1 column with kAbsent, so only layout 0 can be used. N follows from the offset
// list, but the row count given to each constructor is a separate number to keep in step.
template <unsigned int N>
constexpr Map<N> MakeMap(const unsigned int (&offsets)[N]) {
  Map<N> map{};
  for (unsigned int r = 0; r < N; ++r) {
    map.m[r][0] = offsets[r];
    map.m[r][1] = kAbsent;
  }
  return map;
}

constexpr unsigned int kSegmenterOffsets[] = {0x00, 0x04, 0x10, 0x14, 0x18, 0x1C, 0x20, 0x24, 0x28, 0x2C, 0x30};
constexpr auto kSegmenterMap = MakeMap(kSegmenterOffsets);
// The values index kSegmenterOffsets: kSegLength = 5 is offset 0x1C. Inserting an offset shifts
// every row after it.
enum SegmenterRow : unsigned int {
  kSegControl = 2,
  kSegConfig = 4,
  kSegLength = 5,
  kGapLength = 6,
  kLastEntry = 7,
  kEntryAddress = 8,
  kSegCounters = 9,
  kSegValid = 10
};
// Bit positions in the kSegControl row, whose bits 16 to 23 hold the target channel.
enum SegmenterBit : unsigned int {
  kSegReset = 0,
  kEnableValue = 1,
  kEntryStrobe = 2,
  kLastStrobe = 3,
  kSegDebugReset = 4,
  kCapture = 5,
  kEnableStrobe = 6
};

constexpr unsigned int kFrameGenOffsets[] = {0x00, 0x04, 0x10, 0x14, 0x18, 0x1C, 0x20,
                                             0x24, 0x28, 0x3C, 0x40, 0x44, 0x48};
constexpr auto kFrameGenMap = MakeMap(kFrameGenOffsets);
// Rows 9 to 12 hold the four counter words that LogDebugCounters reaches as kCountersIn + i, so
// they must remain consecutive.
enum FrameGenRow : unsigned int {
  kFgControl = 2,
  kFgConfig = 3,
  kChannelControl = 4,
  kMode = 5,
  kCount = 6,
  kWindow = 7,
  kModeParameter = 8,
  kCountersIn = 9
};
constexpr unsigned int kMaxMode = 4;

constexpr unsigned int kPaddingOffsets[] = {0x00, 0x04, 0x10, 0x14, 0x18};
constexpr auto kPaddingMap = MakeMap(kPaddingOffsets);
enum PaddingRow : unsigned int { kPadControl = 2, kPadChannel = 3, kPadLength = 4 };

constexpr unsigned int kSwitchOffsets[] = {0x00, 0x40, 0x44, 0x48};
constexpr auto kSwitchMap = MakeMap(kSwitchOffsets);
constexpr unsigned int kDisconnected = 0x80000000;
constexpr unsigned int kTakeOver = 2;
// Per source, the routing registers (rows 1-3) in the order they are written.
constexpr unsigned int kRouting[3][3] = {{1, 3, 2}, {1, 2, 3}, {3, 2, 1}};

constexpr unsigned int kReaderOffsets[] = {0x00, 0x04, 0x10, 0x14, 0x18, 0x1C, 0x20, 0x24, 0x28};
constexpr auto kReaderMap = MakeMap(kReaderOffsets);
enum ReaderRow : unsigned int { kRdControl = 2, kRdStatus = 3, kRdLast = 4, kRdFirst = 5, kRdAvail = 7 };

// The numbers are the lowest accepted version and then the highest, each as major and minor;
// InitQuiet passes them on to the version check.
constexpr genmod::FrameInfo kSegmenterFrame{"RecordSegmenter", 0, 0, 0, 1};
constexpr genmod::FrameInfo kFrameGenFrame{"FrameGen", 0, 0, 0, 2};
constexpr genmod::FrameInfo kPaddingFrame{"PDPadding", 0, 0, 0, 1};
constexpr genmod::FrameInfo kSwitchFrame{"DATASWITCH", 0, 0, 0, 0};
constexpr genmod::FrameInfo kReaderFrame{"MultiPortReader", 0, 0, 0, 0};
} // namespace

int ZYN5_RecordPathModule::InitQuiet(unsigned int base_address) {
  if (!InitAndCheckVersion(base_address, m_info.min_major, m_info.min_minor, m_info.max_major, m_info.max_minor)) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "Init", __LINE__, "Module version check failed.\n");
    return 0;
  }
  // Selects the offset column that MakeMap fills, and only once the version check has passed.
  m_rf_layout = 0;
  return 1;
}

void ZYN5_RecordPathModule::Log(unsigned int level, const char* function, int line, const char* format, ...) {
  // Longer messages are cut to 255 characters plus the terminator.
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  // The finished text goes through "%s" so that a percent sign in it is not taken as a format a
  // second time.
  m_logger->LogMessageAtLine(level, function, line, "%s", text);
}

// ---- record segmenter

ZYN5_RecordSegmenter::ZYN5_RecordSegmenter(GenMod_Register* reg, ZYNTraceLogger* logger)
    : ZYN5_RecordPathModule(reg, logger, kSegmenterFrame, kSegmenterMap.m, 11) {}

int ZYN5_RecordSegmenter::Init(unsigned int base_address) {
  if (!InitQuiet(base_address))
    return 0;
  unsigned int v = 0;
  if (!m_reg->Read(m_base_address + 0x18, &v)) {
    Log(ZYN_TRACE_LEVEL_ERROR, "Init", __LINE__, "Reading module configuration failed.\n");
    return 0;
  }
  // The low three bytes are bit widths and the top byte is a channel count. 0x020A1014 means 20
  // gap bits, 16 segment bits, 10 address bits and 2 channels, giving limits of 1048575, 65535 and
  // 1023.
  const unsigned int wg = v & 0xFF, ws = (v >> 8) & 0xFF, wa = (v >> 16) & 0xFF;
  // The maxima 2^w - 1 exist for widths below 32 only.
  if (wg >= 32 || ws >= 32 || wa >= 32) {
    Log(ZYN_TRACE_LEVEL_ERROR, "Init", __LINE__, "Invalid module configuration 0x%08X.\n", v);
    return 0;
  }
  m_max_gap = (1u << wg) - 1;
  m_max_segment = (1u << ws) - 1;
  m_table_size = (1u << wa) - 1;
  m_firmware_channels = v >> 24;
  return 1;
}

int ZYN5_RecordSegmenter::SetParameters(unsigned int nof_channels, unsigned int parallel_samples) {
  m_nof_channels = nof_channels;
  m_parallel = parallel_samples;
  return 1;
}

// Checks against the count from SetParameters, so every channel is refused before that call.
// WriteTableLastEntry additionally tests the count read from the firmware.
int ZYN5_RecordSegmenter::ValidateChannel(unsigned int channel) {
  if (channel >= 1 && channel <= m_nof_channels)
    return 1;
  Log(ZYN_TRACE_LEVEL_ERROR, "ValidateChannel", __LINE__, "Invalid target channel %u.\n", channel);
  return 0;
}

// Keeps WriteTableEntry from taking a modulo by a zero parallel count, and catches a missed Init
// or SetParameters.
int ZYN5_RecordSegmenter::ValidateInit() {
  if (m_parallel != 0 && m_nof_channels != 0 && m_firmware_channels != 0)
    return 1;
  Log(ZYN_TRACE_LEVEL_ERROR, "ValidateInit", __LINE__, "Internal error, the module is not initialized correctly.\n");
  return 0;
}

// The field counts from 0, and it shares its register with the strobe bits, so only bits 16 to 23
// are written.
int ZYN5_RecordSegmenter::SelectChannel(unsigned int channel) {
  return ValidateChannel(channel) && WriteField(kSegControl, 16, 23, channel - 1);
}

// Pulses the main reset and then the debug counter reset; no channel is selected for either.
int ZYN5_RecordSegmenter::Reset() { return Pulse(kSegControl, kSegReset) && ResetDebugCounters(); }

int ZYN5_RecordSegmenter::ResetDebugCounters() { return Pulse(kSegControl, kSegDebugReset); }

// The enable value and the channel must both be in place before the strobe applies them.
int ZYN5_RecordSegmenter::Enable(unsigned int channel, bool enable) {
  return ValidateChannel(channel) && WriteBit(kSegControl, kEnableValue, enable) && SelectChannel(channel) &&
         Strobe(kSegControl, kEnableStrobe);
}

int ZYN5_RecordSegmenter::WriteTableEntry(unsigned int channel, unsigned int address, unsigned int segment,
                                          unsigned int gap) {
  static const char* const kName = "WriteTableEntry";
  if (!ValidateChannel(channel) || !ValidateInit())
    return 0;
  const unsigned int p = m_parallel;
  // With a table size of 1023 the valid addresses are 0 to 1022.
  if (address >= m_table_size) {
    Log(ZYN_TRACE_LEVEL_ERROR, kName, __LINE__, "Address is out of range, maximum value is %u.\n", m_table_size - 1);
    return 0;
  }
  if (segment % p != 0 || segment > m_max_segment) {
    Log(ZYN_TRACE_LEVEL_ERROR, kName, __LINE__,
        "Invalid segment length %u. The value must be a multiple of %u and in the range [0, %u].\n", segment, p,
        m_max_segment);
    return 0;
  }
  // A gap needs at least one parallel group, whereas a segment may be 0.
  if (gap % p != 0 || gap < p || gap > m_max_gap) {
    Log(ZYN_TRACE_LEVEL_ERROR, kName, __LINE__,
        "Invalid gap length %u. The value must be a multiple of %u and in the range [%u, %u].\n", gap, p, p, m_max_gap);
    return 0;
  }
  // The limits above are in samples, the registers in groups: at 8 in parallel, segment 1024 and
  // gap 16 are written as 128 and 2. The strobe stores the entry once address and channel are set.
  return SelectChannel(channel) && Write(kSegLength, 0, segment / p) && Write(kGapLength, 0, gap / p) &&
         Write(kEntryAddress, 0, address) && Strobe(kSegControl, kEntryStrobe);
}

int ZYN5_RecordSegmenter::WriteTableLastEntry(unsigned int channel, unsigned int address) {
  static const char* const kName = "WriteTableLastEntry";
  // A bad address is remembered rather than returned at once, so that a bad channel in the same
  // call is reported as well.
  bool failed = false;
  if (address >= m_table_size) {
    Log(ZYN_TRACE_LEVEL_ERROR, kName, __LINE__, "Invalid address\n");
    failed = true;
  }
  if (channel == 0 || channel > m_firmware_channels) {
    Log(ZYN_TRACE_LEVEL_ERROR, kName, __LINE__, "Invalid channel %u. Allowed range [1, %u]\n", channel,
        m_firmware_channels);
    Log(ZYN_TRACE_LEVEL_INFO, kName, __LINE__, "Writing addr %u.\n", address);
    return 0;
  }
  Log(ZYN_TRACE_LEVEL_INFO, kName, __LINE__, "Writing addr %u.\n", address);
  if (failed)
    return 0;
  return SelectChannel(channel) && Write(kLastEntry, 0, address) && Strobe(kSegControl, kLastStrobe);
}

int ZYN5_RecordSegmenter::Setup(unsigned int channel, const unsigned int* segments, const unsigned int* gaps,
                                unsigned int count) {
  if (!ValidateChannel(channel))
    return 0;
  if (count > m_table_size) {
    Log(ZYN_TRACE_LEVEL_ERROR, "Setup", __LINE__, "Invalid number of segments %u. Maximum value is %u.\n", count,
        m_table_size);
    return 0;
  }
  // Null arrays are accepted only with a count of 0; otherwise the call ends without a log line
  // and before the reset.
  if (count != 0 && (segments == nullptr || gaps == nullptr))
    return 0;
  // The reset comes first, so a failure further down does not bring back the earlier table.
  int ok = Reset();
  unsigned int attempted = 0;
  for (unsigned int i = 0; ok && i < count; ++i) {
    // Counts the entry being tried, including one that then fails. If the second of three fails,
    // attempted is 2 and the last entry is written as 1, though the call returns 0.
    ++attempted;
    ok = WriteTableEntry(channel, i, segments[i], gaps[i]);
  }
  // With nothing attempted, attempted - 1 wraps to the largest unsigned value, which the address
  // check refuses. A count of 0 therefore resets the module and returns 0.
  const int last = WriteTableLastEntry(channel, attempted - 1);
  return ok && last;
}

int ZYN5_RecordSegmenter::LogDebugCounters(unsigned int channel) {
  if (!ValidateChannel(channel))
    return 0;
  static const char* const kName = "LogDebugCounters";
  unsigned int counters = 0, valid = 0;
  // The capture strobe precedes the reads so that they follow a capture for the selected channel.
  int rc = SelectChannel(channel) && Strobe(kSegControl, kCapture);
  if (rc)
    rc = Read(kSegCounters, &counters);
  // The lines are logged even after a failed access; only the return value tells whether the
  // numbers were read. The low half of the word holds starts and the high half stops.
  Log(ZYN_TRACE_LEVEL_INFO, kName, __LINE__, "Record segmenter counters for channel %u\n", channel);
  Log(ZYN_TRACE_LEVEL_INFO, kName, __LINE__, "Record start: %u\n", counters & 0xFFFF);
  Log(ZYN_TRACE_LEVEL_INFO, kName, __LINE__, "Record stop:  %u\n", counters >> 16);
  if (rc)
    rc = Read(kSegValid, &valid);
  Log(ZYN_TRACE_LEVEL_INFO, kName, __LINE__, "Data valid:   %u\n", valid);
  return rc;
}

// ---- frame generator

ZYN5_FrameGen::ZYN5_FrameGen(GenMod_Register* reg, ZYNTraceLogger* logger)
    : ZYN5_RecordPathModule(reg, logger, kFrameGenFrame, kFrameGenMap.m, 13) {
  // Covers offsets 0x00 to 0x48 in four-byte steps: 0x48 / 4 + 1 = 19.
  m_nof_registers = 19;
}

int ZYN5_FrameGen::Init(unsigned int base_address) {
  if (!InitQuiet(base_address))
    return 0;
  unsigned int v = 0;
  const int rc = m_reg->Read(m_base_address + 0x14, &v);
  if (rc)
    m_arm_offset = v & 0xFF;
  // The arm bits share kChannelControl with the channel strobes, which begin at bit 0, so an
  // offset of 0 would make the two overlap.
  if (m_arm_offset == 0) {
    Log(ZYN_TRACE_LEVEL_ERROR, "Init", __LINE__, "Invalid configuration (internal error)\n");
    return 0;
  }
  return rc;
}

// Only the pointer is kept, so the caller's array must outlive its use in Setup and hold an entry
// per channel.
int ZYN5_FrameGen::SetParameters(unsigned int nof_channels, const unsigned int* parallel_samples) {
  m_nof_channels = nof_channels;
  m_parallel = parallel_samples;
  return 1;
}

int ZYN5_FrameGen::Reset() { return Pulse(kFgControl, 0); }

int ZYN5_FrameGen::ResetDebugCounters() { return Pulse(kFgControl, 1); }

// Four channels at offset 8 give 15 << 8 = 0xF00. The inverted mask passed to Write leaves the
// bits outside the arm field alone. The 64-bit type is needed because shifting a 32-bit 1 by 32
// would be undefined.
int ZYN5_FrameGen::ArmBits(bool on) {
  // Arm bits past bit 31 have no register bit.
  const uint64_t bits = ((uint64_t(1) << (m_nof_channels < 32 ? m_nof_channels : 32)) - 1) << m_arm_offset;
  const unsigned int mask = unsigned(bits);
  return Write(kChannelControl, ~mask, on ? mask : 0);
}

int ZYN5_FrameGen::Arm() { return ArmBits(true); }

int ZYN5_FrameGen::Disarm() { return ArmBits(false); }

int ZYN5_FrameGen::Setup(unsigned int mode, unsigned int length, unsigned int count, unsigned int parameter,
                         unsigned int channel) {
  static const char* const kName = "Setup";
  if (channel == 0 || channel > m_nof_channels) {
    Log(ZYN_TRACE_LEVEL_ERROR, kName, __LINE__, "Invalid channel number %u, channel has to be in the range [1, %u]\n",
        channel, m_nof_channels);
    return 0;
  }
  // A missing array and a zero entry both end in the same error, and the modulo below never sees
  // 0.
  const unsigned int p = m_parallel ? m_parallel[channel - 1] : 0;
  if (p == 0) {
    Log(ZYN_TRACE_LEVEL_ERROR, kName, __LINE__, "FrameGen module not configured (internal error)\n");
    return 0;
  }
  if (mode > kMaxMode) {
    Log(ZYN_TRACE_LEVEL_ERROR, kName, __LINE__, "Unsupported collection mode %u\n", mode);
    return 0;
  }
  // Only modes 3 and 4 use length and count; the other modes ignore both. The two modes share the
  // kWindow register, so the text differs but the write does not.
  if (mode == 3 || mode == 4) {
    const char* what = mode == 3 ? "Detection window length" : "Padding offset length";
    if (length == 0) {
      Log(ZYN_TRACE_LEVEL_ERROR, kName, __LINE__, "%s can not be zero\n", what);
      return 0;
    }
    if (length % p != 0) {
      Log(ZYN_TRACE_LEVEL_ERROR, kName, __LINE__, "%s has to be a multiple of %u", what, p);
      return 0;
    }
    // A zero count is refused without a log line.
    if (count == 0)
      return 0;
    if (!Write(kWindow, 0, length / p) || !Write(kCount, 0, count))
      return 0;
  }
  // Only this mode uses parameter, and the version is checked before its register is touched.
  if (mode == 2) {
    if (!VersionGreaterOrEqual(0, 2)) {
      Log(ZYN_TRACE_LEVEL_ERROR, kName, __LINE__, "Collection mode 2 requires FrameGen v0.2 or later\n");
      return 0;
    }
    if (!Write(kModeParameter, 0, parameter))
      return 0;
  }
  // The values written so far are not tied to a channel; the strobe at bit channel - 1 names the
  // one they are for, so it comes last.
  return Write(kMode, 0, mode) && Strobe(kChannelControl, channel - 1);
}

void ZYN5_FrameGen::LogDebugCounters() {
  static const char* const kName = "LogDebugCounters";
  static const char* const kLines[4][2] = {
      {"| Record start in:             %u |\n", "| Record stop in:              %u |\n"},
      {"| Record start out:            %u |\n", "| Record stop out:             %u |\n"},
      {"| Detection window start out:  %u |\n", "| Detection window stop out:   %u |\n"},
      {"| Padding offset start out:    %u |\n", "| Padding offset stop out:     %u |\n"},
  };
  Log(ZYN_TRACE_LEVEL_INFO, kName, __LINE__, "----------------------------------\n");
  Log(ZYN_TRACE_LEVEL_INFO, kName, __LINE__, "| FrameGen debug counters:       |\n");
  Log(ZYN_TRACE_LEVEL_INFO, kName, __LINE__, "----------------------------------\n");
  for (unsigned int i = 0; i < 4; ++i) {
    unsigned int v = 0;
    // A failed read drops that pair of lines and the rest are still printed.
    if (!Read(kCountersIn + i, &v))
      continue;
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_INFO, kName, __LINE__, kLines[i][0], v & 0xFFFF);
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_INFO, kName, __LINE__, kLines[i][1], v >> 16);
  }
  Log(ZYN_TRACE_LEVEL_INFO, kName, __LINE__, "----------------------------------\n");
}

// ---- padding

ZYN5_PDPadding::ZYN5_PDPadding(GenMod_Register* reg, ZYNTraceLogger* logger)
    : ZYN5_RecordPathModule(reg, logger, kPaddingFrame, kPaddingMap.m, 5) {
  // Covers offsets 0x00 to 0x18 in four-byte steps: 0x18 / 4 + 1 = 7.
  m_nof_registers = 7;
}

int ZYN5_PDPadding::Init(unsigned int base_address) { return InitQuiet(base_address); }

// Keeps the pointer without copying, so the array has to stay valid for SetMinimumFrameLength.
int ZYN5_PDPadding::SetParameters(unsigned int nof_channels, const unsigned int* parallel_samples) {
  m_nof_channels = nof_channels;
  m_parallel = parallel_samples;
  return 1;
}

int ZYN5_PDPadding::SetMinimumFrameLength(unsigned int channel, unsigned int length) {
  static const char* const kName = "SetMinimumFrameLength";
  GENMOD_BOUND_OR_FAIL(kName);
  if (channel == 0 || channel > m_nof_channels) {
    Log(ZYN_TRACE_LEVEL_ERROR, kName, __LINE__, "Invalid channel number %u, channel has to be in the range [1, %u]\n",
        channel, m_nof_channels);
    return 0;
  }
  if (m_parallel == nullptr) {
    Log(ZYN_TRACE_LEVEL_ERROR, kName, __LINE__,
        "PDPadding module not configured, unable to set minimum record length (internal error)\n");
    return 0;
  }
  const unsigned int p = m_parallel[channel - 1];
  if (p == 0) {
    Log(ZYN_TRACE_LEVEL_ERROR, kName, __LINE__,
        "PDPadding module not configured. Invalid number of parallel samples, unable to set minimum record length "
        "(internal error)\n");
    return 0;
  }
  // Other lengths round down with a warning: 100 at 8 in parallel is written as 12, which is 96
  // samples. Length 1 is exempt from the warning and becomes 0 when more than one sample runs in
  // parallel.
  if (length % p != 0 && length != 1)
    Log(ZYN_TRACE_LEVEL_WARNING, kName, __LINE__,
        "Minimum frame length (%u) is not a multiple of the number of parallel samples (%u); %u will be used.\n",
        length, p, p * (length / p));
  // Length and channel go first, as the strobe on bit 1 applies both.
  return Write(kPadLength, 0, length / p) && WriteField(kPadChannel, 0, 7, channel - 1) && Strobe(kPadControl, 1);
}

// ---- data switch

DataSwitchModule::DataSwitchModule(GenMod_Register* reg, ZYNTraceLogger* logger)
    : ZYN5_RecordPathModule(reg, logger, kSwitchFrame, kSwitchMap.m, 4) {}

// Unlike the drivers that go through InitQuiet, this one checks no version and reads no register,
// so it succeeds for any address.
int DataSwitchModule::Init(unsigned int base_address) {
  m_base_address = base_address;
  m_rf_layout = 0;
  return 1;
}

int DataSwitchModule::SetSource(unsigned int source) {
  if (source > 2) {
    Log(ZYN_TRACE_LEVEL_ERROR, "SetSource", __LINE__, "Unkown source %u\n", source);
    return 0;
  }
  // Row source + 1 is written 0 and the other two get bit 31. Source 1 writes rows 1, 2, 3 as
  // disconnected, 0, disconnected; source 2 starts from row 3.
  for (unsigned int row : kRouting[source])
    if (!Write(row, 0, row == source + 1 ? 0 : kDisconnected))
      return 0;
  // Written only after all three routing rows succeeded, so a failure midway does not trigger the
  // take-over.
  return Write(0, 0, kTakeOver);
}

// ---- multi-port reader

ZYN6_MultiPortReader::ZYN6_MultiPortReader(GenMod_Register* reg, ZYNTraceLogger* logger)
    : ZYN5_RecordPathModule(reg, logger, kReaderFrame, kReaderMap.m, 9) {}

// The control row is shared: bit 0 enables, 1 starts, 2 selects automatic start, 8 clears the
// overflow status and 9 resets. Each method touches only its own bit.
int ZYN6_MultiPortReader::Enable(bool on) { return WriteBit(kRdControl, 0, on); }

int ZYN6_MultiPortReader::EnableAutomaticStart(bool on) { return WriteBit(kRdControl, 2, on); }

int ZYN6_MultiPortReader::Reset() { return Pulse(kRdControl, 9); }

int ZYN6_MultiPortReader::ResetOverflowStatus() { return Pulse(kRdControl, 8); }

int ZYN6_MultiPortReader::ForceStart() { return Strobe(kRdControl, 1); }

int ZYN6_MultiPortReader::SetMultiPortAddrs(uint32_t first, uint32_t last) {
  const int rc = Write(kRdFirst, 0, first) && Write(kRdLast, 0, last);
  // The remembered pair changes only when both writes succeeded. If the second fails, the first
  // address is already in its register while GetMultiPortAddrs still gives the old pair.
  if (rc) {
    m_first = first;
    m_last = last;
  }
  m_logger->LogMessage(ZYN_TRACE_LEVEL_TRACE, "SetMultiPortAddrs(%u, %u) -> %d\n", first, last, rc);
  return rc;
}

// Answers from the remembered pair without reading a register; either pointer may be null when
// that value is not wanted.
void ZYN6_MultiPortReader::GetMultiPortAddrs(uint32_t* first, uint32_t* last) const {
  if (first)
    *first = m_first;
  if (last)
    *last = m_last;
}

// A null pointer gives 0, the same as a failed read, and no register is accessed.
int ZYN6_MultiPortReader::GetStatus(uint32_t* status) { return status ? Read(kRdStatus, status) : 0; }

int ZYN6_MultiPortReader::GetAvailWords(uint32_t* words) { return words ? Read(kRdAvail, words) : 0; }
