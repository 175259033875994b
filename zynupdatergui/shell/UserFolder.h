// The per-user folder of the program's logs and device list.
#pragma once

#include <QString>

// HOME, else the password entry's home folder; empty when neither exists.
QString homeFolder();
// "<home>/.local/share/KRVX/".
QString perUserFolder();
// Creates the folder and what is missing of .local/share below the home
// folder (mode 0700); false without a home folder or when one cannot be
// created, with the path that failed and the system's reason in *reason.
bool ensurePerUserFolder(QString* folder, QString* reason = nullptr);
// The line a console shows when the folder cannot be created.
QString perUserFolderError(const QString& folder, const QString& reason);
