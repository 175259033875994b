// The I/O checker: latches, per line of up to five on-board SPI and I2C
// buses, whether the line was seen low and high since the last reset. The
// idle test (nothing selected, I2C lines high) and the activity test (every
// line toggled) are reported through the log, line by line.
#pragma once

#include "gen4/ips/Gen4_IpPaged.h"

#include <string>

class Gen4_IoChecker : public Gen4_IpPaged {
public:
  struct NodeInfo {
    int type = 0;
    int nof_chip_selects = 0;
    bool present = false;
    std::string name;
  };
  enum SpiIo { SPI_SCK = 0, SPI_MOSI = 1, SPI_MISO = 2, SPI_CS0 = 3 };
  enum I2cIo { I2C_SCL = 0, I2C_SDA = 1 };
  enum TestType { TEST_IDLE = 0, TEST_ACTIVITY = 1 };

  static constexpr int kNodes = 8;
  static constexpr int kFirmwareNodes = 5;

  Gen4_IoChecker(HWIF& hwif, ZYNTraceLogger& logger) : Gen4_IpPaged(hwif, logger) {}

  int Enumerate(unsigned base_address) override;
  const std::string& GetModuleName() const override;

  int SoftReset();
  int Reset();
  int GetInfo(int node, NodeInfo& info);
  int IsPresent(int node, bool& present);
  int GetStatus(int node, unsigned& seen_low, unsigned& seen_high);
  static int GetSpiStatusVal(unsigned status, SpiIo line) { return int(status >> unsigned(line) & 1); }
  static int GetIicStatusVal(unsigned status, I2cIo line) { return int(status >> unsigned(line) & 1); }
  int InitNode(int node, const std::string& text);
  std::string GetSpiBusString(NodeInfo info);
  std::string GetSpiSlaveString(NodeInfo info, unsigned index);
  int Analyze(int node, TestType test);

  // The name of a node type code; codes without a name give "UNKNOWN".
  static const char* TypeName(int type);

private:
  // Logs the stuck-at finding of one line; text takes the line's name and
  // the stuck value.
  void CheckActivity(unsigned bit, unsigned seen_low, unsigned seen_high, const char* text, const std::string& name);

  NodeInfo m_nodes[kNodes];
};
