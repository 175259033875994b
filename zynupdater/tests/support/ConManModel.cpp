/*
 * Plays a board's configuration manager: I2C requests and SPI commands work on the same image
 * table, nonvolatile bytes and transfer pointers, so a change made on one path shows on the other.
 * I2CWrite and Spi run their inner ...Now method and then Kept, which passes the state on if it
 * differs from the last one kept. The image bytes lie in the owning board's flash bank 1; the
 * metadata and positions are held here. An upload runs Header, WriteData and EndWrite in that
 * order, and a read-back runs BeginRead before ReadData. Attach ties the SPI side to a SimBoard's
 * registers.
 */
#include "ConManModel.h"

#include "FlashBoard.h"
#include "SimBoard.h"
#include "hwif/CommandBlock.h"

#include <algorithm>
#include <cstring>

namespace zynupdater_test {

namespace cb = zyn::cmdblock;

namespace {
// Before v0.9 the model keeps image n at n x 4 MiB of its flash.
constexpr uint64_t kSlotBytes = 4ull << 20;
// The USB 3 bridge's firmware identifies itself in the high half of word 1.
constexpr uint32_t kUsbFirmwareWord1 = 0x88330001;

// The lowest address holds the lowest byte, whatever the host's own order: 34 12 00 00 gives
// 0x1234.
uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
// The inverse of Le32; Save and Load depend on the two agreeing.
void Put32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    out->push_back(uint8_t(v >> (8 * i)));
}
} // namespace

// FlashBoard makes this model in its constructor's body, after its members, so the profile can be
// read here. An empty profile serial leaves the default one.
ConManModel::ConManModel(FlashBoard& board) : m_board(board) {
  SetRegions(8, 2, 2);
  nonvolatile[1] = 0;
  if (!board.profile.serial.empty())
    serial = board.profile.serial;
}

// The present state becomes the baseline, so registering calls nothing. Load first, then Keep, or
// the loaded state counts as a change at the next request.
void ConManModel::Keep(std::function<void(const std::vector<uint8_t>&)> keeper) {
  m_keeper = std::move(keeper);
  m_kept = Save();
}

void ConManModel::Kept() {
  if (!m_keeper)
    return;
  std::vector<uint8_t> now = Save();
  if (now == m_kept)
    return;
  // Stored before the call, because the keeper is handed a reference to this member.
  m_kept = std::move(now);
  m_keeper(m_kept);
}

void ConManModel::Reset() {
  ++resets;
  // With default 0 in byte 1, candidate 2 in byte 2 and byte 3 set, this boots image 2 and records
  // it in booted_candidate. The next reset finds byte 3 clear, boots image 0 and records -1.
  const bool candidate = nonvolatile[3] != 0;
  current_image = candidate ? nonvolatile[2] : nonvolatile[1];
  booted_candidate = candidate ? int8_t(nonvolatile[2]) : int8_t(-1);
  nonvolatile[3] = 0;
  booted.push_back(current_image);
}

// ImageBase uses just the size in byte 25; the count and last size are stored for the host to read
// with the rest of the block.
void ConManModel::SetRegions(uint8_t count, uint8_t size_mib, uint8_t last_mib) {
  nonvolatile[24] = count;
  nonvolatile[25] = size_mib;
  nonvolatile[26] = last_mib;
}

// From v0.9 the region alone decides the address and the image number is ignored: region 3 of 2
// MiB regions starts at 0x600000. Before, the image number alone decides: image 3 starts at
// 0xC00000.
uint64_t ConManModel::ImageBase(int image, int region) const {
  return V09() ? uint64_t(region & 0xF) * (uint64_t(nonvolatile[25]) << 20) : uint64_t(image) * kSlotBytes;
}

// Sets the flash bytes directly, not through Program, so nothing is logged, no change is reported
// and old contents are replaced without an erase. An image outside the table throws from at().
void ConManModel::PutImage(int image, int region, const std::vector<uint8_t>& bytes, uint32_t revision,
                           const char* description) {
  Image& m = images.at(size_t(image));
  m = Image();
  m.status = 1;
  m.size = uint32_t(bytes.size());
  m.region = uint8_t(region & 0xF);
  m.revision = revision;
  // The field has a fixed width: shorter text is padded with zeros, and text of 16 characters or
  // more fills it with no terminator.
  std::strncpy(m.description, description, sizeof m.description);
  std::vector<uint8_t>& flash = m_board.Flash(1);
  const uint64_t base = ImageBase(image, region);
  for (size_t i = 0; i < bytes.size() && base + i < flash.size(); ++i)
    flash[base + i] = bytes[i];
}

