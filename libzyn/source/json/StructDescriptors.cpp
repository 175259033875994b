/*
 * Converts between parameter structures and cJSON trees by walking descriptor tables, so one
 * writer and one reader serve all structures that have a table. Write and Read go through a table
 * row by row and recurse for nested structures and arrays, with BoundOf or the port's pin count
 * setting how many elements are handled. The reader finds members through a MemberCursor and keeps
 * its place in the text as a path in the shared adapter, which also collects the errors. Whatever
 * a reading step adds to that path it must take off again, or later messages would name the wrong
 * place.
 */
#include "json/StructDescriptors.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace zyn::json {

namespace {

template <class T>
T Load(const uint8_t* address) {
  // Copying the bytes avoids casting a raw address to T*, so neither alignment nor aliasing rules
  // matter; T must be trivially copyable.
  T value;
  std::memcpy(&value, address, sizeof(T));
  return value;
}

template <class T>
void Store(uint8_t* address, const T& value) {
  std::memcpy(address, &value, sizeof(T));
}

// Reads one scalar member through the adapter's typed reader; the member's
// bytes change only when the reader stores a value.
template <class T>
void ReadScalar(JsonStructAdapter& adapter, const cJSON* node, uint8_t* address) {
  T value = Load<T>(address);
  adapter.Parse(node, value);
  Store(address, value);
}

template <class T>
void ReadValues(JsonStructAdapter& adapter, const cJSON* node, uint8_t* address, size_t count) {
  // The copies below do not check count, so it must not exceed 64; the callers pass a bound
  // already capped at the member's capacity.
  T values[64];
  static_assert(sizeof(values) / sizeof(values[0]) >= 49, "room for the longest value array");
  // The present values are loaded first, so that elements the parser leaves alone are written back
  // unchanged.
  std::memcpy(values, address, count * sizeof(T));
  adapter.Parse(node, values, count);
  std::memcpy(address, values, count * sizeof(T));
}

template <class T>
cJSON* WriteValues(JsonStructAdapter& adapter, const uint8_t* address, size_t count) {
  T values[64];
  std::memcpy(values, address, count * sizeof(T));
  return adapter.Generate(static_cast<const T*>(values), count);
}

struct PortOfId {
  int32_t id;
  int port;
};

constexpr PortOfId kPortSetIds[] = {
    {ZYN_PARAMETER_ID_PORT_TRIG, ZYN_PORT_TRIG},   {ZYN_PARAMETER_ID_PORT_SYNC, ZYN_PORT_SYNC},
    {ZYN_PARAMETER_ID_PORT_SYNCO, ZYN_PORT_SYNCO}, {ZYN_PARAMETER_ID_PORT_SYNCI, ZYN_PORT_SYNCI},
    {ZYN_PARAMETER_ID_PORT_CLK, ZYN_PORT_CLK},     {ZYN_PARAMETER_ID_PORT_CLKI, ZYN_PORT_CLKI},
    {ZYN_PARAMETER_ID_PORT_CLKO, ZYN_PORT_CLKO},   {ZYN_PARAMETER_ID_PORT_GPIOA, ZYN_PORT_GPIOA},
    {ZYN_PARAMETER_ID_PORT_GPIOB, ZYN_PORT_GPIOB}, {ZYN_PARAMETER_ID_PORT_PXIE, ZYN_PORT_PXIE},
    {ZYN_PARAMETER_ID_PORT_MTCA, ZYN_PORT_MTCA},   {ZYN_PARAMETER_ID_PORT_GPIOC, ZYN_PORT_GPIOC},
};

// Fewer ports can be event sources than have a port set, so an identifier is looked up only in the
// table its PortMap names.
constexpr PortOfId kEventSourcePortSetIds[] = {
    {ZYN_PARAMETER_ID_EVENT_SOURCE_TRIG, ZYN_PORT_TRIG},   {ZYN_PARAMETER_ID_EVENT_SOURCE_SYNC, ZYN_PORT_SYNC},
    {ZYN_PARAMETER_ID_EVENT_SOURCE_GPIOA, ZYN_PORT_GPIOA}, {ZYN_PARAMETER_ID_EVENT_SOURCE_GPIOB, ZYN_PORT_GPIOB},
    {ZYN_PARAMETER_ID_EVENT_SOURCE_PXIE, ZYN_PORT_PXIE},
};

} // namespace

