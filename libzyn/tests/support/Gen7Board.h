// A simulated Gen7 board: its on-board processor as command handlers on a
// SimBoard (processor check 1, module maps 70/71 through the output FIFO,
// register commands 30/31, block transfers 32/33 with both FIFOs and the
// completion register of the processor-parameters module, SPI 40 by device
// number, I2C 50/51/54/55; every other command refused), the firmware's
// modules as data, and fault switches. Behind the fake PCIe driver or the
// fake USB 3 bridge.
#pragma once

#include "BoardProfiles.h"
#include "FakePCIeDriver.h"
#include "FakeUsb.h"
#include "Gen3PacketWriter.h"
#include "SimBoard.h"
#include "base/GenMod_SPI.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class PCIe_linux;

namespace zyntest {

// A vendor core of the non-KRV map.
struct Gen7NonKrvModule {
  uint32_t base;
  uint32_t type;
};

// What can go wrong on the board.
struct Gen7Faults {
  bool processor_refuses = false;         // command 1 refused
  unsigned map_size_failures = 0;         // command 71 refused this many times first
  unsigned stale_fifo_words = 0;          // words in the output FIFO when the host comes
  uint32_t reported_non_krv_words = 0;    // command 71 reports this size instead (0: the map's)
  uint32_t reported_krv_words = 0;        // command 70 likewise
  uint32_t unknown_krv_type = 0;          // a further KRV module of this type (0: none)
  uint32_t unknown_non_krv_type = 0;      // a further non-KRV entry of this type (0: none)
  bool krv_zero_base = false;             // the KRV map lists base 0
  bool non_krv_zero_base = false;         // the non-KRV map lists base 0
  uint32_t refused_version_type = 0xFFFF; // the KRV module of this type reports version 9.0
  bool fifo_stalls = false;               // block reads never fill, block writes never drain
  bool pending_never_completes = false;   // the completion register stays 0
  int usb_link_trains_at = 1;             // ReConnect attempt the link comes up at; 0 never
  unsigned jesd_reset_reads = 3;          // reads of 0x004 that still show a reset in progress
  bool jesd_stuck_in_reset = false;       // the JESD204 core never leaves reset
};

// The JESD204 receiver core of the vendor-core list (entry type 0).
struct Gen7JesdCore {
  uint32_t version = 0x06000000; // major bits 24-31, minor 16-23
  uint32_t sync_status = 0x00010001;
  uint32_t link_errors = 0;
};

// One core of the baseline-stabilisation module: its command mailbox.
struct Gen7DbsCore {
  uint32_t version = 3;         // answer of the version get (code 9)
  unsigned done_after = 0;      // reads of the done flag that still show 0 after a start
  bool never_done = false;      // no command is ever done
  bool version_never_done = false;
  unsigned busy_for = 0;        // status gets (code 11) that still report busy
  bool busy_forever = false;
  // {direction, code, argument} of every started command, in order.
  std::vector<std::array<uint32_t, 3>> commands;
  // The set commands with this code, their arguments in order.
  std::vector<uint32_t> SetsOf(uint32_t code) const;
};

// The interleaving-correction IP behind its request/acknowledge handshake.
struct Gen7KqpIp {
  unsigned ack_after = 0; // reads of the handshake that still show no acknowledge
  bool never_ack = false;
  uint32_t response = 0;
  uint32_t error = 0;
  // {IP word, command, argument 1, argument 2} of every request, in order.
  std::vector<std::array<uint32_t, 4>> requests;
};

struct Gen7BoardProfile {
  BoardProfile board;                    // board.modules: the KRV modules {base, type, version}
  std::vector<Gen7NonKrvModule> non_krv; // the vendor cores for command 71
  // Vendor-core registers: identity at base, version (major << 16) at base + 4.
  std::map<uint32_t, uint32_t> core_versions;
  Gen7JesdCore jesd;
  uint32_t link_status = 0x21; // general I/O 0x30: four lanes, generation 2
  // Offset of the processor-parameters module's completion register.
  uint32_t completion_offset = 0x5C;
  Gen7Faults faults;

