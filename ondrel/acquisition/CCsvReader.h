// Reads comma-separated text line by line: the hardware-definition tables and
// the device-hierarchy file. No quoting; the last cell keeps its line end.
#pragma once

#include <QString>

#include <vector>

class CCsvReader {
public:
  using Rows = std::vector<std::vector<QString>>;

  // Appends one row per line; a file that does not open leaves rows alone.
  void ReadFile(const QString& path, Rows& rows) const;
  // The same split applied to bytes already in memory.
  static void ReadBytes(const QByteArray& bytes, Rows& rows);
  // Blanks, tabs, CR and LF at both ends go.
  static QString Trim(const QString& cell);
};
