#include "CalModes.h"

#include "CalImage.h"
#include "eeprom/EepromLayout.h"

#include <cstring>
#include <memory>

namespace zyncal {

namespace ee = zyn::eeprom;

namespace {

constexpr size_t kMaxRawFile = zynupdater::kEepromWindowSize, kMinRawFile = 200;

// Base-name suffixes, in FileNames order.
constexpr const char* kBaseNameSuffixes[] = {"_eeprom_dump.hex",     "_eeprom_fcal_dump.hex",
                                             "_eeprom_db_dump.hex",  "_eeprom_db_fcal_dump.hex",
                                             "_eeprom_modified.hex", "_eeprom_db_modified.hex"};
constexpr size_t kBaseNameCut = 16;

// Only the base name itself is cut: a cut directory names another folder.
FileNames FromBaseName(const std::string& base) {
  const size_t slash = base.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : base.substr(0, slash + 1);
  const std::string name = base.substr(dir.size()).substr(0, kBaseNameCut);
  FileNames n;
  std::string* fields[] = {&n.main, &n.fcal, &n.db, &n.db_fcal, &n.out, &n.out_db};
  for (size_t i = 0; i < 6; ++i)
    *fields[i] = dir + name + kBaseNameSuffixes[i];
  return n;
}

FileNames NamesOf(const Settings& s, int verbosity) {
  FileNames n = s.base_name.empty() ? s.Files() : FromBaseName(s.base_name);
  if (verbosity > 0) {
    std::printf(" EEPROM FILE           : %s\n", n.main.c_str());
    std::printf(" EEPROM FILE (FCAL)    : %s\n", n.fcal.c_str());
    std::printf(" EEPROM FILE (DB)      : %s\n", n.db.c_str());
    std::printf(" EEPROM FILE (DB)(FCAL): %s\n", n.db_fcal.c_str());
  }
  return n;
}

bool HasBit31(const EepromBlockRecord& b, size_t offset) {
  const uint8_t* p = Field(b, offset, 4);
  return p && (ee::LoadU32(p) & 0x80000000u) != 0;
}

bool Unset(const std::string& date) { return date.empty() || StartsWith(date, "Unknown"); }

void ReportCaldate(const EepromBlockRecord& b) {
  namespace cd = ee::caldate;
  const char* rev = reinterpret_cast<const char*>(b.data.data() + ee::kRevisionAt);
  std::printf("INFO: Found CALDATE block of version %c%c%c%c (block length = %d bytes).\n", rev[0], rev[1], rev[2],
              rev[3], int(b.length));
  std::printf("EEPROM CALDATE block contents:\n");
  auto date = [&b](size_t offset) { return TextField(b, offset, cd::kDateSize); };
  std::printf("  Factory calibration date    : %s\n", date(cd::kCalibrationDate).c_str());
  bool digits = true;
  for (int i = 0; i < 4; ++i)
    digits = digits && rev[i] >= '0' && rev[i] <= '9';
  const unsigned revision = digits ? ee::RevisionFromAscii(rev) : 0;
  if (revision >= 2) {
    if (HasBit31(b, cd::kRecalibrationType))
      std::printf("  Partial recalibration date  : %s (type=%04X)\n", date(cd::kRecalibrationDate).c_str(),
                  unsigned(ee::LoadU32(Field(b, cd::kRecalibrationType, 4))));
    if (HasBit31(b, cd::kFieldCalibrationType))
      std::printf("  Field calibration date      : %s (type=%04X)\n", date(cd::kFieldCalibrationDate).c_str(),
                  unsigned(ee::LoadU32(Field(b, cd::kFieldCalibrationType, 4))));
  }
  if (revision >= 3) {
    const std::string validation = date(cd::kProductValidationDate), in_service = date(cd::kInServiceDate);
    if (!Unset(validation))
      std::printf("  Product validation date     : %s\n", validation.c_str());
    std::printf("  In service registered date  : %s\n", Unset(in_service) ? "---" : in_service.c_str());
  }
  if (revision >= 4)
    if (const uint8_t* counter = Field(b, cd::kModificationCounter, 2))
      std::printf("  Modification counter        : %d\n", int(int16_t(ee::LoadU16(counter))));
  std::printf("INFO: End of CALDATE information.\n");
}

int Patch(const Settings& s, ImageSet& main, ImageSet& db, EditState* state) {
  std::vector<std::string> lines;
  if (!s.mod_file.empty()) {
    const std::string& path = s.mod_file;
    InputFile f = OpenInput(path);
    if (!f) {
      std::printf("ERROR: Failed to open modification file %s.\n", path.c_str());
      SayWhyNotOpened(path);
    } else if (!ReadCommandLines(f.get(), &lines))
      return 1;
    else
      std::printf("INFO: Added %03zu modification lines.\n", lines.size());
  } else {
    if (!SplitCommandLine(s.mod_line, &lines))
      return 1;
    std::printf("INFO: Added %03zu modification lines.\n", lines.size());
  }
  ParseContext context;
  context.main_serial = main.serial;
  context.main_name = main.product_name;
  if (db.open) {
    context.db_serial = db.serial;
    context.db_name = db.product_name;
  }
  // The product of the image opened last.
  context.product = db.open ? db.product : main.product;
  context.verbosity = state->verbosity;
  std::vector<Instruction> instructions;
  if (ParseModificationCommands(lines, context, &instructions) != 0)
    return 1;
  const EditTarget main_target{&main.current.blocks, &main.fcal.blocks, main.fcal_present, ""};
  const EditTarget db_target{&db.current.blocks, &db.fcal.blocks, db.fcal_present, "DB "};
  if (CarryOutInstructions(instructions, main_target, db.open ? &db_target : nullptr, state) != 0)
    return 1;
  return StampCaldate(main.current.blocks, StampMode::kFieldCalibration, state);
}

// The updater refuses at the board an image its reader finds a block
// directory fault in (a block not marked valid above all): such an output is
// not written, unless forced, and then with a warning.
int CheckAsTheUpdaterReads(const std::vector<uint8_t>& plain, const char* prefix, bool force) {
  size_t invalid_at = 0;
  if (zynupdater::ValidateEepromDirectory(plain.data(), plain.size(), true, &invalid_at) == 0)
    return 0;
  std::string fault = "its block directory is broken";
  if (invalid_at != 0) {
    std::string tag(reinterpret_cast<const char*>(plain.data() + invalid_at + ee::kTagAt), ee::kTagSize);
    tag.erase(tag.find_last_not_of(' ') + 1);
    fault = "block " + tag + " is marked invalid";
  }
  if (!force) {
    std::printf("ERROR: %sEEPROM content cannot be written to a board: %s, and the updater refuses it. Nothing "
                "is written.\n",
                prefix, fault.c_str());
    return 1;
  }
  std::printf("WARN: %sEEPROM content is written as forced, but %s, and the updater refuses it at the board.\n", prefix,
              fault.c_str());
  return 0;
}

// The rebuilt image of one set, checked against what a board holds.
int Rebuild(const ImageCopy& copy, const char* prefix, int verbosity, bool force, std::vector<uint8_t>* file) {
  const std::vector<uint8_t> plain = AssemblePayload(copy.blocks, verbosity);
  if (plain.size() > kMaxOutputPayload) {
    std::printf("ERROR: %sEEPROM content of %zu bytes is larger than the %u bytes a board EEPROM holds. "
                "Aborting.\n",
                prefix, plain.size(), unsigned(kMaxOutputPayload));
    return 1;
  }
  int32_t sum = 0;
  uint8_t x = 0;
  zynupdater::EepromChecksum(plain.data(), plain.size(), &sum, &x);
  if (verbosity > 9) {
    std::printf("%sEEPROM checksums before = %u %u \n", prefix, unsigned(copy.header.checksum),
                unsigned(copy.header.xor_value));
    std::printf("%sEEPROM checksums after = %u %u \n", prefix, unsigned(sum), unsigned(x));
  }
  if (plain.size() == copy.header.payload_length && sum == copy.header.checksum && x == copy.header.xor_value)
    std::printf("WARN: %sEEPROM content was NOT altered during modification. Consider checking.\n", prefix);
  else
    std::printf("INFO: %sEEPROM content was altered during modification.\n", prefix);
  if (CheckAsTheUpdaterReads(plain, prefix, force) != 0)
    return 1;
  *file = ImageFileBytes(copy.header, plain);
  return 0;
}

} // namespace

int Convert(const Settings& s, int verbosity) {
  InputFile f = OpenInput(s.in_main);
  if (!f) {
    std::printf("ERROR: Raw EEPROM file %s could not be opened.\n", s.in_main.c_str());
    SayWhyNotOpened(s.in_main);
    return 1;
  }
  std::vector<uint8_t> raw(kMaxRawFile + 1);
  raw.resize(std::fread(raw.data(), 1, raw.size(), f.get()));
  if (raw.size() > kMaxRawFile) {
    std::printf("ERROR: Bad file format detected (too large).n");
    return 1;
  }
  if (raw.size() < kMinRawFile) {
    std::printf("ERROR: Bad file format detected (too small).n");
    return 1;
  }
  if (!ee::IsMapVersion(raw.data())) {
    std::printf("ERROR: Bad file format detected (not proper raw EEPROM contents).n");
    return 1;
  }
  std::string name, serial;
  BasicIdentity(raw, &name, &serial);
  if (verbosity > 0) {
    std::printf("[INFO] Raw file contains: Serial: %9s Product name: %-15s\n", serial.c_str(), name.c_str());
    std::printf("[INFO] Raw file contains %u bytes of EEPROM data.\n", unsigned(raw.size()));
  }
  if (CheckAsTheUpdaterReads(raw, "", s.force) != 0)
    return 1;
  zynupdater::EepromFileHeader header;
  std::strncpy(header.serial, serial.c_str(), zynupdater::kEepromFileSerialChars);
  if (!WriteOutputFiles({{s.out, ImageFileBytes(header, raw)}})) {
    std::printf("ERROR: Error writing converted output file.\n");
    return 1;
  }
  return 0;
}

int Report(const Settings& s, int verbosity) {
  const FileNames n = NamesOf(s, verbosity);
  ImageSet set;
  if (OpenImageSet(n.main, n.fcal, "", verbosity, &set) != 0 || RequireComplete(set.current.blocks, "") != 0)
    return 1;
  const EepromBlockRecord* b = FindBlock(set.current.blocks, ee::kTagCalDate);
  if (!b) {
    std::printf("ERROR: Could not find any CALDATE block in EEPROM contents.\n");
    return 1;
  }
  ReportCaldate(*b);
  return 0;
}

int ListPatchStamp(const Settings& s, EditState* state) {
  const int verbosity = state->verbosity;
  const FileNames n = NamesOf(s, verbosity);
  ImageSet main, db;
  if (OpenImageSet(n.main, n.fcal, "", verbosity, &main) != 0)
    return 1;
  if (!n.db.empty() && (s.target & 2) != 0 && OpenImageSet(n.db, n.db_fcal, "(DB)", verbosity, &db) != 0)
    return 1;
  if (s.list) {
    ListBlocks(main.current.blocks, verbosity);
    if (RequireComplete(main.current.blocks, "") != 0)
      return 1;
  }
  const bool writes = s.patch || s.in_service || s.product_validation;
  if (!writes)
    return 0;
  // An incomplete list has no defined rebuild.
  if (RequireComplete(main.current.blocks, "") != 0 || (db.open && RequireComplete(db.current.blocks, "DB ") != 0))
    return 1;
  int r = 0;
  if (s.patch)
    r = Patch(s, main, db, state);
  else
    r = StampCaldate(main.current.blocks, s.in_service ? StampMode::kInService : StampMode::kProductValidation, state);
  if (r != 0)
    return 1;
  if (state->warning) {
    std::printf("WARN: Warnings were detected in the modification commands or resulting values. See console "
                "printouts.\n");
    if (!state->force) {
      std::printf("ERROR: EEPROM will not be changed. Warnings needs to be accepted by using the force flag.\n");
      return 1;
    }
    std::printf("INFO: As force flag is used, EEPROM contents will be changed despite the detected warnings.\n");
  }
  std::vector<OutputFile> outputs(1);
  outputs[0].path = n.out;
  if (Rebuild(main.current, "", verbosity, state->force, &outputs[0].bytes) != 0)
    return 1;
  if (!n.out_db.empty() && (s.target & 2) != 0 && db.open) {
    outputs.push_back({n.out_db, {}});
    if (Rebuild(db.current, "DB-", verbosity, state->force, &outputs[1].bytes) != 0)
      return 1;
  }
  if (!WriteOutputFiles(outputs))
    return 1;
  if (s.list)
    ListBlocks(main.current.blocks, verbosity);
  return 0;
}

} // namespace zyncal
