// Sequences of reads of one Gen5/6 device and of what disturbs them, through
// the exported functions and the library's own device classes on the
// simulated boards: dumps, GetData and record slots; disarm, arm and
// trigger, the streaming stop; a board that keeps what it was asked for,
// sends it late or in part, a transport that holds what the board sent past
// its data path, or a transfer that fails or ends short; the close kinds
// and a new find; a second thread's read, and a close, a disarm or a
// streaming stop while a read waits inside its transfer. Every word of the
// simulated memory says where it came from (its address, or its record, lane and sample), so each
// answer is checked by its own bytes: a success holds exactly its window (a
// page read the page the trigger registers name) and, while the board sends
// all it owes, comes at the link's pace; a refusal comes within its bound on
// the library clock and logs why on its own thread; a read the board could
// serve is not refused; a close answers and ends within its bound. At the
// end of a sequence the unit is gone and with it every thread and
// descriptor it made.
//
// The tests run fixed sequences; the fuzz target takes them from bytes. No
// step sleeps for real: the board's waits are bounded real waits for the
// transports' own threads, and the clock moves on its own only while a
// transfer waits for data the board does not hold.
#pragma once

#include "Gen56ReadBoards.h"
#include "Waits.h"

#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace zyntest {

// Every board in the enum's order, which the fuzz seeds number boards by.
template <size_t... I> constexpr std::array<Gen56Board, sizeof...(I)> EveryBoard(std::index_sequence<I...>) {
  return {Gen56Board(I)...};
}
constexpr auto kSeqBoards = EveryBoard(std::make_index_sequence<std::size(kGen56Facts)>());

// The fuzz target's inputs name the kinds by their number: new ones go last.
enum class Op : uint8_t {
  kDump,           // a window of the memory no record uses (a, b: where; c: how long)
  kDumpPastEnd,    // a window ending past the DRAM's end, or (a == 255) all of 0..0xFFFFFFFF
  kGetData,        // records, channels and samples (a, b, c)
  kRecords,        // whole record slots (a, b)
  kDisarm,
  kArmAndTrigger,  // every record acquired again
  kStopStreaming,  // streaming started and stopped, the records acquired again
  kSlowBoard,      // the board keeps back what it is asked for from now on
  kBoardWell,      // it sends what it is asked for again (what it kept stays kept)
  kLateSend,       // it sends what it kept, and all from now on
  kPartSent,       // it sends the first (a + 1) × 2 KiB of each window, keeps the rest
  kFailedTransfer, // the next data transfer fails before a byte moved
  kClose,          // a close kind (a), then a new find and set-up
  kTwoReads,       // a read on a second thread (a: GetData or a dump) beside a dump
  kPages,          // the records closed, one record acquired and read page by page (a), the records again
  kGetDataPastEnd, // GetData of records past the last (a even) or of samples past a record's end: refused
  kHeldPastPath,   // what the board sends stops past its data path, in the USB 3 bridge or the PCIe engine
                   // (a odd) for the next single read, or goes on to the host again (a even); what was
                   // held stays held
  kShortTransfer,  // as kPartSent, and the next transfer that got a part ends at once: short (PCIe, USB 2.0)
                   // or with an I/O error (USB 3)
  // While a read (b odd: GetData, else a dump of c words) waits inside its
  // transfer on another thread, the board keeping what it is asked for:
  kCloseInsideRead,  // a close kind (a), then a new find and set-up
  kDisarmInsideRead, // a disarm
  kStopInsideRead,   // a streaming stop
  kCount
};

inline const char* NameOf(Op op) {
  const char* names[] = {"Dump",       "DumpPastEnd", "GetData",  "Records",  "Disarm",         "ArmAndTrigger",
                         "StopStreaming", "SlowBoard", "BoardWell", "LateSend", "PartSent", "FailedTransfer",
                         "Close",      "TwoReads",    "Pages",    "GetDataPastEnd", "HeldPastPath",
                         "ShortTransfer", "CloseInsideRead", "DisarmInsideRead", "StopInsideRead"};
  static_assert(sizeof names / sizeof names[0] == size_t(Op::kCount), "a name for each kind");
  return op < Op::kCount ? names[unsigned(op)] : "?";
}

struct Step {
  Op op;
  uint8_t a = 0, b = 0, c = 0;
};

// Threads and open descriptors of this process.
struct Census {
  size_t threads = 0, fds = 0;
  static size_t Entries(const char* dir) {
    size_t n = 0;
    if (DIR* d = opendir(dir)) {
      while (const dirent* e = readdir(d))
        n += e->d_name[0] != '.' ? 1 : 0;
      closedir(d);
    }
    return n;
  }
  // The listing's own descriptor is not counted.
  static Census Now() { return {Entries("/proc/self/task"), Entries("/proc/self/fd") - 1}; }
};

// Sample n of lane L in record r of the ZYN721's records: a ramp of its own
// in each record and lane.
inline uint32_t Zyn721SeqSample(unsigned r, unsigned lane, unsigned n) {
  return (0x100u * (r + 1) + 5u * n + 0x3C5u * lane) & 0xFFF;
}

class ReadSequence : public Gen56Reads {
public:
  using Report = std::function<void(const std::string&)>;

