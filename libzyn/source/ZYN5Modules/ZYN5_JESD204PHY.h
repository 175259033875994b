// The vendor's JESD204 PHY under each ZYN5 JESD204 receiver: set-up for the
// ADC in use, receive reset, PLL lock, the transceivers' and common blocks'
// dynamic reconfiguration port (DRP), and statistical eye scans of the
// receive lanes into one result file per lane.
#pragma once

#include "GenericModules/GenMod_AXIXilinxModule.h"
#include "GenericModules/GenMod_EyeScan.h"

#include <cstdio>

struct JESD_conf;

class ZYN5_JESD204PHY : public GenMod_AXIXilinxModule {
public:
  enum EyeScanState { ES_WAIT = 0, ES_RESET, ES_END, ES_COUN, ES_READ, ES_ARMED, ES_STATE6, ES_STATE7 };
  // The lane and common choices have 4 bits.
  static constexpr unsigned int kMaxInterfaces = 16;
  static constexpr unsigned int kFolderSize = 256;

  ZYN5_JESD204PHY(unsigned int adc, GenMod_Register* reg, ZYNTraceLogger* logger)
      : GenMod_AXIXilinxModule(reg, logger), m_adc(adc) {}
  void GetModuleName(char* name) override;
  int Init(unsigned int base_address) override;
  int ReadModuleVersion(unsigned int* major, unsigned int* minor) override;

  // rx_polarity_mask: bit i inverts lane i (the ADC's wiring; 0xF for the
  // ADC12DJ2700, 0 for the AD9689).
  int Setup(JESD_conf* settings, unsigned int rx_polarity_mask);
  int Reset();
  int CheckReceiveReset(bool wait, bool* done);
  int VerifyClockDetect();
  int WriteDRP(unsigned int lane, unsigned int address, unsigned short value);
  // Interfaces 0-99 are transceivers, 100 and up common blocks.
  int ReadDRP(unsigned int interface, unsigned int address, unsigned short* value);
  unsigned int NofTransceivers() const { return m_transceivers; }

  // Refuses a folder of 256 characters or more.
  int SetEyeScanResultFolder(const char* folder);
  // Refuses steps below 1, a prescale outside [0, 31] and a range factor
  // outside [0, 15].
  int SetScanParameters(int horizontal_step, int vertical_step, int prescale, int range_factor,
                        unsigned int data_width);
  int SetEyeScanScaleFactor(unsigned int factor);
  int InitEyeScan(unsigned int lane);
  int DisableEyeScan(unsigned int lane);
  int WriteEyeScanOffsets(unsigned int lane, int ut, int vertical, int horizontal);
  int EyeScanStatus(unsigned int lane, EyeScanState* state, unsigned int* done);
  int ReadEyeScanCounters(unsigned int lane, unsigned int* errors, unsigned int* samples, int* vertical);
  int LogGTHSettings(unsigned int lane);
  int OpenResultsFile(unsigned int lane, FILE** file);
  int RunEyeScans();
  // All lanes together (at most 8), one result file each.
  int StartEyeScans();
  // One lane, each point logged instead of filed.
  int StartEyeScan(unsigned int lane);

private:
  struct Lane : zyn::eyescan::LanePoint {
    unsigned int lane = 0;
    FILE* file = nullptr;
  };
  int WriteField(unsigned int offset, unsigned int first, unsigned int width, unsigned int value);
  int WaitDrpIdle(unsigned int status_offset);
  int DrpAccess(unsigned int select, unsigned int index, unsigned int command, unsigned int address,
                unsigned int status, unsigned int data, unsigned short* value);
  bool MeasurePoint(Lane* lanes, unsigned int count, int ut, int v, int h);
  bool MeasureLane(Lane& lane, int ut, int v, int h);

  unsigned int m_adc;
  unsigned int m_transceivers = 0, m_commons = 0;
  zyn::eyescan::Parameters m_scan;
  int m_scale_code = 0;
  char m_folder[kFolderSize] = {};
};
