#include "SsbInterface.h"

namespace zynplot {

namespace {
class Placeholder final : public SsbInterface {
public:
  void ssbOpen(void**, int) override {}
  void ssbRelease(void*) override {}
  uint32_t ssbList(void*, char (*)[kSsbNameBytes], int) override { return 0; }
  int64_t ssbIntProperty(void*, int) override { return 0; }
  const char* ssbStringProperty(void*, int) override { return nullptr; }
  void ssbSetIntProperty(void*, int, int64_t) override {}
  void ssbConnect(void*, const char*) override {}
  int ssbAttach(void*, const char*) override { return 0; }
  int ssbSnapshot(void*, uint64_t*, uint64_t*, uint64_t*, uint64_t*, uint64_t*, uint64_t*, int, bool, int) override {
    return 0;
  }
  void ssbEndSync(void*) override {}
};
} // namespace

SsbInterface& PlaceholderSsbInterface() {
  static Placeholder placeholder;
  return placeholder;
}

} // namespace zynplot
