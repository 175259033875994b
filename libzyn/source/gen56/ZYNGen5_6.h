// The device base of the Gen5 and Gen6 boards: registers by name through the
// model's bank, every register, bus and EEPROM access as a command packet to
// the board's on-board processor, and one refusal for what a board lacks.
// Its own virtual operations come after those of ZYN, in the order below.
#pragma once

#include "ZYN.h"
#include "gen56/BoardDebt.h"
#include "gen56/Gen5Eeprom.h"
#include "gen56/RegisterBank.h"
#include "hwif/HWIF.h"
#include "transfer/BoundedWriter.h"

#include <atomic>
#include <cstdint>
#include <thread>

class ZYNGen5_6 : public ZYN, public zyn::OwnRunsOf<ZYNGen5_6> {
public:
  // Which generation bases replace a refused operation.
  enum ReplacedBy : unsigned { kNone = 0, kV5 = 1, kV6 = 2 };

  ZYNGen5_6(regdef const* bank, HWIF* hwif);
  ~ZYNGen5_6() override;
  // Ends the long reads first; the device object stays until deleted.
  int Close() override;

  // ---- Appended operations, in slot order ----
  using ZYN::SendIPCommand;
  virtual int SendIPCommand(unsigned char, unsigned char, unsigned int, unsigned int, unsigned int*);
  virtual int GetChannelOrder(unsigned char* order);
  virtual int MultiRecordGetRecordInternal(int record, unsigned int offset, unsigned char restart, unsigned int,
                                           unsigned int* samples);
  virtual int ParseSampleData(unsigned int, unsigned int, unsigned int, unsigned int) = 0;
  virtual int ParseHeaderData(unsigned int);
  virtual int ConfigureDeviceDefault() = 0;

  // ---- Operations of ZYN this base answers ----
  int ra(char const* name) override;
  int RegisterNameLookup(char const* name, unsigned int* address_out, unsigned int strict) override;

  int SendProcessorCommand(unsigned int command, unsigned int address, unsigned int keep_mask,
                           unsigned int data) override;
  int SendProcessorCommand(int command, int argument) override;
  int WriteRegister(unsigned int address, unsigned int keep_mask, unsigned int data) override;
  int ReadRegister(unsigned int address) override;
  int WriteI2C(unsigned int address, unsigned int count, unsigned int data) override;
  int ReadI2C(unsigned int address, unsigned int count) override;
  int WriteReadI2C(unsigned int address, unsigned int to_read, unsigned int to_write, unsigned int data) override;
  int WriteDBI2C(unsigned int address, unsigned int count, unsigned int data) override;
  int ReadDBI2C(unsigned int address, unsigned int count) override;

  int* GetRevision() override;
  char* GetNGCPartNumber() override;
  char* GetUserLogicPartNumber() override;
  char* GetBoardProductName() override;
  char* GetCardOption() override;
  int GetProductVariant(unsigned int* variant) override;
  unsigned int ValidateDll() override;
  int GetLastError() override;
  int GetSetupStatus() override;
  int IsStartedOK() override;
  int GetErrorVector() override;
  int GetNofBytesPerSample(unsigned int* bytes) override;
  int GetNofDBSInstances(unsigned int* count) override;
  int HasAdjustableBias() override;
  int HasAdjustableInputRange() override;
  int SetTestPatternConstant(int) override;
  int IsUSBDevice() override;
  int IsUSB3Device() override;
  int IsPCIeDevice() override;
  int IsPCIeLiteDevice() override;
  int GetUSBAddress() override;
  int GetPCIeAddress() override;
  int GetBcdDevice() override;
  int InvalidateCache() override;
  int SetCacheSize(unsigned int bytes) override;
  int StorePCIeConfig(unsigned int* header) override;
  int ReloadPCIeConfig(unsigned int* header) override;
  int ResetDevice(int kind) override;

