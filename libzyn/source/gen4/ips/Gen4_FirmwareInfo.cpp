#include "gen4/ips/Gen4_FirmwareInfo.h"

#include "ZYNTraceLogger.h"

#include <cerrno>
#include <cstdlib>

namespace {

// Page 0 registers.
constexpr unsigned kChannels = 40, kBus0Samples = 44, kBus0Bits = 52, kBus1Samples = 60, kBus1Bits = 68,
                   kNameFirst = 76, kNameLast = 104, kHashFirst = 108, kHashLast = 120, kCount = 124, kTypeFirst = 168,
                   kTypeLast = 180, kCores = 184, kPartFirst = 188, kPartLast = 200, kTagFirst = 204, kTagLast = 232;
constexpr size_t kLongText = 31, kShortText = 15;
// The largest page an 8-bit register count describes.
constexpr uint64_t kLayoutBytes = 4 * 255;

} // namespace

const std::string& Gen4_FirmwareInfo::GetModuleName() const {
  static const std::string name = "FirmwareInfo";
  return name;
}

int Gen4_FirmwareInfo::Enumerate(unsigned base_address) {
  if (int rc = CheckVersion(base_address, 1, 0, 1, 4))
    return rc;
  auto mark = [this](unsigned first, unsigned last) {
    for (unsigned offset = first; offset <= last; offset += 4)
      if (int rc = SetRegisterNonVolatile(0, offset))
        return rc;
    return 0;
  };
  if (int rc = mark(kChannels, kCount))
    return rc;
  if (IpVersionGreaterOrEqual(1, 1))
    if (int rc = mark(kTypeFirst, kTypeLast))
      return rc;
  if (IpVersionGreaterOrEqual(1, 3))
    if (int rc = mark(kPartFirst, kPartLast))
      return rc;
  if (IpVersionGreaterOrEqual(1, 4))
    if (int rc = mark(kTagFirst, kTagLast))
      return rc;
  unsigned n = 0;
  if (int rc = ReadRegister(0, kCount, n))
    return rc;
  // On a controlled page 0 the marks end at the first offset past its
  // registers. An uncontrolled page has no such end, so the count is held
  // to what the page, and the largest register layout, can hold.
  int controlled = 0;
  unsigned axi = 0, page = 0;
  if (int rc = GetNofControlledPages(controlled))
    return rc;
  if (controlled == 0) {
    if (int rc = GetAxiAddrWidth(axi))
      return rc;
    if (int rc = GetPageAddrWidth(page))
      return rc;
    const uint64_t page_bytes = axi > page && axi - page < 32 ? 1ull << (axi - page) : 0;
    const uint64_t end = page_bytes < kLayoutBytes ? page_bytes : kLayoutBytes;
    if (kCount + uint64_t(n) >= end) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                          "FirmwareInfo: count %u at offset %u reaches beyond the register page.\n", n, kCount);
      return -9;
    }
  }
  for (uint64_t i = 1; i <= n; ++i)
    if (int rc = SetRegisterNonVolatile(0, unsigned(kCount + i)))
      return rc;
  return 0;
}

int Gen4_FirmwareInfo::ValidateBus(DataBus bus) {
  if (bus == DBT1 || bus == DBT2)
    return 0;
  m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Unsupported data bus type '%d'.\n", int(bus));
  return -1;
}

int Gen4_FirmwareInfo::GetNofChannels(DataBus bus, int& count) {
  if (!EnsureEnumerated())
    return -8;
  if (int rc = ValidateBus(bus))
    return rc;
  unsigned v = 0;
  if (int rc = ReadRegister(0, kChannels, v))
    return rc;
  count = int((v >> (8 * unsigned(bus))) & 0xFF);
  return 0;
}

int Gen4_FirmwareInfo::ValidateNofChannels() {
  int a = 0, b = 0;
  if (int rc = GetNofChannels(DBT1, a))
    return rc;
  if (int rc = GetNofChannels(DBT2, b))
    return rc;
  const int most = a > b ? a : b;
  if (most > kMaxChannels) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Firmware reports %d channels but the API only supports %d.\n", most,
                        kMaxChannels);
    return -9;
  }
  return 0;
}

int Gen4_FirmwareInfo::ReadBytes(unsigned first_offset, int (&values)[8], int count) {
  unsigned words[2] = {0, 0};
  for (unsigned i = 0; i < 2; ++i)
    if (int rc = ReadRegister(0, first_offset + 4 * i, words[i]))
      return rc;
  for (int c = 0; c < count; ++c)
    values[c] = int((words[c / 4] >> (8 * unsigned(c % 4))) & 0xFF);
  return 0;
}

int Gen4_FirmwareInfo::GetNofParallelSamples(DataBus bus, int (&samples)[8]) {
  for (int& s : samples)
    s = 0;
  int count = 0;
  if (int rc = GetNofChannels(bus, count))
    return rc;
  // The entries are filled before the channel count is validated: a count
  // beyond the array is refused here.
  if (count > kMaxChannels) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Firmware reports %d channels but the API only supports %d.\n", count,
                        kMaxChannels);
    return -9;
  }
  return ReadBytes(bus == DBT1 ? kBus0Samples : kBus1Samples, samples, count);
}