std::vector<uint8_t> ConManModel::FlashBytes(int image, size_t length) const {
  const Image& m = images.at(size_t(image));
  const std::vector<uint8_t>& flash = m_board.Flash(1);
  const uint64_t base = ImageBase(image, m.region);
  std::vector<uint8_t> out;
  // Past the end of the flash the result reads as erased, so it has the asked length in every
  // case.
  for (size_t i = 0; i < length; ++i)
    out.push_back(base + i < flash.size() ? flash[base + i] : 0xFF);
  return out;
}

// The callbacks hold this model and the SimBoard by pointer, so both must outlive their use.
void ConManModel::Attach(zyntest::SimBoard& sim) {
  const uint32_t base = cb::kConManSpi;
  sim.Poke(base + cb::kConManIdentifier, cb::kConManPresentId);
  sim.Poke(base + cb::kConManVersion, spi_major << 16 | (spi_minor & 0xFFFF));
  sim.Poke(base + cb::kConManFeatures, 0x3); // reset and serial number
  sim.Poke(base + cb::kConManStatus, 0);
  // At most 15 characters of the serial fit, which keeps a terminator in the four words the host
  // reads.
  char text[16] = {};
  std::strncpy(text, serial.c_str(), sizeof text - 1);
  for (uint32_t i = 0; i < 4; ++i) {
    uint32_t word = 0;
    std::memcpy(&word, text + 4 * i, 4);
    sim.Poke(base + cb::kConManSerial + 4 * i, word);
  }
  zyntest::SimBoard* board = &sim;
  // Answered at read time, so a version changed after Attach, by a test or by Load, is what the
  // host sees.
  sim.OnRead(base + cb::kConManVersion,
             [this](uint32_t, uint32_t& value) { value = spi_major << 16 | (spi_minor & 0xFFFF); });
  // A control write opens a transaction: words left from the last one are dropped, and a status
  // failure it caused is lifted.
  sim.OnWrite(base + cb::kConManControl, [this, board](uint32_t, uint32_t, uint32_t&) {
    m_tx.clear();
    board->FailReads(base + cb::kConManStatus, false);
  });
  sim.OnWrite(base + cb::kConManFifo, [this](uint32_t, uint32_t, uint32_t& value) { m_tx.push_back(value); });
  // The high half is the number of bytes sent, the low half the number expected back.
  sim.OnWrite(base + cb::kConManLengths, [this](uint32_t, uint32_t, uint32_t& value) { m_lengths = value; });
  sim.OnWrite(base + cb::kConManCommand, [this, board](uint32_t, uint32_t, uint32_t& value) {
    // The FIFO carries whole words, so the bytes are cut to the sent length: a 25-byte header
    // arrives as 7 words, 28 bytes, and loses its 3 bytes of padding.
    std::vector<uint8_t> sent(m_tx.size() * 4);
    if (!sent.empty())
      std::memcpy(sent.data(), m_tx.data(), sent.size());
    sent.resize(std::min<size_t>(sent.size(), m_lengths >> 16));
    std::vector<uint8_t> reply;
    const bool ok = Spi(uint8_t(value), sent, &reply);
    // Adding 3 before dividing by 4 rounds up to whole words: 25 expected bytes become 28 and fill
    // 7 words. A shorter reply is padded with zeros.
    reply.resize((m_lengths & 0xFFFF) + 3, 0);
    m_rx.assign(reply.size() / 4, 0);
    if (!m_rx.empty())
      std::memcpy(m_rx.data(), reply.data(), m_rx.size() * 4);
    m_rx_next = 0;
    // The transaction fails where the host sees it: its status read.
    if (!ok)
      board->FailReads(base + cb::kConManStatus, true);
  });
  sim.OnRead(base + cb::kConManFifo,
             [this](uint32_t, uint32_t& value) { value = m_rx_next < m_rx.size() ? m_rx[m_rx_next++] : 0; });
  sim.OnMailbox(20, [this](zyntest::SimBoard& b, uint32_t, uint32_t) -> uint32_t {
    // The minor version takes the high half here, the opposite of the SPI version word above.
    b.Write8051(0x400C, usb_minor << 16 | (usb_major & 0xFFFF));
    b.Write8051(0x4010, kUsbFirmwareWord1);
    return 1;
  });
}

