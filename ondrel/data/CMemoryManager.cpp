#include "CMemoryManager.h"

#include "NamedSources.h"

#include "shell/Flags.h"

CMemoryManager::CMemoryManager(QObject* application) : SBag(QStringLiteral("Memory")) {
  SetFlag(BagFlag::kInternal, true);
  InitializeProperty(m_Add, QStringLiteral("Add"), 0x108);
  InitializeProperty(m_RemoveAll, QStringLiteral("Remove all"), 0x108);
  if (application && application->metaObject()->indexOfSlot("OnResultUpdated(ISBag*)") >= 0)
    connect(this, SIGNAL(SigResultUpdated(ISBag*)), application, SLOT(OnResultUpdated(ISBag*)));
}

// Nodes still held are announced as they go, so that no view keeps one.
CMemoryManager::~CMemoryManager() {
  while (!m_Nodes.empty()) {
    CMemory* node = m_Nodes.begin()->second;
    const QString path = node->Path();
    emit SigBagBeforeRemove(node);
    m_Nodes.erase(m_Nodes.begin());
    RemoveObject(node);
    delete node;
    emit SigBagRemoved(path);
  }
}

int CMemoryManager::OnPropertyNotify(ISProperty& property, int reasons) {
  if ((reasons & 0x80) || !(reasons & 0x400))
    return 0;
  if (&property == &m_Add) {
    if (ISBag* root = Root())
      if (ISPropertyAction* open = root->PropertyAction(QStringLiteral("DataMgr.Open")))
        open->Set();
  } else if (&property == &m_RemoveAll) {
    QStringList names;
    GetMemoryNames(&names);
    OnRemoveMemoryNodes(names);
  }
  return 0;
}

bool CMemoryManager::StillNamed(const QString& name) {
  return ::StillNamed(Root(), ChildPathBelowRoot(this, name));
}

CMemory* CMemoryManager::AddMemory(QString name) {
  if (name.isEmpty()) {
    // Names a setup restored count as taken too: a new node never lands on
    // one of them. Nor on the name of a node that went while something
    // still names it: that would take the new file's data for the old's.
    int n = 1;
    while (m_Nodes.count(QStringLiteral("M%1").arg(n)) || StillNamed(QStringLiteral("M%1").arg(n)))
      ++n;
    name = QStringLiteral("M%1").arg(n);
  }
  auto found = m_Nodes.find(name);
  if (found != m_Nodes.end())
    return found->second;
  // Numbered nodes keep their order in the bag; a number that names no
  // place in it (negative, too large) appends.
  bool ok = false;
  const long long p = QString(name).remove(QLatin1Char('M')).toLongLong(&ok, 10);
  const long long c = NumObjects();
  const int index = ok && p >= 1 && p - 1 <= c && p - c < 2 ? int(p - 1) : -1;
  auto* node = new CMemory(name);
  InsertObject(node, index);
  m_Nodes[name] = node;
  connect(node, &CMemory::SigReadFile, this,
          [this](QString file, CMemory* memory) { return int(emit SigReadFile(file, memory)); });
  connect(node, &CMemory::SigBagBeforeRemove, this, &CMemoryManager::SigBagBeforeRemove);
  connect(node, &CMemory::SigBagRemoved, this, &CMemoryManager::SigBagRemoved);
  return node;
}

CMemory* CMemoryManager::AddMemoryForFile(QString path) {
  CMemory* node = AddMemory(QString());
  if (!node)
    return nullptr;
  node->Set(QStringLiteral("File path"), path);
  LogEvent(LOG_INFORMATION, QStringLiteral("Memory"), QStringLiteral("Node Added"), path);
  return node;
}

void CMemoryManager::AnnounceMemory(ISBag* node) {
  if (!node)
    return;
  emit SigBagAdded(node);
  emit SigResultUpdated(node->GetObject(QStringLiteral("Result")));
}

void CMemoryManager::GetMemoryNames(QStringList* names) {
  if (!names)
    return;
  for (const auto& entry : m_Nodes)
    names->append(entry.first);
}

void CMemoryManager::OnRemoveMemoryNodes(QStringList nodeList) {
  for (QString name : nodeList) {
    name.remove(QStringLiteral("Memory."));
    auto found = m_Nodes.find(name);
    if (found != m_Nodes.end()) {
      CMemory* node = found->second;
      const QString path = node->Path();
      emit SigBagBeforeRemove(node);
      m_Nodes.erase(found);
      RemoveObject(node);
      delete node;
      emit SigBagRemoved(path);
    }
    LogEvent(LOG_INFORMATION, QStringLiteral("Memory"), QStringLiteral("Node removed"), name);
  }
}
