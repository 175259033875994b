// The common base of the result bags: type, active switch, units, status,
// the consumers' update periods, the read/write lock that guards header and
// buffers, the changed flag and the time of the last data.
#pragma once

#include "ResultHeader.h"
#include "shell/ReadWriteLock.h"

#include <Pellory.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

// The status of a derived result whose source holds no data yet: not a
// fault of what views it, which stays and shows nothing until data comes.
constexpr const char* kNoDataYetStatus = "Source Result data not available.";
// The status of a result or view whose source path names nothing now.
constexpr const char* kNoSourceStatus = "Source is not Available.";

class CResult : public SBag<ISBag, IBag> {
public:
  CResult();
  ~CResult() override;

  virtual void SetHeader(const ResultHeader& header);
  virtual void SetData(const void* source, int64_t offset, int64_t length, const ResultHeader* header);

  void SetPropertyValue(QString name, QString value, bool alsoDefault);
  void InitHeaderProperties();

  // Safe from any thread: the producer asks while the consumers register.
  void GetUpdatePeriod(double& period, int64_t& lastDataTime) const;
  void SetUpdatePeriod(uint64_t consumerKey, double period);
  void RemoveUpdatePeriod(uint64_t consumerKey);
  // Expires with the result: a consumer that may outlive it checks this
  // before it withdraws.
  std::weak_ptr<const void> Lifetime() const { return m_Lifetime; }

  CReadWriteLock& Lock() { return m_Lock; }
  bool IsChanged() const { return m_Changed.load(); }
  void SetChanged(bool changed) { m_Changed = changed; }
  int64_t LastDataTime() const { return m_LastDataTime.load(); }

  // A remote transfer pins the result while it reads it off the GUI
  // thread; destroying the result waits until every pin is let go, which a
  // transfer does at its next message once it sees the result going.
  void Pin();
  void Unpin();
  bool Going() const { return m_Going.load(); }

  SPropertyBool m_Active;
  SPropertyStr m_VerticalUnit;
  SPropertyStr m_HorizontalUnit;
  SPropertyStr m_Status;
  SPropertyEnum m_Type;

protected:
  void UpdateMinPeriod();
  void TouchDataTime();
  // First thing in every destructor, while the members a transfer reads
  // still exist.
  void AwaitUnpinned();

  CReadWriteLock m_Lock;
  SPropertyDbl m_UpdatePeriod;
  std::atomic<bool> m_Changed{false};
  std::atomic<int64_t> m_LastDataTime{0};

private:
  std::atomic<double> m_Period{-1.0};
  std::map<uint64_t, double> m_Periods; // GUI thread only
  std::mutex m_PinMutex;
  std::condition_variable m_PinFree;
  int m_Pins = 0;
  std::atomic<bool> m_Going{false};
  std::shared_ptr<const void> m_Lifetime = std::make_shared<char>(0);
};

// Milliseconds since the epoch, the time base of results and update tests.
int64_t EpochMs();
