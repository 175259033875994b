// Board-level services of the Gen5/6 boards: resets, clocks, SPI, GPIO,
// temperatures, supplies and the requests handed to the transport.
#include "ZYNGen5_6.h"
#include "gen56/Gen5Log.h"

#include "ZYNClock.h"
#include "ZYNConstants.h"
#include "gen56/ProcessorCommand.h"
#include "hwif/HWIF.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

using namespace zyn::gen5;

namespace {
// MtcaOnly and SetDirectionGPIO compare m_form_factor with this value.
constexpr unsigned kFormFactorMtca = 3;
// Device numbers passed as the first argument of PCC_SPI; ProgramAuxPll also tells its two
// register variants apart by them.
constexpr uint8_t kSpiEthernetPll = 7, kSpiPointToPointPll = 8, kSpiGpioBuffer = 9, kSpiMlvdsBuffer = 10;
constexpr unsigned kTemperatureChip = 0x18;
// The last revision, inclusive, on which GetTemperature reads sensors 1 and 2 over I2C; later ones
// have them in registers.
constexpr unsigned kLastI2cTemperatureRevision = 14352;
// In milliseconds. ResetDevice multiplies it by 1000000ull, so the deadline is computed in 64
// bits: 5000 ms become 5,000,000,000 ns, more than 32 bits hold.
constexpr uint64_t kDrainBoundMs = 5000;

// Supply codes: entry i has code first + i, volts strictly decreasing.
constexpr float kSupply1[] = {
    4.927f, 4.767f, 4.613f, 4.470f, 4.336f, 4.210f, 4.093f, 3.983f, 3.879f, 3.781f, 3.689f, 3.601f, 3.518f,
    3.439f, 3.364f, 3.293f, 3.225f, 3.160f, 3.098f, 3.038f, 2.981f, 2.927f, 2.875f, 2.824f, 2.776f, 2.730f,
    2.685f, 2.642f, 2.600f, 2.560f, 2.521f, 2.484f, 2.448f, 2.413f, 2.379f, 2.346f, 2.314f, 2.283f, 2.253f,
    2.224f, 2.196f, 2.168f, 2.142f, 2.116f, 2.091f, 2.066f, 2.042f, 2.019f, 1.996f, 1.974f, 1.952f, 1.931f,
    1.911f, 1.891f, 1.871f, 1.852f, 1.833f, 1.815f, 1.797f, 1.779f, 1.762f, 1.745f, 1.729f, 1.713f, 1.697f,
    1.682f, 1.667f, 1.652f, 1.637f, 1.623f, 1.609f, 1.596f, 1.582f, 1.569f, 1.556f, 1.543f, 1.531f, 1.519f,
    1.507f, 1.495f, 1.483f, 1.471f, 1.460f, 1.449f, 1.438f, 1.427f, 1.416f, 1.406f, 1.396f, 1.386f, 1.376f,
    1.366f, 1.356f, 1.347f, 1.337f, 1.328f, 1.319f, 1.310f, 1.301f, 1.292f, 1.283f, 1.275f, 1.266f, 1.258f,
    1.250f, 1.242f, 1.234f, 1.226f, 1.218f, 1.210f, 1.203f, 1.195f, 1.188f, 1.180f, 1.173f, 1.166f, 1.159f,
    1.152f, 1.145f, 1.138f, 1.131f, 1.125f, 1.118f, 1.111f, 1.105f, 1.098f, 1.092f, 1.086f, 1.079f, 1.073f,
    1.067f, 1.061f, 1.055f, 1.049f, 1.043f, 1.037f, 1.032f, 1.026f, 1.020f, 1.015f, 1.009f, 1.003f};
// GetBruvanVddVal starts this table at code 28 and kSupply1 at 21, so the codes run 28 to 121 here
// and 21 to 162 there; both fit the uint8_t that SetVddVar takes.
constexpr float kSupply2[] = {
    6.976f, 6.863f, 6.754f, 6.650f, 6.550f, 6.454f, 6.362f, 6.274f, 6.189f, 6.107f, 6.028f, 5.952f, 5.878f, 5.807f,
    5.738f, 5.672f, 5.607f, 5.545f, 5.484f, 5.426f, 5.369f, 5.313f, 5.260f, 5.207f, 5.157f, 5.107f, 5.059f, 5.012f,
    4.966f, 4.922f, 4.878f, 4.836f, 4.794f, 4.754f, 4.715f, 4.676f, 4.638f, 4.601f, 4.565f, 4.530f, 4.495f, 4.461f,
    4.428f, 4.396f, 4.364f, 4.332f, 4.302f, 4.272f, 4.242f, 4.213f, 4.185f, 4.157f, 4.129f, 4.102f, 4.076f, 4.050f,
    4.024f, 3.999f, 3.974f, 3.950f, 3.926f, 3.902f, 3.879f, 3.856f, 3.834f, 3.812f, 3.791f, 3.770f, 3.749f, 3.728f,
    3.708f, 3.688f, 3.668f, 3.649f, 3.629f, 3.610f, 3.592f, 3.573f, 3.555f, 3.537f, 3.519f, 3.501f, 3.484f, 3.466f,
    3.449f, 3.432f, 3.415f, 3.399f, 3.382f, 3.366f, 3.350f, 3.334f, 3.318f, 3.303f};
// Codes follow from an entry's position, so one lost or doubled entry would shift the code of each
// voltage after it.
static_assert(std::size(kSupply1) == 142 && std::size(kSupply2) == 94, "supply tables");

// Output-divider code and bypass value of the auxiliary clock generators.
struct DividerSetting {
  unsigned code;
  unsigned bypass;
};
// A divider of 0 selects the bypass value and leaves the code at 0. For even d the code, before
// the point-to-point offset, holds d / 2 - 1 in both nibbles: 8 gives 17 * 3 = 0x33, 10 gives 17 *
// 4 = 0x44.
DividerSetting AuxDivider(unsigned d, bool point_to_point) {
  if (d == 0)
    return {0, 0x80};
  unsigned code = 16 * (d % 2) + 17 * ((d - 1) / 2);
  if (point_to_point)
    code -= 17;
  return {code & 0xFF, 0};
}

// Maps the powers of two from 2 to 32 to codes 2 to 6. The -1 for other values lets ProgramAuxPll
// refuse before its first register write.
int PrescalerCode(unsigned prescaler) {
  switch (prescaler) {
  case 2:
    return 2;
  case 4:
    return 3;
  case 8:
    return 4;
  case 16:
    return 5;
  case 32:
    return 6;
  default:
    return -1;
  }
}

// Board types on which MCU2USB_CONF_ADDR is cleared, both before the USB-side reset and after a
// failed drain.
bool UsesUsbSideConfig(int type) { return type == 318 || type == 326 || type == 517 || type == 509; }
} // namespace

