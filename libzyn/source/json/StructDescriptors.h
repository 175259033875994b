// Descriptor tables of the public structures: one row per member of the
// JSON form (key, kind, offset, capacity, bounds, nested table), in the
// order of the text. The writer and the reader walk these tables; no
// structure has a hand-written converter.
#pragma once

#include "ZYNApi.h"
#include "json/JsonStructAdapter.h"
#include "json/ZYNEnumNames.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace zyn::json {

enum class Kind : uint8_t {
  Int32,
  Uint32,
  Int64,
  Uint64,
  Double,
  Float,
  Enum,
  Text,
  Int32Array,
  DoubleArray,
  Int64Array,
  Uint64Array,
  Struct,
  StructArray,
  PortPins, // pin array whose bound follows from the set's port identifier
};

// Where the length of an array comes from. Every bound is capped at the
// array's capacity.
enum class Bound : uint8_t {
  Capacity,
  Channels,               // nof_channels of the adapter's constant copy
  PatternGenerators,      // nof_pattern_generators
  PulseGenerators,        // nof_pulse_generators
  Instructions,           // max_nof_pattern_generator_instructions
  MatrixInputs,           // nof_matrix_inputs
  FirCoefficients,        // channel[index].fir_filter.nof_coefficients
  QlevEqualizer,          // channel[index].qlev.nof_equalizer_coefficients
  QlevReflectionFilter,   // channel[index].qlev.nof_reflection_filter_coefficients
  AdcCoresOfFirstChannel, // channel[0].nof_adc_cores
  OwnMember,              // an int32 member of the structure being written
};

struct BoundRule {
  Bound kind = Bound::Capacity;
  uint32_t own_offset = 0;
};

// Which identifiers name which port, for the pin arrays of the port sets.
enum class PortMap : uint8_t { None, PortSet, EventSourcePortSet };

struct StructDesc;

struct Member {
  const char* key = nullptr;
  Kind kind = Kind::Int32;
  uint32_t offset = 0;
  uint32_t capacity = 0;     // elements of an array, bytes of a text
  uint32_t element_size = 0; // bytes per element of a structure array
  const EnumDesc& (*enumeration)() = nullptr;
  const StructDesc& (*nested)() = nullptr;
  BoundRule write_bound{};
  BoundRule read_bound{};
  bool read = true;
  PortMap port_map = PortMap::None;

  constexpr Member Bounded(Bound kind_of_bound) const {
    Member m = *this;
    m.write_bound.kind = kind_of_bound;
    m.read_bound.kind = kind_of_bound;
    return m;
  }
  // Written with this bound; read up to the capacity.
  constexpr Member WrittenUpTo(Bound kind_of_bound) const {
    Member m = *this;
    m.write_bound.kind = kind_of_bound;
    return m;
  }
  constexpr Member WrittenUpToMember(size_t offset_of_count) const {
    Member m = *this;
    m.write_bound = {Bound::OwnMember, static_cast<uint32_t>(offset_of_count)};
    return m;
  }
  constexpr Member NotRead() const {
    Member m = *this;
    m.read = false;
    return m;
  }
  constexpr Member PinsOf(PortMap map) const {
    Member m = *this;
    m.kind = Kind::PortPins;
    m.port_map = map;
    return m;
  }
};

struct StructDesc {
  const char* name;
  const Member* members;
  size_t count;
  bool reads_nothing; // the reader accepts any content and changes nothing
};

// StructTraits<S>::Desc(): the table of S (ZYNParameterDescriptors.h).
template <class S>
struct StructTraits {};

template <class T>
constexpr Kind ScalarKind() {
  if constexpr (std::is_same_v<T, int32_t>)
    return Kind::Int32;
  else if constexpr (std::is_same_v<T, uint32_t>)
    return Kind::Uint32;
  else if constexpr (std::is_same_v<T, int64_t>)
    return Kind::Int64;
  else if constexpr (std::is_same_v<T, uint64_t>)
    return Kind::Uint64;
  else if constexpr (std::is_same_v<T, double>)
    return Kind::Double;
  else if constexpr (std::is_same_v<T, float>)
    return Kind::Float;
  else if constexpr (std::is_enum_v<T>)
    return Kind::Enum;
  else if constexpr (std::is_class_v<T>)
    return Kind::Struct;
  else
    static_assert(std::is_same_v<T, void>, "member type without a JSON form");
}

