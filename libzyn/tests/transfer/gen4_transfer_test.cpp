// The Gen4 record pipeline end to end: the real packer, dispatcher and DRAM
// flow controller drivers and the PCIe transport against the simulated
// Gen4 firmware behind the fake PCIe driver.
#include "Gen4FirmwareBuilder.h"
#include "Gen4Rig.h"
#include "StubDevice.h"
#include "TransportFixture.h"
#include "gen4/ips/Gen4_Mvr.h"
#include "Waits.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <atomic>
#include <functional>
#include <set>
#include <thread>
#include <vector>

using namespace zyntest;

namespace {

// Owns a rig per test and the helpers the tests share. Calls on the transfer follow one order: set
// the transfer parameters, optionally the readout parameters, start the transfer, start the
// firmware, then wait for and return records until the stop. In these tests 0 or a positive size
// means success, -1 a refused argument, -2 nothing ready yet, -4 a call in the wrong state, -5 a
// stopped acquisition and -9 a failure.
class Gen4TransferTest : public TransportTest {
protected:
  void SetUp() override {
    TransportTest::SetUp();
    // The rig is built on the fake driver and the base fixture's logger, so the base SetUp has to
    // run first. TearDown goes the other way round and drops the rig before the base fixture
    // cleans up.
    m_rig.reset(new Gen4Rig(m_driver.get(), *m_logger));
    ASSERT_TRUE(m_rig->ok());
    m_node = m_rig->node;
    m_firmware = m_rig->firmware.get();
    m_transfer = m_rig->transfer.get();
    m_config = Gen4Rig::Configuration("SPD-07500-X");
  }
  void TearDown() override {
    m_rig.reset();
    TransportTest::TearDown();
  }
  // Two channels of four buffers each.
  ZYNDataTransferParameters Parameters(int64_t record, int64_t buffer, int64_t metadata) {
    ZYNDataTransferParameters p;
    m_transfer->InitializeDataTransferParameters(p);
    m_rig->Layout(p, 2, 4, record, buffer, metadata);
    return p;
  }
  // channel is read and written: the caller passes a channel number, or -1 for any, and gets back
  // the channel served. The cast holds for single records only. Where the readout parameters ask
  // for arrays, the buffer is a ZYNRecordArray and the result counts records instead of bytes, so
  // those tests call WaitForRecordBuffer directly.
  int64_t Wait(int& channel, ZYNGen4Record*& record, ZYNDataReadoutStatus* status = nullptr) {
    void* b = nullptr;
    const int64_t size = m_transfer->WaitForRecordBuffer(&channel, &b, -1, status);
    record = static_cast<ZYNGen4Record*>(b);
    return size;
  }

  ScopedFakePCIeDriver m_driver;
  std::unique_ptr<Gen4Rig> m_rig;
  // Borrowed pointers, taken from the rig in SetUp. They must not be used once TearDown has reset
  // it.
  FakePCIeDriver::Node* m_node = nullptr;
  Gen4Firmware* m_firmware = nullptr;
  Gen4_DataTransfer* m_transfer = nullptr;
  Gen4_DataTransfer::DeviceConfiguration m_config{};
};

} // namespace

TEST_F(Gen4TransferTest, DefaultsAndIdleCalls) {
  ZYNDataTransferParameters t;
  EXPECT_EQ(m_transfer->InitializeDataTransferParameters(t), 6840);
  EXPECT_EQ(t.common.marker_mode, ZYN_MARKER_MODE_HOST_AUTO);
  EXPECT_EQ(t.common.write_lock_enabled, 1);
  EXPECT_EQ(t.channel[7].metadata_enabled, 1);
  ZYNDataReadoutParameters r;
  EXPECT_EQ(m_transfer->InitializeDataReadoutParameters(r), 344);
  EXPECT_EQ(r.channel[0].record_buffer_size_max, -1);
  EXPECT_EQ(r.channel[0].record_buffer_size_increment, 131072);
  EXPECT_EQ(r.channel[0].nof_record_buffers_max, 0);
  EXPECT_EQ(m_transfer->SetFirmwareType(ZYNFirmwareType(3)), -9);
  EXPECT_EQ(m_transfer->Lock(), -4);
  int c = 0;
  void* b = nullptr;
  // Before the first start a wait gives -4. After a stop the same call gives -5, so a reader can
  // tell a transfer that never ran from one that ended.
  EXPECT_EQ(m_transfer->WaitForRecordBuffer(&c, &b, 0, nullptr), -4);
  EXPECT_TRUE(LoggedLine("No active data transfer process."));
}

TEST_F(Gen4TransferTest, TransferParameterValidation) {
  struct Case {
    const char* name;
    void (*change)(ZYNDataTransferParameters&);
    const char* message;
  } cases[] = {
      {"packed counts",
       [](ZYNDataTransferParameters& p) {
         // Channels 0 and 1 already have four buffers each from the layout. Channel 2 joins them
         // with four and is accepted, so the message has to name channel 3, the one with two.
         p.common.packed_buffers_enabled = 1;
         p.channel[2].nof_buffers = 4;
         p.channel[2].record_size = 1024;
         p.channel[2].record_buffer_size = 4096;
         p.channel[2].metadata_buffer_size = 256;
         p.channel[3].nof_buffers = 2;
         p.channel[3].record_size = 1024;
         p.channel[3].record_buffer_size = 4096;
         p.channel[3].metadata_buffer_size = 256;
       },
       "Channel 3 is different from all others with 2 buffers instead of 4."},
      {"17 buffers", [](ZYNDataTransferParameters& p) { p.channel[0].nof_buffers = 17; },
       "The number of buffers specified for channel 0 ( 17) is not in the valid range: [0, 16]."},
      {"-1 buffers", [](ZYNDataTransferParameters& p) { p.channel[0].nof_buffers = -1; },
       "is not in the valid range: [0, 16]."},
      {"chunk",
       [](ZYNDataTransferParameters& p) {
         // The record is exactly two buffers long, so the sizes fit each other and only the
         // 4096-byte step of the buffer size is broken.
         p.channel[0].record_size = 6000;
         p.channel[0].record_buffer_size = 3000;
       },
       "The record buffer size '3000' must be a multiple of '4096' (channel 0)."},
      {"metadata", [](ZYNDataTransferParameters& p) { p.channel[0].metadata_buffer_size = 192; },
       "has to be at least 256 bytes when transferring 4 fixed length records"},
      {"metadata shorter than one header",
       [](ZYNDataTransferParameters& p) {
         // 4096 / 8192 is less than one record per buffer, but the header of the record still
         // needs a place, so the minimum is one header and not zero.
         p.channel[0].record_size = 8192;
         p.channel[0].metadata_buffer_size = 32;
       },
       "has to be at least 64 bytes when transferring 1 fixed length records per record transfer buffer. (1 * 64)."},
      {"infinite",
       [](ZYNDataTransferParameters& p) {
         p.channel[0].record_length_infinite_enabled = 1;
         p.channel[0].metadata_buffer_size = 128;
       },
       "has to be exactly 64 bytes when the record length is 'inifinite'."},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // Each case starts from fresh, valid parameters: four records of 1024 bytes in a 4096-byte
    // buffer, with 4 * 64 = 256 bytes of metadata. The refusal can then come only from the change
    // the case makes.
    ZYNDataTransferParameters p = Parameters(1024, 4096, 256);
    k.change(p);
    EXPECT_EQ(m_transfer->ValidateDataTransferParameters(p), -1);
    EXPECT_TRUE(LoggedLine(k.message));
  }
  ZYNDataTransferParameters p = Parameters(8192, 4096, 64);
  EXPECT_EQ(m_transfer->ValidateDataTransferParameters(p), 6840) << "8192 over 4096 with chunk 4096";
}

