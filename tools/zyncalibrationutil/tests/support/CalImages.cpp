#include "CalImages.h"

#include "CalImage.h"
#include "EepromImage.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zyncal_test {

namespace ee = zyn::eeprom;
using zyntest::BlockData;

std::vector<uint8_t> BuildPayload(const BoardImage& s) {
  zyntest::EepromImage image;
  image.Add("BASIC   ", 3, BlockData().Str(s.product, 16).To(66).Str(s.serial, 16).To(ee::basic::kSize));
  if (s.prcal) {
    BlockData prcal;
    for (size_t c = 0; c < 4; ++c)
      prcal.U16(unsigned(s.gains[c]) & 0xFFFF).U16(unsigned(s.offsets[c]) & 0xFFFF).U16(0).U16(0);
    image.Add("ZYNPRCAL", 2, prcal);
  }
  if (s.gainoffs_adcs >= 0)
    image.Add("GAINOFFS", 1, BlockData().U8(unsigned(s.gainoffs_adcs)).U8(3).Zeros(8));
  if (s.refcal >= 0)
    image.Add("ZYN5    ", 2, BlockData().U32(0).U16(unsigned(s.refcal)).To(ee::zyn5::kSizeRev2));
  if (s.caldate_revision >= 0) {
    BlockData d;
    d.Str(s.factory_date, 16).To(ee::caldate::kFieldCalibrationDate).Str(s.field_date, 16).U32(s.field_type);
    d.Str(s.validation_date, 16).Str(s.in_service, 16).U16(uint16_t(s.counter));
    std::vector<uint8_t> bytes = d.Get();
    bytes.resize(s.caldate_length - ee::kHeaderSize, 0);
    image.Add("CALDATE ", unsigned(s.caldate_revision), BlockData().Bytes(bytes));
  }
  if (s.filler > 0)
    image.Add("FILLER  ", 1, BlockData().Zeros(s.filler - ee::kHeaderSize));
  image.Last();
  std::vector<uint8_t> payload = image.Build();
  std::fill(payload.begin() + 4, payload.begin() + ee::kFirstBlock, s.unused_fill);
  return payload;
}

zyncal::BlockList BuildBlocks(const BoardImage& board) {
  zyncal::BlockList blocks;
  zyncal::WalkBlocks(BuildPayload(board), &blocks);
  return blocks;
}

int BlockI16(const zyncal::EepromBlockRecord& b, size_t offset) {
  return offset + 2 <= b.data.size() ? int16_t(ee::LoadU16(b.data.data() + offset)) : INT32_MIN;
}

std::string BlockText(const zyncal::EepromBlockRecord& b, size_t offset, size_t width) {
  return zyncal::TextField(b, offset, width);
}

void WriteImage(const std::string& path, const BoardImage& board) {
  ASSERT_TRUE(zynupdater::WriteEepromFile(path, zynupdater::kEepromImageVersion, board.serial, BuildPayload(board)));
}

std::vector<uint8_t> ReadCheckedImage(const std::string& path) {
  std::vector<uint8_t> payload;
  zynupdater::EepromFileHeader header;
  if (zynupdater::ReadEepromImageFile(path, &payload, &header) != 0)
    return {};
  zynupdater::ScrambleEepromData(payload.data(), payload.data(), payload.size());
  if (zynupdater::CheckEepromImage(payload, header) != 0)
    return {};
  return payload;
}

} // namespace zyncal_test
