// EEPROM image files as zyncalibrationutil reads and edits them: header,
// payload of up to 32768 bytes, checksums, the block walk, the field edits
// and the CALDATE stamp. Whatever the bytes, every block lies whole in the
// payload, edits and stamps stay inside their blocks, a stamped CALDATE
// holds every field, and the rebuild is the blocks' bytes.
//
// Input: a flag byte, then either the image file itself (bit 0) or a plain
// payload that is wrapped in a file with fitting checksums. Bits 1-2 pick
// the stamp, bits 3-7 the edited channel and parameter.
#include "CalImage.h"
#include "QuietOutput.h"
#include "eeprom/EepromLayout.h"

#include <cstdlib>
#include <cstring>

using namespace zyncal;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zyncal_fuzz::QuietOutput();
  if (size < 1 || size > 40000)
    return 0;
  const uint8_t flags = data[0];
  std::vector<uint8_t> file(data + 1, data + size);
  if ((flags & 1) == 0) {
    zynupdater::EepromFileHeader h;
    file = ImageFileBytes(h, file);
  }
  std::FILE* f = fmemopen(file.data(), file.size(), "rb");
  if (!f)
    return 0;
  ImageCopy copy;
  const int read = ReadImage(f, &copy);
  std::fclose(f);
  if (read != 0)
    return 0;
  if (copy.payload.size() > kMaxPayload)
    std::abort();
  std::string name, serial;
  BasicIdentity(copy.payload, &name, &serial);
  if (name.size() > 16 || serial.size() > 16)
    std::abort();
  WalkBlocks(copy.payload, &copy.blocks);
  uint64_t total = zyn::eeprom::kFirstBlock;
  for (const EepromBlockRecord& b : copy.blocks) {
    if (b.length < zyn::eeprom::kHeaderSize || b.data.size() != b.length)
      std::abort();
    total += b.length;
  }
  if (!copy.blocks.empty() && total > copy.payload.size())
    std::abort();
  ListBlocks(copy.blocks, 10);
  if (!IsComplete(copy.blocks))
    return 0;

  EditState state;
  state.date = "2024-02-29";
  Instruction ins;
  ins.command = kModify;
  ins.channel = (flags >> 3) & 7;
  ins.parameter = (flags & 0x40) ? kOffset : kGain;
  ins.operation = (flags & 0x80) ? kAdd : kMultiply;
  ins.value = 1.5;
  BlockList fcal = copy.blocks;
  const EditTarget target{&copy.blocks, &fcal, true, ""};
  ModifyZynprcalBlock(ins, target, &state);
  ins.parameter = kRefCal;
  ModifyZyn5Block(ins, target, &state);
  CheckGainOffsBlock(ins, copy.blocks, &state);
  const StampMode modes[] = {StampMode::kFieldCalibration, StampMode::kProductValidation, StampMode::kInService,
                             StampMode::kInService};
  if (StampCaldate(copy.blocks, modes[(flags >> 1) & 3], &state) == 0) {
    const EepromBlockRecord* b = FindBlock(copy.blocks, zyn::eeprom::kTagCalDate);
    if (!b || b->data.size() < zyn::eeprom::caldate::kSizeRev4 || b->data.size() != b->length ||
        zyn::eeprom::LoadU32(b->data.data()) != b->length)
      std::abort();
  }
  const std::vector<uint8_t> plain = AssemblePayload(copy.blocks, 1);
  total = zyn::eeprom::kFirstBlock;
  for (const EepromBlockRecord& b : copy.blocks)
    total += b.data.size();
  if (plain.size() != total)
    std::abort();
  return 0;
}
