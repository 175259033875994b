// The ZYN6 SD-card backup: the on-board processor serves the card; the
// multi-port reader copies the circular record buffers out of DRAM and the
// processor's writer puts them on the card behind a configuration sector.
// Reading back unpacks the card's 10-bit samples and sorts them as a DRAM
// readout does.
#include "GenericModules/GenMod_Result.h"
#include "ZYNClock.h"
#include "zyn6/ZYN6.h"
#include "zyn6/ZYN6_SDCardImage.h"

#include <cstdint>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>

namespace {

// Command numbers for SendProcessorCommand. The replies to kCmdWriterStatus and kCmdProgress are
// values to be read, so those two are sent directly; the commands that go through SDCardCommand
// count a nonzero reply as an error code.
constexpr unsigned int kCmdInit = 110;
constexpr unsigned int kCmdStartBackground = 111;
constexpr unsigned int kCmdReadSector = 113;
constexpr unsigned int kCmdErase = 114;
constexpr unsigned int kCmdWriterStatus = 115;
constexpr unsigned int kCmdAppendWord = 116;
constexpr unsigned int kCmdResetWriter = 117;
constexpr unsigned int kCmdWriteSector = 118;
constexpr unsigned int kCmdProgress = 119;

using zyn6sd::kSectorBytes;
using zyn6sd::kSettingsSectors;
constexpr unsigned int kSectorWords = kSectorBytes / 4;
constexpr unsigned int kReaderWordBytes = 72; // one multi-port reader address
constexpr unsigned int kReaderWordWords = kReaderWordBytes / 4;
// Size of the stack array that takes leftover FIFO words in SDCardRead. If more are waiting, the
// read is refused before the array could overflow.
constexpr unsigned int kFifoDrainLimit = 64;
constexpr unsigned int kBusyReply = 2;
// Ten polls of 100 ms give a settings sector about one second to be written before
// SDCardBackupWriteSettings reports a timeout.
constexpr unsigned int kSettingsPolls = 10;
constexpr unsigned int kSettingsPollMs = 100;

// The configuration travels as whole 32-bit words into a single sector, so this size has to stay a
// multiple of four and at most kSectorBytes: SDCardBackupWriteSettings refuses more and sends
// bytes / 4 words.
constexpr uint32_t kConfigBytes = sizeof(SDCardConfiguration);
constexpr uint32_t kMaxConfigChannels = zyn6sd::kMaxChannels;

// Reader status bits.
constexpr uint32_t kReadInProgress = 1u << 1;
// Both reader bits lie in the low byte, so SDCardBackupGetStatus passes them on unchanged, while
// SDCardBackupArm refuses to go on if either is set.
constexpr uint32_t kReadFifoNotEmpty = 1u << 4;
// Backup status bits: the reader's low byte, then the writer's state.
constexpr uint32_t kWriterWaiting = 1u << 16;
// Writer states 2 and 3 are both reported as this one bit.
constexpr uint32_t kWriterWriting = 1u << 17;
constexpr uint32_t kWriterFinishing = 1u << 18;

constexpr const char* kNoSdCard = "Current firmware does not support SD card.\n";
constexpr const char* kNoSdRead = "Current firmware does not support reading data from SD card.\n";
constexpr const char* kNoSdWrite = "Current firmware does not support writing data to SD card.\n";
constexpr const char* kNotInitialized = "SD Card not initialized.\n";
constexpr const char* kFlushFailed = "Failed to flush FIFO out.\n";

} // namespace

// The caller supplies the message, so the log says which ability the firmware lacks. A HasFeature
// result other than exactly 1 counts as missing.
bool ZYN6::SDCardFeature(const char* message) {
  if (HasFeature("SDCardBackup") == 1)
    return true;
  m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "%s", message);
  return false;
}

// The word works in both directions: a caller may load it with an argument, as the settings write
// does with each data word, and afterwards it holds the reply. Success needs both a completed
// exchange and a zero reply. The word is dereferenced, so a command without a reply word has to
// use SendProcessorCommand instead.
bool ZYN6::SDCardCommand(unsigned int command, unsigned int a, unsigned int b, unsigned int* word) {
  return SendProcessorCommand(command, a, b, word) != 0 && *word == 0;
}

