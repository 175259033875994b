/*
 * Shows one bag's limits around a fixed grid picture and keeps the labels current. SetBag fills
 * the labels from the bag's properties and attaches this view to them as an event sink; from then
 * on OnPropertyNotify rewrites the label whose property reports a change. ReleaseBag walks the
 * same properties and detaches, and ClearBag also forgets the bag. SetBag does not detach from an
 * earlier bag, so release that one first, while it and its parent still exist.
 */
#include "CChannelImage.h"

#include "shell/Flags.h"

#include <QPixmap>

namespace {

const QString kTop = QStringLiteral("Top");
const QString kBottom = QStringLiteral("Bottom");
const QString kStart = QStringLiteral("Start");
const QString kStop = QStringLiteral("Stop");

// Gives null for a channel without a parent, and both callers then skip Start and Stop.
ISBag* HorizontalOf(ISBag& channel) {
  ISBag* digitizer = channel.Parent();
  return digitizer ? digitizer->Object(QStringLiteral("Horizontal")) : nullptr;
}

} // namespace

CChannelImage::CChannelImage(const QString& name) : SBag(name) {
  SetFlag(BagFlag::kView, true);
  m_Layout.setHorizontalSpacing(2);
  m_Layout.setVerticalSpacing(2);
  m_Layout.setContentsMargins(0, 0, 0, 0);
  m_Spacer0.setFixedHeight(25);
  m_Spacer0.setFixedWidth(200);
  m_Layout.addWidget(&m_Spacer0, 0, 0);
  m_Layout.addWidget(&m_Spacer1, 3, 0);
  m_Top.setMaximumHeight(200);
  // Top and Bottom share one grid cell and are held apart by alignment alone, which puts them at
  // the picture's upper and lower edges.
  m_Layout.addWidget(&m_Top, 1, 0, Qt::AlignRight | Qt::AlignTop);
  m_Bottom.setMaximumHeight(200);
  m_Layout.addWidget(&m_Bottom, 1, 0, Qt::AlignRight | Qt::AlignBottom);
  m_Picture.setPixmap(QPixmap(QStringLiteral(":/Resources/GridPreview.png"))
                          .scaled(200, 200, Qt::IgnoreAspectRatio, Qt::FastTransformation));
  m_Layout.addWidget(&m_Picture, 1, 1);
  m_Start.setMaximumWidth(200);
  m_Start.setFixedHeight(25);
  m_Layout.addWidget(&m_Start, 2, 1, Qt::AlignLeft | Qt::AlignTop);
  m_Stop.setFixedHeight(25);
  m_Stop.setMaximumWidth(200);
  m_Layout.addWidget(&m_Stop, 2, 1, Qt::AlignRight | Qt::AlignTop);
  m_Layout.addWidget(&m_Spacer2, 2, 0);
  m_Layout.addWidget(&m_Spacer3, 2, 3);
  // The picture keeps its 200 pixels and the spare width goes past it, so
  // the time labels stay at the picture's ends in a wide page.
  m_Picture.setFixedSize(200, 200);
  m_Layout.setColumnStretch(3, 1);
  m_Layout.setRowStretch(3, 1);
  setLayout(&m_Layout);
}

// The observed properties let go of the preview by themselves, whichever
// side dies first.
CChannelImage::~CChannelImage() = default;

void CChannelImage::SetBag(ISBag* bag) {
  m_Bag = bag;
  if (bag == nullptr)
    return;
  auto show = [this](ISBag& from, const QString& name, QLabel& label) {
    ISProperty* p = from.GetProperty(name);
    if (p) {
      label.setText(p->ValueStr(true));
      p->AttachEventSink(this);
    }
    return p != nullptr;
  };
  const bool top = show(*bag, kTop, m_Top);
  const bool bottom = show(*bag, kBottom, m_Bottom);
  // A bag with either voltage property counts as a channel and takes its times from the parent's
  // Horizontal object; any other bag supplies Start and Stop itself. Both lookups have already
  // run, so finding Top does not keep Bottom from being attached.
  if (top || bottom) {
    ISBag* horizontal = HorizontalOf(*bag);
    if (horizontal == nullptr)
      return;
    show(*horizontal, kStart, m_Start);
    show(*horizontal, kStop, m_Stop);
    return;
  }
  m_Bottom.setText(QString());
  m_Top.setText(QString());
  show(*bag, kStart, m_Start);
  show(*bag, kStop, m_Stop);
}

void CChannelImage::ReleaseBag() {
  if (m_Bag == nullptr)
    return;
  auto release = [this](ISBag& from, const QString& name) {
    ISProperty* p = from.GetProperty(name);
    if (p)
      p->DetachEventSink(this);
    return p != nullptr;
  };
  const bool top = release(*m_Bag, kTop);
  const bool bottom = release(*m_Bag, kBottom);
  // This has to pick the same bag as SetBag did, or the time properties would stay attached.
  ISBag* timing = top || bottom ? HorizontalOf(*m_Bag) : m_Bag;
  if (timing == nullptr)
    return;
  release(*timing, kStart);
  release(*timing, kStop);
}

void CChannelImage::ClearBag() {
  ReleaseBag();
  m_Bag = nullptr;
}

int CChannelImage::OnPropertyNotify(ISProperty& property, int) {
  const QString path = property.Path();
  // The match is case-sensitive, so the word "Stop" in a path does not count as "Top".
  if (path.contains(kTop))
    m_Top.setText(property.ValueStr(true));
  else if (path.contains(kBottom))
    m_Bottom.setText(property.ValueStr(true));
  else if (path.contains(kStart))
    m_Start.setText(property.ValueStr(true));
  else if (path.contains(kStop))
    m_Stop.setText(property.ValueStr(true));
  return 0;
}
