// The Gen4 enumeration as a device runs it, over a register space given as
// a function of the address: the base-address map, every listed IP bound by
// the module-id table and enumerated at its base, the trigger-control cores,
// then the firmware information the open reads. Shared by the fuzz target,
// whose words are the fuzzer's, and the seed writer, whose words are the
// simulated boards'.
#pragma once

#include "StubDevice.h"
#include "ZYNTraceLogger.h"
#include "gen4/Gen4_PortLayout.h"
#include "gen4/ZYN43_TopLevelIo.h"
#include "gen4/ZYN47_TopLevelIo.h"
#include "gen4/ips/Gen4_Acquisition.h"
#include "gen4/ips/Gen4_BarrelShifter.h"
#include "gen4/ips/Gen4_BaseAddressMap.h"
#include "gen4/ips/Gen4_Dbs.h"
#include "gen4/ips/Gen4_DebugCounters.h"
#include "gen4/ips/Gen4_DramFlowController.h"
#include "gen4/ips/Gen4_FirFilter.h"
#include "gen4/ips/Gen4_FirmwareInfo.h"
#include "gen4/ips/Gen4_GainAndOffset.h"
#include "gen4/ips/Gen4_I2c.h"
#include "gen4/ips/Gen4_IoChecker.h"
#include "gen4/ips/Gen4_Jesd204.h"
#include "gen4/ips/Gen4_Jesd204Phy.h"
#include "gen4/ips/Gen4_LevelTrigger.h"
#include "gen4/ips/Gen4_ModuleTable.h"
#include "gen4/ips/Gen4_Mvr.h"
#include "gen4/ips/Gen4_P2p.h"
#include "gen4/ips/Gen4_Pretrigger.h"
#include "gen4/ips/Gen4_QlevCombine.h"
#include "gen4/ips/Gen4_QlevFilter.h"
#include "gen4/ips/Gen4_QlevGain.h"
#include "gen4/ips/Gen4_SampleSkip.h"
#include "gen4/ips/Gen4_SampleSorter.h"
#include "gen4/ips/Gen4_Spi.h"
#include "gen4/ips/Gen4_TestPattern.h"
#include "gen4/ips/Gen4_TriggerControl.h"
#include "gen4/ips/Gen4_TriggerDelay.h"
#include "gen4/ips/Gen4_UserLogic.h"
#include "gen4/ips/Gen4_XdmaControl.h"

#include <cstdint>
#include "FuzzLogger.h"

#include <functional>
#include <string>
#include <vector>

namespace zynfuzz {

// Register reads answered by a function (false fails the read); writes are
// taken and dropped. Counts every access.
class WordTransport : public zyntest::StubTransport {
public:
  using Source = std::function<bool(uint32_t address, uint32_t& value)>;
  // The source is called on each read, so whatever it captures by reference has to outlive this
  // transport.
  explicit WordTransport(Source source) : m_source(std::move(source)) {}
  // Returns 1 for success and 0 for failure. A failed read is counted too, and leaves *value as
  // the caller had it.
  int ReadRegister(unsigned address, unsigned* value) override {
    ++reads;
    uint32_t word = 0;
    if (!m_source(address, word))
      return 0;
    *value = word;
    return 1;
  }
  // Always reports success. The written value is not passed to the source, so reading the same
  // address afterwards gives the source's word and not the written one.
  int WriteRegister(unsigned, unsigned) override {
    ++writes;
    return 1;
  }
  uint64_t reads = 0, writes = 0;

private:
  Source m_source;
};

// One driver object per row of the module-id table, as a product owns them.
struct Gen4Drivers {
  // Members are built in the order they are declared, not in the order of this list. The log and
  // the layout must therefore stay declared ahead of the drivers that take them. Both board
  // variants' drivers are constructed in either case; zyn47 decides only which of them are bound.
  explicit Gen4Drivers(HWIF& h, bool zyn47)
      : map(h, log), xdma(h, log), user_logic2(h, log), sample_sorter(h, log), dram(h, log), sample_skip(h, log),
        top43(h, log, layout), top47(h, log), jesd(h, log, 1), jesd_phy(h, log, 1), spi_eeprom(h, log), spi1(h, log),
        spi2(h, log), i2c(h, log), acquisition(h, log), debug_counters(h, log), io_checker(h, log), packer(h, log),
        spi_system_manager(h, log), info(h, log), barrel_shifter(h, log), test_pattern(h, log),
        gain_and_offset(h, log), dispatcher(h, log), pretrigger(h, log), level_trigger(h, log), trigger_delay(h, log),
        dbs(h, log), user_logic1(h, log), fir(h, log), jesd_c1(h, log, Gen4_Jesd204C::ENCODING_8B10B, 1),
        jesd_phy1(h, log, 1), jesd_c2(h, log, Gen4_Jesd204C::ENCODING_8B10B, 2), jesd_phy2(h, log, 2),
        trigger_control(h, log, layout), qlev_combine(h, log), qlev_filter(h, log), qlev_gain(h, log), mvr(h, log),
        binder(log) {
    struct Row {
      uint32_t id;
      Gen4_IpRaw* driver;
    };
    // Ids that mean the same on both boards, 28 rows in all. With the five rows of one board, 33
    // drivers are offered to the binder.
    const Row common[] = {{3, &xdma},
                          {5, &user_logic2},
                          {6, &sample_sorter},
                          {7, &dram},
                          {8, &sample_skip},
                          {13, &spi1},
                          {14, &spi2},
                          {16, &acquisition},
                          {18, &debug_counters},
                          {19, &io_checker},
                          {20, &packer},
                          {22, &spi_system_manager},
                          {23, &info},
                          {24, &barrel_shifter},
                          {25, &test_pattern},
                          {26, &gain_and_offset},
                          {27, &dispatcher},
                          {28, &pretrigger},
                          {29, &level_trigger},
                          {30, &trigger_delay},
                          {31, &dbs},
                          {32, &user_logic1},
                          {33, &fir},
                          {38, &trigger_control},
                          {39, &qlev_combine},
                          {40, &qlev_filter},
                          {41, &qlev_gain},
                          {42, &mvr}};
    // Id 9 stands in both board tables with a different driver, so only one of the two tables may
    // be bound. The drivers of the other board stay constructed but out of the binder's reach.
    const Row zyn43_rows[] = {{9, &top43}, {10, &jesd}, {11, &jesd_phy}, {12, &spi_eeprom}, {15, &i2c}};
    const Row zyn47_rows[] = {{9, &top47}, {34, &jesd_c1}, {35, &jesd_phy1}, {36, &jesd_c2}, {37, &jesd_phy2}};
    for (const Row& r : common)
      bound += binder.Bind(r.id, *r.driver);
    if (zyn47)
      for (const Row& r : zyn47_rows)
        bound += binder.Bind(r.id, *r.driver);
    else
      for (const Row& r : zyn43_rows)
        bound += binder.Bind(r.id, *r.driver);
    // The callback captures this, so the object must stay where it was built: a copy's binder
    // would still count into the original.
    binder.OnTransport([this](unsigned) { ++transports; });
  }