// The range is inclusive: first 5 and last 5 give one word. The sum is formed in 64 bits because 0
// to 0xFFFFFFFF holds 4294967296 words, which 32 bits would turn into 0. On failure *words is left
// untouched.
bool ZYN6::SDCardAddressRange(const char* function, uint64_t* words) {
  uint32_t first = 0, last = 0;
  m_multi_port_reader->GetMultiPortAddrs(&first, &last);
  // The counts below are formed from last + 1 - first: a range that ends
  // before it starts would wrap to four billion words.
  if (last < first) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, function, __LINE__,
                               "Invalid multi-port address range [%u, %u].\n", first, last);
    return false;
  }
  *words = uint64_t(last) + 1 - first;
  return true;
}

// Zero means idle to the methods that start a card operation; they refuse to go on with any other
// state. A null pointer is refused before a command is sent, and *status is written on success
// alone, so a caller's own start value survives a failure.
int ZYN6::SDCardWriterStatus(unsigned int* status) {
  if (!SDCardFeature(kNoSdWrite))
    return 0;
  unsigned int reply = 0;
  if (status == nullptr || !SendProcessorCommand(kCmdWriterStatus, 0u, 0u, &reply)) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SDCardWriterStatus", __LINE__,
                               "Failed to retrieve SDC WriterStatus.\n");
    return 0;
  }
  *status = reply;
  return 1;
}

// The steps run from the cheapest refusal to the real work: card present, writer idle, then the
// init command. Firmware support is checked indirectly, since SDCardWriterStatus fails without the
// feature. The flag set at the end is what SDCardErase, SDCardRead and SDCardBackupEnable ask for.
int ZYN6::SDCardInit() {
  bool inserted = false;
  if (!m_general_io->GetSDCardInserted(&inserted)) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to get microSD card inserted status.\n");
    return 0;
  }
  if (!inserted) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "No microSD card plugged in. Unable to initialize.\n");
    return 0;
  }
  unsigned int status = 0;
  if (!SDCardWriterStatus(&status)) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SDCardInit", __LINE__,
                               "SDInit failed. Unable to read prcoess status");
    return 0;
  }
  if (status != 0) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SDCardInit", __LINE__,
                               "Unable to initialize SD Card. Process busy. Code: %u\n", status);
    return 0;
  }
  unsigned int disk = 0;
  if (!SDCardCommand(kCmdInit, 0, 0, &disk)) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SDCardInit", __LINE__,
                               "SDInit failed disk stat code 0x%08X.\n", disk);
    return 0;
  }
  m_sdcard_initialized = 1;
  return 1;
}

// *inserted is written whatever the query returned, so a caller has to look at the return value
// before believing a 0 there.
int ZYN6::SDCardIsInserted(int* inserted) {
  if (!SDCardFeature(kNoSdCard))
    return 0;
  if (inserted == nullptr) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid reference to memory for parameter 'in_inserted'.\n");
    return 0;
  }
  bool present = false;
  const int result = m_general_io->GetSDCardInserted(&present);
  *inserted = present ? 1 : 0;
  return result;
}

// Size of a backup in sectors, settings area included. With 100 reader addresses there are 7200
// bytes, which round up to 15 sectors, and kSettingsSectors is added. The shift by 9 divides by
// 512, so the rounding relies on kSectorBytes being 512. Zero stands for failure.
int ZYN6::SDCardGetNofSectors() {
  if (!SDCardFeature(kNoSdRead))
    return 0;
  uint64_t words = 0;
  if (!SDCardAddressRange("SDCardGetNofSectors", &words))
    return 0;
  // In 64 bits: a long range must not wrap to a small count.
  const uint64_t sectors = ((uint64_t(kReaderWordBytes) * words + kSectorBytes - 1) >> 9) + kSettingsSectors;
  // A count that does not fit the int result is turned into the failure value rather than a
  // negative number.
  return sectors <= uint64_t(INT32_MAX) ? int(sectors) : 0;
}

// One single erase has to start at sector 0 and cover the whole backup; neighbouring ranges are
// not joined. For 1000 needed sectors, an erase of 0 to 999 passes, while 0 to 499 followed by 500
// to 999 does not.
int ZYN6::SDCardCheckErased() {
  const uint32_t needed = uint32_t(SDCardGetNofSectors());
  // Without this return a failed size query would need zero sectors, and a range starting at
  // sector 0 would pass as enough.
  if (needed == 0)
    return 0;
  for (const SDCardRange& range : m_sdcard_erased)
    if (range.first == 0 && range.count >= needed)
      return 1;
  return 0;
}

