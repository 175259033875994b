// The ZYN318 end to end on its simulated boards: bring-up, the Gen5 base's
// operations, signal path, interleaving IP and acquisitions through the
// exported functions.
#include "Gen5ModelTest.h"
#include "RecordReadContract.h"

#include "ZYNApi.h"

#include <gmock/gmock.h>

using namespace zyntest;
using testing::HasSubstr;

namespace {

const Gen5Board kZyn318Boards[] = {{"ZYN318", 5, BoardTransport::kUsb2}, {"ZYN318", 5, BoardTransport::kPCIe}};

// What each model's default configuration and data layout are.
struct ModelFacts {
  const char* name;
  int type;
  int channels;
  unsigned adc_bits;
  unsigned format; // after the default configuration
  unsigned words_per_page;
  // On the ZYN318 the word 255 is a delay of 38, as (38 - 31) * 32 + 31. Words up to 31, such as
  // 25, are the delay itself.
  uint32_t trigger_delay; // register word of the default external trigger delay
};
const ModelFacts kModels[] = {
    {"ZYN318", 318, 1, 12, 0, 256, 255},
    {"ZYN326", 326, 1, 14, 0, 256, 255},
    {"ZYN517", 517, 2, 12, 0, 128, 25},
    {"ZYN509", 509, 2, 14, 2, 128, 25},
};
// Compares the names by content and throws when a model has no row, since a reference cannot stand
// for nothing found. Each board in kModelBoards therefore needs its row in kModels.
const ModelFacts& Facts(const Gen5Board& board) {
  for (const ModelFacts& m : kModels)
    if (std::string(m.name) == board.name)
      return m;
  throw std::runtime_error("no such model");
}
const Gen5Board kModelBoards[] = {{"ZYN318", 5, BoardTransport::kUsb2},  {"ZYN318", 5, BoardTransport::kPCIe},
                                  {"ZYN326", 3, BoardTransport::kUsb2},  {"ZYN326", 3, BoardTransport::kPCIe},
                                  {"ZYN517", 21, BoardTransport::kUsb2}, {"ZYN517", 21, BoardTransport::kPCIe},
                                  {"ZYN509", 1, BoardTransport::kUsb2},  {"ZYN509", 1, BoardTransport::kPCIe}};

class Gen5ModelsTest : public Gen5ModelTest, public testing::WithParamInterface<Gen5Board> {
protected:
  // Returns the base type, so that one test body serves all four models. A failed open is recorded
  // and the test goes on, as ASSERT cannot be used in a function with a return value.
  ZYNV5& Opened() {
    Board(Gen5ModelBoard(GetParam()));
    EXPECT_EQ(Find(), 1) << ErrorLines();
    return Device<ZYNV5>();
  }
  // Sets up and triggers `records` records, each record's ring of pages
  // holding its own ramp; `ppr` is the pages per record.
  void AcquireRamps(unsigned records, unsigned samples, const Gen5Packing& packing, unsigned* ppr) {
    // Comes first because the page count is read back from a register afterwards, where it is held
    // less one.
    ASSERT_EQ(ZYN_MultiRecordSetup(m_cu, 1, records, samples), 1) << ErrorLines();
    *ppr = Reg("MAX_PAGES_ADDR") + 1;
    // Two DRAM words precede the pages of each record. If the pages take W words, record 0 has its
    // pages at 2 and record 1 at (W + 2) + 2. The product is taken in 64 bits.
    const uint64_t slot = uint64_t(*ppr) * packing.DramWords() + 2;
    for (unsigned r = 0; r < records; ++r)
      PackGen5Pages(*m_processor, r * slot + 2, *ppr, packing, 0x100 * (r + 1));
    ASSERT_EQ(ZYN_ArmTrigger(m_cu, 1), 1);
    for (unsigned r = 0; r < records; ++r)
      ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 1);
  }
};