// ---- Resets ----

bool ZYNGen5_6::UsbSideReset(int* last_reply) {
  // On these types the configuration is cleared and the transport's buffers are flushed before the
  // pulses below; if either fails, no pulse is sent.
  if (UsesUsbSideConfig(GetZYNType())) {
    if (!WriteNamed("MCU2USB_CONF_ADDR", 0, 0))
      return false;
    Pause(1);
    if (m_hwif == nullptr || !zyn::HwifSucceeded(m_hwif->FlushBuffers()))
      return false;
  }
  // In each step keep has a single zero bit, the one that data changes. The first two steps raise
  // and then lower bit 26 of GPIO_O_ADDR, the last two do the same with bit 1 of
  // USB_SENDBATCH_ADDR, so their order makes the pulses.
  struct Step {
    char const* name;
    unsigned keep, data;
  };
  static constexpr Step kSteps[] = {{"GPIO_O_ADDR", 0xFBFFFFFF, 0x04000000},
                                    {"GPIO_O_ADDR", 0xFBFFFFFF, 0xFBFFFFFF},
                                    {"USB_SENDBATCH_ADDR", 0xFFFFFFFD, 2},
                                    {"USB_SENDBATCH_ADDR", 0xFFFFFFFD, 0xFFFFFFFD}};
  int reply = 0;
  for (const Step& step : kSteps) {
    reply = WriteNamed(step.name, step.keep, step.data);
    // Inside the sequence failure is judged by this flag, not by the reply. A zero reply does not
    // stop the steps; it is left for the caller to weigh.
    if (m_last_command_failed)
      return false;
    Pause(4);
  }
  // Written only after the whole sequence, so on failure the caller's variable keeps its old
  // value.
  if (last_reply != nullptr)
    *last_reply = reply;
  return true;
}

