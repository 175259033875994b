/*
 * Runs the JESD204 PHY of one ADC: lane setup, receive reset, PLL lock check and eye scans. Setup
 * reads the transceiver and common interface counts that later bound the DRP accesses, so it must
 * succeed before a scan. RunEyeScans prepares the lanes, has StartEyeScans walk the offsets and
 * write one results file per lane, and then disables the scan engines. At each point MeasurePoint
 * repeats MeasureLane until no lane is pending. Scan parameters, scale code and results folder are
 * members set beforehand.
 */
#include "ZYN5Modules/ZYN5_JESD204PHY.h"

#include "HWModules/JESD_conf.h"
#include "ZYNClock.h"
#include "ZYNConstants.h"
#include "ZYNTraceLogger.h"

#include <climits>
#include <cstring>
#include <utility>

namespace es = zyn::eyescan;

namespace {
constexpr unsigned int kVersion = 0x000, kNofCommons = 0x008, kNofTransceivers = 0x00C, kCommonSelect = 0x020,
                       kLaneSelect = 0x024, kStatus = 0x080;
constexpr unsigned int kCommonCommand = 0x104, kCommonData = 0x10C, kCommonStatus = 0x114;
constexpr unsigned int kDrpCommand = 0x204, kDrpWriteData = 0x208, kDrpData = 0x20C, kDrpStatus = 0x214;
constexpr unsigned int kCommonConfig0 = 0x304, kCommonConfig1 = 0x308, kLaneConfig0 = 0x404, kLaneConfig1 = 0x408,
                       kRxReset = 0x424, kLaneConfig2 = 0x504, kPolarity = 0x604;
// The two top bits of a DRP command word request the read or the write, which leaves 30 bits for
// the address.
constexpr unsigned int kDrpAddressMask = 0x3FFFFFFF, kDrpRead = 1u << 30, kDrpWrite = 1u << 31;
constexpr unsigned int kResetInProgress = 1u << 3;
constexpr unsigned int kPolarityLanes = 8;
// ReadDRP takes interface numbers from 100 up as common interfaces, so 101 means common interface
// 1.
constexpr unsigned int kCommonBase = 100;
// DRP attributes of the transceiver's eye-scan engine.
constexpr unsigned int kEsControl = 0x03C, kEsHorizontal = 0x04F, kEsVertical = 0x097, kEsErrors = 0x151,
                       kEsSamples = 0x152, kEsStatus = 0x153;
// The two control values differ in bit 10 only. Their low five bits are zero, leaving room for the
// prescale: kRun with prescale 3 is 0x703.
constexpr unsigned int kIdle = 0x300, kRun = 0x700;
constexpr size_t kMaxPath = 280;
} // namespace

#define PHY_LOG(level, fn, ...) m_logger->LogMessageAtLine(level, fn, __LINE__, __VA_ARGS__)

void ZYN5_JESD204PHY::GetModuleName(char* name) {
  // The caller's buffer needs at least 13 bytes including the terminator.
  if (name != nullptr)
    std::strcpy(name, "JESD204b PHY");
}

int ZYN5_JESD204PHY::ReadModuleVersion(unsigned int* major, unsigned int* minor) {
  return ReadPackedVersion(kVersion, major, minor);
}

int ZYN5_JESD204PHY::Init(unsigned int base_address) { return InitChecked(base_address, 3, 3, 4, 0); }

int ZYN5_JESD204PHY::WriteField(unsigned int offset, unsigned int first, unsigned int width, unsigned int value) {
  // Bits outside the field are kept and surplus bits of value are dropped. For first 4, width 2
  // and value 3, both the mask and the shifted value are 0x30. The width must stay below 32 for
  // the shift to be defined.
  const unsigned int mask = ((1u << width) - 1) << first;
  return m_reg->Write(Address(offset), ~mask, (value << first) & mask);
}

