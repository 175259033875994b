// Filter coefficients of the Gen4 IPs as the firmware holds them: a w-bit
// two's-complement integer round(c x 2^f). The FIR filter and the averaging
// IP's threshold filter share these rules; each keeps its own range message
// and array size.
#pragma once

#include "ZYNApi.h"

#include <cstdint>

class Gen4_IpPaged;
class ZYNTraceLogger;

class Gen4_Coefficients {
public:
  // A format the conversion can hold: the shift 2^f and the identity
  // coefficient 2^f fit a signed 32-bit value, and so do w-bit values.
  static bool FormatSupported(int bits, int fractional_bits) {
    return bits >= 1 && bits <= 32 && fractional_bits >= 0 && fractional_bits <= 30;
  }
  // 2^f; only for a supported format.
  static double Unit(int fractional_bits) { return static_cast<double>(1u << fractional_bits); }

  // round(value x 2^f) by the method; -9 for an unknown method and for a
  // value that has no 32-bit representation.
  static int Round(ZYNTraceLogger& logger, double value, int fractional_bits, ZYNRoundingMethod method, int& result);
  // The first min(count, capacity) values against the format's range, each
  // failure logged; range_message takes index, value, lower, upper.
  static int ValidateDouble(ZYNTraceLogger& logger, const double* coefficients, int count, int capacity, int bits,
                            int fractional_bits, ZYNRoundingMethod method, const char* range_message);
  static int ValidateFixedPoint(ZYNTraceLogger& logger, const int* coefficients, int count, int capacity, int bits,
                                int fractional_bits);
  // How many of a reported count the structures can hold.
  static int Capped(int count, int capacity) { return count < 0 ? 0 : count < capacity ? count : capacity; }

  // A channel's coefficient registers: one word each from first on its page.
  struct Bank {
    Gen4_IpPaged& ip;
    int channel, page;
    unsigned first;
  };
  // The first min(count, capacity) coefficients; the first failure ends the
  // loop. Reading back gives each as read and as a double (supported
  // format only).
  static int WriteDouble(ZYNTraceLogger& logger, const Bank& bank, const double* coefficients, int count, int capacity,
                         int fractional_bits, ZYNRoundingMethod method);
  static int WriteFixedPoint(ZYNTraceLogger& logger, const Bank& bank, const int* coefficients, int count,
                             int capacity);
  static int ReadBack(ZYNTraceLogger& logger, const Bank& bank, int count, int capacity, int fractional_bits,
                      int32_t* fixed_point, double* coefficients);
};