// Returns 0 on its one path out, so that ResetDevice can return it directly. csr_set tells whether
// bit 31 of MB_CSR_O_ADDR was raised and has to be lowered here. The results of these clean-up
// writes are ignored, since the reset has failed already.
int ZYNGen5_6::FailDrain(bool csr_set) {
  // A drain that fails leaves streaming off: its transfers go and the
  // board's data path restarts (nothing is owed after it), so the reads
  // that follow do not meet a stream that nobody reads.
  if (m_stream_status != 0) {
    StopStreaming();
    SetStreamStatus(0);
  }
  if (csr_set)
    WriteNamed("MB_CSR_O_ADDR", 0x7FFFFFFF, 0x7FFFFFFF);
  // The drain failed before it reached UsbSideReset, which would have cleared this register, so it
  // is done here.
  if (UsesUsbSideConfig(GetZYNType())) {
    WriteNamed("MCU2USB_CONF_ADDR", 0, 0);
    Pause(1);
  }
  return 0;
}

// Kinds build on each other: 3 ends with 8, and 4 ends with 2, so their result is that of the last
// stage. Unknown kinds return 0 and touch nothing.
int ZYNGen5_6::ResetDevice(int kind) {
  switch (kind) {
  case 1: {
    // The sequence's pulse drops the board's output: what an ended read
    // left owed goes first, with its count, or the next read would wait
    // its whole time-out for bytes that never come.
    if (m_owed.Owed())
      RestartDataPath();
    int reply = 0;
    // Success needs both the full sequence and a nonzero reply to its last write.
    return UsbSideReset(&reply) && reply != 0 ? 1 : 0;
  }
  case 2:
    return ConfigureDeviceDefault() ? 1 : 0;
  case 3: {
    unsigned int family = 0;
    // If the family cannot be read, the board counts as not family 6 and both MB_CSR_O_ADDR steps
    // are skipped.
    const bool family6 = GetProductFamily(&family) && family == 6;
    // Raises bit 31, which stays set for the whole drain; from here on each failure path must
    // lower it, hence the family6 argument to FailDrain.
    if (family6 && !WriteNamed("MB_CSR_O_ADDR", 0x7FFFFFFF, 0x80000000))
      return FailDrain(false);
    if (!SetStreamStatus(7) || !StartStreaming())
      return FailDrain(family6);
    // A stream nothing reads overflows at once; the bound only frees a stuck board.
    const uint64_t deadline = zyn::clock().NowNs() + kDrainBoundMs * 1000000ull;
    // Waits for the overflow in 1 ms pauses; the deadline is tested only while no overflow is
    // reported.
    while (!GetStreamOverflow()) {
      if (zyn::clock().NowNs() >= deadline) {
        G56_LOG(kLogError, "ResetDevice: stream did not overflow.\n");
        return FailDrain(family6);
      }
      Pause(1);
    }
    if (!StopStreaming() || !SetStreamStatus(0))
      return FailDrain(family6);
    if (family6 && !WriteNamed("MB_CSR_O_ADDR", 0x7FFFFFFF, 0x7FFFFFFF))
      return FailDrain(false);
    // Pulses bit 0 of TRIG_SETUP_ADDR: the first write sets it, the second clears it. Streaming
    // has already been stopped at this point.
    if (!WriteNamed("TRIG_SETUP_ADDR", 0xFFFFFFFE, 1) || !WriteNamed("TRIG_SETUP_ADDR", 0xFFFFFFFE, 0xFFFFFFFE))
      return FailDrain(false);
    // No FailDrain from here on: the stream is off and bit 31 is lowered again.
    if (!UsbSideReset(nullptr))
      return 0;
    return ResetDevice(8);
  }
  case 4:
    // Pulses bit 25 of GPIO_O_ADDR with 10 ms after each edge, then applies the default
    // configuration through kind 2.
    if (!WriteNamed("GPIO_O_ADDR", 0xFDFFFFFF, 0x02000000))
      return 0;
    Pause(10);
    if (!WriteNamed("GPIO_O_ADDR", 0xFDFFFFFF, 0xFDFFFFFF))
      return 0;
    Pause(10);
    return ResetDevice(2);
  case 8:
    if (m_hwif == nullptr || !zyn::HwifSucceeded(m_hwif->ResetDevice(8)))
      return 0;
    // The transport reset counts as done only once the transfer buffers are set up again, with 8
    // and 0x20000 (131072).
    return SetTransferBuffers(8, 0x20000) ? 1 : 0;
  case 16:
    // Passes the transport's own result through, not reduced to 0 or 1 as for the other kinds.
    return m_hwif ? m_hwif->ResetDevice(16) : 0;
  default:
    return 0;
  }
}