  // Runs `steps` on a board of kind `board`; each fault found goes to
  // `report`.
  void Run(Gen56Board board, const std::vector<Step>& steps, const Report& report) {
    m_report = report;
    m_kind = board;
    PlaceSeqBoard();
    // The race detector starts a thread of its own at the process's first
    // thread: that one is made before the count.
    std::thread([] {}).join();
    const Census before = Census::Now();
    m_step = "the first find";
    bool ok = FindAndSetUp();
    for (size_t k = 0; ok && k < steps.size(); ++k) {
      std::ostringstream name;
      name << "step " << k << " (" << NameOf(steps[k].op) << " " << int(steps[k].a) << "," << int(steps[k].b) << ","
           << int(steps[k].c) << ")";
      m_step = name.str();
      // A stalled path holds what the board sends for one read: the next
      // step, if it is a single read that begins with nothing on its way.
      // The library's own drops (a settling read, a restart, a close) ask
      // the path for what it holds, and a real bridge gives it up: a stall
      // that outlasts one of them would be no board's.
      const Op op = steps[k].op;
      const bool stalled = op != Op::kHeldPastPath && PathStalled();
      if (stalled && (Undelivered() || (op != Op::kDump && op != Op::kGetData && op != Op::kRecords)))
        EndPathStall();
      ok = RunStep(steps[k]);
      if (stalled)
        EndPathStall();
    }
    // The unit goes on the clock too: its close may wait for the board.
    m_step = "the end";
    const bool well = ok && Sends();
    const Answer end = Call([this] {
      if (m_cu != nullptr)
        DeleteZYNControlUnit(m_cu);
      return 1;
    });
    m_cu = nullptr;
    if (!ok || !CloseTime(end, well, "the unit's delete"))
      return;
    Census now;
    if (!WaitUntil([&] {
          now = Census::Now();
          return now.threads <= before.threads && now.fds <= before.fds;
        }))
      Fault("threads " + std::to_string(before.threads) + " -> " + std::to_string(now.threads) + ", descriptors " +
            std::to_string(before.fds) + " -> " + std::to_string(now.fds) + " once the unit is gone");
  }

protected:
  struct Answer {
    int rc = -1;
    uint64_t ns = 0;
    long long tid = 0;
    uint64_t at = 0; // when it answered
  };
  static constexpr unsigned kTimeoutMs = 300;
  // Records of several pages each, few enough that each arm costs little.
  static constexpr unsigned kSeqRecords = 8, kSeqSamples = 2048;
  // The longest a read may take to answer on the library clock: a wait for
  // what an earlier read was owed and one transfer of its own, each at most
  // the USB 2.0 ring's fixed second, and the close's clean-up.
  static constexpr uint64_t kReadBoundNs = 4000000000ull;
  static constexpr uint64_t kPcieWaitSliceNs = 20000000ull;
  static constexpr uint32_t kFreeFirst = 0x800000, kDramEnd = 0xFFFFFF;
  // The words of the pages a page walk reads say their own 32-bit index.
  static constexpr uint32_t kPageMark = 0xA0000000;

  // What a read of a board that sends all it owes costs on the library
  // clock: the link's time for its bytes, bounded by that of 1 MiB (over
  // USB 2.0 its packets' bus time, over PCIe the link rate; the USB 3 fake
  // answers at once). Right only after a transfer time-out is far past it.
  uint64_t PromptNs() const {
    constexpr uint64_t kMiB = uint64_t(1) << 20;
    if (m_usb2 != nullptr && m_usb2->packet_size > 0)
      return kMiB / m_usb2->packet_size * m_usb2->bulk_packet_ns;
    if (m_node == nullptr || m_node->link_bytes_per_s == 0)
      return 0;
    return kMiB * 1000000000ull / m_node->link_bytes_per_s;
  }
  // What a close may spend on bytes an earlier read left owed: over USB 2.0
  // the data ring's fixed second, over USB 3 the transfer time-out; PCIe
  // drops them at once.
  uint64_t SettleNs() const {
    if (m_usb2 != nullptr)
      return 1000000000ull;
    if (m_bridge != nullptr)
      return uint64_t(kTimeoutMs) * 1000000ull;
    return 0;
  }


  bool Fault(const std::string& what) {
    m_report(NameOf(m_kind) + ", " + m_step + ": " + what);
    return false;
  }

  void PlaceSeqBoard() {
    PlaceBoard(m_kind);
    m_pattern.samples = Zyn721SeqSample;
    // Every record starts at the first cycle of its slot.
    m_processor->record_first_page = [](uint32_t, uint32_t) { return 0u; };
    m_processor->record_first_cycle = [](uint32_t, uint32_t) { return 0u; };
    // A board that keeps what it was asked for sends nothing into the
    // transfers meanwhile.
    Gen5Processor* p = m_processor;
    if (m_node != nullptr)
      m_node->data_ready = [p] { return !p->Holding() || p->PendingData() > 0; };
    if (m_bridge != nullptr)
      m_bridge->data_ready = [p, ready = m_bridge->data_ready] {
        return (!p->Holding() || p->PendingData() > 0) && ready();
      };
    if (m_usb2 != nullptr)
      m_usb2->fill = [p, fill = m_usb2->fill](uint8_t* data, size_t bytes) {
        return p->Holding() && p->PendingData() == 0 ? size_t(0) : fill(data, bytes);
      };
  }

