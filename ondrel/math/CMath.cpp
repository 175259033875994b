/*
 * Keeps one operator and the result it writes, and ties them to a source named by path. The result
 * is created before its operator and deleted after it, because the operator holds a pointer to it.
 * Update signals from the tree trigger a computation if they come from the node's source; removal
 * and addition signals drop the source and take it up again. TakeSource registers the node with
 * the source, and the weak lifetime tells whether the stored pointer may still be used.
 */
#include "CMath.h"

#include "CAverage.h"
#include "CFFT.h"
#include "CRecordSelector.h"
#include "shell/Flags.h"

#include "../data/CDblResult.h"
#include "../data/CShortResult.h"

namespace {
// Shared by attaching and detaching, which must name the same property.
const QString kStandardTone = QStringLiteral("Measure.Standard tone");
}

CMath::CMath(const QString& name) : SBag(name) {
  SetFlag(BagFlag::kInternal, true);
  InitializeProperty(m_Source, QStringLiteral("Source"), QStringLiteral("Acquisition.Digitizer1.C1"), 0x81);
  InitializeProperty(m_Operator, QStringLiteral("Operator"), 0,
                     {QStringLiteral("FFT"), QStringLiteral("Average"), QStringLiteral("Record selector")}, 0x1);
  // Outside a tree Resolve finds nothing, so the first operator may start without a source;
  // OnBagAdded or OnResultUpdated can supply it later.
  CreateOperator(Fft);
}

CMath::~CMath() {
  // The source may have been deleted before this node; its expired lifetime then keeps the stale
  // pointer from being used.
  if (m_SourceResult != nullptr && !m_SourceLifetime.expired())
    m_SourceResult->RemoveUpdatePeriod(ConsumerKey());
  // The children are taken out of the node before they are deleted, so that it does not keep
  // pointers to them. No signals are sent here, unlike in RemoveOperator.
  for (ISBag* bag : {static_cast<ISBag*>(m_Fft), static_cast<ISBag*>(m_Average),
                     static_cast<ISBag*>(m_RecordSelector), static_cast<ISBag*>(m_Result)})
    if (bag != nullptr)
      RemoveObject(bag);
  delete m_Fft;
  delete m_Average;
  delete m_RecordSelector;
  delete m_Result;
}

CResult* CMath::Resolve() const {
  ISBag* root = const_cast<CMath*>(this)->Root();
  const QString path = const_cast<CMath*>(this)->m_Source.ValueStr(false);
  if (root == nullptr || path.isEmpty())
    return nullptr;
  auto* container = dynamic_cast<IResultContainer*>(root->GetObject(path));
  // Gives the container's first result; CFFT fetches a second one for the imaginary part itself.
  return container != nullptr ? container->Result(0) : nullptr;
}

// Ends the registration with the old source before making one with the new, both under this node's
// own key. A null source leaves the node unregistered.
void CMath::TakeSource(CResult* source) {
  if (m_SourceResult != nullptr && !m_SourceLifetime.expired())
    m_SourceResult->RemoveUpdatePeriod(ConsumerKey());
  m_SourceResult = source;
  m_SourceLifetime = source != nullptr ? source->Lifetime() : std::weak_ptr<const void>();
  if (source != nullptr)
    source->SetUpdatePeriod(ConsumerKey(), 0.0);
}

void CMath::SetSource(const QString& path) {
  m_Source.SetValue(path);
  m_Source.SetDefaultValue(path);
}

// The kind chosen here must fit the static_cast in CreateOperator: doubles for the FFT, shorts for
// the other two.
void CMath::CreateResult(bool doubles) {
  if (doubles)
    m_Result = new CDblResult;
  else
    m_Result = new CShortResult;
  m_Result->SetName(QStringLiteral("Result"));
  InsertObject(m_Result, -1);
  emit SigBagAdded(m_Result);
}

void CMath::RemoveResult() {
  if (m_Result == nullptr)
    return;
  // The path is read while the result is still in the tree, since the last signal is sent after
  // its deletion.
  const QString path = m_Result->Path();
  emit SigBagBeforeRemove(m_Result);
  RemoveObject(m_Result);
  delete m_Result;
  m_Result = nullptr;
  emit SigBagRemoved(path);
}

