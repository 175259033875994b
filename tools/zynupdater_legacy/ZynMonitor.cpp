/*
 * Runs the trace monitor server around one epoll loop. ZynmonMode fills the settings and calls
 * run, which binds the port through Listen, opens the loop and repeats ServePass until the stop
 * flag is set or a wait fails. A pass closes gaps in the client table, applies time limits, waits
 * and hands events to Accept, ConsoleLine or Serve. A client goes from Hello through
 * SettingsAnswer to Delivery, where Drain prints pieces and acknowledges deliveries. All of it
 * shares one MonitorState, whose last_printer and line_start decide where console lines are
 * broken.
 */
#include "ZynMonitor.h"

#include "ZYNConstants.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>

namespace zynmon {

namespace mon = zyn::monitor;

// ---- clock -------------------------------------------------------------------

namespace {

class SystemClock : public MonitorClock {
public:
  uint64_t NowMs() override {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
  }
  uint64_t WallUs() override {
    timeval tv;
    gettimeofday(&tv, nullptr);
    return static_cast<uint64_t>(tv.tv_sec) * 1000000u + static_cast<uint64_t>(tv.tv_usec);
  }
  void SleepMs(uint64_t ms) override {
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    // nanosleep writes the time still left back into ts, so an interrupted sleep goes on with the
    // remainder instead of starting again.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {}
  }
  int WaitTimeoutMs(int64_t dueMs) override {
    if (dueMs < 0)
      return -1;
    // Capped before the cast: a wait beyond INT_MAX could otherwise turn negative, which epoll
    // takes as no timeout.
    return dueMs > INT_MAX ? INT_MAX : static_cast<int>(dueMs);
  }
};

} // namespace

MonitorClock& SystemMonitorClock() {
  static SystemClock clock;
  return clock;
}

// ---- console -----------------------------------------------------------------

namespace {

// Colour codes of the print routine; any other code has the default colour.
struct Colour {
  int code;
  const char* sequence;
};
constexpr Colour kColours[] = {
    {0, "\x1B[0;30m"},  {1, "\x1B[0;34m"},  {2, "\x1B[0;32m"},  {3, "\x1B[0;94m"},
    {4, "\x1B[0;31m"},  {5, "\x1B[0;35m"},  {6, "\x1B[0;33m"},  {7, "\x1B[0;97m"},
    {8, "\x1B[0;37m"},  {9, "\x1B[0;94m"},  {10, "\x1B[0;92m"}, {11, "\x1B[0;96m"},
    {12, "\x1B[0;91m"}, {13, "\x1B[0;95m"}, {14, "\x1B[0;93m"}, {128, "\x1B[0m"},
};

enum : int { kInfo = 2, kConnected = 3, kError = 4, kWarn = 6, kNote = 9, kDisconnected = 13, kValue = 14 };

std::string VFormat(const char* format, va_list args) {
  va_list copy;
  // The first vsnprintf uses up the list it is given, so it gets the copy and args stays fresh for
  // a second pass.
  va_copy(copy, args);
  char small[512];
  const int n = vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0)
    return std::string();
  // n leaves out the NUL: 511 characters still fit the small buffer, 512 need the second pass.
  if (static_cast<size_t>(n) < sizeof small)
    return std::string(small, static_cast<size_t>(n));
  std::string text(static_cast<size_t>(n) + 1, '\0');
  vsnprintf(&text[0], text.size(), format, args);
  text.resize(static_cast<size_t>(n));
  return text;
}

bool Colours(const MonitorState& s) { return s.settings.timestamp == -1; }

void Write(MonitorState& s, const std::string& text) { std::fwrite(text.data(), 1, text.size(), s.out); }

// Colour sequences are written only in the colour mode. With resetAfter false the colour stays on,
// so that later pieces of the same line share it until PrintPiece resets it at the line feed.
void Print(MonitorState& s, int colour, bool resetAfter, const std::string& text) {
  if (Colours(s)) {
    std::fputs(ColourSequence(colour), s.out);
    Write(s, text);
    std::fflush(s.out);
    if (resetAfter)
      std::fputs(kResetSequence, s.out);
  } else {
    Write(s, text);
  }
  std::fflush(s.out);
}

// Prints one server message and keeps the line state right. A message without a closing line feed
// leaves its line open and clears last_printer, so the next Msg continues on it: "Trying to close
// existing listener..." is followed by "Closed!" on the same line. Empty text changes nothing.
__attribute__((format(printf, 3, 4))) void Msg(MonitorState& s, int colour, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = VFormat(format, args);
  va_end(args);
  if (text.empty())
    return;
  // A client's open line is ended first, and what the client sends next
  // starts a line of its own with its prompt.
  if (s.last_printer != 0 && !s.line_start && text[0] != '\n')
    Write(s, "\n");
  Print(s, colour, true, text);
  s.line_start = text.back() == '\n';
  if (!s.line_start)
    s.last_printer = 0;
}

// The fresh own time stamp, for messages that start with "%s%s".
const char* Stamp(MonitorState& s) {
  s.own_stamp = FormatStamp(s.clock->WallUs());
  return s.own_stamp.c_str();
}

const char* Own(const MonitorState& s) { return s.own_prompt.c_str(); }

std::string ReadFirstLine(const std::string& path, size_t limit) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return std::string();
  std::string text(limit, '\0');
  in.read(&text[0], static_cast<std::streamsize>(limit));
  // Reading past the end sets the stream's fail state, but gcount still tells how much arrived;
  // files under /proc report no useful size beforehand.
  text.resize(static_cast<size_t>(in.gcount()));
  // The command line separates its arguments with NULs: the first is the program.
  const size_t end = text.find_first_of(std::string("\n\0", 2));
  if (end != std::string::npos)
    text.resize(end);
  return text;
}

void SetNonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL, 0);
  if (flags >= 0)
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

} // namespace

const char* const kResetSequence = "\x1B[0m";

