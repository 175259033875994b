// The strip left of the editor's text with the file line numbers.
#pragma once

#include <QWidget>

class Editor;

class LineNumberArea : public QWidget {
public:
  explicit LineNumberArea(Editor* editor);
  ~LineNumberArea() override;
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  Editor* m_Editor;
};
