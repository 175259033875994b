// The remote-control messages: request layouts, reply records and their
// encoding. Integers travel little-endian, as the host holds them.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

enum RemoteCommand : uint32_t {
  CmdGetValue = 0,
  CmdSetValue = 1,
  CmdNumObjects = 2,
  CmdNumProperties = 3,
  CmdObjectName = 4,
  CmdPropertyName = 5,
  CmdNumDigitizers = 6,
  CmdNumChannels = 7,
  CmdSetDigitizerValue = 8,
  CmdGetDigitizerValue = 9,
  CmdSetChannelValue = 10,
  CmdGetChannelValue = 11,
  CmdResultData = 12,
  CmdResultHeader = 13,
  CmdResultHeaderAndData = 14,
};

namespace Remote {
constexpr int kRequestHeader = 24;
constexpr int kReceiveBuffer = 524288;
constexpr int kMaxMessage = 1048576;
constexpr int kPathField = 4096;
constexpr int kValueField = 1024;
constexpr int kTextField = 1024;
constexpr int kUnitField = 64;
constexpr int kReplyHeader = 28;
constexpr int kResultHeader = 208;
constexpr uint32_t kMaxCommand = 14;
// Samples per data message, so that a message is at most 1 MiB.
constexpr int kChunkData = (kMaxMessage - 40) / 2;
constexpr int kChunkDataWithKind = (kMaxMessage - 44) / 2;
constexpr int kStatusOk = 0;
constexpr int kStatusNotFound = 2;
constexpr int kStatusFailed = 3;

// One command's body: offsets of its fields (-1 where it has none) and the
// length of the whole message.
struct Layout {
  int path;
  int value;
  int digitizer;
  int channel;
  int index;
  int length;
};
// Indexed by the command code.
const Layout& LayoutOf(uint32_t command);
} // namespace Remote

struct RemoteRequest {
  uint32_t command = 0;
  int32_t tag = 0;
  QString path;
  QString value;
  int32_t digitizer = 0;
  int32_t channel = 0;
  int32_t index = 0;
};

enum class Decoded {
  Ignored, // shorter than the header or an unknown command: no reply
  Short,   // shorter than its command's layout: a status-only reply 2
  Complete,
};

Decoded DecodeRequest(const char* message, int length, RemoteRequest& request);

struct RemoteResultHeader {
  int64_t numSamples = 0;
  int32_t numAverage = -1;
  double verAtZero = 0, verPerCode = 0, horFirstSample = 0, horPerSample = 0;
  double frameHorStart = 0, frameHorStop = 0, frameVerStart = 0, frameVerStop = 0;
  QByteArray horizontalUnit, verticalUnit; // local 8-bit, cut to fit
};

// The 208-byte block.
void EncodeResultHeader(const RemoteResultHeader& header, char* out);

// Reply writers: each returns the whole message.
QByteArray StatusReply(uint32_t command, int32_t tag, int32_t status);
QByteArray SetDoneReply(uint32_t command, int32_t tag);
QByteArray CountReply(uint32_t command, int32_t tag, uint32_t count);
QByteArray TextReply(uint32_t command, int32_t tag, const QString& text);
QByteArray HeaderReply(uint32_t command, int32_t tag, const RemoteResultHeader& header, bool withKind);
// A data message's 40 or 44 bytes (with kind) before its samples, written
// into out; returns that length.
int EncodeDataHead(uint32_t command, int32_t tag, bool withKind, int32_t first, int32_t total, bool last,
                   int32_t samples, char* out);