const char* ColourSequence(int code) {
  for (const Colour& c : kColours)
    if (c.code == code)
      return c.sequence;
  return "\x1B[0;39m";
}

// Builds the same 27 characters that StartsWithStamp looks for. For wallUs 1500000 the seconds are
// 1 and the milliseconds 500000 / 1000 = 500, which gives "[1970-01-01T00:00:01.500Z] ".
std::string FormatStamp(uint64_t wallUs) {
  const time_t seconds = static_cast<time_t>(wallUs / 1000000u);
  const int ms = static_cast<int>(wallUs % 1000000u / 1000u);
  tm utc{};
  gmtime_r(&seconds, &utc);
  char date[32];
  std::strftime(date, sizeof date, "[%Y-%m-%dT%H:%M:%S", &utc);
  char text[48];
  std::snprintf(text, sizeof text, "%s.%03dZ] ", date, ms);
  return text;
}

// ---- clients -----------------------------------------------------------------

namespace {

// Client events carry their socket number as key. Descriptors are small and non-negative, so the
// two highest values cannot collide with one.
constexpr uint64_t kListenerKey = UINT64_MAX;
constexpr uint64_t kInputKey = UINT64_MAX - 1;

// A control unit of 0x1A, interface "NA", address 0, number 3 and type "NA2" give "1A/NA@0/3/NA2>
// ". The closing blank matters: PrintPiece takes it off for a piece of one byte.
std::string ClientPrompt(const ClientRecord& c) {
  char head[64];
  std::snprintf(head, sizeof head, "%llX/", static_cast<unsigned long long>(c.control_unit));
  char middle[64];
  std::snprintf(middle, sizeof middle, "@%llX/%llu/", static_cast<unsigned long long>(c.device_address),
                static_cast<unsigned long long>(c.device_number));
  return head + c.interface + middle + c.device_type + "> ";
}

bool Watch(MonitorState& s, int op, const ClientRecord& c, uint32_t events) {
  epoll_event ev{};
  ev.events = events;
  // The key is the socket and not the record's address, because Compact moves records to other
  // slots while their sockets stay registered.
  ev.data.u64 = static_cast<uint64_t>(c.socket);
  return epoll_ctl(s.epoll_fd, op, c.socket, &ev) == 0;
}

// The eight values stand in the order of the conversions in both messages of FactsBlock; a change
// to one needs the same change in the others.
#define ZYNMON_FACTS(c)                                                                                      \
  static_cast<unsigned long long>((c).process_id), static_cast<unsigned long long>((c).control_unit),        \
      (c).interface.c_str(), static_cast<unsigned long long>((c).device_address),                            \
      static_cast<unsigned long long>((c).device_number), (c).device_type.c_str(), (c).process_path.c_str(), \
      (c).peer_address.c_str()

// The block of client facts that announces a connection or its end.
void FactsBlock(MonitorState& s, bool connected, const ClientRecord& c) {
  // Kept for IdleRedraw, which starts its repeated line with this prompt.
  s.connection_prompt = c.prompt;
  const char* stamp = Stamp(s);
  if (connected)
    Msg(s, kConnected,
        "\n%s%sCONNECTED! \n[Process ID: %llu] \n[ZYNCU: %llX] \n[Interface: %s] \n[DevAddr: %llX] \n[Dev#: %llu] "
        "\n[DevType: %s] \n[Path: %s]  \n[IP: %s] \n[Port: %d]\n\n",
        stamp, c.prompt.c_str(), ZYNMON_FACTS(c), static_cast<int>(c.peer_port));
  else
    Msg(s, kDisconnected,
        "\n%s%sDISCONNECTED! \n[Process ID: %llu] \n[ZYNCU: %llX] \n[Interface: %s] \n[DevAddr: %llX] \n[Dev#: %llu] "
        "\n[DevType: %s] \n[Path: %s]  \n[IP: %s] \n[Port: %u]\n\n",
        stamp, c.prompt.c_str(), ZYNMON_FACTS(c), c.peer_port);
}
#undef ZYNMON_FACTS

// Gives a client without a usable hello something to be shown by, such as "NA2" for slot 2. The
// process id and device number keep the values the record already has.
void TemporaryIdentity(ClientRecord& c, int slot) {
  c.device_type = "NA" + std::to_string(slot);
  c.interface = "NA";
  c.process_path = "Process path cannot be determined";
  c.control_unit = 0;
  c.device_address = 0;
  c.prompt = ClientPrompt(c);
}

// Closes one client. The rest of the event batch is dropped by the caller:
// its records may have moved.
void Disconnect(MonitorState& s, ClientRecord& c) {
  // The facts have to be printed first, since the record is emptied further down.
  FactsBlock(s, false, c);
  // Taken out of epoll while the descriptor is still open; after the close its number may be given
  // to another connection.
  epoll_ctl(s.epoll_fd, EPOLL_CTL_DEL, c.socket, nullptr);
  ::close(c.socket);
  // No later output should take the open line for this client's.
  if (s.last_printer == c.serial)
    s.last_printer = 0;
  c = ClientRecord();
  // Dropping slot 1 of 0, 1 and 2 leaves active at 2 with live records in 0 and 2. A loop up to
  // active would miss slot 2, so the table must be compacted before it is walked or filled again.
  s.table_changed = true;
  s.line_start = true;
  --s.active;
  if (s.active > 0) {
    Msg(s, kNote, "%s%sNOTE : Remaining active connections: %d.\n\n", Stamp(s), Own(s), s.active);
  } else {
    Msg(s, kNote, "%s%sNOTE : All clients disconnected!\n", Stamp(s), Own(s));
    Msg(s, kNote, "%s%sNOTE : Monitoring ZYNAPI trace messages...\n", Stamp(s), Own(s));
  }
}

// Moves the used records to the front in their old order and counts them afresh. Adopt relies on
// this, as it puts a new client at index active, and so do the loops that stop at active.
void Compact(MonitorState& s) {
  int used = 0;
  for (int i = 0; i < kMaxClients; ++i) {
    if (s.clients[i].stage == ClientRecord::Stage::Free)
      continue;
    if (i != used)
      s.clients[used] = std::move(s.clients[i]);
    ++used;
  }
  // The slots behind the last used one may hold records that were moved from; a fresh record makes
  // them Free again.
  for (int i = used; i < kMaxClients; ++i)
    s.clients[i] = ClientRecord();
  s.active = used;
  s.table_changed = false;
}

// Ends the service without a DISCONNECTED block for each client. It walks all slots and not just
// the first active ones, since a gap may exist. The epoll descriptor is left to CloseLoop, and the
// stop flag ends both the event batch and the loop in run.
void StopRoutine(MonitorState& s) {
  for (int i = 0; i < kMaxClients; ++i) {
    ClientRecord& c = s.clients[i];
    if (c.stage == ClientRecord::Stage::Free)
      continue;
    shutdown(c.socket, SHUT_RDWR);
    ::close(c.socket);
    c = ClientRecord();
  }
  s.active = 0;
  if (s.listen_fd >= 0)
    ::close(s.listen_fd);
  s.listen_fd = -1;
  Msg(s, kNote, "%s%sNOTE : ZYN Monitor stopped!\n\n", Stamp(s), Own(s));
  s.stop = true;
}

// Serves a connection, or refuses and closes it.
bool Adopt(MonitorState& s, int fd, const sockaddr_in& peer, const sockaddr_in& local, uint64_t acceptedMs) {
  char address[INET_ADDRSTRLEN] = "";
  inet_ntop(AF_INET, &peer.sin_addr, address, sizeof address);
  ProcNetTcpOwners kernelTable;
  // A lookup set in the state replaces the kernel table.
  PeerOwnerLookup& owners = s.owners ? *s.owners : kernelTable;
  const PeerVerdict verdict = JudgePeer(owners, peer, local, geteuid());
  if (verdict != PeerVerdict::Served) {
    Msg(s, kWarn, "%s%sWARN : Connection from %s:%u refused: %s!\n", Stamp(s), Own(s), address, ntohs(peer.sin_port),
        verdict == PeerVerdict::NotFound ? "its owner cannot be determined" : "it belongs to another user");
    ::close(fd);
    return false;
  }
  if (s.active >= kMaxClients) {
    Msg(s, kWarn, "%s%sWARN : Connection from %s:%u refused: all %d client slots are in use!\n", Stamp(s), Own(s),
        address, ntohs(peer.sin_port), kMaxClients);
    ::close(fd);
    return false;
  }
  ClientRecord& c = s.clients[s.active];
  if (c.stage != ClientRecord::Stage::Free) {
    Msg(s, kError, "%s%sERROR: Something is wrong. Socket position %d not empty (%d)!\n", Stamp(s), Own(s), s.active,
        c.socket);
    ::close(fd);
    return false;
  }
  // Watch reads the socket from the record, so it is set before the registration. The stage stays
  // Free until that has succeeded.
  c.socket = fd;
  if (!Watch(s, EPOLL_CTL_ADD, c, EPOLLIN)) {
    Msg(s, kError, "%s%sERROR: epoll_ctl failed! Possible cause: %s", Stamp(s), Own(s), std::strerror(errno));
    ::close(fd);
    c = ClientRecord();
    return false;
  }
  c.stage = ClientRecord::Stage::Hello;
  c.serial = s.next_serial++;
  c.peer_address = address;
  c.peer_port = ntohs(peer.sin_port);
  // The hello limit runs from the accept, not from the first byte, so a client that connects and
  // stays silent is also caught.
  c.since_ms = acceptedMs;
  ++s.active;
  return true;
}

void Accept(MonitorState& s) {
  sockaddr_in peer{};
  socklen_t len = sizeof peer;
  const int fd = accept4(s.listen_fd, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) {
    Msg(s, kError, "%s%sERROR: accept failed! Possible cause: %s\n", Stamp(s), Own(s), std::strerror(errno));
    return;
  }
  // Taken before the messages and the owner lookup, whose time then counts towards the hello
  // limit.
  const uint64_t acceptedMs = s.clock->NowMs();
  Msg(s, kInfo, "\n%s%sINFO : Incoming CONNECTION...\n", Stamp(s), Own(s));
  int one = 1;
  if (setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) != 0)
    Msg(s, kError, "%s%sERROR: setsockopt failed! Possible cause: %s\n", Stamp(s), Own(s), std::strerror(errno));
  sockaddr_in local{};
  socklen_t localLen = sizeof local;
  // The owner lookup needs both ends of the connection to pick out the client's row.
  getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLen);
  Adopt(s, fd, peer, local, acceptedMs);
}

