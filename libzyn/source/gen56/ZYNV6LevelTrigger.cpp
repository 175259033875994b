// The level trigger of the Gen6 models: one set-up shared by all of them,
// and the trigger-unit layout and vector decoding of each model as a row.
#include "ZYNV6.h"
#include "gen56/Gen5Log.h"

#include "ZYNConstants.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace {

constexpr unsigned kLastPackedRevision = 13817;
constexpr unsigned kMaxMask = 15;

enum class Enable : uint8_t {
  kAllOrNone, // bits 7..10 = 0xF for a non-zero mask, else 0
  kPairs,     // mask 1 → 0x5, mask 2 → 0xA, anything else 0xF
  kMask,      // bits 7..10 = the mask
};

enum class Vector : uint8_t {
  kNone,      // the model keeps the refusal
  kAnyIsOne,  // any set bit: channel 1
  kFourLanes, // 4 channels (interleaved: 2) interleaved bit by bit
};

struct LevelTriggerLayout {
  int type;
  uint8_t source[4]; // the model's array element that feeds unit k
  unsigned scale_shift;
  uint32_t enable_keep;
  Enable enable;
  uint32_t enable_extra;
  Vector vector;
};

constexpr LevelTriggerLayout kLayouts[] = {
    {305, {0, 0, 0, 0}, 0, 0xFFFFF07Fu, Enable::kAllOrNone, 1u << 11, Vector::kAnyIsOne},
    {504, {0, 0, 1, 1}, 0, 0xFFFFF87Fu, Enable::kPairs, 0, Vector::kNone},
    {9000, {0, 0, 0, 0}, 0, 0xFFFFF87Fu, Enable::kAllOrNone, 0, Vector::kNone},
    {721, {0, 1, 2, 3}, 4, 0xFFFFF87Fu, Enable::kMask, 0, Vector::kFourLanes},
};

const LevelTriggerLayout* LayoutOf(int type) {
  for (const auto& row : kLayouts)
    if (row.type == type)
      return &row;
  return nullptr;
}

uint32_t EnableBits(const LevelTriggerLayout& row, unsigned mask) {
  unsigned units = 0;
  switch (row.enable) {
  case Enable::kAllOrNone:
    units = mask != 0 ? 0xF : 0;
    break;
  case Enable::kPairs:
    units = mask == 1 ? 0x5 : mask == 2 ? 0xA : 0xF;
    break;
  case Enable::kMask:
    units = mask & 0xF;
    break;
  }
  return units << 7 | row.enable_extra;
}

int32_t Clamp32(int64_t v) { return int32_t(std::min<int64_t>(INT32_MAX, std::max<int64_t>(INT32_MIN, v))); }

constexpr char const* kUnitLevel[] = {"TRIG_LEVEL1_ADDR", "TRIG_LEVEL2_ADDR", "TRIG_LEVEL3_ADDR", "TRIG_LEVEL4_ADDR"};
constexpr char const* kUnitMask[] = {"TRIG_MASK1_ADDR", "TRIG_MASK2_ADDR", "TRIG_MASK3_ADDR", "TRIG_MASK4_ADDR"};
constexpr char const* kUnitCompare[] = {"TRIG_COMPARE_MASK1_ADDR", "TRIG_COMPARE_MASK2_ADDR", "TRIG_COMPARE_MASK3_ADDR",
                                        "TRIG_COMPARE_MASK4_ADDR"};
constexpr char const* kUnitArm[] = {"TRIG_ARMLEVEL1_ADDR", "TRIG_ARMLEVEL2_ADDR", "TRIG_ARMLEVEL3_ADDR",
                                    "TRIG_ARMLEVEL4_ADDR"};
constexpr unsigned kEdgeBit[] = {4, 24, 25, 26};

} // namespace

