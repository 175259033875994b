// Writes the seed corpus of every fuzz target into <folder>/<target>/,
// each input made by the library's own writers: the JSON writers, the
// packet writer of the simulated boards, the monitor link's encoders and
// the record layouts the firmware fills.
#include "eeprom/HWMod_SystemManagerEEPROM.h"
#include "EepromImage.h"
#include "EthernetUnits.h"
#include "FakePCIeDriver.h"
#include "Gen3PacketWriter.h"
#include "Gen4Board.h"
#include "Gen4Words.h"
#include "json/ZYNStatusJsonStructAdapter.h"
#include "JsonFuzz.h"
#include "SimClock.h"
#include "transfer/Gen4_RecordHeader.h"
#include "Zyn6BackupImage.h"
#include "ZYNMonitorProtocol.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

using namespace zynfuzz;
using Bytes = std::vector<uint8_t>;

namespace {

std::string g_root;
int g_failures = 0;

void Put(const std::string& target, const std::string& name, const void* data, size_t size) {
  const std::string folder = g_root + "/" + target;
  if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
    ++g_failures;
  FILE* f = std::fopen((folder + "/" + name).c_str(), "wb");
  if (f == nullptr || std::fwrite(data, 1, size, f) != size)
    ++g_failures;
  if (f != nullptr && std::fclose(f) != 0)
    ++g_failures;
}
void Put(const std::string& target, const std::string& name, const Bytes& b) { Put(target, name, b.data(), b.size()); }
void Put(const std::string& target, const std::string& name, const std::string& s) {
  Put(target, name, s.data(), s.size());
}

void AppendLe(Bytes& b, uint64_t v, size_t n) {
  for (size_t i = 0; i < n; ++i)
    b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Append(Bytes& b, const void* data, size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  b.insert(b.end(), p, p + n);
}

// Every parameter set, empty but for its identifier, as the writer gives it.
void ParameterTexts() {
  zyn::json::ZYNParametersJsonStructAdapter writer;
  writer.Init(FullConstant());
  auto set = std::make_unique<AnySet>();
  bool formatted = false;
#define ZYN_PARAMETER_SET(name, value, structure, size, log)                         \
  {                                                                                  \
    std::memset(set->bytes, 0, sizeof set->bytes);                                   \
    reinterpret_cast<structure*>(set->bytes)->id = name;                             \
    Tree tree(writer.Generate(name, set->bytes));                                    \
    Put("parameter_json", #name ".json", Print(tree.get(), formatted = !formatted)); \
  }
#include "zyn/ZYNParameterSets.def"
#undef ZYN_PARAMETER_SET
}

// Status texts and single values, as their writers give them.
void ValueTexts() {
  zyn::json::ZYNStatusJsonStructAdapter status;
  std::vector<uint8_t> zero(4096, 0);
#define ZYN_STATUS_SET(name, value, structure, size)            \
  {                                                             \
    Tree tree(status.Generate(name, zero.data()));              \
    Put("json_values", #name ".json", Print(tree.get(), true)); \
  }
#include "zyn/ZYNStatusSets.def"
#undef ZYN_STATUS_SET
  zyn::json::JsonStructAdapter a;
  const int32_t ints[] = {0, -1, 2147483647, 7};
  const double doubles[] = {0.1 + 0.2, -0.0, 1e300, 5e-324, -2.5};
  const int64_t wide[] = {-9223372036854775807 - 1, 42};
  const uint64_t address[] = {18446744073709551615ull, 0};
  const char* texts[] = {"Motherboard", "", "ZYN_PARAMETER_ID_TOP"};
  Tree object(cJSON_CreateObject());
  cJSON_AddItemToObject(object.get(), "ints", a.Generate(ints, 4));
  cJSON_AddItemToObject(object.get(), "doubles", a.Generate(doubles, 5));
  cJSON_AddItemToObject(object.get(), "wide", a.Generate(wide, 2));
  cJSON_AddItemToObject(object.get(), "address", a.Generate(address, 2));
  cJSON_AddItemToObject(object.get(), "texts", a.Generate(texts, 3));
  cJSON_AddItemToObject(object.get(), "u", a.Generate(uint32_t(4294967295u)));
  cJSON_AddItemToObject(object.get(), "d", a.Generate(1.0 / 3.0));
  Put("json_values", "values.json", Print(object.get(), false));
}

// Ends a packet target's input: the buffer length, then the stream.
void PutPacketStream(const char* name, Bytes& input, zyntest::Gen3StreamWriter& w, size_t buffer_bytes) {
  AppendLe(input, buffer_bytes / 128 - 1, 2);
  for (const auto& buffer : w.Finish())
    Append(input, buffer.data(), buffer.size());
  Put("gen3_packets", name, input);
}

// A few records on several channels for each family, in transfer buffers of
// two sizes.
void PacketStreams() {
  using zyntest::Gen3Family;
  struct Stream {
    const char* name;
    uint8_t family; // as the target picks it
    Gen3Family writer;
    size_t buffer_bytes;
    uint8_t type;
  } streams[] = {
      {"zyn5-narrow", 0, Gen3Family::ZYN5, 4096, 1},  {"zyn5-wide", 0, Gen3Family::ZYN5, 2048, 17},
      {"zyn6", 1, Gen3Family::ZYN6, 2 * 4608, 0},     {"zyn21", 2, Gen3Family::ZYN21, 4096, 5},
      {"zyn21-small", 2, Gen3Family::ZYN21, 1024, 1},
  };
  for (const Stream& s : streams) {
    zyntest::Gen3StreamWriter w(s.writer, s.buffer_bytes, s.buffer_bytes / 2);
    for (uint16_t r = 0; r < 6; ++r) {
      zyntest::Gen3PacketFields f;
      f.type = s.type;
      f.channel = static_cast<uint8_t>(r % 3);
      f.record_number = static_cast<uint16_t>(r / 3);
      f.trigger = 157286u * r;
      f.timestamp = 1000u * r * 10;
      f.general_purpose_start = 0x15;
      f.user_id = 9;
      Bytes data(200u + 700u * r);
      for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 7 + r);
      w.WriteRecord(f, data.data(), data.size());
    }
    Bytes input = {s.family, 0x00, 0xFF};
    AppendLe(input, 7, 2); // sample period 8
    input.push_back(0);    // one tick a sample
    PutPacketStream(s.name, input, w, s.buffer_bytes);
  }
}

// ZYN21 records on four channels for the Gen7 streaming walk: narrow and
// wide starts, records split across buffers, and a second stream whose
// buffers break inside records.
void Gen7StreamingSeeds() {
  using zyntest::Gen3Family;
  const struct {
    const char* name;
    uint8_t type;
    size_t buffer_bytes;
  } streams[] = {{"narrow", 1, 4096}, {"wide", 5, 4096}, {"narrow-small", 1, 1024}};
  for (const auto& s : streams) {
    zyntest::Gen3StreamWriter w(Gen3Family::ZYN21, s.buffer_bytes, s.buffer_bytes / 2);
    for (uint16_t r = 0; r < 8; ++r) {
      zyntest::Gen3PacketFields f;
      f.type = s.type;
      f.channel = static_cast<uint8_t>(r % 4);
      f.record_number = static_cast<uint16_t>(r / 4);
      f.trigger = 0x9000u * r;
      f.timestamp = 4000u * r;
      f.last = true;
      Bytes data(128u + 600u * r);
      for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i + r);
      w.WriteRecord(f, data.data(), data.size());
    }
    Bytes input = {8, 0x0F, 0x05};
    AppendLe(input, 1024, 2); // chunk size
    for (int c = 0; c < 8; ++c)
      input.push_back(1);
    AppendLe(input, s.buffer_bytes / 128 - 1, 2);
    for (const auto& buffer : w.Finish())
      Append(input, buffer.data(), buffer.size());
    Put("gen7_streaming", s.name, input);
  }
}

// Multiplexed ZYN21 records of two channels for the multi-record walks:
// a direct read of all records, one of the first only (the rest is kept),
// a window, and the circular form over the same bytes.
void Gen7MultiRecordSeeds() {
  const Bytes stream = zyntest::MultiplexedRecordStream({0, 1}, 1024, 512, [](unsigned c, zyntest::Gen3StreamWriter& w) {
    for (uint16_t r = 0; r < 3; ++r) {
      zyntest::Gen3PacketFields f;
      f.type = r == 1 ? 5 : 1;
      f.channel = static_cast<uint8_t>(c);
      f.record_number = r;
      f.trigger = 0x9000u * r + (r == 2 ? 0xFF800000u : 0);
      f.timestamp = 4000u * r;
      Bytes data(600);
      for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i + r + c);
      w.WriteRecord(f, data.data(), data.size());
    }
  });
  const struct {
    const char* name;
    uint8_t mode, records;
    uint16_t start_sample, nof_samples, capacity;
  } reads[] = {{"all", 0, 3, 0, 300, 900},
               {"first", 0, 1, 0, 300, 300},
               {"window", 2, 3, 100, 200, 300},
               {"circular", 1, 3, 0, 300, 300}};
  for (const auto& r : reads) {
    Bytes input = {r.mode, 8, 0x03, 1};
    AppendLe(input, 1024, 2);
    input.push_back(0);
    input.push_back(r.records);
    AppendLe(input, r.start_sample, 2);
    AppendLe(input, r.nof_samples, 2);
    AppendLe(input, r.capacity, 2);
    AppendLe(input, 2048 / 128 - 1, 2);
    Append(input, stream.data(), stream.size());
    Put("gen7_multi_record", r.name, input);
  }
}

// The same records with eight-byte sample periods: small, large, at the
// edge of the time-stamp range and past it (refused by the start).
void PacketStreamsAnyPeriod() {
  using zyntest::Gen3Family;
  struct Stream {
    const char* name;
    uint8_t family; // as the target picks it
    Gen3Family writer;
    size_t buffer_bytes;
    uint64_t period;
  } streams[] = {
      {"zyn5-period-1", 0, Gen3Family::ZYN5, 2048, 1},
      {"zyn5-period-2e40", 0, Gen3Family::ZYN5, 2048, uint64_t(1) << 40},
      {"zyn5-period-edge", 0, Gen3Family::ZYN5, 2048, uint64_t(1) << 59},
      {"zyn5-period-over", 0, Gen3Family::ZYN5, 2048, uint64_t(1) << 62},
      {"zyn6-period-edge", 1, Gen3Family::ZYN6, 2 * 4608, uint64_t(1) << 58},
      {"zyn21-period-max", 2, Gen3Family::ZYN21, 4096, UINT64_MAX},
      {"zyn21-period-2e50", 2, Gen3Family::ZYN21, 4096, uint64_t(1) << 50},
  };
  for (const Stream& s : streams) {
    zyntest::Gen3StreamWriter w(s.writer, s.buffer_bytes, s.buffer_bytes / 2);
    for (uint16_t r = 0; r < 6; ++r) {
      zyntest::Gen3PacketFields f;
      f.channel = static_cast<uint8_t>(r % 2);
      f.record_number = static_cast<uint16_t>(r / 2);
      f.trigger = 0x20000u * (5 - r); // falling fractions under rising counters
      f.timestamp = 100000u * r;
      Bytes data(300u + 200u * r);
      for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i + r);
      w.WriteRecord(f, data.data(), data.size());
    }
    Bytes input = {s.family, 0x80, 0x03};
    AppendLe(input, s.period, 8);
    input.push_back(1); // two ticks a sample
    PutPacketStream(s.name, input, w, s.buffer_bytes);
  }
}

