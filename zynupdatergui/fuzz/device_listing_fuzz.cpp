// zynupdater's listings and a typed command line over arbitrary bytes.
// Properties: serials belong to device numbers from 1, are trimmed and not
// empty; words quoted one by one split back into the same words.
#include <updater/DeviceListing.h>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = QString::fromLatin1(reinterpret_cast<const char*>(data), static_cast<int>(size));
  const QMap<unsigned, QString> serials = ParseSerials(text);
  for (auto it = serials.cbegin(); it != serials.cend(); ++it)
    if (it.key() == 0 || it.value().isEmpty() || it.value() != it.value().trimmed())
      std::abort();
  if (DeviceNumberOf(text) > 999999)
    std::abort();
  QStringList words;
  if (SplitCommandLine(text, &words)) {
    QString quoted;
    for (QString word : words)
      quoted += QStringLiteral(" '") + word.replace(QLatin1Char('\''), QStringLiteral("'\\''")) + QLatin1Char('\'');
    QStringList again;
    if (!SplitCommandLine(quoted, &again) || again != words)
      std::abort();
  }
  return 0;
}
