// The modification command lines and their parser.
#include "CalBlocks.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace zyncal {

namespace {

// Returns false so that callers can pass its result on as their own failure. The number printed
// counts kept lines only, because dropped empty lines do not enter the list.
bool TooLong(const std::vector<std::string>& lines) {
  std::printf("ERROR: Modification line %03zu is longer than %zu characters.\n", lines.size() + 1,
              kMaxCommandLineLength);
  return false;
}

// Line ends are no part of the last token: a cut "value=1.01\n" would
// not be recognised.
bool AddLine(std::string line, std::vector<std::string>* lines) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
    line.pop_back();
  // Dropped before the limits are checked, so empty lines do not count towards the 128.
  if (line.empty())
    return true;
  if (line.size() > kMaxCommandLineLength)
    return TooLong(*lines);
  if (lines->size() == kMaxCommandLines) {
    std::printf("ERROR: Modification (file or line) of more than %zu entries is not valid.\n", kMaxCommandLines);
    return false;
  }
  lines->push_back(std::move(line));
  return true;
}

// Decimal digits only, as a whole token.
bool ParseChannel(const std::string& text, int* channel) {
  // Nine digits give at most 999999999, which an int holds, so atoi cannot overflow. Zero passes
  // here; the block edits check the channel against the block's own range.
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  *channel = std::atoi(text.c_str());
  return true;
}

bool ParseValue(const std::string& text, double* value) {
  // strtod would turn an empty text into 0 and leave end on the terminator, which looks like a
  // complete number, so this case is refused first.
  if (text.empty())
    return false;
  // strtod reports a range error through errno but does not clear it, so an old error would make a
  // good value fail.
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // The number must use up the whole token: 1.01x stops at the x and is refused. The finite check
  // refuses nan and inf, which strtod accepts.
  if (errno != 0 || *end != '\0' || !std::isfinite(v))
    return false;
  *value = v;
  return true;
}

void UnsupportedKey(const std::string& key) {
  std::printf("ERROR: Unsupported key %s found.\n", key.c_str());
  std::printf("ERROR.\n");
}

void UnsupportedValue(const std::string& key, const std::string& value) {
  std::printf("ERROR: Unsupported value %s for key %s found.\n", value.c_str(), key.c_str());
}

// "parameter": the block kind and board follow from the product.
bool SetParameter(const std::string& value, const ParseContext& c, Instruction* ins) {
  if (value == "gain")
    ins->parameter = kGain;
  else if (value == "offset")
    ins->parameter = kOffset;
  else if (value == "refcal")
    ins->parameter = kRefCal;
  else {
    UnsupportedValue("parameter", value);
    return false;
  }
  switch (c.product) {
  case Product::kZyn5:
    ins->block_kind = ins->parameter == kRefCal ? kZyn5Block : kPrCalBlock;
    // Either name alone selects the daughter board, since || binds tighter than ?:. Whether a DB
    // image was opened is not looked at here; CarryOutInstructions refuses the instruction when
    // there is none.
    ins->target = StartsWith(c.main_name, "ZYN5WB") || StartsWith(c.db_name, "ZYN5DCDB") ? kDaughterBoard : kMainBoard;
    return true;
  case Product::kZyn21:
  case Product::kZyn6:
    // Leaves the switch for the error message below, because these products get no block kind for
    // refcal.
    if (ins->parameter == kRefCal)
      break;
    ins->block_kind = c.product == Product::kZyn21 ? kPrCalBlock : kGainOffsBlock;
    ins->target = kMainBoard;
    return true;
  case Product::kNone:
    break;
  }
  // Dropping it would let the run stamp a date for an edit never made.
  std::printf("ERROR: Parameter %s can not be modified on this product.\n", value.c_str());
  return false;
}

// Checks the serial number only and does not steer later instructions to a board; SetParameter
// picks the target. A match with either opened image is enough.
bool ParseDeviceLine(const std::string& line, const ParseContext& c) {
  const std::string id = line.substr(std::strlen("device="));
  const bool letter = id.size() > 4 && ((id[4] >= 'A' && id[4] <= 'Z') || (id[4] >= 'a' && id[4] <= 'z'));
  const std::string digits = id.size() > 5 ? id.substr(5) : "";
  // Edits for an unchecked board must not go ahead.
  if (!StartsWith(id, "KRV-") || !letter || digits.empty() || digits.size() > 4 ||
      digits.find_first_not_of("0123456789") != std::string::npos) {
    std::printf("ERROR: Serial number misformatted.\n");
    return false;
  }
  char serial[16];
  // The number is padded to four digits so that short forms match too: KRV-A12 becomes KRV-A0012.
  std::snprintf(serial, sizeof serial, "KRV-%1c%04u", id[4], unsigned(std::atoi(digits.c_str())));
  std::printf("INFO: Target serial number found: %.9s\n", serial);
  // The text built above has 9 characters, so comparing 10 includes its terminator, and a longer
  // serial in the image does not match.
  const bool main = std::strncmp(serial, c.main_serial.c_str(), 10) == 0;
  const bool db = !c.db_serial.empty() && std::strncmp(serial, c.db_serial.c_str(), 10) == 0;
  if (!main && !db) {
    std::printf("ERROR: Target serial number in modification instruction do not match the EEPROM file content. "
                "Exiting.\n");
    return false;
  }
  return true;
}

