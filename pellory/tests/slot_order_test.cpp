// The tables of the interfaces and of the library's classes are the binary
// interface with the programs that derive from and call them. Each slot is
// taken from the compiled class and compared with the documented order.
#include <Pellory.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using ObjBag = SObject<ISBag, IBag>;
using Bag = SBag<ISBag, IBag>;

// Itanium C++ ABI: a pointer to a virtual member function holds 1 + the byte
// offset of its slot; the adjustment is 0 for the class's primary table.
template <typename F>
long SlotOf(F member) {
  // The two words copied below are the whole pointer: the first holds a function address or a slot
  // offset, the second the adjustment of this. A platform with another size stops at compile time
  // instead of giving slot numbers read from the wrong bytes.
  static_assert(sizeof(F) == 2 * sizeof(void*), "Itanium member-function pointer");
  uintptr_t rep[2];
  // memcpy reads the representation directly, since the language has no cast from a member pointer
  // to an integer.
  std::memcpy(rep, &member, sizeof rep);
  // A clear low bit means a plain function address, so the member is not virtual; a nonzero
  // adjustment means its slot lies in the table of a later base. Either gives -1, which can equal
  // no expected slot, since the lists start at 2 or higher.
  if ((rep[0] & 1) == 0 || rep[1] != 0)
    return -1;
  // With 8-byte pointers, slot 9 lies at byte offset 72 and is stored as 73: (73 - 1) / 8 = 9.
  return static_cast<long>((rep[0] - 1) / sizeof(void*));
}

// One line of a documented order: the label printed on a mismatch and the slot found in the
// compiled class. The position in the list, not a stored number, says which slot is expected.
struct Entry {
  std::string name;
  // -1 when SlotOf found no slot in the primary table.
  long slot;
};

// Consecutive slots from the first; 0 and 1 are the destructors, which have
// no member pointer.
void ExpectOrder(long first, const std::vector<Entry>& entries) {
  // The expectation advances by position, whatever was found. Two swapped functions therefore
  // report two failures, while one inserted in the class fails at every later entry, and the first
  // message points to the place.
  long expected = first;
  for (const Entry& e : entries) {
    EXPECT_EQ(e.slot, expected) << e.name;
    ++expected;
  }
}