int ZYN5_JESD204PHY::Setup(JESD_conf* settings, unsigned int rx_polarity_mask) {
  if (Absent("Setup", __LINE__) || settings == nullptr)
    return 0;
  bool ok = true;
  // The polarity register acts on the lane chosen just before, so the two writes must stay paired.
  // A mask of 0x05 writes 1 for lanes 0 and 2 and 0 for the others. All eight lanes are written,
  // whatever transceiver count is read afterwards.
  for (unsigned int i = 0; ok && i < kPolarityLanes; ++i)
    ok = m_reg->Write(Address(kLaneSelect), 0, i) &&
         m_reg->Write(Address(kPolarity), 0, (rx_polarity_mask >> i) & 1);
  ok = ok && WriteField(kCommonConfig0, 0, 1, 0) && WriteField(kCommonConfig1, 0, 1, 0) &&
       m_reg->Read(Address(kNofTransceivers), &m_transceivers) && m_reg->Read(Address(kNofCommons), &m_commons);
  if (ok && (m_transceivers > kMaxInterfaces || m_commons > kMaxInterfaces)) {
    PHY_LOG(ZYN_TRACE_LEVEL_ERROR, "Setup", "JESD PHY %u reports %u transceivers and %u common interfaces, at most %u each are supported.\n",
            m_adc, m_transceivers, m_commons, kMaxInterfaces);
    // With both counts at 0, later DRP accesses and scans are refused instead of working with
    // unsupported numbers.
    m_transceivers = m_commons = 0;
    ok = false;
  }
  // As with the polarity, the lane is selected first and the following configuration writes apply
  // to it.
  for (unsigned int j = 0; ok && j < m_transceivers; ++j)
    ok = WriteField(kLaneSelect, 0, 4, j) && WriteField(kLaneConfig0, 0, 2, 0) && WriteField(kLaneConfig2, 0, 2, 3) &&
         WriteField(kLaneConfig1, 0, 1, 0);
  if (!ok) {
    PHY_LOG(ZYN_TRACE_LEVEL_ERROR, "Setup", "Failed to setup JESD PHY %u\n", m_adc);
    return 0;
  }
  PHY_LOG(ZYN_TRACE_LEVEL_INFO, "Setup", "Successfully setup JESD PHY %u. Number of Transceiver Interfaces: %u\n", m_adc,
          m_transceivers);
  return 1;
}

// Running out of time is not a failure here: the call still returns 1 and reports done as false. A
// caller that needs the reset to be over must test done as well. With wait false, the status is
// read once.
int ZYN5_JESD204PHY::CheckReceiveReset(bool wait, bool* done) {
  if (Absent("CheckReceiveReset", __LINE__))
    return 0;
  unsigned int v = 0;
  if (!m_reg->Read(Address(kStatus), &v))
    return 0;
  const uint64_t deadline = zyn::clock().NowMs() + zyn::kZyn5PhyResetLimitMs;
  while (wait && (v & kResetInProgress) && zyn::clock().NowMs() < deadline) {
    zyn::clock().SleepMs(zyn::kZyn5PhyResetPollMs);
    if (!m_reg->Read(Address(kStatus), &v))
      return 0;
  }
  if (done)
    *done = (v & kResetInProgress) == 0;
  return 1;
}

int ZYN5_JESD204PHY::Reset() {
  if (Absent("Reset", __LINE__))
    return 0;
  bool done = false;
  bool ok = CheckReceiveReset(false, &done) != 0;
  // A reset in progress is only logged, and the pulse below follows all the same.
  if (ok && !done)
    PHY_LOG(ZYN_TRACE_LEVEL_INFO, "Reset", "Unable to reset JESD PHY IP, reset already in progress\n");
  // The 0, 1, 0 sequence gives an edge whatever the bit held before. A timeout does not break the
  // chain, because CheckReceiveReset returns 1 then; done decides the outcome below.
  ok = ok && m_reg->Write(Address(kRxReset), 0xFFFFFFFE, 0) && m_reg->Write(Address(kRxReset), 0xFFFFFFFE, 1) &&
       m_reg->Write(Address(kRxReset), 0xFFFFFFFE, 0) && CheckReceiveReset(true, &done) &&
       m_reg->Write(Address(kRxReset), 0xFFFFFFFE, 0);
  if (ok && done) {
    PHY_LOG(ZYN_TRACE_LEVEL_TRACE, "Reset", "JESD PHY IP reset successful\n");
    return 1;
  }
  PHY_LOG(ZYN_TRACE_LEVEL_ERROR, "Reset", "Failed to reset JESD PHY\n");
  return 0;
}

