// The analog and averaging side of a simulated ZYN721: the daughter-board
// EEPROM blocks of the DC and adjustable-bias variants, the attenuator
// board on the daughter-board I2C bus, the bias DACs, the DC variant's
// calibration commands, and the averaging engine that sums waveforms and
// streams headed records through the transfer buffers.
#pragma once

#include "Zyn721PatternBoard.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

namespace zyntest {

// The calibration blocks the daughter-board EEPROM holds, as data.
struct Zyn721Blocks {
  bool dc = true;                  // product "ZYN721DC"
  std::string serial = "SN-DB";
  std::string part = "106-000-0805"; // adjustable bias with '0' or '5' after 106-000-08
  int inprange_revision = 4;       // 0: no INPRANGE block
  float native[4] = {190.0f, 190.0f, 190.0f, 190.0f};
  unsigned temperature = 45 * 256; // calibration temperature x 256
  // Steps: attenuator code, then per physical channel gain x 65536, ohms x 256, coefficient x 262144.
  struct Step {
    unsigned code;
    unsigned gain, ohms, coefficient;
  };
  std::vector<Step> steps = {{0x01, 0, 50 * 256, 100}, {0x02, 16384, 50 * 256, 200},
                             {0x04, 3277, 51 * 256, 300}, {0x08, 2000, 52 * 256, 400},
                             {0x10, 1600, 53 * 256, 500}};
  size_t inprange_bytes = 0;       // data bytes of the block when not 0 (cut or padded)
  int adjbias_revision = 2;       // 0: no ADJBIAS block
  size_t adjbias_cut = 0;         // bytes dropped from the end of the block
  unsigned bias_mid[4] = {2000, 2010, 2020, 2030};
  float bias_slope[4] = {-1.25f, -1.5f, -1.0f, -2.0f};
  unsigned bias_default[4] = {10, 20, 30, 40};
  bool dccal = true;
  size_t dccal_cut = 0;
  float loop_gain[4] = {0.5f, 0.75f, 1.0f, 1.25f};
  float offset_coefficient[4] = {3.4f, 5.0f, 6.6f, 7.0f};
  unsigned odac[4] = {0x123, 0x234, 0x345, 0x456};
};

inline std::vector<uint8_t> DaughterBoard721(const Zyn721Blocks& b, const std::string& option = "") {
  BlockData basic;
  basic.Str(b.dc ? "ZYN721DC" : "ZYN721", 16).Str(b.part, 16).To(66).Str(b.serial, 16).To(100).Str(option, 32);
  basic.To(332);
  BlockData supplies;
  supplies.U8(3).U8(128).U8(1).U8(64).Zeros(4).U8(3 + 128 + 1 + 64);
  EepromImage image;
  image.Add(zyn::eeprom::kTagBasic, 1, basic).Add("BRUVANDB", 1, supplies);
  if (b.inprange_revision > 0) {
    BlockData r;
    r.U16(b.temperature);
    for (float n : b.native)
      r.F32(n);
    for (const auto& s : b.steps) {
      r.U8(s.code);
      for (unsigned p = 0; p < 4; ++p)
        r.U16(s.gain).U16(s.ohms + p).U16(s.coefficient + p);
    }
    std::vector<uint8_t> bytes = r.Get();
    if (b.inprange_bytes != 0)
      bytes.resize(b.inprange_bytes);
    image.Add("INPRANGE", unsigned(b.inprange_revision), BlockData().Bytes(bytes));
  }
  if (b.adjbias_revision > 0) {
    BlockData a;
    if (b.adjbias_revision == 2)
      a.U16(40 * 256);
    for (unsigned p = 0; p < 4; ++p) {
      a.U16(b.bias_mid[p]).F32(b.bias_slope[p]).U16(b.bias_default[p]);
      if (b.adjbias_revision == 2)
        a.U32(7 + p);
    }
    std::vector<uint8_t> bytes = a.Get();
    bytes.resize(bytes.size() - b.adjbias_cut);
    image.Add("ADJBIAS ", unsigned(b.adjbias_revision), BlockData().Bytes(bytes));
  }
  if (b.dccal) {
    BlockData d;
    for (float g : b.loop_gain)
      d.F32(g);
    for (float c : b.offset_coefficient)
      d.F32(c);
    for (unsigned c : b.odac)
      d.U16(c);
    std::vector<uint8_t> bytes = d.Get();
    bytes.resize(bytes.size() - b.dccal_cut);
    image.Add("721DCCAL", 1, BlockData().Bytes(bytes));
  }
  return image.Last().Build(8192);
}

inline BoardProfile Board721DC(const Zyn721Blocks& blocks = Zyn721Blocks(),
                               BoardTransport transport = BoardTransport::kPCIe, const std::string& option = "") {
  BoardProfile p = Board721(transport, option);
  p.processor.eeproms[0x53] = DaughterBoard721(blocks, option);
  return p;
}

struct AnalogBoard {
  Gen5Processor* p = nullptr;
  // Fault switches.
  uint32_t att_control_read = 8; // what the attenuator board's control register reads back
  bool averaging_layout_new = true; // groups of 32 words (firmware 15679 on)
  bool ts_present = true;           // WFA_STATUS_ADDR1 bit 15
  std::map<unsigned, unsigned> bad_channel_at; // record -> channel field of its header
  uint16_t offset_adc = 0x3412;

  // What the board took.
  struct Cmd {
    unsigned command;
    uint32_t a, b, c;
  };
  std::vector<Cmd> commands; // 214-220
  std::vector<std::pair<unsigned, uint32_t>> att_writes; // (I2C address, data)
  unsigned readouts = 0;
  unsigned records_sent = 0;