bool SendAck(MonitorState& s, ClientRecord& c);

// The hello is whole, or its time is up: identify the client, answer with
// the bytes received and send the settings.
bool FinishHello(MonitorState& s, ClientRecord& c, int slot) {
  const uint64_t helloEndMs = s.clock->NowMs();
  const HelloCheck check = CheckHello(c.hello, c.hello_size);
  c.process_id = static_cast<uint64_t>(check.hello.pid);
  c.device_number = check.hello.device_number;
  uint8_t answer[mon::kAckSize];
  // The count is what really arrived, so a client can compare it with what it sent.
  mon::EncodeAck(static_cast<int64_t>(c.hello_size), answer);
  const bool answered = send(c.socket, answer, sizeof answer, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof answer);
  if (check.valid) {
    c.control_unit = check.hello.control_unit;
    c.device_address = check.hello.device_address;
    c.device_type = EscapeField(check.hello.type, mon::kHelloTextSize);
    c.interface = EscapeField(check.hello.interface, mon::kHelloTextSize);
    std::string path;
    // The path comes from the process table and not from the client, and a pid of 0 or below has
    // no entry to read.
    if (check.hello.pid > 0)
      path = ReadFirstLine("/proc/" + std::to_string(check.hello.pid) + "/cmdline", 4096);
    c.process_path = path.empty() ? "Process path cannot be determined" : Escape(path.data(), path.size());
    c.prompt = ClientPrompt(c);
  } else {
    Msg(s, kError, "%s%sERROR: Could not establish client ID. ID length (%d) or ValidationID (%s) not match!\n",
        Stamp(s), Own(s), static_cast<int>(c.hello_size), Escape(check.tag.data(), check.tag.size()).c_str());
    Msg(s, kWarn, "%s%sWARN : Assigning temporary ID...\n\n", Stamp(s), Own(s));
    TemporaryIdentity(c, slot);
  }
  // Tested only now, so that the record has a prompt and facts for the messages of the drop.
  if (!answered)
    return false;
  uint8_t settings[mon::kSettingsSize];
  mon::Settings out;
  out.level = s.settings.level;
  // A value of -1 travels as 0xFFFFFFFF.
  out.timestamps = static_cast<uint32_t>(s.settings.timestamp);
  out.device_mask = s.settings.device_mask;
  mon::EncodeSettings(out, settings);
  if (send(c.socket, settings, sizeof settings, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof settings))
    return false;
  c.stage = ClientRecord::Stage::SettingsAnswer;
  // The wait for the settings answer is measured from the moment before the first send.
  c.since_ms = helloEndMs;
  return true;
}