// Host record buffers are rounded up to a multiple of 4096 and end up in 32-bit fields, so the
// limit is 2^32 - 4096 = 4294963200: one byte more rounds up to 2^32, which is 0 in 32 bits. With
// packed buffers the sum over the active channels has to fit as well, here 2 * 3 GiB = 6442450944.
// Metadata sums are not rounded and may reach 2^32 - 1.
TEST_F(Gen4TransferTest, BufferSizesMustFitTheFieldsTheyAreWrittenTo) {
  constexpr int64_t kGiB = int64_t{1} << 30;
  struct Case {
    const char* name;
    int64_t record, buffer, metadata;
    bool packed, to_host;
    int want;
    const char* message;
  } cases[] = {
      {"rounds up past 2^32", 4294963201, 4294963201, 64, false, true, -1,
       "Invalid record buffer size '4294963201' for channel 0. The value exceeds 4294963200 bytes."},
      {"rounds up to 2^32 - 4096", 4294963200, 4294963200, 64, false, true, 6840, nullptr},
      {"peer memory is not rounded", 4294967295, 4294967295, 64, false, false, 6840, nullptr},
      {"packed records sum past 2^32", 3 * kGiB, 3 * kGiB, 64, true, true, -1,
       "Invalid packed record buffer size '6442450944' (the record buffer sizes of the active channels added up). "
       "The value exceeds 4294963200 bytes."},
      {"packed metadata sum past 2^32", 4096, 4096, 3 * kGiB, true, true, -1,
       "Invalid packed metadata buffer size '6442450944' (the metadata buffer sizes of the active channels added "
       "up). The value exceeds 4294967295 bytes."},
      {"packed sums within 2^32", 2 * kGiB - 4096, 2 * kGiB - 4096, 2 * kGiB - 1, true, true, 6840, nullptr},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    ZYNDataTransferParameters p = Parameters(k.record, k.buffer, k.metadata);
    p.common.packed_buffers_enabled = k.packed;
    p.common.transfer_records_to_host_enabled = k.to_host;
    EXPECT_EQ(m_transfer->ValidateDataTransferParameters(p), k.want);
    // Accepted cases end here, before the parameters are set, so the test never asks for buffers
    // of several gigabytes.
    if (k.message == nullptr)
      continue;
    EXPECT_TRUE(LoggedLine(k.message));
    // Also unvalidated, no host buffer of a size cut to 32 bits is asked for.
    EXPECT_EQ(m_transfer->SetDataTransferParameters(p), -1);
    EXPECT_TRUE(m_node->buffers.empty());
  }
}

// 2^31 is one more than a signed 32-bit integer holds, so a size that passed through an int on its
// way would come back negative. The header counts samples instead of bytes: at two bytes each the
// record has 2^30.
TEST_F(Gen4TransferTest, RecordOfTwoGibibytesKeepsItsSize) {
  // One transfer buffer; the firmware writes its header and marker only, so
  // the buffer's pages are never touched.
  const int64_t size = int64_t{1} << 31;
  ZYNDataTransferParameters p;
  m_transfer->InitializeDataTransferParameters(p);
  m_rig->Layout(p, 1, 1, size, size, 64);
  ASSERT_EQ(m_transfer->ValidateDataTransferParameters(p), 6840);
  ASSERT_EQ(m_transfer->SetDataTransferParameters(p), 6840);
  ASSERT_EQ(m_transfer->StartDataTransfer(m_config), 0);
  m_firmware->Start();
  int c = 0;
  ZYNGen4Record* r = nullptr;
  ASSERT_EQ(Wait(c, r), size);
  EXPECT_EQ(r->size, size);
  EXPECT_EQ(r->data, p.channel[0].record_buffer[0]);
  ASSERT_NE(r->header, nullptr);
  EXPECT_EQ(r->header->RecordLength, uint32_t(size / 2));
  EXPECT_EQ(m_transfer->ReturnRecordBuffer(0, r), 0);
  EXPECT_EQ(m_transfer->StopDataTransfer(), -5);
}

TEST_F(Gen4TransferTest, ArraysOfMoreRecordsThanTheirCountHoldsAreRefusedAtStart) {
  // 2^31 + 4096 one-byte records in one buffer would make an array whose
  // 32-bit count turns negative, and its buffer would never be cut.
  const int64_t size = (int64_t{1} << 31) + 4096;
  ZYNDataTransferParameters p;
  m_transfer->InitializeDataTransferParameters(p);
  m_rig->Layout(p, 1, 1, 1, size, 64);
  // With metadata on, each of the one-byte records would need a 64-byte header. Switching it off
  // keeps the layout valid, so that the count of the array is what gets refused.
  p.channel[0].metadata_enabled = 0;
  p.channel[0].metadata_buffer_size = 0;
  ASSERT_EQ(m_transfer->SetDataTransferParameters(p), 6840);
  ZYNDataReadoutParameters rd;
  m_transfer->InitializeDataReadoutParameters(rd);
  // -1 makes one array of all the records in a transfer buffer, here 2^31 + 4096 = 2147487744.
  // Both setters accept their part; the product of the two is refused when the transfer starts.
  rd.channel[0].nof_record_buffers_in_array = -1;
  ASSERT_EQ(m_transfer->SetDataReadoutParameters(rd), 344);
  EXPECT_EQ(m_transfer->StartDataTransfer(m_config), -1);
  EXPECT_TRUE(LoggedLine("The number of record buffers in each array for channel 0 exceeds 2147483647: 2147487744."));
}

TEST_F(Gen4TransferTest, BuffersAreAllocatedPerChannelThenMarkers) {
  ZYNDataTransferParameters p = Parameters(4096, 16384, 256);
  ASSERT_EQ(m_transfer->SetDataTransferParameters(p), 6840);
  // Two channels times four record and four metadata buffers make 16, and the markers of both
  // channels share one more. Index 0 to 3 are the record buffers of channel 0, 4 to 7 its metadata
  // buffers, 8 to 15 the same for channel 1, and 16 the markers.
  ASSERT_EQ(m_node->buffers.size(), 17u);
  EXPECT_EQ(m_node->buffers[0].size, 16384u);
  EXPECT_EQ(m_node->buffers[4].size, 256u);
  EXPECT_EQ(m_node->buffers[8].size, 16384u);
  EXPECT_EQ(m_node->buffers[16].size, 160u);
  // The marker buffer of 160 bytes is split evenly between the two channels, so the part of
  // channel 1 begins 80 bytes in.
  EXPECT_EQ(p.channel[1].marker_buffer_bus_address[0], m_node->buffers[16].bus_address + 80);
  EXPECT_EQ(p.channel[0].record_buffer_bus_address[1], m_node->buffers[1].bus_address);
  ZYNDataTransferParameters back;
  ASSERT_EQ(m_transfer->GetDataTransferParameters(back), 6840);
  EXPECT_EQ(back.channel[1].nof_buffers, 4);
  EXPECT_EQ(back.channel[1].metadata_buffer_bus_address[2], p.channel[1].metadata_buffer_bus_address[2]);
}

// A transport without peer-to-peer buffers answers "not supported" to the
// allocation: the set is refused, instead of going on with null host
// buffers (the marker buffers cleared through them) and bus address 0.
TEST_F(Gen4TransferTest, TransportWithoutP2pBuffersRefusesTheSet) {
  StubTransport no_p2p;
  Gen4_DataTransfer transfer(no_p2p, *m_logger, *m_rig->path);
  ASSERT_EQ(transfer.SetFirmwareType(ZYN_FIRMWARE_TYPE_FWKLA), 0);
  ZYNDataTransferParameters p;
  transfer.InitializeDataTransferParameters(p);
  m_rig->Layout(p, 2, 4, 4096, 16384, 256);
  ASSERT_LT(p.common.marker_mode, ZYN_MARKER_MODE_USER_ADDR);
  EXPECT_EQ(transfer.SetDataTransferParameters(p), -1);
}

