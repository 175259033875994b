/*
 * Plays the controller end of a framed command protocol and the SPI endpoints that carry it. A
 * frame collected between Select and Deselect goes to Frame, which offers it to StoreCommand, then
 * TableCommand, then its own switch. Replies take one of two paths: Reply queues bytes in `out` at
 * once, while Answer parks a status and payload in m_status and m_reply until commands 16 and 20
 * fetch them. The SPI side drains `out` one byte per exchange. Resets and erases keep the
 * controller busy by zyn::clock() time, so a test must let that clock advance before the parked
 * status shows.
 */
#include "FakeSystemManagerMcu.h"

#include "ZYNClock.h"

#include <nettle/md5.h>

#include <algorithm>
#include <cstring>

namespace zyntest {

namespace {

// Copies at most `field` bytes and adds no terminator: a text that fills its field ends without a
// zero, and a shorter one leaves the caller's zero fill behind it.
void Put(std::vector<uint8_t>& bytes, size_t at, const std::string& text, size_t field) {
  std::memcpy(bytes.data() + at, text.data(), std::min(text.size(), field));
}

} // namespace

void FakeSystemManagerMcu::Reply(const void* data, size_t n) {
  auto* p = static_cast<const uint8_t*>(data);
  out.insert(out.end(), p, p + n);
}

// Returns the first match, so with duplicate ids the later sensor is never found; the pointer
// lasts only while `sensors` is unchanged.
const FakeSystemManagerMcu::Sensor* FakeSystemManagerMcu::FindSensor(uint32_t id) const {
  for (const Sensor& s : sensors)
    if (s.id == id)
      return &s;
  return nullptr;
}

// Returns false only for a frame shorter than its 6-byte header; even an unknown command is
// accepted.
bool FakeSystemManagerMcu::Frame(const uint8_t* data, size_t length) {
  if (length < 6)
    return false;
  // Three 16-bit fields in host byte order: on a little-endian host 10 00 00 00 04 00 reads as
  // command 16, no request bytes, 4 reply bytes.
  uint16_t command, request_size, reply_size;
  std::memcpy(&command, data, 2);
  std::memcpy(&request_size, data + 2, 2);
  std::memcpy(&reply_size, data + 4, 2);
  const uint8_t* request = data + 6;
  commands.push_back(command);
  frame_lengths.push_back(length);
  if (on_command)
    on_command(command);
  // Arguments missing from a short request read as zero; the copy is bounded by the declared size,
  // the bytes that arrived and these 16 bytes.
  uint32_t word[4] = {0, 0, 0, 0};
  std::memcpy(word, request, std::min<size_t>(std::min<size_t>(request_size, length - 6), sizeof word));
  const uint32_t address = word[0];
  const size_t request_bytes = std::min<size_t>(request_size, length - 6);
  // Command 16 is exempt because it is the one that reports the fail_status parked here.
  if (command == fail_command && command != 16) {
    // An immediate command fails by sending nothing back.
    Answer(fail_status);
    return true;
  }
  if (StoreCommand(command, request, request_bytes, reply_size) || TableCommand(command, address, reply_size))
    return true;
  switch (command) {
  // Counted polls come before timed ones: with busy_polls at 2, two polls give -171, then Busy()
  // decides, then m_status shows. Reading does not clear m_status, so a repeated poll gets the
  // same answer.
  case 16: {
    int32_t s = m_status;
    if (busy_polls > 0) {
      --busy_polls;
      s = -171;
    } else if (Busy()) {
      s = -171;
    }
    Reply(&s, 4);
    return true;
  }
  case 17:
    Reply(sync_token.data(), sync_token.size());
    return true;
  // The parked payload stays in place after the fetch, so it can be read again until another
  // command replaces it.
  case 20:
    Reply(m_reply.data(), std::min<size_t>(reply_size, m_reply.size()));
    return true;
  case 0: {
    uint8_t v[2] = {version_major, version_minor};
    Reply(v, 2);
    return true;
  }
  case 4: {
    uint8_t info[60] = {};
    std::memcpy(info, &general_word, 4);
    // Both boards present give 6, neither gives 0.
    info[42] = uint8_t((motherboard ? 2 : 0) | (daughterboard ? 4 : 0));
    Reply(info, 60);
    return true;
  }
  case 768: {
    // A non-negative reported_sensors overrides the real count, so a test can make it disagree
    // with the list that command 769 sends.
    uint32_t n = reported_sensors >= 0 ? uint32_t(reported_sensors) : uint32_t(sensors.size());
    Reply(&n, 4);
    return true;
  }
  case 769: {
    std::vector<uint32_t> map;
    for (const Sensor& s : sensors)
      map.push_back(s.id);
    // At least one zero follows the ids before the cut to reply_size: two sensors and a 16-byte
    // reply give two ids and two zeros, while three sensors and 8 bytes give just the first two
    // ids.
    map.resize(std::max<size_t>(map.size() + 1, reply_size / 4), 0);
    Reply(map.data(), std::min<size_t>(reply_size, map.size() * 4));
    return true;
  }
  case 770:
  case 775: {
    const Sensor* s = FindSensor(address);
    // An unknown sensor still gets a full-length record, all zeros, so the host has to look at the
    // id to notice.
    std::vector<uint8_t> r(command == 770 ? 44 : 64, 0);
    if (s) {
      std::memcpy(r.data(), &s->id, 4);
      Put(r, 4, s->label, 32);
      Put(r, 36, s->unit, 8);
      if (command == 775)
        std::memcpy(r.data() + 44, &s->group, 4);
    }
    Reply(r.data(), r.size());
    return true;
  }
  case 776: {
    std::vector<uint8_t> r(36, 0);
    for (const Group& g : groups)
      if (g.id == address) {
        std::memcpy(r.data(), &g.id, 4);
        Put(r, 4, g.name, 32);
      }
    Reply(r.data(), r.size());
    return true;
  }
  case 771: {
    const Sensor* s = FindSensor(address);
    // Four zero bytes are parked first, so an unknown sensor yields status -1 along with a payload
    // of the usual size.
    m_reply.assign(4, 0);
    m_status = s ? s->status : -1;
    // A second word of 1 asks for the value's stored bytes; any other word gets it converted to
    // uint32_t, which drops a fraction.
    if (s && word[1] == 1)
      std::memcpy(m_reply.data(), &s->value, 4);
    else if (s) {
      const uint32_t v = uint32_t(s->value);
      std::memcpy(m_reply.data(), &v, 4);
    }
    return true;
  }
  case 1792:
    clock_system.assign(reinterpret_cast<const int32_t*>(word), reinterpret_cast<const int32_t*>(word) + 4);
    m_status = 0;
    m_reply.clear();
    return true;
  case 2304:
  case 2305:
  case 2306: {
    // A port is known by its first two request words together. Only ports already in the map can
    // be set or read, the others give -522; command 2306 returns validate_status without looking
    // at the map.
    const auto key = std::make_pair(int32_t(word[0]), int32_t(word[1]));
    m_reply.clear();
    m_status = 0;
    if (command == 2306) {
      m_status = validate_status;
    } else if (ports.count(key) == 0) {
      m_status = -522;
    } else if (command == 2304) {
      ports[key] = {int32_t(word[2]), int32_t(word[3])};
    } else {
      const int32_t r[4] = {key.first, key.second, ports[key].direction, ports[key].impedance};
      m_reply.assign(reinterpret_cast<const uint8_t*>(r), reinterpret_cast<const uint8_t*>(r) + 16);
    }
    return true;
  }
  case 0x800: {
    uint32_t n = uint32_t(sectors.size());
    Reply(&n, 4);
    return true;
  }
  case 0x801:
    // Sectors go out back to back as 60-byte records, with the label at byte 28 and zeros in bytes
    // 12 to 27; reply_size does not limit them.
    for (const Sector& s : sectors) {
      uint8_t r[60] = {};
      std::memcpy(r, &s.first, 4);
      std::memcpy(r + 4, &s.second, 4);
      std::memcpy(r + 8, &s.size, 4);
      std::memcpy(r + 28, s.label.c_str(), std::min<size_t>(32, s.label.size()));
      Reply(r, 60);
    }
    return true;
  case 0x802: // read: the status is the byte count, the reply the bytes
    m_reply.assign(reply_size, 0);
    for (uint16_t i = 0; i < reply_size; ++i)
      m_reply[i] = eeprom[address + i];
    m_status = reply_size;
    return true;
  case 0x803:
    for (uint16_t i = 4; i < request_size; ++i)
      eeprom[address + i - 4] = request[i];
    // The count leaves out the four address bytes: a 12-byte request reports 8.
    m_status = request_size - 4;
    m_reply.clear();
    return true;
  default:
    m_status = 0;
    m_reply.clear();
    return true;
  }
}

// Replaces the earlier payload even when there is none to send; null data parks an empty reply
// whatever `n` says.
void FakeSystemManagerMcu::Answer(int32_t status, const void* data, size_t n) {
  m_status = status;
  auto* p = static_cast<const uint8_t*>(data);
  m_reply.assign(p, p + (p ? n : 0));
}

bool FakeSystemManagerMcu::Busy() {
  return busy_forever || zyn::clock().NowNs() < m_busy_until_ns;
}

// Grows the table with zeroed records when image_count exceeds it. Growing may move the records,
// so a reference is good only until a later call that grows the table; an index past the end
// throws.
FakeSystemManagerMcu::Metadata& FakeSystemManagerMcu::Record(uint32_t image) {
  if (metadata.size() < image_count)
    metadata.resize(image_count, Metadata{});
  return metadata.at(image);
}

// A page never written reads as erased, 0xFF, and the lookup does not create it.
uint8_t FakeSystemManagerMcu::FlashByte(uint64_t address) const {
  auto page = m_flash.find(address / kFlashPage);
  return page == m_flash.end() ? 0xFF : page->second[address % kFlashPage];
}

std::vector<uint8_t> FakeSystemManagerMcu::FlashBytes(uint64_t address, size_t n) const {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i)
    bytes[i] = FlashByte(address + i);
  return bytes;
}

