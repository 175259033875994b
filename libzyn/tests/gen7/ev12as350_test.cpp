// The EV12AS350 ADC driver against a paged SPI chip model and a line-phase
// model of the module's 56 delay lines on the simulated Gen7 board.
#include "FakeClock.h"
#include "Gen7DeviceTest.h"

#include <map>

using namespace zyntest;

namespace {

constexpr uint32_t kAdcModule = 0x010A0000;
constexpr uint32_t kChip = 2;

// Registers per page behind [write flag | register, value] frames;
// register 1 selects the page.
class FakeEv12 : public GenMod_SPI {
public:
  FakeEv12() {
    regs[{7, 2}] = 0x624;
    regs[{7, 5}] = 0xFB;
    for (unsigned p = 0; p < 4; ++p)
      regs[{p, 90}] = 1;
  }
  int Send(unsigned int, char const* tx, unsigned int length, unsigned int, unsigned int, unsigned int,
           char* rx) override {
    if (length != 3)
      return 0;
    frames.push_back({uint8_t(tx[0]), uint8_t(tx[1]), uint8_t(tx[2])});
    const unsigned reg = uint8_t(tx[0]) & 0x7F;
    if (uint8_t(tx[0]) & 0x80) {
      const unsigned v = unsigned(uint8_t(tx[1])) << 8 | uint8_t(tx[2]);
      if (reg == 1)
        page = v;
      else
        writes.push_back({page, reg, v});
      regs[{page, reg}] = v;
    } else if (rx) {
      const unsigned v = regs[{page, reg}];
      rx[1] = char(v >> 8);
      rx[2] = char(v & 0xFF);
    }
    return 1;
  }
  struct Write {
    unsigned page, reg, value;
    bool operator==(const Write& o) const { return page == o.page && reg == o.reg && value == o.value; }
  };
  bool Wrote(unsigned p, unsigned r, unsigned v) const {
    return std::find(writes.begin(), writes.end(), Write{p, r, v}) != writes.end();
  }
  std::vector<std::array<uint8_t, 3>> frames;
  std::vector<Write> writes;
  std::map<std::pair<unsigned, unsigned>, unsigned> regs;
  unsigned page = 0;
};

class Ev12as350 : public Gen7ControlUnitTest {
protected:
  void SetUp() override {
    Gen7ControlUnitTest::SetUp();
    Gen7BoardProfile p = profiles::Gen7Pcie();
    p.board.modules.push_back({kAdcModule, 50, 0});
    Place(p);
    m_board->AttachSpiChip(kChip, m_chip);
    InstallLineModel();
    ASSERT_EQ(ZYNControlUnit_FindDevices(m_cu), 1) << ErrorLines();
    m_adc = dynamic_cast<ZYNGen7_EV12AS350*>(Device().KrvDriver(50));
    ASSERT_NE(m_adc, nullptr);
    m_adc->SetSPIAddress(kChip);
  }
  // Each line shows the phase of its pulse at its loaded tap: phase runs of
  // ten taps, shifted per line.
  char LineValue(unsigned line, unsigned tap) const {
    if (invalid_lines)
      return 0x3;
    unsigned phase = ((tap + offset[line]) / 10) % 4;
    if (drift && snapshots > 32)
      phase = (phase + 1) % 4;
    return char(1u << phase);
  }
  void InstallLineModel() {
    SimBoard& b = m_board->board();
    auto load = [this](uint32_t mask, unsigned first_low, unsigned first_high) {
      const unsigned tap = (m_board->board().Peek(kAdcModule + 0x10) >> 16) & 0x1F;
      for (unsigned i = 0; i < 14; ++i) {
        if (mask & (1u << i))
          taps[first_low + i] = tap;
        if (mask & (1u << (16 + i)))
          taps[first_high + i] = tap;
      }
    };
    b.OnWrite(kAdcModule + 0x14, [load](uint32_t, uint32_t, uint32_t& v) { load(v, 0, 14); });
    b.OnWrite(kAdcModule + 0x18, [load](uint32_t, uint32_t, uint32_t& v) { load(v, 28, 42); });
    b.OnWrite(kAdcModule + 0x10, [this](uint32_t, uint32_t old_value, uint32_t& v) {
      if (!(v & 4) || (old_value & 4))
        return;
      ++snapshots;
      uint32_t w[8] = {};
      for (unsigned line = 0; line < 56; ++line) {
        const unsigned group = line / 14, pos = line % 14;
        const unsigned value = unsigned(LineValue(line, taps[line]));
        for (unsigned i = 0; i < 4; ++i) {
          unsigned bit = (value >> i) & 1;
          unsigned at = pos <= 10 ? 4 + pos : pos == 11 ? 15 : pos == 12 ? 1 : 0;
          if (pos == 11 || pos == 12)
            bit ^= 1;
          w[(group & 1) + 2 * i] |= bit << (at + (group >= 2 ? 16 : 0));
        }
      }
      for (unsigned i = 0; i < 8; ++i)
        m_board->board().Poke(kAdcModule + 0x30 + 4 * i, w[i]);
    });
  }

