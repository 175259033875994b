// The per-user folder of the program's files ("<home>/Korvane/ondrel":
// setup files, logs). Every reader and writer of those files asks here, so
// a test can point them at a folder of its own.
#pragma once

#include <QString>

QString UserFolder();
// An empty text restores the default.
void RedirectUserFolder(const QString& folder);

// The remote server's port text: "9000" unless a test sets another ("0"
// lets the system choose); an empty text restores the default.
QString ServerPort();
void SetServerPort(const QString& port);
