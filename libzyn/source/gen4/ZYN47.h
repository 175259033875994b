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
  static constexpr unsigned kUserArea = 0xC000;
  // Daughter-board byte writes below this need the guard word.
  static constexpr unsigned kDaughterboardGuardedEnd = 0x8000;
  enum DacOutput { DAC_REFERENCE = 5, DAC_CLOCK_DELAY = 7 };
  enum DacTriggerOutput { DAC_TRIG = 1, DAC_SYNC = 2 };

  explicit ZYN47(HWIF* hwif);
  ~ZYN47() override;

  // Operations of ZYN.
  int ReadEEPROMDB(unsigned int address) override;
  int WriteEEPROMDB(unsigned int address, unsigned int value, unsigned int code) override;
  int ReadEeprom(ZYNEeprom target, unsigned int address, void* data, unsigned long size) override;
  int WriteEeprom(ZYNEeprom target, unsigned int address, void const* data, unsigned long size) override;
  int DebugCmd(unsigned int command, unsigned int p1, unsigned int p2, unsigned int p3, float f, unsigned int* r1,
               unsigned int* r2, unsigned int* r3) override;

  // Product hooks.
  int InitializePortLayout() override { return -8; }
  int EnumerateProductSpecificIps(BaseAddress& entry) override;
  int InitializeProductSpecificSystemManager() override;
  int ParseEEPROMProductSpecific(bool reload) override;
  HWMod_EEPROM* GetMbEeprom() override { return &m_eeprom_mb; }
  int GetProductSerialNumber(std::string& text) override;
  int GetProductName(std::string& text) override;
  int GetProductOptions(std::string& text) override;
  int SetupDevice(SetupMode mode) override;
  int GetSubsampleGridRatio(int& ratio) override;
  int SetClockSystemParameters(ZYNClockSystemParameters const& parameters) override;
  int ValidateClockSystemParameters(ZYNClockSystemParameters const& parameters) override;
  int InitializeEventSourcePortParameters(ZYNParameterId, ZYNEventSourcePortParameters&) override { return -8; }
  int InitializeEventSourcePortParameters(ZYNEventSourcePortParameters (&)[12]) override { return -8; }
  int GetEventSourcePortParameters(ZYNParameterId, ZYNEventSourcePortParameters&) override { return -8; }
  int GetEventSourcePortParameters(ZYNEventSourcePortParameters (&)[12]) override { return -8; }
  int SetEventSourcePortParameters(ZYNParameterId, ZYNEventSourcePortParameters const&) override { return -8; }
  int SetEventSourcePortParameters(ZYNEventSourcePortParameters const (&)[12]) override { return -8; }
  int ValidateEventSourcePortParameters(ZYNParameterId, ZYNEventSourcePortParameters const&) override { return -8; }
  int ValidateEventSourcePortParameters(ZYNEventSourcePortParameters const (&)[12]) override { return -8; }
  int SetPortParametersClk(ZYNPortParameters const&) override { return -8; }
  int GetPortParametersClk(ZYNPortParameters&) override { return -8; }
  int ValidatePortParametersClk(ZYNPortParameters const&) override { return -8; }
  int SetDcOffsetDac(int channel, unsigned code) override;
  int GetDcOffsetDac(int channel, unsigned& code) override;
  int GetDcOffsetDacBitWidth(int channel, int& width) override;
  // The variable DC offset is feature 1 of the main-board FEATURES block.
  int InitializeConstantParameters(int channel, ZYNConstantParametersChannel& parameters) override {
    return InitializeProductConstantParameters(channel, parameters, 1);
  }
  int InitializeConstantParameters(ZYNConstantParameters& parameters) override {
    return InitializeProductConstantParameters(parameters);
  }

  ZYN47_TopLevelIo& TopLevelIo() { return m_top_level_io47; }

  // Brings both JESD204C links up: 0, -9 or the failing driver's code.
  int SynchronizeJesdInterface();

private:
  // The debug commands of the clock chip and the ADCs: 1 for success, 0 for
  // failure or an unknown command.
  int ChipDebugCmd(unsigned command, unsigned p1, unsigned p2, unsigned p3);
  int AdcTestPattern(unsigned pattern);
  ZYN47_LMK0482x* InstallClockChip();
  int Measure(int source);
  int CheckDramCalibration();
  int AfeOffsetOutput(int channel, unsigned& output, const char* function, int line);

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
  ZYN47_LMK0482x* m_lmk = InstallClockChip();
};
