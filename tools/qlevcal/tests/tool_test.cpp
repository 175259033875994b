// qlevcal in-process on simulated ZYN43 boards: the tool's entry function
// with its command line, and its record loop fed directly.
#include "QlevCal.h"
#include "QlevSimulation.h"

#include "Gen4FirmwareBuilder.h"
#include "ZYNApi.h"
#include "TempDirFixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace qlev;
using namespace qlevtest;

namespace {

// As the tests use them, channel c has block c + 1 at the acquisition base, while block 0 at the
// trigger-control base serves both channels.
constexpr uint32_t kAcquisitionBase = 0x30000, kTriggerControlBase = 0x50000;

// Gives each test a temporary folder and a simulation without boards. The tool writes to "./"
// while Files and PathOf look in Dir(), so a test that changes the working directory has to come
// back before it looks for files.
class QlevCalTool : public zyntest::TempDirTest {
protected:
  void SetUp() override {
    TempDirTest::SetUp();
    m_simulation.reset(new QlevSimulation);
  }
  // Reverse order of SetUp: the boards and the simulated clock are gone before the folder is.
  void TearDown() override {
    m_simulation.reset();
    TempDirTest::TearDown();
  }
  // The default length keeps the model's own three peaks. Other lengths get a pulse every 2000
  // samples from 1400 on, ending at least 100 samples before the record does: 25600 gives 13
  // pulses, the last at 25400.
  static PulseRecords Records(int record_length = 2560) {
    PulseModel model;
    model.record_length = record_length;
    if (record_length != 2560) {
      model.peaks.clear();
      for (double p = 1400; p < record_length - 100; p += 2000)
        model.peaks.push_back(p);
    }
    return MakePulseRecords(model);
  }
  // Runs the tool's entry function in this process. argv points into the by-value args, which live
  // until the return. m_output holds the standard output of the latest run only; standard error is
  // not captured here.
  int Run(std::vector<std::string> args) {
    args.insert(args.begin(), "qlevcal");
    std::vector<char*> argv;
    for (std::string& a : args)
      argv.push_back(&a[0]);
    testing::internal::CaptureStdout();
    const int status = QlevCalMain(int(argv.size()), argv.data());
    std::fflush(stdout);
    m_output = testing::internal::GetCapturedStdout();
    return status;
  }
  bool Printed(const std::string& text) const { return m_output.find(text) != std::string::npos; }
  // Names come in directory order, unsorted, and an empty prefix matches "." and ".." too. A
  // folder that cannot be opened gives an empty list.
  std::vector<std::string> Files(const std::string& prefix) const {
    std::vector<std::string> names;
    if (DIR* d = opendir(Dir().c_str())) {
      while (dirent* e = readdir(d))
        if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0)
          names.push_back(e->d_name);
      closedir(d);
    }
    return names;
  }
  // Empty unless exactly one parameter file exists, so a run that left two fails its test just as
  // one that left none.
  std::string ParameterFile() const {
    const auto names = Files("qlev_");
    if (names.size() != 1)
      return "";
    FILE* f = std::fopen(PathOf(names[0]).c_str(), "r");
    std::string text;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
      text.append(buffer, n);
    std::fclose(f);
    return text;
  }
  uint32_t Peek(uint32_t address) { return m_simulation->board(0).board().Peek(address); }

  std::unique_ptr<QlevSimulation> m_simulation;
  std::string m_output;
};

const char* const kInspectionFiles[] = {
    "first_record_from_high_gain_channel.bin", "first_record_from_low_gain_channel.bin", "combined_and_averaged.bin",
    "baseline_stabilization_output.bin",       "equalizer_output.bin",                   "equalizer_reference.bin",
    "reflection_filter_output.bin"};

