// The graph colour table, entry index modulo its size.
#pragma once

#include <QColor>

#include <array>

inline QColor GraphColour(int index) {
  static const std::array<QColor, 8> table = {{
#define GRAPH_COLOUR(r, g, b) QColor(r, g, b),
#include "GraphColours.def"
  }};
  const int n = int(table.size());
  return table[size_t(((index % n) + n) % n)];
}
