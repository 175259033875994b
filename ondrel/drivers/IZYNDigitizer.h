// The abstract driver of one digitizer bag: the acquisition worker drives
// every cycle through its operations; the GUI thread asks for its status.
// The state and error words and the rate counters are shared between the
// two threads; everything else belongs to the worker thread.
#pragma once

#include "acquisition/AcqTypes.h"
#include "acquisition/SetupNames.h"
#include "data/ResultHeader.h"
#include "shell/ReadWriteLock.h"

#include <Pellory.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

class CAcquisition;
class CDigitizer;

// The trigger-timeout watch of one driver, shared by the worker's poll pass
// and the driver's WaitForData.
struct DigitizerPollState {
  int64_t m_Start = 0;   // ms since the epoch
  int64_t m_Timeout = 0; // ms
  bool m_TimeoutArmed = false;
  bool m_WaitStarted = false;
};
using TriggerTimeout = DigitizerPollState;

struct ChannelSetupEntry {
  bool m_Enabled = false;
  bool m_Active = false;
  ResultHeader m_Header;
};

class IZYNDigitizer : public SBag<ISBag, IBag> {
public:
  explicit IZYNDigitizer(CDigitizer* digitizer);
  ~IZYNDigitizer() override;

  virtual void Setup(bool* pbWaitAfterSetup, bool bSoftwareTriggerRequest, bool* pbApplyTriggerPeriod) = 0;
  virtual void Arm() = 0;
  virtual void OnTriggerTimeout() {}
  virtual bool WaitForData(int triggerMode, TriggerTimeout* pTimeout, bool bUpdateDue) = 0;
  virtual void GetMultiRecordDataFromHW() {}
  virtual void Stop() {}
  virtual void Status(bool bUpdateDataRate);

  CReadWriteLock* GetSetupLock();
  void ReadCommonSettings();
  void ComputeHeader(ISBag* channel, ResultHeader* header, bool bSingleRecord);
  void UpdateDataRate();
  void ResetDataRateCounters();
  static void IsUpdateDue(ISBag* result, bool* pbDue, int* pMode);
  // Counts one read-out of a channel for its data rate.
  void CountRead(int channel, int64_t records, int64_t samples);
  // Fills the records of a simulated read-out: record r of S samples holds
  // k x f x step at sample k, the step moving on by 2 per record (0 again
  // past 400). Writes at most capacity samples; returns the step after.
  static int FillRamps(int16_t* samples, int64_t capacity, int64_t records, int64_t samplesPerRecord, int factor,
                       int step);
  // Fills every enabled channel's result with ramps under its write lock,
  // marks changed headers, announces each filled result; step is the
  // driver family's ramp step, moved on.
  void FillSimulatedRamps(int& step);
  // The ramp factor f of a channel: its number after "C" plus one, else its
  // place (from 0) plus two.
  static int RampFactor(const QString& channelName, int index);

  // The horizontal offset in samples, saturated into 32 bits and moved
  // onto the board's step (at least 1).
  static int64_t AlignedOffset(double x, int64_t step);
  const std::vector<ChannelSetupEntry>& ChannelTable() const { return m_ChannelTable; }
  const std::vector<bool>& HeaderUpdates() const { return m_HeaderUpdate; }

  void LogCall(const QString& name, int success, int value, bool bLog);
  void LogCallDbl(const QString& name, int success, bool bLog, double value);
  void LogReturnCode(const QString& name, int code, int value, bool bIsIndex, bool bLog);
  void LogReturnCodeDbl(const QString& name, int code, bool bIsIndex, bool bLog, double value);
  // The distinct failure lines one call counts at most until it succeeds.
  static constexpr size_t kMaxFailureLines = 64;
  // For tests: the failure lines counted for a call.
  size_t FailureLines(const QString& name);

