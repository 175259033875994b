/*
 * Drives a board over UDP with separate sockets for discovery, commands, FIFO reads and streamed
 * data. Open learns the ports from the unit, or takes preset ones, and creates the sockets that
 * everything else relies on; register access then runs through SendCommand, one request and reply
 * at a time. For streaming, SetTransferBuffers allocates blocks, ReceiveDataInit queues request
 * sizes and starts the collection thread, and Collect fills blocks from the data socket.
 * ReceiveDataFinish lends a filled block to the caller and TransferBufferParsingComplete returns
 * it, so the blocks circulate through m_data_queue.
 */
#include "hwif/ZYN21_Ethernet.h"

#include "ZYNClock.h"
#include "hwif/EthernetLog.h"
#include "hwif/EthernetReplies.h"
#include "hwif/EthernetSystem.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>

using zyn::eth::PutBigEndian32;

namespace {

// Indexed by the negated exit code, 0 to 5, so the order of the names must follow the codes.
constexpr char kExitNames[6][32] = {"Success",        "Not enough buffers",       "Socket failure",
                                    "Thread aborted", "Failed to start transfer", "Thread failure"};
// Nanoseconds in a millisecond. The 64-bit type also widens the product in Deadline, so no
// unsigned int of milliseconds overflows it.
constexpr uint64_t kMs = 1000000ull;
constexpr unsigned int kCoreVersion = 0x53000004;
constexpr unsigned int kControl = 0x53000010;
// First of four consecutive registers, 0x5300001C to 0x53000028, which SetupEthernet fills in a
// loop.
constexpr unsigned int kUnitAddress = 0x5300001C;
constexpr unsigned int kDmaLength = 0x5300002C;
constexpr unsigned int kDataPort = 0x53000030;
constexpr unsigned int kFifoWords = 0x53000034;
constexpr unsigned int kCommandPorts = 0x5300003C;
constexpr unsigned int kRateLimit = 0x53000040;
constexpr unsigned int kMtuSize = 0x53000048;

// Shared by every transport of this class: the first packet carries 1.
std::atomic<uint32_t> g_sequence{0};

// An absolute time on zyn::clock(), so that several receives in a loop can share one limit.
uint64_t Deadline(unsigned int ms) { return zyn::clock().NowNs() + ms * kMs; }

} // namespace

ZYN21_Ethernet::ZYN21_Ethernet() {}

void ZYN21_Ethernet::WakeTransfers() { m_data_queue.SignalStopped(); }

// The thread uses the data socket, the blocks and the request queue, so it ends before any of them
// is torn down. Requests still queued are heap objects, which ClearRequests deletes.
ZYN21_Ethernet::~ZYN21_Ethernet() {
  StopThread();
  ClearRequests();
  CloseSocket(&m_command_socket);
  CloseSocket(&m_discovery_socket);
  CloseSocket(&m_fifo_socket);
  CloseSocket(&m_data_socket);
}

// The system may grant another receive buffer size than the one asked for. The size obtained is
// kept for the data socket alone, where it bounds how much can wait unread.
int ZYN21_Ethernet::CreateSocket(int* sock, uint16_t port, int receive_buffer, unsigned int timeout_ms) {
  SocketOptions o;
  o.port = port;
  o.receive_buffer = receive_buffer;
  o.timeout_ms = timeout_ms;
  o.nonblocking_without_timeout = false;
  o.older_messages = true;
  int obtained = 0;
  if (!CreateUDPSocket(sock, m_host_address, o, &obtained))
    return 0;
  if (sock == &m_data_socket) {
    m_rcvbuf = obtained;
    ZYN_ETH_INFO("DMA rcvbuf size: %d\n", obtained);
  }
  return 1;
}

// --- discovery and opening ------------------------------------------------------------

int ZYN21_Ethernet::DiscoverZYN(unsigned int* units, unsigned int* hosts, unsigned int limit) {
  // A result of 0 stands for a refused call, for a failed interface listing and for no unit found;
  // the log tells them apart.
  if (units == nullptr || hosts == nullptr)
    return 0;
  if (!GetInterfacesIPAddrs(m_interfaces, true)) {
    ZYN_ETH_ERROR("Failed to get local interface list.\n");
    return 0;
  }
  Discovery how{zyn::ethernet_system().ServicePort(zyn::eth::kOlderDiscoveryPort),
                true,
                1000,
                zyn::eth::kOlderDiscoveryRequest,
                sizeof zyn::eth::kOlderDiscoveryRequest,
                zyn::eth::IsOlderDiscoveryReply};
  const int found = Discover(how, m_interfaces, units, hosts, limit);
  if (unsigned(found) == limit)
    ZYN_ETH_INFO("Maximum number of ethernet devices found. No more devices will be discovered\n");
  return found;
}

