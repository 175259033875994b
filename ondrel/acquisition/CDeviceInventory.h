// Keeps the digitizer bags under "Acquisition" in step with the boards a
// discovery found: kept boards keep their bag and setup, new ones get the
// lowest free number, gone ones lose their bag, and the rest close ranks.
// Without a supported board it builds the simulated boards of the
// device-hierarchy file instead.
#pragma once

#include "ZYNdescriptor.h"

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <map>
#include <vector>

class CAcquisition;
class CDigitizer;

class CDeviceInventory {
public:
  explicit CDeviceInventory(CAcquisition* controller);
  ~CDeviceInventory();
  CDeviceInventory(const CDeviceInventory&) = delete;
  CDeviceInventory& operator=(const CDeviceInventory&) = delete;

  void Update(const std::vector<ZYNdescriptor>& list);
  bool FindDigitizer(int number, int& index) const;
  static bool IsModelSupported(const QString& productName);
  void CreateSimulatedDigitizers(QStringList& unsupported);
  void ShowSimulatorMessage(const QString& message, const QStringList& unsupported);

  int Count() const { return m_Count; }
  void SetHierarchyFile(const QString& path) { m_HierarchyFile = path; }
  QString HierarchyFile() const { return m_HierarchyFile; }

  static QString DeviceKey(const ZYNdescriptor& record);
  // The number in a digitizer bag's name, 0 when it holds none.
  static int DigitizerNumber(const QString& name);

  int m_Count = 0;
  QString m_HierarchyFile;
  CAcquisition* m_pController;
  std::map<QString, CDigitizer*> m_BagsByKey;
  // Simulated bags whose key an earlier row already holds; they go with the
  // others when the inventory next changes modes.
  std::vector<CDigitizer*> m_DuplicateBags;

private:
  // The number and insertion index of the next bag.
  int NextFreeNumber(int& index);
  void Renumber();
  void RemoveAll();
  // An Ok box titled "Ondrel"; when next is not empty, an information box
  // with that text follows it.
  void OpenBox(QMessageBox::Icon icon, const QString& text, const QString& next);
  std::vector<QPointer<QMessageBox>> m_Boxes;
};
