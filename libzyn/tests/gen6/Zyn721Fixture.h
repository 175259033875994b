// A ZYN721 on a simulated Gen6 board, found through the control unit on the
// fake PCIe driver or the USB fakes. Its Open takes the device's own
// acquisition state and runs the register defaults and data format only, so
// the operations of the model are reached without the clock and ADC
// bring-up; test access sets the state those steps own.
#pragma once

#include "../gen5/Gen6StandIn.h"

#include "gen6/ZYN721.h"
#include "gen6/ZYN721Bank.h"

#include <array>
#include <cstring>
#include <vector>

namespace zyntest {

struct Zyn721Setup {
  int type = 721;
  int channels = 4;
};
inline Zyn721Setup g_zyn721;

class Zyn721Model : public ZYN721 {
public:
  static constexpr unsigned int kProductId = 20;
  explicit Zyn721Model(HWIF* hwif) : ZYN721(hwif), m_type(g_zyn721.type), m_channels(g_zyn721.channels) {}
  // The most-derived class ends the reads, as the library's own classes do.
  ~Zyn721Model() override { EndReads(); }
  int GetProductID() override { return int(m_hwif->GetProductID()); }
  int GetZYNType() override { return m_type; }
  int GetNofChannels() override { return m_channels; }
  int Open() override {
    ResetAcquisitionState();
    if (m_hwif != nullptr)
      m_hwif->SetupDMA();
    m_com_fpga_revision = unsigned(GetRevision()[0]);
    m_usb_flag = IsUSB3Device() || IsUSBDevice();
    m_setup_status = ConfigureDeviceDefault() ? 1 : 0;
    return int(m_setup_status);
  }
  // The data-path steps of the default configuration.
  int ConfigureDeviceDefault() override {
    return WriteBankDefaults() && SetCacheSize(0x20000) && SetDataFormat(0) && SetTriggerMode(1) &&
                   SetPreTrigWords(0) && SetTriggerDelay(0) && SetBufferSize(0x10000) && SetInterleavingMode(0)
               ? 1
               : 0;
  }