void RecordHeaders() {
  for (int variant = 0; variant < 2; ++variant) {
    Bytes input = {static_cast<uint8_t>(variant ? 0x0B : 0x00), uint8_t(variant ? 4 : 2), uint8_t(variant ? 8 : 16)};
    AppendLe(input, variant ? 32 : 16, 8);
    AppendLe(input, static_cast<uint64_t>(int64_t(-100)), 8);
    AppendLe(input, 8192, 4);
    for (uint16_t k = 0; k < 6; ++k) {
      ZYNGen4RecordHeaderRaw raw{};
      raw.GeneralPurposeStart = 0x5;
      raw.Timestamp = 5000u + 16384u * k;
      raw.TimestampFraction = 0x00800000u + (variant ? 0x01000000u : 0);
      raw.RecordNumber = static_cast<uint16_t>(65533 + k);
      Append(input, &raw, sizeof raw);
    }
    Put("gen4_header", variant ? "barrel-shift" : "plain", input);
  }
}

void MonitorRecords() {
  namespace mon = zyn::monitor;
  mon::Settings s;
  s.level = 0xFFFFFFFFu;
  s.device_mask = 0xFFFFFFFFu;
  mon::Hello h;
  h.pid = 4242;
  h.device_number = 1;
  std::memcpy(h.tag, zyn::kMonitorValidationTag, 4);
  std::strcpy(h.type, "ZYNCU");
  std::strcpy(h.interface, "PCIe");
  for (int variant = 0; variant < 2; ++variant) {
    uint8_t ack[mon::kAckSize], settings[mon::kSettingsSize], hello[mon::kHelloSize];
    mon::EncodeAck(mon::kHelloSize, ack);
    s.timestamps = static_cast<uint32_t>(variant);
    s.level = variant ? 2 : 0xFFFFFFFFu;
    mon::EncodeSettings(s, settings);
    mon::EncodeHello(h, hello);
    Bytes input;
    Append(input, ack, sizeof ack);
    Append(input, settings, sizeof settings);
    input.push_back(1);
    Append(input, hello, sizeof hello);
    Put("monitor_settings", variant ? "level-2" : "everything", input);
  }
}

