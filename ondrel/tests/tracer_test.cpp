// The event-tracer client against a shared memory and semaphore made here,
// as the tracer would make them, under names of this test's own.
#include <acquisition/CHarkviewClient.h>

#include <QtTest>

#include <cstring>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace Harkview;

namespace {

// The tracer's side: the objects, the header it sets up and what the
// client wrote.
class Tracer {
public:
  // The ring has room for 8 records whatever capacity is asked for, so by default only slots 0 to
  // 3 are in use and the name table still starts behind all 8. Recording starts in mode 2, the
  // continuous one.
  explicit Tracer(size_t bytes = kMappingBytes, uint32_t capacity = 4, uint32_t names = 4) : m_Bytes(bytes) {
    static int serial = 0;
    // Process id plus a serial keeps the names apart between parallel runs and between the tracers
    // of one run; O_EXCL below would fail on a name already in use.
    const QByteArray tag = QByteArray::number(qint64(getpid())) + '-' + QByteArray::number(++serial);
    m_Memory = "/ondrel-tracer-test-" + tag;
    m_Semaphore = "/ondrel-tracer-test-sem-" + tag;
    const int fd = shm_open(m_Memory.constData(), O_RDWR | O_CREAT | O_EXCL, 0600);
    // Growing the new object fills it with zeros, so every header word not set below, such as the
    // counts, indexes and filter flag, starts at 0.
    if (fd < 0 || ftruncate(fd, off_t(bytes)) != 0)
      qFatal("no shared memory");
    m_Map = static_cast<unsigned char*>(mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    close(fd);
    // Starting at 1 makes the semaphore a lock. A test that finds 1 again afterwards knows that
    // the client gave back each hold it took.
    m_Sem = sem_open(m_Semaphore.constData(), O_CREAT | O_EXCL, 0600, 1);
    if (m_Map == MAP_FAILED || m_Sem == SEM_FAILED)
      qFatal("no tracer objects");
    // An object shorter than the header has no room for these words.
    if (bytes >= kHeaderBytes) {
      Set(kRingLength, 8);
      Set(kRingCapacity, capacity);
      Set(kNameCapacity, names);
      Set(kMode, 2);
    }
  }
  ~Tracer() {
    munmap(m_Map, m_Bytes);
    sem_close(m_Sem);
    shm_unlink(m_Memory.constData());
    sem_unlink(m_Semaphore.constData());
  }
  QString MemoryName() const { return QString::fromLatin1(m_Memory); }
  QString SemaphoreName() const { return QString::fromLatin1(m_Semaphore); }
  void Set(size_t offset, uint32_t value) { std::memcpy(m_Map + offset, &value, 4); }
  uint32_t Get(size_t offset) const {
    uint32_t v = 0;
    std::memcpy(&v, m_Map + offset, 4);
    return v;
  }
  // The field is a byte offset within the record: 0 id, 8 context, 16 thread, 20 begin or end, 24
  // argument, 32 time.
  template <class T>
  T Record(uint32_t index, size_t field) const {
    T v{};
    std::memcpy(&v, m_Map + kHeaderBytes + kRecordBytes * index + field, sizeof v);
    return v;
  }
  // The name table follows the full ring, so its place depends on the ring length in the header,
  // not on the capacity.
  unsigned char* NameEntry(uint32_t index) const {
    return m_Map + kHeaderBytes + kRecordBytes * Get(kRingLength) + kNameEntryBytes * index;
  }
  // Opens both by name without O_CREAT. The tracer's own mapping and handle would outlast an
  // unlink, so only a fresh open shows whether the names are still there.
  bool ObjectsExist() const {
    const int fd = shm_open(m_Memory.constData(), O_RDWR, 0);
    if (fd < 0)
      return false;
    close(fd);
    sem_t* s = sem_open(m_Semaphore.constData(), 0);
    if (s == SEM_FAILED)
      return false;
    sem_close(s);
    return true;
  }
  int SemaphoreValue() const {
    // Stays -1 if the query fails, which no comparison with 1 accepts.
    int v = -1;
    sem_getvalue(m_Sem, &v);
    return v;
  }

private:
  size_t m_Bytes;
  QByteArray m_Memory;
  QByteArray m_Semaphore;
  unsigned char* m_Map = nullptr;
  sem_t* m_Sem = nullptr;
};

HARKVID Register(CHarkviewClient& client, const wchar_t* name) {
  HARKVID id = 0;
  client.RegisterEventName(name, &id);
  return id;
}

} // namespace

class TracerTest : public QObject {
  Q_OBJECT
private slots:
  // Must run first: the shared instance is made once a tracer is seen.
  void WithoutTracerNothingHappens() {
    CHarkviewClient::SetObjectNames(QStringLiteral("/ondrel-tracer-test-absent"),
                                    QStringLiteral("/ondrel-tracer-test-absent-sem"));
    // The table looks for a tracer on its first event and remembers the outcome: initialized, not
    // running, no client.
    CHarkviewEventTable table;
    { CHarkviewScopedEvent event(table, L"Section", this, 0); }
    QVERIFY(table.m_bInitialized);
    QVERIFY(!table.m_bRunning);
    QVERIFY(!table.m_pClient);
    QVERIFY(!CHarkviewClient::m_pInstance);
    CHarkviewClient client(QStringLiteral("/ondrel-tracer-test-absent"),
                           QStringLiteral("/ondrel-tracer-test-absent-sem"));
    // Starts as true so that the check below proves the call wrote its answer; the return value 0
    // only says that the query itself worked.
    bool running = true;
    QCOMPARE(client.IsHarkviewRunning(&running), 0);
    QVERIFY(!running);
    // 0 is a valid id, the first one given out, so a failed registration has to overwrite it with
    // the invalid one.
    HARKVID id = 0;
    QCOMPARE(client.RegisterEventName(L"Section", &id), -1);
    QCOMPARE(id, HARKV_INVALID_ID);
  }

