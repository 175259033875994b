/*
 * Keeps the math nodes as children of one bag and gives them names, sources and signal
 * connections. The three actions arrive in OnPropertyNotify, which passes them to AddMath,
 * RemoveMath and RemoveAllMath; the last only gathers paths and leaves the work to RemoveMath.
 * Additions and removals are announced by signals that the constructor forwards to the
 * application, and the connections made in AddMath bring the application's signals back to the
 * nodes. After a setup load, OnSetupLoaded checks the nodes' sources again with the same channel
 * search a new node gets.
 */
#include "CMathManager.h"

#include "CFFT.h"
#include "data/CResult.h"
#include "data/NamedSources.h"
#include "shell/Flags.h"

#include "../shell/CMainApplication.h"

CMathManager::CMathManager(CMainApplication* app) : SBag(QStringLiteral("Math")), m_App(app) {
  SetFlag(BagFlag::kInternal, true);
  InitializeProperty(m_Add, QStringLiteral("Add"), 0x108);
  InitializeProperty(m_Remove, QStringLiteral("Remove"), 0x108);
  InitializeProperty(m_RemoveAll, QStringLiteral("Remove all"), 0x108);
  if (m_App != nullptr) {
    connect(m_App, &CMainApplication::SigSetupLoaded, this, &CMathManager::OnSetupLoaded);
    connect(this, &CMathManager::SigBagAdded, m_App, &CMainApplication::SigBagAdded);
    connect(this, &CMathManager::SigBagBeforeRemove, m_App, &CMainApplication::SigBagBeforeRemove);
    connect(this, &CMathManager::SigBagRemoved, m_App, &CMainApplication::SigBagRemoved);
  }
}

CMathManager::~CMathManager() {
  // Takes the last child first until none is left. The path is read before the node is deleted,
  // because SigBagRemoved goes out when only the path remains. A child that is no CMath is taken
  // out of the bag but not deleted here.
  while (NumObjects() > 0) {
    ISBag* bag = GetObject(NumObjects() - 1);
    auto* node = dynamic_cast<CMath*>(bag);
    const QString path = bag->Path();
    if (node != nullptr)
      emit SigBagBeforeRemove(node);
    RemoveObject(bag);
    if (node == nullptr)
      continue;
    delete node;
    emit SigBagRemoved(path);
  }
}

int CMathManager::OnPropertyNotify(ISProperty& property, int reasons) {
  if ((reasons & 0x400) == 0)
    return 0;
  if (&property == &m_Add) {
    AddMath();
  } else if (&property == &m_Remove) {
    if (ISBag* root = Root())
      RemoveMath(QStringList(root->GetString(QStringLiteral("GUI.Hierarchy.Selected bag"))));
  } else if (&property == &m_RemoveAll) {
    RemoveAllMath();
  }
  return 0;
}

CMath* CMathManager::AddMath(QString name) {
  if (!name.isEmpty()) {
    if (auto* existing = dynamic_cast<CMath*>(ObjectByName(name)))
      return existing;
  }
  ++m_NodeCount;
  if (name.isEmpty()) {
    // A free name is one no node has and no source path still names: what
    // named a node that went would take the new one's data for its own.
    int n = 1;
    while (ObjectByName(QStringLiteral("F%1").arg(n)) != nullptr ||
           StillNamed(Root(), ChildPathBelowRoot(this, QStringLiteral("F%1").arg(n))))
      ++n;
    name = QStringLiteral("F%1").arg(n);
  }
  QString digits = name;
  bool ok = false;
  // F3 beside two nodes gives k = 3 and position 2, the end; F1 gives position 0. A number beyond
  // count + 1, such as F9 beside two nodes, or a name that leaves no number gives -1.
  const int k = digits.remove(QLatin1Char('F')).toInt(&ok);
  const int count = NumObjects();
  const int position = ok && k >= 1 && k <= count + 1 ? k - 1 : -1;
  auto* node = new CMath(name);
  if (InsertObject(node, position) != 0 && InsertObject(node, -1) != 0) {
    // Another child already holds the name.
    delete node;
    --m_NodeCount;
    return nullptr;
  }
  node->FollowStandardTone();
  SetDefaultSource(node);
  LogEvent(LOG_INFORMATION, QStringLiteral("Math"), QStringLiteral("Node added"), name);
  // Sent before the connections below exist, so the node's own OnBagAdded does not run for its own
  // arrival. Its source has been chosen by then, so listeners do not meet a half-prepared node.
  emit SigBagAdded(node);
  if (m_App != nullptr) {
    connect(m_App, &CMainApplication::SigResultUpdated, node, &CMath::OnResultUpdated);
    connect(m_App, &CMainApplication::SigBagBeforeRemove, node, &CMath::OnBagBeforeRemove);
    connect(m_App, &CMainApplication::SigBagAdded, node, &CMath::OnBagAdded);
    connect(node, &CMath::SigResultUpdated, m_App, &CMainApplication::OnResultUpdated);
  }
  connect(node, &CMath::SigBagAdded, this, &CMathManager::SigBagAdded);
  connect(node, &CMath::SigBagBeforeRemove, this, &CMathManager::SigBagBeforeRemove);
  connect(node, &CMath::SigBagRemoved, this, &CMathManager::SigBagRemoved);
  return node;
}

