// Statistical eye scan of the Gen7 GTX transceivers through a DRP bridge:
// prepares a lane, walks its eye with a prescale that follows the error
// count, and writes one record per point into "<folder>/gtx<lane>.dmp".
#pragma once

#include "Gen7Modules/ZYNGen7_Modules.h"

class ZYNGen7_EyeScanGTX : public GenMod_KrvFrame {
public:
  GEN7_CTOR_REG_LOG(ZYNGen7_EyeScanGTX)
  static constexpr unsigned int kFolderSize = 128;
  static constexpr unsigned int kPathSize = 152;
  // Bound of each status poll on the library clock.
  static constexpr unsigned int kStatusPollTimeoutMs = 1000;

  // Bound with the transceiver settings; the one-argument Init is refused.
  int Init(unsigned int) override { return 0; }
  int Init(unsigned int base_address, int lanes, int data_width, int single_ut, int range_factor);
  int HorizontalRange() const { return m_horizontal_range; }
  int VerticalRange() const { return m_vertical_range; }

  // Steps must be at least 1.
  int SetScanParameters(int horizontal_step, int vertical_step, int max_prescale);
  // At most 127 characters.
  int SetDumpFolder(const char* folder);
  int drp_write(unsigned int lane, unsigned int address, unsigned int keep_mask, unsigned int data);
  int drp_read(unsigned int lane, unsigned int address, unsigned int* value);
  int read_es_status(unsigned int lane, unsigned int* state, unsigned int* done);
  int read_counters(unsigned int lane, unsigned int* errors, unsigned int* samples, unsigned int* prescale);
  int InitEyeScan(unsigned int lane);
  int StopEyeScan(unsigned int lane);
  // Needs SetScanParameters first.
  int RunEyeScan(unsigned int lane);

private:
  unsigned int DrpAddress(unsigned int drp) const;
  int Write(unsigned int lane, unsigned int drp, unsigned int keep_mask, unsigned int data);
  int Read(unsigned int lane, unsigned int drp, unsigned int* value);
  bool Absent(const char* operation, int line);
  // Polls until the state is 0 (or, with for_done, the done bit is set);
  // 0 on a failed read or at the bound.
  int PollStatus(unsigned int lane, bool for_done, unsigned int* state);

  int m_lanes = 0, m_data_width = 0, m_single_ut = 0, m_horizontal_range = 0;
  int m_horizontal_step = 0, m_vertical_step = 0, m_max_prescale = 0, m_vertical_range = 0;
  bool m_scan_parameters_set = false;
  char m_folder[kFolderSize] = {};
};