TEST_F(Gen4TransferTest, FailedReleaseGivesNineAndTheRecordIsNotReturnedAgain) {
  ZYNDataTransferParameters p = Parameters(4096, 16384, 256);
  ASSERT_EQ(m_transfer->SetDataTransferParameters(p), 6840);
  ASSERT_EQ(m_transfer->StartDataTransfer(m_config), 0);
  m_firmware->Start();
  std::vector<ZYNGen4Record*> records;
  for (int k = 0; k < 4; ++k) {
    int c = 0;
    ZYNGen4Record* r = nullptr;
    ASSERT_EQ(Wait(c, r), 4096);
    records.push_back(r);
  }
  // The unlock register of channel 0, on the page after the two controlled ones.
  m_node->board.FailWrites(m_firmware->DispatcherAddress(3, 0));
  // A transfer buffer of 16384 bytes holds four records, and its unlock register is written only
  // when the last of them comes back. The first three returns therefore succeed although writes to
  // that register fail, and the fourth one meets the fault.
  for (int k = 0; k < 3; ++k)
    ASSERT_EQ(m_transfer->ReturnRecordBuffer(0, records[k]), 0);
  EXPECT_EQ(m_transfer->ReturnRecordBuffer(0, records[3]), -9);
  EXPECT_TRUE(LoggedLine("Failed to unlock buffer (0, 0)."));
  EXPECT_EQ(m_transfer->ReturnRecordBuffer(0, records[3]), -1) << "left the buckets";
  // Lets the writes through again, so that the stop and the second acquisition run against a
  // working board.
  m_node->board.FailWrites(m_firmware->DispatcherAddress(3, 0), false);
  EXPECT_EQ(m_transfer->StopDataTransfer(), -5);
  // The object the failed release kept is back in the pool: the next
  // acquisition runs, and the sanitizer build's leak check finds nothing.
  m_firmware->Stop();
  ASSERT_EQ(m_transfer->StartDataTransfer(m_config), 0);
  m_firmware->Start();
  int c = 0;
  ZYNGen4Record* r = nullptr;
  ASSERT_EQ(Wait(c, r), 4096);
  EXPECT_EQ(m_transfer->ReturnRecordBuffer(0, r), 0);
  EXPECT_EQ(m_transfer->StopDataTransfer(), -5);
}

// The same for an array whose only buffer fails to go back: a second return
// is refused, and the sanitizer build's leak check finds the array freed.
TEST_F(Gen4TransferTest, FailedReleaseOfAnArrayGivesNineAndLosesNoMemory) {
  ZYNDataTransferParameters p = Parameters(4096, 16384, 256);
  ASSERT_EQ(m_transfer->SetDataTransferParameters(p), 6840);
  ZYNDataReadoutParameters rd;
  m_transfer->InitializeDataReadoutParameters(rd);
  rd.channel[0].nof_record_buffers_in_array = -1;
  ASSERT_EQ(m_transfer->SetDataReadoutParameters(rd), 344);
  // Channel 0 gets one buffer and channel 1 none, so the only array there is holds the four
  // records of buffer 0. Its return is the one that has to unlock the buffer.
  m_firmware->LimitBuffers(0, 1);
  m_firmware->LimitBuffers(1, 0);
  ASSERT_EQ(m_transfer->StartDataTransfer(m_config), 0);
  m_firmware->Start();
  int c = 0;
  void* array = nullptr;
  // For an array the wait gives the number of records, 16384 / 4096 = 4, and not a size in bytes.
  ASSERT_EQ(m_transfer->WaitForRecordBuffer(&c, &array, -1, nullptr), 4);
  m_node->board.FailWrites(m_firmware->DispatcherAddress(3, 0));
  EXPECT_EQ(m_transfer->ReturnRecordBuffer(0, array), -9);
  EXPECT_TRUE(LoggedLine("Failed to unlock buffer (0, 0)."));
  EXPECT_EQ(m_transfer->ReturnRecordBuffer(0, array), -1) << "left the buckets";
  m_node->board.FailWrites(m_firmware->DispatcherAddress(3, 0), false);
  EXPECT_EQ(m_transfer->StopDataTransfer(), -5);
}

// Follows one acquisition from the first record to a restart. A transfer buffer is shared by four
// records and goes back to the firmware with the last of them, in whatever order they are
// returned; the unlock counter of the simulated firmware shows when that happens.
TEST_F(Gen4TransferTest, RecordsOfTwoChannelsGoBackOnceAllAreReturned) {
  ZYNDataTransferParameters p = Parameters(4096, 16384, 256);
  ASSERT_EQ(m_transfer->SetDataTransferParameters(p), 6840);
  ASSERT_EQ(m_transfer->StartDataTransfer(m_config), 0);
  m_firmware->Start();

  std::vector<ZYNGen4Record*> first;
  for (int k = 0; k < 4; ++k) {
    int c = 0;
    ZYNGen4Record* r = nullptr;
    ZYNDataReadoutStatus status{};
    ASSERT_EQ(Wait(c, r, &status), 4096);
    EXPECT_EQ(status.flags, 0u);
    // Records are handed out in place: record k points 4096 * k bytes into the transfer buffer and
    // its header 64 * k bytes into the metadata buffer. That is why the buffer may not be unlocked
    // while one of its records is still out.
    EXPECT_EQ(static_cast<uint8_t*>(r->data), static_cast<uint8_t*>(p.channel[0].record_buffer[0]) + 4096 * k);
    ASSERT_NE(r->header, nullptr);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(r->header), static_cast<uint8_t*>(p.channel[0].metadata_buffer[0]) + 64 * k);
    EXPECT_EQ(r->header->RecordNumber, uint32_t(k));
    EXPECT_EQ(r->header->RecordLength, 2048u);
    EXPECT_EQ(r->header->Timestamp, 1000u * k);
    EXPECT_EQ(r->header->Channel, 0);
    // The configured serial is SPD-07500-X; the header keeps its first nine characters.
    EXPECT_STREQ(r->header->SerialNumber, "SPD-07500");
    first.push_back(r);
  }
  // Read before the first return, so that the checks below count only the unlocks these four
  // returns cause.
  const uint64_t unlocks = m_firmware->Unlocks(0);
  for (int k : {2, 0, 3}) // any order
    ASSERT_EQ(m_transfer->ReturnRecordBuffer(0, first[k]), 0);
  EXPECT_EQ(m_firmware->Unlocks(0), unlocks) << "one record of buffer 0 is still out";
  ASSERT_EQ(m_transfer->ReturnRecordBuffer(0, first[1]), 0);
  EXPECT_EQ(m_firmware->Unlocks(0), unlocks + 1);
  EXPECT_EQ(m_transfer->ReturnRecordBuffer(0, first[1]), -1) << "returned twice";

  // Any-channel waits report the channel they served.
  int per_channel[2] = {0, 0};
  // Eight records of each channel are two full transfer buffers. Returning each record at once
  // keeps buffers going back to the firmware, so that neither channel runs dry during the loop.
  while (per_channel[0] < 8 || per_channel[1] < 8) {
    int c = -1;
    ZYNGen4Record* r = nullptr;
    ASSERT_EQ(Wait(c, r), 4096);
    ASSERT_TRUE(c == 0 || c == 1);
    EXPECT_EQ(r->header->Channel, c);
    ++per_channel[c];
    ASSERT_EQ(m_transfer->ReturnRecordBuffer(c, r), 0);
  }
  EXPECT_EQ(m_transfer->Lock(), 0);
  // TryLock gives -2 while the lock is taken, where Lock would wait, so Unlock has to follow
  // before the test goes on.
  EXPECT_EQ(m_transfer->TryLock(), -2);
  EXPECT_EQ(m_transfer->Unlock(), 0);
  int c = 0;
  ZYNGen4Record* held = nullptr;
  // Kept across the stop on purpose. The stop takes back the records that are still out, so the
  // pointer must not be used afterwards, and its return is refused instead of being counted for a
  // buffer of the next run.
  ASSERT_EQ(Wait(c, held), 4096);
  EXPECT_EQ(m_transfer->StopDataTransfer(), -5);
  EXPECT_EQ(m_transfer->ReturnRecordBuffer(0, held), -1) << "freed by the stop";
  void* b = nullptr;
  EXPECT_EQ(m_transfer->WaitForRecordBuffer(&c, &b, 0, nullptr), -5);

  // A restart begins again at record 0.
  m_firmware->Stop();
  m_firmware->LimitBuffers(0, ~uint64_t{0});
  ASSERT_EQ(m_transfer->StartDataTransfer(m_config), 0);
  m_firmware->Start();
  ZYNGen4Record* r = nullptr;
  c = 0;
  ASSERT_EQ(Wait(c, r), 4096);
  EXPECT_EQ(r->header->RecordNumber, 0u);
  EXPECT_EQ(m_transfer->StopDataTransfer(), -5);
}