// ---- Clock source and PLL ----

int ZYNGen5_6::SetClockSource(int source) {
  unsigned command = PCC_SET_CLOCK_SOURCE, argument = 0;
  // Source numbers are not the board's arguments. Sources 0 and 1 go out unchanged, 3 is sent as
  // 2, and 2 uses a different command with argument 0. Other values return before anything is sent
  // or stored.
  switch (source) {
  case 0:
  case 1:
    argument = unsigned(source);
    break;
  case 3:
    argument = 2;
    break;
  case 2:
    command = PCC_CLOCK_ARGUMENT;
    break;
  default:
    return 0;
  }
  Pause(10);
  ProcessorCommandPacket packet = ArgumentPacket(kWordArgumentLength, command, argument);
  // SetPll reads this later: only with source 0 does it also choose the clock frequency mode.
  m_clock_source = unsigned(source);
  const bool ok = ExchangeUnlocked(packet);
  Pause(10);
  // The exchange must succeed and the board must also answer with a nonzero status.
  return ok && m_last_status != 0 ? 1 : 0;
}

// Answers from the stored member; the board is not asked.
int ZYNGen5_6::GetClockSource() { return int(m_clock_source); }

// Splits n into b * p + a, packs the result into two words and sends them with r. The new divider
// is stored only after the board accepts the command. With clock source 0 the frequency mode must
// follow, and a failure there makes the whole call fail although the PLL is already set.
int ZYNGen5_6::SetPll(int n, int r, int vco, int out) {
  if (r < 1 || r > 16383 || out < 1 || out > 32 || vco < 2 || vco > 6) {
    G56_LOG(kLogError, "SetPll: Input arguments out of range.\n");
    return 0;
  }
  unsigned p = 0, code = 0;
  // The smallest prescaler that fits is taken. Each limit is 8192 * p, so b is at most 8191 and
  // stays clear of the code at bit 24. A negative n, or one of 262144 and above, leaves p at 0 and
  // is refused below.
  if (n >= 0 && n < 65536) {
    p = 8, code = 4;
  } else if (n >= 0 && n < 131072) {
    p = 16, code = 5;
  } else if (n >= 0 && n < 262144) {
    p = 32, code = 6;
  }
  const unsigned b = p ? unsigned(n) / p : 0;
  // Testing p first covers the case without a prescaler; b < 3 refuses n below 24.
  if (p == 0 || b < 3) {
    G56_LOG(kLogError, "SetPll: Input arguments gives bad PLL values #1.\n");
    return 0;
  }
  const unsigned a = unsigned(n) - b * p;
  // For out == 1 this wraps around, which does no harm because the divider below then ignores it.
  const unsigned half = unsigned(out - 2);
  // Splits out - 2 over two nibbles, the larger half on top: out 10 gives 0x44, out 5 gives 0x21.
  // Output 1 has no such split and is sent as 0 with flag 0x10 in the data word.
  const unsigned divider = out == 1 ? 0 : (((half + 1) / 2) << 4) | (half / 2);
  // For n = 1003: p = 8, b = 125, a = 3 and code 4, which packs to 0x04007D03.
  const unsigned keep = (b << 8) | a | (code << 24);
  const unsigned data = (divider << 8) | (out == 1 ? 0x10 : 0) | unsigned(vco - 2);
  if (SendProcessorCommand(PCC_SET_PLL_ADV, unsigned(r), keep, data) == 0) {
    G56_LOG(kLogError, "SetPll: SET_PLL_ADV call failed.\n");
    return 0;
  }
  m_pll_divider = unsigned(out);
  if (m_clock_source != 0)
    return 1;
  // For n = 1000, r = 10, vco = 2, out = 2 this is 10000 / 80 = 125 and selects mode 1; out = 3
  // gives about 83.3 and mode 0. Exactly 120 counts as mode 1.
  const float f = 10.0f * float(n) / (2.0f * float(r) * float(vco) * float(out));
  if (SetClockFrequencyMode(f >= 120.0f ? 1 : 0))
    return 1;
  G56_LOG(kLogError, "SetPll: SetClockFrequencyMode failed.\n");
  return 0;
}

// ---- Auxiliary clock generators ----