  // Found as device 1 (in a new unit once the old one went), its records
  // set up and acquired.
  bool FindAndSetUp() {
    void*& cu = m_cu;
    const std::string dir = Dir();
    if (Timed({[&cu, dir] { return FindAgain(cu, dir); }}) != 1)
      return Fault("the board is not found" + Errors());
    if (m_zyn721 && ZYN_SetInterleavingMode(m_cu, 1, 0) != 1)
      return Fault("interleaving off" + Errors());
    if (ZYN_SetTransferTimeout(m_cu, 1, kTimeoutMs) != 1)
      return Fault("the transfer time-out" + Errors());
    if (ZYN_MultiRecordSetup(m_cu, 1, kSeqRecords, kSeqSamples) != 1)
      return Fault("the record set-up" + Errors());
    m_channels = unsigned(ZYN_GetNofChannels(m_cu, 1));
    m_bpw = m_processor->transfer_word_bytes;
    // The record slots as the board lays them out.
    const uint64_t c = Reg("WORDS_PER_PAGE_ADDR") + 1, bits = Reg("N_OF_BITS_ADDR") + 1;
    const uint64_t d = c * bits / m_processor->dram_word_bits;
    m_ppr = Reg("MAX_PAGES_ADDR") + 1;
    m_slot = m_ppr * d + 2;
    m_base = Reg("DRAM_PHYS_START_ADDR");
    if (!m_zyn721 && !m_packed) {
      // The samples as the board's data format packs them: two of the ADC's
      // width a word, of 16 bits in 32, or one of 32.
      const bool two = TwoChannelGen5(m_kind);
      const unsigned adc = FactsOf(m_kind).adc_bits;
      const int format = ZYN_GetDataFormat(m_cu, 1);
      if (format < 0 || format > 3)
        return Fault("the data format reads " + std::to_string(format));
      const unsigned bits[] = {2 * adc, 32, 32, 32}, width[] = {adc, adc, 16, 32};
      m_packing = Gen5Packing{bits[format], width[format], format == 3 ? 1u : 2u, two, unsigned(c)};
      PackRecords();
      m_packed = true;
    }
    if (m_base + kSeqRecords * m_slot >= kFreeFirst)
      return Fault("the records reach the free memory");
    m_acquired = false;
    return Acquire();
  }
  // Each record's ramp rises by a step of its own: no window of one record
  // reads as a window of another.
  static uint32_t RampStep(unsigned r) { return 2 * r + 1; }
  void PackRecords() {
    for (unsigned r = 0; r < kSeqRecords; ++r)
      PackGen5Pages(*m_processor, m_base + r * m_slot + 2, unsigned(m_ppr), m_packing, 0x100 * (r + 1), RampStep(r));
  }
  uint32_t Reg(const char* name) {
    uint32_t address = 0;
    zyn::gen5::FindRegister(m_zyn721 ? rb_zyn721 : rb_classic, name, &address);
    return m_processor->Register(address);
  }
  // Armed and every record triggered; a refusal only where the board does
  // not serve.
  bool Acquire() {
    const bool well = Serves();
    const size_t errors = ErrorCount();
    void* cu = m_cu;
    const Answer armed = Call([cu] { return ZYN_ArmTrigger(cu, 1); });
    if (armed.rc != 1) {
      if (well)
        return Fault("the arm is refused while the board serves" + Errors());
      return Named(armed, errors, {}, "the arm");
    }
    for (unsigned k = 0; k < kSeqRecords; ++k)
      if (ZYN_SWTrig(m_cu, 1) != 1)
        return Fault("a software trigger" + Errors());
    m_acquired = ZYN_GetAcquiredAll(m_cu, 1) == 1;
    if (!m_acquired)
      return Fault("not every record acquired");
    return true;
  }

  // Whether the board sends what it is asked for and holds nothing a read
  // did not ask for.
  bool Serves() {
    bool well = false;
    m_usb->Change([&] {
      well = SendsAll() && m_processor->PendingData() == 0 && (m_bridge == nullptr || m_bridge->buffered.empty()) &&
             (m_node == nullptr || m_node->fifo.empty());
    });
    return well;
  }
  // Whether it sends at once all it owes, what an earlier read left owed
  // too: it keeps nothing back, no transfer fails and what it sends
  // reaches the host. A read then answers at the link's pace.
  bool Sends() {
    bool sends = false;
    m_usb->Change([&] { sends = SendsAll(); });
    return sends;
  }
  bool PathStalled() {
    bool stalled = false;
    m_usb->Change([&] {
      stalled = (m_bridge != nullptr && m_bridge->usb_stalled) || (m_node != nullptr && m_node->writes_stalled);
    });
    return stalled;
  }
  // Bytes the board kept back, has still to send, or its path holds.
  bool Undelivered() {
    bool any = false;
    m_usb->Change([&] {
      any = m_processor->Kept() != 0 || m_processor->PendingData() != 0 ||
            (m_bridge != nullptr && !m_bridge->buffered.empty()) || (m_node != nullptr && !m_node->fifo.empty());
    });
    return any;
  }
  // What the board's bytes stopped in past its data path goes on to the
  // host again; what it held stays held.
  void EndPathStall() {
    m_usb->Change([this] {
      if (m_bridge != nullptr)
        m_bridge->usb_stalled = false;
      if (m_node != nullptr)
        m_node->writes_stalled = false;
    });
    m_usb->Kick();
  }
  bool SendsAll() const {
    return !m_processor->late && m_processor->Kept() == 0 && (m_usb2 == nullptr || m_usb2->data_errors.load() == 0) &&
           (m_bridge == nullptr || (!m_bridge->usb_stalled && m_bridge->data_errors.load() == 0 &&
                                    m_bridge->part_errors.load() == 0)) &&
           (m_node == nullptr || (!m_node->writes_stalled && m_node->data_errors.load() == 0 &&
                                  m_node->part_ends.load() == 0));
  }

