// One streaming exporter below "Exporter" ("E" and a number). Stand-in:
// the source it exports and the file it writes.
#pragma once

#include <Pellory.h>

class CExporter : public SBag<ISBag, IBag> {
public:
  explicit CExporter(const QString& name) : SBag(name) {
    InitializeProperty(m_Source, QStringLiteral("Source"), QString(), 0x80);
    InitializeProperty(m_FileName, QStringLiteral("File name"), QString(), 0);
  }
  ~CExporter() override = default;

  SPropertyStr m_Source;
  SPropertyStr m_FileName;
};
