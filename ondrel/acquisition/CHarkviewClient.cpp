#include "CHarkviewClient.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace Harkview;

namespace {

QString& MemoryName() {
  static QString name = QStringLiteral("/VundHarkview");
  return name;
}

QString& SemaphoreName() {
  static QString name = QStringLiteral("/VundHarkviewSemaphore");
  return name;
}

// The tracer holds the semaphore only around its own short reads; longer
// means it hangs, and the program must not hang with it.
constexpr long kWaitNanoseconds = 200 * 1000 * 1000;

} // namespace

CHarkviewClient* CHarkviewClient::m_pInstance = nullptr;
std::mutex CHarkviewClient::m_InstanceMutex;

void CHarkviewClient::SetObjectNames(const QString& memoryName, const QString& semaphoreName) {
  std::lock_guard<std::mutex> lock(m_InstanceMutex);
  MemoryName() = memoryName;
  SemaphoreName() = semaphoreName;
}

CHarkviewClient::CHarkviewClient(const QString& memoryName, const QString& semaphoreName) {
  Open(memoryName, semaphoreName);
}

void CHarkviewClient::Open(const QString& memoryName, const QString& semaphoreName) {
  sem_t* semaphore = sem_open(semaphoreName.toLocal8Bit().constData(), 0);
  if (semaphore == SEM_FAILED)
    return;
  m_pSemaphore = semaphore;
  const int fd = shm_open(memoryName.toLocal8Bit().constData(), O_RDWR, 0);
  if (fd < 0)
    return;
  struct stat info {};
  if (fstat(fd, &info) != 0 || info.st_size < off_t(kMappingBytes)) {
    close(fd);
    return;
  }
  void* memory = mmap(nullptr, kMappingBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  if (memory == MAP_FAILED)
    return;
  m_pMemory = static_cast<unsigned char*>(memory);
  m_bConnected = true;
}

CHarkviewClient::~CHarkviewClient() {
  m_bConnected = false;
  // The objects are the tracer's: closed here, never removed.
  if (m_pSemaphore)
    sem_close(m_pSemaphore);
  if (m_pMemory)
    munmap(m_pMemory, kMappingBytes);
}

int CHarkviewClient::IsHarkviewRunning(bool* running) {
  if (running)
    *running = m_bConnected;
  return 0;
}

uint32_t CHarkviewClient::Read(size_t offset) const {
  uint32_t value = 0;
  std::memcpy(&value, m_pMemory + offset, sizeof value);
  return value;
}

void CHarkviewClient::Write(size_t offset, uint32_t value) { std::memcpy(m_pMemory + offset, &value, sizeof value); }

unsigned char* CHarkviewClient::NameEntry(uint32_t index) const {
  return m_pMemory + kHeaderBytes + kRecordBytes * size_t(Read(kRingLength)) + kNameEntryBytes * size_t(index);
}

bool CHarkviewClient::HeaderValid() const {
  const uint64_t ringLength = Read(kRingLength);
  const uint64_t capacity = Read(kRingCapacity);
  const uint64_t nameCapacity = Read(kNameCapacity);
  if (capacity == 0 || capacity > ringLength || nameCapacity == 0)
    return false;
  if (kHeaderBytes + kRecordBytes * ringLength + kNameEntryBytes * nameCapacity > kMappingBytes)
    return false;
  return Read(kWriteIndex) < capacity && Read(kOldestIndex) < capacity && Read(kRecordCount) <= capacity &&
         Read(kNameCount) <= nameCapacity;
}

bool CHarkviewClient::Wait() {
  timespec deadline{};
  clock_gettime(CLOCK_REALTIME, &deadline);
  deadline.tv_nsec += kWaitNanoseconds;
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  while (sem_timedwait(m_pSemaphore, &deadline) != 0) {
    if (errno != EINTR)
      return false;
  }
  return true;
}

bool CHarkviewClient::Release() { return sem_post(m_pSemaphore) == 0; }

int CHarkviewClient::RegisterEventName(const wchar_t* name, HARKVID* id) {
  if (id)
    *id = HARKV_INVALID_ID;
  if (!m_bConnected || !m_pMemory || !name || !id)
    return -1;
  if (!Wait())
    return -1;
  if (!HeaderValid()) {
    Release();
    return -1;
  }
  uint32_t wanted[kNameChars] = {};
  for (size_t i = 0; i + 1 < kNameChars && name[i] != 0; ++i)
    wanted[i] = uint32_t(name[i]);
  const uint32_t count = Read(kNameCount);
  unsigned char* target = nullptr;
  for (uint32_t i = 0; i < count; ++i) {
    unsigned char* entry = NameEntry(i);
    uint32_t stored[kNameChars] = {};
    std::memcpy(stored, entry + 4, sizeof stored);
    stored[kNameChars - 1] = 0;
    if (std::memcmp(stored, wanted, sizeof stored) != 0)
      continue;
    uint32_t storedId = 0;
    std::memcpy(&storedId, entry, sizeof storedId);
    if (storedId != HARKV_INVALID_ID) {
      Release();
      *id = storedId;
      return 0;
    }
    target = entry;
    break;
  }
  if (count >= Read(kNameCapacity)) {
    Release();
    return -1;
  }
  if (!target)
    target = NameEntry(count);
  const uint32_t enable = 1;
  std::memcpy(target, &count, sizeof count);
  std::memcpy(target + 4, wanted, sizeof wanted);
  std::memcpy(target + 4 + sizeof wanted, &enable, sizeof enable);
  Write(kNameCount, count + 1);
  if (!Release())
    return -1;
  *id = count;
  return 0;
}

int CHarkviewClient::LogEvent(HARKVID id, int* context, HARKVEVENTTYPE type, unsigned int extra) {
  if (!m_bConnected || !m_pMemory || id == HARKV_INVALID_ID || Read(kMode) == 0)
    return 0;
  if (!Wait())
    return -1;
  const uint32_t mode = Read(kMode);
  if (mode == 0)
    return Release() ? 0 : -1;
  if (!HeaderValid() || id >= Read(kNameCapacity)) {
    Release();
    return -1;
  }
  if (Read(kFilterFlag) & 0xFF) {
    uint32_t enable = 0;
    std::memcpy(&enable, NameEntry(id) + 4 + 4 * kNameChars, sizeof enable);
    if (enable == 0)
      return Release() ? 0 : -1;
  }
  const uint32_t capacity = Read(kRingCapacity);
  const uint32_t postLength = Read(kPostTriggerLength);
  if (id == Read(kTriggerId) && int64_t(Read(kRecordCount)) > int64_t(capacity) - int64_t(postLength)) {
    if (mode == 4)
      Write(kCountdown, postLength);
    if (mode == 3 || mode == 4)
      Write(kTriggered, 1);
  }
  const uint32_t index = Read(kWriteIndex);
  unsigned char* record = m_pMemory + kHeaderBytes + kRecordBytes * size_t(index);
  const uint64_t contextValue = uint64_t(reinterpret_cast<uintptr_t>(context));
  const uint32_t thread = uint32_t(syscall(SYS_gettid));
  const uint64_t extraValue = extra;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const uint64_t time = uint64_t(now.tv_sec) * 1000000000ull + uint64_t(now.tv_nsec);
  std::memcpy(record, &id, 4);
  std::memcpy(record + 8, &contextValue, 8);
  std::memcpy(record + 16, &thread, 4);
  std::memcpy(record + 20, &type, 4);
  std::memcpy(record + 24, &extraValue, 8);
  std::memcpy(record + 32, &time, 8);
  const uint32_t count = Read(kRecordCount);
  if (count == capacity)
    Write(kOldestIndex, (Read(kOldestIndex) + 1) % capacity);
  else
    Write(kRecordCount, count + 1);
  Write(kTotalCount, Read(kTotalCount) + 1);
  Write(kWriteIndex, (index + 1) % capacity);
  if (mode == 1) {
    if (Read(kRecordCount) >= capacity)
      Write(kMode, 0);
  } else if ((mode == 3 || mode == 4) && Read(kTriggered) != 0) {
    const uint32_t left = Read(kCountdown);
    Write(kCountdown, left == 0 ? 0 : left - 1);
    if (left <= 1)
      Write(kMode, 0);
  }
  return Release() ? 0 : -1;
}

void CHarkviewEventTable::Connect() {
  m_bInitialized = true;
  // Tables of several threads may come here at once; one of them creates
  // the instance, and only a creator that found no tracer deletes it.
  std::lock_guard<std::mutex> lock(CHarkviewClient::m_InstanceMutex);
  if (!CHarkviewClient::m_pInstance)
    CHarkviewClient::m_pInstance = new CHarkviewClient(MemoryName(), SemaphoreName());
  m_pClient = CHarkviewClient::m_pInstance;
  bool running = false;
  m_pClient->IsHarkviewRunning(&running);
  if (running) {
    m_bRunning = true;
    return;
  }
  delete CHarkviewClient::m_pInstance;
  CHarkviewClient::m_pInstance = nullptr;
  m_pClient = nullptr;
}

CHarkviewScopedEvent::CHarkviewScopedEvent(CHarkviewEventTable& table, const wchar_t* name, const void* context,
                                           unsigned int extra) {
  if (!table.m_bInitialized)
    table.Connect();
  if (!table.m_bRunning || !name)
    return;
  const std::wstring key(name);
  auto it = table.m_Cache.find(key);
  HARKVID id = HARKV_INVALID_ID;
  if (it != table.m_Cache.end()) {
    id = it->second;
  } else if (table.m_pClient) {
    table.m_pClient->RegisterEventName(name, &id);
    if (id != HARKV_INVALID_ID)
      table.m_Cache.emplace(key, id);
  }
  m_Id = id;
  m_pTable = &table;
  m_Extra = extra;
  m_pContext = const_cast<int*>(static_cast<const int*>(context));
  if (table.m_pClient)
    table.m_pClient->LogEvent(m_Id, m_pContext, HARKV_EVENT_BEGIN, m_Extra);
}

CHarkviewScopedEvent::~CHarkviewScopedEvent() {
  if (m_pTable && m_pTable->m_bRunning && m_pTable->m_pClient)
    m_pTable->m_pClient->LogEvent(m_Id, m_pContext, HARKV_EVENT_END, m_Extra);
}
