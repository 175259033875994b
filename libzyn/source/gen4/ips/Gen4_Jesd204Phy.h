// The JESD204 PHY: the GTH transceivers and their shared PLLs under a link
// receiver. Set-up, reset, equaliser and PLL lock checks, and the
// transceivers' dynamic reconfiguration port (DRP), which the eye scans use.
#pragma once

#include "GenericModules/GenMod_EyeScan.h"
#include "gen4/ips/Gen4_IpRaw.h"

#include <cstdio>
#include <string>

class Gen4_Jesd204Phy : public Gen4_IpRaw {
public:
  // The select registers have 4 bits: more interfaces cannot be addressed.
  static constexpr unsigned kMaxInterfaces = 16;

  Gen4_Jesd204Phy(HWIF& hwif, ZYNTraceLogger& logger, int adc);
  ~Gen4_Jesd204Phy() = default;

  int Enumerate(unsigned base_address) override;
  const std::string& GetModuleName() const override;

  int Setup(unsigned lane_flags);
  int Reset();
  int CheckResetReceived(bool wait, bool& done);
  int ForceLpmEqualizer();
  int VerifyClockDetect();

  int WriteDrp(int transceiver, unsigned address, unsigned short value);
  int ReadDrpTransceiver(int transceiver, unsigned address, unsigned short& value);
  int ReadDrpCommon(int common, unsigned address, unsigned short& value);
  int ReadDrp(int index, unsigned address, unsigned short& value, bool common);
  int LogGthSettings(unsigned transceiver, bool common);

  // Eye scans.
  enum EyeScanState : unsigned { ES_WAIT = 0, ES_RESET, ES_END, ES_COUN, ES_READ, ES_ARMED };
  static constexpr const char* EyeScanStateTypes[] = {"WAIT", "RESET", "END", "COUN", "READ", "ARMED"};
  static constexpr unsigned kMaxEyeScanTransceivers = 8;

  int SetEyeScanResultFolder(const std::string& folder);
  int SetScanParameters(int Hs, int Vs, int Pmax, int range_units, unsigned data_width);
  int SetEyeScanScaleFactor(unsigned factor);
  int InitEyeScan(unsigned t);
  int DisableEyeScan(unsigned t);
  int WriteEyeScanOffsets(unsigned t, int ut, int vertical, int horizontal);
  int EyeScanStatus(unsigned t, EyeScanState& state, bool& done, bool common);
  int ReadEyeScanCounters(unsigned t, unsigned& errors, unsigned& samples, int& x, bool common);
  int OpenResultsFile(unsigned t, FILE*& file);
  int StartEyeScans();
  int StartEyeScan(unsigned t, bool common);
  int RunEyeScans();

private:
  struct ScanPoint;
  int ReadEyeScanTransceivers(unsigned& n);
  int MeasurePoint(ScanPoint* points, unsigned count, int ut, int v, int h, bool common, const char* failure);
  static const char* StateName(unsigned state);
  // The scan settings as the shared walk takes them.
  zyn::eyescan::Parameters Walk() const;
  // The interface count of register offset, refused above kMaxInterfaces.
  int ReadInterfaceCount(unsigned offset, unsigned& count);
  int CheckInterface(unsigned count_offset, int index, const char* message);
  int WaitDrpIdle(unsigned status_offset);

  int m_adc;
  // Eye-scan settings.
  unsigned m_data_width = 0;
  int m_horizontal_step = 0;
  int m_vertical_step = 0;
  int m_max_prescale = 0;
  int m_scale_factor = 0;
  int m_horizontal_range = 0;
  int m_vertical_range = 0;
  std::string m_eye_scan_folder;
};