// PortMap::None matches neither table and gives -1. Callers must test for a negative result before
// they index the constant's port array with it.
int PortOfParameterId(PortMap map, int32_t id) {
  if (map == PortMap::PortSet) {
    for (const PortOfId& entry : kPortSetIds)
      if (entry.id == id)
        return entry.port;
  } else if (map == PortMap::EventSourcePortSet) {
    for (const PortOfId& entry : kEventSourcePortSetIds)
      if (entry.id == id)
        return entry.port;
  }
  return -1;
}

// An unnamed value gives null, and Write then leaves the member out of the object.
cJSON* GenerateEnum(const EnumDesc& desc, int32_t value) {
  const char* name = JsonName(desc, value);
  return name != nullptr ? cJSON_CreateString(name) : nullptr;
}

int ParseEnum(JsonStructAdapter& adapter, const EnumDesc& desc, const cJSON* node, int32_t& value) {
  if (!IsOfType(node, cJSON_String) || node->valuestring == nullptr) {
    adapter.Error("%sexpected a string", adapter.Where().c_str());
    return -1;
  }
  if (!FromJsonName(desc, node->valuestring, &value)) {
    adapter.Error("%sunknown '%s' enumeration '%s'", adapter.Where().c_str(), desc.type_name, node->valuestring);
    return -1;
  }
  return 0;
}

// Turns a rule into an element count between 0 and capacity: with a capacity of 16, a count of 20
// gives 16, 5 gives 5 and -1 gives 0. index is the position of the enclosing structure in its
// array, not of an element in the array being bounded.
size_t DescriptorCodec::BoundOf(const BoundRule& rule, uint32_t capacity, const uint8_t* structure,
                                size_t index) const {
  int64_t count = 0;
  // Stands in for a missing constant, so bounds taken from it become 0 while Capacity and
  // OwnMember still work.
  static const ZYNConstantParameters kNoConstant{};
  const ZYNConstantParameters& c = m_constant != nullptr ? *m_constant : kNoConstant;
  // Keeps an index past the channel array from being read; the per-channel bounds are 0 there.
  const bool channel_known = index < sizeof(c.channel) / sizeof(c.channel[0]);
  switch (rule.kind) {
  case Bound::Capacity:
    count = capacity;
    break;
  case Bound::Channels:
    count = c.nof_channels;
    break;
  case Bound::PatternGenerators:
    count = c.nof_pattern_generators;
    break;
  case Bound::PulseGenerators:
    count = c.nof_pulse_generators;
    break;
  case Bound::Instructions:
    count = c.max_nof_pattern_generator_instructions;
    break;
  case Bound::MatrixInputs:
    count = c.nof_matrix_inputs;
    break;
  case Bound::FirCoefficients:
    count = channel_known ? c.channel[index].fir_filter.nof_coefficients : 0;
    break;
  case Bound::QlevEqualizer:
    count = channel_known ? c.channel[index].qlev.nof_equalizer_coefficients : 0;
    break;
  case Bound::QlevReflectionFilter:
    count = channel_known ? c.channel[index].qlev.nof_reflection_filter_coefficients : 0;
    break;
  case Bound::AdcCoresOfFirstChannel:
    count = c.channel[0].nof_adc_cores;
    break;
  case Bound::OwnMember:
    // own_offset counts from the start of the enclosing structure, not from the array. The count
    // is whatever the structure holds at this moment.
    count = Load<int32_t>(structure + rule.own_offset);
    break;
  }
  // This has to come before the cast below, which would turn -1 into a huge size.
  if (count < 0)
    return 0;
  return count > capacity ? capacity : static_cast<size_t>(count);
}

