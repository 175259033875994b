// The SPI and I2C master IPs against FIFO models of their cores.
#include "Gen4BusModels.h"
#include "Gen4IpFixture.h"
#include "gen4/ips/Gen4_I2c.h"
#include "gen4/ips/Gen4_Spi.h"

#include <gtest/gtest.h>

using namespace zyntest;

namespace {

constexpr uint32_t kBase = 0x60000;

// Answers each transfer with 0xA0, 0xA1, ... and remembers the device.
class CountingChip : public SpiPeripheral {
public:
  // Starting over at 0xA0 on each select makes a received byte tell its own position: 0xA2 is the
  // third byte clocked since the slave was selected.
  void Select(unsigned d) override {
    device = d;
    next = 0xA0;
  }
  uint8_t Exchange(uint8_t) override { return next++; }
  void Deselect() override { ++deselects; }
  unsigned device = 99;
  uint8_t next = 0;
  int deselects = 0;
};

class Gen4BusMasters : public Gen4IpTest {
protected:
  void SetUp() override {
    Gen4IpTest::SetUp();
    m_model.reset(new SpiMasterModel(board(), kBase));
    m_model->peripheral = &m_chip;
    m_spi.reset(new Gen4_Spi(*m_pcie, *m_logger));
    ASSERT_EQ(m_spi->Enumerate(kBase), 0);
  }
  std::unique_ptr<SpiMasterModel> m_model;
  CountingChip m_chip;
  std::unique_ptr<Gen4_Spi> m_spi;
};

class Gen4I2cMaster : public Gen4IpTest {
protected:
  void SetUp() override {
    Gen4IpTest::SetUp();
    m_model.reset(new I2cMasterModel(board(), kBase));
    m_i2c.reset(new Gen4_I2c(*m_pcie, *m_logger));
    ASSERT_EQ(m_i2c->Enumerate(kBase), 0);
  }
  std::unique_ptr<I2cMasterModel> m_model;
  std::unique_ptr<Gen4_I2c> m_i2c;
};

} // namespace

// The bus sends and receives at the same time, so header plus tx must equal rx plus skipped bytes.
// The last case clocks out 3 + 1 = 4 bytes but accounts for just 2 + 1 = 3.
TEST_F(Gen4BusMasters, ArgumentsAreCheckedBeforeAnyAccess) {
  unsigned char tx[3] = {1, 2, 3}, rx[4] = {};
  const unsigned char header = 0x55;
  struct Case {
    unsigned device;
    unsigned long tx_length, rx_length, rx_skip;
    const char* message;
  } cases[] = {
      {32, 3, 2, 2, "SPI address (32) out of range, valid range is [0, 31]."},
      {0, 0, 0, 0, "Invalid SPI transaction, read and write lengths are zero."},
      {0, 3, 2, 1,
       "Invalid SPI transaction, read and write buffers are provided but the transaction "
       "transaction_length is unbalanced: (3 + 1 != 2 + 1)"},
  };
  for (const Case& c : cases) {
    board().ClearWriteLog();
    EXPECT_EQ(m_spi->Send(c.device, tx, c.tx_length, rx, c.rx_length, c.rx_skip, &header, 1, false, false), -1);
    EXPECT_TRUE(Logs(c.message)) << c.message;
    EXPECT_TRUE(board().WriteLog().empty());
  }
  EXPECT_EQ(m_spi->SendEndpoint(0, 256, tx, 3, nullptr, 0, 0), -1);
  EXPECT_TRUE(Logs("SPI endpoint address (256) out of range, valid range is [0, 255]."));
}

TEST_F(Gen4BusMasters, BalancedTransferDropsTheSkippedBytes) {
  unsigned char tx[3] = {1, 2, 3}, rx[2] = {};
  const unsigned char header = 0x55;
  // Four bytes go out, header first, and the chip answers 0xA0 to 0xA3; the skip count of 2 drops
  // the first two of these, which leaves 0xA2 and 0xA3 for rx.
  EXPECT_EQ(m_spi->Send(31, tx, 3, rx, 2, 2, &header, 1, false, true), 0);
  EXPECT_EQ(m_chip.device, 31u);
  ASSERT_EQ(m_model->transfers.size(), 1u);
  EXPECT_EQ(m_model->transfers[0], (std::vector<uint8_t>{0x55, 1, 2, 3}));
  EXPECT_EQ(rx[0], 0xA2);
  EXPECT_EQ(rx[1], 0xA3);
  // Slave select is active low with one bit per device, so all ones means that none is selected.
  EXPECT_EQ(m_model->SlaveSelect(), 0xFFFFFFFFu);
  EXPECT_EQ(board().Peek(kBase + 96) & 0x1DE, 0xD6u) << "enabled master, manual select, phase 1, not inhibited";
}

