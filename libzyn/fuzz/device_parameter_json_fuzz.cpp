// Parameter texts as they reach a device: any text is validated and set on
// a simulated ZYN43 through the exported functions, and the set it names is
// read before and after. A text that validates sets (or fails in the
// hardware steps, which validation does not reach); a text refused leaves
// the previous set in force; after a set, what Get reports, set again as
// text, reads back unchanged. The set in force before is set again after
// each input, so that every input meets the same device.
//
// The device is found once per process; each input costs a few verbs.
#include "FuzzInput.h"
#include "Gen4Board.h"
#include "JsonFuzz.h"
#include "SimClock.h"

#include <cstring>
#include <memory>
#include <vector>

using namespace zynfuzz;
using zyn::json::ZYNParametersJsonStructAdapter;

namespace {

class Device {
public:
  Device() : m_board(m_driver.get(), zyntest::profiles::Zyn43Board()), m_cu(CreateZYNControlUnit()) {
    if (ZYNControlUnit_FindDevices(m_cu) != 1)
      Violated(); // the simulated board is not found
    if (ZYN_GetParameters(m_cu, 1, ZYN_PARAMETER_ID_CONSTANT, &m_constant) != int(sizeof m_constant))
      Violated();
  }
  ~Device() { DeleteZYNControlUnit(m_cu); }
  void* cu() const { return m_cu; }
  const ZYNConstantParameters& constant() const { return m_constant; }

private:
  zyntest::ScopedSimClock m_clock; // nothing waits for real
  zyntest::ScopedFakePCIeDriver m_driver;
  zyntest::Gen4Board m_board;
  void* m_cu;
  ZYNConstantParameters m_constant{};
};

Device& TheDevice() {
  static Device device;
  return device;
}

// The set a text names, as the device's reader finds it; RESERVED when the
// text names none.
ZYNParameterId NamedSet(const char* text, size_t size) {
  ZYNParametersJsonStructAdapter reader;
  reader.Init(TheDevice().constant());
  cJSON* parsed = nullptr;
  if (reader.ToJsonAst(text, size, parsed) < 0)
    return ZYN_PARAMETER_ID_RESERVED;
  Tree tree(parsed);
  ZYNParameterId id = ZYN_PARAMETER_ID_RESERVED;
  if (reader.Parse(cJSON_GetObjectItemCaseSensitive(tree.get(), "id"), id) != 0)
    return ZYN_PARAMETER_ID_RESERVED;
  return id;
}

// Room for the text of the largest set, taken once.
std::vector<char>& TextBuffer() {
  static std::vector<char> buffer(1 << 20);
  return buffer;
}

// Zeroed storage for the largest set: padding compares equal.
std::unique_ptr<AnySet> Get(void* cu, ZYNParameterId id, int& size) {
  auto set = std::make_unique<AnySet>();
  size = ZYN_GetParameters(cu, 1, id, set->bytes);
  return set;
}

// A broken property names itself before the abort: the sets are large and
// the reason is not plain from the input.
void Holds(bool property, const char* what) {
  if (!property) {
    std::fprintf(stderr, "broken: %s\n", what);
    Violated();
  }
}

bool Equal(const AnySet& a, const AnySet& b, int size) { return std::memcmp(a.bytes, b.bytes, size_t(size)) == 0; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  void* cu = TheDevice().cu();
  const char* text = reinterpret_cast<const char*>(data);
  const ZYNParameterId id = NamedSet(text, size);

  int before_size = -1;
  std::unique_ptr<AnySet> before;
  if (id != ZYN_PARAMETER_ID_RESERVED)
    before = Get(cu, id, before_size);

  const int validated = ZYN_ValidateParametersString(cu, 1, text, size);
  const int set = ZYN_SetParametersString(cu, 1, text, size);
  // Validation stops short of the hardware: a set it passed may still fail
  // there (a clock the PLL cannot make), as an internal error only.
  Holds(validated < 0 || id == ZYN_PARAMETER_ID_CONSTANT || set == validated || set == -9,
        "a text that validates is refused, or read otherwise");
  Holds(validated >= 0 || set < 0, "a text Validate refuses is set");
  if (before_size < 0)
    return 0; // no set of this board to compare

  int after_size = -1;
  std::unique_ptr<AnySet> after = Get(cu, id, after_size);
  Holds(after_size == before_size, "Get fails after a set");
  if (set < 0) {
    Holds(Equal(*before, *after, after_size), "a refused text changed the set in force");
    return 0;
  }

  // Get reports what the board holds (values to its resolution, the
  // initial values of what is off), not always the text's own: what it
  // reports, set again as text, sets and reads back unchanged.
  const int written = ZYN_GetParametersString(cu, 1, id, TextBuffer().data(), TextBuffer().size(), size % 2);
  Holds(written > 0, "the text of a set that Get gives is not written");
  Holds(ZYN_SetParametersString(cu, 1, TextBuffer().data(), size_t(written - 1)) == written - 1,
        "the text of what Get gives is refused");
  int again_size = -1;
  std::unique_ptr<AnySet> again = Get(cu, id, again_size);
  Holds(again_size == after_size && Equal(*after, *again, after_size), "what Get gives sets as another set");

  // Back to the set in force before.
  Holds(ZYN_SetParameters(cu, 1, before->bytes) == before_size, "the set in force before is refused");
  return 0;
}