// Both sector numbers are inclusive, so erasing 0 to 999 is remembered as 1000 sectors from 0.
int ZYN6::SDCardErase(unsigned int first, unsigned int last) {
  if (!SDCardFeature(kNoSdRead))
    return 0;
  if (!m_sdcard_initialized) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "%s", kNotInitialized);
    return 0;
  }
  int result = 0;
  unsigned int status = 0;
  unsigned int reply = 0;
  if (!SDCardWriterStatus(&status)) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SDCardErase", __LINE__, "SDErase failed. Error code 0x%08X.\n",
                               0u);
  } else if (status != 0) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SDCardErase", __LINE__,
                               "Unable to erase SD Card. Process busy. Code: %u\n", status);
    return 0;
  } else if (!SDCardCommand(kCmdErase, first, last, &reply)) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SDCardErase", __LINE__, "SDErase failed. Error code 0x%08X.\n",
                               reply);
  } else {
    // The range is remembered after the processor has confirmed the erase, because
    // SDCardCheckErased and through it SDCardBackupWriteConfiguration rely on this list.
    m_sdcard_erased.push_back({first, last - first + 1});
    result = 1;
  }
  m_logger->LogMessage(ZYN_TRACE_LEVEL_TRACE, "SDCardErase(%u, %u) -> %d\n", first, last, result);
  return result;
}

// Reads count sectors from sector first on; the buffer needs kSectorWords words for each. Every
// sector is its own exchange over the processor's FIFO: the read command, one response word, then
// the sector's data. The FIFO must be empty before each command, or old words would be taken for
// the response and shift all the data behind it.
int ZYN6::SDCardRead(unsigned int* buffer, unsigned int first, unsigned int count) {
  // SDCardBackupGetData already holds a scope on this gate when it calls here, so the gate has to
  // admit nested entry.
  read_gate_scope inside(m_read_gate);
  if (!inside.entered())
    return 0;
  if (!SDCardFeature(kNoSdRead))
    return 0;
  if (!m_sdcard_initialized) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "%s", kNotInitialized);
    return 0;
  }
  unsigned int status = 0;
  if (!SDCardWriterStatus(&status)) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "%s", kFlushFailed);
    return 0;
  }
  if (status != 0) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Unable to read data. Backup process busy. Status %u.\n", status);
    return 0;
  }
  // Words a previous command left must not pass for a sector's.
  unsigned int waiting = 0;
  unsigned int stale[kFifoDrainLimit];
  // The count is compared with the limit before the read, so the array cannot be overrun. With no
  // words waiting, the FIFO read is skipped altogether.
  if (!zyn::HwifSucceeded(m_hwif->GetFifoOutAvailWords(&waiting)) || waiting > kFifoDrainLimit ||
      (waiting > 0 && !zyn::HwifSucceeded(m_hwif->ReadFifoOut(stale, waiting)))) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "%s", kFlushFailed);
    return 0;
  }
  // Zero sectors succeed here, after the FIFO was drained and before the buffer is checked, so a
  // null buffer is accepted in that case.
  if (count == 0)
    return 1;
  if (buffer == nullptr) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid reference to memory for parameter 'buffer'.\n");
    return 0;
  }
  // The counter has 64 bits so that the end cannot wrap. For first 4294967295 and count 1 the loop
  // runs once; in 32 bits the end would be 0 and no sector would be read.
  for (uint64_t s = first; s < uint64_t(first) + count; ++s, buffer += kSectorWords) {
    // The gate is looked at between sectors, so ending it stops a long read early without leaving
    // half a sector in the FIFO.
    if (m_read_gate.ended())
      return 0;
    if (!zyn::HwifSucceeded(m_hwif->GetFifoOutAvailWords(&waiting))) {
      m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SDCardRead", __LINE__,
                                 "Failed to read number of words from uB FIFO (Internal error)\n");
      return 0;
    }
    if (waiting != 0) {
      m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SDCardRead", __LINE__,
                                 "uB FIFO not empty (Internal error).\n");
      return 0;
    }
    unsigned int pending = 1;
    if (!SDCardCommand(kCmdReadSector, unsigned(s), 1, &pending)) {
      m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SDCardRead", __LINE__,
                                 "SDCardRead failed pending command 0x%08X.\n", pending);
      return 0;
    }
    // The response word precedes the data in the FIFO and has to be taken off first; the data is
    // fetched after a zero response.
    unsigned int response = 0;
    if (!zyn::HwifSucceeded(m_hwif->ReadFifoOut(&response, 1))) {
      m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SDCardRead", __LINE__,
                                 "Failed to read uB FIFO (Internal error)\n");
      return 0;
    }
    if (response != 0) {
      m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SDCardRead", __LINE__,
                                 "SD Card read command did not have RES_OK response code: 0x%08X.\n", response);
      return 0;
    }
    if (!zyn::HwifSucceeded(m_hwif->ReadFifoOut(buffer, kSectorWords))) {
      m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SDCardRead", __LINE__,
                                 "Failed while reading data from FIFO following SDC_Read command.\n");
      return 0;
    }
  }
  return 1;
}

