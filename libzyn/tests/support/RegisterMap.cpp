/*
 * Read and Write check the failure flag first, then use the stored value, the hook and the access
 * log, while Get and Set touch the stored values alone. Hooks run with the lock held; it is
 * recursive, so a hook may call back into the map from the same thread.
 */
#include "RegisterMap.h"

namespace zyntest {

bool RegisterMap::Read(uint32_t address, uint32_t* value) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (m_failing.count(address) && m_failing[address])
    return false;
  // An address nobody has set gets an entry holding 0 here, whereas Get answers 0 without adding
  // one.
  uint32_t v = m_values[address];
  auto hook = m_read_hooks.find(address);
  if (hook != m_read_hooks.end())
    v = hook->second(v);
  // The log takes the value the caller receives, after the hook; the stored value stays as it was.
  m_accesses.push_back({false, address, v});
  *value = v;
  return true;
}

bool RegisterMap::Write(uint32_t address, uint32_t value) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (m_failing.count(address) && m_failing[address])
    return false;
  m_values[address] = value;
  // Logged before the hook runs, so accesses the hook makes come after the write that caused them.
  m_accesses.push_back({true, address, value});
  auto hook = m_write_hooks.find(address);
  if (hook != m_write_hooks.end())
    hook->second(value);
  return true;
}

uint32_t RegisterMap::Get(uint32_t address) const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  auto it = m_values.find(address);
  return it == m_values.end() ? 0 : it->second;
}

void RegisterMap::Set(uint32_t address, uint32_t value) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  m_values[address] = value;
}

void RegisterMap::OnRead(uint32_t address, ReadHook hook) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  m_read_hooks[address] = std::move(hook);
}

void RegisterMap::OnWrite(uint32_t address, WriteHook hook) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  m_write_hooks[address] = std::move(hook);
}

void RegisterMap::FailAccess(uint32_t address, bool fail) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  m_failing[address] = fail;
}

std::vector<RegisterMap::Access> RegisterMap::Accesses() const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return m_accesses;
}

std::vector<RegisterMap::Access> RegisterMap::Writes() const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  std::vector<Access> writes;
  for (const Access& a : m_accesses)
    if (a.write)
      writes.push_back(a);
  return writes;
}

void RegisterMap::ClearAccesses() {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  m_accesses.clear();
}

} // namespace zyntest