void Connected(MonitorState& s, ClientRecord& c) {
  FactsBlock(s, true, c);
  // Device numbers wrap at 32 bits of mask: device 35 tests bit 3, which is 0x8. A cleared bit
  // causes a warning, and the connection is kept.
  if ((s.settings.device_mask & (1u << (c.device_number % 32))) == 0)
    Msg(s, kWarn,
        "%s%sWARN : This device's trace will not be received (ignored) by current setting! ([Device Mask] = 0x%X) "
        "\n\n",
        Stamp(s), Own(s), s.settings.device_mask);
  Msg(s, kNote, "%s%sNOTE : Total active connections: %d\n\n", Stamp(s), Own(s), s.active);
  c.stage = ClientRecord::Stage::Delivery;
  c.since_ms = s.clock->NowMs();
}

// Prints one piece, adding stamp and prompt only where a line begins. The piece is searched and
// measured in its raw form, while the escaped copy is what reaches the console; a line feed is
// therefore still found at the end.
void PrintPiece(MonitorState& s, ClientRecord& c, std::string piece) {
  if (!piece.empty() && piece[0] == '\0')
    piece.erase(0, 1);
  if (s.settings.timestamp != 0 && StartsWithStamp(piece.data(), piece.size())) {
    // The stamp is cut out and remembered, so it shows at the start of a line and not in the
    // middle of one. Later pieces without a stamp use the remembered one.
    c.last_stamp = Escape(piece.data(), kStampSize);
    piece.erase(0, kStampSize);
  }
  if (!piece.empty() && piece.back() == '\0')
    piece.pop_back();
  const std::string text = Escape(piece.data(), piece.size());
  // Set even when nothing is left to print, so IdleRedraw does not repeat an older piece.
  s.current_piece = text;
  if (piece.empty())
    return;
  std::string prefix;
  // Another client's or no client's line is open: it is ended, and this client starts with its own
  // prompt.
  if (s.last_printer != c.serial && !s.line_start) {
    Write(s, "\n");
    s.line_start = true;
  }
  if (s.line_start) {
    prefix = c.last_stamp + c.prompt;
    // For a bare line feed the blank after the prompt would only trail at the end of the line.
    if (piece.size() == 1)
      prefix.pop_back();
  }
  const bool lineEnd = piece.back() == '\n';
  // The first match wins: a piece with both "ERROR:" and "WARN :" gets the error colour. With -1
  // no sequence is written, and a colour begun earlier in the line goes on.
  int colour = -1;
  if (piece.find("ERROR:") != std::string::npos)
    colour = kError;
  else if (piece.find("WARN :") != std::string::npos)
    colour = kWarn;
  else if (piece.find("INFO :") != std::string::npos)
    colour = kInfo;
  if (colour >= 0) {
    Print(s, colour, false, prefix + text);
  } else {
    Write(s, prefix + text);
    std::fflush(s.out);
  }
  if (lineEnd && Colours(s)) {
    std::fputs(kResetSequence, s.out);
    std::fflush(s.out);
  }
  s.last_printer = c.serial;
  // After a carriage return the next output also starts with a prompt, although the colour is
  // reset at a line feed only.
  s.line_start = piece.back() == '\n' || piece.back() == '\r';
}

// True means that the acknowledgement is out or waits for room in the socket, and AckPending tells
// the two apart. False means that the client has to be dropped.
bool SendAck(MonitorState& s, ClientRecord& c) {
  while (c.AckPending()) {
    const ssize_t n = send(c.socket, c.ack + c.ack_sent, sizeof c.ack - c.ack_sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      // A send may take part of the record; the next one starts behind it.
      c.ack_sent += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Nothing more is read from this client until it takes its acknowledgement.
      c.since_ms = s.clock->NowMs();
      // Watching for EPOLLOUT replaces EPOLLIN, and Serve switches back once the rest is sent.
      return Watch(s, EPOLL_CTL_MOD, c, EPOLLOUT);
    }
    return false;
  }
  return true;
}

// Kept leaves the client as it is, Dropped asks the caller to disconnect it, and Stop ends the
// whole server.
enum class Outcome { Kept, Dropped, Stop };