  // The base of the first KRV module of a type; 0 when there is none.
  uint32_t BaseOf(uint32_t type) const;
};

namespace profiles {
// Product 32 on PCIe at bus 5, slot 0, and behind a USB 3 bridge at bus 2,
// address 9: general I/O, processor parameters (1.1), trigger, acquisition,
// packet generator, memory manager, barrel shifter, a module of type 11
// without a driver; JESD204 core, system monitor, both eye-scan bridges and
// an I2C core.
Gen7BoardProfile Gen7Pcie();
Gen7BoardProfile Gen7Usb3();
} // namespace profiles

// How a memory manager counts its circular buffer: the size, area and
// read-port registers in words of `word_bytes`; the read port hands the host
// `host_bytes` for every `memory_bytes` it reads (ZYN6: 9-byte words, 10-bit
// samples widened to 16). Regions are written as the host receives them.
struct CircularGeometry {
  uint32_t word_bytes = 16;
  uint32_t host_bytes = 1, memory_bytes = 1;
};
constexpr CircularGeometry kZyn6Circular{9, 16, 10};

class Gen7Board {
public:
  using SpiDevice = std::function<bool(uint32_t control, uint32_t& data)>;
  // write: the data word holds the bytes; read: fill it.
  using I2cDevice = std::function<bool(bool write, uint32_t count, uint32_t& data)>;

  // Adds the board to the driver (PCIe) or the bus (USB 3 bridge).
  Gen7Board(FakePCIeDriver& driver, const Gen7BoardProfile& profile);
  Gen7Board(FakeUsb& usb, const Gen7BoardProfile& profile);

  SimBoard& board() { return *m_board; }
  // PCIe: the opened transport of the board's node, for a device built
  // without the control unit (the caller owns it); `make` builds a stand-in
  // derived from the PCIe transport instead.
  using TransportMaker = std::function<PCIe_linux*(unsigned int product_id, int fd, unsigned long address)>;
  PCIe_linux* OpenTransport(const TransportMaker& make = nullptr);
  FakeUsb3Bridge* bridge() { return m_bridge; }
  const Gen7BoardProfile& profile() const { return m_profile; }

  void OnSpi(uint32_t device, SpiDevice handler) { m_state->spi[device] = std::move(handler); }
  // A chip model on byte frames as SPI device `device`: each transfer of
  // command 40 reaches it as one frame of its 1 to 4 bytes (not owned).
  void AttachSpiChip(uint32_t device, GenMod_SPI& chip);
  void OnI2c(uint32_t bus, uint32_t address, I2cDevice handler) {
    m_state->i2c[bus << 8 | address] = std::move(handler);
  }
  // Block reads hand their words out in these portions, one each time the
  // host finds the output FIFO empty, reading on past the block's end when a
  // portion is larger than what is left; empty: all at once.
  void SetBlockReadPortions(std::vector<unsigned> portions) {
    m_state->portions.assign(portions.begin(), portions.end());
  }
  // Room of the processor's input FIFO; it drains whenever the host asks
  // for the free space.
  void SetFifoInCapacity(uint32_t words) {
    m_state->fifo_in_capacity = words;
    m_board->SetFifoInCapacity(words);
  }
  // The next n polls of the completion register read 0.
  void DelayCompletion(unsigned n) { m_state->completion_delay = n; }
  // Microcontroller conversions (command 60, source in the third word):
  // each reading answers the next of the words, the last one repeating; a
  // source without words answers 0. A silent source never answers, a refused
  // one fails the command.
  void SetMcuWords(uint32_t source, std::vector<uint32_t> words) {
    m_state->mcu_words[source].assign(words.begin(), words.end());
  }
  void McuSilent(uint32_t source) { m_state->mcu_silent[source] = true; }
  void McuRefuses(uint32_t source) { m_state->mcu_refused[source] = true; }
  // The eye-scan DRP bridges (vendor-core types 7 and 8): a run started on
  // a lane reports done with its final state and counters from the model,
  // for the point set in its offset registers.
  struct EyePoint {
    unsigned lane;
    int vertical, horizontal;
    unsigned ut, prescale;
  };
  using EyeModel = std::function<uint32_t(const EyePoint&)>; // error count
  void SetEyeModel(EyeModel model) { m_state->eye_model = std::move(model); }
  // Runs that never report done; the state a run ends in (2: normal).
  void EyeScanNeverDone(bool on = true) { m_state->eye_never_done = on; }
  void EyeScanFinalState(uint32_t state) { m_state->eye_final_state = state; }
  static constexpr uint32_t kEyeSamples = 0x4000;
  // Runs started so far.
  unsigned EyeScanRuns() const { return m_state->eye_runs; }

