/*
 * Supplies the RX540's row and packs its five status flags into one word, where flag 0, read from
 * status bit 4, lands in bit 3.
 */
#include "RX540.h"

namespace {
const RFUnit::Row kRow = {"RX540", 90540, 36, 80000, 33, 0.0f, true};
constexpr unsigned kFlags = 5;
} // namespace

RX540::RX540(HWIF* hwif) : RF540Unit(hwif, kRow) {}

int RX540::ReadDeviceStatus() { return ReadReversedFlags(kFlags); }

// Status bits 0, 1, 2, 4, 3 in word bits 0-4.
unsigned int RX540::StatusWord() const {
  return unsigned(m_flags[4]) | unsigned(m_flags[3]) << 1 | unsigned(m_flags[2]) << 2 | unsigned(m_flags[0]) << 3 |
         unsigned(m_flags[1]) << 4;
}
