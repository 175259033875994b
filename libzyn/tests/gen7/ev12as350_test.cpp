// The EV12AS350 ADC driver against a paged SPI chip model and a line-phase
// model of the module's 56 delay lines on the simulated Gen7 board.
#include "Ev12as350Model.h"
#include "Gen7DeviceTest.h"
#include "SimClock.h"

#include <memory>

using namespace zyntest;

namespace {

constexpr uint32_t kAdcModule = 0x010A0000;
constexpr uint32_t kChip = 2;

// Each test starts from an opened device with an SPI chip model and a delay-line model behind its
// ADC module. The module joins the profile before Place, and both models are attached before the
// search for devices, so that the driver already finds them there.
class Ev12as350 : public Gen7ControlUnitTest {
protected:
  void SetUp() override {
    Gen7ControlUnitTest::SetUp();
    Gen7BoardProfile p = profiles::Gen7Pcie();
    p.board.modules.push_back({kAdcModule, 50, 0});
    Place(p);
    m_board->AttachSpiChip(kChip, m_chip);
    m_lines.reset(new Ev12LineModel(*m_board, kAdcModule));
    ASSERT_EQ(ZYNControlUnit_FindDevices(m_cu), 1) << ErrorLines();
    // 50 is the number given to the module in the profile above. The cast yields null for a
    // missing driver or one of another type, and the assertion then ends the set-up before the
    // pointer is used.
    m_adc = dynamic_cast<ZYNGen7_EV12AS350*>(Device().KrvDriver(50));
    ASSERT_NE(m_adc, nullptr);
    m_adc->SetSPIAddress(kChip);
  }
  FakeEv12as350 m_chip;
  std::unique_ptr<Ev12LineModel> m_lines;
  ZYNGen7_EV12AS350* m_adc = nullptr;
};

TEST_F(Ev12as350, FramesDelaysAndTheGlitchCommand) {
  ASSERT_EQ(m_adc->WriteSPI(93, 13), 1);
  // A write sets bit 7 of the register number, 0x80 | 93 = 0xDD, and sends the value high byte
  // first. The read below leaves that bit clear and sends two zero bytes.
  EXPECT_EQ(m_chip.frames.back(), (std::array<uint8_t, 3>{0xDD, 0x00, 0x0D}));
  m_chip.regs[{m_chip.page, 90}] = 0x1234;
  unsigned v = 0;
  ASSERT_EQ(m_adc->ReadSPI(90, &v), 1);
  EXPECT_EQ(m_chip.frames.back(), (std::array<uint8_t, 3>{90, 0, 0}));
  EXPECT_EQ(v, 0x1234u);

  ASSERT_EQ(m_adc->SetDelays(13, 1u << 5, 0), 1);
  for (unsigned line = 0; line < 56; ++line)
    EXPECT_EQ(m_lines->taps[line], line == 5 ? 13u : 0u) << line;
  EXPECT_EQ(m_board->board().Peek(kAdcModule + 0x14), 0u);

  // The result alone does not show that the chip was addressed: command 100 also returns 1 but
  // adds no frame.
  const size_t frames = m_chip.frames.size();
  EXPECT_EQ(m_adc->AdGlitchCommand(100, 1, 0), 1);
  EXPECT_EQ(m_chip.frames.size(), frames);
  EXPECT_EQ(m_adc->AdGlitchCommand(112, 1, 0), 1);
  EXPECT_TRUE(m_chip.Wrote(4, 94, 1));
}

TEST_F(Ev12as350, SnapshotDecodesEveryLine) {
  for (unsigned line = 0; line < 56; ++line)
    m_lines->offset[line] = (line % 4) * 10;
  char lines[56] = {};
  ASSERT_EQ(m_adc->GetSnapshot(lines), 1);
  for (unsigned line = 0; line < 56; ++line)
    EXPECT_EQ(int(lines[line]), 1 << (line % 4)) << line;
}

TEST_F(Ev12as350, StartupByChipAndStatus) {
  struct Case {
    unsigned id, status;
    int result;
    std::vector<const char*> lines;
  };
  // The passing status is 0xFB. Clearing bit 1 gives 0xF9 and the sync line, clearing bit 0 gives
  // 0xFA and the OTP master line; 0x79 lacks bits 7 and 1, and the CRC line is expected.
  const Case cases[] = {
      {0x624, 0xFB, 1, {"EV12AS350 found standard chip id.\n"}},
      {0x618, 0xFB, 1, {"EV12AS350 found chip id for EVP12AS350TP-V2.\n"}},
      {0x624, 0xF9, 0, {"EV12AS350, sync fail.\n"}},
      {0x624, 0x79, 0, {"EV12AS350, CRC check fail.\n"}},
      {0x624, 0xFA, 0, {"EV12AS350, OTP master fail.\n"}},
      {0x0630, 0xFB, 0, {"EV12AS350, unknown chip id = 0x0630.\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    SCOPED_TRACE(c.status);
    m_chip.regs[{7, 2}] = c.id;
    m_chip.regs[{7, 5}] = c.status;
    m_chip.writes.clear();
    // The log keeps the lines of earlier cases, so the difference is compared: one more for each
    // start-up, failed ones included.
    const size_t done_lines = Count("EV12AS350 module performed ADC startup.\n");
    EXPECT_EQ(m_adc->StartupADC(), c.result);
    EXPECT_EQ(m_adc->ChipId(), c.id);
    for (const char* line : c.lines)
      EXPECT_TRUE(Logged(line)) << line;
    EXPECT_EQ(Count("EV12AS350 module performed ADC startup.\n") - done_lines, 1u);
    EXPECT_EQ(m_chip.Wrote(4, 60, 1), c.id == 0x618 && c.result == 1);
    if (c.result) {
      EXPECT_TRUE(m_chip.Wrote(4, 93, 13));
      EXPECT_TRUE(m_chip.Wrote(7, 22, 4));
      EXPECT_EQ(m_board->board().Peek(kAdcModule + 0x1C), 0xF0000000u);
    }
  }
  // A channel whose OTP is not done: that one and every later one.
  m_chip.regs[{7, 2}] = 0x624;
  m_chip.regs[{7, 5}] = 0xFB;
  // Only page 2 is cleared here, yet channel 3 is reported too, while channel 1 before it stays
  // silent.
  m_chip.regs[{2, 90}] = 0;
  EXPECT_EQ(m_adc->StartupADC(), 0);
  EXPECT_FALSE(Logged("EV12AS350, OTP channel 1 fail.\n"));
  EXPECT_TRUE(Logged("EV12AS350, OTP channel 2 fail.\n"));
  EXPECT_TRUE(Logged("EV12AS350, OTP channel 3 fail.\n"));
}

TEST_F(Ev12as350, CalibrationFindsTheBestPhaseAndCentres) {
  // Line 5 is three taps ahead: its phase 0 run is narrow, so phase 1
  // (the lowest of the widest) wins; centres 14 and, for line 5, 11.
  m_lines->offset[5] = 3;
  const uint64_t accesses = m_board->board().HostAccesses();
  ASSERT_EQ(m_adc->CalibrateDelays(), 1) << ErrorLines();
  for (unsigned line = 0; line < 56; ++line)
    EXPECT_EQ(m_lines->taps[line], line == 5 ? 11u : 14u) << line;
  EXPECT_EQ(m_lines->snapshots, 33u);
  EXPECT_TRUE(m_chip.Wrote(4, 93, 0));
  EXPECT_EQ(m_board->board().Peek(kAdcModule + 0x10) & 1, 0u);
  EXPECT_GT(m_board->board().HostAccesses(), accesses);
}

TEST_F(Ev12as350, CalibrationFaults) {
  m_lines->invalid_lines = true;
  EXPECT_EQ(m_adc->CalibrateDelays(), 0);
  EXPECT_TRUE(Logged("best_shift fail\n"));
  // Switched off again so that the drift alone makes the second calibration fail.
  m_lines->invalid_lines = false;
  m_lines->drift = true;
  m_lines->snapshots = 0;
  EXPECT_EQ(m_adc->CalibrateDelays(), 0);
  EXPECT_TRUE(Logged("check_shift fail\n"));
}

} // namespace
