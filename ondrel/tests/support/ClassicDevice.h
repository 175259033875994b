// A scripted classic board behind the simulated PCIe driver, reached
// through the real device library: it answers discovery's classic queries,
// records every setter the classic drivers make with its arguments, and
// answers the polls and the multirecord read as its script says.
#pragma once

#include "FakePCIeDriver.h"
#include "TransportDevice.h"
#include "ZYNDeviceFactory.h"

#include <ZYNApi.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace ondreltest {

// One recorded call. Arguments are kept as doubles whatever their type, so a test compares plain
// numbers: SetSampleSkip(4) is stored as the name "SetSampleSkip" with args {4.0}.
struct ClassicCall {
  std::string name;
  std::vector<double> args;
};

// Shared by a test and its device, in both directions: the test fills in the answers and queues,
// and the device writes back calls, copies and counts. The device holds just a pointer to it, so
// answers changed in the middle of a test take effect at the next call that reads them.
struct ClassicScript {
  // Discovery's answers.
  std::string product = "ZYN6";
  std::string option = "-4CH";
  std::string serial = "SIM-0003";
  int revision = 21345;
  int channels = 4;
  unsigned dbsInstances = 1;
  // A name in this set makes HasFeature answer 1, and a name left out answers 0, so a default
  // script has no features.
  std::set<std::string> features;

  std::vector<ClassicCall> calls;
  // A result per call name in place of success (1).
  std::map<std::string, int> results;
  // Answers of successive polls; the last one repeats.
  std::deque<int> acquired{0};
  int triggerMode = -1; // -1: the mode last set
  // GetData writes sample i of record r of hardware channel c as
  // Pattern(c, r, i), never past the size it was given.
  static int16_t Pattern(int channel, int64_t at) { return int16_t((channel + 1) * 1000 + at % 997); }

  // Looks up the scripted result by the exact method name and falls back to 1. A results entry of
  // {"ArmTrigger", 0} makes each ArmTrigger return 0 until the test removes it, since an entry is
  // not used up.
  int Result(const char* name) const {
    auto it = results.find(name);
    return it == results.end() ? 1 : it->second;
  }
  // The calls of that name, oldest first.
  std::vector<ClassicCall> Calls(const std::string& name) const {
    std::vector<ClassicCall> out;
    for (const ClassicCall& c : calls) {
      if (c.name == name)
        out.push_back(c);
    }
    return out;
  }
  // The call names alone, in the order made, for tests that check sequence and not arguments.
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (const ClassicCall& c : calls)
      out.push_back(c.name);
    return out;
  }
  // Written by SetTriggerMode and read back by GetTriggerMode as long as triggerMode is negative.
  int lastMode = 0;

  // Down-converter firmware: the records the record-buffer wait hands out,
  // oldest first; an empty queue, or an entry of bytes -2, times out.
  struct Record {
    int channel = 0;
    // Independent of samples, so a script can let the wait return a count that differs from what
    // the record really holds.
    int64_t bytes = 0;  // the count the wait returns
    int64_t samples = 0; // the samples the record holds
    int16_t first = 0;  // sample i holds first + i
  };
  // The test appends records and WaitForRecordBuffer takes them from the front. An entry of bytes
  // -2 is used up by its time-out, so {-2, then a record} gives one time-out followed by that
  // record.
  std::deque<Record> records;
  // Records lent and not yet returned; returns of anything else.
  std::set<const void*> lent;
  int strayReturns = 0;
  int overflow = 0; // what the stream-overflow query answers
  // The equalizer arrays of the last call.
  std::vector<float> taps1, taps2;
  // The parameter sets last given.
  ZYNDataAcquisitionParameters acquisition{};
  ZYNDataReadoutParameters readout{};

  // Averaging firmware: the averaged records the buffer wait hands out,
  // oldest first; a wait on another channel than the front's finds none.
  struct Averaged {
    unsigned channel = 1;
    int32_t sum = 0;           // sum i of the record holds sum + i x step
    int32_t step = 0;
    uint32_t accumulated = 8;  // RecordsAccumulated
    uint32_t status = 0;       // the record's Status
    intptr_t mark = 0;         // not 0: the wait fails and hands back this
  };
  // Taken from the front by MVRWaitForWFABuffer. A front entry for another channel stays where it
  // is and holds back the entries behind it until its own channel is waited for.
  std::deque<Averaged> averaged;
  // Records registered per WFA channel and not yet handed out, oldest first.
  std::map<unsigned, std::deque<MVRWFABuffer*>> queued;
  bool averaging = false;      // between a passing start and a stop
  int writesWhileStopped = 0;  // records filled outside a run
  int adjustedLength = -1;     // what the length query answers; -1: the length rounded up to 8
  unsigned wfaStatus[4] = {0, 0, 0, 0}; // progress, collected, stream, averaging status
};

