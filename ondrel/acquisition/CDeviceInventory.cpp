#include "CDeviceInventory.h"

#include "CAcquisition.h"
#include "CCsvReader.h"
#include "CDigitizer.h"
#include "CHWDefinition.h"

#include <shell/ShellConstants.h>
#include <views/CHierarchyView.h>

#include <QApplication>
#include <QMessageBox>

#include <algorithm>

namespace {

const QString kSource = QStringLiteral("DeviceInventory");

// A parameter record holds eight channels; a simulated board has no more.
constexpr int kMaxChannels = 8;

// The boxes need the widget application; a harness without one is told
// nothing.
bool CanShowBoxes() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

} // namespace

CDeviceInventory::CDeviceInventory(CAcquisition* controller) : m_pController(controller) {}

CDeviceInventory::~CDeviceInventory() {
  for (const QPointer<QMessageBox>& box : m_Boxes) {
    if (box) {
      // A box still waiting for its Ok opens no successor.
      box->disconnect();
      delete box.data();
    }
  }
}

// The box is opened, not run: start-up, the graphs and Run go on while it
// waits for its Ok, also where nobody is there to press it. It closes
// with the program.
void CDeviceInventory::OpenBox(QMessageBox::Icon icon, const QString& text, const QString& next) {
  m_Boxes.erase(std::remove_if(m_Boxes.begin(), m_Boxes.end(), [](const QPointer<QMessageBox>& b) { return !b; }),
                m_Boxes.end());
  auto* box = new QMessageBox(icon, QStringLiteral("Ondrel"), text, QMessageBox::Ok);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setAttribute(Qt::WA_QuitOnClose, false);
  if (!next.isEmpty())
    QObject::connect(box, &QDialog::finished, [this, next] { OpenBox(QMessageBox::Information, next, QString()); });
  m_Boxes.emplace_back(box);
  box->open();
}

QString CDeviceInventory::DeviceKey(const ZYNdescriptor& record) {
  return record.m_ProductName + QLatin1Char(':') + record.m_ProductOptions + QLatin1Char(':') + record.m_SerialNumber;
}

int CDeviceInventory::DigitizerNumber(const QString& name) {
  QString rest = name;
  rest.remove(QStringLiteral("Digitizer"));
  return CHWDefinition::ToInt(rest);
}

bool CDeviceInventory::IsModelSupported(const QString& productName) { return g_ModelMap.contains(productName); }

bool CDeviceInventory::FindDigitizer(int number, int& index) const {
  index = 0;
  int digitizers = 0;
  for (int i = 0; i < m_pController->NumObjects(); ++i) {
    auto* bag = dynamic_cast<CDigitizer*>(m_pController->Object(i));
    if (!bag)
      continue;
    const int m = DigitizerNumber(bag->Name());
    if (m == number)
      return true;
    if (m > number) {
      index = digitizers;
      return false;
    }
    ++digitizers;
  }
  index = digitizers;
  return false;
}

int CDeviceInventory::NextFreeNumber(int& index) {
  ++m_Count;
  for (int k = 1; k <= m_Count; ++k) {
    if (!FindDigitizer(k, index))
      return k;
  }
  // Every number up to the count is taken only when a bag was made
  // outside the inventory; the next one is free.
  FindDigitizer(m_Count + 1, index);
  return m_Count + 1;
}

void CDeviceInventory::RemoveAll() {
  for (auto& entry : m_BagsByKey) {
    m_pController->RemoveDigitizer(entry.second, true);
    --m_Count;
  }
  m_BagsByKey.clear();
  for (CDigitizer* bag : m_DuplicateBags) {
    m_pController->RemoveDigitizer(bag, true);
    --m_Count;
  }
  m_DuplicateBags.clear();
}