bool ZYNGen5_6::MtcaOnly(char const* operation, int line) {
  if (m_form_factor == kFormFactorMtca)
    return true;
  // The caller passes its own name and line, so the refusal names the public method and not this
  // helper.
  Refuse(operation, line);
  return false;
}

// Shared by the Ethernet and point-to-point generators, which differ in device number, divider
// offset and registers 0x0F1 and 0x0F4. The checks come before the first write, so refused
// arguments leave the chip untouched.
int ZYNGen5_6::ProgramAuxPll(uint8_t device, unsigned short r, unsigned char ref_select, unsigned char a,
                             unsigned short b, unsigned char prescaler, unsigned char vco, unsigned char d0,
                             unsigned char d1) {
  const bool p2p = device == kSpiPointToPointPll;
  const int prescaler_code = PrescalerCode(prescaler);
  if (prescaler_code < 0 || vco > 6 || d0 > 32 || d1 > 32)
    return 0;
  const DividerSetting div0 = AuxDivider(d0, p2p), div1 = AuxDivider(d1, p2p);
  // Sent in exactly this order. The pair 0x018 and 0x232 occurs twice on purpose: 0x018 goes out
  // as 0 and then as 1, each time followed by 0x232. Sorting the table or merging repeated
  // registers would lose that change.
  const unsigned writes[][2] = {{0x000, 0x99},
                                {0x010, 0x7C},
                                {0x011, r & 0xFFu},
                                {0x012, unsigned(r) >> 8},
                                {0x013, a},
                                {0x014, b & 0xFFu},
                                {0x015, unsigned(b) >> 8},
                                {0x016, unsigned(prescaler_code)},
                                {0x017, 0x02},
                                {0x01C, (ref_select & 1) ? 0x46u : 0x06u},
                                {0x0F0, 0x08},
                                {0x0F1, p2p ? 0x03u : 0x08u},
                                {0x0F4, p2p ? 0x08u : 0x18u},
                                {0x0F5, 0x03},
                                {0x140, 0x01},
                                {0x141, 0x01},
                                {0x142, 0x01},
                                {0x143, 0x01},
                                {0x190, div0.code},
                                {0x191, div0.bypass},
                                {0x192, 0},
                                {0x196, div1.code},
                                {0x197, div1.bypass},
                                {0x198, 0},
                                {0x1E0, (unsigned(vco) - 2) & 0xFF},
                                {0x1E1, 0x02},
                                {0x018, 0},
                                {0x232, 1},
                                {0x018, 1},
                                {0x232, 1}};
  // The replies are not looked at, so a result of 1 means the arguments were accepted, not that
  // the chip confirmed them.
  for (const auto& w : writes)
    SpiPLLWrite(device, uint16_t(w[0]), uint8_t(w[1]));
  Pause(20);
  return 1;
}

int ZYNGen5_6::SetEthernetPll(unsigned short r, unsigned char ref_select, unsigned char a, unsigned short b,
                              unsigned char prescaler, unsigned char vco, unsigned char d0, unsigned char d1) {
  if (!MtcaOnly(__func__, __LINE__))
    return 0;
  return ProgramAuxPll(kSpiEthernetPll, r, ref_select, a, b, prescaler, vco, d0, d1);
}

int ZYNGen5_6::SetPointToPointPll(unsigned short r, unsigned char ref_select, unsigned char a, unsigned short b,
                                  unsigned char prescaler, unsigned char vco, unsigned char d0, unsigned char d1) {
  if (!MtcaOnly(__func__, __LINE__))
    return 0;
  return ProgramAuxPll(kSpiPointToPointPll, r, ref_select, a, b, prescaler, vco, d0, d1);
}

int ZYNGen5_6::SetEthernetPllFreq(unsigned char s0, unsigned char s1) {
  // Checked here as well as in SetEthernetPll, so that a refusal carries this method's name.
  if (!MtcaOnly(__func__, __LINE__))
    return 0;
  if (s0 > 1 || s1 > 1)
    return 0;
  // The feedback values are fixed at 16 * 15 + 10 = 250; each setting only picks its own output's
  // divider, 10 for 0 and 8 for 1.
  return SetEthernetPll(1, 0, 10, 15, 16, 2, s0 ? 8 : 10, s1 ? 8 : 10);
}

