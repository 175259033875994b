#include "Gen7Modules/ZYNGen7_EyeScanGTX.h"

#include "ZYNClock.h"
#include "ZYNTraceLogger.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr unsigned int kLaneStride = 2048;
constexpr unsigned int kQualifierMask0 = 0x031, kQualifierMaskLast = 0x035;
constexpr unsigned int kSampleMask0 = 0x036, kSampleMask1 = 0x037, kSampleMask2 = 0x038, kSampleMask3 = 0x039,
                       kSampleMask4 = 0x03A;
constexpr unsigned int kOffsets = 0x03B;    // prescale 11-15, UT sign 8, vertical 0-7
constexpr unsigned int kHorizontal = 0x03C; // two's complement
constexpr unsigned int kControl = 0x03D;    // enable bits 8-9, run bit 0
constexpr unsigned int kReceiver = 0x082;   // bit 5 eye-scan enable
constexpr unsigned int kErrorCount = 0x14F, kSampleCount = 0x150, kStatus = 0x151;
constexpr unsigned int kPrescaleMask = 0x1F << 11;
constexpr unsigned int kSaturated = 0xFFFF;
constexpr int kMaxVertical = 127;
constexpr int kMeasurementsPerPoint = 6;

// Sample data masks 0 and 1 by data width; any other width masks nothing.
struct WidthMasks {
  int width;
  unsigned int mask0, mask1;
};
constexpr WidthMasks kWidthMasks[] = {{16, 0xFFFF, 0x00FF}, {20, 0xFFFF, 0x000F}, {32, 0x00FF, 0x0000}, {40, 0, 0}};

WidthMasks MasksOf(int width) {
  for (const WidthMasks& m : kWidthMasks)
    if (m.width == width)
      return m;
  return {width, 0xFFFF, 0xFFFF};
}

unsigned int SignMagnitude(int v) { return v < 0 ? 0x80u | unsigned(-v & 0x7F) : unsigned(v & 0x7F); }

void PutLE(unsigned char* out, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    out[i] = static_cast<unsigned char>(v >> (8 * i));
}

} // namespace

int ZYNGen7_EyeScanGTX::Init(unsigned int base_address, int lanes, int data_width, int single_ut, int range_factor) {
  m_base_address = base_address;
  m_lanes = lanes;
  m_data_width = data_width;
  m_single_ut = single_ut;
  m_horizontal_range = range_factor * 32;
  m_rf_layout = 0;
  m_initialized = true;
  return 1;
}

bool ZYNGen7_EyeScanGTX::Absent(const char* operation, int line) {
  if (m_base_address != zyn::kModuleAbsent)
    return false;
  m_logger->UpdateErrorCode(ERROR_CODE_FUNCTION_NOT_SUPPORTED_BY_DEVICE, __FILE__, operation, line);
  return true;
}

int ZYNGen7_EyeScanGTX::SetScanParameters(int horizontal_step, int vertical_step, int max_prescale) {
  // A step of 0 divides by zero and walks the eye without end.
  if (horizontal_step < 1 || vertical_step < 1) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SetScanParameters", __LINE__,
                               "Invalid eye scan parameters: horizontal step %d, vertical step %d (at least 1).\n",
                               horizontal_step, vertical_step);
    return 0;
  }
  m_horizontal_step = horizontal_step;
  m_vertical_step = vertical_step;
  m_max_prescale = max_prescale;
  m_vertical_range = vertical_step * (kMaxVertical / vertical_step);
  m_scan_parameters_set = true;
  return 1;
}

int ZYNGen7_EyeScanGTX::SetDumpFolder(const char* folder) {
  if (folder == nullptr)
    return 1;
  if (std::strlen(folder) >= kFolderSize) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SetDumpFolder", __LINE__,
                               "Eye scan dump folder is too long (at most %u characters).\n", kFolderSize - 1);
    return 0;
  }
  std::strcpy(m_folder, folder);
  return 1;
}

unsigned int ZYNGen7_EyeScanGTX::DrpAddress(unsigned int drp) const {
  return m_rf_layout == 0 && m_base_address != zyn::kModuleAbsent ? m_base_address + 4 * drp : zyn::kModuleAbsent;
}

int ZYNGen7_EyeScanGTX::drp_write(unsigned int lane, unsigned int address, unsigned int keep_mask, unsigned int data) {
  if (address == zyn::kModuleAbsent)
    return m_reg->Write(address, keep_mask, data);
  return m_reg->Write(address + kLaneStride * lane, keep_mask, data);
}

int ZYNGen7_EyeScanGTX::drp_read(unsigned int lane, unsigned int address, unsigned int* value) {
  if (address == zyn::kModuleAbsent)
    return m_reg->Read(address, value);
  return m_reg->Read(address + kLaneStride * lane, value);
}

int ZYNGen7_EyeScanGTX::Write(unsigned int lane, unsigned int drp, unsigned int keep_mask, unsigned int data) {
  return drp_write(lane, DrpAddress(drp), keep_mask, data);
}

int ZYNGen7_EyeScanGTX::Read(unsigned int lane, unsigned int drp, unsigned int* value) {
  unsigned int v = 0;
  const int rc = drp_read(lane, DrpAddress(drp), &v);
  if (value)
    *value = v & 0xFFFF;
  return rc;
}

int ZYNGen7_EyeScanGTX::read_es_status(unsigned int lane, unsigned int* state, unsigned int* done) {
  if (Absent("read_es_status", __LINE__))
    return 0;
  unsigned int v = 0;
  const int rc = Read(lane, kStatus, &v);
  if (state)
    *state = (v >> 1) & 7;
  if (done)
    *done = v & 1;
  return rc;
}