cJSON* DescriptorCodec::Write(const StructDesc& desc, const void* structure, size_t index) {
  cJSON* object = cJSON_CreateObject();
  if (object == nullptr)
    return nullptr;
  const uint8_t* base = static_cast<const uint8_t*>(structure);
  for (size_t i = 0; i < desc.count; ++i) {
    const Member& member = desc.members[i];
    cJSON* value = WriteMember(member, base, index);
    // A null value means the member is left out, not written as a JSON null. The CS variant stores
    // the key pointer without copying it, so the keys in the tables must outlive the tree.
    if (value != nullptr)
      cJSON_AddItemToObjectCS(object, member.key, value);
  }
  return object;
}

cJSON* DescriptorCodec::WriteMember(const Member& m, const uint8_t* base, size_t index) {
  const uint8_t* at = base + m.offset;
  JsonStructAdapter& a = m_adapter;
  switch (m.kind) {
  case Kind::Int32:
    return a.Generate(Load<int32_t>(at));
  case Kind::Uint32:
    return a.Generate(Load<uint32_t>(at));
  case Kind::Int64:
    return a.Generate(Load<int64_t>(at));
  case Kind::Uint64:
    return a.Generate(Load<uint64_t>(at));
  case Kind::Double:
    return a.Generate(Load<double>(at));
  case Kind::Float:
    // The float is widened exactly, so 0.1f reaches the adapter as about 0.100000001490116.
    return a.Generate(static_cast<double>(Load<float>(at)));
  case Kind::Enum:
    return GenerateEnum(m.enumeration(), Load<int32_t>(at));
  case Kind::Text: {
    // The field need not hold its terminating zero.
    std::string text(reinterpret_cast<const char*>(at), strnlen(reinterpret_cast<const char*>(at), m.capacity));
    return a.Generate(text.c_str());
  }
  case Kind::Int32Array:
    return WriteValues<int32_t>(a, at, BoundOf(m.write_bound, m.capacity, base, index));
  case Kind::DoubleArray:
    return WriteValues<double>(a, at, BoundOf(m.write_bound, m.capacity, base, index));
  case Kind::Int64Array:
    return WriteValues<int64_t>(a, at, BoundOf(m.write_bound, m.capacity, base, index));
  case Kind::Uint64Array:
    return WriteValues<uint64_t>(a, at, BoundOf(m.write_bound, m.capacity, base, index));
  case Kind::Struct:
    // Index 0 makes per-channel bounds inside a nested structure use channel 0, whatever element
    // encloses it.
    return Write(m.nested(), at, 0);
  case Kind::StructArray:
  case Kind::PortPins: {
    size_t count = 0;
    if (m.kind == Kind::PortPins) {
      // The port follows from the identifier at the very start of the structure. An unknown
      // identifier drops the key, while a known port with no pins yields an empty array.
      int port = PortOfParameterId(m.port_map, Load<int32_t>(base));
      if (port < 0)
        return nullptr; // not a port identifier: "id" only
      count = m_constant != nullptr ? static_cast<size_t>(std::max(0, m_constant->port[port].nof_pins)) : 0;
      if (count > m.capacity)
        count = m.capacity;
    } else {
      count = BoundOf(m.write_bound, m.capacity, base, index);
    }
    cJSON* array = cJSON_CreateArray();
    if (array == nullptr)
      return nullptr;
    // Passing i on lets each element pick its own channel's bounds.
    for (size_t i = 0; i < count; ++i)
      cJSON_AddItemToArray(array, Write(m.nested(), at + i * m.element_size, i));
    return array;
  }
  }
  return nullptr;
}