// Handles every piece in the client's buffer, acknowledging each delivery,
// until the bytes are used or an acknowledgement has to wait.
Outcome Drain(MonitorState& s, ClientRecord& c) {
  while (!c.AckPending()) {
    // When an acknowledgement has to wait, the loop ends with unread bytes still in the stream;
    // Serve comes back here after it has been sent.
    ClientStream::Event ev = c.stream.Next();
    if (ev.kind == ClientStream::Event::Kind::None)
      return Outcome::Kept;
    if (ev.kind == ClientStream::Event::Kind::Stop) {
      Msg(s, kNote, "\n%s%sNOTE : Stop command received!\n", Stamp(s), Own(s));
      // The command's delivery gets no acknowledgement, because the server closes its connections
      // next.
      return Outcome::Stop;
    }
    for (int i = 0; i < ev.unknown_commands; ++i)
      Msg(s, kError, "%s%sERROR: Unknown command '%s'.\n", Stamp(s), Own(s), "RunCmd(");
    // A delivery with an unknown command is not printed from that point on but is still
    // acknowledged, so its sender does not wait in vain.
    if (!ev.suppressed)
      PrintPiece(s, c, std::move(ev.piece));
    if (ev.ended_by_nul) {
      mon::EncodeAck(static_cast<int64_t>(ev.delivery_size), c.ack);
      c.ack_sent = 0;
      if (!SendAck(s, c))
        return Outcome::Dropped;
    }
  }
  return Outcome::Kept;
}

// One readiness event of one client.
Outcome Serve(MonitorState& s, ClientRecord& c, int slot, uint32_t events) {
  if (c.AckPending()) {
    if (events & (EPOLLERR | EPOLLHUP))
      return Outcome::Dropped;
    if (!SendAck(s, c))
      return Outcome::Dropped;
    if (c.AckPending())
      return Outcome::Kept;
    if (!Watch(s, EPOLL_CTL_MOD, c, EPOLLIN))
      return Outcome::Dropped;
    c.since_ms = s.clock->NowMs();
    // The buffered bytes have already left the socket, and epoll would not report them again, so
    // they are handled here without a new event.
    return Drain(s, c);
  }
  uint8_t* space = nullptr;
  size_t room = 0;
  switch (c.stage) {
  case ClientRecord::Stage::Hello:
    // More than a hello in the first read is no hello of the link.
    space = c.hello + c.hello_size;
    room = c.hello_reads == 0 ? sizeof c.hello : mon::kHelloSize - c.hello_size;
    break;
  case ClientRecord::Stage::SettingsAnswer:
    space = c.answer + c.answer_size;
    // The read stops at the end of the answer. What the client sent right behind it stays in the
    // socket for the delivery stage.
    room = sizeof c.answer - c.answer_size;
    break;
  case ClientRecord::Stage::Delivery:
    // Space has to come before SpaceSize: it moves the unread bytes to the front and so changes
    // the room that is left.
    space = c.stream.Space();
    room = c.stream.SpaceSize();
    break;
  case ClientRecord::Stage::Free:
    return Outcome::Kept;
  }
  if (room == 0)
    return Outcome::Kept; // a read of nothing would look like the peer's close
  const ssize_t n = recv(c.socket, space, room, 0);
  if (n == 0)
    return Outcome::Dropped;
  // These three errors mean that there is nothing to read just now; any other ends the connection.
  if (n < 0)
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? Outcome::Kept : Outcome::Dropped;
  const size_t got = static_cast<size_t>(n);
  switch (c.stage) {
  case ClientRecord::Stage::Hello:
    c.hello_size += got;
    ++c.hello_reads;
    if (c.hello_size >= mon::kHelloSize && !FinishHello(s, c, slot))
      return Outcome::Dropped;
    return Outcome::Kept;
  case ClientRecord::Stage::SettingsAnswer:
    c.answer_size += got;
    if (c.answer_size == sizeof c.answer)
      Connected(s, c);
    return Outcome::Kept;
  default:
    c.stream.Added(got);
    // Every read starts the stall limit anew, so a long delivery is kept as long as bytes go on
    // arriving.
    c.since_ms = s.clock->NowMs();
    return Drain(s, c);
  }
}

// The limit of the client's current wait, in monitor clock time; 0 = none.
uint64_t DueMs(const ClientRecord& c) {
  if (c.AckPending())
    return c.since_ms + kAckLimitMs;
  switch (c.stage) {
  case ClientRecord::Stage::Hello:
    return c.since_ms + kHelloLimitMs;
  case ClientRecord::Stage::SettingsAnswer:
    return c.since_ms + kSettingsAnswerLimitMs;
  case ClientRecord::Stage::Delivery:
    return c.stream.MidDelivery() ? c.since_ms + kDeliveryStallLimitMs : 0;
  default:
    return 0;
  }
}

// Why a client whose limit has passed is dropped.
std::string StallReason(const ClientRecord& c) {
  const auto waited = [](const char* what, uint64_t ms) {
    return std::string(what) + " for " + std::to_string(ms) + " ms";
  };
  if (c.AckPending())
    return waited("it took no acknowledgement of the server's", kAckLimitMs);
  switch (c.stage) {
  case ClientRecord::Stage::Hello:
    return "its hello could not be answered";
  case ClientRecord::Stage::SettingsAnswer:
    return waited("it did not answer the settings", kSettingsAnswerLimitMs);
  default:
    return waited("its delivery stopped before its end", kDeliveryStallLimitMs);
  }
}