int ZYNGen5_6::SetPointToPointPllFreq(unsigned char setting) {
  if (!MtcaOnly(__func__, __LINE__))
    return 0;
  // Columns are a, b and the divider used for both outputs. With prescaler 16 the first three rows
  // give 16 * 15 + 10 = 250, the last gives 16 * 16 + 8 = 264.
  static constexpr unsigned char kSettings[][3] = {{10, 15, 10}, {10, 15, 8}, {10, 15, 5}, {8, 16, 4}};
  if (setting >= std::size(kSettings))
    return 0;
  const unsigned char* s = kSettings[setting];
  return SetPointToPointPll(1, 0, s[0], s[1], 16, 2, s[2], s[2]);
}

// ---- SPI ----

int ZYNGen5_6::SpiPLLWrite(uint8_t device, uint16_t reg, uint8_t value) {
  // Three bytes go out from the top of the word: two of register address, one of value. Register
  // 0x1E1 with value 0x02 becomes 0x01E10200. The board's reply is dropped.
  SendProcessorCommand(PCC_SPI, device, 3, (unsigned(reg) << 16) | (unsigned(value) << 8));
  return 1;
}

// Packs one to four bytes into a word, first byte on top: 0x12, 0x34 become 0x12340000. The return
// value only says that the arguments were valid; the command's result goes to reply if the caller
// supplies it.
int ZYNGen5_6::SpiSend(unsigned char device, char const* bytes, unsigned char count, unsigned int flag,
                       unsigned int* reply) {
  if (count < 1 || count > 4 || bytes == nullptr)
    return 0;
  unsigned word = 0;
  // The cast to unsigned char matters: where char is signed, a byte of 0x80 or more would
  // otherwise be sign-extended and spill ones over its neighbours.
  for (unsigned k = 0; k < count; ++k)
    word |= unsigned(static_cast<unsigned char>(bytes[k])) << (24 - 8 * k);
  // The count needs only the low three bits, so the flag in bit 27 cannot collide with it.
  const int result = SendProcessorCommand(PCC_SPI, device, count + (flag ? 0x08000000u : 0u), word);
  if (reply != nullptr)
    *reply = unsigned(result);
  return 1;
}

int ZYNGen5_6::SetDirectionMLVDS(unsigned char direction) {
  if (!MtcaOnly(__func__, __LINE__))
    return 0;
  // A one-byte transfer takes its byte from the top of the word, hence the shift by 24.
  SendProcessorCommand(PCC_SPI, kSpiMlvdsBuffer, 1, unsigned(direction) << 24);
  return 1;
}

// ---- GPIO of the communication FPGA ----

int ZYNGen5_6::WriteGPIO(unsigned int value, unsigned int keep) {
  // Mind the order: this method takes value before keep, WriteNamed takes keep first.
  return WriteNamed("COM_GPIO_O_ADDRESS", keep, value);
}

int ZYNGen5_6::ReadGPIO() { return ReadNamed("COM_GPIO_I_ADDRESS"); }

int ZYNGen5_6::SetDirectionGPIO(unsigned int direction, unsigned int keep) {
  if (m_form_factor != kFormFactorMtca)
    return WriteNamed("COM_GPIO_EN_ADDRESS", keep, direction);
  // The direction buffer turns only while both sides agree on the pins.
  const unsigned old_value = unsigned(ReadNamed("COM_GPIO_EN_ADDRESS"));
  // The full register value is worked out here because the buffer needs it too; bits set in keep
  // stay as they were.
  const unsigned new_value = (old_value & keep) | (direction & ~keep);
  // Leaves enabled only the pins that are enabled both before and after. With keep 0, old 1100 and
  // new 1010, this step writes 1000, then the buffer turns, and the last write brings 1010.
  WriteNamed("COM_GPIO_EN_ADDRESS", keep, old_value & new_value);
  SendProcessorCommand(PCC_SPI, kSpiGpioBuffer, 1, (new_value & 0xFF) << 24);
  return WriteNamed("COM_GPIO_EN_ADDRESS", keep, new_value);
}

// ---- Temperatures and supplies ----

int ZYNGen5_6::ReadTemperatureChip(unsigned high_reg, unsigned low_reg) {
  // Each byte needs a write that selects the register and then a read, so the four calls must stay
  // in this order.
  WriteI2C(kTemperatureChip, 1, high_reg);
  const unsigned high = unsigned(ReadI2C(kTemperatureChip, 1));
  WriteI2C(kTemperatureChip, 1, low_reg);
  const unsigned low = unsigned(ReadI2C(kTemperatureChip, 1));
  // The masks hold the result to 16 bits whatever the reads return. Bytes 0x19 and 0x80 give
  // 0x1980, which GetTemperatureFloat turns into 6528 / 256 = 25.5.
  return int(((high << 8) & 0xFFFF) | (low & 0xFF));
}