// 100 bytes are more than the 16 the driver pre-fills, so it has to refill and drain the FIFOs
// while the one transfer runs.
TEST_F(Gen4BusMasters, LongTransferThroughTheFifoAndHold) {
  std::vector<unsigned char> tx(100), rx(100);
  for (size_t i = 0; i < tx.size(); ++i)
    tx[i] = uint8_t(i);
  EXPECT_EQ(m_spi->Send(2, tx.data(), 100, rx.data(), 100, 0, nullptr, 0, true, false), 0);
  ASSERT_EQ(m_model->transfers.size(), 1u);
  EXPECT_EQ(m_model->transfers[0], std::vector<uint8_t>(tx.begin(), tx.end()));
  EXPECT_EQ(rx[99], uint8_t(0xA0 + 99));
  EXPECT_EQ(m_model->SlaveSelect(), ~(1u << 2)) << "held";
  char short_tx[2] = {9, 8}, short_rx[2] = {};
  // This overload answers 1 for a finished transfer where the other gives 0, and it releases the
  // slave that the long transfer had kept selected.
  EXPECT_EQ(m_spi->Send(2, short_tx, 2, 0, 0, 0, short_rx), 1);
  EXPECT_EQ(m_model->SlaveSelect(), 0xFFFFFFFFu);
}

TEST_F(Gen4BusMasters, EndpointTransferSkipsTheEndpointByte) {
  unsigned char rx[2] = {};
  const uint64_t before = m_clock->NowNs();
  // The endpoint byte is followed by five zeros, which just clock in the 3 skipped and 2 wanted
  // bytes. The driver drops 1 + 3 = 4 received bytes, so rx starts at 0xA4.
  EXPECT_EQ(m_spi->SendEndpoint(1, 0x81, nullptr, 0, rx, 2, 3), 0);
  ASSERT_EQ(m_model->transfers.size(), 1u);
  EXPECT_EQ(m_model->transfers[0], (std::vector<uint8_t>{0x81, 0, 0, 0, 0, 0}));
  EXPECT_EQ(rx[0], 0xA4) << "four received bytes dropped";
  EXPECT_EQ(rx[1], 0xA5);
  EXPECT_GE(m_clock->NowNs() - before, 20000u) << "the settle time passes on the library clock";
}

TEST_F(Gen4BusMasters, StalledFifo) {
  m_model->stalled = true;
  std::vector<unsigned char> tx(40);
  EXPECT_EQ(m_spi->Send(0, tx.data(), 40, nullptr, 0, 0, nullptr, 0, false, false), -9);
  EXPECT_TRUE(Logs("SPI transaction stalled."));
  EXPECT_EQ(Reads(kBase + 100), 1u + 16u + 1000u) << "the FIFO check, one per pre-filled byte, the idle polls";
  EXPECT_NE(m_model->SlaveSelect(), 0xFFFFFFFFu) << "the slave stays selected";
  // The next transfer finds the full FIFO and resets the core first.
  EXPECT_EQ(m_spi->Send(0, tx.data(), 4, nullptr, 0, 0, nullptr, 0, false, false), -9);
  EXPECT_TRUE(Logs("Unexpected: TX FIFO is full. Resetting the core before proceeding."));
  // The core is still stalled, so the transfer fails again after the reset. Its 4 bytes do not
  // fill the FIFO, which is why the next call meets a different leftover.
  EXPECT_EQ(m_model->Resets(), 1u);
  // A core that clocks again leaves what it received in its FIFO.
  m_model->stalled = false;
  EXPECT_EQ(m_spi->Send(0, tx.data(), 4, nullptr, 0, 0, nullptr, 0, false, false), 0);
  EXPECT_TRUE(Logs("Unexpected: RX FIFO is not empty. Resetting the core before proceeding."));
  EXPECT_EQ(m_model->Resets(), 2u);
  m_model->JunkInRxFifo(3);
  EXPECT_EQ(m_spi->Send(0, tx.data(), 4, nullptr, 0, 0, nullptr, 0, false, false), 0);
  EXPECT_EQ(m_model->Resets(), 3u);
}