TEST_P(Gen5ModelsTest, OpensIntoTheModelsDefaults) {
  const ModelFacts& m = Facts(GetParam());
  ZYNV5& d = Opened();
  void* cu = m_cu;
  EXPECT_EQ(ZYN_GetZYNType(cu, 1), m.type);
  EXPECT_EQ(d.GetNofChannels(), m.channels);
  EXPECT_EQ(d.IsStartedOK(), 1);
  EXPECT_EQ(ZYN_GetDataFormat(cu, 1), int(m.format));
  EXPECT_EQ(Algo(0x2AAC), m.format);
  EXPECT_EQ(Reg("TRIG_SETUP_ADDR") & 0x181u, 0x180u) << "both lanes watched, disarmed";
  EXPECT_EQ(Reg("TRIGGER_DELAY_ADDR"), m.trigger_delay);
  // The register holds the count less one. The one-channel models expect half the table value, 256
  // / 2 = 128, and the two-channel ones 128 as it stands, so the register reads 127 for all four.
  EXPECT_EQ(Reg("WORDS_PER_PAGE_ADDR") + 1, m.words_per_page / (m.channels == 1 ? 2 : 1));
  EXPECT_EQ(d.GetPllFreqDivider(), 2);
  EXPECT_EQ(d.GetPtrData(3), nullptr);
  EXPECT_STREQ(d.GetBoardProductName(), m.name);
  EXPECT_THAT(DeviceLog(), HasSubstr(std::string("Successfully initialized the ") + m.name + " device.\n"));
}

