// The program's one settings store; tests point its location elsewhere
// with QSettings::setPath.
#pragma once

#include <QSettings>

class ProgramSettings : public QSettings {
public:
  ProgramSettings() : QSettings(QStringLiteral("KRVX"), QStringLiteral("zynassist")) {}
};
