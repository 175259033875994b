#include "RemoteProtocol.h"

#include <cstring>

namespace Remote {
namespace {
// Offsets from the start of the message; the request header comes first.
constexpr Layout kLayouts[kMaxCommand + 1] = {
    /* 0 */ {24, -1, -1, -1, -1, 4120},
    /* 1 */ {24, 4120, -1, -1, -1, 5144},
    /* 2 */ {24, -1, -1, -1, -1, 4120},
    /* 3 */ {24, -1, -1, -1, -1, 4120},
    /* 4 */ {24, -1, -1, -1, 4120, 4124},
    /* 5 */ {24, -1, -1, -1, 4120, 4124},
    /* 6 */ {-1, -1, -1, -1, -1, 24},
    /* 7 */ {-1, -1, 24, -1, -1, 28},
    /* 8 */ {28, 4124, 24, -1, -1, 5148},
    /* 9 */ {24, -1, 4120, -1, -1, 4124},
    /* 10 */ {24, 4128, 4120, 4124, -1, 5152},
    /* 11 */ {24, -1, 4120, 4124, -1, 4128},
    /* 12 */ {24, -1, -1, -1, -1, 4120},
    /* 13 */ {24, -1, -1, -1, -1, 4120},
    /* 14 */ {24, -1, -1, -1, -1, 4120},
};
} // namespace

const Layout& LayoutOf(uint32_t command) { return kLayouts[command <= kMaxCommand ? command : 0]; }
} // namespace Remote

namespace {

template <class T>
T ReadAt(const char* message, int at) {
  T value;
  std::memcpy(&value, message + at, sizeof value);
  return value;
}

template <class T>
void WriteAt(char* out, int at, T value) {
  std::memcpy(out + at, &value, sizeof value);
}

// A text field ends at its first zero byte or at the end of the field.
QString FieldText(const char* message, int at, int width) {
  const void* zero = std::memchr(message + at, 0, size_t(width));
  const int length = zero ? int(static_cast<const char*>(zero) - (message + at)) : width;
  return QString::fromUtf8(message + at, length);
}

// Local 8-bit text, cut so that its terminating zero fits the field.
QByteArray Fitted(const QString& text, int field) { return text.toLocal8Bit().left(field - 1); }

// Replies are built in a fixed block and copied out whole.
struct Reply {
  char bytes[Remote::kReplyHeader + Remote::kTextField] = {};
  int length = 0;
  QByteArray Bytes() const { return QByteArray(bytes, length); }
};

Reply Head(uint32_t command, int32_t tag, uint64_t size, int32_t status, int length) {
  Reply reply;
  reply.length = length;
  WriteAt(reply.bytes, 0, command);
  WriteAt(reply.bytes, 8, int64_t(tag));
  WriteAt(reply.bytes, 16, size);
  WriteAt(reply.bytes, 24, status);
  return reply;
}

} // namespace

Decoded DecodeRequest(const char* message, int length, RemoteRequest& request) {
  request = RemoteRequest();
  if (message == nullptr || length < Remote::kRequestHeader)
    return Decoded::Ignored;
  request.command = ReadAt<uint32_t>(message, 0);
  request.tag = ReadAt<int32_t>(message, 8);
  if (request.command > Remote::kMaxCommand)
    return Decoded::Ignored;
  const Remote::Layout& layout = Remote::LayoutOf(request.command);
  // Fields a short message lacks are never read from the buffer, which
  // still holds an earlier request's bytes.
  if (length < layout.length)
    return Decoded::Short;
  if (layout.path >= 0)
    request.path = FieldText(message, layout.path, Remote::kPathField);
  if (layout.value >= 0)
    request.value = FieldText(message, layout.value, Remote::kValueField);
  if (layout.digitizer >= 0)
    request.digitizer = ReadAt<int32_t>(message, layout.digitizer);
  if (layout.channel >= 0)
    request.channel = ReadAt<int32_t>(message, layout.channel);
  if (layout.index >= 0)
    request.index = ReadAt<int32_t>(message, layout.index);
  return Decoded::Complete;
}

void EncodeResultHeader(const RemoteResultHeader& h, char* out) {
  std::memset(out, 0, Remote::kResultHeader);
  WriteAt(out, 0, h.numSamples);
  WriteAt(out, 8, h.numAverage);
  const double values[] = {h.verAtZero,     h.verPerCode,   h.horFirstSample, h.horPerSample,
                           h.frameHorStart, h.frameHorStop, h.frameVerStart,  h.frameVerStop};
  for (int i = 0; i < 8; ++i)
    WriteAt(out, 16 + 8 * i, values[i]);
  const QByteArray hu = h.horizontalUnit.left(Remote::kUnitField - 1);
  const QByteArray vu = h.verticalUnit.left(Remote::kUnitField - 1);
  std::memcpy(out + 80, hu.constData(), size_t(hu.size()));
  std::memcpy(out + 144, vu.constData(), size_t(vu.size()));
}

QByteArray StatusReply(uint32_t command, int32_t tag, int32_t status) {
  return Head(command, tag, 4, status, Remote::kReplyHeader).Bytes();
}

QByteArray SetDoneReply(uint32_t command, int32_t tag) {
  return Head(command, tag, 8, Remote::kStatusOk, Remote::kReplyHeader).Bytes();
}

QByteArray CountReply(uint32_t command, int32_t tag, uint32_t count) {
  Reply reply = Head(command, tag, 8, Remote::kStatusOk, 32);
  WriteAt(reply.bytes, 28, count);
  return reply.Bytes();
}

QByteArray TextReply(uint32_t command, int32_t tag, const QString& text) {
  Reply reply = Head(command, tag, 1028, Remote::kStatusOk, Remote::kReplyHeader + Remote::kTextField);
  const QByteArray bytes = Fitted(text, Remote::kTextField);
  std::memcpy(reply.bytes + Remote::kReplyHeader, bytes.constData(), size_t(bytes.size()));
  return reply.Bytes();
}

QByteArray HeaderReply(uint32_t command, int32_t tag, const RemoteResultHeader& header, bool withKind) {
  const int at = withKind ? 32 : 28;
  Reply reply = Head(command, tag, withKind ? 216 : 212, Remote::kStatusOk, at + Remote::kResultHeader);
  if (withKind)
    WriteAt(reply.bytes, 28, uint32_t(1));
  EncodeResultHeader(header, reply.bytes + at);
  return reply.Bytes();
}

int EncodeDataHead(uint32_t command, int32_t tag, bool withKind, int32_t first, int32_t total, bool last,
                   int32_t samples, char* out) {
  const int length = withKind ? 44 : 40;
  std::memset(out, 0, size_t(length));
  WriteAt(out, 0, command);
  WriteAt(out, 8, int64_t(tag));
  WriteAt(out, 16, uint64_t(samples));
  WriteAt(out, 24, int32_t(Remote::kStatusOk));
  int at = 28;
  if (withKind) {
    WriteAt(out, at, uint32_t(2));
    at += 4;
  }
  WriteAt(out, at, first);
  WriteAt(out, at + 4, total);
  WriteAt(out, at + 8, uint32_t(last ? 1 : 0));
  return length;
}
