// The receive-eye scan of the PHY's transceivers over their DRP: the
// sampling point is swept over UT, vertical and horizontal offsets, and at
// each point the prescale is adapted until the error count is meaningful.
#include "GenericModules/GenMod_EyeScan.h"
#include "ZYNTraceLogger.h"
#include "gen4/ips/Gen4_Jesd204Phy.h"
#include "gen4/ips/Gen4_Poll.h"

#include <cstdint>

namespace {

constexpr unsigned kNofTransceivers = 0x0C;
constexpr unsigned kDrpControl = 0x3C, kDrpHorizontal = 0x4F, kDrpVertical = 0x97, kDrpErrors = 0x151,
                   kDrpSamples = 0x152, kDrpStatus = 0x153;
// The two control words differ only in bit 10, which starts a measurement. The prescale is ORed
// into the low bits, so a run with prescale 5 writes 0x705.
constexpr unsigned kIdle = 0x300, kRun = 0x700;
// With the 1 ms sleep after each read, this allows a measurement at least one second.
constexpr unsigned kMeasureReads = 1000;
constexpr size_t kMaxPath = 255;

namespace es = zyn::eyescan;

} // namespace

// Scan state of one transceiver. The file is opened and closed by the method that starts the scan;
// MeasurePoint does not touch it.
struct Gen4_Jesd204Phy::ScanPoint : es::LanePoint {
  unsigned t = 0;
  FILE* file = nullptr;
};

const char* Gen4_Jesd204Phy::StateName(unsigned state) { return es::StateName(state); }

// The scale code is left out because it affects only the offset word sent to the hardware, not
// which points are visited.
zyn::eyescan::Parameters Gen4_Jesd204Phy::Walk() const {
  es::Parameters p;
  p.horizontal_step = m_horizontal_step;
  p.vertical_step = m_vertical_step;
  p.max_prescale = m_max_prescale;
  p.data_width = m_data_width;
  p.horizontal_range = m_horizontal_range;
  p.vertical_range = m_vertical_range;
  return p;
}

int Gen4_Jesd204Phy::SetEyeScanResultFolder(const std::string& folder) {
  if (!EnsureEnumerated())
    return -8;
  m_eye_scan_folder = folder;
  return 0;
}

int Gen4_Jesd204Phy::SetScanParameters(int Hs, int Vs, int Pmax, int range_units, unsigned data_width) {
  if (!EnsureEnumerated())
    return -8;
  es::Parameters p;
  // The values are checked into a local copy first, so a refused call leaves the previous settings
  // in force.
  if (!es::MakeParameters(Hs, Vs, Pmax, range_units, data_width, es::kMaxVerticalOffset, p)) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Invalid eye scan parameters: horizontal step %d (at least 1), vertical step %d ([1, %d]), "
                        "max prescale %d ([0, %d]), range units %d ([0, %d]).\n",
                        Hs, Vs, es::kMaxVerticalOffset, Pmax, es::kMaxPrescale, range_units, es::kMaxRangeUnits);
    return -1;
  }
  m_horizontal_step = Hs;
  m_vertical_step = Vs;
  m_max_prescale = Pmax;
  m_data_width = data_width;
  m_horizontal_range = p.horizontal_range;
  m_vertical_range = p.vertical_range;
  m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "Setting up Eye Scan for ADC %u JESD Link.\n", unsigned(m_adc));
  // Steps across the full span from minus to plus the range: a range of 120 with step 10 logs 24.
  m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "-- Vertical Iterations: %d\n", 2 * m_vertical_range / Vs);
  m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "-- Horizontal Iterations: %d\n", 2 * m_horizontal_range / Hs);
  m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "-- Max Prescale: %d\n", Pmax);
  return 0;
}

int Gen4_Jesd204Phy::SetEyeScanScaleFactor(unsigned factor) {
  if (!EnsureEnumerated())
    return -8;
  const int code = es::ScaleCode(factor);
  if (code >= 0) {
    // The register code is stored, not the factor itself; WriteEyeScanOffsets puts its low two
    // bits into the offset word.
    m_scale_factor = code;
    return 0;
  }
  m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SetEyeScanScaleFactor", __LINE__, "Unknown EyeScanScaleFactor %u\n",
                            factor);
  return -1;
}