// Acquisitions through the exported functions, each data format.
TEST_P(Gen5ModelsTest, MultiRecordAcquisitionsReturnThePackedRampsInEveryFormat) {
  const ModelFacts& m = Facts(GetParam());
  Opened();
  void* cu = m_cu;
  const bool two = m.channels == 2;
  for (unsigned format = 0; format < 4; ++format) {
    SCOPED_TRACE(testing::Message() << "format " << format);
    ASSERT_EQ(ZYN_SetDataFormat(cu, 1, format), 1) << ErrorLines();
    EXPECT_EQ(ZYN_GetDataFormat(cu, 1), int(format));
    EXPECT_EQ(Algo(0x2AAC), format);
    // Format 0 packs two samples without a gap, 2 * 12 = 24 bits on a 12-bit model. Format 1 gives
    // the same pair 32 bits, format 2 fills the 32 bits with two 16-bit samples, and format 3 has
    // a single 32-bit sample there.
    const unsigned bits[] = {2 * m.adc_bits, 32, 32, 32}, width[] = {m.adc_bits, m.adc_bits, 16, 32};
    const Gen5Packing packing{bits[format], width[format], format == 3 ? 1u : 2u, two, 128};
    const unsigned spp = packing.SamplesPerPage();
    // Header word 0 counts cycles, and this factor turns it into samples.
    const unsigned per_cycle = spp / packing.cycles;

    // Each record's ring of pages holds its own ramp; one record is the
    // single-record acquisition of these boards.
    for (unsigned kRecords : {1u, 3u}) {
      SCOPED_TRACE(testing::Message() << kRecords << " records");
      constexpr unsigned kSamples = 1500;
      unsigned ppr = 0;
      // An ASSERT inside the helper leaves only the helper. This wrapper ends the test as well, so
      // no read runs on a half-made acquisition.
      ASSERT_NO_FATAL_FAILURE(AcquireRamps(kRecords, kSamples, packing, &ppr));
      EXPECT_EQ(ZYN_GetAcquiredAll(cu, 1), 1);
      for (unsigned bytes : {4u, 2u})
        for (unsigned char mask : {1, 3}) {
          // Mask 3 needs a second channel, and the 32-bit samples of format 3 are not read as 2
          // bytes.
          if ((!two && mask != 1) || (bytes == 2 && format == 3))
            continue;
          SCOPED_TRACE(testing::Message() << "mask " << int(mask) << ", " << bytes << " bytes");
          // Sized for 4-byte samples, so a 2-byte read fills only the first half. The pattern
          // marks what was not written.
          std::vector<int32_t> a(kRecords * kSamples, 0x5A5A5A5A), b(kRecords * kSamples, 0x5A5A5A5A);
          void* buffers[2] = {a.data(), b.data()};
          std::vector<uint8_t> headers(32 * kRecords);
          std::vector<uint64_t> stamps(kRecords);
          ASSERT_EQ(ZYN_GetDataWHTS(cu, 1, buffers, headers.data(), stamps.data(), kRecords * kSamples,
                                    static_cast<unsigned char>(bytes), 0, kRecords, mask, 0, kSamples, 0),
                    1)
              << ErrorLines();
          auto at = [&](const std::vector<int32_t>& v, size_t i) -> int32_t {
            if (bytes == 4)
              return v[i];
            int16_t x = 0;
            std::memcpy(&x, reinterpret_cast<const uint8_t*>(v.data()) + 2 * i, 2);
            return x;
          };
          const int32_t untouched = bytes == 4 ? 0x5A5A5A5A : 0x5A5A;
          for (unsigned r = 0; r < kRecords; ++r) {
            uint32_t h[8];
            std::memcpy(h, headers.data() + 32 * r, 32);
            // Triggers are 1000 ticks apart and a stamp counts four to the tick, plus 1: with the
            // first trigger at t, the third record gets 4 * (t + 2000) + 1 = 4t + 8001.
            EXPECT_EQ(stamps[r], 4 * (m_processor->trigger_time + r * 1000) + 1);
            // Header word 1 is the page and word 0 the cycle within it where the record starts.
            // With 256 samples to a page and 2 to a cycle, page 2 and cycle 3 would give 2 * 256 +
            // 3 * 2 = 518.
            const uint64_t first = uint64_t(h[1]) * spp + uint64_t(h[0]) * per_cycle;
            for (unsigned i = 0; i < kSamples; ++i) {
              // The pages of a record form a ring, so a record that starts late in it goes on from
              // its first page.
              const uint64_t n = (first + i) % (uint64_t(ppr) * spp);
              auto want = [&](unsigned c) {
                // Ramps start 0x100 apart, which shows up a read from the wrong record. The value
                // is sign-extended from its packed width: 0x800 in 12 bits becomes -2048.
                const int32_t v = SignedSample(RampValue(0x100 * (r + 1), n, c), width[format]);
                return bytes == 4 ? v : int32_t(int16_t(v));
              };
              ASSERT_EQ(at(a, r * kSamples + i), want(0)) << "record " << r << " sample " << i;
              if (two) {
                ASSERT_EQ(at(b, r * kSamples + i), mask & 2 ? want(1) : untouched) << "record " << r << " sample " << i;
              }
            }
          }
        }
      EXPECT_EQ(ZYN_DisarmTrigger(cu, 1), 1);
      EXPECT_EQ(ZYN_MultiRecordClose(cu, 1), 1);
    }
  }
}

