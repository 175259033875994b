#include "CQLEV.h"

#include "BagFlags.h"
#include "SetupNames.h"
#include "shell/UserFolder.h"

#include <QFileInfo>

using namespace SetupNames;
using namespace BagFlags;

QString CQLEV::DefaultFolder() { return UserFolder() + QStringLiteral("/QLEV/"); }

CQLEV::CQLEV(ZYNdescriptor& descriptor, int channel) {
  SetName(QStringLiteral("QLEV"));
  InitializeProperty(m_Enable, QLEV::kEnable, false, {}, kSaved);
  InitializeProperty(m_FilePath, QLEV::kFilePath, DefaultFolder(), kSaved);
  InitializeProperty(m_EqualizerEnable, QLEV::kEqualizerEnable, false, {}, kSaved);
  InitializeProperty(m_ReflectionFilterEnable, QLEV::kReflectionFilterEnable, false, {}, kSaved);
  InitializeProperty(m_AcCompensationEnable, QLEV::kAcCompensationEnable, false, {}, kSaved);
  const ZYNConstantParameters* block = descriptor.m_ConstantParameters.get();
  if (block && channel >= 1 && channel <= 8)
    m_iHighGainChannel = block->channel[channel - 1].qlev.high_gain_channel;
  else
    m_iHighGainChannel = channel - 2;
}

CQLEV::~CQLEV() = default;

int CQLEV::OnPropertyNotify(ISProperty& property, int reasons) {
  SetChanged(property);
  if (!(reasons & 0x4) || &property != &m_Enable)
    return 0;
  ISBag* master = Parent();
  ISBag* digitizer = master ? master->Parent() : nullptr;
  if (!digitizer)
    return 0;
  // A block naming a channel the board has no bag for pairs with nothing.
  if (m_iHighGainChannel < 0 || m_iHighGainChannel >= digitizer->NumObjects())
    return 0;
  ISBag* target = digitizer->Object(m_iHighGainChannel);
  if (!target || target == master)
    return 0;
  target->Set(QStringLiteral("QLEVmasterCh"), m_Enable.Value() ? master->GetInt(QStringLiteral("Index")) : -1);
  return 0;
}

bool CQLEV::HasChanges(bool recursive) {
  if (CAcqBag::HasChanges(recursive))
    return true;
  const QFileInfo info(m_FilePath.Value());
  const QDateTime t = info.exists() ? info.lastModified() : QDateTime();
  if (t == m_LastFileTime)
    return false;
  m_LastFileTime = t;
  return true;
}