// Needs the data width from SetScanParameters, as two of the mask registers depend on it. The
// control register is set to idle before the masks change, and this has already happened when an
// unsupported width is refused.
int Gen4_Jesd204Phy::InitEyeScan(unsigned t) {
  if (!EnsureEnumerated())
    return -8;
  if (int rc = WriteDrp(int(t), kDrpControl, kIdle))
    return rc;
  if (const es::DataWidth* w = es::DataWidthMasks(m_data_width)) {
    const std::pair<unsigned, uint16_t> writes[] = {{0x49, w->mask49}, {0x4A, w->mask4a}, {0x4B, 0xFF00}, {0x4C, 0xFFFF},
                                                    {0x4D, 0xFFFF},    {0x44, 0xFFFF},    {0x45, 0xFFFF}, {0x46, 0xFFFF},
                                                    {0x47, 0xFFFF},    {0x48, 0xFFFF}};
    // The first failing write ends the loop, leaving the earlier masks written, so the whole
    // method has to be repeated after an error.
    for (const auto& write : writes)
      if (int rc = WriteDrp(int(t), write.first, write.second))
        return rc;
    return 0;
  }
  m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "InitEyeScan", __LINE__, "Unsupported Eye Scan data width %u\n",
                            m_data_width);
  return -1;
}

int Gen4_Jesd204Phy::DisableEyeScan(unsigned t) { return WriteDrp(int(t), kDrpControl, 0); }

int Gen4_Jesd204Phy::WriteEyeScanOffsets(unsigned t, int ut, int vertical, int horizontal) {
  // Packs the scale code into bits 0 and 1, the vertical offset from bit 2, the UT selection into
  // bit 9 and the direction into bit 10. Scale code 2, UT 1 and vertical 5 give 0x002 | 0x200 |
  // 0x014 = 0x216.
  const unsigned word = unsigned(m_scale_factor & 3) | (unsigned(ut & 1) << 9) | (unsigned(vertical * 4) & 0x1FC) |
                        (vertical < 0 ? 0x400u : 0u);
  if (int rc = WriteDrp(int(t), kDrpVertical, static_cast<unsigned short>(word)))
    return rc;
  // The horizontal field starts at bit 4, hence the factor of 16: an offset of 3 is written as
  // 0x30.
  return WriteDrp(int(t), kDrpHorizontal, static_cast<unsigned short>(unsigned(horizontal * 16) & 0x3FF0));
}

int Gen4_Jesd204Phy::EyeScanStatus(unsigned t, EyeScanState& state, bool& done, bool common) {
  unsigned short status = 0;
  if (int rc = ReadDrp(int(t), kDrpStatus, status, common))
    return rc;
  // Bit 0 is the done flag and bits 1 to 3 the state, so 0x0005 reads as done in state END. The
  // enum has a fixed underlying type and can therefore also hold the unnamed values 6 and 7.
  done = status & 1;
  state = EyeScanState(status >> 1 & 7);
  return 0;
}

int Gen4_Jesd204Phy::ReadEyeScanCounters(unsigned t, unsigned& errors, unsigned& samples, int& x, bool common) {
  unsigned short e = 0, s = 0, v = 0;
  if (int rc = ReadDrp(int(t), kDrpErrors, e, common))
    return rc;
  if (int rc = ReadDrp(int(t), kDrpSamples, s, common))
    return rc;
  if (int rc = ReadDrp(int(t), kDrpVertical, v, common))
    return rc;
  // The results are handed over only after all three reads have succeeded, so a failure leaves the
  // caller's values untouched.
  errors = e;
  samples = s;
  x = int(v >> 2 & 0x1F);
  return 0;
}

// On success the caller owns the open file and must close it; on any failure the pointer is null.
// An existing file of the same name is truncated.
int Gen4_Jesd204Phy::OpenResultsFile(unsigned t, FILE*& file) {
  file = nullptr;
  if (!EnsureEnumerated())
    return -8;
  if (m_eye_scan_folder.empty()) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "No Eye Scan result folder specified\n");
    return -1;
  }
  char name[64];
  std::snprintf(name, sizeof name, "adc%d_gth%u_results.dmp", m_adc, t);
  std::string path = m_eye_scan_folder;
  // back() needs a non-empty string, which the folder check above ensures. ADC 0 and transceiver 3
  // give adc0_gth3_results.dmp.
  if (path.back() != '/')
    path += '/';
  path += name;
  if (path.size() > kMaxPath) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Unable to append file name to JESD EyeScan results folder\n");
    return -9;
  }
  file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Unable to open JESD EyeScan results file %s\n", path.c_str());
    return -9;
  }
  return 0;
}

int Gen4_Jesd204Phy::ReadEyeScanTransceivers(unsigned& n) {
  if (int rc = ReadInterfaceCount(kNofTransceivers, n))
    return rc;
  // Tighter than the limit of the select register, because StartEyeScans keeps its points in an
  // array of this size.
  if (n > kMaxEyeScanTransceivers) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Eye scan of JESD PHY %d: %u transceivers, at most %u are supported.\n",
                        m_adc, n, kMaxEyeScanTransceivers);
    return -9;
  }
  return 0;
}

