// Sequences of reads of a Gen5/6 device and of what disturbs them, taken
// from bytes, on the simulated boards (ReadSequence.h): the first byte picks
// the board and transport, each step after it four bytes (its kind and its
// arguments). Every read is checked by its own bytes; a fault is a finding.
//
// Each input places its own board and finds it anew, so no input meets
// another's device. The steps are few, and none asks for the whole 32-bit
// range (the board would queue 64 GB): the fixed sequences hold that row.
#include "FuzzInput.h"
#include "gen6/ReadSequence.h"

#include <cstdio>

using namespace zynfuzz;
using namespace zyntest;

namespace {

constexpr size_t kMaxSteps = 8;

class Rig : public ReadSequence {
public:
  Rig() { SetUp(); }
  ~Rig() override { TearDown(); }

private:
  void TestBody() override {}
};

// A check of the fixtures themselves failed (they report through the test
// framework, which runs no test here).
bool FixtureFailed() { return ::testing::UnitTest::GetInstance()->ad_hoc_test_result().Failed(); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const Gen56Board board = kSeqBoards[in.Byte() % (sizeof kSeqBoards / sizeof kSeqBoards[0])];
  std::vector<Step> steps;
  while (in.Remaining() > 0 && steps.size() < kMaxSteps) {
    Step s{Op(in.Byte() % unsigned(Op::kCount)), in.Byte(), in.Byte(), in.Byte()};
    if (s.op == Op::kDumpPastEnd && s.a == 255)
      s.a = 254;
    steps.push_back(s);
  }
  bool found = false;
  {
    Rig rig;
    rig.Run(board, steps, [&found](const std::string& fault) {
      std::fprintf(stderr, "%s\n", fault.c_str());
      found = true;
    });
  }
  if (found || FixtureFailed())
    Violated();
  return 0;
}
