// Dual-loop clock generator of the ZYN5 boards: fixed set-up, PLL1 dividers
// from the reference, lock waits with soft resets, SYSREF and sync requests,
// and an optional trace of every register access to a CSV file.
#pragma once

// Forward declarations are enough here, as the class holds only pointers to these types.
class GenMod_SPI;
class ZYNTraceLogger;

// The values are the prescaler numbers themselves; 2 is a gap that SetClockPrescaler rejects.
enum HMC7044_ClockPrescalers { HMC7044_PRESCALER_R1 = 1, HMC7044_PRESCALER_R3 = 3, HMC7044_PRESCALER_R4 = 4 };

// Keeps the two pointers without owning them, so the bus and the logger must outlive the object.
// The constructor sends nothing; Init picks the chip select used by later transfers.
class HWMod_HMC7044 {
public:
  HWMod_HMC7044(GenMod_SPI* spi, ZYNTraceLogger* logger) : m_spi(spi), m_logger(logger) {}

  int Init(unsigned int chip_select);
  // The value is ignored by the chip access on a read apart from being sent along, and read_value
  // may be null.
  int PLLReg(unsigned int address, unsigned int value, bool read, unsigned int* read_value);
  int PLLRegMasked(unsigned int address, unsigned int value, unsigned int mask);

  int Reset();
  int SoftReset();
  int ClearAlarms();
  int SyncRequest();
  int PulseGenRequest();
  int VerifyChipID();
  int TestWriteRead();
  int Setup();

  int SetReferenceFrequency(float mhz);
  int GetReferenceFrequency(float& mhz);
  int OverridePll1Dividers(int n, int r, int los_n);
  int ApplyReferenceFrequency();
  int SetClockPrescaler(int prescaler, unsigned int value);
  int SetR0Divider(unsigned int r);
  int SetFeedback0Divider(unsigned int n);
  int SetFeedbackDivider(int n);
  int EnableExtClk(bool on);
  int EnableExtVCO(bool on);
  bool IsExtVCOEnabled() const { return m_ext_vco_enabled; }
  int SetSyncPinMode(unsigned int mode);
  int EnableChannelSync(bool on);

  int VerifyPll1Lock();
  int VerifyPll2Lock();
  int IsLocked(bool& locked);
  int ReadPll1LockLostAlarm(bool& alarm);
  int ReadPll2LockLostAlarm(bool& alarm);
  int CheckReferenceClockStatus(int* status);
  int VerifyLockStatus(unsigned int level, bool check_pll1, bool check_pll2);
  int WaitForLock();
  int VerifySync();
  int ReportStatusToLog(unsigned int mode, unsigned int marker);

  // One file for every instance; stays open until disabled.
  static int EnableRegisterFileDump(const char* folder);
  static void DisableRegisterFileDump();

  static constexpr unsigned int kLockRounds = 90;
  // Counted in polls. An entry at or above kLockRounds would not trigger a reset.
  static constexpr unsigned int kSoftResetRounds[2] = {30, 61};

private:
  int Pulse(unsigned int address, unsigned int bit);
  int ReadBit(unsigned int address, unsigned int bit, bool& set);
  void LogFsmState(const char* format);

  GenMod_SPI* m_spi;
  ZYNTraceLogger* m_logger;
  float m_reference_frequency = 10.0f;
  // The three override values take effect only while m_pll1_override is set.
  int m_pll1_n_override = 10;
  int m_pll1_r_override = 1;
  int m_pll1_los_n_override = 10;
  bool m_pll1_override = false;
  unsigned int m_chip_select = 0;
  // Matches the 0x19 that the Setup table writes to 0x035.
  unsigned short m_pll2_feedback_divider = 25;
  bool m_ext_vco_enabled = false;
};
