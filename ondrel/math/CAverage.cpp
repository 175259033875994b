/*
 * Keeps a running weighted average of a source's 16-bit codes in the result's own samples.
 * Calculate folds the source's current frame in at each call; a new source, a changed weight and a
 * reset all lead to it. The first-frame flag decides whether that frame is copied or blended.
 * Where both locks are held, the source is locked before the result.
 */
#include "CAverage.h"

#include "CMath.h"
#include "ShortOperator.h"
#include "shell/Flags.h"
#include "shell/NotifyHold.h"

#include "../data/CShortResult.h"
#include "../shell/ReadWriteLock.h"

#include <algorithm>

CAverage::CAverage(CShortResult* result, CResult* source)
    : SBag(QStringLiteral("Average")), m_Result(result), m_Source(source) {
  SetFlag(BagFlag::kInternal, true);
  InitializeProperty(m_Weight, QStringLiteral("Weight"), 10, 1, 1000000, 1, QString(), 0x1);
  InitializeProperty(m_Reset, QStringLiteral("Reset"), 0x100);
}

int CAverage::OnSourceChanged(CResult* pSrcResult) {
  m_Source = pSrcResult;
  m_Frame.Mark();
  Zero();
  return Calculate();
}

void CAverage::Zero() {
  CWriteLocker hold(&m_Result->Lock());
  std::fill(m_Result->Samples().begin(), m_Result->Samples().end(), int16_t{0});
}

int CAverage::Fail(const QString& status) {
  m_Result->SetPropertyValue(QStringLiteral("Status"), status, false);
  CWriteLocker hold(&m_Result->Lock());
  m_Result->SetHeader(ShortOperator::DefaultHeader());
  m_Frame.Take(*m_Result);
  return 1;
}

int CAverage::Calculate() {
  // A node averaging its own result has nothing to read.
  if (m_Source == nullptr || m_Source == m_Result)
    return Fail(QStringLiteral("Source Result is null."));
  auto* source = dynamic_cast<CShortResult*>(m_Source);
  if (source == nullptr || m_Source->m_Type.ValueStr(false) != QLatin1String("Short"))
    return Fail(QStringLiteral("Short Result is required as source."));
  // The source stays locked for reading while the average moves; a failure
  // lets it go before it writes this result.
  source->Lock().LockForRead();
  const auto& in = source->Samples();
  // The lambda lets each early exit reach the one UnlockRead below. Its write lock ends with it,
  // before Fail locks the result again.
  const char* failure = [&]() -> const char* {
    if (in.empty())
      return kNoDataYetStatus;
    // Widened before multiplying: 100000 samples in 50000 records make 5000000000, beyond 32 bits.
    // Negative counts become zero.
    const uint64_t total =
        uint64_t(std::max(0L, source->m_NumSamples.Value())) * uint64_t(std::max(0, source->m_NumRecords.Value()));
    CWriteLocker write(&m_Result->Lock());
    m_Result->SetHeader(ShortOperator::HeaderOf(*source));
    if (m_Result->Samples().size() != total || in.size() < total)
      return "Not enough memory for destination buffer allocated.";
    int16_t* out = m_Result->Samples().data();
    // The first frame is copied whole, so the average starts at the signal rather than climbing
    // from zero.
    if (!m_HaveFirstFrame) {
      std::copy(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(total), out);
      m_HaveFirstFrame = true;
    } else {
      const int64_t w = m_Weight.Value();
      // With weight 10, a stored 100 and a new 200 give (900 + 200) / 10 = 110; the division drops
      // any fraction. The sum is 64-bit because a code times a large weight can leave 32 bits.
      for (uint64_t i = 0; i < total; ++i)
        out[i] = static_cast<int16_t>((int64_t{out[i]} * (w - 1) + in[i]) / w);
    }
    return nullptr;
  }();
  source->Lock().UnlockRead();
  if (failure != nullptr)
    return Fail(QLatin1String(failure));
  m_Result->SetPropertyValue(QStringLiteral("Status"), QString(), false);
  m_Frame.Take(*m_Result);
  return 0;
}

int CAverage::OnPropertyNotify(ISProperty& property, int reasons) {
  Q_UNUSED(reasons);
  if (&property != &m_Reset && &property != &m_Weight)
    return 0;
  // A new weight or a reset starts the average afresh: a new frame to its
  // graphs, though its header is the same.
  m_Frame.Mark();
  if (&property == &m_Reset) {
    m_HaveFirstFrame = false;
    Zero();
    // Held to the end of this branch, so that restoring the weight does not come back here as a
    // weight change and calculate twice.
    NotifyHold mute(m_Weight, this);
    m_Weight.SetToDefault();
  } else if (&property == &m_Weight) {
    m_HaveFirstFrame = false;
    Zero();
    if (auto* source = dynamic_cast<CShortResult*>(m_Source); source != nullptr && m_Source != m_Result) {
      // Same lock order as in Calculate; the test above keeps a node that is its own source from
      // locking one result twice.
      CReadLocker read(&source->Lock());
      CWriteLocker write(&m_Result->Lock());
      m_Result->SetHeader(ShortOperator::HeaderOf(*source));
    }
  }
  // A failure sends no signal; its reason is already in Status.
  if (Calculate() == 0) {
    if (auto* node = dynamic_cast<CMath*>(Parent()))
      emit node->SigResultUpdated(node->GetObject(QStringLiteral("Result")));
  }
  return 0;
}
