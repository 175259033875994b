// The parameter calculation on synthetic pulse records of known shape.
#include "QlevCalculation.h"
#include "QlevPulses.h"
#include "QlevSignal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using namespace qlev;
using qlevtest::MakePulseRecords;
using qlevtest::PulseModel;

namespace {

// Runs one whole calculation in its constructor, so a test only builds the object and inspects rc,
// text, settings and the stage records. in and out point into the object's own members; a copy
// would still point into the object it was copied from.
struct Calculation {
  explicit Calculation(const PulseModel& model, const std::function<void(QlevInputs&, QlevSettings&)>& tweak = nullptr)
      : records(MakePulseRecords(model)), L(size_t(model.record_length)), stages(5 * L, 0.0) {
    in.low_gain = records.low_gain.data();
    in.high_gain = records.high_gain.data();
    in.nof_records = model.nof_records;
    in.record_length = model.record_length;
    in.dc_offset_code = model.code;
    in.sampling_rate = model.sampling_rate;
    // The tweak runs after the defaults from the model, so it can override each of them, and
    // before the calculation reads them.
    if (tweak)
      tweak(in, settings);
    out.equalizer = equalizer;
    out.reflection_filter = reflection;
    // One block holds the five stage records back to back, in processing order, and Stage(k)
    // indexes it: 0 combined, 1 baseline stabilized, 2 equalizer reference, 3 equalizer output, 4
    // reflection filter output.
    out.combined = &stages[0];
    out.baseline_stabilized = &stages[L];
    out.equalizer_reference = &stages[2 * L];
    out.equalizer_output = &stages[3 * L];
    out.reflection_filter_output = &stages[4 * L];
    testing::internal::CaptureStdout();
    rc = CalculateQlevParameters(in, settings, out);
    // Pushes buffered C output into the capture before it is read back.
    std::fflush(stdout);
    text = testing::internal::GetCapturedStdout();
  }
  const double* Stage(int k) const { return &stages[size_t(k) * L]; }
  // The match must end at a line end but may begin in the middle of a line.
  bool Printed(const std::string& line) const { return text.find(line + "\n") != std::string::npos; }

