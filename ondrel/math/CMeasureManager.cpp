/*
 * Owns the measurement nodes and the standard source and tone they start from. Actions and tone
 * changes arrive in OnPropertyNotify and end in AddMeasure or, for removals, in Drop, which
 * OnRemoveMeasureNodes and the destructor share. Nodes are event sinks of the standard source, so
 * a change to it moves the attached nodes too; code that must spare them detaches them first.
 * Result updates pass from the application through this manager to the nodes, and the nodes' own
 * bag signals are relayed outwards.
 */
#include "CMeasureManager.h"

#include "CMath.h"
#include "CMathManager.h"
#include "CMeasure.h"
#include "shell/Flags.h"

#include "../shell/CMainApplication.h"

#include <vector>

namespace {

constexpr int kValueChanged = 0x4;
constexpr int kFired = 0x400;

// The standard sets: every set starts with the common operators, then
// those of its tone; the last row serves any other tone.
const char* const kCommon[] = {"Codes", "DC Power", "Range"};
// Unused places in ops are null and skipped by StandardOperators. The row with a null tone matches
// any tone, so it has to stay last or the rows after it would never be reached.
const struct {
  const char* tone;
  const char* ops[6];
} kStandardSets[] = {
    {"Single", {"Fund tone", "SFDR", "SNDR", "THD", "SNR"}},
    {"Two", {"Fund tone1", "Fund tone2", "SFDR", "SNDR"}},
    {nullptr, {"Power Max"}},
};

QStringList StandardOperators(const QString& tone) {
  QStringList ops;
  for (const char* op : kCommon)
    ops << QLatin1String(op);
  for (const auto& set : kStandardSets) {
    // The first matching row ends the search. "Single" gives the three common operators plus five,
    // "Two" gives three plus four, and "Other" falls through to the last row and gives three plus
    // one.
    if (set.tone != nullptr && tone != QLatin1String(set.tone))
      continue;
    for (const char* op : set.ops)
      if (op != nullptr)
        ops << QLatin1String(op);
    break;
  }
  return ops;
}

}  // namespace

CMeasureManager::CMeasureManager(CMainApplication* app) : SBag(QStringLiteral("Measure")), m_App(app) {
  SetFlag(BagFlag::kInternal, true);
  InitializeProperty(m_Add, QStringLiteral("Add"), 0x108);
  InitializeProperty(m_Remove, QStringLiteral("Remove"), 0x108);
  InitializeProperty(m_RemoveAll, QStringLiteral("Remove all"), 0x108);
  InitializeProperty(m_StandardSource, QStringLiteral("Standard source"), QString(), 0x81);
  InitializeProperty(m_StandardTone, QStringLiteral("Standard tone"), 0,
                     {QStringLiteral("Single"), QStringLiteral("Two"), QStringLiteral("Other")}, 0x1);
  InitializeProperty(m_AddAllStandard, QStringLiteral("Add all standard"), 0x110);
  if (m_App != nullptr) {
    connect(m_App, &CMainApplication::SigRemoveMeasureNodes, this, &CMeasureManager::OnRemoveMeasureNodes);
    connect(m_App, &CMainApplication::SigResultUpdated, this, &CMeasureManager::SigResultUpdated);
    connect(m_App, &CMainApplication::SigRemoveMeasureFrmTable, this, &CMeasureManager::OnRemoveMeasureNodes);
    connect(m_App, &CMainApplication::SigSetupLoaded, this, &CMeasureManager::OnSetupLoaded);
  }
}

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
  // The order matters: the path is read while the node is in the tree, the standard source lets go
  // of the node before it is deleted, and listeners are warned before the node leaves. After the
  // delete, the path is what remains to report.
  const QString path = node.Path();
  m_StandardSource.DetachEventSink(&node);
  emit SigBagBeforeRemove(&node);
  RemoveObject(&node);
  delete &node;
  emit SigBagRemoved(path);
  --m_NodeCount;
  LogEvent(LOG_INFORMATION, QStringLiteral("Measure"), QStringLiteral("Node removed"), path);
}

bool CMeasureManager::HasNode(QString name) {
  for (int i = 0; i < NumObjects(); ++i) {
    ISBag* node = Object(i);
    if (node != nullptr && node->Name() == name)
      return true;
  }
  return false;
}