// Four records of 1024 samples need 4096 samples in each channel buffer:
// any smaller stated size is refused before a byte is written, and a buffer
// of exactly the needed size is filled to its end and no further.
TEST_P(Gen5ModelsTest, AReadLargerThanTheStatedBuffersIsRefusedBeforeAByteIsWritten) {
  const ModelFacts& m = Facts(GetParam());
  Opened();
  void* cu = m_cu;
  const bool two = m.channels == 2;
  constexpr unsigned kFormat = 2; // 16-bit samples: the two-channel models take the copy path
  ASSERT_EQ(ZYN_SetDataFormat(cu, 1, kFormat), 1) << ErrorLines();
  const Gen5Packing packing{32, 16, 2, two, 128};
  const unsigned spp = packing.SamplesPerPage();
  const unsigned per_cycle = spp / packing.cycles;
  constexpr unsigned kRecords = 4, kSamples = 1024, kGuard = 64;
  unsigned ppr = 0;
  ASSERT_NO_FATAL_FAILURE(AcquireRamps(kRecords, kSamples, packing, &ppr));
  const unsigned char mask = two ? 3 : 1;
  for (unsigned bytes : {2u, 4u}) {
    SCOPED_TRACE(testing::Message() << bytes << " bytes per sample");
    // The sizes are one record, two records, one sample short and an exact fit.
    for (unsigned stated : {1024u, 2048u, 4095u, 4096u}) {
      SCOPED_TRACE(testing::Message() << "stated " << stated);
      const bool fits = stated >= kRecords * kSamples;
      // A guard of 64 samples follows the stated size and must stay 0xEE whether the read succeeds
      // or not. The second buffer is a copy of the first, so it has to be declared after it.
      std::vector<uint8_t> a((size_t(stated) + kGuard) * bytes, 0xEE), b(a);
      void* buffers[2] = {a.data(), b.data()};
      std::vector<uint8_t> headers(32 * kRecords);
      ASSERT_EQ(ZYN_GetDataWH(cu, 1, buffers, headers.data(), stated, static_cast<unsigned char>(bytes), 0, kRecords,
                              mask, 0, kSamples, 0),
                fits ? 1 : 0)
          << ErrorLines();
      // After a refusal the check starts at byte 0 and covers the whole buffer. After a success it
      // starts behind the data: 4096 samples of 2 bytes end at 8192, which leaves 128 guard bytes
      // to check.
      const size_t filled = fits ? size_t(stated) * bytes : 0;
      for (size_t i = filled; i < a.size(); ++i) {
        ASSERT_EQ(a[i], 0xEE) << "byte " << i;
        ASSERT_EQ(b[i], 0xEE) << "byte " << i;
      }
      if (!fits) {
        EXPECT_EQ(LastError(), unsigned(ERROR_CODE_GETDATA_TARGET_BUFFER_SIZE_SPEC_TOO_SMALL));
        const std::string refusal = "write " + std::to_string(kRecords * kSamples) + " samples of " +
                                    std::to_string(bytes) + " bytes into each channel buffer, which is stated as " +
                                    std::to_string(stated) + " samples";
        EXPECT_THAT(ErrorLines(), HasSubstr(refusal));
        continue;
      }
      for (unsigned r = 0; r < kRecords; ++r) {
        uint32_t h[8];
        std::memcpy(h, headers.data() + 32 * r, 32);
        const uint64_t first = uint64_t(h[1]) * spp + uint64_t(h[0]) * per_cycle;
        for (unsigned c = 0; c < (two ? 2u : 1u); ++c)
          for (unsigned i = 0; i < kSamples; ++i) {
            const uint64_t n = (first + i) % (uint64_t(ppr) * spp);
            const int32_t want = SignedSample(RampValue(0x100 * (r + 1), n, c), 16);
            const int32_t got =
                SampleAt((c ? b : a).data(), size_t(r) * kSamples + i, bytes);
            ASSERT_EQ(got, want) << "record " << r << " channel " << c << " sample " << i;
          }
      }
    }
  }
  // Part of the acquisition fits a smaller buffer.
  std::vector<int32_t> a(2 * kSamples), b(2 * kSamples);
  void* buffers[2] = {a.data(), b.data()};
  // Two records from record 2 on need 2 * 1024 samples, exactly what these buffers hold, although
  // the whole acquisition needs 4096.
  EXPECT_EQ(ZYN_GetData(cu, 1, buffers, 2 * kSamples, 4, 2, 2, mask, 0, kSamples, 0), 1) << ErrorLines();
}