// Counts each call, whether or not a fault is set, with I2C and SPI codes apart. The test is for
// equality, so the fault strikes once and the following call works again.
bool ConManModel::Fails(bool spi, uint32_t code) {
  const unsigned n = ++m_calls[{spi, code}];
  return fail.nth != 0 && fail.spi == spi && fail.code == code && fail.nth == n;
}

std::vector<uint8_t> ConManModel::Metadata(uint32_t image) const {
  // An image outside the table reads like erased flash, all 0xFF.
  std::vector<uint8_t> out(32, 0xFF);
  if (image >= images.size())
    return out;
  const Image& m = images[image];
  out[0] = m.status;
  out[1] = uint8_t(m.size);
  out[2] = uint8_t(m.size >> 8);
  out[3] = uint8_t(m.size >> 16);
  // One byte shares the size's top bits and the region: size 0x01234567 in region 3 gives bytes 67
  // 45 23 31.
  out[4] = uint8_t((m.size >> 24) & 0x0F) | uint8_t((V09() ? m.region : 0) << 4);
  for (int i = 0; i < 4; ++i)
    out[5 + size_t(i)] = uint8_t(m.revision >> (8 * i));
  std::memcpy(out.data() + 9, m.description, 16);
  return out;
}

// The target byte packs region and image: 0x31 is image 1 in region 3. The 24 bytes after it are
// size, revision and a 16-byte description. An image number outside the table changes nothing.
void ConManModel::Header(uint8_t target, const uint8_t* bytes) {
  const int image = target & 0x0F;
  if (image >= int(images.size()))
    return;
  Image& m = images[size_t(image)];
  m = Image();
  m.size = Le32(bytes);
  m.revision = Le32(bytes + 4);
  m.region = V09() ? uint8_t(target >> 4) : 0;
  std::memcpy(m.description, bytes + 8, 16);
  // Not valid until EndWrite, so an upload broken off midway leaves no valid image.
  m.status = 0xFF;
  // The header's span is erased before the data arrives.
  const uint64_t base = ImageBase(image, m.region);
  const uint64_t sector = SectorSize();
  // Rounded up to whole sectors: 0x50000 bytes in sectors of 0x40000 erase 0x80000. WriteData
  // needs this, since Program can only clear bits.
  m_board.Erase(1, base, (uint64_t(m.size) + sector - 1) / sector * sector);
  m_write_image = image;
  m_write_at = base;
  m_written = 0;
}

void ConManModel::WriteData(const uint8_t* data, size_t length) {
  m_board.Program(1, m_write_at, data, length);
  m_write_at += length;
  m_written += length;
}

void ConManModel::EndWrite() {
  // A header without data (a span erase) leaves no image.
  if (m_write_image >= 0 && m_written > 0)
    images[size_t(m_write_image)].status = 1;
  // Further data is refused until the next Header.
  m_write_image = -1;
}

void ConManModel::BeginRead(uint32_t image) {
  // A bad image number is not refused here; the reads that follow return 0xFF.
  m_read_image = image < images.size() ? int(image) : -1;
  m_read_offset = 0;
}

// The offset runs on from call to call: two reads of 256 bytes return bytes 0 to 255 and then 256
// to 511. The faulty offset counts from the start of the image, not of the flash.
void ConManModel::ReadData(uint8_t* data, size_t length) {
  const std::vector<uint8_t>& flash = m_board.Flash(1);
  const uint64_t base = m_read_image >= 0 ? ImageBase(m_read_image, images[size_t(m_read_image)].region) : 0;
  for (size_t i = 0; i < length; ++i, ++m_read_offset) {
    const uint64_t at = base + m_read_offset;
    data[i] = m_read_image >= 0 && at < flash.size() ? flash[at] : 0xFF;
    if (int64_t(m_read_offset) == readback_differs_at)
      data[i] ^= 0x5A;
  }
}

