/*
 * Answers questions about a product's ports and pins and builds the zero-filled API records that
 * describe them. Ports are found by port or by parameter id and pins by number, each with a linear
 * search in which the first match wins. The Has methods tell whether an entry exists, while the
 * Get methods throw when it does not. References returned by the Get methods point into the
 * vectors, so they last only while those vectors are unchanged.
 */
#include "gen4/Gen4_PortLayout.h"

#include "ZYNConstants.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

bool Gen4_PortLayout::Port::Pin::HasFunction(ZYNFunction function) const {
  return std::find(functions.begin(), functions.end(), function) != functions.end();
}

bool Gen4_PortLayout::Port::HasPin(int number) const {
  return std::any_of(pins.begin(), pins.end(), [number](const Pin& p) { return p.number == number; });
}

const Gen4_PortLayout::Port::Pin& Gen4_PortLayout::Port::GetPin(int number) const {
  for (const Pin& p : pins)
    if (p.number == number)
      return p;
  throw std::out_of_range("no such pin");
}

int Gen4_PortLayout::Port::NumberOfInputPins() const {
  return int(std::count_if(pins.begin(), pins.end(), [](const Pin& p) { return p.input; }));
}

int Gen4_PortLayout::Port::NumberOfOutputPins() const {
  return int(std::count_if(pins.begin(), pins.end(), [](const Pin& p) { return p.output; }));
}

// Counts the input pins with a lower number, so the order of the list does not matter. With inputs
// 1 and 3 and an output-only pin 0, pin 3 has index 1. A number that is absent or not an input
// gives a count too, not an error.
int Gen4_PortLayout::Port::InputPinIndex(int number) const {
  return int(std::count_if(pins.begin(), pins.end(), [number](const Pin& p) { return p.input && p.number < number; }));
}

int Gen4_PortLayout::Port::OutputPinIndex(int number) const {
  return int(std::count_if(pins.begin(), pins.end(), [number](const Pin& p) { return p.output && p.number < number; }));
}

ZYNPortParameters Gen4_PortLayout::Port::DefaultParameters() const {
  ZYNPortParameters p;
  // Clearing the whole record first leaves zeros for pins the port does not have.
  std::memset(&p, 0, sizeof p);
  p.id = parameter_id;
  p.magic = zyn::kParameterMagic;
  constexpr int kPins = int(sizeof p.pin / sizeof p.pin[0]);
  for (const Pin& pin : pins) {
    // The pin number is the index into the record's array, so a number outside it is skipped
    // instead of being written past the end.
    if (pin.number < 0 || pin.number >= kPins)
      continue;
    ZYNPortParametersPin& record = p.pin[pin.number];
    record.input_impedance = pin.default_impedance;
    record.direction = pin.default_direction;
    record.function = pin.default_function;
  }
  return p;
}

bool Gen4_PortLayout::HasPort(ZYNPort port) const {
  return std::any_of(ports.begin(), ports.end(), [port](const Port& p) { return p.port == port; });
}

bool Gen4_PortLayout::HasPort(ZYNParameterId id) const {
  return std::any_of(ports.begin(), ports.end(), [id](const Port& p) { return p.parameter_id == id; });
}

const Gen4_PortLayout::Port& Gen4_PortLayout::GetPort(ZYNPort port) const {
  for (const Port& p : ports)
    if (p.port == port)
      return p;
  throw std::out_of_range("no such port");
}

const Gen4_PortLayout::Port& Gen4_PortLayout::GetPort(ZYNParameterId id) const {
  for (const Port& p : ports)
    if (p.parameter_id == id)
      return p;
  throw std::out_of_range("no such port");
}

// Both translations go through GetPort and so throw for an absent port.
ZYNParameterId Gen4_PortLayout::GetPortEnum(ZYNPort port) const { return GetPort(port).parameter_id; }

ZYNPort Gen4_PortLayout::GetPortEnum(ZYNParameterId id) const { return GetPort(id).port; }

ZYNConstantParametersPort Gen4_PortLayout::ConstantRecord(const std::string& label,
                                                          const std::vector<ZYNConstantParametersPin>& pins) {
  ZYNConstantParametersPort record;
  std::memset(&record, 0, sizeof record);
  record.is_present = 1;
  // Extra pins are dropped, and nof_pins reports the number kept. Pins are packed in list order
  // here, not placed by their number as in DefaultParameters.
  const size_t n = std::min(pins.size(), sizeof record.pin / sizeof record.pin[0]);
  record.nof_pins = int(n);
  std::memcpy(record.pin, pins.data(), n * sizeof record.pin[0]);
  // At most one byte less than the field is copied, so the zero from the memset still ends a label
  // that was cut.
  std::memcpy(record.label, label.data(), std::min(label.size(), sizeof record.label - 1));
  return record;
}
