// The Gen6 data path: transfer start, record headers, streaming, the
// trigger extras and the PXIe backplane lines with the STARB delay.
#include "ZYNV6.h"
#include "gen56/Gen5Log.h"
#include "gen56/Gen6Header.h"

#include "ZYNConstants.h"
#include "hwif/HWIF.h"

#include <cstring>

namespace {
// Starts, re-arms and stops the record stream, turns a raw record header into a read position, and
// drives the trigger gate and backplane lines. InitTransfer and StartStreaming are ordered bit
// steps joined by &&, so a failed step ends the chain. ParseHeaderData takes the geometry from
// members and leaves the trigger type, vector and position in members for the readout. The PXIe
// methods share one register, each with its own bits, once PxieRegister has found it in the bank.
// The STARB delay can also be kept in an EEPROM block, from which ConfigureSTARBDelay applies it.
char kMap[] = "0001";
char kPxieTag[] = "PXIETRIG";
constexpr unsigned kNoRegister = 0xFFFFFFFF;
constexpr unsigned kFirstGateRevision = 28625;
constexpr unsigned kStarbLimit = 32;
// Offset of the delay byte in the EEPROM block. The local buffers hold 19 bytes, so a full copy
// proves that the block reaches offset 18.
constexpr unsigned kBlockDataAt = 18;

} // namespace

// ---- Transfer and readout ----

int ZYNV6::InitTransfer() {
  return SetBit("TRIG_SETUP_ADDR", 0) && PulseBit("DATA_CTRL_ADDR", 2) && PulseBit("PCIEDMA_CTRL_ADDR", 1) ? 1 : 0;
}

int ZYNV6::StartStreaming() {
  if (!StartStreamReceive())
    return 0;
  // Bit 17 frames the whole sequence. Inside it bit 0 is dropped, DATA_CTRL bit 2 stays high while
  // the DMA control bit is pulsed, and bit 0 returns after bit 2 is released.
  return SetBit("TRIG_SETUP_ADDR", 17) && ClearBit("TRIG_SETUP_ADDR", 0) && SetBit("DATA_CTRL_ADDR", 2) &&
                 PulseBit("PCIEDMA_CTRL_ADDR", 1) && ClearBit("DATA_CTRL_ADDR", 2) && SetBit("TRIG_SETUP_ADDR", 0) &&
                 ClearBit("TRIG_SETUP_ADDR", 17)
             ? 1
             : 0;
}

int ZYNV6::DisarmTrigger() {
  const ReadTurn turn(*this, "DisarmTrigger");
  if (!turn.entered())
    return 0;
  // The three results are stored before they are combined, so a failed base disarm does not skip
  // the DATA_CTRL pulse and a failed set does not skip the clear.
  const bool disarmed = ZYNGen5_6::DisarmTrigger() != 0;
  const bool set = SetBit("DATA_CTRL_ADDR", 2) != 0;
  const bool cleared = ClearBit("DATA_CTRL_ADDR", 2) != 0;
  return disarmed && set && cleared ? 1 : 0;
}

int ZYNV6::GetAcquiredRecordsAndLoopCounter(unsigned int* records, unsigned int* loops) {
  unsigned acquired = 0, looped = 0;
  // With mode bit 1 set, one register holds both counts: 0x1203 means 18 records (0x12) and 3
  // loops. In other modes the loop count is 0.
  if (m_multirecord_mode & 2) {
    const unsigned v = unsigned(ReadNamed("RESTARTS_DONE_ADDR"));
    acquired = v >> 8;
    looped = v & 0xFF;
    m_acquired_records = acquired;
    m_loop_counter = looped;
    if (looped != 0)
      m_looped = 1;
  } else {
    acquired = unsigned(GetAcquiredRecords());
    m_acquired_records = acquired;
    m_loop_counter = 0;
  }
  if (records != nullptr)
    *records = acquired;
  if (loops != nullptr)
    *loops = looped;
  return 1;
}