// The flash is erased at once; EraseProgress then only plays out the time it would take.
void ConManModel::StartErase(uint32_t image) {
  if (image >= images.size())
    return;
  Image& m = images[image];
  const uint64_t sector = SectorSize();
  // An empty slot before v0.9 is erased whole: the sectors the chip
  // gives a slot, of which the model keeps the first 4 MiB.
  const uint64_t empty_sectors = V09() ? 0 : (flash_id == 0x20BA21 ? 401 : 45);
  // A valid image counts its size in whole sectors: 0x90000 bytes in sectors of 0x40000 make 3.
  // From v0.9 an empty slot counts 0, and its first progress poll reports done.
  m_erase_total = uint32_t(m.status == 1 ? (uint64_t(m.size) + sector - 1) / sector : empty_sectors);
  m_board.Erase(1, ImageBase(int(image), m.region),
                m.status == 1 ? uint64_t(m_erase_total) * sector : std::min(kSlotBytes, empty_sectors * sector));
  // Cleared only now, because the address and span above come from the old region and size.
  m = Image();
  m_erased = 0;
  m_erasing = true;
}

std::vector<uint8_t> ConManModel::EraseProgress() {
  // Each poll adds a third of the total, but at least one sector, so small erases still end: 45
  // sectors go 15, 30, 45, and 10 go 3, 6, 9, 10.
  if (m_erasing && !erase_never_ends)
    m_erased = std::min(m_erase_total, m_erased + std::max<uint32_t>(1, m_erase_total / 3));
  const bool done = m_erasing && !erase_never_ends && m_erased >= m_erase_total;
  if (done)
    m_erasing = false;
  // Done is reported by one poll only; later polls return 0 in the first byte and the final count,
  // low byte first.
  return {uint8_t(done ? 1 : 0), uint8_t(m_erased), uint8_t(m_erased >> 8), 0};
}

// Each case builds its own reply, which is fitted to the caller's length at the end.
bool ConManModel::I2CRead(uint32_t request, uint32_t value, uint32_t, long length, uint8_t* data) {
  if (Fails(false, request) || length < 0)
    return false;
  std::vector<uint8_t> reply(4, 0);
  switch (request) {
  case 20:
    break;
  case 80:
    reply = {major, minor, 0, 0};
    break;
  case 151:
    reply = {uint8_t(flash_id >> 16), uint8_t(flash_id >> 8), uint8_t(flash_id), 0};
    break;
  case 81:
    reply[0] = uint8_t(nof_images);
    break;
  case 85:
    // The answer changes at v0.9: the number of images from then on, the default image before.
    reply[0] = V09() ? uint8_t(nof_images) : nonvolatile[1];
    break;
  case 82:
    reply = Metadata(value);
    break;
  case 94:
    reply.assign(nonvolatile.begin(), nonvolatile.end());
    break;
  case 84:
    reply[0] = current_image;
    break;
  case 88:
    reply[0] = boot_status;
    break;
  case 95:
    // No candidate, -1, travels as 0xFF.
    reply[0] = uint8_t(booted_candidate);
    break;
  case 154:
    reply = EraseProgress();
    break;
  case 142:
    // Sized to the request, so the read pointer moves on by just what the host takes.
    reply.resize(size_t(length));
    ReadData(reply.data(), reply.size());
    break;
  // The programming interface.
  case 68:
    reply = {uint8_t(device_id >> 24), uint8_t(device_id >> 16), uint8_t(device_id >> 8), uint8_t(device_id)};
    break;
  case 69:
    break;
  case 67:
    // Refused until write request 71 with value 1 has opened the programming interface.
    if (!m_programming)
      return false;
    // After a design erase with design_busy_polls at 3, three polls answer 1 and the fourth 0.
    reply[0] = m_design_busy > 0 ? 1 : 0;
    if (m_design_busy > 0)
      --m_design_busy;
    break;
  case 73:
    if (!m_programming)
      return false;
    reply.resize(size_t(length));
    for (uint8_t& b : reply) {
      b = m_design_read < design.size() ? design[m_design_read] : 0xFF;
      if (int64_t(m_design_read) == readback_differs_at)
        b ^= 0x5A;
      ++m_design_read;
    }
    break;
  default:
    return false;
  }
  // A long reply is cut and a short one filled with zeros, so the caller's buffer holds no old
  // bytes within its length.
  std::memcpy(data, reply.data(), std::min<size_t>(reply.size(), size_t(length)));
  if (size_t(length) > reply.size())
    std::memset(data + reply.size(), 0, size_t(length) - reply.size());
  return true;
}