void CDeviceInventory::Update(const std::vector<ZYNdescriptor>& list) {
  QStringList unsupported;
  std::map<QString, ZYNdescriptor> found;
  for (const ZYNdescriptor& record : list) {
    if (!IsModelSupported(record.m_ProductName)) {
      unsupported << (record.m_ProductName.isEmpty() ? QStringLiteral("Unknown") : record.m_ProductName);
      continue;
    }
    found[DeviceKey(record)] = record;
  }
  QString message;
  if (list.empty())
    message = QStringLiteral("No hardware detected. Starting simulator mode.");
  else if (found.empty())
    message = QStringLiteral("No supported digitizers detected. Starting simulator mode.");

  if (!message.isEmpty()) {
    m_pController->SetHardwareFound(false);
    emit m_pController->SigClearMap();
    RemoveAll();
    CreateSimulatedDigitizers(unsupported);
    ShowSimulatorMessage(message, unsupported);
    return;
  }

  m_pController->SetHardwareFound(true);
  if (ISBag* root = m_pController->Root()) {
    if (auto* view = dynamic_cast<CHierarchyView*>(root->GetObject(QStringLiteral("GUI.Hierarchy"))))
      view->ClearSimulatorMode();
  }
  bool unchanged = found.size() == m_BagsByKey.size() && m_DuplicateBags.empty();
  std::vector<std::pair<CDigitizer*, const ZYNdescriptor*>> kept;
  std::vector<const ZYNdescriptor*> added;
  for (const auto& entry : found) {
    const auto it = m_BagsByKey.find(entry.first);
    if (it != m_BagsByKey.end()) {
      kept.emplace_back(it->second, &entry.second);
    } else {
      added.push_back(&entry.second);
      unchanged = false;
    }
  }
  std::vector<CDigitizer*> removed = m_DuplicateBags;
  m_DuplicateBags.clear();
  for (auto it = m_BagsByKey.begin(); it != m_BagsByKey.end();) {
    if (found.count(it->first) == 0) {
      removed.push_back(it->second);
      it = m_BagsByKey.erase(it);
      unchanged = false;
    } else {
      ++it;
    }
  }
  for (auto& pair : kept) {
    pair.first->SetAllChanged(true);
    pair.first->m_ZynNumber.SetValue(pair.second->m_DeviceNumber, true);
  }
  if (unchanged)
    return;
  emit m_pController->SigClearMap();
  for (CDigitizer* bag : removed) {
    m_pController->RemoveDigitizer(bag, true);
    --m_Count;
  }
  bool warn = false;
  for (const ZYNdescriptor* record : added) {
    int index = 0;
    const int number = NextFreeNumber(index);
    if (record->m_Family == QLatin1String("B") && record->m_FirmwareType == QLatin1String("FWMVR")) {
      --m_Count;
      warn = true;
      continue;
    }
    ZYNdescriptor copy = *record;
    CDigitizer* bag = m_pController->AddDigitizer(&copy, number, index, nullptr);
    m_BagsByKey.emplace(DeviceKey(*record), bag);
  }
  Renumber();
  if (warn && CanShowBoxes())
    OpenBox(QMessageBox::Warning, QStringLiteral("ZYN43 with FWMVR firmware is currently not supported.\n"), QString());
}

void CDeviceInventory::Renumber() {
  int number = 1;
  const int children = m_pController->NumObjects();
  for (int i = 0; i < children; ++i) {
    auto* bag = dynamic_cast<CDigitizer*>(m_pController->Object(i));
    if (!bag)
      continue;
    int index = 0;
    if (!FindDigitizer(number, index)) {
      m_pController->RemoveDigitizer(bag, false);
      m_pController->AddDigitizer(nullptr, number, index, bag);
    }
    ++number;
  }
}

void CDeviceInventory::CreateSimulatedDigitizers(QStringList& unsupported) {
  CCsvReader::Rows rows;
  if (!m_HierarchyFile.isEmpty())
    CCsvReader().ReadFile(m_HierarchyFile, rows);
  if (rows.size() < 2)
    return;
  for (size_t r = 1; r < rows.size(); ++r) {
    const std::vector<QString>& row = rows[r];
    if (row.size() < 2)
      continue;
    const QString line = QStringLiteral("Row ") + QString::number(r + 1);
    if (row.size() < 7) {
      m_pController->LogEvent(LOG_WARNING, kSource, m_HierarchyFile,
                              line + QStringLiteral(" has ") + QString::number(row.size()) +
                                  QStringLiteral(" of the 7 cells of a board; skipped"));
      continue;
    }
    ZYNdescriptor record;
    record.m_DeviceNumber = CHWDefinition::ToInt(CCsvReader::Trim(row[0]));
    record.m_NumChannels = CHWDefinition::ToInt(CCsvReader::Trim(row[1]));
    record.m_ProductName = CCsvReader::Trim(row[2]);
    record.m_SerialNumber = CCsvReader::Trim(row[3]);
    const QString interface = CCsvReader::Trim(row[4]);
    record.m_Interface = g_InterfaceMap.value(interface, 0);
    record.m_ProductOptions = CCsvReader::Trim(row[5]);
    record.m_FirmwareType = CCsvReader::Trim(row[6]);
    if (record.m_FirmwareType.isEmpty())
      record.m_FirmwareType = QStringLiteral("FWKLA");
    record.m_NumDBSInstances = 4;
    record.m_NumAdcCores = 4;
    record.m_FirmwareRevision = QStringLiteral("0000");
    if (!IsModelSupported(record.m_ProductName)) {
      unsupported << record.m_ProductName;
      continue;
    }
    if (record.m_NumChannels < 0 || record.m_NumChannels > kMaxChannels) {
      m_pController->LogEvent(LOG_WARNING, kSource, m_HierarchyFile,
                              line + QStringLiteral(" gives ") + QString::number(record.m_NumChannels) +
                                  QStringLiteral(" channels, outside 0 to 8; skipped"));
      continue;
    }
    int index = 0;
    const int number = NextFreeNumber(index);
    const QString key = DeviceKey(record);
    CDigitizer* bag = m_pController->AddDigitizer(&record, number, index, nullptr);
    if (!m_BagsByKey.emplace(key, bag).second)
      m_DuplicateBags.push_back(bag);
  }
}

void CDeviceInventory::ShowSimulatorMessage(const QString& message, const QStringList& unsupported) {
  if (ISBag* root = m_pController->Root()) {
    if (auto* view = dynamic_cast<CHierarchyView*>(root->GetObject(QStringLiteral("GUI.Hierarchy"))))
      view->MarkSimulatorMode();
  }
  if (!CanShowBoxes())
    return;
  // The second box follows once the first has been answered, as it would
  // after a modal one.
  OpenBox(QMessageBox::Information, message,
          unsupported.isEmpty()
              ? QString()
              : QStringLiteral("Digitizer Models not supported: ") + unsupported.join(QStringLiteral(", ")));
}
