// The ZYN6's board EEPROMs: the main one cached in one block transfer by the
// board's processor, both parsed into the calibration blocks.
#include "zyn6/ZYN6.h"

#include "ZYNTraceLogger.h"
#include "eeprom/EepromLayout.h"
#include "zyn56/ZYN56_Eeprom.h"

#include <algorithm>
#include <ctime>
#include <vector>

namespace {
// Fills the main board's EEPROM cache through one processor command and the output FIFO, then has
// the calibration blocks parsed from it. The fast fill checks the map version, walks the directory
// to learn how many bytes are in use, and loads the cache once the whole image has arrived.
// ParseEEPROM turns to InitCache when the fast fill returns 0. The byte accessors at the end share
// the zyn56 helpers and differ in the EEPROM and the protected range they pass.
constexpr unsigned int kCmdEepromFill = 34;
} // namespace

int ZYN6::InitEEPROMCacheFast() {
  const std::clock_t start = std::clock();
  unsigned int version = 0;
  uint8_t first[4];
  const bool read = m_mb_eeprom->ReadInt(0, &version) != 0;
  zyn::eeprom::StoreU32(first, version);
  if (!read || !zyn::eeprom::IsMapVersion(first)) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Unknown EEPROM map version.\n");
    return 0;
  }
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "Attempting to enumerate and cache EEPROM with fast function.\n");
  // The walk is bounded by the cache, so the word count below is too.
  const size_t end = m_mb_eeprom->WalkDirectory("InitEEPROMCacheFast");
  if (end == 0)
    return 0;
  // Rounds up to whole words: an end of 10 bytes gives 3 words, or 12 bytes. LoadCache is still
  // given the exact end, so the padding is not counted as content.
  const unsigned int words = unsigned((end + 3) / 4);
  unsigned int reply = 0;
  if (!SendProcessorCommand(kCmdEepromFill, 0u, words, &reply))
    return 0;
  std::vector<unsigned int> image(words);
  for (unsigned int done = 0; done < words;) {
    unsigned int waiting = 0;
    if (!zyn::HwifSucceeded(m_hwif->GetFifoOutAvailWords(&waiting))) {
      m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "GetFifoOutAvailWords command failed (num_words = %d).\n",
                           int(waiting));
      return 0;
    }
    // Capped at the words still missing, so the read cannot run past the image: with 10 words
    // wanted, 6 done and 9 waiting, n is 4. When nothing is waiting, the read is skipped and the
    // FIFO is polled again.
    const unsigned int n = std::min(waiting, words - done);
    if (n > 0 && !zyn::HwifSucceeded(m_hwif->ReadFifoOut(image.data() + done, n))) {
      m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "ReadFifoOut command failed (num_words = %d).\n", int(n));
      return 0;
    }
    done += n;
  }
  std::vector<uint8_t> bytes(size_t(words) * 4);
  for (unsigned int i = 0; i < words; ++i)
    zyn::eeprom::StoreU32(&bytes[4 * size_t(i)], image[i]);
  if (!m_mb_eeprom->LoadCache(bytes.data(), end))
    return 0;
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "Cached a total of %d bytes from the EEPROM. Took %.2f seconds\n",
                       int(end), double(std::clock() - start) / CLOCKS_PER_SEC);
  return 1;
}

int ZYN6::ParseEEPROM(bool reload) {
  int result = 0;
  // Without reload nothing is fetched again and the parse uses what the EEPROM object already
  // holds.
  const bool cached = !reload || InitEEPROMCacheFast() || m_mb_eeprom->InitCache();
  if (cached && m_ee_main->Parse(m_mb_eeprom.get())) {
    m_ee_main->LogInfo();
    // A missing block stays absent: the configuration falls back per block.
    m_ee_zyn6->Parse(m_mb_eeprom.get());
    m_ee_gainoffs->Parse(m_mb_eeprom.get());
    m_ee_adjbias->Parse(m_mb_eeprom.get());
    m_ee_dcafecal->Parse(m_mb_eeprom.get());
    m_ee_inprang2->Parse(m_mb_eeprom.get());
    result = 1;
  } else {
    m_ee_main->LogInfo();
  }
  // Parsed even when the main block failed, and without effect on the result.
  if (m_ee_caldate->Parse(m_mb_eeprom.get()))
    m_ee_caldate->LogInfo();
  if (!m_db_eeprom->IsPresent())
    return result;
  // With a daughter board present, the result is 1 only if both boards parse. Its cache is left
  // alone when the main block failed.
  if (reload) {
    const bool main_read = result == 1;
    result = main_read && m_db_eeprom->InitCache() && m_ee_daughter->Parse(m_db_eeprom.get()) ? 1 : 0;
  } else if (result == 1) {
    result = m_ee_daughter->Parse(m_db_eeprom.get()) ? 1 : 0;
  }
  m_ee_daughter->LogInfo();
  return result;
}

int ZYN6::ReadEEPROM(unsigned int address) { return zyn56::ReadEepromByte(*m_mb_eeprom, address); }

int ZYN6::ReadEEPROMDB(unsigned int address) { return zyn56::ReadEepromByte(*m_db_eeprom, address); }

int ZYN6::WriteEEPROM(unsigned int address, unsigned int data, unsigned int access_code) {
  return zyn56::WriteEepromByte(*m_mb_eeprom, *m_logger, address, data, access_code, zyn56::kProtectedEepromEnd);
}

int ZYN6::WriteEEPROMDB(unsigned int address, unsigned int data, unsigned int access_code) {
  return zyn56::WriteEepromByte(*m_db_eeprom, *m_logger, address, data, access_code, zyn56::kAllProtected);
}
