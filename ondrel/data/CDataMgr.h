// The data manager, bag "DataMgr": opening and saving waveform files.
// Stand-in: the calls it gets are kept.
#pragma once

#include "CMemory.h"

#include <QObject>
#include <QStringList>

#include <vector>

class CDataMgr : public QObject, public SBag<ISBag, IBag> {
  Q_OBJECT
public:
  CDataMgr() : SBag(QStringLiteral("DataMgr")) {
    InitializeProperty(m_Open, QStringLiteral("Open"), 0);
    InitializeProperty(m_Save, QStringLiteral("Save"), 0);
    InitializeProperty(m_SaveAs, QStringLiteral("Save as"), 0);
    InitializeProperty(
        m_FileType, QStringLiteral("File type"), 0,
        {QStringLiteral("ASCII"), QStringLiteral("Binary"), QStringLiteral("HDF5"), QStringLiteral("TRC")}, 1);
    InitializeProperty(m_IncludeHeader, QStringLiteral("Include header"), true, {}, 1);
    InitializeProperty(m_AutoSave, QStringLiteral("Auto save"), false, {}, 1);
    InitializeProperty(m_Overwrite, QStringLiteral("Overwrite"), false, {}, 1);
    InitializeProperty(m_ResetCounter, QStringLiteral("Reset counter"), 0);
  }
  ~CDataMgr() override = default;

  SPropertyAction m_Open;
  SPropertyAction m_Save;
  SPropertyAction m_SaveAs;
  SPropertyEnum m_FileType;
  SPropertyBool m_IncludeHeader;
  SPropertyBool m_AutoSave;
  SPropertyBool m_Overwrite;
  SPropertyAction m_ResetCounter;

  // Stand-in: the sources it was asked to copy into new memory nodes.
  void SaveToMemory(QStringList paths) { m_SaveToMemoryCalls.push_back(paths); }
  std::vector<QStringList> m_SaveToMemoryCalls;

public slots:
  void OnOpenWfmFile(QString file) { Q_UNUSED(file); }
  void OnAutoSaveData(int mode) { Q_UNUSED(mode); }
  void OnReadFile(QString file, CMemory* slot) {
    Q_UNUSED(file);
    Q_UNUSED(slot);
  }
  void OnStopAcquisition() {}
};
