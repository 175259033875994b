// zynupdater_legacy loading a 9 MB .mcs and uploading it to a simulated
// ZYN21 over its USB bridge, beside objcopy turning the same file into a
// gap-filled binary in the same run.
#include "LegacyMain.h"
#include "MedianRatioSummary.h"
#include "QuietStdout.h"
#include "SimClock.h"
#include "SimRig.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// main sets this before the benchmarks run. ImagePath keeps the first path it builds, so a later
// change here would not move the image.
std::string g_dir;
constexpr uint32_t kBytes = 9 * 1024 * 1024;

// Builds one Intel HEX line. Its last byte is the two's complement of the sum of all bytes before
// it: the end record (address 0, type 1, no data) sums to 1, so it closes with FF and reads
// :00000001FF. Sixteen data bytes take 44 characters and the terminator, well inside text.
std::string Record(uint32_t address, uint8_t type, const uint8_t* data, unsigned n) {
  char text[80];
  unsigned sum = n + (address >> 8 & 0xFF) + (address & 0xFF) + type;
  int at = std::snprintf(text, sizeof text, ":%02X%04X%02X", n, address & 0xFFFF, type);
  for (unsigned i = 0; i < n; ++i) {
    sum += data[i];
    at += std::snprintf(text + at, sizeof text - size_t(at), "%02X", data[i]);
  }
  std::snprintf(text + at, sizeof text - size_t(at), "%02X\n", unsigned(uint8_t(-sum)));
  return text;
}

// 9 MiB in 16-byte records, the ZYN21's FPGA id first.
std::string WriteImage() {
  const std::string path = g_dir + "/ZYN21_fw.mcs";
  std::ofstream out(path);
  std::vector<uint8_t> bytes(kBytes);
  for (uint32_t i = 0; i < kBytes; ++i)
    bytes[i] = uint8_t(i * 7 + (i >> 12));
  const uint8_t id[8] = {0x30, 0x01, 0x80, 0x01, 0x03, 0x65, 0x10, 0x93};
  std::copy(id, id + 8, bytes.begin());
  for (uint32_t a = 0; a < kBytes; a += 16) {
    // A data record holds only the low 16 address bits, so every 64 KiB a type 4 record has to
    // give the upper 16 first; at 0x10000 its bytes are 00 01.
    if ((a & 0xFFFF) == 0) {
      const uint8_t upper[2] = {uint8_t(a >> 24), uint8_t(a >> 16)};
      out << Record(0, 4, upper, 2);
    }
    out << Record(a, 0, &bytes[a], 16);
  }
  out << Record(0, 1, nullptr, 0);
  return path;
}

const std::string& ImagePath() {
  // The static writes the file once, on the first call. Both benchmarks call this ahead of their
  // loops, so the writing is not timed.
  static const std::string path = WriteImage();
  return path;
}

void BM_LegacyLoadAndUpload(benchmark::State& state) {
  const std::string path = ImagePath();
  zyntest::ScopedSimClock clock;
  for (auto _ : state) {
    zynupdater_test::SimRig rig;
    rig.Add(zynupdater_test::profiles::Zyn21Usb2());
    // The argument array needs writable characters, and strings made anew each pass keep any
    // change to them out of the next.
    std::string letters = "u", board = "1:1", file = path, name = "zynupdater_legacy";
    char* argv[] = {&name[0], &letters[0], &board[0], &file[0], nullptr};
    int status;
    {
      benchsummary::Quiet quiet;
      status = zynlegacy::LegacyMain(4, argv, 0);
    }
    if (status != 1)
      state.SkipWithError("upload failed");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
}
// The function never reads the 9; it goes into the run's name, where main's summary is given the
// same key.
BENCHMARK(BM_LegacyLoadAndUpload)->Arg(9)->UseRealTime()->Iterations(3);

void BM_ObjcopyReference(benchmark::State& state) {
  const std::string command = "objcopy -I ihex -O binary --gap-fill 0xff " + ImagePath() + " " + g_dir + "/image9.bin";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0)
      state.SkipWithError("objcopy failed");
  state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
}
// objcopy works in a child process, whose CPU time is not this process's own, so wall time is what
// counts.
BENCHMARK(BM_ObjcopyReference)->Arg(9)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv) {
  char tmpl[] = "/tmp/zynlegacy-bench-XXXXXX";
  if (!mkdtemp(tmpl))
    return 1;
  g_dir = tmpl;
  // Whatever looks up HOME during the run gets the temporary directory, which is deleted at the
  // end.
  setenv("HOME", g_dir.c_str(), 1);
  benchsummary::MedianRatioSummary reporter("BM_LegacyLoadAndUpload/", "BM_ObjcopyReference/",
                                            "legacy load+upload / objcopy");
  const int result = benchsummary::RunWithSummary(argc, argv, reporter, {"9"});
  std::system(("rm -rf " + g_dir).c_str());
  return result;
}
