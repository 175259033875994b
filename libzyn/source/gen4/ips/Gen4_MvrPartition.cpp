// The split of the accumulations over the two accumulator partitions: part
// 0 holds dbatches of q records, part 1 dbatches of q + 1, and a dbatch is
// made of pbatches of up to P pre-accumulated records.
#include "gen4/ips/Gen4_LogCall.h"
#include "gen4/ips/Gen4_Mvr.h"

#include <algorithm>
#include <climits>

using namespace mvr;

namespace {

constexpr double kMiB = 1024.0 * 1024.0;

// The last pbatch may be shorter than the others, so only pbatches - 1 of them count in full: 63
// pbatches of 4 with a last one of 2 give 62 * 4 + 2 = 250. The 64-bit parameters matter for an
// unused part, whose zero pbatches, passed in as unsigned, must become -1 here and not wrap; (0 -
// 1) * 0 + 0 is then 0.
int64_t RecordsPerDbatch(int64_t pbatches, int64_t pacc, int64_t last) { return (pbatches - 1) * pacc + last; }

} // namespace

// Searches upward for the smallest number of dbatches i whose sizes q = N / i and q + 1 fit the
// DRAM and suit the pbatch length P. The r = N % i left-over records go one each to r dbatches,
// which form part 1. With N = 1003, C = 300 and P = 4 the search starts at i = 4 and yields one
// dbatch of 250 and three of 251. Use the outputs only when the result is 0.
template <int Parts>
int Gen4_Mvr::Partition(long nof_accumulations, long record_length, int (&nof_pbatches)[Parts],
                        int (&nof_dbatches)[Parts], int (&nof_pacc)[Parts], int (&nof_pacc_last)[Parts]) {
  static_assert(Parts == 2, "the accumulator has two partitions");
  const int64_t N = nof_accumulations;
  if (N <= 0)
    return -1;
  // A single record needs no search, and the loop below would reject it for P > 1 because 1 % P is
  // 1. This path returns before any capability is read or record_length is checked.
  if (N == 1) {
    nof_dbatches[0] = nof_pbatches[0] = nof_pacc[0] = nof_pacc_last[0] = 1;
    nof_dbatches[1] = nof_pbatches[1] = nof_pacc[1] = nof_pacc_last[1] = 0;
    return 0;
  }
  nof_dbatches[0] = nof_dbatches[1] = 0;
  int nof_channels = 0, max_pacc = 0, nof_code_normalization_bits = 0, nof_bits_per_sample = 0;
  unsigned long dram_size = 0;
  if (int rc = GetNofChannels(nof_channels))
    return rc;
  if (int rc = GetDramSize(dram_size))
    return rc;
  if (int rc = GetMaxPaccLengthCycles(max_pacc))
    return rc;
  if (int rc = GetNofCodeNormalizationBits(nof_code_normalization_bits))
    return rc;
  if (int rc = GetNofBitsPerSample(0, nof_bits_per_sample))
    return rc;
  auto fail = [&](const char* message) {
    m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, __func__, __LINE__, "%s", message);
    return -9;
  };
  // These checks protect the divisions below: each value is a divisor itself or a factor of
  // record_set, which divides the DRAM size.
  if (nof_code_normalization_bits == 0)
    return fail("Internal error: nof_code_normalization_bits is zero.\n");
  if (nof_bits_per_sample == 0)
    return fail("Internal error: nof_bits_per_sample is zero.\n");
  if (record_length == 0)
    return fail("Internal error: record_length is zero.\n");
  if (record_length < 0)
    return fail("Internal error: record_length is negative.\n");
  if (nof_channels == 0)
    return fail("Internal error: nof_channels is zero.\n");
  if (nof_bits_per_sample / 8 == 0)
    return fail("Internal error: nof_bits_per_sample is below one byte.\n");
  // P is the number of records in a full pbatch, for example 32 / 8 = 4. A max_pacc of zero
  // selects P = 1, so P can only be zero when a sample has fewer bits than the code normalization.
  const int64_t P = max_pacc != 0 ? nof_bits_per_sample / nof_code_normalization_bits : 1;
  if (P == 0)
    return fail("Internal error: max_pacc is zero.\n");

  // A record set too large for a 64-bit product does not fit the DRAM.
  uint64_t record_set = 0, capacity = 0;
  const bool fits = !__builtin_mul_overflow(uint64_t(nof_channels), uint64_t(record_length), &record_set) &&
                    !__builtin_mul_overflow(record_set, uint64_t(nof_bits_per_sample / 8), &record_set);
  // Half of the DRAM bounds one dbatch of all channels, counted in pre-accumulated records and
  // then multiplied by P. An overflowing product saturates so that the range check below refuses
  // it instead of seeing a small wrapped value. When record_set itself overflowed, capacity stays
  // 0 and the plan ends as impossible.
  if (fits && __builtin_mul_overflow(uint64_t(P), (dram_size / 2) / record_set, &capacity))
    capacity = UINT64_MAX;
  if (capacity > uint64_t(INT_MAX))
    return fail("Internal error: the accumulator capacity exceeds the range of a 32-bit int.\n");
  const int64_t C = static_cast<int64_t>(capacity);

  auto impossible = [&] {
    m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, __func__, __LINE__,
                              "MVR: Failed to partition %ld number of accumulations.\n", static_cast<long>(N));
    return -9;
  };
  // The first divisor keeps ceil(N / d) records per dbatch within C.
  if (C < 1)
    return impossible();
  const int64_t d = N <= C ? 1 : (N + C - 1) / C;
  // With P = 2 neither part may hold an odd record count, so q must be even
  // and divide N: an odd N has no plan.
  if (P == 2 && N % 2 != 0)
    return impossible();
  for (int64_t i = d; i <= N; ++i) {
    const int64_t q = N / i, r = N % i;
    // Passes over any split whose last pbatch would hold a single record. For P = 4, q = 9 is
    // refused because 9 % 4 is 1. For P = 1 the remainder is always 0, so the first i is taken.
    if (q % P == 1 || (r > 0 && (q + 1) % P == 1))
      continue;
    if (q + 1 > INT_MAX || i > INT_MAX)
      return impossible();
    // The i dbatches divide into i - r of q records and r of q + 1, which add up to N. Since r <
    // i, part 0 is never empty.
    nof_dbatches[0] = int(i - r);
    nof_pbatches[0] = int(q / P);
    nof_pacc_last[0] = int(q % P);
    nof_pacc[0] = int(P);
    if (r > 0) {
      nof_dbatches[1] = int(r);
      nof_pbatches[1] = int((q + 1) / P);
      nof_pacc_last[1] = int((q + 1) % P);
      nof_pacc[1] = int(P);
    } else {
      nof_dbatches[1] = nof_pbatches[1] = nof_pacc[1] = nof_pacc_last[1] = 0;
    }
    for (int part = 0; part < Parts; ++part) {
      if (nof_dbatches[part] == 0)
        continue;
      // The divisions above counted full pbatches only. A zero remainder means the last pbatch is
      // a full one, so 8 records with P = 4 stay at 2 pbatches with a last of 4; otherwise the
      // remainder needs a pbatch of its own, and 250 records go from 62 to 63 with a last of 2.
      if (nof_pacc_last[part] == 0)
        nof_pacc_last[part] = int(P);
      else
        ++nof_pbatches[part];
    }
    return 0;
  }
  return impossible();
}

