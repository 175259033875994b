/*
 * Builds the simulated board's profile from the options and plays its firmware. The profile fixes
 * the EEPROM content and the starting registers; the firmware object then reads the processor's
 * registers at each transfer to size the batches it lays into the data.
 */
#include "VexloAABoard.h"

#include "EepromImage.h"
#include "hwif/CommandBlock.h"
#include "special/VexloAA.h"

#include <cmath>
#include <cstring>

namespace zyntest {

BoardProfile VexloAAProfile(const VexloAAOptions& o, uint32_t slot) {
  BoardProfile p;
  p.product_id = VexloAA::kProductId;
  p.transport = BoardTransport::kPCIe;
  p.bus = 3;
  p.address = slot;
  p.dma_engine = 0;
  p.processor.present = true;
  p.processor.revision_low = o.revision;
  // Splits a voltage into whole volts and 256ths: 2.5 gives 2 and 128.
  auto fixed = [](float v, unsigned& whole, unsigned& frac) {
    whole = unsigned(v);
    frac = unsigned(std::lround((v - float(whole)) * 256.0f)) & 0xFF;
  };
  unsigned w1, f1, w2, f2;
  fixed(o.supply1, w1, f1);
  fixed(o.supply2, w2, f2);
  // The checksum is the low byte of the sum of the four supply bytes: 2.0 and 5.0 give 7, and the
  // bad one is stored as 8.
  const unsigned sum = (w1 + f1 + w2 + f2) & 0xFF;
  BlockData supplies;
  supplies.U8(w1).U8(f1).U8(w2).U8(f2).Zeros(4).U8(o.bad_checksum ? (sum + 1) & 0xFF : sum);
  BlockData basic;
  basic.Str("VexloAA", 16).To(50).Str(o.hw_revision, 14).To(66);
  EepromImage image;
  image.Add("BRUVANDB", 1, supplies);
  if (o.basic)
    image.Add(zyn::eeprom::kTagBasic, 1, basic);
  p.processor.eeproms[0x53] = image.Last().Build(512);
  uint32_t lvds = o.bit_errors ? 0x11 : 0;
  p.processor.registers = {
      {0x1000, o.mmcm_unlocked ? 0u : 1u << 24},
      {0x1001, o.pll_unlocked ? 0u : 1u << 3},
      {0x1002, lvds},
      {0x1003, lvds},
      {0x1004, lvds},
  };
  return p;
}

VexloAAFirmware::VexloAAFirmware(Gen5Processor& processor) : m_p(processor) {
  m_p.UseBank(register_bank2);
  // The DACs behind command 155 take every code.
  m_p.extension = [](unsigned command, uint32_t, uint32_t, uint32_t, uint32_t& status) {
    if (command != 155)
      return false;
    status = 1;
    return true;
  };
}

uint32_t VexloAAFirmware::Reg(const char* name) const {
  uint32_t address = 0;
  zyn::gen5::FindRegister(register_bank2, name, &address);
  return m_p.Register(address);
}

// Example: mode1 with bits 31 and 28 of ctrl7 clear, bit 30 set and 1023 in the low half gives 4 *
// (1024 / 2) * 2 = 4096 bytes. The inner division drops its remainder, so a low half of 0 with
// post 2 gives 0.
uint32_t VexloAAFirmware::BatchBytes() const {
  const uint32_t ctrl7 = Reg("ALG_CTRL7_ADDR");
  const bool mode1 = (Reg("ALG_CTRL4_ADDR") >> 31) & 1;
  const uint32_t word = !mode1 ? 1 : ((ctrl7 >> 31) & 1) ? 2 : 4;
  const uint32_t post = !((ctrl7 >> 30) & 1) ? 1 : ((ctrl7 >> 28) & 1) ? 4 : 2;
  return word * (((ctrl7 & 0xFFFF) + 1) / post) * 2;
}

void VexloAAFirmware::Attach(FakePCIeDriver::Node& node) {
  node.auto_complete = true;
  // The callback keeps this object's address, so the object must outlive the node's transfers.
  node.fill = [this](uint32_t, uint8_t* data, uint32_t bytes) {
    const uint32_t batch = BatchBytes();
    uint32_t k = 0;
    // Lays in whole batches only; a size of 0 would never advance, hence the test. batches_sent
    // runs on across transfers, so the pattern does too. With 4096-byte batches, a transfer of
    // 10000 bytes holds two batches and 1808 zeros.
    for (; batch != 0 && k + batch <= bytes; k += batch, ++batches_sent)
      for (uint32_t i = 0; i < batch; ++i)
        data[k + i] = Byte(batches_sent, i);
    std::memset(data + k, 0, bytes - k);
    return size_t(bytes);
  };
}

void VexloAAFirmware::SyncNeverSucceeds(FakePCIeDriver::Node& node) {
  // Reads give 4 whatever was written before.
  node.board.OnRead(zyn::cmdblock::kDmaInterruptControl, [](uint32_t, uint32_t& value) { value = 4; });
}

} // namespace zyntest