int ZYN5_JESD204PHY::VerifyClockDetect() {
  if (Absent("VerifyClockDetect", __LINE__))
    return 0;
  unsigned int v = 0;
  int ok = m_reg->Read(Address(kStatus), &v);
  // Polls only while bits 1 and 2 are both set. The first read above counts towards the limit, and
  // a failed read ends the loop.
  for (unsigned int reads = 1; ok && (v & 6) == 6 && reads < zyn::kZyn5PllLockReads; ++reads) {
    zyn::clock().SleepMs(zyn::kZyn5PllLockPollMs);
    ok = m_reg->Read(Address(kStatus), &v);
  }
  // One clear bit among the low three is enough to pass: 0x5 passes, while 0x7 is reported as no
  // lock.
  if ((v & 7) == 7) {
    PHY_LOG(ZYN_TRACE_LEVEL_ERROR, "VerifyClockDetect", "JESD204 PHY failed to lock onto reference clock (PLLStat=0x%X)\n", v);
    return 0;
  }
  if ((v & 6) == 6)
    PHY_LOG(ZYN_TRACE_LEVEL_INFO, "VerifyClockDetect", "JESD204 PHY signals QPLL1 lock.\n");
  else if (v & 4)
    PHY_LOG(ZYN_TRACE_LEVEL_INFO, "VerifyClockDetect", "JESD204 PHY signals QPLL0 lock.\n");
  else
    PHY_LOG(ZYN_TRACE_LEVEL_INFO, "VerifyClockDetect", "JESD204 PHY signals CPLL lock.\n");
  return ok;
}

int ZYN5_JESD204PHY::WaitDrpIdle(unsigned int status_offset) {
  // Bounded by a number of reads without sleeping in between, so the time allowed depends on how
  // fast a register access is.
  for (unsigned int i = 0; i < zyn::kZyn5DrpBusyPolls; ++i) {
    unsigned int status = 0;
    if (!m_reg->Read(Address(status_offset), &status))
      return 0;
    // Idle means that bits 0 and 2 are both clear; a status of 0x4 still counts as busy.
    if ((status & 5) == 0)
      return 1;
  }
  PHY_LOG(ZYN_TRACE_LEVEL_ERROR, "WaitDrpIdle", "DRP access of JESD PHY %u did not complete.\n", m_adc);
  return 0;
}

// Reads one DRP word through either register set, common or transceiver, depending on the offsets
// passed in. The interface is selected before the command, and the data register is read only once
// the access has finished. If a step fails, value receives 0.
int ZYN5_JESD204PHY::DrpAccess(unsigned int select, unsigned int index, unsigned int command, unsigned int address,
                               unsigned int status, unsigned int data, unsigned short* value) {
  unsigned int word = 0;
  const int ok = WriteField(select, 0, 4, index) &&
                 m_reg->Write(Address(command), 0, (address & kDrpAddressMask) | kDrpRead) && WaitDrpIdle(status) &&
                 m_reg->Read(Address(data), &word);
  if (value)
    *value = ok ? static_cast<unsigned short>(word & 0xFFFF) : 0;
  return ok;
}

int ZYN5_JESD204PHY::WriteDRP(unsigned int lane, unsigned int address, unsigned short value) {
  if (Absent("WriteDRP", __LINE__))
    return 0;
  // Before a successful Setup the count may be 0, and then no lane is accepted.
  if (lane >= m_transceivers) {
    PHY_LOG(ZYN_TRACE_LEVEL_ERROR, "WriteDRP", "Specified GT does not exist for JESD024PHY %u\n", m_adc);
    return 0;
  }
  // The data must be in place before the command word, which starts the write.
  return WriteField(kLaneSelect, 0, 4, lane) && WriteField(kDrpWriteData, 0, 16, value) &&
         m_reg->Write(Address(kDrpCommand), 0, (address & kDrpAddressMask) | kDrpWrite) && WaitDrpIdle(kDrpStatus);
}

