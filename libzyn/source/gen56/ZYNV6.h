// The generation base of the Gen6 devices: one FPGA, the mother-board and
// daughter-board EEPROMs set by each model, the bring-up checks each model's
// Open chains, the firmware's IP-core mailbox (KQP and DBS cores), the
// record-header parse, PXIe backplane triggers and user-logic registers.
// Its own virtual operations come after those of ZYNGen5_6, in the order below.
#pragma once

#include "gen56/ZYNGen5_6.h"

#include <cstdint>

class ZYNV6 : public ZYNGen5_6 {
public:
  ZYNV6(regdef const* bank, HWIF* hwif);

  // ---- Appended operations, in slot order ----
  virtual int ParseLevelTriggerVector();
  virtual unsigned int AdaptChannelsMaskToInterleavingMode(unsigned int mask);
  virtual int SendLevelTriggerSetup(int* level, int* edge, int* reset, unsigned int channel);
  virtual int GetDBSCyclesPerAcc(unsigned int* cycles);

  int GetNofFPGAs() override;
  int GetProductFamily(unsigned int* family) override;
  int GetDRAMPhysEndAddr(unsigned int* end) override;

  // Booting between the bootloader (flash address 0) and the application.
  int IsBootloader() override;
  int BootZynFromFlash(unsigned int address) override;
  int ReBootZYNFromFlash(unsigned int image) override;
  int SetFPGARebootMethod(unsigned int method) override;
  int BootZynFromBootloader();

  // ---- Bring-up checks ----
  int Open() override;
  int TestBoardCommmunication();
  // The start of a model's Open: the link, the board check and, from the
  // bootloader, the application image; true when DMA is ready.
  bool StartApplication();
  int CalibrateDRAM();
  int TestEEPROM();
  int CheckProductName(char const* name, unsigned int length);
  int CheckProductName(char const* name);
  int CheckIGradeFPGA();
  int ReadAndSetDBVoltages();
  int ReadAndSetDBVoltagesHelper(int code1, int code2);
  int WaitForPLL();
  int PllReg(unsigned int reg, unsigned char value, unsigned char mask);
  int CheckPLLPart();
  int ConfigureSTARBDelay();

  // ---- IP cores ----
  using ZYNGen5_6::SendIPCommand;
  int SendIPCommand(unsigned int instance, unsigned int command, unsigned int argument1, unsigned int argument2,
                    unsigned int* answer) override;
  int GetIPInstanceFromDBSInstance(unsigned char dbs, unsigned char* ip);
  int VerifyKQPInstances();
  int VerifyDBSInstances();
  int ResetInterleavingIP(unsigned char instance) override;
  int SetInterleavingIPEstimationMode(unsigned char instance, unsigned int on) override;
  int GetInterleavingIPEstimationMode(unsigned char instance, unsigned int* on) override;
  int SetInterleavingIPBypassMode(unsigned char instance, unsigned int on) override;
  int GetInterleavingIPBypassMode(unsigned char instance, unsigned int* on) override;
  int SetInterleavingIPFrequencyCalibrationMode(unsigned char instance, unsigned int on) override;
  int GetInterleavingIPFrequencyCalibrationMode(unsigned char instance, unsigned int* on) override;
  int SetupDBS(unsigned char dbs, unsigned int bypass, int dc_target, int lower, int upper) override;
  int SetDBSSaturationLevels(unsigned char dbs, int lower, int upper);

  // ---- Transfer and readout ----
  int InitTransfer() override;
  int StartStreaming() override;
  int DisarmTrigger() override;
  int ParseHeaderData(unsigned int offset) override;
  int GetAcquiredRecordsAndLoopCounter(unsigned int* records, unsigned int* loops) override;

  // ---- Status ----
  int GetPCIeLinkWidth() override;
  int GetPCIeLinkRate() override;
  int GetPCIeTLPSize() override;
  int GetRxFifoOverflow() override;
  int GetStreamOverflow() override;
  int GetTemperature(unsigned int sensor) override;
  int GetFPGApart(unsigned int fpga, char* part) override;
  int GetFPGATempGrade(unsigned int fpga, char* grade) override;
  int GetFPGASpeedGrade(unsigned int fpga, unsigned int* grade) override;
  int GetNofRecorderIP(unsigned int* count) override;
  int Blink() override;

  // ---- Triggers ----
  int SetInternalTriggerSyncMode(unsigned int mode) override;
  int SetTriggerGate(unsigned int enable, unsigned int mode, unsigned int mux) override;
  int WaveformAveragingSoftwareTrigger() override;
  int EnablePXIeTriggers(unsigned int port, unsigned int mask) override;
  int EnablePXIeTrigout(unsigned int port, unsigned int value) override;
  int PXIeSoftwareTrigger() override;
  int SetPXIeTrigDirection(unsigned int dir0, unsigned int dir1) override;
  int WriteSTARBDelay(unsigned int delay, unsigned int store) override;