// The pointer's type is deduced, so name must have no overloads in C. For an inherited member that
// type names the class that declares it, and slot and adjustment are then counted in that class.
#define OP(C, name) \
  Entry { #C "::" #name, SlotOf(&C::name) }
// The cast picks one overload, and params brings its own parentheses so that its commas do not
// split the macro arguments. It also converts to a pointer into C: a member inherited from a later
// base gets a nonzero adjustment and so -1. The signature in the label tells overloads apart in a
// failure message.
#define OV(C, name, result, params) \
  Entry { #C "::" #name #params, SlotOf(static_cast <result(C::*) params>(&C::name)) }

TEST(SlotOrder, ObjectInterfaces) {
  // Seven functions fill slots 2 to 8, which is why the ISBag and ISProperty lists start at 9.
  ExpectOrder(2, {OP(ISObject, Name), OP(ISObject, GetParent), OP(ISObject, Path), OP(ISObject, GetRoot),
                  OP(ISObject, Parent), OP(ISObject, Root), OP(ISObject, LogEvent)});
  // Four functions fill 2 to 5, so the IBag and IProperty lists start at 6.
  ExpectOrder(2, {OP(IObject, GetName), OP(IObject, GetIParent), OP(IObject, GetPath), OP(IObject, GetIRoot)});
  ExpectOrder(2, {OP(ISNotifyProperty, OnPropertyNotify)});
}

// ISBag 9 to 66, then the object layer's six.
template <class C>
std::vector<Entry> ISBagSlots() {
  // Thirty functions are written out and each kind adds four, so the 58 slots from 9 to 66 stand
  // for seven kinds. The order of PelloryKinds.def is part of the tested layout. K is pasted
  // before OV makes the label, so messages show the full accessor name.
  return {
      OP(C, NumObjects),
      OP(C, NumProperties),
      OV(C, GetObject, ISBag*, (QString)),
      OV(C, GetObject, ISBag*, (int)),
      OV(C, Object, ISBag*, (QString)),
      OV(C, Object, ISBag*, (int)),
      OV(C, Property, ISProperty*, (QString)),
      OV(C, Property, ISProperty*, (int)),
      OV(C, GetProperty, ISProperty*, (QString)),
      OV(C, GetProperty, ISProperty*, (int)),
#define PELLORY_KIND(K, V, T)                                                               \
  OV(C, Property##K, ISProperty##K*, (QString)), OV(C, Property##K, ISProperty##K*, (int)), \
      OV(C, GetProperty##K, ISProperty##K*, (QString)), OV(C, GetProperty##K, ISProperty##K*, (int)),
#include "PelloryKinds.def"
      OV(C, Set, int, (QString, int)),
      OV(C, Set, int, (int, int)),
      OV(C, GetInt, int, (QString)),
      OV(C, GetInt, int, (int)),
      OV(C, Set, int, (QString, long)),
      OV(C, Set, int, (int, long)),
      OV(C, GetInt64, long, (QString)),
      OV(C, GetInt64, long, (int)),
      OV(C, Set, int, (QString, double)),
      OV(C, Set, int, (int, double)),
      OV(C, GetDbl, double, (QString)),
      OV(C, GetDbl, double, (int)),
      OV(C, Set, int, (QString, QString)),
      OV(C, Set, int, (int, QString)),
      OV(C, GetString, QString, (QString)),
      OV(C, GetString, QString, (int)),
      OV(C, GetBool, bool, (QString)),
      OV(C, GetBool, bool, (int)),
      OV(C, Flag, int, ()),
      OV(C, SetAllToDefault, int, ()),
  };
}

TEST(SlotOrder, BagInterfaces) {
  std::vector<Entry> slots = ISBagSlots<ISBag>();
  // These six are taken from ObjBag because ISBag's own functions end at 66; the object layer must
  // append its own at 67 to 72 without disturbing the earlier ones.
  const std::vector<Entry> object = {OP(ObjBag, GetName),  OP(ObjBag, GetIParent), OP(ObjBag, GetPath),
                                     OP(ObjBag, GetIRoot), OP(ObjBag, SetName),    OP(ObjBag, SetParent)};
  slots.insert(slots.end(), object.begin(), object.end());
  ExpectOrder(9, slots);
  // The literal pins the end: 9 + 58 + 6 - 1 = 72. ExpectOrder alone would still pass if the lists
  // and the classes grew together.
  EXPECT_EQ(SlotOf(&ObjBag::SetParent), 72);

  // Each value type brings six slots: Set, the typed Get and the Get through a pointer, each by
  // name and then by index.
  ExpectOrder(6, {
                     OP(IBag, NumObjects),
                     OP(IBag, NumProperties),
                     OV(IBag, GetObj, IBag*, (const char*)),
                     OV(IBag, GetObj, IBag*, (int)),
                     OV(IBag, GetProp, IProperty*, (const char*)),
                     OV(IBag, GetProp, IProperty*, (int)),
#define PELLORY_KIND(K, V, T) \
  OV(IBag, GetProp##K, IProperty##K*, (const char*)), OV(IBag, GetProp##K, IProperty##K*, (int)),
#include "PelloryKinds.def"
#define PELLORY_VALUE(S, T, G, M)                                                                         \
  OV(IBag, Set, int, (const char*, T)), OV(IBag, Set, int, (int, T)), OV(IBag, Get##S, T, (const char*)), \
      OV(IBag, Get##S, T, (int)), OV(IBag, Get, int, (const char*, T*)), OV(IBag, Get, int, (int, T*)),
#include "PelloryValues.def"
                     OV(IBag, Set, int, (const char*, const char*)),
                     OV(IBag, Set, int, (int, const char*)),
                     OV(IBag, GetStr, const char*, (const char*)),
                     OV(IBag, GetStr, const char*, (int)),
                     OV(IBag, Get, int, (const char*, char*, int*)),
                     OV(IBag, Get, int, (int, char*, int*)),
                     OV(IBag, Set, int, (const char*, bool)),
                     OV(IBag, Set, int, (int, bool)),
                     OV(IBag, GetBool, bool, (const char*)),
                     OV(IBag, GetBool, bool, (int)),
                     OV(IBag, Get, int, (const char*, bool*)),
                     OV(IBag, Get, int, (int, bool*)),
                     OV(IBag, Flag, int, ()),
                     OV(IBag, SetAllToDefault, int, ()),
                 });
}

TEST(SlotOrder, BagOwnTable) {
  // A function that overrides members of later bases gets a new slot in Bag's own table, in order
  // of declaration. One that matches both interfaces, such as GetBool(int), has a single slot
  // there; it is listed with the QString forms and left out of the const char* group, unlike in
  // the IBag list.
  ExpectOrder(2, {
                     OP(Bag, OnPropertyNotify),
                     OP(Bag, NumObjects),
                     OP(Bag, NumProperties),
                     OV(Bag, GetObj, IBag*, (const char*)),
                     OV(Bag, GetObj, IBag*, (int)),
                     OV(Bag, GetProp, IProperty*, (const char*)),
                     OV(Bag, GetProp, IProperty*, (int)),
#define PELLORY_KIND(K, V, T) \
  OV(Bag, GetProp##K, IProperty##K*, (const char*)), OV(Bag, GetProp##K, IProperty##K*, (int)),
#include "PelloryKinds.def"
#define PELLORY_VALUE(S, T, G, M)                                                                               \
  OV(Bag, Set, int, (const char*, T)), OV(Bag, Get##S, T, (const char*)), OV(Bag, Get, int, (const char*, T*)), \
      OV(Bag, Get, int, (int, T*)),
#include "PelloryValues.def"
                     OV(Bag, Set, int, (const char*, const char*)),
                     OV(Bag, Set, int, (int, const char*)),
                     OV(Bag, GetStr, const char*, (const char*)),
                     OV(Bag, GetStr, const char*, (int)),
                     OV(Bag, Get, int, (const char*, char*, int*)),
                     OV(Bag, Get, int, (int, char*, int*)),
                     OV(Bag, Get, int, (const char*, bool*)),
                     OV(Bag, Get, int, (int, bool*)),
                     OV(Bag, GetBool, bool, (const char*)),
                     OV(Bag, Object, ISBag*, (QString)),
                     OV(Bag, Object, ISBag*, (int)),
                     OV(Bag, GetObject, ISBag*, (QString)),
                     OV(Bag, GetObject, ISBag*, (int)),
                     OV(Bag, Property, ISProperty*, (QString)),
                     OV(Bag, Property, ISProperty*, (int)),
                     OV(Bag, GetProperty, ISProperty*, (QString)),
                     OV(Bag, GetProperty, ISProperty*, (int)),
#define PELLORY_KIND(K, V, T)                                                                   \
  OV(Bag, Property##K, ISProperty##K*, (QString)), OV(Bag, Property##K, ISProperty##K*, (int)), \
      OV(Bag, GetProperty##K, ISProperty##K*, (QString)), OV(Bag, GetProperty##K, ISProperty##K*, (int)),
#include "PelloryKinds.def"
#define PELLORY_VALUE(S, T, G, M)                                                              \
  OV(Bag, Set, int, (QString, T)), OV(Bag, Set, int, (int, T)), OV(Bag, Get##S, T, (QString)), \
      OV(Bag, Get##S, T, (int)),
#include "PelloryValues.def"
                     OV(Bag, Set, int, (QString, QString)),
                     OV(Bag, Set, int, (int, QString)),
                     OV(Bag, GetString, QString, (QString)),
                     OV(Bag, GetString, QString, (int)),
                     OV(Bag, Set, int, (const char*, bool)),
                     OV(Bag, Set, int, (int, bool)),
                     OV(Bag, GetBool, bool, (QString)),
                     OV(Bag, GetBool, bool, (int)),
                     OV(Bag, Flag, int, ()),
                     OV(Bag, SetAllToDefault, int, ()),
                 });
  // With seven kinds and three value types the list has 34 + 7 * 6 + 3 * 8 = 100 entries and runs
  // from 2 to 101. The literal fails when a kind or value type is added, even if class and list
  // grow alike.
  EXPECT_EQ(SlotOf(static_cast<int (Bag::*)()>(&Bag::SetAllToDefault)), 101);
  // LogEvent has slot 8 in ISObject, but reached through SLog it must be at 102, the slot right
  // after SetAllToDefault.
  EXPECT_EQ(SlotOf(&SLog::LogEvent), 102);
}

// ISProperty 9 to 26.
template <class C>
std::vector<Entry> ISPropertySlots() {
  // Eighteen functions from 9 on, so a kind's typed functions start at 27. Filled in with a
  // concrete class instead of the interface, the same list shows that the class keeps the
  // interface's slots.
  return {
      OP(C, DefaultValueStr),
      OP(C, ValueStr),
      OP(C, RequestedValueStr),
      OP(C, ValueInt),
      OP(C, ValueInt64),
      OP(C, ValueDbl),
      OP(C, ValueBool),
      OV(C, SetValue, int, (QString)),
      OV(C, SetValue, int, (int)),
      OV(C, SetValue, int, (long)),
      OV(C, SetValue, int, (double)),
      OP(C, AttachEventSink),
      OP(C, DetachEventSink),
      OP(C, SetToDefault),
      OP(C, Flag),
      OP(C, Type),
      OP(C, NotifyState),
      OP(C, SetNotifyState),
  };
}

// The object layer's six and the property core's eleven.
template <class C>
std::vector<Entry> ImplementationBlock() {
  // Functions that ISProperty already has take no new slot here. ValueInt, SetValue(int),
  // SetToDefault and Flag belong to IProperty too, but keep their ISProperty slots and are absent
  // from these 17.
  return {
      OP(C, GetName),
      OP(C, GetIParent),
      OP(C, GetPath),
      OP(C, GetIRoot),
      OP(C, SetName),
      OP(C, SetParent),
      OP(C, GetDefaultValue),
      OP(C, GetValue),
      OP(C, GetRequestedValue),
      OV(C, SetValue, int, (const char*)),
      OV(C, SetValue, int, (const char*, bool)),
      OV(C, SetValue, int, (QString, bool)),
      OV(C, SetValue, int, (int, bool)),
      OV(C, SetValue, int, (long, bool)),
      OV(C, SetValue, int, (double, bool)),
      OP(C, SetFlag),
      OP(C, UpdateAdaptedValue),
  };
}

// IProperty 6 to 18.
template <class C>
std::vector<Entry> IPropertySlots() {
  // Thirteen functions from 6 on, which puts the first typed function of the IProperty kinds
  // tested below at 19.
  return {
      OP(C, GetDefaultValue),
      OP(C, GetValue),
      OP(C, GetRequestedValue),
      OP(C, ValueInt),
      OP(C, ValueInt64),
      OP(C, ValueDbl),
      OP(C, ValueBool),
      OV(C, SetValue, int, (const char*)),
      OV(C, SetValue, int, (int)),
      OV(C, SetValue, int, (long)),
      OV(C, SetValue, int, (double)),
      OP(C, SetToDefault),
      OP(C, Flag),
  };
}

// C occurs in neither parameter and cannot be deduced, so calls must name it. Both parameters are
// plain vectors, which lets a braced list of entries be passed directly.
template <class C>
std::vector<Entry> Join(std::vector<Entry> a, const std::vector<Entry>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(SlotOrder, PropertyInterfaces) {
  // The kind tests below repeat these 18 functions through the concrete classes, so a change in
  // the interface fails here and there.
  ExpectOrder(9, ISPropertySlots<ISProperty>());
  ExpectOrder(6, IPropertySlots<IProperty>());
}

// Integer and double kinds: eleven typed slots, the block, then GetUnit.
template <class C, class IS, class I>
void ExpectNumericKind() {
  // Eleven typed slots, 27 to 37, put the implementation block at 38 to 54 and GetUnit at 55.
  const std::vector<Entry> typed = {OP(C, Value),    OP(C, RequestedValue), OP(C, DefaultValue), OP(C, Min),
                                    OP(C, Max),      OP(C, Grain),          OP(C, Unit),         OP(C, SetToMin),
                                    OP(C, SetToMax), OP(C, Increment),      OP(C, Decrement)};
  // GetUnit stands last because the first interface has Unit instead; it matches nothing in that
  // table and gets its own slot behind the block.
  ExpectOrder(9, Join<C>(Join<C>(Join<C>(ISPropertySlots<C>(), typed), ImplementationBlock<C>()), {OP(C, GetUnit)}));
  // Nine slots, 19 to 27. Increment and Decrement are not among them; they are checked in the
  // other interface below.
  ExpectOrder(19, {OP(I, Value), OP(I, RequestedValue), OP(I, DefaultValue), OP(I, Min), OP(I, Max), OP(I, Grain),
                   OP(I, GetUnit), OP(I, SetToMin), OP(I, SetToMax)});
  // Slots 27 to 37, the same numbers as in the class, so a call through the interface and one
  // through the class use the same slot.
  ExpectOrder(27, {OP(IS, Value), OP(IS, RequestedValue), OP(IS, DefaultValue), OP(IS, Min), OP(IS, Max), OP(IS, Grain),
                   OP(IS, Unit), OP(IS, SetToMin), OP(IS, SetToMax), OP(IS, Increment), OP(IS, Decrement)});
}

TEST(SlotOrder, NumericKinds) {
  ExpectNumericKind<SPropertyInt, ISPropertyInt, IPropertyInt>();
  ExpectNumericKind<SPropertyInt64, ISPropertyInt64, IPropertyInt64>();
  ExpectNumericKind<SPropertyDbl, ISPropertyDbl, IPropertyDbl>();
  // 9 + 18 + 11 + 17 = 55, a fixed number that also catches a list and a class changed together.
  EXPECT_EQ(SlotOf(&SPropertyInt::GetUnit), 55);
  EXPECT_EQ(SlotOf(&SPropertyDbl::GetUnit), 55);
}

TEST(SlotOrder, StringAndActionKinds) {
  using S = SPropertyStr;
  // Four typed functions at 27 to 30, so the block runs from 31 to 47 and ends with
  // UpdateAdaptedValue.
  ExpectOrder(9, Join<S>(Join<S>(ISPropertySlots<S>(), {OP(S, Value), OP(S, RequestedValue), OP(S, DefaultValue),
                                                        OV(S, SetDefaultValue, int, (QString))}),
                         ImplementationBlock<S>()));
  EXPECT_EQ(SlotOf(&S::UpdateAdaptedValue), 47);
  using A = SPropertyAction;
  // A single typed function at 27 moves the block to 28 to 44.
  ExpectOrder(9, Join<A>(Join<A>(ISPropertySlots<A>(), {OP(A, Set)}), ImplementationBlock<A>()));
  EXPECT_EQ(SlotOf(&A::UpdateAdaptedValue), 44);
  EXPECT_EQ(SlotOf(&IPropertyAction::Set), 19);
}

TEST(SlotOrder, BooleanKind) {
  using B = SPropertyBool;
  // Six typed slots, 27 to 32, then the block at 33 to 49. The two char* forms of GetItem exist
  // only on the IPropertyBool side and follow at 50 and 51.
  ExpectOrder(9,
              Join<B>(Join<B>(Join<B>(ISPropertySlots<B>(), {OP(B, Value), OP(B, RequestedValue), OP(B, DefaultValue),
                                                             OP(B, GetRange), OP(B, GetItemString), OP(B, GetItemIdx)}),
                              ImplementationBlock<B>()),
                      {OV(B, GetItem, int, (int, char*, int*)), OV(B, GetItem, int, (const char*, int*))}));
  ExpectOrder(19, {OP(IPropertyBool, Value), OP(IPropertyBool, RequestedValue), OP(IPropertyBool, DefaultValue),
                   OV(IPropertyBool, GetItem, int, (int, char*, int*)),
                   OV(IPropertyBool, GetItem, int, (const char*, int*))});
}

TEST(SlotOrder, EnumerationKind) {
  using E = SPropertyEnum;
  // Ten typed slots, 27 to 36, the block at 37 to 53 and the char* forms of GetItem at 54 and 55.
  // DefaultValue comes first and Value third, so Value is 29 here but 27 in the boolean kind; the
  // two lists cannot be shared.
  ExpectOrder(9, Join<E>(Join<E>(Join<E>(ISPropertySlots<E>(),
                                         {OP(E, DefaultValue), OP(E, RequestedValue), OP(E, Value), OP(E, GetRange),
                                          OP(E, SetItem), OP(E, GetItemString), OV(E, GetItemFlag, ENUMITEMFLAG, (int)),
                                          OV(E, GetItemFlag, ENUMITEMFLAG, (QString)), OP(E, NumItem),
                                          OV(E, GetItem, int, (int, QString&, ENUMITEMFLAG&))}),
                                 ImplementationBlock<E>()),
                         {OV(E, GetItem, int, (int, char*, int*, ENUMITEMFLAG&)),
                          OV(E, GetItem, int, (const char*, int*, ENUMITEMFLAG&))}));
  // Slots 19 to 24, with DefaultValue first here as well.
  ExpectOrder(19, {OP(IPropertyEnum, DefaultValue), OP(IPropertyEnum, RequestedValue), OP(IPropertyEnum, Value),
                   OP(IPropertyEnum, NumItem), OV(IPropertyEnum, GetItem, int, (int, char*, int*, ENUMITEMFLAG&)),
                   OV(IPropertyEnum, GetItem, int, (const char*, int*, ENUMITEMFLAG&))});
}

} // namespace