int ZYN5_JESD204PHY::ReadDRP(unsigned int interface, unsigned int address, unsigned short* value) {
  // Cleared first so that the early returns below leave a defined 0 behind.
  if (value)
    *value = 0;
  if (Absent("ReadDRP", __LINE__))
    return 0;
  if (interface < kCommonBase) {
    if (interface >= m_transceivers) {
      PHY_LOG(ZYN_TRACE_LEVEL_ERROR, "ReadDRP", "Specified GT does not exist for JESD024PHY %u\n", m_adc);
      return 0;
    }
    return DrpAccess(kLaneSelect, interface, kDrpCommand, address, kDrpStatus, kDrpData, value);
  }
  // The subtraction cannot wrap, since smaller numbers were handled above. Interface 101 becomes
  // index 1 and needs at least two common interfaces.
  if (interface - kCommonBase >= m_commons) {
    PHY_LOG(ZYN_TRACE_LEVEL_ERROR, "ReadDRP", "Specified Common Interface does not exist for JESD024PHY %u\n", m_adc);
    return 0;
  }
  return DrpAccess(kCommonSelect, interface - kCommonBase, kCommonCommand, address, kCommonStatus, kCommonData, value);
}

// A null folder keeps the current setting and counts as success. A path that is too long is
// refused without touching the stored one.
int ZYN5_JESD204PHY::SetEyeScanResultFolder(const char* folder) {
  if (folder == nullptr)
    return 1;
  // Equality is refused too, because the terminator needs the last byte.
  if (std::strlen(folder) >= kFolderSize) {
    PHY_LOG(ZYN_TRACE_LEVEL_ERROR, "SetEyeScanResultFolder", "Eye scan result folder is longer than %u characters.\n",
            kFolderSize - 1);
    return 0;
  }
  std::strcpy(m_folder, folder);
  return 1;
}

int ZYN5_JESD204PHY::SetScanParameters(int horizontal_step, int vertical_step, int prescale, int range_factor,
                                       unsigned int data_width) {
  // Built in a local first, so rejected values leave the previous scan settings in force.
  es::Parameters p;
  if (!es::MakeParameters(horizontal_step, vertical_step, prescale, range_factor, data_width, INT_MAX, p)) {
    PHY_LOG(ZYN_TRACE_LEVEL_ERROR, "SetScanParameters",
            "Invalid eye scan parameters: horizontal step %d, vertical step %d (at least 1 each), prescale %d ([0, %d]), "
            "horizontal range factor %d ([0, %d]).\n",
            horizontal_step, vertical_step, prescale, es::kMaxPrescale, range_factor, es::kMaxRangeUnits);
    return 0;
  }
  m_scan = p;
  // The range extends to both sides of zero, hence the factor 2: a range of 32 with step 8 is
  // logged as 8 iterations.
  PHY_LOG(ZYN_TRACE_LEVEL_INFO, "SetScanParameters",
          "Setting up Eye Scan for ADC %u JESD Link. Vertical Iterations: %d, Horizontal Iterations: %d, Prescale: %d\n",
          m_adc, 2 * p.vertical_range / vertical_step, 2 * p.horizontal_range / horizontal_step, prescale);
  return 1;
}

int ZYN5_JESD204PHY::SetEyeScanScaleFactor(unsigned int factor) {
  // A negative code marks an unknown factor and leaves the stored code unchanged.
  // WriteEyeScanOffsets puts the code into each vertical offset word.
  const int code = es::ScaleCode(factor);
  if (code < 0) {
    PHY_LOG(ZYN_TRACE_LEVEL_ERROR, "SetEyeScanScaleFactor", "Unknown EyeScanScaleFactor %u\n", factor);
    return 0;
  }
  m_scale_code = code;
  return 1;
}

int ZYN5_JESD204PHY::InitEyeScan(unsigned int lane) {
  // Puts the engine into its idle setting before the masks are changed; this write also rejects a
  // lane that does not exist.
  if (!WriteDRP(lane, kEsControl, kIdle))
    return 0;
  const es::DataWidth* w = es::DataWidthMasks(m_scan.data_width);
  if (w == nullptr) {
    PHY_LOG(ZYN_TRACE_LEVEL_ERROR, "InitEyeScan", "Unsupported Eye Scan data width %u\n", m_scan.data_width);
    return 0;
  }
  // Only the first two values depend on the data width. The writes stop at the first failure, and
  // those already made stay in effect.
  const std::pair<unsigned int, unsigned short> writes[] = {{0x49, w->mask49}, {0x4A, w->mask4a}, {0x4B, 0xFF00},
                                                            {0x4C, 0xFFFF},    {0x4D, 0xFFFF},    {0x44, 0xFFFF},
                                                            {0x45, 0xFFFF},    {0x46, 0xFFFF},    {0x47, 0xFFFF},
                                                            {0x48, 0xFFFF}};
  for (const auto& write : writes)
    if (!WriteDRP(lane, write.first, write.second))
      return 0;
  return 1;
}