// No reply word is evaluated here, so success means that the command itself went through.
int ZYN6::SDCardBackupResetWriterProcess() {
  if (!SDCardFeature(kNoSdWrite))
    return 0;
  if (!SendProcessorCommand(kCmdResetWriter, 0u, 0u, 0u)) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to reset writer process.\n");
    return 0;
  }
  return 1;
}

// Hands the words to the processor one by one and then starts its writer on the given sector. The
// order matters: the writer must be idle, it is reset before the first word, and the write command
// follows the last one. The call blocks until the writer is idle again or the polls run out.
int ZYN6::SDCardBackupWriteSettings(const unsigned int* words, unsigned int bytes, unsigned int sector) {
  if (!SDCardFeature(kNoSdWrite))
    return 0;
  if (bytes > kSectorBytes) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR,
                         "Unable to write data to SD card. Invalid length. (Internal error).\n");
    return 0;
  }
  // Sectors from kSettingsSectors on hold the record data that SDCardBackupGetData reads, so
  // settings must stay below that.
  if (sector >= kSettingsSectors) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR,
                         "Unable to write data to SD card. Invalid sector. (Internal error).\n");
    return 0;
  }
  // Fewer than four bytes make no whole word, so the pointer is never read and may be null then.
  if (words == nullptr && bytes >= 4) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid reference to memory for parameter 'words'.\n");
    return 0;
  }
  unsigned int status = 0;
  if (!SDCardWriterStatus(&status))
    return 0;
  if (status != 0) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Unable to write data to SD card. Process busy. Status %u\n",
                         status);
    return 0;
  }
  if (!SDCardBackupResetWriterProcess())
    return 0;
  for (unsigned int i = 0; i < bytes / 4; ++i) {
    // The variable carries the data word in and the reply out, so it must be loaded afresh for
    // each word. The same holds for the sector number below.
    unsigned int reply = words[i];
    if (!SDCardCommand(kCmdAppendWord, 0, 0, &reply)) {
      m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to write data to SD card. Error code %u.\n", reply);
      return 0;
    }
  }
  unsigned int reply = sector;
  if (!SDCardCommand(kCmdWriteSector, 0, 0, &reply)) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to start SD card writer process. Error code %u.\n", reply);
    return 0;
  }
  // The first poll comes without a wait. A status query that fails counts like a busy writer and
  // is simply tried again.
  for (unsigned int poll = 0; poll < kSettingsPolls; ++poll) {
    if (SDCardWriterStatus(&status) && status == 0)
      return 1;
    zyn::clock().SleepMs(kSettingsPollMs);
  }
  m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Timeout while writing digitizer settings to SD card.\n");
  return 0;
}

