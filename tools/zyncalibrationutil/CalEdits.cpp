// The value edits checked against the factory copy, and the CALDATE stamps.
#include "CalBlocks.h"

#include "eeprom/EepromLayout.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace zyncal {

namespace ee = zyn::eeprom;

namespace {

// The 4 revision characters of a block as printed, "%c%c%c%c".
std::string RevisionText(const EepromBlockRecord& b) {
  return std::string(reinterpret_cast<const char*>(b.data.data() + ee::kRevisionAt), ee::kRevisionSize);
}

// The FCAL part of an edit's first line; the FCAL block or null.
const EepromBlockRecord* FcalBlock(const EditTarget& t, const char* tag) {
  // The fcal pointer is followed only when this flag is set, so a target without a factory copy
  // may leave it null.
  if (!t.fcal_present)
    return nullptr;
  const EepromBlockRecord* f = FindBlock(*t.fcal, tag);
  if (f)
    std::printf("found FCAL block version %s...", RevisionText(*f).c_str());
  else
    std::printf("no FCAL block found.");
  return f;
}

void NoField(const char* what) { std::printf("\nERROR: %s. Aborting.\n", what); }

// The block an edit works on and its FCAL twin (or null), announced; the
// edit's mask bit is set. Null after the message without such a block.
EepromBlockRecord* BeginEdit(const EditTarget& t, const char* tag, const char* name, unsigned bit, EditState* state,
                             const EepromBlockRecord** fcal) {
  EepromBlockRecord* b = FindBlock(*t.blocks, tag);
  if (!b) {
    std::printf("ERROR: No %s block found in %sEEPROM contents. Aborting.\n", name, t.label);
    return nullptr;
  }
  std::printf("INFO: Modifying %s block of version %s....", name, RevisionText(*b).c_str());
  *fcal = FcalBlock(t, tag);
  std::printf("\n");
  // Bit 0 stands for a ZYNPRCAL edit and bit 2 for a ZYN5 edit, while CheckGainOffsBlock sets bit
  // 1 itself. The bits gather over all instructions, and StampCaldate stores them with the field
  // calibration date.
  state->mask |= 1u << bit;
  return b;
}

// The FCAL field beside the edited one; a damaged copy is refused.
bool FcalField(const EepromBlockRecord* fcal, size_t offset, const uint8_t** field) {
  *field = fcal ? Field(*fcal, offset, 2) : nullptr;
  // A missing FCAL block is allowed: the field stays null, the result is true, and the callers
  // make no comparison. Only a block that exists but is too short for the field stops the edit.
  if (fcal && !*field) {
    NoField("Factory calibration block does not hold the value to compare with");
    return false;
  }
  return true;
}

// Leaves the output line open. The edit finishes it with the new value, or Fits breaks it with the
// newline that begins its error message.
void ValueLine(int v, const EepromBlockRecord* fcal, int fcal_value) {
  std::printf("INFO: Modifying value of %d", v);
  if (fcal)
    std::printf(" (FCAL=%d)", fcal_value);
}

double Apply(double v, const Instruction& ins) {
  switch (ins.operation) {
  case kMultiply:
    return v * ins.value;
  case kAdd:
    return v + ins.value;
  default:
    return v;
  }
}

// A result that does not fit is refused, not wrapped.
bool Fits(double n, double low, double high) {
  // Must run before the result is cast to a 16-bit type, since converting a double outside the
  // integer's range is undefined. The finite test refuses an overflowed product, such as 30000
  // times 1e308.
  if (std::isfinite(n) && n >= low && n <= high)
    return true;
  std::printf("\nERROR: Resulting value %.0f does not fit its field (%.0f to %.0f). Aborting.\n", n, low, high);
  return false;
}

// Warnings wait for the end of the value line they concern: spliced into
// it they would split "Modifying value of ... to value of ..." in two.
void Warn(EditState* s, std::vector<const char*>* pending, const char* text) {
  // Only the pointer is kept, so the text must outlive the list; the edits pass string literals.
  pending->push_back(text);
  s->warning = true;
}

void PrintWarnings(const std::vector<const char*>& pending) {
  for (const char* text : pending) {
    std::string line(text);
    // The texts bring their own newlines at the start and sometimes at the end. Both are stripped
    // so that each warning takes exactly one line.
    line.erase(0, line.find_first_not_of('\n'));
    line.erase(line.find_last_not_of('\n') + 1);
    std::printf("%s\n", line.c_str());
  }
}

bool IsDigits(const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (p[i] < '0' || p[i] > '9')
      return false;
  return true;
}

// The field must exist, which StampCaldate ensures by first bringing the block to its revision 4
// size.
void SetDate(EepromBlockRecord& b, size_t offset, const std::string& date) {
  uint8_t* p = Field(b, offset, ee::caldate::kDateSize);
  // Clearing the whole field first keeps the tail of a longer old date from showing behind a
  // shorter new one. A date that fills the field has no terminator, which TextField allows for.
  std::memset(p, 0, ee::caldate::kDateSize);
  std::memcpy(p, date.data(), std::min<size_t>(date.size(), ee::caldate::kDateSize));
}

// Upgrades to revision 4 and makes the block hold every revision-4 field.
int UpgradeCaldate(EepromBlockRecord& b) {
  namespace cd = ee::caldate;
  const uint8_t* digits = b.data.data() + ee::kRevisionAt;
  // The revision is checked as text before it is converted, and converted before the resize below,
  // which may move the data that digits points into.
  if (!IsDigits(digits, ee::kRevisionSize)) {
    std::printf("ERROR: CALDATE block holds no valid version number. Aborting.\n");
    return 1;
  }
  const unsigned revision = ee::RevisionFromAscii(reinterpret_cast<const char*>(digits));
  // A newer revision is refused before anything in the block is changed.
  if (revision > kCalDateRevision) {
    std::printf("ERROR: CALDATE is of a future version in respect to when this tool was compiled.\n");
    std::printf("       An updated tool will be needed to upgrade the EEPROM.\n");
    return 1;
  }
  // Every stamp must land inside the block, whatever length it came with.
  if (b.data.size() < cd::kSizeRev4) {
    b.data.resize(cd::kSizeRev4, 0);
    // The size is held in three places: the data vector, the length member and the length stored
    // in the header bytes. They must change together.
    b.length = cd::kSizeRev4;
    ee::StoreU32(b.data.data() + ee::kLengthAt, b.length);
  }
  if (revision < kCalDateRevision) {
    std::printf("INFO: CALDATE is older than the currently supported version of this tool.\n");
    std::printf("      CALDATE block will now be upgraded from its version %04u to version %04u.\n", revision,
                kCalDateRevision);
    // Clears from the first field the old revision is not trusted to hold up to the end of the
    // revision 4 area: from the product validation date for revision 2, from the in-service date
    // for revision 3. The resize above makes sure that this range exists.
    const unsigned cleared = revision == 2 ? cd::kProductValidationDate : revision == 3 ? cd::kInServiceDate : 0;
    if (cleared != 0)
      std::memset(b.data.data() + cleared, 0, cd::kSizeRev4 - cleared);
    std::memcpy(b.data.data() + ee::kRevisionAt, "0004", ee::kRevisionSize);
  }
  return 0;
}

// A field that starts with a NUL or with the word Unknown counts as not assigned, so an in-service
// date can be stamped over it without the force flag.
bool DateAssigned(const EepromBlockRecord& b, size_t offset) {
  const std::string date = TextField(b, offset, ee::caldate::kDateSize);
  return !date.empty() && !StartsWith(date, "Unknown");
}

} // namespace

