// The dual-PLL clock jitter cleaner of the LMK0482x family and the LMK04832.
// The driver keeps an image of the chip's register file: planning fills
// divider fields, encoding turns them into image entries, and
// WriteRegisterMap merges overrides and writes the image.
#pragma once

// The class holds pointers to these two types, so forward declarations are enough here, while a
// source file that calls into them needs their full headers.
class GenMod_SPI;
class ZYNTraceLogger;

class HWMod_LMK0482x_generic {
public:
  enum DCLKMode : int { DCLK_OFF = 0, DCLK_ON = 1, DCLK_ON_ALT = 2 };
  enum SDCLKMode : int { SDCLK_OFF = 0, SDCLK_ON = 1, SDCLK_ON_ALT = 2 };
  enum ClkFormat : int {};
  enum ClockPair : int { PAIR0, PAIR1, PAIR2, PAIR3, PAIR4, PAIR5, PAIR6 };
  enum PLL1Input : int { PLL1_CLKIN0 = 0, PLL1_CLKIN1 = 1 };
  enum PLL2Input : int { PLL2_OSCIN = 0, PLL2_PLL1_BYPASS = 1 };
  enum PLL2FeedbackPath : int { PLL2_FB_PRESCALER = 0, PLL2_FB_FEEDBACK_MUX = 1 };
  enum OSCOUTMode : int {};
  enum OSCOutMux : int {};
  enum SysrefCtrlMode : int {};

  // Settings of one output pair. Planning reads the divider and the alignment flag whatever the
  // two modes say, so a pair that is off still influences the plan.
  struct ClockOutputPair {
    ClockOutputPair() = default;
    ClockOutputPair(DCLKMode dclk, SDCLKMode sdclk, int div, ClkFormat dfmt, ClkFormat sfmt, int ddelay, int sdelay,
                    bool aligned)
        : dclk_mode(dclk), sdclk_mode(sdclk), divider(div), dclk_format(dfmt), sdclk_format(sfmt),
          dclk_analog_delay(ddelay), sdclk_analog_delay(sdelay), sysref_aligned(aligned) {}
    DCLKMode dclk_mode = DCLK_OFF;
    SDCLKMode sdclk_mode = SDCLK_OFF;
    // Ratio from the distributed clock to the output. Planning can overwrite it for the pair that
    // closes a feedback loop, and a 0 in any pair makes SelectVCO fail.
    int divider = 1;
    ClkFormat dclk_format = ClkFormat(0);
    ClkFormat sdclk_format = ClkFormat(0);
    int dclk_analog_delay = 0;
    int sdclk_analog_delay = 0;
    // When true, the divider enters the least common multiple behind the SYSREF divider. Since
    // this is the default, a pair with an awkward divider can push that multiple past
    // SYSREF_DIV_MAX unless it is cleared.
    bool sysref_aligned = true;
  };

  // Length of the three register arrays, so valid indices run from 0 to 381.
  static constexpr int kRegisterCount = 382;
  static constexpr double MINIMUM_PLL1_PDF = 0.01;
  static constexpr double MAXIMUM_PLL1_PDF = 40.0;
  static constexpr double MINIMUM_PLL2_PDF = 1.0;
  static constexpr double MAXIMUM_PLL2_PDF = 110.0;
  // Relative errors, not MHz: at an output of 2500 MHz, 1e-7 allows 0.00025 MHz and 1e-5 allows
  // 0.025 MHz.
  static constexpr double PLL1_DIVIDER_SEARCH_ALLOWED_ERROR = 1e-7;
  static constexpr double PLL2_DIVIDER_SEARCH_ALLOWED_ERROR = 1e-5;
  static constexpr double MAXIMUM_SYSREF_DIV_FREQUENCY = 10.0;
  static constexpr int SYSREF_DIV_MAX = 8191;

  static constexpr int kTypeLMK04821 = 36;
  static constexpr int kTypeLMK04826B = 37;
  static constexpr int kTypeLMK04828B = 32;
  static constexpr int kTypeLMK04832 = 112;