int ZYN5_JESD204PHY::DisableEyeScan(unsigned int lane) { return WriteDRP(lane, kEsControl, 0); }

int ZYN5_JESD204PHY::WriteEyeScanOffsets(unsigned int lane, int ut, int vertical, int horizontal) {
  // The vertical offset is stored as sign and magnitude: seven bits from bit 2 up, with the sign
  // in bit 10. An offset of 5 gives 0x014 and -5 gives 0x414.
  const unsigned int magnitude =
      vertical < 0 ? ((unsigned(-vertical) & 0x7F) << 2) | 0x400 : (unsigned(vertical) << 2) & 0x1FC;
  // ut goes to bit 9 and the scale code to bits 0 and 1. With ut 1, scale code 0 and vertical -5
  // the word is 0x614.
  const unsigned int word = (unsigned(ut & 1) << 9) | unsigned(m_scale_code & 3) | magnitude;
  // Unlike the vertical offset, the horizontal one is ten-bit two's complement, shifted up by 4:
  // -1 becomes 0x3FF0.
  return WriteDRP(lane, kEsVertical, static_cast<unsigned short>(word)) &&
         WriteDRP(lane, kEsHorizontal, static_cast<unsigned short>((unsigned(horizontal) & 0x3FF) << 4));
}

int ZYN5_JESD204PHY::EyeScanStatus(unsigned int lane, EyeScanState* state, unsigned int* done) {
  unsigned short status = 0;
  const int ok = ReadDRP(lane, kEsStatus, &status);
  // Bit 0 is the done flag and bits 1 to 3 hold the state, so 0x5 means done in state 2. After a
  // failed read both outputs come from a 0, and only the return value tells the difference.
  if (done)
    *done = status & 1;
  if (state)
    *state = EyeScanState((status >> 1) & 7);
  return ok;
}

int ZYN5_JESD204PHY::ReadEyeScanCounters(unsigned int lane, unsigned int* errors, unsigned int* samples,
                                         int* vertical) {
  unsigned short e = 0, s = 0, v = 0;
  ReadDRP(lane, kEsErrors, &e);
  ReadDRP(lane, kEsSamples, &s);
  ReadDRP(lane, kEsVertical, &v);
  if (errors)
    *errors = e;
  if (samples)
    *samples = s;
  if (vertical)
    *vertical = int((v >> 2) & 0x1F);
  return 1;
}

int ZYN5_JESD204PHY::LogGTHSettings(unsigned int lane) {
  unsigned short intw = 0, width = 0, outdiv = 0;
  // Stops at the first failed read. The log lines are still printed then, with 0 for what was not
  // read, and the return value is 0.
  const int ok = ReadDRP(lane, 0x066, &intw) && ReadDRP(lane, 0x003, &width) && ReadDRP(lane, 0x063, &outdiv);
  PHY_LOG(ZYN_TRACE_LEVEL_INFO, "LogGTHSettings", "RX_INT_DATAWIDTH: %u\n", unsigned(intw & 3));
  PHY_LOG(ZYN_TRACE_LEVEL_INFO, "LogGTHSettings", "RX_DATA_WIDTH: %u\n", unsigned((width >> 5) & 0xF));
  PHY_LOG(ZYN_TRACE_LEVEL_INFO, "LogGTHSettings", "RX_OUTDIV: %u\n", unsigned(outdiv & 7));
  return ok;
}

int ZYN5_JESD204PHY::OpenResultsFile(unsigned int lane, FILE** file) {
  if (file == nullptr)
    return 0;
  *file = nullptr;
  if (m_folder[0] == 0) {
    PHY_LOG(ZYN_TRACE_LEVEL_ERROR, "OpenResultsFile", "No Eye Scan result folder specified\n");
    return 0;
  }
  char path[kMaxPath + 1];
  const int n = std::snprintf(path, sizeof path, "%s/adc%u_gth%u_results.dmp", m_folder, m_adc, lane);
  // snprintf returns the length the full path needs, so a larger value means the name was cut off.
  // Opening a shortened path would create the wrong file.
  if (n < 0 || size_t(n) > kMaxPath) {
    PHY_LOG(ZYN_TRACE_LEVEL_ERROR, "OpenResultsFile", "Unable to append file name to JESD EyeScan results folder\n");
    return 0;
  }
  *file = std::fopen(path, "wb");
  if (*file == nullptr) {
    PHY_LOG(ZYN_TRACE_LEVEL_ERROR, "OpenResultsFile", "Unable to open JESD EyeScan results file %s\n", path);
    return 0;
  }
  return 1;
}