// Writing 0x0F over 0xF0 leaves 0x00, so new content needs EraseFlash first. Pages are created on
// their first write and filled with 0xFF, without which the AND would always give zero.
void FakeSystemManagerMcu::PutFlash(uint64_t address, const std::vector<uint8_t>& bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::vector<uint8_t>& page = m_flash[(address + i) / kFlashPage];
    if (page.empty())
      page.assign(kFlashPage, 0xFF);
    // Flash bits only clear without an erase.
    page[(address + i) % kFlashPage] &= bytes[i];
  }
}

// Pages absent from the map already read 0xFF and are skipped, so a large erase allocates nothing.
void FakeSystemManagerMcu::EraseFlash(uint64_t address, uint64_t n) {
  for (uint64_t a = address; a < address + n; ++a) {
    auto page = m_flash.find(a / kFlashPage);
    if (page != m_flash.end())
      page->second[a % kFlashPage] = 0xFF;
  }
}

// Builds a record that command 304 accepts, since byte 5 is 1. The digest at bytes 80 to 95 stays
// zero until command 345 computes it.
FakeSystemManagerMcu::Metadata FakeSystemManagerMcu::ValidImage(uint8_t number, uint32_t start, uint32_t size,
                                                              const std::string& description,
                                                              const std::string& revision) {
  Metadata m{};
  m[0] = 1;
  m[1] = 2;
  m[4] = number;
  m[5] = 1;
  std::memcpy(&m[8], &start, 4);
  std::memcpy(&m[12], &size, 4);
  std::memcpy(&m[16], revision.data(), std::min<size_t>(revision.size(), 32));
  std::memcpy(&m[48], description.data(), std::min<size_t>(description.size(), 32));
  return m;
}