// Without arguments the tool takes records of 25600 samples, so the simulated records are made
// that long.
TEST_F(QlevCalTool, DefaultsAcquireOnTrigAndStoreOnlyTheEqualizer) {
  m_simulation->AddZyn43(Records(25600));
  ASSERT_EQ(Run({}), 0) << m_output;
  EXPECT_EQ(m_simulation->board(0).Triggers(), 100u);
  for (int c = 0; c < 2; ++c) {
    EXPECT_EQ(Peek(zyntest::Gen4FirmwareBuilder::At(kAcquisitionBase, c + 1, 8)), 25600u) << "record length";
    EXPECT_EQ(Peek(zyntest::Gen4FirmwareBuilder::At(kAcquisitionBase, c + 1, 16)), 100u) << "records acquired";
    // One byte of the register belongs to each channel: channel 1 is read by shifting 8 bits down.
    // The 2 is the code the simulation fires its events with.
    EXPECT_EQ((Peek(zyntest::Gen4FirmwareBuilder::At(kTriggerControlBase, 0, 0x68)) >> (8 * c)) & 0xFF, 2u)
        << "TRIG routed to channel " << c;
  }
  EXPECT_TRUE(Printed("Setting up device... success.\nConfiguring digitizer parameters... success.\nStart acquiring "
                      "data... success.\nStop acquiring data... success.\nCalculating parameter values...\n"
                      "Calibration complete.\n    gain = "))
      << m_output;
  // This run passes no --approximate-reflection-delay, and the delay is printed blank while the
  // filter is still listed.
  EXPECT_TRUE(Printed("\n    estimated_reflection_delay = \n    reflection_filter=[\n         0.0000000000, "));
  EXPECT_TRUE(Printed("    equalizer=[\n        "));
  // A zero of 0.0 is the value for which RunAcCompensationFilter copies its input whatever the
  // pole, so these two together compensate nothing.
  EXPECT_TRUE(Printed("    ac_compensation_filter_zero = 0.0000000000\n"
                      "    ac_compensation_filter_pole = 0.9921875000\n"));
  // AddZyn43 numbers the boards, so the first one's serial number is SPD-43000. The text stops
  // before the time stamp, which differs from run to run.
  EXPECT_TRUE(Printed("Writing parameters to ./qlev_SPD-43000_"));
  EXPECT_TRUE(Printed("Exiting the application\n"));
  for (const char* name : kInspectionFiles)
    EXPECT_TRUE(Exists(name)) << name;
  const std::string json = ParameterFile();
  ASSERT_FALSE(json.empty()) << m_output;
  // Channel 1 holds the set: enabled with its equalizer, nothing else.
  const size_t second = json.find("}, {");
  ASSERT_NE(second, std::string::npos);
  // The separator is four characters long; searching from behind it finds the brace that closes
  // channel 1 rather than the one that closes channel 0. This holds as long as a channel's object
  // contains no nested braces.
  const std::string channel1 = json.substr(second, json.find('}', second + 4) - second);
  EXPECT_NE(channel1.find("\"enabled\":\t1"), std::string::npos) << channel1;
  EXPECT_NE(channel1.find("\"equalizer_enabled\":\t1"), std::string::npos);
  EXPECT_NE(channel1.find("\"reflection_filter_enabled\":\t0"), std::string::npos);
  EXPECT_NE(channel1.find("\"ac_compensation_enabled\":\t0"), std::string::npos);
  EXPECT_NE(channel1.find("\"polarity\":\t\"ZYN_POLARITY_POSITIVE\""), std::string::npos);
}

