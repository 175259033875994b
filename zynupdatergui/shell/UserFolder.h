// The per-user folder of the program's logs and device list.
#pragma once

#include <QString>

// HOME, else the password entry's home folder; empty when neither exists.
QString homeFolder();
// "<home>/.local/share/KRVX/".
QString perUserFolder();
// Creates the folder (mode 0700, one level) when it is missing; false when
// there is none or it cannot be created.
bool ensurePerUserFolder(QString* folder);