  qlevtest::PulseRecords records;
  // L must stay declared between records and stages: members are initialized in declaration order,
  // and the size of stages is computed from L.
  size_t L;
  std::vector<double> stages;
  QlevInputs in;
  QlevSettings settings;
  QlevOutputs out;
  double equalizer[kEqualizerCoefficients] = {};
  double reflection[kReflectionFilterCoefficients] = {};
  // Starts at 1, which is neither success nor one of the negative failure codes.
  int rc = 1;
  std::string text;
};

// Both polarities must give the same positive gain within 1 %; only the inverted flag and the
// printed notice tell them apart. The offset code changes sign along with the pulses.
TEST(QlevCalculation, EitherPolarityGivesTheKnownGain) {
  for (bool negative : {false, true}) {
    SCOPED_TRACE(negative);
    PulseModel model;
    model.negative = negative;
    model.code = negative ? 1000 : -1000;
    const Calculation c(model);
    ASSERT_EQ(c.rc, 0) << c.text;
    EXPECT_EQ(c.out.inverted, negative);
    EXPECT_EQ(c.Printed("Negative pulses detected, inverting samples to get positive polarity"), negative);
    EXPECT_NEAR(c.out.gain, model.gain, 0.01 * model.gain);
    // Processed as their negation: the pulses of the stage outputs point up.
    EXPECT_GT(c.Stage(1)[400], 0.1);
  }
  // Clipped high-gain samples would pull the estimate below 2.5 if they counted; the tolerance is
  // again 1 %.
  PulseModel model;
  model.gain = 2.5;
  model.amplitude = 0.35; // the high-gain channel clips at its peaks
  const Calculation c(model);
  ASSERT_EQ(c.rc, 0) << c.text;
  EXPECT_NEAR(c.out.gain, 2.5, 0.025);
}

// With a zero of 0.0 the compensation filter is a plain copy whatever the pole, so stage 1 must
// equal the combined record minus its baseline. The test rebuilds that baseline from stage 0.
TEST(QlevCalculation, WithoutAcCouplingTheBaselineStageWorksOnTheCombinedRecord) {
  const Calculation c(PulseModel{});
  ASSERT_EQ(c.rc, 0) << c.text;
  EXPECT_EQ(c.out.ac_zero, 0.0);
  EXPECT_EQ(c.out.ac_pole, 0.9921875);
  const int L = int(c.L);
  std::vector<double> held(c.L), base(c.L);
  std::vector<int> ends;
  // settings now carries the levels the calculation used, so this repeats the same pulse regions.
  HoldPulses(c.Stage(0), L, held.data(), ends, c.settings.ac_level, c.settings.ac_steepness);
  EstimateBaseline(held.data(), L, base.data());
  for (int i = 0; i < L; i += 97)
    EXPECT_DOUBLE_EQ(c.Stage(1)[i], c.Stage(0)[i] - base[size_t(i)]) << i;
}

// model.cutoff shapes the synthetic record, while in.ac_coupling_cutoff tells the calculation
// about it; the two must agree. Sample 300 lies before the first pulse and serves as the resting
// level for the undershoot at 700.
TEST(QlevCalculation, AcCouplingIsCompensated) {
  PulseModel model;
  model.cutoff = 2e5;
  model.sampling_rate = 1e9;
  const Calculation c(model, [](QlevInputs& in, QlevSettings&) { in.ac_coupling_cutoff = 2e5; });
  ASSERT_EQ(c.rc, 0) << c.text;
  EXPECT_GT(c.out.ac_zero, 0.99);
  EXPECT_LT(c.out.ac_zero, 1.0);
  // A pole above the zero gives a gain greater than 1 at DC, which restores the low frequencies
  // that the coupling took away.
  EXPECT_GT(c.out.ac_pole, c.out.ac_zero);
  // The undershoot after each pulse is gone from the stabilised record.
  EXPECT_LT(std::fabs(c.Stage(1)[700]), 0.2 * std::fabs(c.Stage(0)[700] - c.Stage(0)[300]) + 1e-4);
}

TEST(QlevCalculation, StageFailuresReturnTheirCodeAfterTheirLine) {
  // Each row changes one thing in an otherwise working setup; a null model or tweak keeps the
  // defaults. 25000 is no multiple of 256 (97 * 256 = 24832), hence -5, and the cut-off decides
  // which stage reports it first.
  const struct {
    const char* what;
    std::function<void(PulseModel&)> model;
    std::function<void(QlevInputs&, QlevSettings&)> tweak;
    int rc;
    const char* stage;
  } cases[] = {
      {"25000 samples with a cut-off", [](PulseModel& m) { m.record_length = 25000; },
       [](QlevInputs& in, QlevSettings&) { in.ac_coupling_cutoff = 1e5; }, -5, "DesignBaselineFilter failed"},
      {"25000 samples without", [](PulseModel& m) { m.record_length = 25000; }, nullptr, -5,
       "RunBaselineStabilization failed"},
      {"cut-off without a sampling rate", nullptr,
       [](QlevInputs& in, QlevSettings&) {
         in.ac_coupling_cutoff = 1e5;
         in.sampling_rate = 0;
       },
       -45, "DesignBaselineFilter failed"},
      {"cut-off above half the rate", nullptr, [](QlevInputs& in, QlevSettings&) { in.ac_coupling_cutoff = 6e8; }, -6,
       "DesignBaselineFilter failed"},
      {"stop before start", nullptr,
       [](QlevInputs&, QlevSettings& s) {
         s.equalizer_start = 10;
         s.equalizer_stop = 5;
       },
       -7, "CreateEqualizationReference failed"},
      {"no peak above the level", nullptr, [](QlevInputs&, QlevSettings& s) { s.equalizer_level = 100.0; }, -8,
       "CreateEqualizationReference failed"},
      {"pulses 30 apart", [](PulseModel& m) { m.peaks = {400, 430, 1400}; }, nullptr, -10,
       "CreateEqualizationReference failed"},
      {"reflection delay 5", nullptr, [](QlevInputs& in, QlevSettings&) { in.approximate_reflection_delay = 5; }, -14,
       "DesignReflectionFilter failed"},
      {"reflection delay past the record", nullptr,
       [](QlevInputs& in, QlevSettings&) { in.approximate_reflection_delay = 2561; }, -15,
       "DesignReflectionFilter failed"},
      {"no usable gain sample", nullptr, [](QlevInputs&, QlevSettings& s) { s.gain_level = 5.0; }, -1,
       "CalibrateGain failed"},
  };
  // The code and the stage line are checked together, because the code alone does not tell the
  // stage: -5 occurs with two different ones.
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    PulseModel model;
    if (k.model)
      k.model(model);
    const Calculation c(model, k.tweak);
    EXPECT_EQ(c.rc, k.rc) << c.text;
    EXPECT_TRUE(c.Printed(k.stage)) << c.text;
  }
}