// The replies of a configuration manager with two sectors, in the order the
// target asks for them, then a read and a write of each kind.
void SectorReplies() {
  using Record = HWMod_SystemManagerEEPROM::SectorRecord;
  Record table[2] = {};
  table[0].size = 0x1000;
  table[0].second_address = 0x0FFF;
  std::strcpy(table[0].label, "Motherboard");
  table[1].first_address = 0x8000;
  table[1].second_address = 0x87FF;
  table[1].size = 0x800;
  std::strcpy(table[1].label, "Daughterboard");
  Bytes input;
  auto reply = [&](const void* data, size_t n) {
    input.push_back(0); // status 0
    Append(input, data, n);
  };
  const uint8_t version[2] = {1, 4};
  const uint32_t count = 2;
  for (int sector = 0; sector < 2; ++sector) {
    uint8_t info[60] = {};
    info[42] = 6;
    reply(version, 2);
    reply(info, 60);
    reply(&count, 4);
    reply(table, sizeof table);
  }
  auto operation = [&](uint8_t op, uint32_t offset, uint16_t size) {
    input.push_back(op);
    AppendLe(input, offset, 4);
    AppendLe(input, size, 2);
  };
  operation(0, 0x10, 300); // two pieces of 256 and 44 bytes, each acknowledged whole
  for (size_t piece : {256, 44}) {
    input.insert(input.end(), piece, 0x5A);
    input.push_back(2);
  }
  operation(1, 0x20, 4);
  input.push_back(2);
  operation(2, 0x7FF, 0);
  input.push_back(1);
  input.push_back(2);
  operation(3, 0x800, 0x77); // past the sector: refused
  operation(4, 0, 0);        // the sector chosen again
  reply(&count, 4);
  reply(table, sizeof table);
  Put("eeprom_sectors", "two-sectors", input);
}

// Two sensors listed, then their table logged on a version-1.4 system
// manager: count, map, version, then per sensor its information with
// group, its group's name and its value.
void SystemManagerSensorsSeed() {
  Bytes input;
  auto reply = [&](const void* p, size_t n) {
    input.push_back(0);
    const auto* b = static_cast<const uint8_t*>(p);
    input.insert(input.end(), b, b + n);
  };
  const uint32_t count = 2, map[3] = {10, 11, 0};
  input.push_back(2);
  reply(&count, 4);
  reply(map, sizeof map);
  const uint8_t version[2] = {1, 4};
  reply(version, 2);
  for (uint32_t id : {10u, 11u}) {
    uint8_t info[64] = {};
    std::memcpy(info, &id, 4);
    std::memcpy(info + 4, "FPGA temperature", 16);
    std::memcpy(info + 36, "degC", 4);
    info[44] = uint8_t(id - 9);
    reply(info, sizeof info);
    uint8_t group[36] = {};
    std::memcpy(group + 4, "Temperatures", 12);
    reply(group, sizeof group);
    const float value = 41.5f;
    reply(&value, 4);
  }
  Put("system_manager_sensors", "two-sensors-logged", input);
}

// A directory with one block of every kind, as the block writers and the
// tests lay them out.
void EepromImages() {
  using zyntest::BlockData;
  zyntest::EepromImage image;
  image.Add("BASIC   ", 3, BlockData().Str("ZYN43", 16).To(100).Str("-MTCA", 32).To(332));
  image.Add("CALDATE ", 4, BlockData().Str("2024-01-01", 16).To(124));
  image.Add("FEATURES", 1, BlockData().U16(0).U16(12).U8(0x55).U8(0x0F));
  image.Add("CHANNELS", 1,
            BlockData()
                .U8(1)
                .U8(0)
                .U8(2)
                .U8(1)
                .U8(0)
                .U16(2600)
                .U16(2500)
                .U8(1)
                .U8(1)
                .U8(1)
                .U8(1)
                .U16(2600)
                .U16(2500)
                .U8(1)
                .U8(1));
  image.Add("CLOCKSYS", 1, BlockData().F32(100e6f).F32(10e6f));
  image.Add("DELAYLIN", 1, BlockData().U8(1).U16(2000).U8(2).U16(1000).F32(900).U16(3000).F32(100));
  image.Add("TRIGDEL ", 2, BlockData().U8(1).U8(2).U8(2).U8(2).F32(1e9f).F32(1).F32(2).F32(2e9f).F32(3).F32(4));
  image.Add("REFCAL  ", 1, BlockData().U16(0x8100));
  image.Add("GAINOFFS", 1, BlockData().U8(2).U8(1).U16(1024).U16(0).U16(1000).U16(0xFFF0));
  BlockData ranges = BlockData().U16(6400).U8(1).U8(1).U8(2);
  for (float r : {250.0f, 500.0f})
    ranges.F32(r).F32(r).U16(50 * 256).U16(1000).U8(0).F32(0);
  image.Add("INPRANG2", 1, ranges);
  image.Add("INPRANGE", 4, BlockData().U16(6400).F32(1000).U8(1).U16(32768).U16(12800).U16(0));
  image.Add("ADCRANGE", 1, BlockData().U8(2).U16(1).U16(2).U16(3).U16(4));
  image.Add("DCAFECAL", 2, BlockData().F32(1).F32(0).U16(0x8000));
  image.Add("ADJBIAS ", 2, BlockData().U16(6400).U16(100).F32(0.5f).U16(200).F32(0));
  image.Add("ADJBIAS2", 1, BlockData().U16(6400).U8(1).U8(0).U8(1).U16(100).F32(0.5f).U16(200).F32(0));
  image.Add("ZYN5    ", 2, BlockData().F32(10).U16(0x8000).U8(3).U8(1).U8(0).Zeros(24));
  BlockData zyn6 = BlockData().F32(10).U16(0x8000).U8(1).U8(1).U8(0).Zeros(24).U8(0).Zeros(24).U16(0).U16(0);
  for (unsigned p = 0; p < 16; ++p)
    zyn6.U16(1000 * (p + 1)).F32(1600.0f - 100.0f * float(p));
  image.Add("ZYN6    ", 2, zyn6);
  image.Add("ZYNPRCAL", 1, BlockData().Zeros(32));
  image.Last();
  const Bytes built = image.Build();
  for (uint8_t bus : {0, 1}) {
    Bytes input = {bus, 0x21};
    input.insert(input.end(), built.begin() + 4, built.end());
    Put("eeprom_blocks", bus == 0 ? "every-block-spi" : "every-block-sector", input);
  }
}