  HWMod_LMK0482x_generic(GenMod_SPI* spi, ZYNTraceLogger* logger);
  // Pure virtual, so the class can serve as a base only. The destructor still needs a definition,
  // because destructors of derived classes call it.
  virtual ~HWMod_LMK0482x_generic() = 0;
  HWMod_LMK0482x_generic(const HWMod_LMK0482x_generic&) = delete;
  HWMod_LMK0482x_generic& operator=(const HWMod_LMK0482x_generic&) = delete;

  int Init(unsigned chip_select, bool four_wire);
  int Write(int address, int value);
  int Read(int address, int* value);
  int Write(int address, int value, int mask);

  int ReadPllType();
  int TestWriteRead();
  int Reset();
  int SetupClockPairs();
  int SetupOutput(int pair, DCLKMode dclk_mode, SDCLKMode sdclk_mode, int divider, ClkFormat dclk_format,
                  ClkFormat sdclk_format, int dclk_analog_delay, int sdclk_analog_delay);
  int SetRegisterMapDefaults();
  int WriteRegisterMap();
  int OverrideRegisterDefaultMasked(int index, int value, int mask);
  int OverrideRegisterDefault(int index, int value);

  int ReadPll1Lock(bool& locked) { return ReadPllLock(1, locked); }
  int ReadPll2Lock(bool& locked) { return ReadPllLock(2, locked); }
  int ReadPllLock(int pll, bool& locked);
  int ReadPLL1DLDLostFlag(bool& lost) { return ReadPLLDLDLostFlag(1, lost); }
  int ReadPLL2DLDLostFlag(bool& lost) { return ReadPLLDLDLostFlag(2, lost); }
  int ReadPLLDLDLostFlag(int pll, bool& lost);
  int ClearDLDLostFlags(int pll);
  int ClearDLDLostFlags();
  // PLL1 is held to four stable reads, PLL2 to one.
  int VerifyPll1Lock() { return VerifyPllLock(1, 4); }
  int VerifyPll2Lock() { return VerifyPllLock(2, 1); }
  int VerifyPllLock(int pll, int stable_reads);
  int ReadLossOfSignal(int input, int* value);

  int AllowDividerSync(bool sysref_sync, bool divider_sync);
  int SyncRequest();
  int ClearSYSREFBuffers(bool clear);
  int SetSYSREFControlMode(int mode);
  int SetSDCLKAnalogDelay(int output, int ps);
  int SetSDCLKDigitalDelay(int output, unsigned cycles);
  int SetStatusPinFunction(int pin, int function);
  int SetOSCOutMode(int mode);
  int SelectOscoutSource(int mux);
  int SetPLL1Input(int input);
  int SetPLL2Input(int input);
  bool HasInternalPLL1Bypass() const { return m_pll_type == kTypeLMK04832; }
  int SetClkin1DirectClock(bool on);
  int EnablePll1(bool on);
  bool IsPll1Enabled() const { return m_pll1_enabled; }
  // Choice 2 is the external VCO. The value 99, which SelectVCO leaves when nothing fits, also
  // counts as enabled here.
  bool IsPll2Enabled() const { return m_vco_choice != 2; }
  int SetPLL2FeedbackPath(int path);
  int SetClk0RDivider(int r);
  int SetPll1NDivider(int n);
  int SetReferenceFrequency(double mhz);
  int SetVCXOFrequency(double mhz);
  int RelaxVCORequirements();
  int GetReferenceToClockRatio(int& clock_count, int& reference_count);
  // The prescaler 8 is encoded as 0, as a three-bit field needs, while 2 to 7 stand for
  // themselves.
  int GetVcoPrescalerRegisterValue(int prescaler) const { return prescaler < 8 ? prescaler : 0; }
  int GetVCO1DividerRegisterValue();

  int PrintDiagnostics();
  int LogRegisterMap();
  int DumpRegisterMap(const char* path);