  void RecordsAnEvent() {
    Tracer tracer;
    {
      // The inner scope destroys the client before the objects are looked up again: its destructor
      // must not unlink what the tracer made.
      CHarkviewClient client(tracer.MemoryName(), tracer.SemaphoreName());
      bool running = false;
      client.IsHarkviewRunning(&running);
      QVERIFY(running);
      // Ids are indexes into the name table in order of registration; a repeated name gets its
      // first id back and adds no entry.
      QCOMPARE(Register(client, L"A"), 0u);
      QCOMPARE(Register(client, L"B"), 1u);
      QCOMPARE(Register(client, L"A"), 0u);
      QCOMPARE(tracer.Get(kNameCount), 2u);
      int context = 0;
      QCOMPARE(client.LogEvent(1, &context, HARKV_EVENT_BEGIN, 0xABCD), 0);
      QCOMPARE(tracer.Get(kRecordCount), 1u);
      QCOMPARE(tracer.Get(kTotalCount), 1u);
      QCOMPARE(tracer.Get(kWriteIndex), 1u);
      QCOMPARE(tracer.Record<uint32_t>(0, 0), 1u);
      QCOMPARE(tracer.Record<uint64_t>(0, 8), uint64_t(reinterpret_cast<uintptr_t>(&context)));
      QCOMPARE(tracer.Record<uint32_t>(0, 16), uint32_t(syscall(SYS_gettid)));
      QCOMPARE(tracer.Record<uint32_t>(0, 20), HARKV_EVENT_BEGIN);
      QCOMPARE(tracer.Record<uint64_t>(0, 24), uint64_t(0xABCD));
      // The bound is 1.6e18. Nanoseconds since the epoch exceed it, while seconds, milliseconds or
      // the time since boot stay far below.
      QVERIFY(tracer.Record<uint64_t>(0, 32) > uint64_t(1600000000) * 1000000000u);
      QCOMPARE(tracer.SemaphoreValue(), 1);
    }
    // The objects are the tracer's.
    QVERIFY(tracer.ObjectsExist());
  }

  void NameEntries() {
    Tracer tracer(kMappingBytes, 4, 2);
    CHarkviewClient client(tracer.MemoryName(), tracer.SemaphoreName());
    const std::wstring longName(100, L'x');
    const HARKVID id = Register(client, longName.c_str());
    QCOMPARE(id, 0u);
    // Characters are stored as 32-bit units from byte 4 of the entry. Of the 100 given, 79 are
    // kept at indexes 0 to 78, and index 79 holds the terminator. The enable word comes next, at 4
    // + 80 * 4 = 324.
    uint32_t chars[kNameChars] = {};
    std::memcpy(chars, tracer.NameEntry(0) + 4, sizeof chars);
    QCOMPARE(chars[78], uint32_t(L'x'));
    QCOMPARE(chars[79], 0u);
    uint32_t enable = 0;
    std::memcpy(&enable, tracer.NameEntry(0) + 324, 4);
    QCOMPARE(enable, 1u);
    // Agreeing in the first 79 characters is the same name.
    QCOMPARE(Register(client, (std::wstring(79, L'x') + L"different").c_str()), id);
    QCOMPARE(Register(client, L"second"), 1u);
    // The table is full: the third name gets no id and records nothing.
    HARKVID third = 0;
    QCOMPARE(client.RegisterEventName(L"third", &third), -1);
    QCOMPARE(third, HARKV_INVALID_ID);
    // An invalid id is quietly ignored with 0, unlike a bad header, which gives -1.
    QCOMPARE(client.LogEvent(third, nullptr, HARKV_EVENT_BEGIN, 0), 0);
    QCOMPARE(tracer.Get(kTotalCount), 0u);
    QCOMPARE(tracer.SemaphoreValue(), 1);
  }

