/*
 * A child widget of the editor that takes its width from the editor and hands painting back to it.
 */
#include "LineNumberArea.h"

#include "Editor.h"

LineNumberArea::LineNumberArea(Editor* editor) : QWidget(editor), m_Editor(editor) {}
LineNumberArea::~LineNumberArea() = default;
QSize LineNumberArea::sizeHint() const { return QSize(m_Editor->lineNumberAreaWidth(), 0); }
void LineNumberArea::paintEvent(QPaintEvent* event) { m_Editor->lineNumberAreaPaintEvent(event); }