CMeasure* CMeasureManager::AddMeasure(QString name) {
  if (!name.isEmpty()) {
    if (auto* existing = dynamic_cast<CMeasure*>(ObjectByName(name)))
      return existing;
  }
  ++m_NodeCount;
  // The count already includes the new node. With P1 and P3 held it is 3; P1 is taken, P2 is free
  // and becomes the name. Two nodes can't occupy three candidates, so a free one is found.
  for (int n = 1; name.isEmpty() && n <= m_NodeCount; ++n) {
    const QString candidate = QStringLiteral("P") + QString::number(n);
    if (!HasNode(candidate))
      name = candidate;
  }
  // Numbered nodes keep numeric order; a name without a number goes last.
  bool ok = false;
  const int k = QString(name).remove(QLatin1Char('P')).toInt(&ok);
  const int count = NumObjects();
  // P2 beside P1 and P3 gives k = 2 and position 1, between them. P7 beside two nodes exceeds
  // count + 1 = 3 and gives -1.
  const int position = ok && k >= 1 && k <= count + 1 ? k - 1 : -1;
  auto* node = new CMeasure(name, this);
  if (InsertObject(node, position) != 0) {
    // Another child already holds the name.
    delete node;
    --m_NodeCount;
    return nullptr;
  }
  // Filling an empty standard source also notifies the nodes already attached. The new node is not
  // attached yet and takes the value through SetSource below, before SwitchOperator runs the first
  // calculation.
  if (m_StandardSource.ValueStr(false).isEmpty())
    SetDefaultSource();
  node->SetSource(m_StandardSource.ValueStr(false));
  node->SwitchOperator();
  LogEvent(LOG_INFORMATION, QStringLiteral("Measure"), QStringLiteral("Node added"), name);
  // The calculator's insertion in SwitchOperator was signalled before anyone was connected to the
  // node, so listeners first hear of the node itself, with its result and calculator already below
  // it.
  emit SigBagAdded(node);
  m_StandardSource.AttachEventSink(node);
  connect(node, &CMeasure::SigMeasureSrcChanged, this, &CMeasureManager::SigMeasureSrcChanged);
  connect(node, &CMeasure::SigBagAdded, this, &CMeasureManager::SigBagAdded);
  connect(node, &CMeasure::SigBagBeforeRemove, this, &CMeasureManager::SigBagBeforeRemove);
  connect(node, &CMeasure::SigBagRemoved, this, &CMeasureManager::SigBagRemoved);
  connect(this, &CMeasureManager::SigResultUpdated, node, &CMeasure::OnResultUpdated);
  // A bag about to be removed is shown to the nodes, and one whose source has exactly that path
  // reports that it is not available.
  connect(this, &CMeasureManager::SigBagBeforeRemove, node, &CMeasure::OnMeasureSourceFound);
  connect(this, &CMeasureManager::SigFindMeasureSource, node, &CMeasure::OnMeasureSourceFound);
  if (m_App != nullptr) {
    connect(node, &CMeasure::SigResultUpdated, m_App, &CMainApplication::OnResultUpdated);
    connect(m_App, &CMainApplication::SigBagAdded, node, &CMeasure::OnBagAdded);
  }
  return node;
}

void CMeasureManager::SetDefaultSource() {
  // Without an active channel the standard source keeps its value. Otherwise the attached nodes
  // are notified and take over the new path.
  if (ISBag* channel = MeasureFirstActiveChannel(Root())) {
    m_StandardSource.SetValue(channel->Path());
    m_StandardSource.SetDefaultValue(channel->Path());
  }
}

QString CMeasureManager::CreateStandardFft() {
  ISBag* root = Root();
  auto* math = dynamic_cast<CMathManager*>(root != nullptr ? root->GetObject(QStringLiteral("Math")) : nullptr);
  CMath* node = math != nullptr ? math->AddMath(QString()) : nullptr;
  if (node == nullptr)
    return QString();
  // Replaces the source AddMath chose with the standard one, and does so before the operator is
  // set. An empty return means there was no math manager or no node could be added.
  node->m_Source.SetValue(m_StandardSource.ValueStr(false));
  node->m_Operator.SetValue(QStringLiteral("FFT"));
  return node->Path();
}