TEST_F(Gen4TransferTest, SecondStartIsRefusedAndTheAcquisitionRunsOn) {
  ZYNDataTransferParameters p = Parameters(4096, 16384, 256);
  ASSERT_EQ(m_transfer->SetDataTransferParameters(p), 6840);
  ASSERT_EQ(m_transfer->StartDataTransfer(m_config), 0);
  m_firmware->Start();
  int c = 0;
  ZYNGen4Record* held = nullptr;
  ASSERT_EQ(Wait(c, held), 4096);
  ASSERT_EQ(m_transfer->StartDataTransfer(m_config), -4);
  EXPECT_TRUE(LoggedLine("Cannot start a new data transfer process while another is active."));
  // Nothing was reset or freed: the held record is still known, and the
  // firmware goes on where it was instead of restarting at record 0.
  EXPECT_EQ(m_transfer->ReturnRecordBuffer(0, held), 0);
  // Records 1 to 11 complete the first three buffers, so the transfer is seen to hand out, release
  // and carry on well past the refused start.
  for (uint32_t k = 1; k < 12; ++k) {
    ZYNGen4Record* r = nullptr;
    c = 0;
    ASSERT_EQ(Wait(c, r), 4096);
    EXPECT_EQ(r->header->RecordNumber, k);
    ASSERT_EQ(m_transfer->ReturnRecordBuffer(0, r), 0);
  }
  EXPECT_EQ(m_transfer->StopDataTransfer(), -5);
}

// A record of 65536 bytes takes 65536 / 16384 = 4 transfer buffers. With incomplete records
// enabled each buffer is handed out as it fills. The header describes the finished record, so the
// first three pieces come without one and carry the incomplete flag, and the last piece brings the
// header with the length of the whole record, 65536 / 2 = 32768 samples.
TEST_F(Gen4TransferTest, LongRecordsArriveInPieces) {
  ZYNDataTransferParameters p = Parameters(65536, 16384, 64);
  ASSERT_EQ(m_transfer->SetDataTransferParameters(p), 6840);
  ZYNDataReadoutParameters rd;
  m_transfer->InitializeDataReadoutParameters(rd);
  rd.channel[0].incomplete_records_enabled = 1;
  rd.channel[1].incomplete_records_enabled = 1;
  ASSERT_EQ(m_transfer->SetDataReadoutParameters(rd), 344);
  ASSERT_EQ(m_transfer->StartDataTransfer(m_config), 0);
  m_firmware->Start();
  for (int k = 0; k < 4; ++k) {
    int c = 0;
    ZYNGen4Record* r = nullptr;
    ZYNDataReadoutStatus status{};
    ASSERT_EQ(Wait(c, r, &status), 16384);
    if (k < 3) {
      EXPECT_EQ(r->header, nullptr);
      EXPECT_EQ(status.flags, uint32_t(ZYN_DATA_READOUT_STATUS_FLAGS_INCOMPLETE));
    } else {
      ASSERT_NE(r->header, nullptr);
      EXPECT_EQ(status.flags, 0u);
      EXPECT_EQ(r->header->RecordLength, 32768u);
    }
    ASSERT_EQ(m_transfer->ReturnRecordBuffer(0, r), 0);
  }
  EXPECT_EQ(m_transfer->SetDataReadoutParameters(rd), -4) << "refused while running";
  EXPECT_EQ(m_transfer->StopDataTransfer(), -5);
}

// Arrays of three do not line up with buffers of four records: the first holds records 0 to 2, the
// second records 3 to 5. Record 3 is the last one of buffer 0 and record 4 the first one of buffer
// 1, so buffer 0 is shared by both arrays and goes back only once both are returned.
TEST_F(Gen4TransferTest, ArraysSpanBuffers) {
  ZYNDataTransferParameters p = Parameters(4096, 16384, 256);
  ASSERT_EQ(m_transfer->SetDataTransferParameters(p), 6840);
  ZYNDataReadoutParameters rd;
  m_transfer->InitializeDataReadoutParameters(rd);
  rd.channel[0].nof_record_buffers_in_array = 3;
  ASSERT_EQ(m_transfer->SetDataReadoutParameters(rd), 344);
  ASSERT_EQ(m_transfer->StartDataTransfer(m_config), 0);
  m_firmware->LimitBuffers(1, 0);
  m_firmware->Start();
  int c = 0;
  void* b = nullptr;
  ASSERT_EQ(m_transfer->WaitForRecordBuffer(&c, &b, -1, nullptr), 3);
  auto* a1 = static_cast<ZYNRecordArray*>(b);
  ASSERT_EQ(m_transfer->WaitForRecordBuffer(&c, &b, -1, nullptr), 3);
  auto* a2 = static_cast<ZYNRecordArray*>(b);
  auto rec = [](ZYNRecordArray* a, int k) { return reinterpret_cast<ZYNGen4Record*>(a->records[k]); };
  EXPECT_EQ(rec(a1, 0)->header->RecordNumber, 0u);
  EXPECT_EQ(rec(a2, 0)->header->RecordNumber, 3u);
  EXPECT_EQ(rec(a2, 1)->data, p.channel[0].record_buffer[1]);
  const uint64_t unlocks = m_firmware->Unlocks(0);
  ASSERT_EQ(m_transfer->ReturnRecordBuffer(0, a1), 0);
  EXPECT_EQ(m_firmware->Unlocks(0), unlocks) << "buffer 0 waits for the second array";
  ASSERT_EQ(m_transfer->ReturnRecordBuffer(0, a2), 0);
  // Only buffer 0 is complete. Records 6 and 7 of buffer 1 have not been returned, so that buffer
  // stays with the host.
  EXPECT_EQ(m_firmware->Unlocks(0), unlocks + 1);
  EXPECT_EQ(m_transfer->StopDataTransfer(), -5);
}