  // A reference to the one shared logger, so every Gen4Drivers object logs through the same
  // instance.
  ZYNTraceLogger& log = Logger();
  // Shared by top43 and trigger_control, which both receive this same object.
  Gen4_PortLayout layout;
  Gen4_BaseAddressMap map;
  Gen4_XdmaControl xdma;
  // The number in the name does not follow the id order: user_logic2 is bound to id 5 and
  // user_logic1 to id 32.
  Gen4_UserLogic user_logic2;
  Gen4_SampleSorter sample_sorter;
  Gen4_DramFlowController dram;
  Gen4_SampleSkip sample_skip;
  ZYN43_TopLevelIo top43;
  ZYN47_TopLevelIo top47;
  Gen4_Jesd204 jesd;
  Gen4_Jesd204Phy jesd_phy;
  Gen4_Spi spi_eeprom, spi1, spi2;
  Gen4_I2c i2c;
  Gen4_Acquisition acquisition;
  Gen4_DebugCounters debug_counters;
  Gen4_IoChecker io_checker;
  Gen4_P2pPacker packer;
  Gen4_Spi spi_system_manager;
  Gen4_FirmwareInfo info;
  Gen4_BarrelShifter barrel_shifter;
  Gen4_TestPattern test_pattern;
  Gen4_GainAndOffset gain_and_offset;
  Gen4_P2pDispatcher dispatcher;
  Gen4_Pretrigger pretrigger;
  Gen4_LevelTrigger level_trigger;
  Gen4_TriggerDelay trigger_delay;
  Gen4_Dbs dbs;
  Gen4_UserLogic user_logic1;
  Gen4_FirFilter fir;
  Gen4_Jesd204C jesd_c1;
  Gen4_Jesd204Phy jesd_phy1;
  Gen4_Jesd204C jesd_c2;
  Gen4_Jesd204Phy jesd_phy2;
  Gen4_TriggerControl trigger_control;
  Gen4_QlevCombine qlev_combine;
  Gen4_QlevFilter qlev_filter;
  Gen4_QlevGain qlev_gain;
  Gen4_Mvr mvr;
  // Declared after the drivers, so it is destroyed before the objects that were bound to it.
  Gen4_ModuleBinder binder;
  // Sums what Bind returned for the offered rows. The initializer runs before the constructor's
  // body, so the sum starts from 0.
  unsigned bound = 0;
  unsigned transports = 0;
};

// What the firmware information gave.
struct Gen4InfoReadings {
  // In the arrays with two rows, index 0 is DBT1 and index 1 is DBT2. Everything starts at 0, so a
  // value means something only beside its return code.
  int validate = 0;
  int channels_rc[2] = {}, channels[2] = {};
  int samples_rc[2] = {}, samples[2][8] = {};
  int bits_rc[2] = {}, bits[2][8] = {};
  // text_rc[i] belongs to texts[i], in the order given below.
  int text_rc[6] = {};
  std::string texts[6]; // name, type, part number, tag, short hash, revision
  // The short hash as a number, beside its text form in texts[4].
  unsigned hash = 0;
  int cores = 0, width = 0, generation = 0;
};

// All codes start at 0, and a run that stops early leaves the later ones there. Look at map_rc
// first: when it is not 0, the zeros in list_rc, core_rc and info_rc only mean that those steps
// did not run.
struct Gen4Run {
  int map_rc = 0, list_rc = 0, core_rc = 0, info_rc = 0;
  std::vector<Gen4_BaseAddressMap::BaseAddress> entries, unknown;
  // entry_rc[i] is the result for entries[i], so both have the same length after a run that got
  // past the map.
  std::vector<int> entry_rc; // per entry
  Gen4InfoReadings readings;
};

// Enumerates as the open does, but every entry on its own so that one
// failing IP does not hide the ones after it.
inline Gen4Run RunGen4Enumeration(Gen4Drivers& d) {
  Gen4Run run;
  // The map comes first, at its fixed base, because the addresses of the other IPs are taken from
  // it. If it fails there is nothing to enumerate, and the run ends here.
  run.map_rc = d.map.Enumerate(Gen4_BaseAddressMap::kBase);
  if (run.map_rc != 0)
    return run;
  // A failure here is recorded but does not end the run: whatever entries were delivered are still
  // enumerated.
  run.list_rc = d.map.GetIpBaseAddresses(run.entries);
  // Each call gets a list of one entry, so its return code speaks for that entry alone. The same
  // unknown list is handed to every call.
  for (const auto& entry : run.entries)
    run.entry_rc.push_back(d.binder.EnumerateAll({entry}, run.unknown));
  // Has to follow the loop, which is what enumerates the trigger control's own IP. If the map did
  // not list it, the step is skipped and core_rc stays 0.
  if (d.trigger_control.IsEnumerated())
    run.core_rc = d.trigger_control.EnumerateCore();
  Gen4_FirmwareInfo& info = d.info;
  // The -8 is set here and does not come from a driver call. It marks a run in which the firmware
  // information was not enumerated, and its readings then keep their zeros.
  run.info_rc = info.IsEnumerated() ? 0 : -8;
  if (run.info_rc != 0)
    return run;
  Gen4InfoReadings& r = run.readings;
  // The result is only recorded. The getters below run whatever it says.
  r.validate = info.ValidateNofChannels();
  const Gen4_FirmwareInfo::DataBus buses[2] = {Gen4_FirmwareInfo::DBT1, Gen4_FirmwareInfo::DBT2};
  // Each getter is called even if the one before it failed, so every reading has a code of its
  // own.
  for (int b = 0; b < 2; ++b) {
    r.channels_rc[b] = info.GetNofChannels(buses[b], r.channels[b]);
    r.samples_rc[b] = info.GetNofParallelSamples(buses[b], r.samples[b]);
    r.bits_rc[b] = info.GetNofBitsPerSample(buses[b], r.bits[b]);
  }
  r.text_rc[0] = info.GetFirmwareName(r.texts[0]);
  r.text_rc[1] = info.GetFirmwareType(r.texts[1]);
  r.text_rc[2] = info.GetFirmwarePartNumber(r.texts[2]);
  r.text_rc[3] = info.GetFirmwareTag(r.texts[3]);
  r.text_rc[4] = info.GetFirmwareShortHash(r.texts[4]);
  r.text_rc[5] = info.GetFirmwareRevision(r.texts[5]);
  info.GetFirmwareShortHash(r.hash);
  info.GetNofAdcCoresPerChannel(r.cores);
  info.GetPcieLinkWidth(r.width);
  info.GetPcieLinkGeneration(r.generation);
  // The data-bus properties go to the IPs that need them, as the open hands them.
  d.trigger_control.SetProperties(r.channels[0], r.samples[0], r.bits[0]);
  d.test_pattern.SetProperties(r.channels[0], r.samples[0], r.bits[0]);
  // The trigger control and the test pattern got the DBT1 figures; the sample skip and the
  // acquisition get those of DBT2. They are passed on whatever the return codes were, so the IPs
  // also meet the values of failed reads.
  d.sample_skip.SetProperties(r.channels[1], r.samples[1], r.bits[1]);
  d.acquisition.SetProperties(r.channels[1], r.samples[1], r.bits[1]);
  return run;
}

} // namespace zynfuzz