TEST_F(QlevCalTool, BoardChoice) {
  const struct {
    const char* what;
    int zyn43s, others, status;
    const char* text;
  } cases[] = {
      {"two ZYN43 boards", 2, 0, 0, "Multiple ZYN43 devices detected, selecting device 0\nSetting up device... success."},
      {"other models only", 0, 1, 1, "No ZYN43 device connected.\nExiting the application\n"},
      {"no board", 0, 0, 1, "No device connected.\nExiting the application\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    m_simulation.reset(); // one fake driver and clock at a time
    // The old simulation has to be gone before this one is built. reset(new ...) alone would
    // construct first and destroy second, and the old destructor would then take away the clock
    // the new one had just installed.
    m_simulation.reset(new QlevSimulation);
    for (int k = 0; k < c.others; ++k)
      m_simulation->AddOtherModel();
    for (int k = 0; k < c.zyn43s; ++k)
      m_simulation->AddZyn43(Records());
    // The length matches the records made above. The simulation fires on the first board added, so
    // with two boards the run can finish only if the tool picks device 0.
    EXPECT_EQ(Run({"--record-length", "2560"}), c.status) << m_output;
    EXPECT_TRUE(Printed(c.text)) << m_output;
  }
}

TEST_F(QlevCalTool, TimeOutsKeepTheLoopGoing) {
  m_simulation->AddZyn43(Records());
  // After the first trigger, and once the tool has returned every record fired so far, three of
  // its record waits go unanswered. They use up none of the 100 triggers, so the calibration still
  // gets all its records.
  m_simulation->timeouts = 3;
  ASSERT_EQ(Run({"--record-length", "2560", "--approximate-reflection-delay", "40"}), 0) << m_output;
  size_t lines = 0;
  for (size_t at = 0; (at = m_output.find("Timeout while waiting 1000 ms for new record buffers.\n", at)) !=
                      std::string::npos;
       ++at)
    ++lines;
  EXPECT_EQ(lines, 3u);
  EXPECT_TRUE(Printed("Calibration complete.")) << m_output;
  // Each took exactly its second on the clock.
  ASSERT_EQ(m_simulation->timed_out_ns.size(), 3u);
  // Equality holds because the time is simulated: the span is measured from the unanswered wait to
  // the tool's first wait at or after its end.
  for (uint64_t ns : m_simulation->timed_out_ns)
    EXPECT_EQ(ns, QlevSimulation::kToolWaitNs);
}

// An interrupted calibration calculates and writes its inspection files,
// but stores nothing and leaves no parameter file.
TEST_F(QlevCalTool, CtrlCDuringTheLoopStoresNothing) {
  m_simulation->AddZyn43(Records());
  // SIGINT comes at the 30th wait after the first trigger or later, once 10 records of each
  // channel are back. Until then triggers stay at most 2 records ahead, so the loop cannot finish
  // early on records already queued.
  m_simulation->sigint_at_wait = 30;
  EXPECT_EQ(Run({"--record-length", "2560"}), kQlevCalStoppedStatus) << m_output;
  EXPECT_TRUE(Printed("Caught Ctrl-C. Aborting..\n")) << m_output;
  EXPECT_TRUE(Printed("Stop acquiring data... success.\nCalculating parameter values...\n"));
  EXPECT_TRUE(Printed("Calibration complete.\n"));
  EXPECT_TRUE(Printed("no parameters are stored.\nExiting the application\n"));
  EXPECT_FALSE(Printed("Writing parameters to"));
  for (const char* name : kInspectionFiles)
    EXPECT_TRUE(Exists(name)) << name;
  EXPECT_TRUE(Files("qlev_").empty());
}

// A Ctrl-C after the records are in: until the parameters are stored it
// cuts the run with nothing on the board and the stop's status; once they
// are stored the run says so and finishes with its file.
TEST_F(QlevCalTool, CtrlCAfterTheLoopStoresNothingUntilTheBoardIsWritten) {
  // step is matched against the text the tool passes to g_qlevcal_step, so renaming a step in the
  // tool means renaming it here.
  const struct {
    const char* step;
    int status;
    bool stored;
    const char* said;
  } rows[] = {
      {"calculating DesignEqualizationFilter", kQlevCalStoppedStatus, false,
       "Stopped during the calculation; nothing is stored on the board.\nExiting the application\n"},
      {"storing", kQlevCalStoppedStatus, false,
       "Stopped before the parameters were stored; nothing is stored on the board.\nExiting the application\n"},
      {"stored", 0, true,
       "The parameters were stored on the board before the stop could take effect; the run finished.\n"
       "Exiting the application\n"},
  };
  // The range-extension IPs' registers, where stored parameters land.
  const auto registers = [this] {
    std::vector<uint32_t> values;
    // Covers the bases Zyn43QlevBoard gives the three IPs, 0xA0000, 0xA4000 and 0xA8000, with
    // 0x4000 bytes each: 0xC000 / 4 = 12288 words.
    for (uint32_t address = 0xA0000; address < 0xAC000; address += 4)
      values.push_back(Peek(address));
    return values;
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.step);
    m_simulation.reset();
    m_simulation.reset(new QlevSimulation);
    m_simulation->AddZyn43(Records());
    // All rows share one folder, and a parameter file left by an earlier row would spoil the count
    // at the end of this one.
    for (const std::string& name : Files(""))
      if (name != "." && name != "..")
        std::remove(PathOf(name).c_str());
    std::vector<uint32_t> configured;
    int stops = 0;
    // The hook is global and holds references to locals of this loop, so it is cleared right after
    // the run. Its first branch keeps the registers as they are once the board is configured but
    // before anything is calculated; a later difference then comes from storing.
    g_qlevcal_step = [&](const std::string& step) {
      if (step == "calculating CalibrateGain")
        configured = registers();
      // Twice: a second Ctrl-C is the same stop.
      if (step == row.step) {
        // raise returns after the handler has run, so the stop is already requested when the tool
        // goes on from this step. If the first signal had put back the default action, the second
        // would end the test process.
        std::raise(SIGINT);
        std::raise(SIGINT);
        ++stops;
      }
    };
    const int status = Run({"--record-length", "2560"});
    g_qlevcal_step = nullptr;
    EXPECT_EQ(status, row.status) << m_output;
    // The step was reached, and only once; without this a row whose step never came up would look
    // like a run that ignored the stop.
    EXPECT_EQ(stops, 1);
    EXPECT_TRUE(Printed("Caught Ctrl-C. Aborting..\n")) << m_output;
    EXPECT_TRUE(Printed(row.said)) << m_output;
    ASSERT_FALSE(configured.empty());
    EXPECT_EQ(registers() != configured, row.stored);
    EXPECT_EQ(Files("qlev_").size(), row.stored ? 1u : 0u);
  }
}