  // Board services
  int SetClockSource(int source) override;
  int GetClockSource() override;
  int SetPll(int n, int r, int vco, int out) override;
  int SetEthernetPll(unsigned short r, unsigned char ref_select, unsigned char a, unsigned short b,
                     unsigned char prescaler, unsigned char vco, unsigned char d0, unsigned char d1) override;
  int SetPointToPointPll(unsigned short r, unsigned char ref_select, unsigned char a, unsigned short b,
                         unsigned char prescaler, unsigned char vco, unsigned char d0, unsigned char d1) override;
  int SetEthernetPllFreq(unsigned char s0, unsigned char s1) override;
  int SetPointToPointPllFreq(unsigned char setting) override;
  int SpiPLLWrite(uint8_t device, uint16_t reg, uint8_t value);
  int SpiSend(unsigned char device, char const* bytes, unsigned char count, unsigned int flag,
              unsigned int* reply) override;
  int SetDirectionMLVDS(unsigned char direction) override;
  int SetDirectionGPIO(unsigned int direction, unsigned int keep) override;
  int WriteGPIO(unsigned int value, unsigned int keep) override;
  int ReadGPIO() override;
  int GetTemperature(unsigned int sensor) override;
  int GetTemperatureFloat(unsigned int sensor, float* out) override;
  int SetVddVar(uint8_t supply, uint8_t code);
  unsigned int GetBruvanVddVal(unsigned int supply, float volts);
  int FX2ReadRequest(unsigned int request, unsigned int value, unsigned int index, long length, char* buffer) override;
  int FX2WriteRequest(unsigned int request, unsigned int value, unsigned int index, long length, char* buffer) override;
  int FX2SetRetryLimit(unsigned int limit) override;
  int GetUSB3Config(unsigned int item, unsigned int* value) override;
  int SetUSB3Config(unsigned int item, unsigned int value) override;
  int ProcessorFlashControl(unsigned char operation, unsigned int data) override;
  int ProcessorFlashControlData(unsigned int* words, unsigned int count) override;

  // EEPROM
  int ParseEEPROMBlock(char* tag, char* format, unsigned int maxlen, unsigned char* out, unsigned int address) override;
  int ReadEEPROM(unsigned int offset, unsigned int address) override;
  int ReadEEPROM(unsigned int offset) override;
  int WriteEEPROM(unsigned int offset, unsigned int value, unsigned int code, unsigned int address) override;
  int WriteEEPROM(unsigned int offset, unsigned int value, unsigned int code) override;
  int IsAlive() override;
  int GetDeviceStatus(unsigned int* status) override;
  char* GetBoardSerialNumber() override;
  char* GetZYNXPUOption() override;

  int CacheEEPROM(char const* format, uint8_t* image, unsigned int address);
  int FindEEPROMBlock(char const* tag, char const* format, unsigned int address, unsigned int& offset);
  unsigned int ReadEEPROM4B(unsigned int offset, unsigned int address);
  int ReadEEPROMXB(unsigned int offset, unsigned int address, unsigned int length, unsigned char* out);
  int WriteReadI2CLong(unsigned int address, unsigned int to_read, unsigned int to_write, unsigned int data,
                       unsigned int words);
  int ReadOptionFromZYNXPUEeprom();
  int CheckOption(char const* option, int* result);
  int CheckPCIeValidity();
  int ReadFactoryCalibration();
  int ReadUserCalibration();
  int GetVddVarMB2DB(float& first, float& second);

  // ---- The refusals ----
#define ZYN_G56_REFUSAL(result, name, params, replaced) result name params override;
#define ZYN_G56_REFUSAL_PURE(result, name, params, replaced) result name params override = 0;
#define ZYN_G56_REFUSAL_OWN(result, name, params, replaced)
#include "gen56/ZYNGen5_6Refusals.def"
  int GetInputImpedance(unsigned int channel, float* impedance);
  int BootZynFromBootloader();

