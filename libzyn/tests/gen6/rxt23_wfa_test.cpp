// The RXT23's waveform averaging on its simulated board, on current and on
// legacy firmware: the set-up checks per transport, the setters, the arm
// sequences, the readout (bounded poll, copy bounded by what arrived), the
// status and overflow lines, the debug counter, the stream split, and the
// whole path through the exported functions.
#include "../gen5/Gen5DeviceTest.h"
#include "RXT23Board.h"
#include "special/RXT23.h"

#include <gmock/gmock.h>

#include <cctype>
#include <string>
#include <vector>

namespace zyntest {
namespace {

// Both revisions fit in 16 bits (34000 is 0x84D0, 20000 is 0x4E20), so Found stores them in the
// low revision word and leaves zero in the high one.
constexpr uint32_t kCurrent = 34000;
constexpr uint32_t kLegacy = 20000;
constexpr BoardTransport kPcie = BoardTransport::kPCIe;
constexpr BoardTransport kUsb = BoardTransport::kUsb3;

// Turns a case label into a valid test name, since GoogleTest accepts just letters, digits and
// underscores there: "pcie 96 samples" becomes "pcie_96_samples". Labels within one table must
// still differ after this replacement. The cast to unsigned char keeps isalnum defined for
// negative char values.
std::string Identifier(std::string text) {
  for (char& c : text)
    if (!std::isalnum(static_cast<unsigned char>(c)))
      c = '_';
  return text;
}

uint32_t Address(const char* name) { return RXT23Register(name); }

// The board's configuration needs the trigger gate of later firmware, so a
// legacy board is opened on current firmware and then runs legacy firmware.
class WfaProbe : public RXT23 {
public:
  using RXT23::RXT23;
  // Overwrites the revision the device object holds. Found changes the board's revision registers
  // as well, so that the object and the simulated board agree on the generation.
  void SetRevision(unsigned revision) { m_com_fpga_revision = revision; }
};

// Shared fixture: Found or Opened places a simulated board, and the tests then drive the device,
// preset or read registers by name, and use m_fw to fire triggers. Tests seed registers with
// recognisable values such as 0xDEAD to prove that a refused call did not write them.
class WfaTest : public Gen5DeviceTest {
protected:
  void SetUp() override {
    Gen5DeviceTest::SetUp();
    // Makes the library create WfaProbe for the RXT23 product id, which is what lets Found cast
    // the device and change its revision. The hook must be in place before FindDevices runs.
    zyn::SetDeviceClassHook([](unsigned int product_id, HWIF* transport) -> ZYN* {
      return transport != nullptr && product_id == RXT23::kProductId ? new WfaProbe(transport, 1) : nullptr;
    });
  }
  // Finds the board (through the exported functions) and switches it to
  // `revision`.
  void Found(uint32_t revision, BoardTransport transport, RXT23Options o = RXT23Options()) {
    // The transport argument overrides whatever the options carried, and must be set first because
    // both the profile and the firmware are built from these options.
    o.transport = transport;
    Gen5Processor& p = Place(RXT23Profile(o));
    m_fw = std::make_unique<RXT23Firmware>(p, o);
    FeedDataPath(p);
    ASSERT_EQ(ZYNControlUnit_FindDevices(m_cu), 1) << ErrorLines();
    // The revision is switched after the device has been found, first in the board's two 16-bit
    // words and then in the device object. Doing it earlier would open the board on the legacy
    // revision.
    p.revision_low = revision & 0xFFFF;
    p.revision_high = revision >> 16;
    Device<WfaProbe>().SetRevision(revision);
  }
  RXT23& Opened(uint32_t revision = kCurrent, BoardTransport transport = kPcie, RXT23Options o = RXT23Options()) {
    Found(revision, transport, o);
    return Device<RXT23>();
  }
  uint32_t Reg(const char* name) const { return m_processor->Register(Address(name)); }
  void SetReg(const char* name, uint32_t value) { m_processor->SetRegister(Address(name), value); }
  unsigned LastError() { return unsigned(Device<ZYNGen5_6>().GetLastError()); }
  uint32_t Bit(const char* name, unsigned bit) const { return (Reg(name) >> bit) & 1; }
  // The sums the board adds for `count` waveforms.
  static int Expected(unsigned count, unsigned channel, unsigned index) {
    int sum = 0;
    for (unsigned t = 0; t < count; ++t)
      sum += RXT23Firmware::WfaSample(t, channel, index);
    return sum;
  }
  // Destroyed before the base fixture's members, because derived members go first; the firmware
  // was built on a processor that the base placed.
  std::unique_ptr<RXT23Firmware> m_fw;
};

// ---- Current interface: WfaSetup ----

struct WfaSetupCase {
  const char* label;
  BoardTransport transport;
  unsigned waveforms, samples, pretrig, holdoff, edge, arm, readout;
  int result;
  const char* message;
};

// Limits are tested on both sides. 32832 samples is a multiple of 4 and meets the PCIe packet
// size, so the length limit alone refuses it; a pretrigger of 516 is 129 cycles, one above 128.
// USB accepts 64 samples although 64 * 4 is 256: two channels of four-byte sums make 512 bytes,
// while 96 samples make 768, which is not a multiple of 512.
const WfaSetupCase kWfaSetups[] = {
    {"pcie 96 samples", kPcie, 10, 96, 0, 0, 1, 0, 0, 1, nullptr},
    {"pcie 100 samples", kPcie, 10, 100, 0, 0, 1, 0, 0, 0,
     "Waveform size in bytes (100 * 4) is not modulo interface minimum packet size 128!"},
    {"not in steps of 4", kPcie, 10, 6, 0, 0, 1, 0, 0, 0, "Waveform length for should be in steps of 4 samples!"},
    {"usb 96 samples", kUsb, 10, 96, 0, 0, 1, 0, 0, 0,
     "Waveform size in bytes (96 * 4) is not modulo interface minimum packet size 512!"},
    {"usb 64 samples", kUsb, 10, 64, 0, 0, 1, 0, 0, 1, nullptr},
    {"no waveforms", kPcie, 0, 96, 0, 0, 1, 0, 0, 0, "Invalid number of waveforms 0. Valid range is: 1..2^32."},
    {"too long", kPcie, 10, 32832, 0, 0, 1, 0, 0, 0, "Waveform length should not exceed 8192*4 = 32768 samples."},
    {"longest", kPcie, 10, 32768, 0, 0, 1, 0, 0, 1, nullptr},
    {"pretrigger step", kPcie, 10, 96, 6, 0, 1, 0, 0, 0, "Number of pretigger samples must be in steps of 4 samples!"},
    {"pretrigger 516", kPcie, 10, 96, 516, 0, 1, 0, 0, 0, "Pretrigger length should not exceed 128*4 = 512 samples."},
    {"pretrigger 512", kPcie, 10, 96, 512, 0, 1, 0, 0, 1, nullptr},
    {"holdoff step", kPcie, 10, 96, 0, 6, 1, 0, 0, 0, "Number of holdoff samples must be in steps of 4 samples!"},
    {"edge 2", kPcie, 10, 96, 0, 0, 2, 0, 0, 0,
     "Trigger edge must be either 0 = Negative Flank or 1 = Positive Flank."},
    {"arm mode 2", kPcie, 10, 96, 0, 0, 1, 2, 0, 0, "WFA Arm mode can only be either 0 or 1!"},
    {"readout mode 2", kPcie, 10, 96, 0, 0, 1, 0, 2, 0, "WFA Readout mode can only be either 0 or 1!"},
    {"immediate without re-arm", kPcie, 10, 96, 0, 0, 1, 0, 1, 0,
     "Immediate readout mode is only available in auto re-arm mode!"},
    {"immediate on usb", kUsb, 10, 64, 0, 0, 1, 1, 1, 0, "Immediate readout mode on USB will cause overflow!"},
    {"immediate on pcie", kPcie, 7, 96, 8, 12, 0, 1, 1, 1, nullptr},
};

class WfaSetupTest : public WfaTest, public testing::WithParamInterface<WfaSetupCase> {};

TEST_P(WfaSetupTest, ChecksThenWritesTheEngine) {
  const WfaSetupCase& c = GetParam();
  RXT23& d = Opened(kCurrent, c.transport);
  // All bits start set, so the exact comparison at the end proves that setup replaces the old
  // control value instead of adding bits to it.
  SetReg("WFA_CONTROL_ADDR", 0xFFFFFFFF);
  SetReg("WFA_NOFSAMPLECYCLES_ADDR", 0xDEAD);
  // The fixed arguments are 5 readout wait cycles, trigger mode 1, trigger counter control 3 and
  // accumulation mode 1; they show up again in the register checks below.
  EXPECT_EQ(d.WfaSetup(c.waveforms, c.samples, c.pretrig, c.holdoff, 5, 1, c.edge, 3, c.arm, c.readout, 1), c.result);
  if (c.result == 0) {
    EXPECT_EQ(LastError(), unsigned(ERROR_CODE_WAVEFORMAVERAGING_SETUP_BAD));
    EXPECT_EQ(Count(c.message), 1u) << DeviceLog();
    EXPECT_EQ(Reg("WFA_CONTROL_ADDR"), 0u); // cleared before the checks
    // The sample count is still the seeded value, so a refused setup leaves this register alone
    // even though it has already cleared the control register.
    EXPECT_EQ(Reg("WFA_NOFSAMPLECYCLES_ADDR"), 0xDEADu);
    return;
  }
  EXPECT_EQ(Reg("WFA_NOFWAVEFORMS_ADDR"), c.waveforms);
  // The engine counts in cycles of 4 samples, which is why lengths must be multiples of 4. The
  // last row gives 96 / 4 = 24 sample cycles, 8 / 4 = 2 pretrigger cycles and 12 / 4 = 3 holdoff
  // cycles.
  EXPECT_EQ(Reg("WFA_NOFSAMPLECYCLES_ADDR"), c.samples / 4);
  EXPECT_EQ(Reg("WFA_NOFPRETRIGCYCLES_ADDR"), c.pretrig / 4);
  EXPECT_EQ(Reg("WFA_NOFHOLDOFFCYCLES_ADDR"), c.holdoff / 4);
  EXPECT_EQ(Reg("WFA_NOFREADOUTWAITCYCLES_ADDR"), 5u);
  EXPECT_EQ(Reg("WFA_TRIGGER_COUNTER_CTRL_ADDR"), 3u);
  // run clear; enabled, modes, accumulation, trigger mode 1 and the edge.
  const uint32_t expected = 2u | c.arm << 2 | c.readout << 3 | 1u << 6 | 1u << 27 | c.edge << 31;
  EXPECT_EQ(Reg("WFA_CONTROL_ADDR"), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, WfaSetupTest, testing::ValuesIn(kWfaSetups),
                         [](const testing::TestParamInfo<WfaSetupCase>& i) { return Identifier(i.param.label); });

TEST_F(WfaTest, CurrentInterfaceRefusedOnLegacyFirmware) {
  RXT23& d = Opened(kLegacy);
  // Sizes and modes are those of the first accepted row on current firmware, so the revision is
  // what refuses the call.
  EXPECT_EQ(d.WfaSetup(10, 96, 0, 0, 1, 1, 1, 0, 0, 0, 1), 0);
  EXPECT_EQ(LastError(), unsigned(ERROR_CODE_WAVEFORMAVERAGING_SETUP_BAD));
  EXPECT_EQ(Count("Firmware revision 20000 is not supported by this function!"), 1u);
}

TEST_F(WfaTest, Setters) {
  RXT23& d = Opened();
  // Mode 0: the whole register becomes 1 before the base decides.
  SetReg("WFA_CONTROL_ADDR", 0xFFFF0000);
  d.WfaSetTriggerMode(0);
  EXPECT_EQ(Reg("WFA_CONTROL_ADDR"), 1u);
  for (unsigned mode : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE(mode);
    // Seeded again for each mode, because the mode bits of the previous pass would otherwise mix
    // in. Mode 1 gives 0x88000005 and mode 4 gives 0xA0000005: bits 0, 2 and 31 must survive a
    // mode change.
    SetReg("WFA_CONTROL_ADDR", 0x80000005);
    EXPECT_EQ(d.WfaSetTriggerMode(mode), 1);
    EXPECT_EQ(Reg("WFA_CONTROL_ADDR"), 0x80000005 | mode << 27);
    EXPECT_EQ(d.GetTriggerMode(), int(mode));
  }
  EXPECT_EQ(d.WfaAccMode(2), 0);
  EXPECT_EQ(LastError(), unsigned(ERROR_CODE_WAVEFORMAVERAGING_SETUP_BAD));
  EXPECT_EQ(Count("ERROR: Invalid Accumulation mode 2! (Valid value: 0 or 1)"), 1u);
  // Starts from zero so that the four setters can be checked together: accumulation sets bit 6,
  // arm mode bit 2, readout mode bit 3 and the edge bit 31, which makes 0x8000004C.
  SetReg("WFA_CONTROL_ADDR", 0);
  EXPECT_EQ(d.WfaAccMode(1), 1);
  EXPECT_EQ(d.WfaSetArmMode(1), 1);
  EXPECT_EQ(d.WfaSetReadoutMode(1), 1);
  EXPECT_EQ(d.WfaSetTriggerEdge(1), 1);
  EXPECT_EQ(Reg("WFA_CONTROL_ADDR"), 0x8000004Cu);
  EXPECT_EQ(Bit("TRIG_SETUP_ADDR", 15), 0u); // external edge 1 on the base
  EXPECT_EQ(d.WfaSetArmMode(2), 0);
  EXPECT_EQ(d.WfaSetReadoutMode(2), 0);
  // Refused modes leave the control register as it was, unlike a refused WfaSetup, which clears
  // it.
  EXPECT_EQ(Reg("WFA_CONTROL_ADDR"), 0x8000004Cu);
  EXPECT_EQ(d.WfaSetReadoutWaitCycles(77), 1);
  EXPECT_EQ(Reg("WFA_NOFREADOUTWAITCYCLES_ADDR"), 77u);
}

TEST_F(WfaTest, ArmGetWaveformShutdownAndTheDebugCounter) {
  RXT23& d = Opened();
  SetReg("WFA_CONTROL_ADDR", 0);
  EXPECT_EQ(d.WfaArm(), 1);
  // Arming sets the run bit 0 and the enable bit 1.
  EXPECT_EQ(Reg("WFA_CONTROL_ADDR"), 3u);
  // Drops the writes made by the arm, so the list below holds just those of WfaGetWaveform.
  // Reading the register afterwards would not show the pulse, since bit 4 is low again by then.
  m_processor->ClearLog();
  EXPECT_EQ(d.WfaGetWaveform(), 1);
  const uint32_t control = Address("WFA_CONTROL_ADDR");
  std::vector<uint32_t> writes;
  for (const auto& w : m_processor->RegisterWrites())
    if (w.first == control)
      writes.push_back(w.second);
  EXPECT_EQ(writes, (std::vector<uint32_t>{0x13, 0x03})); // the strobe pulsed
  EXPECT_EQ(d.WfaShutdown(), 1);
  EXPECT_EQ(Bit("WFA_CONTROL_ADDR", 5), 1u);
  EXPECT_EQ(d.GetTriggerMode(), 1);

  m_processor->ClearLog();
  EXPECT_EQ(d.ConfigureWfaDebugCounter(0x18, 7, 0xE0, 0x100, 0x1234), 1);
  const uint32_t debug = Address("WFA_DEBUG_COUNTER_CTRL_ADDR");
  writes.clear();
  for (const auto& w : m_processor->RegisterWrites())
    if (w.first == debug)
      writes.push_back(w.second);
  // The value is built up one field per write from a cleared register: 0x1234 is the last
  // argument, OR 0x18 gives 0x123C, OR 7 gives 0x123F, OR 0xE0 gives 0x12FF, OR 0x100 gives
  // 0x13FF, and bit 15 is set last for 0x93FF. The order of the writes is part of the check.
  EXPECT_EQ(writes, (std::vector<uint32_t>{0, 0x1234, 0x123C, 0x123F, 0x12FF, 0x13FF, 0x93FF}));
}

// ---- The older interface on current firmware ----

struct NewSetupCase {
  const char* label;
  BoardTransport transport;
  unsigned samples, flags;
  int result;
  unsigned error;
  unsigned arm_bit, readout_bit, wait;
  unsigned kept_flags, kept_length;
  const char* message;
};

// The flags combine bits: 0x40 is host readout, 0x80 re-arm, 0x400 immediate, and 0x04, 0x08 and
// 0x10 choose fast, medium and slow waits of 1, 100 and 1000 cycles. 0x5C sets all three speeds
// and gets 1. Without 0x40, accepted rows keep neither flags nor length. In the last row 96
// samples of 8 bytes make 768, not a multiple of 512.
const NewSetupCase kNewSetups[] = {
    {"host readout", kPcie, 128, 0x40, 1, 0, 0, 0, 1, 0x40, 128, nullptr},
    {"host readout on usb", kUsb, 128, 0x40, 1, 0, 0, 0, 1, 0x40, 128, nullptr},
    {"auto re-arm", kPcie, 128, 0x80, 1, 0, 1, 0, 1, 0, 0, nullptr},
    {"medium wait", kPcie, 128, 0x48, 1, 0, 0, 0, 100, 0x48, 128, nullptr},
    {"slow wait", kPcie, 128, 0x50, 1, 0, 0, 0, 1000, 0x50, 128, nullptr},
    {"fast wins", kPcie, 128, 0x5C, 1, 0, 0, 0, 1, 0x5C, 128, nullptr},
    {"immediate", kPcie, 128, 0x480, 1, 0, 1, 1, 1, 0, 0, nullptr},
    {"immediate on usb", kUsb, 128, 0x480, 0, 0x5001, 0, 0, 0, 0, 0, "Immediate readout mode on USB will cause overflow!"},
    {"neither readout", kPcie, 128, 0x10, 0, 0x5001, 0, 0, 0, 0, 0, nullptr},
    {"readout-only flag", kPcie, 128, 0x140, 0, 0x5001, 0, 0, 0, 0, 0, nullptr},
    {"buffers refused", kPcie, 96, 0x40, 0, 0, 0, 0, 0, 0, 0, "The buffer size must be a multiple of 512."},
};

class NewSetupTest : public WfaTest, public testing::WithParamInterface<NewSetupCase> {};

TEST_P(NewSetupTest, MapsOntoTheCurrentInterface) {
  const NewSetupCase& c = GetParam();
  RXT23& d = Opened(kCurrent, c.transport);
  SetReg("WFA_NOFREADOUTWAITCYCLES_ADDR", 0xDEAD);
  EXPECT_EQ(d.WaveformAveragingSetup(9, c.samples, 16, 8, c.flags), c.result);
  if (c.error != 0) {
    EXPECT_EQ(LastError(), c.error);
  }
  if (c.message != nullptr) {
    EXPECT_EQ(Count(c.message), 1u);
  }
  EXPECT_EQ(d.WfaFlags(), c.kept_flags);
  EXPECT_EQ(d.WfaLength(), c.kept_length);
  if (c.result == 0) {
    // Holds for the refused buffers too, so the buffers are settled before the wait register is
    // written.
    EXPECT_EQ(Reg("WFA_NOFREADOUTWAITCYCLES_ADDR"), 0xDEADu);
    return;
  }
  EXPECT_EQ(Reg("WFA_NOFWAVEFORMS_ADDR"), 9u);
  EXPECT_EQ(Reg("WFA_NOFSAMPLECYCLES_ADDR"), c.samples / 4);
  EXPECT_EQ(Reg("WFA_NOFREADOUTWAITCYCLES_ADDR"), c.wait);
  // The older call has no argument for the trigger counter or the accumulation mode; the counter
  // control is expected to be 0 and accumulation to be on.
  EXPECT_EQ(Reg("WFA_TRIGGER_COUNTER_CTRL_ADDR"), 0u);
  EXPECT_EQ(Bit("WFA_CONTROL_ADDR", 2), c.arm_bit);
  EXPECT_EQ(Bit("WFA_CONTROL_ADDR", 3), c.readout_bit);
  EXPECT_EQ(Bit("WFA_CONTROL_ADDR", 6), 1u);
  EXPECT_EQ(Bit("WFA_CONTROL_ADDR", 1), 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, NewSetupTest, testing::ValuesIn(kNewSetups),
                         [](const testing::TestParamInfo<NewSetupCase>& i) { return Identifier(i.param.label); });

// ---- The older interface on legacy firmware ----

struct LegacySetupCase {
  const char* label;
  BoardTransport transport;
  unsigned waveforms, samples, pretrig, holdoff, flags;
  int result;
  const char* message;
  unsigned holdoff_reg, pretrig_reg, wait, bit9, kept_flags;
};

// Pretrigger becomes samples / 4 + 3: 2011 gives 502 + 3 = 505, the last accepted value, and 2012
// gives 506. Holdoff becomes samples / 4 + 2, or + 1 with flag 0x02: 262135 gives 65535, and
// 262136 gives 65536 and is refused. A record takes 8 bytes per sample, so 40 samples are 320
// bytes. Immediate readout on USB falls back to slow, adding 0x10 to the flags. Without 0x40 the
// buffer size is not checked.
const LegacySetupCase kLegacySetups[] = {
    {"host readout", kPcie, 10, 128, 8, 8, 0x40, 1, nullptr, 4, 5, 1, 0, 0x40},
    {"holdoff without the extra 1", kPcie, 10, 128, 8, 8, 0x42, 1, nullptr, 3, 5, 1, 0, 0x42},
    {"medium wait", kPcie, 10, 128, 0, 0, 0x48, 1, nullptr, 2, 3, 100, 0, 0x48},
    {"slow wait", kUsb, 10, 128, 0, 0, 0x50, 1, nullptr, 2, 3, 1000, 0, 0x50},
    {"no waveforms", kPcie, 0, 128, 0, 0, 0x40, 0, "Number of waveforms out of range (1 <= N <= 65535)", 0, 0, 0, 0, 0},
    {"too many waveforms", kPcie, 65536, 128, 0, 0, 0x40, 0, "Number of waveforms out of range (1 <= N <= 65535)", 0, 0, 0, 0, 0},
    {"three samples", kPcie, 10, 3, 0, 0, 0x40, 0, "Number of samples per waveform out of range (1 <= N <= 32768)", 0, 0, 0, 0, 0},
    {"too long", kPcie, 10, 32772, 0, 0, 0x40, 0, "Number of samples per waveform out of range (1 <= N <= 32768)", 0, 0, 0, 0, 0},
    {"longest pretrigger", kPcie, 10, 128, 2011, 0, 0x40, 1, nullptr, 2, 505, 1, 0, 0x40},
    {"pretrigger too long", kPcie, 10, 128, 2012, 0, 0x40, 0, "Pretrig out of range (must be lower than 505)", 0, 0, 0, 0, 0},
    {"longest holdoff", kPcie, 10, 128, 0, 262135, 0x40, 1, nullptr, 65535, 3, 1, 0, 0x40},
    {"holdoff too long", kPcie, 10, 128, 0, 262136, 0x40, 0, "Holdoff counter out of range (must be lower than 65536)", 0, 0, 0, 0, 0},
    {"format 0 with re-arm", kPcie, 10, 128, 0, 0, 0xA0, 0, nullptr, 0, 0, 0, 0, 0},
    {"readout-only flag", kPcie, 10, 128, 0, 0, 0x140, 0, nullptr, 0, 0, 0, 0, 0},
    {"immediate on pcie", kPcie, 10, 128, 0, 0, 0x488, 1,
     "Immediate readout mode used. Readout speed flags will have no effect!", 2, 3, 100, 1, 0x488},
    {"immediate on usb", kUsb, 10, 128, 0, 0, 0x480, 1, "Automatically changing readout speed to SLOW...", 2, 3, 1000,
     0, 0x490},
    {"pcie step", kPcie, 10, 40, 0, 0, 0x40, 0,
     "Buffer size (320 bytes) is not multiples of smalest PCIe package size (128 bytes)!", 0, 0, 0, 0, 0},
    {"usb step", kUsb, 10, 96, 0, 0, 0x40, 0,
     "Buffer size (768 bytes) is not multiples of smalest USB package size (512 bytes)!", 0, 0, 0, 0, 0},
    {"without host readout", kUsb, 10, 96, 0, 0, 0x80, 1, nullptr, 2, 3, 1, 0, 0x80},
};

class LegacySetupTest : public WfaTest, public testing::WithParamInterface<LegacySetupCase> {};

TEST_P(LegacySetupTest, DrivesTheRegistersItself) {
  const LegacySetupCase& c = GetParam();
  RXT23& d = Opened(kLegacy, c.transport);
  // Taken after opening, so that messages logged while finding the board do not count against the
  // setup call.
  const size_t messages = Count("ERROR: (");
  SetReg("WFA_NOFWAVEFORMS_ADDR", 0xDEAD);
  EXPECT_EQ(d.WaveformAveragingSetup(c.waveforms, c.samples, c.pretrig, c.holdoff, c.flags), c.result);
  EXPECT_EQ(d.WfaFlags(), c.kept_flags);
  // The remembered length is rounded down to whole cycles of 4 samples, and is 0 after a refusal.
  EXPECT_EQ(d.WfaLength(), c.result ? c.samples & ~3u : 0u);
  if (c.message != nullptr) {
    EXPECT_EQ(Count(c.message), 1u) << DeviceLog();
  }
  if (c.result == 0) {
    // Only the buffer checks come after the engine's registers.
    const bool written = c.message != nullptr && std::string(c.message).find("Buffer size") == 0;
    EXPECT_EQ(Reg("WFA_NOFWAVEFORMS_ADDR") == 0xDEADu, !written);
    if (c.message == nullptr) {
      EXPECT_EQ(LastError(), unsigned(ERROR_CODE_WAVEFORMAVERAGING_SETUP_BAD));
      EXPECT_EQ(Count("ERROR: ("), messages); // the code's line only
    }
    return;
  }
  EXPECT_EQ(Reg("WFA_NOFWAVEFORMS_ADDR"), c.waveforms);
  EXPECT_EQ(Reg("WFA_NOFSAMPLECYCLES_ADDR"), c.samples / 4);
  EXPECT_EQ(Reg("WFA_NOFHOLDOFFCYCLES_ADDR"), c.holdoff_reg);
  EXPECT_EQ(Reg("WFA_NOFPRETRIGCYCLES_ADDR"), c.pretrig_reg);
  EXPECT_EQ(Reg("WFA_NOFREADOUTWAITCYCLES_ADDR"), c.wait);
  EXPECT_EQ(Bit("WFA_CONTROL_ADDR", 9), c.bit9);
  EXPECT_EQ(Bit("WFA_CONTROL_ADDR", 1), 1u);
  EXPECT_EQ(Bit("USB_SENDBATCH_ADDR", 1), 0u); // pulsed
}

INSTANTIATE_TEST_SUITE_P(Cases, LegacySetupTest, testing::ValuesIn(kLegacySetups),
                         [](const testing::TestParamInfo<LegacySetupCase>& i) { return Identifier(i.param.label); });

// Flags and trigger mode going into a legacy arm, with the complete control register and bit 17 of
// the trigger setup expected afterwards.
struct LegacyArmCase {
  const char* label;
  unsigned flags;
  int trigger_mode;
  uint32_t control; // WFA_CONTROL after the arm
  unsigned trig17;
};

// Bits 0 and 1 run and enable the engine. The trigger mode is one bit from 24 up: mode 1 is
// 0x01000000, mode 2 is 0x02000000 and mode 3 is 0x04000000. Flag 0x80 adds bit 2, and flag 0x20
// adds bit 5 and the trigger setup's bit 17.
const LegacyArmCase kLegacyArms[] = {
    {"host readout", 0x40, 1, 0x01000003, 0},
    {"auto re-arm", 0x80, 1, 0x01000007, 0},
    {"format 0", 0x60, 1, 0x01000023, 1},
    {"external trigger", 0x40, 2, 0x02000003, 0},
    {"level trigger", 0x40, 3, 0x04000003, 0},
};

class LegacyArmTest : public WfaTest, public testing::WithParamInterface<LegacyArmCase> {};

TEST_P(LegacyArmTest, SetsTheControlBitsOfItsFlags) {
  const LegacyArmCase& c = GetParam();
  RXT23& d = Opened(kLegacy);
  ASSERT_EQ(d.SetTriggerMode(c.trigger_mode), 1);
  ASSERT_EQ(d.WaveformAveragingSetup(10, 128, 0, 0, c.flags), 1);
  // A format other than 0 is set first so that the switch to 0 made by flag 0x20 can be seen;
  // without that flag the format must still be 3.
  ASSERT_EQ(d.SetDataFormat(3), 1);
  SetReg("WFA_CONTROL_ADDR", 0x000004C6); // bits 10, 6, 7 and 2 cleared by the arm (2 unless re-arming)
  EXPECT_EQ(d.WaveformAveragingArm(), 1);
  EXPECT_EQ(Reg("WFA_CONTROL_ADDR"), c.control);
  EXPECT_EQ(Bit("TRIG_SETUP_ADDR", 17), c.trig17);
  // The mask covers bits 16 and 18, which the arm must leave clear for all these flags.
  EXPECT_EQ(Reg("TRIG_SETUP_ADDR") & 0x50000u, 0u);
  EXPECT_EQ(d.GetDataFormat(), (c.flags & 0x20) ? 0 : 3);
}

INSTANTIATE_TEST_SUITE_P(Cases, LegacyArmTest, testing::ValuesIn(kLegacyArms),
                         [](const testing::TestParamInfo<LegacyArmCase>& i) { return Identifier(i.param.label); });

// ---- Readout ----

struct RunCase {
  const char* label;
  uint32_t revision;
  BoardTransport transport;
};

class WfaRunTest : public WfaTest, public testing::WithParamInterface<RunCase> {};

// Only the exported functions, from finding the board to deleting the unit.
TEST_P(WfaRunTest, SumsThroughTheExportedFunctions) {
  const RunCase& c = GetParam();
  Found(c.revision, c.transport);
  // 128 samples for two channels of four-byte sums make a 1024-byte record, which satisfies the
  // packet sizes of both generations.
  constexpr unsigned kSamples = 128, kWaveforms = 12;
  ASSERT_EQ(ZYN_WaveformAveragingSetup(m_cu, 1, kWaveforms, kSamples, 0, 0, 0x40), 1) << ErrorLines();
  ASSERT_EQ(ZYN_WaveformAveragingArm(m_cu, 1), 1) << ErrorLines();
  // Three triggers more than configured: the count must stay at 12, and the extra waveforms must
  // not enter the sums.
  m_fw->WfaTriggers(kWaveforms + 3); // the engine stops at its count
  unsigned char status = 0xFF, ready = 0;
  unsigned count = 0;
  EXPECT_EQ(ZYN_WaveformAveragingGetStatus(m_cu, 1, &status, &count, &ready), 1);
  EXPECT_EQ(count, kWaveforms);
  EXPECT_EQ(status, 1u);
  EXPECT_EQ(ready, c.revision == kLegacy ? 0x10 : 0); // current firmware shows it after the strobe
  // Room for both channels, interleaved as the board sends them. The fill of -1 would expose
  // entries that the readout or the split left unwritten.
  std::vector<int> record(kSamples * 2, -1);
  ASSERT_EQ(ZYN_WaveformAveragingGetWaveform(m_cu, 1, record.data()), 1) << ErrorLines();
  EXPECT_EQ(m_fw->wfa_records, 1u);
  std::vector<int> a(kSamples, -1), b(kSamples, -1);
  int* channels[2] = {a.data(), b.data()};
  ASSERT_EQ(RXT23_WaveformAveragingParseDataStream(m_cu, 1, kSamples, record.data(), channels), 1);
  for (unsigned i = 0; i < kSamples; ++i) {
    // Compared with the computed sums and then with the board's own accumulators, so a mistake can
    // be placed in the simulated board or in the readout path.
    ASSERT_EQ(a[i], Expected(kWaveforms, 0, i)) << i;
    ASSERT_EQ(b[i], Expected(kWaveforms, 1, i)) << i;
    ASSERT_EQ(a[i], m_fw->wfa_sums[0][i]);
    ASSERT_EQ(b[i], m_fw->wfa_sums[1][i]);
  }
  EXPECT_EQ(ZYN_WaveformAveragingDisarm(m_cu, 1), 1);
  EXPECT_EQ(Reg("WFA_CONTROL_ADDR") & 3u, 0u);
  DeleteZYNControlUnit(m_cu);
  // The unit is gone, so the pointer is cleared to keep the fixture from using it again.
  m_cu = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Runs, WfaRunTest,
                         testing::Values(RunCase{"current", kCurrent, kPcie}, RunCase{"legacy", kLegacy, kPcie}),
                         [](const testing::TestParamInfo<RunCase>& i) { return Identifier(i.param.label); });

TEST_F(WfaTest, WaveformThatNeverBecomesReadyEndsAfterTheTransferTimeout) {
  RXT23Options o;
  // The board accumulates as usual but does not report a waveform as ready, so the readout's poll
  // has to end by itself.
  o.wfa_never_ready = true;
  RXT23& d = Opened(kCurrent, kPcie, o);
  ASSERT_EQ(d.SetTransferTimeout(40), 1);
  ASSERT_EQ(d.WaveformAveragingSetup(2, 128, 0, 0, 0x40), 1);
  ASSERT_EQ(d.WaveformAveragingArm(), 1);
  m_fw->WfaTriggers(2);
  std::vector<int> record(256);
  const uint64_t before = m_clock->NowNs();
  EXPECT_EQ(d.WaveformAveragingGetWaveform(record.data()), 0);
  // Measured on the fixture's clock in nanoseconds. The lower bound proves that the full 40 ms
  // were waited, the upper bound of one second that the poll is limited by the timeout.
  EXPECT_GE(m_clock->NowNs() - before, 40 * 1000000ull);
  EXPECT_LT(m_clock->NowNs() - before, 1000 * 1000000ull);
  EXPECT_EQ(Count("No averaged waveform became ready within 40 ms."), 1u);
  // No record was sent, so the readout gave up before starting a transfer.
  EXPECT_EQ(m_fw->wfa_records, 0u);
}

// Runs the same test on both firmware generations; the parameter is the revision itself.
class WfaGenerationTest : public WfaTest, public testing::WithParamInterface<uint32_t> {};

TEST_P(WfaGenerationTest, ReadoutRefusals) {
  {
    const uint32_t revision = GetParam();
    RXT23& d = Opened(revision);
    std::vector<int> record(256);
    // Without host readout.
    ASSERT_EQ(d.WaveformAveragingSetup(2, 128, 0, 0, 0x80), 1);
    ASSERT_EQ(d.SetStreamStatus(7), 1);
    ASSERT_EQ(d.SetDataFormat(3), 1);
    EXPECT_EQ(d.WaveformAveragingGetWaveform(record.data()), 0);
    // The refusal has side effects on legacy firmware: the data format is already 0 and the
    // streams are off by then. Current firmware refuses with both settings untouched.
    EXPECT_EQ(d.GetDataFormat(), revision == kLegacy ? 0 : 3);
    EXPECT_EQ(Reg("STREAM_EN_ADDR"), revision == kLegacy ? 0u : 7u);
    // A null target.
    ASSERT_EQ(d.WaveformAveragingSetup(2, 128, 0, 0, 0x40), 1);
    EXPECT_EQ(d.WaveformAveragingGetWaveform(nullptr), 0);
  }
}

TEST_P(WfaGenerationTest, CopyIsBoundedByTheBytesReceived) {
  {
    const uint32_t revision = GetParam();
    RXT23& d = Opened(revision);
    ASSERT_EQ(d.WaveformAveragingSetup(2, 128, 0, 0, 0x40), 1);
    ASSERT_EQ(d.WaveformAveragingArm(), 1);
    m_fw->WfaTriggers(2);
    // The record is 128 * 2 * 4 = 1024 bytes. The buffers are replaced after the setup, because a
    // size this small must reach the readout and not the setup's own checks.
    ASSERT_EQ(d.SetTransferBuffers(2, 512), 1); // half the record
    std::vector<int> record(256 + 16, 0x5A5A5A5A);
    EXPECT_EQ(d.WaveformAveragingGetWaveform(record.data()), 0);
    EXPECT_EQ(Count("The transfer holds fewer bytes than the averaged waveform."), 1u);
    // Covers the whole target and 16 guard values behind it: even the bytes that did arrive are
    // not copied, so the caller never sees part of a waveform.
    for (int v : record)
      ASSERT_EQ(v, 0x5A5A5A5A);
  }
}

// ---- Status ----

struct OverflowCase {
  const char* label;
  uint32_t flags;
  unsigned overflow;
  int result;
  std::vector<const char*> lines;
};

class WfaOverflowTest : public WfaTest, public testing::WithParamInterface<OverflowCase> {};

TEST_P(WfaOverflowTest, StatusReportsEachOverflowWithItsLine) {
  const OverflowCase& c = GetParam();
  RXT23Options o;
  o.wfa_overflow_flags = c.flags;
  RXT23& d = Opened(kCurrent, kPcie, o);
  ASSERT_EQ(d.WaveformAveragingSetup(3, 128, 0, 0, 0x40), 1);
  ASSERT_EQ(d.WaveformAveragingArm(), 1);
  m_fw->WfaTriggers(2);
  unsigned s01 = 9, s23 = 9, overflow = 99, s89 = 9, sync = 9, count = 0;
  EXPECT_EQ(d.WfaGetStatus(&s01, &s23, &overflow, &s89, &sync, &count), c.result);
  EXPECT_EQ(s01, 1u);
  EXPECT_EQ(s23, 0u);
  // The reported value is the board's flags one bit higher: 0x3 comes out as 0x6, and 0xC as 0x18.
  EXPECT_EQ(overflow, c.overflow);
  EXPECT_EQ(s89, 0u);
  EXPECT_EQ(sync, 0u);
  EXPECT_EQ(count, 2u);
  for (const char* line : c.lines)
    EXPECT_EQ(Count(line), 1u) << line;
  // The total must equal the listed lines, so an overflow that was not raised may not be reported.
  EXPECT_EQ(Count("Overflow!"), c.lines.size());
  // Also succeeds while overflow flags are raised: without an overflow output they do not fail the
  // call. It comes after the message counts so that it cannot affect them.
  EXPECT_EQ(d.WfaGetStatus(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 1); // every output optional
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WfaOverflowTest,
    testing::Values(
        OverflowCase{"none", 0, 0, 1, {}},
        OverflowCase{"output fifos", 0x3, 0x6, 0,
                     {"Channel A Waveform Average Output Fifo Overflow!", "Channel B Waveform Average Output Fifo Overflow!"}},
        OverflowCase{"accumulations", 0xC, 0x18, 0,
                     {"Channel A Waveform Average Accumulation Overflow!\n(Accumulation sum exceeds 32 bits)",
                      "Channel B Waveform Average Accumulation Overflow!\n(Accumulation sum exceeds 32 bits)"}}),
    [](const testing::TestParamInfo<OverflowCase>& i) { return Identifier(i.param.label); });

TEST_F(WfaTest, SyncErrorStopsTheStatusBeforeTheLaterOutputs) {
  RXT23Options o;
  o.wfa_sync_error = true;
  RXT23& d = Opened(kCurrent, kPcie, o);
  // The starting values show which outputs were written: 9 and 99 remain wherever the call stopped
  // before reaching the output.
  unsigned s01 = 9, s23 = 9, overflow = 99, s89 = 9, sync = 9, count = 99;
  EXPECT_EQ(d.WfaGetStatus(&s01, &s23, &overflow, &s89, &sync, &count), 0);
  EXPECT_EQ(sync, 1u);
  EXPECT_EQ(s01, 0u);
  EXPECT_EQ(count, 99u);
  EXPECT_EQ(s89, 9u);
  EXPECT_EQ(overflow, 99u);
  EXPECT_EQ(Count("Waveform Averaging channel sync error!"), 1u);
  // Without asking for the sync flag the status reads through.
  EXPECT_EQ(d.WfaGetStatus(&s01, nullptr, nullptr, nullptr, nullptr, &count), 1);
  EXPECT_EQ(count, 0u);
}

TEST_F(WfaTest, LegacyStatusReadsEachOutput) {
  RXT23& d = Opened(kLegacy);
  SetReg("WFA_STATUS_ADDR", 0);
  ASSERT_EQ(d.WaveformAveragingSetup(2, 128, 0, 0, 0x40), 1);
  ASSERT_EQ(d.WaveformAveragingArm(), 1);
  m_fw->WfaTriggers(1);
  unsigned char s01 = 9, ready = 9;
  unsigned count = 0;
  EXPECT_EQ(d.WaveformAveragingGetStatus(&s01, &count, &ready), 1);
  EXPECT_EQ(s01, 1u);
  EXPECT_EQ(count, 1u);
  // One of two waveforms is in, so nothing is ready; the second trigger turns this into 0x10,
  // without a strobe.
  EXPECT_EQ(ready, 0u);
  m_fw->WfaTriggers(1);
  EXPECT_EQ(d.WaveformAveragingGetStatus(nullptr, nullptr, &ready), 1);
  EXPECT_EQ(ready, 0x10u);
}

TEST_F(WfaTest, OverflowAtDisarmResetsTheDeviceWithModeThree) {
  RXT23Options o;
  o.wfa_overflow_at_disarm = true;
  RXT23& d = Opened(kCurrent, kPcie, o);
  ASSERT_EQ(d.WaveformAveragingSetup(2, 128, 0, 0, 0x40), 1);
  ASSERT_EQ(d.WaveformAveragingArm(), 1);
  // Clears the writes of setup and arm, so the search below finds a hold caused by the disarm.
  m_processor->ClearLog();
  // An overflow does not make the disarm fail: it resets the device and still returns 1, with the
  // engine stopped and the streams off.
  EXPECT_EQ(d.WaveformAveragingDisarm(), 1) << ErrorLines();
  EXPECT_EQ(Count("Streaming overflow detected! Calling ResetDevice(3)."), 1u);
  // The reset's drain holds the board's stream path (MB_CSR_O bit 31) and streams.
  bool held = false;
  for (const auto& w : m_processor->RegisterWrites())
    held = held || (w.first == Address("MB_CSR_O_ADDR") && (w.second >> 31));
  EXPECT_TRUE(held);
  EXPECT_EQ(Reg("STREAM_EN_ADDR"), 0u);
  EXPECT_EQ(Reg("WFA_CONTROL_ADDR") & 3u, 0u);
}

TEST_P(WfaGenerationTest, ShutdownAndStartReadoutPerGeneration) {
  {
    const uint32_t revision = GetParam();
    RXT23& d = Opened(revision);
    SetReg("WFA_CONTROL_ADDR", 0);
    EXPECT_EQ(d.WaveformAveragingShutdown(), 1);
    // The generations use different shutdown bits, 10 on legacy and 5 on current firmware. The
    // register started at 0, so the comparison also rules out other bits.
    EXPECT_EQ(Reg("WFA_CONTROL_ADDR"), revision == kLegacy ? 1u << 10 : 1u << 5);
    // Sets the bit that a legacy format 0 arm leaves behind, to prove that starting a readout
    // clears it and returns to data format 3.
    SetReg("TRIG_SETUP_ADDR", Reg("TRIG_SETUP_ADDR") | 1u << 17);
    EXPECT_EQ(d.WaveformAveragingStartReadout(), 1);
    EXPECT_EQ(d.GetDataFormat(), 3);
    EXPECT_EQ(Bit("TRIG_SETUP_ADDR", 17), 0u);
    EXPECT_EQ(Bit("WFA_CONTROL_ADDR", 3), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Firmware, WfaGenerationTest, testing::Values(kCurrent, kLegacy),
                         [](const testing::TestParamInfo<uint32_t>& i) {
                           return std::string(i.param == kLegacy ? "legacy" : "current");
                         });

// ---- Stream split ----

TEST_F(WfaTest, StreamSplitsIntoExactlyTheSamplesOfEachChannel) {
  RXT23& d = Opened();
  std::vector<int> stream(16);
  for (int k = 0; k < 16; ++k)
    stream[k] = k;
  struct Case {
    unsigned samples;
    std::vector<int> a, b;
  };
  // Six samples take a full group of four and two from the next, so B continues at 12, not at 10.
  // Zero samples succeed and write nothing.
  const Case cases[] = {
      {8, {0, 1, 2, 3, 8, 9, 10, 11}, {4, 5, 6, 7, 12, 13, 14, 15}},
      {6, {0, 1, 2, 3, 8, 9}, {4, 5, 6, 7, 12, 13}},
      {1, {0}, {4}},
      {0, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.samples);
    // Two extra entries per channel hold -7 and must keep it, which catches a split that rounds up
    // to whole groups of four. They also keep both pointers valid for zero samples.
    std::vector<int> a(c.samples + 2, -7), b(c.samples + 2, -7);
    int* channels[2] = {a.data(), b.data()};
    EXPECT_EQ(d.WaveformAveragingParseDataStream(c.samples, stream.data(), channels), 1);
    std::vector<int> want_a = c.a, want_b = c.b;
    want_a.insert(want_a.end(), {-7, -7});
    want_b.insert(want_b.end(), {-7, -7});
    EXPECT_EQ(a, want_a);
    EXPECT_EQ(b, want_b);
  }
  std::vector<int> a(8), b(8);
  int* channels[2] = {a.data(), b.data()};
  // A single missing channel is refused just like a missing stream or a missing channel array.
  int* half[2] = {a.data(), nullptr};
  EXPECT_EQ(d.WaveformAveragingParseDataStream(8, nullptr, channels), 0);
  EXPECT_EQ(d.WaveformAveragingParseDataStream(8, stream.data(), nullptr), 0);
  EXPECT_EQ(d.WaveformAveragingParseDataStream(8, stream.data(), half), 0);
}

} // namespace
} // namespace zyntest