  // ---- Level trigger ----
  int SetupLevelTrigger(int const* levels, int const* edges, int const* reset_values, unsigned int channel_mask,
                        unsigned int individual) override;
  int SetLvlTrigLevel(int level) override;
  int SetLvlTrigEdge(int edge) override;
  int SetTrigLevelResetValue(int reset_value) override;
  int SetLvlTrigChannel(int channel_mask) override;

  // ---- Miscellaneous ----
  int SetSampleSkip(unsigned int skip) override;
  int GetSampleSkip() override;
  int SetTestPatternMode(int mode) override;
  int SetFanControl(unsigned int value) override;
  int WriteUserRegister(int target, unsigned int reg, unsigned int keep_mask, unsigned int value,
                        unsigned int* readback) override;
  int ReadUserRegister(int target, unsigned int reg, unsigned int* value) override;
  int BypassUserLogic(unsigned int target, unsigned int bypass) override;
  int ReadEEPROMDB(unsigned int address) override;
  int WriteEEPROMDB(unsigned int address, unsigned int value, unsigned int guard) override;

protected:
  // Firmware before this revision has no trigger gate.
  bool HasTriggerGate() const { return m_com_fpga_revision >= 28625; }
  // Register bits in the Part's wording: set, clear, pulse (set then clear),
  // and a field of `width` bits at `first`.
  int SetBit(char const* name, unsigned bit);
  int ClearBit(char const* name, unsigned bit);
  int PulseBit(char const* name, unsigned bit);
  int WriteField(char const* name, unsigned first, unsigned width, unsigned value);
  // The BASIC block of an EEPROM (the bytes copied, 0 when missing).
  unsigned int BasicBlock(unsigned int address, uint8_t* block);
  // The mother-board BASIC block with revision "0003" holds `needed` bytes.
  bool FpgaBasic(unsigned int fpga, uint8_t* block, unsigned int needed);
  // The PXIe trigger register; records the refusal when the bank lacks it.
  bool PxieRegister(unsigned int* address);
  // A KQP instance the firmware has (logs the refusal otherwise).
  bool KqpAllowed(unsigned char instance, char const* message);
  int SetKqpMode(unsigned char instance, unsigned int command, unsigned int on);
  int GetKqpMode(unsigned char instance, unsigned int command, unsigned int* on);
  // The five-word command (the 8-bit overload keeps its refusal).
  int IpCommand(unsigned int instance, unsigned int command, unsigned int argument1, unsigned int argument2,
                unsigned int* answer) {
    return SendIPCommand(instance, command, argument1, argument2, answer);
  }
  // One DBS register access through the mailbox.
  int DbsWrite(unsigned char ip, unsigned int reg, unsigned int value);
  int DbsRead(unsigned char ip, unsigned int reg, unsigned int* value);
  // Reads DBS register 11 until idle; false on a failed read or time-out.
  bool DbsWaitIdle(unsigned char ip);
  // The user-logic window's address for `reg`; false when the bank lacks it.
  bool UserWindow(char const* base_name, unsigned int reg, unsigned int* address);

  // The trigger-unit programming and vector decoding of the Gen6 models
  // whose layout the level-trigger table holds (by GetZYNType); a model
  // without a row gets the refusal.
  int SendLevelTriggerLayout(int const* thresholds, int const* edges, int const* rearm, unsigned int model_mask);
  int DecodeLevelTriggerVector();

  // The level-trigger setting of the last successful set-up, per channel
  // position (channel i sits at position N-1-i with the USB flag).
  static constexpr unsigned kTriggerPositions = 4;
  unsigned int m_lt_mask = 0;
  int m_lt_level[kTriggerPositions] = {};
  int m_lt_edge[kTriggerPositions] = {};
  int m_lt_reset[kTriggerPositions] = {};
  unsigned int m_lt_individual = 0;
  int m_default_reset_value = 7;
  // Set by a model whose USB transport reverses the board's channel order.
  bool m_usb_flag = false;
  uint8_t m_interleaving_mode = 0;

  unsigned int m_kqp_instances = 0;
  unsigned int m_first_dbs_ip = 0;
  unsigned int m_ip_poll_limit = 0;
  unsigned int m_temperature_mask = 0x1F;
  int m_dbs_lower_default = -256;
  int m_dbs_upper_default = 256;
  // The trigger vector of the last record header.
  unsigned int m_trigger_vector = 0;
  // The sub-word trigger position of the last record header, kept with its
  // trigger time (single-record page reads leave it).
  unsigned int m_trig_sub_position = 0;

private:
  // Older firmware reboots into its bootloader on one request bit; newer
  // firmware and the bootloader take the address (on PCIe the bootloader
  // takes the configuration-port words instead).
  bool RequestReboot(bool old_firmware, bool method2, unsigned int address, bool ok);
};
