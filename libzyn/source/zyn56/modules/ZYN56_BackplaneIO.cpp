#include "zyn56/modules/ZYN56_BackplaneIO.h"

using zyn56::kAbsent;

namespace {
enum PxieReg : unsigned int { kPxi = 2, kGpio, kGpioDirection, kGpioInput, kGpdi, kGpdo, kSupply, kMux };
constexpr unsigned int kPortBits = 0xFFFFF000; // the ports have 12 pins
constexpr unsigned int kDirectionBits = 0xFFFFFFC0;
constexpr unsigned int kMaxPin = 11;
constexpr unsigned int kMuxStrobe = 8;
} // namespace

const unsigned int ZYN6_PXIEIO::m_rf_addr[3][2] = {{0x00, kAbsent}, {0x04, kAbsent}, {0x0C, kAbsent}};
const unsigned int ZYN5_PXIEIO::m_rf_addr[10][2] = {{0x00, kAbsent}, {0x04, kAbsent}, {0x0C, kAbsent}, {0x10, kAbsent},
                                                    {0x14, kAbsent}, {0x18, kAbsent}, {0x20, kAbsent}, {0x1C, kAbsent},
                                                    {0x24, kAbsent}, {0x28, kAbsent}};
const unsigned int ZYN5_MTCAIO::m_rf_addr[4][2] = {{0x00, kAbsent}, {0x04, kAbsent}, {0x0C, kAbsent}, {0x10, kAbsent}};

ZYN6_PXIEIO::ZYN6_PXIEIO(ZYN* device, GenMod_Register* reg, ZYNTraceLogger* logger)
    : ZYN6_PXIEIO(device, reg, logger, m_rf_addr, 3) {}
ZYN6_PXIEIO::ZYN6_PXIEIO(ZYN* device, GenMod_Register* reg, ZYNTraceLogger* logger, RegisterTable map,
                         unsigned int size)
    : ZYN56_Module(reg, logger, zyn56::kPXIEIO, map, size), m_device(device) {}

int ZYN6_PXIEIO::SetDirectionPXI(unsigned char direction) {
  GENMOD_BOUND_OR_FAIL("SetDirectionPXI");
  return Write(kPxi, 0xFFFFFFE7, unsigned(direction & 3) << 3);
}

ZYN5_PXIEIO::ZYN5_PXIEIO(ZYN* device, GenMod_Register* reg, ZYNTraceLogger* logger)
    : ZYN6_PXIEIO(device, reg, logger, m_rf_addr, 10) {}

int ZYN5_PXIEIO::Initialized(unsigned int reg, unsigned int bit, bool on) {
  return AssertInitialized() ? WriteBit(reg, bit, on) : 0;
}
int ZYN5_PXIEIO::EnablePXI10M(bool on) { return Initialized(kPxi, 0, on); }
int ZYN5_PXIEIO::EnablePXI100M(bool on) { return Initialized(kPxi, 1, on); }
int ZYN5_PXIEIO::EnablePXISync(bool on) { return Initialized(kPxi, 2, on); }
int ZYN5_PXIEIO::EnableGPDO(bool on) { return Initialized(kSupply, 1, on); }
int ZYN5_PXIEIO::EnableGPIOSupplyOutput(unsigned int on) { return Initialized(kSupply, 0, on != 0); }

int ZYN5_PXIEIO::SetGPIODirection(unsigned int directions, unsigned int keep) {
  GENMOD_BOUND_OR_FAIL("SetGPIODirection");
  return Write(kGpioDirection, keep | kDirectionBits, directions);
}

int ZYN5_PXIEIO::ReadPort(const char* function, int line, unsigned int reg, unsigned int* value) {
  if (Unbound(function, line))
    return 0;
  return value == nullptr ? 0 : Read(reg, value);
}

int ZYN5_PXIEIO::GetGPIODirection(unsigned int* directions) {
  if (Unbound("GetGPIODirection", __LINE__))
    return 0;
  return directions == nullptr ? 1 : Read(kGpioDirection, directions);
}

int ZYN5_PXIEIO::ReadGPIO(unsigned int* levels) { return ReadPort("ReadGPIO", __LINE__, kGpioInput, levels); }
int ZYN5_PXIEIO::ReadGPDI(unsigned int* levels) { return ReadPort("ReadGPDI", __LINE__, kGpdi, levels); }

int ZYN5_PXIEIO::UpdatePort(const char* function, int line, unsigned int reg, unsigned int levels, unsigned int keep) {
  if (Unbound(function, line))
    return 0;
  unsigned int old = 0;
  if (!Read(reg, &old))
    return 0;
  return Write(reg, kPortBits, (old & keep) | (levels & ~keep));
}

int ZYN5_PXIEIO::SetGPIO(unsigned int levels, unsigned int keep) {
  return UpdatePort("SetGPIO", __LINE__, kGpio, levels, keep);
}
int ZYN5_PXIEIO::SetGPDO(unsigned int levels, unsigned int keep) {
  return UpdatePort("SetGPDO", __LINE__, kGpdo, levels, keep);
}

bool ZYN5_PXIEIO::MuxSupported(const char* function, unsigned int pin) {
  if (!VersionGreaterOrEqual(1, 4)) {
    char name[kNameSize] = {};
    GetModuleName(name);
    ZYN56_ERROR(function, "Function not supported by current firmware. Requires %s v1.4 or later.\n", name);
    return false;
  }
  if (pin > kMaxPin) {
    ZYN56_ERROR(function, "Invalid GPIO pin ID %u. Valid range is [11, 0].\n.", pin);
    return false;
  }
  return true;
}

int ZYN5_PXIEIO::SelectGPIOMuxPin(unsigned int pin) {
  return MuxSupported("SelectGPIOMuxPin", pin) ? Write(kMux, 0xFFFFE1FF, pin << 9) : 0;
}

int ZYN5_PXIEIO::StrobeGPIOMuxFunction() { return VersionGreaterOrEqual(1, 4) ? Strobe(kMux, kMuxStrobe) : 0; }

int ZYN5_PXIEIO::SetFunctionGPIO(int function, int pin) {
  if (!MuxSupported("SetFunctionGPIO", unsigned(pin)))
    return 0;
  const bool valid = function == 0 || function == 1;
  if (SelectGPIOMuxPin(unsigned(pin)) && valid)
    return Write(kMux, 0xFFFFFF00, unsigned(function)) && StrobeGPIOMuxFunction();
  if (!valid)
    ZYN56_ERROR("SetFunctionGPIO", "Invalid GPIO function %u for pin %u. Valid functions are {0, 1}.\n.",
                unsigned(function), unsigned(pin));
  return 0;
}

ZYN5_MTCAIO::ZYN5_MTCAIO(ZYN* device, GenMod_Register* reg, ZYNTraceLogger* logger)
    : ZYN56_Module(reg, logger, zyn56::kMTCAIO, m_rf_addr, 4), m_device(device) {}

int ZYN5_MTCAIO::EnableTCLKA(bool on) { return AssertInitialized() ? WriteBit(2, 0, on) : 0; }
int ZYN5_MTCAIO::EnableTCLKB(bool on) { return AssertInitialized() ? WriteBit(2, 1, on) : 0; }
