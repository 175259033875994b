// What the updater tools share without linking a library of the suite: the
// per-user folder, the device list file the front end reads after a
// listing, the model display names and the yes/no prompt.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace zynupdater {

// $HOME/.local/share/KRVX (the password database when HOME is unset),
// created with every missing level below the home folder; empty when it
// cannot be made.
std::string UserDataFolder();

constexpr const char* kDeviceListFileName = "ZYNDevices.txt";
// The vendor ID the listings show for boards not on USB.
constexpr uint16_t kPciVendorId = 0x1B1E;

enum class ListedInterface { kUsb, kUsb3, kPcieLite, kPcie };
const char* ListedInterfaceText(ListedInterface kind);
// The kind from a board's answers, tested in this order.
ListedInterface ListedInterfaceOf(bool usb, bool usb3, bool pcie_lite);

// The device list file of one listing: collected line by line and written
// on Close over the last listing's file, which stays as it was until the new
// one is whole.
class DeviceListFile {
public:
  DeviceListFile() = default;
  ~DeviceListFile() { Close(); }
  DeviceListFile(const DeviceListFile&) = delete;
  DeviceListFile& operator=(const DeviceListFile&) = delete;

  // An empty folder (one that could not be made) or one that cannot be
  // written is printed and the listing goes on without a file.
  // failure_format, when given, is the message printed instead (its %s the
  // file's path).
  void Open(const std::string& folder, const char* failure_format = nullptr);
  // number: the device's 1-based list position; serial, when not empty,
  // follows as " S/N <serial>" so that two boards of one model differ.
  void Add(int number, const std::string& name, ListedInterface kind, const std::string& serial = {});
  // Writes the file; a write that fails is printed. False when the listing
  // left no new file (its open or its write failed).
  bool Close();

private:
  bool m_open = false;
  bool m_failed = false;
  std::string m_text;
  std::string m_path;
};

// A board's serial number as it may stand in a line: printable characters
// other than blanks, at most 32 of them; "unknown" when there are none.
std::string SerialText(const char* serial);

// The display name of a product ID; empty for an unknown one.
std::string ProductName(int product_id);
// Every product ID the table names, for checks against the factory.
std::vector<int> ProductNameIds();

// yes only for "y", "Y", "yes" or "Yes" typed at a terminal; without a
// terminal nothing is asked and the answer is no.
bool ConfirmPrompt(std::FILE* in, std::FILE* out, bool is_terminal);

} // namespace zynupdater