int ZYNV6::ParseHeaderData(unsigned int offset) {
  const zyn::gen5::Gen6HeaderGeometry geometry{m_words_per_cycle, m_samples_per_word,    m_words_per_page,
                                               m_PagesPerRecord,  m_dram_words_per_page, m_trigger_delay_words,
                                               m_pretrig_words};
  // words_per_cycle is tested before it divides. The quotient test rejects a page shorter than one
  // cycle: 4 words per page at 8 per cycle gives 0.
  if (m_data_pointer == nullptr || geometry.words_per_cycle == 0 || geometry.pages_per_record == 0 ||
      geometry.words_per_page / geometry.words_per_cycle == 0)
    return 0;
  TakeRecordHeader(); // the pair-swapped words and the trigger time
  uint32_t h[8];
  std::memcpy(h, m_record_header, sizeof h);
  m_overflow = 0;
  zyn::gen5::Gen6Header parsed;
  if (!zyn::gen5::ParseGen6Header(h, offset, geometry, m_trigger_vector, &parsed))
    return 0;
  m_trig_type = parsed.type;
  m_trigger_vector = parsed.vector;
  // A bad vector lowers the result to 0 but the method goes on, so the position members are still
  // set unless the page is out of range.
  int result = 1;
  if (parsed.type == 0) {
    G56_LOG(kLogError, "Trigger vector contains zeros only!");
    G56_ERROR(ERROR_CODE_PARSE_HEADER_TRIG_FAILED);
    result = 0;
  } else if (parsed.type_failed) {
    G56_LOG(kLogError, "Trigger vector contains %u.", parsed.type);
    G56_ERROR(ERROR_CODE_PARSE_HEADER_TRIG_FAILED);
    result = 0;
  } else if (parsed.level) {
    // The model's decode may rewrite m_trigger_vector, whose lowest set bit then becomes the
    // sub-word position: 0b1100 gives 2. The zero test is needed because __builtin_ctz(0) is
    // undefined.
    result = ParseLevelTriggerVector() != 0 ? 1 : 0;
    // The model's decode leaves the trigger bits of the triggered channel.
    if (result && m_trigger_vector != 0)
      parsed.sub = unsigned(__builtin_ctz(m_trigger_vector));
  }
  if (parsed.page_out_of_range) {
    G56_LOG(kLogError,
            "Trigger page number %d from record header is higher than the number of pages per record (%d).\n",
            int(h[1]), int(geometry.pages_per_record));
    G56_ERROR(ERROR_CODE_PARSE_HEADER_TRIG_PAGE_OUT_OF_RANGE);
    return 0;
  }
  m_cycle_offset = parsed.cycle;
  // The offset is added to the pointer's present value: page 3 at 1024 words per page moves it by
  // 3072.
  m_read_pointer += unsigned(uint64_t(parsed.page) * m_dram_words_per_page);
  if (parsed.empty) {
    G56_LOG(kLogError, "Trigger event generated with empty trigger vector.\n");
    G56_ERROR(ERROR_CODE_PARSE_HEADER_TRIG_EMPTY);
    result = 0;
  }
  m_trig_point = m_pretrig_words * m_samples_per_word;
  m_sub_position = parsed.sub;
  m_trig_sub_position = parsed.sub;
  return result;
}

// ---- Triggers ----

int ZYNV6::SetInternalTriggerSyncMode(unsigned int mode) {
  if (mode == 1)
    return SetBit("TRIG_SETUP_ADDR", 12) && SetBit("TRIG_SETUP_ADDR", 13) ? 1 : 0;
  return ClearBit("TRIG_SETUP_ADDR", 12) && ClearBit("TRIG_SETUP_ADDR", 13) ? 1 : 0;
}

int ZYNV6::SetTriggerGate(unsigned int enable, unsigned int mode, unsigned int mux) {
  if (m_com_fpga_revision < kFirstGateRevision) {
    G56_LOG(kLogWarning, "Trigger gate not supported in this firmware revision\n");
    return 0;
  }
  // Each argument counts by its lowest bit. Enable 1, mux 0 and mode 1 pack to 5, which goes to
  // bits 27 to 29.
  const unsigned bits = (enable & 1) | (mux & 1) << 1 | (mode & 1) << 2;
  const int ok = WriteField("TRIG_SETUP_ADDR", 27, 3, bits);
  if (enable & 1)
    G56_LOG(kLogInfo, "Trigger gate enabled with settings (mux = %1d and mode = %1d)\n", int(mux & 1), int(mode & 1));
  else
    G56_LOG(kLogInfo, "Trigger gate disabled.\n");
  return ok ? 1 : 0;
}

