#include "CCsvReader.h"

#include <QFile>

namespace {

QString DecodeCell(const QByteArray& piece) {
  QByteArray bytes = piece;
  const int nul = bytes.indexOf('\0');
  if (nul >= 0)
    bytes.truncate(nul);
  if (bytes.startsWith("\xEF\xBB\xBF"))
    bytes.remove(0, 3);
  return QString::fromUtf8(bytes);
}

} // namespace

void CCsvReader::ReadBytes(const QByteArray& bytes, Rows& rows) {
  int start = 0;
  while (start < bytes.size()) {
    int end = bytes.indexOf('\n', start);
    end = end < 0 ? bytes.size() : end + 1;
    const QByteArray line = bytes.mid(start, end - start);
    std::vector<QString> row;
    for (const QByteArray& piece : line.split(','))
      row.push_back(DecodeCell(piece));
    rows.push_back(std::move(row));
    start = end;
  }
}

void CCsvReader::ReadFile(const QString& path, Rows& rows) const {
  QFile file(path);
  // The tables are a few kilobytes; anything this large is no such file.
  constexpr qint64 kMaxBytes = 16 * 1024 * 1024;
  if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxBytes)
    return;
  ReadBytes(file.readAll(), rows);
}

QString CCsvReader::Trim(const QString& cell) {
  int begin = 0;
  int end = cell.size();
  auto blank = [](QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n');
  };
  while (begin < end && blank(cell[begin]))
    ++begin;
  while (end > begin && blank(cell[end - 1]))
    --end;
  return cell.mid(begin, end - begin);
}
