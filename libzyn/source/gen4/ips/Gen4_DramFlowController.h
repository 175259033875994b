// The DRAM FIFO between the acquisition and the P2P packer.
#pragma once

#include "gen4/ips/Gen4_IpPaged.h"

#include <cstdint>

// Gives access to the DRAM FIFO's settings, fill levels, stall counters and resets. Enumerate
// comes first, since the register helpers refuse to work with -8 until the IP is enumerated.
// Results come back through reference arguments and are meaningful only when the method returns 0.
// Instance numbers start at 0, and ValidateInstance turns them into register pages. The private
// helpers carry the shared work: reading page 0, changing one control bit and summing over the
// instances.
class Gen4_DramFlowController : public Gen4_IpPaged {
public:
  Gen4_DramFlowController(HWIF& hwif, ZYNTraceLogger& logger) : Gen4_IpPaged(hwif, logger) {}

  int Enumerate(unsigned base_address) override;
  const std::string& GetModuleName() const override;

  int GetNofDramInstances(int& count);
  int ValidateInstance(int instance, int* page = nullptr);
  int GetDramDepth(uint32_t& words);
  int GetDramWordSize(uint32_t& bytes);
  int GetDramSize(uint64_t& bytes);
  int GetDramFifoFill(uint64_t& bytes);
  int GetDramFifoFillMax(uint64_t& bytes);
  int GetArbiterStatus(int instance, uint32_t& status);
  int GetFifoStatus(int instance, uint32_t& status);
  int HasTestPattern(bool& present);
  int GetTestPatternStatus(uint64_t& status);
  int GetInputStallCounter(uint32_t& counter, uint32_t& timer);
  int GetOutputStallCounter(uint32_t& counter, uint32_t& timer);
  int ResetDramFillCounterMax();
  int ResetStallCounters();
  int ResetDramFifo();
  int BypassDram(bool enable);
  int SetDramFifoRange(uint32_t first, uint32_t last);
  int EnableTestPattern(bool enable);
  int EnableForceReady(bool enable);
  int RestartInputStallCounter();
  int RestartOutputStallCounter();
  int EnableMinReadBlock(bool enable);
  int EnableReadRowStop(bool enable);
  int LogDramFifoFill();
  int LogStallCounters();

private:
  int SetControlBit(unsigned bit, bool value);
  int PulseControlBit(unsigned bit);
  int Read0(unsigned offset, uint32_t& value);
  int SumInstances(unsigned offset, uint64_t& bytes);
};
