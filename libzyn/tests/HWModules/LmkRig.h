// An LMK0482x driver on its chip model, with a trace file and a fake clock.
#pragma once

#include "ChipModels.h"
#include "HWModules/HWMod_LMK0482x_generic.h"
#include "SimClock.h"
#include "TempDirFixture.h"
#include "ZYNTraceLogger.h"

#include <gtest/gtest.h>

#include <string>

namespace zyntest {

class BoardLmk : public HWMod_LMK0482x_generic {
public:
  using HWMod_LMK0482x_generic::HWMod_LMK0482x_generic;
  ~BoardLmk() override {}
};

class LmkTest : public TempDirTest {
protected:
  void SetUp() override {
    TempDirTest::SetUp();
    ASSERT_EQ(m_logger.OpenLog(PathOf("trace.log").c_str(), 0x10003, 0, false), 1);
  }
  // A driver for the chip revision, identified.
  void Make(int revision) {
    m_chip = std::make_unique<FakeLmkChip>(revision);
    m_lmk = std::make_unique<BoardLmk>(m_chip.get(), &m_logger);
    m_lmk->Init(3, false);
    ASSERT_EQ(m_lmk->ReadPllType(), 1);
    m_chip->accesses.clear();
    m_chip->frames.clear();
  }
  bool Logged(const std::string& text) { return ReadFile(PathOf("trace.log")).find(text) != std::string::npos; }
  std::string Trace() { return ReadFile(PathOf("trace.log")); }

  ScopedSimClock m_clock;
  ZYNTraceLogger m_logger{0, 0, 0, "test", "none"};
  std::unique_ptr<FakeLmkChip> m_chip;
  std::unique_ptr<BoardLmk> m_lmk;
};

} // namespace zyntest