  size_t ErrorCount() {
    const std::string lines = ErrorLines();
    return size_t(std::count(lines.begin(), lines.end(), '\n'));
  }
  std::string Errors() { return "\n" + ErrorLines(); }
  // The error lines after the first `before`.
  std::string ErrorsSince(size_t before) {
    const std::string lines = ErrorLines();
    size_t at = 0;
    for (size_t k = 0; k < before; ++k) {
      at = lines.find('\n', at);
      if (at == std::string::npos)
        return std::string();
      ++at;
    }
    return lines.substr(at);
  }
  // A refusal logs why on the refused call's own thread, in the words of
  // its operation (any, when none are given): a line of another thread's
  // read or of an earlier call is not its reason.
  bool Named(const Answer& a, size_t errors_before, std::initializer_list<const char*> words,
             const std::string& what) {
    char tag[40];
    std::snprintf(tag, sizeof tag, "<TID:0x%llX> ", a.tid);
    const std::string since = ErrorsSince(errors_before);
    std::istringstream lines(since);
    for (std::string line; std::getline(lines, line);)
      if (line.find(tag) != std::string::npos &&
          (words.size() == 0 ||
           std::any_of(words.begin(), words.end(), [&](const char* w) { return line.find(w) != std::string::npos; })))
        return true;
    return Fault(what + " is refused without a line of its own (" + tag + ")\n" + since);
  }

  // Runs the calls on threads of their own, known to the simulated clock:
  // a transfer the board does not answer ends at its own time-out, once
  // every thread waits. The answer of the first call.
  int Timed(const std::vector<std::function<int()>>& calls) {
    std::vector<int> answers(calls.size(), -1);
    std::vector<SimClock::Thread> threads;
    for (size_t k = 0; k < calls.size(); ++k)
      threads.push_back(m_threaded.Start([&, k] { answers[k] = calls[k](); }));
    for (auto& t : threads)
      t.join();
    return answers.empty() ? -1 : answers[0];
  }

  // ---- The reads and their checks ----
  // A call on the library clock, and the thread it ran on (as the log
  // tags it).
  template <class F>
  static std::function<int()> Clocked(Answer& a, F call) {
    return [&a, call]() mutable {
      a.tid = static_cast<long long>(syscall(SYS_gettid));
      const uint64_t start = zyn::clock().NowNs();
      a.rc = call();
      a.at = zyn::clock().NowNs();
      a.ns = a.at - start;
      return a.rc;
    };
  }
  Answer Call(std::function<int()> call) {
    Answer a;
    Timed({Clocked(a, std::move(call))});
    return a;
  }
  // A success of a board that sent all it owed comes at the link's pace.
  bool Prompt(const Answer& a, bool well, const std::string& what) {
    if (!well || a.rc != 1 || a.ns <= PromptNs())
      return true;
    return Fault(what + " answers 1 after " + std::to_string(a.ns / 1000) + " us while the board sent all it owed");
  }
  // A close (or delete) ends at the link's pace while the board sends all
  // it owes, else after at most one wait for what it keeps back.
  bool CloseTime(const Answer& a, bool well, const std::string& what) {
    const uint64_t bound = PromptNs() + (well ? 0 : SettleNs());
    if (a.ns <= bound)
      return true;
    return Fault(what + " takes " + std::to_string(a.ns / 1000) + " us, over its " + std::to_string(bound / 1000) +
                 (well ? " us while the board sent all it owed" : " us"));
  }

  struct DumpRead {
    uint32_t first = 0, last = 0;
    std::vector<uint8_t> out;
    unsigned bytes = 0;
    Answer answer;
  };
  std::function<int()> DumpCall(DumpRead& d) {
    d.out.assign(size_t(d.last - d.first + 1) * m_bpw, 0xEE);
    d.bytes = 12345;
    void* cu = m_cu;
    return Clocked(d.answer, [cu, &d] { return ZYN_MemoryDump(cu, 1, d.first, d.last, d.out.data(), &d.bytes, 0); });
  }
  // A success holds exactly the window's words.
  bool CheckDump(const DumpRead& d, const char* what) {
    if (d.answer.rc != 1)
      return true;
    const std::vector<uint8_t> held = Held(d.first, d.last);
    if (d.bytes != held.size())
      return Fault(std::string(what) + " answers 1 with " + std::to_string(d.bytes) + " bytes of " +
                   std::to_string(held.size()));
    const auto at = std::mismatch(held.begin(), held.end(), d.out.begin());
    if (at.first != held.end())
      return Fault(std::string(what) + " answers 1 with other bytes, the first at word " +
                   std::to_string(d.first + (at.first - held.begin()) / m_bpw) + FirstWords(d.out, at.second - d.out.begin()));
    return true;
  }
  // The 32-bit words of a read from `at` on, to show where they came from.
  static std::string FirstWords(const std::vector<uint8_t>& out, ptrdiff_t at) {
    std::ostringstream s;
    s << " (read";
    for (size_t k = size_t(at) & ~size_t(3); k + 4 <= out.size() && k < size_t(at) + 16; k += 4) {
      uint32_t v;
      std::memcpy(&v, out.data() + k, 4);
      s << " " << std::hex << v;
    }
    return s.str() + ")";
  }