// The library makes its trace files at the set-up: in a working folder
// where no file can be made, the run says that this is why it stops.
TEST_F(QlevCalTool, AWorkingFolderWithoutTraceFilesSaysWhySetUpFails) {
  m_simulation->AddZyn43(Records());
  const std::string gone = PathOf("gone");
  // The process stands in a folder that no longer exists, so creating a file by a relative name
  // fails with "No such file or directory". Taking away write permission would not do for a test
  // run as root, which ignores it.
  ASSERT_EQ(mkdir(gone.c_str(), 0700), 0);
  ASSERT_EQ(chdir(gone.c_str()), 0);
  ASSERT_EQ(rmdir(gone.c_str()), 0);
  const int status = Run({"--record-length", "2560"});
  // Back before any check on the run, because the old working directory is gone and TearDown
  // follows in the same process.
  ASSERT_EQ(chdir(Dir().c_str()), 0);
  EXPECT_EQ(status, 1);
  EXPECT_TRUE(Printed("Setting up device... failed.\nThe device library cannot create its trace files in the working "
                      "directory (No such file or directory); run qlevcal in a folder it may write to.\n"
                      "Exiting the application\n"))
      << m_output;
  EXPECT_EQ(m_simulation->board(0).Triggers(), 0u);
}

// The device is set up with its trace files in place; the directory goes
// away while the records arrive.
TEST_F(QlevCalTool, AnUnwritableWorkingDirectoryEndsWithStatusOne) {
  m_simulation->AddZyn43(Records());
  const std::string gone = PathOf("gone");
  ASSERT_EQ(mkdir(gone.c_str(), 0700), 0);
  ASSERT_EQ(chdir(gone.c_str()), 0);
  // Runs at the first trigger that finds the acquisition armed, so set-up has succeeded by then.
  // The folder already holds trace files, which is why rm -rf is needed where rmdir served above.
  m_simulation->on_armed = [&gone] { EXPECT_EQ(std::system(("rm -rf " + gone).c_str()), 0); };
  const int status = Run({"--record-length", "2560"});
  ASSERT_EQ(chdir(Dir().c_str()), 0);
  EXPECT_EQ(status, 1) << m_output;
  // One failed inspection file does not end the run: each is reported, the parameter file is tried
  // as well, and the failure shows in the final status.
  for (const char* name : kInspectionFiles)
    EXPECT_TRUE(Printed(std::string("Failed to open the file '") + name + "' for writing.\n")) << name;
  EXPECT_TRUE(Printed("Writing parameters to ./qlev_SPD-43000_")) << m_output;
  EXPECT_TRUE(Printed("Failed to write the parameter file ./qlev_SPD-43000_")) << m_output;
  EXPECT_TRUE(Printed(".json.\nExiting the application\n"));
}

// Rows with status 105 are refused for the option value alone; the last passes that stage and ends
// with status 1. 2147483392 is a multiple of 256 and fits an int, so only the upper limit can
// refuse it.
TEST_F(QlevCalTool, OptionValuesTheRunCannotTakeAreRefused) {
  m_simulation->AddZyn43(Records());
  const struct {
    std::vector<std::string> args;
    int status;
    const char* text;
  } cases[] = {
      {{"--record-length", "0"}, 105, "--record-length: must be a positive multiple of 256"},
      {{"--record-length", "-256"}, 105, "--record-length"},
      {{"--record-length", "25000"}, 105, "--record-length"},
      {{"--record-length", "2147483392"}, 105, "at most 1048576 samples"},
      {{"--width-estimation-samples", "0"}, 105, "--width-estimation-samples: must be at least 1"},
      {{"--dc-offset", "nan"}, 105, "--dc-offset: must be a finite number"},
      {{"--trigger-threshold", "inf"}, 105, "--trigger-threshold"},
      {{"--trigger-source", "SOFTWARE"}, 105, "--trigger-source"},
      // Half the input range wraps the 16-bit code to the other sign.
      {{"--record-length", "2560", "--dc-offset", "1e6"}, 1, "lies outside half the input range"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1]);
    testing::internal::CaptureStderr();
    const int status = Run(c.args);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, c.status) << m_output << errors;
    // The message may come on either stream, so both are searched.
    EXPECT_NE((m_output + errors).find(c.text), std::string::npos) << m_output << errors;
  }
  EXPECT_EQ(m_simulation->board(0).Triggers(), 0u) << "nothing acquired";
}

