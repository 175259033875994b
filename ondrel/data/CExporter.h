// One streaming exporter below "Exporter" ("E" and a number): writes every
// update of the result it follows into numbered stream files.
#pragma once

#include "CAsciiData.h"
#include "CBinaryData.h"
#include "CHDF5Data.h"
#include "CTrcData.h"
#include "acquisition/CHarkviewClient.h"

#include <Pellory.h>

#include <QObject>

#include <cstdint>
#include <memory>

class CExportManager;
class CResult;

class CExporter : public QObject, public SBag<ISBag, IBag> {
  Q_OBJECT
public:
  CExporter(const QString& name, CExportManager* manager);
  ~CExporter() override;

  int OnPropertyNotify(ISProperty& property, int reasons) override;

  // The bag becomes the source, as default and value; none clears it.
  void SetSource(ISBag* source);
  // "Dir path" + "/" + the run folder, made when missing; 1 when it exists.
  int MakeExportDirectory(QString& folder);
  void ResetRunCounters();

  CResult* FollowedResult() const { return m_Followed; }
  int64_t PerFileCounter() const { return m_PerFile; }
  int64_t StreamFileCounter() const { return m_StreamFile; }

  SPropertyBool m_Enable;
  SPropertyStr m_Source;
  SPropertyInt m_SkipFactor;
  SPropertyStr m_DirPath;
  SPropertyStr m_FileName;
  SPropertyEnum m_FileType;
  SPropertyBool m_IncludeHeader;
  SPropertyBool m_FilePerRecord;
  SPropertyInt64 m_MaxFileSize;
  SPropertyAction m_ResetCounter;

public slots:
  void OnResultUpdated(ISBag* pBag);
  // The followed result goes with any bag above it; a bag coming back at
  // or above "Source" is followed again.
  void OnBagBeforeRemove(ISBag* pBag);
  void OnBagAdded(ISBag* pBag);

signals:
  void SigReloadTable(ISProperty* pProperty);

private:
  void FollowSource();
  void Follow(CResult* result);
  void SetOwnText(SPropertyStr& property, const QString& text, bool alsoDefault);
  void ApplyFilePerRecord();
  bool AtOrAboveSource(ISBag* bag);
  uint64_t ConsumerKey() const { return reinterpret_cast<uintptr_t>(this); }

  CExportManager* m_Manager;
  CResult* m_Followed = nullptr;
  // Expires with the followed result: nothing is withdrawn from a freed one.
  std::weak_ptr<const void> m_FollowedLifetime;
  int64_t m_PerFile = 1;
  int64_t m_StreamFile = 1;
  int m_Skipped = 0;
  CAsciiData m_Ascii;
  CBinaryData m_Binary;
  CHDF5Data m_Hdf5;
  CTrcData m_Trc;
  CHarkviewEventTable m_TraceEvents;
};
