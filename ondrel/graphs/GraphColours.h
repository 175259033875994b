// The graph colour table, entry index modulo its size.
#pragma once

#include <QColor>

#include <array>

constexpr int kGraphColourCount = 8;

inline QColor GraphColour(int index) {
  static const std::array<QColor, kGraphColourCount> table = {{
#define GRAPH_COLOUR(r, g, b) QColor(r, g, b),
#include "GraphColours.def"
  }};
  const int n = int(table.size());
  return table[size_t(((index % n) + n) % n)];
}