// Broadcasts the discovery request and takes the command port from this unit's answer. It needs
// m_discovery_socket open and marked for broadcast, which Open sees to; *port is written only on
// success.
int ZYN21_Ethernet::GetCommandPort(unsigned short* port) {
  if (port == nullptr)
    return 0;
  // Answers left from an earlier request must go first, or one of them could be taken for the
  // answer to this one.
  if (!ClearUDPSocket(m_discovery_socket, false)) {
    ZYN_ETH_ERROR("Unable to clear discovery socket. See previous error.\n");
    return 0;
  }
  // One destination that accepts the whole request is enough; a failure on another network does
  // not end the attempt.
  bool sent = false;
  for (uint32_t destination : zyn::ethernet_system().BroadcastDestinations()) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = destination;
    to.sin_port = htons(zyn::ethernet_system().ServicePort(zyn::eth::kOlderDiscoveryPort));
    if (zyn::ethernet_system().SendTo(m_discovery_socket, zyn::eth::kOlderDiscoveryRequest,
                                      sizeof zyn::eth::kOlderDiscoveryRequest,
                                      to) == ssize_t(sizeof zyn::eth::kOlderDiscoveryRequest))
      sent = true;
  }
  if (!sent) {
    ZYN_ETH_ERROR("GetCommandPort() sendto failed. Error code: %d\n", errno);
    return 0;
  }
  // Only this unit's own reply counts, within one deadline.
  const uint64_t deadline = Deadline(1000);
  // A datagram that does not parse, or that names port 0, is skipped without renewing the
  // deadline, so a stream of such datagrams cannot stretch the wait beyond the 1000 ms.
  for (;;) {
    uint8_t reply[8];
    size_t whole = 0;
    if (ReceiveFromUnit(m_discovery_socket, reply, sizeof reply, deadline, &whole) < 0)
      return 0;
    uint16_t command = 0;
    if (!zyn::eth::ParseOlderPortReply(reply, whole, &command) || command == 0)
      continue;
    *port = command;
    ZYN_ETH_TRACE("DEBUG: Discovery msg Command Port: %u\n", unsigned(command));
    return 1;
  }
}

// Asks the unit for its ports through registers, which already needs a working command socket.
// That is why Open first gets the command port by discovery.
int ZYN21_Ethernet::SetupPorts() {
  if (m_unit_address == 0 || m_host_address == 0)
    return 0;
  if (m_command_socket < 0) {
    ZYN_ETH_ERROR("'Command socket' has to be created before SetupPorts()\n");
    return 0;
  }
  // Both registers are read before any member changes, so a failed read leaves the known ports as
  // they were.
  unsigned int data = 0, ports = 0;
  if (!ReadRegister(kDataPort, &data) || !ReadRegister(kCommandPorts, &ports))
    return 0;
  // Each port is one 16-bit half of a register. With data 0xC3520000 and ports 0xC351C350 the data
  // port is 50002, the command port 50000 and the FIFO port 50001.
  m_data_port = uint16_t(data >> 16);
  m_command_port = uint16_t(ports & 0xFFFF);
  m_fifo_port = uint16_t(ports >> 16);
  m_recorded_discovery_port = zyn::eth::kOlderDiscoveryPort;
  ZYN_ETH_TRACE("DEBUG: Received DMA Port: %u\n", unsigned(m_data_port));
  ZYN_ETH_TRACE("DEBUG: Received Command Port: %u\n", unsigned(m_command_port));
  ZYN_ETH_TRACE("DEBUG: Received Fast fifo Port: %u\n", unsigned(m_fifo_port));
  return 1;
}

// A 0 leaves that port as it is. A nonzero argument sets m_ports_preset, which makes Open skip the
// query to the unit; four zeros clear it, so Open asks the unit again.
int ZYN21_Ethernet::SetupPorts(unsigned short command, unsigned short data, unsigned short fifo,
                               unsigned short discovery) {
  if (command)
    m_command_port = command;
  if (data)
    m_data_port = data;
  if (fifo)
    m_fifo_port = fifo;
  if (discovery) {
    m_recorded_discovery_port = discovery;
    ZYN_ETH_WARN("Changing the discovery port. Unless the firmware has been updated, no communication will be "
                 "possible\n");
    m_ports_preset = 1;
  } else {
    m_ports_preset = (command || data || fifo) ? 1 : 0;
  }
  return 1;
}