// The Gen5/6 board EEPROM: a BASIC, calibration and supply block chain, also
// in the older layout and with a short LAST block.
void Gen5EepromImages() {
  using zyntest::BlockData;
  zyntest::EepromImage image;
  image.Add("BASIC   ", 1, BlockData().Str("ZYN318", 16).To(66).Str("SPD-01234", 16).To(100).Str("  -PXIe-MTCA", 32).To(332));
  image.Add("ZYNPRCAL", 1, BlockData().U16(1024).U16(0).U16(1000).U16(2).Zeros(24));
  image.Add("BRUVANDB", 1, BlockData().U8(3).U8(128).U8(1).U8(64).Zeros(4).U8(196));
  image.Last();
  Bytes chain = {0x00, 0xFF};
  const Bytes built = image.Build();
  chain.insert(chain.end(), built.begin(), built.end());
  Put("gen5_eeprom", "chain", chain);
  Bytes older = chain;
  std::memcpy(older.data() + 2 + 16 + 5, "BASIC  ", 8);
  Put("gen5_eeprom", "older-layout", older);
  zyntest::EepromImage shortLast;
  shortLast.Add("BASIC   ", 1, BlockData().To(120)).Last(4);
  Bytes s = {0x04, 0x3C};
  const Bytes b = shortLast.Build();
  s.insert(s.end(), b.begin(), b.end());
  Put("gen5_eeprom", "short-last", s);
}

// Gen6 record headers: the stand-in geometry (G 2, SPW 1, 1024 words and
// 256 DRAM words a page, four pages), a level trigger, a type-2 vector and a
// trigger far before the record.
void Gen6Headers() {
  auto header = [](uint32_t pretrig, uint32_t h0, uint32_t h1, uint32_t h2, uint32_t h5) {
    Bytes b;
    for (uint32_t v : {2u, 1u, 1024u, 4u, 256u, 0u, pretrig, 0u, 4u})
      AppendLe(b, v, 4);
    for (uint32_t v : {h0, h1, h2, 0u, 0u, h5, 0x40000001u, 0xABC03u})
      AppendLe(b, v, 4);
    return b;
  };
  Put("gen6_header", "level", header(0, 5, 1, 1u << 16, 8));
  Put("gen6_header", "type2", header(9, 4700, 2, (2u << 16) | 0x1000, 0));
  Put("gen6_header", "far-back", header(5122, 0, 3, 3u << 16, 0));
  Put("rxt23_override", "end-only", std::string("dram_phys_end_addressDramWidthb=3fffff;\n"));
  Put("rxt23_override", "all-four",
      std::string("dram_phys_start_addressDramWidthb=0;dram_phys_end_addressDramWidthb=3fffff;\n"
                  "dram_phys_awg_start_addressDramWidthb=400000;dram_phys_awg_end_addressDramWidthb=ffffff;\n"));
  // The ZYN9000's override files as its tests leave them.
  Put("zyn9000_conf_ini", "ndiv150", std::string("ndiv=150"));
  Put("zyn9000_conf_ini", "other_text", std::string("speed=150"));
  Put("zyn9000_conf_ini", "long", std::string("ndiv=150000\n"));
}

// The devices' EEPROM parts: directories as the block writers lay them
// out, sent as patches of a blank part, then operations; and the same
// directories as the virtual device's image file.
void EepromPartImages() {
  using zyntest::BlockData;
  zyntest::EepromImage near;
  near.Add("BASIC   ", 3, BlockData().Str("ZYN5", 16).To(100).Str("-DB", 32).To(332));
  near.Add("CALDATE ", 4, BlockData().Str("2024-01-01", 16).To(124));
  near.Add("CLOCKSYS", 1, BlockData().F32(100e6f).F32(10e6f));
  near.Add("REFCAL  ", 1, BlockData().U16(0x8100));
  near.Last();
  const Bytes image = near.Build();
  // A long block puts the later ones past the 16 KiB that the SPI part's
  // directory window holds; the I2C part's window is 64 KiB.
  zyntest::EepromImage far;
  far.Add("BASIC   ", 3, BlockData().Str("ZYN6", 16).To(332));
  far.Add("ZYNPRCAL", 1, BlockData().Zeros(20000 - 18));
  far.Add("CALDATE ", 4, BlockData().Str("2024-01-01", 16).To(124));
  far.Add("REFCAL  ", 1, BlockData().U16(0x8100));
  far.Last();
  const Bytes far_image = far.Build();
  auto patches = [](Bytes& input, const Bytes& bytes, size_t address_bytes, size_t skip_from, size_t skip_to) {
    Bytes body;
    unsigned count = 0;
    for (size_t at = 0; at < bytes.size(); at += 256) {
      const size_t n = std::min<size_t>(256, bytes.size() - at);
      if (at >= skip_from && at + n <= skip_to)
        continue; // erased bytes need no patch
      AppendLe(body, at, address_bytes);
      body.push_back(uint8_t(n - 1));
      Append(body, bytes.data() + at, n);
      ++count;
    }
    input.push_back(uint8_t(count));
    Append(input, body.data(), body.size());
  };
  // I2C: set-up, first failing read and the run, patches, operations
  // (op, address, value): reads in and past the cache, a write, a cache
  // patch, a lookup, a reload.
  const uint8_t i2c_ops[] = {0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x70, 0x00, 0x01, 0x20, 0x00,
                             0x5A, 0x02, 0x00, 0x00, 0x30, 0x05, 0x00, 0x00, 0x02, 0x03, 0x00,
                             0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00};
  for (int variant = 0; variant < 3; ++variant) {
    Bytes input = {uint8_t(variant == 2 ? 0x0D : 0x01), 0xFF, 0xFF, 0x00};
    if (variant == 0)
      patches(input, image, 2, ~size_t(0), 0);
    else
      patches(input, far_image, 2, 512, 20000);
    Append(input, i2c_ops, sizeof i2c_ops);
    Put("eeprom_i2c", variant == 0 ? "directory" : variant == 1 ? "past-16k" : "past-window", input);
  }
  // SPI: set-up (size, the part's address bytes, detection), floating bus
  // byte, write cycle, failing transfer, patches, operations (op, 3 address
  // bytes, 2 length bytes, written data).
  struct Part {
    const char* name;
    uint8_t setup;
  } parts[] = {{"64k-2-detect", 0x08},  {"64k-3-detect", 0x0C},       {"256k-3-detect", 0x0D},
               {"256k-2-detect", 0x09}, {"64k-3-unprogrammed", 0x1C}, {"32k-2-none", 0x02}};
  for (const Part& p : parts) {
    Bytes input = {p.setup, 0xFF, 0x03, 0xFF, 0xFF};
    if (p.setup & 0x10)
      input.push_back(0); // blank
    else
      patches(input, image, 3, ~size_t(0), 0);
    const uint8_t ops[] = {0x04, 0,    0,    0,    0,    0,    0x00, 0x10, 0x00, 0x00, 0,    0,    0x01, 0xF0, 0x00,
                           0x00, 0x20, 0x01, 0x02, 0x10, 0x01, 0x00, 0xA5, 0x00, 0x03, 0x64, 0x00, 0x00, 0x2C, 0x01};
    Append(input, ops, sizeof ops);
    for (unsigned i = 0; i < 300; ++i)
      input.push_back(uint8_t(i * 13));
    const uint8_t tail[] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    Append(input, tail, sizeof tail);
    Put("eeprom_spi", p.name, input);
  }
  // The image file: cache size choice, then the file.
  for (uint8_t cache : {0, 1, 2}) {
    Bytes input = {cache};
    Append(input, image.data(), image.size());
    Put("eeprom_file", "image-" + std::to_string(cache), input);
  }
  Bytes input = {2};
  Append(input, far_image.data(), far_image.size());
  Put("eeprom_file", "past-window", input);
}