// The row of a member of type T at offset, its kind taken from the type.
template <class T>
constexpr Member MakeMember(const char* key, size_t offset) {
  Member m;
  m.key = key;
  m.offset = static_cast<uint32_t>(offset);
  if constexpr (std::is_array_v<T>) {
    using E = std::remove_extent_t<T>;
    m.capacity = static_cast<uint32_t>(std::extent_v<T>);
    if constexpr (std::is_same_v<E, char>)
      m.kind = Kind::Text;
    else if constexpr (std::is_same_v<E, int32_t>)
      m.kind = Kind::Int32Array;
    else if constexpr (std::is_same_v<E, double>)
      m.kind = Kind::DoubleArray;
    else if constexpr (std::is_same_v<E, int64_t>)
      m.kind = Kind::Int64Array;
    else if constexpr (std::is_same_v<E, uint64_t>)
      m.kind = Kind::Uint64Array;
    else {
      static_assert(std::is_class_v<E>, "array type without a JSON form");
      m.kind = Kind::StructArray;
      m.element_size = sizeof(E);
      m.nested = &StructTraits<E>::Desc;
    }
  } else {
    m.kind = ScalarKind<T>();
    if constexpr (std::is_enum_v<T>) {
      static_assert(sizeof(T) == sizeof(int32_t), "enumerations are 32-bit");
      m.enumeration = &EnumTraits<T>::Desc;
    } else if constexpr (std::is_class_v<T>) {
      m.nested = &StructTraits<T>::Desc;
    }
  }
  return m;
}

// Finds the members of one object in the order of its table, which is the
// order the writer gives them: each lookup first tries the member after the
// one found last, and searches by name when that is another. A name found
// at the cursor counts only when none of the members passed over holds it,
// so that of two members of one name the first counts, as with a search.
class MemberCursor {
public:
  explicit MemberCursor(const cJSON* object) : m_object(object), m_next(object != nullptr ? object->child : nullptr) {
    if (m_next != nullptr)
      __builtin_prefetch(m_next->next);
  }
  const cJSON* Find(const char* key) {
    if (m_search_only || m_next == nullptr || m_next->string == nullptr || std::strcmp(m_next->string, key) != 0)
      return Search(key);
    for (size_t i = 0; i < m_nof_skipped; ++i)
      if (std::strcmp(m_skipped[i]->string, key) == 0)
        return m_skipped[i];
    const cJSON* found = m_next;
    m_next = m_next->next;
    // The next member is read next: its name and text (its node was fetched
    // a step earlier) and the node after it are fetched while this one's
    // value is converted.
    if (m_next != nullptr) {
      __builtin_prefetch(m_next->string);
      __builtin_prefetch(m_next->valuestring);
      __builtin_prefetch(m_next->next);
    }
    return found;
  }

private:
  const cJSON* Search(const char* key);

  static constexpr size_t kMaxSkipped = 8;
  const cJSON* m_object;
  const cJSON* m_next;
  // Members passed over by a search; beyond kMaxSkipped every lookup
  // searches.
  const cJSON* m_skipped[kMaxSkipped];
  size_t m_nof_skipped = 0;
  bool m_search_only = false;
};

// Walks the tables for one adapter. Bounds come from constant (null: all 0).
class DescriptorCodec {
public:
  DescriptorCodec(JsonStructAdapter& adapter, const ZYNConstantParameters* constant)
      : m_adapter(adapter), m_constant(constant) {}

  // A new object, or null when cJSON has no memory. index: the element's
  // position in its array (it picks the constant channel of some bounds).
  cJSON* Write(const StructDesc& desc, const void* structure, size_t index);
  // Overwrites the members found in node; 0 when the adapter's error list
  // is empty afterwards, else -1.
  int Read(const StructDesc& desc, const cJSON* node, void* structure, size_t index);
  // Reads the array member key of parent into consecutive elements.
  void ReadArray(const StructDesc& element, size_t element_size, const cJSON* parent, void* first, size_t bound,
                 const char* key);

private:
  size_t BoundOf(const BoundRule& rule, uint32_t capacity, const uint8_t* structure, size_t index) const;
  cJSON* WriteMember(const Member& member, const uint8_t* structure, size_t index);
  // Gives -1 or 0 to end the structure's reading at once, 1 to go on.
  int ReadMember(const Member& member, const cJSON* node, MemberCursor& cursor, uint8_t* structure, size_t index);
  // Descends into member key of node, found through cursor when node is an
  // object; the same path and messages as JsonStructAdapter::Descend.
  const cJSON* Enter(const cJSON* node, MemberCursor& cursor, const char* key);
  void ReadArrayNode(const StructDesc& element, size_t element_size, const cJSON* array, void* first, size_t bound);
  int ReadEnum(const EnumDesc& desc, const cJSON* node, int32_t& value);

  JsonStructAdapter& m_adapter;
  const ZYNConstantParameters* m_constant;
};

// Port named by a port set's or event-source port set's identifier, or -1.
int PortOfParameterId(PortMap map, int32_t id);

// The enumeration conversions of the parameter text (false for unnamed values).
cJSON* GenerateEnum(const EnumDesc& desc, int32_t value);
int ParseEnum(JsonStructAdapter& adapter, const EnumDesc& desc, const cJSON* node, int32_t& value);

} // namespace zyn::json
