// Constants the library chooses itself. Each is defined once, here; client
// and server code of the suite that must agree on a value includes this.
#pragma once

#include <cstdint>

namespace zyn {

// Library revision reported by ZYNAPI_GetRevision.
constexpr int kLibraryRevision = 897673233;
constexpr int kInterfaceMajor = 7;
constexpr int kInterfaceMinor = 0;
constexpr const char* kApiRevisionText = "2023.1";

// Identity word answered by every device's ValidateDll; tools built against
// this library compare it.
constexpr unsigned int kDllIdentityWord = 0x5A594E07;

// Trace monitor link.
constexpr uint16_t kMonitorPort = 55555;
constexpr const char* kMonitorAddress = "127.0.0.1";
// Four ASCII characters at offset 32 of the hello record; no terminator.
constexpr char kMonitorValidationTag[4] = {'Z', 'Y', 'N', 'T'};

// Parameter interface: the last member of every parameter set.
constexpr uint64_t kParameterMagic = 0xAA559977AA559977ULL;

} // namespace zyn
