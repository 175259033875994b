// libFuzzer target: one message as the remote server's client thread
// receives it, through the request decoder and the reply writers. A
// libFuzzer program under -DZYN_FUZZ=ON (clang); the test suite runs its
// seeds.
#include <data/RemoteProtocol.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {
void Violated(bool broken) {
  if (broken)
    __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The receive buffer bounds what one message can be.
  if (size > size_t(Remote::kReceiveBuffer))
    return 0;
  const char* message = reinterpret_cast<const char*>(data);
  const int length = int(size);
  RemoteRequest request;
  const Decoded decoded = DecodeRequest(message, length, request);
  uint32_t command = 0;
  int32_t tag = 0;
  if (length >= 12) {
    std::memcpy(&command, message, 4);
    std::memcpy(&tag, message + 8, 4);
  }
  const bool header = length >= Remote::kRequestHeader && command <= Remote::kMaxCommand;
  Violated((decoded == Decoded::Ignored) == header);
  if (decoded == Decoded::Ignored)
    return 0;
  Violated(request.command != command || request.tag != tag);
  Violated((decoded == Decoded::Short) != (length < Remote::LayoutOf(command).length));
  if (decoded == Decoded::Short) {
    // Nothing of a short message's body is taken.
    Violated(!request.path.isEmpty() || !request.value.isEmpty() || request.index != 0);
    return 0;
  }
  // A field's text never runs past its field.
  Violated(request.path.size() > Remote::kPathField || request.value.size() > Remote::kValueField);
  Violated(request.path.contains(QChar(0)) || request.value.contains(QChar(0)));

  // The replies to it keep their lengths and the request's tag.
  const QByteArray text = TextReply(command, tag, request.path + request.value);
  Violated(text.size() != Remote::kReplyHeader + Remote::kTextField || text.back() != '\0');
  int64_t echoed = 0;
  std::memcpy(&echoed, text.constData() + 8, 8);
  Violated(echoed != int64_t(tag));
  RemoteResultHeader h;
  h.horizontalUnit = request.path.toLocal8Bit();
  h.verticalUnit = request.value.toLocal8Bit();
  const QByteArray withKind = HeaderReply(command, tag, h, true);
  Violated(withKind.size() != 240 || withKind.at(32 + 80 + 63) != '\0' || withKind.at(32 + 144 + 63) != '\0');
  Violated(StatusReply(command, tag, 2).size() != 28 || CountReply(command, tag, 1).size() != 32);
  return 0;
}
