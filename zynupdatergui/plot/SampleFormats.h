// The sample formats of plot items: one table, and the dispatch from a
// format to its C++ sample type that the statistics, the spectra and the
// differences share.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

// X(index, name, sample type held in the slots, bytes in the slots)
#define ZYN_PLOT_SAMPLE_FORMATS(X)                                                                                     \
  X(0, "Int8", int8_t, 1)                                                                                              \
  X(1, "Int16", int16_t, 2)                                                                                            \
  X(2, "Int32", int32_t, 4)                                                                                            \
  X(3, "Int64", int64_t, 8)                                                                                            \
  X(4, "Float", float, 4)                                                                                              \
  X(5, "Double", double, 8)                                                                                            \
  X(6, "Ascii", double, 8)                                                                                             \
  X(7, "Uint8", uint8_t, 1)                                                                                            \
  X(8, "Uint16", uint16_t, 2)                                                                                          \
  X(9, "Uint32", uint32_t, 4)                                                                                          \
  X(10, "Uint64", uint64_t, 8)

namespace zynplot {

constexpr unsigned kFormatCount = 11;
constexpr unsigned kFormatInt16 = 1;
constexpr unsigned kFormatAscii = 6;

// "Int8" ... "Uint64", in table order.
const QStringList& SampleFormatNames();
// Position of the name (exact, case-sensitive), -1 when it is none of them.
int SampleFormatIndex(const QString& name);
// Bytes of one sample in the slots (Ascii: the 8 bytes of its double).
int SampleFormatBytes(unsigned index);

// Calls f(T()) with the sample type of the format; false (f not called)
// for an index outside the table.
template <typename F>
bool VisitSampleType(int index, F&& f) {
  switch (index) {
#define ZYN_PLOT_VISIT_CASE(i, name, type, bytes)                                                                      \
  case i:                                                                                                              \
    f(type());                                                                                                         \
    return true;
    ZYN_PLOT_SAMPLE_FORMATS(ZYN_PLOT_VISIT_CASE)
#undef ZYN_PLOT_VISIT_CASE
  default:
    return false;
  }
}

} // namespace zynplot