int ZYNV6::WaveformAveragingSoftwareTrigger() {
  const bool set = SetBit("WFA_CONTROL_O_ADDR", 4) != 0;
  Pause(1);
  const bool cleared = set && ClearBit("WFA_CONTROL_O_ADDR", 4);
  Pause(1);
  return cleared ? 1 : 0;
}

// ---- PXIe backplane ----

bool ZYNV6::PxieRegister(unsigned int* address) {
  *address = unsigned(ra("PXIETRIG_CTRLREG_ADDR"));
  if (*address != kNoRegister)
    return true;
  G56_ERROR(ERROR_CODE_FUNCTION_NOT_SUPPORTED_BY_DEVICE);
  return false;
}

int ZYNV6::EnablePXIeTriggers(unsigned int port, unsigned int mask) {
  unsigned address = 0;
  if (!PxieRegister(&address) || port > 1)
    return 0;
  return WriteField("PXIETRIG_CTRLREG_ADDR", 4 * port, 4, mask) ? 1 : 0;
}

int ZYNV6::EnablePXIeTrigout(unsigned int port, unsigned int value) {
  unsigned address = 0;
  if (!PxieRegister(&address) || port > 2)
    return 0;
  return WriteField("PXIETRIG_CTRLREG_ADDR", 8 + 4 * port, 4, value) ? 1 : 0;
}

int ZYNV6::PXIeSoftwareTrigger() {
  unsigned address = 0;
  if (!PxieRegister(&address))
    return 0;
  // Clearing first lets the set make a rising edge even if bit 23 was left high.
  ClearBit("PXIETRIG_CTRLREG_ADDR", 23);
  SetBit("PXIETRIG_CTRLREG_ADDR", 23);
  return ClearBit("PXIETRIG_CTRLREG_ADDR", 23) ? 1 : 0;
}

int ZYNV6::SetPXIeTrigDirection(unsigned int dir0, unsigned int dir1) {
  unsigned address = 0;
  if (!PxieRegister(&address) || dir0 > 1 || dir1 > 1)
    return 0;
  // dir0 goes to bit 20 and dir1 to bit 21, so directions 0 and 1 are written as 2.
  return WriteField("PXIETRIG_CTRLREG_ADDR", 20, 2, dir0 + 2 * dir1) ? 1 : 0;
}

int ZYNV6::WriteSTARBDelay(unsigned int delay, unsigned int store) {
  unsigned address = 0;
  if (!PxieRegister(&address) || delay >= kStarbLimit)
    return 0;
  // The limit of 32 keeps the delay in the low five bits of the field, bits 24 to 28. Bit 31 is
  // then free for the low-high-low strobe that follows the value.
  const bool ok = WriteField("PXIETRIG_CTRLREG_ADDR", 24, 8, delay) && ClearBit("PXIETRIG_CTRLREG_ADDR", 31) &&
                  SetBit("PXIETRIG_CTRLREG_ADDR", 31) && ClearBit("PXIETRIG_CTRLREG_ADDR", 31);
  if (!store)
    return ok ? 1 : 0;
  uint8_t header[kBlockDataAt + 1];
  unsigned at = 0;
  // The copy shows that the block is long enough, the find yields its address: a block at 256 has
  // its delay byte at 274.
  if (CopyEEPROMBlock(kPxieTag, kMap, sizeof header, header, m_mb_eeprom_address) < sizeof header ||
      !FindEEPROMBlock(kPxieTag, kMap, m_mb_eeprom_address, at))
    return 0;
  return WriteEEPROM(at + kBlockDataAt, delay, zyn::kEepromWriteGuard);
}

int ZYNV6::ConfigureSTARBDelay() {
  unsigned address = 0;
  if (!PxieRegister(&address))
    return 0;
  uint8_t header[kBlockDataAt + 1];
  unsigned at = 0;
  if (CopyEEPROMBlock(kPxieTag, kMap, sizeof header, header, m_mb_eeprom_address) < sizeof header ||
      !FindEEPROMBlock(kPxieTag, kMap, m_mb_eeprom_address, at))
    return 0;
  // store is 0, so applying the saved delay does not write the EEPROM again.
  WriteSTARBDelay(unsigned(ReadEEPROM(at + kBlockDataAt)), 0);
  return 1;
}