// Measures (ut, v, h) on every point until its error count needs no other
// prescale, or the re-measurements reach Pmax.
int Gen4_Jesd204Phy::MeasurePoint(ScanPoint* points, unsigned count, int ut, int v, int h, bool common,
                                  const char* failure) {
  // Clears what the previous point left behind, so that every transceiver takes part in the first
  // round.
  for (unsigned k = 0; k < count; ++k)
    points[k].Clear();
  auto pending = [&] {
    for (unsigned k = 0; k < count; ++k)
      if (!points[k].done)
        return true;
    return false;
  };
  // Each round takes the unfinished transceivers through the same phases: wait for idle, set
  // offsets, start, wait for done, stop, read counters. Running each phase over all of them before
  // the next lets the measurements overlap in time. Finished ones are skipped, and with a count of
  // 0 the loop is not entered.
  while (pending()) {
    for (unsigned k = 0; k < count; ++k) {
      if (points[k].done)
        continue;
      EyeScanState state = ES_WAIT;
      bool done = false;
      // Offsets and prescale are changed only once the state machine is back in WAIT. The limit is
      // scaled from milliseconds to microseconds.
      const int rc = gen4::PollUntil(uint64_t(zyn::kGen4EyeScanIdleLimitMs) * 1000u, [&] {
        if (int read = EyeScanStatus(points[k].t, state, done, common))
          return read;
        return state == ES_WAIT ? 0 : 1;
      });
      if (rc < 0)
        return rc;
      if (rc == 1) {
        // The failure text takes three arguments in this order: done flag, state name and timeout
        // flag. Callers that supply another text must keep these conversions.
        m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, failure, unsigned(done), StateName(state), 1);
        return -9;
      }
    }
    for (unsigned k = 0; k < count; ++k)
      if (!points[k].done)
        if (int rc = WriteEyeScanOffsets(points[k].t, ut, v, h))
          return rc;
    for (unsigned k = 0; k < count; ++k)
      if (!points[k].done)
        if (int rc = WriteDrp(int(points[k].t), kDrpControl, static_cast<unsigned short>(kRun | points[k].prescale)))
          return rc;
    for (unsigned k = 0; k < count; ++k) {
      if (points[k].done)
        continue;
      EyeScanState state = ES_WAIT;
      bool done = false;
      unsigned reads = 0;
      while (!done) {
        // The read limit is tested first, so no status read follows the thousandth. A failed
        // status read also ends here, reported with timeout 0 and returned as -9 in place of its
        // own code.
        if (reads == kMeasureReads || EyeScanStatus(points[k].t, state, done, common) != 0) {
          m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, failure, 0u, StateName(state), reads == kMeasureReads ? 1 : 0);
          return -9;
        }
        ++reads;
        zyn::clock().SleepMs(1);
      }
      // The done flag alone is not enough: the state must also be WAIT or END, otherwise the
      // counters are not used.
      if (state != ES_WAIT && state != ES_END) {
        m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, failure, 1u, StateName(state), 0);
        return -9;
      }
    }
    // Takes the run bit away while keeping the prescale, before the counters are read and so that
    // another round can start with a fresh run command.
    for (unsigned k = 0; k < count; ++k)
      if (!points[k].done)
        if (int rc = WriteDrp(int(points[k].t), kDrpControl, static_cast<unsigned short>(kIdle | points[k].prescale)))
          return rc;
    for (unsigned k = 0; k < count; ++k) {
      ScanPoint& p = points[k];
      if (p.done)
        continue;
      int x = 0;
      if (int rc = ReadEyeScanCounters(p.t, p.errors, p.samples, x, common))
        return rc;
      // Decides from the counters whether this transceiver is finished or is measured again with
      // another prescale; its outcome is what ends the enclosing loop.
      es::NextPrescale(p, m_max_prescale);
    }
  }
  return 0;
}

