// Names and folders of the files the program writes. File and folder names
// come from user texts (labels, channel names, exporter settings) and from
// setup files; each becomes exactly one path component, so nothing lands
// outside the folder it was meant for.
#pragma once

#include <QFile>
#include <QString>

// The text as one path component: '/' and NUL become '_'; "", "." and ".."
// give the fallback (an object's name), itself made safe the same way.
QString PathComponent(const QString& text, const QString& fallback);

// Local date and time as save folders, run folders and snapshots name them.
QString TimeStampName();

// parent + "/" + name when no such entry exists, else the first free of
// name + "_2", "_3", ...; the folder is created. Empty when it cannot be.
QString MakeUniqueFolder(const QString& parent, const QString& name);

// Opens base + suffix as a new file, else the first free of base + "_2" +
// suffix, "_3", ...: an existing file is never opened. False, with the
// file's error, when no name can be made.
bool OpenNewFile(QFile& file, const QString& base, const QString& suffix);

// The folder a file dialog starts in: the desktop when the account has
// one, else the home folder (a new account may have no desktop folder).
QString DialogStartFolder();

// UserFolder() + "/Setup" and UserFolder() + "/Waveform".
QString SetupFolder();
QString WaveformFolder();