  // ---- Acquisition memory geometry ----
  int SetNofBits(unsigned int nof_bits) override;
  int SetSampleWidth(unsigned int width) override;
  int GetOutputWidth() override;
  int SetBitstuffCyclesPerPage(unsigned int cycles);
  int SetWordsPerPage(unsigned int words) override;
  unsigned int GetMemoryNumberOfWordsDramWidthb();
  int SetBufferSizeWords(unsigned int words) override;
  int SetBufferSize(unsigned int samples) override;
  int SetBufferSizePages(unsigned int pages) override;
  int GetBufferSize() override;
  int GetBufferSizePages() override;
  uint64_t GetMaxBufferSize() override;
  int GetMaxBufferSizePages() override;
  int GetSamplesPerPage() override;
  int SetPreTrigWords(unsigned int words) override;
  int SetPreTrigSamples(unsigned int samples) override;
  int SetWordsAfterTrig(unsigned int words) override;
  int GetMaxNofSamplesFromNofRecords(unsigned int records, unsigned int* samples) override;
  int GetMaxNofRecordsFromNofSamples(unsigned int samples, unsigned int* records) override;
  int GetDataFormat() override;

  // ---- Trigger ----
  int SetTriggerMode(int mode) override;
  int GetTriggerMode() override;
  int SetLvlTrigLevel(int level) override;
  int SetLvlTrigEdge(int edge) override;
  int SetTrigLevelResetValue(int value) override;
  int GetLvlTrigLevel() override;
  int GetLvlTrigEdge() override;
  int GetLvlTrigFlank() override;
  int SetTrigMask1(unsigned int value) override;
  int SetTrigLevel1(int value) override;
  int SetTrigPreLevel1(int value) override;
  int SetTrigCompareMask1(unsigned int value) override;
  int SetTrigMask2(unsigned int value) override;
  int SetTrigLevel2(int value) override;
  int SetTrigPreLevel2(int value) override;
  int SetTrigCompareMask2(unsigned int value) override;
  int SetExternTrigEdge(unsigned int edge) override;
  int GetExternTrigEdge(unsigned int* edge) override;
  int HasTrigHardware(unsigned int input) override;
  int HasTrigoutHardware(unsigned int output) override;
  int HasVariableTrigThreshold(unsigned int input) override;
  int SetTriggerDelay(unsigned int samples) override;
  int SetTriggerHoldOffSamples(unsigned int samples) override;
  int SetInternalTriggerPeriod(unsigned int period) override;
  int SetDirectionTrig(int direction) override;
  int WriteTrig(int level) override;
  int SetConfigurationTrig(unsigned int config, unsigned int pulse_length, unsigned int invert) override;
  int TrigoutEnable(unsigned int outputs) override;
  int ArmTrigger() override;
  int DisarmTrigger() override;
  int SWTrig() override;
  int ResetTrigTimer(int mode) override;
  int SetTrigTimeMode(int mode) override;
  uint64_t GetTrigTime() override;
  uint64_t GetTrigTimeCycles() override;
  int GetTrigTimeSyncs() override;
  int GetTrigTimeStart() override;
  int GetTrigPoint() override;
  int GetTrigType() override;
  int GetTriggedCh() override;