// An array completed by a record in the middle of a transfer buffer, taken
// and returned before the rest of the buffer is cut: the buffer stays with
// the host, as its later records still point into it. An any-channel reader
// is held where it first goes to sleep inside its wait, with the queues'
// wake-up lock taken: the next record the transfer thread queues then stops
// it in the wake-up, right after the entry is counted, and a reader of that
// one channel takes and returns the entry before the thread goes on.
TEST_F(Gen4TransferTest, ArrayReturnedMidBufferKeepsTheBufferLocked) {
  SimClock& clock = m_clock.get();
  SimClock::Thread sleeper;
  // Runs on every way out, also after a failed ASSERT. The held threads have to be released before
  // the stop and the join, as a thread still held could not come to its end and the join would
  // wait for it forever.
  struct Restore {
    std::function<void()> f;
    ~Restore() { f(); }
  } restore{[&] {
    clock.Release();
    if (sleeper.joinable()) {
      m_transfer->StopDataTransfer(); // wakes the sleeper where the test failed early
      sleeper.join();
    }
  }};
  ZYNDataTransferParameters p = Parameters(4096, 16384, 256);
  ASSERT_EQ(m_transfer->SetDataTransferParameters(p), 6840);
  ZYNDataReadoutParameters rd;
  m_transfer->InitializeDataReadoutParameters(rd);
  rd.channel[0].nof_record_buffers_in_array = 3;
  ASSERT_EQ(m_transfer->SetDataReadoutParameters(rd), 344);
  ASSERT_EQ(m_transfer->StartDataTransfer(m_config), 0);
  // Two buffers hold records 0 to 7, which make two full arrays, 0 to 2 and 3 to 5, and leave 6
  // and 7 over for a third.
  m_firmware->LimitBuffers(0, 2);
  m_firmware->LimitBuffers(1, 0);
  void* held = nullptr;
  std::atomic<bool> woke{false}, taken{false};
  std::atomic<std::thread::id> reader{};
  SimClock::Hold hold;
  hold.keeps_mutex = true;
  hold.answer = ETIMEDOUT;
  // Picks the reader thread, and only the first time it goes to sleep: taken is set by that first
  // match, so later sleeps of the same thread pass. The comparison comes first, so other threads
  // never use up the single match.
  hold.takes = [&] { return std::this_thread::get_id() == reader.load() && !taken.exchange(true); };
  clock.HoldThreads(hold);
  // The reader stores its own id before it waits, because the hold recognises it by that id.
  sleeper = clock.Start([&] {
    reader = std::this_thread::get_id();
    int any = -1;
    EXPECT_EQ(m_transfer->WaitForRecordBuffer(&any, &held, -1, nullptr), 3);
    woke = true;
  });
  // The firmware may start only when the reader is held. woke ends the wait early if the reader
  // came through without being stopped, and the assertion below then reports it.
  WaitUntil([&] { return !clock.Held().empty() || woke; });
  ASSERT_FALSE(clock.Held().empty()) << "the reader is held in its wait";
  m_firmware->Start();
  int c = 0;
  void* first = nullptr;
  // Polled: a read that waits would sleep on the wake-up the sleeper holds.
  int64_t got = -2;
  EXPECT_TRUE(WaitUntil([&] { return (got = m_transfer->WaitForRecordBuffer(&c, &first, 0, nullptr)) != -2; }));
  ASSERT_EQ(got, 3);
  ASSERT_EQ(m_transfer->ReturnRecordBuffer(0, first), 0);
  // All records handed out from buffer 0 are back at this point, yet record 3 is still to be cut
  // from it. Counting returned records alone would release the buffer here, and the firmware could
  // write over record 3.
  EXPECT_EQ(m_firmware->Unlocks(0), 0u) << "record 3 of buffer 0 is not cut yet";
  clock.Release();
  sleeper.join();
  ASSERT_NE(held, nullptr);
  auto* second = static_cast<ZYNRecordArray*>(held);
  // The entry the reader was woken for has been taken by the other caller, so the reader has to
  // look again and gets the next array, which starts at record 3.
  EXPECT_EQ(reinterpret_cast<ZYNGen4Record*>(second->records[0])->header->RecordNumber, 3u);
  ASSERT_EQ(m_transfer->ReturnRecordBuffer(0, second), 0);
  EXPECT_EQ(m_firmware->Unlocks(0), 1u) << "buffer 1 is held by the array of records 6 and 7";
  EXPECT_EQ(m_transfer->StopDataTransfer(), -5);
}

// A caller waiting for records cuts the completed buffers itself: it is
// served, in order, while the transfer thread, idle before the board sends
// anything, stays held in its sleep.
TEST_F(Gen4TransferTest, WaitingCallerCutsBuffersWhileTheThreadIsAway) {
  SimClock& clock = m_clock.get();
  struct Restore {
    std::function<void()> f;
    ~Restore() { f(); }
  } restore{[&] {
    clock.Release();
    m_transfer->StopDataTransfer();
  }};
  ZYNDataTransferParameters p = Parameters(4096, 16384, 256);
  ASSERT_EQ(m_transfer->SetDataTransferParameters(p), 6840);
  m_firmware->LimitBuffers(0, 3);
  m_firmware->LimitBuffers(1, 0);
  SimClock::Hold hold;
  // Holds threads that sleep for a time, not those that wait on a condition. This catches the
  // transfer thread in its idle sleep and leaves the waiting caller free to run.
  hold.conditions = false;
  hold.sleeps = true;
  clock.HoldThreads(hold);
  ASSERT_EQ(m_transfer->StartDataTransfer(m_config), 0);
  // The firmware starts only after the transfer thread is held; otherwise the thread might cut the
  // first buffer itself and the test would prove nothing.
  EXPECT_TRUE(WaitUntil([&] { return !clock.Held().empty(); }));
  m_firmware->Start();
  for (uint32_t k = 0; k < 12; ++k) {
    // Alternates between a wait on channel 0 and one on any channel, so both ways of waiting have
    // to cut buffers. The twelve records are the three buffers the firmware is limited to.
    int c = k % 2 == 0 ? 0 : -1;
    ZYNGen4Record* r = nullptr;
    ASSERT_EQ(Wait(c, r), 4096);
    EXPECT_EQ(c, 0);
    ASSERT_NE(r->header, nullptr);
    EXPECT_EQ(r->header->RecordNumber, k);
    ASSERT_EQ(m_transfer->ReturnRecordBuffer(c, r), 0);
  }
  EXPECT_EQ(m_firmware->Unlocks(0), 3u);
  // Exactly one thread is held, and still the same one, so each of the twelve records was cut by
  // the caller.
  EXPECT_EQ(clock.Held().size(), 1u) << "the transfer thread stayed asleep";
  clock.Release();
  EXPECT_EQ(m_transfer->StopDataTransfer(), -5);
}

// A caller that waits cuts for itself, and the thread leaves it the
// cutting; once it only polls (no time-out), which does not cut, the thread
// cuts for it again.
TEST_F(Gen4TransferTest, CallerThatTurnsToPollingIsServedByTheThread) {
  ZYNDataTransferParameters p = Parameters(4096, 16384, 256);
  ASSERT_EQ(m_transfer->SetDataTransferParameters(p), 6840);
  m_firmware->LimitBuffers(1, 0);
  // Gated firmware fills buffers only when triggered. Each trigger releases four records, one
  // transfer buffer, which lets the test decide how the caller behaves before the next buffer
  // arrives.
  m_firmware->SetGated(true);
  ASSERT_EQ(m_transfer->StartDataTransfer(m_config), 0);
  m_firmware->Start();
  for (uint32_t k = 0; k < 8; ++k) {
    // The second buffer is filled only once the caller polls.
    if (k % 4 == 0)
      m_firmware->Trigger(0, 4);
    int c = 0;
    void* b = nullptr;
    // The first four records are read with a time-out of 1000. For the later ones -2 is set as if
    // a wait had found nothing, so they go straight to the polling loop and nothing but the
    // transfer thread can cut them.
    int64_t got = k < 4 ? m_transfer->WaitForRecordBuffer(&c, &b, 1000, nullptr) : -2;
    // Polls until served, time moving on while the transfer thread sleeps.
    if (got == -2)
      WaitUntil([&] { return (got = m_transfer->WaitForRecordBuffer(&c, &b, 0, nullptr)) != -2; });
    ASSERT_EQ(got, 4096) << "record " << k;
    auto* r = static_cast<ZYNGen4Record*>(b);
    EXPECT_EQ(r->header->RecordNumber, k);
    ASSERT_EQ(m_transfer->ReturnRecordBuffer(c, r), 0);
  }
  EXPECT_EQ(m_firmware->Unlocks(0), 2u);
  EXPECT_EQ(m_transfer->StopDataTransfer(), -5);
}

namespace {

// Runs body(t) for t = 0 .. n-1 on n threads released together.
// They are threads of the simulated clock, joined through it.
void RunTogether(int n, const std::function<void(int)>& body) {
  std::atomic<int> ready{0};
  std::vector<SimClock::Thread> threads;
  for (int t = 0; t < n; ++t)
    threads.push_back(SimClock::Current()->Start([&, t] {
      ready.fetch_add(1);
      // Each thread waits here until all n have counted themselves, so that the bodies overlap
      // instead of running one after the other as the threads are created.
      WaitUntil([&] { return ready.load() >= n; });
      body(t);
    }));
  for (auto& thread : threads)
    thread.join();
}

} // namespace

