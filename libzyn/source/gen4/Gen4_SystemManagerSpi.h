// The system-manager link of a Gen4 digitizer: frames to endpoints of the
// microcontroller over the FPGA's system-manager SPI master.
#pragma once

#include "gen4/Gen4_SystemManager.h"

#include <ctime>

class Gen4_Spi;

class Gen4_SystemManagerSpi : public Gen4_SystemManager {
public:
  static constexpr unsigned char SYNC_TOKEN[2] = {0xAA, 0x99};
  static constexpr unsigned short kCommandSync = 17;
  static constexpr unsigned char kEndpointFrames = 1;
  static constexpr unsigned char kEndpointStatus = 0x80;
  static constexpr unsigned char kEndpointReply = 0x81;
  static constexpr int kReadyTimeoutMs = 1000;

  Gen4_SystemManagerSpi(Gen4_Spi& spi, ZYNTraceLogger& logger);

  // Synchronises with the microcontroller; 0, or -9 leaving the link down.
  int Init(unsigned device);
  int Transaction(unsigned short command, void const* request, unsigned long request_size, void* reply,
                  unsigned long reply_size) override;
  int TransactionImmediate(unsigned short command, void const* request, unsigned long request_size, void* reply,
                           unsigned long reply_size) override;
  int WaitForInReady(unsigned char endpoint, int timeout_ms);
  // On the library clock; they cannot fail there, so both give 0.
  int TimerStart(timespec& start);
  int TimerTimeMs(timespec const& start, int& elapsed_ms);

private:
  int SendFrame();

  Gen4_Spi& m_spi;
  uint32_t m_device = 0;
  uint32_t m_sync_offset = 0; // bytes the microcontroller sends before its data
};
