#include "FileParser.h"

#include <cstring>

namespace zynupdater {

namespace {

// The keys of an image section, in the order a line is tried against them
// (checksum_type before checksum: the longer key must win its prefix).
struct KeyRow {
  const char* key;
  std::string BundleImageEntry::*field;
};
const KeyRow kKeys[] = {
    {"file", &BundleImageEntry::file},
    {"pcb", &BundleImageEntry::pcb},
    {"fw_part_number", &BundleImageEntry::fw_part_number},
    {"name", &BundleImageEntry::name},
    {"interface", &BundleImageEntry::interface},
    {"checksum_type", &BundleImageEntry::checksum_type},
    {"checksum", &BundleImageEntry::checksum},
    {"bit_checksum_type", &BundleImageEntry::bit_checksum_type},
    {"bit_checksum", &BundleImageEntry::bit_checksum},
    {"revision", &BundleImageEntry::revision},
    {"description", &BundleImageEntry::description},
};

bool IsBlankLine(const std::string& line) {
  return line.find_first_not_of(" \t") == std::string::npos;
}

std::string ValueOf(const std::string& line) {
  const size_t eq = line.rfind('=');
  std::string value = eq == std::string::npos ? line : line.substr(eq + 1);
  const size_t first = value.find_first_not_of(' ');
  if (first == std::string::npos)
    return std::string();
  const size_t last = value.find_last_not_of(' ');
  return value.substr(first, last - first + 1);
}

int FinishSection(BundleImageEntry* entry, bool open, BundleMetadata* out) {
  if (!open)
    return 0;
  if (entry->file.empty()) {
    std::printf("ERROR: Missing required key %s in %s (Internal error)\n", "file", "meta.cfg");
    return 1;
  }
  out->images.push_back(*entry);
  return 0;
}

} // namespace

int ParseBundleMetadata(const std::string& text, BundleMetadata* out) {
  *out = BundleMetadata();
  BundleImageEntry entry;
  bool in_meta = false;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos)
      end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    const size_t first = line.find_first_not_of(" \t");
    if (IsBlankLine(line) || line[first] == '#')
      continue;
    if (line[0] == '[') {
      const size_t close = line.rfind(']');
      if (close == std::string::npos) {
        std::printf("ERROR: meta.cfg file format error\n");
        return 1;
      }
      if (FinishSection(&entry, entry.has_file, out) != 0)
        return 1;
      entry = BundleImageEntry();
      entry.key = line.substr(1, close - 1);
      in_meta = entry.key == "meta";
      continue;
    }
    if (in_meta) {
      if (line.find("version") != std::string::npos)
        out->version = ValueOf(line);
      else if (line.find("created") != std::string::npos)
        out->created = ValueOf(line);
      continue;
    }
    for (const KeyRow& row : kKeys) {
      if (line.compare(0, std::strlen(row.key), row.key) != 0)
        continue;
      const std::string value = ValueOf(line);
      if (value.empty()) {
        std::printf("ERROR: Failed to parse key: %s for line: %s (Internal error)\n", row.key, line.c_str());
        return 1;
      }
      entry.*row.field = value;
      if (row.field == &BundleImageEntry::file)
        entry.has_file = true;
      break;
    }
  }
  if (!in_meta && FinishSection(&entry, entry.has_file, out) != 0)
    return 1;

  // Bundles below 1.0 (or without a version) name their images by pcb.
  bool below_1_0 = true;
  if (!out->version.empty()) {
    int major = 0, minor = 0;
    char sep = 0;
    if (std::sscanf(out->version.c_str(), "%d%c%d", &major, &sep, &minor) != 3) {
      std::printf("ERROR: Failed to parse bundle metadata version (Internal error).\n");
      return 1;
    }
    if ((major == 0 && minor < 1) || major < 0 || major > 1) {
      std::printf("ERROR: The mmcs file version (v%d.%d) is not supported by this version of ZYNUpdater.\n"
                  "       The supported range is v[%d.%d, %d.%d].\n       Please update the SDK.\n",
                  major, minor, 0, 1, 1, 0);
      return 1;
    }
    if (major == 1 && minor >= 1)
      std::printf("WARNING: This ZYNUpdater only supports mmcs file version v%d.%d or lower but the file\n"
                  "         version is backwards compatible.\n         However, updating the SDK is recommended.\n",
                  1, 0);
    below_1_0 = major < 1;
  }
  if (below_1_0) {
    for (BundleImageEntry& e : out->images) {
      if (e.pcb.empty()) {
        std::printf("ERROR: Missing required key %s in %s (Internal error)\n", "pcb", "meta.cfg");
        return 1;
      }
      e.key = e.pcb;
    }
  }
  return 0;
}

} // namespace zynupdater