  CDigitizer* Digitizer() const { return m_pDigitizer; }
  void SetDigitizer(CDigitizer* digitizer) { m_pDigitizer = digitizer; }
  void SetController(CAcquisition* controller) { m_pController = controller; }
  // Hands a changed channel or down-converter bag to the result consumers;
  // blocking waits until the GUI thread has taken it up (or is closing).
  void EmitResultUpdated(ISBag* bag, bool blocking);
  void* ControlUnit() const { return m_pControlUnit; }
  void SetControlUnit(void* controlUnit) { m_pControlUnit = controlUnit; }
  int AcqStateWord() const { return m_AcqState.load(); }
  void SetAcqStateWord(int state) { m_AcqState = state; }
  int ErrorStateWord() const { return m_ErrorState.load(); }
  void SetErrorStateWord(int error) { m_ErrorState = error; }
  bool IsEnabled() const { return m_bEnable.load(); }
  void SetEnabled(bool enable) { m_bEnable = enable; }
  bool IsMultiRecord() const { return m_bMultiRecord; }
  bool IsHardware() const { return m_bHardware; }
  void SetHardware(bool hardware) { m_bHardware = hardware; }
  int ZynNumber() const { return m_ZynNumber; }
  int NumChannels() const { return m_NumChannels; }
  int Model() const { return m_Model; }
  const QString& DigitizerNumber() const { return m_strDigitizerNumber; }
  int64_t ByteCount(int channel) const;
  int64_t RecordCount(int channel) const;

private:
  // A call that keeps failing alike, as one the driver repeats every cycle,
  // is logged at its first failure and then counted: false when this line
  // is only counted. The counts of a call end at its next success. A call
  // that succeeds alike every cycle is logged once, until it answers
  // otherwise.
  bool LogFailure(const QString& name, bool failed, QString& message);
  std::mutex m_FailureLock;
  std::map<QString, std::map<QString, int64_t>> m_Failures; // by call, then line
  std::map<QString, QString> m_Said;                        // by call, its last success

  ISProperty* Find(ISBag* bag, const SetupName& name, bool* changed);
  void ReportMissing(ISBag* bag, const QString& name);
  bool NamesPresentBelow(ISBag* bag);
  std::set<QString> m_MissingReported; // bag path and name
  int m_MissingSettings = 0;

protected:
  QString LogTitle(const QString& name) const;

  // Setup reads by the names table. A bag that lacks a name the table gives
  // every bag of its kind, or an unbuilt one, is a fault: logged once per
  // bag and name, counted, and read as the fallback, which the caller must
  // not send. An optional name the board's bag lacks reads as the fallback
  // without a word; a null bag is the caller's to check.
  template <class T>
  T Value(ISBag* bag, const SetupName& name, bool* changed = nullptr, T fallback = T());
  QString Text(ISBag* bag, const SetupName& name, bool* changed = nullptr);
  // True when the bag has the name (as a board's bag has an optional one).
  static bool Has(ISBag* bag, const SetupName& name);
  // Checks the digitizer's bags against the table before a setup writes
  // anything: false, with every missing name logged once, when a bag lacks
  // a name that every bag of its kind has.
  bool SetupNamesPresent();
  // The faults counted so far; a setup that counted one fails.
  int MissingSettings() const { return m_MissingSettings; }

  bool m_bSoftwareTriggerRequest = false;
  bool m_bDataReady = false;
  QString m_strDigitizerNumber;
  QString m_strZynNumber;
  std::vector<bool> m_HeaderUpdate;
  std::vector<ChannelSetupEntry> m_ChannelTable;
  std::unique_ptr<std::atomic<int64_t>[]> m_ByteCount;
  std::unique_ptr<std::atomic<int64_t>[]> m_RecordCount;
  // Written by the GUI thread too (the digitizer copies its "Enable").
  std::atomic<bool> m_bEnable{false};
  bool m_bMultiRecord = false;
  bool m_bHardware = false;
  int m_ZynNumber = 0;
  int m_NumChannels = 0;
  int m_Model = 0;
  std::atomic<int> m_ErrorState{0};
  std::atomic<int> m_AcqState{0};
  CDigitizer* m_pDigitizer = nullptr;
  void* m_pControlUnit = nullptr;
  CAcquisition* m_pController = nullptr;
};