  struct DataRead {
    unsigned first_record = 0, records = 1, start = 0, samples = 256;
    unsigned char mask = 1;
    std::vector<std::vector<int32_t>> out;
    Answer answer;
  };
  std::function<int()> DataCall(DataRead& g) {
    g.out.assign(m_channels, std::vector<int32_t>(size_t(g.records) * g.samples, int32_t(0xEEEEEEEE)));
    std::vector<void*> buffers;
    for (auto& o : g.out)
      buffers.push_back(o.data());
    void* cu = m_cu;
    return Clocked(g.answer, [cu, &g, buffers]() mutable {
      return ZYN_GetData(cu, 1, buffers.data(), g.records * g.samples, 4, g.first_record, g.records, g.mask, g.start,
                         g.samples, 0);
    });
  }
  // Sample i of channel ch in record r as the board laid it down.
  int32_t Expected(unsigned r, unsigned ch, unsigned i) const {
    if (!m_zyn721) {
      const uint64_t ring = m_ppr * m_packing.SamplesPerPage();
      return SignedSample(RampValue(0x100 * (r + 1), (i % ring) * RampStep(r), m_packing.two_channels ? ch : 0),
                          m_packing.width);
    }
    // The board's lanes come in the other order behind USB.
    const unsigned lane = m_kind == Gen56Board::kZyn721Pcie ? ch : 3 - ch;
    return int32_t(Zyn721SeqSample(r, lane, i) << 20) >> 20;
  }
  bool CheckData(const DataRead& g, const char* what) {
    if (g.answer.rc != 1)
      return true;
    for (unsigned ch = 0; ch < m_channels; ++ch) {
      if (!(g.mask >> ch & 1))
        continue;
      for (unsigned r = 0; r < g.records; ++r)
        for (unsigned i = 0; i < g.samples; ++i) {
          const int32_t want = Expected(g.first_record + r, ch, g.start + i);
          const int32_t got = g.out[ch][size_t(r) * g.samples + i];
          if (got != want) {
            std::ostringstream s;
            s << what << " answers 1 with other samples: record " << g.first_record + r << " channel " << ch
              << " sample " << g.start + i << " reads " << got << ", not " << want;
            return Fault(s.str());
          }
        }
    }
    return true;
  }

  // A refusal within its bound, logged in its own words.
  bool CheckRefusal(const Answer& a, size_t errors_before, std::initializer_list<const char*> words,
                    const char* what) {
    if (a.rc == 1)
      return true;
    if (a.rc != 0)
      return Fault(std::string(what) + " answers " + std::to_string(a.rc));
    if (a.ns > kReadBoundNs)
      return Fault(std::string(what) + " is refused after " + std::to_string(a.ns / 1000000) + " ms");
    return Named(a, errors_before, words, what);
  }

  DumpRead FreeWindow(const Step& s) {
    DumpRead d;
    const uint32_t words = 1 + (uint32_t(s.c) * 37u) % 2048u;
    if (s.c == 255) {
      d.last = kDramEnd;
      d.first = kDramEnd - uint32_t(s.a) * 8u;
    } else {
      d.first = kFreeFirst + (uint32_t(s.a) | uint32_t(s.b) << 8) * 0x70u;
      d.last = d.first + words - 1;
    }
    return d;
  }
  DataRead DataWindow(const Step& s) {
    DataRead g;
    g.first_record = s.a % kSeqRecords;
    g.records = 1 + (s.a >> 4) % std::min(4u, kSeqRecords - g.first_record);
    g.mask = static_cast<unsigned char>(1 + s.b % ((1u << m_channels) - 1));
    constexpr unsigned slots = kSeqSamples / 256u;
    g.start = 256u * (s.c % slots);
    g.samples = 256u * (1 + (s.c >> 3) % (slots - s.c % slots));
    return g;
  }

  // One read checked; `servable` says whether it must succeed.
  bool OneRead(const Step& s) {
    const bool well = Serves(), sends = Sends();
    const size_t errors = ErrorCount();
    switch (s.op) {
    case Op::kDump: {
      DumpRead d = FreeWindow(s);
      Timed({DumpCall(d)});
      if (d.answer.rc != 1 && well)
        return Fault("the dump is refused while the board serves" + Errors());
      return CheckDump(d, "the dump") && Prompt(d.answer, sends, "the dump") &&
             CheckRefusal(d.answer, errors, {"MemoryDump"}, "the dump");
    }
    case Op::kGetData: {
      DataRead g = DataWindow(s);
      Timed({DataCall(g)});
      if (g.answer.rc != 1 && well && m_acquired)
        return Fault("GetData is refused while the board serves" + Errors());
      return CheckData(g, "GetData") && Prompt(g.answer, sends, "GetData") &&
             CheckRefusal(g.answer, errors, {"GetData", "CollectDataPage", "ParseHeaderData"}, "GetData");
    }
    default: {
      DumpRead d;
      const unsigned first = s.a % kSeqRecords, n = 1 + s.b % (kSeqRecords - first);
      d.first = unsigned(m_base + first * m_slot);
      d.last = unsigned(m_base + (first + n) * m_slot - 1);
      d.out.assign(size_t(d.last - d.first + 1) * m_bpw, 0xEE);
      void* cu = m_cu;
      Timed({Clocked(d.answer, [cu, &d, first, n] {
        return ZYN_MemoryDumpRecords(cu, 1, first, n, d.out.data(), &d.bytes, 0);
      })});
      if (d.answer.rc != 1 && well && m_acquired)
        return Fault("the record read is refused while the board serves" + Errors());
      return CheckDump(d, "the record read") && Prompt(d.answer, sends, "the record read") &&
             CheckRefusal(d.answer, errors, {"MemoryDump"}, "the record read");
    }
    }
  }