TEST_P(Gen5ModelsTest, EveryRecordReadKeepsToTheStatedBuffers) {
  const ModelFacts& m = Facts(GetParam());
  Opened();
  void* cu = m_cu;
  ASSERT_EQ(ZYN_MultiRecordSetup(cu, 1, 4, 1024), 1) << ErrorLines();
  ASSERT_EQ(ZYN_ArmTrigger(cu, 1), 1);
  for (int r = 0; r < 4; ++r)
    ASSERT_EQ(ZYN_SWTrig(cu, 1), 1);
  const unsigned char mask = m.channels == 2 ? 3 : 1;
  for (unsigned char bytes : {2, 4})
    ExpectRecordReadContract(cu, RecordReads(m.name), {unsigned(m.channels), mask, bytes, 1, 3, 1024},
                             [this] { return ErrorLines(); });
}

TEST_P(Gen5ModelsTest, OpensFromTheBootloader) {
  BoardProfile profile = Gen5ModelBoard(GetParam());
  Gen5Processor& p = Board(profile);
  // The boot state has to be set on the built processor before StartBoot, and Find comes last: it
  // must bring the board out of the bootloader with exactly one reboot.
  p.boot.enabled = true;
  p.boot.in_bootloader = true;
  p.StartBoot();
  ASSERT_EQ(Find(), 1) << ErrorLines();
  EXPECT_EQ(p.reboots, 1u);
  EXPECT_FALSE(p.InBootloader());
  EXPECT_EQ(Device<ZYNV5>().IsStartedOK(), 1);
}

TEST_P(Gen5ModelsTest, UsbOnlyBoardOnPcieIsResetAndNotOpened) {
  if (GetParam().transport != BoardTransport::kPCIe)
    GTEST_SKIP() << "a USB-only board opens on USB";
  BoardProfile profile = Gen5ModelBoard(GetParam());
  // The image changes in the profile before Board builds from it. It still carries the model's own
  // name, so a name mismatch cannot be what stops the open.
  profile.processor.eeproms[0x50] = BasicImage("-USB", "SPD-05318", GetParam().name);
  Board(profile);
  EXPECT_EQ(Find(), 0);
  EXPECT_THAT(DeviceLog(), HasSubstr("Device is USB only. Not usable as PCIe/PXIe.\n"));
  EXPECT_THAT(DeviceLog(), HasSubstr(std::string(GetParam().name) + " Device failed initialization\n"));
  EXPECT_EQ(m_alg->divider_codes.size(), 0u) << "the default configuration stopped at the check";
}

INSTANTIATE_TEST_SUITE_P(Models, Gen5ModelsTest, testing::ValuesIn(kModelBoards), PrintBoard);

class Zyn318Test : public Gen5ModelTest, public testing::WithParamInterface<Gen5Board> {
protected:
  ZYN318& Opened(uint32_t alg_revision = 8000) {
    Board(Gen5ModelBoard(GetParam()), alg_revision);
    EXPECT_EQ(Find(), 1) << ErrorLines();
    return Device<ZYN318>();
  }
};

struct OpenFault {
  const char* what;
  // Edits the profile before the board is built from it. It is a plain function pointer, so the
  // lambdas in the table may not capture anything.
  void (*apply)(BoardProfile&);
  BoardTransport only; // kSystemManager: on either transport
};

const OpenFault kOpenFaults[] = {
    {"hardware version 4", [](BoardProfile& p) { p.bcd_device = 4; }, BoardTransport::kUsb2},
    {"COM FPGA revision 0", [](BoardProfile& p) { p.processor.revision_low = 0; }, BoardTransport::kSystemManager},
    {"USB-only board on PCIe",
     [](BoardProfile& p) { p.processor.eeproms[0x50] = BasicImage("-USB", "SPD-05318", "ZYN318"); },
     BoardTransport::kPCIe},
};

class Zyn318OpenFaultTest : public Gen5ModelTest,
                            public testing::WithParamInterface<std::tuple<Gen5Board, OpenFault>> {};

