#include "hwif/ZYN5_Ethernet.h"

#include "ZYNClock.h"
#include "hwif/EthernetLog.h"
#include "hwif/EthernetReplies.h"
#include "hwif/EthernetSystem.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>

using zyn::eth::BigEndian32;
using zyn::eth::PutBigEndian16;
using zyn::eth::PutBigEndian32;

namespace {

constexpr char kExitNames[6][32] = {"Success",        "Not enough buffers",       "Socket failure",
                                    "Thread aborted", "Failed to start transfer", "Internal error"};
constexpr unsigned int kKiB = 1024;
constexpr uint64_t kMs = 1000000ull;
// Requests of more words would not fit the unit's reply datagram.
constexpr unsigned int kFifoWordsPerRequest = 128;

uint64_t Deadline(unsigned int ms) { return zyn::clock().NowNs() + ms * kMs; }

} // namespace

ZYN5_Ethernet::ZYN5_Ethernet() = default;

ZYN5_Ethernet::~ZYN5_Ethernet() {
  StopThread();
  CloseSocket(&m_discovery_socket);
  CloseSocket(&m_command_socket);
  CloseSocket(&m_fifo_socket);
  CloseSocket(&m_data_socket);
  m_data_ready.close();
  m_flush_done.close();
}

// --- opening ------------------------------------------------------------------

int ZYN5_Ethernet::Open() {
  SocketOptions discovery;
  discovery.timeout_ms = 200;
  if (!CreateUDPSocket(&m_discovery_socket, m_host_address, discovery)) {
    ZYN_ETH_ERROR("'Discovery socket' creation failed.\n");
    return 0;
  }
  if (!SetupPorts()) {
    ZYN_ETH_ERROR("Failed to get ports from device.\n");
    return 0;
  }
  SocketOptions command;
  command.timeout_ms = 1000;
  if (!CreateUDPSocket(&m_command_socket, m_host_address, command)) {
    ZYN_ETH_ERROR("'Communication socket' creation failed.\n");
    return 0;
  }
  SocketOptions fifo;
  fifo.timeout_ms = 100;
  if (!CreateUDPSocket(&m_fifo_socket, m_host_address, fifo)) {
    ZYN_ETH_ERROR("'MBComFIFO Socket' creation failed.\n");
    return 0;
  }
  SocketOptions data;
  data.receive_buffer = 0x40000000;
  if (!CreateUDPSocket(&m_data_socket, m_host_address, data)) {
    ZYN_ETH_ERROR("'m_DataSocket Socket' creation failed.\n");
    return 0;
  }
  ZYN_ETH_INFO("Successfully open ethernet interface.\n");
  ZYN_ETH_INFO("Host interface address: %s.\n", GetHostIPAddr());
  if (GetMTU(m_host_address, &m_host_mtu))
    ZYN_ETH_INFO("Host interface MTU: %u.\n", m_host_mtu);
  else
    ZYN_ETH_INFO("Host interface MTU: UNKOWN.\n");
  ZYN_ETH_INFO("ZYN interface address:  %s.\n", GetZYNIPAddr());
  ZYN_ETH_INFO("Ports:  %u, %u, %u, %u.\n",
               unsigned(m_discovery_port ? m_discovery_port : zyn::eth::kDefaultDiscoveryPort),
               unsigned(m_command_port), unsigned(m_fifo_port), unsigned(m_data_port));
  return 1;
}

