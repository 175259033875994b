// The host's saturating sum of the averaging readout, in each of its forms
// this processor runs, against the rule worked out in 64 bits: saturation
// towards both signs, the overflow mark, and lengths that leave words over
// after the vector steps.
#include "transfer/HostSums.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

namespace {

using zyn::AvailableSumKernels;
using zyn::SumKernel;

struct Pair {
  int32_t sum;
  int32_t source;
};

// Each pair's saturation is known from 64-bit arithmetic.
constexpr Pair kPairs[] = {
    {INT32_MAX, 1},          {INT32_MIN, -1},         {5, -7},
    {INT32_MAX, INT32_MAX},  {INT32_MIN, INT32_MIN},  {INT32_MAX, INT32_MIN},
    {INT32_MAX - 1, 1},      {INT32_MIN + 1, -1},     {INT32_MIN + 1, -2},
    {0x40000000, 0x40000000}, {-0x40000000, -0x40000001}, {-0x40000000, -0x40000000},
    {0, 0},                  {-1, 1},                 {1, INT32_MAX},
    {-2, INT32_MIN + 1},     {123456789, -987654321}, {INT32_MIN, INT32_MAX},
};
constexpr size_t kNofPairs = sizeof(kPairs) / sizeof(kPairs[0]);

int32_t Expected(int32_t a, int32_t b, bool& saturated) {
  const int64_t s = int64_t{a} + int64_t{b};
  if (s > INT32_MAX || s < INT32_MIN)
    saturated = true;
  return static_cast<int32_t>(std::clamp<int64_t>(s, INT32_MIN, INT32_MAX));
}

TEST(HostSums, EveryFormSaturatesAsTheRuleSays) {
  const std::vector<SumKernel> kernels = AvailableSumKernels();
  ASSERT_FALSE(kernels.empty());
  constexpr int32_t kGuard = 0x5A5A5A5A;
  for (const SumKernel& kernel : kernels) {
    SCOPED_TRACE(kernel.name);
    // Every length up to a few vector widths, every start in the table and
    // every position of the sum against the vector boundaries, so each
    // pair lands in the vector part and in the words before and after it.
    for (size_t words = 0; words <= 41; ++words) {
      for (size_t start = 0; start < kNofPairs; ++start) {
        for (size_t shift = 0; shift < 16; shift += (words < 20 ? 1 : 3)) {
          std::vector<int32_t> sum(shift + words + 1, kGuard), source(words + 1, kGuard);
          std::vector<int32_t> expected(shift + words + 1, kGuard);
          bool saturated = false;
          for (size_t i = 0; i < words; ++i) {
            const Pair& p = kPairs[(start + i) % kNofPairs];
            sum[shift + i] = p.sum;
            source[i] = p.source;
            expected[shift + i] = Expected(p.sum, p.source, saturated);
          }
          ASSERT_EQ(kernel.sum(sum.data() + shift, source.data(), words), saturated)
              << words << " words from " << start << ", shifted by " << shift;
          ASSERT_EQ(sum, expected) << words << " words from " << start << ", shifted by " << shift
                                   << "; the words around them stay";
        }
      }
    }
  }
}

TEST(HostSums, OneSaturatedWordAnywhereMarksTheSum) {
  for (const SumKernel& kernel : AvailableSumKernels()) {
    SCOPED_TRACE(kernel.name);
    for (size_t words : {size_t{1}, size_t{7}, size_t{8}, size_t{9}, size_t{31}, size_t{1027}}) {
      for (size_t at = 0; at < words; at += (at < 40 ? 1 : 97)) {
        for (const Pair& p : {Pair{INT32_MAX, 1}, Pair{INT32_MIN, -1}}) {
          std::vector<int32_t> sum(words, 3), source(words, -4);
          sum[at] = p.sum;
          source[at] = p.source;
          ASSERT_TRUE(kernel.sum(sum.data(), source.data(), words)) << words << " words, at " << at;
          EXPECT_EQ(sum[at], p.sum);
          EXPECT_EQ(sum[words - 1 == at ? 0 : words - 1], words == 1 ? p.sum : -1);
        }
        std::vector<int32_t> sum(words, INT32_MAX), source(words, 0);
        source[at] = INT32_MIN;
        EXPECT_FALSE(kernel.sum(sum.data(), source.data(), words)) << "opposite signs never saturate";
        EXPECT_EQ(sum[at], -1);
      }
    }
  }
}

TEST(HostSums, ARecordLargerThanTheCachesSumsAsTheRuleSays) {
  // Records this large take another loop in the vector forms; its words at
  // the start, the middle and the very end saturate as anywhere else.
  const size_t words = (size_t{5} << 20) / 4 + 13;
  for (const SumKernel& kernel : AvailableSumKernels()) {
    SCOPED_TRACE(kernel.name);
    std::vector<int32_t> sum(words), source(words), expected(words);
    bool saturated_expected = false;
    for (size_t i = 0; i < words; ++i) {
      const Pair& p = kPairs[(i * 7) % kNofPairs];
      sum[i] = p.sum;
      source[i] = p.source;
      expected[i] = Expected(p.sum, p.source, saturated_expected);
    }
    ASSERT_TRUE(saturated_expected);
    EXPECT_TRUE(kernel.sum(sum.data(), source.data(), words));
    EXPECT_TRUE(sum == expected) << "first difference at "
                                 << std::mismatch(sum.begin(), sum.end(), expected.begin()).first - sum.begin();
    for (size_t at : {size_t{0}, words / 2, words - 300, words - 1}) {
      std::vector<int32_t> quiet(words, 3), minus(words, -4);
      quiet[at] = INT32_MIN;
      minus[at] = -1;
      EXPECT_TRUE(kernel.sum(quiet.data(), minus.data(), words)) << "at " << at;
      EXPECT_EQ(quiet[at], INT32_MIN);
      EXPECT_EQ(quiet[at == 0 ? 1 : 0], -1);
    }
  }
}

TEST(HostSums, TheSumTakesTheLastForm) {
  // The dispatching entry gives what its chosen form gives.
  std::vector<int32_t> sum{INT32_MIN, 2, INT32_MAX, -5, 9, 9, 9, 9, 9, 9, 9, 9, INT32_MAX};
  std::vector<int32_t> source{-1, 3, 0, -5, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  ASSERT_TRUE(zyn::SaturatingSum(sum.data(), source.data(), sum.size()));
  EXPECT_EQ(sum, (std::vector<int32_t>{INT32_MIN, 5, INT32_MAX, -10, 10, 10, 10, 10, 10, 10, 10, 10, INT32_MAX}));
  EXPECT_FALSE(zyn::SaturatingSum(sum.data() + 1, source.data() + 1, 11));
}

} // namespace
