// A remote-control client for tests, over UDT in message mode. It writes
// requests and reads replies by the protocol's own byte tables, apart from
// the server's encoder, so that a fault in one is not hidden by the other.
#pragma once

#include <udt/udt.h>

#include <QByteArray>
#include <QString>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

namespace RemoteTest {

template <class T>
T At(const QByteArray& m, int offset) {
  T v{};
  if (offset >= 0 && offset + int(sizeof v) <= m.size())
    std::memcpy(&v, m.constData() + offset, sizeof v);
  return v;
}

template <class T>
void Put(QByteArray& m, int offset, T v) {
  std::memcpy(m.data() + offset, &v, sizeof v);
}

inline void PutText(QByteArray& m, int offset, const QByteArray& text, int field) {
  std::memcpy(m.data() + offset, text.constData(), size_t(std::min<int>(text.size(), field)));
}

// The request of one command, laid out as the request table gives it.
struct Request {
  uint32_t command = 0;
  int32_t tag = 0;
  QByteArray path, value;
  int32_t digitizer = 0, channel = 0, index = 0;

  QByteArray Bytes() const {
    int length = 4120;
    switch (command) {
    case 1:
      length = 5144;
      break;
    case 4:
    case 5:
    case 9:
      length = 4124;
      break;
    case 6:
      length = 24;
      break;
    case 7:
      length = 28;
      break;
    case 8:
      length = 5148;
      break;
    case 10:
      length = 5152;
      break;
    case 11:
      length = 4128;
      break;
    default:
      break;
    }
    QByteArray m(length, '\0');
    Put(m, 0, command);
    Put(m, 8, tag);
    switch (command) {
    case 1:
      PutText(m, 24, path, 4096);
      PutText(m, 4120, value, 1024);
      break;
    case 4:
    case 5:
      PutText(m, 24, path, 4096);
      Put(m, 4120, index);
      break;
    case 6:
      break;
    case 7:
      Put(m, 24, digitizer);
      break;
    case 8:
      Put(m, 24, digitizer);
      PutText(m, 28, path, 4096);
      PutText(m, 4124, value, 1024);
      break;
    case 9:
      PutText(m, 24, path, 4096);
      Put(m, 4120, digitizer);
      break;
    case 10:
      PutText(m, 24, path, 4096);
      Put(m, 4120, digitizer);
      Put(m, 4124, channel);
      PutText(m, 4128, value, 1024);
      break;
    case 11:
      PutText(m, 24, path, 4096);
      Put(m, 4120, digitizer);
      Put(m, 4124, channel);
      break;
    default:
      PutText(m, 24, path, 4096);
      break;
    }
    return m;
  }
};

// The common 28 bytes of a reply and what follows them.
struct Reply {
  QByteArray bytes;
  uint32_t Command() const { return At<uint32_t>(bytes, 0); }
  int64_t Tag() const { return At<int64_t>(bytes, 8); }
  uint64_t Size() const { return At<uint64_t>(bytes, 16); }
  int32_t Status() const { return At<int32_t>(bytes, 24); }
  uint32_t Count() const { return At<uint32_t>(bytes, 28); }
  QByteArray Text() const {
    const QByteArray field = bytes.mid(28, 1024);
    const int zero = field.indexOf('\0');
    return zero < 0 ? field : field.left(zero);
  }
  // Data messages: with kind every field sits 4 bytes later.
  int Shift() const { return bytes.size() >= 44 && At<uint32_t>(bytes, 28) == 2 && Command() == 14 ? 4 : 0; }
  int32_t First() const { return At<int32_t>(bytes, 28 + Shift()); }
  int32_t Total() const { return At<int32_t>(bytes, 32 + Shift()); }
  uint32_t Last() const { return At<uint32_t>(bytes, 36 + Shift()); }
  std::vector<int16_t> Samples() const {
    const int from = 40 + Shift();
    std::vector<int16_t> s(size_t(std::max(0, (bytes.size() - from) / 2)));
    if (!s.empty())
      std::memcpy(s.data(), bytes.constData() + from, s.size() * 2);
    return s;
  }
};

// The 208-byte result header at an offset of a reply.
struct Header {
  int64_t numSamples;
  int32_t numAverage;
  double values[8]; // ver at zero, ver per code, hor first, hor per sample, frame hor/ver start/stop
  QByteArray horizontalUnit, verticalUnit;
  static Header From(const QByteArray& m, int at) {
    Header h{};
    h.numSamples = At<int64_t>(m, at);
    h.numAverage = At<int32_t>(m, at + 8);
    for (int i = 0; i < 8; ++i)
      h.values[i] = At<double>(m, at + 16 + 8 * i);
    h.horizontalUnit = QByteArray(m.constData() + at + 80, 64);
    h.horizontalUnit.truncate(h.horizontalUnit.indexOf('\0'));
    h.verticalUnit = QByteArray(m.constData() + at + 144, 64);
    h.verticalUnit.truncate(h.verticalUnit.indexOf('\0'));
    return h;
  }
};

class Client {
public:
  Client() { UDT::startup(); }
  ~Client() {
    Close();
    UDT::cleanup();
  }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Connects from the local address (any when empty); a receive waits at
  // most receiveMs. A small receive buffer makes a slow reader.
  bool Connect(const char* host, int port, const char* from = nullptr, int receiveMs = 10000, int receiveBuffer = 0) {
    Close();
    m_Socket = UDT::socket(AF_INET, SOCK_DGRAM, 0);
    const int mss = 32000;
    UDT::setsockopt(m_Socket, 0, UDT_MSS, &mss, sizeof mss);
    const linger noLinger{0, 0};
    UDT::setsockopt(m_Socket, 0, UDT_LINGER, &noLinger, sizeof noLinger);
    // The library's timed receive waits before it looks for a message: one
    // complete before the call would come only when the whole time ran out.
    // Receives wait in short slices up to the caller's time instead.
    m_ReceiveMs = receiveMs;
    const int slice = std::min(receiveMs, kReceiveSliceMs);
    UDT::setsockopt(m_Socket, 0, UDT_RCVTIMEO, &slice, sizeof slice);
    if (receiveBuffer > 0) {
      UDT::setsockopt(m_Socket, 0, UDT_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
      UDT::setsockopt(m_Socket, 0, UDP_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    }
    if (from) {
      sockaddr_in local{};
      local.sin_family = AF_INET;
      inet_pton(AF_INET, from, &local.sin_addr);
      if (UDT::bind(m_Socket, reinterpret_cast<sockaddr*>(&local), sizeof local) == UDT::ERROR)
        return false;
    }
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(uint16_t(port));
    inet_pton(AF_INET, host, &peer.sin_addr);
    return UDT::connect(m_Socket, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != UDT::ERROR;
  }
  void Close() {
    if (m_Socket != UDT::INVALID_SOCK)
      UDT::close(m_Socket);
    m_Socket = UDT::INVALID_SOCK;
  }
  bool Send(const QByteArray& message) {
    return UDT::sendmsg(m_Socket, message.constData(), message.size(), -1, true) == message.size();
  }
  bool Send(const Request& r) { return Send(r.Bytes()); }
  // An empty reply when none came within the receive time.
  Reply Receive() {
    QByteArray buffer(1048576 + 64, '\0');
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_ReceiveMs);
    int n = UDT::ERROR;
    for (;;) {
      n = UDT::recvmsg(m_Socket, buffer.data(), buffer.size());
      if (n != UDT::ERROR || UDT::getlasterror().getErrorCode() != CUDTException::ETIMEOUT ||
          std::chrono::steady_clock::now() >= end)
        break;
    }
    if (n <= 0)
      return Reply();
    buffer.truncate(n);
    return Reply{buffer};
  }
  Reply Ask(const Request& r) {
    if (!Send(r))
      return Reply();
    return Receive();
  }
  int Socket() const { return m_Socket; }

private:
  static constexpr int kReceiveSliceMs = 20;
  int m_Socket = UDT::INVALID_SOCK;
  int m_ReceiveMs = 10000;
};

inline Request Make(uint32_t command, const QByteArray& path = QByteArray(), int32_t tag = 7) {
  Request r;
  r.command = command;
  r.path = path;
  r.tag = tag;
  return r;
}

inline int PortOf(int socket) {
  sockaddr_in address{};
  int length = sizeof address;
  if (UDT::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) == UDT::ERROR)
    return -1;
  return ntohs(address.sin_port);
}

} // namespace RemoteTest
