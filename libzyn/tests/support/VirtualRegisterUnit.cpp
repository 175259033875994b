/*
 * Answers virtual-register and calibration reads from maps a test can change, and records the
 * register traffic for it to compare. Calibration reads go through one lookup and are not
 * recorded.
 */
#include "VirtualRegisterUnit.h"

namespace zyntest {

std::atomic<int> VirtualRegisterUnit::destroyed{0};

// The product id is read through the pointer before ownership is taken, so opened must not be
// null.
VirtualRegisterUnit::VirtualRegisterUnit(HWIF* opened) : HWIF(opened->GetProductID()), m_opened(opened) {
  // Both tables start with the same words, so a test that needs them to differ changes one
  // afterwards.
  for (unsigned table : {33u, 36u}) {
    u32_tables[table] = {{4, 0x10000123u}, {8, 0xB0B0B0B0u}, {12, 0xC0C0C0C0u}, {16, 0xD0D0D0D0u}};
    f32_tables[table] = {{36, 1.23f}, {40, 2.5f}};
  }
}

VirtualRegisterUnit::~VirtualRegisterUnit() { ++destroyed; }

int VirtualRegisterUnit::vRegWrite(unsigned char reg, int length, unsigned long long value) {
  // Recorded before the result is returned, so writes set to fail are listed too.
  writes.push_back({reg, length, value});
  return write_result;
}

int VirtualRegisterUnit::vRegRead(unsigned char reg, int address_length, unsigned long long address, int data_length,
                                  unsigned int* value) {
  reads.push_back({reg, address_length, address, data_length});
  // A negative result leaves *value untouched; otherwise a register without a preset reads as 0.
  if (read_result >= 0 && value != nullptr) {
    auto it = registers.find(reg);
    *value = it == registers.end() ? 0 : it->second;
  }
  return read_result;
}

namespace {
// A word of a calibration table; 0 when the table or the offset is missing.
template <class T>
int Lookup(const std::map<unsigned, std::map<unsigned, T>>& tables, unsigned table, unsigned offset, T* value) {
  // Uses find, so a missing table or offset is not created, and *value keeps its old content.
  auto t = tables.find(table);
  if (t == tables.end() || value == nullptr)
    return 0;
  auto it = t->second.find(offset);
  if (it == t->second.end())
    return 0;
  *value = it->second;
  return 1;
}
} // namespace

int VirtualRegisterUnit::vReadCalU32(unsigned int table, unsigned int offset, unsigned int* value) {
  return Lookup(u32_tables, table, offset, value);
}

int VirtualRegisterUnit::vReadCalF32(unsigned int table, unsigned int offset, float* value) {
  return Lookup(f32_tables, table, offset, value);
}

} // namespace zyntest
