// The PHY's eye scans against the transceiver eye-scan model; result files
// go to the test's own folder.
#include "Gen4IpFixture.h"
#include "Gen4JesdModels.h"
#include "gen4/ips/Gen4_Jesd204Phy.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>

using namespace zyntest;

namespace {

// Drives the PHY's eye scan code against a model of the transceivers and checks the result files,
// the DRP writes, the number of measurements and the log. The fixture builds the model, then a PHY
// that enumerates at kBase; Run makes the setup calls in their required order and starts the scan.
// Tests steer the outcome through the model's hooks, such as errors or never_idle, then read the
// files back through Records. Scan steps decide the number of points, and Pmax bounds the
// measurements spent on a point.
constexpr uint32_t kBase = 0x74000;

class Gen4EyeScan : public Gen4IpTest {
protected:
  void SetUp() override {
    Gen4IpTest::SetUp();
    m_model.reset(new JesdPhyModel(board(), kBase, 1, 1));
    m_phy.reset(new Gen4_Jesd204Phy(*m_pcie, *m_logger, 2));
    ASSERT_EQ(m_phy->Enumerate(kBase), 0);
  }
  // The count at offset 0x0C is poked before the PHY enumerates. Model hooks have to be set after
  // this call, since it replaces the model.
  void Transceivers(unsigned n) {
    board().Poke(kBase + 0x0C, n);
    m_model.reset(new JesdPhyModel(board(), kBase, n, 1));
    m_phy.reset(new Gen4_Jesd204Phy(*m_pcie, *m_logger, 2));
    ASSERT_EQ(m_phy->Enumerate(kBase), 0);
  }
  // The device classes' order of calls.
  int Run(int Hs, int Vs, int Pmax, const std::string& folder) {
    // Run returns the first non-zero result, so the calls after a refusal are not made.
    if (int rc = m_phy->SetEyeScanResultFolder(folder))
      return rc;
    if (int rc = m_phy->SetScanParameters(Hs, Vs, Pmax, 1, 40))
      return rc;
    if (int rc = m_phy->SetEyeScanScaleFactor(1800))
      return rc;
    return m_phy->RunEyeScans();
  }
  std::vector<std::array<int32_t, 6>> Records(unsigned t) {
    const std::string bytes = ReadFile(PathOf("adc2_gth" + std::to_string(t) + "_results.dmp"));
    // A record is six 32-bit integers, 24 bytes. The tests read vertical offset, horizontal
    // offset, pass (0 or 1) and prescale from the first four, and the error count from the last.
    std::vector<std::array<int32_t, 6>> records(bytes.size() / 24);
    if (!records.empty())
      std::memcpy(records.data(), bytes.data(), records.size() * 24);
    EXPECT_EQ(bytes.size() % 24, 0u);
    return records;
  }
  std::vector<uint16_t> ControlWrites(unsigned t) {
    std::vector<uint16_t> values;
    for (const auto& w : m_model->DrpWrites())
      if (w.t == t && w.address == 0x3C)
        values.push_back(w.value);
    return values;
  }
  std::unique_ptr<JesdPhyModel> m_model;
  std::unique_ptr<Gen4_Jesd204Phy> m_phy;
};

} // namespace

TEST_F(Gen4EyeScan, ScanParameters) {
  // The iterations fit 2 * (127 / Vs) and 2 * (32 / Hs) in whole numbers: steps 10 and 4 give 24
  // and 16, and a vertical step of 64 gives 2. A step of 128 would give none and is refused.
  EXPECT_EQ(m_phy->SetScanParameters(4, 10, 3, 1, 40), 0);
  EXPECT_TRUE(Logs("Setting up Eye Scan for ADC 2 JESD Link."));
  EXPECT_TRUE(Logs("-- Vertical Iterations: 24"));
  EXPECT_TRUE(Logs("-- Horizontal Iterations: 16"));
  EXPECT_TRUE(Logs("-- Max Prescale: 3"));
  EXPECT_EQ(m_phy->SetScanParameters(4, 64, 3, 1, 40), 0);
  EXPECT_TRUE(Logs("-- Vertical Iterations: 2"));
  struct Refused {
    int Hs, Vs, Pmax, units;
  } refused[] = {{0, 10, 3, 1},  {-4, 10, 3, 1},   {4, 0, 3, 1},   {4, 128, 3, 1},
                 {4, 10, 32, 1}, {4, 10, 1024, 1}, {4, 10, -1, 1}, {4, 10, 3, 16}};
  for (const Refused& r : refused)
    EXPECT_EQ(m_phy->SetScanParameters(r.Hs, r.Vs, r.Pmax, r.units, 40), -1) << r.Hs << " " << r.Vs << " " << r.Pmax;
  EXPECT_TRUE(Logs("Invalid eye scan parameters"));

  Gen4_Jesd204Phy fresh(*m_pcie, *m_logger, 1);
  EXPECT_EQ(fresh.SetScanParameters(4, 10, 3, 1, 40), -8);
  EXPECT_EQ(fresh.SetEyeScanResultFolder(Dir()), -8);
}