// Slow path of Find, for a key that is not at the cursor. With members a, b, c, d and the cursor
// at a, looking for c records a and b as skipped and moves the cursor to d; looking for a
// afterwards returns it and leaves the cursor at d. A missing key changes nothing.
const cJSON* MemberCursor::Search(const char* key) {
  const cJSON* found = cJSON_GetObjectItemCaseSensitive(m_object, key);
  if (found == nullptr || m_search_only)
    return found;
  // Found further on: the members in between are passed over. Found before
  // the cursor, among those passed over already: the cursor stays.
  const size_t skipped = m_nof_skipped;
  // Collected apart and added to m_skipped only once the member turns up ahead; for one behind the
  // cursor the list must stay as it was.
  const cJSON* skipped_now[kMaxSkipped];
  size_t nof_now = 0;
  for (const cJSON* c = m_next; c != nullptr; c = c->next) {
    if (c == found) {
      for (size_t i = 0; i < nof_now; ++i)
        m_skipped[m_nof_skipped++] = skipped_now[i];
      m_next = found->next;
      return found;
    }
    // A member without a name stops a search; from here on only searches
    // give what a search gives.
    if (c->string == nullptr || skipped + nof_now == kMaxSkipped) {
      // Find compares the names of skipped members, so a nameless one must not enter the list, and
      // a ninth would not fit. The switch holds for the rest of this object.
      m_search_only = true;
      return found;
    }
    skipped_now[nof_now++] = c;
  }
  return found;
}

// Adds key to the adapter's path even when the object lacks the member and null is returned, so
// the caller has to ascend in either case.
inline const cJSON* DescriptorCodec::Enter(const cJSON* node, MemberCursor& cursor, const char* key) {
  if (!IsOfType(node, cJSON_Object))
    return m_adapter.Descend(node, key);
  m_adapter.EnterMember(key);
  return cursor.Find(key);
}

// Fills the structure in table order. A member with a bad value does not stop the ones after it,
// so one pass can report several errors.
int DescriptorCodec::Read(const StructDesc& desc, const cJSON* node, void* structure, size_t index) {
  if (desc.reads_nothing)
    return 0;
  uint8_t* base = static_cast<uint8_t*>(structure);
  MemberCursor cursor(IsOfType(node, cJSON_Object) ? node : nullptr);
  for (size_t i = 0; i < desc.count; ++i) {
    const Member& member = desc.members[i];
    if (!member.read)
      continue;
    int status = ReadMember(member, node, cursor, base, index);
    // Only a PortPins row ends the reading early: with 0 for the reserved identifier, with -1 for
    // an unknown one.
    if (status <= 0)
      return status;
  }
  // The error list belongs to the adapter, so an error recorded before this structure was entered
  // also gives -1.
  return m_adapter.HasErrors() ? -1 : 0;
}

