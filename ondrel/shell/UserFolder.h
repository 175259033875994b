// The per-user folder of the program's files ("<home>/Korvane/ondrel":
// setup files, logs). Every reader and writer of those files asks here, so
// a test can point them at a folder of its own.
#pragma once

#include <QString>

QString UserFolder();
// An empty text restores the default.
void RedirectUserFolder(const QString& folder);
