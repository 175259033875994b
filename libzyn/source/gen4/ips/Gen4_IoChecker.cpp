/*
 * Drives the I/O checker IP, which latches for up to five nodes whether each bus line was seen low
 * and high. Enumerate checks the version and marks the control and information registers as
 * cacheable; the seen-low and seen-high words stay volatile, so their reads reach the hardware.
 * InitNode must run before Analyze: it stores the node's type, chip-select count and bus text in
 * m_nodes, and Analyze reads that record together with a fresh status. Test findings go to the log
 * alone, while return codes tell only whether the check could be carried out.
 */
#include "gen4/ips/Gen4_IoChecker.h"

#include "ZYNTraceLogger.h"

namespace {

// Each node owns three consecutive words: information, seen low, seen high. Node n has them at
// 0x2C, 0x30 and 0x34 plus 12 * n, so node 2 uses 0x44, 0x48 and 0x4C.
constexpr unsigned kControl = 0x28, kInfo = 0x2C, kSeenLow = 0x30, kSeenHigh = 0x34, kNodeStride = 12;
// These codes index kTypeNames, so the two must be kept in step.
constexpr int kTypeSysman = 1, kTypeEeprom = 2, kTypeSpi = 3, kTypeI2c = 4;
// Chip-select line i is bit 3 + i of a 32-bit status word.
constexpr int kMaxChipSelects = 32 - Gen4_IoChecker::SPI_CS0;

// Node type codes and their names, by code.
constexpr const char* kTypeNames[] = {"UNKNOWN", "SPI_SYSMAN", "SPI_EEPROM", "SPI", "I2C"};
constexpr int kNofTypes = int(sizeof kTypeNames / sizeof kTypeNames[0]);

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

} // namespace

const std::string& Gen4_IoChecker::GetModuleName() const {
  static const std::string name = "IoChecker";
  return name;
}

// The range check keeps a type byte from the firmware, which can be as high as 255, from indexing
// past the table.
const char* Gen4_IoChecker::TypeName(int type) { return type >= 0 && type < kNofTypes ? kTypeNames[type] : "UNKNOWN"; }

int Gen4_IoChecker::Enumerate(unsigned base_address) {
  if (InitAndCheckVersion(base_address, 1, 0, 1, 0) != 0) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Module version check failed.\n");
    return -9;
  }
  // The offsets after kControl are the information words of nodes 0 to 4, 12 bytes apart. The
  // status words are left out on purpose: a cached status would hide later line activity.
  return CacheRegisters({kControl, 0x2C, 0x38, 0x44, 0x50, 0x5C}, {});
}

// Writes all ones and then zero to the control register. Mask 0 skips the read-back, so both
// values go out whole, and because they differ the second write is not dropped as a cache hit.
int Gen4_IoChecker::SoftReset() {
  if (!EnsureEnumerated())
    return -8;
  if (int rc = WriteRegister(0, kControl, 0u, 0xFFFFFFFFu))
    return rc;
  return WriteRegister(0, kControl, 0u, 0u);
}

int Gen4_IoChecker::Reset() {
  if (!EnsureEnumerated())
    return -8;
  if (int rc = SoftReset())
    return rc;
  return ResetRegisters();
}

// Decodes the information word: the low byte is the number of lines, the next byte the type code.
// The name is left as it was, and on failure nothing in info changes.
int Gen4_IoChecker::GetInfo(int node, NodeInfo& info) {
  if (!EnsureEnumerated())
    return -8;
  if (node < 0 || node >= kFirmwareNodes) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, INVALID_INDEX_MSG, "node", node, kFirmwareNodes - 1);
    return -1;
  }
  unsigned word = 0;
  if (int rc = ReadRegister(0, kInfo + kNodeStride * unsigned(node), word))
    return rc;
  const int lines = int(word & 0xFF);
  info.type = int(word >> 8 & 0xFF);
  info.present = lines != 0;
  // The first three SPI lines are not chip selects. A word of 0x0305 means type 3 with 5 lines,
  // hence 2 chip selects; 3 lines or fewer give 0.
  info.nof_chip_selects = lines >= 4 ? lines - 3 : 0;
  return 0;
}

int Gen4_IoChecker::IsPresent(int node, bool& present) {
  NodeInfo info;
  if (int rc = GetInfo(node, info))
    return rc;
  present = info.present;
  return 0;
}

// Reads two separate words, so if the second read fails seen_low has already been overwritten. Use
// the outputs only when 0 is returned.
int Gen4_IoChecker::GetStatus(int node, unsigned& seen_low, unsigned& seen_high) {
  if (!EnsureEnumerated())
    return -8;
  if (node < 0 || node >= kFirmwareNodes) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, INVALID_INDEX_MSG, "node", node, kFirmwareNodes - 1);
    return -1;
  }
  if (int rc = ReadRegister(0, kSeenLow + kNodeStride * unsigned(node), seen_low))
    return rc;
  return ReadRegister(0, kSeenHigh + kNodeStride * unsigned(node), seen_high);
}