int ZYNV6::SetupLevelTrigger(int const* levels, int const* edges, int const* reset_values, unsigned int channel_mask,
                             unsigned int individual) {
  const int channels = GetNofChannels();
  const unsigned n = channels > 0 ? unsigned(channels) : 0;
  // The setting holds four positions; a model reporting more (or none) has
  // no trigger units to match.
  bool ok = n != 0 && n <= kTriggerPositions;
  if (!ok)
    G56_LOG(kLogError, "Card reports no channels available for level trig setup.\n");
  const unsigned mask = AdaptChannelsMaskToInterleavingMode(channel_mask);
  if (individual != 0 && m_com_fpga_revision <= kLastPackedRevision) {
    G56_LOG(kLogError, "Individual level triggers are not supported by this device's firmware\n");
    ok = false;
  }
  const unsigned width = m_sample_width;
  if (levels == nullptr || edges == nullptr || reset_values == nullptr || width == 0 || width > 32)
    ok = false;
  if (!ok) {
    G56_LOG(kLogError, "Level trigger setup failed\n");
    return 0;
  }

  int level[kTriggerPositions], edge[kTriggerPositions], reset[kTriggerPositions];
  std::copy(m_lt_level, m_lt_level + kTriggerPositions, level);
  std::copy(m_lt_edge, m_lt_edge + kTriggerPositions, edge);
  std::copy(m_lt_reset, m_lt_reset + kTriggerPositions, reset);
  for (unsigned i = 0; i < n; ++i) {
    unsigned e = i;
    if (individual == 0)
      e = 0;
    else if (m_interleaving_mode == 1)
      e = i & ~1u;
    else if (m_interleaving_mode == 2)
      e = i | 1u;
    const unsigned p = m_usb_flag ? n - 1 - i : i;
    level[p] = levels[e];
    edge[p] = edges[e];
    reset[p] = reset_values[e] == -1 ? m_default_reset_value : reset_values[e];
  }

  unsigned model_mask = mask;
  if (m_usb_flag) {
    if (n == 2)
      model_mask = (mask & ~3u) | (mask & 1) << 1 | (mask >> 1 & 1);
    else
      model_mask = (mask & ~15u) | (mask & 1) << 3 | (mask & 2) << 1 | (mask >> 1 & 2) | (mask >> 3 & 1);
  }

  const int64_t half = int64_t(1) << (width - 1);
  int trigger[kTriggerPositions], rearm[kTriggerPositions];
  bool valid = mask <= kMaxMask;
  for (unsigned p = 0; p < kTriggerPositions; ++p) {
    valid = valid && level[p] >= -half && level[p] <= half - 1 && (edge[p] == 0 || edge[p] == 1);
    int64_t t, r;
    if (edge[p] == 1) {
      t = int64_t(level[p]) - 1;
      r = t - reset[p];
      if (r <= -half)
        r = 1 - half;
    } else {
      t = level[p];
      r = t + reset[p];
      if (r >= half - 1)
        r = half - 2;
    }
    trigger[p] = Clamp32(t);
    rearm[p] = Clamp32(r);
  }
  if (!valid || !SendLevelTriggerSetup(trigger, edge, rearm, model_mask)) {
    G56_LOG(kLogError, "Level trigger setup failed\n");
    return 0;
  }

  m_lt_mask = mask;
  std::copy(level, level + kTriggerPositions, m_lt_level);
  std::copy(edge, edge + kTriggerPositions, m_lt_edge);
  std::copy(reset, reset + kTriggerPositions, m_lt_reset);
  for (unsigned p = kTriggerPositions; p-- > 0;)
    if (mask >> p & 1) {
      m_trig_level = level[p];
      m_trig_edge = edge[p];
      break;
    }
  m_lt_individual = individual;
  return 1;
}

namespace {
// The remembered per-position values as per-channel inputs again, so a
// setter does not put them through the USB reversal a second time.
struct ChannelValues {
  int level[4], edge[4], reset[4];
};

ChannelValues PerChannel(const int* level, const int* edge, const int* reset, int channels, bool usb) {
  const unsigned n = channels > 0 && channels <= 4 ? unsigned(channels) : 4;
  ChannelValues v;
  for (unsigned i = 0; i < 4; ++i) {
    const unsigned p = usb && i < n ? n - 1 - i : i;
    v.level[i] = level[p];
    v.edge[i] = edge[p];
    v.reset[i] = reset[p];
  }
  return v;
}
} // namespace

int ZYNV6::SetLvlTrigLevel(int level) {
  ChannelValues v = PerChannel(m_lt_level, m_lt_edge, m_lt_reset, GetNofChannels(), m_usb_flag);
  std::fill(v.level, v.level + 4, level);
  return SetupLevelTrigger(v.level, v.edge, v.reset, m_lt_mask, m_lt_individual);
}

int ZYNV6::SetLvlTrigEdge(int edge) {
  ChannelValues v = PerChannel(m_lt_level, m_lt_edge, m_lt_reset, GetNofChannels(), m_usb_flag);
  std::fill(v.edge, v.edge + 4, edge);
  return SetupLevelTrigger(v.level, v.edge, v.reset, m_lt_mask, m_lt_individual);
}

int ZYNV6::SetTrigLevelResetValue(int reset_value) {
  ChannelValues v = PerChannel(m_lt_level, m_lt_edge, m_lt_reset, GetNofChannels(), m_usb_flag);
  std::fill(v.reset, v.reset + 4, reset_value);
  return SetupLevelTrigger(v.level, v.edge, v.reset, m_lt_mask, m_lt_individual);
}

