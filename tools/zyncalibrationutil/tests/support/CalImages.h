// EEPROM images for the calibration utility's tests: a board's directory
// described by the few fields the tool edits, built with the suite's image
// builder and written by the updater's own writer.
#pragma once

#include "CalBlocks.h"

#include <array>
#include <string>
#include <vector>

namespace zyncal_test {

struct BoardImage {
  std::string product = "ZYN21";
  std::string serial = "KRV-A0042";
  bool prcal = true;
  std::array<int, 4> gains{{1024, 1100, 1024, 1024}};
  std::array<int, 4> offsets{{0, 0, 0, 0}};
  int caldate_revision = 4; // -1: no CALDATE block
  size_t caldate_length = 124;
  std::string factory_date = "2024-01-15";
  std::string field_date; // at 70, with its type at 86
  uint32_t field_type = 0;
  std::string validation_date; // at 90
  std::string in_service;      // at 106
  int16_t counter = 0;         // at 122
  int gainoffs_adcs = -1;      // a GAINOFFS block with this many ADCs
  int refcal = -1;             // a ZYN5 block with this reference value
  size_t filler = 0;           // a FILLER block of this length
  uint8_t unused_fill = 0;     // payload bytes 4 to 15
};

std::vector<uint8_t> BuildPayload(const BoardImage& board);
zyncal::BlockList BuildBlocks(const BoardImage& board);

// The block's bytes at offset as little-endian int16 and as text.
int BlockI16(const zyncal::EepromBlockRecord& b, size_t offset);
std::string BlockText(const zyncal::EepromBlockRecord& b, size_t offset, size_t width = 16);

// Writes an image file of the payload (version 1, serial from the board).
void WriteImage(const std::string& path, const BoardImage& board);

// The plain payload of an image file, checked as the updater checks it
// before writing a board; empty when that fails.
std::vector<uint8_t> ReadCheckedImage(const std::string& path);

} // namespace zyncal_test