// The record's data pointer is aimed at samples by the source below. One object serves every wait,
// so its contents hold only until the next one.
struct FakeRecord {
  ZYNGen4Record record{};
  std::vector<int16_t> samples;
};

TEST(QlevRecordLoop, KeepsOnlyWhatFitsTheBuffers) {
  constexpr int L = 256;
  QlevRecordCollector collector(L, 1, 0);
  // Channel 9, a record of 3 L samples, then 101 records on each channel.
  std::vector<std::pair<int, int>> plan = {{9, L}, {1, 3 * L}};
  for (int k = 0; k < 101; ++k) {
    plan.push_back({0, L});
    plan.push_back({1, L});
  }
  size_t next = 0, returned = 0;
  FakeRecord current;
  QlevRecordSource source;
  source.wait = [&](int* channel, void** record, int) -> int64_t {
    if (next == plan.size())
      return -3;
    const auto [c, n] = plan[next++];
    // next has already moved on, so values count from 1: the long record, second in the plan,
    // holds 100 * 1 + 2 = 102, and channel 1's next one, fourth in the plan, holds 104.
    current.samples.assign(size_t(n), int16_t(100 * c + int(next)));
    current.record.data = current.samples.data();
    *channel = c;
    *record = &current.record;
    // The result of a wait is a length in bytes, two for each sample; negative values are errors.
    return 2 * int64_t(n);
  };
  source.give_back = [&](int, void* record) {
    EXPECT_EQ(record, &current.record);
    ++returned;
    return 0;
  };
  volatile sig_atomic_t stop = 0;
  testing::internal::CaptureStdout();
  const bool early = RunQlevRecordLoop(collector, source, stop);
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(early) << "complete before the 101st";
  EXPECT_EQ(collector.Count(9), 0);
  EXPECT_EQ(collector.Count(0), 100);
  EXPECT_EQ(collector.Count(1), 100);
  EXPECT_EQ(collector.CompletePairs(), 100);
  // This includes the records the collector did not keep, such as the one of channel 9.
  EXPECT_EQ(returned, next) << "every record handed back";
  // The long record filled its own slot only.
  EXPECT_EQ(collector.low_gain[0], int16_t(102));
  EXPECT_EQ(collector.low_gain[L - 1], int16_t(102));
  EXPECT_EQ(collector.low_gain[L], int16_t(104));

  // The 101st record of a channel goes nowhere.
  collector.Add(0, current.samples.data(), 2 * L);
  EXPECT_EQ(collector.Count(0), 100);
  // A wait error ends the loop early.
  QlevRecordCollector partial(L, 1, 0);
  source.wait = [](int*, void**, int) -> int64_t { return -7; };
  testing::internal::CaptureStdout();
  // The source gives -7 at every call, so a loop that tried again would not end. The return value
  // is true here because the pairs are incomplete, and the error is printed once.
  EXPECT_TRUE(RunQlevRecordLoop(partial, source, stop));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: -7.\n");
}

TEST(QlevParameterFile, SerialNumberKeepsOnlyFileNameCharacters) {
  // The array is full and has no terminator, so the given size has to end the reading. The slash,
  // the control character and the space are dropped; letters, digits, dots, hyphens and
  // underscores stay.
  const char serial[16] = {'S', 'P', '/', 'D', '.', '.', '\x01', '-', '4', '_', 'x', ' ', 'y', 'z', 'w', 'v'};
  EXPECT_EQ(QlevParameterFileName(serial, sizeof serial, "2026-01-02T03-04-05Z"),
            "./qlev_SPD..-4_xyzwv_2026-01-02T03-04-05Z.json") << "no terminator needed";
  // Here the size of 16 is larger than the string, and the terminator ends the name first. The
  // underscore before the stamp stays even when the stamp is empty.
  EXPECT_EQ(QlevParameterFileName("SPD-1", 16, ""), "./qlev_SPD-1_.json") << "no time stamp";
}

} // namespace