// Applies the limits that have passed. True when a client was dropped.
bool ApplyLimits(MonitorState& s) {
  const uint64_t now = s.clock->NowMs();
  for (int i = 0; i < s.active; ++i) {
    ClientRecord& c = s.clients[i];
    const uint64_t due = DueMs(c);
    if (c.stage == ClientRecord::Stage::Free || due == 0 || now < due)
      continue;
    // What the limit prints overwrites the running clock, as event output does.
    if (s.clock_shown && s.line_start)
      Print(s, kWarn, true, "\r");
    // A short hello is served all the same, with what has arrived by now;
    // every other limit drops the client.
    if (c.stage == ClientRecord::Stage::Hello) {
      // Fetches what came in since the last event, without waiting. The room is above zero,
      // because a whole hello has already been answered by Serve.
      const ssize_t n = recv(c.socket, c.hello + c.hello_size, mon::kHelloSize - c.hello_size, MSG_DONTWAIT);
      if (n > 0)
        c.hello_size += static_cast<size_t>(n);
      // On success the client is in its next stage with a new limit and is not dropped.
      if (FinishHello(s, c, i))
        continue;
    }
    Msg(s, kWarn, "%s%sWARN : Dropping the client at %s:%u: %s!\n", Stamp(s), Own(s), c.peer_address.c_str(),
        c.peer_port, StallReason(c).c_str());
    if (c.prompt.empty())
      TemporaryIdentity(c, i);
    Disconnect(s, c);
    // The table may now have a gap, so the walk ends; further limits that have passed are applied
    // in the next pass, after Compact.
    return true;
  }
  return false;
}

// Only a line read from the console stops the server; the end of its
// input, or an input epoll cannot watch, leaves it running.
bool ConsoleLine(MonitorState& s) {
  char buf[256];
  const ssize_t n = read(s.in_fd, buf, sizeof buf);
  // ENTER stops the server, with or without text before it. Input that holds no line feed is read
  // and ignored.
  if (n > 0)
    return std::memchr(buf, '\n', static_cast<size_t>(n)) != nullptr;
  if (n < 0 && (errno == EAGAIN || errno == EINTR))
    return false;
  // An input at its end stays readable, and epoll would report it in every pass without a pause.
  epoll_ctl(s.epoll_fd, EPOLL_CTL_DEL, s.in_fd, nullptr);
  s.in_watched = false;
  return false;
}

// ---- start-up ------------------------------------------------------------------

std::string OwnName() {
  std::string name = ReadFirstLine("/proc/" + std::to_string(getpid()) + "/comm", 256);
  return name.empty() ? "Unknown" : name;
}

// TCP may deliver a record in parts, so it reads until size bytes are there. The receive timeout
// of the socket applies to each recv, and a close, an error or a timeout gives false.
bool ReadAll(int fd, uint8_t* p, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = recv(fd, p + done, size - done, 0);
    if (n <= 0)
      return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Asks the monitor holding the port to stop, speaking the link as a client.
// Every step is bounded: a holder that stays silent fails the take-over.
int StopHolder(MonitorState& s, uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    Msg(s, kError, "ERROR: Could not create socket! Possible cause: %s", std::strerror(errno));
  // timeval wants seconds and microseconds apart: 1500 ms would become 1 and 500000.
  timeval limit{kTakeoverExchangeMs / 1000, (kTakeoverExchangeMs % 1000) * 1000};
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  inet_pton(AF_INET, zyn::kMonitorAddress, &to.sin_addr);
  // The chain stops at the first failure, so a failed socket call is not followed by calls on its
  // descriptor.
  bool ok = fd >= 0 && setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) == 0 &&
            setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) == 0 &&
            connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
  if (ok) {
    mon::Hello hello;
    hello.pid = getpid();
    hello.device_number = 65535;
    std::memcpy(hello.tag, zyn::kMonitorValidationTag, sizeof hello.tag);
    std::strcpy(hello.type, "ServerTerminator");
    std::strcpy(hello.interface, "SOCKET");
    uint8_t record[mon::kHelloSize];
    mon::EncodeHello(hello, record);
    uint8_t answer[mon::kAckSize];
    uint8_t settings[mon::kSettingsSize];
    // The steps mirror FinishHello: the acknowledgement has to name the size of the hello, and the
    // settings follow. They are answered before the command is sent, because a monitor looks for
    // commands only in the delivery stage.
    ok = send(fd, record, sizeof record, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof record) &&
         ReadAll(fd, answer, sizeof answer) && mon::DecodeAck(answer) == static_cast<int64_t>(sizeof record) &&
         ReadAll(fd, settings, sizeof settings);
    if (ok) {
      mon::EncodeAck(static_cast<int64_t>(sizeof settings), answer);
      ok = send(fd, answer, sizeof answer, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof answer);
    }
  }
  if (!ok) {
    Msg(s, kError, "\n%s%sERROR: Connect failed! Possible cause: %s.\n", Stamp(s), Own(s), std::strerror(errno));
    errno = 0;
    if (fd >= 0)
      ::close(fd);
    Msg(s, kError, "Failed!!!\n");
    Msg(s, kError, "\n%s%sERROR: Unable to close external listener! Exiting...\n", Stamp(s), Own(s));
    return 1;
  }
  static const char kStop[] = "RunCmd(0);";
  // The string's NUL is not sent; the matcher answers at the semicolon without one.
  const ssize_t written = send(fd, kStop, sizeof kStop - 1, MSG_NOSIGNAL);
  if (written != static_cast<ssize_t>(sizeof kStop - 1)) {
    Msg(s, kError, "\n%s%sERROR: write returned %u! Possible cause: %s\n", Stamp(s), Own(s),
        static_cast<unsigned>(written), std::strerror(errno));
    Msg(s, kError, "\n%s%sERROR: Unable to quit existing ZYN Monitor!\n", Stamp(s), Own(s));
    errno = 0;
    ::close(fd);
    s.clock->SleepMs(1);
    Msg(s, kError, "Failed!!!\n");
    Msg(s, kError, "\n%s%sERROR: Unable to close external listener! Exiting...\n", Stamp(s), Own(s));
    return 1;
  }
  ::close(fd);
  s.clock->SleepMs(1);
  Msg(s, kInfo, "Closed!\n");
  return 0;
}

