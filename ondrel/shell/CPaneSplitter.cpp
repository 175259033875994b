/*
 * Recomputes the two pane sizes from one remembered wanted size whenever the splitter is resized,
 * its layout changes or the owner sets new values. Only a drag or SetWanted alters the wanted
 * size; a squeeze does not, so the pane can grow back.
 */
#include "CPaneSplitter.h"

#include <QEvent>

#include <algorithm>

CPaneSplitter::CPaneSplitter(Qt::Orientation orientation, QWidget* parent, int kept)
    : QSplitter(orientation, parent), m_Kept(kept == 1 ? 1 : 0) {
  connect(this, &QSplitter::splitterMoved, this, [this](int, int) {
    // Moves that come from Apply itself must not be taken for a drag.
    if (m_Applying || count() < 2)
      return;
    m_Wanted = sizes().value(m_Kept);
    emit SigWantedChanged(m_Wanted);
  });
}

void CPaneSplitter::SetNeeds(Need kept, Need other) {
  m_KeptNeed = std::move(kept);
  m_OtherNeed = std::move(other);
  Apply();
}

void CPaneSplitter::SetWanted(int size) {
  m_Wanted = std::max(0, size);
  Apply();
}

// Later lines outrank earlier ones. With wanted 300, needs 200 and 800, leasts 100 and 400: room
// 1200 gives 300, room 1000 gives 200, room 550 gives 150 and room 400 gives 100.
int CPaneSplitter::KeptSize(int room, int wanted, int keptNeed, int keptLeast, int otherNeed, int otherLeast) {
  int kept = std::min(wanted, room - otherNeed);
  kept = std::max(kept, std::min(wanted, keptNeed));
  kept = std::min(kept, room - otherLeast);
  kept = std::max(kept, std::min(wanted, keptLeast));
  return std::clamp(kept, 0, std::max(0, room));
}

int CPaneSplitter::Least(int pane) const {
  const QWidget* w = widget(pane);
  if (!w)
    return 0;
  // As the splitter itself reads it: a set minimum, else the hint.
  const bool across = orientation() == Qt::Horizontal;
  const int set = across ? w->minimumWidth() : w->minimumHeight();
  const QSize hint = w->minimumSizeHint();
  return set > 0 ? set : std::max(0, across ? hint.width() : hint.height());
}

void CPaneSplitter::Apply() {
  // A negative wanted size means none has been set yet.
  if (m_Applying || count() != 2 || m_Wanted < 0)
    return;
  const int room = (orientation() == Qt::Horizontal ? contentsRect().width() : contentsRect().height()) - handleWidth();
  if (room <= 0)
    return;
  const int other = 1 - m_Kept;
  const int keptLeast = Least(m_Kept);
  const int otherLeast = Least(other);
  const int keptNeed = std::max(keptLeast, m_KeptNeed ? m_KeptNeed() : 0);
  const int otherNeed = std::max(otherLeast, m_OtherNeed ? m_OtherNeed() : 0);
  const int kept = KeptSize(room, m_Wanted, keptNeed, keptLeast, otherNeed, otherLeast);
  const QList<int> wanted = m_Kept == 0 ? QList<int>{kept, room - kept} : QList<int>{room - kept, kept};
  if (sizes() == wanted)
    return;
  // While setSizes runs, a nested Apply returns at once.
  m_Applying = true;
  setSizes(wanted);
  m_Applying = false;
}

void CPaneSplitter::resizeEvent(QResizeEvent* e) {
  QSplitter::resizeEvent(e);
  Apply();
}

bool CPaneSplitter::event(QEvent* e) {
  const bool handled = QSplitter::event(e);
  // Sent when a child's size limits or hints change, which may alter what the panes need.
  if (e->type() == QEvent::LayoutRequest)
    Apply();
  return handled;
}
