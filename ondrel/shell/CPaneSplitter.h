// A splitter of two panes whose first pane keeps the width it was given
// (by a drag of the handle or by its owner) while the splitter narrows and
// widens: it gives way only where the second pane would lack what it
// needs, and takes its width back once the room is there again.
#pragma once

#include <QSplitter>

#include <functional>

class CPaneSplitter : public QSplitter {
  Q_OBJECT
public:
  // The width a pane shows all it holds in; what it can work with at the
  // least is its minimum size hint, which the splitter keeps anyway.
  using Need = std::function<int()>;

  explicit CPaneSplitter(Qt::Orientation orientation, QWidget* parent = nullptr);

  void SetNeeds(Need first, Need second);
  // The first pane's width from now on, shown at once as far as the room
  // allows.
  void SetWanted(int width);
  int Wanted() const { return m_Wanted; }
  // Sizes the panes again, after what they need has changed.
  void Apply();

  // The first pane's width in a room of the given width: it keeps the
  // wanted width while the second has what it needs; then gives way down
  // to what it needs itself; then the second gives way down to its least,
  // and the first down to its least.
  static int FirstWidth(int room, int wanted, int firstNeed, int firstLeast, int secondNeed, int secondLeast);

signals:
  // The user dragged the handle: the first pane's new wanted width.
  void SigWantedChanged(int width);

protected:
  void resizeEvent(QResizeEvent* e) override;
  bool event(QEvent* e) override;

private:
  int Least(int pane) const;

  Need m_FirstNeed;
  Need m_SecondNeed;
  int m_Wanted = -1;
  bool m_Applying = false;
};