bool ConManModel::I2CWrite(uint32_t request, uint32_t value, uint32_t index, long length, const uint8_t* data) {
  const bool ok = I2CWriteNow(request, value, index, length, data);
  // Runs after failed requests too; without a change it calls nothing.
  Kept();
  return ok;
}

bool ConManModel::I2CWriteNow(uint32_t request, uint32_t value, uint32_t index, long length, const uint8_t* data) {
  if (Fails(false, request) || length < 0)
    return false;
  const size_t n = size_t(length);
  switch (request) {
  case 86:
    nonvolatile[1] = uint8_t(value);
    return true;
  case 93:
    if (n < 16)
      return false;
    std::memcpy(nonvolatile.data() + 8, data, 16);
    return true;
  case 89:
  case 90:
    // A revision needs 4 bytes and a description its full 16, checked before the copy reads them.
    if (value >= images.size() || n < (request == 89 ? 4u : 16u))
      return false;
    if (request == 89)
      images[value].revision = Le32(data);
    else
      std::memcpy(images[value].description, data, 16);
    return true;
  case 96:
    Reset();
    return true;
  case 137:
    if (n < 24)
      return false;
    Header(uint8_t(value), data);
    return true;
  case 138:
    if (m_write_image < 0)
      return false;
    WriteData(data, n);
    return true;
  case 139:
    EndWrite();
    return true;
  case 141:
    BeginRead(value);
    return true;
  case 143:
    m_read_image = -1;
    return true;
  case 153:
    if (index != 1)
      return false;
    StartErase(value);
    return true;
  case 87:
    // Boots the image at once, leaving the stored default, the candidate and the reset count
    // alone.
    current_image = uint8_t(value);
    booted.push_back(uint8_t(value));
    return true;
  // The programming interface.
  case 71:
    m_programming = value == 1;
    return true;
  case 70:
    if (!m_programming)
      return false;
    // The design lies outside both flash banks, so it is logged as bank 0, with the size it had
    // before clearing.
    m_board.m_log.push_back({FlashOp::kErase, 0, 0, design.size()});
    design.clear();
    m_design_busy = design_busy_polls;
    return true;
  case 64:
    if (!m_programming || n < 24)
      return false;
    design.clear();
    return true;
  case 65:
    if (!m_programming)
      return false;
    // Logged before the insert, while the design's size is still the offset of this piece.
    m_board.m_log.push_back({FlashOp::kWrite, 0, design.size(), n});
    design.insert(design.end(), data, data + n);
    return true;
  case 66:
    return m_programming;
  case 72:
    m_design_read = 0;
    return m_programming;
  default:
    return false;
  }
}

bool ConManModel::Spi(uint8_t command, const std::vector<uint8_t>& sent, std::vector<uint8_t>* reply) {
  const bool ok = SpiNow(command, sent, reply);
  Kept();
  return ok;
}