// FindPeaks only drops a maximum with a higher sample within 16, so pulses 30 apart are both found
// and then break the 60-sample spacing.
TEST(QlevCalculation, PeaksTooCloseAreListed) {
  PulseModel model;
  model.peaks = {400, 430, 1400};
  model.ringing = 0.0; // the peaks sit where the pulses are
  const Calculation c(model);
  ASSERT_EQ(c.rc, -10);
  EXPECT_NE(c.text.find("Detected peaks too close to each other\n"
                        "    peak 0: 400\n"
                        "    peak 1: 430\n"
                        "The peaks must be 60 samples apart\n"
                        "If noise causes the calibration to detect multiple peaks on one pulse, try increasing the "
                        "number of records.\n"
                        "If a false peak is detected, try setting the equalization-pulse-level manually to exclude "
                        "any false peaks.\n"),
            std::string::npos)
      << c.text;
  // The pulse at 1400 is 970 samples after its neighbour and must not be listed.
  EXPECT_EQ(c.text.find("    peak 2"), std::string::npos) << "only the first pair";
}

// Zero for both offsets selects a reference made of pure Gaussian pulses instead of an edited copy
// of the record.
TEST(QlevCalculation, StartAndStopZeroGiveTheGaussianReference) {
  const Calculation c(PulseModel{}, [](QlevInputs&, QlevSettings& s) {
    s.equalizer_start = 0;
    s.equalizer_stop = 0;
  });
  ASSERT_EQ(c.rc, 0) << c.text;
  const double* ref = c.Stage(2);
  const double* x = c.Stage(1);
  std::vector<int> peaks;
  // Finds the peaks again with the level the calculation settled on, so the checks below sit on
  // the positions found in the record itself.
  FindPeaks(x, int(c.L), peaks, c.settings.equalizer_level);
  ASSERT_EQ(peaks.size(), 3u);
  for (int p : peaks) {
    // A Gaussian: the second difference of its logarithm is the same everywhere.
    const double curvature = std::log(ref[p + 1]) - 2 * std::log(ref[p]) + std::log(ref[p - 1]);
    // The logarithm of a Gaussian is a parabola, so its second difference is constant. The loop
    // reads p - 11 ... p + 11, where the reference must be positive for the logarithm to exist.
    for (int i = p - 10; i <= p + 10; ++i)
      EXPECT_NEAR(std::log(ref[i + 1]) - 2 * std::log(ref[i]) + std::log(ref[i - 1]), curvature, 1e-6) << i;
    EXPECT_NEAR(ref[p], x[p], 0.05 * x[p]);
    EXPECT_LT(std::fabs(ref[p + 40]), 1e-9) << "no ringing";
  }
  EXPECT_LT(std::fabs(ref[100]), 1e-12) << "pure pulse train, no baseline noise";
  // Default offsets: the reference is the record except the window 0 ... 60 after each peak.
  const Calculation d(PulseModel{});
  ASSERT_EQ(d.rc, 0) << d.text;
  EXPECT_EQ(d.settings.equalizer_start, 0);
  EXPECT_EQ(d.settings.equalizer_stop, 60);
  // Sample 300 precedes the first pulse and is copied exactly; 420 falls within the window after
  // the pulse at 400 and is replaced.
  EXPECT_EQ(d.Stage(2)[300], d.Stage(1)[300]);
  EXPECT_NE(d.Stage(2)[420], d.Stage(1)[420]);
}