  // A single record read page by page, its trigger at the page `s.b` names
  // (counted from the first past the record slots) and at the first cycle
  // of it, so each page read takes one whole page:
  // page read k that succeeds holds in its stream the k-th page of the
  // walk from where the trigger registers say the record starts. The pages
  // are marked with their own addresses, so the stream's first word says
  // where it began; the board must have sent at least up to the page's end.
  bool PageReads(const Step& s) {
    if (ZYN_MultiRecordClose(m_cu, 1) != 1 || ZYN_SetBufferSize(m_cu, 1, kSeqSamples) != 1)
      return Fault("the records are not closed for one" + Errors());
    m_acquired = false;
    const size_t arm_errors = ErrorCount();
    void* cu = m_cu;
    const bool well = Serves();
    const uint64_t c = Reg("WORDS_PER_PAGE_ADDR") + 1, bits = Reg("N_OF_BITS_ADDR") + 1;
    const uint64_t d = c * bits / m_processor->dram_word_bits, per_word = m_bpw / 4;
    const unsigned reads = 1u + s.a % 4u;
    const Answer armed = Call([cu] { return ZYN_ArmTrigger(cu, 1); });
    if (armed.rc != 1) {
      if (well)
        return Fault("the arm is refused while the board serves" + Errors());
      if (!Named(armed, arm_errors, {}, "the arm"))
        return false;
    } else {
      m_usb->Change([&] {
        const int64_t off = int64_t(Reg("PRE_TRIG_WORDS_ADDR")) - int64_t(Reg("TRIGGER_HOLD_OFF_ADDR"));
        m_processor->trigger_cycle = uint32_t((off % int64_t(c) + int64_t(c)) % int64_t(c));
        // Past the record slots, which the walk's marks must leave as they are.
        const uint64_t a0 = Reg("DRAM_PHYS_START_ADDR"), records_end = m_base + kSeqRecords * m_slot;
        const uint64_t past = records_end > a0 ? (records_end - a0 + d - 1) / d : 0;
        m_processor->trigger_page = uint32_t(past + s.b % 16u);
      });
      if (ZYN_SWTrig(m_cu, 1) != 1)
        return Fault("a software trigger" + Errors());
    }
    // A walk after a refused arm goes on from wherever the last one was.
    const bool by_page = armed.rc == 1;
    std::vector<uint64_t> pages;
    if (by_page) {
      // Where the trigger registers say the record starts.
      const WalkStart w = SingleRecordWalkStart(
          Reg("DRAM_PHYS_START_ADDR"), Reg("DRAM_PHYS_END_ADDR"), int64_t(c), int64_t(d), Reg("TRIG_INFO_1_ADDR"),
          int64_t(Reg("TRIGGER_HOLD_OFF_ADDR")) - int64_t(Reg("PRE_TRIG_WORDS_ADDR")) + Reg("TRIG_INFO_0_ADDR"));
      if (w.cycle != 0)
        return Fault("the trigger falls at cycle " + std::to_string(w.cycle) + " of its page, not the first");
      pages.push_back(uint64_t(w.page));
      while (pages.size() < reads)
        pages.push_back(NextWalkPage(pages.back(), d, Reg("DRAM_PHYS_START_ADDR"), Reg("DRAM_PHYS_END_ADDR")));
      m_usb->Change([&] {
        for (uint64_t page : pages)
          for (uint64_t i = page * per_word; i < (page + d) * per_word; ++i)
            m_processor->SetDramWord32(i, kPageMark ^ uint32_t(i));
      });
    }
    uint64_t came = 0; // bytes the board sent for the stream the last page read holds
    for (unsigned k = 0, next = 0; k < reads; ++k) {
      const bool serves = Serves(), sends = Sends();
      const size_t errors = ErrorCount();
      const uint64_t sent = m_processor->sent.load();
      const Answer a = Call([cu] { return ZYN_CollectDataNextPage(cu, 1); });
      if (a.rc != 1 && serves)
        return Fault("the page read is refused while the board serves" + Errors());
      if (!Prompt(a, sends, "the page read") ||
          !CheckRefusal(a, errors, {"CollectDataNextPage", "CollectDataPage"}, "the page read"))
        return false;
      if (a.rc != 1)
        continue;
      if (m_processor->sent.load() != sent)
        came = m_processor->sent.load() - sent;
      if (!by_page)
        continue;
      const auto* stream = static_cast<const uint8_t*>(ZYN_GetPtrStream(m_cu, 1));
      if (stream == nullptr)
        return Fault("the page read answers 1 with no stream");
      if (!PageInStream(stream, came, pages[next], d, next))
        return false;
      ++next;
    }
    if (ZYN_MultiRecordSetup(m_cu, 1, kSeqRecords, kSeqSamples) != 1)
      return Fault("the record set-up" + Errors());
    return Acquire();
  }
  // The stream of page read `k` holds the `d` words of DRAM from `page` on,
  // from a start at or before it, within the `came` bytes sent for it.
  bool PageInStream(const uint8_t* stream, uint64_t came, uint64_t page, uint64_t d, unsigned k) {
    const std::string what = "page read " + std::to_string(k) + " (page at word " + std::to_string(page) + ")";
    const uint64_t per_word = m_bpw / 4;
    uint32_t first = 0;
    if (came >= 4)
      std::memcpy(&first, stream, 4);
    const uint64_t index = first ^ kPageMark;
    if (came < 4 || (first & 0xFC000000u) != kPageMark || index % per_word != 0)
      return Fault(what + " answers 1 with a stream that starts at no word of the walk's pages" +
                   FirstWords(std::vector<uint8_t>(stream, stream + std::min<uint64_t>(came, 16)), 0));
    const uint64_t from = index / per_word;
    if (from > page)
      return Fault(what + " answers 1 with a stream from word " + std::to_string(from) + ", past its page");
    const uint64_t bytes = (page + d - from) * m_bpw;
    if (bytes > came)
      return Fault(what + " answers 1 with a stream of " + std::to_string(came) + " bytes from word " +
                   std::to_string(from) + ", short of its page's end");
    const std::vector<uint8_t> held = Held(unsigned(from), unsigned(page + d - 1));
    const auto at = std::mismatch(held.begin(), held.end(), stream);
    if (at.first != held.end())
      return Fault(what + " answers 1 with other bytes, the first at word " +
                   std::to_string(from + uint64_t(at.first - held.begin()) / m_bpw) +
                   FirstWords(std::vector<uint8_t>(stream, stream + held.size()), at.second - stream));
    return true;
  }