// The template body is visible only in this source file, so other callers link against this
// instantiation.
template int Gen4_Mvr::Partition<2>(long, long, int (&)[2], int (&)[2], int (&)[2], int (&)[2]);

// Takes the number of accumulations from GetTotalAccumulations, so that must be set before this
// call. The plan is complete before the first partition register is written, so a failed split
// leaves those registers as they were.
int Gen4_Mvr::PartitionAccumulator(long record_length) {
  long nof_accumulations = 0;
  int parallel_samples = 0;
  if (int rc = GetTotalAccumulations(nof_accumulations))
    return rc;
  if (int rc = ReadInt(1, PageN::NOF_PARALLEL_SAMPLES, parallel_samples))
    return rc;
  int nof_pbatches[2] = {}, nof_dbatches[2] = {}, nof_pacc[2] = {}, nof_pacc_last[2] = {};
  if (int rc = Partition<2>(nof_accumulations, record_length, nof_pbatches, nof_dbatches, nof_pacc, nof_pacc_last)) {
    m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, __func__, __LINE__,
                              "Partition( nof_accumulations, record_length, nof_pbatches, nof_dbatches, nof_pacc, "
                              "nof_pacc_last) failed with code %d\n",
                              rc);
    return rc;
  }
  unsigned long dram_size = 0;
  int nof_bits_per_sample = 0;
  GEN4_LOG_CALL(GetDramSize(dram_size));
  GEN4_LOG_CALL(GetNofBitsPerSample(0, nof_bits_per_sample));
  const double half_dram = static_cast<double>(dram_size / 2) / kMiB;
  const double record = static_cast<double>(uint64_t(record_length) * uint64_t(nof_bits_per_sample) / 8) / kMiB;
  int64_t q[2];
  for (int part = 0; part < 2; ++part)
    q[part] = nof_dbatches[part] > 0 ? RecordsPerDbatch(nof_pbatches[part], nof_pacc[part], nof_pacc_last[part]) : 0;
  // Part 1 dbatches are one record longer when present, so the smaller size gives the guaranteed
  // reduction: 250 and 251 report 250.
  const int64_t factor = q[1] > 0 ? std::min(q[0], q[1]) : q[0];
  m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "The device-to-host data rate will be reduced by a factor of %d.\n",
                      int(factor));
  for (int part = 0; part < 2; ++part)
    m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO,
                        part == 0 ? "DACC0 utilization: %5.2f %% (%7.2f MiB / %7.2f MiB)\n"
                                  : "DACC1 utilization: %5.2f %% (%7.2f MiB / %7.2f MiB)\n",
                        100.0 * double(q[part]) * record / half_dram, double(q[part]) * record, half_dram);
  m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "Accumulator partitioning: %4d(%5d + %3d) + %4d(%5d + %3d) = %ld\n",
                      nof_dbatches[0], int(int64_t{nof_pacc[0]} * (nof_pbatches[0] - 1)), nof_pacc_last[0],
                      nof_dbatches[1], int(int64_t{nof_pacc[1]} * (nof_pbatches[1] - 1)), nof_pacc_last[1],
                      nof_accumulations);
  m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "                          %4s %5s   %3s    %4s %5s   %3s\n", "DB0", "PB0",
                      "PL0", "DB1", "PB1", "PL1");
  GEN4_LOG_CALL(WriteRegister(0, Page0::NOF_DBATCHES_PART0, 0, nof_dbatches[0]));
  // An unused part 1 is written as zeros as well, which replaces the values of an earlier plan.
  GEN4_LOG_CALL(WriteRegister(0, Page0::NOF_DBATCHES_PART1, 0, nof_dbatches[1]));
  GEN4_LOG_CALL(WriteRegister(0, Page0::NOF_PBATCHES_PART0, 0, nof_pbatches[0]));
  GEN4_LOG_CALL(WriteRegister(0, Page0::NOF_PBATCHES_PART1, 0, nof_pbatches[1]));
  GEN4_LOG_CALL(WriteRegister(0, Page0::NOF_PACC_PART0, 0, nof_pacc[0]));
  GEN4_LOG_CALL(WriteRegister(0, Page0::NOF_PACC_PART1, 0, nof_pacc[1]));
  GEN4_LOG_CALL(WriteRegister(0, Page0::NOF_PACC_LAST_PART0, 0, nof_pacc_last[0]));
  GEN4_LOG_CALL(WriteRegister(0, Page0::NOF_PACC_LAST_PART1, 0, nof_pacc_last[1]));
  int samples_per_segment = 0;
  GEN4_LOG_CALL(CalculateSegmentLength(record_length, samples_per_segment));
  // CalculateSegmentLength refused a zero sample count of the same register.
  if (parallel_samples == 0)
    return -9;
  // record_length and samples_per_segment count samples while the registers count cycles, so 1024
  // samples at 8 per cycle become 128.
  GEN4_LOG_CALL(SetRecordLengthCycles(record_length / parallel_samples));
  GEN4_LOG_CALL(SetSegmentLengthCycles(samples_per_segment / parallel_samples));
  GEN4_LOG_CALL(SetNumberOfSegments(record_length / samples_per_segment));
  return 0;
}