  // ---- DRAM page readout ----
  int CollectDataPage(unsigned int first, unsigned int last);
  int MemoryShadow(void* buffer, unsigned int bytes) override;
  int CollectDataNextPage() override;
  int CollectDataNextPageWithPrefetch(unsigned int size) override;
  int CollectDataNextPageInternal(unsigned int word_offset, unsigned char restart);
  void* GetPtrStream() override;
  int GetData(void** buffers, unsigned int buffer_size, unsigned char bytes_per_sample, unsigned int start_record,
              unsigned int nof_records, unsigned char channel_mask, unsigned int start_sample, unsigned int nof_samples,
              unsigned char transfer_mode) override;
  int GetDataWH(void** buffers, void* headers, unsigned int buffer_size, unsigned char bytes_per_sample,
                unsigned int start_record, unsigned int nof_records, unsigned char channel_mask,
                unsigned int start_sample, unsigned int nof_samples, unsigned char transfer_mode) override;
  int GetDataWHTS(void** buffers, void* headers, void* timestamps, unsigned int buffer_size,
                  unsigned char bytes_per_sample, unsigned int start_record, unsigned int nof_records,
                  unsigned char channel_mask, unsigned int start_sample, unsigned int nof_samples,
                  unsigned char transfer_mode) override;
  int GetDataInternal(void** buffers, void* headers, void* timestamps, unsigned int buffer_size,
                      unsigned char bytes_per_sample, unsigned int start_record, unsigned int nof_records,
                      unsigned char channel_mask, unsigned int start_sample, unsigned int nof_samples,
                      unsigned char transfer_mode);
  int MemoryDump(unsigned int first, unsigned int last, unsigned char* buffer, unsigned int* bytes,
                 unsigned int transfer_size) override;
  int MemoryDumpRecords(unsigned int start_record, unsigned int nof_records, unsigned char* buffer, unsigned int* bytes,
                        unsigned int transfer_size) override;

  // ---- Multi-record acquisition ----
  int MultiRecordSetup(unsigned int records, unsigned int samples) override;
  int MultiRecordSetupGP(unsigned int records, unsigned int samples, unsigned int* info) override;
  int GetDataMultiRecordSetup(unsigned int records, unsigned int samples) override;
  int MultiRecordClose() override;
  int GetRecordSize() override;
  int GetNofRecords() override;
  int GetPageCount() override;
  int GetAcquired() override;
  int GetAcquiredAll() override;
  int GetWaitingForTrigger() override;
  int GetAcquiredRecords() override;
  int GetAcquiredRecordsAndLoopCounter(unsigned int* records, unsigned int* loops) override;
  int GetTrigged() override;
  int GetTriggedAll() override;
  int MultiRecordGetRecord(int record) override;
  int CollectRecord(int record) override;

  // ---- Streaming and transfer buffers ----
  int SetStreamStatus(int status) override;
  int GetStreamStatus() override;
  int GetStreamOverflow() override;
  int StartStreaming() override;
  int StopStreaming() override;
  int CollectDataStream(unsigned int count);
  int SetTransferBuffers(unsigned int count, unsigned int bytes) override;
  int WaitForTransferBuffer(unsigned int* filled, unsigned int timeout) override;
  int GetTransferBufferStatus(unsigned int* filled) override;
  int SetTransferTimeout(unsigned int timeout) override;
  int GetTransferTimeout(unsigned int* timeout) override;
  int GetProductID() override;
  int WriteToDataEP(unsigned int* words, unsigned int count) override;
  int SendDataDev2Dev(unsigned long address, unsigned int index, unsigned int arg) override;
  int GetP2pStatus(unsigned int* status, unsigned int index) override;
  int SetP2pSize(unsigned int bytes, unsigned int index) override;
  int GetP2pSize(unsigned int index) override;

  // The 32-byte header of the record read last.
  const uint8_t* RecordHeader() const { return m_record_header; }
  const unsigned int* MultiRecordInfo() const { return m_mrinfo; }