// With an approximate delay of 0 the filter stage must pass its input through unchanged, compared
// exactly and not within a tolerance.
TEST(QlevCalculation, ReflectionFilter) {
  PulseModel model;
  model.reflection_delay = 40;
  model.reflection = 0.06;
  {
    const Calculation off(model);
    ASSERT_EQ(off.rc, 0) << off.text;
    EXPECT_EQ(off.out.reflection_delay, 0);
    for (double h : off.reflection)
      EXPECT_EQ(h, 0.0);
    for (size_t i = 0; i < off.L; ++i)
      ASSERT_EQ(off.Stage(4)[i], off.Stage(3)[i]) << i;
    EXPECT_GT(off.settings.reflection_level, 0.0) << "computed also when disabled";
  }
  // The guess may be off to either side, here by -5, 0 and +8 samples, and the search must still
  // settle on 40.
  for (int approximate : {35, 40, 48}) {
    SCOPED_TRACE(approximate);
    const Calculation on(model, [approximate](QlevInputs& in, QlevSettings&) {
      in.approximate_reflection_delay = approximate;
    });
    ASSERT_EQ(on.rc, 0) << on.text;
    EXPECT_EQ(on.out.reflection_delay, 40);
    // The reflection 40 samples after each pulse is mostly removed.
    const double before = std::fabs(on.Stage(3)[1240]), after = std::fabs(on.Stage(4)[1240]);
    // Sample 1240 is 40 after the pulse at 1200; less than 30 % of the reflection may remain
    // there.
    EXPECT_LT(after, 0.3 * before);
  }
}

// Open corners: windows past the record and pulses without a width.
TEST(QlevCalculation, PeakWindowsPastTheRecordAndPulsesWithoutWidth) {
  // The last pulse is close to the end: its equalizer window stops at 2550, but its reflection
  // would fall at 2570.
  PulseModel late;
  late.peaks = {400, 1200, 2530};
  late.reflection_delay = 40;
  const Calculation c(late, [](QlevInputs& in, QlevSettings& s) {
    in.approximate_reflection_delay = 40;
    s.equalizer_stop = 20;
  });
  ASSERT_EQ(c.rc, 0) << c.text;
  for (double h : c.reflection)
    EXPECT_TRUE(std::isfinite(h));

  // Half of the 801-sample width window is 400, more than the 300 samples ahead of the first pulse
  // but less than the room ahead of the second.
  PulseModel early;
  early.peaks = {300, 1200, 2100};
  const Calculation w(early, [](QlevInputs& in, QlevSettings&) { in.width_window = 801; });
  ASSERT_EQ(w.rc, 0) << w.text;
  EXPECT_TRUE(std::isfinite(w.Stage(2)[305]));
  EXPECT_LT(std::fabs(w.Stage(2)[305]), 1e-6) << "the pulse at 300 has width 0 and adds nothing";
  EXPECT_GT(w.Stage(2)[1200], 0.1);
}

// NaN compares unequal to the kAutomatic marker, so it must be stopped by the check for finite
// values, before it spreads into the outputs.
TEST(QlevCalculation, NonFiniteResultsFailWithTheirOwnCode) {
  const Calculation c(PulseModel{}, [](QlevInputs&, QlevSettings& s) { s.ac_level = NAN; });
  EXPECT_EQ(c.rc, kNonFiniteResult);
  EXPECT_TRUE(c.Printed("The calculated AC-compensation pulse level is not a finite number.")) << c.text;
}

// Ten records average out less noise than the full set, so the two combined records agree only to
// within 0.1 % at the pulse.
TEST(QlevCalculation, FewerRecordsAverageOnlyThoseGiven) {
  PulseModel model;
  const Calculation all(model);
  // Slots past the first ten hold garbage: they must not count.
  const Calculation ten(model, [](QlevInputs& in, QlevSettings&) { in.nof_records = 10; });
  ASSERT_EQ(all.rc, 0);
  ASSERT_EQ(ten.rc, 0) << ten.text;
  EXPECT_NEAR(ten.Stage(0)[400], all.Stage(0)[400], 1e-3 * all.Stage(0)[400]);
  // An average over zero records has no value, so the call must fail; which code it returns is
  // left open here.
  const Calculation none(model, [](QlevInputs& in, QlevSettings&) { in.nof_records = 0; });
  EXPECT_NE(none.rc, 0);
}

} // namespace