TEST_F(Gen4I2cMaster, WriteAndRead) {
  EXPECT_EQ(m_i2c->Write(7, 0x50, 2, 0xBBAA), 1);
  // Words carry start in bit 8 and stop in bit 9. The 7-bit address 0x50 is shifted up by one to
  // 0xA0, with bit 0 set for a read, and 0xBBAA goes out low byte first.
  EXPECT_EQ(m_model->tx_words, (std::vector<uint32_t>{0x100 | 0xA0, 0xAA, 0x200 | 0xBB}));
  m_model->tx_words.clear();
  for (unsigned reverse : {0u, 1u}) {
    m_model->read_data = {0x12, 0x34};
    unsigned data = 0;
    EXPECT_EQ(m_i2c->Read(0, 0x50, 2, data, reverse), 1);
    EXPECT_EQ(data, reverse ? 0x3412u : 0x1234u);
  }
  // tx_words is not cleared between the two rounds, so indexes 0 and 1 belong to the first. In a
  // read the stop word carries the byte count, here 2.
  EXPECT_EQ(m_model->tx_words[0], 0x100u | 0xA1u);
  EXPECT_EQ(m_model->tx_words[1], 0x200u | 2u);
  unsigned data = 0;
  EXPECT_EQ(m_i2c->Read(0, 0x50, 5, data, 0), 0);
  EXPECT_TRUE(Logs("I2C reads of more than 4 bytes is currently not supported."));
  m_model->read_data = {0x77};
  m_model->tx_words.clear();
  EXPECT_EQ(m_i2c->WriteRead(0, 0x50, 1, 1, 0x05, data, 0), 1);
  EXPECT_EQ(data, 0x77u);
  // No stop bit follows the register byte 0x05: the second start, 0x1A1, turns the bus round to
  // reading while it is still held.
  EXPECT_EQ(m_model->tx_words, (std::vector<uint32_t>{0x1A0, 0x05, 0x1A1, 0x201}));
}

TEST_F(Gen4I2cMaster, BusyBusTimesOutOnTheLibraryClock) {
  m_model->stuck_busy = true;
  const uint64_t before = m_clock->NowNs();
  EXPECT_EQ(m_i2c->Write(0, 0x50, 1, 0), 0);
  EXPECT_EQ(m_clock->NowNs() - before, 100000000u) << "20 polls 5 ms apart";
  EXPECT_EQ(Reads(kBase + 260), 20u);
  // The log lists each status flag beside the value it should have, including those that are as
  // expected.
  for (const char* line :
       {"Timeout while waiting for I2C bus to return to ready state.", "BUS_BUSY = 1 (should be 0)",
        "RX_EMPTY = 1 (should be 1)", "TX_EMPTY = 1 (should be 1)", "I2C write to address 0x50 failed."})
    EXPECT_TRUE(Logs(line)) << line;
  unsigned data = 0;
  EXPECT_EQ(m_i2c->Read(0, 0x50, 1, data, 0), 0);
  EXPECT_EQ(m_i2c->WriteRead(0, 0x50, 1, 1, 0, data, 0), 0);
}

TEST_F(Gen4I2cMaster, ReadWithoutDataResetsTheCore) {
  m_model->silent = true;
  unsigned data = 0;
  board().ClearWriteLog();
  EXPECT_EQ(m_i2c->Read(0, 0x50, 1, data, 0), 0);
  EXPECT_TRUE(Logs("Timeout while waiting for I2C read data."));
  // The reset is the single write at offset 64; the receive FIFO at offset 268 is left unread
  // because nothing arrived in it.
  EXPECT_EQ(Writes(kBase + 64), 1u);
  EXPECT_EQ(Reads(kBase + 268), 0u);
}
