// The contract rows of the per-model family tables: for every row of a
// family table that takes a caller's pointer, the size that pointer must
// hold and how to call it. The record reads (GetData, GetDataWH,
// GetDataWHTS) have their own contract, RecordReadContract.h, run on every
// family's board by the family's tests.
#pragma once

#include "BufferContract.h"
#include "FamilyExports.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace zyntest {

// What a family's rows need to know of the board they run on, and the steps
// that bring the board into the state a call reads.
struct FamilyBoard {
  std::string family;
  void* cu = nullptr;
  FamilyExportTable exports;
  unsigned channels = 0;        // the board's channel count
  unsigned dram_word_bytes = 0; // the DRAM word of MemoryDump; 0: no dump rows
  unsigned kqp_entries = 0;     // words of the interleaving calibration table; 0: the board has no such table
  // Sets up, arms and completes an average of `samples` samples per channel;
  // false when it could not. Unset: the board cannot average.
  std::function<bool(unsigned samples)> average;
  // The same for one triggered-streaming waveform (ZYN509).
  std::function<bool(unsigned samples)> stream_waveform;
  // Triggered streaming from a memory shadow: sets up `records` records, all
  // to channel A whatever the shadow holds, and answers the bytes the read
  // of all of them takes from the shadow.
  std::function<unsigned(unsigned records)> shadow_setup;
  bool pcie = true; // the transport carries the PCIe-only rows
};

// The answer of a row whose answer depends on the board: only its bounds are checked.
constexpr long long kAnyAnswer = LLONG_MIN;

template <class F>
F* FamilyFunction(const FamilyBoard& b, const char* name) {
  const auto it = b.exports.find(name);
  if (it == b.exports.end())
    return nullptr;
  F* const* f = std::any_cast<F*>(&it->second.function);
  return f != nullptr ? *f : nullptr;
}

// One value written through a pointer: exactly one element of T on the heap.
template <class T>
BufferContractRow OneValue(const FamilyBoard& b, const std::string& name, const std::string& what,
                           std::function<long long(void* cu, T*)> call) {
  BufferContractRow r;
  r.name = b.family + "_" + name + " " + what;
  r.rule = "no size argument: one " + what;
  r.call = [call](void* cu, void* buffer, size_t) { return call(cu, static_cast<T*>(buffer)); };
  r.needed = 1;
  r.unit = sizeof(T);
  r.sized = false;
  r.fill = BufferFill::Unknown;
  r.refused = kAnyAnswer;
  return r;
}

// A buffer of `count` elements of T on the heap, the marker filling it.
template <class T>
std::unique_ptr<T[]> Exact(size_t count) {
  std::unique_ptr<T[]> p(new T[count]);
  std::memset(static_cast<void*>(p.get()), 0x5C, sizeof(T) * count);
  return p;
}

struct FamilyRowSpec {
  const char* name; // the table row
  // The rows of the contract on this board; none when the family lacks the
  // export (a row whose signature is not the one expected fails instead).
  std::function<std::vector<BufferContractRow>(const FamilyBoard&)> rows;
};

// Every family table row that takes a caller's pointer and is not a record read.
const std::vector<FamilyRowSpec>& FamilyRowSpecs();

// The record reads, whose contract is RecordReadContract.h's.
inline const std::set<std::string>& RecordReadRows() {
  static const std::set<std::string> names = {"GetData", "GetDataWH", "GetDataWHTS"};
  return names;
}

// Every row of the family's table that takes a caller's pointer.
inline std::vector<std::string> PointerRows(const std::string& family) {
  std::vector<std::string> names;
  for (const auto& e : FamilyExports(family))
    if (e.second.params.find('*') != std::string::npos)
      names.push_back(e.first);
  return names;
}

// The rows of the contract on one board, for every pointer row its family has.
std::vector<BufferContractRow> FamilyRows(const FamilyBoard& board);

} // namespace zyntest
