// Client of the outside event tracer: when the tracer runs it has made a
// shared-memory object and a named semaphore; the client opens both (it never
// creates or removes them), registers event names in the shared name table
// and appends begin/end records to the shared ring. Without the tracer every
// call does nothing.
#pragma once

#include <QString>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include <semaphore.h>

typedef uint32_t HARKVID;
typedef uint32_t HARKVEVENTTYPE;

constexpr HARKVID HARKV_INVALID_ID = 0xFFFFFFFFu;
constexpr HARKVEVENTTYPE HARKV_EVENT_BEGIN = 2;
constexpr HARKVEVENTTYPE HARKV_EVENT_END = 3;

class ITavHarkviewClient {
public:
  virtual int RegisterEventName(const wchar_t* name, HARKVID* id) = 0;
  virtual int LogEvent(HARKVID id, int* context, HARKVEVENTTYPE type, unsigned int extra) = 0;
  virtual int IsHarkviewRunning(bool* running) = 0;
  virtual ~ITavHarkviewClient() = default;
};

// The shared layout as far as the client reads and writes it.
namespace Harkview {
constexpr size_t kMappingBytes = 41640072;
constexpr size_t kHeaderBytes = 72;
constexpr size_t kRecordBytes = 40;
constexpr size_t kNameEntryBytes = 328;
constexpr size_t kNameChars = 80;
constexpr size_t kFilterFlag = 16;
constexpr size_t kTotalCount = 20;
constexpr size_t kWriteIndex = 24;
constexpr size_t kOldestIndex = 28;
constexpr size_t kRecordCount = 32;
constexpr size_t kRingLength = 36;
constexpr size_t kRingCapacity = 40;
constexpr size_t kNameCount = 44;
constexpr size_t kNameCapacity = 48;
constexpr size_t kMode = 52;
constexpr size_t kCountdown = 56;
constexpr size_t kPostTriggerLength = 60;
constexpr size_t kTriggered = 64;
constexpr size_t kTriggerId = 68;
} // namespace Harkview

class CHarkviewClient : public ITavHarkviewClient {
public:
  CHarkviewClient(const QString& memoryName, const QString& semaphoreName);
  ~CHarkviewClient() override;
  CHarkviewClient(const CHarkviewClient&) = delete;
  CHarkviewClient& operator=(const CHarkviewClient&) = delete;

  int RegisterEventName(const wchar_t* name, HARKVID* id) override;
  int LogEvent(HARKVID id, int* context, HARKVEVENTTYPE type, unsigned int extra) override;
  int IsHarkviewRunning(bool* running) override;

  // Names the shared instance opens ("/VundHarkview" and
  // "/VundHarkviewSemaphore" unless set); for tests, which may not hold the
  // tracer's fixed names.
  static void SetObjectNames(const QString& memoryName, const QString& semaphoreName);

  static CHarkviewClient* m_pInstance;
  static std::mutex m_InstanceMutex;

private:
  void Open(const QString& memoryName, const QString& semaphoreName);
  bool Wait();
  bool Release();
  // The header as the tracer must have set it; anything else is not written.
  bool HeaderValid() const;
  uint32_t Read(size_t offset) const;
  void Write(size_t offset, uint32_t value);
  unsigned char* NameEntry(uint32_t index) const;

  bool m_bConnected = false;
  sem_t* m_pSemaphore = nullptr;
  unsigned char* m_pMemory = nullptr;
};

class CHarkviewEventTable {
public:
  void Connect();

  bool m_bRunning = false;
  bool m_bInitialized = false;
  ITavHarkviewClient* m_pClient = nullptr;
  std::map<std::wstring, HARKVID> m_Cache;
};

class CHarkviewScopedEvent {
public:
  CHarkviewScopedEvent(CHarkviewEventTable& table, const wchar_t* name, const void* context, unsigned int extra);
  ~CHarkviewScopedEvent();
  CHarkviewScopedEvent(const CHarkviewScopedEvent&) = delete;
  CHarkviewScopedEvent& operator=(const CHarkviewScopedEvent&) = delete;

private:
  HARKVID m_Id = HARKV_INVALID_ID;
  CHarkviewEventTable* m_pTable = nullptr;
  unsigned int m_Extra = 0;
  int* m_pContext = nullptr;
};
