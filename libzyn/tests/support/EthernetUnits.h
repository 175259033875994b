// Ethernet units simulated on loopback addresses, and the host seam that
// shows the test's interfaces to the transports. Each unit binds its own
// free loopback address (found by trying the bind), and the fixed discovery
// ports are free ports the network hands out in their place, so nothing
// another test process or program holds is needed. A unit answers from its own
// thread, known to the simulated clock (installed before the first unit);
// its commands run on a SimBoard, its stream comes from a source.
//
// Every datagram of a unit or of the host goes through the network, which
// counts it against the socket it is sent to until that socket's owner took
// it or the socket dropped it. On the simulated clock a wait for a datagram
// ends as soon as one is counted there, and a take of one still on its way
// in the kernel waits for it: time never moves past a datagram sent.
#pragma once

#include "SimBoard.h"
#include "SimClock.h"
#include "hwif/EthernetReplies.h"
#include "hwif/EthernetSystem.h"

#include <netinet/in.h>
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace zyntest {

// A loopback address (network order) on which `ports` can all be bound
// now; each call gives a different one.
uint32_t FreeLoopbackAddress(const std::vector<uint16_t>& ports = {});
std::string DottedAddress(uint32_t address);

// The replies the simulated units send, byte for byte (also the fuzz seeds).
namespace unitreplies {
std::vector<uint8_t> PortReply(uint16_t command, uint16_t fifo, uint16_t data);
std::vector<uint8_t> CommandReply(uint32_t status, uint32_t data);
std::vector<uint8_t> FifoCountReply(uint32_t count);
// One {word, status} entry per word.
std::vector<uint8_t> FifoReadReply(const std::vector<uint32_t>& words, const std::vector<uint32_t>& statuses);
std::vector<uint8_t> OlderDiscoveryReply(uint16_t command_port);
std::vector<uint8_t> OlderFifoCountReply(uint32_t status, uint32_t count);
std::vector<uint8_t> OlderFifoData(const std::vector<uint32_t>& words);
} // namespace unitreplies

// A switch the test flips while the unit's thread reads it.
template <class T>
class Switch {
public:
  Switch(T value = T()) : m_value(value) {}
  Switch(const Switch& other) : m_value(other.m_value.load()) {}
  Switch& operator=(const Switch& other) {
    m_value.store(other.m_value.load());
    return *this;
  }
  Switch& operator=(T value) {
    m_value.store(value);
    return *this;
  }
  operator T() const { return m_value.load(); }

private:
  std::atomic<T> m_value;
};

// What can go wrong on a unit.
struct UnitFaults {
  Switch<bool> silent = false;          // answers nothing (discovery included)
  Switch<bool> silent_commands = false; // answers discovery but no command or FIFO request
  Switch<bool> nack = false;            // refuses every command (data word 0xBAD)
  Switch<size_t> short_reply = 0;       // command replies cut to this many bytes (1, 3, 7)
  Switch<bool> garbage = false;         // command replies of 8 random-looking bytes with status 7
  Switch<bool> late = false;            // each reply comes after the host's wait ended
  Switch<bool> port_zero = false;       // the port reply names port 0
  Switch<bool> foreign_sender = false;  // another address sends a fake reply (or junk data) first
  Switch<unsigned> flood = 0;           // every reply sent this many extra times
  Switch<bool> discovery_twice = false; // each discovery request is answered twice
  Switch<bool> short_discovery = false; // discovery replies of 3 bytes
  // Stream faults.
  Switch<size_t> oversized = 0;    // the first datagram carries this many bytes
  Switch<uint64_t> stop_after = 0; // the stream stops after this many bytes (0: never)
  Switch<int> drop_datagram = -1;  // this datagram of each batch is not sent
};

// Bytes a test queues for a unit's stream (its Take): whole 16-bit words,
// their bytes swapped when the unit sends words big-endian.
struct QueuedStream {
  std::mutex mutex;
  std::deque<uint8_t> bytes;
  std::atomic<bool> swap{false};
  void Push(const std::vector<uint8_t>& more);
  size_t Take(uint8_t* out, size_t n);
};

class LoopbackEthernet;

// After bytes were handed to a unit's take from a thread other than the
// unit's: a unit that found its take dry looks again.
void StreamFed();

class SimUnit {
public:
  virtual ~SimUnit();
  uint32_t Address() const { return m_address; }
  SimBoard* Board() { return m_board; }
  UnitFaults faults;
  // Start requests taken, as the unit read them.
  struct StartRequest {
    uint32_t length, repeats, sleep;
  };
  std::vector<StartRequest> Starts();
  // The bytes a stream sends from `offset` on; default: the 16-bit count
  // of each sample position, big-endian.
  using Source = std::function<void(uint64_t offset, uint8_t* bytes, size_t n)>;
  void SetSource(Source source);
  // Where set, the stream sends what this gives (up to n bytes; 0 while
  // nothing is there yet) instead of the source.
  using Take = std::function<size_t(uint8_t* bytes, size_t n)>;
  void SetTake(Take take);
  Switch<size_t> datagram_bytes = 8192;
  // Datagrams sent since the unit was made.
  uint64_t DatagramsSent() const { return m_datagrams.load(); }
  // A start request is not yet served to its end.
  bool HoldsStream();
  // The board's transfer abort, bit `bit` of `address` set by a command,
  // ends the stream being sent, as the unit's own UDP/IP stack does. The
  // board must outlive the unit.
  void AbortStreamOn(uint32_t address, uint32_t bit);
  // No request waits or is on its way to the unit, and none is being answered.
  bool Quiet();
  // For the seam: a wait of the host ended on its deadline: late replies go now.
  void DeadlinePassed();

protected:
  // fixed_ports: service ports, bound as the network's stand-ins for them.
  SimUnit(LoopbackEthernet& net, SimBoard* board, const std::vector<uint16_t>& fixed_ports);
  void Start();
  void Stop();
  int Bind(uint16_t port);
  // Sends a reply through the unit's faults.
  void Reply(int sock, const sockaddr_in& to, std::vector<uint8_t> bytes);
  void SendNow(int sock, const sockaddr_in& to, const std::vector<uint8_t>& bytes);
  // Answers a discovery request through the discovery faults.
  void Discovered(int sock, const sockaddr_in& to, std::vector<uint8_t> reply);
  // Runs a command on the board: ACK with the return word, or NACK.
  bool Execute(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3, uint32_t& data);
  // Queues (R + 1) L bytes for `to`, sent from the data socket.
  void QueueStream(const sockaddr_in& to, uint64_t bytes);
  virtual void Handle(int sock, const uint8_t* bytes, size_t n, const sockaddr_in& from) = 0;

  LoopbackEthernet& m_net;
  SimBoard* m_board;
  uint32_t m_address = 0;
  std::vector<int> m_sockets;
  int m_data_socket = -1;
  bool m_sockets_changed = false; // by Handle: Run polls the sockets afresh
  std::mutex m_mutex;
  std::vector<StartRequest> m_starts;

private:
  void Run();
  // One turn: a datagram taken from each socket that has one, and the stream pumped. True
  // when the stream can go on at once.
  bool Turn(std::vector<uint8_t>& buffer);
  void PumpStream();
  // Under m_mutex: whether the host's socket has room for a datagram of n bytes.
  bool HostHasRoom(size_t n);

  Source m_source;               // under m_mutex
  Take m_take;                   // under m_mutex
  SimClock::Thread m_thread;
  std::atomic<bool> m_stop{false};
  bool m_busy = false; // under m_mutex
  std::vector<std::pair<int, std::pair<sockaddr_in, std::vector<uint8_t>>>> m_late;
  int m_foreign = -1;
  // The stream being sent.
  sockaddr_in m_stream_to{};
  uint64_t m_stream_left = 0, m_stream_offset = 0, m_batch_bytes = 0, m_batch_sent = 0;
  int m_stream_datagram = 0;
  // Why the last pump stopped short of the stream's end; waits for a turn then.
  enum class Stall { kNone, kDry, kNoRoom } m_stall = Stall::kNone;
  uint64_t m_total_sent = 0;
  std::atomic<uint64_t> m_datagrams{0};
  // Set by the board's abort while a command runs; taken when it is done.
  std::atomic<bool> m_abort{false};
  std::vector<uint32_t> m_abort_hooks; // board addresses hooked, unhooked at the end
};

// A unit of the current generation: discovery and port reply on the
// network's stand-in for 15000 (or 15005), commands, FIFO requests and
// start requests on its own ports.
class CurrentUnit : public SimUnit {
public:
  CurrentUnit(LoopbackEthernet& net, SimBoard* board, uint16_t discovery_port = zyn::eth::kDefaultDiscoveryPort);
  ~CurrentUnit() override;
  uint16_t CommandPort() const { return m_ports[1]; }
  uint16_t FifoPort() const { return m_ports[2]; }
  uint16_t DataPort() const { return m_ports[3]; }
  // FIFO requests taken: the word counts of read requests.
  std::vector<uint32_t> FifoReads();

private:
  void Handle(int sock, const uint8_t* bytes, size_t n, const sockaddr_in& from) override;
  uint16_t m_ports[4] = {};
  std::vector<uint32_t> m_fifo_reads;
};

// A unit of the older generation: discovery on the stand-in for 1838, sequenced commands,
// the Ethernet core's registers, the fast FIFO and DMA transfers.
class OlderUnit : public SimUnit {
public:
  // Ports 0 are chosen free; the same ports on two units behind one host
  // address cannot both open.
  OlderUnit(LoopbackEthernet& net, SimBoard* board, uint16_t command_port = 0);
  ~OlderUnit() override;
  uint16_t CommandPort() const { return m_command_port; }
  uint32_t CoreRegister(uint32_t address);
  void SetCoreRegister(uint32_t address, uint32_t value);
  // Sequence numbers of the command packets taken, in order.
  std::vector<uint32_t> Sequences();
  // Core register writes in order.
  std::vector<std::pair<uint32_t, uint32_t>> CoreWrites();
  Switch<bool> fifo_status_swapped = false; // the count reply's status as 0x01000000
  Switch<bool> echo_writes = true;          // a register write answers with the value written

private:
  void Handle(int sock, const uint8_t* bytes, size_t n, const sockaddr_in& from) override;
  void NamePorts();
  void FreePortsOn(uint32_t host);
  bool m_ports_chosen_free = false;
  std::atomic<uint16_t> m_command_port{0};
  int m_command_socket = -1, m_fifo_socket = -1;
  std::vector<int> m_moved_command_sockets; // still open, in m_sockets
  std::map<uint32_t, uint32_t> m_core;
  std::vector<uint32_t> m_sequences;
  std::vector<std::pair<uint32_t, uint32_t>> m_core_writes;
  sockaddr_in m_host{};
  sockaddr_in m_fifo_peer{};
};

// The host as the transports see it: interfaces, MTU, broadcast
// destinations (the units' addresses), and the datagrams of host and units,
// counted per receiving socket.
class LoopbackEthernet : public zyn::EthernetSystem {
public:
  LoopbackEthernet();
  ~LoopbackEthernet() override;

  // A host interface on a free loopback address (the stand-in for port 1838 free on it).
  uint32_t AddInterface(const std::string& name = "eth0", unsigned int flags = 0x41 /* IFF_UP | IFF_RUNNING */,
                        unsigned int mtu = 9000);
  void AddRawInterface(const zyn::LocalInterface& entry) { m_interfaces.push_back(entry); }
  bool fail_interfaces = false;

  int Interfaces(std::vector<zyn::LocalInterface>& list) override;
  int Mtu(const char* name, unsigned int* mtu) override;
  std::vector<uint32_t> BroadcastDestinations() override;
  using zyn::EthernetSystem::WaitReadable;
  int WaitReadable(const int* fds, size_t count, uint64_t deadline_ns) override;
  ssize_t SendTo(int fd, const void* bytes, size_t length, const sockaddr_in& to) override;
  // A take with nothing readable but a datagram on its way waits for it.
  ssize_t ReceiveFrom(int fd, void* buffer, size_t size, int flags, sockaddr_in* from) override;
  // What was on its way to fd is dropped with it. The units close theirs here too: no
  // look at a socket of another thread meets its close.
  int Close(int fd) override;
  // A free port of this host for each fixed service port, taken on first use.
  uint16_t ServicePort(uint16_t port) override;

  void Register(SimUnit* unit);
  void Unregister(SimUnit* unit);
  // Waits that ended on their deadline, and waits in all.
  uint64_t Deadlines() const { return m_deadlines.load(); }
  uint64_t Waits() const { return m_waits.load(); }

  // For the units. Datagrams sent to fd and neither taken nor dropped yet
  // (readable there or on their way); at least 1 where fd is readable.
  int64_t Coming(int fd);
  // Whether the socket bound to `to` has room for a datagram of n bytes
  // besides those on their way there (true where none is counted there).
  bool HasRoom(const sockaddr_in& to, size_t n);
  // Counted from now on: a socket datagrams are sent to.
  void Listen(int fd);
  // Moves at each datagram taken and each Stir.
  uint64_t Changes() const { return m_changes.load(); }
  // Wakes every wait for the network to look again.
  void Stir();
  // A unit's wait: until a datagram is coming to one of fds or `ready`
  // (asked under the clock's lock: it may take no lock a sender holds).
  void AwaitFor(const std::vector<int>& fds, const std::function<bool()>& ready);

private:
  struct Port {
    int fd = -1;
    ino_t inode = 0;
    int64_t sent = 0, taken = 0;
    uint32_t drops = 0; // the socket's drop count when first counted
  };
  // Under m_wire. The counts of the live socket bound to `key`, or null;
  // `fd` (where >= 0) is a socket known to be bound there. A socket is
  // counted from the first call of its owner here (the transports all
  // clear, send or wait on a socket before a unit sends to it) or Listen.
  Port* PortAt(uint64_t key, int fd = -1);
  Port* CountsOf(int fd);
  int64_t ComingLocked(int fd);
  const void* Key() const { return static_cast<const zyn::EthernetSystem*>(this); }

  std::vector<zyn::LocalInterface> m_interfaces;
  std::map<std::string, unsigned int> m_mtu;
  std::mutex m_service_mutex;
  std::map<uint16_t, uint16_t> m_service_ports;
  std::mutex m_mutex;
  std::vector<SimUnit*> m_units;
  std::atomic<uint64_t> m_deadlines{0}, m_waits{0}, m_changes{0};
  std::mutex m_wire;
  std::map<uint64_t, Port> m_ports; // by address << 16 | port
  std::map<int, uint64_t> m_keys;   // the port of a socket, by descriptor
};

class ScopedLoopbackEthernet {
public:
  ScopedLoopbackEthernet() { zyn::SetEthernetSystem(&m_net); }
  ~ScopedLoopbackEthernet() { zyn::SetEthernetSystem(nullptr); }
  LoopbackEthernet* operator->() { return &m_net; }
  LoopbackEthernet& get() { return m_net; }

private:
  LoopbackEthernet m_net;
};

} // namespace zyntest