  // Frequency planning.
  int SelectVCO();
  int RNDividerSearch(double f_ref, double f_out, double allowed_error, double pdf_min, double pdf_max, int r_limit,
                      int n_multiple, int& n, int& r);
  int FindDividerValues();
  int FindPLL1DividerValues(double f_a, double f_b, double allowed_error, int& n, int& r);
  int FindPLL2DividerValues(double f_a, double f_b, double allowed_error, int& n, int& r, int& p);
  int LogPLLConfiguration();

  ClockOutputPair m_clock_pairs[7];
  GenMod_SPI* m_spi;
  ZYNTraceLogger* m_logger;
  int m_pll_type = kTypeLMK04821;
  // For both feedback paths 1 means the feedback mux. At 0, PLL2 is fed from the prescaler and
  // PLL1 from OSCin.
  int m_pll2_feedback_path = 1;
  int m_pll1_feedback_path = 1;
  int m_pll1_input = 0;
  int m_pll2_input = 0;
  // 0 is VCO0, 1 is VCO1, 2 is an external VCO and 99 means none has been chosen.
  int m_vco_choice = 99;
  int m_oscout_mux = 0;
  // Feedback source: 0 is CLKout6 (pair 3), 1 is CLKout8 (pair 4) and 2 is the SYSREF divider.
  int m_feedback_mux = 2;
  int m_register_cache[kRegisterCount];
  int m_register_override[kRegisterCount];
  int m_register_override_mask[kRegisterCount];
  unsigned m_chip_select = 0;
  bool m_four_wire_spi = false;
  int m_vco0_min = 0, m_vco0_max = 0, m_vco1_min = 0, m_vco1_max = 0;
  bool m_vco_relaxed = false;
  double m_pll2_reference_frequency = 10.0;
  double m_reference_frequency = 10.0;
  double m_vcxo_frequency = 10.0;
  double m_sysref_frequency = 10.0;
  // In MHz. It goes into SelectVCO as the wanted clock rate and comes out of a successful call
  // multiplied by the channel divider, which is the form FindDividerValues expects. Set it anew
  // before selecting again.
  double m_clock_rate = 0;
  int m_clkin0_r_divider = 0, m_clkin1_r_divider = 0;
  int m_pll1_n_divider = 0;
  int m_pll2_r_divider = 0;
  int m_pll2_n_divider = 0;
  // Total PLL2 feedback division without the prescaler. It is kept apart from m_pll2_n_divider,
  // which becomes 1 when the feedback mux supplies the division.
  int m_pll2_n_cal_divider = 0;
  int m_vco1_divider = 0;
  int m_sysref_divider = 0;
  int m_pll2_prescaler = 0;
  // Stays 0 until a VCO has been selected, and FindDividerValues refuses values below 1.
  int m_channel_divider = 0;
  int m_sync_mode = 0;
  int m_sysref_mux = 0;
  bool m_pll1_enabled = true;
  bool m_pll2_doubler = false;
  // Matching counts over the same time span: 50 clocks to 1 reference cycle describes 500 MHz from
  // 10 MHz.
  int m_ratio_reference_count = 0, m_ratio_clock_count = 0;

private:
  bool Is04832() const { return m_pll_type == kTypeLMK04832; }
  int EncodePair(int k, const ClockOutputPair& pair, int d, bool map_formats, const char* operation);
  int ReadBit(int address, int mask, bool& value);
  // Output number to register base of its pair; 0 when the number is not
  // one of the odd SDCLK outputs 1 to 13.
  int SdclkBase(int output, const char* operation);
  // Changes the image alone, without bus traffic. The address is not checked against
  // kRegisterCount.
  void Set(int address, int value) { m_register_cache[address] = value; }
  // Puts bits 13 to 8 in the first register and the low byte in the next. 8191 (0x1FFF) becomes
  // 0x1F and 0xFF; bits above 13 are dropped, so values must not pass 16383.
  void SetSplit(int high, int value) {
    Set(high, (value >> 8) & 0x3F);
    Set(high + 1, value & 0xFF);
  }
  int ReadRegisterList(bool (*each)(void*, int, int), void* context);
};
