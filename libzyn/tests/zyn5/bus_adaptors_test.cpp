// The ZYN5 adaptors judged by the processor commands they send: the I2C
// bus limits, byte order and the long combined read, and the SPI chunking.
#include "StubDevice.h"
#include "LoggedTest.h"
#include "ZYNTraceLogger.h"
#include "zyn5/ZYN5_BusAdaptors.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

using namespace zyntest;

namespace {

using Command = std::array<uint32_t, 4>;

// A processor that logs every command and answers the result form through
// `answer` (the word in, the result out); `fail_from` refuses the command
// with that index and every later one.
class ScriptedProcessor : public ProcessorBusDevice {
public:
  explicit ScriptedProcessor(ZYNTraceLogger* logger) : m_logger(logger) {}
  // Logs the command before deciding on it, so a refused command is in the list too and the tests
  // can count the attempt that failed.
  int SendBusCommand(unsigned int command, unsigned int a, unsigned int b, unsigned int c) override {
    commands.push_back({command, a, b, c});
    return Ok();
  }
  int SendBusCommand(unsigned int command, unsigned int a, unsigned int b, unsigned int* word) override {
    // The word is logged as it came in, before the answer replaces it. Expected lists therefore
    // hold the caller's old value in fourth place, not the result.
    commands.push_back({command, a, b, *word});
    if (!Ok())
      return 0;
    // With no answer set, the command succeeds and the word stays as sent.
    if (answer)
      *word = answer(commands.back());
    return 1;
  }
  HWIF* BusTransport() override { return &m_transport; }
  ZYNTraceLogger* BusLogger() override { return m_logger; }
  int CheckBusPendingCommand(unsigned int* status) override {
    *status = 1;
    return 1;
  }
  std::vector<Command> commands;
  std::function<unsigned int(const Command&)> answer;
  long fail_from = -1;

private:
  // Relies on the command being logged already: its index is size minus one. With fail_from 1 the
  // first command (size 1) passes and the second (size 2) is refused; a negative value refuses
  // nothing.
  int Ok() const { return fail_from < 0 || long(commands.size()) <= fail_from ? 1 : 0; }
  ZYNTraceLogger* m_logger;
  StubTransport m_transport;
};

class Zyn5Adaptors : public LoggedTest {
protected:
  // Declared ahead of the adaptors, which take its address when they are built.
  ScriptedProcessor m_processor{&m_logger};
  ZYN5_I2C m_i2c{&m_processor};
  ZYN5_SPI m_spi{&m_processor};
};

TEST_F(Zyn5Adaptors, I2cReachesOnlyTheMainBus) {
  m_processor.answer = [](const Command&) { return 0xAB003412u; };
  unsigned int value = 0;
  // The last argument 1 swaps the bytes: the low two of the answer, 0x3412, come back as 0x1234.
  // With 0 the order stays, and a count of 3 drops the top byte 0xAB.
  ASSERT_EQ(m_i2c.Read(0, 0x4C, 2, value, 1), 1);
  EXPECT_EQ(value, 0x1234u);
  ASSERT_EQ(m_i2c.Read(0, 0x4C, 3, value, 0), 1);
  EXPECT_EQ(value, 0x003412u);
  ASSERT_EQ(m_i2c.Write(0, 0x20, 2, 0x0A01), 1);
  // The 0x1234 in the second read is what the first one left in value.
  EXPECT_EQ(m_processor.commands,
            (std::vector<Command>{{51, 0x4C, 2, 0}, {51, 0x4C, 3, 0x1234}, {50, 0x20, 2, 0x0A01}}));

  m_processor.commands.clear();
  EXPECT_EQ(m_i2c.Write(1, 0x20, 1, 0), 0);
  EXPECT_TRUE(Logged("The ZYN5 Microblaze has no implementation of WRITE_DBI2C, DB is connected to MB bus (0).\n"));
  EXPECT_EQ(m_i2c.Read(1, 0x20, 1, value, 0), 0);
  unsigned char byte = 0;
  EXPECT_EQ(m_i2c.WriteRead(2, 0x20, 1, &byte, 1, &byte), 0);
  EXPECT_TRUE(Logged("The ZYN5 Microblaze has no implementation of READ_DBI2C, DB is connected to MB bus (0).\n"));
  EXPECT_TRUE(m_processor.commands.empty());
}

TEST_F(Zyn5Adaptors, WriteReadFetchesFourBytesAtATime) {
  // Each answer carries its command's word index in every byte.
  m_processor.answer = [](const Command& c) {
    const unsigned int index = c[0] == 53 ? c[1] : 0;
    return 0x03020100u + index * 0x04040404u;
  };
  unsigned char out[2] = {0xAD, 0x07};
  unsigned char in[10] = {};
  ASSERT_EQ(m_i2c.WriteRead(0, 0x6A, 2, out, 10, in), 1);
  // The count word holds the read length in its low byte and the write length above it; the
  // written bytes go lowest first, giving 0x07AD. Command 51 itself brings bytes 0 to 3, fetch 1
  // brings 4 to 7, and fetch 2 the last two.
  EXPECT_EQ(m_processor.commands, (std::vector<Command>{{51, 0x6A, 10 + 2 * 256, 0x07AD}, {53, 1, 0, 0x03020100},
                                                        {53, 2, 0, 0x07060504}}));
  for (unsigned i = 0; i < 10; ++i)
    EXPECT_EQ(in[i], i) << i;

  // Refused counts send nothing; a failed fetch stops the rest.
  m_processor.commands.clear();
  EXPECT_EQ(m_i2c.WriteRead(0, 0x6A, 1, out, 0, in), 0);
  EXPECT_EQ(m_i2c.WriteRead(0, 0x6A, 1, out, 256, in), 0);
  EXPECT_EQ(m_i2c.WriteRead(0, 0x6A, 1, nullptr, 1, in), 0);
  EXPECT_TRUE(m_processor.commands.empty());
  // Twelve bytes would take three commands; the second is refused but still logged, hence a size
  // of 2.
  m_processor.fail_from = 1;
  unsigned char twelve[12] = {};
  EXPECT_EQ(m_i2c.WriteRead(0, 0x6A, 1, out, 12, twelve), 0);
  EXPECT_EQ(m_processor.commands.size(), 2u);
}

TEST_F(Zyn5Adaptors, SpiChunksAndControlWords) {
  m_processor.answer = [](const Command&) { return 0xA1B2C3D4u; };
  struct Case {
    unsigned bytes, read_mask, shifted, hold;
    // Low bits give the chunk's byte count, so 6 bytes go as 4 and 2. Bit 26 is set while another
    // chunk follows, and on the last one too when hold is 1. Zero bytes succeed without a command.
    std::vector<uint32_t> controls; // one per command 40
  } cases[] = {
      {3, 4, 0, 0, {3u | 0xCu << 28}},
      {6, 0, 0, 0, {4u | 1u << 26, 2u | 0xCu << 28}},
      {6, 0, 0, 1, {4u | 1u << 26, 2u | 1u << 26 | 0xCu << 28}},
      {2, 1, 1, 0, {2u | 1u << 27 | 0xAu << 28}},
      {0, 0, 0, 0, {}},
  };
  const char tx[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  for (const Case& c : cases) {
    m_processor.commands.clear();
    char rx[8] = {};
    ASSERT_EQ(m_spi.Send(9, tx, c.bytes, c.read_mask, c.shifted, c.hold, rx), 1) << c.bytes;
    ASSERT_EQ(m_processor.commands.size(), c.controls.size()) << c.bytes;
    for (size_t i = 0; i < c.controls.size(); ++i) {
      EXPECT_EQ(m_processor.commands[i][0], 40u);
      EXPECT_EQ(m_processor.commands[i][1], 9u);
      EXPECT_EQ(m_processor.commands[i][2], c.controls[i]) << c.bytes << " chunk " << i;
    }
  }
  // Big-endian both ways.
  m_processor.commands.clear();
  char rx[3] = {};
  ASSERT_EQ(m_spi.Send(1, tx, 3, 4, 0, 0, rx), 1);
  // Three bytes fill the word from the top and leave the low byte zero; on the way back 0xD4 is
  // dropped.
  EXPECT_EQ(m_processor.commands[0][3], 0x01020300u);
  EXPECT_EQ(rx[0], char(0xA1));
  EXPECT_EQ(rx[2], char(0xC3));

  m_processor.commands.clear();
  char big[33] = {};
  // An oversized transfer is refused whole, before a first chunk goes out.
  EXPECT_EQ(m_spi.Send(1, big, 33, 0, 0, 0, nullptr), 0);
  EXPECT_TRUE(m_processor.commands.empty());
}

} // namespace
