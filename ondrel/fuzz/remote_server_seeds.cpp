// Writes the remote-server fuzz target's seeds into a folder: sequences of
// requests as the tests' client lays them out, each message preceded by its
// 16-bit little-endian length. remote_server_seeds <folder>
#include <RemoteClient.h>
#include <data/RemoteProtocol.h>

#include <QDir>
#include <QFile>

#include <cstdio>
#include <vector>

using RemoteTest::Make;
using RemoteTest::Request;

namespace {

// Builds one request on top of Make, which gets the command, the path and the tag; the other
// fields default to 0 or empty, so a seed names just what its command needs.
Request With(uint32_t command, const QByteArray& path, int32_t digitizer = 0, int32_t channel = 0,
             const QByteArray& value = QByteArray(), int32_t index = 0) {
  // The tag follows from the command, so command 15 goes out with tag 12 and any command below 3
  // with a negative one. Replies can then be told apart by tag within a sequence of different
  // commands.
  Request r = Make(command, path, int32_t(command) - 3); // a negative tag among them
  r.digitizer = digitizer;
  r.channel = channel;
  r.value = value;
  r.index = index;
  return r;
}

// Puts the length before each message, low byte first: 300 bytes (0x012C) are preceded by 2C 01.
// Two bytes hold no more than 65535, so a longer message would be announced with a wrong length.
// An empty message still leaves its two zero bytes and counts as a message.
QByteArray Framed(const std::vector<QByteArray>& messages) {
  QByteArray out;
  for (const QByteArray& m : messages) {
    const int length = m.size();
    out.append(char(length & 0xFF));
    out.append(char((length >> 8) & 0xFF));
    out.append(m);
  }
  return out;
}

// Keeps the order of the requests, which matters because a sequence runs against one tree: "sets"
// reads the DC offset of channel A back after setting it.
std::vector<QByteArray> Bytes(const std::vector<Request>& requests) {
  std::vector<QByteArray> out;
  for (const Request& r : requests)
    out.push_back(r.Bytes());
  return out;
}

} // namespace

// Returns 2 for a wrong call and 1 when the folder or a file cannot be written. It stops at the
// first failure, and seeds written before it stay.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const QDir dir(QString::fromLocal8Bit(argv[1]));
  // Makes the folder itself with its missing parents; one that is already there is no error.
  if (!dir.mkpath(QStringLiteral(".")))
    return 1;
  const QByteArray d1 = "Acquisition.Digitizer1";
  struct Seed {
    const char* name;
    std::vector<QByteArray> messages;
  };
  // "malformed" is built from bytes, not requests, since left() has to cut finished messages: 23
  // bytes is one less than the 24 from which a request is answered.
  const Seed seeds[] = {
      {"walk",
       Bytes({With(CmdNumDigitizers, {}), With(CmdNumChannels, {}, 1), With(CmdNumObjects, "Acquisition"),
              With(CmdNumProperties, d1), With(CmdObjectName, d1, 0, 0, {}, 1), With(CmdPropertyName, d1, 0, 0, {}, 2),
              With(CmdObjectName, "Acquisition", 0, 0, {}, 1), With(CmdGetValue, d1 + ".Num channel,data"),
              With(CmdGetDigitizerValue, "Num channel", 1), With(CmdGetChannelValue, "Coupling", 1, 1),
              With(CmdGetValue, d1 + ".A.Coupling"), With(CmdNumObjects, "Network")})},
      {"sets",
       Bytes({With(CmdSetValue, d1 + ".A.DC offset", 0, 0, "0.01"),
              With(CmdSetDigitizerValue, "B.DC offset", 1, 0, "-0.02"),
              With(CmdSetChannelValue, "DC offset", 1, 2, "0"), With(CmdSetValue, "DataMgr.Overwrite", 0, 0, "True"),
              With(CmdSetValue, "Exporter.E1.File name", 0, 0, "run"), With(CmdSetValue, "Memory.Remove all", 0, 0, ""),
              With(CmdGetValue, d1 + ".A.DC offset")})},
      {"refused",
       Bytes({With(CmdSetValue, "Network.Bind address", 0, 0, "0.0.0.0"),
              With(CmdSetValue, "Network.Allowed peers", 0, 0, "10.0.0.1"),
              With(CmdSetValue, "Memory.M1.File path", 0, 0, "/tmp/elsewhere"),
              With(CmdSetValue, "Exporter.E1.Dir path", 0, 0, "/tmp/elsewhere"),
              With(CmdSetValue, d1 + ".B.QLEV.File path", 0, 0, "/tmp/elsewhere"),
              With(CmdSetDigitizerValue, "B.QLEV.File path", 1, 0, "/tmp/elsewhere"),
              With(CmdSetValue, "Memory.Add", 0, 0, ""), With(CmdSetValue, "DataMgr.Open", 0, 0, ""),
              With(CmdSetValue, "DataMgr.Save as", 0, 0, ""), With(CmdSetValue, "DataMgr.Save", 0, 0, ""),
              With(CmdSetValue, "SetupManager.Open", 0, 0, ""), With(CmdSetValue, "SetupManager.Save as", 0, 0, "")})},
      {"results", Bytes({With(CmdResultHeader, "Memory.M1"), With(CmdResultData, "Memory.M1"),
                         With(CmdResultHeaderAndData, "Memory.M1"), With(CmdResultHeader, "Memory.M2"),
                         With(CmdResultData, "Memory.M2"), With(CmdResultHeaderAndData, d1 + ".A"),
                         With(CmdResultData, d1 + ".B"), With(CmdResultHeader, "Acquisition")})},
      {"malformed",
       {With(CmdGetValue, d1 + ".Num channel").Bytes().left(23), With(15, d1 + ".Num channel").Bytes(),
        With(CmdSetValue, d1 + ".A.DC offset").Bytes().left(100), With(CmdNumDigitizers, {}).Bytes(), QByteArray()}},
  };
  // Truncating lets a second run replace the seeds of the first instead of leaving old bytes
  // behind a shorter one.
  for (const Seed& s : seeds) {
    QFile file(dir.filePath(QLatin1String(s.name)));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(Framed(s.messages)) < 0)
      return 1;
  }
  return 0;
}
