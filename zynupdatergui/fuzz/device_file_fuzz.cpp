// The device list file zynupdater leaves after a listing, read back as the
// updater panel reads it, from a file holding arbitrary bytes.
// Properties: at most the listed-device bound of lines, each simplified and
// without a NUL; a file of plain lines reads back as those lines.
#include <updater/DeviceListing.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

// Its lines as written, when the file is plain text the reader must take
// whole: no NUL or carriage return, no line the reader cuts, not too many.
bool PlainLines(const QByteArray& bytes, QStringList* lines) {
  if (bytes.contains('\0') || bytes.contains('\r'))
    return false;
  QList<QByteArray> pieces = bytes.split('\n');
  if (bytes.endsWith('\n') || bytes.isEmpty())
    pieces.removeLast();
  if (pieces.size() > kMaxListedDevices)
    return false;
  for (const QByteArray& piece : qAsConst(pieces)) {
    if (piece.size() >= 4095)
      return false;
    *lines << QString::fromLatin1(piece).simplified();
  }
  return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("ZYNDevices.txt"));
  const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
  {
    QFile file(path);
    if (!folder.isValid() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
      std::abort();
  }
  const QStringList lines = ReadDeviceList(path);
  if (lines.size() > kMaxListedDevices)
    std::abort();
  for (const QString& line : lines)
    if (line != line.simplified() || line.contains(QChar(0)) || line.size() >= 4096)
      std::abort();
  QStringList plain;
  if (PlainLines(bytes, &plain) && plain != lines)
    std::abort();
  return 0;
}