  // State the derived classes and tests read.
  regdef const* Bank() const { return m_bank; }
  bool LastCommandFailed() const { return m_last_command_failed != 0; }
  unsigned int LastStatus() const { return m_last_status; }
  unsigned int CacheSizeWords() const { return m_cache_size; }
  unsigned int CacheFirst() const { return m_cache_first; }
  unsigned int CacheLast() const { return m_cache_last; }
  int FormFactor() const { return int(m_form_factor); }
  const int* FactoryGain(int path) const { return path == 0 ? m_factory_gain0 : m_factory_gain1; }
  const int* FactoryOffset(int path) const { return path == 0 ? m_factory_offset0 : m_factory_offset1; }
  const int* UserGain() const { return m_user_gain; }
  const int* UserOffset() const { return m_user_offset; }

protected:
  // A close or delete from another thread can come while a long read (page
  // and record reads, GetData, dumps, streaming and data-endpoint reads)
  // runs on a caller's thread: each such read holds m_read_gate for its
  // whole body and fails once ReadsCancelled() says so between its
  // transfers. Close() and every destructor of the family call EndReads()
  // first, before anything the reads use goes; an Open after a Close takes
  // reads again (ReopenReads()).
  //
  // The reads of one device share its transfer state (the page cache, the
  // channel tables, the count of what the board owes, the transport's
  // ring): each also holds the device's read turn for its body, and one
  // that finds another read of the device inside is refused at once
  // ("<operation>: Card is blocked by pending operation", 0, error 0x9051
  // for its own caller alone). A read made of reads takes the turn again on
  // its own thread.
  class ReadTurn {
  public:
    ReadTurn(ZYNGen5_6& device, char const* operation);
    ~ReadTurn();
    ReadTurn(const ReadTurn&) = delete;
    ReadTurn& operator=(const ReadTurn&) = delete;
    bool entered() const { return m_entered; }

  private:
    ZYNGen5_6& m_device;
    const read_gate_scope m_gate;
    bool m_entered = false;
  };

  // Once the reads have left a close: what a read ended by it had asked
  // the board for and not taken is taken and dropped, within the close's
  // bound, so the next open of the board reads only what it asks for.
  void DropWhatTheBoardOwes();
  // What the board still owes the device (m_owed) is taken before
  // `end_ns`: what the ended read's transfers had received goes with their
  // abort, the rest comes through new transfers. True once nothing is owed.
  bool TakeOwed(uint64_t end_ns);
  // Before a read asks the board anew: what is owed, taken within the read's
  // own bound (a transfer time-out); what did not come by then the board
  // drops (RestartDataPath, logged), whose abort and drop end by that same
  // bound, so all of it costs the read one bound. False, with a line naming
  // what is still owed, only when the data path did not restart: the read is
  // then refused and asks for nothing.
  bool TakeOwedOrRefuse(char const* operation);
  // A read's own bound: one transfer time-out, the close's bound when unset.
  uint64_t ReadBoundMs();
  // The one step that restarts the board's data path (bit 1 of
  // USB_SENDBATCH_ADDR and PCIEDMA_CTRL_ADDR set, then cleared, all four
  // written whatever fails): the board drops what it was asked for and had
  // not sent, and so the count of it goes in the same step. The transfers
  // an ended read left waiting are aborted first. True when all four
  // writes succeeded; otherwise what is owed stays owed. Then what the
  // board had handed past its data path goes (HWIF::DropHeldData), where a
  // read had left bytes owed or, with `transport_new`, at an open.
  bool RestartDataPath(bool transport_new = false);
  // The same with the abort's and the drop's waits ended by `by`.
  bool RestartDataPath(bool transport_new, const zyn::Deadline& by);
  // The open's set-up of the data path: the transport's transfers, then
  // what the board may still send for a read of an earlier open goes (its
  // data path restarts), before the open's first own request.
  bool SetUpDataPath();
  friend class zyn::OwnRunsOf<ZYNGen5_6>;
  void WakeOwnWaitsNow() {}
  // What the board owes first, then the transport's DMA and threads, by
  // the close's deadline.
  bool EndOwnRunsBy(const zyn::Deadline& by);
  bool ThreadLeftRunningNow() const;