// Changes one signed 16-bit gain or offset in place. The new value is computed and compared with
// the factory copy first, and stored only once it is known to fit, so a refused edit leaves the
// value as it was.
int ModifyZynprcalBlock(const Instruction& ins, const EditTarget& t, EditState* state) {
  const EepromBlockRecord* f = nullptr;
  EepromBlockRecord* b = BeginEdit(t, ee::kTagPrCal, "ZYNPRCAL", 0, state, &f);
  if (!b)
    return 1;
  const bool gain = ins.parameter == kGain;
  // Each channel has one record with the gain at its start and the offset 2 bytes later. The
  // offset of channel 3 thus lies at kRecords + 2 * kRecordSize + 2. For channel 0 the result is
  // meaningless, but the next line then does not use it.
  const size_t at = ee::prcal::kRecords + ee::prcal::kRecordSize * size_t(ins.channel - 1) + (gain ? 0 : 2);
  uint8_t* p = ins.channel >= 1 && unsigned(ins.channel) <= ee::prcal::kChannels ? Field(*b, at, 2) : nullptr;
  if (!p || (ins.parameter != kGain && ins.parameter != kOffset)) {
    std::printf("ERROR: Requested change of non-existing channel. Aborting.\n");
    return 1;
  }
  const uint8_t* fp = nullptr;
  if (!FcalField(f, at, &fp))
    return 1;
  const int v = int16_t(ee::LoadU16(p));
  const int fv = fp ? int16_t(ee::LoadU16(fp)) : 0;
  ValueLine(v, f, fv);
  std::vector<const char*> pending;
  const double x = Apply(v, ins);
  // Rounds to the nearest integer with halves going up: 2.5 becomes 3 and -2.5 becomes -2.
  const double n = std::floor(x + 0.5);
  // The limits only warn and do not stop the edit. With a factory gain of 2000, a result of 1699
  // or 2301 warns.
  if (f && gain) {
    if (n <= 1023)
      Warn(state, &pending, "\nWARN: [CRITICAL] Gain value of less than 1.0 may create missing codes.");
    if (n < 0.85 * fv)
      Warn(state, &pending, "\nWARN: Modification will result in a more than 15% lower value than original factory "
                  "calibration.\n");
    if (n > 1.15 * fv)
      Warn(state, &pending, "\nWARN: Modification will result in a more than 15% higher value than original factory "
                  "calibration.\n");
  } else if (f) {
    // Offsets are compared before rounding, and a value exactly on a limit does not warn. With a
    // factory offset of 100, 600 passes quietly and 601 warns.
    if (x > 1024 || x < -1024)
      Warn(state, &pending, "\nWARN: [CRITICAL] Very large offset value after modification.");
    if (x < fv - 500)
      Warn(state, &pending, "\nWARN: Modification will result in a more than 500 codes lower value than original factory "
                  "calibration.");
    if (x > fv + 500)
      Warn(state, &pending, "\nWARN: Modification will result in a more than 500 codes higher value than original factory "
                  "calibration.");
  }
  // The warnings are printed on this path too, so they are not lost when the edit is refused.
  if (!Fits(n, INT16_MIN, INT16_MAX)) {
    PrintWarnings(pending);
    return 1;
  }
  ee::StoreU16(p, uint16_t(int16_t(n)));
  std::printf(" to value of %d.\n", int(n));
  PrintWarnings(pending);
  return 0;
}

