// Register access of a firmware-module driver. Rules every implementation
// keeps: 0xFFFFFFFF is the base of an absent module and is refused; Write
// with mask 0 replaces the register, otherwise the bits set in mask keep
// their old value (new = (old & mask) | (value & ~mask)) and a failed read
// fails the write; addresses are byte addresses of 32-bit registers.
#pragma once

class GenMod_Register {
public:
  virtual ~GenMod_Register() {}
  virtual int Write(unsigned int address, unsigned int mask, unsigned int value) = 0;
  virtual int Read(unsigned int address, unsigned int* value) = 0;
  virtual int BlockRead(unsigned int address, unsigned int* data, unsigned int num_bytes, unsigned int mode) = 0;
  virtual int BlockWrite(unsigned int address, unsigned int* data, unsigned int num_bytes, unsigned int mode) = 0;
};

namespace zyn {
constexpr unsigned int kModuleAbsent = 0xFFFFFFFF;

// The keep-mask rule, in one place.
constexpr unsigned int KeepMasked(unsigned int old_value, unsigned int keep_mask, unsigned int value) {
  return (old_value & keep_mask) | (value & ~keep_mask);
}
} // namespace zyn
