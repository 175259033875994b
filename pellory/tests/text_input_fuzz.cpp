// libFuzzer target: typed text into the numeric properties, read by the
// engineering-unit scanner and written back by the formatter. A libFuzzer
// program under -DZYN_FUZZ=ON (clang); the test suite runs its seeds.
#include <Pellory.h>
#include <UEngineeringFormat.h>

#include <climits>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const wchar_t* const kUnits[] = {L"", L"Hz", L"s", L"sweep", L"V", L"m"};
  if (size == 0)
    return 0;
  const std::wstring unit = kUnits[data[0] % 6];
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));

  double value = 0;
  U::CEngineeringScan scan(text.toStdWString());
  if (scan.ScanScreen(value, unit) == 0) {
    U::CEngineeringFormat format;
    for (int style = 0; style < 4; ++style)
      format.Format(unit, true, static_cast<U::FormatStyle>(style), 20, value, 0);
    format.Format(unit, true, U::FORMAT_SI, 20, value, value);
  }

  SPropertyInt i;
  i.Initialize(QStringLiteral("I"), nullptr, 0, -1000, 1000, 3, QString::fromStdWString(unit), 0);
  i.SetLockStep(U::CLockstep::LOCKSTEP_4, (data[0] & 0x80) != 0);
  i.SetValue(text);
  i.Increment(data[0]);
  i.ValueStr(true);
  SPropertyInt64 l;
  l.Initialize(QStringLiteral("L"), nullptr, 0L, LONG_MIN, LONG_MAX, 7L, QString::fromStdWString(unit), 0);
  l.SetValue(text);
  l.Decrement(data[0]);
  SPropertyDbl d;
  d.Initialize(QStringLiteral("D"), nullptr, 1.0, -1e300, 1e300, -(data[0] % 20), QString::fromStdWString(unit), 0);
  d.SetLockStep(U::CLockstep::LOCKSTEP_0, (data[0] & 0x40) != 0);
  d.SetValue(text);
  d.Increment(1);
  d.ValueStr(true);
  return 0;
}