  // Sources of the command-60 readings so far, in order.
  std::vector<uint32_t> McuReadings() const;

  // FPGA resets the bridge saw (requests 135 then 136).
  unsigned FpgaResets() const { return m_state->resets; }
  // Words of the last block write as the board stored them.
  std::vector<uint32_t> LastBlockWrite() const { return m_state->written; }

  // A baseline-stabilisation core behind the mailbox block at this address.
  std::shared_ptr<Gen7DbsCore> AttachDbsCore(uint32_t block);

  // An interleaving-correction IP at this module base.
  std::shared_ptr<Gen7KqpIp> AttachKqpIp(uint32_t base);

  // Processor commands of the log with this number.
  std::vector<std::array<uint32_t, 4>> CommandsOf(uint32_t command) const;

  // The trigger module at this base latches counter() into its captured
  // timestamp words (0xA4 low, 0xA8 high) on each rising edge of the
  // capture strobe (bit 17 of 0x10).
  void LatchTimestampOnCapture(uint32_t trigger_base, std::function<uint64_t()> counter);

  // The memory manager at this base: a flush start (rising bit 1 of 0x1C)
  // shows flush-in-progress (status 0x14 bit 11) for this many status reads,
  // or for ever.
  static constexpr unsigned kFlushNeverEnds = ~0u;
  void FlushBusyFor(uint32_t mem_base, unsigned polls);
  // USB 3: a flush start of the memory manager at this base lets the
  // transfer in flight complete, carrying the flush packets (zeros).
  void FlushCompletesTransfers(uint32_t mem_base);

  // Triggered records into the transfer buffers: each rising edge of `bit`
  // of the register at `address` (the software trigger) has `records`
  // write packets of `family` into transfer buffers of `buffer_bytes`, the
  // last one closed by flush packets; the host's transfers carry them in
  // turn, then zeros (flush packets). While `armed` answers false a trigger
  // writes nothing.
  using RecordWriter = std::function<void(Gen3StreamWriter&)>;
  void StreamOnTrigger(uint32_t address, uint32_t bit, size_t buffer_bytes, size_t max_packet_data,
                       RecordWriter records, std::function<bool()> armed = nullptr,
                       Gen3Family family = Gen3Family::ZYN21);
  // A periodic trigger as fast as the host takes the data: each transfer that
  // finds the stream empty while `armed` answers true has `records` write
  // the next packets first.
  void StreamContinuously(size_t buffer_bytes, size_t max_packet_data, RecordWriter records,
                          std::function<bool()> armed = nullptr, Gen3Family family = Gen3Family::ZYN21);
  // Buffers written and not yet carried by a transfer.
  size_t StreamBuffersWaiting() const;
  // The next transfer of the stream served by StreamOnTrigger or
  // StreamContinuously, for a transport other than the board's own.
  void FillTransfer(uint8_t* data, size_t bytes);
  // PCIe: a query of the filled-buffer count completes a pending transfer,
  // as a transfer thread that asks before it waits needs.
  void CompleteTransfersOnStatus(bool on = true);
  // Multi-record data: each rising edge of `bit` of the register at
  // `address` while `armed` answers true appends what `records` writes to
  // one byte stream; each transfer the host completes carries its next
  // bytes. While the stream is empty no transfer completes (a wait runs
  // into its time-out).
  using ByteWriter = std::function<void(std::vector<uint8_t>&)>;
  void RecordsOnTrigger(uint32_t address, uint32_t bit, ByteWriter records, std::function<bool()> armed = nullptr);
  size_t RecordBytesWaiting() const;
  // Drops what the transfers have not carried yet, as a new acquisition
  // set-up does.
  void DropRecordBytes();
  // Circular-buffer records in a model of the board memory: each trigger
  // while `armed` has `records` write the next record's region (sized to
  // the circular buffer the memory manager at `mem_base` was given) at its
  // place in the circular memory area; a start of the host read port queues
  // the range it names for the transfers, as RecordsOnTrigger does.
  using RegionWriter = std::function<void(unsigned record, std::vector<uint8_t>& region)>;
  // A reset of the host read port drops what it had not handed over yet.
  void CircularRecordsOnTrigger(uint32_t address, uint32_t bit, uint32_t mem_base, RegionWriter records,
                                std::function<bool()> armed = nullptr, CircularGeometry geometry = CircularGeometry());
  // The host read port hands over this many more bytes, then stops as a
  // failing transfer does (~0: no limit).
  void CutHostReadAfter(size_t bytes);

