// The LMK04821 clock jitter cleaners of the Gen7 boards and of the ZYN6,
// programmed with a fixed register sequence. Unlike the generic LMK0482x
// driver they keep no register image: setters write the chip and remember
// the value, Setup writes the whole sequence.
#pragma once

class GenMod_SPI;
class ZYNTraceLogger;

// What both boards' drivers share: the register frame, identity, the
// register test, lock and loss-of-signal status and the status pins.
class HWMod_LMK04821_Base {
public:
  HWMod_LMK04821_Base(GenMod_SPI* spi, ZYNTraceLogger* logger) : m_spi(spi), m_logger(logger) {}

  int Init(unsigned int chip_select);
  int PLLReg(unsigned int address, unsigned int value, bool read, unsigned int* read_value);
  int TestWriteRead();
  int ReadPLL1DLDLostFlag(unsigned int* value);
  int ReadPLL2DLDLostFlag(unsigned int* value);
  int ClearDLDLostFlags();
  int ReadLossOfSignal(unsigned int input, unsigned int* value);
  int AllowDividerSync(bool allow);
  int SetStatusPinFunction(unsigned int pin, unsigned int function);

protected:
  int WriteReg(unsigned int address, unsigned int value) { return PLLReg(address, value, false, nullptr); }
  // Reads 4 and 5; true for the LMK04821's identity (the bytes through
  // id4/id5).
  bool IdentityMatches(int& read_result, unsigned int& id4, unsigned int& id5);
  // Polls the lock bit of 0x182 (pll 1) or 0x183 (pll 2): once, or polled;
  // the last status read through status.
  bool PollLock(int pll, bool wait, unsigned int& status);
  void LogLocked(int pll);
  int WriteDivider14(unsigned int high, unsigned int value);
  int WriteDivider18(unsigned int first, unsigned int value);

  GenMod_SPI* m_spi;
  ZYNTraceLogger* m_logger;
  bool m_deep_debug = false;
  unsigned int m_chip_select = 0;
};

class HWMod_LMK04821 : public HWMod_LMK04821_Base {
public:
  HWMod_LMK04821(GenMod_SPI* spi, ZYNTraceLogger* logger) : HWMod_LMK04821_Base(spi, logger) {}

  int SetDeepDebug(bool on);
  int Reset();
  int VerifyChipID();
  int SetClkin(unsigned int clkin);
  int Setup(unsigned int clkin);
  int Setup();
  int SetPLL1Input(unsigned int input, bool apply = true);
  int SetClkin1DirectClock(bool on, bool apply = true);
  int EnableRefOut(bool on);
  int SetPLL2FeedbackPath(unsigned int path, bool apply = true);
  int SetClk0RDivider(unsigned int r, bool apply = true);
  int SetClk1RDivider(unsigned int r, bool apply = true);
  int SetPll1NDivider(unsigned int n, bool apply = true);
  int SetPll2NDivider(unsigned int n, bool apply = true);
  int SetPll2RDivider(unsigned int r, bool apply = true);
  int SetPrescalerDivider(unsigned int p, bool apply = true);
  int SetOscillatorInFrequencyRange(float mhz, bool apply = true);
  int ApplyOscillatorInFrequencyRange(bool apply = true);
  int SetExternalReferenceFrequency(float mhz);
  int SetTargetSampleRate(float mhz);
  int SetPLL2ReferenceFrequency(unsigned int source);
  int OverridePll1Dividers(unsigned int n, unsigned int r);
  int ApplyPLL1ExternalReferenceFrequency(bool apply = true);
  int ApplyPLL2TargetFrequency(bool search, bool apply = true);
  int VerifyPLL1Lock(bool wait);
  int VerifyPLL2Lock(bool wait);
  int GetClkin1DirectClock() const { return m_clkin1_direct_clock; }
  int GetPLL2FeedbackPath() const { return m_pll2_feedback_path; }


private:
  int Register138(bool ref_out, bool direct) const;
  int Register162() const;

  float m_external_reference_frequency = 10.0f;
  float m_pll2_reference_frequency = 10.0f;
  float m_target_sample_rate = 1000.0f;
  bool m_pll1_override = false;
  int m_pll1_n_divider = 1;
  int m_pll1_r_override = 1;
  int m_pll2_n_divider = 50;
  int m_pll2_r_divider = 1;
  int m_pll2_prescaler = 2;
  int m_clkin0_r_divider = 1;
  int m_clkin1_r_divider = 1;
  int m_clkin = 0;
  int m_oscin_range = 0;
  int m_pll2_feedback_path = 0;
  int m_clkin1_direct_clock = 0;
  int m_ref_out_enabled = 0;
};

class HWMod_LMK04821_ZYN6 : public HWMod_LMK04821_Base {
public:
  HWMod_LMK04821_ZYN6(GenMod_SPI* spi, ZYNTraceLogger* logger) : HWMod_LMK04821_Base(spi, logger) {}

  int VerifyChipID();
  int Enable4WireSPI();
  int Reset();
  int EnableRefOut(bool on);
  int SetSDCLKDelay(unsigned int output, unsigned int ps);
  int SetupOutput(unsigned int output, bool dclk_on, bool sdclk_on, unsigned int divider, bool format,
                  unsigned int dclk_delay, unsigned int sdclk_delay);
  int Setup();
  int VerifyPLL1Lock(bool wait);
  int VerifyPLL2Lock(bool wait);
  int SetPLL1Input(unsigned int input);
  int SetClkin1DirectClock(bool on);
  int SetPLL2FeedbackPath(unsigned int path);
  int SetClk0RDivider(unsigned int r);
  int SetPll1NDivider(unsigned int n);
  int GetClkin1DirectClock() const { return m_clkin1_direct_clock; }
  int GetPLL2FeedbackPath() const { return m_pll2_feedback_path; }

private:
  int m_ref_out_enabled = 0;
  int m_clkin1_direct_clock = 0;
  int m_pll2_feedback_path = 0;
  int m_pll1_input = 0;
  int m_clkin0_r_divider = 0;
  int m_pll1_n_divider = 0;
};