// Binds a bus description to a node and compares its prefix with the type the firmware reports. A
// mismatch is logged but still returns 0, and the record keeps the firmware's type, which is what
// Analyze goes by.
int Gen4_IoChecker::InitNode(int node, const std::string& text) {
  if (!EnsureEnumerated())
    return -8;
  if (node < 0 || node >= kNodes) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid IO checker node id '%u', valid range [0, %d].\n",
                        unsigned(node), kNodes - 1);
    return -1;
  }
  NodeInfo& record = m_nodes[node];
  // Nodes 5 to 7 have no information register: the range failure is the answer.
  if (int rc = GetInfo(node, record))
    return rc;
  record.name = text;
  const char* firmware = TypeName(record.type);
  const char* mismatch = "IO Checker: Node %u was initialized as %s but firmware has %s as type\n";
  // The colon in the prefix keeps SPI_SYSMAN and SPI_EEPROM texts out of this test. Those two
  // belong to nodes 0 and 1, general SPI and I2C to node 2 and above.
  if (StartsWith(text, "SPI:") && node >= 2 && record.type != kTypeSpi)
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, mismatch, unsigned(node), "SPI", firmware);
  if (StartsWith(text, "SPI_SYSMAN") && node == 0 && record.type != kTypeSysman) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, mismatch, unsigned(node), "SPI_SYSMAN", firmware);
    return 0;
  }
  if (StartsWith(text, "SPI_EEPROM") && node == 1 && record.type != kTypeEeprom) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, mismatch, unsigned(node), "SPI_EEPROM", firmware);
    return 0;
  }
  if (StartsWith(text, "I2C") && node >= 2 && record.type != kTypeI2c)
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, mismatch, unsigned(node), "I2C", firmware);
  return 0;
}

std::string Gen4_IoChecker::GetSpiBusString(NodeInfo info) {
  const size_t colon = info.name.find(':');
  if (colon == std::string::npos) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid SPI bus string.\n");
    return "UNKNOWN";
  }
  return info.name.substr(0, colon);
}

// Expects a bus name, a colon, then slave names that each end in a semicolon. For "SPI:A;B;" and
// index 1, the first pass spans "A" with k = 0, the second starts after its semicolon and returns
// "B". A last name without a semicolon is not found and gives "UNKNOWN".
std::string Gen4_IoChecker::GetSpiSlaveString(NodeInfo info, unsigned index) {
  size_t start = info.name.find(':');
  for (unsigned k = 0; start != std::string::npos; ++k) {
    ++start;
    const size_t end = info.name.find(';', start);
    if (end == std::string::npos)
      break;
    if (k == index)
      return info.name.substr(start, end - start);
    start = end;
  }
  m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid SPI string.\n");
  return "UNKNOWN";
}

// A line that toggled has both bits set and logs nothing. One never seen high is reported as stuck
// at 0, even if it was not seen low either; one seen high but never low is stuck at 1. The bit
// must be below 32, and text must take a string and then an integer.
void Gen4_IoChecker::CheckActivity(unsigned bit, unsigned seen_low, unsigned seen_high, const char* text,
                                   const std::string& name) {
  if (!(seen_high >> bit & 1))
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, text, name.c_str(), 0);
  else if (!(seen_low >> bit & 1))
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, text, name.c_str(), 1);
}

int Gen4_IoChecker::Analyze(int node, TestType test) {
  if (!EnsureEnumerated())
    return -8;
  unsigned seen_low = 0, seen_high = 0;
  if (int rc = GetStatus(node, seen_low, seen_high))
    return rc;
  // GetStatus has already refused nodes outside 0 to 4, so this index is in range. A node without
  // a successful InitNode still has type 0 and matches neither bus branch below.
  const NodeInfo& r = m_nodes[node];
  const bool spi = r.type == kTypeSysman || r.type == kTypeEeprom || r.type == kTypeSpi;
  int chip_selects = r.nof_chip_selects;
  // The line count is a byte, so up to 252 chip selects could be reported, but a status word has
  // room for 29 after bit 3. Without the limit the shifts below would reach 32 and more.
  if (spi && chip_selects > kMaxChipSelects) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "IO Checker: Node %u reports %d chip-select lines, at most %d are tested.\n", unsigned(node),
                        chip_selects, kMaxChipSelects);
    chip_selects = kMaxChipSelects;
  }
  if (test == TEST_IDLE) {
    if (spi) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "Running idle I/O test on: %s\n", TypeName(r.type));
      for (int i = 0; i < chip_selects; ++i) {
        const unsigned bit = unsigned(SPI_CS0 + i);
        // An idle chip select rests high: it must have been seen high and never low.
        if ((seen_low >> bit & 1) || !(seen_high >> bit & 1))
          m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "  FAILED: CS for %s is not idle\n",
                              GetSpiSlaveString(r, unsigned(i)).c_str());
      }
    } else if (r.type == kTypeI2c) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "Running idle I/O test on: %s\n", "I2C");
      if ((seen_low & 1) || !(seen_high & 1))
        m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "  FAILED: SCL is not idle\n");
      // SDA seen low and never high is called stuck at 0; other departures from a steady high are
      // called not idle.
      if ((seen_low >> 1 & 1) || !(seen_high >> 1 & 1))
        m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, (seen_low >> 1 & 1) && !(seen_high >> 1 & 1)
                                                       ? "  FAILED: SDA is stuck at 0\n"
                                                       : "  FAILED: SDA is not idle\n");
    }
  } else if (test == TEST_ACTIVITY) {
    const char* stuck = "  FAILED: %s is stuck at %d\n";
    if (spi) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "Running I/O activity test on: %s\n", GetSpiBusString(r).c_str());
      static const char* const lines[] = {"SCK", "MOSI", "MISIO"};
      for (unsigned bit = 0; bit < 3; ++bit)
        CheckActivity(bit, seen_low, seen_high, stuck, lines[bit]);
      for (int i = 0; i < chip_selects; ++i)
        CheckActivity(unsigned(SPI_CS0 + i), seen_low, seen_high, "  FAILED: CS for %s is stuck at %d\n",
                      GetSpiSlaveString(r, unsigned(i)));
    } else if (r.type == kTypeI2c) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "Running I/O activity test on: %s\n", "I2C");
      CheckActivity(I2C_SCL, seen_low, seen_high, stuck, "SCL");
      CheckActivity(I2C_SDA, seen_low, seen_high, stuck, "SDA");
    }
  }
  return 0;
}