// A synchronisation with two leading bytes, then the version, both
// features, a sensor count and a sensor value that is busy once, each
// transfer as the microcontroller answers it on the SPI link.
void SystemManagerLinkSeeds() {
  for (uint8_t offset : {0, 2}) {
    Bytes input;
    auto transfer = [&](std::initializer_list<uint8_t> rx) {
      input.push_back(0);
      input.insert(input.end(), rx.begin(), rx.end());
    };
    auto immediate = [&](const void* reply, size_t n) {
      transfer({});        // the frame
      transfer({0, 0x02}); // reply endpoint ready
      input.push_back(0);  // the reply
      Append(input, reply, n);
    };
    transfer({});
    Bytes token(10, 0);
    token[offset] = 0xAA;
    token[offset + 1] = 0x99;
    input.push_back(0);
    Append(input, token.data(), token.size());
    const uint8_t version[2] = {1, 4};
    uint8_t info[60] = {};
    info[42] = 6;
    input.insert(input.end(), {1, 1, 4});
    immediate(version, 2);
    for (uint8_t op : {2, 0x80}) { // motherboard, daughterboard
      input.push_back(op);
      immediate(version, 2);
      immediate(info, 60);
    }
    const uint32_t count = 2;
    input.insert(input.end(), {3, 0x00, 0x03, 0, 0, 1, 3}); // command 768, no request, 4 bytes back
    immediate(&count, 4);
    const int32_t idle = 0, busy = -171;
    const float value = 41.5f;
    input.insert(input.end(), {4, 0x03, 0x03, 8, 0, 1, 3}); // command 771, 8 bytes out, 4 back
    immediate(&idle, 4);
    transfer({});
    immediate(&busy, 4);
    immediate(&idle, 4);
    immediate(&value, 4);
    Put("system_manager_link", offset ? "offset-2" : "offset-0", input);
  }
}

// The DMA words of a classic engine (revision 4) and of an XDMA engine as
// the boards give them, each set up, given a small ring, asked about and
// started once.
void Usb3DmaSeeds() {
  for (int xdma = 0; xdma < 2; ++xdma) {
    Bytes input = {uint8_t(xdma ? 2 : 0)};
    auto word = [&](uint32_t v) {
      input.push_back(0);
      AppendLe(input, v, 4);
    };
    word(xdma ? (4u << 8) | (1u << 1) : 4u << 8); // DMA information
    input.push_back(0);                           // set up
    if (xdma) {
      word(0x1FC00000u | 0x8006); // config block identifier
      word(0x08000001u);          // C2H control read back
      word(0);                    // maximum payload: 128
      word(0);                    // maximum read request: 128
    } else {
      word(0x0000); // device control: 128-byte payload and read request
    }
    input.insert(input.end(), {1, 3, 0x00, 0x10}); // four buffers of 4 KiB
    input.push_back(3);
    input.insert(input.end(), {4, 0x00, 0x10, 0x00, 0}); // one 4 KiB transfer
    word(0);                                             // engine ready
    word(0);                                             // abort done
    input.push_back(5);                                  // reconnect
    word(xdma ? (4u << 8) | (1u << 1) : 4u << 8);
    Put("usb3_dma_information", xdma ? "xdma" : "classic", input);
  }
}

// The words a simulated ZYN43 and ZYN47 answer while the library enumerates
// them, in the order it first reads them; a third input fails a read in the
// middle of the map.
void Gen4FirmwareWords() {
  const std::pair<const char*, zyntest::Gen4BoardProfile> boards[] = {{"zyn43", zyntest::profiles::Zyn43Board()},
                                                                      {"zyn47", zyntest::profiles::Zyn47Board()}};
  for (const auto& b : boards) {
    zyntest::FakePCIeDriver driver;
    zyntest::Gen4Board board(driver, b.second);
    const bool zyn47 = b.first[4] == '7';
    Bytes words;
    std::set<uint32_t> seen;
    WordTransport transport([&](uint32_t address, uint32_t& value) {
      value = board.board().Peek(address);
      if (seen.insert(address).second) {
        AppendLe(words, address, 4);
        AppendLe(words, value, 4);
      }
      return true;
    });
    Gen4Drivers drivers(transport, zyn47);
    const Gen4Run run = RunGen4Enumeration(drivers);
    for (int rc : run.entry_rc)
      g_failures += rc != 0;
    g_failures += run.map_rc != 0 || run.list_rc != 0 || run.info_rc != 0 || !run.unknown.empty();
    Bytes input = {uint8_t(zyn47), 0, 0};
    Append(input, words.data(), words.size());
    Put("gen4_firmware_words", b.first, input);
    if (!zyn47) {
      input[1] = 12; // a read among the map entries
      Put("gen4_firmware_words", "zyn43-failed-read", input);
    }
  }
}

