#include "LegacyTest.h"

#include "EepromImage.h"
#include "Fixtures.h"
#include "LegacyMain.h"
#include "Updater.h"

#include <algorithm>

namespace legacy_test {

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::vector<uint8_t> Directory(const std::string& serial) {
  zyntest::BlockData basic;
  basic.Str("ZYN", 16).To(66).Str(serial, 16).Str("2024-01-02", 16).To(332);
  zyntest::EepromImage image;
  image.Add("BASIC   ", 3, basic);
  image.Add("CALDATE ", 4, zyntest::BlockData().Str("2024-02-01", 16).To(124));
  image.Last();
  return image.Build();
}

std::vector<uint8_t> Image(uint32_t id, size_t n) {
  std::vector<uint8_t> bytes = zynupdater_test::Pattern(n, 3);
  const uint8_t head[8] = {0x30, 0x01, 0x80, 0x01, uint8_t(id >> 24), uint8_t(id >> 16), uint8_t(id >> 8), uint8_t(id)};
  for (size_t i = 0; id && i < 8 && i < n; ++i)
    bytes[i] = head[i];
  return bytes;
}

zynupdater_test::HexText& Put(zynupdater_test::HexText& text, uint32_t address, const std::vector<uint8_t>& bytes) {
  uint32_t upper = ~0u;
  for (size_t i = 0; i < bytes.size();) {
    const uint32_t at = address + uint32_t(i);
    if (at >> 16 != upper)
      text.Linear(uint16_t(upper = at >> 16));
    const size_t n = std::min<size_t>({16, bytes.size() - i, 0x10000 - (at & 0xFFFF)});
    text.Data(uint16_t(at), std::vector<uint8_t>(bytes.begin() + long(i), bytes.begin() + long(i + n)));
    i += n;
  }
  return text;
}

std::string Mcs(const std::vector<uint8_t>& bytes) {
  zynupdater_test::HexText t;
  return Put(t, 0, bytes).End().Text();
}

void LegacyTest::SetUp() {
  TransportTest::SetUp();
  m_home = std::make_unique<zynupdater_test::ScopedHome>(Dir());
  m_rig = std::make_unique<zynupdater_test::SimRig>();
}

void LegacyTest::TearDown() {
  m_rig.reset();
  m_home.reset();
  TransportTest::TearDown();
}

FlashBoard& LegacyTest::Add(FlashBoardProfile profile, bool busy) {
  FlashBoard& board = m_rig->Add(std::move(profile), busy);
  const std::vector<uint8_t> window = Directory(board.profile.serial);
  std::copy(window.begin(), window.end(), board.eeprom.begin());
  return board;
}

namespace {
std::vector<char*> Argv(std::vector<std::string>* args) {
  std::vector<char*> argv;
  for (std::string& a : *args)
    argv.push_back(&a[0]);
  argv.push_back(nullptr);
  return argv;
}
} // namespace

RunResult LegacyTest::Run(std::vector<std::string> args, const std::string& input) {
  args.insert(args.begin(), "zynupdater_legacy");
  std::vector<char*> argv = Argv(&args);
  std::FILE* in = std::tmpfile();
  std::fputs(input.c_str(), in);
  std::rewind(in);
  zynlegacy::LegacyConsole console;
  console.in = in;
  console.seconds = [this] { return m_seconds++; };
  console.lock_folder = zynupdater_test::TestLockFolder();
  testing::internal::CaptureStdout();
  const int status = zynlegacy::LegacyMain(int(args.size()), argv.data(), 0, console);
  RunResult r{status, testing::internal::GetCapturedStdout()};
  std::fclose(in);
  return r;
}

RunResult LegacyTest::RunUpdater(std::vector<std::string> args) {
  args.insert(args.begin(), "zynupdater");
  std::vector<char*> argv = Argv(&args);
  zynupdater::UpdaterConsole console;
  console.lock_folder = zynupdater_test::TestLockFolder();
  testing::internal::CaptureStdout();
  const int status = zynupdater::UpdaterMain(int(args.size()), argv.data(), console);
  return {status, testing::internal::GetCapturedStdout()};
}

std::string LegacyTest::DeviceList() { return zyntest::ReadFile(PathOf(".local/share/KRVX/ZYNDevices.txt")); }

} // namespace legacy_test
