// The daughter board's chips, brought up in the order each board variant and
// hardware generation needs; and the per-board ADC clock-delay calibration.
#include "zyn5/ZYN5.h"

#include <cstring>

namespace {

// Daughter-board assemblies whose regulator keeps its stored defaults.
const char* const kWbKeepRegulator[] = {"300-000-320-A", "300-000-320-B"};
const char* const kDcKeepRegulator[] = {"300-000-319-A", "300-000-319-B", "300-000-319-C", "300-000-319-D",
                                        "300-000-319-E"};

// The match is exact, so the revision letter counts: "300-000-320-C" is not listed and takes the
// trims. N comes from the array, so a list can grow without other changes.
template <size_t N> bool IsOneOf(const char* assembly, const char* const (&list)[N]) {
  for (const char* a : list)
    if (std::strcmp(assembly, a) == 0)
      return true;
  return false;
}

constexpr unsigned int kPmBus = 0;
constexpr unsigned int kWbRegulatorAddress = 0x6A;
constexpr unsigned int kDcRegulatorAddress = 0x6C;

// One SPI chip select per chip; the DACxx6x resolution in bits.
struct DacRow {
  unsigned int chip_select, bits;
};
// The index is that of m_dac. Two selects double up without meeting: 4 serves row 2 here and the
// DACx0508 of ECO 4710 boards, which bring up row 1 at most; 5 serves row 3 and the DC board's
// first ADC, and the DC path asks for three rows.
constexpr DacRow kDacs[4] = {{1, 12}, {3, 12}, {4, 16}, {5, 12}};
constexpr unsigned int kClockChipSelect = 2;
constexpr unsigned int kDacx0508ChipSelect = 4;
constexpr unsigned int kWbAdcChipSelect[2] = {6, 7};
constexpr unsigned int kDcAdcChipSelect[2] = {5, 6};

// The leading count bounds both trim loops of InitRegulator, so with 3 the fourth slope and gain
// are not written.
constexpr ZYN5::RegulatorTrim kWbTrim = {3, {0, 0, 1, 0}, {0, 0, 1, 0}};
constexpr ZYN5::RegulatorTrim kDcTrim = {4, {0, 0, 3, 0}, {0, 0, 1, 1}};

} // namespace

// Returns a borrowed pointer, null for an index above 1, which the callers test for. The casts
// give both arms of the conditional the common base type.
HWMod_ADC* ZYN5::Adc(unsigned int index) {
  if (index > 1)
    return nullptr;
  return m_wb_board ? static_cast<HWMod_ADC*>(m_adc12dj2700[index].get())
                    : static_cast<HWMod_ADC*>(m_ad9689[index].get());
}

bool ZYN5::InitDacxx6x(unsigned int count) {
  for (unsigned int i = 0; i < count; ++i)
    if (!m_dac[i]->Init(kDacs[i].chip_select, kDacs[i].bits, 1, 1, 0.0))
      return false;
  return true;
}

bool ZYN5::InitAdcs(const unsigned int (&chip_selects)[2]) {
  for (unsigned int i = 0; i < 2; ++i) {
    HWMod_ADC* adc = Adc(i);
    if (adc == nullptr || !adc->Init(chip_selects[i], m_jesd_conf[i]))
      return false;
  }
  return true;
}

// The && chain fixes the order and stops at the first failure: the clock chip has to be reset and
// pass its write-read test before the ADCs are touched, and the DACx0508 has to show its ID before
// Setup.
bool ZYN5::InitRevisedClockAndDacs(const unsigned int (&adc_chip_selects)[2]) {
  return m_lmk0482x->Init(kClockChipSelect, true) && m_lmk0482x->Reset() && m_lmk0482x->ReadPllType() &&
         m_lmk0482x->TestWriteRead() && InitAdcs(adc_chip_selects) && m_dacx0508->Init(kDacx0508ChipSelect) &&
         m_dacx0508->VerifyChipID() && m_dacx0508->Setup();
}

