// Acquisition modules of the ZYN5, ZYN6 and Gen7 firmware: one design, the
// family differences (register rows, channel addressing, control bits) as
// rows of one table.
#pragma once

#include "GenericModules/GenMod_MappedFrame.h"
#include "ZYNConstants.h"

#include <array>

namespace acq {
// Negative, so it cannot be mistaken for row 0 of a register table.
constexpr int kNone = -1;
// Rows of the register table; channel registers are those of channel 1.
struct Rows {
  int global, control, record_length, records, acquired, delay, pretrig_rearm, post_trigger, strobe, status,
      debug_events;
};
// Control-register bit of each setting, kNone where the family has none.
struct Bits {
  // These settings share one control register per channel, so changing one must leave the other
  // bits as they are.
  int enable, armed, auto_rearm, edge, delay_used, infinite_records, variable_length, infinite_length, reset_edge,
      combining, gated, pretrig_rearm;
};
struct Family {
  // The map pointer carries no length, so map_rows must equal the number of address pairs in the
  // table it points to.
  genmod::FrameInfo frame;
  const unsigned int (*map)[2];
  unsigned int map_rows;
  Rows rows;
  Bits bits;
  // Counted from the channel 1 row: with a step of s rows, channel 3 lies 2 * s rows further on.
  unsigned int row_step;    // table rows from one channel to the next
  unsigned int byte_stride; // bytes from one channel to the next
  unsigned int max_channels;
};
// The values 0 to 3 cover the four entries of kFamilies, so a new family needs an enumerator, a
// table row and a larger array bound together.
enum FamilyId { kZYN5 = 0, kGen7 = 1, kGen7PD = 2, kZYN6 = 3 };
extern const Family kFamilies[4];
} // namespace acq

// Common base of the family classes. Its constructor is protected, so it is built only as part of
// a derived class, which passes its FamilyId. The shared getters are protected too: a family makes
// one callable by naming it in a using declaration, and leaves out those it does not offer.
class AcquisitionModule : public GenMod_MappedFrame {
public:
  int ArmGlobal(bool on);
  int GateDataValidGlobal(bool on);
  int EnableAcquisitionLogic(unsigned int channel, bool on);
  int ArmChannel(unsigned int channel, bool on);
  // Reads 0 on a new object, as the count has no other starting value.
  unsigned int NofChannels() const { return m_nof_channels; }

protected:
  AcquisitionModule(GenMod_Register* reg, ZYNTraceLogger* logger, acq::FamilyId family);
  bool ValidChannel(unsigned int channel) const;
  // Absent for an absent register, whatever the channel.
  unsigned int ChannelAddress(int row, unsigned int channel) const;
  int WriteChannel(int row, unsigned int channel, unsigned int keep, unsigned int value);
  int ReadChannel(int row, unsigned int channel, unsigned int* value);
  int ControlBit(unsigned int channel, int bit, bool on);
  int ReadControlBit(unsigned int channel, int bit, bool& on);
  // A bit-setting operation: bound, channel valid, one masked write.
  int SetControl(const char* function, int line, unsigned int channel, int bit, bool on);
  void Log(const char* function, int line, const char* format, ...);
  // The getters the families share; each family publishes those it has.
  int GetAcquiredRecords(unsigned int channel, unsigned int* records);
  // This getter and GetNumberOfRecords are const and so cannot call ReadChannel, which is not; the
  // other two shared getters have no such limit.
  int GetRecordLength(unsigned int channel, unsigned int* length) const;
  int GetNumberOfRecords(unsigned int channel, unsigned int* records) const;
  int GetTriggerDelay(unsigned int channel, unsigned int* delay);

  // A reference cannot be rebound, so an object keeps its family for life and cannot be assigned
  // from another.
  const acq::Family& m_family;
  unsigned int m_stride;
  unsigned int m_nof_channels = 0;
  // The per-channel arrays have one fixed size for all families, so no family's max_channels may
  // exceed kAcquisitionMaxChannels. The empty braces start every channel at 0.
  std::array<unsigned int, zyn::kAcquisitionMaxChannels> m_record_length{};
  std::array<unsigned int, zyn::kAcquisitionMaxChannels> m_records{};
  std::array<unsigned int, zyn::kAcquisitionMaxChannels> m_delay{};
};

