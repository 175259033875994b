// The stand-in Gen6 model of the Gen6 base tests: the generation base with a
// bank that names every Gen6 register, settable KQP and DBS counts, and the
// boards it runs on (EEPROMs with BASIC, BRUVANDB and PXIETRIG blocks, two
// KQP and two DBS cores behind the mailbox).
#pragma once

#include "DataPathStandIn.h"
#include "EepromImage.h"
#include "Gen6Board.h"
#include "ProcessorDataFeed.h"

#include "ZYNConstants.h"

#include <cstring>
#include <string>
#include <vector>

namespace zyntest {

// What the next stand-in is built with.
struct StandInSetup {
  // Also handed to the board in Open6, so that the device and its simulated processor work with
  // the same bank.
  unsigned bank_omit = kGen6BankFull;
  unsigned kqp = 2;
  // Index of the first DBS core; the defaults match Board6, with KQP in cores 0 and 1 and DBS in 2
  // and 3.
  unsigned first_dbs = 2;
  unsigned dbs = 2;
  int type = 721;
  bool cycles_known = true; // GetDBSCyclesPerAcc answers 4096
};
// Global because the device is created inside Find(), where a test cannot pass arguments. A test
// changes it before Open6; later changes to the counts do not reach a device already built, but
// cycles_known is read at each call.
inline StandInSetup g_setup;

class Gen6StandIn : public DataStandIn<ZYNV6> {
public:
  static constexpr unsigned int kProductId = 20;
  explicit Gen6StandIn(HWIF* hwif) : DataStandIn<ZYNV6>(hwif, g_setup.type, true, Gen6Bank(g_setup.bank_omit)) {
    m_db_eeprom_address = 0x53;
    m_mb_eeprom_address = 0x50;
    m_kqp_instances = g_setup.kqp;
    m_first_dbs_ip = g_setup.first_dbs;
    m_dbs_instances = g_setup.dbs;
  }
  int Open() override { return ZYNV6::Open() && DataStandIn<ZYNV6>::Open(); }
  // Goes past the simplified parser of DataStandIn, so tests reach the header parser of the Gen6
  // base.
  int ParseHeaderData(unsigned int offset) override { return ZYNV6::ParseHeaderData(offset); }
  int GetDBSCyclesPerAcc(unsigned int* cycles) override {
    // A null pointer goes to the base too, so its own answer to it can be tested.
    if (!g_setup.cycles_known || cycles == nullptr)
      return ZYNV6::GetDBSCyclesPerAcc(cycles);
    *cycles = 4096;
    return 1;
  }

