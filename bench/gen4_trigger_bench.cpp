// Register accesses of configuring the whole event-source and function sets
// of a four-channel Gen4 board (trigger control and level trigger IPs) as
// the device hands them to the drivers, on drivers fresh from
// enumeration (every register read once, then served from the cache) and
// again with the same sets (the cache skips every write of an unchanged
// value). Beside the counts the least the same work can take: one write
// per distinct register the configuration changes. Reported: accesses, the
// reference and their ratio, and the time of both configurations.
#include "Gen4BenchSupport.h"
#include "Gen4FirmwareBuilder.h"
#include "ZYNConstants.h"
#include "gen4/Gen4_PortLayout.h"
#include "gen4/ips/Gen4_LevelTrigger.h"
#include "gen4/ips/Gen4_TriggerControl.h"

#include <benchmark/benchmark.h>

using namespace zyntest;

namespace {

// Rig pokes the capability registers of the two IPs into the simulated board, the drivers
// enumerate them, Sets builds its parameter structures with those same drivers, and Configure
// sends them in one fixed sequence of calls. The benchmark runs Configure twice on one driver
// pair, so the second pass starts from whatever the first left in the register caches. The base
// addresses and kChannels tie the steps together: a change to either has to reach the pokes, the
// enumeration and the channel loops alike.
constexpr uint32_t kBase = 0x60000, kLevelBase = 0x70000;
constexpr int kChannels = 4;
constexpr double kSampleRate = 2.5e9;

// The pokes must all be done before the drivers enumerate, because what a driver reads then is
// served from its cache afterwards. The drivers are built on this object's transport, logger and
// layout, so it has to outlive them.
struct Rig : Gen4BenchTransport {
  Rig() {
    Gen4TriggerControlRow row;
    row.base = kBase;
    row.features = 0xFFFFF;
    Gen4FirmwareBuilder::PlaceTriggerControl(node.board, row);
    SimBoard& board = node.board;
    // The fields pack to 0x00040510: 16 in the low byte, 5 in the next, 4 from bit 16. The 4
    // matches the four pulse generators that Sets fills and Configure sends.
    board.Poke(Gen4FirmwareBuilder::At(kBase, 0, 0x2C), 16 | (5 << 8) | (4 << 16));  // W, slots, pulse generators
    board.Poke(Gen4FirmwareBuilder::At(kBase, 0, 0x74), 4);                          // reference clock synchronised
    board.Poke(Gen4FirmwareBuilder::At(kBase, 0, 0x84), 8 | (16 << 8) | (16 << 16)); // counter widths
    board.Poke(Gen4FirmwareBuilder::At(kBase, 1, 0x04), (6 << 8) | 8);               // matrix inputs, samples
    // Packs to 0x0F100208. The 2 from bit 8 is the number of pattern generators, which Configure
    // relies on when it expects 2 * 784 back.
    board.Poke(Gen4FirmwareBuilder::At(kBase, 2, 0x2C), 8 | (2 << 8) | (16 << 16) | (15 << 24)); // P, generators
    Gen4FirmwareBuilder::PlaceIp(board, {29, 2 << 16 | 1, kLevelBase, kChannels + 1, 0, 64});
    board.Poke(Gen4FirmwareBuilder::At(kLevelBase, 0, 0x28), kChannels);
    // Block 0 holds the channel count, so channel c has its registers in block c + 1, and the IP
    // is placed with kChannels + 1. The two limits are the signed 16-bit range; the lower one is
    // stored as its two's complement, 0xFFFF8000.
    for (int c = 0; c < kChannels; ++c) {
      board.Poke(Gen4FirmwareBuilder::At(kLevelBase, c + 1, 0x08), 32767);
      board.Poke(Gen4FirmwareBuilder::At(kLevelBase, c + 1, 0x0C), uint32_t(-32768));
    }
  }
  Gen4_PortLayout layout;
};

// The sets a device receives for its event sources and functions.
struct Sets {
  // Each Initialize call comes before the fields that are changed, as it would otherwise overwrite
  // them. The software and port structures get no such call here, so their ids and magic values
  // are set by hand. The drivers must already be enumerated.
  Sets(Gen4_TriggerControl& tc, Gen4_LevelTrigger& lt) {
    es = {};
    es.id = ZYN_PARAMETER_ID_EVENT_SOURCE;
    tc.EventCore().InitializeParameters(es.periodic);
    // At kSampleRate this is one event every 2.5e9 / 1e6 = 2500 samples.
    es.periodic.frequency = 1e6;
    lt.InitializeParameters(es.level);
    for (int c = 0; c < kChannels; ++c)
      es.level.channel[c] = {1000 * (c + 1), 64};
    lt.InitializeParameters(es.level_matrix);
    // Channels 1 and 3 keep what InitializeParameters gave them.
    es.level_matrix.channel[0] = {1, ZYN_EDGE_RISING};
    es.level_matrix.channel[2] = {1, ZYN_EDGE_BOTH};
    es.software = {ZYN_PARAMETER_ID_EVENT_SOURCE_SOFTWARE, 1, ZYN_EDGE_RISING, zyn::kParameterMagic};
    for (ZYNPort port : {ZYN_PORT_TRIG, ZYN_PORT_SYNC}) {
      es.port[port].id =
          port == ZYN_PORT_TRIG ? ZYN_PARAMETER_ID_EVENT_SOURCE_TRIG : ZYN_PARAMETER_ID_EVENT_SOURCE_SYNC;
      es.port[port].pin[0] = {0.5, 1, ZYN_EDGE_RISING};
      es.port[port].magic = zyn::kParameterMagic;
    }
    tc.InitializeParameters(es.matrix);
    es.matrix.input[0] = {ZYN_EVENT_SOURCE_TRIG, ZYN_EDGE_BOTH};
    es.matrix.input[1] = {ZYN_EVENT_SOURCE_SYNC, ZYN_EDGE_RISING};
    es.matrix.input[2] = {ZYN_EVENT_SOURCE_SOFTWARE, ZYN_EDGE_RISING};
    es.magic = zyn::kParameterMagic;

    fn = {};
    fn.id = ZYN_PARAMETER_ID_FUNCTION;
    tc.InitializePatternGeneratorParameters(fn.pattern_generator);
    // Only the first generator gets a program; the second stays as initialized but is still sent,
    // since Configure passes the whole array.
    ZYNPatternGeneratorParameters& pg = fn.pattern_generator[0];
    pg.nof_instructions = 3;
    pg.instruction[0].op = ZYN_PATTERN_GENERATOR_OPERATION_EVENT;
    pg.instruction[0].source = ZYN_EVENT_SOURCE_SYNC;
    pg.instruction[0].count = 1;
    pg.instruction[1].count = 800;
    pg.instruction[1].output_value = 1;
    pg.instruction[1].reset_source = ZYN_EVENT_SOURCE_TRIG;
    pg.instruction[2].op = ZYN_PATTERN_GENERATOR_OPERATION_EVENT;
    pg.instruction[2].source = ZYN_EVENT_SOURCE_PERIODIC;
    pg.instruction[2].count = 4;
    const ZYNEventSource sources[4] = {ZYN_EVENT_SOURCE_TRIG, ZYN_EVENT_SOURCE_PERIODIC, ZYN_EVENT_SOURCE_MATRIX,
                                       ZYN_EVENT_SOURCE_LEVEL_MATRIX};
    for (int i = 0; i < 4; ++i) {
      // Relies on the four pulse generator ids being consecutive values.
      const ZYNParameterId id = ZYNParameterId(ZYN_PARAMETER_ID_PULSE_GENERATOR0 + i);
      tc.InitializePulseGeneratorParameters(id, fn.pulse_generator[i]);
      fn.pulse_generator[i].source = sources[i];
      // Gives the lengths 64, -1, 192 and 256, so generator 1 is the one with a negative length.
      fn.pulse_generator[i].length = i == 1 ? -1 : 64 * (i + 1);
    }
    tc.InitializeTimestampSynchronizationParameters(fn.timestamp_synchronization);
    fn.timestamp_synchronization.source = ZYN_EVENT_SOURCE_SYNC;
    fn.timestamp_synchronization.mode = ZYN_TIMESTAMP_SYNCHRONIZATION_MODE_FIRST;
    fn.timestamp_synchronization.arm = ZYN_ARM_AT_ACQUISITION_START;
    fn.timestamp_synchronization.seed = 1u << 20;
    tc.InitializeDaisyChainParameters(fn.daisy_chain);
    fn.daisy_chain.source = ZYN_EVENT_SOURCE_TRIG;
    fn.daisy_chain.position = 1;
    fn.daisy_chain.arm = ZYN_ARM_AT_ACQUISITION_START;
    fn.magic = zyn::kParameterMagic;
  }
  ZYNEventSourceParameters es;
  ZYNFunctionParameters fn;
};

// Each channel's trigger: level sources go to the level trigger, the others
// to the trigger control IP with the level trigger switched off there.
constexpr ZYNEventSource kChannelTriggers[kChannels] = {ZYN_EVENT_SOURCE_TRIG, ZYN_EVENT_SOURCE_MATRIX,
                                                        ZYN_EVENT_SOURCE_LEVEL, ZYN_EVENT_SOURCE_LEVEL_MATRIX};

// Returns the number of calls that failed.
int Configure(Gen4_TriggerControl& tc, Gen4_LevelTrigger& lt, const Sets& sets) {
  // A set call is expected to return the byte size of its structure and a plain command 0.
  // Anything else adds one to the count, and the sequence goes on, so one refusal does not hide
  // later ones. The sizes are literals: a structure that grows makes its check fail until the
  // number here is changed too.
  int failed = 0;
  auto check = [&](int rc, int expected) { failed += rc != expected; };
  const ZYNEventSourceParameters& es = sets.es;
  const ZYNFunctionParameters& fn = sets.fn;
  // Event sources.
  check(tc.SetupClockReferenceGenerator(400, 125), 0);
  check(tc.EventCore().SetParameters(es.periodic, kSampleRate), 48);
  check(lt.ValidateParameters(es.level), 144);
  check(lt.SetParameters(es.level), 144);
  check(lt.ValidateParameters(es.level_matrix), 80);
  check(lt.SetParameters(es.level_matrix), 80);
  check(tc.EnableClockReferenceSynchronization(ZYN_EVENT_SOURCE_SOFTWARE,
                                               es.software.reference_clock_synchronization_edge,
                                               es.software.reference_clock_synchronization_enabled != 0),
        0);
  for (ZYNEventSource port : {ZYN_EVENT_SOURCE_TRIG, ZYN_EVENT_SOURCE_SYNC}) {
    const ZYNEventSourcePortParametersPin& pin =
        es.port[port == ZYN_EVENT_SOURCE_TRIG ? ZYN_PORT_TRIG : ZYN_PORT_SYNC].pin[0];
    check(tc.SetEventSourceProgrammableDelay(port, 0.25), 0);
    check(tc.EnableClockReferenceSynchronization(port, pin.reference_clock_synchronization_edge,
                                                 pin.reference_clock_synchronization_enabled != 0),
          0);
  }
  check(tc.SetParameters(es.matrix), 80);
  for (int channel = 0; channel < kChannels; ++channel) {
    const ZYNEventSource source = kChannelTriggers[channel];
    // With kChannelTriggers as it stands, channels 2 and 3 take this branch and channels 0 and 1
    // the other, so both routes are part of the count.
    if (source == ZYN_EVENT_SOURCE_LEVEL || source == ZYN_EVENT_SOURCE_LEVEL_MATRIX) {
      check(lt.SetChannelTriggerSource(channel, source, ZYN_EDGE_RISING), 0);
      check(lt.EnableAsTriggerSource(channel, true), 0);
    } else {
      check(lt.EnableAsTriggerSource(channel, false), 0);
      check(tc.SetChannelTriggerSource(channel, source, ZYN_EDGE_RISING), 0);
    }
  }
  // Functions.
  check(tc.SetPatternGeneratorParameters(fn.pattern_generator), 2 * 784);
  for (const auto& pulse : fn.pulse_generator)
    check(tc.SetPulseGeneratorParameters(pulse), 32);
  check(tc.SetTimestampSynchronizationParameters(fn.timestamp_synchronization), 40);
  check(tc.SetDaisyChainParameters(fn.daisy_chain), 32);
  return failed;
}

// Every iteration builds a new board and new drivers, because a reused pair would already hold the
// values and the first pass would no longer be cold. Only the two Configure calls are timed,
// together, while their accesses are counted apart.
void BM_ConfigureEventSourcesAndFunctions(benchmark::State& state) {
  uint64_t cold = 0, warm = 0, runs = 0;
  size_t changed = 0;
  const int ps[8] = {8, 8, 8, 8}, bits[8] = {16, 16, 16, 16};
  for (auto _ : state) {
    // Each run starts from the board's power-up registers; only the driver's
    // work is timed.
    state.PauseTiming();
    auto rig = std::make_unique<Rig>();
    SimBoard& board = rig->node.board;
    auto tc = std::make_unique<Gen4_TriggerControl>(*rig->pcie, rig->logger, rig->layout);
    auto lt = std::make_unique<Gen4_LevelTrigger>(*rig->pcie, rig->logger);
    // The timer is resumed before SkipWithError here and below, since the library does not allow
    // ResumeTiming once a run is marked as skipped.
    if (tc->Enumerate(kBase) != 0 || tc->EnumerateCore() != 0 || lt->Enumerate(kLevelBase) != 0) {
      state.ResumeTiming();
      state.SkipWithError("enumeration failed");
      break;
    }
    tc->SetProperties(kChannels, ps, bits);
    const Sets sets(*tc, *lt);
    // Clearing the log here keeps writes made while the drivers were set up out of the reference.
    board.ClearWriteLog();
    state.ResumeTiming();
    uint64_t before = board.HostAccesses();
    const int failed = Configure(*tc, *lt, sets);
    cold += board.HostAccesses() - before;
    before = board.HostAccesses();
    // The result is not counted; failed speaks for the first pass only.
    Configure(*tc, *lt, sets);
    warm += board.HostAccesses() - before;
    state.PauseTiming();
    if (failed != 0) {
      state.ResumeTiming();
      state.SkipWithError("a set was refused");
      break;
    }
    // The reference is taken from the first run alone. The log then spans both passes, but a
    // register written twice still counts once.
    if (runs++ == 0)
      changed = DistinctRegisters(board.WriteLog());
    // The drivers go before the rig they refer to, and inside the pause so that teardown is not
    // timed.
    lt.reset();
    tc.reset();
    rig.reset();
    state.ResumeTiming();
  }
  // Without one complete run the divisions below would be by zero.
  if (runs == 0)
    return;
  const double reference = double(changed);
  state.counters["accesses"] = double(cold) / double(runs);
  state.counters["again"] = double(warm) / double(runs);
  state.counters["reference"] = reference;
  state.counters["ratio"] = double(cold) / double(runs) / reference;
}
BENCHMARK(BM_ConfigureEventSourcesAndFunctions)->Unit(benchmark::kMicrosecond);

} // namespace