// Creates the sockets in the order in which each step needs the one before: discovery, command,
// FIFO, data. m_open is set last, so after a failure the next call goes through all the steps
// again.
int ZYN21_Ethernet::Open() {
  if (m_open) {
    ZYN_ETH_INFO("Ethernet is already Open\n");
    return 1;
  }
  if (m_host_address == 0) {
    ZYN_ETH_ERROR("Need to specify a host interface. Either run DiscoverZYN() or Open(host_ip_addr)\n");
    return 0;
  }
  // The discovery port is shared by every unit behind this host address:
  // it is held only while this one opens.
  struct Release {
    // Closes the discovery socket on every way out of Open, the early error returns included.
    int* sock;
    ~Release() { CloseSocket(sock); }
  } release{&m_discovery_socket};
  if (!CreateSocket(&m_discovery_socket, zyn::ethernet_system().ServicePort(zyn::eth::kOlderDiscoveryPort), 0,
                    1000)) {
    ZYN_ETH_ERROR("'Discovery socket' creation failed. See previous error.\n");
    return 0;
  }
  int on = 1;
  if (setsockopt(m_discovery_socket, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
    ZYN_ETH_ERROR("Marking the discovery socket for broadcast failed.\n");
    return 0;
  }
  // Without presets the command port comes from the broadcast answer and the others from
  // registers; with presets the stored values are used as they stand.
  if (!m_ports_preset) {
    unsigned short port = 0;
    if (!GetCommandPort(&port)) {
      ZYN_ETH_ERROR("Failed to get command port from device.\n");
      return 0;
    }
    m_command_port = port;
    if (!CreateSocket(&m_command_socket, m_command_port, 0, 1000)) {
      ZYN_ETH_ERROR("'Command socket' creation failed. See previous error.\n");
      return 0;
    }
    if (!SetupPorts()) {
      ZYN_ETH_ERROR("Failed to setup ports for Ethernet communication\n");
      return 0;
    }
  } else if (!CreateSocket(&m_command_socket, m_command_port, 0, 1000)) {
    ZYN_ETH_ERROR("'Command socket' creation failed. See previous error.\n");
    return 0;
  }
  if (!CreateSocket(&m_fifo_socket, m_fifo_port, 0, 1000)) {
    ZYN_ETH_ERROR("'FastFifo socket' creation failed. See previous error.\n");
    return 0;
  }
  // Asks for a 256 MiB receive buffer (0x10000000), since datagrams that find it full are lost.
  // The timeout is 10 ms where the other sockets have 1000.
  if (!CreateSocket(&m_data_socket, m_data_port, 0x10000000, 10)) {
    ZYN_ETH_ERROR("'DMA socket' creation failed. See previous error.\n");
    return 0;
  }
  unsigned int version = 0;
  if (!ReadRegister(kCoreVersion, &version)) {
    ZYN_ETH_ERROR("Failed to read module version\n");
    return 0;
  }
  // Has to be stored before SetEthernetDMASpeed, which checks it. The results of the two settings
  // below are not looked at: a unit that refuses them still counts as open.
  m_core_version = version;
  SetMTUSize(2064);
  SetEthernetDMASpeed(10000);
  m_open = 1;
  return 1;
}

// Unlike Open() without arguments, this returns 0 on a transport that is already open, because the
// host address can no longer be applied. A null host keeps the address set before.
int ZYN21_Ethernet::Open(const char* host) {
  if (m_open) {
    ZYN_ETH_INFO("Ethernet is already Open\n");
    return 0;
  }
  if (host == nullptr)
    return Open();
  SetHostIPAddr(inet_addr(host));
  return Open();
}

// The address has the form inet_addr returns, that is network byte order. An open transport is
// refused here as well.
int ZYN21_Ethernet::Open(unsigned int host) {
  if (m_open) {
    ZYN_ETH_INFO("Ethernet is already Open\n");
    return 0;
  }
  SetHostIPAddr(host);
  return Open();
}

// --- commands ------------------------------------------------------------------------

int ZYN21_Ethernet::SendCommand(unsigned int command, unsigned int w1, unsigned int w2, unsigned int w3,
                                unsigned char* reply_word, unsigned int length) {
  if (m_unit_address == 0) {
    ZYN_ETH_ERROR("SendCommand error. No ZYN IP address specified.\n");
    return 0;
  }
  if (m_command_socket < 0) {
    ZYN_ETH_ERROR("SendCommand error. No command socket open\n");
    return 0;
  }
  if (reply_word == nullptr || length < 4) {
    ZYN_ETH_ERROR("Provided buffer length < 4. Unable to return data\n");
    return 0;
  }
  const uint32_t sequence = g_sequence.fetch_add(1) + 1;
  // The lock spans clearing, sending and receiving, so that two threads cannot take each other's
  // replies.
  m_command_lock.lock();
  // A reply that came after an earlier command had timed out would otherwise be read as the answer
  // to this one.
  ClearUDPSocket(m_command_socket, true);
  uint8_t packet[20];
  PutBigEndian32(packet, sequence);
  PutBigEndian32(packet + 4, command);
  PutBigEndian32(packet + 8, w1);
  PutBigEndian32(packet + 12, w2);
  PutBigEndian32(packet + 16, w3);
  if (!SendToUnit(m_command_socket, m_command_port, packet, sizeof packet)) {
    ZYN_ETH_ERROR("SendCommand sendto failed. Error code: %d\n", errno);
    m_command_lock.unlock();
    return 0;
  }
  uint8_t reply[1024];
  const ssize_t n = ReceiveFromUnit(m_command_socket, reply, sizeof reply, Deadline(1000));
  m_command_lock.unlock();
  if (n < 0) {
    ZYN_ETH_ERROR("SendCommand recive failed. Error code: %d\n", errno);
    return 0;
  }
  const zyn::eth::CommandReply r = zyn::eth::ParseCommandReply(reply, size_t(n));
  if (r.ack == zyn::eth::Ack::kAck) {
    std::memcpy(reply_word, reply + 4, 4);
    return 1;
  }
  // A refusal still hands its data word to the caller, although the result is 0.
  if (r.ack == zyn::eth::Ack::kNack) {
    ZYN_ETH_INFO("SendCommand code: %u NACK: 0x%08x\n", htonl(sequence), r.data);
    std::memcpy(reply_word, reply + 4, 4);
    return 0;
  }
  // A reply shorter than one word has no status to print, so its raw bytes are logged instead.
  if (r.words >= 1)
    ZYN_ETH_WARN("SendCommand code: %u Unknow ack: 0x%08x\n", htonl(sequence), r.status);
  else
    ZYN_ETH_WARN("SendCommand code: %u Unknow ack: 0x%s (%zd bytes)\n", htonl(sequence), ArrivedHex(reply, n).c_str(),
                 n);
  return 0;
}

int ZYN21_Ethernet::SendCommand(unsigned int command, unsigned int w1, unsigned int w2, unsigned int w3) {
  uint8_t word[4];
  return SendCommand(command, w1, w2, w3, word, sizeof word);
}

// Here word works both ways: its value goes out as the third argument and the reply replaces it in
// host byte order. After a failure it holds 0, so the value sent is gone in either case.
int ZYN21_Ethernet::SendCommand(unsigned int command, unsigned int w1, unsigned int w2, unsigned int* word) {
  if (word == nullptr)
    return 0;
  uint8_t reply[4];
  const int ok = SendCommand(command, w1, w2, *word, reply, sizeof reply);
  uint32_t value = 0;
  std::memcpy(&value, reply, 4);
  *word = ok ? ntohl(value) : 0;
  return ok;
}

// Command 30 with keep mask 0 replaces the whole register. The unit echoes the value, and a
// different echo counts as a failure, so 1 means the value arrived as sent.
int ZYN21_Ethernet::WriteRegister(unsigned int address, unsigned int value) {
  uint8_t reply[4];
  if (!SendCommand(30, address, 0, value, reply, sizeof reply)) {
    ZYN_ETH_ERROR("WriteRegister failed to send command, see previous error.\n");
    return 0;
  }
  uint32_t echoed = 0;
  std::memcpy(&echoed, reply, 4);
  echoed = ntohl(echoed);
  if (echoed != value) {
    ZYN_ETH_ERROR("Register: 0x%x Data: 0x%x != 0x%x\n", address, echoed, value);
    return 0;
  }
  return 1;
}

int ZYN21_Ethernet::ReadRegister(unsigned int address, unsigned int* value) {
  uint8_t reply[4];
  // The null check stands first, so nothing is sent when there is no place for the result. On
  // failure *value keeps its old content.
  if (value == nullptr || !SendCommand(31, address, 0, 0, reply, sizeof reply)) {
    ZYN_ETH_ERROR("Failed to read register: 0x%8x see previous error.\n", address);
    return 0;
  }
  uint32_t v = 0;
  std::memcpy(&v, reply, 4);
  *value = ntohl(v);
  return 1;
}

int ZYN21_Ethernet::ReadMDIO(unsigned int phy, unsigned int reg, unsigned short* value) {
  uint8_t reply[8];
  // The PHY and register numbers travel in the first two argument words of command 91; as in
  // ReadRegister, a null value is refused before anything is sent.
  if (value == nullptr || !SendCommand(91, phy, reg, 0, reply, sizeof reply)) {
    ZYN_ETH_ERROR("Failed to receive MDIO data\n");
    return 0;
  }
  std::memcpy(value, reply, 2);
  return 1;
}

// Replaces the whole control register and merges nothing. The callers here write 1 to clear the
// ARP cache, 2 to start a DMA transfer, 4 to read the FIFO and 0 in between, so each of these
// writes displaces the one before.
int ZYN21_Ethernet::WriteControl(unsigned int value) { return WriteRegister(kControl, value); }

// --- unit configuration -----------------------------------------------------------------

int ZYN21_Ethernet::SetupEthernet(char const* unit, char const* host, char const* gateway, char const* mask) {
  if (m_unit_address == 0) {
    ZYN_ETH_ERROR("ZYN Setup failed. No ZYN Discovered.\n");
    return 0;
  }
  const char* texts[4] = {unit, host, gateway, mask};
  for (unsigned int i = 0; i < 4; ++i) {
    // The order of texts fixes the register: unit at 0x5300001C, host at 0x53000020, gateway at
    // 0x53000024, mask at 0x53000028. The first null or failed write ends the loop, and addresses
    // already written stay in the unit.
    if (texts[i] == nullptr || !WriteRegister(kUnitAddress + 4 * i, unsigned(inet_addr(texts[i])))) {
      if (i == 0)
        ZYN_ETH_ERROR("Failed to send FPGA IP Addr to device.\n");
      else
        ZYN_ETH_ERROR("Failed to send Host IP Addr to device.\n");
      return 0;
    }
  }
  ZYN_ETH_INFO("ZYN UDP/IP-stack succesfully set up.\n");
  return 1;
}

int ZYN21_Ethernet::SetEthernetDMASpeed(unsigned int mbits) {
  if (m_core_version != 1) {
    ZYN_ETH_ERROR("SetEthernetDMASpeed() not supported by firmware version\n");
    return 0;
  }
  if (mbits < 50 || mbits > 10000) {
    ZYN_ETH_ERROR("Can not set speed: %u Mbit/s.\n", mbits);
    return 0;
  }
  // 10000 writes 0. Below that the divisor term shrinks as the speed grows: 1000 Mbit/s gives 1810
  // - 180 = 1630, so 0x8001065E. The accepted range keeps the term within 16 bits and above 0,
  // from 36020 at 50 Mbit/s down to 1 at 9999.
  const unsigned int limit = mbits == 10000 ? 0 : 0x80010000u | ((1810000 / mbits - 180) & 0xFFFF);
  if (!WriteRegister(kRateLimit, 0) || !WriteRegister(kRateLimit, limit)) {
    ZYN_ETH_ERROR("Failed to set DMA Speed\n");
    return 0;
  }
  ZYN_ETH_INFO("Setting approx speed %u Mbit/s\n", mbits);
  return 1;
}

int ZYN21_Ethernet::SetMTUSize(unsigned int value) { return WriteRegister(kMtuSize, value); }

int ZYN21_Ethernet::ClearARPCache() {
  // The 1 triggers the clearing and the 0 takes it back, so the register is not left holding 1.
  if (!WriteControl(1) || !WriteControl(0)) {
    ZYN_ETH_ERROR("ClearArpCache failed.\n");
    return 0;
  }
  return 1;
}

// --- FIFO ---------------------------------------------------------------------------------

int ZYN21_Ethernet::GetFifoOutAvailWords(unsigned int* count) {
  if (count == nullptr || m_fifo_socket < 0)
    return 0;
  // The mutex is recursive because ReadFifoOut already holds it when it calls this method.
  std::lock_guard<mutex_recursive> lock(m_fifo_lock);
  ClearUDPSocket(m_fifo_socket, false);
  uint8_t reply[1024];
  ssize_t n = -1;
  // Up to six requests are sent, each with its own wait of 1000 ms, so a silent unit costs about
  // six seconds. The last miss returns from inside the loop, so n is not negative after it.
  for (int attempt = 0; attempt < 6 && n < 0; ++attempt) {
    if (!SendToUnit(m_fifo_socket, m_fifo_port, zyn::eth::kOlderMark, sizeof zyn::eth::kOlderMark)) {
      ZYN_ETH_ERROR("sendto() failed. Code: %d\n", errno);
      return 0;
    }
    n = ReceiveFromUnit(m_fifo_socket, reply, sizeof reply, Deadline(1000));
    if (n < 0 && attempt == 5) {
      ZYN_ETH_ERROR("No data received. Code: %d\n", errno);
      return 0;
    }
  }
  uint32_t words = 0;
  if (!zyn::eth::ParseOlderFifoCountReply(reply, size_t(n), &words))
    return 0;
  *count = words;
  return 1;
}

// Reads at most n words and returns 1 even when fewer came. The output is zeroed first, so words
// that did not arrive read 0; the caller sees a shortfall only in the log.
int ZYN21_Ethernet::ReadFifoOut(unsigned int* words, unsigned int n) {
  if (n == 0)
    return 1;
  if (words == nullptr)
    return 0;
  std::fill(words, words + n, 0u);
  std::lock_guard<mutex_recursive> hold(m_fifo_lock);
  auto setup_failed = [this]() {
    ZYN_ETH_ERROR("Failed to setup ethernet registers for Fifo Out read. See previous error.\n");
    return 0;
  };
  ClearUDPSocket(m_fifo_socket, false);
  // An earlier read that received nothing returns with 4 still in the control register, so each
  // read begins by writing 0.
  if (!WriteControl(0))
    return setup_failed();
  unsigned int avail = 0;
  if (!GetFifoOutAvailWords(&avail)) {
    ZYN_ETH_ERROR("Failed read available words. See previous error.\n");
    return 0;
  }
  if (avail < n) {
    ZYN_ETH_WARN("Only %u words avilable, but %u requested.\n", avail, n);
    n = avail;
  }
  // Nothing to send: the unit would answer with nothing.
  if (n == 0)
    return 1;
  // The word count has to be in place before 4 starts the answer.
  if (!WriteRegister(kFifoWords, n) || !WriteControl(4))
    return setup_failed();
  try {
    // Four bytes for each word and 10 more: 100 words give a buffer of 410 bytes. A single receive
    // call has to bring the whole answer.
    m_fifo_buffer.resize(size_t(n) * 4 + 10);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  const ssize_t got = ReceiveFromUnit(m_fifo_socket, m_fifo_buffer.data(), m_fifo_buffer.size(), Deadline(1000));
  if (got < 0) {
    ZYN_ETH_ERROR("Recive data from fast fifo failed. Error code %d\n", errno);
    return 0;
  }
  if (!WriteControl(0))
    return setup_failed();
  const unsigned int received = zyn::eth::ParseOlderFifoData(m_fifo_buffer.data(), size_t(got), n, words);
  if (received < n)
    ZYN_ETH_WARN("ReadFifoOut failed. %d words request but only %ld words recived.\n", int(n), long(got / 4));
  return 1;
}

// --- transfer buffers --------------------------------------------------------------------

void ZYN21_Ethernet::DeallocateBuffers() {
  // The queue and m_lent hold plain pointers into m_buffers, so they are emptied before the blocks
  // are freed.
  m_data_queue.Reset();
  m_lent = nullptr;
  m_buffers.clear();
}

// Replaces all blocks, which invalidates any data pointer a caller still has from
// ReceiveDataFinish. Collection stays stopped until the next ReceiveDataInit, which also puts the
// new blocks into the queue.
int ZYN21_Ethernet::SetTransferBuffers(unsigned int count, unsigned int size) {
  // The thread writes into the blocks: it stops before they go.
  StopThread();
  DeallocateBuffers();
  m_buffer_count = count;
  m_buffer_size = size;
  // Three blocks beyond the requested count, and kSpare bytes beyond the size in each: 16 buffers
  // make 19 blocks. The count is widened first, so the addition cannot wrap.
  const bool ok = AllocateBlocks(m_buffers, uint64_t(count) + 3, size_t(size) + kSpare);
  if (!ok) {
    ZYN_ETH_ERROR("Failed to allocate transfer buffers\n");
    return 0;
  }
  return 1;
}

int ZYN21_Ethernet::GetSocketRcvbufSize() {
  int size = 0;
  socklen_t len = sizeof size;
  if (m_data_socket < 0 || getsockopt(m_data_socket, SOL_SOCKET, SO_RCVBUF, &size, &len) != 0) {
    ZYN_ETH_ERROR("Failed to get max transfer size from socket\n");
    return 0;
  }
  return size;
}

// Linux reports SO_RCVBUF at twice the usable size, hence the half. The smaller of that and the
// buffer size, less kSpare, is the limit; 0 means there is no data socket or no room beyond the
// spare.
unsigned int ZYN21_Ethernet::GetMaxTransferSize() {
  const int rcvbuf = GetSocketRcvbufSize();
  if (rcvbuf <= 0)
    return 0;
  const unsigned int limit = std::min(m_buffer_size, unsigned(rcvbuf) / 2);
  return limit > kSpare ? limit - kSpare : 0;
}

// Reports 1 in status when a filled block waits and 0 when none does, without taking it. A failed
// collection thread is reported first, through the return value.
int ZYN21_Ethernet::GetTransferBufferStatus(unsigned int* status) {
  if (ReportFailedThread("Collection thread error", kExitNames))
    return 0;
  if (status)
    *status = m_data_queue.IsTargetReadBufferEmpty() ? 0 : 1;
  return 1;
}

int ZYN21_Ethernet::SetupDMA(unsigned int words) {
  if (words == 0)
    return 0;
  // A word here has 64 bits, so two of them make the 128-bit unit of the transfer. An odd count is
  // lowered by one: 1001 becomes 1000.
  if (words % 2 != 0) {
    ZYN_ETH_WARN("Only DMA transfers with multiples of 2 words, i.e. 128 bits, are possible. Changed %u to %u\n", words,
                 words - 1);
    --words;
  }
  if (!WriteRegister(kDmaLength, words)) {
    ZYN_ETH_ERROR("Failed to Setup DMA Tranfer\n");
    return 0;
  }
  return 1;
}

int ZYN21_Ethernet::StartTransfer(unsigned int bytes) {
  // The length goes in before the start. 4096 bytes are 512 words, an even count that SetupDMA
  // passes on unchanged.
  if (!SetupDMA(bytes / 8)) {
    ZYN_ETH_ERROR("Failed to setup registers for DMA transfer. \n");
    return 0;
  }
  // The register may still hold 2 from the previous transfer, so it goes through 0 before the next
  // start.
  if (!WriteControl(0) || !WriteControl(2)) {
    ZYN_ETH_ERROR("Failed to start DMA transfer\n");
    return 0;
  }
  ZYN_ETH_TRACE("Bytes requested: %u\n", bytes);
  return 1;
}

// --- streaming -------------------------------------------------------------------------------

void ZYN21_Ethernet::ClearRequests() {
  m_request_queue.SetStarted();
  // Each entry is an unsigned int allocated by ReceiveDataInit and owned by whoever takes it out.
  // The two marker values are not such objects and must not reach delete.
  while (void* r = m_request_queue.GetTargetReadBuffer(-1)) {
    if (r == buffer_queue::Overflowed() || r == buffer_queue::NotStarted())
      break;
    delete static_cast<unsigned int*>(r);
  }
  m_request_queue.Reset();
}

// Starts the collection thread if it is not running and queues up to prefetch requests of size
// bytes. While the thread runs, a call only adds requests, so it can be repeated to keep the
// stream going.
int ZYN21_Ethernet::ReceiveDataInit(int size, unsigned int prefetch) {
  m_state_lock.lock();
  const bool running = m_running != 0;
  m_state_lock.unlock();
  // Each request asks for its own size, within the buffers' capacity.
  if (size < 0 || unsigned(size) > m_buffer_size) {
    ZYN_ETH_ERROR("Unable to start data transfer. Allocated memory (%u) is less than request transfer size (%u)",
                  m_buffer_size, unsigned(size));
    return 0;
  }
  if (!running) {
    // The previous thread has ended at this point, and its handle is closed before StartCollection
    // makes a new one.
    m_thread.close();
    m_transfer_size = unsigned(size);
    m_data_queue.Reset();
    m_lent = nullptr;
    // Every block goes back in as empty, including one the caller had not returned from the
    // previous run.
    for (auto& b : m_buffers) {
      b->bytes = 0;
      m_data_queue.RegisterTargetWriteBuffer(b.get());
    }
    m_data_queue.SetStarted();
    ClearRequests();
    m_request_queue.SetStarted();
    // The tail of an aborted batch must not open the next one.
    ClearUDPSocket(m_data_socket, true);
    if (!StartCollection())
      return 0;
  }
  // No more requests than there are empty blocks: with prefetch 16 and 5 empty blocks, 5 requests
  // are queued.
  const size_t requests = std::min<size_t>(prefetch, m_data_queue.SizeEmptyTargetBuffers());
  for (size_t i = 0; i < requests; ++i) {
    auto* request = new (std::nothrow) unsigned int(unsigned(size));
    if (request == nullptr)
      return 0;
    m_request_queue.RegisterTargetReadBuffer(request);
  }
  // The thread may be asleep with an empty request queue and would not notice the new entries by
  // itself.
  WakeCollection();
  return 1;
}

// A waiting reader takes what was filled, then learns the stream ended.
void ZYN21_Ethernet::CollectionEnded() { m_data_queue.SignalEnded(); }

// Body of the collection thread: takes one request, starts its transfer and receives until the
// requested bytes have come. The return value becomes the exit code. The current block and its
// fill live outside the request loop, so without m_fixed_length one block can carry data of
// several requests.
int ZYN21_Ethernet::Collect() {
  const unsigned int B = m_buffer_size;
  Buffer* current = nullptr;
  unsigned int fill = 0, room = 0;
  for (;;) {
    unsigned int* request = nullptr;
    for (;;) {
      // Checked before each wait, so an abort ends the thread even when no request ever comes.
      if (StopRequested(nullptr))
        return kAborted;
      void* r = m_request_queue.GetTargetReadBuffer(-1);
      if (r != nullptr && r != buffer_queue::Overflowed() && r != buffer_queue::NotStarted()) {
        request = static_cast<unsigned int*>(r);
        break;
      }
      AwaitCollection(-1);
    }
    const unsigned int size = *request;
    delete request;
    // SetupDMA refuses a length of 0, which would end the thread with kStartFailed; an empty
    // request is dropped instead.
    if (size == 0)
      continue;
    if (!StartTransfer(size))
      return kStartFailed;
    unsigned int received = 0;
    while (received < size) {
      bool flush = false;
      if (StopRequested(&flush))
        return kAborted;
      ssize_t n = 0;
      if (const int code = ReceiveTurn(m_data_queue, m_data_socket, current, fill, room, B, kSpare, &n))
        return code;
      if (n > 0) {
        received += unsigned(n);
        // With a fixed length a block ends with its request, even if there is room left. Clearing
        // current keeps the thread from writing into a block the reader may already hold.
        if (m_fixed_length && received >= size) {
          current->bytes = fill;
          m_data_queue.RegisterTargetReadBuffer(current);
          current = nullptr;
          fill = 0;
          break;
        }
        // Without a fixed length the block is passed on once its remaining room falls below
        // kSpare.
        if (!m_fixed_length && room < kSpare)
          flush = true;
      }
      if (flush && HandOver(m_data_queue, current, fill, room, B) < 0)
        return kNoBuffers;
      // Nothing has arrived, so the thread waits on the data socket instead of spinning.
      if (n == 0)
        AwaitCollection(m_data_socket);
    }
  }
}

// Waits for the next filled block and lends it to the caller. Each success has to be followed by
// TransferBufferParsingComplete before the next call, since m_lent remembers a single block.
// Either output pointer may be null.
int ZYN21_Ethernet::ReceiveDataFinish(int, unsigned char** data, unsigned int* bytes) {
  if (ReportFailedThread("Collection thread error", kExitNames))
    return 0;
  if (RefusedByCancel())
    return 0;
  // The queue takes an int, so a timeout above 0x7FFFFFFF becomes -1; smaller ones pass unchanged,
  // 5000 as 5000.
  const int timeout = m_transfer_timeout == 0 ? 0 : m_transfer_timeout > 0x7FFFFFFFu ? -1 : int(m_transfer_timeout);
  void* taken = m_data_queue.GetTargetReadBuffer(timeout);
  if (taken == buffer_queue::Overflowed() || taken == buffer_queue::NotStarted()) {
    ZYN_ETH_ERROR("%s failed: Unable to get data buffer\n", "ReceiveDataFinish");
    return 0;
  }
  auto* b = static_cast<Buffer*>(taken);
  if (b == nullptr || !b->data) {
    ZYN_ETH_ERROR("%s failed: No data available\n", "ReceiveDataFinish");
    return 0;
  }
  m_lent = b;
  if (data)
    *data = b->data.get();
  if (bytes)
    *bytes = b->bytes;
  LogTransferSpeeds();
  return 1;
}

// Returns the lent block for refilling, after which its data pointer must not be used. The wake-up
// is for a thread that may be short of empty blocks. A second call finds nothing lent and still
// returns 1.
int ZYN21_Ethernet::TransferBufferParsingComplete() {
  if (m_lent != nullptr) {
    m_data_queue.RegisterTargetWriteBuffer(m_lent);
    m_lent = nullptr;
    WakeCollection();
  }
  return 1;
}

// Asks the thread to pass on its partly filled block and returns without waiting for that; the
// data comes through ReceiveDataFinish.
int ZYN21_Ethernet::FlushETHBuffers() {
  m_state_lock.lock();
  const bool running = m_running != 0;
  if (running)
    m_flush = 1;
  // Unlocked before the wake-up, so the woken thread does not run into a lock still held here.
  m_state_lock.unlock();
  if (running)
    WakeCollection();
  if (!running) {
    ZYN_ETH_ERROR("Unable to flush ethernet buffer. No thread runnig\n");
    return 0;
  }
  return 1;
}

int ZYN21_Ethernet::ReceiveDataAbort(const zyn::Deadline& by) {
  // On a missed deadline the thread may still be using the blocks and the socket, so 0 means the
  // stream has not ended.
  if (!StopThread(by)) {
    ZYN_ETH_ERROR("ReceiveDataAbort: the collection thread did not end by the deadline.\n");
    return 0;
  }
  m_state_lock.lock();
  const int code = m_exit_code;
  m_state_lock.unlock();
  // kAborted is the normal result of a stop. Any other failure code happened earlier and is only
  // logged; the abort itself still succeeds.
  if (code != kSuccess && code != kAborted)
    ZYN_ETH_WARN("Collection thread return status %i\n", code);
  return 1;
}

char const* ZYN21_Ethernet::GetInterfaceErrorCodeString(int code) {
  // Valid codes run from 0 down to -5, so -2 gives entry 2, "Socket failure". Anything outside
  // returns null, and the range is tested before the code is negated.
  return code > 0 || code < -5 ? nullptr : ExitName(-code, kExitNames);
}