int ZYN5_Ethernet::SetupPorts() {
  if (m_unit_address == 0) {
    ZYN_ETH_ERROR("SetupPorts requires a discovered ZYN\n");
    return 0;
  }
  if (m_discovery_socket < 0)
    ZYN_ETH_ERROR("SetupPorts requires a socket\n");
  if (!ClearUDPSocket(m_discovery_socket, false)) {
    ZYN_ETH_ERROR("Unable to clear discovery socket.\n");
    return 0;
  }
  const uint16_t port =
      zyn::ethernet_system().ServicePort(m_discovery_port ? m_discovery_port : zyn::eth::kDefaultDiscoveryPort);
  if (!SendToUnit(m_discovery_socket, port, zyn::eth::kMagic, sizeof zyn::eth::kMagic)) {
    ZYN_ETH_ERROR("sendto() failed: %s (%d)\n", strerror(errno), errno);
    return 0;
  }
  const uint64_t deadline = Deadline(200);
  for (;;) {
    uint8_t reply[16];
    size_t whole = 0;
    if (ReceiveFromUnit(m_discovery_socket, reply, sizeof reply, deadline, &whole) < 0) {
      ZYN_ETH_ERROR("recvfrom() failed: %s (%d)\n", strerror(errno), errno);
      return 0;
    }
    zyn::eth::UnitPorts ports;
    // A port of 0 names no socket of the unit: such a reply is damaged.
    if (!zyn::eth::ParsePortReply(reply, whole, &ports) || ports.command == 0 || ports.fifo == 0 || ports.data == 0)
      continue;
    m_command_port = ports.command;
    m_fifo_port = ports.fifo;
    m_data_port = ports.data;
    ZYN_ETH_TRACE("SetupPorts(): %u, %u, %u\n", unsigned(m_command_port), unsigned(m_fifo_port), unsigned(m_data_port));
    return 1;
  }
}

int ZYN5_Ethernet::GetMTU(uint32_t address, unsigned int* mtu) {
  std::string name;
  if (!GetInterfaceName(address, name)) {
    ZYN_ETH_ERROR("Failed to get MTU. %s (%u) \n", strerror(errno), unsigned(errno));
    return 0;
  }
  unsigned int value = 0;
  if (zyn::ethernet_system().Mtu(name.c_str(), &value) != 0) {
    ZYN_ETH_ERROR("%s: ioctl failed\n", "GetMTU");
    return 0;
  }
  *mtu = value;
  return 1;
}

int ZYN5_Ethernet::DiscoverZYN(unsigned int* units, unsigned int* hosts, unsigned int limit) {
  if (units == nullptr || hosts == nullptr)
    return 0;
  if (!GetInterfacesIPAddrs(m_interfaces, false)) {
    ZYN_ETH_ERROR("Failed to get local interface list.\n");
    return 0;
  }
  Discovery how{zyn::ethernet_system().ServicePort(m_discovery_port ? m_discovery_port
                                                                    : zyn::eth::kDefaultDiscoveryPort),
                false,
                100,
                zyn::eth::kMagic,
                sizeof zyn::eth::kMagic,
                zyn::eth::IsDiscoveryReply};
  return Discover(how, m_interfaces, units, hosts, limit);
}

// --- commands and FIFO ------------------------------------------------------------

int ZYN5_Ethernet::SendCommandInternal(unsigned int w0, unsigned int w1, unsigned int w2, unsigned int w3,
                                       uint32_t* data) {
  std::lock_guard<mutex> lock(m_exchange_lock);
  if (m_command_socket < 0) {
    ZYN_ETH_ERROR("SendCommand error. No command socket open\n");
    return 0;
  }
  if (m_unit_address == 0) {
    ZYN_ETH_ERROR("SendCommand requires a discovered ZYN\n");
    return 0;
  }
  ClearUDPSocket(m_command_socket, true);
  uint8_t packet[16];
  PutBigEndian32(packet, w0);
  PutBigEndian32(packet + 4, w1);
  PutBigEndian32(packet + 8, w2);
  PutBigEndian32(packet + 12, w3);
  if (!SendToUnit(m_command_socket, m_command_port, packet, sizeof packet)) {
    ZYN_ETH_ERROR("sendto() failed. Error code: %d\n", errno);
    return 0;
  }
  uint8_t reply[1024];
  ssize_t n = ReceiveFromUnit(m_command_socket, reply, sizeof reply, Deadline(1000));
  if (n < 0) {
    int e = errno;
    ZYN_ETH_ERROR("recvfrom() failed: %s (%d) for %u:0x%X:0x%X:0x%X\n", strerror(e), e, w0, w1, w2, w3);
    return 0;
  }
  const zyn::eth::CommandReply r = zyn::eth::ParseCommandReply(reply, size_t(n));
  const unsigned int sent_word = htonl(w0);
  if (r.ack == zyn::eth::Ack::kAck) {
    if (data)
      *data = r.data;
    return 1;
  }
  if (r.ack == zyn::eth::Ack::kNack) {
    ZYN_ETH_INFO("SendCommand code: 0x%x NACK: 0x%08x\n", sent_word, r.data);
    if (data)
      *data = r.data;
    return 0;
  }
  if (r.words >= 2) {
    ZYN_ETH_WARN("SendCommand code: %u Unknown ack: 0x%08x\n", sent_word, r.data);
  } else {
    char hex[9] = {};
    for (ssize_t i = 0; i < n && i < 4; ++i)
      snprintf(hex + 2 * i, 3, "%02x", reply[i]);
    ZYN_ETH_WARN("SendCommand code: %u Unknown ack: 0x%s (%zd bytes)\n", sent_word, hex, n);
  }
  return 0;
}

