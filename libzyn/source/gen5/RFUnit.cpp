/*
 * Brings up an RF unit and serves its identity, versions, status and temperature. Open runs
 * ConfigureDeviceDefault, which resets the device, writes register 2, then fills the identity and
 * versions from the calibration table and the flags through the derived class's status read. The
 * revision and serial getters read the table again and format what the members then hold. Without
 * a transport the reads and writes here return failure.
 */
#include "RFUnit.h"
#include "gen56/Gen5Log.h"

#include "ZYNConstants.h"
#include "hwif/HWIF.h"

#include <climits>
#include <cmath>
#include <cstdio>

namespace {
constexpr unsigned long long kFrequencyLimit = 6000000000ull;
constexpr unsigned long long kFrequencyCeiling = 6100000000ull;
constexpr unsigned int kIdentityOffsets[4] = {4, 8, 12, 16};
constexpr unsigned int kFirmwareVersionOffset = 36;
constexpr unsigned int kHardwareVersionOffset = 40;

// A version as hundredths; 0 for what is not a number or does not fit.
int Hundredths(float version) {
  // The added half turns the truncating cast into rounding: 1.15f is stored slightly below 1.15,
  // and would give 114 instead of 115.
  const double v = double(version) * 100.0 + 0.5;
  // Tested before the cast, since converting NaN or an out-of-range double to int is undefined.
  if (!std::isfinite(v) || v <= double(INT_MIN) || v >= double(INT_MAX))
    return 0;
  return int(v);
}
} // namespace

RFUnit::RFUnit(HWIF* hwif, const Row& row) : ZYNExt(hwif), m_row(row) {
  m_versions[0] = m_versions[1] = row.initial_version;
}

int RFUnit::Set(unsigned char reg, int length, unsigned long long value) {
  return m_hwif != nullptr && m_hwif->vRegWrite(reg, length, value) > 0 ? 1 : 0;
}

bool RFUnit::ReadStatusRegister(unsigned char reg, int length, unsigned int* s) {
  *s = 0;
  return m_hwif != nullptr && m_hwif->vRegRead(reg, 1, 0, length, s) >= 0;
}

int RF540Unit::ReadReversedFlags(unsigned count) {
  unsigned int s = 0;
  if (count > kMaxFlags || !ReadStatusRegister(32, 1, &s))
    return 0;
  // With count 5, flag 0 takes bit 4 and flag 4 takes bit 0.
  for (unsigned f = 0; f < count; ++f)
    m_flags[f] = uint8_t((s >> (count - 1 - f)) & 1);
  return 1;
}

int RFUnit::SetLimitedFrequency(unsigned long long hz) {
  // Written before the limit test, so a frequency above 6 GHz still reaches the device, capped,
  // while the call returns 0: 7000000000 goes out as 6100000000.
  const int written = Set(16, 5, hz < kFrequencyCeiling ? hz : kFrequencyCeiling);
  if (hz > kFrequencyLimit) {
    G56_LOG(kLogWarning, "Bad frequency input. Limit is 6 GHz.\n");
    return 0;
  }
  return written;
}

int RFUnit::GetDRAMPhysEndAddr(unsigned int* end) {
  if (end != nullptr)
    *end = 0;
  return 0;
}

int RFUnit::ResetDevice(int mode) { return Set(1, 1, mode == 1 ? 1 : 0); }

int RFUnit::IsAlive() { return ReadDeviceStatus(); }

int RFUnit::ReadDeviceInfo() {
  if (m_hwif == nullptr)
    return 0;
  for (int k = 0; k < 4; ++k)
    if (!m_hwif->vReadCalU32(m_row.table, kIdentityOffsets[k], &m_identity[k]))
      return 0;
  return m_hwif->vReadCalF32(m_row.table, kFirmwareVersionOffset, &m_versions[0]) &&
                 m_hwif->vReadCalF32(m_row.table, kHardwareVersionOffset, &m_versions[1])
             ? 1
             : 0;
}

void RFUnit::FillRevision() {
  for (int k = 0; k < 6; ++k)
    m_revision[k] = 0;
  m_revision[0] = Hundredths(m_versions[0]);
  m_revision[3] = Hundredths(m_versions[1]);
}

int* RFUnit::GetRevision() {
  // The result is not checked: if the versions cannot be read, the record is built from those
  // already held, at first the row's initial_version.
  ReadDeviceInfo();
  FillRevision();
  return m_revision;
}

char* RFUnit::GetBoardSerialNumber() {
  ReadDeviceInfo();
  // The top four bits are masked off before the base is added: 0x10000005 with base 80000 gives
  // KRV-80005.
  if (m_identity[0] != 0)
    std::snprintf(m_serial_number, sizeof m_serial_number, "KRV-%05u",
                  (m_identity[0] & 0x0FFFFFFFu) + m_row.serial_base);
  else
    std::snprintf(m_serial_number, sizeof m_serial_number, "FAILED_SN");
  return m_serial_number;
}

int RFUnit::GetTemperatureFloat(unsigned int, float* celsius) {
  if (celsius == nullptr)
    return 0;
  unsigned int v = 0;
  if (!ReadStatusRegister(m_row.temperature, 2, &v))
    return 0;
  // Sign and magnitude, not two's complement: 0x2320 has the sign bit 0x2000 and magnitude 800,
  // which gives about -25.0.
  const float magnitude = float((v & 0x1FFF) / 8191.0 * 256);
  *celsius = (v & 0x2000) ? -magnitude : magnitude;
  return 1;
}

int RFUnit::GetDeviceStatus(unsigned int* word) {
  if (word == nullptr)
    return 0;
  const int read = ReadDeviceStatus();
  *word = read ? StatusWord() : 0xBAADF00Du;
  return read;
}

int RFUnit::ConfigureDeviceDefault() {
  std::snprintf(m_board_product_name, sizeof m_board_product_name, "%s", m_row.name);
  m_configured = ResetDevice(0) && Set(2, 1, 1) && ReadDeviceInfo() && ReadDeviceStatus();
  return m_configured ? 1 : 0;
}

int RFUnit::Open() {
  G56_ERROR(0);
  const bool ok = ZYNExt::Open() && ConfigureDeviceDefault();
  // Filled even after a failed bring-up, from whatever versions are held.
  if (m_row.revision_at_open)
    FillRevision();
  if (!ok) {
    m_setup_status = 0;
    G56_LOG(kLogError, "%s Device failed initialization\n", m_row.name);
    return 0;
  }
  m_setup_status = 1;
  const int header = LogHeader();
  if (m_setup_status)
    G56_LOG(kLogInfo, "Successfully initialized the %s device.\n", m_row.name);
  else
    G56_LOG(kLogError, "%s Device failed initialization\n", m_row.name);
  return header ? 1 : 0;
}
