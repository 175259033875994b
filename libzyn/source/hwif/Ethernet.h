// The common base of the two UDP transports: the unit's and the host
// interface's addresses, the discovery port, the socket helpers both use
// and the discovery loop over the local interfaces.
#pragma once

#include "ZYNThreads.h"
#include "base/buffer_queue.h"
#include "hwif/HWIF.h"

#include <cstdint>
#include <ctime>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace zyn {
struct LocalInterface;
}

class Ethernet : public HWIF {
public:
  Ethernet();
  explicit Ethernet(const char* unit_address);
  ~Ethernet() override;

  using HWIF::ResetDevice;
  int Open() override { return 0; }
  int SetupDMA() override { return 1; }
  int IsEthernetDevice() override { return 1; }
  int SendCommand(unsigned char*, unsigned int) override { return 0; }
  using HWIF::SendCommand;
  unsigned int Address() override { return m_unit_address; }
  int HwVersion() override { return 0; }
  int ReadRegister(unsigned int, unsigned int*) override { return 0; }
  int WriteRegister(unsigned int, unsigned int) override { return 0; }

  virtual int Open(const char*) { return 0; }
  virtual int Open(unsigned int) { return 0; }
  // Units found, at most limit; unit and host addresses in network order.
  virtual int DiscoverZYN(unsigned int* units, unsigned int* hosts, unsigned int limit) = 0;
  virtual int ResetDevice() { return 0; }
  int GetInterfaceStatus(unsigned int* status, int* error) override;
  int LogDeviceInterface(ZYNTraceLogger* logger) override;

  int SetZYNIPAddr(unsigned int address);
  int SetHostIPAddr(unsigned int address);
  const char* GetZYNIPAddr() const { return m_unit_text.c_str(); }
  const char* GetHostIPAddr() const { return m_host_text.c_str(); }
  void SetDiscoveryPort(unsigned short port) { m_discovery_port = port; }
  void SetPID(unsigned int product_id) { m_product_id = product_id; }

  timespec StartTimer();
  long long GetTimerNs(const timespec& start);
  int PushTimer();
  int TopTimer(long long* ns);
  int PopTimer(long long* ns);
  static unsigned int GetTransferRate(long long duration_ns, unsigned int bytes);
  void LogTransferSpeeds();

protected:
  // The discovery exchange of one unit generation.
  struct Discovery {
    uint16_t port;  // unit side, and host side when bind_port is set
    bool bind_port; // bind the request socket to the same port
    unsigned int timeout_ms;
    const uint8_t* request;
    size_t request_length;
    bool (*is_reply)(const uint8_t*, size_t);
  };
  // Every local interface of the list in order, each unit that answers on
  // it once; the wait on each interface is a total deadline.
  int Discover(const Discovery& how, const std::vector<uint32_t>& interfaces, unsigned int* units, unsigned int* hosts,
               unsigned int limit);

  // Options of a new socket.
  struct SocketOptions {
    uint16_t port = 0;           // bound port; 0 lets the system choose
    int receive_buffer = 0;      // bytes requested, 0 leaves the default
    unsigned int timeout_ms = 0; // receive time-out
    bool nonblocking_without_timeout = true;
    bool older_messages = false; // the older transport's texts
  };
  int CreateUDPSocket(int* sock, uint32_t host, const SocketOptions& options, int* obtained_buffer = nullptr);
  int SetSocketBlockMode(int sock, bool nonblocking);
  int ClearUDPSocket(int sock, bool keep_mode);
  static void CloseSocket(int* sock);
  // One datagram from the unit's own address within the deadline (library
  // clock, ns); datagrams of other senders are dropped. Byte count, or -1
  // with errno (EAGAIN once the deadline passed). *whole gets the datagram's
  // real length where it was longer than size.
  ssize_t ReceiveFromUnit(int sock, void* buffer, size_t size, uint64_t deadline_ns, size_t* whole = nullptr);
  int SendToUnit(int sock, uint16_t port, const void* bytes, size_t length);