// Returning is a claim that one caller wins. For single records four threads make 4 * 4 = 16
// calls, of which 4 are accepted and 12 refused; for arrays of two there are two arrays in a
// buffer, so 8 calls give 2 and 6. A record counted twice would make the buffer go back early,
// while a caller still reads from it.
TEST_F(Gen4TransferTest, ConcurrentReturnsOfOneRecordOrArrayCountItOnce) {
  for (int per_array : {0, 2}) {
    SCOPED_TRACE(per_array == 0 ? "single records" : "arrays of two");
    ZYNDataTransferParameters p = Parameters(4096, 16384, 256);
    ASSERT_EQ(m_transfer->SetDataTransferParameters(p), 6840);
    ZYNDataReadoutParameters rd;
    m_transfer->InitializeDataReadoutParameters(rd);
    rd.channel[0].nof_record_buffers_in_array = per_array;
    ASSERT_EQ(m_transfer->SetDataReadoutParameters(rd), 344);
    m_firmware->LimitBuffers(1, 0);
    ASSERT_EQ(m_transfer->StartDataTransfer(m_config), 0);
    m_firmware->Start();
    const int64_t size = per_array != 0 ? per_array : 4096;
    const size_t per_buffer = per_array != 0 ? 4 / per_array : 4;
    // Takes exactly one transfer buffer's worth of items, so each round starts on a buffer
    // boundary. An ASSERT leaves only the lambda, which is why its calls are wrapped in
    // ASSERT_NO_FATAL_FAILURE.
    auto take_buffer = [&](std::vector<void*>& items) {
      items.clear();
      for (size_t k = 0; k < per_buffer; ++k) {
        int c = 0;
        void* b = nullptr;
        ASSERT_EQ(m_transfer->WaitForRecordBuffer(&c, &b, -1, nullptr), size);
        items.push_back(b);
      }
    };
    std::vector<void*> items;
    for (int round = 0; round < 40; ++round) {
      // Four threads return every item of one transfer buffer at once.
      ASSERT_NO_FATAL_FAILURE(take_buffer(items));
      const uint64_t unlocks = m_firmware->Unlocks(0);
      std::atomic<int> accepted{0}, refused{0}, other{0};
      RunTogether(4, [&](int) {
        for (void* b : items) {
          const int rc = m_transfer->ReturnRecordBuffer(0, b);
          (rc == 0 ? accepted : rc == -1 ? refused : other).fetch_add(1);
        }
      });
      ASSERT_EQ(accepted.load(), int(per_buffer)) << "round " << round;
      ASSERT_EQ(refused.load(), 3 * int(per_buffer));
      ASSERT_EQ(other.load(), 0);
      // One unlock in spite of four threads: none would mean that a return was lost, more than one
      // that the buffer went back twice.
      ASSERT_EQ(m_firmware->Unlocks(0), unlocks + 1);
    }
    // The counts stayed whole: a buffer still goes back only with its last item.
    for (int round = 0; round < 4; ++round) {
      ASSERT_NO_FATAL_FAILURE(take_buffer(items));
      const uint64_t unlocks = m_firmware->Unlocks(0);
      for (size_t k = 0; k + 1 < per_buffer; ++k)
        ASSERT_EQ(m_transfer->ReturnRecordBuffer(0, items[k]), 0);
      EXPECT_EQ(m_firmware->Unlocks(0), unlocks);
      ASSERT_EQ(m_transfer->ReturnRecordBuffer(0, items.back()), 0);
      EXPECT_EQ(m_firmware->Unlocks(0), unlocks + 1);
    }
    EXPECT_EQ(m_transfer->StopDataTransfer(), -5);
    m_firmware->Stop();
  }
}

TEST_F(Gen4TransferTest, StopWhileReturnsRaceLeavesThePoolWhole) {
  ZYNDataTransferParameters p = Parameters(4096, 16384, 256);
  ASSERT_EQ(m_transfer->SetDataTransferParameters(p), 6840);
  m_firmware->LimitBuffers(1, 0);
  // Takes all 4 * 4 = 16 records of channel 0 and returns none of them, so the firmware has no
  // free buffer there and nothing more arrives while the returns and the stop race.
  auto hold_all = [&](std::vector<ZYNGen4Record*>& held) {
    held.clear();
    for (int k = 0; k < 16; ++k) { // every buffer of channel 0
      int c = 0;
      ZYNGen4Record* r = nullptr;
      ASSERT_EQ(Wait(c, r), 4096);
      held.push_back(r);
    }
  };
  std::vector<ZYNGen4Record*> held;
  for (int round = 0; round < 20; ++round) {
    ASSERT_EQ(m_transfer->StartDataTransfer(m_config), 0);
    m_firmware->Start();
    ASSERT_NO_FATAL_FAILURE(hold_all(held));
    // Two callers return every record (each twice over) while a third stops.
    std::atomic<int> other{0};
    RunTogether(3, [&](int t) {
      if (t == 0) {
        EXPECT_EQ(m_transfer->StopDataTransfer(), -5);
        return;
      }
      // A return that comes before the stop is accepted; one that comes after it, or second for
      // the same record, is refused with -1. Which of the two happens depends on the moment, so
      // only results other than these count as errors.
      for (ZYNGen4Record* r : held) {
        const int rc = m_transfer->ReturnRecordBuffer(0, r);
        if (rc != 0 && rc != -1)
          other.fetch_add(1);
      }
    });
    ASSERT_EQ(other.load(), 0) << "round " << round;
    m_firmware->Stop();
  }
  // No object is in the pool twice and every buffer count starts from 0:
  // sixteen distinct records, and each buffer goes back with its fourth.
  ASSERT_EQ(m_transfer->StartDataTransfer(m_config), 0);
  m_firmware->Start();
  ASSERT_NO_FATAL_FAILURE(hold_all(held));
  // An object that went into the pool twice in the race would be handed out for two records at
  // once, and the set would then hold fewer than sixteen pointers.
  EXPECT_EQ(std::set<ZYNGen4Record*>(held.begin(), held.end()).size(), 16u);
  for (int b = 0; b < 4; ++b) {
    const uint64_t unlocks = m_firmware->Unlocks(0);
    for (int k = 0; k < 3; ++k)
      ASSERT_EQ(m_transfer->ReturnRecordBuffer(0, held[4 * b + k]), 0);
    EXPECT_EQ(m_firmware->Unlocks(0), unlocks) << "buffer " << b;
    ASSERT_EQ(m_transfer->ReturnRecordBuffer(0, held[4 * b + 3]), 0);
    EXPECT_EQ(m_firmware->Unlocks(0), unlocks + 1) << "buffer " << b;
  }
  EXPECT_EQ(m_transfer->StopDataTransfer(), -5);
}

TEST_F(Gen4TransferTest, StartRefusals) {
  ZYNDataTransferParameters p = Parameters(4096, 16384, 256);
  p.common.transfer_records_to_host_enabled = 0;
  ASSERT_EQ(m_transfer->SetDataTransferParameters(p), 6840);
  EXPECT_EQ(m_transfer->StartDataTransfer(m_config), -1) << "the thread would read unset host addresses";
  p = Parameters(4096, 16384, 256);
  ASSERT_EQ(m_transfer->SetDataTransferParameters(p), 6840);
  Gen4_DataTransfer::DeviceConfiguration bad = m_config;
  // 32 is above 16, the largest subsample grid ratio the header conversion takes. The start checks
  // this once, so the conversion need not refuse single records later.
  bad.channel[1].subsample_grid_ratio = 32;
  EXPECT_EQ(m_transfer->StartDataTransfer(bad), -1);
  bad = m_config;
  bad.channel[0].bytes_per_sample = 0;
  EXPECT_EQ(m_transfer->StartDataTransfer(bad), -1);
  EXPECT_TRUE(LoggedLine("Invalid configuration of channel 0"));
  // A negative period and 2^56 both fail the same range check. The message looked for below shows
  // the second one, 72057594037927936.
  for (int64_t period : {int64_t{-16}, int64_t{1} << 56}) {
    bad = m_config;
    bad.channel[1].sample_period = period;
    EXPECT_EQ(m_transfer->StartDataTransfer(bad), -1) << period;
  }
  EXPECT_TRUE(LoggedLine("Invalid configuration of channel 1: 2 bytes per sample, subsample grid ratio 16, sample "
                         "period 72057594037927936."));

  // In this mode no thread is started and the caller follows the markers on its own. The start
  // succeeds, but there is no queue to read from, so a wait gives -4, and the stop gives 0 instead
  // of the -5 that follows a running thread.
  p.common.marker_mode = ZYN_MARKER_MODE_HOST_MANUAL;
  ASSERT_EQ(m_transfer->SetDataTransferParameters(p), 6840);
  EXPECT_EQ(m_transfer->StartDataTransfer(m_config), 0);
  EXPECT_TRUE(LoggedLine("Skipping the internal transfer thread."));
  int c = 0;
  void* b = nullptr;
  EXPECT_EQ(m_transfer->WaitForRecordBuffer(&c, &b, 0, nullptr), -4);
  EXPECT_EQ(m_transfer->StopDataTransfer(), 0);
}

