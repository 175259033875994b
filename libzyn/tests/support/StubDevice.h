// The smallest device there can be: a device class that implements only
// the pure operations, over a transport that answers nothing. Everything
// else answers through the defaults of ZYN.
#pragma once

#include "ZYN.h"
#include "hwif/HWIF.h"

// Argument lists of zeros and null pointers for an operation of the table
// with the given arity: ZYN_TEST_ZERO_ARGS_##arity.
#define ZYN_TEST_ZERO_ARGS_0
#define ZYN_TEST_ZERO_ARGS_1 \
  {}
#define ZYN_TEST_ZERO_ARGS_2 \
  {}, {}
#define ZYN_TEST_ZERO_ARGS_3 \
  {}, {}, {}
#define ZYN_TEST_ZERO_ARGS_4 \
  {}, {}, {}, {}
#define ZYN_TEST_ZERO_ARGS_5 \
  {}, {}, {}, {}, {}
#define ZYN_TEST_ZERO_ARGS_6 \
  {}, {}, {}, {}, {}, {}
#define ZYN_TEST_ZERO_ARGS_7 \
  {}, {}, {}, {}, {}, {}, {}
#define ZYN_TEST_ZERO_ARGS_8 \
  {}, {}, {}, {}, {}, {}, {}, {}
#define ZYN_TEST_ZERO_ARGS_9 \
  {}, {}, {}, {}, {}, {}, {}, {}, {}
#define ZYN_TEST_ZERO_ARGS_10 \
  {}, {}, {}, {}, {}, {}, {}, {}, {}, {}
#define ZYN_TEST_ZERO_ARGS_11 \
  {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}
#define ZYN_TEST_ZERO_ARGS_12 \
  {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}

namespace zyntest {

class StubTransport : public HWIF {
public:
  explicit StubTransport(unsigned int product_id = 0) : HWIF(product_id) {}
  int GetTransferBufferStatus(unsigned int*) override { return 0; }
  unsigned int GetMaxTransferSize() override { return 0; }
  int GetNofBuffers() override { return 0; }
  int SendCommand(unsigned char*) override { return 0; }
  int SendCommand(unsigned char*, unsigned int) override { return 0; }
  int ReceiveStatusFinish(unsigned int*) override { return 0; }
  int ReceiveDataFinish(int, unsigned char**) override { return 0; }
  int ReceiveDataAbort() override { return 0; }
  unsigned int Address() override { return 0; }
  int HwVersion() override { return 0; }
  using HWIF::m_link_rate;
  using HWIF::m_link_width;
};

class StubDevice : public ZYN {
public:
  explicit StubDevice(int type = 1, int channels = 2) : ZYN(new StubTransport), m_type(type), m_channels(channels) {
    m_hwif->SetTraceLogger(m_logger);
  }
  ~StubDevice() override { delete m_hwif; }
  int GetZYNType() override { return m_type; }
  int GetNofChannels() override { return m_channels; }
  int GetNofFPGAs() override { return 1; }

private:
  int m_type;
  int m_channels;
};

} // namespace zyntest
