// An in-process trace monitor on 127.0.0.1 at a free port, which it makes
// the port of the loggers created while it runs (so it never meets another
// run's monitor or a real one). It speaks the monitor link (hello,
// acknowledgements, settings, acknowledged text blocks) and records what its
// clients sent; it answers only hellos of its own process.
#pragma once

#include "ZYNMonitorProtocol.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zyntest {

class FakeMonitor {
public:
  enum class Behaviour {
    Normal,               // acknowledges everything exactly
    Silent,               // reads the hello and never answers
    SilentAfterHandshake, // completes the handshake, then never answers
    ShortSettings,        // sends only part of the settings record
    WrongAck,             // acknowledges block number wrong_ack_block with a wrong count
    CloseAfterHandshake,  // closes the connection after the handshake
  };

  struct Client {
    zyn::monitor::Hello hello;
    std::vector<uint8_t> hello_bytes;
    // Text blocks in arrival order, without their NUL: a message gives a
    // header and a body, an error record one block.
    std::vector<std::string> blocks;
  };

  explicit FakeMonitor(zyn::monitor::Settings settings = DefaultSettings(), Behaviour behaviour = Behaviour::Normal);
  ~FakeMonitor();
  FakeMonitor(const FakeMonitor&) = delete;
  FakeMonitor& operator=(const FakeMonitor&) = delete;

  static zyn::monitor::Settings DefaultSettings() {
    zyn::monitor::Settings s;
    s.level = 0xFFFFFFFFu;
    s.timestamps = 0;
    s.device_mask = 0xFFFFFFFFu;
    return s;
  }

  // Binds a free port and points the library's loggers at it; Stop points
  // them back at the monitor's own port.
  bool Start();
  void Stop();
  uint16_t Port() const { return m_port; }

  // Applies to connections accepted from now on.
  void SetSettings(const zyn::monitor::Settings& s);
  void SetBehaviour(Behaviour b, int wrongAckBlock = 0);

  // Clients of this process that sent a hello, in order of arrival.
  std::vector<Client> Clients();
  size_t ClientCount();
  // Waits (bounded) until at least n clients sent their hello.
  bool WaitForClients(size_t n, int timeoutMs = 5000);

private:
  struct Connection;
  void AcceptLoop();
  void Serve(std::shared_ptr<Connection> c);

  int m_listen_fd = -1;
  uint16_t m_port = 0;
  std::thread m_acceptor;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_stopping = false;
  zyn::monitor::Settings m_settings;
  Behaviour m_behaviour;
  int m_wrong_ack_block = 0;
  std::vector<std::shared_ptr<Connection>> m_connections;
  std::vector<std::thread> m_servers;
  std::vector<Client> m_clients;
};

} // namespace zyntest
