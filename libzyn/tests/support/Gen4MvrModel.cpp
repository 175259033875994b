/*
 * Stands in for the averaging IP by keeping track of which acquisition records belong to each
 * dbatch. The host's strobe latches the plan, Accumulate counts records against it and queues one
 * Outgoing per finished dbatch, and Bytes, Fill and Flags describe queued entries by index. An
 * entry holds only a record range, and the sums are computed again on demand, so sample must
 * return the same value each time for the same arguments. One mutex guards the state and is held
 * while sample runs, so sample must not call back into the model.
 */
#include "Gen4MvrModel.h"

#include "Gen4FirmwareBuilder.h"

#include <climits>
#include <cstring>

namespace zyntest {

namespace {

// Page-0 registers of the averaging IP.
constexpr unsigned kReset = 0x48, kFramingCtrl = 0x4C, kDaccStatus = 0x60, kPacc[2] = {0x68, 0x6C},
                   kPaccLast[2] = {0x70, 0x74}, kPbatches[2] = {0x78, 0x7C}, kDbatches[2] = {0x80, 0x84},
                   kRecLength = 0x88;
constexpr uint32_t kNewConfStb = 1, kAccEnable = 2, kResetAll = 0xF;
// The overflow bit the engine raises in its status when a sum saturates.
constexpr uint32_t kDaccOverflow = 1;

int32_t Saturated(int64_t v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v); }

} // namespace

Gen4MvrModel::Gen4MvrModel(SimBoard& board, uint32_t base, int channels)
    : m_board(board), m_base(base), m_channels(size_t(channels)) {
  m_board.OnWrite(base + kFramingCtrl, [this](uint32_t, uint32_t old_value, uint32_t& value) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_enabled = value & kAccEnable;
    // The plan is latched on the rising edge only, so the host writes the batch registers first;
    // later changes wait for the next strobe. The enable bit, by contrast, follows every write.
    if ((value & kNewConfStb) && !(old_value & kNewConfStb))
      NewConfiguration();
  });
  m_board.OnWrite(base + kReset, [this](uint32_t, uint32_t, uint32_t& value) {
    if (value & kResetAll) {
      std::lock_guard<std::mutex> lock(m_lock);
      Reset();
    }
  });
}

uint32_t Gen4MvrModel::Page0(unsigned offset) const { return m_board.Peek(m_base + offset); }

// Clears the outgoing queue too, so record indexes start again at 0. The latched plan and the
// enable state survive.
void Gen4MvrModel::Reset() {
  for (Channel& ch : m_channels)
    ch = Channel{};
  m_board.Poke(m_base + kDaccStatus, m_board.Peek(m_base + kDaccStatus) & ~kDaccOverflow);
}

void Gen4MvrModel::NewConfiguration() {
  for (int part = 0; part < 2; ++part) {
    const uint64_t pbatches = Page0(kPbatches[part]);
    // For example, 3 pbatches with pacc 4 and a last one of 2 make (3 - 1) x 4 + 2 = 10 records.
    // The test for 0 keeps the unsigned subtraction from wrapping.
    m_records_of_part[part] = pbatches == 0 ? 0 : (pbatches - 1) * Page0(kPacc[part]) + Page0(kPaccLast[part]);
    m_dbatches_of_part[part] = Page0(kDbatches[part]);
  }
  // A dbatch in progress is dropped, but summed and the queue carry on, so outgoing indexes
  // continue across configurations.
  for (Channel& ch : m_channels) {
    ch.in_dbatch = 0;
    ch.dbatch = 0;
    ch.new_configuration = true;
  }
}

int64_t Gen4MvrModel::Sum(int channel, const Outgoing& o, uint64_t i) const {
  int64_t sum = 0;
  for (uint64_t r = o.first; r < o.first + o.count; ++r)
    sum += sample ? sample(channel, r, i) : 0;
  return sum;
}

bool Gen4MvrModel::Accumulate(int channel) {
  std::lock_guard<std::mutex> lock(m_lock);
  if (!m_enabled || channel < 0 || size_t(channel) >= m_channels.size())
    return false;
  Channel& ch = m_channels[size_t(channel)];
  const uint64_t dbatches = m_dbatches_of_part[0] + m_dbatches_of_part[1];
  if (dbatches == 0)
    return false;
  // With 2 dbatches in part 0 and 1 in part 1, positions 0 and 1 use part 0 and position 2 uses
  // part 1.
  const int part = ch.dbatch < m_dbatches_of_part[0] ? 0 : 1;
  const uint64_t records = m_records_of_part[part];
  if (records == 0)
    return false;
  ++ch.summed;
  if (++ch.in_dbatch < records)
    return false;
  const uint64_t samples = uint64_t{Page0(kRecLength)} *
                           m_board.Peek(Gen4FirmwareBuilder::At(m_base, channel + 1, 0x00)); // parallel samples
  // summed already includes the current record, so after 10 records of a 10-record dbatch the
  // range starts at 0.
  Outgoing o{ch.summed - records, records, samples, 0, 0};
  // Bit 0 marks the sbatch start, bit 1 the part and bit 2 a new configuration, so the first
  // record after a strobe carries 5.
  o.start = uint16_t((ch.dbatch == 0 ? 1 : 0) | part << 1 | (ch.new_configuration ? 4 : 0));
  o.stop = ch.dbatch + 1 == dbatches ? 1 : 0;
  for (uint64_t i = 0; i < samples; ++i) {
    const int64_t sum = Sum(channel, o, i);
    // A sum that clamping changes has overflowed. One such sample is enough to flag the record, so
    // the scan stops there.
    if (sum != Saturated(sum)) {
      o.stop |= 2;
      m_board.Poke(m_base + kDaccStatus, m_board.Peek(m_base + kDaccStatus) | kDaccOverflow);
      break;
    }
  }
  ch.out.push_back(o);
  ch.new_configuration = false;
  ch.in_dbatch = 0;
  ch.dbatch = (ch.dbatch + 1) % dbatches;
  return true;
}

uint64_t Gen4MvrModel::Bytes(int channel, uint64_t record) {
  std::lock_guard<std::mutex> lock(m_lock);
  const auto& out = m_channels.at(size_t(channel)).out;
  return record < out.size() ? 4 * out[record].samples : 0;
}

void Gen4MvrModel::Fill(int channel, uint64_t record, uint64_t offset, uint8_t* data, uint64_t bytes) {
  std::lock_guard<std::mutex> lock(m_lock);
  const auto& out = m_channels.at(size_t(channel)).out;
  if (record >= out.size()) {
    std::memset(data, 0, bytes);
    return;
  }
  for (uint64_t k = 0; k + 4 <= bytes; k += 4) {
    // Offsets count bytes of 32-bit sums, so offset 8 begins at sample 2. Offset should be a
    // multiple of 4, and the caller keeps the range within Bytes.
    const int32_t v = Saturated(Sum(channel, out[record], (offset + k) / 4));
    std::memcpy(data + k, &v, 4);
  }
}

void Gen4MvrModel::Flags(int channel, uint64_t record, uint16_t& start, uint16_t& stop) {
  std::lock_guard<std::mutex> lock(m_lock);
  const auto& out = m_channels.at(size_t(channel)).out;
  start = record < out.size() ? out[record].start : 0;
  stop = record < out.size() ? out[record].stop : 0;
}

} // namespace zyntest
