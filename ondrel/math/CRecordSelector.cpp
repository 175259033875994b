#include "CRecordSelector.h"

#include "ShortOperator.h"
#include "shell/Flags.h"

#include "../data/CShortResult.h"
#include "../shell/ReadWriteLock.h"

#include <algorithm>

CRecordSelector::CRecordSelector(CShortResult* result, CResult* source)
    : SBag(QStringLiteral("Record selector")), m_Result(result), m_Source(source) {
  SetFlag(BagFlag::kInternal, true);
  InitializeProperty(m_RecordIndex, QStringLiteral("Record index"), 1, 1, 2147483647, 1, QString(), 0x1);
}

int CRecordSelector::OnSourceChanged(CResult* pSrcResult) {
  m_Source = dynamic_cast<CShortResult*>(pSrcResult);
  m_Frame.Mark();
  return Calculate(false);
}

int CRecordSelector::Fail(const QString& status) {
  m_Result->SetPropertyValue(QStringLiteral("Status"), status, false);
  CWriteLocker hold(&m_Result->Lock());
  m_Result->SetHeader(ShortOperator::DefaultHeader());
  m_Frame.Take(*m_Result);
  return 1;
}

// The index keeps what the user or a setup set, whatever the source holds:
// before any acquisition a source holds one record, and a bound taken from
// it would lose a saved index. The copy limits it to the records there are,
// so there is no range to refresh.
int CRecordSelector::Calculate(bool /*refresh*/) {
  // A node selecting from its own result has nothing to read.
  if (m_Source == nullptr || m_Source == m_Result)
    return Fail(QStringLiteral("Source Result is null."));
  auto* source = dynamic_cast<CShortResult*>(m_Source);
  if (source == nullptr || m_Source->m_Type.ValueStr(false) != QLatin1String("Short"))
    return Fail(QStringLiteral("Short Result is required as source."));
  // A failure lets the source go before it writes this result.
  source->Lock().LockForRead();
  const auto& in = source->Samples();
  const char* failure = [&]() -> const char* {
    if (in.empty())
      return kNoDataYetStatus;
    CWriteLocker write(&m_Result->Lock());
    m_Result->SetHeader(ShortOperator::HeaderOf(*source, 1));
    const uint64_t n = uint64_t(std::max(0L, source->m_NumSamples.Value()));
    // The last record is the last one the samples hold, whatever the header
    // counts: a buffer it could not grow to that count holds fewer.
    const uint64_t held = n == 0 ? 1 : in.size() / n;
    const int64_t records = int64_t(std::min<uint64_t>(uint64_t(std::max(1, source->m_NumRecords.Value())), held));
    if (m_Result->Samples().size() != n || records < 1)
      return "Not enough memory for destination buffer allocated.";
    const int64_t k = std::clamp<int64_t>(m_RecordIndex.Value(), 1, records);
    std::copy_n(in.begin() + static_cast<std::ptrdiff_t>(uint64_t(k - 1) * n), n, m_Result->Samples().begin());
    return nullptr;
  }();
  source->Lock().UnlockRead();
  if (failure != nullptr)
    return Fail(QLatin1String(failure));
  m_Result->SetPropertyValue(QStringLiteral("Status"), QString(), false);
  m_Frame.Take(*m_Result);
  return 0;
}

int CRecordSelector::OnPropertyNotify(ISProperty& property, int reasons) {
  Q_UNUSED(reasons);
  if (&property == &m_RecordIndex) {
    Calculate(false);
    // Nothing is announced here: the update that shows the new record to
    // the graphs is the one that counts it as a new frame.
    m_Frame.Mark();
  }
  return 0;
}