// Every set of a simulated ZYN43 as its Initialize and Get give it, plain
// and indented: the texts a device takes; the stream readers read them too.
void DeviceParameterTexts() {
  zyntest::ScopedSimClock clock;
  zyntest::ScopedFakePCIeDriver driver;
  zyntest::Gen4Board board(driver.get(), zyntest::profiles::Zyn43Board());
  void* cu = CreateZYNControlUnit();
  if (ZYNControlUnit_FindDevices(cu) != 1)
    ++g_failures;
  std::vector<char> text(1 << 20);
  const unsigned long capacity = text.size();
  int written = 0;
#define ZYN_PARAMETER_SET(name, value, structure, size, log)                                             \
  for (int current = 0; current < 2; ++current) {                                                        \
    const int n = current ? ZYN_GetParametersString(cu, 1, name, text.data(), capacity, current)         \
                          : ZYN_InitializeParametersString(cu, 1, name, text.data(), capacity, current); \
    if (n <= 0)                                                                                          \
      continue; /* not on this board */                                                                  \
    const std::string file = std::string(#name) + (current ? "-get.json" : ".json");                     \
    Put("device_parameter_json", file, text.data(), size_t(n - 1));                                      \
    Put("json_streams", file, text.data(), size_t(n - 1));                                               \
    ++written;                                                                                           \
  }
#include "zyn/ZYNParameterSets.def"
#undef ZYN_PARAMETER_SET
  DeleteZYNControlUnit(cu);
  if (written == 0)
    ++g_failures;
  // Bytes after the value, and a text that ends inside it.
  Put("json_streams", "trailing.json", std::string("{\"a\":[1,2.5e3,\"x\"]} \n{}"));
  Put("json_streams", "cut.json", std::string("{\"a\":[1,2"));
}

// A Gen7 board's blocks: identity, channel map, calibration, network and
// input ranges, as the image builder lays them out.
void Gen7CalibrationImages() {
  using zyntest::BlockData;
  for (unsigned interleave : {0u, 1u}) {
    zyntest::EepromImage image;
    image.Add("BASIC   ", 3, BlockData().Str("ZYN21", 16).To(100).Str("-2X-MTCA", 32).To(232).U8('I').U8(0).U8('2').To(332));
    image.Add("ZYN21   ", 1, BlockData().U8(2).U8(interleave).U8(1).F32(100e6f).Bytes({1, 0xFF, 0, 0}));
    BlockData prcal;
    for (int core = 0; core < 4; ++core)
      prcal.U16(1000).U16(5).U32(0);
    image.Add("ZYNPRCAL", 2, prcal);
    BlockData bias = BlockData().U16(40 * 256);
    for (int ch = 0; ch < 4; ++ch)
      bias.U16(2000).F32(4.5f).U16(100).F32(0.1f);
    image.Add("ADJBIAS ", 2, bias);
    BlockData dcafe;
    for (int fe = 0; fe < 4; ++fe)
      dcafe.F32(-0.9f).F32(0).U16(2500);
    image.Add("DCAFECAL", 1, dcafe);
    image.Add("ETHERNET", 1, BlockData().Bytes({0, 1, 2, 3, 4, 5}).Bytes({10, 0, 0, 2, 0, 0, 0, 0}).Bytes({10, 0, 0, 1})
                                 .Bytes({255, 255, 255, 0}).U16(0).U16(5000).U16(5001).U16(5002));
    BlockData ranges = BlockData().U16(25 * 256).F32(1000).F32(500);
    for (int j = 0; j < 3; ++j)
      ranges.U8(uint8_t(j)).U16(32768).U16(50 * 256).U16(0).U16(0).U16(50 * 256).U16(0);
    image.Add("INPRANGE", 4, ranges);
    image.Last();
    const Bytes built = image.Build();
    Bytes input = {2};
    input.insert(input.end(), built.begin() + 4, built.end());
    Put("gen7_calibration", interleave ? "zyn21-interleaved" : "zyn21-two-channels", input);
  }
}

} // namespace

// Streams of the ZYN5 and ZYN6 caller-buffer read-outs and a device
// structure for the offline parser, from the packet writer.
void Zyn5DataPathSeeds() {
  using zyntest::Gen3Family;
  zyntest::Gen3StreamWriter w(Gen3Family::ZYN5, 2048, 700);
  for (uint16_t r = 0; r < 6; ++r) {
    zyntest::Gen3PacketFields f;
    f.type = r % 2 ? 17 : 9;
    f.channel = static_cast<uint8_t>(r % 2);
    f.record_number = static_cast<uint16_t>(r / 2);
    f.trigger = 157286u * r;
    f.timestamp = 1000u * r;
    Bytes data(300 + 250 * r, static_cast<uint8_t>(r));
    w.WriteRecord(f, data.data(), data.size());
  }
  Bytes stream;
  for (const auto& buffer : w.Finish())
    Append(stream, buffer.data(), buffer.size());

  Bytes streaming;
  streaming.push_back(2);
  streaming.push_back(0x03);
  AppendLe(streaming, 1024, 2);
  streaming.push_back(0x01);
  AppendLe(streaming, 2048 / 128 - 1, 2);
  Append(streaming, stream.data(), stream.size());
  Put("zyn5_streaming", "two-channels", streaming);

  Bytes multi;
  multi.push_back(0x01);
  multi.push_back(2);
  AppendLe(multi, 0, 2);
  multi.push_back(3);
  AppendLe(multi, 500, 2);
  Append(multi, stream.data(), stream.size());
  Put("zyn5_multi_record", "three-records", multi);

  // Two waveforms of two D-batches of 32 values on channel 1, the second
  // split over two transfers.
  Bytes batches = {31, 1, 2, 3, 4};
  auto transfer = [&](uint32_t values, std::vector<std::array<uint32_t, 2>> headers) {
    batches.push_back(0);
    AppendLe(batches, values, 2);
    batches.push_back(uint8_t(headers.size()));
    for (const auto& h : headers) {
      batches.push_back(uint8_t(h[0]));
      AppendLe(batches, h[1], 4);
      batches.push_back(0);
    }
    for (uint32_t i = 0; i < values; ++i)
      AppendLe(batches, 0x7FFFFF00u + i, 4);
  };
  transfer(80, {{1, 1}, {2, 2}, {1, 3}});
  transfer(48, {{1, 3}, {2, 4}});
  Put("zyn5_mvr_batches", "two-waveforms", batches);

  uint8_t structure[208] = {};
  const uint32_t words[] = {35, 1234, 1, 0, 0, 2, 0, 1024, 2, 2};
  std::memcpy(structure, words, sizeof words);
  for (int i = 0; i < 8; ++i) {
    const uint32_t one = 1, eight = 8;
    std::memcpy(structure + 48 + 4 * i, &eight, 4);
    std::memcpy(structure + 80 + 4 * i, &one, 4);
  }
  const double rate = 5e9;
  std::memcpy(structure + 184, &rate, 8);
  Bytes offline(structure, structure + sizeof structure);
  offline.push_back(0x03);
  offline.push_back(1);
  AppendLe(offline, 2048 / 128 - 1, 2);
  Append(offline, stream.data(), stream.size());
  Put("zyndata", "revision-1", offline);

  zyntest::Gen3StreamWriter w6(Gen3Family::ZYN6, 4 * 4608, 4576);
  for (uint16_t r = 0; r < 2; ++r) {
    zyntest::Gen3PacketFields f;
    f.channel = static_cast<uint8_t>(r);
    f.trigger = 0x20000;
    f.timestamp = 10u * r;
    Bytes data(6000, static_cast<uint8_t>(r));
    w6.WriteRecord(f, data.data(), data.size());
  }
  Bytes circular;
  circular.push_back(0x03);
  circular.push_back(2);
  circular.push_back(16);
  circular.push_back(1);
  AppendLe(circular, 2880, 2);
  AppendLe(circular, 16384, 2);
  AppendLe(circular, 100, 2);
  AppendLe(circular, 1000, 2);
  for (const auto& buffer : w6.Finish())
    Append(circular, buffer.data(), buffer.size());
  Put("zyn6_circular", "two-channels", circular);
}