// One measurement of one lane at the point; false (logged) on a failure.
bool ZYN5_JESD204PHY::MeasureLane(Lane& l, int ut, int v, int h) {
  EyeScanState state = ES_WAIT;
  unsigned int done = 0;
  unsigned int polls = 0;
  // The engine must be back in WAIT before its offsets change. The status is read at least once,
  // and the poll limit keeps a stuck engine from blocking the scan.
  do {
    if (!EyeScanStatus(l.lane, &state, &done))
      return false;
  } while (state != ES_WAIT && ++polls < zyn::kZyn5EyeScanIdlePolls);
  if (state != ES_WAIT) {
    PHY_LOG(ZYN_TRACE_LEVEL_ERROR, "MeasureLane", "Eye scan of GTH %u did not return to WAIT (state %s).\n", l.lane,
            es::StateName(state));
    return false;
  }
  // Offsets go first, because the control write starts the measurement with whatever they hold.
  if (!WriteEyeScanOffsets(l.lane, ut, v, h) || !WriteDRP(l.lane, kEsControl, static_cast<unsigned short>(kRun | l.prescale)))
    return false;
  done = 0;
  for (polls = 0; !done && polls < zyn::kZyn5EyeScanDonePolls; ++polls)
    if (!EyeScanStatus(l.lane, &state, &done))
      return false;
  // Leaving the loop may mean completion or exhausted polls, so the flag is tested again. A
  // finished measurement may rest in either WAIT or END.
  if (!done || (state != ES_WAIT && state != ES_END)) {
    PHY_LOG(ZYN_TRACE_LEVEL_ERROR, "MeasureLane", "Eye scan failed to complete. Done flag: %u Return state: %s\n", done,
            es::StateName(state));
    return false;
  }
  // Takes the run bit away again while keeping the prescale, so the next measurement can begin
  // from WAIT.
  if (!WriteDRP(l.lane, kEsControl, static_cast<unsigned short>(kIdle | l.prescale)))
    return false;
  ReadEyeScanCounters(l.lane, &l.errors, &l.samples, nullptr);
  // Gets the fresh counts together with the prescale limit. If l.done is still false afterwards,
  // MeasurePoint measures this lane again at the same point.
  es::NextPrescale(l, m_scan.max_prescale);
  return true;
}

bool ZYN5_JESD204PHY::MeasurePoint(Lane* lanes, unsigned int count, int ut, int v, int h) {
  for (unsigned int k = 0; k < count; ++k)
    lanes[k].Clear();
  // Works in rounds over the unfinished lanes. If lane 0 is done after one round and lane 1 after
  // three, rounds 2 and 3 measure lane 1 alone. An error on one lane ends the point for all of
  // them.
  for (bool pending = true; pending;) {
    pending = false;
    for (unsigned int k = 0; k < count; ++k) {
      if (lanes[k].done)
        continue;
      if (!MeasureLane(lanes[k], ut, v, h))
        return false;
      pending = pending || !lanes[k].done;
    }
  }
  return true;
}