// Works like ModifyZynprcalBlock, but on the one reference calibration value, which is unsigned
// and so ranges from 0 to 65535.
int ModifyZyn5Block(const Instruction& ins, const EditTarget& t, EditState* state) {
  const EepromBlockRecord* f = nullptr;
  EepromBlockRecord* b = BeginEdit(t, ee::kTagZyn5, "ZYN5", 2, state, &f);
  if (!b)
    return 1;
  uint8_t* p = ins.parameter == kRefCal ? Field(*b, ee::zyn5::kDacCal, 2) : nullptr;
  if (!p) {
    NoField("ZYN5 block does not hold a reference calibration value");
    return 1;
  }
  const uint8_t* fp = nullptr;
  if (!FcalField(f, ee::zyn5::kDacCal, &fp))
    return 1;
  const int v = ee::LoadU16(p);
  const int fv = fp ? ee::LoadU16(fp) : 0;
  ValueLine(v, f, fv);
  std::vector<const char*> pending;
  const double n = std::floor(Apply(v, ins) + 0.5);
  // A difference of exactly 16384 from the factory value does not warn; 16385 does, in either
  // direction.
  if (f && std::fabs(n - fv) > 16384)
    Warn(state, &pending, "\nWARN: Modification is a large change compared to the factory calibration.");
  if (!Fits(n, 0, UINT16_MAX)) {
    PrintWarnings(pending);
    return 1;
  }
  ee::StoreU16(p, uint16_t(n));
  std::printf(" to value of %d.\n", int(uint16_t(n)));
  PrintWarnings(pending);
  return 0;
}

int CheckGainOffsBlock(const Instruction& ins, BlockList& main_blocks, EditState* state) {
  const EepromBlockRecord* b = FindBlock(main_blocks, ee::kTagGainOffs);
  if (!b) {
    std::printf("ERROR: No GAINOFFS block found in EEPROM contents. Aborting.\n");
    return 1;
  }
  std::printf("Modifying GAINOFFS block of version %s...\n", RevisionText(*b).c_str());
  const uint8_t* counts = Field(*b, ee::gainoffs::kAdcs, 2);
  if (!counts) {
    NoField("GAINOFFS block does not hold its ADC and mode counts");
    return 1;
  }
  if (state->verbosity > 9)
    std::printf("NofADCs = %1u, NofModes = %1u\n", unsigned(counts[0]), unsigned(counts[1]));
  state->mask |= 1u << 1;
  // The first count byte of the block bounds the channel: with a count of 4, channels 1 to 4 pass.
  if (ins.channel < 1 || ins.channel > counts[0]) {
    std::printf("ERROR: Requested change of non-existing channel. Aborting.\n");
    return 1;
  }
  return 0;
}