// Gen5 boards' bytes for each model and format: the target's settings
// bytes (model and format first), header words and a ramp of page bytes.
void Gen5Seeds(const char* target, Bytes settings, const uint32_t (&header)[8], unsigned bytes, unsigned step) {
  const char* models[] = {"zyn318", "zyn517", "zyn509"};
  for (uint8_t model = 0; model < 3; ++model)
    for (uint8_t format = 0; format < 4; ++format) {
      Bytes b = settings;
      b[0] = model;
      b[1] = format;
      for (uint32_t w : header)
        for (int k = 0; k < 4; ++k)
          b.push_back(uint8_t(w >> (8 * k)));
      for (unsigned i = 0; i < bytes; ++i)
        b.push_back(uint8_t(i * step + format));
      Put(target, std::string(models[model]) + "-format" + std::to_string(format), b);
    }
}

// A page with its trigger at cycle 3 of page 1; a record of four pages read
// page by page, its trigger in page 1.
void Gen5SampleSeeds() {
  Gen5Seeds("gen5_samples", {0, 0, 1, 3, 2, 1, 0, 64, 0, 0, 3}, {1, 3, 0, 0, 0, 0, 0x24, 0}, 1024, 37);
  Gen5Seeds("gen5_record_reader", {0, 0, 3, 0, 0, 0, 0x40, 0, 4, 0, 0}, {1, 2, 0, 0, 0, 0, 0x24, 0}, 3072, 29);
}

// ZYN721 windows for each ADC core selector: the settings bytes, a trigger
// vector, then four blocks of a ramp.
void Zyn721SampleSeeds() {
  for (uint8_t selector = 0; selector < 3; ++selector) {
    Bytes b = {selector, 1, uint8_t(selector & 1), 12, 1, 3, 2, 16};
    AppendLe(b, 0x00800001u, 4);
    for (unsigned i = 0; i < 4 * 192; ++i)
      b.push_back(uint8_t(i * 29 + selector));
    Put("zyn721_samples", "selector" + std::to_string(selector + 1), b);
  }
}

// ZYN305 and ZYN504 pages: each model and interleave factor with a delay
// table of three entries, clean edge readings and one page of a ramp.
void Zyn305504Seeds() {
  for (uint8_t model = 0; model < 3; ++model) {
    Bytes b = {uint8_t(model != 0), uint8_t(model), 3, 128};
    AppendLe(b, 2, 2);
    AppendLe(b, 5, 2);
    AppendLe(b, 0, 4);
    AppendLe(b, 6000, 4);
    AppendLe(b, 7500, 4);
    b.push_back(1);
    AppendLe(b, 35, 2); // 36 table bytes
    for (unsigned i = 0; i < 18; ++i)
      b.push_back(0);
    for (unsigned v : {3000u, 3100u, 6000u, 3500u, 3600u, 7000u, 4000u, 4100u, 8000u})
      AppendLe(b, v, 2);
    for (unsigned i = 0; i < 2 * 29; ++i)
      AppendLe(b, i % 7 == 3 ? 0x00F000F0u : 0, 4);
    for (unsigned i = 0; i < 8192; ++i)
      b.push_back(uint8_t(i * 13 + model));
    Put("zyn305_504_bytes", "model" + std::to_string(model), b);
  }
}

// A DC daughter board's calibration blocks behind the range and bias words;
// averaged and streamed records for each interleaving mode.
void Zyn721AnalogSeeds() {
  Bytes settings = {1, 0};
  for (uint32_t range : {0x447A0000u, 0x42C80000u, 0x459C4000u, 0x7FC00000u}) // 1000, 100, 5000, NaN
    AppendLe(settings, range, 4);
  for (uint32_t bias : {10u, 0xFFFFFFF0u, 0u, 300u})
    AppendLe(settings, bias, 4);
  zyntest::BlockData range;
  range.U16(45 * 256);
  for (int p = 0; p < 4; ++p)
    range.F32(190.0f);
  for (unsigned gain : {0u, 16384u, 3277u})
    range.U8(gain & 0xFF).U16(gain).U16(50 * 256).U16(100).U16(gain).U16(50 * 256).U16(100).U16(gain).U16(12800)
        .U16(100).U16(gain).U16(12800).U16(100);
  zyntest::BlockData bias;
  bias.U16(40 * 256);
  for (int p = 0; p < 4; ++p)
    bias.U16(2048).F32(-1.33f).U16(10).U32(7);
  zyntest::BlockData dc;
  for (int p = 0; p < 8; ++p)
    dc.F32(0.5f + float(p));
  for (int p = 0; p < 4; ++p)
    dc.U16(0x123u * unsigned(p + 1));
  Bytes b = settings;
  const Bytes image = zyntest::EepromImage()
                          .Add("INPRANGE", 4, range)
                          .Add("ADJBIAS ", 2, bias)
                          .Add("721DCCAL", 1, dc)
                          .Last()
                          .Build(0);
  b.insert(b.end(), image.begin(), image.end());
  Put("zyn721_front_end", "dc-board", b);

  for (uint8_t mode = 0; mode < 3; ++mode) {
    Bytes s;
    AppendLe(s, 15679 / 2, 2);
    s.push_back(mode);
    s.push_back(mode == 0 ? 3 : 1);
    s.push_back(mode == 0 ? 0 : 1);
    s.push_back(0xF);
    AppendLe(s, 96, 2);
    s.push_back(4);
    AppendLe(s, 32, 2);
    for (unsigned i = 0; i < 4 * 128; ++i)
      s.push_back(uint8_t(i % 16 == 4 ? 1u << (i / 128) : i * 7 + mode));
    Put("zyn721_streams", "mode" + std::to_string(mode), s);
  }
}