// A node is made outside the tree, where there is no tone to follow yet:
// its manager calls this again once the node is in place.
void CMath::FollowStandardTone() {
  if (m_Fft == nullptr)
    return;
  ISBag* root = Root();
  if (ISProperty* tone = root != nullptr ? root->Property(kStandardTone) : nullptr)
    tone->AttachEventSink(m_Fft);
  m_Fft->SyncStandardTone();
}

void CMath::CreateOperator(Kind kind) {
  TakeSource(Resolve());
  CreateResult(kind == Fft);
  switch (kind) {
  case Fft:
    m_Fft = new CFFT(static_cast<CDblResult*>(m_Result), m_SourceResult);
    InsertObject(m_Fft, -1);
    emit SigBagAdded(m_Fft);
    connect(this, &CMath::SigSourceChanged, m_Fft, &CFFT::OnSourceChanged);
    // Comes before the first computation, so that "Enable marker" already has its value when
    // Calculate reads it.
    FollowStandardTone();
    m_Fft->Calculate(false);
    break;
  case Average:
    m_Average = new CAverage(static_cast<CShortResult*>(m_Result), m_SourceResult);
    InsertObject(m_Average, -1);
    emit SigBagAdded(m_Average);
    connect(this, &CMath::SigSourceChanged, m_Average, &CAverage::OnSourceChanged);
    m_Average->Calculate();
    break;
  case RecordSelector:
    m_RecordSelector = new CRecordSelector(static_cast<CShortResult*>(m_Result), m_SourceResult);
    InsertObject(m_RecordSelector, -1);
    emit SigBagAdded(m_RecordSelector);
    connect(this, &CMath::SigSourceChanged, m_RecordSelector, &CRecordSelector::OnSourceChanged);
    m_RecordSelector->Calculate(false);
    break;
  }
  emit SigResultUpdated(m_Result);
}

// Without an operator it does nothing, so a second call has no effect.
void CMath::RemoveOperator() {
  ISBag* bag = nullptr;
  if (m_Fft != nullptr) {
    disconnect(this, &CMath::SigSourceChanged, m_Fft, &CFFT::OnSourceChanged);
    ISBag* root = Root();
    // The tone property would otherwise go on notifying a deleted operator.
    if (ISProperty* tone = root != nullptr ? root->Property(kStandardTone) : nullptr)
      tone->DetachEventSink(m_Fft);
    bag = m_Fft;
  } else if (m_Average != nullptr) {
    disconnect(this, &CMath::SigSourceChanged, m_Average, &CAverage::OnSourceChanged);
    bag = m_Average;
  } else if (m_RecordSelector != nullptr) {
    disconnect(this, &CMath::SigSourceChanged, m_RecordSelector, &CRecordSelector::OnSourceChanged);
    bag = m_RecordSelector;
  }
  if (bag == nullptr)
    return;
  const QString name = bag->Name();
  emit SigBagBeforeRemove(bag);
  RemoveObject(bag);
  // At most one of the three is set, and deleting a null pointer does nothing.
  delete m_Fft;
  delete m_Average;
  delete m_RecordSelector;
  m_Fft = nullptr;
  m_Average = nullptr;
  m_RecordSelector = nullptr;
  RemoveResult();
  // The operator is gone by now, so its path is put together from the node's path and the saved
  // name.
  emit SigBagRemoved(Path() + QLatin1Char('.') + name);
}

int CMath::OnPropertyNotify(ISProperty& property, int reasons) {
  if ((reasons & 0x4) == 0)
    return 0;
  if (&property == &m_Operator) {
    RemoveOperator();
    const int item = m_Operator.Value();
    CreateOperator(item == 1 ? Average : item == 2 ? RecordSelector : Fft);
    emit SigResultUpdated(m_Result);
  } else if (&property == &m_Source) {
    // The new source is stored and registered before the signal, so slots that ask SourceResult
    // get the same one they are handed.
    TakeSource(Resolve());
    emit SigSourceChanged(m_SourceResult);
    emit SigResultUpdated(m_Result);
  }
  return 0;
}

