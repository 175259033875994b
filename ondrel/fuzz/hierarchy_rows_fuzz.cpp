// libFuzzer target: bytes of a device-hierarchy file or a definition table
// through the comma-separated reader, each cell trimmed and read as the
// inventory reads a board row. A libFuzzer program under -DZYN_FUZZ=ON
// (clang); the test suite runs its seeds.
#include <acquisition/CCsvReader.h>

#include <QStringList>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
  CCsvReader::Rows rows;
  CCsvReader::ReadBytes(bytes, rows);
  size_t cells = 0;
  for (const auto& row : rows) {
    cells += row.size();
    for (const QString& cell : row) {
      const QString text = CCsvReader::Trim(cell);
      bool ok = false;
      (void)text.toInt(&ok, 10);
      (void)text.toDouble(&ok);
      (void)text.split(QLatin1Char(';'));
      (void)text.split(QLatin1Char('-'));
    }
  }
  // Every comma and line end is a cell boundary; nothing is lost.
  if (!bytes.isEmpty() && cells != size_t(bytes.count(',')) + rows.size())
    __builtin_trap();
  return 0;
}
