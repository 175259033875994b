// The register block of the boards' soft microcontroller (module type 17):
// firmware revision, temperatures and their limits, status, over-temperature
// record, the completion of the last processor command and, where present,
// the fans. One design for the ZYN5, ZYN6 and Gen7 families; the family row
// tells what differs.
#pragma once

#include "GenericModules/GenMod_AXIKRVModule.h"

namespace zyn {

struct MicroblazeFamily {
  unsigned int min_major, min_minor, max_major, max_minor;
  unsigned int completion_offset;
  bool has_fan_control;
  // A module of version exactly 1.0 has no completion register.
  bool v10_without_completion;
};

enum class MicroblazeFamilyId { kZyn5, kZyn6, kGen7 };
const MicroblazeFamily& MicroblazeFamilyOf(MicroblazeFamilyId id);

} // namespace zyn

class GenMod_MicroblazeParams : public GenMod_AXIKRVModule {
public:
  static constexpr unsigned int kNofSensors = 8;

  GenMod_MicroblazeParams(GenMod_Register* reg, ZYNTraceLogger* logger, zyn::MicroblazeFamilyId family);
  void GetModuleName(char* name) override;
  int Init(unsigned int base_address) override;
  int RegisterLayout() const { return m_rf_layout; }

  int Reset();
  int GetSVNRevision(unsigned int* revision);
  int GetSVNMixedModified(unsigned int* mixed, unsigned int* modified);
  // Sensors 0 to 7; others are refused without a register access.
  int GetTemperature(unsigned int sensor, float* celsius);
  int SetMaxTemperature(unsigned int sensor, float celsius);
  int GetMCUStatus(unsigned int* status, unsigned int* detail);
  int ResetMCUStatus();
  // 1 in value once the processor finished the command it was sent last.
  int CheckPendingCommand(unsigned int* value);
  int CheckOverTemperature(unsigned int* occurred, unsigned int* count, unsigned int* sensor, float* celsius);

protected:
  // Only the families with fans expose these.
  int EnableManualFanControl(bool enable);
  int SetFanSpeed(int step);
  int GetFanSpeed(int* step);

private:
  unsigned int Address(unsigned int offset) const;
  bool Absent(const char* operation, int line);

  const zyn::MicroblazeFamily& m_family;
  int m_rf_layout = 1;
};