int ZYN5_Ethernet::SendCommand(unsigned int w0, unsigned int w1, unsigned int w2, unsigned int w3) {
  return SendCommandInternal(w0, w1, w2, w3, nullptr);
}

int ZYN5_Ethernet::SendCommand(unsigned int w0, unsigned int w1, unsigned int w2, unsigned int* word) {
  if (word == nullptr)
    return 0;
  uint32_t data = 0;
  int ok = SendCommandInternal(w0, w1, w2, *word, &data);
  *word = data;
  return ok;
}

// One request and its reply on the FIFO socket, under the exchange lock.
int ZYN5_Ethernet::FifoExchange(const uint8_t* request, size_t length, uint8_t* reply, size_t room,
                                uint64_t timeout_ms) {
  if (m_fifo_socket < 0) {
    ZYN_ETH_ERROR("No FIFO socket open\n");
    return -1;
  }
  if (m_unit_address == 0) {
    ZYN_ETH_ERROR("SendCommand requires a discovered ZYN\n");
    return -1;
  }
  if (!ClearUDPSocket(m_fifo_socket, false)) {
    ZYN_ETH_ERROR("Unable to clear FIFO socket.\n");
    return -1;
  }
  if (!SendToUnit(m_fifo_socket, m_fifo_port, request, length)) {
    ZYN_ETH_ERROR("sendto() failed: %s (%d)\n", strerror(errno), errno);
    return -1;
  }
  ssize_t n = ReceiveFromUnit(m_fifo_socket, reply, room, zyn::clock().NowNs() + timeout_ms * kMs);
  if (n < 0) {
    ZYN_ETH_ERROR("recvfrom() failed: %s (%d)\n", strerror(errno), errno);
    return -1;
  }
  return int(n);
}

int ZYN5_Ethernet::GetFifoOutAvailWords(unsigned int* count) {
  if (count == nullptr)
    return 0;
  std::lock_guard<mutex> lock(m_exchange_lock);
  uint8_t request[2];
  PutBigEndian16(request, 2);
  uint8_t reply[1024];
  int n = FifoExchange(request, sizeof request, reply, sizeof reply, 100);
  if (n < 0)
    return 0;
  uint32_t words = 0;
  if (!zyn::eth::ParseFifoCountReply(reply, size_t(n), &words)) {
    ZYN_ETH_ERROR("GetFifoOutAvailWords expected 8 bytes, recived %ld\n", long(n));
    return 0;
  }
  if (n > 8)
    ZYN_ETH_WARN("GetFifoOutAvailWords expected 8 bytes, recived %ld\n", long(n));
  *count = words;
  return 1;
}

int ZYN5_Ethernet::ReadFifoChunk(unsigned int* words, unsigned int n) {
  std::lock_guard<mutex> lock(m_exchange_lock);
  uint8_t request[8];
  PutBigEndian16(request, 4);
  PutBigEndian16(request + 2, 0);
  PutBigEndian32(request + 4, n);
  uint8_t reply[8 * kFifoWordsPerRequest];
  int got = FifoExchange(request, sizeof request, reply, sizeof reply, 100);
  if (got < 0)
    return 0;
  uint32_t statuses[kFifoWordsPerRequest];
  if (!zyn::eth::ParseFifoReadReply(reply, size_t(got), n, words, statuses)) {
    ZYN_ETH_WARN("GetFifoOutAvailWords expected  %d bytes, recived %ld\n", int(8 * n), long(got));
    return 0;
  }
  for (unsigned int i = 0; i < n; ++i)
    if (statuses[i] != 1)
      ZYN_ETH_WARN("Unrecognized status (%u) for FIFO word %u\n", statuses[i], i);
  return 1;
}

