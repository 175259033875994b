// The stand-alone trace monitor server: one thread, one epoll loop, every
// socket non-blocking. Each client's progress (hello, settings answer,
// deliveries, an unsent acknowledgement) lives in its record, so no client
// holds up another or the stop from the console.
#pragma once

#include "MonitorClock.h"
#include "MonitorScan.h"
#include "PeerOwner.h"

#include <netinet/in.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

namespace zynmon {

// Named limits, in monitor clock time.
constexpr uint64_t kHelloLimitMs = 500;           // a shorter hello is served with a temporary identity
constexpr uint64_t kSettingsAnswerLimitMs = 1000; // the client's answer to the settings
constexpr uint64_t kDeliveryStallLimitMs = 2000;  // no byte while a delivery is open
constexpr uint64_t kAckLimitMs = 2000;            // an acknowledgement the client does not take
constexpr uint64_t kTakeoverBindLimitMs = 2000;   // binding again after an older monitor was stopped
constexpr int kTakeoverExchangeMs = 1000;         // real time: the exchange with the older monitor

constexpr int kMaxClients = 40;

struct MonitorSettings {
  uint32_t level = 0xFFFFFFFFu;
  int32_t timestamp = -1; // 0: none; -1: colours and the idle clock; other: stamps only
  uint32_t device_mask = 0xFFFFFFFFu;
};

struct ClientRecord {
  enum class Stage { Free, Hello, SettingsAnswer, Delivery };
  Stage stage = Stage::Free;
  int socket = -1;
  uint64_t serial = 0; // tells records apart across compaction
  uint64_t process_id = 0;
  uint64_t device_address = 0;
  uint64_t control_unit = 0;
  uint64_t device_number = 0;
  std::string device_type; // escaped for the console
  std::string interface;
  std::string process_path;
  std::string peer_address;
  uint32_t peer_port = 0;
  std::string prompt;
  std::string last_stamp;
  uint8_t hello[128] = {};
  size_t hello_size = 0;
  size_t hello_reads = 0;
  uint8_t answer[zyn::monitor::kAckSize] = {};
  size_t answer_size = 0;
  uint8_t ack[zyn::monitor::kAckSize] = {};
  size_t ack_sent = zyn::monitor::kAckSize; // all sent: none pending
  uint64_t since_ms = 0;                    // start of the stage's wait
  ClientStream stream;

  bool AckPending() const { return ack_sent < sizeof ack; }
};

struct MonitorState {
  MonitorSettings settings;
  FILE* out = stdout;
  int in_fd = 0;
  MonitorClock* clock = &SystemMonitorClock();
  PeerOwnerLookup* owners = nullptr; // null: the kernel's table

  // Run-time state.
  bool stop = false;
  int listen_fd = -1;
  int epoll_fd = -1;
  bool in_watched = false;
  std::string in_line;
  std::array<ClientRecord, kMaxClients> clients;
  int active = 0;
  bool table_changed = true;
  bool line_start = true;
  uint64_t last_printer = 0; // serial; 0 = none
  uint64_t next_serial = 1;
  std::string connection_prompt;
  std::string current_piece;
  std::string own_prompt;
  std::string own_stamp;
  uint64_t redraw_due_ms = 0;
  // The idle clock is redrawn in place: only on a terminal, since a file
  // or pipe would keep every redraw.
  bool clock_shown = false;
};

// Serves on 127.0.0.1:port until stopped. 0 after a stop, 1 when the
// monitor could not start or its wait failed.
int run(MonitorState& state, uint16_t port);

// The pieces of run() after the listening socket, for connections made
// elsewhere (the session fuzz target feeds one over a socket pair).
// OpenLoop: the epoll set, with the listening socket when there is one
// and the console; CloseLoop ends it. AdoptClient serves a connected
// socket as if just accepted from peer on local, or closes it. ServePass:
// one pass of the loop, its wait as long as the clock says; the events
// handled, or -1 when the wait failed for good.
bool OpenLoop(MonitorState& state);
void CloseLoop(MonitorState& state);
bool AdoptClient(MonitorState& state, int fd, const sockaddr_in& peer, const sockaddr_in& local);
int ServePass(MonitorState& state);

// The zynmon mode after the banner: arguments (level, timestamp, mask),
// the start-up lines, then the server.
int ZynmonMode(int argc, char** argv, uint16_t port, MonitorState& state);

// The console print routine's colour sequences.
const char* ColourSequence(int code);
extern const char* const kResetSequence;

// "[YYYY-MM-DDThh:mm:ss.mmmZ] " for a UTC time in microseconds.
std::string FormatStamp(uint64_t wallUs);

} // namespace zynmon