  // The default-write pass that every model's ConfigureDeviceDefault starts
  // with: false after the first failed write (later rows are not written).
  bool WriteBankDefaults();
  // The unlocked exchange of the revision, word-argument and flash forms.
  bool ExchangeUnlocked(ProcessorCommandPacket& packet);
  void Refuse(char const* operation, int line);
  // The end of a model's Open: when `ready`, the default configuration;
  // then the setup status, the log header and the model's success line, or
  // its failure line.
  int ConfigureAndReport(bool ready, char const* model);
  // The image that serves an address (ParseEEPROMBlock's order); null for none.
  uint8_t* ImageOf(unsigned int address, uint8_t** filled);
  // Copies min(block length, maxlen) bytes of a block; the bytes copied, 0
  // when the block is missing.
  unsigned int CopyEEPROMBlock(char const* tag, char const* format, unsigned int maxlen, uint8_t* out,
                               unsigned int address);
  bool FamilyEepromAddress(unsigned int* address);
  // The raw dump of DRAM words first..last, of which the caller's buffer
  // receives at most wanted_bytes.
  int DumpWords(unsigned int first, unsigned int last, unsigned char* buffer, unsigned int* bytes,
                unsigned int transfer_size, uint64_t wanted_bytes);
  // False, logged with both sizes, for a transfer the transport cannot carry.
  bool TransferSizeCarried(char const* operation, uint64_t transfer_bytes);
  // Board services' steps.
  bool UsbSideReset(int* last_reply);
  // The end of a drain (ResetDevice(3)) that failed: streaming off again,
  // bit 31 of MB_CSR_O_ADDR cleared when the drain had set it; 0.
  int FailDrain(bool csr_set);
  bool MtcaOnly(char const* operation, int line);
  int ProgramAuxPll(uint8_t device, unsigned short r, unsigned char ref_select, unsigned char a, unsigned short b,
                    unsigned char prescaler, unsigned char vco, unsigned char d0, unsigned char d1);
  int ReadTemperatureChip(unsigned high_reg, unsigned low_reg);
  // Boot steps: the transport is PCIe; save the configuration header and
  // close the DMA (false after recording why); write the header back when
  // asked (the message is logged either way); the
  // destination check after a reboot (on_mismatch when the board came back
  // in the other image).
  bool OnPcie();
  // A USB reconnect's answer. A transport without a reconnect (USB 2.0,
  // whose bridge keeps the link while the FPGA restarts) has the link as it
  // was.
  static bool UsbLinkBack(int reconnect) {
    return zyn::HwifSucceeded(reconnect) || reconnect == zyn::kHwifNotSupported;
  }
  // Image 0 the bootloader, 1 the application; 0 for any other image.
  int BootImage(unsigned int image, unsigned int application_address);
  struct RevisionText {
    unsigned int number;
    char const* l; // "L" or ""
    char const* m; // "M" or ""
  };
  RevisionText ReadRevisionText();
  // The revision after a reboot and the image that runs; result becomes 0
  // when the board gives no revision.
  RevisionText ReadDestination(int& result, char const*& image);
  bool BackupPcieHeader(bool ok, unsigned int* header);
  bool RestorePcieHeader(bool write, unsigned int* header);
  // The same at a PCIe location the caller names.
  bool BackupPcieHeaderAt(unsigned int location, bool ok, unsigned int* header);
  bool RestorePcieHeaderAt(unsigned int location, bool write, unsigned int* header);
  int CheckBootDestination(unsigned int address, int result, int on_mismatch);