// Gathers the settings now in force and writes them to sector 0, where
// SDCardBackupGetConfiguration finds them again. The erase check comes first, so an unprepared
// card is refused before any module is queried.
int ZYN6::SDCardBackupWriteConfiguration() {
  if (!SDCardFeature(kNoSdWrite))
    return 0;
  if (SDCardCheckErased() != 1) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "SD card is not erased. Unable to save settings.\n");
    return 0;
  }
  // Zeroed as a whole, so entries of channels beyond nof_channels reach the card as zeros.
  SDCardConfiguration c{};
  c.version = zyn6sd::kConfigVersion;
  c.magic = zyn6sd::kConfigMagic;
  c.size = kConfigBytes;
  // A serial number that fills its field is stored without a closing zero, which strncpy does not
  // add; SortReadOut allows for that when it reads the field back.
  const char* serial = m_ee_main->GetBoardSerialNumber();
  if (serial != nullptr)
    std::strncpy(c.serial_number, serial, sizeof c.serial_number);
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  if (gmtime_r(&now, &utc) == nullptr ||
      std::strftime(c.timestamp, sizeof c.timestamp, "%Y-%m-%dT%H:%M:%SZ", &utc) == 0) {
    // After a failed strftime the array's contents are unspecified, so it is cleared. A missing
    // time costs a warning and not the backup.
    std::memset(c.timestamp, 0, sizeof c.timestamp);
    m_logger->LogMessage(ZYN_TRACE_LEVEL_WARNING, "Could not store current time to SD card.\n");
  }
  // The cap keeps the loop below within kMaxChannels, the same limit that ConfigurationValid
  // enforces when the card is read back.
  c.nof_channels = m_nof_channels < kMaxConfigChannels ? m_nof_channels : kMaxConfigChannels;
  c.channel_mask = m_channel_mask;
  c.parallel_samples = m_parallel_samples;
  c.multirecord_enabled = m_circular_mode ? 1 : 0;
  unsigned int chunk = 0;
  // From here on the results are chained through ok: after one failure the remaining queries in
  // the chain are skipped, and nothing is written to the card.
  bool ok = m_packet_gen->GetChunkSize(&chunk) != 0;
  c.chunk_size = chunk;
  c.trigger_mode = uint32_t(m_trigger_mode);
  c.additional_data = m_sdcard_additional_data;
  unsigned int circular = 0;
  ok = ok && m_mem_manager->WritePortGetCircularBufferSize(&circular);
  c.circular_buffer_size = circular;
  c.circular_buffer_memory_area = m_mem_manager->GetCircularBufferMemoryArea();
  for (unsigned int k = 0; k < c.nof_channels; ++k) {
    c.record_length[k] = m_requested_record_length;
    long records = 0;
    // A sample-skip module that is not initialized is not asked, and the factor 1 is stored.
    unsigned int skip = 1;
    ok = ok && m_acquisition->GetNumberOfRecords(k + 1, records);
    ok = ok && (!m_sample_skip->IsInitialized() || m_sample_skip->GetSampleSkip(k + 1, &skip));
    if (ok) {
      c.nof_records[k] = uint32_t(records);
      c.sample_skip[k] = skip;
    }
    // SetPreTrigSamples and SetTriggerDelay store one value in every element, so the first element
    // serves for each channel.
    c.pretrigger[k] = m_pretrigger[0];
    c.trigger_delay[k] = m_trigger_delay[0];
  }
  if (!ok)
    return 0;
  // Copied into an array of words because reading the structure through a word pointer would break
  // the language's aliasing rules.
  unsigned int words[kConfigBytes / 4];
  std::memcpy(words, &c, sizeof words);
  return SDCardBackupWriteSettings(words, kConfigBytes, 0);
}

// The result is 1 when the sector was read and its contents passed ConfigurationValid. A 0 can
// therefore come with a filled *config, whose values must not be used for sizes.
int ZYN6::SDCardBackupGetConfiguration(SDCardConfiguration* config) {
  if (!SDCardFeature(kNoSdWrite))
    return 0;
  if (config == nullptr) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid reference to memory for parameter 'sdc_config'.\n");
    return 0;
  }
  // SDCardRead delivers whole sectors, so a full one is read even though the configuration is
  // shorter.
  unsigned int sector[kSectorWords] = {};
  int result = SDCardRead(sector, 0, 1);
  if (result) {
    // Copied also when its checks fail: the caller may look at what is there.
    std::memcpy(config, sector, sizeof *config);
    result = zyn6sd::ConfigurationValid(*config, *m_logger) ? 1 : 0;
  }
  m_logger->LogMessage(ZYN_TRACE_LEVEL_TRACE, "SDCardBackupGetConfiguration(%p) -> %d\n", static_cast<void*>(config),
                       result);
  return result;
}

