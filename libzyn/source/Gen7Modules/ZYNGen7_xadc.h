// The Gen7 system monitor: numbered voltage-monitor sources, read from the
// FPGA's own sensors or converted by the board's microcontroller, with their
// scale factors and limits, and the supply and temperature diagnostic.
#pragma once

#include "Gen7Modules/ZYNGen7_Modules.h"

typedef unsigned int VMonSource;

class ZYNGen7_xadc : public GenMod_KrvFrame {
public:
  GEN7_CTOR_DEV_REG_LOG(ZYNGen7_xadc)
public:
  static constexpr unsigned int kNofSources = 192;

  // What the diagnostic asks of the board's calibration data.
  struct BoardFacts {
    bool evaluation_module = false;
    bool dc_coupled_channel1 = false;
    bool mtca = false;
    unsigned int nof_adcs = 0;
  };

  // Stores the base; the block has no identity or version to check.
  int Init(unsigned int base_address) override;

  // The whole answer word of the microcontroller for the source.
  int ReadXADC(unsigned int source, unsigned int* word);
  // 0 for both outputs of a source above 191.
  void GetVoltageScaleFactor(VMonSource source, float* scale, float* offset);
  void GetVoltageLimits(VMonSource source, float* lower, float* upper);
  int MeasureVoltage(VMonSource source, float* value);
  int Reset(bool);

  int RunVoltageDiagnosticSingle(VMonSource source, const char* label);
  int RunTemperatureDiagnosticSingle(VMonSource source, const char* label);
  // The set chosen by the device's calibration data.
  int RunVoltageDiagnostic();
  int RunVoltageDiagnostic(const BoardFacts& board);

private:
  int ReadOnChip(unsigned int offset, float* raw);
};
