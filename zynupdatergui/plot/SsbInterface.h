// The shared stream buffer interface as the monitor uses it: ten operations
// on an opaque handle. No buffer service exists on this system yet, so the
// program's own implementation answers 0 or null everywhere; tests put a
// double with buffers in its place.
#pragma once

#include <cstdint>

namespace zynplot {

constexpr int kSsbNameCount = 64;
constexpr int kSsbNameBytes = 256;
constexpr int kSsbTableEntries = 8;

class SsbInterface {
public:
  virtual ~SsbInterface() = default;
  virtual void ssbOpen(void** handle, int mode) = 0;
  virtual void ssbRelease(void* handle) = 0;
  // Writes up to kSsbNameCount names; returns the number of buffers present.
  virtual uint32_t ssbList(void* handle, char (*names)[kSsbNameBytes], int flags) = 0;
  virtual int64_t ssbIntProperty(void* handle, int property) = 0;
  // NUL-terminated text or null.
  virtual const char* ssbStringProperty(void* handle, int property) = 0;
  virtual void ssbSetIntProperty(void* handle, int property, int64_t value) = 0;
  virtual void ssbConnect(void* handle, const char* name) = 0;
  virtual int ssbAttach(void* handle, const char* name) = 0;
  // Tables of kSsbTableEntries entries; all but data may be null.
  virtual int ssbSnapshot(void* handle, uint64_t* data, uint64_t* headers, uint64_t* counts, uint64_t* tableFour,
                          uint64_t* tableFive, uint64_t* recordNumbers, int mode, bool sync, int timeoutMs) = 0;
  virtual void ssbEndSync(void* handle) = 0;
};

// Reports no buffer at all.
SsbInterface& PlaceholderSsbInterface();

} // namespace zynplot