  void RingModes_data() {
    QTest::addColumn<uint32_t>("mode");
    QTest::addColumn<int>("events");
    QTest::addColumn<uint32_t>("total");
    QTest::addColumn<uint32_t>("oldest");
    // Six continuous events fill slots 0 to 3, then overwrite 0 and 1, which leaves slot 2 the
    // oldest. Until full, events five and six are dropped and the mode falls to 0.
    QTest::addColumn<uint32_t>("modeAfter");
    // Capacity 4: continuous recording overwrites the oldest.
    QTest::newRow("continuous") << 2u << 6 << 6u << 2u << 2u;
    // Until full: the event that fills the ring ends recording.
    QTest::newRow("until full") << 1u << 6 << 4u << 0u << 0u;
    QTest::newRow("off") << 0u << 3 << 0u << 0u << 0u;
  }
  void RingModes() {
    QFETCH(uint32_t, mode);
    QFETCH(int, events);
    QFETCH(uint32_t, total);
    QFETCH(uint32_t, oldest);
    QFETCH(uint32_t, modeAfter);
    Tracer tracer;
    CHarkviewClient client(tracer.MemoryName(), tracer.SemaphoreName());
    const HARKVID id = Register(client, L"E");
    tracer.Set(kMode, mode);
    for (int i = 0; i < events; ++i)
      client.LogEvent(id, nullptr, HARKV_EVENT_BEGIN, uint32_t(i));
    QCOMPARE(tracer.Get(kTotalCount), total);
    QCOMPARE(tracer.Get(kOldestIndex), oldest);
    // The record count stops at the capacity while the total goes on counting.
    QCOMPARE(tracer.Get(kRecordCount), std::min<uint32_t>(total, 4));
    QCOMPARE(tracer.Get(kMode), modeAfter);
  }

  // Mode 4: the trigger, once more than capacity minus post length records
  // are present, starts a countdown of that many events, itself included.
  void TriggeredRecording() {
    Tracer tracer;
    CHarkviewClient client(tracer.MemoryName(), tracer.SemaphoreName());
    const HARKVID other = Register(client, L"other");
    const HARKVID trigger = Register(client, L"trigger");
    tracer.Set(kMode, 4);
    tracer.Set(kPostTriggerLength, 2);
    tracer.Set(kTriggerId, trigger);
    client.LogEvent(other, nullptr, HARKV_EVENT_BEGIN, 0);
    client.LogEvent(trigger, nullptr, HARKV_EVENT_BEGIN, 0);
    QCOMPARE(tracer.Get(kTriggered), 0u); // two records, not more than 4 - 2
    client.LogEvent(other, nullptr, HARKV_EVENT_BEGIN, 0);
    // Now four records are present, more than 4 - 2. The countdown starts at 2 and this event
    // takes it to 1; the next one takes it to 0 and switches the mode off, so the sixth event is
    // dropped and the total stays 5.
    client.LogEvent(trigger, nullptr, HARKV_EVENT_BEGIN, 0);
    QCOMPARE(tracer.Get(kTriggered), 1u);
    QCOMPARE(tracer.Get(kCountdown), 1u);
    QCOMPARE(tracer.Get(kMode), 4u);
    client.LogEvent(other, nullptr, HARKV_EVENT_END, 0);
    QCOMPARE(tracer.Get(kMode), 0u);
    client.LogEvent(other, nullptr, HARKV_EVENT_END, 0);
    QCOMPARE(tracer.Get(kTotalCount), 5u);
  }

  void FilteredName() {
    Tracer tracer;
    CHarkviewClient client(tracer.MemoryName(), tracer.SemaphoreName());
    const HARKVID muted = Register(client, L"muted");
    const HARKVID heard = Register(client, L"heard");
    tracer.Set(kFilterFlag, 1);
    // Registration enabled the name; with the filter flag set, clearing its enable word mutes it.
    // The muted event takes no slot, so the other one lands in slot 0.
    std::memset(tracer.NameEntry(muted) + 324, 0, 4);
    client.LogEvent(muted, nullptr, HARKV_EVENT_BEGIN, 0);
    client.LogEvent(heard, nullptr, HARKV_EVENT_BEGIN, 0);
    QCOMPARE(tracer.Get(kTotalCount), 1u);
    QCOMPARE(tracer.Record<uint32_t>(0, 0), heard);
    QCOMPARE(tracer.SemaphoreValue(), 1);
  }