// The value is kept in memory until SDCardBackupWriteConfiguration puts it on the card, so it has
// to be set before that call.
int ZYN6::SDCardBackupSetAdditionalData(unsigned int value) {
  m_sdcard_additional_data = value;
  return 1;
}

// Values below 1, negative ones included, switch the backup off, and this needs neither a card nor
// an initialization. Switching on needs a card, a finished SDCardInit and circular buffers; the
// first condition that fails is the one logged.
int ZYN6::SDCardBackupEnable(int enable) {
  if (!SDCardFeature(kNoSdWrite))
    return 0;
  if (enable < 1) {
    // Cleared before the reader is told, so SDCardBackupArm refuses even when disabling the reader
    // fails.
    m_sdcard_backup_enabled = false;
    return m_multi_port_reader->Enable(false);
  }
  bool inserted = false;
  const char* refusal = nullptr;
  if (!m_general_io->GetSDCardInserted(&inserted))
    refusal = "Could not get SD card plugged in status. Unable to enable SD card backup.\n";
  else if (!inserted)
    refusal = "No microSD card plugged in. Can not enable SD card backup.\n";
  else if (!m_sdcard_initialized)
    refusal = kNotInitialized;
  else if (!m_circular_mode)
    refusal = "Cyclic buffers are not enabled. Can not enable SD card backup.\n";
  if (refusal != nullptr) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "%s", refusal);
    return 0;
  }
  if (!m_multi_port_reader->Enable(true))
    return 0;
  // Set after the reader has accepted, so that arming is not allowed on a reader that is still
  // off.
  m_sdcard_backup_enabled = true;
  return 1;
}

// Arming needs an idle writer, no reader transfer under way and an empty reader FIFO, checked in
// that order before anything is changed.
int ZYN6::SDCardBackupArm() {
  if (!SDCardFeature(kNoSdWrite))
    return 0;
  if (!m_sdcard_backup_enabled) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Unable to arm SD card backup. Backup is not enabled.\n");
    return 0;
  }
  unsigned int status = 0;
  if (!SDCardWriterStatus(&status))
    return 0;
  if (status != 0) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Unable to arm SD card backup. Backup process busy. Status %u\n",
                         status);
    return 0;
  }
  uint32_t reader = 0;
  if (!m_multi_port_reader->GetStatus(&reader))
    return 0;
  if (reader & kReadInProgress) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Unable to arm SD card backup. Backup read in progress.\n");
    return 0;
  }
  if (reader & kReadFifoNotEmpty) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Unable to arm SD card backup. DRAM read FIFO is not empty.\n");
    return 0;
  }
  // Automatic start comes last in the chain: if either reset fails, the reader is not left waiting
  // to start.
  return m_multi_port_reader->Reset() && m_multi_port_reader->ResetOverflowStatus() &&
                 m_multi_port_reader->EnableAutomaticStart(true)
             ? 1
             : 0;
}

// The enabled flag stays set, so SDCardBackupArm can follow without another SDCardBackupEnable.
int ZYN6::SDCardBackupDisarm() {
  return zyn::ModuleSucceeded(m_multi_port_reader->EnableAutomaticStart(false)) ? 1 : 0;
}

int ZYN6::SDCardBackupStartBGProcess() {
  if (!SDCardFeature(kNoSdWrite))
    return 0;
  unsigned int reply = 0;
  if (SDCardCommand(kCmdStartBackground, 0, 0, &reply))
    return 1;
  if (reply == kBusyReply)
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Unable to start SD card backup. Process is busy.\n");
  else
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Unable to start SD card backup. Error code %u.\n", reply);
  return 0;
}

// Joins the reader's and the writer's state in one word. A reader status of 0x12 with writer state
// 3 gives 0x20012. Writer states other than 1 to 4 set no bit of their own.
int ZYN6::SDCardBackupGetStatus(unsigned int* status) {
  if (!SDCardFeature(kNoSdCard))
    return 0;
  if (status == nullptr) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid reference to memory for parameter 'status'.\n");
    return 0;
  }
  uint32_t reader = 0;
  unsigned int writer = 0;
  if (!m_multi_port_reader->GetStatus(&reader) || !SDCardWriterStatus(&writer))
    return 0;
  // The mask keeps higher reader bits from being mistaken for the writer's bits at 16 to 18.
  uint32_t value = reader & 0xFF;
  if (writer == 1)
    value |= kWriterWaiting;
  else if (writer == 2 || writer == 3)
    value |= kWriterWriting;
  else if (writer == 4)
    value |= kWriterFinishing;
  *status = value;
  return 1;
}

