// The ZYN47 digitizer: two ADC12DJ2700 on their own JESD204C links, the
// main-board and daughter-board EEPROMs behind the system manager, which
// also routes the clocks, and a dual DAC for the TRIG and SYNC thresholds.
#pragma once

#include "HWModules/HWMod_ADC12DJ2700.h"
#include "HWModules/HWMod_DACx0508.h"
#include "HWModules/HWMod_DACxx6x.h"
#include "eeprom/HWMod_SystemManagerEEPROM.h"
#include "gen4/Gen4_ClockChips.h"
#include "gen4/ZYN47_TopLevelIo.h"
#include "gen4/ZYNGen4.h"
#include "gen4/ips/Gen4_Jesd204.h"
#include "gen4/ips/Gen4_Jesd204Phy.h"

class ZYN47 : public ZYNGen4 {
public:
  static constexpr unsigned kProductId = 51;
  // Daughter-board byte writes below this need the guard word.
  static constexpr unsigned kDaughterboardGuardedEnd = 0x8000;
  enum DacOutput { DAC_REFERENCE = 5, DAC_CLOCK_DELAY = 7 };
  enum DacTriggerOutput { DAC_TRIG = 1, DAC_SYNC = 2 };

  explicit ZYN47(HWIF* hwif);
  ~ZYN47() override;

  // Operations of ZYN.
  int ReadEEPROMDB(unsigned int address) override;
  int WriteEEPROMDB(unsigned int address, unsigned int value, unsigned int code) override;
  int DebugCmd(unsigned int command, unsigned int p1, unsigned int p2, unsigned int p3, float f, unsigned int* r1,
               unsigned int* r2, unsigned int* r3) override;

  // Product hooks.
  int InitializePortLayout() override;
  int EnumerateProductSpecificIps(BaseAddress& entry) override;
  int InitializeProductSpecificSystemManager() override;
  int ParseEEPROMProductSpecific(bool reload) override;
  // The name is fixed; the options are the daughter board's, then the main board's.
  int GetProductName(std::string& text) override;
  int GetProductOptions(std::string& text) override;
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
  int SetPortParametersGpioC(ZYNPortParameters const& parameters) override;
  int GetPortParametersGpioC(ZYNPortParameters& parameters) override;
  int ValidatePortParametersGpioC(ZYNPortParameters const& parameters) override;

  ZYN47_TopLevelIo& TopLevelIo() { return m_top_level_io47; }

  // Brings both JESD204C links up: 0, -9 or the failing driver's code.
  int SynchronizeJesdInterface();

  // The TRIG and SYNC thresholds: the input's divider sets the gain from
  // DAC volts to threshold volts.
  int GetDacGain(int output, double& gain);
  int TransferToDac(int output, double volts, double& dac_volts);
  int TransferFromDac(int output, double dac_volts, double& volts);
  int SetDacVoltage(int output, double volts);
  // Drives the stored thresholds, SYNC first, before the acquisition starts.
  int StartDataAcquisition() override;
  double TrigThreshold() const { return m_trig_threshold; }
  double SyncThreshold() const { return m_sync_threshold; }

private:
  // The port event sources, in the order of the product's table.
  static std::vector<EventSourcePort> EventSourcePorts();
  // The port records of the constant parameters: 3360 or a failure.
  int InitializeConstantPorts(ZYNConstantParametersPort (&ports)[12]);
  // The ADC test-pattern debug command (pattern 0 or 5): 1 for success, 0 for failure.
  int AdcTestPattern(unsigned pattern);

  Gen4_Jesd204C m_jesd1;
  Gen4_Jesd204C m_jesd2;
  Gen4_Jesd204Phy m_jesd_phy1;
  Gen4_Jesd204Phy m_jesd_phy2;
  ZYN47_TopLevelIo m_top_level_io47;
  HWMod_SystemManagerEEPROM m_eeprom_mb;
  HWMod_SystemManagerEEPROM m_eeprom_db;
  HWMod_DACx0508 m_dac;
  HWMod_DACxx6x m_dac_trigger;
  HWMod_ADC12DJ2700 m_adc0;
  HWMod_ADC12DJ2700 m_adc1;
  double m_trig_threshold = 0.5;
  double m_sync_threshold = 0.5;
  // Created last; owned by the base as its clock-chip driver.
  ZYN47_LMK0482x* m_lmk = InstallClockChip<ZYN47_LMK0482x>();
};