int ZYNGen5_6::GetTemperature(unsigned int sensor) {
  // Comes before the revision test because sensor 16 is read from the chip on all revisions.
  if (sensor == 16)
    return ReadTemperatureChip(0xFE, 0xFF);
  if (m_com_fpga_revision > kLastI2cTemperatureRevision) {
    if (sensor != 1 && sensor != 2)
      return 0;
    // The sensor number is the offset from the base address, so sensor 1 is read at base + 1.
    return ReadRegister(unsigned(ra("TEMPERATURE_0_ADDR")) + sensor);
  }
  if (sensor == 1)
    return ReadTemperatureChip(0x19, 0x29);
  if (sensor == 2)
    return ReadTemperatureChip(0x1A, 0x2A);
  // Other sensor numbers yield this fixed value here, but 0 on the later revisions above.
  return 0x1111;
}

int ZYNGen5_6::GetTemperatureFloat(unsigned int sensor, float* out) {
  if (out == nullptr)
    return 0;
  *out = float(unsigned(GetTemperature(sensor))) / 256.0f;
  return 1;
}

int ZYNGen5_6::SetVddVar(uint8_t supply, uint8_t code) { return SendProcessorCommand(PCC_SUPPLY, supply, 0, code); }

// Finds the code whose table voltage is nearest to volts. Requests beyond either end get the code
// of that end; an unknown supply or a NaN gives 0xFFFFFFFF. On a tie the higher voltage, and so
// the lower code, wins.
unsigned int ZYNGen5_6::GetBruvanVddVal(unsigned int supply, float volts) {
  const float* table = nullptr;
  unsigned first = 0, last = 0;
  if (supply == 1) {
    table = kSupply1, first = 21, last = unsigned(std::size(kSupply1)) - 1;
  } else if (supply == 2) {
    table = kSupply2, first = 28, last = unsigned(std::size(kSupply2)) - 1;
  } else {
    return 0xFFFFFFFF;
  }
  // Comparisons with NaN are false, so without this test the search loop would run past the end of
  // the table.
  if (std::isnan(volts))
    return 0xFFFFFFFF;
  if (volts <= table[last])
    return first + last;
  if (volts > table[0])
    return first;
  unsigned i = 1;
  while (!(volts > table[i]))
    ++i; // ends at last at the latest: volts > table[last] here
  // For supply 1 and 2.5 V the loop stops at i = 31 (2.484). The entry above, 2.521, is 0.021 away
  // and this one 0.016, so the code is 21 + 31 = 52.
  return table[i - 1] - volts > volts - table[i] ? first + i : first + i - 1;
}

// ---- Transport requests ----

int ZYNGen5_6::FX2ReadRequest(unsigned int request, unsigned int value, unsigned int index, long length, char* buffer) {
  // These forwarders return the transport's own result, or 0 when no transport is attached.
  return m_hwif ? m_hwif->FX2ReadRequest(request, value, index, length, buffer) : 0;
}

int ZYNGen5_6::FX2WriteRequest(unsigned int request, unsigned int value, unsigned int index, long length,
                               char* buffer) {
  return m_hwif ? m_hwif->FX2WriteRequest(request, value, index, length, buffer) : 0;
}

int ZYNGen5_6::FX2SetRetryLimit(unsigned int limit) { return m_hwif ? m_hwif->FX2SetRetryLimit(limit) : 0; }

int ZYNGen5_6::GetUSB3Config(unsigned int item, unsigned int* value) {
  return m_hwif ? m_hwif->GetUSB3Config(item, value) : 0;
}

int ZYNGen5_6::SetUSB3Config(unsigned int item, unsigned int value) {
  return m_hwif ? m_hwif->SetUSB3Config(item, value) : 0;
}

int ZYNGen5_6::StorePCIeConfig(unsigned int* header) {
  // The configuration space header exists only on PCIe, so both USB kinds and a missing transport
  // are refused.
  if (m_hwif == nullptr || m_hwif->IsUSBDevice() || m_hwif->IsUSB3Device()) {
    Refuse(__func__, __LINE__);
    return 0;
  }
  if (header == nullptr)
    return 0;
  return m_hwif->ReadPCIConfigurationSpaceHeader(m_hwif->Address(), header);
}

