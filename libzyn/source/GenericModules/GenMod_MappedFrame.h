// The frame of the module drivers of the packet-stream families (Gen7, ZYN5,
// ZYN6): each binds to its module's base address with the version range of
// its frame row and keeps the register layout index (1 until a successful
// Init, so every register of an unbound driver resolves to the absent
// address). The mapped frame adds a register table: per register a byte
// offset for layout 0 and layout 1 (all absent), and the write forms the
// drivers share (keep-mask writes, single bits, fields, pulses).
#pragma once

#include "GenericModules/GenMod_AXIKRVModule.h"

namespace genmod {
struct FrameInfo {
  const char* name;
  unsigned int min_major, min_minor, max_major, max_minor;
};
} // namespace genmod

namespace gen7 {
#define GEN7_FRAME(cls, kind, ctor, name, a, b, c, d) constexpr genmod::FrameInfo kFrame_##cls{name, a, b, c, d};
#include "GenericModules/GenMod_ModuleFrames.def"
} // namespace gen7

class GenMod_KrvFrame : public GenMod_AXIKRVModule {
public:
  GenMod_KrvFrame(GenMod_Register* reg, ZYNTraceLogger* logger, const genmod::FrameInfo& info)
      : GenMod_AXIKRVModule(reg, logger, 0), m_info(info) {}
  void GetModuleName(char* name) override;
  // The table row's version check; a refused version logs, records
  // 0x3600 and leaves the layout at 1.
  int Init(unsigned int base_address) override;
  int RegisterLayout() const { return m_rf_layout; }

protected:
  const genmod::FrameInfo& m_info;
  int m_rf_layout = 1;
};

class GenMod_MappedFrame : public GenMod_KrvFrame {
public:
  using RegisterTable = const unsigned int (*)[2];

protected:
  GenMod_MappedFrame(GenMod_Register* reg, ZYNTraceLogger* logger, const genmod::FrameInfo& info, RegisterTable map,
                     unsigned int nof_registers)
      : GenMod_KrvFrame(reg, logger, info), m_map(map), m_map_size(nof_registers) {}

  // Absent while the base or the register is absent.
  unsigned int Address(unsigned int reg) const;
  // Records 0x1000 for the operation when the module is absent.
  bool Unbound(const char* function, int line);
  void Error(const char* function, int line, const char* text);
  int Write(unsigned int reg, unsigned int keep, unsigned int data) { return m_reg->Write(Address(reg), keep, data); }
  int Read(unsigned int reg, unsigned int* value) { return m_reg->Read(Address(reg), value); }
  int WriteBit(unsigned int reg, unsigned int bit, bool on) { return Write(reg, ~(1u << bit), unsigned(on) << bit); }
  int WriteField(unsigned int reg, unsigned int first, unsigned int last, unsigned int v);
  int Pulse(unsigned int reg, unsigned int bit) { return WriteBit(reg, bit, true) && WriteBit(reg, bit, false); }

private:
  RegisterTable m_map;
  unsigned int m_map_size;
};

#define GENMOD_BOUND_OR_FAIL(fn) \
  do {                           \
    if (Unbound(fn, __LINE__))   \
      return 0;                  \
  } while (0)
