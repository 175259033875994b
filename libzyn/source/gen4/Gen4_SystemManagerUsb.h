// The system-manager link of the stand-alone configuration manager: frames
// as USB bulk transfers (interface 0, OUT 0x01, IN 0x81).
#pragma once

#include "gen4/Gen4_SystemManager.h"
#include "hwif/UsbSystem.h"

class Gen4_SystemManagerUsb : public Gen4_SystemManager {
public:
  // Finds, opens and claims the device; never fails, but leaves the link
  // uninitialised when a step goes wrong.
  Gen4_SystemManagerUsb(libusb_context* context, int bus, int device_address, ZYNTraceLogger& logger);
  ~Gen4_SystemManagerUsb() override;

  int Transaction(unsigned short command, void const* request, unsigned long request_size, void* reply,
                  unsigned long reply_size) override;
  int TransactionImmediate(unsigned short command, void const* request, unsigned long request_size, void* reply,
                           unsigned long reply_size) override;
  int GetAddress(unsigned int& address) const {
    address = m_address;
    return 0;
  }
  int SendZlp();

  static constexpr unsigned short kProductId = 50;
  static constexpr unsigned char kOut = 0x01;
  static constexpr unsigned char kIn = 0x81;

private:
  // The frame as filled; 0 or -1, logged.
  int SendFrame(bool zlp_message);

  libusb_device_handle* m_handle = nullptr;
};