int ZYNGen7_EyeScanGTX::read_counters(unsigned int lane, unsigned int* errors, unsigned int* samples,
                                      unsigned int* prescale) {
  if (Absent("read_counters", __LINE__))
    return 0;
  unsigned int e = 0, s = 0, o = 0;
  if (!Read(lane, kErrorCount, &e) || !Read(lane, kSampleCount, &s) || !Read(lane, kOffsets, &o))
    return 0;
  if (errors)
    *errors = e;
  if (samples)
    *samples = s;
  if (prescale)
    *prescale = (o >> 11) & 0x1F;
  return 1;
}

int ZYNGen7_EyeScanGTX::InitEyeScan(unsigned int lane) {
  if (Absent("InitEyeScan", __LINE__))
    return 0;
  const WidthMasks masks = MasksOf(m_data_width);
  if (!Write(lane, kControl, ~0x300u, 0x300) || !Write(lane, kReceiver, ~0x20u, 0x20) ||
      !Write(lane, kSampleMask0, 0, masks.mask0) || !Write(lane, kSampleMask1, 0, masks.mask1) ||
      !Write(lane, kSampleMask2, 0, 0xFF00) || !Write(lane, kSampleMask3, 0, 0xFFFF) ||
      !Write(lane, kSampleMask4, 0, 0xFFFF) || !Write(lane, kOffsets, ~kPrescaleMask, 0))
    return 0;
  for (unsigned int drp = kQualifierMask0; drp <= kQualifierMaskLast; ++drp)
    if (!Write(lane, drp, 0, 0xFFFF))
      return 0;
  return 1;
}

int ZYNGen7_EyeScanGTX::StopEyeScan(unsigned int lane) {
  if (Absent("StopEyeScan", __LINE__))
    return 0;
  return Write(lane, kControl, ~0x300u, 0) && Write(lane, kReceiver, ~0x20u, 0);
}

int ZYNGen7_EyeScanGTX::PollStatus(unsigned int lane, bool for_done, unsigned int* state) {
  zyn::Clock& clk = zyn::clock();
  const uint64_t deadline = clk.NowMs() + kStatusPollTimeoutMs;
  for (;;) {
    unsigned int done = 0;
    if (!read_es_status(lane, state, &done))
      return 0;
    if (for_done ? done != 0 : *state == 0)
      return 1;
    if (clk.NowMs() >= deadline) {
      m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "RunEyeScan", __LINE__,
                                 "Eye scan status poll timed out on lane %u.\n", lane);
      return 0;
    }
    clk.SleepMs(1);
  }
}

int ZYNGen7_EyeScanGTX::RunEyeScan(unsigned int lane) {
  if (Absent("RunEyeScan", __LINE__))
    return 0;
  if (!m_scan_parameters_set) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "RunEyeScan", __LINE__,
                               "Eye scan parameters not set; call SetScanParameters first.\n");
    return 0;
  }
  char path[kPathSize + 8];
  const int n = std::snprintf(path, sizeof(path), "%s/gtx%u.dmp", m_folder, lane);
  if (n < 0 || unsigned(n) >= kPathSize) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "RunEyeScan", __LINE__,
                               "Eye scan dump path is too long (at most %u characters).\n", kPathSize - 1);
    return 0;
  }
  FILE* file = std::fopen(path, "wb");
  if (file == nullptr)
    return 0;
  auto fail = [file]() {
    std::fclose(file);
    return 0;
  };

  unsigned int state = 0, done = 0;
  if (read_es_status(lane, &state, &done) && !Write(lane, kOffsets, ~kPrescaleMask, 0))
    return fail();
  unsigned int prescale = 0;
  const int ut_signs = m_single_ut > 0 ? 1 : 2;
  for (int ut = 0; ut < ut_signs; ++ut) {
    if (!Write(lane, kOffsets, ~0x100u, unsigned(ut) << 8) || !Write(lane, kControl, ~1u, 0))
      return fail();
    for (int vertical = -m_vertical_range; vertical <= m_vertical_range; vertical += m_vertical_step) {
      for (int horizontal = -m_horizontal_range; horizontal <= m_horizontal_range;
           horizontal += m_horizontal_step) {
        unsigned int errors = 0, samples = 0;
        for (int measurement = 1;; ++measurement) {
          if (!PollStatus(lane, false, &state) || !Write(lane, kOffsets, ~0xFFu, SignMagnitude(vertical)) ||
              !Write(lane, kHorizontal, 0, unsigned(horizontal) & 0xFFFF) || !Write(lane, kControl, ~1u, 1) ||
              !PollStatus(lane, true, &state))
            return fail();
          if (state != 0 && state != 2)
            return fail();
          if (!Write(lane, kControl, ~1u, 0) || !read_counters(lane, &errors, &samples, &prescale))
            return fail();
          int next = int(prescale);
          if (errors == kSaturated && prescale > 0)
            next = int(prescale) - 1;
          else if (errors == 0 && int(prescale) < m_max_prescale)
            next = int(prescale) + 1;
          if (next == int(prescale) || measurement >= kMeasurementsPerPoint)
            break;
          prescale = unsigned(next);
          if (!Write(lane, kOffsets, ~kPrescaleMask, (prescale << 11) & kPrescaleMask))
            return fail();
        }
        unsigned char record[24];
        const uint32_t fields[6] = {uint32_t(vertical), uint32_t(horizontal), uint32_t(ut), prescale, samples, errors};
        for (int i = 0; i < 6; ++i)
          PutLE(record + 4 * i, fields[i]);
        if (std::fwrite(record, sizeof(record), 1, file) != 1)
          return fail();
      }
      m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "VOFFS %d: %s\n", vertical, prescale < 4 ? "*" : " ");
    }
  }
  return std::fclose(file) == 0 ? 1 : 0;
}
