/*
 * Builds, for one board family, the rows that state how large a buffer each exported call needs
 * and how to make that call with a buffer under test. A table of specs holds a name and a function
 * for each export; FamilyRows goes through it in order, skips names the board does not export and
 * joins the rows of the rest. A spec first looks its function up by name and signature and gives
 * no rows if that or a needed board feature is absent. The rows' callbacks run later, so they
 * capture by value what they need. The specs keep their order, on which one group below relies.
 */
#include "FamilyBufferRows.h"

namespace zyntest {

namespace {

using Rows = std::vector<BufferContractRow>;

// A buffer the call writes in whole, of `needed` units of `unit` bytes.
BufferContractRow Filled(const FamilyBoard& b, const std::string& name, const std::string& rule, size_t needed,
                         size_t unit, BufferCall call, long long fits = 1) {
  // The defaults suit a call that must answer 1 for a buffer of the right size. The MemoryShadow
  // row further down is put together by hand and so keeps the row type's own defaults.
  BufferContractRow r;
  r.name = b.family + "_" + name;
  r.rule = rule;
  r.call = std::move(call);
  r.needed = needed;
  r.unit = unit;
  r.sized = false;
  // With kAnyAnswer no value is set in `fits`, so the row does not demand a particular answer from
  // the call.
  if (fits == kAnyAnswer)
    r.refused = kAnyAnswer; // any answer but this one
  else
    r.fits = fits;
  return r;
}

// A buffer the call only reads: only its bounds are checked.
BufferContractRow Read(const FamilyBoard& b, const std::string& name, const std::string& rule, size_t needed,
                       size_t unit, BufferCall call, long long fits = 1) {
  // Differs from a filled row only in its fill: a call that just reads leaves nothing in the
  // buffer by which its extent could be judged.
  BufferContractRow r = Filled(b, name, rule, needed, unit, std::move(call), fits);
  r.fill = BufferFill::Unknown;
  return r;
}

// One row for each value an export writes through its N pointers of type T:
// the pointer under test is the row's, the others exact ones of their own.
template <class T, size_t N>
Rows Values(const FamilyBoard& b, const std::string& name, const std::array<const char*, N>& what,
            std::function<long long(void* cu, const std::array<T*, N>&)> call) {
  // Gives N rows, named by the texts in `what`, whose order must be that of the pointers `call`
  // receives. The callback and the index are copied into each row, since the rows outlive this
  // function.
  Rows rows;
  for (size_t k = 0; k < N; ++k)
    rows.push_back(OneValue<T>(b, name, what[k], [call, k](void* cu, T* under_test) {
      // The other pointers get new one-element buffers for each call, freed when it returns. With
      // N = 4 and k = 2, p holds own, own, the one under test, own.
      std::array<std::unique_ptr<T[]>, N> others;
      std::array<T*, N> p{};
      for (size_t j = 0; j < N; ++j) {
        others[j] = Exact<T>(1);
        p[j] = j == k ? under_test : others[j].get();
      }
      return call(cu, p);
    }));
  return rows;
}

// Wraps a single row in a list, so that a spec with one value can return it directly.
template <class T>
Rows Value(const FamilyBoard& b, const std::string& name, const char* what, std::function<long long(void*, T*)> call) {
  return {OneValue<T>(b, name, what, std::move(call))};
}

// Shortens the lookup for the specs. Callers treat null as "this family has no such function with
// this signature" and give no rows; some try a second signature after a null.
template <class F>
F* Fn(const FamilyBoard& b, const char* name) {
  return FamilyFunction<F>(b, name);
}

// An export of one value behind (cu, n, argument, value*).
template <class A, class T>
FamilyRowSpec ArgumentValue(const char* name, const char* what, A argument) {
  // The exported signature is put together from A and T, so both must match the export exactly:
  // with unsigned int and float the lookup is for int(void*, int, unsigned int, float*). The
  // argument is fixed for the row, and the device number is 1.
  return {name, [name, what, argument](const FamilyBoard& b) -> Rows {
            using F = int(void*, int, A, T*);
            F* f = Fn<F>(b, name);
            if (f == nullptr)
              return {};
            return Value<T>(b, name, what, [f, argument](void* cu, T* v) { return f(cu, 1, argument, v); });
          }};
}

// An export of one value behind (cu, n, value*).
template <class T>
FamilyRowSpec PlainValue(const char* name, const char* what) {
  // As above without the argument: T alone decides the signature that is looked up.
  return {name, [name, what](const FamilyBoard& b) -> Rows {
            using F = int(void*, int, T*);
            F* f = Fn<F>(b, name);
            if (f == nullptr)
              return {};
            return Value<T>(b, name, what, [f](void* cu, T* v) { return f(cu, 1, v); });
          }};
}

// The three status values of the averaging and triggered-streaming status calls.
FamilyRowSpec Status3(const char* name) {
  // Families export this name with either two status bytes around a count or one status byte
  // before it. The longer signature is tried first, and the shorter only if that lookup gives
  // null, so a board gets three rows, two rows or none.
  return {name, [name](const FamilyBoard& b) -> Rows {
            using F = int(void*, int, unsigned char*, unsigned int*, unsigned char*);
            using F2 = int(void*, int, unsigned char*, unsigned int*);
            Rows rows;
            if (F* f = Fn<F>(b, name)) {
              // Values covers pointers of one type only. The count lies between the two bytes in
              // the argument list, so it is a local here and gets its own row below.
              for (auto& r : Values<unsigned char, 2>(b, name, {"first status byte", "second status byte"},
                                                      [f](void* cu, const std::array<unsigned char*, 2>& p) {
                                                        unsigned count = 0;
                                                        return f(cu, 1, p[0], &count, p[1]);
                                                      }))
                rows.push_back(r);
              rows.push_back(OneValue<unsigned>(b, name, "count", [f](void* cu, unsigned* count) {
                unsigned char s0 = 0, s1 = 0;
                return f(cu, 1, &s0, count, &s1);
              }));
            } else if (F2* g = Fn<F2>(b, name)) {
              // The pointer not under test is a local of the callback, so an error can only come
              // from the status byte's buffer.
              rows.push_back(OneValue<unsigned char>(b, name, "status byte", [g](void* cu, unsigned char* s) {
                unsigned count = 0;
                return g(cu, 1, s, &count);
              }));
              rows.push_back(OneValue<unsigned>(b, name, "count", [g](void* cu, unsigned* count) {
                unsigned char s = 0;
                return g(cu, 1, &s, count);
              }));
            }
            return rows;
          }};
}

// The interleaving IP's calibration table, read into or written from the buffer.
FamilyRowSpec KqpTable(const char* name, bool write) {
  // Reading and writing share one signature, so `write` chooses between a row whose buffer is
  // filled and one whose buffer is only read. A board with no table entries gets no row.
  return {name, [name, write](const FamilyBoard& b) -> Rows {
            using F = int(void*, int, unsigned char, unsigned int*);
            F* f = Fn<F>(b, name);
            if (f == nullptr || b.kqp_entries == 0)
              return {};
            const BufferCall call = [f, write](void* cu, void* buffer, size_t stated) {
              // A table to be written is zeroed first, so the IP gets known values. The length
              // follows the stated size, which keeps this callback itself inside the buffer.
              if (write)
                std::memset(buffer, 0, stated * sizeof(unsigned));
              return f(cu, 1, 0, static_cast<unsigned*>(buffer));
            };
            const char* rule = "no size argument: the IP's table of 32-bit entries";
            return {write ? Read(b, name, rule, b.kqp_entries, sizeof(unsigned), call)
                          : Filled(b, name, rule, b.kqp_entries, sizeof(unsigned), call)};
          }};
}

const std::vector<FamilyRowSpec>& Specs() {
  // Built once, on the first call, and shared by all boards: the entries hold functions, and what
  // depends on a board is worked out when one is called.
  static const std::vector<FamilyRowSpec> specs = {
      // ---- DRAM dumps and the memory shadow ----
      {"MemoryDump",
       [](const FamilyBoard& b) -> Rows {
         using F = int(void*, int, unsigned int, unsigned int, unsigned char*, unsigned int*, unsigned int);
         F* f = Fn<F>(b, "MemoryDump");
         // A word size of 0 means there is nothing to dump, and it must be caught here because the
         // size is a divisor below.
         if (f == nullptr || b.dram_word_bytes == 0)
           return {};
         // Two whole transfers of 1024 bytes and part of a third, which is
         // no whole transport packet.
         const unsigned bpw = b.dram_word_bytes, words = 2 * (1024 / bpw) + 3, first = 0x100;
         Rows rows;
         rows.push_back(Filled(b, "MemoryDump",
                               "no size argument: last - first + 1 DRAM words of the board's word size", size_t(words) * bpw,
                               1, [f, first, words](void* cu, void* buffer, size_t) {
                                 unsigned bytes = 0;
                                 return f(cu, 1, first, first + words - 1, static_cast<unsigned char*>(buffer), &bytes,
                                          1024);
                               }));
         // Only the byte count is under test, so the dump is a single transfer: 1024 / bpw words,
         // which fill the 1024-byte buffer exactly.
         rows.push_back(OneValue<unsigned>(b, "MemoryDump", "byte count", [f, first, bpw](void* cu, unsigned* bytes) {
           auto dump = Exact<unsigned char>(1024);
           return f(cu, 1, first, first + 1024 / bpw - 1, dump.get(), bytes, 1024);
         }));
         return rows;
       }},
      {"MemoryShadow",
       [](const FamilyBoard& b) -> Rows {
         using F = int(void*, int, void*, unsigned int);
         using Records = int(void*, int, unsigned int, void**, void*, unsigned int*);
         F* f = Fn<F>(b, "MemoryShadow");
         Records* read = Fn<Records>(b, "GetTriggeredStreamingRecords");
         if (f == nullptr)
           return {};
         // Without a record read or a way to set records up, the shadow's contents cannot be put
         // to use, so the row is limited to registering it.
         if (read == nullptr || !b.shadow_setup) {
           // Registration alone: the shadow is not read before a record read.
           return {Read(b, "MemoryShadow", "bytes: the shadow's size, which no read passes", 64, 1,
                        [f](void* cu, void* buffer, size_t stated) {
                          // The answer is kept before the shadow is unregistered. The board must
                          // not hold on to the buffer, which belongs to the caller, after this
                          // callback.
                          const int r = f(cu, 1, buffer, unsigned(stated));
                          f(cu, 1, nullptr, 0);
                          return r;
                        })};
         }
         // The records read from the shadow, which is one byte short or exact.
         constexpr unsigned kRecords = 3;
         BufferContractRow r;
         r.name = b.family + "_MemoryShadow";
         r.rule = "bytes: the shadow's size; a record read that needs more is refused";
         // The set-up returns the bytes that three records take, and that figure is the size the
         // shadow needs.
         r.needed = b.shadow_setup(kRecords);
         r.unit = 1;
         // The expected answers are those of the record read: 0 when the shadow is too short, 1
         // when it fits.
         r.refused = 0;
         r.fits = 1;
         r.fill = BufferFill::Unknown;
         const auto setup = b.shadow_setup;
         // The stated size goes to the registration, and the record read that follows must notice
         // when it is too small. The set-up is repeated for each call, so that a call does not
         // depend on records left by the one before.
         r.call = [f, read, setup](void* cu, void* buffer, size_t stated) -> long long {
           setup(kRecords);
           // These are generous on purpose: 64 KiB shared by the four channels, and room for twice
           // the three headers. Only the shadow may be the buffer that is too small.
           std::vector<uint8_t> targets(1 << 16), headers(16 * 2 * kRecords);
           void* t[4] = {targets.data(), targets.data(), targets.data(), targets.data()};
           unsigned got = 0;
           // A failed registration gives -1, which is neither the 0 of a refusal nor the 1 of a
           // success, so it cannot pass for either.
           if (f(cu, 1, buffer, unsigned(stated)) != 1)
             return -1;
           const int answer = read(cu, 1, kRecords, t, headers.data(), &got);
           // Unregisters the shadow before the caller takes its buffer back.
           f(cu, 1, nullptr, 0);
           return answer;
         };
         return {r};
       }},
      {"GetTriggeredStreamingRecords",
       [](const FamilyBoard& b) -> Rows {
         using F = int(void*, int, unsigned int, void**, void*, unsigned int*);
         using Shadow = int(void*, int, void*, unsigned int);
         using RecordBytes = int(void*, int);
         F* f = Fn<F>(b, "GetTriggeredStreamingRecords");
         Shadow* shadow = Fn<Shadow>(b, "MemoryShadow");
         RecordBytes* record_bytes = Fn<RecordBytes>(b, "GetTriggeredStreamingRecordSizeBytes");
         // Records can be read here only through a registered shadow, and the size of a record
         // comes from a third export, so each of them has to be present.
         if (f == nullptr || !b.shadow_setup || shadow == nullptr || record_bytes == nullptr)
           return {};
         constexpr unsigned kRecords = 3;
         // The set-up comes before the question for the record size, so that the answer belongs to
         // this set-up. Both run while the row is being made, on the board's own control unit.
         const unsigned bytes = b.shadow_setup(kRecords);
         const unsigned record = unsigned(record_bytes(b.cu, 1));
         const auto setup = b.shadow_setup;
         // Every record of the set-up goes to channel A: the call of one of
         // the three buffers under test, the others exact.
         auto call = [f, shadow, setup, bytes, record](void* cu, void* under_test, int which) -> long long {
           // `which` chooses the buffer under test: 0 the target of channel A, 1 the headers, 2
           // the count. Each of the others is allocated at its exact size, so an overrun of any of
           // them can be noticed too.
           setup(kRecords);
           std::vector<uint8_t> image(bytes);
           auto target = Exact<uint8_t>(size_t(record) * kRecords);
           auto headers = Exact<uint8_t>(16 * kRecords);
           auto count = Exact<unsigned>(1);
           // The other three channels have no target, which holds only as long as the set-up sends
           // its records to channel A alone.
           void* t[4] = {which == 0 ? under_test : target.get(), nullptr, nullptr, nullptr};
           shadow(cu, 1, image.data(), bytes);
           const int answer = f(cu, 1, kRecords, t, which == 1 ? under_test : headers.get(),
                                which == 2 ? static_cast<unsigned*>(under_test) : count.get());
           // The image is a local, so it has to be unregistered before it is freed at the end of
           // this callback.
           shadow(cu, 1, nullptr, 0);
           return answer;
         };
         Rows rows;
         rows.push_back(Filled(b, "GetTriggeredStreamingRecords channel A",
                               "no size argument: the records that go to the channel, of "
                               "GetTriggeredStreamingRecordSizeBytes each",
                               size_t(record) * kRecords, 1, [call](void* cu, void* buffer, size_t) { return call(cu, buffer, 0); }));
         // Three records of 16 bytes make 48 bytes of headers.
         rows.push_back(Filled(b, "GetTriggeredStreamingRecords headers",
                               "no size argument: 16 bytes a record", 16 * kRecords, 1,
                               [call](void* cu, void* buffer, size_t) { return call(cu, buffer, 1); }));
         rows.push_back(Filled(b, "GetTriggeredStreamingRecords records read", "no size argument: one count", 1,
                               sizeof(unsigned), [call](void* cu, void* buffer, size_t) { return call(cu, buffer, 2); }));
         return rows;
       }},
      {"ParseTriggeredStreamingHeader",
       [](const FamilyBoard& b) -> Rows {
         using F = int(void*, int, void*, unsigned long long*, unsigned int*, unsigned int*, int*, unsigned int*,
                       unsigned int*);
         F* f = Fn<F>(b, "ParseTriggeredStreamingHeader");
         if (f == nullptr)
           return {};
         Rows rows;
         rows.push_back(Read(b, "ParseTriggeredStreamingHeader header", "no size argument: one 16-byte header", 16, 1,
                             [f](void* cu, void* header, size_t) {
                               // Puts channel 1 into bytes 4 to 7, so that the parser finds a
                               // header with a valid channel; the other bytes stay as the caller
                               // filled them. memcpy makes no demand on the buffer's alignment.
                               const uint32_t channel = 1;
                               std::memcpy(static_cast<uint8_t*>(header) + 4, &channel, 4);
                               unsigned long long ts = 0;
                               unsigned c = 0, b47 = 0, b1631 = 0, w0 = 0;
                               int b815 = 0;
                               return f(cu, 1, header, &ts, &c, &b47, &b815, &b1631, &w0);
                             }));
         // For the rows that test an output, the header is a good one of its own: zero except byte
         // 4, which on a little-endian machine is the same channel 1 as above.
         auto header = [](void* cu, F* f, unsigned long long* ts, unsigned* c, unsigned* b47, int* b815,
                          unsigned* b1631, unsigned* w0) {
           uint8_t h[16] = {};
           h[4] = 1;
           return f(cu, 1, h, ts, c, b47, b815, b1631, w0);
         };
         // The time stamp and the signed bits 8-15 have types of their own, so they get single
         // rows; the four unsigned outputs share the list below.
         rows.push_back(OneValue<unsigned long long>(b, "ParseTriggeredStreamingHeader", "time stamp",
                                                     [f, header](void* cu, unsigned long long* v) {
                                                       unsigned c, b47, b1631, w0;
                                                       int b815;
                                                       return header(cu, f, v, &c, &b47, &b815, &b1631, &w0);
                                                     }));
         rows.push_back(OneValue<int>(b, "ParseTriggeredStreamingHeader", "bits 8-15", [f, header](void* cu, int* v) {
           unsigned long long ts;
           unsigned c, b47, b1631, w0;
           return header(cu, f, &ts, &c, &b47, v, &b1631, &w0);
         }));
         // The names stand in the order of the pointers: p[0] and p[1] come before the signed
         // value in the call, p[2] and p[3] after it.
         for (auto& r : Values<unsigned, 4>(b, "ParseTriggeredStreamingHeader",
                                            {"channel", "bits 4-7", "bits 16-31", "word 0"},
                                            [f, header](void* cu, const std::array<unsigned*, 4>& p) {
                                              unsigned long long ts;
                                              int b815;
                                              return header(cu, f, &ts, p[0], p[1], &b815, p[2], p[3]);
                                            }))
           rows.push_back(r);
         return rows;
       }},

      // ---- Averaging and streaming reads ----
      {"WaveformAveragingGetWaveform",
       [](const FamilyBoard& b) -> Rows {
         using F = int(void*, int, int*);
         F* f = Fn<F>(b, "WaveformAveragingGetWaveform");
         if (f == nullptr || !b.average)
           return {};
         constexpr unsigned kSamples = 256;
         const auto average = b.average;
         // The call takes no size, so the need follows from the set-up: 256 samples on 4 channels
         // are 1024 sums of 32 bits, 4096 bytes.
         BufferContractRow r =
             Filled(b, "WaveformAveragingGetWaveform",
                    "no size argument: the set-up's samples for each channel averaged, 32-bit sums",
                    size_t(kSamples) * b.channels, sizeof(int),
                    [f](void* cu, void* buffer, size_t) { return f(cu, 1, static_cast<int*>(buffer)); });
         // Runs the averaging with the same number of samples that the needed size is computed
         // from; the two must change together. The ASSERT ends only this function.
         r.prepare = [average] { ASSERT_TRUE(average(kSamples)); };
         return {r};
       }},
      {"TriggeredStreamingGetWaveformV5",
       [](const FamilyBoard& b) -> Rows {
         using F = int(void*, int, short*);
         F* f = Fn<F>(b, "TriggeredStreamingGetWaveformV5");
         if (f == nullptr || !b.stream_waveform)
           return {};
         constexpr unsigned kSamples = 256;
         const auto stream = b.stream_waveform;
         // As for averaging, but with 16-bit samples: 256 on 2 channels are 512 samples, 1024
         // bytes.
         BufferContractRow r =
             Filled(b, "TriggeredStreamingGetWaveformV5",
                    "no size argument: the set-up's samples for each channel streamed, 16-bit samples",
                    size_t(kSamples) * b.channels, sizeof(short),
                    [f](void* cu, void* buffer, size_t) { return f(cu, 1, static_cast<short*>(buffer)); });
         // Streams one waveform of the size assumed above, so that the call has data to hand out.
         r.prepare = [stream] { ASSERT_TRUE(stream(kSamples)); };
         return {r};
       }},
      {"WaveformAveragingParseDataStream",
       [](const FamilyBoard& b) -> Rows {
         using F = int(void*, int, unsigned int, int*, int**);
         F* f = Fn<F>(b, "WaveformAveragingParseDataStream");
         if (f == nullptr || b.channels == 0)
           return {};
         constexpr unsigned kCount = 64;
         const unsigned channels = b.channels;
         // `which`: the buffer under test, the stream (0) or a channel's (1 on).
         auto call = [f, channels](void* cu, void* under_test, unsigned which) -> long long {
           // The stream holds the sums of all channels, 64 for each, numbered from 0 so that no
           // two are equal.
           auto stream = Exact<int>(size_t(kCount) * channels);
           for (unsigned k = 0; k < kCount * channels; ++k)
             stream[k] = int(k);
           std::vector<std::unique_ptr<int[]>> own;
           // Room for four outputs, so the board may have at most four channels. Unused entries
           // stay null.
           int* out[4] = {};
           for (unsigned c = 0; c < channels; ++c) {
             own.push_back(Exact<int>(kCount));
             // Channel c is under test when `which` is c + 1, because 0 stands for the stream. An
             // exact buffer is made for each channel in any case and is kept alive in `own` until
             // the call is over.
             out[c] = which == c + 1 ? static_cast<int*>(under_test) : own.back().get();
           }
           // When the stream itself is under test, it gets the same numbers, so the parser works
           // on equal data in each row.
           if (which == 0)
             std::memcpy(under_test, stream.get(), sizeof(int) * kCount * channels);
           return f(cu, 1, kCount, which == 0 ? static_cast<int*>(under_test) : stream.get(), out);
         };
         Rows rows;
         rows.push_back(Read(b, "WaveformAveragingParseDataStream stream",
                             "no size argument: the count for each channel, 32-bit sums", size_t(kCount) * channels,
                             sizeof(int), [call](void* cu, void* buffer, size_t) { return call(cu, buffer, 0); }));
         // One row for each channel the board has; c + 1 gives both the name, counted from 1, and
         // the value of `which`.
         for (unsigned c = 0; c < channels; ++c)
           rows.push_back(Filled(b, "WaveformAveragingParseDataStream channel " + std::to_string(c + 1),
                                 "no size argument: the count", kCount, sizeof(int),
                                 [call, c](void* cu, void* buffer, size_t) { return call(cu, buffer, c + 1); }));
         return rows;
       }},

      // ---- Tables of the interleaving IP and the ADCs ----
      KqpTable("GetInterleavingIPCalibration", false),
      KqpTable("SetInterleavingIPCalibration", true),
      {"ReadADCCalibration",
       [](const FamilyBoard& b) -> Rows {
         using F = int(void*, int, unsigned char, unsigned short*);
         F* f = Fn<F>(b, "ReadADCCalibration");
         if (f == nullptr)
           return {};
         // 240 words of 16 bits are 480 bytes. The answer is left open; what the row checks is the
         // extent of the write.
         return {Filled(b, "ReadADCCalibration", "no size argument: 240 16-bit calibration words", 240,
                        sizeof(unsigned short),
                        [f](void* cu, void* buffer, size_t) { return f(cu, 1, 1, static_cast<unsigned short*>(buffer)); },
                        kAnyAnswer)};
       }},
      {"WriteADCCalibration",
       [](const FamilyBoard& b) -> Rows {
         using F = int(void*, int, unsigned char, unsigned short*);
         F* f = Fn<F>(b, "WriteADCCalibration");
         if (f == nullptr)
           return {};
         BufferContractRow r = Read(b, "WriteADCCalibration", "no size argument: 240 16-bit calibration words", 240,
                                    sizeof(unsigned short), [f](void* cu, void* buffer, size_t) {
                                      return f(cu, 1, 1, static_cast<unsigned short*>(buffer));
                                    });
         // Takes back the expected 1 that Read has set. The result is the same as passing
         // kAnyAnswer to it: only the bounds of the access count, not the answer. The same pair of
         // lines serves this purpose in further specs below.
         r.fits.reset();
         r.refused = kAnyAnswer;
         return {r};
       }},

      // ---- Special boards (before the data endpoint, which their recorders serve) ----
      {"GetLiveNFactors",
       [](const FamilyBoard& b) -> Rows {
         using F = int(void*, int, unsigned short*);
         F* f = Fn<F>(b, "GetLiveNFactors");
         if (f == nullptr)
           return {};
         // Three factors of 16 bits, 6 bytes in all.
         return {Filled(b, "GetLiveNFactors", "no size argument: three 16-bit factors", 3, sizeof(unsigned short),
                        [f](void* cu, void* buffer, size_t) { return f(cu, 1, static_cast<unsigned short*>(buffer)); })};
       }},
      {"ReadDataFromBKU",
       [](const FamilyBoard& b) -> Rows {
         using F = int(void*, int, unsigned int, unsigned int, unsigned int, unsigned char*);
         F* f = Fn<F>(b, "ReadDataFromBKU");
         if (f == nullptr)
           return {};
         // 0x200000 bytes are 2 MiB. Unlike most rows of this kind, the size is passed on to the
         // call, so it must stay a whole multiple of 2 MiB.
         return {Filled(b, "ReadDataFromBKU", "bytes: the bytes read, whole 2 MiB", 0x200000, 1,
                        [f](void* cu, void* buffer, size_t stated) {
                          return f(cu, 1, 0, 8, unsigned(stated), static_cast<unsigned char*>(buffer));
                        })};
       }},
      {"WriteDataToBKU",
       [](const FamilyBoard& b) -> Rows {
         using F = int(void*, int, unsigned int, unsigned int, unsigned int, unsigned char*);
         F* f = Fn<F>(b, "WriteDataToBKU");
         if (f == nullptr)
           return {};
         // The same 2 MiB in the other direction; the buffer is only read, so the row checks its
         // bounds alone.
         return {Read(b, "WriteDataToBKU", "bytes: the bytes written, whole 2 MiB", 0x200000, 1,
                      [f](void* cu, void* buffer, size_t stated) {
                        return f(cu, 1, 0, 8, unsigned(stated), static_cast<unsigned char*>(buffer));
                      })};
       }},
      {"RunRecorderSelfTest",
       [](const FamilyBoard& b) -> Rows {
         using F = int(void*, int, unsigned int, unsigned int*);
         F* f = Fn<F>(b, "RunRecorderSelfTest");
         if (f == nullptr)
           return {};
         BufferContractRow r = Filled(b, "RunRecorderSelfTest",
                                      "no size argument: a report of 16 words, the range and recorder in its first three",
                                      16, sizeof(unsigned), [f](void* cu, void* buffer, size_t) {
                                        unsigned* report = static_cast<unsigned*>(buffer);
                                        // The buffer goes both ways: the call takes its range and
                                        // recorder from the first three words, so they must hold
                                        // known values before the call.
                                        report[0] = report[1] = report[2] = 0;
                                        return f(cu, 1, 0, report);
                                      });
         r.fits.reset();
         r.refused = kAnyAnswer;
         return {r};
       }},
      {"AWGWriteSegment",
       [](const FamilyBoard& b) -> Rows {
         using F = int(void*, int, unsigned int, unsigned int, unsigned int, unsigned int, unsigned int, int*);
         F* f = Fn<F>(b, "AWGWriteSegment");
         if (f == nullptr)
           return {};
         // The stated length is passed as the number of samples, each a 32-bit int here, while the
         // call for several segments below takes 16-bit ones.
         BufferContractRow r = Read(b, "AWGWriteSegment", "length: the samples of the segment", 256, sizeof(int),
                                    [f](void* cu, void* buffer, size_t stated) {
                                      return f(cu, 1, 1, 1, 0, 1, unsigned(stated), static_cast<int*>(buffer));
                                    });
         r.fits.reset();
         r.refused = kAnyAnswer;
         return {r};
       }},
      {"AWGWriteSegments",
       [](const FamilyBoard& b) -> Rows {
         using F = int(void*, int, unsigned int, unsigned int, unsigned int*, unsigned int*, unsigned int*, short**);
         F* f = Fn<F>(b, "AWGWriteSegments");
         if (f == nullptr)
           return {};
         constexpr unsigned kCount = 2, kLength = 256;
         // `which`: 0 to 2 the segment, lap and length tables, 3 on a segment's samples.
         auto call = [f](void* cu, void* under_test, unsigned which) -> long long {
           // The three tables are exact buffers of two entries. The one under test replaces its
           // own before the loop fills them, so it gets the same valid contents as the others.
           auto segments = Exact<unsigned>(kCount), laps = Exact<unsigned>(kCount), lengths = Exact<unsigned>(kCount);
           unsigned* tables[3] = {segments.get(), laps.get(), lengths.get()};
           if (which < 3)
             tables[which] = static_cast<unsigned*>(under_test);
           for (unsigned k = 0; k < kCount; ++k) {
             // Segments count from 1, so the tables read 1 and 2, one lap each, 256 samples each.
             tables[0][k] = k + 1;
             tables[1][k] = 1;
             tables[2][k] = kLength;
           }
           // Both segments get exact sample buffers of 256. A `which` of 3 replaces the first
           // segment's and 4 the second's.
           auto s0 = Exact<short>(kLength), s1 = Exact<short>(kLength);
           short* data[kCount] = {s0.get(), s1.get()};
           if (which >= 3)
             data[which - 3] = static_cast<short*>(under_test);
           return f(cu, 1, 1, kCount, tables[0], tables[1], tables[2], data);
         };
         Rows rows;
         const char* const tables[3] = {"segments", "laps", "lengths"};
         for (unsigned t = 0; t < 3; ++t) {
           // Each table needs two entries, one for each segment, or 8 bytes.
           BufferContractRow r = Read(b, std::string("AWGWriteSegments ") + tables[t], "count: one for each segment",
                                      kCount, sizeof(unsigned),
                                      [call, t](void* cu, void* buffer, size_t) { return call(cu, buffer, t); });
           r.fits.reset();
           r.refused = kAnyAnswer;
           rows.push_back(r);
         }
         for (unsigned s = 0; s < kCount; ++s) {
           // The need is 256 samples of 16 bits, 512 bytes, and comes from the length table that
           // the callback fills, not from an argument of its own.
           BufferContractRow r =
               Read(b, "AWGWriteSegments samples of segment " + std::to_string(s + 1),
                    "the segment's length: its 16-bit samples", kLength, sizeof(short),
                    [call, s](void* cu, void* buffer, size_t) { return call(cu, buffer, 3 + s); });
           r.fits.reset();
           r.refused = kAnyAnswer;
           rows.push_back(r);
         }
         return rows;
       }},
      {"GetRawData",
       [](const FamilyBoard& b) -> Rows {
         using F = int(void*, int, unsigned int, unsigned int*, unsigned int*);
         F* f = Fn<F>(b, "GetRawData");
         if (f == nullptr)
           return {};
         // The count is set to 0 before the call, also when it is the buffer under test, so the
         // call does not start from an undefined value.
         return Values<unsigned, 2>(b, "GetRawData", {"count", "bytes received"},
                                    [f](void* cu, const std::array<unsigned*, 2>& p) {
                                      *p[0] = 0;
                                      return f(cu, 1, 0, p[0], p[1]);
                                    });
       }},
      {"SendRawData2Proc",
       [](const FamilyBoard& b) -> Rows {
         using F = int(void*, int, unsigned long long, unsigned int*, unsigned int*);
         F* f = Fn<F>(b, "SendRawData2Proc");
         if (f == nullptr)
           return {};
         // Both words are zeroed first, whichever of them is under test, so that the call finds
         // defined values in them.
         return Values<unsigned, 2>(b, "SendRawData2Proc", {"length", "count"},
                                    [f](void* cu, const std::array<unsigned*, 2>& p) {
                                      *p[0] = 0;
                                      *p[1] = 0;
                                      return f(cu, 1, 0, p[0], p[1]);
                                    });
       }},

      // ---- Data endpoint, PCIe configuration, peer-to-peer ----
      {"WriteToDataEP",
       [](const FamilyBoard& b) -> Rows {
         using F = int(void*, int, unsigned int*, unsigned int);
         F* f = Fn<F>(b, "WriteToDataEP");
         if (f == nullptr)
           return {};
         // The stated size goes to the call as a number of 32-bit words: 256 words are 1024 bytes.
         BufferContractRow r = Read(b, "WriteToDataEP", "words: 32-bit words sent", 256, sizeof(unsigned),
                                    [f](void* cu, void* buffer, size_t stated) {
                                      return f(cu, 1, static_cast<unsigned*>(buffer), unsigned(stated));
                                    });
         r.fits.reset();
         r.refused = kAnyAnswer;
         return {r};
       }},
      {"StorePCIeConfig",
       [](const FamilyBoard& b) -> Rows {
         using F = int(void*, int, unsigned int*);
         F* f = Fn<F>(b, "StorePCIeConfig");
         // The configuration header exists on PCIe boards only, so a family on another bus gets no
         // row even if it exports the function.
         if (f == nullptr || !b.pcie)
           return {};
         return {Filled(b, "StorePCIeConfig", "no size argument: the 16 words of the configuration header", 16,
                        sizeof(unsigned),
                        [f](void* cu, void* buffer, size_t) { return f(cu, 1, static_cast<unsigned*>(buffer)); })};
       }},
      {"ReloadPCIeConfig",
       [](const FamilyBoard& b) -> Rows {
         using F = int(void*, int, unsigned int*);
         using Store = int(void*, int, unsigned int*);
         F* f = Fn<F>(b, "ReloadPCIeConfig");
         Store* store = Fn<Store>(b, "StorePCIeConfig");
         // Storing is needed as well, because the row below writes back what it has just read.
         if (f == nullptr || store == nullptr || !b.pcie)
           return {};
         return {Read(b, "ReloadPCIeConfig", "no size argument: the 16 words of the configuration header", 16,
                      sizeof(unsigned), [f, store](void* cu, void* buffer, size_t) {
                        // Reads the current header and hands the same 16 words back through the
                        // buffer under test, so that the reload puts no made-up values into the
                        // board's configuration.
                        unsigned saved[16] = {};
                        store(cu, 1, saved);
                        std::memcpy(buffer, saved, sizeof saved);
                        return f(cu, 1, static_cast<unsigned*>(buffer));
                      })};
       }},
      {"GetP2pStatus",
       [](const FamilyBoard& b) -> Rows {
         using F = int(void*, int, unsigned int*, unsigned int);
         F* f = Fn<F>(b, "GetP2pStatus");
         if (f == nullptr)
           return {};
         return Value<unsigned>(b, "GetP2pStatus", "status word", [f](void* cu, unsigned* v) { return f(cu, 1, v, 16); });
       }},

      // ---- Registers, SPI, IP commands, user registers ----
      {"RegisterNameLookup",
       [](const FamilyBoard& b) -> Rows {
         using F = int(void*, int, char const*, unsigned int*, unsigned int);
         F* f = Fn<F>(b, "RegisterNameLookup");
         if (f == nullptr)
           return {};
         // Static, so that the callbacks below can use it after this function has returned. Its
         // size counts the terminating zero: 15 characters and 1 make 16 bytes.
         static const char kName[] = "TRIG_SETUP_ADDR";
         Rows rows;
         // The name is copied into the buffer with its zero at the very end, so a lookup that
         // reads past the end of the text leaves the buffer. Whether the name is known does not
         // matter to this row.
         rows.push_back(Read(b, "RegisterNameLookup name", "no size argument: a text ending in 0", sizeof kName, 1,
                             [f](void* cu, void* buffer, size_t) {
                               std::memcpy(buffer, kName, sizeof kName);
                               unsigned address = 0;
                               return f(cu, 1, static_cast<char*>(buffer), &address, 0);
                             },
                             kAnyAnswer));
         rows.push_back(OneValue<unsigned>(b, "RegisterNameLookup", "address",
                                           [f](void* cu, unsigned* v) { return f(cu, 1, kName, v, 0); }));
         return rows;
       }},
      {"SPISend",
       [](const FamilyBoard& b) -> Rows {
         using F = int(void*, int, unsigned char, char const*, unsigned char, unsigned int, unsigned int*);
         F* f = Fn<F>(b, "SPISend");
         if (f == nullptr)
           return {};
         Rows rows;
         // The stated size becomes the byte count, and 4 is the largest the call takes. The reply
         // goes to a local, as it has its own row.
         BufferContractRow r = Read(b, "SPISend bytes", "count: the bytes sent, 1 to 4", 4, 1,
                                    [f](void* cu, void* buffer, size_t stated) {
                                      unsigned reply = 0;
                                      return f(cu, 1, 0, static_cast<char*>(buffer), (unsigned char)stated, 0, &reply);
                                    });
         rows.push_back(r);
         rows.push_back(OneValue<unsigned>(b, "SPISend", "reply", [f](void* cu, unsigned* v) {
           // One byte is enough to get a reply, which is what this row is about.
           const char bytes[1] = {0};
           return f(cu, 1, 0, bytes, 1, 0, v);
         }));
         return rows;
       }},
      {"SendIPCommand",
       [](const FamilyBoard& b) -> Rows {
         using Narrow = int(void*, int, unsigned char, unsigned char, unsigned int, unsigned int, unsigned int*);
         using Wide = int(void*, int, unsigned int, unsigned int, unsigned int, unsigned int, unsigned int*);
         // Two signatures are in use for this name, differing in the width of the first two
         // arguments. The narrow one is tried first; the values passed are the same in both cases,
         // and a family with neither gets no row.
         if (Narrow* f = Fn<Narrow>(b, "SendIPCommand"))
           return Value<unsigned>(b, "SendIPCommand", "answer",
                                  [f](void* cu, unsigned* v) { return f(cu, 1, 0, 101, 0, 0, v); });
         if (Wide* f = Fn<Wide>(b, "SendIPCommand"))
           return Value<unsigned>(b, "SendIPCommand", "answer",
                                  [f](void* cu, unsigned* v) { return f(cu, 1, 0, 101, 0, 0, v); });
         return {};
       }},
      {"ReadUserRegister",
       [](const FamilyBoard& b) -> Rows {
         using F = int(void*, int, int, unsigned int, unsigned int*);
         F* f = Fn<F>(b, "ReadUserRegister");
         if (f == nullptr)
           return {};
         Rows rows;
         // Register 4 is read on each of three targets, since the targets may take different paths
         // to the value. The target is part of the row's name, so a failure shows which one it
         // was.
         for (int target : {0, 1, 2})
           rows.push_back(OneValue<unsigned>(b, "ReadUserRegister", "value of target " + std::to_string(target),
                                             [f, target](void* cu, unsigned* v) { return f(cu, 1, target, 4, v); }));
         return rows;
       }},
      {"WriteUserRegister",
       [](const FamilyBoard& b) -> Rows {
         using F = int(void*, int, int, unsigned int, unsigned int, unsigned int, unsigned int*);
         F* f = Fn<F>(b, "WriteUserRegister");
         if (f == nullptr)
           return {};
         Rows rows;
         // The same three targets and the same register as for reading; only the pointer for the
         // read-back is under test.
         for (int target : {0, 1, 2})
           rows.push_back(OneValue<unsigned>(b, "WriteUserRegister", "read-back of target " + std::to_string(target),
                                             [f, target](void* cu, unsigned* v) { return f(cu, 1, target, 4, 0, 5, v); }));
         return rows;
       }},
      {"SetupLevelTrigger",
       [](const FamilyBoard& b) -> Rows {
         using F = int(void*, int, int const*, int const*, int const*, unsigned int, unsigned int);
         F* f = Fn<F>(b, "SetupLevelTrigger");
         // The number of channels sets the size of the arrays, so a board with none has nothing to
         // test.
         if (f == nullptr || b.channels == 0)
           return {};
         const unsigned n = b.channels;
         Rows rows;
         const char* const names[3] = {"levels", "edges", "reset values"};
         for (unsigned which = 0; which < 3; ++which)
           for (unsigned individual : {0u, 1u}) {
             // The last argument of the call decides the need: on a board with 4 channels, each
             // array has 4 entries with individual settings and 1 without. Three arrays in both
             // modes make six rows.
             const unsigned needed = individual ? n : 1;
             BufferContractRow r = Read(
                 b, std::string("SetupLevelTrigger ") + names[which] + (individual ? " of each channel" : " of all"),
                 individual ? "no size argument: one for each channel" : "no size argument: one for all channels",
                 needed, sizeof(int), [f, n, which, individual](void* cu, void* buffer, size_t stated) {
                   // Plausible settings for each channel: level 100, edge 1, reset value 10. The
                   // entries copied are limited to the stated size, which may be at most the
                   // number of channels.
                   std::vector<int> values[3] = {std::vector<int>(n, 100), std::vector<int>(n, 1),
                                                 std::vector<int>(n, 10)};
                   std::memcpy(buffer, values[which].data(), stated * sizeof(int));
                   auto other = [&](unsigned k) -> const int* {
                     return k == which ? static_cast<const int*>(buffer) : values[k].data();
                   };
                   // The other arrays exact too: on the heap at the size the row states.
                   std::unique_ptr<int[]> exact[3];
                   // Pointers in the order of the call: levels, edges, reset values. The one under
                   // test points to the caller's buffer and the others to heap copies freed on
                   // return.
                   const int* p[3];
                   for (unsigned k = 0; k < 3; ++k) {
                     if (k == which) {
                       p[k] = other(k);
                       continue;
                     }
                     exact[k] = Exact<int>(stated);
                     std::memcpy(exact[k].get(), values[k].data(), stated * sizeof(int));
                     p[k] = exact[k].get();
                   }
                   return f(cu, 1, p[0], p[1], p[2], 1, individual);
                 });
             r.fits.reset();
             r.refused = kAnyAnswer;
             rows.push_back(r);
           }
         return rows;
       }},
      {"MultiRecordSetupGP",
       [](const FamilyBoard& b) -> Rows {
         using F = int(void*, int, unsigned int, unsigned int, unsigned int*);
         F* f = Fn<F>(b, "MultiRecordSetupGP");
         if (f == nullptr)
           return {};
         // Ten words are 40 bytes. The first is read as the mode, so it is set to 0 before the
         // call, and the whole block is then written with the information.
         return {Filled(b, "MultiRecordSetupGP",
                        "no size argument: ten words, the mode in the first; the multi-record information back", 10,
                        sizeof(unsigned), [f](void* cu, void* buffer, size_t) {
                          *static_cast<unsigned*>(buffer) = 0;
                          return f(cu, 1, 2, 1024, static_cast<unsigned*>(buffer));
                        })};
       }},

      // ---- Exports of single values ----
      {"GetAcquiredRecordsAndLoopCounter",
       [](const FamilyBoard& b) -> Rows {
         using F = int(void*, int, unsigned int*, unsigned int*);
         F* f = Fn<F>(b, "GetAcquiredRecordsAndLoopCounter");
         if (f == nullptr)
           return {};
         // The two pointers are passed on in the order of the names, so row names and outputs
         // match.
         return Values<unsigned, 2>(b, "GetAcquiredRecordsAndLoopCounter", {"records", "loops"},
                                    [f](void* cu, const std::array<unsigned*, 2>& p) { return f(cu, 1, p[0], p[1]); });
       }},
      {"GetGainAndOffset",
       [](const FamilyBoard& b) -> Rows {
         using F = int(void*, int, unsigned char, int*, int*);
         F* f = Fn<F>(b, "GetGainAndOffset");
         if (f == nullptr)
           return {};
         return Values<int, 2>(b, "GetGainAndOffset", {"gain", "offset"},
                               [f](void* cu, const std::array<int*, 2>& p) { return f(cu, 1, 1, p[0], p[1]); });
       }},
      {"TriggeredStreamingGetStatus",
       [](const FamilyBoard& b) -> Rows {
         using F = int(void*, int, unsigned int*, unsigned int*, unsigned int*);
         F* f = Fn<F>(b, "TriggeredStreamingGetStatus");
         if (f == nullptr)
           return {};
         // Three words of one type, hence three rows; in each, the two words not under test have
         // buffers of their own.
         return Values<unsigned, 3>(b, "TriggeredStreamingGetStatus", {"first word", "second word", "third word"},
                                    [f](void* cu, const std::array<unsigned*, 3>& p) {
                                      return f(cu, 1, p[0], p[1], p[2]);
                                    });
       }},
      {"SetInputRange",
       [](const FamilyBoard& b) -> Rows {
         using F = int(void*, int, unsigned int, float, float*);
         F* f = Fn<F>(b, "SetInputRange");
         if (f == nullptr)
           return {};
         return Value<float>(b, "SetInputRange", "range set", [f](void* cu, float* v) { return f(cu, 1, 1, 1000.0f, v); });
       }},
      {"DACSpiRead",
       [](const FamilyBoard& b) -> Rows {
         using F = int(void*, int, unsigned char, unsigned char, unsigned char*);
         F* f = Fn<F>(b, "DACSpiRead");
         if (f == nullptr)
           return {};
         // The byte is zeroed before the call, so that it holds a defined value even if the call
         // leaves it alone.
         return Value<unsigned char>(b, "DACSpiRead", "byte read", [f](void* cu, unsigned char* v) {
           *v = 0;
           return f(cu, 1, 1, 0, v);
         });
       }},
      Status3("WaveformAveragingGetStatus"),
      Status3("TriggeredStreamingGetStatusV5"),
      ArgumentValue<unsigned int, int>("GetAdjustableBias", "bias", 1),
      ArgumentValue<unsigned char, unsigned char>("GetAfeSwitch", "switch", 1),
      ArgumentValue<unsigned int, float>("GetInputImpedance", "impedance", 1),
      ArgumentValue<unsigned int, float>("GetInputRange", "range", 1),
      ArgumentValue<unsigned char, unsigned int>("GetInterleavingIPBypassMode", "mode", 0),
      ArgumentValue<unsigned char, unsigned int>("GetInterleavingIPEstimationMode", "mode", 0),
      ArgumentValue<unsigned char, unsigned int>("GetInterleavingIPFrequencyCalibrationMode", "mode", 0),
      ArgumentValue<unsigned int, unsigned int>("GetMaxNofRecordsFromNofSamples", "records", 1024),
      ArgumentValue<unsigned int, unsigned int>("GetMaxNofSamplesFromNofRecords", "samples", 4),
      ArgumentValue<unsigned int, unsigned int>("TriggeredStreamingGetNofRecordsCompleted", "records", 0),
      PlainValue<unsigned int>("GetExternalClockReferenceStatus", "status"),
      PlainValue<unsigned int>("GetGpioVal", "value"),
      PlainValue<unsigned int>("GetProductFamily", "family"),
      PlainValue<unsigned int>("GetTransferBufferStatus", "buffers filled"),
  };
  return specs;
}

} // namespace

// Hands out the shared table itself, so the reference stays valid until the program ends.
const std::vector<FamilyRowSpec>& FamilyRowSpecs() { return Specs(); }

// The rows come out in the order of the specs, and those of one spec stay together. Some specs ask
// the board for its set-up here already, so the board must be ready for use before this call.
std::vector<BufferContractRow> FamilyRows(const FamilyBoard& board) {
  std::vector<BufferContractRow> rows;
  for (const FamilyRowSpec& spec : Specs()) {
    // A name the family does not export is passed over without a row. Among the exported ones a
    // spec may still return none, for instance when the signature differs or the board has no
    // DRAM.
    if (board.exports.count(spec.name) == 0)
      continue;
    const std::vector<BufferContractRow> made = spec.rows(board);
    rows.insert(rows.end(), made.begin(), made.end());
  }
  return rows;
}

} // namespace zyntest
