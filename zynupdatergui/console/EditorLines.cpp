// The editor's line-number area and the marks of its scroll bar.
#include "Editor.h"
#include "EditorScrollBar.h"
#include "LineNumberArea.h"

#include <QPainter>
#include <QPaintEvent>
#include <QTextBlock>
#include <QTextLayout>

#include <cmath>

// The numbers shown start past the offset: their digits count, else a
// window deep in a large file shows its numbers cut.
int Editor::lineNumberAreaWidth() const {
  int digits = 1;
  // Summed in 64 bits, as count plus offset may exceed an int. 950 lines at offset 9500 give
  // 10450, so 5 digits.
  for (qint64 max = qMax(1, blockCount()) + qint64(qMax(0, m_LineNumberOffset)); max >= 10; max /= 10)
    ++digits;
  return 13 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * digits;
}

void Editor::setLineNumberOffset(int offset) {
  if (offset == m_LineNumberOffset)
    return;
  m_LineNumberOffset = offset;
  // The width comes first, since a new offset may need more or fewer digits.
  updateLineNumberAreaWidth(0);
  m_LineNumberArea->update();
}

bool Editor::lineNumberAreaVisible() const { return !m_LineNumberArea->isHidden(); }

void Editor::updateLineNumberAreaWidth(int) {
  // A hidden area keeps the zero margin that setLineNumberAreaVisible gave it.
  if (!m_LineNumberArea->isHidden())
    setViewportMargins(lineNumberAreaWidth(), 0, 0, 0);
}

void Editor::updateLineNumberArea(const QRect& rect, int dy) {
  if (m_LineNumberArea->isHidden())
    return;
  // A scroll moves the painted numbers along with the text; otherwise only the changed strip is
  // repainted.
  if (dy != 0)
    m_LineNumberArea->scroll(0, dy);
  else
    m_LineNumberArea->update(0, rect.y(), m_LineNumberArea->width(), rect.height());
  if (rect.contains(viewport()->rect()))
    updateLineNumberAreaWidth(0);
}

void Editor::updateLineNumberArea() {
  if (m_LineNumberArea->isHidden())
    return;
  updateLineNumberAreaWidth(0);
  updateLineNumberArea(contentsRect(), verticalScrollBar()->sliderPosition());
}

void Editor::setLineNumberAreaVisible(bool visible) {
  if (visible) {
    // Shown first, because updateLineNumberArea returns at once for a hidden area.
    m_LineNumberArea->show();
    updateLineNumberArea();
  } else {
    m_LineNumberArea->hide();
    setViewportMargins(0, 0, 0, 0);
  }
}

// Walks the blocks down from the first visible one, adding up their heights, until it leaves the
// area to be painted.
void Editor::lineNumberAreaPaintEvent(QPaintEvent* event) {
  QPainter painter(m_LineNumberArea);
  painter.fillRect(event->rect(), Qt::lightGray);
  QTextBlock block = firstVisibleBlock();
  int n = block.blockNumber();
  int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
  int bottom = top + qRound(blockBoundingRect(block).height());
  QFont font = painter.font();
  font.setItalic(true);
  const int current = textCursor().blockNumber();
  while (block.isValid() && top <= event->rect().bottom()) {
    if (block.isVisible() && bottom >= event->rect().top()) {
      const bool here = block.blockNumber() == current;
      font.setWeight(here ? 63 : 50);
      font.setItalic(here);
      painter.setFont(font);
      painter.setPen(QColor(here ? QStringLiteral("Black") : QStringLiteral("Dimgray")));
      // Blocks count from 0, hence the 1: block 0 at offset 500 shows 501. Lines hidden by
      // filterLines still advance n, so the others keep their numbers.
      painter.drawText(-5, top, m_LineNumberArea->width(), fontMetrics().height(), Qt::AlignRight,
                       QString::number(n + m_LineNumberOffset + 1));
    }
    block = block.next();
    top = bottom;
    bottom = top + qRound(blockBoundingRect(block).height());
    ++n;
  }
}

void Editor::resizeEvent(QResizeEvent* event) {
  QPlainTextEdit::resizeEvent(event);
  const QRect r = contentsRect();
  // The area lies in the viewport's margin, outside any layout, so its geometry is set by hand.
  // The marks follow because they are scaled to the bar's height.
  m_LineNumberArea->setGeometry(QRect(r.left(), r.top(), lineNumberAreaWidth(), r.height()));
  updateMatchMarks(true);
  updateCriticalMarks(true);
}

// Gives the 1-based line as displayed, counting wrapped lines: in a block whose first line number
// is 10, a position on its second row gives 10 + 1 + 1 = 12. A position outside the document gives
// -1.
int Editor::lineOfPosition(int position) const {
  const QTextBlock block = document()->findBlock(position);
  if (!block.isValid())
    return -1;
  int line = 0;
  if (const QTextLayout* layout = block.layout()) {
    const QTextLine l = layout->lineForTextPosition(position - block.position());
    if (l.isValid())
      line = l.lineNumber();
  }
  return block.firstLineNumber() + line + 1;
}

namespace {
void BuildMarks(const Editor* editor, EditorScrollBar* bar, const QVector<int>& positions, QSet<qint16>& marks) {
  const double lines = qMax(1, editor->document()->lineCount());
  const double h = bar->markAreaHeight();
  for (int p : positions)
    marks.insert(static_cast<qint16>(std::floor(editor->lineOfPosition(p) / lines * h + 0.5)));
}
} // namespace

// Reads only the published slot, as another thread may be filling a different one. With build
// false the old marks are just cleared.
void Editor::updateMatchMarks(bool build) {
  auto* bar = static_cast<EditorScrollBar*>(verticalScrollBar());
  bar->matchMarks().clear();
  if (build)
    BuildMarks(this, bar, m_MatchSlots[m_MatchReadSlot], bar->matchMarks());
  bar->update();
}

void Editor::updateCriticalMarks(bool build) {
  auto* bar = static_cast<EditorScrollBar*>(verticalScrollBar());
  bar->errorMarks().clear();
  bar->warnMarks().clear();
  if (build) {
    BuildMarks(this, bar, m_ErrorSlots[m_CriticalReadSlot], bar->errorMarks());
    BuildMarks(this, bar, m_WarnSlots[m_CriticalReadSlot], bar->warnMarks());
  }
  bar->update();
}

// Wrapping or new text changes the line count and so shifts marks; this is skipped when the
// published lists are empty. A width of 0 clears the marks without building new ones.
void Editor::onDocumentSizeChanged(const QSizeF& newSize) {
  if (!m_MatchSlots[m_MatchReadSlot].isEmpty())
    updateMatchMarks(newSize.width() > 0);
  if (!m_ErrorSlots[m_CriticalReadSlot].isEmpty() || !m_WarnSlots[m_CriticalReadSlot].isEmpty())
    updateCriticalMarks(newSize.width() > 0);
}
