// The top-level I/O IP of the ZYN43 firmware: the common board control and
// the spread-spectrum clocking of the data bus.
#pragma once

#include "ZYNApi.h"
#include "gen4/Gen4_BoardIo.h"

#include <string>

class Gen4_PortLayout;

// The port methods use two conventions for success. The three that override the base's port
// parameter calls return 400, while the per-port Set, Get and Validate methods below them return
// 0. The overrides translate between the two.
class ZYN43_TopLevelIo : public Gen4_BoardIo {
public:
  // The values index the table of clock names in the implementation, so a new source needs its
  // name at the same position.
  enum FrequencySource {
    DRAM_C1_FREQ = 0,
    PLL2_REFCLK_FREQ = 1,
    DATACLK_1X_FREQ = 2,
    DATACLK_2X_FREQ = 3,
    JESD_GTXCLK_FREQ = 4,
    PCIE_AXICLK_FREQ = 5,
    JESD_CORECLK_FREQ = 6,
    EXTREF_FREQ = 7,
    INT_OSC = 8,
  };

  ZYN43_TopLevelIo(HWIF& hwif, ZYNTraceLogger& logger, Gen4_PortLayout& layout);
  ~ZYN43_TopLevelIo() = default;

  int Enumerate(unsigned base_address) override;
  const std::string& GetModuleName() const override;

  int EnablePllClkin1(bool enable);
  int UpdateSscFromRegisters();
  int SetSscPhaseOffset500k(int value);
  int SetSscPhaseOffset1MA(int value);
  int SetSscPhaseOffset1MB(int value);
  int SetSscSpreadReduction(int value);
  int SetSscClockCyclesPerSpreadUpdate(int value);

  // Port properties: direction, termination and user-logic access per pin.
  int SetPortParameters(ZYNPortParameters const& parameters) override;
  int GetPortParameters(ZYNParameterId id, ZYNPortParameters& parameters) override;
  // Writes nothing to the hardware; SetPortParameters runs it first and goes on only when it
  // returns 400.
  int ValidatePortParameters(ZYNPortParameters const& parameters) override;
#define ZYN43_SINGLE_PIN_PORT(Port)                                                                          \
  int SetProperties##Port(int pin, ZYNDirection direction, ZYNImpedance impedance, ZYNFunction function);    \
  int GetProperties##Port(int pin, ZYNDirection& direction, ZYNImpedance& impedance, ZYNFunction& function); \
  int ValidateProperties##Port(int pin, ZYNDirection direction, ZYNImpedance impedance, ZYNFunction function);
  ZYN43_SINGLE_PIN_PORT(Trig)
  ZYN43_SINGLE_PIN_PORT(Sync)
  ZYN43_SINGLE_PIN_PORT(GpioA)
#undef ZYN43_SINGLE_PIN_PORT
  int SetPropertiesGpioB(ZYNPortParameters const& parameters);
  int GetPropertiesGpioB(ZYNPortParameters& parameters);
  int ValidatePropertiesGpioB(ZYNPortParameters const& parameters);
  int SetPropertiesGpioC(ZYNPortParameters const& parameters);
  int GetPropertiesGpioC(ZYNPortParameters& parameters);
  int ValidatePropertiesGpioC(ZYNPortParameters const& parameters);
  // Shared check of the multi-pin ports: looks at each pin of the port's layout and returns 0, or
  // -1 if one or more are unacceptable.
  int ValidatePortLayoutPort(ZYNPortParameters const& parameters);

protected:
  void LogUnknownSource(int source) override;

private:
  // Where a one-pin port has its control word, and the name it gets in log messages.
  struct SinglePin {
    unsigned offset;
    const char* label;
  };
  // Describes a port whose pins share one register: direction bits from bit 0, user-logic bits
  // from user_logic_shift.
  struct MultiPin {
    unsigned offset;
    // Pin numbers must stay below this shift. With a shift of 5, the direction bit of a pin 5
    // would be bit 5, which is pin 0's user-logic bit.
    unsigned user_logic_shift;
    unsigned written_bits;
  };
  int SetSingle(const SinglePin& port, ZYNDirection direction, ZYNImpedance impedance, ZYNFunction function);
  int GetSingle(const SinglePin& port, ZYNDirection& direction, ZYNImpedance& impedance, ZYNFunction& function);
  int ValidateSingle(const SinglePin& port, int pin, ZYNDirection direction, ZYNImpedance impedance,
                     ZYNFunction function);
  int SetMulti(const MultiPin& port, ZYNPortParameters const& parameters);
  int GetMulti(const MultiPin& port, ZYNPortParameters& parameters);

  // A reference to the layout passed to the constructor; it must outlive this object.
  Gen4_PortLayout& m_port_layout;
};

namespace LogHelpers {
ZYN_EXPORT std::string Stringify(ZYN43_TopLevelIo::FrequencySource value);
} // namespace LogHelpers
