// Editor panels for tests: shown offscreen at a fixed size, with a window
// read at a chosen span, over files of numbered lines.
#pragma once

#include <console/EditorPanel.h>

#include <QByteArray>
#include <QMetaObject>

#include <memory>

namespace zyntest {

inline std::unique_ptr<EditorPanel> NewPanel() {
  auto p = std::make_unique<EditorPanel>();
  p->resize(900, 600);
  p->show();
  return p;
}

// Reads the window (lower, upper) as a span change does.
inline void ShowSpan(EditorPanel& p, int lower, int upper) {
  QMetaObject::invokeMethod(&p, "onFileSpanSliderChanged", Q_ARG(int, lower), Q_ARG(int, upper));
}

inline QByteArray NumberedLines(int n, const char* word = "line") {
  QByteArray b;
  for (int i = 1; i <= n; ++i)
    b += word + QByteArray(" ") + QByteArray::number(i) + "\n";
  return b;
}

} // namespace zyntest