// Splits the line at commas, takes the first token as the command and the rest as key=value pairs
// in free order. For example, modify,parameter=gain,channel=3,op=*,value=1.01 multiplies the gain
// of channel 3 by 1.01. A repeated key overwrites the earlier one.
bool ParseInstruction(const std::string& line, size_t number, const ParseContext& c, Instruction* ins) {
  std::vector<std::string> tokens;
  for (size_t at = 0; at <= line.size();) {
    size_t end = line.find(',', at);
    if (end == std::string::npos)
      end = line.size();
    // Empty pieces are skipped. A line of commas only therefore gives no tokens and fails the
    // completeness check at the end.
    if (end > at)
      tokens.push_back(line.substr(at, end - at));
    at = end + 1;
  }
  // An instruction starts with channel 0 and value 0.0, which a line may also give, so these flags
  // are needed to tell a given 0 from a missing one.
  bool has_value = false, has_channel = false;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const std::string& t = tokens[i];
    if (c.verbosity > 9)
      std::printf(" %s\n", t.c_str());
    const size_t first = t.find('=');
    if (i == 0) {
      // A pair before the command word would be lost.
      if (first != std::string::npos) {
        std::printf("ERROR: Modification line %03zu does not begin with a command (modify or replace).\n", number);
        return false;
      }
      if (t == "modify")
        ins->command = kModify;
      else if (t == "replace")
        ins->command = kReplace;
      else {
        UnsupportedKey(t);
        return false;
      }
      continue;
    }
    if (first == std::string::npos) {
      UnsupportedKey(t);
      return false;
    }
    const std::string key = t.substr(0, first), value = t.substr(t.rfind('=') + 1);
    if (key.size() > kMaxTokenLength || value.size() > kMaxTokenLength) {
      std::printf("ERROR: Key or value of %.64s... is longer than %zu characters.\n", t.c_str(), kMaxTokenLength);
      return false;
    }
    if (key == "parameter") {
      if (!SetParameter(value, c, ins))
        return false;
    } else if (key == "channel") {
      if (!ParseChannel(value, &ins->channel)) {
        UnsupportedValue(key, value);
        return false;
      }
      has_channel = true;
    } else if (key == "op") {
      if (value == "*")
        ins->operation = kMultiply;
      else if (value == "+")
        ins->operation = kAdd;
      else {
        UnsupportedValue(key, value);
        return false;
      }
    } else if (key == "value") {
      if (!ParseValue(value, &ins->value)) {
        UnsupportedValue(key, value);
        return false;
      }
      has_value = true;
    } else {
      UnsupportedKey(key);
      return false;
    }
  }
  // A reference calibration edit works on a single field and needs no channel. When the parameter
  // itself is missing, the channel counts as needed and the message lists it.
  const bool channel_needed = ins->parameter != kRefCal;
  if (ins->parameter == kNoParameter || ins->operation == kNoOperation || !has_value ||
      (channel_needed && !has_channel)) {
    std::printf("ERROR: Modification line %03zu is incomplete (parameter, %sop and value are needed).\n", number,
                channel_needed ? "channel, " : "");
    return false;
  }
  return true;
}

} // namespace

// Collects bytes up to each newline and lets AddLine trim and check the line. The early limit
// leaves room for two line-end characters: 255 characters with CR and LF reach 257 and pass.
bool ReadCommandLines(std::FILE* file, std::vector<std::string>* lines) {
  lines->clear();
  std::string line;
  // An int keeps EOF distinct from a data byte of 0xFF.
  for (int c; (c = std::fgetc(file)) != EOF;) {
    line.push_back(char(c));
    // Stops early, so a huge file is never read into memory.
    if (line.size() > kMaxCommandLineLength + 2 && c != '\n')
      return TooLong(*lines);
    if (c == '\n') {
      if (!AddLine(line, lines))
        return false;
      line.clear();
    }
  }
  // A last line without a newline is still waiting here. After a final newline the text is empty
  // and AddLine drops it.
  return AddLine(line, lines);
}

bool SplitCommandLine(const std::string& text, std::vector<std::string>* lines) {
  lines->clear();
  // The position may equal the length, where substr gives an empty text that AddLine drops, so a
  // trailing semicolon adds no line.
  for (size_t at = 0; at <= text.size();) {
    size_t end = text.find(';', at);
    if (end == std::string::npos)
      end = text.size();
    if (!AddLine(text.substr(at, end - at), lines))
      return false;
    at = end + 1;
  }
  return true;
}

// Stops at the first bad line. Instructions parsed before it stay in the list, so the list is
// complete only when 0 is returned.
int ParseModificationCommands(const std::vector<std::string>& lines, const ParseContext& context,
                              std::vector<Instruction>* instructions) {
  instructions->clear();
  if (lines.size() < 2) {
    std::printf("ERROR: Modification (file or line) of less than 2 entries is not valid.\n");
    return 1;
  }
  if (!StartsWith(lines[0], "---")) {
    std::printf("ERROR: Invalid command file (no marker on first line).\n");
    return 1;
  }
  std::printf("INFO: Marker found.\n");
  for (size_t i = 1; i < lines.size(); ++i) {
    const size_t number = i + 1;
    if (context.verbosity > 9)
      std::printf("Parsing command from buffer, line %03zu...\n", number);
    // A device line adds no instruction, so a marker followed only by matching device lines
    // returns 0 with an empty list.
    if (StartsWith(lines[i], "device=")) {
      if (context.verbosity > 9)
        std::printf(" %s\n", lines[i].c_str());
      if (!ParseDeviceLine(lines[i], context))
        return 1;
      continue;
    }
    Instruction ins;
    if (!ParseInstruction(lines[i], number, context, &ins))
      return 1;
    instructions->push_back(ins);
  }
  return 0;
}

} // namespace zyncal