int ZYN5_Ethernet::ReadFifoOut(unsigned int* words, unsigned int n) {
  if (n == 0)
    return 1;
  if (words == nullptr)
    return 0;
  for (unsigned int done = 0; done < n;) {
    unsigned int chunk = std::min(kFifoWordsPerRequest, n - done);
    if (!ReadFifoChunk(words + done, chunk))
      return 0;
    done += chunk;
  }
  return 1;
}

int ZYN5_Ethernet::ReadRegister(unsigned int, unsigned int*) {
  ZYN_ETH_ERROR("ZYN5_Ethernet::ReadRegister not yet implemented\n");
  return 0;
}

int ZYN5_Ethernet::SetTransferTimeout(unsigned int) {
  ZYN_ETH_WARN("%s not yet implemented\n", "SetTransferTimeout");
  return 1;
}

// --- buffers ------------------------------------------------------------------------

int ZYN5_Ethernet::SetupDMA() {
  // A repeated setup keeps the events a waiter may hold.
  if (m_events)
    return 1;
  if (!m_data_ready.create()) {
    ZYN_ETH_ERROR("Failed to create event no. 0.\n");
    return 0;
  }
  if (!m_flush_done.createAutoReset()) {
    ZYN_ETH_ERROR("Failed to create event no. 1.\n");
    return 0;
  }
  m_events = true;
  return 1;
}

void ZYN5_Ethernet::DeallocateBuffers() {
  m_queue.Reset();
  m_lent = nullptr;
  m_buffers.clear();
}

int ZYN5_Ethernet::SetTransferBuffers(unsigned int count, unsigned int size) {
  // The thread writes into the blocks: it stops before they go.
  StopThread();
  if (m_host_mtu < 9000)
    ZYN_ETH_WARN("MTU size should be >=9000 bytes. Is %u\n", m_host_mtu);
  if (size < kSpare)
    ZYN_ETH_WARN("Setting transfer buffer size smaller (%u) than the MTU (%u) is not permitted\n", size, kSpare);
  if (size > kMaxBufferSize) {
    ZYN_ETH_WARN("Specified transfer buffer size (%u) is larger than the maxium supported (%u) size. %u will be used\n",
                 size, kMaxBufferSize, kMaxBufferSize);
    size = kMaxBufferSize;
  }
  DeallocateBuffers();
  const uint64_t blocks = uint64_t(count) + 1;
  m_buffer_size = size;
  m_buffer_count = unsigned(std::min<uint64_t>(blocks, 0xFFFFFFFFu));
  if (!AllocateBlocks(m_buffers, blocks, size_t(size) + kSpare)) {
    ZYN_ETH_ERROR("Failed to allocate transfer buffers\n");
    return 0;
  }
  return 1;
}

int ZYN5_Ethernet::GetTransferBufferStatus(unsigned int* count) {
  if (count)
    *count = unsigned(m_queue.SizeFilledTargetBuffers());
  return 1;
}

int ZYN5_Ethernet::WaitForTransferBuffer(unsigned int* count, unsigned int timeout_ms) {
  // The thread signals after it files a buffer, so its signal can land after
  // the reader took that buffer and reset the event: a signal with nothing
  // filled is stale and must not end the wait before its time-out.
  // A cancel sets the event, which stays set for every waiter.
  const uint64_t deadline = Deadline(timeout_ms);
  unsigned int wait_ms = timeout_ms;
  while (!TransfersCancelled() && m_data_ready.wait(wait_ms) && m_queue.SizeFilledTargetBuffers() == 0) {
    ResetKeepingCancel(m_data_ready);
    // A buffer filed before the reset lost its signal to it.
    if (m_queue.SizeFilledTargetBuffers() > 0)
      break;
    if (timeout_ms != 0) {
      const uint64_t now = zyn::clock().NowNs();
      if (now >= deadline)
        break;
      wait_ms = unsigned((deadline - now + kMs - 1) / kMs);
    }
  }
  return AnswerTransferBufferWait(m_data_ready, count);
}

