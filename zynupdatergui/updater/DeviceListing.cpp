/*
 * Turns outside text into plain values: the lines of a device list file, the number a device line
 * starts with, the serials in a detailed listing and the words of a typed command. The functions
 * share no state and need no order of calls. Input that does not fit yields an empty list, 0, a
 * skipped entry or, for an open quote, false.
 */
#include "updater/DeviceListing.h"

#include <QFile>
#include <QRegularExpression>

QStringList ReadDeviceList(const QString& path) {
  QStringList lines;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
    return lines;
  while (!file.atEnd() && lines.size() < kMaxListedDevices) {
    // A line longer than 4096 bytes comes back in pieces, and each piece counts as an entry toward
    // the limit.
    QByteArray line = file.readLine(4096);
    const int nul = line.indexOf('\0');
    if (nul >= 0)
      line.truncate(nul);
    lines << QString::fromLatin1(line).simplified();
  }
  return lines;
}

unsigned DeviceNumberOf(const QString& text) {
  const QString trimmed = text.trimmed();
  // "12: x" gives 12, while seven digits give 0, so toUInt sees 999999 at most and cannot
  // overflow.
  int end = 0;
  while (end < trimmed.size() && trimmed.at(end) >= QLatin1Char('0') && trimmed.at(end) <= QLatin1Char('9'))
    ++end;
  // Longer than any board count: no device number.
  return end == 0 || end > 6 ? 0u : trimmed.left(end).toUInt();
}

QMap<unsigned, QString> ParseSerials(const QString& listing) {
  static const QRegularExpression header(QStringLiteral("^--- Device\\s+(\\d{1,6}),"));
  static const QRegularExpression serial(QStringLiteral("^\\s*Serial (?:no|number):\\s*(.*\\S)"));
  QMap<unsigned, QString> serials;
  // Stays in force until the next header; a serial before the first header or under device 0 is
  // dropped.
  unsigned number = 0;
  for (const QString& line : listing.split(QLatin1Char('\n'))) {
    const QRegularExpressionMatch device = header.match(line);
    if (device.hasMatch()) {
      number = device.captured(1).toUInt();
      continue;
    }
    const QRegularExpressionMatch found = serial.match(line);
    // Blanks of any kind around it are no part of the serial.
    const QString value = found.hasMatch() ? found.captured(1).trimmed() : QString();
    if (!value.isEmpty() && number != 0 && !serials.contains(number))
      serials.insert(number, value);
  }
  return serials;
}

bool SplitCommandLine(const QString& line, QStringList* words) {
  words->clear();
  QString word;
  // Kept apart from the word's length, so that a bare pair of quotes still yields an empty word.
  bool inWord = false;
  QChar quote;
  for (int i = 0; i < line.size(); ++i) {
    const QChar c = line.at(i);
    if (!quote.isNull()) {
      // Single quotes keep a backslash as it is; double quotes let it escape only the four
      // characters listed below.
      if (c == quote)
        quote = QChar();
      else if (c == QLatin1Char('\\') && quote == QLatin1Char('"') && i + 1 < line.size() &&
               QStringLiteral("\"\\$`").contains(line.at(i + 1)))
        word += line.at(++i);
      else
        word += c;
    } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
      quote = c;
      inWord = true;
    } else if (c == QLatin1Char('\\') && i + 1 < line.size()) {
      word += line.at(++i);
      inWord = true;
    } else if (c.isSpace()) {
      if (inWord)
        *words << word;
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (!quote.isNull())
    return false;
  if (inWord)
    *words << word;
  return true;
}