// The family class with its own Init, infinite-length and gated modes, and post-trigger control.
// It publishes all four shared getters.
class ZYNGen7_Acquisition : public AcquisitionModule {
public:
  ZYNGen7_Acquisition(GenMod_Register* reg, ZYNTraceLogger* logger) : AcquisitionModule(reg, logger, acq::kGen7) {}
  int Init(unsigned int base_address) override;
  int SetParameters(unsigned int nof_channels, unsigned int parallel_samples);
  int EnableAutoRearm(unsigned int channel, bool on);
  int SetTriggerEdge(unsigned int channel, bool edge);
  // The result comes back through a reference, so a caller has to supply a variable and cannot
  // pass null.
  int GetTriggerEdge(unsigned int channel, bool& edge);
  int SetDataFormat(unsigned int channel, unsigned int bytes_per_sample);
  int SetRecordLength(unsigned int channel, unsigned int length);
  int SetTriggerDelay(unsigned int channel, unsigned int delay);
  int SetNumberOfRecords(unsigned int channel, unsigned int records);
  int EnableInfiniteNumberOfRecords(unsigned int channel, bool on);
  int GetInfiniteNumberOfRecordsEnabled(unsigned int channel, bool& on);
  int EnableInfiniteRecordLength(unsigned int channel, bool on);
  int GetInfiniteRecordLengthEnabled(unsigned int channel, bool& on);
  // Mode and edge travel together in one call, and the matching getter returns both as well.
  int EnableGatedAcquisitionMode(unsigned int channel, bool on, bool edge);
  int GetEnableGatedAcquisitionMode(unsigned int channel, bool& on, bool& edge);
  int SetPretrigRearmCycles(unsigned int channel, unsigned int cycles);
  int EnablePostTrigger(unsigned int channel, bool on, unsigned int samples);
  using AcquisitionModule::GetAcquiredRecords;
  using AcquisitionModule::GetNumberOfRecords;
  using AcquisitionModule::GetRecordLength;
  using AcquisitionModule::GetTriggerDelay;
  int Reset();

private:
  unsigned int m_parallel = 0;
  std::array<unsigned int, zyn::kAcquisitionMaxChannels> m_divisor{};
  std::array<unsigned int, zyn::kAcquisitionMaxChannels> m_bytes_per_sample{};
};

// Differs from ZYNGen7_Acquisition in more than its table row: it adds variable length, reset edge
// and trigger combining, and does not override Init. GetTriggerDelay is not published, so a delay
// set here cannot be read back through the public interface.
class ZYNGen7_AcquisitionPD : public AcquisitionModule {
public:
  ZYNGen7_AcquisitionPD(GenMod_Register* reg, ZYNTraceLogger* logger) : AcquisitionModule(reg, logger, acq::kGen7PD) {}
  int SetParameters(unsigned int nof_channels, unsigned int parallel_samples);
  // The edge is an unsigned int here, not a bool as in ZYNGen7_Acquisition, so values above 1 can
  // reach this method.
  int SetTriggerEdge(unsigned int channel, unsigned int edge);
  int SetTriggerDelay(unsigned int channel, unsigned int delay);
  int SetNumberOfRecords(unsigned int channel, unsigned int records);
  int SetVariableLength(unsigned int channel, unsigned int value);
  int GetVariableLength(unsigned int channel, unsigned int* value);
  int SetResetEdge(unsigned int channel, unsigned int edge);
  int SetTriggerCombining(unsigned int channel, unsigned int value);
  int SetRecordLength(unsigned int channel, unsigned int length);
  using AcquisitionModule::GetAcquiredRecords;
  using AcquisitionModule::GetNumberOfRecords;
  using AcquisitionModule::GetRecordLength;
  int Debug();
  int Reset();

private:
  unsigned int m_parallel = 0;
  // Belongs to this class alone, as no other family class here has a variable-length setting.
  std::array<unsigned int, zyn::kAcquisitionMaxChannels> m_variable_length{};
};