TEST_F(Gen4EyeScan, OffsetsAndScaleFactor) {
  ASSERT_EQ(m_phy->SetEyeScanScaleFactor(2800), 0);
  // The refused factor must not disturb the one set before it, which the low two bits of 0x97 show
  // below.
  EXPECT_EQ(m_phy->SetEyeScanScaleFactor(2000), -1);
  EXPECT_TRUE(Logs("Unknown EyeScanScaleFactor 2000"));
  ASSERT_EQ(m_phy->WriteEyeScanOffsets(0, 1, -1, -2), 0);
  EXPECT_EQ(m_model->Drp(0, 0x97), 0x7FF) << "bits 2-8, 9 and 10 set; the code stays 3";
  EXPECT_EQ(m_model->Drp(0, 0x4F), 0x3FE0);
}

TEST_F(Gen4EyeScan, InitByDataWidth) {
  ASSERT_EQ(m_phy->SetScanParameters(4, 10, 3, 1, 16), 0);
  ASSERT_EQ(m_phy->InitEyeScan(0), 0);
  std::vector<std::pair<unsigned, uint16_t>> writes;
  for (const auto& w : m_model->DrpWrites())
    writes.emplace_back(w.address, w.value);
  const std::vector<std::pair<unsigned, uint16_t>> expected = {
      {0x3C, 0x300},  {0x49, 0xFFFF}, {0x4A, 0x00FF}, {0x4B, 0xFF00}, {0x4C, 0xFFFF}, {0x4D, 0xFFFF},
      {0x44, 0xFFFF}, {0x45, 0xFFFF}, {0x46, 0xFFFF}, {0x47, 0xFFFF}, {0x48, 0xFFFF}};
  EXPECT_EQ(writes, expected);
  ASSERT_EQ(m_phy->SetScanParameters(4, 10, 3, 1, 24), 0);
  const size_t before = m_model->DrpWrites().size();
  // SetScanParameters accepts a width of 24; InitEyeScan refuses it, but after its first write has
  // gone out.
  EXPECT_EQ(m_phy->InitEyeScan(0), -1);
  EXPECT_EQ(m_model->DrpWrites().size(), before + 1) << "only the idle word";
  EXPECT_TRUE(Logs("Unsupported Eye Scan data width 24"));
}

TEST_F(Gen4EyeScan, FullScanWritesOneFilePerTransceiver) {
  Transceivers(2);
  // Transceiver 0 sees no errors at any prescale; transceiver 1 sees 5.
  m_model->errors = [](unsigned t, int, int, int, unsigned) { return t == 0 ? 0u : 5u; };
  ASSERT_EQ(Run(4, 10, 3, Dir()), 0);
  EXPECT_TRUE(Logs("Running Eye Scan for ADC2 GTH 1"));
  EXPECT_TRUE(Logs("Eye scan completed successfully after"));
  for (unsigned t = 0; t < 2; ++t) {
    const auto records = Records(t);
    // Two passes of 25 vertical by 17 horizontal points, one more than the iterations each way,
    // make 850 records. Horizontal moves fastest, so record 17 opens the second vertical row at
    // -110.
    ASSERT_EQ(records.size(), 2u * 25 * 17) << t;
    EXPECT_EQ(records.front(), (std::array<int32_t, 6>{-120, -32, 0, t == 0 ? 3 : 0, 0x1234, t == 0 ? 0 : 5}));
    EXPECT_EQ(records[17], (std::array<int32_t, 6>{-110, -32, 0, t == 0 ? 3 : 0, 0x1234, t == 0 ? 0 : 5}));
    EXPECT_EQ(records.back()[0], 120);
    EXPECT_EQ(records.back()[1], 32);
    EXPECT_EQ(records.back()[2], 1);
    EXPECT_EQ(ControlWrites(t).back(), 0) << "disabled at the end";
  }
  // Zero errors take transceiver 0 through prescales 0 to 3, four measurements a point, while 5
  // errors settle transceiver 1 at prescale 0. That is 850 * (4 + 1) = 4250.
  EXPECT_EQ(m_model->Measurements(), 2u * 25 * 17 * (4 + 1)) << "Pmax + 1 measurements on transceiver 0";
}

TEST_F(Gen4EyeScan, SwingingPrescaleIsBoundedAtPmax) {
  // Saturated from prescale 1 on, clean at 0: the point would swing for ever.
  m_model->errors = [](unsigned, int, int, int, unsigned prescale) { return prescale >= 1 ? 0xFFFFu : 0u; };
  ASSERT_EQ(Run(32, 127, 4, Dir()), 0);
  const auto records = Records(0);
  ASSERT_EQ(records.size(), 2u * 3 * 3);
  // The prescale goes 0, 1, 0, 1, 0, so the limit of Pmax + 1 = 5 measurements ends on 0, where
  // there are no errors.
  EXPECT_EQ(m_model->Measurements(), 18u * 5);
  EXPECT_EQ(records[0][3], 0) << "the prescale of the last measurement";
  EXPECT_EQ(records[0][5], 0);
}