// The listening socket; an older monitor on the port is asked to stop, and
// the port is then tried again for a bounded time.
int Listen(MonitorState& s, uint16_t port) {
  bool stopped = false;
  uint64_t giveUp = 0;
  for (;;) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      Msg(s, kError, "%s%sERROR: Could not create socket! Possible cause: %s\n", Stamp(s), Own(s),
          std::strerror(errno));
      return -1;
    }
    int one = 1;
    // Lets the bind succeed while old connections on the port are still in TIME_WAIT; a monitor
    // that is listening there still makes it fail.
    if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) != 0) {
      Msg(s, kError, "%s%sERROR: setsockopt failed! Possible cause: %s\n", Stamp(s), Own(s), std::strerror(errno));
      ::close(fd);
      return -1;
    }
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    inet_pton(AF_INET, zyn::kMonitorAddress, &at.sin_addr);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0)
      return fd;
    // Kept because close and the calls for the message may change errno before it is reported.
    const int cause = errno;
    ::close(fd);
    if (stopped) {
      if (s.clock->NowMs() < giveUp) {
        s.clock->SleepMs(1);
        continue;
      }
      Msg(s, kError, "\n%s%sERROR: bind failed! Possible cause: %s\n", Stamp(s), Own(s), std::strerror(cause));
      Msg(s, kError, "\n%s%sERROR: Unable to close external listener! Exiting...\n", Stamp(s), Own(s));
      return -1;
    }
    Msg(s, kWarn, "%s%sWARN : bind failed! Possible cause: %s\n", Stamp(s), Own(s), std::strerror(cause));
    Msg(s, kInfo, "%s%sINFO : Trying to close existing listener...", Stamp(s), Own(s));
    errno = 0;
    if (StopHolder(s, port) != 0)
      return -1;
    stopped = true;
    // The time counts from the delivered stop command, and within it a bind is tried about every
    // millisecond.
    giveUp = s.clock->NowMs() + kTakeoverBindLimitMs;
  }
}

// ---- the idle console ------------------------------------------------------------

void IdleRedraw(MonitorState& s) {
  if (s.line_start) {
    Stamp(s);
    // The carriage return without a line feed keeps the cursor in the row, so each redraw
    // overwrites the one before and the line still counts as not begun.
    Print(s, kWarn, true, "\r" + s.own_stamp);
  } else {
    s.own_stamp.clear();
    // An open line is written again from its start instead, with no clock in front of it.
    Write(s, "\r" + s.connection_prompt + s.current_piece);
  }
  std::fflush(s.out);
}

} // namespace

// Works without a listener too: with listen_fd below 0 clients come in through AdoptClient alone.
// On failure nothing stays open that this function opened.
bool OpenLoop(MonitorState& s) {
  s.epoll_fd = epoll_create1(EPOLL_CLOEXEC);
  if (s.epoll_fd < 0) {
    Msg(s, kError, "%s%sERROR: epoll_create failed! Possible cause: %s\n", Stamp(s), Own(s), std::strerror(errno));
    return false;
  }
  epoll_event ev{};
  if (s.listen_fd >= 0) {
    ev.events = EPOLLIN | EPOLLPRI | EPOLLERR | EPOLLHUP;
    ev.data.u64 = kListenerKey;
    if (epoll_ctl(s.epoll_fd, EPOLL_CTL_ADD, s.listen_fd, &ev) != 0) {
      Msg(s, kError, "%s%sERROR: epoll_ctl failed! Possible cause: %s\n", Stamp(s), Own(s), std::strerror(errno));
      CloseLoop(s);
      return false;
    }
  }
  ev.events = EPOLLIN;
  ev.data.u64 = kInputKey;
  // A console that cannot be watched (a file, /dev/null) leaves only the
  // stop command.
  s.in_watched = epoll_ctl(s.epoll_fd, EPOLL_CTL_ADD, s.in_fd, &ev) == 0;
  s.line_start = true;
  // Makes the first pass run Compact, so active matches the records whatever the state held
  // before.
  s.table_changed = true;
  s.last_printer = 0;
  s.redraw_due_ms = s.clock->NowMs() + 1;
  // The clock depends on overwriting its row, which needs a terminal; output sent to a file gets
  // none.
  s.clock_shown = Colours(s) && isatty(fileno(s.out)) == 1;
  return true;
}

void CloseLoop(MonitorState& s) {
  if (s.epoll_fd >= 0)
    ::close(s.epoll_fd);
  // A second call then does nothing.
  s.epoll_fd = -1;
}

bool AdoptClient(MonitorState& s, int fd, const sockaddr_in& peer, const sockaddr_in& local) {
  // The hello limit starts with this call.
  return Adopt(s, fd, peer, local, s.clock->NowMs());
}

