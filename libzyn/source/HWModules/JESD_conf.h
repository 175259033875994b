// JESD204 link settings handed to the ADC drivers and the JESD204 cores.
#pragma once

#include <cstdint>

struct JESD_conf {
  uint64_t header = 0;
  uint32_t F = 0; // octets per frame
  uint32_t link1 = 0;
  uint32_t K = 0; // frames per multiframe
  uint32_t link3 = 0;
};
