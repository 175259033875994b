// The sizes the firmware's DMA writes per record and per transfer buffer,
// shared by the parameter layout and the record delivery.
#pragma once

#include <cstdint>

namespace gen4_layout {

constexpr int64_t kHeaderBytes = 64;
constexpr int64_t kMarkerBytes = 20;

} // namespace gen4_layout
