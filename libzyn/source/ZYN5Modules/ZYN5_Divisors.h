// Prime factors and divisors of a 32-bit number, for choosing averaging
// segment lengths. Stateless; no lock.
#pragma once

#include <cstddef>

struct PrimeFactor {
  unsigned int prime;
  unsigned int multiplicity;
};

// Writes the factors of n in ascending order and returns their number
// (0 for n = 0; {1, 1} for n = 1); 0xFFFFFFFF when factors is null or n has
// more distinct primes than capacity.
unsigned int prime_factorization(unsigned int n, PrimeFactor* factors, size_t capacity);
// Writes every divisor other than 1 (depth first, unsorted) and returns
// their number; 0xFFFFFFFF when that number is capacity or more.
unsigned int get_divisors(PrimeFactor* factors, unsigned int count, unsigned int* divisors, size_t capacity);
bool prime_factor_sorter(const PrimeFactor& a, const PrimeFactor& b);