// --- streaming ---------------------------------------------------------------------

int ZYN5_Ethernet::VerifyTransferParameters(unsigned int length, unsigned int sleep_length, unsigned int repeats) {
  const char* f = "VerifyTransferParameters";
  if (m_data_socket < 0) {
    ZYN_ETH_ERROR("No data socket created\n");
    return 0;
  }
  if (m_unit_address == 0) {
    ZYN_ETH_ERROR("%s requires a discovered ZYN\n", f);
    return 0;
  }
  if (length < 8) {
    ZYN_ETH_ERROR("%s: data length has to be > %u\n", f, 8u);
    return 0;
  }
  if (length % 8 != 0) {
    ZYN_ETH_ERROR("%s: data length has to be a multiple of %u\n", f, 8u);
    return 0;
  }
  if (length > 516103) {
    ZYN_ETH_ERROR("%s: Specified data length is too large\n", f);
    return 0;
  }
  if (sleep_length % 8 != 0) {
    ZYN_ETH_ERROR("%s: Data sleep length has to be a multiple of %u\n", f, 8u);
    return 0;
  }
  if (sleep_length > 0x7FFFF) {
    ZYN_ETH_ERROR("%s: Specified data sleep length is too large\n", f);
    return 0;
  }
  if (sleep_length < 8) {
    ZYN_ETH_ERROR("%s: Specified data sleep length is not supported\n", f);
    return 0;
  }
  if (repeats > 0xFC00) {
    ZYN_ETH_ERROR("%s: Specified number of repeats is too large\n", f);
    return 0;
  }
  return 1;
}

int ZYN5_Ethernet::StartTransfer(unsigned int length, unsigned int sleep_length, unsigned int repeats) {
  uint8_t request[8];
  PutBigEndian16(request, 2);
  PutBigEndian16(request + 2, uint16_t(length / 8));
  PutBigEndian16(request + 4, uint16_t(repeats));
  PutBigEndian16(request + 6, uint16_t(sleep_length / 8));
  if (!SendToUnit(m_data_socket, m_data_port, request, sizeof request)) {
    ZYN_ETH_ERROR("sendto() failed: %s (%d)\n", strerror(errno), errno);
    return 0;
  }
  return 1;
}

int ZYN5_Ethernet::ReceiveDataInit(int length, unsigned int repeats) {
  m_state_lock.lock();
  const bool running = m_running != 0;
  const int code = m_exit_code;
  m_state_lock.unlock();
  if (running)
    return 1;
  if (code != kSuccess && code != kAborted) {
    LogExitError("Collection thread exit error", kExitNames, true);
    m_state_lock.lock();
    m_exit_code = kSuccess;
    m_state_lock.unlock();
    return 0;
  }
  const size_t count = m_buffers.size();
  if (count < 2) {
    ZYN_ETH_ERROR("Not enough buffers (%zu), minimum required(%u) for ethernet\n", count, 2u);
    return 0;
  }
  if (uint64_t(count) < uint64_t(repeats) + 1) {
    ZYN_ETH_ERROR("Not enough buffers (%zu) for specified prefetch (%u)", count, repeats);
    return 0;
  }
  if (length > int(m_buffer_size)) {
    ZYN_ETH_ERROR("Requested transfer size (%d) is larger than the receive buffer size (%u)\n", length, m_buffer_size);
    return 0;
  }
  m_thread.close();
  // The tail of an aborted batch must not open the next one.
  ClearUDPSocket(m_data_socket, true);
  m_queue.Reset();
  ResetKeepingCancel(m_data_ready);
  m_repeats = repeats;
  m_transfer_length = unsigned(length);
  m_lent = nullptr;
  for (auto& b : m_buffers) {
    b->bytes = 0;
    m_queue.RegisterTargetWriteBuffer(b.get());
  }
  return StartCollection() ? 1 : 0;
}

