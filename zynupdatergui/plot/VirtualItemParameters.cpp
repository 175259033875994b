#include "VirtualItemParameters.h"

#include "SampleFormats.h"

namespace zynplot {

namespace {

enum class Conversion { Int32, Int64, Uint64Double, Double, Uint64 };

struct FieldRow {
  int field;
  int column;
  Conversion conversion;
};
// Fields 5 to 13 of the text and the edit column each fills.
const FieldRow kFields[] = {
    {5, 3, Conversion::Int32},         {6, 4, Conversion::Int64},  {7, 5, Conversion::Int64},
    {8, 6, Conversion::Int64},         {9, 8, Conversion::Uint64Double}, {10, 9, Conversion::Int32},
    {11, 10, Conversion::Double},      {12, 11, Conversion::Double}, {13, 12, Conversion::Uint64},
};

QVariant DefaultFor(int field, const QtVarnPlotItemDefaults& d) {
  switch (field) {
  case 5: return d.Step;
  case 6: return static_cast<qlonglong>(d.FileOffset);
  case 7: return static_cast<qlonglong>(d.DataOffset);
  case 8: return static_cast<qlonglong>(d.MaxPlotSize);
  case 9: return d.SampleRate;
  case 10: return d.SampleResolution;
  case 11: return d.InputRange;
  case 12: return d.Gain;
  default: return static_cast<qulonglong>(0);
  }
}

QVariant Convert(const QString& text, Conversion conversion, bool* ok) {
  switch (conversion) {
  case Conversion::Int32: return text.toInt(ok);
  case Conversion::Int64: return text.toLongLong(ok);
  case Conversion::Uint64Double: return static_cast<double>(text.toULongLong(ok));
  case Conversion::Double: return text.toDouble(ok);
  case Conversion::Uint64: return text.toULongLong(ok);
  }
  *ok = false;
  return QVariant();
}

QString DisplayName(const QString& lower) {
  QString name = lower;
  if (!name.isEmpty())
    name[0] = name[0].toUpper();
  return name;
}

} // namespace

int MemoryFormatBytes(const QString& f) {
  if (f == QLatin1String("text/plain") || f == QLatin1String("asc"))
    return 8;
  const int index = SampleFormatNames().indexOf(DisplayName(f));
  return index < 0 || static_cast<unsigned>(index) == kFormatAscii ? 4 : SampleFormatBytes(static_cast<unsigned>(index));
}

VirtualItemColumns ParseItemParameters(const QString& text, const QStringList& formats,
                                       const QtVarnPlotItemDefaults& defaults) {
  VirtualItemColumns out;
  QStringList fields = text.split(QLatin1Char(','));
  for (QString& f : fields)
    f = f.trimmed();
  if (fields.size() < 4)
    return out;
  out.valid = true;
  out.values.push_back({1, Qt::EditRole, QVariant(fields[2] + QLatin1Char('@') + fields[3])});
  bool ok = false;
  out.memoryAddress = fields[3].toULongLong(&ok, 16);
  if (!ok)
    out.memoryAddress = 0;
  if (fields.size() > 4) {
    QString format = fields[4].toLower();
    bool listed = false;
    for (const QString& f : formats)
      listed = listed || f.compare(format, Qt::CaseInsensitive) == 0;
    if (!listed)
      format = defaults.Format.toLower();
    // Text has no meaning for a memory block: it is read as 16-bit samples.
    if (format == QLatin1String("ascii"))
      format = QStringLiteral("int16");
    out.values.push_back({2, Qt::EditRole, MemoryFormatBytes(format)});
    out.values.push_back({2, Qt::DisplayRole, DisplayName(format)});
  }
  for (const FieldRow& row : kFields) {
    if (fields.size() <= row.field)
      break;
    bool converted = false;
    QVariant value = Convert(fields[row.field], row.conversion, &converted);
    out.values.push_back({row.column, Qt::EditRole, converted ? value : DefaultFor(row.field, defaults)});
  }
  return out;
}

bool ReadVirtualItemFields(const QString& text, const QStringList& formats, const QtVarnPlotItemDefaults& defaults,
                           VirtualItemFields& f) {
  const QStringList raw = text.split(QLatin1Char(','));
  if (raw.size() < 4)
    return false;
  bool ok = false;
  const qint64 pid = raw.at(0).trimmed().toLongLong(&ok);
  f.processId = ok ? pid : 0;
  f.processPath = raw.at(1).trimmed();
  f.memoryName = raw.at(2).trimmed();
  f.pointerText = raw.at(3).trimmed();
  const VirtualItemColumns cols = ParseItemParameters(text, formats, defaults);
  // No format field: the default one (read as 16-bit samples for text).
  f.format = defaults.Format.toLower();
  if (f.format == QLatin1String("ascii"))
    f.format = QStringLiteral("int16");
  for (const ColumnValue& v : cols.values) {
    switch (v.column) {
    case 2:
      if (v.role == Qt::DisplayRole)
        f.format = v.value.toString().toLower();
      break;
    case 3: f.values.Step = v.value.toInt(); break;
    case 4: f.values.FileOffset = v.value.toLongLong(); break;
    case 5: f.values.DataOffset = v.value.toLongLong(); break;
    case 6: f.values.MaxPlotSize = v.value.toLongLong(); break;
    case 8: f.values.SampleRate = v.value.toDouble(); break;
    case 9: f.values.SampleResolution = v.value.toInt(); break;
    case 10: f.values.InputRange = v.value.toDouble(); break;
    case 11: f.values.Gain = v.value.toDouble(); break;
    default: break;
    }
  }
  // The block size is taken as it stands, untrimmed.
  if (raw.size() > 13) {
    const quint64 size = raw.at(13).toULongLong(&ok);
    f.blockSize = ok ? size : 0;
  }
  return true;
}

} // namespace zynplot