bool ConManModel::SpiNow(uint8_t command, const std::vector<uint8_t>& sent, std::vector<uint8_t>* reply) {
  if (Fails(true, command))
    return false;
  // An absent argument reads as 0, so a command sent without one acts on image 0.
  const auto arg = [&](size_t i) -> uint8_t { return i < sent.size() ? sent[i] : 0; };
  reply->clear();
  switch (command) {
  case 0:
    *reply = {major, minor};
    return true;
  case 1:
    *reply = {uint8_t(flash_id >> 16), uint8_t(flash_id >> 8), uint8_t(flash_id)};
    return true;
  case 48:
    *reply = {uint8_t(nof_images)};
    return true;
  case 53:
    *reply = {V09() ? uint8_t(nof_images) : nonvolatile[1]};
    return true;
  case 49:
    *reply = Metadata(arg(0));
    // The metadata ends with the description at byte 24; the I2C reply keeps all 32 bytes.
    reply->resize(25);
    return true;
  case 4:
    reply->assign(nonvolatile.begin(), nonvolatile.end());
    return true;
  case 54:
    *reply = {current_image};
    return true;
  case 65:
    *reply = {boot_status};
    return true;
  case 60:
    *reply = {uint8_t(booted_candidate)};
    return true;
  case 52:
    nonvolatile[1] = arg(0);
    return true;
  case 57:
    // Staging the image that is already the default cancels a pending candidate instead.
    if (arg(0) == nonvolatile[1]) {
      nonvolatile[3] = 0;
    } else {
      nonvolatile[2] = arg(0);
      nonvolatile[3] = 1;
    }
    return true;
  case 58:
    // Makes the candidate booted by the last reset the default. It is refused when there is none,
    // and so also when sent twice.
    if (booted_candidate < 0)
      return false;
    nonvolatile[1] = uint8_t(booted_candidate);
    nonvolatile[3] = 0;
    booted_candidate = -1;
    return true;
  case 59:
    if (sent.size() < 16)
      return false;
    std::memcpy(nonvolatile.data() + 8, sent.data(), 16);
    return true;
  case 55:
  case 56:
    // The image number comes first, hence one byte more than over I2C: 1 + 4 and 1 + 16.
    if (arg(0) >= images.size() || sent.size() < (command == 55 ? 5u : 17u))
      return false;
    if (command == 55)
      images[arg(0)].revision = Le32(sent.data() + 1);
    else
      std::memcpy(images[arg(0)].description, sent.data() + 1, 16);
    return true;
  case 96:
    Reset();
    return true;
  case 16:
    if (sent.size() < 25)
      return false;
    Header(sent[0], sent.data() + 1);
    return true;
  case 17:
    if (m_write_image < 0)
      return false;
    WriteData(sent.data(), sent.size());
    return true;
  case 18:
    EndWrite();
    return true;
  case 80:
    BeginRead(arg(0));
    return true;
  case 81:
    // Moves the read pointer on by 256 bytes whatever length the host asked for; Attach cuts the
    // reply.
    reply->resize(256);
    ReadData(reply->data(), reply->size());
    return true;
  case 82:
    m_read_image = -1;
    return true;
  case 32:
    StartErase(arg(0));
    return true;
  case 33:
    *reply = EraseProgress();
    reply->resize(3);
    return true;
  case 64:
    current_image = arg(0);
    booted.push_back(arg(0));
    return true;
  default:
    return false;
  }
}

// Load reads this layout by position, so a field added here must be added there in the same place.
// Transfer pointers, erase progress and the programming interface's state are not kept.
std::vector<uint8_t> ConManModel::Save() const {
  std::vector<uint8_t> out = {major, minor, uint8_t(nof_images), uint8_t(booted_candidate), current_image, boot_status};
  Put32(&out, usb_major);
  Put32(&out, usb_minor);
  Put32(&out, spi_major);
  Put32(&out, spi_minor);
  Put32(&out, flash_id);
  for (const Image& m : images) {
    out.push_back(m.status);
    out.push_back(m.region);
    Put32(&out, m.size);
    Put32(&out, m.revision);
    out.insert(out.end(), m.description, m.description + 16);
  }
  out.insert(out.end(), nonvolatile.begin(), nonvolatile.end());
  Put32(&out, uint32_t(design.size()));
  out.insert(out.end(), design.begin(), design.end());
  return out;
}

bool ConManModel::Load(const std::vector<uint8_t>& in) {
  // Each image takes 26 bytes: status, region, size, revision and description. With four images
  // the fixed part is 6 + 20 + 104 + 64 + 4 = 198 bytes.
  const size_t fixed = 6 + 20 + images.size() * 26 + 64 + 4;
  if (in.size() < fixed)
    return false;
  const uint8_t* p = in.data();
  major = p[0];
  minor = p[1];
  nof_images = int8_t(p[2]);
  booted_candidate = int8_t(p[3]);
  current_image = p[4];
  boot_status = p[5];
  p += 6;
  usb_major = Le32(p);
  usb_minor = Le32(p + 4);
  spi_major = Le32(p + 8);
  spi_minor = Le32(p + 12);
  flash_id = Le32(p + 16);
  p += 20;
  for (Image& m : images) {
    m.status = p[0];
    m.region = p[1];
    m.size = Le32(p + 2);
    m.revision = Le32(p + 6);
    std::memcpy(m.description, p + 10, 16);
    p += 26;
  }
  std::memcpy(nonvolatile.data(), p, 64);
  p += 64;
  const uint32_t n = Le32(p);
  p += 4;
  // The total must match exactly: a design of 10 bytes needs 208 in all.
  if (in.size() != fixed + n)
    return false;
  design.assign(p, p + n);
  return true;
}

} // namespace zynupdater_test