bool ZYN5_Ethernet::Deliver(Buffer*& current, unsigned int& fill, unsigned int& room) {
  const int handed = HandOver(m_queue, current, fill, room, m_buffer_size);
  if (handed == 1)
    m_data_ready.setEvent();
  return handed >= 0;
}

int ZYN5_Ethernet::Collect() {
  m_state_lock.lock();
  m_thread_error = 0;
  m_exit_code = kSuccess;
  const unsigned int L = m_transfer_length, R = m_repeats, B = m_buffer_size;
  m_state_lock.unlock();
  m_queue.SetStarted();
  if (!VerifyTransferParameters(L, kSleepLength, R)) {
    ZYN_ETH_ERROR("Failed to start Ethernet transfer\n");
    return kStartFailed;
  }
  const uint64_t batch = uint64_t(L) * (uint64_t(R) + 1);
  Buffer* current = nullptr;
  unsigned int fill = 0, room = 0;
  for (;;) {
    while (m_queue.SizeEmptyTargetBuffers() < size_t(R) + 1) {
      if (StopRequested(nullptr))
        return kAborted;
      AwaitCollection(-1);
    }
    if (!StartTransfer(L, kSleepLength, R)) {
      ZYN_ETH_ERROR("Failed to start Ethernet transfer\n");
      return kSocketFailure;
    }
    uint64_t total = 0;
    while (total < batch) {
      bool flush = false;
      if (StopRequested(&flush))
        return kAborted;
      ssize_t n = 0;
      if (const int code = ReceiveTurn(m_queue, m_data_socket, current, fill, room, B, kSpare, &n))
        return code;
      if (n > 0) {
        total += uint64_t(n);
        if (fill >= L && !Deliver(current, fill, room))
          return kNoBuffers;
      }
      if (flush) {
        if (!Deliver(current, fill, room))
          return kNoBuffers;
        m_flush_done.setEvent();
      }
      if (n == 0)
        AwaitCollection(m_data_socket);
    }
    if (current != nullptr) {
      if (fill % kKiB != 0) {
        ZYN_ETH_ERROR("Data length error. Aborting collection thread...\n");
        return kInternal;
      }
      if (fill == 0) {
        m_queue.RegisterTargetWriteBuffer(current);
      } else {
        current->bytes = fill;
        m_queue.RegisterTargetReadBuffer(current);
        m_data_ready.setEvent();
      }
      current = nullptr;
      fill = 0;
    }
  }
}

int ZYN5_Ethernet::ReceiveDataFinish(int, unsigned char** data, unsigned int* bytes) {
  if (ReportFailedThread("Collection thread error", kExitNames))
    return 0;
  if (RefusedByCancel())
    return 0;
  void* taken = m_queue.GetTargetReadBuffer(-1);
  if (taken == buffer_queue::Overflowed()) {
    ZYN_ETH_ERROR("%s failed: Data buffer overflow (internal error)\n", "ReceiveDataFinish");
    return 0;
  }
  if (taken == buffer_queue::NotStarted()) {
    ZYN_ETH_ERROR("%s failed: Data buffer not started (internal error)\n", "ReceiveDataFinish");
    return 0;
  }
  if (taken == nullptr) {
    ZYN_ETH_ERROR("%s failed: No data available\n", "ReceiveDataFinish");
    return 0;
  }
  if (m_queue.IsTargetReadBufferEmpty())
    ResetKeepingCancel(m_data_ready);
  auto* b = static_cast<Buffer*>(taken);
  m_lent = b;
  if (!m_byte_order)
    zyn::eth::SwapBytePairs(b->data.get(), b->bytes);
  if (data)
    *data = b->data.get();
  if (bytes)
    *bytes = b->bytes;
  return 1;
}

int ZYN5_Ethernet::TransferBufferParsingComplete() {
  if (m_lent != nullptr) {
    m_queue.RegisterTargetWriteBuffer(m_lent);
    m_lent = nullptr;
    WakeCollection();
  }
  return 1;
}