int ZYNV6::SetLvlTrigChannel(int channel_mask) {
  const ChannelValues v = PerChannel(m_lt_level, m_lt_edge, m_lt_reset, GetNofChannels(), m_usb_flag);
  return SetupLevelTrigger(v.level, v.edge, v.reset, unsigned(channel_mask), m_lt_individual);
}

int ZYNV6::SendLevelTriggerLayout(int const* t, int const* e, int const* r, unsigned int m) {
  const LevelTriggerLayout* row = LayoutOf(GetZYNType());
  if (row == nullptr || t == nullptr || e == nullptr || r == nullptr) {
    Refuse(__func__, __LINE__);
    return 0;
  }
  const unsigned width = m_sample_width;
  if (width == 0 || width > 32)
    return 0;
  auto full = [this](char const* name, uint32_t value) { return WriteNamed(name, 0, value) != 0; };
  auto edge_bit = [this](unsigned bit, int value) {
    return WriteNamed("TRIG_SETUP_ADDR", ~(1u << bit), (unsigned(value) & 1u) << bit) != 0;
  };
  const uint32_t enable = EnableBits(*row, m);
  bool ok = true;
  if (m_com_fpga_revision <= kLastPackedRevision) {
    const unsigned lanes = 32 / width;
    const uint32_t sign = uint32_t(1) << (width - 1);
    const uint32_t value_mask = width >= 32 ? 0xFFFFFFFFu : (uint32_t(1) << width) - 1;
    auto shift = [&](unsigned k) { return width * (k % lanes); };
    auto coded = [&](int v, unsigned k) { return ((uint32_t(v) & value_mask) ^ sign) << shift(k); };
    for (unsigned k = 0; ok && k < 4; ++k)
      ok = full(kUnitLevel[k], coded(t[0], k));
    for (unsigned k = 0; ok && k < 4; ++k)
      ok = full(kUnitMask[k], value_mask << shift(k));
    for (unsigned k = 0; ok && k < 4; ++k)
      ok = full(kUnitCompare[k], sign << shift(k));
    ok = ok && edge_bit(kEdgeBit[0], e[0]);
    for (unsigned k = 0; ok && k < 4; ++k)
      ok = full(kUnitArm[k], coded(r[0], k));
  } else {
    auto scaled = [&](int v) { return uint32_t(Clamp32(int64_t(v) * (int64_t(1) << row->scale_shift))); };
    for (unsigned k = 0; ok && k < 4; ++k)
      ok = full(kUnitLevel[k], scaled(t[row->source[k]]));
    for (unsigned k = 0; ok && k < 4; ++k)
      ok = edge_bit(kEdgeBit[k], e[row->source[k]]);
    for (unsigned k = 0; ok && k < 4; ++k)
      ok = full(kUnitArm[k], scaled(r[row->source[k]]));
  }
  ok = ok && WriteNamed("TRIG_SETUP_ADDR", row->enable_keep, enable) != 0;
  return ok ? 1 : 0;
}

int ZYNV6::DecodeLevelTriggerVector() {
  const LevelTriggerLayout* row = LayoutOf(GetZYNType());
  if (row == nullptr || row->vector == Vector::kNone) {
    Refuse(__func__, __LINE__);
    return 0;
  }
  const uint32_t v = m_trigger_vector;
  if (row->vector == Vector::kAnyIsOne) {
    if (v == 0)
      return 0;
    m_triggered_channel = 1;
    return 1;
  }
  uint32_t field[4] = {};
  if (m_interleaving_mode != 0) {
    for (unsigned j = 0; j < 16; ++j)
      for (unsigned c = 0; c < 2; ++c)
        field[c] |= (v >> (2 * j + c) & 1u) << j;
    if (m_usb_flag)
      std::swap(field[0], field[1]);
  } else {
    for (unsigned j = 0; j < 8; ++j)
      for (unsigned c = 0; c < 4; ++c)
        field[c] |= (v >> (4 * j + c) & 1u) << j;
    if (m_usb_flag) {
      std::swap(field[0], field[3]);
      std::swap(field[1], field[2]);
    }
  }
  uint32_t best = field[0];
  unsigned code = field[0] != 0 ? 1 : 0;
  for (unsigned c = 1; c < 4; ++c)
    if (field[c] > best) {
      best = field[c];
      code = 1u << c;
    }
  m_triggered_channel = code;
  m_trigger_vector = best;
  return 1;
}
