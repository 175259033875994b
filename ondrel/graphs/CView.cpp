/*
 * Binds a source path in the bag tree to a displayable view and keeps its short path, frame, units
 * and shown name in step with it. A change of the source path runs BindSource, which renews the
 * short path and the root and registers the view with the source's result. That registration is
 * withdrawn before another takes its place and when the view goes. The channel's name is bound
 * separately, at the first request for the display name.
 */
#include "CView.h"

#include "acquisition/CChannel.h"
#include "data/CMemory.h"
#include "data/CResult.h"
#include "shell/Flags.h"
#include "shell/NotifyHold.h"

#include <cfloat>
#include <climits>

CView::CView(QString name) : SBag(name) {
  SetFlag(BagFlag::kView, true);
  InitializeProperty(m_SourcePath, QStringLiteral("Source path"), QString(), 0x41);
  InitializeProperty(m_ShortPath, QStringLiteral("Short path"), QString(), 0x41);
  InitializeProperty(m_Enable, QStringLiteral("Enable"), true, {}, 0x1);
  InitializeProperty(m_Color, QStringLiteral("Color"), QStringLiteral("#ffffff"), 0x1);
  // Starts with the open range from 1 to INT_MAX, which the graph list narrows once it knows the
  // number of records.
  InitializeProperty(m_RecordIndex, QStringLiteral("Record index"), 1, 1, INT_MAX, 1, QString(), 0x1);
  InitializeProperty(m_FrameHorStop, QStringLiteral("Frame hor stop"), 1e-7, -DBL_MAX, DBL_MAX, -1, QStringLiteral("s"),
                     0x41);
  InitializeProperty(m_FrameHorStart, QStringLiteral("Frame hor start"), 0.0, -DBL_MAX, DBL_MAX, -1,
                     QStringLiteral("s"), 0x41);
  InitializeProperty(m_FrameVerStop, QStringLiteral("Frame ver stop"), 2.5, -DBL_MAX, DBL_MAX, -1, QStringLiteral("V"),
                     0x41);
  InitializeProperty(m_FrameVerStart, QStringLiteral("Frame ver start"), -2.5, -DBL_MAX, DBL_MAX, -1,
                     QStringLiteral("V"), 0x41);
  InitializeProperty(m_VerticalCenter, QStringLiteral("Vertical center"), 0.0, -DBL_MAX, DBL_MAX, 0.001,
                     QStringLiteral("V"), 0x1);
}

// Nothing is looked up here: the channel name's observer link goes with
// the view itself, and the result is the one held since binding.
CView::~CView() { WithdrawFromResult(); }

// The result is touched only while its lifetime token is alive, since it may have gone before the
// view. Both members are cleared, so a second call does nothing.
void CView::WithdrawFromResult() {
  if (m_Result && !m_ResultLifetime.expired())
    m_Result->RemoveUpdatePeriod(ConsumerKey());
  m_Result = nullptr;
  m_ResultLifetime.reset();
}

// A result replaced under its node (an operator changed, a memory reloaded,
// a board found again) would otherwise never hear of the views that show it.
void CView::FollowResult(CResult* result) {
  // An equal address is not enough: a new result can lie where a dead one was. Only with the old
  // token still alive is the registration known to stand.
  if (result == m_Result && !m_ResultLifetime.expired())
    return;
  WithdrawFromResult();
  if (result == nullptr)
    return;
  result->SetUpdatePeriod(ConsumerKey(), 0.1);
  m_Result = result;
  m_ResultLifetime = result->Lifetime();
  // The frame is in the result's units (a spectrum's in hertz and dBFS),
  // from before a setup's frame values are read.
  SetFrameUnits(result->m_HorizontalUnit.Value(), result->m_VerticalUnit.Value());
}

// The vertical centre takes the vertical unit too, as it is measured on the same axis as the
// frame.
void CView::SetFrameUnits(const QString& horizontal, const QString& vertical) {
  if (!horizontal.isEmpty())
    for (SPropertyDbl* p : {&m_FrameHorStop, &m_FrameHorStart})
      p->SetUnit(horizontal);
  if (!vertical.isEmpty())
    for (SPropertyDbl* p : {&m_FrameVerStop, &m_FrameVerStart, &m_VerticalCenter})
      p->SetUnit(vertical);
}

uint64_t CView::ConsumerKey() const {
  // The address of the bag part differs from that of the whole object, because QObject is the
  // first base. Registering and withdrawing have to use the same one, so both take it from here.
  return uint64_t(reinterpret_cast<uintptr_t>(static_cast<const SBag<ISBag, IBag>*>(this)));
}