  // --- ZYN5 and ZYN6 data-path modules --------------------------------
  // Their memory manager's flush: status bits 11 and 13 for this many status
  // reads after a flush start (or for ever), while the remaining-words count
  // stands still at `words`.
  void Zyn56FlushBusyFor(uint32_t mem_base, unsigned polls, uint32_t words = 0);
  // DRAM present (bit 31 of 0x50); the calibration bits come after this many
  // reads of the DRAM status (0 at once, kFlushNeverEnds never).
  void DramCalibratesAfter(uint32_t mem_base, uint32_t bank_bits, unsigned reads);
  // The geometry registers a driver reads at Init.
  void PresetReadDmaDram(uint32_t base, uint32_t regions, uint32_t granule_bytes);
  void PresetReadDmaNvme(uint32_t base, uint32_t endpoints, uint32_t queue_depth, uint32_t bar_mib,
                         uint32_t cmd_min_kib, uint32_t cmd_max_kib, uint32_t buffers);
  void PresetSegmenter(uint32_t base, uint32_t gap_width, uint32_t segment_width, uint32_t address_width,
                       uint32_t channels);
  void PresetFrameGen(uint32_t base, uint32_t arm_offset);
  // Every PCIe configuration read of the NVMe module completes.
  void NvmeConfigReadsComplete(uint32_t base);
  // The board DRAM as a function of the byte address: a start of the host
  // read port of the memory manager at mem_base queues the bytes of the
  // range it names (16 per address) for the transfers.
  void DramOnHostReadPort(uint32_t mem_base, std::function<uint8_t(uint64_t byte_address)> content);

private:
  struct State {
    Gen7BoardProfile profile;
    SimBoard* board = nullptr;
    FakeUsb3Bridge* bridge = nullptr;
    unsigned map_size_failures_left = 0;
    std::map<uint32_t, SpiDevice> spi;
    std::map<uint32_t, I2cDevice> i2c;
    std::deque<unsigned> portions;
    uint32_t read_next = 0; // address of the next word a block read hands out
    uint32_t read_left = 0; // words of the open block read not handed out
    bool write_open = false;
    uint32_t write_address = 0, write_words = 0;
    std::vector<uint32_t> written;
    unsigned completion_delay = 0;
    unsigned resets = 0;
    std::vector<uint32_t> fifo_in; // words of the open block write so far
    uint32_t fifo_in_capacity = 1024;
    unsigned jesd_reset_left = 0;
    EyeModel eye_model;
    bool eye_never_done = false;
    uint32_t eye_final_state = 2;
    unsigned eye_runs = 0;
    std::map<uint32_t, std::deque<uint32_t>> mcu_words;
    std::map<uint32_t, bool> mcu_silent, mcu_refused;
  };
  void Install();
  // Transfers carry the stream's buffers, then zeros; `refill` runs first
  // under the stream's lock.
  void ServeStream(std::function<void()> refill);
  // Transfers carry the byte stream's next bytes; none completes while it
  // is empty.
  void ServeByteStream();
  struct Stream {
    mutable std::mutex mutex;
    std::deque<std::vector<uint8_t>> buffers;
  };

  Gen7BoardProfile m_profile;
  FakePCIeDriver::Node* m_node = nullptr;
  FakeUsb* m_usb = nullptr;
  std::shared_ptr<Stream> m_stream = std::make_shared<Stream>();
  std::function<void(uint8_t*, size_t)> m_fill;
  struct ByteStream {
    mutable std::mutex mutex;
    std::deque<uint8_t> bytes;
    size_t read_port_left = ~size_t(0); // what the host read port still hands over
    FakeUsb3Bridge* bridge = nullptr;
    FakePCIeDriver::Node* node = nullptr;
    // Appends and lets the transfers in flight complete.
    void Push(const uint8_t* data, size_t n);
  };
  std::shared_ptr<ByteStream> m_bytes = std::make_shared<ByteStream>();
  std::string m_node_path;
  SimBoard* m_board = nullptr;
  FakeUsb3Bridge* m_bridge = nullptr;
  std::shared_ptr<State> m_state;
};

} // namespace zyntest
