// A shared stream buffer service for the tests: buffers that hold still,
// each channel's samples, record headers and the per-channel count and
// record-number arrays kept here.
#pragma once

#include <plot/SsbInterface.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

// One buffer on offer. Bit n of the mask stands for channel n, so 0b0101 selects channels 0 and 2.
// The tests give a sample count in streamCount only for buffers without records.
struct BufferSpec {
  const char* name;
  bool records;
  int64_t mask;
  int64_t channels;
  int64_t streamCount;
};

// Buffers that hold still: each channel's samples, record headers and the
// per-channel count and record-number arrays live here.
class FakeSsb : public zynplot::SsbInterface {
public:
  // What a handle points to. The buffer is a one-based index into the list, with 0 for not
  // connected; value keeps the last integer set, whichever property it was set for.
  struct State {
    int buffer;
    int64_t value;
  };
  std::vector<BufferSpec> buffers;
  // Never written after construction, so addresses and contents stay the same from one snapshot to
  // the next.
  int16_t samples[8][64] = {};
  char headers[8][64] = {};
  uint32_t counts[8] = {};
  uint32_t numbers[8] = {};
  // Atomic because the monitor may call from its own thread while a test reads the counts.
  std::atomic<int> snapshots{0}, endSyncs{0}, releases{0};
  // Owns every handle given out. Each state is allocated separately, so handles stay valid when
  // the vector grows, and they live until the double is destroyed, even after a release.
  std::vector<std::unique_ptr<State>> states;

  FakeSsb() {
    for (int ch = 0; ch < 8; ++ch) {
      // Every value differs by channel, so mixed-up channels show in the result: channel 2 gets
      // 1002 in its header at byte 32, the count 102 and the record number 9.
      const uint32_t header = 1000 + ch;
      std::memcpy(headers[ch] + 32, &header, sizeof header);
      counts[ch] = 100 + ch;
      numbers[ch] = 7 + ch;
    }
  }
  State* state(void* h) { return static_cast<State*>(h); }
  // Gives null for a null handle, for one not connected, and for an index past the end after a
  // test has shortened the list.
  const BufferSpec* connected(void* h) {
    return h && state(h)->buffer > 0 && state(h)->buffer <= int(buffers.size()) ? &buffers[state(h)->buffer - 1]
                                                                                : nullptr;
  }
  void ssbOpen(void** handle, int) override {
    states.push_back(std::make_unique<State>(State{0, 0}));
    *handle = states.back().get();
  }
  // Only disconnects; the state stays allocated, so a later query finds no buffer instead of freed
  // memory. A null handle is counted too.
  void ssbRelease(void* h) override {
    ++releases;
    if (h)
      state(h)->buffer = 0;
  }
  uint32_t extraBuffers = 0; // listed in the count only
  uint32_t ssbList(void*, char (*names)[zynplot::kSsbNameBytes], int) override {
    // Stops at the end of either the list or the caller's name table. At most kSsbNameBytes - 1
    // characters are copied, so the last byte of an entry keeps what the caller put there.
    for (size_t i = 0; i < buffers.size() && i < size_t(zynplot::kSsbNameCount); ++i)
      std::strncpy(names[i], buffers[i].name, zynplot::kSsbNameBytes - 1);
    // May be larger than the number of names written, so a caller cannot use it unchecked as an
    // index bound.
    return static_cast<uint32_t>(buffers.size()) + extraBuffers;
  }
  int64_t ssbIntProperty(void* h, int p) override {
    const BufferSpec* b = connected(h);
    switch (p) {
    case 0:
      return sizeof(State);
    case 4:
      return h ? state(h)->value : 0;
    case 5:
      return b != nullptr;
    case 6:
      return b && b->records;
    case 8:
      return b ? b->mask : 0;
    case 9:
      return b ? b->streamCount : 0;
    case 10:
      return 4242;
    case 11:
      return b ? b->channels : 0;
    default:
      return 0;
    }
  }
  const char* ssbStringProperty(void* h, int p) override {
    const BufferSpec* b = connected(h);
    if (p == 0)
      return b ? b->name : nullptr;
    return p == 1 ? "identity" : "/usr/bin/acq";
  }
  void ssbSetIntProperty(void* h, int, int64_t v) override { state(h)->value = v; }
  // An unknown name leaves the handle as it was, and when names repeat the last match wins.
  void ssbConnect(void* h, const char* name) override {
    for (size_t i = 0; i < buffers.size(); ++i)
      if (std::strcmp(buffers[i].name, name) == 0)
        state(h)->buffer = static_cast<int>(i) + 1;
  }
  int ssbAttach(void*, const char*) override { return 0; }
  // While set, a snapshot does not return: a service stuck in its call.
  std::atomic<bool> hold{false};
  std::atomic<bool> holding{false};
  int ssbSnapshot(void* h, uint64_t* data, uint64_t* hdr, uint64_t* cnt, uint64_t*, uint64_t*, uint64_t* rec, int, bool,
                  int) override {
    if (!connected(h))
      return 0;
    // Set before the wait, so another thread can tell that the call is inside; it can then clear
    // hold to let it return.
    holding = hold.load();
    while (hold.load())
      std::this_thread::yield();
    holding = false;
    ++snapshots;
    // Samples and headers get one address per channel, whereas counts and record numbers get a
    // single address of a whole array in element 0.
    for (int ch = 0; ch < 8; ++ch) {
      data[ch] = reinterpret_cast<uintptr_t>(samples[ch]);
      if (hdr)
        hdr[ch] = reinterpret_cast<uintptr_t>(headers[ch]);
    }
    if (cnt)
      cnt[0] = reinterpret_cast<uintptr_t>(counts);
    if (rec)
      rec[0] = reinterpret_cast<uintptr_t>(numbers);
    return 1;
  }
  void ssbEndSync(void*) override { ++endSyncs; }
};

} // namespace
