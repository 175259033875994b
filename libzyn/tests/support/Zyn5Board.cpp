#include "Zyn5Board.h"

namespace zyntest {

namespace {
BoardModule Module(uint32_t base, uint32_t type, uint32_t version) { return {base, type, version}; }

void PokeName(SimBoard& board, uint32_t at, const char* text) {
  char eight[8] = {};
  for (int i = 0; i < 8 && text[i]; ++i)
    eight[i] = text[i];
  for (int w = 0; w < 2; ++w) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
      v = v << 8 | uint8_t(eight[4 * w + i]);
    board.Poke(at + 4 * w, v);
  }
}
} // namespace

namespace profiles {
Gen7BoardProfile Zyn5Board(const Zyn5Variant& v) {
  Gen7BoardProfile p;
  p.board = v.usb3 ? Zyn5Usb3() : Zyn5Pcie();
  p.board.modules = {
      Module(zyn5board::kGeneralIo, 7, v.general_io_version),
      Module(zyn5board::kProcessor, 17, 1 << 16 | 1),
      Module(zyn5board::kDataTrig, 0, v.data_trig_version),
      Module(zyn5board::kBackplane, v.usb3 ? 71 : 72, v.usb3 ? (1 << 16 | 2) : (1 << 16 | 4)),
      Module(0x02040000, 11, 0), // accepted, no driver
      Module(zyn5board::kAcquisition, 25, 4),
      Module(zyn5board::kTestPattern, 9, 1),
      Module(zyn5board::kBarrelShifter, 4, 3),
      Module(zyn5board::kPreTrig, 3, 1u << 16 | 1),
      Module(zyn5board::kSampleSkip, 8, 0),
      Module(zyn5board::kLevelTrig, 6, 2u << 16 | 1),
  };
  if (v.mvr)
    p.board.modules.push_back(Module(zyn5board::kMvr, 22, v.mvr_version));
  if (v.data_path) {
    p.board.modules.push_back(Module(zyn5board::kPacketGen, 5, 2u << 16));
    p.board.modules.push_back(Module(zyn5board::kMemManager, 12, 2u << 16));
  }
  p.non_krv = {{zyn5board::kSysmon, 8}, {0x44A20000, 4}};
  p.completion_offset = 0x60;
  return p;
}
} // namespace profiles

void PresetZyn5Identity(SimBoard& board, const Zyn5Variant& v) {
  board.Poke(zyn5board::kGeneralIo + 0x40,
             (v.low_rate & 0xF) << 28 | (v.full_rate & 0xF) << 24 | 14u << 16 | (v.channels & 0xF) << 8 |
                 (v.parallel & 0xFF));
  board.Poke(zyn5board::kGeneralIo + 0x68, v.parallel);
  PokeName(board, zyn5board::kGeneralIo + 0x44, v.firmware);
  PokeName(board, zyn5board::kGeneralIo + 0x4C, "10GS");
  if (v.mvr)
    board.Poke(zyn5board::kMvr + 0x5C, 1u << 20); // maximum record length
}

} // namespace zyntest