  // A header the tracer did not set up so is never written through.
  void BadHeaderRecordsNothing_data() {
    // Each row spoils one word of a good header with ring length 8, capacity 4 and one name. Slots
    // run from 0 to 3, so a write index of 4 is already outside. The two huge lengths, multiplied
    // by their entry sizes, exceed 32 bits, so a check done in 32-bit arithmetic could wrap around
    // and pass.
    QTest::addColumn<size_t>("field");
    QTest::addColumn<uint32_t>("value");
    QTest::newRow("capacity 0") << kRingCapacity << 0u;
    QTest::newRow("capacity beyond the ring") << kRingCapacity << 9u;
    QTest::newRow("write index beyond capacity") << kWriteIndex << 4u;
    QTest::newRow("oldest beyond capacity") << kOldestIndex << 7u;
    QTest::newRow("count beyond capacity") << kRecordCount << 5u;
    QTest::newRow("ring beyond the mapping") << kRingLength << 0x7FFFFFFFu;
    QTest::newRow("name table beyond the mapping") << kNameCapacity << 0x01000000u;
    QTest::newRow("names beyond their capacity") << kNameCount << 5u;
  }
  void BadHeaderRecordsNothing() {
    QFETCH(size_t, field);
    QFETCH(uint32_t, value);
    Tracer tracer;
    CHarkviewClient client(tracer.MemoryName(), tracer.SemaphoreName());
    const HARKVID id = Register(client, L"E");
    // The client has already connected and registered under a good header, so the header must be
    // checked on each call, not just on connecting.
    tracer.Set(field, value);
    QCOMPARE(client.LogEvent(id, nullptr, HARKV_EVENT_BEGIN, 0), -1);
    HARKVID again = 0;
    QCOMPARE(client.RegisterEventName(L"F", &again), -1);
    QCOMPARE(tracer.Get(kTotalCount), 0u);
    // The refusing paths must release the semaphore too.
    QCOMPARE(tracer.SemaphoreValue(), 1);
  }

  void ShortObjectIsNoTracer() {
    Tracer tracer(4096);
    CHarkviewClient client(tracer.MemoryName(), tracer.SemaphoreName());
    bool running = true;
    client.IsHarkviewRunning(&running);
    QVERIFY(!running);
    // With no tracer recognized, logging does nothing and reports 0, not an error.
    QCOMPARE(client.LogEvent(0, nullptr, HARKV_EVENT_BEGIN, 0), 0);
    QVERIFY(tracer.ObjectsExist());
  }

  // Scoped events of two owners share the name's id; begin and end pair up.
  void ScopedEventsThroughTheSharedInstance() {
    // Capacity 8 keeps the first four records in slots 0 to 3, where they are read back before the
    // threads below wrap the ring.
    Tracer tracer(kMappingBytes, 8, 4);
    // Must come before the first scoped event, which creates the shared instance from these names.
    CHarkviewClient::SetObjectNames(tracer.MemoryName(), tracer.SemaphoreName());
    CHarkviewEventTable first, second;
    int owner = 0;
    { CHarkviewScopedEvent event(first, L"Section", &owner, 7); }
    { CHarkviewScopedEvent event(second, L"Section", &owner, 8); }
    QVERIFY(first.m_bRunning && second.m_bRunning);
    QCOMPARE(first.m_pClient, second.m_pClient);
    QCOMPARE(tracer.Get(kNameCount), 1u);
    QCOMPARE(tracer.Get(kTotalCount), 4u);
    QCOMPARE(tracer.Record<uint32_t>(0, 20), HARKV_EVENT_BEGIN);
    QCOMPARE(tracer.Record<uint32_t>(1, 20), HARKV_EVENT_END);
    // Slot 3 holds the end of the second section: an end carries the same argument as its begin.
    QCOMPARE(tracer.Record<uint64_t>(3, 24), uint64_t(8));
    QCOMPARE(first.m_Cache.at(L"Section"), 0u);
    // Owners in several threads: one instance, every event counted once.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      // Each thread has a table of its own, so what they contend for is the shared instance and
      // the semaphore.
      threads.emplace_back([&owner]() {
        CHarkviewEventTable table;
        for (int i = 0; i < 50; ++i)
          CHarkviewScopedEvent event(table, L"Worker", &owner, 0);
      });
    }
    for (std::thread& t : threads)
      t.join();
    // 4 threads * 50 sections * 2 events add 400 to the first 4, making 404; an unlocked update
    // would lose some. The four threads registering one name must add a single entry.
    QCOMPARE(tracer.Get(kTotalCount), 4u + 4 * 50 * 2);
    QCOMPARE(tracer.Get(kNameCount), 2u);
    QCOMPARE(tracer.SemaphoreValue(), 1);
  }
};

QTEST_GUILESS_MAIN(TracerTest)
#include "tracer_test.moc"