class ClassicDevice : public zyntest::TransportDevice {
public:
  // The names are copied into char arrays because the getters must hand out a writable char
  // pointer. Each array has 16 bytes, so a longer string is cut to 15 characters. These strings
  // and the revision are fixed here, whereas channels, features and DBS instances are read from
  // the script at each query.
  ClassicDevice(HWIF* transport, ClassicScript* script) : TransportDevice(transport), m_Script(script) {
    std::snprintf(m_Name, sizeof m_Name, "%s", script->product.c_str());
    std::snprintf(m_Option, sizeof m_Option, "%s", script->option.c_str());
    std::snprintf(m_Serial, sizeof m_Serial, "%s", script->serial.c_str());
    m_Revision[0] = script->revision;
  }
  char* GetBoardProductName() override { return m_Name; }
  char* GetCardOption() override { return m_Option; }
  char* GetBoardSerialNumber() override { return m_Serial; }
  int* GetRevision() override { return m_Revision; }
  int GetNofChannels() override { return m_Script->channels; }
  int GetNofDBSInstances(unsigned int* n) override {
    *n = m_Script->dbsInstances;
    return 1;
  }
  int HasFeature(char const* name) override { return m_Script->features.count(name) ? 1 : 0; }

// The macros turn a plain setter into an override that records its arguments and returns the
// scripted result. The # operator makes the recorded name from the method's own name, so the key
// for calls and results cannot drift from it. The override keyword makes the build fail if a
// signature here no longer matches the library's.
#define ONDREL_CLASSIC_0(name) \
  int name() override { return Record(#name, {}); }
#define ONDREL_CLASSIC_1(name, A) \
  int name(A a) override { return Record(#name, {double(a)}); }
#define ONDREL_CLASSIC_2(name, A, B) \
  int name(A a, B b) override { return Record(#name, {double(a), double(b)}); }
#define ONDREL_CLASSIC_3(name, A, B, C) \
  int name(A a, B b, C c) override { return Record(#name, {double(a), double(b), double(c)}); }
#define ONDREL_CLASSIC_4(name, A, B, C, D) \
  int name(A a, B b, C c, D d) override { return Record(#name, {double(a), double(b), double(c), double(d)}); }
#define ONDREL_CLASSIC_5(name, A, B, C, D, E)                                      \
  int name(A a, B b, C c, D d, E e) override {                                     \
    return Record(#name, {double(a), double(b), double(c), double(d), double(e)}); \
  }
  ONDREL_CLASSIC_0(ArmTrigger)
  ONDREL_CLASSIC_0(DisarmTrigger)
  ONDREL_CLASSIC_0(SWTrig)
  ONDREL_CLASSIC_0(MultiRecordClose)
  ONDREL_CLASSIC_0(ArmTriggerBlocking)
  ONDREL_CLASSIC_0(DisarmTriggerBlocking)
  ONDREL_CLASSIC_1(MultiRecordSetChannelMask, unsigned int)
  ONDREL_CLASSIC_2(MultiRecordSetup, unsigned int, unsigned int)
  ONDREL_CLASSIC_2(SetAdjustableBias, unsigned int, int)
  ONDREL_CLASSIC_2(SetInputImpedance, unsigned int, unsigned int)
  ONDREL_CLASSIC_3(SetGainAndOffset, unsigned char, int, int)
  ONDREL_CLASSIC_5(SetupDBS, unsigned char, unsigned int, int, int, int)
  ONDREL_CLASSIC_2(BypassUserLogic, unsigned int, unsigned int)
  ONDREL_CLASSIC_2(EnableUserLogicFilter, unsigned int, unsigned int)
  ONDREL_CLASSIC_1(ResetUserLogicFilter, unsigned int)
  ONDREL_CLASSIC_1(SetLvlTrigLevel, int)
  ONDREL_CLASSIC_1(SetTrigLevelResetValue, int)
  ONDREL_CLASSIC_1(SetLvlTrigEdge, int)
  ONDREL_CLASSIC_1(SetLvlTrigChannel, int)
  ONDREL_CLASSIC_2(SetLevelTriggerSequenceLength, unsigned int, unsigned int)
  ONDREL_CLASSIC_2(SetExtTrigThreshold, unsigned int, double)
  ONDREL_CLASSIC_2(SetTriggerThresholdVoltage, unsigned int, double)
  ONDREL_CLASSIC_2(SetTriggerEdge, unsigned int, unsigned int)
  ONDREL_CLASSIC_2(SetTriggerInputImpedance, unsigned int, unsigned int)
  ONDREL_CLASSIC_1(SetExternalTriggerDelay, unsigned char)
  ONDREL_CLASSIC_1(SetSyncTriggerDelay, unsigned char)
  ONDREL_CLASSIC_1(SetSTARBTrigEdge, unsigned int)
  ONDREL_CLASSIC_1(SetTriggerMaskMLVDS, unsigned char)
  ONDREL_CLASSIC_1(SetDirectionMLVDS, unsigned char)
  ONDREL_CLASSIC_1(SetTriggerMaskPXI, unsigned char)
  ONDREL_CLASSIC_1(SetInternalTriggerPeriod, unsigned int)
  ONDREL_CLASSIC_1(SetInternalTriggerSyncMode, unsigned int)
  ONDREL_CLASSIC_2(SetInternalTriggerHighLow, unsigned int, unsigned int)
  ONDREL_CLASSIC_4(SetupTriggerOutput, int, unsigned int, unsigned int, unsigned int)
  ONDREL_CLASSIC_1(EnableFrameSync, unsigned int)
  ONDREL_CLASSIC_3(SetupFrameSync, unsigned int, unsigned int, unsigned int)
  ONDREL_CLASSIC_4(SetupTriggerBlocking, unsigned int, unsigned int, unsigned long, unsigned int)
  ONDREL_CLASSIC_1(SetClockSource, int)
  ONDREL_CLASSIC_1(SetExternalReferenceFrequency, float)
  ONDREL_CLASSIC_1(SetClockFrequencyMode, int)
  ONDREL_CLASSIC_1(AdjustClockReferenceDelay, float)
  ONDREL_CLASSIC_1(EnableClockRefOut, unsigned int)
  ONDREL_CLASSIC_2(SetClockInputImpedance, unsigned int, unsigned int)
  ONDREL_CLASSIC_1(SetSampleSkip, unsigned int)
  ONDREL_CLASSIC_1(SetPreTrigSamples, unsigned int)
  ONDREL_CLASSIC_1(SetTriggerDelay, unsigned int)
  ONDREL_CLASSIC_1(SetOvervoltageProtection, unsigned int)
  ONDREL_CLASSIC_2(SetCrosspointSDR, unsigned int, unsigned int)
  ONDREL_CLASSIC_2(SetChannelDecimation, unsigned int, unsigned int)
  ONDREL_CLASSIC_2(SetMixerFrequency, unsigned int, double)
  ONDREL_CLASSIC_1(SetDataFormat, unsigned int)
  ONDREL_CLASSIC_2(SetTransferBuffers, unsigned int, unsigned int)
  ONDREL_CLASSIC_0(ForceResynchronizationSDR)
  ONDREL_CLASSIC_0(FlushDMA)
#undef ONDREL_CLASSIC_0
#undef ONDREL_CLASSIC_1
#undef ONDREL_CLASSIC_2
#undef ONDREL_CLASSIC_3
#undef ONDREL_CLASSIC_4
#undef ONDREL_CLASSIC_5

  int SetTriggerMode(int mode) override {
    m_Script->lastMode = mode;
    return Record("SetTriggerMode", {double(mode)});
  }
  int GetTriggerMode() override { return m_Script->triggerMode < 0 ? m_Script->lastMode : m_Script->triggerMode; }
  int GetSampleSkip() override { return m_Skip; }
  // Polls are not recorded in calls. With acquired {0, 2, 5} successive polls give 0, 2, 5, 5 and
  // so on, because the last entry is never popped. The queue must hold at least one entry, as
  // front() on an empty deque is undefined.
  int GetAcquiredRecords() override {
    const int n = m_Script->acquired.front();
    if (m_Script->acquired.size() > 1)
      m_Script->acquired.pop_front();
    return n;
  }
  // Reports the requested range as the one obtained, without rounding; a null obtained is allowed.
  int SetInputRange(unsigned int channel, float mv, float* obtained) override {
    if (obtained)
      *obtained = mv;
    return Record("SetInputRange", {double(channel), double(mv)});
  }
  // Hands back the code last given to SetAdjustableBias, on whichever channel that was, and 0
  // before the first. One value serves the whole board.
  int GetAdjustableBias(unsigned int channel, int* codes) override {
    if (codes)
      *codes = m_Bias;
    return Record("GetAdjustableBias", {double(channel)});
  }
  int SetUserLogicFilter(unsigned int channel, void*, unsigned int length, unsigned int format,
                         unsigned int rounding) override {
    return Record("SetUserLogicFilter", {double(channel), double(length), double(format), double(rounding)});
  }
  // Flattens the three arrays into one list: mask, individual, then level, edge and reset for each
  // of eight channels. Channel c starts at index 2 + 3c, so channel 2 has its level at 8, its edge
  // at 9 and its reset at 10. All three arrays must hold eight entries.
  int SetupLevelTrigger(int const* levels, int const* edges, int const* resets, unsigned int mask,
                        unsigned int individual) override {
    std::vector<double> args{double(mask), double(individual)};
    for (int i = 0; i < 8; ++i) {
      args.push_back(levels[i]);
      args.push_back(edges[i]);
      args.push_back(resets[i]);
    }
    return Record("SetupLevelTrigger", args);
  }
  int GetData(void** targets, unsigned int size, unsigned char bytes, unsigned int start, unsigned int records,
              unsigned char mask, unsigned int first, unsigned int samples, unsigned char mode) override {
    // Recorded before anything is written, and a scripted result other than 1 leaves the targets
    // untouched.
    const int r = Record("GetData", {double(size), double(bytes), double(start), double(records), double(mask),
                                     double(first), double(samples), double(mode)});
    if (r != 1)
      return r;
    // Size counts samples per channel here, not bytes. Two records of 500 samples with a size of
    // 800 write 800. The cast to 64 bits comes before the multiplication, which would otherwise
    // wrap at 32 bits.
    const int64_t n = std::min<int64_t>(int64_t(records) * samples, size);
    for (int c = 0; c < 8; ++c) {
      // Bit c of the mask selects channel c, and its target is looked at just when the bit is set.
      if (!(mask & (1u << c)) || targets[c] == nullptr)
        continue;
      auto* out = static_cast<int16_t*>(targets[c]);
      // The index runs on across record borders: with 500 samples per record, sample 0 of record 1
      // is at 500. On channel 1, index 1000 gives 2000 + 1000 mod 997 = 2003. Neither start nor
      // first shifts the pattern.
      for (int64_t i = 0; i < n; ++i)
        out[i] = ClassicScript::Pattern(c, i);
    }
    return 1;
  }

  // Copies 256 taps from each array, so both must be that long. The copies let a test read the
  // taps after the caller's arrays are gone.
  int SetEqualizerSDR(unsigned int input, float* first, float* second, unsigned int mode) override {
    m_Script->taps1.assign(first, first + 256);
    m_Script->taps2.assign(second, second + 256);
    return Record("SetEqualizerSDR", {double(input), double(mode)});
  }
  // Parameter sets: the set's size, or the script's result when it has one.
  int InitializeParameters(ZYNParameterId id, void* set) override {
    // A set unknown to SetSize gives a negative size; its memory is then left alone, and the
    // negative value becomes the answer unless the script has one.
    const int size = SetSize(id);
    if (size > 0) {
      std::memset(set, 0, size_t(size));
      *static_cast<ZYNParameterId*>(set) = id;
    }
    // The id is part of the name, so a script can fail one set and let another pass; the same
    // holds for SetParameters.
    return Answer(std::string("InitializeParameters") + std::to_string(int(id)), size, {double(id)});
  }
  int SetParameters(void* set) override {
    // The set is passed as an untyped pointer, so its kind is read from its first member. That is
    // the id InitializeParameters writes there, and a caller must leave it in place.
    const ZYNParameterId id = *static_cast<ZYNParameterId*>(set);
    if (id == ZYN_PARAMETER_ID_DATA_ACQUISITION)
      std::memcpy(&m_Script->acquisition, set, sizeof m_Script->acquisition);
    if (id == ZYN_PARAMETER_ID_DATA_READOUT)
      std::memcpy(&m_Script->readout, set, sizeof m_Script->readout);
    return Answer(std::string("SetParameters") + std::to_string(int(id)), SetSize(id), {double(id)});
  }
  // Start and stop answer 0 by default, unlike the setters that go through Record and answer 1.
  int StartDataAcquisition() override { return Answer("StartDataAcquisition", 0, {}); }
  int StopDataAcquisition() override { return Answer("StopDataAcquisition", 0, {}); }
  // The answer comes from overflow alone; an entry in results has no effect on this call.
  int GetStreamOverflow() override {
    m_Script->calls.push_back({"GetStreamOverflow", {}});
    return m_Script->overflow;
  }
  // The incoming channel is recorded and then overwritten with the record's own, so the script
  // decides which channel delivers. The script's entry is copied before the pop, which destroys
  // the original. On a time-out neither channel nor record is written.
  int64_t WaitForRecordBuffer(int* channel, void** record, int timeout, ZYNDataReadoutStatus*) override {
    m_Script->calls.push_back({"WaitForRecordBuffer", {double(*channel), double(timeout)}});
    if (m_Script->records.empty())
      return -2;
    const ClassicScript::Record r = m_Script->records.front();
    m_Script->records.pop_front();
    if (r.bytes == -2)
      return -2;
    auto* lentRecord = new Lent;
    lentRecord->samples.resize(size_t(std::max<int64_t>(0, r.samples)));
    for (size_t i = 0; i < lentRecord->samples.size(); ++i)
      lentRecord->samples[i] = int16_t(r.first + int(i));
    // Taken after the resize, which may move the samples; they are not resized again, so the
    // pointer holds. The size is in bytes, two per sample.
    lentRecord->record.data = lentRecord->samples.data();
    lentRecord->record.size = uint64_t(lentRecord->samples.size() * 2);
    // The device keeps the record until it is destroyed, even after its return. No later record
    // can then get the same address, so a second return of one record is counted as stray and not
    // mistaken for a newer one.
    m_Lent.emplace_back(lentRecord);
    m_Script->lent.insert(&lentRecord->record);
    *channel = r.channel;
    *record = &lentRecord->record;
    return r.bytes;
  }
  // A null record shows as 0 in the second argument and is not counted as stray. Any other pointer
  // must be in lent, and erasing it there is what marks it as returned.
  int ReturnRecordBuffer(int channel, void* record) override {
    m_Script->calls.push_back({"ReturnRecordBuffer", {double(channel), record ? 1.0 : 0.0}});
    if (record == nullptr)
      return 0;
    if (m_Script->lent.erase(record) == 0)
      ++m_Script->strayReturns;
    return 0;
  }

  int MVRSetupWFA(unsigned int length, unsigned int pre, unsigned int holdoff, unsigned int accumulations,
                  unsigned int repeats) override {
    const int r = Record("MVRSetupWFA", {double(length), double(pre), double(holdoff), double(accumulations),
                                         double(repeats)});
    // As the library: the queues are emptied only by a set-up that passes.
    if (r != 0) {
      m_Script->queued.clear();
      m_Length = length;
    }
    return r;
  }
  // The queue borrows the buffer: it must stay alive until it is handed out or a passing set-up
  // clears the queue.
  int MVRRegisterWFABuffer(unsigned int channel, void* buffer) override {
    m_Script->queued[channel].push_back(static_cast<MVRWFABuffer*>(buffer));
    return Record("MVRRegisterWFABuffer", {double(channel)});
  }
  // A start with result 0 also ends a run that was going on.
  int MVRStartWFA(void** targets, unsigned char mask, unsigned int blocking) override {
    const int r = Record("MVRStartWFA", {targets ? 1.0 : 0.0, double(mask), double(blocking)});
    m_Script->averaging = r != 0;
    return r;
  }
  int MVRStopWFA() override {
    m_Script->averaging = false;
    return Record("MVRStopWFA", {});
  }
  // Delivers the front averaged record into the oldest buffer registered for that channel. The
  // entry is popped before the mark and the queue are looked at, so it is used up even when the
  // wait then returns 0.
  int MVRWaitForWFABuffer(unsigned int channel, void** buffer, int timeout) override {
    m_Script->calls.push_back({"MVRWaitForWFABuffer", {double(channel), double(timeout)}});
    auto& averaged = m_Script->averaged;
    if (averaged.empty() || averaged.front().channel != channel)
      return 0;
    const ClassicScript::Averaged a = averaged.front();
    averaged.pop_front();
    if (a.mark != 0) {
      *buffer = reinterpret_cast<void*>(a.mark);
      return 0;
    }
    auto& queue = m_Script->queued[channel];
    if (queue.empty())
      return 0;
    MVRWFABuffer* record = queue.front();
    queue.pop_front();
    if (!m_Script->averaging)
      ++m_Script->writesWhileStopped;
    // Writes as many sums as the last passing set-up asked for, and none before one, so a
    // registered buffer must have room for that length. With sum 100 and step 3 the data are 100,
    // 103, 106 and so on.
    for (int64_t i = 0; i < m_Length; ++i)
      record->Data[i] = int32_t(a.sum + int32_t(i) * a.step);
    // Numbers run from 0 for each channel and go on through stops and new set-ups.
    record->RecordNumber = m_Numbers[channel]++;
    record->Status = a.status;
    record->RecordsAccumulated = a.accumulated;
    record->Channel = uint8_t(channel);
    *buffer = record;
    return 1;
  }
  int MVRGetWFAStatus(unsigned int* progress, unsigned int* collected, unsigned int* stream,
                      unsigned int* status) override {
    *progress = m_Script->wfaStatus[0];
    *collected = m_Script->wfaStatus[1];
    *stream = m_Script->wfaStatus[2];
    *status = m_Script->wfaStatus[3];
    return Record("MVRGetWFAStatus", {});
  }
  // By default 1001 becomes 1008 and 1000 stays 1000. The direction is recorded but does not
  // change the answer, nor does an entry in results.
  int MVRGetAdjustedRecordLength(unsigned int length, int direction) override {
    Record("MVRGetAdjustedRecordLength", {double(length), double(direction)});
    return m_Script->adjustedLength >= 0 ? m_Script->adjustedLength : int((length + 7) / 8 * 8);
  }
  int MVRGetWFAPartitionBoundaries(unsigned int* lower, unsigned int* upper) override {
    *lower = 50;
    *upper = 144;
    return Record("MVRGetWFAPartitionBoundaries", {});
  }
  int MVRGetDeviceNofAccumulations(unsigned int n) override {
    Record("MVRGetDeviceNofAccumulations", {double(n)});
    return int(n);
  }
  int MVRSetWFABufferFormat(MVRWFABufferFormat format) override {
    return Record("MVRSetWFABufferFormat", {double(format)});
  }
  int MVRSetWFAPartitionBoundariesDefault() override { return Record("MVRSetWFAPartitionBoundariesDefault", {}); }
  int MVRWaitForWFACompletion() override { return Record("MVRWaitForWFACompletion", {}); }
  int ResetTimestamp() override { return Record("ResetTimestamp", {}); }

private:
  // The next RecordNumber per channel; a channel's first use creates its entry at 0.
  std::map<unsigned, uint32_t> m_Numbers;
  int64_t m_Length = 0; // the sums the averaging writes per record

  // A record and the samples its data pointer refers to, kept together so that they live equally
  // long.
  struct Lent {
    ZYNRecord record{};
    std::vector<int16_t> samples;
  };
  static int SetSize(ZYNParameterId id) {
    switch (id) {
    case ZYN_PARAMETER_ID_DATA_ACQUISITION:
      return int(sizeof(ZYNDataAcquisitionParameters));
    case ZYN_PARAMETER_ID_DATA_READOUT:
      return int(sizeof(ZYNDataReadoutParameters));
    default:
      return -8; // the library's answer for a set the board lacks
    }
  }
  // As Record, but with a default chosen by the caller, for calls whose success is not 1.
  int Answer(const std::string& name, int fallback, std::vector<double> args) {
    m_Script->calls.push_back({name, std::move(args)});
    auto it = m_Script->results.find(name);
    return it == m_Script->results.end() ? fallback : it->second;
  }
  std::vector<std::unique_ptr<Lent>> m_Lent;

  int Record(const char* name, std::vector<double> args) {
    // The skip and the bias are picked out before the arguments are moved into calls, which leaves
    // the local list without them.
    if (std::strcmp(name, "SetSampleSkip") == 0 && !args.empty())
      m_Skip = int(args[0]);
    if (std::strcmp(name, "SetAdjustableBias") == 0 && args.size() > 1)
      m_Bias = int(args[1]);
    m_Script->calls.push_back({name, std::move(args)});
    return m_Script->Result(name);
  }

  // Not owned; the script must outlive the device.
  ClassicScript* m_Script;
  char m_Name[16] = {};
  char m_Option[16] = {};
  char m_Serial[16] = {};
  int m_Revision[2] = {0, 0};
  // What GetSampleSkip reports until SetSampleSkip is called.
  int m_Skip = 1;
  int m_Bias = 0;
};

// Makes every board the library opens a ClassicDevice of the script, until
// destroyed.
class ScopedClassicDevice {
public:
  // The lambda captures nothing and reaches the script through the static member. Script and hook
  // are shared by the whole process, so use one scope at a time, and create it before the library
  // opens the board.
  explicit ScopedClassicDevice(ClassicScript* script) {
    s_Script = script;
    zyn::SetDeviceClassHook([](unsigned int, HWIF* transport) -> ZYN* {
      auto* d = new ClassicDevice(transport, s_Script);
      d->setup_status = 1;
      return d;
    });
  }
  ~ScopedClassicDevice() {
    // The hook goes first, so that no device can be built on a script pointer that is already
    // null.
    zyn::SetDeviceClassHook(nullptr);
    s_Script = nullptr;
  }
  // A copy would remove the hook when it is destroyed, while the first object still relies on it.
  ScopedClassicDevice(const ScopedClassicDevice&) = delete;
  ScopedClassicDevice& operator=(const ScopedClassicDevice&) = delete;

private:
  static inline ClassicScript* s_Script = nullptr;
};

} // namespace ondreltest