// Both figures count 32-bit words, 18 for each reader address. With 100 addresses the total is
// 1800, and 450 remaining words give 75 percent. The division rounds the remainder down, so 100
// already appears with 17 or fewer words left.
int ZYN6::SDCardBackupGetProgress(unsigned int* percent) {
  if (!SDCardFeature(kNoSdCard))
    return 0;
  if (percent == nullptr) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid reference to memory for parameter 'percent'.\n");
    return 0;
  }
  unsigned int remaining = 0;
  uint64_t words = 0;
  if (!SendProcessorCommand(kCmdProgress, 0u, 0u, &remaining) ||
      !SDCardAddressRange("SDCardBackupGetProgress", &words))
    return 0;
  const uint64_t total = uint64_t(kReaderWordWords) * words;
  if (total == 0)
    return 0;
  // More left than the whole backup is nothing done, not a wrapped percentage.
  const uint64_t left = remaining < total ? remaining : total;
  *percent = unsigned(100 - left * 100 / total);
  return 1;
}

// Reads the configuration first, lets PlanReadOut check the request against it, then loads the
// packed records and has SortReadOut distribute them. The card is read for all of its records even
// when fewer are requested; number_of_records limits the sorting.
int ZYN6::SDCardBackupGetData(void** target_buffers, void* target_headers, unsigned int target_buffer_size,
                              unsigned char target_bytes_per_sample, unsigned int start_record_number,
                              unsigned int number_of_records, unsigned char channel_mask, unsigned int start_sample,
                              unsigned int nof_samples) {
  read_gate_scope inside(m_read_gate);
  if (!inside.entered())
    return 0;
  if (!SDCardFeature(kNoSdRead))
    return 0;
  if (target_buffers == nullptr) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid reference to memory for parameter 'target_buffers'.\n");
    return 0;
  }
  bool inserted = false;
  const bool presence_read = m_general_io->GetSDCardInserted(&inserted) != 0;
  if (presence_read && !inserted) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "SD card not plugged in.\n");
    return 0;
  }
  if (start_record_number != 0) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Parameter 'start_record_number' must be zero.\n");
    return 0;
  }
  if (start_sample != 0) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Parameter 'start_sample' must be zero.\n");
    return 0;
  }
  if (!presence_read) {
    // Without the presence no configuration is read: nothing can be returned.
    if (number_of_records != 0)
      m_logger->LogMessage(ZYN_TRACE_LEVEL_WARNING,
                           "'number_of_records' parameter (%u) is greater thanrecords parameter read from SD card "
                           "(%u).\n",
                           number_of_records, 0u);
    return 0;
  }
  // A configuration whose checks failed sizes nothing.
  SDCardConfiguration c{};
  zyn6sd::ReadOut plan;
  if (!SDCardBackupGetConfiguration(&c) ||
      !zyn6sd::PlanReadOut(c, target_buffers, target_buffer_size, target_bytes_per_sample, number_of_records,
                           channel_mask, nof_samples, *m_logger, &plan))
    return 0;
  // Rounded up to whole sectors, because SDCardRead fills complete sectors even when the last is
  // partly used. The nothrow form yields null on failure, which the check below depends on.
  std::unique_ptr<unsigned int[]> read(new (std::nothrow) unsigned int[plan.sectors * kSectorWords]);
  if (!read) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to allocate memory for data read.\n");
    return 0;
  }
  m_logger->LogMessage(ZYN_TRACE_LEVEL_TRACE, "Reading %u sectors [%u, %u] from SD Card.\n", unsigned(plan.sectors),
                       kSettingsSectors, unsigned(plan.sectors + kSettingsSectors));
  // The records start right behind the settings area. Sorting runs only after every sector was
  // read, so a failed read leaves the target buffers untouched.
  return SDCardRead(read.get(), kSettingsSectors, unsigned(plan.sectors)) &&
                 zyn6sd::SortReadOut(*m_packet_gen, c, plan, read.get(), target_buffers, target_headers,
                                     target_bytes_per_sample, number_of_records, nof_samples, *m_logger)
             ? 1
             : 0;
}
