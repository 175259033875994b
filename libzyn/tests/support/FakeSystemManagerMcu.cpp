#include "FakeSystemManagerMcu.h"

#include <algorithm>
#include <cstring>

namespace zyntest {

namespace {

void Put(std::vector<uint8_t>& bytes, size_t at, const std::string& text, size_t field) {
  std::memcpy(bytes.data() + at, text.data(), std::min(text.size(), field));
}

} // namespace

void FakeSystemManagerMcu::Reply(const void* data, size_t n) {
  auto* p = static_cast<const uint8_t*>(data);
  out.insert(out.end(), p, p + n);
}

const FakeSystemManagerMcu::Sensor* FakeSystemManagerMcu::FindSensor(uint32_t id) const {
  for (const Sensor& s : sensors)
    if (s.id == id)
      return &s;
  return nullptr;
}

bool FakeSystemManagerMcu::Frame(const uint8_t* data, size_t length) {
  if (length < 6)
    return false;
  uint16_t command, request_size, reply_size;
  std::memcpy(&command, data, 2);
  std::memcpy(&request_size, data + 2, 2);
  std::memcpy(&reply_size, data + 4, 2);
  const uint8_t* request = data + 6;
  commands.push_back(command);
  frame_lengths.push_back(length);
  if (on_command)
    on_command(command);
  uint32_t word[4] = {0, 0, 0, 0};
  std::memcpy(word, request, std::min<size_t>(std::min<size_t>(request_size, length - 6), sizeof word));
  const uint32_t address = word[0];
  switch (command) {
  case 16: {
    int32_t s = m_status;
    if (busy_polls > 0) {
      --busy_polls;
      s = -171;
    }
    Reply(&s, 4);
    return true;
  }
  case 17:
    Reply(sync_token.data(), sync_token.size());
    return true;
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
    info[42] = uint8_t((motherboard ? 2 : 0) | (daughterboard ? 4 : 0));
    Reply(info, 60);
    return true;
  }
  case 768: {
    uint32_t n = reported_sensors >= 0 ? uint32_t(reported_sensors) : uint32_t(sensors.size());
    Reply(&n, 4);
    return true;
  }
  case 769: {
    std::vector<uint32_t> map;
    for (const Sensor& s : sensors)
      map.push_back(s.id);
    map.resize(std::max<size_t>(map.size() + 1, reply_size / 4), 0);
    Reply(map.data(), std::min<size_t>(reply_size, map.size() * 4));
    return true;
  }
  case 770:
  case 775: {
    const Sensor* s = FindSensor(address);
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
    m_reply.assign(4, 0);
    m_status = s ? s->status : -1;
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
    m_status = request_size - 4;
    m_reply.clear();
    return true;
  default:
    m_status = 0;
    m_reply.clear();
    return true;
  }
}

void FakeSystemManagerSpi::Select(unsigned) {
  m_index = 0;
  m_frame.clear();
}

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
  const size_t i = m_index - 2;
  if (m_endpoint == 1) {
    m_frame.push_back(mosi);
    return 0;
  }
  if (i < lead_bytes)
    return 0;
  const size_t j = i - lead_bytes;
  if (m_endpoint == 0x80)
    return j == 1 && !never_ready && !m_mcu.out.empty() ? 2 : 0;
  if (m_endpoint == 0x81 && !m_mcu.out.empty()) {
    const uint8_t b = m_mcu.out.front();
    m_mcu.out.pop_front();
    return b;
  }
  return 0;
}

void FakeSystemManagerSpi::Deselect() {
  if (m_endpoint == 1 && !m_frame.empty())
    m_mcu.Frame(m_frame.data(), m_frame.size());
  m_frame.clear();
}

} // namespace zyntest