TEST_P(Zyn318OpenFaultTest, FailsAfterReadingTheRevisionsAndTheProductName) {
  const Gen5Board& board = std::get<0>(GetParam());
  const OpenFault& fault = std::get<1>(GetParam());
  // Every fault is combined with every board, and a fault tied to one transport is skipped on the
  // other.
  if (fault.only != BoardTransport::kSystemManager && fault.only != board.transport)
    GTEST_SKIP() << "not on this transport";
  BoardProfile profile = Gen5ModelBoard(board);
  fault.apply(profile);
  Board(profile);
  EXPECT_EQ(Find(), 0);
  EXPECT_GE(m_processor->CountOf(130), 1u) << "the revisions are read";
  EXPECT_GE(m_processor->CountOf(210) + m_processor->CountOf(150), 1u) << "the EEPROM is read";
  EXPECT_THAT(DeviceLog(), HasSubstr("ZYN318 Device failed initialization\n"));
  if (fault.only != BoardTransport::kPCIe) {
    EXPECT_TRUE(m_alg->divider_codes.empty()) << "no default configuration ran";
    EXPECT_EQ(m_processor->CountOf(32), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Boards, Zyn318OpenFaultTest, testing::Combine(testing::ValuesIn(kZyn318Boards), testing::ValuesIn(kOpenFaults)),
    [](const testing::TestParamInfo<std::tuple<Gen5Board, OpenFault>>& info) {
      std::string name = PrintBoard({std::get<0>(info.param), info.index}) + "_" + std::get<1>(info.param).what;
      // Test names may hold only letters, digits and underscores, so "USB-only board on PCIe"
      // becomes USB_only_board_on_PCIe. The cast keeps a negative char away from isalnum, where it
      // would be undefined.
      for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c)))
          c = '_';
      return name;
    });

TEST_P(Zyn318Test, AFailingDefaultWriteStopsTheRestOfTheBank) {
  // The third row with a default.
  const regdef* row = rb_classic;
  // The counter goes up only on rows with a default, because && skips it for the others. The loop
  // stops on the third such row, or on the row with an empty name that closes the table.
  for (int seen = 0; row->name[0] != '\0'; ++row)
    if (row->write_default && ++seen == 3)
      break;
  BoardProfile profile = Gen5ModelBoard(GetParam());
  profile.processor.faults.failing_register = row->address;
  Board(profile);
  Gen5Processor& p = *m_processor;
  EXPECT_EQ(WhileTimePasses([&] { return Find(); }), 0);
  // Shows that the fault was really met, so Find did not fail for some other reason before it.
  EXPECT_GT(p.withheld, 0u) << "the board withheld the answer";
  const auto& writes = m_processor->RegisterWrites();

  // Rows behind the failing one must be absent from the write log. A row that shares its address
  // is passed over, since the failed attempt itself may have logged that address.
  for (const regdef* later = row + 1; later->name[0] != '\0'; ++later)
    if (later->write_default && later->address != row->address) {
      for (const auto& w : writes)
        ASSERT_NE(w.first, later->address) << later->name << " written after the failure";
    }
  EXPECT_EQ(m_processor->CountOf(32), 0u) << "no later step ran";
  EXPECT_TRUE(m_alg->divider_codes.empty());
}

TEST_P(Zyn318Test, AForeignProductNameWarnsAndStillOpens) {
  // The board is a ZYN318 whose EEPROM names a ZYN517. The mismatch only brings a warning, and the
  // device is still opened as a ZYN318.
  Board(Gen5ModelBoard(GetParam(), "ZYN517"));
  ASSERT_EQ(Find(), 1) << ErrorLines();
  EXPECT_EQ(Device<ZYN318>().IsStartedOK(), 1);
  EXPECT_THAT(DeviceLog(), HasSubstr("Device pID does not match EEPROM product name. Incorrect firmware used?\n"));
}

INSTANTIATE_TEST_SUITE_P(Boards, Zyn318Test, testing::ValuesIn(kZyn318Boards), PrintBoard);

} // namespace