namespace {

// Batches of four records: the first starts an S-batch, the last stops it
// and belongs to D-batch part 1.
void BatchesOfFour(int, uint64_t record, uint16_t& start, uint16_t& stop) {
  const uint64_t k = record % 4;
  // Bit 0 marks the first record of an S-batch, bit 1 its last, and bit 2 a new accumulator
  // configuration, which only record 0 signals. So record 0 carries 1 | 4 = 5, record 3 carries 2,
  // and record 4 carries 1.
  start = static_cast<uint16_t>((k == 0 ? 1 : 0) | (k == 3 ? 2 : 0) | (record == 0 ? 4 : 0));
  stop = k == 3 ? 1 : 0;
}

} // namespace

// Runs the transfer with the averaging firmware type, where the host adds up the records of an
// S-batch into an accumulator record of its own and hands that out. These records do not lie in
// the transfer buffers, so a caller that holds on to them starves the accumulator, not the
// firmware.
class Gen4AccumulatorTest : public Gen4TransferTest {
protected:
  void Prepare(std::vector<int> configuration, int64_t max_buffers = 4, int64_t record = 4096,
               int64_t increment = 0x20000) {
    // The firmware type comes first because the readout defaults depend on it:
    // nof_record_buffers_max is -1 here, where the other type gives 0.
    ASSERT_EQ(m_transfer->SetFirmwareType(ZYN_FIRMWARE_TYPE_FWMVR), 0);
    ZYNDataTransferParameters p = Parameters(record, 16384, record > 16384 ? 64 : 256);
    ASSERT_EQ(m_transfer->SetDataTransferParameters(p), 6840);
    ZYNDataReadoutParameters rd;
    m_transfer->InitializeDataReadoutParameters(rd);
    EXPECT_EQ(rd.channel[0].nof_record_buffers_max, -1);
    for (auto& c : rd.channel) {
      // Limits how many accumulator records exist per channel. When all of them are with the
      // caller, a wait reports starvation instead of a record.
      c.nof_record_buffers_max = max_buffers;
      c.record_buffer_size_increment = increment;
    }
    ASSERT_EQ(m_transfer->SetDataReadoutParameters(rd), 344);
    ASSERT_EQ(m_transfer->ClearHardwareAccumulatorConfiguration(), 0);
    // The queue is cleared before the push, so the new configuration of record 0 finds exactly
    // this entry. The vector holds one number of accumulations per D-batch part, indexed by the
    // part.
    ASSERT_EQ(m_transfer->PushHardwareAccumulatorConfiguration(configuration), 0);
    // Tests that need other flags or data replace these callbacks after calling Prepare, as an
    // earlier assignment would be overwritten here.
    m_firmware->fill_flags = BatchesOfFour;
    // Word 0 of record 0 is the largest int32, so the sum saturates; the
    // other words hold the record number + 1.
    m_firmware->fill_data = [](int, uint64_t record, uint64_t, uint8_t* data, uint64_t bytes) {
      auto* w = reinterpret_cast<int32_t*>(data);
      for (uint64_t i = 0; i < bytes / 4; ++i)
        w[i] = static_cast<int32_t>(record % 4 + 1);
      if (record % 4 == 0)
        w[0] = INT32_MAX;
      // A negative word in the second record of a batch shows that the words are added as signed
      // values: 1 - 7 + 3 + 4 = 1.
      if (record % 4 == 1)
        w[1] = -7;
    };
  }
  // Both channels run, and which of them meets a fault first depends on the
  // moment: the error line may name either. Prints the whole log otherwise.
  void ExpectErrorOnEitherChannel(const char* format) {
    std::string all;
    for (const auto& l : Logged())
      all += l + "\n";
    bool found = false;
    for (int channel : {0, 1}) {
      char line[256];
      std::snprintf(line, sizeof line, format, channel);
      found = found || all.find(line) != std::string::npos;
    }
    EXPECT_TRUE(found) << format << "\n" << all;
  }
};

TEST_F(Gen4AccumulatorTest, BatchesAreSummedWithSaturation) {
  Prepare({100, 50});
  ASSERT_EQ(m_transfer->StartDataTransfer(m_config), 0);
  m_firmware->Start();
  int c = 0;
  void* b = nullptr;
  ZYNDataReadoutStatus status{};
  ASSERT_EQ(m_transfer->WaitForRecordBuffer(&c, &b, -1, &status), 4096);
  auto* a = static_cast<ZYNGen4Record*>(b);
  const auto* w = static_cast<const int32_t*>(a->data);
  // INT32_MAX + 2 + 3 + 4 has to stay at the largest value; wrapped around, the sum would be
  // negative.
  EXPECT_EQ(w[0], INT32_MAX);
  EXPECT_EQ(w[1], 1 - 7 + 3 + 4);
  EXPECT_EQ(w[2], 1 + 2 + 3 + 4);
  ASSERT_NE(a->header, nullptr);
  // Three records of part 0 count 100 each and the last one, of part 1, counts 50: 3 * 100 + 50 =
  // 350.
  EXPECT_EQ(a->header->NofAccumulations, 350u);
  EXPECT_EQ(a->header->RecordStatus & 4, 4) << "saturated";
  EXPECT_EQ(a->header->RecordNumber, 0u) << "the header of the batch's first record";
  // Record 0 came with its start and configuration flags set. They describe the board's record and
  // not the sum, so they are cleared in the header handed out.
  EXPECT_EQ(a->header->GeneralPurposeStart, 0);
  EXPECT_EQ(a->header->GeneralPurposeStop, 0);
  EXPECT_EQ(m_transfer->ReturnRecordBuffer(0, a), 0);
  EXPECT_EQ(m_transfer->ReturnRecordBuffer(0, a), -1) << "returned twice";
  int never = 0;
  // A pointer that was never handed out is refused like a record returned twice.
  EXPECT_EQ(m_transfer->ReturnRecordBuffer(0, &never), -1);
  // The returned record comes back for a later batch.
  for (int k = 0; k < 6;) {
    const int64_t size = m_transfer->WaitForRecordBuffer(&c, &b, -1, &status);
    if (size == 0) { // the firmware ran ahead of the caller
      EXPECT_EQ(status.flags, uint32_t(ZYN_DATA_READOUT_STATUS_FLAGS_STARVING));
      continue;
    }
    ASSERT_EQ(size, 4096);
    EXPECT_EQ(static_cast<ZYNGen4Record*>(b)->header->NofAccumulations, 350u);
    EXPECT_EQ(m_transfer->ReturnRecordBuffer(0, b), 0);
    ++k;
  }
  EXPECT_EQ(m_transfer->StopDataTransfer(), -5);
}

