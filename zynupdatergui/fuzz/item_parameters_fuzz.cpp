// The item-parameter text of a virtual plot item over arbitrary text: the
// columns it writes stay those of the layout, with a known sample size.
#include <plot/SampleFormats.h>
#include <plot/VirtualItemParameters.h>

#include <QString>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
  QtVarnPlotItemDefaults defaults;
  if (size > 0 && data[0] & 1)
    defaults.Format = QStringLiteral("Ascii");
  const zynplot::VirtualItemColumns c = zynplot::ParseItemParameters(text, zynplot::SampleFormatNames(), defaults);
  if (c.valid != (text.count(QLatin1Char(',')) >= 3))
    std::abort();
  for (const zynplot::ColumnValue& v : c.values) {
    if (v.column < 1 || v.column > 12 || v.column == 7)
      std::abort();
    if (v.column == 2 && v.role == Qt::DisplayRole) {
      const int index = zynplot::SampleFormatIndex(v.value.toString());
      if (index < 0 || static_cast<unsigned>(index) == zynplot::kFormatAscii)
        std::abort();
    }
    if (v.column == 2 && v.role == Qt::EditRole) {
      const int bytes = v.value.toInt();
      if (bytes != 1 && bytes != 2 && bytes != 4 && bytes != 8)
        std::abort();
    }
  }
  // The new item's fields: a text the columns take is one the item takes.
  zynplot::VirtualItemFields f;
  if (zynplot::ReadVirtualItemFields(text, zynplot::SampleFormatNames(), defaults, f) != c.valid)
    std::abort();
  if (c.valid && zynplot::MemoryFormatBytes(f.format) <= 0)
    std::abort();
  return 0;
}
