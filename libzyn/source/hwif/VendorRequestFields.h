// The fields a request to the board's USB controller travels in, on every
// link: an 8-bit request code, a 16-bit value and a 16-bit index (the setup
// packet of a USB 2.0 control transfer; the 8051 mailbox's command word holds
// the code and the value in the same widths and carries no index).
#pragma once

#include "ZYNTraceLogger.h"

namespace zyn {

// A field cut to its width would reach the controller as another request
// (0x187 as 0x87, the FPGA reset hold): such a request is refused unsent.
inline bool VendorRequestFits(ZYNTraceLogger* logger, unsigned int request, unsigned int value, unsigned int index) {
  if (request <= 0xFF && value <= 0xFFFF && index <= 0xFFFF)
    return true;
  if (logger)
    logger->LogMessage(ZYN_TRACE_LEVEL_ERROR,
                       "Vendor request 0x%X (value 0x%X, index 0x%X) is refused: a request code has 8 bits, a value "
                       "and an index 16.\n",
                       request, value, index);
  return false;
}

} // namespace zyn