// Does one round: compact, limits, wait, events. It returns the number of events, 1 after a limit
// dropped a client, 0 when nothing happened or a signal interrupted the wait, and -1 when the
// server cannot go on.
int ServePass(MonitorState& s) {
  if (s.table_changed)
    Compact(s);
  // Returns at once, so the gap is closed before the table is used for the wait.
  if (ApplyLimits(s))
    return 1;
  // The nearest limit, and in the colour mode the clock redraw.
  const uint64_t now = s.clock->NowMs();
  uint64_t due = 0;
  for (int i = 0; i < s.active; ++i) {
    const uint64_t d = DueMs(s.clients[i]);
    if (d != 0 && (due == 0 || d < due))
      due = d;
  }
  if (s.clock_shown && (due == 0 || s.redraw_due_ms < due))
    due = s.redraw_due_ms;
  // With now at 1000, a limit at 1250 waits 250 ms. One that has passed waits 0, because the
  // unsigned difference would wrap to a huge value, and no limit at all gives -1.
  const int timeout = s.clock->WaitTimeoutMs(due == 0 ? -1 : static_cast<int64_t>(due > now ? due - now : 0));
  epoll_event events[kMaxClients];
  const int n = epoll_wait(s.epoll_fd, events, kMaxClients, timeout);
  if (n < 0) {
    // Stamp and Msg run before the second use and may overwrite errno.
    const int cause = errno;
    Msg(s, kWarn, "%s%sWARN : epoll_wait failed! Possible cause: %s\n", Stamp(s), Own(s), std::strerror(cause));
    if (cause == EINTR) {
      Msg(s, kInfo, "%s%sINFO : Recovering from interuption. Continue monitoring...\n", Stamp(s), Own(s));
      return 0;
    }
    Msg(s, kError, "%s%sERROR: Could not recover from %s. Terminating ZYN Monitor!\n", Stamp(s), Own(s),
        std::strerror(cause));
    for (ClientRecord& c : s.clients)
      if (c.stage != ClientRecord::Stage::Free)
        ::close(c.socket);
    if (s.listen_fd >= 0)
      ::close(s.listen_fd);
    s.listen_fd = -1;
    return -1;
  }
  if (s.clock_shown) {
    if (n == 0) {
      // The wait may also have ended for a client's limit, so the redraw is done only when its own
      // time has come.
      if (s.clock->NowMs() >= s.redraw_due_ms) {
        IdleRedraw(s);
        s.redraw_due_ms = s.clock->NowMs() + 1;
      }
      return 0;
    }
    // Moves the cursor back to the start of the clock's row, and the output of the events
    // overwrites it.
    if (s.line_start)
      Print(s, kWarn, true, "\r");
    std::fflush(s.out);
    s.redraw_due_ms = s.clock->NowMs() + 1;
  }
  for (int e = 0; e < n && !s.stop; ++e) {
    const uint64_t key = events[e].data.u64;
    if (key == kListenerKey) {
      Accept(s);
      continue;
    }
    if (key == kInputKey) {
      if (ConsoleLine(s))
        StopRoutine(s);
      continue;
    }
    int slot = -1;
    // The record is looked up by socket for each event. A key that no longer belongs to a client
    // is skipped.
    for (int i = 0; i < s.active; ++i)
      if (s.clients[i].stage != ClientRecord::Stage::Free && static_cast<uint64_t>(s.clients[i].socket) == key)
        slot = i;
    if (slot < 0)
      continue;
    ClientRecord& c = s.clients[slot];
    const Outcome outcome = Serve(s, c, slot, events[e].events);
    if (outcome == Outcome::Stop) {
      StopRoutine(s);
      break;
    }
    if (outcome == Outcome::Dropped) {
      // A client that left before its hello was handled has no prompt yet, and the disconnect
      // messages need one.
      if (c.prompt.empty())
        TemporaryIdentity(c, slot);
      Disconnect(s, c);
      // Events left over are not lost: epoll reports them again in the next pass, when the table
      // has been compacted.
      break;
    }
  }
  return n;
}

int run(MonitorState& s, uint16_t port) {
  // Writing to a pipe or socket whose reader is gone then returns an error instead of ending the
  // process.
  signal(SIGPIPE, SIG_IGN);
  // Needed before Listen, whose messages already print it.
  s.own_prompt = std::to_string(getpid()) + "/" + OwnName() + "> ";
  for (ClientRecord& c : s.clients)
    c = ClientRecord();
  s.active = 0;

  s.listen_fd = Listen(s, port);
  if (s.listen_fd < 0)
    return 1;
  if (listen(s.listen_fd, 10) != 0) {
    Msg(s, kError, "%s%sERROR: listen failed! Possible cause: %s\n", Stamp(s), Own(s), std::strerror(errno));
    ::close(s.listen_fd);
    return 1;
  }
  // A connection can vanish between the event and the accept, and a blocking accept would then
  // hold up all clients.
  SetNonBlocking(s.listen_fd);
  Msg(s, kNote, "\n%s%sNOTE : ZYN Monitor started!\n", Stamp(s), Own(s));

  if (!OpenLoop(s)) {
    ::close(s.listen_fd);
    return 1;
  }
  // Closes the epoll descriptor on both ways out of the loop, the stop and the failed wait.
  std::unique_ptr<MonitorState, void (*)(MonitorState*)> epollGuard(&s, [](MonitorState* state) { CloseLoop(*state); });
  while (!s.stop)
    if (ServePass(s) < 0)
      return 1;
  return 0;
}

// ---- the mode ------------------------------------------------------------------

int ZynmonMode(int argc, char** argv, uint16_t port, MonitorState& s) {
  int values[3] = {-1, -1, -1};
  for (int i = 0; i < 3 && 2 + i < argc; ++i) {
    int v = 0;
    if (std::sscanf(argv[2 + i], "%d", &v) == 1)
      values[i] = v;
  }
  s.settings.level = static_cast<uint32_t>(values[0]);
  // Set before the first output, because Colours decides by this value.
  s.settings.timestamp = values[1];
  s.settings.device_mask = static_cast<uint32_t>(values[2]);

  Write(s, "INFO : Starting ZYN Monitor!\n");
  if (Colours(s))
    std::fputs(kResetSequence, s.out);
  std::fflush(s.out);
  Msg(s, kInfo, "INFO : This ZYN Monitor supports ZYNAPI version 44757 or later.\n");
  Msg(s, kWarn, "WARN : If run as an elevated process, only other elevated processes can be monitored!\n");
  Msg(s, kValue, "NOTE : Press ENTER to exit if run in a console terminal!\n\n");
  Msg(s, kInfo, "INFO : ZYNMonitor Settings:\n");
  const struct {
    const char* label;
    uint32_t value;
  } rows[] = {{"INFO : [Trace Level] = ", s.settings.level},
              {"INFO : [Timestamp]   = ", static_cast<uint32_t>(s.settings.timestamp)},
              {"INFO : [Device Mask] = ", s.settings.device_mask}};
  for (const auto& row : rows) {
    // Label and value are two messages so that they differ in colour. The label ends without a
    // line feed, which lets the value follow on its line.
    Msg(s, kInfo, "%s", row.label);
    Msg(s, kValue, "0x%X\n", row.value);
  }
  // Cleared so that a state that was stopped before can be run again.
  s.stop = false;
  const int rc = run(s, port);
  if (Colours(s))
    std::fputs(kResetSequence, s.out);
  std::fflush(s.out);
  return rc;
}

} // namespace zynmon