// Rebuilds the sizes from the registers, so it reflects what PartitionAccumulator last programmed.
// Success gives two entries in part order, with 0 for an unused part; a failure at part 1 can
// leave the part 0 entry behind, so check the result first.
int Gen4_Mvr::GetHardwareAccumulatorConfiguration(std::vector<int>& configuration) {
  configuration.clear();
  if (!EnsureEnumerated())
    return -8;
  for (int part = 0; part < 2; ++part) {
    unsigned nof_pbatches = 0, nof_pacc = 0, nof_pacc_last = 0;
    if (part == 0) {
      GEN4_LOG_CALL(ReadRegister(0, Page0::NOF_PBATCHES_PART0, nof_pbatches));
      GEN4_LOG_CALL(ReadRegister(0, Page0::NOF_PACC_PART0, nof_pacc));
      GEN4_LOG_CALL(ReadRegister(0, Page0::NOF_PACC_LAST_PART0, nof_pacc_last));
    } else {
      GEN4_LOG_CALL(ReadRegister(0, Page0::NOF_PBATCHES_PART1, nof_pbatches));
      GEN4_LOG_CALL(ReadRegister(0, Page0::NOF_PACC_PART1, nof_pacc));
      GEN4_LOG_CALL(ReadRegister(0, Page0::NOF_PACC_LAST_PART1, nof_pacc_last));
    }
    const int64_t records = RecordsPerDbatch(nof_pbatches, nof_pacc, nof_pacc_last);
    // Register contents are not assumed to form a valid plan: zero pbatches with a nonzero
    // nof_pacc can give a negative count, and large values can exceed an int.
    if (records < 0 || records > INT_MAX) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                          "Internal error: %ld records per dbatch are outside the range of the configuration.\n",
                          static_cast<long>(records));
      return -9;
    }
    configuration.push_back(int(records));
  }
  return 0;
}