namespace {

// Copies because the fields may lie at unaligned addresses.
uint32_t U32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

void Md5(const std::vector<uint8_t>& bytes, uint8_t* digest) {
  md5_ctx ctx;
  md5_init(&ctx);
  md5_update(&ctx, bytes.size(), bytes.data());
  md5_digest(&ctx, MD5_DIGEST_SIZE, digest);
}

} // namespace

// Images, metadata, host memory, resets and the firmware of the system
// manager itself; false for a command that is none of these.
bool FakeSystemManagerMcu::StoreCommand(uint16_t command, const uint8_t* request, size_t request_size,
                                        size_t reply_size) {
  // A request without four argument bytes acts on argument 0, which is image 0 for the image
  // commands.
  const uint32_t argument = request_size >= 4 ? U32(request) : 0;
  const bool known_image = argument < image_count;
  // With short_counts set, the reported count is one too low although all bytes moved: 256 reports
  // 255, and 0 stays 0.
  const auto moved = [&](size_t n) { return int32_t(short_counts && n > 0 ? n - 1 : n); };
  switch (command) {
  case 1: {
    std::vector<uint8_t> r(32, 0);
    std::memcpy(r.data(), revision.data(), std::min<size_t>(revision.size(), 32));
    Reply(r.data(), r.size());
    return true;
  }
  case 18:
  case 19: {
    const uint16_t v = command == 18 ? 1024 : 512;
    Reply(&v, 2);
    return true;
  }
  case 48:
    Reply(&boot_state, 4);
    return true;
  case 49:
    soft_reset = true;
    return true;
  case 50: {
    const uint8_t id[3] = {flash_manufacturer, flash_type, flash_capacity};
    Answer(0, id, 3);
    return true;
  }
  case 51:
    return true;
  case 52:
    hard_reset = true;
    // Milliseconds become nanoseconds: 5 ms is 5000000 ns. Until then command 16 gives -171,
    // afterwards reset_final_status.
    m_busy_until_ns = zyn::clock().NowNs() + reset_busy_ms * 1000000ull;
    // Keeps command 273 from reporting an earlier erase as progress during the reset.
    m_erasing_size = 0;
    m_status = reset_final_status;
    return true;
  case 256:
    Reply(&image_count, 1);
    return true;
  case 272: // the erase: its bytes go at once, the busy time follows
    if (known_image) {
      Metadata& m = Record(argument);
      // Start and size must be read before the record itself is filled with 0xFF. The fill leaves
      // bytes 5 and 6 different from 1, which lets command 288 open the image again.
      m_erasing_size = U32(&m[12]);
      EraseFlash(U32(&m[8]), m_erasing_size);
      m.fill(0xFF);
      m_busy_until_ns = zyn::clock().NowNs() + erase_busy_ms * 1000000ull;
      m_status = 0;
    } else {
      m_status = -1;
    }
    return true;
  case 273: {
    // Progress has two steps: an erase of 4096 bytes reports 2048 while busy and 4096 after.
    const uint32_t erased = Busy() ? m_erasing_size / 2 : m_erasing_size;
    Reply(&erased, 4);
    return true;
  }
  case 288: {
    if (!known_image || request_size < 12) {
      Answer(-1);
      return true;
    }
    const Metadata& m = Record(argument);
    if (m[5] == 1 || m[6] == 1) { // not erased
      Answer(-30);
      return true;
    }
    m_open_image = argument;
    m_open_for_read = false;
    m_cursor = U32(request + 4);
    // The end is exclusive: start 0x1000 and size 0x200 accept writes up to 0x11FF.
    m_open_end = m_cursor + U32(request + 8);
    Metadata& open = Record(argument);
    open.fill(0);
    open[0] = 1;
    open[1] = 2;
    open[4] = uint8_t(argument);
    open[6] = 1; // in use, not yet valid
    std::memcpy(&open[8], request + 4, 8);
    Answer(0);
    return true;
  }
  case 289: {
    // A chunk reaching past the declared end is refused whole; neither flash nor cursor changes.
    if (m_open_image < 0 || m_open_for_read || m_cursor + request_size > m_open_end) {
      Answer(-1);
      return true;
    }
    PutFlash(m_cursor, std::vector<uint8_t>(request, request + request_size));
    m_cursor += request_size;
    Answer(moved(request_size));
    return true;
  }
  case 290: {
    if (m_open_image < 0 || m_open_for_read || request_size < 20) {
      Answer(-1);
      return true;
    }
    Metadata& m = Record(uint32_t(m_open_image));
    uint8_t digest[16];
    // The digest covers the full declared size as flash now holds it, so an incomplete download is
    // hashed with whatever the rest contains.
    Md5(FlashBytes(U32(&m[8]), U32(&m[12])), digest);
    // The image closes whatever the outcome. After a mismatch byte 6 is still 1, so another 288
    // gets -30 until the image is erased or its metadata rewritten.
    m_open_image = -1;
    if (digest_mismatch || std::memcmp(digest, request + 4, 16) != 0) {
      Answer(-77);
      return true;
    }
    std::memcpy(&m[80], digest, 16);
    m[5] = 1;
    m[6] = 0;
    Answer(0);
    return true;
  }
  case 304:
    if (!known_image || Record(argument)[5] != 1) {
      Answer(-1);
      return true;
    }
    m_open_image = argument;
    m_open_for_read = true;
    m_cursor = U32(&Record(argument)[8]);
    m_open_end = m_cursor + U32(&Record(argument)[12]);
    Answer(0);
    return true;
  case 305: {
    if (m_open_image < 0 || !m_open_for_read) {
      Answer(-1);
      return true;
    }
    // The last chunk is short: with 300 bytes left and 256 asked per read, the reads give 256, 44,
    // then 0.
    const size_t n = std::min<uint64_t>(reply_size, m_open_end - m_cursor);
    const std::vector<uint8_t> bytes = FlashBytes(m_cursor, n);
    m_cursor += n;
    Answer(moved(n), bytes.data(), bytes.size());
    return true;
  }
  case 320:
    if (!known_image || request_size < 4 + kMetadataSize) {
      Answer(-1);
      return true;
    }
    // The record is stored as sent, so this can also mark an image valid or not valid without
    // touching flash.
    std::memcpy(Record(argument).data(), request + 4, kMetadataSize);
    Answer(0);
    return true;
  case 321:
    if (!known_image) {
      Answer(-1);
      return true;
    }
    Answer(0, Record(argument).data(), kMetadataSize);
    return true;
  case 336:
    if (known_image)
      booted.push_back(argument);
    m_status = known_image ? 0 : -1;
    return true;
  case 339:
    if (known_image)
      default_image = uint8_t(argument);
    Answer(known_image ? 0 : -1);
    return true;
  case 340:
    Answer(0, &default_image, 1);
    return true;
  case 344:
    Answer(0, &current_image, 1);
    return true;
  case 345: {
    if (!known_image) {
      Answer(-1);
      return true;
    }
    Metadata& m = Record(argument);
    // Only the digest changes; the valid flag in byte 5 keeps its value.
    Md5(FlashBytes(U32(&m[8]), U32(&m[12])), &m[80]);
    Answer(0);
    return true;
  }
  case 352:
    Reply(address_info, sizeof address_info);
    return true;
  case 512:
  case 513:
  case 514:
  case 1029: {
    const uint32_t v = command == 512 ? host_erase_size : command == 513 ? host_alignment : host_memory_size;
    Reply(&v, 4);
    return true;
  }
  case 515: {
    const uint32_t offset = argument, n = request_size >= 8 ? U32(request + 4) : 0;
    // The 64-bit sum keeps a large offset from wrapping: 0xFFFFFFF0 + 0x20 would be 0x10 in 32
    // bits and pass the check.
    if (uint64_t(offset) + n > host_memory.size()) {
      Answer(-1);
      return true;
    }
    std::fill(host_memory.begin() + offset, host_memory.begin() + offset + n, 0xFF);
    Answer(moved(n));
    return true;
  }
  case 516: {
    const size_t n = request_size >= 4 ? request_size - 4 : 0;
    if (uint64_t(argument) + n > host_memory.size()) {
      Answer(-1);
      return true;
    }
    for (size_t i = 0; i < n; ++i)
      host_memory[argument + i] &= request[4 + i];
    Answer(moved(n));
    return true;
  }
  case 517: {
    // Clamping the offset first keeps the subtraction from wrapping. With 1024 bytes of memory,
    // offset 1000 and reply_size 64, 24 bytes come back; past the end it is status 0 with no data.
    const size_t n = std::min<size_t>(reply_size, host_memory.size() - std::min<size_t>(argument, host_memory.size()));
    Answer(moved(n), host_memory.data() + std::min<size_t>(argument, host_memory.size()), n);
    return true;
  }
  case 1280:
    sysman_firmware.clear();
    Answer(0);
    return true;
  case 1296:
    m_firmware_in.clear();
    Answer(0);
    return true;
  case 1297:
    m_firmware_in.insert(m_firmware_in.end(), request, request + request_size);
    Answer(moved(request_size));
    return true;
  case 1298:
    // The argument is the total length the host sent. On a mismatch the stored firmware ends up
    // empty, which is why the answer compares against m_firmware_in instead.
    sysman_firmware = m_firmware_in;
    if (argument != sysman_firmware.size())
      sysman_firmware.clear();
    Answer(argument == m_firmware_in.size() ? 0 : -1);
    return true;
  case 1312:
    m_firmware_read = 0;
    Answer(0);
    return true;
  case 1313: {
    const size_t n = std::min(reply_size, sysman_firmware.size() - std::min(m_firmware_read, sysman_firmware.size()));
    Answer(moved(n), sysman_firmware.data() + m_firmware_read, n);
    m_firmware_read += n;
    return true;
  }
  case 1314:
    switched_firmware = true;
    return true;
  default:
    return false;
  }
}

