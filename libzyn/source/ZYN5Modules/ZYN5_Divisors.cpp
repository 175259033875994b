/*
 * Splits a number into prime factors by trial division with sieved primes, and builds its divisors
 * by multiplying those factors recursively. The output of prime_factorization is the input of
 * get_divisors.
 */
#include "ZYN5Modules/ZYN5_Divisors.h"

#include <cstdint>
#include <vector>

namespace {
constexpr unsigned int kFailed = 0xFFFFFFFF;
constexpr unsigned int kSieveLimit = 65536;

// 2 and every odd prime below 65536, ascending.
std::vector<unsigned int> SmallPrimes() {
  std::vector<uint8_t> composite(kSieveLimit / 2, 0); // index i stands for 2i + 1
  // Odd numbers up to 255 are enough, because 256 squared is the limit. Striking starts at i * i,
  // as smaller multiples have a smaller factor, and steps by 2i to skip even numbers.
  for (unsigned int i = 3; i < 256; i += 2)
    if (!composite[i / 2])
      for (unsigned int k = i * i; k < kSieveLimit; k += 2 * i)
        composite[k / 2] = 1;
  std::vector<unsigned int> primes{2};
  for (unsigned int i = 3; i < kSieveLimit; i += 2)
    if (!composite[i / 2])
      primes.push_back(i);
  return primes;
}

// Extends value with the factors from first onwards, so no divisor appears twice. For 12 = 2^2 * 3
// the order is 2, 6, 4, 12, 3. Those five need a capacity of six.
unsigned int divisors_helper(unsigned int value, unsigned int first, const PrimeFactor* factors, unsigned int count,
                             unsigned int* divisors, unsigned int written, size_t capacity) {
  if (written == kFailed || written >= capacity)
    return kFailed;
  for (unsigned int j = first; j < count; ++j) {
    unsigned int d = value;
    for (unsigned int e = 0; e < factors[j].multiplicity; ++e) {
      if (written == kFailed || written >= capacity)
        return kFailed;
      d *= factors[j].prime;
      divisors[written++] = d;
      written = divisors_helper(d, j + 1, factors, count, divisors, written, capacity);
    }
  }
  return written;
}
} // namespace

unsigned int prime_factorization(unsigned int n, PrimeFactor* factors, size_t capacity) {
  if (factors == nullptr)
    return kFailed;
  if (n == 1) {
    if (capacity < 1)
      return kFailed;
    factors[0] = {1, 1};
    return 1;
  }
  unsigned int m = n;
  size_t used = 0;
  for (unsigned int p : SmallPrimes()) {
    if (uint64_t(p) * p > n || m == 1)
      break;
    if (m % p != 0)
      continue;
    unsigned int e = 0;
    while (m % p == 0) {
      m /= p;
      ++e;
    }
    if (used >= capacity)
      return kFailed;
    factors[used++] = {p, e};
  }
  // What is left has no factor up to the square root of n, so it is prime: 28 leaves 7 after the
  // twos.
  if (m >= 2) {
    if (used >= capacity)
      return kFailed;
    factors[used++] = {m, 1};
  }
  return unsigned(used);
}

unsigned int get_divisors(PrimeFactor* factors, unsigned int count, unsigned int* divisors, size_t capacity) {
  if (count != 0 && (factors == nullptr || divisors == nullptr))
    return kFailed;
  return divisors_helper(1, 0, factors, count, divisors, 0, capacity);
}

bool prime_factor_sorter(const PrimeFactor& a, const PrimeFactor& b) { return a.prime < b.prime; }
