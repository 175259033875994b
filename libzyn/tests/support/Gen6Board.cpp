/*
 * Builds register banks for simulated Gen6 boards and gives Gen5Processor its Gen6 reactions to
 * register accesses. Gen6AfterWrite compares a register's old and new value and acts on the
 * change: it counts DRAM pulses, switches the supply bits or starts a command on one of four
 * cores. A core command passes KqpSilent and IpCore, and KqpTable for table entries, before its
 * result and done bit land in registers the host polls. The counters and tables these methods
 * share are public members of the processor, so a test can set faults through `gen6` and inspect
 * the outcome.
 */
#include "Gen6Board.h"

#include "Gen5Processor.h"

#include <cstring>
#include <map>
#include <vector>

namespace zyntest {

namespace {
struct Gen6Row {
  const char* name;
  uint32_t address;
  // Mask of Gen6BankOmits bits: the row is left out when one of them is requested, and 0 keeps it
  // in whatever is omitted.
  unsigned omitted_by;
};
constexpr Gen6Row kGen6Rows[] = {
    {"MB_CSR_O_ADDR", 0x500, 0},
    {"MB_CSR_I_ADDR", 0x501, 0},
    {"DB_CSR_O_ADDR", 0x502, 0},
    {"DB_CSR_I_ADDR", 0x503, 0},
    {"DRAM_STATUS_ADDR", 0x504, 0},
    {"DATA_CTRL_ADDR", 0x505, 0},
    {"PCIE_CORE_STATUS_ADDR", 0x506, 0},
    {"STREAM_STATUS_ADDR", 0x507, 0},
    {"TEMPERATURE_5_ADDR", 0x508, 0},
    {"TEMPERATURE_LIMIT_3_ADDR", 0x509, 0},
    {"RESTARTS_DONE_ADDR", 0x50A, 0},
    {"SAMPLE_SKIP_ADDR", 0x50B, 0},
    {"WFA_CONTROL_O_ADDR", 0x50C, 0},
    {"PXIETRIG_CTRLREG_ADDR", 0x50D, kWithoutPxie},
    {"USERREG_WRITE_BASE_ADDR", 0x10000, kWithoutUserWindows},
    {"USERREG_READ_BASE_ADDR", 0x10000, kWithoutUserWindows},
    {"KRVIP_USR_CMD_O_ADDR", 0x510, 0},
    {"KRVIP_USR_ARG1_O_ADDR", 0x511, 0},
    {"KRVIP_USR_ARG2_O_ADDR", 0x512, 0},
    {"KRVIP_STATUS_ADDR", 0x513, 0},
    {"KRVIP_USR_RTN_ADDR", 0x514, 0},
    {"KRVIP_CONTROL_O_ADDR", 0x515, 0},
};
} // namespace

// The returned pointer stays valid as more banks are built: map nodes do not move, and a bank's
// vector is not changed once stored.
const regdef* Gen6Bank(unsigned omit) {
  static std::map<unsigned, std::vector<regdef>> banks;
  auto it = banks.find(omit);
  if (it == banks.end()) {
    std::vector<regdef> rows;
    for (const regdef* r = rb_classic; r->name[0] != 0; ++r)
      rows.push_back(*r);
    // These follow the classic rows, so a name present in both would resolve to the classic
    // address, the processor taking the first row of each name.
    for (const Gen6Row& g : kGen6Rows) {
      if (g.omitted_by & omit)
        continue;
      regdef row{};
      // The row starts zeroed and one byte is held back, so even a cut name stays terminated.
      std::strncpy(row.name, g.name, sizeof row.name - 1);
      row.address = g.address;
      rows.push_back(row);
    }
    // The row with an empty name ends the bank; a walk like the one over rb_classic above would
    // run past the vector without it.
    rows.push_back(regdef{});
    it = banks.emplace(omit, std::move(rows)).first;
  }
  return it->second.data();
}

// ---- The Gen6 board behind the processor ----

namespace {
constexpr uint32_t kStartBit[4] = {1u << 8, 1u << 9, 1u << 10, 1u << 11};
// Cores 0 and 2 share bit 9, and cores 1 and 3 share bit 25, so ending a command on one also
// clears the done bit of its partner.
constexpr uint32_t kDoneBit[4] = {1u << 9, 1u << 25, 1u << 9, 1u << 25};
constexpr uint32_t kSupplyBits = 3u << 9;
} // namespace

// Masks the answer while the stored register keeps its full value: a missing echo turns 0x80000005
// into 5, a fixed sample skip turns 0x1234 into 0x1200.
uint32_t Gen5Processor::Gen6Read(uint32_t address, uint32_t value) const {
  uint32_t at = 0;
  if (gen6.echo_missing && Named("MB_CSR_O_ADDR", &at) && at == address)
    return value & 0x7FFFFFFFu;
  if (gen6.sample_skip_fixed && Named("SAMPLE_SKIP_ADDR", &at) && at == address)
    return value & ~0xFFu;
  return value;
}

void Gen5Processor::Gen6AfterWrite(uint32_t address, uint32_t old_value, uint32_t value) {
  uint32_t at = 0;
  if (Named("PCIEDMA_CTRL_ADDR", &at) && at == address && !(old_value & 8) && (value & 8)) {
    ++dram_pulses;
    // With dram_calibrated_after at 2 the first pulse leaves the status 0 and the second sets it
    // to 3; at 0 calibration does not finish.
    const bool done = gen6.dram_calibrated_after != 0 && dram_pulses >= gen6.dram_calibrated_after;
    SetReg("DRAM_STATUS_ADDR", done ? 3 : 0);
    return;
  }
  if (Named("DB_CSR_O_ADDR", &at) && at == address) {
    const uint32_t status = Reg("DB_CSR_I_ADDR");
    // Both bits must become set by this write; repeating the value is no new attempt. With
    // supply_failures at 2 the first two attempts fail and the third shows the supplies up.
    if ((value & kSupplyBits) == kSupplyBits && (old_value & kSupplyBits) != kSupplyBits) {
      ++supply_enables;
      SetReg("DB_CSR_I_ADDR", supply_enables > gen6.supply_failures ? status | kSupplyBits : status & ~kSupplyBits);
    } else if ((value & kSupplyBits) != kSupplyBits) {
      SetReg("DB_CSR_I_ADDR", status & ~kSupplyBits);
    }
    return;
  }
  if (Named("KRVIP_USR_CMD_O_ADDR", &at) && at == address) {
    for (unsigned i = 0; i < 4; ++i) {
      if (!(old_value & kStartBit[i]) && (value & kStartBit[i])) {
        const uint32_t a1 = Reg("KRVIP_USR_ARG1_O_ADDR"), a2 = Reg("KRVIP_USR_ARG2_O_ADDR");
        // Logged before the silence check, so a test also sees commands that got no answer.
        ip_calls[i].push_back({value & 0xFF, a1, a2});
        if (gen6.cores[i] == Gen6Core::kNone || KqpSilent(i, value & 0xFF, a1))
          continue;
        // The result goes in before the done bit, so a host that sees done finds the value ready.
        SetReg("KRVIP_USR_RTN_ADDR", IpCore(i, value & 0xFF, a1, a2));
        SetReg("KRVIP_STATUS_ADDR", Reg("KRVIP_STATUS_ADDR") | kDoneBit[i]);
      } else if ((old_value & kStartBit[i]) && !(value & kStartBit[i])) {
        // Dropping the start bit takes done away again, which readies the handshake for the next
        // command.
        SetReg("KRVIP_STATUS_ADDR", Reg("KRVIP_STATUS_ADDR") & ~kDoneBit[i]);
      }
    }
  }
}

namespace {
constexpr uint32_t kKqpAskLength = 0x40000000u;
bool KqpEntryCommand(uint32_t command) { return command == 72 || command == 104 || command == 12 || command == 13; }
} // namespace

// Entry accesses from kqp_silent_at to the table's end get no result and no done bit; a negative
// setting turns this off, so it is tested before the cast to unsigned.
bool Gen5Processor::KqpSilent(unsigned instance, uint32_t command, uint32_t a1) const {
  return gen6.cores[instance] == Gen6Core::kKqp && gen6.kqp_silent_at >= 0 && KqpEntryCommand(command) &&
         a1 < gen6.kqp_table_length && a1 >= uint32_t(gen6.kqp_silent_at);
}

// Table commands of both protocols: 72/104 (entered with 101) and 13/12.
uint32_t Gen5Processor::KqpTable(unsigned instance, uint32_t command, uint32_t a1, uint32_t a2) {
  std::vector<uint32_t>& table = kqp_table[instance & 1];
  const bool read = command == 72 || command == 13;
  if (a1 == kKqpAskLength && read) {
    if (!gen6.kqp_length_as_float)
      return gen6.kqp_table_length;
    const float length = float(gen6.kqp_table_length);
    uint32_t bits = 0;
    // Returns the float's bit pattern, not a converted number: 1572 comes back as 0x44C48000.
    std::memcpy(&bits, &length, sizeof bits);
    return bits;
  }
  // Both limits count, as the configured length can exceed the vector that holds the entries.
  if (a1 >= gen6.kqp_table_length || a1 >= table.size()) {
    // The commit sequence's writes past the table; the length word commits.
    if (!read)
      ++kqp_commits[instance & 1];
    if (a1 == kKqpAskLength && !read)
      kqp_committed[instance & 1] = table;
    return command;
  }
  // With kqp_error_at 100 and kqp_error_count 3, entries 100 to 102 give the error answer, and
  // writes to them are not stored.
  if (gen6.kqp_error_at >= 0 && a1 >= uint32_t(gen6.kqp_error_at) &&
      a1 < uint32_t(gen6.kqp_error_at) + gen6.kqp_error_count)
    return gen6.kqp_error_answer;
  if (read)
    return table[a1];
  table[a1] = a2;
  return command;
}

uint32_t Gen5Processor::IpCore(unsigned instance, uint32_t command, uint32_t a1, uint32_t a2) {
  if (gen6.cores[instance] == Gen6Core::kKqp) {
    if (KqpEntryCommand(command))
      return KqpTable(instance, command, a1, a2);
    if (command == 1 || command == 8 || command == 101)
      return command;
    uint32_t* mode = command == 6 ? &kqp_bypass[instance] : command == 7 ? &kqp_estimation[instance] : nullptr;
    if (mode != nullptr) {
      // All ones asks for the current mode and leaves it unchanged.
      if (a1 == 0xFFFFFFFF)
        return *mode;
      *mode = a1;
      return command;
    }
    return command == 14 ? gen6.core_version : 0;
  }
  if (command == 1) {
    dbs_registers[instance][a1] = a2;
    return a2;
  }
  if (command != 2)
    return 0;
  if (a1 == 9)
    return gen6.core_version;
  // A finite count is used up by the reads: 3 gives three busy answers, then 0. All ones stays
  // busy for good.
  if (a1 == 11) {
    if (gen6.dbs_busy_reads == ~0u)
      return 1;
    if (gen6.dbs_busy_reads > 0) {
      --gen6.dbs_busy_reads;
      return 1;
    }
    return 0;
  }
  return dbs_registers[instance][a1];
}

uint32_t Gen5Processor::ClockChip(uint32_t reg, uint32_t keep, uint32_t data) {
  if (reg == 0) {
    ++pll_polls;
    return gen6.pll_ready_after != 0 && pll_polls >= gen6.pll_ready_after ? 0x81 : 0;
  }
  if (reg == 3)
    return gen6.pll_part_id;
  if (reg == 0x01F) {
    ++pll_status_reads;
    return gen6.pll_lock_status;
  }
  uint8_t& r = pll_registers[reg];
  // Set bits of `keep` come from `data`, the others stay: 0xF0 with keep 0x0F and data 0x35
  // becomes 0xF5.
  r = uint8_t((r & ~keep) | (data & keep));
  return r;
}

} // namespace zyntest
