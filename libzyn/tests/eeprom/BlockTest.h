// Fixture of the block tests: a logger writing to the test's folder and an
// EEPROM made from an image of the builder.
#pragma once

#include "EepromImage.h"
#include "FakeEeproms.h"
#include "TempDirFixture.h"
#include "ZYNTraceLogger.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace zyntest {

class BlockTest : public TempDirTest {
protected:
  void SetUp() override {
    TempDirTest::SetUp();
    ASSERT_EQ(m_logger.OpenLog(PathOf("trace.log").c_str(), 3, 0, false), 1);
  }
  // An EEPROM holding the image's blocks and LAST.
  HWMod_EEPROM* Eeprom(EepromImage image) {
    m_image = std::make_unique<CachedImage>(m_logger, image.Last().Build());
    EXPECT_TRUE(m_image->Cached());
    return m_image->get();
  }
  HWMod_EEPROM* Eeprom(const std::string& tag, unsigned revision, const BlockData& data) {
    return Eeprom(EepromImage().Add(tag, revision, data));
  }
  // A directory without the block.
  HWMod_EEPROM* Empty() { return Eeprom(EepromImage()); }
  std::string Log() const { return ReadFile(PathOf("trace.log")); }
  bool Logged(const std::string& text) const { return Log().find(text) != std::string::npos; }
  // Lines logged from now on only.
  void ForgetLog() { m_logged = Log().size(); }
  std::string NewLog() const { return Log().substr(m_logged); }

  ZYNTraceLogger m_logger{0, 0, 0, "test", "none"};
  std::unique_ptr<CachedImage> m_image;
  size_t m_logged = 0;
};

} // namespace zyntest
