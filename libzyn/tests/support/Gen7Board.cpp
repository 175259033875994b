/*
 * Makes a SimBoard behave as a Gen7 board, behind either a fake PCIe driver node or a fake USB 3
 * bridge. Both constructors finish in Install, which registers the command, register and mailbox
 * handlers; the other methods add cores, faults and data sources to a board already built. Sample
 * data starts at a trigger write or a read request, waits in a mutex-guarded queue (whole buffers
 * in m_stream, plain bytes in m_bytes) and leaves through the transport's fill function.
 * ServeStream and ServeByteStream both set that function, so the one called last decides what
 * transfers carry. Most handlers act on a bit going from 0 to 1, so a host must clear a control
 * bit before using it again. Handlers hold shared pointers to their state but raw pointers to the
 * board and transport.
 */
#include "Gen7Board.h"

#include "hwif/PCIe_linux.h"

#include <fcntl.h>

#include <algorithm>
#include <cstring>

namespace zyntest {

namespace {

constexpr uint32_t kLinkStatusOffset = 0x30;
// The two unknown bases lie apart from those in Gen7Base, so an injected module does not cover a
// regular one.
constexpr uint32_t kUnknownModuleBase = 0x0F000000;
constexpr uint32_t kUnknownCoreBase = 0x4F000000;
// Link status of the bridge's PCIe side: x1, trained, active, Gen 2; and
// a link that is down.
constexpr uint32_t kLinkUp = (1u << 20) | (1u << 29) | (2u << 16);
constexpr uint32_t kLinkDown = 0;

// The major version goes in the upper half: 1.4 becomes 0x00010004.
BoardModule Module(uint32_t base, uint32_t type, uint32_t major, uint32_t minor) {
  return {base, type, major << 16 | minor};
}

// Leaves the transport open; the two profiles below add it.
Gen7BoardProfile Gen7Base() {
  Gen7BoardProfile p;
  p.board.product_id = 32;
  p.board.modules = {
      Module(0x01000000, 7, 1, 4),  // general I/O
      Module(0x01010000, 17, 1, 1), // processor parameters
      Module(0x01020000, 0, 1, 0),  // trigger
      Module(0x01030000, 10, 1, 0), // acquisition
      Module(0x01040000, 5, 1, 2),  // packet generator
      Module(0x01050000, 12, 1, 0), // memory manager
      Module(0x01060000, 4, 0, 2),  // barrel shifter
      Module(0x01070000, 11, 0, 0), // accepted, no driver
  };
  // Pairs of base and type. Install gives type 0 JESD204 registers, and types 7 and 8 eight lanes
  // with eye-scan registers.
  p.non_krv = {{0x44A00000, 0}, {0x44A10000, 5}, {0x44A20000, 7}, {0x44A30000, 8}, {0x44A40000, 1}};
  return p;
}

} // namespace

// Compares just the low 16 bits of the id and takes the first match. 0 means the module is absent,
// and Install tests for it before writing at an offset from the base.
uint32_t Gen7BoardProfile::BaseOf(uint32_t type) const {
  for (const BoardModule& m : board.modules)
    if ((m.id & 0xFFFF) == type)
      return m.base;
  return 0;
}

namespace profiles {
Gen7BoardProfile Gen7Pcie() {
  Gen7BoardProfile p = Gen7Base();
  p.board.transport = BoardTransport::kPCIe;
  p.board.bus = 5;
  p.board.address = 0;
  return p;
}

Gen7BoardProfile Gen7Usb3() {
  Gen7BoardProfile p = Gen7Base();
  BoardProfile usb = Zyn5Usb3();
  usb.product_id = 32;
  // The module list has to be copied out of p.board before the next line replaces that whole
  // profile.
  usb.modules = p.board.modules;
  p.board = usb;
  return p;
}
} // namespace profiles

// Keeps raw pointers to the driver's node and its board, so the driver must outlive this object.
// Install works through m_board and therefore comes last.
Gen7Board::Gen7Board(FakePCIeDriver& driver, const Gen7BoardProfile& profile) : m_profile(profile) {
  FakePCIeDriver::Node& node = driver.AddBoard(profile.board);
  m_node_path = node.path;
  m_node = &node;
  m_board = &node.board;
  Install();
}

// Works for a board built on the PCIe driver, whose node path it opens. Bus 5 with address 0 gives
// the location 0x50000. The caller receives a raw pointer that nothing here deletes.
PCIe_linux* Gen7Board::OpenTransport(const TransportMaker& make) {
  const int fd = zyn::pcie_system().Open(m_node_path.c_str(), O_RDWR);
  const unsigned long address = (m_profile.board.bus << 16) | m_profile.board.address;
  PCIe_linux* pcie = make ? make(m_profile.board.product_id, fd, address)
                          : new PCIe_linux(m_profile.board.product_id, fd, address);
  pcie->Open();
  return pcie;
}

// Sets m_bridge in place of m_node; later methods test these two pointers to learn which transport
// they serve.
Gen7Board::Gen7Board(FakeUsb& usb, const Gen7BoardProfile& profile) : m_profile(profile) {
  m_usb = &usb;
  m_bridge = &usb.Add<FakeUsb3Bridge>(profile.board);
  m_board = &m_bridge->board;
  Install();
}

// Translates the processor's SPI command into a call on a chip model. The chip is captured by
// reference and must live as long as the board can receive commands for the device.
void Gen7Board::AttachSpiChip(uint32_t device, GenMod_SPI& chip) {
  OnSpi(device, [device, &chip](uint32_t control, uint32_t& data) {
    const unsigned n = control & 7;
    // The low three bits carry the byte count; one data word holds at most four bytes, so other
    // counts are refused.
    if (n < 1 || n > 4)
      return false;
    char tx[4], rx[4] = {};
    // Bytes are left-aligned, first byte on top: two bytes from 0xABCD0000 are sent as AB, CD.
    for (unsigned i = 0; i < n; ++i)
      tx[i] = char(data >> (24 - 8 * i));
    // One bit per byte from bit 28 up, cut to the bytes sent; for n = 2 the mask is 3.
    const unsigned read_mask = (control >> 28) & ((1u << n) - 1);
    if (!chip.Send(device, tx, n, read_mask, (control >> 27) & 1, (control >> 26) & 1, rx))
      return false;
    data = 0;
    // The cast through uint8_t keeps a reply byte of 0x80 or more from sign-extending over its
    // neighbours.
    for (unsigned i = 0; i < n; ++i)
      data |= uint32_t(uint8_t(rx[i])) << (24 - 8 * i);
    return true;
  });
}

// The write handler loads a counter that the status reads use up. With polls at 2, two reads after
// the flush request show both busy bits and the third shows them clear.
void Gen7Board::Zyn56FlushBusyFor(uint32_t mem_base, unsigned polls, uint32_t words) {
  auto left = std::make_shared<unsigned>(0);
  m_board->Poke(mem_base + 0x90, words);
  m_board->OnWrite(mem_base + 0x1C, [left, polls](uint32_t, uint32_t old_value, uint32_t& value) {
    if (!(old_value & 2) && (value & 2))
      *left = polls;
  });
  m_board->OnRead(mem_base + 0x14, [left](uint32_t, uint32_t& value) {
    constexpr uint32_t kBusy = (1u << 11) | (1u << 13);
    if (*left == 0) {
      value &= ~kBusy;
      return;
    }
    value |= kBusy;
    // The special value is not counted down, so the busy bits stay for good.
    if (*left != kFlushNeverEnds)
      --*left;
  });
}

// Bit 31 is preset, while bank_bits are hidden for the first `reads` reads of the status: with 3,
// the fourth read shows them.
void Gen7Board::DramCalibratesAfter(uint32_t mem_base, uint32_t bank_bits, unsigned reads) {
  auto left = std::make_shared<unsigned>(reads);
  m_board->Poke(mem_base + 0x50, 1u << 31);
  m_board->OnRead(mem_base + 0x50, [left, bank_bits](uint32_t, uint32_t& value) {
    if (*left == 0) {
      value |= bank_bits;
      return;
    }
    value &= ~bank_bits;
    if (*left != kFlushNeverEnds)
      --*left;
  });
}

// The granule is stored in units of 64 bytes above the region count: 4 regions of 4096 bytes give
// 0x4004. A size that is no multiple of 64 is rounded down.
void Gen7Board::PresetReadDmaDram(uint32_t base, uint32_t regions, uint32_t granule_bytes) {
  m_board->Poke(base + 0x28, (regions & 0xFF) | (granule_bytes / 64) << 8);
}

// Packs the capabilities into three words: 2 endpoints, depth 64 and a 16 MiB BAR give 0x02400010,
// and commands of 4 to 512 KiB give 0x02000004.
void Gen7Board::PresetReadDmaNvme(uint32_t base, uint32_t endpoints, uint32_t queue_depth, uint32_t bar_mib,
                                  uint32_t cmd_min_kib, uint32_t cmd_max_kib, uint32_t buffers) {
  m_board->Poke(base + 0x14, endpoints << 24 | (queue_depth & 0xFF) << 16 | (bar_mib & 0xFFF));
  m_board->Poke(base + 0x18, cmd_max_kib << 16 | (cmd_min_kib & 0xFFFF));
  m_board->Poke(base + 0x1C, buffers & 0xFF);
}

// One byte per field, the gap width lowest: gap 12, segment 16, address 32 and 2 channels give
// 0x0220100C.
void Gen7Board::PresetSegmenter(uint32_t base, uint32_t gap_width, uint32_t segment_width, uint32_t address_width,
                                uint32_t channels) {
  m_board->Poke(base + 0x18, channels << 24 | (address_width & 0xFF) << 16 | (segment_width & 0xFF) << 8 |
                                 (gap_width & 0xFF));
}

void Gen7Board::PresetFrameGen(uint32_t base, uint32_t arm_offset) { m_board->Poke(base + 0x14, arm_offset & 0xFF); }

// Bit 20 shows set at each read, so a host polling for completion goes on at its first look.
void Gen7Board::NvmeConfigReadsComplete(uint32_t base) {
  m_board->OnRead(base + 0x280, [](uint32_t, uint32_t& v) { v |= 1u << 20; });
}

// Counts like Zyn56FlushBusyFor, but drives bit 11 alone and presets no word count.
void Gen7Board::FlushBusyFor(uint32_t mem_base, unsigned polls) {
  auto left = std::make_shared<unsigned>(0);
  m_board->OnWrite(mem_base + 0x1C, [left, polls](uint32_t, uint32_t old_value, uint32_t& value) {
    if (!(old_value & 2) && (value & 2))
      *left = polls;
  });
  m_board->OnRead(mem_base + 0x14, [left](uint32_t, uint32_t& value) {
    if (*left == 0) {
      value &= ~(1u << 11);
      return;
    }
    value |= 1u << 11;
    if (*left != kFlushNeverEnds)
      --*left;
  });
}

// Lets held bridge transfers finish, even without data, once bit 1 of the flush register rises. On
// PCIe there is no bridge and nothing is installed.
void Gen7Board::FlushCompletesTransfers(uint32_t mem_base) {
  FakeUsb3Bridge* bridge = m_bridge;
  if (bridge == nullptr)
    return;
  m_board->OnWrite(mem_base + 0x1C, [bridge](uint32_t, uint32_t old_value, uint32_t& value) {
    if (!(old_value & 2) && (value & 2))
      bridge->hold = false;
  });
}

// Each rising edge of the trigger bit runs the record writer once and queues the finished buffers.
// An empty `armed` counts as armed; otherwise it is asked at the moment of the trigger, and an
// unarmed trigger leaves nothing behind.
void Gen7Board::StreamOnTrigger(uint32_t address, uint32_t bit, size_t buffer_bytes, size_t max_packet_data,
                                RecordWriter records, std::function<bool()> armed, Gen3Family family) {
  std::shared_ptr<Stream> stream = m_stream;
  FakeUsb3Bridge* bridge = m_bridge;
  m_board->OnWrite(address, [=](uint32_t, uint32_t old_value, uint32_t& value) {
    const uint32_t b = 1u << bit;
    if ((old_value & b) || !(value & b) || (armed && !armed()))
      return;
    Gen3StreamWriter w(family, buffer_bytes, max_packet_data);
    records(w);
    // Taken after the writer has run, so the callback works without the lock and a transfer does
    // not wait for it.
    std::lock_guard<std::mutex> lock(stream->mutex);
    for (auto& buffer : w.Finish())
      stream->buffers.push_back(std::move(buffer));
    // Behind the bridge the transfers in flight complete once there is data
    // (register writes reach the board under the bus lock).
    if (bridge != nullptr)
      bridge->hold = false;
  });
  ServeStream(nullptr);
}

// Makes data on demand instead of on a register write, so bridge transfers are not held for a
// trigger.
void Gen7Board::StreamContinuously(size_t buffer_bytes, size_t max_packet_data, RecordWriter records,
                                   std::function<bool()> armed, Gen3Family family) {
  std::shared_ptr<Stream> stream = m_stream;
  // A trigger for every transfer that finds the stream empty.
  ServeStream([=] {
    // The fill function calls this with the stream's mutex already held; locking it here again
    // would deadlock. While buffers wait, no new records are made.
    if (!stream->buffers.empty() || (armed && !armed()))
      return;
    Gen3StreamWriter w(family, buffer_bytes, max_packet_data);
    records(w);
    for (auto& buffer : w.Finish())
      stream->buffers.push_back(std::move(buffer));
  });
}

// Installs the function that hands out one queued buffer per transfer. A null `refill` means data
// comes from triggers, and the bridge then holds transfers while the queue is empty.
void Gen7Board::ServeStream(std::function<void()> refill) {
  std::shared_ptr<Stream> stream = m_stream;
  FakeUsb3Bridge* bridge = m_bridge;
  auto fill = [stream, refill](uint8_t* data, size_t bytes) {
    std::lock_guard<std::mutex> lock(stream->mutex);
    if (refill)
      refill();
    // Without data the transfer is still filled, with zeros, so the host sees no leftovers of an
    // earlier one.
    if (stream->buffers.empty()) {
      std::memset(data, 0, bytes);
      return;
    }
    const auto& front = stream->buffers.front();
    // A buffer is removed whole even when the transfer is smaller: 4096 queued bytes met by a
    // 1024-byte transfer lose 3072. A shorter buffer is padded with zeros.
    const size_t n = std::min(bytes, front.size());
    std::memcpy(data, front.data(), n);
    std::memset(data + n, 0, bytes - n);
    stream->buffers.pop_front();
  };
  // Kept so that FillTransfer can draw from the same queue without a transport.
  m_fill = fill;
  if (m_node != nullptr) {
    m_node->auto_complete = true;
    // An XDMA engine asks for one descriptor and gets the whole buffer.
    FakePCIeDriver::Node* node = m_node;
    m_node->fill = [fill, node](uint32_t index, uint8_t* data, uint32_t bytes) {
      // Fills the whole host buffer when it is larger than the request, yet reports just the bytes
      // asked for.
      fill(data, std::max<size_t>(bytes, node->buffers[index].size));
      return size_t(bytes);
    };
  } else if (m_bridge != nullptr) {
    // Continuous streaming can produce data at any transfer, so only the triggered mode starts on
    // hold.
    const bool held = !refill;
    m_usb->Change([&] {
      bridge->hold = held;
      bridge->fill = [fill, stream, bridge, held](uint8_t* data, size_t bytes) {
        // fill takes and releases the mutex itself, which is why the lock for the check below
        // comes after this call.
        fill(data, bytes);
        std::lock_guard<std::mutex> lock(stream->mutex);
        // Once the last buffer is out, later transfers wait for the next trigger instead of
        // completing with zeros.
        if (held && stream->buffers.empty())
          bridge->hold = true;
        return bytes;
      };
    });
  }
}

// Adds bytes and lets waiting transfers complete. Pushing nothing onto an empty queue releases
// nothing, while bytes already waiting still do.
void Gen7Board::ByteStream::Push(const uint8_t* data, size_t n) {
  std::lock_guard<std::mutex> lock(mutex);
  bytes.insert(bytes.end(), data, data + n);
  if (bytes.empty())
    return;
  if (bridge != nullptr)
    bridge->hold = false;
  if (node != nullptr)
    node->auto_complete = true;
}

// Serves a continuous run of bytes: a transfer may end inside a record and the next one carries on
// there, unlike ServeStream, which drops the rest of a buffer.
void Gen7Board::ServeByteStream() {
  std::shared_ptr<ByteStream> stream = m_bytes;
  stream->bridge = m_bridge;
  stream->node = m_node;
  auto fill = [stream](uint8_t* data, size_t bytes) {
    std::lock_guard<std::mutex> lock(stream->mutex);
    // The missing part of a short transfer is zeroed. The return value tells the transport that
    // the queue has run dry and completion has to stop.
    const size_t n = std::min(bytes, stream->bytes.size());
    std::copy(stream->bytes.begin(), stream->bytes.begin() + long(n), data);
    std::memset(data + n, 0, bytes - n);
    stream->bytes.erase(stream->bytes.begin(), stream->bytes.begin() + long(n));
    return stream->bytes.empty();
  };
  if (FakePCIeDriver::Node* node = m_node) {
    // Transfers wait from the start; Push turns completion on, and the fill below turns it off
    // after taking the last byte.
    node->auto_complete = false;
    // An XDMA engine asks for one descriptor and gets the whole buffer; the
    // classic engine moves the bytes it was asked for.
    const bool classic = m_profile.board.dma_engine == 0;
    node->fill = [fill, node, classic](uint32_t index, uint8_t* data, uint32_t bytes) {
      if (fill(data, classic ? bytes : std::max<size_t>(bytes, node->buffers[index].size)))
        node->auto_complete = false;
      return size_t(bytes);
    };
  } else if (FakeUsb3Bridge* bridge = m_bridge) {
    m_usb->Change([&] {
      bridge->hold = true;
      bridge->fill = [fill, bridge](uint8_t* data, size_t bytes) {
        if (fill(data, bytes))
          bridge->hold = true;
        return bytes;
      };
    });
  }
}

// Like StreamOnTrigger, but the writer's bytes go out as they are, without Gen3 packet framing,
// and ServeByteStream carries them.
void Gen7Board::RecordsOnTrigger(uint32_t address, uint32_t bit, ByteWriter records, std::function<bool()> armed) {
  std::shared_ptr<ByteStream> stream = m_bytes;
  m_board->OnWrite(address, [=](uint32_t, uint32_t old_value, uint32_t& value) {
    const uint32_t b = 1u << bit;
    if ((old_value & b) || !(value & b) || (armed && !armed()))
      return;
    std::vector<uint8_t> bytes;
    records(bytes);
    stream->Push(bytes.data(), bytes.size());
  });
  ServeByteStream();
}

// Models records kept in board memory: a trigger stores a record, and nothing reaches the host
// until it requests a range through the read registers. Sizes and positions are looked up at each
// trigger or read, so the host may program them after this call.
void Gen7Board::CircularRecordsOnTrigger(uint32_t address, uint32_t bit, uint32_t mem_base, RegionWriter records,
                                         std::function<bool()> armed, CircularGeometry geometry) {
  constexpr uint32_t kCircularSize = 0x2C, kCircularArea = 0x30, kReadControl = 0x60, kReadFirst = 0x64,
                     kReadLast = 0x68;
  const uint64_t word = geometry.word_bytes;
  // Memory bytes to the bytes the host receives for them.
  auto host = [geometry](uint64_t memory) { return memory * geometry.host_bytes / geometry.memory_bytes; };
  struct Memory {
    std::vector<uint8_t> bytes; // as the host receives them, from address 0; grows as records land
    unsigned next = 0;
  };
  auto memory = std::make_shared<Memory>();
  std::shared_ptr<ByteStream> stream = m_bytes;
  SimBoard* board = m_board;
  // The register holds the last word's index, so one is added: 0x3FF with 16-byte words is 16384
  // bytes. This also keeps the area above zero for the modulo operations.
  auto area = [board, mem_base, word] { return (uint64_t(board->Peek(mem_base + kCircularArea)) + 1) * word; };
  m_board->OnWrite(address, [=](uint32_t, uint32_t old_value, uint32_t& value) {
    const uint32_t b = 1u << bit;
    if ((old_value & b) || !(value & b) || (armed && !armed()))
      return;
    const uint64_t size = uint64_t(board->Peek(mem_base + kCircularSize)) * word;
    std::vector<uint8_t> region(host(size), 0);
    // Counts on through all triggers and is not reset when the host starts anew.
    const unsigned record = memory->next++;
    records(record, region);
    // Records overwrite the oldest slot once the area is full: with 4096-byte regions in 16384
    // bytes, record 5 lands at 4096, over record 1.
    const uint64_t at = host(size * record % area());
    if (memory->bytes.size() < at + region.size())
      memory->bytes.resize(at + region.size(), 0);
    std::copy(region.begin(), region.end(), memory->bytes.begin() + long(at));
  });
  m_board->OnWrite(mem_base + kReadControl, [=](uint32_t, uint32_t old_value, uint32_t& value) {
    // A rising bit 0 empties the queue. It is handled before bit 1, so a write raising both clears
    // old bytes first and then starts the new read.
    if (!(old_value & 1u) && (value & 1u)) {
      std::lock_guard<std::mutex> lock(stream->mutex);
      stream->bytes.clear();
    }
    if ((old_value & 2u) || !(value & 2u))
      return;
    // The range wraps at the end of the memory area.
    const uint64_t wrap = host(area());
    const uint64_t first = host(uint64_t(board->Peek(mem_base + kReadFirst)) * word) % wrap;
    const uint64_t last = host((uint64_t(board->Peek(mem_base + kReadLast)) + 1) * word);
    // An end at or before the start means the range crosses the area's end: in 16384 bytes, from
    // 12288 to 4096 is 8192 bytes. Equal values read the whole area once.
    uint64_t left = last > first ? last - first : wrap - first + last % wrap;
    {
      // Limited to this block because Push below locks the same mutex.
      std::lock_guard<std::mutex> lock(stream->mutex);
      left = std::min<uint64_t>(left, stream->read_port_left);
      // All ones means no limit and must stay as it is; a finite budget shrinks over successive
      // reads.
      if (stream->read_port_left != ~size_t(0))
        stream->read_port_left -= size_t(left);
    }
    std::vector<uint8_t> out;
    out.reserve(size_t(left));
    for (uint64_t a = first; left != 0;) {
      const uint64_t n = std::min(left, wrap - a);
      // Memory grows only as far as records were stored, so the part of a piece beyond that is
      // sent as zeros.
      const uint64_t stored = a < memory->bytes.size() ? std::min<uint64_t>(n, memory->bytes.size() - a) : 0;
      out.insert(out.end(), memory->bytes.begin() + long(a), memory->bytes.begin() + long(a + stored));
      out.resize(out.size() + size_t(n - stored), 0);
      left -= n;
      a = (a + n) % wrap;
    }
    stream->Push(out.data(), out.size());
  });
  ServeByteStream();
}

// Answers a read from a function of the byte address instead of stored records. The last word is
// included: words 2 to 3 are bytes 32 to 63. There is no wrap, so a last word below the first,
// apart from the one directly before it, gives no bytes either.
void Gen7Board::DramOnHostReadPort(uint32_t mem_base, std::function<uint8_t(uint64_t)> content) {
  constexpr uint32_t kReadControl = 0x60, kReadFirst = 0x64, kReadLast = 0x68, kWord = 16;
  std::shared_ptr<ByteStream> stream = m_bytes;
  SimBoard* board = m_board;
  m_board->OnWrite(mem_base + kReadControl, [=](uint32_t, uint32_t old_value, uint32_t& value) {
    if ((old_value & 2u) || !(value & 2u))
      return;
    const uint64_t first = uint64_t(board->Peek(mem_base + kReadFirst)) * kWord;
    const uint64_t end = (uint64_t(board->Peek(mem_base + kReadLast)) + 1) * kWord;
    std::vector<uint8_t> out;
    for (uint64_t a = first; a < end; ++a)
      out.push_back(content(a));
    stream->Push(out.data(), out.size());
  });
  ServeByteStream();
}

// Sets a budget over all later circular reads, in bytes as the host receives them: with 1000, two
// reads of 600 give 600 and 400, and a third gives nothing. DramOnHostReadPort does not consult
// it.
void Gen7Board::CutHostReadAfter(size_t bytes) {
  std::lock_guard<std::mutex> lock(m_bytes->mutex);
  m_bytes->read_port_left = bytes;
}

// Empties the queue but leaves the transport's completion state alone, so a transfer already
// released finishes with zeros.
void Gen7Board::DropRecordBytes() {
  std::lock_guard<std::mutex> lock(m_bytes->mutex);
  m_bytes->bytes.clear();
}

size_t Gen7Board::RecordBytesWaiting() const {
  std::lock_guard<std::mutex> lock(m_bytes->mutex);
  return m_bytes->bytes.size();
}

// Concerns the PCIe node; behind the USB bridge the call changes nothing.
void Gen7Board::CompleteTransfersOnStatus(bool on) {
  if (m_node != nullptr)
    m_node->complete_on_status = on;
}

// Takes data as a transfer would, using up a queued buffer. The source is set by ServeStream but
// not by ServeByteStream; without one the result is zeros.
void Gen7Board::FillTransfer(uint8_t* data, size_t bytes) {
  if (m_fill)
    m_fill(data, bytes);
  else
    std::memset(data, 0, bytes);
}

size_t Gen7Board::StreamBuffersWaiting() const {
  std::lock_guard<std::mutex> lock(m_stream->mutex);
  return m_stream->buffers.size();
}

void Gen7Board::LatchTimestampOnCapture(uint32_t trigger_base, std::function<uint64_t()> counter) {
  SimBoard* board = m_board;
  board->OnWrite(trigger_base + 0x10,
                 [board, trigger_base, counter](uint32_t, uint32_t old_value, uint32_t& new_value) {
                   // Shifts bind tighter than `&`, so both tests look at bit 17.
                   if (!(old_value & 1u << 17) && (new_value & 1u << 17)) {
                     // One sample supplies both halves, so they belong together even if the
                     // counter moves on: 0x123456789 is stored as 0x23456789 and 1.
                     const uint64_t now = counter();
                     board->Poke(trigger_base + 0xA4, uint32_t(now));
                     board->Poke(trigger_base + 0xA8, uint32_t(now >> 32));
                   }
                 });
}

// Gathers the values set for one code, in the order sent and with repeats, from entries of
// direction, code and value; direction 1 is a set.
std::vector<uint32_t> Gen7DbsCore::SetsOf(uint32_t code) const {
  std::vector<uint32_t> out;
  for (const auto& c : commands)
    if (c[0] == 1 && c[1] == code)
      out.push_back(c[2]);
  return out;
}

// The host fills direction, code and value at offsets 4, 8 and 0xC, writes 1 to the block's first
// register and polls 0x14 for done. Writing 0 ends the exchange and makes the next 1 a new
// command.
std::shared_ptr<Gen7DbsCore> Gen7Board::AttachDbsCore(uint32_t block) {
  auto core = std::make_shared<Gen7DbsCore>();
  auto pending = std::make_shared<long>(-1); // done-flag reads left before done; -1 idle, -2 never
  SimBoard* board = m_board;
  board->OnWrite(block, [board, block, core, pending](uint32_t, uint32_t old_value, uint32_t& new_value) {
    if (new_value == 0) {
      *pending = -1;
      board->Poke(block + 0x14, 0);
      return;
    }
    // A repeated 1 without a 0 in between is not logged or run a second time.
    if (new_value != 1 || old_value == 1)
      return;
    const uint32_t direction = board->Peek(block + 0x04), code = board->Peek(block + 0x08);
    core->commands.push_back({direction, code, board->Peek(block + 0x0C)});
    if (direction == 2 && code == 9)
      board->Poke(block + 0x10, core->version);
    if (direction == 2 && code == 11) {
      // Each query of code 11 uses up one busy answer: with busy_for at 2 the host reads 1, 1,
      // then 0.
      const bool busy = core->busy_forever || core->busy_for > 0;
      if (core->busy_for > 0)
        --core->busy_for;
      board->Poke(block + 0x10, busy ? 1 : 0);
    }
    // By now the command is logged and its result stored, so a command that is never done still
    // shows in `commands`.
    const bool never = core->never_done || (core->version_never_done && direction == 2 && code == 9);
    *pending = never ? -2 : long(core->done_after);
  });
  board->OnRead(block + 0x14, [core, pending](uint32_t, uint32_t& value) {
    // With done_after at 2, two polls read 0 and the third reads 1; done then holds until the host
    // writes 0.
    if (*pending == 0)
      value = 1;
    else {
      if (*pending > 0)
        --*pending;
      value = 0;
    }
  });
  return core;
}

// Request and acknowledge share one register: the host raises bit 0, and bit 1 appears on a read
// after ack_after earlier ones. Lowering bit 0 returns the handshake to idle.
std::shared_ptr<Gen7KqpIp> Gen7Board::AttachKqpIp(uint32_t base) {
  auto ip = std::make_shared<Gen7KqpIp>();
  auto pending = std::make_shared<long>(-1); // handshake reads left before the acknowledge; -1 idle, -2 never
  SimBoard* board = m_board;
  const uint32_t handshake = base + 0x1C;
  board->OnWrite(handshake, [board, base, ip, pending](uint32_t, uint32_t old_value, uint32_t& new_value) {
    // The acknowledge belongs to the core, so a host writing back what it read cannot set it by
    // itself.
    new_value &= ~2u;
    if (!(new_value & 1)) {
      *pending = -1;
      return;
    }
    if (old_value & 1)
      return;
    // Copied when the request rises, so later changes to the argument registers do not alter the
    // log. The words are kept in the order 0x10, 0x0C, 0x14, 0x18.
    ip->requests.push_back(
        {board->Peek(base + 0x10), board->Peek(base + 0x0C), board->Peek(base + 0x14), board->Peek(base + 0x18)});
    *pending = ip->never_ack ? -2 : long(ip->ack_after);
  });
  board->OnRead(handshake, [board, base, ip, pending](uint32_t, uint32_t& value) {
    if (*pending == 0) {
      value |= 2;
      // Response and error appear together with the acknowledge; a host that reads them earlier
      // gets what was there before.
      board->Poke(base + 0x20, ip->response);
      board->Poke(base + 0x24, ip->error);
    } else if (*pending > 0) {
      --*pending;
    }
  });
  return ip;
}

std::vector<std::array<uint32_t, 4>> Gen7Board::CommandsOf(uint32_t command) const {
  std::vector<std::array<uint32_t, 4>> out;
  for (const auto& c : m_board->Commands())
    if (c[0] == command)
      out.push_back(c);
  return out;
}

// Command 60 carries its source in the third argument, so this lists which sources were read, in
// order.
std::vector<uint32_t> Gen7Board::McuReadings() const {
  std::vector<uint32_t> out;
  for (const auto& c : CommandsOf(60))
    out.push_back(c[3]);
  return out;
}

// Called once by each constructor, after the transport's pointers are set. The handlers share one
// State with its own copy of the profile, so the faults they look up are those passed at
// construction.
void Gen7Board::Install() {
  auto state = std::make_shared<State>();
  m_state = state;
  state->profile = m_profile;
  state->board = m_board;
  state->bridge = m_bridge;
  const Gen7Faults& faults = m_profile.faults;
  state->map_size_failures_left = faults.map_size_failures;
  SimBoard& b = *m_board;
  // Commands without a handler below are refused, so a new command needs one here or in a test.
  b.RefuseUnhandledCommands();

  for (const auto& core : m_profile.core_versions)
    b.Poke(core.first + 4, core.second);
  for (const Gen7NonKrvModule& core : m_profile.non_krv) {
    if (core.type != 7 && core.type != 8)
      continue;
    for (unsigned lane = 0; lane < 8; ++lane) {
      // Lanes lie 2048 bytes apart and registers 4 bytes each: lane 3 starts at base + 0x1800, and
      // its register 0x03D at 0xF4 beyond that.
      const uint32_t drp = core.base + 2048 * lane;
      b.OnWrite(drp + 4 * 0x03D, [state, drp, lane](uint32_t, uint32_t old_value, uint32_t& value) {
        SimBoard& board = *state->board;
        // The whole measurement happens within this write; the host finds the result at its first
        // poll, unless the scan is set never to finish.
        if ((value & 1) && !(old_value & 1)) {
          ++state->eye_runs;
          if (state->eye_never_done)
            return;
          const uint32_t offsets = board.Peek(drp + 4 * 0x03B);
          const int magnitude = int(offsets & 0x7F);
          // The horizontal offset is sign and magnitude, so 0x85 is -5; the other one is a 16-bit
          // two's complement number, so 0xFFF0 is -16.
          Gen7Board::EyePoint point{lane, (offsets & 0x80) ? -magnitude : magnitude,
                                    int(int16_t(board.Peek(drp + 4 * 0x03C) & 0xFFFF)), (offsets >> 8) & 1,
                                    (offsets >> 11) & 0x1F};
          board.Poke(drp + 4 * 0x14F, state->eye_model ? state->eye_model(point) & 0xFFFF : 0);
          board.Poke(drp + 4 * 0x150, kEyeSamples);
          // Bit 0 is done and the final state sits above it: state 5 reads as 0xB. Clearing the
          // run bit sets the word back to 0.
          board.Poke(drp + 4 * 0x151, (state->eye_final_state << 1) | 1);
        } else if (!(value & 1)) {
          board.Poke(drp + 4 * 0x151, 0);
        }
      });
    }
  }
  for (const Gen7NonKrvModule& core : m_profile.non_krv) {
    if (core.type != 0)
      continue;
    // The JESD204 core: a write of 1 to 0x004 starts a reset that reads 1
    // for a number of polls, or for good.
    const uint32_t jesd = core.base;
    b.Poke(jesd, m_profile.jesd.version);
    b.Poke(jesd + 0x38, m_profile.jesd.sync_status);
    b.Poke(jesd + 0x1C, m_profile.jesd.link_errors);
    b.OnWrite(jesd + 4, [state](uint32_t, uint32_t, uint32_t& value) {
      if (value == 1)
        state->jesd_reset_left = state->profile.faults.jesd_reset_reads;
    });
    b.OnRead(jesd + 4, [state, jesd](uint32_t, uint32_t& value) {
      if (value != 1 || state->profile.faults.jesd_stuck_in_reset)
        return;
      // With jesd_reset_reads at 2, two polls still read 1 and the third reads 0.
      if (state->jesd_reset_left > 0) {
        --state->jesd_reset_left;
        return;
      }
      value = 0;
      // Clears the stored register as well as this answer, so later reads find the reset finished.
      state->board->Poke(jesd + 4, 0);
    });
  }
  if (const uint32_t io = m_profile.BaseOf(7))
    b.Poke(io + kLinkStatusOffset, m_profile.link_status);
  // Comes after the versions from the profile were written, so that this one replaces the module's
  // own entry.
  if (const uint32_t refused = m_profile.BaseOf(faults.refused_version_type))
    b.Poke(refused + 4, 9u << 16);
  // Plants the type word at the spare base; command 70 below lists that base, which is how the
  // host comes upon it.
  if (faults.unknown_krv_type != 0)
    b.Poke(kUnknownModuleBase, faults.unknown_krv_type);
  // Words already waiting ahead of the first reply, which a host reading the FIFO meets first.
  if (faults.stale_fifo_words > 0)
    b.PushFifoOut(std::vector<uint32_t>(faults.stale_fifo_words, 0xDEAD0000));
  if (faults.fifo_stalls)
    b.SetFifoInCapacity(0);

  b.OnCommand(60, [state](uint32_t, uint32_t, uint32_t source, uint32_t&) {
    if (state->mcu_refused[source])
      return false;
    // The command succeeds but no word follows, unlike a refusal, so the host is left waiting at
    // the FIFO.
    if (state->mcu_silent[source])
      return true;
    std::deque<uint32_t>& words = state->mcu_words[source];
    const uint32_t word = words.empty() ? 0 : words.front();
    // The last word stays and repeats: 10, 20 is read as 10, 20, 20. A source without words reads
    // 0.
    if (words.size() > 1)
      words.pop_front();
    state->board->PushFifoOut({word});
    return true;
  });
  b.OnCommand(1, [state](uint32_t, uint32_t, uint32_t, uint32_t&) { return !state->profile.faults.processor_refuses; });
  // Automatic temperature updates of the interleaving correction: taken, nothing to model.
  b.OnCommand(56, [](uint32_t, uint32_t, uint32_t, uint32_t&) { return true; });
  b.OnCommand(71, [state](uint32_t, uint32_t, uint32_t, uint32_t& ret) {
    // Failures are used up first and push no words, so a host that retries often enough gets a
    // clean list.
    if (state->map_size_failures_left > 0) {
      --state->map_size_failures_left;
      ret = 0xBAD;
      return false;
    }
    const Gen7Faults& f = state->profile.faults;
    std::vector<uint32_t> words;
    for (const Gen7NonKrvModule& m : state->profile.non_krv) {
      // The list is still empty at the first core only, so just that one reports base 0.
      words.push_back(f.non_krv_zero_base && words.empty() ? 0 : m.base);
      words.push_back(m.type);
    }
    if (f.unknown_non_krv_type != 0) {
      words.push_back(kUnknownCoreBase);
      words.push_back(f.unknown_non_krv_type);
    }
    // The announced count can be set apart from what is pushed, which makes the host expect more
    // or fewer words than the FIFO holds.
    ret = f.reported_non_krv_words != 0 ? f.reported_non_krv_words : uint32_t(words.size());
    state->board->PushFifoOut(words);
    return true;
  });
  // Sends the base addresses alone, while command 71 sends base and type in pairs.
  b.OnCommand(70, [state](uint32_t, uint32_t, uint32_t, uint32_t& ret) {
    const Gen7Faults& f = state->profile.faults;
    std::vector<uint32_t> bases;
    for (const BoardModule& m : state->profile.board.modules)
      bases.push_back(m.base);
    if (f.unknown_krv_type != 0)
      bases.push_back(kUnknownModuleBase);
    if (f.krv_zero_base)
      bases.push_back(0);
    ret = f.reported_krv_words != 0 ? f.reported_krv_words : uint32_t(bases.size());
    state->board->PushFifoOut(bases);
    return true;
  });

  // Block read: the words from the address on, through the output FIFO.
  b.OnCommand(33, [state](uint32_t address, uint32_t words, uint32_t, uint32_t&) {
    // Accepts the command but delivers nothing, so the host has to run into its own time-out.
    if (state->profile.faults.fifo_stalls)
      return true;
    if (state->portions.empty()) {
      std::vector<uint32_t> out;
      for (uint32_t i = 0; i < words; ++i)
        out.push_back(state->board->Peek(address + 4 * i));
      state->board->PushFifoOut(out);
    } else {
      // With portions set, the read is just noted here; the words come out piece by piece as the
      // host polls the FIFO level.
      state->read_next = address;
      state->read_left = words;
    }
    return true;
  });
  b.OnRead(SimBoard::kFifoOutAvail, [state](uint32_t, uint32_t& value) {
    // A new portion comes when the FIFO is empty and words are still due. When the portions run
    // out early, the rest of the read does not arrive.
    if (value != 0 || state->read_left == 0 || state->portions.empty())
      return;
    const unsigned n = state->portions.front();
    state->portions.pop_front();
    std::vector<uint32_t> out;
    for (unsigned i = 0; i < n; ++i, state->read_next += 4)
      out.push_back(state->board->Peek(state->read_next));
    // The portion is not cut to what is due: 100 words in portions of 60 and 60 push 120. The
    // comparison keeps the unsigned remainder from wrapping below zero.
    state->read_left = n >= state->read_left ? 0 : state->read_left - n;
    state->board->PushFifoOut(out);
    // The host sees the new words in the same poll that caused them.
    value = uint32_t(out.size());
  });

  // Block write: the words come through the input FIFO; the completion
  // register of the processor-parameters module tells when they are stored.
  b.OnCommand(32, [state](uint32_t address, uint32_t words, uint32_t, uint32_t&) {
    // Only opens the write; memory changes when the completion register is read with the data
    // complete. Words left from an earlier block are dropped so they cannot shift this one.
    state->write_open = true;
    state->write_address = address;
    state->write_words = words;
    state->fifo_in.clear();
    return true;
  });
  b.OnRead(SimBoard::kFifoInFree, [state](uint32_t, uint32_t& value) {
    if (!state->write_open || state->profile.faults.fifo_stalls)
      return;
    // Asking for free space is what empties the FIFO here, so a long block gets through a FIFO
    // smaller than itself if the host checks between pieces.
    for (uint32_t w : state->board->TakeFifoIn())
      state->fifo_in.push_back(w);
    value = state->fifo_in_capacity;
  });
  if (const uint32_t mcu = m_profile.BaseOf(17)) {
    b.OnRead(mcu + m_profile.completion_offset, [state](uint32_t, uint32_t& value) {
      value = 0;
      if (state->profile.faults.pending_never_completes)
        return;
      // Each delayed poll uses up one count, and the block is not stored until the delay is over.
      if (state->completion_delay > 0) {
        --state->completion_delay;
        return;
      }
      if (state->write_open) {
        // The last piece may still sit in the FIFO, as a host need not ask for free space after
        // it.
        for (uint32_t w : state->board->TakeFifoIn())
          state->fifo_in.push_back(w);
        // An incomplete block stays open and reads as not completed, with none of it written to
        // the registers.
        if (state->fifo_in.size() < state->write_words)
          return;
        for (uint32_t i = 0; i < state->write_words; ++i)
          state->board->Poke(state->write_address + 4 * i, state->fifo_in[i]);
        // Words beyond the announced count are neither stored nor recorded.
        state->written.assign(state->fifo_in.begin(), state->fifo_in.begin() + state->write_words);
        state->write_open = false;
      }
      value = 1;
    });
  }

  b.OnCommand(40, [state](uint32_t device, uint32_t control, uint32_t data, uint32_t& ret) {
    auto it = state->spi.find(device);
    if (it == state->spi.end())
      return false;
    // The handler uses one word for both directions, so the reply starts out as the data sent.
    ret = data;
    return it->second(control, ret);
  });
  for (uint32_t cmd : {50u, 54u})
    b.OnCommand(cmd, [state, cmd](uint32_t address, uint32_t count, uint32_t data, uint32_t&) {
      // The key joins bus and address: command 50 uses bus 0 and command 54 bus 1, so address 0x50
      // on the second bus is 0x150. An absent device refuses the transfer.
      auto it = state->i2c.find((cmd == 50 ? 0u : 1u) << 8 | address);
      return it != state->i2c.end() && it->second(true, count, data);
    });
  for (uint32_t cmd : {51u, 55u})
    b.OnCommand(cmd, [state, cmd](uint32_t address, uint32_t count, uint32_t data, uint32_t& ret) {
      auto it = state->i2c.find((cmd == 51 ? 0u : 1u) << 8 | address);
      ret = data;
      // The flag false marks a read, and the device's answer goes back through ret.
      return it != state->i2c.end() && it->second(false, count, ret);
    });

  if (m_bridge != nullptr) {
    // The link comes up after attempt k - 1's FPGA reset (never with 0).
    const int k = faults.usb_link_trains_at;
    // With k = 1 the profile's link state is left as it is; other values start with the link down.
    if (k != 1)
      m_bridge->pcie_config[0x78] = kLinkDown;
    b.OnMailbox(135, [](SimBoard&, uint32_t, uint32_t) { return 1u; });
    b.OnMailbox(136, [state, k](SimBoard&, uint32_t, uint32_t) {
      ++state->resets;
      // With k = 3 the link comes up at the second reset. Testing k > 0 first keeps 0 from ever
      // training it.
      if (k > 0 && state->resets >= unsigned(k - 1))
        state->bridge->pcie_config[0x78] = kLinkUp;
      return 1u;
    });
  }
}

} // namespace zyntest