// keep_defaults skips just the slope and gain trims; the prescalers are set and ProgramDefaults
// runs either way. The address doubles as the board type: 0x6A takes the WB settings, another
// address the DC prescaler.
bool ZYN5::InitRegulator(unsigned int address, const RegulatorTrim& trim, bool keep_defaults) {
  using Tps = HWMod_TPS65400;
  HWMod_TPS65400& tps = *m_tps65400;
  if (!tps.Init(kPmBus, address) || !tps.VerifyDeviceID())
    return false;
  if (address == kWbRegulatorAddress) {
    if (!tps.SetCoreControl(3, Tps::TPS65400_CORE_EXCLUDED) || !tps.SetDesiredPrescaler(2, 2) ||
        !tps.SetDesiredPrescaler(3, 2))
      return false;
  } else if (!tps.SetDesiredPrescaler(1, 2)) {
    return false;
  }
  if (!keep_defaults) {
    for (unsigned int r = 0; r < trim.count; ++r)
      if (!tps.SetDesiredSlopeCompensation(r, Tps::Tps65400SlopeCompensation(trim.slope[r])))
        return false;
    for (unsigned int r = 0; r < trim.count; ++r)
      if (!tps.SetDesiredCurrentSenseGain(r, Tps::Tps65400CurrentSenseGain(trim.gain[r])))
        return false;
  }
  return tps.ProgramDefaults() != 0;
}

int ZYN5::InitSpiHwModulesZYN5WB() {
  if (!m_eco4710_hardware)
    return m_hmc7044->Init(kClockChipSelect) && InitAdcs(kWbAdcChipSelect) && InitDacxx6x(4) ? 1 : 0;
  const bool keep = IsOneOf(m_ee_daughter->GetPCBANum(), kWbKeepRegulator);
  return InitRegulator(kWbRegulatorAddress, kWbTrim, keep) && InitRevisedClockAndDacs(kWbAdcChipSelect) &&
                 m_dac[1]->Init(kDacs[1].chip_select, kDacs[1].bits, 1, 1, 0.0) &&
                 m_gpio_expander->Init(GPIO_EXPANDER_CONFIG_1)
             ? 1
             : 0;
}

int ZYN5::InitSpiHwModulesZYN5DC() {
  if (!m_eco4710_hardware)
    return m_hmc7044->Init(kClockChipSelect) && InitAdcs(kDcAdcChipSelect) && InitDacxx6x(3) ? 1 : 0;
  // The USB 3/MTCA board's regulator is left as it is.
  if (m_firmware_kind != 1 &&
      !InitRegulator(kDcRegulatorAddress, kDcTrim, IsOneOf(m_ee_daughter->GetPCBANum(), kDcKeepRegulator)))
    return 0;
  if (!InitRevisedClockAndDacs(kDcAdcChipSelect))
    return 0;
  if (m_firmware_kind == 1)
    return m_gpio_expander->Init(GPIO_EXPANDER_CONFIG_2);
  return m_dac[1]->Init(kDacs[1].chip_select, kDacs[1].bits, 1, 1, 0.0) &&
                 m_gpio_expander->Init(GPIO_EXPANDER_CONFIG_0)
             ? 1
             : 0;
}

int ZYN5::SetupAdcClockDelays() {
  HWMod_ADC* adc[2] = {Adc(0), Adc(1)};
  if (adc[0] == nullptr || adc[1] == nullptr)
    return 0;
  unsigned char coarse[4], fine[4];
  // Stored inputs count from 1 across both ADCs, while each ADC counts its own from 1: i = 2 reads
  // input 3 and writes input 1 of adc[1]. The stored delay goes to the fine setting and the stored
  // fine delay to the super-fine one.
  for (unsigned int i = 0; i < 4; ++i) {
    coarse[i] = m_ee_zyn5->GetClockDelay(i + 1, m_nof_channels);
    fine[i] = m_ee_zyn5->GetClockFineDelay(i + 1, m_nof_channels);
  }
  // Inputs 1 and 2 of ADC 1, then of ADC 2.
  for (unsigned int i = 0; i < 4; ++i)
    if (!adc[i / 2]->SetClockFineDelay(i % 2 + 1, coarse[i]))
      return 0;
  for (unsigned int i = 0; i < 4; ++i)
    if (!adc[i / 2]->SetClockSuperFineDelay(i % 2 + 1, fine[i]))
      return 0;
  return 1;
}
