// A user's program of the property bags: built against the installed tree.
#include <Pellory.h>

#include <cstdio>

namespace {

struct Channel : SBag<ISBag, IBag> {
  SPropertyDbl gain;
  Channel() : SBag(QStringLiteral("A")) {
    InitializeProperty(gain, QStringLiteral("Gain"), 1.0, 0.0, 10.0, 0.5, QStringLiteral("V"), 0);
  }
};

} // namespace

int main() {
  SBag<ISBag, IBag> root(QStringLiteral("Setup"));
  Channel a;
  root.InsertObject(&a, -1);
  const int set = root.Set("A.Gain", 2.5);
  const double gain = root.GetDbl("A.Gain");
  root.RemoveObject(&a);
  if (set != 0 || gain != 2.5) {
    std::fprintf(stderr, "A.Gain: set %d, read %g\n", set, gain);
    return 1;
  }
  return 0;
}
