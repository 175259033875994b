// A 9 MB image as Intel HEX, checked whole, streamed and hashed by the
// updater's reader, beside objcopy (to a gap-filled binary) and md5sum of
// it doing the same work in the same run.
#include "FileParser.h"
#include "MedianRatioSummary.h"
#include "QuietStdout.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

namespace {

std::string g_dir;

// 9 MiB of data in 32-byte records with a hole every 64 KiB segment.
std::string WriteImage() {
  const std::string path = g_dir + "/image9.mcs";
  std::ofstream out(path);
  char line[128];
  for (uint32_t upper = 0; upper < 9 * 16; ++upper) {
    unsigned sum = 2 + 4 + (upper >> 8) + (upper & 0xFF);
    std::snprintf(line, sizeof line, ":02000004%04X%02X\n", upper, unsigned(uint8_t(-sum)));
    out << line;
    for (uint32_t a = 0; a < 0x10000; a += 32) {
      if (a == 0x8000)
        continue; // a hole
      unsigned s = 32 + (a >> 8) + (a & 0xFF);
      std::string text = ":20" + [&] { char b[8]; std::snprintf(b, sizeof b, "%04X00", a); return std::string(b); }();
      for (uint32_t i = 0; i < 32; ++i) {
        const unsigned v = (upper * 31 + a + i * 7) & 0xFF;
        s += v;
        char b[4];
        std::snprintf(b, sizeof b, "%02X", v);
        text += b;
      }
      char c[4];
      std::snprintf(c, sizeof c, "%02X", unsigned(uint8_t(-s)));
      out << text << c << "\n";
    }
  }
  out << ":00000001FF\n";
  return path;
}

const std::string& ImagePath() {
  static const std::string path = WriteImage();
  return path;
}

void BM_McsStreamAndHash(benchmark::State& state) {
  const std::string& path = ImagePath();
  for (auto _ : state) {
    benchsummary::Quiet quiet;
    std::unique_ptr<zynupdater::FileParser> p;
    std::string md5;
    if (zynupdater::CreateFileParser(path, &p) != 0 || p->Parse() != 0 || p->ReadData(&md5) != 0)
      state.SkipWithError("reader failed");
    benchmark::DoNotOptimize(md5);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 9 * 1024 * 1024);
}
BENCHMARK(BM_McsStreamAndHash)->Arg(9)->UseRealTime()->Iterations(3);

void BM_ObjcopyMd5sumReference(benchmark::State& state) {
  const std::string& path = ImagePath();
  const std::string command = "objcopy -I ihex -O binary --gap-fill 0xff " + path + " " + g_dir +
                              "/image9.bin && md5sum " + g_dir + "/image9.bin > /dev/null";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0)
      state.SkipWithError("objcopy or md5sum failed");
  state.SetBytesProcessed(int64_t(state.iterations()) * 9 * 1024 * 1024);
}
BENCHMARK(BM_ObjcopyMd5sumReference)->Arg(9)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv) {
  char tmpl[] = "/tmp/zynupdater-bench-XXXXXX";
  if (!mkdtemp(tmpl))
    return 1;
  g_dir = tmpl;
  benchsummary::MedianRatioSummary reporter("BM_McsStreamAndHash/", "BM_ObjcopyMd5sumReference/",
                                            "reader / objcopy+md5sum");
  const int result = benchsummary::RunWithSummary(argc, argv, reporter, {"9"});
  std::system(("rm -rf " + g_dir).c_str());
  return result;
}