// Counterpart of StorePCIeConfig: writes the caller's header to the device at the same transport
// address, under the same conditions.
int ZYNGen5_6::ReloadPCIeConfig(unsigned int* header) {
  if (m_hwif == nullptr || m_hwif->IsUSBDevice() || m_hwif->IsUSB3Device()) {
    Refuse(__func__, __LINE__);
    return 0;
  }
  if (header == nullptr)
    return 0;
  return m_hwif->WritePCIConfigurationSpaceHeader(m_hwif->Address(), header);
}

// ---- Flash data ----

int ZYNGen5_6::ProcessorFlashControl(unsigned char operation, unsigned int data) {
  if (m_hwif == nullptr)
    return 0;
  ProcessorCommandPacket packet = FlashControlPacket(operation, data);
  // Starts at 0, so an exchange that delivers no reply is reported as a failure.
  unsigned int reply = 0;
  m_hwif->ReceiveStatusInit();
  m_hwif->SendCommand(&packet.length);
  m_hwif->ReceiveStatusFinish(&reply);
  return int(reply);
}

// Chooses among three ways to send the words: one at a time up to revision 12025, in blocks over
// USB, otherwise in triples with the rest sent singly. The two newer ways finish with an end
// packet. A null pointer is accepted only with a count of 0.
int ZYNGen5_6::ProcessorFlashControlData(unsigned int* words, unsigned int count) {
  if ((words == nullptr && count > 0) || m_hwif == nullptr)
    return 0;
  const unsigned int revision = unsigned(m_revision[0]);
  if (revision == 0) {
    G56_LOG(kLogError,
            "Invalid FPGA revision %u! Possible causes: Invalid firmware or SPI bus enabled when retrieving "
            "revision?\n",
            0u);
    return 0;
  }
  if (revision <= 12025) {
    // Starts at 1 so that an empty request succeeds without any traffic; the first zero reply ends
    // the loop.
    unsigned int reply = 1;
    for (unsigned int k = 0; k < count && reply != 0; ++k)
      reply = unsigned(ProcessorFlashControl(kFlashWord, words[k]));
    return reply != 0 ? 1 : 0;
  }
  // After the first failed exchange nothing more is sent, but every step
  // still pairs its status init and finish.
  bool ok = true;
  auto exchange = [&](ProcessorCommandPacket& packet, unsigned int length) {
    m_hwif->ReceiveStatusInit();
    bool sent = false;
    // Length 0 selects the overload without an explicit length; only the USB blocks, whose size
    // varies, pass one.
    if (ok)
      sent = zyn::HwifSucceeded(length ? m_hwif->SendCommand(&packet.length, length)
                                       : m_hwif->SendCommand(&packet.length));
    unsigned int reply = 0;
    const bool received = zyn::HwifSucceeded(m_hwif->ReceiveStatusFinish(&reply));
    // Once false, ok stays false, so a later good reply cannot hide an earlier failure.
    ok = ok && sent && received && reply != 0;
  };
  unsigned int k = 0;
  if (m_hwif->IsUSBDevice()) {
    while (k < count && ok) {
      const unsigned int n = std::min(count - k, kFlashBlockWords);
      ProcessorCommandPacket block = FlashBlockPacket(words + k, n);
      // Eight bytes precede the data and each word adds four: a last block of 5 words is sent as
      // 28 bytes.
      exchange(block, 8 + 4 * n);
      k += n;
    }
  } else {
    // k never passes count, so the unsigned difference cannot wrap; it also handles counts below
    // 3, which skip the loop.
    for (; count - k >= 3 && ok; k += 3) {
      ProcessorCommandPacket triple = FlashTriplePacket(words[k], words[k + 1], words[k + 2]);
      exchange(triple, 0);
    }
    // The start comes from count and not from k, which may have stopped early. For count = 8 the
    // triples begin at 0 and 3, and words 6 and 7 go singly.
    for (unsigned int rest = count - (count / 3) * 3, at = (count / 3) * 3; rest > 0; --rest, ++at) {
      ProcessorCommandPacket single = FlashControlPacket(kFlashWord16, words[at]);
      exchange(single, 0);
    }
  }
  // Also sent when count is 0. After a failure the exchange still runs its status init and finish,
  // but the packet is not sent.
  ProcessorCommandPacket end = FlashEndPacket();
  exchange(end, 0);
  return ok ? 1 : 0;
}
