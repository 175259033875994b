// The data manager, bag "DataMgr": the program-wide waveform save settings,
// opening waveform files and folders into memories, saving the selected
// source (or everything) into time-stamped folders, the auto save after
// each acquisition, and copies of results into memories.
#pragma once

#include "CMemory.h"

#include <QSet>
#include <QStringList>
#include <QWidget>

class CAcquisition;
class CAsciiData;
class CBinaryData;
class CChannel;
class CDDC;
class CDigitizer;
class CHDF5Data;
class CMath;
class CMathManager;
class CTrcData;
class CView;
class IResultContainer;

class CDataMgr : public QWidget, public SBag<ISBag, IBag> {
  Q_OBJECT
public:
  CDataMgr();
  ~CDataMgr() override;

  int OnPropertyNotify(ISProperty& property, int reasons) override;

  static bool IsWaveformFile(const QString& path);
  int MakeSaveDirectory(const QString& folder);
  void ResetSaveCounter() { m_SaveCounter = 0; }

  void SaveToMemory(QStringList paths);
  void SaveFiles();
  void SaveFilesAs();
  void SaveSelection(const QString& folder, int trigMode);
  void SaveDigitizers(CAcquisition* acquisition, const QString& folder, bool autoSave, bool overwrite, int trigMode);
  void SaveMathNodes(CMathManager* math, const QString& folder, bool autoSave, bool overwrite, int trigMode);
  void SaveDigitizer(CDigitizer* digitizer, bool autoSave, bool overwrite, const QString& place, int trigMode);
  void SaveChannel(CChannel* channel, bool autoSave, bool overwrite, const QString& folder, int trigMode);
  void SaveDownConverter(CDDC* ddc, bool autoSave, bool overwrite, const QString& folder, int trigMode);
  void SaveMathNode(CMath* node, bool autoSave, bool overwrite, const QString& folder, int trigMode);
  // Writes beside the final name and renames when complete; 0 when saved.
  int SaveResult(QString& path, IResultContainer* container, CView* view);

  // The run state, for tests; none of it is saved.
  QString AutoSaveFolder() const { return m_AutoSaveFolder; }
  QString SaveRootFolder() const { return m_SaveRootFolder; }
  int SaveCounter() const { return m_SaveCounter; }
  bool AutoSaveStopped() const { return m_AutoSaveStopped; }

  SPropertyEnum m_StreamingFileWrite;
  SPropertyInt64 m_StreamingFileSize;
  SPropertyBool m_IncludeHeader;
  SPropertyEnum m_FileType;
  SPropertyBool m_AutoSave;
  SPropertyBool m_Overwrite;
  SPropertyAction m_ResetCounter;
  SPropertyAction m_Open;
  SPropertyAction m_Save;
  SPropertyAction m_SaveAs;

public slots:
  void OnOpenWfmFile(QString strFileName);
  void OnAutoSaveData(int trigMode);
  int OnReadFile(QString file, CMemory* pMemory);
  void OnStopAcquisition();

private:
  // The folder the user picks; empty when the dialog was cancelled.
  QString AskSaveFolder();
  // Saves below a new time-stamped folder of the root just chosen.
  void SaveBelow(const QString& title);
  // Why the selected bag has nothing a file can hold (a spectrum or record
  // selector node, math without an average); empty when it has.
  QString UnsavableSelection();
  bool SaidNothingToSave(const QString& title);
  CView* FocusedView(const QString& text);
  // Ends the run's auto save after its first failure, saying so once.
  void StopAutoSave(const QString& reason);

  CAsciiData* m_Ascii = nullptr;
  CBinaryData* m_Binary = nullptr;
  CHDF5Data* m_Hdf5 = nullptr;
  CTrcData* m_Trc = nullptr;

  QString m_AutoSaveFolder;
  QString m_SaveRootFolder; // without the trailing "/"
  int m_ShowFailures = 0;
  int m_SaveCounter = 0;
  bool m_AutoSaving = false;       // inside an auto save
  bool m_AutoSaveStopped = false;  // until the run stops
  QSet<QString> m_Unsaved;         // what had nothing to save, told this run
};
