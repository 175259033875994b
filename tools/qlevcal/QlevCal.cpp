/*
 * Calibrates a digitizer's QLEV channel from the command line: it gathers record pairs from a
 * low-gain and a high-gain channel, calculates gain, equalizer and filter values from them and
 * stores these on the board and in a parameter file. QlevCalMain parses the options and calls
 * Calibrate, which owns the sequence; RunQlevRecordLoop fills a QlevRecordCollector, whose buffers
 * go to CalculateQlevParameters. A flag set by Ctrl-C is polled in the loop, between calculation
 * stages and just before storing. No calibration is stored unless the collector was filled and no
 * stop came before that last check.
 */
#include "QlevCal.h"

#include "ZYN.h"
#include "ZYNApi.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <unistd.h>

namespace qlev {

// Volatile sig_atomic_t is the type a signal handler may write portably. Once set it stays set
// until the next SigintGuard clears it.
volatile sig_atomic_t g_qlevcal_stop = 0;
// Optional hook, called in the run's own thread at each step. A stop requested inside the call for
// "storing" still takes effect, because the flag is read right after it.
std::function<void(const std::string& step)> g_qlevcal_step;

namespace {

// InitializeParameters and SetParameters report success by returning this size, so the callers
// treat every other result as a failure.
constexpr int kParametersSize = int(sizeof(ZYNParameters));
// Also about the longest time a stop stays unnoticed in the record loop, which reads the flag
// between waits.
constexpr int kWaitMs = 1000;

void OnSigint(int) {
  // printf here could deadlock with the loop's own output.
  static const char kLine[] = "Caught Ctrl-C. Aborting..\n";
  // The size less one leaves out the terminating zero.
  ssize_t ignored = write(STDOUT_FILENO, kLine, sizeof kLine - 1);
  (void)ignored;
  g_qlevcal_stop = 1;
}

void PrintArray(const char* name, const double* values, int count) {
  std::printf("    %s=[", name);
  for (int i = 0; i < count; ++i) {
    if (i == 0)
      std::printf("\n        ");
    else {
      std::printf(", ");
      // Five values to a line: with 12 values, new lines start before indexes 0, 5 and 10.
      if (i % 5 == 0)
        std::printf("\n        ");
    }
    // The space flag reserves a column for the sign, so positive and negative values line up.
    std::printf("% 10.10f", values[i]);
  }
  std::printf("\n    ]\n");
}

// " (reason)" when a file cannot be made in folder, else "".
std::string WhyNotWritable(const std::string& folder) {
  // mkstemp replaces the X's in place, so it needs a writable buffer. Creating a real file also
  // reveals a full or read-only file system, which permission bits would not show.
  std::string probe = folder + "/.qlevcal-XXXXXX";
  const int fd = mkstemp(&probe[0]);
  if (fd >= 0) {
    close(fd);
    unlink(probe.c_str());
    return "";
  }
  return std::string(" (") + std::strerror(errno) + ")";
}

void Step(const std::string& step) {
  // Calling an empty std::function would throw, so the hook may stay unset.
  if (g_qlevcal_step)
    g_qlevcal_step(step);
}

// Failures are only printed and the run goes on: the files written here are not needed for storing
// the calibration.
void WriteBinaryFile(const char* name, const void* data, size_t bytes) {
  FILE* f = std::fopen(name, "wb");
  if (!f) {
    std::printf("Failed to open the file '%s' for writing.\n", name);
    return;
  }
  const size_t written = std::fwrite(data, 1, bytes, f);
  // Buffered data may reach the disk only in fclose, so a full disk can show up here after a
  // complete fwrite. The message then counts 0 bytes as written.
  const bool closed = std::fclose(f) == 0;
  if (written != bytes || !closed)
    std::printf("Failed to write %zu bytes to the file '%s', wrote %zu bytes.\n", bytes, name,
                closed ? written : size_t(0));
}

// UTC time for a file name, with hyphens in place of colons: 14:07:09 gives T14-07-09Z at the end.
// On failure the result is empty and the file name simply lacks the stamp.
std::string TimeStamp() {
  const time_t now = std::time(nullptr);
  if (now == time_t(-1)) {
    std::printf("Failed to get the current time.\n");
    return "";
  }
  struct tm utc;
  if (!gmtime_r(&now, &utc)) {
    std::printf("Failed to convert the current time to UTC.\n");
    return "";
  }
  char text[64];
  if (std::strftime(text, sizeof text, "%Y-%m-%dT%H-%M-%SZ", &utc) == 0) {
    std::printf("Failed to generate timestamp\n");
    return "";
  }
  return text;
}

// The control unit for the length of a run; a failure prints its message,
// deletes the unit and says so.
class Run {
public:
  // Covers exits by exception. Fail and Succeed clear m_unit, so the unit is deleted once.
  ~Run() {
    if (m_unit)
      DeleteZYNControlUnit(m_unit);
  }
  // Pass null when the reason has already been printed. The result is the exit status, so callers
  // can return it directly.
  int Fail(const char* message) {
    if (message)
      std::printf("%s\n", message);
    if (m_unit) {
      DeleteZYNControlUnit(m_unit);
      m_unit = nullptr;
      std::printf("Exiting the application\n");
    }
    return 1;
  }
  int Succeed() {
    DeleteZYNControlUnit(m_unit);
    m_unit = nullptr;
    std::printf("Exiting the application\n");
    return 0;
  }
  void* m_unit = nullptr;
};

// Restores the handler that was in place before the run.
class SigintGuard {
public:
  SigintGuard() {
    // Cleared before the handler is installed, so a stop left from an earlier run is dropped while
    // one arriving from now on is kept.
    g_qlevcal_stop = 0;
    m_previous = std::signal(SIGINT, OnSigint);
  }
  ~SigintGuard() { std::signal(SIGINT, m_previous); }

private:
  void (*m_previous)(int);
};

int Calibrate(const QlevCalOptions& options_in) {
  // A copy, because the settings in it are handed to the calculation by non-const reference and
  // the caller's options must stay unchanged.
  QlevCalOptions options = options_in;
  const int L = options.record_length;
  Run run;

  std::unique_ptr<QlevRecordCollector> records;
  std::vector<double> stages;
  try {
    // Memory is taken before the device is touched. Channels 1 and 0 are provisional; SetChannels
    // puts in the real ones before the first record arrives.
    records.reset(new QlevRecordCollector(L, 1, 0));
    // Five stages of L samples in one block; stage n starts at n * L.
    stages.assign(5 * size_t(L), 0.0);
  } catch (const std::bad_alloc&) {
    std::printf("Failed to allocate memory.\n");
    return 1;
  }

  switch (ZYNAPI_ValidateVersion(7, 0)) {
  case 0:
    break;
  case -1:
    std::printf("ZYNAPI version is incompatible. The application needs to be recompiled and relinked against the "
                "installed ZYNAPI.\n");
    return 1;
  case -2:
    std::printf("ZYNAPI version is backwards compatible. It's suggested to recompile and relink the application "
                "against the installed ZYNAPI.\n");
    break;
  default:
    std::printf("Unknown result from ZYNAPI_ValidateVersion\n");
    return 1;
  }
  run.m_unit = CreateZYNControlUnit();
  if (!run.m_unit) {
    std::printf("Failed to create a handle to an ZYN control unit object.\n");
    return 1;
  }
  // A failure here is not fatal; it is remembered only to explain a failed set-up below.
  const bool traced = ZYNControlUnit_EnableErrorTrace(run.m_unit, 0x80000000u, ".") != 0;

  ZYNInfoListEntry* list = nullptr;
  unsigned count = 0;
  if (!ZYNControlUnit_ListDevices(run.m_unit, &list, &count))
    return run.Fail("ListDevices failed!");
  if (count == 0)
    return run.Fail("No device connected.");
  int index = -1, zyn43s = 0;
  for (unsigned i = 0; i < count; ++i)
    if (list[i].product_id == 49 && zyn43s++ == 0)
      index = int(i);
  if (index < 0)
    return run.Fail("No ZYN43 device connected.");
  if (zyn43s > 1)
    std::printf("Multiple ZYN43 devices detected, selecting device %d\n", index);
  std::printf("Setting up device... ");
  if (!ZYNControlUnit_SetupDevice(run.m_unit, index)) {
    std::printf("failed.\n");
    // The device's trace file is made at its set-up, in the same folder.
    if (!traced)
      std::printf("The device library cannot create its trace files in the working directory%s; run qlevcal in a "
                  "folder it may write to.\n",
                  WhyNotWritable(".").c_str());
    return run.Fail(nullptr);
  }
  std::printf("success.\n");
  // Only one device was set up, and it is fetched as number 1, not by its index in the list.
  ZYN* device = static_cast<ZYN*>(ZYNControlUnit_GetZYN(run.m_unit, 1));
  if (!device)
    return run.Fail("Failed to initialize digitizer parameters.");

  std::unique_ptr<ZYNParameters> owned(new (std::nothrow) ZYNParameters);
  if (!owned)
    return run.Fail("Failed to allocate memory.");
  ZYNParameters& p = *owned;
  std::memset(&p, 0, sizeof p);
  if (device->InitializeParameters(ZYN_PARAMETER_ID_TOP, &p) != kParametersSize)
    return run.Fail("Failed to initialize digitizer parameters.");

  const ZYNConstantParameters& k = p.constant;
  // The reported count is capped by the array's size, so the search cannot index past it.
  const int channels = std::min<int>(k.nof_channels, int(sizeof k.channel / sizeof k.channel[0]));
  int c = -1;
  for (int i = 0; i < channels && c < 0; ++i)
    if (k.channel[i].qlev.is_present)
      c = i;
  if (c < 0)
    return run.Fail("No QLEV channel found.");
  const ZYNConstantParametersQlev& q = k.channel[c].qlev;
  const int h = q.high_gain_channel;
  // The local arrays have fixed sizes while PrintArray is given the board's counts; equality keeps
  // both in range.
  if (q.nof_equalizer_coefficients != kEqualizerCoefficients ||
      q.nof_reflection_filter_coefficients != kReflectionFilterCoefficients) {
    std::printf("Failed: the QLEV channel reports %d equalizer and %d reflection-filter coefficients; the calculation "
                "makes %d and %d.\n",
                q.nof_equalizer_coefficients, q.nof_reflection_filter_coefficients, kEqualizerCoefficients,
                kReflectionFilterCoefficients);
    return run.Fail(nullptr);
  }
  double equalizer[kEqualizerCoefficients] = {}, reflection[kReflectionFilterCoefficients] = {};
  if (k.nof_channels < 2)
    return run.Fail("Failed: the unit must support at least two channels.");
  // Acquisition and baseline stabilisation are set up for channels 0 and 1.
  if (!((c == 0 && h == 1) || (c == 1 && h == 0))) {
    // Must come before h is used as an index below. For example, c = 0 with h = 2 ends here.
    std::printf("Failed: the QLEV channel %d and its high-gain channel %d are not the channels 0 and 1.\n", c, h);
    return run.Fail(nullptr);
  }

  const double range_c = p.afe.channel[c].input_range;
  // A zero range would divide by zero below; isfinite is needed as well, because NaN also compares
  // unequal to zero.
  if (!(range_c != 0.0) || !std::isfinite(range_c)) {
    std::printf("Failed: the input range of channel %d is %f mV.\n", c, range_c);
    return run.Fail(nullptr);
  }
  // The offset as a share of the full range in 65536 steps: 250 mV of 1000 mV gives 16384. With
  // 500 mV the result is 32768, one too many, while -500 mV gives -32768 and is accepted.
  const double code_value = std::round(options.dc_offset / range_c * 65536);
  // The negated form also rejects NaN. The check must precede the conversion to int16_t, which is
  // undefined for values out of range.
  if (!(code_value >= -32768 && code_value <= 32767)) {
    std::printf("Failed: the DC offset %f mV lies outside half the input range (%f mV) of channel %d.\n",
                options.dc_offset, range_c, c);
    return run.Fail(nullptr);
  }
  const int16_t code = int16_t(code_value);
  p.afe.channel[c].dc_offset = options.dc_offset;
  // Scaled so that both channels sit at the same share of their ranges: 250 mV of 1000 becomes 50
  // mV of 200. One code therefore serves both channels below.
  p.afe.channel[h].dc_offset = options.dc_offset * p.afe.channel[h].input_range / range_c;

  for (int ch = 0; ch < 2; ++ch) {
    p.signal_processing.dbs.channel[ch].level = code;
    p.signal_processing.dbs.channel[ch].enabled = 1;
    ZYNDataAcquisitionParametersChannel& a = p.acquisition.channel[ch];
    a.horizontal_offset = -1280;
    a.record_length = L;
    a.nof_records = kMaxRecords;
    a.trigger_source = ZYNEventSource(options.trigger_source);
    a.trigger_edge = ZYNEdge(options.trigger_edge);
    ZYNDataTransferParametersChannel& t = p.transfer.channel[ch];
    t.nof_buffers = 16;
    // Two bytes per sample; widening first keeps the product from overflowing int.
    t.record_size = 2 * int64_t(L);
    t.record_buffer_size = 2 * int64_t(L);
    t.metadata_buffer_size = 64;
    t.record_length_infinite_enabled = 0;
    t.metadata_enabled = 1;
  }
  p.event_source.port[0].pin[0].threshold = options.trigger_threshold;
  p.event_source.port[1].pin[0].threshold = options.trigger_threshold;

  // Add sorts records by these numbers, so they must be set before the loop starts.
  records->SetChannels(c, h);

  std::printf("Configuring digitizer parameters... ");
  if (device->SetParameters(&p) != kParametersSize)
    return run.Fail("failed.");
  std::printf("success.\n");
  std::printf("Start acquiring data... ");
  if (device->StartDataAcquisition() != 0)
    return run.Fail("failed.");
  std::printf("success.\n");
  // The signal handler writes past stdio's buffer, so pending lines go out first to keep the
  // output in order.
  std::fflush(stdout);

  // The functions hold the bare device pointer, which is valid only while run keeps the unit.
  QlevRecordSource source;
  source.wait = [device](int* channel, void** record, int timeout_ms) {
    return device->WaitForRecordBuffer(channel, record, timeout_ms, nullptr);
  };
  source.give_back = [device](int channel, void* record) { return device->ReturnRecordBuffer(channel, record); };
  const bool ended_early = RunQlevRecordLoop(*records, source, g_qlevcal_stop);
  // Stopped in the loop, the run still calculates over what it gathered
  // (and stores nothing); a stop that comes later cuts the calculation.
  const bool stopped_in_loop = g_qlevcal_stop != 0;

  std::printf("Stop acquiring data... ");
  const int stopped = device->StopDataAcquisition();
  if (stopped != 0 && stopped != -5) {
    std::printf("failed, code %d.\n", stopped);
    return run.Fail(nullptr);
  }
  std::printf("success.\n");

  // A run that ended early is still calculated from the pairs it has, but is turned away before
  // storing.
  const int pairs = records->CompletePairs();
  if (pairs == 0)
    return run.Fail("No complete pair of records was acquired.");

  std::printf("Calculating parameter values...\n");
  QlevInputs in;
  in.low_gain = records->low_gain.data();
  in.high_gain = records->high_gain.data();
  // Only whole pairs count; slots beyond them may hold zeros or a record without its partner.
  in.nof_records = pairs;
  in.record_length = L;
  in.dc_offset_code = code;
  in.approximate_reflection_delay = options.approximate_reflection_delay;
  in.width_window = options.width_window;
  in.ac_coupling_cutoff = options.ac_coupling_cutoff;
  in.sampling_rate = k.channel[c].base_sampling_rate;
  in.gain_level_fraction = options.gain_level_fraction;
  in.ac_level_fraction = options.ac_level_fraction;
  in.ac_steepness_fraction = options.ac_steepness_fraction;
  in.equalizer_level_fraction = options.equalizer_level_fraction;
  in.reflection_level_fraction = options.reflection_level_fraction;
  QlevSettings& s = options.settings;
  QlevOutputs out;
  out.equalizer = equalizer;
  out.reflection_filter = reflection;
  out.combined = &stages[0];
  out.baseline_stabilized = &stages[size_t(L)];
  out.equalizer_reference = &stages[2 * size_t(L)];
  out.equalizer_output = &stages[3 * size_t(L)];
  out.reflection_filter_output = &stages[4 * size_t(L)];
  in.go_on = [stopped_in_loop](const char* stage) {
    Step(std::string("calculating ") + stage);
    return stopped_in_loop || !g_qlevcal_stop;
  };
  // Any nonzero result means the outputs must not be used; a stop is told apart only for its
  // message.
  if (int rc = CalculateQlevParameters(in, s, out)) {
    if (rc == kCalculationStopped)
      return run.Fail("Stopped during the calculation; nothing is stored on the board.");
    std::printf("Failed, result %d.\n", rc);
    return run.Fail(nullptr);
  }

  std::printf("Calibration complete.\n");
  std::printf("    gain = %.10f\n", out.gain);
  PrintArray("equalizer", equalizer, q.nof_equalizer_coefficients);
  std::printf("    estimated_reflection_delay = %.d\n", out.reflection_delay);
  PrintArray("reflection_filter", reflection, q.nof_reflection_filter_coefficients);
  std::printf("    ac_compensation_pulse_level = %.10f\n", s.ac_level);
  std::printf("    ac_compensation_pulse_steepness = %.10f\n", s.ac_steepness);
  std::printf("    ac_compensation_filter_zero = %.10f\n", out.ac_zero);
  std::printf("    ac_compensation_filter_pole = %.10f\n", out.ac_pole);

  std::printf("Writing the first record of each channel to a binary files, as int16_t\n");
  WriteBinaryFile("first_record_from_high_gain_channel.bin", records->high_gain.data(), 2 * size_t(L));
  WriteBinaryFile("first_record_from_low_gain_channel.bin", records->low_gain.data(), 2 * size_t(L));
  std::printf("Writing outputs of the qlev processing stages to binary files, as double\n");
  const size_t record_bytes = size_t(L) * sizeof(double);
  WriteBinaryFile("combined_and_averaged.bin", out.combined, record_bytes);
  WriteBinaryFile("baseline_stabilization_output.bin", out.baseline_stabilized, record_bytes);
  WriteBinaryFile("equalizer_output.bin", out.equalizer_output, record_bytes);
  WriteBinaryFile("equalizer_reference.bin", out.equalizer_reference, record_bytes);
  WriteBinaryFile("reflection_filter_output.bin", out.reflection_filter_output, record_bytes);

  // An interrupted calibration must not leave a file that looks complete.
  if (ended_early) {
    // The coefficients are already printed and the stage files written by now, so an aborted run
    // can still be examined.
    const char* message = "The acquisition ended before all records arrived; no parameters are stored.";
    return run.Fail(message);
  }
  Step("storing");
  // Also catches a stop that arrived after the last record but before stopped_in_loop was read:
  // the calculation then ran to its end, and ended_early is false.
  if (g_qlevcal_stop)
    return run.Fail("Stopped before the parameters were stored; nothing is stored on the board.");

  const std::string name = QlevParameterFileName(k.serial_number, sizeof k.serial_number, TimeStamp());
  std::printf("Writing parameters to %s\n", name.c_str());
  // p still holds the acquisition setup, so the second SetParameters sends that again together
  // with the calibration.
  ZYNQlevParametersChannel& qc = p.signal_processing.qlev.channel[c];
  qc.dc_offset = code;
  qc.enabled = 1;
  qc.equalizer_enabled = 1;
  qc.polarity = out.inverted ? ZYN_POLARITY_NEGATIVE : ZYN_POLARITY_POSITIVE;
  qc.gain = out.gain;
  // A zero delay leaves the reflection filter fields as InitializeParameters set them; a zero
  // cutoff does the same for the AC compensation.
  if (options.approximate_reflection_delay != 0) {
    qc.reflection_filter_enabled = 1;
    qc.reflection_delay = out.reflection_delay;
    std::copy(reflection, reflection + kReflectionFilterCoefficients, qc.reflection_filter);
  }
  if (options.ac_coupling_cutoff != 0.0) {
    qc.ac_compensation_enabled = 1;
    qc.ac_compensation_filter_zero = out.ac_zero;
    qc.ac_compensation_filter_pole = out.ac_pole;
    qc.ac_compensation_pulse_level = s.ac_level;
    qc.ac_compensation_pulse_steepness = s.ac_steepness;
  }
  std::copy(equalizer, equalizer + kEqualizerCoefficients, qc.equalizer);
  if (device->SetParameters(&p) != kParametersSize)
    return run.Fail("  Failure setting qlev parameters.");
  Step("stored");
  // From here a stop would leave the board calibrated without the file
  // that loads the same set: the run finishes.
  if (device->GetParametersFilename(ZYN_PARAMETER_ID_QLEV, name.c_str(), 1) < 0) {
    // The board already holds the new values here; the status is 1 because the file is missing.
    std::printf("Failed to write the parameter file %s.\n", name.c_str());
    return run.Fail(nullptr);
  }
  if (g_qlevcal_stop)
    std::printf("The parameters were stored on the board before the stop could take effect; the run finished.\n");
  return run.Succeed();
}

} // namespace

// high_gain takes its size from low_gain, so low_gain must be declared first in the class. Zero
// filling gives short or absent records defined samples.
QlevRecordCollector::QlevRecordCollector(int record_length, int qlev_channel, int high_gain_channel)
    : low_gain(size_t(kMaxRecords) * size_t(record_length), 0), high_gain(low_gain.size(), 0),
      m_record_length(record_length), m_qlev(qlev_channel), m_high_gain(high_gain_channel) {}

void QlevRecordCollector::Add(int channel, const void* data, int64_t bytes) {
  if (channel < 0 || channel >= 8 || m_counter[channel] >= kMaxRecords)
    return;
  // The slot is used up even if the record turns out to be empty, so equal slots in both buffers
  // keep belonging to the same position in the sequence. An empty third record leaves slot 2 at
  // zero and the next goes to slot 3.
  const int slot = m_counter[channel]++;
  std::vector<int16_t>* buffer = channel == m_high_gain ? &high_gain : channel == m_qlev ? &low_gain : nullptr;
  if (!buffer || !data || bytes <= 0)
    return;
  // Capped at one record so that a longer one cannot run into the next slot. With 1000 samples per
  // record the cap is 2000 bytes, and slot 5 starts at sample 5000.
  const size_t length = std::min<size_t>(size_t(bytes), 2 * size_t(m_record_length));
  std::memcpy(buffer->data() + size_t(slot) * size_t(m_record_length), data, length);
}

bool QlevRecordCollector::Complete() const {
  return m_counter[m_qlev] >= kMaxRecords && m_counter[m_high_gain] >= kMaxRecords;
}

// Counts of 5 and 3 give 3 pairs.
int QlevRecordCollector::CompletePairs() const { return std::min(m_counter[m_qlev], m_counter[m_high_gain]); }

// False is returned only when both channels are full; a stop, a wait error or a failed return of a
// buffer gives true.
bool RunQlevRecordLoop(QlevRecordCollector& collector, const QlevRecordSource& source,
                       const volatile sig_atomic_t& stop) {
  for (;;) {
    if (stop)
      return true;
    int channel = -1;
    void* record = nullptr;
    const int64_t bytes = source.wait(&channel, &record, kWaitMs);
    // Timeouts repeat without limit, so a trigger that never fires is ended only by a stop.
    if (bytes == -2) {
      std::printf("Timeout while waiting %d ms for new record buffers.\n", kWaitMs);
      continue;
    }
    if (bytes < 0) {
      std::printf("Error: %ld.\n", long(bytes));
      return true;
    }
    const auto* r = static_cast<const ZYNGen4Record*>(record);
    // Copies the samples before the buffer goes back, since the device may refill it afterwards.
    collector.Add(channel, r ? r->data : nullptr, bytes);
    // Comes before the Complete check, so the last buffer is returned too.
    if (int rc = source.give_back(channel, record)) {
      std::printf("Failed to return a record buffer, code %d.\n", rc);
      return true;
    }
    if (collector.Complete())
      return false;
  }
}

std::string QlevParameterFileName(const char* serial_number, size_t size, const std::string& stamp) {
  std::string serial;
  // The size bounds the scan, so the serial number needs no terminating zero. Characters unfit for
  // a file name are dropped: "SN 12/3" becomes "SN123".
  for (size_t i = 0; i < size && serial_number[i]; ++i) {
    const char ch = serial_number[i];
    if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '.' || ch == '_' ||
        ch == '-')
      serial += ch;
  }
  return "./qlev_" + serial + "_" + stamp + ".json";
}

int QlevCalMain(int argc, char** argv) {
  QlevCalOptions options;
  int rc = 0;
  // When parsing returns false, no run takes place and rc keeps the status that parsing set.
  if (ParseQlevCalCommandLine(argc, argv, options, rc)) {
    SigintGuard sigint;
    // Stays 1 if Calibrate throws; by then Run's destructor has released the unit.
    rc = 1;
    try {
      rc = Calibrate(options);
    } catch (const std::exception& e) {
      std::printf("Failed: %s\n", e.what());
    }
  }
  // Nobody saw the run's lines when they could not be written: say so
  // where someone may.
  errno = 0;
  // fflush reports the last lines, ferror an earlier failed write. In the latter case errno may
  // still be 0, and the message then leaves out the reason. The exit status is not changed.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    const int error = errno;
    std::fprintf(stderr,
                 "qlevcal: the run's messages could not be written to standard output%s%s%s; it ended "
                 "with status %d.\n",
                 error ? " (" : "", error ? std::strerror(error) : "", error ? ")" : "", rc);
  }
  return rc;
}

} // namespace qlev
