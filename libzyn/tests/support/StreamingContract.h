// The buffer contract rows of ZYN_GetDataStreaming, one for each of its five
// caller's buffers: the one under test is the contract's buffer, the others
// are fresh and at the size the export promises.
#pragma once

#include "BufferContract.h"
#include "ZYNApi.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zyntest {

struct StreamingContract {
  size_t channels = 0;        // entries of each array the export takes
  size_t transfer_bytes = 0;  // the maximum transfer size: a channel's data buffer
  unsigned char mask = 0;     // the channel mask of the pull
  std::string suffix;         // after each row's name
  std::string per_channel;    // the size rule of the three count arrays
  BufferFill counts_fill = BufferFill::Whole;
  std::function<void()> prepare;
  // Checks a successful pull's counts of a channel in the mask.
  std::function<void(size_t channel, unsigned samples_added, unsigned headers_added)> check;
};

inline std::vector<BufferContractRow> StreamingContractRows(const StreamingContract& s) {
  enum Which { kData, kHeaders, kSamplesAdded, kHeadersAdded, kHeaderStatus };
  const size_t headers = s.transfer_bytes / 28;
  auto pull = [s, headers](Which which) -> BufferCall {
    return [s, headers, which](void* cu, void* b, size_t) -> long long {
      std::vector<std::unique_ptr<uint8_t[]>> own;
      auto make = [&](size_t bytes) {
        own.emplace_back(new uint8_t[bytes]());
        return static_cast<void*>(own.back().get());
      };
      std::vector<void*> data(s.channels), heads(s.channels);
      for (size_t c = 0; c < s.channels; ++c) {
        data[c] = which == kData && c == 0 ? b : make(s.transfer_bytes);
        heads[c] = which == kHeaders && c == 0 ? b : make(headers * sizeof(ZYNRecordHeader));
      }
      auto counts = [&](Which w) {
        return static_cast<unsigned*>(which == w ? b : make(s.channels * sizeof(unsigned)));
      };
      unsigned* added = counts(kSamplesAdded);
      unsigned* count = counts(kHeadersAdded);
      unsigned* status = counts(kHeaderStatus);
      const int answer = ZYN_GetDataStreaming(cu, 1, data.data(), heads.data(), s.mask, added, count, status);
      for (size_t c = 0; answer == 1 && s.check && c < s.channels; ++c)
        if (s.mask & (1u << c))
          s.check(c, added[c], count[c]);
      return answer;
    };
  };
  const std::string n = "ZYN_GetDataStreaming ";
  return {
      {n + "(data)" + s.suffix, "no size argument: the maximum transfer size a channel", pull(kData),
       s.transfer_bytes, 1, 0, 1, false, false, BufferFill::Some, s.prepare},
      {n + "(headers)" + s.suffix, "no size argument: floor(transfer size / 28) headers a channel", pull(kHeaders),
       headers, sizeof(ZYNRecordHeader), 0, 1, false, false, BufferFill::Some, s.prepare},
      {n + "(samples_added)" + s.suffix, s.per_channel, pull(kSamplesAdded), s.channels, sizeof(unsigned), 0, 1, false,
       false, s.counts_fill, s.prepare},
      {n + "(headers_added)" + s.suffix, s.per_channel, pull(kHeadersAdded), s.channels, sizeof(unsigned), 0, 1, false,
       false, s.counts_fill, s.prepare},
      {n + "(header_status)" + s.suffix, s.per_channel, pull(kHeaderStatus), s.channels, sizeof(unsigned), 0, 1,
       false, false, s.counts_fill, s.prepare},
  };
}

} // namespace zyntest
