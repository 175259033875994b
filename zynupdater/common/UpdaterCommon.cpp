#include "UpdaterCommon.h"

#include "WholeFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zynupdater {

namespace {

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home && *home)
    return home;
  const passwd* entry = getpwuid(getuid());
  return entry && entry->pw_dir ? entry->pw_dir : "";
}

constexpr const char* kUserDataBelowHome = "/.local/share/KRVX";

bool IsFolder(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

std::string UserDataFolder() {
  const std::string home = HomeFolder();
  if (home.empty())
    return {};
  const std::string folder = home + kUserDataBelowHome;
  // A new account has no ~/.local/share yet. Only its owner may replace the
  // device list file that names the board the front end goes on to write.
  for (size_t end = home.size(); end != std::string::npos;) {
    end = folder.find('/', end + 1);
    const std::string level = folder.substr(0, end);
    if (!IsFolder(level) && mkdir(level.c_str(), 0700) != 0 && !IsFolder(level))
      return {};
  }
  return IsFolder(folder) ? folder : std::string();
}

const char* ListedInterfaceText(ListedInterface kind) {
  switch (kind) {
  case ListedInterface::kUsb:
    return "USB";
  case ListedInterface::kUsb3:
    return "USB3";
  case ListedInterface::kPcieLite:
    return "P*IeLite";
  case ListedInterface::kPcie:
    break;
  }
  return "P*Ie";
}

ListedInterface ListedInterfaceOf(bool usb, bool usb3, bool pcie_lite) {
  return usb         ? ListedInterface::kUsb
         : usb3      ? ListedInterface::kUsb3
         : pcie_lite ? ListedInterface::kPcieLite
                     : ListedInterface::kPcie;
}

void DeviceListFile::Open(const std::string& folder, const char* failure_format) {
  Close();
  m_failed = false;
  m_text.clear();
  std::string path;
  if (folder.empty()) {
    // The folder could not be made: the front end would show an empty list.
    const std::string home = HomeFolder();
    path = (home.empty() ? std::string("$HOME") : home) + kUserDataBelowHome + "/" + kDeviceListFileName;
  } else {
    path = folder + "/" + kDeviceListFileName;
    std::remove(kDeviceListFileName);
    // The last listing's file is replaced on Close, once the new one is whole.
    m_open = access(folder.c_str(), W_OK | X_OK) == 0;
  }
  m_path = path;
  if (m_open)
    return;
  m_failed = true;
  if (failure_format)
    std::printf(failure_format, path.c_str());
  else
    std::printf("ERROR: Failed to open device list file %s. Change path access permission or remove the parent "
                "folder might help.\n",
                path.c_str());
}

void DeviceListFile::Add(int number, const std::string& name, ListedInterface kind, const std::string& serial) {
  if (!m_open)
    return;
  m_text += std::to_string(number) + " " + name + " " + ListedInterfaceText(kind);
  if (!serial.empty())
    m_text += " S/N " + serial;
  m_text += "\n";
}

std::string SerialText(const char* serial) {
  std::string text;
  // A board's bytes must not start a line of their own in the list file.
  for (size_t i = 0; serial && serial[i] != '\0' && text.size() < 32; ++i) {
    const unsigned char c = static_cast<unsigned char>(serial[i]);
    if (c > 0x20 && c < 0x7F)
      text += char(c);
  }
  return text.empty() ? "unknown" : text;
}

bool DeviceListFile::Close() {
  if (!m_open)
    return !m_failed;
  m_open = false;
  int error = 0;
  if (!WriteWholeFile(m_path, m_text.data(), m_text.size(), &error)) {
    std::printf("ERROR: Failed to write device list file %s: %s.\n", m_path.c_str(), std::strerror(error));
    if (access(m_path.c_str(), F_OK) == 0)
      std::printf("       The last listing's file is left as it was.\n");
    m_failed = true;
  }
  return !m_failed;
}

namespace {
struct ProductRow {
  int id;
  const char* name;
};
// One row per product the device library's factory builds a class for.
constexpr ProductRow kProducts[] = {
    {1, "ZYN509"},     {3, "ZYN326"},  {5, "ZYN318"},     {14, "ZYN305"},    {15, "ZYNXPU"},
    {17, "VexloAA"},   {20, "ZYN721"}, {21, "ZYN517"},    {27, "RXT23"},     {28, "ZYN9000"},
    {30, "ZYN504"},    {31, "BKU"},    {32, "ZYN21"},     {33, "RXT23"},     {34, "EV12AS350"},
    {35, "ZYN5"},      {38, "ZYN6"},   {39, "ZYN19"},     {48, "ZYN5VIRT"},  {49, "ZYN43"},
    {50, "ZYNSYSMAN"}, {51, "ZYN47"},  {0x2019, "M7700"}, {0x201A, "TX540"}, {0x201C, "RX540"},
};
} // namespace

std::string ProductName(int product_id) {
  for (const ProductRow& row : kProducts)
    if (row.id == product_id)
      return row.name;
  return {};
}

std::vector<int> ProductNameIds() {
  std::vector<int> ids;
  for (const ProductRow& row : kProducts)
    ids.push_back(row.id);
  return ids;
}

bool ConfirmPrompt(std::FILE* in, std::FILE* out, bool is_terminal) {
  if (!is_terminal || !in)
    return false;
  std::fputs("Are you sure you want to continue? [y/N] ", out);
  std::fflush(out);
  std::string line;
  int c;
  while ((c = std::fgetc(in)) != EOF && c != '\n')
    if (line.size() < 16)
      line.push_back(char(c));
  if (c == EOF && (line.empty() || std::ferror(in))) {
    std::fputc('\n', out);
    return false;
  }
  return line == "y" || line == "Y" || line == "yes" || line == "Yes";
}

} // namespace zynupdater
