// The sample type of a format index ("Int8" 0 ... "Uint64" 10; "Double"
// and "Ascii" are both doubles): every per-type routine is picked here.
#pragma once

namespace zynplots {

template <typename T> struct TypeTag {
  using type = T;
};

// Calls f(TypeTag<T>{}) for the format's sample type; false (without a
// call) for a format index above 10.
template <typename F> bool WithSampleType(int format, F&& f) {
  switch (format) {
  case 0: f(TypeTag<signed char>{}); return true;
  case 1: f(TypeTag<short>{}); return true;
  case 2: f(TypeTag<int>{}); return true;
  case 3: f(TypeTag<long long>{}); return true;
  case 4: f(TypeTag<float>{}); return true;
  case 5:
  case 6: f(TypeTag<double>{}); return true;
  case 7: f(TypeTag<unsigned char>{}); return true;
  case 8: f(TypeTag<unsigned short>{}); return true;
  case 9: f(TypeTag<unsigned int>{}); return true;
  case 10: f(TypeTag<unsigned long long>{}); return true;
  default: return false;
  }
}

} // namespace zynplots
