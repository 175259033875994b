// The editing layer on block lists walked from built images: the command
// parser, the value edits with their factory-copy checks, and the CALDATE
// stamps.
#include "CalImage.h"
#include "CalImages.h"
#include "eeprom/EepromLayout.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zyncal;
using namespace zyncal_test;
namespace cd = zyn::eeprom::caldate;

namespace {

template <class F>
std::string Output(F f) {
  testing::internal::CaptureStdout();
  f();
  return testing::internal::GetCapturedStdout();
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

ParseContext Context(Product product = Product::kZyn21, const std::string& main_name = "ZYN21") {
  ParseContext c;
  c.product = product;
  c.main_name = main_name;
  c.main_serial = "KRV-A0042";
  return c;
}

TEST(CommandParser, TableOfLines) {
  ParseContext zyn5 = Context(Product::kZyn5, "ZYN5");
  ParseContext zyn5_dcdb = zyn5;
  zyn5_dcdb.db_name = "ZYN5DCDB";
  zyn5_dcdb.db_serial = "KRV-B0007";
  struct Row {
    const char* text;
    ParseContext context;
    const char* message; // expected in the output
    int kind = kNoBlock, target = kNoTarget, channel = 0, parameter = 0, operation = 0;
    double value = 0;
  };
  const Row rows[] = {
      {"---;modify,parameter=gain,channel=2,op=*,value=1.01", Context(), "INFO: Marker found.", kPrCalBlock, kMainBoard,
       2, kGain, kMultiply, 1.01},
      {"--- any text;replace,parameter=offset,channel=4,op=+,value=-3", Context(), "", kPrCalBlock, kMainBoard, 4,
       kOffset, kAdd, -3},
      {"---;device=KRV-A0042;modify,parameter=gain,channel=1,op=*,value=2", Context(),
       "INFO: Target serial number found: KRV-A0042\n", kPrCalBlock, kMainBoard, 1, kGain, kMultiply, 2},
      {"---;device=KRV-A42;modify,parameter=gain,channel=1,op=*,value=2", Context(), "found: KRV-A0042\n", kPrCalBlock,
       kMainBoard, 1, kGain, kMultiply, 2},
      // A serial that only the DB image holds is the board's too.
      {"---;device=KRV-B0007;modify,parameter=refcal,op=*,value=0.5", zyn5_dcdb, "found: KRV-B0007", kZyn5Block,
       kDaughterBoard, 0, kRefCal, kMultiply, 0.5},
      {"---;modify,parameter=refcal,op=+,value=10", zyn5, "", kZyn5Block, kMainBoard, 0, kRefCal, kAdd, 10},
      {"---;modify,parameter=gain,channel=3,op=*,value=1", Context(Product::kZyn5, "ZYN5WB"), "", kPrCalBlock,
       kDaughterBoard, 3, kGain, kMultiply, 1},
      {"---;modify,parameter=gain,channel=1,op=*,value=1", Context(Product::kZyn6, "ZYN6"), "", kGainOffsBlock,
       kMainBoard, 1, kGain, kMultiply, 1},
      // Refused.
      {"---", Context(), "ERROR: Modification (file or line) of less than 2 entries is not valid.\n"},
      {"modify,parameter=gain,channel=2,op=*,value=1;---", Context(),
       "ERROR: Invalid command file (no marker on first line).\n"},
      {"---;modify,parameter=gain,channel=2,op=/,value=2", Context(), "ERROR: Unsupported value / for key op"},
      {"---;modify,parameter=gains,channel=2,op=*,value=2", Context(), "Unsupported value gains for key parameter"},
      {"---;change,parameter=gain", Context(), "ERROR: Unsupported key change found.\nERROR.\n"},
      {"---;modify,colour=red", Context(), "ERROR: Unsupported key colour found.\nERROR.\n"},
      {"---;modify,parameter=gain,stray,channel=2,op=*,value=2", Context(), "ERROR: Unsupported key stray found."},
      {"---;parameter=gain,modify,channel=2,op=*,value=1.01", Context(), "line 002 does not begin with a command"},
      {"---;modify,parameter=gain,op=*,value=1.01", Context(), "line 002 is incomplete (parameter, channel, op"},
      {"---;modify,parameter=gain,channel=2,value=1.01", Context(), "is incomplete"},
      {"---;modify,parameter=gain,channel=2,op=*", Context(), "is incomplete"},
      {"---;modify,parameter=gain,channel=2,op=*,value=inf", Context(), "Unsupported value inf for key value"},
      {"---;modify,parameter=gain,channel=2,op=*,value=1e999", Context(), "Unsupported value 1e999"},
      {"---;modify,parameter=gain,channel=2,op=*,value=1.0x", Context(), "Unsupported value 1.0x"},
      {"---;modify,parameter=gain,channel=two,op=*,value=1", Context(), "Unsupported value two for key channel"},
      {"---;modify,parameter=refcal,op=*,value=2", Context(), "ERROR: Parameter refcal can not be modified"},
      {"---;modify,parameter=refcal,op=*,value=2", Context(Product::kZyn6, "ZYN6"), "can not be modified"},
      {"---;modify,parameter=gain,channel=2,op=*,value=1.0000000000000000000000000000000000000000000000000000000000"
       "00001",
       Context(), "is longer than 64 characters"},
      {"---;device=KRV-A00421;modify,parameter=gain,channel=2,op=*,value=1", Context(),
       "ERROR: Serial number misformatted.\n"},
      {"---;device=KRV-0042;modify,parameter=gain,channel=2,op=*,value=1", Context(), "misformatted"},
      {"---;device=KRV-Z0001;modify,parameter=gain,channel=2,op=*,value=1", Context(),
       "ERROR: Target serial number in modification instruction do not match the EEPROM file content. Exiting.\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    std::vector<std::string> lines;
    ASSERT_TRUE(SplitCommandLine(row.text, &lines));
    std::vector<Instruction> table;
    int status = -1;
    const std::string out = Output([&] { status = ParseModificationCommands(lines, row.context, &table); });
    EXPECT_TRUE(Has(out, row.message)) << out;
    if (row.kind == kNoBlock) {
      EXPECT_EQ(status, 1);
      continue;
    }
    ASSERT_EQ(status, 0) << out;
    ASSERT_EQ(table.size(), 1u);
    const Instruction& i = table[0];
    EXPECT_NE(i.command, kNoCommand);
    EXPECT_EQ(i.block_kind, row.kind);
    EXPECT_EQ(i.target, row.target);
    EXPECT_EQ(i.channel, row.channel);
    EXPECT_EQ(i.parameter, row.parameter);
    EXPECT_EQ(i.operation, row.operation);
    EXPECT_DOUBLE_EQ(i.value, row.value);
  }
}

std::vector<std::string> FileLines(const std::string& text, bool* ok) {
  std::string copy = text;
  std::FILE* f = fmemopen(&copy[0], copy.size(), "rb");
  std::vector<std::string> lines;
  testing::internal::CaptureStdout();
  *ok = ReadCommandLines(f, &lines);
  const std::string out = testing::internal::GetCapturedStdout();
  std::fclose(f);
  if (!*ok)
    lines = {out};
  return lines;
}

TEST(CommandParser, LinesFromFilesAndModLines) {
  bool ok = false;
  // Line ends are no part of the last token, and empty lines are dropped.
  std::vector<std::string> lines = FileLines("---\r\n\r\n\nmodify,value=1.01\r\ndevice=KRV-A0042", &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(lines, (std::vector<std::string>{"---", "modify,value=1.01", "device=KRV-A0042"}));
  ASSERT_TRUE(SplitCommandLine(";---;;modify,value=2;", &lines));
  EXPECT_EQ(lines, (std::vector<std::string>{"---", "modify,value=2"}));

  // Too many or too long is refused, never cut or dropped.
  std::string many;
  for (int i = 0; i < 128; ++i)
    many += "l\n";
  EXPECT_EQ(FileLines(many, &ok).size(), 128u);
  EXPECT_TRUE(ok);
  lines = FileLines(many + "the 129th\n", &ok);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(Has(lines[0], "ERROR: Modification (file or line) of more than 128 entries is not valid.\n"));
  const std::string longest(255, 'x');
  EXPECT_EQ(FileLines("---\n" + longest + "\r\n", &ok)[1], longest);
  EXPECT_TRUE(ok);
  lines = FileLines("---\n" + longest + "y\n", &ok);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(Has(lines[0], "ERROR: Modification line 002 is longer than 255 characters.\n"));
  FileLines("---\n" + std::string(1 << 20, 'z'), &ok);
  EXPECT_FALSE(ok);
  std::string entries;
  for (int i = 0; i < 129; ++i)
    entries += "a;";
  testing::internal::CaptureStdout();
  EXPECT_FALSE(SplitCommandLine(entries, &lines));
  testing::internal::GetCapturedStdout();
}

Instruction Edit(int parameter, int channel, int operation, double value, int kind = kPrCalBlock) {
  Instruction i;
  i.command = kModify;
  i.target = kMainBoard;
  i.block_kind = kind;
  i.parameter = parameter;
  i.channel = channel;
  i.operation = operation;
  i.value = value;
  return i;
}

TEST(ValueEdits, GainAndOffsetAgainstTheFactoryCopy) {
  struct Row {
    Instruction edit;
    bool fcal;
    int status;
    int stored; // channel 2 of the parameter after the edit
    bool warning;
    const char* messages; // each line expected, in order
  };
  const Row rows[] = {
      {Edit(kGain, 2, kMultiply, 1.01), true, 0, 1111, false,
       "INFO: Modifying ZYNPRCAL block of version 0002....found FCAL block version 0002...\n"
       "INFO: Modifying value of 1100 (FCAL=1100) to value of 1111.\n"},
      {Edit(kGain, 2, kMultiply, 0.9), true, 0, 990, true,
       "(FCAL=1100) to value of 990.\nWARN: [CRITICAL] Gain value of less than 1.0 may create missing codes.\n"},
      // Without the factory copy nothing is compared.
      {Edit(kGain, 2, kMultiply, 0.9), false, 0, 990, false,
       "INFO: Modifying ZYNPRCAL block of version 0002....\nINFO: Modifying value of 1100 to value of 990.\n"},
      {Edit(kGain, 2, kMultiply, 0.8), true, 0, 880, true,
       "to value of 880.\nWARN: [CRITICAL] Gain value of less than 1.0 may create missing codes.\nWARN: Modification "
       "will result in a more than 15% lower value than original factory calibration.\n"},
      {Edit(kGain, 2, kMultiply, 1.2), true, 0, 1320, true, "more than 15% higher value"},
      {Edit(kOffset, 2, kAdd, 600), true, 0, 600, true,
       " to value of 600.\nWARN: Modification will result in a more than 500 codes higher value than original factory "
       "calibration.\n"},
      {Edit(kOffset, 2, kAdd, -1100), true, 0, -1100, true,
       " to value of -1100.\nWARN: [CRITICAL] Very large offset value after modification.\nWARN: Modification will "
       "result in a more than 500 codes lower"},
      {Edit(kOffset, 2, kAdd, 2.5), true, 0, 3, false, " to value of 3.\n"},
      // 1100 x 40 does not fit an int16: refused, not wrapped to a negative gain.
      {Edit(kGain, 2, kMultiply, 40), false, 1, 1100, false,
       "\nERROR: Resulting value 44000 does not fit its field (-32768 to 32767). Aborting.\n"},
      {Edit(kGain, 5, kMultiply, 1), true, 1, 1100, false,
       "ERROR: Requested change of non-existing channel. Aborting.\n"},
      {Edit(kOffset, 0, kAdd, 1), true, 1, 0, false, "ERROR: Requested change of non-existing channel. Aborting.\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.messages);
    BlockList blocks = BuildBlocks(BoardImage()), fcal = BuildBlocks(BoardImage());
    EditState state;
    int status = -1;
    const std::string out = Output([&] {
      status = ModifyZynprcalBlock(row.edit, {&blocks, &fcal, row.fcal, ""}, &state);
    });
    EXPECT_EQ(status, row.status) << out;
    EXPECT_TRUE(Has(out, row.messages)) << out;
    const size_t at = row.edit.parameter == kGain ? 26 : 28;
    EXPECT_EQ(BlockI16(*FindBlock(blocks, "ZYNPRCAL"), at), row.status == 0               ? row.stored
                                                            : row.edit.parameter == kGain ? 1100
                                                                                          : 0);
    EXPECT_EQ(state.warning, row.warning);
    EXPECT_EQ(state.mask, 1u);
  }
}

TEST(ValueEdits, ReferenceValueGainOffsAndMissingBlocks) {
  BoardImage zyn5;
  zyn5.product = "ZYN5";
  zyn5.refcal = 30000;
  BlockList blocks = BuildBlocks(zyn5), fcal = BuildBlocks(zyn5);
  EditState state;
  std::string out = Output([&] {
    EXPECT_EQ(ModifyZyn5Block(Edit(kRefCal, 0, kAdd, 20000, kZyn5Block), {&blocks, &fcal, true, ""}, &state), 0);
  });
  EXPECT_TRUE(Has(out, "INFO: Modifying value of 30000 (FCAL=30000) to value of 50000.\nWARN: Modification is a large "
                       "change compared to the factory calibration.\n"))
      << out;
  EXPECT_TRUE(state.warning);
  EXPECT_EQ(state.mask, 4u);
  EXPECT_EQ(uint16_t(BlockI16(*FindBlock(blocks, "ZYN5    "), zyn::eeprom::zyn5::kDacCal)), 50000);
  out = Output([&] {
    EXPECT_EQ(ModifyZyn5Block(Edit(kRefCal, 0, kAdd, 20000, kZyn5Block), {&blocks, &fcal, false, ""}, &state), 1);
  });
  EXPECT_TRUE(Has(out, "does not fit its field (0 to 65535)")) << out;

  BoardImage zyn6;
  zyn6.product = "ZYN6";
  zyn6.prcal = false;
  zyn6.gainoffs_adcs = 2;
  blocks = BuildBlocks(zyn6);
  state = EditState();
  out = Output([&] { EXPECT_EQ(CheckGainOffsBlock(Edit(kGain, 2, kMultiply, 3), blocks, &state), 0); });
  EXPECT_EQ(out, "Modifying GAINOFFS block of version 0001...\n");
  EXPECT_EQ(state.mask, 2u);
  EXPECT_EQ(BlockList(blocks)[1].data, BuildBlocks(zyn6)[1].data); // no value changes
  out = Output([&] { EXPECT_EQ(CheckGainOffsBlock(Edit(kGain, 3, kMultiply, 3), blocks, &state), 1); });
  EXPECT_TRUE(Has(out, "ERROR: Requested change of non-existing channel. Aborting.\n"));

  // An instruction that cannot be carried out ends the run.
  const EditTarget main{&blocks, &fcal, false, ""};
  struct Row {
    Instruction edit;
    const char* message;
  };
  Instruction for_db = Edit(kGain, 1, kMultiply, 1);
  for_db.target = kDaughterBoard;
  const Row rows[] = {
      {Edit(kGain, 1, kMultiply, 1), "ERROR: No ZYNPRCAL block found in EEPROM contents. Aborting.\n"},
      {Edit(kRefCal, 0, kMultiply, 1, kZyn5Block), "ERROR: No ZYN5 block found in EEPROM contents. Aborting.\n"},
      {for_db, "ERROR: Modification specified requires DB EEPROM to be altered, and none such was opened.\n"},
  };
  for (const Row& row : rows) {
    out = Output([&] { EXPECT_EQ(CarryOutInstructions({row.edit}, main, nullptr, &state), 1); });
    EXPECT_EQ(out, row.message);
  }
  blocks = BuildBlocks(BoardImage());
  out = Output([&] { EXPECT_EQ(CheckGainOffsBlock(Edit(kGain, 1, kMultiply, 1), blocks, &state), 1); });
  EXPECT_EQ(out, "ERROR: No GAINOFFS block found in EEPROM contents. Aborting.\n");
}

TEST(CaldateStamps, RevisionsAndLengthsBecomeWholeRevision4Blocks) {
  struct Row {
    int revision;
    size_t length;
    const char* upgrade; // expected line, "" for none
  };
  const Row rows[] = {
      {2, 90, "upgraded from its version 0002 to version 0004.\n"},
      {3, 106, "upgraded from its version 0003 to version 0004.\n"},
      // Revisions and lengths the fixed growth did not foresee: every stamp lands inside.
      {1, 40, "from its version 0001"},
      {0, 70, "from its version 0000"},
      {4, 40, ""},
      {4, 124, ""},
      {-1, 0, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.revision);
    BoardImage board;
    board.caldate_revision = row.revision;
    board.caldate_length = row.length;
    board.in_service = "2023-05-05";
    BlockList blocks = BuildBlocks(board);
    EditState state;
    state.mask = 1;
    state.date = "2024-02-29";
    const std::string out = Output([&] { EXPECT_EQ(StampCaldate(blocks, StampMode::kFieldCalibration, &state), 0); });
    EXPECT_TRUE(Has(out, row.upgrade)) << out;
    EXPECT_TRUE(Has(out, "INFO: Todays date:       2024-02-29\n"
                         "INFO: Stamped field recalibration date (and modification mask 80000001).\n"))
        << out;
    const EepromBlockRecord* b = FindBlock(blocks, "CALDATE ");
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->length, 124u);
    ASSERT_EQ(b->data.size(), 124u);
    EXPECT_EQ(zyn::eeprom::LoadU32(b->data.data()), 124u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b->data[14]), 4), "0004");
    EXPECT_EQ(BlockText(*b, cd::kFieldCalibrationDate), "2024-02-29");
    EXPECT_EQ(zyn::eeprom::LoadU32(&b->data[cd::kFieldCalibrationType]), 0x80000001u);
    EXPECT_EQ(BlockI16(*b, cd::kModificationCounter), 1);
    if (row.revision >= 0) {
      EXPECT_EQ(BlockText(*b, cd::kCalibrationDate), "2024-01-15");
    }
    // An upgrade clears what the old revision did not hold.
    EXPECT_EQ(BlockText(*b, cd::kInServiceDate), row.revision == 4 && row.length == 124 ? "2023-05-05" : "");
    if (row.revision < 0) {
      EXPECT_TRUE(Has(out, "INFO: Adding earlier non-existing CALDATE block of version 0004...\n"));
      EXPECT_EQ(blocks.size(), 4u); // BASIC, ZYNPRCAL, CALDATE, LAST
      EXPECT_EQ(std::string(blocks[2].tag), "CALDATE ");
      EXPECT_EQ(blocks[2].data[5], 0xFF);
    }
  }
}

TEST(CaldateStamps, InServiceValidationAndRefusals) {
  BoardImage board;
  board.counter = 6;
  BlockList blocks = BuildBlocks(board);
  EditState state;
  state.date = "2024-03-01";
  state.date_override = true;
  std::string out = Output([&] { EXPECT_EQ(StampCaldate(blocks, StampMode::kInService, &state), 0); });
  EXPECT_TRUE(Has(out, "INFO: Date set (override):       2024-03-01\nINFO: Stamped in service date.\n")) << out;
  Output([&] { EXPECT_EQ(StampCaldate(blocks, StampMode::kProductValidation, &state), 0); });
  const EepromBlockRecord* b = FindBlock(blocks, "CALDATE ");
  EXPECT_EQ(BlockText(*b, cd::kInServiceDate), "2024-03-01");
  EXPECT_EQ(BlockText(*b, cd::kProductValidationDate), "2024-03-01");
  EXPECT_EQ(BlockI16(*b, cd::kModificationCounter), 8);

  // The second in-service stamp needs the force flag.
  state.date = "2025-01-01";
  out = Output([&] { EXPECT_EQ(StampCaldate(blocks, StampMode::kInService, &state), 1); });
  EXPECT_TRUE(Has(out, "ERROR: In-service date already assigned (to 2024-03-01). Can not be re-assigned without "
                       "setting force flag.\n"));
  state.force = true;
  out = Output([&] { EXPECT_EQ(StampCaldate(blocks, StampMode::kInService, &state), 0); });
  EXPECT_TRUE(Has(out, "WARNING: In-service date already assigned (to 2024-03-01). Forcing new date.\n"));
  EXPECT_EQ(BlockText(*FindBlock(blocks, "CALDATE "), cd::kInServiceDate), "2025-01-01");

  board.caldate_revision = 5;
  blocks = BuildBlocks(board);
  out = Output([&] { EXPECT_EQ(StampCaldate(blocks, StampMode::kFieldCalibration, &state), 1); });
  EXPECT_TRUE(Has(out, "ERROR: CALDATE is of a future version in respect to when this tool was compiled.\n"
                       "       An updated tool will be needed to upgrade the EEPROM.\n"));
  // Without LAST there is nowhere to put a block.
  blocks = BuildBlocks(board);
  blocks.pop_back();
  out = Output([&] { EXPECT_EQ(StampCaldate(blocks, StampMode::kFieldCalibration, &state), 1); });
  EXPECT_TRUE(Has(out, "ERROR: After adding, still no block found. Internal error. Aborting. \n"));
}

TEST(BlockWalk, EndsAtTheFirstBlockThatDoesNotLieWhole) {
  const std::vector<uint8_t> good = BuildPayload(BoardImage());
  struct Row {
    const char* name;
    size_t patch_at; // length field to overwrite (0: none)
    uint32_t length;
    size_t cut; // payload bytes removed at the end
    size_t blocks;
    bool complete;
  };
  const size_t prcal = 16 + 332, caldate = prcal + 50;
  const Row rows[] = {
      {"whole", 0, 0, 0, 4, true},
      {"zero length", prcal, 0, 0, 1, false},
      {"shorter than its header", prcal, 17, 0, 1, false},
      {"past the payload", caldate, 10000, 0, 2, false},
      {"payload cut inside LAST", 0, 0, 5, 3, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<uint8_t> p = good;
    if (row.patch_at != 0)
      zyn::eeprom::StoreU32(&p[row.patch_at], row.length);
    p.resize(p.size() - row.cut);
    BlockList blocks;
    const std::string out = Output([&] { WalkBlocks(p, &blocks); });
    EXPECT_EQ(blocks.size(), row.blocks);
    EXPECT_EQ(IsComplete(blocks), row.complete);
    EXPECT_EQ(FindBlock(blocks, "BASIC   ") != nullptr, row.complete);
    if (row.patch_at != 0) {
      EXPECT_TRUE(Has(out, "has an invalid length (" + std::to_string(row.length) + " bytes).")) << out;
    }
  }
}

} // namespace
