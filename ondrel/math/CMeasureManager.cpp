#include "CMeasureManager.h"

#include "CMeasure.h"

namespace {

constexpr int kFired = 0x400;

} // namespace

CMeasureManager::CMeasureManager(QObject* root) : SBag(QStringLiteral("Measure")) {
  InitializeProperty(m_Add, QStringLiteral("Add"), 0);
  InitializeProperty(m_AddAllStandard, QStringLiteral("Add all standard"), 0);
  InitializeProperty(m_Remove, QStringLiteral("Remove"), 0);
  InitializeProperty(m_RemoveAll, QStringLiteral("Remove all"), 0);
  // Read by the FFT operators for their harmonic markers.
  InitializeProperty(m_StandardTone, QStringLiteral("Standard tone"), 0,
                     {QStringLiteral("Single"), QStringLiteral("Two"), QStringLiteral("Other")}, 0x1);
  // The application asks for removals by path from the tree and the table.
  if (root != nullptr && root->metaObject()->indexOfSignal("SigRemoveMeasureNodes(QStringList)") >= 0) {
    connect(root, SIGNAL(SigRemoveMeasureNodes(QStringList)), this, SLOT(OnRemoveMeasureNodes(QStringList)));
    connect(root, SIGNAL(SigRemoveMeasureFrmTable(QStringList)), this, SLOT(OnRemoveMeasureNodes(QStringList)));
  }
}

// Nodes still held are announced as they go, so that no view keeps one.
CMeasureManager::~CMeasureManager() {
  while (NumObjects() > 0) {
    ISBag* bag = Object(NumObjects() - 1);
    if (auto* node = dynamic_cast<CMeasure*>(bag))
      Drop(*node);
    else
      RemoveObject(NumObjects() - 1);
  }
}

void CMeasureManager::Drop(CMeasure& node) {
  const QString path = node.Path();
  emit SigBagBeforeRemove(&node);
  RemoveObject(&node);
  delete &node;
  emit SigBagRemoved(path);
  --m_NodeCount;
  LogEvent(LOG_INFORMATION, QStringLiteral("Measure"), QStringLiteral("Node removed"), path);
}

bool CMeasureManager::HasNode(const QString& name) {
  for (int i = 0; i < NumObjects(); ++i) {
    ISBag* node = Object(i);
    if (node != nullptr && node->Name() == name)
      return true;
  }
  return false;
}

CMeasure* CMeasureManager::AddMeasure(QString name) {
  ++m_NodeCount;
  for (int n = 1; name.isEmpty() && n <= m_NodeCount; ++n) {
    const QString candidate = QStringLiteral("P") + QString::number(n);
    if (!HasNode(candidate))
      name = candidate;
  }
  // Numbered nodes keep numeric order; a name without a number goes last.
  bool ok = false;
  const int k = QString(name).remove(QLatin1Char('P')).toInt(&ok);
  const int count = NumObjects();
  const int position = ok && k >= 1 && k <= count + 1 ? k - 1 : -1;
  auto* node = new CMeasure(name, this);
  if (InsertObject(node, position) != 0) {
    delete node;
    --m_NodeCount;
    return nullptr;
  }
  LogEvent(LOG_INFORMATION, QStringLiteral("Measure"), QStringLiteral("Node added"), name);
  emit SigBagAdded(node);
  return node;
}

void CMeasureManager::OnRemoveMeasureNodes(QStringList strList) {
  m_Calls << QStringLiteral("Remove nodes ") + strList.join(QLatin1Char(','));
  ISBag* root = Root();
  for (const QString& entry : strList) {
    auto* node = dynamic_cast<CMeasure*>(root ? root->GetObject(entry) : nullptr);
    if (node != nullptr && node->Parent() == this)
      Drop(*node);
  }
}

void CMeasureManager::OnRemoveAllMeasures() {
  QStringList paths;
  for (int i = NumObjects() - 1; i >= 0; --i) {
    if (ISBag* node = Object(i))
      paths << node->Path();
  }
  OnRemoveMeasureNodes(paths);
}

int CMeasureManager::OnPropertyNotify(ISProperty& prop, int reason) {
  if ((reason & kFired) == 0)
    return 0;
  if (&prop == &m_Add) {
    m_Calls << QStringLiteral("Add");
    AddMeasure(QString());
  } else if (&prop == &m_Remove) {
    m_Calls << QStringLiteral("Remove");
    ISBag* root = Root();
    ISProperty* selected = root ? root->GetProperty(QStringLiteral("GUI.Hierarchy.Selected bag")) : nullptr;
    if (selected != nullptr)
      OnRemoveMeasureNodes(QStringList(selected->ValueStr(false)));
  } else if (&prop == &m_RemoveAll) {
    m_Calls << QStringLiteral("Remove all");
    OnRemoveAllMeasures();
  } else if (&prop == &m_AddAllStandard) {
    m_Calls << QStringLiteral("Add all standard");
  }
  return 0;
}
