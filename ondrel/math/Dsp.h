// Real and complex FFTs, spectrum conversions, windows and a few vector
// operations on plain arrays. A plan owns all work memory; nothing else
// allocates, locks or keeps state.
#pragma once

#include <cstdint>

struct DspFftPlan {
  double* data = nullptr;  // 2·N doubles: the transform's working buffer
  int* ip = nullptr;       // ⌈√N⌉ + 2 ints; entries 0 and 1: sizes of the tables built
  double* w = nullptr;     // twiddle table, real-transform table (N/2 + 1 doubles), then from
                           // N = 128 on the large transforms' turns
  uint64_t size = 0;       // 0: empty, every transform does nothing
};

// Sizes that are not a power of two of at least 4 leave an empty plan, as
// does a failed allocation (whatever was obtained stays for DspFftPlanFree).
void DspFftPlanCreate(DspFftPlan* plan, uint64_t n);
void DspFftPlanFree(DspFftPlan* plan);

// Forward real DFT, conjugate convention e^(+2πijk/N), input scaled by 2/N:
// N doubles in, N/2 + 1 interleaved complex values out (bins 0 and N/2 real).
void DspRealFft(DspFftPlan* plan, double* out, const double* in);
// Forward complex DFT of N/2 interleaved values, same convention, scaled by 2/N.
void DspComplexFft(DspFftPlan* plan, double* out, const double* in);

void DspMagnitude(double* out, const double* in, uint64_t count);
// 20·log10 of each magnitude, the logarithm taken in single precision.
void DspMagnitudeDb(double* out, const double* in, uint64_t count);

// Periodic windows over N (largest at N/2), not normalised.
void DspWindowHanning(double* w, uint64_t n);
void DspWindowHamming(double* w, uint64_t n);
void DspWindowBlackman(double* w, uint64_t n);
void DspWindowBlackmanHarris(double* w, uint64_t n);
void DspWindowFlatTop(double* w, uint64_t n);
void DspWindowRectangular(double* w, uint64_t n);

// n >= 1. Ties keep the first index.
void DspMinMax(double* min, double* max, const double* x, uint64_t n);
void DspMinMaxIndex(uint64_t* minIndex, uint64_t* maxIndex, double* min, double* max, const double* x, uint64_t n);

void DspAddConstInPlace(double* a, double c, uint64_t n);
void DspMulInPlace(double* a, const double* b, uint64_t n);
void DspScaleInPlace(double* a, double c, uint64_t n);
void DspScale(double* out, const double* a, double c, uint64_t n);
// NaN for n = 0.
double DspMean(const double* a, uint64_t n);
