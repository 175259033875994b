// The interleaving-correction IP (a request/acknowledge mailbox to its own
// state machine, up to two instances) and the ADC evaluation board's glitch
// parameter block.
#pragma once

#include "GenericModules/GenMod_MappedFrame.h"

#include <array>
#include <cstdint>

class HWIF;

class GenMod_KQPstd3 : public GenMod_MappedFrame {
public:
  static constexpr unsigned int kMaxInstances = 2;

  GenMod_KQPstd3(HWIF* transport, GenMod_Register* reg, ZYNTraceLogger* logger);
  int Init(unsigned int base_address) override;
  int SendIPCommand(unsigned int ip, unsigned int command, unsigned int argument1, unsigned int argument2,
                    uint32_t* result);
  int ResetInstanceRaw(unsigned int flags);
  int ResetInstance(unsigned int flags);
  int SetBypass(unsigned int instance, unsigned int bypass);
  int GetBypass(unsigned int instance, uint32_t* bypass);
  int SetNofInstances(unsigned int n);
  int GetNofInstances(uint32_t* n);
  int EnableAutoTemperatureUpdate(bool enable);
  int Reset();

private:
  void UnknownInstance(const char* function, int line, unsigned int instance);

  HWIF* m_transport;
  unsigned int m_nof_instances = 0;
  std::array<unsigned int, kMaxInstances> m_bypass{};
};

class GenMod_ADGLITCHstd1 : public GenMod_MappedFrame {
public:
  GenMod_ADGLITCHstd1(GenMod_Register* reg, ZYNTraceLogger* logger);
  int AdGlitchCommand(unsigned int command, unsigned int sub, unsigned int value);
  int Reset();
};
