// Small signal routines of the range-extension calibration. They work on
// records of double in memory, allocate only their own scratch arrays,
// print nothing and return 0 or a negative code.
#pragma once

#include <vector>

namespace qlev {

// Circular shift towards higher indices; in and out may be the same array.
// -12 when shift >= n or shift < -n (out untouched).
int RotateRecord(const double* in, int n, int shift, double* out);
// g (1 - a z^-1) / (1 - b z^-1) with g = (b + 1) / (1 + a); a copy when a is 0.
int RunAcCompensationFilter(const double* in, int n, double* out, double zero, double pole);
// m + 1 coefficients, zero initial state; -4 when m < 0.
int RunFirFilter(const double* in, int n, const double* h, int m, double* out);
// Gaussian elimination without pivoting; the callers regularise A. n >= 2.
int SolveLinearSystem(const double* a, const double* b, int n, double* x);
// Decimating low-pass with unity gain at DC; -5 when n is not a multiple of 256.
int EstimateBaseline(const double* in, int n, double* out);
// Local maxima at or above level, with no higher sample within 16; appended.
int FindPeaks(const double* x, int n, std::vector<int>& peaks, double level);
// Replaces each pulse region by the value just before it; appends the
// index where each region ends.
int HoldPulses(const double* x, int n, double* out, std::vector<int>& ends, double level, double steepness);
// (maximum - median) * fraction; 0.0 for an empty list.
double LevelFromFraction(const double* values, int count, double fraction);

} // namespace qlev