int DescriptorCodec::ReadMember(const Member& m, const cJSON* node, MemberCursor& cursor, uint8_t* base,
                                size_t index) {
  JsonStructAdapter& a = m_adapter;
  uint8_t* at = base + m.offset;
  if (m.kind == Kind::PortPins) {
    // Takes the identifier that the rows before this one have just read, so the identifier's row
    // must precede the pins in the table; otherwise the structure's earlier content would choose
    // the port.
    const int32_t id = Load<int32_t>(base);
    if (id == ZYN_PARAMETER_ID_RESERVED)
      return 0; // an entry without a port: nothing more to read
    const int port = PortOfParameterId(m.port_map, id);
    if (port < 0) {
      a.Error("%sunknown %s parameter id '%d'", a.Where().c_str(),
              m.port_map == PortMap::PortSet ? "port" : "event source port", static_cast<int>(id));
      return -1;
    }
    const size_t bound = m_constant != nullptr ? static_cast<size_t>(std::max(0, m_constant->port[port].nof_pins)) : 0;
    const size_t depth = a.Depth();
    ReadArrayNode(m.nested(), m.element_size, Enter(node, cursor, m.key), at, bound > m.capacity ? m.capacity : bound);
    a.Ascend(a.Depth() - depth);
    return 1;
  }
  // Taken before Enter, so that the final Ascend removes exactly what was added, however many
  // levels that is.
  const size_t depth = a.Depth();
  const cJSON* child = Enter(node, cursor, m.key);
  if (m.kind == Kind::StructArray) {
    // Uses the read bound, which can be wider than the write bound: a row made by WrittenUpTo is
    // written to its count but read up to its capacity.
    ReadArrayNode(m.nested(), m.element_size, child, at, BoundOf(m.read_bound, m.capacity, base, index));
    a.Ascend(a.Depth() - depth);
    return 1;
  }
  switch (m.kind) {
  case Kind::Int32:
    ReadScalar<int32_t>(a, child, at);
    break;
  case Kind::Uint32:
    ReadScalar<uint32_t>(a, child, at);
    break;
  case Kind::Int64:
    ReadScalar<int64_t>(a, child, at);
    break;
  case Kind::Uint64:
    ReadScalar<uint64_t>(a, child, at);
    break;
  case Kind::Double:
    ReadScalar<double>(a, child, at);
    break;
  case Kind::Float: {
    // Parsed as a double and narrowed only on success, so a failed parse leaves the member's bytes
    // alone.
    double value = Load<float>(at);
    if (a.Parse(child, value) == 0)
      Store(at, static_cast<float>(value));
    break;
  }
  case Kind::Enum: {
    int32_t value = Load<int32_t>(at);
    if (ParseEnum(a, m.enumeration(), child, value) == 0)
      Store(at, value);
    break;
  }
  case Kind::Text:
    a.Parse(child, reinterpret_cast<char*>(at), m.capacity);
    break;
  case Kind::Int32Array:
    ReadValues<int32_t>(a, child, at, BoundOf(m.read_bound, m.capacity, base, index));
    break;
  case Kind::DoubleArray:
    ReadValues<double>(a, child, at, BoundOf(m.read_bound, m.capacity, base, index));
    break;
  case Kind::Int64Array:
    ReadValues<int64_t>(a, child, at, BoundOf(m.read_bound, m.capacity, base, index));
    break;
  case Kind::Uint64Array:
    ReadValues<uint64_t>(a, child, at, BoundOf(m.read_bound, m.capacity, base, index));
    break;
  case Kind::Struct:
    // The result can be dropped because errors stay in the adapter's list, which the enclosing
    // Read checks at its end.
    Read(m.nested(), child, at, 0);
    break;
  // Both kinds have returned above.
  case Kind::StructArray:
  case Kind::PortPins:
    break;
  }
  a.Ascend(a.Depth() - depth);
  return 1;
}

// Entry point for an array that the caller names by key instead of through a table row. It returns
// nothing, so failures show only in the adapter's error list.
void DescriptorCodec::ReadArray(const StructDesc& element, size_t element_size, const cJSON* parent, void* first,
                                size_t bound, const char* key) {
  JsonStructAdapter& a = m_adapter;
  const size_t depth = a.Depth();
  ReadArrayNode(element, element_size, a.Descend(parent, key), first, bound);
  a.Ascend(a.Depth() - depth);
}

// Reads up to bound elements in place. A shorter array is accepted and leaves the remaining
// elements as they were; with a bound of 0 only an empty array passes without an error.
void DescriptorCodec::ReadArrayNode(const StructDesc& element, size_t element_size, const cJSON* array, void* first,
                                    size_t bound) {
  JsonStructAdapter& a = m_adapter;
  const size_t depth = a.Depth();
  if (!IsOfType(array, cJSON_Array)) {
    a.Error("%sexpected an array", a.Where().c_str());
  } else {
    size_t i = 0;
    for (const cJSON* item = array->child; item != nullptr; item = item->next, ++i) {
      // Entered before the bound check so that the message names the surplus element: with a bound
      // of 2 and three items, 0 and 1 are read and the error points at index 2.
      a.EnterIndex(i);
      if (i == bound) {
        a.Error("%stoo many elements in array, expected %zu", a.Where().c_str(), bound);
        break;
      }
      Read(element, item, static_cast<uint8_t*>(first) + i * element_size, i);
      a.Ascend(1);
    }
  }
  // After the break the surplus index is still on the path; this takes it off.
  a.Ascend(a.Depth() - depth);
}

} // namespace zyn::json
