// What the updater panel reads of zynupdater's listings and of a typed
// command line: outside text, so each is bounded and never trusted.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// A listing holds a few lines; more is no device list.
constexpr int kMaxListedDevices = 256;
// The lines of the device list file zynupdater writes after a listing, each
// cut at a NUL and simplified, at most kMaxListedDevices; none when the file
// cannot be opened.
QStringList ReadDeviceList(const QString& path);
// The number at the start of a device line; 0 when there is none.
unsigned DeviceNumberOf(const QString& text);
// Per device number the first serial a detailed listing prints.
QMap<unsigned, QString> ParseSerials(const QString& listing);
// A command line cut into words as a shell would, expanding nothing;
// false on an unclosed quote.
bool SplitCommandLine(const QString& line, QStringList* words);