    regdef const* m_bank;
  int* m_revision;
  char m_serial_number[16] = {};
  char m_board_product_name[32] = {};
  char m_option[21] = {};
  unsigned int m_form_factor = 0;
  char m_ngc_part_number[20] = {};
  char m_ul_part_number[20] = {};
  unsigned int m_last_status = 0;
  uint8_t m_last_command_failed = 0;
  unsigned int m_com_fpga_revision = 0;
  unsigned int m_gen5_eeprom_address = 0;
  unsigned int m_db_eeprom_address = 0;
  unsigned int m_mb_eeprom_address = 0;
  uint8_t m_image_a[zyn::gen5::kImageSize] = {};
  uint8_t m_image_b[zyn::gen5::kImageSize] = {};
  uint8_t m_image_a_filled = 0;
  uint8_t m_image_b_filled = 0;
  uint8_t m_cache_bypass = 0;
  int m_factory_gain0[4] = {};
  int m_factory_offset0[4] = {};
  int m_factory_gain1[4] = {};
  int m_factory_offset1[4] = {};
  int m_user_gain[4] = {};
  int m_user_offset[4] = {};
  unsigned int m_clock_source = 0;
  unsigned int m_pll_divider = 0;
  unsigned int m_setup_status = 0;
  unsigned int m_sample_width = 0;
  unsigned int m_dbs_instances = 0;
  unsigned int m_transfer_word_bits = 0;
  unsigned int m_cache_size = 0;
  unsigned int m_cache_first = 0xFFFFFFFF;
  unsigned int m_cache_last = 0;
  uint8_t* m_record_header = nullptr; // allocated by the data path of a model's Open

  // The data path's stream members; the model's sample parsers read them.
  bool StreamingActive() const { return m_stream_status != 0; }
  // Builds the record header from the two header words at the data pointer
  // and latches the trigger time from it.
  void TakeRecordHeader();
  // The transfer word in bytes; 0 until the model's open sets it.
  unsigned int BytesPerWord() const { return m_transfer_word_bits / 8; }
  bool IsStreamType();
  // Copies `bytes` of the last stream transfer; false (logged) when fewer
  // arrived.
  bool CopyStream(void* out, uint64_t bytes);
  // Bytes the last stream transfer brought; 0 when the stream pointer holds
  // a page window or nothing.
  unsigned int StreamBytes() const { return m_stream_buffer != nullptr ? m_stream_bytes : 0; }
  // Streaming's start up to the transport's receive: false when streaming
  // is off (recorded) or the receive does not start.
  bool StartStreamReceive();
  void LatchTriggerTime(uint32_t info6, uint32_t info7);
  int WriteNamed(char const* name, unsigned int keep_mask, unsigned int value);
  int ReadNamed(char const* name);
  void Pause(unsigned int ms);
  // Pages per record slot for a record length (0 when the geometry is unset).
  unsigned int PagesPerRecord(unsigned int samples) const;

  // Geometry (bits per data word N, samples per word SPW, DRAM word width DW,
  // words per bit-stuff cycle G, DRAM start and end A0, A1).
  unsigned int m_bits_per_word = 0;
  unsigned int m_samples_per_word = 0;
  unsigned int m_dram_word_bits = 0;
  unsigned int m_words_per_cycle = 0;
  unsigned int m_dram_start = 0;
  unsigned int m_dram_end = 0;
  unsigned int m_output_width = 0; // bytes per delivered sample
  unsigned int m_cycles_per_page = 0;
  unsigned int m_dram_words_per_page = 0;
  // Data words a page stores per bit-stuff cycle, over N: 1 on the boards that
  // store one data word per cycle; RXT23 stores G words of each channel.
  unsigned int m_page_words_per_cycle = 1;
  unsigned int m_words_per_page = 0;
  unsigned int m_max_pages = 0;
  unsigned int m_buffer_words = 0;
  unsigned int m_pretrig_words = 0;
  unsigned int m_trigger_delay_words = 0;
  unsigned int m_words_after_trig = 0;
  unsigned int m_data_format = 0;
  uint64_t m_sample_skip = 1;
  uint8_t m_setup_valid = 0;
  unsigned int m_multirecord_mode = 0;