// The root of the tree the view was bound in, while the view is in use.
ISBag* CView::Lookup(const QString& path) {
  // A remembered root wins over the current one; BindSource therefore renews it before looking
  // anything up.
  ISBag* root = m_Root ? m_Root : Root();
  return root && !path.isEmpty() ? root->GetObject(path) : nullptr;
}

// Keeps the last two parts of a path: "Setup.Dig.Ch1" gives "Dig.Ch1", but "Dig.Ch1" gives "Ch1",
// as with a single dot only the last part stays. A path with "DDC" is kept from "Digitizer" on, or
// whole without that word.
QString CView::MakeShortPath(const QString& path) {
  const QChar dot = QLatin1Char('.');
  if (!path.contains(dot))
    return path;
  if (path.contains(QLatin1String("DDC"))) {
    const int at = path.indexOf(QLatin1String("Digitizer"));
    return at < 0 ? path : path.mid(at);
  }
  const int last = path.lastIndexOf(dot);
  const int second = last > 0 ? path.lastIndexOf(dot, last - 1) : -1;
  return path.mid((second < 0 ? last : second) + 1);
}

int CView::OnPropertyNotify(ISProperty& property, int) {
  if (&property == &m_SourcePath) {
    BindSource();
  } else if (m_ChannelName && &property == m_ChannelName) {
    emit SigChannelNameChanged();
  } else if (&property == &m_VerticalCenter) {
    // Half the height is taken before either edge moves, so the frame shifts without changing
    // size: -2.5 to 2.5 with centre 1 becomes -1.5 to 3.5.
    const double half = (m_FrameVerStop.Value() - m_FrameVerStart.Value()) * 0.5;
    const double centre = m_VerticalCenter.Value();
    m_FrameVerStart.SetValue(centre - half);
    m_FrameVerStop.SetValue(centre + half);
  }
  return 0;
}

void CView::BindSource() {
  const QString path = m_SourcePath.ValueStr(false);
  const QString shortPath = MakeShortPath(path);
  {
    // Without the hold a notification from this write could enter BindSource again.
    NotifyHold mute(m_SourcePath, this);
    m_SourcePath.SetDefaultValue(path);
  }
  {
    NotifyHold mute(m_ShortPath, this);
    m_ShortPath.SetValue(shortPath);
    m_ShortPath.SetDefaultValue(shortPath);
  }

  // The old result is given up before the lookup, so a path that leads nowhere leaves the view
  // registered with none.
  WithdrawFromResult();
  m_Root = Root();
  ISBag* source = Lookup(path);
  if (!source)
    return;
  // Marks a memory whose "File path" leads to a channel in the tree.
  if (dynamic_cast<CMemory*>(source)) {
    ISProperty* file = source->GetProperty(QStringLiteral("File path"));
    if (file && dynamic_cast<CChannel*>(Lookup(file->ValueStr(false))))
      SetFlag(BagFlag::kNotSaved, true);
  }
  // A source without a result passes null, which leaves the view without a registration.
  FollowResult(dynamic_cast<CResult*>(source->GetObject(QStringLiteral("Result"))));
}

ISPropertyStr* CView::ChannelName() {
  if (!m_ChannelName)
    return nullptr;
  auto* channel = dynamic_cast<CChannel*>(Lookup(m_SourcePath.Value()));
  // The kept pointer is only compared, not followed, as its property may have gone with the
  // channel.
  if (!channel || channel->GetPropertyStr(QStringLiteral("Name")) != m_ChannelName)
    m_ChannelName = nullptr;
  return m_ChannelName;
}

// More than a getter: when no channel name is bound it looks one up and attaches the view as its
// observer, so that a later renaming reaches the list as SigChannelNameChanged. "Dig.Ch1" with the
// name "Probe" gives "Dig.Ch1: Probe"; a source that is no channel, or an empty name, gives the
// short path alone.
QString CView::GetDisplayName() {
  QString text = m_ShortPath.ValueStr(false);
  if (!ChannelName()) {
    auto* channel = dynamic_cast<CChannel*>(Lookup(m_SourcePath.Value()));
    if (!channel)
      return text;
    m_ChannelName = channel->GetPropertyStr(QStringLiteral("Name"));
    if (!m_ChannelName)
      return text;
    m_ChannelName->AttachEventSink(this);
  }
  const QString name = m_ChannelName->Value();
  if (!name.isEmpty())
    text += QStringLiteral(": ") + name;
  return text;
}
