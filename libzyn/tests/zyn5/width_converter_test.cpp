// unpack10to16 judged through the exported function on inputs sized
// exactly, so a read past packed_bytes is an AddressSanitizer finding, and
// outputs with a sentinel past the words it may write.
#include "ZYNApi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr uint16_t kSentinel = 0xAAAA; // bits 0..5 not clear: never an output word

// Runs the function on a heap copy of exactly `bytes`; `out` starts as sentinels.
int Unpack(const std::vector<uint8_t>& bytes, std::vector<uint16_t>& out, unsigned long capacity_bytes) {
  std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size() > 0 ? bytes.size() : 1]);
  if (!bytes.empty())
    std::memcpy(exact.get(), bytes.data(), bytes.size());
  return unpack10to16(reinterpret_cast<const uint16_t*>(exact.get()), out.data(), bytes.size(), capacity_bytes);
}

// The formula table for one group of five little-endian words, as written.
void TableGroup(const uint8_t* b, uint16_t* o) {
  uint16_t w[5];
  for (int i = 0; i < 5; ++i)
    w[i] = uint16_t(b[2 * i] | b[2 * i + 1] << 8);
  o[0] = uint16_t(w[0] << 6);
  o[1] = uint16_t(((w[0] >> 4) & 0x0FC0) | uint16_t(w[1] << 12));
  o[2] = uint16_t(uint16_t(w[1] >> 4) << 6);
  o[3] = uint16_t(((w[1] >> 8) & 0xC0) | uint16_t(w[2] << 8));
  o[4] = uint16_t(((w[2] >> 2) & 0x3FC0) | uint16_t(w[3] << 14));
  o[5] = uint16_t(uint16_t(w[3] >> 2) << 6);
  o[6] = uint16_t(((w[3] >> 6) & 0x03C0) | uint16_t(w[4] << 10));
  o[7] = uint16_t(w[4] & 0xFFC0);
}

// The tail from the bit stream itself: every sample the tail begins, with
// stream bits past the input zero.
std::vector<uint16_t> StreamTail(const uint8_t* b, size_t t) {
  std::vector<uint16_t> o;
  for (size_t j = 0; 10 * j < 8 * t; ++j) {
    unsigned v = 0;
    for (unsigned k = 0; k < 10; ++k) {
      const size_t i = 10 * j + k;
      if (i < 8 * t)
        v |= unsigned((b[i / 8] >> (i % 8)) & 1) << k;
    }
    o.push_back(uint16_t(v << 6));
  }
  return o;
}