void CMeasureManager::OnAddAllMeasures(QString toneValue) {
  m_Calls << QStringLiteral("Add all standard");
  if (toneValue.isEmpty())
    toneValue = m_StandardTone.ValueStr(false);
  const QStringList ops = StandardOperators(toneValue);
  ISBag* root = Root();
  ISBag* math = root != nullptr ? root->GetObject(QStringLiteral("Math")) : nullptr;
  // Without the math tree there is no spectrum to measure.
  if (math == nullptr)
    return;
  if (m_StandardSource.ValueStr(false).isEmpty())
    SetDefaultSource();
  const QString source = m_StandardSource.ValueStr(false);
  QString fftPath;
  for (int i = 0; i < math->NumObjects() && fftPath.isEmpty(); ++i) {
    auto* node = dynamic_cast<CMath*>(math->Object(i));
    // An existing FFT node is reused if it works on the standard source or is itself the standard
    // source; a new one is created only when neither is found.
    if (node != nullptr && node->m_Operator.ValueStr(false) == QLatin1String("FFT") &&
        (node->m_Source.ValueStr(false) == source || node->Path() == source))
      fftPath = node->Path();
  }
  if (fftPath.isEmpty())
    fftPath = CreateStandardFft();
  for (const QString& op : ops) {
    CMeasure* node = AddMeasure(QString());
    if (node == nullptr)
      continue;
    node->m_Operator.SetValue(op);
    // "Codes" and "Range" stay on the standard source, while the others read the spectrum. For
    // "Two" that makes seven nodes, five of them on the FFT node.
    if (op != QLatin1String("Codes") && op != QLatin1String("Range"))
      node->m_Source.SetValue(fftPath);
  }
}

void CMeasureManager::OnRemoveMeasureNodes(QStringList strList) {
  m_Calls << QStringLiteral("Remove nodes ") + strList.join(QLatin1Char(','));
  ISBag* root = Root();
  for (const QString& entry : strList) {
    // Entries are looked up one at a time, just before use, so a path whose node was dropped
    // earlier in the same list is not taken from a stale pointer. Bags outside this manager are
    // skipped.
    auto* node = dynamic_cast<CMeasure*>(root != nullptr ? root->GetObject(entry) : nullptr);
    if (node != nullptr && node->Parent() == this)
      Drop(*node);
  }
}

void CMeasureManager::OnRemoveAllMeasures() {
  QStringList paths;
  // Only paths are gathered here; dropping nodes inside the loop would shift the indices it counts
  // on.
  for (int i = NumObjects() - 1; i >= 0; --i) {
    if (ISBag* node = Object(i))
      paths << node->Path();
  }
  OnRemoveMeasureNodes(paths);
}

int CMeasureManager::OnPropertyNotify(ISProperty& prop, int reason) {
  // The tone reacts to a changed value, the actions below to being fired, so it is handled before
  // the kFired test. A new tone replaces the whole set, nodes added singly included.
  if (&prop == &m_StandardTone) {
    // Until the first setup is in, a tone only changes the property.
    if ((reason & kValueChanged) != 0 && m_SetupLoaded) {
      OnRemoveAllMeasures();
      OnAddAllMeasures(prop.ValueStr(false));
    }
    return 0;
  }
  if ((reason & kFired) == 0)
    return 0;
  if (&prop == &m_Add) {
    m_Calls << QStringLiteral("Add");
    AddMeasure(QString());
  } else if (&prop == &m_Remove) {
    m_Calls << QStringLiteral("Remove");
    ISBag* root = Root();
    ISProperty* selected = root != nullptr ? root->GetProperty(QStringLiteral("GUI.Hierarchy.Selected bag")) : nullptr;
    if (selected != nullptr)
      OnRemoveMeasureNodes(QStringList(selected->ValueStr(false)));
  } else if (&prop == &m_RemoveAll) {
    m_Calls << QStringLiteral("Remove all");
    OnRemoveAllMeasures();
  } else if (&prop == &m_AddAllStandard) {
    OnAddAllMeasures(QString());
  }
  return 0;
}

void CMeasureManager::OnSetupLoaded() {
  // Set before anything else, so tone changes from here on rebuild the nodes.
  m_SetupLoaded = true;
  ISBag* root = Root();
  if (root == nullptr || root->GetObject(m_StandardSource.ValueStr(false)) == nullptr) {
    // Only nodes made from now on take the new standard source: those the
    // setup brought keep theirs as saved, naming something or not.
    std::vector<CMeasure*> nodes;
    for (int i = 0; i < NumObjects(); ++i)
      if (auto* node = dynamic_cast<CMeasure*>(Object(i))) {
        // Detached while the standard source changes, since an attached node would copy the new
        // path over its saved one. They are attached again afterwards and follow later changes.
        m_StandardSource.DetachEventSink(node);
        nodes.push_back(node);
      }
    SetDefaultSource();
    for (CMeasure* node : nodes)
      m_StandardSource.AttachEventSink(node);
    return;
  }
  for (int i = 0; i < NumObjects(); ++i)
    if (auto* node = dynamic_cast<CMeasure*>(Object(i)))
      node->ReplaceInactiveSource();
}
