/*
 * Turns the program's arguments into a QlevCalOptions and decides whether the run goes on. A CLI11
 * app is bound by reference to the fields of the options, so parsing writes straight into them and
 * an option left out keeps the value its field had before. After parsing, CheckValues refuses
 * numbers that parse but cannot be used, and throws the same kind of exception as CLI11 itself.
 * Help requests, parse errors and refused values therefore leave by one path, which prints the
 * text and hands the exit status back.
 */
#include "QlevCal.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <map>
#include <utility>

namespace qlev {

namespace {

// Printed by CLI11 with the help text. The line breaks are set by hand, and the 100 records and
// 25600 samples named here are plain text that does not follow a change of the defaults.
const char* const kDescription =
    "Acquire data and calculate parameter values for the ZYN4 series pulse\n"
    "detection range extension (QLEV).\n"
    "    A successful run creates a digitizer-specific JSON file containing the QLEV\n"
    "parameter set. This file needs to be loaded by the user application, e.g. by\n"
    "calling SetParametersFilename() after all other parameters have been written.\n"
    "    By default, this program collects 100 records of 25600 samples each. External \n"
    "triggering via the TRIG port is used for the acquisition of data. Each record is\n"
    "expected to contain one or more pulses. The acquired records are averaged to\n"
    "reduce the impact of noise.\n"
    "\n"
    "The input signal must meet the following requirements:\n"
    "\n"
    "- There must be at least one pulse per record.\n"
    "- The baseline must have time to settle between pulses.\n"
    "- None of the pulses may clip at the top or bottom of the low gain channel's\n"
    "  input range.\n"
    "- For each pulse, there must be some samples that do not clip the at the top\n"
    "  or bottom of the high gain channel's input range.\n"
    "- The pulses should ideally be as wide (FWHM) as the value used for\n"
    "  'width-estimation-samples'.\n"
    "\n"
    "    It is assumed that the first pulse arrives shortly after the trigger.\n"
    "A pretrigger is added to create some idle time before the first pulse in\n"
    "the data\n"
    "\n"
    "    The calibration process requires a few input parameters, which may either be\n"
    "specified by the user or calculated automatically. It is recommended to first run\n"
    "the calibration in the 'automatic' mode. After that, the results may be improved by\n"
    "manually tweaking the parameters as needed. Data from the various signal\n"
    "processing stages is written to files to allow inspection.\n";

// Explains the scaling in full. The help of the other pulse levels refers back to it by option
// name, so the explanation has to stay with this option.
const char* const kGainLevelHelp =
    "Pulse level value, used for baseline stabilization. Samples are\n"
    "only used for gain estimation if both channels are above this\n"
    "value after normalization and baseline removal. The value should\n"
    "be set to exclude signal noise, but other non-ideal behaviour may\n"
    "be above this limit.\n"
    "    The input data is converted to double and then scaled so that\n"
    "the baseline is at 0.0, and the total range between the maximum\n"
    "and minimum possible signal values is 2.0. The pulse level uses\n"
    "this scaling as well. For example, a pulse level of 0.02 means\n"
    "that if the high gain value for that sample is above 0.02, it is\n"
    "considered part of a pulse. All output files containing doubles\n"
    "follow this scaling. The default value causes this value to be\n"
    "automatically calculated.";

// Shared by the four level fractions. The steepness fraction has its own text, because there the
// fraction applies to the difference between neighbouring samples.
const char* const kLevelFractionHelp =
    "When automatically calculating the pulse level, this value is used to\n"
    "determine the level above which a sample is considered part of a pulse.\n"
    "If this value is 0.1, the sample must be 10% or more between the baseline\n"
    "and the maximum sample in the data to be considered a pulse.";

// A value that parses but that the buffers or the calculation cannot take.
void CheckValues(const QlevCalOptions& o) {
  const QlevSettings& s = o.settings;
  // Only floating-point options are listed, since an int cannot hold NaN or infinity. A new double
  // option needs its own row, or a NaN could reach the calculation, where ordered comparisons such
  // as b > level would all be false.
  const std::pair<const char*, double> values[] = {
      {"--dc-offset", o.dc_offset},
      {"--ac-coupling-cutoff-frequency", o.ac_coupling_cutoff},
      {"--gain-estimation-pulse-level", s.gain_level},
      {"--ac-compensation-pulse-level", s.ac_level},
      {"--ac-compensation-pulse-steepness", s.ac_steepness},
      {"--equalizer-pulse-level", s.equalizer_level},
      {"--reflection-filter-pulse-level", s.reflection_level},
      {"--gain-estimation-pulse-level-fraction-of-max", o.gain_level_fraction},
      {"--ac-compensation-pulse-level-fraction-of-max", o.ac_level_fraction},
      {"--ac-compensation-pulse-steepness-fraction-of-max", o.ac_steepness_fraction},
      {"--equalizer-pulse-level-fraction-of-max", o.equalizer_level_fraction},
      {"--reflection-filter-pulse-level-fraction-of-max", o.reflection_level_fraction},
      {"--trigger-threshold", o.trigger_threshold},
  };
  // Floating-point parsing takes words such as nan and inf, so a successful parse does not mean a
  // finite value. The first bad row throws, and the message names that option.
  for (const auto& v : values)
    if (!std::isfinite(v.second))
      throw CLI::ValidationError(v.first, "must be a finite number");
  // Zero needs its own test because 0 % 256 is 0. 25600 passes as 100 x 256, 1000 is refused with
  // a remainder of 232, and the maximum of 1048576 is itself allowed.
  if (o.record_length <= 0 || o.record_length % 256 != 0 || o.record_length > kMaxRecordLength)
    throw CLI::ValidationError("--record-length", "must be a positive multiple of 256 of at most " +
                                                      std::to_string(kMaxRecordLength) + " samples");
  // The window is later halved by integer division: 21 gives 10 samples on each side of a peak,
  // and 1 gives just the peak sample.
  if (o.width_window < 1)
    throw CLI::ValidationError("--width-estimation-samples", "must be at least 1");
}

} // namespace

// Writes status only when it returns false; after true the caller's value is untouched. On false
// the options may already be partly or fully overwritten.
bool ParseQlevCalCommandLine(int argc, char** argv, QlevCalOptions& o, int& status) {
  CLI::App app{kDescription};
  QlevSettings& s = o.settings;
  app.add_option("--dc-offset", o.dc_offset, "DC offset added by the digitizer, in millivolts.");
  app.add_option("--record-length", o.record_length, "Number of samples per record.");
  // The calculation accepts 0, or 8 up to the record length. DesignReflectionFilter answers 1 to 7
  // and negative values with -14 and a delay beyond the record with -15.
  app.add_option("--approximate-reflection-delay", o.approximate_reflection_delay,
                 "Approximate delay in samples from a pulse to its reflection.\nIf this value is set to zero, the "
                 "reflection filter will be\ndisabled.");
  // The calculation divides this by the sampling rate and accepts a ratio from 0 to 0.5. The rate
  // is not known here, so that limit is applied there.
  app.add_option("--ac-coupling-cutoff-frequency", o.ac_coupling_cutoff,
                 "AC coupling -3dB cutoff frequency expressed in Hertz. Set this\nto 0.0 if the signal is not AC "
                 "coupled.");
  // Goes into QlevSettings, which the calculation also writes: a level equal to kAutomatic is
  // replaced by the number it works out.
  app.add_option("--gain-estimation-pulse-level", s.gain_level, kGainLevelHelp);
  app.add_option("--ac-compensation-pulse-level", s.ac_level,
                 "Pulse level for the AC-coupling compensation's baseline\nstabilization. Only samples below this "
                 "value are used for baseline\ntracking. Uses the same scaling as 'gain-estimation-pulse-level'.\nThe "
                 "default value causes this value to be automatically calculated.");
  app.add_option("--ac-compensation-pulse-steepness", s.ac_steepness,
                 "Pulse steepness for the AC-coupling compensation's baseline\nstabilization. If the absolute "
                 "difference between two samples\nis above this value, the sample is considered part of a pulse\nand "
                 "excluded from baseline tracking. Uses the same scaling as\n'gain-estimation-pulse-level'. The "
                 "default value causes this\nvalue to be automatically calculated.");
  app.add_option("--equalizer-start-offset", s.equalizer_start,
                 "The equalizer will attempt to fix ringing by replacing part of the\npulse with an ideal gaussian "
                 "pulse, starting 'equalizer-start-offset'\nnumber of samples after the pulse's peak. By setting this "
                 "value to 0,\nthe rising edge of the pulse is not affected. The default value causes\nthis value to be "
                 "automatically calculated.");
  // The automatic value becomes 60. A stop below the start is refused by the calculation with -7.
  // A stop equal to the start does not switch the replacement off: the whole reference is then
  // made of drawn Gaussian pulses.
  app.add_option("--equalizer-stop-offset", s.equalizer_stop,
                 "The equalizer will attempt to fix ringing by replacing part of the\npulse with an ideal gaussian "
                 "pulse, ending 'equalizer_stop_offset'\nnumber of samples after the pulse's peak. If the ringing ends "
                 "roughly\n30 samples after the pulse, then this value should be set just above 30.\nThe default value "
                 "causes this value to be automatically calculated.");
  app.add_option("--equalizer-pulse-level", s.equalizer_level,
                 "Pulse level for the equalizer. Only samples above this value are used\nwhen looking for pulse peaks. "
                 "The value must be set so that everything\nbut actual pulses are excluded. Uses the same scaling "
                 "as\n'gain-estimation-pulse-level'. The default value causes this value to be\nautomatically "
                 "calculated.");
  app.add_option("--reflection-filter-pulse-level", s.reflection_level,
                 "Pulse level for the reflection filter. Only samples above this value are\nused when looking for "
                 "pulse peaks. The value can generally be the same as\n'equalizer-pulse-level' but Must be set so that "
                 "everything but actual\npulses are excluded. Uses the same scaling as "
                 "'gain-estimation-pulse-level'\nThe default value causes this value to be automatically calculated.");
  // A fraction matters only while its level is automatic; beside an explicit level it is parsed
  // and checked but not used.
  app.add_option("--gain-estimation-pulse-level-fraction-of-max", o.gain_level_fraction, kLevelFractionHelp);
  app.add_option("--ac-compensation-pulse-level-fraction-of-max", o.ac_level_fraction, kLevelFractionHelp);
  app.add_option("--ac-compensation-pulse-steepness-fraction-of-max", o.ac_steepness_fraction,
                 "When automatically calculating the pulse steepness, this value is used to\ndetermine how much "
                 "amplitude difference there must be between two\nneighbouring samples to be considered part of a "
                 "pulse due to steepness.\nIf this value is 0.5, the amplitude difference between two samples must\nbe "
                 "50% of the maximum sample in the data above the baseline to be considered\na pulse. The sample may "
                 "still be considered part of a pulse due to\nits absolute value.");
  app.add_option("--equalizer-pulse-level-fraction-of-max", o.equalizer_level_fraction, kLevelFractionHelp);
  app.add_option("--reflection-filter-pulse-level-fraction-of-max", o.reflection_level_fraction,
                 kLevelFractionHelp);
  // The value also takes part in the least distance between peaks, which is the larger of it and
  // stop minus start: 60 for offsets 0 and 60 and a window of 21.
  app.add_option("--width-estimation-samples", o.width_window,
                 "The number of samples to use for estimating the width (FWHM) of a pulse\nwhen designing the "
                 "equalizer. All pulses must be shorter or equal to this\nvalue. The default value is 21 samples.");
  // CheckedTransformer swaps a listed name for its number before the conversion to int, so TRIG
  // stores 2. A number that is one of the mapped values is accepted as well; anything else, a
  // lower-case name included, is a validation error.
  const std::map<std::string, int> sources = {{"GPIOA", 25}, {"SYNC", 9}, {"TRIG", 2}};
  const std::map<std::string, int> edges = {{"RISING", 1}, {"FALLING", 0}};
  app.add_option("--trigger-source", o.trigger_source,
                 "The event source to use to trigger the acquisition of data.\nThe default value is TRIG.")
      ->transform(CLI::CheckedTransformer(sources))
      ->type_name("ENUM");
  app.add_option("--trigger-edge", o.trigger_edge,
                 "The edge selection for the trigger source. The default value is RISING.")
      ->transform(CLI::CheckedTransformer(edges))
      ->type_name("ENUM");
  // In volts, whereas --dc-offset is in millivolts: 0.1 here is 100 mV.
  app.add_option("--trigger-threshold", o.trigger_threshold,
                 "The edge detection threshold (in Volts) used by the TRIG and SYNC event\nsources. The default value "
                 "is 0.1.");
  try {
    app.parse(argc, argv);
    // Has to follow parse, when the fields hold their final values, and to stay inside the try,
    // because its ValidationError derives from ParseError and is caught below.
    CheckValues(o);
  } catch (const CLI::ParseError& e) {
    // CLI11 reports --help by exception too. exit() prints the help or the error and returns 0 for
    // help and nonzero for an error, so a false return does not by itself mean failure.
    status = app.exit(e);
    return false;
  }
  return true;
}

} // namespace qlev