// The boot, calibration, fault and status tables; false for another command.
bool FakeSystemManagerMcu::TableCommand(uint16_t command, uint32_t argument, size_t reply_size) {
  const std::vector<Entry>* table = nullptr;
  // Commands come in blocks of eight: 2562 splits into base 2560, the fault table, and item 2, one
  // entry.
  switch (command & ~0x7u) {
  case 32:
    table = &boot_entries;
    break;
  case 1024:
    table = &calibration_blocks;
    break;
  case 2560:
    table = &faults;
    break;
  case 2816:
    table = &status_entries;
    break;
  default:
    break;
  }
  const unsigned item = command & 0x7u;
  // Has to precede the null check below: 53 falls in the block at 48, which has no table.
  if (command == 53) {
    uint8_t r[36] = {};
    std::memcpy(r, &argument, 4);
    std::memcpy(r + 4, boot_state_name.data(), std::min<size_t>(boot_state_name.size(), 32));
    Reply(r, sizeof r);
    return true;
  }
  if (!table || (command >= 32 && command < 40 && item > 2))
    return false;
  const auto find = [&]() -> const Entry* {
    for (const Entry& e : *table)
      if (e.id == argument)
        return &e;
    return nullptr;
  };
  const Entry* e = nullptr;
  if (item == 0) {
    // One override serves all four tables.
    const uint32_t n = reported_table_count >= 0 ? uint32_t(reported_table_count) : uint32_t(table->size());
    Reply(&n, 4);
  } else if (item == 1) {
    std::vector<uint32_t> map;
    for (const Entry& x : *table)
      map.push_back(x.id);
    map.resize(std::max<size_t>(map.size() + 1, reply_size / 4), 0);
    Reply(map.data(), std::min<size_t>(reply_size, map.size() * 4));
  } else if (item == 2 && (e = find()) != nullptr) {
    std::vector<uint8_t> r(command == 2562 ? 64 : 40, 0);
    std::memcpy(r.data(), &e->id, 4);
    // The layouts differ: calibration entries hold four version bytes before text at 8, faults
    // have text at 4 and a group at 36, the rest a 4-byte value before text at 8.
    if (table == &calibration_blocks) {
      r[4] = e->min_major;
      r[5] = e->min_minor;
      r[6] = e->max_major;
      r[7] = e->max_minor;
      std::memcpy(&r[8], e->text.data(), std::min<size_t>(e->text.size(), 32));
    } else if (table == &faults) {
      std::memcpy(&r[4], e->text.data(), std::min<size_t>(e->text.size(), 32));
      std::memcpy(&r[36], &e->group, 4);
    } else {
      std::memcpy(&r[4], &e->value, 4);
      std::memcpy(&r[8], e->text.data(), std::min<size_t>(e->text.size(), 32));
    }
    Reply(r.data(), r.size());
  } else if (item == 2) {
    // An unknown entry: no reply, so the transaction fails.
  } else if (command == 2563) {
    // Looked up here because the search above runs only for item 2.
    e = find();
    Answer(e ? 0 : -1, e ? &e->value : nullptr, e ? 4 : 0);
  } else if (command == 2565) {
    // Only the flag records the request; the fault table keeps its entries.
    faults_cleared = true;
    Answer(0);
  } else if (command == 2566) {
    uint8_t r[36] = {};
    for (const Group& g : fault_groups)
      if (g.id == argument) {
        std::memcpy(r, &g.id, 4);
        std::memcpy(r + 4, g.name.data(), std::min<size_t>(g.name.size(), 32));
      }
    Reply(r, sizeof r);
  } else if (command == 2819) {
    Reply(&current_status, 4);
  } else {
    return false;
  }
  return true;
}