  // Trigger
  int m_trigger_mode = 0;
  int m_trig_level = 0;
  int m_trig_edge = 0;
  int m_trig_reset_value = 0;
  unsigned int m_trig_mask1 = 0, m_trig_compare_mask1 = 0, m_trig_mask2 = 0, m_trig_compare_mask2 = 0;
  int m_trig_level1 = 0, m_trig_pre_level1 = 0, m_trig_level2 = 0, m_trig_pre_level2 = 0;
  int m_trig_time_mode = 0;
  uint64_t m_trig_time_cycles = 0;
  unsigned int m_trig_time_syncs = 0;
  unsigned int m_trig_time_start = 0;
  int m_trig_time_offset = 0;
  unsigned int m_trig_point = 0;
  unsigned int m_trig_type = 0;
  unsigned int m_triggered_channel = 0;
  int m_stream_status = 0;
  uint8_t m_overflow = 0;

  // Page readout
  uint8_t* m_stream_buffer = nullptr;
  unsigned int m_stream_bytes = 0; // what arrived in m_stream_buffer by CollectDataStream
  uint8_t* m_data_pointer = nullptr;
  uint8_t m_shadow_mode = 0;
  uint8_t* m_shadow_buffer = nullptr;
  unsigned int m_shadow_size = 0;
  unsigned int m_page_address = 0;
  int64_t m_cycle_offset = 0;
  unsigned int m_sub_position = 0;
  unsigned int m_page_count = 0;
  unsigned int m_samples_to_deliver = 0;
  uint8_t m_channel_mask = 0;
  uint32_t* m_channel32[8] = {};
  uint16_t* m_channel16[8] = {};
  uint8_t* m_channel8[8] = {};
  // The caller's extent behind each table entry during a GetData; an entry
  // a model points elsewhere is its own buffer.
  zyn::transfer::SampleSpan m_channel_span[8];
  // An unpacker dropped a write that would have passed a caller's buffer.
  bool m_span_missed = false;
  // The span to write entry's samples through, from the view `at` of the
  // output width (the three views advance by samples of their own width).
  zyn::transfer::SampleSpan ChannelSpan(unsigned int entry, void* at) const {
    if (entry >= 8 || at == nullptr)
      return {};
    const zyn::transfer::SampleSpan& s = m_channel_span[entry];
    return s.Data() == static_cast<uint8_t*>(at) ? s : zyn::transfer::SampleSpan::Own(at);
  }
  // How many of `n` samples of `width` bytes from sample `index` on the
  // entry's span takes; a cut is remembered as a miss.
  uint64_t SpanFit(unsigned int entry, void* at, uint64_t index, uint64_t n, unsigned int width) {
    const zyn::transfer::SampleSpan s = ChannelSpan(entry, at);
    if (at == nullptr || width == 0 || s.Fits(index, n, width))
      return n;
    m_span_missed = true;
    const uint64_t cap = s.Bytes() / width;
    return index < cap ? cap - index : 0;
  }
  // The thread whose read holds the turn, and how often it took it; the
  // depth is the holder's alone.
  std::atomic<std::thread::id> m_turn_holder{};
  unsigned int m_turn_depth = 0;
  // Bytes the board was asked to send (a page window, a dump) that no
  // transfer has received yet, whatever ended the read that asked; asked
  // and received by the reads, taken by the next one or by a close after
  // they left, and gone with every restart of the board's data path.
  zyn::gen56::BoardDebt m_owed{m_hwif};
  unsigned int m_mrinfo[10] = {};

  // Multi-record
  unsigned int m_nof_records = 0;
  unsigned int m_record_size = 0;
  unsigned int m_PagesPerRecord = 0;
  unsigned int m_acquired_records = 0;
  unsigned int m_loop_counter = 0;
  uint8_t m_looped = 0;
  int m_last_record = -1;
  unsigned int m_current_record = 0;
  unsigned int m_read_pointer = 0;

  unsigned int m_p2p_size[17] = {};
  // Bit b set: the model's ParseSampleData writes b bytes per sample.
  unsigned int m_parser_widths = (1u << 2) | (1u << 4);
};