int Gen4_FirmwareInfo::GetNofBitsPerSample(DataBus bus, int (&bits)[8]) {
  if (!EnsureEnumerated())
    return -8;
  if (int rc = ValidateBus(bus))
    return rc;
  return ReadBytes(bus == DBT1 ? kBus0Bits : kBus1Bits, bits, kMaxChannels);
}

int Gen4_FirmwareInfo::DecodeRegisterString(unsigned value, char* text) {
  int n = 0;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = char((value >> shift) & 0xFF);
    if (c != 0)
      text[n++] = c;
  }
  return n;
}

int Gen4_FirmwareInfo::ReadText(unsigned first_offset, unsigned last_offset, size_t max_length, std::string& text) {
  if (!EnsureEnumerated())
    return -8;
  std::string decoded;
  for (unsigned offset = last_offset + 4; offset > first_offset;) {
    offset -= 4;
    unsigned v = 0;
    if (int rc = ReadRegister(0, offset, v))
      return rc;
    char chars[4];
    decoded.append(chars, size_t(DecodeRegisterString(v, chars)));
  }
  if (decoded.size() > max_length)
    decoded.resize(max_length);
  text = decoded;
  return 0;
}

int Gen4_FirmwareInfo::ReadTextSince(int major, int minor, const char* before, unsigned first_offset,
                                     unsigned last_offset, size_t max_length, std::string& text) {
  if (!EnsureEnumerated())
    return -8;
  if (!IpVersionGreaterOrEqual(major, minor)) {
    text = before;
    return 0;
  }
  return ReadText(first_offset, last_offset, max_length, text);
}

int Gen4_FirmwareInfo::GetFirmwareName(std::string& text) { return ReadText(kNameFirst, kNameLast, kLongText, text); }

int Gen4_FirmwareInfo::GetFirmwareShortHash(std::string& text) {
  return ReadText(kHashFirst, kHashLast, kShortText, text);
}

int Gen4_FirmwareInfo::GetFirmwareType(std::string& text) {
  return ReadTextSince(1, 1, "STANDARD", kTypeFirst, kTypeLast, kShortText, text);
}

int Gen4_FirmwareInfo::GetFirmwarePartNumber(std::string& text) {
  return ReadTextSince(1, 3, "N/A", kPartFirst, kPartLast, kShortText, text);
}

int Gen4_FirmwareInfo::GetFirmwareTag(std::string& text) {
  return ReadTextSince(1, 4, "N/A", kTagFirst, kTagLast, kLongText, text);
}

int Gen4_FirmwareInfo::GetFirmwareRevision(std::string& text) {
  if (!EnsureEnumerated())
    return -8;
  return IpVersionGreaterOrEqual(1, 4) ? GetFirmwareTag(text) : GetFirmwareShortHash(text);
}

int Gen4_FirmwareInfo::GetFirmwareShortHash(unsigned& hash) {
  hash = 0xFFFFFFFF;
  std::string text;
  if (int rc = GetFirmwareShortHash(text))
    return rc;
  errno = 0;
  const unsigned long long value = std::strtoull(text.c_str(), nullptr, IpVersionGreaterOrEqual(1, 4) ? 16 : 10);
  if (errno == 0 && value < 0xFFFFFFFFull)
    hash = unsigned(value);
  return 0;
}

int Gen4_FirmwareInfo::GetNofAdcCoresPerChannel(int& cores) {
  if (!EnsureEnumerated())
    return -8;
  if (!IpVersionGreaterOrEqual(1, 1)) {
    cores = 1;
    return 0;
  }
  unsigned v = 0;
  if (int rc = ReadRegister(0, kCores, v))
    return rc;
  cores = int(v & 0xFF);
  return 0;
}

int Gen4_FirmwareInfo::ReadLinkRegister(unsigned& value) {
  if (!EnsureEnumerated())
    return -8;
  if (!IpVersionGreaterOrEqual(1, 2))
    return -8;
  return ReadRegister(0, kCores, value);
}

int Gen4_FirmwareInfo::GetPcieLinkWidth(int& width) {
  unsigned v = 0;
  if (int rc = ReadLinkRegister(v))
    return rc;
  width = int((v >> 12) & 0xF);
  return 0;
}

int Gen4_FirmwareInfo::GetPcieLinkGeneration(int& generation) {
  unsigned v = 0;
  if (int rc = ReadLinkRegister(v))
    return rc;
  const unsigned code = (v >> 8) & 0xF;
  switch (code) {
  case 1:
    generation = 1;
    return 0;
  case 2:
    generation = 2;
    return 0;
  case 4:
    generation = 3;
    return 0;
  }
  m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid PCIe link generation value (%u) read from device.\n", code);
  return -9;
}