  // Test access.
  void SetRevision(unsigned revision) { m_com_fpga_revision = revision; }
  void SetUsb(bool usb) { m_usb_flag = usb; }
  void SetInterleaving(uint8_t mode, uint8_t selector, unsigned cycle_words) {
    m_interleaving_mode = mode;
    m_adc_core_selector = selector;
    m_words_per_cycle = cycle_words;
  }
  void SetWidth(unsigned bits) { m_sample_width = bits; }
  void SetProduct(const char* name) { std::strncpy(m_board_product_name, name, sizeof m_board_product_name - 1); }
  void ApplyWfaLimits() { SetWfaLimits(); }
  void SetTriggerModeField(int mode) { m_trigger_mode = mode; }
  const int* DigitalGain() const { return m_digital_gain; }
  const uint8_t* AttenuatorState() const { return m_att_state; }
  void SetFactory(unsigned n, int gain, int offset) {
    m_factory_gain0[n] = gain;
    m_factory_offset0[n] = offset;
  }
  const int* RememberedLevels() const { return m_lt_level; }
  const int* RememberedEdges() const { return m_lt_edge; }
  const int* RememberedResets() const { return m_lt_reset; }
  unsigned TriggeredChannel() const { return m_triggered_channel; }
  unsigned TriggerBits() const { return m_trigger_vector; }
  void SetVector(uint32_t v) { m_trigger_vector = v; }
  unsigned OptionCode() const { return m_option_code; }
  void SetOptionCode(unsigned code) { m_option_code = code; }
  unsigned TemperatureMask() const { return m_temperature_mask; }
  // One unpack of `window` (whole 64-byte rows) into the given entries.
  int Unpack(std::vector<uint8_t>& window, unsigned page_rows, unsigned output_width, void* const (&entries)[4],
             unsigned cycle, unsigned position, unsigned out_index, unsigned count) {
    m_stream_buffer = m_data_pointer = window.data();
    m_cache_first = 0;
    m_cache_last = unsigned(window.size() / 64) - 1;
    m_dram_words_per_page = page_rows;
    m_output_width = output_width;
    for (unsigned e = 0; e < 4; ++e) {
      m_channel16[e] = output_width == 2 ? static_cast<uint16_t*>(entries[e]) : nullptr;
      m_channel32[e] = output_width != 2 ? static_cast<uint32_t*>(entries[e]) : nullptr;
    }
    const int r = ParseSampleData(cycle, position, out_index, count);
    m_stream_buffer = m_data_pointer = nullptr;
    m_cache_first = 0xFFFFFFFF;
    return r;
  }
  // A caller's buffer of `bytes` behind table entry e, as a GetData states it.
  void BoundEntry(unsigned e, void* base, uint64_t bytes) {
    m_channel_span[e] = zyn::transfer::SampleSpan(base, bytes);
    m_span_missed = false;
  }
  bool SpanMissed() const { return m_span_missed; }
  void SetRecordCount(unsigned n) { m_nof_records = n; }
  void SetMultiRecord(unsigned mode, unsigned acquired, unsigned looped) {
    m_multirecord_mode = mode;
    m_acquired_records = acquired;
    m_looped = uint8_t(looped);
  }
  void SetTrigTimeState(uint64_t cycles, unsigned start, unsigned sub, unsigned syncs, int mode) {
    m_trig_time_cycles = cycles;
    m_trig_time_start = start;
    m_trig_sub_position = sub;
    m_trig_time_syncs = syncs;
    m_trig_time_mode = mode;
  }

private:
  int m_type;
  int m_channels;
};

// Sample k of lane L in block b of a packed ZYN721 window.
using LaneSample = uint32_t (*)(unsigned lane, unsigned block, unsigned k);

inline std::vector<uint8_t> PackBlocks(unsigned blocks, LaneSample sample) {
  std::vector<uint8_t> window(size_t(blocks) * 192);
  for (unsigned b = 0; b < blocks; ++b)
    for (unsigned lane = 0; lane < 4; ++lane)
      for (unsigned k = 0; k < 32; ++k) {
        const uint32_t v = sample(lane, b, k) & 0xFFF;
        for (unsigned bit = 0; bit < 12; ++bit) {
          const unsigned at = 12 * k + bit; // bit of the lane's 384-bit value
          const size_t byte = size_t(b) * 192 + (at / 128) * 64 + lane * 16 + (at % 128) / 8;
          if (v >> bit & 1)
            window[byte] |= uint8_t(1u << (at % 8));
        }
      }
  return window;
}

inline BoardProfile Board721(BoardTransport transport = BoardTransport::kPCIe, const std::string& option = "",
                             const std::string& product = "ZYN721") {
  BoardProfile p = Board6(transport);
  BlockData basic;
  basic.Str(product, 16).To(66).Str("SN-DB", 16).To(100).Str(option, 32).To(332);
  BlockData supplies;
  supplies.U8(3).U8(128).U8(1).U8(64).Zeros(4).U8(3 + 128 + 1 + 64);
  p.processor.eeproms[0x53] =
      EepromImage().Add(zyn::eeprom::kTagBasic, 1, basic).Add("BRUVANDB", 1, supplies).Last().Build(1024);
  return p;
}

class Zyn721Test : public Gen5DeviceTest {
protected:
  void SetUp() override {
    Gen5DeviceTest::SetUp();
    g_zyn721 = Zyn721Setup();
    zyn::SetDeviceClassHook([](unsigned int product_id, HWIF* transport) -> ZYN* {
      if (transport == nullptr || product_id != Zyn721Model::kProductId)
        return nullptr;
      return new Zyn721Model(transport);
    });
  }
  // Places the board with the ZYN721 DRAM: 64-byte rows of packed 12-bit
  // lanes, which the tests fill; its data path feeds the transport.
  Gen5Processor& PlaceBoard(BoardProfile profile) {
    profile.dma_engine = 0;
    Gen5Processor& p = Place(profile);
    p.UseBank(rb_zyn721);
    p.dram_word_bits = 128;
    p.cycle_words = 1;
    p.transfer_word_bytes = 64;
    p.packed_data = true;
    FeedDataPath(p);
    FeedBridgeFromProcessor(m_bridge, p);
    return p;
  }
  Zyn721Model& Open721(BoardProfile profile = Board721()) {
    Gen5Processor& p = PlaceBoard(profile);
    EXPECT_EQ(Find(), 1) << ErrorLines();
    auto& d = Device<Zyn721Model>();
    p.ClearLog();
    for (auto& calls : p.ip_calls)
      calls.clear();
    p.spi.clear();
    return d;
  }
  uint32_t Address(const char* name) {
    uint32_t address = 0;
    EXPECT_TRUE(zyn::gen5::FindRegister(rb_zyn721, name, &address)) << name;
    return address;
  }
  uint32_t Reg(const char* name) { return m_processor->Register(Address(name)); }
  void SetReg(const char* name, uint32_t value) { m_processor->SetRegister(Address(name), value); }
  size_t WritesTo(const char* name) {
    size_t n = 0;
    for (const auto& w : m_processor->RegisterWrites())
      n += w.first == Address(name) ? 1 : 0;
    return n;
  }
  unsigned Last() { return unsigned(Device<ZYNGen5_6>().GetLastError()); }
  std::vector<uint32_t> Writes(const char* name) {
    std::vector<uint32_t> values;
    for (const auto& w : m_processor->RegisterWrites())
      if (w.first == Address(name))
        values.push_back(w.second);
    return values;
  }
};

} // namespace zyntest
