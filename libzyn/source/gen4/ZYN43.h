// The ZYN43 digitizer: one JESD204B link from an ADC12DJ2700, the DACs of
// offsets, clock delay and reference, a clock crosspoint, a GPIO expander
// and a USB controller on an I2C master, and its EEPROM on an SPI master.
#pragma once

#include "HWModules/HWMod_ADC12DJ2700.h"
#include "HWModules/HWMod_DACx0508.h"
#include "HWModules/HWMod_DS25CP104A.h"
#include "eeprom/HWMod_SPIEEPROM.h"
#include "gen4/Gen4_ClockChips.h"
#include "gen4/ZYN43_BoardChips.h"
#include "gen4/ZYN43_TopLevelIo.h"
#include "gen4/ZYNGen4.h"
#include "gen4/ips/Gen4_I2c.h"
#include "gen4/ips/Gen4_Jesd204.h"
#include "gen4/ips/Gen4_Jesd204Phy.h"

class ZYN43 : public ZYNGen4 {
public:
  static constexpr unsigned kProductId = 49;
  static constexpr unsigned kEepromSize = 0x10000;
  enum DacOutput {
    DAC_OFFSET_AFE0 = 0,
    DAC_OFFSET_AFE1 = 1,
    DAC_THRESHOLD0 = 2,
    DAC_THRESHOLD1 = 3,
    DAC_CLOCK_DELAY = 4,
    DAC_REFERENCE = 5
  };

  explicit ZYN43(HWIF* hwif);
  ~ZYN43() override;

  // Operations of ZYN.
  int DebugCmd(unsigned int command, unsigned int p1, unsigned int p2, unsigned int p3, float f, unsigned int* r1,
               unsigned int* r2, unsigned int* r3) override;

  // Product hooks.
  int InitializePortLayout() override;
  int EnumerateProductSpecificIps(BaseAddress& entry) override;
  int InitializeProductSpecificSystemManager() override { return 0; }
  int ParseEEPROMProductSpecific(bool reload) override;
  int SetupDevice(SetupMode mode) override;
  int GetClockSystemStatus(ZYNClockSystemStatus& status) override;
  int SetClockSystemParameters(ZYNClockSystemParameters const& parameters) override;
  int ValidateClockSystemParameters(ZYNClockSystemParameters const& parameters) override;
  int InitializeEventSourcePortParameters(ZYNParameterId id, ZYNEventSourcePortParameters& parameters) override;
  int GetEventSourcePortParameters(ZYNParameterId id, ZYNEventSourcePortParameters& parameters) override;
  int SetEventSourcePortParameters(ZYNParameterId id, ZYNEventSourcePortParameters const& parameters) override;
  int ValidateEventSourcePortParameters(ZYNParameterId id, ZYNEventSourcePortParameters const& parameters) override;
  int SetPortParametersClk(ZYNPortParameters const& parameters) override;
  int GetPortParametersClk(ZYNPortParameters& parameters) override;
  int ValidatePortParametersClk(ZYNPortParameters const& parameters) override;

  ZYN43_TopLevelIo& TopLevelIo() { return m_top_level_io43; }

  // Brings the JESD204B link up: 0, -9 or the failing driver's code.
  int SynchronizeJesdInterface();
  // The threshold outputs' front-end divider: volts at the input to volts
  // at the DAC and back; -9 for an output without one.
  int TransferToDac(int output, double volts, double& dac_volts);
  int TransferFromDac(int output, double dac_volts, double& volts);

private:
  // The port event sources, in the order of the product's table.
  static std::vector<EventSourcePort> EventSourcePorts();
  // The port records of the constant parameters: 3360 or a failure.
  int InitializeConstantPorts(ZYNConstantParametersPort (&ports)[12]);
  // The ADC test-pattern debug command (pattern 0 or 5): 1 for success, 0 for failure.
  int AdcTestPattern(unsigned pattern);

  Gen4_Spi m_spi_eeprom;
  Gen4_I2c m_i2c;
  Gen4_Jesd204 m_jesd;
  Gen4_Jesd204Phy m_jesd_phy;
  ZYN43_TopLevelIo m_top_level_io43;
  ZYN43_GpioExpander m_gpio_expander;
  ZYN43_UsbCtrl m_usb_ctrl;
  HWMod_SPIEEPROM m_eeprom;
  HWMod_DACx0508 m_dac;
  HWMod_DS25CP104A m_crosspoint;
  HWMod_ADC12DJ2700 m_adc;
  // Created last; owned by the base as its clock-chip driver.
  ZYN43_LMK0482x* m_lmk = InstallClockChip<ZYN43_LMK0482x>();
};