  // Streaming started and stopped (the stop restarts the data path), then
  // the records set up and acquired again.
  bool StreamAndStop() {
    void* cu = m_cu;
    const bool well = Serves();
    const size_t errors = ErrorCount();
    if (ZYN_SetStreamStatus(cu, 1, 1) != 1)
      return Fault("streaming is not enabled" + Errors());
    const Answer started = Call([cu] { return ZYN_StartStreaming(cu, 1); });
    if (started.rc != 1 && well)
      return Fault("the streaming start is refused while the board serves" + Errors());
    if (started.rc == 1 && Call([cu] { return ZYN_StopStreaming(cu, 1); }).rc != 1)
      return Fault("the streaming stop answers its failure" + Errors());
    if (ZYN_SetStreamStatus(cu, 1, 0) != 1)
      return Fault("streaming is not disabled" + Errors());
    if (started.rc != 1 && !Named(started, errors, {}, "the streaming start"))
      return false;
    if (ZYN_MultiRecordSetup(m_cu, 1, kSeqRecords, kSeqSamples) != 1)
      return Fault("the record set-up" + Errors());
    return Acquire();
  }

  // A read waits inside its transfer, the board keeping what it is asked
  // for, while another thread runs `action` once the board was asked; then
  // the board sends what it is asked for again (what it kept stays kept).
  // The read answers its own bytes or is refused with its reason within its
  // bound; the action answers 1 or says why not.
  // With `wakes`, the action ends the read inside at once: it answers by
  // the time the action began, or on PCIe within one slice of the driver's
  // transfer wait, between which the wait takes a cancel.
  bool InsideRead(const Step& s, const char* what, const std::function<int()>& action, bool wakes = false) {
    const size_t errors = ErrorCount();
    const unsigned asked = m_processor->windows_asked.load();
    m_usb->Change([this] {
      m_processor->late_after = 0;
      m_processor->late = true;
    });
    const bool data = s.b % 2 == 1;
    DumpRead d = FreeWindow(Step{Op::kDump, s.c, s.a, s.c});
    DataRead g = DataWindow(Step{Op::kGetData, s.c, s.a, s.c});
    const std::function<int()> read = data ? DataCall(g) : DumpCall(d);
    Answer acted;
    uint64_t acted_at = 0;
    Timed({read, Clocked(acted, [&] {
             // Inside once the board was asked for the read's window; a read
             // refused at once never gets there, and the action comes all the
             // same.
             WaitUntil([&] { return m_processor->windows_asked.load() != asked; },
                       std::chrono::nanoseconds(kReadBoundNs));
             acted_at = zyn::clock().NowNs();
             return action();
           })});
    m_usb->Change([this] { m_processor->late = false; });
    const std::string inside = std::string("the read inside ") + what;
    if (data ? !CheckData(g, inside.c_str()) ||
                   !CheckRefusal(g.answer, errors, {"GetData", "CollectDataPage", "ParseHeaderData"}, inside.c_str())
             : !CheckDump(d, inside.c_str()) || !CheckRefusal(d.answer, errors, {"MemoryDump"}, inside.c_str()))
      return false;
    const Answer& a = data ? g.answer : d.answer;
    if (wakes && a.at > acted_at + (m_node != nullptr ? kPcieWaitSliceNs : 0))
      return Fault(inside + " answers " + std::to_string((a.at - acted_at) / 1000000) + " ms after it began");
    return acted.rc == 1 || Named(acted, errors, {}, what);
  }
  // The read after: right while the board serves, and every record read
  // right once acquired again.
  bool NextReadRight(const Step& s) {
    if (!OneRead(Step{Op::kDump, s.a, s.c, s.b}))
      return false;
    if (!m_acquired && !Acquire())
      return false;
    return OneRead(Step{Op::kGetData, s.c, s.b, s.a});
  }