TEST_F(Gen4EyeScan, MeasurementThatNeverCompletes) {
  m_model->measure_never_done = true;
  const uint64_t slept = m_clock->WaitedNs();
  EXPECT_EQ(Run(32, 127, 0, Dir()), -9);
  EXPECT_TRUE(Logs("Eye scan failed to complete. Done flag: 0 Return state: COUN Timeout: 1"));
  // One second in total also shows that the scan gives up at the first point, as a second one
  // would add another 1000 sleeps.
  EXPECT_EQ(m_clock->WaitedNs() - slept, 1000u * 1000000u) << "1000 reads with 1 ms sleeps";
  EXPECT_TRUE(Records(0).empty());
  EXPECT_NE(ControlWrites(0).back(), 0) << "a failed scan leaves the scan enabled";
}

TEST_F(Gen4EyeScan, WrongStateAndStuckMachine) {
  // A raised done flag is not enough: the scan also has to end in the expected state, and 6 has no
  // name in the PHY's log.
  m_model->done_state = 6;
  EXPECT_EQ(Run(32, 127, 0, Dir()), -9);
  EXPECT_TRUE(Logs("Eye scan failed to complete. Done flag: 1 Return state: UNKNOWN Timeout: 0"));
  m_model->done_state = 2;
  m_model->never_idle = true;
  EXPECT_EQ(Run(32, 127, 0, Dir()), -9);
  EXPECT_TRUE(Logs("Eye scan failed to complete. Done flag: 0 Return state: RESET Timeout: 1"))
      << "the wait for WAIT ends on the library clock";
}

TEST_F(Gen4EyeScan, FolderAndTransceiverFailures) {
  EXPECT_EQ(Run(32, 127, 0, ""), -1);
  EXPECT_TRUE(Logs("No Eye Scan result folder specified"));
  // The folder setter lets the empty string through and RunEyeScans refuses it, which is why a
  // control write already exists.
  EXPECT_EQ(ControlWrites(0).front(), 0x300) << "the transceivers were initialised first";
  EXPECT_FALSE(Exists("adc2_gth0_results.dmp"));

  EXPECT_EQ(Run(32, 127, 0, Dir() + "/" + std::string(250, 'x')), -9);
  EXPECT_TRUE(Logs("Unable to append file name to JESD EyeScan results folder"));
  EXPECT_EQ(Run(32, 127, 0, Dir() + "/missing"), -9);
  EXPECT_TRUE(Logs("Unable to open JESD EyeScan results file " + Dir() + "/missing/adc2_gth0_results.dmp"));

  Transceivers(9);
  EXPECT_EQ(Run(32, 127, 0, Dir()), -9);
  EXPECT_TRUE(Logs("Eye scan of JESD PHY 2: 9 transceivers, at most 8 are supported."));
  Transceivers(0);
  EXPECT_EQ(Run(32, 127, 0, Dir()), 0);
  EXPECT_TRUE(Logs("StartEyeScans: Zero transceiver interfaces has been setup"));

  // An absent PHY has no file to give.
  Gen4_Jesd204Phy absent(*m_pcie, *m_logger, 1);
  // A non-null marker that is compared but not dereferenced, so the null expected below proves
  // that the refused call cleared it.
  FILE* file = reinterpret_cast<FILE*>(1);
  EXPECT_EQ(absent.OpenResultsFile(0, file), -8);
  EXPECT_EQ(file, nullptr);
  EXPECT_TRUE(Logs("IP 'JESD204PHY' is not enumerated."));
}

TEST_F(Gen4EyeScan, SingleTransceiverForm) {
  ASSERT_EQ(m_phy->SetEyeScanResultFolder(Dir()), 0);
  ASSERT_EQ(m_phy->SetScanParameters(32, 127, 2, 1, 40), 0);
  ASSERT_EQ(m_phy->InitEyeScan(0), 0);
  m_model->errors = [](unsigned, int, int, int, unsigned) { return 0u; };
  ASSERT_EQ(m_phy->StartEyeScan(0, false), 0);
  EXPECT_TRUE(Logs("\rGTH 0 EyeScan Progress (UT 1): 100 %"));
  const auto records = Records(0);
  ASSERT_EQ(records.size(), 18u);
  // Index 4 = 1 * 3 + 1 is the middle of the first 3 by 3 grid, hence both offsets are 0. Without
  // errors the prescale climbs to Pmax = 2.
  EXPECT_EQ(records[4], (std::array<int32_t, 6>{0, 0, 0, 2, 0x1234, 0}));
  EXPECT_EQ(m_phy->StartEyeScan(1, false), -1);
}
