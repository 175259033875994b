// The ZYN6 SD-card backup through the exported functions: a circular
// acquisition backed up in the background and read back from the card, the
// card's sector counts, the refusals and the board's faults.
#include "Zyn6BackupImage.h"
#include "Zyn6SdCard.h"
#include "Zyn6Test.h"

#include "ZYNApi.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

using namespace zyntest;

namespace {

// Default board, four channels: 1000 samples a record make a 34560-byte
// circular buffer of three packets per channel (see the multi-record tests).
constexpr unsigned kChannels = 4;
constexpr unsigned kMask = 0x0F;
constexpr unsigned kRecords = 8;
constexpr unsigned kSamples = 1000;
constexpr unsigned kPackets = 3;
constexpr uint32_t kCircularBytes = 34560;
// (72 × 3840 + 511) / 512 data sectors and the two settings sectors.
constexpr int kSectors = 540 + 2;

class Zyn6SdBackup : public Zyn6CardOpen {
protected:
  void SetUp() override {
    Zyn6CardOpen::SetUp();
    m_device = Device6();
  }
  // A circular set-up of kRecords records on kMask, the card initialised.
  void SetUpAcquisition() {
    ASSERT_EQ(ZYN_MultiRecordSetChannelMask(m_cu, 1, kMask), 1);
    ASSERT_EQ(ZYN_MultiRecordSetup(m_cu, 1, kRecords, kSamples), 1) << ErrorLines();
    ASSERT_EQ(ZYN_SDCardInit(m_cu, 1), 1) << ErrorLines();
  }
  // A card an earlier acquisition wrote: its configuration and records.
  void WriteCard(const SDCardConfiguration& c) {
    m_card->WriteSector(0, &c, sizeof c);
    const std::vector<uint8_t> data = Zyn6PackedRecords(kRecords, kChannels, kMask, kPackets);
    for (size_t s = 0; s * 512 < data.size(); ++s)
      m_card->WriteSector(uint32_t(2 + s), data.data() + 512 * s, std::min<size_t>(512, data.size() - 512 * s));
  }
  SDCardConfiguration Configuration() {
    return Zyn6BackupConfiguration(kChannels, kMask, kRecords, kCircularBytes, kSamples);
  }
  struct Targets {
    std::vector<uint16_t> data[kChannels];
    void* pointers[8] = {};
    ZYNRecordHeader headers[kRecords] = {};
    unsigned bytes = 0;
    explicit Targets(unsigned samples = kSamples) {
      for (unsigned c = 0; c < kChannels; ++c) {
        data[c].assign(size_t(kRecords) * samples, 0);
        pointers[c] = data[c].data();
      }
      bytes = kRecords * samples * 2;
    }
  };
  int GetData(Targets& t, unsigned records = kRecords, unsigned char mask = kMask, unsigned start_record = 0,
              unsigned start_sample = 0) {
    return ZYN_SDCardBackupGetData(m_cu, 1, t.pointers, t.headers, t.bytes, 2, start_record, records, mask,
                                   start_sample, kSamples);
  }
  // Every record of every channel as the regions carried it.
  void ExpectModelSamples(const Targets& t, unsigned records = kRecords) {
    for (unsigned c = 0; c < kChannels; ++c)
      for (unsigned r = 0; r < records; ++r)
        for (unsigned i = 0; i < kSamples; ++i)
          ASSERT_EQ(t.data[c][size_t(r) * kSamples + i], Zyn6BackupSample(r, c, i))
              << "channel " << c << " record " << r << " sample " << i;
  }
  Zyn6Probe* m_device = nullptr;
};

TEST_F(Zyn6SdBackup, BackgroundBackupReadsBackAsTheBoardWroteIt) {
  SetUpAcquisition();
  ASSERT_EQ(ZYN_SDCardGetNofSectors(m_cu, 1), kSectors);
  ASSERT_EQ(ZYN_SDCardErase(m_cu, 1, 0, kSectors - 1), 1) << ErrorLines();
  ASSERT_EQ(ZYN_SDCardBackupSetAdditionalData(m_cu, 1, 7), 1);
  ASSERT_EQ(ZYN_SDCardBackupEnable(m_cu, 1, 1), 1) << ErrorLines();
  ASSERT_EQ(ZYN_ArmTrigger(m_cu, 1), 1) << ErrorLines();

  // The arm wrote the configuration sector.
  SDCardConfiguration written{};
  const std::vector<uint8_t> sector0 = m_card->Sector(0);
  std::memcpy(&written, sector0.data(), sizeof written);
  EXPECT_EQ(written.magic, 0xDEAD55AFu);
  EXPECT_EQ(written.version, 1u);
  EXPECT_EQ(written.size, 256u);
  EXPECT_STREQ(written.serial_number, "SPD06001");
  EXPECT_EQ(std::strlen(written.timestamp), 20u) << written.timestamp;
  EXPECT_EQ(written.nof_channels, kChannels);
  EXPECT_EQ(written.channel_mask, kMask);
  EXPECT_EQ(written.multirecord_enabled, 1u);
  EXPECT_EQ(written.chunk_size, 2880u);
  EXPECT_EQ(written.additional_data, 7u);
  EXPECT_EQ(written.circular_buffer_size, kCircularBytes);
  EXPECT_EQ(written.circular_buffer_memory_area, kRecords * kCircularBytes);
  for (unsigned k = 0; k < 8; ++k) {
    EXPECT_EQ(written.nof_records[k], k < kChannels ? kRecords : 0u) << k;
    EXPECT_EQ(written.record_length[k], k < kChannels ? kSamples : 0u) << k;
    EXPECT_EQ(written.sample_skip[k], k < kChannels ? 1u : 0u) << k;
  }

  // Waiting for the records, then writing, then done; progress only grows.
  unsigned status = 0, percent = 0;
  ASSERT_EQ(ZYN_SDCardBackupGetStatus(m_cu, 1, &status), 1);
  EXPECT_EQ(status & 0x70000, 0x10000u);
  ASSERT_EQ(ZYN_SDCardBackupGetProgress(m_cu, 1, &percent), 1);
  EXPECT_EQ(percent, 0u);
  ASSERT_TRUE(m_card->AcquisitionDone(Zyn6PackedRecords(kRecords, kChannels, kMask, kPackets)));
  unsigned seen = status, last_percent = 0, polls = 0;
  do {
    ASSERT_EQ(ZYN_SDCardBackupGetStatus(m_cu, 1, &status), 1);
    ASSERT_EQ(ZYN_SDCardBackupGetProgress(m_cu, 1, &percent), 1);
    EXPECT_GE(percent, last_percent);
    last_percent = percent;
    seen |= status;
  } while ((status & 0x70000) != 0 && ++polls < 1000000);
  m_card->JoinWriter();
  EXPECT_EQ(seen & 0x70000, 0x70000u) << "waiting, writing and finishing were reported";
  EXPECT_EQ(percent, 100u);
  EXPECT_EQ(m_card->DataSectorsWritten(), unsigned(kSectors - 2));
  ASSERT_EQ(ZYN_DisarmTrigger(m_cu, 1), 1) << ErrorLines();

  Targets t;
  ASSERT_EQ(GetData(t), 1) << ErrorLines();
  ExpectModelSamples(t);
  for (unsigned r = 0; r < kRecords; ++r) {
    EXPECT_EQ(t.headers[r].RecordNumber, r);
    EXPECT_EQ(t.headers[r].SerialNumber, 6001u);
    EXPECT_EQ(t.headers[r].RecordLength, kSamples);
  }

  // The card holds this acquisition: the next arm needs a fresh erase.
  EXPECT_EQ(ZYN_ArmTrigger(m_cu, 1), 0);
  EXPECT_TRUE(Logged("SD card is not erased. Unable to arm data collection.\n"));
}

// A program's status display polls the progress from its own thread while
// the acquisition's thread waits on the status bits.
TEST_F(Zyn6SdBackup, StatusPollsFromTwoThreadsDuringTheBackgroundWrite) {
  SetUpAcquisition();
  ASSERT_EQ(ZYN_SDCardErase(m_cu, 1, 0, kSectors - 1), 1);
  ASSERT_EQ(ZYN_SDCardBackupEnable(m_cu, 1, 1), 1);
  ASSERT_EQ(ZYN_ArmTrigger(m_cu, 1), 1) << ErrorLines();
  ASSERT_TRUE(m_card->AcquisitionDone(Zyn6PackedRecords(kRecords, kChannels, kMask, kPackets)));
  std::atomic<bool> done{false};
  std::atomic<unsigned> progress_failures{0}, backwards{0};
  std::thread display([&] {
    unsigned last = 0;
    while (!done.load()) {
      unsigned percent = 0;
      if (ZYN_SDCardBackupGetProgress(m_cu, 1, &percent) != 1)
        ++progress_failures;
      else if (percent < last)
        ++backwards;
      last = std::max(last, percent);
    }
  });
  unsigned status = 0, polls = 0;
  do
    ASSERT_EQ(ZYN_SDCardBackupGetStatus(m_cu, 1, &status), 1);
  while ((status & 0x70000) != 0 && ++polls < 1000000);
  done = true;
  display.join();
  m_card->JoinWriter();
  EXPECT_EQ(status & 0x70000, 0u);
  EXPECT_EQ(progress_failures.load(), 0u);
  EXPECT_EQ(backwards.load(), 0u);
  EXPECT_EQ(m_card->DataSectorsWritten(), unsigned(kSectors - 2));
}

TEST_F(Zyn6SdBackup, SectorCountsAndTheErasedRange) {
  // No set-up yet: the reader's range is one word, a0 = a1 = 0.
  EXPECT_EQ(ZYN_SDCardGetNofSectors(m_cu, 1), 3);
  SetUpAcquisition();
  // Erased up to the last sector but one, then in one call up to the last.
  ASSERT_EQ(ZYN_SDCardErase(m_cu, 1, 0, kSectors - 2), 1);
  EXPECT_EQ(m_device->SDCardBackupWriteConfiguration(), 0);
  EXPECT_TRUE(Logged("SD card is not erased. Unable to save settings.\n"));
  ASSERT_EQ(ZYN_SDCardErase(m_cu, 1, 0, kSectors - 1), 1);
  EXPECT_EQ(m_device->SDCardBackupWriteConfiguration(), 1) << ErrorLines();
  EXPECT_TRUE(Logged("SDCardErase(0, 541) -> 1\n"));
  // The whole reader range: 2^32 words, which 32 bits would count as none.
  ASSERT_TRUE(m_device->SetReaderRange(0, 0xFFFFFFFF));
  EXPECT_EQ(ZYN_SDCardGetNofSectors(m_cu, 1), 603979776 + 2);
  // A range that ends before it starts gives no count and no progress.
  ASSERT_TRUE(m_device->SetReaderRange(5, 2));
  EXPECT_EQ(ZYN_SDCardGetNofSectors(m_cu, 1), 0);
  unsigned percent = 0;
  EXPECT_EQ(ZYN_SDCardBackupGetProgress(m_cu, 1, &percent), 0);
  EXPECT_EQ(Count("Invalid multi-port address range [5, 2].\n"), 2u);
}

TEST_F(Zyn6SdBackup, SettingsWriterRefusesBeforeAnyCommand) {
  ASSERT_EQ(ZYN_SDCardInit(m_cu, 1), 1);
  const unsigned words[129] = {};
  const size_t before = m_board->board().Commands().size();
  EXPECT_EQ(m_device->SDCardBackupWriteSettings(words, 513, 0), 0);
  EXPECT_TRUE(Logged("Unable to write data to SD card. Invalid length. (Internal error).\n"));
  EXPECT_EQ(m_device->SDCardBackupWriteSettings(words, 512, 2), 0);
  EXPECT_TRUE(Logged("Unable to write data to SD card. Invalid sector. (Internal error).\n"));
  EXPECT_EQ(m_board->board().Commands().size(), before);
  // Sector 1 takes a whole sector.
  const unsigned settings[2] = {0x11223344, 0x55667788};
  EXPECT_EQ(m_device->SDCardBackupWriteSettings(settings, 8, 1), 1) << ErrorLines();
  const std::vector<uint8_t> s = m_card->Sector(1);
  EXPECT_EQ(std::memcmp(s.data(), settings, 8), 0);
}

TEST_F(Zyn6SdBackup, ReadBackRefusals) {
  WriteCard(Configuration());
  ASSERT_EQ(ZYN_SDCardInit(m_cu, 1), 1);
  Targets t;
  struct Case {
    const char* what;
    unsigned records;
    unsigned char mask;
    unsigned start_record, start_sample, bytes;
    const char* line;
  } cases[] = {
      {"start record 1", kRecords, kMask, 1, 0, t.bytes, "Parameter 'start_record_number' must be zero.\n"},
      {"start sample 1", kRecords, kMask, 0, 1, t.bytes, "Parameter 'start_sample' must be zero.\n"},
      {"more records than the card", kRecords + 1, kMask, 0, 0, t.bytes,
       "'number_of_records' parameter (9) is greater thanrecords parameter read from SD card (8).\n"},
      {"a channel the card lacks", kRecords, 0x1F, 0, 0, t.bytes,
       "Specified channel(s) are not available on SDcard. Channel mask from SD card 0xf, specified channel mask "
       "0x1f.\n"},
      {"no channel", kRecords, 0, 0, 0, t.bytes, "No channel of the channel mask 0x0 is on the SD card.\n"},
      {"a target one byte short", kRecords, kMask, 0, 0, t.bytes - 1, "target_buffer_size must be >= 16000.\n"},
  };
  for (const Case& c : cases) {
    t.bytes = c.bytes;
    EXPECT_EQ(ZYN_SDCardBackupGetData(m_cu, 1, t.pointers, t.headers, t.bytes, 2, c.start_record, c.records, c.mask,
                                      c.start_sample, kSamples),
              0)
        << c.what;
    EXPECT_TRUE(Logged(c.line)) << c.what;
    t.bytes = kRecords * kSamples * 2;
  }
  void* missing[8] = {t.pointers[0], nullptr, t.pointers[2], t.pointers[3]};
  EXPECT_EQ(ZYN_SDCardBackupGetData(m_cu, 1, missing, t.headers, t.bytes, 2, 0, kRecords, kMask, 0, kSamples), 0);
  EXPECT_TRUE(Logged("Invalid reference to memory for parameter 'target_buffers[1]'.\n"));
  EXPECT_EQ(ZYN_SDCardBackupGetData(m_cu, 1, nullptr, t.headers, t.bytes, 2, 0, kRecords, kMask, 0, kSamples), 0);
  EXPECT_TRUE(Logged("Invalid reference to memory for parameter 'target_buffers'.\n"));
  // Fewer records and channels than the card holds: those it asked for.
  Targets part;
  ASSERT_EQ(GetData(part, 3, 0x05), 1) << ErrorLines();
  EXPECT_TRUE(Logged("channel_mask parameter (0x5) is not equal to channel mask read from SD card (0xf). 0x5 will be "
                     "used.\n"));
  EXPECT_EQ(part.data[0][5], Zyn6BackupSample(0, 0, 5));
  EXPECT_EQ(part.data[2][2 * kSamples + 9], Zyn6BackupSample(2, 2, 9));
  EXPECT_EQ(part.data[1][5], 0u);
}

// Configurations the card may hold that cannot be read back: each fails
// with its line, and no sizes derived from it are used.
TEST_F(Zyn6SdBackup, DamagedConfigurationsFail) {
  ASSERT_EQ(ZYN_SDCardInit(m_cu, 1), 1);
  struct Case {
    const char* what;
    void (*damage)(SDCardConfiguration&);
    const char* line;
  } cases[] = {
      {"another magic", [](SDCardConfiguration& c) { c.magic = 0x12345678; }, "Failed to read settings from SD Card.\n"},
      {"another version", [](SDCardConfiguration& c) { c.version = 2; },
       "Failed to read settings from SD Card. Unsupported version: 2.\n"},
      {"nine channels", [](SDCardConfiguration& c) { c.nof_channels = 9; },
       "Number of channels saved is 9, maximum supported is 8.\n"},
      {"no circular buffer", [](SDCardConfiguration& c) { c.circular_buffer_size = 0; },
       "Circular buffer size from configuration was zero.\n"},
      // 0x48000000 bytes a record: past the memory area, and a 32-bit
      // product of the two would have wrapped to a small size.
      {"past the memory area", [](SDCardConfiguration& c) { c.circular_buffer_size = 0x20000000; },
       "bytes of records exceed the 0x48000000 byte memory area.\n"},
  };
  for (const Case& c : cases) {
    SDCardConfiguration config = Configuration();
    c.damage(config);
    WriteCard(config);
    Targets t;
    EXPECT_EQ(GetData(t), 0) << c.what;
    EXPECT_TRUE(Logged(c.line)) << c.what;
  }
  // The record is copied even when its checks fail.
  SDCardConfiguration config = Configuration();
  config.magic = 0x12345678;
  WriteCard(config);
  SDCardConfiguration read{};
  EXPECT_EQ(ZYN_SDCardBackupGetConfiguration(m_cu, 1, &read), 0);
  EXPECT_EQ(read.magic, 0x12345678u);
  EXPECT_EQ(read.circular_buffer_size, kCircularBytes);
}

TEST_F(Zyn6SdBackup, BoardFaults) {
  unsigned status = 0;
  // A busy writer: no initialisation, and its state in the status bits.
  m_card->faults.busy_writer = 3;
  EXPECT_EQ(ZYN_SDCardInit(m_cu, 1), 0);
  EXPECT_TRUE(Logged("Unable to initialize SD Card. Process busy. Code: 3\n"));
  ASSERT_EQ(ZYN_SDCardBackupGetStatus(m_cu, 1, &status), 1);
  EXPECT_EQ(status, 1u << 17);
  m_card->faults.busy_writer = 4;
  ASSERT_EQ(ZYN_SDCardBackupGetStatus(m_cu, 1, &status), 1);
  EXPECT_EQ(status, 1u << 18);
  m_card->faults.busy_writer = 0;

  // A disk status other than ready.
  m_card->faults.init_status = 0x3;
  EXPECT_EQ(ZYN_SDCardInit(m_cu, 1), 0);
  EXPECT_TRUE(Logged("SDInit failed disk stat code 0x00000003.\n"));
  m_card->faults.init_status = 0;
  ASSERT_EQ(ZYN_SDCardInit(m_cu, 1), 1);

  // A read whose response is not RES_OK.
  WriteCard(Configuration());
  m_card->faults.read_response = 5;
  std::vector<unsigned> buffer(128);
  EXPECT_EQ(ZYN_SDCardRead(m_cu, 1, buffer.data(), 0, 1), 0);
  EXPECT_TRUE(Logged("SD Card read command did not have RES_OK response code: 0x00000005.\n"));
  Targets t;
  EXPECT_EQ(GetData(t), 0);
  m_card->faults.read_response = 0;
  ASSERT_EQ(ZYN_SDCardRead(m_cu, 1, buffer.data(), 0, 1), 1) << ErrorLines();
  EXPECT_EQ(buffer[1], 0xDEAD55AFu);

  // No card.
  m_card->faults.no_card = true;
  int inserted = 1;
  ASSERT_EQ(ZYN_SDCardIsInserted(m_cu, 1, &inserted), 1);
  EXPECT_EQ(inserted, 0);
  EXPECT_EQ(ZYN_SDCardInit(m_cu, 1), 0);
  EXPECT_TRUE(Logged("No microSD card plugged in. Unable to initialize.\n"));
  EXPECT_EQ(ZYN_SDCardBackupEnable(m_cu, 1, 1), 0);
  EXPECT_TRUE(Logged("No microSD card plugged in. Can not enable SD card backup.\n"));
  EXPECT_EQ(GetData(t), 0);
  EXPECT_TRUE(Logged("SD card not plugged in.\n"));
}

TEST_F(Zyn6SdBackup, EnableAndArmRefusals) {
  EXPECT_EQ(ZYN_SDCardBackupEnable(m_cu, 1, 1), 0);
  EXPECT_TRUE(Logged("SD Card not initialized.\n"));
  EXPECT_EQ(ZYN_SDCardErase(m_cu, 1, 0, 2), 0);
  ASSERT_EQ(ZYN_SDCardInit(m_cu, 1), 1);
  EXPECT_EQ(ZYN_SDCardBackupEnable(m_cu, 1, 1), 0);
  EXPECT_TRUE(Logged("Cyclic buffers are not enabled. Can not enable SD card backup.\n"));
  SetUpAcquisition();
  ASSERT_EQ(ZYN_SDCardErase(m_cu, 1, 0, kSectors - 1), 1);
  ASSERT_EQ(ZYN_SDCardBackupEnable(m_cu, 1, 1), 1) << ErrorLines();
  // Daisy-chain triggering needs the board's place in the chain.
  ASSERT_EQ(ZYN_SetTriggerMode(m_cu, 1, 23), 1) << ErrorLines();
  EXPECT_EQ(ZYN_ArmTrigger(m_cu, 1), 0);
  EXPECT_TRUE(Logged("Daisy chain position not set. Unable to arm data collection.\n"));
  ASSERT_EQ(ZYN_SetTriggerMode(m_cu, 1, 1), 1);
  // A writer still busy refuses the arm; the erased range stays for the next.
  m_card->faults.busy_writer = 2;
  EXPECT_EQ(ZYN_ArmTrigger(m_cu, 1), 0);
  EXPECT_TRUE(Logged("Unable to write data to SD card. Process busy. Status 2\n"));
  m_card->faults.busy_writer = 0;
  ASSERT_EQ(ZYN_ArmTrigger(m_cu, 1), 1) << ErrorLines();
  // Disarmed before the records came: the waiting writer is reset and the
  // configuration sector erased.
  ASSERT_EQ(ZYN_DisarmTrigger(m_cu, 1), 1) << ErrorLines();
  EXPECT_TRUE(Logged("SDCardErase(0, 1) -> 1\n"));
  EXPECT_EQ(m_card->Sector(0), std::vector<uint8_t>(512, 0));
  ASSERT_EQ(ZYN_SDCardBackupEnable(m_cu, 1, 0), 1);
  EXPECT_EQ(m_board->board().Peek(zyn6board::kMultiPortReader + 0x10) & 0x5u, 0u);
}

class Zyn6WithoutSdCard : public Zyn6Open {};

TEST_F(Zyn6WithoutSdCard, OperationsNameTheMissingFeature) {
  ASSERT_EQ(FindZyn6(), 1) << ErrorLines();
  int inserted = 0;
  unsigned status = 0;
  EXPECT_EQ(ZYN_SDCardIsInserted(m_cu, 1, &inserted), 0);
  EXPECT_EQ(ZYN_SDCardBackupGetStatus(m_cu, 1, &status), 0);
  EXPECT_EQ(Count("Current firmware does not support SD card.\n"), 2u);
  EXPECT_EQ(ZYN_SDCardGetNofSectors(m_cu, 1), 0);
  EXPECT_TRUE(Logged("Current firmware does not support reading data from SD card.\n"));
  EXPECT_EQ(ZYN_SDCardBackupEnable(m_cu, 1, 1), 0);
  EXPECT_TRUE(Logged("Current firmware does not support writing data to SD card.\n"));
}

} // namespace