int ZYN5_JESD204PHY::StartEyeScans() {
  if (m_transceivers == 0) {
    PHY_LOG(ZYN_TRACE_LEVEL_ERROR, "StartEyeScans", "StartEyeScans: Zero transceiver interfaces has been setup\n");
    return 0;
  }
  // The lane array below has a fixed size, so the count must be checked before it is indexed.
  if (m_transceivers > es::kMaxLanes) {
    PHY_LOG(ZYN_TRACE_LEVEL_ERROR, "StartEyeScans", "Eye scan of JESD PHY %u: %u transceivers, at most %u are supported.\n",
            m_adc, m_transceivers, es::kMaxLanes);
    return 0;
  }
  Lane lanes[es::kMaxLanes];
  const unsigned int n = m_transceivers;
  bool ok = true;
  // All files are opened before the first measurement, so an unusable folder ends the run early
  // rather than after a long scan.
  for (unsigned int k = 0; ok && k < n; ++k) {
    lanes[k].lane = k;
    ok = OpenResultsFile(k, &lanes[k].file) != 0;
    if (ok)
      PHY_LOG(ZYN_TRACE_LEVEL_INFO, "StartEyeScans", "Running Eye Scan for ADC%u GTH %u\n", m_adc, k);
  }
  // The first callback puts the lanes in idle with their current prescale, the second has nothing
  // to do, and the third measures a point and stores it. The lanes advance together, so their
  // files list the points in the same order.
  ok = ok && es::Walk(
                 m_scan,
                 [&](int) {
                   for (unsigned int k = 0; k < n; ++k)
                     if (!WriteDRP(k, kEsControl, static_cast<unsigned short>(kIdle | (lanes[k].prescale & 0x1F))))
                       return false;
                   return true;
                 },
                 [](int, int) {},
                 [&](int ut, int v, int h) {
                   if (!MeasurePoint(lanes, n, ut, v, h))
                     return false;
                   for (unsigned int k = 0; k < n; ++k)
                     if (!es::WriteRecord(lanes[k].file, v, h, ut, lanes[k])) {
                       PHY_LOG(ZYN_TRACE_LEVEL_ERROR, "StartEyeScans", "Unable to write JESD EyeScan results file of GTH %u\n", k);
                       return false;
                     }
                   return true;
                 });
  // Reached after failures too. The loop above may have stopped early, so lanes that were never
  // opened must still hold a null file here.
  for (unsigned int k = 0; k < n; ++k)
    if (lanes[k].file)
      std::fclose(lanes[k].file);
  return ok ? 1 : 0;
}

// Scans one lane and logs each point instead of writing a file. It neither sets the masks nor
// switches the engine off, so InitEyeScan has to come before it and DisableEyeScan after it.
int ZYN5_JESD204PHY::StartEyeScan(unsigned int lane) {
  if (Absent("StartEyeScan", __LINE__))
    return 0;
  if (lane >= m_transceivers) {
    PHY_LOG(ZYN_TRACE_LEVEL_ERROR, "StartEyeScan", "Specified GT does not exist for JESD024PHY %u\n", m_adc);
    return 0;
  }
  PHY_LOG(ZYN_TRACE_LEVEL_INFO, "StartEyeScan", "Running Eye Scan for ADC%u GTH %u\n", m_adc, lane);
  Lane l;
  l.lane = lane;
  // The lambdas capture l by reference, so a prescale changed while measuring is used in the next
  // control write.
  const bool ok = es::Walk(
      m_scan, [&](int) { return WriteDRP(lane, kEsControl, static_cast<unsigned short>(kIdle | l.prescale)) != 0; },
      [](int, int) {},
      [&](int ut, int v, int h) {
        if (!MeasurePoint(&l, 1, ut, v, h))
          return false;
        PHY_LOG(ZYN_TRACE_LEVEL_INFO, "StartEyeScan", "EyeScan UT: %d, V: %d, H: %d    - Samp %d, Err %d\n", ut, v, h,
                int(l.samples), int(l.errors));
        return true;
      });
  return ok ? 1 : 0;
}

int ZYN5_JESD204PHY::RunEyeScans() {
  const uint64_t start = zyn::clock().NowNs();
  // Without transceivers the run fails here, before any register is written.
  bool ok = m_transceivers > 0;
  for (unsigned int k = 0; ok && k < m_transceivers; ++k)
    ok = InitEyeScan(k) != 0;
  ok = ok && StartEyeScans();
  for (unsigned int k = 0; ok && k < m_transceivers; ++k)
    ok = DisableEyeScan(k) != 0;
  if (!ok)
    return 0;
  // Nanoseconds become seconds here and minutes in the log: 90e9 ns is 90 s and prints as 1.50
  // min.
  const double seconds = double(zyn::clock().NowNs() - start) / 1e9;
  PHY_LOG(ZYN_TRACE_LEVEL_INFO, "RunEyeScans", "Eye scan completed successfully after %.2lf min\n", seconds / 60.0);
  return 1;
}
