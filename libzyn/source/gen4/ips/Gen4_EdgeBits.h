// Edge selections of the trigger IPs, held as one rising and one falling bit.
#pragma once

#include "ZYNApi.h"

// The bits the edge sets of the given rising and falling bits; false for a
// value that is none of the three edges.
inline bool EdgeBits(int edge, unsigned rising, unsigned falling, unsigned& bits) {
  switch (edge) {
  case ZYN_EDGE_RISING:
    bits = rising;
    return true;
  case ZYN_EDGE_FALLING:
    bits = falling;
    return true;
  case ZYN_EDGE_BOTH:
    bits = rising | falling;
    return true;
  default:
    return false;
  }
}

// The edge two bits select; rising when neither is set.
inline ZYNEdge EdgeOfBits(bool rising, bool falling) {
  return rising && falling ? ZYN_EDGE_BOTH : falling ? ZYN_EDGE_FALLING : ZYN_EDGE_RISING;
}
