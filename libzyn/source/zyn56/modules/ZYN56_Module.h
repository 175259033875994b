// The frame the module drivers of the ZYN5 and ZYN6 families share: the
// mapped frame of the Gen7 drivers (per register a layout-0 and a layout-1
// offset, all layout-1 entries absent) with the family's version rows and
// the strobe every family writes.
#pragma once

#include "GenericModules/GenMod_MappedFrame.h"
#include "ZYNTraceLogger.h"

namespace zyn56 {
// Name and accepted versions of each driver: minimum, then the built-for
// version whose major is the highest accepted.
constexpr genmod::FrameInfo kZYN5DataTrig{"DataTrig", 0, 1, 5, 5};
constexpr genmod::FrameInfo kZYN6DataTrig{"DataTrig", 0, 1, 3, 11};
constexpr genmod::FrameInfo kZYN5PreTrig{"PreTrig", 0, 0, 1, 1};
constexpr genmod::FrameInfo kZYN5BarrelShifter{"BarrelShifter", 0, 0, 0, 3};
constexpr genmod::FrameInfo kZYN6BarrelShifter{"BarrelShifter", 0, 0, 1, 0};
constexpr genmod::FrameInfo kZYN5LevelTrig{"LevelTrig", 2, 0, 2, 1};
constexpr genmod::FrameInfo kZYN6LevelTrig{"LevelTrig", 1, 0, 1, 2};
constexpr genmod::FrameInfo kZYN5SampleSkip{"SampleSkip", 0, 0, 0, 0};
constexpr genmod::FrameInfo kZYN5TestPattern{"TestPattern", 0, 0, 0, 1};
constexpr genmod::FrameInfo kZYN5GainAndOffset{"GainAndOffset", 0, 0, 0, 1};
constexpr genmod::FrameInfo kZYN5LongPattern{"LongPattern", 0, 0, 1, 4};
constexpr genmod::FrameInfo kZYN5FWTXB{"FWTXB", 0, 0, 2, 0};
constexpr genmod::FrameInfo kZYN5UserLogic1{"UserLogic1", 0, 0, 1, 2};
constexpr genmod::FrameInfo kZYN5UserLogic2{"UserLogic2", 0, 0, 0, 0};
constexpr genmod::FrameInfo kDBS{"DBS", 0, 0, 0, 0};
constexpr genmod::FrameInfo kZYN5BlockAvg{"BlockAvg", 0, 0, 1, 1};
constexpr genmod::FrameInfo kZYN5GeneralIO{"GeneralIO", 0, 0, 4, 0};
constexpr genmod::FrameInfo kZYN6GeneralIO{"GeneralIO", 0, 0, 0, 3};
constexpr genmod::FrameInfo kZYN5MVR{"MVR", 0, 0, 0, 3};
constexpr genmod::FrameInfo kPXIEIO{"PXIEIO", 0, 0, 1, 4};
constexpr genmod::FrameInfo kMTCAIO{"MTCAIO", 0, 0, 1, 2};
constexpr genmod::FrameInfo kZYN6ADCInterface{"ADCInterface", 0, 0, 1, 0};
constexpr genmod::FrameInfo kZYN5WhiteRabbit{"WhiteRabbit", 0, 0, 2, 0};
constexpr unsigned int kAbsent = zyn::kModuleAbsent;
} // namespace zyn56

class ZYN56_Module : public GenMod_MappedFrame {
protected:
  ZYN56_Module(GenMod_Register* reg, ZYNTraceLogger* logger, const genmod::FrameInfo& info, RegisterTable map,
               unsigned int map_size, unsigned int dump_registers = 0)
      : GenMod_MappedFrame(reg, logger, info, map, map_size) {
    m_nof_registers = dump_registers;
  }
  // Bit b written 0, 1, 0.
  int Strobe(unsigned int reg, unsigned int bit) {
    return WriteBit(reg, bit, false) && WriteBit(reg, bit, true) && WriteBit(reg, bit, false);
  }
};

#define ZYN56_ERROR(fn, ...) m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, fn, __LINE__, __VA_ARGS__)
#define ZYN56_WARN(fn, ...) m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_WARNING, fn, __LINE__, __VA_ARGS__)
#define ZYN56_INFO(fn, ...) m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_INFO, fn, __LINE__, __VA_ARGS__)
#define ZYN56_TRACE(fn, ...) m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_TRACE, fn, __LINE__, __VA_ARGS__)
