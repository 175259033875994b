// Writes the seed corpus of every fuzz target into <folder>/<target>/,
// each input made by the library's own writers: the JSON writers, the
// packet writer of the simulated boards, the monitor link's encoders and
// the record layouts the firmware fills.
#include "EepromImage.h"
#include "FakeClock.h"
#include "Gen3PacketWriter.h"
#include "Gen4Board.h"
#include "JsonFuzz.h"
#include "ZYNMonitorProtocol.h"
#include "eeprom/HWMod_SystemManagerEEPROM.h"
#include "transfer/Gen4_RecordHeader.h"
#include "json/ZYNStatusJsonStructAdapter.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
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
    AppendLe(input, 7, 2);                        // sample period 8
    input.push_back(0);                           // one tick a sample
    AppendLe(input, s.buffer_bytes / 128 - 1, 2); // buffer length
    for (const auto& buffer : w.Finish())
      Append(input, buffer.data(), buffer.size());
    Put("gen3_packets", s.name, input);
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

// Every set of a simulated ZYN43 as its Initialize and Get give it, plain
// and indented: the texts a device takes; the stream readers read them too.
void DeviceParameterTexts() {
  zyntest::ScopedFakeClock clock;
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

} // namespace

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
  PacketStreams();
  RecordHeaders();
  MonitorRecords();
  SectorReplies();
  SystemManagerSensorsSeed();
  EepromImages();
  DeviceParameterTexts();
  if (g_failures != 0)
    std::fprintf(stderr, "%d seed files could not be written\n", g_failures);
  return g_failures != 0 ? 1 : 0;
}