  bool RunStep(const Step& s) {
    switch (s.op) {
    case Op::kDump:
    case Op::kGetData:
    case Op::kRecords:
      return OneRead(s);
    case Op::kDumpPastEnd: {
      DumpRead d;
      const size_t errors = ErrorCount();
      if (s.a == 255) {
        d.first = 0;
        d.last = 0xFFFFFFFF;
        d.out.assign(64, 0xEE); // a refusal writes nothing
        d.bytes = 12345;
        void* cu = m_cu;
        Timed({Clocked(d.answer,
                       [cu, &d] { return ZYN_MemoryDump(cu, 1, d.first, d.last, d.out.data(), &d.bytes, 0); })});
      } else {
        d.first = kDramEnd - 63 + (s.a % 64);
        d.last = kDramEnd + 1 + uint32_t(s.b) * 16u;
        Timed({DumpCall(d)});
      }
      if (d.answer.rc != 0)
        return Fault("the dump past the end answers " + std::to_string(d.answer.rc));
      if (d.bytes != 0)
        return Fault("the dump past the end reports " + std::to_string(d.bytes) + " bytes");
      if (d.answer.ns > kReadBoundNs)
        return Fault("the dump past the end is refused after " + std::to_string(d.answer.ns / 1000000) + " ms");
      return Named(d.answer, errors, {"outside the DRAM"}, "the dump past the end");
    }
    case Op::kDisarm: {
      const size_t errors = ErrorCount();
      void* cu = m_cu;
      const Answer disarmed = Call([cu] { return ZYN_DisarmTrigger(cu, 1); });
      if (disarmed.rc != 1 && !Named(disarmed, errors, {}, "the disarm"))
        return false;
      m_acquired = false;
      return true;
    }
    case Op::kArmAndTrigger:
      return Acquire();
    case Op::kPages:
      return PageReads(s);
    case Op::kGetDataPastEnd: {
      DataRead g;
      if (s.a % 2 == 0) {
        g.first_record = kSeqRecords - 1 - (s.b % 2);
        g.records = kSeqRecords - g.first_record + 1 + s.b % 3;
      } else {
        g.start = kSeqSamples - 256;
        g.samples = 512;
      }
      const size_t errors = ErrorCount();
      Timed({DataCall(g)});
      if (g.answer.rc != 0)
        return Fault("GetData past the end answers " + std::to_string(g.answer.rc));
      return CheckRefusal(g.answer, errors, {"GetData"}, "GetData past the end");
    }
    case Op::kStopStreaming:
      return StreamAndStop();
    case Op::kSlowBoard:
      m_usb->Change([this] {
        m_processor->late_after = 0;
        m_processor->late = true;
      });
      return true;
    case Op::kBoardWell:
      m_usb->Change([this] { m_processor->late = false; });
      return true;
    case Op::kLateSend:
      m_usb->Change([this] {
        m_processor->late = false;
        m_processor->send_late = true;
        m_processor->Holding();
      });
      m_usb->Kick();
      return true;
    case Op::kPartSent:
      m_usb->Change([this, &s] {
        m_processor->late_after = (size_t(s.a % 8) + 1) * 2048;
        m_processor->late = true;
      });
      return true;
    case Op::kFailedTransfer:
      if (m_usb2 != nullptr)
        m_usb2->data_errors = 1;
      if (m_bridge != nullptr)
        m_bridge->data_errors = 1;
      if (m_node != nullptr)
        m_node->data_errors = 1;
      return true;
    case Op::kShortTransfer:
      m_usb->Change([this, &s] {
        m_processor->late_after = (size_t(s.a % 8) + 1) * 2048;
        m_processor->late = true;
        if (m_bridge != nullptr)
          m_bridge->part_errors = 1;
        if (m_node != nullptr)
          m_node->part_ends = 1;
      });
      return true;
    case Op::kCloseInsideRead: {
      const CloseKind kind = kCloseKinds[s.a % 3];
      void*& cu = m_cu;
      if (!InsideRead(
              s, "the close",
              [&cu, kind] {
                EndDevice(cu, kind);
                return 1;
              },
              true))
        return false;
      // The stall is the old device's, not the next find's.
      EndPathStall();
      return FindAndSetUp() && NextReadRight(s);
    }
    case Op::kDisarmInsideRead: {
      void* cu = m_cu;
      if (!InsideRead(s, "the disarm", [cu] { return ZYN_DisarmTrigger(cu, 1); }))
        return false;
      m_acquired = false;
      return NextReadRight(s);
    }
    case Op::kStopInsideRead: {
      void* cu = m_cu;
      return InsideRead(s, "the streaming stop", [cu] { return ZYN_StopStreaming(cu, 1); }) && NextReadRight(s);
    }
    case Op::kHeldPastPath:
      m_usb->Change([this, &s] {
        const bool stalled = s.a % 2 == 1;
        if (m_bridge != nullptr) {
          m_bridge->buffer_size = size_t(1) << 20;
          m_bridge->usb_stalled = stalled;
        }
        if (m_node != nullptr) {
          m_node->fifo_size = size_t(1) << 20;
          m_node->writes_stalled = stalled;
        }
      });
      m_usb->Kick();
      return true;
    case Op::kClose: {
      const CloseKind kind = kCloseKinds[s.a % 3];
      const bool well = Sends();
      const Answer closed = Call([this, kind] {
        if (kind == CloseKind::kCloseDevice)
          return ZYNControlUnit_CloseDevice(m_cu, 0);
        EndDevice(m_cu, kind);
        return 1;
      });
      if (closed.rc != 1)
        return Fault(NameOf(kind) + " answers " + std::to_string(closed.rc) + Errors());
      if (m_cu != nullptr && ZYNControlUnit_NofZYN(m_cu) != 0)
        return Fault(NameOf(kind) + " leaves the device open");
      if (!CloseTime(closed, well, NameOf(kind)))
        return false;
      // The board sends again what it is asked for, and what it sends
      // reaches the host again; what it kept, or its path held, stays.
      m_usb->Change([this] { m_processor->late = false; });
      EndPathStall();
      return FindAndSetUp();
    }
    case Op::kTwoReads: {
      const bool well = Serves(), sends = Sends();
      const size_t errors = ErrorCount();
      DumpRead mine = FreeWindow(s), other_dump = FreeWindow(Step{Op::kDump, s.b, s.c, s.a});
      DataRead other_data = DataWindow(s);
      const bool data = s.a % 2 == 0;
      Timed({DumpCall(mine), data ? DataCall(other_data) : DumpCall(other_dump)});
      const Answer& other = data ? other_data.answer : other_dump.answer;
      if (!CheckDump(mine, "the dump beside another read") ||
          !(data ? CheckData(other_data, "GetData on another thread")
                 : CheckDump(other_dump, "the dump on another thread")))
        return false;
      if (mine.answer.rc != 1 && other.rc != 1 && well && (m_acquired || !data))
        return Fault("both reads are refused while the board serves" + Errors());
      return Prompt(mine.answer, sends, "the dump beside another read") &&
             Prompt(other, sends, "the read on another thread") &&
             CheckRefusal(mine.answer, errors, {"MemoryDump"}, "the dump beside another read") &&
             CheckRefusal(other, errors, {data ? "GetData" : "MemoryDump", "CollectDataPage", "ParseHeaderData"},
                          "the read on another thread");
    }
    default:
      return true;
    }
  }

  Report m_report;
  Gen56Board m_kind = Gen56Board::kZyn318Usb2;
  std::string m_step;
  Gen5Packing m_packing{24, 12, 2, false, 128};
  bool m_packed = false, m_acquired = false;
  unsigned m_bpw = 16;
  uint64_t m_ppr = 1, m_slot = 2, m_base = 0;
};

} // namespace zyntest
