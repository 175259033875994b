// A splitter of two panes of which one keeps the size it was given (by a
// drag of the handle or by its owner) while the splitter shrinks and grows:
// it gives way only where the other pane would lack what it needs, and
// takes its size back once the room is there again.
#pragma once

#include <QSplitter>

#include <functional>

class CPaneSplitter : public QSplitter {
  Q_OBJECT
public:
  // The size a pane shows all it holds in; what it can work with at the
  // least is its minimum size hint, which the splitter keeps anyway.
  using Need = std::function<int()>;

  // kept: the pane that keeps its size, 0 (the first) or 1 (the second).
  explicit CPaneSplitter(Qt::Orientation orientation, QWidget* parent = nullptr, int kept = 0);

  void SetNeeds(Need kept, Need other);
  // The kept pane's size from now on, shown at once as far as the room
  // allows.
  void SetWanted(int size);
  int Wanted() const { return m_Wanted; }
  // Sizes the panes again, after what they need has changed.
  void Apply();

  // The kept pane's size in a room of the given size: it keeps the wanted
  // size while the other has what it needs; then gives way down to what it
  // needs itself; then the other gives way down to its least, and the kept
  // one down to its least.
  static int KeptSize(int room, int wanted, int keptNeed, int keptLeast, int otherNeed, int otherLeast);

signals:
  // The user dragged the handle: the kept pane's new wanted size.
  void SigWantedChanged(int size);

protected:
  void resizeEvent(QResizeEvent* e) override;
  bool event(QEvent* e) override;

private:
  int Least(int pane) const;

  int m_Kept;
  Need m_KeptNeed;
  Need m_OtherNeed;
  int m_Wanted = -1;
  bool m_Applying = false;
};
