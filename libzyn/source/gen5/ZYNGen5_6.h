// The device base of the Gen5 and Gen6 boards: registers by name through the
// model's bank, every register, bus and EEPROM access as a command packet to
// the board's on-board processor, and one refusal for what a board lacks.
// Its own virtual operations come after those of ZYN, in the order below.
#pragma once

#include "ZYN.h"
#include "gen5/Gen5Eeprom.h"
#include "gen5/RegisterBank.h"

#include <cstdint>

class ZYNGen5_6 : public ZYN {
public:
  // Which generation bases replace a refused operation.
  enum ReplacedBy : unsigned { kNone = 0, kV5 = 1, kV6 = 2 };

  ZYNGen5_6(regdef const* bank, HWIF* hwif);
  ~ZYNGen5_6() override;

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
#include "gen5/ZYNGen5_6Refusals.def"
  int GetInputImpedance(unsigned int channel, float* impedance);
  int BootZynFromBootloader();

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
  // The default-write pass that every model's ConfigureDeviceDefault starts
  // with: false after the first failed write (later rows are not written).
  bool WriteBankDefaults();
  // The unlocked exchange of the revision, word-argument and flash forms.
  bool ExchangeUnlocked(ProcessorCommandPacket& packet);
  void Refuse(char const* operation, int line);
  // The image that serves an address (ParseEEPROMBlock's order); null for none.
  uint8_t* ImageOf(unsigned int address, uint8_t** filled);
  // Copies min(block length, maxlen) bytes of a block; the bytes copied, 0
  // when the block is missing.
  unsigned int CopyEEPROMBlock(char const* tag, char const* format, unsigned int maxlen, uint8_t* out,
                               unsigned int address);
  bool FamilyEepromAddress(unsigned int* address);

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
};
