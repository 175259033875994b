/*
 * Builds a ZYN21 board from an extended profile, then lays the evaluation module over it. Both
 * constructors end in Install, which needs the finished board: it overwrites registers there,
 * attaches the two chips and hooks the delay lines, turning the profile's fault switches into
 * register values.
 */
#include "Ev12EvmBoard.h"

namespace zyntest {

namespace {

constexpr uint32_t kFirmwareInfo = Zyn21Board::kGeneralIo + 0x40;
constexpr uint32_t kLockDetectOffset = 0x10;
constexpr unsigned kPllDevice = 1, kAdcDevice = 2;
constexpr unsigned kParallelSamples = 16, kDataWidth = 16;

} // namespace

namespace profiles {
Ev12EvmProfile Ev12Evm(BoardTransport transport) {
  Ev12EvmProfile p;
  p.zyn21 = Zyn21(transport);
  p.zyn21.gen7.board.product_id = 34;
  p.zyn21.product = "EV12AS350_EVM";
  p.zyn21.options = "";
  return p;
}
} // namespace profiles

Zyn21Profile Ev12EvmBoard::BaseProfile(const Ev12EvmProfile& profile) {
  Zyn21Profile p = profile.zyn21;
  // The modules go into a copy handed to the board's constructor; m_profile keeps the caller's
  // list without them.
  p.gen7.board.modules.push_back({kAdcModule, kAdcType, 0});
  p.gen7.board.modules.push_back({kPllModule, kPllType, 0});
  return p;
}

Ev12EvmBoard::Ev12EvmBoard(FakePCIeDriver& driver, const Ev12EvmProfile& profile)
    : m_profile(profile), m_board(new Zyn21Board(driver, BaseProfile(profile))) {
  Install();
}

Ev12EvmBoard::Ev12EvmBoard(FakeUsb& usb, const Ev12EvmProfile& profile)
    : m_profile(profile), m_board(new Zyn21Board(usb, BaseProfile(profile))) {
  Install();
}

// Over the ZYN21 board: the firmware's information, and the module's two
// chips in place of the clock chip and the first AD9680.
void Ev12EvmBoard::Install() {
  const Ev12EvmFaults& f = m_profile.faults;
  const Zyn21Profile& p = m_profile.zyn21;
  SimBoard& b = gen7().board();
  const unsigned parallel = f.parallel_mismatch ? 8 : kParallelSamples;
  // Five channels take precedence over the ZYN21 mismatch, which adds two to the profile's count.
  const unsigned channels = f.too_many_channels ? 5 : p.channels + (p.faults.channel_mismatch ? 2 : 0);
  // Two channels without faults give 16 | 2 << 8 | 16 << 16 = 0x00100210.
  b.Poke(kFirmwareInfo, parallel | channels << 8 | kDataWidth << 16);
  b.Poke(kPllModule + kLockDetectOffset, f.pll_never_locks ? 0 : 1);
  // Replaces the chip id 0x624 that the model's constructor stored at page 7, register 2.
  if (f.unknown_adc)
    m_adc.regs[{7, 2}] = 0x0630;
  gen7().AttachSpiChip(kPllDevice, m_pll);
  gen7().AttachSpiChip(kAdcDevice, m_adc);
  m_lines.reset(new Ev12LineModel(gen7(), kAdcModule));
  m_lines->invalid_lines = f.unstable_lines;
}

} // namespace zyntest
