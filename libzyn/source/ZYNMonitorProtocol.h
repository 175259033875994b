// Records of the trace monitor link (TCP 127.0.0.1:55555), shared by the
// client inside the trace logger and by the monitor servers. All numbers
// are little-endian.
#pragma once

#include "ZYNConstants.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zyn {
namespace monitor {

constexpr size_t kHelloSize = 100;
constexpr size_t kSettingsSize = 16;
constexpr size_t kAckSize = 8;
constexpr size_t kHelloTextSize = 32;

inline void PutLE(uint8_t* p, uint64_t v, size_t n) {
  for (size_t i = 0; i < n; ++i)
    p[i] = static_cast<uint8_t>(v >> (8 * i));
}

inline uint64_t GetLE(const uint8_t* p, size_t n) {
  uint64_t v = 0;
  for (size_t i = 0; i < n; ++i)
    v |= static_cast<uint64_t>(p[i]) << (8 * i);
  return v;
}

// Sent once by the client after connecting.
struct Hello {
  int64_t pid = 0;
  uint64_t device_address = 0;
  uint64_t control_unit = 0;
  uint64_t device_number = 0;
  char tag[4] = {};
  char type[kHelloTextSize + 1] = {};
  char interface[kHelloTextSize + 1] = {};
};

inline void EncodeHello(const Hello& h, uint8_t out[kHelloSize]) {
  std::memset(out, 0, kHelloSize);
  PutLE(out + 0, static_cast<uint64_t>(h.pid), 8);
  PutLE(out + 8, h.device_address, 8);
  PutLE(out + 16, h.control_unit, 8);
  PutLE(out + 24, h.device_number, 8);
  std::memcpy(out + 32, h.tag, 4);
  std::memcpy(out + 36, h.type, strnlen(h.type, kHelloTextSize));
  std::memcpy(out + 68, h.interface, strnlen(h.interface, kHelloTextSize));
}

inline Hello DecodeHello(const uint8_t in[kHelloSize]) {
  Hello h;
  h.pid = static_cast<int64_t>(GetLE(in + 0, 8));
  h.device_address = GetLE(in + 8, 8);
  h.control_unit = GetLE(in + 16, 8);
  h.device_number = GetLE(in + 24, 8);
  std::memcpy(h.tag, in + 32, 4);
  std::memcpy(h.type, in + 36, kHelloTextSize);
  std::memcpy(h.interface, in + 68, kHelloTextSize);
  return h;
}

inline bool HasValidationTag(const Hello& h) { return std::memcmp(h.tag, kMonitorValidationTag, 4) == 0; }

// Sent by the monitor after acknowledging the hello.
struct Settings {
  uint32_t level = 0;       // messages of a higher level are not sent
  uint32_t timestamps = 0;  // non-zero: time stamp in front of every message
  uint32_t device_mask = 0; // bit (device number AND 31) must be set
  uint32_t reserved = 0;
};

inline void EncodeSettings(const Settings& s, uint8_t out[kSettingsSize]) {
  PutLE(out + 0, s.level, 4);
  PutLE(out + 4, s.timestamps, 4);
  PutLE(out + 8, s.device_mask, 4);
  PutLE(out + 12, s.reserved, 4);
}

inline Settings DecodeSettings(const uint8_t in[kSettingsSize]) {
  Settings s;
  s.level = static_cast<uint32_t>(GetLE(in + 0, 4));
  s.timestamps = static_cast<uint32_t>(GetLE(in + 4, 4));
  s.device_mask = static_cast<uint32_t>(GetLE(in + 8, 4));
  s.reserved = static_cast<uint32_t>(GetLE(in + 12, 4));
  return s;
}

// The receiver of each block answers with the number of bytes it received.
inline void EncodeAck(int64_t count, uint8_t out[kAckSize]) { PutLE(out, static_cast<uint64_t>(count), 8); }
inline int64_t DecodeAck(const uint8_t in[kAckSize]) { return static_cast<int64_t>(GetLE(in, 8)); }

} // namespace monitor
} // namespace zyn