TEST_F(Gen4AccumulatorTest, RecordsOfUnequalLengthSumOnlyTheWordsTheAccumulatorHas) {
  // Records of 32 KiB in 16 KiB buffers, but the board's records of a batch
  // run one, three, two and one buffers long. The accumulator grows in 4 KiB
  // steps, so it holds exactly the first record: summing the 48 KiB one
  // into it in full would write past its end.
  Prepare({100, 50}, 4, 32768, 4096);
  const uint64_t pieces[4] = {1, 3, 2, 1};
  // Gives records 0 to 3 of each batch 16, 48, 32 and 16 KiB. The array is captured by value, so
  // the callback does not depend on the local variable.
  m_firmware->record_bytes_of = [pieces](int, uint64_t record) { return 16384 * pieces[record % 4]; };
  ASSERT_EQ(m_transfer->StartDataTransfer(m_config), 0);
  m_firmware->Start();
  for (int batch = 0; batch < 3;) {
    SCOPED_TRACE(batch);
    int c = 0;
    void* b = nullptr;
    ZYNDataReadoutStatus status{};
    const int64_t size = m_transfer->WaitForRecordBuffer(&c, &b, -1, &status);
    if (size == 0) { // the firmware ran ahead of the caller
      EXPECT_EQ(status.flags, uint32_t(ZYN_DATA_READOUT_STATUS_FLAGS_STARVING));
      continue;
    }
    ASSERT_EQ(size, 16384) << "the first record's length";
    ++batch;
    auto* a = static_cast<ZYNGen4Record*>(b);
    const auto* w = static_cast<const int32_t*>(a->data);
    EXPECT_EQ(w[0], INT32_MAX);
    EXPECT_EQ(w[1], 1 - 7 + 3 + 4);
    EXPECT_EQ(w[2], 1 + 2 + 3 + 4);
    // The last word of the accumulator, 16384 / 4 - 1 = 4095. Every record of the batch reaches
    // that far, so all four are in the sum; what the longer ones hold beyond it is dropped.
    EXPECT_EQ(w[4095], 1 + 2 + 3 + 4);
    ASSERT_NE(a->header, nullptr);
    EXPECT_EQ(a->header->NofAccumulations, 350u);
    EXPECT_EQ(m_transfer->ReturnRecordBuffer(0, a), 0);
  }
  EXPECT_EQ(m_transfer->StopDataTransfer(), -5);
}

TEST_F(Gen4AccumulatorTest, StarvingOnceWhileTheCallerHoldsEveryRecord) {
  // Two accumulator records per channel, both kept by the caller, leave none for the third batch.
  Prepare({100, 50}, 2);
  ASSERT_EQ(m_transfer->StartDataTransfer(m_config), 0);
  m_firmware->Start();
  int c = 0;
  void* held[2] = {};
  ZYNDataReadoutStatus status{};
  ASSERT_EQ(m_transfer->WaitForRecordBuffer(&c, &held[0], -1, &status), 4096);
  ASSERT_EQ(m_transfer->WaitForRecordBuffer(&c, &held[1], -1, &status), 4096);
  void* b = nullptr;
  ASSERT_EQ(m_transfer->WaitForRecordBuffer(&c, &b, -1, &status), 0);
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(status.flags, uint32_t(ZYN_DATA_READOUT_STATUS_FLAGS_STARVING));
  EXPECT_EQ(m_transfer->ReturnRecordBuffer(0, held[0]), 0);
  ASSERT_EQ(m_transfer->WaitForRecordBuffer(&c, &b, -1, &status), 4096) << "one notice, then records again";
  // With two records at most, the next sum can only be written into the one just returned, so the
  // same pointer comes back.
  EXPECT_EQ(b, held[0]);
  EXPECT_EQ(m_transfer->StopDataTransfer(), -5);
}

TEST_F(Gen4AccumulatorTest, InvalidDbatchPartEndsTheThread) {
  // One entry serves part 0 only. The fourth record of the first batch names part 1, which lies
  // past the end of the configuration, so the transfer thread ends with an error instead of
  // reading there.
  Prepare({100});
  ASSERT_EQ(m_transfer->StartDataTransfer(m_config), 0);
  m_firmware->Start();
  int c = 0;
  void* b = nullptr;
  const int64_t rc = m_transfer->WaitForRecordBuffer(&c, &b, -1, nullptr);
  EXPECT_EQ(rc, -5);
  // A thread that ended by itself still counts as active until StopDataTransfer collects it. That
  // stop gives -9, the error of the thread, where a stop of a healthy transfer gives -5.
  EXPECT_EQ(m_transfer->StartDataTransfer(m_config), -4) << "the ended thread waits for its stop";
  EXPECT_EQ(m_transfer->StopDataTransfer(), -9);
  ExpectErrorOnEitherChannel(
      "Invalid D-batch part '1' for channel %d, configuration contains 1 entries (internal error).");
}

TEST_F(Gen4AccumulatorTest, NewConfigurationWithoutOneQueued) {
  Prepare({100, 50});
  // Takes away the entry Prepare has just queued. Record 0 then signals a new configuration and
  // the read from the empty queue fails with the -2 named in the message.
  ASSERT_EQ(m_transfer->ClearHardwareAccumulatorConfiguration(), 0);
  ASSERT_EQ(m_transfer->StartDataTransfer(m_config), 0);
  m_firmware->Start();
  int c = 0;
  void* b = nullptr;
  EXPECT_EQ(m_transfer->WaitForRecordBuffer(&c, &b, -1, nullptr), -5);
  EXPECT_EQ(m_transfer->StopDataTransfer(), -9);
  ExpectErrorOnEitherChannel("New accumulation configuration signalled by the hardware in record 0 but the read "
                             "operation failed with '-2' for channel %d (internal error).");
}

TEST_F(Gen4AccumulatorTest, APartitionPlanIsSummedThroughTheReadout) {
  // 10 accumulations where a dbatch holds at most 4 records: part 0 has two
  // dbatches of 3 records, part 1 one of 4. The averaging IP sits on the
  // rig's board; its plan goes to the readout as the device hands it over.
  constexpr uint32_t kMvrBase = 0x140000;
  Gen4MvrRow row{kMvrBase};
  row.dram_mib = 1;
  Gen4FirmwareBuilder::PlaceMvr(m_node->board, row);
  Gen4_Mvr mvr(*m_rig->pcie, *m_logger);
  ASSERT_EQ(mvr.Enumerate(kMvrBase), 0);
  ASSERT_EQ(mvr.SetTotalAccumulations(10), 0);
  ASSERT_EQ(mvr.PartitionAccumulator(65536), 0);
  std::vector<int> configuration;
  ASSERT_EQ(mvr.GetHardwareAccumulatorConfiguration(configuration), 0);
  // Each entry is the number of records in one dbatch of that part: 2 * 3 + 1 * 4 = 10, the total
  // that was asked for.
  ASSERT_EQ(configuration, (std::vector<int>{3, 4}));

  Prepare(configuration);
  // One sbatch is the three dbatch sums: part 0, part 0, part 1. Word i of
  // a dbatch record holds its record count times (i + 1).
  m_firmware->fill_flags = [](int, uint64_t record, uint16_t& start, uint16_t& stop) {
    const uint64_t k = record % 3;
    // Records 0 and 1 of an sbatch belong to part 0 and record 2 to part 1, so only the third one
    // sets the stop flag and the part bit.
    start = static_cast<uint16_t>((k == 0 ? 1 : 0) | (k == 2 ? 2 : 0) | (record == 0 ? 4 : 0));
    stop = k == 2 ? 1 : 0;
  };
  m_firmware->fill_data = [](int, uint64_t record, uint64_t, uint8_t* data, uint64_t bytes) {
    const int32_t records = record % 3 == 2 ? 4 : 3;
    auto* w = reinterpret_cast<int32_t*>(data);
    for (uint64_t i = 0; i < bytes / 4; ++i)
      w[i] = records * static_cast<int32_t>(i + 1);
  };
  ASSERT_EQ(m_transfer->StartDataTransfer(m_config), 0);
  m_firmware->Start();
  for (int sums = 0; sums < 2;) {
    int c = 0;
    ZYNGen4Record* a = nullptr;
    ZYNDataReadoutStatus status{};
    const int64_t size = Wait(c, a, &status);
    if (size == 0) { // the firmware ran ahead of the caller
      EXPECT_EQ(status.flags, uint32_t(ZYN_DATA_READOUT_STATUS_FLAGS_STARVING));
      continue;
    }
    ASSERT_EQ(size, 4096);
    ++sums;
    ASSERT_NE(a->header, nullptr);
    // The counts of the three dbatches, 3 + 3 + 4, have to give the total set on the averaging IP.
    // The data agree: word 0 is 10 * 1, and word 1023, the last one of 4096 bytes, is 10 * 1024.
    EXPECT_EQ(a->header->NofAccumulations, 10u);
    const auto* w = static_cast<const int32_t*>(a->data);
    EXPECT_EQ(w[0], 10);
    EXPECT_EQ(w[1023], 10 * 1024);
    EXPECT_EQ(m_transfer->ReturnRecordBuffer(c, a), 0);
  }
  EXPECT_EQ(m_transfer->StopDataTransfer(), -5);
}