// A ZYN9000 window and a daughter-board image with its four blocks.
void Zyn9000BoardByteSeeds() {
  using zyntest::BlockData;
  zyntest::EepromImage image;
  image.Add("BASIC   ", 1,
            BlockData().Str("ZYN9000", 16).Str("106-000-076", 12).U8('B').To(100).Str(" -OPT", 32).To(332));
  image.Add("ZYN9000 ", 1, BlockData().U16(0x1004).U16(0x2008).U16(0x300C).U16(0x0FF0).U16(1500)
                               .U16(0x2004).U16(0x3008).U16(0x100C).U16(0x0AA0).U16(1610));
  image.Add("ADJBIAS ", 2, BlockData().U8(0).U8(3).U16(2000).F32(20.0f).U16(100).U32(5).To(32));
  image.Add("ADS5474 ", 1, BlockData().U8(3).U16(0xFC18).U16(0).U16(1000).To(147));
  const std::vector<uint8_t> eeprom = image.Last().Build(1024);
  for (unsigned width : {0u, 1u}) {
    Bytes b = {uint8_t(width), 1, 3, 2, 16};
    AppendLe(b, 1555, 2);
    b.push_back(1);
    AppendLe(b, 512, 2);
    for (unsigned i = 0; i < 512; ++i)
      b.push_back(uint8_t(i * 37 + 5));
    b.insert(b.end(), eeprom.begin(), eeprom.end());
    Put("zyn9000_board_bytes", "width" + std::to_string(width), b);
  }
}

// What the simulated Ethernet units answer, behind the reader's choice.
void EthernetReplies() {
  namespace r = zyntest::unitreplies;
  struct Seed {
    const char* name;
    uint8_t which, n;
    Bytes reply;
  } seeds[] = {
      {"discovery", 0, 0, r::PortReply(1001, 1002, 1003)},
      {"ports", 1, 0, r::PortReply(1001, 1002, 1003)},
      {"ack", 2, 0, r::CommandReply(1, 0x77)},
      {"nack", 2, 0, r::CommandReply(0, 0xBAD)},
      {"fifo_count", 3, 0, r::FifoCountReply(300)},
      {"fifo_read", 4, 3, r::FifoReadReply({1, 2, 3}, {1, 1, 0})},
      {"older_discovery", 5, 0, r::OlderDiscoveryReply(4000)},
      {"older_fifo_count", 6, 0, r::OlderFifoCountReply(0x01000000, 4)},
      {"older_fifo_data", 7, 10, r::OlderFifoData({1, 2, 3, 4})},
  };
  for (const Seed& s : seeds) {
    Bytes input{s.which, s.n};
    input.insert(input.end(), s.reply.begin(), s.reply.end());
    Put("ethernet_replies", s.name, input);
  }
}

// A header with the PCI Express capability behind a power-management one,
// and one whose chain loops.
void QPCIeCapabilitySeeds() {
  Bytes header(256, 0);
  header[0x34] = 0x40;
  header[0x40] = 0x01;
  header[0x41] = 0x50;
  header[0x50] = 0x10;
  header[0x5C] = 0x82;
  Bytes input{0x10, 15};
  input.insert(input.end(), header.begin(), header.end());
  Put("qpcie_capability", "express", input);
  header[0x51] = 0x40;
  header[0x50] = 0x05;
  input = Bytes{0x10, 15};
  input.insert(input.end(), header.begin(), header.end());
  Put("qpcie_capability", "loop", input);
}

// The unpacking's inputs: one group, a two-byte tail, a group with a
// three-byte tail, nine groups with a tail; each behind a capacity selector
// (2: exactly the capacity needed, 1: one byte short).
void Unpack10To16Seeds() {
  Put("unpack10to16", "one_group", Bytes{2, 0x01, 0x08, 0x30, 0x00, 0x01, 0x05, 0x18, 0x70, 0x00, 0x02});
  Put("unpack10to16", "two_byte_tail", Bytes{2, 0xFF, 0x03});
  Bytes tail{2};
  for (int i = 0; i < 13; ++i)
    tail.push_back(uint8_t(0x5A + 17 * i));
  Put("unpack10to16", "three_byte_tail", tail);
  Bytes wide{1};
  for (int i = 0; i < 93; ++i)
    wide.push_back(uint8_t(i * 29 + 3));
  Put("unpack10to16", "one_byte_short", wide);
}

// Cards the simulated ZYN6 backs up: the configuration sector, a request,
// the packed records of the data sectors.
void Zyn6SdBackupSeeds() {
  struct Card {
    const char* name;
    unsigned channels, mask, records, packets;
    uint32_t circular, samples;
    uint8_t request_mask, request_records;
  } cards[] = {
      {"four-channels", 4, 0x0F, 2, 3, 34560, 1000, 0x0F, 2},
      {"two-of-four", 4, 0x0F, 2, 3, 34560, 1000, 0x05, 1},
      {"one-channel", 1, 0x01, 3, 1, 2880, 500, 0x01, 3},
  };
  for (const Card& k : cards) {
    const SDCardConfiguration c =
        zyntest::Zyn6BackupConfiguration(k.channels, k.mask, k.records, k.circular, k.samples);
    Bytes b;
    Append(b, &c, sizeof c);
    b.push_back(2);
    b.push_back(k.request_records);
    b.push_back(k.request_mask);
    AppendLe(b, k.samples, 2);
    AppendLe(b, uint64_t(k.records) * k.samples * 2, 3);
    const Bytes data = zyntest::Zyn6PackedRecords(k.records, k.channels, k.mask, k.packets);
    Append(b, data.data(), data.size());
    Put("zyn6_sd_backup", k.name, b);
  }
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  g_root = argv[1];
  if (mkdir(g_root.c_str(), 0755) != 0 && errno != EEXIST) {
    std::fprintf(stderr, "cannot make %s\n", g_root.c_str());
    return 1;
  }
  ParameterTexts();
  ValueTexts();
  EthernetReplies();
  PacketStreams();
  PacketStreamsAnyPeriod();
  Gen7StreamingSeeds();
  Gen7MultiRecordSeeds();
  RecordHeaders();
  MonitorRecords();
  SectorReplies();
  SystemManagerSensorsSeed();
  EepromImages();
  EepromPartImages();
  Gen5EepromImages();
  Gen6Headers();
  SystemManagerLinkSeeds();
  Usb3DmaSeeds();
  Gen4FirmwareWords();
  DeviceParameterTexts();
  Gen7CalibrationImages();
  Zyn5DataPathSeeds();
  Gen5SampleSeeds();
  Zyn721SampleSeeds();
  Zyn305504Seeds();
  Zyn721AnalogSeeds();
  Zyn9000BoardByteSeeds();
  QPCIeCapabilitySeeds();
  Unpack10To16Seeds();
  Zyn6SdBackupSeeds();
  if (g_failures != 0)
    std::fprintf(stderr, "%d seed files could not be written\n", g_failures);
  return g_failures != 0 ? 1 : 0;
}
