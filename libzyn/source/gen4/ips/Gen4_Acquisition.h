// Per channel: whether it records, record length, number of records and
// re-arming; globally the arm and the data-valid gate.
#pragma once

#include "gen4/ips/Gen4_IpChannels.h"

// Enumerate must succeed before the registers are used. Getters write their reference argument
// only on success, so a caller's variable keeps its old value after an error.
class Gen4_Acquisition : public Gen4_IpChannels {
public:
  // Stands for "no limit" in both the record length and the record count, for setters and getters
  // alike.
  static constexpr long kInfinite = -1;

  Gen4_Acquisition(HWIF& hwif, ZYNTraceLogger& logger);

  int Enumerate(unsigned base_address) override;
  const std::string& GetModuleName() const override;

  int SoftReset();
  // Soft reset first; the registers are reset only if that succeeded.
  int Reset();
  int ArmGlobal(bool arm);
  int GateDataValidGlobal(bool gate);
  int EnableChannel(int channel, bool enable);
  int GetChannelEnable(int channel, bool& enable);
  int ArmChannel(int channel, bool arm);
  int EnableAutoRearm(int channel, bool enable);
  int EnableInfiniteNumberOfRecords(int channel, bool enable);
  int EnableInfiniteRecordLength(int channel, bool enable);

  int ValidateRecordLength(int channel, long length);
  int ValidateNumberOfRecords(int channel, long count);
  // Also sets or clears the infinite bit, so a finite length ends infinite mode without a separate
  // call.
  int SetRecordLength(int channel, long length);
  int GetRecordLength(int channel, long& length);
  int SetNumberOfRecords(int channel, long count);
  int GetNumberOfRecords(int channel, long& count);
  int GetAcquiredRecords(int channel, long& count);
  int LogStatus(int channel);

private:
  int ChannelBit(int channel, unsigned bit, bool value);
  int SetCounted(int channel, long value, unsigned offset, unsigned infinite_bit);
  int GetCounted(int channel, long& value, unsigned offset, unsigned infinite_bit);
};