int ZYN5_Ethernet::ReceiveDataAbort(const zyn::Deadline& by) {
  if (!StopThread(by)) {
    ZYN_ETH_ERROR("ReceiveDataAbort: the collection thread did not end by the deadline.\n");
    return 0;
  }
  TransferBufferParsingComplete();
  m_state_lock.lock();
  const int code = m_exit_code;
  m_state_lock.unlock();
  if (code != kSuccess && code != kAborted)
    LogExitError("Collection thread exit error", kExitNames, false);
  return 1;
}

int ZYN5_Ethernet::FlushETHBuffers() {
  m_state_lock.lock();
  const bool running = m_running != 0;
  const int code = m_exit_code;
  if (running)
    m_flush = 1;
  m_state_lock.unlock();
  if (running)
    WakeCollection();
  if (!running) {
    if (code != kSuccess && code != kAborted) {
      ZYN_ETH_ERROR("Unable to flush ethernet buffer. No thread runnig\n");
      return 0;
    }
    return 1;
  }
  m_flush_done.wait(500);
  return 1;
}

char const* ZYN5_Ethernet::GetInterfaceErrorCodeString(int code) {
  return code > 0 || code < -5 ? nullptr : ExitName(-code, kExitNames);
}

// --- listing row ----------------------------------------------------------------------

#include "hwif/TransportRow.h"
#include "hwif/ZYN21_Ethernet.h"

namespace {

constexpr unsigned int kEthernetLimit = 100;

// One scan of one unit generation: a transport made for the discovery only.
template <class Transport>
void ScanUnits(zyn::TransportHost& host, unsigned short port, unsigned int type, unsigned int product_id) {
  Transport t;
  t.SetTraceLogger(host.Logger());
  if (port)
    t.SetDiscoveryPort(port);
  unsigned int units[kEthernetLimit] = {}, hosts[kEthernetLimit] = {};
  int found = t.DiscoverZYN(units, hosts, kEthernetLimit);
  if (found < 0)
    found = 0;
  for (int i = 0; i < found && i < int(kEthernetLimit); ++i)
    host.AddRecord(zyn::MakeRecord(type, product_id, 0, units[i], hosts[i]));
  host.Logger()->LogMessage(ZYN_TRACE_LEVEL_INFO, "ListDevices found %d Ethernet devices.\n", found);
}

int ScanEthernet(zyn::TransportHost& host) {
  const unsigned int flags = host.EthernetScanFlags();
  if (flags & 2)
    ScanUnits<ZYN5_Ethernet>(host, 0, zyn::kInterfaceEthernet, 35);
  if (flags & 1)
    ScanUnits<ZYN5_Ethernet>(host, zyn::eth::kZyn21DiscoveryPort, zyn::kInterfaceEthernet, 32);
  if (flags & 4)
    ScanUnits<ZYN21_Ethernet>(host, 0, zyn::kInterfaceOlderEthernet, 32);
  return 1;
}

int OpenEthernet(zyn::TransportHost& host, const ZYNInfoListEntry& record, HWIF** transport) {
  Ethernet* t = nullptr;
  if (record.interface_type == zyn::kInterfaceEthernet) {
    auto* current = new ZYN5_Ethernet;
    if (record.product_id == 32)
      current->SetDiscoveryPort(zyn::eth::kZyn21DiscoveryPort);
    t = current;
  } else {
    t = new ZYN21_Ethernet;
  }
  t->ShareTraceLogger(host.LoggerShare());
  t->SetZYNIPAddr(record.address_word1);
  t->SetHostIPAddr(record.address_word2);
  t->SetPID(record.product_id);
  if (t->Open() != 1) {
    ZYN_ROW_OPEN_ERROR(host, "Failed to initialize Ethernet object for ZYN with IP Addr: %s on local interface %s\n",
                       t->GetZYNIPAddr(), t->GetHostIPAddr());
    host.CopyLastError();
    delete t;
    return 0;
  }
  *transport = t;
  return 1;
}

} // namespace

zyn::TransportRow zyn::EthernetTransportRow() {
  return {"ethernet", InterfaceBit(kInterfaceEthernet) | InterfaceBit(kInterfaceOlderEthernet), kBothAddressWords,
          ScanEthernet, OpenEthernet};
}