  // Test access.
  unsigned Kqp() const { return m_kqp_instances; }
  unsigned Dbs() const { return m_dbs_instances; }
  void SetPollLimit(unsigned polls) { m_ip_poll_limit = polls; }
  void SetTemperatureMask(unsigned mask) { m_temperature_mask = mask; }
  void SetMultiRecordMode(unsigned mode) { m_multirecord_mode = mode; }
  unsigned Looped() const { return m_looped; }
  // One header parse on a page that holds `raw`, with the geometry given.
  struct Parsed {
    int result;
    unsigned type;
    int64_t cycle;
    unsigned sub;
    unsigned pointer_pages;
    unsigned trig_point;
  };
  // Needs an opened device, because the result divides by m_dram_words_per_page. The read pointer
  // starts at 0, so pointer_pages is the number of whole pages the parse moved it by.
  Parsed Parse(const uint32_t (&raw)[8], unsigned offset, unsigned pages, unsigned delay, unsigned pretrig,
               unsigned vector_before = 0) {
    // Copied into the object because m_data_pointer still points there after the call, when the
    // caller's array may be gone.
    std::memcpy(m_raw, raw, sizeof m_raw);
    m_data_pointer = reinterpret_cast<uint8_t*>(m_raw);
    m_PagesPerRecord = pages;
    m_trigger_delay_words = delay;
    m_pretrig_words = pretrig;
    m_trigger_vector = vector_before;
    m_read_pointer = 0;
    const int r = ParseHeaderData(offset);
    return {r, m_trig_type, m_cycle_offset, m_sub_position, m_read_pointer / m_dram_words_per_page, m_trig_point};
  }

private:
  uint32_t m_raw[8] = {};
};


// Words of a BASIC block: product name, FPGA grades and part at their offsets.
inline std::vector<uint8_t> Basic(unsigned revision, const std::string& name, char grade = 'C', char speed = '2',
                           const std::string& part = "XC7K325T-FFG900", size_t end = 332) {
  BlockData b;
  b.Str(name, 16).To(66).Str("SN-6", 16).To(232).U8(uint8_t(grade)).U8(0).U8(uint8_t(speed)).U8(0).Str(part, 16);
  b.To(332);
  std::vector<uint8_t> bytes = b.Get();
  // The end value counts the block header, so the payload becomes end - kHeaderSize bytes; an end
  // below 332 cuts off the last fields. It must not be below kHeaderSize, where the subtraction
  // would wrap.
  bytes.resize(end - zyn::eeprom::kHeaderSize);
  BlockData cut;
  cut.Bytes(bytes);
  return EepromImage().Add(zyn::eeprom::kTagBasic, revision, cut).Last().Build(1024);
}

inline std::vector<uint8_t> DaughterBoard(const std::string& name = "ZYN721-DB") {
  BlockData basic;
  basic.Str(name, 16).To(66).Str("SN-DB", 16).To(332);
  BlockData supplies;
  // The closing byte is the sum of those before it, 3 + 128 + 1 + 64 = 196; a changed value needs
  // a changed sum.
  supplies.U8(3).U8(128).U8(1).U8(64).Zeros(4).U8(3 + 128 + 1 + 64);
  return EepromImage().Add(zyn::eeprom::kTagBasic, 1, basic).Add("BRUVANDB", 1, supplies).Last().Build(1024);
}

// The form in the option field lets the board run on PCIe as well as USB.
inline std::vector<uint8_t> MotherBoard(unsigned basic_revision = 3, char grade = 'C', int starb = -1,
                                        const char* form = "-PCIe") {
  BlockData basic;
  basic.Str("ZYN721", 16).To(66).Str("SN-MB", 16).To(100).Str(form, 32).To(232).U8(uint8_t(grade)).U8(0).U8('2').U8(0);
  basic.Str("XC7K325T-FFG900", 16).To(332);
  EepromImage image;
  image.Add(zyn::eeprom::kTagBasic, basic_revision, basic);
  // The default of -1 leaves the PXIETRIG block out; 0 still writes one, with a first byte of 0.
  if (starb >= 0)
    image.Add("PXIETRIG", 1, BlockData().U8(unsigned(starb)).Zeros(3));
  return image.Last().Build(1024);
}

inline BoardProfile Board6(BoardTransport transport = BoardTransport::kPCIe) {
  BoardProfile p = profiles::Gen6Board(transport);
  p.processor.eeproms[0x50] = MotherBoard();
  p.processor.eeproms[0x53] = DaughterBoard();
  p.processor.gen6.cores[0] = Gen6Core::kKqp;
  p.processor.gen6.cores[1] = Gen6Core::kKqp;
  p.processor.gen6.cores[2] = Gen6Core::kDbs;
  p.processor.gen6.cores[3] = Gen6Core::kDbs;
  return p;
}

class Gen6BaseTest : public Gen5DeviceTest {
protected:
  void SetUp() override {
    Gen5DeviceTest::SetUp();
    // Undoes what an earlier test set in the global.
    g_setup = StandInSetup();
    zyn::SetDeviceClassHook([](unsigned int product_id, HWIF* transport) -> ZYN* {
      if (transport == nullptr || product_id != Gen6StandIn::kProductId)
        return nullptr;
      return new Gen6StandIn(transport);
    });
  }
  Gen6StandIn& Open6(BoardProfile profile = Board6()) {
    profile.dma_engine = 0;
    Gen5Processor& p = Place(profile);
    p.UseBank(Gen6Bank(g_setup.bank_omit));
    FeedDataPath(p);
    FeedBridgeFromProcessor(m_bridge, p);
    EXPECT_EQ(Find(), 1) << ErrorLines();
    auto& d = Device<Gen6StandIn>();
    // Clears the log of the opening, so Writes() returns what the test itself caused.
    p.ClearLog();
    m_error_at_open = Last();
    return d;
  }
  uint32_t Address(const char* name) {
    uint32_t address = 0;
    // Looks in Gen6Bank() without the omissions of g_setup, so a register left out of the device's
    // bank still has an address here.
    EXPECT_TRUE(zyn::gen5::FindRegister(Gen6Bank(), name, &address)) << name;
    return address;
  }
  uint32_t Reg(const char* name) { return m_processor->Register(Address(name)); }
  void SetReg(const char* name, uint32_t value) { m_processor->SetRegister(Address(name), value); }
  unsigned Last() { return unsigned(Device<ZYNGen5_6>().GetLastError()); }
  // The values a register took, in order.
  std::vector<uint32_t> Writes(const char* name) {
    std::vector<uint32_t> values;
    for (const auto& w : m_processor->RegisterWrites())
      if (w.first == Address(name))
        values.push_back(w.second);
    return values;
  }
  uint64_t WaitedMs() { return m_clock->WaitedNs() / 1000000; }
  unsigned m_error_at_open = 0;
};

} // namespace zyntest
