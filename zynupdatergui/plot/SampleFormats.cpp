#include "SampleFormats.h"

namespace zynplot {

namespace {
struct FormatRow {
  const char* name;
  int bytes;
};
const FormatRow kRows[] = {
#define ZYN_PLOT_FORMAT_ROW(i, name, type, bytes) {name, bytes},
    ZYN_PLOT_SAMPLE_FORMATS(ZYN_PLOT_FORMAT_ROW)
#undef ZYN_PLOT_FORMAT_ROW
};
static_assert(sizeof kRows / sizeof kRows[0] == kFormatCount, "one row per format");

QStringList MakeNames() {
  QStringList names;
  for (const FormatRow& row : kRows)
    names << QString::fromLatin1(row.name);
  return names;
}
const QStringList g_Names = MakeNames();
} // namespace

const QStringList& SampleFormatNames() { return g_Names; }

int SampleFormatIndex(const QString& name) { return g_Names.indexOf(name); }

int SampleFormatBytes(unsigned index) { return index < kFormatCount ? kRows[index].bytes : 0; }

} // namespace zynplot
