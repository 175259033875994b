// Writes the seeds of the monitor session fuzz target into the folder
// given: client streams made by the link's own record encoders, with the
// reads cut at record bounds and inside records. The kept session_seeds
// folder is this program's output.
#include "MonitorSessionInput.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

using namespace zynfuzz::session;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const Bytes hello = Hello("43", "PCIe", 1);
  const std::string plot = "RunCmd( 1, rec, 0x7f00, int16, , , 0, 100, , , , , 200);\n";
  const std::string longBody(5000, 'x');
  const Seed seeds[] = {
      // A plot request and its empty follower, then the stop command.
      {"commands",
       0x01,
       {{100, kTake}, {8, kTake}, {plot.size() + 1, kTake}, {1, kTake}},
       {hello, Answer(), Part(plot), Part(""), Part("RunCmd(0);")}},
      // The client closes in the middle of its second delivery.
      {"close_mid_record",
       0x05,
       {{100, kTake}, {8, kTake}, {6, kTake}, {4, 0}},
       {hello, Answer(), Part("first"), Part("second delivery")}},
      LazyClient(0x20),
      // A delivery longer than the receive buffer, one acknowledgement.
      {"long_delivery", 0x02, {{100, kTake}, {8, kTake}}, {hello, Answer(), Part(longBody + "\n")}},
  };
  for (const Seed& s : LinkSeeds())
    Write(argv[1], s);
  for (const Seed& s : seeds)
    Write(argv[1], s);
  return 0;
}
