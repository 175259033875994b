// What every exported function that reads records into the caller's channel
// buffers must do, stated once and run on each family's simulated board:
// with buffers of exactly the stated size (on the heap, so the address
// sanitizer sees a byte past them) a request that fits fills no more than it
// states, and one a sample larger is refused and writes nothing, neither
// into the channel buffers nor into the headers and time stamps.
#pragma once

#include "ZYNApi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zyntest {

// Sample `index` of a caller's buffer of `bytes`-byte samples (2 or 4).
inline int32_t SampleAt(const uint8_t* buffer, size_t index, unsigned bytes) {
  if (bytes == 4) {
    int32_t v = 0;
    std::memcpy(&v, buffer + index * 4, 4);
    return v;
  }
  int16_t v = 0;
  std::memcpy(&v, buffer + index * 2, 2);
  return v;
}

using GetDataFn = int (*)(void*, int, void**, unsigned int, unsigned char, unsigned int, unsigned int, unsigned char,
                          unsigned int, unsigned int, unsigned char);
using GetDataWHFn = int (*)(void*, int, void**, void*, unsigned int, unsigned char, unsigned int, unsigned int,
                            unsigned char, unsigned int, unsigned int, unsigned char);
using GetDataWHTSFn = int (*)(void*, int, void**, void*, void*, unsigned int, unsigned char, unsigned int, unsigned int,
                              unsigned char, unsigned int, unsigned int, unsigned char);

// One exported read: exactly one of the three forms is set.
struct RecordReadCall {
  std::string name;
  GetDataFn plain = nullptr;
  GetDataWHFn wh = nullptr;
  GetDataWHTSFn whts = nullptr;
};

inline std::vector<RecordReadCall> ReadsOf(const std::string& prefix, GetDataFn plain, GetDataWHFn wh,
                                           GetDataWHTSFn whts) {
  RecordReadCall a{prefix + "GetData"}, b{prefix + "GetDataWH"}, c{prefix + "GetDataWHTS"};
  a.plain = plain;
  b.wh = wh;
  c.whts = whts;
  return {a, b, c};
}
#define ZYN_RECORD_READS(prefix) ReadsOf(#prefix, prefix##GetData, prefix##GetDataWH, prefix##GetDataWHTS)

// The three ZYN_ reads; with a per-model family's name, its three too.
inline std::vector<RecordReadCall> RecordReads(const std::string& family = "") {
  std::vector<RecordReadCall> calls = ZYN_RECORD_READS(ZYN_);
  const std::vector<std::pair<std::string, std::vector<RecordReadCall>>> families = {
      {"ZYN318", ZYN_RECORD_READS(ZYN318_)}, {"ZYN326", ZYN_RECORD_READS(ZYN326_)},
      {"ZYN517", ZYN_RECORD_READS(ZYN517_)}, {"ZYN509", ZYN_RECORD_READS(ZYN509_)},
      {"ZYN721", ZYN_RECORD_READS(ZYN721_)}, {"ZYN9000", ZYN_RECORD_READS(ZYN9000_)},
      {"ZYN305", ZYN_RECORD_READS(ZYN305_)}, {"ZYN504", ZYN_RECORD_READS(ZYN504_)},
      {"RXT23", ZYN_RECORD_READS(RXT23_)},
  };
  for (const auto& f : families)
    if (f.first == family)
      calls.insert(calls.end(), f.second.begin(), f.second.end());
  return calls;
}
#undef ZYN_RECORD_READS

// The request of one read: `records` records from `start` of `samples`
// samples on the channels of `mask` (of `channels`).
// `header` is the bytes of one record's header: 32 on the Gen5/6 boards, a
// ZYNRecordHeader on the others.
struct RecordRequest {
  unsigned int channels;
  unsigned char mask;
  unsigned char bytes;
  unsigned int start, records, samples;
  size_t header = 32;
  // A read takes its records off the board: each call reads the next range.
  bool consumed = false;
};

// Runs the contract of every call on an acquisition that holds the request.
// `log` gives the device's error lines for a failure's message; `acquire`,
// where a read consumes what it reads, acquires the records anew for each
// call. The refusal comes first: it must leave the acquisition as it was.
inline void ExpectRecordReadContract(
    void* cu, const std::vector<RecordReadCall>& calls, const RecordRequest& q,
    const std::function<std::string()>& log = [] { return std::string(); },
    const std::function<void()>& acquire = [] {}) {
  constexpr uint8_t kUntouched = 0xEE;
  const unsigned int needed = q.records * q.samples;
  for (size_t row = 0; row < calls.size(); ++row) {
    const RecordReadCall& c = calls[row];
    const unsigned int start = q.start + (q.consumed ? unsigned(row) * q.records : 0);
    acquire();
    if (::testing::Test::HasFatalFailure())
      return;
    for (const bool fits : {false, true}) {
      SCOPED_TRACE(c.name + (fits ? ": a request that fits" : ": one sample more than the buffers"));
      const unsigned int stated = fits ? needed : needed - 1;
      std::vector<std::unique_ptr<uint8_t[]>> owned;
      std::vector<void*> buffers(8, nullptr);
      for (unsigned int ch = 0; ch < q.channels; ++ch) {
        if (!((q.mask >> ch) & 1u))
          continue;
        owned.emplace_back(new uint8_t[size_t(stated) * q.bytes]);
        std::fill_n(owned.back().get(), size_t(stated) * q.bytes, kUntouched);
        buffers[ch] = owned.back().get();
      }
      std::unique_ptr<uint8_t[]> headers(new uint8_t[q.header * q.records]);
      std::unique_ptr<uint8_t[]> stamps(new uint8_t[8 * size_t(q.records)]);
      std::fill_n(headers.get(), q.header * q.records, kUntouched);
      std::fill_n(stamps.get(), 8 * size_t(q.records), kUntouched);
      void** b = buffers.data();
      int result = 0;
      if (c.plain)
        result = c.plain(cu, 1, b, stated, q.bytes, start, q.records, q.mask, 0, q.samples, 0);
      else if (c.wh)
        result = c.wh(cu, 1, b, headers.get(), stated, q.bytes, start, q.records, q.mask, 0, q.samples, 0);
      else
        result =
            c.whts(cu, 1, b, headers.get(), stamps.get(), stated, q.bytes, start, q.records, q.mask, 0, q.samples, 0);
      EXPECT_EQ(result, fits ? 1 : 0) << log();
      auto untouched = [&](const uint8_t* p, size_t n) {
        for (size_t i = 0; i < n; ++i)
          if (p[i] != kUntouched)
            return false;
        return true;
      };
      for (const auto& b : owned)
        EXPECT_EQ(untouched(b.get(), size_t(stated) * q.bytes), !fits) << "channel buffer";
      if (!fits) {
        EXPECT_TRUE(untouched(headers.get(), q.header * q.records)) << "headers";
        EXPECT_TRUE(untouched(stamps.get(), 8 * size_t(q.records))) << "time stamps";
      }
    }
  }
}

} // namespace zyntest