  FakeEv12 m_chip;
  ZYNGen7_EV12AS350* m_adc = nullptr;
  std::array<unsigned, 56> taps{};
  std::array<unsigned, 56> offset{};
  unsigned snapshots = 0;
  bool invalid_lines = false, drift = false;
};

TEST_F(Ev12as350, FramesDelaysAndTheGlitchCommand) {
  ASSERT_EQ(m_adc->WriteSPI(93, 13), 1);
  EXPECT_EQ(m_chip.frames.back(), (std::array<uint8_t, 3>{0xDD, 0x00, 0x0D}));
  m_chip.regs[{m_chip.page, 90}] = 0x1234;
  unsigned v = 0;
  ASSERT_EQ(m_adc->ReadSPI(90, &v), 1);
  EXPECT_EQ(m_chip.frames.back(), (std::array<uint8_t, 3>{90, 0, 0}));
  EXPECT_EQ(v, 0x1234u);

  ASSERT_EQ(m_adc->SetDelays(13, 1u << 5, 0), 1);
  for (unsigned line = 0; line < 56; ++line)
    EXPECT_EQ(taps[line], line == 5 ? 13u : 0u) << line;
  EXPECT_EQ(m_board->board().Peek(kAdcModule + 0x14), 0u);

  const size_t frames = m_chip.frames.size();
  EXPECT_EQ(m_adc->AdGlitchCommand(100, 1, 0), 1);
  EXPECT_EQ(m_chip.frames.size(), frames);
  EXPECT_EQ(m_adc->AdGlitchCommand(112, 1, 0), 1);
  EXPECT_TRUE(m_chip.Wrote(4, 94, 1));
}

TEST_F(Ev12as350, SnapshotDecodesEveryLine) {
  for (unsigned line = 0; line < 56; ++line)
    offset[line] = (line % 4) * 10;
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
  m_chip.regs[{2, 90}] = 0;
  EXPECT_EQ(m_adc->StartupADC(), 0);
  EXPECT_FALSE(Logged("EV12AS350, OTP channel 1 fail.\n"));
  EXPECT_TRUE(Logged("EV12AS350, OTP channel 2 fail.\n"));
  EXPECT_TRUE(Logged("EV12AS350, OTP channel 3 fail.\n"));
}

TEST_F(Ev12as350, CalibrationFindsTheBestPhaseAndCentres) {
  // Line 5 is three taps ahead: its phase 0 run is narrow, so phase 1
  // (the lowest of the widest) wins; centres 14 and, for line 5, 11.
  offset[5] = 3;
  const uint64_t accesses = m_board->board().HostAccesses();
  ASSERT_EQ(m_adc->CalibrateDelays(), 1) << ErrorLines();
  for (unsigned line = 0; line < 56; ++line)
    EXPECT_EQ(taps[line], line == 5 ? 11u : 14u) << line;
  EXPECT_EQ(snapshots, 33u);
  EXPECT_TRUE(m_chip.Wrote(4, 93, 0));
  EXPECT_EQ(m_board->board().Peek(kAdcModule + 0x10) & 1, 0u);
  EXPECT_GT(m_board->board().HostAccesses(), accesses);
}

TEST_F(Ev12as350, CalibrationFaults) {
  invalid_lines = true;
  EXPECT_EQ(m_adc->CalibrateDelays(), 0);
  EXPECT_TRUE(Logged("best_shift fail\n"));
  invalid_lines = false;
  drift = true;
  snapshots = 0;
  EXPECT_EQ(m_adc->CalibrateDelays(), 0);
  EXPECT_TRUE(Logged("check_shift fail\n"));
}

} // namespace
