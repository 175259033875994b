// A ZYN5 with the pulse-detection firmware, and one with the White Rabbit
// node, through the exported functions on the simulated board: the
// operations' checks and messages, the registers of user-logic area 2, the
// padding and the frame generator, and the node's command line.
#include "Zyn5Test.h"

#include <cstring>
#include <string>

using namespace zyntest;

namespace {

// Holds a length in blocks of 8 parallel samples, not in samples: 64 samples read back as 8 and
// 128 as 16.
constexpr uint32_t kPadLength = zyn5board::kPadding + 0x18;
constexpr uint32_t kFgChannelControl = zyn5board::kFrameGen + 0x18;
constexpr uint32_t kFgMode = zyn5board::kFrameGen + 0x1C;
constexpr uint32_t kArmBit = 1u << zyn5board::kFrameGenArmOffset;

// Registers are counted in 32-bit words, and the factor 4 turns the word index into a byte
// address. Each channel starts 1 << 17 words after the one before. The offset must be added, not
// ORed, because offsets such as 0x20005 have bit 17 set themselves: channel 1 gives 0x20000 +
// 0x20005 = 0x40005, while an OR would leave 0x20005.
uint32_t UserRegister(unsigned channel, unsigned offset) { return zyn5board::kUserLogic2 + 4 * ((channel << 17) + offset); }

// Each test opens the device itself through FindFwqn, since the firmware and the frame generator
// version differ between tests. A test must call it before any operation on m_cu.
class Zyn5PulseDetection : public Zyn5Test<> {
protected:
  // One input channel, a metadata channel (2) and a low-rate channel (3).
  void FindFwqn(bool fwqn = true, uint32_t frame_gen_version = 2) {
    Zyn5Variant v;
    v.fwqn = fwqn;
    v.frame_gen_version = frame_gen_version;
    v.channels = 1;
    v.full_rate = 2;
    v.low_rate = 1;
    ASSERT_EQ(Find(v), 1) << ErrorLines();
  }
  // Writes of an address since the log was cleared.
  std::vector<uint32_t> WritesTo(uint32_t address) {
    // Keeps repeats and their order, so a bit that is set and cleared again shows as two values
    // where Peek would show just the last one.
    std::vector<uint32_t> values;
    for (const auto& w : m_board->board().WriteLog())
      if (w.first == address)
        values.push_back(w.second);
    return values;
  }
  // Fixes the arguments that the tests don't vary. The result is 1 when the setup is accepted and
  // 0 when it is refused.
  int Characterize(unsigned channel, unsigned mode, unsigned frame_length = 64, unsigned keep = 1) {
    return ZYN_PDSetupCharacterization(m_cu, 1, channel, mode, 16, 32, 0, 64, frame_length, keep, 1, 1);
  }
};

TEST_F(Zyn5PulseDetection, LevelTriggerPolarities) {
  FindFwqn();
  const struct {
    // Equal polarities give 0 and opposite ones 1. Two of the four rows are equal pairs, hence the
    // count of exactly 2 messages below: the accepted pairs must not log it.
    unsigned trigger, reset;
    int result;
  } cases[] = {{1, 1, 0}, {0, 0, 0}, {1, 0, 1}, {0, 1, 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(ZYN_PDSetupLevelTrig(m_cu, 1, 1, 100, 10, 10, 10, c.trigger, c.reset), c.result)
        << c.trigger << c.reset << ErrorLines();
  }
  EXPECT_EQ(Count("The trigger and reset polarities cannot be the same, i.e. rising/rising or falling/falling. The "
                  "values should be each other's inverse, i.e. rising/falling or falling/rising.\n"),
            2u);
  EXPECT_EQ(ZYN_PDEnableLevelTrig(m_cu, 1, 1), 1) << ErrorLines();
}

TEST_F(Zyn5PulseDetection, CharacterizationChecks) {
  FindFwqn();
  const struct {
    const char* what;
    unsigned channel, mode;
    const char* message;
  } cases[] = {
      {"channel 0", 0, 0, "Unsupported channel 0\n"},
      {"beyond the channels", 4, 0, "Unsupported channel 4\n"},
      {"mode 1", 1, 1, "Unsupported collection mode 1\n"},
      {"mode 5", 1, 5, "Unsupported collection mode 5\n"},
      {"mode 4 on metadata", 2, 4, "Data collection mode 4 is not supported for the metadata channels\n"},
  };
  // Drops what opening the device wrote, so the empty log after the loop shows that a refused
  // setup is turned down before it writes a register.
  m_board->board().ClearWriteLog();
  for (const auto& c : cases) {
    EXPECT_EQ(Characterize(c.channel, c.mode), 0) << c.what;
    EXPECT_TRUE(Logged(c.message)) << c.what;
  }
  EXPECT_TRUE(m_board->board().WriteLog().empty());
}

TEST_F(Zyn5PulseDetection, ModeTwoNeedsTheNewerFrameGenerator) {
  // Mode 2 on channel 1 is accepted with version 2, the default of FindFwqn, so the version alone
  // causes this refusal.
  FindFwqn(true, 1);
  EXPECT_EQ(Characterize(1, 2), 0);
  EXPECT_TRUE(Logged("Collection mode 2 requires FrameGen v0.2 or later\n"));
}

TEST_F(Zyn5PulseDetection, CharacterizationWritesPaddingFrameGeneratorAndUserLogic) {
  FindFwqn();
  // Modes 3 and 4 pad to the frame length, 64 / 8 = 8 blocks. Bit 1 of the control register is the
  // inverse of keep: keep 1 leaves it 0, keep 0 sets it, which reads as 2 under the mask.
  const struct {
    unsigned mode, keep;
    uint32_t padded; // minimum frame length in units of 8 parallel samples
    uint32_t control_bit1;
  } cases[] = {{0, 1, 0, 0}, {2, 0, 0, 2}, {3, 1, 64 / 8, 0}, {4, 0, 64 / 8, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    // Cleared for each case because the padding check expects exactly one write, and those of
    // earlier cases would add to the list.
    m_board->board().ClearWriteLog();
    ASSERT_EQ(Characterize(1, c.mode, 64, c.keep), 1) << ErrorLines();
    EXPECT_EQ(WritesTo(kPadLength), std::vector<uint32_t>{c.padded}); // mode 0 and 2: 0 whatever the length
    EXPECT_EQ(m_board->board().Peek(kFgMode), c.mode);
    EXPECT_EQ(m_board->board().Peek(UserRegister(1, 0x20005)) & 2u, c.control_bit1);
  }
  // A low-rate channel takes only the padding.
  m_board->board().ClearWriteLog();
  // The call succeeds although mode 3 reaches neither the frame generator nor the channel's
  // control register.
  EXPECT_EQ(Characterize(3, 3), 1) << ErrorLines();
  EXPECT_TRUE(WritesTo(kFgMode).empty());
  EXPECT_TRUE(WritesTo(UserRegister(3, 0x20005)).empty());
}

TEST_F(Zyn5PulseDetection, HistogramsAndStatus) {
  FindFwqn();
  const uint32_t control = UserRegister(2, 0x20005);
  // Bits 0 and 4 are set beforehand to show that the pulse keeps them: 0x11 | 0x08 = 0x19, then
  // back to 0x11.
  m_board->board().Poke(control, 0x11);
  m_board->board().ClearWriteLog();
  EXPECT_EQ(ZYN_PDClearHistogram(m_cu, 1, 5, 2), 1) << ErrorLines();
  EXPECT_EQ(WritesTo(control), (std::vector<uint32_t>{0x19, 0x11})); // register 0x60005, bit 3 pulsed
  EXPECT_EQ(ZYN_PDSetupHistogram(m_cu, 1, 1, 2, 3, 4), 0);
  unsigned histogram[4] = {};
  EXPECT_EQ(ZYN_PDReadHistogram(m_cu, 1, histogram, 1, 4), 0);

  m_board->board().Poke(UserRegister(1, 0x20006), 0xABC);
  unsigned status = 0;
  EXPECT_EQ(ZYN_PDGetCharacterizationStatus(m_cu, 1, 1, &status), 1) << ErrorLines();
  EXPECT_EQ(status, 0xABCu);
  EXPECT_EQ(ZYN_PDGetCharacterizationStatus(m_cu, 1, 2, &status), 0); // one low-rate channel
  EXPECT_TRUE(Logged("Unsupported channel 2\n"));
  // The register still holds 0xABC, but a failed read must return 0 and leave 0 in the output, not
  // an old value.
  m_board->board().FailReads(UserRegister(1, 0x20006));
  EXPECT_EQ(ZYN_PDGetCharacterizationStatus(m_cu, 1, 1, &status), 0);
  EXPECT_EQ(status, 0u);
}

TEST_F(Zyn5PulseDetection, TimingProgramsTheChannel) {
  FindFwqn();
  EXPECT_EQ(ZYN_PDSetupTiming(m_cu, 1, 4, 8, 0, 0, 256, 10, 0), 0);
  EXPECT_TRUE(Logged("Invalid channel 4, valid range is [1,3]."));
  EXPECT_EQ(ZYN_PDSetupTiming(m_cu, 1, 1, 16, 0, 0, 256, 10, 64), 1) << ErrorLines();
  // The padding register has the same address here for channel 2 as for channel 1 in the
  // characterization test, so Peek shows the length set last: 128 / 8 = 16.
  EXPECT_EQ(ZYN_PDSetMinimumFrameLength(m_cu, 1, 2, 128), 1) << ErrorLines();
  EXPECT_EQ(m_board->board().Peek(kPadLength), 128u / 8);
}

TEST_F(Zyn5PulseDetection, WithoutTheFirmwareTheFwqnOperationsRefuse) {
  // The same channel layout without the firmware. The channel and mode arguments are ones accepted
  // when it is present, so the refusals come from the firmware check, and each message starts with
  // the operation's name without its ZYN_ prefix.
  FindFwqn(false);
  unsigned status = 0;
  EXPECT_EQ(ZYN_PDSetupTiming(m_cu, 1, 1, 16, 0, 0, 256, 10, 0), 0);
  EXPECT_EQ(Characterize(1, 0), 0);
  EXPECT_EQ(ZYN_PDGetCharacterizationStatus(m_cu, 1, 1, &status), 0);
  for (const char* name : {"PDSetupTiming", "PDSetupCharacterization", "PDGetCharacterizationStatus"})
    EXPECT_TRUE(Logged(std::string(name) + " requires FWQN\n")) << name;
}

TEST_F(Zyn5PulseDetection, StreamingArmsTheFrameGenerator) {
  FindFwqn();
  ASSERT_EQ(ZYN_PDSetupStreaming(m_cu, 1, 0x01), 1) << ErrorLines();
  unsigned mux = 0;
  ASSERT_EQ(ZYN_GetStreamConfig(m_cu, 1, 3, &mux), 1);
  EXPECT_EQ(mux, 0x01u); // 0x01 | 0x01 >> 1 input channel
  // Starts at 1 so that the 0 expected below has to come from the call.
  unsigned bypass = 1;
  ASSERT_EQ(ZYN_GetStreamConfig(m_cu, 1, 1, &bypass), 1);
  EXPECT_EQ(bypass, 0u);
  ASSERT_EQ(ZYN_StartStreaming(m_cu, 1), 1) << ErrorLines();
  // Masked to the arm bit, as other bits of this register are not part of the check. Starting the
  // stream sets the bit and stopping it clears it.
  EXPECT_EQ(m_board->board().Peek(kFgChannelControl) & kArmBit, kArmBit);
  EXPECT_EQ(ZYN_StopStreaming(m_cu, 1), 1) << ErrorLines();
  EXPECT_EQ(m_board->board().Peek(kFgChannelControl) & kArmBit, 0u);
}

class Zyn5WhiteRabbit : public Zyn5Test<> {
protected:
  // The console is attached last, once the base fixture is set up and the device is open, so it
  // sees just the traffic of the test itself.
  void SetUp() override {
    Zyn5Test<>::SetUp();
    Zyn5Variant v;
    v.white_rabbit = true;
    ASSERT_EQ(Find(v), 1) << ErrorLines();
    m_console = AttachWhiteRabbitConsole(m_board->board());
  }
  std::shared_ptr<WhiteRabbitConsole> m_console;
};

TEST_F(Zyn5WhiteRabbit, CommandLine) {
  char command[] = "mode slave";
  ASSERT_EQ(ZYN_SendWrCommand(m_cu, 1, command), 1) << ErrorLines();
  // The carriage return goes out before the command, and nothing is appended after it.
  EXPECT_EQ(m_console->sent, "\rmode slave");
  EXPECT_EQ(ZYN_SendWrCommand(m_cu, 1, nullptr), 0);

  // Seven characters wait, but the read ends after the newline and returns 3, although the buffer
  // has room for 16.
  for (char c : std::string("ok\nrest"))
    m_console->replies.push_back(c);
  char line[16] = {};
  EXPECT_EQ(ZYN_ReadWrCommandRxBuffer(m_cu, 1, line, sizeof line), 3) << ErrorLines();
  EXPECT_EQ(std::string(line, 3), "ok\n");
  // A failed FIFO read comes back as the UART's negative result.
  m_board->board().FailReads(zyn5board::kUart);
  EXPECT_EQ(ZYN_ReadWrCommandRxBuffer(m_cu, 1, line, sizeof line), -1);
  // Reads must work again before the clear below, which is expected to succeed.
  m_board->board().FailReads(zyn5board::kUart, false);

  m_board->board().ClearWriteLog();
  EXPECT_EQ(ZYN_ClearWrCommandRxBuffer(m_cu, 1), 1);
  EXPECT_EQ(m_board->board().Peek(zyn5board::kUart + 0xC) & 2u, 2u);
}

TEST_F(Zyn5WhiteRabbit, MemoriesRefuseNullPointers) {
  EXPECT_EQ(ZYN_WrReadSpiFlash(m_cu, 1, 0, 4, nullptr), 0);
  EXPECT_TRUE(Logged("ReadWrSpiFlash: Passing NULL pointer as argument\n"));
  EXPECT_EQ(ZYN_WrWriteSpiFlash(m_cu, 1, 0, nullptr), 0);
  EXPECT_TRUE(Logged("WriteWrSpiFlash: Passing NULL file name pointer as argument\n"));
  EXPECT_EQ(ZYN_WrWriteFileToLM32Mem(m_cu, 1, 0, nullptr), 0);
  EXPECT_TRUE(Logged("WriteWrLM32Mem: Passing NULL file name pointer as argument\n"));

  // The memory is simulated with one character per 32-bit word. Address 2 is therefore word 2, at
  // byte offset 0x40008, and the four characters end at 0x40014.
  for (unsigned k = 0; k < 4; ++k)
    m_board->board().Poke(zyn5board::kWhiteRabbit + 0x40000 + 4 * (2 + k), 'a' + k);
  char data[4] = {};
  EXPECT_EQ(ZYN_WrReadSpiFlash(m_cu, 1, 2, 4, data), 1) << ErrorLines();
  // The length is given because data has room for the four characters and no terminator.
  EXPECT_EQ(std::string(data, 4), "abcd");
}

} // namespace
