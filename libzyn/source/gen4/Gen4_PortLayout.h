// A product's front-panel and backplane ports: which exist, their pins, what
// each pin can be and carry. Filled once by the product class.
#pragma once

#include "ZYNApi.h"

#include <string>
#include <vector>

class Gen4_PortLayout {
public:
  struct Port {
    struct Pin {
      int number;
      bool input;
      bool output;
      bool level_readback;
      ZYNImpedance default_impedance;
      ZYNDirection default_direction;
      ZYNFunction default_function;
      std::vector<ZYNFunction> functions;

      bool HasFunction(ZYNFunction function) const;
    };

    ZYNPort port;
    ZYNParameterId parameter_id;
    std::string label;
    std::vector<Pin> pins;

    bool HasPin(int number) const;
    // Throws std::out_of_range for an absent pin.
    const Pin& GetPin(int number) const;
    int NumberOfInputPins() const;
    int NumberOfOutputPins() const;
    // Position of the pin among the port's input (output) capable pins.
    int InputPinIndex(int number) const;
    int OutputPinIndex(int number) const;
    ZYNPortParameters DefaultParameters() const;
  };

  std::vector<Port> ports;

  // A port's record in the constant parameters: present, with the label
  // and the pins in order (at most 16 kept).
  static ZYNConstantParametersPort ConstantRecord(const std::string& label,
                                                  const std::vector<ZYNConstantParametersPin>& pins);

  bool HasPort(ZYNPort port) const;
  bool HasPort(ZYNParameterId id) const;
  // Throw std::out_of_range for an absent port.
  const Port& GetPort(ZYNPort port) const;
  const Port& GetPort(ZYNParameterId id) const;
  ZYNParameterId GetPortEnum(ZYNPort port) const;
  ZYNPort GetPortEnum(ZYNParameterId id) const;
};