void CMath::OnResultUpdated(ISBag* pBag) {
  // A ring of sources reaches a node again while it computes: once per pass.
  if (pBag == nullptr || m_Computing)
    return;
  ISBag* root = Root();
  ISBag* source = root != nullptr ? root->GetObject(m_Source.ValueStr(false)) : nullptr;
  // A source that can't be found is reported in the result's status; the last values stay.
  if (source == nullptr) {
    m_Result->SetPropertyValue(QStringLiteral("Status"), QString::fromLatin1(kNoSourceStatus), false);
    return;
  }
  // Updates of other results arrive here too. With C1 as the source, an update from C2 has another
  // parent and is dropped.
  if (source != pBag->Parent())
    return;
  m_Computing = true;
  if (m_Fft != nullptr) {
    // An FFT that lost its source gets it back here. The registration is made directly, without
    // storing the source in this node.
    if (m_Fft->GetSourceResult() == nullptr) {
      if (CResult* found = Resolve()) {
        m_Fft->SetSourceResult(found);
        found->SetUpdatePeriod(ConsumerKey(), 0.0);
      }
    }
    m_Fft->Calculate(true);
  } else if (m_Average != nullptr) {
    m_Average->Calculate();
  } else if (m_RecordSelector != nullptr) {
    m_RecordSelector->Calculate(true);
  }
  // Sent while the computing flag is still set, because this signal is what leads back to the node
  // in a ring of sources.
  emit SigResultUpdated(m_Result);
  m_Computing = false;
}

// The removed or added bag is the source's result, its container or a bag
// above them (a digitizer announces only itself and its channels, a memory
// only itself).
bool CMath::Concerns(ISBag* bag) const {
  const QString source = const_cast<CMath*>(this)->m_Source.ValueStr(false);
  const QString path = bag->Path();
  if (source.isEmpty() || path.isEmpty())
    return false;
  // The dot keeps names that merely begin alike apart: "Acquisition.Digitizer1" is above
  // "Acquisition.Digitizer1.C1", while "Acquisition.Digitizer" is not.
  if (path == source || path == source + QStringLiteral(".Result") || source.startsWith(path + QLatin1Char('.')))
    return true;
  // Compares by identity up from the held result, which also finds bags that the path tests miss.
  for (ISBag* b = m_SourceResult; b != nullptr; b = b->Parent())
    if (b == bag)
      return true;
  return false;
}

void CMath::OnBagBeforeRemove(ISBag* pBag) {
  if (pBag == nullptr || m_SourceResult == nullptr || !Concerns(pBag))
    return;
  // Cleared first, so that SourceResult already gives null during the signal and OnBagAdded will
  // accept a successor.
  m_SourceResult = nullptr;
  m_SourceLifetime.reset();
  // The source can still be found by path at this moment; the flag makes CFFT::Calculate refuse
  // it.
  m_SourceGoing = true;
  emit SigSourceChanged(nullptr);
  m_SourceGoing = false;
  // The source itself goes (not a result replaced under it): what is shown
  // of the node is no longer backed, and its views say so at once.
  if (m_Result != nullptr && dynamic_cast<CResult*>(pBag) == nullptr)
    m_Result->SetPropertyValue(QStringLiteral("Status"), QString::fromLatin1(kNoSourceStatus), false);
  emit SigResultUpdated(m_Result);
}

void CMath::OnBagAdded(ISBag* pBag) {
  // A node that still has a source keeps it.
  if (pBag == nullptr || m_SourceResult != nullptr || !Concerns(pBag))
    return;
  CResult* found = Resolve();
  // The added bag may be one above the source, announced before the source itself can be found; a
  // later signal tries again.
  if (found == nullptr)
    return;
  TakeSource(found);
  emit SigSourceChanged(m_SourceResult);
  emit SigResultUpdated(m_Result);
}
