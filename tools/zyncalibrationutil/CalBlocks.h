// The editing layer of zyncalibrationutil: block lists of EEPROM images,
// the modification commands and their parser, the edits of the gain/offset
// and reference calibration values checked against the factory copy, and
// the date stamps of the CALDATE block.
#pragma once

#include "EepromFile.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace zyncal {

using zynupdater::EepromBlockRecord;
using BlockList = std::vector<EepromBlockRecord>;

// Whole payload the tool reads; the updater writes half of it.
constexpr uint32_t kMaxPayload = 32768;
constexpr size_t kMaxCommandLines = 128;
constexpr size_t kMaxCommandLineLength = 255;
constexpr size_t kMaxTokenLength = 64;
constexpr unsigned kCalDateRevision = 4;

inline bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// A list is complete when it ends with the LAST block.
bool IsComplete(const BlockList& blocks);
// The last block with the 8-character tag; null also for an incomplete list.
EepromBlockRecord* FindBlock(BlockList& blocks, const char* tag);
const EepromBlockRecord* FindBlock(const BlockList& blocks, const char* tag);

// The block's field of `size` bytes at `offset`, or null when the block
// does not hold it.
const uint8_t* Field(const EepromBlockRecord& block, size_t offset, size_t size);
uint8_t* Field(EepromBlockRecord& block, size_t offset, size_t size);
// A fixed-width text field up to its first NUL; empty when not held.
std::string TextField(const EepromBlockRecord& block, size_t offset, size_t width);

enum class Product { kNone, kZyn5, kZyn21, kZyn6 };
// By the product name's beginning; kNone for any other.
Product ProductFromName(const std::string& name);

enum Command { kNoCommand = 0, kModify = 1, kReplace = 2 };
enum Target { kNoTarget = 0, kMainBoard = 1, kDaughterBoard = 2 };
enum BlockKind { kNoBlock = 0, kPrCalBlock = 1, kGainOffsBlock = 2, kZyn5Block = 3 };
enum Parameter { kNoParameter = 0, kGain = 1, kOffset = 2, kRefCal = 3 };
enum Operation { kNoOperation = 0, kMultiply = 1, kAdd = 2 };

struct Instruction {
  int command = kNoCommand;
  int target = kNoTarget;
  int block_kind = kNoBlock;
  int channel = 0;
  int parameter = kNoParameter;
  int operation = kNoOperation;
  double value = 0.0;
};

struct EditState {
  uint32_t mask = 0;
  bool warning = false;
  bool force = false;
  int verbosity = 0;
  std::string date;
  bool date_override = false;
};

// What the parser knows of the opened images.
struct ParseContext {
  std::string main_serial, db_serial; // db_serial empty without a DB image
  std::string main_name, db_name;
  Product product = Product::kNone;
  int verbosity = 0;
};

// The command lines of a file (at most 128 of at most 255 characters, line
// ends removed, empty lines dropped) or of a --modline text (";"
// separated). False after the message for too many or too long lines.
bool ReadCommandLines(std::FILE* file, std::vector<std::string>* lines);
bool SplitCommandLine(const std::string& text, std::vector<std::string>* lines);

// Checks and parses the lines into instructions; 0, or 1 after its message.
// Every instruction it hands out names a block kind, parameter, operation
// and value (and a channel where the block has channels).
int ParseModificationCommands(const std::vector<std::string>& lines, const ParseContext& context,
                              std::vector<Instruction>* instructions);

// The images one instruction may touch.
struct EditTarget {
  BlockList* blocks = nullptr;
  const BlockList* fcal = nullptr;
  bool fcal_present = false;
  const char* label = ""; // "" or "DB " in messages
};

// 0, or 1 after the message when the instruction cannot be carried out
// (block or field missing, a result outside the field).
int ModifyZynprcalBlock(const Instruction& instruction, const EditTarget& target, EditState* state);
int ModifyZyn5Block(const Instruction& instruction, const EditTarget& target, EditState* state);
int CheckGainOffsBlock(const Instruction& instruction, BlockList& main_blocks, EditState* state);

// main and db (null without a DB image): the instructions in order.
int CarryOutInstructions(const std::vector<Instruction>& instructions, const EditTarget& main, const EditTarget* db,
                         EditState* state);

enum class StampMode { kFieldCalibration, kProductValidation, kInService };
// Upgrades the CALDATE block to revision 4 (adding one when there is none)
// and stamps the date; 0, or 1 after its message.
int StampCaldate(BlockList& main_blocks, StampMode mode, EditState* state);

} // namespace zyncal
