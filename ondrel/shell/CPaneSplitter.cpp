#include "CPaneSplitter.h"

#include <QEvent>

#include <algorithm>

CPaneSplitter::CPaneSplitter(Qt::Orientation orientation, QWidget* parent) : QSplitter(orientation, parent) {
  connect(this, &QSplitter::splitterMoved, this, [this](int, int) {
    if (m_Applying || count() < 2)
      return;
    m_Wanted = sizes().value(0);
    emit SigWantedChanged(m_Wanted);
  });
}

void CPaneSplitter::SetNeeds(Need first, Need second) {
  m_FirstNeed = std::move(first);
  m_SecondNeed = std::move(second);
  Apply();
}

void CPaneSplitter::SetWanted(int width) {
  m_Wanted = std::max(0, width);
  Apply();
}

int CPaneSplitter::FirstWidth(int room, int wanted, int firstNeed, int firstLeast, int secondNeed, int secondLeast) {
  int first = std::min(wanted, room - secondNeed);
  first = std::max(first, std::min(wanted, firstNeed));
  first = std::min(first, room - secondLeast);
  first = std::max(first, std::min(wanted, firstLeast));
  return std::clamp(first, 0, std::max(0, room));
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
  if (m_Applying || count() != 2 || m_Wanted < 0)
    return;
  const int room = (orientation() == Qt::Horizontal ? contentsRect().width() : contentsRect().height()) - handleWidth();
  if (room <= 0)
    return;
  const int firstLeast = Least(0);
  const int secondLeast = Least(1);
  const int firstNeed = std::max(firstLeast, m_FirstNeed ? m_FirstNeed() : 0);
  const int secondNeed = std::max(secondLeast, m_SecondNeed ? m_SecondNeed() : 0);
  const int first = FirstWidth(room, m_Wanted, firstNeed, firstLeast, secondNeed, secondLeast);
  if (sizes() == QList<int>{first, room - first})
    return;
  m_Applying = true;
  setSizes({first, room - first});
  m_Applying = false;
}

void CPaneSplitter::resizeEvent(QResizeEvent* e) {
  QSplitter::resizeEvent(e);
  Apply();
}

bool CPaneSplitter::event(QEvent* e) {
  const bool handled = QSplitter::event(e);
  if (e->type() == QEvent::LayoutRequest)
    Apply();
  return handled;
}