int Gen4_Jesd204Phy::StartEyeScans() {
  unsigned n = 0;
  if (int rc = ReadEyeScanTransceivers(n))
    return rc;
  // Having no transceivers is logged but returned as success, and no results file is created.
  if (n == 0) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "StartEyeScans: Zero transceiver interfaces has been setup\n");
    return 0;
  }
  ScanPoint points[kMaxEyeScanTransceivers];
  // Used on the early exit as well as at the end. Null entries are skipped, so it also works when
  // only some of the files have been opened.
  auto close_all = [&] {
    for (unsigned k = 0; k < n; ++k)
      if (points[k].file) {
        std::fclose(points[k].file);
        points[k].file = nullptr;
      }
  };
  for (unsigned k = 0; k < n; ++k) {
    points[k].t = k;
    if (int rc = OpenResultsFile(k, points[k].file)) {
      close_all();
      return rc;
    }
    m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "Running Eye Scan for ADC%u GTH %u\n", unsigned(m_adc), k);
  }
  // The walk's callbacks share this variable: they store the error code here and return false on
  // failure, and the code becomes the method's result after the files are closed.
  int rc = 0;
  es::Walk(
      Walk(),
      [&](int) {
        for (unsigned k = 0; rc == 0 && k < n; ++k)
          rc = WriteDrp(int(k), kDrpControl, static_cast<unsigned short>(kIdle | points[k].prescale));
        return rc == 0;
      },
      [&](int ut, int v) {
        // Maps v from [-range, range] to 0 to 100 in integer arithmetic: range 120 and v = -60
        // give 25 %. The range is the divisor, so SetScanParameters has to be called before a
        // scan.
        m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "\rADC%d GTH EyeScan Progress (UT %d): %3d %%", m_adc, ut,
                            (v + m_vertical_range) * 100 / (2 * m_vertical_range));
      },
      [&](int ut, int v, int h) {
        rc = MeasurePoint(points, n, ut, v, h, false,
                          "Eye scan failed to complete. Done flag: %u Return state: %s Timeout: %d\n");
        // Records are written only after all transceivers have finished the point, so each file
        // receives one record per measured point, in walk order.
        for (unsigned k = 0; rc == 0 && k < n; ++k)
          if (points[k].file && !es::WriteRecord(points[k].file, v, h, ut, points[k])) {
            m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Unable to write JESD EyeScan results file of GTH %u\n", k);
            rc = -9;
          }
        return rc == 0;
      });
  close_all();
  return rc;
}

// Scans a single transceiver without preparing or disabling it: InitEyeScan has to be called
// beforehand and DisableEyeScan afterwards, as RunEyeScans does for the full set.
int Gen4_Jesd204Phy::StartEyeScan(unsigned t, bool common) {
  unsigned n = 0;
  if (int rc = ReadEyeScanTransceivers(n))
    return rc;
  if (t >= n) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Specified GT does not exist for JESD024 PHY %d\n", int(t));
    return -1;
  }
  ScanPoint point;
  point.t = t;
  m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "Running Eye Scan for ADC%u GTH %u\n", unsigned(m_adc), t);
  if (int rc = OpenResultsFile(t, point.file))
    return rc;
  int rc = 0;
  es::Walk(
      Walk(),
      [&](int) {
        rc = WriteDrp(int(t), kDrpControl, static_cast<unsigned short>(kIdle | point.prescale));
        return rc == 0;
      },
      [&](int ut, int v) {
        m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "\rGTH %u EyeScan Progress (UT %d): %3d %%", t, ut,
                            (v + m_vertical_range) * 100 / (2 * m_vertical_range));
      },
      [&](int ut, int v, int h) {
        // Uses the same measuring routine as the parallel scan, with the one point passed as an
        // array of length 1.
        rc = MeasurePoint(&point, 1, ut, v, h, common,
                          "Eye scan failed to complete. Done flag: %u Return state: %s, Timeout: %d\n");
        if (rc != 0)
          return false;
        if (!point.file)
          m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "EyeScan UT: %d, V: %d, H: %d    - Samp %d, Err %d\n", ut, v, h,
                              int(point.samples), int(point.errors));
        else if (!es::WriteRecord(point.file, v, h, ut, point)) {
          m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Unable to write JESD EyeScan results file of GTH %u\n", t);
          rc = -9;
        }
        return rc == 0;
      });
  if (point.file)
    std::fclose(point.file);
  return rc;
}

// Complete sequence for all transceivers: initialise each one, scan them together, then disable
// each one. Scan parameters, scale factor and results folder must be set before, since nothing
// here supplies them.
int Gen4_Jesd204Phy::RunEyeScans() {
  unsigned n = 0;
  if (int rc = ReadEyeScanTransceivers(n))
    return rc;
  const uint64_t start = zyn::clock().NowNs();
  for (unsigned t = 0; t < n; ++t)
    if (int rc = InitEyeScan(t))
      return rc;
  if (int rc = StartEyeScans())
    return rc;
  for (unsigned t = 0; t < n; ++t)
    if (int rc = DisableEyeScan(t))
      return rc;
  // Nanoseconds become seconds here and minutes in the message, so 90e9 ns is logged as 1.50 min.
  // Initialising and disabling are included in the time.
  const double seconds = double(zyn::clock().NowNs() - start) / 1e9;
  m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "Eye scan completed successfully after %.2lf min\n", seconds / 60.0);
  return 0;
}
