// The columns a virtual plot item takes from its item-parameter text: the
// fields split at every comma and trimmed, converted one by one, each field
// that is absent or does not convert taking the reader's default.
#pragma once

#include "QtVarnPlotItemDefaults.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

namespace zynplot {

struct ColumnValue {
  int column;
  int role;
  QVariant value;
};

struct VirtualItemColumns {
  bool valid = false; // at least four fields
  quint64 memoryAddress = 0;
  // In the order they are to be written: column 1, then the format, then
  // the fields present from 5 on.
  QVector<ColumnValue> values;
};

// The sample size of a memory format (lower-cased text).
int MemoryFormatBytes(const QString& lowerFormat);

// What one item-parameter text adds as a new item: its key fields and the
// reading parameters. A field the text leaves out keeps the value in f (the
// item before it in the same call); one that does not convert takes the
// default. False, and f untouched, for fewer than four fields.
struct VirtualItemFields {
  qint64 processId = 0;
  QString processPath, memoryName, pointerText;
  QString format; // lower case
  QtVarnPlotItemDefaults values;
  quint64 blockSize = 0;
};
bool ReadVirtualItemFields(const QString& text, const QStringList& formats, const QtVarnPlotItemDefaults& defaults,
                           VirtualItemFields& f);

VirtualItemColumns ParseItemParameters(const QString& text, const QStringList& formats,
                                       const QtVarnPlotItemDefaults& defaults);

} // namespace zynplot