  // Local IPv4 interfaces: running non-loopback ones (all_interfaces false)
  // or every one with an address.
  int GetInterfacesIPAddrs(std::vector<uint32_t>& list, bool all_interfaces);
  int GetInterfaceName(uint32_t address, std::string& name);

  static std::string Dotted(uint32_t address);
  // What arrived of a reply, as hex of its first bytes.
  static std::string ArrivedHex(const uint8_t* bytes, ssize_t n);

  // --- the data collection thread of either unit transport ---
  // A transfer buffer: the counted capacity plus spare bytes, and its fill.
  struct BufferRecord {
    std::unique_ptr<uint8_t[]> data;
    unsigned int bytes = 0;
  };
  // Takes and clears a flush request; true when a stop is requested.
  bool StopRequested(bool* flush);
  // Stops and joins the thread (also one that ended on its own).
  void StopThread();
  // A close's stop of the thread, by its deadline (unset: without end):
  // false while it runs on; its stop stays asked for, and a later stop
  // joins it.
  bool StopThread(const zyn::Deadline& by);
  bool EndTransfers(const zyn::Deadline& by) override { return StopThread(by); }
  bool ThreadLeftRunning() const override { return m_thread.left_running(); }
  // "<prefix>: <name>" of the exit code, or its number where it has none.
  void LogExitError(const char* prefix, const char (*names)[32], bool errno_text);
  // A thread that stopped on a failure (not a stop by request) is logged
  // under prefix; true then.
  bool ReportFailedThread(const char* prefix, const char (*names)[32]);
  // Starts the thread on Collect; false, logged, when it cannot start.
  bool StartCollection();
  // Wakes the thread out of AwaitCollection: a stop, a flush, a returned
  // buffer or a new request is there to be seen.
  void WakeCollection();
  // On the thread: blocks until a datagram waits on sock (none for -1) or a
  // WakeCollection came. Each of these ends the wait; the bound only guards
  // against a wake that was never sent.
  void AwaitCollection(int sock);
  virtual int Collect() { return 0; }
  // Called on the thread once Collect answered its exit code.
  virtual void CollectionEnded() {}
  // One turn of a receive loop: a current buffer (the next empty one when
  // there is none), then one datagram of the unit into it, spare bytes
  // included. 0 with the bytes read (0 for none) in *got, else the exit code
  // (1 no buffer, 2 socket failure, 5 a datagram or buffer that does not fit).
  int ReceiveTurn(buffer_queue& queue, int sock, BufferRecord*& current, unsigned int& fill, unsigned int& room,
                  unsigned int size, size_t spare, ssize_t* got);
  // count blocks of bytes each; false when the host cannot hold them.
  static bool AllocateBlocks(std::vector<std::unique_ptr<BufferRecord>>& blocks, uint64_t count, size_t bytes);
  // Hands the current buffer over in whole KiB, the rest carried into a
  // fresh empty one of `size` bytes: 1 handed, 0 less than a KiB held, -1
  // no empty buffer for the rest.
  static int HandOver(buffer_queue& queue, BufferRecord*& current, unsigned int& fill, unsigned int& room,
                      unsigned int size);
  static const char* ExitName(int code, const char (*names)[32]);

  uint8_t m_running = 0, m_stop = 0, m_flush = 0;
  int m_thread_error = 0;
  int m_exit_code = 0;
  thread m_thread;
  mutex_nonstandard m_state_lock;
  int m_wake_fd = -1; // eventfd of WakeCollection

  uint32_t m_unit_address = 0;
  uint32_t m_host_address = 0;
  std::string m_unit_text;
  std::string m_host_text;
  uint8_t m_open = 0;
  uint32_t m_core_version = 0;
  uint16_t m_discovery_port = 0;
  mutex_nonstandard m_log_lock;
  std::deque<timespec> m_timers;
  struct TransferLogEntry {
    long long ns;
    unsigned int bytes;
  };
  std::deque<TransferLogEntry> m_transfer_log;
};
