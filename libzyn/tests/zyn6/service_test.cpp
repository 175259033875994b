// The ZYN6's service side through the exported functions on the simulated
// board: temperatures from the processor, supply voltages, the
// service-command table with its driver-number and cache bounds, and the
// DRAM dump with the family's port bound.
#include "Zyn56Service.h"
#include "Zyn6SdCard.h"
#include "Zyn6Test.h"

#include <vector>

using namespace zyntest;

namespace {

class Zyn6Service : public Zyn6Open {
protected:
  void Open(bool dump_dma = false) {
    Gen7BoardProfile profile = profiles::Zyn6Board();
    if (dump_dma) {
      // Classic DMA with 16-byte words: a transfer reports the size asked for.
      profile.board.tlp_size = 16;
      profile.board.dma_engine = 0;
    }
    ASSERT_EQ(FindZyn6(profile, {}), 1) << ErrorLines();
  }
  int Debug(unsigned command, unsigned a = 0, unsigned b = 0, unsigned c = 0, float f = 0, unsigned* r1 = nullptr,
            unsigned* r2 = nullptr, unsigned* r3 = nullptr) {
    return ZYN_DebugCmd(m_cu, 1, command, a, b, c, f, r1, r2, r3);
  }
  size_t Commands() { return m_board->board().Commands().size(); }
};

TEST_F(Zyn6Service, TemperaturesComeFromProcessorCommand76) {
  ASSERT_NO_FATAL_FAILURE(Open());
  AnswerZyn6Temperatures(*m_board, {{1, 42}, {2, 0xFFFFFFFF}});
  EXPECT_EQ(ZYN_GetTemperature(m_cu, 1, 1), 42 * 256);
  EXPECT_EQ(m_board->CommandsOf(76).back(), (std::array<uint32_t, 4>{76, 1, 0, 0}));
  float degrees = 0;
  EXPECT_EQ(ZYN_GetTemperatureFloat(m_cu, 1, 1, &degrees), 1);
  EXPECT_EQ(degrees, 42.0f);
  // A reply beyond the scaled range saturates; a refused sensor gives 0.
  EXPECT_EQ(ZYN_GetTemperature(m_cu, 1, 2), 0x7FFFFFFF);
  degrees = -1;
  EXPECT_EQ(ZYN_GetTemperatureFloat(m_cu, 1, 3, &degrees), 0);
  EXPECT_EQ(degrees, -1.0f);
  EXPECT_EQ(ZYN_GetTemperature(m_cu, 1, 3), 0);
  float volts = -1;
  EXPECT_EQ(ZYN_MeasureSupplyVoltage(m_cu, 1, 0, &volts), 0) << "sensors count from 1";
  EXPECT_EQ(volts, -1.0f);
}

// Rows answering 1 whatever happened, the results passed through, and the
// ranges the rows check.
TEST_F(Zyn6Service, TableResultsAndRefusals) {
  ASSERT_NO_FATAL_FAILURE(Open());
  for (unsigned command : {4660u, 6146u, 6148u, 6149u, 1025u})
    EXPECT_EQ(Debug(command, 1, 1), 1) << command;
  for (unsigned command : {4661u, 1u, 0x10000u})
    EXPECT_EQ(Debug(command), 0) << command;
  // ADCs are 1 and 2: other numbers reach no chip.
  const size_t before = Commands();
  for (unsigned command : {4096u, 4097u, 4098u, 4099u, 4102u})
    for (unsigned adc : {0u, 3u})
      EXPECT_EQ(Debug(command, adc, 0, 0), 0) << command << " " << adc;
  EXPECT_EQ(Debug(6161, 2), 0);
  // Rows with results through their pointers refuse null ones.
  for (unsigned command : {17u, 18u, 4100u, 6145u, 6147u})
    EXPECT_EQ(Debug(command), 0) << command;
  EXPECT_EQ(Debug(6160, 0, 0x01, 0, 1.0f), 0) << "a read without a result word";
  EXPECT_EQ(Commands(), before);
  unsigned value = 0;
  EXPECT_EQ(Debug(6160, 1, 0x01, 0, 1.0f, &value), 1) << ErrorLines();
  EXPECT_EQ(Debug(4097, 2, 1, 0x80), 1) << ErrorLines();
}

// Command 6148 picks the SDCLK output from A: 9, 11, or 7 for any other.
TEST_F(Zyn6Service, SdclkDelayOutputFromA) {
  ASSERT_NO_FATAL_FAILURE(Open());
  const struct {
    unsigned a;
    int reg;
  } cases[] = {{1, 0x125}, {2, 0x12D}, {3, 0x11D}, {0, 0x11D}};
  for (const auto& c : cases) {
    const size_t before = m_parts.lmk.Writes().size();
    EXPECT_EQ(Debug(6148, c.a, 100), 1);
    const auto writes = m_parts.lmk.Writes();
    ASSERT_EQ(writes.size(), before + 1) << c.a;
    EXPECT_EQ(writes.back().address, c.reg) << c.a;
  }
}

// Command 8192 writes only within the EEPROM image cache, extending it only
// by the byte right after it.
TEST_F(Zyn6Service, EepromCacheWritesStayInTheCache) {
  ASSERT_NO_FATAL_FAILURE(Open());
  const unsigned cached = unsigned(Device6()->MainEepromCached());
  ASSERT_GT(cached, 100u);
  const std::vector<uint8_t> device_bytes = m_parts.main_eeprom.memory;
  EXPECT_EQ(Debug(8192, 100, 0x5A, 0), 1);
  EXPECT_EQ(ZYN_ReadEEPROM(m_cu, 1, 100, 0), 0x5A);
  EXPECT_EQ(Debug(8192, cached, 0x11, 0), 1);
  EXPECT_EQ(Device6()->MainEepromCached(), cached + 1);
  EXPECT_EQ(Debug(8192, cached + 5, 0x22, 0), 0);
  EXPECT_EQ(Debug(8192, 0xFFFFFFFF, 0x22, 0), 0);
  EXPECT_TRUE(Logged("Invalid EEPROM cache address 0x"));
  EXPECT_EQ(m_parts.main_eeprom.memory, device_bytes) << "the EEPROM itself is untouched";
  // The blocks parse again from the patched cache.
  EXPECT_EQ(Debug(8193), 1) << ErrorLines();
}

// The SD-card rows: settings words into a settings sector; the
// configuration row answers 1 also when the card refuses it.
TEST_F(Zyn6Service, SdCardRows) {
  Zyn6Variant v;
  v.dram = true;
  v.sd_card = true;
  ASSERT_EQ(FindZyn6(v), 1) << ErrorLines();
  Zyn6SdCard card(*m_board);
  ASSERT_EQ(ZYN_SDCardInit(m_cu, 1), 1) << ErrorLines();
  unsigned words[2] = {0x11223344, 0x55667788};
  ASSERT_EQ(Debug(768, 8, 1, 0, 0, words), 1) << ErrorLines();
  const std::vector<uint8_t> sector = card.Sector(1);
  ASSERT_GE(sector.size(), 8u);
  EXPECT_EQ(std::vector<uint8_t>(sector.begin(), sector.begin() + 8),
            (std::vector<uint8_t>{0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55}));
  EXPECT_EQ(Debug(768, 8, 1), 0) << "no settings words";
  // A card not erased for a backup refuses the configuration.
  EXPECT_EQ(Debug(769), 1);
  EXPECT_TRUE(Logged("SD card is not erased. Unable to save settings.\n"));
  // The device goes before the card it talks to.
  if (m_cu)
    DeleteZYNControlUnit(m_cu);
  m_cu = nullptr;
}

TEST_F(Zyn6Service, MemoryDumpWithTheFamilysPortBound) {
  ASSERT_NO_FATAL_FAILURE(Open(true));
  m_board->DramOnHostReadPort(zyn6board::kMemManager, [](uint64_t a) { return uint8_t(a ^ 0x5A); });
  // The family's transfer unit: one transfer of it and a rest.
  ASSERT_EQ(ZYN_SetTransferBuffers(m_cu, 1, 4, 4608), 1) << ErrorLines();
  std::vector<uint8_t> out(4608 * 2, 0);
  unsigned written = 0;
  ASSERT_EQ(ZYN_MemoryDump(m_cu, 1, 3, 3 + 513, out.data(), &written, 0), 1) << ErrorLines();
  EXPECT_EQ(written, 514u * 16);
  for (unsigned i = 0; i < written; ++i)
    ASSERT_EQ(out[i], uint8_t((48 + i) ^ 0x5A)) << i;
  EXPECT_EQ(m_board->board().Peek(zyn6board::kMemManager + 0x70), 0x07FFFFFFu);
  EXPECT_EQ(ZYN_MemoryDump(m_cu, 1, 0, 0x08000000, out.data(), &written, 0), 0);
  EXPECT_EQ(ZYN_MemoryDump(m_cu, 1, 2, 1, out.data(), &written, 0), 0);
  EXPECT_EQ(written, 0u);
}

} // namespace
