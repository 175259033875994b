// A ZYN5 without a board, over the virtual transport: five modules bound at
// fixed addresses and the main-board EEPROM loaded from an image file.
#pragma once

#include "zyn5/ZYN5.h"

class ZYNVirtual : public ZYN5 {
public:
  static constexpr unsigned int kProductId = 48;
  static constexpr int kReportedProductId = 0x9023;
  static constexpr char kEepromImage[] = "testeeprom.hex";

  explicit ZYNVirtual(HWIF* transport);
  // Most derived first: what runs ends before any part goes.
  ~ZYNVirtual() override;

  int GetZYNType() override { return 0; }
  int GetNofChannels() override { return 0; }
  int GetProductID() override { return kReportedProductId; }
  char* GetBoardProductName() override;
  int Open() override;
  // Nothing to unplug: a relisting keeps the device.
  int IsAlive() override { return 1; }

  int ConfigureDeviceDefault();
};