TEST(Unpack10To16, ThePartsExamples) {
  struct Case {
    std::vector<uint8_t> in;
    std::vector<uint16_t> out;
  } const cases[] = {
      {{0xFF, 0x03}, {0xFFC0, 0x0000}},
      {{0x01, 0x08, 0x30, 0x00, 0x01, 0x05, 0x18, 0x70, 0x00, 0x02}, {64, 128, 192, 256, 320, 384, 448, 512}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    std::vector<uint16_t> out(c.out.size() + 1, kSentinel);
    ASSERT_EQ(Unpack(c.in, out, 2 * out.size()), 1) << c.in.size() << " bytes";
    std::vector<uint16_t> expected = c.out;
    expected.push_back(kSentinel);
    EXPECT_EQ(out, expected) << c.in.size() << " bytes";
  }
}

TEST(Unpack10To16, RefusesWithoutWriting) {
  std::vector<uint16_t> out(64, kSentinel);
  uint16_t in[32] = {};
  struct Case {
    const uint16_t* packed;
    uint16_t* unpacked;
    unsigned long packed_bytes, capacity;
    int result;
  } const cases[] = {
      {nullptr, out.data(), 2, 128, 0},
      {in, nullptr, 2, 128, 0},
      {nullptr, nullptr, 0, 128, 0},
      {in, out.data(), 20, 31, 0}, // 32 needed
      {in, out.data(), 20, 32, 1},
      {in, out.data(), 13, 21, 0}, // 16 + 2 * 3
      {in, out.data(), 13, 22, 1},
      {in, out.data(), 15, 23, 0}, // five tail bytes begin four samples: 16 + 2 * 4
      {in, out.data(), 15, 24, 1},
      {in, out.data(), 19, 31, 0}, // nine begin eight
      {in, out.data(), 19, 32, 1},
      {in, out.data(), 1, 1, 0},
      // 16 * (packed_bytes / 10) wraps to 0 in 64 bits: still far too much.
      {in, out.data(), sizeof(unsigned long) == 8 ? 0xA000000000000000ul : 0xA0000000ul, 0, 0},
  };
  for (const Case& c : cases) {
    std::fill(out.begin(), out.end(), kSentinel);
    EXPECT_EQ(unpack10to16(c.packed, c.unpacked, c.packed_bytes, c.capacity), c.result)
        << c.packed_bytes << " bytes into " << c.capacity;
    if (c.result == 0) {
      EXPECT_EQ(out, std::vector<uint16_t>(64, kSentinel)) << c.packed_bytes << " bytes into " << c.capacity;
    }
  }
}

// A tail of t bytes after a full group: ceil(8t / 10) words, the last one
// holding only the bits the tail has (all input bits set).
TEST(Unpack10To16, TailYieldsEverySampleItBegins) {
  struct Case {
    size_t t, words;
    uint16_t last;
  } const cases[] = {
      {1, 1, 0x3FC0}, {2, 2, 0x0FC0}, {3, 3, 0x03C0}, {4, 4, 0x00C0}, {5, 4, 0xFFC0},
      {6, 5, 0x3FC0}, {7, 6, 0x0FC0}, {8, 7, 0x03C0}, {9, 8, 0x00C0},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> in(10 + c.t, 0xFF);
    std::vector<uint16_t> out(8 + c.words + 1, kSentinel);
    // Room for exactly the words written is enough.
    ASSERT_EQ(Unpack(in, out, 16 + 2 * c.words), 1) << "tail " << c.t;
    std::vector<uint16_t> expected(8 + c.words, 0xFFC0);
    expected.back() = c.last;
    expected.resize(out.size(), kSentinel);
    EXPECT_EQ(out, expected) << "tail " << c.t;
  }
}

// Every length up to several wide steps, so each path and each boundary
// between them meets the formula table and the stream's tail.
TEST(Unpack10To16, EveryLengthMatchesTheTableAndTheStream) {
  std::mt19937 random(10);
  for (size_t len = 0; len <= 130; ++len) {
    std::vector<uint8_t> in(len);
    for (uint8_t& b : in)
      b = uint8_t(random());
    const size_t groups = len / 10, t = len % 10;
    std::vector<uint16_t> expected(8 * groups);
    for (size_t g = 0; g < groups; ++g)
      TableGroup(in.data() + 10 * g, expected.data() + 8 * g);
    const std::vector<uint16_t> tail = StreamTail(in.data() + 10 * groups, t);
    expected.insert(expected.end(), tail.begin(), tail.end());
    const size_t capacity = 2 * expected.size();
    std::vector<uint16_t> out(capacity / 2 + 1, kSentinel);
    ASSERT_EQ(Unpack(in, out, capacity), 1) << len << " bytes";
    expected.resize(out.size(), kSentinel);
    EXPECT_EQ(out, expected) << len << " bytes";
  }
}

} // namespace

namespace {

// The capacity rule of the header, for every size up to four groups: the
// exact room is taken, one byte less refused with nothing written.
TEST(Unpack10To16, TheHeadersCapacityRuleIsTheOneChecked) {
  auto rule = [](unsigned long n) { return 16 * (n / 10) + 2 * ((8 * (n % 10) + 9) / 10); };
  for (unsigned long n = 0; n <= 40; ++n) {
    const std::vector<uint8_t> in(n, 0x5A);
    const unsigned long room = rule(n);
    std::vector<uint16_t> out(room / 2 + 1, kSentinel);
    EXPECT_EQ(Unpack(in, out, room), 1) << n << " bytes into " << room;
    EXPECT_EQ(out.back(), kSentinel) << n << " bytes: a word past the room";
    if (room == 0)
      continue;
    std::fill(out.begin(), out.end(), kSentinel);
    EXPECT_EQ(Unpack(in, out, room - 1), 0) << n << " bytes into " << room - 1;
    EXPECT_EQ(out, std::vector<uint16_t>(out.size(), kSentinel)) << n << " bytes";
  }
}

} // namespace
