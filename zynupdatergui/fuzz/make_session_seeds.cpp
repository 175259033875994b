// Writes the seeds of the monitor session fuzz target into the folder
// given: client streams made by the link's own record encoders, with the
// reads cut at record bounds and inside records. The kept
// seeds/monitor_session folder is this program's output.
#include "MonitorSessionInput.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

using namespace zynfuzz::session;

namespace {

constexpr uint8_t kPlot = 0x80; // the console takes its texts, the plot side releases a permit

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const Bytes hello = Hello("43", "PCIe", 1);
  const std::string plot = "RunCmd( 1, rec, 0x7f00, int16, , , 0, 100, , , , , 200);\n";
  const std::string longBody(5000, 'x');
  const Seed seeds[] = {
      // A plot request from a process that holds its socket: the hold,
      // released by the plot side; the empty follower; the stop command.
      {"plot_then_stop",
       0x41,
       {{100, kTake}, {8, kTake}, {plot.size() + 1, kTake}, {1, kPlot | kTake}, {1, kTake}},
       {hello, Answer(), Part(plot), Part(""), Part("RunCmd(0);")}},
      // A plot request the plot side never takes: the hold runs out.
      {"plot_hold_expires",
       0x40,
       {{100, kTake}, {8, kTake}, {plot.size() + 1, 8 | kTake}},
       {hello, Answer(), Part(plot), Part("after\n")}},
      // The client closes in the middle of its second piece.
      {"close_mid_record",
       0x05,
       {{100, kTake}, {8, kTake}, {6, kTake}, {4, 0}},
       {hello, Answer(), Part("first"), Part("second piece")}},
      LazyClient(0x80),
      // A console that takes nothing: the console hold, then dropped text.
      {"busy_console",
       0x21,
       {{100, kTake}, {8, kTake}, {200, 8 | kTake}},
       [&] {
         std::vector<Bytes> s{hello, Answer()};
         for (int i = 0; i < 100; ++i)
           s.push_back(Part("line " + std::to_string(i) + "\n"));
         return s;
       }()},
      // A piece longer than the receive buffer, one acknowledgement.
      {"long_piece", 0x02, {{100, kTake}, {8, kTake}}, {hello, Answer(), Part(longBody + "\n")}},
  };
  for (const Seed& s : LinkSeeds())
    Write(argv[1], s);
  for (const Seed& s : seeds)
    Write(argv[1], s);
  return 0;
}
