// The module drivers of the Gen7 firmware as frames: the constructor forms
// of the frame table's rows, and the drivers that are the frame alone.
#pragma once

#include "GenericModules/GenMod_MappedFrame.h"

// Forward declarations are enough here because the constructor macros only store pointers to these
// classes.
class GenMod_SPI;
class HWIF;
class ZYNGen7;

// Pasting the class name picks the frame row, so a class needs a kFrame_ constant of the same
// name. The expansion ends in a protected section, so a class that goes on with public members
// must write public again after it.
#define GEN7_CTOR_DEV_REG_LOG(cls)                                            \
  cls(ZYNGen7* device, GenMod_Register* reg, ZYNTraceLogger* logger)          \
      : GenMod_KrvFrame(reg, logger, gen7::kFrame_##cls), m_device(device) {} \
                                                                              \
protected:                                                                    \
  ZYNGen7* m_device;
// Adds no member and leaves the access level as it was.
#define GEN7_CTOR_REG_LOG(cls) \
  cls(GenMod_Register* reg, ZYNTraceLogger* logger) : GenMod_KrvFrame(reg, logger, gen7::kFrame_##cls) {}
#define GEN7_CTOR_SPI_REG_LOG(cls)                                      \
  cls(GenMod_SPI* spi, GenMod_Register* reg, ZYNTraceLogger* logger)    \
      : GenMod_KrvFrame(reg, logger, gen7::kFrame_##cls), m_spi(spi) {} \
                                                                        \
protected:                                                              \
  GenMod_SPI* m_spi;
#define GEN7_CTOR_HWIF_REG_LOG(cls)                                                 \
  cls(HWIF* transport, GenMod_Register* reg, ZYNTraceLogger* logger)                \
      : GenMod_KrvFrame(reg, logger, gen7::kFrame_##cls), m_transport(transport) {} \
                                                                                    \
protected:                                                                          \
  HWIF* m_transport;

#define GEN7_FRAME_PLAIN(cls, ctor)    \
  class cls : public GenMod_KrvFrame { \
  public:                              \
    GEN7_CTOR_##ctor(cls)              \
  };
// A driver with its own header expands to nothing here, since a second definition of the class
// would not compile.
#define GEN7_FRAME_OWN(cls, ctor)
// The row's kind picks one of the two macros above and its constructor form is passed on; the
// remaining columns are dropped here.
#define GEN7_FRAME(cls, kind, ctor, name, a, b, c, d) GEN7_FRAME_##kind(cls, ctor)
#include "GenericModules/GenMod_ModuleFrames.def"
#undef GEN7_FRAME_PLAIN
#undef GEN7_FRAME_OWN

#include "Gen7Modules/ZYNGen7_ZYNATTIO.h"
