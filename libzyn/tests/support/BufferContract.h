// What every exported function that writes into a caller's buffer must do,
// held as rows of data and run by one loop on each family's simulated board:
// a buffer one unit smaller than the request needs is refused and nothing is
// written into it; a buffer of exactly the needed size is filled and nothing
// past it is touched. Buffers live on the heap at exactly their size, so the
// address sanitizer sees the first byte past them.
//
// An export without a size argument is a row too (`sized` false): only the
// size its header promises is tried, and that size must be filled. Where the
// size argument is the request itself (`request`), a unit less is a smaller
// request: it is filled exactly, or refused with nothing written.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zyntest {

// Calls the export with `buffer` of `stated` units, stated to it as the row's
// size rule says; answers what the export answered (a pointer result as 0 or
// 1, a count as the count).
using BufferCall = std::function<long long(void* context, void* buffer, size_t stated)>;

enum class BufferFill {
  Whole,  // the fit writes every byte of the needed size
  Some,   // the fit writes something (a text, a sparse block); the rest may stay
  Unknown, // what is written depends on the board; only the bounds are checked
  None     // the board refuses this request at any size: nothing is written
};

struct BufferContractRow {
  std::string name; // the export
  std::string rule; // which argument states the size and in what unit, or the size the header promises
  BufferCall call;
  size_t needed = 0;               // units the request needs
  size_t unit = 1;                 // bytes of one unit
  long long refused = 0;           // the answer to a buffer one unit too small
  std::optional<long long> fits{}; // the answer to the exact size; unset: anything but `refused`
  bool sized = true;               // false: no size argument, only the promised size is tried
  bool request = false;            // the stated size is the request: a unit less asks for less
  BufferFill fill = BufferFill::Whole;
  // Run before each call: puts the board in the state the call reads (a read
  // that consumes what it reads acquires anew).
  std::function<void()> prepare{};
  // Checks the content of the filled buffer (optional).
  std::function<void(const uint8_t* buffer)> check{};
};

namespace buffer_contract_detail {

// The buffer handed to a call: exactly `bytes` long on the heap, every byte
// `marker`.
inline std::unique_ptr<uint8_t[]> Marked(size_t bytes, uint8_t marker) {
  std::unique_ptr<uint8_t[]> b(new uint8_t[bytes]);
  std::fill_n(b.get(), bytes, marker);
  return b;
}

inline size_t Untouched(const uint8_t* p, size_t n, uint8_t marker) {
  size_t count = 0;
  for (size_t i = 0; i < n; ++i)
    count += p[i] == marker;
  return count;
}

} // namespace buffer_contract_detail

// The byte a buffer holds before the first exact-size call: a row's check
// finds it wherever that call wrote nothing.
constexpr uint8_t kBufferMarker = 0xEE;

// Runs the contract of each row. `log` gives the device's error lines for a
// failure's message. The refusal comes first: it must leave the board as it
// was for the fit that follows.
inline void ExpectBufferContract(void* context, const std::vector<BufferContractRow>& rows,
                                 const std::function<std::string()>& log = [] { return std::string(); }) {
  using namespace buffer_contract_detail;
  constexpr uint8_t kMarker = kBufferMarker, kOtherMarker = 0x11;
  for (const BufferContractRow& row : rows) {
    SCOPED_TRACE(row.name + " (" + row.rule + ")");
    const size_t bytes = row.needed * row.unit;
    if (row.sized) {
      ASSERT_GT(row.needed, 0u) << "a row needs at least one unit";
      SCOPED_TRACE("one unit too small");
      if (row.prepare)
        row.prepare();
      if (::testing::Test::HasFatalFailure())
        return;
      const size_t small = bytes - row.unit;
      auto b = Marked(small, kMarker);
      const long long answer = row.call(context, b.get(), row.needed - 1);
      if (!row.request) {
        EXPECT_EQ(answer, row.refused) << log();
      }
      if (answer == row.refused) {
        EXPECT_EQ(Untouched(b.get(), small, kMarker), small) << "a refusal wrote into the buffer";
      }
    }
    // The exact size, twice with two markers where the whole must be filled:
    // a byte left unwritten keeps its marker in both runs.
    SCOPED_TRACE("exact size");
    const int runs = row.fill == BufferFill::Whole ? 2 : 1;
    std::unique_ptr<uint8_t[]> first;
    for (int run = 0; run < runs; ++run) {
      const uint8_t marker = run == 0 ? kMarker : kOtherMarker;
      if (row.prepare)
        row.prepare();
      if (::testing::Test::HasFatalFailure())
        return;
      auto b = Marked(bytes, marker);
      const long long answer = row.call(context, b.get(), row.needed);
      if (row.fits) {
        EXPECT_EQ(answer, *row.fits) << log();
      } else {
        EXPECT_NE(answer, row.refused) << log();
      }
      if (row.fill == BufferFill::Some) {
        EXPECT_LT(Untouched(b.get(), bytes, marker), bytes) << "nothing was written";
      }
      if (row.fill == BufferFill::None) {
        EXPECT_EQ(Untouched(b.get(), bytes, marker), bytes) << "a refusal wrote into the buffer";
      }
      if (row.check)
        row.check(b.get());
      if (run == 0) {
        first = std::move(b);
        continue;
      }
      size_t unwritten = 0, at = bytes;
      for (size_t i = 0; i < bytes; ++i)
        if (first[i] == kMarker && b[i] == kOtherMarker && unwritten++ == 0)
          at = i;
      EXPECT_EQ(unwritten, 0u) << "bytes of the needed size left unwritten, the first at " << at;
    }
  }
}

} // namespace zyntest