void CMathManager::SetDefaultSource(CMath* node) {
  ISBag* root = Root();
  ISBag* acquisition = root != nullptr ? root->GetObject(QStringLiteral("Acquisition")) : nullptr;
  ISBag* digitizer = acquisition != nullptr ? acquisition->GetObject(0) : nullptr;
  if (digitizer == nullptr || digitizer->Property(QStringLiteral("Num channel")) == nullptr)
    return;
  const int channels = digitizer->GetInt(QStringLiteral("Num channel"));
  for (int i = 0; i < channels; ++i) {
    ISBag* channel = digitizer->GetObject(i);
    if (channel == nullptr)
      continue;
    // A channel without an "Active" property counts as active. With channel 0 switched off and
    // channel 1 on, the node gets channel 1's path; if no channel qualifies, its source stays as
    // it was.
    if (channel->Property(QStringLiteral("Active")) == nullptr || channel->GetBool(QStringLiteral("Active"))) {
      node->SetSource(channel->Path());
      return;
    }
  }
}

void CMathManager::RemoveMath(QStringList paths) {
  m_RemoveMathCalls.push_back(paths);
  ISBag* root = Root();
  for (const QString& given : paths) {
    auto* node = dynamic_cast<CMath*>(root != nullptr ? root->GetObject(given) : nullptr);
    // An entry may name nothing, or a bag that is not a direct child of this manager, since the
    // selected bag can be anything in the tree. Such entries are skipped and the rest of the list
    // still runs.
    if (node == nullptr || node->Parent() != this)
      continue;
    // Listeners must get the node while it is still in the tree. Its path is also taken before
    // RemoveObject, as it depends on the node's place there.
    emit SigBagBeforeRemove(node);
    const QString path = node->Path();
    RemoveObject(node);
    node->RemoveOperatorForRemoval();
    delete node;
    emit SigBagRemoved(path);
    --m_NodeCount;
    LogEvent(LOG_INFORMATION, QStringLiteral("Math"), QStringLiteral("Node removed"), given);
  }
}

void CMathManager::RemoveAllMath() {
  QStringList paths;
  // The paths are collected before anything is removed, because a removal changes the child count
  // and indices this loop relies on.
  for (int i = NumObjects() - 1; i >= 0; --i)
    paths << GetObject(i)->Path();
  RemoveMath(paths);
}

void CMathManager::OnSetupLoaded() {
  ISBag* root = Root();
  for (int i = 0; i < NumObjects(); ++i) {
    auto* node = dynamic_cast<CMath*>(GetObject(i));
    if (node == nullptr)
      continue;
    ISBag* source = root != nullptr ? root->GetObject(node->m_Source.ValueStr(false)) : nullptr;
    // A source that names nothing now (a memory deleted before the close)
    // stays as saved and says so: a channel put in its place would be
    // followed without a word, and its name taken by the next new node.
    if (source == nullptr) {
      if (CResult* result = node->Result(0))
        result->SetPropertyValue(QStringLiteral("Status"), QString::fromLatin1(kNoSourceStatus), false);
    } else if (source->Property(QStringLiteral("Active")) != nullptr && !source->GetBool(QStringLiteral("Active"))) {
      // The saved source exists but is switched off, so the node moves to the first active
      // channel. A source without an "Active" property is left alone.
      SetDefaultSource(node);
    }
  }
}