  void Attach(Gen5Processor& processor) {
    p = &processor;
    auto previous = p->extension;
    p->extension = [this, previous](unsigned command, uint32_t a, uint32_t b, uint32_t c, uint32_t& status) {
      if (previous && previous(command, a, b, c, status))
        return true;
      return Command(command, a, b, c, status);
    };
    p->SetRegister(At("WFA_STATUS_ADDR1"), ts_present ? 1u << 15 : 0);
  }
  uint32_t Reg(const char* name) const { return p->Register(At(name)); }

  // The sum the engine made for channel c (0-based, in stream order) at sample i.
  int32_t Sum(unsigned c, unsigned i) const {
    return int32_t((int64_t(c + 1) * 100000 + int64_t(i) * 3 - 7000) * int64_t(Reg("WFA_NOFWAVEFORMS_O_ADDR")));
  }
  // Sample i of record r (stream order).
  static int16_t Sample(unsigned r, unsigned i) { return int16_t(int(r) * 256 + int(i % 256) - 1000); }

  // Queues n triggered-streaming records, each in a transfer of `transfer` bytes.
  void StreamRecords(unsigned n, unsigned transfer) {
    const uint32_t control = Reg("WFA_CONTROL_O_ADDR");
    const bool on = control >> 8 & 1;
    const unsigned factor = on ? 2 : 1, t = on ? 16 : 8;
    const unsigned samples = Reg("WFA_NOFSAMPLECYCLES_O_ADDR") * t;
    const unsigned data_bytes = 2 * samples - 16 * factor;
    const uint32_t setup = Reg("TS_SETUP_O_ADDR");
    const unsigned enabled = ~setup & 0xF;
    for (unsigned k = 0; k < n; ++k) {
      const unsigned r = records_sent++;
      // The board's own round robin over the enabled channels.
      unsigned ch = 0, seen = 0;
      for (unsigned c = 0; c < 4; ++c)
        if (enabled >> c & 1) {
          if (seen == r % unsigned(__builtin_popcount(enabled)))
            ch = c;
          ++seen;
        }
      std::vector<uint8_t> bytes(std::max<size_t>(transfer, 16 * factor + data_bytes), 0);
      auto put = [&bytes](size_t at, uint32_t v) { std::memcpy(bytes.data() + at, &v, 4); };
      const unsigned field = bad_channel_at.count(r) ? bad_channel_at.at(r) : 1u << ch;
      for (unsigned h = 0; h < factor; ++h) {
        put(16 * h, 0xA0000000u + r);
        put(16 * h + 4, field | (setup & 0xFFFFFF00u)); // header register and serial
        put(16 * h + 8, 1000u * (r + 1));
        put(16 * h + 12, r);
      }
      for (unsigned i = 0; i < data_bytes / 2; ++i) {
        const int16_t s = Sample(r, i);
        std::memcpy(bytes.data() + 16 * factor + 2 * i, &s, 2);
      }
      p->Queue(bytes);
      char counter[] = "WFA_STATUS_ADDR2";
      counter[15] = char('2' + ch);
      p->SetRegister(At(counter), Reg(counter) + 1);
    }
  }

private:
  bool Command(unsigned command, uint32_t a, uint32_t b, uint32_t c, uint32_t& status) {
    if (command >= 214 && command <= 220) {
      commands.push_back({command, a, b, c});
      status = 1;
      return true;
    }
    if (command == 213 && (a == 0x20 || a == 0x21 || a == 0x0F || a == 0x22 || a == 0x23)) {
      att_writes.emplace_back(a, c);
      status = 1;
      return true;
    }
    if (command == 212 && (a == 0x22 || a == 0x4D)) {
      status = a == 0x22 ? att_control_read : offset_adc;
      return true;
    }
    if (command == 30 && a == At("WFA_CONTROL_O_ADDR")) {
      const uint32_t old_value = p->Register(a), value = (old_value & b) | (c & ~b);
      if (!(old_value & 8) && (value & 8))
        QueueAverages(value >> 8 & 1);
    }
    return false;
  }
  // The averaged record in the group layout of the firmware.
  void QueueAverages(bool interleaved) {
    ++readouts;
    const unsigned channels = interleaved ? 2 : 4, t = interleaved ? 16 : 8;
    const unsigned n = Reg("WFA_NOFSAMPLECYCLES_O_ADDR") * t;
    std::vector<int32_t> words(size_t(n) * channels);
    for (unsigned c = 0; c < channels; ++c)
      for (unsigned i = 0; i < n; ++i) {
        size_t w;
        if (averaging_layout_new && channels == 4)
          w = size_t(i / 8) * 32 + 8 * (c == 0 ? 0 : c == 1 ? 2 : c == 2 ? 1 : 3) + i % 8;
        else if (averaging_layout_new)
          w = size_t(i / 16) * 32 + (i % 16 / 8) * 16 + 8 * c + i % 8;
        else if (channels == 4)
          w = size_t(i / 4) * 16 + (c / 2) * 8 + 2 * (i % 4) + (c % 2 == 0 ? 1 : 0);
        else
          w = size_t(i / 8) * 16 + 8 * c + i % 8;
        words[w] = Sum(c, i);
      }
    std::vector<uint8_t> bytes(words.size() * 4);
    std::memcpy(bytes.data(), words.data(), bytes.size());
    p->Queue(bytes);
  }
};

} // namespace zyntest