// Runs the instructions in order, so a later one on the same field works on the result of the
// earlier one. The first failure ends the run, and edits already made stay in the block lists.
int CarryOutInstructions(const std::vector<Instruction>& instructions, const EditTarget& main, const EditTarget* db,
                         EditState* state) {
  for (const Instruction& ins : instructions) {
    if (ins.command == kNoCommand)
      break;
    // Tested before db is dereferenced below, which makes the pointer valid for each daughter
    // board instruction that gets past this point.
    if (ins.target == kDaughterBoard && !db) {
      std::printf("ERROR: Modification specified requires DB EEPROM to be altered, and none such was opened.\n");
      return 1;
    }
    const EditTarget& t = ins.target == kDaughterBoard ? *db : main;
    int r = 0;
    if (ins.block_kind == kPrCalBlock)
      r = ModifyZynprcalBlock(ins, t, state);
    else if (ins.block_kind == kZyn5Block)
      r = ModifyZyn5Block(ins, t, state);
    else if (ins.block_kind == kGainOffsBlock)
      r = CheckGainOffsBlock(ins, *main.blocks, state);
    if (r != 0)
      return r;
  }
  return 0;
}

// Finds or creates the CALDATE block, brings it to revision 4, then writes the date that the mode
// asks for. Call it after CarryOutInstructions with the same state, so that the mask holds the
// bits of the edits made.
int StampCaldate(BlockList& blocks, StampMode mode, EditState* state) {
  namespace cd = ee::caldate;
  EepromBlockRecord* b = FindBlock(blocks, ee::kTagCalDate);
  if (!b) {
    std::printf("INFO: Adding earlier non-existing CALDATE block of version %4s...\n", "0004");
    EepromBlockRecord added;
    std::memcpy(added.tag, ee::kTagCalDate, ee::kTagSize);
    added.length = cd::kSizeRev4;
    added.data.assign(cd::kSizeRev4, 0);
    ee::StoreHeader(added.data.data(), cd::kSizeRev4, ee::kTagCalDate, kCalDateRevision);
    added.data[ee::kMarkerAt + 1] = 0xFF;
    // The new block goes in front of the last one, because FindBlock accepts only a list that
    // still ends with LAST.
    blocks.insert(blocks.empty() ? blocks.end() : blocks.end() - 1, std::move(added));
    // Looked up again because the block was moved into the list. A null here means that the list
    // does not end with LAST.
    b = FindBlock(blocks, ee::kTagCalDate);
    if (!b) {
      std::printf("ERROR: After adding, still no block found. Internal error. Aborting. \n");
      return 1;
    }
  } else {
    std::printf("INFO: Updating CALDATE block of version %s.\n", RevisionText(*b).c_str());
    if (UpgradeCaldate(*b) != 0)
      return 1;
  }
  // Set in all modes, but only field calibration stores the mask. After a ZYNPRCAL edit alone the
  // stored value is 80000001 in hexadecimal.
  state->mask |= 1u << 31;
  if (state->date_override)
    std::printf("INFO: Date set (override): %16s\n", state->date.c_str());
  else
    std::printf("INFO: Todays date: %16s\n", state->date.c_str());
  switch (mode) {
  case StampMode::kFieldCalibration:
    std::printf("INFO: Stamped field recalibration date (and modification mask %08X).\n", unsigned(state->mask));
    ee::StoreU32(Field(*b, cd::kFieldCalibrationType, 4), state->mask);
    SetDate(*b, cd::kFieldCalibrationDate, state->date);
    break;
  case StampMode::kProductValidation:
    std::printf("INFO: Stamped product validation date.\n");
    SetDate(*b, cd::kProductValidationDate, state->date);
    break;
  case StampMode::kInService:
    if (DateAssigned(*b, cd::kInServiceDate)) {
      const std::string old = TextField(*b, cd::kInServiceDate, cd::kDateSize);
      // Without force the function leaves here, before the date is written and the modification
      // counter is raised.
      if (!state->force) {
        std::printf("ERROR: In-service date already assigned (to %s). Can not be re-assigned without setting force "
                    "flag.\n",
                    old.c_str());
        return 1;
      }
      std::printf("WARNING: In-service date already assigned (to %s). Forcing new date.\n", old.c_str());
    }
    std::printf("INFO: Stamped in service date.\n");
    SetDate(*b, cd::kInServiceDate, state->date);
    break;
  }
  uint8_t* counter = Field(*b, cd::kModificationCounter, 2);
  // Counts each successful stamp of whatever mode. The cast to 16 bits makes the counter go from
  // 65535 back to 0.
  ee::StoreU16(counter, uint16_t(ee::LoadU16(counter) + 1));
  return 0;
}

} // namespace zyncal
