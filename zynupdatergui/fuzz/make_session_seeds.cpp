// Writes the seeds of the monitor session fuzz target into the folder
// given: client streams made by the link's own record encoders, with the
// reads cut at record bounds and inside records. The kept
// seeds/monitor_session folder is this program's output.
#include "ZYNMonitorProtocol.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

namespace mon = zyn::monitor;

using Bytes = std::vector<uint8_t>;

Bytes Hello(const char* type, const char* interface, uint64_t device, bool tagged = true) {
  mon::Hello h;
  h.pid = 1;
  h.device_address = 0xAB;
  h.control_unit = 0xC0FFEE;
  h.device_number = device;
  if (tagged)
    std::memcpy(h.tag, zyn::kMonitorValidationTag, sizeof h.tag);
  else
    std::memcpy(h.tag, "ZYNX", sizeof h.tag);
  std::snprintf(h.type, sizeof h.type, "%s", type);
  std::snprintf(h.interface, sizeof h.interface, "%s", interface);
  Bytes out(mon::kHelloSize);
  mon::EncodeHello(h, out.data());
  return out;
}

Bytes Answer() {
  Bytes out(mon::kAckSize);
  mon::EncodeAck(static_cast<int64_t>(mon::kSettingsSize), out.data());
  return out;
}

// A text with its NUL, as the logger writes each part of a message.
Bytes Part(const std::string& text) {
  Bytes out(text.begin(), text.end());
  out.push_back(0);
  return out;
}

struct Seed {
  const char* name;
  uint8_t flags;
  std::vector<std::pair<size_t, uint8_t>> reads; // (size, step)
  std::vector<Bytes> stream;
};

constexpr uint8_t kTake = 0x40;
constexpr uint8_t kPlot = 0x80; // the console takes its texts, the plot side releases a permit

void Write(const std::string& folder, const Seed& seed) {
  Bytes out{seed.flags, static_cast<uint8_t>(seed.reads.size())};
  for (const auto& r : seed.reads) {
    out.push_back(static_cast<uint8_t>(r.first - 1));
    out.push_back(r.second);
  }
  for (const Bytes& b : seed.stream)
    out.insert(out.end(), b.begin(), b.end());
  const std::string path = folder + "/" + seed.name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    std::perror(path.c_str());
    return;
  }
  std::fwrite(out.data(), 1, out.size(), f);
  std::fclose(f);
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const std::string stamp = "[2024-03-05T14:07:09.042Z] ";
  const Bytes hello = Hello("43", "PCIe", 1);
  const std::string plot = "RunCmd( 1, rec, 0x7f00, int16, , , 0, 100, , , , , 200);\n";
  const std::string longBody(5000, 'x');
  const Seed seeds[] = {
      // A header and a body, each read whole and acknowledged at once.
      {"message",
       0x01,
       {{100, kTake}, {8, kTake}, {stamp.size() + 8, kTake}},
       {hello, Answer(), Part(stamp + "INFO : "), Part("hello\n")}},
      // The hello in two reads, a body over many short ones, a half-close.
      {"split",
       0x00,
       {{40, kTake}, {60, kTake}, {3, 0}, {5, kTake}, {7, 1}, {1, 0}, {2, kTake}, {9, kTake}},
       {hello, Answer(), Part("ERROR: split "), Part("over reads\r\n"), Part("WARN : more")}},
      // A wrong tag, then a piece: served with a temporary identity.
      {"wrong_tag", 0x02, {{100, kTake}, {8, kTake}}, {Hello("43", "USB3", 2, false), Answer(), Part("text\n")}},
      // A short hello that the limit completes.
      {"short_hello",
       0x09,
       {{60, 12 | kTake}, {8, kTake}},
       {Bytes(hello.begin(), hello.begin() + 60), Answer(), Part("late")}},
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
      // Silence in the middle of a piece: the stall limit.
      {"stall", 0x08, {{100, kTake}, {8, kTake}, {10, kTake}}, {hello, Answer(), Part("stalls here and never ends")}},
      // Many short pieces that the client does not take the answers of,
      // into a small send buffer.
      {"lazy_client",
       0x91,
       {{100, 0}, {8, 0}},
       [&] {
         std::vector<Bytes> s{hello, Answer()};
         for (int i = 0; i < 200; ++i)
           s.push_back(Part(std::to_string(i)));
         return s;
       }()},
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
      // Hello, reply and text in one read: no hello of the link.
      {"one_read", 0x01, {}, {hello, Answer(), Part("all at once\n")}},
  };
  for (const Seed& s : seeds)
    Write(argv[1], s);
  return 0;
}
