// The module drivers of the Gen7 firmware as frames: each binds to its
// module's base address with the version range of its table row and keeps
// the register layout index (1 until a successful Init, so every register of
// an unbound driver resolves to the absent address). The drivers' own
// operations join them as the device's operations are built.
#pragma once

#include "GenericModules/GenMod_AXIKRVModule.h"

class GenMod_SPI;
class HWIF;
class ZYNGen7;

namespace gen7 {
struct FrameInfo {
  const char* name;
  unsigned int min_major, min_minor, max_major, max_minor;
};
#define GEN7_FRAME(cls, kind, ctor, name, a, b, c, d) constexpr FrameInfo kFrame_##cls{name, a, b, c, d};
#include "Gen7Modules/Gen7_ModuleFrames.def"
} // namespace gen7

class ZYNGen7_KrvFrame : public GenMod_AXIKRVModule {
public:
  ZYNGen7_KrvFrame(GenMod_Register* reg, ZYNTraceLogger* logger, const gen7::FrameInfo& info)
      : GenMod_AXIKRVModule(reg, logger, 0), m_info(info) {}
  void GetModuleName(char* name) override;
  // The table row's version check; a refused version logs, records
  // 0x3600 and leaves the layout at 1.
  int Init(unsigned int base_address) override;
  int RegisterLayout() const { return m_rf_layout; }

protected:
  const gen7::FrameInfo& m_info;
  int m_rf_layout = 1;
};

#define GEN7_CTOR_DEV_REG_LOG(cls)                                             \
  cls(ZYNGen7* device, GenMod_Register* reg, ZYNTraceLogger* logger)           \
      : ZYNGen7_KrvFrame(reg, logger, gen7::kFrame_##cls), m_device(device) {} \
                                                                               \
protected:                                                                     \
  ZYNGen7* m_device;
#define GEN7_CTOR_REG_LOG(cls) \
  cls(GenMod_Register* reg, ZYNTraceLogger* logger) : ZYNGen7_KrvFrame(reg, logger, gen7::kFrame_##cls) {}
#define GEN7_CTOR_SPI_REG_LOG(cls)                                       \
  cls(GenMod_SPI* spi, GenMod_Register* reg, ZYNTraceLogger* logger)     \
      : ZYNGen7_KrvFrame(reg, logger, gen7::kFrame_##cls), m_spi(spi) {} \
                                                                         \
protected:                                                               \
  GenMod_SPI* m_spi;
#define GEN7_CTOR_HWIF_REG_LOG(cls)                                                  \
  cls(HWIF* transport, GenMod_Register* reg, ZYNTraceLogger* logger)                 \
      : ZYNGen7_KrvFrame(reg, logger, gen7::kFrame_##cls), m_transport(transport) {} \
                                                                                     \
protected:                                                                           \
  HWIF* m_transport;

#define GEN7_FRAME_PLAIN(cls, ctor)     \
  class cls : public ZYNGen7_KrvFrame { \
  public:                               \
    GEN7_CTOR_##ctor(cls)               \
  };
#define GEN7_FRAME_OWN(cls, ctor)
#define GEN7_FRAME(cls, kind, ctor, name, a, b, c, d) GEN7_FRAME_##kind(cls, ctor)
#include "Gen7Modules/Gen7_ModuleFrames.def"
#undef GEN7_FRAME_PLAIN
#undef GEN7_FRAME_OWN

#include "Gen7Modules/ZYNGen7_ZYNATTIO.h"