// Unread bytes in `out` survive into the next transaction; only the position and the partial frame
// start over.
void FakeSystemManagerSpi::Select(unsigned) {
  m_index = 0;
  m_frame.clear();
}

// The first byte picks the endpoint: 1 takes in a frame, 0x80 reads readiness, 0x81 reads reply
// bytes. Other endpoints answer zeros.
uint8_t FakeSystemManagerSpi::Exchange(uint8_t mosi) {
  if (m_index++ == 0) {
    m_endpoint = mosi;
    if (m_endpoint == 0x80) {
      ++status_reads;
      if (on_status_read)
        on_status_read();
    }
    return 0;
  }
  // m_index has already counted this byte and the endpoint byte, so the first byte after the
  // endpoint has i = 0.
  const size_t i = m_index - 2;
  if (m_endpoint == 1) {
    m_frame.push_back(mosi);
    return 0;
  }
  if (i < lead_bytes)
    return 0;
  const size_t j = i - lead_bytes;
  // Ready shows as 2 in the second byte after the lead: with lead_bytes at 1 a transaction reads
  // 0, 0, 0, 2.
  if (m_endpoint == 0x80)
    return j == 1 && !never_ready && !m_mcu.out.empty() ? 2 : 0;
  if (m_endpoint == 0x81 && !m_mcu.out.empty()) {
    const uint8_t b = m_mcu.out.front();
    m_mcu.out.pop_front();
    return b;
  }
  return 0;
}

// The frame is handed over here because its length is known only once the transaction ends.
// Clearing it keeps a repeated Deselect from running the command twice.
void FakeSystemManagerSpi::Deselect() {
  if (m_endpoint == 1 && !m_frame.empty())
    m_mcu.Frame(m_frame.data(), m_frame.size());
  m_frame.clear();
}

} // namespace zyntest
